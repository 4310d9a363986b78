// Looking into drawing files without reading them: their texts, their application history and their differences.

#include <kodb/formats/history/file_util.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/storage/container/paged_container.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "formats/history/save_history.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/app_info.h"
#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using kodb::history::KoHsException;
using kodb::history::KoHsTrie;
using kodb::history::KoHsTrieIterator;

// Also keeps a stream's size within 32 bits, which readAt needs when it narrows the count.
constexpr std::uint64_t kLongestStream = 1740000000;
// The two size words of a record can express 31 bits; readRecord refuses the upper half of that
// range.
constexpr std::uint32_t kLongestObject = 0x3FFFFFFF;

/// An open drawing file of the paged layouts and its streams.
class KoFsByteReader
{
public:
    /// Null unless the file opens as a paged drawing of at least the version.
    static std::unique_ptr<KoFsByteReader> open(const char16_t* name, std::int32_t lowestVersion)
    {
        if (!name)
            return nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name, true, status));
        if (!file || status != Tarn::eOk || file->layoutKind() != 3 || !file->pagedContainer() ||
            static_cast<std::int32_t>(file->version()) < lowestVersion)
            return nullptr;
        // The container stays the property of the file object, so mOwnedContainer is left null and
        // the destructor closes nothing itself. mFile has to live as long as mContainer is used.
        auto streams = std::make_unique<KoFsByteReader>();
        streams->mVersion = file->version();
        streams->mContainer = file->pagedContainer();
        streams->mFile = std::move(file);
        return streams;
    }

    /// The same over a drawing file of the caller's, in the layout of version 27, the only one that a container
    /// opens inside such a file.
    static std::unique_ptr<KoFsByteReader> open(ZsfClientStream* client, std::int32_t lowestVersion)
    {
        std::uint8_t header[64] = {};
        if (!client || !kodb::platform::succeeded(client->seek(0)) ||
            !kodb::platform::succeeded(client->read(header, sizeof header)))
            return nullptr;
        // The header is judged before a container is made, so an unsuitable drawing is refused
        // after reading 64 bytes.
        const kodb::zsf::ParsedHeader parsed = kodb::zsf::parseZsfFileHeader(header, sizeof header);
        // A protected drawing says so in its header; its objects cannot be looked into.
        const std::uint32_t security = kodb::loadLe32(&header[0x18]);
        if (!parsed.known || parsed.kind != kodb::zsf::FileKind::paged || parsed.version != KoDb::kZsf2010 ||
            static_cast<std::int32_t>(parsed.version) < lowestVersion || security != 0)
            return nullptr;
        // Until the move below, a failing return releases the container through its deleter. It is
        // closed only by the destructor, which means only after it opened.
        std::unique_ptr<ZsfPagedContainer, void (*)(ZsfPagedContainer*)> container(
            kodb::zsf::newPagedContainer(parsed.version), releaseContainer);
        if (!container || !kodb::platform::succeeded(container->openOnStream(client, kZsfRead)))
            return nullptr;
        auto streams = std::make_unique<KoFsByteReader>();
        streams->mVersion = parsed.version;
        streams->mContainer = container.get();
        streams->mOwnedContainer = std::move(container);
        return streams;
    }

    // Closes the container before the member's deleter releases it: the body of a destructor runs
    // ahead of the destruction of the members.
    ~KoFsByteReader()
    {
        if (mOwnedContainer)
            (void)mOwnedContainer->close();
    }

    bool has(const char16_t* name)
    {
        ZsfContainerStream* stream = nullptr;
        return kodb::platform::succeeded(mContainer->findStream(name, 0, &stream)) && stream;
    }

    /// A whole stream; false when it is missing or cannot be read.
    bool readWhole(const char16_t* name, std::vector<std::uint8_t>& bytes)
    {
        // An empty stream succeeds with no bytes. After a false result the contents of bytes are
        // not to be used, since the vector may already have been resized.
        ZsfContainerStream* stream = nullptr;
        std::uint64_t size = 0;
        if (!kodb::platform::succeeded(mContainer->findStream(name, 0, &stream)) || !stream ||
            !kodb::platform::succeeded(stream->getSize(&size)) || size > kLongestStream)
            return false;
        bytes.resize(static_cast<std::size_t>(size));
        return readAt(*stream, 0, bytes.data(), bytes.size());
    }

    /// Bytes of the objects stream.
    bool readObjects(std::uint64_t position, void* into, std::size_t count)
    {
        // The stream is looked up on the first call and kept, because this runs two or three times
        // for each object. A failed lookup is tried again on the next call.
        if (!mObjects &&
            (!kodb::platform::succeeded(mContainer->findStream(u"KoDb:KoDbObjects", 0, &mObjects)) || !mObjects))
            return false;
        return readAt(*mObjects, position, into, count);
    }

    /// One object's record: its size words, data and check; false when it does not fit the stream.
    bool readRecord(std::uint64_t position, std::vector<std::uint8_t>& record, std::uint32_t& headBytes)
    {
        std::uint8_t head[4] = {};
        if (!readObjects(position, head, 2))
            return false;
        std::uint32_t size = kodb::loadLe16(&head[0]);
        headBytes = 2;
        // The top bit of the first word announces a second one, which supplies the bits from 15
        // up. Words 0x8005 and 0x0001 give 5 | 1 << 15 = 32773.
        if (size & 0x8000) {
            if (!readObjects(position + 2, head + 2, 2))
                return false;
            size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&head[2])} << 15;
            headBytes = 4;
        }
        if (size == 0 || size > kLongestObject)
            return false;
        // Size words, data and the 2 check bytes stay together: RecordBits steps over the head and
        // leaves out the check, while compareZsfFiles compares whole records.
        record.assign(head, head + headBytes);
        record.resize(headBytes + std::size_t{size} + 2);
        return readObjects(position + headBytes, record.data() + headBytes, std::size_t{size} + 2);
    }

    KoDb::KoDbZsfVersion version() const { return mVersion; }

