#include "layout_fixture.h"

#include "support/recording_draw.h"

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/traits_state.h>
#include <kodb/fonts/default_context.h>
#include <kodb/fonts/text_style.h>
#include <kodb/text/editor/text_editor.h>

#include <cmath>

namespace kodb::test {
namespace {

using text::Attachment;
using text::TextLayout;

constexpr double kPitch = 5.0 / 3.0; // the default pitch of lines of height 1

std::string texts(const TextLayout& t)
{
    std::string out;
    for (std::int32_t i = 0; i < t.lineCount(); ++i)
        out += (i ? "|" : "") + std::string(t.line(i).text.begin(), t.line(i).text.end());
    return out;
}

// A dimension's text that may split: the part before "\X" above the dimension line, the rest below, each its gap
// plus half its height from the line.
TEST_F(KnownFontLayout, ADimensionTextSplitsAtItsBreak)
{
    text::MTextLayoutRequest r = request(u"AB\\XCD");
    r.dimension = true;
    r.dimensionTextGap = 0.5;
    auto whole = TextLayout::create(r);
    ASSERT_EQ(whole->lineCount(), 2);
    EXPECT_DOUBLE_EQ(whole->line(0).baseline.y - whole->line(1).baseline.y, kPitch);
    r.splitAtDimensionBreak = true;
    auto split = TextLayout::create(r);
    ASSERT_EQ(split->lineCount(), 2);
    EXPECT_EQ(texts(*split), texts(*whole));
    // Each part is one line of height 1: its middle stands 0.5 + 0.5 above or below the line.
    EXPECT_DOUBLE_EQ(split->line(0).baseline.y, 0.0);
    EXPECT_DOUBLE_EQ(split->line(1).baseline.y, -2.0);
}

// The part of a dimension's text after its break is placed by its own text: spaces of the text's look that start
// it hang before it, so a centred part centres its characters.
TEST_F(KnownFontLayout, TheSpacesThatStartTheSecondPartOfADimensionTextHangBeforeIt)
{
    text::MTextLayoutRequest r = request(u"AB\\X  CD");
    r.attachment = text::Attachment::kMiddleCenter;
    r.dimension = true;
    auto t = TextLayout::create(r);
    ASSERT_EQ(t->lineCount(), 2);
    EXPECT_DOUBLE_EQ(t->line(1).width, 1.5);
    const std::vector<text::TextFragment> f = t->fragments();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_DOUBLE_EQ(f[1].position.x, -2.25); // the spaces from -2.25, CD from -0.75 to 0.75
    // Spaces of another look are text of the part, and the part before the break keeps its spaces.
    r.contents = u"AB\\X{\\C1;  }CD";
    EXPECT_DOUBLE_EQ(TextLayout::create(r)->line(1).width, 3.0);
    r.contents = u"  CD\\XAB";
    EXPECT_DOUBLE_EQ(TextLayout::create(r)->line(0).width, 3.0);
}

TEST_F(KnownFontLayout, WrapsAtTheWidthAndStacksLinesByThePitch)
{
    auto t = layout(u"ABC DEF GHI", 6.0);
    ASSERT_EQ(t->lineCount(), 2);
    EXPECT_EQ(texts(*t), "ABC DEF |GHI");
    EXPECT_DOUBLE_EQ(t->line(0).width, 5.25); // the trailing space is not counted
    EXPECT_DOUBLE_EQ(t->line(1).width, 2.25);
    EXPECT_DOUBLE_EQ(t->line(0).baseline.y, -1.0);
    EXPECT_DOUBLE_EQ(t->line(1).baseline.y, -1.0 - kPitch);
    EXPECT_DOUBLE_EQ(t->actualWidth(), 5.25);
    EXPECT_DOUBLE_EQ(t->actualHeight(), kPitch + 1.0);

    // Without a width nothing wraps.
    EXPECT_EQ(layout(u"ABC DEF GHI")->lineCount(), 1);
}

// A word wider than the width stands whole on its line unless word break is asked for; then it is cut at the last
// character that fits, and at least one character stays on each line.
TEST_F(KnownFontLayout, AWordWiderThanTheWidthIsCutOnlyWithWordBreak)
{
    struct Case
    {
        const char16_t* contents;
        double width;
        bool wordBreak;
        const char* lines;
    };
    for (const Case& c : {
             Case{u"ABCDEFGHIJ", 3.0, false, "ABCDEFGHIJ"},
             Case{u"ABCDEFGHIJ KL", 3.0, false, "ABCDEFGHIJ |KL"},
             Case{u"AB CDEFGHIJ KL", 3.0, false, "AB |CDEFGHIJ |KL"},
             Case{u"ABCDEFGHIJ", 3.0, true, "ABCD|EFGH|IJ"},
             Case{u"ABCDEFGHIJ K", 3.0, true, "ABCD|EFGH|IJ K"},
             Case{u"ABCDEFGHIJ", 2.9, true, "ABC|DEF|GHI|J"},
             Case{u"ABCD", 0.5, true, "A|B|C|D"},
         }) {
        auto r = request(c.contents, c.width);
        r.wordBreak = c.wordBreak;
        EXPECT_EQ(texts(*TextLayout::create(r)), c.lines) << c.wordBreak << " " << c.width;
    }
}

// A line as long as its width fits: it wraps only when its text is longer, so a right-aligned line written for an
// older version with the indent that placed it is laid out again as it was.
TEST_F(KnownFontLayout, ALineAsLongAsItsWidthFits)
{
    EXPECT_EQ(texts(*layout(u"AB CD", 3.75)), "AB CD");
    EXPECT_EQ(texts(*layout(u"AB CD", 3.7)), "AB |CD");
    EXPECT_EQ(texts(*layout(u"\\pxi16.25;AB CD", 20.0)), "AB CD");
    EXPECT_EQ(texts(*layout(u"\\pxi14.5,t18.5;AB  \tCD", 20.0)), "AB  \tCD");
}

// Indents that leave a line no room still wrap it, a word to a line, as a width narrower than every word does; a
// distributed line of no room is not stretched.
TEST_F(KnownFontLayout, IndentsThatLeaveNoRoomStillWrap)
{
    EXPECT_EQ(texts(*layout(u"\\pxr1;AB CD EF", 0.5)), "AB |CD |EF");
    EXPECT_EQ(texts(*layout(u"\\pxi-1,r1;AB CD", 0.5)), "AB |CD");
    for (const char16_t* contents : {u"\\pxqd,i1,r1;A\tBC DE", u"\\pxqd,r1;AB\tCD", u"\\pxqj,r2;AB CD EF"}) {
        auto t = layout(contents, 0.5);
        for (const text::TextFragment& f : t->fragments())
            EXPECT_TRUE(std::isfinite(f.position.x) && std::isfinite(f.position.y))
                << ::testing::PrintToString(std::u16string(contents));
        for (std::int32_t i = 0; i < t->lineCount(); ++i)
            EXPECT_TRUE(std::isfinite(t->line(i).width) && std::isfinite(t->line(i).baseline.x));
    }
}

TEST_F(KnownFontLayout, AttachmentPlacesTheBlock)
{
    struct Case
    {
        Attachment attachment;
        double x, y; // of the first base line
    };
    const double height = kPitch + 1.0;
    const Case cases[] = {
        {Attachment::kTopLeft, 0.0, -1.0},
        {Attachment::kTopRight, -5.25, -1.0},
        {Attachment::kMiddleCenter, -2.625, height / 2.0 - 1.0},
        {Attachment::kBottomLeft, 0.0, height - 1.0},
    };
    for (const Case& c : cases) {
        auto r = request(u"ABC DEF GHI", 6.0);
        r.attachment = c.attachment;
        r.definedWidth = 0.0;
        r.contents = u"ABC DEF\\PGHI";
        auto t = TextLayout::create(r);
        EXPECT_DOUBLE_EQ(t->line(0).baseline.x, c.x) << static_cast<int>(c.attachment);
        EXPECT_DOUBLE_EQ(t->line(0).baseline.y, c.y) << static_cast<int>(c.attachment);
    }
    // With a width, a line is placed in it as the attachment says.
    auto r = request(u"ABC", 6.0);
    r.attachment = Attachment::kTopCenter;
    auto t = TextLayout::create(r);
    EXPECT_DOUBLE_EQ(t->line(0).baseline.x, -1.125);
    const text::TextBox box = t->blockBox();
    EXPECT_DOUBLE_EQ(box.corners[0].x, -3.0);
    EXPECT_DOUBLE_EQ(box.corners[2].x, 3.0);
    EXPECT_DOUBLE_EQ(box.corners[0].y, -1.0);
}

// Without a style the drawing's current style draws, and the request's drawing serves when the host has none.
TEST_F(KnownFontLayout, TheCurrentStyleAndDrawingServeWhenNoneIsGiven)
{
    ASSERT_EQ(mDrawing.setTextstyle(mStyle), Tarn::eOk);
    auto r = request(u"ABCD");
    r.textStyle = KoDbObjectId();
    EXPECT_DOUBLE_EQ(TextLayout::create(r)->actualWidth(), 3.0);
    mHost.setWorkingDatabase(nullptr);
    EXPECT_DOUBLE_EQ(TextLayout::create(r)->actualWidth(), 3.0);
    EXPECT_EQ(mHost.workingDatabase(), nullptr);
    mHost.setWorkingDatabase(&mDrawing);
}

// Dimension text shows its measurements where the placeholders stand, and writes the placeholders back.
TEST_F(KnownFontLayout, DimensionPlaceholdersShowTheMeasurements)
{
    auto r = request(u"R<> {\\H0.5x;[]} <>\\XBELOW");
    r.dimension = true;
    r.measurement = u"12";
    r.alternateMeasurement = u"{\\L3}";
    auto t = TextLayout::create(r);
    ASSERT_EQ(t->lineCount(), 2);
    EXPECT_EQ(t->line(0).text, u"R12 3 <>");
    EXPECT_EQ(t->line(1).text, u"BELOW");
    EXPECT_EQ(t->columnContents(0), u"R<> {\\H0.5x;[]} <>\\XBELOW");
    // Without a measurement's placeholder the alternate one stays text.
    r.contents = u"R []";
    EXPECT_EQ(TextLayout::create(r)->line(0).text, u"R []");
    // Without the dimension switch the placeholders are text.
    r.contents = u"R<> {\\H0.5x;[]} <>\\XBELOW";
    r.dimension = false;
    EXPECT_EQ(TextLayout::create(r)->line(0).text, u"R<> [] <>\\XBELOW");
}

TEST_F(KnownFontLayout, AChangedAttachmentKeepsTheTextInPlace)
{
    auto r = request(u"ABC", 10.0);
    r.definedHeight = 4.0;
    r.attachment = Attachment::kMiddleCenter;
    r.location = KoGePoint3d(20, 30, 0);
    auto t = TextLayout::create(r);
    const KoGePoint3d moved = t->locationForAttachment(Attachment::kTopLeft);
    EXPECT_DOUBLE_EQ(moved.x, 15.0);
    EXPECT_DOUBLE_EQ(moved.y, 32.0);
    r.attachment = Attachment::kTopLeft;
    r.location = moved;
    // The block stays where it was; its lines align anew within it.
    const text::TextBox before = t->blockBox(), after = TextLayout::create(r)->blockBox();
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(after.corners[i].x, before.corners[i].x);
        EXPECT_DOUBLE_EQ(after.corners[i].y, before.corners[i].y);
    }
    // A text narrower than a tenth of its height keeps its location; one without a width moves by its own size.
    auto narrow = request(u"ABC", 0.05);
    narrow.location = KoGePoint3d(1, 2, 0);
    EXPECT_DOUBLE_EQ(TextLayout::create(narrow)->locationForAttachment(Attachment::kBottomRight).x, 1.0);
    narrow.definedWidth = 0.0;
    EXPECT_DOUBLE_EQ(TextLayout::create(narrow)->locationForAttachment(Attachment::kBottomRight).x, 3.25);
}

// Ideographs break between any two; the line keeps every character.
TEST_F(KnownFontLayout, IdeographsWrapBetweenThemselves)
{
    text::MTextLayoutRequest r;
    r.contents = u"\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57\u6F22\u5B57";
    r.textHeight = 1.0;
    const double one = TextLayout::create(r)->actualWidth() / 8.0;
    ASSERT_GT(one, 0.0);
    r.definedWidth = one * 3.5;
    auto t = TextLayout::create(r);
    ASSERT_GE(t->lineCount(), 2);
    std::u16string all;
    for (std::int32_t i = 0; i < t->lineCount(); ++i) {
        EXPECT_EQ(t->line(i).text.size(), i + 1 < t->lineCount() ? 3u : 2u);
        all += t->line(i).text;
    }
    EXPECT_EQ(all, r.contents);
}

TEST_F(KnownFontLayout, TabsStopAtDefaultAndParagraphStops)
{
    auto t = layout(u"A\tB");
    EXPECT_DOUBLE_EQ(t->line(0).width, 4.75); // the default stop is four heights along
    // A right stop ends its text at the stop; a centred one centres it.
    EXPECT_DOUBLE_EQ(layout(u"\\pxtr3;\tAB")->line(0).width, 3.0);
    EXPECT_DOUBLE_EQ(layout(u"\\pxtc3;\tAB")->line(0).width, 3.75);
    // A decimal stop puts the decimal point at the stop.
    auto d = layout(u"\\pxtd3;\tA.B");
    const std::vector<text::TextFragment> f = d->fragments();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_DOUBLE_EQ(f[0].position.x, 2.25);
}

// A tab at a line's start whose first default stop lies past the line's width leaves the text at the line's
// indent: at the edge without one, and never before an indent (where the line would measure less than nothing).
TEST_F(KnownFontLayout, ATabWithNoStopInTheLineStaysAtTheIndent)
{
    const struct
    {
        const char16_t* contents;
        double at;
    } cases[] = {{u"\tAB", 0.0}, {u"\\pxi1;\tAB", 1.0}, {u"\\pxl1;A\tB", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(c.contents)));
        auto t = layout(c.contents, 3.0);
        const std::vector<text::TextFragment> f = t->fragments();
        ASSERT_FALSE(f.empty());
        EXPECT_DOUBLE_EQ(f.back().position.x, c.at);
        EXPECT_EQ(t->line(t->lineCount() - 1).baseline.x, c.at);
        EXPECT_GE(t->line(t->lineCount() - 1).width, 0.0);
    }
}

