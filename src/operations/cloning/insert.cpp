// Inserting one database into another: the merge of the named records and dictionaries, the block of a named
// insert, and the placing of a transforming insert.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/storage/files/pathname.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/objects/space_services.h"
#include "entities/viewports/viewport_imp.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/ascii_case.h"
#include "objects/layouts/layout_manager_imp.h"
#include "operations/cloning/clone_session.h"
#include "operations/cloning/draw_order.h"
#include "operations/cloning/id_mapping_imp.h"
#include "operations/cloning/insert_merge.h"
#include "operations/cloning/messages.h"
#include "operations/xrefs/xref_files.h"
#include "symbols/tables/symbol_table_imp.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kodb::cloning {
namespace {

// The path of a reference block copied from an inserted drawing, when relative, leads from the destination's file
// to where the inserted drawing's path led.
void rebaseCopiedXrefPath(KoDbBlockTableRecord& block, const KoDbDatabase& source, const KoDbDatabase& destination)
{
    std::u16string path = block.pathName();
    const char16_t* sourceFile = nullptr;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!xrefIsRelativePath(path.c_str()) || (host && host->isURL(path.c_str())) ||
        source.getFilename(sourceFile) != Tarn::eOk || !sourceFile)
        return;
    KoDbPathname file;
    if (file.ParseFromHostBase(sourceFile) != kPathOk)
        return;
    KoDbPathname folder;
    file.GetParent(folder);
    const char16_t* destinationFile = nullptr;
    (void)destination.getFilename(destinationFile);
    kodb::xrefs::rebaseXrefPath(path, folder, destinationFile ? destinationFile : u"");
    (void)block.setPathName(path.c_str());
}

bool startsWithPaperSpace(std::u16string_view name)
{
    constexpr std::u16string_view prefix = u"*Paper_Space";
    return name.size() >= prefix.size() && kodb::equalsAsciiNoCase(name.substr(0, prefix.size()), prefix);
}

bool isModelSpaceName(std::u16string_view name)
{
    return kodb::equalsAsciiNoCase(name, u"*Model_Space");
}

std::vector<KoDbObjectId> entitiesOf(const KoDbBlockTableRecord& block)
{
    std::vector<KoDbObjectId> ids;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.newIterator(iterator) != Tarn::eOk || !iterator)
        return ids;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete iterator;
    return ids;
}

// Tells the host, when it shows messages, of a block the destination had already.
void reportDuplicateBlock(const char16_t* name, const KoDbBlockTableRecord& existing)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->readyToDisplayMessages())
        return;
    const char16_t* kind = existing.isDependent()               ? kodb::messageText(kodb::msg::duplicateIsDependent)
                           : existing.isFromExternalReference() ? kodb::messageText(kodb::msg::duplicateIsReference)
                                                                : u"";
    KoString line;
    line.format(kodb::messageText(kodb::msg::duplicateBlockDefinition), name, kind);
    kodb::callHost([&] { host->displayString(line.kwszPtr(), line.length()); });
}

} // namespace

