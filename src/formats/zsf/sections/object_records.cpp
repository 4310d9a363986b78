// One object as a record of the objects area: type, handle, extended data and the class's fields in a bit
// stream, its references behind them and, from the 2007 format on, its strings in a block of their own.

#include "formats/zsf/sections/object_records.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_shims.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/filers/binary/filer_writes.h"
#include "database/filers/binary/guarded_reading.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "database/proxies/class_map.h"
#include "database/proxies/proxy_records.h"
#include "formats/history/history_section.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/containers/record_filer.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/free_space.h"
#include "foundation/basics/little_endian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <utility>

namespace kodb::zsf {

namespace {

// Records of at most this size in bytes; the two size words hold 30 bits.
constexpr std::uint32_t kLargestRecord = 0x3FFFFFFF;
// From this version on, the data size in bits stands right behind the type; before it, behind the graphics.
constexpr std::int32_t kFirstVersionWithEarlySize = KoDb::kZsf2000;
// From this version on, strings lie in a block of their own at the end of the data.

// The fixed type numbers of the records that keep no mark of converted strings: applications and MText.
constexpr std::uint16_t kRegAppRecordType = 67;
constexpr std::uint16_t kMTextType = 44;

// The count of the handle's significant bytes, then those bytes, the most significant first: as one field when it
// fits in a word.
void writeHandle(KoDbMemoryBuffer& buffer, const KoDbHandle& handle)
{
    const std::uint64_t value = handle.value();
    const auto length = static_cast<int>((std::bit_width(value) + 7) / 8);
    if (length < 8) {
        buffer.writeBits((std::uint64_t(length) << (8 * length)) | value, 8 + 8 * length);
        return;
    }
    buffer.writeBits(8, 8);
    buffer.writeBits(value, 64);
}

// The type number under which an object is written: a built-in class's fixed number, else the drawing's.
std::int32_t typeNumberOf(const KoDbObject& object, KoDbDatabase* database, KoDb::KoDbZsfVersion version,
                          ObjectRecord& record)
{
    // A class keeps its number in a drawing once it has one. Only classes that are no proxy's are remembered: each
    // proxy answers for the class it stands for.
    const KoRxClass* aClass = object.isA();
    if (database && aClass == record.numberedClass && database == record.numberedIn)
        return record.classNumber;
    if (const std::int32_t proxy = kodb::proxyRecordClassNumber(object, version); proxy != 0)
        return proxy;
    if (!database)
        return 0;
    record.classNumber = kodb::classMapOf(*database).numberFor(aClass);
    const bool proxy = kodb::isZombie(object);
    record.numberedClass = proxy ? nullptr : aClass;
    record.numberedIn = proxy ? nullptr : database;
    return record.classNumber;
}

} // namespace

void appendUsedBytes(KoDbMemoryBuffer& buffer, std::vector<std::uint8_t>& bytes)
{
    const std::uint64_t bits = buffer.bitEnd();
    const std::size_t start = bytes.size();
    const auto whole = static_cast<std::size_t>(bits / 8);
    const int count = static_cast<int>(bits % 8);
    const std::uint8_t padding = count != 0 ? static_cast<std::uint8_t>((1u << (8 - count)) - 1) : 0;
    if (buffer.status() != Tarn::eOk) {
        // A failed buffer gives nothing of what it holds: zeros, and the padding of a last partial byte.
        bytes.resize(start + whole + (count != 0 ? 1 : 0));
        if (count != 0)
            bytes.back() = padding;
        return;
    }
    // Whole bytes are copied from the pages as they stand; the bits after the end in the last byte are padded with
    // ones.
    const auto& pages = buffer.pages();
    for (std::size_t done = 0; done < whole;) {
        const std::size_t take = std::min<std::size_t>(whole - done, KoDbMemoryBuffer::kPageBytes);
        const std::uint8_t* page = pages[done / KoDbMemoryBuffer::kPageBytes].get();
        bytes.insert(bytes.end(), page, page + take);
        done += take;
    }
    if (count != 0) {
        const std::uint8_t last = pages[whole / KoDbMemoryBuffer::kPageBytes][whole % KoDbMemoryBuffer::kPageBytes];
        bytes.push_back(static_cast<std::uint8_t>(last | padding));
    }
    (void)buffer.seekBits(bits);
}

std::vector<std::uint8_t> usedBytes(KoDbMemoryBuffer& buffer)
{
    std::vector<std::uint8_t> bytes;
    appendUsedBytes(buffer, bytes);
    return bytes;
}

namespace {

// The type is the first field of a record's data: two bits that say how its value follows (a raw little-endian
// word, a byte, or none for 0 and 256), read as the filer reads them, most significant bit first. False when the
// data ends before the field does.
bool decodeType(const std::uint8_t* data, std::uint32_t available, std::uint16_t& type)
{
    const std::uint32_t bits = std::uint32_t{data[0]} << 16 | (available > 1 ? std::uint32_t{data[1]} << 8 : 0u) |
                               (available > 2 ? std::uint32_t{data[2]} : 0u);
    switch (bits >> 22) {
    case 0: {
        if (available < 3)
            return false;
        const std::uint32_t raw = (bits >> 6) & 0xFFFF;
        type = static_cast<std::uint16_t>((raw & 0xFF) << 8 | raw >> 8);
        return true;
    }
    case 1:
        if (available < 2)
            return false;
        type = static_cast<std::uint16_t>((bits >> 14) & 0xFF);
        return true;
    case 2: type = 0; return true;
    default: type = 256; return true;
    }
}

} // namespace

// Called for every object of a file while the read looks for a class among them, so the bytes are taken where the
// file holds them in memory, and copied only where it does not.
Tarn::ErrorStatus peekObjectType(ZsfFileInt& file, std::uint64_t position, std::uint16_t& type)
{
    type = 0;
    // The size words (two or four bytes), then the longest form of the type, which takes 18 bits.
    constexpr std::uint32_t kLongestHead = 7;
    std::uint8_t copied[kLongestHead] = {};
    const std::uint8_t* head = file.objectBytesAt(position, kLongestHead);
    std::uint32_t held = kLongestHead;
    if (!head) {
        if (file.readObjectBytes(position, copied, 2) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        held = 2;
        if ((kodb::loadLe16(copied) & 0x8000) != 0) {
            if (file.readObjectBytes(position + 2, copied + 2, 2) != Tarn::eOk)
                return Tarn::eZsfObjectImproperlyRead;
            held = 4;
        }
        head = copied;
    }
    std::uint32_t size = kodb::loadLe16(head);
    std::uint32_t words = 2;
    if ((size & 0x8000) != 0) {
        size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&head[2])} << 15;
        words = 4;
    }
    const std::uint32_t take = size < 3 ? size : 3;
    if (take == 0)
        return Tarn::eZsfObjectImproperlyRead;
    if (head == copied) {
        if (file.readObjectBytes(position + words, copied + held, take) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        head = copied + held;
    } else {
        head += words;
    }
    return decodeType(head, take, type) ? Tarn::eOk : Tarn::eZsfObjectImproperlyRead;
}

std::uint32_t convertedCodePage(const ZsfFileInt& file)
{
    const ZsfFileInt::RecordReadSettings* held = file.heldReadSettings();
    if (held && held->codePageId == file.codePage())
        return held->convertedFrom;
    if (file.codePage() < 0)
        return 0;
    const std::uint32_t source = winCodePageFromId(file.codePage());
    if (source == 0)
        return 0;
    return source != (held ? held->systemCodePage : kodbHostSystemCodePage()) ? source : 0;
}

HeldReadSettings::HeldReadSettings(ZsfFileInt* file)
{
    if (!file || file->heldReadSettings())
        return;
    mSettings.checkCrcs = getPrefsVariable()->checkCrcs;
    mSettings.systemCodePage = kodbHostSystemCodePage();
    // The drawing's code page is worked out once for the records too; a read that finds it changed works it out
    // again.
    mSettings.codePageId = file->codePage();
    mSettings.fileCodePage = mSettings.codePageId >= 0 ? winCodePageFromId(mSettings.codePageId) : 0;
    mSettings.convertedFrom = mSettings.fileCodePage != mSettings.systemCodePage ? mSettings.fileCodePage : 0;
    mFile = file;
    mFile->holdReadSettings(&mSettings);
}

HeldReadSettings::~HeldReadSettings()
{
    if (!mFile)
        return;
    mFile->holdReadSettings(nullptr);
    // The read's filer goes back to be kept for the thread's next read.
    if (mSettings.filer)
        kodb::giveBackMemoryFiler(std::exchange(mSettings.filer, nullptr));
}

void appendRecordSize(std::vector<std::uint8_t>& out, std::uint32_t size)
{
    if (size < 0x8000) {
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        return;
    }
    const auto low = static_cast<std::uint16_t>(0x8000 | (size & 0x7FFF));
    const auto high = static_cast<std::uint16_t>(size >> 15);
    out.push_back(static_cast<std::uint8_t>(low));
    out.push_back(static_cast<std::uint8_t>(low >> 8));
    out.push_back(static_cast<std::uint8_t>(high));
    out.push_back(static_cast<std::uint8_t>(high >> 8));
}

namespace {

// The record's kept filer, or a new one, made as a new filer is: emptied, and its controller as a new filer has it.
// It goes back to the record however the write ends, unless it ran out of memory, which its resets keep.
class RecordFilerLoan
{
public:
    RecordFilerLoan(ObjectRecord& record, KoDbDatabase* database) : mRecord(record), mFiler(std::move(record.filer))
    {
        if (!mFiler) {
            mFiler = std::make_unique<RecordFiler>(database);
            return;
        }
        mFiler->reset();
        mFiler->setDatabase(database);
        mFiler->controller() = KoDbFilerController{.codePage = kodbHostSystemCodePage()};
    }
    ~RecordFilerLoan()
    {
        if (mFiler->data().status() != Tarn::eOutOfMemory)
            mRecord.filer = std::move(mFiler);
    }
    RecordFilerLoan(const RecordFilerLoan&) = delete;
    RecordFilerLoan& operator=(const RecordFilerLoan&) = delete;

