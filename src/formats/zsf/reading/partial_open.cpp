// Opening a drawing partially: of model space's entities only those that the filters ask for stay loaded.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/formats/zsf/partial_open_saved_state.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "formats/zsf/reading/partial_open.h"
#include "formats/zsf/sections/file_state.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace kodb::zsf {

namespace {

/// What the filters ask for.
struct Wanted
{
    bool nothing = false; ///< a filter was given that has nothing to filter by
    bool byLayer = false;
    std::set<const KoDbStub*> layers;
    std::vector<KoDbExtents> volumes;
    bool bySavedState = false;
    std::set<const KoDbStub*> saved;
    /// What model space's own indexes answered for the filters, when it keeps them: the entities on the wanted
    /// layers, and those inside a spatial filter.
    bool layerIndexUsed = false;
    std::set<const KoDbStub*> onWantedLayer;
    bool spatialIndexUsed = false;
    std::set<const KoDbStub*> insideVolume;
};

const KoDbStub* endOf(const KoDbStub* stub)
{
    auto* at = const_cast<KoDbStub*>(stub);
    for (int steps = 0; at && at->isForwarding() && steps < 64; ++steps)
        at = at->forwarded();
    return at;
}

// The entities whose boxes in model space's spatial index meet one of the volumes: those that may lie inside, to
// be tested one by one; false when the space keeps no spatial index.
bool spatialCandidates(const KoDbBlockTableRecord& modelSpace, const std::vector<KoDbExtents>& volumes,
                       std::set<const KoDbStub*>& found)
{
    KoDbIndex* index = nullptr;
    if (KoDbIndexFilterManager::getIndex(&modelSpace, KoDbSpatialIndex::desc(), KoDb::kForRead, index) != Tarn::eOk ||
        !index)
        return false;
    const auto* spatial = KoDbSpatialIndex::cast(index);
    for (const KoDbExtents& volume : volumes) {
        std::unique_ptr<KoDbFilteredBlockIterator> walk = spatial ? spatial->candidates(volume) : nullptr;
        for (bool more = walk && walk->start() == Tarn::eOk; more && !walk->id().isNull(); (void)walk->next())
            found.insert(endOf(walk->id().stub()));
    }
    (void)index->close();
    return spatial != nullptr;
}

// The ids that an index of model space yields for a filter; false when the space keeps no index of the class.
bool askIndex(const KoDbBlockTableRecord& modelSpace, const KoRxClass* kind, const KoDbFilter& filter,
              std::set<const KoDbStub*>& found)
{
    KoDbIndex* index = nullptr;
    if (KoDbIndexFilterManager::getIndex(&modelSpace, kind, KoDb::kForRead, index) != Tarn::eOk || !index)
        return false;
    std::unique_ptr<KoDbFilteredBlockIterator> walk(index->newIterator(&filter));
    const bool usable = walk && walk->start() == Tarn::eOk;
    for (; usable && !walk->id().isNull(); (void)walk->next())
        found.insert(endOf(walk->id().stub()));
    (void)index->close();
    return usable;
}

// A reference whose attribute is annotative stays in memory with it.
bool hasAnnotativeAttribute(const KoDbObject& object)
{
    const auto* reference = KoDbBlockReference::cast(&object);
    if (!reference || !reference->hasAttributes())
        return false;
    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
    for (attributes->start(); !attributes->done(); attributes->step()) {
        KoDbEntity* attribute = nullptr;
        if (kodbOpenKoDbEntity(attribute, attributes->objectId(), KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool annotative = kodbAnnotative(attribute);
        (void)attribute->close();
        if (annotative)
            return true;
    }
    return false;
}

bool overlaps(const KoDbExtents& a, const KoDbExtents& b)
{
    const KoGePoint3d aMin = a.minPoint(), aMax = a.maxPoint(), bMin = b.minPoint(), bMax = b.maxPoint();
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z &&
           bMin.z <= aMax.z;
}

/// The spatial test of one entity: inside when its extents meet one of the volumes. An entity whose extents
/// cannot be had, or a test without volumes, is outside.
bool applySpatialFilterToEntity(const KoDbEntity& entity, const std::vector<KoDbExtents>& volumes)
{
    KoDbExtents extents;
    if (entity.getGeomExtents(extents) != Tarn::eOk || !extents.isValid())
        return false;
    return std::any_of(volumes.begin(), volumes.end(),
                       [&extents](const KoDbExtents& volume) { return overlaps(extents, volume); });
}

Tarn::ErrorStatus wantedLayers(KoDbDatabase& database, const KoDbLayerFilter& filter, Wanted& wanted)
{
    KoDbLayerTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForRead) != Tarn::eOk || !table)
        return Tarn::eInvalidLayer;
    for (std::int32_t i = 0; i < filter.layerCount(); ++i) {
        const char16_t* name = nullptr;
        KoDbObjectId id;
        if (filter.getAt(i, name) == Tarn::eOk && name && table->getAt(name, id) == Tarn::eOk)
            wanted.layers.insert(endOf(id.stub()));
    }
    (void)table->close();
    return Tarn::eOk;
}

/// Hides an entity left out, and what it owns when it is complex: its type, read from its record or its object
/// without making it, tells. Shows one again, with what it owns when it was hidden as complex.
Tarn::ErrorStatus setEntityHidden(KoDbDatabase& database, KoDbStub& stub, bool hide)
{
    if (!hide)
        return kodb::space::setHidden(database, stub, -1, false);
    std::uint16_t type = 0;
    KoDbObjectId layer;
    const DrawingFileState* state = existingFileStateOf(database);
    const bool typed =
        peekTypeAndLayer(stub, type, layer, database, state ? state->input.get() : nullptr, true) == Tarn::eOk;
    return kodb::space::setHidden(database, stub, typed ? type : -1, true);
}

/// Tests one entity of model space: loaded when wanted, returned to the file and left on disk when not.
Tarn::ErrorStatus filterEntity(KoDbDatabase& database, KoDbStub& stub, const Wanted& wanted)
{
    const bool wasResident = stub.hasFlag(KoDbStub::kResident);
    const std::uint64_t position = wasResident ? 0 : stub.targetWord();
    if (wanted.nothing)
        return setEntityHidden(database, stub, true);
    if (wanted.bySavedState)
        return setEntityHidden(database, stub, wanted.saved.count(endOf(&stub)) == 0);
    // What the indexes answered leaves an entity out without making it; otherwise the layer is read from the
    // file first: an entity on a layer that is not wanted is never made.
    const KoDbStub* end = endOf(&stub);
    if ((wanted.layerIndexUsed && wanted.onWantedLayer.count(end) == 0) ||
        (wanted.spatialIndexUsed && wanted.insideVolume.count(end) == 0))
        return setEntityHidden(database, stub, true);
    if (wanted.byLayer && !wanted.layerIndexUsed && !wasResident) {
        std::uint16_t type = 0;
        KoDbObjectId layer;
        const DrawingFileState* state = existingFileStateOf(database);
        const Tarn::ErrorStatus peeked =
            peekTypeAndLayer(stub, type, layer, database, state ? state->input.get() : nullptr, false);
        if (peeked == Tarn::eOk && wanted.layers.count(endOf(layer.stub())) == 0)
            return kodb::space::setHidden(database, stub, type, true, false, true, false, position);
        if (peeked == Tarn::eZsfObjectImproperlyRead)
            return peeked;
    }
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = stub.openKoDbObject(object, KoDb::kForRead, true, true, true);
        status != Tarn::eOk)
        return status;
    bool keep = true;
    if (const KoDbEntity* entity = KoDbEntity::cast(object)) {
        if (wanted.layerIndexUsed)
            keep = wanted.onWantedLayer.count(endOf(&stub)) != 0;
        else if (wanted.byLayer)
            keep = wanted.layers.count(endOf(entity->layerId().stub())) != 0;
        if (keep && !wanted.volumes.empty())
            keep = applySpatialFilterToEntity(*entity, wanted.volumes);
    }
    (void)object->close();
    const Tarn::ErrorStatus marked = setEntityHidden(database, stub, !keep);
    if (!keep && !wasResident && position != 0 && stub.forwarded()->residentObject() == object)
        kodb::space::returnToFile(database, *stub.forwarded(), *object, position);
    return marked;
}

