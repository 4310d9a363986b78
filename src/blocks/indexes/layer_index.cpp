// The layer index: the entities of a block grouped by layer in id buffers, and the layer filter that names the
// layers a query wants.

#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/record_index.h>

#include "blocks/indexes/index_rebuild.h"
#include "blocks/references/block_reference_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbLayerIndex, KoDbIndex, .drawingVersion = KoDb::kZsfR13, .ztxName = u"LAYER_INDEX",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbLayerFilter, KoDbFilter, .drawingVersion = KoDb::kZsfR13, .ztxName = u"LAYER_FILTER",
                         .appName = u"Plexibase Classes")

class KoDbImpLayerIndex
{
public:
    struct Slot
    {
        std::u16string name;
        KoDbObjectId buffer;
        std::uint32_t count = 0;
    };
    std::vector<Slot> slots;

    const Slot* slotNamed(const char16_t* name) const
    {
        for (const Slot& slot : slots)
            if (koStricmp(slot.name.c_str(), name) == 0)
                return &slot;
        return nullptr;
    }
};

class KoDbImpLayerFilter
{
public:
    std::vector<std::u16string> names;
    // The document's layer stamp when the filter was built; 0 for none.
    std::uint32_t stamp = 0;
};

namespace {

// How a host names the layers of the drawing once the drawing is attached to it as an external reference: its
// layer records then forward to the host's dependent copies, named after the reference's block and a bar. Empty
// for a drawing that is not attached.
std::u16string hostLayerPrefix(const KoDbDatabase* drawing)
{
    KoDbBlockTableRecord* block = nullptr;
    if (!drawing || drawing->xrefBlockId().isNull() ||
        kodbOpenKoDbObject(block, drawing->xrefBlockId(), KoDb::kForRead) != Tarn::eOk)
        return {};
    const char16_t* name = nullptr;
    std::u16string prefix;
    if (block->getName(name) == Tarn::eOk && name && *name)
        prefix = std::u16string(name) + u"|";
    (void)block->close();
    return prefix;
}

// The name by which the index's drawing knows a layer: a slot keeps it, as the index filed with the drawing has it
// and as the filter of a reference's visible layers names it, also when the layer's record forwards to a host's.
std::u16string drawingLayerName(const KoDbLayerTableRecord& layer, const KoDbDatabase* drawing,
                                const std::u16string& hostPrefix)
{
    const char16_t* name = nullptr;
    if (layer.getName(name) != Tarn::eOk || !name)
        return u"";
    const std::u16string_view full(name);
    if (!hostPrefix.empty() && layer.database() != drawing && full.size() > hostPrefix.size() &&
        koStrnicmp(name, hostPrefix.c_str(), hostPrefix.size()) == 0)
        return std::u16string(full.substr(hostPrefix.size()));
    return std::u16string(full);
}

std::u16string layerNameOf(KoDbObjectId layerId, const KoDbDatabase* drawing, const std::u16string& hostPrefix)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, layerId, KoDb::kForRead, KoDbLayerTableRecord::desc(), true) != Tarn::eOk)
        return u"";
    std::u16string copy = drawingLayerName(*static_cast<KoDbLayerTableRecord*>(object), drawing, hostPrefix);
    (void)object->close();
    return copy;
}

// The walk over the buffers of the layers that the filter names, one after another.
} // namespace

KoDbLayerIndex::KoDbLayerIndex() : mImp(std::make_unique<KoDbImpLayerIndex>()) {}
KoDbLayerIndex::~KoDbLayerIndex() = default;

std::int32_t KoDbLayerIndex::slotCount() const
{
    return static_cast<std::int32_t>(mImp->slots.size());
}

Tarn::ErrorStatus KoDbLayerIndex::getSlot(std::int32_t slot, const char16_t*& name, KoDbObjectId& buffer,
                                          std::uint32_t& count) const
{
    if (slot < 0 || slot >= slotCount())
        return Tarn::eInvalidIndex;
    const auto& s = mImp->slots[static_cast<std::size_t>(slot)];
    name = s.name.c_str();
    buffer = s.buffer;
    count = s.count;
    return Tarn::eOk;
}

namespace {

// Closes the buffers of a computation however it ends.
struct OpenBuffers
{
    std::vector<KoDbIdBuffer*> buffers;
    ~OpenBuffers()
    {
        for (KoDbIdBuffer* buffer : buffers)
            if (buffer)
                (void)buffer->close();
    }
};

// Whether the index can own buffers added to the drawing: eNoDatabase outside any drawing, eWrongDatabase in
// another one, eWasErased once erased.
Tarn::ErrorStatus canOwnBuffers(const KoDbLayerIndex& index, const KoDbDatabase* drawing)
{
    if (!index.database())
        return Tarn::eNoDatabase;
    if (index.database() != drawing)
        return Tarn::eWrongDatabase;
    return index.isErased() ? Tarn::eWasErased : Tarn::eOk;
}

void empty(KoDbIdBuffer& buffer)
{
    for (std::int32_t at = 0; at < buffer.numIds(); ++at)
        (void)buffer.setAt(at, KoDbObjectId::kNull);
    buffer.compact();
}

} // namespace