// A part after a right, centred or decimal stop that is wider than the room before its stop starts where the text
// before it ended, and never over it; a decimal part whose end would pass the line's end ends there instead.
TEST_F(KnownFontLayout, APartTooWideForItsStopStartsAfterTheTextBefore)
{
    const struct
    {
        const char16_t* contents;
        double lineWidth;
        double at;
        double width;
    } cases[] = {
        {u"\\pxtr3;AB\tCDEFG", 0.0, 1.5, 5.25},   // right: 3.75 wide, 1.5 of room
        {u"\\pxtc4;AB\tCDEFGHIJ", 0.0, 1.5, 7.5}, // centred: half of 6 is more than 2.5
        {u"\\pxtd4;AB\tCDEFG.H", 0.0, 1.5, 6.75}, // decimal: 3.75 before the point, 2.5 of room
        {u"\\pxtd4;AB\tCDE.F", 0.0, 1.75, 5.5},   // the point fits at the stop
        {u"\\pxtd5;\tA.BCD", 6.0, 2.25, 6.0},     // at the stop it would end at 8
        {u"\\pxtd5;\tA.BCDEF", 6.0, 0.75, 6.0},
    };
    for (const auto& c : cases) {
        auto t = layout(c.contents, c.lineWidth);
        const std::vector<text::TextFragment> f = t->fragments();
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(t->lineCount(), 1) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_DOUBLE_EQ(f.back().position.x, c.at) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_DOUBLE_EQ(t->line(0).width, c.width) << ::testing::PrintToString(std::u16string(c.contents));
    }
    // A decimal part wider than the line is no part that fits: the line breaks before it.
    EXPECT_EQ(layout(u"\\pxtd5;\tA.BCDEFGHIJ", 6.0)->lineCount(), 2);
}

