// Drawing bodies: every edge as a polyline, the isolines of curved faces in wireframe, and for shading and rendering
// every face as a shell of the kernel's triangles, each with the marker of its sub-entity so that a pick leads back
// to it.

#include "convert.h"
#include "markers.h"
#include "objects.h"

#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include "entities/modeler_base/modeler_geometry_imp.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>
#include <vector>

class KoDbDatabase;

namespace modeler {
namespace {

// The chord deviation of drawn curves and triangles, against the body's size.
constexpr double kRelativeDeflection = 2e-3;
constexpr double kAngularDeflection = 0.2;

double sizeOf(const TopoDS_Shape& shape)
{
    Bnd_Box bounds;
    BRepBndLib::Add(shape, bounds);
    return bounds.IsVoid() ? 0.0 : std::sqrt(bounds.SquareExtent());
}

void drawEdges(Body& body, KoGiWorldDraw& draw, double deflection)
{
    const TopTools_IndexedMapOfShape& edges = body.map(Kind::edge);
    for (std::int32_t i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (BRep_Tool::Degenerated(edge))
            continue;
        const BRepAdaptor_Curve curve(edge);
        GCPnts_TangentialDeflection samples(curve, kAngularDeflection, deflection);
        std::vector<KoGePoint3d> points;
        for (std::int32_t k = 1; k <= samples.NbPoints(); ++k)
            points.push_back(toPoint(samples.Value(k)));
        if (points.size() < 2)
            continue;
        draw.subEntityTraits().setSelectionMarker(markerOf(Kind::edge, i));
        (void)draw.geometry().polyline(static_cast<std::uint32_t>(points.size()), points.data());
    }
}

// The isolines of the curved faces: lines of constant u and of constant v, as many as the surface's display
// asks for or else as the draw does, inside the face only, each run drawn with the face's marker.
void drawIsolines(Body& body, KoGiWorldDraw& draw, void* cache)
{
    std::uint32_t uCount = draw.numberOfIsolines();
    std::uint32_t vCount = uCount;
    (void)displayIsolines(cache, uCount, vCount);
    if (uCount == 0 && vCount == 0)
        return;
    constexpr int kSamples = 64;
    const TopTools_IndexedMapOfShape& faces = body.map(Kind::face);
    for (std::int32_t i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(faces(i));
        BRepAdaptor_Surface surface(face);
        if (surface.GetType() == GeomAbs_Plane)
            continue;
        double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        BRepTools::UVBounds(face, u0, u1, v0, v1);
        draw.subEntityTraits().setSelectionMarker(markerOf(Kind::face, i));
        for (const bool alongU : {true, false}) {
            // A line along u keeps v fixed: it is one of the v isolines.
            const std::uint32_t count = alongU ? vCount : uCount;
            for (std::uint32_t k = 1; k <= count; ++k) {
                const double fixed = alongU ? v0 + (v1 - v0) * k / (count + 1) : u0 + (u1 - u0) * k / (count + 1);
                std::vector<KoGePoint3d> run;
                const auto flush = [&] {
                    if (run.size() >= 2)
                        (void)draw.geometry().polyline(static_cast<std::uint32_t>(run.size()), run.data());
                    run.clear();
                };
                for (int s = 0; s <= kSamples; ++s) {
                    const double moving = alongU ? u0 + (u1 - u0) * s / kSamples : v0 + (v1 - v0) * s / kSamples;
                    const gp_Pnt2d uv = alongU ? gp_Pnt2d(moving, fixed) : gp_Pnt2d(fixed, moving);
                    if (BRepClass_FaceClassifier(face, uv, kResabs).State() == TopAbs_OUT) {
                        flush();
                        continue;
                    }
                    run.push_back(toPoint(surface.Value(uv.X(), uv.Y())));
                }
                flush();
            }
        }
    }
}

void drawFaces(Body& body, KoGiWorldDraw& draw, double deflection)
{
    BRepMesh_IncrementalMesh mesh(body.shape, deflection, false, kAngularDeflection, false);
    const TopTools_IndexedMapOfShape& faces = body.map(Kind::face);
    for (std::int32_t i = 1; i <= faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(faces(i));
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
        if (triangles.IsNull() || triangles->NbTriangles() == 0)
            continue;
        std::vector<KoGePoint3d> vertices;
        for (std::int32_t k = 1; k <= triangles->NbNodes(); ++k)
            vertices.push_back(toPoint(triangles->Node(k).Transformed(location.Transformation())));
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        std::vector<std::int32_t> list;
        for (std::int32_t k = 1; k <= triangles->NbTriangles(); ++k) {
            std::int32_t a = 0, b = 0, c = 0;
            triangles->Triangle(k).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            list.insert(list.end(), {3, a - 1, b - 1, c - 1});
        }
        draw.subEntityTraits().setSelectionMarker(markerOf(Kind::face, i));
        (void)draw.geometry().shell(static_cast<std::uint32_t>(vertices.size()), vertices.data(),
                                    static_cast<std::uint32_t>(list.size()), list.data());
    }
}

// Answers whether something was drawn. The faces are drawn for shading and rendering, and always for a region
// that is to be filled.
bool drawBody(Body* body, KoGiWorldDraw& draw, void* cache, std::int32_t region)
{
    if (!body || body->shape.IsNull())
        return false;
    bool drawn = false;
    (void)guarded([&] {
        const double deflection = sizeOf(body->shape) * kRelativeDeflection;
        if (deflection <= 0.0)
            return Tarn::eDegenerateGeometry;
        const bool shaded = draw.regenType() == kKoGiHideOrShadeCommand || draw.regenType() == kKoGiRenderCommand;
        if (shaded || (region && body->form == BodyForm::region))
            drawFaces(*body, draw, deflection);
        drawEdges(*body, draw, deflection);
        if (!shaded && body->form != BodyForm::region)
            drawIsolines(*body, draw, cache);
        draw.subEntityTraits().setSelectionMarker(0);
        drawn = true;
        return Tarn::eOk;
    });
    return drawn;
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT bool modelerWorldDraw(KoGiWorldDraw* draw, const KoCmEntityColor&, const KoDbImpEntity* entity,
                                     void* cache, void*, std::int32_t region, std::int32_t, std::int32_t, KoDbDatabase*)
{
    if (!draw || !entity)
        return false;
    const auto* geometry = static_cast<const KoDbImpModelerGeometry*>(entity);
    return drawBody(geometry->modelerEnabled() ? asBody(geometry->entity()) : nullptr, *draw, cache, region);
}

// A body that no entity holds, such as that of a history node, drawn the same way.
MODELER_EXPORT bool modelerDrawBodyEntry(BODY* body, KoGiWorldDraw* draw, const KoCmEntityColor&, const KoDbObjectId&,
                                         void* cache, void*, std::int32_t region, std::int32_t, std::int32_t,
                                         KoDbDatabase*)
{
    return draw && drawBody(asBody(body), *draw, cache, region);
}

// Drawings of this modeler give vertices no markers (only edges and faces are drawn), so there are none to turn
// off: the entry is there so that the library's request is answered, and it changes nothing.
MODELER_EXPORT void modelerDisableVertexMarkersEntry() {}

// This modeler keeps no faster, coarser way of drawing to turn on: it answers 0, none turned on, as the library
// does without the entry.
MODELER_EXPORT std::int32_t modelerEnablePqtOptimizationsEntry()
{
    return 0;
}