private:
    static bool readAt(ZsfContainerStream& stream, std::uint64_t position, void* into, std::size_t count)
    {
        std::uint64_t size = 0;
        // The position is tested first so that the subtraction cannot wrap below zero. Testing
        // position + count instead could overflow.
        if (!kodb::platform::succeeded(stream.getSize(&size)) || position > size || count > size - position)
            return false;
        if (count == 0)
            return true;
        if (!kodb::platform::succeeded(stream.seek(static_cast<std::int64_t>(position), 0)))
            return false;
        std::uint32_t length = static_cast<std::uint32_t>(count);
        // A read that succeeds but delivers fewer bytes counts as a failure.
        return kodb::platform::succeeded(stream.read(into, length)) && length == count;
    }

    // Either mFile or mOwnedContainer is set, depending on which open made the reader; mContainer
    // points at the container in both cases and owns nothing.
    std::unique_ptr<kodb::zsf::ZsfFileInt> mFile;
    std::unique_ptr<ZsfPagedContainer, void (*)(ZsfPagedContainer*)> mOwnedContainer{nullptr, releaseContainer};
    ZsfPagedContainer* mContainer = nullptr;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfLater;
    ZsfContainerStream* mObjects = nullptr;
};

/// Where each object lies in the objects stream, by its handle's 8 bytes.
using HandleTable = KoHsTrie<std::uint32_t>;

