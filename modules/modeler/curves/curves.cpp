// Free curves and the edges of bodies as curves: their ends, parameters, points, lengths and kinds.

#include "convert.h"
#include "objects.h"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_CLProps.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Dir2d.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt2d.hxx>

#include <kodb/geometry/legacy/vector_kit.h>

#include "solids/modeler/tangent_solver.h"

#include <kodb/geometry/linear/arrays.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace modeler {
namespace {

/// The one edge of a free curve or an edge of a body; null otherwise.
TopoDS_Edge edgeOf(ENTITY* entity)
{
    const TopoDS_Shape shape = shapeOf(entity);
    return !shape.IsNull() && shape.ShapeType() == TopAbs_EDGE ? TopoDS::Edge(shape) : TopoDS_Edge();
}

} // namespace
} // namespace modeler

using namespace modeler;

// The ends of an edge in its own direction, or of a wire from its first edge to its last.
MODELER_EXPORT void modelerGetCurveEndPoints(ENTITY* curve, KoGePoint3d& start, KoGePoint3d& end)
{
    (void)guarded([&] {
        const TopoDS_Shape shape = shapeOf(curve);
        if (shape.IsNull())
            return Tarn::eGeneralModelingFailure;
        if (shape.ShapeType() == TopAbs_EDGE) {
            const BRepAdaptor_Curve edge(TopoDS::Edge(shape));
            start = toPoint(edge.Value(edge.FirstParameter()));
            end = toPoint(edge.Value(edge.LastParameter()));
            return Tarn::eOk;
        }
        TopExp_Explorer wires(shape, TopAbs_WIRE);
        if (!wires.More())
            return Tarn::eGeneralModelingFailure;
        const BRepAdaptor_CompCurve wire(TopoDS::Wire(wires.Current()));
        start = toPoint(wire.Value(wire.FirstParameter()));
        end = toPoint(wire.Value(wire.LastParameter()));
        return Tarn::eOk;
    });
}

MODELER_EXPORT ENTITY* modelerMakeLineEdge(const KoGePoint3d& start, const KoGePoint3d& end, std::int32_t)
{
    ENTITY* made = nullptr;
    (void)guarded([&] {
        if (toPnt(start).Distance(toPnt(end)) <= kResabs)
            return Tarn::eDegenerateGeometry;
        made = new Curve(BRepBuilderAPI_MakeEdge(toPnt(start), toPnt(end)).Edge());
        return Tarn::eOk;
    });
    return made;
}

// A free curve of an edge of a body, or of a free curve: the regions keep it among their own edges.
MODELER_EXPORT ENTITY* modelerGetEdgeCurve(ENTITY* entity)
{
    const TopoDS_Edge found = edgeOf(entity);
    if (found.IsNull())
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        made = new Curve(BRepBuilderAPI_Copy(found).Shape());
        return Tarn::eOk;
    });
    return made;
}

// The curve of an edge of a body, a new free curve that the caller owns; null for anything but such an edge.
MODELER_EXPORT ENTITY* modelerCurveOfEdge(EDGE* edge)
{
    return asPart(reinterpret_cast<ENTITY*>(edge), Kind::edge) ? modelerGetEdgeCurve(reinterpret_cast<ENTITY*>(edge))
                                                               : nullptr;
}

MODELER_EXPORT void modelerGetCurveParams(ENTITY* curve, double& start, double& end)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return;
    (void)BRep_Tool::Range(edge, start, end);
}

MODELER_EXPORT void modelerEvaluateCurve(ENTITY* curve, double param, KoGePoint3d& point, KoGeVector3d* first,
                                         KoGeVector3d* second)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(edge);
        gp_Pnt p;
        gp_Vec d1;
        gp_Vec d2;
        adaptor.D2(param, p, d1, d2);
        point = toPoint(p);
        if (first)
            *first = toVector(d1.XYZ());
        if (second)
            *second = toVector(d2.XYZ());
        return Tarn::eOk;
    });
}

