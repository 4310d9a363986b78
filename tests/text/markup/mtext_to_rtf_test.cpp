/*
 * Checks the rich text that CMTextToRTF writes for given MText contents. A fixture sets up the
 * converter with a style, a reference size and a colour hook, and its helper cuts off the fixed
 * document frame so that the tables hold just the part that varies. Lengths in the expectations
 * are twips and character sizes are half points, both scaled from the reference size of 240.
 */
#include "markup_test_support.h"

#include <kodb/text/markup/rich_text.h>

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

// Red sits in the low byte, so index 1 is the same value as true colour 255 and both "\C1;" and
// "\c255;" lead to the colour table's entry 1.
std::uint32_t colourOfIndex(void*, std::int32_t index)
{
    return index == 1 ? 0x0000FFu : index == 3 ? 0x00FF00u : 0u;
}

class MTextToRtf : public RtfStyleTest
{
protected:
    // With a reference size of 240 the base text is 12 points, which is the "\fs24" of the reset
    // text; a height of 0.4 gives "\fs48", so the base height is 0.2.
    CMTextToRTF converter() const
    {
        CMTextToRTF c;
        c.textStyle = styleId;
        c.referenceSize = 240;
        c.indexToColour = colourOfIndex;
        return c;
    }
    // The document after its reset text, without the closing brace.
    std::string body(const char16_t* contents, bool markers = false) const
    {
        CMTextToRTF c = converter();
        c.stackMarkers = markers;
        const std::string document = narrow(c.Convert(contents));
        const std::string reset = "\\pard\\plain\\f0\\cf0\\fs24 ";
        const std::size_t at = document.find(reset);
        // A document that lacks the frame comes back as a message that matches no expected body
        // and shows the document in the failure. The npos test stands first, so back() is not
        // reached for an empty document.
        if (at == std::string::npos || document.back() != '}')
            return "no body in " + document;
        // The last 1 taken off is the document's closing brace.
        return document.substr(at + reset.size(), document.size() - at - reset.size() - 1);
    }
};

TEST_F(MTextToRtf, WritesTheDocumentFrame)
{
    CMTextToRTF c = converter();
    EXPECT_EQ(narrow(c.Convert(u"Hello\\Pworld")),
              "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl\\red0\\green0\\blue0;}\r\n"
              "\\pard\\plain\\f0\\cf0\\fs24 Hello\\par world}");
    c.noFinalParagraph = false;
    // Six is the length of "\par }", so the check looks at the end of the document whatever its
    // frame holds.
    EXPECT_EQ(narrow(c.Convert(u"")).substr(narrow(c.Convert(u"")).size() - 6), "\\par }");
    // Without a text style the result is empty, without even a frame.
    c.textStyle = KoDbObjectId::kNull;
    EXPECT_EQ(c.Convert(u"x"), u"");
}

TEST_F(MTextToRtf, WritesCodesAsControlWords)
{
    // Relative heights build on the height in force: "\H0.4;" gives 48 half points and "\H0.5x;"
    // inside it 24. "\H0.3x;" on the base is 0.3 * 240 = 72 twips, or 7.2 half points, hence 8.
    // Arial with pitch 32 is the font the style maps to and so reuses "\f0", while Times New Roman
    // gets a new entry. Codes for alignment, oblique angle, tracking and width leave nothing in
    // the output.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"Hello\\Pworld", "Hello\\par world"},
        {u"{\\L underlined}", "{\\ul  underlined}"},
        {u"\\C1;red\\C3;green\\C1;again", "\\cf1 red\\cf2 green\\cf1 again"},
        {u"\\c255;x", "\\cf1 x"},
        {u"a\\Nb\\Oc\\od\\le\\Bf\\bg\\Ih\\ij", "a\\column b\\strike c\\strike0 d\\ul0 e\\b1 f\\b0 g\\i1 h\\i0 j"},
        {u"\\G1033;x", "\\lang1033 x"},
        {u"\\\\\\{\\}\\~", "\\\\\\{\\}\\~"},
        {u"a\nb\tc", "a\\line b\\tab c"},
        {u"\\U+00E9\\u+4e2d", "\\u233?\\u20013?"},
        {u"\u00E9\u4E2D", "\\u233?\\u20013?"},
        {u"\\K\\M+18CAE", "\\\\K\\\\M+18CAE"},
        {u"\\A1;\\Q15;\\T2;\\W0.8;x", "x"},
        {u"\\H0.4;a{\\H0.5x;b}", "\\fs48 a{\\fs24 b}"},
        {u"\\H0.3x;a", "\\fs8 a"}, // whole half points, rounded up,
        {u"%<\\AcVar Date>%", "%<\\AcVar Date>%"},
        {u"\\fTimes New Roman|b1|i1|c0|p18;x", "\\f1 \\b1 \\i1 x"},
        {u"\\fArial|b0|i0|c0|p32;x", "\\f0 \\b0 \\i0 x"},
        {u"\\Ftxt;x", "\\f0 \\b0 \\i0 x"},
    };
    for (const auto& [contents, rtf] : cases)
        EXPECT_EQ(body(contents), rtf) << narrow(contents);
}

