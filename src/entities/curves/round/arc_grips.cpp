// The grips and stretch points of an arc: start, middle, end and center, and the three points of the arc raised by
// its thickness. Moving grips makes the arc through the three moved points; stretching an end keeps the bulge.

#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include "entities/curves/assoc_grip_queries.h"
#include "entities/curves/round/arc_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

// The same number marks the center in the point list of getGripPoints and among the grip kinds, so
// both move functions can test against it.
constexpr std::int32_t kCenterGrip = 3;

KoGeMatrix3d worldToEntity(const KoGeVector3d& normal)
{
    KoGeMatrix3d matrix;
    kodbW2EMatrix(normal, matrix);
    return matrix;
}

} // namespace

// The order is a contract with moveGripPointsAt and getStretchPoints: 0 start, 1 middle, 2 end, 3
// center, then 4 to 6 for the raised start, middle and end. The two integer arrays are left as
// they came.
Tarn::ErrorStatus KoDbArc::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&, KoArray<std::int32_t>&) const
{
    const KoDbImpArc* a = arcImp();
    const KoGeCircArc3d arc = a->workingArc();
    const KoGePoint3d start = arc.startPoint();
    // The end parameter is raised by whole turns to be no smaller than the start, so the mean lies
    // on the arc. From 6.0 to 1.0 the end counts as 7.28 and the middle falls at 6.64, not at 3.5
    // on the far side.
    const KoGePoint3d middle = arc.evalPoint((a->startParam() + a->endParam()) / 2.0);
    const KoGePoint3d end = arc.endPoint();
    kodb::WholeAppend grips(points);
    grips.addAll({start, middle, end, a->worldCenter()});
    const KoGeVector3d t = a->thicknessVector();
    if (!t.isZeroLength())
        grips.addAll({start + t, middle + t, end + t});
    return grips.status();
}

// The named points are moved in the plane, a circle is fitted through start, middle and end, and
// center, radius and angles are taken from it. The arc is written at the very end, so an early
// return leaves it as it was.
Tarn::ErrorStatus KoDbArc::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
        return status;
    KoDbImpArc* a = arcImp();
    const KoGeVector3d normal = a->normalVector();
    const KoGeMatrix3d toEntity = worldToEntity(normal);
    // The offset is split because its two parts act differently: the part along the normal lifts
    // the whole arc, while the part in the plane moves just the named grips. The projection relies
    // on a normal of unit length.
    const KoGeVector3d along = normal * normal.dotProduct(offset);
    const KoGeVector3d inPlane = offset - along;
    KoGePoint3d key[4] = {grips[0], grips[1], grips[2], grips[3]};
    bool centerMoved = false;
    for (int i = 0; i < indices.length(); ++i) {
        // The remainder folds the raised points 4, 5 and 6 onto start, middle and end, so dragging
        // the upper copy of a point reshapes the arc like dragging the lower one.
        const std::int32_t k = indices[i] % 4;
        if (k < 0)
            continue;
        key[k] += inPlane;
        centerMoved = centerMoved || k == kCenterGrip;
    }
    // In entity coordinates the arc's plane has a constant z, which lets the fit below work on x
    // and y alone.
    for (KoGePoint3d& p : key)
        (p += along).transformBy(toEntity);
    const double p0[2] = {key[0].x, key[0].y};
    const double p1[2] = {key[1].x, key[1].y};
    const double p2[2] = {key[2].x, key[2].y};
    gcircle circle{};
    // Three points on one line, or coinciding ones, have no circle through them; nothing has been
    // stored yet at this point.
    if (!gcs3p(p0, p1, p2, &circle))
        return Tarn::eInvalidInput;
    const double c[2] = {circle.x, circle.y};
    double a0 = angle2(c, p0);
    const double a1 = angle2(c, p1);
    // The test below finds whether the middle lies on the counter-clockwise way from start to end,
    // and exchanges the ends if not. Angles 0, 4.71 and 1.57 become an arc from 1.57 to 0, which
    // passes 4.71; the falling row 3, 2, 1 becomes 1 to 3; 5, 6, 1 runs through zero and stays.
    double a2 = angle2(c, p2);
    // The arc runs counter-clockwise from start through middle to end.
    if ((a2 > a0 && (a1 < a0 || a1 > a2)) || (a2 <= a0 && a0 > a1 && a1 > a2))
        std::swap(a0, a2);
    KoGePoint3d center(circle.x, circle.y, a->ecsCenter.z);
    // The center grip does not enter the fit. When it alone is dragged the fitted circle is the
    // old one, and the shift then carries it over by the offset, with radius and angles kept.
    if (centerMoved) {
        const KoGeVector3d shift = KoGeVector3d(inPlane).transformBy(toEntity);
        center.x += shift.x;
        center.y += shift.y;
    }
    // In entity coordinates this part points along z, so it changes the elevation that the center
    // took over from the stored one.
    center += KoGeVector3d(along).transformBy(toEntity);
    // The stored center follows the plane-to-world system of the normal, which is the same system.
    a->ecsCenter = center;
    a->radius = circle.radius;
    a->startAngle = a0;
    a->endAngle = a2;
    return Tarn::eOk;
}