MODELER_EXPORT std::int32_t modelerIsLineCurve(ENTITY* curve)
{
    const TopoDS_Edge edge = edgeOf(curve);
    return !edge.IsNull() && BRepAdaptor_Curve(edge).GetType() == GeomAbs_Line ? 1 : 0;
}

namespace modeler {
namespace {

// The circle or ellipse that carries a curve, with the range of its parameters; false for a curve of another kind.
bool circleOf(ENTITY* curve, gp_Circ& circle, double& first, double& last)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return false;
    const BRepAdaptor_Curve adaptor(edge);
    if (adaptor.GetType() != GeomAbs_Circle)
        return false;
    circle = adaptor.Circle();
    first = adaptor.FirstParameter();
    last = adaptor.LastParameter();
    return true;
}

bool ellipseOf(ENTITY* curve, gp_Elips& ellipse, double& first, double& last)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return false;
    const BRepAdaptor_Curve adaptor(edge);
    if (adaptor.GetType() != GeomAbs_Ellipse)
        return false;
    ellipse = adaptor.Ellipse();
    first = adaptor.FirstParameter();
    last = adaptor.LastParameter();
    return true;
}

bool isFullTurn(double first, double last)
{
    return last - first >= 2.0 * std::numbers::pi - kResnor;
}

// The angle about a normal from the library's X axis of that normal (the arbitrary-axis rule) to a direction in
// its plane, in [0, 2 pi).
double angleFromEntityXAxis(const gp_Dir& normal, const gp_Dir& direction)
{
    const double n[3] = {normal.X(), normal.Y(), normal.Z()};
    double x[3] = {1.0, 0.0, 0.0};
    (void)arbaxis(x, n);
    const gp_Vec axis(x[0], x[1], x[2]);
    const gp_Vec towards(direction);
    const double angle = std::atan2(axis.Crossed(towards).Dot(gp_Vec(normal)), axis.Dot(towards));
    return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
}

} // namespace
} // namespace modeler

// Circles, arcs and ellipses of the modeler as the library reads them. An arc is any circular curve, a circle a
// closed one; an ellipse is a curve on an ellipse whose radii differ (a circle is not one).
MODELER_EXPORT std::int32_t modelerIsArcCurve(ENTITY* curve)
{
    gp_Circ circle;
    double first = 0.0;
    double last = 0.0;
    return circleOf(curve, circle, first, last) ? 1 : 0;
}

MODELER_EXPORT std::int32_t modelerIsCircleCurve(ENTITY* curve)
{
    gp_Circ circle;
    double first = 0.0;
    double last = 0.0;
    return circleOf(curve, circle, first, last) && isFullTurn(first, last) ? 1 : 0;
}

MODELER_EXPORT std::int32_t modelerIsEllipseCurve(ENTITY* curve)
{
    gp_Elips ellipse;
    double first = 0.0;
    double last = 0.0;
    return ellipseOf(curve, ellipse, first, last) ? 1 : 0;
}

MODELER_EXPORT Tarn::ErrorStatus modelerGetCircleData(ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                                      double& radius)
{
    gp_Circ circle;
    double first = 0.0;
    double last = 0.0;
    if (!circleOf(curve, circle, first, last) || !isFullTurn(first, last))
        return Tarn::eGeneralModelingFailure;
    center = toPoint(circle.Location());
    normal = toVector(circle.Axis().Direction().XYZ());
    radius = circle.Radius();
    return Tarn::eOk;
}

// The angles count from the library's X axis of the normal, as its own arcs do, the start brought into [0, 2 pi)
// and the end past it by the arc's sweep.
MODELER_EXPORT Tarn::ErrorStatus modelerGetArcData(ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                                   double& radius, double& startAngle, double& endAngle)
{
    gp_Circ circle;
    double first = 0.0;
    double last = 0.0;
    if (!circleOf(curve, circle, first, last))
        return Tarn::eGeneralModelingFailure;
    const gp_Dir up = circle.Axis().Direction();
    center = toPoint(circle.Location());
    normal = toVector(up.XYZ());
    radius = circle.Radius();
    double start = angleFromEntityXAxis(up, circle.XAxis().Direction()) + first;
    start = std::fmod(start, 2.0 * std::numbers::pi);
    if (start < 0.0)
        start += 2.0 * std::numbers::pi;
    startAngle = start;
    endAngle = start + (last - first);
    return Tarn::eOk;
}

