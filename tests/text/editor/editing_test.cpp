#include "layout_fixture.h"

#include "text/editor/editor_find.h"
#include "text/editor/layout/columns.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_reader.h"

#include <kodb/fonts/text_style.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/platform/system/machine.h>
#include <kodb/text/editor/in_place_editor.h>
#include <kodb/text/editor/mtext_contents.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <numbers>
#include <optional>

namespace kodb::test {
namespace {

using text::ClipboardForm;
using text::InPlaceEditor;
using text::UndoKind;

/// A host's editor: it keeps a history of the contents and the selection, and the clipboard forms it is given.
class HostEditor : public InPlaceEditor
{
public:
    using InPlaceEditor::InPlaceEditor;

    struct Snapshot : text::TextEditorUndoRedoInfo
    {
        using TextEditorUndoRedoInfo::TextEditorUndoRedoInfo;
        TextState state;
    };

    std::map<ClipboardForm, std::u16string> clipboard;
    std::map<ClipboardForm, std::string> bytes;
    int changes = 0;

    /// What is shown reads back to what is held: the layout's characters are the editor's.
    std::u16string shown()
    {
        std::u16string out;
        for (const text::TextEditorLine& line : layout().editor().lines())
            out += line.chars;
        return out;
    }
    /// A step the host fills itself and records as one of its kind.
    void record(UndoKind kind)
    {
        auto snapshot = std::make_unique<Snapshot>(kind);
        snapshot->state = state();
        add_undo(std::move(snapshot));
    }
    std::u16string held() const
    {
        std::u16string out;
        for (const text::TextEditorLine& line : editor().lines())
            out += line.chars;
        return out;
    }

protected:
    text::TextEditorUndoRedo* undoredo() override { return &mHistory; }
    std::unique_ptr<text::TextEditorUndoRedoInfo> new_undoredo_info(UndoKind kind) override
    {
        return std::make_unique<Snapshot>(kind);
    }
    void setup_undoredo(text::TextEditorUndoRedoInfo& info) override { static_cast<Snapshot&>(info).state = state(); }
    void perform_undoredo(const text::TextEditorUndoRedoInfo& info) override
    {
        restore(static_cast<const Snapshot&>(info).state);
    }
    void set_clipboard_data(ClipboardForm form, std::u16string data) override { clipboard[form] = std::move(data); }
    void setClipboardBytes(ClipboardForm form, std::string data) override { bytes[form] = std::move(data); }
    void textChanged() override { ++changes; }
    void reset_attachment() override { ++attachmentResets; }
    bool auto_spell() override
    {
        ++spellChecks;
        return false;
    }
    void begin_typing_display() override { typingDisplay += u'['; }
    void end_typing_display(bool aborted) override { typingDisplay += aborted ? u'!' : u']'; }
    void refresh_typing_display() override { typingDisplay += u'.'; }
    void dropPositionChanged(std::int32_t position) override { drops.push_back(position); }
    void showArrowPointer() override { ++arrowPointers; }
    void scroll_cursor() override { hooks += u's'; }
    void draw_highlights() override { hooks += u'd'; }
    void remove_highlights() override { hooks += u'r'; }
    void shiftClicked(const KoGePoint3d&) override { ++shiftClicks; }
    double pick_size() const override { return pickSize; }
    bool editor_contains(const KoGePoint3d&, std::int32_t) override { return containsAll; }
    bool handle_mispick(const KoGePoint3d&) override
    {
        ++mispicks;
        return true;
    }
    void render_line(const KoGePoint3d& from, const KoGePoint3d& to) override { strokes.push_back({from, to}); }
    bool exit_with_cursor(std::int32_t status) override
    {
        exits.push_back(status);
        return takeExits;
    }

public:
    int attachmentResets = 0;
    int arrowPointers = 0;
    std::vector<std::int32_t> drops;
    std::vector<std::int32_t> exits;
    std::vector<std::pair<KoGePoint3d, KoGePoint3d>> strokes;
    bool takeExits = true;
    int shiftClicks = 0;
    double pickSize = 300.0;
    bool containsAll = false;
    int mispicks = 0;
    int spellChecks = 0;
    std::u16string typingDisplay;
    /// The display hooks in the order they were called: r removes the highlights, d draws them, s scrolls.
    std::u16string hooks;

private:
    text::TextEditorUndoRedo mHistory;
};

class EditingTest : public KnownFontLayout
{
protected:
    std::unique_ptr<HostEditor> edit(std::u16string contents, double width = 0.0)
    {
        auto e = std::make_unique<HostEditor>(request(std::move(contents), width));
        return e;
    }
    static void expectShown(HostEditor& e) { EXPECT_EQ(e.shown(), e.held()); }
};

TEST_F(EditingTest, TypeDeleteAndReadBack)
{
    auto e = edit(u"AC");
    e->setCursor(1);
    EXPECT_TRUE(e->new_char(u'B'));
    EXPECT_EQ(e->contents(), u"ABC");
    e->setCursor(3);
    EXPECT_TRUE(e->new_char(u'\r'));
    EXPECT_TRUE(e->new_char(u'D'));
    EXPECT_EQ(e->contents(), u"ABC\\PD");
    expectShown(*e);
    e->delete_char(true);
    e->delete_char(true);
    EXPECT_EQ(e->contents(), u"ABC");
    e->setCursor(0);
    e->delete_char(false);
    EXPECT_EQ(e->contents(), u"BC");
    // Forward delete at the end of a paragraph joins the next one.
    e->setContents(u"AB\\PCD");
    e->setCursor(2);
    e->delete_char(false);
    EXPECT_EQ(e->contents(), u"ABCD");
    expectShown(*e);
}

// Each character that goes in is typed between the host's display hooks; one that is refused, or a tab that moves
// a list level instead, changes nothing between them.
TEST_F(EditingTest, TypingRunsBetweenTheDisplayHooks)
{
    auto e = edit(u"1.\tONE");
    e->setCursor(e->text_length());
    EXPECT_TRUE(e->new_char(u'S'));
    EXPECT_EQ(e->typingDisplay, u"[].");
    EXPECT_FALSE(e->new_char(u'\x01'));
    EXPECT_EQ(e->typingDisplay, u"[].");
    EXPECT_TRUE(e->new_char(u'\r'));
    EXPECT_EQ(e->typingDisplay, u"[].[].");
    EXPECT_TRUE(e->new_char(u'\t'));
    EXPECT_EQ(e->typingDisplay, u"[].[].");
}

TEST_F(EditingTest, ClustersAreDeletedAndSteppedWhole)
{
    auto e = edit(u"Ae\u0301B");
    e->setCursor(1);
    e->move_cursor(InPlaceEditor::Key::kRight, false);
    EXPECT_EQ(e->cursor(), 3);
    e->delete_char(true);
    EXPECT_EQ(e->contents(), u"AB");
    e->setContents(u"A\U0001F469\u200D\U0001F4BBB");
    e->setCursor(1);
    e->delete_char(false);
    EXPECT_EQ(e->contents(), u"AB");
}

TEST_F(EditingTest, FieldsAreUnitsUntilMadePlain)
{
    auto e = edit(u"A %<\\AcVar Date>% B");
    ASSERT_TRUE(e->select_word(5));
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    EXPECT_TRUE(e->single_field_active());
    e->setCursor(4);
    e->delete_char(true); // a field goes whole
    EXPECT_EQ(e->contents(), u"A  B");
    e->undo();
    e->setCursor(4);
    e->convert_to_plain_text();
    // The characters stay; as plain text their backslash and braces are written as text.
    EXPECT_EQ(e->contents(), u"A %<\\\\AcVar Date>% B");
    EXPECT_EQ(text::plainText(u"A %<\\AcVar Date>% B"), u"A %<\\AcVar Date>% B");
}

// A selection that cuts a field takes all of it when it is deleted or typed over: no part of a field stays behind to
// show the whole code again.
TEST_F(EditingTest, DeletingPartOfAFieldDeletesAllOfIt)
{
    const struct
    {
        text::TextEditorSelection selection;
        std::u16string_view held;
    } cases[] = {
        {{5, 9}, u"A  B"},   // inside the field
        {{0, 6}, u" B"},     // from before it into it
        {{16, 12}, u"A  B"}, // from after it back into it
        {{2, 17}, u"A  B"},  // over all of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.start);
        auto e = edit(u"A %<\\AcVar Date>% B");
        e->set_cur_selection(c.selection);
        ASSERT_TRUE(e->delete_selection());
        EXPECT_EQ(e->held(), c.held);
        EXPECT_EQ(e->contents().find(u"%<"), std::u16string::npos);
        expectShown(*e);
    }
    auto typed = edit(u"A %<\\AcVar Date>% B");
    typed->set_cur_selection({6, 8});
    typed->new_char(u'x');
    EXPECT_EQ(typed->held(), u"A x B");
    expectShown(*typed);
    // What comes at a caret inside a field goes after it.
    auto inside = edit(u"A %<\\AcVar Date>% B");
    inside->setCursor(6);
    inside->new_char(u'x');
    inside->setCursor(8);
    inside->insert_string(u"yz");
    EXPECT_EQ(inside->contents(), u"A %<\\AcVar Date>%yzx B");
    EXPECT_EQ(inside->editor().field_count(), 1);
    expectShown(*inside);
    // Overwriting there takes what follows the field, but never the break that ends the line.
    auto over = edit(u"A %<\\AcVar Date>%\\PB");
    over->set_typeover(true);
    over->setCursor(6);
    over->new_char(u'x');
    EXPECT_EQ(over->contents(), u"A %<\\AcVar Date>%x\\PB");
    over->setCursor(6);
    over->new_char(u'y');
    EXPECT_EQ(over->contents(), u"A %<\\AcVar Date>%y\\PB");
}

// Backspace leaves the caret with the look of the run it took, marks included: what comes after it, typed,
// inserted or put in place of a range, is plain text and not part of a stack or a field.
TEST_F(EditingTest, TextAfterABackspacedRunIsPlain)
{
    const std::function<void(HostEditor&)> edits[] = {
        [](HostEditor& e) {
            e.new_char(u'x');
            e.new_char(u'y');
        },
        [](HostEditor& e) { e.insert_string(u"xy"); },
        [](HostEditor& e) {
            text::TextEditorHighlightInfo info;
            e.save_highlight_info(info);
            e.insert_and_adjust(e.cur_selection(), u"xy", info, 0);
        },
    };
    for (const char16_t* contents : {u"AB\\S1/2;C", u"AB%<\\AcVar Date>%C"})
        for (std::size_t i = 0; i < std::size(edits); ++i) {
            auto e = edit(contents);
            e->setCursor(static_cast<std::int32_t>(e->held().find(u'C')));
            e->special_char(InPlaceEditor::kBackspaceKey, false, false);
            ASSERT_EQ(e->held(), u"ABC");
            edits[i](*e);
            EXPECT_EQ(e->contents(), u"ABxyC") << ::testing::PrintToString(std::u16string(contents)) << i;
            expectShown(*e);
        }
}

// Delete before a paragraph's break joins the next paragraph; a word selected by itself goes without the space
// after it; a selection over two paragraphs leaves the joined one with the second one's values.
TEST_F(EditingTest, DeletionsAtBreaksAndWords)
{
    auto joined = edit(u"AB\\PCD");
    joined->setCursor(2);
    joined->delete_char(false);
    EXPECT_EQ(joined->contents(), u"ABCD");
    auto word = edit(u"ONE TWO");
    word->doubleClick(KoGePoint3d(0.5, -0.5, 0));
    word->cancel_drag(false, false);
    word->delete_char(true);
    EXPECT_EQ(word->contents(), u" TWO");
    auto across = edit(u"\\pxqr;AB\\P\\pqc;CD");
    across->set_cur_selection({1, 4});
    across->delete_char(true);
    EXPECT_EQ(across->contents(), u"\\pxqc;AD");
}

TEST_F(EditingTest, AFieldWrappedOverTwoLinesBreaksOnTheSecond)
{
    auto e = edit(u"AB %<\\AcVar Date>%", 4.0);
    const auto& lines = e->layout().layout().lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_FALSE(e->breaking_field(0));
    EXPECT_FALSE(e->breaking_field(1)); // the field starts this line
    EXPECT_TRUE(e->breaking_field(2));
    EXPECT_FALSE(e->breaking_field(static_cast<std::int32_t>(lines.size())));
    auto plain = edit(u"AB %<\\AcVar Date", 4.0);
    for (std::size_t i = 0; i < plain->layout().layout().lines().size(); ++i)
        EXPECT_FALSE(plain->breaking_field(static_cast<std::int32_t>(i)));
}

TEST_F(EditingTest, SelectByWordAndFormatTheSelection)
{
    auto e = edit(u"ONE TWO THREE");
    ASSERT_TRUE(e->select_word(5));
    EXPECT_EQ(e->get_selection_text(), u"TWO ");
    e->toggle_bold();
    // Bold takes in outline fonts only; underline takes in every font.
    e->toggle_underline();
    EXPECT_EQ(e->contents(), u"ONE {\\LTWO }THREE");
    expectShown(*e);
    e->toggle_underline();
    EXPECT_EQ(e->contents(), u"ONE TWO THREE");

    text::TextEditorCharAttributes tall;
    tall.overrideMask = text::TextEditorCharAttributes::kHeight;
    tall.height = 2.0;
    e->select_word(0);
    e->set_char_attributes(tall);
    EXPECT_EQ(e->contents(), u"{\\H2x;ONE }TWO THREE");
    EXPECT_DOUBLE_EQ(e->layout().layout().lines()[0].ascent, 2.0);
}

// Each setter changes its one attribute of the selection and is its own step of the history.
TEST_F(EditingTest, OneAttributeAtATime)
{
    struct Case
    {
        void (*apply)(HostEditor&);
        UndoKind kind;
        const char16_t* contents;
    };
    const Case cases[] = {
        // The height of all of the text becomes the text's own.
        {[](HostEditor& e) { e.set_height(2.0); }, UndoKind::kHeight, u"AB"},
        {[](HostEditor& e) { e.set_oblique_angle(0.25); }, UndoKind::kOblique, u"{\\Q14.324;AB}"},
        {[](HostEditor& e) { e.set_width_scale(1.5); }, UndoKind::kWidth, u"{\\W1.5;AB}"},
        {[](HostEditor& e) { e.set_tracking_factor(2.0); }, UndoKind::kTracking, u"{\\T2;AB}"},
        {[](HostEditor& e) { e.set_flow_alignment(2); }, UndoKind::kSeveralAttributes, u"\\A2;AB"},
    };
    for (const Case& c : cases) {
        auto e = edit(u"AB");
        e->select_all();
        ASSERT_TRUE(e->can_copy());
        c.apply(*e);
        EXPECT_EQ(e->can_undo(), c.kind) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_EQ(e->contents(), c.contents);
        e->undo();
        EXPECT_EQ(e->contents(), u"AB");
    }
}

TEST_F(EditingTest, AStyleGivesTheWholeTextItsLook)
{
    auto e = edit(u"A{\\W2;B}");
    text::TextEditorStyle tall;
    tall.name = u"Tall";
    tall.attributes = e->editor().initial_char_attributes();
    tall.attributes.height = 3.0;
    tall.attributes.widthFactor = 1.0;
    const std::int32_t index = e->addStyle(tall);
    e->set_cur_selection({1, 2});
    e->set_style(index);
    EXPECT_EQ(e->can_undo(), UndoKind::kStyle);
    EXPECT_TRUE(e->cur_selection().is_empty());
    EXPECT_EQ(e->cursor(), 0);
    // Every character has the style's look, which is now the text's own: no code is left.
    EXPECT_EQ(e->contents(), u"AB");
    EXPECT_DOUBLE_EQ(e->cursor_char_attributes().height, 3.0);
    e->undo();
    EXPECT_EQ(e->contents(), u"A{\\W2;B}");

    // Dimension text takes the style's height for its characters but keeps its own as the text's height.
    text::MTextLayoutRequest r = request(u"AB");
    r.dimension = true;
    HostEditor d(r);
    d.set_style(d.addStyle(tall));
    EXPECT_DOUBLE_EQ(d.cursor_char_attributes().height, 3.0);
    EXPECT_DOUBLE_EQ(d.text_height(), 1.0);
}

TEST_F(EditingTest, SymbolsGoInAsOneStep)
{
    auto e = edit(u"AB");
    e->set_cur_selection({1, 2});
    e->insert_symbol(0x2220); // an angle, which the symbol font shows
    EXPECT_EQ(e->held(), u"A\u2220");
    EXPECT_EQ(e->can_undo(), UndoKind::kSymbol);
    e->insert_symbol(0xF8F7); // a wide space: no-break here, ideographic where the caret types Japanese
    EXPECT_EQ(e->held(), u"A\u2220\u00A0");
    e->undo();
    e->undo();
    EXPECT_EQ(e->held(), u"AB");

    // The wide space follows the caret's language, not the one the symbol is given. The ideographic space needs a
    // font that shows it; without one it is refused as an error.
    struct Case
    {
        std::uint16_t caret, given;
        bool ideographic;
    };
    for (const Case& c : {Case{0x0409, 0x0411, false}, Case{0x0411, 0x0409, true}, Case{0x0411, 0, true}}) {
        auto w = edit(u"AB");
        w->setCursor(1);
        w->set_language(c.caret);
        w->insert_symbol(0xF8F7, true, c.given);
        const std::u16string expected = c.ideographic ? (w->auto_error() ? u"AB" : u"A\u3000B") : u"A\u00A0B";
        EXPECT_EQ(w->held(), expected) << c.caret;
        const bool inserted = w->held() != u"AB";
        EXPECT_TRUE(!inserted || c.given == 0 || w->editor().lines()[0].char_attributes(1).language == c.given)
            << c.caret;
    }
}

// The font of the test style is a shape font of capitals and digits only.
TEST_F(EditingTest, CharactersGoIntoAFontThatShowsThem)
{
    auto e = edit(u"AB");
    const std::uint16_t known = e->editor().initial_char_attributes().fontIndex;
    const auto fontAt = [&](std::int32_t line, std::int32_t index) {
        return e->editor().lines()[static_cast<std::size_t>(line)].char_attributes(index).fontIndex;
    };
    // A typed letter that no font of the text has, of a set without a fallback face, takes the first font; what
    // is typed after it stays there while that font shows it.
    e->setCursor(1);
    EXPECT_TRUE(e->new_char(u'\u00E9'));
    EXPECT_TRUE(e->new_char(u'C'));
    EXPECT_EQ(fontAt(0, 0), known);
    EXPECT_EQ(fontAt(0, 1), 0);
    EXPECT_EQ(fontAt(0, 3), known);
    // A drawing symbol that the font lacks goes into the symbol face, marked as a symbol.
    e->setContents(u"AB");
    e->setCursor(1);
    e->insert_symbol(text::TextEditor::kOhmCode);
    const std::uint16_t symbolFace = static_cast<std::uint16_t>(
        text::TextEditor::font_index_from_truetype_name(text::TextEditor::m_kszTarnkitSymbolFont, false, false, 0, 0));
    EXPECT_EQ(fontAt(0, 1), symbolFace);
    EXPECT_NE(e->contents().find(u"ISOCPEUR"), std::u16string::npos) << ::testing::PrintToString(e->contents());
    // A new font for the selection goes only onto the characters it shows: the shape font takes the capitals
    // back but leaves the accented letter where it is.
    e->setContents(u"{\\fArial;A\u00E9}");
    e->select_all();
    e->set_font(known);
    EXPECT_EQ(fontAt(0, 0), known);
    EXPECT_EQ(fontAt(0, 1), 0);
    expectShown(*e);
}

TEST_F(EditingTest, TextStylesAndShapeFontNamesIntoTheTables)
{
    using text::TextEditor;
    // Shape fonts are one entry whatever the case and extension of their names; a big font makes another.
    const std::int32_t plain = TextEditor::font_index_from_shx_names(u"Plain", u"");
    EXPECT_EQ(TextEditor::font_index_from_shx_names(u"Plain", u""), plain);
    EXPECT_EQ(TextEditor::font_index_from_shx_names(u"PLAIN.SHX", u""), plain);
    const std::int32_t wide = TextEditor::font_index_from_shx_names(u"plain", u"wide");
    EXPECT_NE(wide, plain);
    EXPECT_EQ(TextEditor::font_index_from_shx_name(u"plain,wide"), wide);
    EXPECT_EQ(TextEditor::font_from_index(wide).bigFontFileNoExt(), u"wide");
    EXPECT_EQ(TextEditor::font_from_index(-5), TextEditor::font_from_index(0));

    // The drawing's style gives its font and height; a style of an external drawing is loaded only when forced.
    TextEditor editor{TextEditor::Support{}};
    editor.load_initial_style(mStyle);
    ASSERT_EQ(editor.style_count(), 1);
    EXPECT_EQ(editor.style_from_index(0).name, u"Standard");
    EXPECT_EQ(editor.style_from_index(0).objectId, mStyle);
    EXPECT_EQ(TextEditor::font_from_index(editor.style_from_index(0).attributes.fontIndex).fontFileNoExt(), u"known");
    KoDbTextStyleTableRecord external;
    ASSERT_EQ(external.setName(u"NOTES|Titles"), Tarn::eOk);
    ASSERT_EQ(external.setTextSize(2.5), Tarn::eOk);
    EXPECT_FALSE(editor.load_style(external, false));
    EXPECT_EQ(editor.style_count(), 1);
    EXPECT_TRUE(editor.load_style(external, true));
    ASSERT_EQ(editor.style_count(), 2);
    EXPECT_DOUBLE_EQ(editor.style_from_index(1).attributes.height, 2.5);
    // A shape font without a big font has no code page of its own.
    EXPECT_EQ(TextEditor::text_style_codepage_index(mStyle), 0);
    // A style that cannot be opened leaves one without a name and with the default look.
    editor.load_initial_style(KoDbObjectId());
    ASSERT_EQ(editor.style_count(), 1);
    EXPECT_EQ(editor.style_from_index(0).name, u"");
}

// A text starts in its style's look: a style with a big font gives the text the big font's language, and the
// layout keeps the style in its table.
TEST_F(EditingTest, ATextStartsInTheLanguageOfItsStylesBigFont)
{
    EXPECT_NE(edit(u"A")->cursor_char_attributes().language, KoCodePage::CodePageIndexToLanguage(1));
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(static_cast<KoDbTextStyleTableRecord*>(record)->setBigFontFileName(u"kojpn.shx"), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);
    auto e = edit(u"A");
    EXPECT_EQ(e->cursor_char_attributes().language, KoCodePage::CodePageIndexToLanguage(1));
    EXPECT_NE(KoCodePage::CodePageIndexToLanguage(1), 0);
    const text::TextEditor& held = e->layout().editor();
    ASSERT_EQ(held.style_count(), 1);
    EXPECT_EQ(held.style_from_index(0).objectId, mStyle);
    EXPECT_EQ(held.style_from_index(0).attributes.language, KoCodePage::CodePageIndexToLanguage(1));
}

TEST_F(EditingTest, AutomaticCapitals)
{
    auto e = edit(u"");
    e->set_auto_caps(true);
    e->new_char(u'a');
    e->setShiftDown(true);
    e->new_char(u'B');
    e->setShiftDown(false);
    ASSERT_TRUE(e->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"cd"));
    EXPECT_EQ(e->held(), u"AbCD");
    EXPECT_EQ(e->cursor(), 4);
    e->undo();
    EXPECT_EQ(e->held(), u"Ab");
}

TEST_F(EditingTest, ChangeCaseFollowsTheRootRules)
{
    auto e = edit(u"stra\u00DFe {\\Lx}");
    e->select_all();
    e->change_case(true);
    EXPECT_EQ(e->contents(), u"STRASSE {\\LX}");
    e->select_all();
    e->change_case(false);
    EXPECT_EQ(e->contents(), u"strasse {\\Lx}");
    // A stack changes through its text; one that names a dimension value stays as it is.
    auto s = edit(u"\\Sa/b; \\S<>/x;");
    s->select_all();
    s->change_case(true);
    EXPECT_EQ(s->contents(), u"\\SA/B; \\S<>/x;");
    // A look given to part of a character cluster takes in the whole cluster.
    auto m = edit(u"E\u0301X");
    m->set_cur_selection({1, 2});
    m->toggle_bold();
    EXPECT_EQ(m->cur_selection().low(), 0);
    EXPECT_EQ(m->cur_selection().high(), 2);
}

TEST_F(EditingTest, AttributeStringsLeadFromTheTextsLookToTheSelections)
{
    auto e = edit(u"{\\H2x;\\Lab}{\\H2x;cd}");
    // What the whole text shares: its height and, of the underline, nothing.
    EXPECT_EQ(e->wholeTextAttributesString(), u"{\\H2x;");
    e->set_cur_selection({0, 1});
    EXPECT_EQ(e->char_attributes_string(true), u"{\\H2x;\\L");
    // Without consistency the first character's look is the selection's.
    e->set_cur_selection({1, 3});
    EXPECT_EQ(e->char_attributes(true).overrideMask & text::TextEditorCharAttributes::kUnderline, 0u);
    EXPECT_EQ(e->char_attributes_string(false), u"{\\H2x;\\L");
    // Read back from the current look, the codes' changes are applied to the selection.
    e->set_cur_selection({2, 4});
    e->set_char_attributes_string(u"\\C1;\\H0.5x;", true);
    EXPECT_EQ(e->contents(), u"{\\H2x;\\Lab\\H0.5x;\\l\\C1;cd}");
    // At the caret, the look of what is typed there.
    e->setCursor(0);
    EXPECT_EQ(e->char_attributes_string(true), u"{\\H2x;\\L");
}

TEST_F(EditingTest, FormattingComesOffAndFrenchCapitalsLoseTheirAccents)
{
    auto e = edit(u"ab\\P\\pxl2;cd");
    e->set_cur_selection({0, 1});
    e->toggle_italic();
    e->select_all();
    e->toggle_italic(); // partly italic: all of it becomes italic
    e->toggle_overline();
    EXPECT_EQ(e->contents(), edit(u"\\Oab\\P\\pxl2;cd")->contents());
    e->remove_char_formatting();
    EXPECT_EQ(e->can_undo(), UndoKind::kRemoveCharFormatting);
    EXPECT_EQ(e->contents(), u"ab\\P\\pxl2;cd");
    e->remove_para_formatting();
    EXPECT_EQ(e->contents(), u"ab\\Pcd");
    e->undo();
    e->undo();
    EXPECT_EQ(e->contents(), edit(u"\\Oab\\P\\pxl2;cd")->contents());
    e->remove_all_formatting();
    EXPECT_EQ(e->contents(), u"ab\\Pcd");
    expectShown(*e);

    // French of France (language 0x040C) capitals lose the accents of a, e and u; Canadian French (0x0C0C) keeps them.
    for (const auto& [language, upper] : {std::pair{std::uint16_t{0x040C}, u"ETE A LA"},
                                          std::pair{std::uint16_t{0x0C0C}, u"\u00C9T\u00C9 \u00C0 LA"}}) {
        auto f = edit(u"\u00E9t\u00E9 \u00E0 la");
        f->select_all();
        text::TextEditorCharAttributes french;
        french.overrideMask = text::TextEditorCharAttributes::kLanguage;
        french.language = language;
        f->set_char_attributes(french);
        f->select_all();
        f->change_case(true);
        EXPECT_EQ(text::plainText(f->contents()), upper) << language;
    }
}

// The quiet forms of the formatting commands change the text and record nothing; the flow alignment is always a
// step of its own.
TEST_F(EditingTest, QuietFormattingRecordsNoStep)
{
    auto e = edit(u"AB\\PCD");
    e->select_all();
    text::TextEditorCharAttributes underline;
    underline.overrideMask = text::TextEditorCharAttributes::kUnderline;
    underline.setFlag(text::TextEditorCharAttributes::kUnderlineFlag, true);
    e->set_char_attributes(underline, false);
    EXPECT_TRUE(e->char_attributes(true).underlined());
    e->set_attachment(5, false);
    e->modify_attachment(2, false);
    EXPECT_EQ(e->attachment(), 6);
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    e->select_all();
    e->remove_all_formatting(false);
    EXPECT_FALSE(e->char_attributes(true).underlined());
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    e->set_flow_alignment(1, false);
    EXPECT_EQ(e->can_undo(), UndoKind::kSeveralAttributes);
}

TEST_F(EditingTest, TheAttachmentChangesByPointOrByPart)
{
    auto e = edit(u"AB");
    e->set_attachment(5);
    EXPECT_EQ(e->attachment(), 5);
    EXPECT_EQ(e->can_undo(), UndoKind::kAttachment);
    e->modify_attachment(2); // right
    EXPECT_EQ(e->attachment(), 6);
    e->modify_attachment(5); // bottom
    EXPECT_EQ(e->attachment(), 9);
    e->modify_attachment(6);
    e->set_attachment(10);
    EXPECT_EQ(e->attachment(), 9);
    e->undo();
    EXPECT_EQ(e->attachment(), 6);

    // A text that wraps stays where it is: its start point moves over the text's box to the new point (the
    // paragraph is aligned left of its own, so that its lines stay too).
    auto w = edit(u"\\pql;ABC DEF", 10.0);
    w->setCursor(0);
    const KoGePoint3d caret = w->caretPoint();
    w->set_attachment(5);
    EXPECT_DOUBLE_EQ(w->start_point().x, 5.0);
    EXPECT_LT(w->start_point().y, 0.0);
    w->setCursor(0);
    EXPECT_TRUE(w->caretPoint().isEqualTo(caret));
    w->set_attachment(9);
    EXPECT_DOUBLE_EQ(w->start_point().x, 10.0);
    w->setCursor(0);
    EXPECT_TRUE(w->caretPoint().isEqualTo(caret));
    w->undo();
    EXPECT_DOUBLE_EQ(w->start_point().x, 5.0);
    // An empty text has no box to keep: its start point stays.
    auto n = edit(u"");
    n->set_attachment(9);
    EXPECT_TRUE(n->start_point().isEqualTo(KoGePoint3d::kOrigin));
}

TEST_F(EditingTest, CaretKeysAndHitTests)
{
    auto e = edit(u"ABC DEF GHI", 6.0);
    ASSERT_EQ(e->layout().lines.size(), 2u);
    e->setCursor(1);
    const double y0 = e->caretPoint().y;
    e->move_cursor(InPlaceEditor::Key::kDown, false);
    EXPECT_EQ(e->cursor(), 9); // below the B: the H
    const double y1 = e->caretPoint().y;
    ASSERT_LT(y1, y0);
    e->move_cursor(InPlaceEditor::Key::kUp, false);
    EXPECT_EQ(e->cursor(), 1);
    // End goes to the wrapped line's end, which is where the next line starts: the caret stays on its line, and
    // Right and Left then go over to the other line without moving in the text; a step of Right onto the end
    // stays on the wrapped line.
    const struct
    {
        InPlaceEditor::Key key;
        std::int32_t cursor;
        double y;
    } wraps[] = {{InPlaceEditor::Key::kEnd, 8, y0},   {InPlaceEditor::Key::kRight, 8, y1},
                 {InPlaceEditor::Key::kLeft, 8, y0},  {InPlaceEditor::Key::kLeft, 7, y0},
                 {InPlaceEditor::Key::kRight, 8, y0}, {InPlaceEditor::Key::kEnd, 8, y0},
                 {InPlaceEditor::Key::kDown, 11, y1}};
    for (const auto& w : wraps) {
        EXPECT_EQ(e->move_cursor(w.key, false), InPlaceEditor::kStayed);
        EXPECT_EQ(e->cursor(), w.cursor) << static_cast<int>(w.key);
        EXPECT_DOUBLE_EQ(e->caretPoint().y, w.y) << static_cast<int>(w.key);
    }
    EXPECT_GT(e->caretPoint().x, 2.0);
    // With shift the step onto the wrapped end stays on the wrapped line as well.
    e->setCursor(7);
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kRight, true), InPlaceEditor::kStayed);
    EXPECT_EQ(e->cur_selection().start, 7);
    EXPECT_EQ(e->cursor(), 8);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, y0);
    e->setCursor(8);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, y1); // a caret put there starts the next line
    ASSERT_TRUE(e->start_pick(KoGePoint3d(5.9, y0 + 0.3, 0), false));
    e->cancel_drag(true, false);
    EXPECT_EQ(e->cursor(), 8);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, y0); // a press on the end of the wrapped line stays on it
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kUp, false), InPlaceEditor::kAboveFirst);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, y0);
    e->move_cursor(InPlaceEditor::Key::kHome, false);
    EXPECT_EQ(e->cursor(), 0);
    e->move_cursor(InPlaceEditor::Key::kWordRight, true);
    EXPECT_EQ(e->cur_selection().start, 0);
    EXPECT_EQ(e->cursor(), 4);
    // A point between C and the space, on the first line; one on the second line past its end.
    EXPECT_EQ(e->hitTest(KoGePoint3d(2.3, -0.5, 0)), 3);
    EXPECT_EQ(e->hitTest(KoGePoint3d(40.0, -2.5, 0)), 11);
    const KoGePoint3d caret = e->caretPoint();
    EXPECT_DOUBLE_EQ(caret.x, 3.0);
    // The caret leaving the text is reported; a page goes to the nearest line a page away.
    e->setCursor(0);
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kLeft, false), InPlaceEditor::kBeforeStart);
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kUp, false), InPlaceEditor::kAboveFirst);
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kPageDown, false), InPlaceEditor::kStayed);
    EXPECT_EQ(e->cursor(), 8);
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kDown, false), InPlaceEditor::kBelowLast);
    e->setCursor(e->text_length());
    EXPECT_EQ(e->move_cursor(InPlaceEditor::Key::kRight, false), InPlaceEditor::kPastEnd);
    e->set_cur_selection({0, 3});
    EXPECT_TRUE(e->pick_selection(KoGePoint3d(1.0, -0.5, 0)));
    EXPECT_FALSE(e->pick_selection(KoGePoint3d(5.0, -0.5, 0)));
}

