// The plain stream layout of releases 13 to 2000: a file header with a table of section locators, then the
// sections and the objects one after the other.

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/containers/record_filer.h"
#include "foundation/basics/little_endian.h"

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include <array>
#include <cstring>
#include <utility>

namespace kodb::zsf {

namespace {

// The mark that a save which did not finish leaves at the end of the file: 16 bytes and their complement.
constexpr std::uint8_t kIncompleteSaveSentinel[16] = {0x51, 0x19, 0xEE, 0xD3, 0x53, 0x5E, 0x69, 0x75,
                                                      0xAD, 0x87, 0xEA, 0xFE, 0xF3, 0xA8, 0x39, 0x94};
// Stands at offset 17 of the file header and, low byte first, behind the 13 version bytes of the
// second header. readFileHeader takes the field into the check but does not compare its value.
constexpr std::uint16_t kHeaderMarker = 13595;
// The sentinel before the second file header; its complement follows it.
constexpr std::uint8_t kSecondHeaderSentinel[16] = {0xD4, 0x7B, 0x21, 0xCE, 0x28, 0x93, 0x9F, 0xBF,
                                                    0x53, 0x24, 0x40, 0x09, 0x12, 0x3C, 0xAA, 0x01};
// The table's capacity. locatorOf gives indexes 0 to 5 and recordCountForWrite at most 6, so
// another section with a locator means changing all three together.
constexpr int kLocatorCount = 6;

// One nine-byte record of the table: a number byte, then position and size of four bytes each.
// Sections are found by the record's index, not by its number; a position or size of 0 means that
// the section is absent.
struct Locator
{
    std::uint8_t number = 0;
    std::uint32_t position = 0;
    std::uint32_t size = 0;
};

// The place of a section in the locator table; -1 when the layout keeps it elsewhere or not at all.
int locatorOf(Section section)
{
    switch (section) {
    case Section::header: return 0;
    case Section::classes: return 1;
    case Section::handles: return 2;
    case Section::objFreeSpace: return 3;
    case Section::templateData: return 4;
    case Section::auxHeader: return 5;
    default: return -1;
    }
}

Tarn::ErrorStatus statusOf(kodb::platform::SystemError error)
{
    return error == kodb::platform::SystemError::success ? Tarn::eOk : mapSystemError(error);
}

// Works on one system file, mFile, in one of two ways. Reading begins with openExisting, which
// fills mFileSize, mLocators and mRecordCount; section reads are bounded by them. Writing begins
// with create, which leaves room for the header; sections and objects are then appended at mEnd in
// the order of the calls, and finishWrite puts the header at offset 0 once the locators are known.
// Written positions are absolute file offsets that have to fit in 32 bits.
class StreamFile final : public ZsfFileInt
{
public:
    ~StreamFile() override
    {
        // A close that failed half-way is tried again here; what it throws stays in the destructor.
        try {
            (void)closeFile();
        } catch (...) {
        }
    }

    std::int32_t layoutKind() const override { return 2; }

    /// The status of a file operation, its failure kept as the file's last error.
    Tarn::ErrorStatus noted(kodb::platform::SystemError error)
    {
        // A success leaves an earlier error in place, so mLastError holds the last failure and not
        // the last result.
        if (error != kodb::platform::SystemError::success)
            mLastError = error;
        return statusOf(error);
    }

    Tarn::ErrorStatus openExisting(const std::uint8_t*) override
    {
        std::uint64_t size = 0;
        if (Tarn::ErrorStatus status = noted(mFile.size(size)); status != Tarn::eOk)
            return status;
        // Both calls below measure against mFileSize, so it has to be set before them. The tail is
        // tested first, so mRecoveryMark is set even when readFileHeader refuses the file.
        mFileSize = size;
        mRecoveryMark = endsWithIncompleteSave();
        return readFileHeader();
    }

