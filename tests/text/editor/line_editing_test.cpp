#include "text/editor/mtext_reader.h"

#include <kodb/text/editor/text_editor.h>

#include <gtest/gtest.h>

#include <vector>

namespace kodb::text {
namespace {

using Attr = TextEditorCharAttributes;

std::vector<std::int32_t> counts(const TextEditorLine& line)
{
    std::vector<std::int32_t> out;
    for (const TextEditorCharCommand& c : line.commands)
        out.push_back(c.count);
    return out;
}

// A typed character joins the run before it when it looks the same and that run is no special run; otherwise it is
// a run of its own, without special marks. The line's caret moves with what goes in at it and what is removed.
TEST(LineEditing, TypedCharactersJoinOrSplitTheirRun)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"AB{\\C1;CD}");
    TextEditorLine& line = editor.lines()[0];
    ASSERT_EQ(counts(line), (std::vector<std::int32_t>{2, 2}));
    const Attr plain = line.char_attributes(0);
    const Attr red = line.char_attributes(2);
    ASSERT_NE(plain.colorIndex, red.colorIndex);

    editor.insert_character(0, 2, u'x', plain);
    EXPECT_EQ(line.chars, u"ABxCD");
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{3, 2}));
    editor.insert_character(0, 1, u'y', red);
    EXPECT_EQ(line.chars, u"AyBxCD");
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{1, 1, 2, 2}));
    EXPECT_EQ(line.commands[1].attributes.colorIndex, red.colorIndex);
    EXPECT_EQ(line.commands[2].attributes.colorIndex, plain.colorIndex);

    line.index = 0;
    editor.insert_character(0, u'z');
    editor.insert_string(0, u"12");
    EXPECT_EQ(line.chars, u"z12AyBxCD");
    EXPECT_EQ(line.index, 3);
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{4, 1, 2, 2}));
    line.index = 5;
    line.remove_character();
    EXPECT_EQ(line.chars, u"z12ABxCD");
    EXPECT_EQ(line.index, 4);
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{4, 2, 2}));
    line.index = 0;
    line.remove_character();
    EXPECT_EQ(line.chars, u"z12ABxCD");

    // After a stack the character is plain text, not part of the stack.
    TextEditor stacked{TextEditor::Support{}};
    read_mtext(stacked, u"A\\S1/2;");
    TextEditorLine& s = stacked.lines()[0];
    ASSERT_EQ(s.length(), 2);
    ASSERT_NE(s.char_attributes(1).stackIndex, 0);
    stacked.insert_character(0, 2, u'b', s.char_attributes(1));
    ASSERT_EQ(counts(s), (std::vector<std::int32_t>{1, 1, 1}));
    EXPECT_EQ(s.commands[2].attributes.stackIndex, 0);
}

// Underline or overline switches from a position to the line's end, run by run.
// Deleting a range cuts the runs it touches and drops those it covers; the caret goes to where the range began.
TEST(LineEditing, DeletingARangeCutsItsRuns)
{
    struct Case
    {
        std::int32_t from, to;
        const char16_t* chars;
        std::vector<std::int32_t> runs;
        std::int32_t index;
    };
    const Case cases[] = {
        {1, 3, u"ACC", {1, 2}, 1},         {2, 2, u"AABCC", {2, 1, 2}, 2},
        {1, 4, u"AC", {1, 1}, 1},          {0, 5, u"", {}, 0},
        {4, 9, u"AABB", {2, 2}, 4},        {6, 7, u"AABBCC", {2, 2, 2}, 6},
        {-3, -1, u"AABBCC", {2, 2, 2}, 0}, {3, 2, u"AABBCC", {2, 2, 2}, 3},
    };
    for (const Case& c : cases) {
        TextEditor editor{TextEditor::Support{}};
        read_mtext(editor, u"AA{\\C1;BB}{\\C2;CC}");
        TextEditorLine& line = editor.lines()[0];
        ASSERT_EQ(counts(line), (std::vector<std::int32_t>{2, 2, 2}));
        line.index = 5;
        line.delete_characters(c.from, c.to);
        EXPECT_EQ(line.chars, c.chars) << c.from << " " << c.to;
        EXPECT_EQ(counts(line), c.runs) << c.from << " " << c.to;
        EXPECT_EQ(line.index, c.index) << c.from << " " << c.to;
    }
    // The caret's rest of the line goes; a single character is a range of one.
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"AA{\\C1;BB}{\\C2;CC}");
    TextEditorLine& line = editor.lines()[0];
    line.delete_character(0);
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{1, 2, 2}));
    line.index = 2;
    line.chop();
    EXPECT_EQ(line.chars, u"AB");
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{1, 1}));
}

