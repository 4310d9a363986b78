#pragma once

#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <kodb/database/entities/grip_data.h>

#include "database/entities/entity_imp.h"

#include <cstdint>
#include <memory>
#include <vector>

class KoDb2dPolyline;
class KoGeCompositeCurve3d;
class KoGeCurve3d;
class KoGeTol;

/// The start and end width of the segment that starts at a vertex.
struct KoDbPlineWidths
{
    double start = 0.0;
    double end = 0.0;
};

/// The application data of a grip of a lightweight polyline: its number in the order of the grips (the base's
/// index) and whether it is the copy raised by the thickness (the base's second value), the vertex it belongs to,
/// or the segment whose arc midpoint it is, and the offset by which it was last moved alone.
class KoGripPlineAppData : public KoGripAppData
{
public:
    KoGripPlineAppData(std::int32_t gripNumber, bool top, unsigned int vertexIndex, bool middle)
        : KoGripAppData(gripNumber, top ? 1 : 0), vertexIndex(vertexIndex), middle(middle)
    {}

    unsigned int vertexIndex;
    bool middle;
    KoGeVector3d offset;
};

/// The vertex data of a lightweight polyline. Bulges and widths are kept densely, one per vertex, and only once
/// a vertex needs one: without the bulge list every bulge is 0, without the width list every vertex has the
/// constant width.
///
/// The setters here store without write enabling; the public class write-enables first.
class KoDbImpPolyline : public KoDbImpEntity
{
public:
    /// The bits of the flags word, as the binary record carries them.
    enum Flag : std::uint32_t {
        kHasNormal = 0x001,
        kHasThickness = 0x002,
        kHasConstantWidth = 0x004,
        kHasElevation = 0x008,
        kHasBulges = 0x010,
        kHasWidths = 0x020,
        /// Sparse lists: a binary record may announce them; they are read into dense lists.
        kSparseWidths = 0x040,
        kSparseBulges = 0x080,
        kPlinegen = 0x100,
        kClosed = 0x200,
    };

    /// The partial-undo steps of the vertex editing, each replayed through the public operation named.
    enum EditStep : std::int16_t {
        kStepOpenAgain = 1,       // setClosed(false)
        kStepCloseAgain = 2,      // setClosed(true)
        kStepPlinegenOn = 3,      // setPlinegen(true)
        kStepPlinegenOff = 4,     // setPlinegen(false)
        kStepElevation = 5,       // elevation
        kStepThickness = 6,       // thickness
        kStepConstantWidth = 7,   // constant width
        kStepVertexWidths = 8,    // index, start, end
        kStepAllWidths = 9,       // count, then start and end of every vertex
        kStepNormal = 10,         // normal
        kStepRemoveVertex = 11,   // index
        kStepWidthAndRemove = 12, // constant width, index
        kStepAddVertex = 13,      // index, x, y, bulge, start, end
        kStepPoint = 14,          // index, x, y
        kStepBulge = 15,          // index, bulge
    };

    explicit KoDbImpPolyline(KoDbPolyline* polyline);

    /// Write-enables for an edit and, when the database records undo, starts its partial-undo step with the
    /// class and the step's code. Answers the filer for the old values, or null when nothing is recorded.
    KoDbZsfFiler* beginEdit(EditStep step);

    /// After the common close, the host redraws a changed polyline and its reactors hear of it.
    Tarn::ErrorStatus closeHook() override;

    KoDbPolyline* polyline() const { return static_cast<KoDbPolyline*>(publicEntity()); }

    std::uint32_t flags = 0;
    std::vector<KoGePoint2d> points;
    /// One per vertex while kHasBulges is set, else empty.
    std::vector<double> bulges;
    /// One per vertex while kHasWidths is set, else empty.
    std::vector<KoDbPlineWidths> widths;

