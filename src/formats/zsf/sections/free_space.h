#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbObject;

namespace kodb::zsf {

class ZsfFileInt;

/// The bookkeeping that lets a save into the drawing's own file put records where they fit: the blocks of the
/// objects area that earlier saves freed, in size classes, and a short cache of where large records lie.
///
/// Free blocks lie in the objects area. Each begins with 0, the offset of the older block of its class, the offset
/// of the newer one and its size (four unsigned 32-bit values) and ends with its own offset and 0.
class KoDbObjFreeSpaceInfo
{
public:
    static constexpr std::uint16_t kMostEntries = 256;
    static constexpr std::uint8_t kMostClasses = 255;
    static constexpr std::uint16_t kNoEntry = 0xFFFF;

    struct ClassHead
    {
        std::uint32_t offset = 0;
        std::uint32_t next = 0;
        std::uint32_t previous = 0;
        std::uint32_t size = 0; // 0: the class is empty
    };

    KoDbObjFreeSpaceInfo();

    /// All values back to those of a file written whole; then the cache is emptied, or sorted when keepCache.
    void reset(bool keepCache);
    /// Empties the cache of record places.
    void clearEntries();
    /// Sorts the cache by id, ascending as unsigned numbers, keeping the order of equal ids.
    void sortEntries();

    /// The place of the object's old copy: eKeyNotFound when the sorted part of the cache does not hold it,
    /// eBufferTooSmall when that copy is smaller than size.
    Tarn::ErrorStatus lookup(std::uint64_t id, std::uint32_t size, std::uint32_t& offset) const;
    /// Remembers a record's place; an offset of 0 is not remembered. A full cache overwrites an entry.
    void add(std::uint64_t id, std::uint32_t size, std::uint32_t offset);
    /// Records where a record was just written: the entry of the same id moves there, else one is added.
    void note(std::uint64_t id, std::uint32_t size, std::uint32_t offset);
    /// Takes the head block of a class: eEndOfObject when the class is empty. The next block of the class, read
    /// from the file, becomes the head.
    Tarn::ErrorStatus takeClassHead(ZsfFileInt& file, std::uint8_t index, std::uint32_t& offset, std::uint32_t& size);
    /// Where a record of an object goes: over its old copy, into a freed block, or at the end of the objects
    /// area (end). tracked says whether the record's place is worth remembering.
    enum class Placement { overOldCopy, inFreeBlock, atEnd };
    Tarn::ErrorStatus place(ZsfFileInt& file, std::uint64_t id, bool tracked, std::uint32_t size, std::uint32_t end,
                            std::uint32_t& offset, Placement& where);
    /// Gives the space of a record that moved elsewhere back as free, when it is large enough to be reused.
    Tarn::ErrorStatus release(ZsfFileInt& file, std::uint32_t offset, std::uint32_t size);

    /// The free-space section as the file keeps it.
    std::vector<std::uint8_t> encode() const;
    /// Writes the header and trailer of each class's head block into the objects area.
    Tarn::ErrorStatus writeHeadBlocks(ZsfFileInt& file) const;
    /// Reads the section (and the head blocks from the objects area); the cache is left as it is.
    Tarn::ErrorStatus decode(ZsfFileInt& file, const std::vector<std::uint8_t>& bytes);

    /// Whether the place of an object's record is worth remembering: large records, and the indexes that are
    /// rewritten by most saves.
    static bool isTracked(const KoDbObject& object, std::uint32_t recordSize);
    /// The space a record takes for its data size: its size words and its check.
    static std::uint32_t recordSizeFor(std::uint32_t dataSize) { return dataSize + (dataSize < 32768 ? 4 : 6); }

    /// Free blocks are reused for records of any size (the host asks for incremental saves below 20 percent).
    bool smallPercent = false;
    std::uint32_t wasted = 0;
    std::uint32_t objectCount = 0;
    std::int32_t date[2] = {0, 0};
    std::uint8_t classCount = 4;
    ClassHead heads[kMostClasses];
    std::uint32_t bounds[kMostClasses] = {};

    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> sizes;
    std::uint16_t replacement = 0;
    std::uint16_t sorted = 0;
};

} // namespace kodb::zsf
