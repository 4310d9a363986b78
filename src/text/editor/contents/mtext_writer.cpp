#include "text/editor/mtext_writer.h"

#include "foundation/strings/ascii_case.h"
#include "text/editor/char_classes.h"
#include "text/editor/character_conversions.h"

#include <kodb/text/editor/text_editor.h>

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;
using Out = TextEditorOutputState;

std::u16string widen(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

std::u16string command(char16_t letter, const std::u16string& value)
{
    std::u16string out = u"\\";
    out += letter;
    out += value;
    out += u';';
    return out;
}

std::u16string integer(std::int64_t v)
{
    return widen(std::to_string(v).c_str());
}

/// A length as "%0.5g", its last digit lowered where the nearest value would read back longer than the length
/// itself, so that what is read back never reaches further than what was written. A value already written at that
/// precision (or within the noise of a multiplication by the text height) reads back as it stands.
std::u16string valueNotAbove(double value)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0.5g", value);
    const double read = std::strtod(buffer, nullptr);
    if (!std::isfinite(value) || read == 0.0 || read - value <= std::fabs(value) * 1e-12)
        return widen(buffer);
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(read))) - 4.0);
    std::snprintf(buffer, sizeof buffer, "%0.5g", read - unit);
    return widen(buffer);
}

/// Whether a height written as a factor of another reads back as that other height: the factor is written to five
/// digits, so a height that differs from it only by rounding (a stack's height times its scale) comes back as it.
bool readsBackAs(double height, double other)
{
    return height == other || (other != 0.0 && format_value(height / other, false) == u"1");
}

/// A font file name as codes hold it: without folder and without the extension of a font file. Only those
/// extensions go, so that a name that holds a dot of its own ("t...", "my.font") is written as it was read and
/// does not lose a piece at every writing.
std::u16string bareFileName(std::u16string name)
{
    const std::size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot == 0)
        return name;
    const std::u16string_view extension = std::u16string_view(name).substr(dot);
    if (kodb::equalsAsciiNoCase(extension, u".shx") || kodb::equalsAsciiNoCase(extension, u".ttf") ||
        kodb::equalsAsciiNoCase(extension, u".ttc"))
        name.erase(dot);
    return name;
}

// From this version on a run's language has a code of its own; before it the language travels in the font code
// as the character set that the run's font uses for it.
constexpr std::int32_t kLanguageCodeVersion = 6;

class Writer
{
public:
    Writer(const TextEditor& editor, Out& state, std::u16string& out, bool labels)
        : mEd(editor), mSt(state), mOut(out), mLabels(labels)
    {}

    void lines(const std::vector<TextEditorLine>& list)
    {
        if (list.empty())
            return;
        initialize_charset_for_language(mEd, mSt);
        if (mSt.flags & Out::kCodes) {
            // The alignment is that of the first character that is written: an attribute placeholder that writes
            // nothing leaves no character to carry it.
            const TextEditorLine& l = list.front();
            std::int32_t i = 0;
            while (i < l.length() && silent(l, i))
                ++i;
            if (i < l.length() || l.length() == 0) {
                const Attr& first = l.char_attributes(i);
                mSt.base.flowAlignment = mSt.written.flowAlignment = first.flowAlignment;
                if (!mEd.support().dimension && first.flowAlignment != 0)
                    mOut += command(u'A', integer(first.flowAlignment));
            }
        }
        for (std::size_t i = 0; i < list.size(); ++i)
            line(list, i);
        endOverrides();
    }

    /// The codes that lead from the written attributes to these, the groups they open left open.
    void attributesOnly(const Attr& a)
    {
        initialize_charset_for_language(mEd, mSt);
        charAttributes(a);
    }

private:
    void startOverride()
    {
        if (mSt.flags & Out::kCodes) {
            mOut += TextEditor::m_kOverrideStart;
            ++mSt.depth;
        }
    }

    void endOverride()
    {
        if ((mSt.flags & Out::kCodes) && mSt.depth > 0) {
            mOut += TextEditor::m_kOverrideEnd;
            --mSt.depth;
        }
    }

    void endOverrides()
    {
        while (mSt.depth > 0)
            endOverride();
    }

