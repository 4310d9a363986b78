// Finding object records in the raw bytes of a damaged drawing, and rebuilding its object map from them.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <map>

#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "database/proxies/class_map.h"
#include "formats/recovery/messages.h"
#include "formats/recovery/recovery_state.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/audit_tables.h"

namespace kodb::recovery {
namespace {

constexpr std::uint32_t kReadPiece = 4096;
// Records hold at least a type, a handle and their check.
constexpr std::uint32_t kSmallestRecord = 3;

// The stream layout keeps its objects among the sections of the file itself: its area is the whole file, found
// by probing, since the layout gives no size of its own.
std::uint64_t probedSize(zsf::ZsfFileInt& file)
{
    std::uint8_t byte = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 1;
    while (file.readObjectBytes(high - 1, &byte, 1) == Tarn::eOk && high < (std::uint64_t{1} << 40))
        high *= 2;
    // Every position below low can be read; the one at high - 1 cannot.
    while (low + 1 < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (file.readObjectBytes(middle - 1, &byte, 1) == Tarn::eOk)
            low = middle;
        else
            high = middle;
    }
    return low;
}

// The type and handle at the start of a record's data, as the object reader takes them.
bool readTypeAndHandle(const std::uint8_t* data, std::uint32_t size, KoDb::KoDbZsfVersion version, FoundRecord& found)
{
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.data().writeBytes(data, std::min<std::uint32_t>(size, 32));
    (void)filer.data().seekBits(0);
    std::uint16_t type = 0;
    if (filer.readUInt16(&type) != Tarn::eOk)
        return false;
    if (static_cast<std::int32_t>(version) >= KoDb::kZsf2000)
        (void)filer.data().readBits(32);
    const auto length = static_cast<std::uint8_t>(filer.data().readBits(8));
    if (filer.data().status() != Tarn::eOk || length == 0 || length > 8)
        return false;
    std::uint8_t bytes[8] = {};
    if (filer.data().readBytes(bytes, length) != Tarn::eOk)
        return false;
    KoDbHandle handle;
    handle.setValueBytes(length, bytes);
    if (handle.isNull())
        return false;
    // The length of the extended data follows the handle; it must leave room for the rest of the record.
    std::uint16_t extended = 0;
    if (filer.readUInt16(&extended) != Tarn::eOk || extended >= size)
        return false;
    found.type = type;
    found.handle = handle.value();
    return true;
}

// Thread rule: each thread's own: a scan sets the version of the file it scans and reads it back on its thread.
thread_local KoDb::KoDbZsfVersion gScanVersion = KoDb::kZsfCurrent;

} // namespace

std::vector<std::uint8_t> readObjectsArea(zsf::ZsfFileInt& file)
{
    const std::uint64_t size = file.layoutKind() == 3 ? file.objectsSectionSize() : probedSize(file);
    // An area past what memory can hold is not recovered.
    if (size > (std::uint64_t{1} << 31))
        return {};
    std::vector<std::uint8_t> area(static_cast<std::size_t>(size));
    for (std::uint64_t at = 0; at < size; at += kReadPiece) {
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(kReadPiece, size - at));
        if (file.readObjectBytes(at, area.data() + at, piece) != Tarn::eOk)
            std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(at), piece, std::uint8_t{0});
    }
    gScanVersion = file.version();
    return area;
}

bool isObjectAt(const std::vector<std::uint8_t>& area, std::size_t offset, FoundRecord& found, std::size_t& length,
                const KoRxClassDictionary* classes)
{
    const std::size_t left = area.size() - offset;
    if (left < 2 + kSmallestRecord + 2)
        return false;
    std::uint32_t size = kodb::loadLe16(&area[offset]);
    std::size_t head = 2;
    if ((size & 0x8000) != 0) {
        size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&area[offset + 2])} << 15;
        head = 4;
    }
    if (size < kSmallestRecord || size > left || head + size + 2 > left)
        return false;
    // The type and handle are a few bytes, the checksum the whole record: the cheap test comes first, so that a
    // scan over bytes that hold no records does not sum most of the area at every offset.
    const std::uint8_t* record = area.data() + offset;
    if (!readTypeAndHandle(record + head, size, gScanVersion, found) || (classes && !classes->classOf(found.type)))
        return false;
    const std::uint16_t stored =
        static_cast<std::uint16_t>(record[head + size] | (std::uint16_t{record[head + size + 1]} << 8));
    if (zsf::crc16(record, head + size) != stored)
        return false;
    length = head + size + 2;
    return true;
}