// The line's characters and runs as the automatic conversions and the copies read them.
TEST(LineEditing, ALineGivesItsCharactersRunsAndAutomaticCharacters)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"A\tB\\S1/2;%<\\AcVar Date>%");
    const TextEditorLine& line = editor.lines()[0];
    std::u16string got;
    line.get_characters(got, 0, 2);
    line.get_characters(got, 2, 1);
    EXPECT_EQ(got, u"A\tB");
    EXPECT_EQ(line.auto_character(0), u'A');
    EXPECT_EQ(line.auto_character(1), 0); // tab
    EXPECT_EQ(line.auto_character(3), 0); // stack
    EXPECT_EQ(line.auto_character(4), 0); // field
    EXPECT_EQ(line.auto_character(-1), 0);
    EXPECT_EQ(line.auto_character(line.length()), 0);
    // The neighbours of a position reach across the ends of lines.
    TextEditor two{TextEditor::Support{}};
    read_mtext(two, u"AB\\PCD");
    ASSERT_EQ(two.lines().size(), 2u);
    const char16_t brk = two.lines()[0].chars.back();
    const struct
    {
        std::size_t line;
        std::int32_t at;
        char16_t next, prev;
    } around[] = {{0, 0, u'B', 0},   {0, 1, brk, u'A'}, {0, 2, u'C', u'B'},
                  {1, 0, u'D', brk}, {1, 1, 0, u'C'},   {5, 0, 0, 0}};
    for (const auto& c : around) {
        EXPECT_EQ(two.next_char(c.line, c.at), c.next) << c.line << " " << c.at;
        EXPECT_EQ(two.prev_char(c.line, c.at), c.prev) << c.line << " " << c.at;
    }
    // The run before a caret position: the first at the start, none past the characters.
    EXPECT_EQ(line.active_command(0), &line.commands.front());
    EXPECT_EQ(line.active_command(line.length()), &line.commands.back());
    EXPECT_EQ(line.active_command(line.length() + 1), nullptr);
    // Runs cut apart join again when nothing tells them apart.
    TextEditor split{TextEditor::Support{}};
    read_mtext(split, u"ABC");
    TextEditorLine& cut = split.lines()[0];
    cut.commands.insert(cut.commands.begin(), cut.commands.front());
    cut.commands[0].count = 1;
    cut.commands[1].count = 2;
    cut.cleanup_commands();
    EXPECT_EQ(counts(cut), (std::vector<std::int32_t>{3}));
}

// The runs of a range come as copies cut to it; a line without characters or without runs still gives one.
TEST(LineEditing, ARangeGivesItsRunsCutToIt)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"AB{\\H2x;CDE}F");
    const TextEditorLine& line = editor.lines()[0];
    ASSERT_EQ(counts(line), (std::vector<std::int32_t>{2, 3, 1}));
    const struct
    {
        std::int32_t from, to;
        std::vector<std::int32_t> counts;
    } cases[] = {{0, 5, {2, 3, 1}}, {1, 3, {1, 2}},  {3, 3, {1}}, {2, 4, {3}},
                 {-4, 0, {1}},      {4, 99, {1, 1}}, {4, 2, {}}};
    for (const auto& c : cases) {
        std::vector<TextEditorCharCommand> got;
        line.get_commands(got, c.from, c.to, {});
        std::vector<std::int32_t> n;
        for (const TextEditorCharCommand& command : got)
            n.push_back(command.count);
        EXPECT_EQ(n, c.counts) << c.from << " " << c.to;
        if (!got.empty() && c.from >= 2 && c.from <= 4) {
            EXPECT_DOUBLE_EQ(got.front().attributes.height, line.commands[1].attributes.height);
        }
    }
    TextEditorCharAttributes caret;
    caret.height = 7.0;
    TextEditorLine empty;
    empty.commands.push_back({0, line.commands[1].attributes});
    std::vector<TextEditorCharCommand> got;
    empty.get_commands(got, 0, 3, caret);
    empty.commands.clear();
    empty.get_commands(got, 0, 3, caret);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].attributes.height, line.commands[1].attributes.height);
    EXPECT_EQ(got[1].count, 0);
    EXPECT_DOUBLE_EQ(got[1].attributes.height, 7.0);
}

