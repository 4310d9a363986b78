/*
 * Converts text between code-page bytes and UTF-16, carrying characters that a page cannot hold as
 * \U+XXXX or \M+NXXXX escapes. The two main converters first resolve the code page to a table,
 * then walk the input once, and only count when they get no output buffer. Failures return 0 and
 * leave the reason in a per-thread error, which a success does not reset, so it has a meaning only
 * after a failure. Above them sit a conversion by character set, which remembers the last set and
 * its page per thread, and helpers that recognise, build and read escapes, hexadecimal digits and
 * bounded names.
 */
#include "foundation/strings/host_alert.h"
#include "foundation/strings/messages.h"

#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kodb {

namespace {

// Thread rule: each thread has its own last error; the diameter character is the process's, atomic, set by the host
// and read by any thread.
thread_local TextError tLastError = TextError::None;
// Zero means that the host has set no character; convert_to_unicode then leaves the sign U+2205 as
// it is.
std::atomic<char16_t> gDiameterCharacter{0};

constexpr char16_t kFirstUserDefined = u'\uE800';
constexpr char16_t kLastUserDefined = u'\uE8FF';
// Counted narrow input must be shorter than this, 16,777,216 bytes; MultiByteVUDToWideChar refuses
// longer input as an invalid parameter.
constexpr std::int32_t kMaxByteCount = 0x1000000;

// Returns 0 so that a converter can record the error and leave in one statement.
std::int32_t fail(TextError error)
{
    tLastError = error;
    return 0;
}

// Maps the special values to real pages: 0 and 0xFFFFFFFF stand for the system page, 1 for the OEM
// page. Other numbers pass unchanged, and the table lookup decides whether they exist.
std::uint32_t resolveCodePage(std::uint32_t codePage)
{
    if (codePage == 0 || codePage == 0xFFFFFFFFu)
        return systemCodePage();
    if (codePage == 1)
        return oemCodePage();
    return codePage;
}

int hexValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    // Setting bit 0x20 folds upper case onto lower case: 'B' (0x42) becomes 'b' (0x62) and yields
    // 11.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return static_cast<int>((c | 0x20) - 'a' + 10);
    return -1;
}

/// The value of four hexadecimal digits of any unit type; -1 when one is not a digit or the text ends early.
template <typename Unit>
std::int32_t hex4(const Unit* p)
{
    std::int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned keeps a char of 0x80 or more from turning negative. A terminator is
        // no digit, so the loop stops there and does not read beyond it. "00E9" gives 233.
        const int digit = hexValue(static_cast<std::make_unsigned_t<Unit>>(p[i]));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

/// The character of a code read from a multibyte escape: its own in the code page, else one already given to
/// it as a user-defined character (a new one only when `mayRegister`). 0 when there is none.
char16_t decodeEscapedCode(std::uint32_t codePage, std::uint16_t code, bool mayRegister)
{
    if (const CodePageTable* table = codePageTable(codePage)) {
        const std::uint8_t first = static_cast<std::uint8_t>(code >> 8);
        const std::uint8_t second = static_cast<std::uint8_t>(code & 0xFF);
        const char16_t c = first == 0 ? table->decode(second) : table->decode(first, second);
        if (c != 0)
            return c;
    }
    if (code == 0)
        return 0;
    char16_t userDefined = 0;
    if (mayRegister) {
        // Registering claims a slot for a code that the page does not define, so the same code can
        // be written back later as its escape.
        if (KoCodePage::UnicodeForUserDefinedDBCS(userDefined, code, codePage))
            return userDefined;
        return 0;
    }
    // Reading back what this process wrote: the slot already holds the code.
    for (char16_t c = kFirstUserDefined; c <= kLastUserDefined; ++c) {
        std::uint16_t slotCode = 0;
        std::uint32_t slotPage = 0;
        if (!KoCodePage::DBCSForUserDefinedUnicode(slotCode, c) || slotCode == 0)
            break;
        if (slotCode == code && KoCodePage::CodepageForUserDefinedUnicode(slotPage, c) && slotPage == codePage)
            return c;
    }
    return 0;
}

/// Writes into a counted byte buffer, or only counts when it has none.
class ByteSink
{
public:
    ByteSink(char* out, std::int32_t size) : mOut(out), mSize(size) {}

    // Callers ask this before each put, which does no check of its own. Asking for the whole
    // sequence at once keeps a double-byte character or an escape from being cut in half.
    bool fits(std::int32_t count) const { return !mOut || mUsed + count <= mSize; }

    void put(char c)
    {
        if (mOut)
            mOut[mUsed] = c;
        ++mUsed;
    }

    void put(const char* text, std::int32_t count)
    {
        for (std::int32_t i = 0; i < count; ++i)
            put(text[i]);
    }

    std::int32_t used() const { return mUsed; }

private:
    char* mOut;
    std::int32_t mSize;
    std::int32_t mUsed = 0;
};

/// The escape that stands for a user-defined character, when its slot names a code page that a multibyte escape
/// can name. A free slot, or one of a single-byte code page, has none: the character then goes as a Unicode
/// escape, which any reader decodes.
bool userDefinedEscape(char16_t c, char (&escape)[9])
{
    std::uint16_t code = 0;
    std::uint32_t codePage = 0;
    if (!KoCodePage::DBCSForUserDefinedUnicode(code, c) || code == 0 ||
        !KoCodePage::CodepageForUserDefinedUnicode(codePage, c))
        return false;
    const int digit = escapeDigitOfCodePage(codePage);
    if (digit == 0)
        return false;
    // Eight characters and the terminator fill the array exactly: digit 1 with code 0x8140 gives
    // "\M+18140".
    std::snprintf(escape, sizeof escape, "\\M+%d%04X", digit, static_cast<unsigned>(code));
    return true;
}

} // namespace

