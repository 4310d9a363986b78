// Reading a drawing file: the front door, the order of the sections, and letting the file go again.

#include <kodb/attachments/sections/section_manager.h>
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/app_registration.h>
#include <kodb/formats/zsf/file_handle.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/operations/composition/composition_manager.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/host_shims.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/core/database_imp.h"
#include "database/core/properties/summary_info_imp.h"
#include "database/undo/object_undo.h"
#include "formats/history/history_section.h"
#include "formats/release12/release12_reader.h"
#include "formats/security/protection.h"
#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/reading/messages.h"
#include "formats/zsf/sections/app_info.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/older_versions.h"
#include "formats/zsf/sections/preview_section.h"
#include "formats/zsf/sections/sections.h"
#include "formats/zsf/sections/share_info.h"
#include "formats/zsf/sections/summary_section.h"
#include "formats/zsf/sections/template_section.h"
#include "foundation/basics/held_exception.h"
#include "foundation/basics/status_description.h"
#include "objects/scales/scale_imp.h"
#include "runtime/host/fatal.h"
#include <kodb/database/audit/audit_info.h>

#include <cstring>
#include <memory>
#include <string>

namespace kodb::zsf {

namespace {

// Thread rule: each thread keeps why its own last read failed, and the part of the file that the read's first failure
// named; a read never sees another thread's reason.
thread_local std::u16string tLastReadMessage;
thread_local const char16_t* tFailedPart = nullptr;
thread_local std::u16string tFailedDetail;

/// Passes a status on, noting the part of the file that gave it when it is the read's first failure.
Tarn::ErrorStatus failedIn(kodb::MessageId part, Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk && !tFailedPart)
        tFailedPart = kodb::messageText(part);
    return status;
}

/// What the opening of a file it refused found there, in words; empty when it found nothing to tell.
std::u16string openingRefusalText()
{
    const ZsfFileInt::OpeningRefusal refusal = ZsfFileInt::lastOpeningRefusal();
    const std::string digits = std::to_string(refusal.size);
    const std::u16string size(digits.begin(), digits.end());
    switch (refusal.fault) {
    case ZsfFileInt::OpeningFault::shorterThanOpening:
        return kodb::formatMessage(kodb::msg::zsfOpeningShort, size.c_str());
    case ZsfFileInt::OpeningFault::noDrawingFile: return kodb::messageText(kodb::msg::zsfOpeningNoDrawing);
    case ZsfFileInt::OpeningFault::unreadableMaps:
        return kodb::formatMessage(kodb::msg::zsfOpeningUnreadable, size.c_str());
    case ZsfFileInt::OpeningFault::none: break;
    }
    return {};
}

} // namespace

/// Keeps why a read by one of the database's entries failed, for kodbLastZsfReadMessage: made as the read begins,
/// it forgets the last read's reason; told the read's status, it words the reason of a failure.
class ReadReport
{
public:
    explicit ReadReport(const char16_t* fileName) : mFileName(fileName ? fileName : u"")
    {
        tLastReadMessage.clear();
        tFailedPart = nullptr;
        tFailedDetail.clear();
    }
    ReadReport(const ReadReport&) = delete;
    ReadReport& operator=(const ReadReport&) = delete;

    Tarn::ErrorStatus told(Tarn::ErrorStatus status) const
    {
        if (status != Tarn::eOk) {
            const std::u16string why = kodb::describeStatus(status);
            tLastReadMessage =
                tFailedPart
                    ? kodb::formatMessage(kodb::msg::zsfReadFailedIn, mFileName.c_str(), tFailedPart, why.c_str())
                    : kodb::formatMessage(kodb::msg::zsfReadFailed, mFileName.c_str(), why.c_str());
            if (!tFailedDetail.empty())
                tLastReadMessage += u" " + tFailedDetail;
        }
        tFailedPart = nullptr;
        tFailedDetail.clear();
        return status;
    }

private:
    std::u16string mFileName;
};

namespace {

using kodb::platform::FileAccess;
using kodb::platform::FileShare;

// The share modes of a read by name.
constexpr std::int32_t kDenyReadWrite = 0x10;
constexpr std::int32_t kDenyWrite = 0x20;
constexpr std::int32_t kDenyNone = 0x40;
constexpr std::int32_t kTryDenyWrite = static_cast<std::int32_t>(0xB0DE2004u);

// The ids that the database keeps of its tables and dictionaries come from the header just read.
void takeWellKnownIds(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDbHeader& header = imp->header();
    using Object = KoDbHeader::FiledObject;
    imp->setNamedObjectsDictionaryId(header.filedObject(Object::kNamedObjectsDictionary));
    imp->setRegAppTableId(header.filedObject(Object::kRegAppTable));
    imp->setSpaceIds(header.filedObject(Object::kModelSpace), header.filedObject(Object::kPaperSpace));
}

Tarn::ErrorStatus readOptional(ZsfFileInt& file, Section section, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!file.hasSection(section))
        return Tarn::eOk;
    return file.readSection(section, bytes);
}

