// Damaged symbol tables: each kind of damage is found, fixed when asked, and gone on the next audit.

#include "support/report_host.h"

#include "database/core/database_imp.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kodb::test::ReportHost;

// The tests damage a sound database in one way at a time, audit it and check both the report and
// the repair. Each entry of kTableDamages pairs a function that does the damage with one that
// checks the repair, and TableAudit runs them all through the same three audits: look, fix, look
// again. Damage is mostly done through the implementation objects, whose setters accept states
// that the audit must then find. Two separate tests cover a record held open during the audit and
// a header that names the wrong layer table.
KoDbObjectId addLayer(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
    auto* layer = new KoDbLayerTableRecord;
    EXPECT_EQ(layer->setName(name), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(table->add(id, layer), Tarn::eOk);
    // The table has taken the record over, so it is closed and not deleted. Left open, it would
    // block the later opens for write.
    EXPECT_EQ(layer->close(), Tarn::eOk);
    return id;
}

// One case of the suite. Both functions receive the database and the id of the layer WALLS, which
// some cases ignore.
struct TableDamage
{
    // Also becomes the name of the test, with other characters than letters and digits turned into
    // underscores, so names must still differ after that.
    const char* name;
    // A piece of text that the audit must report for this damage.
    const char16_t* report;
    // Must close whatever it opens, since the audit follows at once.
    std::function<void(KoDbDatabase&, KoDbObjectId)> damage;
    std::function<void(KoDbDatabase&, KoDbObjectId)> expectRepaired;
};

// The caller supplies the pointer because the returned reference belongs to the open table: it may
// be used as long as that pointer keeps the table open.
KoDbImpSymbolTable& layersOf(KoDbDatabase& database, KoDbObjectPointer<KoDbLayerTable>& table)
{
    EXPECT_EQ(table.open(database.layerTableId(), KoDb::kForWrite), Tarn::eOk);
    return *table->tableImp();
}

// The reserved application, opened for write.
void withReservedApplication(KoDbDatabase& database, const std::function<void(KoDbRegAppTableRecord&)>& change)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
    KoDbObjectId id;
    // The last argument, here and in the open below, admits erased records.
    ASSERT_EQ(table->getAt(kodbReservedAppName, id, true), Tarn::eOk);
    KoDbObjectPointer<KoDbRegAppTableRecord> record(id, KoDb::kForWrite, true);
    ASSERT_EQ(record.status(), Tarn::eOk);
    change(*record);
}

// The unnamed id is there so that the function fits expectRepaired.
void expectLiveReservedApplication(KoDbDatabase& database, KoDbObjectId)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForRead);
    EXPECT_TRUE(table->has(kodbReservedAppName));
}

