/*
 * Counts the machine's logical processors, cores and packages, and sets which floating-point
 * exceptions trap. survey() pins the calling thread to one processor after another, reads the APIC
 * id that CPUID reports there and splits it into core and package numbers. processorSurvey() runs
 * that once and keeps the result, from which the count functions answer. fpinit() chooses gFpuMask
 * and applies it to the floating-point environment; getFpuMask() and kodb::finite() read the same
 * mask.
 */
#include <kodb/foundation/basics/processors.h>
#include <kodb/platform/system/machine.h>

#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define KODB_HAS_CPUID 1
#endif

// The parallel runtime's own queries; only these three are called, so its header is not needed.
extern "C" int omp_get_num_threads(void);
extern "C" int omp_get_thread_num(void);
extern "C" int omp_in_parallel(void);

namespace {

constexpr std::uint32_t kAllMasked = 0x8001F;
// Of the five exceptions in fpinit(), just underflow and inexact stay masked, so invalid, division
// by zero and overflow trap.
constexpr std::uint32_t kLoosened = 0x80003;
constexpr std::uint32_t kChangeMask = 0x8001F;
constexpr std::uint32_t kDenormalMasked = 0x80000;
constexpr std::int32_t kRestricted = 8;

// Thread rule: the process's, unlocked; fpinit sets it at start-up, before other threads use the library, and any
// thread reads it after.
std::uint32_t gFpuMask = kAllMasked;

struct Registers
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
};

// Without CPUID the registers stay zero, so survey() sees APIC id 0 on each processor and counts
// one core and one package.
Registers identify(unsigned int leaf, unsigned int subLeaf = 0)
{
    Registers r;
#ifdef KODB_HAS_CPUID
    __cpuid_count(leaf, subLeaf, r.a, r.b, r.c, r.d);
#else
    (void)leaf;
    (void)subLeaf;
#endif
    return r;
}

// The number of bits that hold the numbers 0 to count - 1.
int fieldWidth(std::uint32_t count)
{
    // A count of 4 gives 2, 5 gives 3, and both 0 and 1 give 0.
    int width = 0;
    for (std::uint32_t rest = count > 0 ? count - 1 : 0; rest; rest >>= 1)
        ++width;
    return width;
}

std::uint32_t lowBits(int width)
{
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

kodb::ProcessorSurvey survey()
{
    kodb::ProcessorSurvey result;
    const Registers vendor = identify(0);
    std::memcpy(result.vendor, &vendor.b, 4);
    std::memcpy(result.vendor + 4, &vendor.d, 4);
    std::memcpy(result.vendor + 8, &vendor.c, 4);
    const bool intel = std::strcmp(result.vendor, "GenuineIntel") == 0;
    const bool amd = std::strcmp(result.vendor, "AuthenticAMD") == 0;

    const std::uint64_t processMask = kodb::platform::processAffinityMask();
    // A process confined to some processors cannot survey the others, so the survey stops with
    // status 8 and leaves the counts as they were initialised.
    if (processMask != kodb::platform::systemAffinityMask()) {
        result.status = kRestricted;
        return result;
    }

    std::uint32_t logicalPerPackage = (identify(1).b >> 16) & 0xFF;
    if (logicalPerPackage < 1)
        logicalPerPackage = 1;
    std::uint32_t coresPerPackage = 1;
    if (intel && vendor.a >= 4)
        coresPerPackage = (identify(4, 0).a >> 26) + 1;
    else if (amd)
        coresPerPackage = (identify(0x80000008).c & 0xFF) + 1;
    std::uint32_t logicalPerCore = intel ? logicalPerPackage / coresPerPackage : 1;
    if (logicalPerCore < 1)
        logicalPerCore = 1;

    const int logicalWidth = fieldWidth(logicalPerCore);
    const int coreWidth = fieldWidth(coresPerPackage);
    // With 8 logical processors and 4 cores per package, the widths are 1 and 2 and the package
    // mask is 0xF8. APIC id 0x0D then gives core 4 and package 8; its sibling 0x0C gives the same
    // pair, so the set holds one core for both.
    const std::uint32_t packageMask = ~lowBits(fieldWidth(logicalPerPackage)) & 0xFF;

    std::set<std::pair<std::uint32_t, std::uint32_t>> cores;
    std::set<std::uint32_t> packages;
    std::int32_t logical = 0;
    const std::uint64_t previous = kodb::platform::threadAffinityMask();
    // The test for zero ends the loop once the bit is shifted out past bit 63.
    for (std::uint64_t bit = 1; bit != 0 && bit <= processMask; bit <<= 1) {
        if (!(processMask & bit) || !kodb::platform::setThreadAffinityMask(bit))
            continue;
        kodb::platform::yieldThread();
        const std::uint32_t apic = identify(1).b >> 24;
        const std::uint32_t core = apic & (lowBits(coreWidth) << logicalWidth);
        const std::uint32_t package = apic & packageMask;
        // Core numbers repeat from package to package, so the package is part of the key.
        cores.insert({package, core});
        packages.insert(package);
        ++logical;
    }
    (void)kodb::platform::setThreadAffinityMask(previous);
    kodb::platform::yieldThread();

    result.logical = logical > 0 ? logical : 1;
    result.cores = cores.empty() ? 1 : static_cast<std::int32_t>(cores.size());
    result.packages = packages.empty() ? 1 : static_cast<std::int32_t>(packages.size());
    const bool moreCoresThanPackages = result.cores > result.packages;
    const bool fewerCoresThanLogical = result.cores < result.logical;
    // One package with 4 cores and 8 logical processors gives 6; with 4 logical processors, where
    // CPUID reports two per core, it gives 7.
    if (logicalPerCore == 1)
        result.status = moreCoresThanPackages ? 5 : 4;
    else if (!moreCoresThanPackages)
        result.status = fewerCoresThanLogical ? 1 : 2;
    else
        result.status = fewerCoresThanLogical ? 6 : 7;
    return result;
}

} // namespace

