/*
 * Turns MText contents into a complete rich-text document in one left-to-right pass. Convert on
 * the context runs the body first, because fonts and colours enter their tables only as codes name
 * them, and then writes the header, the two tables and the stored body. The body loop copies text
 * and braces, and hands each backslash outside a field to readCode, whose readers move the shared
 * position past their arguments and append the matching control words. Braces push and pop a small
 * array of states that holds what later codes are measured against: the paragraph in force and the
 * current height.
 */
#include "fonts/font_catalogue.h"
#include "text/markup/mapped_fonts.h"
#include "text/markup/rich_text_primitives.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/characters.h>
#include <kodb/text/editor/char_attributes.h>
#include <kodb/text/markup/field_markers.h>
#include <kodb/text/markup/rich_text.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dbmtexti {

using kodb::text::TextEditorParaAttributes;

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr std::int32_t kStateDepth = 32;
// addTab leaves out stops once a paragraph holds this many.
constexpr std::size_t kMostTabs = 32;
// Rich text counts multiple line spacing in 240ths of a line, so a spacing of 1.5 lines becomes
// 360.
constexpr std::int32_t kTwipsPerLine = 240;
constexpr std::int32_t kDefaultCharSet = 1;
// Digits past this count are not read as part of the number; the option loop or skipToDelimiter
// then passes over them.
constexpr std::int32_t kMostCharSetDigits = 16;
constexpr std::uint32_t kFirstCodePage = 1252;
constexpr char16_t kMiddleDot = 0x00B7;

// std::to_string yields only ASCII digits and a minus sign, so each char can be widened on its
// own. The 64-bit argument holds the int32, uint32 and char16_t values passed here without loss.
std::u16string decimal(std::int64_t value)
{
    std::u16string out;
    for (const char c : std::to_string(value))
        out += static_cast<char16_t>(c);
    return out;
}

bool isXDigit(char16_t c)
{
    return kodb::text::isXDigit(c);
}

// The defaulted comparison is what lets writeParagraph compare two whole tab lists with one
// operator.
struct WriterTab
{
    enum Kind : std::int32_t { kLeft = 0, kCentre = 1, kRight = 2, kDecimal = 3, kDecimalWithSeparator = 5 };
    std::int32_t position = 0;
    std::int32_t kind = kLeft;
    // 0 means no leader; 1 to 4 are the places in kLeaders and kLeaderWords plus one, so those two
    // arrays must keep the same order.
    std::int32_t leader = 0;
    bool operator==(const WriterTab&) const = default;
};

/// A paragraph as rich text writes it: lengths in twips.
struct WriterParagraph
{
    std::int32_t firstIndent = 0;
    std::int32_t leftIndent = 0;
    std::int32_t rightIndent = 0;
    // 1 is left, an index into kAlignments in writeParagraph. Starting there means no alignment
    // word is written until a code asks for another one.
    std::int32_t alignment = 1;
    std::int32_t spaceBefore = 0;
    std::int32_t spaceAfter = 0;
    // 0 none, 1 exactly, 2 at least, 3 a multiple; lineSpacing is in twips for 1 and 2 and in
    // 240ths of a line for 3.
    std::int32_t lineSpacingStyle = 0;
    std::int32_t lineSpacing = 0;
    std::vector<WriterTab> tabs;
    // True once any paragraph property has been written. From then on a change of tabs needs a
    // full reset, see writeParagraph.
    bool written = false;

    // Keeps the stops sorted by position, which lower_bound relies on. With stops at 100 and 300,
    // one at 200 goes between them, while a second one at 300 is dropped and the first keeps its
    // kind and leader.
    void addTab(const WriterTab& tab)
    {
        const auto at =
            std::lower_bound(tabs.begin(), tabs.end(), tab.position,
                             [](const WriterTab& t, std::int32_t position) { return t.position < position; });
        if ((at != tabs.end() && at->position == tab.position) || tabs.size() >= kMostTabs)
            return;
        tabs.insert(at, tab);
    }
};

// What a brace group saves and gives back. Bold, italic, font and colour are absent because the
// braces are copied to the output, where the rich-text reader restores those itself.
struct FormatState
{
    WriterParagraph paragraph;
    double height = 0.0;
    std::uint32_t codePage = kFirstCodePage;
};

} // namespace

/// One conversion of MText contents into a rich-text document.
class CMTextToRichTextContext : public CStringStream, public CRichTextColorTable, public CRichTextFontTable
{
public:
    // Keeps a reference to the settings and a view of the contents, so both must outlive the
    // context.
    CMTextToRichTextContext(const CMTextToRTF& settings, std::u16string_view contents);

