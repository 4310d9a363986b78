// Where the modeler's free curves meet each other, a segment or an arc, as the library's curves in modeler mode ask.

#include "convert.h"
#include "objects.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include "entities/curves/curve/curve_intersection_list.h"

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace modeler {
namespace {

// Points closer than this are one.
constexpr double kMeetTolerance = 1e-7;

struct Piece
{
    Handle(Geom_Curve) curve;
    double first = 0.0;
    double last = 0.0;
};

bool pieceOf(ENTITY* entity, Piece& piece)
{
    const TopoDS_Shape shape = shapeOf(entity);
    if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE)
        return false;
    piece.curve = BRep_Tool::Curve(TopoDS::Edge(shape), piece.first, piece.last);
    return !piece.curve.IsNull();
}

// The points where two pieces meet, each once, with the parameters on both, into the list; the count added.
std::int32_t meet(const Piece& one, const Piece& other, CurveIntxnPtList& list)
{
    std::int32_t added = 0;
    const Tarn::ErrorStatus status = guarded([&] {
        GeomAPI_ExtremaCurveCurve extrema(one.curve, other.curve, one.first, one.last, other.first, other.last);
        std::vector<gp_Pnt> found;
        for (int i = 1; i <= extrema.NbExtrema(); ++i) {
            if (extrema.Distance(i) > kMeetTolerance)
                continue;
            gp_Pnt p;
            gp_Pnt q;
            extrema.Points(i, p, q);
            bool seen = false;
            for (const gp_Pnt& earlier : found)
                seen = seen || earlier.Distance(p) <= kMeetTolerance;
            if (seen)
                continue;
            found.push_back(p);
            double u = 0.0;
            double v = 0.0;
            extrema.Parameters(i, u, v);
            list.addPoint(p.X(), p.Y(), p.Z(), u, v, nullptr, nullptr, 0);
            ++added;
        }
        return Tarn::eOk;
    });
    if (status == Tarn::eOutOfMemory)
        list.markShort();
    return added;
}

} // namespace
} // namespace modeler

using namespace modeler;

// Two curves that are one have no points of intersection.
MODELER_EXPORT std::int32_t modelerIntersectEdges(EDGE* first, EDGE* second, CurveIntxnPtList& points)
{
    Piece one;
    Piece other;
    if (!pieceOf(reinterpret_cast<ENTITY*>(first), one) || !pieceOf(reinterpret_cast<ENTITY*>(second), other) ||
        first == second)
        return 0;
    return meet(one, other, points);
}

// The points where a curve meets the segment between two points, parameters on the curve and on the segment
// (0 at its start, 1 at its end). The projection direction is not used: the curves meet in space.
MODELER_EXPORT std::int32_t modelerIntersectEdgeWithLine(EDGE* edge, const KoGePoint3d& start, const KoGePoint3d& end,
                                                         CurveIntxnPtList& points, const KoGeVector3d*)
{
    Piece one;
    if (!pieceOf(reinterpret_cast<ENTITY*>(edge), one) || toPnt(start).Distance(toPnt(end)) <= kResabs)
        return 0;
    std::int32_t added = 0;
    const Tarn::ErrorStatus status = guarded([&] {
        Piece segment;
        BRepBuilderAPI_MakeEdge made(toPnt(start), toPnt(end));
        segment.curve = BRep_Tool::Curve(made.Edge(), segment.first, segment.last);
        CurveIntxnPtList found;
        const std::int32_t count = meet(one, segment, found);
        const double length = segment.last - segment.first;
        for (std::int32_t i = 0; i < count; ++i) {
            CurveIntxnPoint& p = found[i];
            points.addPoint(p.x, p.y, p.z, p.param1, (p.param2 - segment.first) / length, nullptr, nullptr, 0);
        }
        added = count;
        return found.ranShort() ? Tarn::eOutOfMemory : Tarn::eOk;
    });
    if (status == Tarn::eOutOfMemory)
        points.markShort();
    return added;
}

// The arc: centre, normal, the direction of angle 0, radius, start and end angle about the normal.
MODELER_EXPORT std::int32_t modelerIntersectCurveArc(ENTITY* curve, const KoGePoint3d& center,
                                                     const KoGeVector3d& normal, const KoGeVector3d& reference,
                                                     double radius, double startAngle, double endAngle,
                                                     CurveIntxnPtList& points)
{
    Piece one;
    if (!pieceOf(curve, one) || radius <= kResabs || toVec(normal).Magnitude() <= kResnor ||
        toVec(reference).Magnitude() <= kResnor || toVec(normal).IsParallel(toVec(reference), kResnor))
        return 0;
    std::int32_t added = 0;
    const Tarn::ErrorStatus status = guarded([&] {
        Piece arc;
        arc.curve =
            new Geom_Circle(gp_Circ(gp_Ax2(toPnt(center), gp_Dir(toVec(normal)), gp_Dir(toVec(reference))), radius));
        arc.first = startAngle;
        arc.last = endAngle > startAngle ? endAngle : endAngle + 2.0 * std::numbers::pi;
        added = meet(one, arc, points);
        return Tarn::eOk;
    });
    if (status == Tarn::eOutOfMemory)
        points.markShort();
    return added;
}

