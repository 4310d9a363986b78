#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

namespace kodb::text {

std::int32_t InPlaceEditor::move_cursor(Key key, bool extend, bool control)
{
    clear_undo_type();
    const std::int32_t line = caretLineOf(mImp->selection.end);
    CaretMove move{mImp->selection.end};
    switch (key) {
    case Key::kLeft: stepLeft(move, line, extend); break;
    case Key::kRight: stepRight(move, line, extend); break;
    case Key::kPageUp:
    case Key::kPageDown: stepPage(move, line, key == Key::kPageUp, extend, control); break;
    case Key::kWordLeft: move.position = stepWord(move.position, -1); break;
    case Key::kWordRight: move.position = stepWord(move.position, 1); break;
    case Key::kHome:
    case Key::kEnd: stepToLineEnd(move, line, key == Key::kEnd, extend, control); break;
    case Key::kUp:
    case Key::kDown:
        if (control) {
            if (line >= 0)
                move.position = paragraphStep(move.position, line, key == Key::kDown, extend);
        } else {
            stepLine(move, line, key == Key::kUp, extend);
        }
        break;
    }
    // A caret that would leave the text stays where it is shown.
    if (move.status != kStayed && move.line < 0)
        move.line = line;
    set_cur_selection({extend ? mImp->selection.start : move.position, move.position});
    mImp->caretLine = move.line;
    return move.status;
}

bool InPlaceEditor::wrappedLineEnd(std::int32_t line, std::int32_t position) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 0 || line + 1 >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& l = lines[static_cast<std::size_t>(line)];
    return l.endStatus == LineStatus::kSoftWrap && position == lineStart(l.source) + l.to;
}

void InPlaceEditor::stepLeft(CaretMove& move, std::int32_t line, bool extend)
{
    const std::int32_t p = move.position;
    if (p == 0 && mImp->selection.is_empty() && !extend)
        move.status = kBeforeStart;
    // From the start of a line that a wrap began, the caret goes to the end of the line before: the same place in
    // the text.
    if (!extend && mImp->selection.is_empty() && line > 0 && line == laidLineOf(p) && wrappedLineEnd(line - 1, p)) {
        move.line = line - 1;
        return;
    }
    move.position = !extend && !mImp->selection.is_empty() ? mImp->selection.low() : stepCluster(p, -1);
}

void InPlaceEditor::stepRight(CaretMove& move, std::int32_t line, bool extend)
{
    const std::int32_t p = move.position;
    if (p == text_length() && mImp->selection.is_empty() && !extend)
        move.status = kPastEnd;
    // From the end of a wrapped line the caret goes to the start of the next one.
    if (!extend && mImp->selection.is_empty() && line != laidLineOf(p))
        return;
    if (!extend && !mImp->selection.is_empty()) {
        move.position = mImp->selection.high();
        return;
    }
    move.position = stepCluster(p, 1);
    // A step onto a wrapped line's end stays on that line; the next step goes over to the next one.
    if (wrappedLineEnd(line, move.position))
        move.line = line;
}

void InPlaceEditor::stepPage(CaretMove& move, std::int32_t line, bool up, bool extend, bool control)
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 0)
        return;
    // A page along the text's y direction from the caret (against x in vertical text): the first line of the
    // caret's column that the moved point comes near, walking away from the caret's line.
    const KoGePoint3d caret = caretPoint();
    const KoGeVector3d step = mImp->layout->editor().vertical()
                                  ? mImp->layout->xAxis() * (up ? -page_size() : page_size())
                                  : mImp->layout->yAxis() * (up ? page_size() : -page_size());
    // The walk keeps to the column of the first line it tries, which may be the next or the previous one.
    const std::int32_t first = line + (up ? -1 : 1);
    if (first < 0 || first >= static_cast<std::int32_t>(lines.size()))
        return;
    const std::int32_t column = lines[static_cast<std::size_t>(first)].container;
    const KoGePoint3d at = columnShifted(caret + step, line, first);
    for (std::int32_t i = first; i >= 0 && i < static_cast<std::int32_t>(lines.size()); i += up ? -1 : 1) {
        if (lines[static_cast<std::size_t>(i)].container != column)
            return;
        const TextEditorLinePick pick = pick_char(i, at, kPickNear);
        if (pick.hit()) {
            // With control the start of the line reached going up, its end going down.
            const LaidLine& reached = lines[static_cast<std::size_t>(i)];
            const std::int32_t base = lineStart(reached.source);
            const std::int32_t index = !control ? pick.index : up ? base + reached.from : base + reached.to;
            move.position = endRule(reached, index, extend);
            if (wrappedLineEnd(i, move.position))
                move.line = i;
            return;
        }
    }
}

