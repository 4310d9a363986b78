// The symbol utilities: tables by kind, lookups with filters, sizes, kind names and the filtered iterator.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/sym_util.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/tables/symbol_table_record.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "support/test_host.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests drive the symbol table helpers against a fresh database: finding and opening a table
// by its kind, looking up a record under a style filter, and walking a table with patterns, hidden
// layers, sorting and dependence on references. The fixture adds layers by name, and walk() runs
// an iterator to its end and collects the names. Table order is the order in which layers were
// added, after layer 0, and the expected lists rest on that.
struct SymUtilTest : ::testing::Test
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};

    KoDbObjectId addLayer(const char16_t* name)
    {
        KoDbObjectId id;
        EXPECT_EQ(KoDbSymbolUtilities::servicesPtr106()->createLayerTableRecord(id, name, &database), Tarn::eOk);
        return id;
    }

    // Uses the iterator up: it is done on return and a second walk of it would give nothing.
    std::vector<std::u16string> walk(SymUtil::Iterator& iterator)
    {
        std::vector<std::u16string> names;
        for (; !iterator.done(); iterator.step()) {
            // A raw pointer, so the record stays open until the close() below; the name is copied
            // before that.
            KoDbSymbolTableRecord* record = nullptr;
            EXPECT_EQ(iterator.getRecord(record, KoDb::kForRead), Tarn::eOk);
            const char16_t* name = nullptr;
            (void)record->getName(name);
            names.emplace_back(name);
            (void)record->close();
        }
        return names;
    }
};

} // namespace

TEST_F(SymUtilTest, TablesByKind)
{
    KoDbObjectId id;
    ASSERT_EQ(SymUtil::getTableId(SymUtil::kRegAppTable, id, &database), Tarn::eOk);
    EXPECT_EQ(id, database.regAppTableId());
    // Viewport entities have no table id to ask for, yet the same kind can be opened as a table
    // just below. Dictionaries cannot be opened this way.
    EXPECT_EQ(SymUtil::getTableId(SymUtil::kViewportEntityTable, id, &database), Tarn::eInvalidInput);
    KoDbSymbolTable* table = nullptr;
    ASSERT_EQ(SymUtil::openTable(SymUtil::kViewportEntityTable, table, &database, KoDb::kForRead), Tarn::eOk);
    ASSERT_EQ(table->close(), Tarn::eOk);
    EXPECT_EQ(SymUtil::openTable(SymUtil::kDictionary, table, &database, KoDb::kForRead), Tarn::eInvalidInput);

    KoDbSymbolTableRecord* record = SymUtil::getNewRecord(SymUtil::kUcsTable);
    ASSERT_NE(record, nullptr);
    // The new record is in no database, so it has no id and the caller deletes it instead of
    // closing it.
    EXPECT_TRUE(record->objectId().isNull());
    delete record;
    EXPECT_EQ(SymUtil::getNewRecord(SymUtil::kViewportEntityTable), nullptr);

    std::int32_t size = 0;
    ASSERT_EQ(SymUtil::getTableSize(SymUtil::kLayerTable, size, &database), Tarn::eOk);
    // A new database holds layer 0 alone.
    EXPECT_EQ(size, 1);

    // The wording is left open: the two forms must merely exist and differ.
    const std::u16string singular = SymUtil::tableTypeName(SymUtil::kLayerTable, false, false, false);
    const std::u16string plural = SymUtil::tableTypeName(SymUtil::kLayerTable, true, false, true);
    EXPECT_FALSE(singular.empty());
    EXPECT_NE(singular, plural);
    // For an unknown kind the third argument decides: true gives null, false falls back to the
    // name of the block table.
    EXPECT_EQ(SymUtil::tableTypeName(40, false, true, false), nullptr);
    EXPECT_EQ(std::u16string(SymUtil::tableTypeName(40, false, false, false)),
              std::u16string(SymUtil::tableTypeName(SymUtil::kBlockTable, false, false, false)));
}

TEST_F(SymUtilTest, LookupsRefuseMisusedStyleFilters)
{
    KoDbObjectId id;
    // The two style filters exclude each other, so their combination is refused before a match is
    // made and the id stays null.
    EXPECT_EQ(SymUtil::getSymbolId(SymUtil::kTextStyleTable, u"Standard", id, &database,
                                   SymUtil::kShapeFilesOnly | SymUtil::kFontStylesOnly),
              Tarn::eInvalidInput);
    EXPECT_TRUE(id.isNull());
    // A style filter has no place on a layer table, even for a name that exists.
    EXPECT_EQ(SymUtil::getSymbolId(SymUtil::kLayerTable, u"0", id, &database, SymUtil::kShapeFilesOnly),
              Tarn::eInvalidInput);
    ASSERT_EQ(SymUtil::getSymbolId(SymUtil::kTextStyleTable, u"Standard", id, &database, SymUtil::kFontStylesOnly),
              Tarn::eOk);
    EXPECT_FALSE(id.isNull());
    // A valid filter that the record does not pass gives another status than a misused one: the
    // key is not found.
    EXPECT_EQ(SymUtil::getSymbolId(SymUtil::kTextStyleTable, u"Standard", id, &database, SymUtil::kShapeFilesOnly),
              Tarn::eKeyNotFound);
    ASSERT_EQ(SymUtil::getSymbolId(SymUtil::kLayerTable, u"0", id, &database), Tarn::eOk);
}

