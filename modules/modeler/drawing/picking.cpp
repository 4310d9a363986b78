// Picking with a ray: the faces that it passes through and the edges within a radius of it, nearest first.

#include "convert.h"
#include "lists.h"
#include "objects.h"

#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/arrays.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace modeler;

// Each face hit and each edge passed within the radius goes to the list with the ray's parameter there, the
// list ordered by that parameter.
MODELER_EXPORT Tarn::ErrorStatus modelerRayTestBody(const KoGePoint3d& point, const KoGeVector3d& direction,
                                                    double radius, BODY* body, Darray& entities,
                                                    KoGeDoubleArray& params)
{
    Body* object = asBody(body);
    const gp_Vec along = toVec(direction);
    // A ray from or along a point that is not finite, or of a width that is not, sends the kernel's intersector
    // round for ever.
    const bool finite = std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z) &&
                        std::isfinite(along.Magnitude()) && std::isfinite(radius);
    if (!object || object->shape.IsNull() || !finite || along.Magnitude() <= kResnor || radius < 0.0)
        return Tarn::eGeneralModelingFailure;
    // Every hit with its parameter, or none.
    DarrayRollback listed(entities, false);
    const std::int32_t paramsBefore = params.length();
    const Tarn::ErrorStatus status = listed.answer(guarded([&] {
        const gp_Lin ray(toPnt(point), gp_Dir(along));
        std::vector<std::pair<double, ENTITY*>> hits;
        IntCurvesFace_ShapeIntersector faces;
        faces.Load(object->shape, kResabs);
        faces.Perform(ray, 0.0, RealLast());
        for (std::int32_t i = 1; faces.IsDone() && i <= faces.NbPnt(); ++i)
            if (SubEntity* face = object->subEntityOf(Kind::face, faces.Face(i)))
                hits.emplace_back(faces.WParameter(i), face);
        // The edges are measured against the ray cut to a length that reaches past the body.
        Bnd_Box bounds;
        BRepBndLib::Add(object->shape, bounds);
        const double reach = toPnt(point).Distance(bounds.CornerMin()) + toPnt(point).Distance(bounds.CornerMax());
        const TopoDS_Edge probe = BRepBuilderAPI_MakeEdge(ray, 0.0, reach + 1.0).Edge();
        const TopTools_IndexedMapOfShape& edges = object->map(Kind::edge);
        for (std::int32_t i = 1; i <= edges.Extent(); ++i) {
            BRepExtrema_DistShapeShape distance(probe, edges(i));
            if (!distance.IsDone() || distance.NbSolution() == 0 || distance.Value() > radius + kResabs)
                continue;
            const double t = gp_Vec(toPnt(point), distance.PointOnShape1(1)).Dot(gp_Vec(ray.Direction()));
            hits.emplace_back(t, object->subEntity(Kind::edge, i));
        }
        std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [t, entity] : hits) {
            addOrThrow(entities, entity);
            if (params.append(t) < 0)
                throw std::bad_alloc();
        }
        return Tarn::eOk;
    }));
    if (status != Tarn::eOk)
        params.setLogicalLength(paramsBefore);
    return status;
}
