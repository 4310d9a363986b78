/*
 * Reads rich text from front to back and writes it as MText. Convert sets the base format, then
 * readDocument takes the text item by item, and the handler of each item moves mPos past what it
 * used. Control words go through Dispatch and change `current`; `emitted` holds the format last
 * written, and writePendingFormat writes the difference just before the next text. An opened group
 * saves the format and the code page, and closing it restores them. Paragraph settings go another
 * way: they are read ahead at \pard and written as differences from the previous paragraph.
 */
#include "text/markup/rtf_reader.h"

#include "fonts/font_catalogue.h"
#include "text/markup/mapped_fonts.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/char_attributes.h>
#include <kodb/text/markup/field_markers.h>
#include <kodb/text/markup/scanner.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dbmtexti {

using kodb::text::TextEditorParaAttributes;

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr std::int32_t kDefaultFontCharSet = 1;
// With \slmult1 the spacing is counted in these units: \sl480 is 480 / 240 = 2 lines.
constexpr std::int32_t kTwipsPerLine = 240;
constexpr char16_t kMiddleDot = 0x00B7;
// Reading a parameter stops growing it here; rich text numbers are 16 or 32 bits.
constexpr std::int64_t kParameterLimit = 0x7FFFFFFF;

bool isLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (kodb::text::toLower(a[i]) != kodb::text::toLower(b[i]))
            return false;
    return true;
}

std::u16string ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(*text);
    return out;
}

std::u16string decimal(std::int64_t value)
{
    return ascii(std::to_string(value).c_str());
}

// "%g" as printf writes it, but never in exponent form, which MText readers do not take.
std::u16string shortReal(double value, int significant)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", significant, value);
    // "%g" turns to an exponent for very small and large values: 0.00001 comes out as 1e-05, is
    // written again as 0.000010 and trimmed to 0.00001. The letters n and i catch nan and inf,
    // which become 0.
    if (std::strchr(text, 'e') || std::strchr(text, 'n') || std::strchr(text, 'i')) {
        if (!std::isfinite(value))
            return u"0";
        std::snprintf(text, sizeof text, "%.6f", value);
        std::string trimmed(text);
        while (trimmed.size() > 1 && trimmed.back() == '0')
            trimmed.pop_back();
        if (trimmed.back() == '.')
            trimmed.pop_back();
        return ascii(trimmed.c_str());
    }
    return ascii(text);
}

std::u16string hex4(std::uint32_t value, bool upper)
{
    const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    std::u16string out;
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(value >> shift) & 0xF];
    return out;
}

std::int32_t hexValue(char16_t c)
{
    if (isAsciiDigit(c))
        return c - u'0';
    if ((c | 0x20) >= u'a' && (c | 0x20) <= u'f')
        return (c | 0x20) - u'a' + 10;
    return -1;
}

} // namespace

bool CharacterFormat::sameFont(const CharacterFormat& other) const
{
    return equalsNoCase(typeface, other.typeface) && charSet == other.charSet &&
           pitchAndFamily == other.pitchAndFamily && bold == other.bold && italic == other.italic;
}

// The colour value is left out, and writePendingFormat compares it separately where it matters.
// The vertical position is left out too, as no format code carries it.
bool CharacterFormat::sameAs(const CharacterFormat& other) const
{
    return sameFont(other) && underline == other.underline && overline == other.overline &&
           colourIndex == other.colourIndex && height == other.height;
}

void RichTextParagraph::addTab(const ParagraphTab& tab)
{
    // The list stays sorted by position, which lower_bound depends on. A second tab at a position
    // already taken is dropped, as is one beyond kMostTabs.
    const auto at =
        std::lower_bound(tabs.begin(), tabs.end(), tab.position,
                         [](const ParagraphTab& t, std::int32_t position) { return t.position < position; });
    if ((at != tabs.end() && at->position == tab.position) || tabs.size() >= kMostTabs)
        return;
    tabs.insert(at, tab);
}