TEST_F(SymUtilTest, IteratorsFilterPatternsHiddenLayersAndSort)
{
    addLayer(u"B1");
    addLayer(u"A1");
    {
        // Hidden layers carry their asterisk without the name check.
        KoDbObjectPointer<KoDbSymbolTableRecord> hiddenLayer(addLayer(u"A2"), KoDb::kForWrite);
        hiddenLayer->recordImp()->assignName(u"*A2");
    }
    addLayer(u"AB");

    // *A2 is in the table but is left out, since hidden layers must be asked for.
    SymUtil::Iterator plain(SymUtil::kLayerTable, &database);
    EXPECT_EQ(walk(plain), (std::vector<std::u16string>{u"0", u"B1", u"A1", u"AB"}));
    SymUtil::Iterator pattern(SymUtil::kLayerTable, &database, SymUtil::kWildcard, u"A*");
    EXPECT_EQ(walk(pattern), (std::vector<std::u16string>{u"A1", u"AB"}));
    // The backquote makes the first asterisk a plain character, so the pattern means names that
    // begin with "*A". A1 and AB lack the asterisk and drop out.
    SymUtil::Iterator hidden(SymUtil::kLayerTable, &database, SymUtil::kWildcard | SymUtil::kIncludeHiddenLayers,
                             u"`*A*");
    EXPECT_EQ(walk(hidden), (std::vector<std::u16string>{u"*A2"}));
    // A wildcard walk needs a pattern. The refused iterator counts as done, so a loop over it ends
    // at once.
    SymUtil::Iterator missing(SymUtil::kLayerTable, &database, SymUtil::kWildcard, nullptr);
    EXPECT_EQ(missing.status(), Tarn::eInvalidInput);
    EXPECT_TRUE(missing.done());

    SymUtil::Iterator sorted(SymUtil::kLayerTable, &database, SymUtil::kSortByName);
    std::vector<std::u16string> names;
    for (; !sorted.done(); sorted.step())
        names.emplace_back(sorted.recordName());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"A1", u"AB", u"B1"}));
    KoDbObjectId id;
    // Past the last record the iterator answers with a status of its own.
    EXPECT_EQ(sorted.getRecordId(id), Tarn::eIteratorDone);

    // With no flags a null owner id is an error.
    SymUtil::Iterator owner(SymUtil::kLayerTable, &database, 0, KoDbObjectId());
    EXPECT_EQ(owner.status(), Tarn::eInvalidInput);

    // A walk that may sort does so up to the number of records the host's preferences give, else keeps table
    // order.
    KoDbHostPreferences& preferences = *getPrefsVariable();
    // The preferences belong to the host and outlive this loop, so the old limit is kept and put
    // back at the end.
    const std::int32_t limit = preferences.symbolSortLimit;
    // Four visible layers are 0, B1, A1 and AB. A limit of 4 still sorts them and 3 does not; the
    // hidden *A2 does not count, or five records would exceed the first limit as well.
    for (const std::int32_t records : {4, 3}) {
        preferences.symbolSortLimit = records;
        SymUtil::Iterator limited(SymUtil::kLayerTable, &database, SymUtil::kSortWithinLimit);
        std::vector<std::u16string> seen;
        for (; !limited.done(); limited.step())
            seen.emplace_back(limited.recordName());
        EXPECT_EQ(seen, records == 4 ? (std::vector<std::u16string>{u"0", u"A1", u"AB", u"B1"})
                                     : (std::vector<std::u16string>{u"0", u"B1", u"A1", u"AB"}));
    }
    preferences.symbolSortLimit = limit;
}

TEST_F(SymUtilTest, DependentRecordsFollowTheirReference)
{
    const KoDbObjectId dependent = addLayer(u"X|Walls");
    {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(dependent, KoDb::kForWrite);
        // The bar in the name is not enough: this flag makes the layer dependent, and no block id
        // is set here.
        record->recordImp()->setXrefDependentFlag(true);
    }
    addLayer(u"Y|Doors");
    KoArray<KoDbObjectId> ids;
    EXPECT_TRUE(buildXdepList(u"X|*", SymUtil::kLayerTable, ids, &database));
    ASSERT_EQ(ids.length(), 1);
    EXPECT_EQ(ids[0], dependent);

    // With this flag a null id is accepted and stands for no particular reference. Y|Doors has a
    // bar but not the flag, so it is left out.
    SymUtil::Iterator xrefs(SymUtil::kLayerTable, &database, SymUtil::kXrefDependentOnly, KoDbObjectId());
    EXPECT_EQ(walk(xrefs), (std::vector<std::u16string>{u"X|Walls"}));
}