TEST_F(KnownFontLayout, IndentsAndJustification)
{
    auto t = layout(u"\\pxi1,l2;ABC DEF GHI", 6.0);
    EXPECT_EQ(texts(*t), "ABC |DEF |GHI");
    EXPECT_DOUBLE_EQ(t->line(0).baseline.x, 3.0);
    EXPECT_DOUBLE_EQ(t->line(1).baseline.x, 2.0);

    auto j = layout(u"\\pxqj;ABC DEF GHI", 6.0);
    EXPECT_EQ(texts(*j), "ABC DEF |GHI");
    EXPECT_DOUBLE_EQ(j->line(0).width, 6.0);
    EXPECT_DOUBLE_EQ(j->line(1).width, 2.25); // the paragraph's last line keeps its width
    std::vector<text::TextFragment> f = j->fragments();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[2].text, u"DEF"); // the space that ends the line is not drawn
    EXPECT_DOUBLE_EQ(f[2].position.x, 3.75);
    // The last line of the text is the last of its paragraph too, with or without a break after it.
    for (const char16_t* last : {u"\\pxqj;ABC DEF GH IJ", u"\\pxqj;ABC DEF GH IJ\\P"}) {
        auto k = layout(last, 6.0);
        ASSERT_EQ(k->lineCount(), last[std::char_traits<char16_t>::length(last) - 1] == u'P' ? 3 : 2);
        EXPECT_DOUBLE_EQ(k->line(1).width, 3.75) << ::testing::PrintToString(std::u16string(last));
    }

    auto c = layout(u"\\pxqc;ABC", 6.0);
    EXPECT_DOUBLE_EQ(c->line(0).baseline.x, 1.875);
    auto right = layout(u"\\pxqr;ABC", 6.0);
    EXPECT_DOUBLE_EQ(right->line(0).baseline.x, 3.75);
}

// After a tab, a justified or distributed line stretches the part after its last tab to the line's end; the text
// before the tab keeps its place. A distributed line whose last part stands at another stop than a left one keeps
// its spacing.
TEST_F(KnownFontLayout, JustifiedAndDistributedLinesStretchThePartAfterTheirLastTab)
{
    const auto positions = [&](const char16_t* contents) {
        std::vector<double> at;
        for (const text::TextFragment& f : layout(contents, 8.0)->fragments())
            at.push_back(f.position.x);
        return at;
    };
    // "BB CC" after the tab to 4: its one space takes the quarter that is left.
    EXPECT_EQ(positions(u"\\pxqj;A\tBB CC DD EE"), (std::vector<double>{0.0, 4.0, 5.5, 6.5, 0.0}));
    EXPECT_DOUBLE_EQ(layout(u"\\pxqj;A\tBB CC DD EE", 8.0)->line(0).width, 8.0);
    // Each character after the tab moves on by a fifth of the 0.25 that is left, and the last ends at 8.
    EXPECT_EQ(positions(u"\\pxqd;A\tBB CC"), (std::vector<double>{0.0, 4.0, 4.8125, 5.625, 6.4375, 7.25}));
    EXPECT_DOUBLE_EQ(layout(u"\\pxqd,tr6;A\tBB", 8.0)->line(0).width, 6.0);
}

TEST_F(KnownFontLayout, LineSpacingFollowsTheTallestCharacterOrTheFactor)
{
    auto atLeast = layout(u"A{\\H2x;B}\\PC");
    EXPECT_DOUBLE_EQ(atLeast->line(0).baseline.y, -2.0);
    EXPECT_DOUBLE_EQ(atLeast->line(1).baseline.y, -3.0 - 1.0); // the first line's pitch is 3

    auto r = request(u"A{\\H2x;B}\\PC");
    r.lineSpacingStyle = text::LineSpacingStyle::kExactly;
    auto exactly = TextLayout::create(r);
    EXPECT_DOUBLE_EQ(exactly->line(0).baseline.y, -1.0);
    EXPECT_DOUBLE_EQ(exactly->line(1).baseline.y, -1.0 - kPitch);

    r.lineSpacingStyle = text::LineSpacingStyle::kAtLeast;
    r.lineSpacingFactor = 2.0;
    r.contents = u"A\\PB";
    auto doubled = TextLayout::create(r);
    EXPECT_DOUBLE_EQ(doubled->line(1).baseline.y, -1.0 - 2.0 * kPitch);

    // Paragraph spacing: space before and after join the pitch.
    auto spaced = layout(u"\\pxb1,a2;A\\PB");
    EXPECT_DOUBLE_EQ(spaced->line(0).baseline.y, -2.0);
    EXPECT_DOUBLE_EQ(spaced->line(1).baseline.y, -2.0 - kPitch - 3.0);
}

TEST_F(KnownFontLayout, StacksStandInTheLine)
{
    auto t = layout(u"A\\S1/16;B");
    ASSERT_EQ(t->lineCount(), 1);
    EXPECT_DOUBLE_EQ(t->line(0).width, 0.75 + 1.5 + 0.75);
    std::vector<text::TextFragment> f = t->fragments();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].text, u"1");
    EXPECT_EQ(f[1].stackPart, text::TextFragment::kUpperStackPart);
    EXPECT_EQ(f[2].stackPart, text::TextFragment::kLowerStackPart);
    EXPECT_EQ(f[3].stackPart, 0);
    EXPECT_DOUBLE_EQ(f[1].position.x, 0.75 + 0.375); // centred over the wider bottom
    EXPECT_EQ(f[2].text, u"16");
    EXPECT_EQ(f[2].contents, u"16");
    EXPECT_DOUBLE_EQ(f[2].position.x, 0.75);
    EXPECT_DOUBLE_EQ(f[3].position.x, 2.25);
    // As contents a run is its characters alone: no codes of its look, backslashes and braces escaped, symbols as
    // their percent codes.
    std::vector<text::TextFragment> looks = layout(u"A{\\H2x;\\L\\\\B\\}}%%d")->fragments();
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_EQ(looks[0].contents, u"A");
    EXPECT_EQ(looks[1].contents, u"\\\\B\\}");
    EXPECT_EQ(looks[1].text, u"\\B}");
    EXPECT_EQ(looks[2].contents, u"%%D");
    ASSERT_EQ(t->segments().size(), 1u); // the bar
    EXPECT_DOUBLE_EQ(t->segments()[0].to.x - t->segments()[0].from.x, 1.5);
    // A diagonal stack is as wide as both texts and a third of its height.
    EXPECT_DOUBLE_EQ(layout(u"\\S1#2;")->line(0).width, 1.5 + 1.0 / 3.0);
}

// A fragment tells how large its characters are: the ink of the known font fills each character's advance from the
// base line to the height.
TEST_F(KnownFontLayout, FragmentsMeasureTheirCharacters)
{
    const std::vector<text::TextFragment> f = layout(u"AB{\\H2x;C}\\S1/16;")->fragments();
    ASSERT_EQ(f.size(), 4u);
    const KoGePoint2d expected[] = {{1.5, 1.0}, {1.5, 2.0}, {0.75, 1.0}, {1.5, 1.0}};
    for (std::size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(f[i].extents.x, expected[i].x, 1e-9);
        EXPECT_NEAR(f[i].extents.y, expected[i].y, 1e-9);
    }
}

// The parts of a decimal stack stand with their decimal characters one above the other: the part with less before
// its decimal character moves on by the difference, and the stack is as wide as the parts so placed.
TEST_F(KnownFontLayout, ADecimalStackAlignsItsPartsOnTheDecimalCharacter)
{
    const struct
    {
        std::u16string_view contents;
        double top, bottom, width;
    } cases[] = {
        {u"\\S1.5~.12.25;B", 0.75, 0.0, 3.75}, // the top moves by one digit
        {u"\\S1.555~.12.2;B", 0.75, 0.0, 4.5}, // and then reaches past the bottom
        {u"\\S12.5~.1.25;B", 0.0, 0.75, 3.75}, // the bottom moves
        {u"\\S125~.1.25;B", 0.0, 0.0, 3.0},    // a part without the character stays where it is
        {u"\\S1.5^12.25;B", 0.0, 0.0, 3.75},   // as do the parts of a tolerance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contents.begin(), c.contents.end()));
        auto t = layout(std::u16string(c.contents));
        const std::vector<text::TextFragment> f = t->fragments();
        ASSERT_EQ(f.size(), 3u);
        EXPECT_DOUBLE_EQ(f[0].position.x, c.top);
        EXPECT_DOUBLE_EQ(f[1].position.x, c.bottom);
        EXPECT_DOUBLE_EQ(f[2].position.x, c.width);
        EXPECT_DOUBLE_EQ(t->line(0).width, c.width + 0.75);
    }
}

