/*
 * Keeps an edited text in two forms and converts between them: the lines in mImp->editor, and four
 * flat arrays (characters, attributes, paragraph indexes, list restarts) with one entry per UTF-16
 * unit, which positions and selections index. Loading reads the contents into lines, and flatten()
 * fills the arrays from them. An edit through replace() splices the arrays, then runs rebuild() to
 * make the lines again, flatten() and relayout(). relayout() writes the lines out and builds a new
 * layout from them, so code that changes the arrays directly must call rebuild() first. state()
 * takes a snapshot of the arrays and the request's settings, and restore() puts one back by the
 * same path.
 */
#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"
#include "text/editor/script_service.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

/// The request that the editor lays its text out by: a single-line text is placed by its justification.
MTextLayoutRequest editedRequest(const MTextLayoutRequest& request, bool singleLine)
{
    MTextLayoutRequest r = request;
    // The flag is only ever turned on here: a request that already asks for single-line layout
    // keeps it when singleLine is false.
    r.singleLine.enabled = r.singleLine.enabled || singleLine;
    return r;
}

} // namespace

// The layout is built first, from the request, and its own editor then supplies the settings for
// mImp->editor, a separate object. Loading the contents comes last because setContents() reads
// them with the initial attributes set here and lays out the result.
InPlaceEditor::InPlaceEditor(const MTextLayoutRequest& request, bool singleLine)
    : mImp(std::make_unique<InPlaceEditorImp>(editedRequest(request, singleLine)))
{
    mImp->editor.setDtextHorzMode(mImp->layout->editor().dtext_horz_mode());
    mImp->editor.setDtextVertMode(mImp->layout->editor().dtext_vert_mode());
    mImp->editor.setDtextAlignOrFitLength(mImp->layout->editor().dtext_align_or_fit_length());
    mImp->editor.setSupportWordbreak(mImp->layout->editor().support_wordbreak());
    mImp->editor.setDimensionStrings(request.measurement, request.alternateMeasurement);
    // Alternate units count only for dimension text; on any other request the flag has no effect
    // here.
    mImp->editor.setDimaltEnabled(request.dimension && request.alternateUnits);
    // The text takes the look that the layout found for the request: style, height and colour.
    mImp->editor.setInitialCharAttributes(mImp->layout->editor().initial_char_attributes());
    mImp->editor.set_text_color(mImp->layout->editor().color_from_index(0).color);
    mImp->hasMask = mImp->request.mask.enabled;
    setContents(request.contents);
}

InPlaceEditor::~InPlaceEditor() = default;

const TextEditor& InPlaceEditor::editor() const
{
    return mImp->editor;
}

// The reference holds only until the next relayout(), which replaces the layout object. Fetch it
// again after any edit.
TextLayoutImp& InPlaceEditor::layout()
{
    return *mImp->layout;
}

std::int32_t InPlaceEditor::cursor() const
{
    // The caret is the selection's end as stored, not its higher position: a selection made
    // backwards has its end below its start.
    return mImp->selection.end;
}

const TextEditorSelection& InPlaceEditor::cur_selection() const
{
    return mImp->selection;
}

void InPlaceEditor::empty_cur_selection()
{
    // Collapses the selection onto the caret. Neither the highlights nor the cursor attributes are
    // refreshed here, unlike in set_cur_selection().
    mImp->selection.start = mImp->selection.end;
}

bool InPlaceEditor::can_copy() const
{
    return !mImp->selection.is_empty();
}

std::int32_t InPlaceEditor::text_length() const
{
    // Counts UTF-16 units, so a surrogate pair counts as two, and breaks count as characters too.
    return static_cast<std::int32_t>(mImp->chars.size());
}

double InPlaceEditor::text_height() const
{
    return mImp->editor.text_height();
}

const TextEditorCharAttributes& InPlaceEditor::cursor_char_attributes() const
{
    return mImp->cursorAttributes;
}

