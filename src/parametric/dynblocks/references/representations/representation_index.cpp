// The representation blocks of each dynamic definition, per drawing, kept in step with the drawing.

#include "parametric/dynblocks/references/representations/representation_index.h"
#include "parametric/dynblocks/references/representations/result_reuse.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_event.h>

#include "database/objects/xdata.h"
#include "parametric/dynblocks/references/definition_walk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace {

struct HandleHash
{
    std::size_t operator()(KoDbHandle handle) const noexcept { return std::hash<std::uint64_t>{}(handle.value()); }
};

struct IdHash
{
    std::size_t operator()(KoDbObjectId id) const noexcept { return std::hash<const void*>{}(id.stub()); }
};

// Every change of a block or a reference of the drawing looks its block up here, and the blocks set aside pile up
// with the edits: the look-ups go through hashes, which do not walk a tree spread over the heap. Only the blocks
// shown are walked, in the order of their handles.
struct OriginalBlocks
{
    /// Blocks that a reference may show, by handle.
    std::map<KoDbHandle, KoDbObjectId> shown;
    /// Blocks that no reference showed when last looked at.
    std::unordered_map<KoDbHandle, KoDbObjectId, HandleHash> aside;
};

struct DrawingIndex
{
    std::map<KoDbHandle, OriginalBlocks> byOriginal;
    /// Every indexed block and the handle of its original.
    std::unordered_map<KoDbObjectId, KoDbHandle, IdHash> originalOf;
};

// The index of every drawing that has one, made on first use. Like the listeners below it is never destroyed
// with the program's static objects: a program that links the library's objects into itself destroys those before
// the library's own end, which must still find the drawings left open to take its listener off them.
std::map<const KoDbDatabase*, DrawingIndex>& drawingIndexes();

// The handle that a representation block's tag names; null when the record is none.
KoDbHandle originalHandle(const KoDbBlockTableRecord& record)
{
    KoDbHandle original;
    if (!record.isAnonymous())
        return original;
    // Read in place: every change of a block table record of the drawing asks.
    const XDataChain* tag =
        kodb::xDataBlockOf(record, kodb::dynblocks::tagApplication(kodb::xDataNamingDatabase(record),
                                                                   kodb::dynblocks::TagApplication::kBlock));
    std::int32_t offset = 0;
    std::uint64_t handle = 0;
    if (kodb::nextPackedHandle(tag, offset, handle))
        return KoDbHandle(handle);
    return original;
}

void forget(DrawingIndex& index, KoDbObjectId block)
{
    const auto found = index.originalOf.find(block);
    if (found == index.originalOf.end())
        return;
    const auto blocks = index.byOriginal.find(found->second);
    if (blocks != index.byOriginal.end()) {
        blocks->second.shown.erase(block.handle());
        blocks->second.aside.erase(block.handle());
        if (blocks->second.shown.empty() && blocks->second.aside.empty())
            index.byOriginal.erase(blocks);
    }
    index.originalOf.erase(found);
}

// Files a block table record again from what it now is.
void file(DrawingIndex& index, const KoDbBlockTableRecord& record, bool present)
{
    const KoDbObjectId id = record.objectId();
    const KoDbHandle original = present ? originalHandle(record) : KoDbHandle();
    const auto found = index.originalOf.find(id);
    if (found != index.originalOf.end() && !original.isNull() && found->second == original)
        return;
    forget(index, id);
    if (original.isNull())
        return;
    index.originalOf.emplace(id, original);
    index.byOriginal[original].shown.emplace(id.handle(), id);
}

// A reference shows its block: the block is a candidate again.
void show(DrawingIndex& index, KoDbObjectId block)
{
    const auto found = index.originalOf.find(block);
    if (found == index.originalOf.end())
        return;
    OriginalBlocks& blocks = index.byOriginal[found->second];
    const auto aside = blocks.aside.find(block.handle());
    if (aside == blocks.aside.end())
        return;
    blocks.shown.insert(*aside);
    blocks.aside.erase(aside);
}

