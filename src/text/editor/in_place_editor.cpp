#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/char_classes.h"
#include "text/editor/columns.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"
#include "text/editor/script_service.h"
#include "text/editor/text_layout_imp.h"

#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/text/markup/rich_text.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <type_traits>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// The rich-text size that stands for the text height, both ways.
constexpr std::int32_t kRichTextSize = 240;

CMTextToRTF richTextConverter(const MTextLayoutRequest& request, const TextEditor& editor)
{
    CMTextToRTF convert;
    convert.textStyle = request.textStyle;
    convert.textHeight = request.textHeight;
    convert.referenceSize = kRichTextSize;
    convert.defaultColour = TextEditor::color_to_rgb(editor.color_from_index(0));
    return convert;
}

// The multibyte clipboard forms are text of the system code page. A character that it lacks is written as its
// Unicode escape, which every reader of these forms reads back; a byte that stands for no character reads as "?".
std::string systemBytes(std::u16string_view text)
{
    const CodePageTable* table = codePageTable(systemCodePage());
    std::string out;
    for (const char16_t c : text) {
        const std::uint16_t code = c < 0x80 ? c : table ? table->encode(c) : 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (code != 0) {
            if (code > 0xFF)
                out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        } else {
            char escape[16];
            std::snprintf(escape, sizeof escape, "\\U+%04X", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out;
}

std::u16string fromSystemBytes(std::string_view bytes)
{
    const CodePageTable* table = codePageTable(systemCodePage());
    std::u16string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        char16_t c = byte;
        if (byte >= 0x80) {
            if (table && table->isLeadByte(byte) && i + 1 < bytes.size())
                c = table->decode(byte, static_cast<std::uint8_t>(bytes[++i]));
            else
                c = table ? table->decode(byte) : u'\0';
            if (c == 0)
                c = u'?';
        }
        out += c;
    }
    return out;
}

// French of France writes capitals without accents on a, e and u (the character classes know the rule);
// Canadian French keeps them.
std::u16string frenchCapitals(std::u16string text, std::uint16_t language)
{
    for (char16_t& c : text)
        if (chars::IsLowerCaseAccentedFrenchCharacter(c))
            c = chars::UpperCaseChar(language, c);
    return text;
}

} // namespace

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

namespace {

/// The request that the editor lays its text out by: a single-line text is placed by its justification.
MTextLayoutRequest editedRequest(const MTextLayoutRequest& request, bool singleLine)
{
    MTextLayoutRequest r = request;
    r.singleLine.enabled = r.singleLine.enabled || singleLine;
    return r;
}

} // namespace

InPlaceEditor::InPlaceEditor(const MTextLayoutRequest& request, bool singleLine)
    : mRequest(editedRequest(request, singleLine)), mEditor(TextLayoutImp::editorSupport(mRequest)),
      mLayout(std::make_unique<TextLayoutImp>(mRequest))
{
    mEditor.set_dtext_horz_mode(mLayout->editor().dtext_horz_mode());
    mEditor.set_dtext_vert_mode(mLayout->editor().dtext_vert_mode());
    mEditor.set_dtext_align_or_fit_length(mLayout->editor().dtext_align_or_fit_length());
    mEditor.set_support_wordbreak(mLayout->editor().support_wordbreak());
    mEditor.set_dimension_strings(request.measurement, request.alternateMeasurement);
    mEditor.set_dimalt_enabled(request.dimension && request.alternateUnits);
    // The text takes the look that the layout found for the request: style, height and colour.
    mEditor.set_initial_char_attributes(mLayout->editor().initial_char_attributes());
    mEditor.set_text_color(mLayout->editor().color_from_index(0).color);
    mHasMask = mRequest.mask.enabled;
    set_contents(request.contents);
}

InPlaceEditor::~InPlaceEditor() = default;

std::unique_ptr<TextEditorUndoRedoInfo> InPlaceEditor::new_undoredo_info(UndoKind kind)
{
    return std::make_unique<TextEditorUndoRedoInfo>(kind);
}

std::u16string InPlaceEditor::contents() const
{
    if (mEditor.support().singleLine)
        return write_unicode_dtext(mEditor, mEditor.lines(), TextEditorOutputState::kWholeText);
    return write_mtext(mEditor, 4, TextEditorOutputState::kStored);
}

void InPlaceEditor::clear_undoredo()
{
    if (TextEditorUndoRedo* history = undoredo()) {
        history->clear_undo();
        history->clear_redo();
    }
    clear_undo_type();
}

void InPlaceEditor::set_contents(std::u16string_view contents)
{
    clear_undoredo();
    mEditor.reset();
    // Dimension text shows its values as the layout does: as runs in place of their placeholders.
    TextEditorInputState state;
    if (mEditor.support().dimension)
        state.flags |= TextEditorInputState::kDimensionPlaceholders;
    if (mEditor.support().singleLine)
        read_dtext(mEditor, contents);
    else
        read_mtext(mEditor, contents, state, &mEditor.initial_char_attributes());
    flatten();
    markDimensionRuns();
    mSelection = {};
    takeCursorAttributes();
    relayout();
}

InPlaceEditor::TextState InPlaceEditor::state() const
{
    return {mChars,
            mAttributes,
            mParas,
            mRestarts,
            mEditor.lines().back().paraIndex,
            mSelection,
            attachment(),
            mRequest.location,
            mNumberingOn,
            mRequest.columns,
            mRequest.definedWidth,
            mRequest.definedHeight,
            mRequest.mask,
            mHasMask,
            mRequest.textStyle,
            mEditor.initial_char_attributes()};
}

void InPlaceEditor::restore(const TextState& s)
{
    remove_highlights();
    mChars = s.chars;
    mAttributes = s.attributes;
    mParas = s.paras;
    mRestarts = s.restarts;
    mNumberingOn = s.numberingOn;
    mRequest.location = s.location;
    mRequest.columns = s.columns;
    mRequest.definedWidth = s.definedWidth;
    mRequest.definedHeight = s.definedHeight;
    mRequest.mask = s.mask;
    mHasMask = s.hasMask;
    mRequest.textStyle = s.textStyle;
    mEditor.set_initial_char_attributes(s.initial);
    if (s.attachment >= 1 && s.attachment <= 9)
        mRequest.attachment = static_cast<Attachment>(s.attachment);
    rebuild();
    if (mChars.empty() || marks::isBreak(mChars.back()))
        mEditor.lines().back().paraIndex = s.lastPara;
    flatten();
    mSelection = s.selection;
    mSelection.start = std::clamp(mSelection.start, 0, text_length());
    mSelection.end = std::clamp(mSelection.end, 0, text_length());
    takeCursorAttributes();
    relayout();
    draw_highlights();
}

void InPlaceEditor::flatten()
{
    mChars.clear();
    mAttributes.clear();
    mParas.clear();
    mRestarts.clear();
    for (const TextEditorLine& line : mEditor.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            mChars += line.chars[static_cast<std::size_t>(i)];
            mAttributes.push_back(line.char_attributes(i));
            mParas.push_back(line.paraIndex);
            mRestarts.push_back(i == 0 ? line.restart : TextEditorListRestart{});
        }
}

/// Lines again from the one string: each break ends its line, which takes the paragraph of its characters.
void InPlaceEditor::rebuild()
{
    std::vector<TextEditorLine>& lines = mEditor.lines();
    const std::int32_t lastPara = lines.empty() ? 0 : lines.back().paraIndex;
    lines.assign(1, TextEditorLine{});
    for (std::size_t i = 0; i < mChars.size(); ++i) {
        TextEditorLine& line = lines.back();
        if (line.length() == 0) {
            line.paraIndex = mParas[i];
            line.restart = i < mRestarts.size() ? mRestarts[i] : TextEditorListRestart{};
        }
        Attr a = mAttributes[i];
        a.overrideMask = 0;
        line.append(std::u16string_view(mChars).substr(i, 1), a);
        const char16_t c = mChars[i];
        if (marks::isBreak(c)) {
            const LineStatus kind = c == marks::kLineFeed       ? LineStatus::kLineFeed
                                    : c == marks::kParagraphEnd ? LineStatus::kParagraph
                                    : c == marks::kColumnBreak  ? LineStatus::kColumn
                                                                : LineStatus::kDimension;
            line.endStatus = kind;
            TextEditorLine next;
            next.startStatus = kind;
            next.paraIndex = kind >= LineStatus::kParagraph ? 0 : line.paraIndex;
            if (kind < LineStatus::kParagraph || i + 1 == mChars.size())
                next.paraIndex = line.paraIndex;
            lines.push_back(std::move(next));
        }
    }
    if (lines.back().length() == 0 && lines.size() == 1)
        lines.back().paraIndex = lastPara;
}

void InPlaceEditor::relayout()
{
    // The layout reads the contents without the labels of numbered paragraphs and takes the numbering from here.
    mEditor.number_lines();
    MTextLayoutRequest r = mRequest;
    // The editor holds its percent signs as they stand (those of single-line text, and a symbol code of multi-line
    // text whose conversion was undone): the layout must not read them as symbol codes.
    r.contents = write_mtext(mEditor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kEscapePercent, false);
    mLayout = std::make_unique<TextLayoutImp>(r, &mEditor);
    mCaretLine = -1;
    text_changed();
}

void InPlaceEditor::replace(std::int32_t from, std::int32_t to, std::u16string_view chars,
                            const std::vector<TextEditorCharAttributes>& attributes)
{
    from = std::clamp(from, 0, text_length());
    to = std::clamp(to, from, text_length());
    // A paragraph that loses its break takes the attributes of the paragraph that follows, as the joined text does.
    const std::int32_t para = to < text_length() ? mParas[static_cast<std::size_t>(to)]
                              : from > 0         ? mParas[static_cast<std::size_t>(from - 1)]
                                                 : 0;
    // A change that keeps every break (a new look, a case change) keeps every paragraph's values: each stretch
    // between breaks takes the paragraph and list restart that it had.
    const auto breaksOf = [](std::u16string_view text) {
        std::u16string breaks;
        for (const char16_t c : text)
            if (marks::isBreak(c))
                breaks += c;
        return breaks;
    };
    const std::u16string_view old =
        std::u16string_view(mChars).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    const bool sameBreaks = breaksOf(old) == breaksOf(chars);
    std::vector<std::int32_t> paras(chars.size(), para);
    std::vector<TextEditorListRestart> restarts(chars.size());
    if (sameBreaks) {
        std::int32_t oldAt = from;
        bool stretchStart = true;
        std::int32_t stretchPara = para;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (stretchStart) {
                stretchPara = oldAt < text_length() ? mParas[static_cast<std::size_t>(oldAt)] : para;
                restarts[i] =
                    oldAt < text_length() ? mRestarts[static_cast<std::size_t>(oldAt)] : TextEditorListRestart{};
                stretchStart = false;
            }
            paras[i] = stretchPara;
            if (marks::isBreak(chars[i])) {
                while (oldAt < to && !marks::isBreak(mChars[static_cast<std::size_t>(oldAt)]))
                    ++oldAt;
                ++oldAt;
                stretchStart = true;
            }
        }
    }
    mChars.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), chars);
    mAttributes.erase(mAttributes.begin() + from, mAttributes.begin() + to);
    mAttributes.insert(mAttributes.begin() + from, attributes.begin(), attributes.end());
    mParas.erase(mParas.begin() + from, mParas.begin() + to);
    mParas.insert(mParas.begin() + from, paras.begin(), paras.end());
    mRestarts.erase(mRestarts.begin() + from, mRestarts.begin() + to);
    mRestarts.insert(mRestarts.begin() + from, restarts.begin(), restarts.end());
    if (sameBreaks) {
        rebuild();
        mEditor.limit_text();
        flatten();
        mSelection.start = std::min(mSelection.start, text_length());
        mSelection.end = std::min(mSelection.end, text_length());
        relayout();
        return;
    }
    // The characters of the paragraph that the change touches share its attributes.
    std::int32_t start = from;
    while (start > 0 && !marks::isBreak(mChars[static_cast<std::size_t>(start - 1)]))
        --start;
    std::int32_t end = from + static_cast<std::int32_t>(chars.size());
    while (end < text_length() && !marks::isBreak(mChars[static_cast<std::size_t>(end)]))
        ++end;
    const std::int32_t kept = start < text_length() ? mParas[static_cast<std::size_t>(start)] : para;
    for (std::int32_t i = start; i < std::min(end + 1, text_length()); ++i)
        mParas[static_cast<std::size_t>(i)] = kept;
    rebuild();
    mEditor.limit_text();
    flatten();
    mSelection.start = std::min(mSelection.start, text_length());
    mSelection.end = std::min(mSelection.end, text_length());
    relayout();
}

std::int32_t InPlaceEditor::stepWord(std::int32_t position, std::int32_t direction) const
{
    // To the start of a word: the one before, or the next one, past the white space between.
    const std::vector<std::uint8_t> traits = caretTraits();
    std::int32_t p = stepCluster(position, direction);
    while (p > 0 && p < text_length() &&
           (!(traits[static_cast<std::size_t>(p)] & kWordStop) || (traits[static_cast<std::size_t>(p)] & kWhiteSpace)))
        p += direction;
    return p;
}

std::vector<std::uint8_t> InPlaceEditor::caretTraits() const
{
    std::vector<std::uint8_t> traits = script::traits(mChars);
    mEditor.calc_bigfont_escapes(mChars, mAttributes, traits);
    return traits;
}

std::int32_t InPlaceEditor::stepCluster(std::int32_t position, std::int32_t direction) const
{
    const std::vector<std::uint8_t> traits = caretTraits();
    std::int32_t p = position + direction;
    while (p > 0 && p < text_length() && !(traits[static_cast<std::size_t>(p)] & kCharacterStop))
        p += direction;
    return std::clamp(p, 0, text_length());
}

void InPlaceEditor::takeCursorAttributes()
{
    const std::int32_t at = mSelection.low();
    if (at > 0 && at <= text_length())
        mCursorAttributes = mAttributes[static_cast<std::size_t>(at - 1)];
    else if (!mAttributes.empty())
        mCursorAttributes = mAttributes.front();
    else
        mCursorAttributes = mEditor.initial_char_attributes();
    mCursorAttributes.clear_special(Attr::kSpecial);
    // A character typed after a break starts its line with the look of the break, which a break does not show.
}

void InPlaceEditor::set_cur_selection(TextEditorSelection selection)
{
    remove_highlights();
    selection.start = std::clamp(selection.start, 0, text_length());
    selection.end = std::clamp(selection.end, 0, text_length());
    mSelection = selection;
    mCaretLine = -1;
    takeCursorAttributes();
    draw_highlights();
}

void InPlaceEditor::set_cursor(std::int32_t position)
{
    clear_undo_type();
    set_cur_selection({position, position});
}

void InPlaceEditor::select_all()
{
    clear_undo_type();
    mSelectMode = 0;
    mAnchor = 0;
    set_cur_selection(total_selection());
}

bool InPlaceEditor::select_word(std::int32_t position)
{
    if (position < 0 || position > text_length() || mChars.empty())
        return false;
    if (position == text_length())
        --position;
    const std::vector<std::uint8_t> traits = caretTraits();
    const auto stop = [&](std::int32_t i) {
        return i <= 0 || i >= text_length() || (traits[static_cast<std::size_t>(i)] & kSelectionWordStop) ||
               marks::isBreak(mChars[static_cast<std::size_t>(i)]) ||
               ((traits[static_cast<std::size_t>(i)] & kWhiteSpace) &&
                !(traits[static_cast<std::size_t>(i - 1)] & kWhiteSpace));
    };
    // A field is one word.
    const std::uint16_t field = mAttributes[static_cast<std::size_t>(position)].fieldIndex;
    std::int32_t from = position, to = position + 1;
    if (field != 0) {
        while (from > 0 && mAttributes[static_cast<std::size_t>(from - 1)].fieldIndex == field)
            --from;
        while (to < text_length() && mAttributes[static_cast<std::size_t>(to)].fieldIndex == field)
            ++to;
    } else {
        while (!stop(from))
            --from;
        while (!stop(to))
            ++to;
        // The white space after a word belongs to it, so that deleting a word leaves one space.
        while (to < text_length() && (traits[static_cast<std::size_t>(to)] & kWhiteSpace) &&
               !marks::isBreak(mChars[static_cast<std::size_t>(to)]))
            ++to;
    }
    clear_undo_type();
    set_cur_selection({from, to});
    return true;
}

std::u16string InPlaceEditor::get_selection_text() const
{
    return get_selection_text(mSelection);
}

void InPlaceEditor::select_paragraph(std::int32_t position)
{
    TextEditorSelection paragraph;
    (void)select_paragraph(std::clamp(position, 0, text_length()), paragraph);
    clear_undo_type();
    set_cur_selection(paragraph);
}

bool InPlaceEditor::everything_selected() const
{
    if (mSelection.is_empty())
        return mChars.empty();
    return mSelection.low() == 0 && mSelection.high() >= text_length();
}

void InPlaceEditor::combine_paragraphs()
{
    if (mSelection.is_empty())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kCombineParagraphs, false);
    const TextEditorSelection kept = mSelection;
    const std::int32_t from = find_beginning_of_paragraph(mSelection.low());
    // The breaks up to the line on which the selection ends; a selection that ends just after a break ends on the
    // next line and takes that break as well.
    std::int32_t to = mSelection.high();
    std::u16string chars = mChars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    for (char16_t& c : chars)
        if (marks::isBreak(c))
            c = u' ';
    const std::vector<Attr> attributes(mAttributes.begin() + from, mAttributes.begin() + to);
    replace(from, to, chars, attributes);
    mSelection = kept;
    clear_undo_type();
    draw_highlights();
}

std::int32_t InPlaceEditor::lineStart(std::int32_t source) const
{
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mLayout->editor().lines();
    for (std::int32_t i = 0; i < source && i < static_cast<std::int32_t>(lines.size()); ++i)
        at += lines[static_cast<std::size_t>(i)].length();
    return at;
}

FontSearchPlace InPlaceEditor::fontSearchPlace(std::int32_t position) const
{
    const TextEditorLocation at = location(position);
    return FontSearchPlace{at.line, at.index};
}

TextEditorLocation InPlaceEditor::location(std::int32_t p) const
{
    TextEditorLocation loc;
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t n = lines[i].length();
        if (p < at + n || i + 1 == lines.size()) {
            loc.line = static_cast<std::int32_t>(i);
            loc.index = std::clamp(p - at, 0, n);
            return loc;
        }
        at += n;
    }
    return loc;
}

std::int32_t InPlaceEditor::position(const TextEditorLocation& loc) const
{
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    for (std::int32_t i = 0; i < loc.line && i < static_cast<std::int32_t>(lines.size()); ++i)
        at += lines[static_cast<std::size_t>(i)].length();
    return std::clamp(at + loc.index, 0, text_length());
}

void InPlaceEditor::prepare_undo(UndoKind kind, bool merge)
{
    if (!mRecording || (merge && kind == mLastKind))
        return;
    TextEditorUndoRedo* history = undoredo();
    if (!history)
        return;
    history->clear_redo();
    mLastKind = kind;
    std::unique_ptr<TextEditorUndoRedoInfo> info = new_undoredo_info(kind);
    if (!info)
        return;
    setup_undoredo(*info);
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
    mSelectMode = 0;
    TextEditorUndoRedo* history = undoredo();
    if (!history || history->undo_count() == 0)
        return;
    const UndoKind kind = history->undo_type();
    // The state now goes on the redo stack: the snapshot that the last undo restored, or a new one.
    if (std::unique_ptr<TextEditorUndoRedoInfo> now = std::move(history->restored())) {
        now->set_kind(kind);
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
        now->set_kind(kind);
        history->add_redo(std::move(now));
    }
}

void InPlaceEditor::redo()
{
    mSelectMode = 0;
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
        before->set_kind(step->kind());
        history->add_undo(std::move(before));
    }
    history->restored() = std::move(step);
    clear_undo_type();
}

bool InPlaceEditor::delete_selection(bool keepFirst)
{
    // A field is a unit: what comes at a caret inside one goes after it, and a selection that cuts one takes all of
    // it. Every insertion deletes the selection first.
    if (mSelection.is_empty()) {
        const std::int32_t at = mSelection.end;
        const TextEditorSelection field = at > 0 && mAttributes[static_cast<std::size_t>(at - 1)].fieldIndex != 0
                                              ? specialRunAt(at - 1)
                                              : TextEditorSelection{at, at};
        if (field.high() > at)
            set_cursor(field.high());
        return false;
    }
    std::int32_t from = mSelection.low(), to = mSelection.high();
    if (mAttributes[static_cast<std::size_t>(from)].fieldIndex != 0)
        from = specialRunAt(from).low();
    if (mAttributes[static_cast<std::size_t>(to - 1)].fieldIndex != 0)
        to = specialRunAt(to - 1).high();
    if (!keepFirst)
        takeEndingParagraph(from, to);
    mSelection = {from, from};
    replace(from, to, {}, {});
    takeCursorAttributes();
    return true;
}

