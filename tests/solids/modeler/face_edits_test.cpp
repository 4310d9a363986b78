#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "solids/modeler/modeler_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using kodb::test::OwnedBody;
using kodb::test::SolidModelerTest;

// The face of a body whose centre lies at a point.
FACE* faceAt(BODY* body, const KoGePoint3d& centre)
{
    Darray faces;
    EXPECT_EQ(kodb::getAllFaces(body, faces, 0), Tarn::eOk);
    for (std::int32_t i = 0; i < faces.length(); ++i) {
        KoGePoint3d at;
        if (kodb::modelerGetFaceCenter(static_cast<FACE*>(faces[i]), at) == Tarn::eOk && at.distanceTo(centre) < 1e-9)
            return static_cast<FACE*>(faces[i]);
    }
    return nullptr;
}

double volumeOf(BODY* body)
{
    return kodb::test::massProps(body).volume;
}

// Each edit of a cube of side 2 about the origin against the volume worked out by hand.
TEST_F(SolidModelerTest, EditsOfBodiesAndFacesGiveKnownVolumes)
{
    struct Case
    {
        std::string name;
        std::function<Tarn::ErrorStatus(BODY*, FACE*)> edit; // given the cube and its top face
        double volume;
    };
    KoGeMatrix3d up;
    up(2, 3) = 1.0;
    const Case cases[] = {
        {"shell open at the top", [](BODY* b, FACE* top) { return kodb::modelerShellBody(b, 1, &top, 0.25, 0); },
         8.0 - 1.5 * 1.5 * 1.75},
        {"offset body", [](BODY* b, FACE*) { return kodb::modelerOffsetBody(b, 0.5); }, 27.0},
        {"offset top face", [](BODY*, FACE* top) { return kodb::modelerOffsetFaces(1, &top, 1.0); }, 12.0},
        {"move top face", [&](BODY*, FACE* top) { return kodb::modelerTransformFaces(1, &top, up); }, 12.0},
        {"extrude top face", [](BODY* b, FACE* top) { return kodb::modelerExtrudeFaces(b, 1, &top, 1.0, 0.0); }, 12.0},
        {"cut into top face", [](BODY* b, FACE* top) { return kodb::modelerExtrudeFaces(b, 1, &top, -0.5, 0.0); }, 6.0},
        // Drafted by atan(1/2) over a height of 1/2, the square of side 2 ends as one of side 1.5 (narrowing) or 2.5
        // (a negative angle): a frustum of h/3 (A + a + sqrt(A a)).
        {"tapered extrusion",
         [](BODY* b, FACE* top) { return kodb::modelerExtrudeFaces(b, 1, &top, 0.5, std::atan(0.5)); },
         8.0 + 0.5 / 3.0 * (4.0 + 2.25 + 3.0)},
        {"flared extrusion",
         [](BODY* b, FACE* top) { return kodb::modelerExtrudeFaces(b, 1, &top, 0.5, -std::atan(0.5)); },
         8.0 + 0.5 / 3.0 * (4.0 + 6.25 + 5.0)},
        {"tapered pocket",
         [](BODY* b, FACE* top) { return kodb::modelerExtrudeFaces(b, 1, &top, -0.5, std::atan(0.5)); },
         8.0 - 0.5 / 3.0 * (4.0 + 2.25 + 3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedBody cube;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
        FACE* top = faceAt(cube.get(), KoGePoint3d(0, 0, 1));
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(c.edit(cube.get(), top), Tarn::eOk);
        EXPECT_EQ(kodb::isSolid(cube.entity(), 0), 1);
        EXPECT_NEAR(volumeOf(cube.get()), c.volume, 1e-6);
    }
}

// A side face turned about its bottom edge by an angle takes (or adds) a wedge of 2 x 2 tan(angle) x 2 / 2.
TEST_F(SolidModelerTest, ATaperedFaceTurnsAboutItsNeutralPlane)
{
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    FACE* side = faceAt(cube.get(), KoGePoint3d(1, 0, 0));
    ASSERT_NE(side, nullptr);
    const double angle = 0.1;
    ASSERT_EQ(kodb::modelerTaperFaces(1, &side, KoGePoint3d(0, 0, -1), KoGeVector3d(0, 0, 1), angle), Tarn::eOk);
    EXPECT_NEAR(std::abs(volumeOf(cube.get()) - 8.0), 4.0 * std::tan(angle), 1e-6);
}

TEST_F(SolidModelerTest, ASheetThickensIntoASolid)
{
    const KoGePoint3d points[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    for (const bool bothSides : {false, true}) {
        SCOPED_TRACE(bothSides);
        OwnedBody sheet;
        ASSERT_EQ(kodb::makeRegion(4, points, nullptr, sheet.out()), Tarn::eOk);
        ASSERT_EQ(kodb::modelerThicken(0.5, bothSides, sheet.get()), Tarn::eOk);
        const kodb::test::MassProps props = kodb::test::massProps(sheet.get());
        EXPECT_NEAR(props.volume, 1.0, 1e-9);
        EXPECT_NEAR(std::abs(props.centroid.z), bothSides ? 0.0 : 0.25, 1e-9);
    }
}

// Removing the round of an edge gives the box back; an edge imprinted across a face splits it.
TEST_F(SolidModelerTest, FacesGoAndEdgesImprint)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(4, 3, 2, box.out()), Tarn::eOk);
    Darray edges;
    ASSERT_EQ(kodb::getAllEdges(box.get(), edges, 0), Tarn::eOk);
    Darray one;
    (void)one.add(edges[0]);
    ASSERT_EQ(kodb::modelerSetEntityRounds(one, 0.5, 0.0, 0.0), Tarn::eOk);
    Darray changed;
    ASSERT_EQ(kodb::modelerPerformBlend(one, changed), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    ASSERT_EQ(faces.length(), 7);
    FACE* round = nullptr;
    for (std::int32_t i = 0; i < faces.length(); ++i)
        if (!kodb::isPlanarFace(static_cast<FACE*>(faces[i])))
            round = static_cast<FACE*>(faces[i]);
    ASSERT_NE(round, nullptr);
    ASSERT_EQ(kodb::modelerRemoveFaces(1, &round), Tarn::eOk);
    EXPECT_NEAR(volumeOf(box.get()), 24.0, 1e-6);
    EXPECT_EQ(kodb::test::counts(box.get()).faces, 6);

    ENTITY* line = kodb::modelerMakeLineEdge(KoGePoint3d(0, -1.5, 1), KoGePoint3d(0, 1.5, 1), 0);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(kodb::modelerImprintEntity(box.get(), line), Tarn::eOk);
    EXPECT_EQ(kodb::test::counts(box.get()).faces, 7);
    EXPECT_NEAR(volumeOf(box.get()), 24.0, 1e-6);
    (void)kodb::modelerDeleteEntity(line);
}

} // namespace

namespace {

// Around an edge of a box: the normals of its two faces, the loop of a face that holds it, its smooth chain (the
// edge alone: the box has corners everywhere) and the ends of a wire.
TEST_F(SolidModelerTest, TheNeighbourhoodOfAnEdge)
{
    OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, box.out()), Tarn::eOk);
    FACE* top = faceAt(box.get(), KoGePoint3d(0, 0, 1));
    ASSERT_NE(top, nullptr);
    Darray loop;
    ASSERT_EQ(kodb::getAllFaceLoopEdges(top, nullptr, loop, 0), Tarn::eOk);
    ASSERT_EQ(loop.length(), 4);
    auto* edge = static_cast<EDGE*>(loop[0]);
    KoGeVector3d first;
    KoGeVector3d second;
    ASSERT_EQ(kodb::modelerGetAdjacentFaceNormal(edge, first, second), Tarn::eOk);
    EXPECT_NEAR(first.dotProduct(second), 0.0, 1e-12);
    EXPECT_NEAR(std::max(first.z, second.z), 1.0, 1e-12);
    Darray same;
    ASSERT_EQ(kodb::getAllFaceLoopEdges(top, edge, same, 0), Tarn::eOk);
    EXPECT_EQ(same.length(), 4);
    Darray chain;
    ASSERT_EQ(kodb::modelerGetSmoothEdgeChain(edge, chain), Tarn::eOk);
    EXPECT_EQ(chain.length(), 1);

    OwnedBody wire;
    const KoGePoint3d points[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    ASSERT_EQ(kodb::modelerMakeWire(3, points, nullptr, wire.out()), Tarn::eOk);
    EDGE* start = nullptr;
    EDGE* end = nullptr;
    double from = -1.0;
    double to = -1.0;
    ASSERT_EQ(kodb::getWirePathEndEdges(wire.get(), start, end, from, to), Tarn::eOk);
    ASSERT_NE(start, end);
    KoGePoint3d at;
    kodb::modelerEvaluateCurve(reinterpret_cast<ENTITY*>(start), from, at, nullptr, nullptr);
    EXPECT_NEAR(at.distanceTo(KoGePoint3d(0, 0, 0)), 0.0, 1e-12);
    kodb::modelerEvaluateCurve(reinterpret_cast<ENTITY*>(end), to, at, nullptr, nullptr);
    EXPECT_NEAR(at.distanceTo(KoGePoint3d(1, 1, 0)), 0.0, 1e-12);
}

} // namespace

