// The save driver: which sections are written in which order, how the objects are walked, and what the save
// does to the database before and after.

#include "formats/zsf/writing/save_driver.h"
#include "foundation/basics/held_exception.h"

#include <kodb/attachments/sections/section_manager.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/fields/objects/field_list.h>
#include <kodb/formats/zsf/preview.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/text_styles/font_table.h>

#include "attachments/sections/section_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/core/non_persistent/non_persistent_objects.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/id_ref_queue.h"
#include "database/objects/object_imp.h"
#include "database/proxies/proxy_records.h"
#include "database/undo/object_undo.h"
#include "database/undo/undo_controller_imp.h"
#include "formats/history/history_section.h"
#include "formats/security/protection.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/app_info.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/older_versions.h"
#include "formats/zsf/sections/preview_section.h"
#include "formats/zsf/sections/sections.h"
#include "formats/zsf/sections/summary_section.h"
#include "formats/zsf/writing/messages.h"
#include "foundation/strings/host_alert.h"
#include "objects/dictionaries/summary_record.h"
#include "objects/layouts/layout_manager_imp.h"
#include "operations/cloning/wblock.h"
#include "operations/composition/inert_reads.h"
#include "runtime/host/fatal.h"
#include "runtime/host/owned_progress_meter.h"

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace kodb::zsf {

namespace {

// The value that opens the objects area, so that no object lies at position 0.
constexpr std::uint32_t kObjectsAreaMark = 0x0DCA;

/// Clears the written mark of every stub the save marked, however the save ends.
class WrittenMarks
{
public:
    ~WrittenMarks()
    {
        for (KoDbStub* stub : mMarked)
            stub->setFlag(KoDbStub::kInOffsetQueue, false);
    }
    void reserve(std::size_t count) { mMarked.reserve(count); }
    bool isMarked(const KoDbStub* stub) const { return stub->hasFlag(KoDbStub::kInOffsetQueue); }
    void mark(KoDbStub* stub)
    {
        stub->setFlag(KoDbStub::kInOffsetQueue, true);
        mMarked.push_back(stub);
    }

private:
    std::vector<KoDbStub*> mMarked;
};

// Every stub of a table, in handle order.
std::vector<KoDbStub*> everyStub(KoDbHandleTable& table)
{
    std::vector<KoDbStub*> stubs;
    stubs.reserve(table.stubCount());
    KoDbHandleTableIterator iterator(table);
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    return stubs;
}

// Brings a list of every stub of a table, taken when the table had made `additionsThen`, up to date: the stubs
// added since are looked for after the list's last handle, where handles given out later lie. False when some
// lie elsewhere; the list must then be taken again.
bool bringUpToDate(KoDbHandleTable& table, std::vector<KoDbStub*>& stubs, std::uint64_t additionsThen)
{
    const std::uint64_t added = table.additions() - additionsThen;
    if (added == 0)
        return true;
    if (stubs.empty())
        return false;
    const std::uint64_t last = KoDbHandleTable::handleOf(stubs.back()).value();
    if (last == ~std::uint64_t{0})
        return false;
    std::uint64_t found = 0;
    KoDbHandleTableIterator iterator(table);
    for (iterator.startAt(KoDbHandle(last + 1)); !iterator.done() && found < added; iterator.step(), ++found)
        stubs.push_back(iterator.stub());
    // Stubs never go, so as many as were added, all past the list, are all that were added.
    return found == added && iterator.done();
}

bool isOwnership(KoDbReferenceKind kind)
{
    return kind == KoDbReferenceKind::kHardOwnership || kind == KoDbReferenceKind::kSoftOwnership;
}

/// Writes the objects: those the header owns first, then what each written object owns, depth first, as the
/// objects are found; then any live object that nothing owns, in handle order, so that no object of the handle
/// table is lost.
class ObjectWriter
{
public:
    ObjectWriter(KoDbDatabase& database, ZsfFileInt& file, const ClassRenumbering& renumbering,
                 KoDbHostApplicationProgressMeter* meter)
        : mDatabase(database), mState(fileStateOf(database)), mFile(file), mRenumbering(renumbering), mMeter(meter)
    {
        // Every stub may hold an object to write: the lists take them all without growing.
        const std::size_t stubs = KoDbImpDatabase::of(&database)->handleTable().stubCount();
        mMarks.reserve(stubs);
        mLocations.reserve(stubs);
    }

    /// Queues what the references own. Those that a record of this save filed were checked as they were filed
    /// (an id that was not valid was filed as null), and their stubs stay as long as the database.
    void queue(const KoDbIdRefQueue& references, bool filedBySave = false)
    {
        if (!references.hasOwnershipReferences())
            return;
        Run& run = pushRun(filedBySave);
        for (const KoDbIdRefQueue::Reference& reference : references.references())
            if (isOwnership(reference.kind) && !reference.id.isNull())
                run.references.push_back(reference);
    }
    /// The same for the references that a record of this save filed; a long list is taken over as it stands,
    /// the queue given the room of an earlier run in its place.
    void queueFiled(KoDbIdRefQueue& references)
    {
        constexpr std::size_t kTakenRun = 256;
        if (references.references().size() < kTakenRun || !references.hasOwnershipReferences())
            return queue(references, true);
        references.handOver(pushRun(true).references);
    }

    /// Writes what is queued and then every object in handle order. `taken` holds every stub of the table,
    /// taken when it had made `additions`; brought up to date, it stands for a walk of the table.
    Tarn::ErrorStatus writeAll(bool handleOrderOnly, std::vector<KoDbStub*>& taken, std::uint64_t additions)
    {
        if (!handleOrderOnly) {
            // Everything written now is reached from the header by ownership: an object reached twice has two
            // owners. Later an object that nothing reached may own one that its handle brought first.
            mOwnershipWalk = true;
            const Tarn::ErrorStatus status = writePending();
            mOwnershipWalk = false;
            if (status != Tarn::eOk)
                return status;
        }
        KoDbHandleTable& table = KoDbImpDatabase::of(&mDatabase)->handleTable();
        std::vector<KoDbStub*> rest = std::move(taken);
        if (!bringUpToDate(table, rest, additions))
            rest = everyStub(table);
        for (KoDbStub* stub : rest) {
            if (!handleOrderOnly && !mMarks.isMarked(stub) && !stub->forwarded()->isErased() && goesWithGoneOwner(stub))
                continue;
            if (const Tarn::ErrorStatus status = writeOne(stub); status != Tarn::eOk)
                return status;
            // A save that may not trust the ownership graph writes every object in the order of its handle alone.
            if (handleOrderOnly)
                mDepth = 0;
            else if (const Tarn::ErrorStatus status = writePending(); status != Tarn::eOk)
                return status;
        }
        return Tarn::eOk;
    }

    /// Whether an object that nothing reached from the header is the extension dictionary of an object that is
    /// erased or taken out of the drawing, or anything that such a block or complex entity owns (a block's begin
    /// and end markers and its entities, a polyline's vertices, a reference's attributes, the sequence end), or
    /// lies in one of these: it goes with that object, as nothing that is written reaches it, whether those objects
    /// are in memory or still in the drawing's file. The markers refuse an erase of their own, and erasing a block
    /// or a complex entity leaves what it lists as it is, so that stays live while its owner is erased and is back
    /// in place when it comes back. Any other owner that is gone and one of another drawing end the search: an
    /// object that names a gone owner may still be held by a live one, which then reached it.
    bool goesWithGoneOwner(KoDbStub* stub)
    {
        constexpr int kDeepest = 64;
        KoDbStub* at = stub ? stub->forwarded() : nullptr;
        for (int depth = 0; at && depth < kDeepest; ++depth) {
            KoDbStub* owner = ownerOf(*at);
            owner = owner ? owner->forwarded() : nullptr;
            if (!owner || owner == at || KoDbObjectId(owner).database() != &mDatabase)
                return false;
            if (owner->isErased() || owner->hasFlag(KoDbStub::kUnappended)) {
                const KoDbObject* gone = owner->residentObject();
                if (!gone)
                    return false;
                const auto is = [at](KoDbObjectId id) { return id.stub() && id.stub()->forwarded() == at; };
                // Blocks and complex entities are the owners that keep a list of entities.
                return is(gone->extensionDictionary()) || (gone->imp() && gone->imp()->subspace());
            }
            at = owner;
        }
        return false;
    }

    /// The owner that an object names: one that lies in the file only is read in for the question and goes back to
    /// its file after, as a written one does.
    KoDbStub* ownerOf(KoDbStub& stub)
    {
        if (stub.hasFlag(KoDbStub::kResident)) {
            const KoDbObject* object = stub.residentObject();
            return object ? object->ownerId().stub() : nullptr;
        }
        if (!stub.hasFlag(KoDbStub::kInFile) || stub.targetWord() == 0)
            return nullptr;
        const std::uint64_t inputPosition = stub.targetWord();
        KoDbObject* object = nullptr;
        if (stub.openKoDbObject(object, KoDb::kForRead, false, true) != Tarn::eOk)
            return nullptr;
        KoDbStub* owner = object->ownerId().stub();
        (void)object->close();
        unload(stub, *object, inputPosition);
        return owner;
    }

    std::vector<ObjectLocation>& locations() { return mLocations; }
    const std::vector<KoDbStub*>& macroProjects() const { return mMacroProjects; }

private:
    // What a written object owns: the references of its record, of which the ownerships not null are written, in
    // the order they were filed.
    struct Run
    {
        std::vector<KoDbIdRefQueue::Reference> references;
        std::size_t next = 0;
        bool filedBySave = false; ///< each was checked as it was filed; its stub stays as long as the database
    };

    Run& pushRun(bool filedBySave)
    {
        if (mDepth == mRuns.size())
            mRuns.emplace_back();
        Run& run = mRuns[mDepth++];
        run.references.clear();
        run.next = 0;
        run.filedBySave = filedBySave;
        return run;
    }

    // The run queued last is written first, so that what an object owns follows it, depth first.
    Tarn::ErrorStatus writePending()
    {
        while (mDepth != 0) {
            Run& run = mRuns[mDepth - 1];
            if (run.next == run.references.size()) {
                --mDepth;
                continue;
            }
            const KoDbIdRefQueue::Reference next = run.references[run.next++];
            const bool checked = run.filedBySave;
            if (!isOwnership(next.kind) || next.id.isNull())
                continue;
            if ((checked || next.id.isValid()) && next.id.database() == &mDatabase) {
                if (mOwnershipWalk)
                    noteSecondOwner(next.id.stub());
                if (const Tarn::ErrorStatus status = writeOne(next.id.stub()); status != Tarn::eOk)
                    return status;
            }
        }
        return Tarn::eOk;
    }

    Tarn::ErrorStatus writeOne(KoDbStub* given)
    {
        KoDbStub* stub = given ? given->forwarded() : nullptr;
        // An object that an abort or an undo took out of the drawing is not live: the walk in handle order meets
        // it, and it must stay out of the file as an erased one does.
        if (!stub || stub->isForwarding() || stub->isErased() || stub->hasFlag(KoDbStub::kUnappended) ||
            mMarks.isMarked(stub))
            return Tarn::eOk;
        const bool resident = stub->hasFlag(KoDbStub::kResident);
        if (!resident && (!stub->hasFlag(KoDbStub::kInFile) || stub->targetWord() == 0))
            return Tarn::eOk;
        const std::uint64_t inputPosition = resident ? 0 : stub->targetWord();
        KoDbObject* object = resident ? stub->residentObject() : nullptr;
        if (object)
            learnClass(object->isA());
        // A resting object whose open and close would change nothing is read in place; every other is opened.
        const bool inPlace = object && mClassReadsInert && object->imp()->readableInPlace();
        const Tarn::ErrorStatus opened =
            inPlace ? object->imp()->openReadOnly() : stub->openKoDbObject(object, KoDb::kForRead, false, true);
        // An object that the read found damaged and left out is gone from the drawing, and from its file.
        if (opened == Tarn::ePermanentlyErased || (opened != Tarn::eOk && mState.lostObjects.count(stub) != 0))
            return Tarn::eOk;
        if (opened != Tarn::eOk)
            return opened;
        if (!inPlace)
            learnClass(object->isA());
        mMarks.mark(stub);
        // The records of the fonts loaded for the drawing live in memory only: the file's font table lists none,
        // and loading a font after a read makes its record again.
        if (mClassIsFontRecord)
            return inPlace ? object->imp()->closeReadOnly() : object->close();
        // A proxy of the macro project stays marked as changed, so that every later save writes it again and
        // knows where the project lies.
        if (mClassMayBeProxy && kodb::isMacroProjectProxy(*object)) {
            stub->setFlag(KoDbStub::kModified, true);
            mMacroProjects.push_back(stub);
        }
        // The record and its filer serve every object: their room stays.
        ObjectRecord& record = mRecord;
        mState.pendingMacroProjectOffset = -1;
        Tarn::ErrorStatus status = Tarn::eOk;
        try {
            status = writeObjectRecord(*object, mFile.version(), mFile.maintenance(), record, &mRenumbering);
        } catch (...) {
            // Out of memory while the record was made: the object is let go before the failure goes on.
            (void)(inPlace ? object->imp()->closeReadOnly() : object->close());
            throw;
        }
        const Tarn::ErrorStatus closed = inPlace ? object->imp()->closeReadOnly() : object->close();
        if (status == Tarn::eOk)
            status = closed;
        if (status != Tarn::eOk)
            return status;
        // Asked before the object is let go: an object that is not resident goes back to its file here.
        const bool tracked = KoDbObjFreeSpaceInfo::isTracked(*object, static_cast<std::uint32_t>(record.bytes.size()));
        if (!resident)
            unload(*stub, *object, inputPosition);
        std::uint64_t position = 0;
        if (const Tarn::ErrorStatus written =
                mFile.appendObjectBytes(record.bytes.data(), static_cast<std::uint32_t>(record.bytes.size()), position);
            written != Tarn::eOk)
            return written;
        mLocations.push_back({stub, KoDbHandleTable::handleOf(stub).value(), position});
        settleMacroProjectPlace(mState, position);
        // The record of the drawing properties said where in its record its data begin.
        if (mState.drawingPropertiesOffset >= 0) {
            mState.drawingPropertiesPosition = static_cast<std::int64_t>(position) + mState.drawingPropertiesOffset;
            mState.drawingPropertiesOffset = -1;
        }
        // The drawing's next save into this file may write the object over this record.
        if (position <= 0xFFFFFFFFu && tracked)
            mState.freeSpace.add(KoDbHandleTable::handleOf(stub).value(),
                                 static_cast<std::uint32_t>(record.bytes.size()), static_cast<std::uint32_t>(position));
        kodb::history::noteWrittenRecord(mDatabase, *stub, record.bytes.data(), record.bytes.size());
        // What the object owns is read from the references its record filed, where the record's filer keeps them.
        if (record.filer)
            queueFiled(record.filer->references());
        if (mMeter)
            kodb::callHost([&] { mMeter->meterProgress(); });
        return Tarn::eOk;
    }

    // An object already written is not written again; when an owner reaches it the second time, the user is told.
    void noteSecondOwner(KoDbStub* given) const
    {
        KoDbStub* stub = given ? given->forwarded() : nullptr;
        if (!stub || !mMarks.isMarked(stub))
            return;
        char16_t handle[24];
        KoDbHandleTable::handleOf(stub).getIntoAsciiBuffer(handle);
        kodb::printMessage(kodb::msg::objectWrittenTwice, handle);
    }

    // What the save asks of a class, asked once a save for each of the last few classes met: a drawing's records
    // take turns among a handful of classes, a block's lines, texts and points among them.
    void learnClass(const KoRxClass* objectClass)
    {
        if (objectClass == mKnownClass && objectClass)
            return;
        mKnownClass = objectClass;
        if (objectClass)
            for (const ClassAnswers& known : mKnownClasses)
                if (known.objectClass == objectClass) {
                    mClassMayBeProxy = known.mayBeProxy;
                    mClassReadsInert = known.readsInert;
                    mClassIsFontRecord = known.isFontRecord;
                    return;
                }
        mClassMayBeProxy = kodb::mayBeProxyClass(objectClass);
        mClassReadsInert = kodb::readOpenIsInert(objectClass);
        mClassIsFontRecord = objectClass && objectClass->isDerivedFrom(KoDbFontTableRecord::desc());
        if (objectClass) {
            mKnownClasses[mNextKnownClass] = {objectClass, mClassMayBeProxy, mClassReadsInert, mClassIsFontRecord};
            mNextKnownClass = (mNextKnownClass + 1) % mKnownClasses.size();
        }
    }

    // An object that was read only for this save goes back to the file it came from.
    void unload(KoDbStub& stub, KoDbObject& object, std::uint64_t inputPosition)
    {
        if (!KoDbImpDatabase::of(&mDatabase)->objectReader())
            return;
        object.imp()->detachFromStub();
        delete &object;
        stub.setTargetWord(inputPosition);
        stub.setFlag(KoDbStub::kInFile, true);
        stub.setFlag(KoDbStub::kFileCopyCurrent, true);
    }

    KoDbDatabase& mDatabase;
    DrawingFileState& mState;
    ZsfFileInt& mFile;
    const ClassRenumbering& mRenumbering;
    KoDbHostApplicationProgressMeter* mMeter;
    // The runs still to be written, the last queued at mDepth - 1; those past it keep their room for later runs.
    std::vector<Run> mRuns;
    std::size_t mDepth = 0;
    // The class of the last object written, whether objects of it may be proxies, whether their read open changes
    // nothing, and whether they are font records, which the file leaves out.
    const KoRxClass* mKnownClass = nullptr;
    bool mClassMayBeProxy = true;
    bool mClassReadsInert = false;
    bool mClassIsFontRecord = false;
    struct ClassAnswers
    {
        const KoRxClass* objectClass = nullptr;
        bool mayBeProxy = true;
        bool readsInert = false;
        bool isFontRecord = false;
    };
    std::array<ClassAnswers, 8> mKnownClasses{};
    std::size_t mNextKnownClass = 0;
    bool mOwnershipWalk = false;
    ObjectRecord mRecord;
    WrittenMarks mMarks;
    std::vector<ObjectLocation> mLocations;
    std::vector<KoDbStub*> mMacroProjects;
};

/// The host's progress meter of one save: as many steps as the handle table has entries, one for each object
/// written, stopped and deleted when the save ends, however it ends.
class SaveProgress
{
public:
    SaveProgress(KoDbDatabase& database, const char16_t* fileName)
    {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        mMeter.reset(host ? host->newProgressMeter() : nullptr);
        if (!mMeter)
            return;
        kodb::callHost([&] {
            mMeter->setLimit(static_cast<std::int32_t>(KoDbImpDatabase::of(&database)->handleTable().stubCount()));
        });
        // A name too long to show is left out of the text.
        const std::u16string_view name = fileName ? fileName : u"";
        const std::u16string shown(name.size() > 200 ? std::u16string_view() : name);
        kodb::callHost([&] { mMeter->start(kodb::formatMessage(kodb::msg::saveProgress, shown.c_str()).c_str()); });
    }
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    KoDbHostApplicationProgressMeter* meter() const { return mMeter.get(); }

private:
    kodb::OwnedProgressMeter mMeter;
};

std::vector<std::uint8_t> templateSection(KoDbDatabase& database, ZsfFileInt& file)
{
    KoDbFastZsfFiler out;
    out.setVersion(file.version(), file.maintenance());
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const auto measurement =
        static_cast<KoDb::MeasurementValue>(imp->header().value(kodb::HeaderKey::kMeasurement).integer);
    (void)imp->documentProperties().zsfOut(&out, measurement);
    return std::move(out.bytes());
}

// The handles that the second file header lists for recovery: the handle seed, the ten symbol tables, and the
// named objects, multiline style and group dictionaries.
std::uint64_t (&recoveryHandles(KoDbDatabase& database, std::uint64_t (&handles)[14]))[14]
{
    using Object = KoDbHeader::FiledObject;
    static constexpr Object kListed[13] = {Object::kBlockTable,
                                           Object::kLayerTable,
                                           Object::kTextStyleTable,
                                           Object::kLinetypeTable,
                                           Object::kViewTable,
                                           Object::kUcsTable,
                                           Object::kViewportTable,
                                           Object::kRegAppTable,
                                           Object::kDimStyleTable,
                                           Object::kViewportEntityTable,
                                           Object::kNamedObjectsDictionary,
                                           Object::kMlineStyleDictionary,
                                           Object::kGroupDictionary};
    const KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
    handles[0] = database.handseed().value();
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        handles[i + 1] = header.filedObject(kListed[i]).handle().value();
    return handles;
}

// The sections before the objects: the summary (paged files), the auxiliary header (or, for the oldest versions,
// the count of the save), the preview, the application records (paged files) and the header, which hands its
// references to the file's filer, to be written first among the objects.
Tarn::ErrorStatus writeSectionsBeforeObjects(KoDbDatabase& database, ZsfFileInt& file, bool emergencySave,
                                             KoDbZsfFiler& headerReferences)
{
    DrawingFileState& state = fileStateOf(database);
    const KoDb::KoDbZsfVersion version = file.version();
    const std::int32_t maintenance = file.maintenance();
    const bool paged = file.layoutKind() == 3;
    std::vector<std::uint8_t> bytes;
    if (paged) {
        if (const Tarn::ErrorStatus status = writeSummarySection(database, file, bytes); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeSection(Section::summaryInfo, bytes); status != Tarn::eOk)
            return status;
    }
    if (version > KoDb::kZsfR14) {
        if (const Tarn::ErrorStatus status = writeAuxHeader(database, version, maintenance, true, false, bytes);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeSection(Section::auxHeader, bytes); status != Tarn::eOk)
            return status;
    } else {
        (void)countSave(state.saveRecord, version, maintenance);
    }

    if (!emergencySave && !KoDbImpDatabase::of(&database)->isPartiallyOpened()) {
        bytes = writePreviewSection(database, file.nextSectionBase());
        if (const Tarn::ErrorStatus status = file.writeSection(Section::preview, bytes); status != Tarn::eOk)
            return status;
    }
    if (paged)
        if (const Tarn::ErrorStatus status = writeAppInfoSections(database, file); status != Tarn::eOk)
            return status;

    if (const Tarn::ErrorStatus status = writeHeaderSection(database, version, maintenance, bytes, &headerReferences);
        status != Tarn::eOk)
        return status;
    return file.writeSection(Section::header, bytes);
}

// The sections behind the objects: for paged files the file dependencies, the free-space record and the streams
// the reader did not know, else the second file header; the template; for paged files the revision history and
// the share record; then what a protected save adds.
Tarn::ErrorStatus writeSectionsAfterObjects(KoDbDatabase& database, ZsfFileInt& file)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDb::KoDbZsfVersion version = file.version();
    const bool paged = file.layoutKind() == 3;
    std::vector<std::uint8_t> bytes;
    if (paged) {
        KoDbFileDependencyManager& dependencies = imp->fileDependencies();
        dependencies.wipeList();
        if (const Tarn::ErrorStatus status = dependencies.saveList(bytes, static_cast<std::int32_t>(version));
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeSection(Section::fileDepList, bytes); status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeSection(
                Section::objFreeSpace, encodeFreeSpace(static_cast<std::uint32_t>(database.approxNumObjects()),
                                                       imp->header().value(kodb::HeaderKey::kTduupdate)));
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeUnknownStreams(state.unknownStreams);
            status != Tarn::eOk && status != Tarn::eNotImplementedYet)
            return status;
    } else {
        std::uint64_t handles[14] = {};
        if (const Tarn::ErrorStatus status = file.writeSecondHeader(recoveryHandles(database, handles));
            status != Tarn::eOk)
            return status;
    }
    if (const Tarn::ErrorStatus status = file.writeSection(Section::templateData, templateSection(database, file));
        status != Tarn::eOk)
        return status;
    if (paged) {
        if (const Tarn::ErrorStatus status = kodb::history::writeSection(database, version, file.maintenance(), bytes);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = file.writeSection(Section::revHistory, bytes); status != Tarn::eOk)
            return status;
        if (state.shareInfo)
            if (const Tarn::ErrorStatus status =
                    file.writeSection(Section::shareInfo, encodeShareInfo(*state.shareInfo));
                status != Tarn::eOk)
                return status;
    }
    return kodb::security::finishProtectedSave(database, file);
}

Tarn::ErrorStatus writeSections(KoDbDatabase& database, ZsfFileInt& file, bool emergencySave)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDb::KoDbZsfVersion version = file.version();
    const std::int32_t maintenance = file.maintenance();

    if (emergencySave)
        file.markIncomplete();
    // A drawing asked to keep its original preview takes it again from the file it was read from; when that file
    // holds none, the thumbnail stays as it is.
    if (database.retainOriginalThumbnailBitmap())
        if (const char16_t* original = database.originalFileName(); original && *original)
            if (const std::unique_ptr<std::uint8_t[]> image(kodbGetPreviewBitmap(original)); image)
                (void)database.setThumbnailBitmap(image.get());
    state.droppedExternalReferences = 0;
    // A field list that cannot be trusted is rebuilt from the field objects.
    (void)kodbUpdateFieldList(&database, false);
    // A section manager marked stale lists the drawing's sections again before it is written.
    if (KoDbSectionManager* manager = nullptr;
        kodbGetSectionManager(&database, manager, KoDb::kForRead, false) == Tarn::eOk) {
        const bool stale = KoDbImpSectionManager::of(manager)->needsRebuild;
        (void)manager->close();
        if (stale)
            (void)kodbSyncSectionManager(&database, false);
    }
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        file.setCodePage(static_cast<std::int32_t>(host->getSystemCodePage()));
    copyHeaderFromWorkingGlobals(database, false, true);
    // The name the host gave for the file being saved, else the file's own.
    const char16_t* shownName = curOpenSaveFilename();
    const SaveProgress progress(database, shownName && *shownName ? shownName : file.fileName());

    // The filer the header is written for: a file's, which takes what the header owns.
    KoDbMemoryZsfFiler headerReferences(&database);
    if (const Tarn::ErrorStatus status = writeSectionsBeforeObjects(database, file, emergencySave, headerReferences);
        status != Tarn::eOk)
        return status;
    if (headerReferences.filerStatus() != Tarn::eOk)
        return headerReferences.filerStatus();

    // One walk of the handle table, the decomposition's brought up to date, serves the class counts and the order
    // of the objects.
    KoDbHandleTable& table = imp->handleTable();
    std::vector<KoDbStub*> stubs = std::move(state.handleWalk);
    state.handleWalk = {};
    if (stubs.empty() || !bringUpToDate(table, stubs, state.handleWalkAdditions))
        stubs = everyStub(table);
    const std::uint64_t additions = table.additions();
    const auto taken = [&]() -> std::span<KoDbStub* const> {
        return table.additions() == additions ? std::span<KoDbStub* const>(stubs) : std::span<KoDbStub* const>();
    };
    numberClassesForSave(database, taken());
    ClassRenumbering renumbering;
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status =
            writeClassesSection(database, version, maintenance, !state.input, bytes, renumbering, taken());
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.writeSection(Section::classes, bytes); status != Tarn::eOk)
        return status;

    // The objects, behind the mark that opens their area, the header's references first, then the map.
    const std::uint8_t mark[4] = {static_cast<std::uint8_t>(kObjectsAreaMark),
                                  static_cast<std::uint8_t>(kObjectsAreaMark >> 8), 0, 0};
    std::uint64_t markAt = 0;
    if (const Tarn::ErrorStatus status = file.appendObjectBytes(mark, sizeof mark, markAt); status != Tarn::eOk)
        return status;
    ObjectWriter writer(database, file, renumbering, progress.meter());
    writer.queue(headerReferences.addedReferences());
    if (const Tarn::ErrorStatus status = writer.writeAll(emergencySave, stubs, additions); status != Tarn::eOk)
        return status;
    std::vector<ObjectLocation>& locations = writer.locations();
    sortObjectLocations(locations);
    std::vector<ObjectMapBlock> blocks;
    bytes = encodeObjectMap(locations, blocks);
    if (const Tarn::ErrorStatus status = file.writeSection(Section::handles, bytes); status != Tarn::eOk)
        return status;
    kodb::history::recordObjectsOfSave(database);

    if (const Tarn::ErrorStatus status = writeSectionsAfterObjects(database, file); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = file.finishWrite(); status != Tarn::eOk)
        return status;

    state.objectMapBlocks = std::move(blocks);
    // What was written is now the file's copy of each object.
    for (const ObjectLocation& location : locations) {
        location.stub->setFlag(KoDbStub::kModified, false);
        location.stub->setFlag(KoDbStub::kTouched, false);
    }
    for (KoDbStub* stub : writer.macroProjects())
        stub->setFlag(KoDbStub::kModified, true);
    state.lastObjectsSize = file.objectsSectionSize();
    imp->clearRecordedFileModTime();
    const kodb::HeaderValue& updated = imp->header().value(kodb::HeaderKey::kTduupdate);
    state.lastDate[0] = updated.integer;
    state.lastDate[1] = updated.milliseconds;
    state.saveRecord.lastSaveVersion = static_cast<std::int32_t>(version);
    state.saveRecord.lastSaveMaintenance = maintenance;
    ++state.saveRecord.fullSaves;
    return Tarn::eOk;
}

} // namespace

