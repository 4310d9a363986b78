#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"

#include <kodb/foundation/strings/code_page.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kodb::text {

namespace {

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

std::int32_t InPlaceEditor::active_line() const
{
    return laidLineOf(mImp->selection.is_empty() ? mImp->selection.end : mImp->selection.low());
}

std::int32_t InPlaceEditor::active_container() const
{
    const std::int32_t line = active_line();
    return line >= 0 ? mImp->layout->layout().lines()[static_cast<std::size_t>(line)].container : -1;
}

std::int32_t InPlaceEditor::laidLineOf(std::int32_t p) const
{
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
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
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (mImp->caretLine >= 0 && mImp->caretLine + 1 < static_cast<std::int32_t>(lines.size()) &&
        p == mImp->selection.end) {
        const LaidLine& l = lines[static_cast<std::size_t>(mImp->caretLine)];
        if (l.endStatus == LineStatus::kSoftWrap && p == lineStart(l.source) + l.to)
            return mImp->caretLine;
    }
    if (mImp->caretLine >= 0 && p == mImp->selection.end && textStartAfterLabel(mImp->caretLine, p))
        return mImp->caretLine;
    return laidLineOf(p);
}

bool InPlaceEditor::textStartAfterLabel(std::int32_t line, std::int32_t p) const
{
    // The start of text whose label stands alone on the line before: shown after the label, unless the caret came
    // to it from another line.
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (line <= 0 || line >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& l = lines[static_cast<std::size_t>(line)];
    return lines[static_cast<std::size_t>(line) - 1].numberingOverflow && p == lineStart(l.source) + l.from;
}

double InPlaceEditor::caretX(const LaidLine& line, std::int32_t p)
{
    const std::int32_t base = lineStart(line.source);
    const TextEditorLine& source = mImp->layout->editor().lines()[static_cast<std::size_t>(line.source)];
    const double s = mImp->layout->editor().global_scale(), k = line.stretch();
    double x = line.drawPos.x;
    for (const LaidSegment& seg : line.segments) {
        if (p - base >= seg.from && p - base < seg.to) {
            const std::u16string head =
                source.chars.substr(static_cast<std::size_t>(seg.from), static_cast<std::size_t>(p - base - seg.from));
            // The fonts draw the character at the caret where the pen stops after those before it.
            const double w = mImp->layout->measurer().penAdvance(seg.attributes, head);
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
    const TextEditorLine& source = mImp->layout->editor().lines()[static_cast<std::size_t>(line.source)];
    const double s = mImp->layout->editor().global_scale();
    double down = 0.0;
    for (const LaidSegment& seg : line.segments) {
        if (p - base >= seg.from && p - base < seg.to) {
            std::u16string head =
                source.chars.substr(static_cast<std::size_t>(seg.from), static_cast<std::size_t>(p - base - seg.from));
            std::replace(head.begin(), head.end(), u'\t', u' ');
            const double w = head.empty() || seg.kind != LaidSegment::kText
                                 ? 0.0
                                 : std::max(0.0, -mImp->layout->measurer().measure(seg.attributes, head, true).min.y);
            return s * line.stretch() * (seg.x + w);
        }
        down = std::max(down, s * line.stretch() * (seg.x + seg.width));
    }
    return down;
}

KoGePoint3d InPlaceEditor::caretPoint()
{
    return cursor_position(cursor());
}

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
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (index < 0 || index >= static_cast<std::int32_t>(lines.size()))
        return false;
    const LaidLine& line = lines[static_cast<std::size_t>(index)];
    const std::int32_t base = lineStart(line.source);
    const std::int32_t from = std::max(range.low(), base + line.from), to = std::min(range.high(), base + line.to);
    if (from >= to)
        return false;
    const TextEditor& ed = mImp->layout->editor();
    const double s = ed.global_scale();
    const bool multiLine = !ed.support().singleLine;
    double before = 0.0, after = 0.0;
    if (multiLine && spacing) {
        static_cast<void>(mImp->layout->layout().spacing(line, before, after));
        before *= s;
        after *= s;
    }
    TextEditorLineExtents out;
    if (ed.vertical()) {
        // Down the line: one box along its right side, the line's size across it.
        const double h = line.size, side = line.drawPos.x + h / 2.0;
        const auto at = [&](std::int32_t p) { return mImp->layout->world(side, line.drawPos.y - caretDown(line, p)); };
        out.start = at(from);
        out.end = at(to - 1);
        out.rise = mImp->layout->xAxis() * after;
        out.drop = mImp->layout->xAxis() * -(h + before);
        out.boxes.emplace_back(out.start, at(to));
        extents = std::move(out);
        return true;
    }
    const double h = line.size * (multiLine ? EditorLayout::kHeightFactor : 1.0);
    const double bottom = line.offset.y - h, k = line.stretch();
    out.rise = mImp->layout->yAxis() * (h + before);
    out.drop = mImp->layout->yAxis() * -after;
    out.start = mImp->layout->world(caretX(line, from), bottom);
    out.end = mImp->layout->world(caretX(line, to - 1), bottom);
    for (const auto& [x0, x1] : highlightSpans(line, from - base, to - base))
        out.boxes.emplace_back(mImp->layout->world(line.drawPos.x + s * k * x0, bottom),
                               mImp->layout->world(line.drawPos.x + s * k * x1, bottom));
    // A selected break stands after the line's text, a quarter of the line's size wide.
    if (line.endStatus != LineStatus::kSoftWrap && to - base == line.to) {
        const double x = line.drawPos.x + s * (line.width + k * line.trail);
        out.boxes.emplace_back(mImp->layout->world(x, bottom), mImp->layout->world(x + 0.25 * line.size, bottom));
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
    const std::u16string& chars = mImp->layout->editor().lines()[static_cast<std::size_t>(line.source)].chars;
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
                return mImp->layout->measurer().penAdvance(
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
        return mImp->layout->world(0, 0);
    const LaidLine& line = mImp->layout->layout().lines()[static_cast<std::size_t>(i)];
    if (mImp->layout->editor().vertical())
        return mImp->layout->world(line.drawPos.x, line.drawPos.y - caretDown(line, position));
    return mImp->layout->world(caretX(line, position), line.drawPos.y);
}

void InPlaceEditor::get_cursor_points(TextEditorPointPair& caret)
{
    cursorPointsAt(cursor(), caret);
}

void InPlaceEditor::cursorPointsAt(std::int32_t position, TextEditorPointPair& caret)
{
    const KoGePoint3d at = cursor_position(position);
    const std::int32_t i = caretLineOf(position);
    const double scale = i < 0 ? 1.0 : mImp->layout->layout().lines()[static_cast<std::size_t>(i)].heightScale;
    const TextEditorCharAttributes& a = mImp->cursorAttributes;
    const double h = a.height * scale * mImp->layout->editor().global_scale();
    if (mImp->layout->editor().vertical()) {
        caret = {at, at + mImp->layout->xAxis() * h};
        return;
    }
    // The caret stands where the characters it types are drawn: raised or lowered in the line by their flow
    // alignment.
    KoGePoint3d from = at;
    if (i >= 0) {
        const LaidLine& line = mImp->layout->layout().lines()[static_cast<std::size_t>(i)];
        from += mImp->layout->yAxis() * (mImp->layout->layout().local_flow_adjustment(line, a.flowAlignment, h) +
                                         mImp->layout->layout().global_flow_adjustment(line, a));
    }
    double angle = a.obliqueAngle;
    if (a.italic() && TextEditor::font_from_index(a.fontIndex).trueType)
        angle += std::numbers::pi / 16.0;
    const KoGeVector3d up = (mImp->layout->xAxis() * std::sin(angle) + mImp->layout->yAxis()) * h;
    caret = {from + up, from - up / 3.0};
}

void InPlaceEditor::render_cursor()
{
    // A dragged selection shows where it would land, once the mouse has moved.
    if (mImp->dragDrop && !mImp->dropMoved)
        return;
    TextEditorPointPair caret;
    cursorPointsAt(mImp->dragDrop ? mImp->drop : cursor(), caret);
    const KoGeVector3d stroke = caret.top - caret.bottom;
    const double length = stroke.length();
    const bool vertical = mImp->layout->editor().vertical();
    const KoGeVector3d bar = (vertical ? mImp->layout->yAxis() : mImp->layout->xAxis()) * (0.1 * length);
    render_line(caret.bottom, caret.top);
    render_line(caret.bottom - bar, caret.bottom + bar);
    if (KoCodePage::LanguageIsRtoL(mImp->cursorAttributes.language)) {
        // A flag pointing back along the line, the way the text runs.
        const KoGePoint3d tip = caret.top - mImp->layout->xAxis() * (0.1 * length);
        render_line(caret.top, tip);
        render_line(tip, caret.top - mImp->layout->yAxis() * (0.1 * length));
    } else {
        render_line(caret.top - bar, caret.top + bar);
    }
}

} // namespace kodb::text
