/*
 * Tests the parts that the rich text converters are built from: the text stream, the colour and
 * font tables, the size conversion and the font mapping read from MTEXTMAP.INI. The first four
 * work on local objects. The mapping lists are shared between calls and threads and grow while
 * fonts are looked up, so their tests run in a fixture that unloads them before and after.
 */
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "text/markup/mapped_fonts.h"
#include "text/markup/rich_text_primitives.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kodb::test {
namespace {

using namespace dbmtexti;

TEST(RichTextPrimitives, StreamKeepsWhatItIsGivenUntilFinished)
{
    CStringStream stream;
    stream.Append(std::u16string(3000, u'x'));
    EXPECT_EQ(stream.Length(), 3000);
    stream.Append(u'y');
    EXPECT_EQ(stream.Finish().size(), 3001u);
    EXPECT_EQ(stream.Length(), 0);
}

std::uint32_t colourOfIndex(void*, std::int32_t index)
{
    return index == 1 ? 0x0000FFu : static_cast<std::uint32_t>(index) * 0x010101u;
}

// Undoes colourOfIndex for red alone; every other colour gives 7.
std::int32_t indexOfColour(void*, std::uint32_t colour)
{
    return colour == 0x0000FFu ? 1 : 7;
}

TEST(RichTextPrimitives, ColourTableAddsFindsAndConverts)
{
    CRichTextColorTable colours;
    EXPECT_EQ(colours.ColourFromIndex(1), 0u); // no hooks yet
    colours.SetHooks(colourOfIndex, indexOfColour, nullptr);
    EXPECT_EQ(colours.Add(0x123456, false), 0);
    EXPECT_EQ(colours.Add(0x123456, false), 0);
    // With true the colour is appended even though entry 0 already holds it; with false, as above,
    // the existing entry is returned.
    EXPECT_EQ(colours.Add(0x123456, true), 1);
    EXPECT_EQ(colours.AddIndexed(1, false), 2);
    std::uint32_t colour = 99;
    // A number past the end fails and also sets the output to 0, so the 99 does not survive.
    EXPECT_FALSE(colours.Get(3, colour));
    EXPECT_EQ(colour, 0u);
    std::int32_t index = 0;
    EXPECT_TRUE(colours.GetIndexed(2, index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(colours.Find(0x999999), -1);
}

TEST(RichTextPrimitives, FontTableKeepsFontsByNumber)
{
    CRichTextFontTable fonts;
    EXPECT_TRUE(fonts.SetAt(3, u"Arial", 0, 34));
    EXPECT_FALSE(fonts.SetAt(-1, u"Broken", 0, 0));
    EXPECT_TRUE(fonts.SetAt(2000000000, u"Far", 0, 0)); // a huge number costs one entry, not an array
    EXPECT_EQ(fonts.Fonts().size(), 2u);
    // The typeface is compared without regard to case, while character set and pitch must be
    // equal.
    EXPECT_EQ(fonts.Find(u"ARIAL", 0, 34), 3);
    EXPECT_EQ(fonts.Find(u"ARIAL", 1, 34), -1);
    EXPECT_EQ(fonts.Find(u"ARIAL", 0, 2), -1);
    CRichTextFontTable fresh;
    EXPECT_EQ(fresh.FindOrAdd(u"Arial", 0, 34), 0);
    EXPECT_EQ(fresh.FindOrAdd(u"Times", 0, 18), 1);
    EXPECT_EQ(fresh.FindOrAdd(u"arial", 0, 34), 0);
    std::u16string name = u"x";
    std::int32_t charSet = 5, pitch = 5;
    // A missing entry clears all three outputs, so a caller that ignores the result does not go on
    // with the values of an earlier font.
    EXPECT_FALSE(fresh.GetEntry(7, name, charSet, pitch));
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(charSet + pitch, 0);
}

TEST(RichTextPrimitives, SizesConvertBothWays)
{
    CSizeConverter sizes;
    // 240 stands for a height of 0.2, so 0.35 becomes 0.35 / 0.2 * 240 = 420.
    sizes.Set(240, 0.2, true);
    EXPECT_EQ(sizes.ToSize(0.35), 420);
    EXPECT_DOUBLE_EQ(sizes.ToValue(420), 0.35);
    // A character size does not fall below 10 twips, one half point. With the last argument of Set
    // false the lowest size is 1, and ToLength has no lower limit because indents may be zero or
    // negative.
    EXPECT_EQ(sizes.ToSize(1e-9), 10);
    CSizeConverter lengths;
    lengths.Set(240, 0.2, false);
    EXPECT_EQ(lengths.ToSize(1e-9), 1);
    EXPECT_EQ(lengths.ToLength(1e-9), 0);
    EXPECT_EQ(lengths.ToLength(-0.2), -240);
    // A height of 0 gives no ratio to scale by; the results are then fixed at 1 and 0 instead of
    // coming from a division by zero.
    lengths.Set(240, 0.0, false);
    EXPECT_EQ(lengths.ToSize(1.0), 1);
    EXPECT_EQ(lengths.ToValue(100), 0.0);
}

class MappedFontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mHost.addSearchFolder(mFolder.path(""));
        // The lists stay loaded between tests, so they must go before this test's file can be
        // read.
        UnloadMappedFonts();
    }
    void TearDown() override { UnloadMappedFonts(); }

    TestHost mHost;
    TempFolder mFolder;
};

TEST_F(MappedFontsTest, ReadsTheMapSectionsAndMapsShapeFonts)
{
    (void)mFolder.write("MTEXTMAP.INI", "[SHX Map]\nOneWaySubstitution=1\ntxt.shx=Arial,0,0,0,34,128\n"
                                        "ROMANT.SHX=Never\nromans.shx=Times New Roman,1,0,0,18\n"
                                        "[Proxy Fonts]\nDefault Bigfont Proxy=Proxy Sans\n");
    const auto& shx = MappedFonts(kShxMap);
    // The three font lines make four entries because the extra 128 after the pitch gives txt.shx a
    // second entry with that character set. OneWaySubstitution is no entry of its own but sets a
    // flag on them.
    ASSERT_EQ(shx.size(), 4u);
    EXPECT_EQ(shx[0].charSet, 0);
    EXPECT_EQ(shx[1].charSet, 128);
    EXPECT_EQ(shx[1].typeface, u"Arial");
    EXPECT_TRUE(shx[0].oneWay);
    EXPECT_TRUE(shx[3].bold);

    std::int32_t pitch = 0;
    EXPECT_EQ(MapShapeFont(u"TXT", u"", pitch), u"Arial");
    EXPECT_EQ(pitch, 34);
    EXPECT_EQ(MapShapeFont(u"txt.shx", u"", pitch), u"Arial");
    EXPECT_EQ(MapShapeFont(u"romant", u"", pitch), u""); // only keys written in lower case can match
    EXPECT_EQ(MapShapeFont(u"unknown", u"", pitch), u"");
    EXPECT_EQ(pitch, 0);

    // The list has no such pair, so the typeface comes from the big font proxy line. This first
    // call adds the pair and gives pitch 0; the next one finds the added entry and gives its
    // pitch, 1. Both spellings lead to one key in lower case with ".shx", so the list grows by
    // one, to 5.
    EXPECT_EQ(MapShapeFont(u"simplex", u"bigfont", pitch), u"Proxy Sans");
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(MapShapeFont(u"SIMPLEX.SHX", u"bigfont.shx", pitch), u"Proxy Sans");
    EXPECT_EQ(pitch, 1);
    EXPECT_EQ(MappedFonts(kShxMap).size(), 5u);
    EXPECT_EQ(MappedFonts(kShxMap).back().key, u"simplex.shx,bigfont.shx");

    EXPECT_EQ(ShapeFontForTypeface(u"Times New Roman"), u"romans.shx");
    EXPECT_TRUE(IsMappedTypeface(u"Arial"));
    EXPECT_FALSE(IsMappedTypeface(u"arial"));
}

// A pair of shape fonts seen for the first time joins the list: threads that map new pairs at once each add theirs,
// and the others still find every pair.
TEST_F(MappedFontsTest, ThreadsAddTheirNewPairsAtOnce)
{
    (void)mFolder.write("MTEXTMAP.INI", "[SHX Map]\ntxt.shx=Arial,0,0,0,34\n");
    // This call also loads the file, so the threads start with a list that is already filled.
    const std::size_t before = MappedFonts(kShxMap).size();
    constexpr int kThreads = 4;
    constexpr int kPairs = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            std::int32_t pitch = 0;
            for (int i = 0; i < kPairs; ++i) {
                // The thread number in the name keeps the pairs of different threads apart, so 4 *
                // 300 = 1200 entries must be added. A lost or doubled one shows in the count.
                const std::string big = "big" + std::to_string(t) + "_" + std::to_string(i);
                (void)MapShapeFont(u"txt", std::u16string(big.begin(), big.end()), pitch);
                (void)ShapeFontForTypeface(u"Arial");
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MappedFonts(kShxMap).size(), before + kThreads * kPairs);
    std::int32_t pitch = 0;
    // A pair that a thread added is found again: its pitch is 1 and the list does not grow.
    // "System" is the typeface because this file names no proxy.
    EXPECT_EQ(MapShapeFont(u"txt", u"big3_299", pitch), u"System");
    EXPECT_EQ(pitch, 1);
    EXPECT_EQ(MappedFonts(kShxMap).size(), before + kThreads * kPairs);
}

TEST_F(MappedFontsTest, MissingFileLeavesTheListsEmpty)
{
    std::int32_t pitch = 9;
    EXPECT_EQ(MapShapeFont(u"txt", u"", pitch), u"");
    // A pair still gets a typeface without a mapping file, whereas a single shape font gets none.
    EXPECT_EQ(MapShapeFont(u"txt", u"big", pitch), u"System");
    EXPECT_TRUE(MappedFonts(kMiscMap).empty());
}

} // namespace
} // namespace kodb::test
