// What changed since the last index update, the walks over it, and the update of every index of a database.

#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/records/block_markers.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/runtime/host/lock_service.h>

#include "blocks/indexes/messages.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"

#include <memory>
#include <vector>

namespace {

// A block counts as large, and worth indexing, above this many entities.
constexpr std::int32_t kLargeBlockEntities = 1500;
// Above this share of changed objects a full rebuild costs less than following the changes.
constexpr double kFullRebuildShare = 0.2;

// The low two bits come from the database's own index control. The third is added only inside
// updateIndexes, where it keeps the control above 0 so that changes are still collected, and it is
// masked off before a block is updated.
enum IndexControl : std::uint32_t {
    kLayerIndexWanted = 1,
    kSpatialIndexWanted = 2,
    kIndexesPresent = 4, // model space carries indexes although the control asks for none
};

// The entries are keyed by handle value, with 0 standing for a null id. The key alone does not
// prove which id an entry belongs to, so find compares the id as well.
std::uint64_t keyOf(KoDbObjectId id)
{
    return id.isNull() ? 0 : KoDbHandleTable::handleOf(id.stub()).value();
}

// The mark is read from the stub that forwarded() yields, and an id without one counts as
// unchanged. The null test has to come first because the stub is dereferenced.
bool isChanged(KoDbObjectId id)
{
    return !id.isNull() && id.stub()->forwarded() && id.stub()->forwarded()->hasFlag(KoDbStub::kTouched);
}

} // namespace

// The update data

const KoDbIndexUpdateData::Entry* KoDbIndexUpdateData::find(KoDbObjectId id) const
{
    const auto found = mEntries.find(keyOf(id));
    // An entry under the same key but with another id counts as not found, so flags and data are
    // never read from or written to a different object's entry.
    return found == mEntries.end() || found->second.id != id ? nullptr : &found->second;
}

KoDbIndexUpdateData::Entry* KoDbIndexUpdateData::find(KoDbObjectId id)
{
    // Casting the const away is sound because this overload runs only on an object that is not
    // const itself.
    return const_cast<Entry*>(static_cast<const KoDbIndexUpdateData*>(this)->find(id));
}

