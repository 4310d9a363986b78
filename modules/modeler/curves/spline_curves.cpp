// Splines among the modeler's free curves as the library's splines in modeler mode read and edit them: control
// points, weights, knots and order; and measures of any free curve: length to a parameter, area and bounds.

#include "convert.h"
#include "foundation/basics/whole_append.h"
#include "lists.h"
#include "objects.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Tool.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point3d.h>

#include <cmath>
#include <vector>

namespace modeler {
namespace {

// The highest order that the kernel's splines take: its largest degree and one.
constexpr std::int32_t kHighestOrder = 26;

Curve* freeCurve(ENTITY* entity)
{
    entity = checked(entity);
    if (!entity || entity->kind != Kind::curve)
        return nullptr;
    auto* curve = static_cast<Curve*>(entity);
    return !curve->edge.IsNull() && curve->edge.ShapeType() == TopAbs_EDGE ? curve : nullptr;
}

// A copy of a curve's spline to read or edit; null for a curve of another kind.
Handle(Geom_BSplineCurve) splineOf(ENTITY* entity)
{
    Curve* curve = freeCurve(entity);
    if (!curve)
        return nullptr;
    double first = 0.0;
    double last = 0.0;
    const Handle(Geom_Curve) carrier = BRep_Tool::Curve(TopoDS::Edge(curve->edge), first, last);
    const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(carrier);
    return spline.IsNull() ? nullptr : Handle(Geom_BSplineCurve)::DownCast(spline->Copy());
}

void install(ENTITY* entity, const Handle(Geom_BSplineCurve) & spline)
{
    freeCurve(entity)->edge = BRepBuilderAPI_MakeEdge(spline).Edge();
}

template <typename Read>
std::int32_t readSpline(ENTITY* entity, std::int32_t missing, Read&& read)
{
    std::int32_t answer = missing;
    (void)guarded([&] {
        const Handle(Geom_BSplineCurve) spline = splineOf(entity);
        if (!spline.IsNull())
            answer = read(*spline);
        return Tarn::eOk;
    });
    return answer;
}

// Edits a copy and puts it in place when the edit answers 1.
template <typename Edit>
std::int32_t editSpline(ENTITY* entity, Edit&& edit)
{
    std::int32_t answer = 0;
    (void)guarded([&] {
        const Handle(Geom_BSplineCurve) spline = splineOf(entity);
        if (spline.IsNull())
            return Tarn::eOk;
        answer = edit(*spline);
        if (answer == 1)
            install(entity, spline);
        return Tarn::eOk;
    });
    return answer;
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT std::int32_t modelerHighestCurveOrder()
{
    return kHighestOrder;
}

MODELER_EXPORT std::int32_t modelerIsSplineCurve(ENTITY* curve)
{
    return splineOf(curve).IsNull() ? 0 : 1;
}

MODELER_EXPORT std::int32_t modelerIsPeriodicCurve(ENTITY* curve)
{
    Curve* free = freeCurve(curve);
    return free && BRepAdaptor_Curve(TopoDS::Edge(free->edge)).IsPeriodic() ? 1 : 0;
}

// A spline's definition with its knots in full; a periodic one is given as the open spline of one period, and says
// that it is periodic. Weights only for a rational spline.
MODELER_EXPORT Tarn::ErrorStatus modelerGetSplineData(ENTITY* curve, std::int32_t& degree, std::int32_t& rational,
                                                      std::int32_t& periodic, KoGePoint3dArray& points,
                                                      KoGeDoubleArray& knots, KoGeDoubleArray& weights)
{
    return guarded([&] {
        const Handle(Geom_BSplineCurve) spline = splineOf(curve);
        if (spline.IsNull())
            return Tarn::eGeneralModelingFailure;
        periodic = spline->IsPeriodic() ? 1 : 0;
        if (spline->IsPeriodic())
            spline->SetNotPeriodic();
        degree = spline->Degree();
        rational = spline->IsRational() ? 1 : 0;
        points.setLogicalLength(0);
        knots.setLogicalLength(0);
        weights.setLogicalLength(0);
        for (std::int32_t i = 1; i <= spline->NbPoles(); ++i) {
            points.append(toPoint(spline->Pole(i)));
            if (rational)
                weights.append(spline->Weight(i));
        }
        TColStd_Array1OfReal flat(1, spline->NbPoles() + spline->Degree() + 1);
        spline->KnotSequence(flat);
        for (std::int32_t i = flat.Lower(); i <= flat.Upper(); ++i)
            knots.append(flat(i));
        return Tarn::eOk;
    });
}

MODELER_EXPORT std::int32_t modelerNumControlPoints(ENTITY* curve)
{
    return readSpline(curve, 0, [](const Geom_BSplineCurve& spline) { return spline.NbPoles(); });
}

// The index and one on success, so that index 0 is told from a failure.
MODELER_EXPORT std::int32_t modelerControlPointAt(ENTITY* curve, std::int32_t index, KoGePoint3d& point)
{
    return readSpline(curve, 0, [&](const Geom_BSplineCurve& spline) {
        if (index < 0 || index >= spline.NbPoles())
            return 0;
        point = toPoint(spline.Pole(index + 1));
        return index + 1;
    });
}

MODELER_EXPORT std::int32_t modelerSetControlPointAt(ENTITY* curve, std::int32_t index, const KoGePoint3d& point)
{
    return editSpline(curve, [&](Geom_BSplineCurve& spline) {
        if (index < 0 || index >= spline.NbPoles())
            return -1;
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return 0;
        spline.SetPole(index + 1, toPnt(point));
        return 1;
    });
}

// -1 outside the control points or for a curve without weights.
MODELER_EXPORT double modelerWeightAt(ENTITY* curve, std::int32_t index)
{
    double weight = -1.0;
    (void)readSpline(curve, 0, [&](const Geom_BSplineCurve& spline) {
        if (index >= 0 && index < spline.NbPoles() && spline.IsRational())
            weight = spline.Weight(index + 1);
        return 0;
    });
    return weight;
}

// A spline without weights becomes rational, every weight 1, before the one is set.
MODELER_EXPORT std::int32_t modelerSetWeightAt(ENTITY* curve, std::int32_t index, double weight)
{
    return editSpline(curve, [&](Geom_BSplineCurve& spline) {
        if (index < 0 || index >= spline.NbPoles())
            return -1;
        if (!(weight > 0.0) || !std::isfinite(weight))
            return 0;
        spline.SetWeight(index + 1, weight);
        return 1;
    });
}

MODELER_EXPORT std::int32_t modelerInsertKnot(ENTITY* curve, double param)
{
    return editSpline(curve, [&](Geom_BSplineCurve& spline) {
        if (param <= spline.FirstParameter() || param >= spline.LastParameter())
            return 0;
        spline.InsertKnot(param, 1, 1e-12, true);
        return 1;
    });
}

// A curve made periodic must close on itself; one that already is stays as it is.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeCurvePeriodic(ENTITY* curve)
{
    const std::int32_t made = editSpline(curve, [](Geom_BSplineCurve& spline) {
        if (spline.IsPeriodic())
            return 1;
        if (!spline.IsClosed())
            return 0;
        spline.SetPeriodic();
        return 1;
    });
    return made == 1 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

MODELER_EXPORT Tarn::ErrorStatus modelerMakeCurveOpen(ENTITY* curve)
{
    const std::int32_t made = editSpline(curve, [](Geom_BSplineCurve& spline) {
        if (spline.IsPeriodic())
            spline.SetNotPeriodic();
        return 1;
    });
    return made == 1 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// -1 for an order below the present one; 1 when it is the present one or was reached.
MODELER_EXPORT std::int32_t modelerElevateOrder(ENTITY* curve, std::int32_t order)
{
    return editSpline(curve, [&](Geom_BSplineCurve& spline) {
        const std::int32_t present = spline.Degree() + 1;
        if (order < present)
            return -1;
        if (order > kHighestOrder)
            return 0;
        if (order > present)
            spline.IncreaseDegree(order - 1);
        return 1;
    });
}

// The parameter at a length from a parameter, backwards for a negative length.
MODELER_EXPORT std::int32_t modelerParamAtLength(ENTITY* curve, double from, double length, double& param)
{
    Curve* free = freeCurve(curve);
    if (!free)
        return 0;
    std::int32_t found = 0;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(TopoDS::Edge(free->edge));
        const GCPnts_AbscissaPoint point(adaptor, length, from);
        if (point.IsDone()) {
            param = point.Parameter();
            found = 1;
        }
        return Tarn::eOk;
    });
    return found;
}

// The area between the curve and its chord (the whole inside for a closed curve), by the shoelace sum over points
// of the curve in its own plane; 0 when it cannot be had.
MODELER_EXPORT double modelerCurveArea(ENTITY* curve, std::int32_t)
{
    Curve* free = freeCurve(curve);
    if (!free)
        return 0.0;
    double area = 0.0;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(TopoDS::Edge(free->edge));
        constexpr int kSamples = 2048;
        const double first = adaptor.FirstParameter();
        const double step = (adaptor.LastParameter() - first) / kSamples;
        gp_XYZ twice(0.0, 0.0, 0.0);
        const gp_XYZ origin = adaptor.Value(first).XYZ();
        gp_XYZ previous = origin;
        for (int i = 1; i <= kSamples; ++i) {
            const gp_XYZ next = adaptor.Value(first + step * i).XYZ();
            twice += (previous - origin).Crossed(next - origin);
            previous = next;
        }
        area = twice.Modulus() / 2.0;
        return Tarn::eOk;
    });
    return area;
}

MODELER_EXPORT void modelerGetCurveBounds(ENTITY* curve, double start, double end, double minimum[3], double maximum[3])
{
    Curve* free = freeCurve(curve);
    if (!free || !minimum || !maximum)
        return;
    (void)guarded([&] {
        const BRepAdaptor_Curve adaptor(TopoDS::Edge(free->edge));
        Bnd_Box box;
        BndLib_Add3dCurve::AddOptimal(adaptor, std::min(start, end), std::max(start, end), 0.0, box);
        if (box.IsVoid())
            return Tarn::eGeneralModelingFailure;
        box.Get(minimum[0], minimum[1], minimum[2], maximum[0], maximum[1], maximum[2]);
        return Tarn::eOk;
    });
}

// The grips of a body are its vertices, each snapping as an end point. A point or mode that finds no room, or a
// shortage within the kernel, answers eOutOfMemory with both lists as they came.
MODELER_EXPORT Tarn::ErrorStatus modelerGetGripPoints(ENTITY* body, KoGePoint3dArray& points,
                                                      KoArray<std::int32_t>& snapModes)
{
    Body* object = asBody(body);
    if (!object || object->form == BodyForm::foreign)
        return Tarn::eGeneralModelingFailure;
    kodb::WholeAppend placed(points);
    kodb::WholeAppend modes(snapModes);
    const Tarn::ErrorStatus status = guarded([&] {
        const TopTools_IndexedMapOfShape& vertices = object->map(Kind::vertex);
        for (std::int32_t i = 1; i <= vertices.Extent(); ++i)
            if (!placed.add(toPoint(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))))) || !modes.add(KoDb::kOsModeEnd))
                break;
        return kodb::finishAll(placed, modes);
    });
    if (status != Tarn::eOk) {
        placed.undo();
        modes.undo();
    }
    return status;
}

