// Solids swept from regions: extruded (with a taper), revolved about an axis, swept along a path, and lofted
// through sections; and the bodies of profiles (regions or wires) swept along a vector or a path, revolved or
// lofted under the options of the library, solid from a closed profile when asked, sheets otherwise.

#include "convert.h"
#include "objects.h"
#include "regions.h"

#include <kodb/foundation/basics/darray.h>
#include <kodb/solids/entities/sweep_options.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepLib.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>

#include <ElCLib.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace modeler {

TopoDS_Wire pathWire(ENTITY* path)
{
    const TopoDS_Shape shape = shapeOf(path);
    if (shape.IsNull())
        return {};
    if (shape.ShapeType() == TopAbs_EDGE)
        return BRepBuilderAPI_MakeWire(TopoDS::Edge(shape)).Wire();
    TopExp_Explorer wires(shape, TopAbs_WIRE);
    if (!wires.More())
        return {};
    return TopoDS::Wire(wires.Current());
}

namespace {

// A draft remakes every face and edge of the prism it leans; its list of modified shapes tells only of faces, while
// the shape it made of each part is known for edges too.
struct DraftRecord
{
    BRepOffsetAPI_DraftAngle& maker;
    TopTools_ListOfShape made;
    bool IsDeleted(const TopoDS_Shape&) { return false; }
    const TopTools_ListOfShape& Modified(const TopoDS_Shape& shape)
    {
        made.Clear();
        const TopoDS_Shape image = maker.ModifiedShape(shape);
        if (!image.IsNull() && !image.IsSame(shape))
            made.Append(image);
        return made;
    }
};

} // namespace

TopoDS_Shape draftedPrism(const TopoDS_Face& face, const gp_Dir& along, double length, double angle, HeldParts* parts)
{
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane)
        return {};
    BRepPrimAPI_MakePrism straight(face, gp_Vec(along) * length);
    const TopoDS_Shape& prism = straight.Shape();
    if (parts) {
        SweepRecord<BRepPrimAPI_MakePrism> swept{straight, {}, {}};
        *parts = carriedParts(*parts, swept);
    }
    BRepOffsetAPI_DraftAngle draft(prism);
    const gp_Pln neutral(surface.Plane().Location(), along);
    for (TopExp_Explorer sides(prism, TopAbs_FACE); sides.More(); sides.Next()) {
        if (sides.Current().IsSame(straight.FirstShape()) || sides.Current().IsSame(straight.LastShape()))
            continue;
        draft.Add(TopoDS::Face(sides.Current()), along, angle, neutral);
        if (!draft.AddDone())
            return {};
    }
    draft.Build();
    if (!draft.IsDone())
        return {};
    if (parts) {
        DraftRecord drafted{draft, {}};
        *parts = carriedParts(*parts, drafted);
    }
    return draft.Shape();
}

namespace {

bool finite(const KoGeVector3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const KoGePoint3d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A swept solid that encloses room: valid, and thicker on average (its volume over its area) than the resolution.
// A profile swept within its own plane encloses none, while a long thin bar is as sound as a cube; a solid whose
// faces look inwards is turned outwards.
bool soundSweep(TopoDS_Shape& solid, bool analyse = true)
{
    if (solid.IsNull() || (analyse && !BRepCheck_Analyzer(solid).IsValid()))
        return false;
    GProp_GProps volume;
    BRepGProp::VolumeProperties(solid, volume);
    GProp_GProps area;
    BRepGProp::SurfaceProperties(solid, area);
    if (volume.Mass() < 0.0)
        solid.Reverse();
    return area.Mass() > 0.0 && std::abs(volume.Mass()) > kResabs * area.Mass();
}

/// The region's one face; null when the region has none or several.
TopoDS_Face singleFace(const Body* region)
{
    if (!region || region->form != BodyForm::region)
        return {};
    TopExp_Explorer faces(region->shape, TopAbs_FACE);
    if (!faces.More())
        return {};
    const TopoDS_Face face = TopoDS::Face(faces.Current());
    faces.Next();
    return faces.More() ? TopoDS_Face() : face;
}

/// The record of a face swept along a path as attributes read it: the face becomes the two ends of the pipe, each
/// of its edges the edges where the side it swept meets either end.
struct PipeRecord
{
    BRepOffsetAPI_MakePipe& maker;
    TopoDS_Edge firstSpan;
    TopoDS_Edge lastSpan;
    TopTools_ListOfShape ends;

    bool IsDeleted(const TopoDS_Shape&) { return false; }
    const TopTools_ListOfShape& Modified(const TopoDS_Shape& shape)
    {
        ends.Clear();
        const TopoDS_Shape first = maker.FirstShape();
        const TopoDS_Shape last = maker.LastShape();
        if (shape.ShapeType() == TopAbs_FACE) {
            for (const TopoDS_Shape& made : {first, last})
                if (!made.IsNull())
                    ends.Append(made);
            return ends;
        }
        if (shape.ShapeType() != TopAbs_EDGE)
            return ends;
        const std::pair<TopoDS_Edge, TopoDS_Shape> atEnds[] = {{firstSpan, first}, {lastSpan, last}};
        for (const auto& [span, cap] : atEnds) {
            if (span.IsNull() || cap.IsNull())
                continue;
            const TopoDS_Shape side = maker.Generated(span, shape);
            if (side.IsNull())
                continue;
            TopTools_IndexedMapOfShape capEdges;
            TopExp::MapShapes(cap, TopAbs_EDGE, capEdges);
            for (TopExp_Explorer edges(side, TopAbs_EDGE); edges.More(); edges.Next())
                if (capEdges.Contains(edges.Current()) && (ends.IsEmpty() || !ends.First().IsSame(edges.Current()))) {
                    ends.Append(edges.Current());
                    break;
                }
        }
        return ends;
    }
};

/// The outer wire of a section: a region's outer boundary, a wire body's wire, or an edge as a wire.
TopoDS_Shape sectionOf(ENTITY* entity)
{
    const TopoDS_Shape shape = shapeOf(entity);
    // A solid has no one outline to pass through.
    const Body* body = asBody(entity);
    if (shape.IsNull() || (body && body->form == BodyForm::solid))
        return {};
    TopExp_Explorer faces(shape, TopAbs_FACE);
    if (faces.More())
        return BRepTools::OuterWire(TopoDS::Face(faces.Current()));
    if (shape.ShapeType() == TopAbs_VERTEX)
        return shape;
    return pathWire(entity);
}

// The region lies wholly on one side of the axis: points along its edges, measured across the axis within the
// region's plane, do not change sign. Edges on the axis itself are allowed.
bool axisClearsRegion(const TopoDS_Shape& region, const gp_Pnt& point, const gp_Dir& axis)
{
    gp_Pnt at;
    gp_Dir normal;
    if (!regionPlane(region, at, normal))
        return false;
    const gp_Vec across = gp_Vec(normal).Crossed(gp_Vec(axis));
    if (across.Magnitude() <= kResnor)
        return false; // an axis square to the region's plane meets it in a point
    const gp_Vec unit = across.Normalized();
    constexpr int kSamples = 32;
    bool below = false;
    bool above = false;
    for (TopExp_Explorer edges(region, TopAbs_EDGE); edges.More(); edges.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edges.Current()));
        for (int i = 0; i <= kSamples; ++i) {
            const double t = curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / kSamples;
            const double side = gp_Vec(point, curve.Value(t)).Dot(unit);
            below = below || side < -kResabs;
            above = above || side > kResabs;
        }
    }
    return !(below && above);
}