Tarn::ErrorStatus KoDbIndexUpdateData::addId(KoDbObjectId id)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    // Adding an id a second time replaces its entry, which puts its flags and data back to 0.
    // Callers therefore add first and set the flags afterwards, as collectChanges does.
    mEntries[keyOf(id)] = Entry{id, 0, 0};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIndexUpdateData::setIdFlags(KoDbObjectId id, std::uint8_t flags)
{
    // Setting never creates an entry: an id that was not added before gives eKeyNotFound and the
    // data stays as it was.
    Entry* entry = find(id);
    if (!entry)
        return Tarn::eKeyNotFound;
    entry->flags = flags;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIndexUpdateData::setIdData(KoDbObjectId id, std::uint64_t data)
{
    Entry* entry = find(id);
    if (!entry)
        return Tarn::eKeyNotFound;
    entry->data = data;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIndexUpdateData::getIdFlags(KoDbObjectId id, std::uint8_t& flags) const
{
    // On failure the caller's variable is left untouched. The status is eNullObjectPointer here
    // and in getIdData, while getFlagsAndData and the setters answer eKeyNotFound for the same
    // case.
    const Entry* entry = find(id);
    if (!entry)
        return Tarn::eNullObjectPointer;
    flags = entry->flags;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIndexUpdateData::getIdData(KoDbObjectId id, std::uint64_t& data) const
{
    const Entry* entry = find(id);
    if (!entry)
        return Tarn::eNullObjectPointer;
    data = entry->data;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbIndexUpdateData::getFlagsAndData(KoDbObjectId id, std::uint8_t& flags, std::uint64_t& data) const
{
    const Entry* entry = find(id);
    if (!entry)
        return Tarn::eKeyNotFound;
    flags = entry->flags;
    data = entry->data;
    return Tarn::eOk;
}

bool KoDbIndexUpdateData::contains(KoDbObjectId id) const
{
    return find(id) != nullptr;
}

KoDbIndexUpdateDataIterator::KoDbIndexUpdateDataIterator(const KoDbIndexUpdateData* data) : mData(data)
{
    start();
}

void KoDbIndexUpdateDataIterator::start()
{
    // Without data there is nothing to point at, so mAt stays unset. That does no harm because
    // done() tests mData before it looks at mAt.
    if (mData)
        mAt = mData->mEntries.begin();
}

void KoDbIndexUpdateDataIterator::next()
{
    if (!done())
        ++mAt;
}

bool KoDbIndexUpdateDataIterator::done() const
{
    return !mData || mAt == mData->mEntries.end();
}

Tarn::ErrorStatus KoDbIndexUpdateDataIterator::currentData(KoDbObjectId& id, std::uint8_t& flags,
                                                           std::uint64_t& data) const
{
    // The outputs are cleared before anything can fail, so a caller that ignores the status, as
    // the change iterator's id() does, sees a null id at the end of the walk.
    id.setNull();
    flags = 0;
    data = 0;
    if (done() || mAt->second.id.isNull())
        return Tarn::eNullObjectPointer;
    id = mAt->second.id;
    flags = mAt->second.flags;
    data = mAt->second.data;
    return Tarn::eOk;
}

// The change iterator

KoDbBlockChangeIterator::KoDbBlockChangeIterator(KoDbIndexUpdateData* data, KoDbObjectId blockId)
    : mData(data), mBlockId(blockId)
{
    // mWalk exists exactly when there is data, so the other methods test mWalk alone before they
    // use either. The walk is not filtered yet: start() must be called to bring it to the first
    // entry that belongs to the block.
    if (data)
        mWalk = std::make_unique<KoDbIndexUpdateDataIterator>(data);
}

// Moves the walk on to the next entry whose entity this block owns. Block markers are not the index's business.
void KoDbBlockChangeIterator::skipToChanged()
{
    for (; !mWalk->done(); mWalk->next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t data = 0;
        if (mWalk->currentData(id, flags, data) != Tarn::eOk)
            return;
        // The mark on the stub is asked again here, not only when the data is collected, so the
        // marks must stay in place until the last block has been walked.
        if (!isChanged(id))
            continue;
        KoDbEntity* entity = nullptr;
        // Erased entities are opened too, because an index has to learn of them in order to drop
        // them.
        const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true);
        if (opened == Tarn::eNotAnEntity)
            continue;
        if (opened != Tarn::eOk)
            return;
        const bool marker = entity->isKindOf(KoDbBlockBegin::desc()) || entity->isKindOf(KoDbBlockEnd::desc());
        // The owner is read while the entity is still open; after the close below, the pointer
        // must not be used.
        const KoDbObjectId owner = entity->ownerId();
        (void)entity->close();
        if (!marker && owner == mBlockId)
            return;
    }
}

void KoDbBlockChangeIterator::start()
{
    if (!mWalk)
        return;
    mWalk->start();
    skipToChanged();
}

void KoDbBlockChangeIterator::next()
{
    if (!mWalk || mWalk->done())
        return;
    // The step comes before the search, since skipToChanged examines the current entry first and
    // would otherwise stop on the same one again.
    mWalk->next();
    skipToChanged();
}

bool KoDbBlockChangeIterator::done() const
{
    return !mWalk || mWalk->done();
}

KoDbObjectId KoDbBlockChangeIterator::id() const
{
    KoDbObjectId id;
    std::uint8_t flags = 0;
    std::uint64_t data = 0;
    if (mWalk)
        (void)mWalk->currentData(id, flags, data);
    return id;
}

Tarn::ErrorStatus KoDbBlockChangeIterator::curIdInfo(KoDbObjectId& id, std::uint8_t& flags, std::uint64_t& data) const
{
    if (!mWalk) {
        id.setNull();
        flags = 0;
        data = 0;
        return Tarn::eNullObjectPointer;
    }
    return mWalk->currentData(id, flags, data);
}

Tarn::ErrorStatus KoDbBlockChangeIterator::setCurIdInfo(std::uint8_t flags, std::uint64_t data)
{
    // A null id covers both the end of the walk and an iterator made without data, so mData is
    // known to be set below this test.
    const KoDbObjectId current = id();
    if (current.isNull())
        return Tarn::eNullObjectPointer;
    const Tarn::ErrorStatus set = mData->setIdFlags(current, flags);
    return set != Tarn::eOk ? set : mData->setIdData(current, data);
}

// Makes the entries of this block ready for the next index: the data goes back to 0 and the three
// marks of the rebuild are dropped, while kErased and kModified stay. Entries owned by other
// blocks are left alone.
void KoDbBlockChangeIterator::clearProcessedFlags()
{
    if (!mWalk)
        return;
    // A second walk of its own leaves the position of mWalk as it is. The setters below change
    // entries in place and add none, so this walk stays valid while they run.
    KoDbIndexUpdateDataIterator walk(mData);
    for (; !walk.done(); walk.next()) {
        KoDbObjectId id;
        std::uint8_t flags = 0;
        std::uint64_t data = 0;
        if (walk.currentData(id, flags, data) != Tarn::eOk || !isChanged(id))
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
            continue;
        const bool ours = object->ownerId() == mBlockId;
        (void)object->close();
        if (!ours)
            continue;
        (void)mData->setIdData(id, 0);
        (void)mData->setIdFlags(
            id, static_cast<std::uint8_t>(flags & ~(KoDbIndexUpdateData::kProcessed | KoDbIndexUpdateData::kNoExtents |
                                                    KoDbIndexUpdateData::kHasExtents)));
    }
}

// The update of one block

// The block counts its entities once and keeps the answer until the update of the database's indexes is over.
bool kodb::isLargeBlock(const KoDbBlockTableRecord* block)
{
    if (!block)
        return false;
    // The answer comes back through a state flag on the record and not through the call's status.
    // The flag stays until forgetBlockMarks clears it.
    KoDbImpBlockTableRecord* record = block->blockImp();
    (void)record->checkLargeBlock(kLargeBlockEntities);
    return record->hasStateFlag(KoDbImpBlockTableRecord::kLargeBlock);
}

namespace {

// Whether the block has an index of the class, without keeping it open.
bool hasIndex(const KoDbBlockTableRecord* block, KoRxClass* cls)
{
    KoDbIndex* index = nullptr;
    // Whatever the reason for a failure, the index counts as absent.
    if (KoDbIndexFilterManager::getIndex(block, cls, KoDb::kForRead, index) != Tarn::eOk)
        return false;
    (void)index->close();
    return true;
}

// Gives the block the index kinds it should have and takes away the others. The block is opened for write only
// when something must change, so that an update that changes nothing leaves every record as it was.
Tarn::ErrorStatus settleIndexKinds(KoDbBlockTableRecord* block, std::uint32_t wanted)
{
    const bool large = kodb::isLargeBlock(block);
    struct Kind
    {
        KoRxClass* cls;
        std::uint32_t bit;
    };
    for (const Kind kind :
         {Kind{KoDbLayerIndex::desc(), kLayerIndexWanted}, Kind{KoDbSpatialIndex::desc(), kSpatialIndexWanted}}) {
        // A block that is not large keeps neither kind, whatever is wanted. For a large block with
        // only a layer index and wanted at 2, the layer pass finds keep false and an index
        // present, so it removes it; the spatial pass finds keep true and none present, so it adds
        // one.
        const bool keep = large && (wanted & kind.bit) != 0;
        if (keep == hasIndex(block, kind.cls))
            continue;
        const Tarn::ErrorStatus upgraded = block->upgradeOpen();
        // A block that the caller already holds for write is as good as an upgraded one, so that
        // status is no failure.
        if (upgraded != Tarn::eOk && upgraded != Tarn::eWasOpenForWrite)
            return upgraded;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (keep) {
            KoDbIndex* made = kind.cls == KoDbLayerIndex::desc() ? static_cast<KoDbIndex*>(new KoDbLayerIndex)
                                                                 : static_cast<KoDbIndex*>(new KoDbSpatialIndex);
            status = KoDbIndexFilterManager::addIndex(block, made);
            // A new index that never received an id belongs to nobody and has to be deleted here.
            // One with an id is the database's and must not be deleted, even though adding it
            // failed.
            if (status != Tarn::eOk && made->objectId().isNull())
                delete made;
        } else
            status = block->blockImp()->removeIndexObject(kind.cls);
        (void)block->downgradeOpen();
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

// Settles which indexes the block has, then brings each of them up to date: from the changes when
// an iterator is given, from the whole block when it is null. The block comes in open for read and
// is upgraded only where an index is added or removed.
Tarn::ErrorStatus kodb::updateBlockIndexes(KoDbBlockTableRecord* block, std::uint32_t wanted,
                                           KoDbBlockChangeIterator* changes, KoDbIndexUpdateData*)
{
    if (!block)
        return Tarn::eInvalidInput;
    // This has to come before the rebuilds, so that an index added now is filled in the same
    // update and no time goes into one that is about to be removed.
    Tarn::ErrorStatus status = settleIndexKinds(block, wanted);
    if (status != Tarn::eOk)
        return status;
    KoDbDatabase* database = block->database();
    // A host that locks its documents hears of the work, which can take long on a large block.
    const bool tell = kodbHostLockService() && KoDbIndexFilterManager::numIndexes(block) > 0;
    if (tell) {
        const char16_t* name = nullptr;
        (void)block->getName(name);
        (void)aprintf(kodb::messageText(kodb::msg::updatingBlockIndexes), name ? name : u"");
    }
    for (KoRxClass* cls : {KoDbLayerIndex::desc(), KoDbSpatialIndex::desc()}) {
        KoDbIndex* index = nullptr;
        const Tarn::ErrorStatus opened = KoDbIndexFilterManager::getIndex(block, cls, KoDb::kForWrite, index);
        // These two answers mean that the block has no usable index of this class, which is normal
        // and leaves the status alone.
        if (opened == Tarn::eKeyNotFound || opened == Tarn::eWrongObjectType)
            continue;
        if (opened != Tarn::eOk) {
            // The failure is kept for the return value, but the other class still gets its turn.
            // When both fail, the status of the later one is returned.
            status = opened;
            continue;
        }
        Tarn::ErrorStatus rebuilt = Tarn::eOk;
        if (changes) {
            rebuilt = index->rebuildModified(*changes);
            // Both indexes read the same update data, so the marks left by the layer index's
            // rebuild must be gone before the spatial index's rebuild walks the entries. This is
            // done whether or not the rebuild succeeded.
            changes->clearProcessedFlags();
        } else
            rebuilt = index->rebuildFull();
        if (rebuilt == Tarn::eOk) {
            // The stamp is the database's own time of last update and not the current time. An
            // index of a block without a database is left unstamped by this step.
            if (database)
                index->setLastUpdatedAtU(database->tduupdate());
            (void)index->close();
            continue;
        }
        // An index that cannot be brought up to date would answer wrongly: it goes.
        (void)index->close();
        if (block->upgradeOpen() == Tarn::eOk) {
            (void)block->blockImp()->removeIndexObject(cls);
            (void)block->downgradeOpen();
        }
        // The caller hears of the failure even though the index has been taken away; updateIndexes
        // stops at it.
        status = rebuilt;
    }
    if (tell)
        (void)aprintf(kodb::messageText(kodb::msg::blockIndexesUpdated));
    return status;
}

// The update of a database

namespace {

struct ChangeCount
{
    // The two counts measure different things: total is every stub in the handle table, changed is
    // only those marked stubs that could be opened as entities.
    std::uint32_t total = 0;
    std::uint32_t changed = 0;
};

// Every entity whose stub carries the change mark enters the update data: erased ones as erased, the others as
// changed.
ChangeCount collectChanges(KoDbDatabase& database, KoDbIndexUpdateData& data)
{
    ChangeCount count;
    KoDbHandleTableIterator* walk = nullptr;
    if (KoDbImpDatabase::of(&database)->handleTable().newIterator(walk) != Tarn::eOk)
        return count;
    // The marked stubs are gathered first and opened only after the walk is deleted, so no object
    // is opened while the handle table is being walked.
    std::vector<KoDbStub*> touched;
    for (walk->start(); !walk->done(); walk->step()) {
        ++count.total;
        if (walk->stub()->hasFlag(KoDbStub::kTouched))
            touched.push_back(walk->stub());
    }
    delete walk;
    for (KoDbStub* stub : touched) {
        const KoDbObjectId id(stub);
        KoDbEntity* entity = nullptr;
        // Marked objects that are not entities, such as table records, fail here and add nothing
        // to the data or to the count of changes.
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true) != Tarn::eOk)
            continue;
        const bool erased = entity->isErased();
        (void)entity->close();
        (void)data.addId(id);
        (void)data.setIdFlags(id, erased ? KoDbIndexUpdateData::kErased : KoDbIndexUpdateData::kModified);
        ++count.changed;
    }
    return count;
}

// Sets or clears the change mark on every stub in the handle table, entities and other objects
// alike. When the walk cannot be made, the marks stay as they were.
void markEveryStub(KoDbDatabase& database, bool changed)
{
    KoDbHandleTableIterator* walk = nullptr;
    if (KoDbImpDatabase::of(&database)->handleTable().newIterator(walk) != Tarn::eOk)
        return;
    for (walk->start(); !walk->done(); walk->step())
        walk->stub()->setFlag(KoDbStub::kTouched, changed);
    delete walk;
}

// What the update noted on the blocks (their size among it) is forgotten when it ends.
void forgetBlockMarks(const std::vector<KoDbObjectId>& records)
{
    for (const KoDbObjectId id : records) {
        KoDbObject* object = nullptr;
        // The object is reached through its stub without being opened, and records that cannot be
        // reached this way are passed over.
        if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk)
            continue;
        if (KoDbImpBlockTableRecord* record = kodb::blockRecordImpOf(object))
            for (const auto bit :
                 {KoDbImpBlockTableRecord::kLargeBlock, KoDbImpBlockTableRecord::kReachesExternalDrawing,
                  KoDbImpBlockTableRecord::kWalkVisited})
                record->setStateFlag(bit, false);
    }
}

// Collects the ids first, so that the block table is closed again before the records are opened
// and changed. When the table cannot be opened, the list is empty and both space ids stay null.
std::vector<KoDbObjectId> blockRecords(KoDbDatabase& database, KoDbObjectId& modelSpace, KoDbObjectId& paperSpace)
{
    std::vector<KoDbObjectId> records;
    KoDbBlockTable* opened = nullptr;
    if (database.getSymbolTable(opened, KoDb::kForRead) != Tarn::eOk)
        return records;
    // Held, so that a failed allocation on the way leaves the table closed.
    KoDbObjectPointer<KoDbBlockTable> table;
    (void)table.acquire(opened);
    modelSpace = table->modelSpaceId();
    paperSpace = table->paperSpaceId();
    KoDbSymbolTableIterator* made = nullptr;
    if (table->newIterator(made, true, true) == Tarn::eOk && made) {
        const std::unique_ptr<KoDbSymbolTableIterator> walk(made);
        for (; !walk->done(); walk->step(true, true)) {
            KoDbObjectId id;
            if (walk->getRecordId(id) == Tarn::eOk)
                records.push_back(id);
        }
    }
    return records;
}

// What an external drawing shows can change without this drawing knowing: a reference to its block has no box that
// an index may keep, nor has a reference to any block that holds such a reference, however deep. The walk from each
// external reference's record marks those blocks; its visit marks go afterwards, so that the size count of each
// block starts afresh.
Tarn::ErrorStatus markBlocksReachingExternalReferences(const std::vector<KoDbObjectId>& records)
{
    Tarn::ErrorStatus first = Tarn::eOk;
    for (const KoDbObjectId id : records) {
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        if (record->isFromExternalReference())
            first = record->blockImp()->markReferencingBlocks();
        (void)record->close();
        if (first != Tarn::eOk)
            break;
    }
    // This loop runs after a failure too, because the walk that failed may already have left visit
    // marks on some blocks.
    for (const KoDbObjectId id : records) {
        KoDbObject* object = nullptr;
        if (id.isNull() || id.stub()->getObject(object) != Tarn::eOk)
            continue;
        if (KoDbImpBlockTableRecord* record = kodb::blockRecordImpOf(object))
            record->setStateFlag(KoDbImpBlockTableRecord::kWalkVisited, false);
    }
    return first;
}

Tarn::ErrorStatus removeModelSpaceIndexes(KoDbObjectId modelSpace)
{
    KoDbBlockTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, modelSpace, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // The layer index is removed only once the spatial one has gone without error, so a failure
    // can leave the layer index in place.
    Tarn::ErrorStatus status = record->blockImp()->removeIndexObject(KoDbSpatialIndex::desc());
    if (status == Tarn::eOk)
        status = record->blockImp()->removeIndexObject(KoDbLayerIndex::desc());
    (void)record->close();
    return status;
}

} // namespace

// Updates the indexes of every block in the drawing's own block table. It reads the wanted kinds,
// collects the changed entities, decides between a full rebuild and following the changes, marks
// the blocks that reach external drawings, and then updates block by block until one fails.
Tarn::ErrorStatus KoDbIndexFilterManager::updateIndexes(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eInvalidInput;
    KoDbObjectId modelSpace;
    KoDbObjectId paperSpace;
    const std::vector<KoDbObjectId> records = blockRecords(*database, modelSpace, paperSpace);
    std::uint32_t control = static_cast<std::uint32_t>(database->indexctl()) & 3u;
    {
        // Indexes that are no longer wanted still have to be found and removed, so their presence
        // in model space is noted as a bit of its own.
        KoDbBlockTableRecord* model = nullptr;
        if (kodbOpenKoDbObject(model, modelSpace, KoDb::kForRead) == Tarn::eOk) {
            if (numIndexes(model) > 0)
                control |= kIndexesPresent;
            (void)model->close();
        }
    }
    KoDbIndexUpdateData data;
    bool full = false;
    if (control != 0) {
        const ChangeCount count = collectChanges(*database, data);
        // The share must lie above the limit, not at it: 200 changed entities among 1000 stubs
        // give 0.2 and the changes are followed, 201 give a full rebuild. The test of the total
        // avoids a division by zero when the table is empty or could not be walked.
        full = count.total != 0 && static_cast<double>(count.changed) / count.total > kFullRebuildShare;
    }
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    full = full || imp->indexesNeedFullRebuild();
    if (full && database->isPartiallyOpened()) {
        // A drawing that is only partly in memory cannot be indexed in full: it goes without indexes.
        const Tarn::ErrorStatus removed = removeModelSpaceIndexes(modelSpace);
        (void)database->setIndexctl(0);
        forgetBlockMarks(records);
        return removed;
    }
    // The marks must be set before the first block is updated, since they decide which references
    // have a box that a spatial index may keep.
    Tarn::ErrorStatus first = control != 0 ? markBlocksReachingExternalReferences(records) : Tarn::eOk;
    if (first != Tarn::eOk) {
        forgetBlockMarks(records);
        return first;
    }
    for (const KoDbObjectId recordId : records) {
        KoDbBlockTableRecord* record = nullptr;
        if (kodbOpenKoDbObject(record, recordId, KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool external = record->isFromExternalReference() || record->isDependent();
        // With nothing wanted, a block without an extension dictionary has no place for an index
        // and is skipped. One with a dictionary goes through the update, which removes the indexes
        // it finds.
        const bool passed = external || (control == 0 && record->extensionDictionary().isNull());
        if (!passed) {
            // Model space and every block that has indexes follow the changes; paper space is built in full.
            const bool followsChanges =
                !full && recordId != paperSpace && (recordId == modelSpace || numIndexes(record) > 0);
            // Left null, this asks updateBlockIndexes for a full rebuild.
            std::unique_ptr<KoDbBlockChangeIterator> changes;
            if (followsChanges)
                changes = std::make_unique<KoDbBlockChangeIterator>(&data, recordId);
            // The mask drops kIndexesPresent: a control of 4 becomes a wanted value of 0, and both
            // kinds are taken away.
            const Tarn::ErrorStatus updated = kodb::updateBlockIndexes(record, control & 3u, changes.get(), &data);
            if (first == Tarn::eOk)
                first = updated;
        }
        (void)record->close();
        if (first != Tarn::eOk)
            break;
    }
    // The iterators test these marks, so they may change only after the last block. Success clears
    // them; a failure sets them on every stub, so that the next update counts every entity as
    // changed. With a control of 0 the marks were not used and stay for a later update.
    if (control != 0)
        markEveryStub(*database, first != Tarn::eOk);
    forgetBlockMarks(records);
    imp->setIndexesNeedFullRebuild(false);
    return first;
}
