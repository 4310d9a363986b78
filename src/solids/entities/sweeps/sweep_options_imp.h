#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/solids/entities/sweep_options.h>

#include "solids/entities/grip_support.h"

#include <cstdint>

class KoDbObject;
class KoDbZtxFiler;
struct resbuf;
class KoGeLine3d;
class KoGeLineSeg3d;
struct resbuf;
class KoDbZsfFiler;
class KoDbZtxFiler;
struct ModelerSweepInfo;

/// The fields of sweep options with the working state that grip editing and the profile and path analysis keep.
class KoDbImpSweepOptions
{
public:
    KoDbImpSweepOptions() = default;
    KoDbImpSweepOptions(const KoDbImpSweepOptions&) = delete;
    ~KoDbImpSweepOptions();
    KoDbImpSweepOptions& operator=(const KoDbImpSweepOptions& other);

    /// An options object without its implementation reads as the defaults, as its accessors answer, and takes
    /// nothing back.
    void assignFrom(const KoDbSweepOptions& options)
    {
        if (options.imp())
            *this = *options.imp();
        else
            *this = KoDbImpSweepOptions();
    }
    void assignTo(KoDbSweepOptions& options) const
    {
        if (options.imp())
            *options.imp() = *this;
    }

    void setBasePoint(const KoGePoint3d& point);
    void setSweepEntityTransform(const KoGeMatrix3d& transform);

    /// Keeps clones of the profile and path (null stays null), the vector and both entity transforms.
    void takeSnapshot(const KoDbEntity* profile, const KoDbEntity* path, const KoGeVector3d& vector);
    /// Hands the snapshot entities to the caller, deleting the caller's, and puts the snapshot's vector and
    /// transforms back; nothing happens while no snapshot profile is held.
    void restoreSnapshot(KoDbEntity*& profile, KoDbEntity*& path, KoGeVector3d& vector);
    /// Marks data saved into a version older than the current one as written in the current layout: the pair
    /// (1000, "KoDbSavedByObjectVersion") (1070, 0) joins the owner's extended data of "TARN".
    static void addSavedByVersionMarker(KoDbObject& owner);
    /// Transforms the computed entity transforms and the snapshot; the first failure of a snapshot entity.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);