Tarn::ErrorStatus KoDbLayerIndex::compute(const KoDbLayerTable* layerTable, const KoDbBlockTableRecord* record)
{
    assertWriteEnabled();
    KoDbDatabase* db = record ? record->database() : nullptr;
    if (!layerTable || !record || !db || layerTable->database() != db)
        return Tarn::eWrongDatabase;
    // The index owns the buffers it adds to the record's drawing: it must be live in that drawing.
    if (const Tarn::ErrorStatus owner = canOwnBuffers(*this, db); owner != Tarn::eOk)
        return owner;
    const std::vector<KoDbImpLayerIndex::Slot> former = std::move(mImp->slots);
    mImp->slots.clear();
    std::map<KoDbObjectId, std::size_t> slotOfLayer;
    const std::u16string hostPrefix = hostLayerPrefix(db);
    OpenBuffers open;
    Tarn::ErrorStatus status = Tarn::eOk;
    // Every layer gets a slot, so that what a filter's share of the slots says does not depend on which
    // layers happen to hold entities.
    KoDbLayerTableIterator* layers = nullptr;
    status = layerTable->newIterator(layers, true, true);
    if (status == Tarn::eOk)
        layers->setSkipHidden(false); // hidden layers hold entities too
    for (; status == Tarn::eOk && !layers->done(); layers->step(true, true)) {
        KoDbObjectId layerId;
        status = layers->getRecordId(layerId);
        KoDbLayerTableRecord* layer = nullptr;
        if (status == Tarn::eOk)
            status = kodbOpenKoDbObject(layer, layerId, KoDb::kForRead);
        if (status != Tarn::eOk)
            break;
        KoDbImpLayerIndex::Slot slot;
        slot.name = drawingLayerName(*layer, db, hostPrefix);
        (void)layer->close();
        const std::size_t at = mImp->slots.size();
        KoDbIdBuffer* buffer = nullptr;
        if (at < former.size() && kodbOpenKoDbObject(buffer, former[at].buffer, KoDb::kForWrite) == Tarn::eOk) {
            empty(*buffer);
            slot.buffer = former[at].buffer;
        } else {
            buffer = new KoDbIdBuffer(16);
            status = db->addKoDbObject(slot.buffer, buffer);
            if (status != Tarn::eOk) {
                delete buffer;
                break;
            }
            (void)buffer->setOwnerId(objectId());
        }
        open.buffers.push_back(buffer);
        slotOfLayer.emplace(layerId, at);
        mImp->slots.push_back(std::move(slot));
    }
    delete layers;
    // The buffers of slots that no layer takes any more.
    for (std::size_t at = mImp->slots.size(); at < former.size(); ++at) {
        KoDbObject* buffer = nullptr;
        if (kodbOpenKoDbObject(buffer, former[at].buffer, KoDb::kForWrite) == Tarn::eOk) {
            (void)buffer->erase();
            (void)buffer->close();
        }
    }
    if (status != Tarn::eOk)
        return status;

    KoDbBlockTableRecordIterator* walk = nullptr;
    status = record->newIterator(walk, true, true);
    if (status != Tarn::eOk)
        return status;
    for (; !walk->done(); walk->step(true, true)) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbObjectId layer = entity->layerId();
        const KoDbObjectId id = entity->objectId();
        (void)entity->close();
        const auto found = slotOfLayer.find(layer);
        if (found == slotOfLayer.end()) {
            status = Tarn::eEndOfObject;
            break;
        }
        (void)open.buffers[found->second]->add(id);
    }
    delete walk;
    for (std::size_t at = 0; at < mImp->slots.size(); ++at)
        mImp->slots[at].count = static_cast<std::uint32_t>(open.buffers[at]->numIds());
    return status;
}

