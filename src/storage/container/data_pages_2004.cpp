/*
 * Writes and reads the data pages of the 2004 layout and packs single memory blocks with the same
 * codec. Writing runs from codec to optional transform to checksums to a masked 32-byte header;
 * reading undoes this, testing the header sum before the transform and the data sum after it. The
 * slot's node and stored size link the two paths: writing sets them, and reading relies on them
 * rather than on the header. Both use the container's one work buffer, so its contents last only
 * until the next page. The two memory functions report failure as an output size of 0.
 */
#include "storage/container/container_2004.h"

#include <kodb/storage/container/memory_compress.h>

#include <algorithm>
#include <cstring>
#include <lzo/lzo1y.h>
#include <new>
#include <zlib.h>

namespace kodb::container {

namespace {

constexpr std::uint32_t kDataPageType = 0x4B6F043B;
constexpr std::uint32_t kDataPageMask = 0x5A3C96E1; // our own fixed constant of the page header mask
constexpr std::uint32_t kMemoryBlockMark = 0x4B6F4D43;
constexpr std::size_t kPageHeader = 32;
// The result for method 3; readDataPage hands it on as it is instead of turning it into
// fileCorrupt.
constexpr std::uint32_t kRefused = 0xFFFFFFFFu;

bool lzoReady()
{
    // LZO must be initialised before use; the result is kept, so a failed start stays failed for
    // the life of the process.
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

void maskHeader(std::uint8_t* header, std::uint64_t position)
{
    // XOR undoes itself, so one function both masks and unmasks. The low 32 bits of the position
    // enter the mask, so a page moved within the file needs its header masked anew.
    const std::uint32_t mask = std::uint32_t(position) ^ kDataPageMask;
    for (int i = 0; i < 8; ++i)
        kodb::storeLe32(header + 4 * i, kodb::loadLe32(header + 4 * i) ^ mask);
}

// The 32-byte header in front of a data page's stored bytes, unmasked. Readers take the checksums only: where a
// page lies and how much of it is stored come from the section map.
struct DataPageHeader2004
{
    std::uint32_t pageType = kDataPageType;
    std::uint32_t streamId = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t pageSize = 0; ///< the room reserved in the file
    std::uint64_t streamOffset = 0;
    std::uint32_t headerChecksum = 0; ///< over the header with this field 0, started from the stored bytes' sum
    std::uint32_t dataChecksum = 0;   ///< over the stored bytes before the transform

    void store(std::uint8_t* out) const
    {
        kodb::storeLe32(out, pageType);
        kodb::storeLe32(out + 4, streamId);
        kodb::storeLe32(out + 8, storedSize);
        kodb::storeLe32(out + 12, pageSize);
        kodb::storeLe64(out + 16, streamOffset);
        kodb::storeLe32(out + 24, headerChecksum);
        kodb::storeLe32(out + 28, dataChecksum);
    }
    static DataPageHeader2004 load(const std::uint8_t* in)
    {
        // Filled by position, so the order must match the members above and the offsets in store.
        return {kodb::loadLe32(in),      kodb::loadLe32(in + 4),  kodb::loadLe32(in + 8), kodb::loadLe32(in + 12),
                kodb::loadLe64(in + 16), kodb::loadLe32(in + 24), kodb::loadLe32(in + 28)};
    }
};

std::size_t lzoBound(std::size_t n)
{
    return n + n / 8 + 256;
}

} // namespace

std::uint32_t adler2004(std::uint32_t start, const std::uint8_t* bytes, std::size_t size)
{
    uLong value = start;
    while (size > 0) {
        // zlib takes its length as a uInt, so larger input goes in pieces of at most 1 GiB. An
        // empty input returns start untouched.
        const std::size_t piece = std::min<std::size_t>(size, 1u << 30);
        value = adler32(value, bytes, uInt(piece));
        bytes += piece, size -= piece;
    }
    return std::uint32_t(value);
}

std::uint32_t compressPage(std::vector<std::uint8_t>& dictionary, std::uint8_t* out, std::size_t& outSize,
                           const std::uint8_t* in, std::size_t inSize, std::uint32_t method)
{
    // Method 2 is LZO, method 3 is refused, and any other is stored as a plain copy. outSize is
    // set on success only.
    if (method == 3)
        return kRefused;
    if (method != 2) {
        std::memcpy(out, in, inSize);
        outSize = inSize;
        return 0;
    }
    if (!lzoReady())
        return std::uint32_t(SystemError::notEnoughMemory);
    try {
        if (dictionary.size() < LZO1Y_MEM_COMPRESS)
            dictionary.assign(LZO1Y_MEM_COMPRESS, 0);
    } catch (const std::bad_alloc&) {
        return std::uint32_t(SystemError::notEnoughMemory);
    }
    lzo_uint produced = 0;
    if (lzo1y_1_compress(in, lzo_uint(inSize), out, &produced, dictionary.data()) != LZO_E_OK)
        return std::uint32_t(SystemError::notEnoughMemory);
    outSize = produced;
    return 0;
}

std::uint32_t decompressPage(std::uint8_t* out, std::size_t& outSize, const std::uint8_t* in, std::size_t inSize,
                             std::uint32_t method)
{
    if (method == 3)
        return kRefused;
    if (method != 2) {
        if (inSize > outSize)
            return std::uint32_t(SystemError::fileCorrupt);
        std::memcpy(out, in, inSize);
        outSize = inSize;
        return 0;
    }
    if (!lzoReady())
        return std::uint32_t(SystemError::notEnoughMemory);
    // outSize brings in the room and takes out the length. produced carries that room to the
    // bounds-checked decoder, which fails rather than write past it.
    lzo_uint produced = outSize;
    if (lzo1y_decompress_safe(in, lzo_uint(inSize), out, &produced, nullptr) != LZO_E_OK)
        return std::uint32_t(SystemError::fileCorrupt);
    outSize = produced;
    return 0;
}

// Writes one cached page: compressed, transformed, checked and placed in a node that fits it.
ZsfStatus ZsfContainer2004::writeDataPage(ZsfStream2004& stream, PageSlot2004& slot, std::uint64_t index)
{
    ZsfFile2004& f = *mFile;
    if (!f.writable)
        return SystemError::accessDenied;
    const std::uint8_t* page = slot.buffer.get();
    const std::size_t pageSize = stream.mPageSize;
    // An all-zero page is kept as no node at all, except under method 1, where it is stored like
    // any other. readDataPage reports a missing node as corrupt, so zero pages have to be served
    // without calling it.
    if (stream.mMethod != 1 && std::all_of(page, page + pageSize, [](std::uint8_t b) { return b == 0; })) {
        if (slot.node)
            f.space.releasePage(slot.node);
        slot.node = nullptr;
        slot.storedSize = 0;
        return SystemError::success;
    }
    sizeWorkBuffers(stream.mPageSize);
    std::size_t compressed = 0;
    const std::uint32_t result =
        compressPage(mDictionary, mWork.data() + kPageHeader, compressed, page, pageSize, stream.mMethod);
    if (result != 0)
        return ZsfStatus(result);
    const std::uint8_t* stored = mWork.data() + kPageHeader;
    std::size_t storedSize = compressed;
    // Taken before the transform, so that reading can check what decode gave back.
    const std::uint32_t dataChecksum = adler2004(0, stored, compressed);
    if (stream.mTransform) {
        const std::uint8_t* transformed = nullptr;
        std::size_t transformedSize = 0;
        if (auto error = stream.mTransform->encode(stored, compressed, transformed, transformedSize);
            !platform::succeeded(error))
            return error;
        stored = transformed;
        storedSize = transformedSize;
    }
    if (storedSize > 0xFFFFFFFFu - kPageHeader - 64)
        return SystemError::invalidParameter;
    const std::uint64_t room = storedSize + kPageHeader;
    try {
        // With direct addressing a page keeps its node, and outgrowing it is an error. Otherwise a
        // node is reused when it is at most 64 bytes too large: 1000 stored bytes need 1032, so
        // sizes from 1032 to 1096 stay.
        if (slot.node && stream.mDirectAddressing) {
            if (slot.node->size < room)
                return SystemError::allottedSpaceExceeded;
        } else if (slot.node && (slot.node->size < room || slot.node->size > room + 64)) {
            f.space.releasePage(slot.node);
            // Cleared at once, so an allocation that throws does not leave the slot pointing at a
            // released node.
            slot.node = nullptr;
        }
        if (!slot.node)
            slot.node = f.space.allocatePage(room);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    const std::uint64_t position = f.pageAreaStart() + slot.node->offset;
    DataPageHeader2004 fields;
    fields.streamId = stream.mId;
    fields.storedSize = std::uint32_t(storedSize);
    fields.pageSize = std::uint32_t(slot.node->size);
    fields.streamOffset = index * stream.mPageSize;
    fields.dataChecksum = dataChecksum;
    std::uint8_t header[kPageHeader];
    fields.store(header);
    // The sum runs over the stored bytes and then the header with its own field still 0, so the
    // header is stored twice, and masked only when complete.
    fields.headerChecksum = adler2004(adler2004(0, stored, storedSize), header, kPageHeader);
    fields.store(header);
    maskHeader(header, position);
    SystemError error;
    // Without a transform the codec's output already lies behind space for the header, and both go
    // out in one write.
    if (stored == mWork.data() + kPageHeader) {
        std::memcpy(mWork.data(), header, kPageHeader);
        error = f.writeAt(position, mWork.data(), kPageHeader + storedSize);
    } else {
        error = f.writeAt(position, header, kPageHeader);
        if (platform::succeeded(error))
            error = f.writeAt(position + kPageHeader, stored, storedSize);
    }
    if (platform::succeeded(error))
        slot.storedSize = std::uint32_t(storedSize);
    return error;
}

// Reads and checks one stored page into a page-size buffer. A page that fails is reported every time it is read:
// the caller caches nothing of it.
ZsfStatus ZsfContainer2004::readDataPage(ZsfStream2004& stream, PageSlot2004& slot, std::uint8_t* into)
{
    ZsfFile2004& f = *mFile;
    const std::size_t pageSize = stream.mPageSize;
    sizeWorkBuffers(stream.mPageSize);
    // Added in 64 bits, so a stored size near the 32-bit limit cannot wrap and pass.
    if (!slot.node || std::uint64_t(slot.storedSize) + kPageHeader > slot.node->size)
        return SystemError::fileCorrupt;
    const std::uint64_t position = f.pageAreaStart() + slot.node->offset;
    // A transform may store more than the codec's bound; such a page is read whole once the file is known to hold it.
    if (slot.storedSize + kPageHeader > mWork.size()) {
        // Compares with the file end before resizing, so a damaged size does not ask for memory
        // the file could never fill.
        if (position + kPageHeader + slot.storedSize > f.fileEnd)
            return SystemError::fileCorrupt;
        try {
            mWork.resize(kPageHeader + slot.storedSize);
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
    }
    if (auto error = f.readAt(position, mWork.data(), kPageHeader + slot.storedSize); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    std::uint8_t* header = mWork.data();
    maskHeader(header, position);
    const std::uint8_t* stored = header + kPageHeader;
    std::size_t storedSize = slot.storedSize;
    const DataPageHeader2004 fields = DataPageHeader2004::load(header);
    // fields already holds the stored sum; offset 24 must read 0 again, as it did when the sum was
    // made.
    kodb::storeLe32(header + 24, 0);
    if (adler2004(adler2004(0, stored, storedSize), header, kPageHeader) != fields.headerChecksum)
        return SystemError::fileCorrupt;
    if (stream.mTransform) {
        const std::uint8_t* decoded = nullptr;
        std::size_t decodedSize = 0;
        if (auto error = stream.mTransform->decode(stored, storedSize, decoded, decodedSize);
            !platform::succeeded(error))
            return error;
        stored = decoded;
        storedSize = decodedSize;
    }
    if (adler2004(0, stored, storedSize) != fields.dataChecksum)
        return SystemError::fileCorrupt;
    // A page has to unpack to exactly the page size; fewer bytes count as corrupt.
    std::size_t produced = pageSize;
    const std::uint32_t result = decompressPage(into, produced, stored, storedSize, stream.mMethod);
    if (result == kRefused)
        return ZsfStatus(result);
    if (result != 0 || produced != pageSize)
        return SystemError::fileCorrupt;
    return SystemError::success;
}

} // namespace kodb::container

void KoDbMemoryCompress(const void* source, std::uint32_t sourceSize, void* destination, std::uint32_t& outSize)
{
    using namespace kodb::container;
    outSize = 0;
    if (!source || sourceSize == 0)
        return;
    if (sourceSize > 0xFFFFFFFFu - 16u - sourceSize / 8 - 256)
        return;
    if (!destination) {
        // The largest result possible, since data that does not shrink is stored raw.
        outSize = sourceSize + 16;
        return;
    }
    try {
        std::vector<std::uint8_t> dictionary, packed(lzoBound(sourceSize));
        std::size_t packedSize = 0;
        const bool compressed = compressPage(dictionary, packed.data(), packedSize,
                                             static_cast<const std::uint8_t*>(source), sourceSize, 2) == 0 &&
                                packedSize < sourceSize;
        const std::uint32_t storedSize = compressed ? std::uint32_t(packedSize) : sourceSize;
        auto* out = static_cast<std::uint8_t*>(destination);
        // The first word ties both sizes to the mark; for raw data the equal sizes cancel and
        // leave the mark alone. A 100-byte source packed to 60 gives outSize 76, and stored raw
        // 116.
        kodb::storeLe32(out, sourceSize ^ storedSize ^ kMemoryBlockMark);
        kodb::storeLe32(out + 4, sourceSize);
        kodb::storeLe32(out + 8, storedSize);
        kodb::storeLe32(out + 12, compressed ? 1 : 0);
        std::memcpy(out + 16, compressed ? packed.data() : source, storedSize);
        outSize = storedSize + 16;
    } catch (const std::bad_alloc&) {
        outSize = 0;
    }
}

void KoDbMemoryDecompress(const void* source, std::uint32_t sourceSize, void* destination, std::uint32_t& outSize)
{
    using namespace kodb::container;
    outSize = 0;
    if (!source || sourceSize < 16)
        return;
    const auto* in = static_cast<const std::uint8_t*>(source);
    const std::uint32_t fullSize = kodb::loadLe32(in + 4), storedSize = kodb::loadLe32(in + 8),
                        flag = kodb::loadLe32(in + 12);
    // Bytes after the stored part are tolerated; sourceSize - 16 cannot wrap, as shorter blocks
    // have already returned.
    if (kodb::loadLe32(in) != (fullSize ^ storedSize ^ kMemoryBlockMark) || flag > 1 || storedSize > sourceSize - 16)
        return;
    if (!destination) {
        outSize = fullSize;
        return;
    }
    // destination must hold fullSize bytes, the number a call with a null destination reports.
    std::size_t produced = fullSize;
    if (flag == 1) {
        if (decompressPage(static_cast<std::uint8_t*>(destination), produced, in + 16, storedSize, 2) != 0)
            return;
    } else {
        if (storedSize != fullSize)
            return;
        std::memcpy(destination, in + 16, fullSize);
    }
    // Set last, so a block that fails to unpack leaves 0 even if destination was partly written.
    if (produced == fullSize)
        outSize = fullSize;
}