namespace {

// A ray down the middle of a cube passes its top and bottom faces, 1 and 3 along; with a radius that reaches the
// cube's edges it meets them too.
TEST_F(SolidModelerTest, ARayPicksTheFacesItPassesNearestFirst)
{
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    Darray picked;
    KoGeDoubleArray at;
    ASSERT_EQ(kodb::modelerRayTestBody(KoGePoint3d(0, 0, 2), KoGeVector3d(0, 0, -1), 0.1, cube.get(), picked, at),
              Tarn::eOk);
    ASSERT_EQ(picked.length(), 2);
    ASSERT_EQ(at.length(), 2);
    EXPECT_NEAR(at[0], 1.0, 1e-9);
    EXPECT_NEAR(at[1], 3.0, 1e-9);
    EXPECT_EQ(kodb::isFace(static_cast<ENTITY*>(picked[0])), 1);
    KoGePoint3d centre;
    ASSERT_EQ(kodb::modelerGetFaceCenter(static_cast<FACE*>(picked[0]), centre), Tarn::eOk);
    EXPECT_NEAR(centre.z, 1.0, 1e-9);

    Darray near;
    KoGeDoubleArray nearAt;
    ASSERT_EQ(
        kodb::modelerRayTestBody(KoGePoint3d(0.95, 0.95, 2), KoGeVector3d(0, 0, -1), 0.1, cube.get(), near, nearAt),
        Tarn::eOk);
    EXPECT_EQ(near.length(), 2 + 5); // the top and bottom faces, the upright edge and the two edges at each end
}

} // namespace

