#pragma once

#include "text/editor/layout/text_layout_imp.h"

#include <kodb/text/editor/in_place_editor.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kodb::text {

/// What an in-place editor holds: the request it lays the text out by, the editor of its contents and their layout,
/// the text as one string with each character's attributes and paragraph, the selection, and the state of typing,
/// numbering and dragging. The editor owns it alone.
struct InPlaceEditorImp
{
    /// The editor of a request's text takes what the request's text supports; the layout reads the request.
    explicit InPlaceEditorImp(const MTextLayoutRequest& laidRequest)
        : request(laidRequest), editor(TextLayoutImp::editorSupport(request)),
          layout(std::make_unique<TextLayoutImp>(request))
    {}

    MTextLayoutRequest request;
    TextEditor editor;
    std::unique_ptr<TextLayoutImp> layout;
    std::u16string chars; ///< the text as one string, breaks included
    std::vector<TextEditorCharAttributes> attributes;
    std::vector<std::int32_t> paras;
    std::vector<TextEditorListRestart> restarts; ///< at a paragraph's first character: where its levels start again
    TextEditorSelection selection;
    TextEditorCharAttributes cursorAttributes;
    UndoKind lastKind = UndoKind::kNone;
    bool autoError = false;
    bool numberingChange = false;
    bool autoList = true;
    bool typeover = false;
    bool tabOnly = false;
    bool autoCaps = false;
    bool shiftDown = false;
    bool numberingOn = true;
    bool hasMask = false;  ///< the text has a background mask, on or off
    bool recording = true; ///< off while one command of several steps records itself as one
    bool dragging = false;
    bool dragDrop = false;
    bool dropMoved = false;
    std::int32_t selectMode = 0;
    std::int32_t anchor = 0;
    std::int32_t pick = 0;
    std::int32_t drop = 0;
    std::int32_t caretLine = -1; ///< a wrapped line at whose end the caret stands, -1 for the line it starts
};

/// What a percent escape stands for: a character, or a switch of the underline (u) or overline (o); the escape
/// runs to last, and a typed terminator after it stays.
struct InPlaceEditor::PercentEscape
{
    char16_t result = 0;
    char16_t toggle = 0;
    std::int32_t last = 0;
};

/// Where a line's hit box lies along the line, scaled: the column's edge it starts from (unscaled), the length
/// of the room, the slop before and after in the mode, and how far the line runs past its column.
struct InPlaceEditor::LineRoom
{
    double edge = 0.0;
    double base = 0.0;
    double slopBefore = 0.0;
    double slopAfter = 0.0;
    double overflow = 0.0;
};

/// A point to pick a laid line with: the line's number, its first position and the end of its characters, the
/// point along the text's axes, and the caret traits of the text.
struct InPlaceEditor::LinePoint
{
    std::int32_t index;
    std::int32_t start;
    std::int32_t end;
    double x;
    double y;
    std::vector<std::uint8_t> traits;
};

/// Where a cursor key takes the caret: the position, the laid line it is shown on when that must be said (-1
/// for the line the position gives), and what move_cursor reports.
struct InPlaceEditor::CaretMove
{
    std::int32_t position = 0;
    std::int32_t line = -1;
    std::int32_t status = kStayed;
};

/// Applies a change to the attributes of every paragraph the selection touches, as one step of the history.
template <typename Change>
void InPlaceEditor::changeParagraphs(Change change, bool interactive, bool carryList)
{
    if (interactive) {
        remove_highlights();
        prepare_undo(mImp->numberingChange ? UndoKind::kNumbering : UndoKind::kParagraph, false);
    }
    const TextEditorSelection p = get_paragraph_selection();
    // A changed copy of each paragraph's attributes; equal copies share one entry of the table.
    std::int32_t from = p.start;
    // The old and new values of each changed list item.
    std::vector<std::pair<std::int32_t, std::int32_t>> listMap;
    while (from < std::max(p.end, p.start + 1) && from <= text_length()) {
        std::int32_t to = find_end_of_paragraph(from);
        const std::int32_t old =
            from < text_length() ? mImp->paras[static_cast<std::size_t>(from)] : mImp->editor.lines().back().paraIndex;
        TextEditorParaAttributes copy = mImp->editor.para_attributes_from_index(old);
        if constexpr (std::is_invocable_v<Change, TextEditorParaAttributes&, std::int32_t>)
            change(copy, from);
        else
            change(copy);
        const std::int32_t index = mImp->editor.para_attributes_index_from_para_attributes(copy);
        if (carryList && index != old && copy.numbering.level > 0 &&
            std::none_of(listMap.begin(), listMap.end(), [&](const auto& m) { return m.first == old; }))
            listMap.emplace_back(old, index);
        for (std::int32_t i = from; i <= to && i < text_length(); ++i)
            mImp->paras[static_cast<std::size_t>(i)] = index;
        if (from >= text_length())
            mImp->editor.lines().back().paraIndex = index;
        from = to + 1;
    }
    // The list goes on after the selection with the changed values.
    if (from < text_length())
        static_cast<void>(check_numbering_rewrap(p, listMap, from));
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    if (p.start >= text_length())
        mImp->editor.lines().back().paraIndex =
            mImp->paras.empty() ? mImp->editor.lines().back().paraIndex : mImp->paras.back();
    flatten();
    mImp->selection = kept;
    relayout();
    if (interactive)
        draw_highlights();
}

} // namespace kodb::text
