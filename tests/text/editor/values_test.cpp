#include "text/editor/character_conversions.h"
#include "text/editor/layout/columns.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"

#include "database/filers/binary/memory_filer.h"

#include "fields/values/memory_ztx_filer.h"
#include "fonts/outline_fonts.h"

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/editor/text_editor.h>

#include <gtest/gtest.h>

#include <limits>

namespace kodb::text {
namespace {

using Attr = TextEditorCharAttributes;

TEST(CharAttributes, CompareAndOverride)
{
    TextEditor editor{TextEditor::Support{}};
    Attr a, b;
    EXPECT_DOUBLE_EQ(a.height, 0.2);
    b.height = 0.5;
    Attr c = a;
    c.set_override(b);
    EXPECT_EQ(c.overrideMask, Attr::kHeight);
    c.set_override(a);
    EXPECT_EQ(c.overrideMask, 0u);
    EXPECT_TRUE(a.same_display(b, 0));
    b = a;
    b.stackIndex = 1;
    EXPECT_FALSE(a.same_attributes(b));
    b = a;
    b.customIndex = 2;
    EXPECT_TRUE(a.same_attributes(b));
    EXPECT_FALSE(a.same_same(b));
    // Bold does not take on a shape font.
    Attr shx;
    shx.fontIndex = static_cast<std::uint16_t>(TextEditor::fontIndexFromShx(u"txt.shx", u""));
    Attr bold;
    bold.setFlag(Attr::kBoldFlag, true);
    shx.override(editor, bold, Attr::kBold);
    EXPECT_FALSE(shx.bold());
    Attr outline;
    outline.override(editor, bold, Attr::kBold);
    EXPECT_TRUE(outline.bold()); // font 0 is the default outline font
    EXPECT_EQ(TextEditor::font_from_index(0).typeface, u"Arial");
}

TEST(ParaAttributes, TabsStaySortedAndBounded)
{
    TextEditorParaTabs tabs;
    for (double offset : {2.0, 1.0, 3.0})
        EXPECT_GE(tabs.add({offset}, false), 0);
    EXPECT_DOUBLE_EQ(tabs.offset(0), 1.0);
    EXPECT_DOUBLE_EQ(tabs.offset(2), 3.0);
    EXPECT_EQ(tabs.add({2.0}, false), -1);
    EXPECT_EQ(tabs.add({2.0, TextEditorParaTab::kRight}, false), 1);
    EXPECT_EQ(tabs.tab(1).type, TextEditorParaTab::kRight);
    for (int i = 0; i < 29; ++i)
        static_cast<void>(tabs.add({10.0 + i}, false));
    EXPECT_EQ(tabs.count(), 32);
    EXPECT_EQ(tabs.add({100.0}, false), -1);

    TextEditorParaAttributes p;
    EXPECT_FALSE(p.scale_values(1.0));
    TextEditorParaAttributes q = p;
    q.flags = 7;
    EXPECT_EQ(p, q);
    p.rightIndent = 4;
    p.firstIndent = 8;
    p.rationalize_indents(TextEditorParaAttributes::kFirstIndentDiffers, 10);
    EXPECT_DOUBLE_EQ(p.firstIndent, 6.0);

    TextEditor editor{TextEditor::Support{}};
    EXPECT_EQ(editor.para_attributes_index_from_para_attributes(TextEditorParaAttributes{}), 0);
    TextEditorParaAttributes indented;
    indented.leftIndent = 1.0;
    const std::int32_t count = editor.para_attributes_count();
    EXPECT_EQ(editor.para_attributes_index_from_para_attributes(indented), count);
    EXPECT_EQ(editor.para_attributes_index_from_para_attributes(indented), count);
    EXPECT_EQ(editor.para_attributes_count(), count + 1);
}

// Each level of a list label takes its own numbering's look; neighbouring levels that look alike are one run, and
// the tab after the label takes the deepest level's look.
TEST(Numbering, EachLevelOfALabelLooksAsItsNumberingSays)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"ONE");
    TextEditorNumbering outer;
    outer.type = TextEditorNumbering::kDecimal;
    outer.separator = u'.';
    outer.attributes.setFlag(Attr::kBoldFlag, true);
    outer.attributes.overrideMask = Attr::kBold;
    TextEditorNumbering inner = outer;
    inner.type = TextEditorNumbering::kUpperLetters;
    inner.attributes.setFlag(Attr::kBoldFlag, false);
    const auto labelRuns = [&](const TextEditorNumbering& second) {
        TextEditorParaAttributes p;
        p.numbering.level = 2;
        p.numbering.index[0] = static_cast<std::uint16_t>(editor.numbering_index_from_numbering(outer));
        p.numbering.index[1] = static_cast<std::uint16_t>(editor.numbering_index_from_numbering(second));
        editor.lines()[0].paraIndex = editor.para_attributes_index_from_para_attributes(p);
        editor.number_lines();
        return editor.lines()[0].labelRuns;
    };
    const auto mixed = labelRuns(inner);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_TRUE(mixed[0].second.bold());
    EXPECT_FALSE(mixed[1].second.bold());
    EXPECT_EQ(mixed[0].first + mixed[1].first, editor.lines()[0].label);
    EXPECT_FALSE(editor.lines()[0].labelAttributes.bold());
    inner.attributes.setFlag(Attr::kBoldFlag, true);
    const auto alike = labelRuns(inner);
    ASSERT_EQ(alike.size(), 1u);
    EXPECT_EQ(alike[0].first, editor.lines()[0].label);
    EXPECT_TRUE(alike[0].second.bold());
    // A middle-dot bullet below a numbered level is drawn in the symbol face; the number keeps the text's font.
    TextEditorNumbering dot;
    dot.type = TextEditorNumbering::kBullet;
    dot.bullet = u'\u00B7';
    const auto bulleted = labelRuns(dot);
    ASSERT_EQ(bulleted.size(), 2u);
    EXPECT_EQ(bulleted[1].first, u"\u00B7");
    EXPECT_EQ(TextEditor::font_from_index(bulleted[1].second.fontIndex).typeface, u"Symbol");
    EXPECT_NE(TextEditor::font_from_index(bulleted[0].second.fontIndex).typeface, u"Symbol");
}

