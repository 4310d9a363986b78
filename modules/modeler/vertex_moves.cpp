// Moving corners of a solid: the faces that meet at a moved vertex are made again through its new place, and the
// body is sewn together from them and the faces that stay.

#include "vertex_moves.h"

#include "convert.h"
#include "naming.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepTools.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PEquation.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include <functional>
#include <vector>

namespace modeler {
namespace {

/// A corner of a face's boundary loop, where it stands after the move, and whether the move took it.
struct Corner
{
    gp_Pnt point;
    bool moved = false;
};

using Loop = std::vector<Corner>;

/// A face to go into the moved body and the face of the body it comes from.
struct Piece
{
    TopoDS_Shape source;
    TopoDS_Face face;
};

/// The corners of a loop of straight edges in the face's order; false when an edge of it is not straight.
bool cornersOf(const TopoDS_Wire& wire, const TopoDS_Face& face, const TopTools_MapOfShape& moved, const gp_Trsf& move,
               Loop& loop)
{
    for (BRepTools_WireExplorer edges(wire, face); edges.More(); edges.Next()) {
        if (BRepAdaptor_Curve(edges.Current()).GetType() != GeomAbs_Line)
            return false;
        const TopoDS_Vertex& vertex = edges.CurrentVertex();
        Corner corner{BRep_Tool::Pnt(vertex), moved.Contains(vertex)};
        if (corner.moved)
            corner.point.Transform(move);
        loop.push_back(corner);
    }
    return loop.size() >= 3;
}

/// Whether the corners of the loops lie in one plane.
bool flat(const std::vector<Loop>& loops)
{
    std::vector<gp_Pnt> points;
    for (const Loop& loop : loops)
        for (const Corner& corner : loop)
            points.push_back(corner.point);
    TColgp_Array1OfPnt array(1, static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        array.SetValue(static_cast<int>(i) + 1, points[i]);
    return GProp_PEquation(array, kResabs).IsPlanar();
}

TopoDS_Wire polygonOf(const Loop& loop)
{
    BRepBuilderAPI_MakePolygon polygon;
    for (const Corner& corner : loop)
        polygon.Add(corner.point);
    polygon.Close();
    return polygon.IsDone() ? polygon.Wire() : TopoDS_Wire();
}

/// A flat face through the loops, the first outside; null when the corners make none (two of them meet).
TopoDS_Face faceThrough(const std::vector<Loop>& loops)
{
    for (const Loop& loop : loops)
        for (std::size_t i = 0; i < loop.size(); ++i)
            if (loop[i].point.Distance(loop[(i + 1) % loop.size()].point) <= kResabs)
                return {};
    const TopoDS_Wire outer = polygonOf(loops.front());
    if (outer.IsNull())
        return {};
    BRepBuilderAPI_MakeFace face(outer, true);
    for (std::size_t i = 1; i < loops.size() && face.IsDone(); ++i) {
        const TopoDS_Wire hole = polygonOf(loops[i]);
        if (hole.IsNull())
            return {};
        face.Add(hole);
    }
    return face.IsDone() ? face.Face() : TopoDS_Face();
}

/// The faces that a face of the body becomes. A face that no moved corner touches stays; a flat one of straight
/// edges is made again through its corners; one that a single moved corner takes out of its plane becomes the
/// triangle of that corner and its two neighbours, and the rest, which stays in the plane. False for anything
/// else: a curved face or edge at a moved corner, or several corners moving one loop out of its plane.
bool piecesOf(const TopoDS_Face& face, const TopTools_MapOfShape& moved, const gp_Trsf& move,
              std::vector<Piece>& pieces)
{
    bool touched = false;
    for (TopExp_Explorer vertices(face, TopAbs_VERTEX); vertices.More() && !touched; vertices.Next())
        touched = moved.Contains(vertices.Current());
    if (!touched) {
        pieces.push_back({face, face});
        return true;
    }
    if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Plane)
        return false;
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    std::vector<Loop> loops(1);
    if (outer.IsNull() || !cornersOf(outer, face, moved, move, loops.front()))
        return false;
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
        if (wires.Current().IsSame(outer))
            continue;
        loops.emplace_back();
        if (!cornersOf(TopoDS::Wire(wires.Current()), face, moved, move, loops.back()))
            return false;
    }
    if (flat(loops)) {
        const TopoDS_Face made = faceThrough(loops);
        if (made.IsNull())
            return false;
        pieces.push_back({face, made});
        return true;
    }
    const Loop& loop = loops.front();
    std::vector<std::size_t> movedAt;
    for (std::size_t i = 0; i < loop.size(); ++i)
        if (loop[i].moved)
            movedAt.push_back(i);
    if (loops.size() != 1 || movedAt.size() != 1 || loop.size() < 4)
        return false;
    const std::size_t k = movedAt.front();
    const std::size_t before = (k + loop.size() - 1) % loop.size();
    const std::size_t after = (k + 1) % loop.size();
    Loop rest;
    for (std::size_t i = 0; i < loop.size(); ++i)
        if (i != k)
            rest.push_back(loop[i]);
    const TopoDS_Face triangle = faceThrough({Loop{loop[before], loop[k], loop[after]}});
    const TopoDS_Face remainder = faceThrough({rest});
    if (triangle.IsNull() || remainder.IsNull())
        return false;
    pieces.push_back({face, triangle});
    pieces.push_back({face, remainder});
    return true;
}

/// The straight edge of the shape between two points, either way round; null when there is none.
TopoDS_Shape edgeBetween(const TopTools_IndexedMapOfShape& edges, const gp_Pnt& first, const gp_Pnt& second)
{
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        TopoDS_Vertex a;
        TopoDS_Vertex b;
        TopExp::Vertices(edge, a, b);
        if (a.IsNull() || b.IsNull())
            continue;
        const gp_Pnt p = BRep_Tool::Pnt(a);
        const gp_Pnt q = BRep_Tool::Pnt(b);
        if ((p.Distance(first) <= kResabs && q.Distance(second) <= kResabs) ||
            (p.Distance(second) <= kResabs && q.Distance(first) <= kResabs))
            return edge;
    }
    return {};
}