// Where a curve crosses itself: each crossing twice, once at each of its two parameters, between the start of a
// closed curve first and its end last; the number of entries, 0 when it does not cross itself. The curve is taken
// in pieces, and pieces that follow each other are not compared, so a loop within one piece is not found.
MODELER_EXPORT std::int32_t modelerCurveSelfIntersections(ENTITY* curve, CurveIntxnPtList& points)
{
    Piece whole;
    if (!pieceOf(curve, whole))
        return 0;
    std::int32_t entries = 0;
    const Tarn::ErrorStatus status = guarded([&] {
        constexpr int kPieces = 32;
        const double step = (whole.last - whole.first) / kPieces;
        const gp_Pnt start = whole.curve->Value(whole.first);
        const gp_Pnt end = whole.curve->Value(whole.last);
        const bool closed = start.Distance(end) <= kMeetTolerance;
        struct Crossing
        {
            gp_Pnt point;
            double first;
            double second;
        };
        std::vector<Crossing> crossings;
        // Only pieces whose boxes overlap are compared.
        const GeomAdaptor_Curve adaptor(whole.curve);
        std::vector<Bnd_Box> boxes(kPieces);
        for (int i = 0; i < kPieces; ++i) {
            BndLib_Add3dCurve::Add(adaptor, whole.first + step * i, whole.first + step * (i + 1), kMeetTolerance,
                                   boxes[static_cast<std::size_t>(i)]);
        }
        for (int i = 0; i < kPieces; ++i)
            for (int j = i + 2; j < kPieces; ++j) {
                if ((closed && i == 0 && j == kPieces - 1) ||
                    boxes[static_cast<std::size_t>(i)].IsOut(boxes[static_cast<std::size_t>(j)]))
                    continue;
                const double a0 = whole.first + step * i;
                const double b0 = whole.first + step * j;
                GeomAPI_ExtremaCurveCurve extrema(whole.curve, whole.curve, a0, a0 + step, b0, b0 + step);
                for (int k = 1; k <= extrema.NbExtrema(); ++k) {
                    if (extrema.Distance(k) > kMeetTolerance)
                        continue;
                    gp_Pnt p;
                    gp_Pnt q;
                    extrema.Points(k, p, q);
                    double u = 0.0;
                    double v = 0.0;
                    extrema.Parameters(k, u, v);
                    bool seen = false;
                    for (const Crossing& earlier : crossings)
                        seen = seen || (earlier.point.Distance(p) <= kMeetTolerance &&
                                        std::abs(earlier.first - u) <= step && std::abs(earlier.second - v) <= step);
                    if (!seen)
                        crossings.push_back({p, u, v});
                }
            }
        if (crossings.empty())
            return Tarn::eOk;
        if (closed)
            points.addPoint(start.X(), start.Y(), start.Z(), whole.first, whole.first, nullptr, nullptr, 0);
        for (const Crossing& c : crossings) {
            points.addPoint(c.point.X(), c.point.Y(), c.point.Z(), c.first, c.first, nullptr, nullptr, 0);
            points.addPoint(c.point.X(), c.point.Y(), c.point.Z(), c.second, c.second, nullptr, nullptr, 0);
        }
        if (closed)
            points.addPoint(end.X(), end.Y(), end.Z(), whole.last, whole.last, nullptr, nullptr, 0);
        entries = 2 * static_cast<std::int32_t>(crossings.size()) + (closed ? 2 : 0);
        return Tarn::eOk;
    });
    if (status == Tarn::eOutOfMemory)
        points.markShort();
    return entries;
}

