// How a frame lays out its rows and boxes, draws them, and answers for its geometry: grips, snaps, extents,
// intersections and transforms.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/fcf_imp.h"
#include "annotation/leaders/leader_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

// The seven characters that open a run of text in the gdt font, kept as they stand in the row, so
// the doubled backslash is a single one in the text.
constexpr std::u16string_view kSymbolFont = u"{\\fgdt;";
// The seven characters of the font prefix and two more, the symbol's character and the closing
// brace: "{\fgdt;j}" is nine long. compositeSymbol() compares this many characters and layOut()
// cuts the same number off the row.
constexpr std::size_t kSymbolLength = 9;

// Folds the letters A to Z alone; any other character is returned unchanged, whatever the locale.
char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool sameIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Equal lengths are settled first, so that one index serves both strings in the loop.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// Missing data and a scale that cannot be read both count as 1, so callers can multiply or divide
// without a check for null. A zero or negative scale that was read successfully is passed on, and
// callers deal with it themselves.
double scaleOf(const KoDbFcfObjectContextData* data)
{
    double scale = 1.0;
    if (!data || data->getScale(scale) != Tarn::eOk)
        return 1.0;
    return scale;
}

} // namespace

// Splits the text at its line feeds, which are dropped. "A\nB" gives two rows and "A\n" gives "A"
// and an empty row, because a row is added before the search finds no further line feed. An empty
// text gives no rows, not one empty row, and callers take that as a frame with nothing to lay out.
std::vector<std::u16string> KoDbImpFcf::rows() const
{
    std::vector<std::u16string> all;
    if (text.empty())
        return all;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(u'\n', start);
        all.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return all;
}

// "%%v" ends a box. A percent sign takes the character after it into the box with it, two take the third, so that
// the separator is only ever found where a sign pair begins.
bool KoDbImpFcf::nextField(std::u16string_view row, std::size_t& cursor, KoDbFcfField& field)
{
    // The field is left as it was when the row is used up; it is cleared only once there is
    // something to read.
    if (cursor >= row.size())
        return false;
    field.text.clear();
    field.separated = false;
    while (cursor < row.size()) {
        std::size_t taken = 1;
        // A single sign at the very end of the row has nothing to take with it and goes into the
        // box alone.
        if (row[cursor] == u'%' && cursor + 1 < row.size()) {
            taken = 2;
            if (row[cursor + 1] == u'%' && cursor + 2 < row.size()) {
                // In "A%%vB" the first call gives "A" with separated set and the second "B"
                // without it. In "%%%%v" the first three signs are taken together, then "%v", so
                // no separator is found. "A%%v" gives one box: the cursor is then at the end, and
                // no empty box follows.
                if (row[cursor + 2] == u'v') {
                    cursor += 3;
                    field.separated = true;
                    return true;
                }
                taken = 3;
            }
        }
        field.text.append(row.substr(cursor, taken));
        cursor += taken;
    }
    return true;
}

// A symbol counts as shared when both rows begin with the same nine characters, case aside, and
// those begin with the font prefix. The answer is spelled as in row 0, which matters to
// drawContext(), where a piece is compared with it exactly.
std::u16string KoDbImpFcf::compositeSymbol() const
{
    const std::vector<std::u16string> all = rows();
    // Both rows must hold nine characters before their beginnings are cut out and compared; a
    // frame of one row has no composite symbol.
    if (all.size() < 2 || all[0].size() < kSymbolLength || all[1].size() < kSymbolLength)
        return {};
    const std::u16string_view first(all[0]);
    if (!sameIgnoringCase(first.substr(0, kSymbolFont.size()), kSymbolFont))
        return {};
    if (!sameIgnoringCase(first.substr(0, kSymbolLength), std::u16string_view(all[1]).substr(0, kSymbolLength)))
        return {};
    return all[0].substr(0, kSymbolLength);
}

// The unit of the whole layout: a row is twice this high, and a box has half of it on either side
// of its text. It comes from DIMTXT and DIMSCALE, not from the text style, so a style with a fixed
// height changes the letters but not the rows.
double KoDbImpFcf::frameTextHeight(const KoDbFcfObjectContextData* data) const
{
    const double dimscale = realVariable(kDimscaleCode);
    // DIMSCALE 0 would make the height vanish, so it counts as 1 here, and the default data's
    // scale takes its place further down when there is data.
    double height = std::fabs(realVariable(kDimtxtCode) * (dimscale == 0.0 ? 1.0 : dimscale));
    if (!data)
        return height;
    if (dimscale == 0.0) {
        // With DIMTXT 2.5, DIMSCALE 0, a default scale of 0.5 and data whose own scale is 0.25,
        // the height is 2.5 * 0.5 / 0.25 = 5. For the default data itself the two scales cancel
        // and 2.5 remains.
        const double scale = scaleOf(defaultData());
        height *= scale < 0.0 ? 1.0 : scale;
    }
    const double own = scaleOf(data);
    // A scale that is zero or negative cannot divide the height and leaves it as it is.
    return own > 0.0 ? height / own : height;
}