/// Fills the table from the object map: blocks of a big-endian size, entries of a handle and a position step.
bool readHandleTable(KoFsByteReader& streams, HandleTable& table)
{
    // False means that the map is missing or broken. The table may then hold the entries read so
    // far, and callers give up on it.
    std::vector<std::uint8_t> map;
    if (!streams.readWhole(u"KoDb:Handles", map))
        return false;
    std::size_t at = 0;
    while (at + 2 <= map.size()) {
        // The size counts its own 2 bytes but not the 2 that follow the block. A size of 10 means
        // 8 bytes of entries, and the next block starts 12 bytes after this one. A size below 3
        // leaves no room for entries and ends the map.
        const std::size_t size = std::size_t{map[at]} << 8 | map[at + 1];
        if (size < 3)
            return true;
        const std::size_t end = at + size;
        if (end > map.size())
            return false;
        std::size_t p = at + 2;
        // Both running values start again from 0 in each block, so the first entry of a block
        // carries absolute numbers and the later ones only steps.
        std::uint64_t handle = 0;
        std::int64_t position = 0;
        while (p < end) {
            std::uint64_t step = 0;
            int shift = 0;
            // The handle step is unsigned, 7 bits to a byte with the lowest first, and a set top
            // bit means that more follow. Bytes 0x85 0x01 give 5 + (1 << 7) = 133. The shift limit
            // stops a run of continued bytes.
            while (p < end && shift < 64) {
                const std::uint8_t byte = map[p++];
                step |= std::uint64_t{byte & 0x7Fu} << shift;
                shift += 7;
                if (!(byte & 0x80))
                    break;
            }
            std::int64_t offset = 0;
            shift = 0;
            // The position step is signed. Its last byte holds only 6 value bits, since 0x40 is
            // the sign of the whole number: 0x85 0x41 gives 5 + 128, negated to -133. Objects need
            // not lie in handle order, so steps back are normal.
            while (p < end && shift < 64) {
                const std::uint8_t byte = map[p++];
                if (byte & 0x80) {
                    offset |= std::int64_t{byte & 0x7F} << shift;
                    shift += 7;
                    continue;
                }
                offset |= std::int64_t{byte & 0x3F} << shift;
                if (byte & 0x40)
                    offset = -offset;
                break;
            }
            handle += step;
            position += offset;
            // The table keeps positions in 32 bits, so a sum outside that range would be cut to a
            // wrong place.
            if (position < 0 || position > 0xFFFFFFFFll)
                return false;
            std::uint8_t key[8];
            kodb::history::handleKey(handle, key);
            table.insert(key, 8, static_cast<std::uint32_t>(position));
        }
        at = end + 2;
    }
    return true;
}

/// Reads a record's bit stream, most significant bit first.
class RecordBits
{
public:
    // Positions count in bits from the first data byte, after the size words, and the end lies
    // before the 2 check bytes. The record must have at least those 2 bytes, which readRecord
    // ensures. It is held by reference and must outlive the reader.
    RecordBits(const std::vector<std::uint8_t>& record, std::uint32_t headBytes)
        : mRecord(record), mStart(std::uint64_t{headBytes} * 8), mEnd((record.size() - 2) * 8), mAt(mStart)
    {}
    // Does not check the target; the next call of bits does.
    void seek(std::uint64_t bit) { mAt = mStart + bit; }
    std::uint64_t position() const { return mAt - mStart; }
    std::uint64_t bits(int count)
    {
        // Checked before anything is consumed, so a failed read leaves the position where it was.
        // This is the one bounds check on which all the other reads of the class rest.
        if (mAt + static_cast<std::uint64_t>(count) > mEnd)
            throw KoHsException(20);
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++mAt)
            value = value << 1 | ((mRecord[static_cast<std::size_t>(mAt / 8)] >> (7 - mAt % 8)) & 1);
        return value;
    }
    /// Bytes low first, as the format keeps its raw values.
    std::uint64_t raw(int bytes)
    {
        // Assembled through bits, so that it works at any bit offset: the bytes 0x34 0x12 give
        // 0x1234.
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= bits(8) << (8 * i);
        return value;
    }
    std::uint16_t swapped16() { return static_cast<std::uint16_t>(raw(2)); }
    std::uint32_t swapped32() { return static_cast<std::uint32_t>(raw(4)); }
    std::uint16_t bitShort()
    {
        // A 2-bit prefix picks the form, which makes the common values short: 0 and 256 take 2
        // bits in all, a value that fits a byte takes 10, and others take 18.
        switch (bits(2)) {
        case 0: return swapped16();
        case 1: return static_cast<std::uint16_t>(bits(8));
        case 2: return 0;
        default: return 256;
        }
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(bits(8)); }

private:
    const std::vector<std::uint8_t>& mRecord;
    std::uint64_t mStart;
    std::uint64_t mEnd;
    std::uint64_t mAt;
};

