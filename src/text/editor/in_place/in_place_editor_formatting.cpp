/*
 * Changes the look of the edited text: its characters, its paragraphs, and the frame, columns and
 * attachment point it is laid out in. Character setters build an attribute set whose override mask
 * names what counts, and pass through set_char_attributes and applyToSelection to replace.
 * Paragraph changes rewrite the per-character paragraph indexes or go through changeParagraphs,
 * while frame changes edit the layout request and call relayout. Interactive calls take the
 * highlights off and prepare the undo step before the state changes, then draw the highlights
 * again. Non-interactive calls leave both to the caller, which lets several of them share one
 * step.
 */
#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/char_classes.h"
#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/columns.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/mtext_reader.h"
#include "text/editor/mtext_writer.h"
#include "text/editor/script_service.h"

#include <kodb/foundation/strings/code_page.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

// Starts an attribute set in which one mask bit counts. The setters below fill in the matching
// field; the other fields keep their defaults and are not applied, since their bits are clear.
TextEditorCharAttributes onlyOne(std::uint32_t mask)
{
    TextEditorCharAttributes a;
    a.overrideMask = mask;
    return a;
}

} // namespace

// Applies the attributes named by the override mask to the selection, or to the cursor when
// nothing is selected. The undo step is prepared after the decision about the whole text's height
// but before any change, so it still sees the old state.
void InPlaceEditor::set_char_attributes(const TextEditorCharAttributes& attributes, bool interactive)
{
    const std::uint32_t mask = attributes.overrideMask;
    if (mask == 0)
        return;
    if (interactive)
        remove_highlights();
    // A new height for all of the text is the text's own height: the paragraph values scale with it.
    const double before = mImp->editor.text_height();
    // This is settled before anything is applied, because it compares the new height with the
    // text's present one. A height that is not positive, or a selection of only a part, changes
    // characters alone.
    const bool wholeHeight = (mask & Attr::kHeight) && everything_selected() && attributes.height > 0.0 &&
                             attributes.height != before && !mImp->editor.support().dimension;
    // The factor is taken from the old height: going from 2.5 to 5.0 scales the paragraph values
    // by 2. The editor and the layout request each hold the height, so both are set before the
    // final relayout.
    const auto takeHeight = [&] {
        if (!wholeHeight)
            return;
        scale_paragraph_values(attributes.height / before);
        mImp->editor.set_text_height(attributes.height);
        mImp->request.textHeight = attributes.height;
        relayout();
    };
    // With no characters to change, the attributes are kept for the cursor, where char_attributes
    // and toggle read them back while the selection stays empty.
    if (mImp->selection.is_empty()) {
        if (interactive)
            prepare_undo(wholeHeight ? UndoKind::kHeight : UndoKind::kCursorAttributes, false);
        mImp->cursorAttributes.override(mImp->editor, attributes);
        // The flow alignment is copied by hand beside the override call, as char_attributes_string
        // does too.
        if (mask & Attr::kFlowAlignment)
            mImp->cursorAttributes.flowAlignment = attributes.flowAlignment;
        takeHeight();
        if (interactive)
            draw_highlights();
        return;
    }
    // A step gets a kind of its own only when the mask is exactly one of these bits. Bold together
    // with italic matches no case and stays kSeveralAttributes, and so does the flow alignment
    // alone.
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
    if (interactive)
        prepare_undo(kind, false);
    applyToSelection(attributes);
    takeHeight();
    // Attributes that carry the kCustomRun bit skip this cleanup; it runs after the height has
    // been taken over, on the finished text.
    if (!(mask & Attr::kCustomRun))
        cleanup_components(8);
    if (interactive) {
        snapSelection();
        draw_highlights();
    }
}

// Moves both ends of the selection onto caret stops, keeping its direction. With stops at 3, 4 and
// 6, the selection 4 to 5 first snaps to 4 and 4; as its start did not move, the end goes on to 6.
// For 5 to 6 both ends snap to 6, and the start goes back to 4.
void InPlaceEditor::snapSelection()
{
    // The selection's ends go to the nearest caret stops; one that would close up moves a stop outwards.
    TextEditorSelection snapped{mImp->selection.low(), mImp->selection.high()};
    // One step out and one step back land on a stop even when the position lay between two. The
    // very start and end of the text have no neighbour to step to, so they are left as they are.
    if (snapped.start > 0)
        snapped.start = stepCluster(stepCluster(snapped.start, -1), 1);
    if (snapped.end < text_length())
        snapped.end = stepCluster(stepCluster(snapped.end, 1), -1);
    if (snapped.is_empty() && !mImp->selection.is_empty()) {
        if (snapped.start == mImp->selection.low())
            snapped.end = stepCluster(snapped.end, 1);
        else
            snapped.start = stepCluster(snapped.start, -1);
    }
    // The snapped range was built from low to high; a selection made backwards gets its ends
    // swapped again so that the active end stays on its side.
    mImp->selection =
        mImp->selection.start <= mImp->selection.end ? snapped : TextEditorSelection{snapped.end, snapped.start};
}

