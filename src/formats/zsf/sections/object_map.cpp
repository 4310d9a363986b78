// The object map: handle and position of every object, as differences in small blocks with their own checks.
//
// The format. The map is a run of blocks, the last of them empty. A block is its size in two bytes (high byte
// first), counting those two and the entries but not the check; then its entries; then a CRC-16 of the size and
// the entries, high byte first. An entry is the object's handle less the handle before it, as an unsigned modular
// number, and its position in the objects area less the position before it, as a signed one; each block starts
// again from handle 0 and position 0, so that a block can be read, and written again, on its own. Entries ascend by
// handle: the handle differences are never negative.
//
// Modular numbers take 7 bits a byte, the lowest first, and bit 7 set on every byte but the last. The last byte of
// a signed one holds 6 bits of the magnitude and the sign in bit 6, as the format has it.
//
// A block holds at most 2048 bytes: an entry is still added while the block holds at most kBlockFillLimit, and no
// entry takes more than 15.

#include "formats/zsf/sections/object_map.h"

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include "formats/zsf/containers/byte_filer.h"

#include <algorithm>
#include <array>

namespace kodb::zsf {

namespace {

constexpr std::size_t kLargestBlock = 2048;
// An entry is added while the block (its size field included) holds at most this many bytes.
constexpr std::size_t kBlockFillLimit = 2031;

void closeBlock(std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& out, std::vector<ObjectMapBlock>& blocks,
                std::uint64_t first, std::uint64_t last)
{
    const auto size = static_cast<std::uint16_t>(block.size());
    block[0] = static_cast<std::uint8_t>(size >> 8);
    block[1] = static_cast<std::uint8_t>(size);
    const std::uint16_t crc = crc16(block.data(), block.size());
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc));
    blocks.push_back({first, last, out.size(), block});
    out.insert(out.end(), block.begin(), block.end());
    block.assign(2, 0);
}

bool takeUnsigned(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value)
{
    value = 0;
    for (int shift = 0; at < end; shift += 7) {
        const std::uint8_t byte = *at++;
        if (shift < 64)
            value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0)
            return true;
    }
    return false;
}

bool takeSigned(const std::uint8_t*& at, const std::uint8_t* end, std::int64_t& value)
{
    std::uint64_t magnitude = 0;
    for (int shift = 0; at < end; shift += 7) {
        const std::uint8_t byte = *at++;
        if ((byte & 0x80) != 0) {
            if (shift < 64)
                magnitude |= std::uint64_t{byte & 0x7Fu} << shift;
            continue;
        }
        if (shift < 64)
            magnitude |= std::uint64_t{byte & 0x3Fu} << shift;
        value = (byte & 0x40) != 0 ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }
    return false;
}

// One entry of a block in its modular forms, built in place: a handle difference and a position difference take
// at most ten bytes each.
class MapEntry
{
public:
    void set(std::uint64_t handleDelta, std::int64_t positionDelta)
    {
        mSize = 0;
        while (handleDelta > 0x7F) {
            mBytes[mSize++] = static_cast<std::uint8_t>(0x80 | (handleDelta & 0x7F));
            handleDelta >>= 7;
        }
        mBytes[mSize++] = static_cast<std::uint8_t>(handleDelta);
        const bool negative = positionDelta < 0;
        std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(positionDelta) : static_cast<std::uint64_t>(positionDelta);
        while (magnitude > 0x3F) {
            mBytes[mSize++] = static_cast<std::uint8_t>(0x80 | (magnitude & 0x7F));
            magnitude >>= 7;
        }
        mBytes[mSize++] = static_cast<std::uint8_t>(magnitude | (negative ? 0x40 : 0));
    }
    const std::uint8_t* begin() const { return mBytes.data(); }
    const std::uint8_t* end() const { return mBytes.data() + mSize; }
    std::size_t size() const { return mSize; }

private:
    std::array<std::uint8_t, 20> mBytes{};
    std::size_t mSize = 0;
};

} // namespace