TextError lastTextError()
{
    return tLastError;
}

void setLastTextError(TextError error)
{
    tLastError = error;
}

std::uint32_t codePageOfEscapeDigit(char16_t digit)
{
    // The digit goes to a character set first and from there to a page; '1' becomes index 1. A set
    // of 0 counts as no set here, and the answer 0 tells callers that the digit names no page.
    const std::int32_t set = KoCodePage::CodePageIndexToCharSet(static_cast<std::int32_t>(digit) - u'0');
    return set != 0 ? KoCodePage::CharSetToCodePage(set) : 0;
}

// The opposite of codePageOfEscapeDigit; callers take 0 to mean that no multibyte escape can name
// this page.
int escapeDigitOfCodePage(std::uint32_t codePage)
{
    return KoCodePage::CodePageToCodePageIndex(codePage);
}

std::int32_t readHex4(const char16_t* digits)
{
    return hex4(digits);
}

char16_t textFontDiameterCharacter()
{
    // Relaxed order is enough, because the character stands alone and no other data is published
    // through it.
    return gDiameterCharacter.load(std::memory_order_relaxed);
}

void setTextFontDiameterCharacter(char16_t c)
{
    gDiameterCharacter.store(c, std::memory_order_relaxed);
}

} // namespace kodb

using kodb::TextError;

// wideCount of -1 converts up to and including the terminator, so "A" returns 2. A zero unit ends
// a counted text too; without one the output gets no terminator. outSize of 0 only counts the
// bytes needed. When the buffer runs out, the bytes already written stay there unterminated.
std::int32_t WideCharToMultiByteVUD(std::uint32_t codePage, std::uint32_t /*flags*/, const char16_t* wide,
                                    std::int32_t wideCount, char* out, std::int32_t outSize, const void* /*reserved*/)
{
    if (outSize < 0 || wideCount < -1 || (!out && outSize != 0) || (!wide && wideCount != 0))
        return kodb::fail(TextError::InvalidParameter);
    const kodb::CodePageTable* table = kodb::codePageTable(kodb::resolveCodePage(codePage));
    if (!table)
        return kodb::fail(TextError::CodePageNotAvailable);

    kodb::ByteSink sink(outSize == 0 ? nullptr : out, outSize);
    for (std::int32_t i = 0; wideCount < 0 || i < wideCount; ++i) {
        const char16_t c = wide[i];
        if (c == 0) {
            if (!sink.fits(1))
                return kodb::fail(TextError::InsufficientBuffer);
            sink.put('\0');
            return sink.used();
        }
        if (c < 0x80) {
            if (!sink.fits(1))
                return kodb::fail(TextError::InsufficientBuffer);
            sink.put(static_cast<char>(c));
            continue;
        }
        char escape[9];
        // Tested before the table, so that a character in this range which stands for a registered
        // code goes out as the escape of that code and page.
        if (c >= kodb::kFirstUserDefined && c <= kodb::kLastUserDefined && kodb::userDefinedEscape(c, escape)) {
            if (!sink.fits(8))
                return kodb::fail(TextError::InsufficientBuffer);
            sink.put(escape, 8);
            continue;
        }
        const std::uint16_t code = table->encode(c);
        // The size of the code tells its form: 0x100 and up is a lead and trail byte, 0x80 to 0xFF
        // a single byte. ASCII was written above, so a smaller code here means the page has no
        // byte for the character, and U+3042 goes out as "\U+3042".
        if (code >= 0x100) {
            if (!sink.fits(2))
                return kodb::fail(TextError::InsufficientBuffer);
            sink.put(static_cast<char>(code >> 8));
            sink.put(static_cast<char>(code & 0xFF));
        } else if (code >= 0x80) {
            if (!sink.fits(1))
                return kodb::fail(TextError::InsufficientBuffer);
            sink.put(static_cast<char>(code));
        } else {
            if (!sink.fits(7))
                return kodb::fail(TextError::InsufficientBuffer);
            std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
            sink.put(escape, 7);
        }
    }
    return sink.used();
}

