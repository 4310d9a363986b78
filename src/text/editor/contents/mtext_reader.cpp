#include "text/editor/mtext_reader.h"

#include "fonts/shape_store.h"
#include "text/editor/char_classes.h"
#include "text/editor/character_conversions.h"
#include "text/editor/editor_find.h"
#include "text/editor/stack_text.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/text_editor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;
using State = TextEditorInputState;

constexpr double kDegree = std::numbers::pi / 180.0;
// The character set of symbol faces: it names no language.
constexpr std::int32_t kSymbolCharSet = 2;

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// Walks contents one reading at a time; every step checks the end before it looks.
class Reader
{
public:
    Reader(TextEditor& editor, std::u16string_view text, State& state) : mEd(editor), mText(text), mSt(state) {}

    /// Single-line text: no codes and no groups; CR, LF and CR LF end paragraphs.
    void runText()
    {
        while (mAt < mText.size()) {
            const char16_t c = mText[mAt];
            if (c == u'\n') {
                ++mAt;
                input(marks::kLineFeed);
            } else if (c == u'\r') {
                ++mAt;
                if (at(0) == u'\n')
                    ++mAt;
                input(marks::kParagraphEnd);
            } else {
                textStep();
            }
        }
    }

    void run()
    {
        while (mAt < mText.size()) {
            const char16_t c = mText[mAt];
            if (c == u'\n') {
                ++mAt;
                mSt.needs(2);
                if (mSt.flags & State::kCodeText)
                    mSt.pending += c;
                else
                    input(marks::kLineFeed);
            } else if (c == u'\r') {
                ++mAt;
                if (mSt.flags & State::kCodeText)
                    mSt.pending += c;
            } else if (c == u'\\' && at(1) != 0 && code()) {
                continue;
            } else if (c == u'{') {
                ++mAt;
                openGroup();
            } else if (c == u'}') {
                ++mAt;
                closeGroup();
            } else {
                textStep();
            }
        }
    }

private:
    char16_t at(std::size_t ahead) const { return mAt + ahead < mText.size() ? mText[mAt + ahead] : char16_t(0); }

    Attr& level() { return mSt.current(); }

    // Numbers.

    /// A real as the real scanner reads it, then an optional x (relative) and an optional ";".
    double readReal(bool& relative)
    {
        const std::size_t start = mAt;
        std::string digits;
        if (at(0) == u'-' || at(0) == u'+')
            digits += static_cast<char>(mText[mAt++]);
        while (isDigit(at(0)))
            digits += static_cast<char>(mText[mAt++]);
        if (at(0) == u'.') {
            digits += static_cast<char>(mText[mAt++]);
            while (isDigit(at(0)))
                digits += static_cast<char>(mText[mAt++]);
        }
        if ((at(0) == u'e' || at(0) == u'E') &&
            (isDigit(at(1)) || ((at(1) == u'-' || at(1) == u'+') && isDigit(at(2))))) {
            digits += 'e';
            ++mAt;
            if (!isDigit(at(0)))
                digits += static_cast<char>(mText[mAt++]);
            while (isDigit(at(0)))
                digits += static_cast<char>(mText[mAt++]);
        }
        relative = at(0) == u'x' || at(0) == u'X';
        if (relative)
            ++mAt;
        if (at(0) == u';')
            ++mAt;
        if (mAt == start)
            return 0.0;
        const double value = std::strtod(digits.c_str(), nullptr);
        return std::isfinite(value) ? value : 0.0;
    }

    std::int32_t readInteger()
    {
        if (mAt > mText.size())
            return 0;
        const char16_t* start = mText.data() + mAt;
        const char16_t* position = start;
        const std::int32_t value = read_signed_integer(position, mText.data() + mText.size());
        mAt += static_cast<std::size_t>(position - start);
        return value;
    }

    /// The text of a code up to ";" (or the end), copied as written in code-text mode.
    void copyCode(std::size_t from) { appendCodeText(mText.substr(from, mAt - from), textCodePage()); }

    /// Text copied in code-text mode; from multibyte contents its bytes are decoded in the code page.
    void appendCodeText(std::u16string_view text, std::uint32_t codePage)
    {
        if (!(mSt.flags & State::kFromMultibyte)) {
            mSt.pending.append(text);
            return;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<std::uint8_t>(text[i]);
            char16_t pair = 0;
            if (i + 1 < text.size() && read_doublebyte(byte, static_cast<std::uint8_t>(text[i + 1]), pair, codePage)) {
                mSt.pending += pair;
                ++i;
            } else {
                mSt.pending += read_raw_character(byte, codePage);
            }
        }
    }

    /// The code page of the current level's language.
    std::uint32_t languageCodePage()
    {
        const std::uint16_t language = level().language;
        const std::uint32_t page = language != 0 ? KoCodePage::LanguageToCodePage(language) : 0;
        return page != 0 ? page : kodb::systemCodePage();
    }

    /// The code page of multibyte text: the state's own while the bottom level's font and language are in force
    /// (and the font may fall back), else that of the level's language.
    std::uint32_t textCodePage()
    {
        const Attr& a = level();
        const Attr& bottom = mSt.levels[0];
        if (!(mSt.flags & State::kNoFontFallback) && a.fontIndex == bottom.fontIndex && a.language == bottom.language)
            return mSt.codePage != 0 ? mSt.codePage : kodb::systemCodePage();
        return languageCodePage();
    }

    // Codes.

    bool code()
    {
        const std::size_t from = mAt;
        const char16_t letter = at(1);
        const bool codeText = (mSt.flags & State::kCodeText) != 0;
        const TextEditor::Support& s = mEd.support();
        switch (letter) {
        case u'P':
        case u'N': breakCode(letter, from); return true;
        case u'~':
            mAt += 2;
            if (codeText)
                copyCode(from);
            else
                input(s.advanced ? TextEditor::kNonBreakSpaceCode : u' ');
            return true;
        case u'A': {
            mAt += 2;
            const std::int32_t v = readInteger();
            if (codeText)
                copyCode(from);
            else if (s.advanced) {
                flush();
                level().flowAlignment = static_cast<std::uint16_t>(v);
            }
            return true;
        }
        case u'B':
        case u'b':
        case u'I':
        case u'i':
        case u'G':
            mAt += 2;
            if (codeText)
                copyCode(from);
            return true;
        case u'C':
        case u'c': colorCode(letter, from); return true;
        case u'F':
        case u'f':
            mAt += 2;
            fontCode(letter == u'f', from);
            return true;
        case u'H':
        case u'W':
        case u'T':
        case u'Q': {
            mAt += 2;
            bool relative = false;
            const double v = readReal(relative);
            if (codeText)
                copyCode(from);
            else if (s.advanced)
                realCode(letter, v, relative);
            return true;
        }
        case u'L':
        case u'l':
        case u'O':
        case u'o': lineCode(letter, from); return true;
        case u'p':
            mAt += 2;
            paragraphCode(from);
            return true;
        case u'S':
            mAt += 2;
            stackCode(from);
            return true;
        case u'X': return dimensionBreakCode(from);
        default: return false;
        }
    }