bool InPlaceEditor::new_char(char16_t c)
{
    if (c == u'\r')
        c = marks::kParagraphEnd;
    if (c < 32 && c != u'\t' && c != u'\n')
        return false;
    if (c == u'\n')
        c = marks::kLineFeed;
    // Text that takes no breaks holds a typed one as the space that reading it gives.
    if (marks::isBreak(c) && !mEditor.support().multiline)
        c = u' ';
    if (auto_caps() && !marks::isBreak(c))
        c = mShiftDown ? chars::LowerCaseChar(mCursorAttributes.language, c)
                       : chars::UpperCaseChar(mCursorAttributes.language, c);
    if (!chars::valid_char(c, std::u16string_view(mChars).substr(0, static_cast<std::size_t>(mSelection.low())),
                           std::u16string_view(mChars).substr(static_cast<std::size_t>(mSelection.high()))))
        return false;
    // Tab on whole selected paragraphs of multi-line text moves their list level instead of replacing them.
    const bool multiLine = !mEditor.support().singleLine;
    if (c == u'\t' && multiLine && change_selection_numbering_level(false)) {
        draw_highlights();
        return true;
    }
    // Tab at the start of a list item moves its level, a step of its own.
    if (c == u'\t' && multiLine && mSelection.is_empty() &&
        mSelection.end == find_beginning_of_paragraph(mSelection.end) && change_numbering_level(false))
        return true;
    // A full text of several lines takes nothing more, unless it replaces a selection.
    if (multiLine && mSelection.is_empty() && text_length() >= TextEditor::text_limit())
        return false;
    remove_highlights();
    begin_typing_display();
    prepare_undo(UndoKind::kTyping, true);
    // Overwriting takes the character after the caret, unless that is the break that ends the line; it is asked
    // where the caret stands once the selection is gone, which moves a caret inside a field to the field's end.
    const bool overwrite = !delete_selection() && mTypeover && mSelection.end < text_length() &&
                           !marks::isBreak(mChars[static_cast<std::size_t>(mSelection.end)]);
    if (overwrite) {
        const std::int32_t next = stepCluster(mSelection.end, 1);
        replace(mSelection.end, next, {}, {});
    }
    const std::int32_t at = mSelection.end;
    if (c == u'\t' && multiLine && at == find_beginning_of_paragraph(at) && change_numbering_level(false)) {
        draw_highlights();
        endTypingDisplay();
        return true;
    }
    Attr a = mCursorAttributes;
    // A character takes the language its script is written in, and when the font lacks it a font that has it,
    // one of the text around the caret first.
    if (!marks::isBreak(c)) {
        a.language = KoCodePage::LanguageFromUnicode(c, a.language, a.language);
        static_cast<void>(mEditor.validate_font_and_language_for_character(a, c, fontSearchPlace(at)));
    }
    replace(at, at, std::u16string_view(&c, 1), {a});
    mSelection = {at + 1, at + 1};
    // The caret goes on in the character's font, and in its own language.
    const std::uint16_t caretLanguage = mCursorAttributes.language;
    mCursorAttributes = a;
    mCursorAttributes.language = caretLanguage;
    mAutoError = false;
    // A symbol code of multi-line text, a measurement or break placeholder, a percent escape of single-line text, a
    // typed field code, a fraction that the character ends, or a character code at the caret: the first that
    // applies.
    const bool lineChanged = marks::isBreak(c);
    const bool converted = auto_mtext_symbol() || auto_mtext_dimension() || auto_mtext_dimbreak() ||
                           auto_dtext_escape(lineChanged) || auto_field() || auto_mtext_stack(lineChanged, true);
    if (c == marks::kParagraphEnd)
        auto_number();
    else if (!converted && !auto_mif_or_vud() && c == u' ')
        static_cast<void>(auto_spell());
    cleanup_components(3);
    draw_highlights();
    endTypingDisplay();
    return !mAutoError;
}

void InPlaceEditor::endTypingDisplay()
{
    end_typing_display(false);
    refresh_typing_display();
}

std::int32_t InPlaceEditor::word_pass()
{
    bool replaced = false;
    std::vector<std::uint8_t> traits = caretTraits();
    for (std::int32_t p = 0; p < text_length();) {
        const Attr& a = mAttributes[static_cast<std::size_t>(p)];
        if (a.fieldIndex != 0) {
            p = specialRunAt(p).high();
            continue;
        }
        // The word runs to its white space, the next word stop, a special run or a break; white space is a run of
        // its own, passed over.
        const bool blank = (traits[static_cast<std::size_t>(p)] & kWhiteSpace) != 0;
        std::int32_t end = p + 1;
        while (end < text_length() && !(traits[static_cast<std::size_t>(end)] & kWordStop) &&
               ((traits[static_cast<std::size_t>(end)] & kWhiteSpace) != 0) == blank &&
               !marks::isBreak(mChars[static_cast<std::size_t>(end)]) &&
               mAttributes[static_cast<std::size_t>(end)].same_special(a, Attr::kSpecial))
            end = stepCluster(end, 1);
        const char16_t first = mChars[static_cast<std::size_t>(p)];
        if (blank || marks::isBreak(first) || first >= 0xF8F0 || a.is_special(Attr::kSpecial)) {
            p = end;
            continue;
        }
        std::u16string word = mChars.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
        const std::int32_t answer = check_word(word);
        if (answer == -1)
            return -1;
        if (answer == 1) {
            // The service rewrote the word, perhaps to what it was: either way it counts as replaced.
            replaced = true;
            if (word != mChars.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p))) {
                const Attr look = a;
                replace(p, end, word, std::vector<Attr>(word.size(), look));
                traits = caretTraits();
                // The pass goes on after the new word, which may be empty.
                p += static_cast<std::int32_t>(word.size());
                continue;
            }
        }
        p = std::max(end, p + 1);
    }
    return replaced ? 1 : 0;
}

void InPlaceEditor::create_pending_mif_and_vud()
{
    convertFromEnd([this](TextEditorLocation& start) { return auto_mif_or_vud(&start); });
}

void InPlaceEditor::convertFromEnd(const std::function<bool(TextEditorLocation&)>& convert)
{
    remove_highlights();
    TextEditorSelection kept = mSelection;
    const Attr cursorLook = mCursorAttributes;
    // From the end back: a code that ends at a place is converted, in the look of the text there, and the walk
    // goes on before it.
    for (std::int32_t p = text_length(); p > 0;) {
        const std::int32_t length = text_length();
        mSelection = {p, p};
        takeCursorAttributes();
        TextEditorLocation start;
        if (!convert(start)) {
            --p;
            continue;
        }
        const std::int32_t from = position(start);
        const std::int32_t now = p - (length - text_length()); // where the code's end stands now
        for (std::int32_t* end : {&kept.start, &kept.end})
            if (*end >= p)
                *end -= length - text_length();
            else if (*end > from)
                *end = std::min(*end, now);
        p = from;
    }
    mSelection = {std::clamp(kept.start, 0, text_length()), std::clamp(kept.end, 0, text_length())};
    mCursorAttributes = cursorLook;
    draw_highlights();
}

bool InPlaceEditor::auto_mif_or_vud(TextEditorLocation* location)
{
    if (!mSelection.is_empty())
        return false;
    const std::int32_t end = mSelection.end;
    auto at = [&](std::int32_t i) { return i >= 0 ? mChars[static_cast<std::size_t>(i)] : char16_t(0); };
    for (std::int32_t i = end - 4; i < end; ++i)
        if (!chars::IsHexDigit(at(i)))
            return false;
    // From the caret backwards: four digits, a code-page digit for the multibyte form, "+", the letter, a backslash.
    std::int32_t p = end - 5;
    const char16_t page = at(p) >= u'1' && at(p) <= u'5' ? at(p) : char16_t(0);
    bool multibyte = false;
    if (page != 0 && at(p - 1) == u'+' && (at(p - 2) == u'M' || at(p - 2) == u'm') && at(p - 3) == u'\\') {
        multibyte = true;
        p -= 3;
    } else if (at(p) == u'+' && (at(p - 1) == u'U' || at(p - 1) == u'u') && at(p - 2) == u'\\') {
        p -= 2;
    } else {
        return false;
    }
    // A field shows its text whole: a code inside one stays as it is.
    for (std::int32_t i = p; i < end; ++i)
        if (mAttributes[static_cast<std::size_t>(i)].fieldIndex != 0)
            return false;
    const std::int32_t value = readHex4(mChars.data() + (end - 4));
    Attr a = mCursorAttributes;
    char16_t c = static_cast<char16_t>(value);
    if (multibyte) {
        const std::int32_t index = page - u'0';
        const CodePageTable* table = codePageTable(KoCodePage::CodePageIndexToCodePage(index));
        c = !table ? char16_t(0)
            : value > 0xFF
                ? table->decode(static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF))
                : table->decode(static_cast<std::uint8_t>(value));
        if (c == 0)
            return false;
        a.language = KoCodePage::CodePageIndexToLanguage(index);
    }
    // A conversion of the whole text records no step of its own; it tells where the code started.
    if (location) {
        *location = this->location(p);
    } else {
        prepare_undo(UndoKind::kCharacterCode, false);
        clear_undo_type();
    }
    const std::u16string_view before = std::u16string_view(mChars).substr(0, static_cast<std::size_t>(p));
    const bool valid =
        c > 31 && chars::valid_char(c, before, std::u16string_view(mChars).substr(static_cast<std::size_t>(end)));
    replace(p, end, {}, {});
    mSelection = {p, p};
    if (!valid) {
        mAutoError = true;
        return true;
    }
    // The character goes in as a symbol would, in the code's look: in a font that shows it (a drawing symbol in
    // the symbol face, marked as one), or not at all, which is reported.
    const Attr caret = mCursorAttributes;
    mCursorAttributes = a;
    insert_symbol(c, false, multibyte ? a.language : std::uint16_t{0});
    mCursorAttributes = caret;
    return true;
}

bool InPlaceEditor::auto_dtext_escape(bool lineChanged, TextEditorLocation* location)
{
    if (!mEditor.support().singleLine || !mSelection.is_empty())
        return false;
    const std::int32_t end = mSelection.end;
    const std::int32_t from = percentEscapeStart(end, location != nullptr);
    PercentEscape escape;
    if (from < 0 || !readPercentEscape(from, end, location != nullptr, escape))
        return false;
    if (location) {
        *location = this->location(from);
    } else {
        remove_highlights();
        prepare_undo(UndoKind::kPercentEscape, false);
        clear_undo_type();
    }
    const std::int32_t last = escape.last;
    const std::int32_t kept = end - last; // the terminator, when one was typed
    if (escape.toggle != 0) {
        replace(from, last, {}, {});
        switchLineFlag(from, escape.toggle == u'u' ? Attr::kUnderlineFlag : Attr::kOverlineFlag);
        mSelection = {from + kept, from + kept};
        return true;
    }
    const char16_t result = escape.result;
    mSelection = {from, last};
    if (result >= 32 &&
        !chars::valid_char(result, std::u16string_view(mChars).substr(0, static_cast<std::size_t>(from)),
                           std::u16string_view(mChars).substr(static_cast<std::size_t>(last)))) {
        mAutoError = true;
        replace(from, last, {}, {});
        mSelection = {from + kept, from + kept};
        return true;
    }
    insert_symbol(result, false);
    // The caret goes past the terminator that ended the code. Positions count breaks too, so past a typed break
    // is already the start of the line it began.
    mSelection.start = mSelection.end = std::min(mSelection.end + kept, text_length());
    static_cast<void>(lineChanged);
    return true;
}

char16_t InPlaceEditor::charOrZero(std::int32_t position) const
{
    return position >= 0 && position < text_length() ? mChars[static_cast<std::size_t>(position)] : char16_t(0);
}

std::int32_t InPlaceEditor::paraIndexAt(std::int32_t position) const
{
    return position >= 0 && position < text_length() ? mParas[static_cast<std::size_t>(position)]
                                                     : mEditor.lines().back().paraIndex;
}

void InPlaceEditor::takeEndingParagraph(std::int32_t from, std::int32_t to)
{
    const auto first = mChars.begin() + from, last = mChars.begin() + to;
    if (std::none_of(first, last, [](char16_t c) { return marks::isBreak(c); }))
        return;
    const std::int32_t index = paraIndexAt(to);
    for (std::int32_t i = find_beginning_of_paragraph(from); i < from; ++i)
        mParas[static_cast<std::size_t>(i)] = index;
}

bool InPlaceEditor::can_backspace() const
{
    return !mSelection.is_empty() || mSelection.end > 0 || paraIndexAt(mSelection.end) != 0;
}

bool InPlaceEditor::can_delete() const
{
    // At the end of an empty text there is no character to delete, but there are paragraph values to take.
    return !mSelection.is_empty() || mSelection.end < text_length() || (mChars.empty() && paraIndexAt(0) != 0);
}

std::int32_t InPlaceEditor::percentEscapeStart(std::int32_t end, bool whole) const
{
    // Back from the caret, at most three characters after a "%%" pair; only the character just typed may be a
    // break, and a field shows its text whole.
    std::int32_t count = 1;
    for (; count <= 3; ++count) {
        const char16_t c = charOrZero(end - count);
        if (c == 0 || (marks::isBreak(c) && (count > 1 || whole)))
            return -1;
        if (charOrZero(end - count - 1) == u'%' && charOrZero(end - count - 2) == u'%')
            break;
    }
    if (count > 3)
        return -1;
    const std::int32_t from = end - count - 2;
    for (std::int32_t i = from; i < end; ++i)
        if (mAttributes[static_cast<std::size_t>(i)].fieldIndex != 0)
            return -1;
    return from;
}

bool InPlaceEditor::readPercentEscape(std::int32_t from, std::int32_t end, bool whole, PercentEscape& escape) const
{
    const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    const std::int32_t count = end - from - 2;
    escape.last = end;
    const char16_t first = charOrZero(from + 2);
    if (count == 1 && !isDigit(first)) {
        switch (first) {
        case u'%': escape.result = u'%'; break;
        case u'o':
        case u'O': escape.toggle = u'o'; break;
        case u'u':
        case u'U': escape.toggle = u'u'; break;
        case u'c':
        case u'C': escape.result = marks::kDiameter; break;
        case u'd':
        case u'D': escape.result = marks::kDegree; break;
        case u'p':
        case u'P': escape.result = marks::kPlusMinus; break;
        default: return false;
        }
        return escape.result == 0 || mEditor.font_supports_character(mCursorAttributes, escape.result);
    }
    std::int32_t digits = 0;
    while (digits < count && isDigit(charOrZero(from + 2 + digits)))
        ++digits;
    if (whole) {
        // The whole text: one to three digits that end here.
        if (digits != count)
            return false;
    } else if (count == 1 || (digits != 3 && digits != count - 1)) {
        // Typing: three digits, or one or two ended by the character just typed.
        return false;
    }
    escape.last = from + 2 + digits;
    std::int32_t code = 0;
    for (std::int32_t i = from + 2; i < escape.last; ++i)
        code = code * 10 + (charOrZero(i) - u'0');
    escape.result = static_cast<char16_t>(code);
    return code != 0 && mEditor.font_supports_character(mCursorAttributes, escape.result);
}

void InPlaceEditor::switchLineFlag(std::int32_t from, std::uint8_t flag)
{
    // The switch turns the line over for what follows it on the line, and for what is typed next.
    mCursorAttributes.setFlag(flag, (mCursorAttributes.flags & flag) == 0);
    std::int32_t stop = from;
    while (stop < text_length() && !marks::isBreak(mChars[static_cast<std::size_t>(stop)]))
        ++stop;
    if (stop == from)
        return;
    std::vector<Attr> looks(mAttributes.begin() + from, mAttributes.begin() + stop);
    for (Attr& a : looks) {
        a.overrideMask = 0;
        a.setFlag(flag, (a.flags & flag) == 0);
    }
    const std::u16string same = mChars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(stop - from));
    replace(from, stop, same, looks);
}

void InPlaceEditor::create_pending_dtext_escapes()
{
    if (mEditor.support().singleLine)
        convertFromEnd([this](TextEditorLocation& start) { return auto_dtext_escape(false, &start); });
}

std::int32_t InPlaceEditor::find_beginning_of_paragraph(std::int32_t p) const
{
    while (p > 0 && mChars[static_cast<std::size_t>(p - 1)] != marks::kParagraphEnd &&
           mChars[static_cast<std::size_t>(p - 1)] != marks::kColumnBreak)
        --p;
    return p;
}

std::int32_t InPlaceEditor::find_end_of_paragraph(std::int32_t p) const
{
    p = std::max(p, 0);
    while (p < text_length() && mChars[static_cast<std::size_t>(p)] != marks::kParagraphEnd &&
           mChars[static_cast<std::size_t>(p)] != marks::kColumnBreak)
        ++p;
    return p;
}

std::int32_t InPlaceEditor::find_similar_numbering(const TextEditorParaNumbering& numbering, std::int32_t position,
                                                   std::int32_t* found) const
{
    // The nearest paragraph before of that numbering, else the first one after.
    const auto same = [&](std::int32_t p) {
        return mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(p)]).numbering == numbering;
    };
    if (found)
        *found = -1;
    for (std::int32_t p = find_beginning_of_paragraph(std::min(position, text_length())); p > 0;) {
        p = find_beginning_of_paragraph(p - 1);
        if (same(p)) {
            if (found)
                *found = p;
            return mParas[static_cast<std::size_t>(p)];
        }
    }
    for (std::int32_t p = position; p < text_length(); ++p) {
        const char16_t c = mChars[static_cast<std::size_t>(p)];
        if ((c == marks::kParagraphEnd || c == marks::kColumnBreak) && p + 1 < text_length() && same(p + 1))
            return mParas[static_cast<std::size_t>(p + 1)];
    }
    return -1;
}

std::uint16_t InPlaceEditor::deeperNumbering(const TextEditorParaNumbering& numbering) const
{
    // A deeper level numbers as a list of the text that goes deeper from the same levels, else as its parent.
    const std::int32_t level = numbering.level;
    for (std::int32_t p = 0; p < text_length(); ++p) {
        if (p > 0 && mChars[static_cast<std::size_t>(p - 1)] != marks::kParagraphEnd &&
            mChars[static_cast<std::size_t>(p - 1)] != marks::kColumnBreak)
            continue;
        const TextEditorParaNumbering& other =
            mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(p)]).numbering;
        if (other.level > level && std::equal(numbering.index, numbering.index + level, other.index))
            return other.index[level];
    }
    return numbering.index[level - 1];
}

void InPlaceEditor::joinEarlierList(std::int32_t at)
{
    for (std::int32_t p = find_beginning_of_paragraph(at); p > 0;) {
        p = find_beginning_of_paragraph(p - 1);
        const std::int32_t index = mParas[static_cast<std::size_t>(p)];
        if (mEditor.para_attributes_from_index(index).numbering.level == 0)
            continue;
        // The whole paragraph joins: a line feed inside it does not end it.
        for (std::int32_t i = at; i < text_length(); ++i) {
            mParas[static_cast<std::size_t>(i)] = index;
            const char16_t c = mChars[static_cast<std::size_t>(i)];
            if (c == marks::kParagraphEnd || c == marks::kColumnBreak)
                break;
        }
        return;
    }
}

void InPlaceEditor::set_numbering_restart(bool restart, bool interactive)
{
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kNumbering, false);
    }
    const TextEditorSelection p = get_paragraph_selection();
    const auto numberingOf = [&](std::int32_t index) -> const TextEditorParaNumbering& {
        return mEditor.para_attributes_from_index(index).numbering;
    };
    const auto give = [&](std::int32_t from, std::int32_t to, std::int32_t index) {
        for (std::int32_t i = from; i <= to && i < text_length(); ++i)
            mParas[static_cast<std::size_t>(i)] = index;
    };
    // Restarting joins every item to the list of the first item of its level and style in the selection: it
    // takes that item's paragraph values. A bullet list is not made a numbered one by joining: lists of another
    // style keep their own. Continuing makes a paragraph of text an item of the list before it.
    std::vector<std::pair<std::int32_t, std::int32_t>> joined;
    // Only the deepest level of each item changes: the first item of each style and level starts again at 1.
    using Style = std::pair<std::int32_t, std::uint32_t>;
    std::vector<std::pair<Style, std::int32_t>> started;
    const std::int32_t end = std::max(p.end, p.start + 1);
    std::int32_t from = p.start;
    for (; from < end && from < text_length(); from = find_end_of_paragraph(from) + 1) {
        const std::int32_t to = find_end_of_paragraph(from);
        std::int32_t index = mParas[static_cast<std::size_t>(from)];
        // A paragraph taken into the list by continuing is an item like the others: its level goes on.
        if (numberingOf(index).level == 0 && !restart && to > from) {
            joinEarlierList(from);
            index = mParas[static_cast<std::size_t>(from)];
        }
        if (numberingOf(index).level == 0)
            continue;
        const std::int32_t deepest =
            std::min<std::int32_t>(numberingOf(index).level, TextEditorParaNumbering::kMaxLevels) - 1;
        const TextEditorNumbering& n = mEditor.numbering_from_index(numberingOf(index).index[deepest]);
        const Style key{deepest, (static_cast<std::uint32_t>(n.type) << 16) | n.separator};
        const auto first = std::find_if(started.begin(), started.end(), [&](const auto& s) { return s.first == key; });
        const bool firstOfStyle = first == started.end();
        if (firstOfStyle) {
            started.emplace_back(key, index);
        } else if (restart && first->second != index) {
            if (std::none_of(joined.begin(), joined.end(), [&](const auto& j) { return j.first == index; }))
                joined.emplace_back(index, first->second);
            give(from, to, first->second);
        }
        mRestarts[static_cast<std::size_t>(from)][static_cast<std::size_t>(deepest)] = restart && firstOfStyle ? 1 : 0;
    }
    // Paragraphs after the selection that had the values of a joined item follow it.
    static_cast<void>(check_numbering_rewrap(p, joined, from));
    const TextEditorSelection kept = mSelection;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
    if (interactive)
        draw_highlights();
}

