#pragma once

// Runs a query that fills a caller's list with each allocation that answers null failing in turn: every run answers
// eOk with the list the query gives with memory, or eOutOfMemory with the list as it came. It needs the counting
// allocator, included in one source file of the program.

#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

namespace kodb::test {

/// The list starts as start for each run; same compares two lists. Answers how many runs failed.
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

} // namespace kodb::test