CRichTextToMTextContext::CRichTextToMTextContext(const CRTFToMText& settings, std::u16string_view rtf)
    : mSettings(settings), mRtf(rtf), mCodePage(kodb::systemCodePage())
{
    SetHooks(settings.indexToColour, settings.colourToIndex, settings.hookContext);
    mSizes.Set(settings.referenceSize, settings.textHeight, true);
    mLengths.Set(settings.referenceSize, settings.textHeight, false);
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    if (kodbGetFieldMarkers(begin, end) && begin && end) {
        mFieldBegin = begin;
        mFieldEnd = end;
    }
}

// Sets the format that text has before any word changes it: font from the text style, height and
// colour from the settings. If the style cannot be read, the font fields keep their defaults.
void CRichTextToMTextContext::setUpBaseFormat()
{
    CharacterFormat format;
    StyleFont font;
    if (readStyleFont(mSettings.textStyle, font)) {
        format.typeface = font.typeface;
        format.bold = font.bold;
        format.italic = font.italic;
        format.charSet = font.charSet;
        format.pitchAndFamily = font.pitchAndFamily;
    }
    format.height = mSettings.textHeight;
    format.colour = mSettings.defaultColour;
    format.colourIndex = IndexFromColour(mSettings.defaultColour);
    current = emitted = base = format;
    // An enclosed result does without inner braces, and the first format codes written give font
    // and colour in full.
    force = noGroups = mSettings.enclose;
}

// The body has to be made first: reading it settles mLastVertical and groupsOpened, which decide
// what goes in front of it and behind it.
std::u16string CRichTextToMTextContext::Convert()
{
    setUpBaseFormat();
    readDocument();
    std::u16string body = Finish();
    std::u16string result;
    if (mSettings.enclose)
        result += u'{';
    if (mStackSeen && mLastVertical != 0)
        result += u"\\A" + decimal(mLastVertical) + u";";
    result += body;
    result.append(static_cast<std::size_t>(std::max(groupsOpened, 0)), u'}');
    if (mSettings.enclose)
        result += u'}';
    return result;
}

char16_t CRichTextToMTextContext::peek(std::size_t ahead) const
{
    return mPos + ahead < mRtf.size() ? mRtf[mPos + ahead] : char16_t(0);
}

bool CRichTextToMTextContext::atFieldMarker(std::u16string_view marker) const
{
    // An empty marker would equal the empty substr at every position, and the reader would enter a
    // field without moving on.
    return !marker.empty() && mRtf.substr(mPos, marker.size()) == marker;
}

void CRichTextToMTextContext::readDocument()
{
    while (mPos < mRtf.size()) {
        const char16_t c = mRtf[mPos];
        // Fields are tested first, so that their braces and backslashes do not reach the group and
        // control handling.
        if (mFieldDepth > 0) {
            readField();
            continue;
        }
        switch (c) {
        case u'{': openGroup(); break;
        case u'}': closeGroup(); break;
        case kBackslash: readControl(); break;
        case u'\r':
        case u'\n':
        case u'\t': ++mPos; break;
        default:
            if (atFieldMarker(mFieldBegin)) {
                // writeText puts pending format codes in front of the field, since readField
                // writes none inside it.
                writeText(mFieldBegin);
                mPos += mFieldBegin.size();
                ++mFieldDepth;
            } else {
                writeText(c);
                ++mPos;
            }
            // Text ends the stretch after a stack's S in which Dispatch holds words back.
            mStackMode = false;
            if (!mGroups.empty())
                mGroups.back().firstItem = false;
            break;
        }
    }
}

