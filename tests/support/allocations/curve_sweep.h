// A sweep of the allocations that answer null through an operation that gives new curves, such as an offset or a
// split: each run must answer eOk with curves of the same shape as a run with memory gives, or eOutOfMemory. It needs
// the counting allocator, as nothrow_sweep.h does.
#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <new>
#include <sstream>
#include <string>
#include <typeinfo>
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

namespace kodb::test {

/// A curve as text, for comparing the curves of two runs: its class, and its points at its start and end
/// parameters, or, where it has no end, at two parameters past its start (0 for one without a start).
inline std::string describeCurve(const KoDbCurve& curve)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(6) << typeid(curve).name();
    const auto at = [&](double param) {
        KoGePoint3d point;
        if (curve.getPointAtParam(param, point) == Tarn::eOk)
            out << " (" << point.x << ' ' << point.y << ' ' << point.z << ')';
    };
    double start = 0.0;
    const bool bounded = curve.getStartParam(start) == Tarn::eOk;
    double end = 0.0;
    if (bounded && curve.getEndParam(end) == Tarn::eOk) {
        at(start);
        at(end);
    } else {
        at(start + 1.0);
        at(start + 2.0);
    }
    return out.str();
}

/// Runs an operation that hands new curves over in the caller's list once with memory, then with each allocation
/// failing in turn, of the forms that answer null and of those that throw: every run must answer eOk with the curves
/// a run with memory gives after the one the list held, or a failure (eOutOfMemory, or a std::bad_alloc let out)
/// with fewer of them, the one held still first, and with none of them where asItCame; once the curves handed over
/// are deleted, no run leaves a block behind. Answers how many runs failed. An operation of very many allocations
/// that throw, each run of the sweep repeating those before it, is swept over those that answer null alone
/// (throwing false).
template <class Run>
int sweepHandedCurves(Run run, bool asItCame = false, bool throwing = true)
{
    const auto describe = [](const KoDbVoidPtrArray& curves) {
        std::vector<std::string> shapes;
        for (int i = 1; i < curves.length(); ++i)
            shapes.push_back(describeCurve(*static_cast<const KoDbCurve*>(curves[i])));
        return shapes;
    };
    const auto dropNew = [](KoDbVoidPtrArray& curves) {
        for (int i = 1; i < curves.length(); ++i)
            delete static_cast<KoDbEntity*>(curves[i]);
        curves.setLogicalLength(1);
    };
    int held = 0;
    KoDbVoidPtrArray curves;
    curves.append(&held);
    EXPECT_EQ(run(curves), Tarn::eOk);
    const std::vector<std::string> whole = describe(curves);
    EXPECT_FALSE(whole.empty());
    dropNew(curves);
    int failures = 0;
    for (const bool nothrow : {true, false}) {
        if (!nothrow && !throwing)
            break;
        SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        std::int64_t liveBefore = 0;
        sweepAllocations(
            nothrow,
            [&] {
                curves = KoDbVoidPtrArray(0, 1);
                curves.append(&held);
                liveBefore = threadLiveBlocks();
            },
            [&] {
                threw = false;
                try {
                    status = run(curves);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool fired) {
                const bool failed = threw || status != Tarn::eOk;
                if (!failed) {
                    EXPECT_EQ(describe(curves), whole);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    if (!threw) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                    EXPECT_LT(curves.length(), static_cast<int>(whole.size()) + 1) << "a failure handed all over";
                    if (asItCame) {
                        EXPECT_EQ(curves.length(), 1) << "a failure handed some over";
                    }
                }
                ASSERT_GE(curves.length(), 1);
                EXPECT_EQ(curves[0], &held);
                dropNew(curves);
                // The list's own growth moves its block and keeps the count.
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
    }
    return failures;
}

} // namespace kodb::test
