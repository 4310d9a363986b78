// What the operations on external references share: finding the reference blocks, telling the host, the
// dependent records of a reference, and the empty blocks the reference code keeps.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_document.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/tables/symbol_utilities.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/ascii_case.h"
#include "operations/xrefs/messages.h"
#include "operations/xrefs/xref_internal.h"
#include "operations/xrefs/xref_merge.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kodb::xrefs {

// Ids of the live block records that come from an external reference, in the order liveRecordIds
// gives them. They are ids, not open records, so a caller opens each one itself; kodbFindXrefs,
// for instance, skips those that refuse.
std::vector<KoDbObjectId> xrefBlockIds(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> ids;
    for (const KoDbObjectId id : kodb::liveRecordIds(database.blockTableId())) {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
        KoDbObject* held = nullptr;
        const KoDbBlockTableRecord* record = block.object();
        // A block that is open for write elsewhere refuses the read open, yet it may still be a
        // reference. Its object is then taken straight from the stub and only looked at. Without
        // this step, a reference that some caller is changing would drop out of the list.
        if (!record && block.status() == Tarn::eWasOpenForWrite && id.stub()->getObject(held) == Tarn::eOk)
            record = KoDbBlockTableRecord::cast(held);
        if (record && record->isFromExternalReference())
            ids.push_back(id);
    }
    return ids;
}

// A failed query and a null name both come back as the same text, so a caller cannot tell a
// drawing without a name from one whose name could not be read.
std::u16string fileNameOf(const KoDbDatabase& database)
{
    const char16_t* name = nullptr;
    if (database.getFilename(name) == Tarn::eOk && name)
        return name;
    return std::u16string();
}

namespace {

// The host's names of its working drawing: its display name, which it gives by pointing at its own text (function
// 48); the current drawing's and the working drawing's name, which it writes (87 and 89); and the local file of
// the working drawing (112).
using HostPointsAtName = void (*)(const char16_t** name);
using HostWritesName = void (*)(std::u16string& name);
using HostLocalName = const char16_t* (*)();

// Compares addresses, so a second database read from the same file is not the working one. A null
// database or absent host services give false.
bool isWorkingDatabase(const KoDbDatabase* database)
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    return database && services && services->workingDatabase() == database;
}

// Differs from the working test: a database passes here when the host has a document for it and
// that document's current one contains it. The cast drops const because hostDocument takes a plain
// pointer.
bool isCurrentDocumentDatabase(const KoDbDatabase* database)
{
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbHostDocument* document =
        database && services ? services->hostDocument(const_cast<KoDbDatabase*>(database)) : nullptr;
    return document && document->currentDocumentContains(database);
}

// No value means that the host registered no function for this name. A registered function that
// leaves its text null or empty still counts as an answer, and the callers' value_or does not
// replace it by the file name.
std::optional<std::u16string> askHostForName(HostDrawingName which)
{
    // The enumerator's value is itself the number of the host function. A new enumerator therefore
    // needs the right number and a case below with the matching signature, since the cast checks
    // neither.
    const TarnHostFunction function = kodbHostCallback(static_cast<std::int32_t>(which));
    if (!function)
        return std::nullopt;
    std::u16string name;
    switch (which) {
    case HostDrawingName::kDisplay: {
        const char16_t* text = nullptr;
        // The host keeps the text it points at, so it is copied into name at once and the pointer
        // is not held on to.
        reinterpret_cast<HostPointsAtName>(function)(&text);
        if (text)
            name = text;
        break;
    }
    case HostDrawingName::kCurrent:
    case HostDrawingName::kWorking: reinterpret_cast<HostWritesName>(function)(name); break;
    case HostDrawingName::kLocalFile:
        if (const char16_t* text = reinterpret_cast<HostLocalName>(function)())
            name = text;
        break;
    }
    return name;
}

} // namespace

// The host answers for its working drawing and takes no database as argument. For another database
// its answer would name the wrong drawing, so it is not asked.
std::optional<std::u16string> hostNameOfDrawing(HostDrawingName which, const KoDbDatabase* database)
{
    return isWorkingDatabase(database) ? askHostForName(which) : std::nullopt;
}

std::u16string hostDisplayName(const KoDbDatabase& database)
{
    // The file name stands in when the database is not the working one or the host has no display
    // name function. It is worked out in both cases, as value_or takes a ready value.
    return hostNameOfDrawing(HostDrawingName::kDisplay, &database).value_or(fileNameOf(database));
}