KoGeVector3d KoDbImpFcf::xAxis(const KoDbFcfObjectContextData* data) const
{
    return data ? data->horizontal() : KoGeVector3d::kXAxis;
}

// The direction in which the frame's top lies. Rows are stacked against it, so their offsets are
// subtracted.
KoGeVector3d KoDbImpFcf::yAxis(const KoDbFcfObjectContextData* data) const
{
    KoGeVector3d y = normal.crossProduct(xAxis(data));
    // The product has unit length only when the normal and the direction are perpendicular unit
    // vectors. It is normalised otherwise, since the layout multiplies it by real heights.
    return y.isUnitLength() ? y : y.normal();
}

// The location is the middle of row 0's left edge, so the corner lies p above it and the text p /
// 2 to its right at mid-height. With the location at the origin, p = 2 and row 1, the corner is at
// (0, -2) and the text at (1, -4). Without data the frame is laid out from the origin.
void KoDbImpFcf::rowPoints(int row, const KoDbFcfObjectContextData* data, KoGePoint3d& textPosition,
                           KoGePoint3d& rowCorner) const
{
    const double p = frameTextHeight(data);
    const KoGeVector3d y = yAxis(data);
    const KoGePoint3d location = data ? data->location() : KoGePoint3d::kOrigin;
    rowCorner = location + y * p - y * (2.0 * p * row);
    textPosition = location - y * (2.0 * p * row) + xAxis(data) * (p / 2.0);
}

// Used both to measure a box and to draw it, so that the width a box is given agrees with the text
// that fills it. Without any data the MText is left as the caller set it up.
void KoDbImpFcf::makeFieldMText(KoDbMText& mtext, std::u16string_view contents, const KoGePoint3d& position,
                                const KoDbFcfObjectContextData* data) const
{
    if (!data)
        data = currentData();
    if (!data)
        return;
    (void)mtext.setNormal(normal);
    (void)mtext.setDirection(xAxis(data));
    (void)mtext.setLocation(position);
    const KoDbObjectId style = variable(kDimtxstyCode).id;
    double height = 0.0;
    {
        // A text style with a height of its own overrides DIMTXT. The record is held just for this
        // block; a style that cannot be opened leaves the height at 0 and so falls back to the
        // dimension variables.
        KoDbObjectPointer<KoDbTextStyleTableRecord> record(style, KoDb::kForRead);
        if (record.status() == Tarn::eOk) {
            height = record->textSize();
            if (height != 0.0 && kodbAnnotative(record.object()))
                height *= getCurrentAnnoScaleFactor(drawing(), frame());
        }
    }
    if (height == 0.0) {
        // The same rule as in frameTextHeight(), so that text without a fixed style height is
        // exactly p high. A change to one has to be made in the other.
        const double dimscale = realVariable(kDimscaleCode);
        height = std::fabs(realVariable(kDimtxtCode) * (dimscale == 0.0 ? 1.0 : dimscale));
        if (dimscale == 0.0) {
            const double scale = scaleOf(defaultData());
            height *= scale < 0.0 ? 1.0 : scale;
        }
    }
    const double own = scaleOf(data);
    if (own > 0.0)
        height /= own;
    // The height is set after the style, so the height worked out here is the last one the MText
    // is given.
    if (style.isValid())
        (void)mtext.setTextStyle(style);
    (void)mtext.setTextHeight(height);
    (void)mtext.setAttachment(KoDbMText::kMiddleLeft);
    // A string view need not end in a null character, and setContents() is handed a plain pointer,
    // so the contents are copied into a string first.
    const std::u16string copy(contents);
    (void)mtext.setContents(copy.c_str());
}

// Measures with a temporary MText that is set up as drawContext() sets up its own: database
// defaults first, then makeFieldMText(). The position has no bearing on the width, so the origin
// will do.
double KoDbImpFcf::textWidth(std::u16string_view contents, const KoDbFcfObjectContextData* data) const
{
    KoDbMText mtext;
    mtext.setDatabaseDefaults(drawing());
    makeFieldMText(mtext, contents, KoGePoint3d::kOrigin, data);
    return mtext.actualWidth();
}