// A spline with kinks (interior knots as many-fold as its degree) comes apart there into pieces appended to the
// list, several set when there is more than one; a curve without kinks gives one copy.
MODELER_EXPORT Tarn::ErrorStatus modelerSplitCurveAtKinks(ENTITY* curve, std::int32_t, std::int32_t& several,
                                                          Darray& pieces)
{
    several = 0;
    Curve* free = freeCurve(curve);
    if (!free)
        return Tarn::eGeneralModelingFailure;
    // Every piece, or none: a piece left out would leave a gap in the curve.
    DarrayRollback listed(pieces, true);
    return listed.answer(guarded([&] {
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom_Curve) carrier = BRep_Tool::Curve(TopoDS::Edge(free->edge), first, last);
        std::vector<double> cuts{first};
        if (const Handle(Geom_BSplineCurve) spline = Handle(Geom_BSplineCurve)::DownCast(carrier); !spline.IsNull())
            for (std::int32_t i = 2; i < spline->NbKnots(); ++i)
                if (spline->Multiplicity(i) >= spline->Degree() && spline->Knot(i) > first && spline->Knot(i) < last)
                    cuts.push_back(spline->Knot(i));
        cuts.push_back(last);
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            handOrThrow(pieces, new Curve(BRepBuilderAPI_MakeEdge(carrier, cuts[i], cuts[i + 1]).Edge()));
        several = cuts.size() > 2 ? 1 : 0;
        return Tarn::eOk;
    }));
}