/// The entity stubs of a block, gathered first: opening one may load it, which must not disturb a walk.
std::vector<KoDbStub*> entityStubsOf(const KoDbObject* block)
{
    std::vector<KoDbStub*> stubs;
    if (KoDbSpace* space = kodb::space::ownedSpaceOf(block)) {
        space->makeReady();
        for (KoDbSpaceChunk* chunk = space->firstChunk(); chunk; chunk = chunk->next)
            for (int index = 0; index <= chunk->lastUsed; ++index)
                if (auto* stub = static_cast<KoDbStub*>(chunk->slot(index)); stub && !stub->isErased())
                    stubs.push_back(stub);
    }
    return stubs;
}

/// Marks the block that an entity draws as referenced (KoDbStub::kWanted) and queues it, unless it was marked.
/// The file names the entity's class, so only block references and dimensions are made to be asked.
Tarn::ErrorStatus markUsedBlock(KoDbStub& stub, std::vector<KoDbObjectId>& queue)
{
    const KoRxClass* kind = KoDbObjectId(&stub).objectClass();
    if (!kind || !(kind->isDerivedFrom(KoDbBlockReference::desc()) || kind->isDerivedFrom(KoDbDimension::desc())))
        return Tarn::eOk;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus status = stub.openKoDbObject(object, KoDb::kForRead, false, true, true);
        status != Tarn::eOk)
        return status;
    KoDbObjectId used;
    if (const auto* reference = KoDbBlockReference::cast(object))
        used = reference->blockTableRecord();
    else if (const auto* dimension = KoDbDimension::cast(object))
        used = dimension->dimBlockId();
    (void)object->close();
    KoDbStub* block = used.isNull() ? nullptr : const_cast<KoDbStub*>(endOf(used.stub()));
    if (block && !block->hasFlag(KoDbStub::kWanted)) {
        block->setFlag(KoDbStub::kWanted, true);
        queue.push_back(block);
    }
    return Tarn::eOk;
}

