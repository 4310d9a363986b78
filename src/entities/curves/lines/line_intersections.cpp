// Where a line meets other entities. Lines are met here; every other class is asked with the roles exchanged.

#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/lines/linear_intersection.h"

#include <cmath>
#include <memory>

namespace {

// Asking the other entity swaps who is "this" and who is the argument, so an extension of one side
// must change its name to stay on the same entity. kExtendThis becomes kExtendArg and the reverse;
// the symmetric types pass through.
KoDb::Intersect exchanged(KoDb::Intersect type)
{
    switch (type) {
    case KoDb::kExtendThis: return KoDb::kExtendArg;
    case KoDb::kExtendArg: return KoDb::kExtendThis;
    default: return type;
    }
}

// This line and the other as operands of the shared straight intersection, extended as the type says.
void operandsOf(const KoDbImpLine& self, const KoDbLine& other, KoDb::Intersect type, kodb::LinearOperand& first,
                kodb::LinearOperand& second)
{
    // Both operands begin as bounded segments, and only the sides named by the type lose their
    // bounds; kExtendBoth frees the two.
    first = kodb::LinearOperand::segment(self.start, self.end);
    second = kodb::LinearOperand::segment(other.startPoint(), other.endPoint());
    if (type == KoDb::kExtendThis || type == KoDb::kExtendBoth)
        first = first.extended();
    if (type == KoDb::kExtendArg || type == KoDb::kExtendBoth)
        second = second.extended();
}

} // namespace

// Tries three ways in turn: straight against straight for another line, then meetPointEntity, and
// last the other entity's own intersectWith. Points are appended to what the caller's array
// already holds.
Tarn::ErrorStatus KoDbLine::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                          std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    const KoDbImpLine* l = lineImp();
    if (const KoDbLine* line = KoDbLine::cast(other)) {
        kodb::LinearOperand first;
        kodb::LinearOperand second;
        operandsOf(*l, *line, type, first, second);
        KoGePoint3d point;
        // Lines that do not meet are no error: the result is eOk and the array is unchanged. A
        // negative append means there was no room.
        if (kodb::intersectLinear(first, second, point) && points.append(point) < 0)
            return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus met = Tarn::eOk;
    // A true result means the question is settled, with the outcome in met. When it is false, or
    // no curve could be made for this line, the other entity is asked below.
    if (const std::unique_ptr<KoGeCurve3d> mine = kodb::geCurveOf(this, kodb::extendsThis(type));
        mine && kodb::meetPointEntity(*mine, other, nullptr, points, met))
        return met;
    const KoDbLine probe(l->start, l->end);
    // The markers change places along with the roles, so that each still belongs to its own
    // entity.
    return other->intersectWith(&probe, exchanged(type), points, otherMarker, thisMarker);
}

// Follows the same three steps as the overload without a plane, but meets are sought as projected
// onto the plane.
Tarn::ErrorStatus KoDbLine::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                          const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                          std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    const KoDbImpLine* l = lineImp();
    if (const KoDbLine* line = KoDbLine::cast(other)) {
        kodb::LinearOperand first;
        kodb::LinearOperand second;
        operandsOf(*l, *line, type, first, second);
        KoGePoint3d point;
        if (kodb::intersectLinearProjected(first, second, projectionPlane, point) && points.append(point) < 0)
            return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    Tarn::ErrorStatus met = Tarn::eOk;
    if (const std::unique_ptr<KoGeCurve3d> mine = kodb::geCurveOf(this, kodb::extendsThis(type));
        mine && kodb::meetPointEntity(*mine, other, &projectionPlane, points, met))
        return met;
    const KoDbLine probe(l->start, l->end);
    // Marks where the new points begin. If the caller's array held 2 points and the other entity
    // adds 3, only indices 2 to 4 are carried back and the earlier ones stay as they are.
    const int before = points.length();
    const Tarn::ErrorStatus status =
        other->intersectWith(&probe, exchanged(type), projectionPlane, points, otherMarker, thisMarker);
    if (status != Tarn::eOk)
        return status;
    // The other entity answers with points of its own; each is carried onto this line.
    const KoGeVector3d direction = l->end - l->start;
    // The carrying uses this line's own start and direction, not the probe's, and replaces each
    // point in place, so the count and order stay as the other entity gave them.
    for (int i = before; i < points.length(); ++i)
        points[i] = kodb::carryBackFromPlane(points[i], l->start, direction, projectionPlane);
    return status;
}