// The body that a pipe shell through sections makes: a solid when asked for (every section closed or an end point),
// a sheet otherwise.
Tarn::ErrorStatus finishShell(BRepOffsetAPI_MakePipeShell& shell, bool closed, BODY*& body)
{
    shell.Build();
    if (!shell.IsDone())
        return Tarn::eGeneralModelingFailure;
    if (!closed) {
        body = newBody(shell.Shape(), BodyForm::sheet);
        return Tarn::eOk;
    }
    if (!shell.MakeSolid())
        return Tarn::eGeneralModelingFailure;
    TopoDS_Shape solid = shell.Shape();
    if (!soundSweep(solid))
        return Tarn::eGeneralModelingFailure;
    body = newBody(solid, BodyForm::solid);
    return Tarn::eOk;
}

// Adds the sections in order; end points only at the ends. False for a section that is neither.
bool addSections(BRepOffsetAPI_MakePipeShell& shell, Darray& crossSections, bool& closed)
{
    closed = true;
    for (std::int32_t i = 0; i < crossSections.length(); ++i) {
        const TopoDS_Shape section = sectionOf(static_cast<ENTITY*>(crossSections[i]));
        if (section.IsNull())
            return false;
        if (section.ShapeType() == TopAbs_VERTEX) {
            if (i != 0 && i != crossSections.length() - 1)
                return false;
        } else {
            closed = closed && TopoDS::Wire(section).Closed();
        }
        shell.Add(section, false, false);
    }
    return true;
}

// Between its sections the loft follows the path: each section keeps its place, and the surfaces run along the
// path from one to the next.
Tarn::ErrorStatus loftAlongPath(Darray& crossSections, ENTITY* path, bool solid, BODY*& body)
{
    const TopoDS_Wire spine = pathWire(path);
    if (spine.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepOffsetAPI_MakePipeShell shell(spine);
        bool closed = true;
        if (!addSections(shell, crossSections, closed))
            return Tarn::eInvalidInput;
        return finishShell(shell, closed && solid, body);
    });
}

// The shape that a profile sweeps: for a solid, the face of a one-face region or of a closed planar wire; for a
// sheet, a region's outer wire or the wire itself. Null for a solid body, several faces, or an open wire asked to
// give a solid.
TopoDS_Shape profileShape(ENTITY* profile, bool solid)
{
    const TopoDS_Shape shape = shapeOf(profile);
    const Body* body = asBody(profile);
    if (shape.IsNull() || (body && body->form == BodyForm::solid))
        return {};
    TopExp_Explorer faces(shape, TopAbs_FACE);
    if (faces.More()) {
        const TopoDS_Face face = TopoDS::Face(faces.Current());
        faces.Next();
        if (faces.More())
            return {};
        return solid ? TopoDS_Shape(face) : TopoDS_Shape(BRepTools::OuterWire(face));
    }
    const TopoDS_Wire wire = pathWire(profile);
    if (wire.IsNull() || !solid)
        return wire;
    if (!BRep_Tool::IsClosed(wire))
        return {};
    BRepBuilderAPI_MakeFace face(wire, true);
    return face.IsDone() ? TopoDS_Shape(face.Face()) : TopoDS_Shape();
}