namespace {

// Narrow text, counted or ended by a zero byte.
struct NarrowInput
{
    // Bytes are held unsigned so that comparisons with 0x80 and the joining of two bytes into a
    // code work without sign extension.
    const unsigned char* in;
    std::int32_t byteCount;
    bool terminated;

    // Whether n bytes remain from position i; a terminated text has as many as it has before its zero.
    bool remains(std::int32_t i, std::int32_t n) const
    {
        if (!terminated)
            return byteCount - i >= n;
        // Looks at one byte after another and stops at the zero, so a terminated text is not read
        // past its end. byteCount is negative for such a text and must not be used.
        for (std::int32_t k = 0; k < n; ++k)
            if (in[i + k] == 0)
                return false;
        return true;
    }
};

// The escape at a backslash: "\U+XXXX" names a character, "\M+NXXXX" a code of another code page. Answers the
// bytes it takes, 0 where the backslash starts no escape.
std::int32_t readEscape(const NarrowInput& input, std::int32_t i, bool userDefined, char16_t& c)
{
    const unsigned char* in = input.in;
    const char* bytes = reinterpret_cast<const char*>(in);
    // The length test must come first: a counted text may have no terminator, so nothing else
    // would stop hex4 at its end.
    if (input.remains(i, 7) && (in[i + 1] | 0x20) == 'u' && in[i + 2] == '+') {
        const std::int32_t value = kodb::hex4(bytes + i + 3);
        if (value >= 0) {
            c = static_cast<char16_t>(value);
            return 7;
        }
    }
    if (input.remains(i, 8) && (in[i + 1] | 0x20) == 'm' && in[i + 2] == '+') {
        const std::uint32_t escapePage = kodb::codePageOfEscapeDigit(in[i + 3]);
        const std::int32_t value = kodb::hex4(bytes + i + 4);
        if (escapePage != 0 && value >= 0) {
            c = kodb::decodeEscapedCode(escapePage, static_cast<std::uint16_t>(value), userDefined);
            // A code that yields no character is not taken as an escape; the caller then emits the
            // backslash and goes on with the next byte.
            if (c != 0)
                return 8;
        }
    }
    return 0;
}

} // namespace

