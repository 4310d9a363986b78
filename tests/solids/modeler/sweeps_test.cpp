#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/sweep_options.h>

#include "solids/modeler/modeler_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using kodb::test::Counts;
using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

constexpr double pi = std::numbers::pi;

void square(OwnedBody& region, double side, double z = 0.0)
{
    const double h = side / 2.0;
    const KoGePoint3d points[] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    ASSERT_EQ(kodb::makeRegion(4, points, nullptr, region.out()), Tarn::eOk);
    if (z != 0.0) {
        KoGeMatrix3d lift;
        lift(2, 3) = z;
        ASSERT_EQ(kodb::modelerTransformBody(region.get(), lift), Tarn::eOk);
    }
}

// A circle of two half-turn bulges about a centre on the x axis.
void disc(OwnedBody& region, double centre, double radius)
{
    const KoGePoint3d points[] = {{centre + radius, 0, 0}, {centre - radius, 0, 0}};
    const double bulges[] = {1.0, 1.0};
    ASSERT_EQ(kodb::makeRegion(2, points, bulges, region.out()), Tarn::eOk);
}

double volumeOf(BODY* body)
{
    return kodb::test::massProps(body).volume;
}

TEST_F(SolidModelerTest, RegionsComeFromPointsAndBulges)
{
    OwnedBody region;
    square(region, 4.0);
    EXPECT_EQ(kodb::isRegion(region.entity()), 1);
    EXPECT_NEAR(kodb::test::area(region.get()), 16.0, 1e-9);
    double perimeter = 0.0;
    ASSERT_EQ(kodb::modelerGetLength(region.entity(), perimeter), Tarn::eOk);
    EXPECT_NEAR(perimeter, 16.0, 1e-9);
    KoGePoint3d point;
    KoGeVector3d normal;
    ASSERT_EQ(kodb::modelerGetRegionPlane(region.get(), point, normal), Tarn::eOk);
    EXPECT_NEAR(std::abs(normal.z), 1.0, 1e-12);

    OwnedBody round;
    disc(round, 0.0, 1.0);
    EXPECT_NEAR(kodb::test::area(round.get()), pi, 1e-9);
    EXPECT_EQ(kodb::modelerIsCoplanar(region.get(), round.get()), 1);

    BODY* none = nullptr;
    const KoGePoint3d one[] = {{0, 0, 0}};
    EXPECT_EQ(kodb::makeRegion(1, one, nullptr, none), Tarn::eInvalidInput);
}

