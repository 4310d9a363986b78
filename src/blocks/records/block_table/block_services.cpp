// Posting entities into blocks, block extents, and small geometric services that the blocks keep.

#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/curve_facts.h"
#include "blocks/records/block_table/dimension_blocks.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "blocks/references/block_reference_imp.h"
#include "symbols/tables/symbol_table_imp.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace {

KoDbDatabase* workingDatabase()
{
    // Null when there is no host, so callers test one result for both a missing host and a missing
    // database.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Opens a block of a database by name for write.
Tarn::ErrorStatus openBlockForWrite(KoDbDatabase& database, const char16_t* name, KoDbBlockTableRecord*& block)
{
    block = nullptr;
    KoDbBlockTable* table = nullptr;
    const Tarn::ErrorStatus opened = database.getSymbolTable(table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The table is needed only for the lookup. On success the block stays open for write, and the
    // caller has to close or cancel it.
    const Tarn::ErrorStatus found = table->getAt(name, block, KoDb::kForWrite);
    (void)table->close();
    return found;
}

} // namespace

Tarn::ErrorStatus postToDb(KoDbEntity* entity, KoDbObjectId& id)
{
    id.setNull();
    if (!entity)
        return Tarn::eNullObjectPointer;
    // Only an id that is set but not valid is refused here. An entity with a valid id goes on to
    // the append, whose status then decides.
    if (!entity->objectId().isNull() && !entity->objectId().isValid())
        return Tarn::eInvalidInput;
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    // The globals are not used below; their presence is just a condition for posting.
    if (!kodbCurrentGlobals(kodbHostApplicationServices()))
        return Tarn::eInvalidInput;
    // Without viewports of a paper layout to tell them apart, TILEMODE 0 posts to paper space.
    const char16_t* space = database->tilemode() ? kodbModelSpaceName : kodbPaperSpaceName;
    KoDbBlockTableRecord* block = nullptr;
    const Tarn::ErrorStatus opened = openBlockForWrite(*database, space, block);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus appended = block->appendKoDbEntity(id, entity);
    // On failure the block's opening is cancelled and the entity is not closed, so it stays with
    // the caller. On success the entity is closed here and must be reopened through the id.
    if (appended != Tarn::eOk) {
        (void)block->cancel();
        return appended;
    }
    (void)entity->close();
    return block->close();
}

Tarn::ErrorStatus postToDb(KoDbEntity* entity)
{
    KoDbObjectId id;
    return postToDb(entity, id);
}

// Returns the status of the last entity tried, or eOk when none was. Elements that are not
// entities, or that already have a database, are passed over without changing it.
Tarn::ErrorStatus addEntitiesToDB(KoArray<void*>& entities)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    Tarn::ErrorStatus last = Tarn::eOk;
    for (void* element : entities) {
        auto* object = static_cast<KoRxObject*>(element);
        KoDbEntity* entity = KoDbEntity::cast(object);
        if (!entity || entity->database())
            continue;
        KoDbObjectId id;
        last = postToDb(entity, id);
        if (last != Tarn::eOk)
            continue;
        // The caller reads the entity through its pointer and closes it later; the host hears of a hatch.
        KoDbEntity* reopened = nullptr;
        // postToDb has just closed the entity, so it is opened again for read and deliberately
        // left open.
        last = kodbOpenKoDbEntity(reopened, id, KoDb::kForRead);
        if (last == Tarn::eOk && internal && std::u16string_view(reopened->isA()->name()) == u"KoDbHatch")
            internal->hatchChanged(id, 4, KoDbObjectId::kNull, 0, false);
    }
    return last;
}

