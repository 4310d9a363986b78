/*
 * Keeps dimension placeholders, custom strings and dimension breaks as marked runs inside the
 * in-place editor's flat text, where chars and attributes run in parallel, one entry per
 * character. Finders return half-open ranges, empty when there is no match. Insertions and typed
 * shortcuts edit that text through replace() and set the selection themselves. Commands save undo
 * state before their first change. The cleanup methods then settle which runs may stay, with kind
 * 1, the measurement, decided before kind 2, the alternate value. They turn mImp->recording off
 * while they edit and put its former value back.
 */
#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_reader.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// The value of a character's mark, 0 when it carries none of that kind.
std::uint32_t markValue(const Attr& a, std::uint32_t mark)
{
    // The placeholder value stays unshifted, so kind 1 gives 16 and kind 2 gives 32. Callers here
    // only test a value for zero or compare two values of the same mark, so the scale does not
    // matter. A symbol code counts only while its override bit is set.
    switch (mark) {
    case InPlaceEditor::kFieldMark: return a.fieldIndex;
    case InPlaceEditor::kStackMark: return a.stackIndex;
    case InPlaceEditor::kCustomMark: return a.customIndex;
    case InPlaceEditor::kPlaceholderMark: return a.flags & Attr::kPlaceholderKind;
    case InPlaceEditor::kSymbolMark: return (a.overrideMask & Attr::kSymbolRun) ? a.symbolCode : 0;
    default: return 0;
    }
}

std::int32_t kindOf(const Attr& a)
{
    // The kind sits in the flag bits from bit 4 up: flags 0x20 give 32 >> 4 = 2. A character
    // outside a placeholder run gives 0, which is why searches must exclude kind 0.
    return (a.flags & Attr::kPlaceholderKind) >> 4;
}

} // namespace

TextEditorSelection InPlaceEditor::find_dimension(std::int32_t kind) const
{
    // Takes the first character of the kind and extends over its neighbours of the same kind, so
    // two runs of one kind that touch come back as one range. Values held inside a stack are not
    // seen here; find_dimension_in_stack() looks for those.
    for (std::int32_t i = 0; i < text_length(); ++i)
        if (kindOf(mImp->attributes[static_cast<std::size_t>(i)]) == kind && kind != 0) {
            std::int32_t to = i + 1;
            while (to < text_length() && kindOf(mImp->attributes[static_cast<std::size_t>(to)]) == kind)
                ++to;
            return {i, to};
        }
    return {};
}

TextEditorSelection InPlaceEditor::find_dimension_in_stack(std::int32_t kind) const
{
    // A stack occupies one mark character in the flat text, so the result is one character wide:
    // the stack that holds the dimension, not the dimension's place within it.
    for (std::int32_t i = 0; i < text_length(); ++i) {
        const Attr& a = mImp->attributes[static_cast<std::size_t>(i)];
        if (mImp->chars[static_cast<std::size_t>(i)] == marks::kStack && a.stackIndex != 0 &&
            mImp->editor.stack_from_index(a.stackIndex).has_dimension(kind))
            return {i, i + 1};
    }
    return {};
}

TextEditorSelection InPlaceEditor::find_dimension_placeholder(std::int32_t kind) const
{
    const std::size_t at = mImp->chars.find(TextEditor::dimension_placeholder(kind));
    if (at == std::u16string::npos)
        return {};
    // Placeholder text counts as plain only if neither of its two characters belongs to a field, a
    // custom run or a placeholder run. One such mark on either character gives an empty result.
    for (std::size_t k = at; k < at + 2; ++k)
        for (const std::uint32_t mark : {kFieldMark, kCustomMark, kPlaceholderMark})
            if (markValue(mImp->attributes[k], mark) != 0)
                return {};
    return {static_cast<std::int32_t>(at), static_cast<std::int32_t>(at) + 2};
}

bool InPlaceEditor::found_previous_dimension(std::int32_t kind) const
{
    // Looks only at what lies before the end of the selection, inside stacks as well. A caller
    // that wants to ask about another position moves the selection there first, as
    // auto_mtext_dimension() does.
    const std::int32_t to = std::min(mImp->selection.end, text_length());
    for (std::int32_t i = 0; i < to; ++i) {
        const Attr& a = mImp->attributes[static_cast<std::size_t>(i)];
        if (kindOf(a) == kind || (a.stackIndex != 0 && mImp->editor.stack_from_index(a.stackIndex).has_dimension(kind)))
            return true;
    }
    return false;
}