namespace modeler {
namespace {

// The centre of the circle of a radius that touches a piece at a parameter on one side, in the plane of a normal.
bool filletCentre(const Piece& piece, double t, const gp_Dir& normal, double side, double radius, gp_Pnt& centre,
                  gp_Pnt& touch)
{
    gp_Vec d;
    piece.curve->D1(t, touch, d);
    const gp_Vec across = gp_Vec(normal).Crossed(d);
    if (across.Magnitude() <= kResnor)
        return false;
    centre = touch.Translated(across.Normalized() * (side * radius));
    return true;
}

// Newton's search for the parameters at which the centres of both sides meet.
bool filletParams(const Piece& one, const Piece& other, const gp_Dir& normal, double side1, double side2, double radius,
                  double& t1, double& t2)
{
    const gp_Dir x = gp_Ax2(gp_Pnt(0, 0, 0), normal).XDirection();
    const gp_Dir y = gp_Ax2(gp_Pnt(0, 0, 0), normal).YDirection();
    const auto gap = [&](double a, double b, double& fx, double& fy) {
        gp_Pnt c1;
        gp_Pnt c2;
        gp_Pnt p;
        if (!filletCentre(one, a, normal, side1, radius, c1, p) ||
            !filletCentre(other, b, normal, side2, radius, c2, p))
            return false;
        const gp_Vec v(c1, c2);
        fx = v.Dot(gp_Vec(x));
        fy = v.Dot(gp_Vec(y));
        return true;
    };
    constexpr double kStep = 1e-7;
    for (int i = 0; i < 60; ++i) {
        double fx = 0.0;
        double fy = 0.0;
        double ax = 0.0;
        double ay = 0.0;
        double bx = 0.0;
        double by = 0.0;
        if (!gap(t1, t2, fx, fy) || !gap(t1 + kStep, t2, ax, ay) || !gap(t1, t2 + kStep, bx, by))
            return false;
        const double j11 = (ax - fx) / kStep;
        const double j21 = (ay - fy) / kStep;
        const double j12 = (bx - fx) / kStep;
        const double j22 = (by - fy) / kStep;
        const double determinant = j11 * j22 - j12 * j21;
        if (determinant == 0.0 || !std::isfinite(determinant))
            return false;
        const double d1 = (fx * j22 - fy * j12) / determinant;
        const double d2 = (j11 * fy - j21 * fx) / determinant;
        t1 -= d1;
        t2 -= d2;
        if (!std::isfinite(t1) || !std::isfinite(t2))
            return false;
        if (std::abs(d1) + std::abs(d2) <= 1e-12 * (1.0 + std::abs(t1) + std::abs(t2)))
            return t1 >= one.first - kResabs && t1 <= one.last + kResabs && t2 >= other.first - kResabs &&
                   t2 <= other.last + kResabs;
    }
    return false;
}

} // namespace
} // namespace modeler

// The arc of a radius that touches both curves in the plane of the normal, found from the parameters given (which
// pick the corner to round); the parameters where it touches go to firstOut and secondOut. 1 when found.
MODELER_EXPORT std::int32_t modelerFilletCurves(ENTITY* first, double firstParam, ENTITY* second, double secondParam,
                                                const KoGeVector3d& normal, double radius, ENTITY*& fillet,
                                                double& firstOut, double& secondOut)
{
    fillet = nullptr;
    Piece one;
    Piece other;
    if (!pieceOf(first, one) || !pieceOf(second, other) || !(radius > kResabs) || toVec(normal).Magnitude() <= kResnor)
        return 0;
    std::int32_t found = 0;
    (void)guarded([&] {
        const gp_Dir up(toVec(normal));
        double best = -1.0;
        gp_Circ arc;
        double arcSweep = 0.0;
        for (const double side1 : {1.0, -1.0})
            for (const double side2 : {1.0, -1.0}) {
                double t1 = firstParam;
                double t2 = secondParam;
                if (!filletParams(one, other, up, side1, side2, radius, t1, t2))
                    continue;
                const double moved = std::abs(t1 - firstParam) + std::abs(t2 - secondParam);
                if (best >= 0.0 && moved >= best)
                    continue;
                gp_Pnt centre;
                gp_Pnt p1;
                gp_Pnt p2;
                (void)filletCentre(one, t1, up, side1, radius, centre, p1);
                (void)filletCentre(other, t2, up, side2, radius, centre, p2);
                // The short way round from the first touch to the second.
                gp_Dir axis = up;
                double sweep = gp_Vec(centre, p1).AngleWithRef(gp_Vec(centre, p2), gp_Vec(up));
                if (sweep < 0.0) {
                    axis = up.Reversed();
                    sweep = -sweep;
                }
                if (sweep <= kResnor)
                    continue;
                arc = gp_Circ(gp_Ax2(centre, axis, gp_Dir(gp_Vec(centre, p1))), radius);
                arcSweep = sweep;
                firstOut = t1;
                secondOut = t2;
                best = moved;
                found = 1;
            }
        if (found)
            fillet = new Curve(BRepBuilderAPI_MakeEdge(arc, 0.0, arcSweep).Edge());
        return Tarn::eOk;
    });
    return found;
}
