// Where the helix departs from the spline: its drawing, snaps, pieces, intersection with itself, explosion, grips
// and their edits, and its audit.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/curves/helix.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_audit.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/helix_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// An absolute bound in drawing units, used by the audit alone; the edits use the tolerance held by
// the helix.
constexpr double kNearZero = 1e-6;
constexpr std::int32_t kDynamicDimensions = 4;
// A grip that shows dimensions.
constexpr std::uint32_t kGripDimensionsFlag = 2;

// These numbers are also the positions in gripData, which has room for five. They are not the
// indices of the overloads that take integers, where 0 is the axis point and 1 the start.
enum Grip : std::int32_t {
    kStartGrip = 0,
    kEndGrip = 1,
    kBaseCenterGrip = 2,
    kTopCenterGrip = 3,
    kBottomGrip = 4,
};

bool nearZero(double value)
{
    return std::fabs(value) < kNearZero;
}

// The first and second direction of a grip's arrow, from its point towards or away from a reference.
void setDirections(KoGripHelixAppData& data, const KoGePoint3d& point, const KoGePoint3d& reference,
                   const KoGeVector3d& axis)
{
    // A point that lies on its reference gives a zero vector without a direction, as when a helix
    // of no height has its top center on the axis point. A perpendicular of the axis stands in, so
    // that there is something to normalize.
    KoGeVector3d d = point.isEqualTo(reference) ? axis.perpVector() : point - reference;
    d.normalize();
    data.firstDirection = d;
    data.secondDirection = d.perpVector();
    data.appPoint = point;
}

} // namespace

bool KoDbHelix::subWorldDraw(KoGiWorldDraw* draw)
{
    KoDbImpHelix* h = helixImp();
    if (h->modelerEnabled())
        return h->drawCurve(draw, nullptr);
    const KoGeCurve3d* held = h->curve();
    // A helix without a curve has nothing to draw, which is no failure.
    if (!held)
        return true;
    // The samples follow the turns, bounded by the setters' limit whatever a file stored.
    const double turns = std::clamp(std::isfinite(h->turns) ? h->turns : 0.0, 0.0, KoDbImpHelix::kMostTurns);
    // A helix of many turns gets fewer samples for each turn. The whole turns are counted and at
    // least one turn's worth is taken: 0.5 turns give 64 samples, 2.7 give 128, 30 give 1920, 31
    // give 992, and the limit of 500 gives 16000.
    const int perTurn = turns <= 30.0 ? 64 : 32;
    const int count = std::max(perTurn, static_cast<int>(turns) * perTurn);
    KoGePoint3dArray samples;
    held->getSamplePoints(count, samples);
    (void)draw->geometry().polyline(static_cast<std::uint32_t>(samples.length()), samples.asArrayPtr(), nullptr, -1);
    if (!kodb::showsSplineFrame(*this) || !kodb::curveIsSpline(h->entity(), false))
        return true;
    // The cast holds only because curveIsSpline was asked just above; keep that test in front of
    // it.
    const auto* nurbs = static_cast<const KoGeNurbCurve3d*>(held);
    KoGePoint3dArray frame;
    for (int i = 0; i < nurbs->numControlPoints(); ++i)
        frame.append(nurbs->controlPointAt(i));
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const KoDbObjectId continuous = database() ? database()->continuousLinetype() : KoDbObjectId::kNull;
    const KoDbObjectId previous = traits.lineTypeId();
    // The frame is drawn in the continuous linetype. The trait is touched only when it differs,
    // and the same flag decides whether the previous linetype is put back, so later drawing does
    // not inherit the change.
    const bool switchLinetype = !continuous.isNull() && previous != continuous;
    if (switchLinetype)
        traits.setLineType(continuous);
    (void)draw->geometry().polyline(static_cast<std::uint32_t>(frame.length()), frame.asArrayPtr());
    if (switchLinetype)
        traits.setLineType(previous);
    return true;
}

