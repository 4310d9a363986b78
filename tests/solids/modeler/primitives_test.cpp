/*
 * Builds solids with the modeler's make functions and checks what the kernel measures on them
 * against closed-form values. One table pairs a maker with its expected figures, and a single loop
 * builds, measures and compares each entry. The later tests cover what the table leaves out: a box
 * after a translation, measuring in another coordinate system, refused sizes, negative lengths and
 * conversion to NURBS surfaces. Bodies are held in OwnedBody, whose out() receives the new body
 * from a maker, so a maker's status is asserted before its body is measured.
 */
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "solids/modeler/modeler_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using kodb::test::Counts;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

/// What a primitive must measure: its maker, and the formulas' volume, area, centroid and moments of inertia
/// about the world's axes (density one).
struct Primitive
{
    std::string name;
    std::function<Tarn::ErrorStatus(BODY*&)> make;
    double volume;
    // Zero means that no area is compared, as for the elliptic cylinder and the pyramid.
    double area;
    KoGePoint3d centroid;
    // In the order x, y, z; an entry of 0.0 is not compared, so a solid may give just the moments
    // that have a simple formula.
    double moments[3];
    // Faces, edges, vertices: a box has {6, 12, 8}.
    Counts counts;
    double tolerance = 1e-6; // relative; bodies that the kernel approximates get more
};

// The makers capture the sizes by value, because they are called after this function has returned
// and its locals are gone.
std::vector<Primitive> primitives()
{
    using namespace kodb;
    const double l = 4.0, w = 3.0, h = 2.0, r = 1.5, r2 = 0.5;
    const double box = l * w * h;
    const double cylinder = pi * r * r * h;
    const double cone = cylinder / 3.0;
    // With radii 1.5 and 0.5 and height 2 this is pi * 2/3 * (2.25 + 0.75 + 0.25), about 6.81. It
    // becomes the cylinder when both radii are equal and the cone when r2 is 0.
    const double frustum = pi * h / 3.0 * (r * r + r * r2 + r2 * r2);
    const double sphere = 4.0 / 3.0 * pi * r * r * r;
    // 2 pi^2 R r^2 with R = 3 and r = 0.5. The torus entry below repeats these two numbers as
    // literals, so they must be changed together.
    const double torus = 2.0 * pi * pi * 3.0 * 0.5 * 0.5;
    const int sides = 6;
    // Six triangles from the centre, each r^2 sin(60 degrees) / 2, so r reaches to the corners and
    // not to the middles of the sides: 3 * 2.25 * 0.866, about 5.85.
    const double hexagon = sides / 2.0 * r * r * std::sin(2.0 * pi / sides);
    const double pyramid = hexagon * h / 3.0;
    // Moments of a cone of base radius r and height h about axes through its apex region, moved to the origin:
    // about its centroid Ixx = 3/80 V (4 r^2 + h^2), and the centroid lies at z = -h/4.
    const double coneCentral = 3.0 / 80.0 * cone * (4.0 * r * r + h * h);
    // The solids are centred on the origin by their extents, not by their mass: a cone reaches
    // from z = -h/2 to h/2, so its centroid is at -h/4. The wedge has its right angle at -x and
    // -z, which puts its centroid at (-l/6, 0, -h/6). The last argument of the frustum maker is
    // the top radius along x: r gives upright sides, r2 a frustum and 0.0 a cone. The frustum's
    // moment formula divides by r - r2, so those two must differ.
    return {
        {"box",
         [=](BODY*& b) { return modelerMakeBox(l, w, h, b); },
         box,
         2.0 * (l * w + w * h + h * l),
         {0, 0, 0},
         {box * (w * w + h * h) / 12.0, box * (h * h + l * l) / 12.0, box * (l * l + w * w) / 12.0},
         {6, 12, 8}},
        {"wedge",
         [=](BODY*& b) { return modelerMakeWedge(l, w, h, b); },
         box / 2.0,
         l * w + w * h + l * h + std::hypot(l, h) * w,
         {-l / 6.0, 0.0, -h / 6.0},
         // A right prism over the triangle: Ixx = V (w^2/12 + h^2/18) about its centroid, and so on.
         {box / 2.0 * (w * w / 12.0 + h * h / 18.0) + box / 2.0 * (h * h / 36.0),
          box / 2.0 * (l * l / 18.0 + h * h / 18.0) + box / 2.0 * (l * l / 36.0 + h * h / 36.0),
          box / 2.0 * (l * l / 18.0 + w * w / 12.0) + box / 2.0 * (l * l / 36.0)},
         {5, 9, 6}},
        {"cylinder",
         [=](BODY*& b) { return modelerMakeFrustum(h, r, r, r, b); },
         cylinder,
         2.0 * pi * r * r + 2.0 * pi * r * h,
         {0, 0, 0},
         {cylinder * (3.0 * r * r + h * h) / 12.0, cylinder * (3.0 * r * r + h * h) / 12.0, cylinder * r * r / 2.0},
         {3, 3, 2}},
        {"cone",
         [=](BODY*& b) { return modelerMakeFrustum(h, r, r, 0.0, b); },
         cone,
         pi * r * r + pi * r * std::hypot(r, h),
         {0.0, 0.0, -h / 4.0},
         {coneCentral + cone * h * h / 16.0, coneCentral + cone * h * h / 16.0, 0.3 * cone * r * r},
         {2, 3, 2}},
        {"frustum",
         [=](BODY*& b) { return modelerMakeFrustum(h, r, r, r2, b); },
         frustum,
         pi * (r * r + r2 * r2) + pi * (r + r2) * std::hypot(r - r2, h),
         {0.0, 0.0, -h / 2.0 + h * (r * r + 2 * r * r2 + 3 * r2 * r2) / (4.0 * (r * r + r * r2 + r2 * r2))},
         {0.0, 0.0, pi * h / 10.0 * (std::pow(r, 5) - std::pow(r2, 5)) / (r - r2)},
         {3, 3, 2}},
        {"elliptic cylinder",
         [=](BODY*& b) { return modelerMakeFrustum(h, r, r2, r, b); },
         pi * r * r2 * h,
         0.0,
         {0, 0, 0},
         {0.0, 0.0, pi * r * r2 * h * (r * r + r2 * r2) / 4.0},
         {3, 3, 2},
         1e-5},
        {"sphere",
         [=](BODY*& b) { return modelerMakeSphere(r, b); },
         sphere,
         4.0 * pi * r * r,
         {0, 0, 0},
         {0.4 * sphere * r * r, 0.4 * sphere * r * r, 0.4 * sphere * r * r},
         {1, 3, 2}},
        {"torus",
         [=](BODY*& b) { return modelerMakeTorus(3.0, 0.5, b); },
         torus,
         4.0 * pi * pi * 3.0 * 0.5,
         {0, 0, 0},
         {torus * (9.0 / 2.0 + 5.0 / 8.0 * 0.25), torus * (9.0 / 2.0 + 5.0 / 8.0 * 0.25), torus * (9.0 + 0.75 * 0.25)},
         {1, 2, 1}},
        {"pyramid",
         [=](BODY*& b) { return modelerMakePyramid(h, r, r, 0.0, sides, b); },
         pyramid,
         0.0,
         {0.0, 0.0, -h / 4.0},
         {0.0, 0.0, 0.0},
         {7, 12, 7}},
    };
}