// byteCount of -1 converts up to and including the terminator; in a counted text a zero byte is
// converted like other ASCII. Without an output buffer the units are only counted. The page is
// checked before the other arguments, so an unknown page is the error reported when both are
// wrong.
std::int32_t MultiByteVUDToWideChar(std::uint32_t codePage, std::uint32_t flags, const char* bytes,
                                    std::int32_t byteCount, char16_t* wide, std::int32_t wideCount)
{
    using namespace kodb::mbflags;
    const std::uint32_t resolved = kodb::resolveCodePage(codePage);
    const kodb::CodePageTable* table = kodb::codePageTable(resolved);
    if (!table)
        return kodb::fail(TextError::CodePageNotAvailable);
    if ((wide && wideCount == 0) || (!wide && wideCount != 0) || wideCount < 0 || !bytes || byteCount < -1 ||
        byteCount >= kodb::kMaxByteCount || (flags & ~(kPrecomposed | kFailOnInvalid | kUserDefined)) != 0)
        return kodb::fail(TextError::InvalidParameter);
    const bool userDefined = (flags & kUserDefined) != 0;
    // Asking for user-defined characters also makes the conversion strict: a code that can neither
    // be decoded nor registered fails instead of becoming the replacement character.
    const bool failOnInvalid = (flags & (kFailOnInvalid | kUserDefined)) != 0;
    const bool terminated = byteCount < 0;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);

    std::int32_t produced = 0;
    auto emit = [&](char16_t c) {
        if (wide)
            wide[produced] = c;
        ++produced;
    };
    const NarrowInput input{in, byteCount, terminated};

    std::int32_t i = 0;
    while (terminated || i < byteCount) {
        // One test per round is enough, because a round emits at most one unit.
        if (wide && produced >= wideCount)
            return kodb::fail(TextError::InsufficientBuffer);
        const unsigned char b = in[i];
        if (b == 0 && terminated) {
            emit(u'\0');
            return produced;
        }
        if (b == '\\') {
            char16_t escaped = 0;
            const std::int32_t taken = readEscape(input, i, userDefined, escaped);
            // \U+0000 is accepted and emits a zero unit, so the number of bytes taken, not the
            // character, decides whether an escape was found.
            emit(taken ? escaped : u'\\');
            i += taken ? taken : 1;
            continue;
        }
        if (b < 0x80) {
            emit(b);
            ++i;
            continue;
        }
        std::uint16_t code = b;
        char16_t c = 0;
        // Lead and trail byte are consumed together, because a trail byte can equal a backslash:
        // in page 932 the pair 83 5C is one character, and its 5C must not start an escape.
        if (table->isLeadByte(b)) {
            const bool lastByte = terminated ? in[i + 1] == 0 : i + 1 >= byteCount;
            if (lastByte) {
                // A lead byte with nothing after it becomes the replacement character even in
                // strict mode. In a terminated text the next round then meets the zero and emits
                // it.
                emit(kodb::kReplacementCharacter);
                if (!terminated)
                    return produced;
                ++i;
                continue;
            }
            code = static_cast<std::uint16_t>((b << 8) | in[i + 1]);
            c = table->decode(b, in[i + 1]);
            i += 2;
        } else {
            c = table->decode(b);
            ++i;
        }
        // Zero from the table means that the page does not define the code. The bytes joined in
        // code, such as 0x835C for 83 5C, are then offered for registration under the resolved
        // page.
        if (c == 0 && userDefined && !KoCodePage::UnicodeForUserDefinedDBCS(c, code, resolved))
            c = 0;
        if (c == 0) {
            if (failOnInvalid)
                return kodb::fail(TextError::NoUnicodeTranslation);
            c = kodb::kReplacementCharacter;
        }
        emit(c);
    }
    return produced;
}

// Decodes in place, which works because an escape of seven or eight units becomes one, so write
// never passes read. The result counts the terminator: "\U+0041" becomes "A" and returns 2. Codes
// unknown to their page are registered as user-defined characters.
std::int32_t convertFromMIFCIF(char16_t* text)
{
    std::int32_t read = 0;
    std::int32_t write = 0;
    auto has = [&](std::int32_t from, std::int32_t n) {
        for (std::int32_t k = 0; k < n; ++k)
            if (text[from + k] == 0)
                return false;
        return true;
    };
    for (;;) {
        const char16_t c = text[read];
        if (c == u'\\') {
            if (has(read, 7) && (text[read + 1] | 0x20) == u'u' && text[read + 2] == u'+') {
                const std::int32_t value = kodb::hex4(text + read + 3);
                // Zero is excluded, since a decoded U+0000 would end the text early; such an
                // escape stays as written.
                if (value > 0) {
                    text[write++] = static_cast<char16_t>(value);
                    read += 7;
                    continue;
                }
            }
            if (has(read, 8) && (text[read + 1] | 0x20) == u'm' && text[read + 2] == u'+') {
                const std::uint32_t page = kodb::codePageOfEscapeDigit(text[read + 3]);
                const std::int32_t value = kodb::hex4(text + read + 4);
                if (page != 0 && value >= 0) {
                    const char16_t decoded = kodb::decodeEscapedCode(page, static_cast<std::uint16_t>(value), true);
                    if (decoded != 0) {
                        text[write++] = decoded;
                        read += 8;
                        continue;
                    }
                }
            }
        }
        text[write++] = c;
        ++read;
        if (c == 0)
            return write;
    }
}