Tarn::ErrorStatus KoDbHelix::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                            const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                            const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                            KoArray<std::int32_t>& geometryIds) const
{
    // A snap of the axis that finds no room takes the curve's snaps back too, so the list comes back as it came.
    kodb::WholeAppend snaps(snapPoints);
    if (const Tarn::ErrorStatus status = KoDbSpline::getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint,
                                                                    viewTransform, snapPoints, geometryIds);
        status != Tarn::eOk)
        return status;
    const KoDbImpHelix* h = helixImp();
    if (osnapMode == KoDb::kOsModeCen) {
        // The center snap offers both ends of the axis, the base center and the top center,
        // whichever of them is nearer to the pick.
        snaps.addAll({h->axisPoint, h->topCenter()});
    } else if (osnapMode == KoDb::kOsModeEnd) {
        KoGePoint3d first;
        KoGePoint3d last;
        // The first and last control points stand for the ends of the curve. They are added as a
        // pair or not at all.
        if (getControlPointAt(0, first) == Tarn::eOk && getControlPointAt(numControlPoints() - 1, last) == Tarn::eOk)
            snaps.addAll({first, last});
    }
    return snaps.status();
}

Tarn::ErrorStatus KoDbHelix::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    KoGeDoubleArray params;
    for (int i = 0; i < points.length(); ++i) {
        double p = 0.0;
        (void)getParamAtPoint(points[i], p);
        // A lost parameter would mean a missing split, so a shortage ends the call before any
        // piece is made.
        if (params.append(p) < 0)
            return Tarn::eOutOfMemory;
    }
    return getSplitCurves(params, curveSegments);
}

// Each piece is a helix about the same axis between consecutive split points.
Tarn::ErrorStatus KoDbHelix::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    const KoDbImpHelix* h = helixImp();
    if (!h->reachCurve())
        return Tarn::eDegenerateGeometry;
    // A copy or a split point that found no room would split the helix at fewer places.
    KoGeDoubleArray sorted = params;
    if (sorted.length() != params.length())
        return Tarn::eOutOfMemory;
    // The pieces are built between neighbours, so the parameters must run along the curve whatever
    // order the caller gave them in. The sorting is done on a copy.
    std::sort(sorted.begin(), sorted.end());
    KoGePoint3dArray splits;
    KoGePoint3d first;
    if (getControlPointAt(0, first) != Tarn::eOk)
        return Tarn::eDegenerateGeometry;
    if (splits.append(first) < 0)
        return Tarn::eOutOfMemory;
    for (int i = 0; i < sorted.length(); ++i) {
        KoGePoint3d p;
        if (const Tarn::ErrorStatus status = getPointAtParam(sorted[i], p); status != Tarn::eOk)
            return status;
        // A split point equal to the one before it is dropped, which covers repeated parameters
        // and a split at the start of the curve. Otherwise a piece of no length would be built.
        // The same test guards the last point below.
        if (!p.isEqualTo(splits.last()) && splits.append(p) < 0)
            return Tarn::eOutOfMemory;
    }
    KoGePoint3d last;
    (void)getControlPointAt(numControlPoints() - 1, last);
    if (!last.isEqualTo(splits.last()) && splits.append(last) < 0)
        return Tarn::eOutOfMemory;
    const KoGeLine3d axis(h->axisPoint, h->topCenter());
    const double th = h->turnHeight;
    for (int i = 0; i + 1 < splits.length(); ++i) {
        // The axis point nearest to a split becomes the piece's base center, and the distance from
        // the axis at the next split its top radius. For a helix of height 10, turn height 2, base
        // radius 4 and top radius 2, split at height 5, the first piece runs from radius 4 to 3
        // and the second from 3 to 2, each with 5 / 2 = 2.5 turns.
        const KoGePoint3d c0 = axis.closestPointTo(splits[i]);
        const KoGePoint3d c1 = axis.closestPointTo(splits[i + 1]);
        const double top = c1.distanceTo(splits[i + 1]);
        const double rise = c0.distanceTo(c1);
        // A clone brings along what is not set below, such as the twist and the axis vector. The
        // unique pointer frees it on each early return.
        std::unique_ptr<KoDbHelix> piece(KoDbHelix::cast(clone()));
        if (!piece)
            return Tarn::eOutOfMemory;
        KoDbImpHelix* p = piece->helixImp();
        // A setter's refusal leaves the piece the clone's curve; a shortage would leave it another helix than
        // the one asked for, and fails the split.
        const auto set = [](Tarn::ErrorStatus status) { return status != Tarn::eOutOfMemory; };
        if (!set(piece->setAxisPoint(c0, true)) || !set(piece->setStartPoint(splits[i])))
            return Tarn::eOutOfMemory;
        double turns = 0.0;
        if (std::fabs(th) > h->tolerance) {
            turns = rise / th;
        } else {
            // Without a turn height the turns come from the exact helix between the two points.
            KoGeHelix exact;
            (void)h->toGeHelix(exact);
            // The parameters are angles in radians, so a difference of three pi makes 1.5 turns.
            const double a = exact.paramOf(splits[i]);
            const double b = exact.paramOf(splits[i + 1]);
            turns = std::fabs(b - a) / (2.0 * 3.14159265358979323846);
        }
        // Both values are written directly, since a setter may recompute one from the other
        // according to the constrain value.
        p->turns = turns;
        p->turnHeight = th;
        if (!set(piece->setConstrain(constrain())) || !set(piece->setTopRadius(top)))
            return Tarn::eOutOfMemory;
        // Ownership goes over to the caller's array here. Pieces handed over before a later
        // failure are not taken back by this method.
        if (!kodb::handOverPiece(curveSegments, std::move(piece)))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// The helix meets itself nowhere unless seen in a projection; nothing is appended then, and earlier points stay.
Tarn::ErrorStatus KoDbHelix::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    // Asked for first, so the spline is never made to intersect the curve with itself in space.
    if (other == this)
        return Tarn::eOk;
    return KoDbSpline::intersectWith(other, type, points, thisMarker, otherMarker);
}