// The tolerance is relative for large values and absolute for those below 1, so an expected 0 can
// still be compared. At 1e-6 an expected 24 may be off by 2.4e-5, and an expected 0 by 1e-6.
bool near(double actual, double expected, double relative)
{
    return std::abs(actual - expected) <= relative * std::max(1.0, std::abs(expected));
}

TEST_F(SolidModelerTest, PrimitivesMeasureAsTheirFormulas)
{
    for (const Primitive& primitive : primitives()) {
        SCOPED_TRACE(primitive.name);
        OwnedBody body;
        // A failed maker ends the whole test, not just this pass, since there would be no body to
        // measure; the trace above names the primitive.
        ASSERT_EQ(primitive.make(body.out()), Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(body.entity(), 0), 1);
        const kodb::test::MassProps props = kodb::test::massProps(body.get());
        EXPECT_PRED3(near, props.volume, primitive.volume, primitive.tolerance);
        if (primitive.area > 0.0) {
            EXPECT_PRED3(near, kodb::test::area(body.get()), primitive.area, primitive.tolerance);
        }
        EXPECT_PRED3(near, props.centroid.x, primitive.centroid.x, primitive.tolerance);
        EXPECT_PRED3(near, props.centroid.y, primitive.centroid.y, primitive.tolerance);
        EXPECT_PRED3(near, props.centroid.z, primitive.centroid.z, primitive.tolerance);
        for (int axis = 0; axis < 3; ++axis)
            if (primitive.moments[axis] > 0.0) {
                // The axis number is added to the message because the trace names only the solid.
                EXPECT_PRED3(near, props.moments[axis], primitive.moments[axis], primitive.tolerance) << axis;
            }
        EXPECT_EQ(kodb::test::counts(body.get()), primitive.counts);
    }
}