const TableDamage kTableDamages[] = {
    {"built-in linetype owned by nothing", u"Is Null",
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTableRecord> record(database.byLayerLinetype(), KoDb::kForWrite);
         // The record stays in its place in the table; just its link back to the owner is cut.
         ASSERT_EQ(record->imp()->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
     },
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTableRecord> record(database.byLayerLinetype(), KoDb::kForRead);
         EXPECT_EQ(record->ownerId(), database.linetypeTableId());
     }},
    {"ByBlock kept among the ordinary records", u"Doesn't Match",
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
         // A copy of the list, which is changed and then put back whole with resetRecords().
         // Several cases below work this way.
         std::vector<KoDbObjectId> records = table->tableImp()->records();
         records.push_back(database.byBlockLinetype());
         table->tableImp()->resetRecords(records);
         auto* stray = new KoDbLinetypeTableRecord;
         ASSERT_EQ(stray->setName(u"Stray"), Tarn::eOk);
         KoDbObjectId id;
         // Stray now sits in the place kept for ByBlock, while the real ByBlock is an ordinary
         // entry: the two have changed places.
         ASSERT_EQ(table->setAtIndex(KoDbLinetypeTable::kByBlockIndex, id, stray), Tarn::eOk);
         ASSERT_EQ(stray->close(), Tarn::eOk);
     },
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForRead);
         KoDbObjectPointer<KoDbLinetypeTableRecord> byBlock(table->byBlockId(), KoDb::kForRead);
         EXPECT_EQ(std::u16string(byBlock->recordImp()->name()), u"ByBlock");
         EXPECT_EQ(database.byBlockLinetype(), table->byBlockId());
         // ByBlock was appended at the end, so the end is where it would still be.
         EXPECT_FALSE(table->tableImp()->records().back() == table->byBlockId());
         // The repair must not lose the record that wrongly held the place: it moves to the
         // ordinary ones.
         EXPECT_TRUE(table->has(u"Stray"));
     }},
    {"Continuous out of its place", u"Index",
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForWrite);
         // A second linetype is needed, or the swap below would exchange Continuous with itself.
         auto* dashed = new KoDbLinetypeTableRecord;
         ASSERT_EQ(dashed->setName(u"Dashed"), Tarn::eOk);
         ASSERT_EQ(table->add(dashed), Tarn::eOk);
         ASSERT_EQ(dashed->close(), Tarn::eOk);
         std::vector<KoDbObjectId> records = table->tableImp()->records();
         std::swap(records.front(), records.back());
         table->tableImp()->resetRecords(records);
     },
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTable> table(database.linetypeTableId(), KoDb::kForRead);
         EXPECT_EQ(table->tableImp()->records().front(), database.continuousLinetype());
         // Two entries, Continuous and Dashed: ByLayer and ByBlock are not kept in this list.
         EXPECT_EQ(table->tableImp()->records().size(), 2u);
         EXPECT_TRUE(table->has(u"Dashed"));
     }},
    {"local record that names a reference's block", u"ParentXREF",
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
         // The block exists, but the layer is not marked as dependent, so it may not name a
         // parent.
         ASSERT_EQ(record->recordImp()->setXrefBlockId(database.imp()->modelSpaceId()), Tarn::eOk);
     },
     [](KoDbDatabase&, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
         EXPECT_TRUE(record->recordImp()->xrefBlockId().isNull());
     }},
    {"reserved application erased", u"IsErased",
     [](KoDbDatabase& database, KoDbObjectId) {
         withReservedApplication(database,
                                 [](KoDbRegAppTableRecord& record) { ASSERT_EQ(record.erase(true), Tarn::eOk); });
     },
     expectLiveReservedApplication},
    {"reserved application missing", u"RegApp",
     [](KoDbDatabase& database, KoDbObjectId) {
         // The record lives on under another name, so a lookup of the reserved name finds nothing
         // and the audit has to provide it again.
         withReservedApplication(database,
                                 [](KoDbRegAppTableRecord& record) { record.recordImp()->assignName(u"RENAMED"); });
     },
     expectLiveReservedApplication},
    {"record outside its table", u"Not in Table",
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTable> table;
         KoDbImpSymbolTable& imp = layersOf(database, table);
         std::vector<KoDbObjectId> records = imp.records();
         // The record still exists and still names the table as its owner; the table alone has
         // forgotten it.
         std::erase(records, layer);
         imp.resetRecords(records);
     },
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
         EXPECT_TRUE(table->has(layer));
     }},
    {"entry listed twice", u"Repeated in table.",
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTable> table;
         KoDbImpSymbolTable& imp = layersOf(database, table);
         std::vector<KoDbObjectId> records = imp.records();
         records.push_back(layer);
         imp.resetRecords(records);
     },
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
         const std::vector<KoDbObjectId>& records = table->tableImp()->records();
         // Exactly one: dropping both entries would be as wrong as keeping both.
         EXPECT_EQ(std::count(records.begin(), records.end(), layer), 1);
     }},
    {"two records of one name", u"Duplicate name",
     [](KoDbDatabase&, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
         // Layer 0 already has this name. assignName() does not check names, so the clash can be
         // set up.
         record->recordImp()->assignName(u"0");
     },
     [](KoDbDatabase&, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
         // Searching from position 0 alone makes this a test of the beginning; the rest of the new
         // name is left open.
         EXPECT_EQ(std::u16string(record->recordImp()->name()).rfind(u"AUDIT_D", 0), 0u);
     }},
    {"unprintable description", u"Unprintable",
     [](KoDbDatabase&, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
         // The escape ends at the t because that is no hexadecimal digit. A text starting with a
         // letter from a to f would be read as part of the code.
         record->recordImp()->setComments(u"bad\x07text");
     },
     [](KoDbDatabase&, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
         // The control character is replaced by one space, not dropped.
         EXPECT_EQ(std::u16string(record->recordImp()->comments()), u"bad text");
     }},
    {"owned by another object", u"!= table Id",
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
         // The dictionary is a real object, so the owner can be opened but is not the table that
         // lists the layer.
         EXPECT_EQ(record->setOwnerId(database.namedObjectsDictionaryId()), Tarn::eOk);
     },
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
         EXPECT_EQ(record->ownerId(), database.layerTableId());
     }},
    {"layer with the linetype ByBlock", u"ByBlock",
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForWrite);
         // ByBlock takes its linetype from the block reference that holds an object, which a layer
         // does not have. The repair falls back to Continuous.
         layerState(*record).linetypeId = database.byBlockLinetype();
     },
     [](KoDbDatabase& database, KoDbObjectId layer) {
         KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
         EXPECT_EQ(record->linetypeObjectId(), database.continuousLinetype());
     }},
    {"layer 0 out of its place", u"Index",
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLayerTable> table;
         KoDbImpSymbolTable& imp = layersOf(database, table);
         std::vector<KoDbObjectId> records = imp.records();
         // The list [0, WALLS] becomes [WALLS, 0], and layer 0 must be first.
         std::swap(records.front(), records.back());
         imp.resetRecords(records);
     },
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
         EXPECT_EQ(table->tableImp()->records().front(), database.layerZero());
     }},
    {"reserved linetype with a pattern", u"Pattern Length",
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTableRecord> record(database.byLayerLinetype(), KoDb::kForWrite);
         // ByLayer stands for the linetype of a layer and has no pattern of its own, so its length
         // must be 0.
         record->setPatternLength(2.0);
     },
     [](KoDbDatabase& database, KoDbObjectId) {
         KoDbObjectPointer<KoDbLinetypeTableRecord> record(database.byLayerLinetype(), KoDb::kForRead);
         EXPECT_EQ(record->patternLength(), 0.0);
     }},
};

