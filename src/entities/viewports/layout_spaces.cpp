// Layouts and the blocks and viewports of their spaces: making, copying and switching layouts, and handing the
// paper-space state over from one layout to the next. The layout manager declares these; they live here, above the
// blocks, symbol tables and viewports that they work with.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/groups/group_records.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/views/vx_table.h>

#include "blocks/records/block_table/block_table_imp.h"
#include "database/core/database_imp.h"
#include "entities/viewports/viewport_imp.h"
#include "objects/layouts/layout_imp.h"
#include "objects/layouts/layout_manager_imp.h"

#include <memory>
#include <string>
#include <utility>

namespace kodb {

KoDbObjectId layoutOfBlock(KoDbObjectId block)
{
    KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
    return record.status() == Tarn::eOk ? record->getLayoutId() : KoDbObjectId::kNull;
}

// The viewport of a record of the viewport-entity table; null when the record does not open.
KoDbObjectId viewportOfRecord(KoDbObjectId recordId)
{
    if (recordId.isNull() || !recordId.isValid())
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbVXTableRecord> record(recordId, KoDb::kForRead, true);
    return record.status() == Tarn::eOk ? record->viewportId() : KoDbObjectId::kNull;
}

namespace {

// The record of a viewport; null for none.
KoDbObjectId recordOfViewport(KoDbObjectId viewportId)
{
    if (viewportId.isNull() || !viewportId.isValid() || viewportId.isErased())
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
    return viewport.status() == Tarn::eOk ? viewport->viewportImp()->vxTableRecord() : KoDbObjectId::kNull;
}

} // namespace

void handOverPaperSpace(KoDbObjectId formerLayout, KoDbObjectId nextLayout)
{
    KoDbDatabase* database = formerLayout.isNull() ? nextLayout.database() : formerLayout.database();
    KoDbHeader* header = database ? &database->imp()->header() : nullptr;
    {
        KoDbObjectPointer<KoDbLayout> former(formerLayout, KoDb::kForWrite);
        if (former.status() == Tarn::eOk) {
            KoDbImpLayout& imp = *former->layoutImp();
            // The former layout keeps the viewport that was on top, and the table that numbers its viewports.
            if (header) {
                const KoDbObjectId top = viewportOfRecord(header->filedObject(KoDbHeader::FiledObject::kTopViewport));
                if (!top.isNull())
                    imp.setActiveViewport(top);
                if (imp.getVXTable().isNull())
                    imp.setVXTable(header->filedObject(KoDbHeader::FiledObject::kViewportEntityTable));
            }
            imp.saveLayoutSetvars();
            imp.paperState = psps;
        }
    }
    KoDbObjectPointer<KoDbLayout> next(nextLayout, KoDb::kForWrite);
    if (next.status() != Tarn::eOk)
        return;
    KoDbImpLayout& imp = *next->layoutImp();
    imp.restoreLayoutSetvars();
    psps = imp.paperState;
    if (!header)
        return;
    // The new layout's table numbers the viewports from now on; a layout without one gets one for its viewports.
    if (imp.getVXTable().isNull()) {
        auto* table = new KoDbVXTable;
        KoDbObjectId tableId;
        if (database->addKoDbObject(tableId, table) != Tarn::eOk) {
            delete table;
            return;
        }
        auto* first = new KoDbVXTableRecord;
        first->setIsOn(false);
        if (table->add(first) == Tarn::eOk)
            (void)first->close();
        else
            delete first;
        for (const KoDbObjectId viewportId : imp.viewports) {
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
            if (viewport.status() != Tarn::eOk)
                continue;
            auto* record = new KoDbVXTableRecord;
            record->setViewportId(viewportId);
            record->setIsOn(viewport->viewportImp()->wasOn());
            KoDbObjectId recordId;
            if (table->add(recordId, record) != Tarn::eOk) {
                delete record;
                continue;
            }
            (void)record->close();
            viewport->viewportImp()->setVXTableRecordId(recordId);
        }
        (void)table->close();
        imp.setVXTable(tableId);
    }
    KoDbObjectId tableId = imp.getVXTable();
    (void)header->setVXTable(tableId, nullptr);
    header->setFiledObject(KoDbHeader::FiledObject::kTopViewport, recordOfViewport(imp.getActiveViewport()));
}

void restorePaperSpaceState(KoDbObjectId layout)
{
    KoDbObjectPointer<KoDbLayout> restored(layout, KoDb::kForRead);
    if (restored.status() != Tarn::eOk)
        return;
    const KoDbImpLayout& imp = *restored->layoutImp();
    // The document's alias takes the state back; so does the current paper-space state, which the next switch
    // hands to the layout that stops being current.
    *getGlobalsOf(restored->database())->GetModelPaperStateAlias() = imp.paperState;
    psps = imp.paperState;
    // The restored layout's table and top viewport are the header's again.
    KoDbHeader& header = restored->database()->imp()->header();
    KoDbObjectId tableId = imp.getVXTable();
    if (!tableId.isNull())
        (void)header.setVXTable(tableId, nullptr);
    header.setFiledObject(KoDbHeader::FiledObject::kTopViewport, recordOfViewport(imp.getActiveViewport()));
}

Tarn::ErrorStatus switchPaperSpace(KoDbDatabase& database, KoDbObjectId block)
{
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    return table->blockTableImp()->setCurrentPaperSpace(block);
}

Tarn::ErrorStatus checkNewLayoutName(const char16_t* name)
{
    if (!name)
        return Tarn::eRenameInvalidLayoutName;
    const Tarn::ErrorStatus valid = kodb::validateSymbolName(name, 0);
    if (valid != Tarn::eOk)
        return valid;
    if (std::char_traits<char16_t>::length(name) > kodb::kMaxLayoutNameLength)
        return Tarn::eRenameInvalidLayoutName;
    return Tarn::eOk;
}

// A new block for a layout, added to the block table open for write; null and the status on failure.
Tarn::ErrorStatus addLayoutBlock(KoDbBlockTable& table, KoDbObjectId& id)
{
    // The record is this routine's until the table takes it, a thrown shortage among the ways it may not.
    auto record = std::make_unique<KoDbBlockTableRecord>();
    Tarn::ErrorStatus status = record->setName(kodbPaperSpaceName);
    if (status == Tarn::eOk) {
        try {
            status = table.add(id, record.get());
        } catch (...) {
            if (!record->objectId().isNull())
                (void)record.release()->close();
            throw;
        }
    }
    if (status != Tarn::eOk)
        return status;
    return record.release()->close();
}

} // namespace kodb

