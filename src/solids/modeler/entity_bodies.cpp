// Entities made into bodies of the modeler.

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/region.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/polylines/conversion/polyline_wires.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/curve_to_spline.h"
#include "entities/splines/modeler_bridge.h"
#include "solids/modeler/body_placement.h"
#include "solids/modeler/entity_bodies.h"
#include "solids/modeler/region_curves.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The pointer value passes through unchanged, so a null body stays null and callers can convert a
// wire without testing the status first.
ENTITY* asEntity(BODY* body)
{
    return reinterpret_cast<ENTITY*>(body);
}

ENTITY* ellipseOf(const KoDbEntity* entity)
{
    // Starts null and the status is dropped, so a conversion that sets nothing reaches the caller
    // as a null result.
    ENTITY* curve = nullptr;
    (void)kodb::entityToModelerEllipse(entity, curve);
    return curve;
}

// The extents of the space that holds an entity, its corners in order.
Tarn::ErrorStatus spaceExtents(const KoDbEntity& entity, KoDbDatabase& database, KoGePoint3d& low, KoGePoint3d& high)
{
    // The owner decides which pair of extents applies, so an entity that no block holds is turned
    // away before the block table is opened.
    const KoDbObjectId owner = entity.ownerId();
    if (owner.isNull())
        return Tarn::eNotImplementedYet;
    KoDbBlockTable* blocks = nullptr;
    if (const Tarn::ErrorStatus status = database.getSymbolTable(blocks, KoDb::kForRead); status != Tarn::eOk)
        return status;
    // Both ids are copied out while the table is open; it is closed before the comparison, so no
    // later return has to close it.
    const KoDbObjectId model = blocks->modelSpaceId();
    const KoDbObjectId paper = blocks->paperSpaceId();
    (void)blocks->close();
    if (owner == model) {
        low = database.extmin();
        high = database.extmax();
    } else if (owner == paper) {
        low = database.pextmin();
        high = database.pextmax();
    } else {
        return Tarn::eInvalidInput;
    }
    // Inverted extents are turned round as whole points, judged by x alone: low (9, 9, 9) with
    // high (-9, -9, -9) becomes (-9, -9, -9) to (9, 9, 9).
    if (low.x > high.x)
        std::swap(low, high);
    return Tarn::eOk;
}