    std::u16string Convert();

private:
    void writeBody();
    void writeFontTable();
    void writeColourTable();
    void writeWord(std::u16string_view word);
    void writeWord(std::u16string_view word, std::int64_t value);
    void writePendingSize();
    void writeUnicode(char16_t character);
    void writeParagraph(WriterParagraph paragraph);

    bool readCode();
    void readFontName();
    void readFontFile();
    void readHeight();
    void readParagraph();
    void readStack();
    std::int32_t readInteger();
    // Pass false for takeDelimiter inside a paragraph code, where the semicolon ends the whole
    // list of options and not one number.
    double readReal(bool& multiplier, bool takeDelimiter);
    std::int32_t toTwips(double length) const;
    /// The size in twips of characters of a height: the host's hook when it gives one.
    double sizeTwips(double height) const;
    void skipToDelimiter();

    FormatState& state() { return mStates[static_cast<std::size_t>(mStateIndex)]; }
    // Yields 0 past the end, which matches no digit, letter or delimiter, so the readers can look
    // ahead without checking the length first.
    char16_t peek(std::size_t ahead = 0) const
    {
        return mPos + ahead < mText.size() ? mText[mPos + ahead] : char16_t(0);
    }
    // An empty marker must never match: writeBody would otherwise find it at every position and
    // advance by nothing, looping for ever.
    bool at(std::u16string_view marker) const { return !marker.empty() && mText.substr(mPos, marker.size()) == marker; }

    const CMTextToRTF& mSettings;
    std::u16string_view mText;
    std::size_t mPos = 0;
    CSizeConverter mSizes;
    CSizeConverter mLengths;
    // In half-points, the unit of the \fs word.
    std::int32_t mDefaultSize = 0;
    bool mStyleBold = false;
    bool mStyleItalic = false;
    // Stays as last set by an \A code with 0, 1 or 2; closing a group does not bring back the
    // earlier value.
    std::int32_t mStackAlignment = 0;
    // A percentage that applies to the next stack only; readStack sets it back to 100.
    std::int32_t mStackScale = 100;
    // Half-points waiting for the next text, or -1 when nothing waits.
    std::int32_t mPendingSize = -1;
    // Sized once in the constructor and never grown, so references from state() stay valid while
    // words are being written.
    std::vector<FormatState> mStates;
    std::int32_t mStateIndex = 0;
    std::u16string mFieldBegin;
    std::u16string mFieldEnd;
};

CMTextToRichTextContext::CMTextToRichTextContext(const CMTextToRTF& settings, std::u16string_view contents)
    : mSettings(settings), mText(contents), mStates(kStateDepth)
{
    SetHooks(settings.indexToColour, settings.colourToIndex, settings.hookContext);
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    // Without markers both strings stay empty, and no part of the contents is then treated as a
    // field.
    if (kodbGetFieldMarkers(begin, end) && begin && end) {
        mFieldBegin = begin;
        mFieldEnd = end;
    }
}

std::u16string CMTextToRichTextContext::Convert()
{
    // The style's font and the default colour have to be registered before the body adds others,
    // because the header selects them as \f0 and \cf0.
    StyleFont font;
    if (!readStyleFont(mSettings.textStyle, font))
        return std::u16string();
    (void)FindOrAdd(font.typeface, font.charSet, font.pitchAndFamily);
    mStyleBold = font.bold;
    mStyleItalic = font.italic;
    mSizes.Set(mSettings.referenceSize, mSettings.textHeight, true);
    mLengths.Set(mSettings.referenceSize, mSettings.textHeight, false);
    // Twips to half-points: a reference size of 240 gives \fs24, which is 12 points.
    mDefaultSize = mSettings.referenceSize / 10;
    (void)Add(mSettings.defaultColour, false);
    for (FormatState& s : mStates) {
        s.codePage = KoCodePage::CharSetToCodePage(font.charSet);
        // Relative heights ("\H0.5x;") are relative to the text height.
        s.height = mSettings.textHeight;
    }

    // Written before the header so that both tables are complete when they are output. Finish
    // takes the body out of the stream, and it is appended again after them.
    writeBody();
    std::u16string body = Finish();
    Append(u"{\\rtf1\\ansi");
    writeFontTable();
    Append(u"\r\n");
    writeColourTable();
    Append(u"\r\n");
    Append(u"\\pard\\plain\\f0\\cf0\\fs" + decimal(mDefaultSize));
    if (mStyleBold)
        Append(u"\\b");
    if (mStyleItalic)
        Append(u"\\i");
    // Ends the last control word; without the space a body that starts with a letter or digit
    // would be read as part of it.
    Append(u' ');
    Append(body);
    Append(u'}');
    return Finish();
}

