/*
 * Checks the text forms of colours: the table of standard names, the reader that turns text into a
 * colour and the writer that goes the other way. The tables are shared by all threads, so one test
 * replaces them while others read. The reader and the writer are not exact opposites: the writer
 * gives 257 for no colour, and the reader refuses that text.
 */
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class ColorText : public testing::Test
{
protected:
    // Table 0 gets German names and table 1 English ones, so a result shows which table a name was
    // found in.
    void SetUp() override
    {
        kodb::setStandardColorNames(0, u"VonBlock Rot Gelb Gruen Cyan Blau Magenta Weiss VonLayer");
        kodb::setStandardColorNames(1, u"BYBLOCK RED YELLOW GREEN CYAN BLUE MAGENTA WHITE BYLAYER");
    }
};

} // namespace

// The names are read on any thread while the engine sets them again: a reader sees one whole table or the
// other, and a name it took stays as it was.
TEST_F(ColorText, NamesReadOnOtherThreadsWhileTheyAreSetStayWhole)
{
    // This pointer is taken before the table is replaced 200 times and read again at the end, so a
    // replaced table's text must stay in memory.
    const char16_t* kept = kodb::standardColorName(0, 1);
    std::vector<std::thread> readers;
    // One counter for each thread keeps the readers from writing to the same integer.
    std::vector<int> torn(4, 0);
    for (int& count : torn)
        readers.emplace_back([&count] {
            for (int k = 0; k < 2000; ++k) {
                const std::u16string red = kodb::standardColorName(0, 1);
                if (red != u"Rot" && red != u"Red")
                    ++count;
            }
        });
    for (int k = 0; k < 200; ++k)
        kodb::setStandardColorNames(0, k % 2 ? u"VonBlock Rot Gelb Gruen Cyan Blau Magenta Weiss VonLayer"
                                             : u"ByBlock Red Yellow Green Cyan Blue Magenta White ByLayer");
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(torn, std::vector<int>(4, 0));
    EXPECT_EQ(std::u16string(kept), u"Rot");
}

TEST_F(ColorText, ReadsEveryForm)
{
    const struct
    {
        const char16_t* text;
        std::uint32_t value; // 0: refused
    } cases[] = {
        {u"RGB:255,0,0", 0xC2FF0000},
        {u"rgb:1,2,3", 0xC2010203},
        {u"rgb:10,20,300", 0},
        {u"RGB:-1,0,0", 0},
        {u"256", 0xC0000000},
        {u"257", 0},
        {u"-1", 0},
        {u"7x", 0},
        {u"12", 0xC300000C},
        {u"0", 0xC1000000},
        {u"_ByLayer", 0xC0000000},
        {u"_byblock", 0xC1000000},
        {u"_Rot", 0},
        {u"rot", 0xC3000001},
        {u"WHITE", 0xC3000007},
        {u"vonblock", 0xC1000000},
        {u"ByLayer", 0xC0000000},
        {u"", 0},
        {u"mauve", 0},
    };
    // A leading underscore restricts the search to table 1, so _Rot is refused, while a bare name
    // may come from either: rot and WHITE both work.
    for (const auto& c : cases) {
        KoCmColor color;
        ASSERT_EQ(color.setRGB(9, 9, 9), Tarn::eOk);
        const bool read = kodbStringToKoCmColor(c.text, color);
        EXPECT_EQ(read, c.value != 0) << std::hex << c.value;
        // Refused text leaves the colour at 9,9,9, unlike kocmGetColorFromTCIName, which clears
        // it.
        EXPECT_EQ(color.color(), c.value ? c.value : 0xC2090909u) << std::hex << c.value;
    }
    KoCmColor color;
    EXPECT_FALSE(kodbStringToKoCmColor(nullptr, color));
}

TEST_F(ColorText, WritesEveryForm)
{
    const struct
    {
        std::uint32_t value;
        const char16_t* text;
    } cases[] = {
        {0xC0000000, u"ByLayer"}, {0xC1000000, u"ByBlock"}, {0xC2010203, u"RGB:1,2,3"},
        {0xC300FFFE, u"65534"},   {0xC5000000, u"7"},       {0xC8000000, u"257"},
    };
    // By layer and by block are written in English although table 0 is German, foreground becomes
    // 7, and a negative index comes out unsigned.
    for (const auto& c : cases) {
        KoCmColor color;
        ASSERT_EQ(color.setColor(c.value), Tarn::eOk);
        EXPECT_EQ(std::u16string(kodbKoCmColorToString(color).kwszPtr()), c.text) << std::hex << c.value;
    }
}
