#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_writer.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

} // namespace

bool InPlaceEditor::start_pick(const KoGePoint3d& point, bool shift)
{
    // The selection grows from its anchor to the point, by words or paragraphs when it was made so.
    if (shift && !mImp->selection.is_empty()) {
        KoGePoint3d moved = point;
        if (extendDrag(moved, true) == kSelectionChanged)
            shiftClicked(point);
        return true;
    }
    // A press picks within the lines; in a text of columns also beside them within the columns.
    std::int32_t line = -1;
    TextEditorLinePick pick;
    const std::int32_t at = multipleColumns() ? pickPosition(point, {kPickCaret, kPickCharacter}, &line, &pick)
                                              : pickPosition(point, {kPickCaret}, &line, &pick);
    if (at < 0) {
        draw_highlights();
        return handle_mispick(point);
    }
    // The character pressed on: the one before the caret stop for its second half, none before the line or past
    // its end (where the next line's first character stands after a wrap).
    std::int32_t character = at;
    if (pick.kind == TextEditorLinePick::kSecondHalf) {
        const LaidLine& l = mImp->layout->layout().lines()[static_cast<std::size_t>(line)];
        character = std::max(lineStart(l.source) + l.from, stepCluster(at, -1));
    } else if (pick.kind == TextEditorLinePick::kLeading || pick.kind == TextEditorLinePick::kPastEnd) {
        character = -1;
    }
    clear_undo_type();
    // A field, custom run or stack pressed on is taken whole.
    const TextEditorSelection run = character < 0 ? TextEditorSelection{at, at} : specialRunAt(character);
    if (shift) {
        // The caret grows into a selection: to the point, or over the whole run pressed on.
        mImp->dragging = false;
        const std::int32_t old = mImp->selection.end;
        if (run.is_empty()) {
            mImp->anchor = old;
            set_cur_selection({old, at});
            mImp->caretLine = line;
            return true;
        }
        const TextEditorSelection joined = combine_selection(mImp->selection, run);
        set_cur_selection(old == joined.low() ? joined : TextEditorSelection{joined.high(), joined.low()});
        return true;
    }
    mImp->selectMode = 0;
    mImp->dragging = true;
    mImp->pick = at;
    if (pick_selection(point)) {
        mImp->dragDrop = true;
        mImp->dropMoved = false;
        mImp->drop = adjust_location(at);
        showArrowPointer();
        return true;
    }
    mImp->anchor = at;
    set_cur_selection(run.is_empty() ? TextEditorSelection{at, at} : run);
    // A press past a wrapped line's end leaves the caret on that line.
    if (run.is_empty())
        mImp->caretLine = line;
    return true;
}

TextEditorSelection InPlaceEditor::specialRunAt(std::int32_t position) const
{
    if (position < 0 || position >= text_length())
        return {position, position};
    const Attr& a = mImp->attributes[static_cast<std::size_t>(position)];
    if (a.stackIndex != 0 && a.fieldIndex == 0 && a.customIndex == 0)
        return {position, position + 1};
    // A field, else a custom run: the characters around that carry the same index.
    const bool field = a.fieldIndex != 0;
    if (!field && a.customIndex == 0)
        return {position, position};
    const auto same = [&](std::int32_t i) {
        const Attr& b = mImp->attributes[static_cast<std::size_t>(i)];
        return field ? b.fieldIndex == a.fieldIndex : b.customIndex == a.customIndex;
    };
    std::int32_t from = position, to = position + 1;
    while (from > 0 && same(from - 1))
        --from;
    while (to < text_length() && same(to))
        ++to;
    return {from, to};
}

void InPlaceEditor::doubleClick(const KoGePoint3d& point)
{
    // A field or a custom run under the point is taken whole; anywhere else the word.
    TextEditorSelection word = fieldOrCustomRunAt(characterUnder(point));
    if (word.is_empty() && !pick_word(point, word))
        return;
    remove_highlights();
    mImp->anchor = word.low();
    set_cur_selection(word);
    clear_undo_type();
    mImp->dragging = true;
    mImp->selectMode = 1;
    draw_highlights();
}

std::int32_t InPlaceEditor::characterUnder(const KoGePoint3d& point)
{
    const std::int32_t count = static_cast<std::int32_t>(mImp->layout->layout().lines().size());
    for (const std::int32_t mode : characterPickModes())
        for (std::int32_t i = 0; i < count; ++i) {
            const TextEditorLinePick pick = pick_char(i, point, mode);
            if (pick.hit() && pick.kind != TextEditorLinePick::kLeading && pick.kind != TextEditorLinePick::kPastEnd)
                return pickedCharacter(i, pick);
        }
    return -1;
}

TextEditorSelection InPlaceEditor::fieldOrCustomRunAt(std::int32_t position) const
{
    if (position < 0 || position >= text_length())
        return {};
    const Attr& a = mImp->attributes[static_cast<std::size_t>(position)];
    if (a.fieldIndex == 0 && a.customIndex == 0)
        return {};
    return specialRunAt(position);
}

