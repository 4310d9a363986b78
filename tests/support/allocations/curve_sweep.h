// A sweep of the allocations that answer null through an operation that gives new curves, such as an offset or a
// split: each run must answer eOk with curves of the same shape as a run with memory gives, or eOutOfMemory. It needs
// the counting allocator, as nothrow_sweep.h does.
#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <vector>

namespace kodb::test {

/// What tells one curve from another here: its ends, its end parameter and its length.
struct CurveShape
{
    KoGePoint3d start;
    KoGePoint3d end;
    double endParam = 0.0;
    double length = 0.0;
};

inline std::vector<CurveShape> shapesOf(const KoDbVoidPtrArray& curves)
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

inline void expectSameShapes(const std::vector<CurveShape>& got, const std::vector<CurveShape>& whole)
{
    ASSERT_EQ(got.size(), whole.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "curve " << i);
        EXPECT_TRUE(got[i].start.isEqualTo(whole[i].start));
        EXPECT_TRUE(got[i].end.isEqualTo(whole[i].end));
        EXPECT_NEAR(got[i].endParam, whole[i].endParam, 1e-9);
        EXPECT_NEAR(got[i].length, whole[i].length, 1e-9);
    }
}

/// Runs the operation once with memory, then with each allocation that answers null failing in turn; the curves are
/// deleted after each run. Answers how many runs answered eOutOfMemory. A shortage may also be answered `alsoShort`,
/// as the modeler's entries answer theirs.
template <class Run>
int sweepCurves(Run run, Tarn::ErrorStatus alsoShort = Tarn::eOutOfMemory)
{
    KoDbVoidPtrArray curves;
    EXPECT_EQ(run(curves), Tarn::eOk);
    EXPECT_GT(curves.length(), 0);
    const std::vector<CurveShape> whole = shapesOf(curves);
    deleteCurves(curves);
    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    sweepNothrowAllocations([&] { curves = KoDbVoidPtrArray(); }, [&] { status = run(curves); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    expectSameShapes(shapesOf(curves), whole);
                                } else {
                                    failures += status == Tarn::eOutOfMemory;
                                    EXPECT_TRUE(fired);
                                    if (status != alsoShort) {
                                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                                    }
                                }
                                deleteCurves(curves);
                            });
    return failures;
}

} // namespace kodb::test
