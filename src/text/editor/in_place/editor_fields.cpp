// Fields in the in-place editor: a code typed between the field markers, made a field by the host, and a field
// made again from its code.

#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/field_reference.h"
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

} // namespace

// Backwards from the caret over plain characters of the paragraph: each ">%" opens one more level, each "%<"
// closes one, and the "%<" that closes the first is the start of the code.
bool InPlaceEditor::auto_field(std::int32_t* location)
{
    if (!mImp->selection.is_empty())
        return false;
    const std::int32_t end = mImp->selection.end;
    const auto at = [&](std::int32_t i) { return mImp->chars[static_cast<std::size_t>(i)]; };
    if (end < 4 || at(end - 1) != u'%' || at(end - 2) != u'>')
        return false;
    std::int32_t depth = 0;
    std::int32_t start = -1;
    for (std::int32_t q = end; q >= 2 && start < 0;) {
        for (std::int32_t i = q - 2; i < q; ++i)
            if (marks::isBreak(at(i)) || at(i) >= 0xF8F0 ||
                mImp->attributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial))
                return false;
        if (at(q - 2) == u'>' && at(q - 1) == u'%') {
            ++depth;
            q -= 2;
        } else if (at(q - 2) == u'%' && at(q - 1) == u'<') {
            if (--depth == 0)
                start = q - 2;
            q -= 2;
        } else {
            --q;
        }
    }
    if (start < 0)
        return false;
    const std::u16string code =
        mImp->chars.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    // A code that names an object by its number is not made a field by typing.
    if (fieldCodeIsReference(code))
        return false;
    if (location)
        *location = start;
    else {
        prepare_undo(UndoKind::kAutoField, false);
        clear_undo_type();
    }
    mImp->selection = {start, end};
    if (!insert_field(field_index_from_text(code), false))
        mImp->selection = {end, end};
    return true;
}

// A field found moves the caret to its start, past what it held; otherwise the caret goes one character back.
void InPlaceEditor::create_pending_fields()
{
    for (std::int32_t caret = text_length(); caret > 0;) {
        mImp->selection = {caret, caret};
        std::int32_t start = caret;
        caret = auto_field(&start) ? start : caret - 1;
    }
    mImp->selection = {0, 0};
}

void InPlaceEditor::update_field()
{
    const std::int32_t at = mImp->selection.low();
    if (at >= text_length() || mImp->attributes[static_cast<std::size_t>(at)].fieldIndex == 0)
        return;
    remove_highlights();
    prepare_undo(UndoKind::kUpdateField, false);
    clear_undo_type();
    const TextEditorSelection run = specialRunAt(at);
    const std::u16string code = mImp->editor.field_from_index(mImp->attributes[static_cast<std::size_t>(at)].fieldIndex)
                                    .textFor(TextEditorField::kCode);
    mImp->selection = run;
    if (insert_field(field_index_from_text(code), false))
        mImp->selection = specialRunAt(mImp->selection.end > 0 ? mImp->selection.end - 1 : 0);
    draw_highlights();
}

void InPlaceEditor::insertFieldRun(const TextEditorField& field)
{
    const std::u16string_view shown = field.text;
    if (shown.empty())
        return;
    Attr a = mImp->selection.is_empty() || mImp->selection.low() >= text_length()
                 ? mImp->cursorAttributes
                 : mImp->attributes[static_cast<std::size_t>(mImp->selection.low())];
    a.clear_special(Attr::kSpecial);
    a.fieldIndex = static_cast<std::uint16_t>(mImp->editor.field_index_from_field(field));
    const std::int32_t from = mImp->selection.low();
    replace(from, mImp->selection.high(), shown, std::vector<Attr>(shown.size(), a));
    mImp->selection = {from + static_cast<std::int32_t>(shown.size()), from + static_cast<std::int32_t>(shown.size())};
}

} // namespace kodb::text