    /// "\P" ends the paragraph, "\N" the column; the paragraph's values stay with the line.
    void breakCode(char16_t letter, std::size_t from)
    {
        mAt += 2;
        if (letter == u'N')
            mSt.needs(4);
        if (mSt.flags & State::kCodeText) {
            copyCode(from);
            return;
        }
        applyParagraph();
        const std::int32_t kept = currentLine().paraIndex;
        input(letter == u'P' ? marks::kParagraphEnd : marks::kColumnBreak);
        currentLine().paraIndex = kept;
    }

    /// "\C" gives a colour by its index, "\c" by its red, green and blue bytes.
    void colorCode(char16_t letter, std::size_t from)
    {
        mAt += 2;
        const std::int32_t v = readInteger();
        if (letter == u'c')
            mSt.needs(2);
        if (mSt.flags & State::kCodeText) {
            copyCode(from);
            return;
        }
        if (!mEd.support().advanced)
            return;
        flush();
        KoCmColor color;
        if (letter == u'C') {
            static_cast<void>(color.setColorIndex(static_cast<std::uint16_t>(v & 0xFFFF)));
            level().colorIndex =
                static_cast<std::uint16_t>(mEd.color_index_from_color(color, static_cast<std::int32_t>(v & 0xFFFF)));
            mSt.lastColorIndex = static_cast<std::int32_t>(v & 0xFFFF);
        } else {
            static_cast<void>(color.setRGB(static_cast<std::uint8_t>(v & 0xFF),
                                           static_cast<std::uint8_t>((v >> 8) & 0xFF),
                                           static_cast<std::uint8_t>((v >> 16) & 0xFF)));
            // The index of the last colour code stays with a true colour that follows it, so that a writer for
            // a version without true colours still has the colour the text was given.
            level().colorIndex = static_cast<std::uint16_t>(mEd.color_index_from_color(color, mSt.lastColorIndex));
        }
    }

    /// "\L" and "\O" switch the underline and overline on, "\l" and "\o" off.
    void lineCode(char16_t letter, std::size_t from)
    {
        mAt += 2;
        if (mSt.flags & State::kCodeText) {
            copyCode(from);
        } else if (mEd.support().simple) {
            flush();
            level().setFlag(letter == u'L' || letter == u'l' ? Attr::kUnderlineFlag : Attr::kOverlineFlag,
                            letter == u'L' || letter == u'O');
        }
    }

    /// "\X", once in a multi-line dimension text, breaks it; elsewhere it is no code.
    bool dimensionBreakCode(std::size_t from)
    {
        const TextEditor::Support& s = mEd.support();
        if (!s.dimension || mDimensionBreakSeen || !s.multiline)
            return false;
        mAt += 2;
        mDimensionBreakSeen = true;
        if (mSt.flags & State::kCodeText)
            copyCode(from);
        else
            input(marks::kDimensionBreak);
        return true;
    }

    void realCode(char16_t letter, double v, bool relative)
    {
        flush();
        Attr& a = level();
        switch (letter) {
        case u'H': {
            if (v <= 0.0)
                return;
            const double before = a.height;
            a.height = relative ? before * v : v;
            mSt.heightRatio = relative ? v : v / before;
            break;
        }
        case u'W':
            a.widthFactor =
                std::clamp(relative ? a.widthFactor * v : v, TextEditor::kMinWidthScale, TextEditor::kMaxWidthScale);
            break;
        case u'T':
            a.trackingFactor = std::clamp(relative ? a.trackingFactor * v : v, TextEditor::kMinTrackingFactor,
                                          TextEditor::kMaxTrackingFactor);
            break;
        case u'Q': {
            // A relative slant multiplies the current one; both forms end within 85 degrees either way.
            const double angle = relative ? a.obliqueAngle * v : TextEditor::normalize_oblique_angle(v * kDegree);
            a.obliqueAngle =
                std::clamp(angle, TextEditor::kMinObliqueAngle * kDegree, TextEditor::kMaxObliqueAngle * kDegree);
            break;
        }
        default: break;
        }
    }

    /// One character of a font name: escapes resolve, a failed M+ sequence gives the backslash alone.
    char16_t fontNameChar()
    {
        const char16_t c = mText[mAt];
        char16_t pair = 0;
        if ((mSt.flags & State::kFromMultibyte) && mAt + 1 < mText.size() &&
            read_doublebyte(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(mText[mAt + 1]), pair,
                            textCodePage())) {
            // The trail byte may look like a backslash or a separator: the pair is one character.
            mAt += 2;
            return pair;
        }
        char16_t coded = 0;
        if (const std::size_t length = c == u'\\' ? characterCode(mAt, coded) : 0; length != 0) {
            mAt += length;
            return coded;
        }
        ++mAt;
        return c;
    }

    void fontCode(bool outline, std::size_t from)
    {
        std::u16string name, bigFont;
        std::u16string* target = &name;
        bool bold = false, italic = false;
        std::int32_t charset = 0, pitch = 0;
        bool charsetGiven = false;
        bool inOptions = false;
        while (mAt < mText.size() && mText[mAt] != u';') {
            if (inOptions) {
                const char16_t option = mText[mAt++];
                // The digits go into 32 bits that wrap, as the scanner of contents reads them.
                std::uint32_t digitsValue = 0;
                std::int32_t digits = 0;
                while (isDigit(at(0)) && digits < 16) {
                    digitsValue = digitsValue * 10u + static_cast<std::uint32_t>(mText[mAt++] - u'0');
                    ++digits;
                }
                const auto value = static_cast<std::int32_t>(digitsValue);
                if (option == u'b')
                    bold = value != 0;
                else if (option == u'i')
                    italic = value != 0;
                else if (option == u'c') {
                    charset = value;
                    charsetGiven = true;
                } else if (option == u'p')
                    pitch = value;
                if (at(0) == u'|')
                    ++mAt;
                continue;
            }
            if (mText[mAt] == u'|') {
                ++mAt;
                inOptions = true;
                continue;
            }
            if (!outline && mText[mAt] == u',' && target == &name) {
                ++mAt;
                target = &bigFont;
                continue;
            }
            *target += fontNameChar();
        }
        if (mAt < mText.size())
            ++mAt;
        if (mSt.flags & State::kCodeText) {
            copyCode(from);
            // Escapes for a code page, and the decoding of multibyte text, depend on the font and language in
            // force.
            if (mSt.flags & (State::kForMultibyte | State::kFromMultibyte)) {
                Attr& a = level();
                if (outline) {
                    a.fontIndex = static_cast<std::uint16_t>(
                        TextEditor::font_index_from_truetype_name(name, bold, italic, charset, pitch));
                    if (charset != 0 && charset != kSymbolCharSet)
                        a.language = KoCodePage::CharSetToLanguage(charset);
                } else {
                    a.fontIndex = static_cast<std::uint16_t>(TextEditor::fontIndexFromShx(name, bigFont));
                }
            }
            return;
        }
        if (!mEd.support().advanced)
            return;
        flush();
        Attr& a = level();
        if (outline) {
            a.fontIndex = static_cast<std::uint16_t>(
                TextEditor::font_index_from_truetype_name(name, bold, italic, charset, pitch));
            a.setFlag(Attr::kBoldFlag, bold);
            a.setFlag(Attr::kItalicFlag, italic);
        } else {
            a.fontIndex = static_cast<std::uint16_t>(TextEditor::fontIndexFromShx(name, bigFont));
            a.setFlag(Attr::kBoldFlag | Attr::kItalicFlag, false);
            if (!charsetGiven && mEd.font_bigfont_language(a) != 0)
                a.language = mEd.font_bigfont_language(a);
        }
        // A character set given, 0 included, is the run's language; the symbol set, which names no language, counts
        // as the first. The font keeps the set it was named with, which is written back with it.
        if (charsetGiven)
            a.language = KoCodePage::CharSetToLanguage(charset == kSymbolCharSet ? 0 : charset);
    }