namespace {

// One row as drawn: where its text starts, what its boxes are and where the separators fall.
struct RowLayout
{
    // A run of text to draw. Its start is measured from the row's text position, which is already
    // half a text height in from the left edge.
    struct Piece
    {
        std::u16string text;
        double start = 0.0;
        double width = 0.0;
    };
    std::vector<Piece> pieces;
    // Distances from the row's left edge, not from the text position as for the pieces.
    std::vector<double> separators;
    // The width of the symbol's box, its margins included; 0 when the row shares no composite
    // symbol. It also tells drawContext() how much of the line between rows 0 and 1 to leave open.
    double symbolWidth = 0.0;
    double width = 0.0;
    // Two text heights once the row has a symbol or a box with text, and 0 for a row with neither.
    double height = 0.0;
};

// Walks the boxes from left to right with a running offset. With p = 2 and texts 6 and 10 wide,
// the first starts at 0, the separator falls at 6 + 2 = 8, the second text starts at 8 from the
// text position, and the row is 2 * 2 + 16 = 20 wide.
RowLayout layOut(const KoDbImpFcf& f, int row, const KoDbFcfObjectContextData* data)
{
    RowLayout layout;
    const double p = f.frameTextHeight(data);
    const std::vector<std::u16string> rows = f.rows();
    if (row < 0 || row >= static_cast<int>(rows.size()))
        return layout;
    std::u16string_view text(rows[static_cast<std::size_t>(row)]);
    // Rows from the third on take no part in the composite symbol, even if they begin with the
    // same characters.
    const std::u16string symbol = row < 2 ? f.compositeSymbol() : std::u16string();
    double at = 0.0;
    // A separator is held back until a box with text follows it. "A%%v%%vB" therefore gets one
    // line between its texts, and "A%%v" gets none after its text.
    bool separatorOwed = false;
    std::size_t separatorsDrawn = 0;
    double textsWidth = 0.0;
    if (!symbol.empty()) {
        const double w = f.textWidth(symbol, data);
        // The symbol is drawn once, with row 0. Row 1 still sets its width aside, so that the
        // boxes of both rows begin at the same offset.
        if (row == 0)
            layout.pieces.push_back({symbol, 0.0, w});
        layout.symbolWidth = w + p;
        at = w;
        textsWidth = w;
        layout.height = 2.0 * p;
        separatorOwed = true;
        // The symbol is already accounted for; left in, it would be measured and drawn a second
        // time as the row's first box.
        text.remove_prefix(kSymbolLength);
    }
    std::size_t cursor = 0;
    KoDbFcfField field;
    while (KoDbImpFcf::nextField(text, cursor, field)) {
        if (!field.text.empty()) {
            if (separatorOwed) {
                ++separatorsDrawn;
                // The step of p is the right margin of the box before and the left margin of the
                // next, half each. The same number serves as the separator's distance from the
                // edge and the text's distance from the text position, which puts the line midway
                // between the two texts.
                at += p;
                layout.separators.push_back(at);
            }
            const double w = f.textWidth(field.text, data);
            layout.pieces.push_back({field.text, at, w});
            at += w;
            textsWidth += w;
            layout.height = 2.0 * p;
            separatorOwed = false;
        }
        // A separator ahead of the first text is dropped, since there is no box to its left. After
        // a composite symbol one is owed already, even in row 1, where the symbol adds no piece.
        if (field.separated && !layout.pieces.empty())
            separatorOwed = true;
    }
    // Every text adds its own width, and p is added once for each box: one more than the
    // separators between them.
    layout.width = (static_cast<double>(separatorsDrawn) + 1.0) * p + textsWidth;
    return layout;
}

} // namespace

// Going down 2p from the corner of row 0 reaches the corner of row 1. The text is attached at its
// middle left, so half the symbol lies in each of the two rows.
KoGePoint3d KoDbImpFcf::compositeSymbolPosition(const KoDbFcfObjectContextData* data) const
{
    KoGePoint3d textAt;
    KoGePoint3d corner;
    rowPoints(0, data, textAt, corner);
    const double p = frameTextHeight(data);
    return corner - yAxis(data) * (2.0 * p) + xAxis(data) * (p / 2.0);
}

// Each non-empty box is its text and half a text height on either side.
double KoDbImpFcf::rowWidth(int row, const KoDbFcfObjectContextData* data) const
{
    // A row number outside the text has width 0, so callers can ask without knowing how many rows
    // there are.
    const std::vector<std::u16string> all = rows();
    if (row < 0 || row >= static_cast<int>(all.size()))
        return 0.0;
    const std::u16string_view text(all[static_cast<std::size_t>(row)]);
    double width = 0.0;
    int boxes = 0;
    std::size_t cursor = 0;
    KoDbFcfField field;
    // Empty boxes add neither text nor margins. Texts 6 and 10 wide with p = 2 give 16 + 2 * 2 =
    // 20.
    while (nextField(text, cursor, field))
        if (!field.text.empty()) {
            width += textWidth(field.text, data);
            ++boxes;
        }
    return width + frameTextHeight(data) * boxes;
}

