/*
 * Turns the container's in-memory page list and stream list into coded bytes on disk, and rebuilds
 * both when a container is opened. Each writer lays its list out as little-endian words, has
 * encodeSection compress, encipher, repeat and code it, and writes the same result to two pages.
 * Each reader checks its descriptor, then gives decodeSection a callback that parses one decoded
 * copy into mSpace or mStreams. The page map has to be read first, because the section map finds
 * its own page and all stream pages by number in mSpace.byNumber. Both writers allocate pages from
 * mSpace, so a page map written earlier does not list pages that a later section map takes.
 */
#include "foundation/basics/little_endian.h"
#include "storage/container/container_2007.h"
#include "storage/container/reed_solomon.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>

// The page map and the section map: each is kept in two pages, each page holding as many copies of the stored
// bytes as fit, coded with the system Reed-Solomon code and checked by two CRC-64 values.

namespace kodb::container {

namespace {

// One page map entry is two 64-bit words, the node's size and its number.
constexpr std::size_t kEntry = 16;
// Eight 64-bit words stand before each stream's name in the section map.
constexpr std::size_t kDescriptor = 64;
// Seven 64-bit words describe each stored page of a stream.
constexpr std::size_t kPageEntry = 56;

// Rounds up to a multiple of 8, so 13 gives 16, while 16 and 0 stay as they are.
std::uint64_t roundTo8(std::uint64_t n)
{
    return (n + 7) / 8 * 8;
}

// The copies are coded together as one interleaved run, so the length comes from their total size
// and not from a sum of single lengths.
std::uint64_t codedLength(std::uint64_t copies, std::uint64_t a)
{
    return interleavedSize(systemCodec(), std::size_t(copies * a));
}

// Shifting puts the low byte first on any host, which is the order loadLe64 expects when the maps
// are read.
void put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int b = 0; b < 8; ++b)
        out.push_back(std::uint8_t(v >> (8 * b)));
}

// Compresses, checks and enciphers data into its stored form, repeats it and codes it for pages of a size.
struct Section
{
    // What a reader needs to undo the coding; the writers copy these values into their own
    // descriptors.
    SystemSection info;
    std::vector<std::uint8_t> coded;
};

// Both checks are taken over readable bytes, the plain data first and then the packed form before
// it is enciphered. decodeSection therefore has to decipher before it can compare anything.
Section encodeSection(ZsfContainer2007& c, const std::vector<std::uint8_t>& data, std::uint64_t pageSize)
{
    Section s;
    s.info.dataSize = data.size();
    s.info.dataCheck = crc64Container(containerCrcSeed(data.size(), c.mStamp), data.data(), data.size());
    std::vector<std::uint8_t> stored(compressBound(data.size()) + 8);
    std::size_t packed = compress(data.data(), data.size(), stored.data(), c.matchTable());
    // Equal sizes tell the reader that the bytes are not compressed, so a packed result exactly as
    // long as the data must also be replaced by the plain bytes.
    if (packed >= data.size()) {
        std::copy(data.begin(), data.end(), stored.begin());
        packed = data.size();
    }
    const std::uint64_t a = roundTo8(packed);
    // The tail up to the 8-byte boundary is zeroed, so the padding repeated in each copy has known
    // contents. Neither the check nor the cipher covers it, as both stop at packed.
    stored.resize(std::max<std::uint64_t>(a, 8));
    std::fill(stored.begin() + std::ptrdiff_t(packed), stored.end(), 0);
    s.info.storedSize = packed;
    s.info.storedCheck = crc64Container(containerCrcSeed(packed, c.mStamp), stored.data(), packed);
    encipherPage(c.mKey, stored.data(), packed);
    // Each 255-byte codeword carries 239 data bytes. A page of 1024 bytes has 4 whole codewords,
    // or 956 data bytes, which hold 9 copies of 104 bytes. One copy is made even if none would fit
    // by this count, so callers must choose a page large enough for it. The lower limit of 8 keeps
    // empty data from dividing by zero.
    s.info.copies = std::max<std::uint64_t>(1, (pageSize / 255) * 239 / std::max<std::uint64_t>(a, 8));
    std::vector<std::uint8_t> copies(s.info.copies * a);
    for (std::uint64_t i = 0; i < s.info.copies; ++i)
        std::copy_n(stored.begin(), a, copies.begin() + std::ptrdiff_t(i * a));
    s.coded.resize(codedLength(s.info.copies, a));
    encodeInterleaved(systemCodec(), c.mPadPool, copies.data(), copies.size(), s.coded.data());
    return s;
}

