// Walks the allocations of one operation, those that answer null rather than throw (the arrays' growth among them)
// or those that throw, failing each in turn, for tests of what an operation answers when memory runs out. It needs the
// counting allocator: include it in the one source file of the program that includes counting_allocator.h.
#pragma once

#include <kodb/database/entities/entity.h>

#include "support/allocations/counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace kodb::test {

/// For nth 1, 2, ...: runs setup, then run with the nth allocation failing (of the forms that answer null where
/// nothrow, else of those that throw), then check(fired), where fired tells whether the failure came; it stops after
/// the first run that the failure did not reach, or after a fatal failure of setup or check. Answers how many runs it
/// reached. A run of the throwing forms catches what it lets out itself.
template <class Setup, class Run, class Check>
int sweepAllocations(bool nothrow, Setup setup, Run run, Check check)
{
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "failing allocation " << nth);
        setup();
        // A setup that failed an assertion leaves nothing fit to run.
        if (testing::Test::HasFatalFailure())
            return static_cast<int>(nth - 1);
        bool fired = false;
        {
            ScopedEitherAllocationFault fault(nothrow, nth);
            run();
            fired = fault.failed();
        }
        check(fired);
        if (!fired || testing::Test::HasFatalFailure())
            return static_cast<int>(nth - 1);
    }
}

/// The same over the allocations that answer null.
template <class Setup, class Run, class Check>
int sweepNothrowAllocations(Setup setup, Run run, Check check)
{
    return sweepAllocations(true, setup, run, check);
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

/// Runs a query that fills a caller's list, which starts as `start` for each run, with each allocation that answers
/// null failing in turn: every run must answer eOk with the list the query gives with memory, or eOutOfMemory with
/// the list as it came; same compares two lists. Answers how many runs failed.
template <class List, class Query, class Same>
int sweepListQuery(const List& start, Query query, Same same)
{
    List whole = start;
    EXPECT_EQ(query(whole), Tarn::eOk);
    List list;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    // Each run starts with room for what start holds and grows one value at a time, so that every value appended
    // needs memory and a list grown by an earlier run does not take the later ones without asking for it.
    const auto fresh = [&] {
        list = List();
        list.setGrowLength(1);
        list = start;
    };
    sweepNothrowAllocations(
        fresh, [&] { status = query(list); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_TRUE(same(list, whole)) << "a list of " << list.length() << " for " << whole.length();
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_TRUE(same(list, start)) << "a failure left " << list.length() << " of " << start.length();
        });
    return failures;
}

/// The same for lists whose elements compare with ==.
template <class List, class Query>
int sweepListQuery(const List& start, Query query)
{
    return sweepListQuery(start, query, [](const List& a, const List& b) { return a == b; });
}

/// The same for a fill that must add to a list that holds `held` already.
template <class List, class Fill>
int sweepListFill(const List& held, Fill fill)
{
    List whole = held;
    EXPECT_EQ(fill(whole), Tarn::eOk);
    EXPECT_GT(whole.length(), held.length());
    return sweepListQuery(held, fill);
}

/// The same fill with each allocation of the forms that throw failing in turn: every run answers eOk with the list a
/// run with memory gives, or eOutOfMemory or a std::bad_alloc let out, with the list as it came; no run leaves a
/// block behind. Without `wholeOnEok` an answer of eOk may hold fewer values, for a fill through code that takes a
/// throw for a result it did not find. Answers how many runs failed.
template <class List, class Fill>
int sweepThrownListFill(const List& held, Fill fill, bool wholeOnEok = true)
{
    List whole = held;
    EXPECT_EQ(fill(whole), Tarn::eOk);
    EXPECT_GT(whole.length(), held.length());
    List list;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool threw = false;
    std::int64_t liveBefore = 0;
    int failures = 0;
    sweepAllocations(
        false,
        [&] {
            list = List();
            list.setGrowLength(1);
            list = held;
            liveBefore = threadLiveBlocks();
        },
        [&] {
            threw = false;
            try {
                status = fill(list);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        },
        [&](bool fired) {
            // The list's own growth moves its block and keeps the count.
            EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            if (!threw && status == Tarn::eOk) {
                if (wholeOnEok) {
                    EXPECT_TRUE(list == whole) << "a list of " << list.length() << " for " << whole.length();
                } else {
                    EXPECT_LE(list.length(), whole.length());
                }
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            if (!threw) {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            EXPECT_TRUE(list == held) << "a failure left " << list.length() << " of " << held.length();
        });
    return failures;
}

/// Deletes the curves of a list that an offset or a split filled.
inline void deleteCurves(KoArray<void*>& curves)
{
    for (void* curve : curves)
        delete static_cast<KoDbEntity*>(curve);
}

/// Deletes the entities of a list of pieces and empties it.
inline void deleteEntities(KoArray<KoDbEntity*>& pieces)
{
    for (KoDbEntity* piece : pieces)
        delete piece;
    pieces = KoArray<KoDbEntity*>();
}

/// What a sweep of an explode's list of pieces found: the pieces of an explode with memory, and how many runs failed.
struct PieceSweep
{
    int whole = 0;
    int failures = 0;
};

/// Takes something apart through explode(list) once with memory, then with each growth of its list of pieces
/// failing in turn: every run must answer eOk with as many pieces as the first, or eOutOfMemory; the pieces are
/// deleted after each run and, where `leavesNothing`, no block of memory may outlive them.
template <class Explode>
PieceSweep sweepPieces(Explode explode, bool leavesNothing)
{
    KoArray<KoDbEntity*> pieces;
    PieceSweep found;
    EXPECT_EQ(explode(pieces), Tarn::eOk);
    found.whole = pieces.length();
    deleteEntities(pieces);
    std::int64_t liveBefore = 0;
    found.failures = sweepPieceLists(
        pieces, found.whole,
        [&](KoArray<KoDbEntity*>& list) {
            liveBefore = threadLiveBlocks();
            return explode(list);
        },
        [&](KoArray<KoDbEntity*>& list) {
            deleteEntities(list);
            if (leavesNothing) {
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "pieces left behind";
            }
        });
    return found;
}

/// Explodes the entity with each growth of its list of pieces failing in turn: every run must answer eOk with as
/// many pieces as an explode with memory gives, or eOutOfMemory; the pieces are deleted. Answers how many runs
/// failed.
inline int sweepExplode(const KoDbEntity& entity)
{
    return sweepPieces([&entity](KoArray<KoDbEntity*>& list) { return entity.explode(list); }, false).failures;
}

} // namespace kodb::test
