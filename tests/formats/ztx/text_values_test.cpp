// How the reader turns the text values of a text-form file into strings: caret pairs and \U+XXXX escapes.

#include "formats/ztx/ztx_out_filer.h"
#include "formats/ztx/ztx_parser.h"

#include "support/temp_folder.h"

#include <kodb/platform/files/file.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A file in a folder of its own, which goes with it: written through `out`, then read.
class ValuesFile
{
public:
    ValuesFile() { out.open(mFolder.path("values.ztx"), std::ios::binary | std::ios::trunc); }
    ValuesFile(const ValuesFile&) = delete;
    ValuesFile& operator=(const ValuesFile&) = delete;

    /// Ends the writing and opens the file in the parser.
    bool openIn(kodb::ztx::KoDbZtxinParser& parser)
    {
        out.close();
        return parser.create(mFolder.file("values.ztx")) == Tarn::eOk;
    }

    std::ofstream out;

private:
    kodb::test::TempFolder mFolder;
};

TEST(ZtxTextValues, CaretsAndEscapesDecodeWhereverTheBackslashComesFrom)
{
    struct Case
    {
        const char* line;
        std::u16string text;
    };
    const Case cases[] = {
        {"plain", u"plain"},
        {"A\\U+0042C", u"ABC"},
        {"\\U+00e9t\\U+00E9", u"\u00e9t\u00e9"},
        {"\\U+00", u"\\U+00"},       // too short to be an escape
        {"\\U+00G1x", u"\\U+00G1x"}, // not hexadecimal
        {"a^ b", u"a^b"},            // a caret and a blank stand for the caret
        {"^\x9cU+0041", u"A"},       // a caret pair that makes the backslash of an escape
        {"^I\\U+0041", u"\tA"},
    };
    const kodb::test::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::filesystem::path path = folder.path("values.ztx");
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "1\r\n" << c.line << "\r\n";
        }
        kodb::ztx::KoDbZtxinParser parser;
        ASSERT_EQ(parser.create(kodb::test::widen(path.string())), Tarn::eOk);
        kodb::ztx::RawGroup group;
        ASSERT_TRUE(parser.readGroup(group));
        EXPECT_EQ(group.code, 1);
        EXPECT_EQ(group.text, c.text);
    }
}

TEST(ZtxTextValues, IntegersAndLinesReadAsTheyStandWhereverTheyFallInTheReadBuffer)
{
    // Integer values of every form, from short ones to those beyond 32 bits, written again and again so that
    // their lines fall across the ends of the reader's buffer at every place; 16-bit integers (70) and booleans
    // (290) within and beyond what their kinds hold.
    struct Case
    {
        int code;
        const char* line;
        bool reads;
        std::int32_t value;
    };
    const Case cases[] = {
        {90, "0", true, 0},
        {90, "  7", true, 7},
        {90, "+42", true, 42},
        {90, "-42", true, -42},
        {90, "\t-5", true, -5},
        {90, "123456789", true, 123456789},
        {90, "2147483647", true, 2147483647},
        {90, "-2147483648", true, -2147483647 - 1},
        {90, "2147483648", false, 0},
        {90, "12 ", true, 12},
        {90, "4x", false, 0},
        {90, "-12 3", false, 0},
        {90, "1234567890x", false, 0},
        {90, "-", false, 0},
        {90, "x1", false, 0},
        {90, "", false, 0},
        {70, "     1", true, 1},
        {70, "-32768", true, -32768},
        {70, " 65535", true, 65535},
        {70, "-32769", false, 0},
        {70, "65536", false, 0},
        {70, "  +12", true, 12},
        {290, "     1", true, 1},
        {290, "0", true, 0},
        {290, "-0", true, 0},
        {290, "     2", false, 0},
        {290, "-1", false, 0},
    };
    ValuesFile file;
    const int repeats = 4000;
    for (int repeat = 0; repeat < repeats; ++repeat)
        for (const Case& c : cases)
            file.out << c.code << "\r\n" << c.line << "\r\n";
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_TRUE(file.openIn(parser));
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "repeat " << repeat << " code " << c.code << " line \"" << c.line << "\"");
            kodb::ztx::RawGroup group;
            ASSERT_EQ(parser.readGroup(group), c.reads);
            EXPECT_EQ(group.code, c.code);
            if (!c.reads && c.code == 70) {
                EXPECT_EQ(parser.failure(), u"a 16-bit integer is out of its range");
            }
            if (!c.reads && c.code == 290) {
                EXPECT_EQ(parser.failure(), u"a boolean is neither 0 nor 1");
            }
            if (c.reads) {
                ASSERT_EQ(group.integer, c.value);
            }
        }
    }
    kodb::ztx::RawGroup after;
    EXPECT_FALSE(parser.readGroup(after));
}

