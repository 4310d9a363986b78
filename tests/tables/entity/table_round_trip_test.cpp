#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/fields/objects/field.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/tables/data/data_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/entity/table_geometry.h>

#include "database/core/database_imp.h"
#include "database/filers/round_trip.h"
#include "support/temp_folder.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kodb::test {
namespace {

class TableRoundTrip : public TableTest
{
protected:
    // Six rows of one unit, broken into three fragments of two rows; column 0 names its row.
    KoDbObjectId addBrokenTable()
    {
        const KoDbObjectId id = addTable(6, 2, 1.0);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        for (std::int32_t row = 0; row < 6; ++row)
            EXPECT_EQ(table->setTextString(row, 0, (u"r" + std::u16string(1, char16_t(u'0' + row))).c_str()),
                      Tarn::eOk);
        EXPECT_EQ(table->enableBreak(true), Tarn::eOk);
        EXPECT_EQ(table->setBreakHeight(0, 2.0), Tarn::eOk);
        EXPECT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        EXPECT_EQ(table->numFragments(), 3);
        return id;
    }

    static std::vector<KoDbObjectId> tablesIn(KoDbDatabase& drawing)
    {
        std::vector<KoDbObjectId> ids;
        KoDbObjectPointer<KoDbBlockTableRecord> space(drawing.currentSpaceId(), KoDb::kForRead);
        KoDbBlockTableRecordIterator* it = nullptr;
        if (space.status() != Tarn::eOk || space->newIterator(it) != Tarn::eOk)
            return ids;
        for (; !it->done(); it->step()) {
            KoDbObjectId id;
            if (it->getEntityId(id) != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
            if (table.status() == Tarn::eOk)
                ids.push_back(id);
        }
        delete it;
        return ids;
    }

    // The geometry object that the table's section names last.
    static KoDbObjectId keptGeometry(KoDbTable& table)
    {
        resbuf* items = nullptr;
        KoDbObjectId id;
        if (KoXrecRoundTrip::readSection(items, &table, u"TARN_ROUNDTRIP_2008_TABLE_ENTITY") != KoXrecRoundTrip::eOk)
            return id;
        const resbuf* last = items;
        while (last && last->rbnext)
            last = last->rbnext;
        if (last && last->restype == 361)
            (void)kodbGetObjectId(id, last->resval.rlname);
        (void)koutRelRb(items);
        KoDbObjectPointer<KoDbTableGeometry> geometry(id, KoDb::kForRead);
        return geometry.status() == Tarn::eOk && geometry->numRows() == table.numRows() + 4 ? id : KoDbObjectId::kNull;
    }

    static std::u16string firstColumn(const KoDbTable& table)
    {
        std::u16string texts;
        for (std::int32_t row = 0; row < table.numRows(); ++row)
            texts += table.textString(row, 0);
        return texts;
    }
};

// Whichever program saved the drawing last, a broken table that it left alone comes back as one table.
TEST_F(TableRoundTrip, ABrokenTableIsOneTablePerFragmentForTheOlderModelAndOneTableAgainAfter)
{
    for (const KoDb::KoDbZsfVersion savedBy : {KoDb::kZsf2010, KoDb::kZsf2007}) {
        SCOPED_TRACE(std::to_string(savedBy));
        const KoDbObjectId id = addBrokenTable();
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
        ASSERT_EQ(kodbKeepTableRoundTrip(table.object()), Tarn::eOk);
        EXPECT_TRUE(keptGeometry(*table).isValid());
        ASSERT_EQ(table->downgradeOpen(), Tarn::eOk);
        // What the older model sees: the first fragment here, the other two as tables of their own.
        const std::vector<KoDbObjectId> split = tablesIn(mDrawing);
        ASSERT_EQ(split.size(), 3u);
        EXPECT_EQ(firstColumn(*table), u"r0r1");
        for (std::size_t k = 1; k < split.size(); ++k) {
            KoDbObjectPointer<KoDbTable> piece(split[k], KoDb::kForRead);
            EXPECT_EQ(piece->numRows(), 2);
            EXPECT_FALSE(piece->position().isEqualTo(table->position()));
        }

        KoDbImpDatabase::of(&mDrawing)->fileVersions().savedBy = savedBy;
        ASSERT_EQ(kodbRestoreTableRoundTrip(table.object()), Tarn::eOk);
        ASSERT_EQ(table->downgradeOpen(), Tarn::eOk);
        EXPECT_EQ(tablesIn(mDrawing).size(), 1u);
        EXPECT_EQ(firstColumn(*table), u"r0r1r2r3r4r5");
        EXPECT_TRUE(table->isBreakEnabled());
        ASSERT_EQ(table->upgradeOpen(), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        EXPECT_EQ(table->numFragments(), 3);
        ASSERT_EQ(table->erase(), Tarn::eOk);
    }
}

TEST_F(TableRoundTrip, FragmentTablesThatAnOlderProgramChangedStayTablesOfTheirOwn)
{
    const KoDbObjectId id = addBrokenTable();
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    ASSERT_EQ(kodbKeepTableRoundTrip(table.object()), Tarn::eOk);
    ASSERT_EQ(table->downgradeOpen(), Tarn::eOk);
    const std::vector<KoDbObjectId> split = tablesIn(mDrawing);
    ASSERT_EQ(split.size(), 3u);
    {
        KoDbObjectPointer<KoDbTable> piece(split[2], KoDb::kForWrite);
        ASSERT_EQ(piece->insertRows(1, 1.0, 1), Tarn::eOk);
    }
    KoDbImpDatabase::of(&mDrawing)->fileVersions().savedBy = KoDb::kZsf2007;
    ASSERT_EQ(kodbRestoreTableRoundTrip(table.object()), Tarn::eOk);
    ASSERT_EQ(table->downgradeOpen(), Tarn::eOk);
    EXPECT_EQ(tablesIn(mDrawing).size(), 3u);
    EXPECT_FALSE(table->isBreakEnabled());
    EXPECT_EQ(firstColumn(*table), u"r0r1");
}

// A drawing file holds the first fragment and the two tables; reading it back gives one table and no more.
TEST_F(TableRoundTrip, ReadingABrokenTableBackGivesOneTableWithItsFragments)
{
    const KoDbObjectId id = addBrokenTable();
    const KoDbHandle handle = id.handle();
    for (const kodb::test::FileForm form : kodb::test::kFileForms) {
        SCOPED_TRACE(kodb::test::formName(form));
        TempFolder folder;
        KoDbDatabase back(false, true);
        ASSERT_TRUE(kodb::test::readBack(mDrawing, form, KoDb::kZsfCurrent, folder, back));
        EXPECT_EQ(tablesIn(mDrawing).size(), 1u);
        EXPECT_EQ(tablesIn(back).size(), 1u);
        KoDbObjectId readId;
        ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(firstColumn(*read), u"r0r1r2r3r4r5");
        ASSERT_EQ(read->recomputeTableBlock(true), Tarn::eOk);
        EXPECT_EQ(read->numFragments(), 3);
    }
}

// A save splits a broken table into one table per fragment and lays cells out anew for the file, and takes it all
// back once the file is written: the drawing keeps the objects it had, none left erased or taken out in memory, and
// its handle seed goes only past the handles its file holds, save after save.
TEST_F(TableRoundTrip, SavingABrokenTableLeavesTheDrawingsObjectsAsTheyWere)
{
    const KoDbObjectId id = addBrokenTable();
    {
        auto* field = new KoDbField;
        ASSERT_EQ(field->setFieldCode(u"from the field", KoDbField::kTextField), Tarn::eOk);
        KoDbObjectId fieldId;
        ASSERT_EQ(mDrawing.addKoDbObject(fieldId, field), Tarn::eOk);
        ASSERT_EQ(field->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setFieldId(4, 1, fieldId), Tarn::eOk);
    }
    // The objects in memory, as "class: handle" of each, erased or taken out by undo included.
    const auto resident = [](KoDbDatabase& drawing) {
        std::vector<std::string> objects;
        KoDbHandleTableIterator walk(KoDbImpDatabase::of(&drawing)->handleTable());
        for (walk.start(); !walk.done(); walk.step())
            if (const KoDbObject* object = walk.stub()->isForwarding() ? nullptr : walk.stub()->residentObject())
                objects.push_back(std::string(KoString(object->isA()->name()).kszPtr()) + ": " +
                                  std::to_string(KoDbHandleTable::handleOf(walk.stub()).value()));
        return objects;
    };
    const std::vector<std::string> before = resident(mDrawing);
    const std::int32_t counted = mDrawing.approxNumObjects();
    TempFolder folder;
    for (const KoDb::KoDbZsfVersion version :
         {KoDb::kZsfCurrent, KoDb::kZsfCurrent, KoDb::kZsf2007, KoDb::kZsf2004, KoDb::kZsfR14}) {
        SCOPED_TRACE(std::to_string(version));
        const std::u16string name = folder.file("broken" + std::to_string(version) + ".zsf");
        ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, version), Tarn::eOk);
        EXPECT_EQ(resident(mDrawing), before);
        EXPECT_EQ(mDrawing.approxNumObjects(), counted);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
        std::uint64_t highest = 0;
        KoDbHandleTableIterator walk(KoDbImpDatabase::of(&back)->handleTable());
        for (walk.start(); !walk.done(); walk.step())
            if (!walk.stub()->isForwarding() && walk.stub()->hasFlag(KoDbStub::kInFile))
                highest = std::max(highest, KoDbHandleTable::handleOf(walk.stub()).value());
        EXPECT_EQ(mDrawing.handseed().value(), highest + 1);
    }
}

// A cell of two contents is one anonymous block for the older model; a read that finds it untouched restores both
// contents and erases the block.
TEST_F(TableRoundTrip, ACellOfTwoContentsIsOneBlockForTheOlderModel)
{
    for (const KoDb::KoDbZsfVersion savedBy : {KoDb::kZsf2010, KoDb::kZsf2007}) {
        SCOPED_TRACE(std::to_string(savedBy));
        const KoDbObjectId id = addTable(2, 2, 2.0);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(1, 1, u"FIRST"), Tarn::eOk);
        ASSERT_EQ(table->createContent(1, 1, 1), 1);
        ASSERT_EQ(table->setTextString(1, 1, 1, u"SECOND"), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        ASSERT_EQ(kodbKeepTableRoundTrip(table.object()), Tarn::eOk);
        ASSERT_EQ(table->numContents(1, 1), 1);
        const KoDbObjectId shown = table->blockTableRecordId(1, 1, 0);
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(shown, KoDb::kForRead);
            ASSERT_EQ(block.status(), Tarn::eOk);
            EXPECT_TRUE(block->isAnonymous());
            KoDbBlockTableRecordIterator* it = nullptr;
            ASSERT_EQ(block->newIterator(it), Tarn::eOk);
            EXPECT_FALSE(it->done());
            delete it;
        }
        EXPECT_FALSE(table->isAutoScale(1, 1, 0));
        EXPECT_DOUBLE_EQ(table->scale(1, 1, 0), 1.0);

        KoDbImpDatabase::of(&mDrawing)->fileVersions().savedBy = savedBy;
        ASSERT_EQ(kodbRestoreTableRoundTrip(table.object()), Tarn::eOk);
        EXPECT_EQ(table->numContents(1, 1), 2);
        EXPECT_EQ(table->textString(1, 1, 1), KoString(u"SECOND"));
        KoDbObjectPointer<KoDbBlockTableRecord> gone(shown, KoDb::kForRead);
        EXPECT_NE(gone.status(), Tarn::eOk);
        ASSERT_EQ(table->erase(), Tarn::eOk);
    }
}

