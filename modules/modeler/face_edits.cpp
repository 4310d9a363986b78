// Changes of whole bodies and of some of their faces: shells, offsets, thickened sheets, faces offset, tapered,
// extruded and removed, and curves imprinted.

#include "convert.h"
#include "naming.h"
#include "objects.h"
#include "regions.h"
#include "session.h"
#include "vertex_moves.h"

#include <kodb/foundation/basics/darray.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Defeaturing.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepGProp.hxx>
#include <BRepLProp_SLProps.hxx>
#include <BRepOffsetAPI_DraftAngle.hxx>
#include <BRepOffsetAPI_MakeOffsetShape.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffset_MakeOffset.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepTools.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <cmath>
#include <numbers>
#include <vector>

namespace modeler {
namespace {

constexpr double kOffsetTolerance = 1e-7;

/// The faces given, all of one body; empty when any is not a face or they belong to several bodies.
std::vector<SubEntity*> facesOf(std::int32_t count, FACE** faces, Body*& owner)
{
    std::vector<SubEntity*> found;
    owner = nullptr;
    if (count <= 0 || !faces)
        return found;
    for (std::int32_t i = 0; i < count; ++i) {
        SubEntity* face = asPart(reinterpret_cast<ENTITY*>(faces[i]), Kind::face);
        if (!face || (owner && face->owner != owner))
            return {};
        owner = face->owner;
        found.push_back(face);
    }
    return found;
}

// The outward normal of a face at the middle of its parameters.
gp_Dir outwardNormal(const TopoDS_Face& face)
{
    double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    BRepAdaptor_Surface surface(face);
    BRepLProp_SLProps props(surface, (u0 + u1) / 2, (v0 + v1) / 2, 1, kResabs);
    gp_Dir normal = props.Normal();
    if (face.Orientation() == TopAbs_REVERSED)
        normal.Reverse();
    return normal;
}

// A result that is still a solid: an edit that moves faces past the rest of the body can leave no solid at all.
bool holdsSolid(const TopoDS_Shape& shape)
{
    if (shape.IsNull() || !TopExp_Explorer(shape, TopAbs_SOLID).More())
        return false;
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass() > 0.0;
}

// The offset records the face it makes of each face as generated from it, though it takes the face's place.
struct OffsetRecord
{
    BRepOffset_MakeOffset& maker;
    bool IsDeleted(const TopoDS_Shape& shape) { return maker.IsDeleted(shape); }
    const TopTools_ListOfShape& Modified(const TopoDS_Shape& shape)
    {
        const TopTools_ListOfShape& modified = maker.Modified(shape);
        return modified.IsEmpty() ? maker.Generated(shape) : modified;
    }
};

// A thickened sheet holds each face of the sheet and the face offset from it.
struct ThickRecord
{
    BRepOffset_MakeOffset& maker;
    TopTools_ListOfShape images;
    bool IsDeleted(const TopoDS_Shape&) { return false; }
    const TopTools_ListOfShape& Modified(const TopoDS_Shape& shape)
    {
        images.Clear();
        images.Append(shape);
        for (const TopoDS_Shape& made : maker.Generated(shape))
            if (made.ShapeType() == shape.ShapeType())
                images.Append(made);
        return images;
    }
};

// Takes an operation's result into the body, with the names, colours and materials carried by its record.
template <typename Maker>
Tarn::ErrorStatus take(Body& body, Maker& maker, BodyForm form)
{
    if (!maker.IsDone() || maker.Shape().IsNull() || (form == BodyForm::solid && !holdsSolid(maker.Shape())))
        return Tarn::eGeneralModelingFailure;
    body.names = carriedNames(body.names, maker, maker.Shape());
    body.partAttributes = carriedAttributes(partsWithAttributes(body), maker, maker.Shape());
    body.setShape(maker.Shape(), form);
    return Tarn::eOk;
}

// Vertices of one body, or edges of one region, moved by one transform; the extend flags ask nothing more of this
// modeler, whose faces around a moved corner or edge always follow it.
Tarn::ErrorStatus tweakParts(Darray& records, std::int32_t interruptMode, Kind kind)
{
    std::vector<SubEntity*> parts;
    const ModelerTweakRecord* first = nullptr;
    for (std::int32_t i = 0; i < records.length(); ++i) {
        const auto* record = static_cast<const ModelerTweakRecord*>(records[i]);
        SubEntity* part = record ? asPart(record->entity, kind) : nullptr;
        if (!part || (first && (!record->transform.isEqualTo(first->transform) || part->owner != parts.front()->owner)))
            return Tarn::eGeneralModelingFailure;
        first = first ? first : record;
        parts.push_back(part);
    }
    gp_Trsf move;
    if (!movesShapes(first->transform) || !toTrsf(first->transform, move))
        return Tarn::eGeneralModelingFailure;
    if (interruptMode == 0 && userBrokeIn())
        return Tarn::eUserBreak;
    Body& owner = *parts.front()->owner;
    return kind == Kind::vertex ? moveVertices(owner, parts, move) : moveRegionEdges(owner, parts, move);
}

} // namespace
} // namespace modeler