// Applies attributes to the selected characters without touching undo, highlights or the text's
// own height, so callers look after these. The characters are replaced by themselves with changed
// attributes, which keeps the length and every position after them.
void InPlaceEditor::applyToSelection(const TextEditorCharAttributes& attributes)
{
    const std::int32_t from = mImp->selection.low(), to = mImp->selection.high();
    std::vector<Attr> changed(mImp->attributes.begin() + from, mImp->attributes.begin() + to);
    // The character goes along with its attributes, so the editor can let the outcome depend on
    // both.
    for (std::size_t i = 0; i < changed.size(); ++i)
        mImp->editor.applyCharAttributes(changed[i], mImp->chars[static_cast<std::size_t>(from) + i], attributes);
    const std::u16string chars =
        mImp->chars.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    // The length is unchanged, so the old selection still fits after replace and is put back,
    // direction included.
    const TextEditorSelection kept = mImp->selection;
    replace(from, to, chars, changed);
    mImp->selection = kept;
}

// Reports the look of the selection, or of the cursor when it is empty. With consistent set, the
// mask names just the attributes that the selection shares; otherwise the first selected character
// answers for all, with the full display mask.
TextEditorCharAttributes InPlaceEditor::char_attributes(bool consistent) const
{
    if (mImp->selection.is_empty()) {
        Attr a = mImp->cursorAttributes;
        a.overrideMask = Attr::kDisplay;
        return a;
    }
    Attr out;
    if (consistent && calc_consistency(mImp->selection, out))
        return out;
    out = mImp->attributes[static_cast<std::size_t>(mImp->selection.low())];
    out.overrideMask = Attr::kDisplay;
    return out;
}

