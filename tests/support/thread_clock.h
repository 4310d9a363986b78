#pragma once

#include <ctime>

namespace kodb::test {

/// The processor time, in seconds, that the calling thread has used so far. Timing tests compare two sizes by it,
/// since other work on a shared machine does not stretch it as it stretches the time on the wall.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace kodb::test