// Inside a field the characters are its code: they pass unchanged, escapes and braces included.
void CRichTextToMTextContext::readField()
{
    if (atFieldMarker(mFieldBegin)) {
        Append(mFieldBegin);
        mPos += mFieldBegin.size();
        ++mFieldDepth;
        return;
    }
    if (atFieldMarker(mFieldEnd)) {
        Append(mFieldEnd);
        mPos += mFieldEnd.size();
        --mFieldDepth;
        return;
    }
    const char16_t c = mRtf[mPos];
    if (c == u'\r' || c == u'\n' || c == u'\t') {
        ++mPos;
        return;
    }
    if (c == kBackslash && peek(1) == u'\'') {
        char16_t character = 0;
        bool converted = false;
        if (readHexCharacter(character, converted))
            Append(converted ? u"\\U+" + hex4(character, false) : std::u16string(1, character));
        return;
    }
    Append(c);
    ++mPos;
    // The character behind a backslash goes with it, so that it is not tested as a marker or an
    // escape of its own.
    if (c == kBackslash && mPos < mRtf.size())
        Append(mRtf[mPos++]);
}

void CRichTextToMTextContext::openGroup()
{
    if (!mGroups.empty()) {
        mGroups.back().firstItem = false;
        // Set by \pntext and \listtext. The nested group is passed over whole and not pushed, so
        // its "}" must not reach closeGroup.
        if (mGroups.back().skipNested) {
            skipGroupFrom(mPos);
            return;
        }
    }
    ++mPos;
    // The new group starts from the format and code page in force, and closeGroup puts these back.
    mGroups.push_back(Group{current, mCodePage, false, false, true});
}

void CRichTextToMTextContext::closeGroup()
{
    ++mPos;
    if (mGroups.empty())
        return;
    current = mGroups.back().saved;
    mCodePage = mGroups.back().codePage;
    mGroups.pop_back();
    // `emitted` stays as it is, because nothing has been written for the change yet. The next text
    // writes the difference, if there is one.
    changed = true;
}

// From the "{" at `open` past its matching "}", or to the end of the text.
void CRichTextToMTextContext::skipGroupFrom(std::size_t open)
{
    mPos = open + 1;
    std::int32_t depth = 1;
    while (mPos < mRtf.size() && depth > 0) {
        const char16_t c = mRtf[mPos++];
        // The character after a backslash is passed over, so \} closes nothing. At the end of the
        // text this can step one too far, which the clamp below corrects.
        if (c == kBackslash)
            ++mPos;
        else if (c == u'{')
            ++depth;
        else if (c == u'}')
            --depth;
    }
    mPos = std::min(mPos, mRtf.size());
}

// Up to the "}" that ends the group being read, which is left for the reader to close the group with.
void CRichTextToMTextContext::skipRestOfGroup()
{
    std::int32_t depth = 0;
    while (mPos < mRtf.size()) {
        const char16_t c = mRtf[mPos];
        if (c == u'}' && depth == 0)
            return;
        ++mPos;
        if (c == kBackslash)
            ++mPos;
        else if (c == u'{')
            ++depth;
        else if (c == u'}')
            --depth;
    }
    mPos = std::min(mPos, mRtf.size());
}

// Expects mPos at a backslash with a letter behind it. Reads the letters, an optional signed
// number and one space, which belongs to the word: "\fs24 Text" gives fs and 24 and leaves mPos at
// the T.
CRichTextToMTextContext::ControlWord CRichTextToMTextContext::readControlWord()
{
    ControlWord control;
    const std::size_t start = ++mPos;
    while (mPos < mRtf.size() && isLetter(mRtf[mPos]))
        ++mPos;
    control.word = mRtf.substr(start, mPos - start);
    const bool negative = peek() == u'-' && isAsciiDigit(peek(1));
    if (negative)
        ++mPos;
    if (isAsciiDigit(peek())) {
        std::int64_t value = 0;
        // The limit is applied at each digit, so the 64-bit value cannot overflow however long the
        // number is, and both the result and its negative fit in 32 bits.
        for (; isAsciiDigit(peek()); ++mPos)
            value = std::min(value * 10 + (mRtf[mPos] - u'0'), kParameterLimit);
        control.number = static_cast<std::int32_t>(negative ? -value : value);
    }
    if (peek() == u' ')
        ++mPos;
    return control;
}

