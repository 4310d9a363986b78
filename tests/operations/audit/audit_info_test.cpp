/*
 * Checks the audit info's report columns, counters, progress lines and mapping of handles to
 * classes. Each test sets up a ReportHost before the audit info, then reads back from its reports
 * and progress lists what the calls printed. The mapping test goes through KoDbImpAuditInfo to
 * create the table first, then registers handles with a class and fetches ids against it.
 */
#include "support/report_host.h"

#include "database/audit/audit_info_imp.h"
#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kodb::test::ReportHost;

TEST(AuditInfo, ReportLinesKeepTheirColumns)
{
    ReportHost host;
    KoDbAuditInfo info;
    const std::u16string name20(20, u'n');
    const std::u16string value12(12, u'v');
    info.printError(name20.c_str(), value12.c_str(), u"Invalid", u"Fixed");
    ASSERT_EQ(host.reports.size(), 1u);
    const std::u16string& line = host.reports[0];
    // Name 20, a blank and value 12 fill the first 33 characters; a blank, 21 for the text and a
    // blank take the next 23, so the last text starts at 56.
    EXPECT_EQ(line.substr(0, 33), name20 + u" " + value12);
    EXPECT_EQ(line.substr(33, 1 + 21 + 1), u" Invalid               ");
    EXPECT_EQ(line.substr(56), u"Fixed");

    // One more character of name puts the name on a line of its own.
    const std::u16string name21(21, u'n');
    info.printError(name21.c_str(), value12.c_str(), nullptr, nullptr);
    ASSERT_EQ(host.reports.size(), 3u);
    EXPECT_EQ(host.reports[1], name21);
    // The value keeps its column: 21 blanks stand for the name and its separator. Null texts still
    // leave the padded column, so the line ends at 56.
    EXPECT_EQ(host.reports[2].substr(0, 33), std::u16string(21, u' ') + value12);
    EXPECT_EQ(host.reports[2].size(), 33u + 1 + 21 + 1);
}

TEST(AuditInfo, CountsAndSwitches)
{
    ReportHost host;
    KoDbAuditInfo info;
    EXPECT_EQ(info.auditPass(), KoDbAuditInfo::PASS2);
    EXPECT_FALSE(info.fixErrors());
    // Only positive amounts count: a plain sum of 3, 0 and -2 would give 1, and the fixes would
    // come to 0 instead of 1.
    info.errorsFound(3);
    info.errorsFound(0);
    info.errorsFound(-2);
    info.errorsFixed(1);
    info.errorsFixed(-1);
    EXPECT_EQ(info.numErrors(), 3);
    EXPECT_EQ(info.numFixes(), 1);
    info.setAuditPass(KoDbAuditInfo::PASS1);
    info.setFixErrors(true);
    EXPECT_EQ(info.auditPass(), KoDbAuditInfo::PASS1);
    EXPECT_TRUE(info.fixErrors());

    // The reader's counters, once lent, are the ones counted in.
    A_Flags reader;
    KoDbImpAuditInfo::setCoreInfo(&info, &reader);
    // The fix switch set to true above is no longer the one read; it now comes from the lent
    // flags.
    EXPECT_FALSE(info.fixErrors());
    info.errorsFound(2);
    EXPECT_EQ(reader.numErrors, 2);
    KoDbImpAuditInfo::setCoreInfo(&info, nullptr);
    // Null hands counting back to the info's own counters, which still hold 3 because the 2 went
    // to the reader alone.
    EXPECT_EQ(info.numErrors(), 3);
}

TEST(AuditInfo, ProgressLinesAtEveryHundred)
{
    ReportHost host;
    KoDbAuditInfo info;
    info.printNumEntities(u"%d seen");
    for (int i = 0; i < 150; ++i)
        info.incNumEntities();
    info.printNumEntities(u"%d seen");
    for (int i = 0; i < 50; ++i)
        info.incNumEntities();
    info.printNumEntities(u"%d seen");
    info.printNumEntities(nullptr);
    // Counts of 0 and 200 are multiples of 100 and print; 150 prints nothing, and neither does the
    // null format, though the count is still 200.
    EXPECT_EQ(host.progress, (std::vector<std::u16string>{u"0 seen", u"200 seen"}));
    EXPECT_TRUE(host.reports.empty());
}

TEST(AuditInfo, RecoverIndexMapsEachHandleToOneClass)
{
    ReportHost host;
    KoDbDatabase database(true, true);
    KoDbAuditInfo info;
    KoDbImpAuditInfo* imp = KoDbImpAuditInfo::getImp(&info);
    ASSERT_TRUE(imp->createIOT(&database));
    EXPECT_FALSE(imp->createIOT(&database));
    EXPECT_EQ(info.registerObject(KoDbHandle(), true, nullptr), Tarn::eInvalidInput);

    const KoDbObjectId layer = database.layerZero();
    ASSERT_EQ(info.registerObject(layer.handle(), true, KoDbLayerTableRecord::desc()), Tarn::eOk);
    EXPECT_EQ(info.registerObject(layer.handle(), true, KoDbLayerTableRecord::desc()), Tarn::eHandleInUse);

    // Without fixing every id stands as it is.
    KoDbObjectId result;
    EXPECT_EQ(info.fetchObject(layer, result, KoDbLinetypeTableRecord::desc(), false, true), Tarn::eOk);
    EXPECT_EQ(result, layer);

    info.setFixErrors(true);
    EXPECT_EQ(info.fetchObject(layer, result, KoDbLayerTableRecord::desc(), false, false), Tarn::eOk);
    EXPECT_EQ(result, layer);

    // A handle of the file fetched as a linetype before cannot become a dictionary now.
    KoDbImpDatabase* databaseImp = KoDbImpDatabase::of(&database);
    KoDbStub* stub = nullptr;
    // A freshly issued handle gets a stub but no object, so the class expected of this id can come
    // only from the mapping.
    ASSERT_EQ(databaseImp->handleTable().findOrAdd(stub, databaseImp->issueKoDbHandle()), Tarn::eOk);
    const KoDbObjectId unread(stub);
    ASSERT_EQ(info.updateObject(unread.handle(), true, true, true, true, false, false, true,
                                KoDbLayerTableRecord::desc(), KoDbLinetypeTableRecord::desc(), KoDbObjectId::kNull),
              Tarn::eOk);
    host.reports.clear();
    EXPECT_EQ(info.fetchObject(unread, result, KoDbDictionary::desc(), false, false), Tarn::eNullObjectPointer);
    EXPECT_TRUE(result.isNull());
    ASSERT_FALSE(host.reports.empty());
    EXPECT_NE(host.reports[0].find(u"already mapped to type (KoDbLinetypeTableRecord)"), std::u16string::npos);

    // Asked as what it was mapped to, the replacement stands in.
    EXPECT_EQ(info.fetchObject(unread, result, KoDbLinetypeTableRecord::desc(), false, false), Tarn::eOk);
    // Null is the replacement that was passed to updateObject, so eOk does not promise an id that
    // can be opened.
    EXPECT_TRUE(result.isNull());
}

} // namespace