// No case is set apart for the helix itself here, because its turns may cross one another once
// they are projected onto a plane.
Tarn::ErrorStatus KoDbHelix::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                           const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return KoDbSpline::intersectWith(other, type, projectionPlane, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbHelix::explode(KoArray<KoDbEntity*>& pieces) const
{
    // The explosion yields a single new spline, which takes its properties from the helix. The
    // helix itself is left unchanged.
    KoDbSpline* spline = helixImp()->toSpline();
    if (!spline)
        return Tarn::eGeneralModelingFailure;
    (void)spline->setPropertiesFrom(this, true);
    return kodb::appendPiece(pieces, spline) ? Tarn::eOk : Tarn::eOutOfMemory;
}

// Moves the two defining points together, so the radii, the axis and the height stay as they are.
// The curve is not touched; the caller has to see to that.
void KoDbImpHelix::moveAll(const KoGeVector3d& offset)
{
    axisPoint += offset;
    start += offset;
}

void KoDbImpHelix::moveStartGrip(const KoGeVector3d& offset)
{
    // The ratio must be taken before the start moves, because baseRadius is measured from it. The
    // cone keeps its proportions: base 2 and top 1 give 0.5, so a start dragged out to radius 3
    // makes the top 1.5. A base within the tolerance has no usable ratio, and the top then takes
    // the new base radius.
    const double base = baseRadius();
    const double k = base > tolerance ? topRadius / base : 1.0;
    start = projectOntoBase(start + offset);
    (void)setTopRadius(baseRadius() * k);
}

void KoDbImpHelix::moveEndGrip(const KoGeVector3d& offset)
{
    // Projecting the moved end onto the base leaves its distance from the axis as the new top
    // radius. The part of the drag that runs along the axis has no effect.
    const KoGePoint3d moved = endPoint() + offset;
    (void)setTopRadius(projectOntoBase(moved).distanceTo(axisPoint));
}

// Measured along the line from the fixed point to the moving one; a drag past the fixed point is negative.
// The drag is judged as the user sees it: in the plane of the host's current view, where the view has one. A
// factor is a ratio of lengths in that plane, so the scale and the turn of the display do not change it.
double KoDbImpHelix::dragFactor(const KoGePoint3d& moving, const KoGePoint3d& fixed, const KoGeVector3d& offset) const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // A factor of 1 leaves the helix as it is, which is the answer when there is no host to ask
    // for a view.
    if (!host || !host->tarnInternalServices())
        return 1.0;
    KoGeVector3d a = moving - fixed;
    KoGeVector3d dragged = moving + offset - fixed;
    const KoViewport* view = kodbCurrentGlobals(host)->currentViewport();
    if (view && !view->viewDirection.isZeroLength()) {
        const KoGeVector3d along = view->viewDirection.normal();
        // Taking away the part along the view direction leaves what is seen on the screen. Both
        // vectors need it, or the ratio would compare a projected length with a true one.
        a -= along * a.dotProduct(along);
        dragged -= along * dragged.dotProduct(along);
    }
    // Looking straight along the line leaves no visible length to divide by, so the drag changes
    // nothing.
    if (a.length() < tolerance)
        return 1.0;
    const KoGeVector3d u = a.normal();
    // With the moving point 10 above the fixed one and seen from the side, a drag of 5 upwards
    // gives 15 / 10 = 1.5, and a drag of 12 downwards gives -0.2.
    const double t = u.dotProduct(dragged);
    const double f = std::fabs(t) / a.length();
    return t > 0.0 ? f : -f;
}