    /// The binary form; older layouts are read as the file's version has them. The owner's extended data tells
    /// whether this library wrote the data into an older version.
    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, KoDbObject* owner);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// The exchange form. The reader stops at the first group that is not the options', which it gives back to the
    /// filer for the caller, and answers eOk; a surplus matrix element is refused with eInvalidZtxCode.
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    // The analysis of profiles and paths before a sweep.

    /// Checks one profile and describes it: its planarity, a point weighted by length, its normal (or direction,
    /// for a line), whether it is closed and its approximate length.
    Tarn::ErrorStatus checkSweepCurve(const KoDbEntity* entity, KoDb::Planarity& planarity, KoGePoint3d& point,
                                      KoGeVector3d& vector, bool& closed, double& approxArcLen, bool display);
    Tarn::ErrorStatus checkPathCurve(const KoDbEntity* path, bool display);
    /// Combines several profiles: the accepted ones with their vectors and closed flags, whether their normals
    /// agree, and the frame at their weighted point. Records the combined planarity and plane. Lists that cannot
    /// take a profile's entries are left as they came and the profiles are taken for none (not planar), which
    /// shortOfMemory, where given, tells apart.
    KoDb::Planarity getSweepEntities(const KoArray<KoDbEntity*>& entities, const KoGeVector3d& xAxis,
                                     const KoGeVector3d& yAxis, KoArray<KoDbEntity*>& accepted,
                                     KoArray<KoGeVector3d>& vectors, KoArray<bool>& closedFlags, bool& normalsAgree,
                                     KoGeMatrix3d& transform, bool display, bool* shortOfMemory = nullptr);
    Tarn::ErrorStatus setSweepEntityTransform(const KoArray<KoDbEntity*>& entities, bool display);
    Tarn::ErrorStatus setPathEntityTransform(const KoDbEntity* path, bool display);
    /// Whether the sweep starts at the path's start: the end farther from the base point; an alignment to the path
    /// decides nothing.
    Tarn::ErrorStatus inferAlignStart(const KoDbEntity* path);
    /// The transform that places the profile on the path.
    Tarn::ErrorStatus alignmentTransform(KoGeMatrix3d& transform, const KoDbEntity* path, bool& alignedAtInferredPoint);
    Tarn::ErrorStatus checkStartVector(const KoDbEntity* profile, const KoDbEntity* path);
    Tarn::ErrorStatus setInferredBasePoint(const KoArray<KoDbEntity*>& profiles, const KoDbEntity* path);
    /// The path's reference direction for the modeler's sweep, into the record's direction and planar flag; a
    /// simple 3D polyline leaves them. True when the sweep must not bank: along a path in a plane or on a line, or
    /// along a twisted path out of one.
    bool pathReferenceDirection(const KoDbEntity* path, ModelerSweepInfo& info) const;
    /// Computes what a sweep needs and places the profile on the path (or, for a path moved to the profile, the
    /// path); the placing transform is handed out.
    Tarn::ErrorStatus prepareSweep(KoDbEntity* profile, KoDbEntity* path, KoGeMatrix3d& transform);

    double draftAngle = 0.0;
    double startDraftDist = 0.0;
    double endDraftDist = 0.0;
    double twistAngle = 0.0;
    double scaleFactor = 1.0;
    double alignAngle = 0.0;
    bool solid = false;
    bool alignStart = true;
    bool bank = false;
    bool basePointSet = false;
    bool checkIntersections = true;
    KoDbSweepOptions::AlignOption align = KoDbSweepOptions::kNoAlignment;
    KoDbSweepOptions::MiterOption miter = static_cast<KoDbSweepOptions::MiterOption>(1);
    KoGeVector3d twistRefVec;
    KoGeMatrix3d sweepTransform;
    bool sweepTransformComputed = false;
    KoGeMatrix3d pathTransform;
    bool pathTransformComputed = false;

    KoDbEntity* snapshotProfile = nullptr;
    KoDbEntity* snapshotPath = nullptr;
    KoGeVector3d snapshotVector;
    KoGeMatrix3d snapshotSweepTransform;
    KoGeMatrix3d snapshotPathTransform;

    KoGeVector3d profileGripNormal;
    /// 0 not planar, 1 planar, 2 linear.
    std::int32_t profilePlanarity = 0;
    KoGePlane profilePlane;
    /// 0 not yet known or not planar, 1 planar, 2 linear.
    std::int32_t pathKind = 0;
    KoGePlane pathPlane;
    KoGePoint3d inferredBasePoint;
    KoGeVector3d inferredDirection;
    /// -1 until looked up in the owner's extended data; 0 or more for data this library wrote into an older version.
    std::int32_t savedByVersion = -1;

    // Grip editing: the records of the grips handed out and of their dimensions, which no assignment copies.

    /// The frame a grip of the sweep is edited in: for a profile or height grip that of the profile as the sweep
    /// places it, for a path grip that of the path's start. eInvalidInput for a frame not computed yet or another
    /// kind, eNonPlanarEntity for a path in no plane.
    Tarn::ErrorStatus gripFrame(const ShPrimitiveAppData& grip, const KoDbEntity* path, KoGeVector3d& normal,
                                KoGePoint3d& origin, KoGeVector3d& xAxis);
    /// Moves the grips: path grips move the path and carry the profile with the path's start, profile grips move
    /// the profile (in its plane when the profile-grip normal is set), the height grip changes the vector. The
    /// sweep entity transform then follows the profile.
    Tarn::ErrorStatus moveSweepGrips(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t flags,
                                     KoDbEntity* profile, KoDbEntity* path, KoGeVector3d* vector);
    /// Carries the profile (and the path entity transform) from the path's old start frame to its new one.
    Tarn::ErrorStatus realignAfterPathEdit(KoDbEntity* profile, const KoGePoint3d& oldPoint,
                                           const KoGeVector3d& oldTangent, const KoGePoint3d& newPoint,
                                           const KoGeVector3d& newTangent);
    /// Where the sweep starts on the path and the unit tangent there, turned back when it starts at the end.
    Tarn::ErrorStatus pathStartFrame(const KoDbEntity* path, KoGePoint3d& point, KoGeVector3d& tangent) const;
    /// 1 deletes the grips' records, 2 those of their dimensions.
    void gripStatus(std::int32_t status);

    kodb::GripDataList grips;
    kodb::GripDataList dimensionGrips;

