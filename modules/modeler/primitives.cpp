// The primitive solids. Each is made about the origin: the box centred on it, the wedge and frustum with their
// axes along z and their heights centred, the sphere and torus centred, the pyramid's base a regular polygon about
// the z axis whose first vertex lies at the angle -pi/sides.

#include "objects.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <gp_Ax2.hxx>
#include <gp_Elips.hxx>
#include <gp_Pnt.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace modeler {
namespace {

// A size that the kernel can build with: finite and above the resolution. Infinite sizes make shapes of points
// that are not numbers, and some sweeps of them crash the kernel outright.
bool positive(double value)
{
    return std::isfinite(value) && value > kResabs;
}

// A top radius: a size, or one within the resolution of zero for a point.
bool topRadius(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

// An elliptical section about the z axis at a height; its radii along x and y may be in either order.
TopoDS_Wire ellipse(double xRadius, double yRadius, double z)
{
    const gp_Pnt centre(0.0, 0.0, z);
    const bool alongX = xRadius >= yRadius;
    const gp_Ax2 axes(centre, gp_Dir(0, 0, 1), alongX ? gp_Dir(1, 0, 0) : gp_Dir(0, 1, 0));
    const gp_Elips curve(axes, std::max(xRadius, yRadius), std::min(xRadius, yRadius));
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(curve)).Wire();
}

// An elliptical frustum is ruled between its two sections, or between its base and its apex.
TopoDS_Shape ellipticFrustum(double height, double xRadius, double yRadius, double topXRadius)
{
    BRepOffsetAPI_ThruSections sections(true, true);
    sections.AddWire(ellipse(xRadius, yRadius, -height / 2.0));
    if (topXRadius > kResabs)
        sections.AddWire(ellipse(topXRadius, yRadius * topXRadius / xRadius, height / 2.0));
    else
        sections.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(0.0, 0.0, height / 2.0)));
    sections.Build();
    return sections.IsDone() ? sections.Shape() : TopoDS_Shape();
}

Tarn::ErrorStatus hand(const TopoDS_Shape& shape, BODY*& body)
{
    if (shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    body = newBody(shape, BodyForm::solid);
    return Tarn::eOk;
}

// A regular polygon of a number of sides about the z axis at a height, its first vertex at -pi/sides.
TopoDS_Wire polygon(std::int32_t sides, double xRadius, double yRadius, double z)
{
    BRepBuilderAPI_MakePolygon outline;
    for (std::int32_t i = 0; i < sides; ++i) {
        const double angle = -std::numbers::pi / sides + 2.0 * std::numbers::pi * i / sides;
        outline.Add(gp_Pnt(xRadius * std::cos(angle), yRadius * std::sin(angle), z));
    }
    outline.Close();
    return outline.Wire();
}

// The body of a torus whose major radius is negative: the lens inside its self-intersecting tube, turned about
// the axis.
TopoDS_Shape lemonTorus(double major, double minor)
{
    const double offset = -major; // the tube's centre lies on the far side of the axis
    const double halfHeight = std::sqrt(minor * minor - offset * offset);
    const gp_Pnt top(0.0, 0.0, halfHeight);
    const gp_Pnt bottom(0.0, 0.0, -halfHeight);
    const gp_Pnt outer(minor - offset, 0.0, 0.0);
    const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(bottom, outer, top).Value());
    const TopoDS_Edge axis = BRepBuilderAPI_MakeEdge(top, bottom);
    const TopoDS_Face profile = BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(arc, axis).Wire(), true);
    return BRepPrimAPI_MakeRevol(profile, gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1))).Shape();
}

} // namespace
} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerMakeBox(double length, double width, double height, BODY*& body)
{
    body = nullptr;
    if (!positive(length) || !positive(width) || !positive(height))
        return Tarn::eOutOfRange;
    return guarded([&] {
        const gp_Pnt corner(-length / 2.0, -width / 2.0, -height / 2.0);
        return hand(BRepPrimAPI_MakeBox(corner, length, width, height).Shape(), body);
    });
}

