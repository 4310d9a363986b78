// Walks the allocations of one operation that answer null rather than throw (the arrays' growth among them),
// failing each in turn, for tests of what an operation answers when memory runs out. It needs the counting
// allocator: include it in the one source file of the program that includes counting_allocator.h.
#pragma once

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

} // namespace kodb::test