Tarn::ErrorStatus insertSymbolTableRecord(KoDbObjectId destinationTable, KoDbIdMapping& idMap, KoDbObjectId recordId,
                                          std::vector<KoDbObjectId>& replacedBlocks)
{
    KoDbSymbolTableRecord* record = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(record, recordId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const char16_t* ownName = nullptr;
    (void)record->getName(ownName);
    const std::u16string name = ownName ? ownName : u"";
    auto* block = KoDbBlockTableRecord::cast(record);
    // The spaces never travel; dependent layers belong to their reference.
    if ((block && (isModelSpaceName(name) || startsWithPaperSpace(name))) ||
        (KoDbLayerTableRecord::cast(record) && record->isDependent())) {
        (void)record->close();
        return Tarn::eOk;
    }
    KoDbSymbolTable* table = nullptr;
    status = kodbOpenKoDbObject(table, destinationTable, KoDb::kForRead);
    if (status != Tarn::eOk) {
        (void)record->close();
        return status;
    }
    KoDbObjectId match;
    const auto* shapeStyle = KoDbTextStyleTableRecord::cast(record);
    if (shapeStyle && shapeStyle->isShapeFile()) {
        // A shape file matches the destination's shape-file style of the same file and the same dependence.
        const char16_t* file = nullptr;
        if (shapeStyle->fileName(file) != Tarn::eOk || !file) {
            (void)table->close();
            (void)record->close();
            return Tarn::eInvalidInput;
        }
        const std::u16string sourceFile = file;
        for (const KoDbObjectId candidate : kodb::liveRecordIds(destinationTable)) {
            KoDbTextStyleTableRecord* style = nullptr;
            if (kodbOpenKoDbObject(style, candidate, KoDb::kForRead) != Tarn::eOk)
                continue;
            const char16_t* otherFile = nullptr;
            const bool same = style && style->isShapeFile() && style->isDependent() == shapeStyle->isDependent() &&
                              style->fileName(otherFile) == Tarn::eOk && otherFile && sourceFile == otherFile;
            (void)style->close();
            if (same) {
                match = candidate;
                break;
            }
        }
    } else if (!name.empty() && !(block && block->isAnonymous())) {
        (void)table->getAt(name.c_str(), match);
    }
    if (!match.isNull()) {
        (void)table->close();
        status = idMap.assign(KoDbIdPair(recordId, match, false, false, true));
        if (status == Tarn::eOk && block) {
            replacedBlocks.push_back(match);
            kodbiAddBlockInfo(recordId, match);
            // The destination keeps its own block: the pair says so, so that its data stay as they are.
            kodbiAddDuplicateBTRIds(recordId, match, match);
            KoDbBlockTableRecord* existing = nullptr;
            if (kodbOpenKoDbObject(existing, match, KoDb::kForRead) == Tarn::eOk) {
                reportDuplicateBlock(name.c_str(), *existing);
                (void)existing->close();
            }
        }
        (void)record->close();
        return status == Tarn::eHandleExists ? Tarn::eOk : status;
    }
    KoDbObject* clone = nullptr;
    status = record->deepClone(table, clone, idMap, true);
    const bool moved = clone == record;
    if (status == Tarn::eOk && clone) {
        auto* copy = KoDbSymbolTableRecord::cast(clone);
        // A copied reference block whose path is relative keeps finding its drawing beside the inserted one.
        if (auto* reference = KoDbBlockTableRecord::cast(clone); reference && reference->isFromExternalReference())
            rebaseCopiedXrefPath(*reference, *record->database(), *table->database());
        if (table->upgradeOpen() == Tarn::eOk) {
            status = copy ? table->add(copy) : Tarn::eWrongObjectType;
            (void)table->downgradeOpen();
        } else {
            status = Tarn::eWasOpenForRead;
        }
        if (!moved)
            (void)clone->close();
    }
    (void)record->close();
    (void)table->close();
    return status;
}

Tarn::ErrorStatus mergeSymbolTables(KoDbDatabase& destination, KoDbDatabase& source, KoDbIdMapping& idMap,
                                    std::vector<KoDbObjectId>& replacedBlocks, KoDbObjectId insertedBlock)
{
    const std::pair<KoDbObjectId, KoDbObjectId> tables[] = {
        {source.blockTableId(), destination.blockTableId()},
        {source.linetypeTableId(), destination.linetypeTableId()},
        {source.layerTableId(), destination.layerTableId()},
        {source.textStyleTableId(), destination.textStyleTableId()},
        {source.dimStyleTableId(), destination.dimStyleTableId()},
        {source.regAppTableId(), destination.regAppTableId()},
    };
    for (const auto& [from, to] : tables) {
        if (from.isNull() || to.isNull())
            continue;
        // The tables themselves stand for each other.
        (void)idMap.assign(KoDbIdPair(from, to, false, false, true));
        for (const KoDbObjectId record : kodb::liveRecordIds(from)) {
            // The block that a named insert brings is the new block: merged as well, it would take its entities
            // into a copy of its own and leave the new block empty.
            if (record == insertedBlock)
                continue;
            if (const Tarn::ErrorStatus status = insertSymbolTableRecord(to, idMap, record, replacedBlocks);
                status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

} // namespace kodb::cloning

using namespace kodb::cloning;

bool kodbiIsPaperSpaceCurrent(const KoDbDatabase& database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    return !database.tilemode() && !imp->paperSpaceId().isNull() && database.currentSpaceId() == imp->paperSpaceId();
}

Tarn::ErrorStatus kodbiMergeZtxSymbolTables(KoDbDatabase& database, KoDbDatabase& other)
{
    KoDbImpDatabase& read = *KoDbImpDatabase::of(&database);
    KoDbIdMapping idMap;
    // An exception of the host's takes the merge back before it goes on.
    kodb::HeldForOperation held;
    const Tarn::ErrorStatus status = [&] {
        Tarn::ErrorStatus status = read.beginDeepClone(idMap, KoDb::kCloneInsertCopy, &other, &database);
        if (status != Tarn::eOk)
            return status;
        std::vector<KoDbObjectId> replacedBlocks;
        status = mergeSymbolTables(database, other, idMap, replacedBlocks);
        if (status == Tarn::eOk && held.holds())
            status = Tarn::eVetoed;
        if (status != Tarn::eOk) {
            read.abortDeepClone(idMap);
            return status;
        }
        status = read.endDeepClone(idMap, true);
        return status == Tarn::eOk ? takeDrcReplaceFailure(idMap) : status;
    }();
    held.rethrow();
    return status;
}

namespace {

// Erases what a named insert made before it failed: the block it added, not a block it redefines.
void eraseNewBlock(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForWrite) == Tarn::eOk) {
        (void)object->erase(true);
        (void)object->close();
    }
}

void transformClones(const std::vector<KoDbObjectId>& clones, const KoGeMatrix3d& transform)
{
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity))
        return;
    for (const KoDbObjectId id : clones) {
        KoDbObject* object = nullptr;
        if (kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite) != Tarn::eOk)
            continue;
        if (auto* entity = KoDbEntity::cast(object)) {
            const bool wasOff = entity->isUndoRecordingDisabled();
            entity->disableUndoRecording(true);
            (void)entity->transformBy(transform);
            entity->disableUndoRecording(wasOff);
        }
        (void)object->close();
    }
}