    void line(const std::vector<TextEditorLine>& list, std::size_t index)
    {
        const TextEditorLine& l = list[index];
        std::int32_t last = l.length() - 1;
        if (l.endStatus != LineStatus::kSoftWrap && index + 1 == list.size() && (mSt.flags & Out::kNoTrailingBreak))
            --last;
        // A last line that held only the break it lost writes nothing, not even its paragraph's code; nor does one
        // of attribute placeholders that write nothing, whose code no character would follow.
        if (last < 0 && l.length() > 0)
            return;
        if (index + 1 == list.size() && l.length() > 0) {
            std::int32_t i = 0;
            while (i <= last && silent(l, i))
                ++i;
            if (i > last)
                return;
        }
        paragraph(l, index);
        if (mLabels && !l.label.empty() && l.startStatus >= LineStatus::kParagraph) {
            for (const auto& [text, look] : l.labelRuns) {
                charAttributes(look);
                for (char16_t c : text)
                    mOut += special(c);
            }
            charAttributes(l.labelAttributes);
            mOut += special(u'\t');
        }
        for (std::int32_t i = 0; i <= last; ++i)
            character(l, i, i == last);
    }

    void paragraph(const TextEditorLine& l, std::size_t index)
    {
        if (!mEd.support().paragraphs || (mSt.flags & Out::kNoParagraphs) || l.paraIndex == mSt.lastParaIndex)
            return;
        if (l.startStatus >= LineStatus::kParagraph || index == 0) {
            std::int32_t para = l.paraIndex;
            if (l.startStatus < LineStatus::kParagraph && !(mSt.flags & Out::kCopy)) {
                // A column that begins inside a paragraph starts its own copy, without the first-line indent.
                TextEditorParaAttributes copy = mEd.para_attributes_from_index(l.paraIndex);
                copy.firstIndent = copy.leftIndent;
                para = const_cast<TextEditor&>(mEd).para_attributes_index_from_para_attributes(copy);
            }
            mOut += paraAttributes(para);
            mSt.lastParaIndex = para;
        }
    }

    std::u16string paraValue(double v) const
    {
        return format_value(mSt.version >= 4 ? v / mEd.text_height() : v, false);
    }

    /// An indent or a tab stop, which places text along the line: never written further along than it is.
    std::u16string paraOffset(double v) const { return valueNotAbove(mSt.version >= 4 ? v / mEd.text_height() : v); }

    std::u16string paraAttributes(std::int32_t index)
    {
        if (!(mSt.flags & Out::kCodes) || mSt.version < 2)
            return {};
        using P = TextEditorParaAttributes;
        const P& p = mEd.para_attributes_from_index(index);
        std::int32_t mask = 0;
        if (mSt.lastParaIndex < 0)
            mask = p.compare(mEd.para_attributes_from_index(~mSt.lastParaIndex), true) |
                   p.compare(mEd.para_attributes_from_index(0), true);
        else
            mask = p.compare(mEd.para_attributes_from_index(mSt.lastParaIndex), true);
        if (mSt.version < 4)
            mask &= P::kFirstIndentDiffers | P::kLeftIndentDiffers | P::kTabsDiffer;
        if (mask == 0)
            return {};
        std::u16string code = u"\\p";
        bool first = true;
        auto item = [&](char16_t letter) {
            if (first && mSt.version >= 4 && !mSt.extensionWritten) {
                code += P::kMultiplierChar;
                mSt.extensionWritten = true;
            } else if (!first) {
                code += u',';
            }
            first = false;
            code += letter;
        };
        if (mask & P::kFirstIndentDiffers) {
            item(P::kFirstIndentChar);
            code += paraOffset(p.firstIndent - p.leftIndent);
        }
        if (mask & P::kLeftIndentDiffers) {
            item(P::kLeftIndentChar);
            code += paraOffset(p.leftIndent);
        }
        if (mask & P::kRightIndentDiffers) {
            item(P::kRightIndentChar);
            code += paraOffset(p.rightIndent);
        }
        if (mask & P::kSpaceBeforeDiffers) {
            item(P::kSpaceBeforeChar);
            code += paraValue(p.spaceBefore);
        }
        if (mask & P::kSpaceAfterDiffers) {
            item(P::kSpaceAfterChar);
            code += paraValue(p.spaceAfter);
        }
        if (mask & P::kLineSpacingDiffers) {
            item(P::kLineSpacingChar);
            code += P::char_from_line_spacing_style(p.lineSpacingStyle);
            if (p.lineSpacingStyle == P::kMultiple)
                code += format_value(p.lineSpacingFactor, false);
            else if (p.lineSpacingStyle != P::kDefaultSpacing)
                code += paraValue(p.lineSpacingFactor);
        }
        if (mask & P::kAlignmentDiffers) {
            item(P::kAlignmentChar);
            code += P::char_from_alignment(p.alignment);
        }
        if (mask & P::kTabsDiffer) {
            item(P::kTabsChar);
            if (p.tabs.count() == 0)
                code += P::kZeroTabsChar;
            for (std::int32_t t = 0; t < p.tabs.count(); ++t) {
                const TextEditorParaTab& tab = p.tabs.tab(t);
                if (t > 0)
                    code += u',';
                if (mSt.version >= 4) {
                    if (tab.type == TextEditorParaTab::kCenter)
                        code += u'c';
                    else if (tab.type == TextEditorParaTab::kRight)
                        code += u'r';
                    else if (tab.type == TextEditorParaTab::kDecimal) {
                        if (tab.decimalChar != 0) {
                            code += u'D';
                            code += tab.decimalChar;
                        } else {
                            code += u'd';
                        }
                    }
                    if (tab.leader >= 1 && tab.leader <= 4)
                        code += u".\u00B7-_"[tab.leader - 1];
                }
                code += paraOffset(tab.offset);
            }
        }
        code += u';';
        return code;
    }

