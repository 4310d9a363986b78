// How the reader turns the text values of a text-form file into strings: caret pairs and \U+XXXX escapes.

#include "formats/ztx/ztx_parser.h"

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
    std::string pattern = (std::filesystem::temp_directory_path() / "kodb-ztx-text-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::filesystem::path path = folder / "values.ztx";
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
    std::filesystem::remove_all(folder);
}

TEST(ZtxTextValues, IntegersAndLinesReadAsTheyStandWhereverTheyFallInTheReadBuffer)
{
    // Integer values of every form, from short ones to those beyond 32 bits, written again and again so that
    // their lines fall across the ends of the reader's buffer at every place.
    struct Case
    {
        const char* line;
        bool reads;
        std::int32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"  7", true, 7},
        {"+42", true, 42},
        {"-42", true, -42},
        {"\t-5", true, -5},
        {"123456789", true, 123456789},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"12 ", true, 12},
        {"-", false, 0},
        {"x1", false, 0},
        {"", false, 0},
    };
    std::string pattern = (std::filesystem::temp_directory_path() / "kodb-ztx-integer-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    const std::filesystem::path path = folder / "values.ztx";
    const int repeats = 4000;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (int repeat = 0; repeat < repeats; ++repeat)
            for (const Case& c : cases)
                out << "90\r\n" << c.line << "\r\n";
    }
    kodb::ztx::KoDbZtxinParser parser;
    ASSERT_EQ(parser.create(kodb::test::widen(path.string())), Tarn::eOk);
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "repeat " << repeat << " line \"" << c.line << "\"");
            kodb::ztx::RawGroup group;
            ASSERT_EQ(parser.readGroup(group), c.reads);
            EXPECT_EQ(group.code, 90);
            if (c.reads) {
                ASSERT_EQ(group.integer, c.value);
            }
        }
    }
    kodb::ztx::RawGroup after;
    EXPECT_FALSE(parser.readGroup(after));
    std::filesystem::remove_all(folder);
}

} // namespace
