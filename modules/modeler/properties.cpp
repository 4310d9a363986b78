// Measures of bodies: volume and its moments, areas, lengths and boxes.

#include "convert.h"
#include "objects.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PrincipalProps.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax3.hxx>
#include <gp_Mat.hxx>
#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>

#include <cmath>

namespace modeler {
namespace {

constexpr double kIntegrationError = 1e-9; // relative

bool box(const TopoDS_Shape& shape, gp_Pnt& low, gp_Pnt& high)
{
    if (shape.IsNull())
        return false;
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(shape, bounds, false, false);
    if (bounds.IsVoid())
        return false;
    low = bounds.CornerMin();
    high = bounds.CornerMax();
    return true;
}

// The box of a shape in a coordinate system: its points are measured along the system's axes from its origin.
bool boxIn(const TopoDS_Shape& shape, const gp_Pnt& origin, const gp_Dir& xAxis, const gp_Dir& yAxis, gp_Pnt& low,
           gp_Pnt& high)
{
    gp_Trsf toSystem;
    toSystem.SetTransformation(gp_Ax3(origin, xAxis.Crossed(yAxis), xAxis));
    return box(shape.Moved(TopLoc_Location(toSystem)), low, high);
}

double linearLength(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::LinearProperties(shape, props);
    return props.Mass();
}

} // namespace

bool toTrsf(const KoGeMatrix3d& matrix, gp_Trsf& transform)
{
    if (std::abs(matrix(3, 0)) > kResnor || std::abs(matrix(3, 1)) > kResnor || std::abs(matrix(3, 2)) > kResnor ||
        std::abs(matrix(3, 3) - 1.0) > kResnor)
        return false;
    // The kernel's transform is a rotation or mirror times one scale. Its own test of that is left out of the
    // kernel's release builds, which then take a shear or a scale that differs by axis for a uniform scale.
    const gp_XYZ columns[3] = {gp_XYZ(matrix(0, 0), matrix(1, 0), matrix(2, 0)),
                               gp_XYZ(matrix(0, 1), matrix(1, 1), matrix(2, 1)),
                               gp_XYZ(matrix(0, 2), matrix(1, 2), matrix(2, 2))};
    const double scale = columns[0].Modulus();
    if (!(scale > 0.0))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(columns[i].Modulus() - scale) > kResnor * scale)
            return false;
        if (std::abs(columns[i].Dot(columns[(i + 1) % 3])) > kResnor * scale * scale)
            return false;
    }
    try {
        transform.SetValues(matrix(0, 0), matrix(0, 1), matrix(0, 2), matrix(0, 3), matrix(1, 0), matrix(1, 1),
                            matrix(1, 2), matrix(1, 3), matrix(2, 0), matrix(2, 1), matrix(2, 2), matrix(2, 3));
    } catch (...) {
        return false;
    }
    return true;
}

bool movesShapes(const KoGeMatrix3d& matrix)
{
    for (unsigned int row = 0; row < 4; ++row)
        for (unsigned int column = 0; column < 4; ++column)
            if (!std::isfinite(matrix(row, column)))
                return false;
    if (std::abs(matrix(3, 0)) > kResnor || std::abs(matrix(3, 1)) > kResnor || std::abs(matrix(3, 2)) > kResnor ||
        std::abs(matrix(3, 3) - 1.0) > kResnor)
        return false;
    const gp_XYZ x(matrix(0, 0), matrix(1, 0), matrix(2, 0));
    const gp_XYZ y(matrix(0, 1), matrix(1, 1), matrix(2, 1));
    const gp_XYZ z(matrix(0, 2), matrix(1, 2), matrix(2, 2));
    // The volume of the columns against the largest it can be for their lengths: the scale does not matter.
    const double determinant = x.Dot(y.Crossed(z));
    const double bound = x.Modulus() * y.Modulus() * z.Modulus();
    return bound > 0.0 && std::abs(determinant) > kResnor * bound;
}

} // namespace modeler

