/*
 * Sends contents through both converters in turn and compares what comes back with what went in.
 * The fixture gives the writer and the reader the same style, reference size, default colour and
 * colour hooks, since a difference there would change sizes or colours on the way. Some cases
 * expect another spelling with the same meaning.
 */
#include "markup_test_support.h"

#include <kodb/text/markup/rich_text.h>

#include <gtest/gtest.h>

namespace kodb::test {
namespace {

std::uint32_t colourOfIndex(void*, std::int32_t index)
{
    return index == 1 ? 0x0000FFu : index == 3 ? 0x00FF00u : index == 256 ? 0xFFFFFFu : 0u;
}

// The inverse of colourOfIndex for 1, 3 and 256. White is also the default colour of both
// converters.
std::int32_t indexOfColour(void*, std::uint32_t colour)
{
    return colour == 0x0000FFu ? 1 : colour == 0x00FF00u ? 3 : colour == 0xFFFFFFu ? 256 : 7;
}

class RichTextRoundTrip : public RtfStyleTest
{
protected:
    std::u16string toRtf(std::u16string_view contents) const
    {
        CMTextToRTF writer;
        writer.textStyle = styleId;
        writer.referenceSize = 240;
        writer.defaultColour = 0xFFFFFF;
        // The markers carry a stack's alignment and height through the rich text, from which the
        // reader rebuilds the stack code.
        writer.stackMarkers = true;
        writer.indexToColour = colourOfIndex;
        writer.colourToIndex = indexOfColour;
        return writer.Convert(contents);
    }
    std::u16string toMText(std::u16string_view rtf) const
    {
        CRTFToMText reader;
        reader.textStyle = styleId;
        reader.referenceSize = 240;
        reader.defaultColour = 0xFFFFFF;
        // Keeps the reader from putting braces around the whole result, so plain contents can come
        // back unchanged.
        reader.enclose = false;
        reader.indexToColour = colourOfIndex;
        reader.colourToIndex = indexOfColour;
        return reader.Convert(rtf);
    }
};

// What both sides know comes back as it was: text, breaks, escapes, Unicode, fields, underline, overline, colour,
// size, bold and italic faces and paragraph indents, alignment, spacing and tabs.
TEST_F(RichTextRoundTrip, MTextComesBackThroughRichText)
{
    // Where the two columns differ, the spelling is normalised: characters outside ASCII come back
    // as "\U+" codes, neighbouring groups join into one that switches underline off with "\l", and
    // paragraph settings take a fixed order, with spacing before "qc".
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Hello\\Pworld", u"Hello\\Pworld"},
        {u"a\nb\tc\\Nd", u"a\nb\tc\\Nd"},
        {u"\\\\ \\{ \\} \\~", u"\\\\ \\{ \\} \\~"},
        {u"caf\u00E9 \u4E2D", u"caf\\U+00E9 \\U+4E2D"},
        {u"\\U+20AC", u"\\U+20AC"},
        {u"%<\\AcVar Date \\f \"M/d\">%", u"%<\\AcVar Date \\f \"M/d\">%"},
        {u"{\\Lunder}{\\Oover}", u"{\\Lunder\\l\\Oover}"},
        {u"{\\C1;red}", u"{\\C1;red}"},
        {u"{\\H2x;big}", u"{\\H2x;big}"},
        {u"{\\fTimes|b1|i1|c0|p18;bold}", u"{\\fTimes|b1|i1|c0|p18;bold}"},
        {u"\\pxi-1,l2,r0.5;x", u"\\pxi-1,l2,r0.5;x"},
        {u"\\pxqc,b1,a0.5;x", u"\\pxb1,a0.5,qc;x"},
        {u"\\pxsm1.5;x", u"\\pxsm1.5;x"},
        {u"\\pxt1,r2,c.3;x", u"\\pxt1,r2,c.3;x"},
    };
    for (const auto& [contents, back] : cases) {
        const std::u16string rtf = toRtf(contents);
        EXPECT_EQ(narrow(toMText(rtf)), narrow(back)) << narrow(contents) << " via " << narrow(rtf);
    }
}

// A stack written with markers keeps its text and its scale marker on the way back.
TEST_F(RichTextRoundTrip, StacksComeBackWithTheirMarkers)
{
    // The height of 0.7 comes back as the 70 inside the marker and not as an "\H" code, and the
    // group around the stack is gone.
    EXPECT_EQ(narrow(toMText(toRtf(u"{\\H0.7x;\\S1/2;}"))), "\\A1;\\S<0,70>1/2\\s");
}

TEST_F(RichTextRoundTrip, RichTextComesBackThroughMText)
{
    const std::u16string rtf = u"{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\\f0 a{\\ul b}\\par c}";
    const std::u16string mtext = toMText(rtf);
    EXPECT_EQ(narrow(mtext), "a{\\Lb}\\Pc");
    // The second pass compares MText and not rich text, because the writer puts its own frame and
    // font table into the document.
    EXPECT_EQ(narrow(toMText(toRtf(mtext))), narrow(mtext));
}

} // namespace
} // namespace kodb::test
