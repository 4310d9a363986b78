/*
 * Checks the conversion between wide text and the code pages, where a character the page lacks
 * travels as a \U+ escape with its Unicode value or as an \M+ escape with a page digit and a
 * double-byte code. toMB() and toUC() ask a converter for the size first and then convert into a
 * buffer of just that size. A refused call returns 0, and lastTextError() gives the reason. The
 * tests on the diameter character and on alerts change settings that outlive them, so they set
 * them back at the end.
 */
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// A count of -1 converts up to and including the terminator, so the size is one byte more than the
// text and pop_back drops it. The page must be available, since a size of 0 would leave nothing to
// drop.
std::string toMB(std::uint32_t page, const std::u16string& text)
{
    const std::int32_t needed = WideCharToMultiByteVUD(page, 0, text.c_str(), -1, nullptr, 0);
    std::string out(static_cast<std::size_t>(needed), '\0');
    EXPECT_EQ(WideCharToMultiByteVUD(page, 0, text.c_str(), -1, out.data(), needed), needed);
    out.pop_back();
    return out;
}

// The count is explicit, so zero bytes pass through as characters and no terminator is added. A
// size of 0 gives an empty string.
std::u16string toUC(std::uint32_t page, const std::string& bytes, std::uint32_t flags = 0)
{
    const auto count = static_cast<std::int32_t>(bytes.size());
    const std::int32_t needed = MultiByteVUDToWideChar(page, flags, bytes.data(), count, nullptr, 0);
    std::u16string out(static_cast<std::size_t>(needed), u'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteVUDToWideChar(page, flags, bytes.data(), count, out.data(), needed), needed);
    }
    return out;
}

TEST(TextConversion, EscapesForWhatThePageLacks)
{
    EXPECT_EQ(toMB(1252, u"\u00E9"), "\xE9");
    EXPECT_EQ(toMB(932, u"\u00E9"), "\\U+00E9");
    EXPECT_EQ(toMB(932, u"\u3042"), "\x82\xA0");
    // A-macron has only a best fit (plain a) in 1252: it goes as an escape, never as the letter.
    EXPECT_EQ(toMB(1252, u"\u0101"), "\\U+0101");
    EXPECT_EQ(toUC(1252, "\\U+00e9"), u"\u00E9");
    // The digit 1 stands for page 932 and 82A0 is the code in it, so the escape is decoded even
    // though the text itself is in page 1252.
    EXPECT_EQ(toUC(1252, "\\M+182A0"), u"\u3042");
    // An escape that cannot be resolved stays as written, and so does one with too few digits.
    EXPECT_EQ(toUC(1252, "\\M+682A0"), u"\\M+682A0");
    EXPECT_EQ(toUC(1252, "\\U+12"), u"\\U+12");
    // The lead byte 82 is cut off from its second byte and becomes a question mark.
    EXPECT_EQ(toUC(932, std::string("a\x82", 2)), u"a?");
    EXPECT_EQ(toUC(1252, std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(TextConversion, EveryPageThereAndBackWithEscapes)
{
    // No page holds all these scripts, so each one has to send some of the characters as escapes.
    const std::u16string sample = u"Az09 \\U+ \u00E9\u00DF\u0416\u03A9\u05D0\u0627\u0E01\u3042\u4E2D\uAC00\u20AC"
                                  u"\u2205\uFFFD\u0001\\M+";
    for (std::uint32_t page :
         {874u,  932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u,
          1361u, 437u, 850u, 852u, 855u, 857u,  860u,  861u,  863u,  864u,  865u,  866u,  869u}) {
        SCOPED_TRACE(page);
        // A backslash before U+ or M+ in the text must not turn into an escape on the way back, so the sample
        // keeps those backslashes short of a full escape.
        EXPECT_EQ(toUC(page, toMB(page, sample)), sample);
    }
}

TEST(TextConversion, BufferLimitsAndBadArguments)
{
    const char16_t* text = u"a\u4E2D";
    char out[16];
    // "a", seven bytes of escape, terminator.
    EXPECT_EQ(WideCharToMultiByteVUD(1252, 0, text, -1, out, 9), 9);
    EXPECT_EQ(WideCharToMultiByteVUD(1252, 0, text, -1, out, 8), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::InsufficientBuffer);
    // An explicit count of 2 leaves the terminator out, so the 8 bytes that were too few above are
    // enough.
    EXPECT_EQ(WideCharToMultiByteVUD(1252, 0, text, 2, out, 8), 8); // no terminator converted
    // A null output is accepted only with size 0, as a request for the size.
    EXPECT_EQ(WideCharToMultiByteVUD(1252, 0, text, -1, nullptr, 5), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::InvalidParameter);
    EXPECT_EQ(WideCharToMultiByteVUD(4711, 0, text, -1, out, 16), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::CodePageNotAvailable);

    char16_t wideOut[4];
    // Four letters and the terminator need five units; the three letters below fit exactly.
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 0, "abcd", -1, wideOut, 4), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::InsufficientBuffer);
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 0, "abc", -1, wideOut, 4), 4);
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 0, nullptr, 3, wideOut, 4), 0);
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 2, "abc", 3, wideOut, 4), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::InvalidParameter);
    // The count is far larger than the literal, so it has to be refused before any of the text is
    // read.
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 0, "abc", 0x1000000, wideOut, 4), 0);
    // Byte 81 has no character in page 1252. The flag turns that into an error; without it the
    // result is a question mark.
    EXPECT_EQ(MultiByteVUDToWideChar(1252, kodb::mbflags::kFailOnInvalid, "\x81", 1, wideOut, 4), 0);
    EXPECT_EQ(kodb::lastTextError(), kodb::TextError::NoUnicodeTranslation);
    EXPECT_EQ(MultiByteVUDToWideChar(1252, 0, "\x81", 1, wideOut, 4), 1);
    EXPECT_EQ(wideOut[0], u'?');
}