TEST(Stacks, ParseAndWrite)
{
    struct Case
    {
        const char16_t* text;
        std::int32_t type;
        const char16_t* top;
        const char16_t* bottom;
        const char16_t* escaped;
    };
    const Case cases[] = {
        {u"1/2", TextEditorStack::kHorizontal, u"1", u"2", u"1/2"},
        {u"1#2", TextEditorStack::kDiagonal, u"1", u"2", u"1#2"},
        {u"1~.5", TextEditorStack::kDecimal, u"1", u"5", u"1~.5"},
        {u"1~", TextEditorStack::kTolerance, u"1", u"", u"1^"},
        {u"a\\/b", TextEditorStack::kTolerance, u"a/b", u"", u"a\\/b^"},
    };
    for (const Case& c : cases) {
        const TextEditorStack s = TextEditorStack::init_from_string(c.text, 1.0, false);
        EXPECT_EQ(s.type, c.type) << static_cast<int>(c.text[0]);
        EXPECT_EQ(s.top, c.top);
        EXPECT_EQ(s.bottom, c.bottom);
        EXPECT_EQ(s.raw_stack(-1, true), c.escaped);
    }
}

// A stack's texts read their characters as any text does: escapes of characters and the symbol codes stand for what
// they name; prepared for the system code page, a character that the code page lacks is escaped there too.
TEST(Stacks, TheirTextsReadCharacterCodes)
{
    const struct
    {
        std::u16string_view contents;
        std::u16string top;
    } cases[] = {
        {u"\\S\\U+0416/2;", u"\u0416"}, {u"\\S%%d%%c%%P/2;", {marks::kDegree, marks::kDiameter, marks::kPlusMinus}},
        {u"\\S\\U+002F/2;", u"/"}, // a separator given by its code is text
        {u"\\S\\U+00G0/2;", u"U+00G0"}, {u"\\S%%q/2;", u"%%q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.contents.begin(), c.contents.end()));
        TextEditor e{TextEditor::Support{}};
        read_mtext(e, c.contents);
        ASSERT_EQ(e.stack_count(), 1);
        EXPECT_EQ(e.stack_from_index(1).top, c.top);
        EXPECT_EQ(e.stack_from_index(1).bottom, u"2");
    }
    // A character in the escape of another code page reads as it does outside the stack.
    TextEditor outside{TextEditor::Support{}};
    read_mtext(outside, u"\\M+18CAE");
    TextEditor inside{TextEditor::Support{}};
    read_mtext(inside, u"\\S\\M+18CAE/2;");
    ASSERT_EQ(inside.stack_count(), 1);
    EXPECT_EQ(inside.stack_from_index(1).top, outside.lines()[0].chars);

    ASSERT_EQ(kodb::systemCodePage(), 1252u);
    EXPECT_EQ(contentsForSystemCodePage(u"\\S\u0416\u00E9/2;"), u"\\S\\U+0416\u00E9/2;");
    // The symbols of a stack are written as their codes, not as the marks that the editor keeps them as.
    TextEditor written{TextEditor::Support{}};
    TextEditorStack degrees;
    degrees.top = {u'5', marks::kDegree};
    degrees.bottom = u"2";
    TextEditorCharAttributes a = written.initial_char_attributes();
    a.stackIndex = static_cast<std::uint16_t>(written.stack_index_from_stack(degrees));
    written.lines()[0].append(std::u16string(1, marks::kStack), a);
    EXPECT_EQ(write_mtext(written, 4, TextEditorOutputState::kStored), u"\\S5%%D/2;");
    // The writers without codes and of single-line text give them as they give the symbols outside a stack.
    TextEditor read{TextEditor::Support{}};
    read_mtext(read, u"5%%d\\S5%%d/2;");
    EXPECT_EQ(write_unicode_dtext(read, read.lines(), TextEditorOutputState::kClipboardSingleLine), u"5%%D5%%D/2");
    EXPECT_EQ(write_mtext(read, 4, TextEditorOutputState::kPlain), u"5%%D5%%D/2");
    EXPECT_EQ(write_mtext(read, 4, TextEditorOutputState::kPlainSymbols), u"5\u00B05\u00B0/2");
}

// Whatever a stack's texts hold, written into contents and read back they are the same stack: a semicolon does not
// end the code early, and a backslash at the end of the top does not take the separator after it for text.
TEST(Stacks, EveryTextComesBackFromContents)
{
    const struct
    {
        std::u16string top, bottom;
        std::int32_t type;
    } cases[] = {
        {u"x;y", u"z", TextEditorStack::kHorizontal},   {u"a\\", u"b", TextEditorStack::kHorizontal},
        {u"1/2", u"", TextEditorStack::kTolerance},     {u"a\\/", u"\\b;", TextEditorStack::kDiagonal},
        {u"\\;\\", u"^#", TextEditorStack::kTolerance},
    };
    for (const auto& c : cases) {
        TextEditorStack s;
        s.top = c.top;
        s.bottom = c.bottom;
        s.type = c.type;
        SCOPED_TRACE(std::string(s.top.begin(), s.top.end()) + " over " +
                     std::string(s.bottom.begin(), s.bottom.end()));
        TextEditor written{TextEditor::Support{}};
        TextEditorCharAttributes a = written.initial_char_attributes();
        a.stackIndex = static_cast<std::uint16_t>(written.stack_index_from_stack(s));
        written.lines()[0].append(std::u16string(1, marks::kStack), a);
        written.lines()[0].append(u"T", written.initial_char_attributes());
        const std::u16string contents = write_mtext(written, 4, TextEditorOutputState::kStored);
        TextEditor read{TextEditor::Support{}};
        read_mtext(read, contents);
        ASSERT_EQ(read.stack_count(), 1) << std::string(contents.begin(), contents.end());
        const TextEditorStack& back = read.stack_from_index(1);
        EXPECT_EQ(back.top, s.top);
        EXPECT_EQ(back.bottom, s.bottom);
        EXPECT_EQ(back.type, s.type);
        EXPECT_EQ(read.lines()[0].chars, std::u16string(1, marks::kStack) + u"T");
    }
}

TEST(Columns, ValidateAndDefaults)
{
    TextEditorColumns c;
    c.set_type(TextEditorColumns::kStatic);
    c.set_count(1);
    EXPECT_TRUE(c.validate(10.0, 5.0, 1.0));
    EXPECT_EQ(c.count(), 2);
    c.set_count(250);
    EXPECT_TRUE(c.validate(10.0, 5.0, 0.01));
    EXPECT_EQ(c.count(), 100);
    EXPECT_FALSE(c.validate(10.0, 0.0, 1.0));
    EXPECT_EQ(c.type(), TextEditorColumns::kNone);
    TextEditorColumns manual;
    manual.set_type(TextEditorColumns::kDynamic);
    manual.set_auto_height(false);
    EXPECT_TRUE(manual.validate(10.0, 0.0, 1.0));
    // A height stored past the end fills the gap with 0; a negative index is ignored.
    manual.set_height(3, 2.5);
    manual.set_height(-1, 9.0);
    EXPECT_EQ(manual.num_heights(), 4);
    EXPECT_DOUBLE_EQ(manual.height(1), 0.0);
    EXPECT_DOUBLE_EQ(manual.height(3), 2.5);
    EXPECT_DOUBLE_EQ(manual.height(7), 0.0);
}

// Without columns the editor answers with its defined size and changes nothing; with them, with their values.
TEST(Columns, TheEditorAnswersForItsColumns)
{
    TextEditor editor{TextEditor::Support{}};
    editor.set_defined_width(12.0);
    editor.set_defined_height(4.0);
    editor.set_column_count(3);
    editor.set_column_height(0, 2.0);
    EXPECT_FALSE(editor.columns_valid());
    EXPECT_EQ(editor.column_type(), 0);
    EXPECT_EQ(editor.column_count(), 0);
    EXPECT_TRUE(editor.column_auto_height());
    EXPECT_FALSE(editor.column_flow_reversed());
    EXPECT_DOUBLE_EQ(editor.column_width(), 12.0);
    EXPECT_DOUBLE_EQ(editor.column_gutter(), 0.0);
    EXPECT_DOUBLE_EQ(editor.column_height(0), 4.0);
    EXPECT_TRUE(editor.columns_possible());

    TextEditorColumns dynamic;
    dynamic.set_type(TextEditorColumns::kDynamic);
    editor.set_columns(dynamic);
    ASSERT_TRUE(editor.columns_valid());
    editor.set_column_count(3);
    editor.set_column_width(3.5);
    editor.set_column_gutter(0.5);
    editor.set_column_flow_reversed(true);
    editor.set_column_height(1, 2.0);
    EXPECT_EQ(editor.column_count(), 3);
    EXPECT_DOUBLE_EQ(editor.column_width(), 3.5);
    EXPECT_DOUBLE_EQ(editor.column_gutter(), 0.5);
    EXPECT_TRUE(editor.column_flow_reversed());
    // Automatic heights give no height of a column; heights of their own do.
    EXPECT_DOUBLE_EQ(editor.column_height(1), 0.0);
    editor.columns()->set_auto_height(false);
    EXPECT_DOUBLE_EQ(editor.column_height(1), 2.0);
    EXPECT_DOUBLE_EQ(editor.column_height(2), 0.0);
    editor.set_column_type(TextEditorColumns::kStatic);
    EXPECT_DOUBLE_EQ(editor.column_height(1), 0.0);
    editor.columns()->init_default();
    EXPECT_FALSE(editor.columns_valid());
    EXPECT_EQ(editor.columns()->num_heights(), 0);
    // A text too narrow to wrap and without columns cannot have them either.
    editor.set_columns(TextEditorColumns());
    editor.set_defined_width(editor.text_height() / TextEditor::kMaxWidthScale);
    EXPECT_FALSE(editor.columns_possible());
}

TEST(Columns, BinaryRecordRoundTripsAndRefusesDamage)
{
    TextEditorColumns c;
    c.set_type(TextEditorColumns::kDynamic);
    c.set_auto_height(false);
    c.set_count(3);
    c.set_width(4.0);
    c.set_gutter(1.0);
    c.set_height(0, 5.0);
    {
        KoDbMemoryZsfFiler filer;
        ASSERT_EQ(TextEditorColumns::zsfOut(&filer, &c), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::unique_ptr<TextEditorColumns> read;
        ASSERT_EQ(TextEditorColumns::zsfIn(&filer, read), Tarn::eOk);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->count(), 3);
        EXPECT_DOUBLE_EQ(read->height(0), 5.0);
        EXPECT_EQ(read->num_heights(), 3); // the missing heights were written as 0
    }
    {
        KoDbMemoryZsfFiler filer;
        ASSERT_EQ(TextEditorColumns::zsfOut(&filer, nullptr), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::unique_ptr<TextEditorColumns> read = std::make_unique<TextEditorColumns>();
        ASSERT_EQ(TextEditorColumns::zsfIn(&filer, read), Tarn::eOk);
        EXPECT_FALSE(read);
    }
    struct Damaged
    {
        std::int32_t type;
        std::int32_t count;
    };
    for (const Damaged& d : {Damaged{7, 1}, Damaged{2, 1000000}, Damaged{2, -5}}) {
        KoDbMemoryZsfFiler filer;
        static_cast<void>(filer.writeInt32(d.type));
        static_cast<void>(filer.writeInt32(d.count));
        static_cast<void>(filer.writeDouble(1.0));
        static_cast<void>(filer.writeDouble(1.0));
        static_cast<void>(filer.writeBoolean(0));
        static_cast<void>(filer.writeBoolean(0));
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        std::unique_ptr<TextEditorColumns> read;
        EXPECT_NE(TextEditorColumns::zsfIn(&filer, read), Tarn::eOk) << d.type << " " << d.count;
        EXPECT_FALSE(read);
    }
    // A record cut short stops at the first failed read.
    KoDbMemoryZsfFiler filer;
    static_cast<void>(filer.writeInt32(1));
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    std::unique_ptr<TextEditorColumns> read;
    EXPECT_NE(TextEditorColumns::zsfIn(&filer, read), Tarn::eOk);
    EXPECT_FALSE(read);
}

TEST(Columns, ExchangeGroupsApplyOneByOne)
{
    std::unique_ptr<TextEditorColumns> c;
    resbuf g{};
    g.restype = 72;
    EXPECT_FALSE(TextEditorColumns::ztxIn(g, c, 44, 71)); // no columns yet
    g.restype = 71;
    g.resval.rint = 0;
    EXPECT_TRUE(TextEditorColumns::ztxIn(g, c, 44, 71));
    EXPECT_FALSE(c);
    g.resval.rint = 2;
    ASSERT_TRUE(TextEditorColumns::ztxIn(g, c, 44, 71));
    ASSERT_TRUE(c);
    g.restype = 72;
    g.resval.rint = 3;
    EXPECT_TRUE(TextEditorColumns::ztxIn(g, c, 44, 71));
    g.resval.rint = 500;
    EXPECT_FALSE(TextEditorColumns::ztxIn(g, c, 44, 71));
    EXPECT_EQ(c->count(), 3);
    g.restype = 44;
    g.resval.rreal = 4.5;
    EXPECT_TRUE(TextEditorColumns::ztxIn(g, c, 44, 71));
    g.restype = 46;
    for (int i = 0; i < TextEditorColumns::kMaxCount; ++i)
        EXPECT_TRUE(TextEditorColumns::ztxIn(g, c, 44, 71));
    EXPECT_FALSE(TextEditorColumns::ztxIn(g, c, 44, 71));
    EXPECT_DOUBLE_EQ(c->width(), 4.5);
    g.restype = 75;
    EXPECT_FALSE(TextEditorColumns::ztxIn(g, c, 44, 71));
    g.restype = 71;
    g.resval.rint = 9;
    EXPECT_FALSE(TextEditorColumns::ztxIn(g, c, 44, 71));
}

TEST(Columns, ExchangeGroupsRoundTrip)
{
    TextEditorColumns c;
    c.set_type(TextEditorColumns::kDynamic);
    c.set_auto_height(false);
    c.set_count(2);
    c.set_width(3.0);
    c.set_gutter(0.5);
    c.set_height(0, -1.0); // a negative height is written as 0
    c.set_height(1, 2.0);
    kodb::test::MemoryZtxFiler filer(33);
    ASSERT_EQ(TextEditorColumns::ztxOut(&filer, &c, 44, 71), Tarn::eOk);
    std::vector<std::int16_t> codes;
    std::unique_ptr<TextEditorColumns> read;
    for (const kodb::test::Group& group : filer.groups) {
        codes.push_back(group.code);
        resbuf g{};
        g.restype = group.code;
        if (group.code >= 70)
            g.resval.rint = static_cast<std::int16_t>(group.integer);
        else
            g.resval.rreal = group.real;
        EXPECT_TRUE(TextEditorColumns::ztxIn(g, read, 44, 71)) << group.code;
    }
    EXPECT_EQ(codes, (std::vector<std::int16_t>{71, 72, 44, 45, 73, 74, 46, 46}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count(), 2);
    EXPECT_FALSE(read->auto_height());
    EXPECT_DOUBLE_EQ(read->gutter(), 0.5);
    EXPECT_DOUBLE_EQ(read->height(0), 0.0);
    EXPECT_DOUBLE_EQ(read->height(1), 2.0);
    kodb::test::MemoryZtxFiler none(33);
    ASSERT_EQ(TextEditorColumns::ztxOut(&none, nullptr, 44, 71), Tarn::eOk);
    EXPECT_EQ(none.groups.size(), 1u);
}

TEST(Wipeout, StoredScalesCarryExtraRoom)
{
    TextEditorWipeout w;
    w.set_stored_scale(-3.0);
    EXPECT_DOUBLE_EQ(w.scale, 1.5);
    EXPECT_DOUBLE_EQ(w.vertFactor, 0.8);
    w.set_stored_scale(-1.5);
    EXPECT_DOUBLE_EQ(w.scale, 1.5);
    EXPECT_DOUBLE_EQ(w.horzFactor, 1.8);
    w.set_stored_scale(-1.0);
    EXPECT_DOUBLE_EQ(w.scale, -1.0);
    TextEditor editor{TextEditor::Support{}};
    TextEditorWipeout off;
    editor.set_wipeout(off);
    EXPECT_EQ(editor.wipeout(), nullptr);
}

TEST(TextEditorValues, ColoursLearnTheirIndexOnce)
{
    TextEditor editor{TextEditor::Support{}};
    KoCmColor red;
    ASSERT_EQ(red.setRGB(255, 0, 0), Tarn::eOk);
    const std::int32_t first = editor.color_index_from_color(red, -1);
    EXPECT_EQ(editor.color_index_from_color(red, 5), first);
    EXPECT_EQ(editor.color_from_index(first).tarnIndex, 5);
    EXPECT_EQ(editor.color_index_from_color(red, 7), first);
    EXPECT_EQ(editor.color_from_index(first).tarnIndex, 5);
    EXPECT_EQ(TextEditor::color_to_rgb(editor.color_from_index(first)), 255u);
    EXPECT_EQ(TextEditor::color_to_rgb(editor.color_from_index(0)), 0u); // by layer
    EXPECT_EQ(editor.color_from_index(-3).color, editor.color_from_index(0).color);
}

// Each attachment is a column and a row of the block, and each of them a part of its size before the point.
TEST(TextEditorValues, AnAttachmentIsAColumnAndARow)
{
    const struct
    {
        std::int32_t attachment, horizontal, vertical;
        double hf, vf;
    } cases[] = {{1, 0, 3, 0.0, 0.0}, {2, 1, 3, 0.5, 0.0}, {3, 2, 3, 1.0, 0.0}, {4, 0, 4, 0.0, 0.5},
                 {5, 1, 4, 0.5, 0.5}, {6, 2, 4, 1.0, 0.5}, {7, 0, 5, 0.0, 1.0}, {8, 1, 5, 0.5, 1.0},
                 {9, 2, 5, 1.0, 1.0}, {0, 0, 3, 0.0, 0.0}, {12, 0, 3, 0.0, 0.0}};
    TextEditor editor{TextEditor::Support{}};
    for (const auto& c : cases) {
        editor.set_attachment(c.attachment);
        std::int32_t h = -1, v = -1;
        editor.get_attachments(h, v);
        EXPECT_EQ(h, c.horizontal) << c.attachment;
        EXPECT_EQ(v, c.vertical) << c.attachment;
        EXPECT_EQ(TextEditor::horz_attachment(c.attachment), c.horizontal);
        EXPECT_DOUBLE_EQ(editor.horz_attach_factor(), c.hf) << c.attachment;
        EXPECT_DOUBLE_EQ(editor.vert_attach_factor(), c.vf) << c.attachment;
    }
}

TEST(TextEditorValues, AnglesAndVersions)
{
    EXPECT_NEAR(TextEditor::normalize_oblique_angle(4 * 3.141592653589793), 0.0, 1e-12);
    EXPECT_NEAR(TextEditor::normalize_oblique_angle(-1.5 * 3.141592653589793), 0.5 * 3.141592653589793, 1e-12);
    EXPECT_EQ(TextEditor::normalize_oblique_angle(std::numeric_limits<double>::infinity()), 0.0);
}

TEST(TextEditorValues, AStopChangesItsKindInPlace)
{
    TextEditorParaTabs tabs;
    ASSERT_EQ(tabs.add({2.0}, false), 0);
    ASSERT_EQ(tabs.add({1.0}, false), 0);
    tabs.set_type(1, TextEditorParaTab::kDecimal);
    tabs.set_leader(1, TextEditorParaTab::kDots);
    tabs.set_dec_char(1, u',');
    EXPECT_EQ(tabs.type(1), TextEditorParaTab::kDecimal);
    EXPECT_EQ(tabs.leader(1), TextEditorParaTab::kDots);
    EXPECT_EQ(tabs.dec_char(1), u',');
    EXPECT_EQ(tabs.offset(1), 2.0);
    EXPECT_EQ(tabs.type(0), TextEditorParaTab::kLeft);
    // Outside the stops nothing is read or changed.
    const TextEditorParaTabs kept = tabs;
    for (const std::int32_t i : {-1, 2}) {
        tabs.set_type(i, TextEditorParaTab::kRight);
        tabs.set_leader(i, TextEditorParaTab::kHyphens);
        tabs.set_dec_char(i, u'.');
        EXPECT_EQ(tabs.type(i), 0);
        EXPECT_EQ(tabs.dec_char(i), 0);
    }
    EXPECT_EQ(tabs, kept);
}

TEST(TextEditorValues, TheKindOfASpecialRun)
{
    TextEditorCharAttributes a;
    a.fieldIndex = 3;
    a.customIndex = 4;
    a.flags = static_cast<std::uint8_t>(TextEditorCharAttributes::kBoldFlag | (2 << 4));
    const std::pair<std::int32_t, std::int32_t> kinds[] = {{0, 3}, {1, 4}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& [kind, value] : kinds)
        EXPECT_EQ(TextEditor::atts_type(a, kind), value) << kind;
    EXPECT_EQ(TextEditor::atts_type(TextEditorCharAttributes{}, 2), 0);
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

TEST(CharacterConversions, EscapesIntegersAndLineEnds)
{
    std::int32_t index = 0;
    char16_t c = 0;
    EXPECT_TRUE(getMIF("\\m+18CAE", &index, &c));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(c, 0x8CAE);
    EXPECT_FALSE(getMIF("\\M+08CAE", &index, &c));
    EXPECT_FALSE(getMIF("\\M+68CAE", nullptr, nullptr));
    EXPECT_FALSE(getMIF("\\M+1", nullptr, nullptr)); // cut short: never read past the end
    EXPECT_TRUE(getVUD("\\u+00e9", &c));
    EXPECT_EQ(c, 0x00E9);
    EXPECT_FALSE(getVUD("\\U+00G9", nullptr));
    EXPECT_TRUE(getVUD("\\U+00E9", nullptr));

    const char16_t* at = u"-12;3";
    EXPECT_EQ(read_signed_integer(at), -12);
    EXPECT_EQ(*at, u'3');
    const char* letter = "x";
    EXPECT_EQ(read_signed_integer(letter), 0);
    EXPECT_EQ(*letter, 'x');
    const char* minus = "-x";
    EXPECT_EQ(read_signed_integer(minus), 0);
    EXPECT_EQ(*minus, 'x');
    // The value wraps in 32 bits; the smallest one negates without overflow.
    const char* smallest = "-2147483648";
    EXPECT_EQ(read_signed_integer(smallest), std::numeric_limits<std::int32_t>::min());
    const char16_t* wrapped = u"4294967297";
    EXPECT_EQ(read_signed_integer(wrapped), 1);
    const std::u16string_view cut = u"12;34";
    const char16_t* within = cut.data();
    EXPECT_EQ(read_signed_integer(within, cut.data() + 1), 1) << "the bounded form stops at its end";

    std::u16string text = u"a\nb\r\nc\rd";
    normalizeLineEnds(text);
    EXPECT_EQ(text, u"a\r\nb\r\nc\rd");
}

TEST(CharacterConversions, EditorCharactersInContentsForm)
{
    struct Case
    {
        char16_t c;
        std::int32_t version;
        std::uint32_t flags;
        const char16_t* out;
    };
    const Case cases[] = {
        {marks::kColumnBreak, 3, TextEditorOutputState::kCodes, u"\\P"},
        {marks::kColumnBreak, 4, TextEditorOutputState::kCodes, u"\\N"},
        {u'\t', 1, TextEditorOutputState::kCodes, u""},
        {TextEditor::kNonBreakSpaceCode, 4, 0, u"\u00A0"},
        {TextEditor::kNonBreakSpaceCode, 4, TextEditorOutputState::kCodes, u"\\~"},
        {marks::kLineFeed, 1, 0, u"\r\n"},
        {u'{', 4, TextEditorOutputState::kEscapeBraces, u"\\{"},
    };
    for (const Case& k : cases) {
        TextEditorOutputState state(TextEditorCharAttributes{}, k.version, k.flags);
        std::u16string out;
        EXPECT_TRUE(mtext_character_text(out, k.c, state));
        EXPECT_EQ(out, k.out) << static_cast<int>(k.c);
    }
    TextEditorOutputState state(TextEditorCharAttributes{}, 4, TextEditorOutputState::kCodes);
    std::string narrow;
    EXPECT_FALSE(mtext_character_text(narrow, u'a', state));
    EXPECT_TRUE(mtext_character_text(narrow, marks::kParagraphEnd, state));
    EXPECT_EQ(narrow, "\\P");
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

// What a font can show, from its names alone: no font is loaded for these.
TEST(EditorFonts, NamesTellFileNamesDirectionAndLanguages)
{
    TextEditorFont shape;
    shape.fileName = u"romans.SHX";
    EXPECT_EQ(shape.fontFileNoExt(), u"romans");
    shape.fileName = u"romans";
    EXPECT_EQ(shape.fontFileNoExt(), u"romans");
    TextEditorFont vertical;
    vertical.trueType = true;
    vertical.typeface = u"@MS Mincho";
    EXPECT_TRUE(vertical.vertical_TTF());
    vertical.typeface = u"MS Mincho";
    EXPECT_FALSE(vertical.vertical_TTF());

    constexpr std::uint16_t kHebrew = 0x040D, kArabic = 0x0401, kRussian = 0x0419, kHindi = 0x0439, kJapanese = 0x0411;
    // A shape font without a big font shows every language but those written right to left.
    EXPECT_FALSE(shape.supports_language(kHebrew));
    EXPECT_FALSE(shape.supports_language(kArabic));
    EXPECT_TRUE(shape.supports_language(kRussian));
    EXPECT_TRUE(shape.supports_language(kJapanese));
    // An Indic language asks an outline face for the default set; a symbol face is asked for its own.
    TextEditorFont symbol;
    symbol.trueType = true;
    symbol.typeface = u"Symbol";
    symbol.charset = 2;
    EXPECT_TRUE(symbol.isSymbol());
    EXPECT_EQ(symbol.charSetForLanguage(kRussian), 2);
    EXPECT_EQ(symbol.charSetForLanguage(kHindi), 1);
    EXPECT_TRUE(symbol.alphanum_symbol_TTF());
    // A symbol face shows the ANSI set only.
    EXPECT_FALSE(symbol.supports_language(kRussian));
}

TEST(EditorFonts, FallbacksAndTheFontSwitch)
{
    EXPECT_EQ(std::u16string(TextEditor::fallbackTypeface(128)), u"MS PGothic");
    EXPECT_EQ(std::u16string(TextEditor::fallbackTypeface(264)), u"Sendnya");
    EXPECT_EQ(TextEditor::fallbackTypeface(0), nullptr);

    // Without the font switch every font shows every character and language.
    TextEditor::Support plain;
    plain.fontSwitch = false;
    TextEditor fixed{plain};
    Attr a;
    a.fontIndex = static_cast<std::uint16_t>(TextEditor::fontIndexFromShx(u"nowhere-to-be-found", u""));
    EXPECT_TRUE(fixed.font_supports_character(a, 0x05D0));
    EXPECT_TRUE(fixed.font_supports_language(a, 0x040D));

    // A shape font that cannot be loaded is not known to lack anything: its text keeps it, and its name with it.
    TextEditor editor{TextEditor::Support{}};
    editor.setInitialCharAttributes(a);
    EXPECT_TRUE(editor.font_supports_character(a, u' ')); // white space and breaks need no font
    EXPECT_TRUE(editor.font_supports_character(a, 0x05D0));
    EXPECT_FALSE(editor.font_supports_language(a, 0x040D)); // a right-to-left language needs more than names
    Attr hebrew = a;
    hebrew.language = 0x0409;
    EXPECT_EQ(editor.active_font_index_supporting_character(hebrew, 0x05D0), a.fontIndex);

    // Codes of a language's code page: one byte or two; a user-defined code needs a big font that defines it.
    constexpr std::uint16_t kJapanese = 0x0411;
    EXPECT_EQ(editor.process_double_byte(a, 0x0041, kJapanese), u'A');
    EXPECT_EQ(editor.process_double_byte(a, 0x8140, kJapanese), u'\u3000');
    EXPECT_EQ(editor.process_double_byte(a, 0x81FF, kJapanese), 0);
    EXPECT_FALSE(editor.font_supports_custom_double_byte(a, 0x81FF));
}

TEST(EditorFonts, TextOfManyFontsAsksEachFaceOnce)
{
    // A font's index is found by what makes fonts equal: a shape font's bare file name in either case.
    EXPECT_EQ(TextEditor::fontIndexFromShx(u"Romans.SHX", u"Big"),
              TextEditor::fontIndexFromShx(u"c:/f/ROMANS", u"big.shx"));
    EXPECT_NE(TextEditor::fontIndexFromShx(u"romans", u""), TextEditor::fontIndexFromShx(u"romans", u"big"));
    // A name with a comma names the font and its big font; an index below 0 is the first entry.
    EXPECT_EQ(TextEditor::font_index_from_shx_name(u"Plain,Wide"),
              TextEditor::font_index_from_shx_names(u"plain", u"wide"));
    EXPECT_EQ(TextEditor::font_index_from_shx_name(u"PLAIN.SHX"), TextEditor::font_index_from_shx_names(u"plain", u""));
    EXPECT_NE(TextEditor::font_index_from_shx_name(u"plain"), TextEditor::font_index_from_shx_name(u"plain,wide"));
    EXPECT_TRUE(TextEditor::font_from_index(-5) == TextEditor::font_from_index(0));
    EXPECT_NE(TextEditor::font_index_from_truetype_name(u"Face", false, false, 0, 0),
              TextEditor::font_index_from_truetype_name(u"Face", true, false, 0, 0));

    // Each character, in no installed face, asks every font of the runs before it: the faces are matched once
    // each, not once for every character that asks them.
    constexpr int kRuns = 250;
    std::u16string contents;
    for (int i = 0; i < kRuns; ++i) {
        contents += u"{\\fNo Such Face " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                    std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) + u";";
        contents += static_cast<char16_t>(0xE000 + i);
        contents += u'}';
    }
    const std::uint64_t matchedBefore = outlineFontMatches();
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, contents);
    const std::uint64_t matched = outlineFontMatches() - matchedBefore;
    ASSERT_EQ(editor.lines().size(), 1u);
    EXPECT_EQ(editor.lines().front().chars.size(), static_cast<std::size_t>(kRuns));
    // Each face and the editor's default face are matched once at most; matching for every character and every
    // font before it would make some thirty thousand matches.
    EXPECT_GT(matched, 0u);
    EXPECT_LE(matched, kRuns + 1u);
}

} // namespace
} // namespace kodb::text

namespace kodb::text {
namespace {

/// Dimension text read as the layout reads it, the measurement "12.5" and the alternate one "0.49".
struct DimensionText
{
    TextEditor editor{TextEditor::Support{.dimension = true}};
    explicit DimensionText(std::u16string_view contents, bool alternateUnits = false)
    {
        editor.setDimensionStrings(u"12.5", u"0.49");
        editor.setDimaltEnabled(alternateUnits);
        TextEditorInputState state;
        state.flags |= TextEditorInputState::kDimensionPlaceholders;
        read_mtext(editor, contents, state, &editor.initial_char_attributes());
    }
    std::u16string chars() const
    {
        std::u16string out;
        for (const TextEditorLine& line : editor.lines())
            out += line.chars;
        return out;
    }
    const TextEditorStack& stackAt(std::size_t position) const
    {
        return editor.stack_from_index(
            editor.lines().front().char_attributes(static_cast<std::int32_t>(position)).stackIndex);
    }
};

// A dimension value lives in one place: its placeholder run, or the first stack before it that names it.
TEST(DimensionStacks, AValueLivesInOnePlace)
{
    // Only a stack names the measurement: the stack shows it in its top.
    DimensionText alone(u"\\S<>/2;");
    EXPECT_TRUE(alone.stackAt(0).has_dimension(1));
    EXPECT_EQ(alone.stackAt(0).shownTop(true), u"12.5");
    EXPECT_EQ(alone.stackAt(0).shownTop(false), u"<>");
    EXPECT_EQ(write_mtext(alone.editor, 4, TextEditorOutputState::kStored), u"\\S<>/2;");

    // A stack before the placeholder takes the value, and the later placeholder stays text.
    DimensionText before(u"\\S1/<>; <>");
    EXPECT_EQ(before.stackAt(0).shownBottom(true), u"12.5");
    EXPECT_EQ(before.chars(), u"\uF8F8 <>");
    EXPECT_EQ(write_mtext(before.editor, 4, TextEditorOutputState::kStored), u"\\S1/<>; <>");

    // A stack after the placeholder run does not: the run shows the value.
    DimensionText after(u"<> \\S1/<>;");
    EXPECT_FALSE(after.stackAt(5).has_dimension(1));
    EXPECT_EQ(after.chars(), u"12.5 \uF8F8");

    // The alternate value goes where "[]" stands, in the bottom when the top has none.
    DimensionText alternate(u"\\S<>/[];");
    EXPECT_TRUE(alternate.stackAt(0).has_dimension(1));
    EXPECT_TRUE(alternate.stackAt(0).has_dimension(2));
    EXPECT_EQ(alternate.stackAt(0).shownBottom(true), u"0.49");

    // Without a "[]" of its own, the alternate value follows the measurement, when alternate units are shown.
    for (const bool shown : {false, true}) {
        TextEditor editor{TextEditor::Support{.dimension = true}};
        editor.setDimensionStrings(u"12.5", u" [0.49]");
        editor.setDimaltEnabled(shown);
        TextEditorStack stack;
        stack.top = u"<> mm";
        stack.bottom = u"2";
        stack.set_has_dimension(1, true, editor);
        stack.set_has_dimension(2, true, editor);
        EXPECT_EQ(stack.shownTop(true), shown ? u"12.5 [0.49] mm" : u"12.5 mm");
        EXPECT_EQ(stack.shownBottom(true), u"2");
    }

    // Read, such a stack takes the alternate value beside the measurement.
    const DimensionText shown(u"\\S<>/2;", true);
    EXPECT_TRUE(shown.stackAt(0).has_dimension(2));
    EXPECT_EQ(shown.stackAt(0).shownTop(true), u"12.50.49");

    // A measurement run is followed by the alternate one, in its look, before the text after it.
    const DimensionText run(u"{\\C1;<>} mm\\Pnext", true);
    EXPECT_EQ(run.chars(), u"12.50.49 mm\uF8FBnext");
    EXPECT_EQ(run.editor.lines().front().char_attributes(5).colorIndex, 1);
    EXPECT_EQ(write_mtext(run.editor, 4, TextEditorOutputState::kStored), u"{\\C1;<>[]} mm\\Pnext");
    EXPECT_EQ(DimensionText(u"{\\C1;<>} mm").chars(), u"12.5 mm");

    // Other text has no dimension values.
    TextEditor plain{TextEditor::Support{}};
    read_mtext(plain, u"\\S<>/2;");
    EXPECT_FALSE(plain.stack_from_index(1).has_dimension(1));
}

} // namespace
} // namespace kodb::text
