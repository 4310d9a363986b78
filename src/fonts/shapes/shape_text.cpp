/*
 * Draws, measures and counts text in shape and unicode fonts, one character code at a time. shtext
 * picks the route: a unicode font without a big font handles the text itself, a count below -1
 * takes a fixed run, and other text goes through the raw or the cooked walk. Those walks send
 * codes to shdraw, or characters to shdrawUC, which picks the font that can show them.
 * shapeTextBox and shapeBox run the same drawing in a size-only mode between shpset and shpunset,
 * then read the extents. The size-only mode, the pen position and the open lines outlast single
 * calls, so the order of set-up, drawing and reset matters.
 */
#include "fonts/shape_text.h"

#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/unicode_font.h"
#include "foundation/strings/ascii_case.h"

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>

namespace kodb {

namespace {

/// The codes of "%%d", "%%p" and "%%c" in a shape font and in a unicode font.
constexpr std::uint16_t kSymbolShapes[3] = {256, 257, 258};
// Both arrays share one index, so their order must stay the same: index 0 is U+00B0 here and shape
// 256 above. drawSymbol and shdrawUC rely on it.
constexpr char16_t kSymbolCharacters[3] = {0x00B0, 0x00B1, 0x2205};

// A line is drawn when it closes, not when it opens, so only its starting pen position is kept.
// The start has meaning only while open is true.
struct LineState
{
    bool open = false;
    KoGePoint3d start;
};

// Thread rule: the over- and underline that the thread's text has open, each thread's own as the text engine's
// state is (fonts/shape_store.h).
thread_local LineState tOverline;
thread_local LineState tUnderline;

/// Closes an open overline or underline, drawing it at its offset below or above the text.
void closeLine(LineState& line, double dy)
{
    // Closing a line that is not open does nothing, which lets toggleOverUnderline(0) close both
    // without asking.
    if (!line.open)
        return;
    // The offset is given in the text's own units and goes through the shape transform before use.
    // Both ends get the same offset, so the whole line shifts by -0.15 along the text as well as
    // by dy across it.
    const KoGeVector3d offset = KoGeVector3d(-0.15, dy, 0).transformBy(shapeTransform());
    shapeLine(line.start + offset, getfontcurpos() + offset);
    line.open = false;
}

bool isHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

/// A character is a lead byte when the big font's code page does not already say it is not, and the fonts say so.
bool isLead(char16_t c)
{
    // Index 0 means there is no code page to ask. The table can only say no here; a yes still
    // needs shescp.
    const std::int32_t index = bigFontCodePage();
    if (index != 0) {
        const CodePageTable* table = codePageTable(KoCodePage::CodePageIndexToCodePage(index));
        if (table && table->isLeadByte(static_cast<std::uint8_t>(c)))
            return false;
    }
    return shescp(c);
}

// Returns 0 both when the code page has no table and when the table gives 0, so callers take 0 as
// "no code".
std::uint16_t encodeIn(std::uint32_t codePage, char16_t character)
{
    const CodePageTable* table = codePageTable(codePage);
    return table ? table->encode(character) : 0;
}

/// Draws a space so that its advance counts while measuring a horizontal text.
void drawSpace()
{
    if (sizeOnlyMode() == 1 && !shapeStyleState().vertical) {
        // The mode persists between calls, so it goes back to 1 straight after the space;
        // otherwise the characters that follow would be measured in mode 2.
        setSizeOnlyMode(2);
        (void)shdraw(u' ', false);
        setSizeOnlyMode(1);
        return;
    }
    (void)shdraw(u' ', false);
}

/// A character through the big font, when it has it.
bool drawThroughBigFont(char16_t c)
{
    // A user-defined character is drawn by its double-byte code at once, without asking
    // bigfont_find and even when the big font has no code page.
    std::uint16_t userDefined = 0;
    if (KoCodePage::DBCSForUserDefinedUnicode(userDefined, c) && userDefined != 0) {
        (void)shdraw(userDefined, false);
        return true;
    }
    const std::int32_t index = bigFontCodePage();
    if (index == 0)
        return false;
    const std::uint16_t code = encodeIn(KoCodePage::CodePageIndexToCodePage(index), c);
    // A code alone is not enough: the big font must hold it too. Otherwise false lets shdrawUC go
    // on to its other choices.
    if (code != 0 && bigfont_find(code)) {
        (void)shdraw(code, false);
        return true;
    }
    return false;
}

/// A character that the text font lacks, through a code page that gives it one byte the font has.
bool drawThroughCodePages(char16_t c)
{
    const std::uint32_t system = systemCodePage();
    const std::uint32_t own = KoCodePage::LanguageToCodePage(KoCodePage::LanguageFromUnicode(c, 0, 0));
    auto tryPage = [&](std::uint32_t codePage) {
        const std::uint16_t code = encodeIn(codePage, c);
        // Codes above 0xFF are refused, since the text font is searched here by single bytes. A
        // code of 0x8341 fails, while 0xE9 passes if the font has that shape.
        if (code == 0 || code > 0xFF || !shape_find(code))
            return false;
        (void)shdraw(code, false);
        return true;
    };
    // The system code page goes first, then the one for the character's language. The comparison
    // avoids trying the same page twice.
    if (tryPage(system) || (own != system && tryPage(own)))
        return true;
    // The remaining pages are tried in entry order and the first hit wins, so that order decides
    // which shape appears when several pages would fit.
    for (std::int32_t entry = 0; entry < KoCodePage::CodePageCount(); ++entry) {
        const std::uint32_t codePage = KoCodePage::CodePageEntry(entry);
        if (codePage != system && codePage != own && tryPage(codePage))
            return true;
    }
    return false;
}

/// Draws a percent-code symbol: the unicode font's character, or the shape font's shape.
void drawSymbol(int index)
{
    if (ufResident())
        (void)shdraw(kSymbolCharacters[index], true);
    else
        (void)shdraw(kSymbolShapes[index], false);
}

// With a big font loaded as well, this is false and the text takes the character walks below,
// where shdrawUC can choose between the two fonts.
bool unicodeMode()
{
    return ufResident() && !bfResident();
}

// A unicode font's glyphs are outlines of strokes: they draw unfilled and in a continuous line, whatever the
// entity's own settings, which come back afterwards.
class GlyphTraits
{
public:
    GlyphTraits()
    {
        // Only while drawing: a measure leaves the traits alone.
        KoGiWorldDraw* draw = sizeOnlyMode() == 0 ? shapeWorldDraw() : nullptr;
        // A null mTraits marks that nothing was saved, and the destructor then restores nothing.
        mTraits = draw ? &draw->subEntityTraits() : nullptr;
        if (!mTraits)
            return;
        mFill = mTraits->fillType();
        mLinetype = mTraits->lineTypeId();
        mTraits->setFillType(kKoGiFillNever);
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        // Without a host or a working database the linetype stays as it was; the fill type is
        // changed all the same.
        if (KoDbDatabase* database = host ? host->workingDatabase() : nullptr)
            mTraits->setLineType(database->continuousLinetype());
    }
    // A copy would put the saved traits back a second time, at the end of its own life.
    GlyphTraits(const GlyphTraits&) = delete;
    GlyphTraits& operator=(const GlyphTraits&) = delete;
    ~GlyphTraits()
    {
        if (!mTraits)
            return;
        mTraits->setFillType(mFill);
        mTraits->setLineType(mLinetype);
    }

private:
    KoGiSubEntityTraits* mTraits = nullptr;
    KoGiFillType mFill = kKoGiFillAlways;
    KoDbObjectId mLinetype;
};

std::int32_t unicodeFontText(const char16_t* text, bool draw, std::int32_t count, bool raw)
{
    // Must be a named object that lives to the end of the function, so that the traits stay
    // changed throughout drawText and return on both exits.
    const GlyphTraits traits;
    CShFont* font = shld().textFont.font.get();
    if (!font)
        return 0;
    return font->drawText(text, draw, count, raw);
}

// Takes exactly n characters and does not stop at a null, unlike the walks over a limit. A lead
// and its trail make one code: 0x83 and 0x41 give 0x8341. A lead that is last in the run, or
// stands before a null, is drawn by itself.
std::int32_t countedRun(const char16_t* text, bool draw, std::int32_t n)
{
    if (!draw)
        return n;
    for (std::int32_t i = 0; i < n; ++i) {
        if (i + 1 < n && text[i + 1] != 0 && isLead(text[i])) {
            (void)shdraw(static_cast<std::uint16_t>((text[i] << 8) | trailByte(text[i + 1])), false);
            ++i;
        } else {
            shdrawUC(text[i]);
        }
    }
    return n;
}

/// Whether a multibyte escape starts after the backslash at i and ends before the limit.
bool multibyteEscapeAt(const char16_t* text, std::size_t i, std::size_t limit)
{
    // The escape is eight characters long with its backslash, so i + 8 may equal the limit but not
    // pass it. Its four code digits start at i + 4, where the callers read them.
    return bfResident() && i + 8 <= limit && isMultibyteEscapeBody(text + i + 1);
}

// Percent codes and "\U+" escapes get no special treatment here. A multibyte escape or a lead and
// trail pair counts as one character. The count is returned only when not drawing; a drawing call
// returns 0.
std::int32_t rawText(const char16_t* text, bool draw, std::size_t limit)
{
    std::int32_t counted = 0;
    for (std::size_t i = 0; i < limit; ++i, ++counted) {
        const char16_t c = text[i];
        if (c == u'\\' && multibyteEscapeAt(text, i, limit)) {
            if (draw)
                (void)shdraw(static_cast<std::uint16_t>(readHex4(text + i + 4)), false);
            // Seven here and one from the loop step over the eight characters of the escape.
            i += 7;
        } else if (i + 1 < limit && isLead(c)) {
            if (draw)
                (void)shdraw(static_cast<std::uint16_t>((c << 8) | trailByte(text[i + 1])), false);
            ++i;
        } else if (draw) {
            shdrawUC(c);
        }
    }
    return draw ? 0 : counted;
}

// Returns the number of characters shown, whether it draws or not. Over- and underline codes and
// unknown percent codes are stepped over without being counted, so "%%uAB%%u" gives 2.
std::int32_t cookedText(const char16_t* text, bool draw, std::size_t limit)
{
    std::int32_t counted = 0;
    std::size_t i = 0;
    while (i < limit) {
        const char16_t c = text[i];
        if (c == u'%' && i + 1 < limit && text[i + 1] == u'%' && !isLead(c)) {
            // A "%%" with nothing after it ends the walk undrawn; break rather than return, so
            // that open lines are still closed below.
            if (i + 2 >= limit)
                break;
            // Only ASCII letters name codes, so folding ASCII is enough.
            const char16_t d = kodb::asciiUpper(text[i + 2]);
            // Moves past the code before looking at it, so an unknown one such as "%%x" vanishes
            // whole.
            i += 3;
            if (d == u'%') {
                if (draw)
                    (void)shdraw(u'%', false);
                ++counted;
            } else if (d == u'D' || d == u'P' || d == u'C') {
                if (draw)
                    drawSymbol(d == u'D' ? 0 : d == u'P' ? 1 : 2);
                ++counted;
            } else if (d == u'O' || d == u'U') {
                if (draw)
                    toggleOverUnderline(d);
            } else if (d >= u'0' && d <= u'9') {
                int value = d - u'0';
                // Takes at most three digits in all: "%%065" gives 65, and "%%1234" gives 123 and
                // leaves "4" as ordinary text.
                for (int more = 0; more < 2 && i < limit && text[i] >= u'0' && text[i] <= u'9'; ++more, ++i)
                    value = value * 10 + (text[i] - u'0');
                if (draw)
                    (void)shdraw(static_cast<std::uint16_t>(value), ufResident());
                ++counted;
            }
            continue;
        }
        if (c == u'\\' && multibyteEscapeAt(text, i, limit)) {
            if (draw)
                (void)shdraw(static_cast<std::uint16_t>(readHex4(text + i + 4)), false);
            i += 8;
            ++counted;
            continue;
        }
        // Seven characters, so "\U+0041" becomes the single code 0x41. The length test comes
        // before the look-ahead and keeps it inside the limit.
        if (c == u'\\' && !isLead(c) && i + 7 <= limit && (text[i + 1] == u'U' || text[i + 1] == u'u') &&
            text[i + 2] == u'+' && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) &&
            isHex(text[i + 6])) {
            if (draw)
                (void)shdraw(static_cast<std::uint16_t>(readHex4(text + i + 3)), ufResident());
            i += 7;
            ++counted;
            continue;
        }
        if (i + 1 < limit && isLead(c)) {
            if (draw)
                (void)shdraw(static_cast<std::uint16_t>((c << 8) | trailByte(text[i + 1])), false);
            i += 2;
        } else {
            if (draw)
                shdrawUC(c);
            ++i;
        }
        ++counted;
    }
    // Closes lines the text left open. It has to run while the pen still stands at the end of the
    // text, because closeLine draws up to the current position.
    toggleOverUnderline(0);
    return counted;
}

} // namespace