TEST_F(KnownFontLayout, StaticAndDynamicColumns)
{
    auto r = request(u"A\\PB\\PC\\PD", 9.0);
    r.definedHeight = 3.0;
    r.columns.type = text::ColumnType::kStatic;
    r.columns.count = 2;
    r.columns.width = 4.0;
    r.columns.gutter = 1.0;
    auto t = TextLayout::create(r);
    ASSERT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->line(2).column, 1);
    EXPECT_DOUBLE_EQ(t->line(2).baseline.x, 5.0);
    EXPECT_DOUBLE_EQ(t->line(2).baseline.y, -1.0);
    EXPECT_DOUBLE_EQ(t->columnHeight(0), kPitch + 1.0);
    EXPECT_DOUBLE_EQ(t->actualWidth(), 9.0);
    EXPECT_EQ(t->columnContents(1), u"C\\PD");

    // A field laid out as the text it shows keeps its code: a column's contents are its share of the code.
    r.contents = u"A\\PB\\P%<\\AcVar Date>%C\\PD";
    r.fieldTexts = {{u"%<\\AcVar Date>%", u"7"}};
    t = TextLayout::create(r);
    ASSERT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->line(2).column, 1);
    EXPECT_DOUBLE_EQ(t->line(2).width, layout(u"7C")->line(0).width);
    EXPECT_EQ(t->columnContents(0, true) + t->columnContents(1, true), r.contents);
    EXPECT_EQ(t->columnContents(1), u"%<\\AcVar Date>%C\\PD");
    r.fieldTexts.clear();

    // Dynamic columns take as many columns as the text needs; a column break starts one.
    r.columns.type = text::ColumnType::kDynamic;
    r.columns.autoHeight = true;
    r.contents = u"A\\PB\\PC\\PD\\PE\\NF";
    auto d = TextLayout::create(r);
    EXPECT_EQ(d->columnCount(), 4);
    EXPECT_EQ(d->line(5).column, 3);
    EXPECT_DOUBLE_EQ(d->actualWidth(), 4 * 4.0 + 3 * 1.0);
}

TEST_F(KnownFontLayout, BackgroundMaskSurroundsTheText)
{
    auto r = request(u"ABCD", 0.0);
    r.mask.enabled = true;
    r.mask.scale = 1.5;
    auto t = TextLayout::create(r);
    const std::vector<text::TextBox> boxes = t->maskBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(boxes[0].corners[0].x, -0.5);
    EXPECT_DOUBLE_EQ(boxes[0].corners[2].x, 3.5);
    EXPECT_DOUBLE_EQ(boxes[0].corners[2].y, 0.5);
    EXPECT_DOUBLE_EQ(boxes[0].corners[0].y, -1.5);
    RecordingDraw draw;
    t->draw(draw);
    ASSERT_FALSE(draw.lines().empty());
    std::string all;
    for (const std::string& l : draw.lines())
        all += l + "\n";
    EXPECT_LT(all.find("polygon"), all.find("styledText")) << all;
    KoDbExtents e;
    ASSERT_EQ(t->extents(e), Tarn::eOk);
    EXPECT_DOUBLE_EQ(e.minPoint().x, -0.5);
    EXPECT_DOUBLE_EQ(e.maxPoint().y, 0.5);
}

TEST_F(KnownFontLayout, DrawsEachRunInItsStyleAndScales)
{
    auto r = request(u"AB{\\LCD}");
    r.scale = 2.0;
    r.location = KoGePoint3d(10, 20, 0);
    auto t = TextLayout::create(r);
    RecordingDraw draw;
    t->draw(draw);
    std::string all;
    for (const std::string& l : draw.lines())
        all += l + "\n";
    EXPECT_NE(all.find("styledText 10,18,0 AB 2 raw size 2"), std::string::npos) << all;
    EXPECT_NE(all.find("styledText 13,18,0 CD 2 raw size 2"), std::string::npos) << all;
    EXPECT_NE(all.find("polyline 13,17.6,0 16,17.6,0"), std::string::npos) << all;
    EXPECT_DOUBLE_EQ(t->actualWidth(), 3.0); // unscaled, as the entity stores it
    // An underline goes on across a tab, from the run before it to the tab stop.
    const std::vector<text::TextSegment> lines = layout(u"{\\LA\tB}")->segments();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[1].from.x, lines[0].to.x);
    EXPECT_DOUBLE_EQ(lines[1].to.x, lines[2].from.x);
    EXPECT_DOUBLE_EQ(lines[1].from.y, lines[0].from.y);
    KoDbExtents none;
    EXPECT_EQ(layout(u"   ")->extents(none), Tarn::eInvalidExtents);
}

// The spaces that end a line are measured into its trail but drawn in no run, also when they look otherwise than
// the text before them; spaces between words are drawn with them.
TEST_F(KnownFontLayout, TheSpacesThatEndALineAreNotDrawn)
{
    const struct
    {
        const char16_t* contents;
        const char16_t* drawn;
    } cases[] = {
        {u"AB  ", u"AB|"},
        {u"AB{\\C1;  }", u"AB|"},
        {u"A B  \\PCD", u"A B|CD|"},
        {u"{\\LAB}{\\C1;\\L  }", u"AB|"},
        // A run of its own look that holds only spaces does not keep the spaces before it.
        {u"A {\\C1;  }", u"A|"},
        {u"AB {\\C1; }{\\C2; }", u"AB|"},
    };
    for (const auto& c : cases) {
        auto t = layout(c.contents);
        std::u16string drawn;
        for (const text::TextFragment& f : t->fragments())
            drawn += f.text + u"|";
        EXPECT_EQ(drawn, c.drawn) << ::testing::PrintToString(std::u16string(c.contents));
    }
    // No line is drawn under spaces that end a line.
    EXPECT_EQ(layout(u"{\\LAB}{\\C1;\\L  }")->segments().size(), 1u);
    const std::vector<text::TextSegment> under = layout(u"{\\LAB }{\\C1;\\L  }")->segments();
    ASSERT_EQ(under.size(), 1u);
    EXPECT_DOUBLE_EQ(under[0].to.x - under[0].from.x, 1.5);
}

TEST_F(KnownFontLayout, AFieldIsHighlightedAsFarAsItsAdvance)
{
    for (const double scale : {1.0, 2.5}) {
        auto r = request(u"A%<\\AcVar Date>%B");
        // The space the field shows last draws no ink but is part of its advance.
        r.fieldTexts = {{u"%<\\AcVar Date>%", u"7 "}};
        r.scale = scale;
        auto t = TextLayout::create(r);
        const std::vector<text::TextHighlight> boxes = t->fieldHighlights();
        const std::vector<text::TextFragment> runs = t->fragments();
        ASSERT_EQ(boxes.size(), 1u);
        ASSERT_EQ(runs.size(), 3u);
        // From where the field's run starts to where the run after it does.
        EXPECT_TRUE(boxes[0].from.isEqualTo(runs[1].position)) << scale;
        EXPECT_TRUE(boxes[0].to.isEqualTo(runs[2].position)) << scale;
        EXPECT_DOUBLE_EQ(boxes[0].height, runs[1].height);
    }
    EXPECT_TRUE(layout(u"A B")->fieldHighlights().empty());
}

TEST_F(KnownFontLayout, AFieldIsDrawnUnderAMarkerOfItsOwn)
{
    // A host context that keeps the traits of the drawing in progress.
    struct HostContext : KoGiDefaultContext
    {
        KoDbTraitsState state;
        const KoDbTraitsState* drawingState() const override { return &state; }
    } host;
    auto t = TextLayout::create(request(u"A%<\\AcVar Date>%B"));
    const auto markers = [&] {
        RecordingDraw draw;
        t->draw(draw);
        std::vector<std::string> found;
        for (const std::string& l : draw.lines())
            if (l.rfind("marker", 0) == 0)
                found.push_back(l);
        return found;
    };
    EXPECT_TRUE(markers().empty()); // the library's own context tells no marker
    struct Restore
    {
        KoGiContext* before;
        ~Restore() { kodbSetDefaultKoGiContext(before); }
    } restore{kodbSetDefaultKoGiContext(&host)};
    host.state.selectionMarker = 7;
    EXPECT_EQ(markers(), std::vector<std::string>{"marker 2000000000"});
    // Once the field's marker is in force, the text around gets back the one it had.
    host.state.selectionMarker = 2000000000;
    EXPECT_EQ(markers(), (std::vector<std::string>{"marker 7", "marker 7"}));
    // Drawn faded, the text leaves the markers alone, and its colours are faded true colours.
    host.state.selectionMarker = 7;
    auto red = TextLayout::create(request(u"{\\C1;A%<\\AcVar Date>%}"));
    RecordingDraw faded;
    text::TextDrawing how;
    how.faded = true;
    red->draw(faded, how);
    KoCmEntityColor dim;
    ASSERT_EQ(dim.setRGB(153, 0, 0), Tarn::eOk);
    std::string all;
    for (const std::string& l : faded.lines())
        all += l + "\n";
    EXPECT_EQ(all.find("marker"), std::string::npos) << all;
    EXPECT_NE(all.find("trueColor " + std::to_string(dim.color())), std::string::npos) << all;
}

