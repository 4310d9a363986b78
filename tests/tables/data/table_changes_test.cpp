/*
 * Checks that formatted tables keep their shared cell edges, merges and contents intact through
 * edits, undo and redo, saving and copying. Two helpers carry most of the work: one walks the
 * internal formats and reports the first broken rule, the other turns the visible table into a
 * string so that two states can be compared. The fixture stores a 4 by 4 table in a database, and
 * its tests reopen the table by id between steps, since undo, redo and filing act on the stored
 * object. The remaining tests work on free-standing table data, either with random operations or
 * with small tables whose results can be worked out by hand.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/platform/system/machine.h>
#include <kodb/tables/data/table_content.h>

#include "database/undo/undo_controller_imp.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tables/data/table_data/formatted/formatted_table_data_imp.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr std::uint32_t kEdges[] = {KoDb::kHorzTop, KoDb::kHorzBottom, KoDb::kVertLeft, KoDb::kVertRight};

// Returns the stored pointer itself, so that callers can tell whether two cells refer to the same
// grid format object. A missing format, a format without data and an edge without an entry all
// give null, which counts as an unset edge.
std::shared_ptr<KoGridFormat> gridRef(const KoTableFormat* format, std::uint32_t type)
{
    if (!format || !format->data())
        return nullptr;
    const auto found = format->data()->gridFormats.find(type);
    return found == format->data()->gridFormats.end() ? nullptr : found->second;
}

// An edge is owned when it has a grid format and its bit in gridBorrowed is clear. The mask test
// works on one edge at a time, so type must be a single edge bit.
bool owns(const KoTableFormat* format, std::uint32_t type)
{
    return gridRef(format, type) && (format->data()->gridBorrowed & type) == 0;
}

// Every edge between two cells (or two rows, two columns) is unset on both sides or one grid format that exactly
// one side owns; rows hold one cell per column; merged ranges lie apart inside the table.
::testing::AssertionResult isConsistent(const KoDbFormattedTableData& data)
{
    const KoDbImpFormattedTableData* imp = KoDbImpFormattedTableData::of(&data);
    // Returns an empty string for a sound edge, otherwise the reason. The comparison is by
    // pointer, so two separate grid formats of the same colour still count as not shared.
    auto edge = [&](std::int32_t r0, std::int32_t c0, std::uint32_t t0, std::int32_t r1, std::int32_t c1,
                    std::uint32_t t1) -> std::string {
        const KoTableFormat* a = imp->getFormat(r0, c0);
        const KoTableFormat* b = imp->getFormat(r1, c1);
        const auto ga = gridRef(a, t0);
        const auto gb = gridRef(b, t1);
        if (ga != gb)
            return "edge not shared";
        // Equal answers cover both faults at once: two owners, or two borrowers with no owner.
        if (ga && owns(a, t0) == owns(b, t1))
            return "edge without exactly one owner";
        return {};
    };
    // Index -1 reaches the formats of whole rows and whole columns. With r at -1 only neighbouring
    // columns are compared, with c at -1 only neighbouring rows; the corner where both are -1 has
    // no neighbour and is skipped.
    for (std::int32_t r = -1; r < data.numRows(); ++r)
        for (std::int32_t c = -1; c < data.numColumns(); ++c) {
            if (r < 0 && c < 0)
                continue;
            std::string fault;
            // Each cell looks only down and to the right, so an inner edge is visited once. The
            // outer border has a single side and is not checked.
            if (r >= 0 && r + 1 < data.numRows() && c >= -1)
                fault = edge(r, c, KoDb::kHorzBottom, r + 1, c, KoDb::kHorzTop);
            if (fault.empty() && c >= 0 && c + 1 < data.numColumns())
                fault = edge(r, c, KoDb::kVertRight, r, c + 1, KoDb::kVertLeft);
            if (!fault.empty())
                return ::testing::AssertionFailure() << fault << " at " << r << ", " << c;
        }
    for (std::int32_t r = 0; r < data.numRows(); ++r)
        if (imp->rowAt(r)->numCells() != data.numColumns())
            return ::testing::AssertionFailure() << "row " << r << " has " << imp->rowAt(r)->numCells() << " cells";
    const std::vector<KoCellRange>& merged = imp->mergedRanges;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (!KoCellRanges::isInside(&data, merged[i]))
            return ::testing::AssertionFailure() << "merged range " << i << " leaves the table";
        // Starting at i + 1 compares each pair once and keeps a range from being held against
        // itself.
        for (std::size_t j = i + 1; j < merged.size(); ++j)
            if (KoCellRanges::intersects(merged[i], merged[j]))
                return ::testing::AssertionFailure() << "merged ranges " << i << " and " << j << " overlap";
    }
    return ::testing::AssertionSuccess();
}

// What a user sees of the table: sizes, texts, merges and the colours of every cell edge.
std::string look(const KoDbFormattedTableData& data)
{
    // The result is meant for comparing for equality, not for parsing. Ownership of edges does not
    // show in it, which is why the tests call isConsistent beside it.
    std::ostringstream out;
    out << data.numRows() << "x" << data.numColumns() << ";";
    for (std::int32_t r = 0; r < data.numRows(); ++r)
        for (std::int32_t c = 0; c < data.numColumns(); ++c) {
            const KoString text = data.getText(r, c);
            for (const char16_t* p = text.kwszPtr(); p && *p; ++p)
                out << static_cast<char>(*p);
            // For a cell of the fixture's merge {1, 1, 2, 2} this prints [1122], so a merge that
            // moves or changes size alters the text of the cells it covers.
            const KoCellRange merged = data.getMergeRange(r, c);
            out << "[" << merged.topRow << merged.leftColumn << merged.bottomRow << merged.rightColumn << "]";
            // Each edge is read from both of the cells that meet there, so a colour that reached
            // only one side would show up as a difference.
            for (const std::uint32_t type : kEdges)
                out << data.gridColor(r, c, static_cast<KoDb::GridLineType>(type)).colorIndex() << ",";
            out << data.textHeight(r, c) << "|";
        }
    // Row heights are read through KoDbTableContent, so plain table data leaves them out of the
    // string.
    if (const auto* content = KoDbTableContent::cast(&data))
        for (std::int32_t r = 0; r < data.numRows(); ++r)
            out << "h" << content->rowHeight(r);
    return out.str();
}

// Holds a table with one merge in the middle, two coloured edges at the first cell and one odd
// text height in the last, so that structural edits have something to disturb.
class StoredContent : public ::testing::Test
{
protected:
    // EXPECT is used throughout because the ASSERT macros return from the function on failure,
    // which a constructor does not allow.
    StoredContent()
    {
        auto* content = new KoDbTableContent;
        EXPECT_EQ(content->setSize(4, 4), Tarn::eOk);
        // The value tells where the cell came from: row 2, column 3 holds 23. A row or column that
        // ends up in the wrong place therefore changes the string from look.
        for (std::int32_t r = 0; r < 4; ++r)
            for (std::int32_t c = 0; c < 4; ++c)
                EXPECT_EQ(content->setValue(r, c, KoValue(static_cast<std::int32_t>(10 * r + c))), Tarn::eOk);
        EXPECT_EQ(content->merge({1, 1, 2, 2}), Tarn::eOk);
        KoCmColor color;
        EXPECT_EQ(color.setColorIndex(1), Tarn::eOk);
        EXPECT_EQ(content->setGridColor(0, 0, KoDb::kHorzBottom | KoDb::kVertRight, color), Tarn::eOk);
        EXPECT_EQ(content->setTextHeight(3, 3, 0.5), Tarn::eOk);
        // The table is filled before it enters the database. setAt files it under its name and
        // supplies the id by which the tests open it; close then ends this first opening, so that
        // later pointers can open it.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        EXPECT_EQ(named->setAt(u"TABLE", content, id), Tarn::eOk);
        EXPECT_EQ(content->close(), Tarn::eOk);
    }

    // The cast is unchecked and relies on the database's controller being of this type. The tests
    // that use it call kodbiForceUndo first.
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }
    // Opens the stored table afresh, so callers let their write pointer go out of scope
    // beforehand. A failed open gives a word that no real look produces, which makes the
    // comparison fail instead of reading through a bad pointer.
    std::string lookNow()
    {
        KoDbObjectPointer<KoDbTableContent> content(id, KoDb::kForRead);
        return content.status() == Tarn::eOk ? look(*content) : std::string("unreadable");
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // database and outlives it. Keep it first.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId id;
};

TEST_F(StoredContent, RowAndColumnChangesWithMergesAndFormatsUndoAndRedo)
{
    const std::string before = lookNow();
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    using Step = void (*)(KoDbTableContent&);
    // The loop undoes each step before the next, so all indexes refer to the fixture's 4 by 4
    // table and not to the result of the step above. Inserting at row 2 thus splits the merge over
    // rows 1 and 2, and deleting row 1 takes away its upper half.
    const Step steps[] = {
        [](KoDbTableContent& t) { EXPECT_EQ(t.insertRow(2, 2), 2); },
        [](KoDbTableContent& t) { EXPECT_EQ(t.deleteRow(1, 1), Tarn::eOk); },
        [](KoDbTableContent& t) { EXPECT_EQ(t.insertColumn(0, 1), 0); },
        [](KoDbTableContent& t) { EXPECT_EQ(t.deleteColumn(3, 1), Tarn::eOk); },
        [](KoDbTableContent& t) {
            // The range names just one cell of the 2 by 2 merge, yet the loop demands a visible
            // change from it.
            EXPECT_EQ(t.unmerge({1, 1, 1, 1}), Tarn::eOk);
        },
        [](KoDbTableContent& t) {
            // Covers the whole top row, which lies apart from the merge in the middle but includes
            // the coloured edge to the right of the first cell.
            EXPECT_EQ(t.merge({0, 0, 0, 3}), Tarn::eOk);
        },
        [](KoDbTableContent& t) { EXPECT_EQ(t.setTextHeight(3, 3, 2.0), Tarn::eOk); },
        [](KoDbTableContent& t) {
            KoCmColor color;
            EXPECT_EQ(color.setColorIndex(3), Tarn::eOk);
            // This edge lies inside the merge, between rows 1 and 2, and is shared with the cell
            // above.
            EXPECT_EQ(t.setGridColor(2, 2, KoDb::kHorzTop, color), Tarn::eOk);
        },
        [](KoDbTableContent& t) { EXPECT_EQ(t.setValue(3, 0, KoValue(u"new")), Tarn::eOk); },
        [](KoDbTableContent& t) { EXPECT_EQ(t.setRowHeight(0, 3.0), Tarn::eOk); },
        [](KoDbTableContent& t) { EXPECT_EQ(t.insertRowAndInherit(1, 0, 1), 1); },
        [](KoDbTableContent& t) {
            // With a null source the table copies from itself. Both ranges are one row by two
            // columns, and the target includes the cell with the odd text height.
            EXPECT_EQ(t.copyFrom(nullptr, KoDb::kTableCopyNone, {0, 0, 0, 1}, {3, 2, 3, 3}, nullptr), Tarn::eOk);
        },
        [](KoDbTableContent& t) {
            KoCmColor color;
            EXPECT_EQ(color.setColorIndex(4), Tarn::eOk);
            EXPECT_EQ(t.setGridColor(1, 1, KoDb::kVertRight | KoDb::kHorzBottom, color), Tarn::eOk);
        },
        [](KoDbTableContent& t) { EXPECT_EQ(t.setSize(2, -1), Tarn::eOk); },
    };
    for (const Step step : steps) {
        // Marks the start of a command, so that undoCommand(1) below takes back this step alone.
        controller().writeControl(KoDbImpUndoController::kCommand);
        std::string changed;
        {
            KoDbObjectPointer<KoDbTableContent> content(id, KoDb::kForWrite);
            ASSERT_EQ(content.status(), Tarn::eOk);
            const std::string start = look(*content);
            step(*content);
            EXPECT_TRUE(isConsistent(*content));
            changed = look(*content);
            // A step that changed nothing would pass the undo checks without proving anything.
            EXPECT_NE(changed, start);
        }
        // Taken after the write pointer is gone, so redo is measured against the table as it was
        // stored.
        const std::string kept = lookNow();
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        {
            // look cannot reveal an edge with two owners or none, so the restored table is checked
            // for that separately.
            KoDbObjectPointer<KoDbTableContent> content(id, KoDb::kForRead);
            EXPECT_TRUE(isConsistent(*content));
        }
        EXPECT_EQ(lookNow(), before);
        ASSERT_EQ(controller().redo(), Tarn::eOk);
        EXPECT_EQ(lookNow(), kept);
        // The second undo shows that a redone step can be taken back again, and it returns the
        // table to the state the next step expects.
        ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
        EXPECT_EQ(lookNow(), before);
    }
}

// Everything an edit of cells can change, beside what look shows.
std::string details(const KoDbTableContent& content)
{
    // Starts from look and adds content counts, states, custom data, tool tips, alignment,
    // background colours, column names and widths. A new kind of cell edit needs its value added
    // here, or its undo goes unchecked.
    std::ostringstream out;
    out << look(content);
    for (std::int32_t r = 0; r < content.numRows(); ++r)
        for (std::int32_t c = 0; c < content.numColumns(); ++c) {
            out << "n" << content.numContents(r, c) << "s" << content.cellState(r, c) << "d"
                << content.getCustomData(r, c);
            const KoString tip = content.getToolTip(r, c);
            for (const char16_t* p = tip.kwszPtr(); p && *p; ++p)
                out << static_cast<char>(*p);
            // Only cells that have data under this key add to the string, so setting or losing the
            // key changes it.
            KoValue named;
            if (content.getCustomData(r, c, u"key", &named) == Tarn::eOk)
                out << "k" << static_cast<std::int32_t>(named);
            out << "a" << content.alignment(r, c) << "b" << content.backgroundColor(r, c).colorIndex();
        }
    for (std::int32_t c = 0; c < content.numColumns(); ++c) {
        const char16_t* name = content.getColumnName(c);
        // The loop accepts a null name and then prints nothing for it.
        for (const char16_t* p = name; p && *p; ++p)
            out << static_cast<char>(*p);
        out << "w" << content.columnWidth(c);
    }
    return out.str();
}

TEST_F(StoredContent, CellEditsAreUndoneAndRedoneStepByStep)
{
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto detailsNow = [&] {
        KoDbObjectPointer<KoDbTableContent> content(id, KoDb::kForRead);
        return details(*content);
    };
    const std::string before = detailsNow();
    // One mark covers all the edits below, so a single undoCommand(1) has to take them back
    // together, and a single redo has to bring them all back.
    controller().writeControl(KoDbImpUndoController::kCommand);
    std::string after;
    {
        KoDbObjectPointer<KoDbTableContent> content(id, KoDb::kForWrite);
        ASSERT_EQ(content.status(), Tarn::eOk);
        const KoValue seven(std::int32_t{7});
        KoCmColor yellow;
        ASSERT_EQ(yellow.setColorIndex(2), Tarn::eOk);
        ASSERT_EQ(content->setValue(0, 1, KoValue(u"changed")), Tarn::eOk);
        // The new content gets index 0, and the move to index 1 on the next line depends on it
        // being there.
        EXPECT_EQ(content->createContent(0, 2, 0), 0);
        ASSERT_EQ(content->moveContent(0, 2, 0, 1), Tarn::eOk);
        ASSERT_EQ(content->deleteContent(3, 0), Tarn::eOk);
        ASSERT_EQ(content->setToolTip(1, 0, u"tip"), Tarn::eOk);
        ASSERT_EQ(content->setCustomData(2, 0, 5), Tarn::eOk);
        // Custom data comes in two forms, a plain number per cell and values under a key. They are
        // set on different cells and printed separately by details.
        ASSERT_EQ(content->setCustomData(2, 1, u"key", &seven), Tarn::eOk);
        ASSERT_EQ(content->setCellState(3, 1, KoDb::kCellStateFormatLocked), Tarn::eOk);
        ASSERT_EQ(content->setColumnName(2, u"third"), Tarn::eOk);
        ASSERT_EQ(content->setAlignment(0, 3, KoDb::kMiddleCenter), Tarn::eOk);
        ASSERT_EQ(content->setBackgroundColor(1, 3, yellow), Tarn::eOk);
        ASSERT_EQ(content->setColumnWidth(1, 2.5), Tarn::eOk);
        // Read while the table is still open for writing; the redo at the end must reproduce
        // exactly this.
        after = details(*content);
        EXPECT_NE(after, before);
    }
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(detailsNow(), before);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(detailsNow(), after);
}

TEST_F(StoredContent, IsFiledInEveryVersionAndBothFormats)
{
    kodb::test::TempFolder folder;
    const std::string before = lookNow();
    // An object id belongs to its own database, while the handle is kept in the file. The handle
    // is what finds the same table in the databases read back.
    const KoDbHandle handle = id.handle();
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2007, KoDb::kZsf2010}) {
        SCOPED_TRACE(version);
        // Each version is read into a new database, so nothing left from an earlier round can make
        // the check pass.
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::saveAndReadBack(database, version, folder, back));
        KoDbObjectId read;
        ASSERT_EQ(back.getKoDbObjectId(read, false, handle), Tarn::eOk);
        {
            KoDbObjectPointer<KoDbTableContent> content(read, KoDb::kForRead);
            ASSERT_EQ(content.status(), Tarn::eOk);
            EXPECT_EQ(look(*content), before);
            EXPECT_TRUE(isConsistent(*content));
        }
        // The version number in the name gives each round its own file in the shared folder.
        const std::u16string name = folder.file("table" + std::to_string(version) + ".ztx");
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, version, KoDb::kMReleaseCurrent), Tarn::eOk);
        KoDbDatabase exchanged(false, true);
        ASSERT_EQ(exchanged.ztxIn(name.c_str()), Tarn::eOk);
        // The id variable is used again and from here on refers to the table in the exchanged
        // database.
        ASSERT_EQ(exchanged.getKoDbObjectId(read, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTableContent> content(read, KoDb::kForRead);
        ASSERT_EQ(content.status(), Tarn::eOk);
        EXPECT_EQ(look(*content), before);
    }
}

TEST(FormattedTableDataModel, SharedGridLinesStayConsistentThroughRandomChanges)
{
    const std::optional<std::string> steps = kodb::platform::environmentValue("KODB_TABLE_DATA_STEPS");
    // Without a value, or with an empty one, the test runs 60 steps; a larger number gives a
    // longer search.
    const int count = steps && !steps->empty() ? std::stoi(*steps) : 60;
    const std::optional<std::string> seed = kodb::platform::environmentValue("KODB_TABLE_DATA_SEED");
    // The generator starts from a fixed seed unless another is given, so it delivers the same
    // sequence of numbers on each run.
    std::mt19937 random(seed ? std::stoi(*seed) : 7);
    // Gives a number from 0 to limit - 1, and 0 for a limit of zero or less, which avoids a
    // division by zero. pick(11) yields 0 to 10, where 10 falls to the default case below.
    auto pick = [&](int limit) { return limit <= 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(limit)); };
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(4, 4), Tarn::eOk);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const int rows = data.numRows();
        const int columns = data.numColumns();
        // Return values are dropped on purpose: random arguments may well be refused, and the
        // table must be consistent after a refusal as well as after a change.
        switch (pick(11)) {
        case 0: (void)data.insertRow(pick(rows + 1), 1 + pick(2)); break;
        case 1:
            // Single deletions stop at two rows, so that the table does not shrink away and leave
            // the later steps with nothing to act on.
            if (rows > 2)
                (void)data.deleteRow(pick(rows), 1);
            break;
        case 2: (void)data.insertColumn(pick(columns + 1), 1 + pick(2)); break;
        case 3:
            if (columns > 2)
                (void)data.deleteColumn(pick(columns), 1);
            break;
        case 4: {
            // The range spans one or two cells each way and is cut at the border: with 4 rows and
            // r at 3, the bottom row is min(3, 3 or 4), which is 3.
            const int r = pick(rows);
            const int c = pick(columns);
            (void)data.merge({r, c, std::min(rows - 1, r + pick(2)), std::min(columns - 1, c + pick(2))});
            break;
        }
        // The corners are drawn independently, so the bottom may lie above the top or the right
        // before the left.
        case 5: (void)data.unmerge({pick(rows), pick(columns), pick(rows), pick(columns)}); break;
        case 6: {
            // Null and the table's own address both make the table its own source, so source and
            // target may overlap. The target's corners are drawn freely and may be reversed.
            const int r = pick(rows);
            const int c = pick(columns);
            (void)data.copyFrom(pick(2) == 0 ? nullptr : &data,
                                pick(2) == 0 ? KoDb::kTableCopyNone : KoDb::kTableCopyFillTarget,
                                {r, c, std::min(rows - 1, r + pick(2)), std::min(columns - 1, c + pick(2))},
                                {pick(rows), pick(columns), pick(rows), pick(columns)}, nullptr);
            break;
        }
        case 7:
            (void)data.enableMergeAll(pick(2) == 0 ? pick(rows) : -1, pick(2) == 0 ? pick(columns) : -1, pick(3) != 0);
            break;
        case 8:
            if (pick(2) == 0)
                (void)data.insertRowAndInherit(pick(rows + 1), pick(rows), 1 + pick(2));
            else
                (void)data.insertColumnAndInherit(pick(columns + 1), pick(columns), 1 + pick(2));
            break;
        case 9:
            // The start is at most rows - 2, so both rows exist. From 3 rows this leaves one,
            // fewer than the single deletions allow, but never none.
            if (rows > 2 && columns > 2)
                (void)data.deleteRow(pick(rows - 1), 2);
            break;
        default: {
            KoCmColor color;
            ASSERT_EQ(color.setColorIndex(static_cast<std::uint16_t>(1 + pick(7))), Tarn::eOk);
            // Ranges from -1 to rows - 1, so whole rows, whole columns and the table itself are
            // also given colours, not only cells.
            const std::int32_t row = pick(rows + 1) - 1;
            const std::int32_t column = pick(columns + 1) - 1;
            (void)data.setGridColor(row, column, kEdges[pick(4)], color);
            break;
        }
        }
        // Checked after each step and fatal, so the trace names the first step that broke the
        // table.
        ASSERT_TRUE(isConsistent(data));
    }
}

// Emptying a table takes its merges along: a table that grows again starts without them.
TEST(FormattedTableData, EmptyingTheTableDropsItsMerges)
{
    KoDbFormattedTableData data;
    using Empty = std::function<Tarn::ErrorStatus(KoDbFormattedTableData&)>;
    // The lambdas are wrapped in one function type because the elements of the list must share a
    // type. All four ways of emptying run on the same table object, one after the other.
    for (const Empty& empty :
         {Empty([](auto& d) { return d.setSize(0, -1); }), Empty([](auto& d) { return d.deleteRow(0, -1); }),
          Empty([](auto& d) { return d.deleteColumn(0, -1); }), Empty([](auto& d) { return d.clear(); })}) {
        ASSERT_EQ(data.setSize(3, 3), Tarn::eOk);
        ASSERT_EQ(data.merge({0, 0, 1, 1}), Tarn::eOk);
        ASSERT_EQ(empty(data), Tarn::eOk);
        EXPECT_EQ(data.numRows(), 0);
        EXPECT_TRUE(isConsistent(data));
        ASSERT_EQ(data.setSize(3, 3), Tarn::eOk);
        EXPECT_FALSE(data.isMerged(0, 0));
        // This range shares cell 1, 1 with the earlier merge {0, 0, 1, 1}, so it tests that the
        // old range is really gone and not merely hidden.
        EXPECT_EQ(data.merge({1, 1, 2, 2}), Tarn::eOk);
        EXPECT_TRUE(data.isMerged(2, 2));
        // Clears the merge before the next round, whose {0, 0, 1, 1} would otherwise meet it at
        // cell 1, 1.
        ASSERT_EQ(data.unmerge({0, 0, 2, 2}), Tarn::eOk);
    }
}

// A row that inherits the format of another loses the lines that its merges gave it; the neighbours that shared
// them keep them, each line with one owner.
TEST(FormattedTableData, AnInheritingRowLeavesEveryLineWithOneOwner)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(3, 2), Tarn::eOk);
    KoCmColor red;
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(data.setGridColor(0, 0, KoDb::kHorzBottom, red), Tarn::eOk);
    ASSERT_EQ(data.merge({2, 0, 2, 1}), Tarn::eOk);
    // The new row goes in at index 1 and takes its format from row 2, which is merged across both
    // columns and moves down to row 3.
    ASSERT_EQ(data.insertRowAndInherit(1, 2, 1), 1);
    // The new row gets a merge of its own, with the same columns as the one in the row it inherits
    // from.
    EXPECT_EQ(data.getMergeRange(1, 1), (KoCellRange{1, 0, 1, 1}));
    EXPECT_TRUE(isConsistent(data));
    // Reads the line between rows 0 and 1 from both sides, in the column where no colour was set.
    EXPECT_EQ(data.gridColor(0, 1, KoDb::kHorzBottom).colorIndex(), data.gridColor(1, 1, KoDb::kHorzTop).colorIndex());
}

TEST(FormattedTableData, CopiesBetweenTablesWithFormatsAndMerges)
{
    KoDbFormattedTableData source;
    ASSERT_EQ(source.setSize(3, 3), Tarn::eOk);
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 3; ++c)
            ASSERT_EQ(source.setValue(r, c, KoValue(static_cast<std::int32_t>(r * 3 + c))), Tarn::eOk);
    ASSERT_EQ(source.merge({0, 0, 0, 1}), Tarn::eOk);
    ASSERT_EQ(source.setTextHeight(1, 1, 0.7), Tarn::eOk);
    KoDbFormattedTableData target;
    ASSERT_EQ(target.setSize(2, 2), Tarn::eOk);
    KoCellRange result;
    // The target names only a starting cell. A 3 by 3 block placed at 1, 1 ends at 3, 3, so the 2
    // by 2 table has to grow to 4 by 4.
    ASSERT_EQ(target.copyFrom(&source, KoDb::kTableCopyExpandOrShrinkTable, {0, 0, 2, 2}, {1, 1, 1, 1}, &result),
              Tarn::eOk);
    EXPECT_EQ(result, (KoCellRange{1, 1, 3, 3}));
    EXPECT_EQ(target.numRows(), 4);
    // Everything moves by one row and one column: the source merge {0, 0, 0, 1} arrives as {1, 1,
    // 1, 2}, the text height of cell 1, 1 at 2, 2, and the value 8 of cell 2, 2 at 3, 3.
    EXPECT_EQ(target.getMergeRange(1, 2), (KoCellRange{1, 1, 1, 2}));
    EXPECT_DOUBLE_EQ(target.textHeight(2, 2), 0.7);
    KoValue value;
    ASSERT_EQ(target.getValue(3, 3, value), Tarn::eOk);
    EXPECT_EQ(static_cast<std::int32_t>(value), 8);
    EXPECT_TRUE(isConsistent(target));
    // A copy that cannot be made keeps the target's merges and shared edges.
    KoCmColor color;
    ASSERT_EQ(color.setColorIndex(2), Tarn::eOk);
    ASSERT_EQ(target.setGridColor(0, 0, KoDb::kHorzBottom, color), Tarn::eOk);
    // Here source and target share cell 2, 2. In the next call a 3 by 3 block from 3, 3 would
    // reach 5, 5 in a 4 by 4 table, without the option to expand.
    EXPECT_EQ(target.copyFrom(nullptr, KoDb::kTableCopyNone, {1, 1, 2, 2}, {2, 2, 3, 3}, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(target.copyFrom(&source, KoDb::kTableCopyNone, {0, 0, 2, 2}, {3, 3, 3, 3}, nullptr), Tarn::eInvalidInput);
    // A target narrower than its source, though tall enough, is refused with the merges inside it.
    ASSERT_EQ(target.merge({2, 0, 3, 0}), Tarn::eOk);
    EXPECT_EQ(target.copyFrom(&source, KoDb::kTableCopyNone, {0, 0, 1, 1}, {2, 0, 3, 0}, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(target.getMergeRange(3, 0), (KoCellRange{2, 0, 3, 0}));
    EXPECT_EQ(target.getMergeRange(1, 1), (KoCellRange{1, 1, 1, 2}));
    // The colour was set as the bottom of the cell above and is read here as the top of its
    // neighbour, so the shared edge has survived the refused copies.
    EXPECT_EQ(target.gridColor(1, 0, KoDb::kHorzTop).colorIndex(), 2);
    EXPECT_TRUE(isConsistent(target));
    // Filling a range repeats the source block.
    ASSERT_EQ(target.copyFrom(&source, KoDb::kTableCopyFillTarget, {2, 2, 2, 2}, {0, 0, 1, 1}, nullptr), Tarn::eOk);
    // The single source cell 2, 2 holds 8 and fills a 2 by 2 range; the cell farthest from the
    // start is checked.
    ASSERT_EQ(target.getValue(1, 1, value), Tarn::eOk);
    EXPECT_EQ(static_cast<std::int32_t>(value), 8);
}

TEST(TableContent, RowHeightsColumnWidthsAndTitleRows)
{
    KoDbTableContent content;
    ASSERT_EQ(content.setSize(3, 2), Tarn::eOk);
    // Reading the height of a row that does not exist gives 0.0, while setting it is refused.
    EXPECT_EQ(content.rowHeight(5), 0.0);
    EXPECT_EQ(content.setRowHeight(5, 2.0), Tarn::eInvalidInput);
    EXPECT_EQ(content.setRowHeight(0, 2.0), Tarn::eOk);
    // Zero is refused and leaves the 2.0 in place, whereas -1.0 is accepted below and read back
    // unchanged.
    EXPECT_EQ(content.setRowHeight(0, 0.0), Tarn::eInvalidInput);
    EXPECT_EQ(content.rowHeight(0), 2.0);
    EXPECT_EQ(content.setRowHeight(0, -1.0), Tarn::eOk);
    EXPECT_EQ(content.rowHeight(0), -1.0);
    EXPECT_EQ(content.columnWidth(1), 1.0);
    EXPECT_TRUE(content.isTitleSuppressed());
    EXPECT_EQ(content.cellStyleIdAt(-1, -1, false), 4u);
    EXPECT_EQ(content.setCellStyle(0, 0, u"_TITLE"), Tarn::eNotApplicable);
    // Column -1 addresses row 2 as a whole, unlike the call above, which names a single cell and
    // is turned down.
    ASSERT_EQ(content.setCellStyle(2, -1, u""), Tarn::eOk);
    EXPECT_EQ(content.cellStyleIdAt(2, -1, false), 3u);
    EXPECT_EQ(content.suppressTitleRow(false), Tarn::eOk);
    EXPECT_FALSE(content.isTitleSuppressed());
    EXPECT_EQ(content.suppressTitleRow(true), Tarn::eOk);
    EXPECT_TRUE(content.isTitleSuppressed());
    KoDbTableContent empty;
    // A table without rows has no title row to suppress, and the call says so instead of
    // succeeding quietly.
    EXPECT_EQ(empty.suppressTitleRow(true), Tarn::eNotApplicable);
}

} // namespace

namespace {

// Copying a cell within its table carries its lines onto the target's edges, also where a neighbour of the target
// held the line before.
TEST(FormattedTableData, ACopyWithinTheTableGivesTheTargetTheSourcesLines)
{
    KoDbFormattedTableData data;
    ASSERT_EQ(data.setSize(3, 1), Tarn::eOk);
    KoCmColor green;
    KoCmColor red;
    ASSERT_EQ(green.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(red.setColorIndex(1), Tarn::eOk);
    ASSERT_EQ(data.setGridColor(0, 0, KoDb::kHorzTop, green), Tarn::eOk);
    // The bottom of row 1 is also the top of row 2, so the copy target starts out with a red upper
    // edge that its neighbour shares.
    ASSERT_EQ(data.setGridColor(1, 0, KoDb::kHorzBottom, red), Tarn::eOk);
    ASSERT_EQ(data.copyFrom(nullptr, KoDb::kTableCopyNone, {0, 0, 0, 0}, {2, 0, 2, 0}, nullptr), Tarn::eOk);
    EXPECT_EQ(data.gridColor(2, 0, KoDb::kHorzTop).colorIndex(), 3);
    // The neighbour must show green as well. If the copy changed only the target's side, this
    // would still be red and the edge would no longer be shared.
    EXPECT_EQ(data.gridColor(1, 0, KoDb::kHorzBottom).colorIndex(), 3);
    EXPECT_EQ(data.gridColor(0, 0, KoDb::kHorzTop).colorIndex(), 3);
    EXPECT_TRUE(isConsistent(data));
}

} // namespace
