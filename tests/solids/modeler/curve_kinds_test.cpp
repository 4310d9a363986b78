/*
 * Checks that curve questions get the same answer in two worlds, the geometry library's and the
 * modeler's, and that database curves turn into the right modeler entities. Both worlds pass
 * through the same ENTITY pointer type, so the flag beside it has to say which kind of object is
 * really there. The first tests build each shape twice and run both through one set of
 * expectations. The later ones read a radius through a dimension's point reference and collect
 * converted curves in a list that the fixture empties. Outputs often start from values no curve
 * would give, to show when a refused call writes nothing.
 */
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "database/core/database_imp.h"
#include "solids/modeler/curve_kinds.h"
#include "solids/modeler/modeler_support.h"
#include "solids/modeler/region_curves.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

// Only relabels the pointer and takes no ownership. The object is still a geometry library curve,
// so the result may go only to functions called with the modeler flag false, and only while the
// curve is alive.
ENTITY* geEntity(KoGeCurve3d& curve)
{
    return reinterpret_cast<ENTITY*>(&curve);
}

// Owns one modeler entity and deletes it at the end of the scope, also when an assertion leaves
// the test early. An entity belongs in one holder only, since each holder deletes what it has.
struct ModelerCurve
{
    explicit ModelerCurve(ENTITY* entity) : entity(entity) {}
    ~ModelerCurve()
    {
        // A maker may have returned null, and then there is nothing to delete; the tests check the
        // pointer themselves.
        if (entity)
            (void)kodb::modelerDeleteEntity(entity);
    }
    ENTITY* entity;
};

// The box cut of lines gives its ends to within its own tolerance.
void expectPoint(const KoGePoint3d& actual, const KoGePoint3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.z, expected.z, 1e-6);
}

// Each kind of curve in both worlds: the geometry library's and the modeler's answer alike.
TEST_F(SolidModelerTest, CurveKindsAgreeInBothWorlds)
{
    const KoGePoint3d center(1, 2, 3);
    const KoGeVector3d up(0, 0, 1);
    KoGeCircArc3d circle(center, up, 2.0);
    KoGeCircArc3d arc(center, up, KoGeVector3d(1, 0, 0), 2.0, 0.5, 2.0);
    // This form takes the two radii, 4 and 1, where the modeler's takes the long axis as a vector
    // and a ratio: (4, 0, 0) and 1 / 4 = 0.25 give the same ellipse.
    KoGeEllipArc3d ellipse(center, KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), 4.0, 1.0, 0.0, 2 * pi);
    KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // One maker serves all the round shapes: a ratio of 1 gives a circle or an arc, and the sweep
    // decides between them, 2 * pi for the full circle and 0.5 to 2.0 for the arc.
    const ModelerCurve mCircle(kodb::modelerCreateEllipseEntry(center, up, {2, 0, 0}, 1.0, 0.0, 2 * pi, 1));
    const ModelerCurve mArc(kodb::modelerCreateEllipseEntry(center, up, {2, 0, 0}, 1.0, 0.5, 2.0, 1));
    const ModelerCurve mEllipse(kodb::modelerCreateEllipseEntry(center, up, {4, 0, 0}, 0.25, 0.0, 2 * pi, 1));
    const ModelerCurve mLine(kodb::modelerMakeLineEdge(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 1));

    struct Case
    {
        const char* name;
        ENTITY* ge;
        ENTITY* modeler;
        std::int32_t circle, arc, ellipse;
    };
    // The kinds are not exclusive: a full circle also counts as an arc, while an arc is not a
    // circle. A round curve is not an ellipse either, although the modeler's maker builds it as
    // one.
    const Case cases[] = {
        {"circle", geEntity(circle), mCircle.entity, 1, 1, 0},
        {"arc", geEntity(arc), mArc.entity, 0, 1, 0},
        {"ellipse", geEntity(ellipse), mEllipse.entity, 0, 0, 1},
        {"line", geEntity(segment), mLine.entity, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool modeler : {false, true}) {
            ENTITY* curve = modeler ? c.modeler : c.ge;
            ASSERT_NE(curve, nullptr);
            EXPECT_EQ(kodb::curveIsCircle(curve, modeler), c.circle);
            EXPECT_EQ(kodb::curveIsArc(curve, modeler), c.arc);
            EXPECT_EQ(kodb::curveIsEllipse(curve, modeler), c.ellipse);
        }
    }
    // A null curve is of no kind and must be answered with 0 in both worlds.
    for (const bool modeler : {false, true}) {
        EXPECT_EQ(kodb::curveIsCircle(nullptr, modeler), 0);
        EXPECT_EQ(kodb::curveIsArc(nullptr, modeler), 0);
        EXPECT_EQ(kodb::curveIsEllipse(nullptr, modeler), 0);
    }
}