    /// Reads a value of a paragraph item: a real, with x relative to the text height.
    double paragraphValue(bool scaleByHeight)
    {
        bool relative = false;
        const std::size_t start = mAt;
        std::string digits;
        if (at(0) == u'-' || at(0) == u'+')
            digits += static_cast<char>(mText[mAt++]);
        while (isDigit(at(0)) || at(0) == u'.')
            digits += static_cast<char>(mText[mAt++]);
        if (at(0) == u'x' || at(0) == u'X') {
            relative = true;
            ++mAt;
            mSt.needs(4);
        }
        double value = mAt == start ? 0.0 : std::strtod(digits.c_str(), nullptr);
        if (!std::isfinite(value))
            value = 0.0;
        if (scaleByHeight && (relative || mSt.paragraphMultiplier))
            value *= mEd.text_height();
        return value;
    }

    void paragraphCode(std::size_t from)
    {
        const bool apply = mEd.support().paragraphs && !(mSt.flags & State::kCodeText);
        TextEditorParaAttributes p = mEd.para_attributes_from_index(mSt.pendingParaIndex);
        const double relativeFirst = p.firstIndent - p.leftIndent;
        bool firstGiven = false;
        while (mAt < mText.size() && mText[mAt] != u';') {
            const char16_t item = mText[mAt++];
            switch (item) {
            case u'x':
                mSt.paragraphMultiplier = true;
                mSt.needs(4);
                break;
            case u'i':
                p.firstIndent = paragraphValue(true);
                firstGiven = true;
                mSt.needs(2);
                break;
            case u'l':
                p.leftIndent = paragraphValue(true);
                mSt.needs(2);
                break;
            case u'r':
                p.rightIndent = paragraphValue(true);
                mSt.needs(4);
                break;
            case u'b':
            case u'a': {
                const double v = paragraphValue(false);
                const double clamped = std::clamp(v, TextEditor::kMinSpacingFactor, TextEditor::kMaxSpacingFactor);
                const double value = mSt.paragraphMultiplier ? clamped * mEd.text_height() : clamped;
                (item == u'b' ? p.spaceBefore : p.spaceAfter) = value;
                mSt.needs(4);
                break;
            }
            case u'q':
                if (mAt < mText.size())
                    p.alignment =
                        static_cast<std::int16_t>(TextEditorParaAttributes::alignment_from_char(mText[mAt++]));
                mSt.needs(4);
                break;
            case u's':
                if (mAt < mText.size()) {
                    const char16_t kind = mText[mAt++];
                    p.lineSpacingStyle =
                        static_cast<std::int16_t>(TextEditorParaAttributes::line_spacing_style_from_char(kind));
                    p.lineSpacingFactor = 1.0;
                    if (kind != u'*') {
                        // Exact and least spacing are lengths, multiples of the text height like the others; the
                        // factor of multiple spacing is a factor.
                        const double v = std::clamp(paragraphValue(false), TextEditor::kMinSpacingFactor,
                                                    TextEditor::kMaxSpacingFactor);
                        const bool length = p.lineSpacingStyle != TextEditorParaAttributes::kMultiple;
                        p.lineSpacingFactor = length && mSt.paragraphMultiplier ? v * mEd.text_height() : v;
                    }
                }
                mSt.needs(4);
                break;
            case u't': tabsItem(p); break;
            default: break; // unknown items are skipped a character at a time
            }
            if (at(0) == u',')
                ++mAt;
        }
        if (mAt < mText.size())
            ++mAt;
        if (mSt.flags & State::kCodeText) {
            copyCode(from);
            return;
        }
        if (!apply)
            return;
        if (!firstGiven)
            p.firstIndent = p.leftIndent + relativeFirst;
        else
            p.firstIndent += p.leftIndent;
        mSt.pendingParaIndex = mEd.para_attributes_index_from_para_attributes(p);
    }

    void tabsItem(TextEditorParaAttributes& p)
    {
        if (at(0) == u'z') {
            ++mAt;
            p.tabs.reset();
            return;
        }
        p.tabs.reset();
        while (mAt < mText.size() && mText[mAt] != u';') {
            TextEditorParaTab tab;
            const char16_t c = mText[mAt];
            if (c == u'c' || c == u'r' || c == u'd') {
                tab.type = c == u'c'   ? TextEditorParaTab::kCenter
                           : c == u'r' ? TextEditorParaTab::kRight
                                       : TextEditorParaTab::kDecimal;
                ++mAt;
                mSt.needs(4);
            } else if (c == u'D' && mAt + 1 < mText.size()) {
                tab.type = TextEditorParaTab::kDecimal;
                tab.decimalChar = mText[mAt + 1];
                mAt += 2;
                mSt.needs(4);
            }
            const char16_t l = at(0);
            const char16_t leaders[] = u".\u00B7-_";
            for (std::uint16_t k = 0; k < 4; ++k)
                if (l == leaders[k]) {
                    tab.leader = static_cast<std::uint16_t>(k + 1);
                    ++mAt;
                    mSt.needs(4);
                    break;
                }
            const std::size_t before = mAt;
            tab.offset = paragraphValue(true);
            if (mAt == before && at(0) != u',') {
                ++mAt; // not a tab stop: skip the character
                continue;
            }
            static_cast<void>(p.tabs.add(tab, false));
            if (at(0) != u',')
                break;
            ++mAt;
            // A following item letter ends the list.
            const char16_t next = at(0);
            if (!(isDigit(next) || next == u'.' || next == u'-' || next == u'c' || next == u'r' || next == u'd' ||
                  next == u'D' || next == u'\u00B7' || next == u'_'))
                break;
        }
    }

