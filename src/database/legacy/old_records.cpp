/*
 * Tells whether a valid entity record starts at a given place in a file, and searches a stretch of
 * the file for the first such place. entvalid reads the header, checks kind, flags and lengths,
 * then goes back and compares the checksum; recovent calls it at one offset after another. Both
 * move the file's position. The checksum routines are handed no state of their own, so crcinit,
 * the reads and crcend must run as one uninterrupted series.
 */
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/legacy/old_records.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>

#include "database/legacy/legacy_kinds.h"
#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kFirstKind = 1;
constexpr int kLastKind = 26;
constexpr int kUnusedKind = 10;
constexpr int kSequenceKind = 19;
constexpr int kVertexKind = 14;
constexpr int kLongHeaderKind = 18;
constexpr std::uint8_t kSequenceMark = 0x80;
constexpr std::uint8_t kExtrasFollow = 0x40;
constexpr std::uint8_t kExtraSizeFollows = 0x02;
constexpr std::uint16_t kLongLength = 0x8000;
constexpr std::uint32_t kMaximumExtraSize = 16383;
constexpr std::uint32_t kShortestRecord = 9;
constexpr std::uint32_t kLongestRecord = 2048;
constexpr std::size_t kPiece = 128;

bool readBytes(AFILE* file, void* buffer, std::size_t n)
{
    return file->readAll(buffer, n);
}

bool readWord(AFILE* file, std::uint16_t& word)
{
    std::array<std::uint8_t, 2> bytes{};
    if (!readBytes(file, bytes.data(), bytes.size()))
        return false;
    word = kodb::loadLe16(bytes.data());
    return true;
}

// The length with its extension word, which a set top bit of the length word announces.
bool readLength(AFILE* file, std::uint16_t word, std::uint32_t& length)
{
    length = word;
    if ((word & kLongLength) == 0)
        return true;
    std::uint16_t extension = 0;
    if (!readWord(file, extension))
        return false;
    // The extension counts units of 32768: word 0x8005 with extension 1 gives 5 + 32768 = 32773.
    length = (word & 0x7FFFu) + extension * 32768u;
    return true;
}

bool kindIsKnown(std::uint8_t type, std::uint8_t flags)
{
    const int kind = type & 0x7F;
    if (kind < kFirstKind || kind > kLastKind || kind == kUnusedKind)
        return false;
    // Without the mark every known kind but 19 passes; with it only 14 and 19 do, so 14 is the one
    // kind valid either way.
    if ((flags & kSequenceMark) == 0)
        return kind != kSequenceKind;
    return kind == kVertexKind || kind == kSequenceKind;
}

} // namespace

namespace r12misc {

bool entvalid(AFILE* file, std::int64_t offset)
{
    if (!file || offset < 0 || !file->seek(offset, 0))
        return false;
    std::uint8_t head[2] = {};
    std::uint16_t lengthWord = 0;
    if (!readBytes(file, head, 2) || !readWord(file, lengthWord))
        return false;
    const std::uint8_t type = head[0];
    const std::uint8_t flags = head[1];
    const bool longHeader = (type & 0x7F) == kLongHeaderKind;
    std::uint32_t length = 0;
    std::uint32_t extraSize = 0;
    if (longHeader) {
        // These four bytes are read only to move past them, because the length's extension word
        // comes after them.
        std::uint8_t word[4] = {};
        if (!readBytes(file, word, 4) || !readLength(file, lengthWord, length))
            return false;
    } else {
        std::uint8_t words[4] = {};
        if (!readBytes(file, words, 4) || !readLength(file, lengthWord, length))
            return false;
        if ((flags & kExtrasFollow) != 0) {
            std::uint8_t extras = 0;
            if (!readBytes(file, &extras, 1))
                return false;
            std::uint16_t size = 0;
            if ((extras & kExtraSizeFollows) != 0) {
                if (!readWord(file, size))
                    return false;
                extraSize = size;
            }
        }
    }
    if (!kindIsKnown(type, flags) || extraSize > kMaximumExtraSize)
        return false;
    // The first test keeps the unsigned subtraction from wrapping. The limits cap length at 2048 +
    // 16383 = 18431, so a record with a nonzero extension word never passes. The minimum of 9 also
    // keeps length - 2 below from wrapping.
    if (length < extraSize || length - extraSize < kShortestRecord || length - extraSize > kLongestRecord)
        return false;

    // The record's bytes once more, through the checksum, and the checksum that follows them.
    std::size_t left = longHeader ? ((lengthWord & kLongLength) != 0 ? 10 : 8) : length - 2;
    // The checksum starts at the record's first byte, so the header is read again. A long header
    // has only itself covered, 2 + 2 + 4 = 8 bytes, or 10 with an extension word. Otherwise all
    // but the last two bytes are covered, 38 for a length of 40.
    if (!file->seek(offset, 0))
        return false;
    std::array<std::uint8_t, kPiece> piece{};
    crcinit();
    while (left > 0) {
        const std::size_t take = std::min(left, kPiece);
        if (crcreadBytes(file, piece.data(), take) != take)
            return false;
        left -= take;
    }
    const std::uint16_t computed = crcend();
    std::uint16_t stored = 0;
    return readWord(file, stored) && stored == computed;
}

// Returns 0 with the first valid offset from start up to, but not including, end; on -1 out keeps
// its value.
int recovent(AFILE* file, std::int64_t start, std::int64_t end, std::int64_t& out)
{
    // No record starts past the file's last byte, whatever end a damaged header gives the section: the search
    // stops there, not after hundreds of millions of places that hold nothing.
    if (file)
        end = std::min<std::int64_t>(end, file->size());
    for (std::int64_t at = start; at < end; ++at)
        if (entvalid(file, at)) {
            out = at;
            return 0;
        }
    return -1;
}

void smAbort(int code)
{
    (void)koutPrintf(u"SMIO %d", code);
}

} // namespace r12misc

// Only a record of kNewerObjectKind gives its objectId; for every other kind that member is
// ignored and null comes back.
KoDbObjectId getPostR12Object(const erstruc& record)
{
    return record.kind() == kodb::legacy::kNewerObjectKind ? record.objectId : KoDbObjectId::kNull;
}