void InPlaceEditor::stepToLineEnd(CaretMove& move, std::int32_t line, bool end, bool extend, bool control)
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 0)
        return;
    // With control the first or the last line of the text.
    const std::size_t at = !control ? static_cast<std::size_t>(line) : !end ? 0 : lines.size() - 1;
    const LaidLine& l = lines[at];
    const std::int32_t base = lineStart(l.source);
    if (!end || l.to == l.from)
        move.position = base + l.from;
    else
        move.position = endRule(l, base + l.to, extend);
    if (end && wrappedLineEnd(static_cast<std::int32_t>(at), move.position))
        move.line = static_cast<std::int32_t>(at);
}

void InPlaceEditor::stepLine(CaretMove& move, std::int32_t line, bool up, bool extend)
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    const std::int32_t target = line + (up ? -1 : 1);
    if (line < 0 || target < 0 || target >= static_cast<std::int32_t>(lines.size())) {
        if (!extend)
            move.status = up ? kAboveFirst : kBelowLast;
        else
            move.position = up ? 0 : text_length();
        return;
    }
    // The neighbouring line picked at the caret, reaching out beside it as far as the pick size.
    const LaidLine& t = lines[static_cast<std::size_t>(target)];
    KoGePoint3d caret = caretPoint();
    if (mImp->layout->editor().vertical()) {
        // Across vertical lines the point goes onto the neighbour's room.
        const KoGeVector3d along = caret - mImp->layout->world(0, 0);
        caret = mImp->layout->world(t.drawPos.x, along.dotProduct(mImp->layout->yAxis()));
    }
    move.position = endRule(t, pick_char(target, columnShifted(caret, line, target), kPickAcross).index, extend);
    if (wrappedLineEnd(target, move.position) || textStartAfterLabel(target, move.position))
        move.line = target;
}

KoGePoint3d InPlaceEditor::columnShifted(const KoGePoint3d& point, std::int32_t from, std::int32_t to) const
{
    // A point taken to a line of another column keeps its place relative to the column.
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    const std::vector<TextEditorContainer>& columns = mImp->layout->layout().containers();
    const std::int32_t a = lines[static_cast<std::size_t>(from)].container;
    const std::int32_t b = lines[static_cast<std::size_t>(to)].container;
    if (a == b)
        return point;
    const double s = mImp->layout->editor().global_scale();
    const KoGePoint2d& oa = columns[static_cast<std::size_t>(a)].offset;
    const KoGePoint2d& ob = columns[static_cast<std::size_t>(b)].offset;
    return point + mImp->layout->xAxis() * ((ob.x - oa.x) * s) + mImp->layout->yAxis() * ((ob.y - oa.y) * s);
}

std::int32_t InPlaceEditor::paragraphStep(std::int32_t p, std::int32_t line, bool down, bool extend) const
{
    const auto ends = [this](std::int32_t i) {
        const char16_t c = mImp->chars[static_cast<std::size_t>(i)];
        return c == marks::kParagraphEnd || c == marks::kColumnBreak;
    };
    if (!down) {
        // From a line's start the paragraph before is meant: the search starts in the line above.
        const LaidLine& l = mImp->layout->layout().lines()[static_cast<std::size_t>(line)];
        std::int32_t from = p;
        if (p == lineStart(l.source) + l.from) {
            if (line == 0)
                return p;
            from = p - 1;
        }
        while (from > 0 && !ends(from - 1))
            --from;
        return from;
    }
    // The end of the paragraph, before its break; without shift on to the start of the next line.
    std::int32_t to = p;
    while (to < text_length() && !ends(to))
        ++to;
    return !extend && to < text_length() ? to + 1 : to;
}

bool InPlaceEditor::verticalText() const
{
    return mImp->layout->editor().vertical() ||
           TextEditor::font_from_index(mImp->editor.initial_char_attributes().fontIndex).vertical_TTF();
}