bool InPlaceEditor::auto_error() const
{
    return mImp->autoError;
}

void InPlaceEditor::set_cursor_char_attributes(const TextEditorCharAttributes& attributes)
{
    mImp->cursorAttributes = attributes;
}

void InPlaceEditor::set_auto_error(bool error)
{
    mImp->autoError = error;
}

void InPlaceEditor::set_auto_caps(bool on)
{
    mImp->autoCaps = on;
}

bool InPlaceEditor::auto_caps() const
{
    // The switch is remembered for single-line text but reported as off there.
    return mImp->autoCaps && !mImp->editor.support().singleLine;
}

void InPlaceEditor::setShiftDown(bool down)
{
    mImp->shiftDown = down;
}

bool InPlaceEditor::shift_down() const
{
    return mImp->shiftDown;
}

void InPlaceEditor::set_typeover(bool on)
{
    mImp->typeover = on;
}

bool InPlaceEditor::typeover() const
{
    return mImp->typeover;
}

std::int32_t InPlaceEditor::addStyle(const TextEditorStyle& style)
{
    return mImp->editor.addStyle(style);
}

std::int32_t InPlaceEditor::attachment() const
{
    return static_cast<std::int32_t>(mImp->request.attachment);
}

bool InPlaceEditor::numbering_enabled() const
{
    return mImp->numberingOn;
}

void InPlaceEditor::set_numbering_enabled(bool on)
{
    mImp->numberingOn = on;
}

void InPlaceEditor::set_autolist_enabled(bool on)
{
    mImp->autoList = on;
}

bool InPlaceEditor::autolist_enabled() const
{
    return mImp->autoList;
}

void InPlaceEditor::set_tab_only_delimiter(bool on)
{
    mImp->tabOnly = on;
}

bool InPlaceEditor::tab_only_delimiter() const
{
    return mImp->tabOnly;
}

const ColumnSettings& InPlaceEditor::columns() const
{
    return mImp->request.columns;
}

double InPlaceEditor::defined_width() const
{
    return mImp->request.definedWidth;
}

double InPlaceEditor::defined_height() const
{
    return mImp->request.definedHeight;
}

const BackgroundMask& InPlaceEditor::wipeout() const
{
    return mImp->request.mask;
}

std::int32_t InPlaceEditor::select_mode() const
{
    return mImp->selectMode;
}

void InPlaceEditor::set_select_mode(std::int32_t mode)
{
    mImp->selectMode = mode;
}

std::int32_t InPlaceEditor::anchor() const
{
    return mImp->anchor;
}

bool InPlaceEditor::dragging() const
{
    return mImp->dragging;
}

bool InPlaceEditor::dragdrop_active() const
{
    return mImp->dragDrop;
}

void InPlaceEditor::clear_undo_type()
{
    mImp->lastKind = UndoKind::kNone;
}

std::u16string InPlaceEditor::contents() const
{
    // The same test picks the reader in setContents(), so single-line text goes out and comes in
    // as DTEXT and other text as MTEXT.
    if (mImp->editor.support().singleLine)
        return write_unicode_dtext(mImp->editor, mImp->editor.lines(), TextEditorOutputState::kWholeText);
    return write_mtext(mImp->editor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kCustomStrings);
}

// The order matters: the custom entries must be set before the text is read, flatten() must run
// before anything uses positions, and the selection is reset before takeCursorAttributes(), which
// looks at the character before it.
void InPlaceEditor::setContents(std::u16string_view contents)
{
    clear_undoredo();
    mImp->editor.reset();
    // The host's custom runs are read as runs where their delimiters stand.
    mImp->editor.set_customs(customEntries());
    // Dimension text shows its values as the layout does: as runs in place of their placeholders.
    TextEditorInputState state;
    if (mImp->editor.support().dimension)
        state.flags |= TextEditorInputState::kDimensionPlaceholders;
    if (mImp->editor.support().singleLine)
        read_dtext(mImp->editor, contents);
    else
        read_mtext(mImp->editor, contents, state, &mImp->editor.initial_char_attributes());
    flatten();
    markDimensionRuns();
    mImp->selection = {};
    takeCursorAttributes();
    relayout();
}