TEST(ZtxTextValues, GroupCodesReadAsTheyStandWhereverTheyFallInTheReadBuffer)
{
    // Code lines of every width and form, with either line end, each followed by a text value when it reads;
    // the lines are counted as they are taken.
    struct Case
    {
        const char* line;
        bool reads;
        std::int32_t code;
    };
    const Case cases[] = {
        {"  1", true, 1},   {" 1", true, 1},      {"1", true, 1},      {"  5", true, 5},  {"100", true, 100},
        {"330", true, 330}, {"1000", true, 1000}, {"001", true, 1},    {" 05", true, 5},  {"0 1", false, 0},
        {"1 ", true, 1},    {"  x", false, 0},    {"   ", false, 0},   {"1x1", false, 0}, {" -1", false, 0},
        {"999", true, 1},   {"  1 ", true, 1},    {"10000", false, 0},
    };
    ValuesFile file;
    const int repeats = 3000;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const char* end = repeat % 2 == 0 ? "\r\n" : "\n";
        for (const Case& c : cases) {
            file.out << c.line << end;
            // A comment is passed over: its text and the group after it follow.
            if (std::string_view(c.line) == "999")
                file.out << "a comment" << end << "  1" << end;
            if (c.reads)
                file.out << "x" << end;
        }
    }
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_TRUE(file.openIn(parser));
    std::uint64_t lines = 0;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "repeat " << repeat << " line \"" << c.line << "\"");
            kodb::ztx::RawGroup group;
            ASSERT_EQ(parser.readGroup(group), c.reads);
            lines += c.reads ? 2 : 1;
            if (std::string_view(c.line) == "999")
                lines += 2;
            EXPECT_EQ(parser.line(), lines);
            if (c.reads) {
                ASSERT_EQ(group.code, c.code);
                EXPECT_EQ(group.text, u"x");
            }
        }
    }
    kodb::ztx::RawGroup after;
    EXPECT_FALSE(parser.readGroup(after));
}

// The real of a line as the general conversion reads it: blanks and a plus sign before it, blanks after it.
bool generalReal(const std::string& line, double& value)
{
    const char* at = line.data();
    const char* end = at + line.size();
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    if (at < end && *at == '+')
        ++at;
    const auto result = std::from_chars(at, end, value);
    if (result.ec != std::errc())
        return false;
    for (const char* rest = result.ptr; rest < end; ++rest)
        if (*rest != ' ' && *rest != '\t')
            return false;
    return true;
}