void InPlaceEditor::tripleClick(const KoGePoint3d& point)
{
    const std::int32_t at =
        multipleColumns() ? pickPosition(point, {kPickCaret, kPickCharacter}) : pickPosition(point, {kPickCaret});
    if (at < 0)
        return;
    mImp->anchor = at;
    select_paragraph(mImp->anchor);
    mImp->dragging = true;
    mImp->selectMode = 2;
}

void InPlaceEditor::continue_drag(const KoGePoint3d& point)
{
    KoGePoint3d moved = point;
    static_cast<void>(extendDrag(moved, false));
}

std::int32_t InPlaceEditor::continue_drag(KoGePoint3d& point, bool force)
{
    return extendDrag(point, force);
}

std::int32_t InPlaceEditor::adjust_location(std::int32_t position) const
{
    // A position inside a field or custom run goes to the nearer of its ends; none lies past the text.
    position = std::clamp(position, 0, text_length());
    const TextEditorSelection run = specialRunAt(position);
    if (run.is_empty() || position <= run.low())
        return position;
    return position - run.low() < run.high() - position ? run.low() : run.high();
}

TextEditorSelection InPlaceEditor::dragRangeAt(std::int32_t position, bool byWords)
{
    // A field, custom run or stack is taken whole; by words the word; else the place itself.
    const TextEditorSelection run = specialRunAt(position);
    if (!run.is_empty())
        return run;
    if (byWords) {
        const TextEditorSelection kept = mImp->selection;
        const bool found = select_word(std::min(position, std::max(text_length() - 1, 0)));
        const TextEditorSelection word = mImp->selection;
        mImp->selection = kept;
        return found ? word : TextEditorSelection{-1, -1};
    }
    return {position, position};
}

std::int32_t InPlaceEditor::extendDrag(KoGePoint3d& point, bool force)
{
    if (!mImp->dragging && !force)
        return kNotDragging;
    const std::int32_t at = hitTest(point);
    if (at < 0)
        return kSelectionKept;
    // The mouse stands where the caret would.
    point = cursor_position(at);
    if (mImp->dragDrop) {
        const std::int32_t drop = adjust_location(at);
        if (drop != mImp->drop) {
            mImp->drop = drop;
            mImp->dropMoved = true;
            dropPositionChanged(drop);
        }
        return kSelectionKept;
    }
    TextEditorSelection wanted;
    if (mImp->selectMode == 2) {
        select_paragraph(mImp->anchor);
        const TextEditorSelection first = mImp->selection;
        select_paragraph(at);
        const TextEditorSelection second = mImp->selection;
        wanted = {std::min(first.low(), second.low()), std::max(first.high(), second.high())};
    } else {
        const TextEditorSelection first = dragRangeAt(mImp->anchor, mImp->selectMode == 1);
        const TextEditorSelection second = dragRangeAt(at, mImp->selectMode == 1);
        if (first.start < 0 || second.start < 0)
            return kSelectionKept;
        // From the anchor's range to the point's, in the direction the mouse went.
        wanted = at >= mImp->anchor ? TextEditorSelection{first.low(), second.high()}
                                    : TextEditorSelection{first.high(), second.low()};
    }
    if (wanted.low() == mImp->selection.low() && wanted.high() == mImp->selection.high())
        return kSelectionKept;
    set_cur_selection(wanted);
    return kSelectionChanged;
}

void InPlaceEditor::cancel_drag(bool drop, bool copyInstead)
{
    mImp->dragging = false;
    if (!mImp->dragDrop)
        return;
    mImp->dragDrop = false;
    if (!mImp->dropMoved) {
        // A click inside the selection without dragging leaves the caret there, or picks the special run there.
        const TextEditorSelection run = specialRunAt(mImp->pick);
        if (!run.is_empty()) {
            set_cur_selection(run);
        } else {
            mImp->anchor = mImp->pick;
            setCursor(mImp->pick);
        }
        return;
    }
    if (!drop || pick_selection(mImp->drop))
        return;
    remove_highlights();
    prepare_undo(UndoKind::kDragMove, false);
    const std::int32_t to = mImp->selection.high();
    // The text goes as a paste of it would come: its paragraphs' values, list items and special runs with it.
    TextEditor part{TextEditor::Support{}};
    selectionLines(part);
    const bool singleLine = mImp->editor.support().singleLine;
    const std::u16string text =
        singleLine ? write_unicode_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine)
                   : write_mtext(part, 4, TextEditorOutputState::kClipboard);
    std::int32_t at = mImp->drop;
    if (!copyInstead) {
        // The text leaves as a deletion of it would: a paragraph whose end goes takes the values of the one the
        // selection ended in. Moving forward, the text lands where the mouse was released, after the text that left.
        const std::int32_t length = text_length();
        static_cast<void>(delete_selection());
        if (at > to)
            at -= length - text_length();
    }
    mImp->selection = {at, at};
    // The drop is one step of the history with the move: the paste, not interactive, records none of its own.
    static_cast<void>(insert_text(
        UndoKind::kDropInsert, singleLine ? ClipboardForm::kSingleLine : ClipboardForm::kMTextVersion2, text, false));
    mImp->selection = {at, mImp->selection.end};
    draw_highlights();
}

} // namespace kodb::text