// Angles count from the normal's arbitrary X axis whatever the curve's own reference, so that both worlds give the
// angles the arc entities keep.
TEST_F(SolidModelerTest, ArcDataMeasureFromTheEntityXAxis)
{
    const KoGePoint3d center(1, 2, 3);
    const KoGeVector3d up(0, 0, 1);
    // Referred to the Y axis, the arc from 0.5 to 2.0 runs from pi/2 + 0.5 about Z from the X axis.
    KoGeCircArc3d arc(center, up, KoGeVector3d(0, 1, 0), 2.0, 0.5, 2.0);
    // The Y axis lies at pi/2 from X, so 0.5 becomes about 2.071 and 2.0 about 3.571. The modeler
    // curve gets the same reference through its vector (0, 2, 0).
    const ModelerCurve mArc(kodb::modelerCreateEllipseEntry(center, up, {0, 2, 0}, 1.0, 0.5, 2.0, 1));
    // Referred to -X, a start of 4 lies past a full turn and is brought back.
    KoGeCircArc3d late(center, up, KoGeVector3d(-1, 0, 0), 2.0, 4.0, 5.0);
    // The reference -X lies at pi, so the start is 4 + pi, about 7.142, and less 2 * pi about
    // 0.858. The end moves by the same turn to about 1.858, which keeps the sweep at 1.
    const ModelerCurve mLate(kodb::modelerCreateEllipseEntry(center, up, {-2, 0, 0}, 1.0, 4.0, 5.0, 1));
    struct Case
    {
        ENTITY* curve;
        bool modeler;
        double start, end;
    };
    const Case cases[] = {
        {geEntity(arc), false, pi / 2 + 0.5, pi / 2 + 2.0},
        {mArc.entity, true, pi / 2 + 0.5, pi / 2 + 2.0},
        {geEntity(late), false, 4.0 + pi - 2 * pi, 5.0 + pi - 2 * pi},
        {mLate.entity, true, 4.0 + pi - 2 * pi, 5.0 + pi - 2 * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modeler ? "modeler" : "geometry library");
        KoGePoint3d gotCenter;
        KoGeVector3d normal;
        double radius = 0.0;
        double start = 0.0;
        double end = 0.0;
        ASSERT_EQ(kodb::getArcData(c.modeler, c.curve, gotCenter, normal, radius, start, end), Tarn::eOk);
        expectPoint(gotCenter, center);
        EXPECT_TRUE(normal.isEqualTo(up));
        EXPECT_NEAR(radius, 2.0, 1e-12);
        EXPECT_NEAR(start, c.start, 1e-9);
        EXPECT_NEAR(end, c.end, 1e-9);
    }
}

TEST_F(SolidModelerTest, CircleAndEllipseDataAndWrongKinds)
{
    const KoGePoint3d center(1, 2, 3);
    const KoGeVector3d up(0, 0, 1);
    // The long axis is +Y and the short one -X, and Y cross -X is +Z, so the normal agrees with
    // that of the modeler's ellipse.
    KoGeEllipArc3d ellipse(center, KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0), 4.0, 1.0, 0.25, 1.5);
    const ModelerCurve mEllipse(kodb::modelerCreateEllipseEntry(center, up, {0, 4, 0}, 0.25, 0.25, 1.5, 1));
    for (ENTITY* curve : {geEntity(ellipse), mEllipse.entity}) {
        // The flag comes from comparing pointers, so it always matches the world the curve belongs
        // to.
        const bool modeler = curve == mEllipse.entity;
        SCOPED_TRACE(modeler ? "modeler" : "geometry library");
        KoGePoint3d gotCenter;
        KoGeVector3d normal;
        KoGeVector3d major;
        double ratio = 0.0;
        double start = 0.0;
        double end = 0.0;
        ASSERT_EQ(kodb::getEllipseData(modeler, curve, gotCenter, normal, major, ratio, start, end), Tarn::eOk);
        expectPoint(gotCenter, center);
        EXPECT_TRUE(normal.isEqualTo(up));
        // The axis comes back with its full length of 4, so it carries the larger radius and the
        // ratio gives the smaller. The angles count from this axis, so 0.25 and 1.5 return
        // unchanged, unlike an arc's, which are referred to X.
        EXPECT_TRUE(major.isEqualTo(KoGeVector3d(0, 4, 0)));
        EXPECT_NEAR(ratio, 0.25, 1e-12);
        EXPECT_NEAR(start, 0.25, 1e-12);
        EXPECT_NEAR(end, 1.5, 1e-12);

        // An ellipse is no circle: nothing is written.
        KoGePoint3d untouched(7, 7, 7);
        double radius = -1.0;
        EXPECT_EQ(kodb::getCircleData(modeler, curve, untouched, normal, radius), Tarn::eGeneralModelingFailure);
        EXPECT_EQ(kodb::getArcData(modeler, curve, untouched, normal, radius, start, end),
                  Tarn::eGeneralModelingFailure);
        expectPoint(untouched, KoGePoint3d(7, 7, 7));
        EXPECT_EQ(radius, -1.0);
    }

    // The reverse of the case above: the circle gives its own data but is refused as an ellipse,
    // though its axes could be described by a ratio of 1.
    KoGeCircArc3d circle(center, up, 2.5);
    const ModelerCurve mCircle(kodb::modelerCreateEllipseEntry(center, up, {2.5, 0, 0}, 1.0, 0.0, 2 * pi, 1));
    for (ENTITY* curve : {geEntity(circle), mCircle.entity}) {
        const bool modeler = curve == mCircle.entity;
        KoGePoint3d gotCenter;
        KoGeVector3d normal;
        double radius = 0.0;
        ASSERT_EQ(kodb::getCircleData(modeler, curve, gotCenter, normal, radius), Tarn::eOk);
        expectPoint(gotCenter, center);
        EXPECT_NEAR(radius, 2.5, 1e-12);
        KoGeVector3d major;
        double ratio = 0.0;
        double start = 0.0;
        double end = 0.0;
        EXPECT_EQ(kodb::getEllipseData(modeler, curve, gotCenter, normal, major, ratio, start, end),
                  Tarn::eGeneralModelingFailure);
    }
}