// Writes one group per font in the form {\f0\fswiss\fprq2\fcharset0 Name;}, using the same numbers
// that the \f words in the body refer to.
void CMTextToRichTextContext::writeFontTable()
{
    Append(u"{\\fonttbl");
    for (const auto& [number, font] : Fonts()) {
        static constexpr const char16_t* kFamilies[] = {u"fnil",    u"froman",  u"fswiss",
                                                        u"fmodern", u"fscript", u"fdecor"};
        // The high four bits give the family and the low four the pitch: 34 is 0x22, so family 2,
        // \fswiss, and \fprq2. Families outside 1 to 5 fall back to \fnil, and a pitch of 0 writes
        // no word.
        const std::int32_t family = (font.pitchAndFamily >> 4) & 0xF;
        Append(u"{\\f" + decimal(number) + u"\\" + (family >= 1 && family <= 5 ? kFamilies[family] : kFamilies[0]));
        if (const std::int32_t pitch = font.pitchAndFamily & 0xF; pitch != 0)
            Append(u"\\fprq" + decimal(pitch));
        Append(u"\\fcharset" + decimal(font.charSet) + u" ");
        // The name is encoded in the code page of the font's own character set, since that is how
        // a reader decodes it after \fcharset.
        const std::uint32_t codePage = KoCodePage::CharSetToCodePage(font.charSet);
        // Room for eight bytes per UTF-16 unit plus a few spare. If the conversion yields nothing,
        // the loop does not run and the entry is closed with an empty name.
        std::string bytes(font.name.size() * 8 + 8, '\0');
        const std::int32_t count =
            WideCharToMultiByteVUD(codePage, 0, font.name.c_str(), static_cast<std::int32_t>(font.name.size()),
                                   bytes.data(), static_cast<std::int32_t>(bytes.size()));
        static constexpr char16_t kHex[] = u"0123456789abcdef";
        for (std::int32_t i = 0; i < count; ++i) {
            const auto byte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
            // Rich text is a 7-bit format, so higher bytes go out as two hexadecimal digits: 0xE9
            // becomes \'e9.
            if (byte > 127) {
                Append(u"\\'");
                Append(kHex[byte >> 4]);
                Append(kHex[byte & 0xF]);
            } else {
                Append(static_cast<char16_t>(byte));
            }
        }
        Append(u";}");
    }
    Append(u'}');
}

// Entries follow index order, because a \cf number is simply a position in this table. Red sits in
// the low byte: 0x0000FF gives \red255\green0\blue0;
void CMTextToRichTextContext::writeColourTable()
{
    Append(u"{\\colortbl");
    for (std::int32_t i = 0; i < ColourCount(); ++i) {
        std::uint32_t colour = 0;
        (void)Get(i, colour);
        Append(u"\\red" + decimal(colour & 0xFF) + u"\\green" + decimal((colour >> 8) & 0xFF) + u"\\blue" +
               decimal((colour >> 16) & 0xFF) + u";");
    }
    Append(u'}');
}

// The trailing space delimits the control word and is swallowed by the reader, so it never shows
// up as text.
void CMTextToRichTextContext::writeWord(std::u16string_view word)
{
    Append(word);
    Append(u' ');
}

void CMTextToRichTextContext::writeWord(std::u16string_view word, std::int64_t value)
{
    Append(word);
    Append(decimal(value));
    Append(u' ');
}

// Of several heights in a row inside a group, only the last reaches the output. It has to be
// called before the text concerned is appended, or that text would take the old size.
void CMTextToRichTextContext::writePendingSize()
{
    if (mPendingSize < 0)
        return;
    writeWord(u"\\fs", mPendingSize);
    mPendingSize = -1;
}

void CMTextToRichTextContext::writeUnicode(char16_t character)
{
    Append(u"\\u" + decimal(character) + u"?");
}

