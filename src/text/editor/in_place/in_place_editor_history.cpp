#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"

namespace kodb::text {

TextEditorUndoRedoInfo::~TextEditorUndoRedoInfo() = default;

void TextEditorUndoRedo::add_undo(std::unique_ptr<TextEditorUndoRedoInfo> info)
{
    if (!info)
        return;
    if (mUndo.size() == kDepth)
        mUndo.erase(mUndo.begin());
    mUndo.push_back(std::move(info));
}

void TextEditorUndoRedo::add_redo(std::unique_ptr<TextEditorUndoRedoInfo> info)
{
    if (info)
        mRedo.push_back(std::move(info));
}

std::unique_ptr<TextEditorUndoRedoInfo> TextEditorUndoRedo::pop_undo()
{
    if (mUndo.empty())
        return nullptr;
    std::unique_ptr<TextEditorUndoRedoInfo> top = std::move(mUndo.back());
    mUndo.pop_back();
    return top;
}

std::unique_ptr<TextEditorUndoRedoInfo> TextEditorUndoRedo::pop_redo()
{
    if (mRedo.empty())
        return nullptr;
    std::unique_ptr<TextEditorUndoRedoInfo> top = std::move(mRedo.back());
    mRedo.pop_back();
    return top;
}

std::unique_ptr<TextEditorUndoRedoInfo> InPlaceEditor::new_undoredo_info(UndoKind kind)
{
    return std::make_unique<TextEditorUndoRedoInfo>(kind);
}

void InPlaceEditor::clear_undoredo()
{
    if (TextEditorUndoRedo* history = undoredo()) {
        history->clear_undo();
        history->clear_redo();
    }
    clear_undo_type();
}

void InPlaceEditor::prepare_undo(UndoKind kind, bool merge)
{
    if (!mImp->recording || (merge && kind == mImp->lastKind))
        return;
    TextEditorUndoRedo* history = undoredo();
    if (!history)
        return;
    history->clear_redo();
    mImp->lastKind = kind;
    std::unique_ptr<TextEditorUndoRedoInfo> info = new_undoredo_info(kind);
    if (!info)
        return;
    setup_undoredo(*info);
    history->add_undo(std::move(info));
}

void InPlaceEditor::add_undo(std::unique_ptr<TextEditorUndoRedoInfo> info)
{
    TextEditorUndoRedo* history = undoredo();
    if (!history || !info)
        return;
    history->clear_redo();
    mImp->lastKind = info->kind();
    history->add_undo(std::move(info));
}

UndoKind InPlaceEditor::can_undo() const
{
    TextEditorUndoRedo* history = const_cast<InPlaceEditor*>(this)->undoredo();
    return history ? history->undo_type() : UndoKind::kNone;
}

UndoKind InPlaceEditor::can_redo() const
{
    TextEditorUndoRedo* history = const_cast<InPlaceEditor*>(this)->undoredo();
    return history ? history->redo_type() : UndoKind::kNone;
}

void InPlaceEditor::undo()
{
    mImp->selectMode = 0;
    TextEditorUndoRedo* history = undoredo();
    if (!history || history->undoCount() == 0)
        return;
    const UndoKind kind = history->undo_type();
    // The state now goes on the redo stack: the snapshot that the last undo restored, or a new one.
    if (std::unique_ptr<TextEditorUndoRedoInfo> now = std::move(history->restored())) {
        now->setKind(kind);
        history->add_redo(std::move(now));
    } else {
        prepare_redo(kind);
    }
    std::unique_ptr<TextEditorUndoRedoInfo> step = history->pop_undo();
    perform_undoredo(*step);
    history->restored() = std::move(step);
    clear_undo_type();
}

void InPlaceEditor::prepare_redo(UndoKind kind)
{
    TextEditorUndoRedo* history = undoredo();
    if (!history)
        return;
    if (std::unique_ptr<TextEditorUndoRedoInfo> now = new_undoredo_info(kind)) {
        setup_undoredo(*now);
        now->setKind(kind);
        history->add_redo(std::move(now));
    }
}

void InPlaceEditor::redo()
{
    mImp->selectMode = 0;
    TextEditorUndoRedo* history = undoredo();
    if (!history || history->redo_count() == 0)
        return;
    std::unique_ptr<TextEditorUndoRedoInfo> step = history->pop_redo();
    perform_undoredo(*step);
    // The state before the redo goes back to be undone again, named for the step that was redone.
    std::unique_ptr<TextEditorUndoRedoInfo> before = std::move(history->restored());
    if (!before) {
        before = new_undoredo_info(step->kind());
        if (before)
            setup_undoredo(*before);
    }
    if (before) {
        before->setKind(step->kind());
        history->add_undo(std::move(before));
    }
    history->restored() = std::move(step);
    clear_undo_type();
}

} // namespace kodb::text