std::vector<FoundRecord> scanObjectRecords(const std::vector<std::uint8_t>& area, std::uint64_t base,
                                           const KoRxClassDictionary* classes, bool& broken)
{
    constexpr std::size_t kChunk = 4096;
    broken = false;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    std::vector<FoundRecord> found;
    int shownPercent = 0;
    std::size_t chunks = 0;
    std::size_t nextChunk = 0;
    for (std::size_t offset = 0; offset < area.size();) {
        if (offset >= nextChunk) {
            // Each chunk tells the share of the area scanned when it grew by a whole percent, and every tenth
            // asks the host whether to go on.
            if (++chunks % 10 == 0 && host && host->userBreak(true)) {
                broken = true;
                return found;
            }
            if (const int percent = static_cast<int>(std::uint64_t{offset} * 100 / area.size());
                offset > 0 && percent != shownPercent) {
                printMessage(msg::recoverRebuildProgress, percent);
                shownPercent = percent;
            }
            nextChunk = offset + kChunk;
        }
        FoundRecord record;
        std::size_t length = 0;
        if (isObjectAt(area, offset, record, length, classes)) {
            record.position = base + offset;
            found.push_back(record);
            offset += length;
        } else {
            ++offset;
        }
    }
    return found;
}

void RecoveryState::noteObject(std::uint16_t type, KoDbObjectId id)
{
    bool isTable = false;
    const AuditTableKind kind = auditTableKindOfType(type, isTable);
    if (kind != AuditTableKind::kNone) {
        const auto slot = static_cast<std::size_t>(kind);
        if (isTable)
            orphanTables[slot] = id;
        else
            recordsByTable[slot].push_back(id);
        return;
    }
    // Dictionaries are looked at again when the named-objects dictionary must be found.
    constexpr std::uint16_t kDictionaryType = 42;
    if (type == kDictionaryType)
        dictionaries.push_back(id);
}