// The host's working meter, when it set one, learns how many objects the drawing holds and which file is read. The
// meter stays the host's: it steps and stops it as it loads the objects.
void startReadProgress(std::uint32_t objects, const char16_t* fileName)
{
    KoDbHostApplicationProgressMeter* meter = kodbCurrentGlobals(kodbHostApplicationServices())->workingProgressMeter();
    if (!meter)
        return;
    kodb::callHost([&] { meter->setLimit(static_cast<std::int32_t>(objects)); });
    // A name too long to show is left out of the text.
    const std::u16string_view name = fileName ? fileName : u"";
    const std::u16string shown(name.size() > 200 ? std::u16string_view() : name);
    kodb::callHost([&] { meter->start(kodb::formatMessage(kodb::msg::readProgress, shown.c_str()).c_str()); });
}

} // namespace

namespace {

// Reads the object of a stub that is still only in the file; the reader counts a record that does not load.
Tarn::ErrorStatus loadFromFile(KoDbStub* given)
{
    KoDbStub* stub = given ? given->forwarded() : nullptr;
    if (!stub || stub->hasFlag(KoDbStub::kResident) || !stub->hasFlag(KoDbStub::kInFile) || stub->targetWord() == 0)
        return Tarn::eOk;
    KoDbObject* object = nullptr;
    return stub->getObject(object);
}

// A drawing that keeps its entity lists as chains reads each block with its entities, so that every list can be
// finished while the file is there. An entity list that cannot be walked ends the walk, with its status.
Tarn::ErrorStatus loadBlocksWithTheirEntities(KoDbDatabase& database, Tarn::ErrorStatus& last)
{
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database.getSymbolTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    KoDbSymbolTableIterator* raw = nullptr;
    if (const Tarn::ErrorStatus status = table->newIterator(raw, true, false); status != Tarn::eOk) {
        (void)table->close();
        return status;
    }
    const std::unique_ptr<KoDbSymbolTableIterator> records(raw);
    Tarn::ErrorStatus walk = Tarn::eOk;
    for (; walk == Tarn::eOk && !records->done(); records->step(true, false)) {
        KoDbObjectId recordId;
        if (walk = records->getRecordId(recordId); walk != Tarn::eOk)
            break;
        if (!recordId.stub())
            continue;
        last = loadFromFile(recordId.stub());
        KoDbStub* recordStub = recordId.stub()->forwarded();
        KoDbObject* record = recordStub ? recordStub->residentObject() : nullptr;
        KoDbSpace* space = record ? kodb::space::ownedSpaceOf(record) : nullptr;
        if (!space)
            continue;
        KoDbSpaceIterator entities;
        if (walk = entities.setSpace(space, false, false, 0); walk != Tarn::eOk)
            break;
        while (KoDbStub* entity = entities.nextStub(false, false, 0)) {
            const KoDbStub* effective = entity->forwarded();
            if (effective && (effective->hasFlag(KoDbStub::kComplex) || !effective->hasFlag(KoDbStub::kResident)))
                last = loadFromFile(entity);
        }
        if (space->conversionState() == KoDbSpace::kAwaitingConversion)
            (void)space->finishConversionGuts();
    }
    (void)table->close();
    return walk;
}

} // namespace

/// Reads every object that is still only in the file. An object that does not load is counted and the walk goes
/// on. eOutOfMemory when any load lacked memory, or the status of the first load that failed because the file could
/// not be read (unread tells so): such an object is not damaged, and the read did not finish. Otherwise eOk, also
/// when damaged records were left out: how many the drawing lost is counted in its file state, whichever they were.
Tarn::ErrorStatus loadEveryObject(KoDbDatabase& database, bool& unread)
{
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    std::vector<KoDbStub*> stubs;
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    ZsfFileInt* input = fileStateOf(database).input.get();
    if (input)
        (void)input->takeObjectReadFailure();
    Tarn::ErrorStatus firstUnread = Tarn::eOk;
    bool outOfMemory = false;
    DrawingFileState& state = fileStateOf(database);
    for (KoDbStub* stub : stubs)
        if (!stub->isForwarding()) {
            const Tarn::ErrorStatus loaded = loadFromFile(stub);
            outOfMemory = outOfMemory || loaded == Tarn::eOutOfMemory;
            const bool fileFailed = input && input->takeObjectReadFailure();
            if (loaded != Tarn::eOk && fileFailed && firstUnread == Tarn::eOk)
                firstUnread = loaded;
            if (loaded != Tarn::eOk && loaded != Tarn::eOutOfMemory && !fileFailed)
                state.lostObjects.insert(stub);
        }
    unread = firstUnread != Tarn::eOk;
    return outOfMemory ? Tarn::eOutOfMemory : unread ? firstUnread : Tarn::eOk;
}