TextEditorSelection InPlaceEditor::check_numbering_rewrap(const TextEditorSelection& selection,
                                                          const std::vector<std::pair<std::int32_t, std::int32_t>>& map,
                                                          std::int32_t start)
{
    if (map.empty())
        return {selection.low(), selection.high()};
    TextEditorSelection changed{-1, -1};
    std::int32_t from = std::max(start, 0);
    if (from < text_length())
        from = find_beginning_of_paragraph(from);
    while (from < text_length()) {
        std::int32_t to = find_end_of_paragraph(from);
        // A paragraph's start decides; the rest of it follows.
        const std::int32_t index = mParas[static_cast<std::size_t>(from)];
        const auto m = std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == index; });
        if (m != map.end()) {
            for (std::int32_t i = from; i <= to && i < text_length(); ++i)
                mParas[static_cast<std::size_t>(i)] = m->second;
            if (changed.start < 0)
                changed.start = from;
            changed.end = std::min(to, text_length() - 1);
        }
        from = to + 1;
    }
    if (changed.start < 0)
        return {selection.low(), selection.high()};
    return changed;
}

bool InPlaceEditor::change_numbering_level(bool outdent)
{
    const std::int32_t at = find_beginning_of_paragraph(mSelection.low());
    const std::int32_t para =
        at < text_length() ? mParas[static_cast<std::size_t>(at)] : mEditor.lines().back().paraIndex;
    const TextEditorParaNumbering& pn = mEditor.para_attributes_from_index(para).numbering;
    if (pn.level == 0)
        return false;
    if ((outdent && pn.level < 2) || (!outdent && pn.level >= TextEditorParaNumbering::kMaxLevels))
        return true;
    remove_highlights();
    prepare_undo(UndoKind::kTyping, false);
    const TextEditorSelection kept = mSelection;
    mSelection = {at, at};
    mNumberingChange = true;
    const bool recording = mRecording;
    mRecording = false;
    const double h = mEditor.text_height();
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t from) {
        // A level deeper or shallower; a paragraph elsewhere of that numbering lends its values, else the label
        // moves by one height and the text by three.
        if (outdent) {
            --p.numbering.level;
        } else {
            p.numbering.index[p.numbering.level] = deeperNumbering(p.numbering);
            ++p.numbering.level;
        }
        if (const std::int32_t lender = find_similar_numbering(p.numbering, from); lender >= 0) {
            p = mEditor.para_attributes_from_index(lender);
            return;
        }
        // Otherwise the paragraph gets fresh default values with the new numbering: only the indents follow the
        // old ones, and the one tab stop stands at the new left indent.
        TextEditorParaAttributes fresh;
        fresh.numbering = p.numbering;
        if (outdent) {
            fresh.firstIndent = std::max(0.0, p.firstIndent - h);
            fresh.leftIndent = std::max(0.0, p.leftIndent - 3.0 * h);
        } else {
            fresh.firstIndent = p.firstIndent + h;
            fresh.leftIndent = p.leftIndent + 3.0 * h;
        }
        static_cast<void>(fresh.tabs.add(TextEditorParaTab{fresh.leftIndent}, false));
        p = fresh;
    });
    mNumberingChange = false;
    mRecording = recording;
    mSelection = kept;
    draw_highlights();
    return true;
}

bool InPlaceEditor::change_selection_numbering_level(bool outdent)
{
    if (mSelection.is_empty())
        return false;
    // The first paragraph counts only when the selection starts at its beginning.
    std::int32_t from = mSelection.low();
    if (from != find_beginning_of_paragraph(from))
        from = std::min(find_end_of_paragraph(from) + 1, text_length());
    const std::int32_t to = mSelection.high();
    if (from >= to || find_end_of_paragraph(from) > to)
        return false;
    const TextEditorSelection kept = mSelection;
    mSelection = {from, to};
    const double h = mEditor.text_height();
    std::int32_t decimal = -1;
    if (!outdent) {
        TextEditorNumbering n;
        n.type = TextEditorNumbering::kDecimal;
        n.separator = u'.';
        decimal = mEditor.numbering_index_from_numbering(n);
    }
    mNumberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t at) {
        TextEditorParaNumbering& pn = p.numbering;
        if (outdent) {
            if (pn.level < 2)
                return;
            --pn.level;
        } else if (pn.level == 0) {
            pn.level = 1;
            pn.index[0] = static_cast<std::uint16_t>(decimal);
        } else if (pn.level < TextEditorParaNumbering::kMaxLevels) {
            pn.index[pn.level] = deeperNumbering(pn);
            ++pn.level;
        } else {
            return;
        }
        // A similar list lends its values.
        if (const std::int32_t similar = find_similar_numbering(pn, at); similar >= 0) {
            p = mEditor.para_attributes_from_index(similar);
            return;
        }
        if (outdent) {
            p.firstIndent = std::max(0.0, p.firstIndent - h);
            p.leftIndent = std::max(0.0, p.leftIndent - 3.0 * h);
        } else if (pn.level == 1) {
            p.firstIndent += h;
            p.leftIndent = std::max(p.leftIndent, 3.0 * h + p.firstIndent);
        } else {
            p.firstIndent += h;
            p.leftIndent += 3.0 * h;
        }
        static_cast<void>(p.tabs.add(TextEditorParaTab{p.leftIndent}, false));
    });
    mNumberingChange = false;
    mSelection = kept;
    return true;
}

void InPlaceEditor::auto_number()
{
    // Only a break typed after a line of the text numbers anything.
    const std::int32_t caret = mSelection.end;
    const std::int32_t end = caret - 1;
    if (!mEditor.support().paragraphs || !mNumberingOn || end < 0 || end >= text_length())
        return;
    // The paragraph just ended is the one before the caret's.
    const std::int32_t start = find_beginning_of_paragraph(end);
    const auto numbered = [&](std::int32_t index) {
        return mEditor.para_attributes_from_index(index).numbering.level > 0;
    };
    std::int32_t last = caret;
    while (last < text_length() && !marks::isBreak(mChars[static_cast<std::size_t>(last)]))
        ++last;
    const std::int32_t cursorPara =
        caret < text_length() ? mParas[static_cast<std::size_t>(caret)] : mEditor.lines().back().paraIndex;
    // Enter on an empty item ends the list: when the paragraph ended held nothing but its break and the caret's
    // numbered line holds at most its own break, both take the values of the nearest earlier paragraph that is no
    // list item.
    if (end == start && last == caret && numbered(cursorPara)) {
        std::int32_t plain = 0;
        for (std::int32_t k = start - 1; k >= 0; --k) {
            const std::int32_t index = mParas[static_cast<std::size_t>(k)];
            if (!numbered(index)) {
                plain = index;
                break;
            }
        }
        for (std::int32_t k = start; k <= last && k < text_length(); ++k)
            mParas[static_cast<std::size_t>(k)] = plain;
        rebuild();
        if (last >= text_length())
            mEditor.lines().back().paraIndex = plain;
        flatten();
        relayout();
        return;
    }
    if (!mAutoList || numbered(mParas[static_cast<std::size_t>(end)]))
        return;
    const std::int32_t line = location(start).line;
    std::int32_t position = 0;
    TextEditorListRestart values{};
    TextEditorLevelNumberings numberings{};
    const std::int32_t levels = extract_para_numbering(line, 0, end + 1 - start, true, position, values, numberings);
    if (levels == 0)
        return;
    // The label goes with the white space after it, measured first where it was typed.
    while (start + position < end && chars::IsWhiteSpaceChar(mChars[static_cast<std::size_t>(start + position)]))
        ++position;
    double leading = 0.0, textAt = 0.0;
    calc_numbering_indents(line, leading, textAt);
    const TextEditorCharAttributes remaining = mAttributes[static_cast<std::size_t>(start + position)];
    const std::int32_t old = mParas[static_cast<std::size_t>(start)];
    mSelection = {start, start};
    replace(start, start + position, {}, {});
    mSelection = {start, std::max(start, caret - position)};
    const TextEditorParaNumbering typed = labelNumbering(levels, numberings, remaining);
    // The values compare with those of a similar list before (0 without one): when a level above the last
    // differs, all of them start again; the last does unless it follows on.
    std::int32_t found = -1;
    const std::int32_t similar = find_similar_numbering(typed, start, &found);
    TextEditorListRestart compare{};
    if (found >= 0)
        compare = mEditor.lines()[static_cast<std::size_t>(location(found).line)].levelValues;
    TextEditorListRestart restart{};
    const std::size_t deepest = static_cast<std::size_t>(levels - 1);
    const bool upperDiffers = !std::equal(values.begin(), values.begin() + deepest, compare.begin());
    for (std::size_t l = 0; l < deepest; ++l)
        if (upperDiffers)
            restart[l] = values[l];
    if (values[deepest] != compare[deepest] + 1)
        restart[deepest] = values[deepest];
    // A similar list lends its paragraph values. Otherwise the indents come from where the label was typed: the
    // label where it stood (else one height further in), the text where it stood (else three heights past the
    // label, or at the first tab stop beyond that).
    TextEditorParaAttributes taken = mEditor.para_attributes_from_index(similar >= 0 ? similar : old);
    if (similar < 0) {
        taken.numbering = typed;
        const double h = mEditor.text_height();
        taken.firstIndent = leading != 0.0 ? leading : h + taken.firstIndent;
        if (textAt != 0.0) {
            taken.leftIndent = textAt;
            static_cast<void>(taken.tabs.add(TextEditorParaTab{textAt}, false));
        } else {
            taken.leftIndent = std::max(3.0 * h + taken.firstIndent, taken.leftIndent);
            if (taken.tabs.count() > 0 && taken.tabs.offset(0) > taken.leftIndent)
                taken.leftIndent = taken.tabs.offset(0);
            else
                static_cast<void>(taken.tabs.add(TextEditorParaTab{taken.leftIndent}, false));
        }
        while (taken.tabs.count() > 0 && taken.tabs.offset(0) < taken.leftIndent)
            taken.tabs.remove(0);
    }
    mNumberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p) { p = taken; });
    mNumberingChange = false;
    setRestarts(start, restart);
    mSelection = {caret - position, caret - position};
}

std::int32_t InPlaceEditor::extract_para_numbering(std::int32_t line, std::int32_t from, std::int32_t to,
                                                   bool includeExisting, std::int32_t& position,
                                                   TextEditorListRestart& values,
                                                   TextEditorLevelNumberings& numberings) const
{
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()))
        return 0;
    const std::int32_t base = this->position(TextEditorLocation{line, 0});
    const auto at = [&](std::int32_t i) { return mChars[static_cast<std::size_t>(base + i)]; };
    to = std::min(to, text_length() - base);
    // The break that ends the paragraph is no part of a label.
    if (to > from && marks::isBreak(at(to - 1)))
        --to;
    std::int32_t i = std::max(from, 0);
    while (i < to && chars::IsWhiteSpaceChar(at(i)))
        ++i;
    if (i >= to)
        return 0;
    const std::int32_t delimiter = labelDelimiter(base, i, to);
    if (delimiter >= to || labelHoldsSpecialRun(base, std::max(from, 0), delimiter))
        return 0;
    std::int32_t count =
        includeExisting ? paragraphLevels(lines[static_cast<std::size_t>(line)], values, numberings) : 0;
    const std::int32_t existing = count;
    while (i < delimiter && count < TextEditorParaNumbering::kMaxLevels) {
        TextEditorNumbering n;
        std::int32_t value = 0;
        i = readLabelLevel(base, i, delimiter, n, value);
        if (i < 0)
            return 0;
        numberings[static_cast<std::size_t>(count)] = n;
        values[static_cast<std::size_t>(count)] = value;
        ++count;
    }
    if (count == existing || i != delimiter)
        return 0;
    position = i;
    return count;
}

std::int32_t InPlaceEditor::labelDelimiter(std::int32_t base, std::int32_t from, std::int32_t to) const
{
    // The first tab, or where there is none and a space may end a label, the first space.
    const auto find = [&](auto test) {
        std::int32_t k = from;
        while (k < to && !test(mChars[static_cast<std::size_t>(base + k)]))
            ++k;
        return k;
    };
    const std::int32_t tab = find([](char16_t c) { return c == u'\t'; });
    if (tab < to || mTabOnly)
        return tab;
    return find([](char16_t c) {
        return c == u' ' || c == TextEditor::kNonBreakSpaceCode || c == TextEditor::kAsianNonBreakSpaceCode;
    });
}

bool InPlaceEditor::labelHoldsSpecialRun(std::int32_t base, std::int32_t from, std::int32_t delimiter) const
{
    // A field, stack, custom string or placeholder before the delimiter makes the line no list item; a drawing
    // symbol may still be a bullet.
    constexpr std::uint32_t kBlocksLabel = Attr::kFieldRun | Attr::kStackRun | Attr::kCustomRun | Attr::kPlaceholderRun;
    for (std::int32_t k = from; k < delimiter; ++k)
        if (mAttributes[static_cast<std::size_t>(base + k)].is_special(kBlocksLabel))
            return true;
    return false;
}

std::int32_t InPlaceEditor::paragraphLevels(const TextEditorLine& first, TextEditorListRestart& values,
                                            TextEditorLevelNumberings& numberings) const
{
    // The deepest level goes on from one less than its stored value.
    const TextEditorParaNumbering& pn = mEditor.para_attributes_from_index(first.paraIndex).numbering;
    const std::int32_t count = std::clamp<std::int32_t>(pn.level, 0, TextEditorParaNumbering::kMaxLevels);
    for (std::int32_t l = 0; l < count; ++l) {
        numberings[static_cast<std::size_t>(l)] = mEditor.numbering_from_index(pn.index[l]);
        values[static_cast<std::size_t>(l)] = first.levelValues[static_cast<std::size_t>(l)];
    }
    if (count > 0)
        --values[static_cast<std::size_t>(count - 1)];
    return count;
}

std::int32_t InPlaceEditor::readLabelLevel(std::int32_t base, std::int32_t i, std::int32_t delimiter,
                                           TextEditorNumbering& n, std::int32_t& value) const
{
    struct Kind
    {
        char16_t first;
        char16_t last;
        std::int32_t type;
        std::int32_t base;
        std::int32_t most;
    };
    constexpr Kind kKinds[] = {
        {u'0', u'9', TextEditorNumbering::kDecimal, 10, 9},
        {u'a', u'z', TextEditorNumbering::kLowerLetters, 26, 6},
        {u'A', u'Z', TextEditorNumbering::kUpperLetters, 26, 6},
        {TextEditor::kWideZero, TextEditor::kWideNine, TextEditorNumbering::kWideDecimal, 10, 9},
        {TextEditor::kWideLowerA, TextEditor::kWideLowerZ, TextEditorNumbering::kWideLowerLetters, 26, 6},
        {TextEditor::kWideUpperA, TextEditor::kWideUpperZ, TextEditorNumbering::kWideUpperLetters, 26, 6},
    };
    const auto at = [&](std::int32_t k) { return mChars[static_cast<std::size_t>(base + k)]; };
    const char16_t c = at(i);
    if (c < 33)
        return -1;
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (c >= k.first && c <= k.last)
            kind = &k;
    // A character of a symbol face is a bullet, whatever letter its code is, unless the face has letters too.
    const TextEditorFont font = TextEditor::font_from_index(mAttributes[static_cast<std::size_t>(base + i)].fontIndex);
    const bool symbolFace = c < 256 && font.isSymbol() && !font.alphanum_symbol_TTF();
    if (symbolFace)
        kind = nullptr;
    if (!kind) {
        const bool symbolic = (c >= 0x00A1 && c <= 0x00BF) || (c >= 0x2000 && c <= 0x2FFF) || symbolFace;
        if (!symbolic && (chars::IsSeparator(c) || c == u'.' || chars::IsAlNum(c)))
            return -1;
        n.type = TextEditorNumbering::kBullet;
        n.bullet = c;
        n.attributes = mAttributes[static_cast<std::size_t>(base + i)];
        n.attributes.clear_special(Attr::kSpecial);
        value = 0;
        return i + 1;
    }
    // Digits count in base 10, letters in base 26 without a zero (a is 1, z 26, aa 27).
    n.type = kind->type;
    value = 0;
    std::int32_t j = i;
    while (j < delimiter && j - i < kind->most && at(j) >= kind->first && at(j) <= kind->last) {
        const std::int32_t digit = at(j) - kind->first;
        value = value * kind->base + (kind->base == 26 ? digit + 1 : digit);
        ++j;
    }
    if (j >= delimiter || !chars::IsSeparator(at(j)))
        return -1; // a number without a separator is no label
    // The separator gives the level its separator and its look.
    n.separator = at(j);
    n.attributes = mAttributes[static_cast<std::size_t>(base + j)];
    n.attributes.clear_special(Attr::kSpecial);
    return j + 1;
}

void InPlaceEditor::calc_numbering_indents(std::int32_t line, double& first, double& second)
{
    first = second = 0.0;
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    if (line < 0 || line >= static_cast<std::int32_t>(lines.size()) ||
        lines[static_cast<std::size_t>(line)].textLength() == 0)
        return;
    const std::int32_t start = position(TextEditorLocation{line, 0});
    const std::int32_t end = start + lines[static_cast<std::size_t>(line)].textLength();
    const auto white = [&](std::int32_t p) { return chars::IsWhiteSpaceChar(mChars[static_cast<std::size_t>(p)]); };
    std::int32_t label = start;
    while (label < end && white(label))
        ++label;
    std::int32_t after = label;
    while (after < end && !white(after))
        ++after;
    std::int32_t text = after;
    while (text < end && white(text))
        ++text;
    // Widths along the line as it is laid out; none where the line wraps before the place.
    const auto along = [&](std::int32_t p) {
        if (laidLineOf(p) != laidLineOf(start))
            return 0.0;
        const KoGeVector3d axis = mLayout->editor().vertical() ? -mLayout->yAxis() : mLayout->xAxis();
        return (cursor_position(p) - cursor_position(start)).dotProduct(axis) / mLayout->editor().global_scale();
    };
    first = along(label);
    if (text - after > 1)
        second = along(text);
}

TextEditorParaNumbering InPlaceEditor::labelNumbering(std::int32_t levels, TextEditorLevelNumberings& numberings,
                                                      const TextEditorCharAttributes& remaining)
{
    // Each level keeps how its token looked beside the text that stays: underline and overline aside, and a
    // middle dot in the font of that text.
    TextEditorParaNumbering typed;
    typed.level = static_cast<std::int16_t>(levels);
    for (std::int32_t l = 0; l < levels; ++l) {
        TextEditorNumbering& n = numberings[static_cast<std::size_t>(l)];
        n.attributes.set_override(remaining);
        n.attributes.overrideMask &= ~(Attr::kUnderline | Attr::kOverline);
        if (n.type == TextEditorNumbering::kBullet && n.bullet == u'\u00B7')
            n.attributes.overrideMask &= ~Attr::kFont;
        typed.index[l] = static_cast<std::uint16_t>(mEditor.numbering_index_from_numbering(n));
    }
    return typed;
}

void InPlaceEditor::setRestarts(std::int32_t start, const TextEditorListRestart& restart)
{
    if (start >= text_length() || restart == mRestarts[static_cast<std::size_t>(start)])
        return;
    mRestarts[static_cast<std::size_t>(start)] = restart;
    const TextEditorSelection kept = mSelection;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
}

bool InPlaceEditor::assign_numbering(const TextEditorSelection& selection, bool keepLastLine, bool isMText)
{
    const std::int32_t low = std::clamp(selection.low(), 0, text_length());
    std::int32_t high = std::clamp(selection.high(), low, text_length());
    if (!mEditor.support().paragraphs || low == high)
        return false;
    // The selection keeps its characters: a place after a removed label moves back with them.
    TextEditorSelection kept = mSelection;
    const auto shift = [](std::int32_t& p, std::int32_t from, std::int32_t removed) {
        if (p > from)
            p = std::max(from, p - removed);
    };
    const auto numberingAt = [&](std::int32_t p) -> const TextEditorParaNumbering& {
        return mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(p)]).numbering;
    };
    // The range's last line: the paragraph its end lies in.
    std::int32_t lastStart = find_beginning_of_paragraph(high);
    bool changed = false;
    bool firstItem = true;
    TextEditorListRestart previous{};
    for (std::int32_t p = low; p <= high && p < text_length();) {
        const std::int32_t start = find_beginning_of_paragraph(p);
        const std::int32_t stop = find_end_of_paragraph(p);
        // The range's first line is read from where the range starts, the others from their starts.
        const bool skipped = isMText ? keepLastLine && start == lastStart : numberingAt(start).level > 0 || start != p;
        std::int32_t position = 0;
        TextEditorListRestart values{};
        TextEditorLevelNumberings numberings{};
        const std::int32_t levels = skipped ? 0
                                            : extract_para_numbering(location(start).line, p - start, stop + 1 - start,
                                                                     false, position, values, numberings);
        if (levels == 0) {
            p = stop + 1;
            continue;
        }
        // The label goes with the white space after it.
        std::int32_t labelEnd = start + position;
        while (labelEnd < stop && chars::IsWhiteSpaceChar(mChars[static_cast<std::size_t>(labelEnd)]))
            ++labelEnd;
        const std::int32_t removed = labelEnd - p;
        const TextEditorCharAttributes remaining =
            mAttributes[static_cast<std::size_t>(std::min(labelEnd, text_length() - 1))];
        const std::int32_t old = mParas[static_cast<std::size_t>(start)];
        mSelection = {p, p};
        replace(p, labelEnd, {}, {});
        shift(kept.start, p, removed);
        shift(kept.end, p, removed);
        high = std::max(p, high - removed);
        if (lastStart > p)
            lastStart = std::max(p, lastStart - removed);
        const TextEditorParaNumbering typed = labelNumbering(levels, numberings, remaining);
        const std::size_t deepest = static_cast<std::size_t>(levels - 1);
        // The range's first item compares with the paragraph before it, later items with the item before them.
        const TextEditorListRestart compare = firstItem ? listValuesBefore(start, typed, deepest) : previous;
        const TextEditorListRestart restart = typedItemRestarts(numberings, compare, deepest, values);
        firstItem = false;
        previous = values;
        changed = takeTypedNumbering(start, old, typed) || changed;
        setRestarts(start, restart);
        p = find_end_of_paragraph(start) + 1;
    }
    mSelection = kept;
    return changed;
}

