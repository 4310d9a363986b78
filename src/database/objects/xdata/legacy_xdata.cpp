// The item-by-item access to extended data that older code uses, and the extended data of old-release files.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "geometry/legacy/attached_records.h"
#include "graphics/recording/recording_hooks.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

/// The read position in an extended-data set: a block and the offset of the next item in it, the block's
/// application coming first.
class KoZoVDataIterator
{
public:
    // Only points into the blocks of the set, so it must not be used once those blocks are gone.
    // Functions that empty or replace a handle's set delete the iterator along with it.
    explicit KoZoVDataIterator(const KoZoVData& data) : mBlock(data.first()) {}
    bool done() const { return mBlock == nullptr; }
    const XDataChain* block() const { return mBlock; }
    // A negative offset stands for the application item, which has no bytes of its own in the
    // block's data.
    bool atApplication() const { return mOffset < 0; }
    std::int32_t offset() const { return mOffset; }
    /// Stands on the application item of an application's block; false, at the end, when the set has none.
    bool moveToBlock(KoDbObjectId application)
    {
        // The search runs forward from the current block, so a caller that wants the whole set
        // starts with a fresh iterator.
        while (mBlock && mBlock->application != application)
            mBlock = mBlock->next;
        mOffset = -1;
        return mBlock != nullptr;
    }
    void step(std::int32_t itemBytes)
    {
        // Leaving the application item leads to offset 0 whatever size is given. In a block of 10
        // bytes with items of 3 and 7, the offsets run -1, 0, 3 and then 10, which is the end, so
        // the position becomes -1 in the next block. A block without items is left at once, since
        // 0 already reaches its length.
        mOffset = mOffset < 0 ? 0 : mOffset + itemBytes;
        while (mBlock && mOffset >= mBlock->length) {
            mBlock = mBlock->next;
            mOffset = -1;
        }
    }

private:
    const XDataChain* mBlock;
    std::int32_t mOffset = -1;
};