InPlaceEditor::TextState InPlaceEditor::state() const
{
    // The last line's paragraph index is saved by itself because an empty last line has no
    // character, and so no entry in the paragraph array, to carry it.
    return {mImp->chars,
            mImp->attributes,
            mImp->paras,
            mImp->restarts,
            mImp->editor.lines().back().paraIndex,
            mImp->selection,
            attachment(),
            mImp->request.location,
            mImp->numberingOn,
            mImp->request.columns,
            mImp->request.definedWidth,
            mImp->request.definedHeight,
            mImp->request.mask,
            mImp->hasMask,
            mImp->request.textStyle,
            mImp->editor.initial_char_attributes()};
}

void InPlaceEditor::restore(const TextState& s)
{
    // The highlights go while the old text and selection still stand; they are drawn again at the
    // end for the restored ones.
    remove_highlights();
    mImp->chars = s.chars;
    mImp->attributes = s.attributes;
    mImp->paras = s.paras;
    mImp->restarts = s.restarts;
    mImp->numberingOn = s.numberingOn;
    mImp->request.location = s.location;
    mImp->request.columns = s.columns;
    mImp->request.definedWidth = s.definedWidth;
    mImp->request.definedHeight = s.definedHeight;
    mImp->request.mask = s.mask;
    mImp->hasMask = s.hasMask;
    mImp->request.textStyle = s.textStyle;
    mImp->editor.setInitialCharAttributes(s.initial);
    // A value outside 1 to 9 leaves the present attachment as it is.
    if (s.attachment >= 1 && s.attachment <= 9)
        mImp->request.attachment = static_cast<Attachment>(s.attachment);
    rebuild();
    // With no characters, or a break at the end, the last line is empty and rebuild() can only
    // carry over a paragraph index for it, so the saved one is put in its place.
    if (mImp->chars.empty() || marks::isBreak(mImp->chars.back()))
        mImp->editor.lines().back().paraIndex = s.lastPara;
    flatten();
    mImp->selection = s.selection;
    // Both ends are brought into the restored text, because takeCursorAttributes() and the
    // highlights use them as positions in the arrays.
    mImp->selection.start = std::clamp(mImp->selection.start, 0, text_length());
    mImp->selection.end = std::clamp(mImp->selection.end, 0, text_length());
    takeCursorAttributes();
    relayout();
    draw_highlights();
}

// Fills the arrays in step, so that one index means the same character in all four. A break is the
// last character of its line and gets an entry; an empty line adds none.
void InPlaceEditor::flatten()
{
    mImp->chars.clear();
    mImp->attributes.clear();
    mImp->paras.clear();
    mImp->restarts.clear();
    for (const TextEditorLine& line : mImp->editor.lines())
        for (std::int32_t i = 0; i < line.length(); ++i) {
            mImp->chars += line.chars[static_cast<std::size_t>(i)];
            mImp->attributes.push_back(line.char_attributes(i));
            mImp->paras.push_back(line.paraIndex);
            // A list restart belongs to a line and is kept on its first character only; the others
            // get an empty one so that the indexes still agree.
            mImp->restarts.push_back(i == 0 ? line.restart : TextEditorListRestart{});
        }
}

