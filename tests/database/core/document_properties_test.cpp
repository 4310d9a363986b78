/*
 * Checks that a drawing's template description and measurement survive being written and read,
 * first through a KoDbFastZsfFiler in memory and then through a saved file, and tries small free
 * functions of the database core. The filer tests hand the bytes of a section to a reading filer
 * set to the same version and compare what comes out. Each test makes a TestHost before anything
 * else. Settings that belong to the process or the host, such as the vertical flags and the
 * internal services, are put back by the test that changed them.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/document_properties.h>
#include <kodb/database/header/header.h>

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/fields/values/formatter.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/core/database_imp.h"
#include "database/objects/xdata.h"
#include "formats/zsf/containers/byte_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using kodb::zsf::KoDbFastZsfFiler;

// Null text comes back as "(none)", so a test can tell a description that was not set from an
// empty one.
std::u16string commentsOf(const KoDbDocumentProperties& properties)
{
    const char16_t* text = nullptr;
    EXPECT_EQ(properties.comments(text), Tarn::eOk);
    return text ? text : u"(none)";
}

// A template section of an older format: the bytes of the description, then the measurement.
std::vector<std::uint8_t> olderSection(const std::string& description, std::int16_t measurement)
{
    KoDbFastZsfFiler out;
    // The reader has to be set to the same version. For "plain" the section is the length 5, the
    // five characters without a terminator, and then the measurement.
    out.setVersion(KoDb::kZsf2004, 0);
    (void)out.writeUInt16(static_cast<std::uint16_t>(description.size()));
    (void)out.writeBytes(description.data(), static_cast<std::uint32_t>(description.size()));
    (void)out.writeInt16(measurement);
    return out.bytes();
}

} // namespace

TEST(DocumentProperties, TheTemplateDescriptionTravelsInEveryFormat)
{
    kodb::test::TestHost host;
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2007, KoDb::kZsf2010}) {
        // A standard description can be filed as a token instead of its text, as the cases of the
        // next test show, so both kinds make the round trip.
        for (const char16_t* description : {u"My own template", KoDbDocumentProperties::standardDescription(3)}) {
            KoDbDocumentProperties written;
            written.setComments(description);
            KoDbFastZsfFiler out;
            out.setVersion(version, 0);
            ASSERT_EQ(written.zsfOut(&out, KoDb::kMetric), Tarn::eOk);
            KoDbFastZsfFiler in(out.bytes());
            in.setVersion(version, 0);
            KoDbDocumentProperties read;
            // Starts as the opposite of what was written, so the check for kMetric below fails if
            // zsfIn leaves the value alone.
            KoDb::MeasurementValue measurement = KoDb::kEnglish;
            ASSERT_EQ(read.zsfIn(&in, &measurement), Tarn::eOk);
            EXPECT_EQ(commentsOf(read), description) << version;
            EXPECT_EQ(measurement, KoDb::kMetric);
        }
    }
}

TEST(DocumentProperties, StandardTokensAndDamagedValues)
{
    kodb::test::TestHost host;
    struct Case
    {
        std::string filed;
        std::int16_t measurement;
        std::u16string description;
        KoDb::MeasurementValue read;
    };
    // The standard prefix followed by a number is read as a token: 3 and +2 become the standard
    // descriptions 3 and 2, while 40, 1000 and -1 name none and read as empty text. With x in
    // place of the number the filed text is kept as it stands. Measurement 1 reads as metric; 0
    // and 2 both read as English.
    const Case cases[] = {
        {"Corvanex Standard Template Description 3", 1, KoDbDocumentProperties::standardDescription(3), KoDb::kMetric},
        {"Corvanex Standard Template Description 40", 0, u"", KoDb::kEnglish},
        {"Corvanex Standard Template Description 1000", 0, u"", KoDb::kEnglish},
        {"Corvanex Standard Template Description -1", 0, u"", KoDb::kEnglish},
        {"Corvanex Standard Template Description +2", 1, KoDbDocumentProperties::standardDescription(2), KoDb::kMetric},
        {"Corvanex Standard Template Description x", 0, u"Corvanex Standard Template Description x", KoDb::kEnglish},
        {"plain", 2, u"plain", KoDb::kEnglish},
        {"", 1, u"", KoDb::kMetric},
    };
    for (const Case& c : cases) {
        KoDbFastZsfFiler in(olderSection(c.filed, c.measurement));
        in.setVersion(KoDb::kZsf2004, 0);
        KoDbDocumentProperties read;
        // Metric to begin with, so the English cases prove that zsfIn sets the value even for the
        // unknown measurement 2.
        KoDb::MeasurementValue measurement = KoDb::kMetric;
        ASSERT_EQ(read.zsfIn(&in, &measurement), Tarn::eOk) << c.filed;
        EXPECT_EQ(commentsOf(read), c.description) << c.filed;
        EXPECT_EQ(measurement, c.read) << c.filed;
    }
    // A section cut short ends the read with the filer's status.
    std::vector<std::uint8_t> cut = olderSection("plain", 1);
    // The nine bytes of the section become four: the length still says 5 but only "pl" follows, so
    // the read fails inside the description.
    cut.resize(4);
    KoDbFastZsfFiler in(cut);
    in.setVersion(KoDb::kZsf2004, 0);
    KoDbDocumentProperties read;
    EXPECT_NE(read.zsfIn(&in, nullptr), Tarn::eOk);
}

TEST(DocumentProperties, ADrawingFileKeepsItsTemplateDescriptionAndMeasurement)
{
    kodb::test::TestHost host;
    // The process id keeps test programs that run at the same time from using one another's file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kodb-template-" + std::to_string(::getpid()) + ".zsf");
    const std::string name = file.string();
    const std::u16string path(name.begin(), name.end());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsf2004, KoDb::kZsf2010}) {
        {
            // The inner block destroys the writing database before the file is read, so the values
            // checked below can only come from the file.
            KoDbDatabase database{true, false};
            database.imp()->documentProperties().setComments(u"Site plan template");
            ASSERT_EQ(database.setMeasurement(KoDb::kMetric), Tarn::eOk);
            ASSERT_EQ(database.saveAs(path.c_str(), true, version), Tarn::eOk);
        }
        KoDbDatabase back{false, true};
        ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
        EXPECT_EQ(commentsOf(back.imp()->documentProperties()), u"Site plan template") << version;
        EXPECT_EQ(back.measurement(), KoDb::kMetric);
    }
    std::filesystem::remove(file);
}

TEST(DocumentProperties, TheCommentsAndSmallDatabaseFunctions)
{
    kodb::test::TestHost host;
    KoDbDatabase database{true, false};
    // Not null to begin with, so the null below shows that the getter wrote it: a new database has
    // no comments, and asking for them still succeeds.
    const char16_t* comments = u"x";
    ASSERT_TRUE(kodbInternalGetComments(&database, comments));
    EXPECT_EQ(comments, nullptr);
    EXPECT_FALSE(kodbInternalSetComments(&database, nullptr));
    ASSERT_TRUE(kodbInternalSetComments(&database, u"From the office template"));
    ASSERT_TRUE(kodbInternalGetComments(&database, comments));
    EXPECT_EQ(std::u16string(comments), u"From the office template");
    EXPECT_FALSE(kodbInternalGetComments(nullptr, comments));

    // The two conversions are not inverses for each value: 4 goes to 3 and 3 back to 4, but 32
    // goes to 2 while it is 6 that leads to 32.
    EXPECT_EQ(kodbUnitTypeToTarnkitUnit(4), 3);
    EXPECT_EQ(kodbUnitTypeToTarnkitUnit(32), 2) << "the current format has no unit number of its own";
    // The other way the current format has one: 6.
    EXPECT_EQ(kodbTarnkitUnitToUnitType(6), 32u);
    EXPECT_EQ(kodbTarnkitUnitToUnitType(3), 4u);
    EXPECT_EQ(kodbTarnkitUnitToUnitType(7), 2u);
    // The string is both input and output; the marked form replaces it.
    std::u16string marker = u"A";
    ASSERT_EQ(kodbAddMarker(marker), Tarn::eOk);
    EXPECT_EQ(marker, u"%<A>%");
    EXPECT_EQ(kodbiFontTableId(&database), kodb::headerOf(&database).filedObject(KoDbHeader::FiledObject::kFontTable));

    // The vertical flags of the process go with databases made afterwards.
    kodbVertVer()->setVerticalFlags(0x5);
    KoDbDatabase later{true, false};
    EXPECT_EQ(later.imp()->verticalFlags(), 0x5u);
    EXPECT_EQ(database.imp()->verticalFlags(), 0u);
    // The flags outlive this test, so a value left here would reach the databases that later tests
    // of the process make.
    kodbVertVer()->setVerticalFlags(0);
}

TEST(DocumentProperties, HostForwardsAndTheStandardsExemption)
{
    kodb::test::TestHost host;
    // Without internal services the forwards fail with different codes, eNotImplementedYet here
    // and eNotApplicable for the break call, so callers cannot test for one common status.
    EXPECT_EQ(kodbSetViewportVisualStyle(KoDbObjectId::kNull), Tarn::eNotImplementedYet) << "no internal services";
    EXPECT_TRUE(kodbGetViewportVisualStyle().isNull());
    EXPECT_EQ(kodbSetBreak3dQueueForRegen(true), Tarn::eNotApplicable);

    struct Internal : TarnInternalServices
    {
        bool broken = false;
        // Keeps the argument, to show that the forward reaches the host's services with its value.
        Tarn::ErrorStatus setBreak3dQueueForRegen(bool breakUp) override
        {
            broken = breakUp;
            return Tarn::eOk;
        }
    } internal;
    host.setInternalServices(&internal);
    EXPECT_EQ(kodbSetBreak3dQueueForRegen(true), Tarn::eOk);
    EXPECT_TRUE(internal.broken);
    // The host was given the address of a local that is destroyed before it, so the services are
    // taken out as soon as they have served.
    host.setInternalServices(nullptr);

    KoDbDatabase database{true, false};
    auto* object = new KoDbDictionary;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    std::int16_t value = 0;
    EXPECT_FALSE(kodbGetExemptCheckFlag(object, value));
    // The application name has to be known to this database before xdata under that name is
    // attached.
    ASSERT_TRUE(kodb::registerApplication(&database, u"TARN_EXEMPT_FROM_CAD_STANDARDS"));
    // Group 1001 names the application, 1000 holds a text, 1070 a 16-bit integer, and the final 0
    // ends the list. The flag is the 1070 value, so the lookup must pass over the text to return
    // 3.
    resbufPointer data(koutBuildList(1001, u"TARN_EXEMPT_FROM_CAD_STANDARDS", 1000, u"note", 1070, 3, 0));
    ASSERT_EQ(object->setXData(data.get()), Tarn::eOk);
    EXPECT_TRUE(kodbGetExemptCheckFlag(object, value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(kodbGetExemptCheckFlag(nullptr, value));
    // The object now belongs to the database, so it is closed here and not deleted.
    ASSERT_EQ(object->close(), Tarn::eOk);
}