TEST(TextConversion, UserDefinedCharactersRoundTrip)
{
    // 0x81FF is a lead byte with a trail that 932 does not decode.
    ASSERT_EQ(kodb::codePageTable(932)->decode(0x81, 0xFF), 0);
    std::u16string text(u"\\M+181FF");
    text.push_back(0);
    // The count includes the terminator: one character and the zero.
    EXPECT_EQ(convertFromMIFCIF(text.data()), 2);
    const char16_t c = text[0];
    ASSERT_GE(c, 0xE800);
    ASSERT_LE(c, 0xE8FF);
    std::uint16_t code = 0;
    std::uint32_t page = 0;
    ASSERT_TRUE(KoCodePage::DBCSForUserDefinedUnicode(code, c));
    ASSERT_TRUE(KoCodePage::CodepageForUserDefinedUnicode(page, c));
    EXPECT_EQ(code, 0x81FF);
    EXPECT_EQ(page, 932u);
    // The character assigned to the code remembers both code and page, so it goes back as the
    // escape it came from, and reading that escape again gives the same character.
    EXPECT_EQ(toMB(1252, std::u16string(1, c)), "\\M+181FF");
    EXPECT_EQ(toUC(1252, "\\M+181FF"), std::u16string(1, c));
    EXPECT_FALSE(KoCodePage::DBCSForUserDefinedUnicode(code, u'A'));
    // The same code of another code page is another character.
    char16_t a = 0;
    char16_t b = 0;
    ASSERT_TRUE(KoCodePage::UnicodeForUserDefinedDBCS(a, 0xFEFE, 950));
    ASSERT_TRUE(KoCodePage::UnicodeForUserDefinedDBCS(b, 0xFEFE, 936));
    EXPECT_NE(a, b);
    char16_t again = 0;
    ASSERT_TRUE(KoCodePage::UnicodeForUserDefinedDBCS(again, 0xFEFE, 950));
    EXPECT_EQ(again, a);
    // A free slot has no code to escape with: it goes as a Unicode escape, which reads back.
    EXPECT_EQ(toMB(1252, u"\uE8FF"), "\\U+E8FF");
    EXPECT_EQ(toUC(1252, "\\U+E8FF"), u"\uE8FF");
}

TEST(TextConversion, DecodingInPlace)
{
    std::u16string text(u"a\\U+00E9\\u+0000\\M+6ABCD\\M+182A0z");
    text.push_back(0);
    const std::int32_t length = convertFromMIFCIF(text.data());
    // The escape for zero stays as text, since decoding it would end the string early. The length
    // of 20 is a and U+00E9, 7 and 8 units left as written, U+3042, z and the terminator.
    EXPECT_EQ(std::u16string(text.c_str()), u"a\u00E9\\u+0000\\M+6ABCD\u3042z");
    EXPECT_EQ(length, 20);
    char16_t unit = 0;
    EXPECT_TRUE(getVUD(u"\\U+4e2Dxyz", &unit));
    EXPECT_EQ(unit, u'\u4E2D');
    EXPECT_FALSE(getVUD(u"\\U+4e2", nullptr));
}