    Tarn::ErrorStatus create() override
    {
        mLocators = {};
        for (int i = 0; i < kLocatorCount; ++i)
            mLocators[i].number = static_cast<std::uint8_t>(i);
        // Sections start behind the space that finishWrite fills later: 25 + 9 * 5 + 18 = 88 bytes
        // up to R14, 97 with six records. The version has to be set before this call; moving it
        // past R14 afterwards would let the 97-byte header overwrite the first nine bytes of the
        // first section.
        mEnd = headerBytes();
        return Tarn::eOk;
    }

    bool hasSection(Section section) override
    {
        if (section == Section::preview)
            return mPreviewPosition != 0 && mPreviewPosition < mFileSize;
        const int index = locatorOf(section);
        // A file may hold fewer than six records: with three, only indexes 0 to 2 are answered.
        if (index < 0 || index >= mRecordCount)
            return false;
        return mLocators[index].position != 0 && mLocators[index].size != 0;
    }

    Tarn::ErrorStatus readSection(Section section, std::vector<std::uint8_t>& bytes) override
    {
        bytes.clear();
        if (section == Section::preview)
            return readPreview(bytes);
        const int index = locatorOf(section);
        if (index < 0 || index >= mRecordCount)
            return Tarn::eInvalidInput;
        const Locator& locator = mLocators[index];
        // The sum is taken in 64 bits, as two large 32-bit values would wrap to a small one and
        // pass. Testing before the resize also keeps a damaged size from allocating more than the
        // file's length.
        if (std::uint64_t{locator.position} + locator.size > mFileSize)
            return Tarn::eEndOfFile;
        bytes.resize(locator.size);
        return readAt(locator.position, bytes.data(), locator.size);
    }

