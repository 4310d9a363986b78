/*
 * Turns formatted text with backslash codes into an ordered array of owned markup objects. Scan
 * walks the text and offers each position first to ScanToken and then to ScanText. Both append
 * what they recognise and return how many characters they used, so a zero means "not mine" and
 * leaves the array as it was. ReduceObjects is a separate pass over the finished array. getMIF and
 * DecodeMTextChar need no scanner and work directly on a text position.
 */
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/text/markup/scanner.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr char16_t kLineFeed = 10;
constexpr char16_t kTab = 9;
// The stack text has no terminator of its own: it runs to the first unescaped ";".
constexpr char16_t kNoTerminator = 0;

std::int32_t digitOf(char16_t c)
{
    return kodb::text::digitValue(c);
}

// Decides whether a comma in a tab list leads to one more tab: in "t4,l2" the "l" fails this test,
// so the list ends there.
bool startsReal(char16_t c)
{
    return kodb::text::isDigit(c) || c == u'-' || c == u'.';
}

// A run stops at each character that ScanToken or ScanText turns into an object of its own, and at
// the end of the text.
bool endsTextRun(char16_t c)
{
    return c == 0 || c == kBackslash || c == u'{' || c == u'}' || c == kLineFeed || c == kTab;
}

} // namespace

CMObArray::~CMObArray() = default;

CMObject* CMObArray::Obj(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)].get();
}

// Takes ownership of the object in every case. An index past the end grows the array, and the
// slots in between stay null, so readers have to expect null objects.
void CMObArray::Obj(std::int32_t index, CMObject* object)
{
    // Owned before the index is tested, so a negative index deletes the object instead of leaking
    // it.
    std::unique_ptr<CMObject> owned(object);
    if (index < 0)
        return;
    if (index >= Count())
        mObjects.resize(static_cast<std::size_t>(index) + 1);
    auto& slot = mObjects[static_cast<std::size_t>(index)];
    // Storing an object over itself must not delete it, so the second owner gives up its hold
    // instead.
    if (slot.get() != owned.get())
        slot = std::move(owned);
    else
        (void)owned.release();
}

// Hands ownership to the caller and leaves a null slot behind. Count and the indices of the other
// objects do not change until removeObj is called.
CMObject* CMObArray::detachObj(std::int32_t index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return mObjects[static_cast<std::size_t>(index)].release();
}

void CMObArray::removeObj(std::int32_t index, std::int32_t count)
{
    // The range is cut to the array: index -1 with count 3 removes slots 0 and 1. A count of zero
    // or less removes nothing.
    const std::int32_t first = std::max(index, 0);
    const std::int32_t last = count > 0 ? std::min(Count(), index + count) : first;
    if (first >= last)
        return;
    mObjects.erase(mObjects.begin() + first, mObjects.begin() + last);
}

// Returns the number of characters used. That is less than the text's length when an unknown code
// stops the scan: "ab\Zc" returns 2 and leaves one text object. Null text gives an empty array and
// 0.
std::int32_t CMScanner::Scan(const char16_t* text)
{
    Empty();
    if (!text)
        return 0;
    std::int32_t total = 0;
    for (const char16_t* p = text; *p;) {
        std::int32_t consumed = ScanToken(p);
        if (consumed == 0)
            consumed = ScanText(p);
        if (consumed == 0)
            break;
        p += consumed;
        total += consumed;
    }
    return total;
}

// Folds the four objects of a group that holds just a height multiplier and a stack into the stack
// alone, with the multiplier kept as the stack's scale.
void CMScanner::ReduceObjects()
{
    for (std::int32_t i = 2; i + 1 < Count(); ++i) {
        CMTokenStack* stack = MObjectAsStack(Obj(i));
        CMTokenHeightMultiplier* multiplier = MObjectAsHeightMultiplier(Obj(i - 1));
        if (!stack || !multiplier || !MObjectAsGroupStart(Obj(i - 2)) || !MObjectAsGroupStop(Obj(i + 1)))
            continue;
        // A multiplier of 1.25 becomes 125 percent, and fractions of a percent are cut off. A
        // value outside the 32-bit range, infinity included, must not be cast, so it falls back to
        // 100.
        const double percent = std::trunc(multiplier->Value() * 100.0);
        const bool representable =
            percent >= std::numeric_limits<std::int32_t>::min() && percent <= std::numeric_limits<std::int32_t>::max();
        stack->Scale(representable ? static_cast<std::int32_t>(percent) : 100);
        // The stack moves into the group start's slot; the multiplier, its old slot and the group stop go.
        Obj(i - 2, detachObj(i));
        removeObj(i - 1, 3);
        // The stack now stands at i - 2, and with the loop's increment the next look is at the
        // object right behind it.
        i -= 2;
    }
}