/// Where the faces that were made, and the edges of the body, went when the faces were put together into the result:
/// a face's image is itself when it went in as it was; an edge's is null when it has none of its own.
struct Images
{
    std::function<TopoDS_Shape(const TopoDS_Shape&)> face;
    std::function<TopoDS_Shape(const TopoDS_Shape&)> edge;
};

/// What became of the body's faces and edges: each face the pieces made of it, each edge the one of the result
/// that runs between its corners' new places, or its own image.
void recordMove(const TopoDS_Shape& body, const std::vector<Piece>& pieces, const Images& images,
                const TopoDS_Shape& result, const TopTools_MapOfShape& moved, const gp_Trsf& move,
                BRepTools_History& history)
{
    TopTools_IndexedMapOfShape resultFaces;
    TopTools_IndexedMapOfShape resultEdges;
    TopExp::MapShapes(result, TopAbs_FACE, resultFaces);
    TopExp::MapShapes(result, TopAbs_EDGE, resultEdges);
    for (const Piece& piece : pieces) {
        const TopoDS_Shape made = images.face(piece.face);
        if (!made.IsSame(piece.source) && resultFaces.Contains(made))
            history.AddModified(piece.source, made);
    }
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(body, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (resultEdges.Contains(edge))
            continue;
        if (const TopoDS_Shape image = images.edge(edge); !image.IsNull() && resultEdges.Contains(image)) {
            history.AddModified(edge, image);
            continue;
        }
        TopoDS_Vertex a;
        TopoDS_Vertex b;
        TopExp::Vertices(edge, a, b);
        TopoDS_Shape found;
        if (!a.IsNull() && !b.IsNull() && BRepAdaptor_Curve(edge).GetType() == GeomAbs_Line) {
            gp_Pnt p = BRep_Tool::Pnt(a);
            gp_Pnt q = BRep_Tool::Pnt(b);
            if (moved.Contains(a))
                p.Transform(move);
            if (moved.Contains(b))
                q.Transform(move);
            found = edgeBetween(resultEdges, p, q);
        }
        if (found.IsNull())
            history.Remove(edge);
        else
            history.AddModified(edge, found);
    }
}

/// The normal of a flat face, the way the face looks.
gp_Dir planeNormal(const TopoDS_Face& face)
{
    gp_Dir normal = BRepAdaptor_Surface(face).Plane().Axis().Direction();
    if (face.Orientation() == TopAbs_REVERSED)
        normal.Reverse();
    return normal;
}

/// The face that a face of a region becomes when the vertices move in its plane: the face itself when no moved
/// vertex touches it; null when a touched face has a curved edge, a vertex leaves the plane, or the loops turn
/// over or run into each other.
TopoDS_Face regionFaceAfter(const TopoDS_Face& face, const TopTools_MapOfShape& moved, const gp_Trsf& move)
{
    bool touched = false;
    for (TopExp_Explorer vertices(face, TopAbs_VERTEX); vertices.More() && !touched; vertices.Next())
        touched = moved.Contains(vertices.Current());
    if (!touched)
        return face;
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane)
        return {};
    const gp_Pln plane = surface.Plane();
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    // The loops as they stand and as the move leaves them.
    std::vector<Loop> before(1);
    std::vector<Loop> after(1);
    if (outer.IsNull() || !cornersOf(outer, face, {}, gp_Trsf(), before.front()) ||
        !cornersOf(outer, face, moved, move, after.front()))
        return {};
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
        if (wires.Current().IsSame(outer))
            continue;
        before.emplace_back();
        after.emplace_back();
        if (!cornersOf(TopoDS::Wire(wires.Current()), face, {}, gp_Trsf(), before.back()) ||
            !cornersOf(TopoDS::Wire(wires.Current()), face, moved, move, after.back()))
            return {};
    }
    for (const Loop& loop : after)
        for (const Corner& corner : loop)
            if (plane.Distance(corner.point) > kResabs)
                return {};
    const TopoDS_Face was = faceThrough(before);
    TopoDS_Face made = faceThrough(after);
    if (was.IsNull() || made.IsNull())
        return {};
    // The outline keeps the way it runs round, or the move turned it over.
    if (planeNormal(made).Dot(planeNormal(was)) < 0.0)
        return {};
    if (planeNormal(made).Dot(planeNormal(face)) < 0.0)
        made.Reverse();
    GProp_GProps area;
    BRepGProp::SurfaceProperties(made, area);
    if (area.Mass() <= kResabs * kResabs || !BRepCheck_Analyzer(made).IsValid())
        return {};
    return made;
}

} // namespace