namespace {

// Reads the object map from its section, else from the copy that the contingency data points at. A map that names
// a handle twice cannot be trusted: it answers eDuplicateKey and is made again from the objects.
Tarn::ErrorStatus readStoredObjectMap(RecoveryState& state, KoDbHandleTable& table)
{
    zsf::DrawingFileState& fileState = zsf::fileStateOf(state.database);
    std::vector<std::uint8_t> bytes;
    Tarn::ErrorStatus status = Tarn::eNoInputFiler;
    const bool paged = state.file.layoutKind() == 3;
    const bool present = state.file.hasSection(zsf::Section::handles);
    if (paged && !present)
        printMessage(msg::recoverNoHandleSection);
    bool duplicate = false;
    if (present && (status = state.file.readSection(zsf::Section::handles, bytes)) == Tarn::eOk) {
        fileState.objectMapBlocks.clear();
        status = zsf::readObjectMap(bytes, table, true, fileState.objectMapBlocks, duplicate);
    }
    if (status == Tarn::eOk && duplicate)
        status = Tarn::eDuplicateKey;
    // A map that found no memory is not damaged: the whole recovery lacks it.
    if (status == Tarn::eOutOfMemory)
        return status;
    if (paged && present && status != Tarn::eOk)
        printMessage(msg::recoverHandleTableUnread, static_cast<int>(status));
    if ((status != Tarn::eOk || table.stubCount() == 0) &&
        contingencySection(state.contingency, state.fileBytes, 2, bytes)) {
        bool duplicate = false;
        fileState.objectMapBlocks.clear();
        if ((status = zsf::readObjectMap(bytes, table, true, fileState.objectMapBlocks, duplicate)) == Tarn::eOk &&
            duplicate)
            status = Tarn::eDuplicateKey;
        if (status == Tarn::eOk) {
            printMessage(msg::recoverSectionByContingency, u"object map");
            state.info.errorsFound(1);
            state.info.errorsFixed(1);
        }
    }
    return status;
}

// The map holds the places the objects had when the file was written; a file that moved since has them that much
// further on.
void shiftMovedObjects(KoDbHandleTable& table, std::int64_t shift)
{
    KoDbHandleTableIterator moved(table);
    for (moved.start(); !moved.done(); moved.step()) {
        KoDbStub* stub = moved.stub();
        if (stub->residentObject() || !stub->hasFlag(KoDbStub::kInFile))
            continue;
        const std::int64_t shifted = static_cast<std::int64_t>(stub->targetWord()) + shift;
        stub->setTargetWord(shifted > 0 ? static_cast<std::uint64_t>(shifted) : 0);
        if (shifted <= 0)
            stub->setFlag(KoDbStub::kInFile, false);
    }
}

// The map is missing or damaged: the objects themselves tell where they are.
Tarn::ErrorStatus rebuildObjectMap(RecoveryState& state, KoDbHandleTable& table, Tarn::ErrorStatus status)
{
    printMessage(msg::recoverRebuildingObjectMap, tarnErrorStatusText(status));
    state.mapRebuilt = true;
    state.info.errorsFound(1);
    // What a map that was read in part says of where the objects lie no longer counts.
    KoDbHandleTableIterator unplaced(table);
    for (unplaced.start(); !unplaced.done(); unplaced.step())
        if (KoDbStub* stub = unplaced.stub(); !stub->residentObject()) {
            stub->setFlag(KoDbStub::kInFile, false);
            stub->setTargetWord(0);
        }
    const std::vector<std::uint8_t> area = readObjectsArea(state.file);
    std::map<std::uint64_t, FoundRecord> byHandle;
    bool broken = false;
    const std::vector<FoundRecord> found = scanObjectRecords(area, 0, &kodb::classMapOf(state.database), broken);
    // A break leaves nothing further to read.
    if (broken)
        return Tarn::eZsfNotRecoverable;
    for (const FoundRecord& record : found)
        byHandle[record.handle] = record; // the later copy of a handle holds, as in a map
    printMessage(msg::recoverRebuildCount, static_cast<int>(found.size()));
    printMessage(msg::recoverRebuildDone);
    for (const auto& [handle, record] : byHandle) {
        KoDbStub* stub = nullptr;
        if (const Tarn::ErrorStatus added = table.findOrAdd(stub, KoDbHandle(handle)); added != Tarn::eOk) {
            if (added == Tarn::eOutOfMemory)
                return added;
            continue;
        }
        stub->setFlag(KoDbStub::kInFile, true);
        stub->setFlag(KoDbStub::kFileCopyCurrent, true);
        stub->setTargetWord(record.position);
    }
    state.info.errorsFixed(1);
    return Tarn::eOk;
}

// Every object of the map is recorded by handle and noted by its type; a record that does not read as one is
// counted bad. The progress of the check is told only for a map that was read.
Tarn::ErrorStatus registerMappedObjects(RecoveryState& state, KoDbHandleTable& table, bool mapRead)
{
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(table);
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    KoRxClassDictionary& classes = kodb::classMapOf(state.database);
    if (mapRead)
        printMessage(msg::recoverCheckingObjectMap);
    // A record that the map names counts only when it is whole: its size, type, handle and check agree. One that
    // is not stays where the map puts it, so that loading it drops and reports it as every unreadable object is.
    const std::vector<std::uint8_t> pagedArea =
        state.file.layoutKind() == 3 ? readObjectsArea(state.file) : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t>& area = state.file.layoutKind() == 3 ? pagedArea : state.fileBytes;
    int good = 0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    std::size_t walked = 0;
    for (KoDbStub* stub : stubs) {
        if (++walked % 10 == 0 && host && host->userBreak(true))
            return Tarn::eZsfNotRecoverable;
        const std::uint64_t handle = stub->ownHandle().value();
        state.largestHandle = std::max(state.largestHandle, handle);
        if (stub->residentObject() || !stub->hasFlag(KoDbStub::kInFile))
            continue;
        std::uint16_t type = 0;
        FoundRecord record;
        std::size_t length = 0;
        const std::uint64_t at = stub->targetWord();
        const bool whole = at < area.size() && isObjectAt(area, static_cast<std::size_t>(at), record, length, &classes);
        if (whole)
            type = record.type;
        if (!whole) {
            ++state.badObjects;
        } else {
            ++good;
            if (state.info.registerObject(KoDbHandle(handle), true, classes.classOf(type)) == Tarn::eOutOfMemory)
                return Tarn::eOutOfMemory;
            state.noteObject(type, KoDbObjectId(stub));
        }
        if (mapRead)
            printMessage(msg::recoverCheckProgress, good, static_cast<int>(state.badObjects));
    }
    if (mapRead)
        printMessage(msg::recoverCheckDone);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus recoverObjectMap(RecoveryState& state)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&state.database);
    KoDbHandleTable& table = imp->handleTable();
    const Tarn::ErrorStatus status = readStoredObjectMap(state, table);
    if (status == Tarn::eOutOfMemory)
        return status;
    const bool mapRead = status == Tarn::eOk && table.stubCount() > 0;
    if (mapRead && state.contingency.found && state.contingency.shift != 0)
        shiftMovedObjects(table, state.contingency.shift);
    if (!mapRead)
        if (const Tarn::ErrorStatus rebuilt = rebuildObjectMap(state, table, status); rebuilt != Tarn::eOk)
            return rebuilt;
    if (const Tarn::ErrorStatus registered = registerMappedObjects(state, table, mapRead); registered != Tarn::eOk)
        return registered;
    if (imp->handseed() <= KoDbHandle(state.largestHandle))
        imp->setHandseed(KoDbHandle(state.largestHandle + 1));
    return Tarn::eOk;
}

} // namespace kodb::recovery