/// A read that lost objects says so, the same way whichever they were: the host hears how many, and the read
/// answers that the drawing needs recovery, while the drawing keeps all that could be read and stays usable.
Tarn::ErrorStatus lossesOfRead(KoDbDatabase& database)
{
    const DrawingFileState* state = existingFileStateOf(database);
    const auto lost = static_cast<std::int32_t>(state ? state->lostObjects.size() : 0);
    const std::int32_t breaks = kodb::space::conversionFailures(database);
    if (lost == 0 && breaks == 0)
        return Tarn::eOk;
    printMessage(kodb::msg::objectsLost, lost, breaks);
    return Tarn::eZsfNeedsRecovery;
}

namespace {

// The preview block's frame, checked before the file is let go: its start sentinel, its size, the body skipped and
// the end sentinel, which is the start's complement. What the database keeps of it is an empty record.
Tarn::ErrorStatus readFramedPreview(ZsfFileInt& file, std::unique_ptr<FramedBlockRecord>& record)
{
    record.reset();
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status = file.readSection(Section::preview, bytes); status != Tarn::eOk)
        return status;
    KoDbFastZsfFiler in(bytes);
    std::uint8_t start[16] = {};
    (void)in.readBytes(start, 16);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    if (std::memcmp(start, kPreviewSentinel, 16) != 0)
        return Tarn::eZsfSentinelDoesNotMatch;
    std::uint32_t size = 0;
    (void)in.readUInt32(&size);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    auto made = std::make_unique<FramedBlockRecord>();
    if (size > in.remaining())
        return Tarn::eEndOfFile;
    (void)in.seek(static_cast<std::int64_t>(size), 1);
    std::uint8_t end[16] = {};
    (void)in.readBytes(end, 16);
    if (in.filerStatus() != Tarn::eOk)
        return in.filerStatus();
    for (int i = 0; i < 16; ++i)
        if (end[i] != static_cast<std::uint8_t>(~kPreviewSentinel[i]))
            return Tarn::eZsfSentinelDoesNotMatch;
    record = std::move(made);
    return Tarn::eOk;
}

} // namespace

/// The worker of closeInput: everything the file still holds is read for the working database (a chained drawing
/// block by block first), counting what does not load, and the preview's frame is checked before the file goes.
Tarn::ErrorStatus loadAllAndLetGo(KoDbDatabase& database, bool loadAll)
{
    DrawingFileState& state = fileStateOf(database);
    const KoDbWorkingDatabaseGuard working(&database);
    if (loadAll) {
        // One read of every object asks the host for its settings once.
        const HeldReadSettings held(state.input.get());
        Tarn::ErrorStatus last = Tarn::eOk;
        if (static_cast<std::int32_t>(state.input->version()) < kodb::space::kFirstVersionWithEntityLists)
            if (const Tarn::ErrorStatus walk = loadBlocksWithTheirEntities(database, last); walk != Tarn::eOk)
                return walk;
        // An object that lacked memory, or whose file could not be read, is still in the file: the file stays, and
        // a later load may find it.
        bool unread = false;
        if (const Tarn::ErrorStatus loaded = loadEveryObject(database, unread); loaded == Tarn::eOutOfMemory || unread)
            return loaded;
        // A lost object's stub still names its record: the next save copies it from the file, which stays.
        if (!state.lostObjects.empty())
            return Tarn::eOk;
    }
    // A damaged preview frame leaves no record; the drawing's objects are all read, so the file still goes.
    (void)readFramedPreview(*state.input, state.framedPreview);
    return state.releaseInput();
}

namespace {

/// Whether the texts of a drawing of a code page can be converted on this system: the code page is one of the
/// format's and the system has it, or stands for the system's own.
bool isValidWinCodePage(std::int32_t codePage)
{
    if (codePage < 0 || codePage >= CODE_PAGE_COUNT)
        return false;
    const std::uint32_t windows = winCodePageFromId(codePage);
    return windows == 0 || kodb::isSupportedCodePage(windows);
}

/// A drawing in a code page that this system cannot convert is read only when the caller allows it, or the user
/// agrees when the host can ask.
Tarn::ErrorStatus checkCodePage(const ZsfFileInt& file, bool allowCPConversion)
{
    if (allowCPConversion || isValidWinCodePage(file.codePage()))
        return Tarn::eOk;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (!services)
        return Tarn::eNLSFileNotAvailable;
    const char16_t* product = host->product();
    const std::u16string question =
        kodb::formatMessage(kodb::msg::codePageQuestion, codePageNameFromId(static_cast<code_page_id>(file.codePage())),
                            static_cast<std::int32_t>(kodb::systemCodePage()), 21, product ? product : u"");
    constexpr std::int32_t kYes = 6;
    return services->askYesOrNo(question.c_str(), 20, 1) == kYes ? Tarn::eOk : Tarn::eNLSFileNotAvailable;
}

/// The sections every file has, which the objects need: the auxiliary header, the object map, the header and the
/// classes. The host learns that the read begins, and a drawing of a code page that cannot be converted is
/// refused unless allowed.
Tarn::ErrorStatus readCoreSections(KoDbDatabase& database, ZsfFileInt& file, bool allowCPConversion,
                                   std::vector<std::uint8_t>& bytes)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const bool checkCrcs = getPrefsVariable()->checkCrcs;
    const KoDb::KoDbZsfVersion version = file.version();
    const std::int32_t maintenance = file.maintenance();
    if (const Tarn::ErrorStatus status = readOptional(file, Section::auxHeader, bytes); status != Tarn::eOk)
        return status;
    (void)readAuxHeader(database, version, maintenance, bytes);
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
        if (TarnInternalServices* services = host->tarnInternalServices())
            services->drawingReadBegins(-1);
    if (const Tarn::ErrorStatus status = checkCodePage(file, allowCPConversion); status != Tarn::eOk)
        return status;