// The block of the source that is inserted. A destination name that the source holds too is a self-reference,
// unless the block is a layout other than model space.
Tarn::ErrorStatus findSourceBlock(KoDbDatabase& source, KoDbImpDatabase& from, const char16_t* sourceBlockName,
                                  const char16_t* destinationName, KoDbObjectId& sourceBlockId)
{
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(table, source.blockTableId(), KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = table->getAt(sourceBlockName, sourceBlockId);
    const bool selfReference = destinationName && table->has(destinationName);
    (void)table->close();
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableRecord* block = nullptr;
    bool otherLayout = false;
    if (kodbOpenKoDbObject(block, sourceBlockId, KoDb::kForRead) == Tarn::eOk) {
        otherLayout = block->isLayout() && sourceBlockId != from.modelSpaceId();
        (void)block->close();
    }
    if (selfReference && !otherLayout) {
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices()) {
            KoString line;
            line.format(kodb::messageText(kodb::msg::insertSelfReference), destinationName);
            kodb::callHost([&] { host->displayString(line.kwszPtr(), line.length()); });
        }
        return Tarn::eSelfReference;
    }
    return Tarn::eOk;
}

// Erases the entities that a redefined block held before the insert, and its description, icon, units and origin.
void clearRedefinedBlock(KoDbObjectId targetBlock, const std::vector<KoDbObjectId>& oldEntities)
{
    for (const KoDbObjectId id : oldEntities) {
        KoDbObject* object = nullptr;
        if (kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)object->erase(true);
            (void)object->close();
        }
    }
    KoDbBlockTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, targetBlock, KoDb::kForWrite) == Tarn::eOk) {
        static_cast<KoDbImpBlockTableRecord*>(record->imp())->purgeDescriptionIconAndUnits();
        if (record->origin() != KoGePoint3d(0, 0, 0))
            (void)record->setOrigin(KoGePoint3d(0, 0, 0));
        (void)record->close();
    }
}