Tarn::ErrorStatus KoDbLayerIndex::rebuildFrom(const KoDbBlockTableRecord& record)
{
    KoDbDatabase* db = database();
    if (!db)
        return Tarn::eNoDatabase;
    KoDbLayerTable* table = nullptr;
    const Tarn::ErrorStatus opened = db->getSymbolTable(table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus status = compute(table, &record);
    (void)table->close();
    return status;
}

Tarn::ErrorStatus KoDbLayerIndex::rebuildFull()
{
    assertWriteEnabled();
    return kodb::rebuildFromIndexedRecord(*this,
                                          [this](const KoDbBlockTableRecord& record) { return rebuildFrom(record); });
}

// The fraction of the slots that the filter names; past a quarter a walk of the block costs less.
namespace {

// The slot of each layer by the layer's id: slots belong to layers by name, and a layer that is gone leaves its
// slot, whose buffer the next new layer takes over.
struct SlotTable
{
    std::map<KoDbObjectId, std::size_t> ofLayer;
    std::vector<std::pair<std::u16string, KoDbObjectId>> layers;
    KoDbObjectId layerNamed(const std::u16string& name) const
    {
        for (const auto& [layerName, id] : layers)
            if (koStricmp(layerName.c_str(), name.c_str()) == 0)
                return id;
        return KoDbObjectId::kNull;
    }
    std::vector<KoDbObjectId> spareBuffers;
};

Tarn::ErrorStatus readLayers(KoDbDatabase& database, std::vector<std::pair<std::u16string, KoDbObjectId>>& layers)
{
    const std::u16string hostPrefix = hostLayerPrefix(&database);
    KoDbLayerTable* table = nullptr;
    const Tarn::ErrorStatus opened = database.getSymbolTable(table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    KoDbSymbolTableIterator* walk = nullptr;
    if (table->newIterator(walk, true, true) == Tarn::eOk) {
        for (; !walk->done(); walk->step(true, true)) {
            KoDbObjectId id;
            if (walk->getRecordId(id) == Tarn::eOk)
                layers.emplace_back(layerNameOf(id, &database, hostPrefix), id);
        }
        delete walk;
    }
    (void)table->close();
    return Tarn::eOk;
}

// One rebuild of a layer index from what changed in its block. The slots of layers that are gone (or named twice)
// give their buffers to layers that need new ones; the buffers of every slot stay open for write until finish.
class ModifiedRebuild
{
public:
    ModifiedRebuild(KoDbDatabase& database, KoDbObjectId indexId, std::vector<KoDbImpLayerIndex::Slot>& slots)
        : mDatabase(database), mIndexId(indexId), mSlots(slots), mHostPrefix(hostLayerPrefix(&database))
    {}
    ~ModifiedRebuild() { closeBuffers(); }

    // The layers of the drawing, and the slots that still name one of them.
    Tarn::ErrorStatus keepSlotsOfLayers()
    {
        if (const Tarn::ErrorStatus status = readLayers(mDatabase, mTable.layers); status != Tarn::eOk)
            return status;
        std::vector<KoDbImpLayerIndex::Slot> kept;
        for (auto& slot : mSlots) {
            const KoDbObjectId layer = mTable.layerNamed(slot.name);
            if (layer.isNull() || mTable.ofLayer.count(layer) != 0) {
                mTable.spareBuffers.push_back(slot.buffer);
                continue;
            }
            mTable.ofLayer.emplace(layer, kept.size());
            kept.push_back(slot);
        }
        mSlots = std::move(kept);
        for (auto& slot : mSlots)
            if (const Tarn::ErrorStatus status = openBuffer(slot); status != Tarn::eOk)
                return status;
        return Tarn::eOk;
    }

    // The entities already indexed: an erased one leaves its buffer, as does one that left the block; one that
    // changed moves to the buffer of its layer. Each is marked processed, so that the changes pass it by.
    Tarn::ErrorStatus reviewIndexed(KoDbIndexUpdateData* data, KoDbObjectId blockId)
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        const std::size_t oldSlots = mSlots.size();
        for (std::size_t l = 0; l < oldSlots && status == Tarn::eOk; ++l) {
            const std::int32_t count = mBuffers[l]->numIds();
            for (std::int32_t i = 0; i < count && status == Tarn::eOk; ++i)
                status = reviewEntry(data, blockId, l, i);
        }
        return status;
    }

    // The entities new or changed in the block that no buffer held join the buffer of their layer.
    Tarn::ErrorStatus addChanged(KoDbBlockChangeIterator& changes)
    {
        Tarn::ErrorStatus status = Tarn::eOk;
        for (changes.start(); !changes.done() && status == Tarn::eOk; changes.next()) {
            KoDbObjectId id;
            std::uint8_t flags = 0;
            std::uint64_t word = 0;
            if (changes.curIdInfo(id, flags, word) != Tarn::eOk)
                break;
            if ((flags & KoDbIndexUpdateData::kModified) == 0 || (flags & KoDbIndexUpdateData::kProcessed) != 0)
                continue;
            (void)changes.setCurIdInfo(static_cast<std::uint8_t>(flags | KoDbIndexUpdateData::kProcessed), word);
            KoDbEntity* entity = nullptr;
            if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            const KoDbObjectId layer = entity->layerId();
            (void)entity->close();
            std::size_t at = 0;
            status = slotOf(layer, at);
            if (status == Tarn::eOk)
                status = mBuffers[at]->add(id);
        }
        return status;
    }

    // The buffers lose their empty places and give the slots their counts; the spare buffers are erased.
    void finish()
    {
        for (std::size_t l = 0; l < mSlots.size(); ++l) {
            mBuffers[l]->compact();
            mSlots[l].count = static_cast<std::uint32_t>(mBuffers[l]->numIds());
        }
        closeBuffers();
        for (const KoDbObjectId spare : mTable.spareBuffers) {
            KoDbObject* buffer = nullptr;
            if (kodbOpenKoDbObject(buffer, spare, KoDb::kForWrite) == Tarn::eOk) {
                (void)buffer->erase();
                (void)buffer->close();
            }
        }
    }

private:
    Tarn::ErrorStatus reviewEntry(KoDbIndexUpdateData* data, KoDbObjectId blockId, std::size_t l, std::int32_t i)
    {
        const KoDbObjectId id = mBuffers[l]->id(i);
        std::uint8_t flags = 0;
        if (data->getIdFlags(id, flags) != Tarn::eOk)
            return Tarn::eOk;
        if ((flags & KoDbIndexUpdateData::kErased) != 0) {
            (void)mBuffers[l]->setAt(i, KoDbObjectId::kNull);
            return Tarn::eOk;
        }
        if ((flags & KoDbIndexUpdateData::kModified) == 0 || (flags & KoDbIndexUpdateData::kProcessed) != 0)
            return Tarn::eOk;
        (void)data->setIdFlags(id, static_cast<std::uint8_t>(flags | KoDbIndexUpdateData::kProcessed));
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead, true) != Tarn::eOk)
            return Tarn::eOk;
        const KoDbObjectId owner = entity->ownerId();
        const KoDbObjectId layer = entity->layerId();
        (void)entity->close();
        if (owner != blockId) {
            (void)mBuffers[l]->setAt(i, KoDbObjectId::kNull);
            return Tarn::eOk;
        }
        std::size_t at = l;
        Tarn::ErrorStatus status = slotOf(layer, at);
        if (status == Tarn::eOk && at != l) {
            (void)mBuffers[l]->setAt(i, KoDbObjectId::kNull);
            status = mBuffers[at]->add(id);
        }
        return status;
    }

    // The slot's buffer open for write, made (owned by the index) when it has none or it is erased.
    Tarn::ErrorStatus openBuffer(KoDbImpLayerIndex::Slot& slot)
    {
        KoDbIdBuffer* object = nullptr;
        if (!slot.buffer.isNull() && !slot.buffer.isErased() &&
            kodbOpenKoDbObject(object, slot.buffer, KoDb::kForWrite) == Tarn::eOk) {
            mBuffers.push_back(object);
            return Tarn::eOk;
        }
        auto* made = new KoDbIdBuffer(16);
        const Tarn::ErrorStatus added = mDatabase.addKoDbObject(slot.buffer, made);
        if (added != Tarn::eOk) {
            delete made;
            return added;
        }
        (void)made->setOwnerId(mIndexId);
        mBuffers.push_back(made);
        return Tarn::eOk;
    }

    // The slot of a layer, made when the layer has none yet, on a spare buffer when there is one.
    Tarn::ErrorStatus slotOf(KoDbObjectId layer, std::size_t& at)
    {
        if (const auto found = mTable.ofLayer.find(layer); found != mTable.ofLayer.end()) {
            at = found->second;
            return Tarn::eOk;
        }
        KoDbImpLayerIndex::Slot slot{layerNameOf(layer, &mDatabase, mHostPrefix), KoDbObjectId::kNull, 0};
        if (!mTable.spareBuffers.empty()) {
            slot.buffer = mTable.spareBuffers.back();
            mTable.spareBuffers.pop_back();
        }
        if (const Tarn::ErrorStatus opened = openBuffer(slot); opened != Tarn::eOk)
            return opened;
        at = mSlots.size();
        mSlots.push_back(slot);
        mTable.ofLayer.emplace(layer, at);
        return Tarn::eOk;
    }

    void closeBuffers()
    {
        for (KoDbIdBuffer* buffer : mBuffers)
            (void)buffer->close();
        mBuffers.clear();
    }

    KoDbDatabase& mDatabase;
    const KoDbObjectId mIndexId;
    std::vector<KoDbImpLayerIndex::Slot>& mSlots;
    // How a host names the drawing's layers, when it is attached to one.
    const std::u16string mHostPrefix;
    SlotTable mTable;
    std::vector<KoDbIdBuffer*> mBuffers;
};

} // namespace