std::u16string currentDocumentName(const KoDbDatabase& database)
{
    // Goes round hostNameOfDrawing on purpose: the condition here is that the database belongs to
    // the current document, not that it is the working one.
    const std::optional<std::u16string> named =
        isCurrentDocumentDatabase(&database) ? askHostForName(HostDrawingName::kDisplay) : std::nullopt;
    return named.value_or(fileNameOf(database));
}

namespace {

// The host functions of a mix of drawings marked as not to be mixed: whether the host takes it as it is (49), the
// user's answer to one of its questions by number, with a text (47), and the answer told back (117, 1 for yes).
using HostTakesMix = bool (*)();
using HostAsksUser = bool (*)(std::int32_t question, const char16_t* text);
using HostHearsAnswer = void (*)(std::int32_t answer);
constexpr std::int32_t kAskMixOnResolve = 20118;
constexpr std::int32_t kAskMixOnAttach = 20113;

} // namespace

// True lets the reference in. The user is asked when the host registered function 49, that
// function refuses the mix, and at least one of the two drawings is marked incompatible. In the
// other cases the answer is yes without a question.
bool userTakesMixedDrawings(const KoDbDatabase& host, const KoDbDatabase& xref, bool resolving,
                            const std::u16string& path)
{
    const auto takes = reinterpret_cast<HostTakesMix>(kodbHostCallback(49));
    // The order matters: takes is tested before it is called, and the marks on the drawings count
    // only after the host has refused.
    if (!takes || takes() || (!host.isXrefIncompatible() && !xref.isXrefIncompatible()))
        return true;
    const auto ask = reinterpret_cast<HostAsksUser>(kodbHostCallback(47));
    // A host that refuses the mix but offers no question function gets a no. The answer is told
    // back below in that case too, as 0.
    const bool yes = ask && ask(resolving ? kAskMixOnResolve : kAskMixOnAttach, path.c_str());
    if (const auto hears = reinterpret_cast<HostHearsAnswer>(kodbHostCallback(117)))
        hears(yes ? 1 : 0);
    return yes;
}

void tellDrawingReadWhole(KoDbDatabase& xref, bool becauseOfVersion)
{
    using HostDrawingReadWhole = void (*)(KoDbDatabase * xref, std::int32_t, std::int32_t becauseOfVersion);
    if (const auto readWhole = reinterpret_cast<HostDrawingReadWhole>(kodbHostCallback(56)))
        readWhole(&xref, 1, becauseOfVersion ? 1 : 0);
}

bool loadsOnDemand(KoDb::KoDbZsfVersion version)
{
    // The bound is exclusive: kZsf2004 itself gives false and the versions ordered after it give
    // true. It relies on the enumerators rising with the version.
    return version > KoDb::kZsf2004;
}

namespace {

// Thread rule: changed and read only by operations on references, on the thread that holds the host's document.
int gQuietDepth = 0;

} // namespace

// Messages are quiet while at least one object made with true is alive. The depth is a count and
// not a flag so that scopes can nest: two quiet ones make it 2, and when the inner one ends it is
// 1 and messages stay off.
QuietMessages::QuietMessages(bool quiet) : mQuiet(quiet)
{
    if (mQuiet)
        ++gQuietDepth;
}

QuietMessages::~QuietMessages()
{
    // Takes back just what this object's constructor added. An object made with false leaves the
    // count alone, so it does not end the silence of a scope around it.
    if (mQuiet)
        --gQuietDepth;
}

bool QuietMessages::active()
{
    return gQuietDepth > 0;
}

// The line is dropped, not kept for later, when messages are quiet, when the host is missing or
// not ready to display, or when the database is not the working one. Progress for side databases
// therefore stays off the user's screen.
void tell(const KoDbDatabase* database, const std::u16string& line)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (QuietMessages::active() || !host || !database || host->workingDatabase() != database ||
        !host->readyToDisplayMessages())
        return;
    kodb::callHost([&] { host->displayString(line.c_str(), static_cast<std::int32_t>(line.size())); });
}

namespace {

using HostAnswersFor = bool (*)(std::int32_t);
using HostNotice = void (*)();
using HostCommandStarts = void (*)(std::int32_t command, std::int32_t value);
using HostNodeList = void (*)(KoDbXrefGraphNode* const* nodes, std::int32_t count);
using HostBlockGoes = void (*)(KoDbBlockTableRecord* block);
using HostXrefDone = void (*)(KoDbDatabase* host, const char16_t* name);
using HostRolledBack = void (*)(std::int32_t value);

// Nothing ties the number to the signature: a wrong pairing compiles and fails at the call. An
// unregistered number gives null, which is why the functions below test the result before they
// call it.
template <typename Function>
Function hostFunction(std::int32_t number)
{
    return reinterpret_cast<Function>(kodbHostCallback(number));
}

} // namespace