// Without digits the value is 0 and nothing is consumed. The sum is unsigned so that too long a
// number wraps modulo 2^32 instead of overflowing a signed integer.
std::int32_t CMScanner::ScanDigits(const char16_t* p, std::int32_t& value)
{
    std::uint32_t accumulated = 0;
    std::int32_t n = 0;
    for (; kodb::text::isDigit(p[n]); ++n)
        accumulated = accumulated * 10u + static_cast<std::uint32_t>(digitOf(p[n]));
    value = static_cast<std::int32_t>(accumulated);
    return n;
}

std::int32_t CMScanner::ScanInt(const char16_t* p, std::int32_t& value)
{
    const std::int32_t n = ScanDigits(p, value);
    return n + ScanDelim(p + n);
}

// Reads an optional minus, whole digits, a fraction, a multiplier mark and a delimiter, all of
// them optional. "-.5" gives -0.5, and text that holds no number gives 0.0, so callers must look
// at the returned count rather than the value.
std::int32_t CMScanner::ScanReal(const char16_t* p, double& value, bool& isMultiplier)
{
    std::int32_t n = ScanMinus(p);
    const bool negative = n == 1;
    // The whole part is read as the nearest double (digit by digit it would round on the way past 2^53, and
    // below that both are the same); each fraction digit is then added in turn.
    std::string whole;
    for (; kodb::text::isDigit(p[n]); ++n)
        whole += static_cast<char>('0' + digitOf(p[n]));
    double result = 0.0;
    // No whole digits leave the result at zero. Too many for a double give infinity, because
    // from_chars leaves its output untouched when the value is out of range.
    if (!whole.empty() &&
        std::from_chars(whole.data(), whole.data() + whole.size(), result).ec == std::errc::result_out_of_range)
        result = std::numeric_limits<double>::infinity();
    if (p[n] == u'.') {
        ++n;
        double divisor = 1.0;
        for (; kodb::text::isDigit(p[n]); ++n) {
            divisor *= 10.0;
            result += digitOf(p[n]) / divisor;
        }
    }
    value = negative ? -result : result;
    // Tested before the delimiter, since the mark stands between the number and its ";".
    isMultiplier = ScanMultiplier(p + n) == 1;
    if (isMultiplier)
        ++n;
    return n + ScanDelim(p + n);
}

std::int32_t CMScanner::ScanReal(const char16_t* p, double& value)
{
    bool isMultiplier = false;
    return ScanReal(p, value, isMultiplier);
}

// Gives two numbers: length is the text alone, the return value is what to skip. "ab;" has length
// 2 and returns 3, because the ";" is skipped too. A "|" terminator is left in place: "Arial|b1;"
// gives 5 for both, and the caller finds the "|" at that position.
std::int32_t CMScanner::ScanTextLength(const char16_t* p, char16_t terminator, std::int32_t& length)
{
    std::int32_t n = 0;
    while (p[n] && p[n] != terminator && p[n] != u';') {
        // A backslash carries the next character with it, so an escaped ";" does not end the text.
        // At the end of the text it counts alone, which keeps the walk from stepping over the
        // final zero.
        const bool carries = p[n] == kBackslash && p[n + 1] != 0 && p[n + 1] != terminator;
        n += carries ? 2 : 1;
    }
    length = n;
    return terminator != u';' && p[n] == u';' ? n + 1 : n;
}

std::int32_t CMScanner::ScanTextLength(const char16_t* p, std::int32_t& length)
{
    return ScanTextLength(p, kNoTerminator, length);
}