Tarn::ErrorStatus KoDbLayoutManagerImp::createLayout(const char16_t* name, KoDbObjectId& layoutId,
                                                     KoDbObjectId& blockTableRecordId, KoDbDatabase* database)
{
    layoutId = KoDbObjectId::kNull;
    blockTableRecordId = KoDbObjectId::kNull;
    database = kodb::layoutDatabase(database);
    if (!database)
        return Tarn::eNoDatabase;
    if (countLayouts(database) >= kodb::kMaxLayouts)
        return Tarn::eMaxLayouts;
    const Tarn::ErrorStatus valid = kodb::checkNewLayoutName(name);
    if (valid != Tarn::eOk)
        return valid;
    if (!kodb::layoutNamed(database, name).isNull())
        return Tarn::eDuplicateKey;
    // What a failed step made is erased again, so that a refusal leaves the drawing as it was.
    const auto fail = [&](Tarn::ErrorStatus status) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockTableRecordId, KoDb::kForWrite);
        if (block.status() == Tarn::eOk)
            (void)block->erase();
        layoutId = KoDbObjectId::kNull;
        blockTableRecordId = KoDbObjectId::kNull;
        return status;
    };
    {
        KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForWrite);
        if (table.status() != Tarn::eOk)
            return table.status();
        const Tarn::ErrorStatus added = kodb::addLayoutBlock(*table.object(), blockTableRecordId);
        if (added != Tarn::eOk)
            return fail(added);
    }
    auto* layout = new KoDbLayout;
    Tarn::ErrorStatus status = layout->setLayoutName(name);
    if (status == Tarn::eOk)
        status = layout->addToLayoutDict(database, blockTableRecordId);
    if (layout->objectId().isNull()) {
        delete layout;
        return fail(status == Tarn::eOk ? Tarn::eInvalidInput : status);
    }
    layoutId = layout->objectId();
    const Tarn::ErrorStatus closed = layout->close();
    if (status == Tarn::eOk)
        status = closed;
    if (status != Tarn::eOk)
        return fail(status);
    send<&KoDbLayoutManagerReactor::layoutCreated>(name, layoutId);
    return Tarn::eOk;
}