    if (const Tarn::ErrorStatus status = file.readSection(Section::handles, bytes); status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartObjectMap, status);
    bool duplicate = false;
    state.objectMapBlocks.clear();
    state.freeSpace.reset(false);
    if (const Tarn::ErrorStatus status =
            readObjectMap(bytes, imp->handleTable(), checkCrcs, state.objectMapBlocks, duplicate);
        status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartObjectMap, status);
    // A handle that the map names twice is read from its last place; the user is told that the drawing needs care.
    if (duplicate) {
        printMessage(kodb::msg::duplicateHandles);
        printMessage(kodb::msg::duplicateHandlesAdvice);
    }
    startReadProgress(imp->handleTable().stubCount(), file.fileName());

    if (const Tarn::ErrorStatus status = file.readSection(Section::header, bytes); status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartHeader, status);
    if (const Tarn::ErrorStatus status = readHeaderSection(database, version, maintenance, bytes, checkCrcs);
        status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartHeader, status);

    if (const Tarn::ErrorStatus status = file.readSection(Section::classes, bytes); status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartClasses, status);
    return failedIn(kodb::msg::zsfPartClasses, readClassesSection(database, version, maintenance, bytes, checkCrcs));
}

/// The sections beside the objects: the summary, the template, the revision history, the file dependencies and
/// the streams this build does not know, most of them in the 2004 layout only.
Tarn::ErrorStatus readSideSections(KoDbDatabase& database, ZsfFileInt& file, std::vector<std::uint8_t>& bytes)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const bool layout2004 = file.layoutKind() == 3;
    if (layout2004) {
        if (const Tarn::ErrorStatus status = readOptional(file, Section::summaryInfo, bytes); status != Tarn::eOk)
            return status;
        if (!bytes.empty())
            if (const Tarn::ErrorStatus status = readSummarySection(database, file, bytes); status != Tarn::eOk)
                return status;
    }
    if (const Tarn::ErrorStatus status = readOptional(file, Section::templateData, bytes); status != Tarn::eOk)
        return status;
    if (!bytes.empty())
        if (const Tarn::ErrorStatus status = readTemplateSection(database, file, bytes); status != Tarn::eOk)
            return status;
    if (layout2004) {
        if (const Tarn::ErrorStatus status = readOptional(file, Section::revHistory, bytes); status != Tarn::eOk)
            return status;
        kodb::history::readSection(database, bytes);
        if (const Tarn::ErrorStatus status = readOptional(file, Section::fileDepList, bytes); status != Tarn::eOk)
            return status;
        if (!bytes.empty())
            if (const Tarn::ErrorStatus status =
                    imp->fileDependencies().loadList(bytes, static_cast<std::int32_t>(file.version()), false);
                status != Tarn::eOk)
                return status;
    }
    state.unknownStreams.clear();
    if (layout2004)
        if (const Tarn::ErrorStatus status = file.readUnknownStreams(state.unknownStreams); status != Tarn::eOk)
            return status;
    // The sharing record goes back out with the next save; a first value of 255, or a record that does not read,
    // stands for none.
    state.shareInfo.reset();
    if (file.hasSection(Section::shareInfo) && file.readSection(Section::shareInfo, bytes) == Tarn::eOk) {
        ShareInfo info;
        if (decodeShareInfo(bytes, info) == Tarn::eOk && info.first != 255)
            state.shareInfo = std::move(info);
    }
    // The texts that applications attached to the drawing.
    if (layout2004)
        if (const Tarn::ErrorStatus status = readAppInfoDataListSection(database, file); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

/// What follows once the objects can be read: older drawings' entity chains and parked values, the fix-ups after a
/// read, the standard dictionaries, and what the next save compares with.
Tarn::ErrorStatus finishRead(KoDbDatabase& database, ZsfFileInt& file)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const KoDb::KoDbZsfVersion version = file.version();
    const std::int32_t maintenance = file.maintenance();
    // The objects of a drawing of another code page mark their converted texts as they are read: the application
    // of the mark is there before any of them, so that no object loaded later, during a save, changes the table.
    if (convertedCodePage(file) != 0)
        (void)registerAppID(&database, kStringInfoApp);
    // Drawings before 2004 chain the entities of a block from one to the next: the blocks learn their entities as
    // these are read, so every object is read now.
    if (static_cast<std::int32_t>(version) < kodb::space::kFirstVersionWithEntityLists) {
        kodb::space::beginEntityLinks(database);
        bool unread = false;
        const HeldReadSettings held(&file);
        const Tarn::ErrorStatus status = loadEveryObject(database, unread);
        if (status == Tarn::eOk)
            kodb::space::convertEntityChains(database);
        kodb::space::endEntityLinks(database);
        if (status != Tarn::eOk)
            return status;
        if (static_cast<std::int32_t>(version) < static_cast<std::int32_t>(KoDb::kZsf2004))
            restoreLongDictionaryNames(database);
    }
    if (const Tarn::ErrorStatus status = takeFontTable(database, file); status != Tarn::eOk)
        return status;
    // The older layouts name arrowheads by block; those of the header, read before any block, are found now,
    // before the round-trip data gives back what the older layout could not carry.
    if (KoDb::isPre2000Version(static_cast<std::int32_t>(version)))
        (void)kodb::resolvePendingDimensionArrows(&database);
    // What an older format parked in the drawing goes back where it belongs; what it lacks gets its default.
    if (version != KoDb::kZsf2010 || maintenance != KoDb::kMReleaseCurrent) {
        imp->header().processRoundTripData(static_cast<std::int32_t>(version));
        processAuxHeaderRoundTripData(database);
    }
    if (file.layoutKind() != 3)
        (void)kodb::takeSummaryInfoRecord(database);
    if (const Tarn::ErrorStatus status = imp->runPostReadFixups(static_cast<std::int32_t>(version), maintenance);
        status != Tarn::eOk)
        return status;
    // The named objects and the header must agree on the standard dictionaries, and their standard entries be
    // there, whatever wrote the file.
    if (const Tarn::ErrorStatus status = imp->ensureDefaultDictionaries(); status != Tarn::eOk)
        return status;
    state.lastFile = file.fileName();
    state.lastObjectsSize = file.objectsSectionSize();
    const kodb::HeaderValue& updated = imp->header().value(kodb::HeaderKey::kTduupdate);
    state.lastDate[0] = updated.integer;
    state.lastDate[1] = updated.milliseconds;
    state.needsFullSave = false;
    return Tarn::eOk;
}

} // namespace

