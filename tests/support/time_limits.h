// Limits on the time a test may take, for the tests that guard against work growing far beyond the size of its
// input. A limit sits well above what the sound code takes on a loaded machine and well below what the fault would
// take; the sanitizers slow every instruction, so their builds allow ten times as long.
#pragma once

namespace kodb::test {

#ifdef KODB_SANITIZED
inline constexpr double kSlowdown = 10.0;
#else
inline constexpr double kSlowdown = 1.0;
#endif

/// Seconds allowed for work that takes `seconds` in a plain build.
constexpr double secondsAllowed(double seconds)
{
    return seconds * kSlowdown;
}

} // namespace kodb::test
