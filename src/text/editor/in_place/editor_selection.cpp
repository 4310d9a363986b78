// Positions of the in-place editor as the lines see them, the bounds of words, paragraphs and special runs, what a
// selection holds, and the highlight state that outlives a change of the text. The editor keeps the text as one
// string, so a selection is a pair of positions of it; the lines give those positions their relative form.

#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// The value of the mark that select_by_type looks for, 0 when the character carries none.
std::uint32_t typeMark(const Attr& a, std::int32_t type)
{
    // Placeholders are told apart by the kind bits of their flags, so two of different kinds that
    // touch remain two runs.
    switch (type) {
    case InPlaceEditor::kFieldType: return a.fieldIndex;
    case InPlaceEditor::kCustomType: return a.customIndex;
    case InPlaceEditor::kDimensionType: return a.flags & Attr::kPlaceholderKind;
    default: return 0;
    }
}

} // namespace

// Word bounds

// The bounds of the line that holds the position, followed into the next (or previous) line where the word goes
// on there.
std::int32_t InPlaceEditor::find_end_of_word(std::int32_t position, std::uint32_t flags) const
{
    // A position outside the text is clamped and returned without a search; the end of the text is
    // its own word end.
    const std::int32_t length = text_length();
    if (position < 0 || position >= length)
        return std::clamp(position, 0, length);
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    const auto next = [&](std::size_t l) { return l + 1 < lines.size() ? &lines[l + 1] : nullptr; };
    const TextEditorLocation at = location(position);
    auto l = static_cast<std::size_t>(at.line);
    std::int32_t end = lines[l].find_end_of_word(at.index, flags, next(l));
    while (end < 0) {
        if (++l >= lines.size())
            return length;
        end = lines[l].find_end_of_word(0, flags, next(l));
    }
    // The parameter hides the method of the same name, hence the explicit this.
    return this->position(TextEditorLocation{static_cast<std::int32_t>(l), end});
}

std::int32_t InPlaceEditor::find_beginning_of_word(std::int32_t position, std::uint32_t flags) const
{
    const std::int32_t length = text_length();
    if (length == 0)
        return 0;
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    const auto previous = [&](std::size_t l) { return l > 0 ? &lines[l - 1] : nullptr; };
    // A caret after the last character has no character of its own, so the search starts from the
    // last one. An empty text has returned already, which keeps the upper bound from falling below
    // 0.
    const TextEditorLocation at = location(std::clamp(position, 0, length - 1));
    auto l = static_cast<std::size_t>(at.line);
    std::int32_t start = lines[l].find_beginning_of_word(at.index, flags, previous(l));
    // As in find_end_of_word, a negative result means the word crosses the line's edge; here the
    // search resumes at the end of the line before, and the start of the text ends it.
    while (start < 0) {
        if (l == 0)
            return 0;
        --l;
        start = lines[l].find_beginning_of_word(lines[l].length(), flags, previous(l));
    }
    return this->position(TextEditorLocation{static_cast<std::int32_t>(l), start});
}

void InPlaceEditor::find_end_of_word(std::int32_t position, TextEditorLocation& location, std::uint32_t flags) const
{
    location = this->location(find_end_of_word(position, flags));
}

void InPlaceEditor::find_beginning_of_word(std::int32_t position, TextEditorLocation& location,
                                           std::uint32_t flags) const
{
    location = this->location(find_beginning_of_word(position, flags));
}

void InPlaceEditor::find_beginning_of_paragraph(std::int32_t position, TextEditorLocation& location) const
{
    location = this->location(find_beginning_of_paragraph(std::clamp(position, 0, text_length())));
}

void InPlaceEditor::find_end_of_paragraph(std::int32_t position, TextEditorLocation& location) const
{
    // The paragraph's last line ends after its break: that is the length of the line, not the start of the next.
    std::int32_t end = find_end_of_paragraph(position);
    // The end found is the place of the break, or the end of the text when the paragraph has none;
    // one step more goes past the break.
    if (end < text_length())
        ++end;
    location = TextEditorLocation{TextEditorLocation::kAbsolute, end, true};
    get_relative_indices(&location, 1);
}

// The line that holds the position does the stepping, and its answer is read as an index of that
// same line. With no such line the clamped position comes back unmoved.
std::int32_t InPlaceEditor::move_index(std::int32_t position, std::int32_t steps) const
{
    const TextEditorLocation at = location(std::clamp(position, 0, text_length()));
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    if (at.line < 0 || static_cast<std::size_t>(at.line) >= lines.size())
        return std::clamp(position, 0, text_length());
    const std::int32_t index = lines[static_cast<std::size_t>(at.line)].move_index(at.index, steps);
    return this->position(TextEditorLocation{at.line, index});
}

