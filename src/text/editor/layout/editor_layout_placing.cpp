/*
 * Stacks wrapped lines into containers, which serve as the columns of a text or the parts of a
 * split dimension text, and then gives the lines their drawing positions. rewrap_lines has to run
 * first, since it rebuilds mLines and mContainers from the editor's lines. readjust_lines then
 * works on that result and takes either the single-line or the paragraph path. The single-line
 * path walks the first container away from the start point, while the paragraph path places the
 * containers before the lines within them. Drawing positions come out multiplied by the editor's
 * global scale, whereas line widths and heights stay unscaled.
 */
#include "text/editor/layout/editor_layout.h"

#include "text/editor/layout/columns.h"

#include <kodb/runtime/host/host_services.h>

#include <algorithm>

namespace kodb::text {

namespace {

using Para = TextEditorParaAttributes;

} // namespace

// Starts from empty lists, so indices and references taken into the lines or containers before
// this call no longer hold afterwards.
void EditorLayout::rewrap_lines()
{
    mLines.clear();
    mContainers.clear();
    const TextEditorColumns* columns = mEd.columns();
    // Columns wrap at their own width. A column width of 0 falls back to the defined width of the
    // whole text.
    const double width =
        columns ? (columns->width() != 0.0 ? columns->width() : mEd.defined_width()) : mEd.defined_width();
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(mEd.lines().size()); ++i)
        wrapLine(i, width);
    // The limit is set here because the number of laid lines is known only after wrapping.
    if (mMeter)
        mMeter->setLimit(static_cast<std::int32_t>(mLines.size()));
    for (LaidLine& line : mLines) {
        adjust(line, width, true);
        // Both calls first reset their scale to 1, and accumulate_dtext_line below divides by
        // widthScale, so they have to run before it. They act in different modes, so at most one
        // of the two scales differs from 1.
        if (mEd.support().singleLine) {
            align_dtext(line);
            fit_dtext(line);
        }
    }
    bool beforeLast = true;
    std::int32_t k = 0;
    // A text without lines still gets one container. Its first line is -1, which the placing
    // methods take as empty and skip.
    startContainer(mLines.empty() ? -1 : 0, 0);
    if (mEd.support().singleLine) {
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(mLines.size()); ++i)
            static_cast<void>(accumulate_dtext_line(i, 0));
        return;
    }
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(mLines.size()); ++i) {
        // A true result means that line i did not go into container k. The line then opens the
        // next container and is entered again. The second result is dropped on purpose: a line
        // that no column can hold stays where it is instead of opening columns without end.
        if (accumulate(i, k, beforeLast)) {
            ++k;
            startContainer(i, k);
            static_cast<void>(accumulate(i, k, beforeLast));
        }
    }
    // Static columns exist even where the text does not reach them. With a count of 4 and text in
    // two columns, containers 2 and 3 are added without lines.
    if (columns && columns->type() == TextEditorColumns::kStatic)
        while (static_cast<std::int32_t>(mContainers.size()) < columns->count())
            startContainer(-1, static_cast<std::int32_t>(mContainers.size()));
    if (columns && columns->manual_heights() && mEd.preserve_columns()) {
        std::int32_t n = columns->num_heights();
        // Columns at the end without a height are dropped, but not the ones that hold text.
        // Heights 5, 5, 0, 0 with text in the first column alone give n = 2, so one empty
        // container is added.
        while (n - 1 > k && columns->height(n - 1) == 0.0)
            --n;
        while (static_cast<std::int32_t>(mContainers.size()) < n)
            startContainer(-1, static_cast<std::int32_t>(mContainers.size()));
    }
}

// Gives the share of the free room that lies before the line: 0 puts it at the start, 0.5 in the
// middle and 1 at the end. Vertical text ignores the paragraph's alignment and goes by the
// attachment.
double EditorLayout::alignFactor(const LaidLine& line) const
{
    if (mEd.vertical())
        return vert_attach_factor(mEd.attachment());
    switch (para(line).alignment) {
    case Para::kLeftAlign: return 0.0;
    case Para::kCenterAlign:
    case Para::kDistribute: return 0.5;
    case Para::kRightAlign: return 1.0;
    default: return horz_attach_factor(mEd.attachment());
    }
}