// Only what changed is looked at: entries of erased entities go, entities that moved to another layer move to its
// buffer, and entities new to the block join the buffer of their layer.
Tarn::ErrorStatus KoDbLayerIndex::rebuildModified(KoDbBlockChangeIterator& changes)
{
    assertWriteEnabled();
    if (mImp->slots.empty() || needsFullRebuild())
        return rebuildFull();
    KoDbDatabase* db = database();
    if (const Tarn::ErrorStatus owner = canOwnBuffers(*this, db); owner != Tarn::eOk)
        return owner;
    ModifiedRebuild rebuild(*db, objectId(), mImp->slots);
    Tarn::ErrorStatus status = rebuild.keepSlotsOfLayers();
    if (status != Tarn::eOk)
        return status;
    status = rebuild.reviewIndexed(changes.updateData(), changes.blockId());
    if (status == Tarn::eOk)
        status = rebuild.addChanged(changes);
    rebuild.finish();
    return status;
}

// The three setters fill the slots' columns one by one: each sets its own column and gives the slots its length.

Tarn::ErrorStatus KoDbLayerIndex::setNumInIdBufs(const KoArray<std::uint32_t>& counts)
{
    assertWriteEnabled();
    mImp->slots.resize(static_cast<std::size_t>(counts.length()));
    for (int i = 0; i < counts.length(); ++i)
        mImp->slots[static_cast<std::size_t>(i)].count = counts[i];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerIndex::setIdBufs(const KoArray<KoDbObjectId>& buffers)
{
    assertWriteEnabled();
    mImp->slots.resize(static_cast<std::size_t>(buffers.length()));
    for (int i = 0; i < buffers.length(); ++i)
        mImp->slots[static_cast<std::size_t>(i)].buffer = buffers[i];
    return Tarn::eOk;
}

// The names are those of the layers, in order; the first layer that does not open or has no name ends the walk,
// keeping the names before it.
Tarn::ErrorStatus KoDbLayerIndex::setLayerIds(const KoArray<KoDbObjectId>& layers)
{
    assertWriteEnabled();
    for (auto& slot : mImp->slots)
        slot.name.clear();
    std::size_t named = 0;
    for (const KoDbObjectId id : layers) {
        KoDbLayerTableRecord* object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        const char16_t* name = nullptr;
        const bool hasName = object->getName(name) == Tarn::eOk && name && *name;
        std::u16string copy = hasName ? name : u"";
        (void)object->close();
        if (!hasName)
            return Tarn::eInvalidInput;
        if (mImp->slots.size() <= named)
            mImp->slots.resize(named + 1);
        mImp->slots[named++].name = std::move(copy);
    }
    return Tarn::eOk;
}

void KoDbLayerIndex::reset()
{
    mImp->slots.clear();
}

KoDbFilteredBlockIterator* KoDbLayerIndex::newIterator(const KoDbFilter* filter) const
{
    const auto* layers = KoDbLayerFilter::cast(filter);
    return layers ? new KoDbLayerIndexIterator(this, layers) : nullptr;
}

class KoDbLayerIndexIterator::Imp
{
public:
    const KoDbLayerIndex* index = nullptr;
    const KoDbLayerFilter* filter = nullptr;
    bool indexOpened = false;
    bool filterOpened = false;
    std::vector<std::u16string> names;
    std::int32_t name = -1;
    // The ids of the buffer being walked, and the cursor in them.
    std::vector<KoDbObjectId> ids;
    std::size_t at = 0;
    KoDbObjectId lastBuffer;
    // Entity to layer, built from the buffers when first asked; null for a slot whose layer is gone.
    mutable std::map<KoDbObjectId, KoDbObjectId> layerOf;
    mutable bool mapped = false;

    static std::vector<KoDbObjectId> idsOf(KoDbObjectId bufferId)
    {
        std::vector<KoDbObjectId> ids;
        KoDbIdBuffer* buffer = nullptr;
        if (kodbOpenKoDbObject(buffer, bufferId, KoDb::kForRead) != Tarn::eOk)
            return ids;
        for (std::int32_t i = 0; i < buffer->numIds(); ++i)
            if (!buffer->id(i).isNull())
                ids.push_back(buffer->id(i));
        (void)buffer->close();
        return ids;
    }

    // On to the next of the filter's layers whose buffer holds anything.
    void nextBuffer()
    {
        ids.clear();
        at = 0;
        while (ids.empty() && name + 1 < static_cast<std::int32_t>(names.size())) {
            ++name;
            const KoDbImpLayerIndex::Slot* slot = index->layerImp()->slotNamed(names[std::size_t(name)].c_str());
            if (!slot)
                continue;
            ids = idsOf(slot->buffer);
            lastBuffer = slot->buffer;
        }
    }
};

KoDbLayerIndexIterator::KoDbLayerIndexIterator(const KoDbLayerIndex* index, const KoDbLayerFilter* filter)
    : mImp(std::make_unique<Imp>())
{
    mImp->index = index;
    mImp->filter = filter;
    KoDbObject* opened = nullptr;
    if (index && !index->objectId().isNull() &&
        kodbOpenKoDbObject(opened, index->objectId(), KoDb::kForRead) == Tarn::eOk)
        mImp->indexOpened = true;
    if (filter && !filter->objectId().isNull() &&
        kodbOpenKoDbObject(opened, filter->objectId(), KoDb::kForRead) == Tarn::eOk)
        mImp->filterOpened = true;
}

KoDbLayerIndexIterator::~KoDbLayerIndexIterator()
{
    if (mImp->indexOpened)
        (void)const_cast<KoDbLayerIndex*>(mImp->index)->close();
    if (mImp->filterOpened)
        (void)const_cast<KoDbLayerFilter*>(mImp->filter)->close();
}

Tarn::ErrorStatus KoDbLayerIndexIterator::start()
{
    Imp& imp = *mImp;
    imp.names.clear();
    for (std::int32_t i = 0; imp.filter && i < imp.filter->layerCount(); ++i) {
        const char16_t* name = nullptr;
        if (imp.filter->getAt(i, name) == Tarn::eOk && name)
            imp.names.emplace_back(name);
    }
    imp.name = -1;
    if (imp.index)
        imp.nextBuffer();
    return Tarn::eOk;
}

KoDbObjectId KoDbLayerIndexIterator::id() const
{
    return mImp->at < mImp->ids.size() ? mImp->ids[mImp->at] : KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbLayerIndexIterator::next()
{
    Imp& imp = *mImp;
    if (imp.at < imp.ids.size() && ++imp.at == imp.ids.size())
        imp.nextBuffer();
    return Tarn::eOk;
}

// Within the buffer being walked, then from the first of the filter's layers on.
Tarn::ErrorStatus KoDbLayerIndexIterator::seek(KoDbObjectId id)
{
    Imp& imp = *mImp;
    const auto inBuffer = std::find(imp.ids.begin(), imp.ids.end(), id);
    if (inBuffer != imp.ids.end()) {
        imp.at = static_cast<std::size_t>(inBuffer - imp.ids.begin());
        return Tarn::eOk;
    }
    const std::int32_t was = imp.name;
    const std::vector<KoDbObjectId> kept = imp.ids;
    const std::size_t keptAt = imp.at;
    imp.name = -1;
    for (imp.nextBuffer(); !imp.ids.empty(); imp.nextBuffer()) {
        const auto found = std::find(imp.ids.begin(), imp.ids.end(), id);
        if (found != imp.ids.end()) {
            imp.at = static_cast<std::size_t>(found - imp.ids.begin());
            return Tarn::eOk;
        }
    }
    imp.name = was;
    imp.ids = kept;
    imp.at = keptAt;
    return Tarn::eKeyNotFound;
}

double KoDbLayerIndexIterator::estimatedHitFraction() const
{
    const std::size_t slots = mImp->index ? mImp->index->layerImp()->slots.size() : 0;
    if (slots == 0 || !mImp->filter)
        return 1.0;
    const double fraction = static_cast<double>(mImp->filter->layerCount()) / static_cast<double>(slots);
    return fraction > 0.25 ? 1.0 : fraction;
}

Tarn::ErrorStatus KoDbLayerIndexIterator::accepts(KoDbObjectId id, bool& accepted) const
{
    accepted = true;
    const Imp& imp = *mImp;
    if (!imp.index)
        return Tarn::eKeyNotFound;
    if (!imp.mapped) {
        // The slots name the layers as the index's drawing knows them, which a lookup by name in a table whose
        // records forward into a host would not find.
        KoDbDatabase* database = imp.index->database();
        std::vector<std::pair<std::u16string, KoDbObjectId>> layers;
        if (!database || readLayers(*database, layers) != Tarn::eOk)
            return Tarn::eKeyNotFound;
        SlotTable named;
        named.layers = std::move(layers);
        for (const KoDbImpLayerIndex::Slot& slot : imp.index->layerImp()->slots) {
            const KoDbObjectId layer = named.layerNamed(slot.name);
            for (const KoDbObjectId entity : Imp::idsOf(slot.buffer))
                imp.layerOf[entity] = layer;
        }
        imp.mapped = true;
    }
    const auto found = imp.layerOf.find(id);
    if (found == imp.layerOf.end() || found->second.isNull())
        return Tarn::eKeyNotFound;
    KoDbLayerTableRecord* layer = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(layer, found->second, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    accepted = !layer->isFrozen();
    (void)layer->close();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerIndex::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbIndex::zsfOutFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    (void)filer->writeInt32(static_cast<std::int32_t>(mImp->slots.size()));
    for (const auto& slot : mImp->slots) {
        (void)filer->writeHardOwnershipId(slot.buffer);
        (void)filer->writeUInt32(slot.count);
        (void)filer->writeString(slot.name.c_str());
    }
    return filer->filerStatus();
}

// The slot count from the file is only a bound: slots are read one at a time and the read stops at the first
// failure, so a negative or oversized count allocates nothing it cannot fill.
Tarn::ErrorStatus KoDbLayerIndex::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbIndex::zsfInFields(filer);
    if (status != Tarn::eOk || !filer->isFileFiler())
        return status;
    std::int32_t count = 0;
    const Tarn::ErrorStatus counted = filer->readInt32(&count);
    if (counted != Tarn::eOk)
        return counted;
    if (count < 0)
        return Tarn::eInvalidInput;
    mImp->slots.clear();
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbHardOwnershipId buffer;
        std::uint32_t entities = 0;
        KoString name;
        if (filer->readHardOwnershipId(&buffer) != Tarn::eOk || filer->readUInt32(&entities) != Tarn::eOk ||
            filer->readString(name) != Tarn::eOk)
            break;
        mImp->slots.push_back({std::u16string(name.kwszPtr()), buffer, entities});
    }
    return filer->filerStatus();
}

// The filter

KoDbLayerFilter::KoDbLayerFilter() : mImp(std::make_unique<KoDbImpLayerFilter>()) {}
KoDbLayerFilter::~KoDbLayerFilter() = default;

Tarn::ErrorStatus KoDbLayerFilter::add(const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    mImp->names.emplace_back(name);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLayerFilter::remove(const char16_t* name)
{
    if (!name)
        return Tarn::eKeyNotFound;
    for (auto at = mImp->names.begin(); at != mImp->names.end(); ++at)
        if (koStricmp(at->c_str(), name) == 0) {
            assertWriteEnabled();
            mImp->names.erase(at);
            return Tarn::eOk;
        }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbLayerFilter::getAt(std::int32_t index, const char16_t*& name) const
{
    if (index < 0 || index >= layerCount())
        return Tarn::eInvalidIndex;
    name = mImp->names[static_cast<std::size_t>(index)].c_str();
    return Tarn::eOk;
}

std::int32_t KoDbLayerFilter::layerCount() const
{
    return static_cast<std::int32_t>(mImp->names.size());
}

KoRxClass* KoDbLayerFilter::indexClass() const
{
    return KoDbLayerIndex::desc();
}

namespace {

KoDbGlobals* stampGlobals(const KoDbDatabase* database)
{
    if (KoDbGlobals* globals = database ? getGlobalsOf(database) : nullptr)
        return globals;
    return kodbCurrentGlobals(kodbHostApplicationServices());
}

} // namespace

bool KoDbLayerFilter::isValid() const
{
    const KoDbGlobals* globals = stampGlobals(database());
    return globals && mImp->stamp != 0 && mImp->stamp == globals->layerFilterStamp();
}

void KoDbLayerFilter::takeCurrentStamp()
{
    if (const KoDbGlobals* globals = stampGlobals(database()))
        mImp->stamp = globals->layerFilterStamp();
}

KoDbLayerFilter* kodbiVisibleLayerFilter(const KoDbBlockTableRecord& record)
{
    KoDbDatabase* own = record.database();
    KoDbDatabase* drawing = record.xrefDatabase();
    KoDbDatabase* walked = drawing ? drawing : own;
    const char16_t* blockName = nullptr;
    if (!walked || record.getName(blockName) != Tarn::eOk || !blockName)
        return nullptr;
    const std::u16string prefix = std::u16string(blockName) + u"|";
    KoDbLayerTable* table = nullptr;
    if (walked->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    auto filter = std::make_unique<KoDbLayerFilter>();
    bool spoiled = false;
    KoDbSymbolTableIterator* walk = nullptr;
    if (table->newIterator(walk, true, true) != Tarn::eOk)
        spoiled = true;
    for (; walk && !spoiled && !walk->done(); walk->step(true, true)) {
        KoDbObjectId id;
        KoDbObject* object = nullptr;
        if (walk->getRecordId(id) != Tarn::eOk ||
            kodbOpenKoDbObject(object, id, KoDb::kForRead, KoDbLayerTableRecord::desc(), true) != Tarn::eOk) {
            spoiled = true;
            break;
        }
        const auto* layer = static_cast<const KoDbLayerTableRecord*>(object);
        const char16_t* name = nullptr;
        if (layer->getName(name) != Tarn::eOk || !name) {
            spoiled = true;
        } else if (layer->database() == own) {
            const bool standard = koStricmp(name, u"0") == 0 || koStricmp(name, u"Defpoints") == 0;
            if (standard && (!layer->isFrozen() || koStricmp(name, u"0") == 0))
                (void)filter->add(name);
            else if (!standard && !layer->isFrozen()) {
                const std::u16string full(name);
                if (full.size() > prefix.size() && koStrnicmp(full.c_str(), prefix.c_str(), prefix.size()) == 0)
                    (void)filter->add(full.substr(prefix.size()).c_str());
                else
                    spoiled = true;
            }
        }
        (void)object->close();
    }
    delete walk;
    (void)table->close();
    if (spoiled)
        return nullptr;
    if (own) {
        KoDbObjectId added;
        if (own->addKoDbObject(added, filter.get()) == Tarn::eOk) {
            KoDbLayerFilter* kept = filter.release();
            kept->takeCurrentStamp();
            (void)kept->downgradeOpen();
            return kept;
        }
    }
    filter->takeCurrentStamp();
    return filter.release();
}

namespace {

// The layer index that serves the block: its own, or for an external reference the one of the drawing's model
// space, whose entities the block lends and through whose indexes it is walked.
bool hasLayerIndex(const KoDbBlockTableRecord& record)
{
    const auto servedBy = [](const KoDbBlockTableRecord* block) {
        KoDbIndex* index = nullptr;
        if (!block ||
            KoDbIndexFilterManager::getIndex(block, KoDbLayerIndex::desc(), KoDb::kForRead, index) != Tarn::eOk)
            return false;
        (void)index->close();
        return true;
    };
    if (servedBy(&record))
        return true;
    const KoDbDatabase* drawing = record.xrefDatabase();
    if (!drawing)
        return false;
    KoDbBlockTableRecord* lender = nullptr;
    if (kodbOpenKoDbObject(lender, KoDbImpDatabase::of(drawing)->modelSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool served = servedBy(lender);
    (void)lender->close();
    return served;
}

} // namespace

KoDbFilter* acquireLayerFilter(std::int32_t blockIndex, KoDbObjectId blockId, const KoDbObject* object)
{
    const auto* reference = KoDbBlockReference::cast(object);
    std::vector<KoDbObjectId>* cache = nullptr;
    std::size_t stale = 0;
    bool hasStale = false;
    if (reference) {
        std::optional<std::vector<KoDbObjectId>>& kept = reference->referenceImp()->mFilterCache;
        if (!kept)
            kept.emplace().reserve(8);
        cache = &*kept;
        for (std::size_t at = 0; at < cache->size(); ++at) {
            KoDbObject* cached = nullptr;
            if ((*cache)[at].isNull() || (*cache)[at].isErased() ||
                kodbOpenKoDbObject(cached, (*cache)[at], KoDb::kForRead) != Tarn::eOk)
                continue;
            if (auto* filter = KoDbLayerFilter::cast(cached)) {
                if (filter->isValid())
                    return filter;
                (void)cached->close();
                stale = at;
                hasStale = true;
                break;
            }
            (void)cached->close();
        }
    }
    KoDbObjectId recordId = blockId;
    if (recordId.isNull()) {
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (!host || indexToObjectId(recordId, blockIndex, kMemberBlock, host->workingDatabase()) != Tarn::eOk)
            return nullptr;
    }
    KoDbBlockTableRecord* record = nullptr;
    if (recordId.isNull() || kodbOpenKoDbObject(record, recordId, KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    KoDbLayerFilter* filter = hasLayerIndex(*record) ? kodbiVisibleLayerFilter(*record) : nullptr;
    (void)record->close();
    if (!filter)
        return nullptr;
    if (cache && !filter->objectId().isNull()) {
        if (hasStale) {
            // The reference was the only holder of the stale filter: erased, it is not saved with the drawing
            // as one more object for every change of a layer.
            KoDbObject* replaced = nullptr;
            if (kodbOpenKoDbObject(replaced, (*cache)[stale], KoDb::kForWrite) == Tarn::eOk) {
                (void)replaced->erase();
                (void)replaced->close();
            }
            (*cache)[stale] = filter->objectId();
        } else {
            cache->push_back(filter->objectId());
        }
    }
    return filter;
}

Tarn::ErrorStatus KoDbLayerFilter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbFilter::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(layerCount());
    for (const auto& name : mImp->names)
        (void)filer->writeString(name.c_str());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLayerFilter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbFilter::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    std::int32_t count = 0;
    const Tarn::ErrorStatus counted = filer->readInt32(&count);
    if (counted != Tarn::eOk)
        return counted;
    mImp->names.clear();
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoString name;
        if (filer->readString(name) != Tarn::eOk)
            break;
        mImp->names.emplace_back(name.kwszPtr());
    }
    return filer->filerStatus();
}

// The layer index: one triple of layer name, buffer and count per slot.

namespace {

// The groups of each slot of the layer index: the layer's name, its id buffer and its count.
enum Group : std::int16_t {
    kGroupSlotBuffer = 360,
    kGroupSlotCount = 90,
};

// Reads the next item; false at the end of the object's data.
bool nextItem(KoDbZtxFiler* filer, resbuf& item)
{
    item = resbuf{};
    return filer->readResBuf(&item) == Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbLayerIndex::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbIndex::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    status = filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbLayerIndex");
    for (std::int32_t slot = 0; slot < slotCount() && status == Tarn::eOk; ++slot) {
        const char16_t* name = nullptr;
        KoDbObjectId buffer;
        std::uint32_t count = 0;
        (void)getSlot(slot, name, buffer, count);
        status = filer->writeString(kodb::ztx::kLayerName, name);
        if (status == Tarn::eOk)
            status = filer->writeObjectId(kGroupSlotBuffer, buffer);
        if (status == Tarn::eOk)
            status = filer->writeInt32(kGroupSlotCount, static_cast<std::int32_t>(count));
    }
    return status;
}

Tarn::ErrorStatus KoDbLayerIndex::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbIndex::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbLayerIndex"))
        return filer->filerStatus();
    std::vector<KoDbImpLayerIndex::Slot> slots;
    resbuf item;
    while (nextItem(filer, item)) {
        KoDbImpLayerIndex::Slot slot;
        if (item.restype != kodb::ztx::kLayerName) {
            filer->setError(Tarn::eInvalidZtxCode, u"Layer Name (group code 8) expected");
            break;
        }
        slot.name = item.resval.rstring ? item.resval.rstring : u"";
        if (!nextItem(filer, item) || item.restype != kGroupSlotBuffer) {
            filer->setError(Tarn::eInvalidZtxCode, u"Handle (group code 360) expected");
            break;
        }
        (void)kodbGetObjectId(slot.buffer, item.resval.rlname);
        if (!nextItem(filer, item) || item.restype != kGroupSlotCount) {
            filer->setError(Tarn::eInvalidZtxCode, u"Count (group code 90) expected");
            break;
        }
        slot.count = static_cast<std::uint32_t>(item.resval.rlong);
        slots.push_back(std::move(slot));
    }
    mImp->slots = std::move(slots);
    return filer->filerStatus();
}