TEST(ZtxTextValues, RealsReadToTheSameBitsAsTheGeneralConversion)
{
    std::vector<std::string> lines = {
        "0.0",
        "-0.0",
        "1.5",
        "-57848.10818239378",
        "9007199254740993.0",
        "9007199254740992.0",
        "0.1",
        "123456789012345678.5",
        "1234567890123456789.0",
        "1.",
        ".5",
        "1e5",
        "1.5e-3",
        "  2.25  ",
        "+3.75",
        "\t-4.5",
        "12345678.12345678",
        "0.12345678901234567890",
        "0.00000000000000000000001",
        "99999999.99999999",
        "1.2.3",
        "-",
        "1.5x",
        "",
        "12345678.1234567a",
        "1234567890123456789.0",
        "12345678901234567890.5",
        "-9007199254740993.0",
        "1.25\r",
    };
    // The characters either side of the digits ('/' and ':') where a run of digits ends, at each word of eight of
    // the whole part and of the decimals, and runs of every length up to the longest plain one.
    for (const char stop : {'/', ':'})
        for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17}) {
            const std::string run = std::string("98765432109876543").substr(0, length);
            lines.push_back(run + stop + ".5");
            lines.push_back("4." + run + stop);
            lines.push_back("4." + run.substr(0, std::min<std::size_t>(length, 9)) + stop + "5");
        }
    for (std::size_t whole = 1; whole <= 19; ++whole)
        for (std::size_t decimals = 1; whole + decimals <= 21; ++decimals)
            lines.push_back(std::string(whole, '7') + "." + std::string(decimals - 1, '3') + "9");
    // Random values as the writer gives them, with 16 decimals in all and with fewer after the point.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0e6, 1.0e6);
    for (int i = 0; i < 3000; ++i) {
        char text[64];
        const double value = i % 3 == 0 ? coordinate(random) / 1.0e5 : coordinate(random);
        const auto format = i % 2 == 0 ? std::chars_format::general : std::chars_format::fixed;
        const auto end = std::to_chars(text, text + sizeof text, value, format, 16 - i % 7);
        lines.emplace_back(text, end.ptr);
    }
    // Digits beyond what a double holds: 17 to 19 of them with the point anywhere, and the values halfway between
    // two doubles above 2^53, with their neighbours, where only the tie's rule decides.
    std::uniform_int_distribution<std::uint64_t> longMantissa(std::uint64_t{1} << 53, 9999999999999999999ULL);
    for (int i = 0; i < 3000; ++i) {
        std::string digits = std::to_string(longMantissa(random));
        const std::size_t scale = 1 + static_cast<std::size_t>(i) % 19;
        if (digits.size() <= scale)
            digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, ".");
        lines.push_back((i % 2 ? "-" : "") + digits);
    }
    for (int i = 0; i < 500; ++i) {
        const double below = std::ldexp(1.0 + static_cast<double>(random() >> 12) / 4503599627370496.0, 53 + i % 6);
        const auto low = static_cast<std::uint64_t>(below);
        const auto high = static_cast<std::uint64_t>(std::nextafter(below, 1.0e300));
        const std::uint64_t halfwayTimesTen = low * 10 + (high - low) * 5;
        for (const std::uint64_t near : {halfwayTimesTen - 1, halfwayTimesTen, halfwayTimesTen + 1}) {
            std::string digits = std::to_string(near);
            digits.insert(digits.size() - 1, ".");
            lines.push_back(digits);
            lines.push_back(digits + "0");
        }
    }
    ValuesFile file;
    // Every line with either line end.
    for (const char* end : {"\r\n", "\n"})
        for (const std::string& line : lines)
            file.out << " 10" << end << line << end;
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_TRUE(file.openIn(parser));
    for (std::size_t at = 0; at < 2 * lines.size(); ++at) {
        const std::string& line = lines[at % lines.size()];
        SCOPED_TRACE("line \"" + line + "\"");
        double expected = 0.0;
        // A carriage return before a line feed alone ends the line.
        const bool reads = generalReal(
            at < lines.size() || line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1),
            expected);
        kodb::ztx::RawGroup group;
        ASSERT_EQ(parser.readGroup(group), reads);
        if (reads) {
            std::uint64_t want = 0, got = 0;
            std::memcpy(&want, &expected, 8);
            std::memcpy(&got, &group.real, 8);
            EXPECT_EQ(got, want) << group.real << " against " << expected;
        }
    }
}

TEST(ZtxTextValues, TextsReadAsTheyStandWhereverTheyFallInTheReadBuffer)
{
    // Plain texts, the longest of them and longer ones, and texts with what only the general reading decodes, with
    // either line end, written again and again so that their lines fall across the ends of the reader's buffer.
    struct Case
    {
        std::string line;
        std::u16string text;
    };
    const Case cases[] = {
        {"KoDbEntity", u"KoDbEntity"},
        {"", u""},
        {std::string(32, 'a'), std::u16string(32, u'a')},
        {std::string(33, 'b'), std::u16string(33, u'b')},
        {"a^Jb", u"a\nb"},
        {"x\\U+0041y", u"xAy"},
        {"tab\tin", u"tab\tin"},
        {"cr\rin", u"cr\rin"},
        {" lead and trail ", u" lead and trail "},
    };
    ValuesFile file;
    const int repeats = 2000;
    for (int repeat = 0; repeat < repeats; ++repeat)
        for (const Case& c : cases)
            file.out << "  1" << (repeat % 2 == 0 ? "\r\n" : "\n") << c.line << (repeat % 3 == 0 ? "\r\n" : "\n");
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_TRUE(file.openIn(parser));
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "repeat " << repeat << " line \"" << c.line << "\"");
            kodb::ztx::RawGroup group;
            ASSERT_TRUE(parser.readGroup(group));
            EXPECT_EQ(group.code, 1);
            EXPECT_EQ(group.text, c.text);
            EXPECT_EQ(parser.line(), 2u * static_cast<std::uint64_t>(repeat * std::size(cases) + (&c - cases) + 1));
        }
    }
    kodb::ztx::RawGroup after;
    EXPECT_FALSE(parser.readGroup(after));
}