// The order is start, end, raised start, raised end. moveStretchPointsAt relies on it when it
// takes the index modulo 2.
Tarn::ErrorStatus KoDbArc::getStretchPoints(KoGePoint3dArray& points) const
{
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
        return status;
    kodb::WholeAppend stretched(points);
    stretched.addAll({grips[0], grips[2]});
    const KoGeVector3d t = arcImp()->thicknessVector();
    if (!t.isZeroLength())
        stretched.addAll({grips[0] + t, grips[2] + t});
    return stretched.status();
}

// One end moving keeps the arc's bulge, scaled down when the chord grows so that the arc keeps its height.
Tarn::ErrorStatus KoDbArc::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpArc* a = arcImp();
    const bool raised = !a->thicknessVector().isZeroLength();
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        // As an unsigned number a negative index becomes very large, so the one comparison with 4
        // drops it too. Indices 2 and 3 count only when the arc has a thickness, since
        // getStretchPoints gives them out only then.
        std::uint32_t index = static_cast<std::uint32_t>(indices[i]);
        if (index >= 4 || (index >= 2 && !raised))
            continue;
        // Flags are set instead of moving the points here, so an end named by both its lower and
        // its raised point is still moved once.
        index %= 2;
        moveStart = moveStart || index == 0;
        moveEnd = moveEnd || index == 1;
    }
    // The stored center and the angles are in entity coordinates, so the offset is brought there
    // before it is added to them.
    const KoGeVector3d o = KoGeVector3d(offset).transformBy(worldToEntity(a->normalVector()));
    if (!moveStart && !moveEnd)
        return Tarn::eOk;
    // With both ends moved the chord keeps its length and direction, so a shift of the center is
    // enough; radius and angles stay.
    if (moveStart && moveEnd) {
        a->ecsCenter += o;
        return Tarn::eOk;
    }
    double sweep = a->endAngle - a->startAngle;
    if (std::fabs(sweep) < 1e-15)
        return Tarn::eDegenerateGeometry;
    // An arc running through zero has an end angle below its start. From 5.5 to 0.5 the difference
    // is -5.0, which a full turn raises to the real sweep of 1.28.
    if (sweep < 0.0)
        sweep += 2.0 * std::numbers::pi;
    // The bulge is the tangent of a quarter of the sweep: a half circle gives 1, a quarter circle
    // about 0.414.
    double bulge = std::tan(sweep / 4.0);
    const double cx = a->ecsCenter.x;
    const double cy = a->ecsCenter.y;
    double p0[2] = {cx + a->radius * std::cos(a->startAngle), cy + a->radius * std::sin(a->startAngle)};
    double p1[2] = {cx + a->radius * std::cos(a->endAngle), cy + a->radius * std::sin(a->endAngle)};
    const double chordBefore = distan2(p0, p1);
    double* moving = moveStart ? p0 : p1;
    moving[0] += o.x;
    moving[1] += o.y;
    const double chordAfter = distan2(p0, p1);
    // The height of an arc is its bulge times half its chord, so dividing by the chord's growth
    // keeps the height. A half circle on a chord of 2 has bulge 1 and height 1; stretched to a
    // chord of 4 it gets bulge 0.5, again height 1. A shortened chord raises the bulge in the same
    // way. The test bars a division by zero and a ratio of 1e8 or more; the bulge then stays.
    if (chordAfter * 1e8 > chordBefore && chordAfter > 0.0)
        bulge *= chordBefore / chordAfter;
    KoGePoint3d center;
    // Radius and angles go straight into the arc. The center comes back with z 0, so it passes
    // through a local point and the stored elevation is put back with the offset's own z.
    kodb::bulgeArc(bulge, p0, p1, center, a->radius, a->startAngle, a->endAngle);
    a->ecsCenter.set(center.x, center.y, a->ecsCenter.z + o.z);
    return Tarn::eOk;
}