class TableAudit : public ::testing::TestWithParam<TableDamage>
{
protected:
    // Built before the database and destroyed after it, so it can collect reports for the
    // database's whole life.
    ReportHost host;
    KoDbDatabase database{true, true};
};

TEST_P(TableAudit, FoundFixedAndGone)
{
    const TableDamage& damage = GetParam();
    // Added before the damage, so there are two layers to swap and one that can be harmed without
    // touching layer 0.
    const KoDbObjectId layer = addLayer(database, u"WALLS");
    damage.damage(database, layer);

    KoDbAuditInfo looking;
    // Without fixing, the audit must report the damage and leave it in place, since the next audit
    // has to find it again.
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(damage.report));
    EXPECT_EQ(looking.numFixes(), 0);

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    // Compared with each other and not with a fixed number, as one kind of damage may count as
    // several errors.
    EXPECT_EQ(fixing.numFixes(), fixing.numErrors());
    damage.expectRepaired(database, layer);

    // Reports pile up in the host, so the old ones must go before the last audit is judged.
    host.reports.clear();
    KoDbAuditInfo again;
    // Fixing is on again, yet the plain success status shows that nothing was left to fix.
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
    // The text after the check is evaluated on failure alone, when there is at least one report to
    // show.
    EXPECT_TRUE(host.reports.empty()) << std::string(host.reports[0].begin(), host.reports[0].end());
}

// A record that someone holds open while its table is audited is still the table's: it is looked at where it
// stands and stays in the table.
TEST(TableAuditHeld, ARecordOpenElsewhereStaysInItsTable)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId layer = addLayer(database, u"HELD");
    // Stays open for read to the end of the test, so the audit cannot open the layer for write.
    KoDbObjectPointer<KoDbLayerTableRecord> held(layer, KoDb::kForRead);
    {
        // The block closes the table before it is opened again for read below.
        KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForWrite);
        KoDbAuditInfo fixing;
        fixing.setFixErrors(true);
        // The table is audited directly and not through the database, so the test sets fixing and
        // the pass itself.
        fixing.setAuditPass(KoDbAuditInfo::PASS2);
        EXPECT_EQ(table->audit(&fixing), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLayerTable> table(database.layerTableId(), KoDb::kForRead);
    EXPECT_TRUE(table->has(layer));
    // The failure to open the record must not be taken for a bad entry, which would cost the table
    // a sound layer.
    EXPECT_FALSE(host.reported(u"Invalid Entry"));
}

// A header whose layer table names an object of another class or a table of another kind: the records keep the
// table that holds them as their owner through a fixing audit, for neither of those can hold them.
TEST(TableAuditHeader, ARecordTakesNoOwnerThatCannotHoldIt)
{
    for (const bool otherKind : {false, true}) {
        SCOPED_TRACE(otherKind ? "a table of another kind" : "a dictionary");
        ReportHost host;
        KoDbDatabase database(true, true);
        const KoDbObjectId layer = addLayer(database, u"WALLS");
        // Read while the header is still right, to be compared with the owner after the audit.
        const KoDbObjectId layers = database.layerTableId();
        KoDbHeader& header = KoDbImpDatabase::of(&database)->header();
        // Both wrong ids belong to live objects, so it is not enough for the audit to see that the
        // id can be opened.
        header.setFiledObject(KoDbHeader::FiledObject::kLayerTable,
                              otherKind ? database.textStyleTableId() : database.namedObjectsDictionaryId());
        // The status is ignored: what matters is who owns the layer afterwards.
        KoDbAuditInfo fixing;
        (void)kodbAuditDatabase(&database, &fixing, true);
        KoDbObjectPointer<KoDbLayerTableRecord> record(layer, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_EQ(record->ownerId(), layers);
    }
}

// Runs TableAudit once for each entry. GoogleTest accepts letters, digits and underscores in these
// names, so "layer 0 out of its place" becomes layer_0_out_of_its_place.
INSTANTIATE_TEST_SUITE_P(Damages, TableAudit, ::testing::ValuesIn(kTableDamages),
                         [](const ::testing::TestParamInfo<TableDamage>& info) {
                             std::string name;
                             // The cast matters because std::isalnum() is undefined for negative
                             // values, which a plain char can hold.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
