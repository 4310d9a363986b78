// Stacks in the in-place editor: making one from the selection or from a typed fraction, replacing and
// dissolving one.

#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// What a typed fraction or tolerance is made of: digits, the decimal character and signs.
bool stackPart(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == TextEditor::DecimalChar() || c == u'+' || c == u'-';
}

} // namespace

bool InPlaceEditor::can_stack() const
{
    // Stacks are text that only multi-line contents can hold, as automatic stacking knows.
    if (!mImp->editor.support().advanced || mImp->selection.is_empty() ||
        !TextEditorStack::stackable_string(get_selection_text()))
        return false;
    return std::none_of(mImp->attributes.begin() + mImp->selection.low(),
                        mImp->attributes.begin() + mImp->selection.high(),
                        [](const Attr& a) { return a.fieldIndex != 0 || a.stackIndex != 0 || a.customIndex > 2; });
}

bool InPlaceEditor::get_selection_text_for_stack(std::u16string& text, bool& dropFirst) const
{
    const std::int32_t low = mImp->selection.low(), high = mImp->selection.high();
    text = get_selection_text();
    if (!mImp->editor.support().dimension)
        return true;
    // A dimension value selected whole stands in the stack as its placeholder, so that the stack shows the value
    // and follows it; a value selected in part cannot go into a stack. The alternate one needs alternate units.
    std::vector<std::pair<TextEditorSelection, std::u16string>> values;
    for (const std::int32_t kind : {1, 2}) {
        const TextEditorSelection run = find_dimension(kind);
        if (run.is_empty() || run.high() <= low || run.low() >= high)
            continue;
        if (run.low() < low || run.high() > high)
            return false;
        if (run.low() == low)
            dropFirst = false;
        values.emplace_back(run, kind == 1                       ? TextEditor::dimprim_placeholder()
                                 : mImp->editor.dimalt_enabled() ? TextEditor::dimalt_placeholder()
                                                                 : u"");
    }
    // The later run first, so that the earlier one's place in the text stays where it is.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first.low() > b.first.low(); });
    for (const auto& [run, placeholder] : values)
        text.replace(static_cast<std::size_t>(run.low() - low), static_cast<std::size_t>(run.high() - run.low()),
                     placeholder);
    return true;
}

void InPlaceEditor::stack(bool dropFirst, bool diagonal, bool asCommand)
{
    if (mImp->selection.is_empty() || !mImp->editor.support().advanced)
        return;
    std::u16string text;
    if (!get_selection_text_for_stack(text, dropFirst))
        return;
    if (dropFirst && !text.empty())
        text.erase(0, 1);
    const double scale = default_stack_scale() / 100.0;
    const std::int32_t index = mImp->editor.stack_index_from_string(text, scale, diagonal);
    insert_stack(index, asCommand);
}

void InPlaceEditor::insert_stack(std::int32_t index, bool asCommand)
{
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kStack, false);
    }
    delete_selection();
    const std::int32_t at = mImp->selection.end;
    Attr a = mImp->cursorAttributes;
    a.clear_special(Attr::kSpecial);
    a.stackIndex = static_cast<std::uint16_t>(index);
    const auto alignment = static_cast<std::uint16_t>(default_stack_alignment());
    a.flowAlignment = alignment;
    const char16_t mark = marks::kStack;
    replace(at, at, std::u16string_view(&mark, 1), {a});
    // The text lines up on the stack: all of it takes the stack's vertical alignment.
    realign(alignment);
    mImp->selection = {at + 1, at + 1};
    mImp->cursorAttributes.flowAlignment = alignment;
    if (asCommand) {
        // A dimension placeholder in the stack's text makes the stack the place of that value.
        cleanup_components(3);
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::realign(std::uint16_t alignment)
{
    for (Attr& a : mImp->attributes)
        a.flowAlignment = alignment;
    rebuild();
    flatten();
    relayout();
}

bool InPlaceEditor::single_stack_active() const
{
    return mImp->selection.high() - mImp->selection.low() == 1 &&
           mImp->attributes[static_cast<std::size_t>(mImp->selection.low())].stackIndex != 0;
}

const TextEditorStack* InPlaceEditor::selected_stack() const
{
    const std::int32_t at = mImp->selection.low();
    if (at >= text_length() || mImp->attributes[static_cast<std::size_t>(at)].stackIndex == 0)
        return nullptr;
    return &mImp->editor.stack_from_index(mImp->attributes[static_cast<std::size_t>(at)].stackIndex);
}

void InPlaceEditor::set_selected_stack(const TextEditorStack& stack, std::int32_t alignment)
{
    if (!single_stack_active())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kChangeStack, false);
    const TextEditorSelection kept = mImp->selection;
    const std::int32_t at = mImp->selection.low();
    mImp->attributes[static_cast<std::size_t>(at)].stackIndex =
        static_cast<std::uint16_t>(mImp->editor.stack_index_from_stack(stack));
    // Dimension text keeps the alignment of its characters; other text lines up on the new stack.
    if (!mImp->editor.support().dimension) {
        realign(static_cast<std::uint16_t>(alignment));
    } else {
        rebuild();
        flatten();
        relayout();
    }
    mImp->selection = kept;
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::unstack()
{
    if (!single_stack_active())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kUnstack, false);
    const Attr& first = mImp->attributes[static_cast<std::size_t>(mImp->selection.low())];
    const std::u16string text = mImp->editor.stack_from_index(first.stackIndex).raw_stack(-1, false);
    Attr a = first;
    a.clear_special(Attr::kSpecial);
    const std::int32_t at = mImp->selection.low();
    delete_selection();
    replace(at, at, text, std::vector<Attr>(text.size(), a));
    mImp->selection = {at, at + static_cast<std::int32_t>(text.size())};
    takeCursorAttributes();
    clear_undo_type();
    draw_highlights();
}

