// The scan of a stream-layout file for the sentinels that frame its parts, which recovery trusts more than the
// file header's locators.

#include <kodb/runtime/host/host_services.h>

#include "formats/recovery/messages.h"
#include "formats/recovery/recovery_state.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/preview_section.h"
#include "formats/zsf/sections/sections.h"
#include "runtime/host/fatal.h"

#include <cstring>

namespace kodb::recovery {
namespace {

constexpr std::uint8_t kSecondHeaderSentinel[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                    0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
constexpr std::size_t kScanChunk = 512;
constexpr std::size_t kSentinelSize = 16;

// The five start sentinels in their order, then their complements, which end the same parts.
std::array<std::array<std::uint8_t, kSentinelSize>, SentinelScan::kCount> sentinels()
{
    const std::uint8_t* starts[5] = {zsf::kHeaderSentinel, zsf::kStreamHeaderSentinel, zsf::kClassesSentinel,
                                     zsf::kPreviewSentinel, kSecondHeaderSentinel};
    std::array<std::array<std::uint8_t, kSentinelSize>, SentinelScan::kCount> all{};
    for (std::size_t i = 0; i < 5; ++i)
        for (std::size_t b = 0; b < kSentinelSize; ++b) {
            all[i][b] = starts[i][b];
            all[i + 5][b] = static_cast<std::uint8_t>(~starts[i][b]);
        }
    return all;
}

} // namespace

bool equal16(const std::uint8_t* a, const std::uint8_t* b)
{
    return std::memcmp(a, b, kSentinelSize) == 0;
}

SentinelScan scanSentinels(const std::vector<std::uint8_t>& file, bool stopAfterTwo)
{
    SentinelScan scan;
    scan.positions.fill(-1);
    if (file.size() < kSentinelSize)
        return scan;
    static const auto kSentinels = sentinels();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    int shownPercent = -1;
    std::size_t chunks = 0;
    for (std::size_t at = 0;;) {
        if (at > 0 && !stopAfterTwo) {
            // The share of the file scanned, whenever it grows by a whole percent.
            const int percent = static_cast<int>(at * 100 / file.size());
            if (percent != shownPercent)
                printMessage(msg::recoverScanningForSentinels, percent);
            shownPercent = percent;
        }
        const std::size_t length = std::min(file.size() - at, kScanChunk);
        if (length < kSentinelSize) {
            if (!stopAfterTwo)
                printMessage(msg::recoverSentinelScanDone);
            scan.completed = true;
            return scan;
        }
        for (std::size_t offset = 0; offset + kSentinelSize <= length; ++offset) {
            const std::uint8_t* here = file.data() + at + offset;
            for (std::size_t which = 0; which < SentinelScan::kCount; ++which) {
                if (!equal16(here, kSentinels[which].data()))
                    continue;
                ++scan.seen;
                if (scan.positions[which] >= 0 && !stopAfterTwo)
                    printMessage(msg::recoverSentinelTwice, static_cast<int>(which));
                // A later copy of a sentinel stands for the part.
                scan.positions[which] = static_cast<std::int64_t>(at + offset);
                if (stopAfterTwo && scan.seen >= 2) {
                    scan.completed = true;
                    return scan;
                }
            }
        }
        // The chunks overlap by one sentinel less a byte, so that none is cut.
        at += length - (kSentinelSize - 1);
        if (++chunks % 10 == 0 && host && host->userBreak(true))
            return scan;
    }
}

bool hasR13Sentinels(const std::vector<std::uint8_t>& file)
{
    return scanSentinels(file, true).seen >= 2;
}

} // namespace kodb::recovery

bool hasR13Sentinels(KoZsfFileHandle* handle)
{
    if (!handle)
        return false;
    auto& file = *static_cast<kodb::zsf::ZsfFileInt*>(handle);
    // The file is read in pieces that overlap by a sentinel less a byte, so that none is cut and none counted
    // twice.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::uint64_t size = file.fileSize();
    std::size_t seen = 0;
    std::vector<std::uint8_t> piece;
    for (std::uint64_t at = 0; at < size;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - at));
        piece.resize(length);
        if (!file.readFileBytes(at, piece.data(), length))
            return false;
        seen += static_cast<std::size_t>(kodb::recovery::scanSentinels(piece, true).seen);
        if (seen >= 2)
            return true;
        if (at + length >= size)
            break;
        at += length - (kodb::recovery::kSentinelSize - 1);
    }
    return false;
}
