// Damaged view data in a drawing: found by the audit, fixed when asked, and gone on the next audit.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/views/viewport_table.h>

#include "support/test_host.h"
#include "symbols/views/view_records_imp.h"

#include <gtest/gtest.h>

namespace {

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
        record->viewImp()->view.height = -2.0;
    }
    KoDbAuditInfo looking;
    EXPECT_EQ(kodbAuditDatabase(&database, &looking, false), Tarn::eLeftErrorsUnfixed);
    KoDbAuditInfo fixing;
    EXPECT_EQ(kodbAuditDatabase(&database, &fixing, true), Tarn::eFixedAllErrors);
    EXPECT_TRUE(fixing.regenRequested());
    {
        KoDbObjectPointer<KoDbViewportTableRecord> record(active, KoDb::kForRead);
        EXPECT_EQ(record->height(), 1.0);
    }
    KoDbAuditInfo again;
    EXPECT_EQ(kodbAuditDatabase(&database, &again, true), Tarn::eOk);
}

} // namespace