using namespace modeler;

// The faces given are opened and the rest become walls of the thickness, inwards when it is positive.
MODELER_EXPORT Tarn::ErrorStatus modelerShellBody(BODY* body, std::int32_t count, FACE** faces, double thickness,
                                                  std::int32_t)
{
    Body* object = asBody(body);
    Body* owner = nullptr;
    const std::vector<SubEntity*> opened = count > 0 ? facesOf(count, faces, owner) : std::vector<SubEntity*>{};
    if (!object || object->form != BodyForm::solid || count < 0 || !std::isfinite(thickness) ||
        std::abs(thickness) <= kResabs || (count > 0 && (opened.empty() || owner != object)))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopTools_ListOfShape closing;
        for (SubEntity* face : opened)
            closing.Append(face->shape);
        BRepOffsetAPI_MakeThickSolid shell;
        shell.MakeThickSolidByJoin(object->shape, closing, -thickness, kOffsetTolerance, BRepOffset_Skin, true, false,
                                   GeomAbs_Intersection);
        return take(*object, shell, BodyForm::solid);
    });
}

// Every face moves out by the distance (in when negative); edges and corners stay sharp.
MODELER_EXPORT Tarn::ErrorStatus modelerOffsetBody(BODY* body, double distance)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull() || object->form == BodyForm::foreign || !std::isfinite(distance))
        return Tarn::eGeneralModelingFailure;
    if (std::abs(distance) <= kResabs)
        return Tarn::eOk;
    return guarded([&] {
        BRepOffsetAPI_MakeOffsetShape offset;
        offset.PerformByJoin(object->shape, distance, kOffsetTolerance, BRepOffset_Skin, true, false,
                             GeomAbs_Intersection);
        return take(*object, offset, object->form);
    });
}

// Faces that lie on one surface merge, and edges on one curve, so that splits an edit left behind go away.
MODELER_EXPORT Tarn::ErrorStatus modelerCleanBody(BODY* body)
{
    Body* object = asBody(body);
    if (!object || object->shape.IsNull() || object->form == BodyForm::foreign)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        ShapeUpgrade_UnifySameDomain unify(object->shape, true, true, false);
        unify.Build();
        if (unify.Shape().IsNull() || (object->form == BodyForm::solid && !holdsSolid(unify.Shape())))
            return Tarn::eGeneralModelingFailure;
        object->names = carriedNames(object->names, *unify.History(), unify.Shape());
        object->partAttributes = carriedAttributes(partsWithAttributes(*object), *unify.History(), unify.Shape());
        object->setShape(unify.Shape(), object->form);
        return Tarn::eOk;
    });
}