Tarn::ErrorStatus moveVertices(Body& body, const std::vector<SubEntity*>& vertices, const gp_Trsf& move)
{
    if (body.form != BodyForm::solid || body.shape.IsNull() || vertices.empty())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopTools_MapOfShape moved;
        for (const SubEntity* vertex : vertices)
            moved.Add(vertex->shape);
        std::vector<Piece> pieces;
        for (TopExp_Explorer faces(body.shape, TopAbs_FACE); faces.More(); faces.Next())
            if (!piecesOf(TopoDS::Face(faces.Current()), moved, move, pieces))
                return Tarn::eGeneralModelingFailure;
        BRepBuilderAPI_Sewing sewing(kResabs);
        for (const Piece& piece : pieces)
            sewing.Add(piece.face);
        sewing.Perform();
        TopoDS_Shape shell;
        for (TopExp_Explorer shells(sewing.SewedShape(), TopAbs_SHELL); shells.More(); shells.Next()) {
            if (!shell.IsNull())
                return Tarn::eGeneralModelingFailure;
            shell = shells.Current();
        }
        if (shell.IsNull() || !BRep_Tool::IsClosed(shell))
            return Tarn::eGeneralModelingFailure;
        BRepBuilderAPI_MakeSolid making(TopoDS::Shell(shell));
        if (!making.IsDone())
            return Tarn::eGeneralModelingFailure;
        TopoDS_Solid solid = making.Solid();
        BRepLib::OrientClosedSolid(solid);
        GProp_GProps volume;
        BRepGProp::VolumeProperties(solid, volume);
        if (!BRepCheck_Analyzer(solid).IsValid() || volume.Mass() <= kResabs)
            return Tarn::eGeneralModelingFailure;
        BRepTools_History history;
        const Images images{
            [&](const TopoDS_Shape& face) { return sewing.IsModified(face) ? sewing.Modified(face) : face; },
            [&](const TopoDS_Shape& edge) {
                return sewing.IsModifiedSubShape(edge) ? sewing.ModifiedSubShape(edge) : TopoDS_Shape();
            }};
        recordMove(body.shape, pieces, images, solid, moved, move, history);
        body.names = carriedNames(body.names, history, solid);
        body.partAttributes = carriedAttributes(partsWithAttributes(body), history, solid);
        body.setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

Tarn::ErrorStatus moveRegionEdges(Body& body, const std::vector<SubEntity*>& edges, const gp_Trsf& move)
{
    if (body.form != BodyForm::region || body.shape.IsNull() || edges.empty())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopTools_MapOfShape moved;
        for (const SubEntity* edge : edges)
            for (TopExp_Explorer vertices(edge->shape, TopAbs_VERTEX); vertices.More(); vertices.Next())
                moved.Add(vertices.Current());
        std::vector<Piece> pieces;
        BRepTools_ReShape reshape;
        for (TopExp_Explorer faces(body.shape, TopAbs_FACE); faces.More(); faces.Next()) {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            const TopoDS_Face made = regionFaceAfter(face, moved, move);
            if (made.IsNull())
                return Tarn::eGeneralModelingFailure;
            pieces.push_back({face, made});
            if (!made.IsSame(face))
                reshape.Replace(face, made);
        }
        const TopoDS_Shape result = reshape.Apply(body.shape);
        if (result.IsNull() || !BRepCheck_Analyzer(result).IsValid())
            return Tarn::eGeneralModelingFailure;
        BRepTools_History history;
        const Images images{[](const TopoDS_Shape& face) { return face; },
                            [](const TopoDS_Shape&) { return TopoDS_Shape(); }};
        recordMove(body.shape, pieces, images, result, moved, move, history);
        body.names = carriedNames(body.names, history, result);
        body.partAttributes = carriedAttributes(partsWithAttributes(body), history, result);
        body.setShape(result, BodyForm::region);
        return Tarn::eOk;
    });
}

} // namespace modeler
