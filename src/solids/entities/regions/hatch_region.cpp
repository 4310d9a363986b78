// The area of a hatch as a region: each loop becomes curve entities, then a region, and the regions are combined as
// the hatch style fills them. And the other way: the loops of a region that bounds a hatch.

#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/solids/entities/region.h>

#include "entities/hatches/loops/hatch_boundary.h"
#include "solids/entities/regions/region_imp.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using EntityList = std::vector<std::unique_ptr<KoDbEntity>>;

// The caller owns the returned polyline. Bulges count when there is one for each point; a list of
// another length, such as the empty one that sampled passes, gives straight segments. bulges[i]
// shapes the segment that leaves points[i].
KoDbPolyline* polylineOf(const KoGePoint2dArray& points, const KoGeDoubleArray& bulges, bool closed)
{
    auto* polyline = new KoDbPolyline;
    for (int i = 0; i < points.length(); ++i)
        (void)polyline->addVertexAt(static_cast<unsigned int>(i), points[i],
                                    bulges.length() == points.length() ? bulges[i] : 0.0, -1.0, -1.0);
    polyline->setClosed(closed);
    return polyline;
}

// A curve the modeler cannot take as an entity is followed by a polyline through its points.
KoDbPolyline* sampled(const KoGeCurve2d& curve, int steps)
{
    KoGeInterval range;
    curve.getInterval(range);
    KoGePoint2dArray points;
    // The loop runs through i == steps, so both ends of the interval are evaluated and an open
    // curve keeps its exact end points. With steps 64 there are 65 evaluations.
    for (int i = 0; i <= steps; ++i) {
        const KoGePoint2d p =
            curve.evalPoint(range.lowerBound() + (range.upperBound() - range.lowerBound()) * i / steps);
        // A point equal to the last one kept is left out, so that no segment of zero length gets
        // into the polyline.
        if (points.isEmpty() || !points.last().isEqualTo(p))
            points.append(p);
    }
    // More than two points are asked for because a line there and back also ends where it starts,
    // yet encloses nothing.
    return polylineOf(points, KoGeDoubleArray(), points.length() > 2 && points[0].isEqualTo(points.last()));
}

