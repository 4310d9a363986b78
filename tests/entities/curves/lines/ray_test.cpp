/*
 * Checks rays and construction lines side by side: parameters, distances, intersections, splits,
 * offsets, grips, reading from an exchange record and listings. Many cases build their curve from
 * a base point and a direction through one helper, call a query, and compare both its status and
 * the coordinates it gives. Curves that come back as untyped pointers belong to the caller and are
 * put into owning pointers at once. Where a case lends the host something of its own, it takes it
 * back before the case ends.
 */
#include <kodb/database/core/globals.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/viewports/viewport_window.h>

#include "database/filers/exchange/ztx_in_filer.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The direction need not have unit length, since the setter scales it. Both setters' answers are
// dropped, so a refused value would not show here but only in the checks of the calling case.
template <typename Linear>
std::unique_ptr<Linear> along(const KoGePoint3d& base, const KoGeVector3d& direction)
{
    auto made = std::make_unique<Linear>();
    (void)made->setBasePoint(base);
    (void)made->setUnitDir(direction);
    return made;
}

TEST(Ray, NewRaysPointUpAndDirectionsAreUnitVectors)
{
    KoDbRay ray;
    EXPECT_EQ(ray.unitDir().z, 1.0);
    ASSERT_EQ(ray.setUnitDir(KoGeVector3d(0, 0, 5)), Tarn::eOk);
    EXPECT_EQ(ray.unitDir().z, 1.0);
    // A ray has no far end to lengthen, so extending it shifts the base along the direction: from
    // z = 0 by 5 to z = 5.
    ASSERT_EQ(ray.extend(5.0), Tarn::eOk);
    EXPECT_EQ(ray.basePoint().z, 5.0);
    double param = 0.0;
    // A construction line is unbounded both ways, so it has neither a start to report nor an end
    // to extend.
    EXPECT_EQ(KoDbXline().getStartParam(param), Tarn::eNotApplicable);
    EXPECT_EQ(KoDbXline().extend(1.0), Tarn::eNotApplicable);
}

TEST(Ray, ParametersBehindTheBaseBelongToTheConstructionLineOnly)
{
    auto ray = along<KoDbRay>({0, 0, 0}, {1, 0, 0});
    auto xline = along<KoDbXline>({0, 0, 0}, {1, 0, 0});
    double value = 0.0;
    // A parameter is the signed distance from the base along the direction. The point (-1, 0, 0)
    // gives -1, which is off the ray but on the construction line.
    EXPECT_EQ(ray->getParamAtPoint(KoGePoint3d(-1, 0, 0), value), Tarn::eInvalidInput);
    ASSERT_EQ(xline->getParamAtPoint(KoGePoint3d(-1, 0, 0), value), Tarn::eOk);
    EXPECT_EQ(value, -1.0);
    // Distance drops the sign that the parameter keeps: x = -3 gives 3.
    ASSERT_EQ(xline->getDistAtPoint(KoGePoint3d(-3, 0, 0), value), Tarn::eOk);
    EXPECT_EQ(value, 3.0);
}