void KoDbImpHelix::moveTopGrip(const KoGeVector3d& offset)
{
    // The factor is not held at zero as it is for the bottom grip, so a drag below the base hands
    // setHeight a negative height: 10 with a factor of -0.2 gives -2.
    const double f = dragFactor(topCenter(), axisPoint, offset);
    (void)setHeight(height() * f);
}

// The base moves along the axis while the top stays. A drag past the top center turns nothing round: the factor
// is taken no lower than zero, so that turns and turn height never become negative.
void KoDbImpHelix::moveBottomGrip(const KoGeVector3d& offset)
{
    const double f = std::max(0.0, dragFactor(axisPoint, topCenter(), offset));
    // Taken from the old height, so it must come before turns or turn height change. At height 10
    // and factor 1.5 it is 5, and the axis point goes 5 down the axis while the top stays.
    const double dh = height() * f - height();
    if (!start.isEqualTo(axisPoint)) {
        // The start is carried along by its radial vector, which keeps the base radius and the
        // start angle.
        const KoGeVector3d radial = (start - axisPoint).normal() * baseRadius();
        axisPoint -= axisVector * dh;
        start = axisPoint + radial;
    }
    // The first argument is the value that changes, here the height, and the second the one that
    // may follow: 1 for the turns, 0 for the turn height.
    if (isFreeToChange(2, 1))
        (void)setTurns(turns * f);
    if (isFreeToChange(2, 0))
        turnHeight *= f;
}

Tarn::ErrorStatus KoDbHelix::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>&) const
{
    const KoDbImpHelix* h = helixImp();
    kodb::WholeAppend grips(points);
    // The integer overload of moveGripPointsAt counts by this order: axis point, start, top
    // center, end. The end comes last because it depends on the curve, so leaving it out does not
    // shift the others.
    grips.addAll({h->axisPoint, h->start, h->topCenter()});
    KoGePoint3d last;
    if (getControlPointAt(numControlPoints() - 1, last) == Tarn::eOk)
        grips.add(last);
    return grips.status();
}