// Builds the characters and attributes a placeholder run should have and leaves the edited text
// alone. makeDimensionRun() puts the result in, and cleanupDimensions() also uses it to compare an
// existing run with what it should contain. Both output arguments are cleared first, and they end
// up equal in length.
void InPlaceEditor::dimensionRun(std::int32_t kind, const Attr& look, std::u16string& chars,
                                 std::vector<Attr>& attributes)
{
    // As reading the placeholder makes it: its value read as contents in the look where it stood, or, without a
    // value, one mark that holds the look.
    Attr base = look;
    base.clear_special(Attr::kSpecial);
    base.overrideMask = 0;
    chars.clear();
    attributes.clear();
    const std::u16string& value = mImp->editor.dimension_string(kind);
    if (value.empty()) {
        chars = std::u16string(1, marks::kPlaceholder);
        attributes.push_back(base);
    } else {
        TextEditor scratch{TextEditor::Support{}};
        scratch.setInitialCharAttributes(base);
        read_mtext(scratch, value);
        for (const TextEditorLine& line : scratch.lines())
            for (std::int32_t i = 0; i < line.length(); ++i) {
                Attr a = line.char_attributes(i);
                // Stack and colour indices from the scratch editor refer to its own tables. They
                // must be translated to this editor's tables before the attributes are used here,
                // or they would select unrelated stacks and colours.
                if (a.stackIndex != 0)
                    a.stackIndex = static_cast<std::uint16_t>(
                        mImp->editor.stack_index_from_stack(scratch.stack_from_index(a.stackIndex)));
                a.colorIndex = static_cast<std::uint16_t>(mImp->editor.color_index_from_color(
                    scratch.color_from_index(a.colorIndex).color, scratch.color_from_index(a.colorIndex).tarnIndex));
                chars += line.chars[static_cast<std::size_t>(i)];
                attributes.push_back(a);
            }
    }
    for (Attr& a : attributes) {
        // The kind is written twice, as flag bits and as the custom index, because some methods
        // search by one and some by the other. For kind 2 the flags gain 0x20 and customIndex
        // becomes 2.
        a.flags = static_cast<std::uint8_t>((a.flags & ~Attr::kPlaceholderKind) | (kind << 4));
        a.customIndex = static_cast<std::uint16_t>(kind);
    }
}

// Turns the two characters at from into the run of the kind. The caller must have checked that the
// placeholder text stands there, since two characters are replaced whatever they are. Their look
// is stored with the editor so that dropDimensionRun() can give it back to the text later.
void InPlaceEditor::makeDimensionRun(std::int32_t from, std::int32_t kind)
{
    Attr look = mImp->attributes[static_cast<std::size_t>(from)];
    look.clear_special(Attr::kSpecial);
    look.overrideMask = 0;
    mImp->editor.setPlaceholderAttributes(kind, look);
    std::u16string chars;
    std::vector<Attr> attributes;
    dimensionRun(kind, look, chars, attributes);
    const TextEditorSelection kept = mImp->selection;
    // The run may be longer or shorter than the two characters it replaces. With from = 3 and a
    // four-character value, delta is 2: a caret at 5 moves to 7, and one at 4, between the two
    // characters, goes to 3. An empty value leaves one mark, so delta is -1 and the caret at 5
    // moves to 4.
    const std::int32_t delta = static_cast<std::int32_t>(chars.size()) - 2;
    replace(from, from + 2, chars, attributes);
    const auto moved = [&](std::int32_t p) { return p >= from + 2 ? p + delta : std::min(p, from); };
    mImp->selection = {moved(kept.start), moved(kept.end)};
}