TEST_F(SolidModelerTest, RegionBooleansGiveKnownAreas)
{
    OwnedBody big;
    OwnedBody round;
    square(big, 4.0);
    disc(round, 2.0, 1.0); // half of it lies in the square
    BODY* blank = big.get();
    BODY* tool = round.release();
    ASSERT_EQ(kodb::modelerBoolOperRegions(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
    EXPECT_EQ(tool, nullptr);
    EXPECT_NEAR(kodb::test::area(big.get()), 16.0 - pi / 2.0, 1e-9);
    EXPECT_EQ(kodb::isRegion(big.entity()), 1);
}

// The loops of a region face by face: a square with a round hole is one face of two loops, a separate disc a
// face of its own. Each loop closes when its edges are followed in their senses.
TEST_F(SolidModelerTest, RegionLoopsComeFaceByFaceInTheirSenses)
{
    OwnedBody holed;
    OwnedBody hole;
    OwnedBody apart;
    square(holed, 4.0);
    disc(hole, 0.0, 1.0);
    disc(apart, 5.0, 1.0);
    BODY* blank = holed.get();
    BODY* tool = hole.release();
    ASSERT_EQ(kodb::modelerBoolOperRegions(KoDb::kBoolSubtract, tool, blank), Tarn::eOk);
    tool = apart.release();
    ASSERT_EQ(kodb::modelerBoolOperRegions(KoDb::kBoolUnite, tool, blank), Tarn::eOk);

    KoArray<std::int32_t> perLoop;
    KoArray<std::int32_t> starts;
    KoArray<std::int32_t> senses;
    Darray edges;
    ASSERT_EQ(kodb::modelerGetRegionCurves(holed.get(), perLoop, starts, senses, edges), Tarn::eOk);
    std::vector<std::vector<std::int32_t>> faces;
    std::int32_t first = 0;
    for (std::int32_t loop = 0; loop < perLoop.length(); ++loop) {
        if (starts[loop] != 0)
            faces.emplace_back();
        ASSERT_FALSE(faces.empty());
        faces.back().push_back(perLoop[loop]);
        KoGePoint3d previous;
        KoGePoint3d loopStart;
        for (std::int32_t i = first; i < first + perLoop[loop]; ++i) {
            KoGePoint3d start;
            KoGePoint3d end;
            kodb::modelerGetCurveEndPoints(static_cast<ENTITY*>(edges[i]), start, end);
            if (senses[i] != 0)
                std::swap(start, end);
            if (i == first)
                loopStart = start;
            else
                EXPECT_LT(start.distanceTo(previous), 1e-7) << "loop " << loop << " edge " << i;
            previous = end;
        }
        EXPECT_LT(previous.distanceTo(loopStart), 1e-7) << "loop " << loop;
        first += perLoop[loop];
    }
    EXPECT_EQ(first, edges.length());
    EXPECT_EQ(senses.length(), edges.length());
    std::sort(faces.begin(), faces.end());
    // The Boolean joins the two half circles of each disc into one circle.
    EXPECT_EQ(faces, (std::vector<std::vector<std::int32_t>>{{1}, {4, 1}}));

    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    EXPECT_EQ(kodb::modelerGetRegionCurves(box.get(), perLoop, starts, senses, edges), Tarn::eGeneralModelingFailure);
}

// Extruded, tapered, swept, revolved and lofted regions against volumes worked out by hand.
TEST_F(SolidModelerTest, SweptRegionsHaveTheVolumesOfTheirFormulas)
{
    {
        OwnedBody region;
        square(region, 4.0);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegion(body, 3.0, KoGeVector3d(0, 0, 1), 0.0), Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(region.entity(), 0), 1);
        EXPECT_NEAR(volumeOf(region.get()), 48.0, 1e-9);
        EXPECT_EQ(kodb::test::counts(region.get()), (Counts{6, 12, 8}));
    }
    {
        // Each side draws in by tan(angle) per unit of height: a 4 square rising 2 with tan 0.5 ends a 2 square.
        OwnedBody region;
        square(region, 4.0);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegion(body, 2.0, KoGeVector3d(0, 0, 1), std::atan(0.5)), Tarn::eOk);
        EXPECT_NEAR(volumeOf(region.get()), 2.0 / 3.0 * (16.0 + 4.0 + 8.0), 1e-7);
    }
    // A negative height sinks below the region's plane, tapered or not, and a negative angle flares the sides: the
    // 4 square ends a 6 square.
    for (const double angle : {0.0, std::atan(0.5), -std::atan(0.5)}) {
        SCOPED_TRACE(angle);
        OwnedBody region;
        square(region, 4.0);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegion(body, -2.0, KoGeVector3d(0, 0, 1), angle), Tarn::eOk);
        const double top = 4.0 - 4.0 * std::tan(angle);
        const kodb::test::MassProps props = kodb::test::massProps(region.get());
        EXPECT_NEAR(props.volume, 2.0 / 3.0 * (16.0 + top * top + 4.0 * top), 1e-7);
        EXPECT_LT(props.centroid.z, 0.0);
    }
    {
        OwnedBody region;
        OwnedBody path;
        square(region, 1.0);
        const KoGePoint3d points[] = {{0, 0, 0}, {0, 0, 5}};
        ASSERT_EQ(kodb::modelerMakeWire(2, points, nullptr, path.out()), Tarn::eOk);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegionAlongPath(body, path.entity(), 0.0), Tarn::eOk);
        EXPECT_NEAR(volumeOf(region.get()), 5.0, 1e-7);
    }
    // Tapered along a straight path, either way along the region's normal, the 4 square ends a 2 square; along a
    // path that bends the taper is refused and the region stays as it was.
    for (const double end : {2.0, -2.0}) {
        OwnedBody region;
        OwnedBody path;
        square(region, 4.0);
        const KoGePoint3d points[] = {{0, 0, 0}, {0, 0, end}};
        ASSERT_EQ(kodb::modelerMakeWire(2, points, nullptr, path.out()), Tarn::eOk);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegionAlongPath(body, path.entity(), std::atan(0.5)), Tarn::eOk);
        const kodb::test::MassProps props = kodb::test::massProps(region.get());
        EXPECT_NEAR(props.volume, 2.0 / 3.0 * (16.0 + 4.0 + 8.0), 1e-7) << end;
        EXPECT_GT(props.centroid.z * end, 0.0) << end;
    }
    {
        OwnedBody region;
        OwnedBody path;
        square(region, 1.0);
        const KoGePoint3d points[] = {{0, 0, 0}, {0, 0, 5}, {5, 0, 5}};
        ASSERT_EQ(kodb::modelerMakeWire(3, points, nullptr, path.out()), Tarn::eOk);
        BODY* body = region.get();
        EXPECT_EQ(kodb::modelerExtrudeRegionAlongPath(body, path.entity(), 0.1), Tarn::eGeneralModelingFailure);
        EXPECT_EQ(kodb::isSolid(region.entity(), 0), 0);
        EXPECT_NEAR(kodb::test::area(region.get()), 1.0, 1e-9);
    }
    {
        // A disc of radius 1 whose centre lies 3 from the axis turns into a torus.
        OwnedBody region;
        disc(region, 3.0, 1.0);
        BODY* body = region.get();
        std::int32_t invalid = -1;
        ASSERT_EQ(kodb::modelerRevolveRegion(body, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 1, 0), 2 * pi, invalid),
                  Tarn::eOk);
        EXPECT_EQ(invalid, 0);
        EXPECT_NEAR(volumeOf(region.get()), 2.0 * pi * pi * 3.0, 1e-6 * 60.0);
    }
    {
        // A 4 square at the bottom and a 2 square 3 above: the frustum of a pyramid.
        OwnedBody bottom;
        OwnedBody top;
        square(bottom, 4.0);
        square(top, 2.0, 3.0);
        Darray sections;
        (void)sections.add(bottom.get());
        (void)sections.add(top.get());
        Darray guides;
        OwnedBody loft;
        ASSERT_EQ(kodb::modelerMakeLoftedBody(sections, guides, nullptr, 1, KoDbLoftOptions(), loft.out()), Tarn::eOk);
        EXPECT_NEAR(volumeOf(loft.get()), 3.0 / 3.0 * (16.0 + 4.0 + 8.0), 1e-6);
    }
    {
        // Two unit squares square to a quarter circle of radius 3 at its ends, lofted along it: a quarter of a ring
        // whose volume is the area times the length of the arc through the squares' centres.
        OwnedBody first;
        OwnedBody last;
        square(first, 1.0);
        square(last, 1.0);
        KoGeMatrix3d upright; // (x, y, 0) to (x + 3, 0, y)
        upright(0, 3) = 3.0;
        upright(1, 1) = 0.0;
        upright(1, 2) = -1.0;
        upright(2, 1) = 1.0;
        upright(2, 2) = 0.0;
        ASSERT_EQ(kodb::modelerTransformBody(first.get(), upright), Tarn::eOk);
        KoGeMatrix3d across; // (x, y, 0) to (0, x + 3, y)
        across(0, 0) = 0.0;
        across(0, 2) = 1.0;
        across(1, 0) = 1.0;
        across(1, 1) = 0.0;
        across(1, 3) = 3.0;
        across(2, 1) = 1.0;
        across(2, 2) = 0.0;
        ASSERT_EQ(kodb::modelerTransformBody(last.get(), across), Tarn::eOk);
        const KoGePoint3d ends[] = {{3, 0, 0}, {0, 3, 0}};
        const double bulges[] = {std::tan(pi / 8.0), 0.0};
        OwnedBody arc;
        ASSERT_EQ(kodb::modelerMakeWire(2, ends, bulges, arc.out()), Tarn::eOk);
        Darray sections;
        (void)sections.add(first.get());
        (void)sections.add(last.get());
        Darray guides;
        OwnedBody loft;
        ASSERT_EQ(kodb::modelerMakeLoftedBody(sections, guides, arc.entity(), 1, KoDbLoftOptions(), loft.out()),
                  Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(loft.entity(), 0), 1);
        EXPECT_NEAR(volumeOf(loft.get()), 3.0 * pi / 2.0, 1e-6);
    }
    {
        // Open sections along a straight path make a sheet: two unit lines 4 apart along z, a unit by 4 strip.
        const KoGePoint3d low[] = {{0, 0, 0}, {1, 0, 0}};
        const KoGePoint3d high[] = {{0, 0, 4}, {1, 0, 4}};
        const KoGePoint3d run[] = {{0, 0, 0}, {0, 0, 4}};
        OwnedBody first;
        OwnedBody last;
        OwnedBody path;
        ASSERT_EQ(kodb::modelerMakeWire(2, low, nullptr, first.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerMakeWire(2, high, nullptr, last.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerMakeWire(2, run, nullptr, path.out()), Tarn::eOk);
        Darray sections;
        (void)sections.add(first.get());
        (void)sections.add(last.get());
        Darray guides;
        OwnedBody loft;
        ASSERT_EQ(kodb::modelerMakeLoftedBody(sections, guides, path.entity(), 0, KoDbLoftOptions(), loft.out()),
                  Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(loft.entity(), 0), 0);
        EXPECT_NEAR(kodb::test::area(loft.get()), 4.0, 1e-6);
    }
}

// A solid much longer than it is thick still encloses room: a bar, a pipe along a long path and a thin ring are
// made, and keep the volumes of their formulas.
TEST_F(SolidModelerTest, SlenderSweepsAreSolids)
{
    {
        OwnedBody region;
        disc(region, 0.0, 5.0);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegion(body, 12000.0, KoGeVector3d(0, 0, 1), 0.0), Tarn::eOk);
        EXPECT_NEAR(volumeOf(region.get()), pi * 25.0 * 12000.0, 1e-6 * pi * 25.0 * 12000.0);
    }
    {
        OwnedBody region;
        OwnedBody path;
        square(region, 10.0);
        const KoGePoint3d points[] = {{0, 0, 0}, {0, 0, 20000}};
        ASSERT_EQ(kodb::modelerMakeWire(2, points, nullptr, path.out()), Tarn::eOk);
        BODY* body = region.get();
        ASSERT_EQ(kodb::modelerExtrudeRegionAlongPath(body, path.entity(), 0.0), Tarn::eOk);
        EXPECT_NEAR(volumeOf(region.get()), 100.0 * 20000.0, 1e-6 * 100.0 * 20000.0);
    }
    {
        OwnedBody region;
        disc(region, 3000.0, 1.0);
        BODY* body = region.get();
        std::int32_t invalid = -1;
        ASSERT_EQ(kodb::modelerRevolveRegion(body, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 1, 0), 2 * pi, invalid),
                  Tarn::eOk);
        EXPECT_NEAR(volumeOf(region.get()), 2.0 * pi * pi * 3000.0, 1e-4 * 2.0 * pi * pi * 3000.0);
    }
}