// The order is a contract with nearestFrameSegment() and getGeomExtents(): the location at index
// 0, then for row r the top-left, top-right, bottom-right and bottom-left corners at 4r + 1 to 4r
// + 4. Data without any text still gives the location, so an empty list means no data or no room.
KoGePoint3dArray KoDbImpFcf::gripPoints(const KoDbFcfObjectContextData* data) const
{
    KoGePoint3dArray points;
    if (!data)
        return points;
    // A list that cannot take every point comes back empty: one short of a corner would put the others in its place.
    kodb::WholeAppend grips(points);
    grips.add(data->location());
    const double p = frameTextHeight(data);
    const KoGeVector3d x = xAxis(data);
    const KoGeVector3d y = yAxis(data);
    const int count = static_cast<int>(rows().size());
    for (int row = 0; row < count; ++row) {
        KoGePoint3d textAt;
        KoGePoint3d corner;
        rowPoints(row, data, textAt, corner);
        const double w = rowWidth(row, data);
        if (!grips.addAll({corner, corner + x * w, corner + x * w - y * (2.0 * p), corner - y * (2.0 * p)}))
            break;
    }
    return points;
}

// Follows the outer edge from the top-left corner down the right-hand side, with a step wherever
// the width changes, and ends at the bottom left. The first point is not repeated. With p = 1, the
// location at the origin and rows 10 and 6 wide, the points are (0,1), (10,1), (10,-1), (6,-1),
// (6,-3) and (0,-3).
KoGePoint3dArray KoDbImpFcf::boundingPline(const KoDbFcfObjectContextData* data) const
{
    KoGePoint3dArray points;
    const int count = static_cast<int>(rows().size());
    if (!data || count == 0)
        return points;
    const double p = frameTextHeight(data);
    const KoGeVector3d x = xAxis(data);
    const KoGeVector3d y = yAxis(data);
    double lastWidth = 0.0;
    // An outline that cannot take every point comes back empty: one short would join corners that are not neighbours.
    kodb::WholeAppend outline(points);
    for (int row = 0; row < count && outline.whole(); ++row) {
        KoGePoint3d textAt;
        KoGePoint3d corner;
        rowPoints(row, data, textAt, corner);
        lastWidth = rowWidth(row, data);
        const KoGePoint3d topRight = corner + x * lastWidth;
        if (row == 0)
            outline.addAll({corner, topRight});
        else if (points.last().isEqualTo(topRight))
            points.removeLast();
        else
            outline.add(topRight);
        outline.add(topRight - y * (2.0 * p));
    }
    // Closes the bottom by going back the width of the last row. The check comes first because
    // last() needs a point to be there.
    if (outline.whole())
        outline.add(points.last() - x * lastWidth);
    return points;
}

namespace {

// A frame with rows has an outline: none is one that found no room.
bool outlineFoundNoRoom(const KoDbImpFcf& frame, const KoGePoint3dArray& outline)
{
    // An empty outline is normal for a frame without data or without rows, so both are ruled out
    // before it is read as a lack of memory.
    return outline.isEmpty() && frame.currentData() && !frame.rows().empty();
}

} // namespace

// The edges of every row: from each grip point to the next, the fourth of a row joining back to its first.
bool KoDbImpFcf::nearestFrameSegment(const KoGePoint3dArray& grips, const KoGePoint3d& pick, KoGePoint3d& start,
                                     KoGePoint3d& end) const
{
    // A negative distance stands for no edge seen yet; it is what makes a list holding just the
    // location answer false, with start and end untouched.
    double best = -1.0;
    // Index 0 is the location, not a corner, and is skipped.
    for (int i = 1; i < grips.length(); ++i) {
        const KoGePoint3d a = grips[i];
        // The corners of a row sit at indices 4r + 1 to 4r + 4, so a multiple of four is a row's
        // last corner: index 4 joins back to 1 and index 8 to 5, rather than running on into the
        // next row.
        const KoGePoint3d b = i % 4 == 0 ? grips[i - 3] : (i + 1 < grips.length() ? grips[i + 1] : grips[i]);
        // A row of zero width has edges whose ends coincide. They are measured as points, since a
        // segment without length has no direction.
        const KoGePoint3d nearest = a.isEqualTo(b) ? a : KoGeLineSeg3d(a, b).closestPointTo(pick);
        const double distance = nearest.distanceTo(pick);
        // The comparison is strict, so of two edges equally near, such as the line shared by two
        // rows, the earlier one is kept.
        if (best < 0.0 || distance < best) {
            best = distance;
            start = a;
            end = b;
        }
    }
    return best >= 0.0;
}

