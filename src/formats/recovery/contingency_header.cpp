// The second copy of the file header of the stream layout, which recovery falls back on.

#include <cstring>

#include "database/filers/binary/memory_filer.h"
#include "formats/recovery/recovery_state.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/versions.h"
#include "foundation/basics/little_endian.h"

namespace kodb::recovery {
namespace {

constexpr std::uint8_t kSecondHeaderSentinel[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                    0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};

// Reads the block as its writer filed it: a bit stream of raw bytes, with the start position as a filed 32-bit
// value.
struct Reader
{
    Reader(const std::uint8_t* data, std::size_t size)
    {
        filer.setAllowNoDatabase(true);
        filer.data().writeBytes(data, static_cast<std::uint32_t>(size));
        (void)filer.data().seekBits(0);
    }
    std::uint64_t take(int bytes)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= filer.data().readBits(8) << (8 * i);
        ok = ok && filer.data().status() == Tarn::eOk;
        return value;
    }
    void skip(int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            (void)filer.data().readBits(8);
        ok = ok && filer.data().status() == Tarn::eOk;
    }
    std::uint32_t filed()
    {
        std::uint32_t value = 0;
        ok = ok && filer.readUInt32(&value) == Tarn::eOk;
        return value;
    }
    KoDbMemoryZsfFiler filer;
    bool ok = true;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Where the complement of the sentinel, which ends the block, first stands from a place on; kNone without one.
std::size_t endSentinelAfter(const std::vector<std::uint8_t>& file, std::size_t from)
{
    std::uint8_t end[16];
    for (int i = 0; i < 16; ++i)
        end[i] = static_cast<std::uint8_t>(~kSecondHeaderSentinel[i]);
    for (std::size_t at = from; at + 16 <= file.size(); ++at)
        if (equal16(file.data() + at, end))
            return at;
    return kNone;
}

bool parseBlock(const std::uint8_t* block, std::size_t size, std::size_t foundAt, ContingencyHeader& header)
{
    Reader in(block, size);
    (void)in.take(4); // the block's size, checked by the caller
    const std::uint32_t start = in.filed();
    for (std::uint8_t& byte : header.versionText)
        byte = static_cast<std::uint8_t>(in.take(1));
    in.skip(2); // the marker
    header.codePage = static_cast<std::int32_t>(in.take(2));
    const auto records = static_cast<std::uint32_t>(in.take(4));
    // A file header has at least the header, classes and object map locators, and a version that is known.
    if (!in.ok || records < 3 || records > 64)
        return false;
    std::uint8_t fileHeader[64] = {};
    std::memcpy(fileHeader, header.versionText, sizeof header.versionText);
    if (!zsf::parseZsfFileHeader(fileHeader, sizeof fileHeader).known)
        return false;
    for (std::uint32_t i = 0; i < records; ++i) {
        ContingencyHeader::Locator locator;
        locator.number = static_cast<std::uint8_t>(in.take(1));
        locator.position = static_cast<std::uint32_t>(in.take(4));
        locator.size = static_cast<std::uint32_t>(in.take(4));
        header.locators.push_back(locator);
    }
    (void)in.take(4); // the count of the handle records, which are always fourteen
    // Each record names its own place; a record out of its place or longer than a handle is damage.
    for (std::size_t i = 0; in.ok && i < header.handles.size(); ++i) {
        const auto length = static_cast<int>(in.take(1));
        const auto index = static_cast<std::size_t>(in.take(1));
        if (length > 8 || index != i)
            return false;
        std::uint64_t handle = 0;
        for (int b = 0; b < length; ++b)
            handle = (handle << 8) | in.take(1);
        header.handles[i] = handle;
    }
    if (!in.ok)
        return false;
    header.shift = static_cast<std::int64_t>(foundAt) - static_cast<std::int64_t>(start);
    header.found = true;
    return true;
}

} // namespace

ContingencyHeader readContingencyHeader(const std::vector<std::uint8_t>& file)
{
    ContingencyHeader header;
    for (std::size_t at = file.size() >= 16 ? file.size() - 16 : 0; file.size() >= 16 + 6; --at) {
        if (equal16(file.data() + at, kSecondHeaderSentinel) && at + 16 + 4 <= file.size()) {
            const std::uint8_t* block = file.data() + at + 16;
            const std::uint32_t size = kodb::loadLe32(block);
            // The block ends at its end sentinel: a size that passes it is damage.
            const std::size_t end = endSentinelAfter(file, at + 16);
            if (size >= 4 && end != kNone && std::size_t{size} + 2 <= end - at - 16) {
                const std::uint16_t stored =
                    static_cast<std::uint16_t>(block[size] | (std::uint16_t{block[size + 1]} << 8));
                ContingencyHeader candidate;
                if (zsf::crc16(block, size) == stored && parseBlock(block, size, at, candidate))
                    return candidate;
            }
            header.unusable = true;
        }
        if (at == 0)
            break;
    }
    return header;
}

bool contingencySection(ContingencyHeader& header, const std::vector<std::uint8_t>& file, int locator,
                        std::vector<std::uint8_t>& section)
{
    section.clear();
    if (!header.found || locator < 0 || static_cast<std::size_t>(locator) >= header.locators.size())
        return false;
    const ContingencyHeader::Locator& place = header.locators[static_cast<std::size_t>(locator)];
    const std::int64_t position = static_cast<std::int64_t>(place.position) + header.shift;
    if (place.size == 0 || position < 0 ||
        static_cast<std::uint64_t>(position) + place.size > static_cast<std::uint64_t>(file.size()))
        return false;
    section.assign(file.begin() + position, file.begin() + position + place.size);
    header.used = true;
    return true;
}

} // namespace kodb::recovery