namespace {

TEST_F(SolidModelerTest, TheEdgesInAPlaneAndTheFitResolution)
{
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    KoArray<EDGE*> top;
    kodb::modelerGetBodyEdgesOnPlane(cube.get(), KoGePlane(KoGePoint3d(0, 0, 1), KoGeVector3d(0, 0, 1)), top);
    EXPECT_EQ(top.length(), 4);
    // The diagonal plane x + y = 0 holds the two upright edges at (1, -1) and (-1, 1).
    KoArray<EDGE*> diagonal;
    kodb::modelerGetBodyEdgesOnPlane(cube.get(), KoGePlane(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 1, 0)), diagonal);
    EXPECT_EQ(diagonal.length(), 2);
    kodb::modelerSetResfit(0.25);
    EXPECT_EQ(kodb::modelerResfit(), 0.25);
}

} // namespace

namespace {

TEST_F(SolidModelerTest, AFaceSweptAlongAPathAndAnEdgeJoinedToAWire)
{
    kodb::test::OwnedBody box;
    ASSERT_EQ(kodb::modelerMakeBox(1, 1, 1, box.out()), Tarn::eOk);
    Darray faces;
    ASSERT_EQ(kodb::getAllFaces(box.get(), faces, 0), Tarn::eOk);
    FACE* top = nullptr;
    for (int i = 0; i < faces.length(); ++i) {
        KoGePoint3d centre;
        if (kodb::modelerGetFaceCenter(static_cast<FACE*>(faces[i]), centre) == Tarn::eOk && centre.z > 0.4)
            top = static_cast<FACE*>(faces[i]);
    }
    ASSERT_NE(top, nullptr);
    ENTITY* path = kodb::modelerMakeLineEdge({0, 0, 0.5}, {0, 0, 2.5}, 1);
    ASSERT_EQ(kodb::modelerExtrudeFacesAlongPath(box.get(), 1, &top, path), Tarn::eOk);
    EXPECT_NEAR(kodb::test::massProps(box.get()).volume, 3.0, 1e-9);
    (void)kodb::modelerDeleteEntity(path);

    const KoGePoint3d corners[2] = {{0, 0, 0}, {1, 0, 0}};
    const double bulges[2] = {0.0, 0.0};
    kodb::test::OwnedBody wire;
    ASSERT_EQ(kodb::modelerMakeWire(2, corners, bulges, wire.out()), Tarn::eOk);
    ENTITY* edge = kodb::modelerMakeLineEdge({1, 0, 0}, {1, 1, 0}, 1);
    ASSERT_EQ(kodb::modelerJoinWire(reinterpret_cast<EDGE*>(edge), wire.get()), Tarn::eOk);
    double length = 0.0;
    ASSERT_EQ(kodb::modelerGetLength(wire.entity(), length), Tarn::eOk);
    EXPECT_NEAR(length, 2.0, 1e-12);
    ENTITY* apart = kodb::modelerMakeLineEdge({5, 5, 0}, {6, 5, 0}, 1);
    EXPECT_EQ(kodb::modelerJoinWire(reinterpret_cast<EDGE*>(apart), wire.get()), Tarn::eGeneralModelingFailure);
    (void)kodb::modelerDeleteEntity(apart);
}

struct Heard
{
    std::uint32_t kind = 0;
    std::int32_t times = 0;
};
Heard gHeard;

void hear(std::uint32_t kind, std::int64_t, std::int64_t, std::uint8_t, std::int64_t, std::uint32_t)
{
    gHeard.kind = kind;
    ++gHeard.times;
}

// A tweak moves the faces of its records by their one matrix, their neighbours following; what the kernel cannot
// move is refused and the body stays as it was.
TEST_F(SolidModelerTest, ATweakMovesTheFacesOfItsRecords)
{
    KoGeMatrix3d up;
    up(2, 3) = 1.0;
    KoGeMatrix3d further;
    further(2, 3) = 2.0;
    struct Case
    {
        const char* what;
        std::vector<ModelerTweakRecord> records; // with the top face's entity filled in where it is null
        Tarn::ErrorStatus status;
        double volume;
    };
    const Case cases[] = {
        {"the top face up by one", {{nullptr, up, 1}}, Tarn::eOk, 12.0},
        {"the top face twice by one matrix", {{nullptr, up, 1}, {nullptr, up, 1}}, Tarn::eOk, 12.0},
        {"two matrices", {{nullptr, up, 1}, {nullptr, further, 1}}, Tarn::eGeneralModelingFailure, 8.0},
        {"neighbours kept in place", {{nullptr, up, 0}}, Tarn::eGeneralModelingFailure, 8.0},
        {"no records", {}, Tarn::eGeneralModelingFailure, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedBody cube;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
        FACE* top = faceAt(cube.get(), KoGePoint3d(0, 0, 1));
        ASSERT_NE(top, nullptr);
        std::vector<ModelerTweakRecord> records = c.records;
        Darray list;
        for (ModelerTweakRecord& record : records) {
            record.entity = reinterpret_cast<ENTITY*>(top);
            (void)list.add(&record);
        }
        EXPECT_EQ(kodb::modelerTweakEntities(list, 0, 2, 0, 0), c.status);
        EXPECT_NEAR(volumeOf(cube.get()), c.volume, 1e-6);
    }
    // An edge is no face that a tweak moves.
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    Darray edges;
    ASSERT_EQ(kodb::getAllEdges(cube.get(), edges, 0), Tarn::eOk);
    ModelerTweakRecord edge{static_cast<ENTITY*>(edges[0]), up, 1};
    Darray list;
    (void)list.add(&edge);
    EXPECT_EQ(kodb::modelerTweakEntities(list, 0, 2, 0, 0), Tarn::eGeneralModelingFailure);
}

// With mouse interrupts on, a user's break stops a tweak or a boolean before it changes anything, and the function
// the library set hears of it; without interrupts, or with the tweak's interrupt mode 2, the work goes on.
TEST_F(SolidModelerTest, AUsersBreakStopsTheWorkAndIsNotified)
{
    gHeard = {};
    kodb::modelerSetNotifyFunction(&hear);
    mHost.requestBreak();
    KoGeMatrix3d up;
    up(2, 3) = 1.0;
    for (const bool interrupts : {true, false}) {
        SCOPED_TRACE(interrupts);
        (void)kodb::modelerSetMouseInterrupts(interrupts);
        OwnedBody cube;
        ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
        ModelerTweakRecord record{reinterpret_cast<ENTITY*>(faceAt(cube.get(), KoGePoint3d(0, 0, 1))), up, 1};
        Darray list;
        (void)list.add(&record);
        EXPECT_EQ(kodb::modelerTweakEntities(list, 0, 0, 0, 0), interrupts ? Tarn::eUserBreak : Tarn::eOk);
        EXPECT_NEAR(volumeOf(cube.get()), interrupts ? 8.0 : 12.0, 1e-6);

        OwnedBody ball;
        ASSERT_EQ(kodb::modelerMakeSphere(1, ball.out()), Tarn::eOk);
        BODY* blank = cube.get();
        BODY* tool = ball.get();
        EXPECT_EQ(kodb::modelerBoolOperBodies(KoDb::kBoolSubtract, tool, blank),
                  interrupts ? Tarn::eUserBreak : Tarn::eOk);
        if (!tool)
            (void)ball.release();
    }
    EXPECT_EQ(gHeard.kind, 12u);
    EXPECT_EQ(gHeard.times, 2);
    // The interrupt mode 2 lets the tweak go on.
    (void)kodb::modelerSetMouseInterrupts(true);
    OwnedBody cube;
    ASSERT_EQ(kodb::modelerMakeBox(2, 2, 2, cube.out()), Tarn::eOk);
    ModelerTweakRecord record{reinterpret_cast<ENTITY*>(faceAt(cube.get(), KoGePoint3d(0, 0, 1))), up, 1};
    Darray list;
    (void)list.add(&record);
    EXPECT_EQ(kodb::modelerTweakEntities(list, 0, 2, 0, 0), Tarn::eOk);
    (void)kodb::modelerSetMouseInterrupts(false);
    kodb::modelerSetNotifyFunction(nullptr);
    mHost.requestBreak(false);
}

} // namespace