// Reports whether a \U+XXXX escape starts at text, with either case of the letter. It does not
// move the pointer: callers step over the seven units themselves. On false, out is left untouched.
bool getVUD(const char16_t* text, char16_t* out)
{
    if (!text || text[0] != u'\\' || (text[1] | 0x20) != u'u' || text[2] != u'+')
        return false;
    const std::int32_t value = kodb::hex4(text + 3);
    if (value < 0)
        return false;
    if (out)
        *out = static_cast<char16_t>(value);
    return true;
}

KoCharSetInfo::KoCharSetInfo() : codePage(kodb::systemCodePage()) {}

void KoCharSetInfo::SetDefaultCharSet()
{
    // Sets page and set together, because convert_to_unicode uses the stored page without a lookup
    // while the set is the same. Clearing reportedSet lets a set already reported be announced
    // again.
    codePage = kodb::systemCodePage();
    charSet = 1;
    reportedSet = 0;
}

void KoCharSetInfo::inform_user(std::int32_t set)
{
    // Only the last reported set is remembered, so repeats of one set stay quiet while two sets in
    // turn alert each time.
    if (set == reportedSet)
        return;
    char16_t message[512];
    if (asprintf_s(message, 512, kodb::messageText(kodb::msg::charSetUnavailable), set) > 0)
        kodb::hostAlert(message);
    reportedSet = set;
}

KoCharSetInfo& kodbCurrentCharSetInfo()
{
    // One object per thread, so the remembered set needs no lock; the reference must not outlive
    // the thread.
    thread_local KoCharSetInfo info;
    return info;
}

