#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/files/file.h>

#include "formats/ztx/ztx_out_filer.h"
#include "formats/ztx/ztx_summary.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using kodb::ztx::ZtxOutFiler;

/// The bytes that a filer of the version writes for what `write` asks of it; a negative precision makes a binary
/// filer.
std::string written(const std::function<void(ZtxOutFiler&)>& write, std::int32_t precision = 6,
                    KoDb::KoDbZsfVersion version = KoDb::kZsf2010)
{
    kodb::test::TempFolder folder;
    kodb::platform::File file;
    EXPECT_EQ(file.open(folder.file("out.ztx"), kodb::platform::FileAccess::write, kodb::platform::FileShare::none,
                        kodb::platform::FileDisposition::createAlways),
              kodb::platform::SystemError::success);
    {
        ZtxOutFiler filer(file, precision, version, KoDb::MaintenanceReleaseVersion{});
        write(filer);
        EXPECT_EQ(filer.writeEOF(), Tarn::eOk);
        EXPECT_TRUE(filer.port().flush());
    }
    (void)file.close();
    const std::vector<std::uint8_t> bytes = kodb::test::bytesOf(folder.path("out.ztx"));
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// With the ordering armed, an entity's handle (and its group 67) wait for their place after the layer, the
// colour and the thickness; an entity whose first group is not its layer keeps its handle in front.
TEST(ZtxOutFiler, TheHandleOfAnEntityTakesItsPlaceAfterItsFirstGroups)
{
    const std::string ordered = written([](ZtxOutFiler& filer) {
        (void)filer.writeKoDbHandle(5, KoDbHandle(0x2A));
        (void)filer.writeInt16(67, 1);
        (void)filer.writeString(8, u"0");
        (void)filer.writeInt16(62, 3);
        (void)filer.writeString(100, u"Sub");
    });
    EXPECT_EQ(ordered, "  8\r\n0\r\n 62\r\n     3\r\n  5\r\n2A\r\n 67\r\n     1\r\n100\r\nSub\r\n");

    const std::string unordered = written([](ZtxOutFiler& filer) {
        (void)filer.writeKoDbHandle(5, KoDbHandle(0x2A));
        (void)filer.writeString(100, u"Sub");
        (void)filer.writeString(8, u"0");
    });
    EXPECT_EQ(unordered, "  5\r\n2A\r\n100\r\nSub\r\n  8\r\n0\r\n");

    // Off, the groups come as they are written.
    const std::string off = written([](ZtxOutFiler& filer) {
        EXPECT_FALSE(filer.validateForEntities(false));
        (void)filer.writeKoDbHandle(5, KoDbHandle(0x2A));
        (void)filer.writeString(8, u"0");
    });
    EXPECT_EQ(off, "  5\r\n2A\r\n  8\r\n0\r\n");

    // Armed again, the next entity is ordered.
    const std::string again = written([](ZtxOutFiler& filer) {
        EXPECT_FALSE(filer.validateForEntities(false));
        EXPECT_TRUE(filer.validateForEntities(true));
        (void)filer.writeKoDbHandle(5, KoDbHandle(0x2A));
        (void)filer.writeString(8, u"0");
    });
    EXPECT_EQ(again, "  8\r\n0\r\n  5\r\n2A\r\n");
}

// Each kind of value in its field of the text form and its width in the binary form.
TEST(ZtxOutFiler, ValuesTakeTheirFieldsInTextAndTheirWidthsInBinary)
{
    const auto values = [](ZtxOutFiler& filer) {
        (void)filer.validateForEntities(false);
        (void)filer.writeInt16(70, -5);
        (void)filer.writeInt32(90, 7);
        (void)filer.writeInt8(280, -3);
        (void)filer.writeBool(290, true);
        (void)filer.writeDouble(50, std::numbers::pi, -1);
        (void)filer.writeString(1, u"a^b\tc");
        const kds_binary empty{0, nullptr};
        (void)filer.writeBChunk(310, empty);
    };
    EXPECT_EQ(written(values), " 70\r\n    -5\r\n 90\r\n        7\r\n280\r\n    -3\r\n290\r\n     1\r\n 50\r\n180.0\r\n"
                               "  1\r\na^ b^Ic\r\n310\r\n\r\n");

    const std::string binary = written(values, -1);
    const std::string expected = std::string("\x46\x00\xFB\xFF", 4) + std::string("\x5A\x00\x07\x00\x00\x00", 6) +
                                 std::string("\x18\x01\xFD\xFF", 4) + std::string("\x22\x01\x01", 3);
    ASSERT_GE(binary.size(), expected.size());
    EXPECT_EQ(binary.substr(0, expected.size()), expected);
    // The text keeps its caret and its tab as single bytes; an empty chunk is its length byte alone.
    EXPECT_NE(binary.find(std::string("a^b\tc\0", 6)), std::string::npos);
    EXPECT_EQ(binary.substr(binary.size() - 3), std::string("\x36\x01\x00", 3));
}

// A text of every length up to past two buffer parts, with a caret, a control character or one above 127 at each
// place or none, goes out character for character in either form.
TEST(ZtxOutFiler, TextsOfEveryLengthKeepEachCharacterWhereverItStands)
{
    std::vector<std::u16string> texts;
    std::string asText;
    std::string asBinary;
    for (std::size_t length = 0; length <= 140; ++length) {
        for (const char16_t special : {u'\0', u'^', u'\t', u'\u00E9'}) {
            for (std::size_t at = 0; at < (special ? length : 1); ++at) {
                std::u16string text;
                std::string line;
                std::string bytes;
                for (std::size_t i = 0; i < length; ++i) {
                    const auto plain = static_cast<char>(' ' + (i * 7 + length) % 95);
                    const char c = plain == '^' ? '_' : plain;
                    if (special && i == at) {
                        text.push_back(special);
                        line += special == u'^' ? "^ " : special == u'\t' ? "^I" : "\xC3\xA9";
                        bytes += special == u'\u00E9' ? "\xC3\xA9" : std::string(1, static_cast<char>(special));
                    } else {
                        text.push_back(static_cast<char16_t>(c));
                        line.push_back(c);
                        bytes.push_back(c);
                    }
                }
                texts.push_back(text);
                asText += "  1\r\n" + line + "\r\n";
                asBinary += std::string("\x01\x00", 2) + bytes + std::string(1, '\0');
            }
        }
    }
    const auto write = [&](ZtxOutFiler& filer) {
        (void)filer.validateForEntities(false);
        for (const std::u16string& text : texts)
            (void)filer.writeString(1, text.c_str());
    };
    // Only the place of the first difference is shown: the whole output is some megabytes.
    const auto same = [](const std::string& got, const std::string& expected) {
        const auto [differs, _] = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
        const auto at = static_cast<std::size_t>(differs - expected.begin());
        EXPECT_TRUE(at == expected.size()) << "from byte " << at << ": \"" << got.substr(at, 40) << "\" where \""
                                           << expected.substr(at, 40) << "\" was expected";
    };
    const std::string text = written(write);
    same(text, asText);
    EXPECT_EQ(text.size(), asText.size());
    // The binary form ends with its end-of-file group.
    same(written(write, -1), asBinary);
}

// A header text that belongs to a code page of its own goes to a file before UTF-8 in that code page; to a file
// in UTF-8 it goes as any text does. An empty text still gives its text group.
TEST(ZtxOutFiler, AHeaderTextGoesOutInItsOwnCodePageBeforeUtf8)
{
    code_page_id greek{};
    ASSERT_TRUE(KoCodePage::getCodePageIdFromName(greek, u"ANSI_1253"));
    const char16_t alpha[] = {0x03B1, 0};
    const kodb::ztx::HeaderText text{alpha, static_cast<std::int32_t>(greek)};
    const auto header = [&](ZtxOutFiler& filer) {
        (void)filer.validateForEntities(false);
        kodb::ztx::writeZtxHeaderText(filer, u"$TITLE", text);
        kodb::ztx::writeZtxHeaderText(filer, u"$SUBJECT", kodb::ztx::HeaderText{});
        (void)filer.writeString(1, alpha);
    };
    // Alpha is 0xE1 in the Greek code page; the system's code page has no alpha and escapes it.
    EXPECT_EQ(written(header, 6, KoDb::kZsf2007Beta),
              "  9\r\n$TITLE\r\n  1\r\n\xE1\r\n  9\r\n$SUBJECT\r\n  1\r\n\r\n  1\r\n\\U+03B1\r\n");
    EXPECT_EQ(written(header, 6, KoDb::kZsf2010),
              "  9\r\n$TITLE\r\n  1\r\n\xCE\xB1\r\n  9\r\n$SUBJECT\r\n  1\r\n\r\n  1\r\n\xCE\xB1\r\n");
}

// Reals as the writer has always written them, at no decimals, at six and at the most: signed zeros, denormals, the
// ends of the range, values a unit in the last place from a power of ten, ties and the values it spells out.
TEST(ZtxOutFiler, RealsKeepTheirTextAtEveryPrecision)
{
    struct Case
    {
        double value;
        const char *none, *six, *most;
    };
    const Case cases[] = {
        {0.0, "0", "0.0", "0.0"},
        {-0.0, "0", "0.0", "0.0"},
        {0.1, "0", "0.1", "0.1"},
        {-0.1, "0", "-0.1", "-0.1"},
        {1e-300, "0", "0.0", "1.000000000000000E-300"},
        {1e300, "1E+300", "1.000000E+300", "1.000000000000000E+300"},
        {-1e300, "-1E+300", "-1.000000E+300", "-1.000000000000000E+300"},
        {4.9406564584124654e-324, "0", "0.0", "4.940656458412465E-324"},
        {2.2250738585072009e-308, "0", "0.0", "2.225073858507201E-308"},
        // Sixteen digits of the smallest normal double read back as the denormal below it.
        {std::numeric_limits<double>::min(), "0", "0.0", "2.2250738585072014E-308"},
        {-std::numeric_limits<double>::min(), "0", "0.0", "-2.2250738585072014E-308"},
        // Rounded to the last decimal rather than to zero, a value keeps the fixed form.
        {6.123233995736766e-17, "0", "0.0", "0.0000000000000001"},
        {4.9e-17, "0", "0.0", "4.900000000000000E-17"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308", "1.797693E+308", "1.7976931348623157E+308"},
        {std::nextafter(1.0, 0.0), "1", "1.0", "0.9999999999999999"},
        {std::nextafter(1e15, 0.0), "1000000000000000", "1000000000000000.0", "1000000000000000.0"},
        {std::nextafter(1e16, 0.0), "9999999999999998", "9999999999999998.0", "9999999999999998.0"},
        {1e23, "99999999999999991611392", "99999999999999991611392.0", "99999999999999991611392.0"},
        {std::nextafter(0.001, 1.0), "0", "0.001", "0.001"},
        {std::nextafter(0.001, 0.0), "0", "0.001", "0.001"},
        {9.9999999999999995e-8, "0", "0.0", "0.0000001"},
        {123456.78901234567, "123457", "123456.789012", "123456.7890123457"},
        {-2147483648.5, "-2147483648", "-2147483648.5", "-2147483648.5"},
        {2147483647.0, "2147483647", "2147483647.0", "2147483647.0"},
        {-2147483648.0, "-2147483648", "-2147483648.0", "-2147483648.0"},
        {2147483648.0, "2147483648", "2147483648.0", "2147483648.0"},
        {1.0 / 3.0, "0", "0.333333", "0.3333333333333333"},
        {-0.00000000000000001, "0", "0.0", "-1.000000000000000E-17"},
        {0.5, "0", "0.5", "0.5"},
        {999999.99999999995, "1000000", "1000000.0", "1000000.0"},
        // Trailing zeros cut on either side of the eighth decimal.
        {0.12345678, "0", "0.123457", "0.12345678"},
        {0.123456789, "0", "0.123457", "0.123456789"},
        {-1234.00000001, "-1234", "-1234.0", "-1234.00000001"},
        // Ties at no decimals go to the even neighbour; a tie below the last decimal shown is settled by the
        // binary value's exact digits.
        {2.5, "2", "2.5", "2.5"},
        {-2.5, "-2", "-2.5", "-2.5"},
        {9.5, "10", "9.5", "9.5"},
        {1.5e-06, "0", "0.000002", "0.0000015"},
        {12345.678901234565, "12346", "12345.678901", "12345.67890123457"},
        // Whole numbers past 2^52, digits past 64 bits and magnitudes below 2^-76.
        {4503599627370497.0, "4503599627370497", "4503599627370497.0", "4503599627370497.0"},
        {1.8446744073709552e19, "18446744073709551616", "18446744073709551616.0", "18446744073709551616.0"},
        {1e22, "10000000000000000000000", "10000000000000000000000.0", "10000000000000000000000.0"},
        {-1.3e-23, "0", "0.0", "-1.300000000000000E-23"},
        {std::numeric_limits<double>::infinity(), "INF", "INF", "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF", "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN", "NAN"},
    };
    char out[512];
    for (const Case& c : cases) {
        const auto text = [&](std::int32_t precision) {
            return std::string(out, kodb::ztx::formatReal(c.value, precision, out));
        };
        EXPECT_EQ(text(0), c.none) << c.value;
        EXPECT_EQ(text(6), c.six) << c.value;
        EXPECT_EQ(text(16), c.most) << c.value;
    }
}

// The exponent that picks the decimals is the rounded logarithm's at every precision: next to each power of ten,
// where the logarithm may round onto the power, at denormals and over a spread of ordinary magnitudes.
TEST(ZtxOutFiler, TheDecimalExponentIsTheLogarithms)
{
    std::vector<double> values;
    for (int k = -323; k <= 308; ++k) {
        const double power = std::pow(10.0, k);
        for (const double offset : {0.0, 1e-15, 1e-13, 1e-12, 1e-11, 2e-11, 1e-10, 1e-6, 0.5}) {
            values.push_back(power * (1.0 + offset));
            values.push_back(power * (1.0 - offset));
        }
        double below = power, above = power;
        for (int step = 0; step < 4; ++step) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, std::numeric_limits<double>::infinity());
            values.push_back(below);
            values.push_back(above);
        }
    }
    std::mt19937_64 random(81);
    for (int i = 0; i < 200000; ++i)
        values.push_back(std::bit_cast<double>((random() >> 1) | 1));
    std::size_t wrong = 0;
    for (const double value : values) {
        if (!(value > 0.0) || !std::isfinite(value))
            continue;
        if (kodb::ztx::decimalExponent(value) != static_cast<int>(std::floor(std::log10(value))) && ++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << value;
    }
    EXPECT_EQ(wrong, 0u);
}

// The set of written ids answers as a plain set does through many growths: ids of neighbouring addresses, ids met
// again long after, and the value 0.
TEST(ZtxOutFiler, TheWrittenIdsAnswerAsASetThroughEveryGrowth)
{
    kodb::ztx::WrittenIds ids;
    std::set<std::uint64_t> model;
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Mostly new addresses 16 bytes apart, now and then one seen before or the null value.
        const std::uint64_t value = i % 7 == 3        ? 0x7F0000000000ULL + 16 * (random() % (i + 1))
                                    : i % 1000 == 999 ? 0
                                                      : 0x7F0000000000ULL + 16 * static_cast<std::uint64_t>(i);
        ASSERT_EQ(ids.insert(value), model.insert(value).second) << i;
    }
}
