#include <kodb/text/editor/in_place_editor.h>

#include "text/editor/in_place/in_place_editor_imp.h"
#include "text/editor/layout/text_layout_imp.h"
#include "text/editor/script_service.h"

#include <algorithm>

namespace kodb::text {

namespace {

using Attr = TextEditorCharAttributes;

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
    return mImp->layout->layout().containers().size() > 1;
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
    const EditorLayout& layout = mImp->layout->layout();
    const TextEditor& ed = mImp->layout->editor();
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
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    if (index < 0 || index >= static_cast<std::int32_t>(lines.size()) || mode < kPickCaret || mode > kPickAcross)
        return {};
    const LaidLine& line = lines[static_cast<std::size_t>(index)];
    const KoGeVector3d d = point - mImp->layout->world(0, 0);
    const LinePoint at{index,
                       lineStart(line.source) + line.from,
                       laidLineEnd(line),
                       d.dotProduct(mImp->layout->xAxis()),
                       d.dotProduct(mImp->layout->yAxis()),
                       caretTraits()};
    return mImp->layout->editor().vertical() ? pickInVerticalLine(line, at, point, mode)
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
    const TextEditorContainer& column = mImp->layout->layout().containers()[static_cast<std::size_t>(line.container)];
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
    const TextEditor& ed = mImp->layout->editor();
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
    const EditorLayout& layout = mImp->layout->layout();
    const TextEditor& ed = mImp->layout->editor();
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
    const std::int32_t count = static_cast<std::int32_t>(mImp->layout->layout().lines().size());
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

std::int32_t InPlaceEditor::hitTest(const KoGePoint3d& point)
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
    const LaidLine& laid = mImp->layout->layout().lines()[static_cast<std::size_t>(line)];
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
    const std::int32_t count = static_cast<std::int32_t>(mImp->layout->layout().lines().size());
    for (const std::int32_t mode : characterPickModes())
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t at = pickedCharacter(i, pick_char(i, point, mode));
            if (at < 0)
                continue;
            const Attr& a = mImp->attributes[static_cast<std::size_t>(at)];
            if (a.fieldIndex != 0 || a.customIndex != 0)
                continue;
            const TextEditorSelection kept = mImp->selection;
            const bool word = select_word(at);
            const TextEditorSelection found = mImp->selection;
            mImp->selection = kept;
            if (word) {
                selection = found;
                return true;
            }
        }
    selection = {mImp->selection.end, mImp->selection.end};
    return false;
}

bool InPlaceEditor::pick_special(const KoGePoint3d& point)
{
    const std::int32_t count = static_cast<std::int32_t>(mImp->layout->layout().lines().size());
    for (const std::int32_t mode : characterPickModes())
        for (std::int32_t i = 0; i < count; ++i) {
            const TextEditorLinePick pick = pick_char(i, point, mode);
            if (!pick.hit())
                continue;
            // Only the first line hit is asked.
            const std::int32_t at = pickedCharacter(i, pick);
            TextEditorSelection found;
            if (at < 0 || !(select_field(at, found, true) || select_custom(at, found, true) || select_stack(at, found)))
                return false;
            remove_highlights();
            mImp->selection = {found.low(), found.high()};
            mImp->anchor = found.low();
            mImp->selectMode = 0;
            mImp->caretLine = -1;
            takeCursorAttributes();
            clear_undo_type();
            draw_highlights();
            return true;
        }
    return false;
}

bool InPlaceEditor::pick_selection(const KoGePoint3d& point)
{
    if (mImp->selection.is_empty())
        return false;
    const std::vector<LaidLine>& lines = mImp->layout->layout().lines();
    const std::int32_t first = laidLineOf(mImp->selection.low()), last = laidLineOf(mImp->selection.high());
    for (std::int32_t i = std::max(first, 0); i <= last && i < static_cast<std::int32_t>(lines.size()); ++i) {
        const TextEditorLinePick pick = pick_char(i, point, kPickCharacter);
        if (!pick.hit())
            continue;
        // The character under the point: the one before for a second half.
        const std::int32_t at = pick.kind == TextEditorLinePick::kSecondHalf ? stepCluster(pick.index, -1) : pick.index;
        return at >= mImp->selection.low() && at < mImp->selection.high();
    }
    return false;
}

bool InPlaceEditor::pick_selection(std::int32_t position) const
{
    return position >= mImp->selection.low() && position <= mImp->selection.high();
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

} // namespace kodb::text