// Replaces a run by its placeholder text, or by nothing when asText is false. An empty run
// argument means the first run of the kind; if there is none, the text stays as it is. The marks
// are cleared from the stored look, otherwise the text put back would still count as a run.
void InPlaceEditor::dropDimensionRun(std::int32_t kind, bool asText, TextEditorSelection run)
{
    if (run.is_empty())
        run = find_dimension(kind);
    if (run.is_empty())
        return;
    Attr look = mImp->editor.placeholderAttributes(kind);
    look.clear_special(Attr::kSpecial);
    look.flags = static_cast<std::uint8_t>(look.flags & ~Attr::kPlaceholderKind);
    const std::u16string chars = asText ? TextEditor::dimension_placeholder(kind) : u"";
    const TextEditorSelection kept = mImp->selection;
    // For a run at 4..9 turned into text, delta is 2 - 5 = -3: a caret at 11 moves to 8, and one
    // at 6 falls back to the run's start at 4.
    const std::int32_t delta = static_cast<std::int32_t>(chars.size()) - (run.high() - run.low());
    replace(run.low(), run.high(), chars, std::vector<Attr>(chars.size(), look));
    const auto moved = [&](std::int32_t p) { return p >= run.high() ? p + delta : std::min(p, run.low()); };
    mImp->selection = {moved(kept.start), moved(kept.end)};
}

// Restores the pairing of kind and custom index that dimensionRun() sets up, for characters that
// have a kind but no index. cleanupDimensions() needs it after each flatten(). A custom index
// already present is kept.
void InPlaceEditor::markDimensionRuns()
{
    for (Attr& a : mImp->attributes)
        if (kindOf(a) != 0 && a.customIndex == 0)
            a.customIndex = static_cast<std::uint16_t>(kindOf(a));
}

// Kinds other than 1 and 2 do nothing. The selection is replaced by the placeholder, and with
// asCommand the change gets its own undo step; without it, undo is left to the caller.
void InPlaceEditor::insert_dimension(std::int32_t kind, bool asCommand)
{
    if (!mImp->editor.support().dimension || (kind != 1 && kind != 2))
        return;
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kInsertCustom, false);
    }
    delete_selection();
    // The placeholder goes in as text; the clean-up makes it the run, or leaves it text after an earlier one.
    Attr a = mImp->cursorAttributes;
    a.clear_special(Attr::kSpecial);
    const std::int32_t at = mImp->selection.end;
    const std::u16string_view text = TextEditor::dimension_placeholder(kind);
    replace(at, at, text, std::vector<Attr>(2, a));
    mImp->selection = {at + 2, at + 2};
    const bool recording = mImp->recording;
    mImp->recording = false;
    // The new text becomes a run only if no run of its kind comes before it and, for kind 2, a
    // measurement exists somewhere in the text. If a run of the same kind stands further on, the
    // new one is now the first, and the clean-up turns the later one back into text.
    if (!found_previous_dimension(kind) && (kind == 1 || found_previous_dimension(1) || !find_dimension(1).is_empty()))
        makeDimensionRun(at, kind);
    cleanup_components(1);
    mImp->recording = recording;
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
}

// Converts a placeholder as soon as its closing character is typed: '>' ends kind 1 and ']' ends
// kind 2. The caret must stand right behind the pair with no selection, and both characters must
// be free of special marks. A false result leaves the text and the undo state unchanged.
bool InPlaceEditor::auto_mtext_dimension()
{
    const std::int32_t caret = mImp->selection.end;
    if (!mImp->editor.support().dimension || !mImp->selection.is_empty() || caret < 2)
        return false;
    const char16_t last = mImp->chars[static_cast<std::size_t>(caret - 1)];
    const std::int32_t kind = last == u'>' ? 1 : last == u']' ? 2 : 0;
    if (kind == 0 || mImp->chars[static_cast<std::size_t>(caret - 2)] != TextEditor::dimension_placeholder(kind)[0])
        return false;
    for (const std::int32_t i : {caret - 2, caret - 1})
        if (mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial))
            return false;
    // The caret is set in front of the pair for one query, because found_previous_dimension()
    // searches up to the selection's end and only earlier text should count. It is put back before
    // the outcome is used.
    mImp->selection = {caret - 2, caret - 2};
    const bool earlier = found_previous_dimension(kind);
    mImp->selection = {caret, caret};
    // The alternate value shows only beside a measurement.
    if (earlier || (kind == 2 && find_dimension(1).is_empty() && !found_previous_dimension(1)))
        return false;
    prepare_undo(UndoKind::kAutoDimension, false);
    makeDimensionRun(caret - 2, kind);
    takeCursorAttributes();
    return true;
}

