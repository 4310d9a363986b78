/*
 * Answers questions about a fixed table of time-zone codes and computes a checksum over a byte
 * buffer. Both look-ups walk the table from its start: one asks whether a code is listed, the
 * other turns each code into hours until the offset matches. The header's validity test is the
 * first look-up without an output.
 */
#include <kodb/database/header/header.h>

#include "database/header/unit_tables.h"

#include <array>

namespace kodb {

namespace {

// A code is the offset in hours times 1000 plus a variant; a half hour adds 300 to the whole hours and 5450
// stands for 5.75 hours.
constexpr std::array<std::int32_t, 76> kZones = {
    -12000, -11000, -10000, -9000, -8000, -7000, -7001, -7002, -6000, -6001, -6002, -6003, -5000, -5001, -5002, -4000,
    -4001,  -4002,  -3300,  -3000, -3001, -3002, -2000, -1000, -1001, 0,     1,     2,     1000,  1001,  1002,  1003,
    1004,   2000,   2001,   2002,  2003,  2004,  2005,  3000,  3001,  3002,  3003,  3300,  4000,  4001,  4300,  5000,
    5001,   5300,   5450,   6000,  6001,  6002,  6300,  7000,  7001,  8000,  8001,  8002,  8003,  8004,  9000,  9001,
    9002,   9300,   9301,   10000, 10001, 10002, 10003, 10004, 11000, 12000, 12001, 13000};

// Division truncates toward zero, so the remainder has the code's sign: -3300 splits into -3 and
// -300 and gives -3.5.
double offsetOf(std::int32_t code)
{
    if (code == 5450)
        return 5.75;
    const std::int32_t thousands = code / 1000;
    const std::int32_t rest = code % 1000;
    const double half = (rest == 300 || rest == -300 || rest == 301 || rest == -301) ? 0.5 : 0.0;
    return thousands + (code < 0 ? -half : half);
}

} // namespace

bool findTimeZone(std::int32_t code, double* hours)
{
    for (std::int32_t zone : kZones) {
        if (zone == code) {
            if (hours)
                *hours = offsetOf(code);
            return true;
        }
    }
    return false;
}

// Exact comparison works because offsets are whole, half or quarter hours, which a double holds
// exactly. Table order decides among variants: -7 gives -7000, not -7001. On false, code is left
// untouched.
bool timeZoneOfOffset(double hours, std::int32_t* code)
{
    for (std::int32_t zone : kZones) {
        if (offsetOf(zone) == hours) {
            *code = zone;
            return true;
        }
    }
    return false;
}

} // namespace kodb

bool KoDbHeader::isValidTimeZone(std::int32_t code)
{
    return kodb::findTimeZone(code, nullptr);
}

std::int32_t getCheckSum(const char* data, std::int32_t length)
{
    if (length < 1 || !data)
        return length;
    // Seeded with the length; bytes {0, 1} give 2 ^ (4 ^ 1) = 7.
    std::uint32_t sum = static_cast<std::uint32_t>(length);
    for (std::int32_t i = 0; i < length; ++i) {
        const std::int32_t value = static_cast<signed char>(data[i]) + i;
        const std::uint32_t left = static_cast<std::uint32_t>(value) << (i % 32);
        const std::uint32_t right = static_cast<std::uint32_t>(value >> (i % 4));
        sum ^= left ^ right;
    }
    return static_cast<std::int32_t>(sum);
}