bool hostViewsInteractive(const KoDbDatabase* host)
{
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    // Here it is enough that function 74 is registered; it is not called. hostWantsXrefNotice does
    // call it and goes by its answer.
    return host && kodbHostCallback(74) && services && services->workingDatabase() == host;
}

bool hostWantsXrefNotice()
{
    const KoDbHostPreferences* preferences = getPrefsVariable();
    const auto wanted = hostFunction<HostAnswersFor>(74);
    // The preference is checked before the host is asked, so a user who turned the messages off
    // causes no call to the host.
    return preferences && preferences->xrefMessages && wanted && wanted(0);
}

void tellHostXrefCommand(std::int32_t command)
{
    if (const auto starts = hostFunction<HostCommandStarts>(121))
        starts(command, 0);
}

void tellHostXrefNodes(const std::vector<KoDbXrefGraphNode*>& nodes)
{
    // The host gets the vector's own array, valid during the call. For an empty vector the count
    // is 0 and the pointer may be null, so the count has to be read first.
    if (const auto list = hostFunction<HostNodeList>(122))
        list(nodes.data(), static_cast<std::int32_t>(nodes.size()));
}

void tellHostDetaching(KoDbBlockTableRecord* block)
{
    if (const auto goes = hostFunction<HostBlockGoes>(123))
        goes(block);
}

void tellHostXrefDone(KoDbDatabase* host, const char16_t* name)
{
    if (const auto done = hostFunction<HostXrefDone>(124))
        done(host, name);
}

void tellHostAllDetached()
{
    if (const auto all = hostFunction<HostNotice>(125))
        all();
}

void tellHostXrefCommandEnds()
{
    if (const auto ends = hostFunction<HostNotice>(75))
        ends();
}

void tellHostRolledBack()
{
    if (const auto rolledBack = hostFunction<HostRolledBack>(117))
        rolledBack(1);
}

namespace {

// A block table that cannot be opened counts as not holding the name. In the renaming below,
// setName then has the last word on the candidate.
bool hasBlockNamed(KoDbDatabase& database, const std::u16string& name)
{
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool has = table->has(name.c_str());
    (void)table->close();
    return has;
}

} // namespace

// A nested reference that has its parent's name is renamed to the parent's name and the first number that neither
// the host nor its own drawing holds as a block. One whose file is named as its parent is the parent drawing
// nesting itself: it keeps its name and is not followed.
bool makeUniqueNestedXrefName(KoDbObjectId nestedId, std::u16string& name, const std::u16string& parentName,
                              KoDbDatabase& nested, KoDbDatabase& host)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(nestedId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return false;
    const auto* names = KoDbSymbolUtilities::servicesPtr106();
    char16_t* fromPath = nullptr;
    // The file name is reduced to the block name it would yield, because the parent is known by
    // its block name and the two could not be compared otherwise.
    const char16_t* path = block->pathName();
    (void)names->getBlockNameFromDrawingFileName(fromPath, path ? path : u"");
    const std::u16string fileName = fromPath ? fromPath : u"";
    // The text was handed over as an array for the caller to free. It is copied into fileName
    // first, as the comparison below still needs it.
    delete[] fromPath;
    if (names->compareSymbolName(fileName.c_str(), parentName.c_str()) == 0) {
        kodb::xrefs::tell(&host, kodb::xrefs::formatMessage(kodb::messageText(kodb::msg::xrefNestsItself), parentName));
        return false;
    }
    std::int32_t maxChars = 0;
    std::int32_t maxBytes = 0;
    const bool limited = names->getMaxSymbolNameLength(maxChars, maxBytes, true, names->isExtendedNamesEnabled(&host));
    // With parent PLAN, PLAN0 in the host and PLAN1 in the nested drawing, the candidates PLAN0
    // and PLAN1 are passed over and PLAN2 is taken. Both drawings are asked because the block must
    // stay distinct in each.
    for (std::uint32_t number = 0;; ++number) {
        const std::string digits = std::to_string(number);
        const std::u16string candidate = parentName + std::u16string(digits.begin(), digits.end());
        // Later numbers have at least as many digits, so once a candidate is too long no later one
        // can fit and the search ends. The length is counted in UTF-16 units.
        if (limited && static_cast<std::int32_t>(candidate.size()) > maxChars)
            return false;
        if (hasBlockNamed(host, candidate) || hasBlockNamed(nested, candidate))
            continue;
        if (block->setName(candidate.c_str()) != Tarn::eOk)
            return false;
        // The caller's name changes only after the block has taken the new one, so after a false
        // result it still matches the block.
        name = candidate;
        return true;
    }
}