// The kind alone decides the cast, and nothing checks it against the curve, so the two must come
// from the same edge of the loop. A kind that is not a line, circular arc or elliptical arc is
// taken for a NURBS curve. The caller owns the entity.
KoDbEntity* entityOfEdge(std::int32_t kind, const KoGeCurve2d& curve)
{
    switch (kind) {
    case KoDbHatch::kLine: {
        const auto& line = static_cast<const KoGeLineSeg2d&>(curve);
        KoGePoint2dArray points;
        points.append(line.startPoint());
        points.append(line.endPoint());
        return polylineOf(points, KoGeDoubleArray(), false);
    }
    case KoDbHatch::kCirArc: {
        const auto& arc = static_cast<const KoGeCircArc2d&>(curve);
        KoGePoint2dArray points;
        KoGeDoubleArray bulges;
        if (arc.isClosed()) {
            // A full circle: two half circles of a closed polyline.
            points.append(arc.startPoint());
            points.append(arc.evalPoint(arc.startAng() + std::numbers::pi));
            bulges.append(1.0);
            bulges.append(1.0);
            return polylineOf(points, bulges, true);
        } else {
            // An arc that passes the zero angle has an end below its start: from 270 to 90 degrees
            // the difference is -180, and the full turn added makes it the true sweep of 180.
            double sweep = arc.endAng() - arc.startAng();
            if (sweep < 0.0)
                sweep += 2.0 * std::numbers::pi;
            points.append(arc.startPoint());
            points.append(arc.endPoint());
            // A bulge is the tangent of a quarter of the sweep, negative for a clockwise arc. A
            // quarter circle gives tan(22.5 degrees), about 0.414, and a half circle gives 1.
            bulges.append(std::tan(sweep / 4.0) * (arc.isClockWise() ? -1.0 : 1.0));
            // The open polyline has no segment after its last point, but the entry is needed:
            // polylineOf ignores the bulges unless there are as many as points, and the arc would
            // come out straight.
            bulges.append(0.0);
        }
        return polylineOf(points, bulges, false);
    }
    case KoDbHatch::kEllArc: {
        const auto& arc = static_cast<const KoGeEllipArc2d&>(curve);
        const KoGeVector2d major = arc.majorAxis().normal();
        const KoGeVector2d minor = arc.minorAxis();
        // The ellipse entity takes the polar angles of its ends about the centre, from the major axis towards the
        // counter-clockwise side; the edge's own angles are parameters. A clockwise edge (minor axis to the right)
        // runs the counter-clockwise ellipse backwards, from its end to its start.
        const KoGeVector2d across(-major.y, major.x);
        // Gives an angle from 0 up to a full turn. On an ellipse with radii 2 and 1 the point at
        // parameter 45 degrees is (1.414, 0.707), whose polar angle is about 26.6 degrees, so a
        // parameter cannot be passed on as it is.
        const auto polarAngle = [&](const KoGePoint2d& point) {
            const KoGeVector2d v = point - arc.center();
            const double angle = std::atan2(v.dotProduct(across), v.dotProduct(major));
            return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
        };
        // The sign of the cross product tells the side the minor axis lies on: major (1, 0) with
        // minor (0, -1) gives -1, a clockwise edge.
        const bool clockwise = major.x * minor.y - major.y * minor.x < 0.0;
        const KoGePoint2d first = arc.evalPoint(arc.startAng());
        const KoGePoint2d last = arc.evalPoint(arc.endAng());
        double start = polarAngle(clockwise ? last : first);
        double end = polarAngle(clockwise ? first : last);
        // The ends of a closed edge are one point and would give the same angle twice, an arc of
        // no length; the full turn is set instead.
        if (arc.isClosed()) {
            start = 0.0;
            end = 2.0 * std::numbers::pi;
        }
        auto ellipse = std::make_unique<KoDbEllipse>(
            KoGePoint3d(arc.center().x, arc.center().y, 0.0), KoGeVector3d::kZAxis,
            KoGeVector3d(major.x, major.y, 0.0) * arc.majorRadius(), arc.minorRadius() / arc.majorRadius(), start, end);
        // An ellipse that the entity refuses is followed by a polyline of 64 steps; the unique_ptr
        // deletes the refused entity on the way out.
        if (ellipse->isNull())
            return sampled(curve, 64);
        return ellipse.release();
    }
    default: {
        const auto& nurbs = static_cast<const KoGeNurbCurve2d&>(curve);
        int degree = 0;
        bool rational = false, periodic = false;
        KoGeKnotVector knots;
        KoGePoint2dArray points;
        KoGeDoubleArray weights;
        nurbs.getDefinitionData(degree, rational, periodic, knots, points, weights);
        // The hatch's loops are two-dimensional; control points are lifted to z = 0, the same
        // plane the ellipses get.
        KoGePoint3dArray control;
        for (int i = 0; i < points.length(); ++i)
            control.append(KoGePoint3d(points[i].x, points[i].y, 0.0));
        KoGeDoubleArray knotValues;
        for (int i = 0; i < knots.length(); ++i)
            knotValues.append(knots[i]);
        auto spline = std::make_unique<KoDbSpline>(degree, rational, nurbs.isClosed(), periodic, control, knotValues,
                                                   weights, 0.0, 0.0);
        if (spline->isNull())
            return sampled(curve, 256);
        return spline.release();
    }
    }
}