// Adjusts lines holding the selected contents so that part of a run does not pass for the whole.
// With the measurement at 3..8 and a selection of 5..12, its characters lose their placeholder
// marks and stay as ordinary text. The edited text itself is not touched.
void InPlaceEditor::verify_dimensions_in_selection(std::vector<TextEditorLine>& lines) const
{
    if (!mImp->editor.support().dimension || !selection_contains_specials(kPlaceholderMark))
        return;
    const auto whole = [&](std::int32_t kind) {
        const TextEditorSelection run = find_dimension(kind);
        return !run.is_empty() && run.low() >= mImp->selection.low() && run.high() <= mImp->selection.high();
    };
    const bool primary = whole(1);
    // An absent alternate value counts as complete, so a fully selected measurement on its own
    // passes unchanged.
    const bool alternate = find_dimension(2).is_empty() || whole(2);
    if (primary && alternate)
        return;
    for (TextEditorLine& line : lines)
        for (TextEditorCharCommand& command : line.commands) {
            Attr& a = command.attributes;
            const std::int32_t kind = kindOf(a);
            // This point is reached only when one of the two runs is incomplete. The alternate
            // then loses its mark in either case, while the measurement loses it only if it is
            // itself cut.
            if (kind == 2 || (kind == 1 && !primary)) {
                a.flags = static_cast<std::uint8_t>(a.flags & ~Attr::kPlaceholderKind);
                a.customIndex = 0;
                if (a.stackIndex == 0 && a.fieldIndex == 0)
                    a.clear_special(Attr::kCustomRun);
            }
        }
}

TextEditorSelection InPlaceEditor::find_custom(std::int32_t n) const
{
    // Index 0 means no custom run, so it never matches. Dimension runs carry their kind as custom
    // index, so 1 and 2 find those runs too.
    for (std::int32_t i = 0; i < text_length(); ++i)
        if (mImp->attributes[static_cast<std::size_t>(i)].customIndex == n && n != 0) {
            std::int32_t to = i + 1;
            while (to < text_length() && mImp->attributes[static_cast<std::size_t>(to)].customIndex == n)
                ++to;
            return {i, to};
        }
    return {};
}

bool InPlaceEditor::select_custom(std::int32_t position)
{
    if (position < 0 || position >= text_length() ||
        mImp->attributes[static_cast<std::size_t>(position)].customIndex == 0)
        return false;
    clear_undo_type();
    set_cur_selection(specialRunAt(position));
    return true;
}

bool InPlaceEditor::found_previous_custom(std::int32_t n) const
{
    const std::int32_t to = std::min(mImp->selection.end, text_length());
    for (std::int32_t i = 0; i < to; ++i)
        if (mImp->attributes[static_cast<std::size_t>(i)].customIndex == n)
            return true;
    return false;
}

bool InPlaceEditor::single_custom_active() const
{
    if (!mImp->editor.support().dimension || mImp->selection.is_empty())
        return false;
    // The end of a selection is exclusive, so the last selected character is high() - 1. The early
    // return for an empty selection keeps that index from falling before low().
    const std::uint16_t first = mImp->attributes[static_cast<std::size_t>(mImp->selection.low())].customIndex;
    return first != 0 && mImp->attributes[static_cast<std::size_t>(mImp->selection.high() - 1)].customIndex == first;
}

// An insertion point is inside a run when the characters on both sides carry the same non-zero
// value of a mark. With custom index 3 on 4..8, position 5 is inside, but 4 and 8 are edges where
// insertion is allowed. The start and end of the text are never inside. For a non-empty selection
// its low end is tested.
bool InPlaceEditor::inserting_in_special(std::uint32_t mask) const
{
    const std::int32_t at = mImp->selection.is_empty() ? mImp->selection.end : mImp->selection.low();
    if (mImp->selection.is_empty() && at >= text_length())
        return false;
    if (at <= 0 || at >= text_length())
        return false;
    const Attr& before = mImp->attributes[static_cast<std::size_t>(at - 1)];
    const Attr& after = mImp->attributes[static_cast<std::size_t>(at)];
    for (const std::uint32_t mark : {kFieldMark, kStackMark, kCustomMark, kPlaceholderMark})
        if ((mask & mark) && markValue(before, mark) != 0 && markValue(before, mark) == markValue(after, mark))
            return true;
    return false;
}