// Reads a section's page and tries its copies in turn until accept() takes one.
template <typename Accept>
ZsfStatus decodeSection(ZsfContainer2007& c, const SystemSection& info, std::uint32_t seed, std::uint64_t offset,
                        std::uint64_t room, Accept&& accept)
{
    // The distance between copies is not in the descriptor, so it must be derived with the same
    // rounding that encodeSection used.
    const std::uint64_t a = roundTo8(info.storedSize);
    if (info.copies == 0 || a == 0 || info.storedSize > info.dataSize || info.copies > room)
        return SystemError::fileCorrupt;
    const std::uint64_t length = codedLength(info.copies, a);
    // The plain size is limited by the stored size before any buffer is allocated: 100 stored
    // bytes may claim at most 256 * 164 = 41984 plain bytes. A damaged descriptor thus cannot ask
    // for an arbitrarily large buffer.
    if (length > room || info.dataSize > 256 * (info.storedSize + 64))
        return SystemError::fileCorrupt;
    std::vector<std::uint8_t> coded, copies, data;
    try {
        coded.resize(length);
        copies.resize(info.copies * a);
        data.resize(info.dataSize);
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
    // Running into the end of the file means the descriptor points outside it, so that counts as
    // corruption; other read errors reach the caller unchanged.
    if (auto error = readSync(c, c.mOrigin + offset, coded.data(), length); !platform::succeeded(error))
        return error == SystemError::handleEof ? SystemError::fileCorrupt : error;
    // All copies come out of this one decoding step, so its failure rejects the whole page, and
    // only the other page can still help.
    if (decodeInterleaved(systemCodec(), c.mPadPool, coded.data(), copies.size(), copies.data()).failed)
        return SystemError::fileCorrupt;
    // Keeps the latest refusal from accept(). If no copy gets as far as accept(), the answer stays
    // fileCorrupt.
    ZsfStatus result = SystemError::fileCorrupt;
    for (std::uint64_t i = 0; i < info.copies; ++i) {
        std::uint8_t* stored = copies.data() + i * a;
        decipherPage(c.mKey, stored, info.storedSize);
        // The stored bytes are checked before unpacking, so decompress() is not run on a copy
        // already known to be damaged. The seed comes from the caller, since the file may carry
        // another stamp than the container.
        if (crc64Container(containerCrcSeed(info.storedSize, seed), stored, info.storedSize) != info.storedCheck)
            continue;
        if (info.storedSize == info.dataSize)
            std::copy_n(stored, info.dataSize, data.begin());
        else if (decompress(stored, info.storedSize, data.data(), data.size()) != data.size())
            continue;
        if (crc64Container(containerCrcSeed(info.dataSize, seed), data.data(), data.size()) != info.dataCheck)
            continue;
        // accept() can run once per copy, so it must discard whatever an earlier, refused copy
        // left behind.
        result = accept(data);
        if (platform::succeeded(result))
            return result;
    }
    return result;
}

} // namespace

// Built at first use and kept for later calls. The allocation can throw, which the map writers
// catch because they call encodeSection inside their try blocks.
MatchTable& ZsfContainer2007::matchTable()
{
    if (!mMatchTable)
        mMatchTable = std::make_unique<MatchTable>();
    return *mMatchTable;
}

// The position of each word is the stored format, and load() relies on the same positions. The
// pointers firstPage and secondPage are not stored, only the offsets.
void ZsfPageMapInfo::store(std::uint64_t* words) const
{
    const std::uint64_t stored[kStoredWords] = {firstOffset, secondOffset, end,        storedCheck, dataCheck,
                                                dataSize,    storedSize,   entryCount, lastNumber,  origin,
                                                alignment,   minGap,       copies,     seed};
    std::copy_n(stored, kStoredWords, words);
}