// An open wire closed to an axis: its two ends joined to their feet on the axis, and the feet to each other where
// they differ. The wire as it is when both ends lie on the axis already and meet.
TopoDS_Wire closedToAxis(const TopoDS_Wire& wire, const gp_Ax1& axis)
{
    TopoDS_Vertex first;
    TopoDS_Vertex last;
    TopExp::Vertices(wire, first, last);
    if (first.IsNull() || last.IsNull())
        return {};
    const gp_Lin line(axis);
    const gp_Pnt start = BRep_Tool::Pnt(first);
    const gp_Pnt end = BRep_Tool::Pnt(last);
    const gp_Pnt startFoot = ElCLib::Value(ElCLib::Parameter(line, start), line);
    const gp_Pnt endFoot = ElCLib::Value(ElCLib::Parameter(line, end), line);
    BRepBuilderAPI_MakeWire closed(wire);
    auto join = [&closed](const gp_Pnt& from, const gp_Pnt& to) {
        if (from.Distance(to) > kResabs)
            closed.Add(BRepBuilderAPI_MakeEdge(from, to).Edge());
    };
    join(end, endFoot);
    join(endFoot, startFoot);
    join(startFoot, start);
    return closed.IsDone() ? closed.Wire() : TopoDS_Wire();
}

// The body of a sweep: a sound solid when a solid was asked for, the sheet as it came otherwise.
Tarn::ErrorStatus sweptBody(TopoDS_Shape shape, bool solid, BODY*& body)
{
    if (shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    if (solid) {
        if (!soundSweep(shape))
            return Tarn::eGeneralModelingFailure;
        body = newBody(shape, BodyForm::solid);
        return Tarn::eOk;
    }
    if (!BRepCheck_Analyzer(shape).IsValid())
        return Tarn::eGeneralModelingFailure;
    body = newBody(shape, BodyForm::sheet);
    return Tarn::eOk;
}

// The faces of a new swept body that are the sweep's first and last shapes, kept as its caps: a face swept by a
// prism, pipe, turn or loft stays the face where it began and gives the face where it ended. A sweep may hand back
// its first shape placed otherwise than the result's face of the same surface, while the last can share the first's
// surface in another place: the face that is the very shape is taken first, one of the same surface otherwise.
TopoDS_Shape capOf(const Body& body, const TopoDS_Shape& end, const TopoDS_Shape& other)
{
    if (end.IsNull() || end.ShapeType() != TopAbs_FACE)
        return {};
    TopoDS_Shape partner;
    for (TopExp_Explorer faces(body.shape, TopAbs_FACE); faces.More(); faces.Next()) {
        if (faces.Current().IsSame(end))
            return faces.Current();
        if (partner.IsNull() && faces.Current().IsPartner(end) && !faces.Current().IsSame(other))
            partner = faces.Current();
    }
    return partner;
}

Tarn::ErrorStatus withCaps(Tarn::ErrorStatus status, BODY* const& made, const TopoDS_Shape& first,
                           const TopoDS_Shape& last)
{
    Body* body = asBody(made);
    if (status != Tarn::eOk || !body)
        return status;
    body->endCap = capOf(*body, last, TopoDS_Shape());
    body->startCap = capOf(*body, first, body->endCap);
    return status;
}

// A profile swept along the path at one angle to a direction: the kernel's pipe shell with the direction as its
// fixed binormal. A face is swept by its outline, closed into a solid, with its holes swept alike and cut out.
// The shapes where the sweep began and ended come back in first and last; a null shape when it failed.
// Whether the path runs nowhere near along the reference direction: the profile is held at one angle to the
// reference across the path, which has no meaning where the path turns along it (the kernel then spins the profile
// about the path and folds the sweep into itself).
bool pathStaysAcross(const TopoDS_Wire& spine, const gp_Dir& reference)
{
    constexpr int kSamples = 64;
    const double nearest = std::sin(5.0 * std::numbers::pi / 180.0);
    for (TopExp_Explorer edges(spine, TopAbs_EDGE); edges.More(); edges.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edges.Current()));
        const double first = curve.FirstParameter();
        const double last = curve.LastParameter();
        for (int i = 0; i <= kSamples; ++i) {
            gp_Pnt point;
            gp_Vec tangent;
            curve.D1(first + (last - first) * i / kSamples, point, tangent);
            if (tangent.Magnitude() > kResnor && gp_Vec(reference).Crossed(tangent.Normalized()).Magnitude() < nearest)
                return false;
        }
    }
    return true;
}

