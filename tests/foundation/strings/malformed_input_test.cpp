/*
 * Two tests draw 4000 random texts each and pass them to the converters, scanners, wildcard
 * matcher and splitter; a third uses texts of up to 140,000 characters. Many results are
 * discarded, because the point is that the calls return without leaving their buffers. The
 * conversions are also checked for agreement between the size they ask for and the size they
 * write. Both generators have fixed seeds, so a failing round comes up again with the same
 * library.
 */
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/foundation/strings/text_split.h>
#include <kodb/foundation/strings/wildcard.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

// Every parser meets texts made of the pieces its grammar is built from, cut and shuffled at random, at the very
// end of exactly sized buffers: under the address sanitizer an overrun is a failure.

namespace {

// Bytes above 7F are separate pieces, so a double-byte character can be whole, as 82 A0 is in page
// 932, or lose its second byte at the end of the text. 1e999 lies beyond the range of a double.
const char* const kPieces[] = {"\\", "U", "u",    "M",    "m",    "+",    "0", "9",  "F",  "f",   "x",
                               "-",  ".", "e",    "E",    "/",    " ",    "'", "\"", "d",  "r",   "g",
                               "<",  "N", "S",    "W",    "[",    "]",    "~", "*",  "?",  "#",   "@",
                               ",",  "`", "\x82", "\xA0", "\xFF", "\x81", "5", "1",  "12", "3/4", "1e999"};

std::string randomText(std::mt19937& random, std::size_t maxPieces)
{
    // Both bounds are inclusive, so empty texts occur too. With 12 pieces of at most five bytes a
    // text reaches 60 bytes.
    std::uniform_int_distribution<std::size_t> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n)
        text += kPieces[piece(random)];
    return text;
}

std::u16string widenBytes(const std::string& bytes)
{
    // Each char is widened by value, so where char is signed the byte 82 becomes the unit FF82.
    // Either way the parsers meet units outside ASCII.
    return std::u16string(bytes.begin(), bytes.end());
}