namespace {

// A save writes most objects in one run of rising handles (the entities of a long list): the others are sorted apart
// and merged with the run in one pass. False, with the locations as they were, where the others are many or a handle
// comes twice, whose locations must keep the order given.
bool mergedAroundLongestRun(std::vector<ObjectLocation>& locations)
{
    const std::size_t count = locations.size();
    std::size_t start = 0, longestStart = 0, longest = count == 0 ? 0 : 1;
    for (std::size_t at = 1; at < count; ++at) {
        if (locations[at].handle == locations[at - 1].handle)
            return false;
        if (locations[at].handle < locations[at - 1].handle) {
            start = at;
            // A run long enough to merge around begins among the first eighth.
            if (start > count / 8 && longest < count - count / 8)
                return false;
        }
        if (at + 1 - start > longest) {
            longest = at + 1 - start;
            longestStart = start;
        }
    }
    if (longest == count)
        return true;
    if (count - longest > count / 8)
        return false;
    std::vector<ObjectLocation> others;
    others.reserve(count - longest);
    others.insert(others.end(), locations.begin(), locations.begin() + static_cast<std::ptrdiff_t>(longestStart));
    others.insert(others.end(), locations.begin() + static_cast<std::ptrdiff_t>(longestStart + longest),
                  locations.end());
    const auto byHandle = [](const ObjectLocation& a, const ObjectLocation& b) { return a.handle < b.handle; };
    std::sort(others.begin(), others.end(), byHandle);
    // A handle twice, among the others or in the run as well, is left to the digit sort before anything moves.
    ObjectLocation* const data = locations.data();
    for (std::size_t at = 1; at < others.size(); ++at)
        if (others[at].handle == others[at - 1].handle)
            return false;
    for (const ObjectLocation& other : others)
        if (std::binary_search(data + longestStart, data + longestStart + longest, other, byHandle))
            return false;
    // The run moves to the end, and the merge fills the locations from the front, always behind what is left of
    // the run: once the others are in, the rest of the run stands in its place.
    const std::size_t runFrom = count - longest;
    std::copy_backward(data + longestStart, data + longestStart + longest, data + count);
    std::size_t at = 0, run = runFrom;
    for (const ObjectLocation& other : others) {
        while (run < count && data[run].handle < other.handle)
            data[at++] = data[run++];
        data[at++] = other;
    }
    return true;
}

} // namespace

void sortObjectLocations(std::vector<ObjectLocation>& locations)
{
    if (mergedAroundLongestRun(locations))
        return;
    // Stable passes over 11 bits of the handle at a time, the lowest first, while higher bits are left.
    constexpr int kDigitBits = 11;
    constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << kDigitBits) - 1;
    std::vector<ObjectLocation> scratch(locations.size());
    std::vector<std::size_t> counts(kDigitMask + 2);
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        bool higherLeft = false;
        std::fill(counts.begin(), counts.end(), 0);
        for (const ObjectLocation& location : locations) {
            ++counts[((location.handle >> shift) & kDigitMask) + 1];
            if (shift + kDigitBits < 64 && (location.handle >> (shift + kDigitBits)) != 0)
                higherLeft = true;
        }
        for (std::size_t i = 1; i < counts.size(); ++i)
            counts[i] += counts[i - 1];
        for (const ObjectLocation& location : locations)
            scratch[counts[(location.handle >> shift) & kDigitMask]++] = location;
        locations.swap(scratch);
        if (!higherLeft)
            break;
    }
}

std::vector<std::uint8_t> encodeObjectMap(const std::vector<ObjectLocation>& sorted,
                                          std::vector<ObjectMapBlock>& blocks)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> block(2, 0);
    block.reserve(kLargestBlock);
    MapEntry entry;
    std::uint64_t lastHandle = 0;
    std::uint64_t lastPosition = 0;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool any = false;
    for (const ObjectLocation& location : sorted) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            entry.set(location.handle - lastHandle,
                      static_cast<std::int64_t>(location.position) - static_cast<std::int64_t>(lastPosition));
            if (block.size() <= kBlockFillLimit)
                break;
            closeBlock(block, out, blocks, first, last);
            lastHandle = 0;
            lastPosition = 0;
        }
        if (block.size() == 2)
            first = location.handle;
        block.insert(block.end(), entry.begin(), entry.end());
        last = location.handle;
        lastHandle = location.handle;
        lastPosition = location.position;
        any = true;
    }
    if (block.size() > 2)
        closeBlock(block, out, blocks, first, last);
    (void)any;
    // The map ends with a block that holds no entries.
    closeBlock(block, out, blocks, 0, 0);
    return out;
}

