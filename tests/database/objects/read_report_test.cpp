#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/objects/read_report.h"
#include "database/proxies/class_map.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <string>

// A record that cannot be read is named by its handle and by its class, or by its type number when the reader's
// table registers no class under it.
TEST(ReadReport, AnUnreadableObjectIsNamedByHandleAndType)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(true, true);
    const KoRxClassDictionary& classes = kodb::classMapOf(database);
    KoDbAuditInfo info;
    kodb::reportUnreadableObject(info, Tarn::eZsfCRCDoesNotMatch, KoDbHandle(0x2F), 19, &classes, true);
    EXPECT_TRUE(host.reported(u"Reading handle 2F object type KoDbLine"));
    EXPECT_TRUE(host.reported(u"Error " +
                              kodb::test::widen(std::to_string(static_cast<int>(Tarn::eZsfCRCDoesNotMatch))) + u" (" +
                              tarnErrorStatusText(Tarn::eZsfCRCDoesNotMatch) + u")"));
    EXPECT_TRUE(host.reported(u"Object discarded"));

    host.reports.clear();
    kodb::reportUnreadableObject(info, Tarn::eOutOfMemory, KoDbHandle(), 777, &classes, false);
    EXPECT_TRUE(host.reported(u"Reading handle ?? object type id 777"));
    EXPECT_FALSE(host.reported(u"Object discarded"));
}