    std::u16string fontCode(const Attr& a) const
    {
        const TextEditorFont f = TextEditor::font_from_index(a.fontIndex);
        // The attributes' language is the character set here.
        const std::int32_t charset = mSt.version < kLanguageCodeVersion ? a.language : f.charset;
        if (f.trueType) {
            std::u16string v = f.typeface + u"|b" + integer(a.bold() ? 1 : 0) + u"|i" + integer(a.italic() ? 1 : 0) +
                               u"|c" + integer(charset) + u"|p" + integer(f.pitchAndFamily);
            return command(mSt.version >= 1 ? u'f' : u'F', v);
        }
        std::u16string v = bareFileName(f.fileName);
        if (!f.bigFontName.empty())
            v += u"," + bareFileName(f.bigFontName);
        v += u"|c" + integer(charset);
        return command(u'F', v);
    }

    /// Writes what differs from the attributes in force; `beforeSpace` when a space follows, whose width factor is
    /// then never written wider than it is.
    void charAttributes(Attr a, bool beforeSpace = false)
    {
        const TextEditor::Support& s = mEd.support();
        Attr& w = mSt.written;
        if (!s.advanced) {
            const std::uint8_t decorations = a.flags & (Attr::kUnderlineFlag | Attr::kOverlineFlag);
            a.copy_display(w);
            if (s.simple)
                a.flags =
                    static_cast<std::uint8_t>((a.flags & ~(Attr::kUnderlineFlag | Attr::kOverlineFlag)) | decorations);
        }
        if (s.advanced && mSt.version < kLanguageCodeVersion) {
            const std::int32_t set = TextEditor::font_from_index(a.fontIndex).charSetForLanguage(a.language);
            a.language =
                set == 0 && a.fontIndex == mSt.base.fontIndex ? mSt.base.language : static_cast<std::uint16_t>(set);
        }
        // A colour that this output cannot tell from the one in force (a true colour without an index where true
        // colours have no code, or one whose code is that of the colour in force) stays what the reader will have
        // in force, so that no code and no group are written for it.
        if (a.colorIndex != w.colorIndex && (!colorWritable(a) || colorCode(a) == colorCode(w)))
            a.colorIndex = w.colorIndex;
        std::uint32_t forced = mSt.forcedMask;
        if (mSt.flags & Out::kForceAll)
            forced |= Attr::kDisplay;
        // A height that differs only by what a factor cannot hold is no change: a factor of 1 would change nothing
        // but the scale of a stack that follows. It is the base height where that closes the group, else the
        // height in force.
        if (a.height != w.height) {
            Attr atBase = a;
            atBase.height = mSt.base.height;
            if (readsBackAs(a.height, mSt.base.height) && forced == 0 && !(mSt.flags & Out::kCopy) && mSt.depth > 0 &&
                atBase.same_display(mSt.base))
                a.height = mSt.base.height;
            else if (readsBackAs(a.height, w.height))
                a.height = w.height;
        }
        if (forced == 0 && a.same_attributes(w) && a.customIndex == w.customIndex &&
            a.same_special(w, Attr::kPlaceholderRun))
            return;
        if (!(mSt.flags & Out::kCodes)) {
            w = a;
            return;
        }
        if (forced == 0 && a.same_display(w)) {
            w = a;
            return;
        }
        if (forced == 0 && !(mSt.flags & Out::kCopy) && a.same_display(mSt.base) && mSt.depth > 0) {
            endOverride();
            w = a;
            mSt.flags &= ~Out::kForceAll;
            return;
        }
        const bool open = forced != 0 || (mSt.flags & Out::kCopy) || w.same_display(mSt.base);
        if (open && !(forced == 0 && (mSt.flags & Out::kCopy) && mSt.depth > 0))
            startOverride();
        if ((forced & Attr::kFlowAlignment) || a.flowAlignment != w.flowAlignment)
            mOut += command(u'A', integer(a.flowAlignment));
        if ((forced & Attr::kFont) || a.fontIndex != w.fontIndex || a.bold() != w.bold() || a.italic() != w.italic() ||
            (mSt.version < kLanguageCodeVersion && a.language != w.language))
            mOut += fontCode(a);
        if ((forced & Attr::kHeight) || a.height != w.height)
            mOut += command(u'H', format_value(w.height != 0.0 ? a.height / w.height : a.height, w.height != 0.0));
        if ((forced & Attr::kOblique) || a.obliqueAngle != w.obliqueAngle)
            mOut += command(u'Q', format_value(a.obliqueAngle * 180.0 / std::numbers::pi, false));
        if ((forced & Attr::kWidth) || a.widthFactor != w.widthFactor)
            mOut += command(u'W', beforeSpace ? valueNotAbove(a.widthFactor) : format_value(a.widthFactor, false));
        if ((forced & Attr::kTracking) || a.trackingFactor != w.trackingFactor)
            mOut += command(u'T', format_value(a.trackingFactor, false));
        if ((forced & Attr::kUnderline) || a.underlined() != w.underlined())
            mOut += a.underlined() ? u"\\L" : u"\\l";
        if ((forced & Attr::kOverline) || a.overlined() != w.overlined())
            mOut += a.overlined() ? u"\\O" : u"\\o";
        if ((forced & Attr::kColor) || a.colorIndex != w.colorIndex)
            mOut += colorCode(a);
        w = a;
        mSt.flags &= ~Out::kForceAll;
    }

