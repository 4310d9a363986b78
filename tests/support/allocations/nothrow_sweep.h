// Walks the allocations of one operation that answer null rather than throw (the arrays' growth among them),
// failing each in turn, for tests of what an operation answers when memory runs out. It needs the counting
// allocator: include it in the one source file of the program that includes counting_allocator.h.
#pragma once

#include <kodb/database/entities/entity.h>

#include "support/allocations/counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kodb::test {

/// For nth 1, 2, ...: runs setup, then run with the nth such allocation failing, then check(fired), where fired
/// tells whether the failure came; it stops after the first run that the failure did not reach. Answers how many
/// runs it reached.
template <class Setup, class Run, class Check>
int sweepNothrowAllocations(Setup setup, Run run, Check check)
{
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << nth);
        setup();
        bool fired = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            run();
            fired = fault.failed();
        }
        check(fired);
        if (!fired || testing::Test::HasFatalFailure())
            return static_cast<int>(nth - 1);
    }
}

/// Fills a list of pieces with each such allocation failing in turn: every run must answer eOk with `whole`
/// pieces, or eOutOfMemory; drop deletes the pieces after each run, the list emptied before the next. Answers how
/// many runs failed.
template <class List, class Fill, class Drop>
int sweepPieceLists(List& pieces, int whole, Fill fill, Drop drop)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { pieces = List(); }, [&] { status = fill(pieces); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(pieces.length(), whole);
                                } else {
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                }
                                drop(pieces);
                            });
    return failures;
}

/// Fills a list that holds `held` already with each allocation that answers null failing in turn: every run must
/// answer eOk with what a run with memory gives, or eOutOfMemory with the list as it was. Answers how many runs failed.
template <class List, class Fill>
int sweepListFill(const List& held, Fill fill)
{
    List whole = held;
    EXPECT_EQ(fill(whole), Tarn::eOk);
    EXPECT_GT(whole.length(), held.length());
    List list;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { list = held; }, [&] { status = fill(list); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_TRUE(list == whole);
                                } else {
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                    EXPECT_TRUE(list == held);
                                }
                            });
    return failures;
}

/// Deletes the curves of a list that an offset or a split filled.
inline void deleteCurves(KoArray<void*>& curves)
{
    for (void* curve : curves)
        delete static_cast<KoDbEntity*>(curve);
}

/// Explodes the entity with each growth of its list of pieces failing in turn: every run must answer eOk with as
/// many pieces as an explode with memory gives, or eOutOfMemory; the pieces are deleted. Answers how many runs
/// failed.
inline int sweepExplode(const KoDbEntity& entity)
{
    KoArray<KoDbEntity*> pieces;
    const auto dropAll = [](KoArray<KoDbEntity*>& list) {
        for (KoDbEntity* piece : list)
            delete piece;
    };
    EXPECT_EQ(entity.explode(pieces), Tarn::eOk);
    const int whole = pieces.length();
    dropAll(pieces);
    return sweepPieceLists(
        pieces, whole, [&](KoArray<KoDbEntity*>& list) { return entity.explode(list); }, dropAll);
}

} // namespace kodb::test