    void stackCode(std::size_t from)
    {
        flush();
        StackText text;
        while (mAt < mText.size() && mText[mAt] != u';') {
            const char16_t c = mText[mAt];
            char16_t pair = 0;
            if ((mSt.flags & State::kFromMultibyte) && mAt + 1 < mText.size() &&
                read_doublebyte(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(mText[mAt + 1]), pair,
                                textCodePage())) {
                // A trail byte that looks like a backslash or a separator belongs to its character.
                text.append(pair, false);
                mAt += 2;
                continue;
            }
            if (c == u'\\' && mAt + 1 < mText.size()) {
                // A character given by its code stands for itself, as does the character after any other
                // backslash: a separator is then text of the top or the bottom, a backslash or a semicolon just
                // that character.
                char16_t coded = 0;
                const std::size_t length = characterCode(mAt, coded);
                text.append(length != 0 ? coded : mText[mAt + 1], true);
                mAt += length != 0 ? length : 2;
                continue;
            }
            if (const char16_t symbol = symbolCode(); symbol != 0) {
                text.append(symbol, false);
                mAt += 3;
                continue;
            }
            text.append(c, false);
            ++mAt;
        }
        if (mAt < mText.size())
            ++mAt;
        const TextEditorStack stack = stack_from_text(text, 1.0, false);
        if (stack.type == TextEditorStack::kDiagonal)
            mSt.needs(2);
        else if (stack.type == TextEditorStack::kDecimal)
            mSt.needs(4);
        if (mSt.flags & State::kCodeText) {
            if (mSt.flags & State::kForMultibyte)
                copyPrepared(from);
            else
                copyCode(from);
            return;
        }
        if (!mEd.support().advanced) {
            mSt.pending += stack.top + u"/" + stack.bottom;
            return;
        }
        TextEditorStack scaled = stack;
        scaled.scale = std::clamp(mSt.heightRatio, TextEditor::kMinStackScale, TextEditor::kMaxStackScale);
        Attr& a = level();
        const double height = a.height;
        a.height = height / scaled.scale;
        a.stackIndex = static_cast<std::uint16_t>(mEd.stack_index_from_stack(scaled));
        mSt.pending = std::u16string(1, marks::kStack);
        flush();
        a.stackIndex = 0;
        a.height = height;
        mSt.flags |= State::kStackRead;
    }

    // Groups.

    void openGroup()
    {
        if (mSt.flags & State::kCodeText)
            mSt.pending += u'{';
        else
            flush();
        mSt.flags |= State::kGroupOpened;
        if (mSt.level + 1 < State::kMaxLevels) {
            mSt.levels[mSt.level + 1] = mSt.levels[mSt.level];
            ++mSt.level;
        }
    }

    void closeGroup()
    {
        if (mSt.flags & State::kCodeText) {
            mSt.pending += u'}';
        } else {
            mSt.flags |= State::kGroupClosing;
            flush();
            mSt.flags &= ~State::kGroupClosing;
        }
        if (mSt.level > mFloor)
            --mSt.level;
    }

    // Text.

    /// The length of the code of a character that starts at a backslash there, "\U+" and four hexadecimal digits
    /// or "\M+", a code-page digit and four, and in out its character; 0 when none starts there.
    std::size_t characterCode(std::size_t where, char16_t& out) const
    {
        const auto letter = [&](std::size_t i) { return where + i < mText.size() ? mText[where + i] : char16_t(0); };
        if ((letter(1) == u'U' || letter(1) == u'u') && letter(2) == u'+' && where + 7 <= mText.size()) {
            const std::int32_t v = readHex4(mText.data() + where + 3);
            if (v >= 0) {
                out = static_cast<char16_t>(v);
                return 7;
            }
        }
        if ((letter(1) == u'M' || letter(1) == u'm') && letter(2) == u'+' && multibyteSequence(where, out))
            return 8;
        return 0;
    }

    /// The mark of a symbol code ("%%c", "%%d" or "%%p" in either case) at the reading position; 0 for none.
    char16_t symbolCode() const
    {
        if (at(0) != u'%' || at(1) != u'%')
            return 0;
        const char16_t k = at(2);
        return (k == u'c' || k == u'C')   ? marks::kDiameter
               : (k == u'd' || k == u'D') ? marks::kDegree
               : (k == u'p' || k == u'P') ? marks::kPlusMinus
                                          : char16_t(0);
    }

    bool multibyteSequence(std::size_t where, char16_t& out) const
    {
        if (where + 8 > mText.size())
            return false;
        const std::uint32_t codePage = codePageOfEscapeDigit(mText[where + 3]);
        const std::int32_t code = readHex4(mText.data() + where + 4);
        if (codePage == 0 || code < 0)
            return false;
        // The code is read in the language of the code page that the digit names.
        out = mEd.process_double_byte(mSt.levels[mSt.level], static_cast<std::uint16_t>(code),
                                      KoCodePage::CodePageToLanguage(codePage));
        return out != 0;
    }

    void textStep()
    {
        if (!mEd.customs().empty() && !(mSt.flags & (State::kInCustomRun | State::kCodeText)) && customRun())
            return;
        const char16_t c = mText[mAt];
        if (c == u'\t') {
            ++mAt;
            input(u'\t');
            return;
        }
        if ((mSt.flags & State::kFields) && c == u'%' && at(1) == u'<' && field())
            return;
        if (mSt.flags & State::kFromMultibyte) {
            fromMultibyte(c);
            return;
        }
        if ((mSt.flags & State::kDimensionPlaceholders) && mEd.support().dimension && placeholder())
            return;
        if (c == u'%' && at(1) == u'%' && (mSt.flags & State::kPercentEscapes) && percentEscape())
            return;
        if (c == u'%' && at(1) == u'%') {
            if (const char16_t symbol = symbolCode(); symbol != 0) {
                // Code text keeps the code itself: the symbol's mark is the editor's, no file's.
                if (mSt.flags & State::kCodeText)
                    mSt.pending.append(mText.substr(mAt, 3));
                else
                    input(symbol);
                mAt += 3;
                return;
            }
        }
        if (c == u'\\') {
            if ((at(1) == u'U' || at(1) == u'u') && at(2) == u'+' && mAt + 7 <= mText.size()) {
                const std::int32_t v = readHex4(mText.data() + mAt + 3);
                if (v >= 0) {
                    if (mSt.flags & State::kCodeText)
                        mSt.pending.append(mText.substr(mAt, 7));
                    else
                        input(static_cast<char16_t>(v));
                    mAt += 7;
                    return;
                }
            }
            if ((at(1) == u'M' || at(1) == u'm') && at(2) == u'+') {
                char16_t converted = 0;
                if (multibyteSequence(mAt, converted)) {
                    if (mSt.flags & State::kCodeText) {
                        mSt.pending.append(mText.substr(mAt, 8));
                    } else {
                        // The character is in the language of the code page the sequence names.
                        mSt.codePageLanguage = KoCodePage::CodePageIndexToLanguage(mText[mAt + 3] - u'0');
                        input(converted);
                        mSt.codePageLanguage = 0;
                    }
                    mAt += 8;
                    return;
                }
            }
            if ((mSt.flags & State::kBackslashEscapes) && (at(1) == u'\\' || at(1) == u'{' || at(1) == u'}')) {
                if (mSt.flags & State::kCodeText)
                    mSt.pending.append(mText.substr(mAt, 2));
                else
                    input(at(1));
                mAt += 2;
                return;
            }
        }
        if (mSt.flags & State::kForMultibyte) {
            prepared(c);
            return;
        }
        ++mAt;
        input(c);
    }

