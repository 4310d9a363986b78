#include "layout_fixture.h"

#include <kodb/text/editor/mtext_contents.h>

namespace kodb::test {
namespace {

std::string narrow(const std::u16string& s)
{
    return std::string(s.begin(), s.end());
}

// Each character of the known font, a space included, advances 0.75 at height 1; the default tab stop is every
// four heights.
class OlderVersionContents : public KnownFontLayout
{
protected:
    std::string convert(std::u16string contents, text::MTextVersion version, double width = 6.0) const
    {
        return narrow(text::contentsForOlderVersion(request(std::move(contents), width), version));
    }
};

TEST_F(OlderVersionContents, TabsAndIndentsBecomeSpacesBeforeParagraphs)
{
    struct Case
    {
        const char16_t* contents;
        const char* expected;
    };
    const Case cases[] = {
        // 3.25 from the end of A to the stop: one space stretched over all of it.
        {u"A\tB", "A{\\W4.33333; }B"},
        // The spaces before a tab stay; the tab covers what is left.
        {u"A  \tB", "A  {\\W2.33333; }B"},
        // 2.25 to a paragraph's stop is three whole spaces.
        {u"\\pxt3;A\tB", "A   B"},
        // Every indented line starts a paragraph of its own, indented by spaces.
        {u"\\pxi1,l2;ABC DEF GHI", "    ABC \\P{\\W2.66666; }DEF \\P{\\W2.66666; }GHI"},
        // The alignment moves a line by spaces.
        {u"\\pxqc;ABC", "{\\W2.5; }ABC"},
        // A justified paragraph is converted unaligned; its wrapped lines end paragraphs, the last line not.
        {u"\\pxqj;ABC DEF GHI", "ABC DEF \\PGHI"},
        {u"\\pxr1;ABC DEF", "ABC \\PDEF"},
        {u"ABC DEF GHI", "ABC DEF GHI"},
        // A right stop: the gap ends where the text that ends at the stop starts, 3.5 after the "A".
        {u"\\pxtr5;A\tB", "A{\\W4.66666; }B"},
        // A stack stays one stack (0.75 wide here); a tab after it covers the rest to the stop.
        {u"A\\S1/2;\tB", "A\\S1/2;{\\W3.3333; }B"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.contents, text::MTextVersion::k1), c.expected) << narrow(c.contents);
}

TEST_F(OlderVersionContents, TabStopsAndIndentsStayParagraphValuesFromVersionTwo)
{
    for (auto v : {text::MTextVersion::k2, text::MTextVersion::k3}) {
        EXPECT_EQ(convert(u"\\pxt3;A\tB", v), "\\pt3;A\tB");
        EXPECT_EQ(convert(u"\\pxi1,l2;ABC DEF GHI", v), "\\pi1,l2;ABC DEF GHI");
        // The alignment becomes a first-line indent; the right indent ends the wrapped line's paragraph.
        EXPECT_EQ(convert(u"\\pxqc;ABC", v), "\\pi1.875;ABC");
        EXPECT_EQ(convert(u"\\pxr1;ABC DEF", v), "ABC \\PDEF");
        // Centred in 10 from its indent of 3, the line starts at 5.375: 2 + 3.375.
        EXPECT_EQ(convert(u"\\pxi1,l2,qc;ABC", v, 10.0), "\\pi3.375,l2;ABC");
    }
    // The current version keeps the layout.
    EXPECT_EQ(convert(u"\\pxqc;A\tB", text::MTextVersion::k4), "\\pxqc;A\tB");
}

// Converted for version 2 or 3, each character stands where it stood: a part that its stop could not hold and that
// starts where the text before it ends keeps its place, and an aligned line's default stops move with the line.
TEST_F(OlderVersionContents, ConvertedTabsKeepEveryCharacterInPlace)
{
    const auto places = [&](const std::u16string& contents, double width) {
        std::vector<double> at;
        for (const text::TextFragment& f : layout(contents, width)->fragments())
            for (std::size_t i = 0; i < f.text.size(); ++i)
                if (f.text[i] != u' ')
                    at.push_back(f.position.x + 0.75 * static_cast<double>(i));
        return at;
    };
    for (const char16_t* contents : {u"\\pxtr4;A\tBC DE", u"\\pxtd4;\tA.BC D", u"\\pxtr4;AB  \tCD", u"\\pxqc;A\tBC DE",
                                     u"\\pxqc;AB  \tCD", u"\\pxqr;AB  \tCD", u"\\pxqr;AB CD", u"\\pxqc;\t\tA"})
        for (auto v : {text::MTextVersion::k2, text::MTextVersion::k3}) {
            const std::u16string converted = text::contentsForOlderVersion(request(contents, 20.0), v);
            const std::vector<double> before = places(contents, 20.0), after = places(converted, 20.0);
            ASSERT_EQ(before.size(), after.size()) << narrow(converted);
            for (std::size_t i = 0; i < before.size(); ++i)
                EXPECT_NEAR(before[i], after[i], 1e-4) << narrow(contents) << " -> " << narrow(converted);
        }
}

// A line wrapped before a tab that starts the next line where the text starts ends its paragraph when converted:
// the tab covers no room and goes, and the older version would otherwise run the words on each side together.
TEST_F(OlderVersionContents, ALineWrappedBeforeATabEndsItsParagraph)
{
    EXPECT_EQ(convert(u"A\tBC DE", text::MTextVersion::k1, 2.0), "A\\PBC DE");
    EXPECT_EQ(convert(u"A\tBC DE", text::MTextVersion::k2, 2.0), "A\\PBC DE");
    EXPECT_EQ(convert(u"A\tBC DE", text::MTextVersion::k1, 6.0), "A{\\W4.33333; }BC DE");
}

// A converted line wraps where its source did: the spaces and indents that stand for an alignment or a tab never
// reach further than what they stand for. The nearest width factor of the two spaces before a right-aligned line at
// width 11.3104 is 5.0403, which carried the line past its end; a room of 0.0291 is narrower than the narrowest
// space and stays uncovered; the nearest first-line indent at 13.9816 is 10.232.
TEST_F(OlderVersionContents, ConvertedLinesWrapWhereTheirSourceDid)
{
    EXPECT_EQ(convert(u"\\pxqr;AB CD", text::MTextVersion::k1, 11.3104), "{\\W5.0402;  }AB CD");
    EXPECT_EQ(convert(u"\\pxqr;AB CD", text::MTextVersion::k1, 3.7791), "AB CD");
    EXPECT_EQ(convert(u"\\pxqr;AB CD", text::MTextVersion::k2, 13.9816), "\\pi10.231;AB CD");
    for (const char16_t* paragraph : {u"\\pxqr;", u"\\pxqc;", u"\\pxqr,l0.5,r0.3;", u"\\pxtr5;"})
        for (const char16_t* body : {u"AB CD", u"A B C", u"AB\tCD"})
            for (int step = 0; step < 60; ++step) {
                const double width = 3.0 + step * 0.1371;
                const std::u16string contents = std::u16string(paragraph) + body;
                const std::int32_t lines = layout(contents, width)->lineCount();
                for (auto v : {text::MTextVersion::k1, text::MTextVersion::k2, text::MTextVersion::k3}) {
                    const std::u16string converted = text::contentsForOlderVersion(request(contents, width), v);
                    EXPECT_EQ(layout(converted, width)->lineCount(), lines)
                        << narrow(contents) << " at " << width << " -> " << narrow(converted);
                }
            }
}

// Each tab of a line with stops adds the stop it reaches to the paragraph the line gets, a paragraph the editor keeps
// apart: the line's own paragraph is still read after the editor's list of paragraphs has grown.
TEST_F(OlderVersionContents, ManyTabsOfOneLineEachKeepTheStopTheyReach)
{
    EXPECT_EQ(convert(u"\\pxt1,2,3,4,5,6,7,8,9;A\tB\tC\tD\tE\tF\tG", text::MTextVersion::k2, 40.0),
              "\\pt1,2,3,4,5,6,7,8,9;A\tB\tC\tD\tE\tF\tG");
}

TEST_F(OlderVersionContents, VerticalLinesKeepTheirPlaceFromTheAttachment)
{
    // Vertical lines are placed down the column by the attachment alone: attached at the top or at the bottom,
    // a centred line gets no spaces before it.
    useVerticalFont(mFolder, mStyle);
    auto r = request(u"\\pxqc;AB", 5.0);
    r.direction = text::FlowDirection::kTopToBottom;
    for (auto attachment : {text::Attachment::kTopLeft, text::Attachment::kBottomLeft}) {
        r.attachment = attachment;
        EXPECT_EQ(narrow(text::contentsForOlderVersion(r, text::MTextVersion::k1)), "AB");
    }
}

// Older versions space lines by the text's height alone. A line that stands lower in the current version ends in
// a space as much taller as it must move down; when a converted line would come out lower than its source, no
// spacing is imitated at all.
TEST_F(OlderVersionContents, ParagraphSpacingBecomesTallerSpaces)
{
    struct Case
    {
        const char16_t* contents;
        const char* expected;
    };
    const Case cases[] = {
        // A space before or after moves the line down by itself.
        {u"\\pxb1;ABC", "ABC{\\H2x; }"},
        {u"\\pxa1;ABC\\PDEF", "ABC\\PDEF{\\H2x; }"},
        // An exact spacing puts the base line that far below the top.
        {u"\\pxse2;ABC", "ABC{\\H2x; }"},
        // At least 1.5: 2/3 more above every line, each converted line catching up with what the taller space
        // before it added.
        {u"\\pxsa1.5;ABC\\PDEF\\PGHI", "ABC{\\H1.6667x; }\\PDEF{\\H1.6111x; }\\PGHI{\\H1.6296x; }"},
        // The taller space lowers what follows further than the next line's own spacing does: nothing is imitated.
        {u"\\pxb1;ABC\\P\\pxb0;DEF", "ABC\\PDEF"},
        // An exact spacing below the height would raise the line: no space can do that.
        {u"\\pxse0.5;ABC", "ABC"},
        {u"ABC\\PDEF", "ABC\\PDEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.contents, text::MTextVersion::k1), c.expected) << narrow(c.contents);
    EXPECT_EQ(convert(u"\\pxb1;ABC", text::MTextVersion::k3), "ABC{\\H2x; }");
    // A wrapped line keeps the space at its end, before the wrap.
    EXPECT_EQ(convert(u"\\pxse2;ABC DEF", text::MTextVersion::k1, 4.0), "ABC {\\H2x; }DEF{\\H2.3333x; }");
}

} // namespace
} // namespace kodb::test