Tarn::ErrorStatus kodbiAddBlockExtents(KoDbExtents& extents, KoDbBlockTableRecord* block, bool skipFrozen, bool skipOff,
                                       bool skipInvisible, bool tolerant)
{
    // The block must already be open for reading, because its origin and its entity list are read
    // directly.
    if (!block || !block->isReadEnabled())
        return Tarn::eInvalidInput;
    // Boxes are reported relative to the block's origin: with an origin at x = 10, an entity from
    // x = 12 to 15 counts as 2 to 5.
    const KoGePoint3d origin = block->origin();
    KoDbBlockSpace& space = block->blockImp()->entities();
    if (!space.isInDatabase())
        return Tarn::eInvalidInput;
    // Tells whether a box has been taken yet. It decides between replacing and widening the
    // result, and at the end whether the block had extents at all.
    bool counted = false;
    bool partial = false;
    Tarn::ErrorStatus stop = Tarn::eOk;
    KoDbSpaceIterator walk;
    (void)walk.setSpace(&space, false, false, kodb::space::kSkipErasedMask);
    for (KoDbStub* stub = walk.getStub(); stub; stub = walk.nextStub(false, true, kodb::space::kDefaultSkipMask)) {
        KoDbEntity* entity = nullptr;
        // An entity that cannot be opened is left out without making the result partial.
        if (kodbOpenKoDbEntity(entity, stub, KoDb::kForRead) != Tarn::eOk)
            continue;
        bool skipped = skipInvisible && entity->visibility() == KoDb::kInvisible;
        // The layer is opened only if a layer rule was asked for and visibility has not already
        // ruled the entity out. A layer that cannot be opened does not hide its entities.
        if (!skipped && (skipFrozen || skipOff) && !entity->layerId().isNull()) {
            KoDbObject* layerObject = nullptr;
            if (kodbOpenKoDbObject(layerObject, entity->layerId(), KoDb::kForRead) == Tarn::eOk) {
                if (auto* layer = KoDbLayerTableRecord::cast(layerObject))
                    skipped = (skipFrozen && layer->isFrozen()) || (skipOff && layer->isOff());
                (void)layerObject->close();
            }
        }
        KoDbExtents box;
        // A nested reference is measured under the same rules, down through its own block.
        const auto* nested = KoDbBlockReference::cast(entity);
        // This start value makes a skipped entity look like one without extents, so both leave the
        // loop body by the same test below.
        Tarn::ErrorStatus status = Tarn::eNullExtents;
        if (!skipped)
            status = nested && (skipFrozen || skipOff || skipInvisible)
                         ? kodb::references::flaggedReferenceExtents(*nested, skipFrozen, skipOff, skipInvisible, box)
                         : entity->getGeomExtents(box);
        // In tolerant mode an ambiguous answer still counts if its box is valid, but the whole
        // result is marked partial. Otherwise the status ends the walk like any other error.
        if (tolerant && status == Tarn::eAmbiguousOutput) {
            partial = true;
            status = box.isValid() ? Tarn::eOk : Tarn::eNullExtents;
        } else if (tolerant && status == Tarn::eInvalidExtents) {
            // A construction line or ray counts by its base point and the point one unit along it; any other
            // entity makes the result partial and counts with nothing.
            if (kodb::constructionLineBox(*entity, box)) {
                status = Tarn::eOk;
            } else {
                partial = true;
                status = Tarn::eNullExtents;
            }
        }
        (void)entity->close();
        if (status == Tarn::eNullExtents)
            continue;
        // Any other failure ends the walk. Boxes merged so far stay in extents, so the caller must
        // look at the status before using them.
        if (status != Tarn::eOk) {
            stop = status;
            break;
        }
        KoDbExtents moved(box.minPoint() - origin.asVector(), box.maxPoint() - origin.asVector());
        // The first box replaces whatever extents held on entry, and later boxes widen it. If no
        // box is counted, extents is left untouched.
        if (!counted)
            extents = moved;
        else
            extents.addExt(moved);
        counted = true;
    }
    // A stopping error outranks partial, and partial outranks empty: a tolerant walk whose only
    // entity had unusable extents gives eAmbiguousOutput, not eNullExtents.
    if (partial)
        return stop != Tarn::eOk ? stop : Tarn::eAmbiguousOutput;
    if (stop != Tarn::eOk)
        return stop;
    return counted ? Tarn::eOk : Tarn::eNullExtents;
}

Tarn::ErrorStatus KoDbExtents::addBlockExt(KoDbBlockTableRecord* block)
{
    // With every flag false, hidden entities and those on frozen or off layers count as well, and
    // the first ambiguous or invalid box ends the walk.
    return kodbiAddBlockExtents(*this, block, false, false, false, false);
}