// Copies the words without judging them; readPageMap checks the ranges. The caller must supply at
// least 14 words.
ZsfPageMapInfo ZsfPageMapInfo::load(const std::uint64_t* w)
{
    ZsfPageMapInfo d;
    d.firstOffset = w[0], d.secondOffset = w[1], d.end = w[2], d.storedCheck = w[3], d.dataCheck = w[4];
    d.dataSize = w[5], d.storedSize = w[6], d.entryCount = w[7], d.lastNumber = w[8], d.origin = w[9];
    d.alignment = w[10], d.minGap = w[11], d.copies = w[12], d.seed = w[13];
    return d;
}

// The map lists its own two pages as well, so the old pair is released and the new pair allocated
// before the node list is walked.
ZsfStatus ZsfContainer2007::writePageMap(ZsfPageMapInfo& d)
{
    d = {};
    // The exchange empties the slot as its page is released, so a later call or giveBack cannot
    // release it twice.
    for (ZsfPageNode*& page : mPageMapPages)
        if (page)
            mSpace.releasePage(std::exchange(page, nullptr));
    // With no nodes the descriptor stays zeroed, and readPageMap takes its entry count of 0 as an
    // empty map.
    if (!mSpace.first())
        return SystemError::success;
    // On a failure the map's pages go back, and the descriptor names none of them.
    const auto giveBack = [&](ZsfStatus error) {
        for (ZsfPageNode*& page : mPageMapPages)
            if (page)
                mSpace.releasePage(std::exchange(page, nullptr));
        d = {};
        return error;
    };
    try {
        const std::uint64_t n = mSpace.gapCount + mSpace.pageCount;
        // Leaves room for two uncompressed copies at 16 bytes an entry, with six entries to spare
        // because allocating the two pages can itself change the list. For n = 100 that is 3392
        // bytes, which need 15 codewords or 3825 bytes before roundUp.
        const std::uint64_t size = mSpace.roundUp(std::max<std::uint64_t>(1024, 255 * ((32 * (n + 6) + 238) / 239)));
        mPageMapPages[0] = mSpace.allocatePage(size);
        mPageMapPages[1] = mSpace.allocatePage(size);
        std::vector<std::uint8_t> entries;
        entries.reserve((n + 6) * kEntry);
        std::uint64_t count = 0;
        // Offsets are not written, because the reader gets them by adding up sizes. The list must
        // therefore be in file order and include the gaps, whose negative numbers go out as two's
        // complement.
        for (const ZsfPageNode* node = mSpace.first(); node; node = node->next, ++count) {
            put64(entries, node->size);
            put64(entries, std::uint64_t(node->number));
        }
        // The same coded bytes go to both pages, so the smaller one sets the limit.
        const std::uint64_t room = std::min(mPageMapPages[0]->size, mPageMapPages[1]->size);
        const Section s = encodeSection(*this, entries, room);
        d.firstPage = mPageMapPages[0];
        d.firstOffset = mPageMapPages[0]->offset;
        d.secondPage = mPageMapPages[1];
        d.secondOffset = mPageMapPages[1]->offset;
        d.end = mSpace.end;
        d.storedCheck = s.info.storedCheck;
        d.dataCheck = s.info.dataCheck;
        d.dataSize = s.info.dataSize;
        d.storedSize = s.info.storedSize;
        d.entryCount = count;
        d.lastNumber = std::uint64_t(mSpace.lastPageNumber);
        d.origin = mOrigin;
        d.alignment = mSpace.alignment;
        d.minGap = mSpace.minGap;
        d.copies = s.info.copies;
        d.seed = mStamp;
        for (ZsfPageNode* page : {d.firstPage, d.secondPage})
            if (auto error = writeAsync(*this, mOrigin + page->offset, s.coded.data(), s.coded.size());
                !platform::succeeded(error))
                return giveBack(error);
        return SystemError::success;
    } catch (const std::bad_alloc&) {
        return giveBack(SystemError::notEnoughMemory);
    }
}