// Moves the clones in the named block from the source's insertion base (a layout's from the origin) to the origin,
// and gives the block the source block's drawing order.
void placeInBlock(KoDbDatabase& source, const char16_t* sourceBlockName, KoDbObjectId sourceBlockId,
                  const std::vector<KoDbObjectId>& clones, KoDbIdMapping& idMap,
                  const std::vector<KoDbObjectId>& replacedBlocks, KoDbObjectId targetBlock)
{
    KoGePoint3d base = source.insbase();
    if (startsWithPaperSpace(sourceBlockName)) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, sourceBlockId, KoDb::kForRead) == Tarn::eOk) {
            if (block->isLayout())
                base = KoGePoint3d(0, 0, 0);
            (void)block->close();
        }
    }
    transformClones(clones, KoGeMatrix3d::translation(KoGePoint3d(0, 0, 0) - base));
    // The drawing order goes with the entities; blocks that were mapped onto the destination's own keep theirs.
    KoDbIdMapping orderMap;
    (void)orderMap.copyFrom(&idMap);
    for (const auto& [order, entry] : idMap.imp()->table())
        if (std::find(replacedBlocks.begin(), replacedBlocks.end(), entry.value) != replacedBlocks.end())
            (void)orderMap.del(entry.key);
    (void)copyDrawOrder(source, sourceBlockId, orderMap, targetBlock);
}

// Appends the clones that have no owner to the current space of the destination, each viewport in paper space with
// a record of its own in the viewport-entity table.
Tarn::ErrorStatus kodbiPlaceInsertedEntities(KoDbDatabase& destination, KoDbImpDatabase& to,
                                             const std::vector<KoDbObjectId>& clones)
{
    KoDbBlockTableRecord* space = nullptr;
    const bool paperSpace = kodbiIsPaperSpaceCurrent(destination);
    Tarn::ErrorStatus status =
        kodbOpenKoDbObject(space, paperSpace ? to.paperSpaceId() : to.modelSpaceId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    for (const KoDbObjectId id : clones) {
        // Only entities are placed; a clone of another class stays where the clone put it.
        KoDbObject* object = nullptr;
        if (kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc()) != Tarn::eOk)
            continue;
        auto* entity = static_cast<KoDbEntity*>(object);
        if (entity->ownerId().isNull())
            status = static_cast<KoDbImpBlockTableRecord*>(space->imp())->appendExistingEntity(entity);
        // A viewport placed in paper space gets a record of its own in the viewport-entity table.
        if (auto* viewport = KoDbViewport::cast(entity); viewport && status == Tarn::eOk && paperSpace) {
            KoDbSymbolTable* vx = nullptr;
            if (to.getVXTable(vx, KoDb::kForWrite) == Tarn::eOk && vx) {
                auto* record = new KoDbVXTableRecord;
                record->setViewportId(viewport->objectId());
                record->setPrevVXId(KoDbObjectId());
                KoDbObjectId recordId;
                if (vx->add(recordId, record) == Tarn::eOk) {
                    viewport->viewportImp()->setVXTableRecordId(recordId);
                    (void)record->close();
                } else {
                    delete record;
                }
                (void)vx->close();
            }
        }
        (void)object->close();
        if (status != Tarn::eOk)
            break;
    }
    (void)space->close();
    return status;
}