// The major axis carries the major radius; the angles are the curve's parameters from its major axis.
MODELER_EXPORT Tarn::ErrorStatus modelerGetEllipseData(ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                                       KoGeVector3d& majorAxis, double& ratio, double& startAngle,
                                                       double& endAngle)
{
    gp_Elips ellipse;
    double first = 0.0;
    double last = 0.0;
    if (!ellipseOf(curve, ellipse, first, last) || ellipse.MajorRadius() <= kResabs)
        return Tarn::eGeneralModelingFailure;
    center = toPoint(ellipse.Location());
    normal = toVector(ellipse.Axis().Direction().XYZ());
    majorAxis = toVector(ellipse.XAxis().Direction().XYZ() * ellipse.MajorRadius());
    ratio = ellipse.MinorRadius() / ellipse.MajorRadius();
    startAngle = first;
    endAngle = last;
    return Tarn::eOk;
}
MODELER_EXPORT Tarn::ErrorStatus modelerGetLineSegmentEndPoints(ENTITY* curve, KoGePoint3d& start, KoGePoint3d& end)
{
    if (!modelerIsLineCurve(curve))
        return Tarn::eGeneralModelingFailure;
    modelerGetCurveEndPoints(curve, start, end);
    return Tarn::eOk;
}

// The length between two parameters; -1 for what is not a curve.
MODELER_EXPORT double modelerCurveLength(ENTITY* curve, double from, double to)
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull())
        return -1.0;
    double length = -1.0;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(edge);
        length = GCPnts_AbscissaPoint::Length(adaptor, std::min(from, to), std::max(from, to));
        return Tarn::eOk;
    });
    return length;
}

// An elliptical arc about a centre: the major axis gives its direction and radius, the ratio the minor radius;
// the angles are the ellipse's parameters, a full turn or more making the closed ellipse.
MODELER_EXPORT ENTITY* modelerCreateEllipseEntry(const KoGePoint3d& center, const KoGeVector3d& normal,
                                                 const KoGeVector3d& majorAxis, double ratio, double startAngle,
                                                 double endAngle, std::int32_t)
{
    const gp_Vec up = toVec(normal);
    const gp_Vec major = toVec(majorAxis);
    if (up.Magnitude() <= kResnor || major.Magnitude() <= kResabs || ratio <= 0.0 || ratio > 1.0 + kResnor ||
        up.IsParallel(major, kResnor))
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        const gp_Ax2 axes(toPnt(center), gp_Dir(up), gp_Dir(major));
        const double a = major.Magnitude();
        const double b = a * std::min(ratio, 1.0);
        TopoDS_Edge edge;
        const bool full = endAngle - startAngle >= 2.0 * std::numbers::pi - kResnor;
        if (std::abs(a - b) <= kResabs) {
            const gp_Circ circle(axes, a);
            edge = full ? BRepBuilderAPI_MakeEdge(circle).Edge()
                        : BRepBuilderAPI_MakeEdge(circle, startAngle, endAngle).Edge();
        } else {
            const gp_Elips ellipse(axes, a, b);
            edge = full ? BRepBuilderAPI_MakeEdge(ellipse).Edge()
                        : BRepBuilderAPI_MakeEdge(ellipse, startAngle, endAngle).Edge();
        }
        made = new Curve(edge);
        return Tarn::eOk;
    });
    return made;
}