std::uint32_t InPlaceEditor::remap_special_key(std::uint32_t key) const
{
    if (!verticalText())
        return key;
    const bool outline = TextEditor::font_from_index(mImp->editor.initial_char_attributes().fontIndex).vertical_TTF();
    switch (key) {
    case kUpKey: return kLeftKey;
    case kDownKey: return kRightKey;
    case kLeftKey: return outline ? kDownKey : kUpKey;
    case kRightKey: return outline ? kUpKey : kDownKey;
    default: return key;
    }
}

void InPlaceEditor::deleteKey(bool backspace, bool control)
{
    if (backspace ? !can_backspace() : !can_delete())
        return;
    remove_highlights();
    prepare_undo(backspace ? UndoKind::kBackspace : UndoKind::kDelete, !control);
    // With control the selection runs on to the end of the word, or back to its start.
    if (control)
        mImp->selection = backspace ? TextEditorSelection{mImp->selection.high(), stepWord(mImp->selection.low(), -1)}
                                    : TextEditorSelection{mImp->selection.low(), stepWord(mImp->selection.high(), 1)};
    // Taking a selection of everything, or Delete in an empty text, leaves no paragraph values behind. Backspace in
    // an empty text takes only the numbering, as at any paragraph's start, and leaves the other values.
    const bool all = everything_selected() && (!backspace || !mImp->selection.is_empty());
    // The step is recorded here: the deletion itself joins it.
    const bool recording = mImp->recording;
    mImp->recording = false;
    delete_char(backspace);
    mImp->recording = recording;
    if (all && mImp->chars.empty() && mImp->editor.lines().back().paraIndex != 0) {
        mImp->editor.lines().back().paraIndex = 0;
        relayout();
    }
    draw_highlights();
}

std::int32_t InPlaceEditor::special_char(std::uint32_t key, bool shift, bool control)
{
    switch (key) {
    case kBackspaceKey:
    case kDeleteKey: {
        // A key that can delete nothing does nothing at all.
        const bool acts = key == kBackspaceKey ? can_backspace() : can_delete();
        deleteKey(key == kBackspaceKey, control);
        if (acts)
            scroll_cursor();
        return kStayed;
    }
    default: break;
    }
    remove_highlights();
    if (key < kPageUpKey || key > kDownKey) {
        draw_highlights();
        scroll_cursor();
        return kStayed;
    }
    mImp->selectMode = 0;
    static constexpr Key kMoves[] = {Key::kPageUp, Key::kPageDown, Key::kEnd,   Key::kHome,
                                     Key::kLeft,   Key::kUp,       Key::kRight, Key::kDown};
    const std::uint32_t mapped = remap_special_key(key);
    Key move = kMoves[mapped - kPageUpKey];
    if (control && (move == Key::kLeft || move == Key::kRight))
        move = move == Key::kLeft ? Key::kWordLeft : Key::kWordRight;
    // Without shift, a key that moves by lines leaves a selection from its edge: up, home and page up from its
    // start, the others from its end. The arrows across a line already land on the edge.
    if (!shift && !mImp->selection.is_empty() &&
        (move == Key::kUp || move == Key::kDown || move == Key::kHome || move == Key::kEnd || move == Key::kPageUp ||
         move == Key::kPageDown)) {
        const bool back = move == Key::kUp || move == Key::kHome || move == Key::kPageUp;
        const std::int32_t edge = back ? mImp->selection.low() : mImp->selection.high();
        mImp->selection = {edge, edge};
        mImp->caretLine = -1;
    }
    const std::int32_t status = move_cursor(move, shift, control);
    if (status != kStayed && exit_with_cursor(status)) {
        draw_highlights();
        return status;
    }
    // The caret never stands inside a field: it goes to the field's start moving back, to its end moving on.
    const TextEditorSelection run = specialRunAt(mImp->selection.end);
    if (!run.is_empty() && mImp->selection.end > run.low() && mImp->selection.end < run.high()) {
        const bool back = move == Key::kLeft || move == Key::kWordLeft || move == Key::kUp || move == Key::kHome ||
                          move == Key::kPageUp;
        const std::int32_t edge = back ? run.low() : run.high();
        set_cur_selection({shift ? mImp->selection.start : edge, edge});
    }
    draw_highlights();
    scroll_cursor();
    return status;
}

} // namespace kodb::text
