/*
 * Keeps a text being edited in two forms: the lines held by mEditor, and four parallel arrays
 * (mChars, mAttributes, mParas, mRestarts) with one entry per character, breaks included.
 * Selections and positions are offsets into those arrays. replace() edits the arrays, rebuild()
 * makes the lines from them, and flatten() reads the arrays back once the editor has worked on the
 * lines. relayout() then writes the lines out as contents and builds a new layout from them. An
 * empty last line has no entry in the arrays, so its paragraph lives only in the line and is
 * carried separately.
 */
#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"
#include "text/editor/script_service.h"
#include "text/editor/text_layout_imp.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// The request that the editor lays its text out by: a single-line text is placed by its justification.
MTextLayoutRequest editedRequest(const MTextLayoutRequest& request, bool singleLine)
{
    MTextLayoutRequest r = request;
    // Only ever switches the mode on: a request that is already single-line stays so when the
    // argument is false.
    r.singleLine.enabled = r.singleLine.enabled || singleLine;
    return r;
}

} // namespace

// The editor's support and the first layout are both made from mRequest, the edited copy, so
// mRequest has to be initialised before them. Members are initialised in the order the class
// declares them, not in the order of this list.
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
    // Comes last: reading starts from the initial attributes set above, and the relayout at its
    // end replaces the layout that those settings were copied from.
    set_contents(request.contents);
}

InPlaceEditor::~InPlaceEditor() = default;

// Writes from the editor's lines and not from mChars, so the result is right only while the two
// agree. A change made to the arrays alone does not show here until rebuild() has run.
std::u16string InPlaceEditor::contents() const
{
    if (mEditor.support().singleLine)
        return write_unicode_dtext(mEditor, mEditor.lines(), TextEditorOutputState::kWholeText);
    return write_mtext(mEditor, 4, TextEditorOutputState::kStored);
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
    // The readers fill only the lines, so the arrays are derived from them here. The cursor
    // attributes are looked up in the arrays at the selection, which is why they follow both
    // flatten() and the reset of the selection.
    flatten();
    markDimensionRuns();
    mSelection = {};
    takeCursorAttributes();
    relayout();
}

InPlaceEditor::TextState InPlaceEditor::state() const
{
    // The values are passed by position, so their order has to match what TextState expects. The
    // paragraph of the last line is saved beside mParas because an empty last line has no
    // character to hold it: for an empty text, mParas is empty and this is the only record of its
    // paragraph.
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

// Puts a saved state back by the same route as an edit: arrays first, then the lines made from
// them, then the layout. The highlights go before anything changes and are drawn again only when
// the new layout exists.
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
    // A saved value outside 1 to 9 leaves the present attachment as it is, so the cast is made
    // only for values in that range.
    if (s.attachment >= 1 && s.attachment <= 9)
        mRequest.attachment = static_cast<Attachment>(s.attachment);
    rebuild();
    // In these two cases the last line is empty, and rebuild() could only give it the paragraph of
    // the line before it or the one the editor held until now. The saved index replaces that
    // guess.
    if (mChars.empty() || marks::isBreak(mChars.back()))
        mEditor.lines().back().paraIndex = s.lastPara;
    flatten();
    mSelection = s.selection;
    // Clamped after the arrays are back, so that both ends are measured against the restored text
    // and not the one it replaces.
    mSelection.start = std::clamp(mSelection.start, 0, text_length());
    mSelection.end = std::clamp(mSelection.end, 0, text_length());
    takeCursorAttributes();
    relayout();
    draw_highlights();
}

