// Area properties of regions, in a frame of the region's plane, and their move into another frame of it.

#include "convert.h"
#include "objects.h"
#include "regions.h"

#include "entities/modeler_base/modeler_area_props.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <gp_Ax3.hxx>
#include <gp_Mat.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>

namespace modeler {
namespace {

double dot(const KoGeVector3d& a, const KoGeVector3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The 2-by-2 second moments about the frame's origin, [uu uv; uv vv].
struct Moments
{
    // The integral of u squared over the area, which is the moment about the v axis; `vv` is its
    // counterpart about the u axis.
    double uu = 0.0;
    double vv = 0.0;
    double uv = 0.0;
};

// The stored order is crossed: `moments[0]`, about the x axis, holds vv, and `moments[1]` holds
// uu. `store` makes the same swap, so the two must change together.
Moments momentsOf(const ModelerAreaProps& props)
{
    return {props.moments[1], props.moments[0], props.product};
}

void store(const Moments& m, ModelerAreaProps& props)
{
    props.moments[0] = m.vv;
    props.moments[1] = m.uu;
    props.product = m.uv;
}

} // namespace
} // namespace modeler

using namespace modeler;

// The frame is the region plane's own: its point and the kernel's x and y directions of the plane.
MODELER_EXPORT Tarn::ErrorStatus modelerGetAreaProps(BODY* region, ModelerAreaProps& props)
{
    Body* object = asBody(region);
    if (!object || object->form != BodyForm::region)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        gp_Pnt at;
        gp_Dir normal;
        if (!regionPlane(object->shape, at, normal))
            return Tarn::eGeneralModelingFailure;
        // Only a point and a normal are given, so the kernel picks the x direction itself; it
        // depends on the normal, not on the region's outline.
        const gp_Ax3 frame(at, normal);
        const gp_Dir x = frame.XDirection();
        const gp_Dir y = frame.YDirection();
        GProp_GProps surface;
        BRepGProp::SurfaceProperties(object->shape, surface);
        const double area = surface.Mass();
        if (area <= 0.0)
            return Tarn::eGeneralModelingFailure;
        GProp_GProps outline;
        BRepGProp::LinearProperties(object->shape, outline);
        // The kernel gives the inertia I about the centroid; for a flat region the second moments S = tr(I)/2 - I.
        const gp_Mat inertia = surface.MatrixOfInertia();
        // A 4 by 2 rectangle centred in the xy plane has I = diag(2.667, 10.667, 13.333), so half
        // the trace is 13.333 and S along x is 13.333 - 2.667 = 10.667, which is 2 * 4^3 / 12.
        const double half = (inertia(1, 1) + inertia(2, 2) + inertia(3, 3)) / 2.0;
        // Evaluates a·S·b in world axes: the same axis twice gives a second moment, two different
        // axes give the product. The kernel's matrix counts from 1, hence the offsets.
        const auto second = [&](const gp_Dir& a, const gp_Dir& b) {
            double sum = 0.0;
            const double va[3] = {a.X(), a.Y(), a.Z()};
            const double vb[3] = {b.X(), b.Y(), b.Z()};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum += va[i] * ((i == j ? half : 0.0) - inertia(i + 1, j + 1)) * vb[j];
            return sum;
        };
        const gp_Vec toCentroid(at, surface.CentreOfMass());
        const double cu = toCentroid.Dot(gp_Vec(x));
        const double cv = toCentroid.Dot(gp_Vec(y));
        props.area = area;
        props.perimeter = outline.Mass();
        props.origin = toPoint(at);
        props.xAxis = toVector(x.XYZ());
        props.yAxis = toVector(y.XYZ());
        props.centroid.set(cu, cv);
        // Moves the moments from the centroid to the frame's origin. With the rectangle's area of
        // 8 and cu = 3, uu becomes 10.667 + 8 * 9 = 82.667.
        store({second(x, x) + area * cu * cu, second(y, y) + area * cv * cv, second(x, y) + area * cu * cv}, props);
        gp_Trsf toFrame;
        toFrame.SetTransformation(frame);
        Bnd_Box bounds;
        // The shape is moved into the frame first, so the box's x and y are u and v. The two false
        // arguments leave out triangulation and shape tolerances, which could widen the box.
        BRepBndLib::AddOptimal(object->shape.Moved(TopLoc_Location(toFrame)), bounds, false, false);
        if (bounds.IsVoid())
            return Tarn::eGeneralModelingFailure;
        props.extentsLow.set(bounds.CornerMin().X(), bounds.CornerMin().Y());
        props.extentsHigh.set(bounds.CornerMax().X(), bounds.CornerMax().Y());
        return Tarn::eOk;
    });
}

