// When a table lays itself out again and rewrites its block: once per close after a change, when asked, when its
// style changes and, outside a drawing, when it is drawn. Erasing, the style's reactor and drawing live here too.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/data/table_iterator.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/entities/mtext.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_imp.h"

#include <algorithm>

Tarn::ErrorStatus KoDbImpTable::recompute(bool force)
{
    if ((!force && hasState(KoDbTable::kRegenSuppressed)) || hasState(KoDbTable::kRegenerating))
        return Tarn::eOk;
    setState(KoDbTable::kRegenerating, true);
    Tarn::ErrorStatus status = Tarn::eOk;
    KoDbTable& t = *table();
    if (hasState(KoDbTable::kSkipNextRegen)) {
        setState(KoDbTable::kSkipNextRegen, false);
    } else {
        bool go = force;
        if (force) {
            markAllCellsChanged();
        } else {
            const bool graphics = hasTableFlag(KoDbTable::kRegenRequested) || t.isModifiedGraphics();
            go = (graphics && !t.isErased() && !t.isUndoing() && t.isReallyClosing()) ||
                 hasTableFlag(KoDbTable::kContentChanged);
        }
        if (go && t.isWriteEnabled())
            status = regenerate(t.database() != nullptr, kFullGeneration);
        if (force)
            setState(KoDbTable::kRegenSuppressed, false);
    }
    setTableFlag(KoDbTable::kRegenRequested, false);
    setState(KoDbTable::kRegenerating, false);
    return status;
}

Tarn::ErrorStatus KoDbImpTable::regenerate(bool withDatabase, std::uint32_t mode)
{
    KoDbTable& t = *table();
    KoDbDatabase* db = t.database();
    withDatabase = withDatabase && db;
    const bool loaded = withDatabase && blockId().isValid() && hasTableFlag(KoDbTable::kBlockGenerated);
    if (withDatabase && !loaded) {
        KoDbObjectPointer<KoDbBlockTable> blocks(db->blockTableId(), KoDb::kForWrite);
        if (blocks.status() != Tarn::eOk) {
            markChanged();
            return blocks.status();
        }
    }
    if (!withDatabase && hasTableFlag(KoDbTable::kNewTable)) {
        markAllCellsChanged();
        mode = kFullGeneration;
    }
    if (loaded)
        (void)loadBlockIntoPool();
    else
        pool.resetPool();
    blockTextFields.clear();
    (void)generationPass(mode, withDatabase);
    // What is generated in memory stands where the table stood then; a draw moves it to where the table is.
    if (!withDatabase)
        lastGenerationPosition = tablePosition();
    if (withDatabase) {
        const Tarn::ErrorStatus written = writeTableBlock();
        settleKeptFieldDictionaries();
        if (written == Tarn::eOk || loaded)
            pool.releasePool(false);
        if (written != Tarn::eOk) {
            // The block still shows the old table: the next close tries again.
            markChanged();
            return written;
        }
    }
    setTableFlag(KoDbTable::kContentChanged | KoDbTable::kNewTable, false);
    keepSubSelectionInside();
    return Tarn::eOk;
}

bool KoDbImpTable::generationPass(std::uint32_t mode, bool withDatabase)
{
    if (mode & kContents) {
        // A content with formulas evaluates them once before the first cell that must be measured again.
        const bool formulas = (mContentImp->contentFlags & KoDbImpLinkedTableData::kHasFieldContent) != 0;
        for (std::int32_t row = 0; formulas && row < rows(); ++row)
            for (std::int32_t column = 0; column < columns(); ++column)
                if (KoTableCell* record = cell(row, column); record && (record->layout().state & 1) == 0) {
                    (void)mContent->evaluateFormula();
                    row = rows();
                    break;
                }
        (void)layoutTable();
    }
    (void)computeFragments();
    if ((mode & kGrid) && hasTableFlag(KoDbTable::kBlockGenerated) && !pool.entries(KoTableEntityPool::kLine).empty()) {
        bool current = true;
        for (std::int32_t row = 0; row < rows() && current; ++row)
            for (std::int32_t column = 0; column < columns() && current; ++column)
                current = (cellLayout(row, column).state & 4) != 0;
        if (current && pool.keepGridLines() == Tarn::eOk)
            mode &= ~kGrid;
    }
    // Every edge of the whole table once, for the grids of all fragments.
    kodb::tabledata::GridFormatMap grid;
    if (mode & kGrid)
        (void)kodb::tabledata::fillGridFormatMap(*mContent, fullRange(), grid);
    gridFormats = &grid;
    for (std::size_t fragment = 0; fragment < fragments.size(); ++fragment) {
        if (mode & kContents)
            (void)generateFragmentContents(static_cast<std::int32_t>(fragment), withDatabase);
        if (mode & kGrid)
            (void)generateFragmentGrid(static_cast<std::int32_t>(fragment));
    }
    gridFormats = nullptr;
    if (mode & kGrid) {
        double width = 0.0;
        double height = 0.0;
        (void)indicatorSizes(width, height);
    }
    if (mode & kGrid)
        for (std::int32_t row = 0; row < rows(); ++row)
            for (std::int32_t column = 0; column < columns(); ++column)
                if (KoTableCell* record = cell(row, column); record && record->hasLayout())
                    (void)record->setLayoutState(4, false);
    // What a read kept of the table for older releases is out of date now; nothing else names it.
    releaseKeptCopies();
    return true;
}