void CRichTextToMTextContext::readControl()
{
    if (!isLetter(peek(1))) {
        readControlSymbol();
        return;
    }
    const bool firstInGroup = !mGroups.empty() && mGroups.back().firstItem;
    const ControlWord control = readControlWord();
    if (!mGroups.empty())
        mGroups.back().firstItem = false;
    // The order matters: a known word is carried out even in a group marked with \*, and only an
    // unknown one drops the rest of it, as in {\*\generator X;}.
    if (Dispatch(control.word, control.number))
        return;
    if (!mGroups.empty() && mGroups.back().optional) {
        skipRestOfGroup();
        return;
    }
    // An unknown word that opens its group and is followed by a group of its own: that group is its argument.
    if (firstInGroup && peek() == u'{')
        skipGroupFrom(mPos);
}

// "\'" and two hexadecimal digits, and for a lead byte of the code page the pair that follows. `converted` tells
// whether the code page gave a character; if not, the last byte stands for itself. A broken escape gives nothing.
bool CRichTextToMTextContext::readHexCharacter(char16_t& character, bool& converted)
{
    // Gives the byte of the escape at `at`, or -1 if it is cut short, is no \' escape or has other
    // than hexadecimal digits. It does not move mPos, so a trail byte can be tested before it is
    // taken.
    const auto byteAt = [&](std::size_t at) -> std::int32_t {
        if (at + 4 > mRtf.size() || mRtf[at] != kBackslash || mRtf[at + 1] != u'\'')
            return -1;
        const std::int32_t high = hexValue(mRtf[at + 2]);
        const std::int32_t low = hexValue(mRtf[at + 3]);
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    };
    converted = false;
    const std::int32_t lead = byteAt(mPos);
    if (lead < 0) {
        // Only the \' itself is passed over, so the characters after a broken escape are read as
        // text.
        mPos = std::min(mPos + 2, mRtf.size());
        return false;
    }
    mPos += 4;
    char bytes[2] = {static_cast<char>(lead), 0};
    std::int32_t count = 1;
    // In code page 932, \'93\'fa is one character: 93 is a lead byte, so both bytes convert
    // together to U+65E5. A lead byte without a second escape is converted alone.
    if (KoCodePage::IsLeadByte(mCodePage, static_cast<std::uint8_t>(lead))) {
        if (const std::int32_t trail = byteAt(mPos); trail >= 0) {
            bytes[1] = static_cast<char>(trail);
            count = 2;
            mPos += 4;
        }
    }
    char16_t wide[2] = {};
    // Exactly one UTF-16 unit counts as converted; any other result falls back to the byte. Going
    // through uint8_t keeps 0xE9 from becoming 0xFFE9 where char is signed.
    converted = MultiByteVUDToWideChar(mCodePage, kodb::mbflags::kFailOnInvalid, bytes, count, wide, 2) == 1;
    character = converted ? wide[0] : static_cast<char16_t>(static_cast<std::uint8_t>(bytes[count - 1]));
    return true;
}