/// Lines again from the one string: each break ends its line, which takes the paragraph of its characters.
void InPlaceEditor::rebuild()
{
    std::vector<TextEditorLine>& lines = mImp->editor.lines();
    // Read before the lines are thrown away: for an empty text this is the only place where the
    // paragraph index survives.
    const std::int32_t lastPara = lines.empty() ? 0 : lines.back().paraIndex;
    // There is at least one line from here on, even for an empty text, so lines.back() is valid
    // throughout.
    lines.assign(1, TextEditorLine{});
    for (std::size_t i = 0; i < mImp->chars.size(); ++i) {
        TextEditorLine& line = lines.back();
        // The first character decides the line's paragraph and restart, and so overrides whatever
        // index the line was given when the break before it was met.
        if (line.length() == 0) {
            line.paraIndex = mImp->paras[i];
            line.restart = i < mImp->restarts.size() ? mImp->restarts[i] : TextEditorListRestart{};
        }
        // The mask is cleared on a copy; the flat array changes only when flatten() next reads the
        // lines back.
        Attr a = mImp->attributes[i];
        a.overrideMask = 0;
        line.append(std::u16string_view(mImp->chars).substr(i, 1), a);
        const char16_t c = mImp->chars[i];
        if (marks::isBreak(c)) {
            const LineStatus kind = c == marks::kLineFeed       ? LineStatus::kLineFeed
                                    : c == marks::kParagraphEnd ? LineStatus::kParagraph
                                    : c == marks::kColumnBreak  ? LineStatus::kColumn
                                                                : LineStatus::kDimension;
            line.endStatus = kind;
            TextEditorLine next;
            next.startStatus = kind;
            // The index given here lasts only if no character follows. In "a¶b" the new line
            // starts with 0 and then takes the index stored for "b"; in "a¶" the break is the last
            // character, so the empty line after it takes the paragraph of "a". The comparisons
            // rely on the order of the LineStatus values, with a line feed below a paragraph end.
            next.paraIndex = kind >= LineStatus::kParagraph ? 0 : line.paraIndex;
            if (kind < LineStatus::kParagraph || i + 1 == mImp->chars.size())
                next.paraIndex = line.paraIndex;
            lines.push_back(std::move(next));
        }
    }
    if (lines.back().length() == 0 && lines.size() == 1)
        lines.back().paraIndex = lastPara;
}

std::vector<TextEditorCustom> InPlaceEditor::customEntries() const
{
    std::vector<TextEditorCustom> entries;
    if (custom_support())
        for (std::int32_t i = 0, n = custom_count(); i < n; ++i)
            entries.push_back(custom_entry(i));
    return entries;
}

void InPlaceEditor::relayout()
{
    // The layout reads the contents without the labels of numbered paragraphs and takes the numbering from here.
    mImp->editor.number_lines();
    // Works on a copy, so the request keeps its own contents while the layout gets the text as now
    // edited.
    MTextLayoutRequest r = mImp->request;
    // The editor holds its percent signs as they stand (those of single-line text, and a symbol code of multi-line
    // text whose conversion was undone): the layout must not read them as symbol codes.
    r.contents =
        write_mtext(mImp->editor, 4, TextEditorOutputState::kStored | TextEditorOutputState::kEscapePercent, false);
    mImp->layout = std::make_unique<TextLayoutImp>(r, &mImp->editor);
    // The remembered caret line is an index into the old layout's lines. With -1, caretLineOf()
    // works the line out from the position.
    mImp->caretLine = -1;
    textChanged();
}