// The moments about the world's axes move with the body by the parallel-axis rule, the products appear, and the
// principal moments stay those of the centroid.
TEST_F(SolidModelerTest, MovedBoxKeepsItsPrincipalMomentsAndGainsProducts)
{
    // The box is centred on the origin with sides 2, 4 and 6 along x, y and z, so its volume is 48
    // and it spans -1..1, -2..2 and -3..3.
    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeBox(2.0, 4.0, 6.0, body.out()), Tarn::eOk);
    KoGeMatrix3d shift;
    // The fourth column holds the translation. The rest of the matrix is left as constructed, and
    // the test relies on that being the identity.
    shift(0, 3) = 1.0;
    shift(1, 3) = 2.0;
    shift(2, 3) = 3.0;
    ASSERT_EQ(kodb::modelerTransformBody(body.get(), shift), Tarn::eOk);
    const kodb::test::MassProps props = kodb::test::massProps(body.get());
    const double v = 48.0;
    EXPECT_NEAR(props.volume, v, 1e-9);
    // About x only the y and z shifts count: 208 about the centroid plus 48 * (4 + 9) = 624 makes
    // 832.
    EXPECT_NEAR(props.moments[0], v * (16.0 + 36.0) / 12.0 + v * (4.0 + 9.0), 1e-7);
    // The products come in the order xy, yz, zx: 96, 288 and 144. For the box at the origin they
    // would be 0 by symmetry.
    EXPECT_NEAR(props.products[0], v * 1.0 * 2.0, 1e-7);
    EXPECT_NEAR(props.products[1], v * 2.0 * 3.0, 1e-7);
    EXPECT_NEAR(props.products[2], v * 3.0 * 1.0, 1e-7);
    std::vector<double> principal(props.principal, props.principal + 3);
    // Sorted so that the test does not depend on the order in which the principal moments are
    // returned; they are 80, 160 and 208, and the outer two are checked.
    std::sort(principal.begin(), principal.end());
    EXPECT_NEAR(principal[0], v * (4.0 + 16.0) / 12.0, 1e-7);
    EXPECT_NEAR(principal[2], v * (16.0 + 36.0) / 12.0, 1e-7);
    // The low corner in x goes from -1 to 0 and the high corner in z from 3 to 6.
    EXPECT_NEAR(props.box[0].x, 0.0, 1e-7);
    EXPECT_NEAR(props.box[1].z, 6.0, 1e-7);
}

// In a system moved from the world, the same box measures as the moved box measures in the world.
TEST_F(SolidModelerTest, MassPropertiesInACoordinateSystem)
{
    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeBox(2.0, 4.0, 6.0, body.out()), Tarn::eOk);
    // The matrix is expected to act as a map applied to the body: the centroid at the world's
    // origin is to be reported at z = +3, not -3.
    KoGeMatrix3d system;
    system(0, 3) = 1.0;
    system(1, 3) = 2.0;
    system(2, 3) = 3.0;
    double volume = 0.0;
    KoGePoint3d centroid;
    double moments[3] = {};
    double products[3] = {};
    double radii[3] = {};
    KoGeVector3d axes[3];
    KoGePoint3d extents[2];
    double principal[3] = {};
    ASSERT_EQ(kodb::modelerGetMassProp(body.get(), system, volume, centroid, moments, products, radii, axes, extents,
                                       principal),
              Tarn::eOk);
    const double v = 48.0;
    EXPECT_NEAR(volume, v, 1e-9);
    EXPECT_NEAR(centroid.z, 3.0, 1e-9);
    EXPECT_NEAR(moments[0], v * (16.0 + 36.0) / 12.0 + v * (4.0 + 9.0), 1e-7);
    // Radius of gyration, with the volume as the mass at density one: sqrt(832 / 48), about 4.16.
    // It is compared with the returned moment itself, which allows the tighter tolerance.
    EXPECT_NEAR(radii[0], std::sqrt(moments[0] / v), 1e-12);
    EXPECT_NEAR(products[1], v * 2.0 * 3.0, 1e-7);
    EXPECT_NEAR(extents[1].z, 6.0, 1e-7);
}

TEST_F(SolidModelerTest, PrimitivesRefuseSizesAtOrBelowTheResolution)
{
    const double resabs = kodb::modelerResabs();
    ASSERT_GT(resabs, 0.0);
    OwnedBody body;
    // A side equal to the resolution is already refused; the limit itself is not a valid size.
    EXPECT_EQ(kodb::modelerMakeBox(1.0, resabs, 1.0, body.out()), Tarn::eOutOfRange);
    EXPECT_EQ(body.get(), nullptr);
    EXPECT_EQ(kodb::modelerMakeSphere(0.0, body.out()), Tarn::eOutOfRange);
    EXPECT_EQ(kodb::modelerMakeFrustum(1.0, 1.0, 1.0, -0.1, body.out()), Tarn::eOutOfRange);
    // Two sides and 33 sides are both refused, which tests the side count from below and from
    // above.
    EXPECT_EQ(kodb::modelerMakePyramid(1.0, 1.0, 1.0, 0.0, 2, body.out()), Tarn::eOutOfRange);
    EXPECT_EQ(kodb::modelerMakePyramid(1.0, 1.0, 1.0, 0.0, 33, body.out()), Tarn::eOutOfRange);
    // Here the major radius is as large as the minor one, so no part of the circle lies beyond the
    // axis and no lens is left; -0.5 with 1.0 is accepted in the lens test below.
    EXPECT_EQ(kodb::modelerMakeTorus(-1.0, 1.0, body.out()), Tarn::eOutOfRange);
    EXPECT_EQ(body.get(), nullptr);
}

