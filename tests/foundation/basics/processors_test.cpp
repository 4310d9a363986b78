/*
 * Checks processor counts against each other, because their values depend on the machine, and
 * checks how an environment variable selects the floating-point mask. Both tests change
 * process-wide state as they go, namely the static preferences, the environment and the
 * floating-point traps.
 */
#include <kodb/foundation/basics/processors.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_preferences.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>
#include <limits>

TEST(Processors, CountsAreConsistent)
{
    std::int32_t logical = 0, cores = 0, packages = 0;
    koutCPUCount(logical, cores, packages);
    EXPECT_GE(logical, 1);
    EXPECT_GE(cores, 1);
    EXPECT_GE(packages, 1);
    EXPECT_LE(packages, cores);
    EXPECT_EQ(koutNumberOfCoreProcessors(), cores);
    EXPECT_EQ(koutEffectiveCoreProcessors(), cores); // the preferences leave it to the cores
    // A processor count of 3 in the preferences overrides the detected cores; zero hands the
    // choice back to them.
    getStaticPrefs()->processorCount = 3;
    EXPECT_EQ(koutEffectiveCoreProcessors(), 3);
    getStaticPrefs()->processorCount = 0;
    const kodb::ProcessorSurvey& survey = kodb::processorSurvey();
    // A process bound to only some of the system's processors reports status 8 and counts of one,
    // however many its mask allows.
    if (kodb::platform::processAffinityMask() != kodb::platform::systemAffinityMask()) {
        EXPECT_EQ(survey.status, 8);
        EXPECT_EQ(logical, 1);
        EXPECT_EQ(cores, 1);
    } else {
        EXPECT_LE(cores, logical);
        EXPECT_NE(survey.status, 8);
    }
    EXPECT_EQ(koutGetNumberOfThreads(), 1);
    EXPECT_EQ(koutGetThreadNumber(), 0);
    EXPECT_FALSE(koutInParallel());
}

TEST(Processors, FloatingPointMask)
{
    const double denormal = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(getFpuMask(), 0x8001Fu);
    setenv("TARN_FPU_MASK", "yes", 1);
    fpinit();
    EXPECT_EQ(getFpuMask(), 0x8001Fu);
    EXPECT_TRUE(kodb::finite(denormal));
    setenv("TARN_FPU_MASK", "No", 1);
    fpinit();
    // Compared with 0x8001F, the bits 0x1C are cleared, and division by zero now traps.
    EXPECT_EQ(getFpuMask(), 0x80003u);
    EXPECT_NE(fegetexcept() & FE_DIVBYZERO, 0);
    EXPECT_TRUE(kodb::finite(denormal));
    EXPECT_FALSE(kodb::finite(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(kodb::finite(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(kodb::finite(-0.0));
    EXPECT_TRUE(kodb::finite(1e308));
    unsetenv("TARN_FPU_MASK");
    // Traps outlive the test, so a later division by zero in this process would raise a signal if
    // they stayed on.
    fedisableexcept(FE_ALL_EXCEPT);
}