TopoDS_Shape sweptWithReference(const TopoDS_Wire& spine, const TopoDS_Shape& profile, const gp_Dir& reference,
                                BRepBuilderAPI_TransitionMode transition, TopoDS_Shape& first, TopoDS_Shape& last)
{
    const auto sweep = [&](const TopoDS_Wire& wire, bool solid, TopoDS_Shape* start, TopoDS_Shape* end) {
        BRepOffsetAPI_MakePipeShell shell(spine);
        shell.SetMode(reference);
        shell.SetTransitionMode(transition);
        shell.Add(wire, false, false);
        shell.Build();
        if (!shell.IsDone() || (solid && !shell.MakeSolid()))
            return TopoDS_Shape();
        if (start)
            *start = shell.FirstShape();
        if (end)
            *end = shell.LastShape();
        return shell.Shape();
    };
    if (profile.ShapeType() != TopAbs_FACE)
        return sweep(TopoDS::Wire(profile), false, &first, &last);
    const TopoDS_Face& face = TopoDS::Face(profile);
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    TopoDS_Shape solid = sweep(outer, true, &first, &last);
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More() && !solid.IsNull(); wires.Next()) {
        if (wires.Current().IsSame(outer))
            continue;
        const TopoDS_Shape hole = sweep(TopoDS::Wire(wires.Current()), true, nullptr, nullptr);
        if (hole.IsNull())
            return {};
        BRepAlgoAPI_Cut cut(solid, hole);
        if (!cut.IsDone())
            return {};
        for (TopoDS_Shape* cap : {&first, &last})
            if (!cap->IsNull() && !cut.Modified(*cap).IsEmpty())
                *cap = cut.Modified(*cap).First();
        solid = cut.Shape();
    }
    return solid;
}

// The image of an edge under an affine map, exact for segments, circles and ellipses: the image of an ellipse is
// the ellipse whose conjugate semi-diameters are the images of its axes, whose principal axes are found from them.
// Other curves go through the general transform, which maps their poles. Null when the image is degenerate.
TopoDS_Edge carriedEdge(const TopoDS_Edge& edge, const gp_GTrsf& carry)
{
    const BRepAdaptor_Curve curve(edge);
    const double first = curve.FirstParameter();
    const double last = curve.LastParameter();
    const auto pointImage = [&carry](const gp_Pnt& point) {
        gp_XYZ moved = point.XYZ();
        carry.Transforms(moved);
        return gp_Pnt(moved);
    };
    const auto vectorImage = [&carry](const gp_Vec& vector) { return gp_Vec(carry.VectorialPart() * vector.XYZ()); };
    TopoDS_Edge made;
    if (curve.GetType() == GeomAbs_Line) {
        made = BRepBuilderAPI_MakeEdge(pointImage(curve.Value(first)), pointImage(curve.Value(last))).Edge();
    } else if (curve.GetType() == GeomAbs_Circle || curve.GetType() == GeomAbs_Ellipse) {
        const bool round = curve.GetType() == GeomAbs_Circle;
        const gp_Ax2 frame = round ? curve.Circle().Position() : curve.Ellipse().Position();
        const double major = round ? curve.Circle().Radius() : curve.Ellipse().MajorRadius();
        const double minor = round ? major : curve.Ellipse().MinorRadius();
        // The curve is c + a cos t + b sin t, and its image c' + a' cos t + b' sin t.
        const gp_Pnt centre = pointImage(frame.Location());
        const gp_Vec a = vectorImage(gp_Vec(frame.XDirection()) * major);
        const gp_Vec b = vectorImage(gp_Vec(frame.YDirection()) * minor);
        const double shift = 0.5 * std::atan2(2.0 * a.Dot(b), a.SquareMagnitude() - b.SquareMagnitude());
        gp_Vec u = a * std::cos(shift) + b * std::sin(shift);
        gp_Vec v = b * std::cos(shift) - a * std::sin(shift);
        double start = first - shift;
        if (v.Magnitude() > u.Magnitude()) {
            const gp_Vec longer = v;
            v = -u;
            u = longer;
            start -= std::numbers::pi / 2.0;
        }
        const gp_Vec normal = u.Crossed(v);
        if (v.Magnitude() <= kResabs || normal.Magnitude() <= kResnor)
            return {};
        const gp_Ax2 placed(centre, gp_Dir(normal), gp_Dir(u));
        const double end = start + (last - first);
        if (u.Magnitude() - v.Magnitude() <= kResabs * 1e-3)
            made = BRepBuilderAPI_MakeEdge(gp_Circ(placed, u.Magnitude()), start, end).Edge();
        else
            made = BRepBuilderAPI_MakeEdge(gp_Elips(placed, u.Magnitude(), v.Magnitude()), start, end).Edge();
    } else {
        const TopoDS_Shape general = BRepBuilderAPI_GTransform(edge.Oriented(TopAbs_FORWARD), carry, true).Shape();
        if (general.IsNull() || general.ShapeType() != TopAbs_EDGE)
            return {};
        made = TopoDS::Edge(general);
    }
    if (made.IsNull())
        return {};
    return edge.Orientation() == TopAbs_REVERSED ? TopoDS::Edge(made.Reversed()) : made;
}

TopoDS_Wire carriedWire(const TopoDS_Wire& wire, const gp_GTrsf& carry)
{
    BRepBuilderAPI_MakeWire made;
    for (BRepTools_WireExplorer edges(wire); edges.More(); edges.Next()) {
        const TopoDS_Edge edge = carriedEdge(edges.Current(), carry);
        if (edge.IsNull())
            return {};
        made.Add(edge);
        if (!made.IsDone())
            return {};
    }
    return made.IsDone() ? made.Wire() : TopoDS_Wire();
}