    RecordFiler& filer() { return *mFiler; }

private:
    ObjectRecord& mRecord;
    std::unique_ptr<RecordFiler> mFiler;
};

} // namespace

Tarn::ErrorStatus writeObjectRecord(const KoDbObject& object, KoDb::KoDbZsfVersion version, std::int32_t maintenance,
                                    ObjectRecord& record, const ClassRenumbering* renumbering)
{
    KoDbDatabase* database = object.database();
    const auto v = static_cast<std::int32_t>(version);
    std::int32_t type = typeNumberOf(object, database, version, record);
    if (renumbering)
        if (auto renumbered = renumbering->find(type); renumbered != renumbering->end())
            type = renumbered->second;
    if (type <= 0 || type > 0xFFFF)
        return Tarn::eNotThatKindOfClass;

    RecordFilerLoan loan(record, database);
    RecordFiler& filer = loan.filer();
    filer.setVersion(version, static_cast<KoDb::MaintenanceReleaseVersion>(maintenance));
    // A handle of another drawing would name some unrelated object of this one: such a reference goes out as
    // null, and the drawing counts it so that the save can tell the user.
    filer.setCrossDatabaseMode(2);
    KoDbMemoryBuffer& data = filer.data();
    // The head's own fields go into the stream in line.
    kodb::MemoryFilerWrites head(filer);

    (void)head.writeUInt16(static_cast<std::uint16_t>(type));
    std::uint64_t sizeAt = 0;
    if (v >= kFirstVersionWithEarlySize) {
        sizeAt = data.bitPosition();
        data.writeBits(0, 32);
    }
    (void)writeHandle(data, object.objectId().handle());
    // The applications of the extended data stand in the data itself, where the reader looks for them before
    // the handle stream is known; only the references of the fields go to the handle stream.
    if (const KoZoVData* extended = object.imp()->getKoZoVData()) {
        if (const Tarn::ErrorStatus status = extended->zsfOut(&filer); status != Tarn::eOk)
            return status;
    } else {
        (void)head.writeUInt16(0);
    }
    filer.setRecordsReferences(true);
    filer.setHandleStreamMode(true);
    // The entities of classes that modules define carry their graphics in the record, for readers without the
    // module.
    if (object.imp()->isEntity()) {
        if (const KoRxClass* entityClass = object.isA(); entityClass != record.graphicsClass || !entityClass) {
            record.classCarriesGraphics = kodb::mayRecordGraphicsForSave(entityClass);
            record.graphicsClass = entityClass;
        }
        const std::vector<std::uint8_t> graphics =
            record.classCarriesGraphics ? kodb::recordGraphicsForSave(*static_cast<const KoDbEntity*>(&object), version)
                                        : std::vector<std::uint8_t>();
        (void)head.writeBool(!graphics.empty());
        if (!graphics.empty()) {
            data.writeBits(static_cast<std::uint32_t>(graphics.size()), 32);
            data.writeBytes(graphics.data(), static_cast<std::uint32_t>(graphics.size()));
        }
    }
    if (v < kFirstVersionWithEarlySize) {
        sizeAt = data.bitPosition();
        data.writeBits(0, 32);
    }
    if (!KoDb::kodbIsOlderZsfVersion(v))
        filer.startStringStream();
    if (const Tarn::ErrorStatus status = object.zsfOutFields(&filer); status != Tarn::eOk)
        return status;
    if (!KoDb::kodbIsOlderZsfVersion(v))
        if (const Tarn::ErrorStatus status = filer.appendStringStream(); status != Tarn::eOk)
            return status;
    if (filer.filerStatus() != Tarn::eOk)
        return filer.filerStatus();
    if (const std::uint32_t dropped = filer.droppedForeignReferences(); dropped != 0 && database)
        fileStateOf(*database).droppedExternalReferences += dropped;

    const std::uint64_t dataEnd = data.bitPosition();
    if (dataEnd > 0xFFFFFFFFu)
        return Tarn::eOutOfRange;
    if (const Tarn::ErrorStatus status = filer.writeRecordedReferences(); status != Tarn::eOk)
        return status;
    const std::uint64_t end = data.bitPosition();
    (void)data.seekBits(sizeAt);
    data.writeBits(dataEnd, 32);
    (void)data.seekBits(end);
    if (data.status() != Tarn::eOk)
        return data.status();

    const std::uint64_t size = (data.bitEnd() + 7) / 8;
    if (size > kLargestRecord)
        return Tarn::eOutOfRange;
    record.bytes.clear();
    record.bytes.reserve(static_cast<std::size_t>(size) + 6);
    appendRecordSize(record.bytes, static_cast<std::uint32_t>(size));
    appendUsedBytes(data, record.bytes);
    const std::uint16_t crc = crc16(record.bytes.data(), record.bytes.size());
    record.bytes.push_back(static_cast<std::uint8_t>(crc));
    record.bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return Tarn::eOk;
}

namespace {

// Leaves a freshly read object closed, neither new nor changed, and its stub as if it had just come from the file.
void settleReadObject(KoDbObject& object, KoDbStub& stub)
{
    KoDbImpObject& imp = *object.imp();
    imp.setFlag(KoDbImpObject::kNewObject, false);
    imp.setFlag(KoDbImpObject::kFirstClosePending, false);
    imp.setFlag(KoDbImpObject::kUndoRecordingDisabled, false);
    imp.setFlag(KoDbImpObject::kGraphicsModified, false);
    imp.setFlag(KoDbImpObject::kEraseToggled, false);
    imp.setFlag(KoDbImpObject::kModified, false);
    imp.setFlag(KoDbImpObject::kXDataModified, false);
    imp.setFlag(KoDbImpObject::kOwnerAssigned, false);
    imp.setOpenStateBits(0xFF, false);
    // The working block of the read goes back to its pool, cut to what the object uses: a read object is not
    // closed, and would otherwise keep it until its first open ends, each further object taking one of its own.
    imp.trimObjectData();
    stub.setFlag(KoDbStub::kModified, false);
    stub.setFlag(KoDbStub::kTouched, false);
    stub.setFlag(KoDbStub::kFileCopyCurrent, true);
    stub.setFlag(KoDbStub::kInFile, true);
    stub.setFlag(KoDbStub::kReadFromFile, true);
}

} // namespace

namespace {

// Where the file holds the whole record at the position in memory, its bytes, with the length of its size words
// and its size; else null, and the record is gathered piece by piece.
const std::uint8_t* viewRecord(ZsfFileInt& file, std::uint64_t position, std::uint32_t& headBytes, std::uint32_t& size)
{
    std::uint32_t held = 0;
    const std::uint8_t* head = file.heldObjectBytesAt(position, 4, held);
    if (!head)
        return nullptr;
    std::uint32_t words = kodb::loadLe16(head);
    std::uint32_t length = 2;
    if ((words & 0x8000) != 0) {
        words = (words & 0x7FFF) | std::uint32_t{kodb::loadLe16(&head[2])} << 15;
        length = 4;
    }
    if (words == 0)
        return nullptr;
    // Most records lie whole in what the first look-up found.
    const std::uint8_t* record =
        std::uint64_t{length} + words + 2 <= held ? head : file.objectBytesAt(position, length + words + 2);
    if (record) {
        headBytes = length;
        size = words;
    }
    return record;
}

// The record at the position gathered into the buffer: its first headBytes + size + 2 bytes.
Tarn::ErrorStatus gatherRecord(ZsfFileInt& file, std::uint64_t position, std::vector<std::uint8_t>& bytes,
                               std::uint32_t& headBytes, std::uint32_t& size)
{
    // The size words, the data and the check. The first read takes, with the size words, as much of what follows
    // within the objects as a short record needs: most records are short, and every read of the file costs.
    constexpr std::uint32_t kFirstRead = 256;
    std::uint32_t got = 0;
    if (const std::uint64_t objects = file.objectsSectionSize(); objects > position + 4) {
        const auto ahead = static_cast<std::uint32_t>(std::min<std::uint64_t>(kFirstRead, objects - position));
        if (bytes.size() < ahead)
            bytes.resize(ahead);
        if (file.readObjectBytes(position, bytes.data(), ahead) == Tarn::eOk)
            got = ahead;
    }
    if (got == 0) {
        if (bytes.size() < 2)
            bytes.resize(2);
        if (const Tarn::ErrorStatus status = file.readObjectBytes(position, bytes.data(), 2); status != Tarn::eOk)
            return status == Tarn::eEndOfFile ? Tarn::eZsfObjectImproperlyRead : status;
        got = 2;
    }
    size = kodb::loadLe16(bytes.data());
    headBytes = 2;
    if ((size & 0x8000) != 0) {
        if (got < 4) {
            if (bytes.size() < 4)
                bytes.resize(4);
            if (file.readObjectBytes(position + 2, bytes.data() + 2, 2) != Tarn::eOk)
                return Tarn::eZsfObjectImproperlyRead;
            got = 4;
        }
        size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&bytes[2])} << 15;
        headBytes = 4;
    }
    if (size == 0)
        return Tarn::eZsfObjectImproperlyRead;
    // The size comes from the file: the buffer grows piece by piece as the bytes arrive, so that a damaged size
    // costs no more memory than the file holds. The record is the first `total` bytes of the buffer.
    constexpr std::uint32_t kReadPiece = 1u << 16;
    const std::uint64_t total = std::uint64_t{headBytes} + size + 2;
    for (std::uint64_t done = std::min<std::uint64_t>(got, total); done < total;) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(total - done, kReadPiece));
        if (bytes.size() < done + piece)
            bytes.resize(static_cast<std::size_t>(done) + piece);
        if (const Tarn::ErrorStatus status =
                file.readObjectBytes(position + done, bytes.data() + static_cast<std::size_t>(done), piece);
            status != Tarn::eOk)
            return status == Tarn::eEndOfFile ? Tarn::eZsfObjectImproperlyRead : status;
        done += piece;
    }
    return Tarn::eOk;
}

