// Sweeps of the allocations through an operation that gives new curves, such as an offset or a split: each run must
// answer eOk with the curves a run with memory gives, or a failure. They need the counting allocator, as
// nothrow_sweep.h does.
#pragma once

#include <kodb/entities/curves/curve.h>
#include <kodb/geometry/linear/point3d.h>

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <new>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace kodb::test {

/// A curve as text, for comparing the curves of two runs: its class, its points at its start and end parameters,
/// its end parameter and its length, or, where it has no end, its points at two parameters past its start (0 for
/// one without a start), each to ten decimals, so that a curve that moved by more than that shows.
inline std::string describeCurve(const KoDbCurve& curve)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(10) << typeid(curve).name();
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
        out << " to " << end;
        double length = 0.0;
        if (curve.getDistAtParam(end, length) == Tarn::eOk)
            out << " long " << length;
    } else {
        at(start + 1.0);
        at(start + 2.0);
    }
    return out.str();
}

/// The curves of a list from `first` on, each as describeCurve gives it.
inline std::vector<std::string> describeCurves(const KoDbVoidPtrArray& curves, int first = 0)
{
    std::vector<std::string> shapes;
    for (int i = first; i < curves.length(); ++i)
        shapes.push_back(describeCurve(*static_cast<const KoDbCurve*>(curves[i])));
    return shapes;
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
    const std::vector<std::string> whole = describeCurves(curves);
    deleteCurves(curves);
    int failures = 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    sweepNothrowAllocations([&] { curves = KoDbVoidPtrArray(); }, [&] { status = run(curves); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(describeCurves(curves), whole);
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

/// What a failed run of sweepHandedCurves leaves in the caller's list of what the operation hands over.
enum class OnFailure {
    asItCame, ///< none of them
    madeKept, ///< the first ones a whole run gives, those made before the failure; at least one run keeps some
};

/// Runs an operation that hands new curves over in the caller's list once with memory, then with each allocation
/// failing in turn, of the forms that answer null and of those that throw: every run must answer eOk with the curves
/// a run with memory gives after the one the list held, or a failure (eOutOfMemory, or a std::bad_alloc let out)
/// with fewer of them, the one held still first, and those that onFailure says; once the curves handed over are
/// deleted, no run leaves a block behind. Answers how many runs failed. An operation of very many allocations
/// that throw, each run of the sweep repeating those before it, is swept over those that answer null alone
/// (throwing false).
template <class Run>
int sweepHandedCurves(Run run, OnFailure onFailure, bool throwing = true)
{
    const auto describe = [](const KoDbVoidPtrArray& curves) { return describeCurves(curves, 1); };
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
    bool someKept = false;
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
                    if (onFailure == OnFailure::asItCame) {
                        EXPECT_EQ(curves.length(), 1) << "a failure handed some over";
                    } else if (onFailure == OnFailure::madeKept) {
                        const std::vector<std::string> kept = describe(curves);
                        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), whole.begin())) << "a failure kept others";
                        someKept = someKept || !kept.empty();
                    }
                }
                ASSERT_GE(curves.length(), 1);
                EXPECT_EQ(curves[0], &held);
                dropNew(curves);
                // The list's own growth moves its block and keeps the count.
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
    }
    if (onFailure == OnFailure::madeKept) {
        EXPECT_TRUE(someKept) << "no failure kept the pieces made before it";
    }
    return failures;
}

} // namespace kodb::test