// Distance from the container's start to the line's start. The indents shrink the room the line is
// placed in: with W = 10, f = 0.5, width 4, start indent 2 and end indent 0 the result is 5 - 2 -
// 0 + 1 = 4, so the line fills 4 to 8, centred between 2 and 10.
double EditorLayout::edgeOffset(const LaidLine& line, double W) const
{
    const double f = alignFactor(line);
    if (mEd.vertical())
        return W * f - f * line.height;
    return W * f - f * line.width - f * line.endIndent + (1.0 - f) * line.startIndent;
}

// Returns false in every case, because single-line text does not ask for a further container.
bool EditorLayout::accumulate_dtext_line(std::int32_t index, std::int32_t k)
{
    if (index < 0 || index >= static_cast<std::int32_t>(mLines.size()) || k < 0 ||
        k >= static_cast<std::int32_t>(mContainers.size()))
        return false;
    LaidLine& line = mLines[static_cast<std::size_t>(index)];
    TextEditorContainer& c = mContainers[static_cast<std::size_t>(k)];
    line.container = k;
    c.lastLine = index;
    // Lines of single-line text are one pitch apart, an enlarged line as much more as it is enlarged.
    const double pitch = mEd.line_spacing_factor();
    if (mEd.vertical()) {
        // The division takes the fitting back out: a line of length 8 fitted to 12 has a
        // widthScale of 1.5, and 12 / 1.5 counts as 8 again.
        c.actualHeight = std::max(c.actualHeight, line.height / line.widthScale);
        c.actualWidth += line.widthScale * pitch * mEd.initial_char_attributes().widthFactor * line.heightScale;
        c.highExtent = c.actualHeight;
    } else {
        c.actualWidth = std::max(c.actualWidth, line.width);
        c.actualHeight += line.heightScale * pitch;
        c.highExtent = c.actualWidth;
    }
    return false;
}

void EditorLayout::readjust_lines()
{
    if (mEd.support().singleLine)
        readjust_dtext_lines();
    else
        readjust_mtext_lines();
}

// Stretches a line along its direction to the wanted length. Since e refers to the line's own
// width or height, the line itself changes: L = 12 and e = 8 give a widthScale of 1.5 and a new
// length of 12. A length of 0 on either side leaves the line unscaled and keeps the division
// defined.
void EditorLayout::fit_dtext(LaidLine& line) const
{
    line.widthScale = 1.0;
    const double L = mEd.dtext_align_or_fit_length();
    double& e = mEd.vertical() ? line.height : line.width;
    if (mEd.dtext_horz_mode() != 5 || L == 0.0 || e == 0.0 || e == L)
        return;
    line.widthScale = L / e;
    e = L;
}

// Works like fit_dtext but enlarges the whole line, so ascent and descent grow along with the
// length. Running it twice on one line would reset the scale but not those sizes.
void EditorLayout::align_dtext(LaidLine& line) const
{
    line.heightScale = 1.0;
    const double L = mEd.dtext_align_or_fit_length();
    double& e = mEd.vertical() ? line.height : line.width;
    if (mEd.dtext_horz_mode() != 3 || L == 0.0 || e == 0.0 || e == L)
        return;
    line.heightScale = L / e;
    e = L;
    line.ascent *= line.heightScale;
    line.descent *= line.heightScale;
}

