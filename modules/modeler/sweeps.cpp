// Solids swept from regions: extruded (with a taper), revolved about an axis, swept along a path, and lofted
// through sections.

#include "convert.h"
#include "objects.h"
#include "regions.h"

#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>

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

TopoDS_Shape draftedPrism(const TopoDS_Face& face, const gp_Dir& along, double length, double angle)
{
    BRepAdaptor_Surface surface(face);
    if (surface.GetType() != GeomAbs_Plane)
        return {};
    BRepPrimAPI_MakePrism straight(face, gp_Vec(along) * length);
    const TopoDS_Shape& prism = straight.Shape();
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

// The body that a pipe shell through sections makes: a solid when every section is closed (or an end point), a
// sheet otherwise.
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
Tarn::ErrorStatus loftAlongPath(Darray& crossSections, ENTITY* path, BODY*& body)
{
    const TopoDS_Wire spine = pathWire(path);
    if (spine.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepOffsetAPI_MakePipeShell shell(spine);
        bool closed = true;
        if (!addSections(shell, crossSections, closed))
            return Tarn::eInvalidInput;
        return finishShell(shell, closed, body);
    });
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
        // The prism of a sound face along a straight line is sound by its making: the analysis of the solid,
        // which checks each vertex against every edge of its faces, is left to the drafted prism.
        const bool straight = std::abs(taperAngle) <= kResnor;
        if (straight) {
            solid = BRepPrimAPI_MakePrism(face, along * height).Shape();
        } else {
            const double facing = along.Dot(gp_Vec(normal));
            if (std::abs(std::abs(facing) - 1.0) > kResnor || std::abs(taperAngle) >= std::numbers::pi / 2.0)
                return Tarn::eGeneralModelingFailure;
            solid = draftedPrism(face, height * facing > 0 ? normal : normal.Reversed(), std::abs(height), taperAngle);
            if (solid.IsNull())
                return Tarn::eGeneralModelingFailure;
        }
        if (!soundSweep(solid, !straight))
            return Tarn::eGeneralModelingFailure;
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
            solid = draftedPrism(face, gp_Dir(run), run.Magnitude(), taperAngle);
            if (solid.IsNull())
                return Tarn::eGeneralModelingFailure;
        } else {
            BRepOffsetAPI_MakePipe pipe(spine, face);
            pipe.Build();
            if (!pipe.IsDone())
                return Tarn::eGeneralModelingFailure;
            solid = pipe.Shape();
        }
        if (!soundSweep(solid))
            return Tarn::eGeneralModelingFailure;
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
        object->setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

// Sections (regions, closed or open wires, a point at either end) are joined by smooth surfaces, or, along a path,
// by surfaces that follow it; closed sections make a solid, open ones a sheet. Guides are not followed.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeLoftedBody(Darray& crossSections, Darray& guides, ENTITY* path,
                                                       std::int32_t, const void*, BODY*& body)
{
    body = nullptr;
    // TODO(solids/entities): read the loft options (ruled, closed, start and end normals and angles) once their
    // class exists.
    if (crossSections.length() < 2 || guides.length() > 0)
        return Tarn::eGeneralModelingFailure;
    if (path)
        return loftAlongPath(crossSections, path, body);
    return guarded([&] {
        bool closed = true;
        BRepOffsetAPI_ThruSections loft(true, false);
        for (std::int32_t i = 0; i < crossSections.length(); ++i) {
            const TopoDS_Shape section = sectionOf(static_cast<ENTITY*>(crossSections[i]));
            if (section.IsNull())
                return Tarn::eInvalidInput;
            if (section.ShapeType() == TopAbs_VERTEX) {
                loft.AddVertex(TopoDS::Vertex(section));
                continue;
            }
            closed = closed && TopoDS::Wire(section).Closed();
            loft.AddWire(TopoDS::Wire(section));
        }
        if (!closed) {
            BRepOffsetAPI_ThruSections sheet(false, false);
            for (std::int32_t i = 0; i < crossSections.length(); ++i)
                sheet.AddWire(TopoDS::Wire(sectionOf(static_cast<ENTITY*>(crossSections[i]))));
            sheet.Build();
            if (!sheet.IsDone())
                return Tarn::eGeneralModelingFailure;
            body = newBody(sheet.Shape(), BodyForm::sheet);
            return Tarn::eOk;
        }
        loft.Build();
        if (!loft.IsDone())
            return Tarn::eGeneralModelingFailure;
        TopoDS_Shape solid = loft.Shape();
        if (!soundSweep(solid))
            return Tarn::eGeneralModelingFailure;
        body = newBody(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}