void pushHostState(KoDbDatabase& database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (!services || host->workingDatabase() != &database)
        return;
    if (database.tilemode())
        services->storeCurrentViews(&database);
    else if (const auto saveDrawing =
                 reinterpret_cast<KoDbHostCallback::SaveDrawing>(kodbHostCallback(KoDbHostCallback::kSaveDrawing)))
        saveDrawing(1);
}

void copyHeaderFromWorkingGlobals(KoDbDatabase& database, bool needsDocument, bool saveLayoutSettings)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || host->workingDatabase() != &database || kodb::cloning::inPlaceWblockPending(database))
        return;
    if (needsDocument && !host->hostDocument(&database))
        return;
    // The document's saving mark and recording flags are the same after the header took its values as before,
    // whatever the host's views or the layout's settings did to them meanwhile.
    KoDbGlobals* globals = kodbCurrentGlobals(host);
    const bool wasSaving = globals->savingDrawing();
    const std::uint32_t recordingFlags = globals->recordingFlags();
    if (!wasSaving)
        pushHostState(database);
    if (saveLayoutSettings)
        (void)KoDbLayoutManagerImp::saveCurrentLayoutSettings(&database);
    (void)KoDbImpDatabase::of(&database)->header().fromGlobals();
    globals->setSavingDrawing(wasSaving);
    globals->setRecordingFlags(recordingFlags);
}