using namespace modeler;

MODELER_EXPORT Tarn::ErrorStatus modelerGetExtents(ENTITY* body, KoGePoint3d& minimum, KoGePoint3d& maximum)
{
    const TopoDS_Shape shape = shapeOf(body);
    return guarded([&] {
        gp_Pnt low;
        gp_Pnt high;
        if (!box(shape, low, high))
            return Tarn::eGeneralModelingFailure;
        minimum = toPoint(low);
        maximum = toPoint(high);
        return Tarn::eOk;
    });
}

// With a coordinate system the box is that system's, its corners given in the system's own terms; without one,
// the world's.
MODELER_EXPORT void modelerGetBoundingBox(BODY* body, const KoGePoint3d* origin, const KoGeVector3d* xAxis,
                                          const KoGeVector3d* yAxis, KoGePoint3d box[2])
{
    if (!box)
        return;
    const TopoDS_Shape shape = shapeOf(reinterpret_cast<ENTITY*>(body));
    (void)guarded([&] {
        gp_Pnt low;
        gp_Pnt high;
        const bool found = origin && xAxis && yAxis
                               ? boxIn(shape, toPnt(*origin), gp_Dir(toVec(*xAxis)), gp_Dir(toVec(*yAxis)), low, high)
                               : modeler::box(shape, low, high);
        box[0] = found ? toPoint(low) : KoGePoint3d();
        box[1] = found ? toPoint(high) : KoGePoint3d();
        return Tarn::eOk;
    });
}

// Volume, centroid, the moments and products of inertia about the world's axes (density one), the principal
// moments about the centroid with their axes, and the box.
MODELER_EXPORT Tarn::ErrorStatus modelerBodyMassProps(BODY* solid, double& volume, KoGePoint3d& centroid,
                                                      double moments[3], double products[3], double principalMoments[3],
                                                      KoGeVector3d principalAxes[3], KoGePoint3d box[2])
{
    Body* body = asBody(solid);
    if (!body || body->form != BodyForm::solid)
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        // Adaptive integration: the fixed rule is not exact for the moments of general surfaces.
        GProp_GProps props;
        (void)BRepGProp::VolumeProperties(body->shape, props, kIntegrationError);
        const double mass = props.Mass();
        const gp_Pnt g = props.CentreOfMass();
        // The kernel's matrix is about the centroid and holds the products with their sign turned.
        const gp_Mat central = props.MatrixOfInertia();
        volume = mass;
        centroid = toPoint(g);
        moments[0] = central(1, 1) + mass * (g.Y() * g.Y() + g.Z() * g.Z());
        moments[1] = central(2, 2) + mass * (g.Z() * g.Z() + g.X() * g.X());
        moments[2] = central(3, 3) + mass * (g.X() * g.X() + g.Y() * g.Y());
        products[0] = -central(1, 2) + mass * g.X() * g.Y();
        products[1] = -central(2, 3) + mass * g.Y() * g.Z();
        products[2] = -central(3, 1) + mass * g.Z() * g.X();
        const GProp_PrincipalProps principal = props.PrincipalProperties();
        principal.Moments(principalMoments[0], principalMoments[1], principalMoments[2]);
        principalAxes[0] = toVector(principal.FirstAxisOfInertia().XYZ());
        principalAxes[1] = toVector(principal.SecondAxisOfInertia().XYZ());
        principalAxes[2] = toVector(principal.ThirdAxisOfInertia().XYZ());
        gp_Pnt low;
        gp_Pnt high;
        if (box && modeler::box(body->shape, low, high)) {
            box[0] = toPoint(low);
            box[1] = toPoint(high);
        }
        return Tarn::eOk;
    });
}