TextEditorListRestart InPlaceEditor::listValuesBefore(std::int32_t start, const TextEditorParaNumbering& typed,
                                                      std::size_t deepest) const
{
    // The paragraph before, empty ones skipped: with the same numbering its levels above the last, and 0 for the
    // last; of another, nothing matches (-1).
    TextEditorListRestart compare{};
    compare.fill(-1);
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    for (std::int32_t k = location(start).line - 1; k >= 0; --k) {
        const TextEditorLine& l = lines[static_cast<std::size_t>(k)];
        if (l.startStatus < LineStatus::kParagraph || l.textLength() == 0)
            continue;
        if (mEditor.para_attributes_from_index(l.paraIndex).numbering == typed) {
            compare = l.levelValues;
            compare[deepest] = 0;
        }
        break;
    }
    return compare;
}

TextEditorListRestart InPlaceEditor::typedItemRestarts(const TextEditorLevelNumberings& numberings,
                                                       const TextEditorListRestart& compare, std::size_t deepest,
                                                       TextEditorListRestart& values)
{
    // A bullet counts on from the item before: at the deepest level one more, above it the same.
    for (std::size_t l = 0; l <= deepest; ++l)
        if (numberings[l].type == TextEditorNumbering::kBullet)
            values[l] = std::max(compare[l], 0) + (l == deepest ? 1 : 0);
    // Each level above the last starts again where it differs; the last does unless it follows on.
    TextEditorListRestart restart{};
    for (std::size_t l = 0; l < deepest; ++l)
        if (values[l] != compare[l])
            restart[l] = values[l];
    if (values[deepest] != compare[deepest] + 1)
        restart[deepest] = values[deepest];
    return restart;
}

bool InPlaceEditor::takeTypedNumbering(std::int32_t start, std::int32_t old, const TextEditorParaNumbering& typed)
{
    // A similar list lends its paragraph values; otherwise the paragraph keeps its own with the numbering.
    const std::int32_t similar = find_similar_numbering(typed, start);
    TextEditorParaAttributes taken = mEditor.para_attributes_from_index(similar >= 0 ? similar : old);
    if (similar < 0)
        taken.numbering = typed;
    mSelection = {start, start};
    mNumberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& a) { a = taken; });
    mNumberingChange = false;
    // A label alone leaves an empty paragraph: the last line holds its values.
    const std::int32_t now =
        start < text_length() ? mParas[static_cast<std::size_t>(start)] : mEditor.lines().back().paraIndex;
    return now != old;
}

bool InPlaceEditor::convert_numbering(const TextEditorSelection& selection)
{
    mEditor.number_lines();
    const std::int32_t from = location(find_beginning_of_paragraph(std::clamp(selection.low(), 0, text_length()))).line;
    std::u16string chars;
    std::vector<Attr> attributes;
    std::vector<std::int32_t> paras;
    std::vector<TextEditorListRestart> restarts;
    TextEditorSelection kept = mSelection;
    const TextEditorSelection before = mSelection;
    bool any = false;
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(lines.size()); ++k) {
        const TextEditorLine& line = lines[static_cast<std::size_t>(k)];
        const std::int32_t para = line.paraIndex;
        TextEditorParaAttributes plain = mEditor.para_attributes_from_index(para);
        const bool listed = k >= from && plain.numbering.level > 0;
        plain.numbering = TextEditorParaNumbering{};
        const std::int32_t index = listed ? mEditor.para_attributes_index_from_para_attributes(plain) : para;
        if (listed && !line.label.empty()) {
            // Each level's label in its own look, then a tab in the deepest level's.
            const std::int32_t length = static_cast<std::int32_t>(chars.size());
            const auto put = [&](char16_t c, Attr look) {
                look.clear_special(Attr::kSpecial);
                look.overrideMask = Attr::kDisplay;
                chars += c;
                attributes.push_back(look);
                paras.push_back(index);
                restarts.push_back(TextEditorListRestart{});
            };
            for (const auto& [text, look] : line.labelRuns)
                for (const char16_t c : text)
                    put(c, look);
            put(u'\t', line.labelAttributes);
            // Places on or after the paragraph's start move with its text.
            const std::int32_t inserted = static_cast<std::int32_t>(chars.size()) - length;
            if (before.start >= at)
                kept.start += inserted;
            if (before.end >= at)
                kept.end += inserted;
            any = true;
        }
        for (std::int32_t i = 0; i < line.length(); ++i, ++at) {
            chars += mChars[static_cast<std::size_t>(at)];
            attributes.push_back(mAttributes[static_cast<std::size_t>(at)]);
            paras.push_back(index);
            restarts.push_back(listed ? TextEditorListRestart{} : mRestarts[static_cast<std::size_t>(at)]);
        }
    }
    if (!any && std::equal(paras.begin(), paras.end(), mParas.begin(), mParas.end()))
        return false;
    mChars = chars;
    mAttributes = attributes;
    mParas = paras;
    mRestarts = restarts;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
    return any;
}

void InPlaceEditor::insert_string(std::u16string_view text, std::uint16_t language, bool interactive)
{
    // Typed strings in a row are one step of the history.
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kTyping, true);
    }
    delete_selection();
    const std::int32_t at = mSelection.end;
    // Plain text: its line ends become paragraph ends, its other characters are taken as they stand.
    Attr look = mCursorAttributes;
    if (language != 0)
        look.language = language;
    TextEditor scratch{TextEditor::Support{}};
    scratch.set_initial_char_attributes(look);
    read_plain_text(scratch, text);
    std::u16string chars;
    std::vector<Attr> attributes;
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            chars += line.chars[static_cast<std::size_t>(i)];
            attributes.push_back(look);
        }
    replace(at, at, chars, attributes);
    // The text may have been cut at its limit: the caret goes no further than its end.
    const std::int32_t after = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    mSelection = {after, after};
    cleanup_components(3);
    if (interactive)
        draw_highlights();
}

void InPlaceEditor::insert_symbol(char16_t symbol, bool asCommand, std::uint16_t language)
{
    if (asCommand) {
        remove_highlights();
        prepare_undo(UndoKind::kSymbol, false);
    }
    delete_selection();
    Attr a = mCursorAttributes;
    a.clear_special(Attr::kSpecial);
    // Without a language of its own the symbol takes the one its script is written in; the caret's language
    // stands for the keyboard's.
    a.language = language != 0 ? language : KoCodePage::LanguageFromUnicode(symbol, a.language, a.language);
    constexpr char16_t kWideSpace = 0xF8F7;
    if (symbol == kWideSpace)
        symbol = KoCodePage::LanguageIsDoubleByte(a.language) ? TextEditor::kAsianNonBreakSpaceCode
                                                              : TextEditor::kNonBreakSpaceCode;
    const std::int32_t at = mSelection.end;
    // A drawing symbol of multi-line text goes into the symbol face when the font lacks it, and is marked as one;
    // any other symbol needs a font that shows it.
    bool shown = true;
    if (!mEditor.support().singleLine && chars::IsTarnkitSymbol(symbol)) {
        static_cast<void>(mEditor.validate_font_and_language_for_tarnkit_symbol(a, symbol));
        a.overrideMask |= Attr::kSymbolRun;
        a.symbolCode = symbol;
    } else {
        shown = mEditor.validate_font_and_language_for_character(a, symbol, fontSearchPlace(at));
    }
    if (shown && text_length() < TextEditor::text_limit() &&
        chars::valid_char(symbol, std::u16string_view(mChars).substr(0, static_cast<std::size_t>(at)),
                          std::u16string_view(mChars).substr(static_cast<std::size_t>(at)))) {
        replace(at, at, std::u16string_view(&symbol, 1), {a});
        mSelection = {at + 1, at + 1};
    } else {
        mAutoError = true;
    }
    if (asCommand) {
        clear_undo_type();
        draw_highlights();
    }
}

bool InPlaceEditor::auto_mtext_symbol()
{
    const std::int32_t caret = mSelection.end;
    if (mEditor.support().singleLine || !mSelection.is_empty() || caret < 3)
        return false;
    const char16_t symbol = chars::SymbolFromChar(mChars[static_cast<std::size_t>(caret - 1)]);
    if (symbol == 0 || mChars[static_cast<std::size_t>(caret - 2)] != u'%' ||
        mChars[static_cast<std::size_t>(caret - 3)] != u'%')
        return false;
    for (std::int32_t i = caret - 3; i < caret; ++i)
        if (mAttributes[static_cast<std::size_t>(i)].is_special(Attr::kSpecial))
            return false;
    // The code always becomes its symbol, as reading the contents makes it: the three are drawing symbols, which
    // insert_symbol marks as such and the symbol face draws where the text's font lacks them.
    prepare_undo(UndoKind::kAutoSymbol, false);
    mSelection = {caret - 3, caret};
    insert_symbol(symbol, false);
    return true;
}

void InPlaceEditor::delete_char(bool backspace)
{
    remove_highlights();
    if (!mSelection.is_empty()) {
        prepare_undo(backspace ? UndoKind::kBackspace : UndoKind::kDelete, false);
        delete_selection(!backspace);
        cleanup_components(3);
        draw_highlights();
        return;
    }
    const std::int32_t at = mSelection.end;
    if (backspace && at == find_beginning_of_paragraph(at) && backspace_paragraph_attributes()) {
        draw_highlights();
        return;
    }
    if ((backspace && at == 0) || (!backspace && at >= text_length())) {
        draw_highlights();
        return;
    }
    prepare_undo(backspace ? UndoKind::kBackspace : UndoKind::kDelete, true);
    std::int32_t from = backspace ? stepCluster(at, -1) : at;
    std::int32_t to = backspace ? at : stepCluster(at, 1);
    // A field, a stack or a custom run goes whole.
    const TextEditorSelection run = specialRunAt(from);
    if (!run.is_empty()) {
        from = std::min(from, run.low());
        to = std::max(to, run.high());
    }
    if (backspace)
        mCursorAttributes = mAttributes[static_cast<std::size_t>(from)];
    mSelection = {from, from};
    replace(from, to, {}, {});
    cleanup_components(3);
    draw_highlights();
}

void InPlaceEditor::set_char_attributes(const TextEditorCharAttributes& attributes)
{
    const std::uint32_t mask = attributes.overrideMask;
    if (mask == 0)
        return;
    remove_highlights();
    // A new height for all of the text is the text's own height: the paragraph values scale with it.
    const double before = mEditor.text_height();
    const bool wholeHeight = (mask & Attr::kHeight) && everything_selected() && attributes.height > 0.0 &&
                             attributes.height != before && !mEditor.support().dimension;
    const auto takeHeight = [&] {
        if (!wholeHeight)
            return;
        scale_paragraph_values(attributes.height / before);
        mEditor.set_text_height(attributes.height);
        mRequest.textHeight = attributes.height;
        relayout();
    };
    if (mSelection.is_empty()) {
        prepare_undo(wholeHeight ? UndoKind::kHeight : UndoKind::kCursorAttributes, false);
        mCursorAttributes.override(mEditor, attributes);
        if (mask & Attr::kFlowAlignment)
            mCursorAttributes.flowAlignment = attributes.flowAlignment;
        takeHeight();
        draw_highlights();
        return;
    }
    UndoKind kind = UndoKind::kSeveralAttributes;
    switch (mask) {
    case Attr::kBold: kind = attributes.bold() ? UndoKind::kBoldOn : UndoKind::kBoldOff; break;
    case Attr::kItalic: kind = attributes.italic() ? UndoKind::kItalicOn : UndoKind::kItalicOff; break;
    case Attr::kUnderline: kind = attributes.underlined() ? UndoKind::kUnderlineOn : UndoKind::kUnderlineOff; break;
    case Attr::kOverline: kind = attributes.overlined() ? UndoKind::kOverlineOn : UndoKind::kOverlineOff; break;
    case Attr::kFont: kind = UndoKind::kFont; break;
    case Attr::kHeight: kind = UndoKind::kHeight; break;
    case Attr::kColor: kind = UndoKind::kColor; break;
    case Attr::kLanguage: kind = UndoKind::kLanguage; break;
    case Attr::kOblique: kind = UndoKind::kOblique; break;
    case Attr::kWidth: kind = UndoKind::kWidth; break;
    case Attr::kTracking: kind = UndoKind::kTracking; break;
    default: break;
    }
    prepare_undo(kind, false);
    applyToSelection(attributes);
    takeHeight();
    if (!(mask & Attr::kCustomRun))
        cleanup_components(8);
    snapSelection();
    draw_highlights();
}

void InPlaceEditor::snapSelection()
{
    // The selection's ends go to the nearest caret stops; one that would close up moves a stop outwards.
    TextEditorSelection snapped{mSelection.low(), mSelection.high()};
    if (snapped.start > 0)
        snapped.start = stepCluster(stepCluster(snapped.start, -1), 1);
    if (snapped.end < text_length())
        snapped.end = stepCluster(stepCluster(snapped.end, 1), -1);
    if (snapped.is_empty() && !mSelection.is_empty()) {
        if (snapped.start == mSelection.low())
            snapped.end = stepCluster(snapped.end, 1);
        else
            snapped.start = stepCluster(snapped.start, -1);
    }
    mSelection = mSelection.start <= mSelection.end ? snapped : TextEditorSelection{snapped.end, snapped.start};
}

void InPlaceEditor::applyToSelection(const TextEditorCharAttributes& attributes)
{
    const std::uint32_t mask = attributes.overrideMask;
    const std::int32_t from = mSelection.low(), to = mSelection.high();
    std::vector<Attr> changed(mAttributes.begin() + from, mAttributes.begin() + to);
    // A new font or language alone goes only onto the characters that it can show; the rest keep theirs.
    const bool fontOnly = (mask & Attr::kFont) && !(mask & Attr::kLanguage);
    const bool languageOnly = (mask & Attr::kLanguage) && !(mask & Attr::kFont);
    Attr rest = attributes;
    if (fontOnly || languageOnly)
        rest.overrideMask &= ~(Attr::kFont | Attr::kLanguage);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        Attr& a = changed[i];
        const char16_t c = mChars[static_cast<std::size_t>(from) + i];
        if (fontOnly)
            takeFontIfShown(a, c, attributes.fontIndex);
        else if (languageOnly)
            takeLanguageIfShown(a, c, attributes.language);
        a.override(mEditor, rest);
        if (mask & Attr::kFlowAlignment)
            a.flowAlignment = attributes.flowAlignment;
    }
    const std::u16string chars = mChars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    const TextEditorSelection kept = mSelection;
    replace(from, to, chars, changed);
    mSelection = kept;
}

void InPlaceEditor::takeFontIfShown(Attr& a, char16_t c, std::uint16_t font) const
{
    if (a.fontIndex == font)
        return;
    Attr trial = a;
    trial.fontIndex = font;
    Attr change;
    change.overrideMask = Attr::kFont;
    change.fontIndex = font;
    if (mEditor.font_supports_language_and_character(trial, a.language, c)) {
        a.override(mEditor, change);
    } else if (mEditor.font_supports_character(trial, c)) {
        // The font shows the character, but not in its language: it takes the font's own.
        a.override(mEditor, change);
        a.language = TextEditor::font_from_index(font).language(a.language);
    }
}

TextEditorCharAttributes InPlaceEditor::char_attributes(bool consistent) const
{
    if (mSelection.is_empty()) {
        Attr a = mCursorAttributes;
        a.overrideMask = Attr::kDisplay;
        return a;
    }
    Attr out;
    if (consistent && calc_consistency(mSelection, out))
        return out;
    out = mAttributes[static_cast<std::size_t>(mSelection.low())];
    out.overrideMask = Attr::kDisplay;
    return out;
}

bool InPlaceEditor::calc_consistency(const TextEditorSelection& selection, TextEditorCharAttributes& out) const
{
    const std::int32_t low = std::clamp(selection.low(), 0, text_length());
    const std::int32_t high = std::clamp(selection.high(), low, text_length());
    if (low == high)
        return false;
    const auto first = mAttributes.begin() + low;
    const auto last = mAttributes.begin() + high;
    out = *first;
    out.overrideMask = Attr::kDisplay;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    const auto sameAngle = [](double a, double b) {
        double d = std::fmod(a - b + 1e-6, 2.0 * std::numbers::pi);
        if (d < 0.0)
            d += 2.0 * std::numbers::pi;
        return d < 2e-6;
    };
    for (auto it = first + 1; it != last && (out.overrideMask & ~Attr::kFlowAlignment) != 0; ++it) {
        const Attr& a = *it;
        std::uint32_t differ = 0;
        for (std::uint8_t flag : {Attr::kBoldFlag, Attr::kItalicFlag, Attr::kUnderlineFlag, Attr::kOverlineFlag})
            if ((a.flags & flag) != (out.flags & flag))
                differ |= flag; // the flag bits and their mask bits are the same values
        if (a.fontIndex != out.fontIndex)
            differ |= Attr::kFont;
        if (!near(a.height, out.height))
            differ |= Attr::kHeight;
        if (a.colorIndex != out.colorIndex)
            differ |= Attr::kColor;
        if (a.language != out.language)
            differ |= Attr::kLanguage;
        if (!sameAngle(a.obliqueAngle, out.obliqueAngle))
            differ |= Attr::kOblique;
        if (!near(a.widthFactor, out.widthFactor))
            differ |= Attr::kWidth;
        if (!near(a.trackingFactor, out.trackingFactor))
            differ |= Attr::kTracking;
        out.overrideMask &= ~differ;
    }
    return true;
}

std::u16string InPlaceEditor::char_attributes_string(bool consistent) const
{
    // An attribute that the selection does not share is left at the text's own look: no code is written for it.
    const Attr shared = char_attributes(consistent);
    Attr a = mEditor.initial_char_attributes();
    a.override(mEditor, shared, shared.overrideMask);
    if (shared.overrideMask & Attr::kFlowAlignment)
        a.flowAlignment = shared.flowAlignment;
    return write_char_attributes(mEditor, a, 4);
}

void InPlaceEditor::set_char_attributes_string(std::u16string_view codes, bool consistent)
{
    const Attr start = char_attributes(consistent);
    // The codes are read in an editor of their own: its colour table is mapped to this text's.
    TextEditor scratch{mEditor.support()};
    scratch.set_initial_char_attributes(mEditor.initial_char_attributes());
    Attr from = start;
    const TextEditorColor& colour = mEditor.color_from_index(start.colorIndex);
    from.colorIndex = static_cast<std::uint16_t>(scratch.color_index_from_color(colour.color, colour.tarnIndex));
    TextEditorInputState state;
    read_mtext(scratch, codes, state, &from);
    Attr end = state.current();
    const TextEditorColor& read = scratch.color_from_index(end.colorIndex);
    end.colorIndex = static_cast<std::uint16_t>(mEditor.color_index_from_color(read.color, read.tarnIndex));
    // What the codes changed is applied, with what the start already shared.
    end.set_override(start);
    end.overrideMask |= start.overrideMask;
    set_char_attributes(end);
}

std::u16string InPlaceEditor::whole_text_attributes_string()
{
    select_all();
    return char_attributes_string(true);
}

void InPlaceEditor::takeLanguageIfShown(Attr& a, char16_t c, std::uint16_t language) const
{
    if (mEditor.font_supports_language(a, language) &&
        (marks::isBreak(c) || KoCodePage::LanguageFromUnicode(c, language, language) == language))
        a.language = language;
}

void InPlaceEditor::toggle(std::uint32_t mask, std::uint8_t flag)
{
    Attr a;
    a.overrideMask = mask;
    const bool all = mSelection.is_empty()
                         ? (mCursorAttributes.flags & flag) != 0
                         : std::all_of(mAttributes.begin() + mSelection.low(), mAttributes.begin() + mSelection.high(),
                                       [flag](const Attr& x) { return (x.flags & flag) != 0; });
    a.setFlag(flag, !all);
    set_char_attributes(a);
}

