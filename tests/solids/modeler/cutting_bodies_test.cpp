#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/cutting_bodies.h"
#include "solids/modeler/modeler_support.h"
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

TEST_F(SolidModelerTest, APlaneThroughABoxCutsItsCrossSection)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
    const double centre[3] = {0, 0, 0.5};
    const double up[3] = {0, 0, 1};
    std::int32_t made = 0;
    OwnedBody section;
    ASSERT_EQ(sectionBody(centre, up, made, box.get(), section.out()), Tarn::eOk);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(kodb::isRegion(section.entity()), 1);
    EXPECT_NEAR(kodb::test::area(section.get()), 12.0, 1e-9);
    EXPECT_NEAR(kodb::test::massProps(box.get()).volume, 24.0, 1e-9); // the body itself is untouched

    const double far[3] = {0, 0, 100};
    EXPECT_EQ(sectionBody(far, up, made, box.get(), section.out()), Tarn::eOk);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(section.get(), nullptr);
}

// The fix-up of a section leaves it a region of faces that face one way: the cross section of a box, and that of
// a box with a smaller one joined to its side, stay one face of their area. What is not a body cannot be fixed
// up.
TEST_F(SolidModelerTest, ASectionIsFixedUpIntoARegionFacingOneWay)
{
    const auto normals = [](BODY* body) {
        Darray faces;
        EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
        std::vector<double> z;
        for (std::int32_t i = 0; i < faces.length(); ++i) {
            KoGePoint3d centre;
            KoGeVector3d normal;
            EXPECT_EQ(kodb::modelerGetFaceCenter(static_cast<FACE*>(faces[i]), centre), Tarn::eOk);
            EXPECT_EQ(kodb::modelerGetFaceNormal(static_cast<FACE*>(faces[i]), centre, normal), Tarn::eOk);
            z.push_back(normal.z);
        }
        return z;
    };
    OwnedBody one;
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, one.out()), Tarn::eOk);
    OwnedBody two;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 2, two.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(two.get(), KoGeMatrix3d::translation(KoGeVector3d(2.25, 0, 0))), Tarn::eOk);
    BODY* tool = two.get();
    BODY* blank = one.get();
    ASSERT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolUnite, tool, blank), Tarn::eOk);
    (void)two.release();
    const struct
    {
        BODY* body;
        double area;
        std::size_t faces;
    } cases[] = {{nullptr, 12.0, 1}, {one.get(), 12.75, 1}};
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
    for (const auto& c : cases) {
        const double centre[3] = {0, 0, 0.5};
        const double up[3] = {0, 0, 1};
        std::int32_t made = 0;
        OwnedBody section;
        ASSERT_EQ(sectionBody(centre, up, made, c.body ? c.body : box.get(), section.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerSectionFixup(section.get()), Tarn::eOk);
        EXPECT_EQ(kodb::isRegion(section.entity()), 1);
        EXPECT_NEAR(kodb::test::area(section.get()), c.area, 1e-9);
        const std::vector<double> z = normals(section.get());
        ASSERT_EQ(z.size(), c.faces);
        for (const double each : z)
            EXPECT_NEAR(each, z.front(), 1e-9);
    }
    EXPECT_EQ(kodb::modelerSectionFixup(nullptr), Tarn::eGeneralModelingFailure);
}

TEST_F(SolidModelerTest, ASliceKeepsThePartOnTheNormalsSide)
{
    const double at[3] = {1, 0, 0};
    const double along[3] = {1, 0, 0};
    {
        OwnedBody box;
        ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
        BODY* body = box.release();
        BODY* other = nullptr;
        std::int32_t done = 0;
        ASSERT_EQ(sliceBody(at, along, 1, done, body, other), Tarn::eOk);
        OwnedBody kept(body);
        OwnedBody rest(other);
        EXPECT_EQ(done, 1);
        const kodb::test::MassProps props = kodb::test::massProps(kept.get());
        EXPECT_NEAR(props.volume, 6.0, 1e-9);
        EXPECT_NEAR(props.centroid.x, 1.5, 1e-9);
        ASSERT_NE(rest.get(), nullptr);
        EXPECT_NEAR(kodb::test::massProps(rest.get()).volume, 18.0, 1e-9);
    }
    {
        OwnedBody box;
        ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
        BODY* body = box.release();
        BODY* other = nullptr;
        std::int32_t done = 0;
        const double away[3] = {50, 0, 0};
        ASSERT_EQ(sliceBody(away, along, 0, done, body, other), Tarn::eOk);
        OwnedBody kept(body);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(other, nullptr);
        EXPECT_NEAR(kodb::test::massProps(kept.get()).volume, 24.0, 1e-9);
    }
}

