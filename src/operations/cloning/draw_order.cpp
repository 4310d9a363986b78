// The drawing order of blocks, carried over to the blocks their entities were cloned into.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>

#include "operations/cloning/draw_order.h"
#include "operations/cloning/id_mapping_imp.h"

#include <vector>

// Rebuilds a cloned block's drawing order: it reads the source block's full order, sends each id
// through the clone map and writes the resulting list to the target's sort table. bindSortEntsDict
// first calls itself for the other cloned blocks of the source's database, with nested set so that
// this goes one level deep. copyDrawOrder finds the target through the map if need be, opens it
// for write and hands it over. The entities' pairs must be in the map by then, as an id without
// one is dropped.
Tarn::ErrorStatus bindSortEntsDict(KoDbBlockTableRecord* target, KoDbObjectId source, KoDbIdMapping& idMap,
                                   const KoArray<KoDbObjectId>* extraIds, bool nested)
{
    if (!target || source.isNull())
        return Tarn::eNullObjectPointer;
    // The caller holds target open already, so a source that is the same block is read through
    // that pointer and not opened again.
    const bool same = target->objectId() == source;
    // Every object opened here is held, so that a failed allocation on the way leaves none open.
    KoDbObjectPointer<KoDbBlockTableRecord> object;
    KoDbBlockTableRecord* sourceBlock = target;
    if (!same) {
        if (const Tarn::ErrorStatus opened = object.open(source, KoDb::kForRead); opened != Tarn::eOk)
            return opened;
        sourceBlock = object.object();
    }
    KoDbDatabase* sourceDatabase = sourceBlock->database();

    // The other blocks of the source's table that the clone carried.
    if (!nested && sourceDatabase) {
        // The pairs are gathered first, so that no block is opened and no sort table made while
        // the map's table is being walked.
        std::vector<std::pair<KoDbObjectId, KoDbObjectId>> blocks;
        for (const auto& [order, entry] : idMap.imp()->table()) {
            if (entry.deleted || entry.key == source || entry.value.isNull() || entry.key.database() != sourceDatabase)
                continue;
            KoRxClass* kind = entry.key.objectClass();
            if (kind && kind->isDerivedFrom(KoDbBlockTableRecord::desc()))
                blocks.emplace_back(entry.key, entry.value);
        }
        for (const auto& [key, value] : blocks) {
            const bool sameBlock = key == value;
            // A block paired with itself needs no more than reading: the nested call returns
            // before it writes.
            const KoDbObjectPointer<KoDbBlockTableRecord> block(value, sameBlock ? KoDb::kForRead : KoDb::kForWrite);
            if (block.status() == Tarn::eOk)
                (void)bindSortEntsDict(block.object(), key, idMap, nullptr, true);
        }
    }

    Tarn::ErrorStatus status = Tarn::eOk;
    KoArray<KoDbObjectId> order;
    KoDbSortentsTable* sourceTable = nullptr;
    if (sourceBlock->getSortentsTable(sourceTable, KoDb::kForRead, false) == Tarn::eOk && sourceTable) {
        KoDbObjectPointer<KoDbSortentsTable> held;
        (void)held.acquire(sourceTable);
        status = held->getFullDrawOrder(order);
    }
    (void)object.close();
    if (status != Tarn::eOk || same)
        return status;
    // An empty order leaves the target without a new sort table, unless extraIds is given.
    if (order.length() == 0 && !extraIds)
        return Tarn::eOk;

    KoArray<KoDbObjectId> mapped;
    bool dropped = false;
    for (int at = 0; at < order.length(); ++at) {
        KoDbIdPair pair(order[at], KoDbObjectId(), false, false, false);
        // With A and C paired and B not, the order A, B, C becomes A', C' and dropped is set.
        if (idMap.compute(pair) && !pair.value().isNull() && pair.value().database() == target->database())
            mapped.append(pair.value());
        else
            dropped = true;
    }
    if (extraIds)
        for (int at = 0; at < extraIds->length(); ++at)
            mapped.append((*extraIds)[at]);
    KoDbSortentsTable* targetTable = nullptr;
    status = target->getSortentsTable(targetTable, KoDb::kForWrite, true);
    if (status != Tarn::eOk)
        return status;
    // A single id has no order relative to anything.
    if (mapped.length() > 1)
        status = targetTable->setRelativeDrawOrder(mapped);
    (void)targetTable->close();
    // This is answered after the order was written, so the ids that were mapped are in place even
    // then.
    if (status == Tarn::eOk && dropped && extraIds)
        return Tarn::eRecordNotInTable;
    return status;
}

namespace kodb::cloning {

Tarn::ErrorStatus copyDrawOrder(KoDbDatabase&, KoDbObjectId sourceBlock, KoDbIdMapping& idMap, KoDbObjectId target)
{
    if (target.isNull()) {
        KoDbIdPair pair(sourceBlock, KoDbObjectId(), false, false, false);
        if (!idMap.compute(pair) || pair.value().isNull())
            return Tarn::eOk;
        target = pair.value();
    }
    KoDbBlockTableRecord* object = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(object, target, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    status = bindSortEntsDict(object, sourceBlock, idMap, nullptr, false);
    (void)object->close();
    return status;
}

} // namespace kodb::cloning
