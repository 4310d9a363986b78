/*
 * Checks the MText that CRTFToMText writes for small rich text documents. Most tests go through
 * one helper, with or without braces around the result, and with colour hooks that know just a few
 * colours. The last test uses the style fixture instead, because the base font then comes from the
 * database and the font mapping.
 */
#include "markup_test_support.h"

#include <kodb/text/markup/rich_text.h>

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

std::uint32_t colourOfIndex(void*, std::int32_t index)
{
    switch (index) {
    case 1: return 0x0000FF; // red
    case 5: return 0xFF0000; // blue
    default: return static_cast<std::uint32_t>(index) * 0x010101u;
    }
}

// Any colour but red and blue becomes 256, the index that also appears where text has the default
// colour.
std::int32_t indexOfColour(void*, std::uint32_t colour)
{
    switch (colour) {
    case 0x0000FF: return 1;
    case 0xFF0000: return 5;
    default: return 256;
    }
}

// No text style is set here, so the base font has no name and font codes such as "\f|b1|i0|c0|p0;"
// have an empty typeface.
std::string toMText(const char16_t* rtf, bool enclose = true)
{
    CRTFToMText converter;
    converter.enclose = enclose;
    converter.indexToColour = colourOfIndex;
    converter.colourToIndex = indexOfColour;
    return narrow(converter.Convert(rtf));
}

TEST(RtfToMText, WritesTextAndBreaks)
{
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"{\\rtf1 Hello\\par world}", "{Hello\\Pworld}"},
        {u"{\\rtf1 a\\line b\\tab c\\column d}", "{a\nb\tc\\Nd}"},
        {u"{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\emspace\\enspace.}", "{---''\"\"   .}"},
        {u"{\\rtf1 a\r\n\tb}", "{ab}"},
        {u"{\\rtf1 \\{\\}\\~\\\\x}", "{\\{\\}\\~\\\\x}"},
        {u"{\\rtf1 \\u8364?x\\u-4064?}", "{\\U+20ACx\\U+F020}"},
        {u"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "{caf\\U+00e9}"},
        {u"{\\rtf1\\ansicpg932 \\'82\\'a0\\u12354\\'82\\'a0x}", "{\\U+3042\\U+3042x}"},
        {u"{\\rtf1{\\fonttbl{\\f1\\fcharset128 MS;}}{\\f1\\'82\\'a0}\\'e9}",
         "{\\fMS|b0|i0|c128|p0;\\C256;\\U+3042\\f|b0|i0|c0|p0;\\U+00e9}"},
        {u"{\\rtf1 {\\*\\unknown skipped}{\\unknown text}}", "{text}"},
        {u"{\\rtf1 {\\info{\\title t}}{\\stylesheet{\\s0 Normal;}}{\\pict 0102}x}", "{x}"},
        {u"{\\rtf1 a\\bin3 xyzb\\bin-4 c\\bin99}", "{abc}"},
        {u"{\\rtf1 {\\pntext 1.{\\tab}}item}", "{1.item}"},
        {u"{\\rtf1 \\deff0\\lang1033\\upr\\fldrslt\\field x}", "{x}"},
        {u"{\\rtf1 %<\\AcVar {Date}>% after}", "{%<\\AcVar {Date}>% after}"},
        {u"{\\rtf1 x\\\\U+00E9 \\\\M+18CAE \\\\K}", "{x\\U+00E9 \\M+18CAE \\\\K}"},
    };
    for (const auto& [rtf, mtext] : cases)
        EXPECT_EQ(toMText(rtf), mtext) << narrow(rtf);
}

TEST(RtfToMText, WritesFormatOnlyWhereItChanges)
{
    // Enclosed: no groups of its own; the first change writes the whole font and the colour.
    EXPECT_EQ(toMText(u"{\\rtf1 a{\\b b}c}"), "{a\\f|b1|i0|c0|p0;\\C256;b\\f|b0|i0|c0|p0;c}");
    // Not enclosed: a group opens where the format leaves the base and closes where it returns.
    EXPECT_EQ(toMText(u"{\\rtf1 a{\\b b}c}", false), "a{\\f|b1|i0|c0|p0;b}c");
    // The document lacks its last brace, yet the group opened in the output is still closed.
    EXPECT_EQ(toMText(u"{\\rtf1 a{\\b b{\\i c}}", false), "a{\\f|b1|i0|c0|p0;b\\f|b1|i1|c0|p0;c}");
    EXPECT_EQ(toMText(u"{\\rtf1 {\\ul u}{\\strike s}\\ulnone\\strikenone n}", false), "{\\Lu\\l\\Os}n");
    // "\fs96" is 960 twips, twice the base height of 480, hence "\H2x;". A size of 0 means the
    // base size.
    EXPECT_EQ(toMText(u"{\\rtf1 {\\fs96 big}{\\fs0 base}}", false), "{\\H2x;big}base");
    // The empty entry before the first semicolon is number 0, so "\cf1" is red. "\cf7" is not in
    // the table and falls back to the base colour.
    EXPECT_EQ(toMText(u"{\\rtf1 {\\colortbl;\\red255\\green0\\blue0;}{\\cf1 red}\\cf7 x}", false), "{\\C1;red}x");
    EXPECT_EQ(toMText(u"{\\rtf1 {\\colortbl;\\red10\\green20\\blue30;}\\cf1 odd}", false),
              "\\C256;odd"); // the colour value is not compared, and index 256 writes no true colour
    EXPECT_EQ(toMText(u"{\\rtf1 \\b bold\\plain plain}", false), "{\\f|b1|i0|c0|p0;bold}plain");
}