// Field markers are tested before anything else, so that backslashes and braces between them are
// copied as they stand and neither run codes nor touch the state array.
void CMTextToRichTextContext::writeBody()
{
    std::int32_t fieldDepth = 0;
    while (mPos < mText.size()) {
        // Counted even within a field, so a nested field's end marker does not close the outer
        // one.
        if (at(mFieldBegin)) {
            ++fieldDepth;
            writePendingSize();
            Append(mFieldBegin);
            mPos += mFieldBegin.size();
            continue;
        }
        // An end marker with no open field is not special and goes through as ordinary characters.
        if (fieldDepth > 0 && at(mFieldEnd)) {
            --fieldDepth;
            Append(mFieldEnd);
            mPos += mFieldEnd.size();
            continue;
        }
        const char16_t c = mText[mPos];
        if (fieldDepth == 0 && c == kBackslash && mPos + 1 < mText.size()) {
            if (readCode())
                continue;
        }
        ++mPos;
        // The brace is copied too, which makes the reader save its format in step with the state
        // pushed here. The new slot starts as a copy of the outer one, so relative heights and
        // paragraph changes build on what is in force.
        if (c == u'{' && fieldDepth == 0) {
            Append(c);
            if (mStateIndex < kStateDepth - 1) {
                mStates[static_cast<std::size_t>(mStateIndex + 1)] = state();
                ++mStateIndex;
            }
            continue;
        }
        if (c == u'}' && fieldDepth == 0) {
            Append(c);
            if (mStateIndex > 0) {
                // Copied by value because this slot is overwritten before the paragraph is used.
                // If the group set a left indent of 720 and the outer one was 0, the closing brace
                // is followed by \li0.
                const WriterParagraph restored = mStates[static_cast<std::size_t>(mStateIndex - 1)].paragraph;
                --mStateIndex;
                // The paragraph of the group goes with it; what the outer one gives back is written as a change.
                mStates[static_cast<std::size_t>(mStateIndex)].paragraph =
                    mStates[static_cast<std::size_t>(mStateIndex + 1)].paragraph;
                writeParagraph(restored);
            }
            continue;
        }
        writePendingSize();
        if (c > 127)
            writeUnicode(c);
        else if (c == u'\n')
            Append(u"\\line ");
        else if (c == u'\t')
            Append(u"\\tab "); // a tab character in rich text is white space that readers drop
        else
            Append(c);
    }
    if (!mSettings.noFinalParagraph)
        Append(u"\\par ");
}

// At a backslash: writes the code's rich-text form and answers true, or answers false when the backslash is
// only text.
bool CMTextToRichTextContext::readCode()
{
    // The caller has checked that a character follows the backslash. The position moves past both
    // before the switch, so each reader starts at its first argument character.
    const char16_t letter = mText[mPos + 1];
    mPos += 2;
    switch (letter) {
    case kBackslash: Append(u"\\\\"); return true;
    case u'{': Append(u"\\{"); return true;
    case u'}': Append(u"\\}"); return true;
    case u'~': Append(u"\\~"); return true;
    case u'P': writeWord(u"\\par"); return true;
    case u'N': writeWord(u"\\column"); return true;
    case u'L': writeWord(u"\\ul"); return true;
    case u'l': writeWord(u"\\ul0"); return true;
    case u'O': writeWord(u"\\strike"); return true;
    case u'o': writeWord(u"\\strike0"); return true;
    case u'B': writeWord(u"\\b1"); return true;
    case u'b': writeWord(u"\\b0"); return true;
    case u'I': writeWord(u"\\i1"); return true;
    case u'i': writeWord(u"\\i0"); return true;
    case u'G': writeWord(u"\\lang", readInteger()); return true;
    // The written number is the place in this document's colour table that AddIndexed returns, not
    // the index in the code.
    case u'C': writeWord(u"\\cf", AddIndexed(readInteger(), false)); return true;
    // The mask keeps the three colour bytes, which have red lowest, as writeColourTable expects.
    case u'c': writeWord(u"\\cf", Add(static_cast<std::uint32_t>(readInteger()) & 0xFFFFFF, false)); return true;
    case u'f': readFontName(); return true;
    case u'F': readFontFile(); return true;
    case u'H': readHeight(); return true;
    case u'p': readParagraph(); return true;
    case u'S': readStack(); return true;
    case u'A': {
        const std::int32_t alignment = readInteger();
        // A value outside 0 to 2 is consumed but leaves the former alignment in place.
        if (alignment >= 0 && alignment <= 2)
            mStackAlignment = alignment;
        return true;
    }
    // No rich-text word is written for these three; their number is read only to keep it from
    // appearing as text.
    case u'Q':
    case u'T':
    case u'W': {
        bool multiplier = false;
        (void)readReal(multiplier, true);
        return true;
    }
    case u'U':
    case u'u':
        // Four hexadecimal digits make a character; a code that is cut short or broken is written as text.
        if (peek() == u'+' && isXDigit(peek(1)) && isXDigit(peek(2)) && isXDigit(peek(3)) && isXDigit(peek(4))) {
            writePendingSize();
            writeUnicode(static_cast<char16_t>(kodb::readHex4(mText.data() + mPos + 1)));
            mPos += 5;
            return true;
        }
        [[fallthrough]];
    // The doubled backslash makes a reader show the code literally, so \z appears as \z. For a
    // broken \U only the letter is written here; what follows it returns to the body loop as
    // ordinary text.
    default:
        writePendingSize();
        Append(u"\\\\");
        Append(letter);
        return true;
    }
}

