// Deep and wblock clones of a table: a clone in another drawing leaves the objects kept for older releases behind,
// and a clone that stays in its drawing joins the tables whose linked data the drawing updates.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>

#include "database/core/held_table_content.h"
#include "tables/data/links/data_link_manager_imp.h"
#include "tables/entity/table_imp.h"

namespace {

// Runs after either kind of clone has succeeded. The deep argument is the only difference between
// them: wblockClone passes false, so its clones keep both ids below.
void afterClone(const KoDbTable& source, KoDbObject* clone, const KoDbIdMapping& idMap, bool deep)
{
    KoDbTable* table = KoDbTable::cast(clone);
    if (!table)
        return;
    KoDbDatabase* destination = nullptr;
    KoDbDatabase* origin = nullptr;
    (void)idMap.destDb(destination);
    (void)idMap.origDb(origin);
    KoDbImpTable& made = *KoDbImpTable::of(table);
    if (deep && destination && destination != source.database()) {
        made.olderReleaseCopyId = KoDbObjectId::kNull;
        made.tableGeometryId = KoDbObjectId::kNull;
    }
    // A mapping without an origin database counts as staying in the same drawing. The clone needs
    // an id, because the manager keeps pending tables by id.
    if ((!origin || origin == destination) && destination && !table->objectId().isNull()) {
        KoDbObjectIdArray links;
        // The links are read from the source table, and only their number matters here. A table
        // without links is not queued.
        if (KoDbImpTable::of(&source)->content()->getDataLink(nullptr, links) > 0)
            if (KoDbImpDataLinkManager* manager = KoDbImpDataLinkManager::of(destination->getDataLinkManager()))
                manager->addPendingTable(table->objectId());
    }
}

} // namespace

Tarn::ErrorStatus KoDbTable::deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                       bool isPrimary) const
{
    const Tarn::ErrorStatus status = KoDbBlockReference::deepClone(owner, clone, idMap, isPrimary);
    // The base can report success and still give no clone, so both are tested before the clone is
    // touched.
    if (status == Tarn::eOk && clone)
        afterClone(*this, clone, idMap, true);
    return status;
}

Tarn::ErrorStatus KoDbTable::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                         bool isPrimary) const
{
    const Tarn::ErrorStatus status = KoDbBlockReference::wblockClone(owner, clone, idMap, isPrimary);
    if (status == Tarn::eOk && clone)
        afterClone(*this, clone, idMap, false);
    return status;
}

Tarn::ErrorStatus kodbUpdateTableDataLinks(const KoDbObjectId& tableId)
{
    // The table stays open for writing until this pointer goes out of scope, after the update. An
    // id that cannot be opened as a table returns the status of the open.
    KoDbObjectPointer<KoDbTable> table(tableId, KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    return table->updateDataLink(KoDb::kUpdateDirectionSourceToData, static_cast<KoDb::UpdateOption>(0));
}

KoDbObject* kodbHeldTableContent(const KoDbObject* object)
{
    const KoDbTable* table = KoDbTable::cast(object);
    // The table still owns the content returned, and an object that is not a table gives null.
    return table ? KoDbImpTable::of(table)->content() : nullptr;
}