TEST_F(KnownFontLayout, VerticalTextStandsInColumnsFromLeftToRight)
{
    useVerticalFont(mFolder, mStyle);
    KoDbObject* record = nullptr;
    auto r = request(u"AB\\PA C");
    r.direction = text::FlowDirection::kTopToBottom;
    r.scale = 2.0;
    r.location = KoGePoint3d(10, 20, 0);
    auto t = text::TextLayout::create(r);
    ASSERT_EQ(t->lineCount(), 2);
    // The lines stand a pitch apart: their width and twice the usual interline of a third of the height.
    const double pitch = 0.75 + 2.0 / 3.0;
    EXPECT_DOUBLE_EQ(t->actualWidth(), 0.75 + pitch);
    EXPECT_DOUBLE_EQ(t->actualHeight(), 3.75); // the longer line, its space included
    EXPECT_TRUE(t->line(1).baseline.isEqualTo(KoGePoint3d(10 + 2 * pitch, 20, 0))) << t->line(1).baseline.x;
    EXPECT_DOUBLE_EQ(t->line(1).width, 1.5);
    RecordingDraw draw;
    t->draw(draw);
    std::string all;
    for (const std::string& l : draw.lines())
        all += l + "\n";
    // The fonts draw vertical characters around the pen: each run moves across by half its width, so that the
    // characters stand in their line's room, right of its position.
    EXPECT_NE(all.find("styledText 10.75,20,0 AB 2 raw size 2"), std::string::npos) << all;
    EXPECT_NE(all.find("styledText 13.5833"), std::string::npos) << all;
    EXPECT_EQ(all.find("polyline"), std::string::npos) << all;
    // Middle centre: the lines are centred down on the location, the block across it.
    r.attachment = text::Attachment::kMiddleCenter;
    r.scale = 1.0;
    r.location = KoGePoint3d();
    t = text::TextLayout::create(r);
    EXPECT_TRUE(t->line(0).baseline.isEqualTo(KoGePoint3d(-(0.75 + pitch) / 2.0, 1.25, 0)));
    EXPECT_TRUE(t->line(1).baseline.isEqualTo(KoGePoint3d(-(0.75 + pitch) / 2.0 + pitch, 1.875, 0)));
    const std::vector<text::TextBox> boxes = t->lineBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].corners[0].isEqualTo(KoGePoint3d(-(0.75 + pitch) / 2.0 + pitch, -1.875, 0)));
    // The top left corner lies half the actual width to the left and half the actual height up; the mask takes in
    // the lines' lengths down and their pitches across, with its border.
    EXPECT_TRUE(
        t->locationForAttachment(text::Attachment::kTopLeft).isEqualTo(KoGePoint3d(-(0.75 + pitch) / 2.0, 1.875, 0)));
    r.mask.enabled = true;
    r.mask.scale = 1.5;
    t = text::TextLayout::create(r);
    const std::vector<text::TextBox> mask = t->maskBoxes();
    ASSERT_EQ(mask.size(), 1u);
    EXPECT_TRUE(mask[0].corners[0].isEqualTo(KoGePoint3d(-(0.75 + pitch) / 2.0 - 0.5, -2.375, 0)));
    EXPECT_TRUE(mask[0].corners[2].isEqualTo(KoGePoint3d((0.75 + pitch) / 2.0 + 0.5, 2.375, 0)));
    r.mask.enabled = false;
    // By style the text flows as its style does; left to right is horizontal whatever the style.
    r.direction = text::FlowDirection::kByStyle;
    EXPECT_DOUBLE_EQ(text::TextLayout::create(r)->actualWidth(), 2.25);
    ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
    static_cast<KoDbTextStyleTableRecord*>(record)->setIsVertical(1);
    ASSERT_EQ(record->close(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(text::TextLayout::create(r)->actualWidth(), 0.75 + pitch);
    r.direction = text::FlowDirection::kLeftToRight;
    EXPECT_DOUBLE_EQ(text::TextLayout::create(r)->actualWidth(), 2.25);
}

// A run in a font that draws only across, inside a vertical line, stands in the room the line keeps for it below
// the runs before it, not over them.
TEST_F(KnownFontLayout, AnAcrossFontRunInAVerticalLineStandsInItsRoom)
{
    useVerticalFont(mFolder, mStyle);
    auto r = request(u"AB\\Fknown.shx;CD");
    r.direction = text::FlowDirection::kTopToBottom;
    r.location = KoGePoint3d(10, 20, 0);
    auto t = text::TextLayout::create(r);
    // Two characters of the vertical font, 1.25 each, then the height of the across font's characters.
    EXPECT_DOUBLE_EQ(t->actualHeight(), 3.5);
    RecordingDraw draw;
    t->draw(draw);
    std::string all;
    for (const std::string& l : draw.lines())
        all += l + "\n";
    EXPECT_NE(all.find("styledText 10.375,20,0 AB "), std::string::npos) << all;
    EXPECT_NE(all.find("styledText 10,16.5,0 CD "), std::string::npos) << all;
}

// Columns of vertical text follow each other down the page; a line that would pass the defined height across goes
// to the next column.
TEST_F(KnownFontLayout, VerticalColumnsFollowDownwards)
{
    useVerticalFont(mFolder, mStyle);
    auto r = request(u"A\\PB\\PC", 4.5);
    r.direction = text::FlowDirection::kTopToBottom;
    r.definedHeight = 1.5;
    r.columns.type = text::ColumnType::kStatic;
    r.columns.count = 2;
    r.columns.width = 2.0;
    r.columns.gutter = 0.5;
    auto t = text::TextLayout::create(r);
    ASSERT_EQ(t->lineCount(), 3);
    const double pitch = 0.75 + 2.0 / 3.0;
    EXPECT_EQ(t->line(0).column, 0);
    EXPECT_EQ(t->line(1).column, 1);
    EXPECT_EQ(t->line(2).column, 1);
    EXPECT_TRUE(t->line(1).baseline.isEqualTo(KoGePoint3d(0, -2.5, 0)));
    EXPECT_TRUE(t->line(2).baseline.isEqualTo(KoGePoint3d(pitch, -2.5, 0)));
    EXPECT_DOUBLE_EQ(t->actualHeight(), 4.5); // two columns and the gutter
    EXPECT_DOUBLE_EQ(t->actualWidth(), 0.75 + pitch);
}

TEST_F(KnownFontLayout, RightToLeftRunsReorder)
{
    auto t = layout(u"AB \u05D0\u05D1 CD");
    std::vector<text::TextFragment> f = t->fragments();
    std::u16string order;
    for (const text::TextFragment& x : f)
        order += x.text + u"|";
    // The Hebrew run is drawn after the Latin one before it, its letters from last to first.
    EXPECT_NE(order.find(u"\u05D1\u05D0"), std::u16string::npos);
    EXPECT_LT(order.find(u"AB"), order.find(u"\u05D1\u05D0"));
    EXPECT_LT(order.find(u"\u05D1\u05D0"), order.find(u"CD"));
}

} // namespace
} // namespace kodb::test

namespace kodb::test {
namespace {

// Without a style the text takes the default outline face, found by its family name.
TEST_F(KnownFontLayout, DefaultFaceIsAnOutlineFont)
{
    text::MTextLayoutRequest r;
    r.contents = u"Hello";
    r.textHeight = 1.0;
    auto t = text::TextLayout::create(r);
    EXPECT_GT(t->actualWidth(), 1.0);
    EXPECT_LT(t->actualWidth(), 5.0);
}

} // namespace
} // namespace kodb::test

