// A host's own in-place editor, built on the public headers alone, editing texts of a drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/text/editor/in_place_editor.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/entities/text_editing.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace kodb::test {
namespace {

using text::ClipboardForm;
using text::InPlaceEditor;
using text::UndoKind;

/// What a host adds to the editor: a clipboard of its own and a history whose snapshots hold the whole state.
class HostEditor : public InPlaceEditor
{
public:
    using InPlaceEditor::InPlaceEditor;

    std::map<ClipboardForm, std::u16string> clipboard;
    int snapshots = 0;
    int restores = 0;

protected:
    text::TextEditorUndoRedo* undoredo() override { return &mHistory; }
    std::unique_ptr<text::TextEditorUndoRedoInfo> new_undoredo_info(UndoKind kind) override
    {
        return std::make_unique<Snapshot>(kind);
    }
    void setup_undoredo(text::TextEditorUndoRedoInfo& info) override
    {
        ++snapshots;
        static_cast<Snapshot&>(info).state = state();
    }
    void perform_undoredo(const text::TextEditorUndoRedoInfo& info) override
    {
        ++restores;
        restore(static_cast<const Snapshot&>(info).state);
    }
    void set_clipboard_data(ClipboardForm form, std::u16string data) override { clipboard[form] = std::move(data); }

private:
    struct Snapshot : text::TextEditorUndoRedoInfo
    {
        using TextEditorUndoRedoInfo::TextEditorUndoRedoInfo;
        TextState state;
    };
    text::TextEditorUndoRedo mHistory;
};

class HostEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { mHost.setWorkingDatabase(&mDrawing); }
    void TearDown() override { mHost.setWorkingDatabase(nullptr); }

    template <class T>
    T* open(KoDbObjectId id, KoDb::OpenMode mode)
    {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, id, mode), Tarn::eOk);
        return T::cast(object);
    }

    TestHost mHost;
    KoDbDatabase mDrawing;
};

// Keys, typing, a format change, copy and paste through the host's clipboard, undo and redo through its
// history, and the contents written back to the MText of the drawing.
TEST_F(HostEditorTest, AHostEditsAnMTextOfItsDrawing)
{
    auto* made = new KoDbMText;
    ASSERT_EQ(made->setContents(u"Hello world"), 0);
    const KoDbObjectId id = appendToBlock(mDrawing.currentSpaceId(), made);

    KoDbMText* mtext = open<KoDbMText>(id, KoDb::kForRead);
    ASSERT_NE(mtext, nullptr);
    const text::MTextLayoutRequest request = text::mtextEditRequest(*mtext);
    ASSERT_EQ(mtext->close(), Tarn::eOk);
    EXPECT_EQ(request.database, &mDrawing);

    HostEditor editor(request);
    EXPECT_EQ(editor.contents(), u"Hello world");

    // Control with End goes to the text's end, where a typed character lands.
    editor.special_char(InPlaceEditor::kEndKey, false, true);
    EXPECT_EQ(editor.cursor(), 11);
    ASSERT_TRUE(editor.new_char(u'!'));
    EXPECT_EQ(editor.contents(), u"Hello world!");

    // Shift with Right from the start selects.
    editor.special_char(InPlaceEditor::kHomeKey, false, true);
    for (int i = 0; i < 5; ++i)
        editor.special_char(InPlaceEditor::kRightKey, true, false);
    EXPECT_EQ(editor.get_selection_text(), u"Hello");

    editor.toggle_underline();
    const std::u16string underlined = editor.contents();
    EXPECT_TRUE(editor.char_attributes(true).underlined());
    ASSERT_NE(underlined, u"Hello world!");

    editor.copy();
    ASSERT_TRUE(editor.clipboard.contains(ClipboardForm::kMText));
    EXPECT_EQ(editor.clipboard[ClipboardForm::kPlainText], u"Hello");

    editor.special_char(InPlaceEditor::kEndKey, false, true);
    ASSERT_TRUE(editor.insert_text(UndoKind::kTyping, ClipboardForm::kMText, editor.clipboard[ClipboardForm::kMText]));
    const std::u16string pasted = editor.contents();
    EXPECT_EQ(text::plainText(pasted), u"Hello world!Hello");
    // The pasted word keeps its look.
    editor.set_cur_selection({12, 17});
    EXPECT_TRUE(editor.char_attributes(true).underlined());

    EXPECT_EQ(editor.can_undo(), UndoKind::kTyping);
    editor.undo();
    EXPECT_EQ(editor.contents(), underlined);
    editor.undo();
    EXPECT_EQ(editor.contents(), u"Hello world!");
    editor.redo();
    editor.redo();
    EXPECT_EQ(editor.contents(), pasted);
    EXPECT_GT(editor.snapshots, 0);
    EXPECT_EQ(editor.restores, 4);

    mtext = open<KoDbMText>(id, KoDb::kForWrite);
    ASSERT_NE(mtext, nullptr);
    ASSERT_EQ(mtext->setContents(editor.contents().c_str()), 0);
    ASSERT_EQ(mtext->close(), Tarn::eOk);
    mtext = open<KoDbMText>(id, KoDb::kForRead);
    ASSERT_NE(mtext, nullptr);
    const std::unique_ptr<char16_t[]> stored(mtext->contents());
    EXPECT_EQ(std::u16string(stored.get()), pasted);
    ASSERT_EQ(mtext->close(), Tarn::eOk);
}

// A single-line text is edited as plain text with its percent escapes: a typed escape becomes its symbol and is
// written back as the escape.
TEST_F(HostEditorTest, AHostEditsASingleLineTextOfItsDrawing)
{
    auto* made = new KoDbText(KoGePoint3d(1.0, 2.0, 0.0), u"AB", KoDbObjectId(), 2.0, 0.0);
    const KoDbObjectId id = appendToBlock(mDrawing.currentSpaceId(), made);

    KoDbText* text = open<KoDbText>(id, KoDb::kForRead);
    ASSERT_NE(text, nullptr);
    const text::MTextLayoutRequest request = text::singleLineEditRequest(*text);
    ASSERT_EQ(text->close(), Tarn::eOk);

    HostEditor editor(request);
    EXPECT_TRUE(editor.editor().support().singleLine);
    EXPECT_EQ(editor.contents(), u"AB");

    editor.special_char(InPlaceEditor::kEndKey, false, false);
    for (char16_t c : std::u16string(u"%%dC"))
        ASSERT_TRUE(editor.new_char(c));
    EXPECT_EQ(editor.text_length(), 4);
    editor.special_char(InPlaceEditor::kBackspaceKey, false, false);
    const std::u16string edited = editor.contents();
    EXPECT_EQ(edited, u"AB%%D");
    editor.undo();
    EXPECT_EQ(editor.contents(), u"AB%%DC");
    editor.redo();

    text = open<KoDbText>(id, KoDb::kForWrite);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->setTextString(editor.contents().c_str()), Tarn::eOk);
    ASSERT_EQ(text->close(), Tarn::eOk);
    text = open<KoDbText>(id, KoDb::kForRead);
    ASSERT_NE(text, nullptr);
    const std::unique_ptr<char16_t[]> stored(text->textString());
    EXPECT_EQ(std::u16string(stored.get()), edited);
    ASSERT_EQ(text->close(), Tarn::eOk);
}

} // namespace
} // namespace kodb::test