namespace {

TextEditorCharAttributes onlyOne(std::uint32_t mask)
{
    TextEditorCharAttributes a;
    a.overrideMask = mask;
    return a;
}

} // namespace

void InPlaceEditor::set_font(std::int32_t fontIndex)
{
    Attr a = onlyOne(Attr::kFont);
    a.fontIndex = static_cast<std::uint16_t>(fontIndex);
    set_char_attributes(a);
}

void InPlaceEditor::set_height(double height)
{
    Attr a = onlyOne(Attr::kHeight);
    a.height = height;
    set_char_attributes(a);
}

void InPlaceEditor::set_color(std::int32_t colorIndex)
{
    Attr a = onlyOne(Attr::kColor);
    a.colorIndex = static_cast<std::uint16_t>(colorIndex);
    set_char_attributes(a);
}

void InPlaceEditor::set_language(std::uint16_t language)
{
    Attr a = onlyOne(Attr::kLanguage);
    a.language = language;
    set_char_attributes(a);
}

void InPlaceEditor::set_oblique_angle(double angle)
{
    Attr a = onlyOne(Attr::kOblique);
    a.obliqueAngle = angle;
    set_char_attributes(a);
}

void InPlaceEditor::set_width_scale(double factor)
{
    Attr a = onlyOne(Attr::kWidth);
    a.widthFactor = factor;
    set_char_attributes(a);
}

void InPlaceEditor::set_tracking_factor(double factor)
{
    Attr a = onlyOne(Attr::kTracking);
    a.trackingFactor = factor;
    set_char_attributes(a);
}

void InPlaceEditor::set_flow_alignment(std::int32_t alignment)
{
    Attr a = onlyOne(Attr::kFlowAlignment);
    a.flowAlignment = static_cast<std::uint16_t>(alignment);
    set_char_attributes(a);
}

void InPlaceEditor::toggle_bold()
{
    toggle(Attr::kBold, Attr::kBoldFlag);
}

void InPlaceEditor::toggle_italic()
{
    toggle(Attr::kItalic, Attr::kItalicFlag);
}

void InPlaceEditor::toggle_underline()
{
    toggle(Attr::kUnderline, Attr::kUnderlineFlag);
}

void InPlaceEditor::toggle_overline()
{
    toggle(Attr::kOverline, Attr::kOverlineFlag);
}

void InPlaceEditor::removeCharFormatting()
{
    Attr plain = mEditor.initial_char_attributes();
    plain.trackingFactor = 1.0;
    plain.setFlag(Attr::kUnderlineFlag, false);
    plain.setFlag(Attr::kOverlineFlag, false);
    plain.overrideMask = Attr::kBold | Attr::kItalic | Attr::kUnderline | Attr::kOverline | Attr::kFont | Attr::kColor |
                         Attr::kOblique | Attr::kWidth | Attr::kTracking;
    // The characters of a table cell keep their height.
    if (!mEditor.support().tableCell)
        plain.overrideMask |= Attr::kHeight;
    applyToSelection(plain);
}

void InPlaceEditor::removeParaFormatting()
{
    const TextEditorSelection paragraphs = get_paragraph_selection();
    const std::int32_t through = std::min(paragraphs.high() + 1, text_length());
    for (std::int32_t i = paragraphs.low(); i < through; ++i)
        mParas[static_cast<std::size_t>(i)] = 0;
    const TextEditorSelection kept = mSelection;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
}

void InPlaceEditor::remove_char_formatting()
{
    if (mSelection.is_empty())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kRemoveCharFormatting, false);
    removeCharFormatting();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::remove_para_formatting()
{
    if (mSelection.is_empty())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kRemoveParaFormatting, false);
    removeParaFormatting();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::remove_all_formatting()
{
    if (mSelection.is_empty())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kRemoveAllFormatting, false);
    removeCharFormatting();
    removeParaFormatting();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::set_style(std::int32_t styleIndex)
{
    const TextEditorStyle& style = mEditor.style_from_index(styleIndex);
    remove_highlights();
    prepare_undo(UndoKind::kStyle, false);
    // A table cell keeps the height of its characters; dimension text and table cells keep their own height.
    const bool cell = mEditor.support().tableCell;
    Attr look = style.attributes;
    look.overrideMask = Attr::kBold | Attr::kItalic | Attr::kFont | Attr::kOblique | Attr::kWidth;
    if (!cell)
        look.overrideMask |= Attr::kHeight;
    mSelection = total_selection();
    applyToSelection(look);
    mRequest.textStyle = style.objectId;
    Attr taken = look;
    if (cell || mEditor.support().dimension)
        taken.overrideMask &= ~Attr::kHeight;
    Attr initial = mEditor.initial_char_attributes();
    initial.override(mEditor, taken);
    mEditor.set_initial_char_attributes(initial);
    mSelection = {0, 0};
    takeCursorAttributes();
    relayout();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::set_attachment(std::int32_t attachment)
{
    if (attachment < 1 || attachment > 9 || attachment == this->attachment())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kAttachment, false);
    update_attachment(attachment);
    relayout();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::update_attachment(std::int32_t attachment)
{
    // The text stays where it is: the start point moves from the old attachment point to the new one, over the
    // text's box (the defined size, else the size laid out). Text too narrow to wrap hangs from its point as it is.
    const bool vertical = mLayout->editor().vertical();
    const EditorLayout& laid = mLayout->layout();
    const double dw = mRequest.definedWidth, dh = mRequest.definedHeight;
    const double W = !vertical ? (dw != 0.0 ? dw : laid.actual_width()) : (dh != 0.0 ? dh : laid.actual_width());
    const double H = !vertical ? (dh != 0.0 ? dh : laid.actual_height()) : (dw != 0.0 ? dw : laid.actual_height());
    const double tested = vertical ? H : W;
    if (mRequest.columns.type != ColumnType::kNone || tested > mEditor.text_height() / TextEditor::kMaxWidthScale) {
        const double s = mLayout->editor().global_scale();
        const KoGeVector3d x = mLayout->xAxis() * (W * s);
        const KoGeVector3d y = -mLayout->yAxis() * (H * s);
        // How far the attachment point lies from the top left corner: a half or a whole of each side.
        const auto from = [&](std::int32_t a) {
            if (a < 1 || a > 9)
                return KoGeVector3d::kIdentity;
            return x * (((a - 1) % 3) * 0.5) + y * (((a - 1) / 3) * 0.5);
        };
        const KoGePoint3d topLeft = mRequest.location - from(this->attachment());
        mRequest.location = topLeft + from(attachment);
    }
    mRequest.attachment = static_cast<Attachment>(attachment);
}

KoGePoint3d InPlaceEditor::start_point() const
{
    return mRequest.location;
}

void InPlaceEditor::set_columns(const ColumnSettings& columns)
{
    remove_highlights();
    prepare_undo(UndoKind::kColumns, false);
    changeColumns(columns);
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::set_columns(const ColumnSettings& columns, double width, double height)
{
    remove_highlights();
    prepare_undo(UndoKind::kColumns, false);
    // The size changes as it changes alone, the attachment placed again with it, in the one step of the columns.
    if (columns.type == ColumnType::kStatic)
        set_defined_width(width, false);
    if (columns.type == ColumnType::kStatic || (columns.type == ColumnType::kDynamic && columns.autoHeight))
        set_defined_height(height, false);
    changeColumns(columns);
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::changeColumns(const ColumnSettings& wanted)
{
    const ColumnSettings old = mRequest.columns;
    ColumnSettings n = wanted;
    const double h = mRequest.textHeight > 0.0 ? mRequest.textHeight : mEditor.text_height();
    const bool vertical = mLayout->editor().vertical();
    const double actualHeight = vertical ? mLayout->layout().actual_width() : mLayout->layout().actual_height();
    const bool manual = n.type == ColumnType::kDynamic && !n.autoHeight;
    if (n.type != ColumnType::kNone && !manual)
        n.heights.clear();
    const auto defaults = [&] {
        TextEditorColumns values;
        values.set_count(n.count);
        values.calc_values(mRequest.definedWidth, h);
        n.width = values.width();
        n.gutter = values.gutter();
    };
    if (n.type == ColumnType::kStatic) {
        if (mRequest.definedHeight == 0.0)
            mRequest.definedHeight = actualHeight != 0.0 ? actualHeight : h;
        if (old.type == ColumnType::kNone) {
            defaults();
        } else if (old.type == ColumnType::kStatic && old.count != n.count && n.count > 0) {
            const double w = mRequest.definedWidth - (n.count - 1) * n.gutter;
            if (w <= 0.0)
                defaults();
            else
                n.width = w / n.count;
        }
    } else if (n.type == ColumnType::kDynamic) {
        if (old.type == ColumnType::kNone) {
            n.width = mRequest.definedWidth;
            n.gutter = TextEditorColumns::def_gutter(h);
            mRequest.definedHeight = std::max(mRequest.definedHeight, actualHeight);
        }
        if (manual && (old.type == ColumnType::kStatic || (old.type == ColumnType::kDynamic && old.autoHeight))) {
            n.heights.assign(static_cast<std::size_t>(std::max(n.count, 0)), mRequest.definedHeight);
            if (!n.heights.empty())
                n.heights.back() = 0.0;
        }
    }
    mRequest.columns = n;
    relayout();
}

void InPlaceEditor::set_defined_width(double width, bool interactive)
{
    if (width == mRequest.definedWidth)
        return;
    if (interactive) {
        prepare_undo(UndoKind::kDefinedWidth, false);
        remove_highlights();
    }
    ColumnSettings& columns = mRequest.columns;
    if (columns.type != ColumnType::kNone) {
        if (columns.count < 2)
            columns.width = width;
        else
            columns.gutter = std::max(0.0, columns.gutter + (width - mRequest.definedWidth) / (columns.count - 1));
    }
    mRequest.definedWidth = width;
    if (mRequest.definedHeight != 0.0)
        reset_attachment();
    relayout();
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::set_defined_height(double height, bool interactive)
{
    if (height == mRequest.definedHeight)
        return;
    if (interactive) {
        prepare_undo(UndoKind::kDefinedHeight, false);
        remove_highlights();
    }
    mRequest.definedHeight = height;
    if (mRequest.definedWidth != 0.0)
        reset_attachment();
    relayout();
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::set_wipeout(const BackgroundMask& mask, bool interactive)
{
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kBackgroundMask, false);
    }
    // A mask comes into being when it is switched on; from then on it keeps what it is given, on or off.
    if (mask.enabled || mHasMask) {
        mRequest.mask = mask;
        mHasMask = true;
        relayout();
    }
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::container_slop(std::int32_t index, double& left, double& right) const
{
    const double half = pick_size() * 0.5;
    const std::int32_t containers = static_cast<std::int32_t>(mLayout->layout().containers().size());
    left = right = half;
    if (containers <= 1)
        return;
    if (mRequest.columns.type != ColumnType::kNone) {
        const double gutter = mRequest.columns.gutter * 0.5;
        left = index <= 0 ? half : gutter;
        right = index >= containers - 1 ? half : gutter;
        return;
    }
    // A dimension's text split in two: only the part being edited reaches out.
    left = right = index == active_container() ? half : 0.0;
}

std::int32_t InPlaceEditor::active_line() const
{
    return laidLineOf(mSelection.is_empty() ? mSelection.end : mSelection.low());
}

std::int32_t InPlaceEditor::active_container() const
{
    const std::int32_t line = active_line();
    return line >= 0 ? mLayout->layout().lines()[static_cast<std::size_t>(line)].container : -1;
}

void InPlaceEditor::modify_attachment(std::int32_t code)
{
    if (code < 0 || code > 5)
        return;
    std::int32_t h = (attachment() - 1) % 3;
    std::int32_t v = (attachment() - 1) / 3;
    if (code < 3)
        h = code;
    else
        v = code - 3;
    set_attachment(1 + h + 3 * v);
}

bool InPlaceEditor::ChangeCase(bool upper, std::uint16_t language, std::u16string& text)
{
    const std::u16string changed = upper ? script::toUpper(frenchCapitals(text, language)) : script::toLower(text);
    if (changed == text)
        return false;
    text = changed;
    return true;
}

void InPlaceEditor::change_case(bool upper, bool interactive)
{
    if (mSelection.is_empty())
        return;
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kChangeCase, false);
    }
    const std::int32_t from = mSelection.low(), to = mSelection.high();
    std::u16string chars;
    std::vector<Attr> attributes;
    // Each run of one look changes on its own; fields keep their text, and a run may grow (sharp s).
    std::int32_t i = from;
    while (i < to) {
        std::int32_t j = i + 1;
        while (j < to && mAttributes[static_cast<std::size_t>(j)].same_same(mAttributes[static_cast<std::size_t>(i)]))
            ++j;
        const std::u16string run = mChars.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i));
        Attr a = mAttributes[static_cast<std::size_t>(i)];
        const auto changed = [&](std::u16string text) {
            static_cast<void>(ChangeCase(upper, a.language, text));
            return text;
        };
        std::u16string mapped = run;
        if (a.stackIndex != 0 && a.fieldIndex == 0) {
            // A stack changes through its text, unless that names a dimension value.
            const TextEditorStack& stack = mEditor.stack_from_index(a.stackIndex);
            const std::u16string source = stack.raw_stack(-1, false);
            if (source.find(TextEditor::dimprim_placeholder()) == std::u16string::npos &&
                source.find(TextEditor::dimalt_placeholder()) == std::u16string::npos) {
                const std::u16string text = changed(source);
                if (text != source)
                    a.stackIndex =
                        static_cast<std::uint16_t>(mEditor.stack_index_from_string(text, stack.scale, false));
            }
        } else if (!a.is_special(Attr::kSpecial)) {
            mapped = changed(run);
        }
        chars += mapped;
        attributes.insert(attributes.end(), mapped.size(), a);
        i = j;
    }
    replace(from, to, chars, attributes);
    // A text that grew past its limit was cut there.
    mSelection = {from, std::min(from + static_cast<std::int32_t>(chars.size()), text_length())};
    if (interactive)
        draw_highlights();
}

TextEditorSelection InPlaceEditor::get_paragraph_selection() const
{
    const std::int32_t from = find_beginning_of_paragraph(mSelection.low());
    const std::int32_t to = find_end_of_paragraph(mSelection.high());
    return {from, std::min(to + 1, text_length())};
}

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

void InPlaceEditor::set_numbering_type(std::int32_t type, bool interactive)
{
    // Not interactive, the change is part of a larger one that keeps the history for itself.
    struct KeepRecording
    {
        bool& flag;
        bool value;
        ~KeepRecording() { flag = value; }
    } keep{mRecording, mRecording};
    if (!interactive)
        mRecording = false;
    const bool several = !mSelection.is_empty();
    const ListLeadings leadings = type != TextEditorNumbering::kNone ? removeListLeadings() : ListLeadings{};
    const TextEditorSelection paragraphs = get_paragraph_selection();
    NumberingRemaps changed;
    const bool recording = mRecording;
    if (!leadings.empty())
        mRecording = false;
    mNumberingChange = true;
    changeParagraphs([&](TextEditorParaAttributes& p, std::int32_t from) {
        if (type == TextEditorNumbering::kNone)
            p.numbering.level = 0;
        else
            numberParagraph(p, from, type, several, leadings, changed);
    });
    mNumberingChange = false;
    mRecording = recording;
    if (std::all_of(changed.begin(), changed.end(), [](const auto& level) { return level.empty(); }))
        return;
    carryListChanges(paragraphs, changed);
}

InPlaceEditor::ListLeadings InPlaceEditor::removeListLeadings()
{
    // A paragraph that becomes a list item loses its leading white space; how far its text stood in is where its
    // label goes. The paragraphs are done from the last, so that the earlier positions stay where they are.
    const TextEditorSelection before = get_paragraph_selection();
    std::vector<std::pair<std::int32_t, std::int32_t>> spans;
    for (std::int32_t from = before.start; from < std::max(before.end, before.start + 1) && from < text_length();) {
        std::int32_t to = find_end_of_paragraph(from);
        std::int32_t text = from;
        while (text < to && chars::IsWhiteSpaceChar(mChars[static_cast<std::size_t>(text)]))
            ++text;
        if (text > from &&
            mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(from)]).numbering.level == 0)
            spans.emplace_back(from, text);
        from = to + 1;
    }
    std::vector<double> widths;
    for (const auto& span : spans) {
        double width = 0.0, unused = 0.0;
        calc_numbering_indents(location(span.first).line, width, unused);
        widths.push_back(width);
    }
    // The history's step is taken before the white space goes, so that undoing brings it back.
    if (!spans.empty()) {
        remove_highlights();
        prepare_undo(UndoKind::kNumbering, false);
    }
    TextEditorSelection kept = mSelection;
    for (std::size_t k = spans.size(); k-- > 0;) {
        const auto [from, text] = spans[k];
        mSelection = {from, from};
        replace(from, text, {}, {});
    }
    // The selection keeps its paragraphs: its ends move back by what went before them.
    const auto moved = [&](std::int32_t at) {
        std::int32_t gone = 0;
        for (const auto& [from, text] : spans)
            gone += std::clamp(at, from, text) - from;
        return at - gone;
    };
    kept = {moved(kept.start), moved(kept.end)};
    mSelection = kept;
    ListLeadings leadings;
    std::int32_t shift = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        leadings.emplace_back(spans[k].first - shift, widths[k]);
        shift += spans[k].second - spans[k].first;
    }
    return leadings;
}

void InPlaceEditor::numberParagraph(TextEditorParaAttributes& p, std::int32_t from, std::int32_t type, bool several,
                                    const ListLeadings& leadings, NumberingRemaps& changed)
{
    // An empty paragraph among others selected stays as it is; one that held only white space was not empty and
    // becomes an item like the others.
    const bool emptied = std::any_of(leadings.begin(), leadings.end(), [&](const auto& l) { return l.first == from; });
    if (several && !emptied &&
        (from >= text_length() || mChars[static_cast<std::size_t>(from)] == marks::kParagraphEnd ||
         mChars[static_cast<std::size_t>(from)] == marks::kColumnBreak))
        return;
    TextEditorNumbering n;
    n.type = type;
    n.separator = type == TextEditorNumbering::kBullet ? char16_t(0) : u'.';
    // Vertical shape-font text has no middle dot to show: its bullet is a plus sign.
    n.bullet = mLayout->editor().vertical() ? u'+' : u'\u00B7';
    const bool fresh = p.numbering.level == 0;
    if (fresh)
        p.numbering.level = 1;
    const std::size_t deepest =
        static_cast<std::size_t>(std::min<std::int32_t>(p.numbering.level, TextEditorParaNumbering::kMaxLevels) - 1);
    const std::uint16_t old = p.numbering.index[deepest];
    // The item no longer starts its level again: it counts on in the list of its new type.
    if (from < static_cast<std::int32_t>(mRestarts.size()))
        mRestarts[static_cast<std::size_t>(from)][deepest] = 0;
    // A list of another type keeps the look of its labels.
    if (!fresh)
        n.attributes = mEditor.numbering_from_index(old).attributes;
    p.numbering.index[deepest] = static_cast<std::uint16_t>(mEditor.numbering_index_from_numbering(n));
    if (!fresh) {
        std::vector<std::pair<std::uint16_t, std::uint16_t>>& level = changed[deepest];
        if (old != p.numbering.index[deepest] &&
            std::none_of(level.begin(), level.end(), [&](const auto& c) { return c.first == old; }))
            level.emplace_back(old, p.numbering.index[deepest]);
        return;
    }
    // A new list takes the values of a list of its numbering elsewhere.
    if (const std::int32_t similar = find_similar_numbering(p.numbering, from); similar >= 0) {
        p = mEditor.para_attributes_from_index(similar);
        return;
    }
    indentNewListItem(p, from, leadings);
}

void InPlaceEditor::indentNewListItem(TextEditorParaAttributes& p, std::int32_t from, const ListLeadings& leadings)
{
    // The measured leading width, when there was one, places the label; otherwise it goes one height in. The text
    // hangs at a tab stop three heights after the label.
    const double h = mEditor.text_height();
    const auto measured =
        std::find_if(leadings.begin(), leadings.end(), [&](const auto& l) { return l.first == from; });
    if (measured != leadings.end() && measured->second > 0.0) {
        p.firstIndent = measured->second;
        p.leftIndent = 3.0 * h + measured->second;
    } else {
        p.firstIndent += h;
        p.leftIndent = std::max(p.leftIndent, 3.0 * h + p.firstIndent);
    }
    for (std::int32_t i = p.tabs.count() - 1; i >= 0; --i)
        if (p.tabs.offset(i) < p.leftIndent)
            p.tabs.remove(i);
    static_cast<void>(p.tabs.add(TextEditorParaTab{p.leftIndent}, false));
}

