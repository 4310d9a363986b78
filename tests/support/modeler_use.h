#pragma once

// A use of the real modeler for each test of a program that loads the modeler module. Such a program's build
// defines KODB_NO_MODELER_MODULE where the module is not built, and its tests are then skipped.

#include <kodb/entities/modeler_base/modeler.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace kodb::test {

/// Takes a use of the modeler for a test and gives it back at the end; skips the test without the module.
class ModelerUseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef KODB_NO_MODELER_MODULE
        GTEST_SKIP() << "the solid modeler module is not built on this machine";
#else
        ASSERT_GT(kodbModelerStart(), 0u) << std::string(mHost.output().begin(), mHost.output().end());
        mStarted = true;
#endif
    }
    void TearDown() override
    {
        if (mStarted)
            (void)kodbModelerEnd();
    }

    TestHost mHost;
    bool mStarted = false;
};

} // namespace kodb::test