#include "fonts/shape_store.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/script_service.h"

#include <fstream>

namespace kodb::test {
namespace {

// Big fonts that the built-in table does not know are looked up in the mapping file, whose unsound lines are
// passed over.
TEST_F(KnownFontLayout, BigFontMapGivesCodePages)
{
    std::ofstream(mFolder / "BIGFONT.INI") << "# names and code pages\n"
                                              "custom.shx;3 # Korean\n"
                                              "seven.shx;7\n"
                                              "nothing\n"
                                              ";2\n"
                                              "Other.SHX ; 5\r\n";
    EXPECT_EQ(bigFontCodePageOf(u"custom.shx"), 3);
    EXPECT_EQ(bigFontCodePageOf(u"C:\\fonts\\OTHER.shx"), 5);
    EXPECT_EQ(bigFontCodePageOf(u"seven.shx"), 0);
    EXPECT_EQ(bigFontCodePageOf(u"kojpn.shx"), 1);
}

// Reading a big font's name reads the mapping file once for the process, so this stands after the test of the map.
TEST_F(KnownFontLayout, ABigFontPairIsOneCaretStop)
{
    using B = ShapeFontBuilder;
    B::write(mFolder / "pairs.shx",
             B::bigFont({B::description(8, 0, 0, {8}), ShapeDefinition{0xA142, "", {0x10, 0}}}, 8, {{0xA1, 0xA1}}));
    text::TextEditor editor{text::TextEditor::Support{}};
    text::read_mtext(editor, u"{\\Fknown,pairs;A\u00A1BC}\u00A1B");
    const text::TextEditorLine& line = editor.lines()[0];
    std::vector<text::TextEditorCharAttributes> attributes;
    for (std::int32_t i = 0; i < line.length(); ++i)
        attributes.push_back(line.char_attributes(i));
    std::vector<std::uint8_t> traits = text::script::traits(line.chars);
    editor.calc_bigfont_escapes(line.chars, attributes, traits);
    // The code leads a pair in the big font only: the same two characters in the plain font stay two.
    const std::vector<bool> stops = {true, true, false, true, true, true};
    ASSERT_EQ(traits.size(), stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        EXPECT_EQ((traits[i] & text::kCharacterStop) != 0, stops[i]) << i;
    // A lead code at a paragraph's end pairs with nothing: the caret still stops before the break.
    text::TextEditor ended{text::TextEditor::Support{}};
    text::read_mtext(ended, u"{\\Fknown,pairs;A\u00A1\\PB}");
    const text::TextEditorLine& first = ended.lines()[0];
    ASSERT_EQ(first.chars, u"A\u00A1\uF8FB");
    const std::vector<text::TextEditorCharAttributes> same(3, first.char_attributes(0));
    traits = text::script::traits(first.chars);
    ended.calc_bigfont_escapes(first.chars, same, traits);
    EXPECT_NE(traits[2] & text::kCharacterStop, 0);
    // Over a text of several lines, as the editor holds it, the pairs after the break still pair.
    const std::u16string held = u"A\u00A1\uF8FB\u00A1B";
    const std::vector<text::TextEditorCharAttributes> heldAttributes(held.size(), first.char_attributes(0));
    traits = text::script::traits(held);
    ended.calc_bigfont_escapes(held, heldAttributes, traits);
    EXPECT_NE(traits[2] & text::kCharacterStop, 0);
    EXPECT_NE(traits[3] & text::kCharacterStop, 0);
    EXPECT_EQ(traits[4] & text::kCharacterStop, 0);

    // A word cut to a line with room for a pair and a half breaks between pairs, never inside one.
    const double pair = layout(u"{\\Fknown,pairs;\u00A1B}")->line(0).width;
    ASSERT_GT(pair, 0.0);
    text::MTextLayoutRequest cut = request(u"{\\Fknown,pairs;\u00A1B\u00A1B\u00A1B}", 1.6 * pair);
    cut.wordBreak = true;
    auto narrow = TextLayout::create(cut);
    ASSERT_EQ(narrow->lineCount(), 3);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(narrow->line(i).text, u"\u00A1B") << i;
    // Distributed, the pair keeps together: the room left goes between the pair and the letter after it.
    auto spread = layout(u"\\pxqd;{\\Fknown,pairs;\u00A1B}A", 10.0);
    const std::vector<text::TextFragment> pieces = spread->fragments();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].text, u"B");
    EXPECT_LT(pieces[1].position.x, 2.0); // beside its lead code, not out in the room
    EXPECT_DOUBLE_EQ(pieces[2].position.x, 10.0 - layout(u"A")->line(0).width);
}

} // namespace
} // namespace kodb::test

#include "text/editor/layout/columns.h"
#include "text/editor/layout/editor_layout.h"
#include "text/editor/layout/text_measure.h"
#include "text/editor/mtext_reader.h"

namespace kodb::test {
namespace {

// A host of the database alone measures runs through their text style, which leaves underline and overline to the
// engine; any other host measures through the shape engine, whose box takes them in.
TEST_F(KnownFontLayout, OtherHostsMeasureThroughTheShapeEngine)
{
    using Attr = text::TextEditorCharAttributes;
    Attr a;
    a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
    a.height = 2.0;
    Attr lined = a;
    lined.flags |= Attr::kUnderlineFlag | Attr::kOverlineFlag;
    text::TextMeasurer byStyle;
    const text::RunBox plain = byStyle.measure(a, u"ABCD", true);
    EXPECT_DOUBLE_EQ(plain.width(), 6.0);
    EXPECT_DOUBLE_EQ(byStyle.measure(lined, u"ABCD", true).min.y, plain.min.y);
    mHost.setProductCode(1);
    text::TextMeasurer byShapes;
    const text::RunBox shapes = byShapes.measure(a, u"ABCD", true);
    const text::RunBox shapesLined = byShapes.measure(lined, u"ABCD", true);
    mHost.setProductCode(4);
    EXPECT_DOUBLE_EQ(shapes.width(), 6.0);
    EXPECT_DOUBLE_EQ(shapes.min.y, plain.min.y);
    EXPECT_DOUBLE_EQ(shapes.max.y, plain.max.y);
    EXPECT_DOUBLE_EQ(shapesLined.width(), 6.0);
    EXPECT_DOUBLE_EQ(shapesLined.min.y, -0.4);
    EXPECT_DOUBLE_EQ(shapesLined.max.y, 2.4);
}

// The shape engine measures a run's characters as they stand, as they are measured one by one: a backslash and
// what follows it are characters, not a big font's escape.
TEST_F(KnownFontLayout, OtherHostsMeasureCharactersAsTheyStand)
{
    using B = ShapeFontBuilder;
    B::write(mFolder / "pairs.shx",
             B::bigFont({B::description(8, 0, 0, {8}), ShapeDefinition{0xA142, "", {0x10, 0}}}, 8, {{0xA1, 0xA1}}));
    text::TextEditorCharAttributes a;
    a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u"pairs.shx"));
    a.height = 2.0;
    text::TextEditorCharAttributes slanted = a;
    slanted.obliqueAngle = 0.25;
    mHost.setProductCode(1);
    text::TextMeasurer measurer;
    const std::u16string_view escape = u"A\\M+1A142";
    const double byCharacters = measurer.measure(a, escape, false).width();
    const double whole = measurer.measure(slanted, escape, false).width();
    mHost.setProductCode(4);
    ASSERT_GT(byCharacters, 0.0);
    EXPECT_NEAR(whole, byCharacters + 2.0 * std::tan(0.25), 1e-9);
}