// Another frame of the same plane: the moments move by the parallel-axis rule and turn with the axes; the box is
// the box of the old box's corners.
MODELER_EXPORT Tarn::ErrorStatus modelerTransformAreaProps(const ModelerAreaProps& props, const KoGePoint3d& origin,
                                                           const KoGeVector3d& xAxis, const KoGeVector3d& yAxis,
                                                           ModelerAreaProps& out)
{
    if (props.area <= 0.0)
        return Tarn::eGeneralModelingFailure;
    const KoGeVector3d shift(origin.x - props.origin.x, origin.y - props.origin.y, origin.z - props.origin.z);
    // Only the in-plane part of the shift counts; a component along the normal drops out.
    const double tu = dot(shift, props.xAxis);
    const double tv = dot(shift, props.yAxis);
    // Rows: the new axes in the old frame's terms.
    const double r[2][2] = {{dot(xAxis, props.xAxis), dot(xAxis, props.yAxis)},
                            {dot(yAxis, props.xAxis), dot(yAxis, props.yAxis)}};
    const double a = props.area;
    const double cu = props.centroid.x;
    const double cv = props.centroid.y;
    const Moments m = momentsOf(props);
    // Expands the integral of (u - tu) squared, with a * cu as the first moment. For uu = 82.667,
    // a = 8 and cu = tu = 3 this gives 82.667 - 144 + 72 = 10.667, the centroidal value again.
    const Moments moved{m.uu - 2 * tu * a * cu + a * tu * tu, m.vv - 2 * tv * a * cv + a * tv * tv,
                        m.uv - tu * a * cv - tv * a * cu + a * tu * tv};
    const double s[2][2] = {{moved.uu, moved.uv}, {moved.uv, moved.vv}};
    double turned[2][2] = {};
    // Computes r·s·rᵀ, which is a pure turn only for perpendicular unit axes in the plane. A
    // quarter turn, r = {{0, 1}, {-1, 0}}, swaps uu and vv and negates uv.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    turned[i][j] += r[i][k] * s[k][l] * r[j][l];
    const auto image = [&](double u, double v) {
        return KoGePoint2d(r[0][0] * (u - tu) + r[0][1] * (v - tv), r[1][0] * (u - tu) + r[1][1] * (v - tv));
    };
    // The copy carries over area and perimeter, which no change of frame alters. Assigning `out`
    // last lets it be the same object as `props`.
    ModelerAreaProps result = props;
    result.origin = origin;
    result.xAxis = xAxis;
    result.yAxis = yAxis;
    result.centroid = image(cu, cv);
    store({turned[0][0], turned[1][1], turned[0][1]}, result);
    const KoGePoint2d corners[4] = {
        image(props.extentsLow.x, props.extentsLow.y), image(props.extentsHigh.x, props.extentsLow.y),
        image(props.extentsHigh.x, props.extentsHigh.y), image(props.extentsLow.x, props.extentsHigh.y)};
    // Starting from a corner instead of zero keeps the origin out of a box that doesn't contain
    // it.
    result.extentsLow = corners[0];
    result.extentsHigh = corners[0];
    for (const KoGePoint2d& c : corners) {
        result.extentsLow.set(std::min(result.extentsLow.x, c.x), std::min(result.extentsLow.y, c.y));
        result.extentsHigh.set(std::max(result.extentsHigh.x, c.x), std::max(result.extentsHigh.y, c.y));
    }
    out = result;
    return Tarn::eOk;
}