// Adds a new empty block of that name to the block table.
Tarn::ErrorStatus addNewBlock(KoDbSymbolTable& blockTable, const char16_t* name, KoDbObjectId& id)
{
    auto* record = new KoDbBlockTableRecord;
    Tarn::ErrorStatus status = record->setName(name);
    if (status == Tarn::eOk)
        status = blockTable.add(id, record);
    if (status != Tarn::eOk) {
        delete record;
        return status;
    }
    (void)record->close();
    return Tarn::eOk;
}

// The block that a named insert fills. After a failure madeBlock tells whether a new block was left behind.
Tarn::ErrorStatus kodbiCreateInsertedBlock(KoDbDatabase& destination, KoDbSymbolTable& blockTable,
                                           const char16_t* destinationName, KoDbObjectId sourceBlockId,
                                           KoDbObjectId& targetBlock, bool& madeBlock,
                                           std::vector<KoDbObjectId>& oldEntities, KoDbObjectId& createdLayout)
{
    bool sourceIsLayout = false;
    KoDbObjectId sourceLayout;
    if (startsWithPaperSpace(destinationName)) {
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, sourceBlockId, KoDb::kForRead) == Tarn::eOk) {
            sourceIsLayout = block->isLayout();
            sourceLayout = block->getLayoutId();
            (void)block->close();
        }
    }
    if (sourceIsLayout) {
        // A paper-space layout inserted under a paper-space name becomes a layout of its own.
        if (KoDbLayoutManagerImp::instance().countLayouts(&destination) >= kodb::kMaxLayouts)
            return Tarn::eMaxLayouts;
        if (const Tarn::ErrorStatus status = addNewBlock(blockTable, destinationName, targetBlock); status != Tarn::eOk)
            return status;
        madeBlock = true;
        return kodb::makeInsertedLayout(destination, sourceLayout, targetBlock, createdLayout);
    }
    // A block of that name is redefined, but only once the insert has gone through: until then it keeps its old
    // entities.
    if (blockTable.getAt(destinationName, targetBlock) == Tarn::eOk) {
        KoDbBlockTableRecord* existing = nullptr;
        if (kodbOpenKoDbObject(existing, targetBlock, KoDb::kForRead) == Tarn::eOk) {
            oldEntities = entitiesOf(*existing);
            (void)existing->close();
        }
    } else {
        if (const Tarn::ErrorStatus status = addNewBlock(blockTable, destinationName, targetBlock); status != Tarn::eOk)
            return status;
        madeBlock = true;
    }
    return Tarn::eOk;
}

// The block that receives an insert's clones: named, new or redefined; an insert into the current space has none.
struct InsertTarget
{
    KoDbObjectId block;
    bool made = false;
    std::vector<KoDbObjectId> oldEntities;
    KoDbObjectId createdLayout;
};

Tarn::ErrorStatus entitiesOfBlock(KoDbObjectId blockId, std::vector<KoDbObjectId>& entities)
{
    KoDbBlockTableRecord* block = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockId, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    entities = entitiesOf(*block);
    (void)block->close();
    return Tarn::eOk;
}

// The name of a database's default plot style, empty when it has none.
std::u16string defaultPlotStyleName(const KoDbDatabase& database)
{
    KoDbDictionaryWithDefault* dictionary = nullptr;
    if (database.getPlotStyleNameDictionary(dictionary, KoDb::kForRead) != Tarn::eOk || !dictionary)
        return {};
    KoString name;
    const bool named =
        !dictionary->defaultId().isNull() && dictionary->nameAt(dictionary->defaultId(), name) == Tarn::eOk;
    (void)dictionary->close();
    return named && name.kwszPtr() ? std::u16string(name.kwszPtr()) : std::u16string();
}