// Letter 0 closes both lines; 'O' toggles the overline and any other letter the underline, so
// callers must pass upper case. The second toggle draws the line from the stored start to the pen.
void toggleOverUnderline(char16_t letter)
{
    if (letter == 0) {
        closeLine(tOverline, 1.2);
        closeLine(tUnderline, -0.2);
        return;
    }
    LineState& line = letter == u'O' ? tOverline : tUnderline;
    if (line.open) {
        closeLine(line, letter == u'O' ? 1.2 : -0.2);
    } else {
        line.open = true;
        line.start = getfontcurpos();
    }
}

// Values up to 0xFF count as bytes already and pass unchanged. Wider characters are encoded in the
// system code page, and one without a code there comes back as it was.
std::uint16_t trailByte(char16_t character)
{
    if (character <= 0xFF)
        return character;
    const std::uint16_t code = encodeIn(systemCodePage(), character);
    if (code == 0)
        return character;
    return code > 0xFF ? static_cast<std::uint16_t>(code >> 8) : code;
}

void shdrawUC(char16_t c)
{
    const bool unicode = ufResident();
    const bool big = bfResident();
    CShFont* font = unicode ? shld().textFont.font.get() : nullptr;
    if (c == u' ') {
        drawSpace();
        return;
    }
    // These three symbols are looked up in the unicode font ahead of the big font, which could
    // otherwise claim them.
    if (font && (c == 0x2205 || c == 0x00B0 || c == 0x00B1) && font->hasGlyphCode(c)) {
        (void)shdraw(c, true);
        return;
    }
    if (big && drawThroughBigFont(c))
        return;
    if (!unicode) {
        for (int i = 0; i < 3; ++i)
            if (c == kSymbolCharacters[i]) {
                (void)shdraw(kSymbolShapes[i], false);
                return;
            }
    } else if (font && font->hasGlyphCode(c)) {
        (void)shdraw(c, true);
        return;
    }
    // Only non-ASCII characters that the shape font lacks under their own number get the code page
    // search.
    if (!unicode && c > 0x7F && !shape_find(c) && drawThroughCodePages(c))
        return;
    // Reached when neither font has the character: a question mark stands in for it, or a blank
    // for the wide space U+3000 when the big font has a code page.
    if (unicode && big) {
        (void)shdraw(c == 0x3000 && bigFontCodePage() != 0 ? u' ' : u'?', false);
        return;
    }
    (void)shdraw(c, unicode);
}