// The curve entities of one loop.
EntityList loopEntities(const KoDbHatch& hatch, int index)
{
    EntityList entities;
    KoHatchBoundaryLoop loop;
    // A loop that cannot be read gives an empty list.
    if (hatch.getLoopAt(index, loop) != Tarn::eOk)
        return entities;
    // A polyline loop is one entity and is closed whatever its points say; the other form gives an
    // entity for each edge that is present, in the order of the list.
    if (const KoHatchPolyline* p = loop.polyline()) {
        entities.emplace_back(polylineOf(p->vertices, p->bulges, true));
        return entities;
    }
    if (const KoHatchEdgeList* e = loop.edges())
        for (int i = 0; i < e->numEdges(); ++i)
            if (e->edges[i])
                entities.emplace_back(entityOfEdge(e->kinds[i], *e->edges[i]));
    return entities;
}

// Switches the relaxed point test of region building on for as long as it lives.
class RelaxedLoopTest
{
public:
    RelaxedLoopTest() : mGlobals(getGlobalsOf(nullptr))
    {
        // The earlier setting is remembered rather than assumed to be off, so a caller that had
        // switched it on finds it on again.
        if (mGlobals) {
            mBefore = mGlobals->relaxedLoopTolerance();
            mGlobals->setRelaxedLoopTolerance(true);
        }
    }
    ~RelaxedLoopTest()
    {
        if (mGlobals)
            mGlobals->setRelaxedLoopTolerance(mBefore);
    }
    // A copy would put the setting back a second time, at the end of its own life, so copying is
    // ruled out.
    RelaxedLoopTest(const RelaxedLoopTest&) = delete;
    RelaxedLoopTest& operator=(const RelaxedLoopTest&) = delete;

private:
    KoDbGlobals* mGlobals;
    bool mBefore = false;
};

// The regions go into made before the status is looked at. A call that fails after making some of
// them therefore leaks none; the caller of this function must clear them.
Tarn::ErrorStatus regionsOf(const KoArray<void*>& curves, std::vector<std::unique_ptr<KoDbRegion>>& made)
{
    KoArray<void*> regions;
    const Tarn::ErrorStatus status = KoDbRegion::createFromCurves(curves, regions);
    for (void* region : regions)
        made.emplace_back(static_cast<KoDbRegion*>(region));
    return status;
}

// A loop that makes no region is tried once more with the relaxed point test, which takes a crossing beside a
// corner, as the modeler may find one, for the corner.
std::unique_ptr<KoDbRegion> regionOf(const EntityList& entities)
{
    // The array borrows the entities, which stay with the list and must outlive both tries.
    KoArray<void*> curves;
    for (const auto& entity : entities)
        curves.append(entity.get());
    std::vector<std::unique_ptr<KoDbRegion>> made;
    Tarn::ErrorStatus status = regionsOf(curves, made);
    if (status != Tarn::eOk) {
        // Regions left from the failed try would be counted with those of the second and break the
        // test for exactly one.
        made.clear();
        const RelaxedLoopTest relaxed;
        status = regionsOf(curves, made);
    }
    // One loop must give one region. Several, as from a loop that falls into separate parts, are
    // refused like none.
    if (status != Tarn::eOk || made.size() != 1)
        return nullptr;
    return std::move(made.front());
}

// A clone that fails leaves a null pointer, which the callers test before use.
std::unique_ptr<KoDbRegion> copyOf(const KoDbRegion& region)
{
    return std::unique_ptr<KoDbRegion>(KoDbRegion::cast(region.clone()));
}

} // namespace