bool InPlaceEditor::selection_contains_specials(std::uint32_t mask) const
{
    for (std::int32_t i = mImp->selection.low(); i < mImp->selection.high(); ++i)
        for (const std::uint32_t mark : {kFieldMark, kStackMark, kSymbolMark, kCustomMark, kPlaceholderMark})
            if ((mask & mark) && markValue(mImp->attributes[static_cast<std::size_t>(i)], mark) != 0)
                return true;
    return false;
}

// Puts in the string of custom index n as one run, replacing the selection. It refuses before it
// touches the text or the undo state when n is not positive, when the place lies inside a unit, or
// when a run of the same index would touch the new one.
bool InPlaceEditor::insert_custom(std::int32_t n, bool asCommand)
{
    if (n <= 0 || inserting_in_special(kUnitMarks))
        return false;
    // Characters of one custom index that stand together are one run, written back as one string: a run put against
    // a run of its index, or where deleting the selection leaves one, would join it and take its place.
    const std::int32_t low = std::min(mImp->selection.low(), text_length());
    const std::int32_t high = std::min(mImp->selection.high(), text_length());
    const auto ofIndex = [&](std::int32_t i) {
        return i >= 0 && i < text_length() && mImp->attributes[static_cast<std::size_t>(i)].customIndex == n;
    };
    // With index 3 on 2..5, inserting index 3 at caret 5 is refused because character 4 already
    // carries it. At caret 6, with an unmarked character at 5, it is accepted. The check uses both
    // ends of the selection, as these become neighbours once the selection is deleted.
    if (ofIndex(low - 1) || ofIndex(high))
        return false;
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kInsertCustom, false);
    }
    delete_selection();
    // The string is read as contents in the look of the caret, without the marks of what stands around it.
    TextEditor scratch{TextEditor::Support{}};
    Attr look = mImp->cursorAttributes;
    look.clear_special(Attr::kSpecial);
    scratch.setInitialCharAttributes(look);
    // The scratch editor needs the host's entries before the string is read, or it could not
    // recognise the delimiters of a custom run within the contents.
    scratch.set_customs(customEntries());
    const std::u16string contents = custom_string(n);
    read_mtext(scratch, contents);
    // A string that is a custom run of its own delimiters is written back as that string.
    if (!scratch.custom_string(n).empty()) {
        mImp->editor.set_custom_string(n, contents);
        if (const Attr* own = scratch.custom_attributes(n))
            mImp->editor.set_custom_attributes(n, *own);
    }
    std::u16string chars;
    std::vector<Attr> attributes;
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            const char16_t c = line.chars[static_cast<std::size_t>(i)];
            // A custom string is one run of text: breaks, stacks and fields of its contents are not kept.
            if (marks::isBreak(c) || c == marks::kStack)
                continue;
            Attr a = line.char_attributes(i);
            // Marks picked up while reading are cleared before the new index and override bit are
            // set, so that each character kept belongs to this run alone.
            a.clear_special(Attr::kSpecial);
            a.colorIndex = static_cast<std::uint16_t>(mImp->editor.color_index_from_color(
                scratch.color_from_index(a.colorIndex).color, scratch.color_from_index(a.colorIndex).tarnIndex));
            a.customIndex = static_cast<std::uint16_t>(n);
            a.overrideMask |= Attr::kCustomRun;
            chars += c;
            attributes.push_back(a);
        }
    const std::int32_t at = mImp->selection.end;
    if (!chars.empty())
        replace(at, at, chars, attributes);
    // The text may have been cut at its limit: the caret goes no further than its end.
    const std::int32_t after = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    mImp->selection = {after, after};
    // The new run may have changed what the text's special runs may be.
    cleanup_components(3);
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
    // False here means the string yielded no characters that could be kept; the selection has been
    // deleted by then all the same.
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
    // The caret is read first because the next lines overwrite the selection. With the run at
    // 4..9, a caret at 12 ends at 7 and one at 6 ends at 4. The selection comes out collapsed at
    // that point.
    const std::int32_t caret = mImp->selection.end;
    mImp->selection = {run.low(), run.low()};
    replace(run.low(), run.high(), {}, {});
    // The caret keeps its place in the text that stays.
    const std::int32_t length = run.high() - run.low();
    const std::int32_t kept = caret >= run.high() ? caret - length : std::min(caret, run.low());
    mImp->selection = {kept, kept};
    takeCursorAttributes();
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
    return true;
}