TEST_F(SolidModelerTest, TransformsAndCoarsePoints)
{
    KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    const KoGeMatrix3d shift = KoGeMatrix3d::translation(KoGeVector3d(0, 0, 2));
    // The flag again says what the pointer is. The segment is changed in place, so its new start
    // can be read from the local object; the modeler's edge is moved by the same call with true.
    ASSERT_EQ(kodb::modelerTransformBody(geEntity(segment), shift, false), Tarn::eOk);
    expectPoint(segment.startPoint(), KoGePoint3d(0, 0, 2));

    ModelerCurve edge(kodb::modelerMakeLineEdge(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), 1));
    ASSERT_EQ(kodb::modelerTransformBody(edge.entity, shift, true), Tarn::eOk);
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(edge.entity, start, end);
    expectPoint(start, KoGePoint3d(0, 0, 2));

    // Each coordinate is compared on its own: x and y are both off by 0.0049 and pass, although
    // the points are about 0.0069 apart. A single difference of 0.0051 fails.
    EXPECT_TRUE(kodb::pointsEqualCoarse(KoGePoint3d(1, 1, 1), KoGePoint3d(1.0049, 0.9951, 1)));
    EXPECT_FALSE(kodb::pointsEqualCoarse(KoGePoint3d(1, 1, 1), KoGePoint3d(1, 1, 1.0051)));
    // A difference of exactly 0.005 already counts as unequal. Measuring from 0 keeps rounding out
    // of this limit case.
    EXPECT_FALSE(kodb::pointsEqualCoarse(KoGePoint3d(0, 0, 0), KoGePoint3d(-0.005, 0, 0)));
}