// A count of -1 means up to the null, zero or more means at most that many characters, and below
// -1 means a run of exactly ~count, so -6 gives 5. Returns -1 when a TrueType font is set and 0
// for null text.
std::int32_t shtext(const char16_t* text, bool draw, std::int32_t count, bool raw)
{
    if (tt_font_handle() != 0)
        return -1;
    if (!text)
        return 0;
    restartTracking(draw && count < -1);
    if (unicodeMode())
        return unicodeFontText(text, draw, count, raw);
    if (count < -1)
        return countedRun(text, draw, ~count);
    std::size_t limit = 0;
    // The null ends the text even when count is larger, so the walks never look beyond it.
    while (text[limit] != 0 && (count < 0 || limit < static_cast<std::size_t>(count)))
        ++limit;
    return raw ? rawText(text, draw, limit) : cookedText(text, draw, limit);
}

std::int32_t shapeTextBox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                          std::int32_t generationFlags, double widthFactor, double obliquingAngle,
                          KoGePoint2d& lowerLeft, KoGePoint2d& upperRight, KoGiWorldDraw* worldDraw)
{
    // Mode 2 makes pen-up moves count towards the box, mode 1 does not. It is set before shpset
    // and stays on until the extents are read.
    setSizeOnlyMode(penUpMode != 0 ? 2 : 1);
    const double origin[2] = {0.0, 0.0};
    (void)shpset(0.0, height, origin, widthFactor, obliquingAngle, generationFlags, nullptr, 0.0, worldDraw, 0,
                 nullptr);
    if (ufResident() && bfResident())
        setfontcurpos(KoGePoint3d(0, 0, 0));
    if (tt_font_handle() == 0)
        (void)shtext(text, true, count, raw);
    shpunset();
    getShxExtents(lowerLeft, upperRight);
    setSizeOnlyMode(0);
    // Crossed corners mean that nothing added to the extents, as with empty text. The test is
    // strict, so a flat box, such as that of a single horizontal stroke, is still valid.
    if (lowerLeft.x > upperRight.x || lowerLeft.y > upperRight.y) {
        lowerLeft = KoGePoint2d(0, 0);
        upperRight = KoGePoint2d(0, 0);
        return -1;
    }
    return 0;
}