class DrawingReactor : public KoDbDatabaseReactor
{
public:
    void objectAppended(const KoDbDatabase* database, const KoDbObject* object) override
    {
        changed(database, object, true);
    }
    void objectReAppended(const KoDbDatabase* database, const KoDbObject* object) override
    {
        changed(database, object, true);
    }
    void objectUnAppended(const KoDbDatabase* database, const KoDbObject* object) override
    {
        changed(database, object, false);
    }
    void objectModified(const KoDbDatabase* database, const KoDbObject* object) override
    {
        changed(database, object, !object->isErased());
    }
    void objectErased(const KoDbDatabase* database, const KoDbObject* object, bool erased) override
    {
        changed(database, object, !erased);
    }
    void headerSysVarChanged(const KoDbDatabase*, const char16_t*, bool) override
    {
        kodb::dynblocks::moveDrawingStamp();
    }
    void goodbye(const KoDbDatabase* database) override
    {
        kodb::dynblocks::moveDrawingStamp();
        kodb::dynblocks::dropPreparation(database);
        (void)drawingIndexes().erase(database);
    }

private:
    static void changed(const KoDbDatabase* database, const KoDbObject* object, bool present)
    {
        // Whatever changes, a result kept for reuse no longer stands.
        kodb::dynblocks::moveDrawingStamp();
        auto& indexes = drawingIndexes();
        const auto index = indexes.find(database);
        if (index == indexes.end() || !object)
            return;
        if (const KoDbBlockTableRecord* record = KoDbBlockTableRecord::cast(object))
            file(index->second, *record, present);
        else if (const KoDbBlockReference* reference = KoDbBlockReference::cast(object); reference && present)
            show(index->second, reference->blockTableRecord());
    }
};

// A deep clone tells the destination's reactors nothing of what it adds: its block table records and references
// are filed from the id map once it has ended. A drawing that ends with its notifications off says no goodbye to
// its reactors, so its index also goes when the drawing is about to be destroyed.
class CloneListener : public KoRxEventReactor
{
public:
    void databaseToBeDestroyed(KoDbDatabase* database) override
    {
        kodb::dynblocks::moveDrawingStamp();
        kodb::dynblocks::dropPreparation(database);
        (void)drawingIndexes().erase(database);
    }
    void endDeepClone(KoDbIdMapping& idMap) override
    {
        kodb::dynblocks::moveDrawingStamp();
        KoDbDatabase* destination = nullptr;
        if (idMap.destDb(destination) != Tarn::eOk || !destination)
            return;
        auto& indexes = drawingIndexes();
        const auto index = indexes.find(destination);
        if (index == indexes.end())
            return;
        KoDbIdMappingIter walk(idMap);
        for (walk.start(); !walk.done(); walk.next()) {
            KoDbIdPair pair;
            if (!walk.getMap(pair) || !pair.isCloned() || pair.value().isNull())
                continue;
            const KoRxClass* kind = pair.value().objectClass();
            const bool record = kind && kind->isDerivedFrom(KoDbBlockTableRecord::desc());
            if (!record && !(kind && kind->isDerivedFrom(KoDbBlockReference::desc())))
                continue;
            if (record) {
                KoDbBlockTableRecord* block = nullptr;
                if (kodbOpenKoDbObject(block, pair.value(), KoDb::kForRead) != Tarn::eOk)
                    continue;
                file(index->second, *block, true);
                (void)block->close();
            } else {
                KoDbBlockReference* reference = nullptr;
                if (kodbOpenKoDbObject(reference, pair.value(), KoDb::kForRead) != Tarn::eOk)
                    continue;
                show(index->second, reference->blockTableRecord());
                (void)reference->close();
            }
        }
    }
};

struct Listeners
{
    std::unique_ptr<DrawingReactor> drawings;
    std::unique_ptr<CloneListener> clones;
};