void tellReference(const KoDbDatabase* database, std::u16string_view name, std::u16string_view path)
{
    const std::u16string title(kodb::messageText(kodb::msg::xrefReferenceTitle));
    // A string view need not end in a zero, while %s reads up to one. The copies supply the zero
    // and live until the line is formatted.
    const std::u16string quoted(name);
    const std::u16string stored(path);
    KoString line;
    line.format(u"\n%s \"%s\": %s\n", title.c_str(), quoted.c_str(), stored.c_str());
    tell(database, line.kwszPtr());
}

// Opens the host's meter and gives it a range and a text. When messages are quiet, the host has no
// meter, the database is not the working one or the meter refuses to open, mMeter is not set and
// the object does nothing from then on.
XrefProgressMeter::XrefProgressMeter(const KoDbDatabase* host, std::int32_t range, const std::u16string& text)
{
    constexpr std::int32_t kHostProgressMeter = 82;
    const KoDbHostApplicationServices* services = kodbHostApplicationServices();
    const auto meter = reinterpret_cast<Function>(kodbHostCallback(kHostProgressMeter));
    if (!meter || QuietMessages::active() || !services || !host || services->workingDatabase() != host)
        return;
    if (meter(kOpen, 0, nullptr) == 0)
        return;
    // Set only after the open has succeeded, since the destructor takes a set mMeter to mean that
    // there is a meter to close.
    mMeter = meter;
    (void)mMeter(kRange, range, nullptr);
    (void)mMeter(kText, 0, text.c_str());
}

XrefProgressMeter::~XrefProgressMeter()
{
    if (mMeter)
        (void)mMeter(kClose, 0, nullptr);
}

void XrefProgressMeter::step()
{
    if (mMeter)
        (void)mMeter(kStep, 0, nullptr);
}

// The format may use up to two %s, filled in order. Both views are copied first because they need
// not end in a zero.
std::u16string formatMessage(const char16_t* format, std::u16string_view first, std::u16string_view second)
{
    const std::u16string a(first);
    const std::u16string b(second);
    KoString line;
    line.format(format, a.c_str(), b.c_str());
    return line.kwszPtr();
}

std::int32_t subCommandOf(KoDb::XrefCmd command)
{
    switch (command) {
    case KoDb::kXrefCmdResolve: return KoDb::kXrefResolve;
    case KoDb::kXrefCmdReload: return KoDb::kXrefReload;
    case KoDb::kXrefCmdOverlay: return KoDb::kXrefOverlay;
    // An attach and any command without a case of its own are reported as an attach. A new command
    // that needs its own notice has to get a case here.
    default: return KoDb::kXrefAttach;
    }
}

void dropStaleBlockReferences(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return;
    (void)table->blockTableImp()->dropStaleReferenceIds();
    (void)table->close();
}

// The entry is written only after the name has been read, so a failure leaves it as it was. A
// missing path is not an error.
Tarn::ErrorStatus fillXrefReportEntry(XrefReportEntry& entry, const KoDbBlockTableRecord* block)
{
    if (!block)
        return Tarn::eNullObjectPointer;
    const char16_t* name = nullptr;
    const Tarn::ErrorStatus status = block->getName(name);
    if (status != Tarn::eOk)
        return status;
    const char16_t* path = block->pathName();
    entry.blockId = block->objectId();
    entry.name = name ? name : u"";
    entry.path = path ? path : u"";
    return Tarn::eOk;
}

Tarn::ErrorStatus fillXrefReportEntryFromId(XrefReportEntry& entry, KoDbObjectId blockId)
{
    const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() == Tarn::eOk)
        (void)fillXrefReportEntry(entry, block.object());
    // The status tells whether the block could be opened. Whether the entry was then filled is not
    // reported.
    return block.status();
}