std::int32_t del_hblocklist()
{
    KoDbDatabase* database = workingDatabase();
    KoDbTransactionManager* transactions = database ? database->transactionManager() : nullptr;
    // Without a transaction nothing has been switched off yet, so this early return has nothing to
    // restore.
    if (!transactions || !transactions->startTransaction())
        return 0;
    // Undo recording and notification suppression are remembered before they are changed and put
    // back after the transaction ends. An exit added between these points would have to restore
    // both.
    const bool undoWasOn = database->undoRecording();
    if (undoWasOn)
        database->disableUndoRecording(true);
    const bool wereSuppressed = kodbSetDbNotificationSuppression(database, true);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
    KoDbGlobals* globals = kodbCurrentGlobals(host);
    using Told = void (*)(KoDbGlobals*, const KoDbObjectId&);
    std::int32_t count = 0;
    if (globals) {
        // The list is taken whole: erasing may make temporary objects of its own.
        const std::vector<KoDbObjectId> list = std::move(globals->eraseList());
        // A vector that was moved from has unspecified contents, so it is cleared explicitly
        // before the erasing can add to it.
        globals->eraseList().clear();
        for (const KoDbObjectId& id : list) {
            if (id.isNull())
                continue;
            // Through the transaction first; an entity on a locked layer is opened past the lock.
            KoDbObject* object = nullptr;
            // True only for an object opened past a layer lock. That opening is outside the
            // transaction and has to be closed here; objects got through the transaction are left
            // for it to close.
            bool ownOpen = false;
            Tarn::ErrorStatus opened = transactions->getObject(object, id, KoDb::kForWrite, false);
            if (opened == Tarn::eOnLockedLayer) {
                opened = kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite);
                ownOpen = opened == Tarn::eOk;
            }
            if (opened != Tarn::eOk || !object)
                continue;
            // A dimension's own blocks go with it, their entities on locked layers too.
            if (auto* entity = KoDbEntity::cast(object))
                (void)kodbEraseDimensionBlocks(entity);
            (void)object->erase();
            if (services)
                if (const auto told = reinterpret_cast<Told>(kodbHostCallback(KoDbHostCallback::kEntityLeavesView)))
                    told(globals, id);
            if (ownOpen)
                (void)object->close();
            // Counts the objects that could be opened for write, whatever erase returned. Null ids
            // and failed openings are not counted.
            ++count;
        }
    }
    (void)transactions->endTransaction();
    (void)kodbSetDbNotificationSuppression(database, wereSuppressed);
    if (undoWasOn)
        database->disableUndoRecording(false);
    return count;
}

// Returns 0 if nothing was found, 1 for an x axis that is not of unit length, 2 for such a y axis
// and 3 for axes that are not perpendicular. A later finding replaces an earlier one, so 3 may
// hide 1 or 2. Without fix the plane is only read.
int checkUcsAxes(kodb::LegacyUcsPlane& plane, bool fix)
{
    KoGeVector3d x(plane.xAxis[0], plane.xAxis[1], plane.xAxis[2]);
    KoGeVector3d y(plane.yAxis[0], plane.yAxis[1], plane.yAxis[2]);
    int result = 0;
    auto unit = [&](KoGeVector3d& axis, const KoGeVector3d& fallback, int finding) {
        if (axis.isUnitLength())
            return;
        result = finding;
        // An axis of zero length has no direction to keep and takes the fallback; any other keeps
        // its direction, so (2, 0, 0) becomes (1, 0, 0).
        if (fix)
            axis = axis.isZeroLength() ? fallback : axis.normal();
    };
    unit(x, KoGeVector3d::kXAxis, 1);
    unit(y, KoGeVector3d::kYAxis, 2);
    if (!x.isPerpendicularTo(y)) {
        result = 3;
        if (fix) {
            // The double cross product keeps the part of y that is perpendicular to x, so x itself
            // never turns. With x = (1, 0, 0) and y = (0.6, 0.8, 0), the first product is (0, 0,
            // 0.8) and the second (0, 0.8, 0), giving y = (0, 1, 0). If y is parallel to x the
            // result is zero, and a perpendicular of x is used instead.
            const KoGeVector3d made = x.crossProduct(y).crossProduct(x);
            y = made.isZeroLength() ? x.perpVector().normal() : made.normal();
        }
    }
    if (fix) {
        for (int i = 0; i < 3; ++i) {
            plane.xAxis[i] = x[i];
            plane.yAxis[i] = y[i];
        }
    }
    return result;
}

double clampedAcos(double x)
{
    // Rounding can push a computed cosine just past 1 or -1, where std::acos gives NaN. Such
    // values get the angle at the nearer end: 1.0000001 gives 0. A NaN argument fails both tests
    // and comes back as NaN.
    if (x > 1.0)
        return 0.0;
    if (x < -1.0)
        return 3.141592653589793;
    return std::acos(x);
}

