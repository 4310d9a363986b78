#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

KoGeCompositeCurve3d polyline(const std::vector<KoGePoint3d>& points, bool closed)
{
    KoGeCurve3dArray pieces;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        pieces.append(new KoGeLineSeg3d(points[i], points[i + 1]));
    if (closed)
        pieces.append(new KoGeLineSeg3d(points.back(), points.front()));
    return KoGeCompositeCurve3d(pieces);
}

struct Offsets
{
    KoGeCurve3dArray curves;
    ~Offsets()
    {
        for (KoGeCurve3d* curve : curves)
            delete curve;
    }
};

// A counter-clockwise square: to its left lies its inside.
const std::vector<KoGePoint3d> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};

TEST(TrimmedOffset, SquareOutwardByEachCornerKind)
{
    const KoGeCompositeCurve3d square = polyline(kSquare, true);
    struct Case
    {
        KoGe::OffsetCrvExtType kind;
        double length;
        int pieces;
    };
    for (const Case& c : {Case{KoGe::kFillet, 16.0 + 2 * kPi, 8}, Case{KoGe::kChamfer, 16.0 + 4 * std::sqrt(2.0), 8},
                          Case{KoGe::kExtend, 24.0, 12}}) {
        Offsets result;
        ASSERT_EQ(square.getTrimmedOffset(-1.0, KoGeVector3d::kZAxis, result.curves, c.kind), Tarn::eOk);
        ASSERT_EQ(result.curves.length(), 1);
        const auto& offset = static_cast<const KoGeCompositeCurve3d&>(*result.curves[0]);
        EXPECT_NEAR(offset.length(), c.length, 1e-9) << c.kind;
        EXPECT_EQ(offset.numCurves(), c.pieces);
        EXPECT_TRUE(offset.isClosed());
        EXPECT_EQ(offset.getSourceIndex(0), 0);
        EXPECT_EQ(offset.getSourceIndex(2), 1);
    }
}

// An open corner keeps its outer offset whichever way the gap closes: the chamfer comes nearer to the corner than
// the distance, as a chamfer does, and that is no loop to cut away.
TEST(TrimmedOffset, AnOpenCornerKeepsItsOuterOffsetByEachCornerKind)
{
    const KoGeCompositeCurve3d corner = polyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false);
    struct Case
    {
        KoGe::OffsetCrvExtType kind;
        double length;
    };
    for (const Case& c :
         {Case{KoGe::kFillet, 7.0 + kPi / 2.0}, Case{KoGe::kChamfer, 7.0 + std::sqrt(2.0)}, Case{KoGe::kExtend, 9.0}}) {
        Offsets result;
        ASSERT_EQ(corner.getTrimmedOffset(-1.0, KoGeVector3d::kZAxis, result.curves, c.kind), Tarn::eOk) << c.kind;
        ASSERT_EQ(result.curves.length(), 1) << c.kind;
        EXPECT_NEAR(result.curves[0]->length(), c.length, 1e-9) << c.kind;
    }
}

// Links close real gaps only: pieces that meet within the tolerance of one point get none, which would have no
// direction to offset along.
TEST(CompositeCurve, LinksCloseOnlyRealGaps)
{
    const struct
    {
        double gap;
        int links;
    } rows[] = {{0.0, 0}, {1e-15, 0}, {1e-5, 1}, {0.01, 0}};
    for (const auto& row : rows) {
        KoGeCurve3dArray pieces;
        pieces.append(new KoGeLineSeg3d(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0)));
        pieces.append(new KoGeLineSeg3d(KoGePoint3d(4 + row.gap, 0, 0), KoGePoint3d(4, 3, 0)));
        KoGeCompositeCurve3d chain(pieces);
        EXPECT_EQ(chain.addLinksG1Continuity(0.001), row.links) << row.gap;
        EXPECT_EQ(chain.numCurves(), 2 + row.links) << row.gap;
    }
}

TEST(TrimmedOffset, SquareInwardTrimsCornersAndVanishes)
{
    const KoGeCompositeCurve3d square = polyline(kSquare, true);
    Offsets inside;
    ASSERT_EQ(square.getTrimmedOffset(1.0, KoGeVector3d::kZAxis, inside.curves), Tarn::eOk);
    ASSERT_EQ(inside.curves.length(), 1);
    EXPECT_NEAR(inside.curves[0]->length(), 8.0, 1e-9);
    Offsets gone;
    EXPECT_EQ(square.getTrimmedOffset(2.5, KoGeVector3d::kZAxis, gone.curves), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(gone.curves.length(), 0);
    const KoGeCircArc3d circle(KoGePoint3d::kOrigin, KoGeVector3d::kZAxis, 1.0);
    EXPECT_EQ(circle.getTrimmedOffset(1.5, KoGeVector3d::kZAxis, gone.curves), Tarn::eGeneralModelingFailure);
    EXPECT_EQ(circle.getTrimmedOffset(1.0, KoGeVector3d::kXAxis, gone.curves), Tarn::eNonPlanarEntity);
    EXPECT_EQ(circle.getTrimmedOffset(0.0, KoGeVector3d::kZAxis, gone.curves), Tarn::eInvalidInput);
}

// Only a line whose direction leaves the plane is refused as non-planar: one whose direction cannot be measured
// (a coordinate that is not a number) is taken as lying in it, as any other curve of that plane would be.
TEST(TrimmedOffset, ALineIsRefusedOnlyWhenItLeavesThePlane)
{
    Offsets offsets;
    const KoGeLineSeg3d upright(KoGePoint3d(0, 0, 0), KoGePoint3d(0, 0, 2));
    EXPECT_EQ(upright.getTrimmedOffset(1.0, KoGeVector3d::kZAxis, offsets.curves), Tarn::eNonPlanarEntity);
    const KoGeLineSeg3d tilted(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 1e-3));
    EXPECT_EQ(tilted.getTrimmedOffset(1.0, KoGeVector3d::kZAxis, offsets.curves), Tarn::eNonPlanarEntity);
    const KoGeLineSeg3d level(KoGePoint3d(0, 0, 5), KoGePoint3d(2, 0, 5));
    EXPECT_EQ(level.getTrimmedOffset(1.0, KoGeVector3d::kZAxis, offsets.curves), Tarn::eOk);
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    const KoGeLineSeg3d unmeasured(KoGePoint3d(unknown, 1, 0), KoGePoint3d(2, 1, 0));
    EXPECT_NE(unmeasured.getTrimmedOffset(1.0, KoGeVector3d::kZAxis, offsets.curves), Tarn::eNonPlanarEntity);
}