namespace kodb {

Tarn::ErrorStatus createDefaultLayout(KoDbDatabase& database, std::int32_t index, bool reuse)
{
    KoDbObjectId block;
    if (index <= 1) {
        // The two spaces keep their places in the table; a missing one is made there first.
        KoDbObjectId existing = kodb::spaceBlock(&database, index == 0);
        if (!reuse || existing.isNull() || !existing.isValid() || existing.isErased()) {
            const Tarn::ErrorStatus made = createDefaultSpaceBlocks(database);
            if (made != Tarn::eOk)
                return made;
            existing = kodb::spaceBlock(&database, index == 0);
        }
        block = existing;
    } else {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        if (table.status() != Tarn::eOk)
            return table.status();
        const Tarn::ErrorStatus added = kodb::addLayoutBlock(*table.object(), block);
        if (added != Tarn::eOk)
            return added;
    }
    auto* layout = new KoDbLayout;
    if (index == 0) {
        kodb::PlotValues& values = layout->layoutImp()->values;
        values.modelType = true;
        values.plotType = KoDbPlotSettings::kDisplay;
        values.stdScaleType = KoDbPlotSettings::kScaleToFit;
    }
    layout->layoutImp()->name = defaultLayoutName(index);
    layout->setTabOrder(index);
    const Tarn::ErrorStatus status = layout->addToLayoutDict(&database, block);
    if (layout->objectId().isNull()) {
        delete layout;
        return status;
    }
    const Tarn::ErrorStatus closed = layout->close();
    return status != Tarn::eOk ? status : closed;
}

} // namespace kodb