// A helix about an axis from a start point: it turns through the total angle (counter-clockwise about the axis
// unless twist is 0), rising a turn height each turn, its radius growing with the taper angle.
MODELER_EXPORT Tarn::ErrorStatus modelerCreateHelix(const KoGePoint3d& axisPoint, const KoGeVector3d& axisVector,
                                                    const KoGePoint3d& start, double taperAngle, double totalAngle,
                                                    double turnHeight, std::int32_t twist, ENTITY*& curve)
{
    curve = nullptr;
    const gp_Vec axis = toVec(axisVector);
    const gp_Pnt origin = toPnt(axisPoint);
    const gp_Vec toStart(origin, toPnt(start));
    if (axis.Magnitude() <= kResnor || totalAngle <= kResnor || turnHeight <= kResnor ||
        std::abs(taperAngle) >= std::numbers::pi / 2.0)
        return Tarn::eInvalidInput;
    const gp_Vec across = toStart - axis.Normalized() * toStart.Dot(axis.Normalized());
    const double radius = across.Magnitude();
    if (radius <= kResabs)
        return Tarn::eInvalidInput;
    return guarded([&] {
        const gp_Ax3 frame(origin.Translated(axis.Normalized() * toStart.Dot(axis.Normalized())), gp_Dir(axis),
                           gp_Dir(across));
        const double turning = twist == 0 ? -1.0 : 1.0;
        Handle(Geom_Surface) surface;
        double rise = turnHeight / (2.0 * std::numbers::pi);
        if (std::abs(taperAngle) <= kResnor) {
            surface = new Geom_CylindricalSurface(frame, radius);
        } else {
            // On a cone the second parameter runs along its lines, which climb by the cosine of the taper.
            surface = new Geom_ConicalSurface(frame, taperAngle, radius);
            rise /= std::cos(taperAngle);
        }
        const gp_Dir2d slope(turning, rise);
        const Handle(Geom2d_Line) line = new Geom2d_Line(gp_Pnt2d(0.0, 0.0), slope);
        const double length = totalAngle / std::abs(slope.X());
        BRepBuilderAPI_MakeEdge edge(line, surface, 0.0, length);
        if (!edge.IsDone())
            return Tarn::eGeneralModelingFailure;
        TopoDS_Edge made = edge.Edge();
        BRepLib::BuildCurves3d(made);
        curve = new Curve(made);
        return Tarn::eOk;
    });
}

// Our curves are exact already; the conversion gives a copy as a spline of the kernel.
MODELER_EXPORT ENTITY* modelerConvertCurve(ENTITY* curve, std::int32_t, std::int32_t, double)
{
    const TopoDS_Shape shape = shapeOf(curve);
    if (shape.IsNull() || shape.ShapeType() != TopAbs_EDGE)
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        made = new Curve(BRepBuilderAPI_NurbsConvert(shape, true).Shape());
        return Tarn::eOk;
    });
    return made;
}

// A body of one point.
MODELER_EXPORT ENTITY* modelerMakePointBody(const KoGePoint3d& point)
{
    ENTITY* made = nullptr;
    (void)guarded([&] {
        made = reinterpret_cast<ENTITY*>(newBody(BRepBuilderAPI_MakeVertex(toPnt(point)).Shape(), BodyForm::point));
        return Tarn::eOk;
    });
    return made;
}