// Returns a new region that the caller owns, or null when a loop makes no region or no loop is
// external. The regions are made for all loops first, so that regions[i] belongs to loop i in the
// steps below.
KoDbRegion* KoDbHatch::getRegionArea() const
{
    std::vector<std::unique_ptr<KoDbRegion>> regions;
    for (int i = 0; i < numLoops(); ++i) {
        std::unique_ptr<KoDbRegion> region = regionOf(loopEntities(*this, i));
        if (!region)
            return nullptr;
        regions.push_back(std::move(region));
    }
    int first = -1;
    for (int i = 0; i < numLoops() && first < 0; ++i)
        if ((loopTypeAt(i) & kExternal) != 0)
            first = i;
    if (first < 0)
        return nullptr;
    // The move leaves a null entry at first, which is why the loop below must pass over that index
    // before it dereferences.
    std::unique_ptr<KoDbRegion> base = std::move(regions[static_cast<std::size_t>(first)]);
    for (int j = 0; j < numLoops(); ++j) {
        if (j == first)
            continue;
        KoDbRegion& other = *regions[static_cast<std::size_t>(j)];
        const std::int32_t type = loopTypeAt(j);
        // Text boxes and further external loops are combined this way whatever the style. In a
        // style that is neither normal nor outer the remaining loops change nothing. For areas 10
        // and 6 that share 2, the base keeps 8, the loop keeps 4, and the union has 12.
        if ((type & (kTextbox | kExternal)) != 0 || hatchStyle() == kNormal) {
            // The symmetric difference: what both cover goes from both, then what is left of the loop joins.
            std::unique_ptr<KoDbRegion> common = copyOf(*base);
            // booleanOper empties its argument when it succeeds, so each region that is needed
            // again goes in as a copy. The intersection uses up otherCopy, the first subtraction
            // commonCopy, and the second common itself.
            std::unique_ptr<KoDbRegion> otherCopy = copyOf(other);
            if (common && otherCopy && common->booleanOper(KoDb::kBoolIntersect, otherCopy.get()) == Tarn::eOk) {
                std::unique_ptr<KoDbRegion> commonCopy = copyOf(*common);
                if (commonCopy)
                    (void)base->booleanOper(KoDb::kBoolSubtract, commonCopy.get());
                (void)other.booleanOper(KoDb::kBoolSubtract, common.get());
            }
            if (!other.isNull())
                (void)base->booleanOper(KoDb::kBoolUnite, &other);
        } else if (hatchStyle() == kOuter) {
            (void)base->booleanOper(KoDb::kBoolSubtract, &other);
        }
    }
    return base.release();
}

// The region is built anew for each call and deleted at the end. The area stays 0 when no region
// can be made.
Tarn::ErrorStatus KoDbHatch::getArea(double& area) const
{
    area = 0.0;
    const std::unique_ptr<KoDbRegion> region(getRegionArea());
    if (!region)
        return Tarn::eInvalidInput;
    return region->getArea(area);
}

// Appends to what loops already holds. Any failure of the listing is answered as eInvalidInput.
Tarn::ErrorStatus kodbRegionBoundaryLoops(const KoDbEntity& entity, KoHatchRegionLoops& loops)
{
    const auto* region = KoDbRegion::cast(&entity);
    if (!region)
        return Tarn::eNotThatKindOfClass;
    KoArray<std::int32_t> counts;
    KoArray<std::int32_t> starts;
    KoArray<std::int32_t> senses;
    KoArray<KoDbEntity*> curves;
    const Tarn::ErrorStatus status =
        static_cast<const KoDbImpRegion*>(region->imp())->getAllLoopsCurves(counts, starts, senses, curves);
    // The curves are handed over before the status is tested, so those made ahead of a failure are
    // held by loops and not lost.
    for (int i = 0; i < curves.length(); ++i)
        loops.curves.emplace_back(curves[i]);
    if (status != Tarn::eOk)
        return Tarn::eInvalidInput;
    // One entry for each loop: counts {4, 1} with starts {1, 0} give an outer loop of four curves
    // and an inner one of a single curve. A loop without a start flag counts as inner.
    for (int i = 0; i < counts.length(); ++i) {
        loops.curveCounts.push_back(counts[i]);
        loops.outer.push_back(i < starts.length() && starts[i] != 0);
    }
    for (int i = 0; i < senses.length(); ++i)
        loops.against.push_back(senses[i] != 0);
    return loops.curveCounts.empty() ? Tarn::eInvalidInput : Tarn::eOk;
}
