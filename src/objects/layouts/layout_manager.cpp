/*
 * Finds, counts, names, switches, renames, deletes, copies and audits the layouts of a database,
 * working from its layout dictionary and the block that each layout points to. The global
 * functions for copying, deleting and renaming hand the work to the host's own manager when the
 * host shows the database in a document, and otherwise to the one process-wide manager kept here.
 * That manager checks a request first and then tells its reactors about the change. Which layout
 * is current is derived from tilemode and the header's paper-space block. The clip entities of
 * viewports are recorded per database, in a slot filled on first registration.
 */
#include <kodb/objects/layouts/layout_manager.h>

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/core/messages.h"
#include "database/objects/space_services.h"
#include "foundation/basics/message.h"
#include "foundation/strings/ascii_case.h"
#include "foundation/strings/text_copy.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"
#include "objects/layouts/messages.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbLayoutManagerReactor, KoRxObject)

void KoDbLayoutManagerReactor::layoutCreated(const char16_t*, const KoDbObjectId&) {}
// The notifications have empty bodies, so a derived reactor needs to override just those it wants
// to hear.
void KoDbLayoutManagerReactor::layoutToBeRemoved(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutRemoved(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::abortLayoutRemoved(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutToBeCopied(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutCopied(const char16_t*, const KoDbObjectId&, const char16_t*, const KoDbObjectId&)
{}
void KoDbLayoutManagerReactor::abortLayoutCopied(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutToBeRenamed(const char16_t*, const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutRenamed(const char16_t*, const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::abortLayoutRename(const char16_t*, const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutSwitched(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::plotStyleTableChanged(const char16_t*, const KoDbObjectId&) {}
void KoDbLayoutManagerReactor::layoutsReordered() {}

// Resolves an optional database argument to the host's working database. The result can still be
// null, without a host or a working database, so callers test it or pass it to helpers that accept
// null.
KoDbDatabase* kodb::layoutDatabase(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

namespace {

// Returns a copy, so the name outlives the opened layout. A layout that cannot be opened and one
// without a name both give an empty string.
std::u16string layoutName(KoDbObjectId layoutId)
{
    KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead, true);
    if (layout.status() != Tarn::eOk || !layout->getLayoutName())
        return std::u16string();
    return layout->getLayoutName();
}

// The dictionary key of the model layout, in whatever form the name was given.
std::u16string canonicalName(const char16_t* name)
{
    if (kodb::equalsAsciiNoCase(name, kodb::kModelLayoutName))
        return kodb::kModelLayoutName;
    return name;
}

} // namespace

namespace kodb {

// The paper-space block is that of the current paper-space layout, so the answer for model ==
// false changes with each switch between paper layouts. It stays set while model space is current.
KoDbObjectId spaceBlock(const KoDbDatabase* database, bool model)
{
    if (!database)
        return KoDbObjectId::kNull;
    return database->imp()->header().filedObject(model ? KoDbHeader::FiledObject::kModelSpace
                                                       : KoDbHeader::FiledObject::kPaperSpace);
}

// The ids of the layouts of the dictionary, in its order.
std::vector<KoDbObjectId> layoutIds(const KoDbDatabase* database)
{
    // The ids are gathered into a vector so that callers can open or change layouts one by one
    // with the dictionary already closed. No database or no dictionary gives an empty list.
    std::vector<KoDbObjectId> ids;
    KoDbDictionary* dictionary = nullptr;
    if (!database || database->getLayoutDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return ids;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next())
        ids.push_back(entries->objectId());
    (void)dictionary->close();
    return ids;
}

// The id of the named layout; null when there is none.
KoDbObjectId layoutNamed(KoDbDatabase* database, const char16_t* name)
{
    KoDbDictionary* dictionary = nullptr;
    if (!database || !name || database->getLayoutDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    // A failed lookup sets the id to null explicitly, so the answer does not depend on what getAt
    // leaves in it.
    if (dictionary->getAt(canonicalName(name).c_str(), id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    (void)dictionary->close();
    return id;
}

} // namespace kodb

// The process-wide manager and its reactors

namespace {
// Held by pointer: made on first use and freed by the library's shut-down, which runs after the destructors of
// statics may have run. Thread rule: layouts are switched, and their reactors told, on the thread that works in
// documents, one at a time.
KoDbLayoutManagerImp* gLayoutManager = nullptr;
} // namespace

// Creation takes no lock and relies on the thread rule above.
KoDbLayoutManagerImp& KoDbLayoutManagerImp::instance()
{
    if (!gLayoutManager)
        gLayoutManager = new KoDbLayoutManagerImp;
    return *gLayoutManager;
}

// The pointer is cleared as well as deleted, so a second call does nothing. A later call of
// instance() would make a new manager, without the reactors of the former one.
void kodb::releaseLayoutManager()
{
    delete gLayoutManager;
    gLayoutManager = nullptr;
}

KoDbLayoutManager* kodbLayoutManager()
{
    return &KoDbLayoutManagerImp::instance();
}

// The default answer for a host that has no manager of its own. hostHandlesLayouts compares
// against this same manager to see whether the host supplies another.
KoDbLayoutManager* KoDbHostApplicationServices::layoutManager()
{
    return kodbLayoutManager();
}

// A null reactor is ignored and a listed one is not added twice, so it hears each event once and a
// single removeReactor takes it off.
void KoDbLayoutManagerImp::addReactor(KoDbLayoutManagerReactor* reactor)
{
    if (reactor && std::find(mReactors.begin(), mReactors.end(), reactor) == mReactors.end())
        mReactors.push_back(reactor);
}

// For a reactor that is not listed, std::remove returns the end and the erased range is empty, so
// nothing happens.
void KoDbLayoutManagerImp::removeReactor(KoDbLayoutManagerReactor* reactor)
{
    mReactors.erase(std::remove(mReactors.begin(), mReactors.end(), reactor), mReactors.end());
}

// Finding and counting

KoDbLayout* KoDbLayoutManagerImp::findLayoutNamed(const char16_t* name, bool leaveOpenForWrite, KoDbDatabase* database,
                                                  Tarn::ErrorStatus* status)
{
    // The status pointer is optional; each exit reports through this lambda so that none has to
    // test it.
    const auto answer = [status](Tarn::ErrorStatus value) {
        if (status)
            *status = value;
    };
    database = kodb::layoutDatabase(database);
    // A missing name is answered with the same status as a missing database.
    if (!database || !name) {
        answer(Tarn::eNoDatabase);
        return nullptr;
    }
    KoDbDictionary* dictionary = nullptr;
    Tarn::ErrorStatus opened = database->getLayoutDictionary(dictionary, KoDb::kForRead);
    if (opened != Tarn::eOk) {
        answer(opened);
        return nullptr;
    }
    KoDbObject* object = nullptr;
    opened =
        dictionary->getAt(canonicalName(name).c_str(), object, leaveOpenForWrite ? KoDb::kForWrite : KoDb::kForRead);
    (void)dictionary->close();
    // Reported before the class is known; the cast below replaces eOk by eNotThatKindOfClass when
    // the entry is some other object.
    answer(opened);
    if (opened != Tarn::eOk)
        return nullptr;
    auto* layout = KoDbLayout::cast(object);
    if (!layout) {
        (void)object->close();
        answer(Tarn::eNotThatKindOfClass);
        return nullptr;
    }
    // Only a caller that asked for write access gets the pointer, and must then close the layout.
    // Otherwise the layout is closed here and null is returned even on success, so the status
    // alone tells that the layout exists.
    if (leaveOpenForWrite)
        return layout;
    (void)layout->close();
    return nullptr;
}

namespace {} // namespace

// Counts the dictionary's entries without opening them, so the model layout counts too. The checks
// against kMaxLayouts rest on this number. Without a database or dictionary the count is 0.
std::int32_t KoDbLayoutManagerImp::countLayouts(KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    KoDbDictionary* dictionary = nullptr;
    if (!database || database->getLayoutDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
        return 0;
    const auto count = static_cast<std::int32_t>(dictionary->numEntries());
    (void)dictionary->close();
    return count;
}

namespace kodb {

// Detaches the entity from its groups by taking their ids off its persistent reactors; the group
// objects are not opened here. The ids are collected into an array first, so the removals do not
// disturb the list being walked.
void cleanItOfAllGroups(KoDbEntity& entity)
{
    KoArray<KoDbObjectId> groups;
    (void)entityToGroups(&entity, groups, true);
    for (int at = 0; at < groups.length(); ++at)
        (void)entity.removePersistentReactor(groups[at]);
}

// Checks in two passes: the first walks the entries and notes the bad ones, the second reports
// them and, when fixing, removes them. Removing during the walk would change the dictionary under
// its iterator.
void auditLayoutDictionary(KoDbDatabase& database, KoDbAuditInfo& info)
{
    KoDbDictionary* dictionary = nullptr;
    // Write access is taken only when errors are to be fixed, so a mere check leaves the
    // dictionary open for read.
    if (database.getLayoutDictionary(dictionary, info.fixErrors() ? KoDb::kForWrite : KoDb::kForRead) != Tarn::eOk)
        return;
    struct Finding
    {
        KoDbObjectId id;
        std::u16string key;
        const char16_t* what;
    };
    std::vector<Finding> findings;
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    for (; entries && !entries->done(); entries->next()) {
        const char16_t* what = nullptr;
        {
            // The inner scope closes the layout before the next entry is looked at and before any
            // removal. A layout that fails to open for a reason other than its class yields no
            // finding.
            KoDbObjectPointer<KoDbLayout> layout(entries->objectId(), KoDb::kForRead);
            if (layout.status() == Tarn::eNotThatKindOfClass) {
                what = u"Not a layout";
            } else if (layout.status() == Tarn::eOk) {
                // The order of the tests matters: the stub is reached only through an id that is
                // neither null nor invalid. A block that exists must also name this entry as its
                // layout; two layouts pointing to one block would otherwise both pass.
                const KoDbObjectId block = layout->getBlockTableRecordId();
                if (block.isNull() || !block.isValid() || block.stub()->forwarded()->isPermanentlyErased())
                    what = u"BTR doesn't exist";
                else if (kodb::layoutOfBlock(block) != entries->objectId())
                    what = u"BTR doesn't point back";
            }
        }
        if (what)
            findings.push_back({entries->objectId(), entries->name(), what});
    }
    // The iterator is freed before the first removal, since it walks the dictionary that is about
    // to change.
    entries.reset();
    for (const Finding& finding : findings) {
        info.errorsFound(1);
        info.printError(u"Layout Dictionary", u"Entry", finding.what, u"Deleted");
        // Removal goes by id, and an error counts as fixed only when the dictionary really let the
        // entry go.
        if (info.fixErrors() && dictionary->remove(finding.id) == Tarn::eOk)
            info.errorsFixed(1);
    }
    (void)dictionary->close();
}

// Copies the paper-space settings alone. The name, block, tab order, viewport ids and last command
// values of the target stay as they are, because they belong to that one layout and its database.
void copyLayoutValues(const KoDbImpLayout& from, KoDbImpLayout& to)
{
    to.psltscale = from.psltscale;
    to.plimcheck = from.plimcheck;
    to.insertionBase = from.insertionBase;
    to.limitsMin = from.limitsMin;
    to.limitsMax = from.limitsMax;
    to.ucs = from.ucs;
    to.extentsMin = from.extentsMin;
    to.extentsMax = from.extentsMax;
    to.paperState = from.paperState;
}

// Makes a layout in the destination for a block that came in by insertion, with the name and
// settings of the source layout. The source stays open for read throughout, as both its plot
// settings and its layout values are copied from it.
Tarn::ErrorStatus makeInsertedLayout(KoDbDatabase& destination, KoDbObjectId sourceLayout, KoDbObjectId block,
                                     KoDbObjectId& layoutId)
{
    layoutId = KoDbObjectId::kNull;
    if (KoDbLayoutManagerImp::instance().countLayouts(&destination) >= kMaxLayouts)
        return Tarn::eMaxLayouts;
    KoDbObjectPointer<KoDbLayout> source(sourceLayout, KoDb::kForRead);
    if (source.status() != Tarn::eOk)
        return source.status();
    std::u16string name = source->getLayoutName() ? source->getLayoutName() : u"";
    // A taken name gets the next free layout name as a prefix. With the base name Layout and a
    // taken Layout1, the next free name is Layout2 and the result Layout2-Layout1. It needs no
    // second lookup: an existing name starting with Layout2- would itself read as number 2, and 2
    // would not have been offered.
    if (!kodb::layoutNamed(&destination, name.c_str()).isNull()) {
        char16_t* next = KoDbLayoutManagerImp::getNextNewLayoutName(&destination);
        std::u16string prefix = std::u16string(next) + u"-";
        // getNextNewLayoutName hands over a new[] buffer that the caller must free.
        delete[] next;
        // The old name is shortened from its end, not the prefix, because the prefix is what makes
        // the result unique.
        if (prefix.size() + name.size() > kMaxLayoutNameLength)
            name.resize(prefix.size() < kMaxLayoutNameLength ? kMaxLayoutNameLength - prefix.size() : 0);
        name = prefix + name;
    }
    auto* layout = new KoDbLayout;
    layout->layoutImp()->name = name;
    Tarn::ErrorStatus status = layout->addToLayoutDict(&destination, block);
    // Without an object id the layout did not enter the database and is still owned here, so it is
    // deleted. Once it has an id the database owns it, and it may only be erased and closed.
    if (layout->objectId().isNull()) {
        delete layout;
        return status;
    }
    // The id is given out even if the copying below fails and the layout is erased again, so
    // callers must go by the status and not by a non-null id.
    layoutId = layout->objectId();
    // In the destination already, the copy takes the plot view and shade-plot object there with it.
    if (status == Tarn::eOk)
        status = layout->KoDbPlotSettings::copyFrom(source.object());
    copyLayoutValues(*source->layoutImp(), *layout->layoutImp());
    if (status != Tarn::eOk)
        (void)layout->erase();
    (void)layout->close();
    return status;
}

std::u16string layoutNameOfBlock(KoDbObjectId blockId)
{
    return layoutName(kodb::layoutOfBlock(blockId));
}

// Index 0 is the model layout; any other index is appended to the base name, so 3 gives the base
// name followed by 3. The digits are plain ASCII, so each can be widened by a cast.
std::u16string defaultLayoutName(std::int32_t index)
{
    if (index == 0)
        return kModelLayoutName;
    std::u16string name = messageText(msg::layoutBaseName);
    for (const char digit : std::to_string(index))
        name += static_cast<char16_t>(digit);
    return name;
}

} // namespace kodb

namespace {

// The number that the rest of a name reads as: blanks and a sign first, up to the first character that is no
// digit; 0 without digits.
std::int32_t numberOf(std::u16string_view rest)
{
    // For example, " -12abc" reads as -12, "2-Layout1" as 2 and "abc" as 0.
    std::size_t at = 0;
    while (at < rest.size() && (rest[at] == u' ' || rest[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < rest.size() && (rest[at] == u'+' || rest[at] == u'-'))
        negative = rest[at++] == u'-';
    std::int64_t value = 0;
    for (; at < rest.size() && rest[at] >= u'0' && rest[at] <= u'9'; ++at) {
        value = value * 10 + (rest[at] - u'0');
        // Clamping after every digit keeps the 64-bit value from overflowing however long the
        // digits run: 99999999999 ends as 2147483647.
        if (value > std::numeric_limits<std::int32_t>::max())
            value = std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

// Collects the numbers of the names that start with the base name, ignoring ASCII case, and
// appends the lowest free one. The caller frees the returned buffer with delete[]. Without a
// database there are no names to avoid and the number is 1.
char16_t* KoDbLayoutManagerImp::getNextNewLayoutName(KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    const std::u16string base = kodb::messageText(kodb::msg::layoutBaseName);
    std::vector<std::int64_t> numbers;
    for (const KoDbObjectId id : kodb::layoutIds(database)) {
        const std::u16string name = layoutName(id);
        // The length is tested first so that the prefix and the rest of the name can both be cut
        // out within bounds.
        if (name.size() >= base.size() &&
            kodb::equalsAsciiNoCase(std::u16string_view(name).substr(0, base.size()), base))
            numbers.push_back(numberOf(std::u16string_view(name).substr(base.size())));
    }
    // The search below makes a single pass and is right only for ascending numbers.
    std::sort(numbers.begin(), numbers.end());
    // The first number from 1 on that no layout uses; names that read as negative take no number.
    std::int64_t candidate = 1;
    // Numbers below the candidate, duplicates among them, are passed over. With -1, 0, 1, 1, 2, 5
    // the candidate goes from 1 to 2 at the first 1, ignores the second, goes to 3 at 2 and stops
    // at 5, giving 3.
    for (const std::int64_t number : numbers) {
        if (number > candidate)
            break;
        if (number == candidate)
            candidate = number + 1;
    }
    std::u16string name = base;
    for (const char digit : std::to_string(candidate))
        name += static_cast<char16_t>(digit);
    return kodb::newTextCopy(name);
}

// The current layout

KoDbObjectId kodbCurrentLayoutId(const KoDbDatabase* database)
{
    if (!database)
        return KoDbObjectId::kNull;
    // With tilemode on, the model layout is current; otherwise it is the layout of the header's
    // paper-space block.
    return kodb::layoutOfBlock(kodb::spaceBlock(database, database->tilemode()));
}

// Works on the host's working database and gives the model-space block while tilemode is on.
KoDbObjectId KoDbLayoutManagerImp::getActiveLayoutBlockId()
{
    KoDbDatabase* database = kodb::layoutDatabase(nullptr);
    if (!database)
        return KoDbObjectId::kNull;
    return kodb::spaceBlock(database, database->tilemode());
}

// With allowModel false, the name is that of the current paper-space layout even while model space
// is shown. The caller frees the result with delete[]; without a database it is an empty string,
// not null.
char16_t* KoDbLayoutManagerImp::getActiveLayoutName(bool allowModel)
{
    KoDbDatabase* database = kodb::layoutDatabase(nullptr);
    if (!database)
        return kodb::newTextCopy(std::u16string());
    const KoDbObjectId block = kodb::spaceBlock(database, allowModel && database->tilemode());
    return kodb::newTextCopy(layoutName(kodb::layoutOfBlock(block)));
}

Tarn::ErrorStatus kodbSetCurrentLayout(KoDbDatabase* database, KoDbObjectId layoutId)
{
    if (!database)
        return Tarn::eNoDatabase;
    // The block is read in a scope of its own, so the layout is closed again before tilemode or
    // paper space is switched.
    KoDbObjectId block;
    {
        KoDbObjectPointer<KoDbLayout> layout(layoutId, KoDb::kForRead);
        if (layout.status() != Tarn::eOk)
            return layout.status();
        block = layout->getBlockTableRecordId();
    }
    // The layout is found by id alone, so an id from another database gets this far and has to be
    // turned away here.
    if (block.database() != database)
        return Tarn::eNotInDatabase;
    // The host switches the layouts of the drawing it shows in its current document itself.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    if (TarnDocumentManager* documents = services ? services->documentManager() : nullptr) {
        void* current = documents->curDocument();
        if (current && documents->document(database) == current)
            return Tarn::eWrongDatabase;
    }
    // Going to model space changes tilemode only. The header's paper-space block stays, so a later
    // return to paper finds the same layout current.
    if (kodb::isModelSpaceBlock(block)) {
        if (!database->tilemode())
            return database->setTilemode(true);
        return Tarn::eOk;
    }
    // Tilemode is turned off first; if the wanted block is already the header's paper-space block,
    // that was all there was to do. Only a change from one paper layout to another needs
    // switchPaperSpace.
    if (database->tilemode()) {
        const Tarn::ErrorStatus status = database->setTilemode(false);
        if (status != Tarn::eOk)
            return status;
    }
    if (block == kodb::spaceBlock(database, false))
        return Tarn::eOk;
    return kodb::switchPaperSpace(*database, block);
}

// Wraps kodbSetCurrentLayout, which tells no layout reactors itself, with the checks of the id and
// the notification.
Tarn::ErrorStatus KoDbLayoutManagerImp::setCurrentLayoutId(KoDbObjectId layoutId, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database || layoutId.isNull() || !layoutId.isValid() || layoutId.isErased())
        return Tarn::eSetFailed;
    // Selecting the layout that is already current succeeds without a layoutSwitched, so reactors
    // hear of real changes only.
    if (kodbCurrentLayoutId(database) == layoutId)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = kodbSetCurrentLayout(database, layoutId);
    if (status == Tarn::eOk)
        send<&KoDbLayoutManagerReactor::layoutSwitched>(layoutName(layoutId).c_str(), layoutId);
    return status;
}

// Takes the database from the id, so the layout need not belong to the working database. A null id
// is still refused, because the called overload tests it.
Tarn::ErrorStatus KoDbLayoutManagerImp::setCurrentLayoutId(KoDbObjectId layoutId)
{
    return setCurrentLayoutId(layoutId, layoutId.database());
}

// The name is looked up in the working database; an unknown or null name gives a null id and so
// eSetFailed.
Tarn::ErrorStatus KoDbLayoutManagerImp::setCurrentLayout(const char16_t* name)
{
    KoDbDatabase* database = kodb::layoutDatabase(nullptr);
    const KoDbObjectId id = kodb::layoutNamed(database, name);
    if (id.isNull())
        return Tarn::eSetFailed;
    return setCurrentLayoutId(id, database);
}

// Picks the layout to make current when the present paper-space layout is to go: the nearest tab
// to its right, or else the nearest to its left. With the current tab at 3 and others at 1, 2, 5
// and 6 it picks 5; with only 1 and 2 left it picks 2. Null means there is no candidate.
KoDbObjectId KoDbLayoutManagerImp::findFirstNonactiveLayout(KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database)
        return KoDbObjectId::kNull;
    const KoDbObjectId model = kodb::spaceBlock(database, true);
    const KoDbObjectId paper = kodb::spaceBlock(database, false);
    // If the current layout cannot be opened this stays 0, so every positive tab lies to the right
    // and the lowest one wins.
    std::int32_t current = 0;
    {
        KoDbObjectPointer<KoDbLayout> layout(kodb::layoutOfBlock(paper), KoDb::kForRead);
        if (layout.status() == Tarn::eOk)
            current = layout->getTabOrder();
    }
    KoDbObjectId after;
    std::int32_t afterTab = 0;
    KoDbObjectId before;
    std::int32_t beforeTab = 0;
    for (const KoDbObjectId id : kodb::layoutIds(database)) {
        KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForRead);
        if (layout.status() != Tarn::eOk)
            continue;
        const KoDbObjectId block = layout->getBlockTableRecordId();
        // The model layout, the current paper layout and any layout whose tab is selected are no
        // candidates.
        if (block == model || block == paper || layout->getTabSelected())
            continue;
        const std::int32_t tab = layout->getTabOrder();
        // The null test lets the first match in whatever its tab; after that only a nearer tab
        // replaces it. On the left side, tabs of 0 and below are left out.
        if (tab > current && (after.isNull() || tab < afterTab)) {
            after = id;
            afterTab = tab;
        } else if (tab < current && tab > 0 && (before.isNull() || tab > beforeTab)) {
            before = id;
            beforeTab = tab;
        }
    }
    return after.isNull() ? before : after;
}

// Renaming and deleting

Tarn::ErrorStatus KoDbLayoutManagerImp::renameLayout(const char16_t* oldName, const char16_t* newName,
                                                     KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    const KoDbObjectId id = kodb::layoutNamed(database, oldName);
    if (id.isNull())
        return Tarn::eRenameDoesNotExist;
    KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForWrite);
    if (layout.status() != Tarn::eOk)
        return layout.status();
    // The layout stays open for write from here to the end, so the reactors below are called while
    // it is open.
    if (kodb::isModelSpaceBlock(layout->getBlockTableRecordId()))
        return Tarn::eRenameIsModelSpace;
    if (!newName || newName[0] == 0 || std::char_traits<char16_t>::length(newName) > kodb::kMaxLayoutNameLength)
        return Tarn::eRenameInvalidLayoutName;
    // A copy, because setLayoutName replaces the stored name while the later notification still
    // has to give the old one.
    const std::u16string current = layout->getLayoutName() ? layout->getLayoutName() : u"";
    // A change of case alone, such as Plan to PLAN, skips the lookup, which could otherwise find
    // this very layout and refuse the new name.
    if (!kodb::equalsAsciiNoCase(current, newName) && !kodb::layoutNamed(database, newName).isNull())
        return Tarn::eRenameLayoutAlreadyExists;
    // Each layoutToBeRenamed is followed by either layoutRenamed or abortLayoutRename, so a
    // reactor can undo what it prepared.
    send<&KoDbLayoutManagerReactor::layoutToBeRenamed>(current.c_str(), newName, id);
    const Tarn::ErrorStatus status = layout->setLayoutName(newName);
    if (status == Tarn::eOk)
        send<&KoDbLayoutManagerReactor::layoutRenamed>(current.c_str(), newName, id);
    else
        send<&KoDbLayoutManagerReactor::abortLayoutRename>(current.c_str(), newName, id);
    return status;
}

// Refuses an unknown name and the model layout before any reactor is told. After
// layoutToBeRemoved, each failure that returns a status sends abortLayoutRemoved first.
Tarn::ErrorStatus KoDbLayoutManagerImp::deleteLayout(const char16_t* name, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    const KoDbObjectId id = kodb::layoutNamed(database, name);
    if (id.isNull())
        return Tarn::eDelDoesNotExist;
    KoDbObjectId block;
    // The stored spelling of the name is copied out, as reactors get it after the layout has been
    // erased.
    std::u16string shown;
    {
        KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForRead);
        if (layout.status() != Tarn::eOk)
            return Tarn::eDelDoesNotExist;
        block = layout->getBlockTableRecordId();
        shown = layout->getLayoutName() ? layout->getLayoutName() : u"";
    }
    if (kodb::isModelSpaceBlock(block))
        return Tarn::eDelIsModelSpace;
    send<&KoDbLayoutManagerReactor::layoutToBeRemoved>(shown.c_str(), id);
    // The header must not be left naming the block of an erased layout, so another layout becomes
    // current first. This also applies while model space is shown, since the header still names a
    // paper-space block then. If no other candidate exists, the deletion is refused.
    if (block == kodb::spaceBlock(database, false)) {
        const KoDbObjectId next = findFirstNonactiveLayout(database);
        if (next.isNull()) {
            send<&KoDbLayoutManagerReactor::abortLayoutRemoved>(shown.c_str(), id);
            return Tarn::eDelLastLayout;
        }
        if (setCurrentLayoutId(next, database) != Tarn::eOk) {
            send<&KoDbLayoutManagerReactor::abortLayoutRemoved>(shown.c_str(), id);
            return Tarn::eDelUnableToSetCurrent;
        }
        // The switch has told reactors, which may have renamed or removed the layout meanwhile, so
        // the name is looked up again before erasing.
        if (kodb::layoutNamed(database, name).isNull()) {
            send<&KoDbLayoutManagerReactor::abortLayoutRemoved>(shown.c_str(), id);
            return Tarn::eDelUnableToFind;
        }
    }
    {
        // From here on a failure is fatal and not returned as a status. The scope closes the
        // erased layout before layoutRemoved is sent.
        KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForWrite);
        if (layout.status() != Tarn::eOk)
            KODB_FATAL(layout.status());
        const Tarn::ErrorStatus erased = layout->erase();
        if (erased != Tarn::eOk)
            KODB_FATAL(erased);
    }
    send<&KoDbLayoutManagerReactor::layoutRemoved>(shown.c_str(), id);
    return Tarn::eOk;
}

// Copying

Tarn::ErrorStatus KoDbLayoutManagerImp::copyLayout(const char16_t* copyName, const char16_t* newName,
                                                   KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database)
        return Tarn::eNoDatabase;
    // The cheap checks come first, so a full dictionary, a bad new name or a name in use is
    // reported before the source layout is opened.
    if (countLayouts(database) >= kodb::kMaxLayouts)
        return Tarn::eMaxLayouts;
    if (!newName || std::char_traits<char16_t>::length(newName) > kodb::kMaxLayoutNameLength)
        return Tarn::eRenameInvalidLayoutName;
    if (!kodb::layoutNamed(database, newName).isNull())
        return Tarn::eCopyNameExists;
    // A null source name also ends here, since layoutNamed answers it with a null id.
    const KoDbObjectId source = kodb::layoutNamed(database, copyName);
    if (source.isNull())
        return Tarn::eCopyDoesNotExist;
    // The source stays open for write while cloneLayout runs, because the pointer closes it only
    // when this method returns.
    KoDbObjectPointer<KoDbLayout> layout(source, KoDb::kForWrite);
    if (layout.status() != Tarn::eOk)
        return Tarn::eCopyDoesNotExist;
    if (kodb::isModelSpaceBlock(layout->getBlockTableRecordId()))
        return Tarn::eCopyIsModelSpace;
    return cloneLayout(layout.object(), newName, 0, database);
}

// Clip entities of non-rectangular viewports

namespace kodb {

// The deletion is done here, where ViewportClips is a complete type, so code that merely holds the
// slot can do with a forward declaration.
void ViewportClipsDeleter::operator()(ViewportClips* clips) const
{
    delete clips;
}

// Keeps at most one entry per viewport: a null clip entity removes the viewport's entry, a known
// viewport has its entry updated, and a new one gets an entry of its own.
void registerViewportClip(KoDbDatabase& database, KoDbObjectId viewport, KoDbObjectId clipEntity, std::int16_t number)
{
    auto& slot = KoDbImpDatabase::of(&database)->viewportClipsSlot();
    if (!slot)
        slot.reset(new ViewportClips);
    std::vector<ViewportClip>& entries = slot->entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const ViewportClip& entry) { return entry.viewport == viewport; });
    if (clipEntity.isNull()) {
        if (found != entries.end())
            entries.erase(found);
        return;
    }
    if (found != entries.end()) {
        // Only the entity and the number change; the frozen value set through setFrozenClipId
        // survives the update.
        found->clipEntity = clipEntity;
        found->number = number;
        return;
    }
    // New entries go to the front, so the searches below, which run from the front, meet the
    // latest registration first.
    entries.insert(entries.begin(), ViewportClip{clipEntity, viewport, number, 0});
}

// The result points into the database's vector of entries, so it must not be kept across a
// registerViewportClip that adds or removes one. Null comes back for a null id, for a database
// without any registration and for an entity that clips nothing.
ViewportClip* viewportClipOf(KoDbObjectId clipEntity)
{
    KoDbDatabase* database = clipEntity.isNull() ? nullptr : clipEntity.database();
    KoDbImpDatabase* imp = database ? KoDbImpDatabase::of(database) : nullptr;
    if (!imp || !imp->viewportClipsSlot())
        return nullptr;
    for (ViewportClip& entry : imp->viewportClipsSlot()->entries)
        if (entry.clipEntity == clipEntity)
            return &entry;
    return nullptr;
}

} // namespace kodb

KoDbObjectId KoDbLayoutManagerImp::viewportOfClipEntity(KoDbObjectId clipEntityId)
{
    const kodb::ViewportClip* entry = kodb::viewportClipOf(clipEntityId);
    return entry ? entry->viewport : KoDbObjectId::kNull;
}

// Looks in the working database only. The first entry with the number decides, and a frozen one
// counts as not clipped.
bool KoDbLayoutManagerImp::isViewportNumberClipped(std::int32_t number)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    KoDbImpDatabase* imp = database ? KoDbImpDatabase::of(database) : nullptr;
    if (!imp || !imp->viewportClipsSlot())
        return false;
    for (const kodb::ViewportClip& entry : imp->viewportClipsSlot()->entries)
        if (entry.number == number)
            return entry.frozen == 0;
    return false;
}

// Any value other than 0 makes isViewportNumberClipped answer false for the entry. An entity that
// clips no viewport is ignored.
void KoDbLayoutManager::setFrozenClipId(KoDbObjectId clipEntityId, std::int16_t value)
{
    if (kodb::ViewportClip* entry = kodb::viewportClipOf(clipEntityId))
        entry->frozen = value;
}

// Prints the handle of the viewport that the entity clips, and nothing when there is no such
// viewport.
void KoDbLayoutManager::listVPBeforeClipEnt(KoDbObjectId clipEntityId)
{
    const kodb::ViewportClip* entry = kodb::viewportClipOf(clipEntityId);
    if (!entry || entry->viewport.isNull())
        return;
    char16_t handle[20] = {};
    entry->viewport.handle().getIntoAsciiBuffer(handle);
    (void)aprintf(kodb::messageText(kodb::msg::clipsViewport), handle);
}

// The global functions

namespace {

// Whether a host shows the database in one of its documents, whose layouts it then handles.
bool hostHandlesLayouts(KoDbDatabase* database)
{
    if (database->imp()->hasNoDocument())
        return false;
    // The database must be the one its own globals name as the document's, and the host must have
    // a manager other than the library's. Without that last test, a host that keeps the default
    // layoutManager() would merely be led back to the manager here.
    KoDbGlobals* globals = getGlobalsOf(database);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return globals && globals->documentDatabase() == database && host && host->tarnInternalServices() &&
           host->layoutManager() && host->layoutManager() != kodbLayoutManager();
}

// Makes the database's document current, runs the operation on the host's manager and then
// restores the former document. The host pointers are used untested, so hostHandlesLayouts must
// have answered true before.
template <typename Operation>
Tarn::ErrorStatus throughHost(KoDbDatabase* database, Operation operation)
{
    std::uintptr_t token = 0;
    const Tarn::ErrorStatus setUp = kodbDoSetupForLayouts(database, token);
    if (setUp != Tarn::eOk)
        return setUp;
    // The operation's status is the one returned; the outcome of the restoring step is dropped so
    // that it cannot hide it.
    const Tarn::ErrorStatus status = operation(*kodbHostApplicationServices()->layoutManager());
    (void)kodbClearSetupForLayouts(token);
    return status;
}

} // namespace

Tarn::ErrorStatus kodbCopyLayout(const char16_t* copyName, const char16_t* newName, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database)
        return Tarn::eNoDatabase;
    // The host's manager is given no database, because throughHost has already made the right
    // document current.
    if (hostHandlesLayouts(database))
        return throughHost(database, [&](KoDbLayoutManager& manager) { return manager.copyLayout(copyName, newName); });
    return KoDbLayoutManagerImp::instance().copyLayout(copyName, newName, database);
}

Tarn::ErrorStatus kodbDeleteLayout(const char16_t* name, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database)
        return Tarn::eNoDatabase;
    if (hostHandlesLayouts(database))
        return throughHost(database, [&](KoDbLayoutManager& manager) { return manager.deleteLayout(name); });
    return KoDbLayoutManagerImp::instance().deleteLayout(name, database);
}

Tarn::ErrorStatus kodbRenameLayout(const char16_t* oldName, const char16_t* newName, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!database)
        return Tarn::eNoDatabase;
    if (hostHandlesLayouts(database))
        return throughHost(database,
                           [&](KoDbLayoutManager& manager) { return manager.renameLayout(oldName, newName); });
    return KoDbLayoutManagerImp::instance().renameLayout(oldName, newName, database);
}

namespace {

// What the set-up for layout work replaced: the working database, restored when it ends.
struct LayoutSetup
{
    // Filled in for a host without internal services, where only the working database was changed.
    KoDbDatabase* formerWorking = nullptr;
    // Filled in for a host with documents; when it is set, ending the set-up goes by it and leaves
    // formerWorking alone.
    void* formerDocument = nullptr;
};

// Null when there is no host, when it has no internal services or when those have no document
// manager, so callers test one pointer.
TarnDocumentManager* documentsOf(KoDbHostApplicationServices* host)
{
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    return services ? services->documentManager() : nullptr;
}

} // namespace

// Makes the database the one that layout work applies to. A token of 0 means nothing was changed;
// any other owns a LayoutSetup on the heap and must be passed to kodbClearSetupForLayouts exactly
// once, which restores the former state and frees it.
Tarn::ErrorStatus kodbDoSetupForLayouts(KoDbDatabase* database, std::uintptr_t& token)
{
    token = 0;
    if (!database)
        return Tarn::eInvalidInput;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return Tarn::eOk;
    if (host->tarnInternalServices()) {
        // A host with documents works on the document that shows the database.
        TarnDocumentManager* documents = documentsOf(host);
        void* document = documents ? documents->document(database) : nullptr;
        void* current = documents ? documents->curDocument() : nullptr;
        // A database that no document shows, or whose document is already current, needs no switch
        // and leaves the token at 0.
        if (!document || document == current)
            return Tarn::eOk;
        const Tarn::ErrorStatus activated = documents->setCurDocument(document, 0, true);
        if (activated != Tarn::eOk)
            return activated;
        // The token is made only after the switch has succeeded, so a failed set-up leaves the
        // caller nothing to clear.
        token = reinterpret_cast<std::uintptr_t>(new LayoutSetup{nullptr, current});
        return Tarn::eOk;
    }
    if (host->workingDatabase() != database) {
        // The former working database has to be recorded before the next line replaces it.
        auto* setup = new LayoutSetup{host->workingDatabase()};
        host->setWorkingDatabase(database);
        token = reinterpret_cast<std::uintptr_t>(setup);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbClearSetupForLayouts(std::uintptr_t token)
{
    if (token == 0)
        return Tarn::eOk;
    // Takes ownership back from the token, so the record is freed on every path below, even
    // without a host. The token must not be used again.
    std::unique_ptr<LayoutSetup> setup(reinterpret_cast<LayoutSetup*>(token));
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return Tarn::eOk;
    if (setup->formerDocument) {
        TarnDocumentManager* documents = documentsOf(host);
        // The document is switched only if another one is current now, which avoids a needless
        // activation.
        if (documents && documents->curDocument() != setup->formerDocument)
            return documents->setCurDocument(setup->formerDocument, 0, true);
        return Tarn::eOk;
    }
    host->setWorkingDatabase(setup->formerWorking);
    return Tarn::eOk;
}