// A line splits at its caret with its runs, joins another again, and gives a copy of a range.
TEST(LineEditing, ALineSplitsJoinsAndCopiesWithItsRuns)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"AB{\\H2x;CDE}F\\P");
    const TextEditorLine source = editor.lines()[0];
    const double big = source.commands[1].attributes.height;
    const struct
    {
        std::int32_t at;
        std::vector<std::int32_t> left, right;
    } cases[] = {{0, {0}, {2, 3, 2}}, {2, {2}, {3, 2}}, {3, {2, 1}, {2, 2}}, {7, {2, 3, 2}, {}}};
    for (const auto& c : cases) {
        TextEditorLine line = source, tail;
        line.index = c.at;
        line.split(tail);
        EXPECT_EQ(counts(line), c.left) << c.at;
        EXPECT_EQ(counts(tail), c.right) << c.at;
        EXPECT_EQ(line.chars + tail.chars, source.chars);
        EXPECT_EQ(tail.endStatus, source.endStatus);
        EXPECT_EQ(tail.index, 0);
        // Joined again, the runs are what they were.
        line.merge(tail, false, editor.initial_char_attributes());
        EXPECT_EQ(line.chars, source.chars) << c.at;
        EXPECT_EQ(counts(line), counts(source)) << c.at;
        EXPECT_TRUE(tail.commands.empty());
    }
    // A line split at its start keeps the look of its first character.
    TextEditorLine whole = source, rest;
    whole.index = 2;
    TextEditorLine bigOnly;
    whole.split(bigOnly);
    bigOnly.index = 0;
    bigOnly.split(rest);
    EXPECT_TRUE(bigOnly.chars.empty());
    EXPECT_DOUBLE_EQ(bigOnly.char_attributes(0).height, big);
    // A line without runs takes the initial look for its part of a join; one that takes the paragraph does so
    // only while it is empty.
    TextEditorLine plain;
    plain.chars = u"xy";
    TextEditorLine joined = source;
    joined.merge(plain, true, editor.initial_char_attributes());
    EXPECT_EQ(joined.chars, source.chars + u"xy");
    EXPECT_DOUBLE_EQ(joined.char_attributes(joined.length() - 1).height, editor.initial_char_attributes().height);
    TextEditorLine empty;
    TextEditorLine numbered = source;
    numbered.paraIndex = 3;
    numbered.restart[0] = 5;
    TextEditorLine donor = numbered;
    empty.merge(donor, true, editor.initial_char_attributes());
    EXPECT_EQ(empty.paraIndex, 3);
    EXPECT_EQ(empty.restart[0], 5);
    TextEditorLine appended = source;
    appended.append(source);
    EXPECT_EQ(appended.chars, source.chars + source.chars);
    EXPECT_EQ(appended.index, source.length());

    // A copy of the whole line takes its label; of a part, only its paragraph and control.
    numbered.label = u"1.";
    const TextEditorLine all = numbered.clone(0, numbered.length() - 1, {});
    const TextEditorLine part = numbered.clone(2, 3, {});
    EXPECT_EQ(all.label, u"1.");
    EXPECT_TRUE(part.label.empty());
    EXPECT_EQ(part.chars, u"CD");
    EXPECT_EQ(counts(part), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(part.paraIndex, 3);
    EXPECT_EQ(part.restart[0], 5);
    EXPECT_EQ(part.endStatus, numbered.endStatus);
    // A line without runs gives its range the caret's look.
    TextEditorCharAttributes caret;
    caret.height = 7.0;
    const TextEditorLine bare = plain.clone(0, 9, caret);
    EXPECT_EQ(counts(bare), (std::vector<std::int32_t>{2}));
    EXPECT_DOUBLE_EQ(bare.char_attributes(1).height, 7.0);
}

