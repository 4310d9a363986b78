/*
 * Checks the process, affinity and priority functions against what the system's own calls report.
 * Affinity and priority are changed only on threads made for the purpose, so the changes end with
 * them.
 */
#include <kodb/platform/system/machine.h>

#include <gtest/gtest.h>

#include <bit>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace kodb::platform;

namespace {

TEST(MachineTest, TheProcessAndItsUser)
{
    EXPECT_FALSE(userName().empty());
    EXPECT_EQ(processId(), static_cast<std::uint32_t>(getpid()));
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(computerName(), std::u16string(host, host + std::char_traits<char>::length(host)));
}

TEST(MachineTest, AThreadCanBeBoundAndSetFree)
{
    const std::uint64_t process = processAffinityMask();
    ASSERT_NE(process, 0u);
    EXPECT_EQ(process & ~systemAffinityMask(), 0u) << "the process runs only where the system has processors";
    std::thread([process] {
        const std::uint64_t before = threadAffinityMask();
        // Adding one to the complement gives the two's complement negative, so the AND keeps the
        // lowest set bit: 1100 becomes 0100.
        const std::uint64_t lowest = process & (~process + 1);
        ASSERT_TRUE(setThreadAffinityMask(lowest));
        yieldThread();
        EXPECT_EQ(threadAffinityMask(), lowest);
        EXPECT_EQ(std::popcount(threadAffinityMask()), 1);
        EXPECT_FALSE(setThreadAffinityMask(0));
        ASSERT_TRUE(setThreadAffinityMask(before));
        EXPECT_EQ(threadAffinityMask(), before);
    }).join();
}

TEST(MachineTest, AThreadCanBeLoweredBelowNormal)
{
    std::thread([] {
        const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ASSERT_TRUE(changeThreadPriority(-1));
        // A higher nice value means a lower priority. One step down adds 5, so 0 becomes 5, and 17
        // stops at the limit of 19.
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), std::min(before + 5, 19));
    }).join();
}

} // namespace