TEST(Ray, IntersectionsFollowTheTypeOfExtension)
{
    auto first = along<KoDbXline>({0, 0, 0}, {1, 0, 0});
    auto parallel = along<KoDbXline>({0, 1, 0}, {1, 0, 0});
    KoGePoint3dArray points;
    // Parallel lines without a common point are an ordinary result, eOk with nothing added, and
    // not an error.
    ASSERT_EQ(first->intersectWith(parallel.get(), KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_TRUE(points.isEmpty());
    // Two rays that point away from their crossing meet only when both are extended.
    auto right = along<KoDbRay>({1, 0, 0}, {1, 0, 0});
    // The X and Y axes carry the two rays, so they cross at the origin, one unit behind each base.
    auto up = along<KoDbRay>({0, 1, 0}, {0, 1, 0});
    ASSERT_EQ(right->intersectWith(up.get(), KoDb::kOnBothOperands, points), Tarn::eOk);
    EXPECT_TRUE(points.isEmpty());
    ASSERT_EQ(right->intersectWith(up.get(), KoDb::kExtendBoth, points), Tarn::eOk);
    ASSERT_EQ(points.length(), 1);
    EXPECT_LE(points[0].distanceTo(KoGePoint3d::kOrigin), 1e-12);
    // The type of extension is checked as well: the same two rays that just met are refused when
    // it is 7.
    EXPECT_EQ(right->intersectWith(up.get(), static_cast<KoDb::Intersect>(7), points), Tarn::eInvalidInput);
}

TEST(Ray, SplitsGiveLinesAndTheUnboundedEnds)
{
    kodb::test::TestHost host;
    auto ray = along<KoDbRay>({0, 0, 0}, {1, 0, 0});
    KoGePoint3dArray points;
    // The points are given out of order on purpose. Pieces follow the caller's order and are not
    // sorted along the ray: 0 to 2, then 2 back to 1, then the ray from 1 onwards.
    points.append(KoGePoint3d(2, 0, 0));
    points.append(KoGePoint3d(1, 0, 0));
    KoDbVoidPtrArray pieces;
    ASSERT_EQ(ray->getSplitCurves(points, pieces), Tarn::eOk);
    ASSERT_EQ(pieces.length(), 3);
    // The list holds bare pointers that the caller must delete. Each cast also checks the kind of
    // piece: lines between the points, a ray for the unbounded rest.
    std::unique_ptr<KoDbLine> first(KoDbLine::cast(static_cast<KoDbEntity*>(pieces[0])));
    std::unique_ptr<KoDbLine> second(KoDbLine::cast(static_cast<KoDbEntity*>(pieces[1])));
    std::unique_ptr<KoDbRay> rest(KoDbRay::cast(static_cast<KoDbEntity*>(pieces[2])));
    ASSERT_TRUE(first && second && rest);
    EXPECT_EQ(first->endPoint().x, 2.0);
    EXPECT_EQ(second->endPoint().x, 1.0);
    EXPECT_EQ(rest->basePoint().x, 1.0);

    auto xline = along<KoDbXline>({0, 0, 0}, {1, 0, 0});
    KoGePoint3dArray one;
    one.append(KoGePoint3d(3, 0, 0));
    KoDbVoidPtrArray halves;
    ASSERT_EQ(xline->getSplitCurves(one, halves), Tarn::eOk);
    ASSERT_EQ(halves.length(), 2);
    // One point cuts a construction line into two rays based there. The one running against the
    // direction comes first.
    std::unique_ptr<KoDbRay> back(KoDbRay::cast(static_cast<KoDbEntity*>(halves[0])));
    std::unique_ptr<KoDbRay> forth(KoDbRay::cast(static_cast<KoDbEntity*>(halves[1])));
    EXPECT_EQ(back->unitDir().x, -1.0);
    EXPECT_EQ(forth->basePoint().x, 3.0);
    // This point has a fitting x but lies one unit beside the line, so it is refused rather than
    // projected onto it.
    KoGePoint3dArray off;
    off.append(KoGePoint3d(3, 1, 0));
    EXPECT_EQ(xline->getSplitCurves(off, halves), Tarn::eInvalidInput);
}

TEST(Ray, OffsetsAlongTheCurrentZAxisAreRefused)
{
    // An offset without a given normal moves square to both the direction and the Z axis. Here the
    // two are parallel, which leaves no sideways direction to move in.
    auto upright = along<KoDbXline>({0, 0, 0}, {0, 0, 1});
    KoDbVoidPtrArray curves;
    EXPECT_EQ(upright->getOffsetCurves(1.0, curves), Tarn::eInvalidInput);
    EXPECT_TRUE(curves.isEmpty());
}

TEST(Ray, WithoutTheHostsViewportOnlyTheRaysBaseIsAGrip)
{
    kodb::test::TestHost host;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(KoDbXline().getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_TRUE(grips.isEmpty());
    // The same list serves both calls. The construction line added nothing to it, so the single
    // grip counted afterwards is the ray's base.
    ASSERT_EQ(KoDbRay().getGripPoints(grips, modes, ids), Tarn::eOk);
    EXPECT_EQ(grips.length(), 1);
}

// With the host's services the grips lie a tenth of the view size of the working document's current viewport out.
TEST(Ray, GripsLieATenthOfTheCurrentViewSizeOut)
{
    kodb::test::TestHost host;
    // The services and the viewport are locals declared after the host and are destroyed before
    // it. Both are therefore unhooked at the end of the case, or the host would be left with a
    // pointer to a dead object.
    TarnInternalServices services;
    host.setInternalServices(&services);
    KoViewport current;
    current.viewHeight = 50.0;
    services.koSetCurVP(&current);
    ASSERT_EQ(services.koGetDocsCurVP(kodbCurrentGlobals(&host)), &current);
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(along<KoDbXline>({1, 2, 0}, {1, 0, 0})->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 3);
    // A tenth of the view height 50 is 5, so from the base x = 1 the grips lie at 1 + 5 = 6 and 1
    // - 5 = -4, the one along the direction first.
    EXPECT_EQ(grips[1], KoGePoint3d(6, 2, 0));
    EXPECT_EQ(grips[2], KoGePoint3d(-4, 2, 0));
    // Grip queries append, so the list is emptied before the ray's grips are counted.
    grips.setLogicalLength(0);
    ASSERT_EQ(along<KoDbRay>({0, 0, 0}, {0, 1, 0})->getGripPoints(grips, modes, ids), Tarn::eOk);
    ASSERT_EQ(grips.length(), 2);
    EXPECT_EQ(grips[1], KoGePoint3d(0, 5, 0));
    services.koSetCurVP(nullptr);
    EXPECT_EQ(services.koGetDocsCurVP(nullptr), nullptr);
    host.setInternalServices(nullptr);
}

TEST(Ray, AZeroDirectionFromAnExchangeRecordIsRefused)
{
    kodb::test::TestHost host;
    const double base[3] = {1, 2, 3};
    const double zero[3] = {0, 0, 0};
    // The base point comes before the zero direction in the chain, so it has been read by the time
    // the direction is refused. The chain belongs to this case and is released once the filer is
    // done with it.
    resbuf* chain = koutBuildList(100, u"KoDbRay", 10, base, 11, zero, RTNONE);
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    ASSERT_TRUE(in.atSubclassData(u"KoDbRay"));
    KoDbRay ray;
    EXPECT_EQ(static_cast<KoDbImpLinearCurve*>(ray.imp())->ztxIn(&in), Tarn::eInvalidResBuf);
    // A refused record changes nothing: the ray keeps the base and direction it was made with,
    // though the base in the record was valid.
    EXPECT_EQ(ray.basePoint().x, 0.0);
    EXPECT_EQ(ray.unitDir().z, 1.0);
    (void)koutRelRb(chain);
}

// The listing gives the base point, the direction and its angle in the XY plane; the angle from that plane
// only for a direction that rises out of it by more than a millionth.
TEST(Ray, ListingsGiveTheAngleFromTheXYPlaneOnlyWhenTheDirectionRises)
{
    struct Case
    {
        KoGeVector3d direction;
        bool rises;
    };
    // The second direction rises by 1e-7, below the limit, and counts as flat. The last one falls,
    // which shows that the size of the angle decides and not its sign.
    const Case cases[] = {
        {KoGeVector3d(1, 1, 0), false},
        {KoGeVector3d(1, 0, 1e-7), false},
        {KoGeVector3d(1, 0, 1), true},
        {KoGeVector3d(1, 0, -1), true},
    };
    for (const Case& c : cases) {
        for (const bool ray : {false, true}) {
            SCOPED_TRACE(std::to_string(c.direction.z) + (ray ? " ray" : " construction line"));
            // A new host for each listing keeps the output of earlier ones out of the count of
            // newlines below.
            kodb::test::TestHost host;
            if (ray)
                along<KoDbRay>(KoGePoint3d(1, 2, 3), c.direction)->list();
            else
                along<KoDbXline>(KoGePoint3d(1, 2, 3), c.direction)->list();
            const std::u16string out = host.output();
            const std::string shown(out.begin(), out.end());
            const std::size_t base = out.find(u"base point, X=");
            ASSERT_NE(base, std::u16string::npos) << shown;
            // Counting starts at the base point, so whatever the listing prints ahead of it does
            // not matter. Base, direction and angle in the plane make three lines, and the closing
            // newline makes four.
            const std::u16string values = out.substr(base);
            EXPECT_NE(values.find(u"unit direction, X="), std::u16string::npos) << shown;
            EXPECT_NE(values.find(u"angle in XY plane = "), std::u16string::npos) << shown;
            EXPECT_EQ(values.find(u"angle from XY plane = ") != std::u16string::npos, c.rises) << shown;
            // Each value line ends with a newline, and one more ends the listing.
            EXPECT_EQ(std::count(values.begin(), values.end(), u'\n'), c.rises ? 5 : 4) << shown;
        }
    }
}

} // namespace
