#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/editor/text_editor.h>

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <utility>

namespace kodb::text {
namespace {

using Out = TextEditorOutputState;

std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s)
        if (c < 128)
            out += static_cast<char>(c);
        else {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "<%04X>", static_cast<unsigned>(c));
            out += buffer;
        }
    return out;
}

struct Read
{
    TextEditor editor{TextEditor::Support{}};
    explicit Read(std::u16string_view contents, double height = 1.0)
    {
        editor.set_text_height(height);
        read_mtext(editor, contents);
    }
    std::u16string write(std::int32_t version = 4, std::uint32_t flags = Out::kStored) const
    {
        return write_mtext(editor, version, flags);
    }
    const TextEditorCharAttributes& at(std::size_t line, std::int32_t i) const
    {
        return editor.lines()[line].char_attributes(i);
    }
};

// Contents in the writer's own form read and write back unchanged, in the newest version.
TEST(MTextContents, EveryCodeWritesBackAsRead)
{
    const char16_t* cases[] = {
        u"abc",
        u"a\\Pb",
        u"{\\H2x;x}y",
        u"{\\W0.5;narrow}wide",
        u"{\\T2;apart}",
        u"{\\Q15;slant}",
        u"{\\Lunder\\l\\Oover}",
        u"{\\C1;red}",
        u"{\\c16711680;blue}",
        u"{\\C5;\\c16711680;blue with its index}",
        u"\\A1;mid",
        u"{\\fArial|b1|i0|c0|p34;bold}",
        u"{\\Fromans|c0;shape}",
        u"a\\~b",
        u"%%D%%P%%C",
        u"\\\\ \\{ \\}",
        u"x\\S1/2;y",
        u"\\S1#2;",
        u"\\S1^2;",
        u"\\S1~.5;",
        u"\\S1\\\\2/3;",
        u"\\S1\\^2/3;",
        u"a\tb",
        u"one\ntwo",
        u"col\\Nnext",
        u"\\pxi-1,l2,t4;indented",
        u"\\pxqc;centred",
        u"\\pxsa1.5;spaced",
        u"\\pxb1,a2;space",
        u"\\pxtc1,r2,D,3,.4;tabs",
        u"%<\\AcVar Date>%",
        u"{\\H2x;\\W2;x}y",
        // A stack takes the last height code's ratio as its scale, also after the group of that code has closed.
        u"{\\H0.95238x;a}b\\S1/2;",
        u"{\\H0.95238x;a}\\S1/2;",
        // A height back at the base closes its group, also when the height before it is within a factor's digits.
        u"{\\H0.99998x;a}b",
    };
    for (const char16_t* contents : cases) {
        Read r(contents);
        EXPECT_EQ(narrow(r.write()), narrow(contents));
    }
}

TEST(MTextContents, CodesTakeTheirValues)
{
    {
        Read r(u"{\\H2x;x}y", 0.5);
        EXPECT_DOUBLE_EQ(r.at(0, 0).height, 1.0);
        EXPECT_DOUBLE_EQ(r.at(0, 1).height, 0.5);
    }
    {
        Read r(u"\\H0;a\\W20;b\\Q90;c\\T9;d");
        EXPECT_DOUBLE_EQ(r.at(0, 0).height, 1.0);
        EXPECT_DOUBLE_EQ(r.at(0, 1).widthFactor, 10.0);
        EXPECT_DOUBLE_EQ(r.at(0, 2).obliqueAngle, 85.0 * std::numbers::pi / 180.0);
        EXPECT_DOUBLE_EQ(r.at(0, 3).trackingFactor, 4.0);
    }
    {
        // A relative slant multiplies the one in force and stays within 85 degrees.
        Read r(u"\\Q10;a\\Q2x;b\\Q20x;c");
        EXPECT_NEAR(r.at(0, 1).obliqueAngle, 20.0 * std::numbers::pi / 180.0, 1e-12);
        EXPECT_NEAR(r.at(0, 2).obliqueAngle, 85.0 * std::numbers::pi / 180.0, 1e-12);
    }
    {
        Read r(u"{}");
        ASSERT_EQ(r.editor.lines()[0].chars, std::u16string(1, marks::kPlaceholder));
        Read h(u"{\\H2;}");
        EXPECT_DOUBLE_EQ(h.at(0, 0).height, 2.0);
    }
    {
        Read r(u"\\S1/2;");
        ASSERT_EQ(r.editor.lines()[0].chars, std::u16string(1, marks::kStack));
        const TextEditorStack& s = r.editor.stack_from_index(r.at(0, 0).stackIndex);
        EXPECT_EQ(s.top, u"1");
        EXPECT_EQ(s.bottom, u"2");
        TextEditor plain{TextEditor::Support{.advanced = false}};
        read_mtext(plain, u"\\S1/2;");
        EXPECT_EQ(plain.lines()[0].chars, u"1/2");
    }
    {
        Read r(u"\\Kx \\\\P");
        EXPECT_EQ(r.editor.lines()[0].chars, u"\\Kx \\P");
    }
    {
        // Integer arguments grow in 32-bit arithmetic: a colour too long for it keeps its low bytes, 2^48 + 255 is
        // red; the smallest 32-bit number reads as itself.
        Read r(u"{\\c281474976710911;A}\\A-2147483648;B");
        EXPECT_EQ(narrow(r.write()), "{\\c255;A}B");
    }
}