// A negative major radius smaller than the minor one makes the lens inside the tube: turned about the axis, the
// part of the circle about (-c, 0) that lies on the positive side.
TEST_F(SolidModelerTest, TorusWithNegativeMajorRadiusIsTheLens)
{
    const double c = 0.5, r = 1.0;
    OwnedBody body;
    ASSERT_EQ(kodb::modelerMakeTorus(-c, r, body.out()), Tarn::eOk);
    // V = integral over x in [0, r - c] of 2 pi x * 2 sqrt(r^2 - (x + c)^2) dx.
    const double s = std::sqrt(r * r - c * c);
    // With u = x + c the integral splits into s^3 / 3 and c times the area under the circle from c
    // to r. For c = 0.5 and r = 1 that is 4 pi * (0.2165 - 0.5 * 0.3071), about 0.791.
    const double volume =
        4.0 * pi * (s * s * s / 3.0 - c * (pi * r * r / 4.0 - c * s / 2.0 - r * r / 2.0 * std::asin(c / r)));
    EXPECT_NEAR(kodb::test::massProps(body.get()).volume, volume, 1e-7);
}

TEST_F(SolidModelerTest, WedgeWithNegativeLengthsIsMirrored)
{
    OwnedBody body;
    // Only the x length is negative: the volume stays 4 * 3 * 2 / 2 = 12, and the centroid moves
    // from x = -4/6 to +4/6.
    ASSERT_EQ(kodb::modelerMakeWedge(-4.0, 3.0, 2.0, body.out()), Tarn::eOk);
    const kodb::test::MassProps props = kodb::test::massProps(body.get());
    EXPECT_NEAR(props.volume, 12.0, 1e-9);
    EXPECT_NEAR(props.centroid.x, 4.0 / 6.0, 1e-9);
}

} // namespace

namespace {

// Sums the answers of isPlanarFace, so it counts faces as long as that gives 1 for a plane and 0
// otherwise. A failed face list is reported as a test failure, but the helper still returns a
// number.
std::int32_t planarFaces(BODY* body)
{
    Darray faces;
    EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
    std::int32_t planar = 0;
    for (std::int32_t i = 0; i < faces.length(); ++i)
        planar += kodb::isPlanarFace(static_cast<FACE*>(faces[i]));
    return planar;
}

// A cylinder made of NURBS surfaces keeps its volume, its topology and its colour; its flat ends are no longer
// planes to the kernel. The cylinder itself is unchanged.
TEST_F(SolidModelerTest, ABodyConvertsToNurbsSurfaces)
{
    kodb::test::OwnedBody cylinder;
    ASSERT_EQ(kodb::modelerMakeFrustum(2, 1, 1, 1, cylinder.out()), Tarn::eOk);
    KoCmEntityColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    // The colour is set before the conversion, so that finding it on the NURBS body shows it was
    // carried over.
    ASSERT_EQ(kodb::modelerSetColorEntry(cylinder.entity(), red, 0), Tarn::eOk);
    kodb::test::OwnedBody nurbs;
    ASSERT_EQ(kodb::modelerConvertToNurbs(cylinder.get(), nurbs.out()), Tarn::eOk);
    ASSERT_NE(nurbs.get(), nullptr);
    EXPECT_NEAR(kodb::test::massProps(nurbs.get()).volume, std::numbers::pi * 2.0, 1e-6);
    EXPECT_EQ(kodb::test::counts(nurbs.get()), kodb::test::counts(cylinder.get()));
    EXPECT_EQ(kodb::isSolid(nurbs.entity(), 0), 1);
    // The two flat ends; asked after the conversion, this also shows that the source kept its
    // planes.
    EXPECT_EQ(planarFaces(cylinder.get()), 2);
    EXPECT_EQ(planarFaces(nurbs.get()), 0);
    KoCmEntityColor kept;
    ASSERT_EQ(kodb::modelerGetColor(nurbs.entity(), kept), Tarn::eOk);
    EXPECT_EQ(kept.color(), red.color());

    // Starts as a non-null pointer, so the null found afterwards must come from the failing call.
    // It only borrows the address, and the cylinder still owns its body.
    BODY* none = cylinder.get();
    EXPECT_EQ(kodb::modelerConvertToNurbs(nullptr, none), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(none, nullptr);
}

} // namespace
