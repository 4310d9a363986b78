#include "storage/container/container_2004.h"

#include <cstring>
#include <zlib.h>

namespace kodb::container {

namespace {

constexpr char kMagic[12] = "KoFssFcAJMB";
constexpr std::uint32_t kHeaderKind = 4;

} // namespace

// A linear congruential generator from a fixed seed; each step gives bits 16..23 of its state.
const std::array<std::uint8_t, 256>& scrambleSequence2004()
{
    static const std::array<std::uint8_t, 256> sequence = [] {
        std::array<std::uint8_t, 256> s{};
        std::uint32_t state = 1;
        for (auto& b : s) {
            state = state * 0x343FDu + 0x269EC3u;
            b = std::uint8_t(state >> 16);
        }
        return s;
    }();
    return sequence;
}

// The container's header: the magic, its size and kind, the ids of the gap tree's root, largest and smallest gap
// and of the first and last page, the end of the pages and the offset of the header's copy, the counts and limits
// of pages and gaps, where the page area begins, the page map's and section map's ids and the page map's address;
// all little-endian, then a CRC-32 of the whole block taken with the CRC's own place zero. The block is stored
// XORed with the scramble sequence, byte i with byte i; decoding takes that off first, then checks the magic, the
// size, the kind and the CRC before it believes any field, and the ranges are checked apart (checkHeaderRanges2004).
void encodeHeader2004(const Header2004& h, std::uint8_t* block)
{
    std::memset(block, 0, kHeader2004Size);
    std::memcpy(block, kMagic, 12);
    storeLe32(block + 16, h.headerSize);
    storeLe32(block + 20, h.headerKind);
    storeLe32(block + 24, std::uint32_t(h.rootGapId));
    storeLe32(block + 28, std::uint32_t(h.largestGapId));
    storeLe32(block + 32, std::uint32_t(h.smallestGapId));
    storeLe32(block + 36, std::uint32_t(h.firstNodeId));
    storeLe32(block + 40, std::uint32_t(h.lastNodeId));
    storeLe64(block + 44, std::uint64_t(h.pagesEnd));
    storeLe64(block + 52, std::uint64_t(h.headerCopyOffset));
    storeLe32(block + 60, h.gapCount);
    storeLe32(block + 64, h.pageCount);
    storeLe32(block + 68, h.pageAlignment);
    storeLe32(block + 72, h.pageAreaOffset);
    storeLe32(block + 76, h.minGapSize);
    storeLe32(block + 80, std::uint32_t(h.pageMapId));
    storeLe64(block + 84, std::uint64_t(h.pageMapAddress));
    storeLe32(block + 92, std::uint32_t(h.sectionMapId));
    storeLe32(block + 96, std::uint32_t(h.maxPageId));
    storeLe32(block + 100, std::uint32_t(h.maxGapId));
    storeLe32(block + 104, std::uint32_t(crc32(0, block, kHeader2004Size)));
    const auto& scramble = scrambleSequence2004();
    for (std::size_t i = 0; i < kHeader2004Size; ++i)
        block[i] ^= scramble[i];
}

SystemError decodeHeader2004(const std::uint8_t* stored, Header2004& h)
{
    std::uint8_t block[kHeader2004Size];
    const auto& scramble = scrambleSequence2004();
    for (std::size_t i = 0; i < kHeader2004Size; ++i)
        block[i] = stored[i] ^ scramble[i];
    h.headerSize = loadLe32(block + 16);
    h.headerKind = loadLe32(block + 20);
    if (std::memcmp(block, kMagic, 12) != 0 || h.headerSize != kHeader2004Size || h.headerKind != kHeaderKind)
        return SystemError::fileCorrupt;
    const std::uint32_t crc = loadLe32(block + 104);
    storeLe32(block + 104, 0);
    if (std::uint32_t(crc32(0, block, kHeader2004Size)) != crc)
        return SystemError::fileCorrupt;
    h.rootGapId = std::int32_t(loadLe32(block + 24));
    h.largestGapId = std::int32_t(loadLe32(block + 28));
    h.smallestGapId = std::int32_t(loadLe32(block + 32));
    h.firstNodeId = std::int32_t(loadLe32(block + 36));
    h.lastNodeId = std::int32_t(loadLe32(block + 40));
    h.pagesEnd = std::int64_t(loadLe64(block + 44));
    h.headerCopyOffset = std::int64_t(loadLe64(block + 52));
    h.gapCount = loadLe32(block + 60);
    h.pageCount = loadLe32(block + 64);
    h.pageAlignment = loadLe32(block + 68);
    h.pageAreaOffset = loadLe32(block + 72);
    h.minGapSize = loadLe32(block + 76);
    h.pageMapId = std::int32_t(loadLe32(block + 80));
    h.pageMapAddress = std::int64_t(loadLe64(block + 84));
    h.sectionMapId = std::int32_t(loadLe32(block + 92));
    h.maxPageId = std::int32_t(loadLe32(block + 96));
    h.maxGapId = std::int32_t(loadLe32(block + 100));
    return SystemError::success;
}

SystemError checkHeaderRanges2004(const Header2004& h)
{
    const auto within = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
    const bool sound = h.maxPageId >= 0 && std::int64_t(h.pageCount) <= h.maxPageId && h.maxGapId >= 0 &&
                       std::int64_t(h.gapCount) <= h.maxGapId && within(h.rootGapId, -h.maxGapId, 0) &&
                       within(h.largestGapId, -h.maxGapId, 0) && within(h.smallestGapId, -h.maxGapId, 0) &&
                       within(h.firstNodeId, -h.maxGapId, h.maxPageId) && within(h.lastNodeId, 0, h.maxPageId) &&
                       h.pagesEnd >= 0 && h.headerCopyOffset >= 0 && h.pageAlignment >= 16 && h.minGapSize >= 16 &&
                       h.pageAlignment <= 0x1000000 && std::int32_t(h.pageAreaOffset) >= 0 &&
                       (h.pageMapId == 0 || within(h.pageMapAddress, 0, h.pagesEnd - 1)) &&
                       within(h.pageMapId, 0, h.maxPageId) && within(h.sectionMapId, 0, h.maxPageId);
    return sound ? SystemError::success : SystemError::fileCorrupt;
}

SystemError ZsfFile2004::readAt(std::uint64_t offset, void* buffer, std::size_t size)
{
    std::size_t got = 0;
    const SystemError error = file->readAt(offset, buffer, size, got);
    if (!platform::succeeded(error))
        return error;
    return got == size ? SystemError::success : SystemError::handleEof;
}

// The open road checks the ranges too: a header whose fields point outside what they count is refused here.
SystemError ZsfFile2004::readHeader(std::uint64_t position)
{
    std::uint8_t block[kHeader2004Size];
    const SystemError error = readAt(position ? position : headerPosition, block, sizeof block);
    if (error == SystemError::handleEof)
        header = Header2004{};
    if (!platform::succeeded(error))
        return error;
    Header2004 read;
    if (auto decodeError = decodeHeader2004(block, read); !platform::succeeded(decodeError))
        return decodeError;
    if (auto rangeError = checkHeaderRanges2004(read); !platform::succeeded(rangeError))
        return rangeError;
    header = read;
    return SystemError::success;
}

// Writes at an absolute offset; a hole between the file's end and the offset is filled from the scramble sequence.
SystemError ZsfFile2004::writeAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (!writable)
        return SystemError::accessDenied;
    const auto& filler = scrambleSequence2004();
    SystemError error = SystemError::success;
    while (platform::succeeded(error) && fileEnd < offset) {
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(256, offset - fileEnd));
        std::size_t wrote = 0;
        error = file->writeAt(fileEnd, filler.data(), piece, wrote);
        if (platform::succeeded(error))
            fileEnd += piece;
    }
    std::size_t wrote = 0;
    if (platform::succeeded(error))
        error = file->writeAt(offset, data, size, wrote);
    if (!platform::succeeded(error)) {
        lastError = error;
        ++errorCount;
        return error;
    }
    fileEnd = std::max(fileEnd, offset + size);
    return SystemError::success;
}