namespace {

// The notice over the blocks, each named by its node's name where one is given.
Tarn::ErrorStatus sendStartOver(KoDbDatabase* host, std::int32_t subCommand, const std::vector<KoDbObjectId>& blockIds,
                                const std::vector<const char16_t*>& nodeNames)
{
    KoDbObjectIdArray ids;
    std::vector<XrefReportEntry> entries;
    for (std::size_t i = 0; i < blockIds.size(); ++i) {
        ids.append(blockIds[i]);
        const KoDbObjectPointer<KoDbBlockTableRecord> block(blockIds[i], KoDb::kForRead);
        XrefReportEntry entry;
        if (block.status() != Tarn::eOk || !block->isFromExternalReference() ||
            fillXrefReportEntry(entry, block.object()) != Tarn::eOk)
            continue;
        // The node's name takes precedence over the block's own. The overload that takes block ids
        // passes no names, so there the block's name stays.
        if (i < nodeNames.size() && nodeNames[i])
            entry.name = nodeNames[i];
        entries.push_back(std::move(entry));
    }
    // The pointers are gathered in a second pass, once entries has stopped growing. Taken in the
    // first loop, they could dangle, because a later push_back may move the entries and their
    // texts.
    std::vector<const char16_t*> nameTexts;
    std::vector<const char16_t*> pathTexts;
    for (const XrefReportEntry& entry : entries) {
        nameTexts.push_back(entry.name.c_str());
        pathTexts.push_back(entry.path.c_str());
    }
    // The lists are passed without a count, so a null pointer closes each. With no entries the
    // receiver still gets two valid lists holding just that null.
    nameTexts.push_back(nullptr);
    pathTexts.push_back(nullptr);
    // Only a veto reaches the caller and can stop the operation. Other statuses of the
    // notification become eOk.
    return sendSubCommandStartNotification(host, subCommand, ids, nameTexts.data(), pathTexts.data()) == Tarn::eVetoed
               ? Tarn::eVetoed
               : Tarn::eOk;
}

} // namespace

// The nodes must not be null and must outlive the call, since their names are passed on as
// pointers and not as copies.
Tarn::ErrorStatus sendSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                      const std::vector<KoDbXrefGraphNode*>& nodes)
{
    std::vector<KoDbObjectId> ids;
    std::vector<const char16_t*> names;
    for (const KoDbXrefGraphNode* node : nodes) {
        ids.push_back(node->blockId());
        names.push_back(node->name());
    }
    return sendStartOver(host, subCommand, ids, names);
}

Tarn::ErrorStatus sendSubCommandStart(KoDbDatabase* host, std::int32_t subCommand,
                                      const std::vector<KoDbObjectId>& blockIds)
{
    return sendStartOver(host, subCommand, blockIds, {});
}

// Compares paths as text: slash and backslash are equal and ASCII letters match in either case, so
// Refs\A.zsf equals refs/a.ZSF. Nothing is resolved, so ./a.zsf and a.zsf differ, as do letters
// beyond ASCII that differ in case.
bool sameStoredPath(std::u16string_view left, std::u16string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const char16_t a = left[i] == u'\\' ? u'/' : kodb::asciiLower(left[i]);
        const char16_t b = right[i] == u'\\' ? u'/' : kodb::asciiLower(right[i]);
        if (a != b)
            return false;
    }
    return true;
}

// A remembered block that has been erased since counts as none, so callers get either a null id or
// one that is not erased. The remembered id itself is not changed here.
KoDbObjectId placeholderBlockIfAny(KoDbDatabase& host)
{
    const KoDbObjectId id = KoDbImpDatabase::of(&host)->xrefPlaceholderBlock();
    return id.isNull() || id.isErased() ? KoDbObjectId() : id;
}

// Makes the block on first need and remembers its id in the database, so later calls return the
// same block until it is erased or refreshWatcher forgets it.
Tarn::ErrorStatus placeholderBlock(KoDbDatabase& host, KoDbObjectId& id)
{
    id = placeholderBlockIfAny(host);
    if (!id.isNull())
        return Tarn::eOk;
    const Tarn::ErrorStatus status = makeEmptyBlock(host, id);
    // Remembered only on success. After a failure the next call tries again.
    if (status == Tarn::eOk)
        KoDbImpDatabase::of(&host)->xrefPlaceholderBlock() = id;
    return status;
}

void refreshWatcher(KoDbDatabase& host)
{
    // Forgets the id but does not erase the block. The next call of placeholderBlock makes a new
    // one.
    KoDbImpDatabase::of(&host)->xrefPlaceholderBlock() = KoDbObjectId();
}

namespace {

// The tables whose records a reference contributes, in the order they are swept.
std::vector<KoDbObjectId> dependentTables(const KoDbDatabase& host)
{
    return {host.blockTableId(),     host.layerTableId(),  host.linetypeTableId(),
            host.textStyleTableId(), host.regAppTableId(), host.dimStyleTableId()};
}

} // namespace