    /// A byte of the multibyte form that the text step reads as text.
    void fromMultibyte(char16_t c)
    {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::uint32_t page = textCodePage();
        ++mAt;
        if (bigFontEscape(byte)) {
            // The shape engine reads the escape's second byte as a code: it passes through the system code page.
            mSt.pending += c;
            if (mAt < mText.size())
                mSt.pending += read_raw_character(static_cast<std::uint8_t>(mText[mAt++]), kodb::systemCodePage());
            return;
        }
        char16_t pair = 0;
        if (mAt < mText.size() && read_doublebyte(byte, static_cast<std::uint8_t>(mText[mAt]), pair, page)) {
            ++mAt;
            mSt.pending += pair;
            return;
        }
        if (c != u'\\') {
            mSt.pending += read_raw_character(byte, page);
            return;
        }
        const std::size_t at0 = mAt - 1;
        if ((at(0) == u'U' || at(0) == u'u') && at(1) == u'+' && at0 + 7 <= mText.size()) {
            const std::int32_t v = readHex4(mText.data() + at0 + 3);
            if (v >= 0) {
                mSt.pending += static_cast<char16_t>(v);
                mAt = at0 + 7;
                return;
            }
        }
        if ((at(0) == u'M' || at(0) == u'm') && at(1) == u'+') {
            char16_t converted = 0;
            if (multibyteSequence(at0, converted)) {
                mSt.pending += converted;
                mAt = at0 + 8;
                return;
            }
            mSt.pending += c;
            return;
        }
        // An escape pair stays whole; a byte above ASCII after the backslash is text of its own.
        mSt.pending += c;
        if (at(0) != 0 && at(0) < 0x80)
            mSt.pending += mText[mAt++];
    }

    /// Whether the shape engine takes the byte as a big-font escape (a lead byte of the big font's code page is no
    /// escape).
    static bool bigFontEscape(std::uint8_t byte)
    {
        const std::int32_t index = kodb::bigFontCodePage();
        if (index != 0) {
            const CodePageTable* bigFontPage =
                codePageTable(codePageOfEscapeDigit(static_cast<char16_t>(u'0' + index)));
            if (bigFontPage && bigFontPage->isLeadByte(byte))
                return false;
        }
        return kodb::shescp(byte);
    }

    /// A character of contents prepared for a code page: ASCII as it is (a backslash with the ASCII character after
    /// it, so that an escape pair stays whole), others as the code page of their language and font can carry them.
    void prepared(char16_t c)
    {
        ++mAt;
        if (c < 0x80) {
            mSt.pending += c;
            if (c == u'\\' && at(0) != 0 && at(0) < 0x80)
                mSt.pending += mText[mAt++];
            return;
        }
        appendPrepared(c);
    }

    /// A code copied as written but for its characters that are not ASCII, which go as prepared().
    void copyPrepared(std::size_t from)
    {
        for (std::size_t i = from; i < mAt; ++i) {
            if (mText[i] < 0x80)
                mSt.pending += mText[i];
            else
                appendPrepared(mText[i]);
        }
    }

    /// A character that is not ASCII as the code page of its language and font can carry it: itself, the escape of
    /// its double-byte code page, or its Unicode escape.
    void appendPrepared(char16_t c)
    {
        const std::uint32_t systemPage = kodb::systemCodePage();
        const std::uint16_t systemLanguage = KoCodePage::CodePageToLanguage(systemPage);
        const Attr& a = level();
        const std::uint16_t language = a.language != 0 ? a.language : systemLanguage;
        const CodePageTable* own =
            codePageTable(language == systemLanguage ? systemPage : KoCodePage::LanguageToCodePage(language));
        const std::uint16_t code = own ? own->encode(c) : 0;
        if (code != 0 && language == systemLanguage) {
            mSt.pending += c;
            return;
        }
        char multibyte[9];
        if (code > 0xFF && !TextEditor::font_from_index(a.fontIndex).trueType &&
            KoCodePage::LanguageIsDoubleByte(language) && multibyteEscape(c, multibyte, own->codePage())) {
            for (const char* e = multibyte; *e; ++e)
                mSt.pending += static_cast<char16_t>(static_cast<unsigned char>(*e));
            return;
        }
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
        for (const char* e = escape; *e; ++e)
            mSt.pending += static_cast<char16_t>(*e);
    }

    /// The escapes of single-line text after "%%": the line toggles, a percent sign, a character by its code.
    bool percentEscape()
    {
        const char16_t k = at(2);
        if (k == u'u' || k == u'U' || k == u'o' || k == u'O') {
            flush();
            const std::uint8_t flag = (k == u'u' || k == u'U') ? Attr::kUnderlineFlag : Attr::kOverlineFlag;
            level().setFlag(flag, (level().flags & flag) == 0);
            mAt += 3;
            return true;
        }
        if (k == u'%') {
            mAt += 3;
            input(u'%');
            return true;
        }
        std::int32_t code = 0, digits = 0;
        while (digits < 3 && isDigit(at(2 + static_cast<std::size_t>(digits)))) {
            code = code * 10 + (at(2 + static_cast<std::size_t>(digits)) - u'0');
            ++digits;
        }
        // A code stands for its character only in a font that has it; otherwise the first "%" is text. Control
        // characters, which the writer gives by their codes, always read back.
        const bool control = code < 32 || (code >= 128 && code < 160);
        if (digits == 0 || code == 0 ||
            (!control &&
             !mEd.font_supports_language_and_character(level(), level().language, static_cast<char16_t>(code))))
            return false;
        mAt += 2 + static_cast<std::size_t>(digits);
        input(static_cast<char16_t>(code));
        return true;
    }

    /// The first "<>" and the first "[]" of dimension text become runs that show the measurement and the alternate
    /// one; later ones stay text.
    bool placeholder()
    {
        const std::int32_t kind = at(0) == u'<' && at(1) == u'>' ? 1 : at(0) == u'[' && at(1) == u']' ? 2 : 0;
        if (kind == 0)
            return false;
        mAt += 2;
        if (mPlaceholderSeen[kind - 1] || (mSt.flags & State::kCodeText)) {
            mSt.pending.append(TextEditor::dimension_placeholder(kind));
            return true;
        }
        mPlaceholderSeen[kind - 1] = true;
        flush();
        Attr& a = level();
        Attr shown = a;
        shown.overrideMask = 0;
        mEd.setPlaceholderAttributes(kind, shown);
        const std::uint8_t kept = a.flags;
        a.flags = static_cast<std::uint8_t>((a.flags & ~Attr::kPlaceholderKind) | (kind << 4));
        const std::u16string& value = mEd.dimension_string(kind);
        if (value.empty()) {
            mSt.pending = std::u16string(1, marks::kPlaceholder);
        } else {
            // The value is contents of its own, read with the attributes in force and no placeholders of its own.
            const std::uint32_t flags = mSt.flags;
            const std::size_t depth = mSt.level;
            mSt.flags &= ~State::kDimensionPlaceholders;
            Reader inner(mEd, value, mSt);
            inner.run();
            inner.flush();
            // Groups that the value leaves open close with it. Its characters fill a group opened before it, which
            // then needs no placeholder of its own.
            mSt.level = std::min(depth, mSt.level);
            mSt.flags = (flags & ~State::kGroupOpened) | (mSt.flags & State::kGroupOpened);
        }
        flush();
        level().flags =
            static_cast<std::uint8_t>((level().flags & ~Attr::kPlaceholderKind) | (kept & Attr::kPlaceholderKind));
        return true;
    }

