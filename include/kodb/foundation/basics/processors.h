#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The processors that the process may use: logical processors, cores and physical packages, surveyed once on the
/// first request. A process that may not run on every processor of the system counts 1 of each.
KODB_API void koutCPUCount(std::int32_t& logical, std::int32_t& cores, std::int32_t& packages);
KODB_API std::int32_t koutNumberOfCoreProcessors();
/// The number of processors that parallel work should use: the host's preference when it sets one, else the
/// number of cores.
KODB_API std::int32_t koutEffectiveCoreProcessors();

/// The thread queries of the parallel runtime.
KODB_API std::int32_t koutGetNumberOfThreads();
KODB_API std::int32_t koutGetThreadNumber();
KODB_API bool koutInParallel();

/// The floating-point exception mask, in the layout of a control word: a set bit masks its exception (0x10
/// invalid operation, 0x08 division by zero, 0x04 overflow, 0x02 underflow, 0x01 inexact, 0x80000 denormal
/// operand). 0x8001F, every exception masked, unless TARN_FPU_MASK loosened it.
KODB_API std::uint32_t getFpuMask();
/// Applies the mask to the calling thread. When TARN_FPU_MASK begins with n, N or 0, the mask first becomes
/// 0x80003: division by zero, overflow and invalid operations then raise exceptions.
KODB_API void fpinit();

namespace kodb {

/// The number of processors that the host's preferences ask for, 0 when they leave it to the library. Defined by
/// the host layer, which keeps the preferences.
std::int32_t preferredProcessorCount();

/// Whether a double is finite. A denormal counts only while the mask masks denormal operands.
KODB_API bool finite(double value);

/// What the survey of the processors found.
struct ProcessorSurvey
{
    char vendor[13] = {};
    std::int32_t logical = 1;
    std::int32_t cores = 1;
    std::int32_t packages = 1;
    /// How the counts relate: 8 when the process may not use every processor; 4 or 5 with one logical processor
    /// to a core (5 when there are more cores than packages); otherwise 1 or 2 when there are no more cores than
    /// packages, else 6 or 7 (the lower when there are fewer cores than logical processors).
    std::int32_t status = 0;
};

KODB_API const ProcessorSurvey& processorSurvey();

} // namespace kodb
