// What the audit of tables uses: placeholders that keep the indexes, rename reports and records keyed by id.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "support/test_host.h"
#include "symbols/tables/record_keys.h"
#include "symbols/tables/symbol_table_imp.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects each line the audit prints, so that a test can count the lines and search them. The
// audit info and the number that come with a line are ignored; the rename test passes null for the
// info anyway.
class AuditHost : public kodb::test::TestHost
{
public:
    void auditPrintReport(KoDbAuditInfo*, const char16_t* line, std::int32_t) override { lines.push_back(line); }
    std::vector<std::u16string> lines;
};

// Reads a record's name through a read-only open and closes the record again. The cast is
// unchecked, so the id must belong to a symbol table record.
std::u16string nameOf(KoDbObjectId id)
{
    KoDbObject* object = nullptr;
    // The last argument admits erased objects. The placeholder this is called for is erased, and
    // the open would fail without it.
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead, true), Tarn::eOk);
    const char16_t* name = nullptr;
    (void)static_cast<KoDbSymbolTableRecord*>(object)->getName(name);
    // The text is copied while the record is still open, so the result does not depend on the
    // record's own buffer after the close.
    std::u16string copy = name;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return copy;
}

} // namespace

TEST(AuditSupport, PlaceholdersKeepTheIndexesOfTheOtherRecords)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    ASSERT_TRUE(registerAppID(&database, u"Survey"));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, database.regAppTableId(), KoDb::kForWrite), Tarn::eOk);
    auto* table = static_cast<KoDbRegAppTable*>(object);
    KoDbImpSymbolTable& imp = *table->tableImp();
    const KoDbObjectId reserved = imp.idAt(0);
    // A new drawing registers the applications of annotative objects and of multileader styles after the reserved
    // one.
    const KoDbObjectId survey = imp.idAt(3);

    // With four records the valid indexes are 0 to 3, so 4 is one past the end and -1 lies before
    // the start. Neither call may add or replace anything, which the count of 4 and the unchanged
    // id at 0 confirm.
    imp.setAuditDummyAtIndex(4, KoDbRegAppTableRecord::desc());
    imp.setAuditDummyAtIndex(-1, KoDbRegAppTableRecord::desc());
    imp.setAuditDummyAtIndex(0, KoDbSymbolTable::desc()); // makes no record
    EXPECT_EQ(imp.count(), 4);
    EXPECT_EQ(imp.idAt(0), reserved);

    imp.setAuditDummyAtIndex(0, KoDbRegAppTableRecord::desc());
    const KoDbObjectId dummy = imp.idAt(0);
    EXPECT_NE(dummy, reserved);
    EXPECT_TRUE(dummy.isErased());
    EXPECT_EQ(nameOf(dummy), u"Temp erased dummy for audit");
    // The placeholder takes over slot 0 instead of removing it, so the record at 3 does not slide
    // down to 2.
    EXPECT_EQ(imp.idAt(3), survey);
    KoDbObjectId found;
    EXPECT_EQ(table->getAt(u"TARN", found), Tarn::eKeyNotFound); // the replaced record left the name index
    ASSERT_EQ(table->getAt(u"Survey", found), Tarn::eOk);
    EXPECT_EQ(found, survey);
    // The table stays open for write until here, because imp is reached through it.
    EXPECT_EQ(table->close(), Tarn::eOk);
}

TEST(AuditSupport, RenamesAreReportedByKind)
{
    AuditHost host;
    KoDbRegAppTableRecord application;
    KoDbImpSymbolTableRecord& imp = *application.recordImp();
    EXPECT_EQ(imp.reportNameChange(nullptr, u"", u"New"), 0);
    EXPECT_EQ(imp.reportNameChange(nullptr, u"Same", u"Same"), 0);
    EXPECT_EQ(imp.reportNameChange(nullptr, u"Old", u"New"), 1);
    // Three calls but one line: the two that returned 0, for an empty old name and for equal
    // names, printed nothing.
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_NE(host.lines[0].find(u"Old"), std::u16string::npos);
    // A bar outside a reference is reported, and an application name may hold none at all.
    EXPECT_EQ(imp.reportNameChange(nullptr, u"Old", u"A|B"), 3);
}

TEST(AuditSupport, RecordsAreKeyedByTheirIds)
{
    // No stub stands behind these made-up addresses, so the ids may only be compared, never
    // opened.
    KoDbObjectId first(reinterpret_cast<KoDbStub*>(std::uintptr_t{0x1000}));
    KoDbObjectId second(reinterpret_cast<KoDbStub*>(std::uintptr_t{0x2000}));
    kodb::KeyedRecordList list;
    kodb::KeyedRecord* made = kodb::findOrAddRecord(list, first);
    EXPECT_EQ(kodb::findOrAddRecord(list, first), made);
    EXPECT_EQ(list.size(), 1u);
    std::u16string name = u"kept";
    EXPECT_FALSE(kodb::findRecordName(list, name, first)); // its name is still empty
    EXPECT_EQ(name, u"kept");
    made->name = u"Walls";
    EXPECT_TRUE(kodb::findRecordName(list, name, first));
    EXPECT_EQ(name, u"Walls");
    // No record was ever added for the second id, so the lookup fails without creating one.
    EXPECT_FALSE(kodb::findRecordName(list, name, second));
}