TEST(TextConversion, ConvertToUnicodeCutsAndTerminates)
{
    char16_t out[4];
    std::int32_t size = 4;
    // size goes in as the room and comes back as the full length without terminator, here 6,
    // although only three characters and a zero were written. The result 0 reports the cut. Since
    // the call overwrites size, it is set again before each one.
    EXPECT_EQ(convert_to_unicode(0, "abcdef", -1, out, &size, false), 0);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::u16string(out), u"abc");
    size = 4;
    EXPECT_EQ(convert_to_unicode(128, "\x82\xA0", -1, out, &size, false), 1);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(out[0], u'\u3042');
    // While a diameter character is set, U+2205 comes out as that character. Setting 0 at the end
    // switches this off for later tests.
    kodb::setTextFontDiameterCharacter(u'\u00F8');
    size = 4;
    EXPECT_EQ(convert_to_unicode(0, "\\U+2205", -1, out, &size, false), 1);
    EXPECT_EQ(out[0], u'\u00F8');
    kodb::setTextFontDiameterCharacter(0);
}

} // namespace

namespace {

TEST(TextConversion, RichTextReaders)
{
    EXPECT_TRUE(kodb::isMultibyteEscapeBody(u"M+182A0"));
    EXPECT_TRUE(kodb::isMultibyteEscapeBody(u"m+9ffff"));
    EXPECT_FALSE(kodb::isMultibyteEscapeBody(u"M+x82A0"));
    EXPECT_FALSE(kodb::isMultibyteEscapeBody(u"M+182A"));
    const char16_t* at = u"\\U+00E9rest";
    std::u16string rtf;
    EXPECT_TRUE(kodb::rtfUnicodeEscape(at, rtf));
    // E9 hex is 14 * 16 + 9 = 233, as RTF wants the value in decimal; the question mark is what
    // readers without Unicode support show. On success the pointer moves past the escape.
    EXPECT_EQ(rtf, u"\\u233?");
    EXPECT_EQ(std::u16string(at), u"rest");
    EXPECT_FALSE(kodb::rtfUnicodeEscape(at, rtf));
    const char16_t* digits = u"aF7z";
    EXPECT_EQ(kodb::readHexByte(digits), 0xAF);
    EXPECT_EQ(kodb::readHexDigit(digits), 7);
    // The z is no hex digit and reads as 0, but it is consumed all the same, which leaves the
    // pointer on the terminator.
    EXPECT_EQ(kodb::readHexDigit(digits), 0);
    EXPECT_EQ(*digits, 0);
}

} // namespace

namespace {

// Host services that count alerts and keep a copy of the last message, so the test can inspect
// them after the call.
class AlertCounter : public KoDbHostApplicationServices
{
public:
    int alerts = 0;
    std::u16string last;
    void alert(const char16_t* message) override
    {
        ++alerts;
        last = message;
    }
};

TEST(TextConversion, TellsOnceOfAnUnavailableCharacterSet)
{
    AlertCounter host;
    // The host is a local object, so the previous services are kept and have to be put back before
    // it goes out of scope.
    KoDbHostApplicationServices* previous = kodbHostApplicationServices();
    ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
    char16_t out[8];
    std::int32_t size = 8;
    // The conversion still succeeds for the unavailable character set; the alert only informs, and
    // it names the set by its number.
    EXPECT_EQ(convert_to_unicode(163, "ab", -1, out, &size, true), 1);
    EXPECT_EQ(std::u16string(out), u"ab");
    EXPECT_EQ(host.alerts, 1);
    EXPECT_NE(host.last.find(u"163"), std::u16string::npos);
    size = 8;
    // Changing to another set and back must not raise a second alert for 163.
    EXPECT_EQ(convert_to_unicode(0, "ab", -1, out, &size, true), 1);
    size = 8;
    EXPECT_EQ(convert_to_unicode(163, "ab", -1, out, &size, true), 1);
    EXPECT_EQ(host.alerts, 1);
    kodbCurrentCharSetInfo().SetDefaultCharSet();
    (void)kodbSetHostApplicationServices(previous);
}

} // namespace