// Draws row by row: the texts, then the separators, then the outline. The world flag has to match
// the kind of draw object passed in, because it decides which type that object is cast to.
void KoDbImpFcf::drawContext(KoGiCommonDraw& draw, KoGiGeometry& geometry, bool world,
                             const KoDbFcfObjectContextData* data, bool faded)
{
    if (!data || text.empty())
        return;
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    const double p = frameTextHeight(data);
    const KoGeVector3d x = xAxis(data);
    const KoGeVector3d y = yAxis(data);
    KoCmEntityColor lineColor = kodb::dimColor(variable(kDimclrdCode).color, frame()->color());
    KoCmEntityColor textColor = kodb::dimColor(variable(kDimclrtCode).color, frame()->color());
    // The representations of other scales are drawn faded.
    if (faded) {
        lineColor = kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(lineColor, frame()->layerId()));
        textColor = kocmAttenuateRGB(kocmResolveEffectiveColorToRGB(textColor, frame()->layerId()));
    }
    const std::int32_t weight = integerVariable(kDimlwdCode);
    const int count = static_cast<int>(rows().size());
    for (int row = 0; row < count; ++row) {
        const RowLayout layout = layOut(*this, row, data);
        KoGePoint3d textAt;
        KoGePoint3d corner;
        rowPoints(row, data, textAt, corner);
        for (const RowLayout::Piece& piece : layout.pieces) {
            // Checked before every text, so that a long redraw can be stopped early; the rest of
            // the frame is then not drawn.
            if (draw.regenAbort())
                return;
            KoDbMText mtext;
            mtext.setDatabaseDefaults(drawing());
            // The composite symbol sits on the line between rows 0 and 1.
            const bool symbol = row == 0 && layout.symbolWidth > 0.0 && piece.start == 0.0 &&
                                piece.text.size() == kSymbolLength && piece.text == compositeSymbol();
            const KoGePoint3d at = symbol ? compositeSymbolPosition(data) : textAt + x * piece.start;
            makeFieldMText(mtext, piece.text, at, data);
            KoCmColor color;
            (void)color.setColor(textColor.color());
            (void)mtext.setColor(color);
            (void)mtext.setLineWeight(KoDb::kLnWtByLwDefault);
            // The colour and weight are given to the traits as well as to the MText itself.
            traits.setTrueColor(textColor);
            traits.setLineWeight(KoDb::kLnWtByLwDefault);
            if (world)
                (void)mtext.worldDraw(static_cast<KoGiWorldDraw*>(&draw));
            else
                mtext.viewportDraw(static_cast<KoGiViewportDraw*>(&draw));
        }
        // The texts have changed the traits, so the line colour and weight are set again for every
        // row.
        traits.setTrueColor(lineColor);
        traits.setLineWeight(weight);
        for (const double at : layout.separators) {
            const KoGePoint3d top = corner + x * at;
            const KoGePoint3d line[2] = {top, top - y * (2.0 * p)};
            (void)geometry.polyline(2, line, nullptr, -1);
        }
        traits.setLineType(frame()->linetypeId());
        KoDbObjectId material = frame()->materialId();
        // Without a material of its own, the frame takes the one its drawing uses by layer;
        // without a drawing the identifier stays null.
        if (material.isNull())
            if (const KoDbDatabase* database = drawing())
                material = database->byLayerMaterial();
        traits.setMaterial(material);
        const double w = layout.width;
        const double h = layout.height;
        const double o = row < 2 ? layout.symbolWidth : 0.0;
        KoGePoint3d outline[5];
        if (row == 0) {
            // Starts at the bottom left and runs clockwise, stopping o short of where it began.
            // That leaves the bottom edge open below the composite symbol, which is centred on it.
            // With o = 0 the outline closes.
            outline[0] = corner - y * h;
            outline[1] = corner;
            outline[2] = corner + x * w;
            outline[3] = corner + x * w - y * h;
            outline[4] = corner - y * h + x * o;
        } else {
            // The counterpart of row 0: the gap of width o is in the top edge, where the lower
            // half of the symbol stands. Starting at the gap lets one polyline of five points
            // cover the rest.
            outline[0] = corner + x * o;
            outline[1] = corner + x * w;
            outline[2] = corner + x * w - y * h;
            outline[3] = corner - y * h;
            outline[4] = corner;
        }
        (void)geometry.polyline(5, outline, nullptr, -1);
    }
}

namespace {

// A frame in a drawing that is not annotative keeps the scale that DIMSCALE 0 stands for when it is drawn, opened
// for write for the moment when it is open for read; a refused upgrade leaves it as it is.
void settleScaleForDrawing(KoDbFcf& frame)
{
    KoDbImpFcf& f = *frame.fcfImp();
    // Both flags are cleared ahead of the early return, so an annotative frame or one outside a
    // database loses them too.
    f.mustRefresh = false;
    f.styleDataStale = false;
    if (!frame.database() || kodbAnnotative(&frame) || f.realVariable(kDimscaleCode) != 0.0)
        return;
    // Remembers whether the frame was upgraded here. A frame that the caller had already opened
    // for write must stay so, and is not downgraded below.
    const bool upgraded = !frame.isWriteEnabled() && frame.upgradeOpen() == Tarn::eOk;
    if (frame.isWriteEnabled())
        f.settleZeroDimScale();
    if (upgraded)
        (void)frame.downgradeOpen();
}

} // namespace