// The area of a body's faces, or of one face.
MODELER_EXPORT Tarn::ErrorStatus modelerGetArea(ENTITY* entity, double& area)
{
    const TopoDS_Shape shape = shapeOf(entity);
    if (shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        GProp_GProps props;
        BRepGProp::SurfaceProperties(shape, props);
        area = props.Mass();
        return Tarn::eOk;
    });
}

// The length of a wire or edge, or the perimeter of a region: the sum of its edges.
MODELER_EXPORT Tarn::ErrorStatus modelerGetLength(ENTITY* entity, double& length)
{
    const TopoDS_Shape shape = shapeOf(entity);
    if (shape.IsNull())
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        length = linearLength(shape);
        return Tarn::eOk;
    });
}

// The mass properties of a solid in a coordinate system: the matrix takes world points into the system. The
// moments and products are about the system's axes, the radii of gyration their square roots over the volume,
// the principal moments and axes about the centroid, the box the system's.
MODELER_EXPORT Tarn::ErrorStatus modelerGetMassProp(BODY* solid, const KoGeMatrix3d& system, double& volume,
                                                    KoGePoint3d& centroid, double moments[3], double products[3],
                                                    double radii[3], KoGeVector3d axes[3], KoGePoint3d extents[2],
                                                    double principal[3])
{
    Body* body = asBody(solid);
    gp_Trsf into;
    if (!body || body->form != BodyForm::solid || !toTrsf(system, into))
        return Tarn::eGeneralModelingFailure;
    // A shape's placement takes no scale and no mirror: the kernel throws at a system that has either.
    TopoDS_Shape placed;
    if (const Tarn::ErrorStatus placing = guarded([&] {
            placed = body->shape.Moved(TopLoc_Location(into));
            return Tarn::eOk;
        });
        placing != Tarn::eOk)
        return placing;
    auto* moved = new Body(BodyForm::solid, placed);
    const Tarn::ErrorStatus status =
        modelerBodyMassProps(toBody(moved), volume, centroid, moments, products, principal, axes, extents);
    delete moved;
    if (status != Tarn::eOk)
        return status;
    for (int axis = 0; axis < 3; ++axis)
        radii[axis] = volume > 0.0 ? std::sqrt(moments[axis] / volume) : 0.0;
    return Tarn::eOk;
}

// The principal moments and axes about the centroid from a volume, its centroid and the moments and products of
// inertia about the axes of their system (products as the integrals of xy, yz and zx).
MODELER_EXPORT Tarn::ErrorStatus modelerGetPrincipalMoments(double volume, const double centroid[3],
                                                            const double moments[3], const double products[3],
                                                            double principalMoments[3], KoGeVector3d principalAxes[3])
{
    if (!centroid || !moments || !products || !principalMoments || !principalAxes || !std::isfinite(volume))
        return Tarn::eGeneralModelingFailure;
    return guarded([&] {
        const double x = centroid[0];
        const double y = centroid[1];
        const double z = centroid[2];
        math_Matrix tensor(1, 3, 1, 3);
        tensor(1, 1) = moments[0] - volume * (y * y + z * z);
        tensor(2, 2) = moments[1] - volume * (z * z + x * x);
        tensor(3, 3) = moments[2] - volume * (x * x + y * y);
        tensor(1, 2) = tensor(2, 1) = -(products[0] - volume * x * y);
        tensor(2, 3) = tensor(3, 2) = -(products[1] - volume * y * z);
        tensor(3, 1) = tensor(1, 3) = -(products[2] - volume * z * x);
        const math_Jacobi jacobi(tensor);
        if (!jacobi.IsDone())
            return Tarn::eGeneralModelingFailure;
        math_Vector axis(1, 3);
        for (int i = 0; i < 3; ++i) {
            principalMoments[i] = jacobi.Value(i + 1);
            jacobi.Vector(i + 1, axis);
            principalAxes[i] = KoGeVector3d(axis(1), axis(2), axis(3));
        }
        return Tarn::eOk;
    });
}