Tarn::ErrorStatus KoDbHelix::getGripPoints(KoArray<KoDbGripData*>& grips, double viewUnitSize, std::int32_t gripSize,
                                           const KoGeVector3d& viewDirection, std::int32_t flags) const
{
    KoDbImpHelix* h = helixImp();
    // The size of a grip in drawing units. At grip size 5 and 0.1 units each it is 0.5, and the
    // bottom grip below stands twice that, 1.0, beneath the axis point.
    const double s = gripSize * viewUnitSize;
    const bool dynamic = (flags & kDynamicDimensions) != 0;
    kodb::WholeHandout handed(grips);
    auto add = [&](std::int32_t index, const KoGePoint3d& point, const KoGePoint3d* reference,
                   const KoGePoint3d& appPoint) {
        // The grip data receives a bare pointer to this record while gripData owns it. Moving the
        // unique pointer later does not change the address. Making grips again replaces the
        // records, so grip data from an earlier call must not be used any more.
        auto data = std::make_unique<KoGripHelixAppData>(index);
        if (reference)
            setDirections(*data, point, *reference, h->axisVector);
        data->appPoint = appPoint;
        // The second direction of an arrow seen almost edge-on is turned a quarter about the first.
        if (index == kTopCenterGrip || index == kBottomGrip) {
            // The smaller of the angles to the view direction and to its opposite lies between 0
            // and 90 degrees, so the side looked from does not matter. Angles of 100 and 80 give
            // 80 and leave the direction alone; 120 and 60 give 60 and turn it.
            const double angle =
                std::min(data->secondDirection.angleTo(viewDirection), data->secondDirection.angleTo(-viewDirection)) *
                180.0 / 3.14159265358979323846;
            if (angle <= 75.0)
                data->secondDirection.rotateBy(3.14159265358979323846 / 2.0, data->firstDirection);
        }
        auto* grip = new KoDbGripData(point, data.get());
        // The grips with a reference point are arrows, all but the start grip.
        if (reference && index != kStartGrip)
            grip->setViewportDraw(&kodb::drawArcArrowGlyph);
        if (dynamic && reference) {
            grip->setFlags(grip->flags() | kGripDimensionsFlag);
            grip->setHoverDimensionFunc(kodb::helixHoverGripDimensions);
            grip->setHotGripDimensionFunc(kodb::helixHotGripDimensions);
        }
        // The record is kept before its grip data is handed out, so that none points at a record that is gone.
        h->gripData[static_cast<std::size_t>(index)] = std::move(data);
        handed.add(grip);
    };
    KoGePoint3d first = h->start;
    (void)getControlPointAt(0, first);
    add(kStartGrip, h->start, &h->axisPoint, first);
    // The start grip is then the only one offered, and dragging it moves the helix as a whole in
    // moveGripPointsAt.
    if (kodb::helixRegenerationOff())
        return handed.status();
    KoGePoint3d end = h->start;
    (void)getControlPointAt(numControlPoints() - 1, end);
    const KoGePoint3d top = h->topCenter();
    add(kEndGrip, end, &top, end);
    // Without a reference this grip gets neither an arrow nor dimensions, as it moves the helix
    // without changing a value.
    add(kBaseCenterGrip, h->axisPoint, nullptr, end);
    add(kTopCenterGrip, top, &h->axisPoint, top);
    const KoGePoint3d bottom = h->axisPoint - h->axisVector * 2.0 * s;
    add(kBottomGrip, bottom, &top, bottom);
    return handed.status();
}

void KoDbHelix::gripStatus(std::int32_t status)
{
    // Status 1 frees the records themselves, after which the pointers handed out as grip data are
    // no longer valid. Status 2 keeps the records and empties just their dimension data.
    if (status == 1) {
        for (auto& data : helixImp()->gripData)
            data.reset();
    } else if (status == 2) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        for (auto& data : helixImp()->gripData)
            if (data && data->dimensionData())
                data->dimensionData()->removeAll();
    }
}

