#pragma once

#include <cstdint>

namespace kodb::platform {

/// A moment as files and drawings store it: 100-nanosecond ticks since the start of 1601, universal time.
struct FileTime
{
    std::uint64_t ticks = 0;

    friend bool operator==(FileTime, FileTime) = default;
};

/// Ticks from the start of 1601 to the start of 1970.
inline constexpr std::uint64_t kFileTimeAtUnixEpoch = 116444736000000000ULL;

/// The FileTime of a moment given as seconds and nanoseconds since the start of 1970, universal time.
constexpr FileTime fileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds)
{
    return FileTime{static_cast<std::uint64_t>(static_cast<std::int64_t>(kFileTimeAtUnixEpoch) + seconds * 10000000 +
                                               nanoseconds / 100)};
}

} // namespace kodb::platform
