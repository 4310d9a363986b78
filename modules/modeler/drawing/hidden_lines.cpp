// Hidden-line views: bodies seen along a direction, their edges projected onto a plane with the hidden ones told
// apart from the visible ones, as free curves in the plane.

#include "convert.h"
#include "lists.h"
#include "objects.h"

#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/plane.h>

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepLib.hxx>
#include <HLRAlgo_Projector.hxx>
#include <HLRBRep_Algo.hxx>
#include <HLRBRep_HLRToShape.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

namespace modeler {
namespace {

/// The system in which the view is made: its origin on the plane, its z axis towards the eye (against the
/// direction of sight), its x axis the plane's first axis as far as it is square to the sight.
bool viewSystem(const KoGeVector3d& direction, const KoGePlane& plane, gp_Ax2& system)
{
    if (direction.isZeroLength())
        return false;
    KoGePoint3d origin;
    KoGeVector3d first;
    KoGeVector3d second;
    plane.getCoordSystem(origin, first, second);
    const gp_Dir towardsEye(toVec(-direction));
    gp_Vec x = toVec(first);
    x -= gp_Vec(towardsEye) * x.Dot(gp_Vec(towardsEye));
    if (x.Magnitude() <= kResabs)
        x = gp_Vec(towardsEye).Crossed(std::abs(towardsEye.Z()) < 0.9 ? gp_Vec(0, 0, 1) : gp_Vec(1, 0, 0));
    system = gp_Ax2(toPnt(origin), towardsEye, gp_Dir(x));
    return true;
}

/// The edges of a compound of the view, taken from the view's system onto the plane, each a new free curve; a curve
/// the list has no room for throws.
void addEdges(const TopoDS_Shape& compound, const gp_Trsf& toPlane, Darray& curves)
{
    if (compound.IsNull())
        return;
    // The view's edges carry curves of its plane only; the library reads curves in space.
    BRepLib::BuildCurves3d(compound);
    const TopoDS_Shape placed = BRepBuilderAPI_Transform(compound, toPlane, true).Shape();
    for (TopExp_Explorer edges(placed, TopAbs_EDGE); edges.More(); edges.Next())
        handOrThrow(curves, new Curve(edges.Current()));
}

/// The view of the bodies: the algorithm after hiding, and the way back from the view's system to the plane.
Tarn::ErrorStatus makeView(Darray& bodies, const KoGeVector3d& direction, const KoGePlane& plane,
                           Handle(HLRBRep_Algo) & algorithm, gp_Trsf& toPlane)
{
    gp_Ax2 system;
    if (!viewSystem(direction, plane, system))
        return Tarn::eInvalidInput;
    algorithm = new HLRBRep_Algo();
    int added = 0;
    for (std::int32_t i = 0; i < bodies.length(); ++i) {
        Body* body = asBody(static_cast<ENTITY*>(bodies.at(i)));
        if (!body || body->shape.IsNull())
            continue;
        algorithm->Add(body->shape);
        ++added;
    }
    if (added == 0)
        return Tarn::eInvalidInput;
    algorithm->Projector(HLRAlgo_Projector(system));
    algorithm->Update();
    algorithm->Hide();
    // The view's coordinates are those of its system; the plane is its xy plane.
    toPlane.SetTransformation(gp_Ax3(system));
    toPlane.Invert();
    return Tarn::eOk;
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerFlattenAhl(Darray& bodies, const KoGeVector3d& direction,
                                                   const KoGePlane& plane, Darray& visible, Darray& hidden)
{
    // Every curve of both views, or none: a curve left out would leave a hole in the drawing of the view.
    DarrayRollback seen(visible, true);
    DarrayRollback unseen(hidden, true);
    const Tarn::ErrorStatus status = guarded([&] {
        Handle(HLRBRep_Algo) algorithm;
        gp_Trsf toPlane;
        if (const Tarn::ErrorStatus status = makeView(bodies, direction, plane, algorithm, toPlane);
            status != Tarn::eOk)
            return status;
        HLRBRep_HLRToShape view(algorithm);
        addEdges(view.VCompound(), toPlane, visible);
        addEdges(view.OutLineVCompound(), toPlane, visible);
        addEdges(view.HCompound(), toPlane, hidden);
        addEdges(view.OutLineHCompound(), toPlane, hidden);
        return Tarn::eOk;
    });
    return seen.answer(unseen.answer(status));
}

MODELER_EXPORT Tarn::ErrorStatus modelerTangentialEdgesAhl(Darray& bodies, const KoGeVector3d& direction,
                                                           const KoGePlane& plane, Darray& edges)
{
    DarrayRollback listed(edges, true);
    return listed.answer(guarded([&] {
        Handle(HLRBRep_Algo) algorithm;
        gp_Trsf toPlane;
        if (const Tarn::ErrorStatus status = makeView(bodies, direction, plane, algorithm, toPlane);
            status != Tarn::eOk)
            return status;
        HLRBRep_HLRToShape view(algorithm);
        addEdges(view.Rg1LineVCompound(), toPlane, edges);
        return Tarn::eOk;
    }));
}