bool KoDbFcf::subWorldDraw(KoGiWorldDraw* draw)
{
    KoDbImpFcf& f = *fcfImp();
    // What an annotative frame looks like depends on the viewport's scale, so nothing is drawn
    // here and subViewportDraw() does the work.
    if (kodbAnnotative(this))
        return false;
    settleScaleForDrawing(*this);
    f.drawContext(*draw, draw->geometry(), true, f.currentData());
    return true;
}

void KoDbFcf::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpFcf& f = *fcfImp();
    KoDbFcfObjectContextData* current = f.currentData();
    if (!current)
        return;
    const bool annotative = kodbAnnotative(this);
    const AnnoDrawHelper helper(this, draw, current, false, annotative, false);
    if (!helper.shouldDraw())
        return;
    settleScaleForDrawing(*this);
    // The usual case: one representation, that of the current data. Every scale is shown only
    // while highlight() has set the flag and the helper finds the viewport eligible.
    if (!(annotative && f.showAllScales && helper.allVisible && helper.currentViewport)) {
        f.drawContext(*draw, draw->geometry(), false, current);
        return;
    }
    // Highlighted, the frame shows every scale: the others faded, the viewport's own last.
    const KoDbFcfObjectContextData* shown = nullptr;
    for (const KoDbFcfObjectContextData* data : f.everyScale()) {
        // The context is handed over to the caller, so it is held in a unique pointer and released
        // at the end of each pass.
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        const auto* scale = KoDbAnnotationScale::cast(context.get());
        // Data whose context is not an annotation scale cannot match the viewport and is drawn
        // faded with the others.
        if (scale && scale->matchScaleId(helper.scaleId))
            shown = data;
        else
            f.drawContext(*draw, draw->geometry(), false, data, true);
    }
    // Drawn after the loop, so that the faded copies do not cover it.
    if (shown)
        f.drawContext(*draw, draw->geometry(), false, shown);
}

Tarn::ErrorStatus KoDbFcf::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpFcf& f = *fcfImp();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // The flag is tested first, so repeated calls queue one redraw. The path is asked about before
    // the base class highlights it, while the answer still tells the earlier state.
    if (!f.showAllScales && internal && database() && kodbAnnotative(this) && internal->isHighlightActive() &&
        !internal->isPathHighlighted(path)) {
        f.showAllScales = true;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbEntity::highlight(path, highlightAll);
}

Tarn::ErrorStatus KoDbFcf::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpFcf& f = *fcfImp();
    // Queues a redraw only when highlight() had turned the other scales on; without one they would
    // stay on the screen.
    if (f.showAllScales) {
        f.showAllScales = false;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbEntity::unhighlight(path, highlightAll);
}

double KoDbFcf::rowWidth(int row) const
{
    return fcfImp()->rowWidth(row, fcfImp()->currentData());
}

double KoDbFcf::frameTextHeight() const
{
    return fcfImp()->frameTextHeight(fcfImp()->currentData());
}

// Adds one rectangle around all the rows, as wide as the widest and 2p high for each row,
// clockwise from the top left. It differs from getBoundingPline(), which follows the steps between
// rows. Without data nothing is added and the answer is still eOk, so callers must check how many
// points they got.
Tarn::ErrorStatus KoDbFcf::getBoundingPoints(KoGePoint3dArray& points) const
{
    const KoDbImpFcf& f = *fcfImp();
    const KoDbFcfObjectContextData* data = f.currentData();
    if (!data)
        return Tarn::eOk;
    const int count = static_cast<int>(f.rows().size());
    double widest = 0.0;
    for (int row = 0; row < count; ++row)
        widest = std::max(widest, f.rowWidth(row, data));
    const double h = 2.0 * f.frameTextHeight(data) * count;
    KoGePoint3d textAt;
    KoGePoint3d corner;
    f.rowPoints(0, data, textAt, corner);
    const KoGeVector3d x = f.xAxis(data);
    const KoGeVector3d y = f.yAxis(data);
    // A corner that finds no room fails the request with the list as it came.
    kodb::WholeAppend box(points);
    box.addAll({corner, corner + x * widest, corner + x * widest - y * h, corner - y * h});
    return box.status();
}

Tarn::ErrorStatus KoDbFcf::getBoundingPline(KoGePoint3dArray& points) const
{
    const KoDbImpFcf& f = *fcfImp();
    const KoGePoint3dArray outline = f.boundingPline(f.currentData());
    if (outlineFoundNoRoom(f, outline))
        return Tarn::eOutOfMemory;
    kodb::WholeAppend handed(points);
    handed.addAll(outline);
    return handed.status();
}

// A frame bounds a hatch by its bounding outline.
Tarn::ErrorStatus kodbFcfBoundaryCorners(const KoDbEntity& entity, std::vector<KoGePoint3d>& corners)
{
    const auto* fcf = KoDbFcf::cast(&entity);
    if (!fcf)
        return Tarn::eNotThatKindOfClass;
    KoGePoint3dArray points;
    const Tarn::ErrorStatus status = fcf->getBoundingPline(points);
    // The corners are replaced whatever the status, so after a failure the caller does not keep
    // those of an earlier call.
    corners.assign(points.begin(), points.end());
    return status;
}