OutputGuard::OutputGuard(KoDbDatabase& database, bool recordUndo) : mDatabase(database), mState(fileStateOf(database))
{
    if (mState.outputInProgress)
        return;
    mOwner = true;
    mState.outputInProgress = true;
    mMarks.emplace(&database);
    mUndoWasOn = database.undoRecording();
    mHandseed = database.handseed().value();
    database.disableUndoRecording(!recordUndo);
    mController = kodb::undo::activeController(KoDbImpDatabase::of(&database));
    if (mController)
        mControlState = mController->controlState();
    // A step that finds no memory ends the guard before it is made: what the steps before it set up is taken back
    // here, as the guard's end would, so that no later save finds the drawing still in output, with recording
    // switched and the transaction open.
    try {
        if (mController && mController->controlFlag() != KoDbUndoController::kUndoFull)
            (void)mController->setControlFlag(KoDbUndoController::kUndoFull);
        if (KoDbTransactionManager* transactions = database.transactionManager())
            mTransaction = transactions->startTransaction() != nullptr;
        // What an older reader cannot take is rewritten for the file and taken back with the transaction.
        mDecomposition.emplace(database, true);
        mState.handleWalk = mDecomposition->takeHandleWalk(mState.handleWalkAdditions);
    } catch (...) {
        release();
        throw;
    }
}