// Compares each character of the range with the first one. The values in out stay those of the
// first character, and its mask loses the bit of each attribute that differs somewhere, so a value
// may be relied on only while its bit is set. An empty range returns false and leaves out
// untouched.
bool InPlaceEditor::calc_consistency(const TextEditorSelection& selection, TextEditorCharAttributes& out) const
{
    // The low end is clamped first and then bounds the high end, so a range outside the text
    // becomes empty instead of reaching past the attributes.
    const std::int32_t low = std::clamp(selection.low(), 0, text_length());
    const std::int32_t high = std::clamp(selection.high(), low, text_length());
    if (low == high)
        return false;
    const auto first = mImp->attributes.begin() + low;
    const auto last = mImp->attributes.begin() + high;
    out = *first;
    out.overrideMask = Attr::kDisplay;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    // Angles a full turn apart count as equal. The 1e-6 added before the remainder keeps tiny
    // negative differences near 0: for 0 and 2π the remainder is 1e-6 - 2π, adding a turn gives
    // 1e-6, and that is under 2e-6.
    const auto sameAngle = [](double a, double b) {
        double d = std::fmod(a - b + 1e-6, 2.0 * std::numbers::pi);
        if (d < 0.0)
            d += 2.0 * std::numbers::pi;
        return d < 2e-6;
    };
    // The scan stops once no compared attribute is left in the mask. The flow alignment is kept
    // out of this test because no comparison below clears its bit, which would otherwise keep the
    // loop running to the end.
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

// Writes the selection's look as format codes, starting from the text's initial attributes and
// laying the shared ones over them.
std::u16string InPlaceEditor::char_attributes_string(bool consistent) const
{
    // An attribute that the selection does not share is left at the text's own look: no code is written for it.
    const Attr shared = char_attributes(consistent);
    Attr a = mImp->editor.initial_char_attributes();
    a.override(mImp->editor, shared, shared.overrideMask);
    if (shared.overrideMask & Attr::kFlowAlignment)
        a.flowAlignment = shared.flowAlignment;
    return write_char_attributes(mImp->editor, a, 4);
}

// Reads format codes as a change to the current look and applies the result. The selection's look
// is the starting state, so codes that are relative or touch one attribute have something to build
// on.
void InPlaceEditor::set_char_attributes_string(std::u16string_view codes, bool consistent)
{
    const Attr start = char_attributes(consistent);
    // The codes are read in an editor of their own: its colour table is mapped to this text's.
    TextEditor scratch{mImp->editor.support()};
    scratch.setInitialCharAttributes(mImp->editor.initial_char_attributes());
    Attr from = start;
    const TextEditorColor& colour = mImp->editor.color_from_index(start.colorIndex);
    // An index means something only in its own colour table, so the starting colour is looked up
    // here and entered into the scratch table before the codes are read.
    from.colorIndex = static_cast<std::uint16_t>(scratch.color_index_from_color(colour.color, colour.tarnIndex));
    TextEditorInputState state;
    read_mtext(scratch, codes, state, &from);
    Attr end = state.current();
    const TextEditorColor& read = scratch.color_from_index(end.colorIndex);
    // The colour has to be an index of this text again before the next comparison with start,
    // which holds one. Compared earlier, the same colour could look changed merely because the two
    // tables number it differently.
    end.colorIndex = static_cast<std::uint16_t>(mImp->editor.color_index_from_color(read.color, read.tarnIndex));
    // What the codes changed is applied, with what the start already shared.
    end.set_override(start);
    // The bits of start are added so that shared attributes are written too. One that differed
    // within the selection and that the codes left alone has no bit, and so keeps its various
    // values.
    end.overrideMask |= start.overrideMask;
    set_char_attributes(end);
}

// Selects the whole text and leaves it selected, so a caller that needs the old selection has to
// keep it.
std::u16string InPlaceEditor::wholeTextAttributesString()
{
    select_all();
    return char_attributes_string(true);
}

// Switches a flag off only if the whole selection has it, otherwise on. Of three characters bold,
// plain, bold, the first toggle makes all bold and the second makes all plain. The mask and the
// flag must name the same attribute: the flag is tested and set, the mask makes it count.
void InPlaceEditor::toggle(std::uint32_t mask, std::uint8_t flag)
{
    Attr a;
    a.overrideMask = mask;
    const bool all = mImp->selection.is_empty() ? (mImp->cursorAttributes.flags & flag) != 0
                                                : std::all_of(mImp->attributes.begin() + mImp->selection.low(),
                                                              mImp->attributes.begin() + mImp->selection.high(),
                                                              [flag](const Attr& x) { return (x.flags & flag) != 0; });
    a.setFlag(flag, !all);
    set_char_attributes(a);
}

void InPlaceEditor::set_font(std::int32_t fontIndex)
{
    Attr a = onlyOne(Attr::kFont);
    a.fontIndex = static_cast<std::uint16_t>(fontIndex);
    set_char_attributes(a);
}

// When the whole text is selected, this may also change the text's own height and scale its
// paragraph values, as set_char_attributes decides.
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

void InPlaceEditor::set_flow_alignment(std::int32_t alignment, bool interactive)
{
    static_cast<void>(interactive);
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

// Puts the selected characters back to the text's initial look. Language and flow alignment are
// not in the mask and survive. Undo and highlights are left to the callers.
void InPlaceEditor::removeCharFormatting()
{
    Attr plain = mImp->editor.initial_char_attributes();
    // Tracking, underline and overline are reset to fixed values, whatever the initial attributes
    // say of them.
    plain.trackingFactor = 1.0;
    plain.setFlag(Attr::kUnderlineFlag, false);
    plain.setFlag(Attr::kOverlineFlag, false);
    plain.overrideMask = Attr::kBold | Attr::kItalic | Attr::kUnderline | Attr::kOverline | Attr::kFont | Attr::kColor |
                         Attr::kOblique | Attr::kWidth | Attr::kTracking;
    // The characters of a table cell keep their height.
    if (!mImp->editor.support().tableCell)
        plain.overrideMask |= Attr::kHeight;
    // This goes round set_char_attributes, so removing formatting from the whole text does not
    // alter the text's own height or scale its paragraphs.
    applyToSelection(plain);
}

// Gives the paragraphs that the selection touches the paragraph entry 0, list numbering included,
// since that is part of the same entry.
void InPlaceEditor::removeParaFormatting()
{
    const TextEditorSelection paragraphs = get_paragraph_selection();
    // One position past the range is included, so that the break closing the last paragraph takes
    // the same entry as its text when the range stops before it. The limit covers a last paragraph
    // that has no break.
    const std::int32_t through = std::min(paragraphs.high() + 1, text_length());
    for (std::int32_t i = paragraphs.low(); i < through; ++i)
        mImp->paras[static_cast<std::size_t>(i)] = 0;
    // The paragraph indexes were written directly, so the lines are built from them again before
    // the layout. The selection is held across these calls, and remains valid because no character
    // was added or removed.
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
}

void InPlaceEditor::remove_char_formatting(bool interactive)
{
    if (mImp->selection.is_empty())
        return;
    if (!interactive) {
        removeCharFormatting();
        return;
    }
    remove_highlights();
    prepare_undo(UndoKind::kRemoveCharFormatting, false);
    removeCharFormatting();
    clear_undo_type();
    draw_highlights();
}

void InPlaceEditor::remove_para_formatting(bool interactive)
{
    if (mImp->selection.is_empty())
        return;
    if (!interactive) {
        removeParaFormatting();
        return;
    }
    remove_highlights();
    prepare_undo(UndoKind::kRemoveParaFormatting, false);
    removeParaFormatting();
    clear_undo_type();
    draw_highlights();
}

// Both passes run under one undo step. The character pass puts the selection back, so the
// paragraph pass works on the same paragraphs.
void InPlaceEditor::remove_all_formatting(bool interactive)
{
    if (mImp->selection.is_empty())
        return;
    if (!interactive) {
        removeCharFormatting();
        removeParaFormatting();
        return;
    }
    remove_highlights();
    prepare_undo(UndoKind::kRemoveAllFormatting, false);
    removeCharFormatting();
    removeParaFormatting();
    clear_undo_type();
    draw_highlights();
}

// Applies a text style to the whole text whatever is selected, and leaves the cursor at the start.
// Underline, overline, colour, tracking and language are not in the mask, so characters keep
// theirs.
void InPlaceEditor::set_style(std::int32_t styleIndex, bool interactive)
{
    const TextEditorStyle& style = mImp->editor.style_from_index(styleIndex);
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kStyle, false);
    }
    // A table cell keeps the height of its characters; dimension text and table cells keep their own height.
    const bool cell = mImp->editor.support().tableCell;
    Attr look = style.attributes;
    look.overrideMask = Attr::kBold | Attr::kItalic | Attr::kFont | Attr::kOblique | Attr::kWidth;
    if (!cell)
        look.overrideMask |= Attr::kHeight;
    mImp->selection = total_selection();
    applyToSelection(look);
    mImp->request.textStyle = style.objectId;
    // There are two masks because characters and text may differ in height. In dimension text the
    // characters take the style's height while the initial attributes keep theirs; in a table cell
    // neither takes it; elsewhere both do.
    Attr taken = look;
    if (cell || mImp->editor.support().dimension)
        taken.overrideMask &= ~Attr::kHeight;
    Attr initial = mImp->editor.initial_char_attributes();
    initial.override(mImp->editor, taken);
    mImp->editor.setInitialCharAttributes(initial);
    // The selection is collapsed after the initial attributes are set and before the cursor's are
    // taken, so that these belong to the new style.
    mImp->selection = {0, 0};
    takeCursorAttributes();
    relayout();
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

// Attachment points are numbered 1 to 9. Another number, or the one already set, returns before an
// undo step is prepared, so it leaves no empty step behind.
void InPlaceEditor::set_attachment(std::int32_t attachment, bool interactive)
{
    if (attachment < 1 || attachment > 9 || attachment == this->attachment())
        return;
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kAttachment, false);
    }
    update_attachment(attachment);
    relayout();
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::update_attachment(std::int32_t attachment)
{
    // The text stays where it is: the start point moves from the old attachment point to the new one, over the
    // text's box (the defined size, else the size laid out). Text too narrow to wrap hangs from its point as it is.
    const bool vertical = mImp->layout->editor().vertical();
    const EditorLayout& laid = mImp->layout->layout();
    const double dw = mImp->request.definedWidth, dh = mImp->request.definedHeight;
    // W runs along the lines and H across them. In vertical text the lines run down the page, so
    // the defined height gives W and the defined width gives H.
    const double W = !vertical ? (dw != 0.0 ? dw : laid.actual_width()) : (dh != 0.0 ? dh : laid.actual_width());
    const double H = !vertical ? (dh != 0.0 ? dh : laid.actual_height()) : (dw != 0.0 ? dw : laid.actual_height());
    // In both directions this is the side that the defined width sets when there is one.
    const double tested = vertical ? H : W;
    if (mImp->request.columns.type != ColumnType::kNone ||
        tested > mImp->editor.text_height() / TextEditor::kMaxWidthScale) {
        const double s = mImp->layout->editor().global_scale();
        const KoGeVector3d x = mImp->layout->xAxis() * (W * s);
        // The y axis is negated so that y leads down from the top of the box.
        const KoGeVector3d y = -mImp->layout->yAxis() * (H * s);
        // How far the attachment point lies from the top left corner: a half or a whole of each side.
        const auto from = [&](std::int32_t a) {
            if (a < 1 || a > 9)
                return KoGeVector3d::kIdentity;
            // The remainder picks the column and the quotient the row. Point 5 gives 4 % 3 = 1 and
            // 4 / 3 = 1, half of each side, the middle. Going from 1 to 9 in a box of 10 by 4 at
            // scale 1 moves the location by 10 along x and 4 along y.
            return x * (((a - 1) % 3) * 0.5) + y * (((a - 1) / 3) * 0.5);
        };
        // The old point is still needed here, so the request's attachment is overwritten only at
        // the end. The parameter hides the method of the same name, which is why this-> is written
        // out.
        const KoGePoint3d topLeft = mImp->request.location - from(this->attachment());
        mImp->request.location = topLeft + from(attachment);
    }
    mImp->request.attachment = static_cast<Attachment>(attachment);
}

