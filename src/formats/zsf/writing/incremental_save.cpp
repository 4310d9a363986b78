// The incremental save: only what changed since the file was written goes into a copy of it, which then takes
// its place.

#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/formats/zsf/save.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/system/machine.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "database/core/database_imp.h"
#include "database/filers/id_ref_queue.h"
#include "database/proxies/proxy_records.h"
#include "database/undo/undo_controller_imp.h"
#include "formats/history/history_section.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/free_space.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/sections.h"
#include "formats/zsf/writing/save_driver.h"
#include "foundation/basics/little_endian.h"
#include "operations/cloning/wblock.h"

#include <atomic>
#include <map>
#include <memory>

namespace kodb::zsf {

using kodb::platform::FileReplacement;

namespace {

// Beyond these the whole file is written again.
constexpr std::uint32_t kMostChangedObjects = 25000;
constexpr double kLargestChangedShare = 0.2;
constexpr double kLargestGrowth = 0.2;

std::u16string backupNameOf(const std::u16string& target)
{
    std::u16string name = target;
    const std::size_t dot = name.find_last_of(u'.');
    const std::size_t slash = name.find_last_of(u"/\\");
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        name.erase(dot);
    return name + u".bak";
}

bool fileExists(const std::u16string& name)
{
    kodb::platform::File probe;
    return probe.open(name, kodb::platform::FileAccess::none, kodb::platform::FileShare::readWrite,
                      kodb::platform::FileDisposition::openExisting) == kodb::platform::SystemError::success;
}

/// The size a record takes in the objects area, read from its size words.
Tarn::ErrorStatus recordSizeAt(ZsfFileInt& file, std::uint64_t position, std::uint32_t& recordSize)
{
    std::uint8_t words[4] = {};
    if (const Tarn::ErrorStatus status = file.readObjectBytes(position, words, 2); status != Tarn::eOk)
        return status;
    std::uint32_t size = kodb::loadLe16(words);
    if ((size & 0x8000) != 0) {
        if (const Tarn::ErrorStatus status = file.readObjectBytes(position + 2, words + 2, 2); status != Tarn::eOk)
            return status;
        size = (size & 0x7FFF) | std::uint32_t{kodb::loadLe16(&words[2])} << 15;
    }
    recordSize = KoDbObjFreeSpaceInfo::recordSizeFor(size);
    return Tarn::eOk;
}

struct Changed
{
    std::vector<KoDbStub*> written;
    std::vector<std::uint64_t> dropped;
    std::vector<KoDbStub*> leftAsFiled; // changed, but the copy in the file stands
};

// The viewport-entity and font tables and their records follow from the viewports and text styles, which are
// written: an incremental save leaves their copies in the file as they are.
bool rebuiltOnRead(const KoDbStub& stub)
{
    const KoDbObject* object = stub.residentObject();
    if (!object)
        return false;
    for (KoRxClass* kind :
         {KoDbVXTable::desc(), KoDbVXTableRecord::desc(), KoDbFontTable::desc(), KoDbFontTableRecord::desc()})
        if (object->isA() == kind)
            return true;
    return false;
}

// An object whose owner is erased or taken out of the drawing goes with its owner: its copy in the file stands
// and it is not written, unless it is a symbol table or its owner is the named-objects dictionary.
bool ownerIsGone(const KoDbStub& stub, const KoDbObjectId& namedObjects)
{
    const KoDbObject* object = stub.residentObject();
    if (!object || object->isKindOf(KoDbSymbolTable::desc()))
        return false;
    const KoDbObjectId owner = object->ownerId();
    if (owner.isNull() || owner == namedObjects)
        return false;
    const KoDbStub* ownerStub = owner.stub();
    return ownerStub && (ownerStub->isErased() || ownerStub->hasFlag(KoDbStub::kUnappended));
}

// Whether the file may take an incremental save: no security, no pending in-place wblock, the host's code page,
// the free-space record as this database last wrote or read it, positions within 32 bits and no more waste than
// the host allows. eZsfNeedsAFullSave when not; the free-space record is read into the state.
Tarn::ErrorStatus checkFileTakesIncrement(KoDbDatabase& database, ZsfFileInt& file, DrawingFileState& state)
{
    if (file.hasSecurity() || kodb::cloning::inPlaceWblockPending(database))
        return Tarn::eZsfNeedsAFullSave;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices();
        host && file.codePage() != (static_cast<std::int32_t>(host->getSystemCodePage()) & 0xFF))
        return Tarn::eZsfNeedsAFullSave;
    // The file must be as this database last wrote or read it.
    KoDbObjFreeSpaceInfo& freeSpace = state.freeSpace;
    freeSpace.reset(true);
    std::vector<std::uint8_t> section;
    if (const Tarn::ErrorStatus status = file.readSection(Section::objFreeSpace, section); status != Tarn::eOk)
        return status;
    if (freeSpace.decode(file, section) != Tarn::eOk)
        return Tarn::eZsfNeedsAFullSave;
    const std::uint64_t objectsSize = file.objectsSectionSize();
    if (objectsSize != state.lastObjectsSize || freeSpace.date[0] != state.lastDate[0] ||
        freeSpace.date[1] != state.lastDate[1])
        return Tarn::eZsfNeedsAFullSave;
    // Positions of the objects area are kept in 32 bits.
    if (objectsSize > 0xFFFFFFFFu)
        return Tarn::eZsfNeedsAFullSave;
    const std::int32_t savePercent = getPrefsVariable()->incrementalSavePercent;
    freeSpace.smallPercent = savePercent < 20;
    const std::uint32_t wastePercent =
        freeSpace.wasted >= objectsSize
            ? 100u
            : static_cast<std::uint32_t>(100 * std::uint64_t{freeSpace.wasted} / objectsSize);
    if (static_cast<std::int64_t>(wastePercent) > savePercent)
        return Tarn::eZsfNeedsAFullSave;
    return Tarn::eOk;
}

// What changed since, sorted by what the save does with it, and the count of all entries of the handle table.
Changed collectChanges(KoDbImpDatabase& imp, std::uint32_t& entries)
{
    Changed changed;
    entries = 0;
    const KoDbObjectId namedObjects = imp.namedObjectsDictionaryId();
    KoDbHandleTableIterator iterator(imp.handleTable());
    for (iterator.start(); !iterator.done(); iterator.step()) {
        KoDbStub* stub = iterator.stub();
        ++entries;
        if (stub->isForwarding() || !stub->hasFlag(KoDbStub::kModified))
            continue;
        // The objects of an external reference stay in the reference's own database and never enter this table:
        // every changed entry here is the drawing's own.
        if (stub->isErased() || !stub->hasFlag(KoDbStub::kResident))
            changed.dropped.push_back(KoDbHandleTable::handleOf(stub).value());
        else if (rebuiltOnRead(*stub) || ownerIsGone(*stub, namedObjects))
            changed.leftAsFiled.push_back(stub);
        else
            changed.written.push_back(stub);
    }
    return changed;
}

// Whether writing only what changed is still worth it: a drawing that grew or shrank much since it was written,
// or changed much, is better written whole.
bool incrementIsWorthIt(const Changed& changed, std::uint32_t filedCount, std::uint32_t entries)
{
    const double growth =
        entries == 0 ? 0.0 : (static_cast<double>(filedCount) - static_cast<double>(entries)) / entries;
    if (growth > kLargestGrowth || growth < -kLargestGrowth)
        return false;
    // Every changed object counts, also one whose copy in the file stands.
    const std::size_t count = changed.written.size() + changed.dropped.size() + changed.leftAsFiled.size();
    return count <= kMostChangedObjects &&
           (entries == 0 || static_cast<double>(count) / entries <= kLargestChangedShare);
}

// The sections before the objects, written whole: the auxiliary header, the header and the classes.
Tarn::ErrorStatus writeLeadingSections(KoDbDatabase& database, ZsfFileInt& file, ClassRenumbering& renumbering)
{
    const KoDb::KoDbZsfVersion version = file.version();
    const std::int32_t maintenance = file.maintenance();
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status = writeAuxHeader(database, version, maintenance, false, false, bytes);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::auxHeader, bytes); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = writeHeaderSection(database, version, maintenance, bytes); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::header, bytes); status != Tarn::eOk)
        return status;
    numberClassesForSave(database);
    if (const Tarn::ErrorStatus status = writeClassesSection(database, version, maintenance, false, bytes, renumbering);
        status != Tarn::eOk)
        return status;
    return file.writeSection(Section::classes, bytes);
}

