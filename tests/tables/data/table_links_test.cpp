/*
 * Checks how table cells are tied to an outside source through data links, and how formulas in
 * cells are computed by a supplied evaluator. The LinkedTable fixture registers a provider whose
 * adapter keeps its source in a string, stores a 4 x 5 table in the database and creates one link.
 * An update runs from the link through the adapter and a cache table into the cells, or back the
 * other way, so tests change the string or read it to see what was carried over. Providers and
 * loaders register with global managers by pointer and have to be unregistered before they are
 * destroyed.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/tables/data/data_adapter.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/data/table_iterator.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/table_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

namespace {

// A source of comma-separated values: the adapter reads it into a link's cache and writes the cache back to it.
class CsvAdapter : public KoDbDataAdapter
{
public:
    // Accepts whatever link it is asked about, so the refusals seen in the tests come from the
    // table or the link and not from here.
    bool isValid(KoDbDataLink*) override { return true; }
    // The cache is plain linked table data, the type that update() casts its object back to.
    KoDbObject* createCache(KoDbDataLink*) override { return new KoDbLinkedTableData; }
    // Source-to-data reads the string into the cache; other directions write the cache out. The
    // options are ignored, so permission to write has to be settled before this call.
    Tarn::ErrorStatus update(KoDbDataLink*, KoDbObject* object, std::int32_t direction, std::uint32_t) override
    {
        auto* cache = KoDbLinkedTableData::cast(object);
        // The cast gives null for an object of another class, which is reported before the cache
        // is touched.
        if (!cache)
            return Tarn::eNotThatKindOfClass;
        if (direction == KoDb::kUpdateDirectionSourceToData)
            return read(*cache);
        write(*cache);
        return Tarn::eOk;
    }

    // Public so that tests can play the outside source: they assign it before an update and
    // compare it after a write.
    std::u16string csv;

private:
    // Parses in one pass, then sizes the cache and fills it. "a,b,c\n1,2,3\n" gives two rows of
    // three fields.
    Tarn::ErrorStatus read(KoDbLinkedTableData& cache) const
    {
        // Starting with one empty row keeps rows.back() valid for the first character.
        std::vector<std::vector<std::u16string>> rows(1);
        for (const char16_t c : csv) {
            if (c == u'\n')
                rows.emplace_back();
            else if (c == u',')
                rows.back().emplace_back();
            else {
                // A new row has no fields yet; its first character opens one, and later fields are
                // opened by the commas.
                if (rows.back().empty())
                    rows.back().emplace_back();
                rows.back().back() += c;
            }
        }
        // The newline that ends the last line has opened one more, empty row, which is removed
        // here. An empty string ends as no rows at all and sizes the cache to 0 x 0.
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        // The first row sets the width: longer rows are cut to it, and shorter ones leave their
        // last cells unset.
        const std::size_t columns = rows.empty() ? 0 : rows.front().size();
        if (const Tarn::ErrorStatus status =
                cache.setSize(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(columns));
            status != Tarn::eOk)
            return status;
        // The cache was resized first, so a source that shrank, such as "x,y" after a 2 x 3 one,
        // leaves no old cells behind.
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c)
                (void)cache.setValue(static_cast<std::int32_t>(r), static_cast<std::int32_t>(c),
                                     KoValue(rows[r][c].c_str()));
        return Tarn::eOk;
    }
    void write(const KoDbLinkedTableData& cache)
    {
        // The string is rebuilt from nothing, so rows that are gone from the cache vanish from the
        // source too.
        csv.clear();
        for (std::int32_t r = 0; r < cache.numRows(); ++r) {
            for (std::int32_t c = 0; c < cache.numColumns(); ++c) {
                // The comma goes before each field but the first, and a newline ends each row, the
                // last included; "x" and "z" give "x,z\n", which read() turns back into the same
                // cells.
                if (c > 0)
                    csv += u',';
                const KoString text = cache.getText(r, c);
                csv += text.kwszPtr() ? text.kwszPtr() : u"";
            }
            csv += u'\n';
        }
    }
};

// Hands out its one adapter, a member, so the pointer is good only as long as the provider lives.
class CsvProvider : public KoDbDataAdapterProvider
{
public:
    KoDbDataAdapter* dataAdapter(const char16_t* id) override
    {
        // The null test comes first because a std::u16string cannot be built from a null pointer;
        // an unknown id gives null.
        return id && std::u16string(id) == u"KoTestCsv" ? &adapter : nullptr;
    }
    CsvAdapter adapter;
};

std::u16string text(const KoDbLinkedTableData& data, std::int32_t row, std::int32_t column)
{
    const KoString value = data.getText(row, column);
    return value.kwszPtr() ? value.kwszPtr() : u"";
}

class LinkedTable : public ::testing::Test
{
protected:
    // Registers the provider before a link that names its adapter is made. The checks are EXPECT
    // because fatal assertions cannot be used in a constructor.
    LinkedTable()
    {
        EXPECT_EQ(kodbGetDataAdapterManager()->registerAdapterProvider(&provider), Tarn::eOk);
        provider.adapter.csv = u"a,b,c\n1,2,3\n";
        auto* content = new KoDbTableContent;
        // With "old" in all 20 cells, a cell that a link filled can be told from one it left
        // alone.
        EXPECT_EQ(content->setSize(4, 5), Tarn::eOk);
        for (std::int32_t r = 0; r < 4; ++r)
            for (std::int32_t c = 0; c < 5; ++c)
                EXPECT_EQ(content->setValue(r, c, KoValue(u"old")), Tarn::eOk);
        {
            // The dictionary entry gives the table an id. The table is closed in the same block,
            // since each test opens it again through contentId.
            KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
            EXPECT_EQ(named->setAt(u"TABLE", content, contentId), Tarn::eOk);
            EXPECT_EQ(content->close(), Tarn::eOk);
        }
        EXPECT_EQ(database.getDataLinkManager()->createDataLink(u"KoTestCsv", u"Source", nullptr, u"memory", linkId),
                  Tarn::eOk);
    }
    // Runs before the members are destroyed, so the manager never keeps a pointer to a dead
    // provider.
    ~LinkedTable() override { (void)kodbGetDataAdapterManager()->unregisterAdapterProvider(&provider); }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    CsvProvider provider;
    KoDbObjectId contentId;
    KoDbObjectId linkId;
};

TEST_F(LinkedTable, FillsARangeUpdatesAndWritesBackWhereTheLinkAllows)
{
    KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForWrite);
    ASSERT_EQ(content.status(), Tarn::eOk);
    // Only the anchor cell is given. The source has 2 rows and 3 columns, so the range grows to
    // rows 1 to 2 and columns 1 to 3, and the texts are there without a separate update.
    ASSERT_EQ(content->setDataLink(1, 1, linkId, true), Tarn::eOk);
    // Any cell of a linked range can be asked; the answer is the whole range and not the cell.
    EXPECT_EQ(content->getDataLinkRange(2, 3), (KoCellRange{1, 1, 2, 3}));
    EXPECT_EQ(content->getDataLink(2, 2), linkId);
    EXPECT_EQ(text(*content, 1, 1), u"a");
    EXPECT_EQ(text(*content, 2, 3), u"3");
    EXPECT_EQ(text(*content, 0, 0), u"old");
    EXPECT_TRUE(content->isLinked(2, 3));
    // Nobody locked this cell by hand: linking did it, which is why the edit further down first
    // clears the cell state.
    EXPECT_FALSE(content->isContentEditable(2, 3));
    // Rows 1 and 2 are linked. Inserting at 2 would split them, inserting at 3 goes below them,
    // and a deletion from row 0 that reaches into them is refused.
    EXPECT_FALSE(content->canInsert(2, true));
    EXPECT_TRUE(content->canInsert(3, true));
    EXPECT_FALSE(content->canDelete(0, 2, true));

    // The source is now 1 x 2, and the range shrinks with it from {1, 1, 2, 3} to {1, 1, 1, 2}.
    provider.adapter.csv = u"x,y\n";
    ASSERT_EQ(content->updateDataLink(1, 1, KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    EXPECT_EQ(text(*content, 1, 2), u"y");
    EXPECT_EQ(content->getDataLinkRange(1, 1), (KoCellRange{1, 1, 1, 2}));

    // An edit of a linked cell is marked as modified and goes back only when the link allows it.
    ASSERT_EQ(content->setCellState(1, 2, KoDb::kCellStateNone), Tarn::eOk);
    // Clearing the state took away the lock but not the link, so this edit is noticed and sets the
    // modified bit.
    ASSERT_EQ(content->setValue(1, 2, KoValue(u"z")), Tarn::eOk);
    EXPECT_NE(content->cellState(1, 2) & KoDb::kCellStateContentModified, 0u);
    const KoDb::UpdateOption askToWrite = KoDb::kUpdateOptionAllowSourceUpdate;
    // Asking for the write in the call is not enough, as the link itself has to allow it; the
    // source must be unchanged after the refusal.
    EXPECT_EQ(content->updateDataLink(1, 1, KoDb::kUpdateDirectionDataToSource, askToWrite),
              Tarn::eDataLinkSourceUpdateNotAllowed);
    EXPECT_EQ(provider.adapter.csv, u"x,y\n");
    {
        // The link is opened in a block of its own, so it is closed again before the table's
        // update uses it.
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
        ASSERT_EQ(link->setUpdateOption(KoDb::kUpdateOptionAllowSourceUpdate), Tarn::eOk);
    }
    // Now that the link allows it, the call needs no option of its own.
    ASSERT_EQ(content->updateDataLink(1, 1, KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionNone), Tarn::eOk);
    EXPECT_EQ(provider.adapter.csv, u"x,z\n");
    // A successful write back clears the mark, since cell and source agree again.
    EXPECT_EQ(content->cellState(1, 2) & KoDb::kCellStateContentModified, 0u);

    // The cell-address forms update the same way: through the cell's own link, or with the link given.
    auto* imp = KoDbImpLinkedTableData::of(content.object());
    provider.adapter.csv = u"p,q\n";
    // Cell (1, 2) is not the anchor; the link is found through the range that the cell belongs to.
    ASSERT_EQ(imp->updateDataLinkAt(KoCell{1, 2}, KoDb::kUpdateDirectionSourceToData, 0), Tarn::eOk);
    EXPECT_EQ(text(*content, 1, 2), u"q");
    // This cell is outside the linked range, so there is no link to update through.
    EXPECT_EQ(imp->updateDataLinkAt(KoCell{0, 0}, KoDb::kUpdateDirectionSourceToData, 0), Tarn::eInvalidInput);
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
        // Here the caller passes the link already open for writing. Direction 7 is refused before
        // the adapter is reached, which would have taken it for a write.
        EXPECT_EQ(imp->updateDataLinkAt(KoCell{1, 1}, *link.object(), 7, 0), Tarn::eInvalidInput);
        // The refresh from the source came in between, so the state is cleared again before the
        // cell is edited.
        ASSERT_EQ(content->setCellState(1, 2, KoDb::kCellStateNone), Tarn::eOk);
        ASSERT_EQ(content->setValue(1, 2, KoValue(u"w")), Tarn::eOk);
        // Makes sure that the mark is set, or the check after the write would hold without proving
        // anything.
        ASSERT_NE(content->cellState(1, 2) & KoDb::kCellStateContentModified, 0u);
        ASSERT_EQ(imp->updateDataLinkAt(KoCell{1, 1}, *link.object(), KoDb::kUpdateDirectionDataToSource, 0),
                  Tarn::eOk);
        EXPECT_EQ(content->cellState(1, 2) & KoDb::kCellStateContentModified, 0u);
    }

    // Naming one cell removes the link from its whole range: the anchor has lost it too, and a
    // second removal finds nothing to remove.
    ASSERT_EQ(content->removeDataLink(1, 2), Tarn::eOk);
    EXPECT_FALSE(content->isLinked(1, 2));
    EXPECT_EQ(content->getDataLink(1, 1), KoDbObjectId::kNull);
    EXPECT_EQ(content->removeDataLink(1, 1), Tarn::eInvalidInput);
}

TEST_F(LinkedTable, TheLinkFeedsItsTargetsWhenItUpdates)
{
    {
        KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForWrite);
        // The table is closed at the end of this block, which leaves it free for the link's own
        // update to open it as a target.
        ASSERT_EQ(content->setDataLink(0, 0, linkId, true), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForRead);
        KoArray<KoDbObjectId> targets;
        // Linking a range has also filed the table with the link, and this list is how the link
        // finds the tables it feeds.
        EXPECT_EQ(link->getTargets(targets), 1);
        EXPECT_EQ(targets[0], contentId);
    }
    provider.adapter.csv = u"q\n";
    {
        KoDbObjectPointer<KoDbDataLink> link(linkId, KoDb::kForWrite);
        // The update starts at the link this time, and nothing here calls the table.
        ASSERT_EQ(link->update(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForRead);
    EXPECT_EQ(text(*content, 0, 0), u"q");
    // One field is left in the source, so the range shrinks from 2 x 3 to the anchor alone.
    EXPECT_EQ(content->getDataLinkRange(0, 0), (KoCellRange{0, 0, 0, 0}));
}

TEST_F(LinkedTable, ARefusedLinkKeepsTheCells)
{
    KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForWrite);
    // One locked cell is enough to refuse the whole range, even though its other three cells are
    // free.
    ASSERT_EQ(content->setCellState(1, 1, KoDb::kCellStateContentLocked), Tarn::eOk);
    EXPECT_EQ(content->setDataLink({1, 1, 2, 2}, linkId, false), Tarn::eIsWriteProtected);
    // A null link id is refused here and does not serve as a way to remove a link.
    EXPECT_EQ(content->setDataLink({2, 2, 3, 3}, KoDbObjectId::kNull, false), Tarn::eInvalidInput);
    // Cells (2, 2) and (3, 3) are unlocked and lie in the refused ranges; their old text shows
    // that nothing was cleared ahead of the checks.
    EXPECT_EQ(text(*content, 2, 2), u"old");
    EXPECT_EQ(text(*content, 3, 3), u"old");
    // An empty range holds nothing to link, which counts as success and changes no cell.
    EXPECT_EQ(content->setDataLink(KoCellRange{}, linkId, false), Tarn::eOk);
    EXPECT_EQ(text(*content, 0, 0), u"old");
}

TEST_F(LinkedTable, UpdatingEveryRangeReportsTheFirstFailure)
{
    KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForWrite);
    // Two ranges of the same link, anchored at the first and the last cell of the table.
    ASSERT_EQ(content->setDataLink(0, 0, linkId, false), Tarn::eOk);
    ASSERT_EQ(content->setDataLink(3, 4, linkId, false), Tarn::eOk);
    // The link was not set to allow writing, and the call for the whole table passes that refusal
    // on. Reading from the source needs no such permission and succeeds next.
    EXPECT_EQ(content->updateDataLink(KoDb::kUpdateDirectionDataToSource, KoDb::kUpdateOptionNone),
              Tarn::eDataLinkSourceUpdateNotAllowed);
    ASSERT_EQ(content->updateDataLink(KoDb::kUpdateDirectionSourceToData, KoDb::kUpdateOptionNone), Tarn::eOk);
    // The range at (0, 0) covers the three columns of the source, so its third field lands in
    // column 2.
    EXPECT_EQ(text(*content, 0, 2), u"c");
    // Without a cell the call removes the links of the whole table.
    EXPECT_EQ(content->removeDataLink(), Tarn::eOk);
    EXPECT_FALSE(content->isLinked(0, 0));
}

// The formula evaluator of the tests: a formula computes twice the number in the top-left cell of its table.
class DoublingEvaluator : public KoFdFieldEvaluator
{
public:
    const char16_t* evaluatorId() override { return u"KoExpr"; }
    const char16_t* evaluatorId(KoDbField*) override { return u"KoExpr"; }
    // Finds the table through a pointer stored in the field's data, reads its cell (0, 0) and
    // reports twice that number. The text of the formula plays no part, and without a table or a
    // number the result is 0.
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase*, KoFdFieldResult* result) override
    {
        ++evaluations;
        KoValue owner;
        double base = 0.0;
        if (field->getData(u"_OwnerTablePtr", &owner) == Tarn::eOk) {
            void* data = nullptr;
            std::uint32_t count = 0;
            // The buffer has to be exactly as large as a pointer before it is read as one.
            if (owner.get(data, count) && count == sizeof(void*)) {
                const KoDbLinkedTableData* table = nullptr;
                // The bytes are copied out, as an untyped buffer should not be read through a cast
                // to a pointer type.
                std::memcpy(&table, data, sizeof(table));
                std::free(data); // the copy of the buffer is the caller's
                KoValue cell;
                if (table && table->getValue(0, 0, cell) == Tarn::eOk)
                    (void)cell.get(base);
            }
        }
        KoFdFieldValue value(base * 2);
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
    int evaluations = 0;
};

class DoublingLoader : public KoFdFieldEvaluatorLoader
{
public:
    // Answers for the one id that the evaluator goes by; for null or another id it returns null.
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return id && std::u16string(id) == u"KoExpr" ? &evaluator : nullptr;
    }
    DoublingEvaluator evaluator;
};

TEST(TableFormulas, ComputeThroughTheEvaluatorThatAModuleSupplies)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    DoublingLoader loader;
    // The engine is shared by the whole process and keeps the address of a local object, so the
    // last line of the test has to unregister it.
    ASSERT_EQ(kodbGetFieldEngine()->registerEvaluatorLoader(&loader), Tarn::eOk);
    auto* content = new KoDbTableContent;
    ASSERT_EQ(content->setSize(2, 2), Tarn::eOk);
    ASSERT_EQ(content->setValue(0, 0, KoValue(21.0)), Tarn::eOk);
    KoDbObjectId id;
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        // Only the dictionary is closed when the block ends. The table stays open, and the test
        // works on it through the raw pointer until close().
        ASSERT_EQ(named->setAt(u"TABLE", content, id), Tarn::eOk);
    }
    // Setting the formula also computes it: 2 x 21 = 42, and the text is there without
    // evaluateFormula().
    ASSERT_EQ(content->setFormula(1, 1, 0, u"=A1*2"), Tarn::eOk);
    EXPECT_TRUE(content->hasFormula(1, 1, 0));
    EXPECT_FALSE(content->getFormula(1, 1, 0).isEmpty());
    EXPECT_EQ(content->contentType(1, 1), KoDb::kCellContentTypeField);
    // Comparing the start alone leaves the number of decimals in the display text open.
    EXPECT_EQ(text(*content, 1, 1).substr(0, 3), u"42.");
    // The formula is evaluated again explicitly before its text is read: 2 x 5 = 10.
    ASSERT_EQ(content->setValue(0, 0, KoValue(5.0)), Tarn::eOk);
    ASSERT_EQ(content->evaluateFormula(), Tarn::eOk);
    EXPECT_EQ(text(*content, 1, 1).substr(0, 3), u"10.");
    // A formula made outside the drawing keeps its field with the cell until the table data joins the drawing.
    auto* outside = new KoDbTableContent;
    ASSERT_EQ(outside->setSize(1, 2), Tarn::eOk);
    ASSERT_EQ(outside->setValue(0, 0, KoValue(4.0)), Tarn::eOk);
    ASSERT_EQ(outside->setFormula(0, 1, 0, u"=A1*2"), Tarn::eOk);
    // There is no database to give the field an id yet, but the formula is already computed, 2 x 4
    // = 8.
    EXPECT_TRUE(outside->getFieldId(0, 1).isNull());
    EXPECT_EQ(text(*outside, 0, 1).substr(0, 2), u"8.");
    KoDbObjectId outsideId;
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->setAt(u"OUTSIDE", outside, outsideId), Tarn::eOk);
    }
    // Adding the table to the dictionary stored its field as well, which now has an id.
    EXPECT_TRUE(outside->getFieldId(0, 1).isValid());
    EXPECT_TRUE(outside->hasFormula(0, 1, 0));
    EXPECT_EQ(outside->close(), Tarn::eOk);
    // A new formula over the cell's formula keeps its field.
    const KoDbObjectId formulaField = content->getFieldId(1, 1);
    ASSERT_EQ(content->setFormula(1, 1, 0, u"=A1*3"), Tarn::eOk);
    EXPECT_EQ(content->getFieldId(1, 1), formulaField);
    EXPECT_TRUE(content->hasFormula(1, 1, 0));
    // Still 10 and not 15, because the evaluator doubles the first cell whatever the formula says;
    // what counts here is that the field id has not changed.
    EXPECT_EQ(text(*content, 1, 1).substr(0, 3), u"10.");
    // A plain value in place of the formula leaves no field content behind.
    ASSERT_EQ(content->setValue(1, 1, KoValue(1.0)), Tarn::eOk);
    EXPECT_FALSE(content->hasFormula(1, 1, 0));
    EXPECT_EQ(content->close(), Tarn::eOk);
    EXPECT_EQ(kodbGetFieldEngine()->unregisterEvaluatorLoader(&loader), Tarn::eOk);
}

} // namespace

namespace {

TEST_F(LinkedTable, LinkedRangesAreFiledIteratedAndExplainedByTheirToolTip)
{
    {
        KoDbObjectPointer<KoDbTableContent> content(contentId, KoDb::kForWrite);
        ASSERT_EQ(content->setDataLink(1, 1, linkId, true), Tarn::eOk);
        ASSERT_EQ(content->setDataLink(0, 4, linkId, false), Tarn::eOk);
        std::vector<KoCell> anchors;
        // With this option the walk gives one cell for a linked range, its anchor, and not the
        // cells inside it.
        for (KoDbTableIterator it(content.object(), nullptr, KoDb::kTableIteratorIterateDataLinks); !it.done();
             it.step())
            anchors.push_back(it.getCell());
        ASSERT_EQ(anchors.size(), 2u);
        // The order is by row and column, not by the time of linking: (0, 4) was linked last and
        // comes first.
        EXPECT_EQ(anchors[0], (KoCell{0, 4}));
        EXPECT_EQ(anchors[1], (KoCell{1, 1}));
        // A range that starts inside a linked range meets it through its anchor, once.
        const KoCellRange inside{2, 2, 3, 4};
        anchors.clear();
        for (KoDbTableIterator it(content.object(), &inside, KoDb::kTableIteratorIterateDataLinks); !it.done();
             it.step())
            anchors.push_back(it.getCell());
        EXPECT_EQ(anchors, (std::vector<KoCell>{{1, 1}}));
        KoDbObjectIdArray ids;
        // A null range asks about the whole table. The result counts ranges, so one link used
        // twice gives 2.
        EXPECT_EQ(content->getDataLink(nullptr, ids), 2);
        const KoCellRange top{0, 0, 0, 4};
        EXPECT_EQ(content->getDataLink(&top, ids), 1);
        const KoString tip = content->getToolTip(2, 2);
        // Only the line break is looked for, so the test does not depend on the wording of the
        // tip.
        EXPECT_NE(std::u16string(tip.kwszPtr()).find(u"\n"), std::u16string::npos);
    }
    kodb::test::TempFolder folder;
    // An object id belongs to one database, while the handle is stored with the drawing; it is the
    // key to the same table in both databases read back below.
    const KoDbHandle handle = contentId.handle();
    KoDbDatabase back(false, true);
    ASSERT_TRUE(kodb::test::saveAndReadBack(database, KoDb::kZsf2010, folder, back));
    KoDbObjectId read;
    ASSERT_EQ(back.getKoDbObjectId(read, false, handle), Tarn::eOk);
    KoDbObjectId readLink;
    {
        KoDbObjectPointer<KoDbTableContent> content(read, KoDb::kForRead);
        ASSERT_EQ(content.status(), Tarn::eOk);
        EXPECT_EQ(content->getDataLinkRange(2, 3), (KoCellRange{1, 1, 2, 3}));
        EXPECT_TRUE(content->isLinked(2, 3));
        // Kept outside the block because the table is closed before the link is opened.
        readLink = content->getDataLink(1, 1);
    }
    ASSERT_TRUE(readLink.isValid());
    {
        KoDbObjectPointer<KoDbDataLink> link(readLink, KoDb::kForRead);
        ASSERT_EQ(link.status(), Tarn::eOk);
        KoArray<KoDbObjectId> targets;
        // The table has two linked ranges but counts as one target, since the link lists tables
        // and not ranges.
        EXPECT_EQ(link->getTargets(targets), 1);
    }
    const std::u16string name = folder.file("linked.ztx");
    // The same table goes through the second file format as well; the handle finds it again, and
    // the variable read now holds an id of the other database.
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsf2010, KoDb::kMReleaseCurrent), Tarn::eOk);
    KoDbDatabase exchanged(false, true);
    ASSERT_EQ(exchanged.ztxIn(name.c_str()), Tarn::eOk);
    ASSERT_EQ(exchanged.getKoDbObjectId(read, false, handle), Tarn::eOk);
    KoDbObjectPointer<KoDbTableContent> content(read, KoDb::kForRead);
    ASSERT_EQ(content.status(), Tarn::eOk);
    EXPECT_EQ(content->getDataLinkRange(1, 2), (KoCellRange{1, 1, 2, 3}));
    EXPECT_TRUE(content->getDataLink(0, 4).isValid());
}

} // namespace

namespace {

TEST_F(LinkedTable, ARefusedLinkKeepsTheCellsOfPlainLinkedData)
{
    // The same refusals one level down, on linked data without formats or styles.
    auto* data = new KoDbLinkedTableData;
    ASSERT_EQ(data->setSize(3, 3), Tarn::eOk);
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 3; ++c)
            ASSERT_EQ(data->setValue(r, c, KoValue(u"kept")), Tarn::eOk);
    KoDbObjectId dataId;
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->setAt(u"PLAIN", data, dataId), Tarn::eOk);
    }
    // A data lock refuses the link just as a content lock does.
    ASSERT_EQ(data->setCellState(0, 0, KoDb::kCellStateDataLocked), Tarn::eOk);
    EXPECT_EQ(data->setDataLink({0, 0, 2, 2}, linkId, false), Tarn::eIsWriteProtected);
    // The id is valid but names a dictionary. The range leaves out the locked cell (0, 0), so the
    // class of the object is the one reason for the refusal.
    EXPECT_EQ(data->setDataLink({1, 1, 2, 2}, database.namedObjectsDictionaryId(), false), Tarn::eNotThatKindOfClass);
    // Both cells lie in both refused ranges, so they would show a clearing by either call.
    EXPECT_EQ(text(*data, 2, 2), u"kept");
    EXPECT_EQ(text(*data, 1, 2), u"kept");
    // With a proper link the same range is accepted: the lock at (0, 0) lies outside it and does
    // not matter.
    ASSERT_EQ(data->setDataLink({1, 1, 2, 2}, linkId, true), Tarn::eOk);
    EXPECT_EQ(text(*data, 1, 1), u"a");
    EXPECT_EQ(data->close(), Tarn::eOk);
}

} // namespace

namespace {

// A merge-all column is merged again over new rows only where no linked range lies and no cell is locked; else
// it stays merged as it was.
TEST_F(LinkedTable, AMergeAllColumnIsMergedAgainOverNewRowsOnlyWhereItCanBe)
{
    // A source of one field keeps the linked range at the single cell (0, 2).
    provider.adapter.csv = u"x\n";
    auto* data = new KoDbFormattedTableData;
    ASSERT_EQ(data->setSize(3, 3), Tarn::eOk);
    KoDbObjectId dataId;
    {
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->setAt(u"MERGED", data, dataId), Tarn::eOk);
    }
    ASSERT_EQ(data->setDataLink({0, 2, 0, 2}, linkId, true), Tarn::eOk);
    // Leaves the linked bit as the cell's whole state, so that column 2 is held back by its link
    // alone and not by a lock that came with it.
    ASSERT_EQ(data->setCellState(0, 2, KoDb::kCellStateLinked), Tarn::eOk);
    for (const std::int32_t column : {0, 1, 2}) {
        ASSERT_EQ(data->enableMergeAll(-1, column, true), Tarn::eOk);
        // All three columns are merged over rows 0 to 2 first, so the differences below come from
        // the new row alone.
        ASSERT_EQ(data->getMergeRange(2, column), (KoCellRange{0, column, 2, column}));
    }
    // The lock is set after the merging, so it affects only what happens when the row is added.
    ASSERT_EQ(data->setCellState(1, 1, KoDb::kCellStateContentLocked), Tarn::eOk);
    // Index 3 is the end of the table, below the merges, so the row does not fall inside them;
    // only the merge-all setting can take it in.
    ASSERT_EQ(data->insertRow(3, 1), 3);
    // Column 0 has neither link nor lock and grows to four rows.
    EXPECT_EQ(data->getMergeRange(0, 0), (KoCellRange{0, 0, 3, 0}));
    for (const std::int32_t column : {1, 2}) {
        // The column is added to the message because a failure in the loop would not show which
        // one it was.
        EXPECT_EQ(data->getMergeRange(0, column), (KoCellRange{0, column, 2, column})) << column;
        EXPECT_FALSE(data->isMerged(3, column)) << column;
    }
    EXPECT_EQ(data->close(), Tarn::eOk);
}

} // namespace
