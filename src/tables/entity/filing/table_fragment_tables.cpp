// A broken table as a program that knows no breaks sees it: one table per fragment, each with the label rows;
// reading such a drawing back joins them again. Beside it, what a read takes back from the kept copy when that
// program saved the drawing last, cell by cell where it left the cells alone.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/values/value.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/entity/table_geometry.h>
#include <kodb/tables/styles/table_style.h>

#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_records.h"
#include "tables/entity/table_imp.h"
#include "text/attributes/attribute_imp.h"

#include <cmath>

namespace {

// The cell state of a changed cell that the copy has merged.
constexpr std::uint32_t kChangedMergedCellState = 12;
// The grid properties that the older cell keeps no room for: line style, linetype and double-line spacing.
constexpr std::uint32_t kOlderLostGridProperties = 37;
// The break option of fragments placed by hand.
constexpr std::uint32_t kManualPositions = 8;

// Two cells look alike to a program that knows the older table model only.
bool sameCell(const KoDbTableContent& a, std::int32_t ra, const KoDbTableContent& b, std::int32_t rb,
              std::int32_t column)
{
    // Content type and checksum settle the matter for cells that hold no block. A block cell must
    // also match in block id, scale, rotation and auto-scale, all taken from content 0.
    const KoDb::CellContentType type = a.contentType(ra, column);
    if (type != b.contentType(rb, column) ||
        !sameTableChecksum(tableCellChecksum(a, ra, column), tableCellChecksum(b, rb, column)))
        return false;
    if (type != KoDb::kCellContentTypeBlock)
        return true;
    return a.getBlockTableRecordId(ra, column, 0) == b.getBlockTableRecordId(rb, column, 0) &&
           sameTableChecksum(a.scale(ra, column, 0), b.scale(rb, column, 0)) &&
           sameTableChecksum(a.rotation(ra, column, 0), b.rotation(rb, column, 0)) &&
           a.isAutoScale(ra, column, 0) == b.isAutoScale(rb, column, 0);
}

// A multiline attribute or attribute definition in the single-line form of the older program.
void prepareAttributeForOlderRelease(KoDbEntity* entity)
{
    // The lookup gives null for an entity that is no attribute, so callers may pass what they
    // collected without sorting it first. Erased and single-line attributes are left as they are.
    KoDbImpAttribute* attribute = kodb::attributes::implementationOf(entity);
    if (attribute && attribute->isMultiline() && !entity->isErased())
        (void)kodb::attributes::decomposeForOlderFormat(*attribute);
}

// Best effort: a table that can't be opened for write is passed over and the rest are still
// erased.
void eraseTables(const std::vector<KoDbObjectId>& ids)
{
    for (const KoDbObjectId& id : ids) {
        KoDbObjectPointer<KoDbTable> made(id, KoDb::kForWrite);
        if (made.status() == Tarn::eOk)
            (void)made->erase();
    }
}

} // namespace

// Splitting for the save.