// The changed objects written into the file. A changed object goes over its old record when it still fits there,
// else into a block that an earlier save freed, else behind the objects the file holds; the map then points at the
// new records.
class ChangedObjects
{
public:
    ChangedObjects(KoDbDatabase& database, ZsfFileInt& file, DrawingFileState& state,
                   const ClassRenumbering& renumbering)
        : mDatabase(database), mFile(file), mState(state), mFreeSpace(state.freeSpace), mRenumbering(renumbering)
    {}

    // Where the file's map puts every object now; false when a block of it cannot be read.
    bool readMap()
    {
        for (const ObjectMapBlock& block : mState.objectMapBlocks) {
            std::vector<ObjectLocation> decoded;
            if (!decodeObjectMapBlock(block, decoded))
                return false;
            for (const ObjectLocation& location : decoded)
                mPositions[location.handle] = location.position;
        }
        return true;
    }

    Tarn::ErrorStatus write(const std::vector<KoDbStub*>& written)
    {
        forgetMacroProjectPlace(mState);
        for (KoDbStub* stub : written)
            if (const Tarn::ErrorStatus status = writeOne(*stub); status != Tarn::eOk)
                return status;
        return Tarn::eOk;
    }

    // The new map: the objects' positions without those dropped, in blocks.
    std::vector<std::uint8_t> map(const std::vector<std::uint64_t>& dropped, std::vector<ObjectMapBlock>& blocks)
    {
        for (const std::uint64_t handle : dropped)
            mPositions.erase(handle);
        std::vector<ObjectLocation> locations;
        locations.reserve(mPositions.size());
        for (const auto& [handle, position] : mPositions)
            locations.push_back({nullptr, handle, position});
        return encodeObjectMap(locations, blocks);
    }

