// The intersection of an entity that stands for its extents box: the box's edges meet the other entity.

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/planar/trace_imp.h"

namespace {

// Builds the edges of an entity's extents box as temporary lines and intersects each with the
// other entity, gathering the points in the caller's list. Both boundingBoxIntersectWith overloads
// pass through intersectBox, where a null plane selects the plain form of intersectWith and a
// given one the projected form. On failure the list goes back to its former length.
Tarn::ErrorStatus intersectBox(const KoDbEntity& entity, const KoDbEntity* other, KoDb::Intersect type,
                               const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eInvalidInput;
    KoDbExtents box;
    if (const Tarn::ErrorStatus status = entity.getGeomExtents(box); status != Tarn::eOk)
        return status;
    const KoGePoint3d lo = box.minPoint();
    const KoGePoint3d hi = box.maxPoint();
    // Bits 1, 2 and 4 choose the high x, y and z, so corner(5) is (hi.x, lo.y, hi.z).
    auto corner = [&](int bits) {
        return KoGePoint3d(bits & 1 ? hi.x : lo.x, bits & 2 ? hi.y : lo.y, bits & 4 ? hi.z : lo.z);
    };
    const int first = points.length();
    const KoDb::Intersect asked = kodb::neverExtendThis(type);
    for (int a = 0; a < 8; ++a) {
        for (const int axis : {1, 2, 4}) {
            // Starting only from corners whose axis bit is clear gives each edge once: corner 1
            // leads to 3 and 5, not back to 0.
            if (a & axis)
                continue;
            const KoGePoint3d from = corner(a);
            const KoGePoint3d to = corner(a | axis);
            // A flat box has edges of no length, which are passed over; a box shrunk to a point
            // adds nothing and still succeeds.
            if (from.isEqualTo(to))
                continue;
            const KoDbLine edge(from, to);
            const Tarn::ErrorStatus status = plane ? edge.intersectWith(other, asked, *plane, points, 0, otherMarker)
                                                   : edge.intersectWith(other, asked, points, 0, otherMarker);
            if (status != Tarn::eOk && status != Tarn::eOutOfRange) {
                points.setLogicalLength(first);
                return status;
            }
        }
    }
    kodb::dropAddedDuplicates(points, first);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbEntity::boundingBoxIntersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                       KoGePoint3dArray& points, std::int64_t,
                                                       std::int64_t otherMarker) const
{
    return intersectBox(*this, other, type, nullptr, points, otherMarker);
}

Tarn::ErrorStatus KoDbEntity::boundingBoxIntersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                       const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                       std::int64_t, std::int64_t otherMarker) const
{
    return intersectBox(*this, other, type, &projectionPlane, points, otherMarker);
}