KoGePoint3d InPlaceEditor::start_point() const
{
    return mImp->request.location;
}

void InPlaceEditor::set_columns(const ColumnSettings& columns)
{
    remove_highlights();
    prepare_undo(UndoKind::kColumns, false);
    changeColumns(columns);
    clear_undo_type();
    draw_highlights();
}

// Static columns take both sizes, dynamic ones with automatic height take the height, and other
// types ignore both arguments. The sizes are set first because changeColumns derives widths,
// gutters and heights from them.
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

// Fits the wanted settings to the change of column type, stores them and lays the text out. The
// old settings are copied first, since they decide which of the wanted values are kept and which
// are computed. Undo and highlights belong to the callers.
void InPlaceEditor::changeColumns(const ColumnSettings& wanted)
{
    const ColumnSettings old = mImp->request.columns;
    ColumnSettings n = wanted;
    const double h = mImp->request.textHeight > 0.0 ? mImp->request.textHeight : mImp->editor.text_height();
    const bool vertical = mImp->layout->editor().vertical();
    const double actualHeight =
        vertical ? mImp->layout->layout().actual_width() : mImp->layout->layout().actual_height();
    const bool manual = n.type == ColumnType::kDynamic && !n.autoHeight;
    // Only dynamic columns with manual heights carry a list of heights; none is kept for columns
    // of another kind.
    if (n.type != ColumnType::kNone && !manual)
        n.heights.clear();
    // Takes width and gutter from the number of columns, the defined width and the text height, in
    // place of those that were asked for.
    const auto defaults = [&] {
        TextEditorColumns values;
        values.set_count(n.count);
        values.calc_values(mImp->request.definedWidth, h);
        n.width = values.width();
        n.gutter = values.gutter();
    };
    if (n.type == ColumnType::kStatic) {
        // Static columns need a height: without a defined one they take the height laid out so
        // far, or one text height if nothing has been laid out.
        if (mImp->request.definedHeight == 0.0)
            mImp->request.definedHeight = actualHeight != 0.0 ? actualHeight : h;
        if (old.type == ColumnType::kNone) {
            defaults();
        } else if (old.type == ColumnType::kStatic && old.count != n.count && n.count > 0) {
            // A new count keeps the gutter and shares out the rest: a width of 100 with 3 columns
            // and a gutter of 5 leaves 90, so 30 each. If the gutters use up the width, as with 10
            // for the same columns, the defaults are used.
            const double w = mImp->request.definedWidth - (n.count - 1) * n.gutter;
            if (w <= 0.0)
                defaults();
            else
                n.width = w / n.count;
        }
    } else if (n.type == ColumnType::kDynamic) {
        // Text without columns becomes dynamic with columns as wide as the whole text, and the
        // defined height grows to hold at least what is laid out.
        if (old.type == ColumnType::kNone) {
            n.width = mImp->request.definedWidth;
            n.gutter = TextEditorColumns::def_gutter(h);
            mImp->request.definedHeight = std::max(mImp->request.definedHeight, actualHeight);
        }
        // Coming from columns of one common height, each manual column starts with that height and
        // the last with 0: 3 columns at 50 give 50, 50, 0. A change between manual settings keeps
        // the heights it was given. A negative count gives an empty list, hence the test before
        // back().
        if (manual && (old.type == ColumnType::kStatic || (old.type == ColumnType::kDynamic && old.autoHeight))) {
            n.heights.assign(static_cast<std::size_t>(std::max(n.count, 0)), mImp->request.definedHeight);
            if (!n.heights.empty())
                n.heights.back() = 0.0;
        }
    }
    mImp->request.columns = n;
    relayout();
}