bool InPlaceEditor::found_previous_dimbreak() const
{
    const std::int32_t to = std::min(mImp->selection.end, text_length());
    return std::find(mImp->chars.begin(), mImp->chars.begin() + to, marks::kDimensionBreak) != mImp->chars.begin() + to;
}

// Puts the break in without looking for another one. Keeping a single break is left to
// auto_mtext_dimbreak(), which checks beforehand, and to cleanupDimensionBreaks(), which turns
// later breaks into text.
void InPlaceEditor::insert_dimbreak(bool asCommand)
{
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kInsertDimensionBreak, false);
    }
    delete_selection();
    const std::int32_t at = mImp->selection.end;
    Attr a = mImp->cursorAttributes;
    a.clear_special(Attr::kSpecial);
    const char16_t mark = marks::kDimensionBreak;
    // The break ends its line: the caret goes to the start of the next.
    replace(at, at, std::u16string_view(&mark, 1), {a});
    mImp->selection = {at + 1, at + 1};
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
}

bool InPlaceEditor::auto_mtext_dimbreak()
{
    const std::int32_t caret = mImp->selection.end;
    if (!mImp->editor.support().dimension || !mImp->selection.is_empty() || caret < 2)
        return false;
    const auto plain = [&](std::int32_t i) {
        return !mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial);
    };
    const char16_t x = mImp->chars[static_cast<std::size_t>(caret - 1)];
    if ((x != u'X' && x != u'x') || mImp->chars[static_cast<std::size_t>(caret - 2)] != u'\\' || !plain(caret - 1) ||
        !plain(caret - 2))
        return false;
    mImp->selection = {caret - 2, caret - 2};
    const bool earlier = found_previous_dimbreak();
    mImp->selection = {caret, caret};
    if (earlier)
        return false;
    prepare_undo(UndoKind::kAutoDimensionBreak, false);
    // Selecting the typed pair lets insert_dimbreak() delete it and put the break in its place. It
    // is called with false because the undo step has already been prepared here under its own
    // kind.
    mImp->selection = {caret - 2, caret};
    insert_dimbreak(false);
    return true;
}

// The argument is a set of bits: 1 settles the dimension runs, 2 the dimension breaks, 8 refreshes
// the custom runs from the host's strings. They are handled in that order, so 3 does the first
// two.
void InPlaceEditor::cleanup_components(std::int32_t what)
{
    if (what == 0 || !mImp->editor.support().dimension)
        return;
    if (what & 1)
        cleanupDimensions();
    if (what & 2)
        cleanupDimensionBreaks();
    if (!(what & 8) || !custom_support())
        return;
    // Every custom run of the host's entries takes the host's current string; the selection moves with the text.
    const bool recording = mImp->recording;
    mImp->recording = false;
    for (std::int32_t i = 0; i < custom_count(); ++i) {
        const std::int32_t n = custom_entry(i).index;
        const TextEditorSelection run = find_custom(n);
        if (n <= 0 || run.is_empty())
            continue;
        const TextEditorSelection kept = mImp->selection;
        const std::int32_t before = text_length();
        // With the run selected, insert_custom() replaces it. Because find_custom() returns the
        // first run at its full extent, neither neighbour has index n and the adjacency check lets
        // it through.
        mImp->selection = run;
        static_cast<void>(insert_custom(n, false));
        // The shift is measured on the whole text, as insert_custom() runs a clean-up that can
        // change the length further. If the insertion is refused, the length is unchanged and
        // delta is 0.
        const std::int32_t delta = text_length() - before;
        const auto moved = [&](std::int32_t p) { return p >= run.high() ? p + delta : std::min(p, run.low()); };
        mImp->selection = {moved(kept.start), moved(kept.end)};
    }
    mImp->recording = recording;
}

