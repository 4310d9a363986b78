#pragma once

#include <kodb/text/editor/in_place_editor.h>

#include <algorithm>
#include <type_traits>

namespace kodb::text {

/// Applies a change to the attributes of every paragraph the selection touches, as one step of the history.
template <typename Change>
void InPlaceEditor::changeParagraphs(Change change)
{
    remove_highlights();
    prepare_undo(mNumberingChange ? UndoKind::kNumbering : UndoKind::kParagraph, false);
    const TextEditorSelection p = get_paragraph_selection();
    // A changed copy of each paragraph's attributes; equal copies share one entry of the table.
    std::int32_t from = p.start;
    while (from < std::max(p.end, p.start + 1) && from <= text_length()) {
        std::int32_t to = find_end_of_paragraph(from);
        const std::int32_t old =
            from < text_length() ? mParas[static_cast<std::size_t>(from)] : mEditor.lines().back().paraIndex;
        TextEditorParaAttributes copy = mEditor.para_attributes_from_index(old);
        if constexpr (std::is_invocable_v<Change, TextEditorParaAttributes&, std::int32_t>)
            change(copy, from);
        else
            change(copy);
        const std::int32_t index = mEditor.para_attributes_index_from_para_attributes(copy);
        for (std::int32_t i = from; i <= to && i < text_length(); ++i)
            mParas[static_cast<std::size_t>(i)] = index;
        if (from >= text_length())
            mEditor.lines().back().paraIndex = index;
        from = to + 1;
    }
    const TextEditorSelection kept = mSelection;
    rebuild();
    if (p.start >= text_length())
        mEditor.lines().back().paraIndex = mParas.empty() ? mEditor.lines().back().paraIndex : mParas.back();
    flatten();
    mSelection = kept;
    relayout();
    draw_highlights();
}

} // namespace kodb::text