namespace {

constexpr std::uint32_t kGripFlag = 128;
// Kinds run from 0 to 6: start, middle, end, center, and the three arrows. The arrows come last
// and in the order of their points, so kind minus kStartArrow indexes the direction tables.
constexpr std::int32_t kKinds = 7;
constexpr std::int32_t kStartArrow = 4;
constexpr std::int32_t kMiddleArrow = 5;
constexpr std::int32_t kEndArrow = 6;
constexpr std::int32_t kStatusGripsDone = 1;
constexpr std::int32_t kStatusDimensionsDone = 2;
/// The host asks for the dimensions of the grips as it drags them.
constexpr std::int32_t kDynamicDimensions = 4;

// In dynamic-dimension mode every grip but the center shows its radius and angle.
void withDimensions(KoDbGripData& grip, std::int32_t kind, std::int32_t flags)
{
    if (!(flags & kDynamicDimensions) || kind == 3)
        return;
    grip.setHoverDimensionFunc(kodb::arcHoverGripDimensions);
    grip.setHotGripDimensionFunc(kodb::arcHotGripDimensions);
}
// Bounds the search for directions that move so little on the screen that the squares would take
// very long to part.
constexpr int kMostArrowSteps = 1000;

// A zero vector has no direction to normalize. It is handed back as it is, and callers test for it
// or let placeArrow give up on it.
KoGeVector3d unitOrZero(const KoGeVector3d& v)
{
    return v.isZeroLength() ? v : v.normal();
}

// Where an arrow stands clear of its base grip as the view shows them: stepped along its direction until the two
// squares of the grip's half size no longer overlap. False when no step gets it clear.
bool placeArrow(const KoGePoint3d& base, const KoGeVector3d& direction, const KoGeMatrix3d& view, double halfSize,
                KoGePoint3d& result)
{
    const KoGePoint3d seenBase = KoGePoint3d(base).transformBy(view);
    const double tol = KoGeContext::gTol.equalPoint();
    auto overlaps = [&](const KoGePoint3d& q) {
        const KoGePoint3d seen = KoGePoint3d(q).transformBy(view);
        // Two squares of the same half size are apart once their centers differ by more than twice
        // that size on one axis; the tolerance keeps touching squares counted as overlapping.
        const bool apartX = std::fabs(seen.x - seenBase.x) > 2.0 * halfSize + tol;
        const bool apartY = std::fabs(seen.y - seenBase.y) > 2.0 * halfSize + tol;
        return !apartX && !apartY;
    };
    KoGePoint3d q = base;
    for (int steps = 0; overlaps(q); ++steps) {
        const KoGePoint3d before = KoGePoint3d(q).transformBy(view);
        // With a half size of 1 and a direction along the screen's x axis the steps reach 1.5 and
        // then 3.0; the second exceeds 2 and ends the loop.
        q += direction * (1.5 * halfSize);
        const KoGePoint3d after = KoGePoint3d(q).transformBy(view);
        // A direction seen end on, or a zero one, does not move the point in the view, so more
        // steps would not help. The result is left unset in that case, and the caller keeps the
        // base point.
        if (KoGePoint2d(after.x, after.y).isEqualTo(KoGePoint2d(before.x, before.y)) || steps > kMostArrowSteps)
            return false;
    }
    result = q;
    return true;
}

} // namespace

