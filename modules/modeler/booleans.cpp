// Booleans of bodies and of planar regions, and moving bodies by a transform.

#include "convert.h"
#include "naming.h"
#include "objects.h"
#include "session.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Face.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_GTrsf.hxx>

#include <memory>

namespace modeler {
namespace {

// The kernel can hand back a solid that faces inwards where the faces of the two bodies only touch (a sphere
// tangent to the faces of a box, intersected with it, encloses a negative volume): each such solid is turned out.
TopoDS_Shape facingOutwards(const TopoDS_Shape& shape)
{
    bool inwards = false;
    for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More() && !inwards; solids.Next()) {
        GProp_GProps volume;
        BRepGProp::VolumeProperties(solids.Current(), volume);
        inwards = volume.Mass() < 0.0;
    }
    if (!inwards)
        return shape;
    if (shape.ShapeType() == TopAbs_SOLID)
        return shape.Reversed();
    TopoDS_Compound turned;
    BRep_Builder builder;
    builder.MakeCompound(turned);
    for (TopoDS_Iterator parts(shape); parts.More(); parts.Next()) {
        TopoDS_Shape part = parts.Value();
        if (part.ShapeType() == TopAbs_SOLID) {
            GProp_GProps volume;
            BRepGProp::VolumeProperties(part, volume);
            if (volume.Mass() < 0.0)
                part.Reverse();
        }
        builder.Add(turned, part);
    }
    return turned;
}

// The result of an operation on two shapes, with the faces that lie in one surface merged (unless the option is
// off), and the names and the colours and materials of the parts of both carried to it; a null shape when the
// operation fails.
TopoDS_Shape combined(KoDb::BoolOperType operation, const TopoDS_Shape& first, const TopoDS_Shape& second, Names& names,
                      HeldParts& parts)
{
    std::unique_ptr<BRepAlgoAPI_BooleanOperation> algorithm;
    switch (operation) {
    case KoDb::kBoolUnite: algorithm = std::make_unique<BRepAlgoAPI_Fuse>(first, second); break;
    case KoDb::kBoolIntersect: algorithm = std::make_unique<BRepAlgoAPI_Common>(first, second); break;
    case KoDb::kBoolSubtract: algorithm = std::make_unique<BRepAlgoAPI_Cut>(first, second); break;
    default: return {};
    }
    if (!algorithm->IsDone() || algorithm->HasErrors())
        return {};
    if (!names.IsEmpty())
        names = carriedNames(names, *algorithm, algorithm->Shape());
    parts = carriedParts(parts, *algorithm);
    if (!mergesFaces())
        return facingOutwards(algorithm->Shape());
    ShapeUpgrade_UnifySameDomain unify(algorithm->Shape(), true, true, false);
    unify.Build();
    if (!names.IsEmpty())
        names = carriedNames(names, *unify.History(), unify.Shape());
    parts = carriedParts(parts, *unify.History());
    return facingOutwards(unify.Shape());
}

// The colours and materials of both bodies' parts: the tool's faces keep the look they had in it.
HeldParts partsOfBoth(Body& blank, Body& tool)
{
    HeldParts parts = partsWithAttributes(blank);
    HeldParts own = partsWithAttributes(tool);
    parts.insert(parts.end(), own.begin(), own.end());
    return parts;
}

bool hasAny(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind)
{
    return !shape.IsNull() && TopExp_Explorer(shape, kind).More();
}

// The first body is the tool and the second the blank: the blank takes the result (a subtraction takes the tool
// away from it) and the tool is consumed, deleted and its pointer cleared, so that a caller that deletes it
// afterwards deletes nothing. When nothing is left the blank goes too and its pointer is cleared.
Tarn::ErrorStatus operate(KoDb::BoolOperType operation, BODY*& first, BODY*& second, BodyForm form,
                          TopAbs_ShapeEnum part)
{
    Body* tool = asBody(first);
    Body* blank = asBody(second);
    // Bodies combine with bodies of their kind; a solid also meets a region or sheet, whose part inside it is
    // the result (a section).
    const auto fits = [form](const Body* b) {
        return b->form == form ||
               (form == BodyForm::solid && (b->form == BodyForm::region || b->form == BodyForm::sheet));
    };
    if (!blank || !tool || blank == tool || !fits(blank) || !fits(tool) || blank->shape.IsNull() ||
        tool->shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    if (blank->form != tool->form && operation != KoDb::kBoolIntersect)
        return Tarn::eGeneralModelingFailure;
    if (userBrokeIn())
        return Tarn::eUserBreak;
    bool nothingLeft = false;
    const Tarn::ErrorStatus status = guarded([&] {
        Names names = blank->names;
        for (Names::Iterator it(tool->names); it.More(); it.Next())
            if (!names.IsBound(it.Key()))
                names.Bind(it.Key(), it.Value());
        HeldParts parts = partsOfBoth(*blank, *tool);
        const TopoDS_Shape result = combined(operation, blank->shape, tool->shape, names, parts);
        if (result.IsNull())
            return Tarn::eGeneralModelingFailure;
        const bool mixed = blank->form != tool->form;
        nothingLeft = !hasAny(result, mixed ? TopAbs_FACE : part);
        if (!nothingLeft) {
            blank->names = names;
            blank->partAttributes = attributesAt(parts, result);
            blank->setShape(result, mixed ? formOf(result) : form);
        }
        return Tarn::eOk;
    });
    if (status != Tarn::eOk)
        return status;
    delete tool;
    first = nullptr;
    if (nothingLeft) {
        delete blank;
        second = nullptr;
    }
    return Tarn::eOk;
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerBoolOperBodies(KoDb::BoolOperType operation, BODY*& first, BODY*& second)
{
    return operate(operation, first, second, BodyForm::solid, TopAbs_SOLID);
}

// Regions combine only in one plane: a result of faces in two planes would be no region.
MODELER_EXPORT Tarn::ErrorStatus modelerBoolOperRegions(KoDb::BoolOperType operation, BODY*& first, BODY*& second)
{
    if (!modelerIsCoplanar(first, second))
        return Tarn::eGeneralModelingFailure;
    return operate(operation, first, second, BodyForm::region, TopAbs_FACE);
}

// A section, the part of a body that a planar region kept, is brought to the form of a region: its faces turned to
// face the way its first face does and those of one plane merged, and what the plane only touched (edges and
// vertices that bound no face) left out. A section without faces is left as it is.
MODELER_EXPORT Tarn::ErrorStatus modelerSectionFixup(BODY* section)
{
    Body* object = asBody(section);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    if (!hasAny(object->shape, TopAbs_FACE))
        return Tarn::eOk;
    return guarded([&] {
        TopoDS_Compound faces;
        BRep_Builder builder;
        builder.MakeCompound(faces);
        gp_Vec first;
        for (TopExp_Explorer it(object->shape, TopAbs_FACE); it.More(); it.Next()) {
            TopoDS_Face face = TopoDS::Face(it.Current());
            double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
            BRepGProp_Face props(face);
            props.Bounds(u0, u1, v0, v1);
            gp_Pnt point;
            gp_Vec normal;
            props.Normal(0.5 * (u0 + u1), 0.5 * (v0 + v1), point, normal);
            if (first.Magnitude() == 0.0)
                first = normal;
            else if (normal.Dot(first) < 0.0)
                face.Reverse();
            builder.Add(faces, face);
        }
        ShapeUpgrade_UnifySameDomain unify(faces, true, true, false);
        unify.Build();
        object->names = carriedNames(object->names, *unify.History(), unify.Shape());
        object->partAttributes = carriedAttributes(partsWithAttributes(*object), *unify.History(), unify.Shape());
        object->setShape(unify.Shape(), formOf(unify.Shape()));
        return Tarn::eOk;
    });
}

namespace {

// A transform that is not rigid or uniformly scaling reshapes the shape's surfaces into general ones.
TopoDS_Shape transformed(const TopoDS_Shape& shape, const KoGeMatrix3d& transform)
{
    gp_Trsf rigid;
    if (toTrsf(transform, rigid))
        return BRepBuilderAPI_Transform(shape, rigid, true).Shape();
    gp_GTrsf general;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            general.SetValue(row + 1, column + 1, transform(row, column));
    // Reshaped surfaces can fold where a body's faces meet at a point (a cone's apex, a closed taper): a sound
    // shape that comes out unsound is no result.
    const TopoDS_Shape reshaped = BRepBuilderAPI_GTransform(shape, general, true).Shape();
    if (!BRepCheck_Analyzer(reshaped).IsValid() && BRepCheck_Analyzer(shape).IsValid())
        return {};
    return reshaped;
}

} // namespace

// Bodies and free curves alike.
MODELER_EXPORT Tarn::ErrorStatus modelerTransformBody(BODY* body, const KoGeMatrix3d& transform)
{
    if (!movesShapes(transform))
        return Tarn::eGeneralModelingFailure;
    ENTITY* entity = checked(reinterpret_cast<ENTITY*>(body));
    if (entity && entity->kind == Kind::curve) {
        auto* curve = static_cast<Curve*>(entity);
        return guarded([&] {
            const TopoDS_Shape moved = transformed(curve->edge, transform);
            if (moved.IsNull())
                return Tarn::eGeneralModelingFailure;
            curve->edge = moved;
            return Tarn::eOk;
        });
    }
    Body* object = asBody(body);
    if (!object)
        return Tarn::eGeneralModelingFailure;
    if (object->shape.IsNull())
        return Tarn::eOk;
    return guarded([&] {
        const TopoDS_Shape moved = transformed(object->shape, transform);
        if (moved.IsNull())
            return Tarn::eGeneralModelingFailure;
        object->names = namesInOrder(object->names, object->shape, moved);
        object->setShape(moved, object->form);
        return Tarn::eOk;
    });
}

// The same move given as the three rows of its affine matrix; it answers nothing, so a failure leaves the body as it
// was.
MODELER_EXPORT void modelerApplyMatrix(BODY* body, const double* firstRow, const double* secondRow,
                                       const double* thirdRow)
{
    if (!firstRow || !secondRow || !thirdRow)
        return;
    KoGeMatrix3d transform;
    const double* rows[] = {firstRow, secondRow, thirdRow};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transform.entry[row][column] = rows[row][column];
    (void)modelerTransformBody(body, transform);
}