// A sheet or region becomes a solid of the thickness along its normal, or half of it to either side.
MODELER_EXPORT Tarn::ErrorStatus modelerThicken(double thickness, bool bothSides, BODY* body)
{
    Body* object = asBody(body);
    if (!object || (object->form != BodyForm::sheet && object->form != BodyForm::region) || !std::isfinite(thickness) ||
        std::abs(thickness) <= kResabs)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopoDS_Shape solid;
        HeldParts parts = partsWithAttributes(*object);
        if (object->form == BodyForm::region) {
            // A flat sheet thickens into a prism along its normal; its faces and edges take their looks to both
            // sides of the prism.
            TopExp_Explorer faces(object->shape, TopAbs_FACE);
            const gp_Vec normal(outwardNormal(TopoDS::Face(faces.Current())));
            TopoDS_Shape base = object->shape;
            TopLoc_Location place;
            if (bothSides) {
                gp_Trsf back;
                back.SetTranslation(normal * (-thickness / 2.0));
                place = TopLoc_Location(back);
                base = base.Moved(place);
            }
            BRepPrimAPI_MakePrism prism(base, normal * thickness);
            SweepRecord<BRepPrimAPI_MakePrism> swept{prism, place, {}};
            parts = carriedParts(parts, swept);
            solid = prism.Shape();
        } else {
            // A curved sheet keeps its faces where they are and gains their offset images, which look alike.
            TopoDS_Shape sheet = object->shape;
            if (bothSides) {
                BRepOffset_MakeOffset half(sheet, -thickness / 2.0, kOffsetTolerance, BRepOffset_Skin, false, false,
                                           GeomAbs_Arc);
                half.MakeOffsetShape();
                if (!half.IsDone())
                    return Tarn::eGeneralModelingFailure;
                OffsetRecord moved{half};
                parts = carriedParts(parts, moved);
                sheet = half.Shape();
            }
            BRepOffset_MakeOffset thick(sheet, thickness, kOffsetTolerance, BRepOffset_Skin, false, false, GeomAbs_Arc,
                                        true);
            thick.MakeOffsetShape();
            if (!thick.IsDone())
                return Tarn::eGeneralModelingFailure;
            ThickRecord record{thick, {}};
            parts = carriedParts(parts, record);
            solid = thick.Shape();
        }
        if (solid.IsNull())
            return Tarn::eGeneralModelingFailure;
        object->names.Clear();
        object->partAttributes = attributesAt(parts, solid);
        object->setShape(solid, BodyForm::solid);
        return Tarn::eOk;
    });
}

// The faces move out along their normals by the distance; the faces around them follow.
MODELER_EXPORT Tarn::ErrorStatus modelerOffsetFaces(std::int32_t count, FACE** faces, double distance)
{
    Body* owner = nullptr;
    const std::vector<SubEntity*> moved = facesOf(count, faces, owner);
    if (moved.empty() || owner->form != BodyForm::solid || !std::isfinite(distance))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepOffset_MakeOffset offset;
        offset.Initialize(owner->shape, 0.0, kOffsetTolerance, BRepOffset_Skin, true, false, GeomAbs_Intersection);
        for (SubEntity* face : moved)
            offset.SetOffsetOnFace(TopoDS::Face(face->shape), distance);
        offset.MakeOffsetShape();
        if (!offset.IsDone() || !holdsSolid(offset.Shape()))
            return Tarn::eGeneralModelingFailure;
        owner->names.Clear();
        OffsetRecord record{offset};
        owner->partAttributes = carriedAttributes(partsWithAttributes(*owner), record, offset.Shape());
        owner->setShape(offset.Shape(), BodyForm::solid);
        return Tarn::eOk;
    });
}