// Recognises one code at p and returns its full length, the backslash and letter included. Zero
// covers both ordinary text and unknown letters, and also the escaped characters, which ScanText
// handles next.
std::int32_t CMScanner::ScanToken(const char16_t* p)
{
    if (*p == kLineFeed || *p == kTab) {
        AddObj(new CMTokenNonDisplayChar(p, 1));
        return 1;
    }
    if (*p != kBackslash)
        return 0;
    const char16_t* argument = p + 2;
    std::int32_t intValue = 0;
    double realValue = 0.0;
    bool multiplier = false;
    switch (p[1]) {
    case u'A': {
        const std::int32_t n = ScanInt(argument, intValue);
        AddObj(new CMTokenAlignment(intValue));
        return 2 + n;
    }
    case u'C': {
        const std::int32_t n = ScanInt(argument, intValue);
        AddObj(new CMTokenColorChange(intValue));
        return 2 + n;
    }
    case u'c': {
        const std::int32_t n = ScanInt(argument, intValue);
        AddObj(new CMTokenTrueColorChange(intValue));
        return 2 + n;
    }
    case u'F': return scanFontFile(p);
    case u'f': return scanFontName(p);
    case u'H': {
        const std::int32_t n = ScanReal(argument, realValue, multiplier);
        // The same letter stands for two kinds of object: "\H2;" is an absolute height and "\H2x;"
        // a multiplier of the current one.
        if (multiplier)
            AddObj(new CMTokenHeightMultiplier(realValue));
        else
            AddObj(new CMTokenHeight(realValue));
        return 2 + n;
    }
    case u'L': AddObj(new CMTokenUnderlineStart); return 2;
    case u'l': AddObj(new CMTokenUnderlineStop); return 2;
    case u'O': AddObj(new CMTokenOverlineStart); return 2;
    case u'o': AddObj(new CMTokenOverlineStop); return 2;
    case u'P': AddObj(new CMTokenParagraph); return 2;
    case u'M': {
        std::int32_t index = 0;
        char16_t character = 0;
        if (getMIF(p, &index, &character)) {
            AddObj(new CMTokenMIF(index, character));
            return 8;
        }
        // Without a valid code behind it, only "\M" itself is kept as text. The characters after
        // it are scanned again as ordinary input.
        AddObj(new CMText(p, 2));
        return 2;
    }
    case u'p': return scanParaChange(p);
    case u'Q': {
        const std::int32_t n = ScanReal(argument, realValue);
        AddObj(new CMTokenObliqueAngle(realValue));
        return 2 + n;
    }
    case u'T': {
        const std::int32_t n = ScanReal(argument, realValue);
        AddObj(new CMTokenTracking(realValue));
        return 2 + n;
    }
    case u'W': {
        const std::int32_t n = ScanReal(argument, realValue);
        AddObj(new CMTokenWidth(realValue));
        return 2 + n;
    }
    case u'S': return scanStack(p);
    case u'U': return scanUnicode(p);
    case u'X': AddObj(new CMTokenNonDisplayChar(p, 2)); return 2;
    default: return 0;
    }
}

// Handles what ScanToken declined: an escaped character, a group brace or a plain run. Zero comes
// back for an unknown code, and for a line feed or tab if it is called on one directly.
std::int32_t CMScanner::ScanText(const char16_t* p)
{
    if (*p == kBackslash) {
        const char16_t escaped = p[1];
        if (escaped != kBackslash && escaped != u'{' && escaped != u'}' && escaped != u'~')
            return 0;
        AddObj(new CMText(p, 2));
        return 2;
    }
    if (*p == u'{') {
        AddObj(new CMGroupStart);
        return 1;
    }
    if (*p == u'}') {
        AddObj(new CMGroupStop);
        return 1;
    }
    std::int32_t n = 0;
    while (!endsTextRun(p[n]))
        ++n;
    if (n > 0)
        AddObj(new CMText(p, n));
    return n;
}

std::int32_t CMScanner::scanFontName(const char16_t* p)
{
    std::int32_t length = 0;
    std::int32_t n = 2 + ScanTextLength(p + 2, u'|', length);
    auto* font = new CMTokenFontName(p + 2, length);
    AddObj(font);
    // Options follow only a name that the "|" ended; one that a ";" ended is whole.
    if (p[2 + length] != u'|')
        return n;
    while (p[n] && p[n] != u';') {
        const char16_t option = p[n++];
        std::int32_t value = 0;
        switch (option) {
        case u'b':
            n += ScanDigits(p + n, value);
            font->IsBold(value != 0 ? 1 : 0);
            break;
        case u'i':
            n += ScanDigits(p + n, value);
            font->IsItalic(value != 0 ? 1 : 0);
            break;
        case u'c':
            n += ScanDigits(p + n, value);
            font->CharSet(value);
            break;
        case u'p':
            n += ScanDigits(p + n, value);
            font->PitchAndFamily(value);
            break;
        default: break;
        }
    }
    return n + ScanDelim(p + n);
}

std::int32_t CMScanner::scanFontFile(const char16_t* p)
{
    std::int32_t length = 0;
    std::int32_t n = 2 + ScanTextLength(p + 2, u'|', length);
    auto* font = new CMTokenFontFile(p + 2, length);
    AddObj(font);
    // Options follow only a name that the "|" ended; one that a ";" ended is whole.
    if (p[2 + length] != u'|')
        return n;
    while (p[n] && p[n] != u';') {
        if (p[n++] == u'c') {
            std::int32_t value = 0;
            n += ScanDigits(p + n, value);
            font->CharSet(value);
        }
    }
    return n + ScanDelim(p + n);
}