TEST(MTextContents, ParagraphCodesBuildParagraphAttributes)
{
    Read r(u"\\pxi-3,l3,t4;a\\Pb", 0.5);
    const TextEditorParaAttributes& p = r.editor.para_attributes_from_index(r.editor.lines()[0].paraIndex);
    EXPECT_DOUBLE_EQ(p.leftIndent, 1.5);
    EXPECT_DOUBLE_EQ(p.firstIndent, 0.0);
    ASSERT_EQ(p.tabs.count(), 1);
    EXPECT_DOUBLE_EQ(p.tabs.offset(0), 2.0);
    EXPECT_EQ(version_from_mtext(u"\\pxi-3,l3,t4;a"), 4);
    // The next paragraph keeps the attributes in force.
    EXPECT_EQ(r.editor.lines()[1].paraIndex, r.editor.lines()[0].paraIndex);

    Read b(u"\\pb0;x");
    EXPECT_DOUBLE_EQ(b.editor.para_attributes_from_index(b.editor.lines()[0].paraIndex).spaceBefore, 0.25);
}

TEST(MTextContents, GroupsNestTwelveDeep)
{
    std::u16string deep;
    for (int i = 0; i < 13; ++i)
        deep += u"{\\H2x;";
    deep += u"x";
    for (int i = 0; i < 13; ++i)
        deep += u"}";
    deep += u"y}}z";
    Read r(deep);
    // Eleven levels open above the base; the codes of the two that open none still apply to the top one.
    EXPECT_DOUBLE_EQ(r.at(0, 0).height, 8192.0);
    EXPECT_DOUBLE_EQ(r.at(0, 1).height, 1.0);
    EXPECT_DOUBLE_EQ(r.at(0, 2).height, 1.0);
}

