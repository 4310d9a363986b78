#pragma once

#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/geometry/linear/point2d.h>

#include "database/entities/entity_imp.h"
#include "entities/curves/curve/simple_entity_values.h"

class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGiGeometry;
class KoGiSubEntityTraits;

/// The fields of a trace or a 2D solid: four corners in the coordinate system of the normal and their common
/// elevation. Thickness and normal live in the entity's optional slots.
class KoDbImpTrace : public KoDbImpEntity
{
public:
    explicit KoDbImpTrace(KoDbEntity* owner);

    KoGePoint2d corners[4];
    double elevation = 0.0;

    KoGeVector3d normalVector() const { return kodb::storedNormal(*this); }
    /// A corner in world coordinates.
    KoGePoint3d worldCorner(int index) const;
    /// Stores a world point as a corner; its height becomes the elevation of all four.
    void storeWorldCorner(int index, const KoGePoint3d& point);
    /// The ends of an edge: 1 to 4 the outline, 5 to 8 the raised outline, 9 to 12 the sides; eInvalidInput for
    /// an edge that does not exist.
    Tarn::ErrorStatus edgeEnds(std::int64_t edge, KoGePoint3d& from, KoGePoint3d& to) const;
    /// 9 for a trace, 11 for a solid, 26 for a class derived from either.
    std::int16_t tcode() const;

    void draw(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, KoDbDatabase* database, bool alongNormal,
              bool dragging, KoGiRegenType regen) const;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    void fillLegacyRecord(erstruc& record) const;
    void setFromLegacyRecord(const erstruc& record);
    void list() const;
    Tarn::ErrorStatus audit(KoDbAuditInfo* info);
    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points) const;
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    Tarn::ErrorStatus getOsnapPoints(std::int32_t mode, std::int64_t marker, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints) const;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* plane,
                                    KoGePoint3dArray& points, std::int64_t otherMarker) const;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    Tarn::ErrorStatus getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const;

    // The edges as sub-entities: an edge's number is its index and its graphics marker.
    Tarn::ErrorStatus markersAtPath(const KoDbFullSubentPath& path, KoArray<std::int64_t>& markers) const;
    Tarn::ErrorStatus pathsAtMarker(KoDb::SubentType type, std::int64_t marker, std::int32_t& count,
                                    KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                    const KoDbObjectId* inserts) const;
    /// A new line along the edge, with the trace's properties; null for a path that names no edge.
    KoDbEntity* edgeEntity(const KoDbFullSubentPath& path) const;
};

/// The 2D solid's implementation: the trace's.
class KoDbImpSolid : public KoDbImpTrace
{
public:
    explicit KoDbImpSolid(KoDbSolid* owner) : KoDbImpTrace(owner) {}
};

namespace kodb {

/// The points that a call added from index `first` on lose their later duplicates, the earliest copy staying.
void dropAddedDuplicates(KoGePoint3dArray& points, int first);
/// The intersection type that never extends this entity: extend-this becomes none, extend-both the argument's.
KoDb::Intersect neverExtendThis(KoDb::Intersect type);

} // namespace kodb
