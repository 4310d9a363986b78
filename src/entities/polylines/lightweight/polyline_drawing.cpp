// How a lightweight polyline draws, where it lies, and how it moves.

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Draws the polyline one segment at a time, for a graphics side that cannot take it whole: runs of straight
// segments as one polyline each, arcs through their midpoints. A count of 0 draws every segment, otherwise the
// run of that many from the first.
void drawSegments(const KoDbImpPolyline& p, KoGiGeometry& geometry, std::uint32_t first, std::uint32_t count)
{
    const KoGeVector3d normal = p.normalValue();
    std::vector<KoGePoint3d> run;
    auto flush = [&] {
        if (run.size() >= 2)
            (void)geometry.polyline(static_cast<std::uint32_t>(run.size()), run.data(), &normal, -1);
        run.clear();
    };
    const unsigned int segments = p.segmentCount();
    if (segments == 0 && p.numVerts() == 1) {
        const KoGePoint3d single[2] = {p.toWorld(p.points[0]), p.toWorld(p.points[0])};
        (void)geometry.polyline(2, single, &normal, -1);
        return;
    }
    const unsigned int from = count == 0 ? 0 : std::min<unsigned int>(first, segments);
    const unsigned int to = count == 0 ? segments : std::min<unsigned int>(segments, from + count);
    for (unsigned int i = from; i < to; ++i) {
        const KoGePoint2d& start = p.points[i];
        const KoGePoint2d& end = p.points[p.nextIndex(i)];
        if (p.segType(i) == KoDbPolyline::kArcSegment) {
            flush();
            const KoGeVector2d middle = kodb::polylines::evaluateSegment(start, end, p.bulgeAt(i), 0.5, 0);
            (void)geometry.circularArc(p.toWorld(start), p.toWorld(KoGePoint2d(middle.x, middle.y)), p.toWorld(end));
            continue;
        }
        if (run.empty())
            run.push_back(p.toWorld(start));
        run.push_back(p.toWorld(end));
    }
    flush();
}

// Hands the polyline, or the run of its segments from first, to the graphics side; the polyline draws the same
// segments itself when the side cannot take it.
void drawPolyline(const KoDbPolyline& polyline, const KoDbImpPolyline& p, KoGiGeometry& geometry, std::uint32_t first,
                  std::uint32_t count)
{
    if (count == 0)
        first = 0;
    if (geometry.pline(polyline, first, count))
        drawSegments(p, geometry, first, count);
}

} // namespace

// The graphics side draws the polyline whole from its public queries (widths, bulges, linetype generation); a
// side that cannot answers true, and the polyline then draws its segments itself.
// The host may restrict the drawing to a run of segments through the document's globals.
bool KoDbPolyline::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbGlobals* globals = getGlobalsOf(database());
    drawPolyline(*this, *plineImp(), draw->geometry(), globals->GetPlineFirstSegment(),
                 globals->GetPlineSegmentCount());
    return true;
}

void KoDbPolyline::subViewportDraw(KoGiViewportDraw* draw)
{
    drawPolyline(*this, *plineImp(), draw->geometry(), 0, 0);
}

// A flat save has nothing to take from a polyline; recorded graphics of a proxy keep it as it draws.
void KoDbPolyline::saveAs(KoGiWorldDraw* draw, KoDb::SaveType saveType)
{
    if (saveType == KoDb::kSaveLightweight)
        drawPolyline(*this, *plineImp(), draw->geometry(), 0, 0);
    else if (saveType == KoDb::kSaveForProxy)
        KoDbEntity::saveAs(draw, saveType);
}