TEST(LineEditing, AParagraphEndsALineOnce)
{
    TextEditorCharAttributes fallback;
    fallback.height = 7.0;
    TextEditorLine soft;
    soft.append(u"ab", {});
    soft.terminate_paragraph(fallback);
    EXPECT_EQ(soft.chars, u"ab\uF8FB");
    EXPECT_EQ(soft.endStatus, LineStatus::kParagraph);
    EXPECT_EQ(soft.index, 3);
    soft.terminate_paragraph(fallback);
    EXPECT_EQ(soft.chars, u"ab\uF8FB");
    TextEditorLine fed;
    fed.append(u"a\uF8FA", {});
    fed.endStatus = LineStatus::kLineFeed;
    fed.terminate_paragraph(fallback);
    EXPECT_EQ(fed.chars, u"a\uF8FB");
    TextEditorLine none;
    none.terminate_paragraph(fallback);
    EXPECT_EQ(none.chars, u"\uF8FB");
    EXPECT_DOUBLE_EQ(none.char_attributes(0).height, 7.0);
}

// A new height of the whole text scales every run and every paragraph's values with it.
TEST(LineEditing, ScalingTheTextHeightScalesRunsAndParagraphs)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"\\pxi1,l2;A{\\H3;B}\\PC");
    ASSERT_EQ(editor.lines().size(), 2u);
    const double a = editor.lines()[0].char_attributes(0).height;
    const double b = editor.lines()[0].char_attributes(1).height;
    const TextEditorParaAttributes before = editor.para_attributes_from_index(editor.lines()[0].paraIndex);
    ASSERT_GT(before.leftIndent, 0.0);
    ASSERT_GT(before.firstIndent, 0.0);
    for (const double factor : {1.0, 0.0})
        editor.scale_text_height(factor);
    EXPECT_DOUBLE_EQ(editor.lines()[0].char_attributes(1).height, b);
    editor.scale_text_height(2.0);
    EXPECT_DOUBLE_EQ(editor.lines()[0].char_attributes(0).height, 2.0 * a);
    EXPECT_DOUBLE_EQ(editor.lines()[0].char_attributes(1).height, 2.0 * b);
    for (const TextEditorLine& line : editor.lines()) {
        const TextEditorParaAttributes& p = editor.para_attributes_from_index(line.paraIndex);
        EXPECT_DOUBLE_EQ(p.leftIndent, 2.0 * before.leftIndent);
        EXPECT_DOUBLE_EQ(p.firstIndent, 2.0 * before.firstIndent);
    }
    // Only the break, or nothing, is an empty line.
    EXPECT_FALSE(editor.lines()[0].is_empty());
    TextEditorLine line;
    EXPECT_TRUE(line.is_empty());
    line.chars = u"\u2029";
    line.endStatus = LineStatus::kParagraph;
    EXPECT_TRUE(line.is_empty());
    line.endStatus = LineStatus::kSoftWrap;
    EXPECT_FALSE(line.is_empty());
}

TEST(LineEditing, ControlTogglesFromAPositionToTheLineEnd)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"ABCD");
    TextEditorLine& line = editor.lines()[0];
    line.toggle_control(2, true);
    ASSERT_EQ(counts(line), (std::vector<std::int32_t>{2, 2}));
    EXPECT_FALSE(line.commands[0].attributes.underlined());
    EXPECT_TRUE(line.commands[1].attributes.underlined());
    line.toggle_control(1, true);
    ASSERT_EQ(counts(line), (std::vector<std::int32_t>{1, 1, 2}));
    EXPECT_TRUE(line.commands[1].attributes.underlined());
    EXPECT_FALSE(line.commands[2].attributes.underlined());
    line.toggle_control(0, false);
    for (const TextEditorCharCommand& c : line.commands)
        EXPECT_TRUE(c.attributes.overlined());
}

// In dimension text a character typed between two characters of one placeholder keeps the placeholder whole, when
// the host lets it; elsewhere, or without the host's leave, it carries no placeholder.
TEST(LineEditing, TypingInsideAPlaceholderKeepsItWhenTheHostLets)
{
    TextEditor::Support support;
    support.dimension = true;
    const auto run = [&](bool inside, std::int32_t position) {
        TextEditor editor{support};
        TextEditorLine& line = editor.lines()[0];
        Attr plain;
        Attr held = plain;
        held.flags = static_cast<std::uint8_t>(held.flags | 0x10);
        held.customIndex = 1;
        line.append(u"X", plain);
        line.append(u"12", held);
        line.append(u"Y", plain);
        editor.insert_character(0, position, u'q', plain, inside);
        return line.char_attributes(position);
    };
    EXPECT_EQ(run(true, 2).flags & Attr::kPlaceholderKind, 0x10);
    EXPECT_EQ(run(true, 2).customIndex, 1);
    EXPECT_EQ(run(false, 2).flags & Attr::kPlaceholderKind, 0);
    EXPECT_EQ(run(true, 1).flags & Attr::kPlaceholderKind, 0);
    EXPECT_EQ(run(true, 3).flags & Attr::kPlaceholderKind, 0);
}