void EditorLayout::readjust_dtext_lines()
{
    if (mContainers.empty() || mContainers.front().firstLine < 0)
        return;
    TextEditorContainer& c = mContainers.front();
    const double s = mEd.global_scale(), pitch = mEd.line_spacing_factor() * s, H = mEd.text_height() * s;
    // The part of the pitch that lies between the characters of two lines. It is kept apart from H
    // because an enlarged line grows its own height and the gap after it in separate steps.
    const double gap = pitch - H;
    const double f = mEd.dtext_horz_mode_factor();
    const LaidLine& first = mLines[static_cast<std::size_t>(c.firstLine)];
    // The lines run from the start point, the first line's base line through it; a stretched first line moves
    // the others by what it grew.
    KoGePoint2d B(0.0, 0.0);
    if (mEd.vertical()) {
        // Vertical lines stand side by side to the right, each as wide as the pitch at the text's width factor.
        const double w = mEd.initial_char_attributes().widthFactor;
        c.lowExtent = c.highExtent = c.offset.y;
        double add = (first.widthScale * w - 1.0) * (H / kAscentPart);
        add = (first.heightScale - 1.0) * H * 0.5 + add;
        mEd.setDtextAlignOrFitAdd(add);
        double x = (1.0 - first.widthScale) * (add + H) + (1.0 - first.heightScale) * gap;
        for (std::int32_t i = c.firstLine; i <= c.lastLine; ++i) {
            LaidLine& line = mLines[static_cast<std::size_t>(i)];
            const double y = s * line.height * f;
            if (i != c.firstLine)
                B.x += (line.heightScale - 1.0) * H;
            c.highExtent = std::max(c.highExtent, y);
            c.lowExtent = std::min(c.lowExtent, y - (line.trail + line.height));
            line.drawPos = KoGePoint3d(B.x, B.y + y, 0.0);
            line.offset = KoGePoint2d(x, y);
            line.size = line.widthScale * pitch * w * line.heightScale;
            x += line.heightScale * pitch;
            B.x += (line.heightScale - 1.0) * gap + pitch;
        }
        return;
    }
    c.lowExtent = c.highExtent = c.offset.x;
    const double add = (first.heightScale - 1.0) * H;
    mEd.setDtextAlignOrFitAdd(add);
    double y = first.descent * s + add + H;
    for (std::int32_t i = c.firstLine; i <= c.lastLine; ++i) {
        LaidLine& line = mLines[static_cast<std::size_t>(i)];
        // The line moves back by its share f of its length: a scaled width of 10 with f = 0.5
        // starts at -5.
        const double x = -(s * line.width * f);
        if (i != c.firstLine)
            B.y -= (line.heightScale - 1.0) * H;
        double d = 0.0;
        if (mEd.dtext_horz_mode() == 4) {
            d = (line.inkTop + line.inkBottom) * line.heightScale * s * 0.5;
        } else {
            // The font's descent as a part of the height, before any enlargement of the line.
            const double h = mEd.text_height() * line.heightScale;
            // d is how far the base line goes below B. With H = 4 and no enlargement, mode 2 gives
            // 2 and mode 3 gives 4. Mode 1 gives a negative d, so the base line rises by the
            // descent and the line's bottom lies on B.
            switch (mEd.dtext_vert_mode()) {
            case 1: d = -(h > 0.0 ? line.descent / h : 0.0) * line.heightScale * H; break;
            case 2: d = 0.5 * line.heightScale * H; break;
            case 3: d = line.heightScale * H; break;
            default: break;
            }
        }
        c.lowExtent = std::min(c.lowExtent, x);
        c.highExtent = std::max(c.highExtent, x + s * (line.width + line.trail * line.stretch()));
        line.drawPos = KoGePoint3d(B.x + x, B.y - d, 0.0);
        line.offset = KoGePoint2d(x, y - d);
        line.size = line.heightScale * pitch;
        y -= line.heightScale * pitch;
        B.y -= (line.heightScale - 1.0) * gap + pitch;
    }
}