/// The texts of an object's string block, which ends the object's data: a last bit, the block's size before it,
/// and the block before that.
void readStringBlock(RecordBits& in, std::uint64_t dataEnd, std::uint64_t handle, std::uint32_t position,
                     KoHsObjStringNotifier& notifier)
{
    // The block can only be found from the end backwards. With dataEnd 500 and a size of 100, bit
    // 499 is the flag, bits 483 to 498 hold the size, and the texts fill bits 383 to 482.
    if (dataEnd < 1)
        return;
    in.seek(dataEnd - 1);
    if (in.bits(1) != 1 || dataEnd < 17)
        return;
    in.seek(dataEnd - 17);
    std::uint64_t size = in.swapped16();
    std::uint64_t trailer = 17;
    // A long size has a second word in front of the first. First word 0x8010 and second 0x0002
    // give 0x10 | 2 << 15 = 65552 bits, and the trailer grows from 17 to 33.
    if (size & 0x8000) {
        if (dataEnd < 33)
            throw KoHsException(20);
        in.seek(dataEnd - 33);
        size = (size & 0x7FFF) | std::uint64_t{in.swapped16()} << 15;
        trailer = 33;
    }
    // Keeps the start from wrapping below zero in the subtraction that follows.
    if (size + trailer > dataEnd)
        throw KoHsException(20);
    const std::uint64_t start = dataEnd - trailer - size;
    in.seek(start);
    while (in.position() - start < size) {
        std::uint32_t length = in.bitShort();
        // 0xFFFF is no length but a mark that a 32-bit length follows, after 32 bits that are
        // passed over.
        if (length == 0xFFFF) {
            (void)in.bits(32);
            length = in.swapped32();
        }
        if (std::uint64_t{length} * 16 > size - (in.position() - start))
            throw KoHsException(20);
        std::u16string text;
        for (std::uint32_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(in.swapped16()));
        // The position handed on is that of the object in the objects stream, the same for all
        // texts of this block. Empty texts are dropped.
        if (length > 0)
            notifier.foundString(&handle, position, text.c_str());
    }
}

/// The texts of one block of extended data; every other item is stepped over by the size its code gives.
void readExtendedDataBlock(const std::vector<std::uint8_t>& block, std::uint64_t handle,
                           KoHsObjStringNotifier& notifier)
{
    std::size_t at = 0;
    // Called before each access to a value. As at never passes the end of the block, the
    // subtraction cannot wrap.
    const auto need = [&](std::size_t count) {
        if (count > block.size() - at)
            throw KoHsException(20);
    };
    // Each item is the packed byte of its code, then its value.
    constexpr auto packed = kodb::ztx::packedXDataCode;
    using enum kodb::ztx::SharedGroupCode;
    while (at < block.size()) {
        const std::uint8_t code = block[at++];
        switch (code) {
        case packed(kXDataString): {
            need(2);
            // The position reported for these texts is the offset of the length word inside the
            // block, not a place in the objects stream. For an item at the block's start the code
            // is at 0 and the reported position is 1.
            const std::size_t lengthAt = at - 1;
            const std::size_t units = kodb::loadLe16(&block[at]);
            at += 2;
            need(units * 2);
            std::u16string text;
            for (std::size_t i = 0; i < units; ++i, at += 2)
                text.push_back(static_cast<char16_t>(kodb::loadLe16(&block[at])));
            notifier.foundString(&handle, static_cast<std::uint32_t>(lengthAt + 1), text.c_str());
            break;
        }
        case packed(kXDataControlString): need(1), at += 1; break;
        case packed(kXDataLayerName):
        case packed(kXDataHandle):
        case packed(kXDataReal):
        case packed(kXDataDistance):
        case packed(kXDataScaleFactor): need(8), at += 8; break;
        case packed(kXDataBinaryChunk): {
            need(1);
            const std::size_t length = block[at++];
            need(length);
            at += length;
            break;
        }
        case packed(kXDataPoint):
        case packed(kXDataWorldPosition):
        case packed(kXDataWorldDisplacement):
        case packed(kXDataWorldDirection): need(24), at += 24; break;
        case packed(kXDataInteger16): need(2), at += 2; break;
        case packed(kXDataInteger32): need(4), at += 4; break;
        // The size of an unknown item is unknown too, so nothing after it could be found.
        default: throw KoHsException(20);
        }
    }
}