TEST_F(SolidModelerTest, AnAxisThroughTheRegionIsRefused)
{
    OwnedBody region;
    disc(region, 0.5, 1.0);
    BODY* body = region.get();
    std::int32_t invalid = 0;
    EXPECT_EQ(kodb::modelerRevolveRegion(body, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 1, 0), pi, invalid),
              Tarn::eGeneralModelingFailure);
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(kodb::isRegion(region.entity()), 1);
}

} // namespace

namespace {

// A 4 by 2 rectangle from (1, 1) to (5, 3), measured in the world's frame and in one turned a quarter.
TEST_F(SolidModelerTest, AreaPropertiesMoveIntoTheCallersFrame)
{
    OwnedBody region;
    const KoGePoint3d points[] = {{1, 1, 0}, {5, 1, 0}, {5, 3, 0}, {1, 3, 0}};
    ASSERT_EQ(kodb::makeRegion(4, points, nullptr, region.out()), Tarn::eOk);
    ModelerAreaProps own;
    ASSERT_EQ(kodb::modelerGetAreaProps(region.get(), own), Tarn::eOk);
    EXPECT_NEAR(own.area, 8.0, 1e-9);
    EXPECT_NEAR(own.perimeter, 12.0, 1e-9);
    ModelerAreaProps world;
    ASSERT_EQ(
        kodb::modelerTransformAreaProps(own, KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), KoGeVector3d(0, 1, 0), world),
        Tarn::eOk);
    EXPECT_NEAR(world.centroid.x, 3.0, 1e-9);
    EXPECT_NEAR(world.centroid.y, 2.0, 1e-9);
    EXPECT_NEAR(world.moments[0], 8.0 * (4.0 + 4.0 / 12.0), 1e-9);  // the integral of y squared
    EXPECT_NEAR(world.moments[1], 8.0 * (9.0 + 16.0 / 12.0), 1e-9); // of x squared
    EXPECT_NEAR(world.product, 8.0 * 3.0 * 2.0, 1e-9);
    EXPECT_NEAR(world.extentsLow.x, 1.0, 1e-7);
    EXPECT_NEAR(world.extentsHigh.y, 3.0, 1e-7);
    // Turned: u is the world's y and v minus its x.
    ModelerAreaProps turned;
    ASSERT_EQ(kodb::modelerTransformAreaProps(own, KoGePoint3d(0, 0, 0), KoGeVector3d(0, 1, 0), KoGeVector3d(-1, 0, 0),
                                              turned),
              Tarn::eOk);
    EXPECT_NEAR(turned.centroid.x, 2.0, 1e-9);
    EXPECT_NEAR(turned.centroid.y, -3.0, 1e-9);
    EXPECT_NEAR(turned.moments[1], world.moments[0], 1e-9);
    EXPECT_NEAR(turned.product, -world.product, 1e-9);
    EXPECT_NEAR(turned.extentsLow.y, -5.0, 1e-7);
}