private:
    void lookUpSavedByVersion(KoDbObject* owner);
};

/// The fields of loft options with the snapshot of the loft's inputs.
class KoDbImpLoftOptions
{
public:
    KoDbImpLoftOptions() = default;
    KoDbImpLoftOptions(const KoDbImpLoftOptions&) = delete;
    ~KoDbImpLoftOptions();
    KoDbImpLoftOptions& operator=(const KoDbImpLoftOptions& other);

    /// An options object without its implementation reads as the defaults, as its accessors answer, and takes
    /// nothing back.
    void assignFrom(const KoDbLoftOptions& options)
    {
        if (options.imp())
            *this = *options.imp();
        else
            *this = KoDbImpLoftOptions();
    }
    void assignTo(KoDbLoftOptions& options) const
    {
        if (options.imp())
            *options.imp() = *this;
    }

    /// Keeps clones of the sections, guides and path; null entries stay null. eOutOfMemory, the snapshot held as it
    /// was, when the clones find no room.
    [[nodiscard]] Tarn::ErrorStatus takeSnapshot(const KoArray<KoDbEntity*>& sections,
                                                 const KoArray<KoDbEntity*>& guides, const KoDbEntity* path);
    void freeSnapshot();
    /// Sections, then guides, then the path; the first failure stops.
    Tarn::ErrorStatus transformSnapshotBy(const KoGeMatrix3d& transform);

    Tarn::ErrorStatus checkOptions(bool displayErrorMessages);

    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// Stops at the first group that is not the options', which it gives back to the filer, and answers eOk.
    Tarn::ErrorStatus ztxIn(KoDbZtxFiler* filer);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    double draftStart = 1.5707963267948966;
    double draftEnd = 1.5707963267948966;
    double draftStartMag = 0.0;
    double draftEndMag = 0.0;
    bool arcLengthParam = false;
    bool noTwist = true;
    bool alignDirection = true;
    bool simplify = true;
    bool closed = false;
    bool closedSections = false;
    bool ruled = false;
    bool virtualGuide = true;
    KoDbLoftOptions::NormalOption normal = KoDbLoftOptions::kNoNormal;

    KoArray<KoDbEntity*> snapshotSections;
    KoArray<KoDbEntity*> snapshotGuides;
    KoDbEntity* snapshotPath = nullptr;

    /// 1 deletes the grips' records, 2 those of their dimensions.
    void gripStatus(std::int32_t status);
    kodb::GripDataList grips;
    kodb::GripDataList dimensionGrips;
};

/// The fields of revolve options with the snapshot of the revolve's profile and axis.
class KoDbImpRevolveOptions
{
public:
    KoDbImpRevolveOptions() = default;
    KoDbImpRevolveOptions(const KoDbImpRevolveOptions&) = delete;
    ~KoDbImpRevolveOptions();
    KoDbImpRevolveOptions& operator=(const KoDbImpRevolveOptions& other);

