// A polyline's split and offset while memory runs out: the answer is eOutOfMemory, or eOk with every piece whole;
// before, a piece that found no room was dropped and leaked, and an offset whose geometry ran short answered eOk
// with no curve or fewer segments. This program counts every allocation.

#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/nothrow_sweep.h"
#include "support/old_polylines.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace kodb::test;

TEST(PolylineFailedAllocation, SplitsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline polyline;
    for (unsigned int at = 0; at < 14; ++at)
        ASSERT_EQ(polyline.addVertexAt(at, KoGePoint2d(at * 2.0, at % 2)), Tarn::eOk);
    KoGeDoubleArray params;
    for (int at = 1; at < 13; ++at)
        params.append(at);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"split", [&](KoDbVoidPtrArray& out) { return polyline.getSplitCurves(params, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        KoDbVoidPtrArray curves;
        ASSERT_EQ(call.run(curves), Tarn::eOk);
        const int whole = curves.length();
        deleteCurves(curves);
        EXPECT_GT(sweepPieceLists(curves, whole, call.run, deleteCurves), 0);
    }
}

// What tells one offset from another: for each curve, its ends, its length and its break parameters.
struct CurveShape
{
    KoGePoint3d start;
    KoGePoint3d end;
    double length = 0.0;
    double endParam = 0.0;
};

std::vector<CurveShape> shapesOf(const KoDbVoidPtrArray& curves)
{
    std::vector<CurveShape> shapes;
    for (void* curve : curves) {
        const auto* made = static_cast<const KoDbCurve*>(curve);
        CurveShape shape;
        EXPECT_EQ(made->getStartPoint(shape.start), Tarn::eOk);
        EXPECT_EQ(made->getEndPoint(shape.end), Tarn::eOk);
        EXPECT_EQ(made->getEndParam(shape.endParam), Tarn::eOk);
        EXPECT_EQ(made->getDistAtParam(shape.endParam, shape.length), Tarn::eOk);
        shapes.push_back(shape);
    }
    return shapes;
}

void expectSameShapes(const std::vector<CurveShape>& got, const std::vector<CurveShape>& whole)
{
    ASSERT_EQ(got.size(), whole.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "curve " << i);
        EXPECT_TRUE(got[i].start.isEqualTo(whole[i].start));
        EXPECT_TRUE(got[i].end.isEqualTo(whole[i].end));
        EXPECT_NEAR(got[i].length, whole[i].length, 1e-9);
        EXPECT_EQ(got[i].endParam, whole[i].endParam);
    }
}

// Two squares joined by a neck, one side bowed out: inwards the offset crosses itself and falls into two lobes.
void addDumbbell(KoDbPolyline& outline)
{
    for (const KoGePoint2d& point : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 1.5), KoGePoint2d(6, 1.5),
                                     KoGePoint2d(6, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 4), KoGePoint2d(6, 4),
                                     KoGePoint2d(6, 2.5), KoGePoint2d(4, 2.5), KoGePoint2d(4, 4), KoGePoint2d(0, 4)})
        ASSERT_EQ(outline.addVertexAt(outline.numVerts(), point), Tarn::eOk);
    ASSERT_EQ(outline.setBulgeAt(5, 0.5), Tarn::eOk);
    outline.setClosed(true);
}

TEST(PolylineFailedAllocation, OffsetsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbPolyline outline;
    addDumbbell(outline);
    KoDbPolyline zigzag;
    for (unsigned int at = 0; at < 8; ++at)
        ASSERT_EQ(zigzag.addVertexAt(at, KoGePoint2d(at * 2.0, at % 2), at % 3 == 0 ? 0.3 : 0.0), Tarn::eOk);
    ASSERT_EQ(zigzag.setWidthsAt(2, 0.2, 0.4), Tarn::eOk);
    const std::unique_ptr<KoDb2dPolyline> old = make({{0, 0}, {4, 0, 0.4}, {8, 2}, {8, 6}, {2, 5}}, true);
    const struct
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbVoidPtrArray&)> run;
    } calls[] = {
        {"outline inwards", [&](KoDbVoidPtrArray& out) { return outline.getOffsetCurves(0.8, out); }},
        {"outline outwards", [&](KoDbVoidPtrArray& out) { return outline.getOffsetCurves(-0.8, out); }},
        {"open zigzag", [&](KoDbVoidPtrArray& out) { return zigzag.getOffsetCurves(0.25, out); }},
        {"2D polyline", [&](KoDbVoidPtrArray& out) { return old->getOffsetCurves(0.5, out); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        KoDbVoidPtrArray curves;
        ASSERT_EQ(call.run(curves), Tarn::eOk);
        ASSERT_GT(curves.length(), 0);
        const std::vector<CurveShape> whole = shapesOf(curves);
        deleteCurves(curves);
        int failures = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations([&] { curves = KoDbVoidPtrArray(); }, [&] { status = call.run(curves); },
                                [&](bool fired) {
                                    if (status == Tarn::eOk) {
                                        expectSameShapes(shapesOf(curves), whole);
                                    } else {
                                        ++failures;
                                        EXPECT_TRUE(fired);
                                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                                    }
                                    deleteCurves(curves);
                                });
        EXPECT_GT(failures, 0);
    }
}

} // namespace