// Puts chars in place of the range [from, to). There must be one attribute for each character, or
// the four arrays fall out of step. The selection is only cut to the new length, so a caller that
// wants it elsewhere sets it afterwards.
void InPlaceEditor::replace(std::int32_t from, std::int32_t to, std::u16string_view chars,
                            const std::vector<TextEditorCharAttributes>& attributes)
{
    from = std::clamp(from, 0, text_length());
    // A to below from gives an empty range, which makes the call an insertion at from: in a text
    // of 10 characters, 5 and 3 become 5 and 5.
    to = std::clamp(to, from, text_length());
    // A paragraph that loses its break takes the attributes of the paragraph that follows, as the joined text does.
    const std::int32_t para = to < text_length() ? mImp->paras[static_cast<std::size_t>(to)]
                              : from > 0         ? mImp->paras[static_cast<std::size_t>(from - 1)]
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
    // This is a view into mImp->chars, so it must not be used once the characters are replaced
    // below.
    const std::u16string_view old =
        std::u16string_view(mImp->chars).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // Compares the breaks in their order, not where they stand. Plain typing within a line also
    // counts as keeping them, since neither side has a break.
    const bool sameBreaks = breaksOf(old) == breaksOf(chars);
    std::vector<std::int32_t> paras(chars.size(), para);
    std::vector<TextEditorListRestart> restarts(chars.size());
    if (sameBreaks) {
        std::int32_t oldAt = from;
        bool stretchStart = true;
        std::int32_t stretchPara = para;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (stretchStart) {
                // The old position reaches the end of the text when characters are added there;
                // they then take the paragraph chosen above and no restart.
                stretchPara = oldAt < text_length() ? mImp->paras[static_cast<std::size_t>(oldAt)] : para;
                restarts[i] =
                    oldAt < text_length() ? mImp->restarts[static_cast<std::size_t>(oldAt)] : TextEditorListRestart{};
                stretchStart = false;
            }
            paras[i] = stretchPara;
            if (marks::isBreak(chars[i])) {
                // Moves past the matching old break so that the next stretch reads from the old
                // line after it. When "x¶yz" replaces "ab¶cd", the break at index 1 moves oldAt
                // from 0 to 2 and then to 3, and "yz" takes the paragraph that "cd" had.
                while (oldAt < to && !marks::isBreak(mImp->chars[static_cast<std::size_t>(oldAt)]))
                    ++oldAt;
                ++oldAt;
                stretchStart = true;
            }
        }
    }
    // All four arrays are cut and filled over the same range; a change to one alone would attach
    // attributes and paragraphs to the wrong characters.
    mImp->chars.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), chars);
    mImp->attributes.erase(mImp->attributes.begin() + from, mImp->attributes.begin() + to);
    mImp->attributes.insert(mImp->attributes.begin() + from, attributes.begin(), attributes.end());
    mImp->paras.erase(mImp->paras.begin() + from, mImp->paras.begin() + to);
    mImp->paras.insert(mImp->paras.begin() + from, paras.begin(), paras.end());
    mImp->restarts.erase(mImp->restarts.begin() + from, mImp->restarts.begin() + to);
    mImp->restarts.insert(mImp->restarts.begin() + from, restarts.begin(), restarts.end());
    if (sameBreaks) {
        rebuild();
        mImp->editor.limit_text();
        // limit_text() works on the lines, so the arrays are read back from them before the
        // selection is cut to the length.
        flatten();
        mImp->selection.start = std::min(mImp->selection.start, text_length());
        mImp->selection.end = std::min(mImp->selection.end, text_length());
        relayout();
        return;
    }
    // The characters of the paragraph that the change touches share its attributes.
    std::int32_t start = from;
    // Walks back to the start of the line, stopping after any kind of break, a line feed included.
    while (start > 0 && !marks::isBreak(mImp->chars[static_cast<std::size_t>(start - 1)]))
        --start;
    std::int32_t end = from + static_cast<std::int32_t>(chars.size());
    while (end < text_length() && !marks::isBreak(mImp->chars[static_cast<std::size_t>(end)]))
        ++end;
    // The stretch takes the paragraph of its first character. When the break of "ab¶cd" is
    // deleted, start is 0 and "cd" takes the paragraph of "ab". If nothing is left from start on,
    // there is no entry to read and the index chosen above serves.
    const std::int32_t kept = start < text_length() ? mImp->paras[static_cast<std::size_t>(start)] : para;
    // Goes one past end so that the closing break shares the paragraph too; the minimum covers a
    // last line that has no break.
    for (std::int32_t i = start; i < std::min(end + 1, text_length()); ++i)
        mImp->paras[static_cast<std::size_t>(i)] = kept;
    rebuild();
    mImp->editor.limit_text();
    flatten();
    mImp->selection.start = std::min(mImp->selection.start, text_length());
    mImp->selection.end = std::min(mImp->selection.end, text_length());
    relayout();
}