// Changes the width and fits existing columns to it. The undo step comes before the columns are
// touched, because it has to hold their old values.
void InPlaceEditor::set_defined_width(double width, bool interactive)
{
    if (width == mImp->request.definedWidth)
        return;
    if (interactive) {
        prepare_undo(UndoKind::kDefinedWidth, false);
        remove_highlights();
    }
    ColumnSettings& columns = mImp->request.columns;
    if (columns.type != ColumnType::kNone) {
        // A single column simply takes the width. Several keep their own width and spread the
        // change over the gutters between them: 3 columns with a gutter of 5, widened from 100 to
        // 110, get 5 + 10 / 2 = 10. The old width is needed for this, so it is replaced only
        // afterwards. Narrowing stops at a gutter of 0.
        if (columns.count < 2)
            columns.width = width;
        else
            columns.gutter = std::max(0.0, columns.gutter + (width - mImp->request.definedWidth) / (columns.count - 1));
    }
    mImp->request.definedWidth = width;
    // The attachment is placed again only if the height is defined as well; set_defined_height
    // asks the same of the width.
    if (mImp->request.definedHeight != 0.0)
        reset_attachment();
    relayout();
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

void InPlaceEditor::set_defined_height(double height, bool interactive)
{
    if (height == mImp->request.definedHeight)
        return;
    if (interactive) {
        prepare_undo(UndoKind::kDefinedHeight, false);
        remove_highlights();
    }
    mImp->request.definedHeight = height;
    if (mImp->request.definedWidth != 0.0)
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
    if (mask.enabled || mImp->hasMask) {
        mImp->request.mask = mask;
        mImp->hasMask = true;
        relayout();
    }
    if (interactive) {
        clear_undo_type();
        draw_highlights();
    }
}

// Tells how far beyond its left and right sides a container still counts as hit. A lone container
// reaches out by half the pick size on both sides.
void InPlaceEditor::container_slop(std::int32_t index, double& left, double& right) const
{
    const double half = pick_size() * 0.5;
    const std::int32_t containers = static_cast<std::int32_t>(mImp->layout->layout().containers().size());
    left = right = half;
    if (containers <= 1)
        return;
    if (mImp->request.columns.type != ColumnType::kNone) {
        // Sides that face another column reach to the middle of the gutter, so neighbours meet
        // without overlapping. With a gutter of 8 and a pick size of 2, the first of three columns
        // gets 1 and 4, the middle one 4 and 4.
        const double gutter = mImp->request.columns.gutter * 0.5;
        left = index <= 0 ? half : gutter;
        right = index >= containers - 1 ? half : gutter;
        return;
    }
    // A dimension's text split in two: only the part being edited reaches out.
    left = right = index == active_container() ? half : 0.0;
}

std::int32_t InPlaceEditor::line_count() const
{
    return static_cast<std::int32_t>(mImp->layout->layout().lines().size());
}

std::int32_t InPlaceEditor::container_count() const
{
    return static_cast<std::int32_t>(mImp->layout->layout().containers().size());
}

namespace {

// Returns null for an index outside the layout, for which each caller has its own fallback. The
// pointer leads into the layout's own list, so it is used at once and not held across a relayout.
const TextEditorContainer* containerAt(const EditorLayout& layout, std::int32_t index)
{
    const std::vector<TextEditorContainer>& all = layout.containers();
    return index >= 0 && index < static_cast<std::int32_t>(all.size()) ? &all[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

} // namespace

// Gives -1 when there is no such container, which cannot be mistaken for a line index.
std::int32_t InPlaceEditor::container_first_line(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->firstLine : -1;
}

std::int32_t InPlaceEditor::container_last_line(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->lastLine : -1;
}

// Without such a container the defined width of the text answers, as the defined height does in
// container_height.
double InPlaceEditor::container_width(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->width : defined_width();
}

double InPlaceEditor::container_height(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->height : defined_height();
}

KoGePoint2d InPlaceEditor::container_offset(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->offset : KoGePoint2d();
}

double InPlaceEditor::container_left(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->lowExtent : 0.0;
}

// The low extent serves as left and as top, and the high extent as right and as bottom.
double InPlaceEditor::container_top(std::int32_t index) const
{
    return container_left(index);
}

double InPlaceEditor::container_right(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->highExtent : 0.0;
}

double InPlaceEditor::container_bottom(std::int32_t index) const
{
    return container_right(index);
}

double InPlaceEditor::trailing_size(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->trailingSize : 0.0;
}

double InPlaceEditor::actual_width(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->actualWidth : 0.0;
}

double InPlaceEditor::actual_height(std::int32_t index) const
{
    const TextEditorContainer* c = containerAt(mImp->layout->layout(), index);
    return c ? c->actualHeight : 0.0;
}

// Changes one direction of the attachment and keeps the other. Codes 0 to 2 set the horizontal
// place, 3 to 5 the vertical one.
void InPlaceEditor::modify_attachment(std::int32_t code, bool interactive)
{
    if (code < 0 || code > 5)
        return;
    std::int32_t h = TextEditor::horz_attachment(attachment());
    std::int32_t v = TextEditor::vert_attachment(attachment());
    if (code < 3)
        h = code;
    else
        v = code;
    // The vertical part counts from 3, hence v - 3. From the middle, 5, with h = 1 and v = 4, code
    // 2 gives 1 + 2 + 3 = 6 and code 5 gives 1 + 1 + 6 = 8.
    set_attachment(1 + h + 3 * (v - 3), interactive);
}

bool InPlaceEditor::ChangeCase(bool upper, std::uint16_t language, std::u16string& text)
{
    return TextEditor::changeCaseText(upper, language, text);
}

// Changes the selected text to capitals or small letters and selects the result from its start to
// its end, whatever the old direction. insert_text calls it without interaction, inside the step
// of the paste.
void InPlaceEditor::change_case(bool upper, bool interactive)
{
    if (mImp->selection.is_empty())
        return;
    if (interactive) {
        remove_highlights();
        prepare_undo(UndoKind::kChangeCase, false);
    }
    const std::int32_t from = mImp->selection.low(), to = mImp->selection.high();
    std::u16string chars;
    std::vector<Attr> attributes;
    // Each run of one look changes on its own; fields keep their text, and a run may grow (sharp s).
    std::int32_t i = from;
    while (i < to) {
        std::int32_t j = i + 1;
        while (j < to &&
               mImp->attributes[static_cast<std::size_t>(j)].same_same(mImp->attributes[static_cast<std::size_t>(i)]))
            ++j;
        std::u16string mapped = mImp->chars.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(j - i));
        Attr a = mImp->attributes[static_cast<std::size_t>(i)];
        static_cast<void>(mImp->editor.changeRunCase(upper, mapped, a));
        chars += mapped;
        // The attributes are repeated for the mapped length, not the old one, because replace
        // needs one set for each character. They are added after the change, which may have
        // altered them.
        attributes.insert(attributes.end(), mapped.size(), a);
        i = j;
    }
    replace(from, to, chars, attributes);
    // A text that grew past its limit was cut there.
    mImp->selection = {from, std::min(from + static_cast<std::int32_t>(chars.size()), text_length())};
    if (interactive)
        draw_highlights();
}

void InPlaceEditor::clean_para_tabs(bool interactive)
{
    changeParagraphs([](TextEditorParaAttributes& p) { p.tabs.clean(); }, interactive, true);
}

// Scales the paragraph values of the whole text, whatever is selected. It prepares no undo step,
// as set_char_attributes has done so before calling it. A factor of 0 would wipe the values out
// and a factor of 1 changes nothing, so both return at once.
void InPlaceEditor::scale_paragraph_values(double factor)
{
    if (factor == 0.0 || factor == 1.0)
        return;
    // Entries of the paragraph table may be shared, so none is changed in place: each index is
    // exchanged for that of an entry with the scaled values.
    const auto scaled = [&](std::int32_t& index) { index = mImp->editor.scaled_para_attributes_index(index, factor); };
    for (std::int32_t& index : mImp->paras)
        scaled(index);
    // An empty text is one paragraph, whose values its only line holds.
    if (mImp->chars.empty())
        scaled(mImp->editor.lines().back().paraIndex);
    const TextEditorSelection kept = mImp->selection;
    rebuild();
    flatten();
    mImp->selection = kept;
    relayout();
}

// Copies just the values whose flags are set in the argument, so paragraphs keep their differences
// in the rest. Numbering is not among the values copied here.
void InPlaceEditor::set_para_attributes(const TextEditorParaAttributes& a, bool interactive)
{
    changeParagraphs(
        [&](TextEditorParaAttributes& p) {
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
            // The spacing style and its factor share one flag and are copied together, since the
            // factor is read according to the style.
            if (a.flags & kLineSpacing) {
                p.lineSpacingStyle = a.lineSpacingStyle;
                p.lineSpacingFactor = a.lineSpacingFactor;
            }
            if (a.flags & kAlignment)
                p.alignment = a.alignment;
            if (a.flags & kTabStops)
                p.tabs = a.tabs;
        },
        interactive, true);
}

void InPlaceEditor::add_para_tab(const TextEditorParaTab& tab, bool interactive)
{
    changeParagraphs([&](TextEditorParaAttributes& p) { static_cast<void>(p.tabs.add(tab, true)); }, interactive, true);
}

void InPlaceEditor::remove_para_tab(const TextEditorParaTab& tab, bool interactive)
{
    changeParagraphs([&](TextEditorParaAttributes& p) { p.tabs.remove(tab); }, interactive, true);
}

void InPlaceEditor::remove_para_tab(double offset, bool interactive)
{
    changeParagraphs([&](TextEditorParaAttributes& p) { p.tabs.remove(offset); }, interactive, true);
}

// Shifts the indents chosen by the bits of which; several bits move together by the same amount,
// so their distances stay the same.
void InPlaceEditor::move_para_indents(std::int32_t which, double delta, bool interactive)
{
    // Indents are kept within the paragraph's column: a column of its own, or the text's width.
    const double width = mImp->request.columns.type != ColumnType::kNone && mImp->request.columns.width > 0.0
                             ? mImp->request.columns.width
                             : mImp->request.definedWidth;
    changeParagraphs(
        [&](TextEditorParaAttributes& p) {
            // A delta of 0 does not shift but brings the chosen indents into line with the width
            // found above. Other deltas are added as they stand.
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
        },
        interactive, true);
}

// Returns the values of the first selected paragraph. With consistent set, the flags tell which of
// them the other selected paragraphs share; without it all flags stay set.
TextEditorParaAttributes InPlaceEditor::para_attributes(bool consistent) const
{
    const TextEditorSelection p = get_paragraph_selection();
    // The position after the last character has no entry of its own, so the last line supplies its
    // paragraph. This also covers an empty text.
    const auto at = [&](std::int32_t i) {
        return i < text_length() ? mImp->paras[static_cast<std::size_t>(i)] : mImp->editor.lines().back().paraIndex;
    };
    // This is a copy, so clearing flags in it does not alter the text's paragraph table.
    TextEditorParaAttributes first = mImp->editor.para_attributes_from_index(at(p.start));
    first.flags = 0x1FF;
    if (!consistent)
        return first;
    for (std::int32_t i = p.start; i < p.end; ++i) {
        // Only the first character of each paragraph is looked at, the start of the range or one
        // that follows a break, because one entry holds for the whole paragraph.
        if (i > p.start && !marks::isBreak(mImp->chars[static_cast<std::size_t>(i - 1)]))
            continue;
        const TextEditorParaAttributes& other = mImp->editor.para_attributes_from_index(at(i));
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
        const bool empty = i >= text_length() || marks::isBreak(mImp->chars[static_cast<std::size_t>(i)]);
        // Numbering is compared only if the first paragraph is a list item. A list item, an empty
        // plain paragraph and another item of the same numbering keep the flag, while a plain
        // paragraph with text between them clears it.
        if (first.numbering.level > 0 && (!empty || other.numbering.level > 0) && first.numbering != other.numbering)
            first.flags &= ~kNumbering;
        if (first.flags == 0)
            break;
    }
    return first;
}

} // namespace kodb::text