    const std::vector<KoDbStub*>& macroProjects() const { return mMacroProjects; }

private:
    Tarn::ErrorStatus writeOne(KoDbStub& stub)
    {
        KoDbObject* object = nullptr;
        if (const Tarn::ErrorStatus status = stub.openKoDbObject(object, KoDb::kForRead, false, true);
            status != Tarn::eOk)
            return status;
        if (kodb::isMacroProjectProxy(*object))
            mMacroProjects.push_back(&stub);
        mState.pendingMacroProjectOffset = -1;
        ObjectRecord& record = mRecord;
        Tarn::ErrorStatus status =
            writeObjectRecord(*object, mFile.version(), mFile.maintenance(), record, &mRenumbering);
        const Tarn::ErrorStatus closed = object->close();
        if (status == Tarn::eOk)
            status = closed;
        if (status != Tarn::eOk)
            return status;
        kodb::history::noteWrittenRecord(mDatabase, stub, record.bytes.data(), record.bytes.size());
        const std::uint64_t handle = KoDbHandleTable::handleOf(&stub).value();
        const auto size = static_cast<std::uint32_t>(record.bytes.size());
        const auto old = mPositions.find(handle);
        const bool tracked = KoDbObjFreeSpaceInfo::isTracked(*object, size);
        const auto end = static_cast<std::uint32_t>(mFile.objectsSectionSize());
        std::uint32_t offset = 0;
        KoDbObjFreeSpaceInfo::Placement where = KoDbObjFreeSpaceInfo::Placement::atEnd;
        if (const Tarn::ErrorStatus placed = mFreeSpace.place(mFile, handle, tracked, size, end, offset, where);
            placed != Tarn::eOk)
            return placed;
        // A remembered place that is not where the map finds the object is stale: it may now hold another record.
        if (where == KoDbObjFreeSpaceInfo::Placement::overOldCopy && (old == mPositions.end() || old->second != offset))
            where = KoDbObjFreeSpaceInfo::Placement::atEnd;
        std::uint64_t position = offset;
        if (where == KoDbObjFreeSpaceInfo::Placement::atEnd) {
            if (const Tarn::ErrorStatus written = mFile.appendObjectBytes(record.bytes.data(), size, position);
                written != Tarn::eOk)
                return written;
        } else if (const Tarn::ErrorStatus written = mFile.writeObjectBytesAt(offset, record.bytes.data(), size);
                   written != Tarn::eOk) {
            return written;
        }
        settleMacroProjectPlace(mState, position);
        if (tracked)
            mFreeSpace.note(handle, size, static_cast<std::uint32_t>(position));
        // The record that moved leaves its old space free.
        if (where != KoDbObjFreeSpaceInfo::Placement::overOldCopy && old != mPositions.end() && old->second <= end) {
            std::uint32_t oldSize = 0;
            if (recordSizeAt(mFile, old->second, oldSize) == Tarn::eOk && old->second + std::uint64_t{oldSize} <= end)
                if (const Tarn::ErrorStatus released =
                        mFreeSpace.release(mFile, static_cast<std::uint32_t>(old->second), oldSize);
                    released != Tarn::eOk)
                    return released;
        }
        mPositions[handle] = position;
        return Tarn::eOk;
    }