Tarn::ErrorStatus KoDbImpTable::splitIntoFragmentTables(std::vector<KoDbObjectId>& pieces)
{
    // The list must start empty, because a failure below erases every table in it.
    pieces.clear();
    // A table without breaks has nothing to split and is left untouched.
    if (!breaks)
        return Tarn::eNotApplicable;
    KoDbTable& t = *table();
    KoDbDatabase* database = t.database();
    // Fragment 0 stays in this table, so the clones start at 1. They are all made before this
    // table loses rows, since each one is cut from a copy of the whole table.
    for (std::size_t k = 1; k < fragments.size(); ++k) {
        const Tarn::ErrorStatus status =
            database ? splitFragment(static_cast<std::int32_t>(k), pieces) : Tarn::eNoDatabase;
        if (status != Tarn::eOk) {
            // All or nothing: when one fragment fails, the clones made so far are erased and this
            // table still has its rows and breaks.
            eraseTables(pieces);
            pieces.clear();
            return status;
        }
    }
    // With no fragments the loop above made no clones, so nothing has to be undone here.
    if (fragments.empty())
        return Tarn::eNullPtr;
    // The table keeps its top label rows, its first fragment's rows and its bottom label rows.
    const std::int32_t after = fragments.front().lastRow + 1;
    // With 20 rows, one bottom label row and a first fragment ending at row 7, after is 8 and
    // bottom is 19. Rows 8 to 18 are deleted, and rows 0 to 7 and the label row remain.
    const std::int32_t bottom = rows() - bottomLabelRows();
    // Field translation is off while rows are deleted, and the earlier setting is put back
    // afterwards.
    const bool translating = kodbEnableFieldTranslation(&t, false);
    // When the first fragment already reaches the bottom labels, the two are equal and no rows go.
    if (bottom > after)
        (void)t.deleteRows(after, bottom - after);
    (void)kodbEnableFieldTranslation(&t, translating);
    // What the older program shows of this table is now its first fragment alone.
    breaks.reset();
    // Breaks and fragments have to be gone before the regeneration, so that the table is built as
    // one unbroken piece.
    fragments.clear();
    (void)regenerate(true, kFullGeneration);
    return Tarn::eOk;
}

// Makes the table for fragment k, which must be 1 or higher, by cloning the whole table into model
// space and deleting the rows that belong to other fragments. The clone's id enters pieces as soon
// as it is known, so the caller can erase a clone that a later step gave up on.
Tarn::ErrorStatus KoDbImpTable::splitFragment(std::int32_t k, std::vector<KoDbObjectId>& pieces)
{
    KoDbTable& t = *table();
    KoDbDatabase* database = t.database();
    KoDbObjectId modelSpace;
    {
        // The inner scope closes the block table again before the deep clone starts.
        const KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForRead);
        if (blocks.status() != Tarn::eOk)
            return blocks.status();
        modelSpace = blocks->modelSpaceId();
    }
    // The table is cloned while open for read. If the caller had it open for write, it is
    // downgraded for the clone and upgraded straight after.
    const bool wasWrite = t.isWriteEnabled();
    if (wasWrite && t.downgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForWrite;
    KoDbIdMapping map;
    KoArray<KoDbObjectId> ids(0, 1);
    ids.append(t.objectId());
    const Tarn::ErrorStatus cloned = database->deepCloneObjects(ids, modelSpace, map);
    // Write access is taken back before the clone's status is looked at, so a failed clone also
    // returns with the table open as the caller had it.
    if (wasWrite && t.upgradeOpen() != Tarn::eOk)
        return Tarn::eNotOpenForRead;
    if (cloned != Tarn::eOk)
        return cloned;
    // The mapping is searched by the source id, and compute fills in the id of the clone. A pair
    // that was not cloned or has no value counts as a failure.
    KoDbIdPair pair(t.objectId(), KoDbObjectId(), false, false, false);
    if (!map.compute(pair) || !pair.isCloned() || pair.value().isNull())
        return Tarn::eNullObjectId;
    // Listed before it is opened: from here on, an error return leaves the erasing to
    // splitIntoFragmentTables.
    pieces.push_back(pair.value());
    KoDbObjectPointer<KoDbTable> clone(pair.value(), KoDb::kForWrite);
    if (clone.status() != Tarn::eOk)
        return clone.status();
    if (static_cast<std::size_t>(k) >= fragments.size())
        return Tarn::eNullPtr;
    // The fragment belongs to this table and not to the clone, so it stays valid when the clone's
    // own fragments are cleared below.
    const KoTableFragment& fragment = fragments[static_cast<std::size_t>(k)];
    KoDbImpTable& c = *KoDbImpTable::of(clone.object());
    (void)clone->KoDbBlockReference::setPosition(tablePosition() + fragment.offset);
    (void)kodbEnableFieldTranslation(clone.object(), false);
    // The rows below the fragment go first, because deleting those above would shift the
    // fragment's row numbers. Take 20 rows, one label row at each end and a fragment of rows 8 to
    // 13: rows 14 to 18 are deleted, then rows 1 to 7. The clone keeps 8 rows: label, six rows,
    // label.
    const std::int32_t bottom = c.rows() - bottomLabelRows();
    if (bottom > fragment.lastRow + 1)
        (void)clone->deleteRows(fragment.lastRow + 1, bottom - fragment.lastRow - 1);
    // The top label rows stay, so deletion starts just below them. A fragment that begins right
    // there needs no cut.
    if (fragment.firstRow > topLabelRows())
        (void)clone->deleteRows(topLabelRows(), fragment.firstRow - topLabelRows());
    (void)kodbEnableFieldTranslation(clone.object(), true);
    // The clone becomes a plain table: its fragments and breaks are dropped before its block is
    // computed again.
    c.fragments.clear();
    c.breaks.reset();
    (void)clone->recomputeTableBlock(true);
    return Tarn::eOk;
}