void InPlaceEditor::move_index(std::int32_t steps)
{
    // The steps are counted from the end of the selection, where the caret stands, even when its
    // start lies elsewhere.
    setCursor(move_index(mImp->selection.end, steps));
}

// Selecting

bool InPlaceEditor::select_word(std::int32_t position, TextEditorSelection& selection, std::uint32_t flags) const
{
    // The end of the text is accepted, and there the last word is selected: in "foo bar", position
    // 7 gives 4 to 7.
    if (position < 0 || position > text_length())
        return false;
    selection = {find_beginning_of_word(position, flags), find_end_of_word(position, flags)};
    return true;
}

bool InPlaceEditor::select_word()
{
    std::int32_t at = mImp->anchor;
    // An anchor at the end of the text takes the character before it. In an empty text this makes
    // the position -1, and the next test returns before anything has changed.
    if (at == text_length())
        --at;
    if (at < 0 || at >= text_length())
        return false;
    // The highlights belong to the old selection, so they come off before it changes. They are
    // drawn again even when nothing was found.
    remove_highlights();
    TextEditorSelection found;
    // The order matters: a field or custom run is tried first and selected whole, where the word
    // search could take just a part of it.
    if (select_field(at, found, true) || select_custom(at, found, true) || select_word(at, found, 0)) {
        mImp->selection = found;
        mImp->caretLine = -1;
        takeCursorAttributes();
        clear_undo_type();
        mImp->dragging = true;
        mImp->selectMode = 1;
    }
    draw_highlights();
    return mImp->dragging;
}

// The break belongs to the selected paragraph. In "ab", a break and "cd", position 1 gives 0 to 3,
// while position 4 gives 3 to 5, as the last paragraph has no break to add.
bool InPlaceEditor::select_paragraph(std::int32_t position, TextEditorSelection& selection) const
{
    if (position < 0 || position > text_length())
        return false;
    std::int32_t to = find_end_of_paragraph(position);
    if (to < text_length())
        ++to;
    selection = {find_beginning_of_paragraph(position), to};
    return true;
}

bool InPlaceEditor::select_paragraph()
{
    std::int32_t at = mImp->anchor;
    // Unlike in select_word, position 0 is kept in an empty text, so the call goes on with an
    // empty paragraph.
    if (at == text_length() && at > 0)
        --at;
    TextEditorSelection found;
    if (!select_paragraph(at, found))
        return false;
    remove_highlights();
    mImp->selection = found;
    mImp->caretLine = -1;
    takeCursorAttributes();
    clear_undo_type();
    mImp->dragging = true;
    mImp->selectMode = 2;
    draw_highlights();
    return mImp->dragging;
}

// Finds the run of characters with the same mark around the position. Returns 0 for no run, 1 when
// the position is nearer to the start and 2 when it is in the middle or nearer to the end. The
// selection is written only when a run is returned.
std::int32_t InPlaceEditor::select_by_type(std::int32_t position, TextEditorSelection& selection, std::int32_t type,
                                           bool allowEmpty) const
{
    if (position < 0 || position >= text_length())
        return 0;
    const std::uint32_t mark = typeMark(mImp->attributes[static_cast<std::size_t>(position)], type);
    if (mark == 0)
        return 0;
    const auto marked = [&](std::int32_t i) {
        return typeMark(mImp->attributes[static_cast<std::size_t>(i)], type) == mark;
    };
    std::int32_t from = position;
    while (from > 0 && marked(from - 1))
        --from;
    // A position on the first character is a caret in front of the run, not inside it, and counts
    // only with allowEmpty.
    if (from == position && !allowEmpty)
        return 0;
    std::int32_t to = position + 1;
    while (to < text_length() && marked(to))
        ++to;
    selection = {from, to};
    // In a run from 10 to 14, position 11 has 1 before it and 3 after it and gives 1; position 12
    // has 2 on both sides and gives 2.
    return position - from < to - position ? 1 : 2;
}

// A stack takes up a single character of the text, so there is no run to search for.
bool InPlaceEditor::select_stack(std::int32_t position, TextEditorSelection& selection) const
{
    if (position < 0 || position >= text_length() ||
        mImp->attributes[static_cast<std::size_t>(position)].stackIndex == 0)
        return false;
    selection = {position, position + 1};
    return true;
}