// What a save kept beside a table goes once a read has taken it back and the table is generated again: saving and
// reading over and over gathers no copies.
TEST_F(TableRoundTrip, SavesAndReadsGatherNoKeptCopies)
{
    const KoDbObjectId id = addTable(3, 2, 1.0);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setCellStyle(2, 1, u"_HEADER"), Tarn::eOk);
    }
    auto kept = [](KoDbDatabase& drawing) {
        int count = 0;
        KoDbHandleTableIterator walk(KoDbImpDatabase::of(&drawing)->handleTable());
        for (walk.start(); !walk.done(); walk.step()) {
            KoDbStub* stub = walk.stub();
            if (!stub || stub->forwarded()->isErased())
                continue;
            KoDbObjectPointer<KoDbObject> object(KoDbObjectId(stub), KoDb::kForRead);
            if (object.status() == Tarn::eOk &&
                (object->isA() == KoDbTableContent::desc() || object->isA() == KoDbTableGeometry::desc()))
                ++count;
        }
        return count;
    };
    TempFolder folder;
    const std::u16string first = folder.file("first.zsf");
    const std::u16string second = folder.file("second.zsf");
    ASSERT_EQ(mDrawing.saveAs(first.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(first.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
        ASSERT_EQ(read.status(), Tarn::eOk);
        EXPECT_EQ(read->cellStyle(2, 1), KoString(u"_HEADER"));
        ASSERT_EQ(read->setTextString(0, 0, u"EDITED"), Tarn::eOk);
    }
    EXPECT_EQ(kept(back), 0);
    ASSERT_EQ(back.saveAs(second.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    KoDbDatabase again(false, true);
    ASSERT_EQ(again.readZsfFile(second.c_str()), Tarn::eOk);
    ASSERT_EQ(again.getKoDbObjectId(readId, false, id.handle()), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForWrite);
        EXPECT_EQ(read->cellStyle(2, 1), KoString(u"_HEADER"));
        EXPECT_EQ(read->textString(0, 0), KoString(u"EDITED"));
        ASSERT_EQ(read->recomputeTableBlock(true), Tarn::eOk);
    }
    EXPECT_EQ(kept(again), 0);
}

// The older cells: an older program's record keeps texts only; the values come back where it left the text.
TEST_F(TableRoundTrip, OlderCellsTakeBackTheirValuesWhereTheTextIsUnchanged)
{
    const KoDbObjectId id = addTable(2, 2, 1.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setValue(0, 0, KoValue(2.5)), Tarn::eOk);
    ASSERT_EQ(table->setValue(1, 1, KoValue(7.25)), Tarn::eOk);
    KoDbImpTable& t = *KoDbImpTable::of(table.object());
    ASSERT_EQ(t.keepOlderCells(), Tarn::eOk);
    const KoString kept = table->value(0, 0).format(KoValue::kFormatDefault);
    // What an older record gives back: the first value's text as it was written, the second one edited.
    ASSERT_EQ(table->setValue(0, 0, KoValue(kept.kwszPtr())), Tarn::eOk);
    ASSERT_EQ(table->setValue(1, 1, KoValue(u"edited")), Tarn::eOk);
    KoDbObjectId cellsId;
    KoDbObjectId valueId;
    {
        resbuf* items = nullptr;
        ASSERT_EQ(KoXrecRoundTrip::readSection(items, table.object(), u"TARN_ROUNDTRIP_PRE2007_TABLECELL"),
                  KoXrecRoundTrip::eOk);
        ASSERT_TRUE(items && items->restype == 360);
        ASSERT_EQ(kodbGetObjectId(cellsId, items->resval.rlname), Tarn::eOk);
        (void)koutRelRb(items);
        KoDbObjectPointer<KoDbDataTable> cells(cellsId, KoDb::kForRead);
        ASSERT_EQ(cells.status(), Tarn::eOk);
        EXPECT_EQ(cells->numRows(), 4u);
        KoDbDataCell value;
        ASSERT_EQ(cells->getCellAt(0, 3, value), Tarn::eOk);
        valueId = static_cast<KoDbObjectId&>(value);
    }
    ASSERT_EQ(t.restoreOlderCells(), Tarn::eOk);
    // What was kept goes once it is taken back.
    EXPECT_NE(KoDbObjectPointer<KoDbDataTable>(cellsId, KoDb::kForRead).status(), Tarn::eOk);
    EXPECT_NE(KoDbObjectPointer<KoDbXrecord>(valueId, KoDb::kForRead).status(), Tarn::eOk);
    double number = 0.0;
    EXPECT_TRUE(table->value(0, 0).get(number));
    EXPECT_DOUBLE_EQ(number, 2.5);
    EXPECT_EQ(table->textString(1, 1), KoString(u"edited"));
    EXPECT_NE(table->getOverride(1, 1, 0) & KoDb::kCellPropDataType, 0u);

    // A table whose size changed takes nothing back.
    ASSERT_EQ(t.keepOlderCells(), Tarn::eOk);
    ASSERT_EQ(table->setValue(0, 0, KoValue(kept.kwszPtr())), Tarn::eOk);
    ASSERT_EQ(table->insertRows(2, 1.0, 1), Tarn::eOk);
    ASSERT_EQ(t.restoreOlderCells(), Tarn::eOk);
    EXPECT_FALSE(table->value(0, 0).get(number));
}

// After an older program saved the drawing, the table takes back what that program's model lacks (cell styles,
// states) and keeps what it edited: a changed text stays, an untouched cell gets its kept state.
TEST_F(TableRoundTrip, AnOlderProgramsEditsSurviveTheMergeFromTheKeptCopy)
{
    struct Saver
    {
        KoDb::KoDbZsfVersion version;
        KoDb::MaintenanceReleaseVersion maintenance;
    };
    for (const Saver saver :
         {Saver{KoDb::kZsf2004, KoDb::kMReleaseCurrent}, Saver{KoDb::kZsf2007, KoDb::kMReleaseCurrent},
          Saver{KoDb::kZsf2010, KoDb::kMRelease2004Fourth}}) {
        SCOPED_TRACE(std::to_string(saver.version));
        const KoDbObjectId id = addTable(4, 2, 1.0);
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->mergeCells(1, 1, 0, 1), Tarn::eOk);
        ASSERT_EQ(table->setTextString(1, 0, u"merged"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(2, 0, u"kept"), Tarn::eOk);
        ASSERT_EQ(table->setCellState(2, 0, KoDb::kCellStateContentLocked), Tarn::eOk);
        ASSERT_EQ(table->setTextString(3, 0, u"old"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(3, 1, u"styled"), Tarn::eOk);
        ASSERT_EQ(table->setCellStyle(3, 1, u"_HEADER"), Tarn::eOk);
        ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
        ASSERT_EQ(kodbKeepTableRoundTrip(table.object()), Tarn::eOk);
        // What the older program leaves: its own model, edited.
        ASSERT_EQ(table->setCellState(2, 0, KoDb::kCellStateNone), Tarn::eOk);
        ASSERT_EQ(table->setCellStyle(3, 1, u"_DATA"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(3, 0, u"new"), Tarn::eOk);
        ASSERT_EQ(table->setTextString(1, 0, u"remerged"), Tarn::eOk);
        KoDbImpDatabase::of(&mDrawing)->fileVersions().savedBy = saver.version;
        KoDbImpDatabase::of(&mDrawing)->fileVersions().savedByMaintenance = saver.maintenance;
        ASSERT_EQ(kodbRestoreTableRoundTrip(table.object()), Tarn::eOk);
        EXPECT_EQ(table->textString(3, 0), KoString(u"new"));
        EXPECT_EQ(table->textString(1, 0), KoString(u"remerged"));
        EXPECT_EQ(table->textString(2, 0), KoString(u"kept"));
        EXPECT_EQ(table->textString(3, 1), KoString(u"styled"));
        EXPECT_EQ(table->cellStyle(3, 1), KoString(u"_HEADER"));
        EXPECT_EQ(table->cellState(2, 0), KoDb::kCellStateContentLocked);
        // A changed cell that was merged: changed contents; the linked bit stays the cell's own (it has no link).
        EXPECT_EQ(table->cellState(1, 0), KoDb::kCellStateContentModified);
        EXPECT_TRUE(table->isMergedCell(1, 1));
        ASSERT_EQ(table->erase(), Tarn::eOk);
    }
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// What the older record has no room for, a cell's tool tip alone, comes back from the kept copy after a drawing
// file of an older version.
TEST_F(TableRoundTrip, ACellsToolTipComesBackFromAnOlderDrawingFile)
{
    const KoDbObjectId id = addTable(2, 2);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(0, 0, u"T"), Tarn::eOk);
        ASSERT_EQ(table->setToolTip(1, 1, u"hint"), Tarn::eOk);
    }
    const KoDbHandle handle = id.handle();
    TempFolder folder;
    const std::u16string name = folder.file("tip.zsf");
    ASSERT_EQ(mDrawing.saveAs(name.c_str(), true, KoDb::kZsf2004), Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbObjectId readId;
    ASSERT_EQ(back.getKoDbObjectId(readId, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> read(readId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_STREQ(read->getToolTip(1, 1).kszPtr(), "hint");
}

} // namespace
} // namespace kodb::test