// The wedge's sloped face runs from the top edge over x = -length/2 down to the bottom edge at x = +length/2.
MODELER_EXPORT Tarn::ErrorStatus modelerMakeWedge(double length, double width, double height, BODY*& body)
{
    body = nullptr;
    if (!positive(std::abs(length)) || !positive(std::abs(width)) || !positive(std::abs(height)))
        return Tarn::eOutOfRange;
    return guarded([&] {
        const double x = std::abs(length) / 2.0;
        const double y = std::abs(width) / 2.0;
        const double z = std::abs(height) / 2.0;
        BRepBuilderAPI_MakePolygon side(gp_Pnt(-x, -y, -z), gp_Pnt(x, -y, -z), gp_Pnt(-x, -y, z), true);
        const TopoDS_Face face = BRepBuilderAPI_MakeFace(side.Wire(), true);
        TopoDS_Shape wedge = BRepPrimAPI_MakePrism(face, gp_Vec(0.0, 2.0 * y, 0.0)).Shape();
        // Negative lengths mirror the wedge in the planes through the origin.
        const double signs[3] = {length, width, height};
        const gp_Dir normals[3] = {gp_Dir(1, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)};
        for (int axis = 0; axis < 3; ++axis) {
            if (signs[axis] >= 0.0)
                continue;
            gp_Trsf mirror;
            mirror.SetMirror(gp_Ax2(gp_Pnt(0, 0, 0), normals[axis]));
            wedge = BRepBuilderAPI_Transform(wedge, mirror, true).Shape();
        }
        return hand(wedge, body);
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerMakeFrustum(double height, double xRadius, double yRadius, double topXRadius,
                                                    BODY*& body)
{
    body = nullptr;
    if (!positive(height) || !positive(xRadius) || !positive(yRadius) || !topRadius(topXRadius))
        return Tarn::eOutOfRange;
    return guarded([&] {
        const gp_Ax2 axis(gp_Pnt(0.0, 0.0, -height / 2.0), gp_Dir(0.0, 0.0, 1.0));
        if (std::abs(yRadius - xRadius) > kResabs)
            return hand(ellipticFrustum(height, xRadius, yRadius, topXRadius), body);
        return hand(std::abs(topXRadius - xRadius) <= kResabs
                        ? BRepPrimAPI_MakeCylinder(axis, xRadius, height).Shape()
                        : BRepPrimAPI_MakeCone(axis, xRadius, topXRadius, height).Shape(),
                    body);
    });
}

MODELER_EXPORT Tarn::ErrorStatus modelerMakeSphere(double radius, BODY*& body)
{
    body = nullptr;
    if (!positive(radius))
        return Tarn::eOutOfRange;
    return guarded([&] { return hand(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), radius).Shape(), body); });
}

MODELER_EXPORT Tarn::ErrorStatus modelerMakeTorus(double majorRadius, double minorRadius, BODY*& body)
{
    body = nullptr;
    if (!positive(minorRadius) || !positive(std::abs(majorRadius)) ||
        (majorRadius < 0.0 && -majorRadius + kResabs >= minorRadius))
        return Tarn::eOutOfRange;
    return guarded([&] {
        if (majorRadius < 0.0)
            return hand(lemonTorus(majorRadius, minorRadius), body);
        if (majorRadius <= minorRadius)
            return Tarn::eOutOfRange; // a tube that passes through its own axis has no sound solid
        return hand(BRepPrimAPI_MakeTorus(majorRadius, minorRadius).Shape(), body);
    });
}

// The radii reach from the axis to the polygon's vertices; the top is the base scaled, or a point.
MODELER_EXPORT Tarn::ErrorStatus modelerMakePyramid(double height, double xRadius, double yRadius, double topXRadius,
                                                    std::int32_t sides, BODY*& body)
{
    body = nullptr;
    if (!positive(height) || !positive(xRadius) || !positive(yRadius) || !topRadius(topXRadius) || sides < 3 ||
        sides > 32)
        return Tarn::eOutOfRange;
    return guarded([&] {
        const TopoDS_Wire base = polygon(sides, xRadius, yRadius, -height / 2.0);
        BRepOffsetAPI_ThruSections sections(true, true);
        sections.AddWire(base);
        if (positive(topXRadius))
            sections.AddWire(polygon(sides, topXRadius, yRadius * topXRadius / xRadius, height / 2.0));
        else
            sections.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(0.0, 0.0, height / 2.0)));
        sections.CheckCompatibility(false);
        sections.Build();
        if (!sections.IsDone())
            return Tarn::eGeneralModelingFailure;
        return hand(sections.Shape(), body);
    });
}
