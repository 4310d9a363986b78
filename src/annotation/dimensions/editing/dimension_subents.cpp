// One piece of a dimension's graphics as a sub-entity: a world copy of an entity of its block, which may lie in a
// block nested inside it, and the snaps on such a piece.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "annotation/dimensions/dimension_imp.h"

#include <array>
#include <memory>

namespace {

// The transform that places the block of the dimension with the id: the dimension itself when it is the one asking
// or when the id is of no dimension (a path without one is taken as this dimension's).
bool dimensionTransform(const KoDbDimension& self, KoDbObjectId id, KoGeMatrix3d& transform)
{
    if (id == self.objectId())
        return self.getCompoundObjectTransform(transform) == Tarn::eOk;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    const KoDbDimension* other = KoDbDimension::cast(entity);
    const bool placed = (other ? *other : self).getCompoundObjectTransform(transform) == Tarn::eOk;
    (void)entity->close();
    return placed;
}

// The position of the first dimension in the path, 0 when none is; -1 when an id cannot be opened.
std::int32_t dimensionPosition(const KoDbDimension& self, const KoArray<KoDbObjectId>& ids)
{
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        if (ids[i] == self.objectId())
            return i;
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, ids[i], KoDb::kForRead) != Tarn::eOk)
            return -1;
        const bool isDimension = KoDbDimension::cast(entity) != nullptr;
        (void)entity->close();
        if (isDimension)
            return i;
    }
    return 0;
}

// The distance of a point from the line through two others, all in the view's plane.
double distanceFromLine(const KoGePoint3d& point, const KoGePoint3d& a, const KoGePoint3d& b)
{
    const KoGeVector3d along = b - a;
    const double length = along.length();
    if (length == 0.0)
        return point.distanceTo(a);
    return along.crossProduct(point - a).length() / length;
}

} // namespace

KoDbEntity* KoDbDimension::subentPtr(const KoDbFullSubentPath& path) const
{
    const KoArray<KoDbObjectId>& ids = path.objectIds();
    if (ids.isEmpty() || path.subentId().type() != KoDb::kSubentEdge)
        return nullptr;
    const std::int32_t k = dimensionPosition(*this, ids);
    if (k < 0)
        return nullptr;
    KoGeMatrix3d placed;
    for (std::int32_t i = ids.length() - 1; i > k; --i) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, ids[i], KoDb::kForRead) != Tarn::eOk)
            return nullptr;
        if (const KoDbBlockReference* reference = KoDbBlockReference::cast(entity))
            placed = reference->blockTransform() * placed;
        (void)entity->close();
    }
    KoGeMatrix3d block;
    if (!dimensionTransform(*this, ids[k], block))
        return nullptr;
    placed = block * placed;
    KoDbEntity* last = nullptr;
    if (kodbOpenKoDbObject(last, ids[ids.length() - 1], KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbEntity* copy = KoDbEntity::cast(last->clone());
    (void)last->close();
    if (copy && copy->transformBy(placed) != Tarn::eOk) {
        delete copy;
        copy = nullptr;
    }
    return copy;
}

Tarn::ErrorStatus KoDbDimension::getOsnapPoints(std::int32_t osnapMode, const KoDbFullSubentPath& path,
                                                const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                KoArray<std::int32_t>& geometryIds) const
{
    return dimensionImp()->getSubentOsnapPoints(osnapMode, path, pickPoint, lastPoint, viewTransform, snapPoints,
                                                geometryIds);
}

Tarn::ErrorStatus KoDbImpDimension::getSubentOsnapPoints(std::int32_t osnapMode, const KoDbFullSubentPath& path,
                                                         const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                         const KoGeMatrix3d& viewTransform,
                                                         KoGePoint3dArray& snapPoints,
                                                         KoArray<std::int32_t>& geometryIds) const
{
    if (osnapMode == KoDb::kOsModeNode)
        return appendNodePoints(snapPoints);
    if (path.subentId().type() == KoDb::kSubentNone)
        return Tarn::eInvalidInput;
    const std::unique_ptr<KoDbEntity> piece(dimension()->subentPtr(path));
    if (!piece)
        return Tarn::eInvalidInput;
    const std::int64_t marker = path.subentId().index();
    const KoDbSolid* triangle = KoDbSolid::cast(piece.get());
    if (!triangle)
        return piece->getOsnapPoints(osnapMode, marker, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);

    // An arrowhead snaps on the side of its triangle that lies nearest the pick as the view sees it.
    std::array<KoGePoint3d, 3> corners;
    for (std::int32_t i = 0; i < 3; ++i)
        (void)triangle->getPointAt(i, corners[static_cast<std::size_t>(i)]);
    const KoGeVector3d viewNormal(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    const auto flat = [&viewNormal](const KoGePoint3d& p) {
        if (viewNormal.isZeroLength())
            return p;
        KoGeVector3d n = viewNormal;
        n.normalize();
        return p - n * n.dotProduct(p.asVector());
    };
    const KoGePoint3d pick = flat(pickPoint);
    const std::array<KoGePoint3d, 3> seen = {flat(corners[0]), flat(corners[1]), flat(corners[2])};
    const double d12 = distanceFromLine(pick, seen[0], seen[1]);
    const double d23 = distanceFromLine(pick, seen[1], seen[2]);
    const double d31 = distanceFromLine(pick, seen[2], seen[0]);
    std::size_t from = 0;
    std::size_t to = 1;
    if (d23 <= d12 && d23 <= d31) {
        from = 1;
        to = 2;
    } else if (d31 <= d12 && d31 <= d23) {
        from = 2;
        to = 0;
    }
    KoDbLine side(corners[from], corners[to]);
    return side.getOsnapPoints(osnapMode, marker, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
}