namespace kodb {
namespace {

/// The code page of a GDI character set for `convert_to_unicode`; 0 when the set has none of its own. This is the
/// conversion's own table, not the character sets' one: the symbol set (2), Vietnamese (163), the OEM set (255)
/// and the default set (1) answer 0 here, so their text converts in the locale's code page.
std::uint32_t codePageOfCharSet(std::int32_t set)
{
    switch (set) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

} // namespace
} // namespace kodb

// On entry size holds the room in out, terminator included; on success it holds the length without
// it. Returns 1 for success. A failed conversion empties out and leaves size alone, while a buffer
// that is too small gets a cut text and size the full length, so a caller needs size + 1 units to
// try again.
std::int32_t convert_to_unicode(std::int32_t charSet, const char* text, std::int32_t byteCount, char16_t* out,
                                std::int32_t* size, bool inform)
{
    if (!size || *size < 0 || (!out && *size != 0) || !text || byteCount < -1)
        return 0;
    KoCharSetInfo& info = kodbCurrentCharSetInfo();
    if (charSet != info.charSet) {
        std::uint32_t page = kodb::codePageOfCharSet(charSet);
        if (page == 0 || !kodb::isSupportedCodePage(page)) {
            if (inform)
                info.inform_user(charSet);
            // The set is stored with the system page in place of its own, so further texts of the
            // same set neither search nor inform again.
            page = kodb::systemCodePage();
        }
        info.charSet = charSet;
        info.codePage = page;
    }
    const std::int32_t bytes = byteCount < 0 ? static_cast<std::int32_t>(std::strlen(text)) : byteCount;
    // A byte yields at most one unit, so this buffer cannot be too small, and a zero result for
    // nonempty input means failure.
    std::vector<char16_t> converted(static_cast<std::size_t>(bytes) * 2 + 2);
    std::int32_t length = bytes == 0 ? 0
                                     : MultiByteVUDToWideChar(info.codePage, 0, text, bytes, converted.data(),
                                                              static_cast<std::int32_t>(converted.size()));
    if (bytes != 0 && length == 0) {
        if (out && *size >= 1)
            out[0] = 0;
        return 0;
    }
    // Zero units at the end, as from a padded field, do not count towards the length.
    while (length > 0 && converted[length - 1] == 0)
        --length;
    if (length == 0) {
        if (out && *size >= 1)
            out[0] = 0;
        *size = 0;
        return 1;
    }
    if (*size < length + 1) {
        // The room must be used before size is overwritten: with room for 4 and a length of 5,
        // three units and a terminator are written and size becomes 5.
        if (out && *size >= 1) {
            std::copy_n(converted.data(), *size - 1, out);
            out[*size - 1] = 0;
        }
        *size = length;
        return 0;
    }
    const char16_t diameter = kodb::textFontDiameterCharacter();
    for (std::int32_t k = 0; k < length; ++k) {
        char16_t c = converted[k];
        if (c == u'\u2205' && diameter != 0)
            c = diameter;
        out[k] = c;
    }
    out[length] = 0;
    *size = length;
    return 1;
}

std::int32_t convert_to_unicode(const char* text, std::int32_t byteCount, char16_t* out, std::int32_t* size,
                                bool inform)
{
    // Set 1 has no page in codePageOfCharSet, so a switch to it selects the system page.
    return convert_to_unicode(1, text, byteCount, out, size, inform);
}

std::uint32_t kodb::codePageOfEscapeIndex(std::int32_t index)
{
    // Turns the number into the digit character, 3 into '3'; numbers outside 1 to 5 give 0.
    return index >= 1 && index <= 5 ? codePageOfEscapeDigit(static_cast<char16_t>(u'0' + index)) : 0;
}

bool kodb::multibyteEscape(char16_t c, char (&out)[9], std::uint32_t codePage)
{
    const int digit = escapeDigitOfCodePage(codePage);
    const CodePageTable* table = codePageTable(codePage);
    if (digit == 0 || !table)
        return false;
    // ASCII characters are their own code, so 'A' under digit 1 gives "\M+10041". A code of 0
    // means the page lacks the character; out is then left unwritten.
    const std::uint16_t code = c < 0x80 ? c : table->encode(c);
    if (code == 0)
        return false;
    std::snprintf(out, sizeof out, "\\M+%d%04X", digit, static_cast<unsigned>(code));
    return true;
}

// Answers the digit of the first foreign page that the text depends on, through an escape or
// through bytes above 0x7F, or 0 when the system page is enough. Only a capital M with digits 1 to
// 5 counts as an escape here.
std::int32_t kodb::escapeIndexNeeded(const char* text, std::uint32_t codePage)
{
    const std::uint32_t system = systemCodePage();
    const CodePageTable* table = codePageTable(codePage);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        if (p[0] == '\\' && p[1] == 'M' && p[2] == '+' && p[3] >= '1' && p[3] <= '5') {
            const std::uint32_t page = codePageOfEscapeDigit(p[3]);
            if (page != system)
                return p[3] - '0';
            // An escape of the system code page: its seven characters after the backslash need nothing.
            for (int k = 0; k < 8 && *p; ++k)
                ++p;
            continue;
        }
        if (*p >= 0x80) {
            const int digit = escapeDigitOfCodePage(codePage);
            if (codePage != system && digit != 0)
                return digit;
            // Steps over the trail byte too, which might otherwise be read as a backslash; the
            // test of p[1] keeps the walk from passing the terminator.
            if (table && table->isLeadByte(*p) && p[1])
                ++p;
        }
        ++p;
    }
    return 0;
}

bool kodb::needsCodePage(const char16_t* text, std::int32_t length, std::uint32_t codePage)
{
    const CodePageTable* table = codePageTable(codePage);
    const CodePageTable* western = codePageTable(1252);
    if (!table || !western)
        return false;
    // One character that this page has and 1252 lacks settles it: U+3042 does for page 932, while
    // U+00E9 does not, since 1252 holds it. The scan ends at length or at a zero, whichever comes
    // first.
    for (std::int32_t i = 0; i < length && text[i]; ++i)
        if (text[i] > 127 && table->encode(text[i]) != 0 && western->encode(text[i]) == 0)
            return true;
    return false;
}

namespace {

template <std::size_t N>
char16_t* copyBounded(char16_t (&target)[N], const char16_t* source)
{
    if (!source)
        return nullptr;
    std::size_t n = 0;
    // The length is measured before copying, so a text that does not fit leaves the target
    // unchanged. N includes the terminator: an array of 64 takes 63 units, and 64 give null.
    while (source[n])
        if (++n >= N)
            return nullptr;
    std::memcpy(target, source, (n + 1) * sizeof(char16_t));
    return target;
}

} // namespace