void InPlaceEditor::carryListChanges(const TextEditorSelection& paragraphs, const NumberingRemaps& changed)
{
    // The lists changed go on changing where their items use the old numbering at a level: within the selection
    // always, after it until an item starts that level again.
    std::array<bool, TextEditorParaNumbering::kMaxLevels> ended{};
    bool any = false;
    for (std::int32_t from = paragraphs.start; from < text_length();) {
        std::int32_t to = find_end_of_paragraph(from);
        TextEditorParaAttributes p = mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(from)]);
        bool remapped = false;
        const std::int32_t levels = std::min<std::int32_t>(p.numbering.level, TextEditorParaNumbering::kMaxLevels);
        for (std::int32_t l = 0; l < levels; ++l) {
            const std::size_t k = static_cast<std::size_t>(l);
            if (from >= paragraphs.end && from < static_cast<std::int32_t>(mRestarts.size()) &&
                mRestarts[static_cast<std::size_t>(from)][k] > 0)
                ended[k] = true;
            if (ended[k])
                continue;
            for (const auto& [old, now] : changed[k])
                if (p.numbering.index[k] == old) {
                    p.numbering.index[k] = now;
                    remapped = true;
                    break;
                }
        }
        if (remapped) {
            const std::int32_t index = mEditor.para_attributes_index_from_para_attributes(p);
            for (std::int32_t i = from; i <= to && i < text_length(); ++i)
                mParas[static_cast<std::size_t>(i)] = index;
            any = true;
        }
        from = to + 1;
    }
    if (!any)
        return;
    const TextEditorSelection kept = mSelection;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
    draw_highlights();
}

bool InPlaceEditor::backspace_paragraph_attributes()
{
    const std::int32_t at = mSelection.end;
    const std::int32_t old =
        at < text_length() ? mParas[static_cast<std::size_t>(at)] : mEditor.lines().back().paraIndex;
    if (old == 0)
        return false;
    // A copy: the table may grow below.
    const TextEditorParaAttributes values = mEditor.para_attributes_from_index(old);
    std::int32_t index = 0;
    if (values.numbering.level > 0) {
        // A list item becomes a paragraph like the first one of the text that is no list item.
        index = -1;
        for (std::size_t i = 0; i < mParas.size() && index < 0; ++i)
            if (mEditor.para_attributes_from_index(mParas[i]).numbering.level == 0)
                index = mParas[i];
        if (index < 0) {
            TextEditorParaAttributes plain = values;
            plain.numbering = TextEditorParaNumbering{};
            index = mEditor.para_attributes_index_from_para_attributes(plain);
        }
    }
    prepare_undo(UndoKind::kBackspace, false);
    std::int32_t to = find_end_of_paragraph(at);
    // A list that started again here starts again at the next item of the same values.
    const TextEditorListRestart restart =
        at < text_length() ? mRestarts[static_cast<std::size_t>(at)] : TextEditorListRestart{};
    if (restart != TextEditorListRestart{} && values.numbering.level > 0)
        for (std::int32_t i = to + 1; i < text_length(); ++i)
            if (marks::isBreak(mChars[static_cast<std::size_t>(i - 1)]) && mParas[static_cast<std::size_t>(i)] == old) {
                mRestarts[static_cast<std::size_t>(i)] = restart;
                break;
            }
    for (std::int32_t i = at; i <= to && i < text_length(); ++i) {
        mParas[static_cast<std::size_t>(i)] = index;
        mRestarts[static_cast<std::size_t>(i)] = {};
    }
    const TextEditorSelection kept = mSelection;
    rebuild();
    if (at >= text_length())
        mEditor.lines().back().paraIndex = index;
    flatten();
    mSelection = kept;
    relayout();
    clear_undo_type();
    return true;
}

void InPlaceEditor::clean_para_tabs()
{
    changeParagraphs([](TextEditorParaAttributes& p) { p.tabs.clean(); });
}

void InPlaceEditor::scale_paragraph_values(double factor)
{
    if (factor == 0.0 || factor == 1.0)
        return;
    for (std::int32_t& index : mParas) {
        if (index == 0)
            continue;
        TextEditorParaAttributes copy = mEditor.para_attributes_from_index(index);
        const TextEditorParaNumbering numbering = copy.numbering;
        if (copy.scale_values(factor)) {
            copy.numbering = numbering;
            index = mEditor.para_attributes_index_from_para_attributes(copy);
        }
    }
    const TextEditorSelection kept = mSelection;
    rebuild();
    flatten();
    mSelection = kept;
    relayout();
}

void InPlaceEditor::set_para_attributes(const TextEditorParaAttributes& a)
{
    changeParagraphs([&](TextEditorParaAttributes& p) {
        if (a.flags & kFirstIndent)
            p.firstIndent = a.firstIndent;
        if (a.flags & kLeftIndent)
            p.leftIndent = a.leftIndent;
        if (a.flags & kRightIndent)
            p.rightIndent = a.rightIndent;
        if (a.flags & kSpaceBefore)
            p.spaceBefore = a.spaceBefore;
        if (a.flags & kSpaceAfter)
            p.spaceAfter = a.spaceAfter;
        if (a.flags & kLineSpacing) {
            p.lineSpacingStyle = a.lineSpacingStyle;
            p.lineSpacingFactor = a.lineSpacingFactor;
        }
        if (a.flags & kAlignment)
            p.alignment = a.alignment;
        if (a.flags & kTabStops)
            p.tabs = a.tabs;
    });
}

void InPlaceEditor::add_para_tab(const TextEditorParaTab& tab)
{
    changeParagraphs([&](TextEditorParaAttributes& p) { static_cast<void>(p.tabs.add(tab, true)); });
}

void InPlaceEditor::remove_para_tab(double offset)
{
    changeParagraphs([&](TextEditorParaAttributes& p) { p.tabs.remove(offset); });
}

void InPlaceEditor::move_para_indents(std::int32_t which, double delta)
{
    // Indents are kept within the paragraph's column: a column of its own, or the text's width.
    const double width = mRequest.columns.type != ColumnType::kNone && mRequest.columns.width > 0.0
                             ? mRequest.columns.width
                             : mRequest.definedWidth;
    changeParagraphs([&](TextEditorParaAttributes& p) {
        if (delta == 0.0) {
            p.rationalize_indents(which, width);
            return;
        }
        if (which & kFirstIndent)
            p.firstIndent += delta;
        if (which & kLeftIndent)
            p.leftIndent += delta;
        if (which & kRightIndent)
            p.rightIndent += delta;
    });
}

TextEditorParaAttributes InPlaceEditor::para_attributes() const
{
    const TextEditorSelection p = get_paragraph_selection();
    const auto at = [&](std::int32_t i) {
        return i < text_length() ? mParas[static_cast<std::size_t>(i)] : mEditor.lines().back().paraIndex;
    };
    TextEditorParaAttributes first = mEditor.para_attributes_from_index(at(p.start));
    first.flags = 0x1FF;
    for (std::int32_t i = p.start; i < p.end; ++i) {
        if (i > p.start && !marks::isBreak(mChars[static_cast<std::size_t>(i - 1)]))
            continue;
        const TextEditorParaAttributes& other = mEditor.para_attributes_from_index(at(i));
        const auto differs = [](double a, double b) { return std::fabs(a - b) >= 1e-6; };
        if (differs(first.firstIndent, other.firstIndent))
            first.flags &= ~kFirstIndent;
        if (differs(first.leftIndent, other.leftIndent))
            first.flags &= ~kLeftIndent;
        if (differs(first.rightIndent, other.rightIndent))
            first.flags &= ~kRightIndent;
        if (differs(first.spaceBefore, other.spaceBefore))
            first.flags &= ~kSpaceBefore;
        if (differs(first.spaceAfter, other.spaceAfter))
            first.flags &= ~kSpaceAfter;
        if (first.lineSpacingStyle != other.lineSpacingStyle ||
            differs(first.lineSpacingFactor, other.lineSpacingFactor))
            first.flags &= ~kLineSpacing;
        if (first.alignment != other.alignment)
            first.flags &= ~kAlignment;
        if (first.tabs != other.tabs)
            first.flags &= ~kTabStops;
        // An empty paragraph that is no list item does not break a list.
        const bool empty = i >= text_length() || marks::isBreak(mChars[static_cast<std::size_t>(i)]);
        if (first.numbering.level > 0 && (!empty || other.numbering.level > 0) && first.numbering != other.numbering)
            first.flags &= ~kNumbering;
    }
    return first;
}

void InPlaceEditor::toggle_numbering(std::int32_t type)
{
    const TextEditorParaAttributes common = para_attributes();
    const TextEditorParaNumbering& n = common.numbering;
    if ((common.flags & kNumbering) && n.level > 0 && mEditor.numbering_type(n, n.level - 1) == type)
        type = TextEditorNumbering::kNone;
    set_numbering_type(type, true);
}

void InPlaceEditor::toggle_numbering_on()
{
    remove_highlights();
    prepare_undo(UndoKind::kNumbering, false);
    // The whole switch is one step: the numbering of each paragraph records none of its own. Switched on, every
    // paragraph that starts with a typed label becomes a list item; switched off, each label becomes text
    // followed by a tab in the look of the label, and the paragraphs keep their values.
    mRecording = false;
    mNumberingOn = !mNumberingOn;
    const TextEditorSelection whole{0, text_length()};
    if (mNumberingOn)
        static_cast<void>(assign_numbering(whole, false, true));
    else
        static_cast<void>(convert_numbering(whole));
    mRecording = true;
    mSelection = {0, 0};
    takeCursorAttributes();
    clear_undo_type();
    draw_highlights();
}

bool InPlaceEditor::single_field_active() const
{
    if (mSelection.is_empty())
        return false;
    const std::uint16_t first = mAttributes[static_cast<std::size_t>(mSelection.low())].fieldIndex;
    return first != 0 && mAttributes[static_cast<std::size_t>(mSelection.high() - 1)].fieldIndex == first;
}

bool InPlaceEditor::breaking_field(std::int32_t line) const
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (line < 1 || line >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& here = lines[static_cast<std::size_t>(line)];
    const LaidLine& before = lines[static_cast<std::size_t>(line - 1)];
    const std::int32_t first = lineStart(here.source) + here.from;
    const std::int32_t last = lineStart(before.source) + before.to - 1;
    if (here.to <= here.from || before.to <= before.from || first >= text_length() || last < 0)
        return false;
    const std::uint16_t field = mAttributes[static_cast<std::size_t>(first)].fieldIndex;
    return field != 0 && mAttributes[static_cast<std::size_t>(last)].fieldIndex == field;
}

void InPlaceEditor::convert_to_plain_text()
{
    const std::int32_t at = mSelection.low();
    if (at >= text_length() || mAttributes[static_cast<std::size_t>(at)].fieldIndex == 0)
        return;
    remove_highlights();
    prepare_undo(UndoKind::kPlainText, false);
    const std::uint16_t field = mAttributes[static_cast<std::size_t>(at)].fieldIndex;
    std::int32_t from = at, to = at;
    while (from > 0 && mAttributes[static_cast<std::size_t>(from - 1)].fieldIndex == field)
        --from;
    while (to < text_length() && mAttributes[static_cast<std::size_t>(to)].fieldIndex == field)
        ++to;
    std::vector<Attr> plain(mAttributes.begin() + from, mAttributes.begin() + to);
    for (Attr& a : plain)
        a.clear_special(Attr::kFieldRun | Attr::kCustomRun | Attr::kPlaceholderRun);
    const std::u16string chars = mChars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    const TextEditorSelection before = mSelection;
    replace(from, to, chars, plain);
    // The characters are the same, so the selection from before still marks what it did.
    mSelection = before;
    draw_highlights();
}

std::int32_t InPlaceEditor::laidLineOf(std::int32_t p) const
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::int32_t start = lineStart(lines[i].source) + lines[i].from;
        const std::int32_t end = lineStart(lines[i].source) + lines[i].to;
        const bool hard = lines[i].endStatus != LineStatus::kSoftWrap;
        if (p >= start && (p < end || (!hard && p == end && i + 1 == lines.size()) || (hard && p == end - 1) ||
                           i + 1 == lines.size())) {
            // The start of text whose label stands alone on the line before is shown after that label.
            if (textStartAfterLabel(static_cast<std::int32_t>(i), p))
                return static_cast<std::int32_t>(i) - 1;
            return static_cast<std::int32_t>(i);
        }
    }
    return lines.empty() ? -1 : static_cast<std::int32_t>(lines.size()) - 1;
}

std::int32_t InPlaceEditor::caretLineOf(std::int32_t p) const
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (mCaretLine >= 0 && mCaretLine + 1 < static_cast<std::int32_t>(lines.size()) && p == mSelection.end) {
        const LaidLine& l = lines[static_cast<std::size_t>(mCaretLine)];
        if (l.endStatus == LineStatus::kSoftWrap && p == lineStart(l.source) + l.to)
            return mCaretLine;
    }
    if (mCaretLine >= 0 && p == mSelection.end && textStartAfterLabel(mCaretLine, p))
        return mCaretLine;
    return laidLineOf(p);
}