// The cube stands on the plane whatever the length of the normal: its centre lies half an edge off the point.
TEST_F(SolidModelerTest, ACubeOnAPlaneStandsOnItForANormalOfAnyLength)
{
    const double at[3] = {1, 2, 3};
    for (const double length : {1.0, 3.0, 0.25}) {
        SCOPED_TRACE(length);
        const double up[3] = {0, 0, length};
        OwnedBody cube;
        ASSERT_EQ(makeCubeOnPlane(at, up, 2.0, cube.out()), Tarn::eOk);
        const kodb::test::MassProps props = kodb::test::massProps(cube.get());
        EXPECT_NEAR(props.volume, 8.0, 1e-9);
        EXPECT_NEAR(props.centroid.x, 1.0, 1e-9);
        EXPECT_NEAR(props.centroid.z, 4.0, 1e-9);
    }
    // A normal of no length places nothing: the cube made for it goes again and none is handed out.
    OwnedBody none;
    const double zero[3] = {0, 0, 0};
    EXPECT_EQ(makeCubeOnPlane(at, zero, 2.0, none.out()), Tarn::eDegenerateGeometry);
    EXPECT_EQ(none.get(), nullptr);
}

TEST_F(SolidModelerTest, InterferenceIsTheCommonPartAndChangesNeither)
{
    OwnedBody first;
    OwnedBody second;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, first.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerMakeSphere(1.5, second.out()), Tarn::eOk);
    OwnedBody common;
    ASSERT_EQ(interferenceBody(first.get(), second.get(), common.out()), Tarn::eOk);
    ASSERT_NE(common.get(), nullptr);
    const double shared = kodb::test::massProps(common.get()).volume;
    EXPECT_GT(shared, 0.0);
    EXPECT_LT(shared, 8.0);
    EXPECT_NEAR(kodb::test::massProps(first.get()).volume, 8.0, 1e-9);

    // Bodies that share nothing: no common part, which is not a failure.
    KoGeMatrix3d away;
    away(0, 3) = 10;
    ASSERT_EQ(kodb::modelerTransformBody(second.get(), away), Tarn::eOk);
    ASSERT_EQ(interferenceBody(first.get(), second.get(), common.out()), Tarn::eOk);
    EXPECT_EQ(common.get(), nullptr);
}

TEST_F(SolidModelerTest, AnInwardOffsetMayNotEatTheBody)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
    EXPECT_EQ(checkOffsetDistance(10.0, box.get()), Tarn::eOk);
    EXPECT_EQ(checkOffsetDistance(-1.5, box.get()), Tarn::eOk);
    EXPECT_EQ(checkOffsetDistance(-2.0, box.get()), Tarn::eInvalidInput); // half the largest extent
    EXPECT_EQ(checkOffsetDistance(-2.5, box.get()), Tarn::eInvalidInput);
    EXPECT_EQ(checkOffsetDistance(1.0, nullptr), Tarn::eInvalidInput);
}

} // namespace

namespace {

// A closed loop of points becomes a prism along the direction; too few points, or a loop that cannot be covered,
// give no body.
TEST_F(SolidModelerTest, APointLoopIsExtrudedIntoAPrism)
{
    KoGePoint3dArray square;
    for (const KoGePoint3d& p :
         {KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0), KoGePoint3d(2, 3, 0), KoGePoint3d(0, 3, 0), KoGePoint3d(0, 0, 0)})
        (void)square.append(p);
    OwnedBody prism;
    ASSERT_EQ(extrudePointLoop(square, KoGeVector3d(0, 0, 1), 4.0, prism.out()), Tarn::eOk);
    const kodb::test::MassProps props = kodb::test::massProps(prism.get());
    EXPECT_NEAR(props.volume, 24.0, 1e-9);
    EXPECT_NEAR(props.centroid.z, 2.0, 1e-9);

    BODY* untouched = reinterpret_cast<BODY*>(&square); // never read: only compared
    KoGePoint3dArray one;
    (void)one.append(KoGePoint3d(1, 1, 1));
    EXPECT_EQ(extrudePointLoop(one, KoGeVector3d(0, 0, 1), 1.0, untouched), Tarn::eInvalidInput);
    KoGePoint3dArray open;
    (void)open.append(KoGePoint3d(0, 0, 0));
    (void)open.append(KoGePoint3d(1, 0, 0));
    EXPECT_EQ(extrudePointLoop(open, KoGeVector3d(0, 0, 1), 1.0, untouched), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(untouched, reinterpret_cast<BODY*>(&square));
}

TEST_F(SolidModelerTest, SectionCurvesNeedABodyAndALine)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    BODY* body = box.get();
    KoGePoint3dArray line;
    (void)line.append(KoGePoint3d(-2, 0, 0));
    KoArray<KoDbEntity*> curves;
    const KoGeVector3d up(0, 0, 1);
    EXPECT_EQ(sectionCurvesAlongLine(line, up, up, 1, 1, 0, &body, curves), Tarn::eInvalidInput);
    (void)line.append(KoGePoint3d(2, 0, 0));
    BODY* none = nullptr;
    EXPECT_EQ(sectionCurvesAlongLine(line, up, up, 1, 1, 0, &none, curves), Tarn::eInvalidInput);
    EXPECT_EQ(curves.length(), 0);
}