char16_t* kodb::copyPathText(char16_t (&target)[261], const char16_t* source)
{
    return copyBounded(target, source);
}

char16_t* kodb::copyNameText(char16_t (&target)[64], const char16_t* source)
{
    return copyBounded(target, source);
}

char16_t* kodb::upperPathText(char16_t* text)
{
    if (!text)
        return nullptr;
    std::size_t n = 0;
    // Also measured first, so a text of more than 260 units is refused without having been changed
    // in part.
    while (text[n])
        if (++n > 260)
            return nullptr;
    for (std::size_t i = 0; i < n; ++i)
        text[i] = text::toUpper(text[i]);
    return text;
}

// The caller owns text and frees it with delete[]. When the input is empty or cannot be converted,
// text is null while length still holds byteCount, so text must be tested before length is used.
void rvxstring1(std::int32_t& length, char16_t*& text, std::int32_t id, std::int32_t byteCount, const char* bytes)
{
    length = byteCount;
    text = nullptr;
    if (!bytes || byteCount <= 0 || bytes[0] == 0)
        return;
    std::vector<char16_t> wide(static_cast<std::size_t>(byteCount) * 2);
    const std::int32_t n = MultiByteVUDToWideChar(winCodePageFromId(id), 0, bytes, byteCount, wide.data(),
                                                  static_cast<std::int32_t>(wide.size()));
    if (n == 0) {
        XString::xstringWarning(static_cast<std::int32_t>(kodb::lastTextError()));
        return;
    }
    text = new char16_t[static_cast<std::size_t>(n) + 1];
    std::copy_n(wide.data(), n, text);
    text[n] = 0;
    length = n;
}

// Expects the text after the backslash, as in "M+18140". It checks the form alone: digits 0 to 9
// pass whether or not they name a code page.
bool kodb::isMultibyteEscapeBody(const char16_t* text)
{
    if (!text || (text[0] | 0x20) != u'm' || text[1] != u'+' || !(text[2] >= u'0' && text[2] <= u'9'))
        return false;
    return hex4(text + 3) >= 0;
}

bool kodb::rtfUnicodeEscape(const char16_t*& at, std::u16string& out)
{
    char16_t unit = 0;
    if (!getVUD(at, &unit))
        return false;
    const std::string decimal = std::to_string(static_cast<unsigned>(unit));
    out += u"\\u";
    out.append(decimal.begin(), decimal.end());
    out += u'?';
    at += 7;
    return true;
}

std::int32_t kodb::readHexDigit(const char16_t*& at)
{
    const char16_t c = *at;
    // The pointer stays on the terminator, so repeated calls cannot run past the end. A character
    // that is no digit is consumed and counts as 0.
    if (c == 0)
        return 0;
    ++at;
    const int value = hexValue(c);
    if (value >= 0)
        return value;
    return text::isDigit(c) ? text::digitValue(c) : 0;
}

std::uint8_t kodb::readHexByte(const char16_t*& at)
{
    // Two statements fix the order, since the operands of one expression could be evaluated low
    // digit first. "4F" gives 0x4F, and a lone "7" at the end gives 0x70.
    const std::int32_t high = readHexDigit(at);
    const std::int32_t low = readHexDigit(at);
    return static_cast<std::uint8_t>((high << 4) | low);
}

void XString::xstringWarning(std::int32_t error)
{
    const char16_t* name = nullptr;
    switch (static_cast<kodb::TextError>(error)) {
    case kodb::TextError::InvalidParameter: name = u"ERROR_INVALID_PARAMETER"; break;
    case kodb::TextError::InsufficientBuffer: name = u"ERROR_INSUFFICIENT_BUFFER"; break;
    case kodb::TextError::CodePageNotAvailable: name = u"ERROR_CODEPAGE_NOTAVAILABLE"; break;
    case kodb::TextError::InvalidFlags: name = u"ERROR_INVALID_FLAGS"; break;
    case kodb::TextError::NoUnicodeTranslation: name = u"ERROR_NO_UNICODE_TRANSLATION"; break;
    // Values without a case, TextError::None among them, are reported by number below.
    default: break;
    }
    if (name)
        (void)aprintf(kodb::messageText(kodb::msg::conversionFailedNamed), name);
    else
        (void)aprintf(kodb::messageText(kodb::msg::conversionFailedNumber), error);
}