TEST_F(EditingTest, ControlMovesByTextAndParagraphAndTheHostTakesAnExit)
{
    auto e = edit(u"AB\\PCD EF\\PGH"); // A0 B1 break2 C3 D4 5 E6 F7 break8 G9 H10, length 11
    ASSERT_EQ(e->text_length(), 11);
    struct Step
    {
        std::int32_t from;
        std::uint32_t key;
        bool shift, control;
        std::int32_t start, cursor;
    };
    const Step steps[] = {
        {4, InPlaceEditor::kEndKey, false, true, 11, 11},   // the text's end
        {9, InPlaceEditor::kEndKey, false, false, 11, 11},  // the last line holds no break
        {4, InPlaceEditor::kEndKey, false, false, 8, 8},    // before the break
        {4, InPlaceEditor::kEndKey, true, false, 4, 9},     // with shift over it
        {7, InPlaceEditor::kHomeKey, false, true, 0, 0},    // the text's start
        {6, InPlaceEditor::kUpKey, false, true, 3, 3},      // the paragraph's start
        {3, InPlaceEditor::kUpKey, false, true, 0, 0},      // from there the one before
        {0, InPlaceEditor::kUpKey, false, true, 0, 0},      // nothing before the first
        {4, InPlaceEditor::kDownKey, false, true, 9, 9},    // the next paragraph
        {4, InPlaceEditor::kDownKey, true, true, 4, 8},     // with shift the paragraph's end
        {10, InPlaceEditor::kDownKey, false, true, 11, 11}, // the last paragraph's end
    };
    for (const Step& s : steps) {
        e->setCursor(s.from);
        EXPECT_EQ(e->special_char(s.key, s.shift, s.control), InPlaceEditor::kStayed) << s.from << " " << s.key;
        EXPECT_EQ(e->cur_selection().start, s.start) << s.from << " " << s.key;
        EXPECT_EQ(e->cursor(), s.cursor) << s.from << " " << s.key;
    }
    EXPECT_TRUE(e->exits.empty());
    // Leaving the text is the host's to handle; with control or shift there is nothing to report.
    e->setCursor(11);
    EXPECT_EQ(e->special_char(InPlaceEditor::kRightKey, false, false), InPlaceEditor::kPastEnd);
    EXPECT_EQ(e->special_char(InPlaceEditor::kRightKey, false, true), InPlaceEditor::kStayed);
    EXPECT_EQ(e->special_char(InPlaceEditor::kRightKey, true, false), InPlaceEditor::kStayed);
    e->setCursor(0);
    EXPECT_EQ(e->special_char(InPlaceEditor::kLeftKey, false, true), InPlaceEditor::kStayed);
    EXPECT_EQ(e->special_char(InPlaceEditor::kUpKey, false, false), InPlaceEditor::kAboveFirst);
    EXPECT_EQ(e->exits, (std::vector<std::int32_t>{InPlaceEditor::kPastEnd, InPlaceEditor::kAboveFirst}));
    EXPECT_EQ(e->cursor(), 0);
}

TEST_F(EditingTest, TheHostGivesTypedTextItsLookAndClearsTheAutomaticError)
{
    auto e = edit(u"AB");
    e->setCursor(1);
    text::TextEditorCharAttributes look = e->cursor_char_attributes();
    look.height = 0.5;
    e->set_cursor_char_attributes(look);
    EXPECT_DOUBLE_EQ(e->cursor_char_attributes().height, 0.5);
    ASSERT_TRUE(e->new_char(u'X'));
    EXPECT_DOUBLE_EQ(e->editor().char_attributes(0, 1).height, 0.5);
    EXPECT_DOUBLE_EQ(e->editor().char_attributes(0, 2).height, e->text_height());
    // A caret moved takes the look of the text again.
    e->setCursor(3);
    EXPECT_DOUBLE_EQ(e->cursor_char_attributes().height, e->text_height());
    e->set_auto_error(true);
    EXPECT_TRUE(e->auto_error());
    e->set_auto_error(false);
    EXPECT_FALSE(e->auto_error());
}

TEST_F(EditingTest, AKeyWithoutShiftLeavesASelectionFromItsEdge)
{
    // Up, home and page up go from the selection's start, the other keys from its end, whichever end the caret is.
    auto e = edit(u"AB\\PCD\\PEF");
    struct Case
    {
        std::uint32_t key;
        std::int32_t to;
    };
    const Case cases[] = {
        {InPlaceEditor::kUpKey, 1},    {InPlaceEditor::kHomeKey, 3}, {InPlaceEditor::kLeftKey, 4},
        {InPlaceEditor::kRightKey, 7}, {InPlaceEditor::kEndKey, 8},  {InPlaceEditor::kDownKey, 7},
    };
    for (const Case& c : cases)
        for (const text::TextEditorSelection& selected : {text::TextEditorSelection{4, 7}, {7, 4}}) {
            text::TextEditorSelection from = c.key == InPlaceEditor::kDownKey
                                                 ? text::TextEditorSelection{selected.start - 3, selected.end - 3}
                                                 : selected;
            e->set_cur_selection(from);
            e->special_char(c.key, false, false);
            EXPECT_TRUE(e->cur_selection().is_empty()) << c.key;
            EXPECT_EQ(e->cursor(), c.to) << c.key << " " << from.start;
        }
}

TEST_F(EditingTest, EveryKeyRedrawsTheHighlightsAndScrollsToTheCaret)
{
    auto e = edit(u"AB CD");
    // What the hooks end with, and whether the host was asked to scroll once.
    struct Case
    {
        std::int32_t from;
        std::uint32_t key;
        std::u16string_view last;
    };
    const Case cases[] = {
        {2, InPlaceEditor::kLeftKey, u"ds"},
        {2, 65, u"rds"}, // a key that is no special key
        {2, InPlaceEditor::kBackspaceKey, u"ds"},
        {0, InPlaceEditor::kBackspaceKey, u""}, // nothing to delete: nothing at all
        {4, InPlaceEditor::kDeleteKey, u"ds"},
        {5, InPlaceEditor::kRightKey, u"d"}, // the host takes the caret out of the text: no scroll
    };
    for (const Case& c : cases) {
        e->setContents(u"AB CD");
        e->setCursor(c.from);
        e->hooks.clear();
        e->special_char(c.key, false, false);
        EXPECT_TRUE(e->hooks.ends_with(c.last)) << c.from << " " << c.key;
        EXPECT_EQ(std::count(e->hooks.begin(), e->hooks.end(), u's'), c.last.ends_with(u's') ? 1 : 0) << c.key;
        EXPECT_EQ(e->hooks.empty(), c.last.empty()) << c.key;
    }
}

TEST_F(EditingTest, TheCaretLeansWithTheTextAndIsDrawnAsAnIBeam)
{
    auto e = edit(u"AB");
    e->setCursor(1);
    const double h = e->cursor_char_attributes().height;
    ASSERT_GT(h, 0.0);
    InPlaceEditor::TextEditorPointPair caret;
    e->get_cursor_points(caret);
    const KoGePoint3d at = e->caretPoint();
    EXPECT_NEAR(caret.top.x, at.x, 1e-9);
    EXPECT_NEAR(caret.top.y - at.y, h, 1e-9);
    EXPECT_NEAR(at.y - caret.bottom.y, h / 3.0, 1e-9);
    e->render_cursor();
    ASSERT_EQ(e->strokes.size(), 3u); // the stroke and a bar at each end
    EXPECT_NEAR(e->strokes[1].second.x - e->strokes[1].first.x, 0.2 * (4.0 / 3.0) * h, 1e-9);
    // Oblique characters lean the caret by their angle; a third of it lies below the base line.
    auto leaning = edit(u"{\\Q30;AB}");
    leaning->setCursor(1);
    leaning->get_cursor_points(caret);
    const KoGeVector3d stroke = caret.top - caret.bottom;
    EXPECT_NEAR(stroke.x / stroke.y, std::sin(std::numbers::pi / 6.0), 1e-9);
    // In a right-to-left language a flag points back along the line instead of the top bar.
    e->set_language(13);
    e->strokes.clear();
    e->render_cursor();
    ASSERT_EQ(e->strokes.size(), 4u);
    e->get_cursor_points(caret);
    EXPECT_LT(e->strokes[2].second.x, caret.top.x);
    EXPECT_NEAR(e->strokes[3].second.y, caret.top.y - 0.1 * (4.0 / 3.0) * h, 1e-9);
    // A press on the selection starts dragging it: no caret until the drop position moves.
    e->set_cur_selection({0, 2});
    ASSERT_TRUE(e->start_pick(KoGePoint3d(0.5, -0.5, 0), false));
    e->strokes.clear();
    e->render_cursor();
    EXPECT_TRUE(e->strokes.empty());
}

TEST_F(EditingTest, TheCaretRisesWithTheRunItTypesAsTheRunIsDrawn)
{
    // B is twice as high: the line's ascent is 2. C stands in the middle of the line, D at its top. With an exact
    // pitch of one text height the characters that rise above it come down by the excess (half of it for C).
    struct Case
    {
        text::LineSpacingStyle spacing;
        double riseOfC, riseOfD;
    };
    for (const Case& c :
         {Case{text::LineSpacingStyle::kAtLeast, 0.5, 1.0}, Case{text::LineSpacingStyle::kExactly, 0.0, 0.0}}) {
        text::MTextLayoutRequest r = request(u"{\\H2x;B}\\A1;C\\A2;D");
        r.lineSpacingStyle = c.spacing;
        const std::vector<text::TextFragment> drawn = text::TextLayout::create(r)->fragments();
        ASSERT_EQ(drawn.size(), 3u);
        const double base = drawn[0].position.y;
        EXPECT_NEAR(drawn[1].position.y - base, c.riseOfC, 1e-9);
        EXPECT_NEAR(drawn[2].position.y - base, c.riseOfD, 1e-9);
        // Typing after C or D, the caret's foot is a third of the text height below where that run stands.
        HostEditor e(r);
        InPlaceEditor::TextEditorPointPair caret;
        for (std::int32_t at : {2, 3}) {
            e.setCursor(at);
            e.get_cursor_points(caret);
            EXPECT_NEAR(caret.bottom.y + 1.0 / 3.0, drawn[static_cast<std::size_t>(at - 1)].position.y, 1e-9) << at;
            EXPECT_NEAR(caret.top.y - caret.bottom.y, 4.0 / 3.0, 1e-9);
        }
    }
}

// The room before a line of single-line text follows the text's justification: before the shorter second line of a
// centred text ("ABCD" over "AB", 3 and 1.5 long) lies half the room it leaves, where a point picks its start.
TEST_F(EditingTest, TheRoomBeforeASingleLineTextsLineFollowsItsJustification)
{
    using Pick = InPlaceEditor::TextEditorLinePick;
    text::MTextLayoutRequest r = request(u"ABCD");
    r.singleLine.horizontalMode = KoDb::kTextCenter;
    r.singleLine.pitch = 2.0;
    HostEditor e(r, true);
    e.pickSize = 3.0;
    e.setCursor(4);
    for (const char16_t c : std::u16string_view(u"\rAB"))
        ASSERT_TRUE(e.new_char(c));
    ASSERT_EQ(e.layout().lines.size(), 2u);
    e.setCursor(5);
    const KoGePoint3d start = e.caretPoint();
    EXPECT_NEAR(start.x, -0.75, 1e-9);
    const Pick before = e.pick_char(1, KoGePoint3d(start.x - 0.5, start.y + 0.1, 0.0), InPlaceEditor::kPickCaret);
    EXPECT_EQ(before.kind, Pick::kLeading);
    EXPECT_EQ(before.index, 5);
    const Pick after = e.pick_char(1, KoGePoint3d(start.x + 2.0, start.y + 0.1, 0.0), InPlaceEditor::kPickCaret);
    EXPECT_EQ(after.kind, Pick::kPastEnd);
    EXPECT_EQ(after.index, 7);
}

// The caret after a glyph that leans over the next one (an f) stands where the fonts draw the next glyph,
// where its pen stops, not where its ink ends; a point over the next glyph picks that glyph.
TEST_F(EditingTest, TheCaretStandsWhereTheNextGlyphIsDrawn)
{
    using Pick = InPlaceEditor::TextEditorLinePick;
    KoGiTextStyle face(nullptr, nullptr, 1.0, 1.0, 0.0, 1.0, false, false, false, false, false);
    ASSERT_EQ(face.setFont(u"DejaVu Serif", false, false, 0, 0), Tarn::eOk);
    const auto end = [&](std::u16string run) {
        static_cast<void>(face.loadStyleRec());
        KoGePoint2d min, max;
        EXPECT_EQ(face.extentsBox(run.c_str(), true, static_cast<std::int32_t>(run.size()), true, min, max), Tarn::eOk);
        return max.x;
    };
    // The space has no ink, so the f's step is what the two together reach beyond the space alone.
    const double step = end(u"f ") - end(u" ");
    ASSERT_LT(step, end(u"f") - 1e-3) << "the face's f does not lean over the next glyph";
    auto e = edit(u"{\\fDejaVu Serif|b0|i0|c0|p0;fa}");
    e->pickSize = 3.0;
    e->setCursor(0);
    const KoGePoint3d start = e->caretPoint();
    e->setCursor(1);
    const KoGePoint3d afterF = e->caretPoint();
    EXPECT_NEAR(afterF.x - start.x, step, 1e-9);
    const Pick overA =
        e->pick_char(0, KoGePoint3d(start.x + step + 1e-3, afterF.y + 0.1, 0.0), InPlaceEditor::kPickCaret);
    EXPECT_EQ(overA.kind, Pick::kFirstHalf);
    EXPECT_EQ(overA.index, 1);
}

TEST_F(EditingTest, LinesAreHitInTheirBoxesByPickMode)
{
    using Pick = InPlaceEditor::TextEditorLinePick;
    auto e = edit(u"AB\\PCD\\PEF");
    e->pickSize = 3.0;
    ASSERT_EQ(e->layout().lines.size(), 3u);
    const auto caret = [&](std::int32_t position) {
        e->setCursor(position);
        return e->caretPoint();
    };
    const double y0 = caret(0).y, y1 = caret(3).y;
    const double b = caret(1).x, end = caret(2).x, d = caret(4).x, dEnd = caret(5).x;
    // The first line's box reaches one text height past its characters; the slop beside it is half the pick size.
    struct Case
    {
        double x, y;
        std::int32_t line, mode;
        Pick::Kind kind;
        std::int32_t index;
    };
    const Case cases[] = {
        {0.25 * b, y0 + 0.3, 0, InPlaceEditor::kPickCaret, Pick::kFirstHalf, 0},
        {b + 0.75 * (end - b), y0 + 0.3, 0, InPlaceEditor::kPickCharacter, Pick::kSecondHalf, 2},
        {end + 0.5, y0 + 0.3, 0, InPlaceEditor::kPickCaret, Pick::kPastEnd, 2}, // before the break
        {end + 0.5, y0 + 0.3, 0, InPlaceEditor::kPickCharacter, Pick::kNoHit, 0},
        {end + 1.3, y0 + 0.3, 0, InPlaceEditor::kPickCaret, Pick::kNoHit, 0},  // past the box
        {end + 1.3, y0 + 0.3, 0, InPlaceEditor::kPickNear, Pick::kPastEnd, 2}, // within the slop
        {-0.5, y0 + 0.3, 0, InPlaceEditor::kPickCaret, Pick::kNoHit, 0},
        {-0.5, y0 + 0.3, 0, InPlaceEditor::kPickNear, Pick::kLeading, 0},
        {-2.0, y0 + 0.3, 0, InPlaceEditor::kPickNear, Pick::kNoHit, 0}, // beyond the slop
        // Above the first line: only the modes that reach beside the lines find it.
        {0.25 * b, y0 + 1.5, 0, InPlaceEditor::kPickCaret, Pick::kNoHit, 0},
        {0.25 * b, y0 + 1.5, 0, InPlaceEditor::kPickCharacter, Pick::kNoHit, 0},
        {0.25 * b, y0 + 1.5, 0, InPlaceEditor::kPickNear, Pick::kFirstHalf, 0},
        {0.25 * b, y0 + 8.0, 0, InPlaceEditor::kPickAcross, Pick::kNoHit, 0},
        // A middle line is reached from beside it only when moving across the lines.
        {0.25 * b, y0 + 0.3, 1, InPlaceEditor::kPickNear, Pick::kNoHit, 0},
        {0.25 * b, y0 + 0.3, 1, InPlaceEditor::kPickAcross, Pick::kFirstHalf, 3},
        {d + 0.75 * (dEnd - d), y1 + 0.3, 1, InPlaceEditor::kPickCaret, Pick::kSecondHalf, 5},
    };
    for (const Case& c : cases) {
        const Pick pick = e->pick_char(c.line, KoGePoint3d(c.x, c.y, 0), c.mode);
        EXPECT_EQ(pick.kind, c.kind) << c.x << " " << c.y << " line " << c.line << " mode " << c.mode;
        if (c.kind != Pick::kNoHit) {
            EXPECT_EQ(pick.index, c.index) << c.x << " " << c.y << " line " << c.line << " mode " << c.mode;
        }
    }
    EXPECT_EQ(e->pick_char(0, KoGePoint3d(b + 0.75 * (end - b), y0 + 0.3, 0), InPlaceEditor::kPickCaret).value(),
              2u | 2u << 4);
    // The host may count a point above the text as on it for a caret pick.
    e->containsAll = true;
    EXPECT_EQ(e->pick_char(0, KoGePoint3d(0.25 * b, y0 + 1.5, 0), InPlaceEditor::kPickCaret).kind, Pick::kFirstHalf);
    e->containsAll = false;

    // A press that hits no line goes to the host and changes nothing; a drag there keeps the selection.
    EXPECT_TRUE(e->pick_char(KoGePoint3d(0.25 * b, y0 + 0.3, 0)));
    EXPECT_FALSE(e->pick_char(KoGePoint3d(end + 0.5, y0 + 0.3, 0)));
    EXPECT_EQ(e->hitTest(KoGePoint3d(0.25 * b, y0 + 20.0, 0)), -1);
    e->set_cur_selection({1, 4});
    EXPECT_TRUE(e->start_pick(KoGePoint3d(0.25 * b, y0 + 20.0, 0), false));
    EXPECT_EQ(e->mispicks, 1);
    EXPECT_EQ(e->cur_selection().low(), 1);
    EXPECT_EQ(e->cur_selection().high(), 4);
    EXPECT_FALSE(e->dragging());
    e->setCursor(0);
    EXPECT_TRUE(e->start_pick(KoGePoint3d(0.25 * d, y1 + 0.3, 0), false));
    EXPECT_EQ(e->mispicks, 1);
    EXPECT_EQ(e->cursor(), 3);
    e->continue_drag(KoGePoint3d(0.25 * d, y0 + 20.0, 0));
    EXPECT_EQ(e->cursor(), 3);
    e->cancel_drag(false, false);

    // A press on the first half of the selection's first character is on the selection: it starts a drag.
    e->set_cur_selection({0, 2});
    EXPECT_TRUE(e->pick_selection(KoGePoint3d(0.25 * b, y0 + 0.3, 0)));
    EXPECT_FALSE(e->pick_selection(KoGePoint3d(end + 0.5, y0 + 0.3, 0))); // past the characters
    e->start_pick(KoGePoint3d(0.25 * b, y0 + 0.3, 0), false);
    EXPECT_TRUE(e->dragdrop_active());
    e->cancel_drag(false, false);

    // A word is picked under the point; a field is no word.
    e->setContents(u"ONE %<\\AcVar Date>% TWO");
    e->setCursor(1);
    text::TextEditorSelection word{0, 0};
    ASSERT_TRUE(e->pick_word(e->caretPoint() + KoGeVector3d(0.1, 0.3, 0), word));
    EXPECT_EQ(word.low(), 0);
    EXPECT_EQ(word.high(), 4);
    e->setCursor(6);
    EXPECT_FALSE(e->pick_word(e->caretPoint() + KoGeVector3d(0.1, 0.3, 0), word));
    EXPECT_TRUE(word.is_empty());
}

TEST_F(EditingTest, APickSelectsTheSpecialRunUnderThePoint)
{
    auto e = edit(u"A %<\\AcVar Date>% \\S1/2; B");
    const auto under = [&](std::int32_t position) {
        e->setCursor(position);
        return e->caretPoint() + KoGeVector3d(0.05, 0.3, 0);
    };
    text::TextEditorSelection field, stack;
    ASSERT_TRUE(e->select_field(4, field, true));
    std::int32_t s = field.high();
    while (s < e->text_length() && !e->select_stack(s, stack))
        ++s;
    ASSERT_LT(s, e->text_length());
    e->select_word(); // a select mode for the pick to clear
    // Anywhere on the field, its first character included, the field is selected whole.
    for (const std::int32_t at : {field.low(), field.low() + 3}) {
        ASSERT_TRUE(e->pick_special(under(at))) << at;
        EXPECT_EQ(e->cur_selection().low(), field.low());
        EXPECT_EQ(e->cur_selection().high(), field.high());
        EXPECT_EQ(e->anchor(), field.low());
        EXPECT_EQ(e->select_mode(), 0);
    }
    ASSERT_TRUE(e->pick_special(under(s)));
    EXPECT_EQ(e->cur_selection().low(), s);
    EXPECT_EQ(e->cur_selection().high(), s + 1);
    // Plain text and a point off the text select nothing and keep the caret.
    for (const KoGePoint3d& point : {under(0), KoGePoint3d(500.0, 500.0, 0)}) {
        e->setCursor(1);
        EXPECT_FALSE(e->pick_special(point));
        EXPECT_EQ(e->cur_selection().low(), 1);
        EXPECT_TRUE(e->cur_selection().is_empty());
    }
}

// A dimension's text split in two: only the part being edited, where the caret or the selection's start is, is
// picked from beside it.
TEST_F(EditingTest, OnlyThePartBeingEditedOfASplitTextReachesOut)
{
    auto r = request(u"AB\\XCD");
    r.dimension = true;
    r.splitAtDimensionBreak = true;
    HostEditor e(r);
    ASSERT_EQ(e.layout().lines.size(), 2u);
    const auto slop = [&](std::int32_t container) {
        double left = 0.0, right = 0.0;
        e.container_slop(container, left, right);
        return left;
    };
    e.setCursor(4);
    EXPECT_EQ(e.active_container(), 1);
    EXPECT_DOUBLE_EQ(slop(0), 0.0);
    EXPECT_DOUBLE_EQ(slop(1), 150.0);
    e.set_cur_selection({1, 4});
    EXPECT_EQ(e.active_container(), 0);
    EXPECT_DOUBLE_EQ(slop(0), 150.0);
    EXPECT_DOUBLE_EQ(slop(1), 0.0);
}

TEST_F(EditingTest, ColumnsAreHitWithinHalfTheirGutter)
{
    auto r = request(u"A\\PB\\PC\\PD", 9.0);
    r.definedHeight = 3.0;
    r.columns.type = text::ColumnType::kStatic;
    r.columns.count = 2;
    r.columns.width = 4.0;
    r.columns.gutter = 1.0;
    HostEditor e(r);
    ASSERT_EQ(e.layout().lines.size(), 4u);
    double left = 0.0, right = 0.0;
    e.container_slop(0, left, right);
    EXPECT_DOUBLE_EQ(left, 150.0); // half the pick size outside
    EXPECT_DOUBLE_EQ(right, 0.5);  // half the gutter between
    // The first column ends at 4, the second starts at 5: the first line of each is found from the gutter.
    EXPECT_EQ(e.hitTest(KoGePoint3d(4.3, -0.5, 0)), 1); // past A, before its break
    EXPECT_EQ(e.hitTest(KoGePoint3d(4.7, -0.5, 0)), 4); // before C
    EXPECT_EQ(e.hitTest(KoGePoint3d(5.2, -0.5, 0)), 4);
    // The caret keys carry the caret into the next column at its place within the column.
    e.setCursor(3); // after B, at the foot of the first column
    EXPECT_EQ(e.move_cursor(InPlaceEditor::Key::kDown, false), InPlaceEditor::kStayed);
    EXPECT_EQ(e.cursor(), 5); // after C, before its break
    e.setCursor(3);
    EXPECT_EQ(e.move_cursor(InPlaceEditor::Key::kPageDown, false), InPlaceEditor::kStayed);
    EXPECT_EQ(e.cursor(), 7); // a page down in the second column: after D
    EXPECT_EQ(e.move_cursor(InPlaceEditor::Key::kPageUp, false), InPlaceEditor::kStayed);
    EXPECT_EQ(e.cursor(), 5); // the first line of the column, within the page's reach
}

