// Placing records in a drawing file that is saved into again: old copies, freed blocks and the section that
// keeps them between saves.

#include "formats/zsf/sections/free_space.h"

#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/objects/object.h>

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <memory>
#include <new>

namespace kodb::zsf {

namespace {

// Each bound is exclusive: release puts a block in the first class whose bound is greater than its
// size. With these defaults a block of 511 bytes would belong to the third class and one of 512 to
// the fourth. As release lists nothing below 512 bytes, just the fourth class receives blocks
// while the defaults stand.
constexpr std::uint32_t kDefaultBounds[4] = {50, 100, 512, 0xFFFFFFFFu};
constexpr std::uint32_t kSmallestListed = 512;
// Unless smallPercent is set, records below this size are not placed in free blocks, and freed
// space below it is counted as wasted but not listed.
constexpr std::uint32_t kLargeRecord = 4096;
// A listed block holds its own chain links in its first 16 bytes and a check mark in its last 8,
// so 24 bytes is the least a block can have.
constexpr std::uint32_t kBlockHeader = 16;
constexpr std::uint32_t kBlockTrailer = 8;

// The second word links to the block released before this one and the third to the one released
// after it; zero ends the chain on either side. readBlock loads them as next and previous, so
// following next goes from newer to older blocks.
Tarn::ErrorStatus writeHeader(ZsfFileInt& file, std::uint32_t offset, std::uint32_t older, std::uint32_t newer,
                              std::uint32_t size)
{
    std::uint8_t header[kBlockHeader];
    kodb::storeLe32(header, 0);
    kodb::storeLe32(header + 4, older);
    kodb::storeLe32(header + 8, newer);
    kodb::storeLe32(header + 12, size);
    return file.writeObjectBytesAt(offset, header, kBlockHeader);
}

// The trailer repeats the block's own offset, which lets readBlock tell a real free block from
// bytes that merely resemble a header. For a block of 600 bytes at 1000 it is written at 1592.
Tarn::ErrorStatus writeTrailer(ZsfFileInt& file, std::uint32_t offset, std::uint32_t size)
{
    std::uint8_t trailer[kBlockTrailer];
    kodb::storeLe32(trailer, offset);
    kodb::storeLe32(trailer + 4, 0);
    return file.writeObjectBytesAt(offset + size - kBlockTrailer, trailer, kBlockTrailer);
}

/// Reads the block at an offset, and answers eZsfObjectImproperlyRead unless it is whole inside the objects
/// area and carries the marks of a free block: a block that is not free must never be written over.
Tarn::ErrorStatus readBlock(ZsfFileInt& file, std::uint32_t offset, KoDbObjFreeSpaceInfo::ClassHead& block)
{
    std::uint8_t header[kBlockHeader];
    if (const Tarn::ErrorStatus status = file.readObjectBytes(offset, header, kBlockHeader); status != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    // The output is filled before the checks, so its values count only when eOk is returned.
    block.offset = offset;
    block.next = kodb::loadLe32(header + 4);
    block.previous = kodb::loadLe32(header + 8);
    block.size = kodb::loadLe32(header + 12);
    // The sum is taken in 64 bits because an offset and a size near the 32-bit limit would
    // otherwise wrap and pass. The minimum size must be checked before the trailer is read, since
    // the trailer's position is found by subtracting from offset plus size.
    if (kodb::loadLe32(header) != 0 || block.size < kBlockHeader + kBlockTrailer ||
        std::uint64_t{offset} + block.size > file.objectsSectionSize())
        return Tarn::eZsfObjectImproperlyRead;
    std::uint8_t trailer[kBlockTrailer];
    if (file.readObjectBytes(offset + block.size - kBlockTrailer, trailer, kBlockTrailer) != Tarn::eOk ||
        kodb::loadLe32(trailer) != offset || kodb::loadLe32(trailer + 4) != 0)
        return Tarn::eZsfObjectImproperlyRead;
    return Tarn::eOk;
}

} // namespace

KoDbObjFreeSpaceInfo::KoDbObjFreeSpaceInfo()
{
    reset(false);
}

// Empties the class lists and counters. With keepCache the remembered places survive and are
// sorted, which makes the entries added since the last sort visible to lookup.
void KoDbObjFreeSpaceInfo::reset(bool keepCache)
{
    smallPercent = false;
    wasted = 0;
    objectCount = 0;
    date[0] = date[1] = 0;
    classCount = static_cast<std::uint8_t>(std::size(kDefaultBounds));
    for (ClassHead& head : heads)
        head = {};
    std::fill(std::begin(bounds), std::end(bounds), 0u);
    std::copy(std::begin(kDefaultBounds), std::end(kDefaultBounds), bounds);
    if (keepCache)
        sortEntries();
    else
        clearEntries();
}

// keys, offsets and sizes are parallel arrays: one index describes one record in all three, so
// they have to be cleared, extended and reordered together.
void KoDbObjFreeSpaceInfo::clearEntries()
{
    replacement = 0;
    sorted = 0;
    for (auto* list : {&offsets, &sizes}) {
        list->clear();
        list->shrink_to_fit();
        list->reserve(100);
    }
    keys.clear();
    keys.shrink_to_fit();
    keys.reserve(100);
}

void KoDbObjFreeSpaceInfo::sortEntries()
{
    // Eight passes over the key's bytes, lowest first, through linked buckets; the entries are then moved to
    // their places in one permutation.
    const auto n = static_cast<std::int32_t>(keys.size());
    replacement = 0;
    if (n < 2) {
        sorted = static_cast<std::uint16_t>(n);
        return;
    }
    std::unique_ptr<std::uint16_t[]> heads(new (std::nothrow) std::uint16_t[256]);
    std::unique_ptr<std::uint16_t[]> tails(new (std::nothrow) std::uint16_t[256]);
    std::unique_ptr<std::uint16_t[]> links(new (std::nothrow) std::uint16_t[static_cast<std::size_t>(n)]);
    // Without working memory the cache is dropped rather than left unsorted. Lookups then answer
    // eKeyNotFound, and place falls back to free blocks or the end.
    if (!heads || !tails || !links) {
        clearEntries();
        return;
    }
    std::fill(heads.get(), heads.get() + 256, kNoEntry);
    std::fill(tails.get(), tails.get() + 256, kNoEntry);
    for (std::int32_t i = 0; i < n; ++i)
        links[i] = static_cast<std::uint16_t>(i + 1 < n ? i + 1 : kNoEntry);
    std::uint16_t first = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        // Entries join the tail of their bucket, so equal bytes keep the order of the earlier
        // passes; the sort depends on that. Keys 0x0102, 0x0201, 0x0101 become 0x0201, 0x0101,
        // 0x0102 after the low byte and 0x0101, 0x0102, 0x0201 after the next. The following index
        // is read first because the entry's link is overwritten here.
        for (std::uint16_t at = first; at != kNoEntry;) {
            const std::uint16_t following = links[at];
            const auto bucket = static_cast<std::uint8_t>(keys[at] >> shift);
            if (heads[bucket] == kNoEntry)
                heads[bucket] = at;
            else
                links[tails[bucket]] = at;
            tails[bucket] = at;
            links[at] = kNoEntry;
            at = following;
        }
        // Joins the filled buckets in ascending order into one chain and empties them for the next
        // pass.
        first = kNoEntry;
        std::uint16_t last = kNoEntry;
        for (int bucket = 0; bucket < 256; ++bucket) {
            if (heads[bucket] == kNoEntry)
                continue;
            if (last == kNoEntry)
                first = heads[bucket];
            else
                links[last] = heads[bucket];
            last = tails[bucket];
            heads[bucket] = tails[bucket] = kNoEntry;
        }
    }
    // From here links no longer names the next entry but the place each entry must move to.
    std::uint16_t target = 0;
    for (std::uint16_t at = first; at != kNoEntry;) {
        const std::uint16_t following = links[at];
        links[at] = target++;
        at = following;
    }
    // Each swap brings the entry at i to its final place, so the loop ends after fewer than n
    // swaps. For the three keys above links is 1, 2, 0; it becomes 2, 1, 0 and then 0, 1, 2.
    for (std::int32_t i = 0; i < n; ++i)
        while (links[i] != i) {
            const std::uint16_t j = links[i];
            std::swap(keys[i], keys[j]);
            std::swap(offsets[i], offsets[j]);
            std::swap(sizes[i], sizes[j]);
            std::swap(links[i], links[j]);
        }
    sorted = static_cast<std::uint16_t>(n);
}

// Searches only the sorted front part of the entries; those added since the last sort are not
// found. An entry that exists but is too small gets its own status, because place must not add its
// key a second time.
Tarn::ErrorStatus KoDbObjFreeSpaceInfo::lookup(std::uint64_t id, std::uint32_t size, std::uint32_t& offset) const
{
    const auto end = keys.begin() + std::min<std::size_t>(sorted, keys.size());
    const auto found = std::lower_bound(keys.begin(), end, id);
    if (found == end || *found != id)
        return Tarn::eKeyNotFound;
    const auto index = static_cast<std::size_t>(found - keys.begin());
    if (sizes[index] < size)
        return Tarn::eBufferTooSmall;
    offset = offsets[index];
    return Tarn::eOk;
}

void KoDbObjFreeSpaceInfo::add(std::uint64_t id, std::uint32_t size, std::uint32_t offset)
{
    // Offset zero is not recorded as a place.
    if (offset == 0)
        return;
    if (keys.size() < kMostEntries) {
        keys.push_back(id);
        offsets.push_back(offset);
        sizes.push_back(size);
        return;
    }
    // When the cache is full, the last sorted entry is given up and the sorted part shrinks by
    // one, so that the binary search does not meet the new key out of order. Once nothing sorted
    // remains, replacement runs downwards through the whole array and starts again from its last
    // index.
    if (sorted != 0) {
        --sorted;
        replacement = sorted;
    } else {
        replacement = static_cast<std::uint16_t>(replacement == 0 || replacement >= kMostEntries ? kMostEntries - 1
                                                                                                 : replacement - 1);
    }
    keys[replacement] = id;
    offsets[replacement] = offset;
    sizes[replacement] = size;
}

void KoDbObjFreeSpaceInfo::note(std::uint64_t id, std::uint32_t size, std::uint32_t offset)
{
    // A linear scan also reaches the unsorted entries. Changing the offset and size in place
    // leaves the key order intact.
    for (std::size_t index = 0; index < keys.size(); ++index)
        if (keys[index] == id) {
            offsets[index] = offset;
            sizes[index] = size;
            return;
        }
    add(id, size, offset);
}

Tarn::ErrorStatus KoDbObjFreeSpaceInfo::takeClassHead(ZsfFileInt& file, std::uint8_t index, std::uint32_t& offset,
                                                      std::uint32_t& size)
{
    ClassHead& head = heads[index];
    if (head.size == 0) {
        offset = size = 0;
        return Tarn::eEndOfObject;
    }
    offset = head.offset;
    size = head.size;
    // Memory holds just the head of each chain, so the block that succeeds it must be read from
    // the file and checked.
    if (head.next != 0) {
        ClassHead next;
        if (const Tarn::ErrorStatus status = readBlock(file, head.next, next); status != Tarn::eOk) {
            // The rest of a damaged chain is given up; its space stays counted as wasted.
            head = {};
            return status;
        }
        // The link to the taken block is cut in memory only; the header in the file still names it
        // until writeHeadBlocks runs.
        next.previous = 0;
        head = next;
    } else {
        head = {};
    }
    return Tarn::eOk;
}

// Tries the record's old copy first, then a free block, then the end of the area. The caller's end
// is not advanced here.
Tarn::ErrorStatus KoDbObjFreeSpaceInfo::place(ZsfFileInt& file, std::uint64_t id, bool tracked, std::uint32_t size,
                                              std::uint32_t end, std::uint32_t& offset, Placement& where)
{
    bool remember = false;
    if (tracked) {
        std::uint32_t old = 0;
        const Tarn::ErrorStatus found = lookup(id, size, old);
        if (found == Tarn::eOk && old < end) {
            offset = old;
            where = Placement::overOldCopy;
            return Tarn::eOk;
        }
        // Only an unknown key is remembered, and only when the record goes to the end. A record
        // that outgrew its old copy already has an entry, which note can update.
        remember = found == Tarn::eKeyNotFound;
    }
    if ((smallPercent || size >= kLargeRecord) && classCount != 0)
        for (std::uint8_t index = 0; index < classCount; ++index) {
            // Only the head of each class is compared; a larger block further down its chain is
            // not looked for.
            if (heads[index].size < size)
                continue;
            std::uint32_t blockSize = 0;
            const Tarn::ErrorStatus taken = takeClassHead(file, index, offset, blockSize);
            // The block is used up whole, but only the record's size leaves the count: 5000 bytes
            // put into a block of 6000 leave 1000 counted as wasted.
            if (taken == Tarn::eOk)
                wasted = wasted > size ? wasted - size : 0;
            where = Placement::inFreeBlock;
            return taken;
        }
    offset = end;
    where = Placement::atEnd;
    if (remember)
        add(id, size, end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjFreeSpaceInfo::release(ZsfFileInt& file, std::uint32_t offset, std::uint32_t size)
{
    // Counted before the tests below, so space that is too small to list is included.
    wasted += size;
    if (size < kSmallestListed || size < kBlockHeader + kBlockTrailer || (!smallPercent && size < kLargeRecord))
        return Tarn::eOk;
    // Listing a block that is already a head would make it link to itself.
    for (std::uint8_t index = 0; index < classCount; ++index)
        if (heads[index].size != 0 && heads[index].offset == offset)
            return Tarn::eOk;
    std::uint8_t index = 0;
    while (index < classCount && bounds[index] <= size)
        ++index;
    if (index == classCount)
        return Tarn::eOk;
    ClassHead& head = heads[index];
    // The old head gets its link to the new block first, and the head in memory changes last, so a
    // failed write leaves the list in memory as it was. With a head at 2000 and 5000 bytes
    // released at 9000, block 2000 names 9000 as newer, and block 9000 names 2000 as older.
    if (head.size != 0)
        if (const Tarn::ErrorStatus status = writeHeader(file, head.offset, head.next, offset, head.size);
            status != Tarn::eOk)
            return status;
    if (const Tarn::ErrorStatus status = writeHeader(file, offset, head.size != 0 ? head.offset : 0, 0, size);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeTrailer(file, offset, size); status != Tarn::eOk)
        return status;
    head = {offset, head.size != 0 ? head.offset : 0, 0, size};
    return Tarn::eOk;
}

std::vector<std::uint8_t> KoDbObjFreeSpaceInfo::encode() const
{
    KoDbFastZsfFiler out;
    (void)out.writeUInt32(wasted);
    (void)out.writeUInt32(objectCount);
    (void)out.writeInt32(date[0]);
    (void)out.writeInt32(date[1]);
    (void)out.writeUInt32(0);
    (void)out.writeUInt8(classCount);
    // Only the offset of each head is stored, zero for an empty class. Sizes and links are
    // recovered from the blocks themselves, so writeHeadBlocks has to bring those up to date in
    // the file.
    for (std::uint8_t index = 0; index < classCount; ++index) {
        (void)out.writeUInt32(bounds[index]);
        (void)out.writeUInt32(heads[index].size != 0 ? heads[index].offset : 0);
    }
    return std::move(out.bytes());
}

Tarn::ErrorStatus KoDbObjFreeSpaceInfo::writeHeadBlocks(ZsfFileInt& file) const
{
    for (std::uint8_t index = 0; index < classCount; ++index) {
        const ClassHead& head = heads[index];
        if (head.size == 0)
            continue;
        if (const Tarn::ErrorStatus status = writeHeader(file, head.offset, head.next, head.previous, head.size);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = writeTrailer(file, head.offset, head.size); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObjFreeSpaceInfo::decode(ZsfFileInt& file, const std::vector<std::uint8_t>& bytes)
{
    KoDbFastZsfFiler in{std::vector<std::uint8_t>(bytes)};
    // Takes the word that encode writes as zero; its value is not used.
    std::uint32_t reserved = 0;
    (void)in.readUInt32(&wasted);
    (void)in.readUInt32(&objectCount);
    (void)in.readInt32(&date[0]);
    (void)in.readInt32(&date[1]);
    (void)in.readUInt32(&reserved);
    (void)in.readUInt8(&classCount);
    if (in.filerStatus() != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    // The fixed fields take 21 bytes and each class 8 more, so four classes need 53. Longer input
    // is accepted.
    if (bytes.size() < 21 + std::size_t{8} * classCount)
        return Tarn::eZsfObjectImproperlyRead;
    for (std::uint8_t index = 0; index < classCount; ++index) {
        std::uint32_t headOffset = 0;
        (void)in.readUInt32(&bounds[index]);
        (void)in.readUInt32(&headOffset);
        heads[index] = {};
        if (headOffset != 0)
            if (const Tarn::ErrorStatus status = readBlock(file, headOffset, heads[index]); status != Tarn::eOk)
                return status;
    }
    return in.filerStatus();
}

bool KoDbObjFreeSpaceInfo::isTracked(const KoDbObject& object, std::uint32_t recordSize)
{
    // From 512 bytes on, objects of any class are tracked. Below that the class must be exactly
    // one of the two named, as isA does not match derived classes.
    if (recordSize >= kSmallestListed)
        return true;
    const KoRxClass* aClass = object.isA();
    return (aClass == KoDbLayerIndex::desc() || aClass == KoDbIdBuffer::desc()) && !object.isKindOf(KoDbEntity::desc());
}

} // namespace kodb::zsf