    /// A custom run: the text from an entry's begin delimiter to its end delimiter, read with the codes it holds
    /// into characters of the entry's custom index. The editor learns the run's text with its delimiters and the
    /// look that the run gives its characters. False, consuming nothing, when no entry's run starts here.
    bool customRun()
    {
        const std::u16string_view rest = mText.substr(mAt);
        for (const TextEditorCustom& entry : mEd.customs()) {
            if (entry.index <= 0 || entry.beginDelimiter.empty() || !strings_equal(rest, entry.beginDelimiter))
                continue;
            const std::size_t inner = entry.beginDelimiter.size();
            const std::size_t end =
                entry.endDelimiter.empty() ? std::u16string_view::npos : rest.find(entry.endDelimiter, inner);
            if (end == std::u16string_view::npos && entry.endRequired)
                continue;
            const bool ended = end != std::u16string_view::npos;
            const std::size_t innerEnd = ended ? end : rest.size();
            const std::size_t after = ended ? end + entry.endDelimiter.size() : rest.size();
            if (entry.single && runExists(entry.index)) {
                mAt += after;
                return true;
            }
            mEd.set_custom_string(entry.index, std::u16string(rest.substr(0, after)) +
                                                   (ended ? std::u16string() : entry.endDelimiter));
            flush();
            const std::size_t depth = mSt.level;
            // The codes of the run give its own characters their look and nothing after it.
            const Attr kept = level();
            level().customIndex = static_cast<std::uint16_t>(entry.index);
            const Attr before = level();
            mSt.flags |= State::kInCustomRun;
            // A placeholder opens the run and another closes it, so that even an empty run holds its look.
            mSt.pending = std::u16string(1, marks::kPlaceholder);
            flush();
            Reader text(mEd, rest.substr(inner, innerEnd - inner), mSt);
            text.mFloor = depth;
            text.run();
            Attr look = level();
            look.set_override(before);
            mEd.set_custom_attributes(entry.index, look);
            flush();
            mSt.pending = std::u16string(1, marks::kPlaceholder);
            flush();
            mSt.flags &= ~State::kInCustomRun;
            // Groups that the run leaves open close with it.
            mSt.level = depth;
            level() = kept;
            mAt += after;
            return true;
        }
        return false;
    }

    bool runExists(std::int32_t index) const
    {
        for (const TextEditorLine& line : mEd.lines())
            for (const TextEditorCharCommand& command : line.commands)
                if (command.count > 0 && command.attributes.customIndex == index)
                    return true;
        return false;
    }

    /// A field from "%<" to its matching ">%", nested delimiters counted. False, consuming nothing, when the
    /// field never ends.
    bool field()
    {
        std::size_t i = mAt + 2;
        std::int32_t depth = 1;
        while (i + 1 < mText.size()) {
            if (mText[i] == u'%' && mText[i + 1] == u'<') {
                ++depth;
                i += 2;
            } else if (mText[i] == u'>' && mText[i + 1] == u'%') {
                if (--depth == 0)
                    break;
                i += 2;
            } else {
                ++i;
            }
        }
        if (depth != 0)
            return false;
        const std::u16string_view whole = mText.substr(mAt, i + 2 - mAt);
        mAt = i + 2;
        if (mSt.flags & State::kCodeText) {
            appendCodeText(whole, languageCodePage());
            return true;
        }
        mSt.needs(3);
        flush();
        // No evaluation is known here: the field shows its code as it stands, delimiters included.
        TextEditorField f;
        f.code = std::u16string(whole.substr(2, whole.size() - 4));
        f.text = std::u16string(whole);
        Attr& a = level();
        a.fieldIndex = static_cast<std::uint16_t>(mEd.field_index_from_field(f));
        mSt.pending.clear();
        // A field whose evaluated text is known shows it, line ends as breaks of its lines; the run keeps the code.
        if (const std::u16string* shown = mEd.fieldShownText(whole)) {
            for (const char16_t c : *shown)
                if (c == u'\n')
                    input(marks::kLineFeed);
                else if (c != u'\r')
                    mSt.pending += c;
            flush();
            a.fieldIndex = 0;
            return true;
        }
        // What the run shows is its code, a doubled backslash shown once.
        for (std::size_t k = 0; k < f.text.size(); ++k) {
            mSt.pending += f.text[k];
            if (f.text[k] == u'\\' && k + 1 < f.text.size() && f.text[k + 1] == u'\\')
                ++k;
        }
        flush();
        a.fieldIndex = 0;
        return true;
    }

    TextEditorLine& currentLine() { return mEd.lines().back(); }

    void input(char16_t c)
    {
        const TextEditor::Support& s = mEd.support();
        if (mSt.flags & State::kCodeText) {
            mSt.pending += c;
            return;
        }
        if (c == u'\t' && (!s.tabs || (mSt.flags & State::kRaw)))
            c = u' ';
        if (marks::isBreak(c)) {
            if (!s.multiline || (mSt.flags & State::kRaw))
                c = u' ';
            else if (!s.advanced)
                c = marks::kParagraphEnd;
        }
        if (mSt.flags & State::kRaw) {
            mSt.pending += c;
            return;
        }
        const bool neutral = c == u' ' || c == u'\t' || marks::isBreak(c);
        if (!neutral) {
            character(c);
            return;
        }
        // A space between runs of another font than the base's takes the font around it.
        const Attr& here = level();
        if (!(mSt.flags & State::kNoFontFallback) && differsFromBottom(here) && mSt.fontOverride != here.fontIndex) {
            flush();
            mSt.fontOverride = here.fontIndex;
            mSt.languageOverride = here.language;
        }
        if (!marks::isBreak(c)) {
            mSt.pending += c;
            // Long lines without breaks are cut at a space so that no line grows without bound.
            if ((c == u' ' || c == u'\t') && !mEd.zero_width() &&
                currentLine().length() + static_cast<std::int32_t>(mSt.pending.size()) >= 256) {
                flush();
                breakLine(LineStatus::kSoftWrap, 0);
            }
            return;
        }
        // The break is inserted at once; the font and language that the characters before it took go on after it.
        const auto fontOverride = mSt.fontOverride;
        const auto languageOverride = mSt.languageOverride;
        mSt.pending += c;
        flush();
        mSt.fontOverride = fontOverride;
        mSt.languageOverride = languageOverride;
        const LineStatus kind = c == marks::kLineFeed       ? LineStatus::kLineFeed
                                : c == marks::kParagraphEnd ? LineStatus::kParagraph
                                : c == marks::kColumnBreak  ? LineStatus::kColumn
                                                            : LineStatus::kDimension;
        breakLine(kind, c);
        if (c == marks::kDimensionBreak) {
            Attr& a = level();
            const Attr kept = a;
            a = mSt.base;
            a.overrideMask = kept.overrideMask;
            a.customIndex = kept.customIndex;
            a.flags =
                static_cast<std::uint8_t>((a.flags & ~Attr::kPlaceholderKind) | (kept.flags & Attr::kPlaceholderKind));
        }
    }

