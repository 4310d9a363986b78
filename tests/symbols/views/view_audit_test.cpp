// Damaged view data in a drawing: found by the audit, fixed when asked, and gone on the next audit.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/views/viewport_table.h>

#include "support/drawing_helpers.h"
#include "support/report_host.h"
#include "support/test_host.h"
#include "symbols/views/view_records_imp.h"

#include <gtest/gtest.h>

namespace {

// The height is spoiled straight in the stored view, then one database goes through three audits:
// a look that leaves the error (eLeftErrorsUnfixed), a fix (eFixedAllErrors) and a repeat that
// finds nothing (eOk). Each pass starts from what the one before left, so their order counts.
TEST(ViewAudit, AViewportOfNoHeightIsRepaired)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId active;
    {
        KoDbObjectPointer<KoDbViewportTable> table(database.viewportTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"*Active", active), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(active, KoDb::kForWrite);
        // Written through viewImp() and not through setHeight, so no setter stands between the
        // test and the bad value.
        record->viewImp()->view.height = -2.0;
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(fixing.regenRequested());
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(active, KoDb::kForRead);
        // The repair puts in 1.0; it does not turn -2.0 into 2.0.
        EXPECT_EQ(record->height(), 1.0);
    }
    KoDbAuditInfo again;
    // Fixing is allowed again, so eOk rather than eFixedAllErrors proves that nothing was left to
    // fix.
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

} // namespace

namespace {

// A viewport's background must be a background object: an entity in its place, or an id that leads nowhere, is
// reported and removed.
TEST(ViewAudit, AViewportBackgroundThatIsNoBackgroundIsRemoved)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    // A line is a live object of the same drawing, so the id itself resolves and the fault lies in
    // the class it leads to.
    const KoDbObjectId line = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine);
    KoDbObjectId active;
    {
        KoDbObjectPointer<KoDbViewportTable> table(database.viewportTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(u"*Active", active), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(active, KoDb::kForWrite);
        record->viewImp()->view.background = line;
    }
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    // The host keeps the reported texts; the field, the fault and the remedy are looked for one by
    // one.
    EXPECT_TRUE(host.reported(u"Background Id"));
    EXPECT_TRUE(host.reported(u"Wrong Type"));
    EXPECT_TRUE(host.reported(u"Remove it"));
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(active, KoDb::kForRead);
        EXPECT_TRUE(record->background().isNull());
    }
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

} // namespace