    unsigned int numVerts() const { return static_cast<unsigned int>(points.size()); }
    bool closed() const { return (flags & kClosed) != 0; }
    void setFlag(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

    double bulgeAt(unsigned int index) const { return index < bulges.size() ? bulges[index] : 0.0; }
    KoDbPlineWidths widthsAt(unsigned int index) const;
    double elevationValue() const { return mElevation; }
    double constantWidthValue() const { return mConstantWidth; }
    double thicknessValue() const { return mThickness; }
    KoGeVector3d normalValue() const { return (flags & kHasNormal) ? mNormal : KoGeVector3d::kZAxis; }

    // Storing without undo; each keeps its presence bit matching the value.
    void storeElevation(double elevation);
    void storeThickness(double thickness);
    /// The zero vector is refused with eInvalidInput; the default normal keeps no value.
    Tarn::ErrorStatus storeNormal(const KoGeVector3d& normal);
    /// A negative width is refused; the per-vertex widths go.
    Tarn::ErrorStatus storeConstantWidth(double width);

    void clearVertices(bool keepProperties, unsigned int reserved);
    Tarn::ErrorStatus insertVertex(unsigned int index, const KoGePoint2d& point, double bulge, double startWidth,
                                   double endWidth);
    /// Removes an existing vertex with its bulge and widths, also the last one.
    void removeVertex(unsigned int index);
    Tarn::ErrorStatus storeBulge(unsigned int index, double bulge);
    Tarn::ErrorStatus storeWidths(unsigned int index, double startWidth, double endWidth);
    /// Whether every vertex has the same start and end width (vertices count alike without a width list).
    bool widthsUniform(double& width) const;
    /// Folds uniform per-vertex widths into the constant width.
    void foldUniformWidths();

    KoDbPolyline::SegType segType(unsigned int index) const;
    /// The number of segments: n - 1 open, n closed, 0 when empty.
    unsigned int segmentCount() const;
    /// The vertex that ends segment index.
    unsigned int nextIndex(unsigned int index) const { return index + 1 >= numVerts() ? 0 : index + 1; }

    // Between the polyline's plane and the world.
    KoGePoint3d toWorld(const KoGePoint2d& point) const;
    KoGeVector3d toWorld(const KoGeVector2d& vector) const;
    KoGePoint2d toPlane(const KoGePoint3d& point) const;

    /// The position (order 0) or a derivative at a parameter, in the plane.
    Tarn::ErrorStatus evaluate(double param, int order, KoGeVector2d& result) const;
    /// eDegenerateGeometry when empty, eInvalidInput more than 1e-6 outside the range.
    Tarn::ErrorStatus checkParam(double param) const;
    double endParam() const { return closed() ? numVerts() : (numVerts() == 0 ? 0.0 : numVerts() - 1.0); }
    double lengthOf(unsigned int segment) const;
    bool paramOnSegment(unsigned int segment, const KoGePoint2d& point, double& param) const;

    // Filing of the polyline's own fields, after the entity's.
    Tarn::ErrorStatus zsfOutPlineFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInPlineFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutPlineFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInPlineFields(KoDbZtxFiler* filer);

    /// The ids of the 2D vertices that a conversion was asked to remember, in the order it walked them; never
    /// filed, and kept by a reset.
    std::vector<KoDbObjectId> sourceVertexIds;

    /// Fills this polyline from a simple or curve-fit 2D polyline (see KoDbPolyline::convertFrom); with
    /// transferIdentity the 2D polyline is deleted on success and the pointer nulled. Unless ignoreXData, a
    /// vertex with extended data refuses the conversion with eNotApplicable and the polyline's extended data come
    /// along; rememberVertexIds appends the id of every vertex walked to sourceVertexIds.
    Tarn::ErrorStatus convertFrom(KoDb2dPolyline*& source, bool transferIdentity, bool ignoreXData,
                                  bool rememberVertexIds);

    /// The application data of the grips handed out, kept until the grip framework is done with them.
    mutable std::vector<std::unique_ptr<KoGripPlineAppData>> gripAppDataList;

    /// Reshapes the editable dimensions of the one grip dragged (a list of one entry) to where its vertex went;
    /// defined with the dimensions.
    void updateGripDimensions(const KoArray<void*>& appData);

    /// A new entity for a segment, with the polyline's properties, normal and thickness: a line for a straight
    /// or coincident one, an arc for a bulged one, a bare point for the single vertex of a one-vertex polyline;
    /// null for anything else or when memory runs out.
    KoDbEntity* segmentEntity(unsigned int index) const;

    /// Moves grip points (grip mode, with arc midpoints) or stretch points by an offset.
    Tarn::ErrorStatus movePoints(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset, bool gripMode);

    /// The polyline as a new composite curve of the geometry library, one piece per line or arc segment in order,
    /// coincident ones left out; eInvalidInput, with null, when no segment has a length, and eOutOfMemory, with null,
    /// when a segment finds no room.
    Tarn::ErrorStatus getGeCurve(KoGeCurve3d*& curve) const;
    /// Refills the polyline from a composite of line segments and circular arcs; eNonPlanarEntity or
    /// eIllegalEntityType, changing nothing, for a curve it cannot carry.
    Tarn::ErrorStatus setFromCompositeCurve(const KoGeCompositeCurve3d& curve, const KoGeVector3d* normal,
                                            const KoGeTol& tol);

    /// Gives a polyline read with fewer than two vertices a second (and first) vertex at the same place, and
    /// marks its database for a full save.
    void repairShortPolyline();

private:
    double mElevation = 0.0;
    double mConstantWidth = 0.0;
    double mThickness = 0.0;
    KoGeVector3d mNormal = KoGeVector3d::kZAxis;

    void makeBulgeList();
    void makeWidthList();
};

namespace kodb {

/// The two dimension callbacks of a polyline's grips, built with the dimensions: the plain set, which the host
/// shows, and the editable set, which follows a dragged grip and takes typed values.
void plineGripDimensionsPlain(KoDbGripData* grip, const KoDbObjectId& plineId, double dimensionScale,
                              KoArray<void*>& dimensionData);
void plineGripDimensionsEditable(KoDbGripData* grip, const KoDbObjectId& plineId, double dimensionScale,
                                 KoArray<void*>& dimensionData);

} // namespace kodb

namespace kodb::polylines {

/// The offset curves of a lightweight polyline, appended as new entities. The gaps at outer corners close as the
/// host's preference says, or by arcs without hostGap. The drawing's globals give the geometry's exact-offset
/// switch.
Tarn::ErrorStatus offsetLightweight(const KoDbPolyline& source, double offsetDist, KoDbVoidPtrArray& offsetCurves,
                                    bool hostGap, const KoDbDatabase* database);

} // namespace kodb::polylines
