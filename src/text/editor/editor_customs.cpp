/*
 * Edits the numbered custom runs and the dimension break of the in-place editor's text, and
 * answers questions about the marks around the caret or selection. A run is not stored as an
 * object: it is a stretch of neighbouring characters whose attributes share one nonzero
 * customIndex, so the queries scan mAttributes. Positions are half-open and live in mSelection,
 * which the editing methods set first, since deletion and insertion work from it. With asCommand
 * set, an edit prepares undo and redraws highlights itself; without it, the caller takes care of
 * both.
 */
#include "text/editor/in_place_editor.h"

#include "text/editor/mtext_reader.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// The value of a character's mark, 0 when it carries none of that kind.
std::uint32_t markValue(const Attr& a, std::uint32_t mark)
{
    // Placeholder kinds are bits in flags, so the result there is a bit pattern to compare, not an
    // index. A symbol code counts only while the override bit is set.
    switch (mark) {
    case InPlaceEditor::kFieldMark: return a.fieldIndex;
    case InPlaceEditor::kStackMark: return a.stackIndex;
    case InPlaceEditor::kCustomMark: return a.customIndex;
    case InPlaceEditor::kPlaceholderMark: return a.flags & Attr::kPlaceholderKind;
    case InPlaceEditor::kSymbolMark: return (a.overrideMask & Attr::kSymbolRun) ? a.symbolCode : 0;
    default: return 0;
    }
}

} // namespace

// Returns the first run of n as a half-open range, or an empty selection when there is none or n
// is 0, the value of unmarked text. With n at positions 4, 5 and 6 the result is {4, 7}.
TextEditorSelection InPlaceEditor::find_custom(std::int32_t n) const
{
    for (std::int32_t i = 0; i < text_length(); ++i)
        if (mAttributes[static_cast<std::size_t>(i)].customIndex == n && n != 0) {
            std::int32_t to = i + 1;
            while (to < text_length() && mAttributes[static_cast<std::size_t>(to)].customIndex == n)
                ++to;
            return {i, to};
        }
    return {};
}

bool InPlaceEditor::select_custom(std::int32_t position)
{
    if (position < 0 || position >= text_length() || mAttributes[static_cast<std::size_t>(position)].customIndex == 0)
        return false;
    clear_undo_type();
    set_cur_selection(specialRunAt(position));
    return true;
}

bool InPlaceEditor::found_previous_custom(std::int32_t n) const
{
    const std::int32_t to = std::min(mSelection.end, text_length());
    for (std::int32_t i = 0; i < to; ++i)
        if (mAttributes[static_cast<std::size_t>(i)].customIndex == n)
            return true;
    return false;
}

bool InPlaceEditor::single_custom_active() const
{
    if (!mEditor.support().dimension || mSelection.is_empty())
        return false;
    // The selection must not be empty here, because high() is exclusive and the last selected
    // character is at high() - 1. A selection of 3 to 7 compares characters 3 and 6.
    const std::uint16_t first = mAttributes[static_cast<std::size_t>(mSelection.low())].customIndex;
    return first != 0 && mAttributes[static_cast<std::size_t>(mSelection.high() - 1)].customIndex == first;
}

bool InPlaceEditor::inserting_in_special(std::uint32_t mask) const
{
    const std::int32_t at = mSelection.is_empty() ? mSelection.end : mSelection.low();
    if (mSelection.is_empty() && at >= text_length())
        return false;
    if (at <= 0 || at >= text_length())
        return false;
    const Attr& before = mAttributes[static_cast<std::size_t>(at - 1)];
    const Attr& after = mAttributes[static_cast<std::size_t>(at)];
    // Equal nonzero values on both sides mean the position splits a unit. For a run at 5 to 8,
    // position 6 lies inside, while 5 and 8 are its edges and still accept text.
    for (const std::uint32_t mark : {kFieldMark, kStackMark, kCustomMark, kPlaceholderMark})
        if ((mask & mark) && markValue(before, mark) != 0 && markValue(before, mark) == markValue(after, mark))
            return true;
    return false;
}

bool InPlaceEditor::selection_contains_specials(std::uint32_t mask) const
{
    for (std::int32_t i = mSelection.low(); i < mSelection.high(); ++i)
        for (const std::uint32_t mark : {kFieldMark, kStackMark, kSymbolMark, kCustomMark, kPlaceholderMark})
            if ((mask & mark) && markValue(mAttributes[static_cast<std::size_t>(i)], mark) != 0)
                return true;
    return false;
}