/// The sections of a file of release 13 or later, in the order the format reads them.
Tarn::ErrorStatus readSections(KoDbDatabase& database, ZsfFileInt& file, bool allowCPConversion)
{
    DrawingFileState& state = fileStateOf(database);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    imp->replacementApplicationCounter() = 0;
    std::vector<std::uint8_t> bytes;
    if (const Tarn::ErrorStatus status = readCoreSections(database, file, allowCPConversion, bytes);
        status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = readSideSections(database, file, bytes); status != Tarn::eOk)
        return failedIn(kodb::msg::zsfPartSideSections, status);
    takeWellKnownIds(database);
    state.attachInput(&file);
    if (imp->namedObjectsDictionaryId().isNull()) {
        (void)state.input.release();
        imp->setObjectReader(nullptr);
        return Tarn::eZsfNeedsRecovery;
    }
    return failedIn(kodb::msg::zsfPartObjects, finishRead(database, file));
}

// Drawings of the releases before 2000 know nothing of named plot styles.
bool isRelease14OrOlder(KoDb::KoDbZsfVersion version)
{
    return static_cast<std::int32_t>(version) >= static_cast<std::int32_t>(KoDb::kZsfR12) &&
           static_cast<std::int32_t>(version) <= static_cast<std::int32_t>(KoDb::kZsfR14);
}

/// The drawing's current annotation scale becomes the current one of its collection of scales.
Tarn::ErrorStatus makeAnnotationScaleCurrent(KoDbDatabase& database)
{
    const KoDbObjectId id = database.cannoscaleId();
    KoDbObjectContextManager* manager = database.objectContextManager();
    if (id.isNull() || !id.isValid() || !manager)
        return Tarn::eOk;
    KoDbObjectContextCollection* scales = manager->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
    if (!scales)
        return Tarn::eOk;
    const std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(id));
    return scale ? scales->setCurrentContext(scale.get()) : Tarn::eOutOfMemory;
}

/// Until a read is kept, whatever ends it, a status or an exception such as a failed allocation, the database lets
/// go of the file it was reading, which stays with whoever opened it: the file is never closed twice.
class LetInputGo
{
public:
    LetInputGo(KoDbDatabase& database, ZsfFileInt& file) : mDatabase(database), mFile(file) {}
    ~LetInputGo()
    {
        if (mKept)
            return;
        DrawingFileState* state = existingFileStateOf(mDatabase);
        if (state && state->input.get() == &mFile) {
            (void)state->input.release();
            KoDbImpDatabase::of(&mDatabase)->setObjectReader(nullptr);
        }
    }
    LetInputGo(const LetInputGo&) = delete;
    LetInputGo& operator=(const LetInputGo&) = delete;