namespace {

// A legacy record's code: the byte of its extended-data group code in the packed form.
constexpr auto legacyCode = kodb::ztx::packedXDataCode;

// Adding one of these codes to kXDataString gives the group code again, which is how xd_append and
// xd_fromfile fill restype.
enum LegacyCode : std::uint8_t {
    kLegacyText = legacyCode(kodb::ztx::kXDataString),
    kLegacyApplication = legacyCode(kodb::ztx::kXDataAppName),
    kLegacyControl = legacyCode(kodb::ztx::kXDataControlString),
    kLegacyLayer = legacyCode(kodb::ztx::kXDataLayerName),
    kLegacyChunk = legacyCode(kodb::ztx::kXDataBinaryChunk),
    kLegacyHandle = legacyCode(kodb::ztx::kXDataHandle),
    kLegacyFirstPoint = legacyCode(kodb::ztx::kXDataPoint),
    kLegacyLastPoint = legacyCode(kodb::ztx::kXDataWorldDirection),
    kLegacyFirstReal = legacyCode(kodb::ztx::kXDataReal),
    kLegacyLastReal = legacyCode(kodb::ztx::kXDataScaleFactor),
    kLegacyInteger16 = legacyCode(kodb::ztx::kXDataInteger16),
    kLegacyInteger32 = legacyCode(kodb::ztx::kXDataInteger32),
};

// Marks a record as empty. Zero would not do, because xd_cndfrerec treats code 0 as a text whose
// memory it has to free.
constexpr std::uint8_t kNoItem = 127;
// The error number that the host hears of for an entity name that is not valid.
constexpr std::int32_t kInvalidNameError = 2;

// Null when there is no host, so callers pass the result on as a database that may be missing.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Frees what the record holds of its last item and marks it empty.
void clearRecord(xd_rec& record)
{
    xd_cndfrerec(&record);
}

std::uint64_t readHandleBytes(const std::uint8_t* bytes)
{
    // The first byte is the highest: six zero bytes followed by 01 and 2C give 0x12C, which is
    // 300.
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The bytes of the item at an offset of a block, its code byte included; -1 when it does not fit.
std::int32_t itemBytes(const XDataChain& block, std::int32_t offset)
{
    // The size covers the value alone, so the code byte is added: a 4-byte integer takes 5 bytes.
    // A failure is kept at -1, because adding 1 to it would give 0 and look like a readable item.
    const std::int32_t size = packedValueSize(block.data, block.length, offset, false);
    return size < 0 ? -1 : size + 1;
}

} // namespace

namespace xd_cpp {

// Makes sure the handle has a set of its own, filled from its object when that is in memory. A set
// already there is kept as it is, edits included. False comes back only for a null handle; an
// object that is not resident still gives true, with an empty set.
bool pageInXData(xd_handle* handle)
{
    if (!handle)
        return false;
    if (handle->data)
        return true;
    KoDbDatabase* database = handle->object.isNull() ? workingDatabase() : handle->object.database();
    handle->data = new KoZoVData(database);
    // Clears the changed and no-data marks, so callers that want to set a mark do it after paging
    // in.
    handle->flags = 0;
    KoDbObject* object = handle->object.isNull() ? nullptr : handle->object.stub()->residentObject();
    if (!handle->object.isNull() && !object) {
        // The handle lets go of an object that is not in memory and goes on as one without an
        // object.
        handle->object = KoDbObjectId();
        return true;
    }
    // The object's data is assigned into the handle's own set; later changes through the handle go
    // to that set, and nothing here writes them back to the object.
    if (object)
        if (const KoZoVData* own = object->imp()->getKoZoVData())
            *handle->data = *own;
    return true;
}

// Does not page in, so callers do that first. An earlier iterator is dropped, and reading starts
// again at the first block.
bool initIterator(xd_handle* handle)
{
    if (!handle || !handle->data)
        return false;
    delete handle->iterator;
    handle->iterator = new KoZoVDataIterator(*handle->data);
    return true;
}

bool objectInCurZsf(const xd_handle* handle)
{
    // A handle without an object counts as belonging to the working database.
    return handle && (handle->object.isNull() || handle->object.database() == workingDatabase());
}

} // namespace xd_cpp

// Fills the fields without freeing what they held, so the handle must own no set or iterator on
// entry. The new set is empty and already marked as changed.
void xd_open(xd_handle* handle)
{
    if (!handle)
        KODB_FATAL(u"the legacy extended-data layer was given no handle");
    handle->data = new KoZoVData(workingDatabase());
    handle->object = KoDbObjectId();
    handle->iterator = nullptr;
    handle->flags = xd_handle::kChanged;
}

// Frees what the handle owns but not the handle itself. The fields go back to their defaults, so
// closing twice does no harm.
void xd_close(xd_handle* handle)
{
    if (!handle)
        return;
    delete handle->iterator;
    delete handle->data;
    *handle = xd_handle{};
}

void xd_clear(xd_handle* handle)
{
    if (!xd_cpp::pageInXData(handle))
        KODB_FATAL(u"the extended data of a legacy handle could not be paged in");
    handle->data->removeAll();
    // The iterator points into the blocks just removed, so it goes as well; xd_nxti has to run
    // before the next read.
    delete handle->iterator;
    handle->iterator = nullptr;
    handle->flags |= xd_handle::kChanged;
}

// Only a text and a chunk own memory, which must come from malloc. The code must be valid on
// entry, since it decides what is freed; a zeroed record is fine, because it has code 0 and a null
// text, and free ignores null.
void xd_cndfrerec(xd_rec* record)
{
    if (!record)
        return;
    if (record->code == 0)
        std::free(record->value.string.text);
    else if (record->code == 4)
        std::free(record->value.chunk.bytes);
    record->value = {};
    record->code = kNoItem;
}

std::int32_t xd_logical_size(const xd_handle* handle)
{
    return xd_size(handle);
}

std::int32_t xd_size(const xd_handle* handle)
{
    if (!handle || (handle->flags & xd_handle::kNoData))
        return 0;
    // Paging in fills the handle, which is why the const is cast away: asking for the size can
    // load the data.
    if (!xd_cpp::pageInXData(const_cast<xd_handle*>(handle)))
        KODB_FATAL(u"the extended data of a legacy handle could not be paged in");
    return handle->data->r12Size();
}

// Starts a reading pass: it returns 1 and places the iterator, but the record comes back empty,
// and the first item is given by xd_nxt.
int xd_nxti(xd_handle* handle, xd_rec* record)
{
    if (record)
        clearRecord(*record);
    if (!handle || (handle->flags & xd_handle::kNoData))
        return 0;
    if (!xd_cpp::pageInXData(handle))
        KODB_FATAL(u"the extended data of a legacy handle could not be paged in");
    if (handle->data->r12Size() > 0 && !handle->data->isEmpty())
        return xd_cpp::initIterator(handle) ? 1 : 0;
    // With nothing to read the set is freed too, so the next call that pages in takes the data
    // from the object again.
    delete handle->iterator;
    handle->iterator = nullptr;
    delete handle->data;
    handle->data = nullptr;
    return 0;
}

// Gives one item for each call and returns 0 at the end. Each block yields its application first
// and then its items. Whatever the record held is freed at the start, so a caller that wants to
// keep a text must copy it before the next call.
int xd_nxt(xd_handle* handle, xd_rec* record)
{
    if (!record)
        KODB_FATAL(u"the legacy extended-data layer was given no record");
    clearRecord(*record);
    if (!handle || (handle->flags & xd_handle::kNoData) || !handle->data || handle->data->r12Size() < 1)
        return 0;
    if (!handle->iterator)
        KODB_FATAL(u"a legacy extended-data handle was read before xd_nxti");
    KoZoVDataIterator& iterator = *handle->iterator;
    if (iterator.done())
        return 0;
    const XDataChain& block = *iterator.block();
    if (iterator.atApplication()) {
        record->code = kLegacyApplication;
        // The application is given by its place in the table, the form that xd_append takes back.
        record->value.integer = static_cast<std::int16_t>(kodb::recordedTableIndex(block.application));
        iterator.step(0);
        return 1;
    }
    const std::int32_t offset = iterator.offset();
    const std::int32_t bytes = itemBytes(block, offset);
    // This check comes before the fixed-size copies below, so that they read only an item known to
    // fit in the block.
    if (bytes < 0)
        KODB_FATAL(u"an extended-data item that cannot be read");
    const std::uint8_t code = block.data[offset];
    const std::uint8_t* value = block.data + offset + 1;
    record->code = code;
    switch (code) {
    case kLegacyText: {
        std::uint16_t characters = 0;
        // The packed text is a 2-byte count followed by 2 bytes for each character, without a
        // closing zero. "ABC" takes 2 + 6 bytes here and 8 bytes in the record, the added zero
        // included. memcpy is used because the value may stand at an odd address.
        std::memcpy(&characters, value, 2);
        auto* text = static_cast<char16_t*>(std::malloc((characters + 1u) * sizeof(char16_t)));
        if (!text)
            KODB_FATAL(u"no memory for an extended-data text");
        if (characters)
            std::memcpy(text, value + 2, 2u * characters);
        text[characters] = 0;
        record->value.string.text = text;
        break;
    }
    case kLegacyControl: record->value.control = value[0]; break;
    case kLegacyLayer: {
        KoDbObjectId layer;
        // The block stores a layer by its handle, which has to be looked up in the set's database;
        // without a database the id stays null.
        if (KoDbDatabase* database = handle->data->database())
            (void)database->getKoDbObjectId(layer, false, KoDbHandle(readHandleBytes(value)));
        record->value.layer = layer.asValue();
        break;
    }
    case kLegacyChunk: {
        record->value.chunk.length = value[0];
        // An empty chunk still asks for 1 byte, because malloc(0) may return null and would look
        // like a lack of memory.
        record->value.chunk.bytes = static_cast<std::uint8_t*>(std::malloc(value[0] ? value[0] : 1));
        if (!record->value.chunk.bytes)
            KODB_FATAL(u"no memory for an extended-data chunk");
        std::memcpy(record->value.chunk.bytes, value + 1, value[0]);
        break;
    }
    case kLegacyHandle: std::memcpy(record->value.handle, value, 8); break;
    case kLegacyInteger16: std::memcpy(&record->value.integer, value, 2); break;
    case kLegacyInteger32: std::memcpy(&record->value.longInteger, value, 4); break;
    default:
        if (code >= kLegacyFirstPoint && code <= kLegacyLastPoint)
            std::memcpy(record->value.point, value, 24);
        else if (code >= kLegacyFirstReal && code <= kLegacyLastReal)
            std::memcpy(&record->value.real, value, 8);
        else
            KODB_FATAL(u"an extended-data item of an unknown code");
        break;
    }
    // Moves on only after the value has been copied; when this was the block's last item, the next
    // call gives the application of the next block.
    iterator.step(bytes);
    return 1;
}

// Starts a writing pass: the set is emptied and the no-data mark taken off, so that items given to
// xd_append build new contents from the start. Each block has to begin with its application
// record.
void xd_apndi(xd_handle* handle, xd_rec* record)
{
    if (!xd_cpp::pageInXData(handle))
        KODB_FATAL(u"the extended data of a legacy handle could not be paged in");
    if (record)
        clearRecord(*record);
    delete handle->iterator;
    handle->iterator = nullptr;
    handle->data->removeAll();
    handle->flags |= xd_handle::kChanged;
    handle->flags &= ~xd_handle::kNoData;
}

// Uses up the record: its memory is freed and it is marked empty whether the item is accepted or
// refused. The caller must not free the text or chunk again.
Tarn::ErrorStatus xd_append(xd_handle* handle, xd_rec* record)
{
    if (!xd_cpp::pageInXData(handle))
        KODB_FATAL(u"the extended data of a legacy handle could not be paged in");
    if (!record)
        KODB_FATAL(u"the legacy extended-data layer was given no record");
    resbuf item{};
    item.restype = static_cast<std::int16_t>(kodb::ztx::kXDataString + record->code);
    switch (record->code) {
    case kLegacyText:
        item.resval.rstring = record->value.string.text ? record->value.string.text : const_cast<char16_t*>(u"");
        break;
    case kLegacyApplication: {
        // The table index is resolved in the working database, not in the database of the handle's
        // object.
        const KoDbObjectId application = kodb::registeredApplicationAtIndex(workingDatabase(), record->value.integer);
        item.resval.rlname[0] = static_cast<std::int64_t>(application.asValue());
        break;
    }
    case kLegacyControl: item.resval.rint = record->value.control; break;
    case kLegacyLayer:
        // A layer of 0 is a null id and is refused before the set is touched, so the changed mark
        // is not set.
        if (record->value.layer == 0) {
            clearRecord(*record);
            return Tarn::eNullObjectId;
        }
        item.resval.rlname[0] = static_cast<std::int64_t>(record->value.layer);
        break;
    case kLegacyChunk:
        item.resval.rbinary.clen = record->value.chunk.length;
        // The item borrows the record's memory, so the record may be cleared only after
        // appendRawResbuf has run.
        item.resval.rbinary.buf = reinterpret_cast<char*>(record->value.chunk.bytes);
        break;
    case kLegacyHandle: std::memcpy(item.resval.rlname, record->value.handle, 8); break;
    case kLegacyInteger16: item.resval.rint = record->value.integer; break;
    case kLegacyInteger32: item.resval.rlong = record->value.longInteger; break;
    default:
        if (record->code >= kLegacyFirstPoint && record->code <= kLegacyLastPoint)
            std::memcpy(item.resval.rpoint, record->value.point, 24);
        else
            item.resval.rreal = record->value.real;
        break;
    }
    const Tarn::ErrorStatus status = handle->data->appendRawResbuf(item);
    handle->flags |= xd_handle::kChanged;
    clearRecord(*record);
    return status;
}

int xd_apnd(xd_handle* handle, xd_rec* record)
{
    return xd_append(handle, record) == Tarn::eOk ? 1 : 0;
}

int ccode_to_str(xd_rec* record)
{
    static const char16_t* const kTexts[] = {u"{", u"}", u"{POLY"};
    // Control codes 0, 1 and 2 stand for the three texts; a higher one returns 0 and leaves the
    // record alone.
    if (!record || record->value.control > 2)
        return 0;
    const char16_t* text = kTexts[record->value.control];
    // At most 8 wide characters fit the value.
    char16_t written[8] = {};
    // Stops at 7 characters so that the last place stays zero and closes the text.
    for (int i = 0; i < 7 && text[i]; ++i)
        written[i] = text[i];
    // The text overwrites the control code in the value, so the conversion works once for a
    // record.
    std::memcpy(&record->value, written, sizeof written);
    return 1;
}

namespace {

// The bytes of a legacy file's extended data, no more than the size it gives, read through the checksum.
struct LegacyXDataInput
{
    AFILE* file;
    std::int32_t size;