TEST(MalformedInput, ConversionsStayInsideTheirBuffers)
{
    std::mt19937 random(20261228);
    for (int round = 0; round < 4000; ++round) {
        const std::string bytes = randomText(random, 12);
        const auto count = static_cast<std::int32_t>(bytes.size());
        // The input lives at the end of its own allocation, unterminated.
        std::unique_ptr<char[]> exact(new char[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        for (std::uint32_t page : {1252u, 932u, 950u, 1361u}) {
            // A null output of size 0 only asks for the size. Empty texts skip the call and count
            // as needing nothing.
            const std::int32_t needed = count ? MultiByteVUDToWideChar(page, 0, exact.get(), count, nullptr, 0) : 0;
            // Decoding never yields more units than there were bytes: an escape or a double-byte
            // character shrinks to one unit.
            ASSERT_LE(needed, count);
            if (needed > 0) {
                std::unique_ptr<char16_t[]> wide(new char16_t[static_cast<std::size_t>(needed)]);
                ASSERT_EQ(MultiByteVUDToWideChar(page, 0, exact.get(), count, wide.get(), needed), needed);
                // The way back may grow, since a character the page lacks takes seven bytes or
                // more, so its size is asked for separately.
                const std::int32_t back = WideCharToMultiByteVUD(page, 0, wide.get(), needed, nullptr, 0);
                std::unique_ptr<char[]> narrow(new char[static_cast<std::size_t>(back > 0 ? back : 1)]);
                if (back > 0) {
                    ASSERT_EQ(WideCharToMultiByteVUD(page, 0, wide.get(), needed, narrow.get(), back), back);
                    if (back > 1) { // a size of 0 only counts
                        // One byte too few must give 0 and not a shortened text.
                        EXPECT_EQ(WideCharToMultiByteVUD(page, 0, wide.get(), needed, narrow.get(), back - 1), 0);
                    }
                }
            }
        }
        std::u16string text = widenBytes(bytes);
        std::unique_ptr<char16_t[]> inPlace(new char16_t[text.size() + 1]);
        std::copy(text.begin(), text.end(), inPlace.get());
        inPlace[text.size()] = 0;
        // The result counts the terminator, and decoding in place can only shorten the text, so
        // the old length plus one is the upper bound.
        ASSERT_LE(convertFromMIFCIF(inPlace.get()), static_cast<std::int32_t>(text.size()) + 1);
        (void)getVUD(inPlace.get(), nullptr);
        KoStringBuf buffer(text.c_str());
        (void)buffer.kwszNormalized();
        // The spare last byte gets its terminator only now: the page conversions above take a
        // count, while KoString reads up to a zero.
        exact[bytes.size()] = 0;
        (void)KoString(exact.get()).kwszPtr();
    }
}

TEST(MalformedInput, ParsersRefuseWithoutOverrun)
{
    std::mt19937 random(1228);
    for (int round = 0; round < 4000; ++round) {
        const std::u16string text = widenBytes(randomText(random, 10));
        std::unique_ptr<char16_t[]> exact(new char16_t[text.size() + 1]);
        std::copy(text.begin(), text.end(), exact.get());
        exact[text.size()] = 0;

        double value = 0.0;
        std::int32_t integer = 0;
        // The %15s below writes up to 15 units and a terminator, which fills this array exactly.
        char16_t word[16];
        (void)asscanf(exact.get(), u"%lf%d%15s", &value, &integer, word);
        (void)asscanf(exact.get(), u"%i%x%b%n", &integer, &integer, &integer, &integer);
        (void)scanrval(exact.get(), &value, round % 2 == 0);
        double normalized = 0.0;
        (void)getang(exact.get(), 0, &normalized, &value, nullptr);
        (void)wcmatch(exact.get(), exact.get(), true, false);
        (void)wcmatch(u"abc", exact.get(), false, false);
        std::vector<std::u16string> tokens;
        (void)kodbSplitText(exact.get(), u",'\"", tokens, kodb::split::kQuotes | kodb::split::kEscapes);
        // The text can have 50 units, so regrouping often meets an output that is too small and
        // has to respect the size passed with it.
        char16_t small[5];
        (void)regroupNumberText(exact.get(), u',', u'.', small, 5);
        (void)KoString(exact.get()).asDeci64(KoString::kMinusOneOnError);
    }
}

TEST(MalformedInput, OverlongTexts)
{
    const std::u16string digits(100000, u'7');
    double value = 0.0;
    // The field still counts as read, although its value is far beyond the range of a double.
    EXPECT_EQ(asscanf(digits.c_str(), u"%lf", &value), 1);
    EXPECT_EQ(scanrval(digits.c_str(), &value, false), 0);            // a field ends at 65,535 characters
    EXPECT_FALSE(getang(digits.c_str(), 0, &value, &value, nullptr)); // beyond any angle
    EXPECT_EQ(KoString(digits.c_str()).asDeci(KoString::kMinusOneOnError), -1);
    const std::u16string stars(5000, u'*');
    // 5000 stars over 100,000 characters would take forever in a matcher that retried every split
    // between stars.
    EXPECT_TRUE(wcmatch(digits.c_str(), stars.c_str(), false, false));
    std::u16string escapes;
    for (int i = 0; i < 20000; ++i)
        escapes += u"\\U+4E2D";
    KoString s(escapes.c_str());
    // Wide text keeps an escape as seven plain units, so nothing is decoded here and the length is
    // 140,000.
    EXPECT_EQ(s.length(), 20000 * 7);
    // In multibyte text the same characters are escapes, which read back as the characters they stand for.
    const std::string narrow = s.kszPtr();
    EXPECT_EQ(narrow.size(), 20000u * 7);
    EXPECT_EQ(KoString(narrow.c_str()).length(), 20000);
}

} // namespace