// Reads an optional minus, digits and one optional semicolon; with no digits the result is 0.
std::int32_t CMTextToRichTextContext::readInteger()
{
    const bool negative = peek() == u'-';
    if (negative)
        ++mPos;
    std::int64_t value = 0;
    while (kodb::text::isDigit(peek())) {
        // Clamping at each digit keeps the 64-bit value from overflowing however long the number
        // is, while still admitting a full 32-bit colour.
        value = std::min<std::int64_t>(value * 10 + kodb::text::digitValue(peek()), 0xFFFFFFFFll);
        ++mPos;
    }
    if (peek() == u';')
        ++mPos;
    // Going through uint32 keeps the low 32 bits, so 4294967295 comes back as -1 and a caller that
    // masks bits still sees them all.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(negative ? -value : value));
}

// The one routine that reads the reals of codes: digit by digit, as the scanner does.
double CMTextToRichTextContext::readReal(bool& multiplier, bool takeDelimiter)
{
    const bool negative = peek() == u'-';
    if (negative)
        ++mPos;
    double value = 0.0;
    for (; kodb::text::isDigit(peek()); ++mPos)
        value = value * 10.0 + kodb::text::digitValue(peek());
    if (peek() == u'.') {
        ++mPos;
        // The divisor grows tenfold per digit: for 2.25x the value goes 2, 2.2, 2.25, and the x
        // then sets multiplier. Exponents are not recognised.
        double divisor = 1.0;
        for (; kodb::text::isDigit(peek()); ++mPos) {
            divisor *= 10.0;
            value += kodb::text::digitValue(peek()) / divisor;
        }
    }
    multiplier = peek() == u'x' || peek() == u'X';
    if (multiplier)
        ++mPos;
    if (takeDelimiter && peek() == u';')
        ++mPos;
    return negative ? -value : value;
}

// Leaves the position just past the next semicolon, or at the end of the text if there is none.
void CMTextToRichTextContext::skipToDelimiter()
{
    while (mPos < mText.size() && mText[mPos] != u';')
        ++mPos;
    if (mPos < mText.size())
        ++mPos;
}

// Takes a code such as \fArial|b1|i0|c0|p34; where the part before the first bar is the name and
// the rest are options in any order.
void CMTextToRichTextContext::readFontName()
{
    // A backslash in the name goes into the font table doubled, which rich text reads as one.
    std::u16string name;
    while (mPos < mText.size() && mText[mPos] != u'|' && mText[mPos] != u';') {
        if (mText[mPos] == kBackslash)
            name += kBackslash;
        name += mText[mPos++];
    }
    bool bold = false;
    bool italic = false;
    std::int32_t charSet = kDefaultCharSet;
    bool charSetGiven = false;
    std::int32_t pitchAndFamily = 0;
    // Bars and unknown characters match no branch and are stepped over one at a time; b0 and i0
    // pass the same way, leaving the flags false.
    while (mPos < mText.size() && mText[mPos] != u';') {
        const char16_t option = mText[mPos++];
        if (option == u'b' && peek() == u'1') {
            bold = true;
            ++mPos;
        } else if (option == u'i' && peek() == u'1') {
            italic = true;
            ++mPos;
        } else if (option == u'c' || option == u'p') {
            std::int64_t value = 0;
            // The digit limit and the clamp to the largest int32 together keep an overlong number
            // from overflowing.
            for (std::int32_t digits = 0; digits < kMostCharSetDigits && kodb::text::isDigit(peek()); ++digits)
                value = std::min<std::int64_t>(value * 10 + kodb::text::digitValue(mText[mPos++]), 0x7FFFFFFF);
            if (option == u'c') {
                charSet = static_cast<std::int32_t>(value);
                charSetGiven = true;
            } else {
                pitchAndFamily = static_cast<std::int32_t>(value);
            }
        }
    }
    if (mPos < mText.size())
        ++mPos;
    CFontInfoImp& catalogue = koFontInfo().imp();
    const std::u16string native = catalogue.TypefaceEnglishToNative(name);
    CFontInfoItem* item = nullptr;
    // A font that the catalogue knows brings its own character set, which overrides the one given
    // in the code.
    if (catalogue.FontInfoFromTypeFaceName(native, &item) && item)
        charSet = item->charSet();
    const std::int32_t font = FindOrAdd(native, charSet, pitchAndFamily);
    state().codePage = KoCodePage::CharSetToCodePage(charSetGiven || item ? charSet : kDefaultCharSet);
    // Both flags are written even when 0, because a font code without b1 or i1 must end bold or
    // italic left on by an earlier one.
    Append(u"\\f" + decimal(font) + u" \\b" + decimal(bold ? 1 : 0) + u" \\i" + decimal(italic ? 1 : 0) + u" ");
}