/// Opens a block record for read; null, with the status, when it does not open as one.
KoDbBlockTableRecord* openBlock(KoDbObjectId id, Tarn::ErrorStatus& status)
{
    KoDbObject* object = nullptr;
    status = kodbOpenKoDbObject(object, id, KoDb::kForRead);
    if (status != Tarn::eOk)
        return nullptr;
    if (auto* block = KoDbBlockTableRecord::cast(object))
        return block;
    (void)object->close();
    status = Tarn::eWrongObjectType;
    return nullptr;
}

/// The records of the block table, in table order.
Tarn::ErrorStatus blockRecords(KoDbDatabase& database, std::vector<KoDbObjectId>& records)
{
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(table, database.blockTableId(), KoDb::kForRead);
        status != Tarn::eOk)
        return status;
    KoDbSymbolTableIterator* raw = nullptr;
    const Tarn::ErrorStatus made = table ? table->newIterator(raw) : Tarn::eWrongObjectType;
    std::unique_ptr<KoDbSymbolTableIterator> walk(raw);
    for (; made == Tarn::eOk && !walk->done(); walk->step()) {
        KoDbObjectId id;
        if (walk->getRecordId(id) == Tarn::eOk)
            records.push_back(id);
    }
    (void)table->close();
    return made;
}

