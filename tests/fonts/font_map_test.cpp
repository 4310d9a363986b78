#include "shape_font_fixture.h"

#include "fonts/font_map.h"

#include <fstream>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

/// A test host whose font-map file can be named.
class MapHost : public TestHost
{
public:
    const char16_t* fontMapFile() override { return mMapFile.empty() ? nullptr : mMapFile.c_str(); }
    std::u16string mMapFile;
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