// Takes a code such as \Ftxt,big|c128; and has MapShapeFont supply the typeface that stands for
// the shape font and its big font.
void CMTextToRichTextContext::readFontFile()
{
    std::u16string file;
    std::u16string bigFont;
    std::u16string* name = &file;
    while (mPos < mText.size() && mText[mPos] != u'|' && mText[mPos] != u';') {
        // The comma itself is dropped and the characters after it collect in the big font's name.
        if (mText[mPos] == u',') {
            name = &bigFont;
            ++mPos;
            continue;
        }
        // A backslash makes the next character part of the name, even a comma, bar or semicolon.
        // Unlike in readFontName it is not kept.
        if (mText[mPos] == kBackslash && mPos + 1 < mText.size())
            ++mPos;
        *name += mText[mPos++];
    }
    std::int32_t charSet = 0;
    // The character set is read only when it is the first option; other options are passed over by
    // skipToDelimiter.
    if (peek() == u'|' && peek(1) == u'c') {
        mPos += 2;
        std::int64_t value = 0;
        for (std::int32_t digits = 0; digits < kMostCharSetDigits && kodb::text::isDigit(peek()); ++digits)
            value = std::min<std::int64_t>(value * 10 + kodb::text::digitValue(mText[mPos++]), 0x7FFFFFFF);
        charSet = static_cast<std::int32_t>(value);
    }
    skipToDelimiter();
    std::int32_t pitchAndFamily = 0;
    const std::u16string typeface = MapShapeFont(file, bigFont, pitchAndFamily);
    const std::int32_t font = FindOrAdd(typeface, charSet, pitchAndFamily);
    state().codePage = KoCodePage::CharSetToCodePage(charSet);
    Append(u"\\f" + decimal(font) + u" \\b0 \\i0 ");
}

void CMTextToRichTextContext::readHeight()
{
    bool multiplier = false;
    double value = readReal(multiplier, true);
    // A scaled stack, '{\H' multiplier 'x;\S' text ';}', keeps its scale with the stack rather than as a size.
    if (multiplier && peek() == kBackslash && peek(1) == u'S') {
        // Looks ahead without moving the position, stepping over escaped pairs so that an escaped
        // semicolon does not end the stack. Only a closing brace right after the semicolon makes
        // this a scaled stack.
        std::size_t end = mPos + 2;
        while (end < mText.size() && mText[end] != u';')
            end += mText[end] == kBackslash && end + 1 < mText.size() ? 2 : 1;
        if (end < mText.size() && end + 1 < mText.size() && mText[end + 1] == u'}') {
            // In {\H0.5x;\S1/2;} the scale becomes 50 and the current height is untouched; the
            // body loop goes on at \S. A percentage below 1 or too large for an int32 counts as
            // 100.
            const double percent = std::trunc(value * 100.0);
            mStackScale = percent > 0 && percent < std::numeric_limits<std::int32_t>::max()
                              ? static_cast<std::int32_t>(percent)
                              : 100;
            return;
        }
    }
    // Factors compound: from a height of 4, 0.5x gives 2 and a following 3x gives 6. The result
    // becomes the base for the next factor until the group closes.
    if (multiplier)
        value *= state().height;
    state().height = value;
    // Twips divided by 10 are half-points, rounded to the nearest: 480 twips give \fs48.
    const std::int32_t size = static_cast<std::int32_t>(std::lround(sizeTwips(value) / 10.0));
    // Outside all groups the size is written at once and replaces a waiting one; within a group it
    // waits for text.
    if (mStateIndex == 0) {
        writeWord(u"\\fs", size);
        mPendingSize = -1;
    } else {
        mPendingSize = size;
    }
}

double CMTextToRichTextContext::sizeTwips(double height) const
{
    if (mSettings.sizeHook)
        return mSettings.sizeHook(mSettings.hookContext, height, true);
    return mSizes.ToSize(height);
}

std::int32_t CMTextToRichTextContext::toTwips(double length) const
{
    if (mSettings.lengthHook)
        return mSettings.lengthHook(mSettings.hookContext, length, false);
    return mLengths.ToLength(length);
}