void InPlaceEditor::cleanupDimensionBreaks()
{
    // The first break, the break character or the text "\X" whichever comes first, is the break; later break
    // characters are that text again.
    const auto plain = [&](std::int32_t i) {
        return !mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial);
    };
    std::int32_t first = -1;
    bool asText = false;
    for (std::int32_t i = 0; i < text_length() && first < 0; ++i) {
        const char16_t c = mImp->chars[static_cast<std::size_t>(i)];
        if (c == marks::kDimensionBreak)
            first = i;
        else if (c == u'\\' && i + 1 < text_length() && mImp->chars[static_cast<std::size_t>(i + 1)] == u'X' &&
                 plain(i) && plain(i + 1)) {
            first = i;
            asText = true;
        }
    }
    if (first < 0)
        return;
    const bool recording = mImp->recording;
    mImp->recording = false;
    // Maps the selection from the old text to the new, so the saved selection must be restored
    // before each call. When "\X" at 4 becomes one break character, a caret at 6 moves to 5, and
    // one at 5 moves to 4.
    const auto shift = [&](std::int32_t at, std::int32_t removed, std::int32_t added) {
        const auto moved = [&](std::int32_t p) { return p >= at + removed ? p + added - removed : std::min(p, at); };
        mImp->selection = {moved(mImp->selection.start), moved(mImp->selection.end)};
    };
    if (asText) {
        const TextEditorSelection kept = mImp->selection;
        Attr a = mImp->attributes[static_cast<std::size_t>(first)];
        const char16_t mark = marks::kDimensionBreak;
        replace(first, first + 2, std::u16string_view(&mark, 1), {a});
        mImp->selection = kept;
        shift(first, 2, 1);
    }
    // Goes from the end towards the first break: each replacement makes the text one character
    // longer, and in this direction the indices still to be visited do not shift.
    for (std::int32_t i = text_length() - 1; i > first; --i)
        if (mImp->chars[static_cast<std::size_t>(i)] == marks::kDimensionBreak) {
            const TextEditorSelection kept = mImp->selection;
            Attr a = mImp->attributes[static_cast<std::size_t>(i)];
            replace(i, i + 1, TextEditor::dimbreak_placeholder(), {a, a});
            mImp->selection = kept;
            shift(i, 1, 2);
        }
    mImp->selection.start = std::clamp(mImp->selection.start, 0, text_length());
    mImp->selection.end = std::clamp(mImp->selection.end, 0, text_length());
    mImp->recording = recording;
}