// The radius behind a dimension's point reference: that of the circle or arc at its first path, none for other
// entities, a reference without paths or no reference at all.
TEST_F(SolidModelerTest, RadiusBehindAPointReference)
{
    KoDbDatabase database(true, true);
    // Appends the entity to model space and returns its id. Entity and space are both closed
    // again, since whatever later opens the entity by id needs it closed; from then on the
    // database owns it.
    const auto add = [&database](KoDbEntity* entity) {
        KoDbBlockTableRecord* space = nullptr;
        KoDbObjectId id;
        EXPECT_EQ(kodbOpenKoDbObject(space, database.imp()->modelSpaceId(), KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(space->appendKoDbEntity(id, entity), Tarn::eOk);
        EXPECT_EQ(entity->close(), Tarn::eOk);
        EXPECT_EQ(space->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId circle = add(new KoDbCircle({1, 2, 0}, KoGeVector3d(0, 0, 1), 3.5));
    const KoDbObjectId arc = add(new KoDbArc({0, 0, 0}, 1.25, 0.0, 2.0));
    const KoDbObjectId line = add(new KoDbLine({0, 0, 0}, {1, 0, 0}));
    const struct
    {
        KoDbObjectId id;
        bool found;
        // The line's radius is the starting value of the loop below, which shows that a failed
        // look leaves the caller's number alone.
        double radius;
    } cases[] = {{circle, true, 3.5}, {arc, true, 1.25}, {line, false, -1.0}};
    for (const auto& c : cases) {
        const KoDbFullSubentPath path(c.id, KoDb::kSubentNone, 0);
        // The reference holds the entity through the path, whose id is all that leads to the
        // circle or arc; the path names no part of it.
        const KoDbOsnapPointRef reference(KoDbPointRef::kSnapCenter, &path, nullptr, nullptr);
        double radius = -1.0;
        EXPECT_EQ(kodb::getRadius(&reference, radius), c.found);
        EXPECT_EQ(radius, c.radius);
    }
    // Each entity was closed again after the look.
    KoDbEntity* opened = nullptr;
    // Opening for write only succeeds when nobody else has the object open, so it would fail if
    // the look at the radius had left the circle open for reading.
    ASSERT_EQ(kodbOpenKoDbObject(opened, circle, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(opened->close(), Tarn::eOk);

    double radius = -1.0;
    // Made from a bare point, this reference has no path and so no entity to ask. Neither this
    // call nor the one with null may touch the radius.
    const KoDbOsnapPointRef pathless(KoGePoint3d(1, 1, 0));
    EXPECT_FALSE(kodb::getRadius(&pathless, radius));
    EXPECT_FALSE(kodb::getRadius(nullptr, radius));
    EXPECT_EQ(radius, -1.0);
}

// The region's curve operations take what each curve entity becomes in the modeler from this list.
class RegionCurves : public SolidModelerTest
{
protected:
    // The list owns what the conversions appended, and this is the one place that deletes it. The
    // entities go before the base fixture is torn down, while its set-up still stands.
    void TearDown() override
    {
        for (std::int32_t i = 0; i < mList.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(mList[i]));
        SolidModelerTest::TearDown();
    }
    // Needs a list that is not empty, so it is used after a conversion has been asserted to append
    // something.
    ENTITY* last() { return static_cast<ENTITY*>(mList[mList.length() - 1]); }
    // Compares the ends of the newest entity in order, so a curve that runs the wrong way fails
    // too.
    void expectEnds(const KoGePoint3d& first, const KoGePoint3d& second)
    {
        KoGePoint3d start;
        KoGePoint3d end;
        kodb::modelerGetCurveEndPoints(last(), start, end);
        expectPoint(start, first);
        expectPoint(end, second);
    }

    Darray mList;
    // The lower corner followed by the upper one, a cube that reaches 10 from the origin each way.
    const double mBox[6] = {-10, -10, -10, 10, 10, 10};
};

TEST_F(RegionCurves, RaysAndLinesAreCutToTheBox)
{
    using kodb::RegionCurveResult;
    KoDbRay ray;
    ASSERT_EQ(ray.setBasePoint(KoGePoint3d(0, 1, 0)), Tarn::eOk);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d(1, 0, 0)), Tarn::eOk);
    // A ray has no end, so without a box there is nothing to cut it to. Both settings of the
    // extend flag give no curve and leave the list empty.
    EXPECT_EQ(kodb::curveToModelerEntity(&ray, 1, nullptr, nullptr, nullptr, mList), RegionCurveResult::kNone);
    EXPECT_EQ(kodb::curveToModelerEntity(&ray, 0, nullptr, nullptr, nullptr, mList), RegionCurveResult::kNone);
    EXPECT_EQ(mList.length(), 0);

    // Extended, the ray runs through the box both ways; not extended, from its base.
    ASSERT_EQ(kodb::curveToModelerEntity(&ray, 1, mBox, nullptr, nullptr, mList), RegionCurveResult::kAppended);
    // The ray lies at y = 1 along X, so the box's walls at x = -10 and x = 10 cut it; without
    // extension only the far wall does, and the other end is the base at x = 0.
    expectEnds(KoGePoint3d(-10, 1, 0), KoGePoint3d(10, 1, 0));
    ASSERT_EQ(kodb::curveToModelerEntity(&ray, 0, mBox, nullptr, nullptr, mList), RegionCurveResult::kAppended);
    expectEnds(KoGePoint3d(0, 1, 0), KoGePoint3d(10, 1, 0));

    // A line keeps its ends unless extended, and is first moved along the direction onto the plane z = 2.
    KoDbLine line(KoGePoint3d(1, 1, 0), KoGePoint3d(3, 1, 1));
    // The four numbers are the coefficients of 0x + 0y + 1z - 2 = 0. Moving along Z changes z
    // alone, so the ends at heights 0 and 1 both come to 2.
    const double plane[4] = {0, 0, 1, -2};
    const double direction[3] = {0, 0, 1};
    ASSERT_EQ(kodb::curveToModelerEntity(&line, 0, nullptr, plane, direction, mList), RegionCurveResult::kAppended);
    expectEnds(KoGePoint3d(1, 1, 2), KoGePoint3d(3, 1, 2));
    ASSERT_EQ(kodb::curveToModelerEntity(&line, 1, mBox, plane, direction, mList), RegionCurveResult::kAppended);
    // The flattened line is the one extended, so both ends stay at z = 2. Extending the sloped
    // original would have changed its height on the way.
    expectEnds(KoGePoint3d(-10, 1, 2), KoGePoint3d(10, 1, 2));

    // A line along the direction collapses onto one point of the plane and becomes a step along the direction.
    KoDbLine upright(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 5));
    ASSERT_EQ(kodb::curveToModelerEntity(&upright, 0, nullptr, plane, direction, mList), RegionCurveResult::kAppended);
    // The step is the direction vector itself, (0, 0, 1), added to the point (1, 1, 2); the line's
    // own length of 5 plays no part.
    expectEnds(KoGePoint3d(1, 1, 2), KoGePoint3d(1, 1, 3));

    // This line has no length and no direction is given to make a step from, so nothing is
    // appended. The list keeps its five entries: two from the ray, two from the line and one from
    // the upright line.
    KoDbLine dot(KoGePoint3d(1, 1, 0), KoGePoint3d(1, 1, 0));
    EXPECT_EQ(kodb::curveToModelerEntity(&dot, 0, nullptr, nullptr, nullptr, mList), RegionCurveResult::kNone);
    EXPECT_EQ(mList.length(), 5);
}

TEST_F(RegionCurves, RoundCurvesBecomeModelerCurves)
{
    using kodb::RegionCurveResult;
    KoDbArc arc(KoGePoint3d(0, 0, 0), 2.0, 0.0, pi / 2);
    ASSERT_EQ(kodb::curveToModelerEntity(&arc, 0, nullptr, nullptr, nullptr, mList), RegionCurveResult::kAppended);
    // Not extended, the arc stays a quarter from (2, 0, 0) to (0, 2, 0). Extended, it is completed
    // to the full circle, as the second conversion shows.
    EXPECT_EQ(kodb::modelerIsCircleCurve(last()), 0);
    expectEnds(KoGePoint3d(2, 0, 0), KoGePoint3d(0, 2, 0));
    ASSERT_EQ(kodb::curveToModelerEntity(&arc, 1, mBox, nullptr, nullptr, mList), RegionCurveResult::kAppended);
    EXPECT_EQ(kodb::modelerIsCircleCurve(last()), 1);

    KoDbEllipse ellipse(KoGePoint3d(0, 0, 0), KoGeVector3d(0, 0, 1), KoGeVector3d(3, 0, 0), 0.5, 0.0, 2 * pi);
    ASSERT_EQ(kodb::curveToModelerEntity(&ellipse, 0, nullptr, nullptr, nullptr, mList), RegionCurveResult::kAppended);
    EXPECT_EQ(kodb::modelerIsEllipseCurve(last()), 1);
    KoGePoint3d center;
    KoGeVector3d normal;
    KoGeVector3d major;
    double ratio = 0.0;
    double start = 0.0;
    double end = 0.0;
    ASSERT_EQ(kodb::modelerGetEllipseData(last(), center, normal, major, ratio, start, end), Tarn::eOk);
    EXPECT_TRUE(major.isEqualTo(KoGeVector3d(3, 0, 0)));
    EXPECT_NEAR(ratio, 0.5, 1e-12);
    // Only the sweep is checked, so the full ellipse may start at any angle.
    EXPECT_NEAR(end - start, 2 * pi, 1e-12);

    ENTITY* curve = nullptr;
    ASSERT_EQ(kodb::entityToModelerEllipse(&arc, curve), Tarn::eOk);
    // The conversion hands the new entity to the caller. The holder keeps its own pointer, so the
    // failing call below can set the variable to null without losing the entity.
    const ModelerCurve made(curve);
    EXPECT_EQ(kodb::modelerIsArcCurve(curve), 1);
    KoDbLine line(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    // A straight line cannot be expressed as an ellipse. The call reports bad input and clears the
    // output instead of leaving the earlier curve in it.
    EXPECT_EQ(kodb::entityToModelerEllipse(&line, curve), Tarn::eInvalidInput);
    EXPECT_EQ(curve, nullptr);
}

} // namespace