// Only a group that shows nothing holds the placeholder that keeps its look: one that ends with a drawing symbol
// shows the symbol.
TEST(MTextContents, AGroupOfASymbolHoldsNoPlaceholder)
{
    const struct
    {
        std::u16string_view contents;
        std::u16string chars;
    } cases[] = {
        {u"{\\H2x;%%d}x", {marks::kDegree, u'x'}},
        {u"{\\L\\U+03A9}", u"\u03A9"},
        {u"a{\\C1;%%p%%c}", {u'a', marks::kPlusMinus, marks::kDiameter}},
        {u"{\\H2x;}x", {marks::kPlaceholder, u'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(std::u16string(c.contents)));
        Read r(c.contents);
        EXPECT_EQ(r.editor.lines()[0].chars, c.chars);
    }
}

TEST(MTextContents, VersionsFollowTheCodes)
{
    EXPECT_EQ(version_from_mtext(u"plain"), 0);
    EXPECT_EQ(version_from_mtext(u"a\nb"), 2);
    EXPECT_EQ(version_from_mtext(u"\\c255;a"), 2);
    EXPECT_EQ(version_from_mtext(u"\\C1;a\\c255;b"), 2);
    EXPECT_EQ(version_from_mtext(u"a\\Nb"), 4);
    EXPECT_EQ(version_from_mtext(u"\\pi1,l2;a"), 2);
    EXPECT_EQ(version_from_mtext(u"\\pqc;a"), 4);
    // Paragraph ends, hard spaces, escapes and characters by number raise no version; what follows them still does.
    const std::pair<const char16_t*, std::int32_t> cases[] = {
        {u"Living room\\P24 m\\U+00B2", 0},
        {u"a\\~b\\{c\\}", 0},
        {u"a\\\\Nb", 0},
        {u"a\\\\\\Nb", 4},
        {u"\\U+00B2\\Nb", 4},
        {u"\\P\\c255;a", 2},
        {u"\\U+00Bx\\N", 4},
        {u"100% sure\\", 0},
        {u"%<\\AcVar Date>%", 2},
        {u"\\{\\N", 4},
        {u"\\A1;4.0000", 0},
        {u"\\A-1;\\N", 4},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(version_from_mtext(cases[i].first), cases[i].second) << "case " << i;
    EXPECT_EQ(TextEditor::MtextVerFromZsfVer(19), 0);
    EXPECT_EQ(TextEditor::MtextVerFromZsfVer(20), 1);
    EXPECT_EQ(TextEditor::MtextVerFromZsfVer(24), 2);
    EXPECT_EQ(TextEditor::MtextVerFromZsfVer(26), 3);
}

// Older versions leave out what they cannot hold, so that their reader reads what the writer meant.
TEST(MTextContents, OlderVersionsWriteWhatTheyHold)
{
    struct Case
    {
        const char16_t* contents;
        std::int32_t version;
        const char16_t* written;
        const char16_t* again = nullptr; ///< what the written form writes once more, when it differs
    };
    const Case cases[] = {
        {u"a\tb", 1, u"ab"},
        {u"a\nb", 1, u"a\\Pb"},
        {u"a\\Nb", 3, u"a\\Pb"},
        {u"\\S1~.5;", 3, u"\\S1^5;"},
        {u"\\S1#2;", 1, u"\\S1/2;"},
        {u"{\\c16711680;blue}", 1, u"blue"},
        // A true colour keeps the index given before it for a version without true colours.
        {u"{\\C5;\\c16711680;blue}", 1, u"{\\C5;blue}"},
        {u"\\pxi1,l2,qc;x", 3, u"\\pi1,l2;x"},
        {u"\\pxqc;x", 3, u"x"},
    };
    for (const Case& c : cases) {
        Read r(c.contents);
        EXPECT_EQ(narrow(r.write(c.version)), narrow(c.written)) << narrow(c.contents);
        // What was written reads back to what the version can hold.
        Read back(r.write(c.version));
        EXPECT_EQ(narrow(back.write(c.version)), narrow(c.again ? c.again : c.written));
    }
}

// What the writer gives reads back and writes again to the same bytes, in the newest version and in version 1.
TEST(MTextContents, WrittenContentsWriteBackToThemselves)
{
    const char16_t* cases[] = {
        u"\\A1;{}\\pxqc;",
        u"\\A1;{}",
        u"\\A1;{}\\A2;x",
        u"\\A1;{}{}x",
        u"a\\P\\pxqc;{}",
        u"a\\P\\pxqc;{}{}",
        u"\\A2;{}\\P\\pxqc;x",
        u"\\A1;\\pxqc;",
        u"a\\P\\pxi1;",
        u"{\\~\\~ab}",
        u"{\\c16711680;\\~\\~ab}",
        u"{\\c16711680;blue}",
        u"{\\C5;\\c16711680;blue}",
        u"{\\c16711680;a\\C1;b}c",
        u"\\A1;a\\P\\A2;b",
        u"\\L\t",
        u"a\\A2;\t\\A1;b",
        u"\\C1; \\c16711680;a",
        u"{\\H2x;}\\pxqc;",
    };
    for (const std::int32_t version : {4, 1}) {
        const std::uint32_t flags = version < 3 ? Out::kStoredOld : Out::kStored;
        for (const char16_t* contents : cases) {
            const std::u16string once = Read(contents).write(version, flags);
            EXPECT_EQ(narrow(Read(once).write(version, flags)), narrow(once))
                << narrow(contents) << " in version " << version;
        }
    }
}

// The numbers of a font code's options take their digits into 32 bits that wrap, as the scanner of contents does:
// a long run of digits neither overflows nor stops the code.
TEST(MTextContents, LongOptionNumbersOfAFontCodeWrap)
{
    Read r(u"{\\fArial|b1|i0|c5555555555|p99999999999;x}y");
    ASSERT_EQ(r.editor.lines().size(), 1u);
    EXPECT_TRUE(r.at(0, 0).bold());
    EXPECT_FALSE(r.at(0, 1).bold());
    EXPECT_EQ(narrow(r.write()).substr(0, 14), "{\\fArial|b1|i0");
}

// The versions written know no language code: a run of another language gets a font code with the character
// set that its font uses for the language, and a run in the language of the text's start gets none.
TEST(MTextContents, ALanguageIsWrittenAsTheCharacterSetOfItsFont)
{
    Read r(u"{\\fArial|b0|i0|c0|p34;abc}");
    TextEditorLine& line = r.editor.lines()[0];
    const TextEditorCharAttributes a = line.char_attributes(0);
    TextEditorCharAttributes greek = a;
    greek.language = KoCodePage::CharSetToLanguage(161);
    TextEditorLine mixed;
    mixed.append(u"a", a);
    mixed.append(u"b", greek);
    mixed.append(u"c", a);
    line = mixed;
    const std::string written = narrow(r.write());
    EXPECT_EQ(written, "{\\fArial|b0|i0|c0|p34;a\\fArial|b0|i0|c161|p34;b\\fArial|b0|i0|c0|p34;c}");
    // The language comes back from the character set.
    Read back(r.write());
    EXPECT_EQ(back.at(0, 1).language, greek.language);
    EXPECT_EQ(narrow(back.write()), written);
}

// A symbol face's character set stays with its font, also for a face this machine lacks: contents from elsewhere
// keep it when written back. The run's language is that of the first set, as for a face named with set 0.
TEST(MTextContents, ASymbolFaceKeepsItsCharacterSet)
{
    for (const char16_t* face : {u"No Such Symbols", u"Symbol"}) {
        const std::u16string contents = u"{\\f" + std::u16string(face) + u"|b0|i0|c2|p18;ab}c";
        Read r(contents);
        EXPECT_EQ(narrow(r.write()), narrow(contents));
        EXPECT_EQ(r.at(0, 0).language, Read(u"{\\f" + std::u16string(face) + u"|b0|i0|c0|p18;ab}c").at(0, 0).language);
        EXPECT_TRUE(TextEditor::font_from_index(r.at(0, 0).fontIndex).isSymbol()) << narrow(face);
    }
}

TEST(MTextContents, FlagsChooseTheForm)
{
    Read r(u"\\\\\\{\\}%%D\\S1#2;\\Pb");
    EXPECT_EQ(narrow(r.write(4, 0)), "\\{}%%D1/2\r\nb");
    EXPECT_EQ(narrow(r.write(4, Out::kPlainSymbols)), "\\{}<00B0>1/2\r\nb");
    EXPECT_EQ(narrow(write_unicode_text(r.editor)), "\\{}<00B0>1/2\r\nb");
    EXPECT_EQ(narrow(r.write(4, Out::kStored | Out::kNoTrailingBreak)), "\\\\\\{\\}%%D\\S1#2;\\Pb");
    // Evaluated field text is the code without its markers, as no evaluation is known here.
    Read f(u"x%<\\AcVar Date>%");
    EXPECT_EQ(narrow(f.write(4, Out::kCodes | Out::kFieldValues)), "x\\AcVar Date");
    EXPECT_EQ(narrow(f.write(4, Out::kStored)), "x%<\\AcVar Date>%");
    Read t(u"a\\P");
    EXPECT_EQ(narrow(t.write(4, Out::kStored | Out::kNoTrailingBreak)), "a");
    // A last paragraph of its own look that held only its break leaves no code behind.
    Read e(u"a\\P\\pxi1;\\P");
    EXPECT_EQ(narrow(e.write(4, Out::kStored)), "a\\P\\pxi1;\\P");
    EXPECT_EQ(narrow(e.write(4, Out::kStored | Out::kNoTrailingBreak)), "a\\P");
}

// The host's delimiters mark custom runs in contents: the text between them is a run of the entry's index, opened
// and closed by a placeholder, whose codes give only its own characters their look; written with custom strings it
// comes back as it was read.
TEST(MTextContents, CustomRunsReadBetweenTheirDelimiters)
{
    const auto entry = [](std::int32_t n, bool endRequired, bool single) {
        TextEditorCustom c;
        c.index = n;
        c.beginDelimiter = u"[[";
        c.endDelimiter = u"]]";
        c.endRequired = endRequired;
        c.single = single;
        return c;
    };
    const struct
    {
        const char16_t* contents;
        TextEditorCustom custom;
        const char16_t* chars;
        std::u16string runs; ///< a digit per character: its custom index
        const char16_t* string;
    } cases[] = {
        {u"a[[\\H2x;X]]b", entry(3, false, false), u"a\uF8F6X\uF8F6b", u"03330", u"[[\\H2x;X]]"},
        {u"a[[X", entry(3, false, false), u"a\uF8F6X\uF8F6", u"0333", u"[[X]]"},
        {u"a[[X", entry(3, true, false), u"a[[X", u"0000", u""},
        {u"[[]]b", entry(3, false, false), u"\uF8F6\uF8F6b", u"330", u"[[]]"},
        {u"[[X]] [[Y]]", entry(4, false, true), u"\uF8F6X\uF8F6 ", u"4440", u"[[X]]"},
        {u"[[X]] [[Y]]", entry(4, false, false), u"\uF8F6X\uF8F6 \uF8F6Y\uF8F6", u"4440444", u"[[Y]]"},
    };
    for (const auto& c : cases) {
        TextEditor editor{TextEditor::Support{}};
        editor.set_customs({c.custom});
        read_mtext(editor, c.contents);
        const TextEditorLine& line = editor.lines()[0];
        EXPECT_EQ(narrow(line.chars), narrow(c.chars)) << narrow(c.contents);
        std::u16string runs;
        for (std::int32_t i = 0; i < line.length(); ++i)
            runs += static_cast<char16_t>(u'0' + line.char_attributes(i).customIndex);
        EXPECT_EQ(narrow(runs), narrow(c.runs)) << narrow(c.contents);
        EXPECT_EQ(narrow(editor.custom_string(c.custom.index)), narrow(c.string)) << narrow(c.contents);
    }
    TextEditor editor{TextEditor::Support{}};
    editor.set_text_height(1.0);
    editor.set_customs({entry(3, false, false)});
    read_mtext(editor, u"a[[\\H2x;X]]b");
    const TextEditorLine& line = editor.lines()[0];
    EXPECT_DOUBLE_EQ(line.char_attributes(1).height, 1.0) << "the opening placeholder comes before the codes";
    EXPECT_DOUBLE_EQ(line.char_attributes(2).height, 2.0);
    EXPECT_DOUBLE_EQ(line.char_attributes(4).height, 1.0);
    ASSERT_NE(editor.custom_attributes(3), nullptr);
    EXPECT_EQ(editor.custom_attributes(3)->overrideMask, TextEditorCharAttributes::kHeight);
    EXPECT_EQ(narrow(write_mtext(editor, 4, Out::kStored | Out::kCustomStrings)), "a[[\\H2x;X]]b");
    EXPECT_EQ(narrow(write_mtext(editor, 4, Out::kStored)), "a{\\H2x;X}b");
    // A run at the very end drops the suffix that its entry does not keep.
    TextEditorCustom suffixed = entry(3, false, false);
    suffixed.suffix = u"]]";
    editor.set_customs({suffixed});
    editor.reset();
    read_mtext(editor, u"a[[X]]");
    EXPECT_EQ(narrow(write_mtext(editor, 4, Out::kStored | Out::kCustomStrings)), "a[[X");

    // A closing brace inside a run closes none of the groups around it: the run stays whole, what follows keeps the
    // look of its group, and the contents write back as they were read.
    const struct
    {
        const char16_t* contents;
        std::u16string runs;    ///< a digit per character: its custom index
        std::u16string heights; ///< a digit per character: its height
    } braced[] = {
        {u"A{\\H3x;B[[X}]]Y}Z", u"0033300", u"1333331"},
        {u"{\\H2x;A[[X}}Y]]Z}W", u"0333300", u"2222221"},
    };
    for (const auto& c : braced) {
        TextEditor e{TextEditor::Support{}};
        e.set_text_height(1.0);
        e.set_customs({entry(3, false, false)});
        read_mtext(e, c.contents);
        const TextEditorLine& l = e.lines()[0];
        std::u16string runs, heights;
        for (std::int32_t i = 0; i < l.length(); ++i) {
            runs += static_cast<char16_t>(u'0' + l.char_attributes(i).customIndex);
            heights += static_cast<char16_t>(u'0' + static_cast<int>(l.char_attributes(i).height));
        }
        EXPECT_EQ(narrow(runs), narrow(c.runs)) << narrow(c.contents);
        EXPECT_EQ(narrow(heights), narrow(c.heights)) << narrow(c.contents);
        EXPECT_EQ(narrow(write_mtext(e, 4, Out::kStored | Out::kCustomStrings)), narrow(c.contents));
    }
}

// Space before and after are read within 0.25 to 4, so a written 0 comes back as 0.25: contents are not an
// identity there.
TEST(MTextContents, ZeroParagraphSpaceReadsBackClamped)
{
    TextEditor editor{TextEditor::Support{}};
    editor.set_text_height(1.0);
    TextEditorParaAttributes p;
    p.spaceBefore = 0.0;
    p.lineSpacingStyle = TextEditorParaAttributes::kMultiple;
    p.lineSpacingFactor = 2.0;
    editor.lines()[0].paraIndex = editor.para_attributes_index_from_para_attributes(p);
    editor.lines()[0].append(u"x", editor.initial_char_attributes());
    EXPECT_EQ(narrow(write_mtext(editor, 4, Out::kStored)), "\\pxsm2;x");
    Read back(u"\\pxb0,sm2;x");
    EXPECT_DOUBLE_EQ(back.editor.para_attributes_from_index(back.editor.lines()[0].paraIndex).spaceBefore, 0.25);
}

TEST(MTextContents, DamagedContentsReadWithoutFault)
{
    const char16_t* cases[] = {u"\\",  u"\\U+12", u"\\M+1",      u"\\f",           u"\\F", u"\\fA|b",
                               u"\\S", u"\\p",    u"\\pt",       u"\\H",           u"{{{", u"}}}",
                               u"%<",  u"%<%<>%", u"\\M+5zzzz;", u"\\fx\\M+1FFFF", u"%%"};
    for (const char16_t* contents : cases) {
        Read r(contents);
        static_cast<void>(r.write());
    }
    // A failed multibyte sequence in a font name gives the backslash and never steps over the end.
    Read r(u"{\\fA\\M+1XXXX;b}c");
    EXPECT_EQ(narrow(r.editor.lines()[0].chars), "bc");
    EXPECT_EQ(TextEditor::font_from_index(r.at(0, 0).fontIndex).typeface, u"A\\M+1XXXX");
}

TEST(MTextContents, TextIsCutAtTheLimit)
{
    Read r(std::u16string(32001, u'a'));
    EXPECT_TRUE(r.editor.limit_text());
    EXPECT_EQ(r.editor.text_length(), 32000);
    TextEditor single{TextEditor::Support{.singleLine = true}};
    read_dtext(single, std::u16string(32001, u'a'));
    EXPECT_FALSE(single.limit_text());
    // A field that the limit cuts goes whole: what is left of it would be written as the whole field again.
    Read field(std::u16string(31995, u'a') + u"%<\\AcVar Date>%");
    EXPECT_TRUE(field.editor.limit_text());
    EXPECT_EQ(field.editor.text_length(), 31995);
    EXPECT_TRUE(write_mtext(field.editor, 4, Out::kStored) == std::u16string(31995, u'a'));
}

TEST(SingleLineText, PercentCodesReadAndWriteBack)
{
    TextEditor editor{TextEditor::Support{.singleLine = true}};
    read_dtext(editor, u"%%uAB%%u%%%%%1761%%d\r\nx");
    const TextEditorLine& line = editor.lines()[0];
    EXPECT_EQ(narrow(line.chars), "AB%<00B0>1<F8FE><F8FB>");
    EXPECT_TRUE(line.char_attributes(0).underlined());
    EXPECT_FALSE(line.char_attributes(2).underlined());
    EXPECT_EQ(narrow(write_unicode_dtext(editor, editor.lines(), 0)), "%%UAB%%U%%%<00B0>1%%D\r\nx");
}

// A control character followed by a digit is written with three digits, so that it reads back as itself.
TEST(SingleLineText, ControlCharactersWriteBackWhole)
{
    TextEditor editor{TextEditor::Support{.singleLine = true}};
    editor.lines()[0].append(std::u16string{char16_t(7), u'1', char16_t(7), u'x', char16_t(0x85)},
                             editor.initial_char_attributes());
    const std::u16string written = write_unicode_dtext(editor, editor.lines(), 0);
    EXPECT_EQ(narrow(written), "%%0071%%7x%%133");
    TextEditor back{TextEditor::Support{.singleLine = true}};
    read_dtext(back, written);
    EXPECT_EQ(back.lines()[0].chars, editor.lines()[0].chars);
}

// A field is written once, as its code, wherever it stands: at the end of the text too.
TEST(SingleLineText, AFieldAtTheEndIsWrittenToo)
{
    for (const char16_t* text : {u"A%<\\AcVar Date>%", u"%<\\AcVar Date>%", u"%<\\AcVar Date>%B"}) {
        SCOPED_TRACE(narrow(text));
        TextEditor editor{TextEditor::Support{.singleLine = true}};
        read_dtext(editor, text);
        ASSERT_EQ(editor.field_count(), 1);
        EXPECT_EQ(write_unicode_dtext(editor, editor.lines(), TextEditorOutputState::kWholeText), text);
        EXPECT_EQ(write_multibyte_dtext(editor, editor.lines(), TextEditorOutputState::kWholeText), narrow(text));
    }
}

// A whole text leaves out only the break that ends it: the breaks between its lines stay, and each line stays a
// line of its own.
TEST(SingleLineText, AWholeTextKeepsTheBreaksBetweenItsLines)
{
    for (const char16_t* text : {u"AB\r\nCD", u"%%UAB\r\nCD%%U\r\nE"}) {
        TextEditor editor{TextEditor::Support{.singleLine = true}};
        read_dtext(editor, text);
        ASSERT_GE(editor.lines().size(), 2u);
        EXPECT_EQ(narrow(write_unicode_dtext(editor, editor.lines(), TextEditorOutputState::kWholeText)), narrow(text));
        EXPECT_EQ(write_multibyte_dtext(editor, editor.lines(), TextEditorOutputState::kWholeText), narrow(text));
    }
    TextEditor ended{TextEditor::Support{.singleLine = true}};
    read_dtext(ended, u"AB\r\n");
    EXPECT_EQ(narrow(write_unicode_dtext(ended, {ended.lines().front()}, TextEditorOutputState::kWholeText)), "AB");
}

// Every form starts with the decorations in force at its first character.
TEST(SingleLineText, CopiesStartWithTheDecorationInForce)
{
    TextEditor editor{TextEditor::Support{.singleLine = true}};
    TextEditorCharAttributes under = editor.initial_char_attributes();
    under.setFlag(TextEditorCharAttributes::kUnderlineFlag, true);
    editor.lines()[0].append(u"ab", under);
    editor.lines()[0].append(u"c", editor.initial_char_attributes());
    const std::u16string written = write_unicode_dtext(editor, editor.lines(), 0x40);
    EXPECT_EQ(narrow(written), "%%Uab%%Uc");
    TextEditor back{TextEditor::Support{.singleLine = true}};
    read_dtext(back, written);
    EXPECT_TRUE(back.lines()[0].char_attributes(0).underlined());
    EXPECT_FALSE(back.lines()[0].char_attributes(2).underlined());
}

// Contents prepared for the system code page keep every code, group and escape pair as written; what the code page
// lacks becomes an escape, of the character's own double-byte code page only in a shape font.
TEST(MTextContents, PreparedForACodePageEscapesWhatItLacks)
{
    ASSERT_EQ(kodb::systemCodePage(), 1252u);
    TextEditorCharAttributes initial;
    EXPECT_EQ(prepare_for_multibyte_mtext(u"{\\H2x;\u00E9\\P\u0416}\\\\\\{\\U+00B0\n\\S1/2;", initial),
              u"{\\H2x;\u00E9\\P\\U+0416}\\\\\\{\\U+00B0\n\\S1/2;");
    EXPECT_EQ(prepare_for_multibyte_mtext(u"{\\fMS Gothic|b0|i0|c128;\u65E5}", initial),
              u"{\\fMS Gothic|b0|i0|c128;\\U+65E5}");
    initial.fontIndex = static_cast<std::uint16_t>(TextEditor::fontIndexFromShx(u"txt", u"bigfont"));
    initial.language = KoCodePage::CodePageToLanguage(932);
    char escape[9];
    ASSERT_TRUE(multibyteEscape(u'\u65E5', escape, 932));
    EXPECT_EQ(prepare_for_multibyte_mtext(u"a\u65E5", initial), u"a" + std::u16string(escape, escape + 8));
    // The public forms start from the default face.
    EXPECT_EQ(contentsForSystemCodePage(u"{\\L\u00E9\u0416}"), u"{\\L\u00E9\\U+0416}");
    // The symbol codes stay codes: their marks belong to the editor, not to a file.
    EXPECT_EQ(contentsForSystemCodePage(u"%%d%%C%%p\u00B0"), u"%%d%%C%%p\u00B0");
    EXPECT_EQ(singleLineTextForSystemCodePage(u"%%u\u00E9\u0416%%%"), "%%U\xE9\\U+0416%%%");
}

// In the system code page a character is its bytes; one of another double-byte language is its multibyte escape,
// and one that no code page of its language holds its Unicode escape. Codes and percent forms stay ASCII.
TEST(SingleLineText, MultibyteFormEscapesWhatTheCodePageLacks)
{
    TextEditor editor{TextEditor::Support{.singleLine = true}};
    TextEditorCharAttributes japanese = editor.initial_char_attributes();
    japanese.language = KoCodePage::CodePageToLanguage(932);
    TextEditorCharAttributes under = editor.initial_char_attributes();
    under.setFlag(TextEditorCharAttributes::kUnderlineFlag, true);
    editor.lines()[0].append(u"\u00E9%", under);
    editor.lines()[0].append(u"\u65E5\u0100", japanese);
    editor.lines()[0].append(u"\u0416\u0085", editor.initial_char_attributes());
    ASSERT_EQ(kodb::systemCodePage(), 1252u);
    const std::string written = write_multibyte_dtext(editor, editor.lines(), 0);
    char japaneseEscape[9];
    ASSERT_TRUE(multibyteEscape(u'\u65E5', japaneseEscape, 932));
    EXPECT_EQ(written, std::string("%%U\xE9%%%%%U") + japaneseEscape + "\\U+0100\\U+0416%%133");
    EXPECT_EQ(written.substr(10, 3), "\\M+");
    // The wide form of the same lines keeps the characters themselves.
    EXPECT_EQ(write_unicode_dtext(editor, editor.lines(), 0), u"%%U\u00E9%%%%%U\u65E5\u0100\u0416%%133");
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

// What the writer wrote reads back to itself: a second writing changes nothing.
TEST(MTextContents, WrittenContentsAreAFixedPoint)
{
    const char16_t* cases[] = {
        u"{\\H2x;big}\\Psmall{\\fArial|b1|i0|c0|p34;bold}\\W0.5;\\T2;\\Q15;\\C1;\\c255;\\L\\Oline\\l\\o\\A1;",
        u"\\pxi-1,l2,r1,b1,a2,qc,sa1.5,tc1,r2,D,3,.4;tabs\tand\tmore\\P\\pxqj;justified text here",
        u"\\S1/2;\\S1#2;\\S1^2;\\S1~.5; %%D%%P%%C \\~ \\U+00B0\\M+1889F",
        u"one\\Ntwo\\Nthree\nfour",
        u"%<\\AcVar Date>% {} {\\H2;} \\\\ \\{ \\}",
        // A stack after a group takes its scale from the group's last height code.
        u"{\\H0.7x;\\S1/2;\\H0.95238x;x} D\\S1/2;E",
        u"{\\H1.5x;a\\H0.7x;b\\H0.95238x;c} \\S3/4;",
        // The text after a stack whose height its scale does not divide exactly.
        u"{\\H0.95238x;c\\H3;\\S1/2; d}",
    };
    for (double height : {1.0, 0.2, 0.35})
        for (const char16_t* contents : cases) {
            Read first(contents, height);
            const std::u16string written = first.write();
            Read second(written, height);
            EXPECT_EQ(narrow(second.write()), narrow(written)) << narrow(contents) << " at " << height;
        }
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

TEST(MTextContents, CaseChangesKeepTheCodes)
{
    EXPECT_EQ(changeContentsCase(u"{\\Lone} two\\Pthree", ContentsCase::kUpper), u"{\\LONE} TWO\\PTHREE");
    EXPECT_EQ(changeContentsCase(u"ONE \\S1/2; TWO", ContentsCase::kLower), u"one \\S1/2; two");
    EXPECT_EQ(changeContentsCase(u" one two", ContentsCase::kFirstUpper), u" One two");
    EXPECT_EQ(changeContentsCase(u"one {\\H2x;two}", ContentsCase::kWordsUpper), u"One {\\H2x;Two}");
    EXPECT_EQ(rewriteContents(u"a\\Nb", MTextVersion::k3), u"a\\Pb");
    EXPECT_EQ(plainText(u"{\\Lone}\\Ptwo%%d"), u"one\r\ntwo\u00B0");
    EXPECT_EQ(mtextVersionForFormat(26), MTextVersion::k3);
}

// Multibyte contents of older files read back with their codes as written and their escapes resolved; bytes are
// decoded in the code page of the text around them, a double-byte character whole even when its second byte looks
// like a backslash.
TEST(MTextContents, MultibyteContentsReadAsWideText)
{
    ASSERT_EQ(kodb::systemCodePage(), 1252u);
    const auto convert = [](std::string_view bytes, std::uint32_t codePage) {
        TextEditorInputState state;
        state.codePage = codePage;
        TextEditorCharAttributes start;
        start.language = codePage != 0 ? KoCodePage::CodePageToLanguage(codePage) : 0;
        TextEditor editor{TextEditor::Support{}};
        multibyte_to_unicode_mtext(editor, bytes, state, start);
        return state.pending;
    };
    char escape[9];
    ASSERT_TRUE(multibyteEscape(u'\u65E5', escape, 932));
    const struct
    {
        std::string bytes;
        std::uint32_t codePage;
        std::u16string wide;
    } cases[] = {
        {"{\\H2x;\xE9\\P\\U+00B0}\\\\\\{\r\n\\S1/2;\\N", 0, u"{\\H2x;\u00E9\\P\u00B0}\\\\\\{\r\n\\S1/2;\\N"},
        {"a\\u+00b0\\U+00G0", 0, u"a\u00B0\\U+00G0"},
        {std::string("a") + escape + "b", 0, u"a\u65E5b"},
        {"\\M+9ABCDx\\M+1", 0, u"\\M+9ABCDx\\M+1"},
        {"\x81\xE9\\\xE9", 0, u"\u0081\u00E9\\\u00E9"},
        {"\x83\x5C\\P\x93\xFA", 932, u"\u30BD\\P\u65E5"},
        {"{\\f\x83\x5C|c128;\x83\x5C}%<\\AcVar \x93\xFA>%", 932, u"{\\f\u30BD|c128;\u30BD}%<\\AcVar \u65E5>%"},
        {"\x93", 932, u"\u0093"},
        {"\\S1/\x83\x5C;\\U+00B0", 932, u"\\S1/\u30BD;\u00B0"},
        {"", 0, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(narrow(convert(c.bytes, c.codePage)), narrow(c.wide)) << c.bytes;
    // A character of a Cyrillic font in a Western drawing travels as an escape and comes back itself.
    const std::u16string prepared = prepare_for_multibyte_mtext(u"\u00E9\u0416\\P", TextEditorCharAttributes());
    std::string bytes;
    for (char16_t c : prepared)
        bytes += static_cast<char>(c == u'\u00E9' ? 0xE9 : c);
    EXPECT_EQ(convert(bytes, 0), u"\u00E9\u0416\\P");
}

TEST(MTextContents, MultibyteBytesDecodeInTheirCodePage)
{
    EXPECT_EQ(read_raw_character('A', 932), u'A');
    EXPECT_EQ(read_raw_character(0xE9, 1252), u'\u00E9');
    EXPECT_EQ(read_raw_character(0x81, 1252), u'\u0081');
    EXPECT_EQ(read_raw_character(0x93, 932), u'\u0093');
    EXPECT_EQ(read_raw_character(0xB1, 932), u'\uFF71');
    char16_t out = 0;
    EXPECT_TRUE(read_doublebyte(0x93, 0xFA, out, 932));
    EXPECT_EQ(out, u'\u65E5');
    EXPECT_FALSE(read_doublebyte(0x41, 0x42, out, 932));
    EXPECT_FALSE(read_doublebyte(0x93, 0xFA, out, 1252));
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

// A font code's file name loses only the extension of a font file: a name with dots of its own is written as it
// was read, where every writing cut it at its last dot until the font was another.
TEST(MTextContents, AFontFileNameWithDotsOfItsOwnWritesBackAsRead)
{
    struct Case
    {
        std::u16string contents;
        const char* written;
    };
    const Case cases[] = {
        {u"\\Ft...;x", "{\\Ft...|c0;x}"},
        {u"\\Fmy.font;x", "{\\Fmy.font|c0;x}"},
        {u"\\Fa.b.SHX;x", "{\\Fa.b|c0;x}"},
        {u"\\Ftxt.shx;x", "{\\Ftxt|c0;x}"},
        // The input that showed it: a lone high surrogate after the code.
        {std::u16string(u"\\Ft...;") + static_cast<char16_t>(0xDB00), "{\\Ft...|c0;<DB00>}"},
    };
    for (const Case& c : cases) {
        Read first(c.contents);
        const std::u16string written = first.write();
        EXPECT_EQ(narrow(written), c.written) << narrow(c.contents);
        Read second(written);
        EXPECT_EQ(narrow(second.write()), narrow(written)) << narrow(c.contents);
    }
}

} // namespace
} // namespace kodb::text
