// A sweep of an operation that hands new curves out in the caller's list, such as a split or an offset, with each
// allocation failing in turn, of the forms that answer null and of those that throw: every run answers eOk with as
// many curves as a run with memory gives, or a failure (eOutOfMemory, or the shortage let out) with the caller's
// list as it came; once the curves handed out are deleted, no block is left behind. It needs the counting allocator,
// as nothrow_sweep.h does.
#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/foundation/basics/array.h>

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <new>

namespace kodb::test {

/// What a failed run may leave in the caller's list.
enum class OnFailure {
    nothingHandedOut,
    piecesMadeStay, // for operations whose failure keeps the pieces made before it
};

/// Answers how many runs failed; the list holds one entry of the caller's before each run, which a run must keep.
template <class Run>
int sweepWholeOrNothing(Run run, OnFailure onFailure = OnFailure::nothingHandedOut)
{
    int held = 0;
    KoDbVoidPtrArray curves;
    curves.append(&held);
    EXPECT_EQ(run(curves), Tarn::eOk);
    const int whole = curves.length();
    EXPECT_GT(whole, 1);
    const auto dropNew = [&] {
        for (int i = 1; i < curves.length(); ++i)
            delete static_cast<KoDbEntity*>(curves[i]);
        curves.setLogicalLength(1);
    };
    dropNew();
    int failures = 0;
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        std::int64_t liveBefore = 0;
        sweepAllocations(
            nothrow,
            [&] {
                curves = KoDbVoidPtrArray();
                curves.setGrowLength(1);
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
                ASSERT_GE(curves.length(), 1);
                EXPECT_EQ(curves[0], &held);
                if (!threw && status == Tarn::eOk) {
                    EXPECT_EQ(curves.length(), whole) << "eOk with a curve missing";
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    if (!threw) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                    if (onFailure == OnFailure::nothingHandedOut) {
                        EXPECT_EQ(curves.length(), 1) << "a failure handed curves out";
                    } else {
                        EXPECT_LT(curves.length(), whole) << "a failure handed every curve out";
                    }
                }
                dropNew();
                // The list's own growth moves its block and keeps the count.
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
    }
    return failures;
}

} // namespace kodb::test