/// A wire or a flat face under an affine map that keeps the orientation, its curves as exact as they were.
TopoDS_Shape carriedProfile(const TopoDS_Shape& profile, const gp_GTrsf& carry)
{
    if (profile.ShapeType() == TopAbs_WIRE)
        return carriedWire(TopoDS::Wire(profile), carry);
    if (profile.ShapeType() != TopAbs_FACE)
        return {};
    const TopoDS_Face& face = TopoDS::Face(profile);
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    const TopoDS_Wire carriedOuter = carriedWire(outer, carry);
    if (carriedOuter.IsNull())
        return {};
    BRepBuilderAPI_MakeFace made(carriedOuter, true);
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More() && made.IsDone(); wires.Next()) {
        if (wires.Current().IsSame(outer))
            continue;
        const TopoDS_Wire hole = carriedWire(TopoDS::Wire(wires.Current()), carry);
        if (hole.IsNull())
            return {};
        made.Add(hole);
    }
    if (!made.IsDone() || !BRepCheck_Analyzer(made.Face()).IsValid())
        return {};
    return made.Face();
}

// Whether the path turns sharply where one of its edges meets the next, the last and the first of a closed path
// included.
bool pathHasCorner(const TopoDS_Wire& spine)
{
    const auto tangentAt = [](const TopoDS_Edge& edge, bool atStart) {
        const BRepAdaptor_Curve curve(edge);
        const bool reversed = edge.Orientation() == TopAbs_REVERSED;
        const bool first = atStart != reversed;
        gp_Pnt point;
        gp_Vec tangent;
        curve.D1(first ? curve.FirstParameter() : curve.LastParameter(), point, tangent);
        return reversed ? -tangent : tangent;
    };
    std::vector<TopoDS_Edge> edges;
    for (BRepTools_WireExplorer walk(spine); walk.More(); walk.Next())
        edges.push_back(walk.Current());
    const std::size_t joints =
        BRep_Tool::IsClosed(spine) ? edges.size() : edges.size() - std::min<std::size_t>(1, edges.size());
    for (std::size_t i = 0; i < joints; ++i) {
        const gp_Vec out = tangentAt(edges[i], false);
        const gp_Vec in = tangentAt(edges[(i + 1) % edges.size()], true);
        if (out.Magnitude() > kResnor && in.Magnitude() > kResnor && out.Angle(in) > kResnor * 1e4)
            return true;
    }
    return false;
}

// The library mitres the profile of a path that closes in a corner: it projects the profile, along the path's
// start, onto the plane that halves the corner. The kernel's pipe mitres that corner itself, from a profile that
// stands across the path, and a profile in the halving plane leaves it no sweep. So the projection is taken back:
// the profile is carried along the start tangent onto the plane across it where it meets the path. A profile that
// stands across the path already, or lies in no plane, is left as it is.
TopoDS_Shape acrossPathStart(const TopoDS_Shape& profile, const TopoDS_Wire& spine)
{
    BRepTools_WireExplorer firstEdge(spine);
    if (!firstEdge.More())
        return profile;
    const BRepAdaptor_Curve curve(firstEdge.Current());
    const bool reversed = firstEdge.Current().Orientation() == TopAbs_REVERSED;
    gp_Pnt start;
    gp_Vec tangent;
    curve.D1(reversed ? curve.LastParameter() : curve.FirstParameter(), start, tangent);
    if (reversed)
        tangent.Reverse();
    BRepLib_FindSurface found(profile, kResabs, true);
    const Handle(Geom_Plane) plane = found.Found() ? Handle(Geom_Plane)::DownCast(found.Surface()) : nullptr;
    if (tangent.Magnitude() <= kResnor || plane.IsNull())
        return profile;
    const gp_Dir along(tangent);
    gp_Dir normal = plane->Axis().Direction();
    double cosine = normal.Dot(along);
    if (cosine < 0.0) {
        normal.Reverse();
        cosine = -cosine;
    }
    if (cosine <= kResnor || 1.0 - cosine <= kResnor)
        return profile;
    // x -> x + ((x - o).n - (x - o).t) t, with o where the path's start line meets the profile's plane: on that
    // plane it is the projection along t onto the plane across t through o; its determinant is n.t, so it keeps the
    // profile's orientation.
    const gp_Vec toPlane(start, plane->Location());
    const gp_XYZ origin = start.XYZ() + along.XYZ() * (toPlane.Dot(gp_Vec(normal)) / cosine);
    gp_Mat linear;
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 3; ++column)
            linear(row, column) =
                (row == column ? 1.0 : 0.0) + along.Coord(row) * (normal.Coord(column) - along.Coord(column));
    gp_GTrsf carry;
    carry.SetVectorialPart(linear);
    carry.SetTranslationPart(origin - linear * origin);
    const TopoDS_Shape carried = carriedProfile(profile, carry);
    return carried.IsNull() ? profile : carried;
}

} // namespace
} // namespace modeler

using namespace modeler;

