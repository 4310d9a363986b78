#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;
class KoDbImpLoftOptions;
class KoDbImpRevolveOptions;
class KoDbImpSweepOptions;

/// How a profile is carried along a path or an extrusion vector: draft, twist, scale, alignment, mitring, banking,
/// the point of the profile that rides on the path, and the transforms that place profile and path. The setters
/// store what they are given; the modeler refuses what it cannot build.
class KODB_API KoDbSweepOptions
{
public:
    enum AlignOption : std::int32_t {
        kNoAlignment = 0,
        kAlignSweepEntityToPath = 1,
        kTranslateSweepEntityToPath = 2,
        kTranslatePathToSweepEntity = 3
    };
    /// Stored, filed and handed to the modeler as it stands.
    enum MiterOption : std::int32_t {};

    KoDbSweepOptions();
    KoDbSweepOptions(const KoDbSweepOptions& other);
    ~KoDbSweepOptions();
    KoDbSweepOptions& operator=(const KoDbSweepOptions& other);

    /// The draft angle and the distances from the start and the end over which it applies, the twist angle, the
    /// scale at the path's end, the alignment angle and mode, the mitring, whether the profile is aligned at the
    /// path's start, whether it banks with the path, whether the result is checked for self-intersections, and the
    /// reference direction of the twist. Angles in radians; each setter stores what it is given.
    double draftAngle() const;
    void setDraftAngle(double angle);
    double startDraftDist() const;
    void setStartDraftDist(double distance);
    double endDraftDist() const;
    void setEndDraftDist(double distance);
    double twistAngle() const;
    void setTwistAngle(double angle);
    double scaleFactor() const;
    void setScaleFactor(double factor);
    double alignAngle() const;
    void setAlignAngle(double angle);
    AlignOption align() const;
    void setAlign(AlignOption option);
    MiterOption miterOption() const;
    void setMiterOption(MiterOption option);
    bool alignStart() const;
    void setAlignStart(bool value);
    bool bank() const;
    void setBank(bool value);
    bool checkIntersections() const;
    void setCheckIntersections(bool value);
    KoGeVector3d twistRefVec() const;
    void setTwistRefVec(const KoGeVector3d& vector);

    /// The origin of the sweep entity transform's coordinate system.
    KoGePoint3d basePoint() const;
    /// Moves the origin of the sweep entity transform to the point, keeping its axes; the point survives a later
    /// setSweepEntityTransform.
    void setBasePoint(const KoGePoint3d& point);
    /// False, leaving the matrix as it was, while no transform has been set.
    bool getSweepEntityTransform(KoGeMatrix3d& transform) const;
    void setSweepEntityTransform(const KoGeMatrix3d& transform);
    bool getPathEntityTransform(KoGeMatrix3d& transform) const;
    void setPathEntityTransform(const KoGeMatrix3d& transform);

    /// Checks one profile and describes it: its planarity (0 not planar, 1 planar, 2 linear), a point weighted by
    /// length, its normal (its direction for a line), whether it is closed and its approximate length.
    Tarn::ErrorStatus checkSweepCurve(const KoDbEntity* entity, std::int32_t& planarity, KoGePoint3d& point,
                                      KoGeVector3d& vector, bool& closed, double& approxArcLen,
                                      bool displayErrorMessages = false);
    /// The sweep entity transform of one or more profiles in one plane, at their point weighted by length;
    /// eInvalidInput for profiles that are not planar together.
    Tarn::ErrorStatus setSweepEntityTransform(const KoArray<KoDbEntity*>& entities, bool displayErrorMessages = false);
    /// The path entity transform at the end of the path where the sweep starts, its z axis along the path.
    Tarn::ErrorStatus setPathEntityTransform(const KoDbEntity* path, bool displayErrorMessages = false);
    /// Checks a sweep path: a line, arc, circle, ellipse, polyline or spline with two ends, along which a scale
    /// factor other than 1 neither runs closed nor follows a 3D polyline of straight segments. Records whether the
    /// path is planar or straight. These four checks answer eOutOfMemory for options whose implementation could
    /// not be made.
    Tarn::ErrorStatus checkPathCurve(const KoDbEntity* path, bool displayErrorMessages = false);

    KoDbImpSweepOptions* imp() const { return m_imp; }

private:
    KoDbImpSweepOptions* m_imp;
};

/// How a loft passes through its cross sections. The setters store what they are given; checkOptions and the
/// curve checks are the only validation.
class KODB_API KoDbLoftOptions
{
public:
    enum NormalOption : std::int32_t {
        kNoNormal = 0,
        kFirstNormal = 1,
        kLastNormal = 2,
        kEndsNormal = 3,
        kAllNormal = 4,
        kUseDraftAngles = 5
    };

