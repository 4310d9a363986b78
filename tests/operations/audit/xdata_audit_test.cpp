// The audit of extended data: bad values are found and reset, and a chain of broken structure is reported.

#include "support/report_host.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/operations/cloning/cloning.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using kodb::test::ReportHost;

// A drawing with the application PROBE registered and one xrecord in the named objects dictionary.
// Tests put extended data on that record with give(), audit the drawing and read the data back
// with stored().
class XDataAudit : public ::testing::Test
{
protected:
    XDataAudit()
    {
        KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForWrite);
        auto* application = new KoDbRegAppTableRecord;
        EXPECT_EQ(application->setName(u"PROBE"), Tarn::eOk);
        EXPECT_EQ(table->add(application), Tarn::eOk);
        // Adding leaves the new record open, so it is closed here, as the xrecord is below; the
        // table and dictionary close when their pointers leave scope.
        EXPECT_EQ(application->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        auto* record = new KoDbXrecord;
        EXPECT_EQ(named->setAt(u"PROBED", record, id), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    // Gives the record extended data of PROBE with the items after the name.
    Tarn::ErrorStatus give(resbuf* items)
    {
        resbuf* name = koutNewRb(1001);
        EXPECT_EQ(koutNewString(u"PROBE", name->resval.rstring), Tarn::eOk);
        // The items join the name's chain and are released with it, so the caller must not use or
        // release them after this call.
        name->rbnext = items;
        KoDbObjectPointer<KoDbXrecord> record(id, KoDb::kForWrite);
        const Tarn::ErrorStatus status = record->setXData(name);
        (void)koutRelRb(name);
        return status;
    }
    // Returns a chain the caller must release. Its head is the application name, so the first item
    // given is at rbnext.
    resbuf* stored()
    {
        KoDbObjectPointer<KoDbXrecord> record(id, KoDb::kForRead);
        return record->xData(u"PROBE");
    }

    // Declared before the database so that it is constructed first and outlives it.
    ReportHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId id;
};

TEST_F(XDataAudit, BadValuesAreFoundAndReset)
{
    resbuf* distance = koutNewRb(1041);
    distance->resval.rreal = -1.0;
    // A valid value behind the bad one, to show that the repair resets only the faulty item and
    // keeps the rest of the chain.
    resbuf* scale = koutNewRb(1042);
    scale->resval.rreal = 2.5;
    distance->rbnext = scale;
    ASSERT_EQ(give(distance), Tarn::eOk);

    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    EXPECT_TRUE(host.reported(u">= 0.0"));
    // Each bad item counts once, however many walks see the object.
    EXPECT_EQ(looking.numErrors(), 1);
    resbuf* unchanged = stored();
    ASSERT_NE(unchanged, nullptr);
    ASSERT_NE(unchanged->rbnext, nullptr);
    // A walk that doesn't fix reports -1.0 but leaves it stored, which also gives the fixing walk
    // below something to mend.
    EXPECT_EQ(unchanged->rbnext->resval.rreal, -1.0);
    (void)koutRelRb(unchanged);

    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_EQ(fixing.numErrors(), 1);
    EXPECT_EQ(fixing.numFixes(), 1);
    resbuf* repaired = stored();
    ASSERT_NE(repaired, nullptr);
    ASSERT_NE(repaired->rbnext, nullptr);
    EXPECT_EQ(repaired->rbnext->resval.rreal, 0.0);
    ASSERT_NE(repaired->rbnext->rbnext, nullptr);
    EXPECT_EQ(repaired->rbnext->rbnext->resval.rreal, 2.5);
    (void)koutRelRb(repaired);

    // With -1.0 now 0.0 nothing is left to find, so the result is eOk and not eFixedAllErrors.
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

TEST_F(XDataAudit, ABraceLeftOpenIsReported)
{
    resbuf* open = koutNewRb(1002);
    ASSERT_EQ(koutNewString(u"{", open->resval.rstring), Tarn::eOk);
    // An item inside the group, after which the chain ends with no closing brace.
    resbuf* number = koutNewRb(1070);
    number->resval.rint = 3;
    open->rbnext = number;
    ASSERT_EQ(give(open), Tarn::eOk);
    KoDbAuditInfo looking;
    (void)kodbAuditDatabase(&database, &looking, false);
    EXPECT_TRUE(host.reported(u"XData format"));
    // Only a lower bound: the test does not fix how many errors one open brace adds up to.
    EXPECT_GE(looking.numErrors(), 1);
}

} // namespace

// The walk over extended data shows its step in the host's status lines; only a fixing walk marks the drawing
// changed.
TEST_F(XDataAudit, TheWalkShowsItsStepAndAFixingOneChangesTheDrawing)
{
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    ASSERT_NE(globals, nullptr);
    // Takes the text of step 5 as the expected line, then moves the status to step 0. The two must
    // differ, or finding stepLine after the walk would prove nothing.
    ausethd(5, nullptr);
    const std::u16string stepLine = globals->auditStatusLine(0);
    ausethd(0, nullptr);
    ASSERT_NE(globals->auditStatusLine(0), stepLine);

    (void)kodbSetDbmod(&database, 0);
    KoDbAuditInfo looking;
    EXPECT_EQ(database.auditXData(&looking), Tarn::eOk);
    EXPECT_EQ(globals->auditStatusLine(0), stepLine);
    // The flags were cleared before the walk, so a set lowest bit could only come from it.
    EXPECT_EQ(kodbGetDbmod(&database) & 1, 0);
    // Shows that objects were really visited, so the unchanged flag is not the result of an empty
    // walk.
    EXPECT_GT(looking.numEntities(), 0);

    KoDbAuditInfo fixing;
    fixing.setFixErrors(true);
    EXPECT_EQ(database.auditXData(&fixing), Tarn::eOk);
    // No extended data was given here, so the bit is set by a fixing walk even with no bad value
    // to reset.
    EXPECT_EQ(kodbGetDbmod(&database) & 1, 1);
}