bool decodeObjectMapBlock(const ObjectMapBlock& block, std::vector<ObjectLocation>& entries)
{
    if (block.bytes.size() < 4)
        return false;
    const std::size_t size = (std::size_t{block.bytes[0]} << 8) | block.bytes[1];
    if (size < 2 || size + 2 > block.bytes.size())
        return false;
    const std::uint8_t* at = block.bytes.data() + 2;
    const std::uint8_t* end = block.bytes.data() + size;
    std::uint64_t handle = 0;
    std::int64_t position = 0;
    while (at < end) {
        std::uint64_t handleDelta = 0;
        std::int64_t positionDelta = 0;
        if (!takeUnsigned(at, end, handleDelta) || !takeSigned(at, end, positionDelta))
            return false;
        handle += handleDelta;
        position += positionDelta;
        if (position < 0)
            return false;
        entries.push_back({nullptr, handle, static_cast<std::uint64_t>(position)});
    }
    return true;
}

Tarn::ErrorStatus readObjectMap(const std::vector<std::uint8_t>& map, KoDbHandleTable& table, bool checkCrcs,
                                std::vector<ObjectMapBlock>& blocks, bool& duplicate)
{
    duplicate = false;
    std::size_t offset = 0;
    while (true) {
        if (map.size() - offset < 2)
            return Tarn::eZsfObjectImproperlyRead;
        const std::uint8_t* start = map.data() + offset;
        const std::size_t size = (std::size_t{start[0]} << 8) | start[1];
        if (size < 2 || size > kLargestBlock || map.size() - offset < size + 2)
            return Tarn::eZsfObjectImproperlyRead;
        if (checkCrcs) {
            const auto stored = static_cast<std::uint16_t>((std::uint16_t{start[size]} << 8) | start[size + 1]);
            if (crc16(start, size) != stored)
                return Tarn::eZsfCRCDoesNotMatch;
        }
        if (size < 3)
            return Tarn::eOk;
        ObjectMapBlock record;
        record.filePosition = offset;
        record.bytes.assign(start, start + size + 2);
        const std::uint8_t* at = start + 2;
        const std::uint8_t* end = start + size;
        std::uint64_t handle = 0;
        std::int64_t position = 0;
        bool firstEntry = true;
        while (at < end) {
            std::uint64_t handleDelta = 0;
            std::int64_t positionDelta = 0;
            if (!takeUnsigned(at, end, handleDelta) || !takeSigned(at, end, positionDelta))
                return Tarn::eZsfObjectImproperlyRead;
            handle += handleDelta;
            position += positionDelta;
            if (position < 0 || position > 0xFFFFFFFFll)
                return Tarn::eZsfObjectImproperlyRead;
            KoDbStub* stub = nullptr;
            const Tarn::ErrorStatus added = table.addEntry(stub, KoDbHandle(handle));
            if (added == Tarn::eHandleExists)
                duplicate = true;
            else if (added != Tarn::eOk)
                return added;
            stub = stub->forwarded();
            if (!stub)
                return Tarn::eZsfObjectImproperlyRead;
            // A handle that an object in memory holds is not the file's to take: the object would be lost, and
            // every id of it would lead to the file's object. A drawing is read into an empty database.
            if (stub->residentObject())
                return Tarn::eHandleInUse;
            stub->setFlag(KoDbStub::kInFile, true);
            stub->setFlag(KoDbStub::kResident, false);
            if (position == 0)
                stub->setFlag(KoDbStub::kFileCopyCurrent, false);
            stub->setTargetWord(static_cast<std::uint64_t>(position));
            if (firstEntry)
                record.firstHandle = handle;
            firstEntry = false;
            record.lastHandle = handle;
        }
        blocks.push_back(std::move(record));
        offset += size + 2;
    }
}

} // namespace kodb::zsf