void CRichTextToMTextContext::readControlSymbol()
{
    const char16_t symbol = peek(1);
    if (!mGroups.empty())
        mGroups.back().firstItem = false;
    if (symbol == u'\'') {
        char16_t character = 0;
        bool converted = false;
        mStackMode = false;
        if (!readHexCharacter(character, converted))
            return;
        writePendingFormat();
        if (converted)
            Append(u"\\U+" + hex4(character, false));
        else
            Append(character);
        return;
    }
    mPos += symbol ? 2 : 1;
    // \* marks the group so that readControl drops the rest of it at an unknown word. It writes
    // nothing and leaves stack mode as it is.
    if (symbol == u'*') {
        if (!mGroups.empty())
            mGroups.back().optional = true;
        return;
    }
    mStackMode = false;
    if (symbol == 0)
        return;
    writePendingFormat();
    switch (symbol) {
    // These have the same meaning when escaped in MText, so the backslash stays.
    case u'{':
    case u'}':
    case u'~':
        Append(kBackslash);
        Append(symbol);
        return;
    case kBackslash: {
        const std::u16string_view rest = mRtf.substr(mPos);
        // "\\U+" and "\\M+" with its five characters give back the MText code that was escaped.
        const bool unicode = rest.size() >= 2 && (rest[0] == u'U' || rest[0] == u'u') && rest[1] == u'+';
        const bool multibyte = rest.size() >= 7 && rest[0] == u'M' && rest[1] == u'+';
        const bool restoresCode = unicode || multibyte;
        // The source \\U+00B0 gives \U+00B0, a code again. Marker mode writes a single backslash
        // too; otherwise the pair stays a pair, which MText shows as one backslash.
        if (restoresCode || mMarkerMode) {
            Append(kBackslash);
        } else {
            Append(u"\\\\");
        }
        // An S right behind the backslash begins a stack. Dispatch then holds words back, and
        // mStackSeen lets Convert put \A in front of the result.
        if (peek() == u'S') {
            Append(u'S');
            ++mPos;
            mStackMode = true;
            mStackSeen = true;
        }
        return;
    }
    default: Append(symbol); return;
    }
}

// The format goes first so that it covers this text. mLastVertical ends up as the position of the
// last text written through writeText.
void CRichTextToMTextContext::writeText(char16_t character)
{
    writePendingFormat();
    mLastVertical = current.vertical;
    Append(character);
}

void CRichTextToMTextContext::writeText(std::u16string_view text)
{
    writePendingFormat();
    mLastVertical = current.vertical;
    Append(text);
}

// With a base of plain Arial and no enclosing, "a\b b\b0 c" gives a{\fArial|b1|i0|c0|p34;b}c. The
// brace opens on leaving the base format, and returning to it needs only the closing brace.
void CRichTextToMTextContext::writePendingFormat()
{
    if (!changed)
        return;
    // A group that ends, or a word that sets what is already in force, marks a change that writes nothing.
    if (current.sameAs(emitted) && current.colour == emitted.colour) {
        emitted.vertical = current.vertical;
        changed = false;
        return;
    }
    const bool differs = !current.sameAs(emitted);
    if (!noGroups && differs && current.sameAs(base)) {
        // Closing the group gives the base format back.
        Append(u'}');
        --groupsOpened;
        emitted = current;
        changed = false;
        return;
    }
    // The brace has to come before the codes, so that their effect ends with it. A change between
    // two formats that both differ from the base stays in the open group.
    if (!noGroups && differs && emitted.sameAs(base)) {
        Append(u'{');
        ++groupsOpened;
    }
    if (force || !current.sameFont(emitted))
        writeFontCode();
    // Heights are written as a factor of the height last written: going from 2.5 to 5 gives \H2x;.
    // A last height of zero allows no factor, so the new one is written as it is.
    if (current.height != emitted.height) {
        if (emitted.height > 0.0)
            Append(u"\\H" + shortReal(current.height / emitted.height, 5) + u"x;");
        else
            Append(u"\\H" + shortReal(current.height, 5) + u";");
    }
    if (current.underline != emitted.underline)
        Append(current.underline ? u"\\L" : u"\\l");
    if (current.overline != emitted.overline)
        Append(current.overline ? u"\\O" : u"\\o");
    if (force || current.colourIndex != emitted.colourIndex || current.colour != emitted.colour)
        writeColourCode();
    emitted = current;
    changed = false;
    force = false;
}

void CRichTextToMTextContext::writeFontCode()
{
    if (IsMappedTypeface(current.typeface)) {
        Append(u"\\F" + ShapeFontForTypeface(current.typeface) + u"|c" + decimal(current.charSet) + u";");
        return;
    }
    const std::u16string english = koFontInfo().TypefaceNativeToEnglish(current.typeface);
    Append(u"\\f" + english + u"|b" + decimal(current.bold ? 1 : 0) + u"|i" + decimal(current.italic ? 1 : 0) + u"|c" +
           decimal(current.charSet) + u"|p" + decimal(current.pitchAndFamily) + u";");
}