/// The entities of the blocks, but for model space's, that an earlier pass left in the file are in use again.
Tarn::ErrorStatus takeBlocksFromTheFile(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> records;
    if (const Tarn::ErrorStatus status = blockRecords(database, records); status != Tarn::eOk)
        return status;
    const KoDbObjectId modelSpace = KoDbImpDatabase::of(&database)->modelSpaceId();
    for (const KoDbObjectId id : records) {
        if (id == modelSpace)
            continue;
        Tarn::ErrorStatus status = Tarn::eOk;
        KoDbBlockTableRecord* block = openBlock(id, status);
        if (!block)
            return status;
        const std::vector<KoDbStub*> stubs = entityStubsOf(block);
        (void)block->close();
        for (KoDbStub* stub : stubs)
            if (const Tarn::ErrorStatus shown = setEntityHidden(database, *stub, false); shown != Tarn::eOk)
                return shown;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus applyFiltersToUnreferencedBlocks(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> records;
    if (const Tarn::ErrorStatus status = blockRecords(database, records); status != Tarn::eOk)
        return status;
    const KoDbObjectId modelSpace = KoDbImpDatabase::of(&database)->modelSpaceId();

    // The blocks that the kept entities of model space draw are referenced. The layouts of paper space are never
    // filtered, so whatever they draw is referenced too: their blocks must not be left in the file.
    std::vector<KoDbObjectId> queue;
    for (const KoDbObjectId id : records) {
        Tarn::ErrorStatus status = Tarn::eOk;
        KoDbBlockTableRecord* block = openBlock(id, status);
        if (!block)
            return status;
        const bool layout = block->isLayout() || id == modelSpace;
        const std::vector<KoDbStub*> stubs = layout ? entityStubsOf(block) : std::vector<KoDbStub*>();
        (void)block->close();
        for (KoDbStub* stub : stubs)
            if (id != modelSpace || !stub->hasFlag(KoDbStub::kLeftOnDisk))
                if (const Tarn::ErrorStatus marked = markUsedBlock(*stub, queue); marked != Tarn::eOk)
                    return marked;
    }
    // A referenced block spreads the mark to the blocks that its entities draw, and its entities are in use: an
    // earlier pass may have left them in the file. The blocks of external references are not walked.
    while (!queue.empty()) {
        const KoDbObjectId id = queue.back();
        queue.pop_back();
        Tarn::ErrorStatus status = Tarn::eOk;
        KoDbBlockTableRecord* block = openBlock(id, status);
        if (!block)
            return status;
        const bool walked = !block->isFromExternalReference() && !block->isLayout();
        const std::vector<KoDbStub*> stubs = walked ? entityStubsOf(block) : std::vector<KoDbStub*>();
        (void)block->close();
        for (KoDbStub* stub : stubs) {
            if (const Tarn::ErrorStatus shown = setEntityHidden(database, *stub, false); shown != Tarn::eOk)
                return shown;
            if (const Tarn::ErrorStatus marked = markUsedBlock(*stub, queue); marked != Tarn::eOk)
                return marked;
        }
    }
    // What no kept entity draws stays in the file: the entities of every block without the mark, but for the
    // layouts and the blocks of external references. The marks go.
    for (const KoDbObjectId id : records) {
        KoDbStub* stub = const_cast<KoDbStub*>(endOf(id.stub()));
        if (stub->hasFlag(KoDbStub::kWanted)) {
            stub->setFlag(KoDbStub::kWanted, false);
            continue;
        }
        Tarn::ErrorStatus status = Tarn::eOk;
        KoDbBlockTableRecord* block = openBlock(id, status);
        if (!block)
            return status;
        const bool kept = block->isLayout() || id == modelSpace || block->isFromExternalReference() ||
                          block->xrefDatabase(true) || block->isDependent();
        const std::vector<KoDbStub*> stubs = kept ? std::vector<KoDbStub*>() : entityStubsOf(block);
        (void)block->close();
        for (KoDbStub* entity : stubs)
            if (const Tarn::ErrorStatus hidden = setEntityHidden(database, *entity, true); hidden != Tarn::eOk)
                return hidden;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus applyPartialOpenFilters(KoDbDatabase& database, const std::vector<const KoDbSpatialFilter*>& spatial,
                                          const KoDbLayerFilter* layers, const KoDbPartialOpenSavedState* savedState)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    if (spatial.empty() && !layers && !savedState)
        return Tarn::eOk;
    const DrawingFileState* state = existingFileStateOf(database);
    if (!state || !state->input)
        return Tarn::eWrongDatabase;
    const bool again = imp->isPartiallyOpened();
    if (again && savedState)
        return Tarn::eOk;

    Wanted wanted;
    for (const KoDbSpatialFilter* filter : spatial) {
        KoDbExtents volume;
        if (filter && filter->queryBounds(volume) == Tarn::eOk && volume.isValid())
            wanted.volumes.push_back(volume);
    }
    if (!savedState)
        wanted.nothing = (!spatial.empty() && wanted.volumes.empty()) || (layers && layers->layerCount() == 0);
    if (wanted.nothing && again)
        return Tarn::eOk;

    if (!again) {
        imp->setPartialOpenAllowed(true);
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->sendPartialOpenNotice(&database);
        if (!imp->partialOpenAllowed())
            return Tarn::eVetoed;
        imp->makePartialOpenRecord();
    }
    if (savedState) {
        wanted.bySavedState = true;
        for (const KoDbObjectId& id : savedState->savedIds())
            wanted.saved.insert(endOf(id.stub()));
    } else if (layers && !wanted.nothing) {
        wanted.byLayer = true;
        if (const Tarn::ErrorStatus status = wantedLayers(database, *layers, wanted); status != Tarn::eOk)
            return status;
    }

    // The entities are gathered first: testing one may load it, which must not disturb the walk.
    std::vector<KoDbStub*> entities;
    {
        KoDbObject* modelSpace = nullptr;
        if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(modelSpace, imp->modelSpaceId(), KoDb::kForRead);
            status != Tarn::eOk)
            return status;
        // The indexes that model space keeps answer the filters without the entities.
        if (const auto* record = KoDbBlockTableRecord::cast(modelSpace);
            record && !wanted.bySavedState && !wanted.nothing) {
            if (wanted.byLayer && layers)
                wanted.layerIndexUsed = askIndex(*record, KoDbLayerIndex::desc(), *layers, wanted.onWantedLayer);
            if (!wanted.volumes.empty())
                wanted.spatialIndexUsed = spatialCandidates(*record, wanted.volumes, wanted.insideVolume);
        }
        if (KoDbSpace* space = kodb::space::ownedSpaceOf(modelSpace)) {
            space->makeReady();
            for (KoDbSpaceChunk* chunk = space->firstChunk(); chunk; chunk = chunk->next)
                for (int index = 0; index <= chunk->lastUsed; ++index)
                    if (auto* stub = static_cast<KoDbStub*>(chunk->slot(index)); stub && !stub->isErased())
                        entities.push_back(stub);
        }
        (void)modelSpace->close();
    }
    imp->setPartiallyOpened(true);
    // The filtering ends with this call, whatever it answers.
    struct Filtering
    {
        explicit Filtering(KoDbImpDatabase& database) : database(database) { database.setFilteringPartialOpen(true); }
        ~Filtering() { database.setFilteringPartialOpen(false); }
        KoDbImpDatabase& database;
    } filtering(*imp);
    // Applied again, the blocks come back first: a reference that is tested draws its block whole.
    if (again)
        if (const Tarn::ErrorStatus status = takeBlocksFromTheFile(database); status != Tarn::eOk)
            return status;
    for (KoDbStub* stub : entities) {
        // Applied again, the filters only add: what is loaded stays.
        if (again && !stub->hasFlag(KoDbStub::kLeftOnDisk))
            continue;
        if (const Tarn::ErrorStatus status = filterEntity(database, *stub, wanted); status != Tarn::eOk)
            return status;
    }
    // The blocks that nothing kept draws stay in the file as well.
    return applyFiltersToUnreferencedBlocks(database);
}

Tarn::ErrorStatus preprocessBeforePartialOpenSave(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoArray<KoDbObjectId> kept;
    {
        KoDbObject* modelSpace = nullptr;
        if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(modelSpace, imp->modelSpaceId(), KoDb::kForRead);
            status != Tarn::eOk)
            return status;
        if (KoDbSpace* space = kodb::space::ownedSpaceOf(modelSpace))
            for (KoDbSpaceChunk* chunk = space->firstChunk(); chunk; chunk = chunk->next)
                for (int index = 0; index <= chunk->lastUsed; ++index)
                    if (auto* stub = static_cast<KoDbStub*>(chunk->slot(index));
                        stub && (kodb::space::effectiveFlags(stub) & kodb::space::kSkipErasedMask) == 0)
                        kept.append(KoDbObjectId(stub));
        (void)modelSpace->close();
    }
    KoDbObject* named = nullptr;
    if (const Tarn::ErrorStatus status =
            kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite, KoDbDictionary::desc());
        status != Tarn::eOk)
        return status;
    KoDbObjectId dictionaryId;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbDictionary::cast(named)->getAt(kPartialOpenDictionary, dictionaryId) != Tarn::eOk) {
        auto* made = new KoDbDictionary;
        status = KoDbDictionary::cast(named)->setAt(kPartialOpenDictionary, made, dictionaryId);
        if (status == Tarn::eOk)
            (void)made->close();
        else
            delete made;
    }
    (void)named->close();
    if (status != Tarn::eOk)
        return status;
    KoDbObject* dictionary = nullptr;
    if ((status = kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite, KoDbDictionary::desc())) != Tarn::eOk)
        return status;
    KoDbObjectId recordId;
    KoDbPartialOpenSavedState* record = nullptr;
    if (KoDbDictionary::cast(dictionary)->getAt(kPartialOpenRecord, recordId) == Tarn::eOk) {
        KoDbPartialOpenSavedState* object = nullptr;
        if ((status = kodbOpenKoDbObject(object, recordId, KoDb::kForWrite)) == Tarn::eOk)
            record = object;
        if (status == Tarn::eOk && !record) {
            (void)object->close();
            status = Tarn::eWrongObjectType;
        }
    } else {
        record = new KoDbPartialOpenSavedState;
        status = KoDbDictionary::cast(dictionary)->setAt(kPartialOpenRecord, record, recordId);
        if (status != Tarn::eOk) {
            delete record;
            record = nullptr;
        }
    }
    (void)dictionary->close();
    if (!record)
        return status;
    record->setSavedIds(kept);
    return record->close();
}