    Tarn::ErrorStatus writeSection(Section section, const std::vector<std::uint8_t>& bytes) override
    {
        const int index = locatorOf(section);
        const bool preview = section == Section::preview;
        // The preview has index -1 but passes, because its place goes into mPreviewPosition. Up to
        // R14 auxHeader, index 5, is refused, as only five records are written.
        if ((index < 0 || index >= recordCountForWrite()) && !preview)
            return Tarn::eInvalidInput;
        if (std::uint64_t{mEnd} + bytes.size() > 0xFFFFFFFFu)
            return Tarn::eOutOfRange;
        const auto position = static_cast<std::uint32_t>(mEnd);
        if (Tarn::ErrorStatus status = writeAt(position, bytes.data(), bytes.size()); status != Tarn::eOk)
            return status;
        // mEnd and the locator change only after a successful write, so after a failure the next
        // write starts at the same offset. Writing a section twice appends a second copy and
        // points the locator to it; the first copy stays in the file unreferenced.
        mEnd += bytes.size();
        if (preview) {
            mPreviewPosition = position;
        } else {
            mLocators[index].position = position;
            mLocators[index].size = static_cast<std::uint32_t>(bytes.size());
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus readObjectBytes(std::uint64_t position, void* buffer, std::uint32_t count) override
    {
        // Subtracting after the first test avoids the overflow that position + count could have.
        // In a file of 1000 bytes, position 990 with count 20 fails, since only 10 bytes are left.
        if (position > mFileSize || count > mFileSize - position)
            return Tarn::eEndOfFile;
        const Tarn::ErrorStatus status = readAt(position, buffer, count);
        // A failure stays remembered through later good reads until takeObjectReadFailure fetches
        // and clears it. Running past the end is left out and told by the status alone.
        mObjectReadFailed = mObjectReadFailed || (status != Tarn::eOk && status != Tarn::eEndOfFile);
        return status;
    }

    bool takeObjectReadFailure() override { return std::exchange(mObjectReadFailed, false); }

    Tarn::ErrorStatus appendObjectBytes(const void* bytes, std::uint32_t count, std::uint64_t& position) override
    {
        if (std::uint64_t{mEnd} + count > 0xFFFFFFFFu)
            return Tarn::eOutOfRange;
        // The absolute offset that readObjectBytes takes. It is set before the write, so the
        // caller has to go by the status and not by the position.
        position = mEnd;
        if (Tarn::ErrorStatus status = writeAt(mEnd, bytes, count); status != Tarn::eOk)
            return status;
        mEnd += count;
        return Tarn::eOk;
    }

    // Objects lie directly in the file at absolute positions, so there is no objects section to
    // measure or to continue.
    std::uint64_t objectsSectionSize() override { return 0; }
    Tarn::ErrorStatus continueObjects() override { return Tarn::eNotImplementedYet; }
    std::uint64_t sectionBase(Section section) override { return section == Section::preview ? mPreviewPosition : 0; }
    void adoptPreviewPosition(std::uint64_t position) override
    {
        // A position at or behind the end becomes 0, which hasSection takes as no preview.
        mPreviewPosition = position < mFileSize ? static_cast<std::uint32_t>(position) : 0;
    }
    std::uint64_t nextSectionBase() override { return mEnd; }

    // Has to follow the last writeSection, because it stores the locators and the preview position
    // as they stand now. It leaves mEnd alone. The fields must keep the order and widths that
    // readFileHeader expects: 11 + 1 + 1 + 4 + 2 + 1 + 1 + 4 = 25 bytes before the table.
    Tarn::ErrorStatus finishWrite() override
    {
        KoDbFastZsfFiler header;
        header.setVersion(mVersion, mMaintenance);
        const char* magic = zsfVersionMagic(mVersion);
        std::uint8_t start[11] = {};
        std::memcpy(start, magic, std::strlen(magic));
        header.controller().startCrc();
        (void)header.writeBytes(start, sizeof start);
        (void)header.writeUInt8(static_cast<std::uint8_t>(mMaintenance));
        (void)header.writeUInt8(1);
        (void)header.writeUInt32(mPreviewPosition);
        (void)header.writeUInt16(kHeaderMarker);
        (void)header.writeUInt8(static_cast<std::uint8_t>(mCodePage < 0 ? 0 : mCodePage));
        (void)header.writeUInt8(0);
        const int records = recordCountForWrite();
        (void)header.writeInt32(records);
        for (int i = 0; i < records; ++i) {
            (void)header.writeUInt8(mLocators[i].number);
            (void)header.writeUInt32(mLocators[i].position);
            (void)header.writeUInt32(mLocators[i].size);
        }
        // The check is fetched before it is written and then switched off, so that neither its own
        // two bytes nor the sentinel count in it; readFileHeader stops at the same place.
        const std::uint16_t crc = header.controller().crc();
        header.controller().crcOn = 0;
        (void)header.writeUInt16(crc);
        (void)header.writeBytes(kStreamHeaderSentinel, sizeof kStreamHeaderSentinel);
        // The results of the single writes are dropped, so a failure among them is noticed here,
        // before anything reaches the file.
        if (header.filerStatus() != Tarn::eOk)
            return header.filerStatus();
        if (Tarn::ErrorStatus status = writeAt(0, header.bytes().data(), header.bytes().size()); status != Tarn::eOk)
            return status;
        return noted(mFile.flush());
    }

    // Appends a second copy of the header's data with the locators and 14 handles, so the sections
    // have to be written before it. The block is built in memory first, because its size stands at
    // its front and its check behind it.
    Tarn::ErrorStatus writeSecondHeader(const std::uint64_t (&handles)[14]) override
    {
        // The length is not known yet, so 64 KB of room are asked for; at most six locators and 14
        // handles of up to eight bytes need only a few hundred bytes.
        if (std::uint64_t{mEnd} + 0x10000 > 0xFFFFFFFFu)
            return Tarn::eOutOfRange;
        const auto start = static_cast<std::uint32_t>(mEnd);
        RecordFiler block(nullptr);
        block.setVersion(mVersion, static_cast<KoDb::MaintenanceReleaseVersion>(mMaintenance));
        KoDbMemoryBuffer& bits = block.data();
        // Writes the low byte first, at whatever bit the buffer stands, so the fields behind the
        // bit-coded start position need not begin on a byte boundary.
        const auto raw = [&bits](std::uint64_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                bits.writeBits((value >> (8 * i)) & 0xFF, 8);
        };
        raw(0, 4); // the block's size, set below
        (void)block.writeUInt32(start);
        std::uint8_t version[13] = {};
        const char* magic = zsfVersionMagic(mVersion);
        std::memcpy(version, magic, std::strlen(magic));
        version[11] = static_cast<std::uint8_t>(mMaintenance);
        version[12] = 1;
        for (const std::uint8_t byte : version)
            raw(byte, 1);
        raw(kHeaderMarker, 2);
        raw(static_cast<std::uint16_t>(mCodePage < 0 ? 0 : mCodePage), 2);
        const int records = recordCountForWrite();
        raw(static_cast<std::uint32_t>(records), 4);
        for (int i = 0; i < records; ++i) {
            raw(mLocators[i].number, 1);
            raw(mLocators[i].position, 4);
            raw(mLocators[i].size, 4);
        }
        raw(std::size(handles), 4);
        for (std::size_t i = 0; i < std::size(handles); ++i) {
            // The handle's length without its leading zero bytes. 0x1F4 gives length 2 and the
            // bytes 01 F4, high byte first unlike the other fields; a handle of 0 gives length 0
            // and no bytes. The limit of 8 also stops the loop before a shift by 64 bits, which is
            // undefined.
            int length = 0;
            while (length < 8 && (handles[i] >> (8 * length)) != 0)
                ++length;
            raw(static_cast<std::uint32_t>(length), 1);
            raw(i, 1);
            for (int b = length - 1; b >= 0; --b)
                raw(handles[i] >> (8 * b), 1);
        }
        // Fills the last byte with 0 bits: an end at bit 1603 leaves 3 and takes 5 more. usedBytes
        // would put 1 bits there, which would change the last byte and with it the check.
        if (const int partial = static_cast<int>(bits.bitEnd() % 8); partial != 0)
            bits.writeBits(0, 8 - partial);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bits.bitEnd() / 8));
        (void)bits.seekBits(0);
        if (bits.readBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != Tarn::eOk)
            return Tarn::eFilerError;
        // Replaces the four zero bytes at the front, low byte first: 200 becomes C8 00 00 00. It
        // counts the block without sentinels, check and trailer, and has to be set before crc16
        // runs, which covers it.
        const auto size = static_cast<std::uint32_t>(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
        const std::uint16_t crc = crc16(bytes.data(), bytes.size());
        std::vector<std::uint8_t> out(kSecondHeaderSentinel, kSecondHeaderSentinel + 16);
        out.insert(out.end(), bytes.begin(), bytes.end());
        const auto put16 = [&out](std::uint16_t value) {
            out.push_back(static_cast<std::uint8_t>(value));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
        };
        put16(crc);
        if (static_cast<std::int32_t>(mVersion) >= static_cast<std::int32_t>(KoDb::kZsfR14)) {
            // The trailer: the check again and three values of the host's.
            put16(crc);
            std::int32_t product = 0;
            // Without a host the product code is written as 0, so the trailer keeps its eight
            // bytes.
            if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
                product = host->prodcode();
            put16(static_cast<std::uint16_t>(product));
            put16(0);
            put16(0);
        }
        for (const std::uint8_t byte : kSecondHeaderSentinel)
            out.push_back(static_cast<std::uint8_t>(~byte));
        if (Tarn::ErrorStatus status = writeAt(start, out.data(), out.size()); status != Tarn::eOk)
            return status;
        mEnd += out.size();
        return Tarn::eOk;
    }

    Tarn::ErrorStatus readUnknownStreams(std::vector<UnknownStream>&) override { return Tarn::eOk; }
    // The plain stream has nowhere to describe a cipher: only the paged layouts carry protection.
    Tarn::ErrorStatus setStreamCipher(StreamCipher* cipher) override
    {
        return cipher ? Tarn::eSecErrorEncryptingData : Tarn::eOk;
    }
    Tarn::ErrorStatus decipherStreams(StreamCipher&, bool&) override { return Tarn::eSecErrorDecryptingData; }
    Tarn::ErrorStatus createRawStream(const char16_t*, std::uint32_t, ZsfContainerStream*&) override
    {
        return Tarn::eInvalidInput;
    }
    Tarn::ErrorStatus writeUnknownStreams(const std::vector<UnknownStream>& streams) override
    {
        // The layout has no named streams; those read from a paged file do not travel into it.
        return streams.empty() ? Tarn::eOk : Tarn::eNotImplementedYet;
    }

    Tarn::ErrorStatus closeFile() override
    {
        // A file that is not open counts as closed, so the destructor can call this again after an
        // explicit close.
        if (!mFile.isOpen())
            return Tarn::eOk;
        return releaseSystemFile(mFile) == kodb::platform::SystemError::success ? Tarn::eOk : Tarn::eFilerError;
    }

private:
    bool mObjectReadFailed = false;
    int recordCountForWrite() const
    {
        return static_cast<std::int32_t>(mVersion) <= static_cast<std::int32_t>(KoDb::kZsfR14) ? 5 : 6;
    }
    std::uint32_t headerBytes() const { return 25 + 9 * static_cast<std::uint32_t>(recordCountForWrite()) + 2 + 16; }

    Tarn::ErrorStatus readAt(std::uint64_t offset, void* buffer, std::size_t count)
    {
        std::size_t got = 0;
        if (Tarn::ErrorStatus status = noted(mFile.readAt(offset, buffer, count, got)); status != Tarn::eOk)
            return status;
        // Fewer bytes than asked for, without a system error, means the end of the file; the
        // buffer may then be partly filled.
        return got == count ? Tarn::eOk : Tarn::eEndOfFile;
    }

    Tarn::ErrorStatus writeAt(std::uint64_t offset, const void* bytes, std::size_t count)
    {
        std::size_t written = 0;
        if (Tarn::ErrorStatus status = noted(mFile.writeAt(offset, bytes, count, written)); status != Tarn::eOk)
            return status;
        return written == count ? Tarn::eOk : Tarn::eFilerError;
    }

    // The preview has no locator: its size follows its sentinel.
    Tarn::ErrorStatus readPreview(std::vector<std::uint8_t>& bytes)
    {
        if (!hasSection(Section::preview))
            return Tarn::eInvalidInput;
        std::uint8_t head[20];
        // hasSection has made sure that the position lies below mFileSize, so the subtraction
        // cannot wrap.
        if (mFileSize - mPreviewPosition < sizeof head || readAt(mPreviewPosition, head, sizeof head) != Tarn::eOk)
            return Tarn::eEndOfFile;
        const std::uint64_t size = kodb::loadLe32(&head[16]);
        // A size of 1000 needs 1036 bytes: 16 of sentinel, 4 of size, the data and 16 behind it.
        // The caller gets all of them, not the data alone.
        if (size + 20 + 16 > mFileSize - mPreviewPosition)
            return Tarn::eEndOfFile;
        bytes.resize(static_cast<std::size_t>(size + 20 + 16));
        return readAt(mPreviewPosition, bytes.data(), bytes.size());
    }

    bool endsWithIncompleteSave()
    {
        std::uint8_t tail[32];
        // A file too short for the mark, or whose tail cannot be read, counts as incomplete too.
        if (mFileSize < 32 || readAt(mFileSize - 32, tail, 32) != Tarn::eOk)
            return true;
        for (int i = 0; i < 16; ++i)
            if (tail[i] != kIncompleteSaveSentinel[i] ||
                tail[16 + i] != static_cast<std::uint8_t>(~kIncompleteSaveSentinel[i]))
                return false;
        return true;
    }

    Tarn::ErrorStatus readFileHeader()
    {
        // The header is at most 25 bytes, nine for each of its records, a check and the sentinel; its record
        // count is bounded by the file's size before anything is read by it.
        std::uint8_t fixed[25];
        if (readAt(0, fixed, sizeof fixed) != Tarn::eOk)
            return Tarn::eBadZsfHeader;
        KoDbFastZsfFiler header(std::vector<std::uint8_t>(fixed, fixed + sizeof fixed));
        header.controller().startCrc();
        std::uint8_t start[13];
        (void)header.readBytes(start, sizeof start);
        std::uint32_t preview = 0;
        std::uint16_t marker = 0;
        std::uint8_t codePage = 0;
        std::uint8_t zero = 0;
        std::int32_t records = 0;
        (void)header.readUInt32(&preview);
        (void)header.readUInt16(&marker);
        (void)header.readUInt8(&codePage);
        (void)header.readUInt8(&zero);
        (void)header.readInt32(&records);
        // This also refuses negative counts, which the cast below would turn into huge ones.
        if (records < 3)
            return Tarn::eBadZsfHeader;
        const std::uint64_t tableBytes = 9 * static_cast<std::uint64_t>(records) + 2 + 16;
        if (25 + tableBytes > mFileSize)
            return Tarn::eBadZsfHeader;
        std::vector<std::uint8_t> table(static_cast<std::size_t>(tableBytes));
        if (readAt(25, table.data(), table.size()) != Tarn::eOk)
            return Tarn::eBadZsfHeader;
        // The table joins the filer's own buffer, so reading goes on where the fixed part ended
        // and one check runs over both.
        header.bytes().insert(header.bytes().end(), table.begin(), table.end());
        mRecordCount = 0;
        for (std::int32_t i = 0; i < records; ++i) {
            Locator locator;
            (void)header.readUInt8(&locator.number);
            (void)header.readUInt32(&locator.position);
            (void)header.readUInt32(&locator.size);
            // Records behind the sixth are read as well, because the check covers them and its
            // stored value follows them, but they are not kept: a count of 8 gives a table of 90
            // bytes and an mRecordCount of 6.
            if (i < kLocatorCount)
                mLocators[static_cast<std::size_t>(mRecordCount++)] = locator;
        }
        const std::uint16_t computed = header.controller().crc();
        header.controller().crcOn = 0;
        std::uint16_t stored = 0;
        (void)header.readUInt16(&stored);
        std::uint8_t sentinel[16];
        (void)header.readBytes(sentinel, sizeof sentinel);
        if (header.filerStatus() != Tarn::eOk)
            return Tarn::eBadZsfHeader;
        // With the host's preference off a wrong check is let through; the sentinel is compared
        // either way.
        if (getPrefsVariable()->checkCrcs && computed != stored)
            return Tarn::eZsfCRCDoesNotMatch;
        if (std::memcmp(sentinel, kStreamHeaderSentinel, sizeof sentinel) != 0)
            return Tarn::eZsfSentinelDoesNotMatch;
        // Taken over only once the header has passed, whereas mLocators already holds the new
        // records when a header is refused here.
        mPreviewPosition = preview;
        mCodePage = codePage;
        return Tarn::eOk;
    }

    std::array<Locator, kLocatorCount> mLocators{};
    int mRecordCount = 0;
    std::uint32_t mPreviewPosition = 0;
    std::uint64_t mFileSize = 0;
    // The offset of the next append, set by create and moved on only by completed writes.
    std::uint64_t mEnd = 0;
};

} // namespace

ZsfFileInt* makeStreamFile()
{
    // The caller owns the object; deleting it through the base class also closes the file.
    return new StreamFile;
}

} // namespace kodb::zsf