    std::u16string colorCode(const Attr& a) const
    {
        const TextEditorColor& entry = mEd.color_from_index(a.colorIndex);
        const KoCmColor& c = entry.color;
        std::u16string out;
        if (c.isByColor()) {
            // A true colour that was given an index writes the index first: a reader of a version without true
            // colours, or of dimension text, takes that.
            std::uint32_t rgb = 0, second = 0;
            std::int32_t index = -1;
            mEd.get_color_values(entry, rgb, index, second);
            if (index != -1)
                out += command(u'C', integer(index));
            if (mSt.version >= 2 && !mEd.support().dimension)
                out += command(u'c', integer(rgb));
        } else {
            out += command(u'C', integer(c.colorIndex()));
        }
        return out;
    }

    /// A tab that the version cannot hold is dropped with its attributes.
    bool droppedTab(char16_t c, const Attr& a) const
    {
        return c == u'\t' && mSt.version < 2 && !a.is_special(Attr::kSpecial);
    }

    /// An attribute placeholder that changes no height, or a dropped tab, writes nothing at all.
    bool silent(const TextEditorLine& l, std::int32_t i) const
    {
        const Attr& a = l.char_attributes(i);
        const char16_t c = l.chars[static_cast<std::size_t>(i)];
        return droppedTab(c, a) ||
               (c == marks::kPlaceholder && !a.is_special(Attr::kSpecial) && readsBackAs(a.height, mSt.written.height));
    }