// Joining after a read.

Tarn::ErrorStatus KoDbImpTable::joinFragmentTables(const std::vector<KoDbObjectId>& pieces, bool allManual)
{
    // Joining needs the breaks and the fragments still in place, since the positions of the pieces
    // are checked against them and stored in them.
    if (!breaks)
        return Tarn::eInvalidInput;
    KoDbTable& t = *table();
    // The pieces must come in fragment order: piece k belongs to fragment k + 1, and its rows are
    // added below those of the piece before.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        KoDbObjectPointer<KoDbTable> piece(pieces[k], KoDb::kForRead);
        if (piece.status() != Tarn::eOk)
            return piece.status();
        const std::size_t index = k + 1;
        if (index >= fragments.size())
            return Tarn::eNullObjectPointer;
        // The offset is measured from this table's position, as splitFragment applied it.
        const KoGeVector3d offset = piece->position() - tablePosition();
        // A piece that still lies where its fragment was placed keeps its settings. One that was
        // moved, or any piece when allManual is set, has its present offset stored and turns on
        // manual positions for the whole table.
        if (allManual || !piece->position().isEqualTo(tablePosition() + fragments[index].offset)) {
            KoTableBreakSettings* settings = fragmentSettings(static_cast<std::int32_t>(index), true);
            if (settings) {
                settings->offset = offset;
                settings->flags |= 1u;
            }
            breaks->options |= kManualPositions;
        }
        // The label rows are left out, as this table has its own. A piece of 8 rows with one label
        // row at each end gives first 1, last 7 and a count of 6.
        const KoDbImpTable& p = *KoDbImpTable::of(piece.object());
        const std::int32_t first = topLabelRows();
        const std::int32_t last = p.rows() - bottomLabelRows();
        // A piece of label rows alone adds no rows, though its position has been taken over above.
        if (last <= first)
            continue;
        // New rows go in just above the bottom labels. With 9 rows and one bottom label, the first
        // piece goes in at row 8; after its 6 rows the next one goes in at row 14.
        const std::int32_t at = rows() - bottomLabelRows();
        const std::int32_t count = last - first;
        if (const Tarn::ErrorStatus status = t.insertRows(at, p.mContent->rowHeight(first), count); status != Tarn::eOk)
            return status;
        // The insertion gave all new rows the height of the piece's first row; here each row gets
        // its own.
        for (std::int32_t i = 0; i < count; ++i)
            (void)mContentImp->setRowHeight(at + i, p.mContent->rowHeight(first + i), true);
        // Widths come from each piece in turn, so the last piece that added rows decides them.
        for (std::int32_t column = 0; column < std::min(columns(), p.columns()); ++column)
            (void)mContentImp->setColumnWidth(column, p.mContent->columnWidth(column), true);
        // Cell ranges include their last row and column, hence the minus one. Both ranges have the
        // same size, so cells are copied one to one.
        const KoCellRange from{first, 0, last - 1, p.columns() - 1};
        const KoCellRange to{at, 0, at + count - 1, p.columns() - 1};
        if (const Tarn::ErrorStatus status = mContent->copyFrom(
                p.mContent.get(), static_cast<KoDb::TableCopyOption>(KoDb::kTableCopyForceContentCopy), from, to,
                nullptr);
            status != Tarn::eOk)
            return status;
        markChanged();
    }
    return Tarn::eOk;
}