// A first line's numbering control: a level starts again at its value, which number_lines then counts on from.
TEST(LineEditing, NumberingControlRestartsAListAtItsValue)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"ONE\\PTWO\\PTHREE");
    TextEditorNumbering decimal;
    decimal.type = TextEditorNumbering::kDecimal;
    decimal.separator = u'.';
    TextEditorParaAttributes p;
    p.numbering.level = 1;
    p.numbering.index[0] = static_cast<std::uint16_t>(editor.numbering_index_from_numbering(decimal));
    const std::int32_t numbered = editor.para_attributes_index_from_para_attributes(p);
    for (TextEditorLine& line : editor.lines())
        line.paraIndex = numbered;
    const auto labels = [&] {
        editor.number_lines();
        std::u16string out;
        for (const TextEditorLine& line : editor.lines())
            out += line.label + u" ";
        return out;
    };
    EXPECT_EQ(labels(), u"1. 2. 3. ");
    TextEditorLine& second = editor.lines()[1];
    EXPECT_FALSE(second.numbering_restart(0));
    EXPECT_EQ(second.numbering_value(0), 2);
    second.set_numbering_value(0, 7);
    EXPECT_EQ(labels(), u"1. 2. 3. ");
    second.set_numbering_restart(0, true);
    second.set_numbering_value(0, 7);
    EXPECT_TRUE(second.numbering_restart(0));
    EXPECT_EQ(labels(), u"1. 7. 8. ");
    EXPECT_EQ(second.numbering_value(0), 7);
    second.set_numbering_restart(0, false);
    EXPECT_EQ(labels(), u"1. 2. 3. ");
    // Levels outside the ten take nothing.
    second.set_numbering_restart(10, true);
    second.set_numbering_value(-1, 4);
    EXPECT_FALSE(second.numbering_restart(10));
    EXPECT_EQ(second.numbering_value(-1), 0);
    second.delete_numbering_string();
    EXPECT_TRUE(second.label.empty());
    EXPECT_TRUE(second.labelRuns.empty());
}

// Formatting a line's range, both ends included: the runs split where the range does; a case change goes run by run,
// a field keeping its text, a stack changing through its own, and a run may grow.
TEST(LineEditing, ARangeOfALineTakesALookAndACase)
{
    TextEditor editor{TextEditor::Support{}};
    read_mtext(editor, u"ABCD");
    TextEditorLine& line = editor.lines()[0];
    Attr red;
    red.overrideMask = Attr::kColor;
    red.colorIndex = 3;
    editor.set_char_attributes(0, red, 1, 2);
    ASSERT_EQ(counts(line), (std::vector<std::int32_t>{1, 2, 1}));
    EXPECT_EQ(line.commands[1].attributes.colorIndex, 3);
    EXPECT_NE(line.commands[0].attributes.colorIndex, 3);
    editor.set_char_attributes(0, red, 3, 9);
    EXPECT_EQ(counts(line), (std::vector<std::int32_t>{1, 3}));

    TextEditor mixed{TextEditor::Support{}};
    read_mtext(mixed, u"stra\u00DFe %<\\AcVar x>%\\Sa/b;");
    TextEditorLine& m = mixed.lines()[0];
    const std::int32_t stackAt = m.length() - 1;
    ASSERT_NE(m.char_attributes(stackAt).stackIndex, 0);
    EXPECT_TRUE(mixed.change_case(0, true, 0, stackAt));
    EXPECT_EQ(m.chars.substr(0, 8), u"STRASSE ");
    EXPECT_EQ(m.chars.substr(8, 12), u"%<\\AcVar x>%");
    EXPECT_EQ(mixed.stack_from_index(m.char_attributes(m.length() - 1).stackIndex).top, u"A");
    EXPECT_FALSE(mixed.change_case(0, true, 0, m.length() - 1));
    EXPECT_FALSE(mixed.change_case(0, true, 5, 2));
}

} // namespace
} // namespace kodb::text