// A run of an outline face measured by its characters is as long as the face measures it whole, also where a glyph
// reaches past its advance (an f over the next character): only the last one's reach counts.
TEST_F(KnownFontLayout, ARunOfOverhangingGlyphsMeasuresAsTheFaceDoes)
{
    for (const bool italic : {false, true}) {
        text::TextEditorCharAttributes a;
        a.fontIndex = static_cast<std::uint16_t>(
            text::TextEditor::font_index_from_truetype_name(u"DejaVu Serif", false, italic, 0, 0));
        a.setFlag(text::TextEditorCharAttributes::kItalicFlag, italic);
        a.height = 1.0;
        KoGiTextStyle face(nullptr, nullptr, a.height, 1.0, 0.0, 1.0, false, false, false, false, false);
        ASSERT_EQ(face.setFont(u"DejaVu Serif", false, italic, 0, 0), Tarn::eOk);
        text::TextMeasurer measurer;
        for (const std::u16string_view run : {u"f", u"ffff", u"a f fa"}) {
            static_cast<void>(face.loadStyleRec());
            const std::u16string copy(run);
            KoGePoint2d min, max;
            ASSERT_EQ(face.extentsBox(copy.c_str(), true, static_cast<std::int32_t>(copy.size()), true, min, max),
                      Tarn::eOk);
            const text::RunBox measured = measurer.measure(a, run, true);
            EXPECT_NEAR(measured.min.x, min.x, 1e-9) << italic << " " << copy.size();
            EXPECT_NEAR(measured.max.x, max.x, 1e-9) << italic << " " << copy.size();
        }
    }
}

// The first text of a line, and of the part after a tab, starts with its ink where the line or the part starts: the
// room before the first character's ink is not part of the line, so centred ink is centred.
TEST_F(KnownFontLayout, TheFirstCharacterOfALineOrPartStartsWithItsInk)
{
    // A B whose ink runs from 2 to 6 of its 6 units of advance: a quarter of the height before its ink.
    ShapeFontBuilder::write(
        mFolder / "bearing.shx",
        ShapeFontBuilder::shapeFile({ShapeFontBuilder::description(8, 2, 0),
                                     {' ', " ", {2, 0x60, 0}},
                                     {'B', "B", {2, 0x20, 1, 0x84, 0x40, 0x8C, 0x48, 2, 0x40, 0}}}));
    const struct
    {
        const char16_t* contents;
        double width;
        double at; ///< where the last fragment's first character stands
    } cases[] = {
        {u"{\\Fbearing;BB}", 0.0, -0.25},
        {u"\\pxqc;{\\Fbearing;BB}", 6.0, 2.125},
        {u"A\t{\\Fbearing;B}", 0.0, 3.75},
    };
    for (const auto& c : cases) {
        auto t = layout(c.contents, c.width);
        const std::vector<text::TextFragment> f = t->fragments();
        ASSERT_FALSE(f.empty());
        EXPECT_DOUBLE_EQ(f.back().position.x, c.at) << ::testing::PrintToString(std::u16string(c.contents));
    }
    EXPECT_DOUBLE_EQ(layout(u"{\\Fbearing;BB}")->line(0).width, 1.25);
}

// A shape whose strokes reach past the point where its pen stops counts that reach once, at the run's end: a run
// of them stands each a pen's step from the last.
TEST_F(KnownFontLayout, ARunOfOverhangingShapesMeasuresAsTheFontDoes)
{
    // An F whose top bar runs 8 units along while its pen stops at 6; a space moves the pen 6 units on.
    ShapeFontBuilder::write(mFolder / "overhang.shx",
                            ShapeFontBuilder::shapeFile({ShapeFontBuilder::description(8, 2, 0),
                                                         {' ', " ", {2, 0x60, 0}},
                                                         {'F', "F", {0x84, 0x80, 2, 0x8C, 0x28, 1, 0}}}));
    text::TextEditorCharAttributes a;
    a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"overhang.shx", u""));
    a.height = 8.0;
    text::TextMeasurer measurer;
    struct Case
    {
        std::u16string_view run;
        double end;
    };
    for (const Case& c : {Case{u"F", 8.0}, Case{u"FF", 14.0}, Case{u"FFF", 20.0}, Case{u"F F", 20.0}}) {
        EXPECT_DOUBLE_EQ(measurer.measure(a, c.run, true).max.x, c.end) << c.run.size();
        EXPECT_DOUBLE_EQ(measurer.measureRun(a, c.run, 0, c.run.size()).first.max.x, c.end) << c.run.size();
    }
}

// A slanted run leans by the slant of its height once, at its end, however many characters it has.
TEST_F(KnownFontLayout, ASlantedRunLeansOnce)
{
    text::TextEditorCharAttributes a;
    a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
    a.height = 2.0;
    a.obliqueAngle = 0.25;
    text::TextMeasurer measurer;
    const double lean = 2.0 * std::tan(0.25);
    EXPECT_NEAR(measurer.measure(a, u"A", false).width(), 1.5 + lean, 1e-9);
    EXPECT_NEAR(measurer.measure(a, u"ABCD", false).width(), 6.0 + lean, 1e-9);
    const auto [whole, ink] = measurer.measureRun(a, u"ABCD", 1, 3);
    EXPECT_NEAR(whole.width(), 6.0 + lean, 1e-9);
    EXPECT_NEAR(ink.width(), 3.0 + lean, 1e-9);
    // The pen stops where the upright characters end: the next character is drawn there.
    EXPECT_NEAR(measurer.penAdvance(a, u"AB"), 3.0, 1e-9);
}

// A slanted run cut in two (by a colour, a justified space, distributed characters) goes on where the pen stopped:
// the lean of the part before the cut opens no gap, and a stretched line ends where its width does.
TEST_F(KnownFontLayout, ASlantedRunCutInTwoKeepsItsSpacing)
{
    const double lean = std::tan(15.0 * M_PI / 180.0);
    const std::vector<text::TextFragment> cut = layout(u"{\\Q15;AB{\\C1;CD}}")->fragments();
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NEAR(cut[1].position.x, 1.5, 1e-9);
    EXPECT_NEAR(layout(u"{\\Q15;AB{\\C1;CD}}")->line(0).width, 3.0 + lean, 1e-9);
    // The ink of the last character, its lean included, ends at the width.
    for (const char16_t* stretched : {u"\\pxqd;{\\Q15;AB CD}", u"\\pxqj;{\\Q15;AB CD EF GH}"}) {
        auto t = layout(stretched, 7.0);
        ASSERT_GE(t->lineCount(), 1);
        EXPECT_NEAR(t->line(0).width, 7.0, 1e-9);
        const std::vector<text::TextFragment> f = t->fragments();
        std::size_t last = 0;
        while (last + 1 < f.size() && f[last + 1].position.y == f[0].position.y)
            ++last;
        EXPECT_NEAR(f[last].position.x + 0.75 * static_cast<double>(f[last].text.size()) + lean, 7.0, 1e-9)
            << ::testing::PrintToString(std::u16string(stretched));
    }
}

// Single-line text in the font of known metrics: "ABCD" is 3 long, its ink from the base line to the height.
TEST_F(KnownFontLayout, SingleLineTextIsPlacedByItsJustification)
{
    struct Case
    {
        std::int16_t horizontal;
        std::int16_t vertical;
        double x;
        double y;
    };
    for (const Case& c : {Case{0, 0, 0.0, 0.0}, Case{1, 0, -1.5, 0.0}, Case{2, 0, -3.0, 0.0}, Case{3, 0, 0.0, 0.0},
                          Case{5, 0, 0.0, 0.0}, Case{4, 0, -1.5, -0.5}, Case{0, 1, 0.0, 0.0}, Case{0, 2, 0.0, -0.5},
                          Case{0, 3, 0.0, -1.0}}) {
        text::TextEditor editor{text::TextEditor::Support{.singleLine = true}};
        text::TextEditorCharAttributes a;
        a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
        a.height = 1.0;
        editor.setInitialCharAttributes(a);
        editor.set_line_spacing_factor(kPitch);
        editor.setDtextHorzMode(c.horizontal);
        editor.setDtextVertMode(c.vertical);
        text::read_dtext(editor, u"ABCD");
        // A second line, as an in-place editor of the text may hold.
        text::TextEditorLine& first = editor.lines().front();
        first.append(u"\uF8FA", first.char_attributes(0));
        first.endStatus = text::LineStatus::kLineFeed;
        text::TextEditorLine second;
        second.startStatus = text::LineStatus::kLineFeed;
        second.append(u"AB", first.char_attributes(0));
        editor.lines().push_back(second);

        text::TextMeasurer measurer;
        text::EditorLayout layout(editor, measurer);
        layout.rewrap_lines();
        layout.readjust_lines();
        ASSERT_EQ(layout.lines().size(), 2u);
        ASSERT_EQ(layout.containers().size(), 1u);
        const text::LaidLine& l0 = layout.lines()[0];
        const text::LaidLine& l1 = layout.lines()[1];
        EXPECT_DOUBLE_EQ(l0.drawPos.x, c.x) << c.horizontal << "/" << c.vertical;
        EXPECT_DOUBLE_EQ(l0.drawPos.y, c.y) << c.horizontal << "/" << c.vertical;
        // The next line stands one pitch lower, its own length placed by the same factor.
        EXPECT_DOUBLE_EQ(l1.drawPos.y, c.y - kPitch) << c.horizontal << "/" << c.vertical;
        EXPECT_DOUBLE_EQ(l1.drawPos.x, c.x * 1.5 / 3.0) << c.horizontal << "/" << c.vertical;
        EXPECT_DOUBLE_EQ(layout.containers()[0].actualWidth, 3.0);
        EXPECT_DOUBLE_EQ(layout.containers()[0].actualHeight, 2 * kPitch);
    }
    EXPECT_EQ(std::u16string(text::TextEditor::dtext_underline_string()), u"%%U");
}