// The inverse of rebuild(). The arrays are filled together and so keep equal lengths. A list
// restart is stored on the first character of its line and the other characters get an empty one,
// which is why rebuild() looks only at the first.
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
    // Read before the lines are thrown away, since an empty text has nothing else that remembers
    // its paragraph.
    const std::int32_t lastPara = lines.empty() ? 0 : lines.back().paraIndex;
    lines.assign(1, TextEditorLine{});
    for (std::size_t i = 0; i < mChars.size(); ++i) {
        TextEditorLine& line = lines.back();
        if (line.length() == 0) {
            // The first character decides for the whole line; differing values on later characters
            // are ignored and disappear at the next flatten().
            line.paraIndex = mParas[i];
            line.restart = i < mRestarts.size() ? mRestarts[i] : TextEditorListRestart{};
        }
        // Works on a copy: mAttributes keeps its own override mask until flatten() reads the
        // attributes back from the lines.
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
            // The 0 is only a placeholder: if a character follows, it sets the paragraph of the
            // new line on the next pass. If the break is the last character, nothing will, so the
            // line takes the paragraph of the line before it. A text that ends in a paragraph
            // break under paragraph 3 thus gets an empty last line that also has 3.
            next.paraIndex = kind >= LineStatus::kParagraph ? 0 : line.paraIndex;
            if (kind < LineStatus::kParagraph || i + 1 == mChars.size())
                next.paraIndex = line.paraIndex;
            // The reference line points into this vector and may dangle once the vector grows, so
            // it must not be used after this.
            lines.push_back(std::move(next));
        }
    }
    // True only for an empty text, as a text with characters has either a filled first line or
    // more than one line.
    if (lines.back().length() == 0 && lines.size() == 1)
        lines.back().paraIndex = lastPara;
}

void InPlaceEditor::relayout()
{
    // The layout reads the contents without the labels of numbered paragraphs and takes the numbering from here.
    mEditor.number_lines();
    // The contents go into a copy, so mRequest does not hold them; what it holds are the settings
    // that each new layout starts from.
    MTextLayoutRequest r = mRequest;
    // The editor holds its percent signs as they stand (those of single-line text, and a symbol code of multi-line
    // text whose conversion was undone): the layout must not read them as symbol codes.
    r.contents = write_mtext(mEditor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kEscapePercent, false);
    mLayout = std::make_unique<TextLayoutImp>(r, &mEditor);
    // The caret line was found for the layout just replaced, so it is forgotten before
    // text_changed() is called.
    mCaretLine = -1;
    text_changed();
}

// Replaces the range from, to with chars and brings lines and layout up to date. The caller must
// give one attribute per character, which is not checked here; a different number would put the
// arrays out of step. A range past the text is cut to it, and an end before the start makes it an
// insertion. The undo step is the caller's task, before the call, and the selection is only cut to
// the new length, so a caller that wants another one sets it afterwards.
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
    // A view into mChars, valid only until mChars is changed below. The comparison of breaks is
    // therefore made now and kept as a flag.
    const std::u16string_view old =
        std::u16string_view(mChars).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    const bool sameBreaks = breaksOf(old) == breaksOf(chars);
    std::vector<std::int32_t> paras(chars.size(), para);
    std::vector<TextEditorListRestart> restarts(chars.size());
    // Walks old and new text in step, one stretch at a time. For "ab", a break and "cd" turned
    // into capitals, the first stretch takes the values at offset 0. At the new break oldAt runs
    // on to the old break at 2 and then to 3, whose values go to the second stretch. Lengths
    // between breaks may differ, and text without breaks on either side, such as a typed letter,
    // is one stretch.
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
    // The four arrays change over the same range, one after the other. Nothing that indexes one by
    // a position in another may run between these lines.
    mChars.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), chars);
    mAttributes.erase(mAttributes.begin() + from, mAttributes.begin() + to);
    mAttributes.insert(mAttributes.begin() + from, attributes.begin(), attributes.end());
    mParas.erase(mParas.begin() + from, mParas.begin() + to);
    mParas.insert(mParas.begin() + from, paras.begin(), paras.end());
    mRestarts.erase(mRestarts.begin() + from, mRestarts.begin() + to);
    mRestarts.insert(mRestarts.begin() + from, restarts.begin(), restarts.end());
    if (sameBreaks) {
        rebuild();
        // limit_text() works on the lines, so the arrays are read back after it and the selection
        // is cut to the length that remains.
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
    // The first character of the joined paragraph decides, so text standing before the change wins
    // over what follows it. With "ab" in paragraph 1 and "cd" in 2, removing the break between
    // them gives all four characters 1. The loop covers the inserted text and the break that
    // closes the paragraph, so inserted paragraphs get the same index.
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

// The first step goes by cluster and the rest by single characters. In "ab cd", a step forward
// from 0 passes "b" and the space and ends at 3; a step back from 5 ends at 3 too. The direction
// must be 1 or -1: with 0 the loop could not move on. The range test comes first because there are
// no traits at the end of the text.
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

// Starts from the traits of the script rules, one for each character, and lets the editor adjust
// them for big font escapes. They are worked out for the whole text on each call, so a loop should
// fetch them once before it starts.
std::vector<std::uint8_t> InPlaceEditor::caretTraits() const
{
    std::vector<std::uint8_t> traits = script::traits(mChars);
    mEditor.calc_bigfont_escapes(mChars, mAttributes, traits);
    return traits;
}

// Moves to the next place where a caret may stand, so that a cluster of several characters is
// crossed as one. Both ends of the text count as stops: a step back from 0 gives 0.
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
    // Text typed at the cursor continues the look of the character before the selection's lower
    // end. At offset 0 there is none, so the first character serves, and in an empty text the
    // initial attributes do.
    const std::int32_t at = mSelection.low();
    if (at > 0 && at <= text_length())
        mCursorAttributes = mAttributes[static_cast<std::size_t>(at - 1)];
    else if (!mAttributes.empty())
        mCursorAttributes = mAttributes.front();
    else
        mCursorAttributes = mEditor.initial_char_attributes();
    // Special runs, such as fields, must not spread to what is typed next to them.
    mCursorAttributes.clear_special(Attr::kSpecial);
    // A character typed after a break starts its line with the look of the break, which a break does not show.
}