// Both copies of the header: at H and at the file's end, where the file then ends.
ZsfStatus ZsfContainer2004::writeHeader()
{
    ZsfFile2004& f = *mFile;
    if (f.fileEnd <= f.headerPosition + kHeader2004Size - 1) {
        const std::uint8_t zero = 0;
        if (const auto error = f.writeAt(f.headerPosition + kHeader2004Size - 1, &zero, 1); !platform::succeeded(error))
            return error;
    }
    ZsfPageTable& space = f.space;
    Header2004 h;
    h.rootGapId = space.root() ? std::int32_t(space.root()->number) : 0;
    h.largestGapId = space.largestGap() ? std::int32_t(space.largestGap()->number) : 0;
    h.smallestGapId = space.smallestGap() ? std::int32_t(space.smallestGap()->number) : 0;
    h.firstNodeId = space.first() ? std::int32_t(space.first()->number) : 0;
    h.lastNodeId = space.last() ? std::int32_t(space.last()->number) : 0;
    h.pagesEnd = std::int64_t(space.end);
    h.headerCopyOffset = std::int64_t(f.fileEnd);
    h.gapCount = std::uint32_t(space.gapCount);
    h.pageCount = std::uint32_t(space.pageCount);
    h.pageAlignment = std::uint32_t(space.alignment);
    h.minGapSize = std::uint32_t(space.minGap);
    h.pageMapId = f.pageMapNode ? std::int32_t(f.pageMapNode->number) : 0;
    h.pageMapAddress = f.pageMapNode ? std::int64_t(f.pageMapNode->offset) : 0;
    h.sectionMapId = f.sectionMapNode ? std::int32_t(f.sectionMapNode->number) : 0;
    h.maxPageId = std::int32_t(space.lastPageNumber);
    h.maxGapId = std::int32_t(space.lastGapNumber);
    std::uint8_t block[kHeader2004Size];
    encodeHeader2004(h, block);
    const std::uint64_t copyAt = f.fileEnd;
    if (auto error = f.writeAt(f.headerPosition, block, sizeof block); !platform::succeeded(error))
        return error;
    if (auto error = f.writeAt(copyAt, block, sizeof block); !platform::succeeded(error))
        return error;
    if (auto error = f.file->resize(copyAt + kHeader2004Size); !platform::succeeded(error))
        return error;
    f.fileEnd = copyAt;
    f.header = h;
    return f.file->flush();
}

} // namespace kodb::container