// The filer kept for the reads of drawings, or the one a read of many records holds; it goes back however the
// record's read ends. A held filer that ran out of memory keeps that status through its resets: it is let go.
struct BorrowedFiler
{
    KoDbMemoryZsfFiler* filer = nullptr;
    const ZsfFileInt::RecordReadSettings* held = nullptr;
    ~BorrowedFiler()
    {
        if (!filer)
            return;
        if (!held) {
            kodb::giveBackMemoryFiler(filer);
            return;
        }
        held->filerLent = false;
        if (filer->filerStatus() == Tarn::eOutOfMemory) {
            delete filer;
            held->filer = nullptr;
        }
    }
};

// A filer for one record, reset: the one the read holds where no other record has it, else one of the thread's.
KoDbMemoryZsfFiler* borrowFiler(const ZsfFileInt::RecordReadSettings* settings, BorrowedFiler& borrowed)
{
    if (settings && !settings->filerLent) {
        if (settings->filer)
            settings->filer->reset();
        else
            settings->filer = kodb::takeMemoryFiler();
        if (settings->filer) {
            settings->filerLent = true;
            borrowed.held = settings;
        }
        return borrowed.filer = settings->filer;
    }
    return borrowed.filer = kodb::takeMemoryFiler();
}

// The record at the position, its check tested, handed to a borrowed filer set to the file's version: the size
// words, the data and the check are taken before any other object is read. Gives the length of the size words and
// the size of the data.
Tarn::ErrorStatus takeRecord(ZsfFileInt& file, KoDbDatabase& database, KoDbStub& stub, std::uint64_t position,
                             BorrowedFiler& borrowed, std::uint32_t& headBytes, std::uint32_t& size)
{
    const std::uint8_t* record = viewRecord(file, position, headBytes, size);
    // Where the file does not hold the record in memory, it is gathered into a buffer kept for the reads of the
    // thread; a nested read (an object loaded while another loads, as a proxy's data may make it) takes its own.
    struct KeptBuffer
    {
        std::vector<std::uint8_t> bytes;
        bool inUse = false;
    };
    std::vector<std::uint8_t> own;
    KeptBuffer* held = nullptr;
    struct Release
    {
        KeptBuffer*& held;
        ~Release()
        {
            if (held)
                held->inUse = false;
        }
    } release{held};
    if (!record) {
        // Thread rule: each thread's own kept buffer, which no other thread sees.
        thread_local KeptBuffer kept;
        if (!kept.inUse) {
            held = &kept;
            kept.inUse = true;
        }
        std::vector<std::uint8_t>& bytes = held ? held->bytes : own;
        if (const Tarn::ErrorStatus status = gatherRecord(file, position, bytes, headBytes, size); status != Tarn::eOk)
            return status;
        record = bytes.data();
    }
    const std::size_t recordBytes = std::size_t{headBytes} + size + 2;
    const ZsfFileInt::RecordReadSettings* settings = file.heldReadSettings();
    if (settings ? settings->checkCrcs : getPrefsVariable()->checkCrcs) {
        const std::uint16_t stored =
            static_cast<std::uint16_t>(record[recordBytes - 2] | (std::uint16_t{record[recordBytes - 1]} << 8));
        if (crc16(record, recordBytes - 2) != stored)
            return Tarn::eZsfCRCDoesNotMatch;
    }
    kodb::history::noteReadRecord(database, stub, record, recordBytes);
    if (!borrowFiler(settings, borrowed))
        return Tarn::eOutOfMemory;
    // It comes reset.
    borrowed.filer->setDatabase(&database);
    borrowed.filer->setVersion(file.version(), static_cast<KoDb::MaintenanceReleaseVersion>(file.maintenance()));
    // The texts of the formats before 2007 are in the drawing's code page.
    if (const std::int32_t codePage = file.codePage(); codePage >= 0)
        borrowed.filer->controller().codePage =
            settings && settings->codePageId == codePage ? settings->fileCodePage : winCodePageFromId(codePage);
    borrowed.filer->data().writeBytes(record + headBytes, size);
    return Tarn::eOk;
}