void CRichTextToMTextContext::writeColourCode()
{
    Append(u"\\C" + decimal(current.colourIndex) + u";");
    // The value is added where the index alone would not give it back: 0x0080FF goes out as
    // \c33023;. Indices 0 and 256 go without one.
    if (current.colourIndex != 0 && current.colourIndex != 256 &&
        ColourFromIndex(current.colourIndex) != current.colour)
        Append(u"\\c" + decimal(current.colour) + u";");
}

double CRichTextToMTextContext::toValue(double twips, bool characterSize) const
{
    const KoRichTextTwipsToLength hook = characterSize ? mSettings.sizeHook : mSettings.lengthHook;
    if (hook)
        return hook(mSettings.hookContext, truncatedToInt(twips), characterSize);
    return characterSize ? mSizes.ToValue(twips) : mLengths.ToValue(twips);
}

// A paragraph length in multiples of the text height, as the "x" of the first paragraph code says.
std::u16string CRichTextToMTextContext::lengthText(std::int32_t twips) const
{
    // Keeps the division from meeting zero; a text height of zero leaves the length unscaled. With
    // a height of 2.5, a length of 5 is written as 2.
    const double height = mSettings.textHeight != 0.0 ? mSettings.textHeight : 1.0;
    return shortReal(toValue(twips, false) / height, 6);
}

// The paragraph words that follow "\pard", up to "\par"; the reading position is left where it was.
RichTextParagraph CRichTextToMTextContext::readParagraphWords()
{
    RichTextParagraph paragraph;
    const std::size_t resume = mPos;
    // Collects the kind and leader words until \tx gives the position and completes the tab.
    ParagraphTab pending;
    bool kindPending = false;
    while (mPos < mRtf.size()) {
        if (mRtf[mPos] != kBackslash || !isLetter(peek(1))) {
            ++mPos;
            continue;
        }
        const ControlWord control = readControlWord();
        const std::u16string_view word = control.word;
        const std::int32_t n = control.number == kNoParameter ? 0 : control.number;
        if (word == u"par")
            break;
        if (word == u"fi")
            paragraph.firstIndent = n;
        else if (word == u"li")
            paragraph.leftIndent = n;
        else if (word == u"ri")
            paragraph.rightIndent = n;
        else if (word == u"ql")
            paragraph.alignment = 1;
        else if (word == u"qc")
            paragraph.alignment = 2;
        else if (word == u"qr")
            paragraph.alignment = 3;
        else if (word == u"qj")
            paragraph.alignment = 4;
        else if (word == u"qd")
            paragraph.alignment = 5;
        else if (word == u"sb")
            paragraph.spaceBefore = n;
        else if (word == u"sa")
            paragraph.spaceAfter = n;
        else if (word == u"sl") {
            // The sign of \sl picks the style and the amount is kept without it: \sl-300 gives
            // style 1 and 300. The negation is in range, as readControlWord gives no parsed number
            // below -2147483647.
            paragraph.lineSpacingStyle = n > 0 ? 2 : n < 0 ? 1 : 0;
            paragraph.lineSpacing = n < 0 ? -n : n;
        } else if (word == u"slmult") {
            // Has to follow \sl, which sets the style anew. The amount then counts lines instead
            // of twips.
            if (n == 1)
                paragraph.lineSpacingStyle = 3;
        } else if (word == u"tql") {
            pending.kind = ParagraphTab::kLeft;
            kindPending = true;
        } else if (word == u"tqc") {
            // After another kind word, \tqc adds a leader: \tqr\tqc\tx1440 is a right tab with
            // middle dots.
            if (kindPending)
                pending.leader = ParagraphTab::kMiddleDots;
            else
                pending.kind = ParagraphTab::kCentre;
            kindPending = true;
        } else if (word == u"tqr") {
            pending.kind = ParagraphTab::kRight;
            kindPending = true;
        } else if (word == u"tqdec") {
            pending.kind = ParagraphTab::kDecimal;
            kindPending = true;
        } else if (word == u"tldot")
            pending.leader = ParagraphTab::kDots;
        else if (word == u"tlmdot")
            pending.leader = ParagraphTab::kMiddleDots;
        else if (word == u"tlhyph")
            pending.leader = ParagraphTab::kHyphens;
        else if (word == u"tlul")
            pending.leader = ParagraphTab::kUnderline;
        else if (word == u"tx") {
            pending.position = n;
            paragraph.addTab(pending);
            // The next tab starts from the defaults, so \tqr\tldot\tx1440\tx2880 gives one right
            // tab with dots and one default tab.
            pending = ParagraphTab{};
            kindPending = false;
        }
    }
    // The reader has still to pass through this stretch, because its text and character words have
    // not been handled.
    mPos = resume;
    return paragraph;
}

