#pragma once

#include <cstdint>

namespace kodb::platform {

/// A calendar date and time of day, as the host's interfaces and the dates of drawings give it. Months count
/// from 1, days of the week from Sunday = 0.
struct SystemTime
{
    std::uint16_t year = 1601;
    std::uint16_t month = 1;
    std::uint16_t dayOfWeek = 1;
    std::uint16_t day = 1;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

} // namespace kodb::platform