    bool take(void* bytes, std::size_t count)
    {
        // The request is checked against what is left before anything is read. With 3 bytes left,
        // taking 1 leaves 2, and asking for 8 then fails without touching the file.
        if (static_cast<std::int64_t>(count) > size)
            return false;
        size -= static_cast<std::int32_t>(count);
        return crcreadBytes(file, bytes, count) == count;
    }
};

// The value of one item after its code. A text or a chunk of bytes is held in text or bytes, which the item
// points into.
Tarn::ErrorStatus readLegacyValue(LegacyXDataInput& input, std::uint8_t code, KoDbDatabase* database, resbuf& item,
                                  std::vector<std::uint8_t>& bytes, std::u16string& text)
{
    switch (code) {
    case kLegacyText:
    case kLegacyChunk: {
        // The file gives the length of a text in one byte, so at most 255 characters, unlike the
        // 2-byte count of the packed form.
        std::uint8_t length = 0;
        if (!input.take(&length, 1))
            return Tarn::eFilerError;
        bytes.resize(length);
        if (length && !input.take(bytes.data(), length))
            return Tarn::eFilerError;
        if (code == kLegacyText) {
            // Each byte becomes one character of the same value, so E9 becomes U+00E9; no code
            // page is applied.
            text.assign(bytes.begin(), bytes.end());
            item.resval.rstring = text.data();
        } else {
            item.resval.rbinary.clen = length;
            item.resval.rbinary.buf = reinterpret_cast<char*>(bytes.data());
        }
        return Tarn::eOk;
    }
    case kLegacyControl:
        if (!input.take(&item.resval.rint, 1))
            return Tarn::eFilerError;
        item.resval.rint &= 0xFF;
        return Tarn::eOk;
    case kLegacyLayer: {
        std::int16_t index = 0;
        if (!input.take(&index, 2))
            return Tarn::eFilerError;
        item.resval.rlname[0] = static_cast<std::int64_t>(kodb::recordedTableId(index, true, database).asValue());
        return Tarn::eOk;
    }
    case kLegacyHandle: return input.take(item.resval.rlname, 8) ? Tarn::eOk : Tarn::eFilerError;
    case kLegacyInteger16: return input.take(&item.resval.rint, 2) ? Tarn::eOk : Tarn::eFilerError;
    case kLegacyInteger32: return input.take(&item.resval.rlong, 4) ? Tarn::eOk : Tarn::eFilerError;
    default:
        if (code >= kLegacyFirstPoint && code <= kLegacyLastPoint)
            return input.take(item.resval.rpoint, 24) ? Tarn::eOk : Tarn::eFilerError;
        if (code >= kLegacyFirstReal && code <= kLegacyLastReal)
            return input.take(&item.resval.rreal, 8) ? Tarn::eOk : Tarn::eFilerError;
        return Tarn::eInvalidInput;
    }
}

} // namespace

// Replaces the handle's set with items from the file until exactly size bytes are used, code bytes
// included. An application item of 3 bytes and the text "ABC" of 5 make a size of 8. After an
// error the handle keeps the items read so far.
Tarn::ErrorStatus xd_fromfile(xd_handle* handle, AFILE* file, std::int32_t size, std::int32_t, bool noCrcInit,
                              KoDbGlobals*)
{
    if (!handle || !file || size < 0)
        return Tarn::eInvalidInput;
    // With noCrcInit the checksum goes on from what the caller has already read.
    if (!noCrcInit)
        crcinit();
    delete handle->iterator;
    handle->iterator = nullptr;
    delete handle->data;
    KoDbDatabase* database = workingDatabase();
    handle->data = new KoZoVData(database);
    handle->flags |= xd_handle::kChanged;
    LegacyXDataInput input{file, size};
    // Each block starts with its application, by its place in the table; an item before the first is refused.
    bool haveBlock = false;
    while (input.size > 0) {
        std::uint8_t code = 0;
        if (!input.take(&code, 1))
            return Tarn::eFilerError;
        resbuf item{};
        item.restype = static_cast<std::int16_t>(kodb::ztx::kXDataString + code);
        // Declared outside readLegacyValue because the item points into them until appendRawResbuf
        // has run.
        std::vector<std::uint8_t> bytes;
        std::u16string text;
        if (code == kLegacyApplication) {
            std::int16_t index = 0;
            if (!input.take(&index, 2))
                return Tarn::eFilerError;
            const KoDbObjectId application = kodb::registeredApplicationAtIndex(database, index);
            if (application.isNull())
                return Tarn::eRegappIdNotFound;
            item.resval.rlname[0] = static_cast<std::int64_t>(application.asValue());
            haveBlock = true;
        } else if (!haveBlock) {
            return Tarn::eInvalidInput;
        } else if (const Tarn::ErrorStatus read = readLegacyValue(input, code, database, item, bytes, text);
                   read != Tarn::eOk) {
            return read;
        }
        if (const Tarn::ErrorStatus status = handle->data->appendRawResbuf(item); status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

std::int32_t kodbXdSize(const resbuf* chain, std::int32_t* size, KoDbDatabase* database)
{
    if (!chain || !size)
        return RTERROR;
    // A chain may begin with the marker that introduces extended data; the set is built from the
    // item after it.
    if (chain->restype == kodb::ztx::kExtendedDataStart)
        chain = chain->rbnext;
    if (!database)
        database = workingDatabase();
    // The size comes from building a temporary set, so a chain that the set refuses gives RTERROR
    // and leaves size unwritten.
    KoZoVData data(database);
    if (data.setFromRbChain(chain, database, nullptr, false) != Tarn::eOk)
        return RTERROR;
    *size = data.r12Size();
    return RTNORM;
}

namespace {

// The application whose block the two functions below look for, in the working database.
bool findTarnApplication(KoDbObjectId& id)
{
    return kodb::findRegisteredApplication(workingDatabase(), u"TARN", id) == Tarn::eOk && !id.isNull();
}

} // namespace

// On success the iterator stands on the first item after the application, so the next xd_nxt gives
// that item and not the application.
int xd_seek_to_regapp(xd_handle* handle, std::int32_t)
{
    // Also pages the data in, which initIterator depends on.
    if (xd_size(handle) < 1)
        return 0;
    KoDbObjectId tarn;
    if (!xd_cpp::initIterator(handle) || !findTarnApplication(tarn))
        return 0;
    KoZoVDataIterator& iterator = *handle->iterator;
    if (!iterator.moveToBlock(tarn))
        return 0;
    // Remembered because a block without items makes step move on to the next one; the comparison
    // below then gives 0.
    const XDataChain* block = iterator.block();
    iterator.step(0);
    return !iterator.done() && iterator.block() == block ? 1 : 0;
}

int xd_copy_except(xd_handle* source, xd_handle* destination, std::int32_t)
{
    if (!xd_cpp::pageInXData(source) || !xd_cpp::pageInXData(destination))
        return 0;
    KoDbObjectId tarn;
    // Without the application in the working database nothing is copied, and the result is 0.
    if (!findTarnApplication(tarn))
        return 0;
    if (destination->data->copyWithExclusion(*source->data, tarn) != Tarn::eOk)
        return 0;
    destination->flags |= xd_handle::kChanged;
    return 1;
}

std::int32_t kodbXdRoom(const std::int64_t name[2], std::int32_t* room)
{
    constexpr std::int32_t kRoom = 16383;
    if (!name || !room)
        return RTERROR;
    // A name that is not valid is an error that the host is told of, while a valid name whose
    // object cannot be opened gives RTNORM with a room of -1.
    if (!kodbValKey(name)) {
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            if (TarnInternalServices* internal = host->tarnInternalServices())
                internal->setErrorNumber(kInvalidNameError);
        return RTERROR;
    }
    KoDbObjectId id;
    KoDbObject* object = nullptr;
    if (kodbGetObjectId(id, name) != Tarn::eOk || kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk) {
        *room = -1;
        return RTNORM;
    }
    // The set belongs to the object, so it is measured before the close. A size of 383 leaves a
    // room of 16000, and an object without extended data has the full 16383.
    const KoZoVData* data = object->imp()->getKoZoVData();
    *room = kRoom - (data ? data->r12Size() : 0);
    (void)object->close();
    return RTNORM;
}

namespace kodb {

// The number is the address of a handle made with new, and it must not be used afterwards. The
// handle is closed first, since deleting it alone is not relied on to free its set and iterator; 0
// gives a null handle, and nothing happens.
void releaseLegacyRecord(std::uint64_t attached)
{
    auto* handle = reinterpret_cast<xd_handle*>(static_cast<std::uintptr_t>(attached));
    xd_close(handle);
    delete handle;
}

} // namespace kodb

// The counter goes in and out: it is put into the database before the replacement is made and read
// back after, so the caller can pass it to the next call. Without a database implementation it is
// left unchanged and the id is null.
KoDbObjectId kodbGetReplacementRegApp(KoDbDatabase* database, std::int32_t& counter)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return KoDbObjectId::kNull;
    // The database keeps the count of its reads; this one runs from the caller's.
    imp->replacementApplicationCounter() = counter;
    const KoDbObjectId id = kodb::replacementApplication(database);
    counter = imp->replacementApplicationCounter();
    return id;
}