Tarn::ErrorStatus makeSortEntsDict(KoDbBlockTableRecord* block, const KoArray<KoDbObjectId>* ids, bool skip)
{
    // This comes before the test of the block, so a null block is no error when there is nothing
    // to order.
    if (!ids || skip)
        return Tarn::eOk;
    if (!block)
        return Tarn::eNullObjectPointer;
    KoDbSortentsTable* table = nullptr;
    const Tarn::ErrorStatus made = block->getSortentsTable(table, KoDb::kForWrite, true);
    if (made != Tarn::eOk)
        return made;
    // The ids keep the order given, on the handles they have among them.
    KoArray<KoDbObjectId> listed;
    // Null ids are dropped, while duplicates are passed on as given.
    for (const KoDbObjectId id : *ids)
        if (!id.isNull())
            listed.append(id);
    const Tarn::ErrorStatus set = table->setRelativeDrawOrder(listed);
    (void)table->close();
    return set;
}

namespace ShareDB {

Tarn::ErrorStatus postToDatabase(KoDbEntity* entity, KoDbDatabase* database, const char16_t* blockName,
                                 KoDbObjectId& id, bool close)
{
    id.setNull();
    // A null database means the working one, and a null or empty block name means model space.
    if (!database)
        database = workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    KoDbBlockTableRecord* block = nullptr;
    const Tarn::ErrorStatus opened =
        openBlockForWrite(*database, blockName && blockName[0] ? blockName : kodbModelSpaceName, block);
    if (opened != Tarn::eOk)
        return opened;
    // The block is closed whether or not the append worked. A failed append returns before the
    // entity is closed, so the entity remains the caller's.
    const Tarn::ErrorStatus appended = block->appendKoDbEntity(id, entity);
    (void)block->close();
    if (appended != Tarn::eOk)
        return appended;
    if (id.isNull())
        return Tarn::eNullObjectId;
    // With close false the entity stays open after posting, and the caller has to close it.
    return close ? entity->close() : appended;
}

Tarn::ErrorStatus postToDatabase(KoDbEntity* entity, KoDbDatabase* database, const char16_t* blockName)
{
    KoDbObjectId id;
    return postToDatabase(entity, database, blockName, id, true);
}

Tarn::ErrorStatus addToBlockTable(const char16_t* blockName, KoDbObjectId& id, KoDbEntity* entity)
{
    // Looked up here although a null database would lead to the same one. The test comes before
    // the id is reset, so without a working database id keeps its old value.
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    return postToDatabase(entity, database, blockName, id, true);
}

Tarn::ErrorStatus appendEntities(const KoArray<KoDbEntity*>& entities, KoDbDatabase* database,
                                 const char16_t* blockName)
{
    if (entities.isEmpty())
        return Tarn::eInvalidInput;
    // Holds the first failure only. Later entities are still posted, so an error here does not
    // mean that none was added.
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbEntity* entity : entities) {
        if (!entity) {
            first = first == Tarn::eOk ? Tarn::eNullEntityPointer : first;
            continue;
        }
        // An entity of a database stays as it is: it cannot be posted again.
        if (!entity->objectId().isNull()) {
            first = first == Tarn::eOk ? Tarn::eAlreadyInDb : first;
            continue;
        }
        (void)entity->setColorIndex(256);
        const Tarn::ErrorStatus posted = postToDatabase(entity, database, blockName);
        if (first == Tarn::eOk)
            first = posted;
    }
    return first;
}

Tarn::ErrorStatus appendExplodedEntity(const KoDbEntity* entity)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    KoArray<KoDbEntity*> pieces;
    // A failed explode may already have made some pieces. They belong to no database, so they are
    // deleted here.
    if (const Tarn::ErrorStatus exploded = entity->explode(pieces); exploded != Tarn::eOk) {
        for (KoDbEntity* piece : pieces)
            delete piece;
        return exploded;
    }
    Tarn::ErrorStatus first = Tarn::eOk;
    for (KoDbEntity* piece : pieces) {
        if (!piece)
            continue;
        // Null for both the database and the name sends each piece to model space of the working
        // database. A posted piece is closed by the call.
        const Tarn::ErrorStatus posted = postToDatabase(piece, nullptr, nullptr);
        if (posted == Tarn::eOk)
            continue;
        // A piece without an id was not taken by a database and is still owned here. One that has
        // an id must not be deleted, even if posting reported an error.
        if (piece->objectId().isNull())
            delete piece;
        if (first == Tarn::eOk)
            first = posted;
    }
    return first;
}

} // namespace ShareDB

