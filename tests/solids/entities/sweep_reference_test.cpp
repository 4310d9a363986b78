#include <kodb/entities/curves/circle.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/sweep_options.h>

#include "solid_support.h"

#include <memory>
#include <numbers>

namespace {

using namespace kodb::test;

class SweepReference : public SolidTest
{};

// A square swept unbanked along one turn of a helix keeps its angle to the helix's axis, the reference direction
// of such a path: the face where the sweep ends is the square raised by the turn's height. Banked, it turns with
// the path and ends turned against the square.
TEST_F(SweepReference, AnUnbankedSweepAlongAHelixEndsAsItBegan)
{
    auto helix = std::make_unique<KoDbHelix>();
    ASSERT_EQ(helix->setBaseRadius(1.0), Tarn::eOk);
    ASSERT_EQ(helix->setTopRadius(1.0), Tarn::eOk);
    ASSERT_EQ(helix->setTurns(1.0), Tarn::eOk);
    ASSERT_EQ(helix->setConstrain(KoDbHelix::kConstrainTurns), Tarn::eOk);
    ASSERT_EQ(helix->setTurnHeight(2.0), Tarn::eOk);
    ASSERT_EQ(helix->createHelix(), Tarn::eOk);
    KoGePoint3d start;
    ASSERT_EQ(helix->getStartPoint(start), Tarn::eOk);
    double first = 0.0;
    ASSERT_EQ(helix->getStartParam(first), Tarn::eOk);
    KoGeVector3d tangent;
    ASSERT_EQ(helix->getFirstDeriv(first, tangent), Tarn::eOk);
    const KoGeVector3d axis = helix->axisVector().normal();
    const KoGeVector3d along = tangent.normal();
    KoGeVector3d radial = start - helix->axisPoint();
    radial = (radial - along * along.dotProduct(radial)).normal();
    const KoGeVector3d across = along.crossProduct(radial).normal();
    // A square of side 0.4 about the start, across the path.
    KoDbPolyline square;
    for (const auto& [x, y] : {std::pair{0.2, 0.2}, {-0.2, 0.2}, {-0.2, -0.2}, {0.2, -0.2}})
        ASSERT_EQ(square.addVertexAt(square.numVerts(), KoGePoint2d(x, y)), Tarn::eOk);
    square.setClosed(true);
    KoGeMatrix3d place;
    place.setCoordSystem(start, radial, across, along);
    ASSERT_EQ(square.transformBy(place), Tarn::eOk);
    KoDbExtents profileBox;
    ASSERT_EQ(square.getGeomExtents(profileBox), Tarn::eOk);
    const KoGeVector3d rise = axis * 2.0;

    // The faces whose box is the square's raised by one turn.
    const auto raisedEnds = [&](const KoDb3dSolid& solid) {
        int found = 0;
        for (const KoDbSubentId& face : subentsOf(solid, KoDb::kSubentFace)) {
            KoDbExtents box;
            if (solid.getSubentPathGeomExtents(KoDbFullSubentPath(KoDbObjectId::kNull, face), box) == Tarn::eOk &&
                box.minPoint().distanceTo(profileBox.minPoint() + rise) < 1e-3 &&
                box.maxPoint().distanceTo(profileBox.maxPoint() + rise) < 1e-3)
                ++found;
        }
        return found;
    };
    for (const bool bank : {false, true}) {
        SCOPED_TRACE(bank);
        KoDbSweepOptions options;
        options.setBank(bank);
        KoDb3dSolid solid;
        ASSERT_EQ(solid.createSweptSolid(&square, helix.get(), options), Tarn::eOk);
        EXPECT_GT(volumeOf(solid), 0.15);
        EXPECT_EQ(raisedEnds(solid), bank ? 0 : 1);
    }
}

// A path that sets out square to its reference direction and then turns along it cannot hold the profile at one
// angle to it: unbanked, the circle is carried along the path as the banked sweep carries it, and either sweep
// holds the circle's area times the path's length.
TEST_F(SweepReference, APathThatTurnsAlongTheReferenceStillCarriesTheWholeProfile)
{
    KoGePoint3dArray fit;
    for (const KoGePoint3d& point : {KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0), KoGePoint3d(10, 3, 0),
                                     KoGePoint3d(12, 8, 4), KoGePoint3d(12, 9, 12), KoGePoint3d(12, 9, 20)})
        (void)fit.append(point);
    const KoDbSpline path(fit);
    double last = 0.0;
    double length = 0.0;
    ASSERT_EQ(path.getEndParam(last), Tarn::eOk);
    ASSERT_EQ(path.getDistAtParam(last, length), Tarn::eOk);
    const double radius = 0.3;
    for (const bool bank : {false, true}) {
        SCOPED_TRACE(bank);
        KoDbCircle circle(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0), radius);
        KoDbSweepOptions options;
        options.setBank(bank);
        KoDb3dSolid solid;
        ASSERT_EQ(solid.createSweptSolid(&circle, &path, options), Tarn::eOk);
        EXPECT_NEAR(volumeOf(solid), std::numbers::pi * radius * radius * length, 0.01 * length);
    }
}

} // namespace