// The copy argument selects one of the two pages. State from an earlier attempt is cleared first,
// so a caller can try the other page after a failure.
ZsfStatus ZsfContainer2007::readPageMap(const ZsfPageMapInfo& d, std::uint64_t fileSize, int copy)
{
    mSpace.clear();
    mSpace.alignment = d.alignment;
    mSpace.minGap = d.minGap;
    mOrigin = d.origin;
    if (d.entryCount == 0)
        return SystemError::success;
    const std::uint64_t alignment = d.alignment, end = d.end, count = d.entryCount, offset = d.offset(copy);
    // These values come from the file. Testing alignment first keeps zero out of the division, and
    // offset < end keeps end - offset from wrapping. Each node takes at least one alignment unit,
    // so an end of 65536 with alignment 1024 allows 64 entries; this limit also keeps count *
    // kEntry from overflowing.
    if (alignment < 16 || alignment > 0x1000000 || d.minGap < alignment ||
        mOrigin != std::uint64_t(mHeaderOffset) + kHeaderBlock || end > fileSize || offset >= end ||
        count > end / alignment || d.dataSize != count * kEntry || d.lastNumber > (1ull << 62))
        return SystemError::fileCorrupt;
    const SystemSection info{d.dataCheck, d.storedCheck, d.dataSize, d.storedSize, d.copies};
    const std::uint32_t seed = std::uint32_t(d.seed);
    const std::int64_t lastNumber = std::int64_t(d.lastNumber);
    return decodeSection(*this, info, seed, offset, end - offset, [&](const std::vector<std::uint8_t>& data) {
        mSpace.clear();
        std::unordered_set<std::int64_t> gaps;
        try {
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t size = kodb::loadLe64(data.data() + i * kEntry);
                // Only the low 32 bits count and they are sign-extended, so 0xFFFFFFFF reads as
                // -1. Positive numbers are pages and negative ones gaps.
                const std::int64_t number = std::int32_t(std::uint32_t(kodb::loadLe64(data.data() + i * kEntry + 8)));
                // Pages are checked for duplicates in byNumber, which holds no gaps, so gap
                // numbers need a set of their own.
                const bool fresh = number > 0 ? !mSpace.byNumber.count(number) : gaps.insert(number).second;
                // mSpace.end serves as the running total of the sizes so far, and no node may push
                // it past the recorded end.
                if (size == 0 || size % alignment != 0 || size > end || number == 0 || number > lastNumber ||
                    -number > lastNumber || !fresh || mSpace.end + size > end)
                    return SystemError::fileCorrupt;
                ZsfPageNode* node = mSpace.appendLoaded(size, number);
                if (number > 0)
                    mSpace.byNumber[number] = node;
            }
        } catch (const std::bad_alloc&) {
            return SystemError::notEnoughMemory;
        }
        // The nodes must fill the space exactly; a shorter total means the list does not describe
        // the whole file.
        if (mSpace.end != end)
            return SystemError::fileCorrupt;
        mSpace.lastPageNumber = lastNumber;
        mSpace.rebuild();
        return SystemError::success;
    });
}