// A spline of its control points and its knots as a flat list (each knot as often as its multiplicity), with weights
// when rational. A periodic spline is taken with its knots as they stand.
MODELER_EXPORT ENTITY* modelerCreateSplineFromControlPts(std::int32_t degree, std::int32_t rational, std::int32_t,
                                                         std::int32_t, const KoGePoint3dArray& points,
                                                         const KoGeDoubleArray& knots, const KoGeDoubleArray& weights,
                                                         double, double knotTolerance)
{
    const std::int32_t count = points.length();
    if (degree < 1 || count < degree + 1 || knots.length() != count + degree + 1 ||
        (rational && weights.length() != count))
        return nullptr;
    ENTITY* made = nullptr;
    (void)guarded([&] {
        TColgp_Array1OfPnt poles(1, count);
        TColStd_Array1OfReal poleWeights(1, count);
        for (std::int32_t i = 0; i < count; ++i) {
            poles.SetValue(i + 1, toPnt(points[i]));
            poleWeights.SetValue(i + 1, rational ? weights[i] : 1.0);
        }
        std::vector<double> distinct;
        std::vector<std::int32_t> multiplicity;
        const double tolerance = std::max(knotTolerance, 1e-12);
        for (std::int32_t i = 0; i < knots.length(); ++i) {
            if (!distinct.empty() && knots[i] - distinct.back() <= tolerance) {
                ++multiplicity.back();
            } else {
                distinct.push_back(knots[i]);
                multiplicity.push_back(1);
            }
        }
        TColStd_Array1OfReal knotValues(1, static_cast<std::int32_t>(distinct.size()));
        TColStd_Array1OfInteger knotMultiplicities(1, static_cast<std::int32_t>(distinct.size()));
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            knotValues.SetValue(static_cast<std::int32_t>(i) + 1, distinct[i]);
            knotMultiplicities.SetValue(static_cast<std::int32_t>(i) + 1, multiplicity[i]);
        }
        const Handle(Geom_BSplineCurve) curve =
            rational ? new Geom_BSplineCurve(poles, poleWeights, knotValues, knotMultiplicities, degree)
                     : new Geom_BSplineCurve(poles, knotValues, knotMultiplicities, degree);
        made = new Curve(BRepBuilderAPI_MakeEdge(curve).Edge());
        return Tarn::eOk;
    });
    return made;
}

// The curvature vector at a parameter: towards the centre of curvature, its length the curvature; zero where the
// curve is straight.
MODELER_EXPORT Tarn::ErrorStatus modelerEvalCurveCurvatureEntry(ENTITY* curve, double param, double curvature[3])
{
    const TopoDS_Edge edge = edgeOf(curve);
    if (edge.IsNull() || !curvature)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const BRepAdaptor_Curve adaptor(edge);
        BRepLProp_CLProps props(adaptor, param, 2, kResabs);
        gp_XYZ vector(0.0, 0.0, 0.0);
        if (props.IsTangentDefined()) {
            const double k = props.Curvature();
            if (k > kResnor) {
                gp_Dir normal;
                props.Normal(normal);
                vector = normal.XYZ() * k;
            }
        }
        curvature[0] = vector.X();
        curvature[1] = vector.Y();
        curvature[2] = vector.Z();
        return Tarn::eOk;
    });
}

// The segment tangent to two curves, or to one through the point that stands for the other, searched from the
// parameters given. The value that the library passes on selects nothing here.
MODELER_EXPORT Tarn::ErrorStatus modelerLineTangentToCurves(ENTITY* first, double firstParam,
                                                            const KoGePoint3d& firstPoint, ENTITY* second,
                                                            double secondParam, const KoGePoint3d& secondPoint,
                                                            std::int32_t, KoGePoint3d& start, KoGePoint3d& end)
{
    const TopoDS_Edge one = edgeOf(first);
    const TopoDS_Edge two = edgeOf(second);
    if (one.IsNull() && two.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const auto sampler = [](const TopoDS_Edge& edge) {
            return [adaptor = BRepAdaptor_Curve(edge)](double t) {
                gp_Pnt p;
                gp_Vec d;
                adaptor.D1(t, p, d);
                return kodb::tangents::Sample{toPoint(p), toVector(d.XYZ())};
            };
        };
        if (!one.IsNull() && !two.IsNull()) {
            const auto curve1 = sampler(one);
            const auto curve2 = sampler(two);
            if (!kodb::tangents::tangentToBoth(curve1, curve2, firstParam, secondParam))
                return Tarn::eGeneralModelingFailure;
            start = curve1(firstParam).point;
            end = curve2(secondParam).point;
            return Tarn::eOk;
        }
        const auto curve = sampler(one.IsNull() ? two : one);
        double param = one.IsNull() ? secondParam : firstParam;
        const KoGePoint3d through = one.IsNull() ? firstPoint : secondPoint;
        if (!kodb::tangents::tangentThroughPoint(curve, through, param))
            return Tarn::eGeneralModelingFailure;
        start = one.IsNull() ? through : curve(param).point;
        end = one.IsNull() ? curve(param).point : through;
        return Tarn::eOk;
    });
}