Tarn::ErrorStatus applyLayerFilterToEntities(KoDbDatabase& database, const KoDbLayerFilter* layers,
                                             const std::vector<KoDbObjectId>& entities)
{
    if (entities.empty())
        return Tarn::eOk;
    Wanted wanted;
    if (layers)
        if (const Tarn::ErrorStatus status = wantedLayers(database, *layers, wanted); status != Tarn::eOk)
            return status;
    const DrawingFileState* state = existingFileStateOf(database);
    for (const KoDbObjectId id : entities) {
        KoDbStub* stub = id.stub();
        if (!stub)
            continue;
        bool keep = !layers;
        if (layers) {
            std::uint16_t type = 0;
            KoDbObjectId layer;
            if (peekTypeAndLayer(*stub, type, layer, database, state ? state->input.get() : nullptr, false) ==
                Tarn::eOk)
                keep = wanted.layers.count(endOf(layer.stub())) != 0;
        }
        if (keep)
            stub->setFlag(KoDbStub::kWanted, true);
    }
    return Tarn::eOk;
}

// The references of a partially opened drawing stay unloaded for the session by a mark that is not saved, so that
// unloading tells them from references the user unloaded.
Tarn::ErrorStatus unloadXrefsForPartialLoad(KoDbDatabase& database)
{
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database.getSymbolTable(table, KoDb::kForRead); status != Tarn::eOk)
        return status;
    std::vector<KoDbObjectId> blocks;
    KoDbSymbolTableIterator* walk = nullptr;
    if (table->newIterator(walk) == Tarn::eOk && walk) {
        for (; !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getRecordId(id) == Tarn::eOk)
                blocks.push_back(id);
        }
        delete walk;
    }
    (void)table->close();
    Tarn::ErrorStatus first = Tarn::eOk;
    for (const KoDbObjectId id : blocks) {
        KoDbBlockTableRecord* block = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, id, KoDb::kForRead);
        if (opened != Tarn::eOk) {
            if (first == Tarn::eOk)
                first = opened;
            continue;
        }
        if (block && block->isFromExternalReference() && !block->isUnloaded() && block->upgradeOpen() == Tarn::eOk)
            block->blockImp()->setStateFlag(KoDbImpBlockTableRecord::kUnloadedState, true);
        (void)block->close();
    }
    return first;
}