// Fitted text is widened and aligned text enlarged until each line is as long as the length between the points;
// an enlarged line pushes the next one down by what it grew.
TEST_F(KnownFontLayout, SingleLineTextIsStretchedBetweenItsPoints)
{
    for (const std::int16_t mode : {3, 5}) {
        text::TextEditor editor{text::TextEditor::Support{.singleLine = true}};
        text::TextEditorCharAttributes a;
        a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
        a.height = 1.0;
        editor.setInitialCharAttributes(a);
        editor.set_text_height(1.0);
        editor.set_line_spacing_factor(kPitch);
        editor.setDtextHorzMode(mode);
        editor.setDtextVertMode(3);
        editor.setDtextAlignOrFitLength(6.0);
        text::read_dtext(editor, u"ABCD");
        text::TextEditorLine& first = editor.lines().front();
        first.append(u"\uF8FA", first.char_attributes(0));
        first.endStatus = text::LineStatus::kLineFeed;
        text::TextEditorLine second;
        second.startStatus = text::LineStatus::kLineFeed;
        second.append(u"AB", first.char_attributes(0));
        editor.lines().push_back(second);

        text::TextMeasurer measurer;
        text::EditorLayout layout(editor, measurer);
        layout.rewrap_lines();
        layout.readjust_lines();
        ASSERT_EQ(layout.lines().size(), 2u);
        const text::LaidLine& l0 = layout.lines()[0];
        const text::LaidLine& l1 = layout.lines()[1];
        EXPECT_DOUBLE_EQ(l0.width, 6.0) << mode;
        EXPECT_DOUBLE_EQ(l1.width, 6.0) << mode;
        EXPECT_DOUBLE_EQ(layout.containers()[0].actualWidth, 6.0) << mode;
        EXPECT_DOUBLE_EQ(l0.drawPos.x, 0.0) << mode;
        if (mode == 5) {
            EXPECT_DOUBLE_EQ(l0.widthScale, 2.0);
            EXPECT_DOUBLE_EQ(l1.widthScale, 4.0);
            EXPECT_DOUBLE_EQ(l0.heightScale, 1.0);
            EXPECT_DOUBLE_EQ(l0.drawPos.y, -1.0); // top-justified by the unscaled height
            EXPECT_DOUBLE_EQ(l1.drawPos.y, -1.0 - kPitch);
            EXPECT_DOUBLE_EQ(layout.containers()[0].actualHeight, 2 * kPitch);
            EXPECT_DOUBLE_EQ(editor.dtext_align_or_fit_add(), 0.0);
        } else {
            EXPECT_DOUBLE_EQ(l0.heightScale, 2.0);
            EXPECT_DOUBLE_EQ(l1.heightScale, 4.0);
            EXPECT_DOUBLE_EQ(l0.ascent, 2.0);
            EXPECT_DOUBLE_EQ(l0.drawPos.y, -2.0); // top-justified by the enlarged height
            // The first line grew by one height, the second by three: gap + pitch, three heights, four heights.
            EXPECT_DOUBLE_EQ(l1.drawPos.y, -((kPitch - 1.0) + kPitch) - 3.0 - 4.0);
            EXPECT_DOUBLE_EQ(l1.offset.y, 2.0 - 2 * kPitch - 4.0);
            EXPECT_DOUBLE_EQ(layout.containers()[0].actualHeight, 6 * kPitch);
            EXPECT_DOUBLE_EQ(editor.dtext_align_or_fit_add(), 1.0);
        }
    }
}

// Empty lines at the text's end add to what follows the text, not to its height: only a last line without
// characters unless the editor strips them all; a numbered line counts, for its label shows.
TEST_F(KnownFontLayout, TrailingEmptyLinesAreNotCounted)
{
    const struct
    {
        bool strip;
        bool numbered;
        std::int32_t last;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 2}, {true, true, 2}};
    for (const auto& c : cases) {
        text::TextEditor editor{text::TextEditor::Support{}};
        text::TextEditorCharAttributes a;
        a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
        a.height = 1.0;
        editor.setInitialCharAttributes(a);
        editor.set_strip_trailing_empty_lines(c.strip);
        text::read_mtext(editor, u"A\\P\\P");
        ASSERT_EQ(editor.lines().size(), 3u);
        if (c.numbered)
            editor.lines()[2].label = u"3.";
        text::TextMeasurer measurer;
        text::EditorLayout layout(editor, measurer);
        layout.rewrap_lines();
        ASSERT_EQ(layout.lines().size(), 3u);
        EXPECT_EQ(layout.find_last_line(), c.last) << c.strip << c.numbered;
        // Lines before the last counted one add their pitch, the last counted one its height alone.
        const double height = layout.containers()[0].actualHeight;
        if (c.last < 2)
            EXPECT_DOUBLE_EQ(height, c.last * kPitch + 1.0) << c.strip;
        else
            EXPECT_GT(height, 2 * kPitch) << c.strip;
    }
}

// A line without characters of its own, the whole of an empty text or the line after a text's last break, takes
// the look of the character before it, or the text's own at the start: its height and its underline.
TEST_F(KnownFontLayout, AnEmptyLineTakesTheLookBeforeIt)
{
    const auto empty = layout(u"");
    ASSERT_EQ(empty->lineCount(), 1);
    EXPECT_DOUBLE_EQ(empty->line(0).ascent, 1.0);
    const auto afterBreak = layout(u"\\LA\\P");
    ASSERT_EQ(afterBreak->lineCount(), 2);
    EXPECT_DOUBLE_EQ(afterBreak->line(1).ascent, 1.0);
    EXPECT_DOUBLE_EQ(afterBreak->line(1).descent, 0.2);
    EXPECT_NEAR(afterBreak->line(1).baseline.y, -1.0 - kPitch, 1e-12);
}

// Dynamic columns of manual heights may keep the columns that the text does not reach, up to the last stored
// height that is not 0.
TEST_F(KnownFontLayout, ManualColumnsArePreservedWhenAsked)
{
    const struct
    {
        bool preserve;
        std::vector<double> heights;
        std::size_t containers;
    } cases[] = {{false, {5, 5, 0, 5}, 1}, {true, {5, 5, 0, 5, 0, 0}, 4}, {true, {5, 0, 0}, 1}, {true, {}, 1}};
    for (const auto& c : cases) {
        text::TextEditor editor{text::TextEditor::Support{}};
        text::TextEditorCharAttributes a;
        a.fontIndex = static_cast<std::uint16_t>(text::TextEditor::fontIndexFromShx(u"known.shx", u""));
        a.height = 1.0;
        editor.setInitialCharAttributes(a);
        editor.set_defined_width(10.0);
        text::TextEditorColumns columns;
        columns.set_type(text::TextEditorColumns::kDynamic);
        columns.set_auto_height(false);
        columns.set_width(4.0);
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            columns.set_height(static_cast<std::int32_t>(i), c.heights[i]);
        editor.set_columns(columns);
        editor.setPreserveColumns(c.preserve);
        text::read_mtext(editor, u"A");
        text::TextMeasurer measurer;
        text::EditorLayout layout(editor, measurer);
        layout.rewrap_lines();
        ASSERT_EQ(layout.containers().size(), c.containers) << c.preserve << c.heights.size();
        for (std::size_t i = 1; i < c.containers; ++i)
            EXPECT_EQ(layout.containers()[i].firstLine, -1) << i;
    }
}

} // namespace
} // namespace kodb::test