// The head of a record's data: the type, from 2000 on the data's end in bits, and the handle.
Tarn::ErrorStatus readRecordHead(KoDbMemoryZsfFiler& filer, std::int32_t version, std::uint16_t& type,
                                 std::uint32_t& dataEnd, KoDbHandle& handle)
{
    KoDbMemoryBuffer& data = filer.data();
    (void)filer.readUInt16(&type);
    if (version >= kFirstVersionWithEarlySize)
        dataEnd = static_cast<std::uint32_t>(data.readBits(32));
    const auto length = static_cast<std::uint8_t>(data.readBits(8));
    if (data.status() != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    if (length > 8)
        return Tarn::eBrokenHandle;
    // The handle's bytes, the most significant first, are its value as one field.
    const std::uint64_t value = length != 0 ? data.readBits(8 * length) : 0;
    if (data.status() != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    handle = KoDbHandle(value);
    return Tarn::eOk;
}

// One reading of a record's body into an object made for it: the extended data, an entity's graphics, the
// streams' bounds and the class's fields. A record may be read twice, the second time as a proxy.
class RecordBody
{
public:
    RecordBody(KoDbDatabase& database, KoDbStub& stub, std::uint64_t position, KoDbMemoryZsfFiler& filer,
               std::int32_t version, std::uint32_t size, std::uint32_t dataEnd)
        : mDatabase(database), mStub(stub), mPosition(position), mFiler(filer), mData(filer.data()), mVersion(version),
          mTotalBits(std::uint64_t{size} * 8), mDataEnd(dataEnd)
    {}

    Tarn::ErrorStatus readInto(KoDbObject& reading)
    {
        KoDbImpObject& imp = *reading.imp();
        // The object is on its stub while it reads, as its fields resolve references through the database.
        imp.attachToStub(&mStub, false);
        imp.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
        Tarn::ErrorStatus status = Tarn::eOk;
        try {
            status = readExtendedData(imp);
            if (status == Tarn::eOk && imp.isEntity())
                status = readGraphics(reading);
            if (status == Tarn::eOk)
                status = locateStreams();
            if (status == Tarn::eOk)
                status = readFields(reading);
        } catch (...) {
            // A failed allocation leaves the record in the file, as any failed read does, and goes on to the
            // caller; the object that was being read is deleted off its stub.
            backToFile(imp);
            throw;
        }
        if (status != Tarn::eOk)
            backToFile(imp);
        return status;
    }

private:
    // The stub goes back to naming the record in the file.
    void backToFile(KoDbImpObject& imp)
    {
        imp.detachFromStub();
        mStub.setFlag(KoDbStub::kFileCopyCurrent, true);
        mStub.setFlag(KoDbStub::kInFile, true);
        mStub.setTargetWord(mPosition);
    }

    // Extended data come before the fields, behind their length in bytes.
    Tarn::ErrorStatus readExtendedData(KoDbImpObject& imp)
    {
        std::uint16_t extendedLength = 0;
        if (mFiler.readUInt16(&extendedLength) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        if (extendedLength == 0)
            return Tarn::eOk;
        // The set is the read's own until the object holds it, so that a failed allocation on the way frees it.
        auto made = std::make_unique<KoZoVData>(&mDatabase);
        imp.setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(made.get()));
        return made.release()->zsfIn(&mFiler, extendedLength);
    }

    // Graphics kept in an entity's record are skipped, unless a proxy must draw from them.
    Tarn::ErrorStatus readGraphics(KoDbObject& reading)
    {
        bool graphics = false;
        (void)mFiler.readBool(&graphics);
        if (!graphics)
            return Tarn::eOk;
        const std::uint32_t graphicsBytes = static_cast<std::uint32_t>(mData.readBits(32));
        if (mData.status() != Tarn::eOk || std::uint64_t{graphicsBytes} * 8 > mTotalBits - mData.bitPosition())
            return Tarn::eZsfObjectImproperlyRead;
        if (!kodb::isZombie(reading)) {
            (void)mData.seekBits(mData.bitPosition() + std::uint64_t{graphicsBytes} * 8);
            return Tarn::eOk;
        }
        std::vector<std::uint8_t> recorded(graphicsBytes);
        if (mData.readBytes(recorded.data(), graphicsBytes) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        // Graphics that do not hold well-formed records are dropped; the data still come through.
        (void)kodb::takeRecordGraphics(reading, recorded.data(), graphicsBytes);
        return Tarn::eOk;
    }

    // The data's end (behind the graphics before 2000), where the references begin, and from the 2010 format on
    // the string block at the end of the data.
    Tarn::ErrorStatus locateStreams()
    {
        if (mVersion < kFirstVersionWithEarlySize)
            mDataEnd = static_cast<std::uint32_t>(mData.readBits(32));
        if (mData.status() != Tarn::eOk || mDataEnd > mTotalBits || mDataEnd < mData.bitPosition())
            return Tarn::eZsfObjectImproperlyRead;
        mFiler.setDataEndBits(mDataEnd);
        mFiler.setHandleStreamMode(true, mDataEnd);
        if (!KoDb::kodbIsOlderZsfVersion(mVersion) && mFiler.locateStringStream() != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        return Tarn::eOk;
    }

    // The class's own fields, which must end where the references begin (or, with a string block, before it).
    Tarn::ErrorStatus readFields(KoDbObject& reading)
    {
        if (const Tarn::ErrorStatus read = guardedZsfInFields(&reading, &mFiler); read != Tarn::eOk)
            return read;
        if (mFiler.filerStatus() != Tarn::eOk)
            return mFiler.filerStatus();
        const std::uint64_t fieldsEnd = !KoDb::kodbIsOlderZsfVersion(mVersion) ? mFiler.mainDataEndBits() : mDataEnd;
        if (mData.bitPosition() != fieldsEnd)
            return Tarn::eZsfObjectImproperlyRead;
        return Tarn::eOk;
    }

    KoDbDatabase& mDatabase;
    KoDbStub& mStub;
    const std::uint64_t mPosition;
    KoDbMemoryZsfFiler& mFiler;
    KoDbMemoryBuffer& mData;
    const std::int32_t mVersion;
    const std::uint64_t mTotalBits;
    std::uint32_t mDataEnd;
};

// A record whose texts were converted from the drawing's code page: its object keeps under "TarnStringInfo" the
// code page they came from, by which an older format writes them back in it. Applications and MText carry their
// own. From 2007 on, a mark the object already holds stays as it is; before, it names this file's code page.
void markConvertedStrings(KoDbDatabase& database, ZsfFileInt& file, KoDbObject& object, std::uint16_t type)
{
    const std::uint32_t source = convertedCodePage(file);
    if (source == 0 || type == kRegAppRecordType || type == kMTextType)
        return;
    KoDbObjectId application;
    if (findRegisteredApplication(&database, kStringInfoApp, application) != Tarn::eOk) {
        if (!registerAppID(&database, kStringInfoApp) ||
            findRegisteredApplication(&database, kStringInfoApp, application) != Tarn::eOk)
            return;
    }
    KoDbImpObject& imp = *object.imp();
    KoZoVData* data = imp.getKoZoVData();
    if (data && data->blockOf(application) && !KoDb::kodbIsOlderZsfVersion(file.version()))
        return;
    resbuf* mark = koutBuildList(kodb::ztx::kXDataAppName, kStringInfoApp, kodb::ztx::kXDataString, u"MIFCodePage",
                                 kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(source), 0);
    if (!mark)
        return;
    // The set is made apart and then replaces the object's: the application is found through its table, which
    // may be this very object, and whose opening must not see a set of the object's half made.
    auto marked = data ? std::make_unique<KoZoVData>(*data) : std::make_unique<KoZoVData>(&database);
    const Tarn::ErrorStatus status = marked->setFromRbChain(mark, &database, nullptr, false);
    koutRelRb(mark);
    if (status != Tarn::eOk)
        return;
    imp.setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(marked.get()));
    (void)marked.release();
    delete data;
}

// A save into the file that was read may later write the object over its record: the record's place is kept.
void noteRecordSpace(ZsfFileInt& file, KoDbDatabase& database, const KoDbObject& object, const KoDbHandle& handle,
                     std::uint64_t position, std::uint32_t recordSize)
{
    DrawingFileState* state = existingFileStateOf(database);
    if (state && !state->outputInProgress && state->input.get() == &file && position <= 0xFFFFFFFFu &&
        KoDbObjFreeSpaceInfo::isTracked(object, recordSize))
        state->freeSpace.add(handle.value(), recordSize, static_cast<std::uint32_t>(position));
}

} // namespace

Tarn::ErrorStatus readObjectRecord(ZsfFileInt& file, KoDbDatabase& database, KoDbStub& stub, std::uint64_t position,
                                   KoDbObject*& object, bool& handleMatched)
{
    object = nullptr;
    handleMatched = true;
    const auto v = static_cast<std::int32_t>(file.version());

    BorrowedFiler borrowed;
    std::uint32_t size = 0;
    std::uint32_t headBytes = 2;
    if (const Tarn::ErrorStatus status = takeRecord(file, database, stub, position, borrowed, headBytes, size);
        status != Tarn::eOk)
        return status;
    KoDbMemoryZsfFiler& filer = *borrowed.filer;
    (void)filer.data().seekBits(0);

    std::uint16_t type = 0;
    std::uint32_t dataEnd = 0;
    KoDbHandle handle;
    if (const Tarn::ErrorStatus status = readRecordHead(filer, v, type, dataEnd, handle); status != Tarn::eOk)
        return status;

    KoRxClassDictionary& classes = kodb::classMapOf(database);
    KoRxClass* aClass = classes.classOf(type);
    // An object of a class that no loaded module defines is kept as a proxy that writes its record back.
    std::unique_ptr<KoDbObject> made = aClass ? std::unique_ptr<KoDbObject>(KoDbObject::cast(aClass->create()))
                                              : kodb::newProxyForBinaryRecord(database, type);
    if (!made)
        return Tarn::eWrongObjectType;

    const std::uint64_t start = filer.data().bitPosition();
    RecordBody body(database, stub, position, filer, v, size, dataEnd);
    Tarn::ErrorStatus read = body.readInto(*made);
    // An object of a wrapper class stands for a proxy whose data were newer than the file: the record is read
    // again as that proxy, which becomes its real object at once when a module defines the class.
    const bool wrapped = read == Tarn::eMakeMeProxyAndResurrect && !kodb::isZombie(*made);
    // An object that cannot be read as itself here (its module runs reduced) is kept as a proxy of its class.
    const bool demoted = read == Tarn::eMakeMeProxy && !kodb::isZombie(*made);
    if (wrapped || demoted) {
        made = wrapped ? kodb::newProxyForWrappedRecord(made->imp()->isEntity())
                       : kodb::newProxyForBinaryRecord(database, type);
        if (!made)
            return Tarn::eWrongObjectType;
        filer.setHandleStreamMode(false);
        filer.setStringStreamMode(false);
        if (filer.data().seekBits(start) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        read = body.readInto(*made);
    }
    if (read != Tarn::eOk)
        return read;
    if (wrapped)
        made = kodb::resurrectWhileReading(std::move(made));

    // An older format kept the entity's newer properties in its extended data.
    kodb::restoreNewerPropertiesAfterRead(*made, v);
    // What a proxy of the entity kept of the transforms applied to it.
    kodb::applyProxyEntityData(*made);
    handleMatched = handle == stub.ownHandle();
    // A proxy counts its real class itself; an object of a built-in class is not asked.
    if (type >= KoRxClassDictionary::kFirstCustomNumber && !kodb::isZombie(*made))
        classes.countInstance(type);
    settleReadObject(*made, stub);
    markConvertedStrings(database, file, *made, type);
    noteRecordSpace(file, database, *made, handle, position, headBytes + size + 2);
    object = made.release();
    return Tarn::eOk;
}

namespace {

// The references of a record, in the order its object filed them, read without making the object: a filer over
// the record's bytes, positioned at the handle stream.
Tarn::ErrorStatus openHandleStream(ZsfFileInt& file, KoDbDatabase& database, std::uint64_t position,
                                   KoDbMemoryZsfFiler& filer, std::uint16_t& type, bool typeOnly)
{
    const auto v = static_cast<std::int32_t>(file.version());
    std::uint8_t head[4] = {};
    if (file.readObjectBytes(position, head, 2) != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    std::uint32_t size = kodb::loadLe16(head);
    std::uint64_t at = position + 2;
    if ((size & 0x8000) != 0) {
        if (file.readObjectBytes(at, head + 2, 2) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&head[2])} << 15;
        at += 2;
    }
    if (size == 0)
        return Tarn::eZsfObjectImproperlyRead;
    // The size comes from the file: the bytes are taken piece by piece, so that a damaged size fails at the end
    // of the objects rather than costing memory.
    constexpr std::uint32_t kReadPiece = 1u << 16;
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t piece = std::min(size - done, kReadPiece);
        bytes.resize(std::size_t{done} + piece);
        if (file.readObjectBytes(at + done, bytes.data() + done, piece) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        done += piece;
    }
    filer.reset();
    filer.setDatabase(&database);
    filer.setVersion(file.version(), static_cast<KoDb::MaintenanceReleaseVersion>(file.maintenance()));
    KoDbMemoryBuffer& data = filer.data();
    data.writeBytes(bytes.data(), size);
    (void)data.seekBits(0);
    if (filer.readUInt16(&type) != Tarn::eOk)
        return Tarn::eZsfObjectImproperlyRead;
    if (typeOnly)
        return Tarn::eOk;
    const std::uint64_t totalBits = std::uint64_t{size} * 8;
    std::uint32_t dataEnd = 0;
    if (v >= kFirstVersionWithEarlySize) {
        dataEnd = static_cast<std::uint32_t>(data.readBits(32));
    } else {
        // Older records give the end of the data only behind the extended data and the kept graphics.
        const auto length = static_cast<std::uint8_t>(data.readBits(8));
        std::uint8_t skipped[8] = {};
        if (data.status() != Tarn::eOk || length > 8 || data.readBytes(skipped, length) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        std::uint16_t extendedLength = 0;
        if (filer.readUInt16(&extendedLength) != Tarn::eOk)
            return Tarn::eZsfObjectImproperlyRead;
        if (extendedLength != 0) {
            KoZoVData extended(&database);
            if (extended.zsfIn(&filer, extendedLength) != Tarn::eOk)
                return Tarn::eZsfObjectImproperlyRead;
        }
        bool graphics = false;
        (void)filer.readBool(&graphics);
        if (graphics) {
            const auto graphicsBytes = static_cast<std::uint32_t>(data.readBits(32));
            if (data.status() != Tarn::eOk || std::uint64_t{graphicsBytes} * 8 > totalBits - data.bitPosition())
                return Tarn::eZsfObjectImproperlyRead;
            (void)data.seekBits(data.bitPosition() + std::uint64_t{graphicsBytes} * 8);
        }
        dataEnd = static_cast<std::uint32_t>(data.readBits(32));
    }
    if (data.status() != Tarn::eOk || dataEnd > totalBits)
        return Tarn::eZsfObjectImproperlyRead;
    filer.setHandleStreamMode(true, dataEnd);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus peekTypeAndLayer(KoDbStub& stub, std::uint16_t& type, KoDbObjectId& layer, KoDbDatabase& database,
                                   ZsfFileInt* file, bool typeOnly)
{
    type = 0;
    layer = KoDbObjectId();
    KoDbStub* target = stub.forwarded();
    if (!target)
        return Tarn::eInvalidInput;
    // An object in memory answers for itself, and the file is not touched.
    if (target->hasFlag(KoDbStub::kResident)) {
        KoDbObject* object = nullptr;
        if (const Tarn::ErrorStatus status = target->openKoDbObject(object, KoDb::kForRead, true, true, true);
            status != Tarn::eOk)
            return status;
        ObjectRecord numbering;
        type = static_cast<std::uint16_t>(typeNumberOf(*object, &database, KoDb::kZsfCurrent, numbering));
        if (const KoDbEntity* entity = KoDbEntity::cast(object); entity && !typeOnly)
            layer = entity->layerId();
        return object->close();
    }
    if (!file || !target->hasFlag(KoDbStub::kInFile) || target->targetWord() == 0)
        return Tarn::eNoInputFiler;
    KoDbMemoryZsfFiler filer;
    if (const Tarn::ErrorStatus status = openHandleStream(*file, database, target->targetWord(), filer, type, typeOnly);
        status != Tarn::eOk || typeOnly)
        return status;
    // Owner, reactors, extension dictionary, neighbours and colour book come before the layer, and none of them
    // is a layer: the first reference to a layer record is the entity's.
    while (filer.handleStreamHasMore()) {
        std::uint8_t code = 0;
        KoDbObjectId id;
        if (filer.readNextReference(code, id) != Tarn::eOk)
            break;
        if (!id.isNull() && id.objectClass() == KoDbLayerTableRecord::desc()) {
            layer = id;
            return Tarn::eOk;
        }
    }
    return Tarn::eInvalidLayer;
}

} // namespace kodb::zsf