// A positive taper narrows the solid as it rises. A taper needs the direction of the region's normal.
MODELER_EXPORT Tarn::ErrorStatus modelerExtrudeRegion(BODY*& region, double height, const KoGeVector3d& direction,
                                                      double taperAngle)
{
    Body* object = asBody(region);
    const TopoDS_Face face = singleFace(object);
    if (face.IsNull() || !std::isfinite(height) || std::abs(height) <= kResabs || !finite(direction) ||
        !std::isfinite(taperAngle))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        gp_Pnt at;
        gp_Dir normal;
        if (!regionPlane(object->shape, at, normal))
            return Tarn::eGeneralModelingFailure;
        gp_Vec along = toVec(direction);
        along = along.Magnitude() <= kResnor ? gp_Vec(normal) : along.Normalized();
        TopoDS_Shape solid;
        HeldParts parts = partsWithAttributes(*object);
        // The prism of a sound face along a straight line is sound by its making: the analysis of the solid,
        // which checks each vertex against every edge of its faces, is left to the drafted prism.
        const bool straight = std::abs(taperAngle) <= kResnor;
        if (straight) {
            BRepPrimAPI_MakePrism prism(face, along * height);
            SweepRecord<BRepPrimAPI_MakePrism> swept{prism, {}, {}};
            object->names = carriedNames(object->names, swept, prism.Shape());
            parts = carriedParts(parts, swept);
            solid = prism.Shape();
        } else {
            const double facing = along.Dot(gp_Vec(normal));
            if (std::abs(std::abs(facing) - 1.0) > kResnor || std::abs(taperAngle) >= std::numbers::pi / 2.0)
                return Tarn::eGeneralModelingFailure;
            solid = draftedPrism(face, height * facing > 0 ? normal : normal.Reversed(), std::abs(height), taperAngle,
                                 &parts);
            if (solid.IsNull())
                return Tarn::eGeneralModelingFailure;
            object->names.Clear();
        }
        if (!soundSweep(solid, !straight))
            return Tarn::eGeneralModelingFailure;
        object->partAttributes = attributesAt(parts, solid);
        object->setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

MODELER_EXPORT std::int32_t modelerCanTaper(BODY* region)
{
    return singleFace(asBody(region)).IsNull() ? 0 : 1;
}

// A taper along a straight path square to the region drafts the sides of the swept prism; a positive angle narrows
// it along the way. Along a curved path the sides would have to lean in by the angle as the profile turns, which no
// sweep of the kernel makes (its pipe laws scale a profile about the path, which keeps the angle only for some
// profiles), so a taper there is refused.
MODELER_EXPORT Tarn::ErrorStatus modelerExtrudeRegionAlongPath(BODY*& region, ENTITY* path, double taperAngle)
{
    Body* object = asBody(region);
    const TopoDS_Face face = singleFace(object);
    const TopoDS_Wire spine = pathWire(path);
    if (face.IsNull() || spine.IsNull() || !std::isfinite(taperAngle) ||
        std::abs(taperAngle) >= std::numbers::pi / 2.0 - kResabs)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopoDS_Shape solid;
        HeldParts parts = partsWithAttributes(*object);
        if (std::abs(taperAngle) > kResnor) {
            TopExp_Explorer edges(spine, TopAbs_EDGE);
            if (!edges.More())
                return Tarn::eGeneralModelingFailure;
            const TopoDS_Edge line = TopoDS::Edge(edges.Current());
            edges.Next();
            gp_Pnt at;
            gp_Dir normal;
            if (edges.More() || BRepAdaptor_Curve(line).GetType() != GeomAbs_Line ||
                !regionPlane(object->shape, at, normal))
                return Tarn::eGeneralModelingFailure;
            const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(line, true));
            const gp_Vec run(start, BRep_Tool::Pnt(TopExp::LastVertex(line, true)));
            if (run.Magnitude() <= kResabs || std::abs(std::abs(run.Normalized().Dot(gp_Vec(normal))) - 1.0) > kResnor)
                return Tarn::eGeneralModelingFailure;
            solid = draftedPrism(face, gp_Dir(run), run.Magnitude(), taperAngle, &parts);
            if (solid.IsNull())
                return Tarn::eGeneralModelingFailure;
        } else {
            BRepOffsetAPI_MakePipe pipe(spine, face);
            pipe.Build();
            if (!pipe.IsDone())
                return Tarn::eGeneralModelingFailure;
            PipeRecord record{pipe, {}, {}, {}};
            for (BRepTools_WireExplorer spans(spine); spans.More(); spans.Next()) {
                if (record.firstSpan.IsNull())
                    record.firstSpan = spans.Current();
                record.lastSpan = spans.Current();
            }
            parts = carriedParts(parts, record);
            solid = pipe.Shape();
        }
        if (!soundSweep(solid))
            return Tarn::eGeneralModelingFailure;
        object->names.Clear();
        object->partAttributes = attributesAt(parts, solid);
        object->setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

// invalidAxis is set when the axis runs through the region, which would turn it through itself.
MODELER_EXPORT Tarn::ErrorStatus modelerRevolveRegion(BODY*& region, const KoGePoint3d& axisPoint,
                                                      const KoGeVector3d& axisDirection, double angle,
                                                      std::int32_t& invalidAxis)
{
    invalidAxis = 0;
    Body* object = asBody(region);
    const TopoDS_Face face = singleFace(object);
    const gp_Vec axis = toVec(axisDirection);
    if (face.IsNull() || !finite(axisPoint) || !finite(axisDirection) || axis.Magnitude() <= kResnor ||
        !std::isfinite(angle) || std::abs(angle) <= kResnor)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const gp_Pnt origin = toPnt(axisPoint);
        if (!axisClearsRegion(object->shape, origin, gp_Dir(axis))) {
            invalidAxis = 1;
            return Tarn::eGeneralModelingFailure;
        }
        const double turn = std::min(std::abs(angle), 2.0 * std::numbers::pi) * (angle < 0 ? -1.0 : 1.0);
        BRepPrimAPI_MakeRevol revolve(face, gp_Ax1(origin, gp_Dir(axis)), turn);
        if (!revolve.IsDone())
            return Tarn::eGeneralModelingFailure;
        TopoDS_Shape solid = revolve.Shape();
        if (!soundSweep(solid))
            return Tarn::eGeneralModelingFailure;
        SweepRecord<BRepPrimAPI_MakeRevol> swept{revolve, {}, {}};
        object->names = carriedNames(object->names, swept, solid);
        object->partAttributes = carriedAttributes(partsWithAttributes(*object), swept, solid);
        object->setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

// Sections (regions, closed or open wires, a point at either end) are joined by smooth or ruled surfaces, or,
// along a path, by surfaces that follow it; a closed loft runs on from the last section back to the first. Closed
// sections make a solid when one is asked for, a sheet otherwise. Guides, draft angles and normals to the sections
// are beyond the kernel's lofts and are refused.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeLoftedBody(Darray& crossSections, Darray& guides, ENTITY* path,
                                                       std::int32_t solid, const KoDbLoftOptions& options, BODY*& body)
{
    body = nullptr;
    if (crossSections.length() < 2 || guides.length() > 0 || options.normal() != KoDbLoftOptions::kNoNormal)
        return Tarn::eGeneralModelingFailure;
    if (path)
        return loftAlongPath(crossSections, path, solid != 0, body);
    return guarded([&] {
        std::vector<TopoDS_Shape> sections;
        bool closed = true;
        for (std::int32_t i = 0; i < crossSections.length(); ++i) {
            const TopoDS_Shape section = sectionOf(static_cast<ENTITY*>(crossSections[i]));
            if (section.IsNull())
                return Tarn::eInvalidInput;
            if (section.ShapeType() != TopAbs_VERTEX)
                closed = closed && BRep_Tool::IsClosed(section);
            sections.push_back(section);
        }
        const bool makeSolid = solid != 0 && closed;
        BRepOffsetAPI_ThruSections loft(makeSolid, options.ruled());
        if (options.closed() && sections.front().ShapeType() != TopAbs_VERTEX &&
            sections.back().ShapeType() != TopAbs_VERTEX)
            sections.push_back(sections.front());
        for (const TopoDS_Shape& section : sections) {
            if (section.ShapeType() == TopAbs_VERTEX)
                loft.AddVertex(TopoDS::Vertex(section));
            else
                loft.AddWire(TopoDS::Wire(section));
        }
        loft.Build();
        if (!loft.IsDone())
            return Tarn::eGeneralModelingFailure;
        return withCaps(sweptBody(loft.Shape(), makeSolid, body), body, loft.FirstShape(), loft.LastShape());
    });
}

// A region or closed wire revolved gives a solid when one is asked for; any profile gives the sheet its curves
// sweep. The kernel's revolution keeps the profile as it is: a draft or twist along the turn is refused. Closing
// to the axis joins an open profile's ends to the axis first.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeRevolvedBody(ENTITY* profile, const KoGePoint3d& axisPoint,
                                                         const KoGeVector3d& axisVector, double angle, std::int32_t,
                                                         std::int32_t solid, const KoDbRevolveOptions& options,
                                                         BODY*& body)
{
    body = nullptr;
    const gp_Vec axis = toVec(axisVector);
    if (!finite(axisPoint) || !finite(axisVector) || axis.Magnitude() <= kResnor || !std::isfinite(angle) ||
        std::abs(angle) <= kResnor || std::abs(options.draftAngle()) > kResnor ||
        std::abs(options.twistAngle()) > kResnor)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const gp_Ax1 line(toPnt(axisPoint), gp_Dir(axis));
        TopoDS_Shape shape = profileShape(profile, false);
        if (shape.IsNull())
            return Tarn::eGeneralModelingFailure;
        if (options.closeToAxis() && !BRep_Tool::IsClosed(shape))
            shape = closedToAxis(TopoDS::Wire(shape), line);
        if (shape.IsNull())
            return Tarn::eGeneralModelingFailure;
        if (solid != 0) {
            if (!BRep_Tool::IsClosed(shape))
                return Tarn::eGeneralModelingFailure;
            BRepBuilderAPI_MakeFace face(TopoDS::Wire(shape), true);
            if (!face.IsDone() || !axisClearsRegion(face.Face(), line.Location(), line.Direction()))
                return Tarn::eGeneralModelingFailure;
            shape = face.Face();
        }
        const double turn = std::min(std::abs(angle), 2.0 * std::numbers::pi) * (angle < 0 ? -1.0 : 1.0);
        BRepPrimAPI_MakeRevol revolve(shape, line, turn);
        if (!revolve.IsDone())
            return Tarn::eGeneralModelingFailure;
        return withCaps(sweptBody(revolve.Shape(), solid != 0, body), body, revolve.FirstShape(), revolve.LastShape());
    });
}

