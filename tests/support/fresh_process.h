#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace kodb::test {

/// Runs the body in a process of its own, started afresh for it alone, whatever ran before it in this one: for
/// state that the library sets up once per process, such as the reading of the modules that the settings declare.
/// The test fails when the body's process reports a failure.
inline void inFreshProcess(void (*body)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace kodb::test
