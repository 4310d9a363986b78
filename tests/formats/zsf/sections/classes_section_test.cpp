#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/proxies/class_map.h"
#include "formats/zsf/containers/record_filer.h"
#include "formats/zsf/sections/classes_section.h"
#include "formats/zsf/sections/sections.h"
#include "support/report_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ClassRecord
{
    std::uint16_t number;
    const char16_t* className;
    bool entity = false;
};

// A classes section of release 2000 (no version block per record) that lists the records as given.
std::vector<std::uint8_t> classesSection(KoDbDatabase& database, int version, const std::vector<ClassRecord>& records)
{
    kodb::zsf::RecordFiler filer(&database);
    filer.setVersion(static_cast<KoDb::KoDbZsfVersion>(version), static_cast<KoDb::MaintenanceReleaseVersion>(0));
    for (const ClassRecord& record : records) {
        (void)filer.writeUInt16(record.number);
        (void)filer.writeUInt16(0);
        (void)filer.writeString(KoString(u"TestModule"));
        (void)filer.writeString(KoString(record.className));
        (void)filer.writeString(KoString((std::u16string(record.className) + u"_ZTX").c_str()));
        (void)filer.writeBool(false);
        (void)filer.writeUInt16(record.entity ? 498 : 499);
    }
    return kodb::zsf::frameSection(kodb::zsf::kClassesSentinel, kodb::zsf::usedBytes(filer.data()));
}

Tarn::ErrorStatus readSection(KoDbDatabase& database, int version, const std::vector<std::uint8_t>& section,
                              KoDbAuditInfo* recovery)
{
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    classes.setRecoveryAudit(recovery);
    const Tarn::ErrorStatus status =
        kodb::zsf::readClassesSection(database, static_cast<KoDb::KoDbZsfVersion>(version), 0, section, true);
    classes.setRecoveryAudit(nullptr);
    return status;
}

} // namespace

// Outside a recovery the numbers of built-in classes and numbers given twice are passed over without a word; a
// recovery reports the second use of a number, and fills a number that the section left out with the stand-in
// class.
TEST(ZsfClassesSection, ARecoveryReportsNumbersGivenTwiceOrLeftOut)
{
    kodb::test::ReportHost host;
    for (const bool recovering : {false, true}) {
        SCOPED_TRACE(recovering);
        host.reports.clear();
        KoDbDatabase database(false, true);
        const std::vector<std::uint8_t> section =
            classesSection(database, 23, {{420, u"Builtin"}, {500, u"First"}, {500, u"Again"}, {502, u"Third", true}});
        KoDbAuditInfo info;
        ASSERT_EQ(readSection(database, 23, section, recovering ? &info : nullptr), Tarn::eOk);
        KoRxClassDictionary& classes = kodb::classMapOf(database);
        ASSERT_NE(classes.classInfo(500), nullptr);
        EXPECT_EQ(std::u16string(classes.classInfo(500)->className), u"First");
        ASSERT_NE(classes.classInfo(502), nullptr);
        EXPECT_TRUE(classes.classInfo(502)->isEntity);
        EXPECT_EQ(classes.classInfo(420), nullptr);
        EXPECT_EQ(classes.classInfo(501), nullptr);
        EXPECT_EQ(host.reported(u"id 500 already in use"), recovering);
        EXPECT_EQ(host.reported(u"Unexpectedly unused"), recovering);
        if (recovering) {
            EXPECT_TRUE(host.reported(u"Class dictionary"));
            EXPECT_TRUE(host.reported(u"Filled with dummy"));
        }
        EXPECT_EQ(classes.classOf(501), recovering ? classes.classOf(74) : nullptr);
    }
}

// The oldest layout names its classes of exchange data by the placeholders' own names: they are entered, under
// the numbers they were given, when the next record comes.
TEST(ZsfClassesSection, TheOldestLayoutEntersItsExchangeDataClassesAtTheNextRecord)
{
    kodb::test::ReportHost host;
    KoDbDatabase database(false, true);
    const std::vector<std::uint8_t> section =
        classesSection(database, 21, {{500, u"KoDbZtxZombieEntity", true}, {501, u"Other"}});
    ASSERT_EQ(readSection(database, 21, section, nullptr), Tarn::eOk);
    KoRxClassDictionary& classes = kodb::classMapOf(database);
    const KoDbClassInfo* zombie = classes.classInfo(500);
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(std::u16string(zombie->ztxName), u"ZtxZombieEntity");
    EXPECT_EQ(std::u16string(zombie->appName), u"Tarnkit");
    EXPECT_TRUE(zombie->isEntity);
    ASSERT_NE(classes.classInfo(501), nullptr);

    // Standing last, such a record waits for a record that does not come.
    KoDbDatabase last(false, true);
    ASSERT_EQ(readSection(last, 21, classesSection(last, 21, {{500, u"KoDbZtxZombieObject"}}), nullptr), Tarn::eOk);
    EXPECT_EQ(kodb::classMapOf(last).classInfo(500), nullptr);
}
