#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector2d.h>

class KoDbImpRegion;
class KoGePlane;

namespace kodb::platform {
struct Guid;
}

/// A bounded planar area: one or more faces of the solid modeler in one plane, each bounded by an outer loop and
/// the loops of its holes. A new region is empty (isNull) and measures 0; createFromCurves makes regions from the
/// closed loops that curves form.
///
/// What it adds to the promises of the entity:
/// - `explode`: The boundary curves (lines, arcs, circles, ellipses, splines) of a region of one face, their
///   normals agreeing with the region's; a region of several faces gives a region for each face.
/// - `getSubentPathsAtGsMarker`, `getGsMarkersAtSubentPath`: Edges only; other kinds give eWrongSubentityType.
class KODB_API KoDbRegion : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbRegion);

public:
    KoDbRegion();
    ~KoDbRegion() override;

    /// A region for each closed loop that the curves form, in the order in which the loops are found: a closed
    /// curve is a loop of its own, open curves form one when they meet end to end in the same plane. The
    /// regions are new, outside any database, and the caller's. eInvalidInput without curves; a loop that is
    /// not planar, crosses itself or encloses nothing gives its status, and the regions made so far are kept.
    static Tarn::ErrorStatus createFromCurves(const KoArray<void*>& curveSegments, KoArray<void*>& regions);

    bool isNull() const;
    /// The modeler's body; null for an empty region. It stays the region's.
    void* body() const;
    /// Takes the body over. eInvalidInput, taking nothing, for a null body or one that is not a region.
    Tarn::ErrorStatus setBody(const void* body);
    std::uint32_t numChanges() const;

    /// The length of every loop; 0 for an empty region.
    Tarn::ErrorStatus getPerimeter(double& perimeter) const;
    Tarn::ErrorStatus getArea(double& area) const;
    /// The plane of the region; an empty region gives the XY plane.
    Tarn::ErrorStatus getPlane(KoGePlane& plane) const;
    Tarn::ErrorStatus getNormal(KoGeVector3d& normal) const;
    using KoDbEntity::getPlane;
    /// The region's plane as a point of it and its unit normal, the distance set to 0; nothing is written for an
    /// empty region. The first argument is not read.
    void coordinateSystem(const double* unused, double origin[3], double normal[3], double& distance) const;
    /// Whether the other region lies in the plane of this one; false for null and when either holds no region.
    bool isCoplanarWith(const KoDbRegion* other) const;

    /// The area properties in a coordinate system of the region's plane: origin on the plane, unit axes in it and
    /// square to each other (eInvalidInput otherwise). Moments are about the system's axes; the principal moments
    /// and axes are about the centroid.
    Tarn::ErrorStatus getAreaProp(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis,
                                  double& perimeter, double& area, KoGePoint2d& centroid, double momInertia[2],
                                  double& prodInertia, double prinMoments[2], KoGeVector2d prinAxes[2],
                                  double radiiGyration[2], KoGePoint2d& extentsLow, KoGePoint2d& extentsHigh) const;

    /// Unites, intersects or subtracts a coplanar region, which is left empty. A failure leaves both regions as
    /// they were.
    Tarn::ErrorStatus booleanOper(KoDb::BoolOperType operation, KoDbRegion* otherRegion);

    void* internalSubentPtr(const KoDbSubentId& id) const;
    KoDbSubentId internalSubentId(void* subent) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    Tarn::ErrorStatus setColor(const KoCmColor& color, bool doSubents = true) override;
    Tarn::ErrorStatus setColorIndex(std::uint16_t colorIndex, bool doSubents = true) override;
    Tarn::ErrorStatus setMaterial(KoDbObjectId materialId, bool doSubents = true) override;
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    /// The release-12 format knows no modeler entities: a block of the exploded pieces stands in.
    KoDbObject* decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData) override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    /// Where the region's edges meet a curve (lines, rays, construction lines, circles, arcs, ellipses, splines) or
    /// another region's edges (the one edge its marker names, else all); extended as the type asks. eOk with no
    /// points for an empty region or an entity of another kind.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    using KoDbEntity::getSubentPathsAtGsMarker;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;
    KoDbEntity* subentPtr(const KoDbFullSubentPath& path) const override;
    /// Moves the edges that the paths name, the region's other edges following them; paths of other kinds are
    /// passed over. eNullObjectPointer, moving nothing, for an edge the region does not have; else the modeler's
    /// status, the region marked modified only when it moved.
    Tarn::ErrorStatus transformSubentPathsBy(const KoArray<KoDbFullSubentPath>& paths,
                                             const KoGeMatrix3d& transform) override;
    void list() const override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
    Tarn::ErrorStatus subErase(bool erasing) override;

private:
    KoDbImpRegion* regionImp() const;
};

namespace kodb {

/// The region of one closed planar curve, new and the caller's (posted to the current space when asked, and then
/// closed). The call marks region building as called from the programming interface, so the curve stays, marked
/// as a source or not. eGeneralModelingFailure for a curve that is open, out of plane or gives no wire; eOk without a
/// region for one that crosses itself; eInvalidInput without an entity.
KODB_API Tarn::ErrorStatus convertEntity2Region(const KoDbEntity* entity, bool postToDatabase, bool markSource,
                                                KoDbRegion*& region);

} // namespace kodb