    KoDbDatabase& mDatabase;
    ZsfFileInt& mFile;
    DrawingFileState& mState;
    KoDbObjFreeSpaceInfo& mFreeSpace;
    const ClassRenumbering& mRenumbering;
    std::map<std::uint64_t, std::uint64_t> mPositions;
    std::vector<KoDbStub*> mMacroProjects;
    // Kept from one object to the next, with its filer.
    ObjectRecord mRecord;
};

// The sections behind the objects: the map, the file dependencies and the free-space record, which takes the
// entry count and the update date that the next incremental save checks.
Tarn::ErrorStatus writeTrailingSections(KoDbDatabase& database, KoDbImpDatabase& imp, ZsfFileInt& file,
                                        KoDbObjFreeSpaceInfo& freeSpace, const std::vector<std::uint8_t>& map,
                                        std::uint32_t entries)
{
    if (const Tarn::ErrorStatus status = file.writeSection(Section::handles, map); status != Tarn::eOk)
        return status;
    std::vector<std::uint8_t> bytes;
    KoDbFileDependencyManager& dependencies = imp.fileDependencies();
    dependencies.wipeList();
    if (const Tarn::ErrorStatus status = dependencies.saveList(bytes, static_cast<std::int32_t>(file.version()));
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::fileDepList, bytes); status != Tarn::eOk)
        return status;
    const kodb::HeaderValue& updated = imp.header().value(kodb::HeaderKey::kTduupdate);
    freeSpace.objectCount = entries;
    freeSpace.date[0] = updated.integer;
    freeSpace.date[1] = updated.milliseconds;
    if (const Tarn::ErrorStatus status = freeSpace.writeHeadBlocks(file); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::objFreeSpace, freeSpace.encode());
        status != Tarn::eOk)
        return status;
    // The history that this save added to goes into the file with it.
    if (const Tarn::ErrorStatus status =
            kodb::history::writeSection(database, file.version(), file.maintenance(), bytes);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::revHistory, bytes); status != Tarn::eOk)
        return status;
    return file.finishWrite();
}

Tarn::ErrorStatus writeIncremental(KoDbDatabase& database, ZsfFileInt& file)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (const Tarn::ErrorStatus status = checkFileTakesIncrement(database, file, state); status != Tarn::eOk)
        return status;

    OutputGuard guard(database);
    // The header is written for the file's version with the host's code page; the working drawing first takes
    // what the host's document holds of it. What this changes in the drawing's objects (its variable dictionary,
    // the views the host stores) is among the changes written below.
    imp->header().writeDictionaryVariables(static_cast<std::int32_t>(file.version()), file.maintenance());
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        file.setCodePage(static_cast<std::int32_t>(host->getSystemCodePage()));
    copyHeaderFromWorkingGlobals(database, false, false);

    std::uint32_t entries = 0;
    const Changed changed = collectChanges(*imp, entries);
    if (!incrementIsWorthIt(changed, state.freeSpace.objectCount, entries))
        return Tarn::eZsfNeedsAFullSave;
    ClassRenumbering renumbering;
    if (const Tarn::ErrorStatus status = writeLeadingSections(database, file, renumbering); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.continueObjects(); status != Tarn::eOk)
        return status == Tarn::eNotImplementedYet ? Tarn::eZsfNeedsAFullSave : status;
    ChangedObjects objects(database, file, state, renumbering);
    if (!objects.readMap())
        return Tarn::eZsfNeedsAFullSave;
    if (const Tarn::ErrorStatus status = objects.write(changed.written); status != Tarn::eOk)
        return status;
    kodb::history::recordObjectsOfSave(database);
    std::vector<ObjectMapBlock> blocks;
    if (const Tarn::ErrorStatus status =
            writeTrailingSections(database, *imp, file, state.freeSpace, objects.map(changed.dropped, blocks), entries);
        status != Tarn::eOk)
        return status;

    for (const std::vector<KoDbStub*>* list : {&changed.written, &changed.leftAsFiled})
        for (KoDbStub* stub : *list) {
            stub->setFlag(KoDbStub::kModified, false);
            stub->setFlag(KoDbStub::kTouched, false);
        }
    // The macro project's proxy is written by every save; see the full save.
    for (KoDbStub* stub : objects.macroProjects())
        stub->setFlag(KoDbStub::kModified, true);
    state.objectMapBlocks = std::move(blocks);
    state.lastObjectsSize = file.objectsSectionSize();
    imp->clearRecordedFileModTime();
    const kodb::HeaderValue& updated = imp->header().value(kodb::HeaderKey::kTduupdate);
    state.lastDate[0] = updated.integer;
    state.lastDate[1] = updated.milliseconds;
    ++state.saveRecord.incrementalSaves;
    return Tarn::eOk;
}

