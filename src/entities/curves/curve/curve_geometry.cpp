/*
 * Finds where curve entities meet by turning them into curves of the geometry library.
 * intersectRound leads: it takes the geometry of both operands from geCurveOf and, when both have
 * one, passes them to appendCrossings. A point entity goes through meetPointEntity instead, and
 * any other kind is asked for the intersection itself with the operands, the extension type and
 * the markers exchanged. Points are added behind those already in the caller's list.
 */
#include "entities/curves/curve/curve_geometry.h"

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include <vector>

#include "foundation/basics/whole_append.h"

#include "entities/curves/lines/linear_curve_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/curves/round/ellipse_imp.h"

namespace kodb {

std::unique_ptr<KoGeCurve3d> geCurveOf(const KoDbEntity* entity, bool extended)
{
    if (const KoDbLine* line = KoDbLine::cast(entity)) {
        // Two equal points give no direction, so no line can be built from them.
        if (line->startPoint().isEqualTo(line->endPoint()))
            return nullptr;
        if (extended)
            return std::make_unique<KoGeLine3d>(line->startPoint(), line->endPoint());
        return std::make_unique<KoGeLineSeg3d>(line->startPoint(), line->endPoint());
    }
    if (KoDbRay::cast(entity) || KoDbXline::cast(entity)) {
        // Both entities share this imp class, and isRay() tells them apart. A construction line
        // has no ends, so it comes out the same whether extended or not.
        const auto* imp = static_cast<const KoDbImpLinearCurve*>(entity->imp());
        if (imp->direction.isZeroLength())
            return nullptr;
        if (extended || !imp->isRay())
            return std::make_unique<KoGeLine3d>(imp->base, imp->direction);
        return std::make_unique<KoGeRay3d>(imp->base, imp->direction);
    }
    if (const KoDbArc* arc = KoDbArc::cast(entity))
        return std::make_unique<KoGeCircArc3d>(static_cast<const KoDbImpArc*>(arc->imp())->workingArc(extended));
    if (const KoDbEllipse* ellipse = KoDbEllipse::cast(entity)) {
        const KoGeEllipArc3d* held = static_cast<const KoDbImpEllipse*>(ellipse->imp())->arc();
        if (!held)
            return nullptr;
        // The angles are opened to a full turn on a copy, so the entity's own ellipse keeps its
        // ends.
        auto copy = std::make_unique<KoGeEllipArc3d>(*held);
        if (extended)
            copy->set(copy->center(), copy->majorAxis(), copy->minorAxis(), copy->majorRadius(), copy->minorRadius(),
                      0.0, 2.0 * 3.14159265358979323846);
        return copy;
    }
    if (const KoDbCircle* circle = KoDbCircle::cast(entity))
        return std::make_unique<KoGeCircArc3d>(static_cast<const KoDbImpCircle*>(circle->imp())->workingCircle());
    return nullptr;
}

// Once the operands change places, "this" names the other curve: kExtendThis has to be asked as
// kExtendArg. The remaining types treat both operands alike and pass unchanged.
KoDb::Intersect exchangedIntersect(KoDb::Intersect type)
{
    switch (type) {
    case KoDb::kExtendThis: return KoDb::kExtendArg;
    case KoDb::kExtendArg: return KoDb::kExtendThis;
    default: return type;
    }
}

bool extendsThis(KoDb::Intersect type)
{
    return type == KoDb::kExtendThis || type == KoDb::kExtendBoth;
}

bool extendsOther(KoDb::Intersect type)
{
    return type == KoDb::kExtendArg || type == KoDb::kExtendBoth;
}

Tarn::ErrorStatus appendCrossings(const KoGeCurve3d& first, const KoGeCurve3d& second, const KoGePlane* plane,
                                  KoGePoint3dArray& points)
{
    const KoGeVector3d view = plane ? plane->normal() : KoGeVector3d::kIdentity;
    const KoGeCurveCurveInt3d crossings(first, second, view);
    // An intersector that does not report eOk counts as no meeting: the list stays as it is and
    // the answer is eOk.
    if (crossings.status() != Tarn::eOk)
        return Tarn::eOk;
    // Where the curves coincide no point stands for the meeting, not even at the ends of the shared stretch,
    // which the intersector may or may not report depending on which curve comes first.
    std::vector<KoGeInterval> shared;
    // Only the ranges on the first curve are kept, because the points below are tested by their
    // parameter on that curve.
    for (int i = 0; i < crossings.overlapCount(); ++i) {
        KoGeInterval mine;
        KoGeInterval theirs;
        if (crossings.getOverlapRanges(i, mine, theirs))
            shared.push_back(mine);
    }
    WholeAppend met(points);
    for (int i = 0; i < crossings.numIntPoints(); ++i) {
        double mine = 0.0;
        double theirs = 0.0;
        (void)crossings.getIntParams(i, mine, theirs);
        // The margin of 1e-9 takes in the ends of a shared stretch despite rounding: for a stretch
        // from 2 to 5, a point at 5.0000000005 is dropped and one at 5.1 is kept.
        bool inShared = false;
        for (const KoGeInterval& range : shared)
            inShared = inShared || (mine >= range.lowerBound() - 1e-9 && mine <= range.upperBound() + 1e-9);
        if (!inShared && !met.add(crossings.intPoint(i)))
            break;
    }
    return met.status();
}

bool meetPointEntity(const KoGeCurve3d& curve, const KoDbEntity* other, const KoGePlane* plane,
                     KoGePoint3dArray& points, Tarn::ErrorStatus& status)
{
    const KoDbPoint* point = KoDbPoint::cast(other);
    if (!point)
        return false;
    const KoGePoint3d at = point->position();
    if (!plane) {
        // append answers a negative index when it fails, and it runs only if the point is on the
        // curve. A point off the curve is eOk with nothing added.
        status = curve.isOn(at) && points.append(at) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
        return true;
    }
    // The curve goes first so that the points found lie on it rather than on the line of sight. No
    // plane is passed, since the line already carries the viewing direction.
    const KoGeLine3d sight(at, plane->normal());
    status = appendCrossings(curve, sight, nullptr, points);
    return true;
}

Tarn::ErrorStatus intersectRound(const KoDbEntity& self, const KoDbEntity* other, KoDb::Intersect type,
                                 const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                 std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eInvalidInput;
    const std::unique_ptr<KoGeCurve3d> mine = geCurveOf(&self, extendsThis(type));
    const std::unique_ptr<KoGeCurve3d> theirs = geCurveOf(other, extendsOther(type));
    if (mine && theirs)
        return appendCrossings(*mine, *theirs, plane, points);
    // Reached only when at least one geometry is missing, which for these classes means a
    // degenerate shape.
    if (KoDbLine::cast(other) || KoDbCircle::cast(other) || KoDbEllipse::cast(other) || KoDbArc::cast(other) ||
        KoDbRay::cast(other) || KoDbXline::cast(other))
        return Tarn::eOk; // a line of no length meets nothing
    if (Tarn::ErrorStatus met = Tarn::eOk; mine && meetPointEntity(*mine, other, plane, points, met))
        return met;
    if (mine)
        return askExchanged(&self, *mine, other, type, plane, points, thisMarker, otherMarker);
    // Without a curve of its own there is nothing to project onto, so the other entity's points
    // are taken as they come.
    const KoDb::Intersect asked = exchangedIntersect(type);
    return plane ? other->intersectWith(&self, asked, *plane, points, otherMarker, thisMarker)
                 : other->intersectWith(&self, asked, points, otherMarker, thisMarker);
}

Tarn::ErrorStatus askExchanged(const KoDbEntity* self, const KoGeCurve3d& curve, const KoDbEntity* other,
                               KoDb::Intersect type, const KoGePlane* plane, KoGePoint3dArray& points,
                               std::int64_t thisMarker, std::int64_t otherMarker)
{
    const KoDb::Intersect asked = exchangedIntersect(type);
    if (!plane)
        return other->intersectWith(self, asked, points, otherMarker, thisMarker);
    // Marks where this call's points begin. With 3 points in the list and 2 added by the other
    // entity, only indices 3 and 4 are moved; earlier results stay put.
    const std::int32_t before = points.length();
    const Tarn::ErrorStatus status = other->intersectWith(self, asked, *plane, points, otherMarker, thisMarker);
    const KoGeVector3d along = plane->normal();
    for (std::int32_t i = before; i < points.length(); ++i)
        points[i] = curve.projClosestPointTo(points[i], along);
    return status;
}

} // namespace kodb
