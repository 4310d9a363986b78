#include "shape_font_fixture.h"

#include "fonts/font_map.h"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

/// A test host whose font-map file can be named.
class MapHost : public TestHost
{
public:
    const char16_t* fontMapFile() override
    {
        askedWhileFree.push_back(mapFreeOnAnotherThread());
        return mMapFile.empty() ? nullptr : mMapFile.c_str();
    }
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override
    {
        askedWhileFree.push_back(mapFreeOnAnotherThread());
        return TestHost::findFile(fullPath, bufferLength, fileName, database, hint);
    }
    std::u16string mMapFile;
    /// For each question the map asked: whether another thread could use the map meanwhile.
    std::vector<bool> askedWhileFree;

private:
    // A question asked under the map's lock leaves the other thread waiting until the answer is given; the thread
    // is let go, as it ends only once the answer is given.
    static bool mapFreeOnAnotherThread()
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> other = done->get_future();
        std::thread([done] {
            (void)fontMap().count();
            done->set_value();
        }).detach();
        return other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
};

class FontMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::temp_directory_path() / ("kodb-fontmap-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        mHost.addSearchFolder(mFolder);
        unloadMaps();
    }
    void TearDown() override
    {
        unloadMaps();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    void writeMap(const std::string& name, const std::string& text)
    {
        std::ofstream(mFolder / name) << text;
        mHost.mMapFile = std::u16string(name.begin(), name.end());
    }

    MapHost mHost;
    std::filesystem::path mFolder;
};

TEST_F(FontMapTest, ReadsPairsAndLooksNamesUpAsTheyVary)
{
    writeMap("fonts.map", "[Fonts]\nold;new.shx # the house style\n\\\\server\\fonts\\Deco;plain\nrom;roman\n");
    ASSERT_NE(mapFontName(u"OLD"), nullptr);
    EXPECT_EQ(std::u16string(mapFontName(u"OLD")), u"new.shx ");
    EXPECT_EQ(std::u16string(mapFontName(u"deco")), u"plain");
    EXPECT_EQ(std::u16string(mapFontName(u"c:/any/where/rom.shx")), u"roman");
    EXPECT_EQ(std::u16string(mapFontName(u"rom_bold.shx")), u"roman");
    EXPECT_EQ(mapFontName(u"other"), nullptr);
    EXPECT_EQ(std::u16string(kodbGetMappedFontName(u"Old")), u"new.shx ");
    EXPECT_EQ(fontMap().count(), 3);
    // The host is asked for the map's file and finds it while other threads may still look fonts up.
    ASSERT_FALSE(mHost.askedWhileFree.empty());
    EXPECT_EQ(std::count(mHost.askedWhileFree.begin(), mHost.askedWhileFree.end(), false), 0);
}

TEST_F(FontMapTest, RefusedLineEmptiesTheMap)
{
    writeMap("bad.map", "good;fine\nbroken;\n");
    EXPECT_EQ(mapFontName(u"good"), nullptr);
    EXPECT_EQ(fontMap().count(), 0);
    EXPECT_EQ(addMappingsFromFile((mFolder / "bad.map").u16string()), 0);
    EXPECT_EQ(addMappingsFromFile((mFolder / "missing.map").u16string()), 0);
}

TEST_F(FontMapTest, ReloadsWhenTheHostNamesAnotherFileAndWritesPairs)
{
    writeMap("one.map", "a;first\n");
    EXPECT_EQ(std::u16string(mapFontName(u"a")), u"first");
    writeMap("two.map", "a;second\nb;third\n");
    EXPECT_EQ(std::u16string(mapFontName(u"a")), u"second");
    ASSERT_EQ(writeMappingsToFile((mFolder / "out.map").u16string()), 0);
    std::ifstream written(mFolder / "out.map");
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Text files end their lines as the file layer writes them.
    EXPECT_NE(text.find("a;second\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("b;third\r\n"), std::string::npos);
    EXPECT_EQ(writeMappingsToFile((mFolder / "no" / "such" / "out.map").u16string()), -1);
}

TEST_F(FontMapTest, MapFontLoadsTheReplacement)
{
    ShapeFontBuilder::write(mFolder / "known.shx", B::shapeFile(B::knownTextFont()));
    writeMap("fonts.map", "lost;known\n");
    openShapeCache();
    fs_ent entry;
    EXPECT_EQ(mapFont(u"lost.shx", &entry, nullptr), 1);
    EXPECT_EQ(entry.fileName, u"known.shx");
    EXPECT_EQ(shld().textFont.fileName, u"known.shx");
    EXPECT_EQ(mapFont(u"unmapped", &entry, nullptr), -1);
}

} // namespace
} // namespace kodb::test