kodb::ArcKeyPoints kodb::arcKeyPoints(const KoDbImpArc& a)
{
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(a.normalVector());
    // For an arc through zero the plain mean lies opposite the arc, so half a turn is added. From
    // 5 to 1 the mean is 3 and becomes 6.14, halfway between 5 and 7.28.
    double middle = (a.startAngle + a.endAngle) / 2.0;
    if (a.startAngle > a.endAngle)
        middle = fixangle(middle + std::numbers::pi);
    auto at = [&](double angle) {
        return KoGePoint3d(a.ecsCenter.x + a.radius * std::cos(angle), a.ecsCenter.y + a.radius * std::sin(angle),
                           a.ecsCenter.z)
            .transformBy(toWorld);
    };
    return {a.worldCenter(), at(a.startAngle), at(middle), at(a.endAngle)};
}

// Makes one grip for each kind, then a raised copy of each when the arc has a thickness. The
// application data belongs to gripAppDataList and the grips hold bare pointers to it, so that list
// has to live as long as the grips are used.
Tarn::ErrorStatus KoDbArc::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                         const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    const KoDbImpArc* a = arcImp();
    const kodb::ArcKeyPoints key = kodb::arcKeyPoints(*a);
    const double sweep = a->endAngle - a->startAngle;
    const double halfSize = gripSize * viewUnitSize;
    bool noGrips = false;
    const bool constrained = kodb::assocArcConstrained(this, noGrips);
    // With no grips wanted the call succeeds with the caller's array untouched, and the data of an
    // earlier handout is kept.
    if (noGrips)
        return Tarn::eOk;
    KoGeMatrix3d toWorld;
    getEcs(toWorld);
    const KoGeMatrix3d toEntity = toWorld.inverse();
    const KoGeMatrix3d view = KoGeMatrix3d::worldToPlane(viewDirection);

    KoGeVector3d t0;
    (void)getFirstDeriv(key.start, t0);
    t0 = unitOrZero(t0);
    const KoGeVector3d u0 = unitOrZero(key.center - key.start);
    const KoGeVector3d axis = t0.crossProduct(u0);
    // The start tangent turned by the sweep about the arc's axis is the end tangent. A sweep below
    // zero needs no raising here, as a whole turn does not change a direction. For a quarter arc
    // from (1, 0), the tangent (0, 1) turns to (-1, 0).
    const KoGeVector3d t1 = axis.isZeroLength() ? t0 : KoGeVector3d(t0).rotateBy(sweep, axis.normal());
    const KoGeVector3d u1 = unitOrZero(key.center - key.end);
    const KoGeVector3d um = unitOrZero(key.middle - key.center);
    const KoGeVector3d tm = a->normalVector().crossProduct(um);

    a->gripAppDataList.clear();
    // The caller's array may already hold grips; this marks where the arc's own begin, so that the
    // raising loop copies no others.
    const int first = grips.length();
    kodb::WholeHandout handed(grips);
    const KoGePoint3d bases[kKinds] = {key.start, key.middle, key.end, key.center, key.start, key.middle, key.end};
    // The start arrow points back along the tangent, away from the arc, the middle one outward
    // from the center, and the end one onward along the tangent.
    const KoGeVector3d firsts[3] = {-t0, um, t1};
    const KoGeVector3d seconds[3] = {-u0, tm, u1};
    for (std::int32_t kind = 0; kind < kKinds; ++kind) {
        // An arc driven by the associative framework offers its radius alone, through the middle
        // arrow.
        if (constrained && kind != kMiddleArrow)
            continue;
        auto data = std::make_unique<KoGripArcAppData>(kind);
        data->constrained = constrained;
        auto* grip = new KoDbGripData(bases[kind], data.get());
        grip->setFlags(kGripFlag);
        if (kind >= kStartArrow) {
            data->firstDirection = firsts[kind - kStartArrow];
            data->secondDirection = seconds[kind - kStartArrow];
            KoGePoint3d placed;
            const KoGePoint3d from = KoGePoint3d(bases[kind]).transformBy(toEntity);
            const KoGeVector3d along = KoGeVector3d(data->firstDirection).transformBy(toEntity);
            // A driven arc's middle arrow stays on the middle point, with the center as its second point.
            if (placeArrow(from, along, view * toWorld, halfSize, placed))
                grip->setGripPoint(constrained ? bases[kind] : placed.transformBy(toWorld));
            if (constrained)
                grip->setAlternateBasePoint(&key.center);
            grip->setViewportDraw(&kodb::drawArcArrowGlyph);
            grip->setFlags(0);
        }
        withDimensions(*grip, kind, flags);
        // Moving the owner into the list does not move the data itself, so the pointer given to
        // the grip above stays good.
        a->gripAppDataList.push_back(std::move(data));
        if (!handed.add(grip))
            return handed.status();
    }
    const KoGeVector3d t = a->thicknessVector();
    if (t.isZeroLength())
        return Tarn::eOk;
    // The count is taken before the loop because the loop appends to the same array; testing the
    // growing length would raise the copies again without end.
    const int last = grips.length();
    for (int i = first; i < last; ++i) {
        const auto* source = static_cast<const KoGripArcAppData*>(grips[i]->appData());
        // The copy has the same kind as its source, so moveKeyPoints treats a raised grip like the
        // one below it.
        auto data = std::make_unique<KoGripArcAppData>(source->index());
        data->firstDirection = source->firstDirection;
        data->secondDirection = source->secondDirection;
        auto* grip = new KoDbGripData(grips[i]->gripPoint() + t, data.get());
        grip->setFlags(kGripFlag);
        if (source->index() >= kStartArrow)
            grip->setViewportDraw(&kodb::drawArcArrowGlyph);
        withDimensions(*grip, source->index(), flags);
        a->gripAppDataList.push_back(std::move(data));
        if (!handed.add(grip))
            return handed.status();
    }
    return Tarn::eOk;
}