TEST_F(EditingTest, SpecialKeysDeleteByWordsAndFollowVerticalText)
{
    auto e = edit(u"ONE %<\\AcVar Date>% TWO THREE");
    const std::int32_t end = e->text_length();
    e->setCursor(end);
    // With control, backspace takes the word before the caret, each as a step of its own.
    e->special_char(InPlaceEditor::kBackspaceKey, false, true);
    EXPECT_EQ(e->contents(), u"ONE %<\\AcVar Date>% TWO ");
    e->special_char(InPlaceEditor::kBackspaceKey, false, true);
    EXPECT_EQ(e->contents(), u"ONE %<\\AcVar Date>% ");
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE %<\\AcVar Date>% TWO ");
    // Without control a run of backspaces is one step.
    e->special_char(InPlaceEditor::kBackspaceKey, false, false);
    e->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(e->contents(), u"ONE %<\\AcVar Date>% TW");
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE %<\\AcVar Date>% TWO ");
    // Delete with control takes the word after the caret and the space after it.
    e->setCursor(0);
    e->special_char(InPlaceEditor::kDeleteKey, false, true);
    EXPECT_EQ(e->contents(), u"%<\\AcVar Date>% TWO ");
    // Right from the field's start steps over it whole; shift extends the selection.
    e->special_char(InPlaceEditor::kRightKey, false, false);
    const std::int32_t afterField = e->cursor();
    EXPECT_EQ(e->get_selection_text(), u"");
    e->setCursor(0);
    e->special_char(InPlaceEditor::kRightKey, true, false);
    EXPECT_EQ(e->cursor(), afterField);
    EXPECT_EQ(e->cur_selection().start, 0);
    EXPECT_EQ(e->special_char(0x70, false, false), InPlaceEditor::kStayed); // a function key does nothing
    EXPECT_EQ(e->remap_special_key(InPlaceEditor::kUpKey), InPlaceEditor::kUpKey);

    // In vertical text the arrows follow the characters down the line and across the lines; the caret and the hit
    // test go down the line too.
    useVerticalFont(mFolder, mStyle);
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
    static_cast<KoDbTextStyleTableRecord*>(record)->setIsVertical(1);
    ASSERT_EQ(record->close(), Tarn::eOk);
    auto v = edit(u"AB\\PCD");
    for (const std::int32_t p : {0, 1, 2, 3, 4, 5}) {
        v->setCursor(p);
        const KoGePoint3d caret = v->caretPoint();
        EXPECT_DOUBLE_EQ(caret.y, -1.25 * (p < 3 ? p : p - 3)) << p; // each character 1.25 long at height 1
        EXPECT_EQ(v->hitTest(caret + KoGeVector3d(0.1, 0.0, 0.0)), p) << p;
    }
    ASSERT_TRUE(v->verticalText());
    // A bullet of vertical text is a plus sign.
    v->select_all();
    v->set_numbering_type(text::TextEditorNumbering::kBullet);
    EXPECT_EQ(v->editor().lines()[0].label, u"+");
    v->undo();
    EXPECT_EQ(v->remap_special_key(InPlaceEditor::kUpKey), InPlaceEditor::kLeftKey);
    EXPECT_EQ(v->remap_special_key(InPlaceEditor::kDownKey), InPlaceEditor::kRightKey);
    EXPECT_EQ(v->remap_special_key(InPlaceEditor::kLeftKey), InPlaceEditor::kUpKey);
    EXPECT_EQ(v->remap_special_key(InPlaceEditor::kRightKey), InPlaceEditor::kDownKey);
    v->setCursor(0);
    v->special_char(InPlaceEditor::kDownKey, false, false); // down the line: the next character
    EXPECT_EQ(v->cursor(), 1);
    v->special_char(InPlaceEditor::kRightKey, false, false); // across: the same place of the next line
    EXPECT_EQ(v->cursor(), 4);
    v->special_char(InPlaceEditor::kLeftKey, false, false);
    EXPECT_EQ(v->cursor(), 1);

    // A vertical line is hit across the room right of its position, where its characters are drawn: A and B
    // stand from its position 0.75 across, the next line a pitch of 0.75 + 2/3 on. A point on the line beside its
    // characters (beyond the pick size) takes the line's end; the first line reaches out to the left by the pick
    // size.
    v->pickSize = 0.2;
    const std::vector<text::TextFragment> drawn = text::TextLayout::create(request(u"AB\\PCD"))->fragments();
    ASSERT_EQ(drawn.size(), 2u);
    v->setCursor(0);
    const KoGePoint3d origin = v->caretPoint();
    EXPECT_NEAR(drawn[0].position.x - origin.x, 0.375, 1e-9); // the pen stands in the middle of the characters
    struct Across
    {
        double x;
        std::int32_t hit;
    };
    for (const Across& c :
         {Across{0.7, 0}, Across{1.2, 2}, Across{-0.1, 0}, Across{-0.3, -1}, Across{1.5, 3}, Across{2.1, 3}}) {
        const std::int32_t at = v->hitTest(origin + KoGeVector3d(c.x, -0.3, 0.0));
        EXPECT_EQ(at, c.hit) << c.x;
    }
    // A pick size wider than a line lets the last line reach that far right of its position.
    v->pickSize = 2.0;
    EXPECT_EQ(v->hitTest(origin + KoGeVector3d(3.0, -0.3, 0.0)), 3);
    EXPECT_EQ(v->hitTest(origin + KoGeVector3d(3.6, -0.3, 0.0)), -1);
}

/// A host with custom strings of its own, for the text of a dimension.
class CustomHost : public HostEditor
{
public:
    using HostEditor::HostEditor;
    std::map<std::int32_t, std::u16string> strings;

protected:
    bool custom_support() const override { return true; }
    std::u16string custom_string(std::int32_t n) const override
    {
        const auto found = strings.find(n);
        return found == strings.end() ? std::u16string() : found->second;
    }
    std::int32_t custom_count() const override { return static_cast<std::int32_t>(strings.size()); }
    text::TextEditorCustom custom_entry(std::int32_t i) const override
    {
        return {std::next(strings.begin(), i)->first, {}, false};
    }
    bool dimalt_active() const override { return alternateActive; }
    void set_dimalt_active(bool active) override { told.push_back(active); }

public:
    bool alternateActive = false;
    std::vector<bool> told;
};

TEST_F(EditingTest, TheCleanUpAsksAndTellsTheHostWhetherTheAlternateValueShows)
{
    text::MTextLayoutRequest r = request(u"<> A []");
    r.dimension = true;
    r.measurement = u"12";
    r.alternateMeasurement = u"0.5";
    // A "[]" typed before the alternate value takes it; the run it had is "[]" again only while the host shows
    // alternate units.
    for (const bool active : {false, true}) {
        CustomHost e(r);
        e.alternateActive = active;
        e.setCursor(3);
        e.replace_string(u"[]", true);
        e.cleanup_components(1);
        EXPECT_EQ(e.contents(), active ? u"<> []A []" : u"<> []A ") << active;
        ASSERT_FALSE(e.told.empty());
        EXPECT_TRUE(e.told.back());
    }
    // Without an alternate run the host hears so; without a measurement it hears nothing.
    for (const bool measured : {true, false}) {
        text::MTextLayoutRequest d = r;
        d.contents = measured ? u"<> A" : u"A []";
        CustomHost h(d);
        h.told.clear();
        h.cleanup_components(1);
        EXPECT_EQ(h.told, measured ? std::vector<bool>{false} : std::vector<bool>{}) << measured;
    }
}

TEST_F(EditingTest, TheHostsThirdCustomRunGoesWithoutAMeasurementBeforeIt)
{
    text::MTextLayoutRequest r = request(u"A <>");
    r.dimension = true;
    r.measurement = u"12";
    for (const std::int32_t at : {0, 4}) {
        CustomHost e(r);
        e.strings[3] = u"mm";
        e.setCursor(at);
        static_cast<void>(e.insert_custom(3));
        EXPECT_EQ(e.find_custom(3).is_empty(), at == 0) << at;
        EXPECT_EQ(e.held(), at == 0 ? u"A 12" : u"A 12mm") << at;
    }
}

// A new stack in place of the selected one lines the text up on it, but not in dimension text.
TEST_F(EditingTest, AReplacedStackAlignsTheTextButNotADimensions)
{
    for (const bool dimension : {false, true}) {
        text::MTextLayoutRequest r = request(u"A\\S1/2;");
        r.dimension = dimension;
        HostEditor e(r);
        e.set_cur_selection({1, 2});
        ASSERT_TRUE(e.single_stack_active());
        e.set_selected_stack(text::TextEditorStack::init_from_string(u"3/4", 0.7, false), 2);
        EXPECT_EQ(e.selected_stack()->top, u"3");
        const std::uint16_t first = e.editor().lines().front().char_attributes(0).flowAlignment;
        EXPECT_EQ(first, dimension ? 0 : 2) << dimension;
    }
}

TEST_F(EditingTest, ReadCharactersTakeAFontThatShowsThem)
{
    const std::vector<std::uint8_t> box = {0x84, 0x60, 0x8C, 0x68, 2, 0x60, 1, 0};
    std::vector<ShapeDefinition> font{ShapeFontBuilder::description(8, 2, 0)};
    font.push_back({' ', " ", {2, 0x60, 0}});
    font.push_back({'A', "A", box});
    ShapeFontBuilder::write(mFolder / "only_a.shx", ShapeFontBuilder::unicodeFont(font));
    font.push_back({'B', "B", box});
    ShapeFontBuilder::write(mFolder / "a_and_b.shx", ShapeFontBuilder::unicodeFont(font));
    auto e = edit(u"{\\Fa_and_b|c0;B}{\\Fonly_a|c0;AB A}");
    const text::TextEditorLine& line = e->editor().lines()[0];
    const auto fontOf = [&](std::int32_t i) {
        return text::TextEditor::font_from_index(line.char_attributes(i).fontIndex).fontFileNoExt();
    };
    // The character that the run's font lacks takes the nearby font that has it; the space after it takes the
    // font of its own run again.
    EXPECT_EQ(fontOf(1), u"only_a");
    EXPECT_EQ(fontOf(2), u"a_and_b");
    EXPECT_EQ(fontOf(3), u"only_a");
    EXPECT_EQ(fontOf(4), u"only_a");
    EXPECT_EQ(e->contents(), u"{\\Fa_and_b|c0;B\\Fonly_a|c0;A\\Fa_and_b|c0;B\\Fonly_a|c0; A}");
    // The font that a character took goes on after a break, for the spaces that start the next paragraph.
    auto b = edit(u"{\\Fa_and_b|c0;B}\\Fonly_a|c0;AB\\P A");
    const text::TextEditorLine& next = b->editor().lines()[1];
    EXPECT_EQ(text::TextEditor::font_from_index(next.char_attributes(0).fontIndex).fontFileNoExt(), u"a_and_b");
    EXPECT_EQ(text::TextEditor::font_from_index(next.char_attributes(1).fontIndex).fontFileNoExt(), u"only_a");
    // A face that the font matcher only stands in for is not installed, and is never chosen; a shape font is.
    EXPECT_FALSE(text::TextEditor::fontInstalled(
        text::TextEditor::font_index_from_truetype_name(u"No Such Face Anywhere", false, false, 0, 0)));
    EXPECT_TRUE(text::TextEditor::fontInstalled(line.char_attributes(1).fontIndex));
}

TEST_F(EditingTest, DimensionValuesAreRunsThatTheTextHoldsOnce)
{
    text::MTextLayoutRequest r = request(u"A <> B <>");
    r.dimension = true;
    r.measurement = u"12.5";
    r.alternateMeasurement = u"0.49";
    HostEditor d(r);
    // Held as shown: the first placeholder is the value, the second stays text; written back as placeholders.
    EXPECT_EQ(d.held(), u"A 12.5 B <>");
    EXPECT_EQ(d.shown(), d.held());
    EXPECT_EQ(d.contents(), u"A <> B <>");
    EXPECT_EQ(d.find_dimension(1).low(), 2);
    EXPECT_EQ(d.find_dimension(1).high(), 6);
    EXPECT_EQ(d.find_dimension_placeholder(1).low(), 9);
    // A copy of part of the value is plain text; a copy of all of it is the placeholder.
    d.set_cur_selection({3, 5});
    d.copy();
    EXPECT_TRUE(d.clipboard[ClipboardForm::kMText].ends_with(u";2.}"));
    d.set_cur_selection({1, 7});
    d.copy();
    EXPECT_TRUE(d.clipboard[ClipboardForm::kMText].ends_with(u"; <> }"));
    // The caret steps over the value; backspace takes it whole, and the later placeholder becomes the value.
    d.setCursor(2);
    d.special_char(InPlaceEditor::kRightKey, false, false);
    EXPECT_EQ(d.cursor(), 6);
    d.delete_char(true);
    EXPECT_EQ(d.held(), u"A  B 12.5");
    EXPECT_EQ(d.contents(), u"A  B <>");
    // A placeholder typed before the value takes it; the later one is text again.
    d.setCursor(0);
    d.new_char(u'<');
    d.new_char(u'>');
    EXPECT_EQ(d.held(), u"12.5A  B <>");
    EXPECT_EQ(d.cursor(), 4);
    EXPECT_EQ(d.can_undo(), UndoKind::kAutoDimension);
    EXPECT_TRUE(d.found_previous_dimension(1));
    // The alternate value only beside a measurement: typed after it, "[]" shows it.
    d.setCursor(d.text_length());
    d.insert_dimension(2);
    EXPECT_EQ(d.held(), u"12.5A  B <>0.49");
    EXPECT_EQ(d.contents(), u"<>A  B <>[]");
    EXPECT_EQ(d.shown(), d.held());
    d.undo();
    EXPECT_EQ(d.held(), u"12.5A  B <>");
    // Without the measurement the alternate value is its placeholder text.
    d.set_cur_selection({0, 4});
    d.delete_char(false);
    EXPECT_EQ(d.held(), u"A  B 12.5");
    d.setCursor(0);
    d.new_char(u'[');
    d.new_char(u']');
    EXPECT_EQ(d.held(), u"0.49A  B 12.5");
    EXPECT_EQ(d.shown(), d.held());
}

// A value read inside a group fills it: the group leaves no placeholder of its own behind the run, with or without
// the measurement beside which the alternate value shows.
TEST_F(EditingTest, AGroupedDimensionValueHoldsNoPlaceholder)
{
    const struct
    {
        const char16_t* contents;
        const char16_t* held;
    } cases[] = {
        {u"{\\L<>}", u"12.5"}, {u"A{\\L<>}B", u"A12.5B"}, {u"{<>}", u"12.5"}, {u"<>{\\L[]}", u"12.50.49"},
        {u"{\\L[]}", u"[]"},   {u"A{\\L[]}B", u"A[]B"},   {u"{[]}", u"[]"},
    };
    for (const auto& c : cases) {
        text::MTextLayoutRequest r = request(c.contents);
        r.dimension = true;
        r.measurement = u"12.5";
        r.alternateMeasurement = u"0.49";
        HostEditor d(r);
        EXPECT_EQ(d.held(), c.held) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_EQ(d.shown(), d.held()) << ::testing::PrintToString(std::u16string(c.contents));
        const std::u16string written = d.contents();
        r.contents = written;
        EXPECT_EQ(HostEditor(r).contents(), written) << ::testing::PrintToString(std::u16string(c.contents));
    }
}

// A stack made over the measurement holds its placeholder, so that it shows the measurement and follows it.
TEST_F(EditingTest, AStackOverTheMeasurementHoldsItsPlaceholder)
{
    text::MTextLayoutRequest r = request(u"<>/2");
    r.dimension = true;
    r.measurement = u"12.5";
    HostEditor d(r);
    ASSERT_EQ(d.held(), u"12.5/2");
    EXPECT_TRUE(d.find_dimension_in_stack(1).is_empty()); // the value is a run of the text
    // Part of the value cannot go into a stack.
    d.set_cur_selection({2, 6});
    ASSERT_TRUE(d.can_stack());
    d.stack(false, false);
    EXPECT_EQ(d.contents(), u"<>/2");
    d.select_all();
    ASSERT_TRUE(d.can_stack());
    d.stack(false, false);
    EXPECT_EQ(d.contents(), u"{\\H0.7x;\\S<>/2;}");
    d.set_cur_selection({0, 1});
    ASSERT_NE(d.selected_stack(), nullptr);
    EXPECT_EQ(d.selected_stack()->top, u"<>");
    EXPECT_EQ(d.shown(), d.held());
    // The stack that holds the value is found by its kind.
    EXPECT_EQ(d.find_dimension_in_stack(1), (text::TextEditorSelection{0, 1}));
    EXPECT_TRUE(d.find_dimension_in_stack(2).is_empty());
}

// An inserted string is plain text: the percent codes of single-line text (decoration toggles, character numbers)
// stay as they are, and it may come in a language of its own; a run of inserted strings is one step of the history.
TEST_F(EditingTest, InsertedStringsArePlainText)
{
    auto e = edit(u"");
    e->insert_string(u"%%u%%065 ");
    e->insert_string(u"A", 1041);
    EXPECT_EQ(e->held(), u"%%u%%065 A");
    EXPECT_EQ(e->editor().lines()[0].char_attributes(9).language, 1041);
    EXPECT_NE(e->editor().lines()[0].char_attributes(0).language, 1041);
    e->undo();
    EXPECT_EQ(e->held(), u"");
    // A string that runs past the text's limit is cut there, and the caret stays inside the text.
    // So does a paste.
    for (const bool pasted : {false, true}) {
        auto full = edit(std::u16string(static_cast<std::size_t>(text::TextEditor::text_limit()) - 3, u'x'));
        full->setCursor(full->text_length());
        if (pasted)
            ASSERT_TRUE(full->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"abcdef"));
        else
            full->insert_string(u"abcdef");
        EXPECT_EQ(full->text_length(), text::TextEditor::text_limit()) << pasted;
        EXPECT_EQ(full->cur_selection().start, full->text_length()) << pasted;
        EXPECT_EQ(full->cur_selection().end, full->text_length()) << pasted;
    }
}

// In dimension text a typed backslash and X become the break between its two parts, once.
TEST_F(EditingTest, ATypedBreakSplitsDimensionTextOnce)
{
    text::MTextLayoutRequest r = request(u"");
    r.dimension = true;
    HostEditor d(r);
    for (char16_t c : std::u16string(u"A\\XB\\XC"))
        d.new_char(c);
    EXPECT_EQ(d.held(), u"A\uF8F4B\\XC");
    EXPECT_EQ(d.editor().lines().size(), 2u);
    EXPECT_EQ(d.contents(), u"A\\XB\\\\XC");
    d.undo(); // what was typed after the break
    EXPECT_EQ(d.held(), u"A\uF8F4");
    d.undo(); // the break, a step of its own
    EXPECT_EQ(d.held(), u"A\\X");
    // Inserted text: the first "\X" is the break, and a break after it becomes that text.
    HostEditor p(r);
    p.insert_string(u"1\\X2");
    EXPECT_EQ(p.held(), u"1\uF8F42");
    p.setCursor(0);
    p.insert_string(u"0\\X");
    EXPECT_EQ(p.held(), u"0\uF8F41\\X2");
    EXPECT_EQ(p.shown(), p.held());
    EXPECT_EQ(p.cursor(), 2);
    // Other text keeps what was typed.
    auto e = edit(u"");
    for (char16_t c : std::u16string(u"A\\X"))
        e->new_char(c);
    EXPECT_EQ(e->held(), u"A\\X");
}

TEST_F(EditingTest, CustomRunsAreUnitsThatFollowTheHost)
{
    text::MTextLayoutRequest r = request(u"A B");
    r.dimension = true;
    CustomHost d(r);
    // A string of the host's own: its run 3 would follow the measurement.
    d.strings[4] = u"NAME";
    d.setCursor(2);
    ASSERT_TRUE(d.insert_custom(4));
    EXPECT_EQ(d.held(), u"A NAMEB");
    EXPECT_EQ(d.can_undo(), UndoKind::kInsertCustom);
    EXPECT_EQ(d.find_custom(4).low(), 2);
    EXPECT_EQ(d.find_custom(4).high(), 6);
    EXPECT_TRUE(d.found_previous_custom(4));
    // Nothing goes inside the run; the caret steps over it; a pick selects it whole.
    d.setCursor(4);
    EXPECT_FALSE(d.insert_custom(4));
    EXPECT_TRUE(d.inserting_in_special(InPlaceEditor::kCustomMark));
    d.setCursor(2);
    d.special_char(InPlaceEditor::kRightKey, false, false);
    EXPECT_EQ(d.cursor(), 6);
    ASSERT_TRUE(d.select_custom(4));
    EXPECT_TRUE(d.single_custom_active());
    EXPECT_TRUE(d.selection_contains_specials(InPlaceEditor::kCustomMark));
    EXPECT_FALSE(d.selection_contains_specials(InPlaceEditor::kFieldMark));
    // A change of look elsewhere brings every run up to the host's string.
    d.strings[4] = u"LONGER";
    d.set_cur_selection({0, 1});
    d.toggle_bold();
    EXPECT_EQ(d.held(), u"A LONGERB");
    // Backspace after the run takes it whole; the host can take it out too.
    d.setCursor(8);
    d.delete_char(true);
    EXPECT_EQ(d.held(), u"A B");
    d.undo();
    EXPECT_EQ(d.held(), u"A LONGERB");
    d.setCursor(9);
    ASSERT_TRUE(d.remove_custom(4));
    EXPECT_EQ(d.held(), u"A B");
    EXPECT_EQ(d.cursor(), 3);
    EXPECT_EQ(d.can_undo(), UndoKind::kRemoveCustom);
    EXPECT_FALSE(d.remove_custom(4));
    // Other text has no custom runs to settle, and an editor of other text has no single custom run.
    auto plain = edit(u"A");
    plain->select_all();
    EXPECT_FALSE(plain->single_custom_active());
}

// Single-line text is edited in its own form: its escapes read as what they stand for, and it writes back with
// them. Typed escapes convert as they complete; the same keys in multi-line text stay as typed.
TEST_F(EditingTest, SingleLineTextEditsItsPercentEscapes)
{
    const auto single = [&](std::u16string contents) {
        return std::make_unique<HostEditor>(request(std::move(contents)), true);
    };
    auto e = single(u"%%uAB%%u 5%%d");
    EXPECT_EQ(e->held(), u"AB 5\uF8FE");
    EXPECT_TRUE(e->editor().lines()[0].char_attributes(0).flags & text::TextEditorCharAttributes::kUnderlineFlag);
    EXPECT_FALSE(e->editor().lines()[0].char_attributes(2).flags & text::TextEditorCharAttributes::kUnderlineFlag);
    EXPECT_EQ(e->contents(), u"%%UAB%%U 5%%D");
    expectShown(*e);
    // A code reads as its character only when the font has it (this one has no degree sign).
    EXPECT_EQ(single(u"%%176%%065")->held(), u"%%176A");

    // Keys typed at the end, and what the text holds then.
    const struct
    {
        std::u16string_view keys;
        std::u16string_view held;
    } typed[] = {
        {u"%%D", u"%%D"}, // the font has no degree sign
        {u"%%176", u"%%176"}, {u"%%%", u"%"},   {u"%%065", u"A"},
        {u"%%65 ", u"A "},    {u"%%6", u"%%6"}, // one digit is not a code yet
        {u"%%65x", u"Ax"},                      // any character ends the code and stays
        {u"%%q", u"%%q"},                       // no such escape
        {u"%%0654", u"A4"},                     // three digits at most
        {u"%%000", u"%%000"}                    // no character has code 0
    };
    for (const auto& t : typed) {
        auto k = single(u"");
        for (const char16_t c : t.keys)
            k->new_char(c);
        EXPECT_EQ(k->held(), t.held) << std::string(t.keys.begin(), t.keys.end());
        expectShown(*k);
    }

    // A switch typed in the middle underlines the rest of the line and what is typed next; one step to undo.
    auto u = single(u"ABCD");
    u->setCursor(2);
    for (const char16_t c : std::u16string_view(u"%%u"))
        u->new_char(c);
    EXPECT_EQ(u->held(), u"ABCD");
    EXPECT_EQ(u->can_undo(), UndoKind::kPercentEscape);
    EXPECT_EQ(u->contents(), u"AB%%UCD");
    u->new_char(u'x');
    EXPECT_EQ(u->contents(), u"AB%%UxCD");
    u->undo();
    u->undo();
    EXPECT_EQ(u->held(), u"AB%%uCD");

    // A break typed after the digits ends the code and starts the next line.
    auto b = single(u"");
    for (const char16_t c : std::u16string_view(u"%%66\r"))
        b->new_char(c);
    EXPECT_EQ(b->held(), u"B\uF8FB");
    EXPECT_EQ(b->cursor(), 2);

    // A tab at the start is typed, not a list level; single-line text writes it as a space.
    auto t = single(u"A");
    t->setCursor(0);
    EXPECT_TRUE(t->new_char(u'\t'));
    EXPECT_EQ(t->held(), u"\tA");
    EXPECT_EQ(t->contents(), u" A");

    // Copied, it offers its own forms and no format codes.
    e->select_all();
    e->copy();
    EXPECT_EQ(e->clipboard[ClipboardForm::kSingleLine], u"%%UAB%%U 5%%D\r\n");
    EXPECT_FALSE(e->clipboard.contains(ClipboardForm::kMText));
    EXPECT_FALSE(e->clipboard.contains(ClipboardForm::kRichText));

    // A typed space asks the host's spelling, unless it ended a code.
    auto w = single(u"");
    for (const char16_t c : std::u16string_view(u"A %%65 B "))
        w->new_char(c);
    EXPECT_EQ(w->held(), u"A A B ");
    EXPECT_EQ(w->spellChecks, 2);

    // Multi-line text converts only its symbol codes as they are typed, which a font of the system shows here.
    auto m = edit(u"");
    for (const char16_t c : std::u16string_view(u"%%d%%65 "))
        m->new_char(c);
    EXPECT_EQ(m->held(), u"\uF8FE%%65 ");
    EXPECT_FALSE(m->auto_dtext_escape(false));
}