    bool differsFromBottom(const Attr& a) const
    {
        return a.fontIndex != mSt.levels[0].fontIndex || a.language != mSt.levels[0].language;
    }

    /// A character that is not a space or a break, in a font that shows it: its level's where that font has it,
    /// else one that the font questions choose.
    void character(char16_t c)
    {
        const Attr& here = level();
        const FontSearchPlace place{static_cast<std::int32_t>(mEd.lines().size()) - 1, currentLine().length()};
        if (!mEd.support().singleLine && chars::IsTarnkitSymbol(c)) {
            flush();
            Attr a = here;
            a.overrideMask = 0;
            a.language = mSt.codePageLanguage != 0 ? mSt.codePageLanguage : here.language;
            static_cast<void>(mEd.validate_font_and_language_for_tarnkit_symbol(a, c));
            if (a.fontIndex != here.fontIndex && !TextEditor::fontInstalled(a.fontIndex)) {
                a.fontIndex = here.fontIndex;
                a.language = mSt.codePageLanguage != 0 ? mSt.codePageLanguage : here.language;
            }
            a.symbolCode = c;
            currentLine().append(std::u16string(1, c), a);
            // The group shows the symbol: it needs no placeholder to keep its look.
            mSt.flags &= ~State::kGroupOpened;
            return;
        }
        Attr a = here;
        a.language = mSt.codePageLanguage != 0 ? mSt.codePageLanguage
                                               : KoCodePage::LanguageFromUnicode(c, here.language, here.language);
        if (mSt.codePageLanguage != 0 || (mSt.flags & State::kNoFontFallback) || !differsFromBottom(here))
            static_cast<void>(mEd.validate_font_and_language_for_character(a, c, place));
        else if (!mEd.font_supports_character(a, c))
            a.fontIndex = static_cast<std::uint16_t>(mEd.font_index_from_character(a, c, place));
        // A font that is only stood in for cannot be loaded: the character keeps the font and language of its run,
        // so that what is read does not follow the fonts of the machine.
        if (a.fontIndex != here.fontIndex && !TextEditor::fontInstalled(a.fontIndex)) {
            a.fontIndex = here.fontIndex;
            a.language = here.language;
        }
        const std::int32_t font = mSt.fontOverride >= 0 ? mSt.fontOverride : here.fontIndex;
        const std::uint16_t language = mSt.languageOverride != 0 ? mSt.languageOverride : here.language;
        if (a.fontIndex != font || a.language != language)
            flush();
        mSt.pending += c;
        mSt.fontOverride = a.fontIndex;
        mSt.languageOverride = a.language;
    }

    void breakLine(LineStatus kind, char16_t)
    {
        TextEditorLine& ended = currentLine();
        ended.endStatus = kind;
        TextEditorLine next;
        next.startStatus = kind;
        next.paraIndex = ended.paraIndex;
        mEd.lines().push_back(std::move(next));
        if (kind >= LineStatus::kParagraph)
            mSt.paragraphStartLine = mEd.lines().size() - 1;
    }

    void applyParagraph()
    {
        auto& lines = mEd.lines();
        for (std::size_t i = mSt.paragraphStartLine; i < lines.size(); ++i)
            lines[i].paraIndex = mSt.pendingParaIndex;
    }

public:
    void flush()
    {
        if (mSt.flags & State::kCodeText)
            return;
        if (mSt.flags & State::kGroupOpened) {
            if (!mSt.pending.empty())
                mSt.flags &= ~State::kGroupOpened;
            else if (mSt.flags & State::kGroupClosing) {
                mSt.pending = std::u16string(1, marks::kPlaceholder);
                mSt.flags &= ~State::kGroupOpened;
            }
        }
        if (!mSt.pending.empty()) {
            Attr a = mSt.current();
            a.overrideMask = 0;
            if (mSt.fontOverride >= 0)
                a.fontIndex = static_cast<std::uint16_t>(mSt.fontOverride);
            if (mSt.languageOverride != 0)
                a.language = mSt.languageOverride;
            currentLine().append(mSt.pending, a);
            mSt.pending.clear();
        }
        mSt.fontOverride = -1;
        mSt.languageOverride = 0;
    }

    void finish()
    {
        flush();
        // Dimension text holds each value once: in its placeholder run or in a stack that names it.
        // The alternate value is shown only with a measurement: without one its placeholder stays text.
        if ((mSt.flags & State::kDimensionPlaceholders) && mEd.support().dimension && !(mSt.flags & State::kCodeText)) {
            const bool primary = mEd.cleanup_dimensions_in_stacks(1, true);
            if (!primary)
                static_cast<void>(mEd.dropPlaceholderRun(2));
            const bool alternate = mEd.cleanup_dimensions_in_stacks(2, primary);
            // A dimension that shows alternate units shows them beside a measurement in a stack.
            if (primary && !alternate && mEd.dimalt_enabled() && !alternateAfterPrimaryRun())
                static_cast<void>(mEd.addAlternateToDimensionStack());
        }
        if (!(mSt.flags & State::kKeepPendingParagraph) && !(mSt.flags & State::kCodeText))
            applyParagraph();
    }

private:
    /// A dimension that shows alternate units and whose measurement is a run of the text: "[]" is read right after
    /// the run, in the run's look, so that the alternate value follows it. False when the measurement is no run.
    bool alternateAfterPrimaryRun()
    {
        std::int32_t line = -1, from = 0, to = 0;
        mEd.findPlaceholderRun(1, line, from, to);
        if (line < 0)
            return false;
        auto& lines = mEd.lines();
        // What follows the run waits aside while "[]" is read at the end of the text.
        std::vector<TextEditorLine> later(std::make_move_iterator(lines.begin() + line + 1),
                                          std::make_move_iterator(lines.end()));
        lines.resize(static_cast<std::size_t>(line) + 1);
        TextEditorLine& l = lines.back();
        const LineStatus endStatus = l.endStatus;
        std::vector<std::pair<char16_t, Attr>> tail;
        for (std::int32_t i = to; i < l.length(); ++i)
            tail.emplace_back(l.chars[static_cast<std::size_t>(i)], l.char_attributes(i));
        l.chars.resize(static_cast<std::size_t>(to));
        for (std::int32_t kept = 0, k = 0; k < static_cast<std::int32_t>(l.commands.size()); ++k) {
            TextEditorCharCommand& command = l.commands[static_cast<std::size_t>(k)];
            command.count = std::min(command.count, to - kept);
            kept += command.count;
        }
        std::erase_if(l.commands, [](const TextEditorCharCommand& c) { return c.count <= 0; });
        l.endStatus = LineStatus::kSoftWrap;

        const std::size_t depth = mSt.level;
        const Attr kept = mSt.current();
        Attr look = mEd.placeholderAttributes(1);
        look.overrideMask = kept.overrideMask;
        mSt.current() = look;
        const std::uint32_t flags = mSt.flags;
        mSt.flags = (flags | State::kDimensionPlaceholders) & ~(State::kGroupOpened | State::kGroupClosing);
        Reader inner(mEd, TextEditor::dimension_placeholder(2), mSt);
        inner.run();
        inner.flush();
        mSt.flags = flags;
        mSt.level = depth;
        mSt.current() = kept;

        TextEditorLine& back = lines.back();
        for (const auto& [c, a] : tail)
            back.append(std::u16string_view(&c, 1), a);
        back.endStatus = endStatus;
        for (TextEditorLine& moved : later)
            lines.push_back(std::move(moved));
        return true;
    }