Tarn::ErrorStatus saveIncrementally(KoDbDatabase& database, const std::u16string& target, bool noBackup, bool sameFile)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDbHostPreferences* prefs = getPrefsVariable();
    const KoDbUndoRedoKeeper redo(database);
    // An undo past the last incremental save took the drawing back behind what the file holds.
    const bool undonePastASave = imp->countIncrementalSave();
    if (undonePastASave || imp->fullSaveRequired() || state.needsFullSave || state.lastFile.empty() ||
        !fileExists(state.lastFile) || prefs->incrementalSavePercent < 1 || imp->fileChangedSinceRecorded())
        return Tarn::eZsfNeedsAFullSave;
    // A protected or signed drawing is written whole: its pages are encrypted under the password of one save, and
    // a signature covers every stream.
    if (state.security)
        return Tarn::eZsfNeedsAFullSave;

    // The new drawing is made in a copy beside the target, which replaces the target in one rename.
    FileReplacement replacement;
    if (const Tarn::ErrorStatus begun = mapSystemError(replacement.begin(target)); begun != Tarn::eOk)
        return begun;
    const std::u16string& scratch = replacement.scratch();
    if (kodb::platform::copyFile(state.lastFile, scratch, false) != kodb::platform::SystemError::success)
        return Tarn::eZsfNeedsAFullSave;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<ZsfFileInt> file(ZsfFileInt::openForRead(scratch.c_str(), kodb::platform::FileAccess::readWrite,
                                                             kodb::platform::FileShare::none, false, status));
    if (!file || file->version() != KoDb::kZsf2010 || file->maintenance() != KoDb::kMReleaseCurrent)
        return Tarn::eZsfNeedsAFullSave;
    // The save opens a record of the drawing's history; a save that falls back to a full one goes on with it.
    kodb::history::beginSave(database);
    status = writeIncremental(database, *file);
    if (status != Tarn::eOk)
        return status;
    KoZsfFileHandle* handle = file.release();
    if (KoZsfFileHandle::close(handle) != Tarn::eOk)
        return Tarn::eZsfNeedsAFullSave;

    // The drawing's own file is let go while it is replaced, and the new one taken up in its place. The new one is
    // opened for the drawing before anything is replaced: when it does not open, the save fails with the drawing
    // and its file as they were, where a failure after the replacement would leave a drawing that cannot read
    // the objects it has not loaded yet.
    const bool replacingInput = state.input && sameFile && std::u16string(state.input->fileName()) == target;
    std::unique_ptr<ZsfFileInt> next;
    kodb::platform::FileAccess access = kodb::platform::FileAccess::read;
    kodb::platform::FileShare share = kodb::platform::FileShare::read;
    if (replacingInput) {
        access = state.input->access();
        share = state.input->share();
        next.reset(ZsfFileInt::openForRead(scratch.c_str(), access, share, false, status));
        if (!next)
            return status != Tarn::eOk ? status : Tarn::eFileInternalErr;
        (void)state.releaseInput();
    }
    const bool backup = prefs->makeBackup != 0 && !noBackup && fileExists(target);
    const std::u16string backupName = backupNameOf(target);
    if (backup && kodb::platform::copyFile(target, backupName, false) != kodb::platform::SystemError::success)
        status = Tarn::eZsfNeedsAFullSave;
    if (status == Tarn::eOk && replacement.complete() != kodb::platform::SystemError::success)
        status = Tarn::eZsfNeedsAFullSave;
    if (replacingInput) {
        if (status == Tarn::eOk) {
            // Renamed while open, the new file is now the target.
            next->renamedTo(target);
            state.attachInput(next.release());
        } else {
            next.reset();
            Tarn::ErrorStatus reopened = Tarn::eOk;
            if (ZsfFileInt* again = ZsfFileInt::openForRead(target.c_str(), access, share, false, reopened))
                state.attachInput(again);
        }
    }
    if (status == Tarn::eOk) {
        state.lastFile = target;
        kodb::history::endSave(database);
    }
    return status;
}

} // namespace

} // namespace kodb::zsf

Tarn::ErrorStatus kodbIncrementalSaveAs(KoDbDatabase* database, const char16_t* fileName, bool noBackup, bool sameFile)
{
    if (!database || !fileName)
        return Tarn::eInvalidInput;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->tarnInternalServices())
        return Tarn::eNotImplementedYet;
    const Tarn::ErrorStatus status = kodb::zsf::saveIncrementally(*database, fileName, noBackup, sameFile);
    if (status != Tarn::eOk)
        kodb::zsf::fileStateOf(*database).needsFullSave = true;
    return status;
}
