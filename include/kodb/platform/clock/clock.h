#pragma once

#include <kodb/platform/interop/file_time.h>
#include <kodb/platform/interop/system_time.h>

#include <cstdint>

namespace kodb::platform {

/// Now, universal time. A test may set it (setTestClock).
FileTime universalNow();
/// Now, local time: the universal time moved by the local offset in force at that moment.
FileTime localNow();

/// The local time of a universal one, and back, by the rules of the local time zone (or the test clock's offset).
FileTime localFromUniversal(FileTime universal);
FileTime universalFromLocal(FileTime local);

/// The calendar form of a moment, and back. Gives false, changing nothing, for a moment before 1601 or after 30827,
/// or a calendar date that does not exist; the day of the week is ignored on the way back.
bool systemTimeFromFileTime(FileTime time, SystemTime& out);
bool fileTimeFromSystemTime(const SystemTime& time, FileTime& out);

/// Milliseconds since the machine started, wrapping at 32 bits; it never goes back while the process runs.
std::uint32_t tickCount();
/// A counter of high resolution that never goes back, and how many counts make one second.
std::uint64_t performanceCounter();
std::uint64_t performanceFrequency();

/// The processor time that the process has used, in the kernel and in its own code, as 100-nanosecond ticks.
void processTimes(std::uint64_t& kernelTicks, std::uint64_t& userTicks);

/// Makes the clock stand still at a universal moment, with local time that many minutes ahead of it (negative
/// when behind). Until clearTestClock, universalNow and localNow give that moment and every conversion between
/// local and universal time uses that offset, whatever the machine's time zone; performanceCounter stands still
/// at its reading of the first call, so that whatever is seeded from the clock repeats itself.
void setTestClock(FileTime universal, std::int32_t localOffsetMinutes);
/// Moves a test clock on; nothing when none is set.
void advanceTestClock(std::uint64_t ticks);
void clearTestClock();
/// Makes performanceCounter stand at that count while a test clock is set, until clearTestClock: two processes
/// that set the same count seed alike. The counter may then stand below a reading made before.
void setTestCounter(std::uint64_t counter);

/// A test clock for as long as it lives.
class ScopedTestClock
{
public:
    ScopedTestClock(FileTime universal, std::int32_t localOffsetMinutes)
    {
        setTestClock(universal, localOffsetMinutes);
    }
    ~ScopedTestClock() { clearTestClock(); }
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

} // namespace kodb::platform