// The static makes concurrent first callers wait for one survey, so the pinning is not repeated.
const kodb::ProcessorSurvey& kodb::processorSurvey()
{
    static const ProcessorSurvey found = survey();
    return found;
}

void koutCPUCount(std::int32_t& logical, std::int32_t& cores, std::int32_t& packages)
{
    const kodb::ProcessorSurvey& found = kodb::processorSurvey();
    logical = found.logical;
    cores = found.cores;
    packages = found.packages;
}

std::int32_t koutNumberOfCoreProcessors()
{
    return kodb::processorSurvey().cores;
}

std::int32_t koutEffectiveCoreProcessors()
{
    const std::int32_t preferred = kodb::preferredProcessorCount();
    return preferred != 0 ? preferred : koutNumberOfCoreProcessors();
}

std::int32_t koutGetNumberOfThreads()
{
    return omp_get_num_threads();
}

std::int32_t koutGetThreadNumber()
{
    return omp_get_thread_num();
}

bool koutInParallel()
{
    return omp_in_parallel() != 0;
}

std::uint32_t getFpuMask()
{
    return gFpuMask;
}

void fpinit()
{
    const std::optional<std::string> setting = kodb::platform::environmentValue("TARN_FPU_MASK");
    if (setting && !setting->empty() && ((*setting)[0] == 'n' || (*setting)[0] == 'N' || (*setting)[0] == '0'))
        gFpuMask = kLoosened;
    // Denormal operands have no exception of their own here; they stay as the hardware treats them.
    struct Exception
    {
        std::uint32_t bit;
        int flag;
    };
    static constexpr Exception kExceptions[] = {
        {0x10, FE_INVALID}, {0x08, FE_DIVBYZERO}, {0x04, FE_OVERFLOW}, {0x02, FE_UNDERFLOW}, {0x01, FE_INEXACT},
    };
    int raised = 0;
    int masked = 0;
    for (const Exception& e : kExceptions) {
        if (!(kChangeMask & e.bit))
            continue;
        ((gFpuMask & e.bit) ? masked : raised) |= e.flag;
    }
    // Flags left by earlier arithmetic are cleared before traps are enabled, since a pending one
    // could otherwise trap at once.
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)fedisableexcept(masked);
    (void)feenableexcept(raised);
}

// Looks at the bits and does no arithmetic on the value. An all-ones exponent is infinity or NaN;
// a denormal passes while the mask has kDenormalMasked, as both masks here do.
bool kodb::finite(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent == 0x7FF)
        return false;
    if (exponent == 0) {
        const bool zero = (bits & 0x000FFFFFFFFFFFFFULL) == 0;
        return zero || (gFpuMask & kDenormalMasked) != 0;
    }
    return true;
}