Tarn::ErrorStatus postprocessAfterPartialOpenSave(KoDbDatabase& database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    DrawingFileState* state = existingFileStateOf(database);
    if (!state || !state->input || !imp->objectReader())
        return Tarn::eOk;
    KoDbHandleTable& table = imp->handleTable();
    for (const ObjectMapBlock& block : state->objectMapBlocks) {
        std::vector<ObjectLocation> written;
        if (!decodeObjectMapBlock(block, written))
            return Tarn::eZsfObjectImproperlyRead;
        for (const ObjectLocation& location : written) {
            KoDbStub* stub = table.find(KoDbHandle(location.handle));
            KoDbObject* object = stub && !stub->isForwarding() ? stub->residentObject() : nullptr;
            if (!object || location.position == 0 || object->imp()->isReadEnabled() ||
                stub->hasFlag(KoDbStub::kHasTransientReactors) || kodbAnnotative(object) ||
                hasAnnotativeAttribute(*object))
                continue;
            object->imp()->detachFromStub();
            delete object;
            stub->setTargetWord(location.position);
            stub->setFlag(KoDbStub::kInFile, true);
            stub->setFlag(KoDbStub::kFileCopyCurrent, true);
        }
    }
    // The file holds every object as it is now.
    KoDbHandleTableIterator stubs(table);
    for (stubs.start(); !stubs.done(); stubs.step())
        stubs.stub()->setFlag(KoDbStub::kModified, false);
    return Tarn::eOk;
}

} // namespace kodb::zsf

void KoDbImpDatabase::makePartialOpenRecord()
{
    if (mPartialOpenRecord)
        return;
    mPartialOpenRecord = std::make_unique<PartialOpenRecord>();
    mPartialOpenRecord->handseed = mHandseed.value();
}

Tarn::ErrorStatus KoDbDatabase::applyPartialOpenFilters(const KoDbSpatialFilter* spatial, const KoDbLayerFilter* layers)
{
    std::vector<const KoDbSpatialFilter*> filters;
    if (spatial)
        filters.push_back(spatial);
    return kodb::zsf::applyPartialOpenFilters(*this, filters, layers, nullptr);
}