namespace {

// What a move of the arc's grips did besides moving its key points.
struct GripMoves
{
    // Set when radius or angles were already written to the arc, which tells the caller to leave
    // out the fit.
    bool arrow = false;
    bool center = false;
};

// Each grip moves its key point in the plane, and tells which it moved; an arrow grip sets the radius or an end's
// angle at once, to a value the host gave or to where the key point went.
GripMoves moveKeyPoints(KoDbImpArc& a, const KoArray<void*>& appData, kodb::ArcKeyPoints& key,
                        const KoGeVector3d& inPlane, const KoGeMatrix3d& toEntity)
{
    // Angles and distances are measured in the arc's plane, from its center.
    const auto inPlaneOf = [&](const KoGePoint3d& world) {
        const KoGePoint3d seen = KoGePoint3d(world).transformBy(toEntity);
        return std::array<double, 2>{seen.x, seen.y};
    };
    // Taken once, since the loop does not move the center's key point, even for a center grip.
    const std::array<double, 2> c = inPlaneOf(key.center);
    GripMoves moved;
    for (int i = 0; i < appData.length(); ++i) {
        auto* data = static_cast<KoGripArcAppData*>(appData[i]);
        if (!data)
            continue;
        const std::int32_t k = data->index() % kKinds;
        if (k < 0)
            continue;
        // The flags are assigned and not accumulated, so those left from an earlier drag are
        // cleared.
        data->startMoved = k == 0 || k == kStartArrow;
        data->middleMoved = k == 1 || k == kMiddleArrow;
        data->endMoved = k == 2 || k == kEndArrow;
        data->centerMoved = k == kCenterGrip;
        if (data->startMoved)
            key.start += inPlane;
        else if (data->middleMoved)
            key.middle += inPlane;
        else if (data->endMoved)
            key.end += inPlane;
        moved.center = moved.center || data->centerMoved;
        if (k < kStartArrow)
            continue;
        moved.arrow = true;
        if (k == kMiddleArrow) {
            // A constrained arc takes the length of the drag itself as its radius, another arc the
            // distance from the center to the dragged middle. For radius 5 and an outward drag of
            // 2 that gives 2 in the first case and 7 in the second.
            const double r = data->constrained ? inPlane.length() : distan2(c.data(), inPlaneOf(key.middle).data());
            // A radius this close to zero is ignored and the arc keeps the one it had.
            if (r >= 1e-6)
                a.radius = r;
            continue;
        }
        if (data->radiusGiven)
            a.radius = data->radius;
        // Without a typed radius an end arrow changes the angle alone. With the center at (0, 0),
        // a start at (5, 0) dragged by (0, 5) points to (5, 5): the angle becomes 0.785 and the
        // radius stays 5.
        if (k == kStartArrow)
            a.startAngle = data->startAngleGiven ? data->startAngle : angle2(c.data(), inPlaneOf(key.start).data());
        else
            a.endAngle = data->endAngleGiven ? data->endAngle : angle2(c.data(), inPlaneOf(key.end).data());
    }
    return moved;
}

// The arc through its three key points raised by the offset along the normal; a dragged center follows the whole
// offset. Three points on no circle leave the arc as it was, its dimensions shrunk to the center.
Tarn::ErrorStatus refitThroughKeyPoints(KoDbImpArc& a, const kodb::ArcKeyPoints& key, const KoGeVector3d& offset,
                                        const KoGeVector3d& along, const KoGeMatrix3d& toEntity,
                                        const KoArray<void*>& appData, bool centerMoved)
{
    KoGePoint3d p[3] = {key.start, key.middle, key.end};
    for (KoGePoint3d& point : p)
        (point += along).transformBy(toEntity);
    const double p0[2] = {p[0].x, p[0].y};
    const double p1[2] = {p[1].x, p[1].y};
    const double p2[2] = {p[2].x, p[2].y};
    gcircle circle{};
    if (!gcs3p(p0, p1, p2, &circle)) {
        // The first entry exists because the caller has turned away an empty array, but it may be
        // null.
        const auto* first = static_cast<const KoGripArcAppData*>(appData[0]);
        if (!centerMoved && first && first->dimensionData() && !first->dimensionData()->isEmpty())
            kodb::collapseArcGripDimensions(a, *first->dimensionData());
        return Tarn::eInvalidInput;
    }
    const double c[2] = {circle.x, circle.y};
    double a0 = angle2(c, p0);
    const double a1 = angle2(c, p1);
    double a2 = angle2(c, p2);
    // The ends are exchanged when the middle is not on the counter-clockwise way between them, by
    // the same test as in the move by indices.
    if ((a2 > a0 && (a1 < a0 || a1 > a2)) || (a2 <= a0 && a0 > a1 && a1 > a2))
        std::swap(a0, a2);
    // The key center is a world point and takes the full offset before it is transformed.
    // Otherwise the fitted center is used with the stored elevation, raised by the part along the
    // normal.
    if (centerMoved)
        a.ecsCenter = KoGePoint3d(key.center + offset).transformBy(toEntity);
    else
        a.ecsCenter = KoGePoint3d(circle.x, circle.y, a.ecsCenter.z) + KoGeVector3d(along).transformBy(toEntity);
    a.radius = circle.radius;
    a.startAngle = a0;
    a.endAngle = a2;
    return Tarn::eOk;
}

} // namespace