// Multi-line text turns a typed symbol code into its symbol at once, as reading its contents would make it; the
// codes of single-line text alone stay as typed.
TEST_F(EditingTest, ATypedSymbolCodeBecomesItsSymbol)
{
    std::vector<ShapeDefinition> font = ShapeFontBuilder::knownTextFont();
    for (const std::uint16_t code : {127, 0xB0})
        font.push_back({code, "degree", {0x84, 0x60, 0x8C, 0x68, 2, 0x60, 1, 0}});
    ShapeFontBuilder::write(mFolder / "degrees.shx", ShapeFontBuilder::shapeFile(font));
    KoDbObject* record = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(record, mStyle, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(static_cast<KoDbTextStyleTableRecord*>(record)->setFileName(u"degrees.shx"), Tarn::eOk);
    ASSERT_EQ(record->close(), Tarn::eOk);

    auto e = edit(u"");
    for (const char16_t c : std::u16string_view(u"5%%d"))
        e->new_char(c);
    EXPECT_EQ(e->held(), u"5\uF8FE");
    EXPECT_NE(e->contents().find(u"%%D"), std::u16string::npos);
    EXPECT_EQ(edit(e->contents())->held(), e->held());
    EXPECT_EQ(e->can_undo(), UndoKind::kAutoSymbol);
    e->undo();
    EXPECT_EQ(e->held(), u"5%%d");
    expectShown(*e);

    const struct
    {
        std::u16string_view keys;
        std::u16string_view held;
    } typed[] = {
        {u"%%D%%c%%P", u"\uF8FE\uF8FC\uF8FD"},
        {u"%%q", u"%%q"},
        {u"%%65 ", u"%%65 "}, // a character by its code is single-line text's
        {u"%%%d", u"%\uF8FE"},
    };
    for (const auto& t : typed) {
        auto k = edit(u"");
        for (const char16_t c : t.keys)
            k->new_char(c);
        EXPECT_EQ(k->held(), t.held) << std::string(t.keys.begin(), t.keys.end());
    }
}

// Escapes that stand in a single-line text as plain characters convert all at once, the last first, with no step
// of the history; multi-line text is left alone.
TEST_F(EditingTest, PendingPercentEscapesConvertAtOnce)
{
    auto e = std::make_unique<HostEditor>(request(u"x"), true);
    e->select_all();
    e->insert_string(u"A%%%x%%065%%u1%%u%%66%%9");
    ASSERT_EQ(e->held(), u"A%%%x%%065%%u1%%u%%66%%9");
    e->set_cur_selection({1, 2});
    e->create_pending_dtext_escapes();
    EXPECT_EQ(e->held(), u"A%xA1B\t");
    EXPECT_TRUE(e->editor().lines()[0].char_attributes(4).flags & text::TextEditorCharAttributes::kUnderlineFlag);
    EXPECT_FALSE(e->editor().lines()[0].char_attributes(5).flags & text::TextEditorCharAttributes::kUnderlineFlag);
    EXPECT_EQ(e->cur_selection().low(), 1);
    EXPECT_EQ(e->cur_selection().high(), 2);
    expectShown(*e);

    auto m = edit(u"A%%065");
    ASSERT_EQ(m->held(), u"A%%065");
    m->create_pending_dtext_escapes();
    EXPECT_EQ(m->held(), u"A%%065");
}

// The codes already in a text become their characters at once, with no step of the history; the selection stays
// on its characters.
TEST_F(EditingTest, PendingCharacterCodesBecomeTheirCharacters)
{
    auto e = edit(u"A\\\\U+00B0B\\\\M+1839F\\\\U+0007C");
    ASSERT_EQ(e->held(), u"A\\U+00B0B\\M+1839F\\U+0007C");
    const std::int32_t c = e->text_length() - 1;
    e->set_cur_selection({c, c + 1});
    e->create_pending_mif_and_vud();
    EXPECT_EQ(e->held(), u"A\u00B0B\u0391C");
    EXPECT_TRUE(e->auto_error());
    EXPECT_EQ(e->cur_selection().low(), 4);
    EXPECT_EQ(e->cur_selection().high(), 5);
    // A character that no font shows goes too, and is reported.
    auto unshown = edit(u"A\\\\U+0378B");
    unshown->create_pending_mif_and_vud();
    EXPECT_EQ(unshown->held(), u"AB");
    EXPECT_TRUE(unshown->auto_error());
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    expectShown(*e);
    // A code becomes its character in the look the code had, wherever the caret is.
    auto red = edit(u"A{\\C1;\\\\U+00B0}B");
    red->setCursor(0);
    ASSERT_NE(red->editor().lines()[0].char_attributes(1).colorIndex,
              red->editor().lines()[0].char_attributes(0).colorIndex);
    red->create_pending_mif_and_vud();
    ASSERT_EQ(red->held(), u"A\u00B0B");
    EXPECT_NE(red->editor().lines()[0].char_attributes(1).colorIndex,
              red->editor().lines()[0].char_attributes(0).colorIndex);
}

// A typed character code becomes its character as its last digit is typed, as one step of its own; a code for a
// character that cannot be typed is deleted and reported.
TEST_F(EditingTest, TypedCharacterCodesBecomeTheirCharacters)
{
    auto e = edit(u"A");
    e->setCursor(1);
    for (char16_t c : std::u16string_view(u"\\U+00B"))
        EXPECT_TRUE(e->new_char(c));
    EXPECT_TRUE(e->new_char(u'0'));
    EXPECT_EQ(e->held(), u"A\u00B0");
    EXPECT_EQ(e->can_undo(), UndoKind::kCharacterCode);
    expectShown(*e);
    e->undo();
    EXPECT_EQ(e->held(), u"A\\U+00B0");
    e->redo();
    // The multibyte form decodes in the code page of its digit and takes that page's language.
    e->setCursor(2);
    const std::uint16_t caretLanguage = e->cursor_char_attributes().language;
    for (char16_t c : std::u16string_view(u"\\M+1839F"))
        e->new_char(c);
    EXPECT_EQ(e->held(), u"A\u00B0\u0391");
    EXPECT_EQ(e->cursor_char_attributes().language, caretLanguage); // the caret keeps its own
    // A drawing symbol goes in as one, in the symbol face when the font lacks it; a character that no font shows
    // is taken out and reported.
    for (char16_t c : std::u16string_view(u"\\U+2126"))
        e->new_char(c);
    EXPECT_EQ(e->editor().lines()[0].char_attributes(3).symbolCode, text::TextEditor::kOhmCode);
    for (char16_t c : std::u16string_view(u"\\U+037"))
        e->new_char(c);
    EXPECT_FALSE(e->new_char(u'8'));
    EXPECT_TRUE(e->auto_error());
    EXPECT_EQ(e->held(), u"A\u00B0\u0391\u2126");
    e->delete_char(true);
    // A control character's code, or digits that do not follow the code's letters, stay or go as the table says.
    for (char16_t c : std::u16string_view(u"\\U+000"))
        e->new_char(c);
    EXPECT_FALSE(e->new_char(u'7'));
    EXPECT_TRUE(e->auto_error());
    EXPECT_EQ(e->held(), u"A\u00B0\u0391");
    for (char16_t c : std::u16string_view(u"\\X+0041"))
        EXPECT_TRUE(e->new_char(c));
    EXPECT_EQ(e->held(), u"A\u00B0\u0391\\X+0041");
}

// A typed character, or a symbol or code without a language of its own, takes the language its script is written
// in, where its font shows that language; the caret keeps its own.
TEST_F(EditingTest, TypedCharactersTakeTheLanguageOfTheirScript)
{
    auto e = edit(u"");
    const std::uint16_t caret = e->cursor_char_attributes().language;
    const std::uint16_t cyrillic = KoCodePage::LanguageFromUnicode(u'\u0416', caret, caret);
    ASSERT_NE(cyrillic, caret);
    EXPECT_TRUE(e->new_char(u'\u0416'));
    e->insert_symbol(u'\u0429', true, 0);
    for (char16_t c : std::u16string_view(u"\\U+042E"))
        e->new_char(c);
    ASSERT_EQ(e->held(), u"\u0416\u0429\u042E");
    for (std::int32_t i = 0; i < 3; ++i) {
        const text::TextEditorCharAttributes a = e->editor().lines()[0].char_attributes(i);
        EXPECT_EQ(a.language, cyrillic) << i;
    }
    EXPECT_EQ(e->cursor_char_attributes().language, caret);
}

// A drawing symbol is marked as one only in multi-line text, whose contents can say so; single-line text takes it
// as any other character.
TEST_F(EditingTest, OnlyMultiLineTextMarksDrawingSymbols)
{
    for (const bool singleLine : {false, true}) {
        HostEditor e(request(u""), singleLine);
        e.insert_symbol(text::TextEditor::kOhmCode, true, 0);
        ASSERT_EQ(e.held(), std::u16string(1, text::TextEditor::kOhmCode)) << singleLine;
        const text::TextEditorCharAttributes a = e.editor().lines()[0].char_attributes(0);
        EXPECT_EQ(a.symbolCode, singleLine ? 0 : text::TextEditor::kOhmCode) << singleLine;
        // Read, too: a single-line text that is still being placed may take several lines, yet it has no marks.
        HostEditor read(request(std::u16string(1, text::TextEditor::kOhmCode)), singleLine);
        ASSERT_EQ(read.editor().support().multiline, true);
        EXPECT_EQ(read.editor().lines()[0].char_attributes(0).symbolCode, singleLine ? 0 : text::TextEditor::kOhmCode)
            << singleLine;
    }
}

TEST_F(EditingTest, UndoAndRedoRestoreEachStep)
{
    auto e = edit(u"");
    for (char16_t c : u"ABC")
        if (c)
            e->new_char(c);
    EXPECT_EQ(e->can_undo(), UndoKind::kTyping);
    e->setCursor(1); // a pick starts a new step
    e->new_char(u'X');
    EXPECT_EQ(e->contents(), u"AXBC");
    e->undo();
    EXPECT_EQ(e->contents(), u"ABC");
    e->undo();
    EXPECT_EQ(e->contents(), u"");
    e->undo(); // nothing left: nothing happens
    EXPECT_EQ(e->contents(), u"");
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    e->redo();
    e->redo();
    EXPECT_EQ(e->contents(), u"AXBC");
    EXPECT_EQ(e->can_redo(), UndoKind::kNone);
    e->redo();
    EXPECT_EQ(e->contents(), u"AXBC");
    e->undo();
    EXPECT_EQ(e->contents(), u"ABC");
    // A new step after undoing drops what could be redone, and every snapshot is released once.
    e->setCursor(3);
    e->new_char(u'D');
    e->setCursor(0);
    e->new_char(u'E');
    EXPECT_EQ(e->can_redo(), UndoKind::kNone);
    e->undo();
    e->undo();
    EXPECT_EQ(e->contents(), u"ABC");
    expectShown(*e);

    // Two steps undone and redone stand as they were, with nothing left to redo.
    {
        auto g = edit(u"A");
        g->setCursor(1);
        g->new_char(u'B');
        g->select_all();
        g->toggle_underline();
        g->undo();
        g->undo();
        g->redo();
        g->redo();
        EXPECT_EQ(g->contents(), u"{\\LAB}");
        EXPECT_EQ(g->can_undo(), UndoKind::kUnderlineOn);
        EXPECT_EQ(g->can_redo(), UndoKind::kNone);
        g->undo();
        EXPECT_EQ(g->can_undo(), UndoKind::kTyping);
        g->undo();
        EXPECT_EQ(g->can_undo(), UndoKind::kNone);
        EXPECT_EQ(g->contents(), u"A");
    }
    // Seventeen steps leave sixteen.
    auto f = edit(u"A");
    for (int i = 0; i < 17; ++i) {
        f->select_all();
        f->toggle_underline();
    }
    int steps = 0;
    while (f->can_undo() != UndoKind::kNone) {
        f->undo();
        ++steps;
    }
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(f->contents(), u"{\\LA}");
    // New contents have nothing to go back to; a history can be handed to another whole.
    f->redo();
    f->setContents(u"B");
    EXPECT_EQ(f->can_undo(), UndoKind::kNone);
    EXPECT_EQ(f->can_redo(), UndoKind::kNone);
    text::TextEditorUndoRedo first, second;
    first.add_undo(std::make_unique<text::TextEditorUndoRedoInfo>(UndoKind::kBoldOn));
    second.usurp(first);
    EXPECT_EQ(second.undo_type(), UndoKind::kBoldOn);
    EXPECT_EQ(first.undoCount(), 0);

    // A snapshot the host filled is a step of its kind: nothing is left to redo, and typing of that kind joins it.
    auto h = edit(u"AB");
    h->setCursor(2);
    h->new_char(u'C');
    h->undo();
    ASSERT_EQ(h->can_redo(), UndoKind::kTyping);
    h->record(UndoKind::kTyping);
    EXPECT_EQ(h->can_undo(), UndoKind::kTyping);
    EXPECT_EQ(h->can_redo(), UndoKind::kNone);
    h->setCursor(2);
    h->record(UndoKind::kTyping);
    h->new_char(u'D');
    h->new_char(u'E');
    h->undo();
    EXPECT_EQ(h->contents(), u"AB");
    h->undo();
    EXPECT_EQ(h->contents(), u"AB");
    EXPECT_EQ(h->can_undo(), UndoKind::kNone);
}

TEST_F(EditingTest, TypedFractionsStackAndStacksComeApart)
{
    const auto typed = [&](std::u16string_view keys) {
        auto e = edit(u"");
        for (const char16_t c : keys)
            e->new_char(c);
        return e;
    };
    struct Case
    {
        const char16_t* keys;
        const char16_t* contents;
    };
    for (const Case& c : {Case{u"3/8 ", u"\\A1;{\\H0.7x;\\S3/8;} "}, Case{u"1.5/2 ", u"1.5/2 "},
                          Case{u"+0.1^-0.1 ", u"\\A1;{\\H0.7x;\\S+0.1^-0.1;} "},
                          Case{u"2 3/4 ", u"\\A1;2{\\H0.7x;\\S3/4;} "}, Case{u"a/b ", u"a/b "}, Case{u"3/8", u"3/8"}}) {
        auto e = typed(c.keys);
        // The new empty item after it shows the next label in the look of the text before it.
        EXPECT_EQ(e->contents(), c.contents) << ::testing::PrintToString(std::u16string(c.keys));
        expectShown(*e);
    }

    // A typed stack is one step of the history, after the typing.
    auto e = typed(u"3/8 ");
    EXPECT_EQ(e->stack_count(0), 1);
    EXPECT_EQ(e->can_undo(), UndoKind::kAutoStack);
    e->undo();
    EXPECT_EQ(e->contents(), u"3/8 ");
    // At the end of the text a fraction waits for its terminator, or for the host to stack it.
    e->setContents(u"1/2");
    e->setCursor(3);
    EXPECT_TRUE(e->create_pending_stack());
    EXPECT_EQ(e->contents(), u"\\A1;{\\H0.7x;\\S1/2;}");

    // From a selection, and back.
    e->setContents(u"x 1#2 y");
    e->set_cur_selection({2, 5});
    ASSERT_TRUE(e->can_stack());
    e->stack(false, false);
    EXPECT_EQ(e->contents(), u"\\A1;x {\\H0.7x;\\S1#2;} y");
    EXPECT_EQ(e->can_undo(), UndoKind::kStack);
    e->set_cur_selection({2, 3});
    ASSERT_TRUE(e->single_stack_active());
    ASSERT_NE(e->selected_stack(), nullptr);
    EXPECT_EQ(e->selected_stack()->type, text::TextEditorStack::kDiagonal);
    text::TextEditorStack tolerance = *e->selected_stack();
    tolerance.type = text::TextEditorStack::kTolerance;
    e->set_selected_stack(tolerance, 2);
    EXPECT_EQ(e->contents(), u"\\A2;x {\\H0.7x;\\S1^2;} y");
    e->unstack();
    EXPECT_EQ(e->contents(), u"\\A2;x 1^2 y");
    EXPECT_EQ(e->can_undo(), UndoKind::kUnstack);
    expectShown(*e);

    // Nothing to stack: no separator, a tab, or a field in the selection.
    for (const char16_t* contents : {u"12", u"1\t/2", u"%<\\AcVar Date>%/2"}) {
        e->setContents(contents);
        e->select_all();
        EXPECT_FALSE(e->can_stack()) << ::testing::PrintToString(std::u16string(contents));
    }
}

// A change of look or case over several paragraphs keeps each paragraph's own values.
TEST_F(EditingTest, FormattingAcrossParagraphsKeepsTheirValues)
{
    auto e = edit(u"one\\P\\pxl2;two\\P\\pxl4;three", 10.0);
    e->select_all();
    e->change_case(true);
    EXPECT_EQ(e->contents(), edit(u"ONE\\P\\pxl2;TWO\\P\\pxl4;THREE", 10.0)->contents());
    EXPECT_EQ(e->contents(), u"ONE\\P\\pxl2;TWO\\P\\pl4;THREE");
    text::TextEditorCharAttributes tall;
    tall.overrideMask = text::TextEditorCharAttributes::kHeight;
    tall.height = 4.0;
    e->select_all();
    e->set_char_attributes(tall);
    // All of the text is taller: its own height changes, and the paragraph values, counted in text heights, stay.
    EXPECT_DOUBLE_EQ(e->text_height(), 4.0);
    EXPECT_EQ(e->contents(), u"ONE\\P\\pxl2;TWO\\P\\pl4;THREE");
    e->set_cur_selection({0, 1});
    e->set_char_attributes(tall = [] {
        text::TextEditorCharAttributes a;
        a.overrideMask = text::TextEditorCharAttributes::kHeight;
        a.height = 8.0;
        return a;
    }());
    EXPECT_DOUBLE_EQ(e->text_height(), 4.0); // a part of the text keeps the text's height
    EXPECT_EQ(e->contents(), u"{\\H2x;O}NE\\P\\pxl2;TWO\\P\\pl4;THREE");
    e->undo();
    e->undo();
    EXPECT_DOUBLE_EQ(e->text_height(), 1.0);
    expectShown(*e);
}

TEST_F(EditingTest, OverwriteSelectParagraphsAndJoinThem)
{
    auto e = edit(u"AB\\P\\pxl2;CD\\PEF", 10.0);
    e->set_typeover(true);
    e->setCursor(1);
    e->new_char(u'X');
    e->new_char(u'Y'); // the break after it stays: the character goes in before it
    EXPECT_EQ(e->contents(), u"AXY\\P\\pxl2;CD\\PEF");
    e->set_typeover(false);

    e->select_paragraph(5);
    EXPECT_EQ(e->get_selection_text(), u"CD\uF8FB");
    EXPECT_FALSE(e->everything_selected());
    // The joined paragraph takes the values of the first one the selection touches.
    e->combine_paragraphs();
    EXPECT_EQ(e->contents(), u"AXY\\P\\pxl2;CD EF");
    EXPECT_EQ(e->can_undo(), UndoKind::kCombineParagraphs);
    e->undo();
    EXPECT_EQ(e->contents(), u"AXY\\P\\pxl2;CD\\PEF");
    e->select_all();
    EXPECT_TRUE(e->everything_selected());
    e->combine_paragraphs();
    EXPECT_EQ(e->contents(), u"AXY CD EF");
    expectShown(*e);
    EXPECT_TRUE(e->can_delete());
    e->setCursor(e->text_length());
    EXPECT_FALSE(e->can_delete());
    EXPECT_TRUE(e->can_backspace());
}

TEST_F(EditingTest, ALevelOfItsOwnStartsFromDefaultValues)
{
    auto e = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"1.\tONE\rTWO"))
        e->new_char(c);
    e->select_all();
    text::TextEditorParaAttributes centred;
    centred.flags = InPlaceEditor::kAlignment;
    centred.alignment = text::TextEditorParaAttributes::kCenterAlign;
    e->set_para_attributes(centred);
    // No other item has the deeper numbering, so the item gets default values: only its indents follow the old
    // ones, and the centring is not kept.
    e->setCursor(4);
    ASSERT_TRUE(e->change_numbering_level(false));
    const auto& lines = e->editor().lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto& deeper = e->editor().para_attributes_from_index(lines[1].paraIndex);
    EXPECT_EQ(deeper.alignment, text::TextEditorParaAttributes::kDefaultAlign);
    EXPECT_EQ(deeper.numbering.level, 2);
    EXPECT_EQ(e->editor().para_attributes_from_index(lines[0].paraIndex).alignment,
              text::TextEditorParaAttributes::kCenterAlign);
    EXPECT_EQ(lines[1].label, u"1.1.");
}

TEST_F(EditingTest, ARewrapMapMovesWholeParagraphsFromItsStart)
{
    auto e = edit(u"ONE\\PTWO\\PONE", 10.0);
    e->set_cur_selection({4, 5});
    text::TextEditorParaAttributes indented;
    indented.flags = InPlaceEditor::kLeftIndent;
    indented.leftIndent = 1.0;
    e->set_para_attributes(indented);
    const std::int32_t plain = e->editor().lines()[0].paraIndex;
    const std::int32_t other = e->editor().lines()[1].paraIndex;
    ASSERT_NE(plain, other);
    // From the second paragraph on, the plain values become the indented ones: only the last paragraph changes. The
    // text is laid out again by the caller, which draws the range.
    const text::TextEditorSelection changed = e->check_numbering_rewrap({0, 1}, {{plain, other}}, 5);
    EXPECT_EQ(changed.start, 8);
    EXPECT_EQ(changed.end, 10);
    // With nothing to map, or nothing mapped, the selection is what changed.
    const text::TextEditorSelection none = e->check_numbering_rewrap({2, 1}, {}, 0);
    EXPECT_EQ(none.start, 1);
    EXPECT_EQ(none.end, 2);
    const text::TextEditorSelection unmapped = e->check_numbering_rewrap({0, 3}, {{-7, plain}}, -1);
    EXPECT_EQ(unmapped.end, 3);
}

TEST_F(EditingTest, ParagraphValuesOfTheSelection)
{
    auto e = edit(u"ONE\\PTWO\\PTHREE", 10.0);
    e->set_cur_selection({1, 5}); // from the first paragraph into the second
    text::TextEditorParaAttributes centred;
    centred.flags = InPlaceEditor::kAlignment | InPlaceEditor::kLeftIndent;
    centred.alignment = text::TextEditorParaAttributes::kCenterAlign;
    centred.leftIndent = 1.0;
    e->set_para_attributes(centred);
    // The first line's indent is its own: moving the left indent leaves it where it was.
    EXPECT_EQ(e->contents(), u"\\pxi-1,l1,qc;ONE\\PTWO\\P\\pi0,l0,q*;THREE");
    EXPECT_EQ(e->can_undo(), UndoKind::kParagraph);
    e->add_para_tab({2.0, text::TextEditorParaTab::kRight});
    EXPECT_EQ(e->contents(), u"\\pxi-1,l1,qc,tr2;ONE\\PTWO\\P\\pi0,l0,q*,tz;THREE");
    e->move_para_indents(InPlaceEditor::kLeftIndent, 0.5);
    EXPECT_EQ(e->contents(), u"\\pxi-1.5,l1.5,qc,tr2;ONE\\PTWO\\P\\pi0,l0,q*,tz;THREE");
    EXPECT_EQ(e->para_attributes().flags & InPlaceEditor::kLeftIndent, InPlaceEditor::kLeftIndent);
    e->select_all();
    EXPECT_EQ(e->para_attributes().flags & InPlaceEditor::kLeftIndent, 0);
    e->undo();
    e->undo();
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE\\PTWO\\PTHREE");
    expectShown(*e);
}

// Two stops at one offset are both held and both written; read back, the later one's type takes the offset's
// single stop, as contents are read.
TEST_F(EditingTest, TwoTabStopsAtOneOffsetReadBackAsTheLaterOne)
{
    auto e = edit(u"ONE", 10.0);
    e->add_para_tab({2.0, text::TextEditorParaTab::kLeft});
    e->add_para_tab({2.0, text::TextEditorParaTab::kRight});
    EXPECT_EQ(e->para_attributes().tabs.count(), 2);
    const std::u16string written = e->contents();
    EXPECT_EQ(written, u"\\pxt2,r2;ONE");
    const auto again = edit(written, 10.0);
    const text::TextEditorParaTabs tabs = again->para_attributes().tabs;
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.type(0), text::TextEditorParaTab::kRight);
}

// Not interactive, a paragraph command changes the values and records no step; a tab goes by its kind too. The
// common values keep a flag over differences below 1e-6, and without consistency are the first paragraph's.
TEST_F(EditingTest, ParagraphCommandsOfALargerChange)
{
    auto e = edit(u"ONE\\PTWO", 10.0);
    e->set_cur_selection({0, 1});
    e->move_para_indents(InPlaceEditor::kLeftIndent, 0.5, false);
    e->add_para_tab({2.0, text::TextEditorParaTab::kRight}, false);
    e->add_para_tab({3.0, text::TextEditorParaTab::kLeft}, false);
    e->remove_para_tab(text::TextEditorParaTab{2.0, text::TextEditorParaTab::kRight}, false);
    e->remove_para_tab(text::TextEditorParaTab{3.0, text::TextEditorParaTab::kRight}, false);
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    {
        const text::TextEditorParaAttributes first = e->para_attributes();
        EXPECT_DOUBLE_EQ(first.leftIndent, 0.5);
        EXPECT_DOUBLE_EQ(first.rightIndent, 0.0);
        ASSERT_EQ(first.tabs.count(), 1);
        EXPECT_DOUBLE_EQ(first.tabs.offset(0), 3.0);
    }
    e->set_cur_selection({5, 6});
    e->move_para_indents(InPlaceEditor::kLeftIndent, 0.5 + 1e-7, false);
    e->add_para_tab({3.0, text::TextEditorParaTab::kLeft}, false);
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    e->select_all();
    const text::TextEditorParaAttributes shared = e->para_attributes(true);
    EXPECT_EQ(shared.flags & InPlaceEditor::kLeftIndent, InPlaceEditor::kLeftIndent);
    EXPECT_EQ(shared.flags & InPlaceEditor::kTabStops, InPlaceEditor::kTabStops);
    e->set_cur_selection({5, 6});
    e->move_para_indents(InPlaceEditor::kLeftIndent, 1.0);
    EXPECT_EQ(e->can_undo(), UndoKind::kParagraph);
    e->select_all();
    EXPECT_EQ(e->para_attributes(true).flags & InPlaceEditor::kLeftIndent, 0);
    const text::TextEditorParaAttributes first = e->para_attributes(false);
    EXPECT_EQ(first.flags, 0x1FF);
    EXPECT_DOUBLE_EQ(first.leftIndent, 0.5);
}