// Settles the measurement first, in the text and in stacks, because the alternate value may stay
// only beside one. For each kind it keeps the first run, removes an altered one, and makes a run
// from placeholder text if none is left.
void InPlaceEditor::cleanupDimensions()
{
    const bool recording = mImp->recording;
    mImp->recording = false;
    // A run is whole when it holds what its placeholder shows.
    const auto whole = [&](std::int32_t kind, const TextEditorSelection& run) {
        std::u16string chars;
        std::vector<Attr> attributes;
        // Only characters are compared, so a run with a changed look is still whole. If the value
        // reads "12.5" and the run was edited to "12.", the run is not whole and is removed.
        dimensionRun(kind, mImp->attributes[static_cast<std::size_t>(run.low())], chars, attributes);
        return std::u16string_view(mImp->chars)
                   .substr(static_cast<std::size_t>(run.low()), static_cast<std::size_t>(run.high() - run.low())) ==
               chars;
    };
    // The stacks belong to the editor, so its step stands between rebuild() and flatten().
    // Afterwards the flat text has been renewed, and the code below looks up the run it needs
    // again instead of using an earlier range.
    const auto inStacks = [&](std::int32_t kind, bool adopt) {
        rebuild();
        const bool lives = mImp->editor.cleanup_dimensions_in_stacks(kind, adopt);
        flatten();
        markDimensionRuns();
        return lives;
    };
    bool primary = false;
    for (const std::int32_t kind : {1, 2}) {
        if (kind == 2 && !primary) {
            // Without a measurement the alternate value is its placeholder text again.
            dropDimensionRun(2, true);
            break;
        }
        TextEditorSelection run = find_dimension(kind);
        // A run after the first is its placeholder text again.
        for (bool again = !run.is_empty(); again;) {
            again = false;
            for (std::int32_t i = run.high(); i < text_length(); ++i)
                if (kindOf(mImp->attributes[static_cast<std::size_t>(i)]) == kind) {
                    std::int32_t to = i + 1;
                    while (to < text_length() && kindOf(mImp->attributes[static_cast<std::size_t>(to)]) == kind)
                        ++to;
                    // Replacing a run changes the length of the text, so the search starts over
                    // after each one. It restarts at run.high(), which stays valid because the
                    // changes lie behind the first run. Each pass takes away one run, so the loop
                    // ends.
                    dropDimensionRun(kind, true, {i, to});
                    again = true;
                    break;
                }
        }
        if (!run.is_empty() && !whole(kind, run)) {
            dropDimensionRun(kind, false);
            run = {};
        }
        TextEditorSelection text = find_dimension_placeholder(kind);
        if (!run.is_empty() && !text.is_empty() && text.low() < run.low()) {
            // The placeholder text before the run wins; the run becomes text (the alternate one only when the
            // dimension shows alternate units).
            dropDimensionRun(kind, kind == 1 || dimalt_active());
            run = {};
            text = find_dimension_placeholder(kind);
        }
        if (run.is_empty() && !text.is_empty())
            makeDimensionRun(text.low(), kind);
        const bool lives = inStacks(kind, true);
        if (kind == 1)
            primary = lives;
        else if (!lives && mImp->editor.dimalt_enabled()) {
            // A dimension that shows alternate units shows them beside its measurement.
            const TextEditorSelection measurement = find_dimension(1);
            // A measurement found in the text gets the alternate value directly behind it, in the
            // same look. If there is none in the text although primary is set, it lives in a
            // stack, and the alternate is added there.
            if (!measurement.is_empty()) {
                std::u16string chars;
                std::vector<Attr> attributes;
                dimensionRun(2, mImp->editor.placeholderAttributes(1), chars, attributes);
                mImp->editor.setPlaceholderAttributes(2, mImp->editor.placeholderAttributes(1));
                const TextEditorSelection kept = mImp->selection;
                const std::int32_t at = measurement.high(), delta = static_cast<std::int32_t>(chars.size());
                replace(at, at, chars, attributes);
                // A caret right behind the measurement ends up behind the alternate value too:
                // with the measurement at 0..4 and six characters added, 4 becomes 10.
                const auto moved = [&](std::int32_t p) { return p >= at ? p + delta : p; };
                mImp->selection = {moved(kept.start), moved(kept.end)};
            } else {
                rebuild();
                static_cast<void>(mImp->editor.addAlternateToDimensionStack());
                flatten();
                markDimensionRuns();
            }
        }
        if (kind == 2)
            set_dimalt_active(!find_dimension(2).is_empty());
    }
    // The host's custom run 3 follows the measurement: with none before it, it goes.
    const TextEditorSelection third = find_custom(3);
    if (!third.is_empty()) {
        // A measurement inside a stack counts as well as one in the text, but only if it stands
        // before the run; one that follows does not keep the run.
        bool measured = false;
        for (std::int32_t i = 0; i < third.low() && !measured; ++i) {
            const Attr& a = mImp->attributes[static_cast<std::size_t>(i)];
            measured =
                kindOf(a) == 1 || (a.stackIndex != 0 && mImp->editor.stack_from_index(a.stackIndex).has_dimension(1));
        }
        if (!measured) {
            const TextEditorSelection kept = mImp->selection;
            replace(third.low(), third.high(), {}, {});
            const std::int32_t length = third.high() - third.low();
            const auto moved = [&](std::int32_t p) {
                return p >= third.high() ? p - length : std::min(p, third.low());
            };
            mImp->selection = {moved(kept.start), moved(kept.end)};
        }
    }
    mImp->selection.start = std::clamp(mImp->selection.start, 0, text_length());
    mImp->selection.end = std::clamp(mImp->selection.end, 0, text_length());
    // The layout is redone once, after the last edit and with the selection back within the text.
    // Recording is still off at this point and is restored last.
    relayout();
    mImp->recording = recording;
}

} // namespace kodb::text