Tarn::ErrorStatus KoDbFcf::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&, KoArray<std::int32_t>&) const
{
    const KoDbFcfObjectContextData* data = fcfImp()->currentData();
    if (!data)
        return Tarn::eOk;
    const KoGePoint3dArray frame = fcfImp()->gripPoints(data);
    if (frame.isEmpty())
        return Tarn::eOutOfMemory;
    kodb::WholeAppend grips(points);
    grips.addAll(frame);
    return grips.status();
}

// An annotative frame hands out the grips of its current scale in model space and those of every scale in a
// layout; any other frame answers eNotImplementedYet, so that its points serve.
Tarn::ErrorStatus KoDbFcf::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                         std::int32_t) const
{
    KoDbImpFcf& f = *fcfImp();
    if (!kodbAnnotative(this))
        return Tarn::eNotImplementedYet;
    f.annotationGrips.clear();
    const KoDbDatabase* drawing = f.drawing();
    std::vector<KoDbFcfObjectContextData*> scales;
    // With TILEMODE on, or without a drawing, the current scale alone is offered; its data may be
    // null, which the loop skips.
    if (!drawing || drawing->tilemode())
        scales.push_back(f.currentData());
    else
        scales = f.everyScale();
    // Marks where this frame's grips begin, so that a failure part of the way through the scales
    // can take back its own and leave those the caller had.
    const int before = grips.length();
    for (const KoDbFcfObjectContextData* data : scales) {
        if (!data)
            continue;
        // A frame has its location at least: no points is a list that found no room.
        const KoGePoint3dArray points = f.gripPoints(data);
        const Tarn::ErrorStatus status = points.isEmpty() ? Tarn::eOutOfMemory : f.addScaleGrips(grips, *data, points);
        if (status != Tarn::eOk)
            return f.takeBackScaleGrips(grips, before, status);
    }
    return Tarn::eOk;
}

// Only the grips of the current scale move it.
Tarn::ErrorStatus KoDbFcf::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    return moveGripPointsAt(KoDbImpDimObj::gripsOfScale(appData, fcfImp()->currentData()), offset);
}

void KoDbFcf::gripStatus(std::int32_t status)
{
    if (status == 1)
        fcfImp()->annotationGrips.clear();
}

Tarn::ErrorStatus KoDbFcf::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbFcfObjectContextData* data = fcfImp()->currentData();
    // Which grips were chosen makes no difference: any one of them moves the whole frame, since
    // its corners are derived from the location. Other scales keep their own locations.
    if (!data || indices.isEmpty())
        return Tarn::eOk;
    return data->setLocation(data->location() + offset);
}

Tarn::ErrorStatus KoDbFcf::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Stretch points are the grip points in the same order, which is why moveStretchPointsAt() can
    // pass its indices straight on. The two extra lists are there just to satisfy the call.
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbFcf::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbFcf::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                          const KoGePoint3d& lastPoint, const KoGeMatrix3d&,
                                          KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbImpFcf& f = *fcfImp();
    const KoDbFcfObjectContextData* data = f.currentData();
    if (!data)
        return Tarn::eOk;
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    // The location needs no frame edges, so it is answered before any grip points are built.
    if (osnapMode == 7) {
        snaps.add(data->location());
        return snaps.status();
    }
    // The grip points hold the location at least; none means that they found no memory.
    const KoGePoint3dArray grips = f.gripPoints(data);
    if (grips.isEmpty())
        return Tarn::eOutOfMemory;
    KoGePoint3d start;
    KoGePoint3d end;
    if (!f.nearestFrameSegment(grips, pickPoint, start, end))
        return Tarn::eOk;
    switch (osnapMode) {
    case 1: snaps.addAll({start, end}); break;
    case 2: snaps.add(start + (end - start) * 0.5); break;
    case 8:
        // The foot of the perpendicular is taken on the edge's endless line, so it may lie beyond
        // the edge's ends. An edge without length has no such line and gives no point.
        if (!start.isEqualTo(end))
            snaps.add(KoGeLine3d(start, end).closestPointTo(lastPoint));
        break;
    case 10: snaps.add(start.isEqualTo(end) ? start : KoGeLineSeg3d(start, end).closestPointTo(pickPoint)); break;
    default: break;
    }
    return snaps.status();
}

Tarn::ErrorStatus KoDbFcf::getGeomExtents(KoDbExtents& extents) const
{
    const KoGePoint3dArray grips = fcfImp()->gripPoints(fcfImp()->currentData());
    extents = KoDbExtents();
    // The location is left out: it lies on the left edge of row 0, which the corners cover
    // already. Without data the extents stay as freshly constructed.
    for (int i = 1; i < grips.length(); ++i)
        extents.addPoint(grips[i]);
    return Tarn::eOk;
}