OutputGuard::~OutputGuard()
{
    release();
}

void OutputGuard::release() noexcept
{
    if (!std::exchange(mOwner, false))
        return;
    mState.handleWalk = {};
    mDecomposition.reset();
    if (mTransaction) {
        // A destructor lets nothing out: what the abort throws, a listener's exception or a failed allocation,
        // stays here, above all while the write's own failure passes through.
        try {
            (void)mDatabase.transactionManager()->abortTransaction();
            releaseUnappendedSince(mDatabase, mHandseed);
            eraseLeftSince(mDatabase, mHandseed);
        } catch (...) {
        }
    }
    mState.outputInProgress = false;
    mDatabase.disableUndoRecording(!mUndoWasOn);
    if (mController)
        mController->restoreControlState(mControlState);
    mMarks->takeBack();
    mMarks.reset();
}

namespace {

// An entity that the abort took out stays listed in its block, skipped by every walk, as long as a redo could
// bring it back: with the save's transaction gone none can, and the entry goes, leaving a plain stub. False when
// the block is not in memory or does not list it.
bool leaveOwnersList(KoDbStub& stub, const KoDbObject& entity)
{
    const KoDbObjectId ownerId = entity.ownerId();
    const KoDbObject* owner = ownerId.isNull() ? nullptr : ownerId.stub()->forwarded()->residentObject();
    KoDbSpace* space = owner ? kodb::space::ownedSpaceOf(owner) : nullptr;
    return space && space->remove(&stub, false) == Tarn::eOk && !stub.isIndirect();
}

} // namespace