// The centre of a face, or a far point for none.
KoGePoint3d centreOf(FACE* face)
{
    KoGePoint3d at(1e9, 1e9, 1e9);
    if (face) {
        EXPECT_EQ(kodb::modelerGetFaceCenter(face, at), Tarn::eOk);
    }
    return at;
}

// A sweep keeps the faces where it began and ended until its body is finished; a full turn and a sheet have none.
TEST_F(SolidModelerTest, ASweepKeepsItsCapFacesUntilTheBodyIsFinished)
{
    struct Case
    {
        const char* what;
        std::function<Tarn::ErrorStatus(BODY*, BODY*&)> sweep; // of a 2 square about (3, 0, 0)
        bool caps;
        KoGePoint3d start;
        KoGePoint3d end;
    };
    const KoDbSweepOptions sweepOptions;
    const KoDbRevolveOptions revolveOptions;
    const Case cases[] = {
        {"extrusion",
         [&](BODY* profile, BODY*& body) {
             return kodb::modelerMakeSweptBody(reinterpret_cast<ENTITY*>(profile), nullptr, KoGeVector3d(0, 0, 4),
                                               ModelerSweepInfo{}, 1, sweepOptions, body);
         },
         true, KoGePoint3d(3, 0, 0), KoGePoint3d(3, 0, 4)},
        {"half turn about the y axis",
         [&](BODY* profile, BODY*& body) {
             return kodb::modelerMakeRevolvedBody(reinterpret_cast<ENTITY*>(profile), KoGePoint3d(0, 0, 0),
                                                  KoGeVector3d(0, 1, 0), pi, 0, 1, revolveOptions, body);
         },
         true, KoGePoint3d(3, 0, 0), KoGePoint3d(-3, 0, 0)},
        {"full turn",
         [&](BODY* profile, BODY*& body) {
             return kodb::modelerMakeRevolvedBody(reinterpret_cast<ENTITY*>(profile), KoGePoint3d(0, 0, 0),
                                                  KoGeVector3d(0, 1, 0), 2 * pi, 0, 1, revolveOptions, body);
         },
         false,
         {},
         {}},
        {"sheet",
         [&](BODY* profile, BODY*& body) {
             return kodb::modelerMakeSweptBody(reinterpret_cast<ENTITY*>(profile), nullptr, KoGeVector3d(0, 0, 4),
                                               ModelerSweepInfo{}, 0, sweepOptions, body);
         },
         false,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedBody profile;
        square(profile, 2.0);
        KoGeMatrix3d aside;
        aside(0, 3) = 3.0;
        ASSERT_EQ(kodb::modelerTransformBody(profile.get(), aside), Tarn::eOk);
        OwnedBody swept;
        ASSERT_EQ(c.sweep(profile.get(), swept.out()), Tarn::eOk);
        FACE* start = reinterpret_cast<FACE*>(&swept);
        FACE* end = reinterpret_cast<FACE*>(&swept);
        kodb::modelerGetSweepCapFaces(swept.get(), start, end);
        if (!c.caps) {
            EXPECT_EQ(start, nullptr);
            EXPECT_EQ(end, nullptr);
            continue;
        }
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_LT(centreOf(start).distanceTo(c.start), 1e-9);
        EXPECT_LT(centreOf(end).distanceTo(c.end), 1e-9);

        const double volume = volumeOf(swept.get());
        ASSERT_EQ(kodb::modelerFinishBody(swept.get()), Tarn::eOk);
        EXPECT_NEAR(volumeOf(swept.get()), volume, 1e-9 * volume);
        kodb::modelerGetSweepCapFaces(swept.get(), start, end);
        EXPECT_EQ(start, nullptr);
        EXPECT_EQ(end, nullptr);
    }
    EXPECT_EQ(kodb::modelerFinishBody(nullptr), Tarn::eGeneralModelingFailure);
}

} // namespace