// The direction must be 1 or -1, since the loop moves by it until it meets a stop. Either end of
// the text also stops it.
std::int32_t InPlaceEditor::stepWord(std::int32_t position, std::int32_t direction) const
{
    // To the start of a word: the one before, or the next one, past the white space between.
    const std::vector<std::uint8_t> traits = caretTraits();
    // The first step leaves the present position, so a caret already at the start of a word still
    // moves. Forward from 0 in "ab  cd" it goes to 1 and then on to 4, past both spaces.
    std::int32_t p = stepCluster(position, direction);
    while (p > 0 && p < text_length() &&
           (!(traits[static_cast<std::size_t>(p)] & kWordStop) || (traits[static_cast<std::size_t>(p)] & kWhiteSpace)))
        p += direction;
    return p;
}

// Gives one set of flags for each UTF-16 unit, worked out again for the whole text at each call.
// Loops should therefore fetch it once and keep it, as the callers here do.
std::vector<std::uint8_t> InPlaceEditor::caretTraits() const
{
    std::vector<std::uint8_t> traits = script::traits(mImp->chars);
    mImp->editor.calc_bigfont_escapes(mImp->chars, mImp->attributes, traits);
    return traits;
}

std::int32_t InPlaceEditor::stepCluster(std::int32_t position, std::int32_t direction) const
{
    const std::vector<std::uint8_t> traits = caretTraits();
    std::int32_t p = position + direction;
    while (p > 0 && p < text_length() && !(traits[static_cast<std::size_t>(p)] & kCharacterStop))
        p += direction;
    // A step off either end is brought back: from 0 with direction -1, p is -1 and the result is
    // 0.
    return std::clamp(p, 0, text_length());
}

void InPlaceEditor::takeCursorAttributes()
{
    // Typing continues the look of the character before the lower end of the selection: with 1 to
    // 3 selected in "abc" that is the "a". At the start of the text it is the first character's
    // look, and in an empty text the initial one.
    const std::int32_t at = mImp->selection.low();
    if (at > 0 && at <= text_length())
        mImp->cursorAttributes = mImp->attributes[static_cast<std::size_t>(at - 1)];
    else if (!mImp->attributes.empty())
        mImp->cursorAttributes = mImp->attributes.front();
    else
        mImp->cursorAttributes = mImp->editor.initial_char_attributes();
    mImp->cursorAttributes.clear_special(Attr::kSpecial);
    // A character typed after a break starts its line with the look of the break, which a break does not show.
}

void InPlaceEditor::set_cur_selection(TextEditorSelection selection)
{
    // The old highlights are removed before the selection changes, and the new ones are drawn
    // after it is set.
    remove_highlights();
    selection.start = std::clamp(selection.start, 0, text_length());
    selection.end = std::clamp(selection.end, 0, text_length());
    mImp->selection = selection;
    mImp->caretLine = -1;
    takeCursorAttributes();
    draw_highlights();
}

void InPlaceEditor::setCursor(std::int32_t position)
{
    clear_undo_type();
    set_cur_selection({position, position});
}

void InPlaceEditor::select_all()
{
    clear_undo_type();
    mImp->selectMode = 0;
    mImp->anchor = 0;
    set_cur_selection(total_selection());
}