// Marks the dependent records unresolved again, ahead of a resolve that settles them. Block
// records are left out although their table is swept. The result tells whether there was a
// dependent record at all, even if it was already unresolved or could not be changed.
bool resetPendingDependents(KoDbDatabase& host)
{
    bool found = false;
    for (const KoDbObjectId table : dependentTables(host))
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() != Tarn::eOk || !record->isDependent() || KoDbBlockTableRecord::cast(record.object()))
                continue;
            found = true;
            // A record that is already unresolved is not opened for write, which spares it a
            // needless change.
            if (record->recordImp()->resolutionStatus() == KoDbImpSymbolTableRecord::kUnresolved ||
                record.object()->upgradeOpen() != Tarn::eOk)
                continue;
            record->recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
        }
    return found;
}

namespace {

// The font loaded under a text style's name no longer stands for it: its record of the drawing's font table is
// left without a name.
void forgetFontNamedLike(KoDbDatabase& host, std::u16string_view styleName)
{
    KoDbSymbolTable* fonts = nullptr;
    if (styleName.empty() || KoDbImpDatabase::of(&host)->getFontTable(fonts, KoDb::kForRead) != Tarn::eOk)
        return;
    // The ids are copied out and the table is closed before a record is opened for write.
    const std::vector<KoDbObjectId> ids = kodb::liveRecordIds(fonts->objectId());
    (void)fonts->close();
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbSymbolTableRecord> font(id, KoDb::kForRead);
        if (font.status() != Tarn::eOk || !kodb::equalsAsciiNoCase(font->recordImp()->name(), styleName))
            continue;
        if (font.object()->upgradeOpen() == Tarn::eOk)
            font->recordImp()->assignName(u"");
        // The search ends at the first font with that name, whether or not it could be opened for
        // write.
        return;
    }
}

} // namespace

void removeDependentRecords(std::int32_t command, KoDbDatabase& host, KoDbObjectId blockId)
{
    const bool detaching = command == KoDb::kXrefDetach;
    // The layer states that came with the reference go when it is reloaded or detached.
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead, true);
        const char16_t* name = nullptr;
        if (block.status() == Tarn::eOk && block->getName(name) == Tarn::eOk && name)
            (void)kodbRemoveXrefLayerStates(&host, name, detaching ? KoDb::kXrefDetach : 2);
    }
    // While the drawing keeps them, its layers, linetypes and text styles of the reference stay, unresolved.
    const bool keep = host.keepXrefDependents() && !detaching;
    // The ids of a table are listed before its records are touched, so erasing one does not
    // disturb the walk.
    for (const KoDbObjectId table : dependentTables(host))
        for (const KoDbObjectId id : kodb::liveRecordIds(table)) {
            KoDbObjectPointer<KoDbSymbolTableRecord> record(id, KoDb::kForRead);
            if (record.status() != Tarn::eOk || !record->isDependent() ||
                KoDbBlockTableRecord::cast(record.object()) != nullptr)
                continue;
            auto* style = KoDbTextStyleTableRecord::cast(record.object());
            // Other records belong to one reference, and the block id settles whether it is this
            // one. A text style can have several parent references, so it passes here and
            // removeParentXREF decides below.
            if (!style && record->recordImp()->xrefBlockId() != blockId)
                continue;
            if (record.object()->upgradeOpen() != Tarn::eOk)
                continue;
            if (style && command == KoDb::kXrefCmdReload)
                forgetFontNamedLike(host, record->recordImp()->name());
            // A shape file that another reference still uses stays, with that reference as its own.
            if (style) {
                const Tarn::ErrorStatus parent = style->removeParentXREF(blockId);
                // Not found means that the style never belonged to this reference; not empty means
                // that other references still use it. In both cases the record is left in place.
                if (parent == Tarn::eKeyNotFound || parent == Tarn::eContainerNotEmpty)
                    continue;
            }
            // Registered applications and dimension styles are erased even when the drawing keeps
            // its dependents. A kept layer, linetype or text style stays as a record, so that its
            // settings are there when the reference is resolved again.
            if (keep && (style || KoDbLayerTableRecord::cast(record.object()) ||
                         KoDbLinetypeTableRecord::cast(record.object()))) {
                record->recordImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
                continue;
            }
            (void)record->erase(true);
        }
}