bool isPaperSpaceName(const char16_t* name)
{
    if (!name)
        return false;
    const std::u16string text(name);
    const std::u16string_view paper = kodbPaperSpaceName;
    // Only the leading part is compared, so the paper space name followed by digits also matches.
    // The size test rejects shorter names, and the copy gives compareNames a terminated string.
    return text.size() >= paper.size() &&
           kodb::compareNames(text.substr(0, paper.size()).c_str(), kodbPaperSpaceName) == 0;
}

bool isPaperSpaceBlockName(const char16_t* name)
{
    // The whole name has to match, so unlike the prefix test above, a name with digits added is
    // refused.
    return name && kodb::compareNames(name, kodbPaperSpaceName) == 0;
}

// Climbs from the object through its owners until it meets a block, whose name then settles the
// answer. A null owner or an object that cannot be opened ends the climb with false.
bool isInPaperSpaceBlock(const KoDbObjectId& id)
{
    if (id.isNull())
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    bool inPaper = false;
    if (const KoDbBlockTableRecord* block = KoDbBlockTableRecord::cast(object)) {
        const char16_t* name = nullptr;
        inPaper = block->getName(name) == Tarn::eOk && isPaperSpaceBlockName(name);
    } else {
        // The object stays open while its owners are asked, so that none of them can go meanwhile.
        inPaper = isInPaperSpaceBlock(object->ownerId());
    }
    (void)object->close();
    return inPaper;
}

bool isModelSpaceBlockName(const char16_t* name)
{
    return name && kodb::compareNames(name, kodbModelSpaceName) == 0;
}

KoDbObjectId tableIdByNumber(std::int32_t number, const KoDbDatabase& database)
{
    // The range is tested before the cast, so only numbers from 1 to 10 reach the lookup; 0 and 11
    // give a null id.
    if (number < 1 || number > 10)
        return KoDbObjectId::kNull;
    return kodb::tableIdOfLegacyKind(database, static_cast<SMIO_ENUM_TYPE>(number));
}

// Notices to the references of a block

