// Walks the allocations of one operation that answer null rather than throw (the arrays' growth among them),
// failing each in turn, for tests of what an operation answers when memory runs out. It needs the counting
// allocator: include it in the one source file of the program that includes counting_allocator.h.
#pragma once

#include <kodb/database/entities/entity.h>

#include "support/counting_allocator.h"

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

/// Explodes the entity with each growth of its list of pieces failing in turn: every run must answer eOk with as
/// many pieces as an explode with memory gives, or eOutOfMemory; the pieces are deleted. Answers how many runs
/// failed.
inline int sweepExplode(const KoDbEntity& entity)
{
    KoArray<KoDbEntity*> pieces;
    const auto dropAll = [&] {
        for (KoDbEntity* piece : pieces)
            delete piece;
        pieces = KoArray<KoDbEntity*>();
    };
    EXPECT_EQ(entity.explode(pieces), Tarn::eOk);
    const int whole = pieces.length();
    dropAll();
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([] {}, [&] { status = entity.explode(pieces); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(pieces.length(), whole);
                                } else {
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                }
                                dropAll();
                            });
    return failures;
}

} // namespace kodb::test