    /// An options object without its implementation reads as the defaults, as its accessors answer, and takes
    /// nothing back.
    void assignFrom(const KoDbRevolveOptions& options)
    {
        if (options.imp())
            *this = *options.imp();
        else
            *this = KoDbImpRevolveOptions();
    }
    void assignTo(KoDbRevolveOptions& options) const
    {
        if (options.imp())
            *options.imp() = *this;
    }

    void takeSnapshot(const KoDbEntity* profile, const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector,
                      double angle);
    /// Hands the snapshot profile to the caller, deleting the caller's, with the axis and angle.
    void restoreSnapshot(KoDbEntity*& profile, KoGePoint3d& axisPoint, KoGeVector3d& axisVector, double& angle);
    /// The snapshot profile's status; the axis follows.
    Tarn::ErrorStatus transformSnapshotBy(const KoGeMatrix3d& transform);

    /// True for a region whose body has two faces or more.
    static bool isMultiFaceRegion(const KoDbEntity* entity);

    Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer) const;
    /// One item handed by the caller: eOk when it is the options', eInvalidZtxCode otherwise.
    Tarn::ErrorStatus ztxInItem(const resbuf& item);
    Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer) const;

    double draftAngle = 0.0;
    double secondReal = 0.0;
    double thirdReal = 0.0;
    double twistAngle = 0.0;
    bool firstFlag = false;
    bool closeToAxis = false;
    KoGeVector3d furtherVector;

    KoDbEntity* snapshotProfile = nullptr;
    KoGePoint3d snapshotAxisPoint;
    KoGeVector3d snapshotAxisVector;
    double snapshotAngle = 0.0;

    /// 1 deletes the grips' records, 2 those of their dimensions.
    void gripStatus(std::int32_t status);
    kodb::GripDataList grips;
    kodb::GripDataList dimensionGrips;
};

namespace kodb {

/// Hands the loft options' snapshot back to a loft's inputs: the entities the sections, the guides and the path
/// hold are deleted, the snapshot's take their place, and the snapshot is left empty.
void takeLoftInputs(KoDbImpLoftOptions& source, KoArray<KoDbEntity*>& first, KoArray<KoDbEntity*>& second,
                    KoDbEntity*& single);

// The helpers that the revolve operations of surfaces, solids and history share.

/// The rotation by the start angle about the axis, applied to the profile; the identity for a start angle of 0.
Tarn::ErrorStatus rotateProfileToStartAngle(KoDbEntity* profile, const KoGePoint3d& axisPoint,
                                            const KoGeVector3d& axisVector, double startAngle, KoGeMatrix3d& transform);
/// The point of the axis nearest to the centre of the profile's extents.
KoGePoint3d axisFootOfProfile(const KoDbEntity* profile, const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector);
/// The configuration of a curve-curve intersection seen from the other curve; eInvalidInput for any other value.
Tarn::ErrorStatus mirroredIntersectionConfig(std::int32_t config, std::int32_t& mirrored);
/// A frame whose plane holds the segment and the axis projected into it, the axis along Y: the inverse of the
/// coordinate system at the projected axis. eInvalidInput when the segment lies on the axis or the projection fails.
Tarn::ErrorStatus segmentAxisFrame(const KoGeLineSeg3d& segment, const KoGeLine3d& axis, KoGeMatrix3d& transform);

} // namespace kodb

// What the filing of the sweep, loft and revolve options shares.
namespace kodb::sweeps {

/// A copy of the entity, which the caller owns; null for null or when the copy cannot be made.
KoDbEntity* cloneOf(const KoDbEntity* entity);
/// Whether an exchange group holds a set flag (its short value is not 0).
bool truthOf(const resbuf& item);
/// Reads the next group; eEndOfFile counts as the end of the options, not as a failure, and sets `ended`.
Tarn::ErrorStatus nextItem(KoDbZtxFiler* filer, resbuf& item, bool& ended);

} // namespace kodb::sweeps