// Entries refer to pages by number, so renumber() has to run before any number is written. After a
// failure the allocated pages stay in mSectionMapPages, and the next call releases them.
ZsfStatus ZsfContainer2007::writeSectionMap(std::array<std::uint64_t, 9>& record)
{
    record = {};
    for (ZsfPageNode*& page : mSectionMapPages)
        if (page)
            mSpace.releasePage(std::exchange(page, nullptr));
    mSpace.renumber();
    try {
        std::vector<std::uint8_t> data;
        std::uint64_t streams = 0;
        for (const auto& owned : mStreams) {
            const ZsfStream2007& stream = *owned;
            // This count must use the same condition as the loop that writes the entries, since
            // the reader consumes exactly this many. Pages without stored bytes are left out and
            // come back as holes between offsets.
            std::uint64_t entries = 0;
            for (const ZsfStreamPage* p = stream.mHead; p; p = p->next)
                entries += p->fileNode && p->storedSize != 0;
            put64(data, stream.mSize);
            put64(data, stream.mPageSize);
            put64(data, stream.mFlags);
            put64(data, stream.mHash);
            // Name length in bytes with its two-byte terminator, so a three-character name gives
            // 8.
            put64(data, 2 * (stream.mName.size() + 1));
            put64(data, stream.mLevel);
            put64(data, stream.mMethod);
            put64(data, entries);
            for (char16_t ch : stream.mName)
                data.push_back(std::uint8_t(ch)), data.push_back(std::uint8_t(ch >> 8));
            data.push_back(0), data.push_back(0);
            for (const ZsfStreamPage* p = stream.mHead; p; p = p->next) {
                if (!p->fileNode || p->storedSize == 0)
                    continue;
                put64(data, p->streamOffset);
                put64(data, p->capacity);
                put64(data, std::uint64_t(p->fileNode->number));
                put64(data, p->dataSize);
                put64(data, p->storedSize);
                put64(data, p->adler);
                put64(data, p->check);
            }
            ++streams;
        }
        // Sized for two uncompressed copies: 1000 bytes of data need 2000, which take 9 codewords
        // or 2295 bytes before roundUp. Compression only raises the number of copies that fit.
        const std::uint64_t size =
            mSpace.roundUp(std::max<std::uint64_t>(255 * ((2 * roundTo8(data.size()) + 238) / 239), 1024));
        mSectionMapPages[0] = mSpace.allocatePage(size);
        mSectionMapPages[1] = mSpace.allocatePage(size);
        const Section s = encodeSection(*this, data, std::min(mSectionMapPages[0]->size, mSectionMapPages[1]->size));
        // readSectionMap depends on these positions: slot 4 names the first page and slot 3 the
        // second. They hold page numbers, not offsets, so the record is of use only with a page
        // map that has the same numbering. The last word carries the stamp that seeded the checks.
        record = {streams,
                  s.info.dataCheck,
                  s.info.storedSize,
                  std::uint64_t(mSectionMapPages[1]->number),
                  std::uint64_t(mSectionMapPages[0]->number),
                  s.info.dataSize,
                  s.info.storedCheck,
                  s.info.copies,
                  embedStamp(randomWord(), mStamp)};
        for (ZsfPageNode* page : mSectionMapPages)
            if (auto error = writeAsync(*this, mOrigin + page->offset, s.coded.data(), s.coded.size());
                !platform::succeeded(error))
                return error;
        return SystemError::success;
    } catch (const std::bad_alloc&) {
        return SystemError::notEnoughMemory;
    }
}