// Tells whether the pieces can still be joined: same style, columns, flow, direction, scale and
// rotation, the expected row counts and unchanged label rows. Cells between the labels and the
// position of a piece are not compared, so edits there and moved pieces do not prevent a join.
bool KoDbImpTable::fragmentTablesAgree(const std::vector<KoDbObjectId>& pieces) const
{
    const std::int32_t top = topLabelRows();
    const std::int32_t bottom = bottomLabelRows();
    // With fewer rows than labels, the top and bottom label rows would overlap and the comparisons
    // below would mean nothing.
    if (top + bottom > rows())
        return false;
    if (pieces.empty())
        return true;
    // This table must hold its first fragment alone, so the check has to run before any piece is
    // joined. A first fragment of rows 1 to 7 with one label row at each end calls for 9 rows.
    if (fragments.empty() || rows() != fragments[0].lastRow - fragments[0].firstRow + 1 + top + bottom)
        return false;
    const KoDbTable& t = *table();
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        KoDbObjectPointer<KoDbTable> piece(pieces[k], KoDb::kForRead);
        if (piece.status() != Tarn::eOk)
            return false;
        const KoDbImpTable& p = *KoDbImpTable::of(piece.object());
        // The style id may not be in the piece's content yet; a null id is then looked up in its
        // pending data.
        KoDbObjectId styleId = p.mContent->tableStyleId();
        if (styleId.isNull() && p.pending)
            styleId = p.pending->tableStyle;
        if (styleId != mContent->tableStyleId() || p.columns() != columns() ||
            p.mContent->flowDirection() != mContent->flowDirection() || !p.mDirection.isEqualTo(mDirection) ||
            !piece->scaleFactors().isEqualTo(t.scaleFactors()) || piece->rotation() != t.rotation())
            return false;
        const std::size_t index = k + 1;
        if (index >= fragments.size())
            return false;
        // A row added to or removed from a piece shows up here and rules out the join.
        if (p.rows() != fragments[index].lastRow - fragments[index].firstRow + 1 + top + bottom)
            return false;
        for (std::int32_t row = 0; row < top; ++row)
            for (std::int32_t column = 0; column < columns(); ++column)
                if (!sameCell(*mContent, row, *p.mContent, row, column))
                    return false;
        // Bottom labels are matched from the end, because the tables differ in length: with 9 rows
        // here and 8 in the piece, row 8 is compared with row 7.
        for (std::int32_t i = 1; i <= bottom; ++i)
            for (std::int32_t column = 0; column < columns(); ++column)
                if (!sameCell(*mContent, rows() - i, *p.mContent, p.rows() - i, column))
                    return false;
    }
    return true;
}

// What a program that knows the older model only left of the table, with the copy.

bool KoDbImpTable::mergeFromOlderRelease(KoDbTableContent& copy, KoDbTableGeometry* geometry,
                                         const std::vector<KoDbObjectId>& pieces)
{
    // The order matters: the agreement check expects this table without joined rows, and joining
    // adds them. If the column count differs from the copy's, all pieces are treated as placed by
    // hand.
    if (!pieces.empty() &&
        (!fragmentTablesAgree(pieces) || joinFragmentTables(pieces, columns() != copy.numColumns()) != Tarn::eOk)) {
        // The older program changed them: they stay tables of their own.
        fragments.clear();
        // With the breaks gone this table stands alone too, and false tells the caller that
        // nothing was merged from the copy.
        breaks.reset();
        return false;
    }
    // Without pieces there is nothing to break again. After a successful join the breaks stay.
    if (pieces.empty())
        breaks.reset();
    fragments.clear();
    // This runs after the join, so that the rows line up with those of the copy, which is matched
    // by row and column number.
    mergeCellsFromCopy(copy, geometry);
    return true;
}