// A move of planar faces along their normals is their offset; any other move of faces is not one the kernel makes.
MODELER_EXPORT Tarn::ErrorStatus modelerTransformFaces(std::int32_t count, FACE** faces, const KoGeMatrix3d& transform)
{
    Body* owner = nullptr;
    const std::vector<SubEntity*> moved = facesOf(count, faces, owner);
    bool translation = movesShapes(transform);
    for (unsigned int row = 0; row < 4; ++row)
        for (unsigned int column = 0; column < 3; ++column)
            translation = translation && std::abs(transform(row, column) - (row == column ? 1.0 : 0.0)) <= kResnor;
    if (moved.empty() || !translation)
        return Tarn::eGeneralModelingFailure;
    const gp_Vec shift(transform(0, 3), transform(1, 3), transform(2, 3));
    double distance = 0.0;
    const Tarn::ErrorStatus status = guarded([&] {
        for (std::size_t i = 0; i < moved.size(); ++i) {
            const TopoDS_Face& face = TopoDS::Face(moved[i]->shape);
            if (BRepAdaptor_Surface(face).GetType() != GeomAbs_Plane)
                return Tarn::eGeneralModelingFailure;
            const gp_Vec normal(outwardNormal(face));
            // A shift within the resolution is no move off the normal; the kernel finds no angle for it.
            if (shift.Magnitude() > kResabs && !shift.IsParallel(normal, 1e-9))
                return Tarn::eGeneralModelingFailure;
            const double along = shift.Dot(normal);
            if (i > 0 && std::abs(along - distance) > kResabs)
                return Tarn::eGeneralModelingFailure;
            distance = along;
        }
        return Tarn::eOk;
    });
    if (status != Tarn::eOk)
        return status;
    return modelerOffsetFaces(count, faces, distance);
}

// The faces of the records, of one solid, move by the records' matrix, their neighbours following: the moves that
// the face move above makes. Vertices of a solid and edges of a region move with what meets them. Records of other
// entities, of several matrices, or that keep the neighbours where they
// are, ask for what the kernel does not do. With the interrupt mode 0 the user may break in first.
MODELER_EXPORT Tarn::ErrorStatus modelerTweakEntities(Darray& records, std::int32_t, std::int32_t interruptMode,
                                                      std::int32_t, std::int64_t)
{
    const auto* leading = records.length() > 0 ? static_cast<const ModelerTweakRecord*>(records[0]) : nullptr;
    if (leading && asPart(leading->entity, Kind::vertex))
        return tweakParts(records, interruptMode, Kind::vertex);
    if (const SubEntity* edge = leading ? asPart(leading->entity, Kind::edge) : nullptr;
        edge && edge->owner->form == BodyForm::region)
        return tweakParts(records, interruptMode, Kind::edge);
    std::vector<FACE*> faces;
    const ModelerTweakRecord* first = nullptr;
    for (std::int32_t i = 0; i < records.length(); ++i) {
        const auto* record = static_cast<const ModelerTweakRecord*>(records[i]);
        if (!record || !asPart(record->entity, Kind::face) || record->extend == 0)
            return Tarn::eGeneralModelingFailure;
        if (first && !record->transform.isEqualTo(first->transform))
            return Tarn::eGeneralModelingFailure;
        first = first ? first : record;
        faces.push_back(reinterpret_cast<FACE*>(record->entity));
    }
    if (!first)
        return Tarn::eGeneralModelingFailure;
    if (interruptMode == 0 && userBrokeIn())
        return Tarn::eUserBreak;
    return modelerTransformFaces(static_cast<std::int32_t>(faces.size()), faces.data(), first->transform);
}

// Each face turns by the angle about its line on the plane through the base point square to the draft direction.
MODELER_EXPORT Tarn::ErrorStatus modelerTaperFaces(std::int32_t count, FACE** faces, const KoGePoint3d& base,
                                                   const KoGeVector3d& draft, double angle)
{
    Body* owner = nullptr;
    const std::vector<SubEntity*> tapered = facesOf(count, faces, owner);
    const gp_Vec direction = toVec(draft);
    if (tapered.empty() || !(direction.Magnitude() > kResnor) || !std::isfinite(direction.Magnitude()) ||
        !std::isfinite(base.x) || !std::isfinite(base.y) || !std::isfinite(base.z) || !std::isfinite(angle))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepOffsetAPI_DraftAngle taper(owner->shape);
        const gp_Pln neutral(toPnt(base), gp_Dir(direction));
        for (SubEntity* face : tapered) {
            taper.Add(TopoDS::Face(face->shape), gp_Dir(direction), angle, neutral);
            if (!taper.AddDone())
                return Tarn::eGeneralModelingFailure;
        }
        taper.Build();
        return take(*owner, taper, BodyForm::solid);
    });
}