// Measures one shape by its number, with no width change or slant, and without counting pen-up
// moves. When nothing was measured, both corners are set to the origin.
void shapeBox(std::uint16_t number, double height, KoGePoint2d& lowerLeft, KoGePoint2d& upperRight,
              KoGiWorldDraw* worldDraw)
{
    setSizeOnlyMode(1);
    const double origin[2] = {0.0, 0.0};
    (void)shpset(0.0, height, origin, 1.0, 0.0, 0, nullptr, 0.0, worldDraw, 0, nullptr);
    (void)shdraw(number, false);
    shpunset();
    getShxExtents(lowerLeft, upperRight);
    setSizeOnlyMode(0);
    if (lowerLeft.x > upperRight.x || lowerLeft.y > upperRight.y) {
        lowerLeft = KoGePoint2d(0, 0);
        upperRight = KoGePoint2d(0, 0);
    }
}

// Counts characters, not bytes, in text of the system code page: an escape or a lead and trail
// pair is one. "A\U+0041" gives 2 and sets hasUnicodeEscape.
std::int32_t mbCIFstrlen(const char* text, bool& hasUnicodeEscape, bool& hasMultibyteEscape)
{
    hasUnicodeEscape = false;
    hasMultibyteEscape = false;
    if (!text)
        return 0;
    const CodePageTable* table = codePageTable(systemCodePage());
    std::int32_t count = 0;
    for (std::size_t i = 0; text[i] != 0; ++count) {
        // The tests run left to right and stop at the first null, so a cut-off escape is never
        // read past its end; its backslash then counts as a plain character. The digits need only
        // be present, not hexadecimal.
        if (text[i] == '\\' && (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+' && text[i + 3] &&
            text[i + 4] && text[i + 5] && text[i + 6]) {
            hasUnicodeEscape = true;
            i += 7;
        } else if (text[i] == '\\' && (text[i + 1] == 'M' || text[i + 1] == 'm') && text[i + 2] == '+' && text[i + 3] &&
                   text[i + 4] && text[i + 5] && text[i + 6] && text[i + 7]) {
            hasMultibyteEscape = true;
            // This escape has one character more than the unicode one, hence eight.
            i += 8;
        } else if (table && table->isLeadByte(static_cast<std::uint8_t>(text[i])) && text[i + 1] != 0) {
            i += 2;
        } else {
            i += 1;
        }
    }
    return count;
}

} // namespace kodb