// The key points are taken from the arc before anything changes, and moveKeyPoints then shifts
// them. The fit runs only without an arrow grip, as it would overwrite the radius or angle an
// arrow has just set.
Tarn::ErrorStatus KoDbArc::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpArc* a = arcImp();
    kodb::ArcKeyPoints key = kodb::arcKeyPoints(*a);
    const KoGeVector3d normal = a->normalVector();
    const KoGeMatrix3d toEntity = worldToEntity(normal);
    const KoGeVector3d along = normal * normal.dotProduct(offset);
    const GripMoves moved = moveKeyPoints(*a, appData, key, offset - along, toEntity);
    if (!moved.arrow)
        if (const Tarn::ErrorStatus status =
                refitThroughKeyPoints(*a, key, offset, along, toEntity, appData, moved.center);
            status != Tarn::eOk)
            return status;
    // With several grips their dimensions are hidden; with one and the center in place, they follow the arc.
    if (appData.length() > 1) {
        for (int i = 0; i < appData.length(); ++i)
            if (appData[i])
                kodbHideGripDimensions(*static_cast<KoGripAppData*>(appData[i]));
    } else if (!moved.center) {
        a->updateGripDimensions(appData);
    }
    return Tarn::eOk;
}

void KoDbArc::gripStatus(std::int32_t status)
{
    if (status == kStatusGripsDone) {
        // This destroys the data that the grips point to, so the grips of that handout must not be
        // used for drawing or moving afterwards.
        arcImp()->gripAppDataList.clear();
    } else if (status == kStatusDimensionsDone) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        for (const auto& data : arcImp()->gripAppDataList)
            if (data->dimensionData())
                data->dimensionData()->removeAll();
    }
}