// A list's items share their values: a new indent for the first item moves the items after it that shared them.
TEST_F(EditingTest, AnIndentOfAListsFirstItemMovesTheList)
{
    auto e = edit(u"ONE\\PTWO\\PTHREE", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    const auto& lines = e->editor().lines();
    ASSERT_EQ(lines[0].paraIndex, lines[2].paraIndex);
    e->setCursor(1);
    e->move_para_indents(InPlaceEditor::kLeftIndent, 1.0);
    EXPECT_EQ(e->editor().lines()[1].paraIndex, e->editor().lines()[0].paraIndex);
    EXPECT_EQ(e->editor().lines()[2].paraIndex, e->editor().lines()[0].paraIndex);
}

TEST_F(EditingTest, ANewItemPutsItsLabelWhereItsTextStoodIn)
{
    auto e = edit(u"ONE\\P    TWO", 10.0);
    e->setCursor(e->text_length());
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    // The white space goes, and the label stands where the text began; the text hangs three heights further.
    const std::u16string c = e->contents();
    EXPECT_EQ(c.find(u"    "), std::u16string::npos) << ::testing::PrintToString(c);
    const auto& lines = e->layout().layout().lines();
    ASSERT_EQ(lines.size(), 2u);
    const auto& values = e->editor().para_attributes_from_index(e->editor().lines()[1].paraIndex);
    EXPECT_GT(values.firstIndent, 0.0);
    EXPECT_NE(values.firstIndent, 1.0); // not the rule for a paragraph without white space
    EXPECT_DOUBLE_EQ(values.leftIndent, 3.0 + values.firstIndent);
    EXPECT_DOUBLE_EQ(lines[1].drawPos.x, values.firstIndent);
    // One step of the history, which brings the white space back.
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE\\P    TWO");
    e->redo();
    // A paragraph numbered after it joins that list, with its values.
    e->setCursor(0);
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    EXPECT_EQ(e->editor().lines()[0].paraIndex, e->editor().lines()[1].paraIndex);
}

TEST_F(EditingTest, AParagraphOfWhiteSpaceAmongTheSelectedBecomesAnItem)
{
    // An empty paragraph among those selected stays as it is; one of white space alone is numbered, its white
    // space gone, rather than left unnumbered without it.
    auto e = edit(u"ONE\\P   \\P\\PTWO", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    const auto& lines = e->editor().lines();
    ASSERT_EQ(lines.size(), 4u);
    const auto levelOf = [&](std::size_t k) {
        return e->editor().para_attributes_from_index(lines[k].paraIndex).numbering.level;
    };
    EXPECT_EQ(levelOf(0), 1);
    EXPECT_EQ(levelOf(1), 1);
    EXPECT_EQ(levelOf(2), 0);
    EXPECT_EQ(levelOf(3), 1);
    EXPECT_EQ(lines[1].label, u"2.");
}

TEST_F(EditingTest, NumberingWithinALargerChangeKeepsTheHistory)
{
    auto e = edit(u"ONE\\PTWO", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    e->undo();
    ASSERT_EQ(e->can_redo(), UndoKind::kNumbering);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kBullet, false);
    EXPECT_NE(e->contents(), u"ONE\\PTWO");
    EXPECT_EQ(e->can_redo(), UndoKind::kNumbering);
    e->set_numbering_type(text::TextEditorNumbering::kNone);
    EXPECT_EQ(e->can_redo(), UndoKind::kNone);
}

// A label and a first word that do not fit together: the label stands alone on its line, and the text goes on
// at the list's tab on the next, where the caret and the pointer find its first character. The word, wider than
// the line, stands whole: the text does not break words.
TEST_F(EditingTest, ALabelThatLeavesNoRoomStandsAlone)
{
    auto e = edit(u"ABCDEFGH IJ\\PKL", 7.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    const auto& lines = e->layout().layout().lines();
    ASSERT_GE(lines.size(), 3u);
    // The label's line holds no character, and the text wraps on from the hanging indent.
    EXPECT_TRUE(lines[0].numberingOverflow);
    EXPECT_EQ(lines[0].to, 0);
    ASSERT_EQ(lines[0].segments.size(), 1u);
    EXPECT_EQ(lines[0].segments[0].kind, text::LaidSegment::kLabel);
    EXPECT_EQ(lines[1].from, 0);
    EXPECT_EQ(lines[1].to, 9);
    EXPECT_DOUBLE_EQ(lines[1].drawPos.x, 4.0);
    EXPECT_FALSE(lines[2].numberingOverflow);
    // The same asked of the editor: the label's line and its size; the line after shows no label of its own.
    EXPECT_TRUE(e->numbering_overflow(0));
    EXPECT_FALSE(e->numbering_overflow(1));
    EXPECT_FALSE(e->numbering_overflow(99));
    EXPECT_GT(e->numbering_size(0), 0.0);
    EXPECT_DOUBLE_EQ(e->numbering_size(0), lines[0].segments[0].width);
    EXPECT_EQ(e->numbering_size(1), 0.0);
    EXPECT_GT(e->numbering_size(static_cast<std::int32_t>(lines.size()) - 1), 0.0);
    EXPECT_EQ(e->numbering_size(-1), 0.0);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tABCDEFGH IJ\\P2.\tKL");
    expectShown(*e);

    // The caret before the first character stands after the label; one step on, it is in the text.
    e->setCursor(0);
    EXPECT_DOUBLE_EQ(e->caretPoint().x, 2.5);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, lines[0].drawPos.y);
    e->setCursor(1);
    EXPECT_DOUBLE_EQ(e->caretPoint().x, 4.75);
    EXPECT_DOUBLE_EQ(e->caretPoint().y, lines[1].drawPos.y);
    // The pointer on the label's line, or on the first character, finds the start.
    EXPECT_EQ(e->hitTest(KoGePoint3d(2.0, lines[0].drawPos.y + 0.3, 0.0)), 0);
    EXPECT_EQ(e->hitTest(KoGePoint3d(4.2, lines[1].drawPos.y + 0.3, 0.0)), 0);
    EXPECT_EQ(e->hitTest(KoGePoint3d(4.6, lines[1].drawPos.y + 0.3, 0.0)), 1);
    // Down from the label's line reaches the text's first line, and on; up comes back the same way.
    e->setCursor(0);
    const struct
    {
        InPlaceEditor::Key key;
        std::int32_t position;
        std::size_t line;
    } steps[] = {{InPlaceEditor::Key::kDown, 0, 1},
                 {InPlaceEditor::Key::kDown, 9, 2},
                 {InPlaceEditor::Key::kUp, 0, 1},
                 {InPlaceEditor::Key::kUp, 0, 0}};
    for (const auto& step : steps) {
        e->move_cursor(step.key, false);
        EXPECT_EQ(e->cursor(), step.position);
        EXPECT_DOUBLE_EQ(e->caretPoint().y, lines[step.line].drawPos.y);
    }
}

TEST_F(EditingTest, NumberedParagraphsShowTheirLabels)
{
    auto e = edit(u"ONE\\PTWO\\PTHREE", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    // Stored contents carry the labels as text, each followed by a tab to the hanging indent.
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO\\P3.\tTHREE");
    const auto& lines = e->layout().layout().lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[1].drawPos.x, 1.0); // the label at the first indent
    ASSERT_FALSE(lines[1].segments.empty());
    EXPECT_EQ(lines[1].segments[0].kind, text::LaidSegment::kLabel);
    EXPECT_EQ(lines[1].segments[0].label, u"2.");
    // The text stands at the tab stop, where the caret finds it.
    e->setCursor(4);
    EXPECT_DOUBLE_EQ(e->caretPoint().x, 4.0);
    expectShown(*e);

    // A paragraph newly numbered takes the values of a list of the same numbering elsewhere.
    {
        auto n = edit(u"ONE\\PTWO\\PTHREE", 10.0);
        n->set_cur_selection({0, 1});
        n->set_numbering_type(text::TextEditorNumbering::kDecimal);
        n->move_para_indents(InPlaceEditor::kLeftIndent, 1.0);
        n->set_cur_selection({9, 10});
        n->set_numbering_type(text::TextEditorNumbering::kDecimal);
        EXPECT_EQ(n->editor().lines()[2].paraIndex, n->editor().lines()[0].paraIndex);
        EXPECT_EQ(n->editor().lines()[2].label, u"2.");
    }
    // An empty paragraph among the selected ones becomes no item; a new type stops at an item that starts again.
    {
        auto n = edit(u"A\\P\\PB", 10.0);
        n->select_all();
        n->set_numbering_type(text::TextEditorNumbering::kDecimal);
        ASSERT_EQ(n->editor().lines().size(), 3u);
        EXPECT_EQ(n->editor().lines()[1].label, u"");
        EXPECT_EQ(n->editor().lines()[2].label, u"2.");
        auto t = edit(u"A\\PB\\PC", 10.0);
        t->select_all();
        t->set_numbering_type(text::TextEditorNumbering::kDecimal);
        t->set_cur_selection({4, 5});
        t->set_numbering_restart(true);
        t->set_cur_selection({0, 1});
        t->set_numbering_type(text::TextEditorNumbering::kUpperLetters);
        EXPECT_EQ(t->editor().lines()[0].label, u"A.");
        EXPECT_EQ(t->editor().lines()[1].label, u"B.");
        EXPECT_EQ(t->editor().lines()[2].label, u"1.");
        // A type given to an item that started again takes its start away: it counts on in the new list.
        t->select_all();
        t->set_numbering_type(text::TextEditorNumbering::kLowerLetters);
        EXPECT_EQ(t->editor().lines()[2].label, u"c.");
        EXPECT_EQ(t->editor().lines()[2].restart[0], 0);
    }
    // A list starts again from 1 where it is restarted, and goes on counting where it is continued.
    e->set_cur_selection({4, 5});
    e->set_numbering_restart(true);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P1.\tTWO\\P2.\tTHREE");
    e->set_numbering_restart(false);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO\\P3.\tTHREE");
    // Called within a larger change, it changes the list but records no step of its own: what can be redone stays.
    e->undo();
    ASSERT_EQ(e->can_redo(), UndoKind::kNumbering);
    e->set_numbering_restart(false, false);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO\\P3.\tTHREE");
    EXPECT_EQ(e->can_redo(), UndoKind::kNumbering);
    e->set_numbering_restart(false);
    EXPECT_EQ(e->can_redo(), UndoKind::kNone);
    // Continuing a list takes a paragraph of text into it, with the look of the item before.
    {
        auto c = edit(u"ONE\\PTWO\\PTHREE", 10.0);
        c->set_cur_selection({0, 1});
        c->set_numbering_type(text::TextEditorNumbering::kDecimal);
        c->set_cur_selection({9, 10});
        c->set_numbering_restart(false);
        ASSERT_EQ(c->editor().lines().size(), 3u);
        EXPECT_EQ(c->editor().lines()[1].label, u"") << ::testing::PrintToString(c->contents());
        EXPECT_EQ(c->editor().lines()[2].label, u"2.") << ::testing::PrintToString(c->contents());
        EXPECT_EQ(c->editor().lines()[2].paraIndex, c->editor().lines()[0].paraIndex);
        // The whole paragraph joins, the part after a line feed included.
        auto f = edit(u"ONE\\PTWO\\PTHREE\nFOUR", 10.0);
        f->set_cur_selection({0, 1});
        f->set_numbering_type(text::TextEditorNumbering::kDecimal);
        f->set_cur_selection({9, 10});
        f->set_numbering_restart(false);
        ASSERT_EQ(f->editor().lines().size(), 4u);
        EXPECT_EQ(f->editor().lines()[3].paraIndex, f->editor().lines()[0].paraIndex)
            << ::testing::PrintToString(f->contents());
    }
    // Backspace that takes the numbering of an item where the list started again hands the start to the next.
    {
        auto r = edit(u"ONE\\PTWO\\PTHREE", 10.0);
        r->select_all();
        r->set_numbering_type(text::TextEditorNumbering::kDecimal);
        r->set_cur_selection({4, 5});
        r->set_numbering_restart(true);
        r->setCursor(4);
        r->delete_char(true);
        ASSERT_EQ(r->editor().lines().size(), 3u);
        EXPECT_EQ(r->editor().lines()[1].label, u"");
        EXPECT_EQ(r->editor().lines()[2].label, u"1.");
    }
    e->undo();
    e->undo();
    // A new type from an item on: the items after it that go on counting take it too.
    e->set_cur_selection({4, 5});
    e->set_numbering_type(text::TextEditorNumbering::kUpperLetters);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\PA.\tTWO\\PB.\tTHREE");
    e->undo();
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE\\PTWO\\PTHREE");
    EXPECT_EQ(e->can_redo(), UndoKind::kNumbering);

    // Bullets: the middle dot is drawn in the symbol face.
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kBullet);
    const text::LaidSegment& dot = e->layout().layout().lines()[0].segments[0];
    EXPECT_EQ(dot.label, u"\u00B7");
    EXPECT_EQ(text::TextEditor::font_from_index(dot.attributes.fontIndex).typeface, u"Symbol");

    text::TextEditorNumbering letters{text::TextEditorNumbering::kLowerLetters};
    EXPECT_EQ(letters.label(1, 0, 1), u"a");
    EXPECT_EQ(letters.label(26, 0, 1), u"z");
    EXPECT_EQ(letters.label(27, 0, 1), u"aa");
    EXPECT_EQ(letters.label(52, 0, 1), u"az");
    EXPECT_EQ(letters.label(703, 0, 2), u"aaa.");
    text::TextEditorNumbering bullet{text::TextEditorNumbering::kBullet, u'.', u'\u00B7'};
    EXPECT_EQ(bullet.label(3, 0, 1), u"\u00B7");
    // Each type's label of a value, and below 1 none but its separator; a separator of its own ends every level.
    struct Label
    {
        std::int32_t type;
        std::int32_t value;
        const char16_t* label;
    };
    using N = text::TextEditorNumbering;
    for (const Label& c : std::initializer_list<Label>{{N::kDecimal, 12, u"12"},
                                                       {N::kUpperLetters, 28, u"AB"},
                                                       {N::kLowerLetters, 702, u"zz"},
                                                       {N::kWideDecimal, 10, u"\uFF11\uFF10"},
                                                       {N::kWideLowerLetters, 27, u"\uFF41\uFF41"},
                                                       {N::kWideUpperLetters, 2, u"\uFF22"},
                                                       {N::kLowerLetters, 0, u""},
                                                       {N::kWideDecimal, 0, u""},
                                                       {N::kWideUpperLetters, -1, u""},
                                                       {0, 5, u""}}) {
        SCOPED_TRACE(c.type * 1000 + c.value);
        const N plain{c.type};
        EXPECT_EQ(plain.label(c.value, 0, 1), c.label);
        EXPECT_EQ(plain.label(c.value, 0, 2), std::u16string(c.label) + u".");
        const N closed{c.type, u')'};
        EXPECT_EQ(closed.label(c.value, 1, 2), std::u16string(c.label) + u")");
    }
}

TEST_F(EditingTest, TypedLabelsStartListsAndLevelsMove)
{
    auto e = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"1.\tONE\rTWO"))
        e->new_char(c);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO");
    expectShown(*e);
    // Tab at the start of an item takes it a level deeper, its label one height in and its text three; the label
    // counts within its level. The change is one step of the history of its own.
    e->setCursor(4);
    EXPECT_TRUE(e->new_char(u'\t'));
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P\\pi-5,l7,t7;1.1.\tTWO");
    EXPECT_EQ(e->can_undo(), UndoKind::kTyping);
    e->undo();
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO");
    e->redo();
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P\\pi-5,l7,t7;1.1.\tTWO");
    EXPECT_TRUE(e->change_numbering_level(true));
    EXPECT_TRUE(e->change_numbering_level(true)); // the first level goes no further out
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO");
    // A full text takes no more characters, but a tab at an item's start still moves its level.
    auto full = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"1.\tONE\rTWO"))
        full->new_char(c);
    full->insert_string(std::u16string(static_cast<std::size_t>(text::TextEditor::text_limit()), u' '));
    ASSERT_EQ(full->text_length(), text::TextEditor::text_limit());
    EXPECT_FALSE(full->new_char(u'X'));
    full->setCursor(4);
    EXPECT_TRUE(full->new_char(u'\t'));
    EXPECT_NE(full->contents().find(u"1.1.\tTWO"), std::u16string::npos);
    // Enter on an empty item ends the list.
    e->setCursor(e->text_length());
    e->new_char(u'\r');
    e->new_char(u'\r');
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO\\P\\pi0,l0,tz;\\P");
    // A copied list pasted elsewhere is a list again.
    e->select_all();
    e->copy();
    auto f = edit(u"", 10.0);
    ASSERT_TRUE(f->insert_text(UndoKind::kTyping, ClipboardForm::kMText, e->clipboard[ClipboardForm::kMText]));
    EXPECT_EQ(f->contents().rfind(u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO", 0), 0u)
        << ::testing::PrintToString(f->contents());
    EXPECT_EQ(f->held().find(u"1."), std::u16string::npos); // the labels are numbering, not text
    // A number without its separator is no label.
    auto plain = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"1\tONE\r"))
        plain->new_char(c);
    EXPECT_EQ(plain->contents(), u"1\tONE\\P");
    EXPECT_FALSE(plain->change_numbering_level(false));

    // Backspace at the start of an item takes its numbering first, keeping text and break; then it joins.
    auto g = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"INTRO\r1.\tONE\rTWO"))
        g->new_char(c);
    EXPECT_EQ(g->contents(), u"INTRO\\P\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO");
    g->setCursor(10);
    g->delete_char(true);
    EXPECT_EQ(g->contents(), u"INTRO\\P\\pxi-3,l4,t4;1.\tONE\\P\\pi0,l0,tz;TWO");
    g->delete_char(true);
    EXPECT_EQ(g->contents(), u"INTRO\\P\\pxi-3,l4,t4;1.\tONETWO");
    expectShown(*g);
    // Paragraph values scale with the text.
    g->scale_paragraph_values(2.0);
    EXPECT_EQ(g->contents(), u"INTRO\\P\\pxi-6,l8,t8;1.\tONETWO");
}

// A deleted selection that joins two paragraphs leaves the paragraph it ended in, with that paragraph's values:
// Backspace and typing over it do so; Delete keeps the values of the paragraph it started in.
TEST_F(EditingTest, AJoiningDeletionTakesTheValuesOfTheParagraphItEndsIn)
{
    const std::u16string two = u"\\pxi1;ONE\\P\\pxi2;TWO";
    auto e = edit(two, 20.0);
    e->set_cur_selection({1, 5});
    e->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(e->contents(), u"\\pxi2;OWO");
    e->setContents(two);
    e->set_cur_selection({1, 5});
    e->special_char(InPlaceEditor::kDeleteKey, false, false);
    EXPECT_EQ(e->contents(), u"\\pxi1;OWO");
    e->setContents(two);
    e->set_cur_selection({1, 5});
    e->new_char(u'X');
    EXPECT_EQ(e->contents(), u"\\pxi2;OXWO");
    // Within one paragraph nothing changes hands.
    e->setContents(two);
    e->set_cur_selection({1, 2});
    e->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(e->contents(), u"\\pxi1;OE\\P\\pi2;TWO");
    expectShown(*e);
}

// At the very start of the text the keys still take a paragraph's numbering: Backspace at its first position, and
// Delete in a text that holds nothing but a numbered paragraph.
TEST_F(EditingTest, TheKeysTakeNumberingAtTheEdgesOfTheText)
{
    auto e = edit(u"ONE\\PTWO", 10.0);
    e->setCursor(0);
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    e->setCursor(0);
    EXPECT_TRUE(e->can_backspace());
    e->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(e->contents(), u"ONE\\PTWO");
    EXPECT_EQ(e->can_undo(), UndoKind::kBackspace);
    EXPECT_FALSE(e->can_backspace());

    auto empty = edit(u"", 10.0);
    EXPECT_FALSE(empty->can_delete());
    empty->set_numbering_type(text::TextEditorNumbering::kDecimal);
    ASSERT_EQ(empty->contents(), u"\\pxi-3,l4,t4;1.\t");
    EXPECT_TRUE(empty->can_delete());
    empty->special_char(InPlaceEditor::kDeleteKey, false, false);
    EXPECT_EQ(empty->contents(), u"");
    EXPECT_TRUE(empty->layout().layout().lines().front().segments.empty()); // no label is shown
    EXPECT_FALSE(empty->can_delete());
    empty->undo();
    EXPECT_EQ(empty->contents(), u"\\pxi-3,l4,t4;1.\t");
    // Backspace takes only the numbering, as at the start of any paragraph; the next one takes the values left.
    empty->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(empty->contents(), u"\\pxi-3,l4,t4;");
    EXPECT_TRUE(empty->can_backspace());
    empty->special_char(InPlaceEditor::kBackspaceKey, false, false);
    EXPECT_EQ(empty->contents(), u"");
    EXPECT_FALSE(empty->can_backspace());
}

// A typed label sets the indents where it was typed; a list of the numbering of one before takes its values.
TEST_F(EditingTest, TypedLabelsIndentAsTyped)
{
    const struct
    {
        const char16_t* keys;
        const char16_t* contents;
    } cases[] = {
        {u"1.\tA\r", u"\\pxi-3,l4,t4;1.\tA\\P2.\t"},       // one height in, the text three past the label
        {u"  1.\tA\r", u"\\pxi-3,l4.5,t4.5;1.\tA\\P2.\t"}, // the label where the two spaces put it
        {u"1.  A\r", u"\\pxi-2,l3,t3;1.\tA\\P2.\t"},       // the text where the two spaces put it
    };
    for (const auto& c : cases) {
        auto e = edit(u"", 10.0);
        for (const char16_t k : std::u16string(c.keys))
            e->new_char(k);
        // The new empty item after it carries the label that follows.
        EXPECT_EQ(e->contents().rfind(c.contents, 0), 0u) << ::testing::PrintToString(e->contents());
    }
    // A label typed in a look of its own keeps it as numbering; another type keeps it too.
    {
        auto red = edit(u"{\\C1;1.}\tA", 10.0);
        red->setCursor(red->text_length());
        red->new_char(u'\r');
        const auto& lines = red->editor().lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].label, u"1.");
        EXPECT_NE(lines[0].labelAttributes.colorIndex, lines[0].char_attributes(0).colorIndex);
        EXPECT_EQ(lines[1].labelAttributes.colorIndex, lines[0].labelAttributes.colorIndex);
        expectShown(*red);
        red->select_all();
        red->set_numbering_type(text::TextEditorNumbering::kUpperLetters);
        EXPECT_EQ(lines[0].label, u"A.");
        EXPECT_NE(lines[0].labelAttributes.colorIndex, lines[0].char_attributes(0).colorIndex);
    }
    // Each level of a typed label keeps its own look, and the contents give it back as it was typed.
    {
        auto two = edit(u"{\\C1;1.}2.\tA", 10.0);
        two->setCursor(two->text_length());
        two->new_char(u'\r');
        EXPECT_EQ(two->editor().lines()[0].labelRuns.size(), 2u);
        EXPECT_EQ(two->contents(), u"\\pxi-3,l4,t4;{\\C1;1.}2.\tA\\P{\\C1;1.}3.\t");
    }
    // The second list takes the values of the first, however its label was typed.
    auto e = edit(u"", 10.0);
    for (const char16_t k : std::u16string(u"1.\tA\r\rX\r  2.\tC\r"))
        e->new_char(k);
    ASSERT_EQ(e->editor().lines().size(), 5u);
    EXPECT_EQ(e->editor().lines()[3].label, u"2.");
    EXPECT_EQ(e->editor().lines()[3].paraIndex, e->editor().lines()[0].paraIndex);
    EXPECT_NE(e->editor().lines()[2].paraIndex, e->editor().lines()[0].paraIndex);
}

// A level change takes the numbering and the values of a list of the text at that level.
TEST_F(EditingTest, LevelChangesFollowTheListsOfTheText)
{
    auto e = edit(u"", 10.0);
    for (const char16_t k : std::u16string(u"1.\tA\rB"))
        e->new_char(k);
    e->setCursor(2);
    ASSERT_TRUE(e->new_char(u'\t'));
    e->set_cur_selection({2, 3});
    e->set_numbering_type(text::TextEditorNumbering::kLowerLetters);
    e->setCursor(e->text_length());
    for (const char16_t k : std::u16string(u"\rC"))
        e->new_char(k);
    const auto& lines = e->editor().lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::u16string sub = lines[1].label;
    ASSERT_EQ(lines[2].paraIndex, lines[1].paraIndex);
    // Out to the first level: the values of A's list; in again: the lettered level of B's.
    e->setCursor(4);
    EXPECT_TRUE(e->change_numbering_level(true));
    EXPECT_EQ(lines[2].paraIndex, lines[0].paraIndex);
    EXPECT_EQ(lines[2].label, u"2.");
    e->setCursor(4);
    EXPECT_TRUE(e->change_numbering_level(false));
    EXPECT_EQ(lines[2].paraIndex, lines[1].paraIndex);
    EXPECT_NE(lines[2].label, sub);
    EXPECT_EQ(lines[2].label.back(), lines[1].label.back());
    EXPECT_EQ(lines[2].label[lines[2].label.size() - 2], u'b') << ::testing::PrintToString(lines[2].label);
}

// A letter of a symbol face is a bullet, unless the face carries letters too.
TEST_F(EditingTest, ALetterOfASymbolFaceIsABullet)
{
    for (const char16_t* face : {u"Wingdings", u"Symbol"}) {
        auto e = edit(u"l\tTEXT");
        e->set_cur_selection({0, 1});
        e->set_font(text::TextEditor::font_index_from_truetype_name(face, false, false, 2, 0));
        e->setCursor(e->text_length());
        e->new_char(u'\r');
        EXPECT_EQ(e->editor().lines().front().label, std::u16string(face) == u"Symbol" ? u"" : u"l")
            << ::testing::PrintToString(std::u16string(face));
    }
}

// The contents written of a bullet list read back to themselves: the bullet's face is the one a read of its code
// finds.
TEST_F(EditingTest, ABulletListReadsBackAsItWasWritten)
{
    auto e = edit(u"ONE\\PTWO", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kBullet);
    const std::u16string written = e->contents();
    ASSERT_NE(written.find(u"\\fSymbol"), std::u16string::npos) << ::testing::PrintToString(written);
    EXPECT_EQ(edit(written, 10.0)->contents(), written);
}

TEST_F(EditingTest, TypedLabelsKeepTheirValuesAndLevels)
{
    const auto typed = [&](std::u16string_view keys, bool tabOnly = false) {
        auto e = edit(u"", 10.0);
        e->set_tab_only_delimiter(tabOnly);
        for (const char16_t c : keys)
            e->new_char(c);
        return e;
    };
    struct Case
    {
        const char16_t* keys;
        bool tabOnly;
        const char16_t* held; ///< what stays text: the label is numbering when it went
        const char16_t* label;
    };
    for (const Case& c :
         {Case{u"3.\tTHREE\r", false, u"THREE\uF8FB", u"3."}, Case{u"1. ONE\r", false, u"ONE\uF8FB", u"1."},
          Case{u"1. ONE\r", true, u"1. ONE\uF8FB", u""}, Case{u"1.5 X\r", false, u"1.5 X\uF8FB", u""},
          Case{u"a)b)\tX\r", false, u"X\uF8FB", u"a)b)"}, Case{u"ab.\tX\r", false, u"X\uF8FB", u"ab."},
          Case{u"\uFF11\uFF0E\tX\r", false, u"X\uF8FB", u"\uFF11\uFF0E"},
          Case{u"\t1.\tX\r", false, u"X\uF8FB", u"1."}}) {
        auto e = typed(c.keys, c.tabOnly);
        EXPECT_EQ(e->held(), c.held) << ::testing::PrintToString(std::u16string(c.keys));
        EXPECT_EQ(e->editor().lines().front().label, c.label) << ::testing::PrintToString(std::u16string(c.keys));
    }
    // The paragraph after a list item is an item already: what is typed there is its text.
    auto e = typed(u"4. FOUR\r5. FIVE\r");
    ASSERT_GE(e->editor().lines().size(), 2u);
    EXPECT_EQ(e->editor().lines()[0].label, u"4.");
    EXPECT_EQ(e->editor().lines()[1].label, u"5.");
    EXPECT_EQ(e->editor().lines()[1].restart, text::TextEditorListRestart{});
    EXPECT_EQ(e->held(), u"FOUR\uF8FB5. FIVE\uF8FB");
    expectShown(*e);
}

// The label reader on its own: the levels it finds, where the last one ends and the values read.
TEST_F(EditingTest, LabelsReadLevelByLevel)
{
    using Type = text::TextEditorNumbering::Type;
    struct Case
    {
        const char16_t* text;
        std::int32_t levels;
        std::int32_t position;
        std::int32_t value; ///< of the deepest level
        std::int32_t type;  ///< of the deepest level
    };
    const Case cases[] = {
        {u"12.\tX", 1, 3, 12, Type::kDecimal},
        {u"  b)\tX", 1, 4, 2, Type::kLowerLetters},
        {u"AA:\tX", 1, 3, 27, Type::kUpperLetters},
        {u"1.-\tX", 2, 3, 0, Type::kBullet},
        {u"1.x\tX", 0, 0, 0, 0}, // a number without its separator
        {u".\tX", 0, 0, 0, 0},   // a separator without a number
        {u"1.\u2022 X", 2, 3, 0, Type::kBullet},
        {u"1.2.3.4.5.6.7.8.9.10.11.\tX", 0, 0, 0, 0}, // more levels than a label holds
        {u"1.%<\\AcVar Date>%\tX", 0, 0, 0, 0},       // a field before the delimiter
        {u"   \tX", 0, 0, 0, 0},
        {u"\\U+2104\tX", 1, 1, 0, Type::kBullet}, // a drawing symbol is a bullet
    };
    for (const Case& c : cases) {
        auto e = edit(c.text, 10.0);
        std::int32_t position = 0;
        text::TextEditorListRestart values{};
        text::TextEditorLevelNumberings numberings{};
        const std::int32_t levels =
            e->extract_para_numbering(0, 0, e->text_length(), false, position, values, numberings);
        EXPECT_EQ(levels, c.levels) << ::testing::PrintToString(std::u16string(c.text));
        if (levels == 0 || levels != c.levels)
            continue;
        EXPECT_EQ(position, c.position) << ::testing::PrintToString(std::u16string(c.text));
        EXPECT_EQ(values[static_cast<std::size_t>(levels - 1)], c.value);
        EXPECT_EQ(numberings[static_cast<std::size_t>(levels - 1)].type, c.type);
    }
    // With the paragraph's own levels: they come first, the deepest one less than its value.
    auto e = edit(u"1.\tA\\P2.\ta)\tB", 10.0);
    e->toggle_numbering_on();
    e->toggle_numbering_on();
    ASSERT_EQ(e->held(), u"A\uF8FBa)\tB");
    std::int32_t position = 0;
    text::TextEditorListRestart values{};
    text::TextEditorLevelNumberings numberings{};
    ASSERT_EQ(e->extract_para_numbering(1, 0, 5, true, position, values, numberings), 2);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(numberings[0].type, Type::kDecimal);
    EXPECT_EQ(numberings[1].type, Type::kLowerLetters);
}

// A number's look is that of its separator; Enter at the start of an item makes a new item before it.
TEST_F(EditingTest, ALabelLooksAsItsSeparator)
{
    for (const auto& [contents, red] : {std::pair{u"{\\C1;1}.\tA", false}, std::pair{u"1{\\C1;.}\tA", true}}) {
        auto e = edit(contents, 10.0);
        e->setCursor(e->text_length());
        e->new_char(u'\r');
        const auto& line = e->editor().lines().front();
        ASSERT_EQ(line.label, u"1.") << ::testing::PrintToString(std::u16string(contents));
        EXPECT_EQ(line.labelAttributes.colorIndex != line.char_attributes(0).colorIndex, red)
            << ::testing::PrintToString(std::u16string(contents));
    }
    auto e = edit(u"", 10.0);
    for (const char16_t c : std::u16string(u"1.\tONE\rTWO"))
        e->new_char(c);
    e->setCursor(4);
    e->new_char(u'\r');
    const auto& lines = e->editor().lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].label, u"2.");
    EXPECT_EQ(lines[2].label, u"3.");
    EXPECT_EQ(e->held(), u"ONE\uF8FB\uF8FBTWO");
}

// A range's typed labels become numbering and numbering becomes text again, the selection keeping its characters.
TEST_F(EditingTest, RangesOfLabelsBecomeNumberingAndBack)
{
    auto e = edit(u"1.\tA\\P2.\tB\\P3.\tC", 10.0);
    e->set_cur_selection({8, 13});
    EXPECT_TRUE(e->assign_numbering({0, e->text_length()}, false, true));
    EXPECT_EQ(e->held(), u"A\uF8FBB\uF8FBC");
    EXPECT_EQ(e->cur_selection().low(), 2);
    EXPECT_EQ(e->cur_selection().high(), 4);
    EXPECT_EQ(e->editor().lines()[2].label, u"3.");
    EXPECT_FALSE(e->assign_numbering({0, e->text_length()}, false, true));
    // From B's paragraph on: A stays an item.
    EXPECT_TRUE(e->convert_numbering({2, 2}));
    EXPECT_EQ(e->held(), u"A\uF8FB2.\tB\uF8FB3.\tC");
    EXPECT_EQ(e->editor().lines()[0].label, u"1.");
    EXPECT_EQ(e->editor().lines()[1].label, u"");
    EXPECT_EQ(e->cur_selection().low(), 5);
    EXPECT_EQ(e->cur_selection().high(), 10);
    EXPECT_FALSE(e->convert_numbering({2, 2}));
    // A label alone: the text it leaves is empty, and the empty paragraph is the item.
    auto lone = edit(u"1.\t", 10.0);
    EXPECT_TRUE(lone->assign_numbering({0, lone->text_length()}, false, true));
    EXPECT_EQ(lone->held(), u"");
    EXPECT_EQ(lone->editor().lines()[0].label, u"1.");

    // Pasted plain text is numbered too, but never a list item already there; of pasted contents the line the
    // paste ends in goes on with the text that was there.
    auto f = edit(u"", 10.0);
    ASSERT_TRUE(f->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"1.\tA\r\n2.\tB"));
    EXPECT_EQ(f->held(), u"A\uF8FBB");
    EXPECT_EQ(f->editor().lines()[1].label, u"2.");
    auto g = edit(u"", 10.0);
    ASSERT_TRUE(g->insert_text(UndoKind::kTyping, ClipboardForm::kMText, u"1.\tA\\P2.\tB"));
    EXPECT_EQ(g->held(), u"A\uF8FB2.\tB");
    // The numbering switch decides, not the automatic-list one.
    for (const auto& [numbering, autoList, held] :
         {std::tuple{true, false, u"A\uF8FBB"}, std::tuple{false, true, u"1.\tA\uF8FB2.\tB"}}) {
        auto h = edit(u"", 10.0);
        h->set_numbering_enabled(numbering);
        h->set_autolist_enabled(autoList);
        ASSERT_TRUE(h->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"1.\tA\r\n2.\tB"));
        EXPECT_EQ(h->held(), held) << numbering << autoList;
    }
}

TEST_F(EditingTest, ListsStartAgainLevelByLevel)
{
    // A typed label is compared with the similar list before it: a changed level above the last starts every
    // such level again, and the last goes on only when it follows on.
    for (const auto& [keys, label] :
         {std::pair{u"1.1.\tA\r\r2.1.\tB\r", u"2.1."}, std::pair{u"1.1.\tA\r\r1.2.\tB\r", u"1.2."},
          std::pair{u"1.1.\tA\r\r1.5.\tB\r", u"1.5."}}) {
        auto e = edit(u"", 10.0);
        for (const char16_t c : std::u16string(keys))
            e->new_char(c);
        ASSERT_GE(e->editor().lines().size(), 3u);
        EXPECT_EQ(e->editor().lines()[0].label, u"1.1.");
        EXPECT_EQ(e->editor().lines()[2].label, label) << ::testing::PrintToString(std::u16string(keys));
    }
    // Labels of a range: each level above the last compares with the item before it on its own.
    auto r = edit(u"1.1.\tA\\P2.1.\tB\\P2.2.\tC", 10.0);
    r->toggle_numbering_on();
    r->toggle_numbering_on();
    ASSERT_EQ(r->editor().lines().size(), 3u);
    EXPECT_EQ(r->held(), u"A\uF8FBB\uF8FBC");
    EXPECT_EQ(r->editor().lines()[0].label, u"1.1.");
    EXPECT_EQ(r->editor().lines()[1].label, u"2.1.");
    EXPECT_EQ(r->editor().lines()[2].label, u"2.2.");
    // Restarting and continuing change only the deepest level of each item.
    r->set_cur_selection({2, 3});
    r->set_numbering_restart(false);
    EXPECT_EQ(r->editor().lines()[1].label, u"2.2.");
    EXPECT_EQ(r->editor().lines()[1].restart[0], 2);
    EXPECT_EQ(r->editor().lines()[2].label, u"2.3.");
    r->set_numbering_restart(true);
    EXPECT_EQ(r->editor().lines()[1].label, u"2.1.");
}

// Restarting joins the items of a level to the list of the first of them, paragraph values and all, and later
// paragraphs with a joined item's values follow; continuing makes a paragraph of text an item of the list before it.
TEST_F(EditingTest, RestartingJoinsListsAndContinuingExtendsOne)
{
    auto e = edit(u"1.\tA\\P2.\tB\\PX\\P\\pxi-2,l4,t4;1.\tC\\P2.\tD", 10.0);
    e->toggle_numbering_on();
    e->toggle_numbering_on();
    ASSERT_EQ(e->held(), u"A\uF8FBB\uF8FBX\uF8FBC\uF8FBD");
    const auto para = [&](std::size_t line) { return e->editor().lines()[line].paraIndex; };
    // A list of the same numbering as one before takes its paragraph values; C's list then gets values of its own.
    ASSERT_EQ(para(3), para(0));
    e->set_cur_selection({6, 9});
    e->move_para_indents(InPlaceEditor::kLeftIndent, 1.0);
    ASSERT_NE(para(3), para(0));
    ASSERT_EQ(para(4), para(3));
    EXPECT_EQ(e->editor().lines()[3].label, u"1.");
    // Everything up to C: C joins A's list and D, after the selection, comes along.
    e->set_cur_selection({0, 7});
    e->set_numbering_restart(true);
    EXPECT_EQ(para(3), para(0));
    EXPECT_EQ(para(4), para(0));
    EXPECT_EQ(e->editor().lines()[0].label, u"1.");
    EXPECT_EQ(e->editor().lines()[3].label, u"3.");
    EXPECT_EQ(e->editor().lines()[4].label, u"4.");
    EXPECT_EQ(e->editor().lines()[2].label, u"");
    // Continuing over X makes it the list's third item.
    e->set_cur_selection({4, 5});
    e->set_numbering_restart(false);
    EXPECT_EQ(para(2), para(1));
    EXPECT_EQ(e->editor().lines()[2].label, u"3.");
    EXPECT_EQ(e->editor().lines()[4].label, u"5.");
    EXPECT_EQ(e->held(), u"A\uF8FBB\uF8FBX\uF8FBC\uF8FBD");
}