    bool colorWritable(const Attr& a) const
    {
        if (mSt.version >= 2 && !mEd.support().dimension)
            return true;
        const TextEditorColor& entry = mEd.color_from_index(a.colorIndex);
        if (!entry.color.isByColor())
            return true;
        std::uint32_t rgb = 0, second = 0;
        std::int32_t index = -1;
        mEd.get_color_values(entry, rgb, index, second);
        return index != -1;
    }

    void placeholderAttributes(const Attr& a)
    {
        if (readsBackAs(a.height, mSt.written.height))
            return;
        Attr copy = a;
        copy.height = mSt.written.height;
        charAttributes(copy);
        if (mSt.flags & Out::kCodes)
            mOut += u"{" + command(u'H', format_value(a.height / mSt.written.height, true)) + u"}";
    }

    void character(const TextEditorLine& l, std::int32_t i, bool lastOfRange)
    {
        const char16_t c = l.chars[static_cast<std::size_t>(i)];
        Attr a = l.char_attributes(i);
        const bool codes = (mSt.flags & Out::kCodes) != 0;
        if (a.fieldIndex != 0 && a.fieldIndex == mSt.written.fieldIndex && i > 0 &&
            l.char_attributes(i - 1).fieldIndex == a.fieldIndex)
            return;
        // A dimension placeholder run is written once, as its placeholder, at its first character.
        const std::uint8_t kind = (a.flags & Attr::kPlaceholderKind) >> 4;
        if (kind != 0 && codes && !(mSt.flags & Out::kPlainSymbols)) {
            const bool continues = i > 0 && ((l.char_attributes(i - 1).flags & Attr::kPlaceholderKind) >> 4) == kind;
            if (!continues) {
                Attr shown = mEd.placeholderAttributes(kind);
                shown.flags &= static_cast<std::uint8_t>(~Attr::kPlaceholderKind);
                charAttributes(shown);
                mOut += TextEditor::dimension_placeholder(kind);
            }
            return;
        }
        if (a.customIndex != 0 && codes && (mSt.flags & Out::kCustomStrings) && !(mSt.flags & Out::kPlainSymbols) &&
            !mEd.custom_string(a.customIndex).empty()) {
            customRun(l, i, a);
            return;
        }
        // A stack's run holds its text's height divided by its scale; multiplied back it can miss that height by a
        // rounding, which the attribute writer takes for no change.
        if (a.stackIndex != 0 && codes)
            a.height *= mEd.stack_from_index(a.stackIndex).scale;
        if (c == marks::kPlaceholder) {
            placeholderAttributes(a);
            return;
        }
        if (droppedTab(c, a))
            return;
        if (c == u' ' && codes && !a.is_special(Attr::kSpecial) && a.widthFactor != mSt.written.widthFactor &&
            !lastOfRange && i + 1 < l.length() && l.char_attributes(i + 1).widthFactor == mSt.written.widthFactor) {
            Attr probe = a;
            probe.widthFactor = mSt.written.widthFactor;
            probe.language = mSt.written.language;
            if (probe.same_attributes(mSt.written)) {
                mOut += u"{" + command(u'W', widthBelow(a.widthFactor)) + u" }";
                return;
            }
        }
        charAttributes(a, c == u' ' && a.stackIndex == 0 && a.fieldIndex == 0);
        if (a.stackIndex != 0) {
            stack(mEd.stack_from_index(a.stackIndex));
            return;
        }
        if (a.fieldIndex != 0) {
            textOf(mEd.field_from_index(a.fieldIndex).textFor(fieldMask()));
            return;
        }
        mOut += special(c);
        if (c == marks::kDimensionBreak)
            mSt.written = mSt.base;
    }

    /// A custom run is written once, at its first character, as the text it was read from: what its own codes
    /// set is not written before it.
    void customRun(const TextEditorLine& l, std::int32_t i, Attr a)
    {
        const std::uint16_t n = a.customIndex;
        if (i > 0 && l.char_attributes(i - 1).customIndex == n)
            return;
        if (const Attr* own = mEd.custom_attributes(n))
            a.override(mEd, mSt.written, own->overrideMask);
        charAttributes(a);
        std::u16string text = mEd.custom_string(n);
        // A run at the very end of the text drops the suffix its entry does not keep.
        const TextEditorCharAttributes& last = mEd.lines().back().char_attributes(mEd.lines().back().length() - 1);
        if (const TextEditorCustom* entry = mEd.custom_from_index(n);
            entry && !entry->keepSuffix && mSt.depth == 0 && last.customIndex == n)
            text.resize(text.size() - std::min(text.size(), entry->suffix.size()));
        mOut += text;
    }