    KoDbLoftOptions();
    KoDbLoftOptions(const KoDbLoftOptions& other);
    ~KoDbLoftOptions();
    KoDbLoftOptions& operator=(const KoDbLoftOptions& other);

    /// The draft angles at the first and last section and their magnitudes, whether sections are parameterised by
    /// arc length, whether twisting is avoided, whether the draft follows the sections' direction, whether the
    /// surface is simplified, closed or ruled, whether a virtual guide is used, and which sections' normals the
    /// surface follows. Angles in radians; each setter stores what it is given.
    double draftStart() const;
    void setDraftStart(double angle);
    double draftEnd() const;
    void setDraftEnd(double angle);
    double draftStartMag() const;
    void setDraftStartMag(double magnitude);
    double draftEndMag() const;
    void setDraftEndMag(double magnitude);
    bool arcLengthParam() const;
    void setArcLengthParam(bool value);
    bool noTwist() const;
    void setNoTwist(bool value);
    bool alignDirection() const;
    void setAlignDirection(bool value);
    bool simplify() const;
    void setSimplify(bool value);
    bool closed() const;
    void setClosed(bool value);
    bool ruled() const;
    void setRuled(bool value);
    bool virtualGuide() const;
    void setVirtualGuide(bool value);
    NormalOption normal() const;
    void setNormal(NormalOption option);

    /// Takes the options from the working drawing's LOFTPARAM, LOFTNORMALS, LOFTANG1/2 and LOFTMAG1/2;
    /// eGeneralModelingFailure without a host.
    Tarn::ErrorStatus setOptionsFromSysvars();
    /// Writes the options into those variables, stopping at the first the drawing refuses.
    Tarn::ErrorStatus setSysvarsFromOptions();
    /// A closed smooth loft with a normal option other than none is refused: closed is switched off and the
    /// answer is eInvalidInput.
    Tarn::ErrorStatus checkOptions(bool displayErrorMessages = false);

    /// Checks the cross sections of a loft: two or more curves or one-face regions, points only at the ends, all
    /// open or all closed, closed end sections planar. A first section repeated at the end closes the loft and is
    /// left out. The out flags say whether all sections are open, closed and planar.
    Tarn::ErrorStatus checkCrossSectionCurves(const KoArray<KoDbEntity*>& crossSections, bool& allOpen, bool& allClosed,
                                              bool& allPlanar, bool displayErrorMessages = false);
    /// eInvalidInput for a null guide or one not open for read, eIllegalEntityType for a guide of another kind.
    Tarn::ErrorStatus checkGuideCurves(const KoArray<KoDbEntity*>& guides, bool displayErrorMessages = false);
    Tarn::ErrorStatus checkPathCurve(const KoDbEntity* path, bool displayErrorMessages = false);
    /// The sections, then the guides or the path (not both); a closed guide or path closes the loft. checkOptions
    /// runs last in every case.
    Tarn::ErrorStatus checkLoftCurves(const KoArray<KoDbEntity*>& crossSections, const KoArray<KoDbEntity*>& guides,
                                      const KoDbEntity* path, bool& allOpen, bool& allClosed, bool& allPlanar,
                                      bool displayErrorMessages = false);

    KoDbImpLoftOptions* imp() const { return m_imp; }

private:
    KoDbImpLoftOptions* m_imp;
};

/// How a profile is revolved about an axis.
class KODB_API KoDbRevolveOptions
{
public:
    KoDbRevolveOptions();
    KoDbRevolveOptions(const KoDbRevolveOptions& other);
    ~KoDbRevolveOptions();
    KoDbRevolveOptions& operator=(const KoDbRevolveOptions& other);

    /// The draft and twist angles in radians, and whether an open profile is closed towards the axis; each setter
    /// stores what it is given.
    double draftAngle() const;
    void setDraftAngle(double angle);
    double twistAngle() const;
    void setTwistAngle(double angle);
    bool closeToAxis() const;
    void setCloseToAxis(bool value);

    /// Checks that the profile can be revolved about the axis: a region of one face or a planar curve, in a plane
    /// that the axis does not cross square, lying wholly on one side of the axis (a line may end on it). Tells
    /// whether the profile is closed and planar, and whether an open curved profile ends on the axis at both ends.
    Tarn::ErrorStatus checkRevolveCurve(const KoDbEntity* entity, const KoGePoint3d& axisPoint,
                                        const KoGeVector3d& axisDirection, bool& closed, bool& endPointsOnAxis,
                                        bool& planar, bool displayErrorMessages = false);

    KoDbImpRevolveOptions* imp() const { return m_imp; }

private:
    KoDbImpRevolveOptions* m_imp;
};