TEST_F(EditingTest, RestartingJoinsOnlyListsOfOneStyle)
{
    // A bullet list after a numbered one, at the same level: restarting over both keeps each its own look.
    auto e = edit(u"1.\tA\\P2.\tB\\P\\pxi-2,l4,t4;\u2022\tC\\P\u2022\tD", 10.0);
    e->toggle_numbering_on();
    e->toggle_numbering_on();
    ASSERT_EQ(e->held(), u"A\uF8FBB\uF8FBC\uF8FBD");
    const auto para = [&](std::size_t line) { return e->editor().lines()[line].paraIndex; };
    const std::int32_t bullets = para(2);
    const std::u16string bullet = e->editor().lines()[2].label;
    ASSERT_NE(bullets, para(0));
    ASSERT_NE(bullet, u"3.");
    e->select_all();
    e->set_numbering_restart(true);
    EXPECT_EQ(para(2), bullets);
    EXPECT_EQ(para(3), bullets);
    EXPECT_EQ(e->editor().lines()[1].label, u"2.");
    EXPECT_EQ(e->editor().lines()[2].label, bullet);

    // An item that once started a list again and lost its numbering goes on when continuing takes it back in.
    auto f = edit(u"1.\tA\\P2.\tB", 10.0);
    f->toggle_numbering_on();
    f->toggle_numbering_on();
    f->set_cur_selection({2, 3});
    f->set_numbering_restart(true);
    ASSERT_EQ(f->editor().lines()[1].label, u"1.");
    f->set_numbering_type(0);
    ASSERT_EQ(f->editor().lines()[1].label, u"");
    f->set_numbering_restart(false);
    EXPECT_EQ(f->editor().lines()[1].label, u"2.");
}

TEST_F(EditingTest, NumberingSwitchesOffIntoTextAndBackOn)
{
    auto e = edit(u"", 10.0);
    for (const char16_t c : std::u16string(u"1.\tONE\rTWO"))
        e->new_char(c);
    EXPECT_EQ(e->held(), u"ONE\uF8FBTWO");
    e->toggle_numbering_on();
    EXPECT_FALSE(e->numbering_enabled());
    EXPECT_EQ(e->held(), u"1.\tONE\uF8FB2.\tTWO");
    EXPECT_EQ(e->can_undo(), UndoKind::kNumbering);
    e->toggle_numbering_on();
    EXPECT_EQ(e->held(), u"ONE\uF8FBTWO");
    EXPECT_EQ(e->editor().lines()[1].label, u"2.");
    e->undo();
    EXPECT_EQ(e->held(), u"1.\tONE\uF8FB2.\tTWO");
    EXPECT_FALSE(e->numbering_enabled());
    e->redo();
    EXPECT_TRUE(e->numbering_enabled());
    expectShown(*e);
    // The same type again ends the numbering of a uniform list; another type changes it.
    e->select_all();
    e->toggle_numbering(text::TextEditorNumbering::kUpperLetters);
    EXPECT_EQ(e->editor().lines()[1].label, u"B.");
    e->toggle_numbering(text::TextEditorNumbering::kUpperLetters);
    EXPECT_TRUE(e->editor().lines()[1].label.empty());

    // Tab on whole selected paragraphs numbers them or takes them a level deeper; it replaces nothing.
    e->select_all();
    EXPECT_TRUE(e->new_char(u'\t'));
    EXPECT_EQ(e->held(), u"ONE\uF8FBTWO");
    EXPECT_EQ(e->editor().lines()[1].label, u"2.");
    EXPECT_EQ(e->can_undo(), UndoKind::kNumbering);
    EXPECT_TRUE(e->new_char(u'\t'));
    EXPECT_NE(e->editor().lines()[1].label, u"2.");
    EXPECT_TRUE(e->change_selection_numbering_level(true));
    EXPECT_EQ(e->editor().lines()[1].label, u"2.");
    EXPECT_EQ(e->held(), u"ONE\uF8FBTWO");
    // A selection inside one paragraph is typed over as usual.
    e->set_cur_selection({8, 9});
    EXPECT_FALSE(e->change_selection_numbering_level(false));
}

TEST_F(EditingTest, ColumnsChangeAsOneStepAndSettleTheirValues)
{
    auto e = edit(u"ONE TWO THREE FOUR FIVE SIX SEVEN", 20.0);
    text::ColumnSettings two;
    two.type = text::ColumnType::kStatic;
    two.count = 2;
    e->set_columns(two);
    // New static columns share the width: gutters of five text heights where they fit.
    EXPECT_DOUBLE_EQ(e->columns().gutter, 5.0);
    EXPECT_DOUBLE_EQ(e->columns().width, 7.5);
    EXPECT_GT(e->defined_height(), 0.0);
    EXPECT_EQ(e->can_undo(), UndoKind::kColumns);
    double left = 0.0, right = 0.0;
    e->container_slop(0, left, right);
    EXPECT_DOUBLE_EQ(left, 150.0);
    EXPECT_DOUBLE_EQ(right, 2.5);
    // Three columns keep the gutter and share what is left.
    text::ColumnSettings three = e->columns();
    three.count = 3;
    e->set_columns(three);
    EXPECT_DOUBLE_EQ(e->columns().width, 10.0 / 3.0);
    // Columns of their own heights: each as high as the text's box, the last one free.
    text::ColumnSettings manual = e->columns();
    manual.type = text::ColumnType::kDynamic;
    manual.autoHeight = false;
    e->set_columns(manual);
    ASSERT_EQ(e->columns().heights.size(), 3u);
    EXPECT_DOUBLE_EQ(e->columns().heights[0], e->defined_height());
    EXPECT_DOUBLE_EQ(e->columns().heights[2], 0.0);
    e->undo();
    e->undo();
    EXPECT_EQ(e->columns().count, 2);
    e->undo();
    EXPECT_EQ(e->columns().type, text::ColumnType::kNone);
    EXPECT_DOUBLE_EQ(e->defined_height(), 0.0);
}

TEST_F(EditingTest, TheDefinedSizeChangesAsOneStepAndColumnsFollowTheWidth)
{
    auto e = edit(u"ONE TWO", 20.0);
    e->set_defined_width(4.0);
    EXPECT_EQ(e->layout().layout().lines().size(), 2u);
    EXPECT_EQ(e->can_undo(), UndoKind::kDefinedWidth);
    EXPECT_EQ(e->attachmentResets, 0); // without a defined height the attachment point stays
    e->set_defined_height(5.0);
    EXPECT_EQ(e->can_undo(), UndoKind::kDefinedHeight);
    EXPECT_EQ(e->attachmentResets, 1);
    e->undo();
    e->undo();
    EXPECT_DOUBLE_EQ(e->defined_width(), 20.0);
    EXPECT_DOUBLE_EQ(e->defined_height(), 0.0);
    EXPECT_EQ(e->layout().layout().lines().size(), 1u);

    // Several columns keep their width and share the change among their gutters; one column takes the width.
    text::ColumnSettings two;
    two.type = text::ColumnType::kStatic;
    two.count = 2;
    e->set_columns(two);
    ASSERT_DOUBLE_EQ(e->columns().gutter, 5.0);
    e->set_defined_width(24.0);
    EXPECT_DOUBLE_EQ(e->columns().gutter, 9.0);
    EXPECT_DOUBLE_EQ(e->columns().width, 7.5);
    EXPECT_EQ(e->attachmentResets, 2);
    e->set_defined_width(4.0, false);
    EXPECT_DOUBLE_EQ(e->columns().gutter, 0.0);
    EXPECT_EQ(e->can_undo(), UndoKind::kDefinedWidth); // the quiet change recorded nothing
    text::ColumnSettings one = e->columns();
    one.type = text::ColumnType::kDynamic;
    one.count = 1;
    e->set_columns(one);
    e->set_defined_width(12.0);
    EXPECT_DOUBLE_EQ(e->columns().width, 12.0);
    expectShown(*e);

    // Columns given with a size take it as the size's own setters do: a text of a defined width and height has its
    // attachment placed again.
    auto c = edit(u"ONE TWO", 20.0);
    c->set_columns(two, 24.0, 5.0);
    EXPECT_DOUBLE_EQ(c->defined_width(), 24.0);
    EXPECT_DOUBLE_EQ(c->defined_height(), 5.0);
    EXPECT_EQ(c->attachmentResets, 1);
    EXPECT_EQ(c->can_undo(), UndoKind::kColumns);
    c->undo();
    EXPECT_DOUBLE_EQ(c->defined_width(), 20.0);
    EXPECT_DOUBLE_EQ(c->defined_height(), 0.0);
}

TEST_F(EditingTest, ABackgroundMaskIsGivenTakenAndUndone)
{
    auto e = edit(u"ONE", 10.0);
    text::BackgroundMask mask;
    mask.scale = 3.0;
    // A mask that is off gives a text without one nothing.
    e->set_wipeout(mask);
    EXPECT_DOUBLE_EQ(e->wipeout().scale, 1.5);
    mask.enabled = true;
    mask.scale = 2.0;
    e->set_wipeout(mask);
    EXPECT_EQ(e->can_undo(), UndoKind::kBackgroundMask);
    ASSERT_NE(e->layout().editor().wipeout(), nullptr);
    EXPECT_TRUE(e->layout().editor().wipeout()->enabled);
    // Once there, it keeps what it is given, off too.
    mask.enabled = false;
    mask.scale = 3.0;
    e->set_wipeout(mask);
    EXPECT_FALSE(e->wipeout().enabled);
    EXPECT_DOUBLE_EQ(e->wipeout().scale, 3.0);
    const text::TextEditorWipeout* shown = e->layout().editor().wipeout();
    EXPECT_TRUE(!shown || !shown->enabled);
    e->undo();
    EXPECT_TRUE(e->wipeout().enabled);
    EXPECT_DOUBLE_EQ(e->wipeout().scale, 2.0);
    e->undo();
    e->undo();
    EXPECT_FALSE(e->wipeout().enabled);
    EXPECT_DOUBLE_EQ(e->wipeout().scale, 1.5);
    // Undone to before it was switched on, an off mask again gives nothing.
    mask.scale = 4.0;
    e->set_wipeout(mask);
    EXPECT_DOUBLE_EQ(e->wipeout().scale, 1.5);
}

// Dragged text goes where it is dropped as a paste of it would: a whole paragraph keeps its own values there, a list
// item its numbering, and the move is one step of the history.
TEST_F(EditingTest, ADroppedParagraphKeepsItsValues)
{
    auto e = edit(u"A\\P\\pxl2;ONE\\PB", 20.0);
    const auto dragTo = [&](text::TextEditorSelection paragraph, std::int32_t to) {
        const auto at = [&](std::int32_t position) {
            e->setCursor(position);
            return e->caretPoint() + KoGeVector3d(0.1, 0.3, 0);
        };
        const KoGePoint3d inside = at(paragraph.start + 1), target = at(to);
        e->set_cur_selection(paragraph);
        e->start_pick(inside, false);
        ASSERT_TRUE(e->dragdrop_active());
        e->continue_drag(target);
        e->cancel_drag(true, false);
    };
    dragTo(text::TextEditorSelection{2, 6}, 0);
    EXPECT_EQ(e->contents(), u"\\pxl2;ONE\\P\\pl0;A\\P\\pl2;B");
    EXPECT_EQ(e->get_selection_text(), u"ONE\uF8FB");
    EXPECT_EQ(e->can_undo(), UndoKind::kDragMove);
    e->undo();
    EXPECT_EQ(e->contents(), u"A\\P\\pxl2;ONE\\PB");
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);

    e->setContents(u"A\\PONE\\P");
    e->setCursor(2);
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    dragTo(text::TextEditorSelection{2, 6}, 0);
    EXPECT_EQ(e->contents(), u"\\pxi-3,l4,t4;1.\tONE\\P\\pi0,l0,tz;A\\P");
    expectShown(*e);

    // A moved break joins the paragraph it leaves into the next one, whose values the joined paragraph keeps, as a
    // deletion of the same range would; where it lands, the paragraph it ends takes the values it brought.
    e->setContents(u"\\pxi1;ONE\\P\\pxi2;TWO");
    dragTo(text::TextEditorSelection{1, 5}, 8);
    EXPECT_EQ(e->contents(), u"\\pxi1;OWONE\\P\\pi2;T");

    // A field moves as one field, whole also when the selection cuts it.
    for (const text::TextEditorSelection moved : {text::TextEditorSelection{0, 17}, text::TextEditorSelection{0, 6}}) {
        e->setContents(u"A %<\\AcVar Date>% B");
        dragTo(moved, 19);
        EXPECT_EQ(e->contents(), u" BA %<\\AcVar Date>%") << moved.end;
    }
}

// What a host draws a selection by: line by line, a box along the bottom of the line from the first selected
// character to the far edge of the last, a tab's gap and a selected break with them, and how far the line reaches up.
TEST_F(EditingTest, TheExtentsOfARangeGiveTheBoxesToHighlight)
{
    const double h = 0.975 * 4.0 / 3.0; // the line's size, its height, less a fortieth
    const auto boxes = [&](const char16_t* contents, text::TextEditorSelection range, std::int32_t line) {
        auto e = edit(contents);
        InPlaceEditor::TextEditorLineExtents x;
        std::vector<std::pair<double, double>> along;
        if (!e->calc_extents(line, range, true, x))
            return along;
        EXPECT_DOUBLE_EQ(x.rise.y, h);
        for (const auto& [from, to] : x.boxes) {
            EXPECT_DOUBLE_EQ(from.y, -h - (line == 0 ? 0.0 : 5.0 / 3.0));
            along.emplace_back(from.x, to.x);
        }
        return along;
    };
    using Spans = std::vector<std::pair<double, double>>;
    EXPECT_EQ(boxes(u"ONE TWO", {4, 7}, 0), (Spans{{3.0, 5.25}}));
    EXPECT_EQ(boxes(u"AB{\\C1;CD}EF", {0, 6}, 0), (Spans{{0.0, 4.5}}));
    EXPECT_EQ(boxes(u"A\tB", {0, 3}, 0), (Spans{{0.0, 4.75}}));
    EXPECT_EQ(boxes(u"A\tB", {1, 3}, 0), (Spans{{0.75, 4.75}})); // a tab from the text before it
    EXPECT_EQ(boxes(u"AB\\PCD", {1, 4}, 0), (Spans{{0.75, 1.5 + 0.25 * 4.0 / 3.0}}));
    EXPECT_EQ(boxes(u"AB\\PCD", {1, 4}, 1), (Spans{{0.0, 0.75}}));
    EXPECT_TRUE(boxes(u"AB\\PCD", {4, 5}, 0).empty()); // nothing of the range on the line

    auto e = edit(u"ONE TWO");
    InPlaceEditor::TextEditorLineExtents x;
    ASSERT_TRUE(e->calc_extents(0, {4, 7}, true, x));
    EXPECT_DOUBLE_EQ(x.start.x, 3.0);
    EXPECT_DOUBLE_EQ(x.end.x, 4.5);         // where the last character starts
    EXPECT_DOUBLE_EQ(x.drop.y, -1.0 / 3.0); // the room between it and the next line
    ASSERT_TRUE(e->calc_extents(0, {4, 7}, false, x));
    EXPECT_DOUBLE_EQ(x.drop.y, 0.0);
}

// Whether a range's highlight meets a region: a host asks it of each line, as a window or a pick box is drawn.
TEST_F(EditingTest, ARangeOnALineMeetsTheBoundsItsBoxesReach)
{
    const double h = 0.975 * 4.0 / 3.0;
    const auto square = [](double x, double y, double side) {
        text::TextEditorBounds b;
        b.set(KoGePoint3d(x, y, 0), KoGeVector3d(side, 0, 0), KoGeVector3d(0, side, 0), KoGeVector3d());
        return b;
    };
    auto e = edit(u"ONE TWO\\PAB");
    // "TWO" is highlighted from 3 to 5.25 along the line, from its bottom up by the line's size.
    EXPECT_TRUE(e->in_bounds(0, square(4.0, -h / 2.0, 0.1), {4, 7}));
    EXPECT_TRUE(e->in_bounds(0, square(5.0, -h - 0.5, 0.5), {4, 7}));  // reaching in across the bottom
    EXPECT_TRUE(e->in_bounds(0, square(4.0, -h - 0.3, 0.1), {4, 7}));  // in the room down to the next line
    EXPECT_TRUE(e->in_bounds(0, square(0.0, -10.0, 20.0), {4, 7}));    // the bounds around all of it
    EXPECT_FALSE(e->in_bounds(0, square(1.0, -h / 2.0, 0.1), {4, 7})); // over "ONE", not in the range
    EXPECT_FALSE(e->in_bounds(0, square(4.0, 0.2, 0.5), {4, 7}));      // above the line
    EXPECT_FALSE(e->in_bounds(0, square(4.0, -h / 2.0, 0.1), {0, 3}));
    EXPECT_FALSE(e->in_bounds(1, square(4.0, -h / 2.0, 0.1), {4, 7})); // nothing of the range on that line
    EXPECT_FALSE(e->in_bounds(7, square(0.0, -10.0, 20.0), {0, 10}));  // no such line

    // The boxes themselves: flat ones in other planes, turned ones, and points.
    text::TextEditorBounds flat = square(0, 0, 1), turned;
    turned.set(KoGePoint3d(2.0, 0.5, 0), KoGeVector3d(0.5, 0.5, 0), KoGeVector3d(-0.5, 0.5, 0), KoGeVector3d());
    EXPECT_TRUE(flat.isDisjoint(turned)); // its nearest corner, (1.5, 1), is half a unit away
    turned.origin = KoGePoint3d(1.0, 0.25, 0);
    EXPECT_FALSE(flat.isDisjoint(turned));
    EXPECT_FALSE(turned.isDisjoint(flat));
    text::TextEditorBounds above = square(0, 0, 1);
    above.origin.z = 0.5;
    EXPECT_TRUE(flat.isDisjoint(above));
    text::TextEditorBounds wall;
    wall.set(KoGePoint3d(0.5, -1, -1), KoGeVector3d(0, 3, 0), KoGeVector3d(0, 0, 2), KoGeVector3d());
    EXPECT_FALSE(flat.isDisjoint(wall)); // crossing it
    wall.origin.x = 1.5;
    EXPECT_TRUE(flat.isDisjoint(wall));
    text::TextEditorBounds solid;
    solid.set(KoGePoint3d(0.25, 0.25, -1), KoGeVector3d(0.5, 0, 0), KoGeVector3d(0, 0.5, 0), KoGeVector3d(0, 0, 2));
    EXPECT_FALSE(flat.isDisjoint(solid));
    EXPECT_TRUE(flat.contains(KoGePoint3d(0.5, 0.5, 0)));
    EXPECT_TRUE(flat.contains(KoGePoint3d(1.0, 1.0, 0))); // the corner itself
    EXPECT_FALSE(flat.contains(KoGePoint3d(0.5, 0.5, 0.1)));
    EXPECT_FALSE(flat.contains(KoGePoint3d(1.1, 0.5, 0)));
    EXPECT_FALSE(turned.contains(KoGePoint3d(0.6, 0.3, 0))); // inside its bounding square, outside it
    EXPECT_TRUE(turned.contains(KoGePoint3d(1.0, 0.5, 0)));
    // A box thin as a line holds the points of its segment, none beside it.
    text::TextEditorBounds segment;
    segment.set(KoGePoint3d(0, 0, 0), KoGeVector3d(10, 0, 0), KoGeVector3d(), KoGeVector3d());
    EXPECT_TRUE(segment.contains(KoGePoint3d(9, 0, 0)));
    EXPECT_FALSE(segment.contains(KoGePoint3d(9, 1, 0)));
    EXPECT_FALSE(segment.contains(KoGePoint3d(2, 0, 0.5)));
    text::TextEditorBounds beside;
    beside.set(KoGePoint3d(4, 1, 0), KoGeVector3d(10, 0, 0), KoGeVector3d(), KoGeVector3d());
    EXPECT_TRUE(segment.isDisjoint(beside));
}

// A double click on a field selects all of it, as on a word the word; either way typing before it and after it
// are two steps of the history.
TEST_F(EditingTest, ADoubleClickTakesAFieldWhole)
{
    auto e = edit(u"SIX %<\\AcVar Date>% END");
    const auto at = [&](std::int32_t position) {
        e->setCursor(position);
        return e->caretPoint() + KoGeVector3d(0.1, 0.3, 0);
    };
    const KoGePoint3d inField = at(6), inEnd = at(20);
    e->setCursor(0);
    e->doubleClick(inField);
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    EXPECT_EQ(e->select_mode(), 1);
    EXPECT_TRUE(e->dragging());
    e->cancel_drag(false, false);
    e->setCursor(0);
    e->new_char(u'X');
    e->doubleClick(inEnd + KoGeVector3d(0.75, 0, 0)); // the caret points were taken before the X went in
    ASSERT_EQ(e->get_selection_text(), u"END");
    e->new_char(u'Y');
    e->undo();
    EXPECT_EQ(e->held().substr(0, 4), u"XSIX");
    EXPECT_EQ(e->held().substr(e->held().size() - 3), u"END");
}

TEST_F(EditingTest, MouseSelectsAndDragsText)
{
    auto e = edit(u"ONE TWO THREE");
    // Press before the T of TWO, drag to before the H of THREE.
    e->start_pick(KoGePoint3d(3.0, -0.5, 0), false);
    e->continue_drag(KoGePoint3d(6.75, -0.5, 0));
    e->cancel_drag(true, false);
    EXPECT_EQ(e->get_selection_text(), u"TWO T");
    e->start_pick(KoGePoint3d(7.5, -0.5, 0), true);
    EXPECT_EQ(e->get_selection_text(), u"TWO TH");
    EXPECT_EQ(e->shiftClicks, 1);
    // A move tells what it did and takes the mouse to where the caret goes; a click inside the selection that
    // drags nothing leaves the caret and the anchor there.
    {
        auto m = edit(u"ONE TWO THREE");
        KoGePoint3d p(6.6, -0.5, 0);
        EXPECT_EQ(m->continue_drag(p, false), 0);
        EXPECT_EQ(p, KoGePoint3d(6.6, -0.5, 0));
        m->start_pick(KoGePoint3d(3.0, -0.5, 0), false);
        EXPECT_EQ(m->continue_drag(p, false), 2);
        EXPECT_EQ(m->get_selection_text(), u"TWO T");
        EXPECT_EQ(p, m->caretPoint());
        EXPECT_EQ(m->continue_drag(p, false), 1);
        m->cancel_drag(false, false);
        EXPECT_EQ(m->continue_drag(p, false), 0);
        EXPECT_EQ(m->continue_drag(p, true), 1);
        EXPECT_EQ(m->arrowPointers, 0);
        m->start_pick(KoGePoint3d(4.5, -0.5, 0), false);
        ASSERT_TRUE(m->dragdrop_active());
        EXPECT_EQ(m->arrowPointers, 1);
        m->cancel_drag(true, false);
        EXPECT_EQ(m->cursor(), 6);
        EXPECT_EQ(m->anchor(), 6);
    }
    // Drag the selection to the end of the text: the text moves there.
    e->set_cur_selection({4, 8});
    e->start_pick(KoGePoint3d(4.0, -0.5, 0), false);
    EXPECT_TRUE(e->dragdrop_active());
    e->continue_drag(KoGePoint3d(9.75, -0.5, 0));
    e->cancel_drag(true, false);
    EXPECT_EQ(e->drops, std::vector<std::int32_t>{13});
    EXPECT_EQ(e->contents(), u"ONE THREETWO ");
    EXPECT_EQ(e->get_selection_text(), u"TWO ");
    e->undo();
    EXPECT_EQ(e->contents(), u"ONE TWO THREE");
    {
        // Dropped text is moved, not typed: automatic capitals leave it as it was.
        auto lower = edit(u"one two three");
        lower->set_auto_caps(true);
        lower->set_cur_selection({4, 8});
        lower->start_pick(KoGePoint3d(4.0, -0.5, 0), false);
        lower->continue_drag(KoGePoint3d(9.75, -0.5, 0));
        lower->cancel_drag(true, false);
        EXPECT_EQ(lower->contents(), u"one threetwo ");
        EXPECT_EQ(lower->can_undo(), UndoKind::kDragMove);
    }
    // With copy the text stays and a copy lands; a drop into the selection does nothing.
    e->set_cur_selection({0, 4});
    e->start_pick(KoGePoint3d(1.0, -0.5, 0), false);
    e->continue_drag(KoGePoint3d(9.75, -0.5, 0));
    e->cancel_drag(true, true);
    EXPECT_EQ(e->contents(), u"ONE TWO THREEONE ");
    {
        auto inside = edit(u"ONE TWO THREE");
        inside->set_cur_selection({4, 13});
        inside->start_pick(KoGePoint3d(3.1, -0.5, 0), false);
        ASSERT_TRUE(inside->dragdrop_active());
        inside->continue_drag(KoGePoint3d(6.1, -0.5, 0));
        inside->cancel_drag(true, false);
        EXPECT_EQ(inside->contents(), u"ONE TWO THREE");
        EXPECT_FALSE(inside->dragdrop_active());
        EXPECT_FALSE(inside->dragging());
        EXPECT_EQ(inside->can_undo(), UndoKind::kNone);
    }
    // A click inside a selection without dragging leaves a caret there.
    e->set_cur_selection({0, 4});
    e->start_pick(KoGePoint3d(1.5, -0.5, 0), false);
    e->cancel_drag(true, false);
    EXPECT_TRUE(e->cur_selection().is_empty());
    EXPECT_EQ(e->cursor(), 2);
    // A double click selects a word, and dragging goes on by words.
    e->setContents(u"ONE TWO THREE");
    e->doubleClick(KoGePoint3d(0.5, -0.5, 0));
    e->continue_drag(KoGePoint3d(4.0, -0.5, 0));
    e->cancel_drag(true, false);
    EXPECT_EQ(e->get_selection_text(), u"ONE TWO ");

    // A triple click selects a paragraph, and dragging goes on by paragraphs; a click on a field picks all of it.
    e->setContents(u"ONE\\PTWO\\PSIX %<\\AcVar Date>%");
    const auto at = [&](std::int32_t position) {
        e->setCursor(position);
        return e->caretPoint() + KoGeVector3d(0.1, 0.3, 0);
    };
    const KoGePoint3d inTwo = at(5), inSix = at(9), inField = at(13);
    e->tripleClick(inTwo);
    EXPECT_EQ(e->select_mode(), 2);
    EXPECT_EQ(e->get_selection_text(), u"TWO\uF8FB");
    e->continue_drag(inSix);
    e->cancel_drag(true, false);
    EXPECT_EQ(e->cur_selection().low(), 4);
    EXPECT_EQ(e->cur_selection().high(), e->text_length());
    e->setCursor(0);
    e->start_pick(inField, false);
    e->cancel_drag(true, false);
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    // The second half of the field's last character is on the field too.
    e->setCursor(0);
    e->start_pick(at(e->text_length()) - KoGeVector3d(0.3, 0.0, 0), false);
    e->cancel_drag(true, false);
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    // A click on the selected field without dragging keeps the field picked.
    e->start_pick(inField, false);
    e->cancel_drag(true, false);
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    // Dragged text dropped on a field lands at the field's nearer end, not inside it.
    e->set_cur_selection({0, 3});
    e->start_pick(at(1), false);
    e->continue_drag(at(15));
    e->cancel_drag(true, true);
    EXPECT_NE(e->held().find(u"%<\\AcVar Date>%"), std::u16string::npos);

    // After a double click a shift-click extends the selection by words.
    e->setContents(u"ONE TWO THREE");
    e->doubleClick(KoGePoint3d(0.5, -0.5, 0));
    e->cancel_drag(true, false);
    e->start_pick(KoGePoint3d(4.5, -0.5, 0), true);
    EXPECT_EQ(e->get_selection_text(), u"ONE TWO ");
}

TEST_F(EditingTest, AShiftPressTakesAFieldOrStackWhole)
{
    // The caret stands at `from`; a shift-press at a fraction of the way from one caret stop to the next.
    struct Case
    {
        const char16_t* contents;
        std::int32_t from, stop;
        double along;
        std::int32_t start, end;
    };
    const Case cases[] = {
        {u"A %<\\AcVar Date>% B", 0, 8, 0.25, 0, 17},  // over the field to its end
        {u"A %<\\AcVar Date>% B", 19, 8, 0.25, 19, 2}, // back over the field to its start
        {u"A\\S1/2;B", 3, 1, 0.75, 3, 1},              // the stack's second half still takes the stack
        {u"A %<\\AcVar Date>% B", 0, 18, 0.25, 0, 18}, // beside a field the selection goes to the point
    };
    for (const Case& c : cases) {
        auto e = edit(c.contents);
        const auto at = [&](std::int32_t position) {
            e->setCursor(position);
            return e->caretPoint();
        };
        const KoGePoint3d a = at(c.stop), b = at(c.stop + 1);
        e->setCursor(c.from);
        EXPECT_TRUE(e->start_pick(a + (b - a) * c.along + KoGeVector3d(0.0, 0.3, 0), true));
        EXPECT_EQ(e->cur_selection().start, c.start) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_EQ(e->cur_selection().end, c.end) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_FALSE(e->dragging());
    }
    // Past the end of a wrapped line there is no character: a field that starts the next line is not pressed on,
    // and the caret, with shift or without, stays on the wrapped line.
    for (const bool shift : {false, true}) {
        auto w = edit(u"ABC %<\\AcVar Date>%", 6.0);
        ASSERT_GE(w->layout().lines.size(), 2u);
        w->setCursor(1);
        const double y0 = w->caretPoint().y;
        EXPECT_TRUE(w->start_pick(KoGePoint3d(5.9, y0 + 0.3, 0), shift));
        w->cancel_drag(true, false);
        EXPECT_EQ(w->cur_selection().start, shift ? 1 : 4) << shift;
        EXPECT_EQ(w->cursor(), 4) << shift;
        EXPECT_DOUBLE_EQ(w->caretPoint().y, y0) << shift;
    }
    // Before the first character of an indented line there is none either: a field there is not pressed on.
    {
        auto in = edit(u"\\pxi0,l2;%<\\AcVar Date>% B", 20.0);
        in->setCursor(0);
        const KoGePoint3d start = in->caretPoint();
        ASSERT_DOUBLE_EQ(start.x, 2.0);
        in->setCursor(in->text_length());
        EXPECT_TRUE(in->start_pick(KoGePoint3d(1.0, start.y + 0.3, 0), false));
        in->cancel_drag(true, false);
        EXPECT_TRUE(in->cur_selection().is_empty());
        EXPECT_EQ(in->cursor(), 0);
    }
    // A location is in an empty selection when it is the selection's place.
    auto e = edit(u"ABC");
    e->setCursor(1);
    EXPECT_TRUE(e->pick_selection(1));
    EXPECT_FALSE(e->pick_selection(2));
}