Tarn::ErrorStatus KoDbHelix::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    // Inside the scope the setters called by the edits do not generate the curve. It is made once
    // when the scope ends, from the values that all the moved grips have left.
    h->beginCreateHelixScope();
    h->modified(true, false);
    for (int i = 0; i < indices.length(); ++i) {
        switch (indices[i]) {
        case 0: h->moveAll(offset); break;
        case 1: h->moveStartGrip(offset); break;
        case 2: h->moveTopGrip(offset); break;
        case 3: h->moveEndGrip(offset); break;
        default: break;
        }
    }
    (void)h->createHelix();
    return h->endCreateHelixScope();
}

Tarn::ErrorStatus KoDbHelix::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    h->modified(true, false);
    // Nothing is to be moved, and returning here also keeps the access to the first element below
    // within bounds.
    if (appData.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    if (kodb::helixRegenerationOff()) {
        h->moveAll(offset);
        // The stored curve is shifted as it stands and not generated anew. The defining values
        // were moved just before by the same offset, so the two stay together.
        return h->isNull() ? Tarn::eOk : h->KoDbImpModelerGeometry::transformBy(KoGeMatrix3d::translation(offset));
    }
    auto* first = static_cast<KoGripHelixAppData*>(appData[0]);
    // Kept to find out after the edits whether the drag turned the axis round, which the
    // dimensions need to know.
    const KoGeVector3d axisBefore = h->axisVector;
    // The value that the grip changes, as it was, for its dimensions.
    double before = 0.0;
    h->beginCreateHelixScope();
    for (int i = 0; i < appData.length(); ++i) {
        const auto* data = static_cast<const KoGripHelixAppData*>(appData[i]);
        if (!data)
            continue;
        switch (data->index()) {
        case kStartGrip: {
            before = h->baseRadius();
            KoGeVector3d moved = offset;
            if (data->radiusGiven || data->startAngleGiven) {
                // A typed radius or angle places the start exactly.
                const KoGeVector3d r = h->start - h->axisPoint;
                const KoGePoint3d q = h->projectOntoBase(h->start + offset);
                KoGeVector3d u = q - h->axisPoint;
                const double length = u.length();
                if (!u.isZeroLength())
                    u.normalize();
                if (data->startAngleGiven) {
                    u = KoGeVector3d(r).rotateBy(data->startAngle, h->axisVector);
                    if (!u.isZeroLength())
                        u.normalize();
                    // moveStartGrip expects an offset from the present start, hence the
                    // subtraction of r. With r (2, 0, 0), the axis along z, a typed angle of a
                    // quarter turn and radius 3, u is (0, 1, 0) and the offset (-2, 3, 0), which
                    // puts the start 3 from the axis. Without a typed radius the dragged length is
                    // used.
                    moved = u * (data->radiusGiven ? data->radius : length) - r;
                } else {
                    moved = u * data->radius - r;
                }
            }
            h->moveStartGrip(moved);
            break;
        }
        // The comma makes sure that the old value is taken before the edit overwrites it.
        case kEndGrip: before = h->topRadius, h->moveEndGrip(offset); break;
        case kBaseCenterGrip: h->moveAll(offset); break;
        case kTopCenterGrip: before = h->height(), h->moveTopGrip(offset); break;
        case kBottomGrip: before = h->height(), h->moveBottomGrip(offset); break;
        default: break;
        }
    }
    (void)h->createHelix();
    const Tarn::ErrorStatus status = h->endCreateHelixScope();
    if (status != Tarn::eOk || !first || !first->dimensionData())
        return status;
    // The value before and the offset describe a single grip, so with several moved together the
    // dimensions are hidden instead of updated.
    if (appData.length() > 1)
        kodbHideGripDimensions(*first);
    else
        h->updateGripDimensions(*first, before, offset, !h->axisVector.isEqualTo(axisBefore));
    return status;
}

