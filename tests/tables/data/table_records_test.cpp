/*
 * Exercises table data, contents, styles and templates through their public calls and a few
 * internal helpers. Each test builds its own cells, table or drawing, so no state passes from one
 * test to the next. Record checks write an object to a filer, sometimes alter the record, and read
 * it into a fresh object. Calls that later steps depend on are asserted fatally, while the results
 * under test are mostly expectations, so one run can report several mismatches. Objects that
 * belong to a drawing are created with new, added to it and then closed, and later steps usually
 * reach them by id.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/objects/field.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/data/table_template.h>
#include <kodb/tables/styles/cell_style_map.h>
#include <kodb/tables/styles/table_style.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"
#include "tables/data/table_data/content_fields.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/table_content_imp.h"
#include "tables/data/table_data/table_operations.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

// A row read against fewer columns than it stored is refused: its surplus cells would be taken for its fields.
TEST(TableRecords, ARowWhoseCellCountDiffersFromTheColumnsIsRefused)
{
    // The stored row has three cells. A nonzero customData gives the matching read something to
    // recognise, since it shows that the fields beside the cells were read from the right place.
    KoLinkedTableDataRow written;
    for (int i = 0; i < 3; ++i)
        written.cells.push_back(std::make_unique<KoLinkedTableDataCell>());
    written.customData = 9;
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    for (const int cells : {2, 3}) {
        // Both passes read the same record, so the filer has to go back to its start each time.
        // Without this the second pass would begin where the refused read stopped.
        filer.rewind();
        KoLinkedTableDataRow read;
        for (int i = 0; i < cells; ++i)
            read.cells.push_back(std::make_unique<KoLinkedTableDataCell>());
        const Tarn::ErrorStatus status = read.zsfInFields(&filer);
        if (cells == 3) {
            EXPECT_EQ(status, Tarn::eOk);
            EXPECT_EQ(read.customData, 9);
        } else {
            // Two prepared cells against three stored ones is the mismatch. The row reports it
            // through its status, so callers must check that before they use the row's fields.
            EXPECT_EQ(status, Tarn::eZsfNeedsRecovery);
        }
    }
}

// A round trip through the copy filer: each part that is set before the write is checked after the
// read, and a cell with nothing set shows the defaults.
TEST(TableRecords, CellsFileTheirLayoutStyleAndContents)
{
    KoTableCell cell;
    cell.cellStyle = 101;
    cell.contents.push_back(cell.createContent());
    ASSERT_EQ(cell.contents[0]->setAttributeValue(KoDbObjectId::kNull, u"tag", 2), Tarn::eOk);
    // The first makeLayout() call creates the layout and sizes it for two contents. The next call
    // has to return that same layout, or contents[1] would be out of range.
    cell.makeLayout().contents.resize(2);
    cell.makeLayout().contents[1].line = 4;
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(cell.zsfOutFields(&filer), Tarn::eOk);
    filer.rewind();
    KoTableCell read;
    ASSERT_EQ(read.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(read.cellStyle, 101u);
    ASSERT_TRUE(read.hasLayout());
    ASSERT_EQ(read.layout().contents.size(), 2u);
    EXPECT_EQ(read.layout().contents[1].line, 4);
    ASSERT_EQ(read.numContents(), 1);
    EXPECT_EQ(read.contents[0]->attributes().size(), 1u);
    // layout() can be called on a cell without a layout and then answers with state 0. Only
    // hasLayout() tells a missing layout from one that holds defaults.
    KoTableCell bare;
    EXPECT_FALSE(bare.hasLayout());
    EXPECT_EQ(bare.layout().state, 0u);
}

// The exchange record of formatted table data, beginning at its subclass marker.
struct Record
{
    // Writes the data, keeps the head of the resulting chain and moves start to the first group
    // with code 100. If there is none, start ends up null and last() finds nothing. The check is
    // an EXPECT because a fatal assertion cannot be used in a constructor.
    explicit Record(const KoDbFormattedTableData& data)
    {
        EXPECT_EQ(data.ztxOutFields(&out), Tarn::eOk);
        chain = out.getResBufChain();
        start = chain;
        while (start && start->restype != 100)
            start = start->rbnext;
    }
    // Releases from the head of the chain, not from start, so the groups in front of the subclass
    // marker are freed too. Pointers obtained from last() end with the record.
    ~Record() { koutRelRb(chain); }
    // The group of the code after the last subclass marker.
    resbuf* last(std::int16_t code) const
    {
        // Each match replaces the one before it, so the group nearest the end wins, and null means
        // that the code does not occur. With two merged ranges written one after the other, codes
        // 91, 92 and 93 therefore give the groups of the second range.
        resbuf* found = nullptr;
        for (resbuf* item = start; item; item = item->rbnext)
            if (item->restype == code)
                found = item;
        return found;
    }
    BagOutFiler out;
    // The record owns this list. start points into the same list and must not be released
    // separately.
    resbuf* chain = nullptr;
    resbuf* start = nullptr;
};

// Writes two valid ranges, changes the second one inside the record and reads the result. A bad
// range is dropped on its own: the read still succeeds, and the table size and the first range
// survive.
TEST(FormattedTableData, MergedRangesFromAFileMustLieApartInsideTheTable)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(4, 4), Tarn::eOk);
    ASSERT_EQ(data.merge({0, 0, 1, 1}), Tarn::eOk);
    ASSERT_EQ(data.merge({2, 2, 3, 3}), Tarn::eOk);
    struct Case
    {
        std::int32_t top;
        std::int32_t left;
        std::int32_t bottom;
        // How many ranges should remain after the read: 2 when the altered one is accepted, 1 when
        // it is dropped.
        std::int32_t ranges;
    };
    // The second range read as (top, left, bottom, 3): as it was, overlapping the first, and leaving the table.
    for (const Case& c : {Case{2, 2, 3, 2}, Case{1, 1, 3, 1}, Case{2, 2, 9, 1}}) {
        // The edits below change the chain in place, so each case starts from a newly written
        // record.
        Record record(data);
        resbuf* top = record.last(91);
        resbuf* left = record.last(92);
        resbuf* bottom = record.last(93);
        ASSERT_TRUE(top && left && bottom);
        // Only three of the four bounds are replaced; the right column stays 3. Case {1, 1, 3, 1}
        // thus becomes rows 1 to 3 by columns 1 to 3, which shares cell (1, 1) with the first
        // range. Case {2, 2, 9, 1} asks for row 9 in a table of four rows.
        top->resval.rlong = c.top;
        left->resval.rlong = c.left;
        bottom->resval.rlong = c.bottom;
        BagInFiler in(record.start, &database);
        in.haltAtClassBoundries(true);
        KoDbFormattedTableData read;
        ASSERT_EQ(read.ztxInFields(&in), Tarn::eOk);
        EXPECT_EQ(read.numRows(), 4);
        EXPECT_EQ(read.getMergeRange(0, 0), (KoCellRange{0, 0, 1, 1}));
        // In all three cases the altered range would cover (3, 3) and the first range never does,
        // so this one cell tells whether the second range was accepted.
        EXPECT_EQ(read.isMerged(3, 3), c.ranges == 2) << c.top << ", " << c.left << ", " << c.bottom;
    }
}

// Label cells copied with option 0x80 lose their contents: the class is the one of the source cell copied.
TEST(TableContent, AnOffsetCopyEmptiesTheCellsThatCameFromLabelCells)
{
    // Locals are destroyed in reverse order, so a host declared first outlives the database and
    // the table objects that follow it.
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId styleId;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Copies", styleId), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    KoDbTableContent source;
    ASSERT_EQ(source.setTableStyleId(styleId), Tarn::eOk);
    ASSERT_EQ(source.setSize(3, 1), Tarn::eOk);
    KoDbTableContent target;
    ASSERT_EQ(target.setTableStyleId(styleId), Tarn::eOk);
    ASSERT_EQ(target.setSize(5, 1), Tarn::eOk);
    // The rows hold 1, 2 and 3, so a copied value shows which source row it came from.
    for (std::int32_t r = 0; r < 3; ++r)
        ASSERT_EQ(source.setValue(r, 0, KoValue(static_cast<std::int32_t>(r + 1))), Tarn::eOk);
    // The source's row 0 is its title row (a label cell), rows 1 and 2 header and data.
    ASSERT_EQ(source.cellClassAt(0, 0), 1);
    ASSERT_EQ(source.cellClassAt(2, 0), 2);
    // The first target row of the copy is a data cell by its own class. If that class decided, its
    // contents would stay, so the empty cell expected below must come from the class of the source
    // cell.
    ASSERT_EQ(target.cellClassAt(2, 0), 2);
    // The ranges are two rows apart: source rows 0, 1 and 2 go to target rows 2, 3 and 4. The
    // title and header cells arrive empty, and the 3 of source row 2 arrives in row 4.
    ASSERT_EQ(target.copyFrom(&source, KoDb::kTableCopySkipLabelCell, {0, 0, 2, 0}, {2, 0, 4, 0}, nullptr), Tarn::eOk);
    EXPECT_EQ(target.numContents(2, 0), 0);
    EXPECT_EQ(target.numContents(3, 0), 0);
    KoValue value;
    ASSERT_EQ(target.getValue(4, 0, value), Tarn::eOk);
    EXPECT_EQ(static_cast<std::int32_t>(value), 3);
}

} // namespace

namespace {

// A merge by spans: spans of one merge nothing, three columns at (2, 0) merge (2, 0) to (2, 2), and spans that reach
// past the 32-bit range are refused with nothing merged; before, their last row or column overflowed.
TEST(TableOperations, AMergeBySpansTakesTheCellsTheSpansCover)
{
    using namespace kodb::tabledata;
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case
    {
        // The column span comes before the row span here, although the position is given as row,
        // then column.
        std::int32_t row, column, columns, rows;
        Tarn::ErrorStatus status;
        KoCellRange merged; // the range that holds (row, column) after; all -1 when none does
    };
    // The last row or column is start + span - 1. For {1, 1, 2, 3} that gives column 1 + 2 - 1 = 2
    // and row 1 + 3 - 1 = 3, so the range is {1, 1, 3, 2}. In the refused cases start + span alone
    // is already more than 32 bits hold, as with column 1 and a span of kMax.
    const Case cases[] = {
        {2, 0, 1, 1, Tarn::eOk, {-1, -1, -1, -1}},
        {2, 0, 3, 1, Tarn::eOk, {2, 0, 2, 2}},
        {1, 1, 2, 3, Tarn::eOk, {1, 1, 3, 2}},
        {2, 1, kMax, 1, Tarn::eInvalidInput, {-1, -1, -1, -1}},
        {3, 0, 1, kMax, Tarn::eInvalidInput, {-1, -1, -1, -1}},
        {1, 2, kMax - 1, kMax, Tarn::eInvalidInput, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << ", " << c.column << " by " << c.columns << " x " << c.rows);
        // A new table for each case means that a range found afterwards can only come from this
        // call, and that a refused merge must leave none.
        KoDbFormattedTableData data;
        ASSERT_EQ(data.setSize(5, 4), Tarn::eOk);
        // mergeBySpan takes the column span from index 1 and the row span from index 2. Swapping
        // them would turn the 1 by 3 merge at (2, 0) on its side.
        const std::int32_t spans[3] = {0, c.columns, c.rows};
        EXPECT_EQ(mergeBySpan(data, c.row, c.column, spans), c.status);
        const KoCellRange merged = data.getMergeRange(c.row, c.column);
        EXPECT_EQ(merged.topRow, c.merged.topRow);
        EXPECT_EQ(merged.leftColumn, c.merged.leftColumn);
        EXPECT_EQ(merged.bottomRow, c.merged.bottomRow);
        EXPECT_EQ(merged.rightColumn, c.merged.rightColumn);
    }
}

TEST(TableOperations, TurnsMasksAndOlderOverrideFlags)
{
    using namespace kodb::tabledata;
    // Negative angles are wrapped first: -pi/2 is the same direction as 3 pi/2, which is three
    // quarter turns.
    EXPECT_EQ(angleToQuarterTurn(-std::numbers::pi / 2), 3);
    // An angle that is not close to a quarter turn gives -1 and is not rounded to the nearest one.
    EXPECT_EQ(angleToQuarterTurn(0.1), -1);
    // Just under a full turn counts as 0, not 4, so the tolerance also has to work across the
    // wrap.
    EXPECT_EQ(angleToQuarterTurn(2 * std::numbers::pi - 1e-9), 0);
    // A turn count of 7 is not reduced to 3; it falls back to angle 0.
    EXPECT_EQ(quarterTurnToAngle(7), 0.0);
    KoArray<KoCell> cells;
    EXPECT_EQ(indexOfCell(cells, KoCell{1, 2}), -1);
    cells.append(KoCell{0, 0});
    cells.append(KoCell{1, 2});
    cells.append(KoCell{1, 2});
    // The cell is in the list twice, at 1 and 2, and the first index is returned. The next check
    // swaps row and column to show that their order matters.
    EXPECT_EQ(indexOfCell(cells, KoCell{1, 2}), 1);
    EXPECT_EQ(indexOfCell(cells, KoCell{2, 1}), -1);
    EXPECT_DOUBLE_EQ(quarterTurnToAngle(2), std::numbers::pi);
    EXPECT_EQ(pickMaskForRowKind(1, 4, 0, 4, 4), 1);
    EXPECT_EQ(pickMaskForRowKind(2, 4, 4, 0, 4), 2);
    EXPECT_EQ(pickMaskForRowKind(3, 4, 4, 4, 0), -1);
    // Two older bits become three properties, because the older margin flag covers the top and the
    // bottom margin together. Old and new flags do not match one to one.
    EXPECT_EQ(cellPropertiesFromOlderFlags(2097152 | 16, KoDb::kHeaderRow),
              std::uint32_t(KoDb::kCellPropTextHeight | KoDb::kCellPropMarginTop | KoDb::kCellPropMarginBottom));

    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId styleId;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Flags", styleId), Tarn::eOk);
    // cellStyle() gives read-only access, and the cast lets the test change the header style in
    // place. That has to happen while the table style is still open.
    auto* header = const_cast<KoCellStyle*>(style->cellStyle(u"_HEADER"));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->setOverride(KoDb::kCellPropTextHeight, true), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    KoDbTableContent content;
    ASSERT_EQ(content.setTableStyleId(styleId), Tarn::eOk);
    ASSERT_EQ(content.setSize(5, 2), Tarn::eOk);
    // The table has no override of its own. The flag comes from the header cell style changed
    // above, so the older flags also reflect overrides made in the table style.
    EXPECT_NE(olderTableOverrideFlags(content) & 2097152, 0u);
    EXPECT_EQ(olderTableOverrideFlags(content) & 1048576, 0u);
    // Rows 0 and 1 are the title and header rows; a merge over rows 1 to 3 keeps only the title apart.
    EXPECT_EQ(leadingRowsOfKind(content), 2);
    ASSERT_EQ(content.merge({1, 0, 3, 0}), Tarn::eOk);
    EXPECT_EQ(leadingRowsOfKind(content), 1);
    // Neither the merge nor the style override calls for the current format. The tooltip set next
    // is enough to do so.
    EXPECT_FALSE(needsCurrentTableFormat(content, false));
    ASSERT_EQ(content.setToolTip(2, 1, u"tip"), Tarn::eOk);
    EXPECT_TRUE(needsCurrentTableFormat(content, false));

    // Edges of an older table: the bottom one goes on, the left one is left alone.
    KoTableCellEdge bottom;
    // The two edges get different colours, so the checks below can tell which of them was applied.
    ASSERT_EQ(bottom.color.setColorIndex(5), Tarn::eOk);
    KoTableCellEdge left;
    ASSERT_EQ(left.color.setColorIndex(6), Tarn::eOk);
    // Three edge pointers are too few and the call is refused. The fourth has to be passed even
    // when its edge is not going to be applied; null is accepted for edges that are absent.
    EXPECT_EQ(applyOlderEdgeFormats(content, 3, 1, 12, 8, KoDb::kGridPropColor, {nullptr, nullptr, &bottom}),
              Tarn::eInvalidInput);
    ASSERT_EQ(applyOlderEdgeFormats(content, 3, 1, 12, 8, KoDb::kGridPropColor, {nullptr, nullptr, &bottom, &left}),
              Tarn::eOk);
    // The bottom line of row 3 is also the top line of row 4, so the colour set on one cell is
    // read back from its neighbour.
    EXPECT_EQ(content.gridColor(4, 1, KoDb::kHorzTop).colorIndex(), 5);
    EXPECT_NE(content.getOverride(3, 1, KoDb::kHorzBottom) & KoDb::kGridPropColor, 0u);
    EXPECT_NE(content.gridColor(3, 1, KoDb::kVertLeft).colorIndex(), 6);
}

} // namespace

namespace {

// Follows the owner of a template: first entered in a dictionary, then taken over by the style
// that links it, and left without an owner once it is unlinked.
TEST(TableTemplate, ALinkedTemplateBelongsToItsStyleAndTakesItsCellStyles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId styleId;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Templated", styleId), Tarn::eOk);
    ASSERT_EQ(style->close(), Tarn::eOk);
    auto* made = new KoDbTableTemplate;
    ASSERT_EQ(made->setSize(2, 2), Tarn::eOk);
    KoDbObjectId templateId;
    {
        // The block closes the dictionary at its end, before the style is opened for the linking
        // step.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->setAt(u"TEMPLATE", made, templateId), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbTableStyle> linking(styleId, KoDb::kForWrite);
        // An id of another kind of object is refused with its own status, and the style can still
        // be linked properly right afterwards.
        EXPECT_EQ(linking->setTemplate(database.namedObjectsDictionaryId(), 0), Tarn::eNotThatKindOfClass);
        ASSERT_EQ(linking->setTemplate(templateId, 0), Tarn::eOk);
        EXPECT_EQ(linking->getTemplate(), templateId);
    }
    {
        KoDbObjectPointer<KoDbTableTemplate> linked(templateId, KoDb::kForRead);
        // Linking changes the template as well as the style: its owner and its table style id both
        // become the style.
        EXPECT_EQ(linked->ownerId(), styleId);
        EXPECT_EQ(linked->tableStyleId(), styleId);
    }
    KoDbObjectPointer<KoDbTableStyle> unlinking(styleId, KoDb::kForWrite);
    EXPECT_EQ(unlinking->removeTemplate(), templateId);
    KoDbObjectPointer<KoDbTableTemplate> free(templateId, KoDb::kForRead);
    // Unlinking does not return the template to the dictionary it was first entered in. The object
    // still exists and can be opened, but its owner is null.
    EXPECT_EQ(free->ownerId(), KoDbObjectId::kNull);
}

TEST(CellContents, FieldsHeldInMemoryJoinTheDrawingAndFormatsGoToValues)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoFormattedCellContent content;
    const KoValue::DataType real = KoValue::kTypeDouble;
    // With neither a data type nor a format there is nothing to set, and that counts as an input
    // error.
    EXPECT_EQ(kodb::tabledata::setContentFormat(content, nullptr, nullptr), Tarn::eInvalidInput);
    content.setRawValue(KoValue(2.5));
    ASSERT_EQ(kodb::tabledata::setContentFormat(content, &real, u"%lu2%pr1"), Tarn::eOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(content.rawValue().getFormat()),
                 reinterpret_cast<const char*>(u"%lu2%pr1"));
    // The content holds a plain value here, so there is no field to post. This status differs from
    // the one for a null database, which is tested once a field is present.
    EXPECT_EQ(kodb::tabledata::postContentField(content, &database, KoDbObjectId::kNull), Tarn::eNotApplicable);
    content.setFieldObject(new KoDbField(u"text", true));
    ASSERT_NE(content.heldField(), nullptr);
    EXPECT_EQ(kodb::tabledata::postContentField(content, nullptr, KoDbObjectId::kNull), Tarn::eInvalidInput);
    ASSERT_EQ(kodb::tabledata::postContentField(content, &database, database.namedObjectsDictionaryId()), Tarn::eOk);
    // Posting replaces the held pointer with an object id. From here on the field is reached by
    // opening it through contentField(), not through heldField().
    EXPECT_EQ(content.heldField(), nullptr);
    ASSERT_TRUE(content.fieldId().isValid());
    KoDbField* field = nullptr;
    // Starts as true so that the false expected below proves the call wrote it.
    bool single = true;
    ASSERT_EQ(kodb::tabledata::contentField(content, field, KoDb::kForRead, false, &single), Tarn::eOk);
    EXPECT_EQ(field->ownerId(), database.namedObjectsDictionaryId());
    EXPECT_FALSE(single);
    // A field opened through contentField() is given back through the same content, so that it
    // does not stay open in the drawing.
    content.closeField(field);

    // A text field that is one field and no other text gives its child when asked for the single field.
    KoFormattedCellContent alone;
    alone.setFieldObject(new KoDbField(u"%<\\Answer>%", true));
    // Only the fourth argument chooses between the text field and its child. With false the outer
    // text field is returned, though single already reports that it wraps exactly one field.
    ASSERT_EQ(kodb::tabledata::contentField(alone, field, KoDb::kForRead, false, &single), Tarn::eOk);
    EXPECT_TRUE(single);
    EXPECT_TRUE(field->isTextField());
    alone.closeField(field);
    ASSERT_EQ(kodb::tabledata::contentField(alone, field, KoDb::kForRead, true, &single), Tarn::eOk);
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isTextField());
    EXPECT_EQ(std::u16string(field->getFieldCode(KoDbField::kAddMarkers)), u"%<\\Answer>%");
    KoFormattedCellContent empty;
    // field still points to the child from the call before. A failed call has to reset both
    // outputs, so that no caller goes on with a stale pointer.
    EXPECT_EQ(kodb::tabledata::contentField(empty, field, KoDb::kForRead, true, &single), Tarn::eNullObjectId);
    EXPECT_EQ(field, nullptr);
    EXPECT_FALSE(single);
}

// A held field joins the drawing with the child fields it holds, each owned by its parent.
TEST(CellContents, AHeldFieldJoinsTheDrawingWithItsChildren)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    for (const char16_t* code : {u"a %<\\Answer>% b", u"%<\\Answer %<\\Answer>%>%"}) {
        KoFormattedCellContent content;
        // The second argument is true for the code that begins with plain text and false for the
        // one that is a field with another nested in it. Both end up with exactly one child.
        content.setFieldObject(new KoDbField(code, code[0] == u'a'));
        ASSERT_EQ(kodb::tabledata::postContentField(content, &database, database.namedObjectsDictionaryId()),
                  Tarn::eOk);
        KoDbField* field = nullptr;
        ASSERT_EQ(kodb::tabledata::contentField(content, field, KoDb::kForRead, false, nullptr), Tarn::eOk);
        ASSERT_EQ(field->childCount(), 1);
        KoDbField* child = nullptr;
        ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(child->objectId().isNull()) << (code[0] == u'a' ? "a text field" : "a field alone");
        EXPECT_EQ(child->ownerId(), field->objectId());
        // Only a child that has an id was opened from the drawing and needs closing. The checks
        // above are not fatal, so this line can also be reached with a child that has none.
        if (!child->objectId().isNull())
            (void)child->close();
        content.closeField(field);
        // So does the copy of a field that a copied content makes.
        KoFormattedCellContent copied;
        // The source content already refers to a field in the drawing by id, so this copy goes
        // through a different path from the posting of a held field above.
        ASSERT_EQ(copied.copyFrom(&content), Tarn::eOk);
        ASSERT_EQ(kodb::tabledata::contentField(copied, field, KoDb::kForRead, false, nullptr), Tarn::eOk);
        EXPECT_FALSE(field->objectId().isNull());
        ASSERT_EQ(field->getChild(0, child, KoDb::kForRead), Tarn::eOk);
        EXPECT_FALSE(child->objectId().isNull());
        EXPECT_EQ(child->ownerId(), field->objectId());
        if (!child->objectId().isNull())
            (void)child->close();
        copied.closeField(field);
    }
}

} // namespace

namespace {

// Keeps a copy of the template with the style, removes the original, and restores the link from
// the copy. The style stays open from its creation until the last line, as the steps in between
// work on that pointer.
TEST(TableTemplate, TravelsWithItsStyleThroughOlderFiles)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* style = new KoDbTableStyle;
    KoDbObjectId styleId;
    ASSERT_EQ(style->postTableStyleToDb(&database, u"Kept", styleId), Tarn::eOk);
    auto* made = new KoDbTableTemplate;
    ASSERT_EQ(made->setSize(3, 2), Tarn::eOk);
    KoDbObjectId templateId;
    ASSERT_EQ(database.addKoDbObject(templateId, made), Tarn::eOk);
    ASSERT_EQ(made->close(), Tarn::eOk);
    ASSERT_EQ(style->setTemplate(templateId, 0), Tarn::eOk);
    ASSERT_EQ(kodbKeepTableStyleCellStyles(style), Tarn::eOk);
    KoDbObjectId kept;
    {
        // The copy is found through the style's extension dictionary, under a fixed name. Keeping
        // and restoring have to agree on that name.
        KoDbObjectPointer<KoDbDictionary> dictionary(style->extensionDictionary(), KoDb::kForRead);
        ASSERT_EQ(dictionary->getAt(u"TARN_ROUNDTRIP_2008_TABLESTYLE_TEMPLATE", kept), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbTableTemplate> copy(kept, KoDb::kForRead);
        ASSERT_EQ(copy.status(), Tarn::eOk);
        EXPECT_EQ(copy->numRows(), 3);
    }
    // A file of an older release gave back the style without its template: the kept copy takes its place.
    {
        KoDbObjectPointer<KoDbTableTemplate> original(templateId, KoDb::kForWrite);
        // Erasing the original makes the style's link useless, so the restore has to supply
        // another template. The block closes the erased object before the restore runs.
        ASSERT_EQ(original->erase(), Tarn::eOk);
    }
    ASSERT_EQ(kodbRestoreTableStyleCellStyles(style), Tarn::eOk);
    // The style now links the kept object itself, not a further copy of it.
    EXPECT_EQ(style->getTemplate(), kept);
    ASSERT_EQ(style->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(TableOperations, GridMapsAndFormatCopiesOverRanges)
{
    using namespace kodb::tabledata;
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(2, 3), Tarn::eOk);
    KoCmColor color;
    ASSERT_EQ(color.setColorIndex(4), Tarn::eOk);
    // The line is set as the right side of (0, 1) and looked up below as the left side of (0, 2):
    // neighbouring cells share one grid line.
    ASSERT_EQ(data.setGridColor(0, 1, KoDb::kVertRight, color), Tarn::eOk);
    GridFormatMap map;
    ASSERT_EQ(fillGridFormatMap(data, {0, 0, 1, 2}, map), Tarn::eOk);
    // The map has an entry for each cell of the range, 2 rows by 3 columns, including those
    // without a grid format of their own.
    EXPECT_EQ(map.size(), 6u);
    // The key holds the column in the upper 16 bits and the row in the lower 16. Row 1, column 2
    // gives 2 * 65536 + 1 = 0x20001.
    EXPECT_EQ(gridMapKey({1, 2}), 0x20001u);
    EXPECT_EQ(map.at(gridMapKey({0, 2})).at(KoDb::kVertLeft).color.colorIndex(), 4);
    ASSERT_EQ(data.setTextHeight(0, 0, 0.9), Tarn::eOk);
    ASSERT_EQ(data.setCellState(0, 0, KoDb::kCellStateContentLocked), Tarn::eOk);
    // Column bounds of -1 stand for whole rows, so the format of (0, 0) reaches every column of
    // rows 0 and 1. The cell state travels with it, which is why (1, 2) is locked afterwards.
    ASSERT_EQ(copyCellFormatToRange(data, {0, 0}, {0, -1, 1, -1}), Tarn::eOk);
    EXPECT_DOUBLE_EQ(data.textHeight(1, 2), 0.9);
    EXPECT_EQ(data.cellState(1, 2), KoDb::kCellStateContentLocked);
    EXPECT_EQ(copyCellFormatToRange(data, {5, 5}, {0, 0, 1, 1}), Tarn::eInvalidInput);
    // A value that fits the type its column gives takes the column's format again; another type overrides it.
    ASSERT_EQ(data.setDataType(-1, 1, KoValue::kTypeLong, KoValue::kUnitNone), Tarn::eOk);
    ASSERT_EQ(data.setDataFormat(-1, 1, u"%pr2"), Tarn::eOk);
    ASSERT_EQ(data.setOverride(-1, 1, -1, KoDb::kCellPropDataType), Tarn::eOk);
    // The format copy above left these cells content locked. The lock has to come off before they
    // can be given values.
    ASSERT_EQ(data.setCellState(1, 1, KoDb::kCellStateNone), Tarn::eOk);
    ASSERT_EQ(data.setCellState(1, 2, KoDb::kCellStateNone), Tarn::eOk);
    ASSERT_EQ(data.setValue(1, 1, KoValue(std::int32_t{5})), Tarn::eOk);
    ASSERT_EQ(data.setValue(1, 2, KoValue(u"text")), Tarn::eOk);
    ASSERT_EQ(rederiveDataFormats(data), Tarn::eOk);
    KoValue value;
    ASSERT_EQ(data.getValue(1, 1, value), Tarn::eOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(value.getFormat()), reinterpret_cast<const char*>(u"%pr2"));
    // Column 2 was given no data type, so the text does not match what the cell inherits, and the
    // type is recorded as the cell's own override.
    EXPECT_NE(data.getOverride(1, 2, 0) & KoDb::kCellPropDataType, 0u);
}

} // namespace

namespace {

// A cell can get its data type in two ways, from a field that is attached to it or from a value it
// already holds. Each column tests one of them.
TEST(FormattedTableData, ContentsTakeTheDataTypeOfTheirFieldOrValue)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* field = new KoDbField;
    const KoValue three(3.0);
    ASSERT_EQ(field->setValue(&three), Tarn::eOk);
    ASSERT_EQ(field->setFormat(u"%lu2%pr1"), Tarn::eOk);
    KoDbObjectId fieldId;
    ASSERT_EQ(database.addKoDbObject(fieldId, field), Tarn::eOk);
    ASSERT_EQ(field->close(), Tarn::eOk);
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(1, 2), Tarn::eOk);
    // The cell starts with text, so the double type found later can only come from the field,
    // whose value is 3.0.
    ASSERT_EQ(data.setValue(0, 0, KoValue(u"text")), Tarn::eOk);
    // Clearing the field of a cell that has none is accepted and is not an error.
    EXPECT_EQ(data.setFieldId(0, 0, 0, KoDbObjectId::kNull, KoDb::kInheritCellFormat), Tarn::eOk);
    ASSERT_EQ(data.setFieldId(0, 0, 0, fieldId, KoDb::kInheritCellFormat), Tarn::eOk);
    KoValue::DataType type = KoValue::kTypeNone;
    KoValue::UnitType unit = KoValue::kUnitNone;
    ASSERT_EQ(data.getDataType(0, 0, 0, type, unit), Tarn::eOk);
    EXPECT_EQ(type, KoValue::kTypeDouble);
    EXPECT_NE(data.getOverride(0, 0, 0) & KoDb::kCellPropDataType, 0u);
    ASSERT_EQ(data.setValue(0, 1, KoValue(std::int32_t{4})), Tarn::eOk);
    // This step is called directly on the implementation object and derives the type from the
    // stored value: the integer 4 gives the long type.
    ASSERT_EQ(KoDbImpFormattedTableData::of(&data)->dataTypeFromValue(0, 1, 0), Tarn::eOk);
    ASSERT_EQ(data.getDataType(0, 1, 0, type, unit), Tarn::eOk);
    EXPECT_EQ(type, KoValue::kTypeLong);
}

} // namespace

namespace {

// Emptiness by content kind; content 0 set to a value, a field or a block, made when the cell has none.
TEST(CellContents, EmptinessAndContentZeroOfACell)
{
    using namespace kodb::tabledata;
    KoDbTableContent data;
    ASSERT_EQ(data.setSize(2, 2), Tarn::eOk);
    // This pointer goes straight to the cell in the table. Changes made through data show up in
    // it, and changes made through it show up in data.
    KoLinkedTableDataCell* cell = KoDbImpLinkedTableData::of(&data)->cellAt(1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(areContentsEmpty(*cell));

    ASSERT_EQ(setContentValue(data, 1, 1, KoValue(u"")), Tarn::eOk);
    ASSERT_EQ(cell->numContents(), 1);
    // Having a content and being empty are separate matters: the cell counts one content here, and
    // that content is still empty.
    EXPECT_TRUE(isContentEmpty(*cell->contentAt(0)));
    ASSERT_EQ(setContentValue(data, 1, 1, KoValue(std::int32_t{0})), Tarn::eOk);
    // Zero is a value like any other. A test for emptiness that only looked at the number would
    // lose it.
    EXPECT_FALSE(isContentEmpty(*cell->contentAt(0)));
    EXPECT_EQ(data.getText(1, 1, 0), KoString(u"0"));
    EXPECT_EQ(setContentValue(data, 5, 1, KoValue(1.0)), Tarn::eInvalidInput);

    // A null field id does not remove the content. It turns it back into an empty content of the
    // value kind.
    ASSERT_EQ(setContentField(cell, KoDbObjectId::kNull), Tarn::eOk);
    EXPECT_EQ(cell->contentAt(0)->contentType(), KoDb::kCellContentTypeValue);
    EXPECT_TRUE(areContentsEmpty(*cell));

    // A locked cell refuses a block and keeps what it holds.
    ASSERT_EQ(setContentValue(cell, KoValue(u"kept")), Tarn::eOk);
    // The lock is set directly on the cell. The refusal must come before anything is changed,
    // which the text check after it confirms.
    cell->state = KoDb::kCellStateContentLocked;
    KoDbDatabase drawing(true, true);
    EXPECT_EQ(setContentBlock(cell, drawing.currentSpaceId()), Tarn::eIsWriteProtected);
    EXPECT_EQ(data.getText(1, 1, 0), KoString(u"kept"));
    cell->state = 0;
    ASSERT_EQ(setContentBlock(cell, drawing.currentSpaceId()), Tarn::eOk);
    EXPECT_EQ(cell->contentAt(0)->blockId(), drawing.currentSpaceId());
}

// Tests the helper on single contents first, then the table's own setter, which has to reach the
// same result through its parse option.
TEST(CellContents, AReplacedTextKeepsItsLeadingFormattingOnRequest)
{
    using namespace kodb::tabledata;
    struct Case
    {
        const char16_t* present;
        KoValue value;
        std::uint32_t options;
        const char16_t* wanted;
    };
    // With option 2 the leading code of {\C1;red} is kept and everything after it, the brace
    // included, gives way to the new text. Text without leading formatting is replaced whole,
    // whatever the option.
    const Case cases[] = {
        {u"{\\C1;red}", KoValue(u"blue"), 2, u"{\\C1;blue"},
        {u"{\\C1;red}", KoValue(u"blue"), 0, u"blue"},
        {u"", KoValue(u"blue"), 2, u"blue"},
        {u"plain", KoValue(u"blue"), 2, u"blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KoString(c.present).kszPtr());
        KoCellContent content;
        content.setRawValue(KoValue(c.present));
        ASSERT_EQ(setContentValueKeepingFormat(content, c.value, c.options), Tarn::eOk);
        const char16_t* text = nullptr;
        ASSERT_TRUE(content.rawValue().get(text));
        EXPECT_EQ(std::u16string(text), std::u16string(c.wanted));
    }
    // A number replaces a text as it is.
    KoCellContent content;
    content.setRawValue(KoValue(u"{\\C1;red}"));
    ASSERT_EQ(setContentValueKeepingFormat(content, KoValue(2.5), 2), Tarn::eOk);
    // Formatting codes only make sense in text, so with a number the option has no effect and the
    // content takes the type of the number.
    EXPECT_EQ(content.rawValue().dataType(), KoValue::kTypeDouble);

    // The table data's own setter keeps the formatting when its parse option asks for it.
    kodb::test::TestHost host;
    KoDbTableContent table;
    ASSERT_EQ(table.setSize(1, 2), Tarn::eOk);
    // Both columns start with the same text, so the different results below come from the parse
    // option alone.
    for (const std::int32_t column : {0, 1})
        ASSERT_EQ(table.setValue(0, column, 0, KoValue(u"{\\C1;red}"), KoValue::kParseDefault), Tarn::eOk);
    ASSERT_EQ(table.setValue(0, 0, 0, KoValue(u"blue"), KoValue::kPreserveMtextFormat), Tarn::eOk);
    ASSERT_EQ(table.setValue(0, 1, 0, KoValue(u"blue"), KoValue::kParseDefault), Tarn::eOk);
    // Returns an empty string when the read fails or gives no text, so that a failure shows as a
    // mismatch and never as a null pointer. The text is copied out before the local value that
    // holds it goes away.
    const auto storedText = [&](std::int32_t column) {
        KoValue value;
        const char16_t* text = nullptr;
        return table.getValue(0, column, 0, KoValue::kFormatDefault, value) == Tarn::eOk && value.get(text) && text
                   ? std::u16string(text)
                   : std::u16string();
    };
    EXPECT_EQ(storedText(0), u"{\\C1;blue");
    EXPECT_EQ(storedText(1), u"blue");
}

} // namespace

namespace {

// A format copied from a content without a format of its own clears the overrides, but a value whose type is not
// the inherited one keeps its data type.
TEST(CellContents, AFormatCopyKeepsTheDataTypeOfAValueOfAnotherType)
{
    KoFormattedTableDataCell mine;
    KoFormattedTableDataCell theirs;
    mine.contents.push_back(mine.createContent());
    theirs.contents.push_back(theirs.createContent());
    // The cell hands out its contents by the base type. The cast gives null if the content is not
    // a formatted one, hence the check after it.
    auto* content = KoFormattedCellContent::cast(mine.contentAt(0));
    ASSERT_NE(content, nullptr);
    content->setRawValue(KoValue(std::int32_t{5}));
    KoContentFormat& own = content->makeContentFormat();
    own.dataType = KoValue::kTypeLong;
    // Rotation is the control: it has nothing to do with the value, so the copy must clear it
    // while the two data bits stay.
    own.overrideMask = KoDb::kCellPropDataType | KoDb::kCellPropDataFormat | KoDb::kCellPropRotation;
    ASSERT_EQ(mine.copyFormatFrom(&theirs, 0), Tarn::eOk);
    EXPECT_EQ(content->contentFormat()->overrideMask, KoDb::kCellPropDataType | KoDb::kCellPropDataFormat);
    // An empty value has nothing to keep.
    content->setRawValue(KoValue());
    // The same copy is made again with only the value changed, so the two data overrides vanish
    // because there is no longer a value whose type they describe.
    ASSERT_EQ(mine.copyFormatFrom(&theirs, 0), Tarn::eOk);
    EXPECT_EQ(content->contentFormat()->overrideMask, 0u);
}

} // namespace

namespace {

// A field content takes the format text of the content whose format it copies.
TEST(CellContents, AFieldTakesTheFormatTextOfACopiedFormat)
{
    KoFormattedTableDataCell mine;
    KoFormattedTableDataCell theirs;
    mine.contents.push_back(mine.createContent());
    theirs.contents.push_back(theirs.createContent());
    auto* field = new KoDbField;
    ASSERT_EQ(field->setEvaluatorId(u"KoTestEvaluator"), Tarn::eOk);
    // The content keeps this very object and does not copy it, so the test can look at the result
    // through its own pointer at the end.
    mine.contentAt(0)->setFieldObject(field);
    auto* source = KoFormattedCellContent::cast(theirs.contentAt(0));
    ASSERT_NE(source, nullptr);
    KoContentFormat& format = source->makeContentFormat();
    format.format = KoString(u"%lu2%pr3");
    // The mask marks the format text as set on this content. The text and its bit are separate
    // members and are set together.
    format.overrideMask = KoDb::kCellPropDataFormat;
    ASSERT_EQ(mine.copyFormatFrom(&theirs, 0), Tarn::eOk);
    // The copied format text has to reach the field itself, not just the content that holds the
    // field.
    EXPECT_EQ(std::u16string(field->getFormat()), u"%lu2%pr3");
}

} // namespace

namespace {

// Removing every override of a cell or of a row also clears the overrides of its grid lines.
TEST(FormattedTableData, RemovingAllOverridesClearsThoseOfTheGridLines)
{
    kodb::test::TestHost host;
    KoDbTableContent table;
    ASSERT_EQ(table.setSize(2, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    // Column 0 names a single cell and -1 the whole of row 1. Both levels keep overrides of their
    // own, so both are tested.
    for (const std::int32_t column : {0, -1}) {
        SCOPED_TRACE(column);
        ASSERT_EQ(table.setGridColor(1, column, KoDb::kHorzTop | KoDb::kVertLeft, red), Tarn::eOk);
        // setGridColor() takes several lines joined in one mask, while overrides are set and read
        // here for one line at a time.
        for (const KoDb::GridLineType line : {KoDb::kHorzTop, KoDb::kVertLeft})
            ASSERT_EQ(table.setOverride(1, column, line, KoDb::kGridPropColor | KoDb::kGridPropLineWeight), Tarn::eOk);
        // Makes sure there is an override to remove; otherwise the zero checks below would pass
        // without proving anything.
        ASSERT_NE(table.getOverride(1, column, KoDb::kHorzTop), 0u);
        ASSERT_EQ(table.removeAllOverrides(1, column), Tarn::eOk);
        EXPECT_EQ(table.getOverride(1, column, KoDb::kHorzTop), 0u);
        EXPECT_EQ(table.getOverride(1, column, KoDb::kVertLeft), 0u);
    }
}

} // namespace