void EditorLayout::readjust_mtext_lines()
{
    const std::int32_t n = static_cast<std::int32_t>(mContainers.size());
    // A split dimension text: its first part above the dimension line, its second below.
    if (!mEd.columns() && mEd.support().dimension && n >= 2) {
        // The two offsets leave the gap free on both sides of the dimension line. With gap 1 and
        // heights 4 and 2 they are 3 and -2, so at a vertical factor of 0.5 the parts fill 1 to 5
        // and -3 to -1.
        TextEditorContainer& above = mContainers[0];
        TextEditorContainer& below = mContainers[1];
        const double gap = mEd.dim_text_gap();
        if (mEd.vertical()) {
            above.offset = KoGePoint2d(-(gap + above.actualWidth * 0.5), 0.0);
            below.offset = KoGePoint2d(gap + below.actualWidth * 0.5, 0.0);
        } else {
            above.offset = KoGePoint2d(0.0, gap + above.actualHeight * 0.5);
            below.offset = KoGePoint2d(0.0, -(gap + below.actualHeight * 0.5));
        }
    }
    if (TextEditorColumns* columns = mEd.columns()) {
        const double w = columns->width(), g = columns->gutter();
        if (columns->type() == TextEditorColumns::kDynamic) {
            // The defined width follows the number of columns the text came to need: three columns
            // of 10 with a gutter of 2 make 34. It must be stored before W is read from it below.
            const double total = n * w + (n - 1) * g;
            if (total != mEd.defined_width())
                mEd.set_defined_width(total);
            columns->set_count(n);
        }
        // Vertical columns follow each other downwards: the same walk along y with the lengths negated.
        const bool vertical = mEd.vertical();
        const double sign = vertical ? -1.0 : 1.0;
        const double W = sign * mEd.defined_width(), cw = sign * w, cg = sign * g;
        const double f = vertical ? vert_attach_factor(mEd.attachment()) : horz_attach_factor(mEd.attachment());
        auto at = [&](double v) { return vertical ? KoGePoint2d(0.0, v) : KoGePoint2d(v, 0.0); };
        double x = 0.0;
        if (!columns->flow_reversed()) {
            // Each offset is the column's own attachment point, not its left edge. For W = 34,
            // three columns of 10, a gutter of 2 and f = 0.5, x starts at -17 and the offsets are
            // -12, 0 and 12. The reversed flow below gives 12, 0 and -12.
            x -= f * W;
            for (TextEditorContainer& c : mContainers) {
                x += f * cw;
                c.offset = at(x);
                x += (1.0 - f) * cw + cg;
            }
        } else {
            x += (W - cw) * (1.0 - f);
            for (TextEditorContainer& c : mContainers) {
                c.offset = at(x);
                x -= cg + cw;
            }
        }
    }
    for (std::int32_t i = 0; i < n; ++i)
        reposition(i);
}

void EditorLayout::reposition(std::int32_t index)
{
    TextEditorContainer& K = mContainers[static_cast<std::size_t>(index)];
    // An empty container has no lines to place, and its index -1 must not reach mLines.
    if (K.firstLine < 0)
        return;
    if (mEd.vertical()) {
        repositionVertical(index);
        return;
    }
    const double s = mEd.global_scale();
    const double hf = horz_attach_factor(mEd.attachment()), vf = vert_attach_factor(mEd.attachment());
    K.lowExtent = K.offset.x - hf * K.width;
    K.highExtent = K.offset.x + (1.0 - hf) * K.width;
    const KoGePoint2d P(K.offset.x - hf * K.width, K.offset.y);
    // The walk starts at the top of the block, which lies above the attachment point by the share
    // vf of the height.
    const double a = vf * (s * K.actualHeight);
    // Positions are in the text's own plane: x along the base line, y upwards; scaled on both axes.
    double by = s * P.y + a;
    const double bx = s * P.x;
    for (std::int32_t i = K.firstLine; i <= K.lastLine; ++i) {
        LaidLine& line = mLines[static_cast<std::size_t>(i)];
        double before = 0.0, after = 0.0;
        const double p = spacing(line, before, after);
        before *= s;
        after *= s;
        by -= before;
        line.edge = edgeOffset(line, K.width);
        const double x = line.edge + P.x;
        // The extents reach over the start indent and the trailing room as well. They stay
        // unscaled; maskBoxes multiplies them by the scale.
        K.lowExtent = std::min(K.lowExtent, x - (1.0 - alignFactor(line)) * line.startIndent);
        K.highExtent = std::max(K.highExtent, x + line.width + line.trail);
        line.drawPos = KoGePoint3d(bx + s * line.edge, by + s * baseline_adjustment(line), 0.0);
        line.offset = KoGePoint2d(s * x, by);
        // spacing's result includes the room before and after the line. With s = 2, p = 5, before
        // 1 and after 0.5, r is 10 - 3 = 7, and the whole step down is 2 + 7 + 1 = 10.
        const double r = s * p - (before + after);
        line.size = std::max(r, s * line.height);
        by -= r + after;
    }
}

} // namespace kodb::text
