// The data link manager of a database: the links are the entries of the database's data link dictionary; the
// manager adds, finds, counts, removes and updates them and keeps the reactors that hear of their changes.

#include "fields/objects/field_imp.h"
#include "tables/data/links/data_link_imp.h"
#include "tables/data/links/data_link_manager_imp.h"

#include "database/core/database_imp.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>

#include <algorithm>
#include <memory>

KORX_CONS_DEFINE_MEMBERS(KoDbDataLinkManager, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbDataLinkManagerReactor, KoRxObject)

KoDbDataLinkManagerReactor::KoDbDataLinkManagerReactor() = default;
KoDbDataLinkManagerReactor::~KoDbDataLinkManagerReactor() = default;

Tarn::ErrorStatus KoDbDataLinkManagerReactor::dataLinkModified(const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLinkManagerReactor::targetAdded(const KoDbObjectId&, const KoDbObjectId&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLinkManagerReactor::targetRemoved(const KoDbObjectId&, const KoDbObjectId&)
{
    return Tarn::eOk;
}

// Keeps pendingTables free of null ids and duplicates, so updatePendingLinkedTables updates a
// table once however many times it was added. The search is linear and the order of first arrival
// is kept.
void KoDbImpDataLinkManager::addPendingTable(const KoDbObjectId& tableId)
{
    if (!tableId.isNull() && std::find(pendingTables.begin(), pendingTables.end(), tableId) == pendingTables.end())
        pendingTables.push_back(tableId);
}

// Tells the reactors of the manager that the link belongs to about one event. Reactors get the
// link's id, not the pointer, and their returned statuses are dropped, so a reactor cannot veto a
// change. targetId matters only to the two target events; kModified ignores it.
void kodb::datalink::notifyReactors(KoDbDataLink& link, LinkEvent event, const KoDbObjectId& targetId)
{
    KoDbImpDataLinkManager* manager = KoDbImpDataLinkManager::of(KoDbImpDataLink::of(&link)->manager());
    if (!manager || manager->reactors.empty())
        return;
    const KoDbObjectId linkId = link.objectId();
    // The reactors may open the link to read it; it is theirs to read while they run.
    const bool downgraded = link.isWriteEnabled() && link.downgradeOpen() == Tarn::eOk;
    // The loop runs over a copy, because a reactor may call kodbAddReactor or kodbRemoveReactor
    // from inside its notice, which would invalidate iterators into the manager's own vector. A
    // reactor added during the round first hears of the next event.
    const std::vector<KoDbDataLinkManagerReactor*> reactors = manager->reactors;
    for (KoDbDataLinkManagerReactor* reactor : reactors) {
        switch (event) {
        case LinkEvent::kModified: (void)reactor->dataLinkModified(linkId); break;
        case LinkEvent::kTargetAdded: (void)reactor->targetAdded(linkId, targetId); break;
        case LinkEvent::kTargetRemoved: (void)reactor->targetRemoved(linkId, targetId); break;
        }
    }
    // Write access is taken back only if it was given up here. A link that came in open for read
    // stays that way, and the caller of a write-enabled link can go on changing it.
    if (downgraded)
        (void)link.upgradeOpen();
}

// ---------------------------------------------------------------------------------------------------------------
// The manager.

KoDbDataLinkManager::KoDbDataLinkManager() : mImp(new KoDbImpDataLinkManager(this, nullptr)) {}

KoDbDataLinkManager::~KoDbDataLinkManager()
{
    // The imp is created in the constructor and owned by the manager alone. The reactors in its
    // list are plain pointers and are not deleted with it.
    delete mImp;
}

namespace {

KoDbDatabase* databaseOf(const KoDbImpDataLinkManager* imp)
{
    return imp ? imp->database : nullptr;
}

// Common entry of the operations on the dictionary. A manager made by its plain constructor has no
// database until makeDataLinkManager sets one, and until then each of them ends here with
// eNoDatabase. On success the caller has to close the dictionary, which it does by handing it to a
// DictionaryCloser.
Tarn::ErrorStatus openDictionary(const KoDbImpDataLinkManager* imp, KoDbDictionary*& dictionary, KoDb::OpenMode mode)
{
    dictionary = nullptr;
    KoDbDatabase* database = databaseOf(imp);
    return database ? database->getDataLinkDictionary(dictionary, mode) : Tarn::eNoDatabase;
}

// Closes the dictionary that a manager operation opened.
struct DictionaryCloser
{
    KoDbDictionary* dictionary;
    // Runs on every way out of the scope, so the early returns of the operations cannot leave the
    // dictionary open. The closer is built only after the open has succeeded.
    ~DictionaryCloser()
    {
        if (dictionary)
            (void)dictionary->close();
    }
};

} // namespace

// Builds a link from its parts and files it through addDataLink. The name has to be set before
// that call, since addDataLink reads the dictionary key from the link itself. On success the new
// link is closed and the caller gets only its id.
Tarn::ErrorStatus KoDbDataLinkManager::createDataLink(const char16_t* adapterId, const char16_t* name,
                                                      const char16_t* description, const char16_t* connectionString,
                                                      KoDbObjectId& id)
{
    id = KoDbObjectId();
    if (!adapterId || !*adapterId)
        return Tarn::eInvalidInput;
    auto link = std::make_unique<KoDbDataLink>();
    (void)link->setDataAdapterId(adapterId);
    (void)link->setConnectionString(connectionString);
    if (name)
        (void)link->setName(name);
    if (description)
        (void)link->setDescription(description);
    // While the add can still fail, the unique_ptr owns the link and deletes it on this return.
    // After success the database owns it, so the pointer is released and the object closed instead
    // of deleted.
    if (const Tarn::ErrorStatus status = addDataLink(link.get(), id); status != Tarn::eOk)
        return status;
    (void)link.release()->close();
    return Tarn::eOk;
}

// Files the link under its own name and leaves it open for the caller to close. On failure the
// caller still owns the link. The name is validated before the dictionary is opened for write, so
// a rejected name touches nothing in the database.
Tarn::ErrorStatus KoDbDataLinkManager::addDataLink(KoDbDataLink* link, KoDbObjectId& id)
{
    id = KoDbObjectId();
    if (!link)
        return Tarn::eInvalidInput;
    const std::u16string name = link->name();
    if (const Tarn::ErrorStatus status = kodb::validateSymbolName(name.c_str(), 0); status != Tarn::eOk)
        return status;
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = openDictionary(mImp, dictionary, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    DictionaryCloser closer{dictionary};
    // An entry that already has this name is left as it is: the add is refused before setAt is
    // reached.
    if (dictionary->has(name.c_str()))
        return Tarn::eDuplicateKey;
    if (const Tarn::ErrorStatus status = dictionary->setAt(name.c_str(), link, id); status != Tarn::eOk)
        return status;
    // The key is the name from now on.
    KoDbImpDataLink::of(link)->name.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLinkManager::addDataLink(KoDbDataLink* link)
{
    KoDbObjectId id;
    return addDataLink(link, id);
}

Tarn::ErrorStatus KoDbDataLinkManager::removeDataLink(const KoDbObjectId& id)
{
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = openDictionary(mImp, dictionary, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    DictionaryCloser closer{dictionary};
    // The status is computed before the closer's destructor runs, so the caller gets the result of
    // the removal and not that of the close.
    return dictionary->remove(id);
}

Tarn::ErrorStatus KoDbDataLinkManager::removeDataLink(const char16_t* name, KoDbObjectId& id)
{
    if (!name)
        return Tarn::eInvalidInput;
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = openDictionary(mImp, dictionary, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    DictionaryCloser closer{dictionary};
    return dictionary->remove(name, id);
}

Tarn::ErrorStatus KoDbDataLinkManager::getDataLink(const char16_t* name, KoDbObjectId& id) const
{
    id = KoDbObjectId();
    KoDbDictionary* dictionary = nullptr;
    if (const Tarn::ErrorStatus status = openDictionary(mImp, dictionary, KoDb::kForRead); status != Tarn::eOk)
        return status;
    DictionaryCloser closer{dictionary};
    return dictionary->getAt(name, id);
}

// Works in two steps: the other overload turns the name into an id and closes the dictionary
// again, then the link is opened by that id. The dictionary is therefore not held open while the
// caller works with the link. The caller closes the link.
Tarn::ErrorStatus KoDbDataLinkManager::getDataLink(const char16_t* name, KoDbDataLink*& link, KoDb::OpenMode mode) const
{
    link = nullptr;
    KoDbObjectId id;
    if (const Tarn::ErrorStatus status = getDataLink(name, id); status != Tarn::eOk)
        return status;
    return kodbOpenKoDbObject(link, id, mode);
}

// A manager without a database or a dictionary that does not open also counts as 0, so 0 does not
// prove that the dictionary is empty.
std::int32_t KoDbDataLinkManager::dataLinkCount() const
{
    KoDbDictionary* dictionary = nullptr;
    if (openDictionary(mImp, dictionary, KoDb::kForRead) != Tarn::eOk)
        return 0;
    DictionaryCloser closer{dictionary};
    return static_cast<std::int32_t>(dictionary->numEntries());
}

// Appends to the array without clearing it and returns how many ids it added, not the new length.
// With 2 ids already in the array and 3 links in the dictionary, the array ends with 5 ids and the
// result is 3.
std::int32_t KoDbDataLinkManager::getDataLink(KoArray<KoDbObjectId>& ids) const
{
    KoDbDictionary* dictionary = nullptr;
    if (openDictionary(mImp, dictionary, KoDb::kForRead) != Tarn::eOk)
        return 0;
    DictionaryCloser closer{dictionary};
    std::unique_ptr<KoDbDictionaryIterator> entries(dictionary->newIterator());
    std::int32_t appended = 0;
    for (; entries && !entries->done(); entries->next()) {
        ids.append(entries->objectId());
        ++appended;
    }
    return appended;
}

// Updates the links one by one, each opened for write and closed again before the next. An id that
// does not open as a data link is skipped, and the result is eOk whatever the single updates
// return.
Tarn::ErrorStatus KoDbDataLinkManager::update(const KoArray<KoDbObjectId>& ids, KoDb::UpdateDirection direction,
                                              KoDb::UpdateOption updateOption)
{
    const std::int32_t count = ids.length();
    for (std::int32_t i = 0; i < count; ++i) {
        // A repeated id is updated once, at its last place.
        bool later = false;
        // Looks ahead for an equal id. For A, B, A the first A finds its equal at index 2 and is
        // passed over, so the updates run as B, then A.
        for (std::int32_t j = i + 1; j < count && !later; ++j)
            later = ids[j] == ids[i];
        if (later)
            continue;
        KoDbDataLink* link = nullptr;
        if (kodbOpenKoDbObject(link, ids[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)link->update(direction, updateOption);
        (void)link->close();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataLinkManager::update(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption)
{
    // The ids are collected first and the dictionary is closed again before any link is updated,
    // so the updates do not run under an open dictionary iterator.
    KoArray<KoDbObjectId> ids;
    (void)getDataLink(ids);
    return update(ids, direction, updateOption);
}

Tarn::ErrorStatus kodbAddReactor(KoDbDataLinkManager* manager, KoDbDataLinkManagerReactor* reactor)
{
    KoDbImpDataLinkManager* imp = KoDbImpDataLinkManager::of(manager);
    // A null reactor would be called at the next notice.
    if (!imp || !reactor)
        return Tarn::eInvalidInput;
    // Registering the same reactor again changes nothing and still succeeds, so one removal is
    // enough to undo any number of adds. The list holds bare pointers: a reactor has to be removed
    // before it is destroyed, or the next notice calls through a dangling pointer.
    if (std::find(imp->reactors.begin(), imp->reactors.end(), reactor) == imp->reactors.end())
        imp->reactors.push_back(reactor);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbRemoveReactor(KoDbDataLinkManager* manager, KoDbDataLinkManagerReactor* reactor)
{
    KoDbImpDataLinkManager* imp = KoDbImpDataLinkManager::of(manager);
    if (!imp)
        return Tarn::eInvalidInput;
    const auto found = std::find(imp->reactors.begin(), imp->reactors.end(), reactor);
    if (found == imp->reactors.end())
        return Tarn::eKeyNotFound;
    // Erasing from the vector keeps the remaining reactors in registration order, which is the
    // order in which notifyReactors calls them.
    imp->reactors.erase(found);
    return Tarn::eOk;
}

// ---------------------------------------------------------------------------------------------------------------
// The database's side.

KoDbDataLinkManager* kodb::makeDataLinkManager(KoDbDatabase* database)
{
    if (!database)
        return nullptr;
    auto* manager = new KoDbDataLinkManager;
    // The public constructor leaves the database null, so it is filled in here before anyone can
    // use the manager. The caller owns the result, and DataLinkManagerDeleter is the matching way
    // to destroy it.
    KoDbImpDataLinkManager::of(manager)->database = database;
    return manager;
}

void kodb::DataLinkManagerDeleter::operator()(KoDbDataLinkManager* manager) const
{
    delete manager;
}

void kodb::forgetPendingLinkedTables(KoDbDatabase& database)
{
    if (KoDbImpDataLinkManager* imp = KoDbImpDataLinkManager::of(database.getDataLinkManager()))
        imp->clearPendingTables();
}

void kodb::updatePendingLinkedTables(KoDbDatabase& database)
{
    KoDbImpDataLinkManager* imp = KoDbImpDataLinkManager::of(database.getDataLinkManager());
    if (!imp)
        return;
    // The list is copied and emptied before the first update. A table that is added while the
    // updates run lands in the emptied list and waits for the next call, and the loop does not
    // walk a vector that grows under it.
    const std::vector<KoDbObjectId> waiting = imp->pendingTables;
    imp->clearPendingTables();
    for (const KoDbObjectId& id : waiting)
        (void)kodbUpdateTableDataLinks(id);
}

// Updates the database's own links first. With kUpdateOptionIncludeXrefs set, it then walks the
// block table and updates the links of each external reference's database too.
Tarn::ErrorStatus KoDbDatabase::updateDataLink(KoDb::UpdateDirection direction, KoDb::UpdateOption updateOption)
{
    KoDbDataLinkManager* manager = getDataLinkManager();
    if (!manager)
        return Tarn::eNullObjectPointer;
    Tarn::ErrorStatus status = manager->update(direction, updateOption);
    if ((updateOption & KoDb::kUpdateOptionIncludeXrefs) == 0)
        return status;
    KoDbObjectPointer<KoDbBlockTable> blocks(blockTableId(), KoDb::kForRead);
    if (blocks.status() != Tarn::eOk)
        return blocks.status();
    KoDbBlockTableIterator* walk = nullptr;
    if (blocks->newIterator(walk) != Tarn::eOk || !walk)
        return status;
    const std::unique_ptr<KoDbBlockTableIterator> records(walk);
    for (; !records->done(); records->step()) {
        KoDbBlockTableRecord* record = nullptr;
        if ((status = records->getRecord(record, KoDb::kForRead)) != Tarn::eOk)
            continue;
        // A block that is not an external reference gives a null database here, which leads to a
        // null manager, so the record is only closed.
        KoDbDatabase* xref = record->isFromExternalReference() ? record->xrefDatabase() : nullptr;
        KoDbDataLinkManager* xrefLinks = xref ? xref->getDataLinkManager() : nullptr;
        if (xrefLinks) {
            // This calls the manager's update and not updateDataLink, so the block table of the
            // referenced database is not walked in turn. References to the block are refreshed
            // only after a successful update.
            status = xrefLinks->update(direction, updateOption);
            if (status == Tarn::eOk)
                kodbRefreshBlockReferences(record->objectId());
        }
        (void)record->close();
    }
    return status;
}