    /// The width as "%0.6g", lowered until what reads back does not exceed it.
    static std::u16string widthBelow(double width)
    {
        double v = width;
        for (int i = 0; i < 16; ++i) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%0.6g", v);
            if (std::strtod(buffer, nullptr) <= width || v - 5e-7 <= 0.0)
                return widen(buffer);
            v -= 5e-7;
        }
        return format_value(width, false);
    }

    void stack(const TextEditorStack& s)
    {
        if (!(mSt.flags & Out::kCodes) || (mSt.flags & Out::kPlainSymbols)) {
            // The symbols of its texts go as any symbol of the text does, not as the editor's marks.
            for (const char16_t c : s.raw_stack(0, false))
                mOut += chars::IsSymbolChar(c) ? special(c) : std::u16string(1, c);
            return;
        }
        std::int32_t type = s.type;
        if (type == TextEditorStack::kDiagonal && mSt.version < 2)
            type = TextEditorStack::kHorizontal;
        if (type == TextEditorStack::kDecimal && mSt.version < 4)
            type = TextEditorStack::kTolerance;
        mOut += u"\\S" + s.raw_stack(type, true) + u";";
    }

    /// The field text that the output flags ask for.
    std::int32_t fieldMask() const
    {
        if (mSt.flags & Out::kFieldValues)
            return TextEditorField::kEvaluated;
        return (mSt.flags & Out::kFieldCodes) ? TextEditorField::kCodeForCopy : TextEditorField::kCode;
    }

    void textOf(const std::u16string& text)
    {
        // A field's text is written as it stands: its braces and backslashes are its own.
        mOut += text;
    }

    std::u16string special(char16_t c) const
    {
        if (c == u'%' && (mSt.flags & Out::kEscapePercent))
            return u"\\U+0025";
        std::u16string out;
        if (mtext_character_text(out, c, mSt))
            return out;
        const bool plain = (mSt.flags & Out::kPlainSymbols) != 0;
        switch (c) {
        case marks::kDiameter: return plain ? u"\u2205" : TextEditor::diameter_string();
        case marks::kPlusMinus: return plain ? u"\u00B1" : TextEditor::plusminus_string();
        case marks::kDegree: return plain ? u"\u00B0" : TextEditor::degree_string();
        default:
            if ((mSt.flags & Out::kEscapeAll) && c >= 128) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\U+%04X", static_cast<unsigned>(c));
                return widen(buffer);
            }
            return std::u16string(1, c);
        }
    }

    const TextEditor& mEd;
    Out& mSt;
    std::u16string& mOut;
    bool mLabels;
};

} // namespace

void initialize_charset_for_language(const TextEditor& editor, TextEditorOutputState& state)
{
    if (state.version >= kLanguageCodeVersion)
        return;
    const TextEditorFont font = TextEditor::font_from_index(state.written.fontIndex);
    std::uint16_t language = editor.font_bigfont_language(state.written);
    std::int32_t set = 0;
    if (language == 0) {
        language = KoCodePage::CodePageToLanguage(kodb::systemCodePage());
        if (!editor.font_supports_language(state.written, language))
            language = font.language(0);
        set = font.charSetForLanguage(language);
    } else {
        set = KoCodePage::LanguageToCharSet(language);
    }
    state.base.language = state.written.language = static_cast<std::uint16_t>(set);
}

TextEditorOutputState::TextEditorOutputState(const TextEditorCharAttributes& initial, std::int32_t v, std::uint32_t f)
    : flags(f), base(initial), written(initial), version(v)
{
    if (flags & kCopy)
        flags |= kForceAll;
    if (flags & kNoLastParagraph)
        lastParaIndex = -1;
}

std::u16string format_value(double value, bool factor)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%0.5g", value);
    std::u16string out = widen(buffer);
    if (factor)
        out += u'x';
    return out;
}

std::u16string write_mtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines, std::int32_t version,
                           std::uint32_t flags, bool labels)
{
    // The highest version the reader knows is the highest the writer writes.
    version = std::max(0, std::min(version, 4));
    TextEditorOutputState state(editor.initial_char_attributes(), version, flags);
    std::u16string out;
    Writer(editor, state, out, labels).lines(lines);
    return out;
}