// A selection may run backwards, with its start after its end; code that does not order it first
// reads it through low() and high().
void InPlaceEditor::order_selection(TextEditorSelection& selection)
{
    if (selection.start > selection.end)
        std::swap(selection.start, selection.end);
}

// The end lies after the whole last line, its break included. The first line is clamped to those
// that exist, while a last one outside them gives an end of 0.
TextEditorSelection InPlaceEditor::linesSelection(std::int32_t first, std::int32_t last) const
{
    const auto lines = static_cast<std::int32_t>(mImp->editor.lines().size());
    const std::int32_t end =
        last >= 0 && last < lines
            ? position(TextEditorLocation{last, mImp->editor.lines()[static_cast<std::size_t>(last)].length()})
            : 0;
    return {position(TextEditorLocation{std::clamp(first, 0, std::max(lines - 1, 0)), 0}), end};
}

// What a selection holds

std::u16string InPlaceEditor::get_selection_text(const TextEditorSelection& selection) const
{
    // Both ends are clamped, so a selection made for a longer text yields what is left of it, or
    // an empty string. Breaks and the mark characters of stacks come along as they are stored.
    const std::int32_t from = std::clamp(selection.low(), 0, text_length());
    const std::int32_t to = std::clamp(selection.high(), 0, text_length());
    return mImp->chars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// The commands are added after those already in the vector, which is not cleared;
// get_selection_lines treats its lines in the same way.
void InPlaceEditor::get_selection_commands(const TextEditorSelection& selection,
                                           std::vector<TextEditorCharCommand>& commands) const
{
    std::vector<TextEditorLine> lines;
    get_selection_lines(selection, lines);
    for (const TextEditorLine& line : lines)
        commands.insert(commands.end(), line.commands.begin(), line.commands.end());
}

void InPlaceEditor::get_selection_lines(const TextEditorSelection& selection, std::vector<TextEditorLine>& lines) const
{
    const std::int32_t from = std::clamp(selection.low(), 0, text_length());
    const std::int32_t to = std::clamp(selection.high(), 0, text_length());
    std::int32_t lineStart = 0;
    for (const TextEditorLine& line : mImp->editor.lines()) {
        const std::int32_t lineEnd = lineStart + line.length();
        const std::int32_t first = std::max(from, lineStart);
        const std::int32_t last = std::min(to, lineEnd);
        if (first < last) {
            TextEditorLine piece;
            piece.paraIndex = line.paraIndex;
            // A piece keeps the ends of its line that it reaches; where the selection cuts the line the piece goes
            // on in the text beside it.
            piece.startStatus = first == lineStart ? line.startStatus : LineStatus::kSoftWrap;
            piece.endStatus = last == lineEnd ? line.endStatus : LineStatus::kSoftWrap;
            // Text and attributes come from the flat arrays, one character at a time, so that each
            // keeps its own looks.
            for (std::int32_t i = first; i < last; ++i)
                piece.append(std::u16string_view(&mImp->chars[static_cast<std::size_t>(i)], 1),
                             mImp->attributes[static_cast<std::size_t>(i)]);
            lines.push_back(std::move(piece));
        }
        lineStart = lineEnd;
    }
}

std::int32_t InPlaceEditor::get_selection_length(const TextEditorSelection& selection) const
{
    // Each end is clamped by itself: in a text of 10 characters, a selection from 8 to 15 has the
    // length 2.
    return std::clamp(selection.high(), 0, text_length()) - std::clamp(selection.low(), 0, text_length());
}

// Locations

void InPlaceEditor::get_absolute_indices(TextEditorLocation* locations, std::int32_t count) const
{
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    for (std::int32_t k = 0; k < count; ++k) {
        TextEditorLocation& location = locations[k];
        // A location that is already absolute is passed over, so a mixed array is fine and a
        // second call changes nothing.
        if (location.isAbsolute())
            continue;
        std::int32_t before = 0;
        for (std::int32_t i = 0; i < location.line && i < static_cast<std::int32_t>(lines.size()); ++i)
            before += lines[static_cast<std::size_t>(i)].length();
        location.index += before;
        // The line number is overwritten last, because the loop above still counts up to it.
        location.line = TextEditorLocation::kAbsolute;
    }
}

void InPlaceEditor::get_relative_indices(TextEditorLocation* locations, std::int32_t count) const
{
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    const auto last = static_cast<std::int32_t>(lines.size()) - 1;
    for (std::int32_t k = 0; k < count; ++k) {
        TextEditorLocation& location = locations[k];
        // A negative index stands for a location that is not set, and it stays that way.
        if (!location.isAbsolute() || location.index < 0)
            continue;
        std::int32_t at = 0;
        bool placed = false;
        for (std::int32_t i = 0; i <= last && !placed; ++i) {
            const std::int32_t end = at + lines[static_cast<std::size_t>(i)].length();
            if (location.index < end || (location.index == end && (i == last || location.keepLineEnd))) {
                location = {i, location.index - at, location.keepLineEnd};
                placed = true;
            }
            at = end;
        }
        if (!placed)
            location = {std::max(last, 0), last >= 0 ? lines[static_cast<std::size_t>(last)].length() : 0,
                        location.keepLineEnd};
    }
}

void InPlaceEditor::get_relative_indices(const TextEditorSelection& selection, TextEditorLocation& start,
                                         TextEditorLocation& end) const
{
    // The end keeps to its line, so a selection of exactly one line ends on that line and not at
    // the start of the next.
    TextEditorLocation ends[2] = {{TextEditorLocation::kAbsolute, selection.start, false},
                                  {TextEditorLocation::kAbsolute, selection.end, true}};
    get_relative_indices(ends, 2);
    start = ends[0];
    end = ends[1];
}

TextEditorSelection InPlaceEditor::get_absolute_indices(const TextEditorLocation& start,
                                                        const TextEditorLocation& end) const
{
    return {get_absolute_index(start), get_absolute_index(end)};
}

std::int32_t InPlaceEditor::get_absolute_index(const TextEditorLocation& location) const
{
    // The conversion writes into its argument, so it works on a copy and the caller's location
    // stays relative.
    TextEditorLocation absolute = location;
    get_absolute_indices(&absolute, 1);
    return absolute.index;
}

// The highlight state

void InPlaceEditor::save_highlight_info(TextEditorHighlightInfo& info) const
{
    // Positions are stored as absolute, since line numbers lose their meaning once the text is
    // laid out again. Start and end are filled in just for a non-empty selection; otherwise the
    // caret alone describes the state.
    info = TextEditorHighlightInfo();
    info.cursor = {TextEditorLocation::kAbsolute, mImp->selection.end, false};
    info.anchor = {TextEditorLocation::kAbsolute, mImp->anchor, true};
    if (!mImp->selection.is_empty()) {
        info.start = {TextEditorLocation::kAbsolute, mImp->selection.start, false};
        info.end = {TextEditorLocation::kAbsolute, mImp->selection.end, true};
    }
}

void InPlaceEditor::restore_highlight_info(const TextEditorHighlightInfo& info)
{
    const auto positionOf = [&](const TextEditorLocation& location) {
        // A negative index means not set and is passed on as -1. Other positions are clamped to
        // the text as it is now, so this has to run after the text has changed.
        return location.index < 0 ? -1 : std::clamp(get_absolute_index(location), 0, text_length());
    };
    const std::int32_t cursor = positionOf(info.cursor);
    const std::int32_t anchor = positionOf(info.anchor);
    const std::int32_t start = positionOf(info.start);
    const std::int32_t end = positionOf(info.end);
    if (anchor >= 0)
        mImp->anchor = anchor;
    // A stored selection goes before the caret, which is used when either end is missing.
    if (start >= 0 && end >= 0)
        set_cur_selection({start, end});
    else if (cursor >= 0)
        set_cur_selection({cursor, cursor});
}

// Call this between saving and restoring, with the replaced range in old positions and delta as
// the new length less the old. Replacing 5 to 8 by 5 characters gives a delta of 2: a caret at 10
// moves to 12, one at 6 goes back to 5.
void InPlaceEditor::adjust_highlight_info(const TextEditorSelection& selection, TextEditorHighlightInfo& info,
                                          std::int32_t delta)
{
    if (delta == 0)
        return;
    const std::int32_t from = selection.low();
    const std::int32_t to = selection.high();
    // What follows the replaced text moves with it; a caret or anchor inside it goes to where it started.
    const auto follow = [&](TextEditorLocation& location, bool toStart) {
        if (location.index < 0)
            return;
        // The test includes the end of the range, so when text is inserted at the caret, where
        // from and to are equal, the caret moves behind it.
        if (location.index >= to)
            location.index += delta;
        else if (toStart && from < location.index)
            location.index = from;
    };
    follow(info.cursor, true);
    follow(info.anchor, true);
    // An end of the selection inside the replaced text stays at its number; restore_highlight_info
    // clamps it if the text has become too short.
    follow(info.start, false);
    follow(info.end, false);
}

} // namespace kodb::text