// Each face grows a prism of the height along its outward normal, joined to the body (cut from it when the height
// is negative). With a taper angle the prism's sides are drafted: a positive angle narrows the prism as it leaves
// the face.
MODELER_EXPORT Tarn::ErrorStatus modelerExtrudeFaces(BODY* body, std::int32_t count, FACE** faces, double height,
                                                     double taperAngle)
{
    Body* object = asBody(body);
    Body* owner = nullptr;
    const std::vector<SubEntity*> grown = facesOf(count, faces, owner);
    if (!object || grown.empty() || owner != object || !std::isfinite(height) || std::abs(height) <= kResabs ||
        !std::isfinite(taperAngle) || std::abs(taperAngle) >= std::numbers::pi / 2.0 - kResabs)
        return Tarn::eGeneralModelingFailure;
    const bool tapered = std::abs(taperAngle) > kResnor;
    return guarded([&] {
        TopoDS_Shape result = object->shape;
        Names names = object->names;
        HeldParts parts = partsWithAttributes(*object);
        for (SubEntity* face : grown) {
            const TopoDS_Face& base = TopoDS::Face(face->shape);
            TopoDS_Shape prism;
            if (tapered) {
                // Cut into the body, the prism sinks and its sides lean in on the way down.
                const gp_Dir rise = height > 0 ? outwardNormal(base) : outwardNormal(base).Reversed();
                prism = draftedPrism(base, rise, std::abs(height), taperAngle);
                if (prism.IsNull())
                    return Tarn::eGeneralModelingFailure;
            } else {
                prism = BRepPrimAPI_MakePrism(base, gp_Vec(outwardNormal(base)) * height).Shape();
            }
            if (height > 0) {
                BRepAlgoAPI_Fuse fuse(result, prism);
                if (!fuse.IsDone())
                    return Tarn::eGeneralModelingFailure;
                names = carriedNames(names, fuse, fuse.Shape());
                parts = carriedParts(parts, fuse);
                result = fuse.Shape();
            } else {
                BRepAlgoAPI_Cut cut(result, prism);
                if (!cut.IsDone())
                    return Tarn::eGeneralModelingFailure;
                names = carriedNames(names, cut, cut.Shape());
                parts = carriedParts(parts, cut);
                result = cut.Shape();
            }
        }
        ShapeUpgrade_UnifySameDomain unify(result, true, true, false);
        unify.Build();
        if (!holdsSolid(unify.Shape()))
            return Tarn::eGeneralModelingFailure;
        object->names = carriedNames(names, *unify.History(), unify.Shape());
        object->partAttributes = carriedAttributes(parts, *unify.History(), unify.Shape());
        object->setShape(unify.Shape(), BodyForm::solid);
        return Tarn::eOk;
    });
}

// The faces go and the faces around them grow over the gap.
MODELER_EXPORT Tarn::ErrorStatus modelerRemoveFaces(std::int32_t count, FACE** faces)
{
    Body* owner = nullptr;
    const std::vector<SubEntity*> removed = facesOf(count, faces, owner);
    if (removed.empty() || owner->form != BodyForm::solid)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepAlgoAPI_Defeaturing defeature;
        defeature.SetShape(owner->shape);
        for (SubEntity* face : removed)
            defeature.AddFaceToRemove(face->shape);
        defeature.SetRunParallel(false);
        defeature.Build();
        if (defeature.HasErrors() || !defeature.IsDone())
            return Tarn::eGeneralModelingFailure;
        // A face that could not be healed over stays in the result, with a warning only: nothing was removed.
        for (SubEntity* face : removed)
            if (!defeature.IsDeleted(face->shape))
                return Tarn::eGeneralModelingFailure;
        return take(*owner, defeature, BodyForm::solid);
    });
}