// The destination's plot style that bears the name of the source's default, where the two defaults differ: an
// entity that took the default of its drawing keeps the same style by name. Null where there is none.
KoDbObjectId plotStyleOfSourceDefault(const KoDbDatabase& destination, const KoDbDatabase& source)
{
    const std::u16string sourceName = defaultPlotStyleName(source);
    if (sourceName.empty() || sourceName == defaultPlotStyleName(destination))
        return KoDbObjectId();
    KoDbDictionaryWithDefault* dictionary = nullptr;
    if (destination.getPlotStyleNameDictionary(dictionary, KoDb::kForRead) != Tarn::eOk || !dictionary)
        return KoDbObjectId();
    KoDbObjectId id;
    if (dictionary->getAt(sourceName.c_str(), id) != Tarn::eOk)
        id.setNull();
    (void)dictionary->close();
    return id;
}

// Deep-clones the source block's entities into the target block that a named insert prepares, or into the block
// table of the destination, from where the insert places them in the current space. `prepared` tells whether the
// failure came after the target was ready.
Tarn::ErrorStatus cloneSourceEntities(KoDbDatabase& destination, const char16_t* destinationName,
                                      KoDbObjectId sourceBlockId, const std::vector<KoDbObjectId>& sourceEntities,
                                      KoDbIdMapping& idMap, InsertTarget& target, bool& prepared)
{
    prepared = false;
    KoDbBlockTable* tableObject = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(tableObject, destination.blockTableId(), KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    if (destinationName) {
        status = kodbiCreateInsertedBlock(destination, *tableObject, destinationName, sourceBlockId, target.block,
                                          target.made, target.oldEntities, target.createdLayout);
        if (status != Tarn::eOk) {
            (void)tableObject->close();
            return status;
        }
    }
    prepared = true;
    KoDbBlockTableRecord* owner = nullptr;
    if (destinationName)
        status = kodbOpenKoDbObject(owner, target.block, KoDb::kForWrite);
    bool lookedForPlotStyle = false;
    KoDbObjectId sourceDefaultStyle;
    for (std::size_t at = 0; status == Tarn::eOk && at < sourceEntities.size(); ++at) {
        KoDbObject* entity = nullptr;
        status = kodbOpenKoDbObject(entity, sourceEntities[at], KoDb::kForRead);
        if (status != Tarn::eOk)
            break;
        KoDbObject* clone = nullptr;
        status = entity->deepClone(destinationName ? static_cast<KoDbObject*>(owner) : tableObject, clone, idMap, true);
        auto* cloned = KoDbEntity::cast(clone);
        if (status == Tarn::eOk && destinationName && cloned && clone != entity &&
            static_cast<const KoDbImpEntity*>(entity->imp())->plotStyleMode() == KoDbImpEntity::kModeStandard) {
            if (!lookedForPlotStyle) {
                sourceDefaultStyle = plotStyleOfSourceDefault(destination, *entity->database());
                lookedForPlotStyle = true;
            }
            if (!sourceDefaultStyle.isNull())
                (void)cloned->setPlotStyleName(KoDb::kPlotStyleNameById, sourceDefaultStyle);
        }
        (void)entity->close();
        // A moved entity is the clone itself: it was closed above.
        if (clone && clone != entity)
            (void)clone->close();
    }
    if (owner)
        (void)owner->close();
    (void)tableObject->close();
    return status;
}

// The clones that the source's entities got, in the source's order.
std::vector<KoDbObjectId> clonesOf(const std::vector<KoDbObjectId>& sourceEntities, KoDbIdMapping& idMap)
{
    std::vector<KoDbObjectId> clones;
    for (const KoDbObjectId id : sourceEntities) {
        KoDbIdPair pair(id, KoDbObjectId(), false, false, false);
        if (idMap.compute(pair) && pair.isCloned() && !pair.value().isNull())
            clones.push_back(pair.value());
    }
    return clones;
}

void sendBeginInsert(KoDbEventImp* events, KoDbDatabase& destination, const char16_t* destinationName,
                     const KoGeMatrix3d& transform, KoDbDatabase* source)
{
    if (!events)
        return;
    if (destinationName)
        events->sendBeginInsert(&destination, destinationName, source);
    else
        events->sendBeginInsert(&destination, transform, source);
}

// A finished insert is told to the insert's reactors, to the host when it went into the drawing the host works on,
// and to the layout reactors when it made a layout.
void announceInsert(KoDbEventImp* events, KoDbDatabase& destination, const InsertTarget& target)
{
    if (events)
        events->sendEndInsert(&destination);
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices();
        host && host->workingDatabase() == &destination)
        host->objectsArrived(&destination);
    if (!target.createdLayout.isNull())
        KoDbLayoutManagerImp::send<&KoDbLayoutManagerReactor::layoutCreated>(
            kodb::layoutNameOfBlock(target.block).c_str(), target.createdLayout);
}