void releaseUnappendedSince(KoDbDatabase& database, std::uint64_t seed)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp || imp->handseed().value() <= seed)
        return;
    // Only handles given out since the seed can name what the save made; the walk starts there.
    std::vector<KoDbStub*> later;
    KoDbHandleTableIterator iterator(imp->handleTable());
    for (iterator.startAt(KoDbHandle(seed)); !iterator.done(); iterator.step())
        later.push_back(iterator.stub());
    for (KoDbStub* stub : later) {
        KoDbObject* object = stub->residentObject();
        // Only an object that the abort took out, and that nobody holds open, can be given up.
        const bool discarded = object && !stub->isForwarding() && stub->hasFlag(KoDbStub::kUnappended) &&
                               !stub->hasFlag(KoDbStub::kInFile) && !object->imp()->isReadEnabled();
        if (!discarded || (stub->isIndirect() && !leaveOwnersList(*stub, *object)))
            continue;
        stub->setFlag(KoDbStub::kBeingFreed, true);
        object->imp()->sayGoodbye();
        object->imp()->detachFromStub();
        delete object;
        // The stub looks as if the handle had never been given out; the abort already counted its object out.
        const std::uint32_t reset = stub->flags();
        for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
            if (reset & bit)
                stub->setFlag(static_cast<KoDbStub::Flag>(bit), false);
        stub->setFlag(KoDbStub::kGivenBack, true);
    }
    // The seed stays past those handles: the file holds objects under them, and a handle once written for a
    // drawing must not name another object of it in a later file.
}

