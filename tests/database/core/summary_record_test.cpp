/*
 * Summary information travels through files as a record, the ZSFPROPS entry of the named objects
 * dictionary. The tests write a drawing, in two older versions of the binary format or as an
 * exchange file, read it into a second database and compare the texts and custom properties. The
 * record exists only for the file: a save must not leave it in the drawing, and reading must turn
 * it back into summary information and drop it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/properties/summary_info_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Copies a text from a getter, with null shown as "(null)", and then frees its buffer, so each
// text may be passed here only once.
std::u16string taken(char16_t* text)
{
    std::u16string copy = text ? text : u"(null)";
    void* buffer = text;
    koutDelBuffer(buffer);
    return copy;
}

// Gives false as well when the dictionary cannot be opened; the status is checked first, because
// the pointer may be used only after a successful open.
bool hasRecord(const KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForRead);
    return named.status() == Tarn::eOk && named->has(u"ZSFPROPS");
}

} // namespace

TEST(SummaryRecord, OlderFormatsKeepTheSummaryAndEveryCustomPropertyInOrder)
{
    kodb::test::TestHost host;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kodb-summary-" + std::to_string(::getpid()) + ".zsf");
    const std::string name = file.string();
    const std::u16string path(name.begin(), name.end());
    for (const KoDb::KoDbZsfVersion version : {KoDb::kZsfR14, KoDb::kZsf2004}) {
        // Two sizes for each version, four rounds in all, and every round writes over the same
        // file. With 12 properties the keys run to key11, and a sort by text would put key10 ahead
        // of key2, so the check by index below also catches a lost order.
        for (const int properties : {2, 12}) {
            {
                KoDbDatabase database{true, false};
                KoDbDatabaseSummaryInfo* made = nullptr;
                ASSERT_EQ(kodbGetSummaryInfo(&database, made), Tarn::eOk);
                std::unique_ptr<KoDbDatabaseSummaryInfo> info(made);
                ASSERT_EQ(info->setTitle(u"Bridge"), Tarn::eOk);
                ASSERT_EQ(info->setRevisionNumber(u"C"), Tarn::eOk);
                for (int i = 0; i < properties; ++i) {
                    // The value holds an equals sign on purpose. A key may not contain one, so the
                    // first sign always ends the key: "key0=v=w" splits into "key0" and "v=w",
                    // while a split at the last sign would give "key0=v".
                    const std::string key = "key" + std::to_string(i);
                    ASSERT_EQ(info->addCustomProperty(std::u16string(key.begin(), key.end()).c_str(), u"v=w"),
                              Tarn::eOk);
                }
                ASSERT_EQ(kodbPutSummaryInfo(info.get(), &database), Tarn::eOk);
                ASSERT_EQ(database.saveAs(path.c_str(), true, version), Tarn::eOk);
                EXPECT_FALSE(hasRecord(database)) << "the save leaves the drawing as it was";
            }
            // The writing database has left its scope, so everything checked from here on comes
            // from the file.
            KoDbDatabase back{false, true};
            ASSERT_EQ(back.readZsfFile(path.c_str()), Tarn::eOk);
            EXPECT_FALSE(hasRecord(back)) << "the record is taken apart";
            KoDbDatabaseSummaryInfo* read = nullptr;
            ASSERT_EQ(kodbGetSummaryInfo(&back, read), Tarn::eOk);
            std::unique_ptr<KoDbDatabaseSummaryInfo> info(read);
            char16_t* text = nullptr;
            ASSERT_EQ(info->getTitle(text), Tarn::eOk);
            EXPECT_EQ(taken(text), u"Bridge") << version;
            ASSERT_EQ(info->getRevisionNumber(text), Tarn::eOk);
            EXPECT_EQ(taken(text), u"C");
            // This has to be fatal, since the loop below indexes as many properties as were
            // written.
            ASSERT_EQ(info->customPropertyCount(), properties) << version;
            for (int i = 0; i < properties; ++i) {
                char16_t* key = nullptr;
                char16_t* value = nullptr;
                // A property's position must equal the number in its key, which ties the order
                // read back to the order of adding.
                ASSERT_EQ(info->getCustomProperty(i, key, value), Tarn::eOk);
                const std::string expected = "key" + std::to_string(i);
                EXPECT_EQ(taken(key), std::u16string(expected.begin(), expected.end()));
                EXPECT_EQ(taken(value), u"v=w") << "split at the first equals sign";
            }
        }
    }
    std::filesystem::remove(file);
}

TEST(SummaryRecord, AnExchangeFileThatCarriesTheRecordGivesTheSummaryBack)
{
    kodb::test::TestHost host;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kodb-summary-" + std::to_string(::getpid()) + ".ztx");
    const std::string name = file.string();
    const std::u16string path(name.begin(), name.end());
    {
        KoDbDatabase database{true, false};
        KoDbDatabaseSummaryInfo* made = nullptr;
        ASSERT_EQ(kodbGetSummaryInfo(&database, made), Tarn::eOk);
        std::unique_ptr<KoDbDatabaseSummaryInfo> info(made);
        ASSERT_EQ(info->setAuthor(u"Surveyor"), Tarn::eOk);
        ASSERT_EQ(info->addCustomProperty(u"Job", u"42"), Tarn::eOk);
        // The order of the next steps matters. The information is put first, so that the record
        // can be made from it, and it is cleared only afterwards. Clearing it earlier would leave
        // nothing for the record to hold.
        ASSERT_EQ(kodbPutSummaryInfo(info.get(), &database), Tarn::eOk);
        // Only the record carries the summary into the file.
        ASSERT_EQ(kodb::createSummaryInfoRecord(database), Tarn::eOk);
        ASSERT_TRUE(hasRecord(database));
        // With the stored information gone, a summary found after ztxIn can only have come from
        // the record.
        ASSERT_EQ(kodbPutSummaryInfo(nullptr, &database), Tarn::eOk);
        ASSERT_EQ(database.ztxOut(path.c_str()), Tarn::eOk);
    }
    KoDbDatabase back{false, true};
    ASSERT_EQ(back.ztxIn(path.c_str()), Tarn::eOk);
    // Reading an exchange file must take the record apart just as reading a binary file does.
    EXPECT_FALSE(hasRecord(back));
    KoDbDatabaseSummaryInfo* read = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(&back, read), Tarn::eOk);
    std::unique_ptr<KoDbDatabaseSummaryInfo> info(read);
    char16_t* text = nullptr;
    ASSERT_EQ(info->getAuthor(text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"Surveyor");
    // The custom property is fetched by its exact key this time, which shows that key and value
    // were separated again.
    ASSERT_EQ(info->getCustomProperty(u"Job", text), Tarn::eOk);
    EXPECT_EQ(taken(text), u"42");
    std::filesystem::remove(file);
}