ZsfStatus ZsfContainer2007::readSectionMap(const std::array<std::uint64_t, 9>& record, int copy)
{
    const auto found = mSpace.byNumber.find(std::int64_t(record[copy == 0 ? 4 : 3]));
    if (found == mSpace.byNumber.end())
        return SystemError::fileCorrupt;
    const ZsfPageNode* page = found->second;
    // The map's checks were seeded by whoever wrote it, with the stamp it carries; a stamp other than the
    // container's only marks the file as written elsewhere.
    const std::uint32_t stamp = stampOf(record[8]);
    if (stamp != mStamp)
        mOriginState = 1;
    // The record keeps these values in another order than SystemSection, hence the scattered
    // indices.
    const SystemSection info{record[1], record[6], record[5], record[2], record[7]};
    const std::uint64_t count = record[0];
    return decodeSection(*this, info, stamp, page->offset, page->size, [&](const std::vector<std::uint8_t>& data) {
        mStreams.clear();
        mDefault = nullptr;
        // Holds each page that already has an owner. The pages of both maps go in first, so no
        // stream can claim them, and no two entries can share a page.
        std::unordered_set<const ZsfPageNode*> claimed;
        for (ZsfPageNode* map : mSectionMapPages)
            claimed.insert(map);
        for (ZsfPageNode* map : mPageMapPages)
            claimed.insert(map);
        std::size_t at = 0;
        auto corrupt = [&] {
            mStreams.clear();
            mDefault = nullptr;
            return SystemError::fileCorrupt;
        };
        try {
            for (std::uint64_t s = 0; s < count; ++s) {
                // at never passes data.size(), so this subtraction cannot wrap.
                if (data.size() - at < kDescriptor)
                    return corrupt();
                const std::uint8_t* d = data.data() + at;
                const std::uint64_t size = kodb::loadLe64(d), pageSize = kodb::loadLe64(d + 8),
                                    flags = kodb::loadLe64(d + 16);
                const std::uint64_t hash = kodb::loadLe64(d + 24), nameBytes = kodb::loadLe64(d + 32),
                                    level = kodb::loadLe64(d + 40);
                const std::uint64_t method = kodb::loadLe64(d + 48), entries = kodb::loadLe64(d + 56);
                at += kDescriptor;
                // The name takes an even 2 to 128 bytes, which allows at most 63 characters and
                // the terminator.
                if (pageSize < 128 || pageSize > 0x1000000 || nameBytes < 2 || nameBytes > 128 || nameBytes % 2 ||
                    data.size() - at < nameBytes || size > (1ull << 48) || level > 9 || (method != 1 && method != 4))
                    return corrupt();
                std::u16string name;
                // Stops before the terminator: for 8 name bytes it reads the units at 0, 2 and 4.
                for (std::uint64_t i = 0; i + 2 < nameBytes; i += 2)
                    name.push_back(char16_t(loadLe16(&data[at + i])));
                at += nameBytes;
                // Dividing the remaining bytes avoids the overflow that multiplying a huge entry
                // count could cause.
                if ((data.size() - at) / kPageEntry < entries)
                    return corrupt();
                ZsfStream2007* stream = nullptr;
                if (!platform::succeeded(createStream(name, std::uint32_t(method), std::uint32_t(pageSize),
                                                      std::uint32_t(flags), mAccess, &stream)) ||
                    stream->mHash != hash)
                    return corrupt();
                // Parsed streams keep the file's order.
                std::rotate(mStreams.begin(), mStreams.begin() + 1, mStreams.end());
                stream->mSize = size;
                stream->mLevel = std::uint32_t(level);
                // End of the stretch covered so far. An entry that starts before it would overlap
                // its predecessor or be out of order, and is refused.
                std::uint64_t running = 0;
                for (std::uint64_t e = 0; e < entries; ++e, at += kPageEntry) {
                    const std::uint8_t* p = data.data() + at;
                    const std::uint64_t offset = kodb::loadLe64(p), capacity = kodb::loadLe64(p + 8);
                    const auto node = mSpace.byNumber.find(std::int64_t(kodb::loadLe64(p + 16)));
                    const std::uint64_t dataSize = kodb::loadLe64(p + 24), storedSize = kodb::loadLe64(p + 32);
                    // The lookup is tested before the node is used, and claiming it fails if
                    // another entry has it. The capacity limit comes before the sums built on it,
                    // and the stored form must fit the page it names.
                    if (offset < running || capacity == 0 || capacity > 0x4000000 || dataSize > capacity ||
                        offset > size || node == mSpace.byNumber.end() || !claimed.insert(node->second).second ||
                        storedSize == 0 || storedSize > capacity + capacity / 8 + 64 ||
                        storedLength2007(storedSize, method == 1, true, mVersion) > node->second->size)
                        return corrupt();
                    while (running < offset) {
                        // Stored streams keep holes of one page, unless the stretch is long.
                        const std::uint64_t gap = offset - running;
                        // For a stored stream with pages of 65536, a gap of 150000 becomes holes
                        // of 65536, 65536 and 18928. Other streams get a single hole for the whole
                        // gap.
                        const std::uint64_t hole =
                            stream->stored() && gap / pageSize <= 1024 ? std::min<std::uint64_t>(pageSize, gap) : gap;
                        stream->appendRecord(hole);
                        running += hole;
                    }
                    ZsfStreamPage* record = stream->appendRecord(capacity);
                    record->fileNode = node->second;
                    record->dataSize = dataSize;
                    record->storedSize = storedSize;
                    record->adler = std::uint32_t(kodb::loadLe64(p + 40));
                    record->check = kodb::loadLe64(p + 48);
                    running += capacity;
                }
                // Whatever lies between the last entry and the stream's size becomes one closing
                // hole. The last page's capacity may reach past the size, and then nothing is
                // added.
                if (running < size)
                    stream->appendRecord(size - running);
            }
        } catch (const std::bad_alloc&) {
            // Streams parsed so far are dropped, so a failed read does not leave a partial list.
            mStreams.clear();
            mDefault = nullptr;
            return SystemError::notEnoughMemory;
        }
        return SystemError::success;
    });
}

} // namespace kodb::container