void eraseLeftSince(KoDbDatabase& database, std::uint64_t seed)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (!imp || imp->handseed().value() <= seed)
        return;
    std::vector<KoDbObjectId> left;
    KoDbHandleTableIterator iterator(imp->handleTable());
    for (iterator.startAt(KoDbHandle(seed)); !iterator.done(); iterator.step()) {
        KoDbStub* stub = iterator.stub();
        if (!stub->isForwarding() && stub->residentObject() && !stub->isErased() &&
            !stub->hasFlag(KoDbStub::kUnappended))
            left.emplace_back(stub);
    }
    // An owner goes before what it owns, which its erase may take along.
    for (const KoDbObjectId& id : left) {
        if (id.isErased())
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)object->erase();
        (void)object->close();
    }
}

std::vector<std::uint8_t> encodeFreeSpace(std::uint32_t objectCount, const kodb::HeaderValue& date)
{
    // A file written whole has no freed blocks and no wasted bytes.
    KoDbObjFreeSpaceInfo record;
    record.objectCount = objectCount;
    record.date[0] = date.integer;
    record.date[1] = date.milliseconds;
    return record.encode();
}

Tarn::ErrorStatus saveToFile(KoDbDatabase& database, ZsfFileInt& file, const SecurityParams* security,
                             bool emergencySave, bool prepareOlderVersion)
{
    if (!file.isOpenForWrite())
        return Tarn::eFileAccessErr;
    fileStateOf(database).drawingPropertiesPosition = -1;
    fileStateOf(database).drawingPropertiesOffset = -1;
    forgetMacroProjectPlace(fileStateOf(database));
    // The output of a wblock in place: the file takes the wblock of the drawing as it is now, and the drawing
    // goes back to what it was before the wblock.
    if (kodb::cloning::inPlaceWblockPending(database)) {
        std::unique_ptr<KoDbDatabase> output;
        if (const Tarn::ErrorStatus status = kodb::cloning::takeInPlaceWblockOutput(database, output);
            status != Tarn::eOk)
            return status;
        return saveToFile(*output, file, security, emergencySave, prepareOlderVersion);
    }
    DrawingFileState& state = fileStateOf(database);
    state.freeSpace.reset(false);
    if (const Tarn::ErrorStatus status = kodb::security::beginProtectedSave(database, file, security);
        status != Tarn::eOk) {
        kodb::security::endProtectedSave(file);
        return status;
    }
    // The file may stay open after the save; the cipher it was given must not.
    struct EndProtection
    {
        ZsfFileInt& file;
        ~EndProtection() { kodb::security::endProtectedSave(file); }
    } endProtection{file};
    OutputGuard guard(database, prepareOlderVersion);
    struct Writing
    {
        DrawingFileState& state;
        ~Writing() { state.output = nullptr; }
    } writing{state};
    state.output = &file;
    // Every target gets the dictionary variables; the older the target, the more of them.
    KoDbImpDatabase::of(&database)->header().writeDictionaryVariables(static_cast<std::int32_t>(file.version()),
                                                                      file.maintenance());
    // The multiline style that multilines hold open would keep the preparation from changing it.
    if (file.version() != KoDb::kZsf2010 && prepareOlderVersion) {
        kodb::closeCachedMLStyle();
        if (const Tarn::ErrorStatus prepared = prepareForOlderVersion(database, file.version()); prepared != Tarn::eOk)
            return prepared;
    }
    // The history opens the record of this save, and closes it however the save ends.
    kodb::history::beginSave(database);
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const kodb::HiddenNonPersistentObjects hidden(database);
        status = writeSections(database, file, emergencySave);
    }
    kodb::history::endSave(database);
    // What the file could not keep is told once, after the write.
    if (state.droppedExternalReferences > 0)
        kodb::hostAlert(kodb::formatMessage(kodb::msg::droppedExternalReferences).c_str());
    // A file of an older format cannot take an incremental save.
    state.needsFullSave = status != Tarn::eOk || file.version() != KoDb::kZsf2010;
    return status;
}

} // namespace kodb::zsf