std::int32_t InPlaceEditor::stack_count(std::int32_t limit) const
{
    std::int32_t count = 0;
    for (std::size_t i = 0; i < mImp->chars.size() && (limit <= 0 || count < limit); ++i)
        if (mImp->chars[i] == marks::kStack && mImp->attributes[i].stackIndex != 0)
            ++count;
    return count;
}

// Backwards from the caret: the terminator, the bottom, the separator and the top, within one paragraph and
// outside fields and other special runs.
bool InPlaceEditor::auto_mtext_stack(bool atLineEnd, bool afterTerminator)
{
    static_cast<void>(atLineEnd); // the position after a break is already the start of the next line
    if (!mImp->editor.support().advanced || !can_auto_stack() || !mImp->selection.is_empty())
        return false;
    const std::int32_t caret = mImp->selection.end;
    const auto plain = [&](std::int32_t i) {
        return i >= 0 && i < text_length() &&
               !mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial) &&
               !marks::isBreak(mImp->chars[static_cast<std::size_t>(i)]) &&
               mImp->chars[static_cast<std::size_t>(i)] < 0xF8F0;
    };
    std::int32_t end = caret;
    if (afterTerminator) {
        if (end == 0 || stackPart(mImp->chars[static_cast<std::size_t>(end - 1)]))
            return false;
        --end;
    }
    std::int32_t p = end;
    bool digitsOnly = true;
    const auto part = [&] {
        const std::int32_t from = p;
        while (plain(p - 1) && stackPart(mImp->chars[static_cast<std::size_t>(p - 1)])) {
            const char16_t c = mImp->chars[static_cast<std::size_t>(p - 1)];
            digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
            --p;
        }
        return from - p;
    };
    if (part() < 1 || !plain(p - 1))
        return false;
    const char16_t separator = mImp->chars[static_cast<std::size_t>(p - 1)];
    if (TextEditorStack::type_from_separator(separator) < 0)
        return false;
    --p;
    if (part() < 1)
        return false;
    if (!digitsOnly && separator != u'^')
        return false;
    bool absorbSpace = false;
    bool diagonal = false;
    if (!should_auto_stack(absorbSpace, diagonal))
        return false;
    remove_highlights();
    prepare_undo(UndoKind::kAutoStack, false);
    // In a mixed number the space between the whole and the fraction goes.
    const bool absorbed = absorbSpace && plain(p - 1) && mImp->chars[static_cast<std::size_t>(p - 1)] == u' ' &&
                          plain(p - 2) && stackPart(mImp->chars[static_cast<std::size_t>(p - 2)]);
    mImp->selection = {absorbed ? p - 1 : p, end};
    stack(absorbed, diagonal, false);
    if (afterTerminator)
        mImp->selection = {mImp->selection.end + 1, mImp->selection.end + 1};
    takeCursorAttributes();
    clear_undo_type();
    draw_highlights();
    return true;
}

bool InPlaceEditor::create_pending_stack()
{
    return mImp->selection.is_empty() && mImp->selection.end == text_length() && auto_mtext_stack(false, false);
}

} // namespace kodb::text