// Grows the box just enough to take in p and never shrinks it; low and high must already be in
// order. A box from (0, 0, 0) to (10, 10, 10) with p (12, 5, -3) becomes (0, 0, -3) to (12, 10,
// 10).
void widenTo(KoGePoint3d& low, KoGePoint3d& high, const KoGePoint3d& p)
{
    low.set(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high.set(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
}

} // namespace

Tarn::ErrorStatus pointToModelerBody(const KoGePoint3d& point, ENTITY*& body)
{
    body = kodb::modelerMakePointBody(point);
    return body ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus lineToModelerBody(const KoDbLine* line, ENTITY*& body)
{
    body = nullptr;
    if (!line)
        return Tarn::eInvalidInput;
    const KoGePoint3d start = line->startPoint();
    const KoGePoint3d end = line->endPoint();
    // Tested before the modeler is called, so that a null body after the call can only mean a
    // failure.
    if (start.isEqualTo(end))
        return Tarn::eOk;
    body = kodb::modelerCreateLineSegment(true, start, end, 1);
    return body ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus unboundedLineToModelerBody(const KoDbEntity* entity, ENTITY*& body)
{
    body = nullptr;
    // The extents come from the host's working database, and spaceExtents compares the entity's
    // owner with the model and paper space of that same database.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    const KoDbRay* ray = KoDbRay::cast(entity);
    const KoDbXline* xline = ray ? nullptr : KoDbXline::cast(entity);
    // Past this test exactly one of ray and xline is set, which the conditional expressions below
    // rely on.
    if (!database || (!ray && !xline))
        return Tarn::eInvalidInput;
    const KoGePoint3d base = ray ? ray->basePoint() : xline->basePoint();
    // Normalised so that onward lies one unit from the base, whatever length the stored direction
    // has.
    const KoGeVector3d direction = (ray ? ray->unitDir() : xline->unitDir()).normal();
    const KoGePoint3d onward = base + direction;
    KoGePoint3d low;
    KoGePoint3d high;
    if (const Tarn::ErrorStatus status = spaceExtents(*entity, *database, low, high); status != Tarn::eOk)
        return status;
    // With the base inside the box, the line is sure to meet it, and with onward inside too there
    // is room along the direction. For extents (0, 0, 0) to (10, 10, 0), base (20, 5, 0) and
    // direction (1, 0, 0), the box reaches x = 21 and a ray becomes the segment from x = 20 to x =
    // 21.
    widenTo(low, high, base);
    widenTo(low, high, onward);
    // A ray keeps its base as the first end; for a construction line the cut below replaces both
    // ends.
    KoGePoint3d first = base;
    KoGePoint3d second;
    Tarn::ErrorStatus cut = Tarn::eOk;
    if (ray)
        cut = intersectLineWithBox(low, high, base, direction, second);
    else
        cut = intersectLineWithBoxBothWays(low, high, base, direction, second, first);
    if (cut != Tarn::eOk)
        return cut;
    // Ends that coincide would give a segment of no length, so the second is moved one unit along
    // the direction.
    if (first.isEqualTo(second))
        second = first + direction;
    body = kodb::modelerCreateLineSegment(true, first, second, 1);
    return body ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus helixToWire(const KoDbEntity* entity, const KoGeVector3d& startDirection, ENTITY*& body)
{
    body = nullptr;
    const KoDbHelix* helix = KoDbHelix::cast(entity);
    if (!helix)
        return Tarn::eInvalidInput;
    const double resabs = kodb::modelerResabs();
    // The height is the divisor of the taper below, so a flat helix has to leave here.
    if (std::abs(helix->height()) < resabs)
        return splineToWire(entity, false, body);
    // The angle between the helix's side and its axis, in radians: base radius 2, top radius 5 and
    // height 3 give atan(1), or 45 degrees; equal radii give 0.
    const double taper = std::atan((helix->topRadius() - helix->baseRadius()) / helix->height());
    // The turns as an angle in radians, 3 turns being about 18.85. Sweep and pitch are both held
    // at the modeler's resolution or above, so neither reaches the modeler as zero or negative.
    const double sweep = std::max(helix->turns() * 2.0 * std::numbers::pi, resabs);
    const double pitch = std::max(helix->turnHeight(), resabs);
    const KoGePoint3d axisPoint = helix->axisPoint();
    const KoGeVector3d axis = helix->axisVector();
    KoGePoint3d start = helix->startPoint();
    // A start on the axis has no radius and so no direction from the axis; the axis must have a
    // length here because a perpendicular may be taken from it.
    if (start.isEqualTo(axisPoint)) {
        if (axis.length() < resabs)
            return Tarn::eInvalidInput;
        // A start direction shorter than the resolution counts as none given. One that is given is
        // only normalised, not made square to the axis.
        const KoGeVector3d away = startDirection.length() < resabs ? axis.perpVector() : startDirection.normal();
        start = axisPoint + away * resabs;
    }
    ENTITY* edge = nullptr;
    if (const Tarn::ErrorStatus status =
            kodb::modelerCreateHelix(axisPoint, axis, start, taper, sweep, pitch, helix->twist(), edge);
        status != Tarn::eOk)
        return status;
    // The edge is only an intermediate: the wire is built from it first, then it is deleted
    // whether or not the wire succeeded.
    Darray edges;
    (void)edges.add(edge);
    BODY* wire = nullptr;
    const Tarn::ErrorStatus status = kodb::modelerWireFromEdges(edges, wire);
    (void)kodb::modelerDeleteEntity(edge);
    body = asEntity(wire);
    return status;
}

// The wire passes to the caller as the modeler's own copy, so that it outlives the spline made for it.
Tarn::ErrorStatus splineToWire(const KoDbEntity* entity, bool split, ENTITY*& body)
{
    body = nullptr;
    KoDbSpline* made = nullptr;
    if (const Tarn::ErrorStatus status = kodb::curveToSpline(entity, made); status != Tarn::eOk)
        return status;
    if (!made)
        return Tarn::eInvalidInput;
    // Takes ownership before the conversion, so the temporary spline is deleted on every way out
    // from here.
    const std::unique_ptr<KoDbSpline> spline(made);
    BODY* wire = nullptr;
    const Tarn::ErrorStatus status = kodb::splineToModelerBody(*spline, split, wire);
    body = asEntity(wire);
    return status;
}

// Corners are gathered in a local array first, so a failed read leaves points empty. Duplicates
// are then dropped, keeping first occurrences. A trace with corners (0,0), (1,0), (0,1), (1,1)
// comes out as (0,0), (1,0), (1,1), (0,1); with three corners left any order already runs around
// the triangle.
Tarn::ErrorStatus quadrilateralCorners(const KoDbEntity* entity, std::vector<KoGePoint3d>& points)
{
    points.clear();
    KoGePoint3d corners[4];
    const KoDbFace* face = KoDbFace::cast(entity);
    for (std::int32_t i = 0; i < 4; ++i) {
        // Stays in force when none of the casts below succeeds, so an entity of another class
        // fails at the first corner.
        Tarn::ErrorStatus status = Tarn::eInvalidInput;
        if (face)
            status = face->getVertexAt(i, corners[i]);
        else if (const KoDbTrace* trace = KoDbTrace::cast(entity))
            status = trace->getPointAt(i, corners[i]);
        else if (const KoDbSolid* solid = KoDbSolid::cast(entity))
            status = solid->getPointAt(i, corners[i]);
        if (status != Tarn::eOk)
            return status;
    }
    // Each corner is compared with all those kept, not just its neighbour: A, B, C, C gives the
    // triangle A, B, C.
    for (const KoGePoint3d& corner : corners)
        if (std::none_of(points.begin(), points.end(), [&](const KoGePoint3d& kept) { return kept.isEqualTo(corner); }))
            points.push_back(corner);
    if (points.size() < 2)
        return Tarn::eDegenerateGeometry;
    // A trace or 2D solid stores its corners across the quadrilateral: the last two change places around it.
    if (!face && points.size() == 4)
        std::swap(points[2], points[3]);
    return Tarn::eOk;
}

Tarn::ErrorStatus quadrilateralToModelerWire(const KoDbEntity* entity, BODY*& wire)
{
    wire = nullptr;
    std::vector<KoGePoint3d> points;
    if (const Tarn::ErrorStatus status = quadrilateralCorners(entity, points); status != Tarn::eOk)
        return status;
    // Repeating the first corner closes the wire. The bulges are sized after this, so four corners
    // give five points and five bulges; a zero bulge makes a straight side.
    points.push_back(points.front());
    const std::vector<double> bulges(points.size(), 0.0);
    if (const Tarn::ErrorStatus status =
            kodb::modelerMakeWire(static_cast<std::int32_t>(points.size()), points.data(), bulges.data(), wire);
        status != Tarn::eOk)
        return status;
    return wire ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// Tries the classes in turn and drops each conversion's status, so a caller cannot tell a failure
// from an entity that gives no body.
ENTITY* convertEntityToWire(const KoDbEntity* entity)
{
    if (!entity)
        return nullptr;
    ENTITY* body = nullptr;
    BODY* wire = nullptr;
    if (KoDbEllipse::cast(entity) || KoDbCircle::cast(entity) || KoDbArc::cast(entity))
        return ellipseOf(entity);
    if (const KoDbLine* line = KoDbLine::cast(entity)) {
        (void)lineToModelerBody(line, body);
        return body;
    }
    if (const KoDbPolyline* polyline = KoDbPolyline::cast(entity)) {
        (void)kodb::modelerWireFromPolyline(*polyline, wire);
        return asEntity(wire);
    }
    if (const KoDb2dPolyline* polyline = KoDb2dPolyline::cast(entity)) {
        (void)kodb::modelerWireFrom2dPolyline(*polyline, wire);
        return asEntity(wire);
    }
    if (const KoDb3dPolyline* polyline = KoDb3dPolyline::cast(entity)) {
        (void)kodb::modelerWireFrom3dPolyline(*polyline, wire);
        return asEntity(wire);
    }
    if (KoDbXline::cast(entity) || KoDbRay::cast(entity)) {
        (void)unboundedLineToModelerBody(entity, body);
        return body;
    }
    // Tested before the spline, so that a helix which also casts to a spline still gets its own
    // conversion.
    if (KoDbHelix::cast(entity)) {
        (void)helixToWire(entity, KoGeVector3d(), body);
        return body;
    }
    if (KoDbSpline::cast(entity)) {
        (void)splineToWire(entity, false, body);
        return body;
    }
    if (const KoDbPoint* point = KoDbPoint::cast(entity)) {
        (void)pointToModelerBody(point->position(), body);
        return body;
    }
    // A region gives a copy of its body.
    if (const KoDbRegion* region = KoDbRegion::cast(entity)) {
        ENTITY* copy = nullptr;
        // The null test comes first, so an empty region is never asked for its body. The region
        // keeps its own body and the caller owns the copy.
        if (region->isNull() || kodb::modelerCopyEntity(static_cast<ENTITY*>(region->body()), copy, true) != Tarn::eOk)
            return nullptr;
        return copy;
    }
    if (KoDbFace::cast(entity) || KoDbTrace::cast(entity) || KoDbSolid::cast(entity)) {
        (void)quadrilateralToModelerWire(entity, wire);
        return asEntity(wire);
    }
    return nullptr;
}
