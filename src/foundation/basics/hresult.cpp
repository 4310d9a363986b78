/*
 * Maps a status to a 32-bit result code by finding the run that holds it and adding its offset in
 * that run to the run's first code.
 */
#include <kodb/foundation/basics/hresult.h>

namespace {

// The answer for a status that no run holds, such as 9 or 19.
constexpr std::uint32_t kUnexpectedFailure = 0x8000FFFF;

// Runs of consecutive statuses with consecutive codes. The numbering follows the status order, with gaps
// between runs that no status was ever given.
struct Run
{
    // Both ends belong to the run. Runs must not overlap, as the first match wins.
    std::int32_t first;
    std::int32_t last;
    std::uint32_t code;
};

// Codes that begin with 0x0020 leave the top bit clear, so these statuses (60, 20000, 20001 and
// 20012) count as successes for a caller that tests the sign.
constexpr Run kRuns[] = {
    {1, 8, 0x80200001},         {10, 18, 0x80200009},       {20, 59, 0x80200012},       {60, 60, 0x0020003A},
    {61, 77, 0x8020003B},       {80, 105, 0x8020004C},      {110, 110, 0x80200066},     {120, 120, 0x80200067},
    {122, 142, 0x80200068},     {150, 173, 0x8020007D},     {180, 180, 0x80200095},     {190, 193, 0x80200096},
    {200, 207, 0x8020009A},     {210, 213, 0x802000A2},     {220, 222, 0x802000A6},     {230, 232, 0x802000A9},
    {250, 254, 0x802000AC},     {260, 261, 0x802000B1},     {290, 292, 0x802000B3},     {300, 303, 0x802000B6},
    {310, 314, 0x802000BA},     {320, 323, 0x802000BF},     {325, 325, 0x802000C3},     {330, 335, 0x802000C4},
    {337, 338, 0x802000CB},     {340, 340, 0x802000CE},     {342, 346, 0x802000D0},     {348, 352, 0x802000D6},
    {354, 376, 0x802000DC},     {378, 392, 0x802000F3},     {20000, 20001, 0x00200102}, {20002, 20011, 0x80200104},
    {20012, 20012, 0x0020010E}, {20013, 20050, 0x8020010F},
};

} // namespace

std::int32_t HRESULTFromTarnErrorStatus(Tarn::ErrorStatus status)
{
    const std::int32_t value = status;
    if (value == Tarn::eOk)
        return 0;
    for (const Run& run : kRuns) {
        // Status 25 lies in the run from 20 to 59, so its code is 0x80200012 + 5 = 0x80200017.
        if (value >= run.first && value <= run.last)
            return static_cast<std::int32_t>(run.code + static_cast<std::uint32_t>(value - run.first));
    }
    return static_cast<std::int32_t>(kUnexpectedFailure);
}