Tarn::ErrorStatus kodb::fileOutVbaBlob(KoDbDatabase& database, const std::uint8_t* bytes, std::uint32_t size)
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    if (!state || !state->output || state->output->layoutKind() != 3)
        return Tarn::eFilerError;
    return state->output->writeSection(kodb::zsf::Section::vbaProject, std::vector<std::uint8_t>(bytes, bytes + size));
}

Tarn::ErrorStatus kodb::fileInVbaBlob(KoDbDatabase& database, std::vector<std::uint8_t>& bytes, std::uint32_t size)
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(database);
    if (!state || !state->input || state->input->layoutKind() != 3)
        return Tarn::eNoInputFiler;
    std::vector<std::uint8_t> kept;
    if (const Tarn::ErrorStatus status = state->input->readSection(kodb::zsf::Section::vbaProject, kept);
        status != Tarn::eOk)
        return status == Tarn::eInvalidInput ? Tarn::eEndOfFile : status;
    // The size comes from the record: only what the section holds is taken, nothing is set aside for more.
    if (kept.size() < size)
        return Tarn::eEndOfFile;
    kept.resize(size);
    bytes = std::move(kept);
    return Tarn::eOk;
}

void kodb::noteMacroProjectOffset(KoDbDatabase& database, std::int64_t offsetInRecord)
{
    kodb::zsf::fileStateOf(database).pendingMacroProjectOffset = offsetInRecord;
}

void kodb::noteDrawingPropertiesOffset(KoDbDatabase& database, std::int64_t offsetInRecord)
{
    kodb::zsf::fileStateOf(database).drawingPropertiesOffset = offsetInRecord;
}