Tarn::ErrorStatus KoDbHelix::getStretchPoints(KoGePoint3dArray& points) const
{
    KoGePoint3d first;
    KoGePoint3d last;
    kodb::WholeAppend stretched(points);
    if (getControlPointAt(0, first) == Tarn::eOk)
        stretched.add(first);
    if (getControlPointAt(numControlPoints() - 1, last) == Tarn::eOk)
        stretched.add(last);
    // The order is start, end, top center, and moveStretchPointsAt counts by it. It differs from
    // the order of the grip points, so indices must not be passed from one to the other.
    stretched.add(helixImp()->topCenter());
    return stretched.status();
}

Tarn::ErrorStatus KoDbHelix::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    h->modified(true, false);
    if (indices.isEmpty() || offset.isZeroLength())
        return Tarn::eOk;
    for (int i = 0; i < indices.length(); ++i) {
        switch (indices[i]) {
        case 0: h->moveStartGrip(offset); break;
        case 1: h->moveEndGrip(offset); break;
        case 2: h->moveTopGrip(offset); break;
        case 3: h->moveBottomGrip(offset); break;
        default: break;
        }
    }
    // regenerate makes the curve only when the helix already holds one; otherwise the new values
    // simply wait.
    return h->regenerate();
}

// A helix without any radius is rebuilt from the control points of its curve when they allow it.
Tarn::ErrorStatus KoDbHelix::audit(KoDbAuditInfo* auditInfo)
{
    KoDbImpHelix* h = helixImp();
    const Tarn::ErrorStatus base = KoDbImpCurve::auditCurve(*h, auditInfo);
    const bool heldAndFailed = !h->isNull() && base != Tarn::eOk;
    // The helix's own error is that it has no radius at either end. A cone with its tip at the
    // base or at the top is valid and passes.
    const bool ownError = h->start.isEqualTo(h->axisPoint) && nearZero(h->topRadius);
    if (!ownError)
        return base;
    auditInfo->errorsFound(1);
    if (!auditInfo->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    // The curve is the source of the repair, so one that failed its own audit is not used.
    if (heldAndFailed)
        return base;
    KoGePoint3d p0;
    KoGePoint3d pn;
    // Both points come from the held curve and must be read before setEntity drops it further
    // down.
    if (getControlPointAt(0, p0) != Tarn::eOk || getControlPointAt(numControlPoints() - 1, pn) != Tarn::eOk)
        return Tarn::eLeftErrorsUnfixed;
    const KoGePlane plane(h->axisPoint, h->axisVector.isZeroLength() ? KoGeVector3d::kZAxis : h->axisVector);
    const double topRadius = plane.closestPointTo(pn).distanceTo(h->axisPoint);
    // The repair needs a first point off the axis but in the base plane, and a last point with
    // some distance from the axis. Otherwise the curve does not fit these defining values.
    if (p0.isEqualTo(h->axisPoint) || !nearZero(plane.signedDistanceTo(p0)) || nearZero(topRadius))
        return Tarn::eLeftErrorsUnfixed;
    if (nearZero(h->height())) {
        if (nearZero(h->turnHeight) && nearZero(h->turns))
            return Tarn::eLeftErrorsUnfixed;
        // The height is recovered from the last point's distance to the base plane, and whichever
        // value is missing follows from the other. A distance of 10 with 5 turns gives a turn
        // height of 2; with a turn height of 4 it gives 2.5 turns.
        const double d = std::fabs(plane.signedDistanceTo(pn));
        if (nearZero(d))
            return Tarn::eLeftErrorsUnfixed;
        if (nearZero(h->turnHeight))
            h->turnHeight = d / h->turns;
        else
            h->turns = d / h->turnHeight;
    }
    assertWriteEnabled();
    h->setEntity(nullptr);
    h->start = h->projectOntoBase(p0);
    h->topRadius = topRadius;
    if (const Tarn::ErrorStatus status = h->createHelix(); status != Tarn::eOk)
        return status;
    // Counted as fixed only after the new curve has been generated.
    auditInfo->errorsFixed(1);
    return Tarn::eFixedAllErrors;
}