std::u16string write_char_attributes(const TextEditor& editor, const TextEditorCharAttributes& attributes,
                                     std::int32_t version)
{
    version = std::max(0, std::min(version, 4));
    TextEditorOutputState state(editor.initial_char_attributes(), version, TextEditorOutputState::kCodes);
    std::u16string out;
    Writer(editor, state, out, false).attributesOnly(attributes);
    return out;
}

std::u16string write_mtext(const TextEditor& editor, std::int32_t version, std::uint32_t flags, bool labels)
{
    // The walk ends at the last line of content: an empty line after the last break is not written.
    const std::vector<TextEditorLine>& all = editor.lines();
    if (all.size() > 1 && all.back().length() == 0 && all.back().label.empty())
        return write_mtext(editor, std::vector<TextEditorLine>(all.begin(), all.end() - 1), version, flags, labels);
    return write_mtext(editor, all, version, flags, labels);
}

std::u16string write_unicode_text(const TextEditor& editor)
{
    std::u16string out;
    auto symbols = [](char16_t c) -> char16_t {
        return c == marks::kDegree      ? u'\u00B0'
               : c == marks::kPlusMinus ? u'\u00B1'
               : c == marks::kDiameter  ? u'\u2205'
                                        : c;
    };
    for (const TextEditorLine& line : editor.lines()) {
        if (!line.label.empty()) {
            for (char16_t c : line.label)
                out += symbols(c);
            out += u'\t';
        }
        for (std::int32_t i = 0; i < line.length(); ++i) {
            const char16_t c = line.chars[static_cast<std::size_t>(i)];
            const TextEditorCharAttributes& a = line.char_attributes(i);
            if (a.stackIndex != 0 && c == marks::kStack) {
                for (char16_t s : editor.stack_from_index(a.stackIndex).raw_stack(0, false))
                    out += symbols(s);
            } else if (c == marks::kParagraphEnd || c == marks::kColumnBreak || c == marks::kDimensionBreak) {
                out += TextEditor::crlf_string();
            } else if (c == marks::kLineFeed) {
                out += u'\r';
            } else if (c != marks::kPlaceholder) {
                out += symbols(c);
            }
        }
    }
    return out;
}

bool dtext_character_text(const TextEditor& editor, std::u16string& out, char16_t c, char16_t next,
                          const TextEditorCharAttributes& a)
{
    switch (c) {
    case marks::kDiameter: out += TextEditor::diameter_string(); return true;
    case marks::kDegree: out += TextEditor::degree_string(); return true;
    case marks::kPlusMinus: out += TextEditor::plusminus_string(); return true;
    case marks::kParagraphEnd:
    case marks::kColumnBreak:
    case marks::kDimensionBreak: out += TextEditor::crlf_string(); return true;
    case marks::kLineFeed: out += u'\r'; return true;
    case u'\t':
    case TextEditor::kNonBreakSpaceCode: out += u' '; return true;
    case marks::kPlaceholder: return true;
    case marks::kStack:
        if (a.stackIndex != 0) {
            // The symbols of its texts go as their codes, as they do outside the stack.
            for (const char16_t s : editor.stack_from_index(a.stackIndex).raw_stack(-1, false))
                if (!chars::IsSymbolChar(s) || !dtext_character_text(editor, out, s, 0, a))
                    out += s;
            return true;
        }
        break;
    default: break;
    }
    if (c == u'%') {
        out += u"%%%";
    } else if (c < 32 || (c >= 128 && c <= 159)) {
        // The reader takes up to three digits: a following digit must not join the code.
        char buffer[8];
        const bool pad = next >= u'0' && next <= u'9';
        std::snprintf(buffer, sizeof buffer, pad ? "%%%%%03u" : "%%%%%u", static_cast<unsigned>(c));
        out += widen(buffer);
    } else if (c < 160) {
        out += c;
    } else {
        return false;
    }
    return true;
}

void output_dtext_character(std::u16string& out, char16_t c, char16_t next, const TextEditor& editor,
                            const TextEditorCharAttributes& a)
{
    if (!dtext_character_text(editor, out, c, next, a))
        out += c;
}