void KoDbImpTable::keepSubSelectionInside()
{
    if (!KoCellRanges::isValid(subSelection))
        return;
    const KoCellRange clipped = KoCellRanges::intersection(subSelection, fullRange());
    if (!KoCellRanges::isValid(clipped))
        subSelection = KoCellRange{rows() - 1, 0, rows() - 1, 0};
    else if (clipped != subSelection)
        subSelection = clipped;
}

void KoDbImpTable::setOverlayState(std::uint32_t mask, bool on, bool queue)
{
    setState(mask, on);
    if (!queue || !table()->database())
        return;
    // The overlay shows or goes, or shows another range: the host draws the table again.
    const bool wanted = hasState(KoDbTable::kInPlaceEdit | KoDbTable::kHighlighted | KoDbTable::kSubSelectionStored);
    if (wanted != hasState(KoDbTable::kIndicatorsDrawn) || drawnSubSelection != subSelection) {
        const KoDbObjectId id = table()->objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
}

// The indicator bars are as high as the tallest text of the lowest row with its margins, and as wide as "888".
Tarn::ErrorStatus KoDbImpTable::indicatorSizes(double& width, double& height)
{
    KoDbDatabase* db = table()->database();
    if (!db)
        return Tarn::eNoDatabase;
    if (indicatorWidth == 0.0 || indicatorHeight == 0.0) {
        KoDbObjectId style = db->textstyle();
        if (KoDbObjectPointer<KoDbTableStyle> tableStyle(mContent->tableStyleId(), KoDb::kForRead);
            tableStyle.status() == Tarn::eOk)
            style = tableStyle->textStyle(static_cast<std::int32_t>(KoDb::kHeaderRow));
        std::int32_t lowest = -1;
        for (std::int32_t row = 0; row < rows(); ++row)
            if (lowest < 0 || mContent->rowHeight(row) < mContent->rowHeight(lowest))
                lowest = row;
        double h = 0.0;
        for (std::int32_t column = 0; lowest >= 0 && column < columns(); ++column)
            h = std::max(h, mContent->textHeight(lowest, column, 0));
        indicatorHeight = h + 2.0 * mContent->margin(-1, -1, KoDb::kCellMarginTop);
        KoDbMText& m = *measurer;
        m.setDatabaseDefaults(db);
        if (style.isValid())
            (void)m.setTextStyle(style);
        (void)m.setContents(u"888");
        (void)m.setWidth(0.0);
        if (h > 0.0)
            (void)m.setTextHeight(h);
        (void)m.setDirection(mDirection);
        indicatorWidth = m.actualWidth() + 2.0 * mContent->margin(-1, -1, KoDb::kCellMarginLeft);
        indicatorContentHeight = h;
    }
    width = indicatorWidth;
    height = indicatorHeight;
    return Tarn::eOk;
}

// The public controls.

Tarn::ErrorStatus KoDbTable::recomputeTableBlock(bool force)
{
    assertWriteEnabled(0, 1);
    return tableImp()->recompute(force);
}

Tarn::ErrorStatus KoDbTable::generateLayout()
{
    assertWriteEnabled(0, 1);
    return tableImp()->regenerate(false, KoDbImpTable::kFullGeneration);
}

void KoDbTable::suppressRegenerateTable(bool suppress)
{
    assertWriteEnabled(0, 1);
    KoDbImpTable& t = *tableImp();
    t.recordUndo(KoDbImpTable::kUndoStateFlags);
    t.setState(kRegenSuppressed, suppress);
    if (!suppress)
        t.markChanged();
}

bool KoDbTable::isRegenerateTableSuppressed() const
{
    assertReadEnabled();
    return tableImp()->hasState(kRegenSuppressed);
}

void KoDbTable::setRegen()
{
    assertWriteEnabled(0, 1);
    tableImp()->setTableFlag(kRegenRequested, true);
}

// Closing: a changed table rebuilds its block, and a table in a drawing follows its style.
Tarn::ErrorStatus KoDbTable::subClose()
{
    KoDbImpTable& t = *tableImp();
    if (!isErased()) {
        t.setTableFlag(kNewTable, false);
        if (t.content()->tableStyleId().isNull() && isWriteEnabled())
            if (KoDbDatabase* db = t.drawing(); db && db->tablestyle().isValid())
                (void)t.contentImp()->setTableStyleId(db->tablestyle(), 8);
        const KoDbObjectId styleId = t.content()->tableStyleId();
        if (styleId.isValid()) {
            if (!t.hasTableFlag(kStyleReactor) && !isNotifyEnabled() && !objectId().isNull() && isWriteEnabled()) {
                KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
                if (style.status() == Tarn::eOk) {
                    style->addPersistentReactor(objectId());
                    t.setTableFlag(kStyleReactor, true);
                }
            }
            if (!t.hasTableFlag(kUpdatingFromStyle) && !isNotifyEnabled() && isWriteEnabled())
                (void)t.recompute(false);
        } else if (isWriteEnabled() && !isNotifyEnabled() && t.hasTableFlag(kContentChanged)) {
            // A table with no style anywhere still shows what it holds.
            (void)t.recompute(false);
        }
    }
    return KoDbBlockReference::subClose();
}

void KoDbTable::modified(const KoDbObject* object)
{
    KoDbImpTable& t = *tableImp();
    if (isErased() || !object || object->objectId() != t.content()->tableStyleId())
        return;
    const KoDbTableStyle* style = KoDbTableStyle::cast(object);
    if (!style || (style->bitFlags() & KoDbTableStyle::kChanged) == 0)
        return;
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    t.contentImp()->refreshAllInheritance();
    t.markAllCellsChanged();
    (void)t.recompute(true);
    t.setTableFlag(kUpdatingFromStyle, true);
    (void)downgradeToNotify(wasWritable);
    t.setTableFlag(kUpdatingFromStyle, false);
}

namespace {

// The fields of the cells belong to the table as a field's children belong to their field: they go with it and
// come back with it, so that none is left live, and saved, under an erased table. Only a field that the table owns
// goes: a cell of a damaged drawing may name another's.
void eraseCellFields(const KoDbTable& table, KoDbImpTableContent& content, bool erasing)
{
    std::vector<KoDbObjectId> fields;
    (void)content.collectTableFields(fields, nullptr, nullptr);
    for (const KoDbObjectId& id : fields) {
        if (id.isNull())
            continue;
        KoDbObjectPointer<KoDbField> field(id, KoDb::kForWrite, true);
        if (field.status() == Tarn::eOk && field->ownerId() == table.objectId())
            (void)field->erase(erasing);
    }
}

} // namespace

// Erasing takes the anonymous block along when no other reference shows it, and the fields of the cells. An undo
// plays back each field's own erase.
Tarn::ErrorStatus KoDbTable::subErase(bool erasing)
{
    KoDbImpTable& t = *tableImp();
    const KoDbObjectId styleId = t.content()->tableStyleId();
    if (styleId.isValid() && !objectId().isNull()) {
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        if (style.status() == Tarn::eOk) {
            if (erasing)
                (void)style->removePersistentReactor(objectId());
            else
                style->addPersistentReactor(objectId());
        }
    }
    t.setTableFlag(kStyleReactor, !erasing);
    if (const KoDbObjectId block = blockTableRecord(); block.isValid()) {
        KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForWrite, true);
        if (record.status() == Tarn::eOk) {
            KoArray<KoDbObjectId> references;
            (void)record->getBlockReferenceIds(references);
            const bool onlyThis =
                references.length() == 0 || (references.length() == 1 && references.at(0) == objectId());
            if (!erasing || onlyThis)
                (void)record->erase(erasing);
        }
    }
    if (!erasing)
        t.setState(kHighlighted | kSubSelectionStored | kIndicatorsDrawn, false);
    (void)t.content()->erase(erasing);
    if (database() && !isKoDbObjectIdsInFlux() && !imp()->isUndoing())
        eraseCellFields(*this, *t.contentImp(), erasing);
    return KoDbBlockReference::subErase(erasing);
}

// Drawing: a changed table outside a drawing first builds its graphics in memory; the drawing itself follows.

bool KoDbImpTable::drawTable(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    KoGiCommonDraw* draw = worldDraw ? static_cast<KoGiCommonDraw*>(worldDraw) : viewportDraw;
    if (!draw)
        return false;
    KoDbTable& t = *table();
    if (t.isWriteEnabled() && hasTableFlag(KoDbTable::kContentChanged) && !t.database()) {
        if (regenerate(false, rows() > 0 && draw->isDragging() ? kGrid : kFullGeneration) != Tarn::eOk)
            return false;
    }
    if (draw->isDragging() && hasState(KoDbTable::kDragRedrawOff))
        return true;
    KoDbDatabase* db = draw->context() ? draw->context()->database() : nullptr;
    if (!db)
        db = drawing();
    KoDbObjectContextManager* contexts = db ? db->objectContextManager() : nullptr;
    if (!contexts || !contexts->contextCollection(u"KODB_ANNOTATIONSCALES"))
        return false;
    return drawRepresentations(worldDraw, viewportDraw, db);
}