// Cuts the block off from its drawing: placed references first, then the drawing itself, then the
// dependent records. The event sink hears of it before the first change and after the last, with 2
// and 3. The block must be open for write, as its state changes.
Tarn::ErrorStatus unresolveBlock(KoDb::XrefCmd command, KoDbBlockTableRecord& block, KoDbDatabase& host)
{
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    const KoDbObjectId id = block.objectId();
    if (events)
        (void)events->sendXrefSubcommandUnloadItem(&host, 2, id);
    KoDbImpBlockTableRecord& state = *block.blockImp();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (block.xrefDatabase(true)) {
        // The references that the drawing placed of its own references go with it.
        (void)state.eraseBlkRefIds(true);
        // A failure here is what the caller gets back, but the steps below run all the same: the
        // block is marked unresolved and its dependents are removed.
        status = state.setSubspace(nullptr, true);
    }
    state.setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
    removeDependentRecords(command, host, id);
    if (events)
        (void)events->sendXrefSubcommandUnloadItem(&host, 3, id);
    return status;
}

// The block ends up unresolved, not resolved: this is unresolveBlock under the resolve command,
// with its status dropped.
void resolveUnloadedXref(KoDbBlockTableRecord& block, KoDbDatabase& host)
{
    (void)unresolveBlock(KoDb::kXrefCmdResolve, block, host);
}

} // namespace kodb::xrefs

XrefFileData::~XrefFileData()
{
    delete[] name;
    delete[] path;
    // Deleting an entry deletes the rest of the list behind it, so a caller frees the head and
    // nothing else. To remove a single entry, its next must be cleared first.
    delete next;
}

namespace {

// The result is a new array, also for a null text, and belongs to whoever deletes it with
// delete[], as the destructor of XrefFileData does.
char16_t* copyText(const char16_t* text)
{
    const std::u16string_view view(text ? text : u"");
    auto* copy = new char16_t[view.size() + 1];
    std::copy(view.begin(), view.end(), copy);
    copy[view.size()] = 0;
    return copy;
}

} // namespace

// Reads the file into a database of its own and lists its references in table order. On true the
// caller owns both the database and the list, which is null when the file has no references. On
// false both outputs are null and there is nothing to free.
bool kodbFindXrefs(const char16_t* fileName, XrefFileData*& list, KoDbDatabase*& database, bool noDocument)
{
    list = nullptr;
    database = nullptr;
    if (!fileName)
        return false;
    auto* read = new KoDbDatabase(false, noDocument);
    if (read->readZsfFile(fileName, KoDbDatabase::kOpenReadShareAll) != Tarn::eOk) {
        delete read;
        return false;
    }
    // Points at the link to fill next: the list head at first, then the next of the last entry.
    // The first entry thus needs no special case and the order is kept.
    XrefFileData** tail = &list;
    for (const KoDbObjectId id : kodb::xrefs::xrefBlockIds(*read)) {
        const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        (void)block->getName(name);
        auto* entry = new XrefFileData;
        entry->name = copyText(name);
        entry->path = copyText(block->pathName());
        entry->blockId = id;
        *tail = entry;
        tail = &entry->next;
    }
    database = read;
    return true;
}

const char16_t* kodbOriginalXrefFullPathFor(const KoDbDatabase* database)
{
    return database ? KoDbImpDatabase::of(database)->originalXrefFullPath() : nullptr;
}

bool kodbZskFileExists(const char16_t* path)
{
    if (!path)
        return false;
    std::u16string lock(path);
    const std::size_t separator = lock.find_last_of(u"\\/");
    const std::size_t dot = lock.rfind(u'.');
    // A dot counts as the start of an extension only after the last separator. v1.2\plan.zsf
    // becomes v1.2\plan.zsk, and v1.2\plan keeps its folder name and also becomes v1.2\plan.zsk.
    if (dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator))
        lock.erase(dot);
    lock += u".zsk";
    kodb::platform::FileAttributes attributes;
    // Exists means that the attributes could be read. A file that is there but whose attributes
    // cannot be read gives false.
    return kodb::platform::fileAttributes(lock, attributes) == kodb::platform::SystemError::success;
}

// Puts a backquote before characters other than ASCII letters, digits, space, tab and those above
// 0x7F. A-1#2 becomes A`-1`#2.
void kodbIntMungeXrefName(std::u16string& name)
{
    const auto plain = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
               c == u'\t' || c > 0x7F;
    };
    std::u16string escaped;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Looks at the character before it in the original name, not in the text built so far, so
        // a character that already had a backquote in front gets no second one.
        if (!plain(name[i]) && !(i > 0 && name[i - 1] == u'`'))
            escaped += u'`';
        escaped += name[i];
    }
    name = escaped;
}

Tarn::ErrorStatus kodbiGetTerminatorBlockId(KoDbDatabase* database, KoDbObjectId& id)
{
    if (!database)
        return Tarn::eNoDatabase;
    return kodb::xrefs::terminatorBlock(*database, id);
}