TEST_F(EditingTest, CopyAndPaste)
{
    auto e = edit(u"ONE {\\LTWO} %%D");
    e->select_all();
    e->copy();
    // A copy carries every attribute of its first character, so that it looks the same wherever it goes; a copy of
    // the whole last paragraph ends with its break.
    EXPECT_EQ(e->clipboard[ClipboardForm::kMText],
              u"{\\A0;\\Fknown|c0;\\H1x;\\Q0;\\W1;\\T1;\\l\\o\\C256;ONE \\LTWO\\l %%D\\P}");
    EXPECT_EQ(e->clipboard[ClipboardForm::kSingleLine], u"ONE %%UTWO%%U %%D\r\n");
    EXPECT_EQ(e->clipboard[ClipboardForm::kPlainText], u"ONE TWO \u00B0\r\n");
    auto f = edit(u"AB");
    f->setCursor(1);
    ASSERT_TRUE(f->insert_text(UndoKind::kTyping, ClipboardForm::kMText, e->clipboard[ClipboardForm::kMText]));
    EXPECT_EQ(f->contents(), u"AONE {\\LTWO} %%D\\PB");
    // A form that cannot be read here changes nothing: not the text, not the selection.
    f->select_all();
    for (ClipboardForm form :
         {ClipboardForm::kDimensionFirst, ClipboardForm::kDimensionSecond, ClipboardForm::kMTextMultibyte})
        EXPECT_FALSE(f->insert_text(UndoKind::kTyping, form, u"X"));
    EXPECT_EQ(f->contents(), u"AONE {\\LTWO} %%D\\PB");
    EXPECT_EQ(f->cur_selection().high(), f->text_length());
    f->cut();
    EXPECT_EQ(f->contents(), u"");
    f->undo();
    EXPECT_EQ(f->contents(), u"AONE {\\LTWO} %%D\\PB");
    // Part of a larger change, a paste and a cut record no step of their own.
    {
        auto quiet = edit(u"AB");
        quiet->setCursor(1);
        ASSERT_TRUE(quiet->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"xy", false));
        EXPECT_EQ(quiet->contents(), u"AxyB");
        quiet->set_cur_selection({1, 3});
        quiet->cut(false);
        EXPECT_EQ(quiet->contents(), u"AB");
        EXPECT_EQ(quiet->clipboard[ClipboardForm::kPlainText], u"xy");
        EXPECT_EQ(quiet->can_undo(), UndoKind::kNone);
    }

    // Rich text goes out and comes back with the look that both sides know, its sizes against one reference.
    EXPECT_EQ(InPlaceEditor::calc_rtf_textsize(1.0, 2.0), 240);
    const std::u16string& rich = e->clipboard[ClipboardForm::kRichText];
    EXPECT_EQ(rich.rfind(u"{\\rtf1", 0), 0u) << ::testing::PrintToString(rich);
    auto g = edit(u"");
    ASSERT_TRUE(g->insert_text(UndoKind::kTyping, ClipboardForm::kRichText, rich));
    EXPECT_EQ(text::plainText(g->contents()), u"ONE TWO \u00B0\r\n");
    const std::u16string pasted = g->contents();
    EXPECT_LT(pasted.find(u"\\L"), pasted.find(u"TWO")) << ::testing::PrintToString(pasted);
    EXPECT_GT(pasted.find(u"\\l"), pasted.find(u"TWO")) << ::testing::PrintToString(pasted);

    // Rich text knows no stacks or fields: it gets their text.
    auto h = edit(u"A\\S1/2;%<\\AcVar Date>%");
    h->select_all();
    h->copy();
    const std::u16string& richStack = h->clipboard[ClipboardForm::kRichText];
    EXPECT_NE(richStack.find(u"1/2"), std::u16string::npos) << ::testing::PrintToString(richStack);
    EXPECT_EQ(richStack.find(u"%<"), std::u16string::npos) << ::testing::PrintToString(richStack);
    // Dimension text also offers the strings its placeholders show; other text does not.
    EXPECT_EQ(h->clipboard.count(ClipboardForm::kDimensionFirst), 0u);
    text::MTextLayoutRequest dimension = request(u"<> [] X");
    dimension.dimension = true;
    dimension.measurement = u"12.5";
    dimension.alternateMeasurement = u"0.49";
    HostEditor d(dimension);
    d.select_all();
    d.copy();
    EXPECT_EQ(d.clipboard[ClipboardForm::kDimensionFirst], u"12.5");
    EXPECT_EQ(d.clipboard[ClipboardForm::kDimensionSecond], u"0.49");
    EXPECT_FALSE(d.insert_text(UndoKind::kTyping, ClipboardForm::kDimensionFirst, u"7"));
    // Nothing selected, nothing offered.
    auto empty = edit(u"A");
    empty->copy();
    EXPECT_TRUE(empty->clipboard.empty());
    EXPECT_TRUE(empty->bytes.empty());
}

// The multibyte forms are text of the system code page (1252 here): a character that it lacks travels as its
// Unicode escape, and each form pastes back to the same text.
TEST_F(EditingTest, ACopyOfAWholeLastParagraphTakesItsBreak)
{
    // The text's last paragraph has no break of its own: a copy of all of it gets one, as a copy of any other
    // whole paragraph has; a copy of part of it does not. Pasted, each break gives the paragraph it ends the
    // values it came with, and the paragraph after the last goes on as it was.
    struct Case
    {
        std::int32_t from;
        const char16_t* copied;
        const char16_t* pasted;
    };
    const Case cases[] = {
        {0, u"{\\A0;\\Fknown|c0;\\H1x;\\Q0;\\W1;\\T1;\\l\\o\\C256;X\\P\\pxqc;ABC\\P}", u"YX\\P\\pxqc;ABC\\P\\pql;Z"},
        {2, u"\\pxqc;{\\A0;\\Fknown|c0;\\H1x;\\Q0;\\W1;\\T1;\\l\\o\\C256;ABC\\P}", u"\\pxqc;YABC\\P\\pql;Z"},
        {3, u"\\pxqc;{\\A0;\\Fknown|c0;\\H1x;\\Q0;\\W1;\\T1;\\l\\o\\C256;BC}", u"\\pxql;YBCZ"},
    };
    auto e = edit(u"X\\P\\pxqc;ABC");
    for (const Case& c : cases) {
        e->set_cur_selection({c.from, e->text_length()});
        e->copy();
        EXPECT_EQ(e->clipboard[ClipboardForm::kMText], c.copied) << c.from;
        auto f = edit(u"\\pxql;YZ");
        f->setCursor(1);
        ASSERT_TRUE(f->insert_text(UndoKind::kTyping, ClipboardForm::kMText, e->clipboard[ClipboardForm::kMText]));
        EXPECT_EQ(f->contents(), c.pasted) << c.from;
    }
}

TEST_F(EditingTest, FindsTextOutsideItsRuns)
{
    using namespace text;
    struct Case
    {
        const char16_t* contents;
        const char16_t* pattern;
        std::uint32_t options;
        std::int32_t from, to; // the occurrence found; from = -1 for none
    };
    const Case cases[] = {
        {u"AB", u"ab", 0, 0, 2},
        {u"AB", u"ab", kFindMatchCase, -1, 0},
        {u"concatenate", u"cat", kFindWholeWord, -1, 0},
        {u"concatenate a cat", u"cat", kFindWholeWord, 14, 17},
        {u"x cat", u"c?t", kFindWildcards, 2, 5},
        {u"90%%d", u"%%d", 0, 2, 3},
        {u"caf\u00E9", u"cafe", kFindIgnoreDiacritics, 0, 4},
        {u"\uFF21B", u"ab", kFindWidthInsensitive, 0, 2},
        // Katakana, Hangul letters and signs have half-width forms as well; a voiced kana stays as it is.
        {u"x\u30AB\u30BF", u"\uFF76\uFF80", kFindWidthInsensitive, 1, 3},
        {u"\u3131\uFFE5", u"\uFFA1\u00A5", kFindWidthInsensitive, 0, 2},
        {u"\u30AC", u"\uFF76", kFindWidthInsensitive, -1, 0},
        // A field's text is passed over; the word after it is found.
        {u"%<\\AcVar Date>% Date", u"date", 0, 16, 20},
        {u"A\\S1/2;", u"1", 0, -1, 0},
        // Occurrences do not span paragraphs.
        {u"AB\\PCD", u"bc", 0, -1, 0},
        {u"AB\\PCD", u"cd", 0, 3, 5},
    };
    for (const Case& c : cases) {
        auto e = edit(c.contents);
        TextEditorSelection range{0, 0};
        const bool found = e->find_text(c.pattern, c.options, range);
        EXPECT_EQ(found, c.from >= 0) << ::testing::PrintToString(std::u16string(c.contents));
        if (found && c.from >= 0) {
            EXPECT_EQ(range.low(), c.from) << ::testing::PrintToString(std::u16string(c.contents));
            EXPECT_EQ(range.high(), c.to) << ::testing::PrintToString(std::u16string(c.contents));
        }
    }
    auto e = edit(u"ONE TWO ONE");
    TextEditorSelection range{1, e->text_length()};
    ASSERT_TRUE(e->find_text(u"one", 0, range));
    EXPECT_EQ(range.low(), 8);
    EXPECT_FALSE(e->find_text(u"", 0, range));
    // A replacement takes the looks of what it replaces in order, the last over the rest.
    auto r = edit(u"{\\LABC}{\\OABC}");
    r->set_cur_selection({0, 6});
    r->replace_string(u"0123456789", true);
    EXPECT_EQ(r->contents(), u"{\\L012\\l\\O3456789}");
    EXPECT_EQ(r->cur_selection().low(), 10);
    r->undo();
    EXPECT_EQ(r->contents(), u"{\\LABC\\l\\OABC}");
    // The new characters take every look of what they replace but its language: Cyrillic stays Cyrillic.
    auto g = edit(u"{\\fArial|c0;{\\LABC}DEF}");
    g->set_cur_selection({0, 3});
    g->replace_string(u"\u0416\u0417", true);
    const text::TextEditorCharAttributes& cyrillic = g->editor().lines()[0].char_attributes(0);
    EXPECT_TRUE(cyrillic.underlined());
    EXPECT_EQ(cyrillic.language, KoCodePage::LanguageFromUnicode(u'\u0416', 0, 0));
    EXPECT_NE(cyrillic.language, g->editor().lines()[0].char_attributes(2).language);
    // A replacement that would pass the length limit is cut, and the caret stays inside the text.
    auto l = edit(std::u16string(31995, u'a'));
    l->set_cur_selection({31994, 31995});
    l->replace_string(u"0123456789", true);
    EXPECT_EQ(l->text_length(), 32000);
    EXPECT_EQ(l->cur_selection().low(), 32000);
    EXPECT_EQ(l->cur_selection().high(), 32000);
    EXPECT_TRUE(strings_equal(std::u16string_view(u"%<\\AcVar"), u"%<"));
    EXPECT_FALSE(strings_equal(std::string_view("%"), u"%<"));
}

TEST_F(EditingTest, MultibyteClipboardFormsComeBack)
{
    auto e = edit(u"A\u00E4 {\\LB}\u03A9%%D");
    // All of it is copied: its paragraph goes with its break.
    e->select_all();
    e->copy();
    EXPECT_EQ(e->bytes[ClipboardForm::kPlainTextMultibyte], "A\xE4 B\\U+03A9\xB0\r\n");
    EXPECT_EQ(e->bytes[ClipboardForm::kSingleLineMultibyte], "A\xE4 %%UB%%U\\U+03A9%%D\r\n");
    const std::string& mtext = e->bytes[ClipboardForm::kMTextMultibyte];
    EXPECT_NE(mtext.find("A\xE4 \\LB\\l\\U+03A9%%D"), std::string::npos) << mtext;
    const std::u16string shown = e->held() + u"\uF8FB";
    for (ClipboardForm form : {ClipboardForm::kMTextMultibyte, ClipboardForm::kSingleLineMultibyte}) {
        SCOPED_TRACE(static_cast<int>(form));
        auto f = edit(u"");
        ASSERT_TRUE(f->insertBytes(UndoKind::kTyping, form, e->bytes[form]));
        EXPECT_EQ(f->held(), shown);
        EXPECT_EQ(text::plainText(f->contents()), text::plainText(e->contents()) + u"\r\n");
    }
    auto g = edit(u"");
    ASSERT_TRUE(g->insertBytes(UndoKind::kTyping, ClipboardForm::kPlainTextMultibyte,
                               e->bytes[ClipboardForm::kPlainTextMultibyte]));
    EXPECT_EQ(g->held(), u"A\u00E4 B\u03A9\u00B0\uF8FB");
    EXPECT_FALSE(g->insertBytes(UndoKind::kTyping, ClipboardForm::kMText, "X"));
    // The decoration and number codes of single-line text mean nothing in plain text.
    auto h = edit(u"");
    ASSERT_TRUE(h->insert_text(UndoKind::kTyping, ClipboardForm::kPlainText, u"5%%u%%%"));
    EXPECT_EQ(h->held(), u"5%%u%%%");
}

// A host that makes a field of every code typed between the markers, and tells how often it was asked.
class FieldHost : public HostEditor
{
public:
    using HostEditor::HostEditor;
    std::vector<std::u16string> asked;

protected:
    std::int32_t field_index_from_text(std::u16string_view code) override
    {
        asked.emplace_back(code);
        return static_cast<std::int32_t>(asked.size());
    }
    bool insert_field(std::int32_t index, bool) override
    {
        if (index < 1)
            return false;
        text::TextEditorField field;
        field.text = asked[static_cast<std::size_t>(index - 1)];
        field.code = field.text.substr(2, field.text.size() - 4);
        insertFieldRun(field);
        return true;
    }
};

TEST_F(EditingTest, TypedFieldCodesBecomeFieldsThroughTheHost)
{
    const auto type = [](HostEditor& e, std::u16string_view text) {
        for (const char16_t c : text)
            ASSERT_TRUE(e.new_char(c));
    };
    // The base makes no fields: the typed code stays as typed, with no selection.
    auto e = edit(u"A");
    e->setCursor(1);
    type(*e, u"%<\\AcVar Date>%");
    EXPECT_TRUE(e->cur_selection().is_empty());
    EXPECT_EQ(e->held(), u"A%<\\AcVar Date>%");
    e->select_all();
    EXPECT_FALSE(e->single_field_active());

    FieldHost f(request(u"A"));
    f.setCursor(1);
    type(f, u"%<\\AcVar %<\\AcVar Login>% x>%B");
    // The inner code closes first and becomes a field; the outer one then holds a field and is no plain code.
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0], u"%<\\AcVar Login>%");
    EXPECT_EQ(f.held(), u"A%<\\AcVar %<\\AcVar Login>% x>%B");
    EXPECT_EQ(f.shown(), f.held());
    f.set_cur_selection({10, 26});
    EXPECT_TRUE(f.single_field_active());
    // Making it again asks the host with the field's code and leaves its run selected.
    f.setCursor(12);
    f.update_field();
    ASSERT_EQ(f.asked.size(), 2u);
    EXPECT_EQ(f.asked[1], u"%<\\AcVar Login>%");
    EXPECT_EQ(f.cur_selection().low(), 10);
    EXPECT_EQ(f.cur_selection().high(), 26);
    // Undo takes back the update, the typing after the field, and the field, which leaves the typed code.
    f.undo();
    f.undo();
    f.undo();
    EXPECT_EQ(f.held(), u"A%<\\AcVar %<\\AcVar Login>%");
    f.set_cur_selection({10, 26});
    EXPECT_FALSE(f.single_field_active());
    // A code that names an object by its number is not made a field.
    FieldHost g(request(u""));
    type(g, u"%<\\_ObjId 42>%");
    EXPECT_TRUE(g.asked.empty());

    // Codes that are plain text become fields again when the pending fields are made, from the end back.
    FieldHost p(request(u"A %<\\AcVar Date>% B %<\\AcVar Login>%"));
    p.setCursor(3);
    p.convert_to_plain_text();
    EXPECT_TRUE(p.cur_selection().is_empty());
    EXPECT_EQ(p.cur_selection().low(), 3);
    p.setCursor(21);
    p.convert_to_plain_text();
    p.set_cur_selection({2, 17});
    EXPECT_FALSE(p.single_field_active());
    p.create_pending_fields();
    ASSERT_EQ(p.asked.size(), 2u);
    EXPECT_EQ(p.asked[0], u"%<\\AcVar Login>%");
    EXPECT_EQ(p.asked[1], u"%<\\AcVar Date>%");
    EXPECT_EQ(p.held(), u"A %<\\AcVar Date>% B %<\\AcVar Login>%");
    EXPECT_EQ(p.cur_selection().high(), 0);
    p.set_cur_selection({2, 17});
    EXPECT_TRUE(p.single_field_active());
    p.set_cur_selection({20, 36});
    EXPECT_TRUE(p.single_field_active());
}

// A host whose word service knows one misspelling, and can be told to give up at a word.
class WordHost : public HostEditor
{
public:
    using HostEditor::HostEditor;
    std::vector<std::u16string> words;
    std::u16string stopAt;

protected:
    std::int32_t checkWord(std::u16string& word) override
    {
        words.push_back(word);
        if (word == stopAt)
            return -1;
        if (word == u"wrod") {
            word = u"word";
            return 1;
        }
        if (word == u"gone")
            word.clear();
        return word.empty() || word == u"same" ? 1 : 0;
    }
};

TEST_F(EditingTest, TheWordPassOffersWordsAndTakesBackWhatItRewrote)
{
    WordHost e(request(u"a {\\Lwrod} %<\\AcVar Date>%\\Pwrod\\S1/2;x"));
    EXPECT_EQ(e.wordPass(), 1);
    // Fields, stacks, white space and breaks are passed over; a rewritten word keeps its look.
    EXPECT_EQ(e.words, (std::vector<std::u16string>{u"a", u"wrod", u"wrod", u"x"}));
    EXPECT_EQ(e.contents(), u"a {\\Lword} %<\\AcVar Date>%\\Pword\\S1/2;x");
    EXPECT_EQ(e.shown(), e.held());
    EXPECT_EQ(e.wordPass(), 0);
    WordHost f(request(u"one wrod two wrod"));
    f.stopAt = u"two";
    EXPECT_EQ(f.wordPass(), -1);
    EXPECT_EQ(f.contents(), u"one word two wrod");
    EXPECT_EQ(edit(u"wrod")->wordPass(), 0);
    // A word rewritten to nothing goes, and the pass goes on at what followed it; one given back as it was
    // still counts as replaced.
    WordHost g(request(u"gone,x"));
    EXPECT_EQ(g.wordPass(), 1);
    EXPECT_EQ(g.words, (std::vector<std::u16string>{u"gone", u",", u"x"}));
    EXPECT_EQ(g.contents(), u",x");
    WordHost h(request(u"same"));
    EXPECT_EQ(h.wordPass(), 1);
    EXPECT_EQ(h.contents(), u"same");
    // A word of two looks keeps them in order, and the selection after it keeps its characters.
    WordHost k(request(u"{\\C1;wr}od next"));
    k.set_cur_selection({5, 9});
    EXPECT_EQ(k.wordPass(), 1);
    EXPECT_EQ(k.contents(), u"{\\C1;wo}rd next");
    EXPECT_EQ(k.get_selection_text(), u"next");
}

// Word bounds: white space after a word belongs to it unless asked to stop there, a period ends an abbreviation when
// asked, a field is a word of its own, and caret stops step over a cluster whole.
TEST_F(EditingTest, WordBoundsAndCaretStops)
{
    auto e = edit(u"Mr. Smith went");
    EXPECT_EQ(e->find_end_of_word(0, 0), 2);
    EXPECT_EQ(e->find_end_of_word(0, InPlaceEditor::kTakePeriod), 3);
    EXPECT_EQ(e->find_end_of_word(4, 0), 10);
    EXPECT_EQ(e->find_end_of_word(4, InPlaceEditor::kStopAtWhiteSpace), 9);
    EXPECT_EQ(e->find_beginning_of_word(7, 0), 4);
    EXPECT_EQ(e->find_beginning_of_word(14, 0), 10);
    text::TextEditorSelection word;
    ASSERT_TRUE(e->select_word(6, word, InPlaceEditor::kStopAtWhiteSpace));
    EXPECT_EQ(e->get_selection_text(word), u"Smith");
    EXPECT_FALSE(e->select_word(15, word, 0));

    auto f = edit(u"AB%<\\AcVar Date>%CD");
    EXPECT_EQ(f->find_end_of_word(0, 0), 2);

    auto c = edit(u"e\u0301x");
    EXPECT_EQ(c->move_index(0, 1), 2);
    EXPECT_EQ(c->move_index(3, -1), 2);
    EXPECT_EQ(c->move_index(2, -1), 0);
    EXPECT_EQ(c->move_index(0, 9), 3);
    c->move_index(1);
    EXPECT_EQ(c->cursor(), 2);
}

// A word that a wrap cuts goes on in the next line: the bounds of a line say so with -1, unless the line ends at a
// break, the word ended with it, or the next line starts with other marks.
TEST(EditorLineWords, AWrappedWordGoesOnInTheNextLine)
{
    const text::TextEditorCharAttributes plain;
    text::TextEditorCharAttributes field;
    field.fieldIndex = 1;
    const auto line = [](std::u16string_view chars, const text::TextEditorCharAttributes& look, text::LineStatus start,
                         text::LineStatus end) {
        text::TextEditorLine made;
        made.append(chars, look);
        made.startStatus = start;
        made.endStatus = end;
        return made;
    };
    const text::TextEditorLine first =
        line(u"one wo", plain, text::LineStatus::kParagraph, text::LineStatus::kSoftWrap);
    const text::TextEditorLine second =
        line(u"rd two", plain, text::LineStatus::kSoftWrap, text::LineStatus::kSoftWrap);
    const text::TextEditorLine marked = line(u"rd", field, text::LineStatus::kSoftWrap, text::LineStatus::kSoftWrap);
    EXPECT_EQ(first.find_end_of_word(4, 0, &second), -1);
    EXPECT_EQ(first.find_end_of_word(4, 0, &marked), 6);
    EXPECT_EQ(first.find_end_of_word(4, 0, nullptr), 6);
    EXPECT_EQ(first.find_end_of_word(0, 0, &second), 4);
    EXPECT_EQ(second.find_beginning_of_word(1, 0, &first), -1);
    EXPECT_EQ(second.find_beginning_of_word(4, 0, &first), 3);
    EXPECT_EQ(first.find_beginning_of_word(2, 0, nullptr), 0);
    const text::TextEditorLine ended =
        line(u"one wo", plain, text::LineStatus::kParagraph, text::LineStatus::kLineFeed);
    EXPECT_EQ(ended.find_end_of_word(4, 0, &second), 6);
    EXPECT_EQ(first.move_index(1, 3), 4);
    EXPECT_EQ(first.move_index(1, -5), 0);
    EXPECT_EQ(first.move_index(1, 40), 6);
}

// The runs of fields and stacks are selected whole, from any of their characters; without allowEmpty a run picked at
// its first character gives nothing. A double click at the anchor takes the field.
TEST_F(EditingTest, SpecialRunsAreSelectedByType)
{
    auto e = edit(u"A %<\\AcVar Date>% B\\S1/2;");
    const std::int32_t fieldEnd = 2 + static_cast<std::int32_t>(std::u16string_view(u"%<\\AcVar Date>%").size());
    text::TextEditorSelection run;
    EXPECT_EQ(e->select_field(4, run, false), 1);
    EXPECT_EQ(run.start, 2);
    EXPECT_EQ(run.end, fieldEnd);
    EXPECT_EQ(e->select_field(fieldEnd - 2, run, false), 2);
    EXPECT_EQ(e->select_field(2, run, false), 0);
    EXPECT_EQ(e->select_field(2, run, true), 1);
    EXPECT_EQ(e->select_field(0, run, true), 0);
    EXPECT_EQ(e->select_custom(4, run, true), 0);
    EXPECT_EQ(e->select_dimension(4, run, true), 0);
    const std::int32_t stack = e->text_length() - 1;
    EXPECT_TRUE(e->select_stack(stack, run));
    EXPECT_EQ(run.start, stack);
    EXPECT_EQ(run.end, stack + 1);
    EXPECT_FALSE(e->select_stack(0, run));

    text::TextEditorHighlightInfo at;
    at.anchor = {text::TextEditorLocation::kAbsolute, 5, true};
    at.cursor = {text::TextEditorLocation::kAbsolute, 5, false};
    e->restore_highlight_info(at);
    EXPECT_TRUE(e->select_word());
    EXPECT_EQ(e->get_selection_text(), u"%<\\AcVar Date>%");
    EXPECT_EQ(e->select_mode(), 1);
    EXPECT_TRUE(e->select_paragraph());
    EXPECT_EQ(e->select_mode(), 2);
    EXPECT_TRUE(e->everything_selected());
}

// Locations in both forms: an absolute index on a line boundary is the next line's start for a selection's start and
// the earlier line's end for its end; beyond the text it is the end of the last line. A selection that ends before
// the final empty line holds everything.
TEST_F(EditingTest, LocationsConvertBetweenTheirForms)
{
    auto e = edit(u"AB\\PCD\\P");
    ASSERT_EQ(e->text_length(), 6);
    text::TextEditorLocation start;
    text::TextEditorLocation end;
    e->get_relative_indices({3, 3}, start, end);
    EXPECT_EQ(start, (text::TextEditorLocation{1, 0}));
    EXPECT_EQ(end, (text::TextEditorLocation{0, 3}));
    text::TextEditorLocation far[] = {{text::TextEditorLocation::kAbsolute, 40, true}, {1, 1, true}};
    e->get_relative_indices(far, 2);
    EXPECT_EQ(far[0], (text::TextEditorLocation{2, 0}));
    EXPECT_EQ(far[1], (text::TextEditorLocation{1, 1}));
    e->get_absolute_indices(far, 2);
    EXPECT_EQ(far[1], (text::TextEditorLocation{text::TextEditorLocation::kAbsolute, 4}));
    EXPECT_EQ(e->get_absolute_index({1, 2}), 5);
    const text::TextEditorSelection back = e->get_absolute_indices(start, end);
    EXPECT_EQ(back.start, 3);
    EXPECT_EQ(back.end, 3);

    const text::TextEditorSelection second = e->linesSelection(1, 1);
    EXPECT_EQ(second.start, 3);
    EXPECT_EQ(second.end, 6);
    EXPECT_EQ(e->linesSelection(0, 7).end, 0);
    e->set_cur_selection(e->linesSelection(0, 2));
    EXPECT_TRUE(e->everything_selected());
    e->set_cur_selection({0, 6});
    EXPECT_TRUE(e->everything_selected());
    e->set_cur_selection({0, 5});
    EXPECT_FALSE(e->everything_selected());
    text::TextEditorLocation paragraph;
    e->find_end_of_paragraph(1, paragraph);
    EXPECT_EQ(paragraph, (text::TextEditorLocation{0, 3}));
    e->find_beginning_of_paragraph(4, paragraph);
    EXPECT_EQ(paragraph, (text::TextEditorLocation{1, 0}));

    text::TextEditorSelection reversed{5, 1};
    InPlaceEditor::order_selection(reversed);
    EXPECT_EQ(reversed.start, 1);
    EXPECT_EQ(reversed.end, 5);
    EXPECT_TRUE(reversed.contains({2, 4}));
    EXPECT_FALSE(reversed.contains({0, 4}));
    EXPECT_TRUE((text::TextEditorSelection{2, 2} == text::TextEditorSelection{5, 5}));
    EXPECT_TRUE((text::TextEditorSelection{1, 5} != text::TextEditorSelection{5, 1}));
}

// What a selection holds: its text, its length, its runs of one look and its pieces of lines, cut at the break.
TEST_F(EditingTest, ASelectionGivesItsTextRunsAndLines)
{
    auto e = edit(u"A{\\LB}C\\PDE");
    const text::TextEditorSelection selection{1, 5};
    EXPECT_EQ(e->get_selection_length(selection), 4);
    EXPECT_EQ(e->get_selection_length({5, 1}), 4);
    std::vector<text::TextEditorLine> lines;
    e->get_selection_lines(selection, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].chars, std::u16string(u"BC") + text::marks::kParagraphEnd);
    EXPECT_EQ(lines[0].endStatus, text::LineStatus::kParagraph);
    EXPECT_EQ(lines[0].startStatus, text::LineStatus::kSoftWrap);
    EXPECT_EQ(lines[1].chars, u"D");
    EXPECT_EQ(lines[1].endStatus, text::LineStatus::kSoftWrap);
    std::vector<text::TextEditorCharCommand> commands;
    e->get_selection_commands(selection, commands);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].count, 1);
    EXPECT_TRUE(commands[0].attributes.underlined());
    EXPECT_EQ(commands[1].count, 2);
    EXPECT_EQ(commands[2].count, 1);
}