    TextEditor& mEd;
    std::u16string_view mText;
    State& mSt;
    std::size_t mAt = 0;
    /// The level that no closing brace of this text goes below: a custom run's text closes only its own groups.
    std::size_t mFloor = 0;
    bool mDimensionBreakSeen = false;
    bool mPlaceholderSeen[2] = {false, false};
};

} // namespace

void read_mtext(TextEditor& editor, std::u16string_view contents, TextEditorInputState& state,
                const TextEditorCharAttributes* start)
{
    if (start) {
        state.levels[0] = *start;
        state.levels[0].overrideMask = TextEditorCharAttributes::kAll;
        state.level = 0;
        state.base = state.levels[0];
        state.flags |= TextEditorInputState::kFields | TextEditorInputState::kBackslashEscapes;
        state.paraIndex = state.pendingParaIndex = 0;
    } else {
        state.paraIndex = state.pendingParaIndex = editor.lines().back().paraIndex;
    }
    state.paragraphStartLine = editor.lines().size() - 1;
    Reader reader(editor, contents, state);
    reader.run();
    reader.finish();
}

void read_mtext(TextEditor& editor, std::u16string_view contents)
{
    TextEditorInputState state;
    read_mtext(editor, contents, state, &editor.initial_char_attributes());
}

void read_dtext(TextEditor& editor, std::u16string_view text)
{
    TextEditorInputState state;
    state.flags = TextEditorInputState::kFields | TextEditorInputState::kPercentEscapes |
                  TextEditorInputState::kNoDecorationsAtStart | TextEditorInputState::kNoFontFallback;
    state.levels[0] = editor.initial_char_attributes();
    state.levels[0].overrideMask = TextEditorCharAttributes::kAll;
    state.levels[0].setFlag(TextEditorCharAttributes::kUnderlineFlag | TextEditorCharAttributes::kOverlineFlag, false);
    state.base = state.levels[0];
    state.paragraphStartLine = editor.lines().size() - 1;
    Reader reader(editor, text, state);
    reader.runText();
    reader.flush();
}

void read_plain_text(TextEditor& editor, std::u16string_view text)
{
    read_plain_text(editor, text, TextEditorInputState::kFields | TextEditorInputState::kNoFontFallback);
}

void read_plain_text(TextEditor& editor, std::u16string_view text, std::uint32_t flags)
{
    TextEditorInputState state;
    state.flags = flags;
    if (editor.support().singleLine)
        state.flags |= TextEditorInputState::kPercentEscapes;
    state.levels[0] = editor.initial_char_attributes();
    state.levels[0].overrideMask = TextEditorCharAttributes::kAll;
    state.base = state.levels[0];
    state.paragraphStartLine = editor.lines().size() - 1;
    Reader reader(editor, text, state);
    reader.runText();
    reader.flush();
}

std::u16string prepare_for_multibyte_mtext(std::u16string_view contents, const TextEditorCharAttributes& initial)
{
    TextEditor editor{TextEditor::Support{}};
    editor.setInitialCharAttributes(initial);
    TextEditorInputState state;
    state.flags = TextEditorInputState::kCodeText | TextEditorInputState::kForMultibyte;
    read_mtext(editor, contents, state, &editor.initial_char_attributes());
    return state.pending;
}

void multibyte_to_unicode_mtext(TextEditor& editor, std::string_view contents, TextEditorInputState& state,
                                const TextEditorCharAttributes& start)
{
    // Each byte becomes one unit, so that the reader finds codes and groups where the multibyte form has them.
    std::u16string bytes(contents.size(), u'\0');
    for (std::size_t i = 0; i < contents.size(); ++i)
        bytes[i] = static_cast<char16_t>(static_cast<std::uint8_t>(contents[i]));
    state.flags |= TextEditorInputState::kCodeText | TextEditorInputState::kFromMultibyte;
    read_mtext(editor, bytes, state, &start);
}

char16_t read_raw_character(std::uint8_t byte, std::uint32_t codePage)
{
    if (byte < 0x80)
        return byte;
    const CodePageTable* page = codePageTable(codePage);
    if (page && page->isLeadByte(byte))
        return byte;
    const char in = static_cast<char>(byte);
    char16_t out[2] = {};
    if (MultiByteVUDToWideChar(codePage, mbflags::kFailOnInvalid, &in, 1, out, 2) == 1)
        return out[0];
    return byte;
}

bool read_doublebyte(std::uint8_t lead, std::uint8_t trail, char16_t& out, std::uint32_t codePage)
{
    const CodePageTable* page = codePageTable(codePage);
    if (!page || !page->isLeadByte(lead))
        return false;
    const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char16_t wide[2] = {};
    if (MultiByteVUDToWideChar(codePage, mbflags::kFailOnInvalid, in, 2, wide, 2) != 1)
        return false;
    out = wide[0];
    return true;
}

namespace {

bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Whether the contents hold nothing that a later version brought: no line feed, no field and of the codes only
// paragraph ends, hard spaces, escaped characters, characters by number and alignments (whose number holds no code).
// Most contents are of that kind, a dimension's among them, and they are told from the units alone; whatever else
// they hold is left to a reading.
bool holdsNoLaterCodes(std::u16string_view contents)
{
    const std::size_t n = contents.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = contents[i];
        if (c == u'\n' || (c == u'%' && i + 1 < n && contents[i + 1] == u'<'))
            return false;
        if (c != u'\\' || i + 1 == n)
            continue;
        const char16_t letter = contents[i + 1];
        if (letter == u'P' || letter == u'~' || letter == u'A' || letter == u'\\' || letter == u'{' || letter == u'}') {
            ++i;
        } else if (letter == u'U' || letter == u'u') {
            if (i + 6 >= n || contents[i + 2] != u'+' || !isHexDigit(contents[i + 3]) || !isHexDigit(contents[i + 4]) ||
                !isHexDigit(contents[i + 5]) || !isHexDigit(contents[i + 6]))
                return false;
            i += 6;
        } else if ((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')) {
            return false;
        }
    }
    return true;
}

} // namespace

std::int32_t version_from_mtext(std::u16string_view contents)
{
    if (holdsNoLaterCodes(contents))
        return 0;
    TextEditor scratch(TextEditor::Support{});
    TextEditorInputState state;
    read_mtext(scratch, contents, state, &scratch.initial_char_attributes());
    return state.version >= 4 ? 4 : state.version >= 2 ? 2 : 0;
}

} // namespace kodb::text