// A volume whose top plane lies above the sheet still gets the outline of its bottom plane.
TEST_F(SolidModelerTest, SectionCurvesOfAVolumeCutTheCapThatMeetsTheSheet)
{
    // A square sheet in the plane x = 0, from -5 to 5 in y and z.
    const KoGePoint3d corners[] = {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}, {-5, -5, 0}};
    const double bulges[5] = {};
    OwnedBody sheet;
    ASSERT_EQ(kodb::makeRegion(5, corners, bulges, sheet.out()), Tarn::eOk);
    ASSERT_EQ(kodb::modelerTransformBody(sheet.get(), KoGeMatrix3d::rotation(kPi / 2, KoGeVector3d(0, 1, 0))),
              Tarn::eOk);
    BODY* body = sheet.get();
    KoGePoint3dArray line;
    for (const KoGePoint3d& point : {KoGePoint3d(-20, 0, 0), KoGePoint3d(20, 0, 0), KoGePoint3d(20, 20, 0),
                                     KoGePoint3d(-20, 20, 0), KoGePoint3d(-20, 0, 0)})
        (void)line.append(point);
    const KoGeVector3d up(0, 0, 1);
    for (const std::uint32_t flags : {4u, 4u | 16u}) {
        SCOPED_TRACE(flags);
        KoArray<KoDbEntity*> curves;
        ASSERT_EQ(sectionCurvesAlongLine(line, up, KoGeVector3d(0, 1, 0), 20, 2, flags, &body, curves), Tarn::eOk);
        bool alongLine = false;
        bool onBottom = false;
        for (KoDbEntity* curve : curves) {
            if (const KoDbLine* piece = KoDbLine::cast(curve)) {
                const KoGePoint3d a = piece->startPoint();
                const KoGePoint3d b = piece->endPoint();
                alongLine = alongLine || (std::abs(a.y) < 1e-6 && std::abs(b.y) < 1e-6 && std::abs(a.z - b.z) > 6.9);
                onBottom = onBottom || (std::abs(a.z + 2) < 1e-6 && std::abs(b.z + 2) < 1e-6 &&
                                        std::abs(std::abs(a.y - b.y) - 5) < 1e-6);
            }
            delete curve;
        }
        // The cut along the first segment runs from z = -2 to 5; the bottom plane's runs from y = 0 to 5.
        EXPECT_TRUE(alongLine);
        EXPECT_EQ(onBottom, flags == 4u);
    }
}

// Off the plane goes a line whose start is off it and a circle whose centre lies 1e-5 away however it is turned;
// a line with both ends within 1e-6 stays, and so does an entity that is no curve. With removeOnPlane the line
// that lies on it goes instead.
TEST(RemoveCurvesByPlane, KeepsWhatLiesOnThePlane)
{
    const KoGePlane plane(KoGePoint3d(0, 0, 1), KoGeVector3d(0, 0, 1));
    const auto curves = [] {
        KoArray<KoDbEntity*> list;
        auto* onLine = new KoDbLine();
        (void)onLine->setStartPoint({0, 0, 1 + 5e-7});
        (void)onLine->setEndPoint({4, 0, 1 - 5e-7});
        list.append(onLine);
        auto* halfLine = new KoDbLine();
        (void)halfLine->setStartPoint({0, 0, 1});
        (void)halfLine->setEndPoint({0, 0, 3});
        list.append(halfLine);
        list.append(new KoDbCircle({1, 1, 1 + 1e-5}, KoGeVector3d(1, 0, 0), 2.0));
        list.append(new KoDbPoint(KoGePoint3d(0, 0, 7)));
        return list;
    };
    KoArray<KoDbEntity*> off = curves();
    EXPECT_EQ(removeCurvesByPlane(off, &plane, false), 2);
    ASSERT_EQ(off.length(), 2);
    EXPECT_NE(KoDbLine::cast(off[0]), nullptr);
    EXPECT_NE(KoDbPoint::cast(off[1]), nullptr);
    for (KoDbEntity* entity : off)
        delete entity;

    KoArray<KoDbEntity*> on = curves();
    EXPECT_EQ(removeCurvesByPlane(on, &plane, true), 1);
    EXPECT_EQ(on.length(), 3);
    EXPECT_EQ(removeCurvesByPlane(on, nullptr, false), 0);
    for (KoDbEntity* entity : on)
        delete entity;
    KoArray<KoDbEntity*> none;
    EXPECT_EQ(removeCurvesByPlane(none, &plane, false), 0);
}

} // namespace