// Writes only what differs from the previous paragraph. As each \pard starts from the defaults,
// \pard\li720 followed by a bare \pard writes the left indent a second time to take it back.
void CRichTextToMTextContext::writeParagraphCode(const RichTextParagraph& paragraph)
{
    std::u16string parts;
    const auto part = [&](const std::u16string& text) {
        if (!parts.empty())
            parts += u',';
        parts += text;
    };
    if (paragraph.firstIndent != mParagraph.firstIndent)
        part(u"i" + lengthText(paragraph.firstIndent));
    if (paragraph.leftIndent != mParagraph.leftIndent)
        part(u"l" + lengthText(paragraph.leftIndent));
    if (paragraph.rightIndent != mParagraph.rightIndent)
        part(u"r" + lengthText(paragraph.rightIndent));
    if (paragraph.spaceBefore != mParagraph.spaceBefore)
        part(u"b" + lengthText(paragraph.spaceBefore));
    if (paragraph.spaceAfter != mParagraph.spaceAfter)
        part(u"a" + lengthText(paragraph.spaceAfter));
    if (paragraph.alignment != mParagraph.alignment)
        part(u"q" + std::u16string(1, TextEditorParaAttributes::char_from_alignment(paragraph.alignment)));
    if (paragraph.lineSpacingStyle != mParagraph.lineSpacingStyle || paragraph.lineSpacing != mParagraph.lineSpacing) {
        std::u16string spacing =
            u"s" +
            std::u16string(1, TextEditorParaAttributes::char_from_line_spacing_style(paragraph.lineSpacingStyle));
        // Style 3 is a factor, so \sl480 gives 2; style 0 has no amount, and the others are
        // lengths.
        if (paragraph.lineSpacingStyle == 3)
            spacing += shortReal(static_cast<double>(paragraph.lineSpacing) / kTwipsPerLine, 6);
        else if (paragraph.lineSpacingStyle != 0)
            spacing += lengthText(paragraph.lineSpacing);
        part(spacing);
    }
    // The whole list is written again if any tab differs, and an empty list is written as tz.
    if (paragraph.tabs != mParagraph.tabs) {
        std::u16string tabs = u"t";
        if (paragraph.tabs.empty())
            tabs += u'z';
        for (std::size_t i = 0; i < paragraph.tabs.size(); ++i) {
            const ParagraphTab& tab = paragraph.tabs[i];
            if (i > 0)
                tabs += u',';
            if (tab.kind == ParagraphTab::kCentre)
                tabs += u'c';
            else if (tab.kind == ParagraphTab::kRight)
                tabs += u'r';
            else if (tab.kind == ParagraphTab::kDecimal)
                tabs += u"D.";
            // Indexed by the leader number, so the order must match the constants in ParagraphTab.
            // The test below keeps out 0, which means no leader, and numbers above kUnderline.
            static constexpr char16_t kLeaders[] = {0, u'.', kMiddleDot, u'-', u'_'};
            if (tab.leader > 0 && tab.leader <= ParagraphTab::kUnderline)
                tabs += kLeaders[tab.leader];
            tabs += lengthText(tab.position);
        }
        part(tabs);
    }
    mParagraph = paragraph;
    if (parts.empty())
        return;
    Append(u"\\p");
    // The x goes only into the first paragraph code of the result.
    if (!mWroteFirstParagraph)
        Append(u'x');
    mWroteFirstParagraph = true;
    Append(parts);
    Append(u';');
}