namespace {

/// Walks the lines as single-line text: each written piece goes to the sink with the attributes it is written in.
template <typename Sink>
void writeDtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines, std::uint32_t flags, Sink&& sink)
{
    std::u16string out;
    bool underline = false, overline = false, started = false;
    std::uint16_t writtenField = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const TextEditorLine& line = lines[li];
        std::int32_t last = line.length() - 1;
        // A whole text leaves out the break that ends it; the breaks between its lines are its own.
        if ((flags & TextEditorOutputState::kWholeText) && line.endStatus != LineStatus::kSoftWrap &&
            li + 1 == lines.size())
            --last;
        for (std::int32_t i = 0; i <= last; ++i) {
            const TextEditorCharAttributes& a = line.char_attributes(i);
            if (!started) {
                // Every form starts with the lines in force at its first character, so that a pasted text keeps
                // the decoration it had.
                started = true;
                if (!(flags & TextEditorOutputState::kNoDecorations)) {
                    if (a.underlined())
                        out += TextEditor::m_kszDTextUnderlineString;
                    if (a.overlined())
                        out += TextEditor::m_kszDTextOverlineString;
                }
                underline = a.underlined();
                overline = a.overlined();
            }
            if (a.fieldIndex != 0 && a.fieldIndex == writtenField)
                continue;
            if (!(flags & TextEditorOutputState::kNoDecorations)) {
                if (a.underlined() != underline)
                    out += TextEditor::m_kszDTextUnderlineString;
                if (a.overlined() != overline)
                    out += TextEditor::m_kszDTextOverlineString;
            }
            underline = a.underlined();
            overline = a.overlined();
            writtenField = a.fieldIndex;
            if (a.fieldIndex != 0) {
                const std::uint32_t mask = (flags & TextEditorOutputState::kFieldValues) ? TextEditorField::kEvaluated
                                           : (flags & TextEditorOutputState::kFieldCodes)
                                               ? TextEditorField::kCodeForCopy
                                               : TextEditorField::kCode;
                out += editor.field_from_index(a.fieldIndex).textFor(static_cast<std::int32_t>(mask));
            } else {
                const char16_t next = i + 1 < line.length() ? line.chars[static_cast<std::size_t>(i + 1)] : char16_t(0);
                output_dtext_character(out, line.chars[static_cast<std::size_t>(i)], next, editor, a);
            }
            sink(out, a);
            out.clear();
        }
    }
}

/// One character of 160 or above in multibyte single-line text: its bytes in the system code page when it is of
/// the system's language and the code page holds it; the multibyte escape of its own double-byte language when
/// that language holds it in two bytes; the Unicode escape otherwise. Attributes without a language are of the
/// system's.
void appendMultibyte(std::string& out, char16_t c, std::uint16_t language)
{
    const std::uint32_t systemPage = kodb::systemCodePage();
    const std::uint16_t systemLanguage = KoCodePage::CodePageToLanguage(systemPage);
    if (language == 0 || language == systemLanguage) {
        const CodePageTable* table = codePageTable(systemPage);
        const std::uint16_t code = table ? table->encode(c) : 0;
        if (code != 0) {
            if (code > 0xFF)
                out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            return;
        }
    } else if (KoCodePage::LanguageIsDoubleByte(language)) {
        const CodePageTable* table = codePageTable(KoCodePage::LanguageToCodePage(language));
        char escape[9];
        if (table && table->encode(c) > 0xFF && multibyteEscape(c, escape, table->codePage())) {
            out += escape;
            return;
        }
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
    out += escape;
}

} // namespace

std::u16string write_unicode_dtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines,
                                   std::uint32_t flags)
{
    std::u16string out;
    writeDtext(editor, lines, flags, [&](const std::u16string& piece, const Attr&) { out += piece; });
    return out;
}

std::string write_multibyte_dtext(const TextEditor& editor, const std::vector<TextEditorLine>& lines,
                                  std::uint32_t flags)
{
    std::string out;
    writeDtext(editor, lines, flags, [&](const std::u16string& piece, const Attr& a) {
        for (char16_t c : piece) {
            // Below 160 the wide form is already ASCII: codes, digits and the percent forms of 128 to 159.
            if (c < 0x80)
                out += static_cast<char>(c);
            else
                appendMultibyte(out, c, a.language);
        }
    });
    return out;
}

} // namespace kodb::text