// Starts from the paragraph in force, so properties that the code does not mention keep their
// values.
void CMTextToRichTextContext::readParagraph()
{
    WriterParagraph paragraph = state().paragraph;
    bool relative = false;
    // An x option makes the lengths after it in this same code multiples of the settings' text
    // height, not of the current height: with a text height of 2, l3 is a left indent of 6 drawing
    // units before conversion.
    const auto length = [&]() {
        bool multiplier = false;
        const double value = readReal(multiplier, false);
        return toTwips(relative ? value * mSettings.textHeight : value);
    };
    // Tells a comma between two stops from one that ends the tab list. In tc6,r10 the r follows a
    // comma inside the list, so it is a right-aligned stop and not the right indent.
    const auto startsTab = [](char16_t c) {
        return kodb::text::isDigit(c) || c == u'-' || c == u'.' || c == u'c' || c == u'r' || c == u'd' || c == u'D' ||
               c == kMiddleDot || c == u'_';
    };
    // Also stops at a backslash, so that a code with no semicolon does not swallow the next one.
    // Commas between options fall to the default branch.
    while (mPos < mText.size() && mText[mPos] != u';' && mText[mPos] != kBackslash) {
        const char16_t option = mText[mPos++];
        switch (option) {
        case u'x': relative = true; break;
        case u'i': paragraph.firstIndent = length(); break;
        case u'l': paragraph.leftIndent = length(); break;
        case u'r': paragraph.rightIndent = length(); break;
        case u'b': paragraph.spaceBefore = length(); break;
        case u'a': paragraph.spaceAfter = length(); break;
        case u'q':
            paragraph.alignment = TextEditorParaAttributes::alignment_from_char(peek());
            if (mPos < mText.size())
                ++mPos;
            break;
        case u's': {
            paragraph.lineSpacingStyle = TextEditorParaAttributes::line_spacing_style_from_char(peek());
            if (mPos < mText.size())
                ++mPos;
            if (paragraph.lineSpacingStyle == 3) {
                bool multiplier = false;
                // A multiple is a plain factor that x does not affect: 1.5 gives 360.5, truncated
                // to 360.
                paragraph.lineSpacing = truncatedToInt(readReal(multiplier, false) * kTwipsPerLine + 0.5);
            } else if (paragraph.lineSpacingStyle != 0) {
                paragraph.lineSpacing = length();
            }
            break;
        }
        case u't': {
            // The stops listed replace the inherited ones instead of adding to them; tz therefore
            // leaves none.
            paragraph.tabs.clear();
            if (peek() == u'z') {
                ++mPos;
                break;
            }
            for (bool more = true; more;) {
                WriterTab tab;
                const char16_t kind = peek();
                if (kind == u'c' || kind == u'r' || kind == u'd') {
                    tab.kind = kind == u'c'   ? WriterTab::kCentre
                               : kind == u'r' ? WriterTab::kRight
                                              : WriterTab::kDecimal;
                    ++mPos;
                } else if (kind == u'D') {
                    tab.kind = WriterTab::kDecimalWithSeparator;
                    // Steps over the D and the separator character after it, which is not kept;
                    // min holds the position within the text when the code ends there.
                    mPos = std::min(mPos + 2, mText.size());
                }
                static constexpr char16_t kLeaders[] = {u'.', kMiddleDot, u'-', u'_'};
                for (std::int32_t leader = 0; leader < 4; ++leader) {
                    if (peek() == kLeaders[leader]) {
                        tab.leader = leader + 1;
                        ++mPos;
                        break;
                    }
                }
                tab.position = length();
                paragraph.addTab(tab);
                more = peek() == u',' && startsTab(peek(1));
                if (more)
                    ++mPos;
            }
            break;
        }
        default: break;
        }
    }
    if (peek() == u';')
        ++mPos;
    writeParagraph(paragraph);
}