bool InPlaceEditor::select_word(std::int32_t position)
{
    // A refused position leaves the selection as it was.
    if (position < 0 || position > text_length() || mImp->chars.empty())
        return false;
    // At the end of the text there is no character to look up, so the last one stands for it; the
    // text is not empty here, so the index stays at 0 or above.
    if (position == text_length())
        --position;
    const std::vector<std::uint8_t> traits = caretTraits();
    // Tells whether a word may begin or end before character i. The bounds are tested first, which
    // keeps the reads of i and i - 1 within the arrays. The first white space after a word is a
    // stop, the further ones are not by that rule.
    const auto stop = [&](std::int32_t i) {
        return i <= 0 || i >= text_length() || (traits[static_cast<std::size_t>(i)] & kSelectionWordStop) ||
               marks::isBreak(mImp->chars[static_cast<std::size_t>(i)]) ||
               ((traits[static_cast<std::size_t>(i)] & kWhiteSpace) &&
                !(traits[static_cast<std::size_t>(i - 1)] & kWhiteSpace));
    };
    // A field is one word.
    const std::uint16_t field = mImp->attributes[static_cast<std::size_t>(position)].fieldIndex;
    // The range starts with one character, so the selection is never empty. In "ab cd" with
    // position 1, from goes back to 0, to stops at 2, and the space after the word then takes it
    // to 3.
    std::int32_t from = position, to = position + 1;
    if (field != 0) {
        while (from > 0 && mImp->attributes[static_cast<std::size_t>(from - 1)].fieldIndex == field)
            --from;
        while (to < text_length() && mImp->attributes[static_cast<std::size_t>(to)].fieldIndex == field)
            ++to;
    } else {
        while (!stop(from))
            --from;
        while (!stop(to))
            ++to;
        // The white space after a word belongs to it, so that deleting a word leaves one space.
        while (to < text_length() && (traits[static_cast<std::size_t>(to)] & kWhiteSpace) &&
               !marks::isBreak(mImp->chars[static_cast<std::size_t>(to)]))
            ++to;
    }
    clear_undo_type();
    set_cur_selection({from, to});
    return true;
}

std::u16string InPlaceEditor::get_selection_text() const
{
    return get_selection_text(mImp->selection);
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
    // An empty selection covers everything only when there is no text at all.
    if (mImp->selection.is_empty())
        return mImp->chars.empty();
    return mImp->selection.low() == 0 && mImp->selection.high() >= text_length();
}

void InPlaceEditor::combine_paragraphs()
{
    if (mImp->selection.is_empty())
        return;
    mImp->selectMode = 0;
    remove_highlights();
    // Called before the text is touched, and only after the empty selection has been turned away.
    prepare_undo(UndoKind::kCombineParagraphs, false);
    // Each break becomes one space, so the length stays the same and these positions still mark
    // the same characters. With 1 to 4 selected in "ab¶cd", the range 0 to 4 becomes "ab c" and
    // the text "ab cd".
    const TextEditorSelection kept = mImp->selection;
    // From the start of the line the selection starts on: a line feed before it in its paragraph stays.
    std::int32_t from = mImp->selection.low();
    while (from > 0 && !marks::isBreak(mImp->chars[static_cast<std::size_t>(from - 1)]))
        --from;
    // The breaks up to the line on which the selection ends; a selection that ends just after a break ends on the
    // next line and takes that break as well.
    std::int32_t to = mImp->selection.high();
    std::u16string chars = mImp->chars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    for (char16_t& c : chars)
        if (marks::isBreak(c))
            c = u' ';
    const std::vector<Attr> attributes(mImp->attributes.begin() + from, mImp->attributes.begin() + to);
    // Read before replace(), which gives the joined characters new paragraph and restart entries.
    // The selection is not empty, so from lies within the text.
    const std::int32_t firstPara = mImp->paras[static_cast<std::size_t>(from)];
    const TextEditorListRestart firstRestart = mImp->restarts[static_cast<std::size_t>(from)];
    replace(from, to, chars, attributes);
    // The joined paragraph, to its end, takes the values and the list restart of the first.
    const std::int32_t end = find_end_of_paragraph(from);
    for (std::int32_t i = from; i <= end && i < text_length(); ++i)
        mImp->paras[static_cast<std::size_t>(i)] = firstPara;
    if (from < text_length())
        mImp->restarts[static_cast<std::size_t>(from)] = firstRestart;
    if (end >= text_length())
        mImp->editor.lines().back().paraIndex = firstPara;
    // The arrays were changed after replace() had already made the lines and the layout, so both
    // are made again; otherwise the layout would show the paragraph values that replace() chose.
    rebuild();
    flatten();
    relayout();
    mImp->selection = kept;
    clear_undo_type();
    draw_highlights();
}