// The host's hooks replace the built-in conversions: the size hook gives the twips of a character height, the
// length hook those of a paragraph length; each is told which it converts.
TEST_F(MTextToRtf, TheHostsHooksConvertSizesAndLengths)
{
    struct Asked
    {
        int sizes = 0;
        int lengths = 0;
    } asked;
    CMTextToRTF c = converter();
    c.hookContext = &asked;
    // 0.4 * 1000 is 400 twips, hence "\fs40". The count follows the flag and not the hook, so a
    // single call with the wrong flag would give counts of 2 and 0.
    c.sizeHook = [](void* context, double height, bool characterSize) {
        ++(characterSize ? static_cast<Asked*>(context)->sizes : static_cast<Asked*>(context)->lengths);
        return static_cast<std::int32_t>(height * 1000.0);
    };
    // "\pxi1;" arrives here as 0.2, the base height, although "\H0.4;" is in force; 0.2 * 100
    // gives "\fi20".
    c.lengthHook = [](void* context, double length, bool characterSize) {
        ++(characterSize ? static_cast<Asked*>(context)->sizes : static_cast<Asked*>(context)->lengths);
        return static_cast<std::int32_t>(length * 100.0);
    };
    const std::string document = narrow(c.Convert(u"\\H0.4;a\\pxi1;b"));
    EXPECT_NE(document.find("\\fs40 a"), std::string::npos) << document;
    EXPECT_NE(document.find("\\fi20 "), std::string::npos) << document;
    EXPECT_EQ(asked.sizes, 1);
    EXPECT_EQ(asked.lengths, 1);
}

// A "\U" code that the end of the text cuts short, or that is no code, is written as text, never read past the end.
TEST_F(MTextToRtf, WritesABrokenUnicodeCodeAsText)
{
    EXPECT_EQ(body(u"a\\U+00"), "a\\\\U+00");
    EXPECT_EQ(body(u"a\\U"), "a\\\\U");
    EXPECT_EQ(body(u"a\\U+00G9z"), "a\\\\U+00G9z");
    // A lone backslash at the very end stays single, unlike the doubled ones above.
    EXPECT_EQ(body(u"a\\"), "a\\");
}

TEST_F(MTextToRtf, WritesParagraphsAsChanges)
{
    EXPECT_EQ(body(u"\\pxi-1,l2;x"), "\\fi-240 \\li480 x");
    EXPECT_EQ(body(u"\\pqc;a\\pql;b"), "\\qc a\\ql b");
    EXPECT_EQ(body(u"\\pxb1,a0.5,r1,sm1.5;x"), "\\ri240 \\sb240 \\sa120 \\sl360 \\slmult1 x");
    EXPECT_EQ(body(u"\\pxse1;x\\pxsa2;y\\ps*;z"), "\\sl-240 x\\sl480 y\\sl0 z");
    // The stops come out sorted by position, 240, 480 and 720, although 3 is given first. The
    // character after the "r" or "c" is the leader: "." gives "\tldot" and "-" gives "\tlhyph".
    EXPECT_EQ(body(u"\\pxt3,r.1,c-2;x"), "\\tqr \\tldot \\tx240 \\tqc \\tlhyph \\tx480 \\tx720 x");
    // Tab stops already written that change start the paragraph over.
    EXPECT_EQ(body(u"\\pxl1,t1;a\\pxt2;b"),
              "\\li240 \\tx240 a\\pard \\fi0 \\li240 \\ri0 \\ql \\sb0 \\sa0 \\sl0 \\tx480 b");
    // The end of the group brings the old indent back, which has to be written out as "\li0" for
    // the text that follows.
    EXPECT_EQ(body(u"{\\pxl1;a}b"), "{\\li240 a}\\li0 b");
}

TEST_F(MTextToRtf, WritesStacksWithOrWithoutMarkers)
{
    // The marker holds the alignment and the height in percent: "\H0.7x;" becomes 70 and writes no
    // "\fs" of its own. The next case has "\A2;" and no height, hence <2,100>.
    EXPECT_EQ(body(u"{\\H0.7x;\\S1/2;}", true), "{{\\dn1234 \\\\S<0,70>}1/2{\\dn1234 \\\\s}}");
    EXPECT_EQ(body(u"\\A2;\\S1#2;", true), "{\\dn1234 \\\\S<2,100>}1#2{\\dn1234 \\\\s}");
    EXPECT_EQ(body(u"\\S1^2;x"), "1^2x");
    // Text with none of the stack separators is dropped and just the code's name is written.
    EXPECT_EQ(body(u"\\Sabc;x"), "\\\\Sx");
    EXPECT_EQ(body(u"\\S\\U+00E9/2;"), "\\u233?/2");
}

} // namespace
} // namespace kodb::test
