/*
 * Builds tables in a drawing through KoDbTable, then reads back the entities of each table's
 * block, its cells and its cells' fields to check that they agree. Most tests share one path:
 * addTable puts a table into mDrawing, a nested scope opens it for write and edits it, and helpers
 * such as blockEntities inspect the block once that scope has closed the table. Later groups add
 * cloning, block and field cells, undo and redo, and saving with reading back in several versions.
 * Object ids serve within one drawing, while handles find the same object again in a drawing read
 * from a file.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_container.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "database/undo/undo_controller_imp.h"
#include "support/temp_folder.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"
#include <kodb/formats/ztx/ztx_file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace kodb::test {
namespace {

// An empty subclass of the fixture gives a group of tests a suite name of its own and adds no
// state. Google Test builds a new fixture object for each TEST_F, so members such as mDrawing do
// not carry over from one test to the next.
class TableBlock : public TableTest
{};

TEST_F(TableBlock, TheBlockDrawsTextsFillsAndOneLinePerEdgeRun)
{
    const KoDbObjectId id = addTable(3, 2);
    {
        // The inner scope matters: the pointer closes the table at the closing brace, so the table
        // is no longer open for write when its block is examined below.
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"TITLE"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(2, 1, u"42"), Tarn::eOk);
        KoCmColor red;
        ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
        ASSERT_EQ(table->setBackgroundColor(2, 0, red), Tarn::eOk);
    }
    // The counts are keyed by class name. Indexing a std::map with a missing key inserts zero, so
    // a class with no entity in the block shows up as 0 in the comparison and not as an exception.
    std::map<std::string, int> counts = blockCounts(id);
    EXPECT_EQ(counts["KoDbMText"], 2);
    // Three rows have 3 + 1 = 4 horizontal grid lines and two columns have 2 + 1 = 3 vertical
    // ones; with the anchor line that makes 4 + 3 + 1 = 8. Lines drawn cell by cell would give a
    // higher count, so the number also checks that neighbouring edges are joined.
    EXPECT_EQ(counts["KoDbSolid"], 1);
    // Four horizontal runs, three vertical ones (the title row is merged across), and the anchor line.
    EXPECT_EQ(counts["KoDbLine"], 8);

    // The text sits where its cell is, in the block's coordinates.
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    for (const KoDbObjectId& entityId : blockEntities(id)) {
        // Opening an entity of another class as KoDbMText leaves a status other than eOk, so the
        // open doubles as the class filter. The same idiom picks texts or block references out of
        // a block throughout these tests.
        KoDbObjectPointer<KoDbMText> text(entityId, KoDb::kForRead);
        if (text.status() != Tarn::eOk)
            continue;
        // The buffer that contents() returns is the caller's to free with delete[], so the string
        // is copied out before the buffer goes.
        char16_t* contents = text->contents();
        const std::u16string value(contents);
        delete[] contents;
        if (value == u"42") {
            // The x wanted is the full width of column 0 plus half of column 1, measured from the
            // block's origin: with two columns of width 10 it would be 10 + 5 = 15. It is the
            // middle of the cell because the text is attached at its top centre.
            EXPECT_NEAR(text->location().x, table->columnWidth(0) + table->columnWidth(1) / 2.0, 1e-9);
            EXPECT_EQ(text->attachment(), KoDbMText::kTopCenter);
        }
    }
}

// The pooled entities of a table's block lie on the table's layer; once it is locked, a forced edit of the table
// still rewrites them and erases those it no longer needs.
TEST_F(TableBlock, ATableOnALockedLayerRebuildsItsBlock)
{
    // The record stays open after it is added to the layer table, which lets the test lock it
    // later through the same pointer. It is closed just after the lock is set.
    auto* layer = new KoDbLayerTableRecord;
    ASSERT_EQ(layer->setName(u"Locked"), Tarn::eOk);
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(mDrawing.getSymbolTable(layers, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId layerId;
    ASSERT_EQ(layers->add(layerId, layer), Tarn::eOk);
    (void)layers->close();
    const KoDbObjectId id = addTable(2, 1);
    {
        // The table moves to the layer and gets its two texts while the layer is still unlocked,
        // so an ordinary open for write is enough here. The block now holds pooled texts for both
        // cells.
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setLayer(layerId), Tarn::eOk);
        ASSERT_EQ(table->setTextString(0, 0, u"gone"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(1, 0, u"old"), Tarn::eOk);
    }
    // The lock comes last in the setup. From here on, an edit of the table has to go through the
    // forced open below.
    layer->setIsLocked(true);
    (void)layer->close();
    KoDbObject* object = nullptr;
    // The forced open hands back a plain pointer, not a KoDbObjectPointer, so nothing closes the
    // table at the end of a scope. The explicit close further down is needed before the block is
    // read.
    ASSERT_EQ(kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite), Tarn::eOk);
    // Emptying one cell and refilling the other makes the rebuild do two things on the locked
    // layer: drop a pooled text that has no cell text left, and rewrite one that has. The single
    // text "new" expected below proves both; a leftover "gone" or "old" would show in the list.
    ASSERT_EQ(KoDbTable::cast(object)->setTextString(0, 0, u""), Tarn::eOk);
    ASSERT_EQ(KoDbTable::cast(object)->setTextString(1, 0, u"new"), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    std::vector<std::u16string> texts;
    for (const KoDbObjectId& entityId : blockEntities(id)) {
        KoDbObjectPointer<KoDbMText> text(entityId, KoDb::kForRead);
        if (text.status() != Tarn::eOk)
            continue;
        const std::unique_ptr<char16_t[]> contents(text->contents());
        texts.emplace_back(contents.get());
    }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"new"}));
}

// A cell's new text is undone and redone as one command: the cell and the texts of the block go back and forth
// together, and a rebuild after the undo gives the block the undo gave.
TEST_F(TableBlock, ACellsNewTextIsUndoneInTheCellAndItsBlock)
{
    const KoDbObjectId id = addTable(2, 1);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"title"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(1, 0, u"old"), Tarn::eOk);
    }
    // Gathers the texts of the block afresh at each call, so the same lambda serves before and
    // after each undo step. The result is sorted because the order of entities in the block is not
    // what is being tested: "old" comes before "title" whichever was made first.
    const auto texts = [&]() {
        std::vector<std::u16string> found;
        for (const KoDbObjectId& entityId : blockEntities(id)) {
            KoDbObjectPointer<KoDbMText> text(entityId, KoDb::kForRead);
            if (text.status() != Tarn::eOk)
                continue;
            const std::unique_ptr<char16_t[]> contents(text->contents());
            found.emplace_back(contents.get());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto cell = [&]() {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        return std::u16string(table->textString(1, 0));
    };
    // Undo recording is forced on after the setup is done, so the texts "title" and "old" are the
    // state that undo returns to and are not themselves undone.
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    // The command mark has to be written before the edit. Undoing one command goes back to this
    // mark, so whatever the edit changed in the cell and in the block is taken back in a single
    // step.
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(1, 0, u"new and much longer than the column is wide"), Tarn::eOk);
    }
    const std::vector<std::u16string> changed = texts();
    EXPECT_EQ(changed, (std::vector<std::u16string>{u"new and much longer than the column is wide", u"title"}));
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    EXPECT_EQ(cell(), u"old");
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"old", u"title"}));
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    EXPECT_EQ(cell(), u"new and much longer than the column is wide");
    EXPECT_EQ(texts(), changed);
    // A second undo after the redo returns to "old", and the forced rebuild that follows must
    // arrive at the same texts. It would not if undo had restored the block but left the cell, or
    // the table's record of its block entities, in the later state.
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"old", u"title"}));
}

// A line with options 9 lies invisible on "Defpoints"; without bit 1 it takes the table's layer, and a pooled line
// used again shows once more.
TEST_F(TableBlock, LinesOfTheGraphicsTakeTheirLayerAndVisibilityFromTheOptions)
{
    const KoDbObjectId id = addTable(1, 1);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    KoDbImpTable& t = *KoDbImpTable::of(table.object());
    // The pool is emptied first so that the two lines made next are entries 0 and 1, which the
    // size check below confirms before either index is used.
    t.pool.releasePool(false);
    KoCmColor color;
    ASSERT_EQ(color.setColorIndex(2), Tarn::eOk);
    // The last argument is a set of bits: 9 is 8 + 1 and the next call passes 8, so the two lines
    // differ in the bit of value 1 alone. That bit accounts for the different layers checked
    // below.
    ASSERT_TRUE(t.makeLineEntity(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), color, KoDbObjectId::kNull, KoDb::kLnWt000,
                                 &mDrawing, 9));
    ASSERT_TRUE(t.makeLineEntity(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), color, KoDbObjectId::kNull, KoDb::kLnWt000,
                                 &mDrawing, 8));
    // This is a reference to the pool's own vector and not a copy, so the checks after resetPool
    // see the entry as the later call has changed it.
    std::vector<KoTableEntityPool::Entry>& lines = t.pool.entries(KoTableEntityPool::kLine);
    ASSERT_EQ(lines.size(), 2u);
    // The layer name arrives in a buffer that has to be released with koutDelBuffer. A null name
    // is turned into an empty string, since a std::u16string must not be built from a null
    // pointer. The separate void pointer exists because the buffer is a char16_t pointer and is
    // handed over as a void pointer variable.
    char16_t* layer = lines[0].held->layer();
    EXPECT_EQ(std::u16string(layer ? layer : u""), u"Defpoints");
    void* buffer = layer;
    koutDelBuffer(buffer);
    EXPECT_EQ(lines[0].held->visibility(), KoDb::kInvisible);
    EXPECT_EQ(lines[1].held->layerId(), table->layerId());
    // Resetting the pool makes its entries available again without discarding them, so the next
    // line is drawn with entry 0, the one that was hidden on "Defpoints". With options 0 both its
    // visibility and its layer must be set anew; properties left from the earlier use would fail
    // the two checks.
    t.pool.resetPool();
    ASSERT_TRUE(t.makeLineEntity(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0), color, KoDbObjectId::kNull, KoDb::kLnWt000,
                                 &mDrawing, 0));
    EXPECT_EQ(lines[0].held->visibility(), KoDb::kVisible);
    EXPECT_EQ(lines[0].held->layerId(), table->layerId());
    t.pool.releasePool(false);
}

// Suppressing a row type does not leave a gap: the types after it move up. Four rows start as
// title, header, data, data; without the title, row 0 becomes the header row; without the header
// as well, rows 0 and 1 are both data rows.
TEST_F(TableBlock, RowTypesFollowTheSuppressedRows)
{
    const KoDbObjectId id = addTable(4, 2);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    EXPECT_EQ(table->rowType(0), KoDb::kTitleRow);
    EXPECT_EQ(table->rowType(1), KoDb::kHeaderRow);
    EXPECT_EQ(table->rowType(2), KoDb::kDataRow);
    ASSERT_EQ(table->suppressTitleRow(true), Tarn::eOk);
    EXPECT_EQ(table->rowType(0), KoDb::kHeaderRow);
    ASSERT_EQ(table->suppressHeaderRow(true), Tarn::eOk);
    EXPECT_EQ(table->rowType(0), KoDb::kDataRow);
    EXPECT_EQ(table->rowType(1), KoDb::kDataRow);
}

TEST_F(TableBlock, ACellGivesItsFormattingToANewCellStyleThatTheStyleThenSeesInUse)
{
    const KoDbObjectId id = addTable(3, 2);
    KoDbObjectId styleId;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
        // The height is set on the cell itself, over whatever its style gives, so that 0.7 in the
        // new cell style can be traced to this cell.
        ASSERT_EQ(table->setTextHeight(2, 0, 0.7), Tarn::eOk);
        styleId = table->tableStyle();
        ASSERT_TRUE(styleId.isValid());
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        // Cell (9, 9) lies outside a table of three rows and two columns, so the call is refused.
        // The same name is accepted in the next call, which shows that the refused call left no
        // style "FromCell" behind.
        EXPECT_EQ(kodbCreateCellStyle(style.object(), u"FromCell", table.object(), 9, 9), Tarn::eInvalidInput);
        ASSERT_EQ(kodbCreateCellStyle(style.object(), u"FromCell", table.object(), 2, 0), Tarn::eOk);
        ASSERT_NE(style->cellStyle(u"FromCell"), nullptr);
        EXPECT_DOUBLE_EQ(style->cellStyle(u"FromCell")->textHeight(), 0.7);
        // Giving its formatting away does not make cell (2, 0) a user of the new style. The style
        // counts as in use once a cell names it, which setCellStyle does for cell (1, 1) below.
        EXPECT_FALSE(style->isCellStyleInUse(u"FromCell"));
    }
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setCellStyle(1, 1, u"FromCell"), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForRead);
    EXPECT_TRUE(style->isCellStyleInUse(u"FromCell"));
}

TEST_F(TableBlock, RegeneratingKeepsTheHandlesAndDropsForeignEntities)
{
    const KoDbObjectId id = addTable(3, 2);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
    }
    // The ids are kept in block order and compared as a whole after the edit. Equality therefore
    // means that the rebuild for "B" reused each entity in place: none was added, dropped,
    // replaced or moved.
    const std::vector<KoDbObjectId> before = blockEntities(id);
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // The block's own id is taken here because appendToBlock below needs the block, while
        // blockEntities starts from the table.
        blockId = table->blockTableRecord();
        ASSERT_EQ(table->setTextString(2, 0, u"B"), Tarn::eOk);
    }
    EXPECT_EQ(blockEntities(id), before);
    // Something else placed into the block goes at the next regeneration.
    const KoDbObjectId stray = appendToBlock(blockId, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // The entity was appended behind the table's back, so no edit of a cell announces it. The
        // forced recompute makes the table go over its block regardless, and the line, which
        // belongs to no cell or edge, is dropped.
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    const std::vector<KoDbObjectId> after = blockEntities(id);
    EXPECT_EQ(std::count(after.begin(), after.end(), stray), 0);
}

TEST_F(TableBlock, SuppressedRegenerationLeavesTheBlockUntilForced)
{
    const KoDbObjectId id = addTable(3, 2);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // Suppression is set before the edit, so the cell takes "A" while the block stays as it
        // was. The count of 0 below depends on this order.
        table->suppressRegenerateTable(true);
        ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
    }
    EXPECT_EQ(blockCounts(id)["KoDbMText"], 0);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // Forcing overrides the suppression and also ends it, as the next check shows, so a caller
        // who wants to go on without regeneration has to suppress it again after a forced
        // recompute.
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        EXPECT_FALSE(table->isRegenerateTableSuppressed());
    }
    EXPECT_EQ(blockCounts(id)["KoDbMText"], 1);
}

TEST_F(TableBlock, ErasingTheTableErasesItsBlockAndUnerasingBringsItBack)
{
    const KoDbObjectId id = addTable(2, 2);
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // The block's id is read before the erase, while the table is open and can still be asked
        // for it. The block is an object of its own in the drawing, so its state is checked
        // separately from the table's.
        blockId = table->blockTableRecord();
        ASSERT_EQ(table->erase(), Tarn::eOk);
    }
    {
        // The third argument allows an erased object to be opened. Without it the open would fail
        // and isErased could not be asked. The table needs the same argument below before
        // erase(false) can bring it back.
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead, true);
        ASSERT_EQ(block.status(), Tarn::eOk);
        EXPECT_TRUE(block->isErased());
    }
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite, true);
        ASSERT_EQ(table->erase(false), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead, true);
    EXPECT_FALSE(block->isErased());
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

class TableClone : public TableTest
{};

TEST_F(TableClone, ADeepCloneIsATableOfItsOwnThatShowsTheSameCells)
{
    const KoDbObjectId id = addTable(3, 2);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(2, 1, u"SAME"), Tarn::eOk);
    }
    KoDbObjectIdArray ids;
    ids.append(id);
    KoDbIdMapping map;
    ASSERT_EQ(mDrawing.deepCloneObjects(ids, mDrawing.currentSpaceId(), map), Tarn::eOk);
    // The pair goes in with the source's id as its key, and compute fills in the id of the clone.
    // It returns false when the map has no entry for the key, so the assertion also tells that the
    // table was cloned at all.
    KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
    ASSERT_TRUE(map.compute(pair));
    KoDbObjectPointer<KoDbTable> copy(pair.value(), KoDb::kForWrite);
    ASSERT_EQ(copy.status(), Tarn::eOk);
    EXPECT_EQ(copy->textString(2, 1, 0), KoString(u"SAME"));
    // Changing the copy and recomputing its block tests independence in both layers: the two
    // tables must have different blocks, and the source must still read "SAME" in the cell that
    // now says "CHANGED" in the copy.
    ASSERT_EQ(copy->setTextString(2, 1, u"CHANGED"), Tarn::eOk);
    ASSERT_EQ(copy->recomputeTableBlock(false), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> source(id, KoDb::kForRead);
    EXPECT_NE(copy->blockTableRecord(), source->blockTableRecord());
    EXPECT_EQ(source->textString(2, 1, 0), KoString(u"SAME"));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

class TableBlockCells : public TableTest
{};

// The block of a cell shows one attribute per definition that is not constant: the cell's value, else the
// definition's own text, also after a second generation.
TEST_F(TableBlockCells, BlockReferencesOfCellsCarryTheCellsAttributeValues)
{
    // The block gets four entities: two ordinary attribute definitions, a constant one and a line.
    // Two attributes are expected on the reference, since neither the constant definition nor the
    // line gives rise to one.
    const KoDbObjectId block = addBlock(mDrawing, u"Tagged");
    const KoDbObjectId first =
        appendToBlock(block, new KoDbAttributeDefinition(KoGePoint3d(0, 0, 0), u"one", u"A", u"", mStyle));
    (void)appendToBlock(block, new KoDbAttributeDefinition(KoGePoint3d(0, 1, 0), u"two", u"B", u"", mStyle));
    auto* fixed = new KoDbAttributeDefinition(KoGePoint3d(0, 2, 0), u"fixed", u"C", u"", mStyle);
    ASSERT_EQ(fixed->setConstant(1), Tarn::eOk);
    (void)appendToBlock(block, fixed);
    (void)appendToBlock(block, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    const KoDbObjectId id = addTable(3, 2, 3.0);
    // The first pass assigns the block and sets a value for the first definition; the second
    // changes nothing and forces a rebuild. Both must give exactly "VALUE" and "two", so a rebuild
    // may neither add the attributes twice nor fall back to the definition's text "one".
    for (int pass = 0; pass < 2; ++pass) {
        {
            KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
            if (pass == 0) {
                ASSERT_EQ(table->setBlockTableRecordId(2, 0, block, false), Tarn::eOk);
                // The value is stored against the id of the attribute definition, not its tag,
                // which is why the id of the first definition is kept and the second one's is not.
                // The second attribute shows its definition's text "two" for want of a value.
                ASSERT_EQ(table->setBlockAttributeValue(2, 0, 0, first, u"VALUE"), Tarn::eOk);
            } else {
                ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
            }
        }
        std::vector<std::u16string> texts;
        for (const KoDbObjectId& entityId : blockEntities(id)) {
            KoDbObjectPointer<KoDbBlockReference> reference(entityId, KoDb::kForRead);
            if (reference.status() != Tarn::eOk)
                continue;
            // The iterator is the caller's to delete, so a unique_ptr takes it at once. An
            // assertion that fails inside the loop returns from the test, and the iterator is
            // still freed.
            std::unique_ptr<KoDbObjectIterator> walk(reference->attributeIterator());
            for (walk->start(); !walk->done(); walk->step()) {
                KoDbObjectPointer<KoDbAttribute> attribute(walk->objectId(), KoDb::kForRead);
                ASSERT_EQ(attribute.status(), Tarn::eOk);
                const std::unique_ptr<char16_t[]> text(attribute->textString());
                texts.emplace_back(text.get());
            }
        }
        EXPECT_EQ(texts, (std::vector<std::u16string>{u"VALUE", u"two"}));
    }
}

// An attribute takes the extended data of its definition, named in the table's drawing even when that drawing is
// not the one the host works in.
TEST_F(TableBlockCells, AttributesOfCellsTakeTheExtendedDataOfTheirDefinitions)
{
    // Extended data is filed under an application name, so "CELLTAGS" is registered in the drawing
    // before a definition that uses it is appended there.
    ASSERT_TRUE(kodb::registerApplication(&mDrawing, u"CELLTAGS"));
    const KoDbObjectId block = addBlock(mDrawing, u"Tagged");
    auto* definition = new KoDbAttributeDefinition(KoGePoint3d(0, 0, 0), u"one", u"A", u"", mStyle);
    // The list pairs 1001 with the application name and 1000 with the string that has to arrive at
    // the attribute. It remains the test's own and is released as soon as setXData has returned.
    resbuf* xdata = koutBuildList(1001, u"CELLTAGS", 1000, u"kept", RTNONE);
    ASSERT_EQ(definition->setXData(xdata), Tarn::eOk);
    (void)koutRelRb(xdata);
    (void)appendToBlock(block, definition);
    const KoDbObjectId id = addTable(2, 1, 3.0);
    // With no working drawing set, the edit below has to resolve the application name through the
    // table's own drawing. Code that asked the host for its working drawing would find none, and
    // the string would be missing from the result.
    mHost.setWorkingDatabase(nullptr);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setBlockTableRecordId(1, 0, block, false), Tarn::eOk);
    }
    std::vector<std::u16string> kept;
    for (const KoDbObjectId& entityId : blockEntities(id)) {
        KoDbObjectPointer<KoDbBlockReference> reference(entityId, KoDb::kForRead);
        if (reference.status() != Tarn::eOk)
            continue;
        std::unique_ptr<KoDbObjectIterator> walk(reference->attributeIterator());
        for (walk->start(); !walk->done(); walk->step()) {
            KoDbObjectPointer<KoDbAttribute> attribute(walk->objectId(), KoDb::kForRead);
            ASSERT_EQ(attribute.status(), Tarn::eOk);
            // The list is asked for by application name, so entries of other applications stay out
            // of it. A null list simply ends the loop at once. The node of type 1001 is skipped,
            // which leaves the one string "kept".
            resbuf* own = attribute->xData(u"CELLTAGS");
            for (const resbuf* item = own; item; item = item->rbnext)
                if (item->restype == 1000)
                    kept.emplace_back(item->resval.rstring);
            (void)koutRelRb(own);
        }
    }
    mHost.setWorkingDatabase(&mDrawing);
    EXPECT_EQ(kept, (std::vector<std::u16string>{u"kept"}));
}

} // namespace
} // namespace kodb::test

#include <kodb/tables/entity/table_field_hook.h>

namespace kodb::test {
namespace {

class TableFieldHook : public TableTest
{};

TEST_F(TableFieldHook, UpdatedFieldsMarkTheTableForItsNextRegeneration)
{
    const KoDbObjectId id = addTable(3, 2);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    // The hook is found through the table's protocol extension, so the cast to KoDbFieldHookTable
    // checks that tables have their own kind of hook registered and not just some field hook.
    auto* hook = KoDbFieldHook::cast(table->queryX(KoDbFieldHook::desc()));
    ASSERT_NE(dynamic_cast<KoDbFieldHookTable*>(hook), nullptr);
    // The flag is shown to be clear before the call, so that finding it set afterwards can be
    // credited to updateFields. Masking picks out the one bit, and other flags of the table do not
    // affect the comparison.
    EXPECT_EQ(KoDbImpTable::of(table.object())->tableFlags & KoDbTable::kContentChanged, 0);
    EXPECT_EQ(hook->updateFields(table.object(), 0), Tarn::eOk);
    EXPECT_NE(KoDbImpTable::of(table.object())->tableFlags & KoDbTable::kContentChanged, 0);
    // A missing field and a missing table are both refused with eInvalidInput, so the hook checks
    // its arguments before using them.
    EXPECT_EQ(hook->fieldChanged(table.object(), nullptr, 1), Tarn::eInvalidInput);
    EXPECT_EQ(hook->updateFields(nullptr, 0), Tarn::eInvalidInput);
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

class TableHeightFromStyle : public TableTest
{};

// Data rows everywhere; the title row first unless suppressed; the header row next, or first without a title.
TEST_F(TableHeightFromStyle, RowsTakeTheHeightsOfTheirRowTypes)
{
    const KoDbObjectId id = addTable(4, 1, 1.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    const KoDbObjectId styleId = table->tableStyle();
    {
        KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
        // The three text heights differ so that the three row heights derived from them can be
        // told apart. With equal heights a row that took the wrong type's height would pass
        // unnoticed.
        ASSERT_EQ(style->setTextHeight(0.5, KoDb::kTitleRow), Tarn::eOk);
        ASSERT_EQ(style->setTextHeight(0.3, KoDb::kHeaderRow), Tarn::eOk);
        ASSERT_EQ(style->setTextHeight(0.2, KoDb::kDataRow), Tarn::eOk);
    }
    // The heights wanted are asked of the same style and with the same first argument that
    // setTableHeight gets below, so the test checks which row type each row takes and does not fix
    // the height formula.
    const double title = ShareDB::getRowHeight(2, KoDb::kTitleRow, styleId);
    const double header = ShareDB::getRowHeight(2, KoDb::kHeaderRow, styleId);
    const double data = ShareDB::getRowHeight(2, KoDb::kDataRow, styleId);
    for (const bool suppressed : {false, true}) {
        SCOPED_TRACE(suppressed);
        {
            // The style is closed again before setTableHeight is called, because that call
            // receives the style by id and has to open it itself.
            KoDbObjectPointer<KoDbTableStyle> style(styleId, KoDb::kForWrite);
            ASSERT_EQ(style->suppressTitleRow(suppressed), Tarn::eOk);
        }
        ASSERT_TRUE(ShareDB::setTableHeight(2, styleId, table.object()));
        // For four rows the list is title, header, data, data. With the title suppressed it is
        // header, data, data, data: the header moves up to row 0 and the last row does not change.
        const std::vector<double> wanted =
            suppressed ? std::vector<double>{header, data, data, data} : std::vector<double>{title, header, data, data};
        for (std::int32_t row = 0; row < 4; ++row)
            EXPECT_DOUBLE_EQ(table->rowHeight(row), wanted[static_cast<std::size_t>(row)]) << row;
    }
    // A null style id gives no heights to work with, and the call reports that by returning false.
    EXPECT_FALSE(ShareDB::setTableHeight(2, KoDbObjectId::kNull, table.object()));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Adds helpers that make fields and find out who shows and who owns them. A field is created in
// the drawing without a table, handed to a cell with setFieldId, and from then on expected to have
// the table as its owner and the cell's text in the block as its display.
class TableFieldCells : public TableTest
{
protected:
    KoDbObjectId addField(const char16_t* code)
    {
        auto* field = new KoDbField;
        // Helpers that return a value use EXPECT, because the ASSERT macros return without a value
        // and compile in void functions only. A failure is still recorded, and the helper goes on.
        EXPECT_EQ(field->setFieldCode(code, KoDbField::kTextField), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(mDrawing.addKoDbObject(id, field), Tarn::eOk);
        // The field must be closed before its id is passed on, since setFieldId gets nothing but
        // the id and the table has to open the field itself.
        EXPECT_EQ(field->close(), Tarn::eOk);
        return id;
    }

    // A field that only its evaluator defines, last computed as 3.
    KoDbObjectId addComputedField()
    {
        auto* field = new KoDbField;
        EXPECT_EQ(field->setEvaluatorId(u"ExCounted"), Tarn::eOk);
        EXPECT_EQ(field->setEvaluationOption(KoDbField::kDemand), Tarn::eOk);
        KoDbObjectId id;
        EXPECT_EQ(mDrawing.addKoDbObject(id, field), Tarn::eOk);
        // The value and the success status are put in by hand, so the field looks as if it had
        // been evaluated although no evaluator for "ExCounted" is registered. Tests can then see
        // whether the stored 3 survives where nothing could compute it again.
        const KoValue three(std::int32_t{3});
        EXPECT_EQ(field->setValue(&three), Tarn::eOk);
        EXPECT_EQ(field->setEvaluationStatus(KoDbField::kSuccess), Tarn::eOk);
        EXPECT_EQ(field->close(), Tarn::eOk);
        return id;
    }

    // The "TEXT" field of each MText of the table's block.
    std::vector<KoDbObjectId> blockTextFields(KoDbObjectId tableId)
    {
        // The ids come in block order, and texts without a field are left out. Comparing the
        // result with a list of one id therefore says two things: exactly one text has a field,
        // and it is the one named.
        std::vector<KoDbObjectId> fields;
        for (const KoDbObjectId& id : blockEntities(tableId)) {
            KoDbObjectPointer<KoDbMText> text(id, KoDb::kForRead);
            KoDbObjectId field;
            if (text.status() == Tarn::eOk && text->getField(u"TEXT", field) == Tarn::eOk)
                fields.push_back(field);
        }
        return fields;
    }

    // A field that cannot be opened, for instance because it is erased, yields the null id. A
    // comparison with the table's id thus fails both for a wrong owner and for a lost field.
    static KoDbObjectId ownerOf(KoDbObjectId fieldId)
    {
        KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
        return field.status() == Tarn::eOk ? field->ownerId() : KoDbObjectId::kNull;
    }
};

// The MText of a field cell shows the cell's own field, which stays the table's: regenerating the block, rewriting
// it with fewer texts, and filing it in both formats keep the field.
TEST_F(TableFieldCells, TheBlockShowsTheCellsOwnFieldWhichTheTableKeeps)
{
    const KoDbObjectId id = addTable(3, 2);
    const KoDbObjectId fieldId = addField(u"from the field");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"TITLE"), Tarn::eOk);
        ASSERT_EQ(table->setFieldId(2, 1, fieldId), Tarn::eOk);
    }
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{fieldId});
    EXPECT_EQ(ownerOf(fieldId), id);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{fieldId});
    EXPECT_EQ(ownerOf(fieldId), id);
    // The title goes: the field's MText is taken again for the field, or the field survives its MText's erase.
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // The block needs one text fewer after this, so one of its two pooled texts has to go.
        // Should it be the one that showed the field, erasing it must not take the field along,
        // since the field belongs to the table.
        ASSERT_EQ(table->setTextString(0, 0, u""), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{fieldId});
    {
        // blockTextFields returns ids without opening the fields behind them, so the field is
        // opened here to show that it is still live.
        KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
        ASSERT_EQ(field.status(), Tarn::eOk);
        EXPECT_EQ(field->ownerId(), id);
    }
    // Object ids belong to one drawing and mean nothing in the one read back. The handle is
    // written with the object, so it finds the table again in each of the files.
    const KoDbHandle handle = id.handle();
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        // The folder is declared before the drawing, so it is destroyed after it. The file thus
        // stays in place for as long as the drawing that was read from it exists.
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(mDrawing, form, KoDb::kZsfCurrent, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectId cellField;
        {
            KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
            ASSERT_EQ(read.status(), Tarn::eOk);
            // The field has another object id in the drawing just read, so the cell is asked for
            // it. The checks below compare the block's text and the owner with this id and not
            // with fieldId.
            cellField = read->fieldId(2, 1);
            ASSERT_TRUE(cellField.isValid());
            ASSERT_EQ(read->recomputeTableBlock(true), Tarn::eOk);
        }
        EXPECT_EQ(blockTextFields(readId), std::vector<KoDbObjectId>{cellField});
        EXPECT_EQ(ownerOf(cellField), readId);
    }
}

// A field of a cell lies in its table, whose content holds it; an MText of the table's block lies in the table too,
// and in the block that holds the table unless the anonymous block itself is asked for.
TEST_F(TableFieldCells, ContainersOfAFieldCellAndOfTheBlocksTextsAreTheTablesOwn)
{
    const KoDbObjectId id = addTable(2, 1);
    const KoDbObjectId fieldId = addField(u"inside");
    KoDbObjectId blockId;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, fieldId), Tarn::eOk);
        blockId = table->blockTableRecord();
    }
    const std::vector<KoDbObjectId> texts = blockEntities(id);
    // The cases below call front(), which is undefined on an empty vector, so the test has to stop
    // here if the block has no entities.
    ASSERT_FALSE(texts.empty());
    // Each case names an object to start from, the kind of container to look for, and the id that
    // must be found. One object with several masks shows how the mask alone changes the answer,
    // from the table to its own block to the block that the table stands in.
    struct Case
    {
        KoDbObjectId object;
        std::uint32_t mask;
        KoDbObjectId wanted;
    };
    const Case cases[] = {
        {fieldId, KoFdImp::kOwnerTable, id},
        {texts.front(), KoFdImp::kOwnerTable, id},
        {texts.front(), KoFdImp::kOwnerBlock, mDrawing.currentSpaceId()},
        {texts.front(), KoFdImp::kOwnerAnonymousBlock, blockId},
        {texts.front(), KoFdImp::kOwnerNamedBlock, mDrawing.currentSpaceId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        KoDbObjectPointer<KoDbObject> object(c.object, KoDb::kForRead);
        ASSERT_EQ(object.status(), Tarn::eOk);
        KoDbObject* container = nullptr;
        // The container comes back opened for read through a plain pointer and is closed at the
        // end of each round. Later cases may return the same object, so it should not remain open
        // from an earlier one.
        ASSERT_EQ(kodbGetContainer(object.object(), container, KoDb::kForRead, c.mask), Tarn::eOk);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->objectId(), c.wanted);
        (void)container->close();
    }
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForRead);
    KoDbObject* content = nullptr;
    ASSERT_EQ(kodbGetContainer(field.object(), content, KoDb::kForRead, KoFdImp::kOwnerTableContent), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    // The content is compared by address, not by id: the field's container must be the very
    // content object that the table itself hands out.
    EXPECT_EQ(content, static_cast<const KoDbObject*>(kodbGetConstContent(table.object())));
}

// The plain text each MText of the table's block shows.
std::vector<std::u16string> shownTexts(const std::vector<KoDbObjectId>& ids)
{
    // Takes ids instead of a table, so it works on the block of any drawing. Unlike contents()
    // used elsewhere, text() is called here, and a null result counts as an empty string; delete[]
    // accepts null as well.
    std::vector<std::u16string> texts;
    for (const KoDbObjectId& id : ids) {
        KoDbObjectPointer<KoDbMText> text(id, KoDb::kForRead);
        if (text.status() != Tarn::eOk)
            continue;
        char16_t* plain = text->text();
        texts.emplace_back(plain ? plain : u"");
        delete[] plain;
    }
    return texts;
}

// A field cell saved in each format and version and read back keeps its field, which the table owns, which
// evaluates and which the block shows; rewriting the block twice erases it nowhere.
TEST_F(TableFieldCells, AFieldCellComesBackFromEveryFormatAndVersion)
{
    const KoDbObjectId id = addTable(3, 2);
    const KoDbObjectId fieldId = addField(u"from the field");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"TITLE"), Tarn::eOk);
        ASSERT_EQ(table->setFieldId(1, 1, fieldId), Tarn::eOk);
    }
    const KoDbHandle handle = id.handle();
    // The flag chooses the exchange format over the drawing format, and the three versions are run
    // through both, which makes six round trips. Each starts from the same unchanged mDrawing.
    const std::pair<bool, KoDb::KoDbZsfVersion> forms[] = {{false, KoDb::kZsfCurrent}, {false, KoDb::kZsf2007},
                                                           {false, KoDb::kZsf2004},    {true, KoDb::kZsfCurrent},
                                                           {true, KoDb::kZsf2007},     {true, KoDb::kZsf2004}};
    for (const auto& [exchange, version] : forms) {
        SCOPED_TRACE(std::string(exchange ? "exchange " : "drawing ") + std::to_string(version));
        TempFolder folder;
        const std::u16string name = folder.file(exchange ? "fields.ztx" : "fields.zsf");
        ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&mDrawing, name.c_str(), 16, version,
                                                 static_cast<KoDb::MaintenanceReleaseVersion>(0))
                           : mDrawing.saveAs(name.c_str(), true, version),
                  Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectId cellField;
        {
            KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
            ASSERT_EQ(read.status(), Tarn::eOk);
            cellField = read->fieldId(1, 1);
        }
        ASSERT_TRUE(cellField.isValid());
        EXPECT_EQ(ownerOf(cellField), readId);
        {
            // The field is opened for write because evaluating it stores a result in it. The scope
            // closes it again before the table rewrites its block, which has to reach the same
            // field.
            KoDbObjectPointer<KoDbField> field(cellField, KoDb::kForWrite);
            ASSERT_EQ(field.status(), Tarn::eOk);
            EXPECT_EQ(std::u16string(field->getFieldCode()), u"from the field");
            EXPECT_EQ(field->evaluate(0, &back), Tarn::eOk);
        }
        // The first pass rewrites the block as it came from the file, the second as the first pass
        // left it. Damage done by the first rewrite, such as a field erased along with a text,
        // would show in the second at the latest.
        for (int pass = 0; pass < 2; ++pass) {
            {
                KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
                ASSERT_EQ(read->recomputeTableBlock(true), Tarn::eOk);
            }
            EXPECT_EQ(blockTextFields(readId), std::vector<KoDbObjectId>{cellField});
            const std::vector<std::u16string> texts = shownTexts(blockEntities(readId));
            EXPECT_NE(std::find(texts.begin(), texts.end(), u"from the field"), texts.end());
            KoDbObjectPointer<KoDbField> field(cellField, KoDb::kForRead);
            ASSERT_EQ(field.status(), Tarn::eOk);
        }
    }
}

// The evaluator and value of a cell's field: the field itself, or the one child of the text field that a cell
// makes of a field of another kind.
std::pair<std::u16string, std::u16string> computedBy(KoDbObjectId fieldId)
{
    KoDbObjectPointer<KoDbField> field(fieldId, KoDb::kForWrite);
    if (field.status() != Tarn::eOk)
        return {};
    // Starts as the field itself, and getChild replaces it with the opened child when the cell has
    // wrapped the field in a text field. For a field that is not a text field, the condition below
    // stops before getChild. A text field without exactly one child gives an empty pair, which
    // matches no expected value.
    KoDbField* shown = field.object();
    if (field->isTextField() && (field->childCount() != 1 || field->getChild(0, shown, KoDb::kForWrite) != Tarn::eOk))
        return {};
    std::pair<std::u16string, std::u16string> made(shown->evaluatorId() ? shown->evaluatorId() : u"",
                                                   shown->getValue());
    // A child opened by getChild has to be closed by hand, whereas the outer field is closed by
    // its KoDbObjectPointer. The comparison keeps the outer field from being closed twice. The
    // strings are already copied into the pair by then.
    if (shown != field.object())
        (void)shown->close();
    return made;
}

// A field that an evaluator of a module computes, given to a cell once the table is in the drawing, keeps its
// evaluator and its last value in every version of both formats, also where no evaluator is loaded to compute it
// again: the cell and the block's text show the value after the read.
TEST_F(TableFieldCells, AComputedFieldKeepsItsValueInEveryFormatAndVersion)
{
    const KoDbObjectId id = addTable(2, 2);
    const KoDbObjectId fieldId = addComputedField();
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(1, 0, u"Doors"), Tarn::eOk);
        ASSERT_EQ(table->setFieldId(1, 1, fieldId), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        EXPECT_EQ(table->fieldId(1, 1), fieldId);
        EXPECT_EQ(std::u16string(table->textString(1, 1, 0).kwszPtr()), u"3");
    }
    // This pair is expected from the field in the source drawing and from each field read back,
    // whether or not the cell has wrapped it by then; computedBy hides that difference.
    const std::pair<std::u16string, std::u16string> counted(u"ExCounted", u"3");
    EXPECT_EQ(computedBy(fieldId), counted);
    const KoDbHandle handle = id.handle();
    // Two formats with five versions, less the one combination skipped below, make nine round
    // trips.
    for (const bool exchange : {false, true})
        for (const KoDb::KoDbZsfVersion version :
             {KoDb::kZsf2010, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsf2000, KoDb::kZsfR14}) {
            // A drawing file of the 2000 format is saved in the form of release 14.
            if (!exchange && version == KoDb::kZsf2000)
                continue;
            SCOPED_TRACE(std::string(exchange ? "exchange " : "drawing ") + std::to_string(version));
            TempFolder folder;
            const std::u16string name = folder.file(exchange ? "counted.ztx" : "counted.zsf");
            ASSERT_EQ(exchange ? kodbZtxOutAsVersion(&mDrawing, name.c_str(), 16, version,
                                                     static_cast<KoDb::MaintenanceReleaseVersion>(0))
                               : mDrawing.saveAs(name.c_str(), true, version),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
            KoDbObjectId readId;
            ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
            KoDbObjectId cellField;
            {
                KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
                ASSERT_EQ(read.status(), Tarn::eOk);
                cellField = read->fieldId(1, 1);
                // The cell is read before any recompute, so the "3" comes from what the file
                // stored. The search after the forced rebuild then shows that regenerating, with
                // no evaluator at hand, does not replace the value by something else.
                EXPECT_EQ(std::u16string(read->textString(1, 1, 0).kwszPtr()), u"3");
            }
            ASSERT_TRUE(cellField.isValid());
            EXPECT_EQ(ownerOf(cellField), readId);
            EXPECT_EQ(computedBy(cellField), counted);
            {
                KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
                ASSERT_EQ(read->recomputeTableBlock(true), Tarn::eOk);
            }
            const std::vector<std::u16string> texts = shownTexts(blockEntities(readId));
            EXPECT_NE(std::find(texts.begin(), texts.end(), u"3"), texts.end());
        }
}

// Giving a cell another field is undone and redone: the earlier field comes back to the cell and to its block.
TEST_F(TableFieldCells, ChangingACellsFieldIsUndone)
{
    const KoDbObjectId id = addTable(2, 1);
    const KoDbObjectId first = addField(u"first");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, first), Tarn::eOk);
    }
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    // The second field is created after the command mark, so its creation belongs to the command
    // as well as its assignment. The first field was created and assigned before recording began,
    // and undo has to lead back to it.
    const KoDbObjectId second = addField(u"second");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, second), Tarn::eOk);
    }
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{second});
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        EXPECT_EQ(table->fieldId(1, 0), first);
    }
    {
        // The cell naming the first field is not enough: the field must also open normally and
        // still have its code. It lost its cell when the second one was assigned, so undo has to
        // bring back the field itself along with the reference to it.
        KoDbObjectPointer<KoDbField> field(first, KoDb::kForRead);
        ASSERT_EQ(field.status(), Tarn::eOk);
        EXPECT_EQ(std::u16string(field->getFieldCode()), u"first");
    }
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{first});
    ASSERT_EQ(controller.redo(), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        EXPECT_EQ(table->fieldId(1, 0), second);
    }
    // After the redo the second field is expected under the same id it had before, although undo
    // had taken its creation back.
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{second});
}

// A copy of the table, in the same drawing or in another, has fields of its own, with the same code, which the copy
// owns and its block shows; the source keeps its field.
TEST_F(TableFieldCells, ACopyOfTheTableCarriesItsFields)
{
    const KoDbObjectId id = addTable(2, 1);
    const KoDbObjectId fieldId = addField(u"copied");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, fieldId), Tarn::eOk);
    }
    KoDbDatabase other(true, true);
    // Both passes clone the same source, first within mDrawing and then into the other drawing.
    // The id map is new in each pass, so the lookup below finds the clone of that pass.
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "another drawing" : "the same drawing");
        KoDbObjectIdArray ids;
        ids.append(id);
        KoDbIdMapping map;
        if (elsewhere) {
            KoArray<KoDbObjectId> objects;
            objects.append(id);
            ASSERT_EQ(mDrawing.wblockCloneObjects(objects, other.currentSpaceId(), map, KoDb::kDupIgnore), Tarn::eOk);
        } else {
            ASSERT_EQ(mDrawing.deepCloneObjects(ids, mDrawing.currentSpaceId(), map), Tarn::eOk);
        }
        KoDbIdPair pair(id, KoDbObjectId::kNull, false, false, false);
        ASSERT_TRUE(map.compute(pair));
        KoDbObjectId copied;
        {
            KoDbObjectPointer<KoDbTable> copy(pair.value(), KoDb::kForWrite);
            ASSERT_EQ(copy.status(), Tarn::eOk);
            copied = copy->fieldId(1, 0);
            ASSERT_EQ(copy->recomputeTableBlock(true), Tarn::eOk);
        }
        ASSERT_TRUE(copied.isValid());
        // The copy needs a field of its own in the drawing where the copy lives. An id equal to
        // the source's would mean that two tables share one field, and an id of the wrong database
        // would be a reference across drawings.
        EXPECT_NE(copied, fieldId);
        EXPECT_EQ(copied.database(), elsewhere ? &other : &mDrawing);
        EXPECT_EQ(ownerOf(copied), pair.value());
        {
            KoDbObjectPointer<KoDbField> field(copied, KoDb::kForRead);
            ASSERT_EQ(field.status(), Tarn::eOk);
            EXPECT_EQ(std::u16string(field->getFieldCode()), u"copied");
        }
        EXPECT_EQ(blockTextFields(pair.value()), std::vector<KoDbObjectId>{copied});
        // The source is checked again after each copy, because cloning or rebuilding the copy
        // could have moved the field's ownership or emptied the source's block.
        EXPECT_EQ(ownerOf(fieldId), id);
        EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{fieldId});
    }
}

// The texts of an exploded table show copies of the cells' fields: erasing them leaves the table its field. Erasing
// the table and undoing it gives the cell its field back, which the block shows again when it is rewritten.
TEST_F(TableFieldCells, ExplodedTextsShowCopiesAndAnErasedTableComesBackWithItsField)
{
    const KoDbObjectId id = addTable(2, 1);
    const KoDbObjectId fieldId = addField(u"exploded");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, fieldId), Tarn::eOk);
    }
    std::vector<KoDbObjectId> pieces;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        KoArray<KoDbEntity*> made;
        // Explode fills the array with new entities that are not in any drawing yet. Each is
        // appended to the current space and closed, and the ids are kept so that the pieces can be
        // opened again one by one.
        ASSERT_EQ(table->explode(made), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockTableRecord> space(mDrawing.currentSpaceId(), KoDb::kForWrite);
        for (KoDbEntity* piece : made) {
            KoDbObjectId pieceId;
            ASSERT_EQ(space->appendKoDbEntity(pieceId, piece), Tarn::eOk);
            ASSERT_EQ(piece->close(), Tarn::eOk);
            pieces.push_back(pieceId);
        }
    }
    int shown = 0;
    for (const KoDbObjectId& pieceId : pieces) {
        KoDbObjectPointer<KoDbEntity> piece(pieceId, KoDb::kForWrite);
        KoDbObjectId copy;
        // The cast comes first, so lines and other pieces are passed over before a field is asked
        // for. One cell has a field, so exactly one text must show one, and its id must differ
        // from the cell's.
        if (KoDbMText::cast(piece.object()) && piece->getField(u"TEXT", copy) == Tarn::eOk) {
            ++shown;
            EXPECT_NE(copy, fieldId);
        }
        // Each piece is erased whether it has a field or not. Had the exploded text held the
        // cell's own field, the erase could have taken it from the table, which the owner check
        // after the loop would reveal.
        ASSERT_EQ(piece->erase(), Tarn::eOk);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(ownerOf(fieldId), id);

    // Recording starts after the pieces are gone, so the undo below concerns the erase of the
    // table and nothing of the explosion.
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    controller.writeControl(KoDbImpUndoController::kCommand);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->erase(), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    {
        // The table is opened without allowing erased objects, so an eOk status already shows that
        // undo has unerased it.
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table.status(), Tarn::eOk);
        EXPECT_EQ(table->fieldId(1, 0), fieldId);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(ownerOf(fieldId), id);
    EXPECT_EQ(blockTextFields(id), std::vector<KoDbObjectId>{fieldId});
}

// The fields of a table's cells go with the table when it is erased and come back when it is unerased or the erase
// is undone, as a field's children go with their field: a field left live under its erased table would be saved in
// a drawing file, and read back, without any owner.
TEST_F(TableFieldCells, ErasingATableErasesItsFieldsWhichComeBackWithIt)
{
    const KoDbObjectId id = addTable(2, 1);
    const KoDbObjectId fieldId = addField(u"erased with the table");
    // This field is given to no cell and serves as the counterpart: it must stay live when the
    // table is erased, which rules out that the erase reaches fields the table does not own.
    const KoDbObjectId elsewhere = addField(u"another's");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 0, fieldId), Tarn::eOk);
    }
    const KoDbHandle fieldHandle = fieldId.handle();
    ASSERT_EQ(kodbiForceUndo(&mDrawing), Tarn::eOk);
    auto& controller = *static_cast<KoDbImpUndoController*>(mDrawing.undoController());
    // Opens the table even when it is erased, so the same lambda erases it and brings it back. An
    // ASSERT inside a lambda returns from the lambda and not from the test.
    const auto erase = [&](bool erasing) {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite, true);
        ASSERT_EQ(table.status(), Tarn::eOk);
        ASSERT_EQ(table->erase(erasing), Tarn::eOk);
    };
    const auto expectCellField = [&] {
        EXPECT_FALSE(fieldId.isErased());
        EXPECT_EQ(ownerOf(fieldId), id);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        ASSERT_EQ(table.status(), Tarn::eOk);
        EXPECT_EQ(table->fieldId(1, 0), fieldId);
    };

    controller.writeControl(KoDbImpUndoController::kCommand);
    erase(true);
    EXPECT_TRUE(fieldId.isErased());
    EXPECT_FALSE(elsewhere.isErased());
    {
        // The drawing is saved while the table is erased, to see what reaches the file. The status
        // of the handle lookup is ignored on purpose: whether the handle is unknown or leads to an
        // erased object, the open that follows must fail.
        TempFolder folder;
        const std::u16string name = folder.file("erased.zsf");
        ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        KoDbObjectId readField;
        (void)back.getKoDbObjectId(readField, false, fieldHandle);
        KoDbObjectPointer<KoDbField> field(readField, KoDb::kForRead);
        EXPECT_NE(field.status(), Tarn::eOk);
    }
    ASSERT_EQ(controller.undoCommand(1), Tarn::eOk);
    expectCellField();

    // The second round takes the other way back: the table is unerased by a direct call and not by
    // undo. Both ways have to end in the same state, so they share expectCellField.
    erase(true);
    EXPECT_TRUE(fieldId.isErased());
    erase(false);
    expectCellField();
}

/// Each MText of the table's block that has a field dictionary, by handle: the dictionary's handle and how many
/// fields it holds.
std::map<std::uint64_t, std::pair<std::uint64_t, std::uint32_t>>
blockFieldDictionaries(const std::vector<KoDbObjectId>& texts)
{
    // Handles survive saving and reading, so maps taken from different drawings can be compared
    // directly. An entry such as 42: {43, 1} would mean that text 42 has dictionary 43 with one
    // field in it. Being sorted by handle, the maps do not depend on the order of the texts in the
    // block.
    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint32_t>> found;
    for (const KoDbObjectId& id : texts) {
        KoDbObjectPointer<KoDbMText> text(id, KoDb::kForRead);
        if (text.status() != Tarn::eOk)
            continue;
        KoDbDictionary* fields = nullptr;
        if (text->getFieldDictionary(fields, KoDb::kForRead) != Tarn::eOk)
            continue;
        found[id.handle().value()] = {fields->objectId().handle().value(),
                                      static_cast<std::uint32_t>(fields->numEntries())};
        (void)fields->close();
    }
    return found;
}

/// The handles of a drawing's erased dictionaries.
std::vector<std::uint64_t> erasedDictionaries(KoDbDatabase& drawing)
{
    std::vector<std::uint64_t> erased;
    // The handle seed is the next handle to be given out, so the loop covers each one handed out
    // so far: a seed of 100 means 1 to 99. Handles without an object fail the lookup and are
    // passed over before the id is looked at. The class must match exactly, so classes derived
    // from the dictionary are not counted.
    for (std::uint64_t value = 1; value < drawing.handseed().value(); ++value) {
        KoDbObjectId id;
        if (drawing.getKoDbObjectId(id, false, KoDbHandle(value)) == Tarn::eOk && id.isErased() &&
            id.objectClass() == KoDbDictionary::desc())
            erased.push_back(value);
    }
    return erased;
}

// The block's texts keep one field dictionary each, which holds the field they show: regenerating the block and
// reading either format give the same dictionaries under the same handles, and none is erased and made again.
TEST_F(TableFieldCells, TheBlocksTextsKeepTheirFieldDictionaries)
{
    const KoDbObjectId id = addTable(3, 2);
    const KoDbObjectId computed = addComputedField();
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"TITLE"), Tarn::eOk);
        ASSERT_EQ(table->setFieldId(1, 1, addField(u"plain")), Tarn::eOk);
        ASSERT_EQ(table->setFieldId(2, 0, computed), Tarn::eOk);
    }
    const auto before = blockFieldDictionaries(blockEntities(id));
    // Three cells are filled but two have fields, so the title's text must not have a field
    // dictionary.
    ASSERT_EQ(before.size(), 2u);
    for (const auto& [text, dictionary] : before)
        EXPECT_EQ(dictionary.second, 1u) << "the field dictionary of text " << text;
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(blockFieldDictionaries(blockEntities(id)), before);
    // A dictionary that was erased and replaced would remain in the drawing as an erased object.
    // An empty list therefore shows that the regeneration kept the dictionaries, which equal
    // contents alone would not prove.
    EXPECT_EQ(erasedDictionaries(mDrawing), std::vector<std::uint64_t>{});
    const KoDbHandle handle = id.handle();
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(mDrawing, form, KoDb::kZsfCurrent, folder, back));
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        EXPECT_EQ(blockFieldDictionaries(blockEntities(readId)), before);
        EXPECT_EQ(erasedDictionaries(back), std::vector<std::uint64_t>{});
    }
    // A text whose cell no longer has a field loses its field dictionary with the field.
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        // Plain text replaces the field of cell (1, 1), so one of the two dictionaries has lost
        // its purpose. One must remain with its single field, for cell (2, 0), and exactly one
        // must be found erased.
        ASSERT_EQ(table->setTextString(1, 1, u"plain now"), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    }
    const auto after = blockFieldDictionaries(blockEntities(id));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->second.second, 1u);
    EXPECT_EQ(erasedDictionaries(mDrawing).size(), 1u);
}

// A header row repeated in a later fragment shows a copy of its field: the copy is not the cell's, and editing it
// leaves the cell's field alone.
TEST_F(TableFieldCells, ARepeatedHeaderShowsACopyOfItsField)
{
    const KoDbObjectId id = addTable(6, 1);
    const KoDbObjectId fieldId = addField(u"head");
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(0, 0, fieldId), Tarn::eOk);
        // The rows below are filled so that the table has content to carry over into a second
        // fragment.
        for (std::int32_t row = 1; row < 6; ++row)
            ASSERT_EQ(table->setTextString(row, 0, u"x"), Tarn::eOk);
        ASSERT_EQ(table->enableBreak(true), Tarn::eOk);
        // Combining two enumerators with | yields an integer, so the result is cast back to the
        // option type. Breaking has to be enabled for there to be fragments, and repeating the top
        // labels puts row 0 into the later ones.
        ASSERT_EQ(table->setBreakOption(static_cast<KoDb::TableBreakOption>(KoDb::kTableBreakEnableBreaking |
                                                                            KoDb::kTableBreakRepeatTopLabels)),
                  Tarn::eOk);
        ASSERT_EQ(table->setBreakHeight(0, 3.0), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        // Without a second fragment there would be no repeated header to examine, so the test
        // stops here if the break height did not split the table.
        ASSERT_GE(table->numFragments(), 2);
    }
    const std::vector<KoDbObjectId> shown = blockTextFields(id);
    ASSERT_GE(shown.size(), 2u);
    // Exactly one text may show the cell's own field, however many fragments there are; the
    // repeated headers have to use other fields. The search below then takes the first of those.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), fieldId), 1);
    const auto copy = std::find_if(shown.begin(), shown.end(), [&](KoDbObjectId f) { return f != fieldId; });
    ASSERT_NE(copy, shown.end());
    EXPECT_NE(ownerOf(*copy), id);
    {
        KoDbObjectPointer<KoDbField> edited(*copy, KoDb::kForWrite);
        ASSERT_EQ(edited.status(), Tarn::eOk);
        // Editing the copy is the real test of separation: if both ids led to shared data, the
        // cell's field would read "edited" afterwards and not "head".
        ASSERT_EQ(edited->setFieldCode(u"edited", KoDbField::kTextField), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbField> own(fieldId, KoDb::kForRead);
    ASSERT_EQ(own.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(own->getFieldCode()), u"head");
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    EXPECT_EQ(table->fieldId(0, 0), fieldId);
}

// The evaluator of "ExCounted", which counts to 5.
class CountsFive : public KoFdFieldEvaluatorLoader, public KoFdFieldEvaluator
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        // A null id is tested before a string is built from it. For other ids the answer is null,
        // meaning that this loader has no evaluator for them.
        return id && std::u16string(id) == u"ExCounted" ? this : nullptr;
    }
    Tarn::ErrorStatus evaluate(KoDbField*, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        // The value goes into the result object and not into the field, whose pointer is not even
        // named in the parameter list. The success status is reported in the same way.
        const KoFdFieldValue five(std::int32_t{5});
        (void)result->setFieldValue(&five);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
};

// A table carries the fields of its cells, which it owns itself: the walks over a whole drawing's fields find it,
// and a drawing's evaluation shows the new value in the cell.
TEST_F(TableFieldCells, TheDrawingsEvaluationReachesTheFieldsOfCells)
{
    const KoDbObjectId id = addTable(2, 2);
    const KoDbObjectId fieldId = addComputedField();
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(1, 1, fieldId), Tarn::eOk);
    }
    KoArray<KoDbObjectId> carriers;
    ASSERT_EQ(mDrawing.imp()->getObjectsWithFields(carriers), Tarn::eOk);
    // The table must be the first and sole entry. The text in the block shows the same field but
    // is not listed beside the table, so the field is not reached twice.
    EXPECT_EQ(carriers.find(id), 0);
    EXPECT_EQ(carriers.length(), 1);

    CountsFive evaluator;
    ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&evaluator), Tarn::eOk);
    std::int32_t found = 0;
    std::int32_t evaluated = 0;
    // The status is kept and checked after the loader is unregistered. The evaluator is a local
    // object, and a failing ASSERT before that call would leave the test with the engine still
    // pointing to it. The option kDemand is the one addComputedField gives its field, and exactly
    // one evaluation is counted.
    const Tarn::ErrorStatus status = mDrawing.evaluateFields(KoDbField::kDemand, nullptr, nullptr, &found, &evaluated);
    (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(&evaluator);
    ASSERT_EQ(status, Tarn::eOk);
    EXPECT_EQ(evaluated, 1);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    // The cell is read without a forced recompute in between, so the evaluation itself must have
    // made the new value visible in the cell.
    EXPECT_EQ(std::u16string(table->textString(1, 1, 0).kwszPtr()), u"5");
}

} // namespace
} // namespace kodb::test