/// The texts of an object's string block and of its extended data.
void readObjectStrings(KoFsByteReader& streams, std::uint64_t handle, std::uint32_t position,
                       KoHsObjStringNotifier& notifier)
{
    std::vector<std::uint8_t> record;
    std::uint32_t headBytes = 0;
    if (!streams.readRecord(position, record, headBytes))
        throw KoHsException(20);
    RecordBits in(record, headBytes);
    (void)in.bitShort(); // the type
    // A size in bits, counted from the same origin as RecordBits::position, so it can be used
    // directly as a place to seek to.
    const std::uint64_t dataEnd = in.bits(32);
    const std::uint64_t afterSize = in.position();
    readStringBlock(in, dataEnd, handle, position, notifier);

    // The extended data follow the object's own handle.
    in.seek(afterSize);
    const std::uint8_t handleLength = in.byte();
    if (handleLength > 8)
        throw KoHsException(20);
    // The handle is already known from the table; its bytes are read only to get past them.
    for (std::uint8_t i = 0; i < handleLength; ++i)
        (void)in.byte();
    while (true) {
        // Blocks follow one another, one for each application, until a size of 0. The size covers
        // only the items, not the application's handle in front of them.
        const std::uint16_t blockSize = in.bitShort();
        if (blockSize == 0)
            break;
        const std::uint8_t applicationBytes = in.byte() & 0x0F;
        for (std::uint8_t i = 0; i < applicationBytes; ++i)
            (void)in.byte();
        // The data are not aligned to bytes at this point, so the block is copied out bit by bit
        // and can then be indexed as plain bytes.
        std::vector<std::uint8_t> block(blockSize);
        for (std::uint8_t& b : block)
            b = in.byte();
        readExtendedDataBlock(block, handle, notifier);
    }
}

/// Reads counted strings of the summary information: a 16-bit unit count with the terminator, then the units.
std::u16string countedString(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    // Advances at past the string. A count of 4 with the units A, B, C and 0 gives "ABC" and moves
    // at by 10 bytes. A count of 0 gives an empty text.
    if (at + 2 > bytes.size())
        throw KoHsException(20);
    const std::size_t count = kodb::loadLe16(&bytes[at]);
    at += 2;
    if (count * 2 > bytes.size() - at)
        throw KoHsException(20);
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i, at += 2)
        text.push_back(static_cast<char16_t>(kodb::loadLe16(&bytes[at])));
    // Cuts at the first zero, which removes the terminator and whatever stands after it.
    if (const std::size_t zero = text.find(u'\0'); zero != std::u16string::npos)
        text.resize(zero);
    return text;
}

void reportSummaryStrings(KoFsByteReader& streams, KoHsObjStringNotifier& notifier)
{
    std::vector<std::uint8_t> bytes;
    if (!streams.readWhole(u"KoDb:SummaryInfo", bytes))
        return;
    try {
        std::size_t at = 0;
        // The texts are gathered first and reported only when the whole stream has parsed, so a
        // damaged stream reports none instead of some.
        std::vector<std::u16string> texts;
        for (int i = 0; i < 8; ++i)
            texts.push_back(countedString(bytes, at));
        at += 24;
        if (at + 2 > bytes.size())
            throw KoHsException(20);
        // Each pair is two counted strings, hence twice the number of reads below.
        const std::size_t pairs = kodb::loadLe16(&bytes[at]);
        at += 2;
        for (std::size_t i = 0; i < 2 * pairs; ++i)
            texts.push_back(countedString(bytes, at));
        // These texts belong to no object, so they go out with a null handle and position 0.
        for (const std::u16string& text : texts)
            if (!text.empty())
                notifier.foundString(nullptr, 0, text.c_str());
    } catch (const KoHsException&) {
        // The properties are a courtesy: the objects' texts still follow.
    }
}

