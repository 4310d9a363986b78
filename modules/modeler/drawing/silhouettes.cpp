// Silhouettes: where a curved face turns away from the eye, its normal square to the line of sight. They are
// found on a grid over each face's parameters, where the sign of (normal . sight) changes, and drawn per viewport
// as short polylines with the face's silhouette marker.

#include "convert.h"
#include "markers.h"
#include "objects.h"

#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepTools.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <array>
#include <vector>

class KoDbDatabase;

namespace modeler {
namespace {

constexpr int kCells = 48;

struct Sample
{
    gp_Pnt point;
    gp_Pnt2d uv;
    double facing = 0.0; // normal . line of sight
};

/// How the eye looks at points: along one direction, or from one point in perspective.
struct Sight
{
    bool perspective = false;
    gp_Pnt eye;
    gp_Vec direction;

    gp_Vec at(const gp_Pnt& p) const { return perspective ? gp_Vec(eye, p) : direction; }
};

// The segments of the zero line in one cell, from the crossings on its four sides.
void cellCrossings(const std::array<Sample, 4>& corners, std::vector<std::pair<Sample, Sample>>& segments)
{
    std::vector<Sample> crossings;
    for (int side = 0; side < 4; ++side) {
        const Sample& a = corners[static_cast<std::size_t>(side)];
        const Sample& b = corners[static_cast<std::size_t>((side + 1) % 4)];
        if ((a.facing < 0.0) == (b.facing < 0.0))
            continue;
        const double t = a.facing / (a.facing - b.facing);
        Sample cut;
        cut.point = gp_Pnt(a.point.XYZ() + (b.point.XYZ() - a.point.XYZ()) * t);
        cut.uv = gp_Pnt2d(a.uv.XY() + (b.uv.XY() - a.uv.XY()) * t);
        crossings.push_back(cut);
    }
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
        segments.emplace_back(crossings[i], crossings[i + 1]);
}

void drawFaceSilhouette(const TopoDS_Face& face, std::int32_t index, const Sight& sight, KoGiViewportDraw& draw)
{
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() == GeomAbs_Plane)
        return;
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    std::vector<Sample> grid(static_cast<std::size_t>((kCells + 1) * (kCells + 1)));
    for (int i = 0; i <= kCells; ++i)
        for (int j = 0; j <= kCells; ++j) {
            Sample& s = grid[static_cast<std::size_t>(i * (kCells + 1) + j)];
            s.uv = gp_Pnt2d(u0 + (u1 - u0) * i / kCells, v0 + (v1 - v0) * j / kCells);
            BRepLProp_SLProps props(surface, s.uv.X(), s.uv.Y(), 1, kResabs);
            s.point = props.Value();
            s.facing = props.IsNormalDefined() ? gp_Vec(props.Normal()).Dot(sight.at(s.point)) : 0.0;
        }
    std::vector<std::pair<Sample, Sample>> segments;
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j) {
            const auto at = [&](int a, int b) { return grid[static_cast<std::size_t>(a * (kCells + 1) + b)]; };
            cellCrossings({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, segments);
        }
    draw.subEntityTraits().setSelectionMarker(silhouetteMarkerOf(index, 1));
    for (const auto& [from, to] : segments) {
        const gp_Pnt2d middle((from.uv.XY() + to.uv.XY()) / 2.0);
        if (BRepClass_FaceClassifier(face, middle, kResabs).State() != TopAbs_IN)
            continue;
        const KoGePoint3d line[2] = {toPoint(from.point), toPoint(to.point)};
        (void)draw.geometry().polyline(2, line);
    }
}

} // namespace
} // namespace modeler

using namespace modeler;

// Answers whether any silhouette was looked for: a body without curved faces has none.
MODELER_EXPORT bool modelerViewportDraw(ENTITY* body, KoGiViewportDraw* draw, const KoCmEntityColor&, void*,
                                        std::int32_t, std::int32_t, std::int32_t, KoDbDatabase*)
{
    Body* object = asBody(body);
    if (!draw || !object || object->shape.IsNull())
        return false;
    bool drawn = false;
    (void)guarded([&] {
        KoGePoint3d eye;
        KoGePoint3d target;
        draw->viewport().getCameraLocation(eye);
        draw->viewport().getCameraTarget(target);
        Sight sight;
        sight.perspective = draw->viewport().isPerspective();
        sight.eye = toPnt(eye);
        sight.direction = gp_Vec(toPnt(eye), toPnt(target));
        if (!sight.perspective && sight.direction.Magnitude() <= kResnor)
            return Tarn::eDegenerateGeometry;
        const TopTools_IndexedMapOfShape& faces = object->map(Kind::face);
        for (std::int32_t i = 1; i <= faces.Extent(); ++i)
            drawFaceSilhouette(TopoDS::Face(faces(i)), i, sight, *draw);
        draw->subEntityTraits().setSelectionMarker(0);
        drawn = true;
        return Tarn::eOk;
    });
    return drawn;
}