void kodb::drawArcArrowGlyph(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t,
                             const KoGePoint3d&, std::int32_t gripSize)
{
    if (!grip || !draw)
        return;
    const KoGiViewport& viewport = draw->viewport();
    const KoGePoint3d at = grip->gripPoint();
    KoGePoint2d pixels;
    viewport.getNumPixelsInUnitSquare(KoGePoint3d::kOrigin, pixels, true);
    double perUnit = pixels.x;
    KoGePoint3d camera, target;
    viewport.getCameraLocation(camera);
    viewport.getCameraTarget(target);
    // A depth of 0 leaves the flat measure as it is; a depth of 5 at a camera distance of 10 makes
    // it 1.5 times as large. With camera and target in one place the first measure stays in use.
    if (viewport.isPerspective()) {
        // Nearer the eye a unit covers more pixels: the flat measure scaled by the grip's depth.
        KoGePoint2d flat;
        viewport.getNumPixelsInUnitSquare(KoGePoint3d::kOrigin, flat, false);
        KoGeMatrix3d toEye;
        viewport.getWorldToEyeTransform(toEye);
        const double depth = KoGePoint3d(at).transformBy(toEye).z;
        const double distance = camera.distanceTo(target);
        if (distance > 0.0)
            perUnit = (depth / distance + 1.0) * flat.x;
    }
    // Written as a negation so that a value that is not a number is turned away too, along with
    // zero and negative ones, before the division by it.
    if (!(perUnit > 0.0))
        return;
    KoGeVector3d x = KoGeVector3d::kXAxis;
    KoGeVector3d y = KoGeVector3d::kYAxis;
    if (const auto* data = static_cast<const KoGripArcAppData*>(grip->appData())) {
        x = data->firstDirection;
        y = data->secondDirection;
    }
    const KoGeVector3d z = x.crossProduct(y);
    const KoGeVector3d view = camera - target;
    double factor = 1.0;
    // Enlarges the arrow as its plane tilts away from the viewer: seen face on the factor is 1, at
    // a cosine of 0.5 it is about 1.22, and close to edge on about 1.41. Exactly edge on, or
    // without a plane, it stays 1.
    if (!z.isZeroLength() && !view.isZeroLength() && !z.isPerpendicularTo(view))
        factor = std::min(std::sqrt(2.0 - std::fabs(z.normal().dotProduct(view.normal()))), 1.5);
    // Turns pixels into world units: a grip size of 10 at 2 pixels to the unit gives 5.
    const double scale = gripSize * factor / perUnit;
    // The tip lies two steps ahead along the first direction and the base one step behind, one
    // step to either side, so the triangle's centroid falls on the grip point.
    const KoGePoint3d corners[3] = {at + (x * -1.0 + y * -1.0) * scale, at + x * (2.0 * scale),
                                    at + (x * -1.0 + y) * scale};
    draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(3, corners);
}