/// The history of a file, from its revision history stream; null without one.
std::unique_ptr<kodb::history::KoHsSaveHistory> readHistory(KoFsByteReader& streams)
{
    // Null covers every reason for having no usable history, a damaged stream included, and makes
    // compareZsfFiles fall back to comparing the objects.
    std::vector<std::uint8_t> bytes;
    if (!streams.readWhole(u"KoDb:RevHistory", bytes))
        return nullptr;
    try {
        kodb::history::KoHsKoFsReader in(std::move(bytes));
        (void)in.readInt32();
        (void)in.readInt32();
        if (in.readInt32() == 0)
            return nullptr;
        if ((static_cast<std::uint32_t>(in.readInt32()) & kodb::history::DrawingHistory::kKeepHistory) == 0)
            return nullptr;
        if (in.readInt32() != 0)
            return nullptr;
        auto history = std::make_unique<kodb::history::KoHsSaveHistory>();
        // The leading integers are plain and only the history after them is coded, so the decoding
        // filer is put over the reader at this point and not sooner.
        kodb::history::KoHsLongRLEInFiler coded(in);
        coded.enable();
        history->read(coded);
        return history;
    } catch (const KoHsException&) {
        return nullptr;
    }
}

/// The differences since the older file's last save, from the newer file's history; false when the histories do
/// not tell (not versions of one drawing, or saved as often).
bool compareByHistory(const kodb::history::KoHsSaveHistory& first, const kodb::history::KoHsSaveHistory& second,
                      KoHsObjDiffNotifier& notifier)
{
    using kodb::history::KoHsChangeSequenceList;
    // The file with fewer saves is taken as the older. Equal counts give no order, and an empty
    // list has no last save to look for.
    const std::int32_t firstCount = first.list.count(), secondCount = second.list.count();
    if (firstCount == secondCount || firstCount == 0 || secondCount == 0)
        return false;
    const bool firstOlder = firstCount < secondCount;
    const kodb::history::KoHsSaveHistory& older = firstOlder ? first : second;
    const kodb::history::KoHsSaveHistory& newer = firstOlder ? second : first;
    // The notifier knows the files by the caller's order, so the older one may be number 1 or 2.
    const std::int32_t olderNumber = firstOlder ? 1 : 2, newerNumber = firstOlder ? 2 : 1;
    const std::int32_t n = older.list.count();
    const kodb::history::KoHsHistoryItem& olderLast = older.list.items.at(n - 1);
    // The newer file must contain the older one's last save at the same index. With 3 and 5 saves,
    // item 2 of both lists must agree in GUID and save number; otherwise the drawings went
    // separate ways and the newer history does not describe the older file.
    const kodb::history::KoHsHistoryItem& same = newer.list.items.at(n - 1);
    if (!(olderLast.versionGuid == same.versionGuid) || olderLast.saveNumber != same.saveNumber)
        return false;
    const std::int32_t since = olderLast.saveNumber;
    const kodb::history::KoHsInstanceMap* objects = newer.findInstanceMap(kodb::history::kObjectsStream);
    if (!objects)
        return true;
    for (KoHsTrieIterator<kodb::history::KoHsInstanceInfo> at(*objects); !at.done(); at.next()) {
        std::int32_t kind = 0, save = 0, previous = 0;
        // The node in the map is the object's latest record. If even that is no later than the
        // older file's last save, the object is the same in both files.
        if (!newer.changes.recordAt(at.value().node, kind, save, previous) || save <= since)
            continue;
        // Every record after the older file's save counts: was the object made since?
        bool addedSince = kind == KoHsChangeSequenceList::kAdded;
        // Follows the records back in time until one that the older file already had. With since 3
        // and records of saves 5, 4 and 2, those of 5 and 4 are looked at and 2 ends the walk. A
        // node of 0 or less ends the chain.
        for (std::int32_t node = previous; node > 0;) {
            std::int32_t earlierKind = 0, earlierSave = 0, before = 0;
            if (!newer.changes.recordAt(node, earlierKind, earlierSave, before) || earlierSave <= since)
                break;
            addedSince = addedSince || earlierKind == KoHsChangeSequenceList::kAdded;
            node = before;
        }
        const std::uint64_t handle = at.keyAsNumber();
        if (kind == KoHsChangeSequenceList::kErased) {
            // An object both made and erased since that save is in neither file, so it is passed
            // over.
            if (!addedSince)
                notifier.difference(olderNumber, &handle, 3);
        } else if (addedSince) {
            notifier.difference(newerNumber, &handle, 2);
        } else {
            // A changed object exists in both files and is reported once for each.
            notifier.difference(1, &handle, 1);
            notifier.difference(2, &handle, 1);
        }
    }
    return true;
}

} // namespace