// The highlight state outlives a replacement: what lies after the replaced text moves with it, a caret inside it
// goes to its start, and restoring puts the selection back.
TEST_F(EditingTest, TheHighlightStateFollowsAReplacement)
{
    auto e = edit(u"ABCDEFGH");
    e->set_cur_selection({5, 7});
    text::TextEditorHighlightInfo info;
    e->save_highlight_info(info);
    EXPECT_EQ(info.cursor.index, 7);
    EXPECT_EQ(info.start.index, 5);
    EXPECT_EQ(info.end.index, 7);
    EXPECT_TRUE(info.end.isAbsolute());
    InPlaceEditor::adjust_highlight_info({1, 3}, info, 0);
    EXPECT_EQ(info.start.index, 5);
    InPlaceEditor::adjust_highlight_info({1, 3}, info, -1);
    EXPECT_EQ(info.cursor.index, 6);
    EXPECT_EQ(info.start.index, 4);
    EXPECT_EQ(info.end.index, 6);
    e->setCursor(0);
    e->restore_highlight_info(info);
    EXPECT_EQ(e->cur_selection().start, 4);
    EXPECT_EQ(e->cur_selection().end, 6);

    e->setCursor(2);
    e->save_highlight_info(info);
    EXPECT_EQ(info.start.index, -1);
    InPlaceEditor::adjust_highlight_info({1, 3}, info, 4);
    EXPECT_EQ(info.cursor.index, 1);
    e->restore_highlight_info(info);
    EXPECT_EQ(e->cursor(), 1);
    EXPECT_TRUE(e->cur_selection().is_empty());
}

// A range replaced by plain text: the saved places after it move by what it gained, a caret inside it goes to its
// start, and the short form keeps the editor's own selection in step. Reading flags decide whether a field's code
// becomes a field.
TEST_F(EditingTest, AReplacementKeepsTheSavedPlacesInStep)
{
    auto e = edit(u"ONE TWO THREE");
    e->set_cur_selection({8, 13});
    e->insert_and_adjust({4, 7}, u"2");
    EXPECT_EQ(e->contents(), u"ONE 2 THREE");
    EXPECT_EQ(e->cur_selection(), (text::TextEditorSelection{6, 11}));
    EXPECT_EQ(e->get_selection_text(), u"THREE");

    text::TextEditorHighlightInfo info;
    info.cursor.index = 5;
    info.anchor.index = 2;
    info.start.index = 6;
    info.end.index = 11;
    e->insert_and_adjust({4, 5}, u"2.5", info, 0);
    EXPECT_EQ(e->contents(), u"ONE 2.5 THREE");
    EXPECT_EQ(e->cursor(), 7);
    EXPECT_EQ(info.cursor.index, 7);
    EXPECT_EQ(info.anchor.index, 2);
    EXPECT_EQ(info.start.index, 8);
    EXPECT_EQ(info.end.index, 13);
    info.cursor.index = 10;
    e->insert_and_adjust({8, 13}, u"", info, 0);
    EXPECT_EQ(e->contents(), u"ONE 2.5 ");
    EXPECT_EQ(info.cursor.index, 8);
    EXPECT_EQ(info.end.index, 8);

    text::TextEditorSelection field;
    e->insert_and_adjust({0, 0}, u"%<\\AcVar Date>%", info, 0);
    EXPECT_EQ(e->select_field(3, field, true), 0);
    EXPECT_EQ(info.end.index, 8 + 15);
    e->insert_and_adjust({0, 15}, u"%<\\AcVar Date>%", info, 1);
    EXPECT_NE(e->select_field(3, field, true), 0);
    EXPECT_EQ(e->can_undo(), UndoKind::kNone);
    // A typed string reads its fields as fields too.
    auto typed = edit(u"");
    typed->insert_string(u"%<\\AcVar Date>%");
    EXPECT_NE(typed->select_field(3, field, true), 0);
}

// The paragraphs of a selection, of a line and of the caret.
TEST_F(EditingTest, ParagraphSelectionsOfASelectionALineAndTheCaret)
{
    auto e = edit(u"ONE\\PTWO\\PTHREE");
    e->setCursor(5);
    EXPECT_EQ(e->get_paragraph_selection(), (text::TextEditorSelection{4, 8}));
    EXPECT_EQ(e->get_paragraph_selection(text::TextEditorSelection{2, 9}), (text::TextEditorSelection{0, 13}));
    EXPECT_EQ(e->get_paragraph_selection(text::TextEditorSelection{9, 2}), (text::TextEditorSelection{0, 13}));
    EXPECT_EQ(e->get_paragraph_selection(0), (text::TextEditorSelection{0, 4}));
    EXPECT_EQ(e->get_paragraph_selection(2), (text::TextEditorSelection{8, 13}));
    EXPECT_EQ(e->get_paragraph_selection(7), (text::TextEditorSelection{8, 13}));
    EXPECT_EQ(e->cur_line(), 1);

    // The values of a list like a paragraph's: the nearest before it, else the first after it.
    e->set_cur_selection({0, 1});
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    const std::int32_t listed = e->editor().lines()[0].paraIndex;
    const text::TextEditorParaNumbering& numbering = e->editor().para_attributes_from_index(listed).numbering;
    std::int32_t found = 5;
    EXPECT_EQ(e->find_similar_numbering(numbering, e->text_length(), &found), listed);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(e->find_similar_numbering(numbering, 0, &found), -1);
    EXPECT_EQ(found, -1);
}

// Joined paragraphs take the values of the first, whatever the later ones had; what is typed over a selection takes
// the look of its first character, and the selection's deletion ends a drag by words.
TEST_F(EditingTest, JoiningAndTypingOverASelectionKeepTheFirstValues)
{
    auto e = edit(u"\\pxl2;CD\\P\\pxl4;EF\\P\\pxl6;GH", 10.0);
    e->set_cur_selection({1, 4});
    e->combine_paragraphs();
    EXPECT_EQ(e->contents(), u"\\pxl2;CD EF\\P\\pl6;GH");
    expectShown(*e);
    // The breaks from the selection's first line on join; a line feed before it stays.
    auto g = edit(u"A\nB\\PC", 10.0);
    g->set_cur_selection({2, 4});
    g->combine_paragraphs();
    EXPECT_EQ(g->contents(), u"A\nB C");

    auto f = edit(u"AB {\\C1;RED} CD", 10.0);
    f->set_cur_selection({3, 6});
    f->new_char(u'x');
    EXPECT_EQ(f->contents(), u"AB {\\C1;x} CD");
    f->setCursor(1);
    f->select_word(1);
    ASSERT_TRUE(f->select_word());
    ASSERT_EQ(f->select_mode(), 1);
    EXPECT_TRUE(f->delete_selection());
    EXPECT_EQ(f->select_mode(), 0);
}

// A tab stop added to paragraphs of different values gives each its own entry, those that end up equal sharing
// one; a new height for all of an empty text scales the values of its one paragraph too.
TEST_F(EditingTest, ParagraphCommandsShareEqualResultsAndScaleAnEmptyText)
{
    auto e = edit(u"\\pxl1;A\\P\\pxl2;B\\P\\pxl1;C", 10.0);
    const std::int32_t before = e->editor().para_attributes_count();
    e->select_all();
    text::TextEditorParaTab tab;
    tab.offset = 5.0;
    e->add_para_tab(tab);
    const auto& lines = e->editor().lines();
    EXPECT_EQ(lines[0].paraIndex, lines[2].paraIndex);
    EXPECT_NE(lines[0].paraIndex, lines[1].paraIndex);
    EXPECT_EQ(e->editor().para_attributes_count(), before + 2);
    EXPECT_EQ(e->contents(), u"\\pxl1,t5;A\\P\\pl2;B\\P\\pl1;C");

    auto f = edit(u"\\pxl1;", 10.0);
    f->select_all();
    f->set_height(2.0);
    EXPECT_DOUBLE_EQ(f->text_height(), 2.0);
    EXPECT_DOUBLE_EQ(f->para_attributes(true).leftIndent, 2.0);
    EXPECT_EQ(f->contents(), u"\\pxl1;");
}

// A paragraph's numbering control, set through the line that starts it: the list starts again there at its value.
TEST_F(EditingTest, ALinesNumberingControlRestartsItsList)
{
    auto e = edit(u"ONE\\PTWO\\PTHREE", 10.0);
    e->select_all();
    e->set_numbering_type(text::TextEditorNumbering::kDecimal);
    const auto labels = [&] {
        std::u16string out;
        for (const text::TextEditorLine& line : e->editor().lines())
            out += line.label + u" ";
        return out;
    };
    ASSERT_EQ(labels(), u"1. 2. 3. ");
    const UndoKind before = e->can_undo();
    e->set_numbering_restart(1, 0, true);
    e->set_numbering_value(1, 0, 7);
    EXPECT_TRUE(e->editor().lines()[1].numbering_restart(0));
    EXPECT_EQ(labels(), u"1. 7. 8. ");
    expectShown(*e);
    EXPECT_EQ(e->can_undo(), before);
    e->set_numbering_value(2, 0, 3);
    EXPECT_EQ(labels(), u"1. 7. 8. ");
    e->set_numbering_restart(1, 0, false);
    EXPECT_EQ(labels(), u"1. 2. 3. ");
    e->set_numbering_restart(5, 0, true);
    EXPECT_EQ(labels(), u"1. 2. 3. ");
}

// Pasted contents give their paragraph values to the paragraphs they end; the paragraph that the paste ends in
// goes on with the text after the cursor and keeps its own.
TEST_F(EditingTest, PastedParagraphValuesStopAtTheLastBreak)
{
    auto e = edit(u"\\pxl1;XXYY");
    e->setCursor(2);
    ASSERT_TRUE(e->insert_text(UndoKind::kTyping, ClipboardForm::kMText, u"\\pxl2;AB"));
    EXPECT_EQ(e->contents(), u"\\pxl1;XXABYY");
    e->setContents(u"\\pxl1;XXYY");
    e->setCursor(0);
    ASSERT_TRUE(e->insert_text(UndoKind::kTyping, ClipboardForm::kMText, u"\\pxl2;AB"));
    EXPECT_EQ(e->contents(), u"\\pxl1;ABXXYY");
    e->setContents(u"\\pxl1;XXYY");
    e->setCursor(2);
    ASSERT_TRUE(e->insert_text(UndoKind::kTyping, ClipboardForm::kMText, u"\\pxl2;AB\\PCD"));
    EXPECT_EQ(e->contents(), u"\\pxl2;XXAB\\P\\pl1;CDYY");
}

// Each level of a label is as long as its own text in its own look, and together they make the whole label.
TEST_F(EditingTest, EachLevelOfALabelHasItsLength)
{
    auto e = edit(u"", 10.0);
    for (char16_t c : std::u16string(u"1.\tONE\rTWO"))
        e->new_char(c);
    e->setCursor(4);
    ASSERT_TRUE(e->new_char(u'\t'));
    const auto& lines = e->layout().layout().lines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(e->editor().lines()[1].label, u"1.1.");
    EXPECT_GT(e->numbering_size(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(e->numbering_size(0, 0), e->numbering_size(0));
    EXPECT_EQ(e->numbering_size(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(e->numbering_size(1, 0), e->numbering_size(0, 0));
    EXPECT_DOUBLE_EQ(e->numbering_size(1, 1), e->numbering_size(0, 0));
    EXPECT_NEAR(e->numbering_size(1, 0) + e->numbering_size(1, 1), e->numbering_size(1), 1e-9);
    for (const std::int32_t level : {2, -1})
        EXPECT_EQ(e->numbering_size(1, level), 0.0) << level;
    EXPECT_EQ(e->numbering_size(2, 0), 0.0);
    // A line without a label has no levels.
    e->setContents(u"A");
    EXPECT_EQ(e->numbering_size(0, 0), 0.0);
}

// An editor whose host keeps no history records nothing, and undo and redo leave the text as it is.
TEST_F(EditingTest, WithoutAHistoryNothingIsUndone)
{
    InPlaceEditor bare(request(u"AB"));
    bare.setCursor(2);
    ASSERT_TRUE(bare.new_char(u'C'));
    bare.toggle_bold();
    EXPECT_EQ(bare.can_undo(), UndoKind::kNone);
    EXPECT_EQ(bare.can_redo(), UndoKind::kNone);
    bare.undo();
    bare.redo();
    EXPECT_EQ(bare.contents(), u"ABC");
}

TEST_F(EditingTest, ACopyOfSingleLineTextOffersNoFormsWithCodes)
{
    HostEditor e(request(u"AB"), true);
    e.select_all();
    e.copy();
    std::vector<ClipboardForm> offered;
    for (const auto& entry : e.clipboard)
        offered.push_back(entry.first);
    for (const auto& entry : e.bytes)
        offered.push_back(entry.first);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<ClipboardForm>{ClipboardForm::kSingleLine, ClipboardForm::kSingleLineMultibyte,
                                                   ClipboardForm::kPlainText, ClipboardForm::kPlainTextMultibyte}));
}

// Colours cross rich text through the editor's palette: the standard colour table, unless a host has its own. A
// colour that the table lacks keeps its value beside its nearest index.
TEST_F(EditingTest, ColoursCrossRichTextThroughThePalette)
{
    const auto through = [&](HostEditor& from) {
        from.select_all();
        from.copy();
        auto to = edit(u"");
        EXPECT_TRUE(
            to->insert_text(UndoKind::kTyping, ClipboardForm::kRichText, from.clipboard[ClipboardForm::kRichText]));
        return to->contents();
    };
    auto e = edit(u"{\\C1;AB}{\\c1193046;CD}EF");
    const std::u16string pasted = through(*e);
    EXPECT_NE(pasted.find(u"\\C1;AB"), std::u16string::npos) << ::testing::PrintToString(pasted);
    EXPECT_NE(pasted.find(u"\\c1193046;CD"), std::u16string::npos) << ::testing::PrintToString(pasted);
    EXPECT_EQ(pasted.find(u"\\C0;"), std::u16string::npos) << ::testing::PrintToString(pasted);
    EXPECT_EQ(InPlaceEditor::IndexToRGB(e.get(), 1), 0xFFu);
    EXPECT_EQ(InPlaceEditor::RGBToIndex(e.get(), 0xFF), 1);
    EXPECT_EQ(InPlaceEditor::IndexToRGB(e.get(), 256), 0u);

    // A host whose index 1 is green.
    struct GreenHost : HostEditor
    {
        using HostEditor::HostEditor;
        std::uint32_t rgb_from_index(std::int32_t index) const override
        {
            return index == 1 ? 0xFF00u : HostEditor::rgb_from_index(index);
        }
    };
    GreenHost green(request(u"{\\C1;AB}"));
    green.select_all();
    green.copy();
    EXPECT_NE(green.clipboard[ClipboardForm::kRichText].find(u"\\red0\\green255\\blue0;"), std::u16string::npos)
        << ::testing::PrintToString(green.clipboard[ClipboardForm::kRichText]);
}

// A host's custom strings with delimiters of their own are runs where the contents hold them: read as runs,
// selected whole, and written back as the strings they were.
TEST_F(EditingTest, CustomRunsComeBackFromTheirDelimiters)
{
    class DelimitedHost : public HostEditor
    {
    public:
        using HostEditor::HostEditor;

    protected:
        bool custom_support() const override { return true; }
        std::u16string custom_string(std::int32_t n) const override { return n == 3 ? u"[[NEW]]" : u""; }
        std::int32_t custom_count() const override { return 1; }
        text::TextEditorCustom custom_entry(std::int32_t) const override
        {
            text::TextEditorCustom c;
            c.index = 3;
            c.beginDelimiter = u"[[";
            c.endDelimiter = u"]]";
            c.endRequired = true;
            return c;
        }
    };
    DelimitedHost e(request(u""));
    e.setContents(u"A[[OLD]]B");
    // A placeholder opens the run and another closes it.
    EXPECT_EQ(e.held(), u"A\uF8F6OLD\uF8F6B");
    const text::TextEditorSelection run = e.find_custom(3);
    EXPECT_EQ(run.low(), 1);
    EXPECT_EQ(run.high(), 6);
    EXPECT_EQ(e.contents(), u"A[[OLD]]B");
    // The shown text is the run's characters.
    EXPECT_EQ(e.shown(), u"AOLDB");
    // The host's string inserted is a run of its own, written back as the string.
    e.setContents(u"AB");
    e.setCursor(1);
    ASSERT_TRUE(e.insert_custom(3, false));
    EXPECT_EQ(e.held(), u"A\uF8F6NEW\uF8F6B");
    EXPECT_EQ(e.contents(), u"A[[NEW]]B");
    // Characters of one index that stand together are one run, written back as one string: a run is not put
    // against a run of its index, which it would join (nor where a selection's deletion would leave it so).
    // Elsewhere it is, and every run of the index writes the index's one string.
    const struct
    {
        text::TextEditorSelection at;
        const char16_t* after;
    } edges[] = {{{1, 1}, u"A[[OLD]]xB"},
                 {{6, 6}, u"A[[OLD]]xB"},
                 {{6, 7}, u"A[[OLD]]xB"},
                 {{0, 1}, u"A[[OLD]]xB"},
                 {{7, 7}, u"A[[NEW]]x[[NEW]]B"}};
    for (const auto& c : edges) {
        e.setContents(u"A[[OLD]]xB");
        e.set_cur_selection(c.at);
        EXPECT_EQ(e.insert_custom(3, false), c.at.start == 7) << c.at.start << "-" << c.at.end;
        EXPECT_EQ(e.contents(), c.after) << c.at.start << "-" << c.at.end;
    }
    // Without the end delimiter that the entry requires, the text is plain.
    e.setContents(u"A[[OLD");
    EXPECT_TRUE(e.find_custom(3).is_empty());
    EXPECT_EQ(e.contents(), u"A[[OLD");
    // A run is a unit, as a field is: what is typed or pasted at a caret that the host put inside it goes after
    // it, and the run stays whole; at its edges the text goes where the caret stands.
    const struct
    {
        std::int32_t at;
        const char16_t* typed;
    } carets[] = {
        {1, u"AxY[[OLD]]B"}, {2, u"A[[OLD]]xYB"}, {4, u"A[[OLD]]xYB"}, {5, u"A[[OLD]]xYB"}, {6, u"A[[OLD]]xYB"}};
    for (const auto& c : carets) {
        e.setContents(u"A[[OLD]]B");
        e.setCursor(c.at);
        ASSERT_TRUE(e.new_char(u'x')) << c.at;
        e.replace_string(u"Y", true);
        EXPECT_EQ(e.contents(), c.typed) << c.at;
        EXPECT_EQ(e.find_custom(3).high() - e.find_custom(3).low(), 5) << c.at;
        // Text put in place of an empty selection there goes where typed text goes.
        e.setContents(u"A[[OLD]]B");
        e.setCursor(c.at);
        e.replace_string(u"xY", true);
        EXPECT_EQ(e.contents(), c.typed) << c.at;
    }
}

// What a selection's characters share: every attribute but those in which some of them differ.
TEST_F(EditingTest, ASelectionSharesWhatNoneOfItsCharactersChanges)
{
    const struct
    {
        const char16_t* contents;
        std::uint32_t mask;
    } cases[] = {{u"{\\C1;A}B", 0x107BF}, {u"AB", 0x107FF}, {u"{\\H2x;A}{\\L\\Q10;B}", 0x107FF & ~0x124u}};
    for (const auto& c : cases) {
        auto e = edit(c.contents);
        text::TextEditorCharAttributes shared;
        ASSERT_TRUE(e->calc_consistency({0, 2}, shared));
        EXPECT_EQ(shared.overrideMask, c.mask) << ::testing::PrintToString(std::u16string(c.contents));
        EXPECT_FALSE(e->calc_consistency({1, 1}, shared));
    }
}

// The containers as the layout fills them: static columns always as many as their count, the last ones empty
// when the text does not reach them.
TEST_F(EditingTest, TheContainersOfTheLayoutCanBeAskedFor)
{
    auto one = edit(u"ONE TWO\\PTHREE", 20.0);
    ASSERT_EQ(one->container_count(), 1);
    EXPECT_EQ(one->line_count(), 2);
    EXPECT_EQ(one->container_first_line(0), 0);
    EXPECT_EQ(one->container_last_line(0), 1);
    EXPECT_DOUBLE_EQ(one->container_width(0), 20.0);
    EXPECT_GT(one->actual_height(0), 0.0);
    EXPECT_GT(one->actual_width(0), 0.0);
    EXPECT_LE(one->container_left(0), one->container_right(0));
    // An invalid index: no lines, the defined size, the origin, nothing measured.
    for (std::int32_t bad : {-1, 1}) {
        EXPECT_FALSE(one->container_valid(bad));
        EXPECT_EQ(one->container_first_line(bad), -1);
        EXPECT_EQ(one->container_last_line(bad), -1);
        EXPECT_DOUBLE_EQ(one->container_width(bad), 20.0);
        EXPECT_DOUBLE_EQ(one->container_height(bad), 0.0);
        EXPECT_TRUE(one->container_offset(bad).isEqualTo(KoGePoint2d()));
        EXPECT_DOUBLE_EQ(one->actual_height(bad), 0.0);
        EXPECT_DOUBLE_EQ(one->trailing_size(bad), 0.0);
        EXPECT_DOUBLE_EQ(one->container_top(bad), 0.0);
        EXPECT_DOUBLE_EQ(one->container_bottom(bad), 0.0);
    }

    text::MTextLayoutRequest r = request(u"ONE\\NTWO", 20.0);
    r.definedHeight = 10.0;
    r.columns.type = text::ColumnType::kStatic;
    r.columns.count = 3;
    r.columns.width = 6.0;
    r.columns.gutter = 1.0;
    HostEditor columns(r);
    ASSERT_EQ(columns.container_count(), 3);
    EXPECT_EQ(columns.container_first_line(1), 1);
    EXPECT_EQ(columns.container_first_line(2), -1); // the text ends before the third column
    EXPECT_DOUBLE_EQ(columns.container_width(2), 6.0);
    EXPECT_DOUBLE_EQ(columns.container_height(1), 10.0);
    EXPECT_DOUBLE_EQ(columns.container_offset(1).x - columns.container_offset(0).x, 7.0);
    EXPECT_DOUBLE_EQ(columns.container_left(1), columns.container_offset(1).x);
    EXPECT_DOUBLE_EQ(columns.container_right(1), columns.container_offset(1).x + 6.0);
}

// Random edits of every kind leave a sound text: what is shown is what is held, the selection lies in the text, and
// the contents written read back to contents that read back to themselves. KODB_EDITOR_EDIT_ROUNDS=N runs N rounds
// in place of the few of the ordinary run.
TEST_F(EditingTest, RandomEditsLeaveASoundText)
{
    std::int32_t rounds = 60;
    if (const std::optional<std::string> asked = kodb::platform::environmentValue("KODB_EDITOR_EDIT_ROUNDS"))
        rounds = std::max(1, std::atoi(asked->c_str()));
    std::uint32_t seed = 12345;
    const auto random = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char16_t* starts[] = {u"ONE TWO\\PTHREE", u"{\\LAB}C %<\\AcVar Date>% D\\S1/2;E",
                                u"\\pxi-3,l4,t4;1.\tONE\\P2.\tTWO", u""};
    for (std::int32_t round = 0; round < rounds; ++round) {
        const double width = (round % 3) * 5.0;
        auto e = edit(starts[round % 4], width);
        std::string steps;
        for (int step = 0; step < 25; ++step) {
            const auto n = static_cast<std::uint32_t>(e->text_length() + 1);
            const auto a = static_cast<std::int32_t>(random(n));
            const auto b = static_cast<std::int32_t>(random(n));
            const auto op = static_cast<int>(random(30));
            steps += std::to_string(op) + "(" + std::to_string(a) + "," + std::to_string(b) + ") ";
            const auto paste = [&](ClipboardForm form) {
                e->copy();
                if (!e->clipboard[form].empty())
                    static_cast<void>(e->insert_text(UndoKind::kTyping, form, e->clipboard[form]));
            };
            switch (op) {
            case 0: e->setCursor(a); break;
            case 1: e->set_cur_selection({a, b}); break;
            case 2: static_cast<void>(e->new_char(u"aZ \t\r1.%"[random(8)])); break;
            case 3: e->special_char(InPlaceEditor::kBackspaceKey, false, random(2) != 0); break;
            case 4: e->special_char(InPlaceEditor::kDeleteKey, false, random(2) != 0); break;
            case 5: e->special_char(InPlaceEditor::kPageUpKey + random(8), random(2) != 0, random(2) != 0); break;
            case 6: e->toggle_bold(); break;
            case 7: e->toggle_underline(); break;
            case 8: e->set_height(0.5 + random(3)); break;
            case 9: e->undo(); break;
            case 10: e->redo(); break;
            case 11: paste(ClipboardForm::kMText); break;
            case 12: e->cut(); break;
            case 13: e->combine_paragraphs(); break;
            case 14: e->set_numbering_type(static_cast<std::int32_t>(random(5))); break;
            case 15: e->change_case(random(2) != 0); break;
            case 16: e->select_all(); break;
            case 17: e->insert_string(u"xy\r\nz"); break;
            case 18: {
                // Tab stops of distinct offsets: one added where another stands is a second stop, which a read
                // takes as one.
                text::TextEditorParaTab tab;
                tab.offset = 1.0 + random(4000) / 1000.0;
                e->add_para_tab(tab);
                break;
            }
            case 19: e->move_para_indents(static_cast<std::int32_t>(1 + random(4)), 0.5); break;
            case 20: paste(ClipboardForm::kRichText); break;
            case 21: {
                text::TextEditorHighlightInfo info;
                e->save_highlight_info(info);
                e->insert_and_adjust({a, b}, u"Q", info, 0);
                e->restore_highlight_info(info);
                break;
            }
            case 22:
                e->set_cur_selection({a, b});
                e->stack(false, false);
                break;
            case 23: e->remove_all_formatting(); break;
            case 24: e->insert_symbol(u"\u2220\uF8F7\u00B0"[random(3)]); break;
            case 25: e->toggle_numbering_on(); break;
            case 26: e->set_numbering_restart(random(2) != 0); break;
            case 27: static_cast<void>(e->change_numbering_level(random(2) != 0)); break;
            case 28: {
                e->setCursor(a);
                const KoGePoint3d from = e->caretPoint() + KoGeVector3d(0.05, 0.3, 0);
                e->setCursor(b);
                const KoGePoint3d to = e->caretPoint() + KoGeVector3d(0.05, 0.3, 0);
                e->set_cur_selection({a, b});
                static_cast<void>(e->start_pick(from, random(2) != 0));
                e->continue_drag(to);
                e->cancel_drag(true, random(2) != 0);
                break;
            }
            case 29: e->unstack(); break;
            }
            ASSERT_EQ(e->shown(), e->held()) << round << ": " << steps;
            ASSERT_GE(e->cur_selection().low(), 0) << round << ": " << steps;
            ASSERT_LE(e->cur_selection().high(), e->text_length()) << round << ": " << steps;
            const std::u16string once = edit(e->contents(), width)->contents();
            ASSERT_EQ(edit(once, width)->contents(), once) << round << ": " << steps;
        }
    }
}

// A selection that cuts a dimension value takes all of it, whether it is deleted, cut or replaced; the alternate
// value then shows its placeholder again.
TEST_F(EditingTest, ASelectionThatCutsADimensionValueTakesItWhole)
{
    text::MTextLayoutRequest r = request(u"<> X [] Y");
    r.dimension = true;
    r.measurement = u"12.5";
    r.alternateMeasurement = u"0.49";
    const std::function<void(HostEditor&)> edits[] = {
        [](HostEditor& e) {
            // The saved end of the text moves with the measurement and the alternate value both.
            text::TextEditorHighlightInfo info;
            e.set_cur_selection({e.text_length(), e.text_length()});
            e.save_highlight_info(info);
            e.insert_and_adjust({1, 2}, u"Q", info, 0);
            EXPECT_EQ(info.cursor.index, e.text_length());
        },
        [](HostEditor& e) {
            e.set_cur_selection({1, 2});
            e.cut();
        },
        [](HostEditor& e) {
            e.set_cur_selection({1, 2});
            e.insert_string(u"Q");
        },
        [](HostEditor& e) {
            e.set_cur_selection({1, 2});
            e.insert_symbol(u'Q');
        },
    };
    const char16_t* expected[] = {u"Q X [] Y", u" X [] Y", u"Q X [] Y", u"Q X [] Y"};
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        HostEditor e(r);
        ASSERT_EQ(e.held().substr(0, 4), u"12.5");
        edits[i](e);
        EXPECT_EQ(e.contents(), expected[i]) << i;
        EXPECT_EQ(e.held(), e.shown()) << i;
    }
}

// Single-line text holds what it stores: a wide space as a space, and no stacks, which its contents cannot hold.
TEST_F(EditingTest, SingleLineTextHoldsWhatItStores)
{
    HostEditor single(request(u"AB"), true);
    single.setCursor(1);
    single.insert_symbol(0xF8F7);
    EXPECT_EQ(single.held(), u"A B");
    EXPECT_EQ(single.shown(), single.held());
    HostEditor fraction(request(u"1/2"), true);
    fraction.select_all();
    EXPECT_FALSE(fraction.can_stack());
    fraction.stack(false, false);
    EXPECT_EQ(fraction.held(), u"1/2");
    EXPECT_EQ(fraction.shown(), fraction.held());
}

// A paste is one step of the history: the numbering it gives pasted labels and the capitals it types record none of
// their own, so one undo takes all of it back.
TEST_F(EditingTest, APasteIsOneStep)
{
    for (const bool caps : {false, true}) {
        auto e = edit(u"AB", 10.0);
        e->set_auto_caps(caps);
        e->setCursor(1);
        ASSERT_TRUE(e->insert_text(UndoKind::kTyping, ClipboardForm::kMText, u"1.\tone\\P2.\ttwo\\P"));
        ASSERT_NE(e->contents(), u"AB");
        EXPECT_EQ(e->can_undo(), UndoKind::kTyping) << caps;
        e->undo();
        EXPECT_EQ(e->contents(), u"AB") << caps;
        EXPECT_EQ(e->can_undo(), UndoKind::kNone) << caps;
    }
}

} // namespace
} // namespace kodb::test