bool InPlaceEditor::insert_custom(std::int32_t n, bool asCommand)
{
    // Tested before undo and deletion, so a refused call leaves the text untouched.
    if (n <= 0 || inserting_in_special(kUnitMarks))
        return false;
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kInsertCustom, false);
    }
    delete_selection();
    // The string is read as contents in the look of the caret, without the marks of what stands around it.
    TextEditor scratch{TextEditor::Support{}};
    Attr look = mCursorAttributes;
    look.clear_special(Attr::kSpecial);
    scratch.set_initial_char_attributes(look);
    read_mtext(scratch, custom_string(n));
    std::u16string chars;
    std::vector<Attr> attributes;
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            const char16_t c = line.chars[static_cast<std::size_t>(i)];
            // A custom string is one run of text: breaks, stacks and fields of its contents are not kept.
            if (marks::isBreak(c) || c == marks::kStack)
                continue;
            Attr a = line.char_attributes(i);
            a.clear_special(Attr::kSpecial);
            // The colour index belongs to the scratch editor's table and has to be translated into
            // one of mEditor before the attributes are moved over.
            a.colorIndex = static_cast<std::uint16_t>(mEditor.color_index_from_color(
                scratch.color_from_index(a.colorIndex).color, scratch.color_from_index(a.colorIndex).tarnIndex));
            a.customIndex = static_cast<std::uint16_t>(n);
            a.overrideMask |= Attr::kCustomRun;
            chars += c;
            attributes.push_back(a);
        }
    const std::int32_t at = mSelection.end;
    if (!chars.empty())
        replace(at, at, chars, attributes);
    mSelection = {at + static_cast<std::int32_t>(chars.size()), at + static_cast<std::int32_t>(chars.size())};
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
    // Tells whether characters were inserted. An entry that yields none gives false, though the
    // selected text has been deleted by then.
    return !chars.empty();
}

bool InPlaceEditor::remove_custom(std::int32_t n, bool asCommand)
{
    const TextEditorSelection run = find_custom(n);
    if (run.is_empty())
        return false;
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kRemoveCustom, false);
    }
    const std::int32_t caret = mSelection.end;
    mSelection = {run.low(), run.low()};
    replace(run.low(), run.high(), {}, {});
    // The caret keeps its place in the text that stays.
    const std::int32_t length = run.high() - run.low();
    // For a run at 5 to 8, a caret at 10 moves to 7, one at 6 falls back to 5, and one at 2 stays.
    const std::int32_t kept = caret >= run.high() ? caret - length : std::min(caret, run.low());
    mSelection = {kept, kept};
    takeCursorAttributes();
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
    return true;
}

bool InPlaceEditor::found_previous_dimbreak() const
{
    const std::int32_t to = std::min(mSelection.end, text_length());
    return std::find(mChars.begin(), mChars.begin() + to, marks::kDimensionBreak) != mChars.begin() + to;
}

// Checks neither dimension support nor an earlier break; auto_mtext_dimbreak does both before
// calling.
void InPlaceEditor::insert_dimbreak(bool asCommand)
{
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kInsertDimensionBreak, false);
    }
    delete_selection();
    const std::int32_t at = mSelection.end;
    Attr a = mCursorAttributes;
    // Without this the break could carry the caret's customIndex and count as part of that run.
    a.clear_special(Attr::kSpecial);
    const char16_t mark = marks::kDimensionBreak;
    // The break ends its line: the caret goes to the start of the next.
    replace(at, at, std::u16string_view(&mark, 1), {a});
    mSelection = {at + 1, at + 1};
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
}

// Turns a typed \X or \x just before the caret into a dimension break, provided both characters
// are unmarked and no break precedes them.
bool InPlaceEditor::auto_mtext_dimbreak()
{
    const std::int32_t caret = mSelection.end;
    if (!mEditor.support().dimension || !mSelection.is_empty() || caret < 2)
        return false;
    const auto plain = [&](std::int32_t i) {
        return !mAttributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial);
    };
    const char16_t x = mChars[static_cast<std::size_t>(caret - 1)];
    if ((x != u'X' && x != u'x') || mChars[static_cast<std::size_t>(caret - 2)] != u'\\' || !plain(caret - 1) ||
        !plain(caret - 2))
        return false;
    // found_previous_dimbreak searches up to the selection's end, so the selection is moved before
    // the backslash for the question and then put back.
    mSelection = {caret - 2, caret - 2};
    const bool earlier = found_previous_dimbreak();
    mSelection = {caret, caret};
    if (earlier)
        return false;
    prepare_undo(UndoKind::kAutoDimensionBreak, false);
    // Selecting the two characters lets insert_dimbreak delete them. With the caret at 7,
    // characters 5 and 6 give way to a break at 5 and the caret ends at 6. The undo step is
    // already prepared, hence the false.
    mSelection = {caret - 2, caret};
    insert_dimbreak(false);
    return true;
}

void InPlaceEditor::cleanup_components(std::int32_t what)
{
    if (what == 0 || !mEditor.support().dimension || !custom_support())
        return;
    if (!(what & 8))
        return;
    // Every custom run of the host's entries takes the host's current string; the selection moves with the text.
    const bool recording = mRecording;
    mRecording = false;
    for (std::int32_t i = 0; i < custom_count(); ++i) {
        const std::int32_t n = custom_entry(i).index;
        // Looked up afresh for each entry, because earlier replacements may have shifted the text.
        const TextEditorSelection run = find_custom(n);
        if (n <= 0 || run.is_empty())
            continue;
        const TextEditorSelection kept = mSelection;
        const std::int32_t before = text_length();
        mSelection = run;
        static_cast<void>(insert_custom(n, false));
        const std::int32_t delta = text_length() - before;
        // If a run at 4 to 9 becomes three characters, delta is -2: position 12 maps to 10, 6 to
        // the run's start at 4, and 2 stays.
        const auto moved = [&](std::int32_t p) { return p >= run.high() ? p + delta : std::min(p, run.low()); };
        mSelection = {moved(kept.start), moved(kept.end)};
    }
    mRecording = recording;
}

} // namespace kodb::text