// Whether the source may go into the destination under the insertion rule, and the block of it that goes; the
// rule may have the destination take the source's marker flags.
Tarn::ErrorStatus findInsertedBlock(KoDbDatabase& destination, KoDbDatabase* source, const char16_t* sourceBlockName,
                                    const char16_t* destinationName, KoDbObjectId& sourceBlockId)
{
    if (!source || source == &destination)
        return Tarn::eInvalidInput;
    KoDbImpDatabase& from = *KoDbImpDatabase::of(source);
    const std::int32_t rule = kodbGetInsertionRule();
    if (rule == 1 && (from.markerFlags() & ~KoDbImpDatabase::of(&destination)->markerFlags()) != 0)
        return Tarn::eVetoed;
    if (const Tarn::ErrorStatus status =
            findSourceBlock(*source, from, sourceBlockName, destinationName, sourceBlockId);
        status != Tarn::eOk)
        return status;
    if (rule == 0)
        kodbiMergeMarkerFlags(destination, *source);
    return Tarn::eOk;
}

Tarn::ErrorStatus insertHolding(KoDbDatabase& destination, KoDbObjectId* blockId, const char16_t* destinationName,
                                const KoGeMatrix3d& transform, KoDbDatabase* source, bool keepSource,
                                const char16_t* sourceBlockName, const kodb::HeldForOperation& held)
{
    KoDbObjectId sourceBlockId;
    if (const Tarn::ErrorStatus status =
            findInsertedBlock(destination, source, sourceBlockName, destinationName, sourceBlockId);
        status != Tarn::eOk)
        return status;
    KoDbImpDatabase& to = *KoDbImpDatabase::of(&destination);
    KoDbImpDatabase& from = *KoDbImpDatabase::of(source);

    const KoDbBlockCloneReactorScope blockReactors;
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    sendBeginInsert(events, destination, destinationName, transform, source);
    auto fail = [&](KoDbIdMapping* map, Tarn::ErrorStatus status) {
        if (map)
            from.abortDeepClone(*map);
        if (events)
            events->sendAbortInsert(&destination);
        return status;
    };
    if (held.holds())
        return fail(nullptr, Tarn::eVetoed);
    KoDbIdMapping idMap;
    Tarn::ErrorStatus status =
        from.beginDeepClone(idMap, keepSource ? KoDb::kCloneInsertCopy : KoDb::kCloneInsert, source, &destination);
    if (status != Tarn::eOk)
        return fail(nullptr, status);
    std::vector<KoDbObjectId> replacedBlocks;
    // A named insert of a block that is not a space makes that block anew under the destination's name.
    const bool insertsABlock = destinationName && sourceBlockName && !isModelSpaceName(sourceBlockName) &&
                               !startsWithPaperSpace(sourceBlockName);
    status =
        mergeSymbolTables(destination, *source, idMap, replacedBlocks, insertsABlock ? sourceBlockId : KoDbObjectId());
    if (status == Tarn::eOk)
        status = mergeStandardDictionaries(destination, idMap, *source);
    std::vector<KoDbObjectId> sourceEntities;
    if (status == Tarn::eOk)
        status = entitiesOfBlock(sourceBlockId, sourceEntities);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status != Tarn::eOk)
        return fail(&idMap, status);

    InsertTarget target;
    bool prepared = false;
    status = cloneSourceEntities(destination, destinationName, sourceBlockId, sourceEntities, idMap, target, prepared);
    // What names the inserted block names the new one.
    if (status == Tarn::eOk && insertsABlock)
        (void)idMap.assign(KoDbIdPair(sourceBlockId, target.block, false, false, true));
    // The source block maps to the block that took its entities: the named block, else the destination's space.
    if (status == Tarn::eOk)
        kodbiAddBlockInfo(sourceBlockId, destinationName ? target.block : destination.currentSpaceId());
    if (status == Tarn::eOk && events)
        events->sendOtherInsert(&destination, idMap, source);
    if (status == Tarn::eOk && held.holds())
        status = Tarn::eVetoed;
    if (status != Tarn::eOk) {
        // A block that the insert made goes before the clone is aborted where its preparation failed, after it
        // where the cloning did.
        if (!prepared && target.made)
            eraseNewBlock(target.block);
        (void)fail(&idMap, status);
        if (prepared && target.made)
            eraseNewBlock(target.block);
        return status;
    }

    status = from.endDeepClone(idMap, true);
    if (status != Tarn::eOk) {
        if (events)
            events->sendAbortInsert(&destination);
        if (target.made)
            eraseNewBlock(target.block);
        return status;
    }
    // The clone stands: what its end could not complete is answered once the insert is done.
    const Tarn::ErrorStatus incomplete = takeDrcReplaceFailure(idMap);
    const std::vector<KoDbObjectId> clones = clonesOf(sourceEntities, idMap);

    if (destinationName) {
        // The old contents of a redefined block go now, with its description, icon and units.
        if (!target.made)
            clearRedefinedBlock(target.block, target.oldEntities);
        placeInBlock(*source, sourceBlockName, sourceBlockId, clones, idMap, replacedBlocks, target.block);
        if (blockId)
            *blockId = target.block;
    } else {
        status = kodbiPlaceInsertedEntities(destination, to, clones);
        if (status != Tarn::eOk) {
            if (events)
                events->sendAbortInsert(&destination);
            return status;
        }
        transformClones(clones, transform);
    }
    announceInsert(events, destination, target);
    return incomplete;
}