// Erases each piece together with the entities in its block. A piece that can't be opened is
// skipped.
void KoDbImpTable::eraseFragmentTables(const std::vector<KoDbObjectId>& pieces)
{
    for (const KoDbObjectId& id : pieces) {
        KoDbObjectPointer<KoDbTable> piece(id, KoDb::kForWrite);
        if (piece.status() != Tarn::eOk)
            continue;
        KoDbObjectPointer<KoDbBlockTableRecord> block(piece->blockTableRecord(), KoDb::kForWrite);
        KoDbBlockTableRecordIterator* walk = nullptr;
        if (block.status() == Tarn::eOk && block->newIterator(walk) == Tarn::eOk && walk) {
            // The caller of newIterator owns the iterator, so it is handed to a smart pointer at
            // once.
            const std::unique_ptr<KoDbBlockTableRecordIterator> owned(walk);
            for (; !walk->done(); walk->step()) {
                KoDbObjectId entityId;
                if (walk->getEntityId(entityId) != Tarn::eOk)
                    continue;
                KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForWrite);
                if (entity.status() == Tarn::eOk)
                    (void)entity->erase();
            }
        }
        (void)piece->erase();
    }
}

void KoDbImpTable::mergeCellsFromCopy(KoDbTableContent& copy, KoDbTableGeometry* geometry)
{
    // Only the rows and columns that both tables have are merged; anything beyond them stays as
    // read.
    const std::int32_t rowCount = std::min(rows(), copy.numRows());
    const std::int32_t columnCount = std::min(columns(), copy.numColumns());
    const KoDbImpTableContent& saved = *KoDbImpTableContent::of(&copy);
    KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
    // Closing the style below clears its status: whether it opened is kept for the cells.
    const bool styleOpens = style.status() == Tarn::eOk;
    if (styleOpens) {
        // Column -1 stands for the row as a whole, and below, row -1 for the column. An id is
        // written only where it differs from the copy's.
        for (std::int32_t row = 0; row < rowCount; ++row)
            if (const std::uint32_t id = saved.cellStyleIdAt(row, -1, false, nullptr);
                id != mContentImp->cellStyleIdAt(row, -1, false, nullptr))
                (void)mContentImp->setCellStyleId(row, -1, id, false, true);
        for (std::int32_t column = 0; column < columnCount; ++column)
            if (const std::uint32_t id = saved.cellStyleIdAt(-1, column, false, nullptr);
                id != mContentImp->cellStyleIdAt(-1, column, false, nullptr))
                (void)mContentImp->setCellStyleId(-1, column, id, false, true);
    }
    (void)style.close();
    // Blocks are matched to cells by position, which holds only while no rows or columns came or
    // went.
    const bool sameSize = rows() == copy.numRows() && columns() == copy.numColumns();
    for (std::int32_t row = 0; row < rowCount; ++row)
        for (std::int32_t column = 0; column < columnCount; ++column) {
            // Cell styles follow the row and column styles, so each cell is compared with those
            // already in place.
            if (styleOpens)
                if (const std::uint32_t id = saved.cellStyleIdAt(row, column, false, nullptr);
                    id != mContentImp->cellStyleIdAt(row, column, false, nullptr))
                    (void)mContentImp->setCellStyleId(row, column, id, false, true);
            for (const KoDb::GridLineType line : {KoDb::kHorzTop, KoDb::kHorzInside, KoDb::kHorzBottom, KoDb::kVertLeft,
                                                  KoDb::kVertInside, KoDb::kVertRight}) {
                KoGridProperty grid;
                // The mask limits the exchange to the three lost properties, 37 being 32 + 4 + 1.
                grid.propertyMask = kOlderLostGridProperties;
                if (copy.getGridProperty(row, column, line, grid) == Tarn::eOk)
                    (void)mContent->setGridProperty(row, column, line, grid);
            }
            for (const KoDb::CellMargin kind :
                 {KoDb::kCellMarginTop, KoDb::kCellMarginLeft, KoDb::kCellMarginBottom, KoDb::kCellMarginRight})
                (void)mContent->setMargin(row, column, kind, copy.margin(row, column, kind));
            // A cell of several contents that the older program showed as one block comes back whole when that
            // block is still there.
            const KoDbObjectId shown = geometry && geometry->numColumns() == copy.numColumns()
                                           ? geometry->cellId(row * copy.numColumns() + column)
                                           : KoDbObjectId::kNull;
            // The block id was found by a running cell number: with 4 columns, row 2, column 1 is
            // cell 9.
            if (sameSize && shown.isValid()) {
                // The cell's full contents return from the copy only if its single content is
                // still that block. If someone put other content there, that content is kept.
                if (mContent->numContents(row, column) == 1 && mContent->getBlockTableRecordId(row, column, 0) == shown)
                    (void)mContent->copyFrom(
                        &copy, static_cast<KoDb::TableCopyOption>(KoDb::kTableCopyForceContentCopy),
                        KoCellRange{row, column, row, column}, KoCellRange{row, column, row, column}, nullptr);
                // The block was made to stand in for the contents, so it is erased whether or not
                // they were brought back.
                KoDbObjectPointer<KoDbBlockTableRecord> block(shown, KoDb::kForWrite);
                if (block.status() == Tarn::eOk)
                    (void)block->erase();
            }
            if (copy.isMerged(row, column)) {
                // Each cell of a merged range reports the same span, so the merge is done once,
                // from its top left cell. For rows 1 to 2 and columns 0 to 1, that is cell 1, 0.
                const KoCellRange span = copy.getMergeRange(row, column);
                if (span.topRow == row && span.leftColumn == column)
                    (void)mContent->merge(span);
            }
            // States come after the copying and merging of the cell. An unchanged cell takes its
            // old state back; a changed one does not, but is given a state of its own if the copy
            // has it merged.
            if (!findChangedCell(KoCellRange{row, column, row, column}, copy))
                (void)mContent->setCellState(row, column, copy.cellState(row, column));
            else if (copy.isMerged(row, column))
                (void)mContent->setCellState(row, column, static_cast<KoDb::CellState>(kChangedMergedCellState));
        }
    roundTripFieldEvalOptions(true);
}