    /// The read succeeded: the database keeps the file.
    void keep() { mKept = true; }

private:
    KoDbDatabase& mDatabase;
    ZsfFileInt& mFile;
    bool mKept = false;
};

/// The core read from an open handle: the repeated-read guard, the protection test and the sections.
Tarn::ErrorStatus readFromHandle(KoDbDatabase& database, ZsfFileInt& file, bool allowCPConversion,
                                 const char16_t* password)
{
    // The case switch of the password holds for one read, whatever it ends with.
    struct PasswordCase
    {
        ~PasswordCase() { kodb::security::resetPasswordCase(); }
    } passwordCase;
    DrawingFileState& state = fileStateOf(database);
    if (state.readStarted)
        return Tarn::eRepeatedZsfRead;
    state.readStarted = true;
    if (file.hasSecurity())
        if (const Tarn::ErrorStatus status = kodb::security::openProtected(database, file, password);
            status != Tarn::eOk)
            return failedIn(kodb::msg::zsfPartProtection, status);
    const Tarn::ErrorStatus read = readSections(database, file, allowCPConversion);
    if (read != Tarn::eOk)
        return read;
    // The section planes read register with the drawing's manager, made when the drawing holds any.
    (void)kodbSyncSectionManager(&database, true);
    // What a writer decomposed for the file is put back together; a drawing that cannot be is not read.
    if (const Tarn::ErrorStatus status = kodbCompositionManager()->recompose(&database); status != Tarn::eOk)
        return status;
    return makeAnnotationScaleCurrent(database);
}

Tarn::ErrorStatus readByName(KoDbDatabase& database, const char16_t* name, std::int32_t shareMode,
                             bool allowCPConversion, const char16_t* password)
{
    if (!name)
        return Tarn::eInvalidInput;
    std::u16string fileName = name;
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && host->isURL(name)) {
        char16_t local[261] = {};
        const Tarn::ErrorStatus fetched = host->getRemoteFile(name, local, false);
        if (fetched != Tarn::eInetOk && fetched != Tarn::eInetInCache)
            return fetched;
        local[260] = 0;
        fileName = local;
    }
    static constexpr std::u16string_view kIgnoreLock = u"VDE hack to ignore file lock of__";
    bool ignoreLock = false;
    if (fileName.compare(0, kIgnoreLock.size(), kIgnoreLock) == 0) {
        fileName.erase(0, kIgnoreLock.size());
        ignoreLock = true;
    }
    FileAccess access = FileAccess::read;
    FileShare share = FileShare::read;
    bool loadAll = false;
    switch (shareMode) {
    case kDenyReadWrite:
        access = FileAccess::readWrite;
        share = FileShare::none;
        break;
    case kDenyWrite:
    case kTryDenyWrite: break;
    case kDenyNone:
        share = FileShare::readWrite;
        loadAll = !ignoreLock;
        break;
    default: return Tarn::eInvalidInput;
    }
    if (shareMode == kDenyReadWrite && !ignoreLock && kodbRirFileExists(fileName))
        return Tarn::eRirLockFileFound;

    Tarn::ErrorStatus status = Tarn::eOk;
    ZsfFileInt* file = ZsfFileInt::openForRead(fileName.c_str(), access, share, false, status);
    if (!file && shareMode == kTryDenyWrite &&
        (status == Tarn::eFileLockedByTARN || status == Tarn::eFileSharingViolation || status == Tarn::eFileAccessErr))
        file = ZsfFileInt::openForRead(fileName.c_str(), access, FileShare::readWrite, false, status);
    if (!file) {
        if (!tFailedPart)
            tFailedDetail = openingRefusalText();
        return failedIn(kodb::msg::zsfPartOpening, status != Tarn::eOk ? status : Tarn::eFileInternalErr);
    }
    std::unique_ptr<ZsfFileInt> owned(file);
    LetInputGo letGo(database, *file);
    if (file->needsRecovery())
        return Tarn::eZsfNeedsRecovery;
    if (file->version() == KoDb::kZsfLater)
        return Tarn::eInvalidZsfVersion;
    DrawingFileState& state = fileStateOf(database);
    state.fileName = fileName;
    // The drawing answers with the name of the file it was read from.
    KoDbImpDatabase::of(&database)->setFileName(fileName.c_str());
    // A read that loads everything lets the file go before the steps after it.
    const KoDb::KoDbZsfVersion version = file->version();
    if (static_cast<std::int32_t>(version) < static_cast<std::int32_t>(KoDb::kZsfR12)) {
        // These drawings are read whole at once: the file is let go when the read ends.
        std::int32_t fixed = 0;
        status = kodb::release12::readR12Drawing(&database, file, false, fixed);
        if (status != Tarn::eOk)
            return status;
    } else {
        status = readFromHandle(database, *file, allowCPConversion, password);
        if (status != Tarn::eOk)
            return status;
        letGo.keep();
        (void)owned.release();
        if (loadAll)
            if (const Tarn::ErrorStatus closed = database.closeInput(true); closed != Tarn::eOk)
                return closed;
    }
    state.originalFileName = state.fileName;
    KoDbImpDatabase::of(&database)->setOriginalFileName(state.fileName.c_str());
    if (const Tarn::ErrorStatus repaired = repairLayouts(database); repaired != Tarn::eOk)
        return repaired;
    if (isRelease14OrOlder(version))
        (void)setupPlotStyleForR14AndOlder(&database);
    if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
        events->sendZsfFileOpened(&database, state.fileName.c_str());
    return lossesOfRead(database);
}

} // namespace kodb::zsf