// Thread rule: as the header says; the listeners are made with the first index and freed when the library ends,
// and neither they nor the indexes go with the static objects (see drawingIndexes).
Listeners& listeners()
{
    static Listeners* const made = new Listeners;
    return *made;
}

std::map<const KoDbDatabase*, DrawingIndex>& drawingIndexes()
{
    static auto* const made = new std::map<const KoDbDatabase*, DrawingIndex>;
    return *made;
}

Tarn::ErrorStatus buildIndex(KoDbDatabase* database, DrawingIndex*& made)
{
    made = nullptr;
    // The table, the walk and each record are closed or freed on every way out, a failed allocation's too.
    Tarn::ErrorStatus status = Tarn::eOk;
    DrawingIndex index;
    {
        const KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        KoDbBlockTableIterator* opened = nullptr;
        status = table->newIterator(opened);
        const std::unique_ptr<KoDbBlockTableIterator> walk(opened);
        for (; status == Tarn::eOk && walk && !walk->done(); walk->step()) {
            KoDbObjectId id;
            if (walk->getRecordId(id) != Tarn::eOk)
                continue;
            const KoDbObjectPointer<KoDbBlockTableRecord> record(id, KoDb::kForRead);
            if (record.status() == Tarn::eOk)
                file(index, *record.object(), true);
        }
    }
    if (status != Tarn::eOk)
        return status;
    Listeners& listening = listeners();
    if (!listening.drawings)
        listening.drawings = std::make_unique<DrawingReactor>();
    if (!listening.clones) {
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj()) {
            listening.clones = std::make_unique<CloneListener>();
            events->addReactor(listening.clones.get());
        }
    }
    database->addReactor(listening.drawings.get());
    made = &drawingIndexes().emplace(database, std::move(index)).first->second;
    return Tarn::eOk;
}

} // namespace

namespace kodb::dynblocks {

Tarn::ErrorStatus candidateRepresentations(KoDbObjectId original, std::vector<KoDbObjectId>& blocks)
{
    if (original.isNull())
        return Tarn::eNullObjectId;
    KoDbDatabase* database = original.database();
    if (!database)
        return Tarn::eNoDatabase;
    DrawingIndex* index = nullptr;
    auto& indexes = drawingIndexes();
    if (const auto found = indexes.find(database); found != indexes.end()) {
        index = &found->second;
    } else {
        const Tarn::ErrorStatus status = buildIndex(database, index);
        if (status != Tarn::eOk)
            return status;
    }
    const auto found = index->byOriginal.find(original.handle());
    if (found != index->byOriginal.end())
        for (const auto& entry : found->second.shown)
            blocks.push_back(entry.second);
    return Tarn::eOk;
}

bool representationIndexListens(const KoDbDatabase* database)
{
    return database && drawingIndexes().count(database) != 0;
}

void setRepresentationAside(KoDbObjectId block)
{
    auto& indexes = drawingIndexes();
    const auto index = indexes.find(block.database());
    if (index == indexes.end())
        return;
    const auto original = index->second.originalOf.find(block);
    if (original == index->second.originalOf.end())
        return;
    OriginalBlocks& blocks = index->second.byOriginal[original->second];
    const auto shown = blocks.shown.find(block.handle());
    if (shown == blocks.shown.end())
        return;
    blocks.aside.insert(*shown);
    blocks.shown.erase(shown);
}

void releaseRepresentationIndexes()
{
    Listeners& listening = listeners();
    for (auto& entry : drawingIndexes())
        entry.first->removeReactor(listening.drawings.get());
    drawingIndexes().clear();
    listening.drawings.reset();
    if (listening.clones) {
        if (KoDbEventImp* events = KoDbEventImp::koDbEventObj())
            events->removeReactor(listening.clones.get());
        listening.clones.reset();
    }
}

} // namespace kodb::dynblocks
