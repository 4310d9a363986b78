// The segments of a lightweight polyline as geometry and as entities of their own.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/line3d.h>

#include "entities/polylines/bulge_segment.h"
#include "entities/polylines/polyline_imp.h"

#include <cmath>
#include <memory>

Tarn::ErrorStatus KoDbPolyline::getLineSegAt(unsigned int index, KoGeLineSeg2d& segment) const
{
    const KoDbImpPolyline* p = plineImp();
    // The bound is the number of segments, which for an open polyline is one less than its
    // vertices. The segment's type is not looked at, so an arc segment yields its chord.
    if (index >= p->segmentCount())
        return Tarn::eInvalidIndex;
    segment.set(p->points[index], p->points[p->nextIndex(index)]);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getLineSegAt(unsigned int index, KoGeLineSeg3d& segment) const
{
    const KoDbImpPolyline* p = plineImp();
    if (index >= p->segmentCount())
        return Tarn::eInvalidIndex;
    segment.set(p->toWorld(p->points[index]), p->toWorld(p->points[p->nextIndex(index)]));
    return Tarn::eOk;
}

namespace {

// The start, middle and end of an arc segment in the polyline's plane.
Tarn::ErrorStatus arcPoints(const KoDbImpPolyline& p, unsigned int index, KoGePoint2d (&points)[3])
{
    // The index is checked before any vertex is read. A straight segment is then refused with
    // eInvalidInput, so both getArcSegAt overloads tell a bad index from a wrong kind of segment.
    if (index >= p.segmentCount())
        return Tarn::eInvalidIndex;
    const KoGePoint2d& from = p.points[index];
    const KoGePoint2d& to = p.points[p.nextIndex(index)];
    if (p.segType(index) != KoDbPolyline::kArcSegment)
        return Tarn::eInvalidInput;
    // Half way along the segment gives a third point, which fixes the circle and the side it
    // bulges to. From (0, 0) to (2, 0) with bulge 1 it is (1, -1).
    const KoGeVector2d middle = kodb::polylines::evaluateSegment(from, to, p.bulgeAt(index), 0.5, 0);
    points[0] = from;
    points[1] = KoGePoint2d(middle.x, middle.y);
    points[2] = to;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbPolyline::getArcSegAt(unsigned int index, KoGeCircArc2d& arc) const
{
    KoGePoint2d points[3];
    if (const Tarn::ErrorStatus status = arcPoints(*plineImp(), index, points); status != Tarn::eOk)
        return status;
    // Three points that define no circle make the geometry call fail; whatever its status, the
    // caller sees eInvalidInput.
    return arc.set(points[0], points[1], points[2]) == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbPolyline::getArcSegAt(unsigned int index, KoGeCircArc3d& arc) const
{
    const KoDbImpPolyline* p = plineImp();
    KoGePoint2d points[3];
    if (const Tarn::ErrorStatus status = arcPoints(*p, index, points); status != Tarn::eOk)
        return status;
    // The points go to world space before the arc is built, so its plane follows from them and no
    // normal is passed.
    return arc.set(p->toWorld(points[0]), p->toWorld(points[1]), p->toWorld(points[2])) == Tarn::eOk
               ? Tarn::eOk
               : Tarn::eInvalidInput;
}

Tarn::ErrorStatus KoDbPolyline::getParamsAtPoint(const KoGePoint3d& point, KoGeDoubleArray& params) const
{
    const KoDbImpPolyline* p = plineImp();
    if (p->numVerts() == 0)
        return Tarn::eDegenerateGeometry;
    const KoGePoint2d inPlane = p->toPlane(point);
    // Where two segments meet each finds the vertex; rounding must not make that two parameters.
    auto known = [&](double param) {
        // The search covers the caller's whole array, which is not emptied first, so a parameter
        // it already held is not added twice either.
        for (int k = 0; k < params.length(); ++k)
            if (std::fabs(params[k] - param) < 1e-9)
                return true;
        return false;
    };
    for (unsigned int i = 0; i < p->segmentCount(); ++i) {
        double param = 0.0;
        if (p->paramOnSegment(i, inPlane, param) && !known(param))
            params.append(param);
    }
    // A point on no segment also ends here with eOk and nothing appended, while a point where the
    // polyline crosses itself can give several parameters.
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::explode(KoArray<KoDbEntity*>& pieces) const
{
    const KoDbImpPolyline* p = plineImp();
    const KoGeVector3d normal = p->normalValue();
    for (unsigned int i = 0; i < p->segmentCount(); ++i) {
        const KoGePoint2d& from = p->points[i];
        const KoGePoint2d& to = p->points[p->nextIndex(i)];
        std::unique_ptr<KoDbCurve> piece;
        switch (p->segType(i)) {
        case kLineSegment: {
            auto line = std::make_unique<KoDbLine>(p->toWorld(from), p->toWorld(to));
            (void)line->setNormal(normal);
            (void)line->setThickness(p->thicknessValue());
            piece = std::move(line);
            break;
        }
        case kArcSegment: {
            kodb::polylines::BulgeArc arc;
            // A segment for which no arc can be worked out is skipped and the rest still explode,
            // so there may be fewer pieces than segments.
            if (kodb::polylines::arcOfBulge(from, to, p->bulgeAt(i), arc) != Tarn::eOk)
                continue;
            // An arc entity runs counterclockwise from start to end, so a clockwise segment has
            // its angles swapped: one going from 90 to 0 degrees becomes an arc from 0 to 90.
            const double start = arc.ccw ? arc.startAngle : arc.endAngle;
            const double end = arc.ccw ? arc.endAngle : arc.startAngle;
            auto made = std::make_unique<KoDbArc>(p->toWorld(arc.centre), normal, arc.radius, start, end);
            (void)made->setThickness(p->thicknessValue());
            piece = std::move(made);
            break;
        }
        default: continue;
        }
        // Until its properties are set the piece belongs to the unique_ptr, which frees it on
        // failure. Pieces appended earlier stay in the array.
        if (const Tarn::ErrorStatus status = piece->setPropertiesFrom(this); status != Tarn::eOk)
            return status;
        // From here the caller owns the piece.
        pieces.append(piece.release());
    }
    return Tarn::eOk;
}