// An exception of the host's before the clones are translated takes the insert back, as a failure would; one after
// leaves the insert done. Either goes on afterwards.
Tarn::ErrorStatus insertDatabase(KoDbDatabase& destination, KoDbObjectId* blockId, const char16_t* destinationName,
                                 const KoGeMatrix3d& transform, KoDbDatabase* source, bool keepSource,
                                 const char16_t* sourceBlockName)
{
    kodb::HeldForOperation held;
    const Tarn::ErrorStatus status =
        insertHolding(destination, blockId, destinationName, transform, source, keepSource, sourceBlockName, held);
    held.rethrow();
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::insert(KoDbObjectId& blockId, const char16_t* blockName, KoDbDatabase* source,
                                       bool preserveSourceDatabase)
{
    return insert(blockId, kodbModelSpaceName, blockName, source, preserveSourceDatabase);
}

Tarn::ErrorStatus KoDbDatabase::insert(KoDbObjectId& blockId, const char16_t* sourceBlockName,
                                       const char16_t* destinationBlockName, KoDbDatabase* source,
                                       bool preserveSourceDatabase)
{
    // A block needs a name: an empty one would make a block that no file can hold.
    if (!sourceBlockName || !destinationBlockName || !*destinationBlockName)
        return Tarn::eInvalidInput;
    return insertDatabase(*this, &blockId, destinationBlockName, KoGeMatrix3d::kIdentity, source,
                          preserveSourceDatabase, sourceBlockName);
}

Tarn::ErrorStatus KoDbDatabase::insert(const KoGeMatrix3d& transform, KoDbDatabase* source, bool preserveSourceDatabase)
{
    return insertDatabase(*this, nullptr, nullptr, transform, source, preserveSourceDatabase, kodbModelSpaceName);
}