TEST(RtfToMText, ReadsTheFontTable)
{
    // The pitch adds the family and the "\fprq" value: 32 for swiss plus 2 is 34, and roman alone
    // is 16. A font without "\fcharset" gets 1. "\f9" is not in the table: the typeface becomes
    // empty, while character set and pitch stay those of the font before.
    EXPECT_EQ(toMText(u"{\\rtf1{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman Times{\\*\\falt T};}}"
                      u"\\f0 a\\f1 b\\f9 c}",
                      false),
              "{\\fArial|b0|i0|c0|p34;a\\fTimes|b0|i0|c1|p16;b\\f|b0|i0|c1|p16;c}");
    // Font numbers come from the document: a negative or huge one is no index into anything.
    EXPECT_EQ(toMText(u"{\\rtf1{\\fonttbl{\\f-5 Bad;}{\\f2000000000 Far;}}\\f2000000000 x\\f-5 y}", false),
              "{\\fFar|b0|i0|c1|p0;x\\f|b0|i0|c1|p0;y}");
}

TEST(RtfToMText, WritesParagraphCodesForWhatChanges)
{
    // The code stands before the paragraph's text although the text is empty. In these cases the
    // first change has an "x" after "\p" and later ones do not.
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\qc\\par}"), "{\\pxqc;\\P}");
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\qc a\\par\\pard\\ql b\\par}"), "{\\pxqc;a\\P\\pql;b\\P}");
    // 480 twips are one text height.
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\fi-240\\li480\\ri960\\sb240\\sa120 x\\par}"),
              "{\\pxi-0.5,l1,r2,b0.5,a0.25;x\\P}");
    // With "\slmult1" the spacing is a multiple of 240, so 360 gives 1.5; a negative value is an
    // exact distance in text heights, so 240 / 480 gives 0.5.
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\sl360\\slmult1 x\\par\\pard\\sl-240 y\\par}"), "{\\pxsm1.5;x\\P\\pse0.5;y\\P}");
    // Stops are sorted and the second "\tx480" adds nothing. The expected literal is split because
    // the digit 3 would otherwise be read as part of the hex escape before it.
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\tqr\\tldot\\tx960\\tx480\\tqc\\tqc\\tx1440\\tqdec\\tx1920\\tx480 x\\par}"),
              "{\\pxt1,r.2,c\xC2\xB7"
              "3,D.4;x\\P}");
    // Removing all stops needs a code of its own, "\ptz;", as the earlier stops would otherwise
    // stay in force.
    EXPECT_EQ(toMText(u"{\\rtf1 \\pard\\tx480\\par\\pard\\par}"), "{\\pxt1;\\P\\ptz;\\P}");
}

TEST(RtfToMText, RestoresStackMarkers)
{
    EXPECT_EQ(toMText(u"{\\rtf1 {\\dn1234 \\\\S<0,70>}1/2{\\dn1234 \\\\s}\\up0 x}"), "{\\A1;\\S<0,70>1/2\\sx}");
    // A marker without numbers gives "\A2;" where the one with <0,70> gives "\A1;".
    EXPECT_EQ(toMText(u"{\\rtf1 {\\dn1234 \\\\S}\\b\\up x}"), "{\\A2;\\Sx}");
}

// A style that names a shape font starts from the outline font that stands for it, and that font comes back as
// the shape font.
TEST_F(RtfStyleTest, BaseFontComesFromTheStyle)
{
    CRTFToMText converter;
    converter.textStyle = styleId;
    // The mapping turns the style's "txt" into Arial with pitch 32, just what "\fswiss" gives, so
    // "\f0" changes nothing and no font code is written.
    EXPECT_EQ(narrow(converter.Convert(u"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0 Hello\\par}")),
              "{Hello\\P}");
    converter.enclose = false;
    // The bold text differs from the base and needs a code; it is written with the shape font's
    // name, and "\F" carries a character set but no bold flag.
    EXPECT_EQ(narrow(converter.Convert(u"{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0 a{\\b b}}")),
              "a{\\Ftxt.shx|c0;b}");
}

} // namespace
} // namespace kodb::test