Tarn::ErrorStatus KoDbPolyline::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpPolyline* p = plineImp();
    const unsigned int n = p->numVerts();
    if (n == 0)
        return Tarn::eInvalidExtents;
    const KoGeVector3d normal = p->normalValue();
    const double height = p->thicknessValue();
    const bool raised = std::fabs(height) > 1e-10;
    const KoGeVector3d lift = normal * height;
    KoDbExtents box;
    for (unsigned int i = 0; i < n; ++i) {
        const KoDbPolyline::SegType kind = p->segType(i);
        if (kind == KoDbPolyline::kEmptySegment)
            return Tarn::eInvalidExtents;
        const KoGePoint3d vertex = p->toWorld(p->points[i]);
        box.addPoint(vertex);
        if (raised)
            box.addPoint(vertex + lift);
        if (kind != KoDbPolyline::kArcSegment)
            continue;
        const KoGePoint2d& next = p->points[p->nextIndex(i)];
        KoGeCircArc3d arc;
        if (kodbMakeArc(KoGePoint3d(p->points[i].x, p->points[i].y, p->elevationValue()),
                        KoGePoint3d(next.x, next.y, p->elevationValue()), p->bulgeAt(i), normal, arc) != Tarn::eOk)
            continue;
        KoGePoint3d low;
        KoGePoint3d high;
        if (const Tarn::ErrorStatus status = arc.getGeomExtents(low, high); status != Tarn::eOk)
            return status;
        box.addExt(KoDbExtents(low, high));
        if (raised) {
            arc.setCenter(arc.center() + lift);
            if (const Tarn::ErrorStatus status = arc.getGeomExtents(low, high); status != Tarn::eOk)
                return status;
            box.addExt(KoDbExtents(low, high));
        }
    }
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImpPolyline* p = plineImp();
    const double height = p->thicknessValue();
    const KoGeVector3d lift = p->normalValue() * height;
    kodb::WholeAppend stretched(points);
    for (const KoGePoint2d& vertex : p->points) {
        const KoGePoint3d world = p->toWorld(vertex);
        stretched.add(world);
        if (height != 0.0)
            stretched.add(world + lift);
    }
    return stretched.status();
}

// The vertices move as world points and are taken into the plane of the moved normal; a mirror turns every arc
// the other way round that normal.
Tarn::ErrorStatus KoDbPolyline::transformBy(const KoGeMatrix3d& transform)
{
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    assertWriteEnabled();
    KoDbImpPolyline* p = plineImp();
    KoGeVector3d movedNormal = p->normalValue();
    movedNormal.transformBy(transform);
    movedNormal.normalize();
    std::vector<KoGePoint3d> world;
    world.reserve(p->numVerts());
    for (const KoGePoint2d& point : p->points) {
        KoGePoint3d moved = p->toWorld(point);
        moved.transformBy(transform);
        world.push_back(moved);
    }
    KoGePoint3d origin = p->toWorld(KoGePoint2d::kOrigin);
    origin.transformBy(transform);
    (void)p->storeNormal(movedNormal);
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(p->normalValue());
    origin.transformBy(toPlane);
    p->storeElevation(origin.z);
    for (std::size_t i = 0; i < world.size(); ++i) {
        world[i].transformBy(toPlane);
        p->points[i] = KoGePoint2d(world[i].x, world[i].y);
    }
    const double factor = transform.scale();
    if (transform.isMirroring())
        for (double& bulge : p->bulges)
            bulge = -bulge;
    p->storeThickness(p->thicknessValue() * factor);
    if (p->flags & KoDbImpPolyline::kHasWidths) {
        for (KoDbPlineWidths& pair : p->widths) {
            pair.start *= factor;
            pair.end *= factor;
        }
    } else {
        (void)p->storeConstantWidth(p->constantWidthValue() * factor);
    }
    // Points and directions in the extended data move with the polyline.
    (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    if (!transform.isUniScaledOrtho())
        return Tarn::eExplodeBeforeTransform;
    std::unique_ptr<KoDbPolyline> made(KoDbPolyline::cast(clone()));
    if (!made)
        return Tarn::eOutOfMemory;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk)
        return status;
    copy = made.release();
    return Tarn::eOk;
}