Tarn::ErrorStatus KoDbImpDatabase::runPostReadFixups(std::int32_t version, std::int32_t maintenance)
{
    header().setupNewerVariables(version, maintenance);
    // A dynamic block that keeps an anonymous name is still whole: the read stands whatever its repair gives.
    (void)kodbiRepairDynamicBlocks(publicDatabase(), version, maintenance);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDatabase::readZsfFile(const char16_t* fileName, OpenMode mode, bool allowCPConversion,
                                            const char16_t* password)
{
    static constexpr std::int32_t kShareModes[] = {0x20, 0x10, 0x40, static_cast<std::int32_t>(0xB0DE2004u)};
    if (mode < kOpenReadShareRead || mode > kOpenTryReadShare)
        return Tarn::eInvalidInput;
    if (kodb::undo::refusesTransactions(mImp))
        return Tarn::eInProcessOfCommitting;
    const kodb::zsf::ReadReport report(fileName);
    return report.told(kodb::holdingCallbacks(
        [&] { return kodb::zsf::readByName(*this, fileName, kShareModes[mode - 1], allowCPConversion, password); }));
}

// The objects a read adds would go with the transaction that an end or abort takes down: while one is taken down,
// every read is refused before it begins.
Tarn::ErrorStatus KoDbDatabase::readZsfFile(const char16_t* fileName, std::int32_t shareMode, bool allowCPConversion,
                                            const char16_t* password)
{
    if (kodb::undo::refusesTransactions(mImp))
        return Tarn::eInProcessOfCommitting;
    const kodb::zsf::ReadReport report(fileName);
    return report.told(kodb::holdingCallbacks(
        [&] { return kodb::zsf::readByName(*this, fileName, shareMode, allowCPConversion, password); }));
}

Tarn::ErrorStatus KoDbDatabase::readZsfFile(KoZsfFileHandle* file, bool allowCPConversion, const char16_t* password)
{
    if (!file)
        return Tarn::eInvalidInput;
    if (kodb::undo::refusesTransactions(mImp))
        return Tarn::eInProcessOfCommitting;
    auto* interface = static_cast<kodb::zsf::ZsfFileInt*>(file);
    const kodb::zsf::ReadReport report(interface->fileName());
    // A meter's exception goes on once the read is done, also when the read failed and gave the handle back.
    kodb::HeldForOperation held;
    kodb::zsf::LetInputGo letGo(*this, *interface);
    const Tarn::ErrorStatus status = kodb::zsf::readFromHandle(*this, *interface, allowCPConversion, password);
    if (status == Tarn::eOk)
        letGo.keep();
    held.rethrow();
    return report.told(status == Tarn::eOk ? kodb::zsf::lossesOfRead(*this) : status);
}

Tarn::ErrorStatus KoDbDatabase::closeInput(bool loadAll)
{
    kodb::zsf::DrawingFileState* state = kodb::zsf::existingFileStateOf(*this);
    if (!state || !state->input)
        return Tarn::eOk;
    // The read of every object goes on with the file after an object it reads, or the host, asks again: that call
    // must not let the file go under it.
    if (state->lettingGo)
        return Tarn::eIsReading;
    struct LettingGo
    {
        bool& flag;
        explicit LettingGo(bool& set) : flag(set) { flag = true; }
        ~LettingGo() { flag = false; }
        LettingGo(const LettingGo&) = delete;
        LettingGo& operator=(const LettingGo&) = delete;
    } lettingGo(state->lettingGo);
    if (const Tarn::ErrorStatus status = kodb::zsf::loadAllAndLetGo(*this, loadAll); status != Tarn::eOk)
        return status;
    kodb::xrefs::eraseAnonymousAndXrefBlocks(*this);
    return Tarn::eOk;
}

bool KoDbDatabase::isPartiallyOpened() const
{
    return mImp->isPartiallyOpened();
}

namespace {

// The host learns of a drawing that could not be read, when it gave a function for it.
void tellReadFailed(Tarn::ErrorStatus status)
{
    if (const auto failed = reinterpret_cast<KoDbHostCallback::ReadDrawingFailed>(
            kodbHostCallback(KoDbHostCallback::kReadDrawingFailed)))
        failed(status);
}

} // namespace

std::int32_t kodbReadDrawing(KoDbDatabase** result, KoZsfFileHandle* file, KoDbAuditInfo* auditInfo, bool,
                             bool keepUndoRecording, bool noDocument, bool skipLayoutSetup, const char16_t* password)
{
    if (result)
        *result = nullptr;
    if (!result || !file)
        return -1;
    auto* interface = static_cast<kodb::zsf::ZsfFileInt*>(file);
    const KoDb::KoDbZsfVersion fileVersion = interface->version();
    const std::int32_t fileMaintenance = interface->maintenance();
    if (fileVersion == KoDb::kZsfLater) {
        // A drawing of a later release is recovered as one of the current format, when its sentinels show that
        // it is a drawing at all.
        if (!auditInfo || !hasR13Sentinels(file))
            return 2;
        interface->assumeVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
    }
    const bool release12 = static_cast<std::int32_t>(interface->version()) < static_cast<std::int32_t>(KoDb::kZsfR12);
    auto database = std::make_unique<KoDbDatabase>(false, noDocument);
    kodb::zsf::LetInputGo letGo(*database, *interface);
    // A failed allocation leaves the caller's file as it was, too.
    struct KeepVersion
    {
        ~KeepVersion()
        {
            if (!kept)
                file.assumeVersion(version, maintenance);
        }
        kodb::zsf::ZsfFileInt& file;
        KoDb::KoDbZsfVersion version;
        std::int32_t maintenance;
        bool kept = false;
    } keepVersion{*interface, fileVersion, fileMaintenance};
    database->disableUndoRecording(auditInfo || !keepUndoRecording);
    // A read that fails leaves the file to the caller, who opened it, as it was.
    const auto fail = [&](Tarn::ErrorStatus status) {
        interface->assumeVersion(fileVersion, fileMaintenance);
        kodb::zsf::DrawingFileState& state = kodb::zsf::fileStateOf(*database);
        if (state.input.get() == interface) {
            (void)state.input.release();
            database->imp()->setObjectReader(nullptr);
        }
        if (status != Tarn::eOk)
            tellReadFailed(status);
        return -1;
    };
    {
        // The progress texts name the file for the time of the read.
        struct OpenFileName
        {
            explicit OpenFileName(const char16_t* name) { curOpenSaveFilename() = name; }
            ~OpenFileName() { curOpenSaveFilename() = nullptr; }
        } openFileName{interface->fileName()};
        Tarn::ErrorStatus status = Tarn::eOk;
        if (release12) {
            // The old reader repairs as it reads; what it fixed is counted in the audit.
            std::int32_t fixed = 0;
            status = kodb::release12::readR12Drawing(database.get(), interface, auditInfo != nullptr, fixed);
            if (status == Tarn::eFixedAllErrors) {
                auditInfo->errorsFound(fixed);
                auditInfo->errorsFixed(fixed);
                status = Tarn::eOk;
            }
        } else {
            // A recover reads what it can of a damaged file, section by section.
            status = auditInfo ? database->imp()->salvage(file, auditInfo, password)
                               : database->readZsfFile(file, false, password);
        }
        if (status != Tarn::eOk)
            return fail(status);
    }
    database->imp()->fixupHeaderData();
    if (kodb::zsf::isRelease14OrOlder(interface->version()))
        if (setupPlotStyleForR14AndOlder(database.get()) != Tarn::eOk)
            return fail(Tarn::eOk);
    // The layouts are set up with the drawing as the host's working drawing for the time.
    if (!skipLayoutSetup || static_cast<std::int32_t>(interface->version()) < KoDb::kZsf2000) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
        if (host)
            host->setWorkingDatabase(database.get());
        const Tarn::ErrorStatus laidOut = kodb::repairLayouts(*database);
        if (host)
            host->setWorkingDatabase(working);
        if (laidOut != Tarn::eOk)
            return fail(Tarn::eOk);
    }
    // Drawings before version 24 bring their classification tables as extended data of the classified objects:
    // they are turned back into tables. What cannot be turned back stays on the objects.
    if (static_cast<std::int32_t>(interface->version()) < KoDbOcImpDefaultStorageUtil::kFirstVersionWithTables)
        (void)KoDbOcImpDefaultStorageUtil::restoreFromSaveasR2000(database.get());
    if (auditInfo && keepUndoRecording)
        database->disableUndoRecording(false);
    letGo.keep();
    keepVersion.kept = true;
    *result = database.release();
    // A drawing of release 12 or older was read whole: nothing holds its file any more, which the read took over.
    if (release12)
        delete interface;
    return 0;
}

const char16_t* kodbLastZsfReadMessage()
{
    return kodb::zsf::tLastReadMessage.c_str();
}