/// A piecewise string read: the file, its handle table and the place reached.
class KoHsStringReading
{
public:
    std::unique_ptr<KoFsByteReader> streams;
    HandleTable table{0};
    // Walks over table, so it is declared after it and destroyed before it. The whole reading
    // lives on the heap, which keeps the table's address fixed between chunks.
    std::unique_ptr<KoHsTrieIterator<std::uint32_t>> at;
};

// On success the caller owns the reading and has to hand it to readZsfStringsEnd; on failure it is
// null. The summary texts are reported here, before any object's, and may have gone out even when
// the result is false.
bool KoHsUtil::readZsfStringsStart(const char16_t* fileName, KoHsStringReading*& reading,
                                   KoHsObjStringNotifier* notifier)
{
    reading = nullptr;
    if (!notifier)
        return false;
    auto made = std::make_unique<KoHsStringReading>();
    made->streams = KoFsByteReader::open(fileName, 27);
    if (!made->streams)
        return false;
    reportSummaryStrings(*made->streams, *notifier);
    if (!readHandleTable(*made->streams, made->table) || !made->streams->has(u"KoDb:KoDbObjects"))
        return false;
    made->at = std::make_unique<KoHsTrieIterator<std::uint32_t>>(made->table);
    reading = made.release();
    return true;
}

// Handles up to count objects and returns false only when a call finds nothing left. With 250
// objects and a count of 100, three calls return true after 100, 100 and 50 objects, and the
// fourth returns false. A count of 0 or less returns true without moving on.
bool KoHsUtil::readZsfStringsChunk(std::int32_t count, KoHsStringReading* reading, KoHsObjStringNotifier* notifier)
{
    if (!reading || !notifier || !reading->at || reading->at->done())
        return false;
    for (std::int32_t i = 0; i < count && !reading->at->done(); ++i, reading->at->next()) {
        try {
            readObjectStrings(*reading->streams, reading->at->keyAsNumber(), reading->at->value(), *notifier);
        } catch (const KoHsException&) {
            // A damaged object ends its own texts only.
        }
    }
    return true;
}

// Accepts a null reading, and nulls the caller's pointer so that a second call does no harm.
bool KoHsUtil::readZsfStringsEnd(KoHsStringReading*& reading)
{
    delete reading;
    reading = nullptr;
    return true;
}

namespace {

// Takes over the reader, which may be null when the open failed, and so closes the drawing on
// return. Unlike the piecewise reading it reports only the texts of objects.
bool readStringsOf(std::unique_ptr<KoFsByteReader> streams, KoHsObjStringNotifier& notifier)
{
    HandleTable table(0);
    if (!streams || !readHandleTable(*streams, table) || !streams->has(u"KoDb:KoDbObjects"))
        return false;
    for (KoHsTrieIterator<std::uint32_t> at(table); !at.done(); at.next()) {
        try {
            readObjectStrings(*streams, at.keyAsNumber(), at.value(), notifier);
        } catch (const KoHsException&) {
            // A damaged object ends its own texts only.
        }
    }
    return true;
}

} // namespace

bool KoHsUtil::readZsfStrings(ZsfClientStream* drawing, KoHsObjStringNotifier* notifier)
{
    return notifier && readStringsOf(KoFsByteReader::open(drawing, 27), *notifier);
}

bool KoHsUtil::readZsfStrings(const char16_t* fileName, KoHsObjStringNotifier* notifier)
{
    return notifier && readStringsOf(KoFsByteReader::open(fileName, 27), *notifier);
}