// Cells of several contents for the older program: one block that shows them.

Tarn::ErrorStatus KoDbImpTable::showAsOneBlock(std::int32_t row, std::int32_t column, KoDbTableContent& copy)
{
    // Gathers what the cell displays into a new anonymous block and makes that block the cell's
    // single content. The copy keeps its several contents, from which mergeCellsFromCopy can bring
    // them back.
    KoDbTable& t = *table();
    KoDbDatabase* database = t.database();
    if (!database)
        return Tarn::eInvalidInput;
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(database->blockTableId(), KoDb::kForWrite);
        if (blocks.status() != Tarn::eOk)
            return blocks.status();
        auto* record = new (std::nothrow) KoDbBlockTableRecord;
        if (!record)
            return Tarn::eNullPtr;
        (void)record->setName(u"*U");
        // Until add succeeds the record belongs to this function and must be deleted on failure.
        // Afterwards the database owns it, and it is closed instead.
        if (const Tarn::ErrorStatus status = blocks->add(blockId, record); status != Tarn::eOk) {
            delete record;
            return status;
        }
        (void)record->close();
    }
    KoArray<KoDbObjectId> shown(0, 8);
    (void)entitiesInCellRange(KoCellRange{row, column, row, column}, -1, shown,
                              KoTableEntityPool::kMText | KoTableEntityPool::kReference);
    // A cell that displays no text or block reference has nothing to put into the block.
    if (shown.length() == 0)
        return Tarn::eInvalidInput;
    KoDbIdMapping map;
    if (const Tarn::ErrorStatus status = database->deepCloneObjects(shown, blockId, map); status != Tarn::eOk)
        return status;
    // The block lies unturned; its attribute definitions and the multiline attributes of its references are kept
    // in the single-line form that the older program reads.
    const double rotation = tableRotation();
    // Turning by the negative angle about the table's position undoes its rotation: in a table
    // turned by 30 degrees the clones are turned by -30.
    const KoGeMatrix3d turn = KoGeMatrix3d::rotation(-rotation, t.normal(), tablePosition());
    // Ids are collected during the walk and handled after it, because splitting an attribute adds
    // entities to the container being walked.
    std::vector<KoDbObjectId> attributes;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block.status() == Tarn::eOk && block->newIterator(walk) == Tarn::eOk && walk) {
        const std::unique_ptr<KoDbBlockTableRecordIterator> owned(walk);
        for (; !walk->done(); walk->step()) {
            KoDbObjectId entityId;
            if (walk->getEntityId(entityId) != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForWrite);
            if (entity.status() != Tarn::eOk)
                continue;
            if (rotation != 0.0)
                (void)entity->transformBy(turn);
            if (kodb::attributes::implementationOf(entity.object()))
                attributes.push_back(entityId);
            // The attributes of a reference belong to the reference and do not turn up in the walk
            // through the block, so they are fetched from it here.
            if (auto* reference = KoDbBlockReference::cast(entity.object())) {
                const std::unique_ptr<KoDbObjectIterator> each(reference->attributeIterator());
                for (; each && !each->done(); each->step())
                    attributes.push_back(each->objectId());
            }
        }
    }
    (void)block.close();
    // The single-line pieces join their block or reference, which is no longer walked or open by now.
    for (const KoDbObjectId& id : attributes) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForWrite);
        if (attribute.status() == Tarn::eOk)
            prepareAttributeForOlderRelease(attribute.object());
    }
    // The table's cell keeps its first content alone, which shows the block.
    KoDb::CellState state = mContent->cellState(row, column);
    (void)mContent->setCellState(
        row, column, static_cast<KoDb::CellState>(static_cast<std::uint32_t>(state) & KoDb::kCellStateLinked));
    // Contents are deleted from the end, so index 0 survives: of three, number 2 goes first, then
    // number 1.
    while (mContent->numContents(row, column) > 1)
        (void)mContent->deleteContent(row, column, mContent->numContents(row, column) - 1);
    (void)mContent->setBlockTableRecordId(row, column, 0, blockId);
    (void)mContent->setAutoScale(row, column, 0, false);
    (void)mContent->setScale(row, column, 0, 1.0);
    (void)mContent->setRotation(row, column, 0, 0.0);
    // The copy's layout records the block id, which ties the kept contents to the block that
    // stands for them.
    if (KoTableCell* kept = KoDbImpTableContent::of(&copy)->tableCell(row, column))
        kept->makeLayout().id = blockId;
    markChanged();
    return Tarn::eOk;
}

void KoDbImpTable::eraseShownBlock(std::int32_t row, std::int32_t column, KoDbTableGeometry* geometry)
{
    // The cell number depends on the column count, so the geometry must have as many columns as
    // the table. Row 2, column 1 is cell 9 with 4 columns but cell 11 with 5.
    if (!geometry || geometry->numColumns() != columns())
        return;
    const std::int32_t index = row * geometry->numColumns() + column;
    const KoDbObjectId shown = geometry->cellId(index);
    if (shown.isNull())
        return;
    KoDbObjectPointer<KoDbBlockTableRecord> block(shown, KoDb::kForWrite);
    if (block.status() == Tarn::eOk)
        (void)block->erase();
    // The id is cleared along with the block, so that the geometry does not go on naming an erased
    // one; this needs the geometry open for write.
    if (geometry->isWriteEnabled())
        geometry->setCellId(index, KoDbObjectId::kNull);
}

bool KoDbImpTable::restoreCellLayouts(const KoDbTableGeometry& geometry)
{
    // The geometry is only read; the layouts are written into this table's content.
    return geometry.restoreTo(mContent.get()) == Tarn::eOk;
}