// Takes the database over and deletes it, unless the host has function 46, in which case it is
// left untouched. After the call the pointer must not be used where the host lacks that function.
void kodbReleaseHostZsf(KoDbDatabase* database)
{
    // A host with a message output of its own releases its drawings itself.
    if (!database || kodbHostCallback(46))
        return;
    KoDbHostApplicationServices* services = kodbHostApplicationServices();
    KoDbGlobals* globals = kodbCurrentGlobals(services);
    // The drawing is the working one while it goes, so that what its destruction tells reaches it.
    if (services)
        services->setWorkingDatabase(database);
    delete database;
    // The services would otherwise go on naming a deleted drawing as the working one.
    if (services)
        services->setWorkingDatabase(nullptr);
    if (globals)
        std::fill_n(globals->hostFileWords(), 3, std::uint64_t{0});
}

// Sets or clears one flag and does nothing else: the block's drawing and its resolution status
// stay as they are. The block must be open for write.
Tarn::ErrorStatus kodbiSetXrefFlags(KoDbBlockTableRecord* block, bool on)
{
    if (!block)
        return Tarn::eNullObjectPointer;
    block->assertWriteEnabled();
    block->blockImp()->setXrefFlag(KoDbImpBlockTableRecord::kXrefMarked, on);
    return Tarn::eOk;
}

// The result tells whether the question could be answered, and changed holds the answer. Without
// one, changed stays true, so a caller that ignores the result treats the reference as changed.
bool koedHasXrefChanged(KoDbBlockTableRecord* block, bool useCachedInfo, bool& changed)
{
    (void)useCachedInfo; // what the read recorded is the only information kept
    changed = true;
    if (!block || !block->isFromExternalReference())
        return false;
    const KoDbDatabase* xref = block->xrefDatabase();
    const KoDbImpDatabase* imp = xref ? KoDbImpDatabase::of(xref) : nullptr;
    const char16_t* path = imp ? imp->originalXrefFullPath() : nullptr;
    kodb::platform::FileAttributes attributes;
    // Without a recorded path, or when the file's attributes cannot be read, there is nothing to
    // compare with what was read.
    if (!path || kodb::platform::fileAttributes(path, attributes) != kodb::platform::SystemError::success)
        return false;
    changed = !kodb::xrefs::xrefFileAsRead(*xref, path);
    return true;
}

namespace kodb::xrefs {

// Erases unused anonymous blocks and unused reference blocks. Reference blocks that are still in
// use stay but are marked unresolved.
void eraseAnonymousAndXrefBlocks(KoDbDatabase& database)
{
    KoDbImpDatabase& imp = *KoDbImpDatabase::of(&database);
    // Without tracking no block carries the referenced mark, and every anonymous block would look unused.
    if (!imp.tracksReferencedObjects())
        return;
    // A database that is itself attached as a reference is left alone until its symbols have been
    // restored.
    if (!imp.xrefBlockId().isNull() && !imp.xrefSymbolsRestored())
        return;
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbBlockTableIterator* walk = nullptr;
    if (table->newIterator(walk) == Tarn::eOk && walk) {
        for (walk->start(true, true); !walk->done(); walk->step(true, true)) {
            KoDbObjectId id;
            if (walk->getRecordId(id) != Tarn::eOk)
                break;
            // Opened for write at once because both branches below may change the block. The first
            // block that cannot be opened ends the walk, and the blocks after it stay as they are.
            KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForWrite);
            if (block.status() != Tarn::eOk)
                break;
            // The flag is read from the forwarded stub, since the id's own stub may merely lead to
            // the one that carries the mark.
            const bool referenced = id.stub()->forwarded()->hasFlag(KoDbStub::kReferenced);
            // An anonymous block that depends on a reference is not erased here. It falls through
            // to the test for reference blocks.
            if (block->isAnonymous() && !block->isDependent()) {
                if (!referenced)
                    (void)block->erase(true);
                continue;
            }
            if (block->isFromExternalReference() || block->isFromOverlayReference()) {
                // Comes before the test for use, so a reference block that is still placed in the
                // drawing is also marked.
                block->blockImp()->setResolutionStatus(KoDbImpSymbolTableRecord::kUnresolved);
                if (!referenced)
                    (void)block->erase(true);
            }
        }
        // The iterator belongs to the caller of newIterator and goes before its table is closed.
        delete walk;
    }
    (void)table->close();
}

} // namespace kodb::xrefs
