#include <kodb/platform/interop/utf8.h>
#include <kodb/platform/system/machine.h>

#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kodb::platform {

namespace {

std::uint64_t maskOf(const cpu_set_t& set)
{
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= std::uint64_t(1) << cpu;
    return mask;
}

} // namespace

std::u16string userName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return utf16FromUtf8(found->pw_name);
    if (const char* name = ::getlogin(); name)
        return utf16FromUtf8(name);
    return {};
}

std::u16string computerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return utf16FromUtf8(name);
}

std::uint32_t processId()
{
    return static_cast<std::uint32_t>(::getpid());
}

std::uint64_t processAffinityMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? maskOf(set) : 0;
}

std::uint64_t systemAffinityMask()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0)
        return 1;
    return online >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << online) - 1;
}

std::uint64_t threadAffinityMask()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? maskOf(set) : 0;
}

bool setThreadAffinityMask(std::uint64_t mask)
{
    if (mask == 0)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (std::uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

bool changeThreadPriority(int steps)
{
    return changeThreadPriorityOf(threadId(), steps);
}

std::uint32_t threadId()
{
    return static_cast<std::uint32_t>(::gettid());
}

bool changeThreadPriorityOf(std::uint32_t id, int steps)
{
    // A thread's priority here is its own nice value: lower runs sooner. Five nice values make one step.
    const auto thread = static_cast<id_t>(id);
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0)
        return false;
    const int wanted = std::clamp(nice - 5 * steps, -20, 19);
    return ::setpriority(PRIO_PROCESS, thread, wanted) == 0;
}

void yieldThread()
{
    ::sched_yield();
}

std::optional<std::string> environmentValue(const char* name)
{
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

// The system names the tracing process, if any, in the process's status.
bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    bool traced = false;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    }
    std::fclose(status);
    return traced;
}

void writeDebuggerOutput(std::string_view text)
{
    if (!debuggerAttached())
        return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {
// Thread rule: set by the host's window thread and read by grip moves on that same thread.
bool gControlKeyDown = false;
} // namespace

bool controlKeyDown()
{
    return gControlKeyDown;
}

void setControlKeyDown(bool down)
{
    gControlKeyDown = down;
}

} // namespace kodb::platform