namespace {

// Closes an object opened here however the routine ends.
struct ClosingObject
{
    void operator()(KoDbObject* object) const { (void)object->close(); }
};

// Erases a block made for a copy that failed, with what it holds.
void eraseClonedBlock(KoDbObjectId& clonedBlock)
{
    if (clonedBlock.isNull())
        return;
    KoDbObjectPointer<KoDbBlockTableRecord> block(clonedBlock, KoDb::kForWrite);
    if (block.status() == Tarn::eOk && !block->isErased())
        (void)block->erase();
    clonedBlock = KoDbObjectId::kNull;
}

// Opens for write, on a locked layer too, each object the map cloned that is of `kind` or derives from it, and hands
// it to `change` with its source's id while it is open; false when a clone does not open or `change` answers false.
template <class Change>
bool changeClones(KoDbIdMapping& idMap, const KoRxClass* kind, Change&& change)
{
    KoDbIdMappingIter pairs(idMap);
    for (pairs.start(); !pairs.done(); pairs.next()) {
        KoDbIdPair cloned;
        if (!pairs.getMap(cloned) || !cloned.isCloned() || cloned.value().isNull())
            continue;
        const KoRxClass* clonedClass = cloned.value().objectClass();
        if (!clonedClass || !clonedClass->isDerivedFrom(kind))
            continue;
        KoDbObject* object = nullptr;
        if (kodbOpenObjectOnLockedLayerForWrite(object, cloned.value(), kind) != Tarn::eOk)
            return false;
        const std::unique_ptr<KoDbObject, ClosingObject> opened(object);
        if (!change(*object, cloned.key()))
            return false;
    }
    return true;
}

// A new layout block that holds clones of a block's entities; false when it cannot be made whole (a block
// made for clones that failed is erased again). An entity that cannot be listed for the clone fails it rather
// than being left out of the copy.
bool cloneIntoNewLayoutBlock(KoDbDatabase* database, KoDbObjectId sourceBlock, KoDbObjectId& clonedBlock,
                             KoDbIdMapping& idMap)
{
    const auto drop = [&]() {
        eraseClonedBlock(clonedBlock);
        return false;
    };
    {
        KoDbObjectPointer<KoDbBlockTable> table(database->blockTableId(), KoDb::kForWrite);
        if (table.status() != Tarn::eOk)
            return false;
        if (kodb::addLayoutBlock(*table.object(), clonedBlock) != Tarn::eOk) {
            (void)table.close();
            return drop();
        }
    }
    KoArray<KoDbObjectId> entities;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(sourceBlock, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return drop();
        KoDbBlockTableRecordIterator* made = nullptr;
        const Tarn::ErrorStatus started = block->newIterator(made);
        const std::unique_ptr<KoDbBlockTableRecordIterator> iterator(made);
        if (started != Tarn::eOk || !iterator)
            return drop();
        bool listed = true;
        for (; listed && !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            listed = iterator->getEntityId(id) == Tarn::eOk && entities.append(id) >= 0;
        }
        if (!listed)
            return drop();
    }
    if (entities.length() > 0 && database->deepCloneObjects(entities, clonedBlock, idMap) != Tarn::eOk)
        return drop();
    // The clones leave the source's groups, whose copies take them in once the layout stands.
    const bool cleaned = changeClones(idMap, KoDbEntity::desc(), [](KoDbObject& object, KoDbObjectId) {
        if (auto* entity = KoDbEntity::cast(&object))
            kodb::cleanItOfAllGroups(*entity);
        return true;
    });
    return cleaned || drop();
}

} // namespace