bool InPlaceEditor::textStartAfterLabel(std::int32_t line, std::int32_t p) const
{
    // The start of text whose label stands alone on the line before: shown after the label, unless the caret came
    // to it from another line.
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (line <= 0 || line >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& l = lines[static_cast<std::size_t>(line)];
    return lines[static_cast<std::size_t>(line) - 1].numberingOverflow && p == lineStart(l.source) + l.from;
}

double InPlaceEditor::caretX(const LaidLine& line, std::int32_t p)
{
    const std::int32_t base = lineStart(line.source);
    const TextEditorLine& source = mLayout->editor().lines()[static_cast<std::size_t>(line.source)];
    const double s = mLayout->editor().global_scale(), k = line.stretch();
    double x = line.drawPos.x;
    for (const LaidSegment& seg : line.segments) {
        if (p - base >= seg.from && p - base < seg.to) {
            const std::u16string head =
                source.chars.substr(static_cast<std::size_t>(seg.from), static_cast<std::size_t>(p - base - seg.from));
            // The fonts draw the character at the caret where the pen stops after those before it.
            const double w = mLayout->measurer().penAdvance(seg.attributes, head);
            return line.drawPos.x + s * k * (seg.rightToLeft ? seg.x + seg.width - w : seg.x + w);
        }
        x = std::max(x, line.drawPos.x + s * k * (seg.x + seg.width));
    }
    return line.segments.empty() ? line.drawPos.x : std::min(x, line.drawPos.x + s * (line.width + k * line.trail));
}

double InPlaceEditor::caretDown(const LaidLine& line, std::int32_t p)
{
    // Vertical lines: how far below the line's start the caret stands, by the fonts' downward advances.
    const std::int32_t base = lineStart(line.source);
    const TextEditorLine& source = mLayout->editor().lines()[static_cast<std::size_t>(line.source)];
    const double s = mLayout->editor().global_scale();
    double down = 0.0;
    for (const LaidSegment& seg : line.segments) {
        if (p - base >= seg.from && p - base < seg.to) {
            std::u16string head =
                source.chars.substr(static_cast<std::size_t>(seg.from), static_cast<std::size_t>(p - base - seg.from));
            std::replace(head.begin(), head.end(), u'\t', u' ');
            const double w = head.empty() || seg.kind != LaidSegment::kText
                                 ? 0.0
                                 : std::max(0.0, -mLayout->measurer().measure(seg.attributes, head, true).min.y);
            return s * line.stretch() * (seg.x + w);
        }
        down = std::max(down, s * line.stretch() * (seg.x + seg.width));
    }
    return down;
}

KoGePoint3d InPlaceEditor::caret_point()
{
    return cursor_position(cursor());
}

namespace {

/// Fields carried from one text into another: each field is one entry there, however many characters show it.
struct FieldCopies
{
    const TextEditor& from;
    TextEditor& to;
    std::map<std::uint16_t, std::uint16_t> made{};
    std::uint16_t copy(std::uint16_t index)
    {
        std::uint16_t& copied = made[index];
        if (copied == 0)
            copied = static_cast<std::uint16_t>(to.field_index_from_field(from.field_from_index(index)));
        return copied;
    }
};

/// The eight corners of a box (repeated where its edges are zero).
std::array<KoGePoint3d, 8> corners(const TextEditorBounds& b)
{
    std::array<KoGePoint3d, 8> out;
    for (std::size_t i = 0; i < 8; ++i)
        out[i] = b.origin + b.u * static_cast<double>(i & 1) + b.v * static_cast<double>((i >> 1) & 1) +
                 b.w * static_cast<double>((i >> 2) & 1);
    return out;
}

} // namespace

bool TextEditorBounds::contains(const KoGePoint3d& point) const
{
    TextEditorBounds at;
    at.origin = point;
    return !isDisjoint(at);
}

bool TextEditorBounds::isDisjoint(const TextEditorBounds& other) const
{
    // Two convex boxes are apart when some direction parts their shadows. For boxes that may be flat, or thin as a
    // line or a point, the directions to try are their edges, the crossings of any two edges (the faces' normals),
    // the crossings of those with the edges (a flat box's own sides within its plane), and the line between their
    // centres.
    const std::array<KoGePoint3d, 8> a = corners(*this), b = corners(other);
    std::vector<KoGeVector3d> edges;
    double reach = 0.0;
    for (const KoGeVector3d& e : {u, v, w, other.u, other.v, other.w}) {
        reach += e.length();
        if (e.length() > 0.0)
            edges.push_back(e.normal());
    }
    std::vector<KoGeVector3d> axes = edges;
    std::vector<KoGeVector3d> normals;
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            if (const KoGeVector3d n = edges[i].crossProduct(edges[j]); n.length() > 1e-12)
                normals.push_back(n.normal());
    for (const KoGeVector3d& n : normals) {
        axes.push_back(n);
        for (const KoGeVector3d& e : edges)
            if (const KoGeVector3d side = n.crossProduct(e); side.length() > 1e-12)
                axes.push_back(side.normal());
    }
    const KoGePoint3d centreA = origin + (u + v + w) * 0.5,
                      centreB = other.origin + (other.u + other.v + other.w) * 0.5;
    const KoGeVector3d between = centreB - centreA;
    if (between.length() > 0.0)
        axes.push_back(between.normal());
    // Boxes thin as lines have no face to part them across: the line between the centres, less its part along an
    // edge, does (a point beside a segment, off its line).
    for (const KoGeVector3d& e : edges)
        if (const KoGeVector3d across = between - e * between.dotProduct(e); across.length() > 1e-12)
            axes.push_back(across.normal());
    const double tol = 1e-9 * std::max(1.0, reach + between.length());
    for (const KoGeVector3d& axis : axes) {
        double lowA = HUGE_VAL, highA = -HUGE_VAL, lowB = HUGE_VAL, highB = -HUGE_VAL;
        for (std::size_t i = 0; i < 8; ++i) {
            const double pa = axis.dotProduct(a[i].asVector()), pb = axis.dotProduct(b[i].asVector());
            lowA = std::min(lowA, pa);
            highA = std::max(highA, pa);
            lowB = std::min(lowB, pb);
            highB = std::max(highB, pb);
        }
        if (highA < lowB - tol || highB < lowA - tol)
            return true;
    }
    return false;
}

bool InPlaceEditor::in_bounds(std::int32_t line, const TextEditorBounds& bounds, const TextEditorSelection& range)
{
    TextEditorLineExtents extents;
    if (!calc_extents(line, range, true, extents))
        return false;
    // Each box reaches from the bottom of the line up by the rise and down by the drop, the room before and after the
    // line taken in.
    for (const auto& [start, end] : extents.boxes) {
        TextEditorBounds box;
        box.set(start + extents.rise, end - start, extents.drop - extents.rise, KoGeVector3d());
        if (!box.isDisjoint(bounds))
            return true;
    }
    return false;
}

bool InPlaceEditor::calc_extents(std::int32_t index, const TextEditorSelection& range, bool spacing,
                                 TextEditorLineExtents& extents)
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (index < 0 || index >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& line = lines[static_cast<std::size_t>(index)];
    const std::int32_t base = lineStart(line.source);
    const std::int32_t from = std::max(range.low(), base + line.from), to = std::min(range.high(), base + line.to);
    if (from >= to)
        return false;
    const TextEditor& ed = mLayout->editor();
    const double s = ed.global_scale();
    const bool multiLine = !ed.support().singleLine;
    double before = 0.0, after = 0.0;
    if (multiLine && spacing) {
        static_cast<void>(mLayout->layout().spacing(line, before, after));
        before *= s;
        after *= s;
    }
    TextEditorLineExtents out;
    if (ed.vertical()) {
        // Down the line: one box along its right side, the line's size across it.
        const double h = line.size, side = line.drawPos.x + h / 2.0;
        const auto at = [&](std::int32_t p) { return mLayout->world(side, line.drawPos.y - caretDown(line, p)); };
        out.start = at(from);
        out.end = at(to - 1);
        out.rise = mLayout->xAxis() * after;
        out.drop = mLayout->xAxis() * -(h + before);
        out.boxes.emplace_back(out.start, at(to));
        extents = std::move(out);
        return true;
    }
    const double h = line.size * (multiLine ? EditorLayout::kHeightFactor : 1.0);
    const double bottom = line.offset.y - h, k = line.stretch();
    out.rise = mLayout->yAxis() * (h + before);
    out.drop = mLayout->yAxis() * -after;
    out.start = mLayout->world(caretX(line, from), bottom);
    out.end = mLayout->world(caretX(line, to - 1), bottom);
    for (const auto& [x0, x1] : highlightSpans(line, from - base, to - base))
        out.boxes.emplace_back(mLayout->world(line.drawPos.x + s * k * x0, bottom),
                               mLayout->world(line.drawPos.x + s * k * x1, bottom));
    // A selected break stands after the line's text, a quarter of the line's size wide.
    if (line.endStatus != LineStatus::kSoftWrap && to - base == line.to) {
        const double x = line.drawPos.x + s * (line.width + k * line.trail);
        out.boxes.emplace_back(mLayout->world(x, bottom), mLayout->world(x + 0.25 * line.size, bottom));
        if (out.boxes.size() > 1 && out.boxes[out.boxes.size() - 2].second.distanceTo(out.boxes.back().first) <= 1e-9) {
            out.boxes[out.boxes.size() - 2].second = out.boxes.back().second;
            out.boxes.pop_back();
        }
    }
    extents = std::move(out);
    return true;
}

std::vector<std::pair<double, double>> InPlaceEditor::highlightSpans(const LaidLine& line, std::int32_t from,
                                                                     std::int32_t to)
{
    // Along the line, unscaled: each piece in display order, from its first character in the range to the far
    // edge of its last; a tab from the text before it to the text after it. Pieces of one direction that follow
    // each other make one span.
    const std::u16string& chars = mLayout->editor().lines()[static_cast<std::size_t>(line.source)].chars;
    std::vector<std::pair<double, double>> spans;
    bool rightToLeft = false;
    double reached = 0.0;
    for (const LaidSegment& seg : line.segments) {
        if (seg.kind == LaidSegment::kLabel)
            continue;
        const double start = seg.kind == LaidSegment::kTab ? reached : seg.x;
        const double end = seg.kind == LaidSegment::kTab ? seg.x : seg.x + seg.width;
        reached = end;
        const std::int32_t a = std::max(from, seg.from), b = std::min(to, seg.to);
        if (a >= b)
            continue;
        double x0 = start, x1 = end;
        if (seg.kind == LaidSegment::kText) {
            const auto pen = [&](std::int32_t p) {
                return mLayout->measurer().penAdvance(
                    seg.attributes,
                    chars.substr(static_cast<std::size_t>(seg.from), static_cast<std::size_t>(p - seg.from)));
            };
            const double wa = a > seg.from ? pen(a) : 0.0, wb = b < seg.to ? pen(b) : seg.width;
            x0 = seg.rightToLeft ? seg.x + seg.width - wb : seg.x + wa;
            x1 = seg.rightToLeft ? seg.x + seg.width - wa : seg.x + wb;
        }
        if (!spans.empty() && rightToLeft == seg.rightToLeft) {
            spans.back().first = std::min(spans.back().first, x0);
            spans.back().second = std::max(spans.back().second, x1);
        } else {
            spans.emplace_back(x0, x1);
        }
        rightToLeft = seg.rightToLeft;
    }
    return spans;
}

KoGePoint3d InPlaceEditor::cursor_position(std::int32_t position)
{
    const std::int32_t i = caretLineOf(position);
    if (i < 0)
        return mLayout->world(0, 0);
    const LaidLine& line = mLayout->layout().lines()[static_cast<std::size_t>(i)];
    if (mLayout->editor().vertical())
        return mLayout->world(line.drawPos.x, line.drawPos.y - caretDown(line, position));
    return mLayout->world(caretX(line, position), line.drawPos.y);
}

void InPlaceEditor::get_cursor_points(TextEditorPointPair& caret)
{
    cursorPointsAt(cursor(), caret);
}

void InPlaceEditor::cursorPointsAt(std::int32_t position, TextEditorPointPair& caret)
{
    const KoGePoint3d at = cursor_position(position);
    const std::int32_t i = caretLineOf(position);
    const double scale = i < 0 ? 1.0 : mLayout->layout().lines()[static_cast<std::size_t>(i)].heightScale;
    const TextEditorCharAttributes& a = mCursorAttributes;
    const double h = a.height * scale * mLayout->editor().global_scale();
    if (mLayout->editor().vertical()) {
        caret = {at, at + mLayout->xAxis() * h};
        return;
    }
    // The caret stands where the characters it types are drawn: raised or lowered in the line by their flow
    // alignment.
    KoGePoint3d from = at;
    if (i >= 0) {
        const LaidLine& line = mLayout->layout().lines()[static_cast<std::size_t>(i)];
        from += mLayout->yAxis() * (mLayout->layout().local_flow_adjustment(line, a.flowAlignment, h) +
                                    mLayout->layout().global_flow_adjustment(line, a));
    }
    double angle = a.obliqueAngle;
    if (a.italic() && TextEditor::font_from_index(a.fontIndex).trueType)
        angle += std::numbers::pi / 16.0;
    const KoGeVector3d up = (mLayout->xAxis() * std::sin(angle) + mLayout->yAxis()) * h;
    caret = {from + up, from - up / 3.0};
}

void InPlaceEditor::render_cursor()
{
    // A dragged selection shows where it would land, once the mouse has moved.
    if (mDragDrop && !mDropMoved)
        return;
    TextEditorPointPair caret;
    cursorPointsAt(mDragDrop ? mDrop : cursor(), caret);
    const KoGeVector3d stroke = caret.top - caret.bottom;
    const double length = stroke.length();
    const bool vertical = mLayout->editor().vertical();
    const KoGeVector3d bar = (vertical ? mLayout->yAxis() : mLayout->xAxis()) * (0.1 * length);
    render_line(caret.bottom, caret.top);
    render_line(caret.bottom - bar, caret.bottom + bar);
    if (KoCodePage::LanguageIsRtoL(mCursorAttributes.language)) {
        // A flag pointing back along the line, the way the text runs.
        const KoGePoint3d tip = caret.top - mLayout->xAxis() * (0.1 * length);
        render_line(caret.top, tip);
        render_line(tip, caret.top - mLayout->yAxis() * (0.1 * length));
    } else {
        render_line(caret.top - bar, caret.top + bar);
    }
}

namespace {

// A box of the text's plane from an origin, with a width along x and a height along y; a negative width or
// height reaches the other way.
bool boxHolds(double ox, double oy, double width, double height, double x, double y)
{
    const double x0 = std::min(ox, ox + width), x1 = std::max(ox, ox + width);
    const double y0 = std::min(oy, oy + height), y1 = std::max(oy, oy + height);
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

} // namespace

bool InPlaceEditor::multipleColumns() const
{
    return mLayout->layout().containers().size() > 1;
}

std::int32_t InPlaceEditor::laidLineEnd(const LaidLine& line) const
{
    const std::int32_t end = lineStart(line.source) + line.to;
    return line.endStatus != LineStatus::kSoftWrap && line.to > line.from ? end - 1 : end;
}

InPlaceEditor::LineRoom InPlaceEditor::lineRoom(const LaidLine& line, std::int32_t mode) const
{
    // Along the line: the span of its column, the text height more for a column of no width and at least the
    // column's width, and the line's own extent when it is longer; the column alone in a text of several columns.
    // Vertical text measures down from the column's high extent, horizontal text from its low one.
    const EditorLayout& layout = mLayout->layout();
    const TextEditor& ed = mLayout->editor();
    const bool vertical = ed.vertical();
    const TextEditorContainer& column = layout.containers()[static_cast<std::size_t>(line.container)];
    const double s = ed.global_scale(), extent = vertical ? line.height : line.width;
    const bool columns = multipleColumns() && !ed.support().dimension && mode != kPickCharacter;
    LineRoom room;
    room.edge = vertical ? column.highExtent : column.lowExtent;
    double span = (column.highExtent - column.lowExtent) * s;
    if (column.width == 0.0)
        span += ed.initial_char_attributes().height * s;
    span = std::max(span, column.width * s);
    room.base = std::max(span, extent * s);
    if (columns) {
        room.edge = vertical ? column.offset.y + column.width * EditorLayout::vert_attach_factor(ed.attachment())
                             : column.offset.x - column.width * EditorLayout::horz_attach_factor(ed.attachment());
        span = room.base = column.width * s;
    }
    if (mode == kPickNear || mode == kPickAcross)
        container_slop(line.container, room.slopBefore, room.slopAfter);
    room.overflow = columns ? 0.0 : std::max(0.0, extent * s + line.trail * s - span);
    return room;
}

InPlaceEditor::TextEditorLinePick InPlaceEditor::pick_char(std::int32_t index, const KoGePoint3d& point,
                                                           std::int32_t mode)
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (index < 0 || index >= static_cast<std::int32_t>(lines.size()) || mode < kPickCaret || mode > kPickAcross)
        return {};
    const LaidLine& line = lines[static_cast<std::size_t>(index)];
    const KoGeVector3d d = point - mLayout->world(0, 0);
    const LinePoint at{index,
                       lineStart(line.source) + line.from,
                       laidLineEnd(line),
                       d.dotProduct(mLayout->xAxis()),
                       d.dotProduct(mLayout->yAxis()),
                       caretTraits()};
    return mLayout->editor().vertical() ? pickInVerticalLine(line, at, point, mode)
                                        : pickInHorizontalLine(line, at, point, mode);
}

std::int32_t InPlaceEditor::nextCaretStop(const LinePoint& at, std::int32_t position) const
{
    do
        ++position;
    while (position < at.end && position < text_length() &&
           !(at.traits[static_cast<std::size_t>(position)] & kCharacterStop));
    return std::min(position, at.end);
}

bool InPlaceEditor::pickBesideLine(const LaidLine& line, const LinePoint& at, const KoGePoint3d& point,
                                   std::int32_t mode, const std::function<bool(double)>& holdsShifted)
{
    // Outside its room a line is still hit within the pick size beyond it: the first line of its column before
    // it, the last after it, and with kPickAcross any line on either side. A caret pick must lie in the editor's
    // box too.
    if (mode == kPickCharacter)
        return false;
    const TextEditorContainer& column = mLayout->layout().containers()[static_cast<std::size_t>(line.container)];
    const bool first = at.index == column.firstLine, last = at.index == column.lastLine;
    if (!first && !last && mode != kPickAcross)
        return false;
    if (mode == kPickCaret && !editor_contains(point, line.container))
        return false;
    const double p = pick_size();
    return ((first || mode == kPickAcross) && holdsShifted(p)) || ((last || mode == kPickAcross) && holdsShifted(-p));
}

InPlaceEditor::TextEditorLinePick InPlaceEditor::pickInVerticalLine(const LaidLine& line, const LinePoint& at,
                                                                    const KoGePoint3d& point, std::int32_t mode)
{
    // The box of horizontal text turned: a line's room runs down its column and across from its position by its
    // size, where its characters are drawn.
    const TextEditor& ed = mLayout->editor();
    const double s = ed.global_scale(), p = pick_size(), x = at.x, y = at.y;
    const LineRoom room = lineRoom(line, mode);
    // The margins trade places: along the line the vertical one, across it the horizontal one, which single-line
    // text widens by a third of its height.
    const double vm = ed.vert_margin() * s;
    double hm = ed.horz_margin() * s;
    if (ed.support().singleLine)
        hm += ed.text_height() * s / 3.0;
    const double top = room.edge * s + room.slopBefore + vm;
    const double length = -(room.slopBefore + room.slopAfter + room.base + 2.0 * vm + room.overflow);
    const double ox = line.offset.x - hm;
    if (!boxHolds(ox, top, line.size, length, x, y) && !pickBesideLine(line, at, point, mode, [&](double shift) {
            return boxHolds(ox - shift, top, line.size + shift, length, x, y);
        }))
        return {};
    // The characters, each a cell down the line, across the characters drawn and the pick size beyond them.
    const double across = s * line.width + 2.0 * p;
    for (std::int32_t q = at.start; q < at.end; q = nextCaretStop(at, q)) {
        const double from = line.drawPos.y - caretDown(line, q);
        const double to = line.drawPos.y - caretDown(line, nextCaretStop(at, q));
        if (boxHolds(line.drawPos.x - p, from, across, to - from, x, y))
            return y >= 0.5 * (from + to) ? TextEditorLinePick{TextEditorLinePick::kFirstHalf, q}
                                          : TextEditorLinePick{TextEditorLinePick::kSecondHalf, nextCaretStop(at, q)};
    }
    if (mode == kPickCharacter)
        return {};
    return y > line.drawPos.y ? TextEditorLinePick{TextEditorLinePick::kLeading, at.start}
                              : TextEditorLinePick{TextEditorLinePick::kPastEnd, at.end};
}

InPlaceEditor::TextEditorLinePick InPlaceEditor::pickInHorizontalLine(const LaidLine& line, const LinePoint& at,
                                                                      const KoGePoint3d& point, std::int32_t mode)
{
    const EditorLayout& layout = mLayout->layout();
    const TextEditor& ed = mLayout->editor();
    const double s = ed.global_scale(), p = pick_size(), x = at.x, y = at.y;
    const LineRoom room = lineRoom(line, mode);
    const double hm = ed.horz_margin() * s, vm = ed.vert_margin() * s;
    const double ox = room.edge * s - room.slopBefore - hm;
    double oy = line.offset.y - line.size + vm;
    const double width = room.slopBefore + room.slopAfter + room.base + 2.0 * hm + room.overflow;
    double height = line.size;
    if (!ed.support().singleLine) {
        double before = 0.0, after = 0.0;
        static_cast<void>(layout.spacing(line, before, after));
        height += (before + after) * s;
        oy -= after * s;
    }
    if (!boxHolds(ox, oy, width, height, x, y) && !pickBesideLine(line, at, point, mode, [&](double shift) {
            return boxHolds(ox, oy + shift, width, height - shift, x, y);
        }))
        return {};
    // The characters, each a cell of its own width reaching the pick size above and below its base line.
    for (std::int32_t q = at.start; q < at.end; q = nextCaretStop(at, q)) {
        const double from = caretX(line, q), to = caretX(line, nextCaretStop(at, q));
        if (from == to)
            continue;
        if (boxHolds(from, line.drawPos.y - p, to - from, 2.0 * p, x, y)) {
            const bool firstHalf = to > from ? x <= 0.5 * (from + to) : x >= 0.5 * (from + to);
            return firstHalf ? TextEditorLinePick{TextEditorLinePick::kFirstHalf, q}
                             : TextEditorLinePick{TextEditorLinePick::kSecondHalf, nextCaretStop(at, q)};
        }
    }
    if (mode == kPickCharacter)
        return {};
    // Before the first character: the margin, the numbering and the room the alignment and indents leave.
    double numbering = 0.0;
    for (const LaidSegment& seg : line.segments)
        if (seg.kind == LaidSegment::kLabel)
            numbering += seg.width;
    const double f = ed.support().singleLine ? ed.dtext_horz_mode_factor() : layout.alignFactor(line);
    const double leading = room.slopBefore + numbering * s + hm + (room.base - line.width * s) * f +
                           line.startIndent * (1.0 - f) * s - line.endIndent * f * s;
    if (boxHolds(ox, oy - p, leading, 2.0 * p, x, y))
        return {TextEditorLinePick::kLeading, at.start};
    return {TextEditorLinePick::kPastEnd, at.end};
}

bool InPlaceEditor::pick_char(const KoGePoint3d& point)
{
    return pickPosition(point, {kPickCharacter}) >= 0;
}

std::int32_t InPlaceEditor::pickPosition(const KoGePoint3d& point, std::initializer_list<std::int32_t> modes,
                                         std::int32_t* line, TextEditorLinePick* found)
{
    const std::int32_t count = static_cast<std::int32_t>(mLayout->layout().lines().size());
    for (const std::int32_t mode : modes)
        for (std::int32_t i = 0; i < count; ++i) {
            const TextEditorLinePick pick = pick_char(i, point, mode);
            if (!pick.hit())
                continue;
            if (line)
                *line = i;
            if (found)
                *found = pick;
            return pick.index;
        }
    return -1;
}

std::int32_t InPlaceEditor::hit_test(const KoGePoint3d& point)
{
    if (multipleColumns())
        return pickPosition(point, {kPickCaret, kPickCharacter, kPickNear});
    return pickPosition(point, {kPickNear});
}

std::int32_t InPlaceEditor::pickedCharacter(std::int32_t line, const TextEditorLinePick& pick) const
{
    // None before the line's first character or past its last.
    if (!pick.hit() || pick.kind == TextEditorLinePick::kLeading || pick.kind == TextEditorLinePick::kPastEnd)
        return -1;
    const LaidLine& laid = mLayout->layout().lines()[static_cast<std::size_t>(line)];
    std::int32_t at = pick.index;
    if (pick.kind == TextEditorLinePick::kSecondHalf)
        at = std::max(lineStart(laid.source) + laid.from, stepCluster(at, -1));
    return at < text_length() ? at : -1;
}

std::vector<std::int32_t> InPlaceEditor::characterPickModes() const
{
    std::vector<std::int32_t> modes{kPickCaret};
    if (multipleColumns())
        modes.push_back(kPickCharacter);
    return modes;
}

bool InPlaceEditor::pick_word(const KoGePoint3d& point, TextEditorSelection& selection)
{
    const std::int32_t count = static_cast<std::int32_t>(mLayout->layout().lines().size());
    for (const std::int32_t mode : characterPickModes())
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t at = pickedCharacter(i, pick_char(i, point, mode));
            if (at < 0)
                continue;
            const Attr& a = mAttributes[static_cast<std::size_t>(at)];
            if (a.fieldIndex != 0 || a.customIndex != 0)
                continue;
            const TextEditorSelection kept = mSelection;
            const bool word = select_word(at);
            const TextEditorSelection found = mSelection;
            mSelection = kept;
            if (word) {
                selection = found;
                return true;
            }
        }
    selection = {mSelection.end, mSelection.end};
    return false;
}

bool InPlaceEditor::pick_selection(const KoGePoint3d& point)
{
    if (mSelection.is_empty())
        return false;
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    const std::int32_t first = laidLineOf(mSelection.low()), last = laidLineOf(mSelection.high());
    for (std::int32_t i = std::max(first, 0); i <= last && i < static_cast<std::int32_t>(lines.size()); ++i) {
        const TextEditorLinePick pick = pick_char(i, point, kPickCharacter);
        if (!pick.hit())
            continue;
        // The character under the point: the one before for a second half.
        const std::int32_t at = pick.kind == TextEditorLinePick::kSecondHalf ? stepCluster(pick.index, -1) : pick.index;
        return at >= mSelection.low() && at < mSelection.high();
    }
    return false;
}

bool InPlaceEditor::pick_selection(std::int32_t position) const
{
    return position >= mSelection.low() && position <= mSelection.high();
}

TextEditorSelection InPlaceEditor::combine_selection(const TextEditorSelection& a, const TextEditorSelection& b)
{
    return {std::min(a.low(), b.low()), std::max(a.high(), b.high())};
}

std::int32_t InPlaceEditor::endRule(const LaidLine& line, std::int32_t position, bool extend) const
{
    // A position at a line's end is taken as it is only when it continues on the next line, or when the
    // selection grows over the break.
    const std::int32_t end = lineStart(line.source) + line.to;
    if (position < end || line.to == line.from)
        return std::max(position, lineStart(line.source) + line.from);
    return !extend && line.endStatus != LineStatus::kSoftWrap ? laidLineEnd(line) : end;
}

std::int32_t InPlaceEditor::move_cursor(Key key, bool extend, bool control)
{
    clear_undo_type();
    const std::int32_t line = caretLineOf(mSelection.end);
    CaretMove move{mSelection.end};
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
    set_cur_selection({extend ? mSelection.start : move.position, move.position});
    mCaretLine = move.line;
    return move.status;
}

bool InPlaceEditor::wrappedLineEnd(std::int32_t line, std::int32_t position) const
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (line < 0 || line + 1 >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& l = lines[static_cast<std::size_t>(line)];
    return l.endStatus == LineStatus::kSoftWrap && position == lineStart(l.source) + l.to;
}

void InPlaceEditor::stepLeft(CaretMove& move, std::int32_t line, bool extend)
{
    const std::int32_t p = move.position;
    if (p == 0 && mSelection.is_empty() && !extend)
        move.status = kBeforeStart;
    // From the start of a line that a wrap began, the caret goes to the end of the line before: the same place in
    // the text.
    if (!extend && mSelection.is_empty() && line > 0 && line == laidLineOf(p) && wrappedLineEnd(line - 1, p)) {
        move.line = line - 1;
        return;
    }
    move.position = !extend && !mSelection.is_empty() ? mSelection.low() : stepCluster(p, -1);
}

void InPlaceEditor::stepRight(CaretMove& move, std::int32_t line, bool extend)
{
    const std::int32_t p = move.position;
    if (p == text_length() && mSelection.is_empty() && !extend)
        move.status = kPastEnd;
    // From the end of a wrapped line the caret goes to the start of the next one.
    if (!extend && mSelection.is_empty() && line != laidLineOf(p))
        return;
    if (!extend && !mSelection.is_empty()) {
        move.position = mSelection.high();
        return;
    }
    move.position = stepCluster(p, 1);
    // A step onto a wrapped line's end stays on that line; the next step goes over to the next one.
    if (wrappedLineEnd(line, move.position))
        move.line = line;
}

void InPlaceEditor::stepPage(CaretMove& move, std::int32_t line, bool up, bool extend, bool control)
{
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    if (line < 0)
        return;
    // A page along the text's y direction from the caret (against x in vertical text): the first line of the
    // caret's column that the moved point comes near, walking away from the caret's line.
    const KoGePoint3d caret = caret_point();
    const KoGeVector3d step = mLayout->editor().vertical() ? mLayout->xAxis() * (up ? -page_size() : page_size())
                                                           : mLayout->yAxis() * (up ? page_size() : -page_size());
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
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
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
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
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
    KoGePoint3d caret = caret_point();
    if (mLayout->editor().vertical()) {
        // Across vertical lines the point goes onto the neighbour's room.
        const KoGeVector3d along = caret - mLayout->world(0, 0);
        caret = mLayout->world(t.drawPos.x, along.dotProduct(mLayout->yAxis()));
    }
    move.position = endRule(t, pick_char(target, columnShifted(caret, line, target), kPickAcross).index, extend);
    if (wrappedLineEnd(target, move.position) || textStartAfterLabel(target, move.position))
        move.line = target;
}