void CRichTextToMTextContext::selectFont(std::int32_t number)
{
    std::u16string name;
    std::int32_t charSet = 0;
    std::int32_t pitchAndFamily = 0;
    if (GetEntry(number, name, charSet, pitchAndFamily)) {
        current.typeface = name;
        current.charSet = charSet;
        current.pitchAndFamily = pitchAndFamily;
        // The \' escapes that follow are bytes in this font's character set. Closing the group
        // brings the earlier code page back.
        mCodePage = KoCodePage::CharSetToCodePage(charSet);
    } else {
        current.typeface = base.typeface;
        current.bold = base.bold;
        current.italic = base.italic;
    }
    changed = true;
}

// One entry of the font table: its number, character set, family and pitch, and the name up to ";". A nested group
// (another name for the font) ends the name.
void CRichTextToMTextContext::readFontEntry(std::size_t stop)
{
    std::int32_t number = -1;
    std::int32_t charSet = kDefaultFontCharSet;
    std::int32_t family = 0;
    // The pitch fills the low four bits and the family those above: \fswiss\fprq2 gives 0x20 | 2 =
    // 34, the p value of the \f code.
    std::int32_t pitch = 0;
    std::u16string name;
    bool nameEnded = false;
    std::uint32_t codePage = mCodePage;
    bool charSetGiven = false;
    while (mPos < stop) {
        const char16_t c = mRtf[mPos];
        if (c == u'{') {
            skipGroupFrom(mPos);
            nameEnded = true;
            continue;
        }
        if (c == kBackslash && isLetter(peek(1))) {
            const ControlWord control = readControlWord();
            const std::int32_t n = control.number == kNoParameter ? 0 : control.number;
            const std::u16string_view word = control.word;
            if (word == u"f")
                number = n;
            else if (word == u"fcharset") {
                charSet = n;
                charSetGiven = true;
            } else if (word == u"fprq")
                pitch = n & 0xF;
            else if (word == u"fnil")
                family = 0;
            else if (word == u"froman")
                family = 0x10;
            else if (word == u"fswiss")
                family = 0x20;
            else if (word == u"fmodern")
                family = 0x30;
            else if (word == u"fscript")
                family = 0x40;
            else if (word == u"fdecor")
                family = 0x50;
            continue;
        }
        if (c == kBackslash && peek(1) == u'\'') {
            // readHexCharacter decodes with mCodePage, so that is switched for one call and put
            // back at once. The entry's character set decides if it came before the name, else the
            // code page in force at the start of the entry.
            const std::uint32_t saved = mCodePage;
            mCodePage = charSetGiven ? KoCodePage::CharSetToCodePage(charSet) : codePage;
            char16_t character = 0;
            bool converted = false;
            const bool read = readHexCharacter(character, converted);
            mCodePage = saved;
            if (read && !nameEnded)
                name += character;
            continue;
        }
        if (c == kBackslash) {
            mPos += 2;
            continue;
        }
        ++mPos;
        if (c == u';')
            nameEnded = true;
        else if (!nameEnded && c != u'\r' && c != u'\n')
            name += c;
    }
    while (!name.empty() && name.back() == u' ')
        name.pop_back();
    (void)SetAt(number, name, charSet, family | pitch);
}

} // namespace dbmtexti

CRTFToMText::CRTFToMText() = default;

// Each call has a context of its own, so nothing read from one text carries over to the next.
std::u16string CRTFToMText::Convert(std::u16string_view rtf) const
{
    return dbmtexti::CRichTextToMTextContext(*this, rtf).Convert();
}