// The edges of the entity that lie on the body's faces split them.
MODELER_EXPORT Tarn::ErrorStatus modelerImprintEntity(BODY* body, ENTITY* entity)
{
    Body* object = asBody(body);
    const TopoDS_Shape tool = shapeOf(entity);
    if (!object || object->shape.IsNull() || tool.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        BRepAlgoAPI_Splitter splitter;
        TopTools_ListOfShape arguments;
        arguments.Append(object->shape);
        TopTools_ListOfShape tools;
        tools.Append(tool);
        splitter.SetArguments(arguments);
        splitter.SetTools(tools);
        splitter.Build();
        if (splitter.HasErrors())
            return Tarn::eGeneralModelingFailure;
        return take(*object, splitter, object->form);
    });
}

// Our faces are one-sided already: each has the side its orientation gives it.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeBodySingleSided(BODY* body)
{
    Body* object = asBody(body);
    return object && !object->shape.IsNull() ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// Each face swept along the path and the sweep fused with the body; the path is taken as it lies.
MODELER_EXPORT Tarn::ErrorStatus modelerExtrudeFacesAlongPath(BODY* body, std::int32_t count, FACE** faces,
                                                              ENTITY* path)
{
    Body* object = asBody(body);
    Body* owner = nullptr;
    const std::vector<SubEntity*> swept = facesOf(count, faces, owner);
    const TopoDS_Wire spine = pathWire(path);
    if (!object || swept.empty() || owner != object || spine.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        TopoDS_Shape result = object->shape;
        Names names = object->names;
        HeldParts parts = partsWithAttributes(*object);
        for (SubEntity* face : swept) {
            BRepOffsetAPI_MakePipe pipe(spine, face->shape);
            if (!pipe.IsDone())
                return Tarn::eGeneralModelingFailure;
            BRepAlgoAPI_Fuse fuse(result, pipe.Shape());
            if (!fuse.IsDone())
                return Tarn::eGeneralModelingFailure;
            names = carriedNames(names, fuse, fuse.Shape());
            parts = carriedParts(parts, fuse);
            result = fuse.Shape();
        }
        ShapeUpgrade_UnifySameDomain unify(result, true, true, false);
        unify.Build();
        if (!holdsSolid(unify.Shape()))
            return Tarn::eGeneralModelingFailure;
        object->names = carriedNames(names, *unify.History(), unify.Shape());
        object->partAttributes = carriedAttributes(parts, *unify.History(), unify.Shape());
        object->setShape(unify.Shape(), BodyForm::solid);
        return Tarn::eOk;
    });
}

// A free edge joins the end of a wire body that it meets, which takes it over: the edge's object goes. A failure
// leaves both as they were.
MODELER_EXPORT Tarn::ErrorStatus modelerJoinWire(EDGE* edge, BODY* wire)
{
    ENTITY* piece = checked(reinterpret_cast<ENTITY*>(edge));
    Body* object = asBody(wire);
    if (!piece || piece->kind != Kind::curve || !object || object->form != BodyForm::wire)
        return Tarn::eGeneralModelingFailure;
    auto* curve = static_cast<Curve*>(piece);
    const Tarn::ErrorStatus status = guarded([&] {
        TopExp_Explorer wires(object->shape, TopAbs_WIRE);
        if (!wires.More() || curve->edge.IsNull() || curve->edge.ShapeType() != TopAbs_EDGE)
            return Tarn::eGeneralModelingFailure;
        BRepBuilderAPI_MakeWire joined(TopoDS::Wire(wires.Current()));
        joined.Add(TopoDS::Edge(curve->edge));
        if (!joined.IsDone())
            return Tarn::eGeneralModelingFailure;
        object->setShape(joined.Wire(), BodyForm::wire);
        return Tarn::eOk;
    });
    if (status == Tarn::eOk)
        delete curve;
    return status;
}