// Writes the paragraph as a change from the one in force, which it then becomes.
void CMTextToRichTextContext::writeParagraph(WriterParagraph paragraph)
{
    // A reference into the state array that still shows the old values until the last statement
    // replaces them, so every comparison must come before it.
    const WriterParagraph& was = state().paragraph;
    const bool tabsDiffer = paragraph.tabs != was.tabs;
    // Tab stops in rich text add up, and only \pard removes old ones. As \pard resets every other
    // paragraph property too, all of them are then written again, changed or not. While nothing
    // has been written there are no stops to remove, and the differences suffice.
    const bool all = was.written && tabsDiffer;
    if (all)
        writeWord(u"\\pard");
    if (all || paragraph.firstIndent != was.firstIndent)
        writeWord(u"\\fi", paragraph.firstIndent);
    if (all || paragraph.leftIndent != was.leftIndent)
        writeWord(u"\\li", paragraph.leftIndent);
    if (all || paragraph.rightIndent != was.rightIndent)
        writeWord(u"\\ri", paragraph.rightIndent);
    if (all || paragraph.alignment != was.alignment) {
        static constexpr const char16_t* kAlignments[] = {u"\\ql", u"\\ql", u"\\qc", u"\\qr", u"\\qj", u"\\qd"};
        const std::int32_t a = paragraph.alignment >= 1 && paragraph.alignment <= 5 ? paragraph.alignment : 1;
        writeWord(kAlignments[a]);
    }
    if (all || paragraph.spaceBefore != was.spaceBefore)
        writeWord(u"\\sb", paragraph.spaceBefore);
    if (all || paragraph.spaceAfter != was.spaceAfter)
        writeWord(u"\\sa", paragraph.spaceAfter);
    if (all || paragraph.lineSpacingStyle != was.lineSpacingStyle || paragraph.lineSpacing != was.lineSpacing) {
        // The sign carries the meaning in rich text: \sl-240 is exactly 240 twips, \sl240 at least
        // that, and \slmult1 turns the number into 240ths of a line.
        switch (paragraph.lineSpacingStyle) {
        case 1: writeWord(u"\\sl-", paragraph.lineSpacing); break;
        case 2: writeWord(u"\\sl", paragraph.lineSpacing); break;
        case 3:
            writeWord(u"\\sl", paragraph.lineSpacing);
            writeWord(u"\\slmult1");
            break;
        default: writeWord(u"\\sl0"); break;
        }
    }
    if (all || tabsDiffer) {
        // Order matters: the alignment and leader words apply to the next \tx, so they precede it.
        // A left stop has no alignment word.
        for (const WriterTab& tab : paragraph.tabs) {
            if (tab.kind == WriterTab::kCentre)
                writeWord(u"\\tqc");
            else if (tab.kind == WriterTab::kRight)
                writeWord(u"\\tqr");
            else if (tab.kind == WriterTab::kDecimal || tab.kind == WriterTab::kDecimalWithSeparator)
                writeWord(u"\\tqdec");
            static constexpr const char16_t* kLeaderWords[] = {u"\\tldot", u"\\tlmdot", u"\\tlhyph", u"\\tlul"};
            if (tab.leader >= 1 && tab.leader <= 4)
                writeWord(kLeaderWords[tab.leader - 1]);
            writeWord(u"\\tx", tab.position);
        }
    }
    // Once true it stays true, also when a closing group gives back a paragraph from before
    // anything was written, because the output has had paragraph words by then.
    paragraph.written = was.written || all ||
                        !(paragraph.firstIndent == was.firstIndent && paragraph.leftIndent == was.leftIndent &&
                          paragraph.rightIndent == was.rightIndent && paragraph.alignment == was.alignment &&
                          paragraph.spaceBefore == was.spaceBefore && paragraph.spaceAfter == was.spaceAfter &&
                          paragraph.lineSpacingStyle == was.lineSpacingStyle &&
                          paragraph.lineSpacing == was.lineSpacing && !tabsDiffer);
    state().paragraph = paragraph;
}

void CMTextToRichTextContext::readStack()
{
    std::u16string text;
    bool stacked = false;
    while (mPos < mText.size() && mText[mPos] != u';') {
        const char16_t c = mText[mPos];
        // Seven characters make up the code: backslash, letter, plus sign and four digits, the
        // digits starting at offset 3.
        if (c == kBackslash && (peek(1) == u'U' || peek(1) == u'u') && peek(2) == u'+' && isXDigit(peek(3)) &&
            isXDigit(peek(4)) && isXDigit(peek(5)) && isXDigit(peek(6))) {
            text += u"\\u" + decimal(kodb::readHex4(mText.data() + mPos + 3)) + u"?";
            mPos += 7;
            continue;
        }
        // An escaped pair is copied whole, so an escaped semicolon does not end the stack and an
        // escaped separator does not count as one.
        if (c == kBackslash && mPos + 1 < mText.size()) {
            text += c;
            text += mText[mPos + 1];
            mPos += 2;
            continue;
        }
        stacked = stacked || c == u'/' || c == u'#' || c == u'^';
        text += c;
        ++mPos;
    }
    if (mPos < mText.size())
        ++mPos;
    writePendingSize();
    const std::int32_t scale = mStackScale;
    // The scale is used up even if no markers are written, so it cannot leak into a later stack.
    mStackScale = 100;
    if (!stacked) {
        Append(u"\\\\S");
        return;
    }
    if (mSettings.stackMarkers) {
        // With alignment 1 and scale 50, the stack 1/2 is written as {\dn1234
        // \\S<1,50>}1/2{\dn1234 \\s}. The braces confine \dn to the markers, so the stack's own
        // text keeps its position.
        Append(u"{\\dn1234 \\\\S<" + decimal(mStackAlignment) + u"," + decimal(scale) + u">}");
        Append(text);
        Append(u"{\\dn1234 \\\\s}");
    } else {
        Append(text);
    }
}

} // namespace dbmtexti

CMTextToRTF::CMTextToRTF() = default;

// Each call builds its own context, so nothing carries over between conversions. The result is
// empty when the text style's font cannot be read.
std::u16string CMTextToRTF::Convert(std::u16string_view contents) const
{
    return dbmtexti::CMTextToRichTextContext(*this, contents).Convert();
}