KoGePoint3d InPlaceEditor::columnShifted(const KoGePoint3d& point, std::int32_t from, std::int32_t to) const
{
    // A point taken to a line of another column keeps its place relative to the column.
    const std::vector<LaidLine>& lines = mLayout->layout().lines();
    const std::vector<TextEditorContainer>& columns = mLayout->layout().containers();
    const std::int32_t a = lines[static_cast<std::size_t>(from)].container;
    const std::int32_t b = lines[static_cast<std::size_t>(to)].container;
    if (a == b)
        return point;
    const double s = mLayout->editor().global_scale();
    const KoGePoint2d& oa = columns[static_cast<std::size_t>(a)].offset;
    const KoGePoint2d& ob = columns[static_cast<std::size_t>(b)].offset;
    return point + mLayout->xAxis() * ((ob.x - oa.x) * s) + mLayout->yAxis() * ((ob.y - oa.y) * s);
}

std::int32_t InPlaceEditor::paragraphStep(std::int32_t p, std::int32_t line, bool down, bool extend) const
{
    const auto ends = [this](std::int32_t i) {
        const char16_t c = mChars[static_cast<std::size_t>(i)];
        return c == marks::kParagraphEnd || c == marks::kColumnBreak;
    };
    if (!down) {
        // From a line's start the paragraph before is meant: the search starts in the line above.
        const LaidLine& l = mLayout->layout().lines()[static_cast<std::size_t>(line)];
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

bool InPlaceEditor::vertical_text() const
{
    return mLayout->editor().vertical() ||
           TextEditor::font_from_index(mEditor.initial_char_attributes().fontIndex).vertical_TTF();
}

std::uint32_t InPlaceEditor::remap_special_key(std::uint32_t key) const
{
    if (!vertical_text())
        return key;
    const bool outline = TextEditor::font_from_index(mEditor.initial_char_attributes().fontIndex).vertical_TTF();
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
        mSelection = backspace ? TextEditorSelection{mSelection.high(), stepWord(mSelection.low(), -1)}
                               : TextEditorSelection{mSelection.low(), stepWord(mSelection.high(), 1)};
    // Taking a selection of everything, or Delete in an empty text, leaves no paragraph values behind. Backspace in
    // an empty text takes only the numbering, as at any paragraph's start, and leaves the other values.
    const bool all = everything_selected() && (!backspace || !mSelection.is_empty());
    // The step is recorded here: the deletion itself joins it.
    const bool recording = mRecording;
    mRecording = false;
    delete_char(backspace);
    mRecording = recording;
    if (all && mChars.empty() && mEditor.lines().back().paraIndex != 0) {
        mEditor.lines().back().paraIndex = 0;
        relayout();
    }
    draw_highlights();
}

std::int32_t InPlaceEditor::special_char(std::uint32_t key, bool shift, bool control)
{
    switch (key) {
    case kBackspaceKey:
    case kDeleteKey: deleteKey(key == kBackspaceKey, control); return kStayed;
    default: break;
    }
    if (key < kPageUpKey || key > kDownKey)
        return kStayed;
    remove_highlights();
    mSelectMode = 0;
    static constexpr Key kMoves[] = {Key::kPageUp, Key::kPageDown, Key::kEnd,   Key::kHome,
                                     Key::kLeft,   Key::kUp,       Key::kRight, Key::kDown};
    const std::uint32_t mapped = remap_special_key(key);
    Key move = kMoves[mapped - kPageUpKey];
    if (control && (move == Key::kLeft || move == Key::kRight))
        move = move == Key::kLeft ? Key::kWordLeft : Key::kWordRight;
    const std::int32_t status = move_cursor(move, shift, control);
    if (status != kStayed && exit_with_cursor(status)) {
        draw_highlights();
        return status;
    }
    // The caret never stands inside a field: it goes to the field's start moving back, to its end moving on.
    const TextEditorSelection run = specialRunAt(mSelection.end);
    if (!run.is_empty() && mSelection.end > run.low() && mSelection.end < run.high()) {
        const bool back = move == Key::kLeft || move == Key::kWordLeft || move == Key::kUp || move == Key::kHome ||
                          move == Key::kPageUp;
        const std::int32_t edge = back ? run.low() : run.high();
        set_cur_selection({shift ? mSelection.start : edge, edge});
    }
    draw_highlights();
    return status;
}

bool InPlaceEditor::start_pick(const KoGePoint3d& point, bool shift)
{
    // The selection grows from its anchor to the point, by words or paragraphs when it was made so.
    if (shift && !mSelection.is_empty()) {
        if (extendDrag(point, true) == kSelectionChanged)
            shift_clicked(point);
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
        const LaidLine& l = mLayout->layout().lines()[static_cast<std::size_t>(line)];
        character = std::max(lineStart(l.source) + l.from, stepCluster(at, -1));
    } else if (pick.kind == TextEditorLinePick::kLeading || pick.kind == TextEditorLinePick::kPastEnd) {
        character = -1;
    }
    clear_undo_type();
    // A field, custom run or stack pressed on is taken whole.
    const TextEditorSelection run = character < 0 ? TextEditorSelection{at, at} : specialRunAt(character);
    if (shift) {
        // The caret grows into a selection: to the point, or over the whole run pressed on.
        const std::int32_t old = mSelection.end;
        if (run.is_empty()) {
            mAnchor = old;
            set_cur_selection({old, at});
            mCaretLine = line;
            return true;
        }
        const TextEditorSelection joined = combine_selection(mSelection, run);
        set_cur_selection(old == joined.low() ? joined : TextEditorSelection{joined.high(), joined.low()});
        return true;
    }
    mSelectMode = 0;
    mDragging = true;
    mPick = at;
    if (pick_selection(point)) {
        mDragDrop = true;
        mDropMoved = false;
        mDrop = at;
        return true;
    }
    mAnchor = at;
    set_cur_selection(run.is_empty() ? TextEditorSelection{at, at} : run);
    // A press past a wrapped line's end leaves the caret on that line.
    if (run.is_empty())
        mCaretLine = line;
    return true;
}

TextEditorSelection InPlaceEditor::specialRunAt(std::int32_t position) const
{
    if (position < 0 || position >= text_length())
        return {position, position};
    const Attr& a = mAttributes[static_cast<std::size_t>(position)];
    if (a.stackIndex != 0 && a.fieldIndex == 0 && a.customIndex == 0)
        return {position, position + 1};
    // A field, else a custom run: the characters around that carry the same index.
    const bool field = a.fieldIndex != 0;
    if (!field && a.customIndex == 0)
        return {position, position};
    const auto same = [&](std::int32_t i) {
        const Attr& b = mAttributes[static_cast<std::size_t>(i)];
        return field ? b.fieldIndex == a.fieldIndex : b.customIndex == a.customIndex;
    };
    std::int32_t from = position, to = position + 1;
    while (from > 0 && same(from - 1))
        --from;
    while (to < text_length() && same(to))
        ++to;
    return {from, to};
}

void InPlaceEditor::double_click(const KoGePoint3d& point)
{
    // A field or a custom run under the point is taken whole; anywhere else the word.
    TextEditorSelection word = fieldOrCustomRunAt(characterUnder(point));
    if (word.is_empty() && !pick_word(point, word))
        return;
    remove_highlights();
    mAnchor = word.low();
    set_cur_selection(word);
    clear_undo_type();
    mDragging = true;
    mSelectMode = 1;
    draw_highlights();
}

std::int32_t InPlaceEditor::characterUnder(const KoGePoint3d& point)
{
    const std::int32_t count = static_cast<std::int32_t>(mLayout->layout().lines().size());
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
    const Attr& a = mAttributes[static_cast<std::size_t>(position)];
    if (a.fieldIndex == 0 && a.customIndex == 0)
        return {};
    return specialRunAt(position);
}

void InPlaceEditor::triple_click(const KoGePoint3d& point)
{
    const std::int32_t at =
        multipleColumns() ? pickPosition(point, {kPickCaret, kPickCharacter}) : pickPosition(point, {kPickCaret});
    if (at < 0)
        return;
    mAnchor = at;
    select_paragraph(mAnchor);
    mDragging = true;
    mSelectMode = 2;
}

void InPlaceEditor::continue_drag(const KoGePoint3d& point)
{
    static_cast<void>(extendDrag(point, false));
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
        const TextEditorSelection kept = mSelection;
        const bool found = select_word(std::min(position, std::max(text_length() - 1, 0)));
        const TextEditorSelection word = mSelection;
        mSelection = kept;
        return found ? word : TextEditorSelection{-1, -1};
    }
    return {position, position};
}

std::int32_t InPlaceEditor::extendDrag(const KoGePoint3d& point, bool force)
{
    if (!mDragging && !force)
        return kNotDragging;
    const std::int32_t at = hit_test(point);
    if (at < 0)
        return kSelectionKept;
    if (mDragDrop) {
        const std::int32_t drop = adjust_location(at);
        if (drop != mDrop) {
            mDrop = drop;
            mDropMoved = true;
            drop_position_changed(drop);
        }
        return kSelectionKept;
    }
    TextEditorSelection wanted;
    if (mSelectMode == 2) {
        select_paragraph(mAnchor);
        const TextEditorSelection first = mSelection;
        select_paragraph(at);
        const TextEditorSelection second = mSelection;
        wanted = {std::min(first.low(), second.low()), std::max(first.high(), second.high())};
    } else {
        const TextEditorSelection first = dragRangeAt(mAnchor, mSelectMode == 1);
        const TextEditorSelection second = dragRangeAt(at, mSelectMode == 1);
        if (first.start < 0 || second.start < 0)
            return kSelectionKept;
        // From the anchor's range to the point's, in the direction the mouse went.
        wanted = at >= mAnchor ? TextEditorSelection{first.low(), second.high()}
                               : TextEditorSelection{first.high(), second.low()};
    }
    if (wanted.low() == mSelection.low() && wanted.high() == mSelection.high())
        return kSelectionKept;
    set_cur_selection(wanted);
    return kSelectionChanged;
}

void InPlaceEditor::cancel_drag(bool drop, bool copyInstead)
{
    mDragging = false;
    if (!mDragDrop)
        return;
    mDragDrop = false;
    if (!mDropMoved) {
        // A click inside the selection without dragging leaves the caret there, or picks the special run there.
        const TextEditorSelection run = specialRunAt(mPick);
        if (!run.is_empty())
            set_cur_selection(run);
        else
            set_cursor(mPick);
        return;
    }
    if (!drop || pick_selection(mDrop))
        return;
    remove_highlights();
    prepare_undo(UndoKind::kDragMove, false);
    const std::int32_t to = mSelection.high();
    // The text goes as a paste of it would come: its paragraphs' values, list items and special runs with it.
    TextEditor part{TextEditor::Support{}};
    selectionLines(part);
    const bool singleLine = mEditor.support().singleLine;
    const std::u16string text =
        singleLine ? write_unicode_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine)
                   : write_mtext(part, 4, TextEditorOutputState::kClipboard);
    std::int32_t at = mDrop;
    if (!copyInstead) {
        // The text leaves as a deletion of it would: a paragraph whose end goes takes the values of the one the
        // selection ended in. Moving forward, the text lands where the mouse was released, after the text that left.
        const std::int32_t length = text_length();
        static_cast<void>(delete_selection());
        if (at > to)
            at -= length - text_length();
    }
    mSelection = {at, at};
    // The drop is one step of the history with the move: the paste records none of its own.
    const bool recording = mRecording;
    mRecording = false;
    static_cast<void>(insert_text(UndoKind::kDragMove,
                                  singleLine ? ClipboardForm::kSingleLine : ClipboardForm::kMTextVersion2, text));
    mRecording = recording;
    mSelection = {at, mSelection.end};
    draw_highlights();
}

void InPlaceEditor::add_trailing_newline(std::vector<TextEditorLine>& lines) const
{
    const std::int32_t end = text_length();
    if (mSelection.is_empty() || !mEditor.support().paragraphs || mSelection.high() < end)
        return;
    const std::int32_t start = find_beginning_of_paragraph(end);
    if (start == end || mSelection.low() > start)
        return;
    if (lines.empty() || lines.back().length() == 0)
        return;
    TextEditorLine& last = lines.back();
    last.append(std::u16string_view(&marks::kParagraphEnd, 1), last.char_attributes(last.length() - 1));
    last.endStatus = LineStatus::kParagraph;
    lines.emplace_back();
}

void InPlaceEditor::selectionLines(TextEditor& part) const
{
    part.set_initial_char_attributes(mEditor.initial_char_attributes());
    std::vector<TextEditorLine>& lines = part.lines();
    FieldCopies fieldCopies{mEditor, part};
    for (std::int32_t i = mSelection.low(); i < mSelection.high(); ++i) {
        const char16_t c = mChars[static_cast<std::size_t>(i)];
        TextEditorCharAttributes a = mAttributes[static_cast<std::size_t>(i)];
        if (a.stackIndex != 0)
            a.stackIndex =
                static_cast<std::uint16_t>(part.stack_index_from_stack(mEditor.stack_from_index(a.stackIndex)));
        if (a.fieldIndex != 0)
            a.fieldIndex = fieldCopies.copy(a.fieldIndex);
        if (a.colorIndex != 0)
            a.colorIndex = static_cast<std::uint16_t>(part.color_index_from_color(
                mEditor.color_from_index(a.colorIndex).color, mEditor.color_from_index(a.colorIndex).tarnIndex));
        TextEditorParaAttributes para = mEditor.para_attributes_from_index(mParas[static_cast<std::size_t>(i)]);
        for (std::int32_t l = 0; l < para.numbering.level && l < TextEditorParaNumbering::kMaxLevels; ++l)
            para.numbering.index[l] = static_cast<std::uint16_t>(
                part.numbering_index_from_numbering(mEditor.numbering_from_index(para.numbering.index[l])));
        lines.back().paraIndex = part.para_attributes_index_from_para_attributes(para);
        lines.back().append(std::u16string_view(&c, 1), a);
        if (marks::isBreak(c)) {
            lines.back().endStatus = LineStatus::kParagraph;
            lines.emplace_back();
        }
    }
    verify_dimensions_in_selection(lines);
    add_trailing_newline(lines);
    for (const std::int32_t kind : {1, 2})
        part.set_placeholder_attributes(kind, mEditor.placeholder_attributes(kind));
    // The copy shows the labels of its list items as text, as stored contents do.
    part.number_lines();
}

void InPlaceEditor::copy()
{
    if (mSelection.is_empty())
        return;
    // The selection as lines of its own, each form written from them.
    TextEditor part{TextEditor::Support{}};
    selectionLines(part);
    // A form that comes out empty is not offered; the others still are.
    const auto offer = [&](ClipboardForm form, std::u16string data) {
        if (!data.empty())
            set_clipboard_data(form, std::move(data));
    };
    const auto offerBytes = [&](ClipboardForm form, std::string data) {
        if (!data.empty())
            set_clipboard_bytes(form, std::move(data));
    };
    // The forms with format codes come only from multi-line text.
    if (!mEditor.support().singleLine) {
        offer(ClipboardForm::kMText, write_mtext(part, 4, TextEditorOutputState::kClipboard));
        const std::u16string version2 = write_mtext(part, 2, TextEditorOutputState::kClipboard);
        offer(ClipboardForm::kMTextVersion2, version2);
        offerBytes(ClipboardForm::kMTextMultibyte,
                   systemBytes(prepare_for_multibyte_mtext(version2, part.initial_char_attributes())));
        offer(ClipboardForm::kRichText, richTextConverter(mRequest, mEditor)
                                            .Convert(write_mtext(part, 4, TextEditorOutputState::kClipboardRichText)));
    }
    // Dimension text also offers the two strings that its placeholders show.
    if (mEditor.support().dimension) {
        offer(ClipboardForm::kDimensionFirst, mEditor.dimension_string(1));
        offer(ClipboardForm::kDimensionSecond, mEditor.dimension_string(2));
    }
    offer(ClipboardForm::kSingleLine,
          write_unicode_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine));
    offerBytes(ClipboardForm::kSingleLineMultibyte,
               write_multibyte_dtext(part, part.lines(), TextEditorOutputState::kClipboardSingleLine));
    const std::u16string plain = write_unicode_text(part);
    offer(ClipboardForm::kPlainText, plain);
    offerBytes(ClipboardForm::kPlainTextMultibyte, systemBytes(plain));
}

bool InPlaceEditor::insert_bytes(UndoKind kind, ClipboardForm form, std::string_view data)
{
    switch (form) {
    case ClipboardForm::kMTextMultibyte: return insert_text(kind, ClipboardForm::kMTextVersion2, fromSystemBytes(data));
    case ClipboardForm::kRichText: return insert_text(kind, ClipboardForm::kRichText, fromSystemBytes(data));
    case ClipboardForm::kSingleLineMultibyte:
        return insert_text(kind, ClipboardForm::kSingleLine, fromSystemBytes(data));
    case ClipboardForm::kPlainTextMultibyte: return insert_text(kind, ClipboardForm::kPlainText, fromSystemBytes(data));
    default: return false;
    }
}

void InPlaceEditor::cut()
{
    copy();
    if (mSelection.is_empty())
        return;
    remove_highlights();
    prepare_undo(UndoKind::kCut, false);
    delete_selection();
    draw_highlights();
}

bool InPlaceEditor::insert_text(UndoKind kind, ClipboardForm form, std::u16string_view data)
{
    // The wide forms and rich text are read here; any other form leaves the text and the selection as they are.
    TextEditor scratch{TextEditor::Support{}};
    scratch.set_initial_char_attributes(mEditor.initial_char_attributes());
    switch (form) {
    case ClipboardForm::kMText:
    case ClipboardForm::kMTextVersion2: read_mtext(scratch, data); break;
    case ClipboardForm::kRichText: {
        CRTFToMText convert;
        convert.textStyle = mRequest.textStyle;
        convert.textHeight = mRequest.textHeight;
        convert.referenceSize = kRichTextSize;
        convert.defaultColour = TextEditor::color_to_rgb(mEditor.color_from_index(0));
        read_mtext(scratch, convert.Convert(data));
        break;
    }
    case ClipboardForm::kSingleLine: read_dtext(scratch, data); break;
    case ClipboardForm::kPlainText: read_plain_text(scratch, data); break;
    default: return false;
    }
    remove_highlights();
    prepare_undo(kind, false);
    delete_selection();
    const std::int32_t at = mSelection.end;
    std::u16string chars;
    std::vector<Attr> attributes;
    std::vector<std::int32_t> paras;
    FieldCopies fieldCopies{scratch, mEditor};
    for (const TextEditorLine& line : scratch.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            chars += line.chars[static_cast<std::size_t>(i)];
            Attr a = line.char_attributes(i);
            // Indexes of the pasted text's own tables become this text's.
            if (a.stackIndex != 0)
                a.stackIndex =
                    static_cast<std::uint16_t>(mEditor.stack_index_from_stack(scratch.stack_from_index(a.stackIndex)));
            if (a.fieldIndex != 0)
                a.fieldIndex = fieldCopies.copy(a.fieldIndex);
            if (a.colorIndex != 0)
                a.colorIndex = static_cast<std::uint16_t>(mEditor.color_index_from_color(
                    scratch.color_from_index(a.colorIndex).color, scratch.color_from_index(a.colorIndex).tarnIndex));
            attributes.push_back(a);
            paras.push_back(
                mEditor.para_attributes_index_from_para_attributes(scratch.para_attributes_from_index(line.paraIndex)));
        }
    replace(at, at, chars, attributes);
    // Pasted paragraphs keep their own attributes.
    for (std::size_t i = 0; i < paras.size() && at + static_cast<std::int32_t>(i) < text_length(); ++i)
        mParas[static_cast<std::size_t>(at) + i] = paras[i];
    rebuild();
    flatten();
    relayout();
    // What lies past the text's limit was cut off.
    std::int32_t end = std::min(at + static_cast<std::int32_t>(chars.size()), text_length());
    // Pasted contents carry list labels as text: they become numbering again. Of contents, the line the paste
    // ends in stays as it is: it goes on with the text that was there.
    if (mNumberingOn) {
        mSelection = {at, end};
        static_cast<void>(assign_numbering(mSelection, true,
                                           form == ClipboardForm::kMText || form == ClipboardForm::kMTextVersion2 ||
                                               form == ClipboardForm::kRichText));
        end = mSelection.high();
    }
    if (auto_caps() && end > at) {
        // Pasted text in capitals, as typed text is.
        mSelection = {at, end};
        const std::int32_t length = text_length();
        change_case(true, false);
        end += text_length() - length;
    }
    // A pasted placeholder of dimension text becomes its value when it comes first.
    mSelection = {end, end};
    cleanup_components(3);
    takeCursorAttributes();
    draw_highlights();
    return true;
}

} // namespace kodb::text