namespace {

Tarn::ErrorStatus notifyReferences(const KoDbObjectId& block, bool flaggedOnly)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // Without the host's internal services nobody can be told, and this is reported even for a
    // null block, which otherwise counts as success.
    if (!internal)
        return Tarn::eNotApplicable;
    if (block.isNull())
        return Tarn::eOk;
    KoDbBlockTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, block, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // A layout block's references are not told. With flaggedOnly the block must also carry
    // kFieldsUpdating; if not, the list stays empty and the call succeeds.
    const bool told = !record->isLayout() &&
                      (!flaggedOnly || (record->blockImp()->stateFlags() & KoDbImpBlockTableRecord::kFieldsUpdating));
    KoArray<KoDbObjectId> references;
    // The ids are gathered while the record is open, and the record is closed before the host is
    // called, so it is not held open by this function during the updates.
    const Tarn::ErrorStatus collected =
        told ? record->blockImp()->getBlockReferenceIds(references, false, false) : Tarn::eOk;
    (void)record->close();
    if (collected != Tarn::eOk)
        return collected;
    for (const KoDbObjectId id : references) {
        KoDbEntity* reference = nullptr;
        // A reference that cannot be opened is passed over and does not affect the result.
        if (kodbOpenKoDbEntity(reference, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        internal->updateEntity(reference);
        (void)reference->close();
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus notifyReferencesOfBlock(const KoDbObjectId& block)
{
    return notifyReferences(block, false);
}

Tarn::ErrorStatus notifyReferencesOfFlaggedBlock(const KoDbObjectId& block)
{
    return notifyReferences(block, true);
}

// The network of associative actions that a block keeps goes; a drawing that another one lends, and a layout
// without an enhanced-block graph, keep theirs.
Tarn::ErrorStatus KoDbDatabase::getViewportArray(KoArray<KoDbObjectId>& ids, bool includeOverall) const
{
    // Thread rule: a class slot's (rx_registration.h).
    static KoRxClass* viewportClass = nullptr;
    // The class is looked up through a slot that lasts between calls. If it is null, no entity
    // counts as a viewport.
    KoRxClass* viewport = kodb::keptClass(viewportClass, u"KoDbViewport");
    KoDbDictionary* layouts = nullptr;
    Tarn::ErrorStatus status = getLayoutDictionary(layouts, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    std::unique_ptr<KoDbDictionaryIterator> entries(layouts->newIterator());
    // The walk over the layouts shares status with the walk over each block's entities, so an
    // error inside one block ends both. An entry that cannot be opened is only passed over.
    for (; status == Tarn::eOk && entries && !entries->done(); entries->next()) {
        KoDbObject* entry = nullptr;
        if (entries->getObject(entry, KoDb::kForRead) != Tarn::eOk)
            continue;
        const auto* layout = KoDbLayout::cast(entry);
        const KoDbObjectId blockId = layout ? layout->getBlockTableRecordId() : KoDbObjectId::kNull;
        (void)entry->close();
        KoDbBlockTableRecord* block = nullptr;
        if (blockId.isNull() || kodbOpenKoDbObject(block, blockId, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbBlockTableRecordIterator* walk = nullptr;
        // Starts afresh for each block, because the first viewport met in a block's walk is taken
        // as the overall one. With three viewports and includeOverall false, the last two are
        // added.
        bool first = true;
        if (block->newIterator(walk) == Tarn::eOk) {
            for (; status == Tarn::eOk && !walk->done(); walk->step()) {
                KoDbObjectId id;
                if (walk->getEntityId(id) != Tarn::eOk)
                    continue;
                // An entity that is busy elsewhere is known by the object its stub holds.
                KoDbObject* object = nullptr;
                const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, KoDb::kForRead);
                bool isViewport = false;
                if (opened == Tarn::eOk) {
                    isViewport = viewport && object->isKindOf(viewport);
                    if (object->close() != Tarn::eOk)
                        KODB_FATAL(u"Failed KoDbObject::close()");
                } else if (opened == Tarn::eWasOpenForWrite || opened == Tarn::eWasOpenForNotify ||
                           opened == Tarn::eWasNotifying) {
                    KoDbObject* held = nullptr;
                    // The class can be read from the held object without opening it, so a viewport
                    // that is being written or notified is still listed and still counts as the
                    // first.
                    isViewport =
                        id.stub()->getObject(held) == Tarn::eOk && held && viewport && held->isKindOf(viewport);
                } else {
                    // Any other failure to open ends the search and is returned. Ids appended
                    // before it stay in the array, which is not cleared on entry either.
                    status = opened;
                }
                if (!isViewport)
                    continue;
                if (!first || includeOverall)
                    ids.append(id);
                // Reached only for viewports, so other entities ahead of the first one do not use
                // up its place.
                first = false;
            }
            // The iterator holds a plain pointer to the record, so it goes before the block is
            // closed.
            delete walk;
        }
        (void)block->close();
    }
    (void)layouts->close();
    return status;
}

Tarn::ErrorStatus kodbRemoveAssocNetworksFromBlock(const KoDbObjectId& block)
{
    KoDbBlockTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, block, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    constexpr std::int32_t kResolved = 1;
    // An external reference counts as lent if its status is resolved or if it is not unloaded. One
    // that is unloaded and not resolved is treated like a block of this drawing.
    const bool lent = record->isFromExternalReference() && (record->xrefStatus() == kResolved || !record->isUnloaded());
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbDictionary* dictionary = nullptr;
    // A lent block, one without an extension dictionary, or one whose dictionary cannot be opened
    // is left alone, and the result is eOk.
    if (!lent && !record->extensionDictionary().isNull() &&
        kodbOpenKoDbObject(dictionary, record->extensionDictionary(), KoDb::kForRead) == Tarn::eOk) {
        const bool kept = !dictionary || (record->isLayout() && !dictionary->has(u"TARN_ENHANCEDBLOCK"));
        KoDbObject* network = nullptr;
        // A dictionary without a network is no error either. Only a failing erase changes the
        // status, and the dictionary and the record are closed in that case too.
        if (!kept && dictionary->getAt(u"TARN_HEDGE_WORKS_ASSOCNETWORK", network, KoDb::kForWrite) == Tarn::eOk) {
            status = network->erase();
            (void)network->close();
        }
        (void)dictionary->close();
    }
    (void)record->close();
    return status;
}