TEST(TrimmedOffset, NarrowNeckSplitsIntoSeveralCurves)
{
    // A dumbbell: two squares joined by a neck one unit wide; an inward offset of 0.75 leaves the two lobes.
    const KoGeCompositeCurve3d shape = polyline({{0, 0, 0},
                                                 {4, 0, 0},
                                                 {4, 1.5, 0},
                                                 {6, 1.5, 0},
                                                 {6, 0, 0},
                                                 {10, 0, 0},
                                                 {10, 4, 0},
                                                 {6, 4, 0},
                                                 {6, 2.5, 0},
                                                 {4, 2.5, 0},
                                                 {4, 4, 0},
                                                 {0, 4, 0}},
                                                true);
    Offsets result;
    ASSERT_EQ(shape.getTrimmedOffset(0.75, KoGeVector3d::kZAxis, result.curves), Tarn::eOk);
    ASSERT_EQ(result.curves.length(), 2);
    for (KoGeCurve3d* curve : result.curves) {
        EXPECT_TRUE(curve->isClosed());
        KoGePoint3d low, high;
        ASSERT_EQ(curve->getGeomExtents(low, high), Tarn::eOk);
        EXPECT_TRUE(high.x < 4.5 || low.x > 5.5) << "a lobe reaches into the neck";
        EXPECT_NEAR(high.y - low.y, 2.5, 1e-9);
    }
}

// Random zig-zags and splines near the origin and far from it: every point of a filleted offset lies at the
// distance from the source.
TEST(TrimmedOffset, KeepsItsDistance)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (double far : {0.0, 1e6}) {
        for (int round = 0; round < 8; ++round) {
            std::vector<KoGePoint3d> points;
            for (int i = 0; i < 6; ++i)
                points.push_back(KoGePoint3d(far + 3.0 * i, far + 4.0 * unit(random), 2.0));
            const KoGeCompositeCurve3d zigzag = polyline(points, false);
            KoGePoint3dArray fit;
            for (const KoGePoint3d& p : points)
                fit.append(p);
            const KoGeNurbCurve3d spline(fit);
            // The same points joined by arcs of random bulges, as a polyline with bulges is.
            KoGeCurve3dArray arcs;
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                auto* arc = new KoGeCircArc3d;
                EXPECT_EQ(arc->setFromBulge(points[i], points[i + 1], unit(random) - 0.5), Tarn::eOk);
                arcs.append(arc);
            }
            const KoGeCompositeCurve3d bulged(arcs);
            for (const KoGeCurve3d* source :
                 {static_cast<const KoGeCurve3d*>(&zigzag), static_cast<const KoGeCurve3d*>(&spline),
                  static_cast<const KoGeCurve3d*>(&bulged)}) {
                for (double d : {0.3, -0.3}) {
                    Offsets result;
                    ASSERT_EQ(source->getTrimmedOffset(d, KoGeVector3d::kZAxis, result.curves), Tarn::eOk);
                    for (KoGeCurve3d* curve : result.curves) {
                        KoGePoint3dArray samples;
                        curve->getSamplePoints(150, samples);
                        for (const KoGePoint3d& p : samples)
                            ASSERT_NEAR(source->distanceTo(p), 0.3, 1e-7 + 1e-12 * far);
                    }
                }
            }
        }
    }
}

TEST(OffsetCurve, LiesLeftOfTheDirection)
{
    const KoGeLineSeg3d segment(KoGePoint3d(0, 0, 0), KoGePoint3d(2, 0, 0));
    KoGeOffsetCurve3d offset(segment, KoGeVector3d::kZAxis, 1.5);
    EXPECT_TRUE(offset.evalPoint(0.5).isEqualTo(KoGePoint3d(1, 1.5, 0)));
    offset.reverseParam();
    EXPECT_TRUE(offset.evalPoint(-0.5).isEqualTo(KoGePoint3d(1, 1.5, 0)));
}

} // namespace