Tarn::ErrorStatus KoDbLayoutManagerImp::cloneLayout(KoDbLayout* layout, const char16_t* newName,
                                                    std::int32_t newTabOrder, KoDbDatabase* database)
{
    database = kodb::layoutDatabase(database);
    if (!layout || !database)
        return Tarn::eInvalidInput;
    if (!newName)
        return Tarn::eRenameInvalidLayoutName;
    {
        // Without its layout dictionary the copy is refused before anything is told.
        KoDbDictionary* dictionary = nullptr;
        if (database->getLayoutDictionary(dictionary, KoDb::kForRead) != Tarn::eOk)
            return Tarn::eCopyFailed;
        (void)dictionary->close();
    }
    if (!kodb::layoutNamed(database, newName).isNull())
        return Tarn::eCopyNameExists;
    if (countLayouts(database) >= kodb::kMaxLayouts)
        return Tarn::eMaxLayouts;
    const Tarn::ErrorStatus valid = kodb::checkNewLayoutName(newName);
    if (valid != Tarn::eOk)
        return valid;
    if (kodb::isModelSpaceBlock(layout->getBlockTableRecordId()))
        return Tarn::eCopyIsModelSpace;
    const KoDbObjectId sourceId = layout->objectId();
    const KoDbObjectId sourceBlock = layout->getBlockTableRecordId();
    const std::u16string sourceName = layout->getLayoutName() ? layout->getLayoutName() : u"";
    // Only the current paper-space layout lags behind the header; another keeps the values it holds.
    if (sourceBlock == kodb::spaceBlock(database, false) && layout->isWriteEnabled())
        layout->layoutImp()->saveLayoutSetvars();
    {
        // A source block that does not open refuses the copy with its open's status before anything is told. The
        // copy only reads it, so another reader does not stand in its way.
        KoDbObjectPointer<KoDbBlockTableRecord> block(sourceBlock, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
    }
    send<&KoDbLayoutManagerReactor::layoutToBeCopied>(sourceName.c_str(), sourceId);
    const auto fail = [&]() {
        send<&KoDbLayoutManagerReactor::abortLayoutCopied>(sourceName.c_str(), sourceId);
        return Tarn::eCopyFailed;
    };
    // The copy's block is a new layout block that takes clones of the source block's entities. The copy is this
    // routine's until the layout dictionary takes it, and open for write here until it is closed.
    KoDbObjectId clonedBlock;
    std::unique_ptr<KoDbLayout> copy;
    KoDbLayout* openCopy = nullptr;
    KoDbObjectId copyId;
    try {
        KoDbIdMapping idMap;
        if (!cloneIntoNewLayoutBlock(database, sourceBlock, clonedBlock, idMap))
            return fail();
        // A copy that fails from here on leaves no half copy: its block goes with the clones it holds.
        const auto failCopy = [&]() {
            eraseClonedBlock(clonedBlock);
            return fail();
        };
        copy = std::make_unique<KoDbLayout>();
        if (copy->KoDbPlotSettings::copyFrom(layout) != Tarn::eOk)
            return failCopy();
        const KoDbImpLayout& from = *layout->layoutImp();
        KoDbImpLayout& to = *copy->layoutImp();
        to.name = std::u16string(newName);
        to.tabOrder = newTabOrder == 0 ? from.tabOrder : newTabOrder;
        kodb::copyLayoutValues(from, to);
        // Every copied viewport of the block, listed by the source or not, takes its source's layer overrides and
        // leaves the source's view record, on a locked layer too. A clone that cannot be reopened, or whose
        // overrides cannot be copied, fails the copy.
        const bool viewportsCopied =
            changeClones(idMap, KoDbViewport::desc(), [](KoDbObject& object, KoDbObjectId source) {
                auto* viewport = KoDbViewport::cast(&object);
                if (!viewport)
                    return true;
                if (viewport->viewportImp()->copyLayerOverrides(source) != Tarn::eOk)
                    return false;
                viewport->viewportImp()->setVXTableRecordId(KoDbObjectId::kNull);
                return true;
            });
        if (!viewportsCopied)
            return failCopy();
        // The copy lists the viewports the source lists, in its order.
        to.viewports.clear();
        for (const KoDbObjectId source : from.viewports) {
            KoDbIdPair viewportPair(source, KoDbObjectId::kNull, false, false, false);
            if (idMap.compute(viewportPair) && viewportPair.isCloned() && !viewportPair.value().isNull())
                to.viewports.push_back(viewportPair.value());
        }
        const Tarn::ErrorStatus added = copy->addToLayoutDict(database, clonedBlock);
        if (copy->objectId().isNull())
            return failCopy();
        openCopy = copy.release();
        copyId = openCopy->objectId();
        if (added != Tarn::eOk) {
            (void)openCopy->erase();
            (void)std::exchange(openCopy, nullptr)->close();
            return failCopy();
        }
        (void)std::exchange(openCopy, nullptr)->close();
        group_copy(idMap, true);
        send<&KoDbLayoutManagerReactor::layoutCopied>(sourceName.c_str(), sourceId, newName, copyId);
    } catch (...) {
        // A thrown shortage leaves no half copy either, and the copy's end is told before the throw goes on.
        try {
            if (copy && !copy->objectId().isNull())
                openCopy = copy.release();
            if (openCopy) {
                (void)openCopy->erase();
                (void)std::exchange(openCopy, nullptr)->close();
            } else if (!copyId.isNull()) {
                KoDbObjectPointer<KoDbLayout> made(copyId, KoDb::kForWrite);
                if (made.status() == Tarn::eOk)
                    (void)made->erase();
            }
            eraseClonedBlock(clonedBlock);
        } catch (...) {
        }
        (void)fail();
        throw;
    }
    return Tarn::eOk;
}