// Without a path the profile moves along the vector, its sides drafted by the draft angle (a solid's only); along
// a path it follows the path as it stands (the library has placed it at the path's start), turning with the path's
// curvature when banked, its corners mitred (1) or rounded (2). Twist and scaling along the way are beyond the
// kernel's sweeps and are refused. A drafted prism keeps no caps: the draft makes its faces anew.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeSweptBody(ENTITY* profile, ENTITY* path, const KoGeVector3d& vector,
                                                      const ModelerSweepInfo& info, std::int32_t solid,
                                                      const KoDbSweepOptions& options, BODY*& body)
{
    body = nullptr;
    if (std::abs(options.twistAngle()) > kResnor || std::abs(options.scaleFactor() - 1.0) > kResabs ||
        !std::isfinite(options.draftAngle()))
        return Tarn::eGeneralModelingFailure;
    const bool drafted = std::abs(options.draftAngle()) > kResnor;
    return guarded([&] {
        TopoDS_Shape shape = profileShape(profile, solid != 0);
        if (shape.IsNull())
            return Tarn::eGeneralModelingFailure;
        if (!path) {
            const gp_Vec along = toVec(vector);
            if (!finite(vector) || along.Magnitude() <= kResabs)
                return Tarn::eGeneralModelingFailure;
            if (!drafted) {
                BRepPrimAPI_MakePrism prism(shape, along);
                return withCaps(sweptBody(prism.Shape(), solid != 0, body), body, prism.FirstShape(),
                                prism.LastShape());
            }
            if (shape.ShapeType() != TopAbs_FACE || std::abs(options.draftAngle()) >= std::numbers::pi / 2.0)
                return Tarn::eGeneralModelingFailure;
            return sweptBody(draftedPrism(TopoDS::Face(shape), gp_Dir(along), along.Magnitude(), options.draftAngle()),
                             true, body);
        }
        const TopoDS_Wire spine = pathWire(path);
        if (spine.IsNull() || drafted)
            return Tarn::eGeneralModelingFailure;
        const std::int32_t miter = options.miterOption();
        if (info.pathClosedWithCorner && miter == 1)
            shape = acrossPathStart(shape, spine);
        // Carried over a corner of the path as it is, the profile leaves the rest of the path unswept: any option
        // but a mitre rounds the corners of such a path.
        const BRepBuilderAPI_TransitionMode transition = miter == 1 ? BRepBuilderAPI_RightCorner
                                                         : miter == 2 || pathHasCorner(spine)
                                                             ? BRepBuilderAPI_RoundCorner
                                                             : BRepBuilderAPI_Transformed;
        // Unbanked, the profile keeps its angle to the reference direction that the library worked out for the
        // path, unless the path turns along it; banked, it turns with the path's curvature.
        const gp_Vec reference = toVec(info.referenceDirection);
        if (!options.bank() && finite(info.referenceDirection) && reference.Magnitude() > kResnor &&
            pathStaysAcross(spine, gp_Dir(reference))) {
            TopoDS_Shape first;
            TopoDS_Shape last;
            const TopoDS_Shape swept = sweptWithReference(spine, shape, gp_Dir(reference), transition, first, last);
            return withCaps(sweptBody(swept, solid != 0, body), body, first, last);
        }
        if (shape.ShapeType() == TopAbs_FACE) {
            BRepOffsetAPI_MakePipe pipe(spine, shape);
            pipe.Build();
            if (!pipe.IsDone())
                return Tarn::eGeneralModelingFailure;
            return withCaps(sweptBody(pipe.Shape(), true, body), body, pipe.FirstShape(), pipe.LastShape());
        }
        BRepOffsetAPI_MakePipeShell shell(spine);
        shell.SetMode(options.bank());
        shell.SetTransitionMode(transition);
        shell.Add(shape, false, false);
        shell.Build();
        if (!shell.IsDone())
            return Tarn::eGeneralModelingFailure;
        return sweptBody(shell.Shape(), false, body);
    });
}

MODELER_EXPORT void modelerGetSweepCapFaces(BODY* body, FACE*& start, FACE*& end)
{
    start = nullptr;
    end = nullptr;
    Body* swept = asBody(body);
    if (!swept)
        return;
    if (!swept->startCap.IsNull())
        start = reinterpret_cast<FACE*>(swept->subEntityOf(Kind::face, swept->startCap));
    if (!swept->endCap.IsNull())
        end = reinterpret_cast<FACE*>(swept->subEntityOf(Kind::face, swept->endCap));
}

// The body's tolerances are settled over its faces, edges and vertices (a sweep's seams can leave an edge looser
// than its faces); its faces and edges stay the ones they were, so their names hold. The caps of its sweep are
// forgotten.
MODELER_EXPORT Tarn::ErrorStatus modelerFinishBody(BODY* body)
{
    Body* made = asBody(body);
    if (!made)
        return Tarn::eGeneralModelingFailure;
    made->startCap.Nullify();
    made->endCap.Nullify();
    if (made->shape.IsNull())
        return Tarn::eOk;
    return guarded([&] {
        BRepLib::UpdateTolerances(made->shape);
        return Tarn::eOk;
    });
}