// Reads a list such as "\pi-1.5,l2,t4,8;" into a first indent, a left indent and two tabs. Commas
// between options are skipped as unknown letters.
std::int32_t CMScanner::scanParaChange(const char16_t* p)
{
    auto* change = new CMTokenParaChange;
    AddObj(change);
    std::int32_t n = 2;
    // A real that itself took the closing ";" ends the code as well.
    const auto readReal = [&](double& value) {
        const std::int32_t consumed = ScanReal(p + n, value);
        n += consumed;
        return consumed > 0 && p[n - 1] == u';';
    };
    while (p[n]) {
        if (p[n] == u';')
            return n + 1;
        const char16_t option = p[n++];
        double value = 0.0;
        if (option == u'i') {
            // The end is remembered rather than acted on at once, because the value read together
            // with the ";" still has to be stored.
            const bool ended = readReal(value);
            change->FirstIndent(value);
            if (ended)
                return n;
        } else if (option == u'l') {
            const bool ended = readReal(value);
            change->LeftIndent(value);
            if (ended)
                return n;
        } else if (option == u't') {
            if (p[n] == u'z') {
                ++n;
                change->TabCount(0);
                continue;
            }
            std::int32_t read = 0;
            bool ended = false;
            while (!ended && startsReal(p[n])) {
                ended = readReal(value);
                // Tabs beyond the limit are still read, so that the scan stays in step with the
                // text, but they are not stored.
                if (read < CMTokenParaChange::kMaxTabs)
                    change->SetTab(read++, value);
                if (!ended && p[n] == u',' && startsReal(p[n + 1]))
                    ++n;
                else
                    break;
            }
            change->TabCount(read);
            if (ended)
                return n;
        }
    }
    return n;
}

std::int32_t CMScanner::scanStack(const char16_t* p)
{
    std::int32_t length = 0;
    const std::int32_t n = ScanTextLength(p + 2, length);
    AddObj(new CMTokenStack(p + 2, length));
    return 2 + n;
}

// "\U" takes the five characters after it whatever they are. A code that the text's end cuts short is kept as
// plain text, so that the characters still pass through unchanged.
std::int32_t CMScanner::scanUnicode(const char16_t* p)
{
    std::int32_t n = 2;
    // "\U+00B0" is exactly seven characters. The test for zero stops a shorter code such as "\U+0"
    // at the end of the text.
    while (n < 7 && p[n])
        ++n;
    if (n == 7)
        AddObj(new CMTokenNonDisplayChar(p, 7));
    else
        AddObj(new CMText(p, n));
    return n;
}

// Tests from left to right and stops at the first mismatch, so a text that ends early is not read
// past its final zero. "\M+182A0" gives index 1 and character 0x82A0. On failure the outputs stay
// untouched, and either may be null.
bool getMIF(const char16_t* text, std::int32_t* codePageIndex, char16_t* character)
{
    if (!text || text[0] != kBackslash || (text[1] != u'M' && text[1] != u'm') || text[2] != u'+')
        return false;
    if (text[3] < u'1' || text[3] > u'5')
        return false;
    for (int i = 4; i < 8; ++i)
        if (!kodb::text::isXDigit(text[i]))
            return false;
    if (codePageIndex)
        *codePageIndex = text[3] - u'0';
    if (character)
        *character = static_cast<char16_t>(kodb::readHex4(text + 4));
    return true;
}

// Reads one character and moves the position behind it, seven or eight characters on for a code
// and one otherwise. At the end it returns 0 and does not move.
char16_t DecodeMTextChar(const char16_t*& position)
{
    const char16_t* p = position;
    if (*p == 0)
        return 0;
    char16_t character = 0;
    if (getVUD(p, &character)) {
        position += 7;
        return character;
    }
    std::int32_t index = 0;
    if (getMIF(p, &index, &character)) {
        const char bytes[2] = {static_cast<char>(character >> 8), static_cast<char>(character & 0xFF)};
        // 0x82A0 is converted as the two bytes 82 and A0, while 0x0041 has no high byte and is
        // converted as the single byte 41.
        const bool doubleByte = bytes[0] != 0;
        char16_t converted[2] = {};
        const std::int32_t units =
            MultiByteVUDToWideChar(KoCodePage::CodePageIndexToCodePage(index), kodb::mbflags::kFailOnInvalid,
                                   doubleByte ? bytes : bytes + 1, doubleByte ? 2 : 1, converted, 2);
        if (units == 1) {
            position += 8;
            return converted[0];
        }
        // A code that does not convert to exactly one character yields its backslash alone, and
        // the next calls return the rest of it character by character.
        ++position;
        return kBackslash;
    }
    ++position;
    return *p;
}