// Gives the position at which a line of the layout's own editor starts, for the source index of a
// laid line. Callers use the result in the flat arrays, which relies on those lines holding the
// same characters as the edited text.
std::int32_t InPlaceEditor::lineStart(std::int32_t source) const
{
    std::int32_t at = 0;
    const std::vector<TextEditorLine>& lines = mImp->layout->editor().lines();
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
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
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
    const std::vector<TextEditorLine>& lines = mImp->editor.lines();
    for (std::int32_t i = 0; i < loc.line && i < static_cast<std::int32_t>(lines.size()); ++i)
        at += lines[static_cast<std::size_t>(i)].length();
    // Only the total is limited, not the index within its line: index 5 on a line of 3 characters
    // runs on into the lines after it.
    return std::clamp(at + loc.index, 0, text_length());
}

bool InPlaceEditor::single_field_active() const
{
    if (mImp->selection.is_empty())
        return false;
    // Compares the fields of the first and last selected characters only. The high end is
    // exclusive, hence the - 1 below.
    const std::uint16_t first = mImp->attributes[static_cast<std::size_t>(mImp->selection.low())].fieldIndex;
    return first != 0 && mImp->attributes[static_cast<std::size_t>(mImp->selection.high() - 1)].fieldIndex == first;
}

// Tells whether a field runs across the wrap between this laid line and the one before, by
// comparing the characters on either side of it.
bool InPlaceEditor::breaking_field(std::int32_t line) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line < 1 || line >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& here = lines[static_cast<std::size_t>(line)];
    const LaidLine& before = lines[static_cast<std::size_t>(line - 1)];
    const std::int32_t first = lineStart(here.source) + here.from;
    const std::int32_t last = lineStart(before.source) + before.to - 1;
    // A laid line without characters of its own, or a position outside the text, gives false
    // before the arrays are read.
    if (here.to <= here.from || before.to <= before.from || first >= text_length() || last < 0)
        return false;
    const std::uint16_t field = mImp->attributes[static_cast<std::size_t>(first)].fieldIndex;
    return field != 0 && mImp->attributes[static_cast<std::size_t>(last)].fieldIndex == field;
}

void InPlaceEditor::convert_to_plain_text()
{
    // Looks at the character at the lower end of the selection. If that is not in a field, the
    // method returns before any undo step is prepared.
    const std::int32_t at = mImp->selection.low();
    if (at >= text_length() || mImp->attributes[static_cast<std::size_t>(at)].fieldIndex == 0)
        return;
    remove_highlights();
    prepare_undo(UndoKind::kPlainText, false);
    const std::uint16_t field = mImp->attributes[static_cast<std::size_t>(at)].fieldIndex;
    // Widens the range to the whole run with this field index, so the selection need not cover the
    // field.
    std::int32_t from = at, to = at;
    while (from > 0 && mImp->attributes[static_cast<std::size_t>(from - 1)].fieldIndex == field)
        --from;
    while (to < text_length() && mImp->attributes[static_cast<std::size_t>(to)].fieldIndex == field)
        ++to;
    std::vector<Attr> plain(mImp->attributes.begin() + from, mImp->attributes.begin() + to);
    for (Attr& a : plain)
        a.clear_special(Attr::kFieldRun | Attr::kCustomRun | Attr::kPlaceholderRun);
    const std::u16string chars =
        mImp->chars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    const TextEditorSelection before = mImp->selection;
    // The text is unchanged, breaks included, so replace() takes its path for equal breaks and
    // each line keeps its paragraph and list restart.
    replace(from, to, chars, plain);
    // The characters are the same, so the selection from before still marks what it did.
    mImp->selection = before;
    draw_highlights();
}

} // namespace kodb::text