// The two ends are clamped but not put in order, so start may lie after end; code that needs the
// order uses low() and high(). The undo type is left alone, and callers for which the move ends a
// run of edits clear it themselves.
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
    // The end of the text has no character of its own, so the last one is taken. The test above
    // has made sure that there is one.
    if (position == text_length())
        --position;
    const std::vector<std::uint8_t> traits = caretTraits();
    // The range test has to come first: it keeps both i and i - 1 valid for the lookups after it.
    // The first of several white-space characters is a stop, the others are not.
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
        // In "ab cd" with position 1, from goes to 0 and to halts at the space at 2. The loop
        // after it then takes the space, so 0 to 3 is selected. A break is never taken as trailing
        // white space.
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

// An empty selection counts as everything only when the text is empty too. The order of the
// selection's ends does not matter.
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
    // Breaks become spaces one for one, so the length stays the same and the kept selection still
    // fits. These are copies because replace() changes mChars and mAttributes while it reads its
    // arguments. With the breaks gone, replace() gives the joined text the paragraph of its first
    // character.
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

// Counts in the lines of the layout, which is what the source number of a laid line refers to;
// position() counts in the editor's lines instead. A number past the last line gives the length of
// all of them.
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

// The reverse of location(). The index is not held to its line: one that is too large runs on into
// the lines after it, and only the whole text limits it.
std::int32_t InPlaceEditor::position(const TextEditorLocation& loc) const
{
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mEditor.lines();
    for (std::int32_t i = 0; i < loc.line && i < static_cast<std::int32_t>(lines.size()); ++i)
        at += lines[static_cast<std::size_t>(i)].length();
    return std::clamp(at + loc.index, 0, text_length());
}

bool InPlaceEditor::single_field_active() const
{
    if (mSelection.is_empty())
        return false;
    // Looks at the first and last selected characters only. The upper end is exclusive, hence the
    // - 1, and the test for an empty selection keeps both lookups inside the text.
    const std::uint16_t first = mAttributes[static_cast<std::size_t>(mSelection.low())].fieldIndex;
    return first != 0 && mAttributes[static_cast<std::size_t>(mSelection.high() - 1)].fieldIndex == first;
}

// Tells whether a field runs on from the laid line before into this one, by comparing the
// characters on either side of the division. If the source line starts at 10 and is divided at 5,
// these are 14 and 15. The first line has none before it, and an empty line has no character to
// compare, so both give false.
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
    // Left before prepare_undo(), so that a call with no field at the selection adds no step to
    // the history.
    if (at >= text_length() || mAttributes[static_cast<std::size_t>(at)].fieldIndex == 0)
        return;
    remove_highlights();
    prepare_undo(UndoKind::kPlainText, false);
    const std::uint16_t field = mAttributes[static_cast<std::size_t>(at)].fieldIndex;
    // Neighbouring characters with the same index form the field, so it is converted whole even if
    // only a part of it is selected.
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
    // Only attributes change here. As the breaks are the same, replace() takes the path that keeps
    // each paragraph's index and list restart.
    replace(from, to, chars, plain);
    // The characters are the same, so the selection from before still marks what it did.
    mSelection = before;
    draw_highlights();
}

} // namespace kodb::text
