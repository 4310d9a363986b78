/*
 * Exercises a drawing's list of the outside files it depends on: entries are created, counted,
 * iterated, erased, written out as a byte section and loaded again. The fixture puts three files
 * in a folder of its own and adds it to the host's search folders, so that a bare name can be
 * found there. The index that createEntry returns is what the tests use to reach an entry later.
 * Sections come either from saveList or from little-endian pieces put together by hand, which
 * gives the damaged cases control over each count and length.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

struct FileDependencies : ::testing::Test
{
    // Members are built in this order and destroyed in reverse, so the host outlives the drawing;
    // list is taken from database and has to come after it.
    kodb::test::TestHost host;
    std::filesystem::path folder;
    KoDbDatabase database{false, true};
    KoDbFileDependencyManager& list = kodb::fileDependenciesOf(&database);

    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("kodb-deps-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        // empty.pc3 is created but stays at zero bytes, for the case of a file that exists with
        // nothing in it.
        for (const char* name : {"romans.shx", "site.ztx", "empty.pc3"}) {
            std::ofstream file(folder / name, std::ios::binary);
            if (std::string(name) != "empty.pc3")
                file << "contents";
        }
        host.addSearchFolder(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // The caller of getEntry owns the object it gets, so the raw pointer goes straight into a
    // unique_ptr, and a test can read one field from the temporary.
    std::unique_ptr<KoFileDependencyInfo> info(std::int32_t index)
    {
        KoFileDependencyInfo* raw = nullptr;
        EXPECT_EQ(list.getEntry(index, raw, true), Tarn::eOk);
        return std::unique_ptr<KoFileDependencyInfo>(raw);
    }
};

// Lowest byte first, as the section stores its integers: 9 becomes 09 00 00 00. The step through
// unsigned makes the shifts plain bit moves for negative values too, so -1 becomes FF FF FF FF.
std::vector<std::uint8_t> le32(std::int32_t value)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return bytes;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

} // namespace

TEST_F(FileDependencies, EntriesAreSharedByFeatureAndNameWithoutRegardToCase)
{
    const std::int32_t font = list.createEntry(u"Tarn:Text", u"romans", false, false);
    // Numbering starts at 1, which leaves 0 free to say that no entry was made.
    ASSERT_EQ(font, 1);
    EXPECT_EQ(info(font)->fullFileName, u"romans.shx");
    EXPECT_EQ(list.createEntry(u"TARN:TEXT", u"ROMANS.SHX", false, false), font);
    EXPECT_EQ(info(font)->referenceCount, 2);
    // With true as the last argument the entry is still found, but its count stays at 2.
    EXPECT_EQ(list.createEntry(u"Tarn:Text", u"romans.shx", false, true), font);
    EXPECT_EQ(info(font)->referenceCount, 2);
    // An erase with false gives up one reference, from 2 to 1, and the entry stays.
    EXPECT_EQ(list.eraseEntry(font, false), Tarn::eOk);
    EXPECT_EQ(info(font)->referenceCount, 1);

    // Four refusals follow: a missing file, an empty one, an empty feature and a null name. None
    // uses up an index, so the next entry made is number 2.
    EXPECT_EQ(list.createEntry(u"Tarn:XRef", u"missing.ztx", true, false), 0);
    EXPECT_EQ(list.createEntry(u"Tarn:PlotConfig", u"empty.pc3", false, false), 0) << "an empty file is not found";
    EXPECT_EQ(list.createEntry(u"", u"site.ztx", true, false), 0);
    EXPECT_EQ(list.createEntry(u"Tarn:XRef", nullptr, true, false), 0);
    EXPECT_EQ(list.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 2);
    EXPECT_EQ(list.countEntries(), 2);

    // The filter by feature ignores case as well and passes over the font; the 0 from iteratorNext
    // marks the end of the walk.
    ASSERT_EQ(list.iteratorInitialize(u"tarn:xref", false, true, false), Tarn::eOk);
    EXPECT_EQ(list.iteratorNext(), 2);
    EXPECT_EQ(list.iteratorNext(), 0);

    EXPECT_EQ(list.eraseEntry(u"Tarn:Text", u"romans.shx", true), Tarn::eOk);
    EXPECT_EQ(list.eraseEntry(font, true), Tarn::eKeyNotFound);
    KoFileDependencyInfo* none = nullptr;
    EXPECT_EQ(list.getEntry(font, none, false), Tarn::eKeyNotFound);
}

TEST_F(FileDependencies, TheSectionRoundTripsInBothTextForms)
{
    ASSERT_EQ(list.createEntry(u"Tarn:Text", u"romans", false, false), 1);
    ASSERT_EQ(list.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 2);
    // The two versions lie on either side of 26, where the text form changes.
    for (const std::int32_t version : {24, 27}) {
        std::vector<std::uint8_t> section;
        // The section opens with a four-byte feature count, so byte 4, looked at next, is the low
        // byte of the first text's length.
        ASSERT_EQ(list.saveList(section, version), Tarn::eOk);
        // The first feature name, "Tarn:Text", takes one byte a character before version 26 and two after.
        EXPECT_EQ(section[4], version < 26 ? 9 : 18);

        KoDbDatabase other{false, true};
        KoDbFileDependencyManager& copy = kodb::fileDependenciesOf(&other);
        ASSERT_EQ(copy.loadList(section, version, false), Tarn::eOk);
        EXPECT_EQ(copy.indexes(), (std::vector<std::int32_t>{1, 2}));
        KoFileDependencyInfo* raw = nullptr;
        ASSERT_EQ(copy.getEntry(2, raw, false), Tarn::eOk);
        std::unique_ptr<KoFileDependencyInfo> site(raw);
        EXPECT_EQ(site->feature, u"Tarn:XRef");
        EXPECT_EQ(site->fileName, u"site.ztx");
        EXPECT_TRUE(site->affectsGraphics);
        EXPECT_FALSE(site->modified);
    }
}

TEST_F(FileDependencies, MergedEntriesStayOutOfTheDrawingsOwnList)
{
    ASSERT_EQ(list.createEntry(u"Tarn:Text", u"romans", false, false), 1);
    std::vector<std::uint8_t> section;
    ASSERT_EQ(list.saveList(section, 27), Tarn::eOk);

    // host2 and host3 are drawings that take in the saved section; unlike the fixture's host they
    // are no TestHost.
    KoDbDatabase host2{false, true};
    KoDbFileDependencyManager& merged = kodb::fileDependenciesOf(&host2);
    ASSERT_EQ(merged.createEntry(u"TARN:TEXT", u"romans.shx", false, false), 1);
    ASSERT_EQ(merged.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 2);
    // The true asks for a merge. The section's font entry matches entry 1 although the feature is
    // written in capitals there, so nothing is added.
    ASSERT_EQ(merged.loadList(section, 27, true), Tarn::eOk);
    EXPECT_EQ(merged.indexes(), (std::vector<std::int32_t>{1, 2})) << "the same file under the same feature";

    KoDbDatabase host3{false, true};
    KoDbFileDependencyManager& nested = kodb::fileDependenciesOf(&host3);
    ASSERT_EQ(nested.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 1);
    ASSERT_EQ(nested.loadList(section, 27, true), Tarn::eOk);
    // The font has no match here and is added as 0x10001, apart from the drawing's own numbers.
    // indexes() shows it, but countEntries and saveList leave it out, so the reader gets entry 1
    // alone.
    EXPECT_EQ(nested.indexes(), (std::vector<std::int32_t>{1, 0x10001}));
    EXPECT_EQ(nested.countEntries(), 1);
    std::vector<std::uint8_t> saved;
    ASSERT_EQ(nested.saveList(saved, 27), Tarn::eOk);
    KoDbDatabase reader{false, true};
    ASSERT_EQ(kodb::fileDependenciesOf(&reader).loadList(saved, 27, false), Tarn::eOk);
    EXPECT_EQ(kodb::fileDependenciesOf(&reader).indexes(), (std::vector<std::int32_t>{1}));
}

TEST_F(FileDependencies, DamagedSectionsStopAtTheFirstBadRead)
{
    // One character in the two-byte form that version 27 reads; the length written before it is 2
    // because it counts bytes.
    const std::vector<std::uint8_t> name = {'a', 0};
    std::vector<std::uint8_t> entry;
    for (int text = 0; text < 4; ++text) {
        append(entry, le32(2));
        append(entry, name);
    }
    // Completes an entry: four texts of 6 bytes, the feature's position, two integers, two single
    // bytes and a last integer, 24 + 12 + 2 + 4 = 42 bytes.
    auto entryWithFeature = [&](std::int32_t feature) {
        std::vector<std::uint8_t> bytes = entry;
        append(bytes, le32(feature));
        append(bytes, le32(0));
        append(bytes, le32(0));
        bytes.push_back(1);
        bytes.push_back(0);
        append(bytes, le32(1));
        return bytes;
    };
    std::vector<std::uint8_t> oneFeature = le32(1);
    append(oneFeature, le32(2));
    append(oneFeature, name);

    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        Tarn::ErrorStatus status;
        // How many entries the list must hold after the load, a failed one included.
        std::size_t entries;
    };
    std::vector<Case> cases;
    cases.push_back({"empty list",
                     [&] {
                         auto b = le32(0);
                         append(b, le32(0));
                         return b;
                     }(),
                     Tarn::eOk, 0});
    cases.push_back({"no feature count", {1, 0}, Tarn::eFilerError, 0});
    // The bytes end right after the count, so a reader that believed it would still have
    // 2147483647 features to fetch.
    cases.push_back({"feature count past the end", le32(0x7FFFFFFF), Tarn::eFilerError, 0});
    cases.push_back({"negative feature count", le32(-1), Tarn::eFilerError, 0});
    cases.push_back({"text length past the end",
                     [&] {
                         auto b = le32(1);
                         append(b, le32(0x40000000));
                         return b;
                     }(),
                     Tarn::eFilerError, 0});
    cases.push_back({"entry count past the end",
                     [&] {
                         auto b = oneFeature;
                         append(b, le32(1000000));
                         return b;
                     }(),
                     Tarn::eFilerError, 0});
    // Cutting 3 bytes leaves one byte of the second entry's last integer. The first entry was read
    // whole and stays, so a failed load is not rolled back.
    cases.push_back({"short second entry",
                     [&] {
                         auto b = oneFeature;
                         append(b, le32(2));
                         append(b, entryWithFeature(0));
                         auto second = entryWithFeature(0);
                         second.resize(second.size() - 3);
                         append(b, second);
                         return b;
                     }(),
                     Tarn::eFilerError, 1});
    for (const Case& c : cases) {
        KoDbDatabase target{false, true};
        KoDbFileDependencyManager& manager = kodb::fileDependenciesOf(&target);
        EXPECT_EQ(manager.loadList(c.bytes, 27, false), c.status) << c.what;
        EXPECT_EQ(manager.indexes().size(), c.entries) << c.what;
    }

    // Feature positions outside the section's features, negative ones too, become the unknown feature.
    for (const std::int32_t feature : {7, -1, 1}) {
        // The section has one feature, at position 0, so even 1 is already outside.
        auto bytes = oneFeature;
        append(bytes, le32(1));
        append(bytes, entryWithFeature(feature));
        KoDbDatabase target{false, true};
        KoDbFileDependencyManager& manager = kodb::fileDependenciesOf(&target);
        ASSERT_EQ(manager.loadList(bytes, 27, false), Tarn::eOk) << feature;
        std::vector<std::uint8_t> saved;
        ASSERT_EQ(manager.saveList(saved, 27), Tarn::eOk);
        // Features "a" and "Tarn:Unknown"; the entry refers to the second.
        EXPECT_EQ(saved[0], 2) << feature;
    }
}

TEST_F(FileDependencies, WipingKeepsOnlyConfirmedEntriesNumberedAfresh)
{
    ASSERT_EQ(list.createEntry(u"Tarn:Text", u"romans", false, false), 1);
    ASSERT_EQ(list.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 2);
    std::vector<std::uint8_t> section;
    ASSERT_EQ(list.saveList(section, 27), Tarn::eOk); // clears every confirmation
    // Asking again confirms site.ztx, while the font stays unconfirmed. The wipe then drops the
    // font and moves site.ztx from 2 to 1, with its count back at 1.
    ASSERT_EQ(list.createEntry(u"Tarn:XRef", u"site.ztx", true, false), 2);
    list.wipeList();
    EXPECT_EQ(list.indexes(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(info(1)->fileName, u"site.ztx");
    EXPECT_EQ(info(1)->referenceCount, 1);
}

TEST(FileDependencyTimeStamps, CountEvenSecondsOfLocalTime)
{
    // Stamps move in steps of two seconds, so 31 falls together with 30 and 32 starts the next
    // step.
    EXPECT_EQ(kodb::fileDependencyTimeStamp(2024, 5, 17, 13, 45, 31),
              kodb::fileDependencyTimeStamp(2024, 5, 17, 13, 45, 30));
    EXPECT_NE(kodb::fileDependencyTimeStamp(2024, 5, 17, 13, 45, 32),
              kodb::fileDependencyTimeStamp(2024, 5, 17, 13, 45, 30));
}