bool KoHsUtil::readZsfAppInfoHistory(const char16_t* fileName, KoHsAppInfoNotifier* notifier)
{
    if (!notifier)
        return false;
    std::unique_ptr<KoFsByteReader> streams = KoFsByteReader::open(fileName, 25);
    std::vector<std::uint8_t> bytes;
    if (!streams || !streams->readWhole(u"KoDb:AppInfoHistory", bytes))
        return false;
    // The history starts at its sentinel, looked for within the first 4096 bytes.
    const std::uint8_t* sentinel = kodb::zsf::kAppInfoHistorySentinel;
    // The extra 32 bytes let a sentinel that starts at offset 4096 still fit in the window.
    const std::size_t window = std::min<std::size_t>(bytes.size(), 4096 + 32);
    const auto found =
        std::search(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(window), sentinel, sentinel + 32);
    // The search reports failure by returning the end of its own range, which is the window's end
    // and not that of the bytes.
    if (found == bytes.begin() + static_cast<std::ptrdiff_t>(window))
        return false;
    try {
        kodb::history::KoHsKoFsReader in(bytes, static_cast<std::size_t>(found - bytes.begin()) + 32);
        (void)in.readInt32();
        (void)in.readString();
        const auto count = static_cast<std::uint32_t>(in.readInt32());
        // Every entry takes at least its key and a count.
        if (count > in.bytesLeft() / 18)
            return false;
        notifier->entryCount(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Entries are passed on as they are read, so the notifier may have received some
            // before a damaged one makes the result false.
            std::uint8_t guid[16];
            for (std::uint8_t& byte : guid)
                byte = in.readUInt8();
            const std::u16string text = in.readString();
            notifier->entry(guid, text.c_str());
        }
    } catch (const KoHsException&) {
        return false;
    }
    return true;
}

KoHsUtil::CompareReturnStatus KoHsUtil::compareZsfFiles(const char16_t* fileName1, const char16_t* fileName2,
                                                        KoHsObjDiffNotifier* notifier)
{
    if (!notifier)
        return kCompareFailed;
    std::unique_ptr<KoFsByteReader> first = KoFsByteReader::open(fileName1, 19);
    std::unique_ptr<KoFsByteReader> second = KoFsByteReader::open(fileName2, 19);
    if (!first || !second)
        return kCompareFailed;
    // Histories are consulted only when both files are of this version; any other pair goes
    // straight to the objects.
    if (first->version() == KoDb::kZsf2010 && second->version() == KoDb::kZsf2010) {
        const auto firstHistory = readHistory(*first);
        const auto secondHistory = readHistory(*second);
        // compareByHistory returns false only before its first report, so the comparison below
        // cannot repeat differences already given.
        if (firstHistory && secondHistory && compareByHistory(*firstHistory, *secondHistory, *notifier))
            return kComparedByHistory;
    }
    HandleTable firstTable(0), secondTable(0);
    if (!readHandleTable(*first, firstTable) || !readHandleTable(*second, secondTable) ||
        !first->has(u"KoDb:KoDbObjects") || !second->has(u"KoDb:KoDbObjects"))
        return kCompareFailed;
    KoHsTrieIterator<std::uint32_t> a(firstTable), b(secondTable);
    std::vector<std::uint8_t> recordA, recordB;
    // A merge of two tables, which relies on both iterators giving the handles in ascending order.
    // The side with the smaller handle moves on alone, and equal handles move together. With 10,
    // 12 against 10, 11, 12, handle 11 is seen to be in the second file only.
    while (!a.done() && !b.done()) {
        const std::uint64_t handleA = a.keyAsNumber(), handleB = b.keyAsNumber();
        if (handleB < handleA) {
            notifier->difference(1, &handleB, 3);
            b.next();
        } else if (handleA < handleB) {
            notifier->difference(2, &handleA, 3);
            a.next();
        } else {
            std::uint32_t headA = 0, headB = 0;
            // An unreadable record ends the whole comparison, even though differences may have
            // been reported already.
            if (!first->readRecord(a.value(), recordA, headA) || !second->readRecord(b.value(), recordB, headB))
                return kCompareFailed;
            // The records are compared as raw bytes, size words and check included, without
            // looking at what changed.
            if (recordA != recordB) {
                notifier->difference(1, &handleA, 1);
                notifier->difference(2, &handleB, 1);
            }
            a.next();
            b.next();
        }
    }
    // The walk stops when one table runs out, so at most one of these two loops has work. What
    // remains are handles above the highest of the other file, each reported for the file that
    // holds it.
    for (; !b.done(); b.next()) {
        const std::uint64_t handle = b.keyAsNumber();
        notifier->difference(2, &handle, 2);
    }
    for (; !a.done(); a.next()) {
        const std::uint64_t handle = a.keyAsNumber();
        notifier->difference(1, &handle, 2);
    }
    // Returned for identical files as well; the notifier is then simply never called.
    return kComparedObjects;
}
