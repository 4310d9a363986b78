/*
 * Maps rich text control words to the context methods that carry them out, and defines those
 * methods. Dispatch finds the row for a word and calls its method with the word's number. Words
 * for character format only change `current`; their MText codes are written when writeText puts
 * out the next text. Words for tables, skipped groups and binary data move mPos past what they
 * consume, and the reader goes on from there. The modes and the code page set here steer how the
 * reader treats the characters that follow.
 */
#include "text/markup/rtf_reader.h"

#include <kodb/foundation/strings/code_page.h>

#include <algorithm>
#include <array>

namespace dbmtexti {

namespace {

using Operation = void (CRichTextToMTextContext::*)(std::int32_t);

struct ControlWordRow
{
    std::u16string_view word;
    Operation operation;
};

using C = CRichTextToMTextContext;

// The control words that the reader knows, looked up in this order. Rows that do nothing still consume their word;
// "rtf" has no operation at all.
constexpr std::array<ControlWordRow, 42> kControlWords = {{
    {u"par", &C::onParagraph},
    {u"plain", &C::onPlain},
    {u"f", &C::onFont},
    {u"cf", &C::onColour},
    {u"fs", &C::onFontSize},
    {u"b", &C::onBold},
    {u"i", &C::onItalic},
    {u"ul", &C::onUnderline},
    {u"ulnone", &C::onUnderlineNone},
    {u"tab", &C::onTab},
    {u"strike", &C::onStrike},
    {u"strikenone", &C::onStrikeNone},
    {u"fonttbl", &C::onFontTable},
    {u"deff", &C::onNothing},
    {u"colortbl", &C::onColourTable},
    {u"pard", &C::onParagraphDefaults},
    {u"line", &C::onLine},
    {u"emspace", &C::onEmSpace},
    {u"enspace", &C::onEnSpace},
    {u"emdash", &C::onEmDash},
    {u"endash", &C::onEnDash},
    {u"lquote", &C::onLeftQuote},
    {u"rquote", &C::onRightQuote},
    {u"ldblquote", &C::onLeftDoubleQuote},
    {u"rdblquote", &C::onRightDoubleQuote},
    {u"up", &C::onSuperscript},
    {u"dn", &C::onSubscript},
    {u"ansicpg", &C::onCodePage},
    {u"cpg", &C::onCodePage},
    {u"lang", &C::onNothing},
    {u"pntext", &C::onNumberingText},
    {u"u", &C::onUnicode},
    {u"listtext", &C::onNumberingText},
    {u"column", &C::onColumn},
    {u"info", &C::onSkipGroup},
    {u"stylesheet", &C::onSkipGroup},
    {u"field", &C::onNothing},
    {u"bin", &C::onBinary},
    {u"pict", &C::onSkipGroup},
    {u"fldrslt", &C::onNothing},
    {u"upr", &C::onNothing},
    {u"rtf", nullptr},
}};

constexpr std::int32_t kMarkerNumber = 1234;
constexpr std::int32_t kDefaultSuperscript = 6;

// A switch word without a number turns its attribute on: \b and \b1 give true, \b0 gives false.
bool isOn(std::int32_t number)
{
    return number == kNoParameter || number != 0;
}

} // namespace

// While a literal stack code is copied, the words in it are consumed and do nothing, except the superscript word
// that ends it.
bool CRichTextToMTextContext::Dispatch(std::u16string_view word, std::int32_t number)
{
    for (const ControlWordRow& row : kControlWords) {
        if (row.word != word)
            continue;
        if (row.operation && (!mStackMode || row.operation == &C::onSuperscript))
            (this->*row.operation)(number);
        // A word whose method is held back or null still counts as known. Otherwise readControl
        // would treat it as unknown and could skip the group behind it.
        return true;
    }
    return false;
}

// For words that must not count as unknown: in {\field{\fldrslt text}} readControl would otherwise
// drop the inner group as the argument of \field.
void CRichTextToMTextContext::onNothing(std::int32_t) {}

void CRichTextToMTextContext::onParagraph(std::int32_t)
{
    writeText(u"\\P");
}

// Goes back to font 0 and colour 0 of the document's tables, or to the base typeface and colour
// where a table has no such entry. The height comes from the base either way.
void CRichTextToMTextContext::onPlain(std::int32_t)
{
    if (const FontTableEntry* font = Entry(0)) {
        current.typeface = font->name;
        current.charSet = font->charSet;
        current.pitchAndFamily = font->pitchAndFamily;
    } else {
        current.typeface = base.typeface;
    }
    current.bold = current.italic = current.underline = current.overline = false;
    std::uint32_t colour = 0;
    if (Get(0, colour)) {
        current.colour = colour;
        current.colourIndex = IndexFromColour(colour);
    } else {
        current.colour = base.colour;
        current.colourIndex = base.colourIndex;
    }
    current.height = base.height;
    changed = true;
}

void CRichTextToMTextContext::onFont(std::int32_t number)
{
    selectFont(number);
}

// A number that GetIndexed does not find leaves the colour as it was. Index and colour change
// together because writeColourCode builds its codes from both.
void CRichTextToMTextContext::onColour(std::int32_t number)
{
    std::int32_t drawingIndex = 0;
    if (number == kNoParameter || !GetIndexed(number, drawingIndex))
        return;
    (void)Get(number, current.colour);
    current.colourIndex = drawingIndex;
    changed = true;
}

// The number counts half points of 10 twips each: \fs24 gives 240 twips, which is 12 points. A
// missing number or one below 1 brings the base height back.
void CRichTextToMTextContext::onFontSize(std::int32_t number)
{
    current.height = number == kNoParameter || number < 1 ? base.height : toValue(number * 10.0, true);
    changed = true;
}

void CRichTextToMTextContext::onBold(std::int32_t number)
{
    current.bold = isOn(number);
    changed = true;
}

void CRichTextToMTextContext::onItalic(std::int32_t number)
{
    current.italic = isOn(number);
    changed = true;
}

void CRichTextToMTextContext::onUnderline(std::int32_t number)
{
    current.underline = isOn(number);
    changed = true;
}

void CRichTextToMTextContext::onUnderlineNone(std::int32_t)
{
    current.underline = false;
    changed = true;
}

// Rich text's strike-through is shown as MText's overline, and back.
void CRichTextToMTextContext::onStrike(std::int32_t number)
{
    current.overline = isOn(number);
    changed = true;
}

void CRichTextToMTextContext::onStrikeNone(std::int32_t)
{
    current.overline = false;
    changed = true;
}

void CRichTextToMTextContext::onTab(std::int32_t)
{
    writeText(u'\t');
}

void CRichTextToMTextContext::onLine(std::int32_t)
{
    writeText(u'\n');
}

void CRichTextToMTextContext::onColumn(std::int32_t)
{
    writeText(u"\\N");
}

void CRichTextToMTextContext::onEmSpace(std::int32_t)
{
    writeText(u"  ");
}

void CRichTextToMTextContext::onEnSpace(std::int32_t)
{
    writeText(u" ");
}

void CRichTextToMTextContext::onEmDash(std::int32_t)
{
    writeText(mSettings.emDash);
}

void CRichTextToMTextContext::onEnDash(std::int32_t)
{
    writeText(mSettings.enDash);
}

void CRichTextToMTextContext::onLeftQuote(std::int32_t)
{
    writeText(mSettings.leftQuote);
}

void CRichTextToMTextContext::onRightQuote(std::int32_t)
{
    writeText(mSettings.rightQuote);
}

void CRichTextToMTextContext::onLeftDoubleQuote(std::int32_t)
{
    writeText(mSettings.leftDoubleQuote);
}

void CRichTextToMTextContext::onRightDoubleQuote(std::int32_t)
{
    writeText(mSettings.rightDoubleQuote);
}

void CRichTextToMTextContext::onSuperscript(std::int32_t number)
{
    const std::int32_t offset = number == kNoParameter ? kDefaultSuperscript : number;
    current.vertical = offset != 0 ? 2 : 1;
    mMarkerMode = false;
    mStackMode = false;
}

void CRichTextToMTextContext::onSubscript(std::int32_t number)
{
    if (number == kMarkerNumber) {
        mMarkerMode = true;
        return;
    }
    mMarkerMode = false;
    current.vertical = isOn(number) ? 0 : 1;
}

void CRichTextToMTextContext::onCodePage(std::int32_t number)
{
    if (number != kNoParameter && number > 0)
        mCodePage = static_cast<std::uint32_t>(number);
}

// The numbering text of a list item is written with its words applied; groups nested in it are left out.
void CRichTextToMTextContext::onNumberingText(std::int32_t)
{
    if (!mGroups.empty())
        mGroups.back().skipNested = true;
}

void CRichTextToMTextContext::onSkipGroup(std::int32_t)
{
    skipRestOfGroup();
}

void CRichTextToMTextContext::onBinary(std::int32_t number)
{
    if (number == kNoParameter || number <= 0)
        return;
    // mPos does not exceed the text length here, so the subtraction cannot wrap; \bin9 with 4
    // characters left moves 4.
    mPos += std::min(static_cast<std::size_t>(number), mRtf.size() - mPos);
}

// The character comes as a signed 16-bit number; the fallback character after it is for readers without Unicode.
void CRichTextToMTextContext::onUnicode(std::int32_t number)
{
    if (number == kNoParameter)
        return;
    // One fallback is passed over: a \' escape or a single plain character. Braces and other
    // controls are left for the reader, since swallowing a brace would upset the group nesting.
    if (mPos < mRtf.size()) {
        const char16_t next = mRtf[mPos];
        if (next == u'\\' && mPos + 1 < mRtf.size() && mRtf[mPos + 1] == u'\'') {
            char16_t fallback = 0;
            bool converted = false;
            (void)readHexCharacter(fallback, converted);
        } else if (next != u'{' && next != u'}' && next != u'\\') {
            ++mPos;
        }
    }
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // Negative numbers stand for the upper half of the range: -4064 becomes 61472, written as
    // \U+F020.
    const auto unit = static_cast<std::uint16_t>(number);
    std::u16string code = u"\\U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        code += kHex[(unit >> shift) & 0xF];
    writeText(code);
}

void CRichTextToMTextContext::onFontTable(std::int32_t)
{
    // The entries are the groups (or the ";"-ended runs) up to the "}" that ends the table.
    while (mPos < mRtf.size() && mRtf[mPos] != u'}') {
        const char16_t c = mRtf[mPos];
        if (c == u'{') {
            // The group is skipped first to find its end, then mPos goes back so that
            // readFontEntry reads inside it. Setting mPos to `close` afterwards holds wherever the
            // entry stopped.
            const std::size_t open = mPos;
            skipGroupFrom(open);
            const std::size_t close = mPos;
            mPos = open + 1;
            readFontEntry(close > open + 1 ? close - 1 : close);
            mPos = close;
        } else if (c == u'\\' && mPos + 1 < mRtf.size() && mRtf[mPos + 1] == u'f') {
            // The run ends behind its ";" but not past the "}" of the table. A "}" that is not
            // found gives npos, the largest value, so std::min ignores it.
            std::size_t end = mRtf.find(u';', mPos);
            end = std::min(end == std::u16string_view::npos ? mRtf.size() : end + 1, mRtf.find(u'}', mPos));
            readFontEntry(end);
            mPos = end;
        } else {
            ++mPos;
        }
    }
}

void CRichTextToMTextContext::onColourTable(std::int32_t)
{
    std::int32_t red = -1;
    std::int32_t green = -1;
    std::int32_t blue = -1;
    while (mPos < mRtf.size() && mRtf[mPos] != u'}') {
        const char16_t c = mRtf[mPos];
        if (c == u';') {
            ++mPos;
            std::uint32_t colour = 0;
            // An entry with no component at all, such as the usual empty first one, takes the
            // colour of index 0.
            if (red < 0 && green < 0 && blue < 0) {
                colour = ColourFromIndex(0);
            } else {
                const auto component = [](std::int32_t v) {
                    return static_cast<std::uint32_t>(v < 0 ? 255 : v & 0xFF);
                };
                // Red is the lowest byte: \red255\green128\blue0 gives 0x0080FF. In a partly
                // filled entry a missing component counts as 255.
                colour = component(red) | component(green) << 8 | component(blue) << 16;
            }
            (void)Add(colour, true);
            red = green = blue = -1;
        } else if (c == u'\\' && mPos + 1 < mRtf.size() && mRtf[mPos + 1] >= u'a' && mRtf[mPos + 1] <= u'z') {
            const ControlWord control = readControlWord();
            const std::int32_t n = control.number == kNoParameter ? 0 : control.number;
            if (control.word == u"red")
                red = n;
            else if (control.word == u"green")
                green = n;
            else if (control.word == u"blue")
                blue = n;
        } else if (c == u'{') {
            skipGroupFrom(mPos);
        } else {
            mPos += c == u'\\' ? 2 : 1;
        }
    }
    // Stepping over an escape can pass the end, and later code takes substr(mPos), which throws
    // beyond it.
    mPos = std::min(mPos, mRtf.size());
}

// Reads ahead so that the paragraph code comes before the text. The reader then meets the same
// words again, and those without a row in the table write nothing.
void CRichTextToMTextContext::onParagraphDefaults(std::int32_t)
{
    writeParagraphCode(readParagraphWords());
}

} // namespace dbmtexti
