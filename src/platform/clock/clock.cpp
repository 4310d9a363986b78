#include <kodb/platform/clock/clock.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <mutex>

namespace kodb::platform {

namespace {

constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksPerDay = kTicksPerSecond * 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kDaysTo1970 = 134774;

struct TestClock
{
    std::mutex lock;
    bool set = false;
    FileTime now;
    std::int32_t offsetMinutes = 0;
    std::uint64_t counter = 0; ///< the performance counter while the test clock is set
    bool counterGiven = false; ///< the counter was given by setTestCounter, not read
};

std::uint64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000 + static_cast<std::uint64_t>(now.tv_nsec);
}

// Thread rule: made on first use (once, as C++ makes function statics); every reader and writer holds its lock.
TestClock& testClock()
{
    static TestClock clock;
    return clock;
}

// Days since 1970-01-01 of a civil date, and the date of such a day (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// The zone's offset from universal time, in seconds, at a universal moment given in seconds since 1970.
std::int64_t zoneOffsetAt(std::int64_t unixSeconds)
{
    const time_t moment = static_cast<time_t>(unixSeconds);
    tm local{};
    if (!localtime_r(&moment, &local))
        return 0;
    return local.tm_gmtoff;
}

std::int64_t unixSecondsOf(FileTime time)
{
    return (static_cast<std::int64_t>(time.ticks) - static_cast<std::int64_t>(kFileTimeAtUnixEpoch)) / kTicksPerSecond;
}

FileTime moved(FileTime time, std::int64_t seconds)
{
    const std::int64_t ticks = static_cast<std::int64_t>(time.ticks) + seconds * kTicksPerSecond;
    return FileTime{ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks)};
}

} // namespace

FileTime universalNow()
{
    TestClock& clock = testClock();
    {
        std::lock_guard guard(clock.lock);
        if (clock.set)
            return clock.now;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

FileTime localNow()
{
    return localFromUniversal(universalNow());
}

FileTime localFromUniversal(FileTime universal)
{
    TestClock& clock = testClock();
    {
        std::lock_guard guard(clock.lock);
        if (clock.set)
            return moved(universal, std::int64_t(clock.offsetMinutes) * 60);
    }
    return moved(universal, zoneOffsetAt(unixSecondsOf(universal)));
}

FileTime universalFromLocal(FileTime local)
{
    TestClock& clock = testClock();
    {
        std::lock_guard guard(clock.lock);
        if (clock.set)
            return moved(local, -std::int64_t(clock.offsetMinutes) * 60);
    }
    // The offset of the guessed universal moment decides; near a change of offset the second guess settles it.
    const std::int64_t guess = unixSecondsOf(local) - zoneOffsetAt(unixSecondsOf(local));
    return moved(local, -zoneOffsetAt(guess));
}

bool systemTimeFromFileTime(FileTime time, SystemTime& out)
{
    const std::int64_t ticks = static_cast<std::int64_t>(time.ticks);
    if (ticks < 0)
        return false;
    const std::int64_t days = ticks / kTicksPerDay;
    const std::int64_t rest = ticks % kTicksPerDay;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days - kDaysTo1970, year, month, day);
    if (year > 30827)
        return false;
    out.year = static_cast<std::uint16_t>(year);
    out.month = static_cast<std::uint16_t>(month);
    out.day = static_cast<std::uint16_t>(day);
    out.dayOfWeek = static_cast<std::uint16_t>((days + 1) % 7); // 1601-01-01 was a Monday
    out.hour = static_cast<std::uint16_t>(rest / (kTicksPerSecond * 3600));
    out.minute = static_cast<std::uint16_t>(rest / (kTicksPerSecond * 60) % 60);
    out.second = static_cast<std::uint16_t>(rest / kTicksPerSecond % 60);
    out.milliseconds = static_cast<std::uint16_t>(rest / 10000 % 1000);
    return true;
}

bool fileTimeFromSystemTime(const SystemTime& time, FileTime& out)
{
    if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > daysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
        time.milliseconds > 999)
        return false;
    const std::int64_t days = daysFromCivil(time.year, time.month, time.day) + kDaysTo1970;
    const std::int64_t seconds = ((days * 24 + time.hour) * 60 + time.minute) * 60 + time.second;
    out.ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond + std::int64_t(time.milliseconds) * 10000);
    return true;
}

std::uint32_t tickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

std::uint64_t performanceCounter()
{
    TestClock& clock = testClock();
    {
        std::lock_guard guard(clock.lock);
        if (clock.set)
            return clock.counter;
    }
    return monotonicNanoseconds();
}

std::uint64_t performanceFrequency()
{
    return 1000000000;
}

void processTimes(std::uint64_t& kernelTicks, std::uint64_t& userTicks)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ticksOf = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * kTicksPerSecond +
               static_cast<std::uint64_t>(time.tv_usec) * 10;
    };
    kernelTicks = ticksOf(usage.ru_stime);
    userTicks = ticksOf(usage.ru_utime);
}

void setTestClock(FileTime universal, std::int32_t localOffsetMinutes)
{
    TestClock& clock = testClock();
    std::lock_guard guard(clock.lock);
    // The counter stands at its reading of this moment: it seeds random choices that reach files, and it must not
    // go back when the test clock is cleared.
    if (!clock.set && !clock.counterGiven)
        clock.counter = monotonicNanoseconds();
    clock.set = true;
    clock.now = universal;
    clock.offsetMinutes = localOffsetMinutes;
}

void advanceTestClock(std::uint64_t ticks)
{
    TestClock& clock = testClock();
    std::lock_guard guard(clock.lock);
    if (clock.set)
        clock.now.ticks += ticks;
}

void clearTestClock()
{
    TestClock& clock = testClock();
    std::lock_guard guard(clock.lock);
    clock.set = false;
    clock.counterGiven = false;
}

void setTestCounter(std::uint64_t counter)
{
    TestClock& clock = testClock();
    std::lock_guard guard(clock.lock);
    clock.counter = counter;
    clock.counterGiven = true;
}

} // namespace kodb::platform