TEST(ZtxTextValues, WrittenTextsWithCaretsAndControlCharactersReadBackAsTheyWere)
{
    const std::u16string texts[] = {u"plain",     u"a^b",     u"^", u"^^x^", u"tab\there",
                                    u"\x01start", u"end\x1F", u"",  u" ^ "};
    const kodb::test::TempFolder folder;
    const std::filesystem::path path = folder.path("texts.ztx");
    {
        using namespace kodb::platform;
        File file;
        ASSERT_EQ(file.open(kodb::test::widen(path.string()), FileAccess::write, FileShare::none,
                            FileDisposition::createAlways),
                  SystemError::success);
        kodb::ztx::ZtxOutPort port(file, 16, true);
        for (const std::u16string& text : texts) {
            port.writeCode(1);
            port.writeString(text.c_str());
        }
        ASSERT_TRUE(port.flush());
    }
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_EQ(parser.create(kodb::test::widen(path.string())), Tarn::eOk);
    for (const std::u16string& text : texts) {
        kodb::ztx::RawGroup group;
        ASSERT_TRUE(parser.readGroup(group));
        EXPECT_EQ(group.code, 1);
        EXPECT_EQ(group.text, text);
    }
}

TEST(ZtxTextValues, EveryGroupCodeReadsAsTheValueKindOfItsRange)
{
    // The kind of value that each code of the format carries, range by range; a code in no range is refused,
    // and 999 is a comment, which leaves nothing to read in a file of one group.
    using Kind = kodb::ztx::RawGroup::Kind;
    struct Range
    {
        int first;
        int last;
        bool known;
        Kind kind;
    };
    constexpr bool no = false;
    const Range ranges[] = {
        {0, 9, true, Kind::kText},        {10, 17, true, Kind::kReal},     {18, 19, no, Kind::kText},
        {20, 27, true, Kind::kReal},      {28, 29, no, Kind::kText},       {30, 49, true, Kind::kReal},
        {50, 59, true, Kind::kAngle},     {60, 79, true, Kind::kShort},    {80, 89, no, Kind::kText},
        {90, 99, true, Kind::kLong},      {100, 102, true, Kind::kText},   {103, 104, no, Kind::kText},
        {105, 105, true, Kind::kText},    {106, 109, no, Kind::kText},     {110, 112, true, Kind::kReal},
        {113, 119, no, Kind::kText},      {120, 122, true, Kind::kReal},   {123, 129, no, Kind::kText},
        {130, 132, true, Kind::kReal},    {133, 139, no, Kind::kText},     {140, 149, true, Kind::kReal},
        {150, 169, no, Kind::kText},      {170, 179, true, Kind::kShort},  {180, 209, no, Kind::kText},
        {210, 239, true, Kind::kReal},    {240, 269, no, Kind::kText},     {270, 289, true, Kind::kShort},
        {290, 299, true, Kind::kBoolean}, {300, 309, true, Kind::kText},   {310, 319, true, Kind::kChunk},
        {320, 369, true, Kind::kText},    {370, 389, true, Kind::kShort},  {390, 399, true, Kind::kText},
        {400, 409, true, Kind::kShort},   {410, 419, true, Kind::kText},   {420, 429, true, Kind::kLong},
        {430, 439, true, Kind::kText},    {440, 459, true, Kind::kLong},   {460, 469, true, Kind::kReal},
        {470, 479, true, Kind::kText},    {480, 999, no, Kind::kText},     {1000, 1003, true, Kind::kText},
        {1004, 1004, true, Kind::kChunk}, {1005, 1005, true, Kind::kText}, {1006, 1009, no, Kind::kText},
        {1010, 1013, true, Kind::kReal},  {1014, 1019, no, Kind::kText},   {1020, 1023, true, Kind::kReal},
        {1024, 1029, no, Kind::kText},    {1030, 1033, true, Kind::kReal}, {1034, 1039, no, Kind::kText},
        {1040, 1042, true, Kind::kReal},  {1043, 1069, no, Kind::kText},   {1070, 1070, true, Kind::kShort},
        {1071, 1071, true, Kind::kLong},  {1072, 1200, no, Kind::kText},   {5000, 5010, no, Kind::kText},
        {32767, 32767, no, Kind::kText},
    };
    const kodb::test::TempFolder folder;
    const std::filesystem::path path = folder.path("code.ztx");
    const std::u16string name = kodb::test::widen(path.string());
    for (const Range& range : ranges) {
        for (int code = range.first; code <= range.last; ++code) {
            SCOPED_TRACE(code);
            {
                // "01" is a value of every kind: a text, a chunk of one byte, a number and a boolean.
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << code << "\r\n01\r\n";
            }
            kodb::ztx::KoDbZtxinParser parser;
            ASSERT_EQ(parser.create(name), Tarn::eOk);
            kodb::ztx::RawGroup group;
            const bool read = parser.readGroup(group);
            ASSERT_EQ(read, range.known);
            if (read) {
                EXPECT_EQ(group.code, code);
                EXPECT_EQ(group.kind, range.kind);
            }
        }
    }
}

} // namespace