namespace {

// Each edge of the closed outline, as a line, meets the other entity; no point met is eOutOfRange. The points are
// given all, or none with eOutOfMemory when the outline or an edge's points found no room.
template <class Intersect>
Tarn::ErrorStatus intersectOutline(const KoDbImpFcf& frame, const KoGePoint3dArray& outline, KoGePoint3dArray& points,
                                   Intersect intersect)
{
    if (outlineFoundNoRoom(frame, outline))
        return Tarn::eOutOfMemory;
    // The edges add their points straight to the caller's list, which may already hold some. The
    // old length is what a failure cuts back to and what tells whether anything was met.
    const int before = points.length();
    for (int i = 0; i < outline.length(); ++i) {
        // The remainder joins the last point to the first: four points give the edges 0-1, 1-2,
        // 2-3 and 3-0.
        const KoDbLine edge(outline[i], outline[(i + 1) % outline.length()]);
        // Other results are passed over, since one edge that misses the entity does not decide the
        // answer for the rest.
        if (intersect(edge) == Tarn::eOutOfMemory) {
            points.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return points.length() > before ? Tarn::eOk : Tarn::eOutOfRange;
}

} // namespace

// A frame that lies exactly on this one meets it nowhere.
Tarn::ErrorStatus KoDbFcf::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                         std::int64_t, std::int64_t) const
{
    const KoGePoint3dArray own = fcfImp()->boundingPline(fcfImp()->currentData());
    if (const auto* frame = KoDbFcf::cast(other)) {
        const KoGePoint3dArray theirs = frame->fcfImp()->boundingPline(frame->fcfImp()->currentData());
        if (outlineFoundNoRoom(*frame->fcfImp(), theirs))
            return Tarn::eOutOfMemory;
        // Without this test every edge would be intersected with the edge it lies on.
        if (own == theirs)
            return Tarn::eOutOfRange;
    }
    return intersectOutline(*fcfImp(), own, points,
                            [&](const KoDbLine& edge) { return edge.intersectWith(other, type, points); });
}

Tarn::ErrorStatus KoDbFcf::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                         const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                         std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectOutline(
        *fcfImp(), fcfImp()->boundingPline(fcfImp()->currentData()), points, [&](const KoDbLine& edge) {
            return edge.intersectWith(other, type, projectionPlane, points, thisMarker, otherMarker);
        });
}

Tarn::ErrorStatus KoDbFcf::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpFcf& f = *fcfImp();
    KoGeScale3d scale;
    scale.extractScale(transform);
    KoGeVector3d n = f.normal;
    // The normal is made unit length again after the transform, because a scaling would stretch it
    // and rowPoints() relies on directions of length 1.
    n.transformBy(transform);
    f.normal = n.normal();
    const KoDbDatabase* drawing = f.drawing();
    if (scale.sz < 0.0 && drawing && drawing->mirrtext())
        f.normal = -f.normal;
    const double factor = std::fabs(scale.sx);
    // The tolerance keeps a plain move or rotation from writing dimension overrides because of
    // rounding. A scaling by 2 turns DIMTXT 2.5 into 5 while DIMSCALE stays, so p doubles with it.
    if (std::fabs(factor - 1.0) > 1e-10)
        for (const std::int16_t code : {kDimgapCode, kDimtxtCode})
            if (const Tarn::ErrorStatus status =
                    f.setVariable(code, kodb::HeaderValue::ofReal(f.realVariable(code) * factor));
                status != Tarn::eOk)
                return status;
    // Every scale has its own location and direction, so all of them are transformed, not just the
    // current one.
    for (KoDbFcfObjectContextData* data : f.everyScale())
        data->transformBy(transform);
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

// What a leader needs of a frame it points at: it meets the frame at the middle of the first row's left or right
// edge.
bool kodbLeaderFrameOf(const KoDbEntity& entity, KoGeVector3d& direction, KoGeVector3d& normal, KoGePoint3d& left,
                       KoGePoint3d& right, double& height, double& width)
{
    const auto* frame = KoDbFcf::cast(&entity);
    if (!frame)
        return false;
    direction = frame->direction();
    normal = frame->normal();
    left = frame->location();
    KoGePoint3dArray b;
    (void)frame->getBoundingPoints(b);
    // A frame without data gives no points. It is still a frame, so the answer is true, with both
    // edges meeting at the location and no size.
    if (b.length() < 4) {
        right = left;
        height = width = 0.0;
        return true;
    }
    // The location is the middle of the first row's left edge. Adding the top edge of the bounding
    // box keeps that height and goes across by the width of the widest row, not of the first.
    right = left + (b[1] - b[0]);
    height = b[0].distanceTo(b[1]);
    width = b[0].distanceTo(b[3]);
    return true;
}
