/*
 * Renders KoDb entities, seen from above, into SVG markup that is held in memory until svg()
 * writes the document. drawEntity lets an entity load its attributes into the shared Traits and
 * then draw through worldDraw, or through PlanDraw when that answers false; both routes end in the
 * same Geometry and its matrix stack. Geometry converts primitives to world coordinates and passes
 * path data to addPath, which records the colour and dashes that Traits hold at that moment, so
 * attributes must be set before geometry is sent. Block contents come back in through drawNested.
 * Coordinates stay y-up throughout; only svg() flips them.
 */
#include "svg_draw.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace floorplan {

namespace {

constexpr double kPi = std::numbers::pi;

// Formats a coordinate with at most four decimals: 2.5000 becomes 2.5 and 3.0000 becomes 3.
// Differences below that resolution vanish from the picture, including those in text matrices.
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", value);
    std::string out = text;
    // The decimal point ends the stripping, so zeros before it survive: 100.0000 becomes "100."
    // here and "100" below, not "1".
    while (out.size() > 1 && out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    // A tiny negative such as -0.00001 prints as -0.0000 and is stripped to "-0", which is written
    // as plain zero.
    return out == "-0" ? "0" : out;
}

std::string point(const KoGePoint3d& p)
{
    return number(p.x) + "," + number(p.y);
}

// Expects the colour packed as 0xRRGGBB. The mask keeps six digits at most, which together with
// the hash sign and the terminator fill the eight characters of the buffer exactly.
std::string hex(std::uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof(text), "#%06x", rgb & 0xFFFFFFu);
    return text;
}

// White on screen is black on paper, as is anything that has no colour of its own to give.
std::string strokeOfIndex(std::int32_t index)
{
    // Indices 0 (by block) and 256 (by layer) refer to a colour held elsewhere, so if one reaches
    // this point unresolved it is drawn black.
    if (index <= 0 || index == 7 || index > 255)
        return "#000000";
    return hex(kodbiGetRGB(index));
}

std::string strokeOf(const KoCmEntityColor& color)
{
    // A true colour carries its own channels and bypasses the index table; the rest goes through
    // the index, where the special values are sorted out.
    if (color.isByColor())
        return hex((std::uint32_t(color.red()) << 16) | (std::uint32_t(color.green()) << 8) | color.blue());
    return strokeOfIndex(color.colorIndex());
}

// Compares symbol names without regard to case, folding only the letters A to Z. A null name
// matches nothing.
bool sameName(const char16_t* name, std::u16string_view wanted)
{
    if (!name)
        return false;
    std::size_t at = 0;
    for (; name[at] && at < wanted.size(); ++at) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(name[at]) != lower(wanted[at]))
            return false;
    }
    // The loop also ends when one string is a prefix of the other, so both must be used up here:
    // "ByLay" does not match "ByLayer".
    return !name[at] && at == wanted.size();
}

// An arc in the plan from its start, sweeping counter-clockwise by sweep (clockwise when negative). SVG draws a
// whole turn only in two halves.
std::string arcPath(const KoGePoint3d& center, double radius, double startAngle, double sweep,
                    std::vector<KoGePoint3d>& frame)
{
    // More than a full turn would only retrace the circle, and the limit also keeps the quarter
    // search below within its range.
    sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
    auto at = [&](double angle) {
        return KoGePoint3d(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle), 0);
    };
    // The large-arc flag written below is fixed at 0, so a piece may span half a turn at most. A
    // sweep of 270 degrees becomes two arcs of 135; a full circle becomes two halves, since SVG
    // omits an arc whose end points coincide.
    const int pieces = std::fabs(sweep) > kPi ? 2 : 1;
    std::string data = "M" + point(at(startAngle));
    frame.push_back(at(startAngle));
    for (int piece = 1; piece <= pieces; ++piece) {
        const KoGePoint3d end = at(startAngle + sweep * piece / pieces);
        // The sweep flag is 1 for counter-clockwise because the path is in y-up coordinates, where
        // angles grow that way; the flip in svg() is applied to the finished path and does not
        // affect the flag.
        data += " A" + number(radius) + "," + number(radius) + " 0 0," + (sweep > 0 ? "1 " : "0 ") + point(end);
        frame.push_back(end);
    }
    // The frame takes the arc's extreme points in the four directions that it passes.
    for (int quarter = -8; quarter <= 8; ++quarter) {
        // Start angles come from atan2, within half a turn either way, and the sweep adds up to a
        // full turn, so eight quarters in each direction cover the range. A half circle from 0 to
        // 180 degrees picks up its top at 90, which its end points alone would leave outside the
        // frame.
        const double angle = quarter * kPi / 2;
        const double from = std::min(startAngle, startAngle + sweep), to = std::max(startAngle, startAngle + sweep);
        if (angle > from && angle < to)
            frame.push_back(at(angle));
    }
    return data;
}

// The text as UTF-8 inside an SVG element. Unless raw, the percent codes become their characters and the switches
// of underline and overline are dropped.
std::string svgText(const char16_t* message, std::int32_t length, bool raw)
{
    // A negative length means that the message ends at its null character; otherwise exactly
    // length UTF-16 units are taken.
    std::u16string_view in = length < 0 ? std::u16string_view(message) : std::u16string_view(message, length);
    std::string out;
    auto put = [&out](char32_t c) {
        if (c == U'&')
            out += "&amp;";
        else if (c == U'<')
            out += "&lt;";
        else if (c == U'>')
            out += "&gt;";
        else if (c < 0x20)
            out += ' ';
        else if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        else
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)),
                out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    };
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A surrogate pair is joined into one code point before encoding, and the second unit is
        // consumed by the increment: D83D DE00 gives 1F600, written as four bytes of UTF-8.
        char32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        // A code needs two percent signs and one more character, so a pair at the very end of the
        // text is kept literally. "45%%d" becomes 45 with a degree sign, and "%%%" becomes a
        // single percent sign.
        if (!raw && c == u'%' && i + 2 < in.size() && in[i + 1] == u'%') {
            const char16_t code = in[i + 2];
            const char16_t lower = code >= u'A' && code <= u'Z' ? char16_t(code + 32) : code;
            i += 2;
            if (lower == u'd')
                put(U'\u00B0');
            else if (lower == u'p')
                put(U'\u00B1');
            else if (lower == u'c')
                put(U'\u2300');
            else if (code == u'%')
                put(U'%');
            else if (lower != u'u' && lower != u'o') {
                // An unknown code is put back in full, so that text which merely contains two
                // percent signs loses nothing.
                put(U'%'), put(U'%'), put(code);
            }
            // Skips the plain output below, since the three characters of the code have been dealt
            // with.
            continue;
        }
        put(c);
    }
    return out;
}

} // namespace

// The current attributes, one set shared by the world draw, the plan draw and nested drawing.
// Entities write them through the setters, and currentStroke and currentDashes read them when a
// path is added. "By block" is resolved as it is set; "by layer" is kept and resolved only when
// the stroke is asked for, because the layer may still change after the colour.
class SvgDraw::Traits : public KoGiDrawableTraits
{
public:
    // Inside a block, "by block" stands for the colour of the reference that draws it, also where a drawable sets
    // it while drawing (the runs of a text).
    void setColor(std::uint16_t index) override
    {
        (void)mColor.setColorIndex(static_cast<std::int16_t>(index));
        // The replacement happens on setting, so a reference nested in another block already holds
        // a resolved colour when drawNested passes it on as the block colour of the next level.
        if (mColor.isByBlock())
            mColor = mBlockColor;
    }
    void setTrueColor(const KoCmEntityColor& color) override { mColor = color.isByBlock() ? mBlockColor : color; }
    /// The colour that "by block" stands for from now on; answers the one it stood for before.
    KoCmEntityColor setBlockColor(const KoCmEntityColor& color)
    {
        // The former value is returned so that drawNested can put it back once the block's entity
        // is drawn, which keeps nested references independent of each other.
        const KoCmEntityColor before = mBlockColor;
        mBlockColor = color;
        return before;
    }
    void setLayer(KoDbObjectId id) override { mLayer = id; }
    void setLineType(KoDbObjectId id) override { mLinetype = id; }
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType type) override { mFill = type; }
    void setLineWeight(std::int32_t weight) override { mWeight = weight; }
    void setLineTypeScale(double scale) override { mScale = scale; }
    void setThickness(double thickness) override { mThickness = thickness; }

    std::uint16_t color() const override { return static_cast<std::uint16_t>(mColor.colorIndex()); }
    KoCmEntityColor trueColor() const override { return mColor; }
    KoDbObjectId layerId() const override { return mLayer; }
    KoDbObjectId lineTypeId() const override { return mLinetype; }
    KoGiFillType fillType() const override { return mFill; }
    std::int32_t lineWeight() const override { return mWeight; }
    double lineTypeScale() const override { return mScale; }
    double thickness() const override { return mThickness; }

private:
    KoCmEntityColor mColor{KoCmEntityColor::kByLayer};
    // Outside a block this stays "by block" itself, which strokeOfIndex turns into black.
    KoCmEntityColor mBlockColor{KoCmEntityColor::kByBlock};
    KoDbObjectId mLayer;
    KoDbObjectId mLinetype;
    KoGiFillType mFill = kKoGiFillNever;
    std::int32_t mWeight = 0;
    double mScale = 1.0;
    double mThickness = 0.0;
};

// Every primitive becomes one path, and every text one text element. Each answers false: drawing goes on. What has no
// meaning in a plan drawing (images, meshes) is left out.
class SvgDraw::Geometry : public KoGiWorldGeometry2
{
public:
    explicit Geometry(const SvgDraw& owner) : mOwner(owner) {}

    // Block references draw their blocks through a model transform; the stack holds the product of them all.
    void getModelToWorldTransform(KoGeMatrix3d& transform) const override { transform = mStack.back(); }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override
    {
        // Works on the caller's copy, so the stack itself keeps the forward transform.
        transform = mStack.back();
        (void)transform.invert();
    }
    // A plan is drawn from above: an entity's own plane counts only through the transforms of its references.
    bool pushModelTransform(const KoGeVector3d&) override
    {
        // The top is pushed again unchanged so that the popModelTransform belonging to this call
        // removes this entry and not the transform of an enclosing reference.
        mStack.push_back(mStack.back());
        return false;
    }
    bool pushModelTransform(const KoGeMatrix3d& transform) override
    {
        // The new transform stands on the right, so points pass through the inner reference first
        // and through the enclosing ones after it.
        mStack.push_back(mStack.back() * transform);
        return false;
    }
    bool popModelTransform() override
    {
        // The identity at the bottom is kept even if there are more pops than pushes, because the
        // drawing methods read mStack.back() without testing for an empty stack.
        if (mStack.size() > 1)
            mStack.pop_back();
        return false;
    }

    bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const override
    {
        // A circle is an arc of a full turn; the chord type only adds the closing command, which
        // has no length here because the arc ends where it starts.
        return circularArc(center, radius, normal, KoGeVector3d(1, 0, 0), 2 * kPi, kKoGiArcChord);
    }
    bool circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const override
    {
        KoGePoint3d center;
        double radius = 0;
        // Points in a straight line have no circle through them, so they are drawn as two segments
        // instead.
        if (!circumcircle(first, second, third, center, radius))
            return polyline3(first, second, third);
        // The points are in model coordinates, and so is the circle through them.
        return circle(center, radius, KoGeVector3d(0, 0, 1));
    }
    bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                     const KoGeVector3d& startVector, double sweep, KoGiArcType type) const override
    {
        // Seen from below, or through a mirroring reference, the arc turns the other way.
        const KoGeMatrix3d& m = mStack.back();
        // Each of the two conditions reverses the direction once, so an arc seen from below
        // through a mirroring reference turns counter-clockwise again.
        const double turn = (normal.z < 0 ? -1.0 : 1.0) * (m.isMirroring() ? -1.0 : 1.0);
        const KoGePoint3d c = m * center;
        const KoGeVector3d along = m * (startVector.length() > 0 ? startVector / startVector.length() : startVector);
        // The scale of the references is taken from what they do to a unit vector along the start
        // direction: at a scale of 2 the vector has length 2, and a radius of 0.5 becomes 1.
        // Normalizing the vector beforehand keeps its own length out of the radius.
        const double r = radius * along.length();
        const double start = std::atan2(along.y, along.x);
        drawArc(c, r, start, sweep * turn, type);
        return false;
    }
    bool circularArc(const KoGePoint3d& start, const KoGePoint3d& through, const KoGePoint3d& end,
                     KoGiArcType type) const override
    {
        // The points are moved to world coordinates before the circle is sought, so mirroring and
        // scale are already contained in them and need no correction as in the overload above.
        const KoGePoint3d first = mStack.back() * start, middle = mStack.back() * through, last = mStack.back() * end;
        KoGePoint3d center;
        double radius = 0;
        if (!circumcircle(first, middle, last, center, radius))
            return polyline3(first, middle, last);
        const double a0 = std::atan2(first.y - center.y, first.x - center.x);
        const double a2 = std::atan2(last.y - center.y, last.x - center.x);
        // The cross product of the two steps tells the direction of travel: positive for
        // counter-clockwise, negative for clockwise.
        const double turn = (middle.x - first.x) * (last.y - middle.y) - (middle.y - first.y) * (last.x - middle.x);
        double sweep = turn > 0 ? a2 - a0 : a0 - a2;
        // The angles from atan2 jump at half a turn, so the difference is brought into the
        // positive range first and signed afterwards. From (1,0) through (0,-1) to (-1,0), turn is
        // -2 and a0 - a2 is -pi; one full turn added gives pi, and the arc is drawn with a sweep
        // of -pi.
        while (sweep <= 0)
            sweep += 2 * kPi;
        drawArc(center, radius, a0, turn > 0 ? sweep : -sweep, type);
        return false;
    }
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d*, std::int64_t) const override
    {
        return path(count, points, false, false);
    }
    bool polygon(std::uint32_t count, const KoGePoint3d* points) const override
    {
        // Whether a polygon is filled depends on the fill type at this moment, so the entity has
        // to set it before drawing.
        return path(count, points, true, mOwner.mTraits->fillType() == kKoGiFillAlways);
    }
    bool mesh(std::uint32_t, std::uint32_t, const KoGePoint3d*, const KoGiEdgeData*, const KoGiFaceData*,
              const KoGiVertexData*) const override
    {
        return false;
    }
    // A triangle whose corners have colours of their own, cut into smaller ones, each in the colour between its
    // corners' colours at its middle, so that the picture follows the shade; false unless all three have colours.
    bool shade(const KoGePoint3d* vertices, std::uint32_t vertexCount, const std::int32_t* corners,
               const KoCmEntityColor* colors, bool filled) const
    {
        // The tests run before anything is added, so on false nothing has been drawn and shell can
        // still treat the triangle as an ordinary face.
        for (int k = 0; k < 3; ++k)
            if (corners[k] < 0 || static_cast<std::uint32_t>(corners[k]) >= vertexCount ||
                !colors[corners[k]].isByColor())
                return false;
        const KoGePoint3d p[3] = {mStack.back() * vertices[corners[0]], mStack.back() * vertices[corners[1]],
                                  mStack.back() * vertices[corners[2]]};
        const KoCmEntityColor c[3] = {colors[corners[0]], colors[corners[1]], colors[corners[2]]};
        // Eight cuts per edge give 64 small triangles, 36 standing like the large one and 28
        // upside down between them. Raising the number smooths the shade, but the count of paths
        // grows with its square.
        constexpr int kCuts = 8;
        // The point and colour at barycentric steps (i, j) of kCuts along the edges from corner 0.
        const auto at = [&](double i, double j) {
            const double u = i / kCuts, v = j / kCuts, w = 1 - u - v;
            return KoGePoint3d(w * p[0].x + u * p[1].x + v * p[2].x, w * p[0].y + u * p[1].y + v * p[2].y, 0);
        };
        const auto colorAt = [&](double i, double j) {
            const double u = i / kCuts, v = j / kCuts, w = 1 - u - v;
            // Adding 0.5 makes the conversion to an integer round to the nearest value instead of
            // cutting off.
            const auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t d) {
                return static_cast<std::uint8_t>(w * a + u * b + v * d + 0.5);
            };
            return KoCmEntityColor(mix(c[0].red(), c[1].red(), c[2].red()),
                                   mix(c[0].green(), c[1].green(), c[2].green()),
                                   mix(c[0].blue(), c[1].blue(), c[2].blue()));
        };
        // addPath takes its colour from the traits, so each piece sets its own there; the entity's
        // colour is saved here and put back after the last piece for whatever the entity draws
        // next.
        const KoCmEntityColor own = mOwner.mTraits->trueColor();
        const auto piece = [&](const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& d, double ci, double cj) {
            mOwner.mTraits->setTrueColor(colorAt(ci, cj));
            mOwner.addPath("M" + point(a) + " L" + point(b) + " L" + point(d) + " Z", {a, b, d}, filled);
        };
        for (int i = 0; i < kCuts; ++i)
            for (int j = 0; i + j < kCuts; ++j) {
                // The colour is taken at the centroid, a third of a step in from the corner. For i
                // and j of 0 that is u = v = 1/24 and w = 22/24, so the first piece has nearly the
                // colour of corner 0.
                piece(at(i, j), at(i + 1, j), at(i, j + 1), i + 1.0 / 3, j + 1.0 / 3);
                // The upside-down neighbour exists only where its far corner is still inside the
                // large triangle; in the last slot of each row that corner would lie beyond the
                // edge opposite corner 0.
                if (i + j + 1 < kCuts)
                    piece(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), i + 2.0 / 3, j + 2.0 / 3);
            }
        mOwner.mTraits->setTrueColor(own);
        return true;
    }
    // Each face is one path, its holes inside it; filled faces (solids, arrowheads, hatches) are filled even-odd.
    // Where the vertices have colours of their own (the pieces of a gradient), a face takes the mean of its
    // vertices' colours.
    bool shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
               const std::int32_t* faceList, const KoGiEdgeData*, const KoGiFaceData*,
               const KoGiVertexData* vertexData) const override
    {
        // The face list is a run of counts, each followed by that many vertex indices. A positive
        // count starts a face, and a negative one adds a hole to the face before it:
        // 4,0,1,2,3,-3,4,5,6 is a square with a triangular hole, written as one path with two
        // closed loops.
        const bool filled = mOwner.mTraits->fillType() == kKoGiFillAlways;
        const KoCmEntityColor* colors = vertexData ? vertexData->trueColors() : nullptr;
        std::string data;
        std::vector<KoGePoint3d> frame;
        // Sums of the channels over the coloured vertices of the face being gathered, holes
        // included; divided by their number when the face is written.
        double mean[3] = {0, 0, 0};
        int colored = 0;
        // Writes the gathered face and resets the state for the next one. With nothing gathered it
        // only resets, so calling it before the first face is harmless. The clear after the move
        // matters, because a moved-from string has no specified contents.
        auto flush = [&] {
            if (!data.empty()) {
                if (colored > 0) {
                    const KoCmEntityColor own = mOwner.mTraits->trueColor();
                    const auto channel = [&](int c) { return static_cast<std::uint8_t>(mean[c] / colored + 0.5); };
                    mOwner.mTraits->setTrueColor(KoCmEntityColor(channel(0), channel(1), channel(2)));
                    mOwner.addPath(std::move(data), frame, filled);
                    mOwner.mTraits->setTrueColor(own);
                } else {
                    mOwner.addPath(std::move(data), frame, filled);
                }
            }
            data.clear();
            frame.clear();
            mean[0] = mean[1] = mean[2] = 0;
            colored = 0;
        };
        for (std::uint32_t at = 0; at < faceListSize;) {
            const std::int32_t count = faceList[at++];
            const std::uint32_t n = static_cast<std::uint32_t>(count < 0 ? -count : count);
            // A count of zero, or one that reaches past the end of the list, ends the reading; the
            // face gathered so far is still written by the flush after the loop.
            if (n == 0 || n > faceListSize - at)
                break;
            // Only a positive count closes the previous face. Flushing on a negative one would
            // tear the hole from its face, and even-odd filling would then paint it over instead
            // of leaving it open.
            if (count > 0)
                flush();
            // The previous face has been flushed by now, so the shaded pieces are added after it
            // and the painting order is kept.
            if (count == 3 && colors && shade(vertices, vertexCount, faceList + at, colors, filled)) {
                at += n;
                continue;
            }
            bool first = true;
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::int32_t index = faceList[at + i];
                // An index outside the vertex array is left out and the loop goes on with the next
                // vertex; a loop left with no vertex at all writes neither a move nor a closing
                // command.
                if (index < 0 || static_cast<std::uint32_t>(index) >= vertexCount)
                    continue;
                const KoGePoint3d p = mStack.back() * vertices[index];
                if (colors && colors[index].isByColor()) {
                    mean[0] += colors[index].red(), mean[1] += colors[index].green(), mean[2] += colors[index].blue();
                    ++colored;
                }
                // The first valid vertex of a loop starts a new subpath, separated by a space if
                // the face already has one.
                data += (first ? (data.empty() ? "M" : " M") : " L") + point(p);
                frame.push_back(p);
                first = false;
            }
            if (!first)
                data += " Z";
            at += n;
        }
        flush();
        return false;
    }
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction, double height,
              double width, double oblique, const char16_t* message) const override
    {
        if (!message)
            return false;
        // No style is given here, so no length is measured: the zero makes drawText leave the
        // string at its natural length and estimate its box.
        drawText(position, normal, direction, svgText(message, -1, false), height, width, oblique, false, false, 0);
        return false;
    }
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
              const char16_t* message, std::int32_t length, bool raw, const KoGiTextStyle& style) const override
    {
        if (!message)
            return false;
        // The style measures the string in its own font, so that the picture's font takes the same length.
        const KoGePoint2d extents = style.extents(message, false, length, raw);
        drawText(position, normal, direction, svgText(message, length, raw), style.textSize(), style.xScale(),
                 style.obliquingAngle(), style.isBackward(), style.isUpsideDown(), extents.x);
        return false;
    }
    bool xline(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    bool ray(const KoGePoint3d&, const KoGePoint3d&) const override { return false; }
    // Declined: polylines then draw their segments through the primitives above.
    bool pline(const KoDbPolyline&, std::uint32_t, std::uint32_t) const override { return true; }
    bool draw(KoGiDrawable* drawable) const override
    {
        // Hands the drawable back to the owner, which saves and restores the attributes around it.
        // This is how the contents of a block reach the same geometry, under the transforms pushed
        // so far.
        if (drawable)
            mOwner.drawNested(*drawable);
        return false;
    }
    bool pushClipBoundary(KoGiClipBoundary*) override { return false; }
    void popClipBoundary() override {}
    void setExtents(const KoGePoint3d*) const override {}
    bool pushPositionTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
    bool pushScaleTransform(KoGiTransformBehavior, const KoGePoint2d&) override { return false; }
    bool pushOrientationTransform(KoGiTransformBehavior) override { return false; }
    bool popTransform() override { return false; }
    bool image(std::uint32_t, std::uint32_t, const std::uint32_t*, const KoGePoint3d&, const KoGeVector3d&,
               const KoGeVector3d&, std::uint32_t) const override
    {
        return false;
    }
    bool rowOfDots(std::uint32_t, const KoGePoint3d&, const KoGeVector3d&) const override { return false; }
    bool ellipticalArc(const KoGePoint3d&, const KoGeVector3d&, double, double, double, double, double,
                       KoGiArcType) const override
    {
        return false;
    }
    // Polygons filled in the current colour, the polygons of one outline in one path so that its holes stay open.
    bool polyPolygon(std::uint32_t polygonCount, const std::uint32_t* outlineCounts, const KoGePoint3d* points,
                     std::uint32_t pointCount, const std::uint32_t* counts) const override
    {
        // polygon runs over all the polygons and at over their points; both go on from one outline
        // to the next. at does not exceed pointCount, which keeps the unsigned subtraction below
        // from wrapping.
        std::uint32_t polygon = 0, at = 0;
        for (std::uint32_t outline = 0; polygon < polygonCount; ++outline) {
            // Without outline counts each polygon is an outline of its own. Counts of 2 and 1 put
            // the first two polygons into one path, the second as a hole in the first, and the
            // third into another. The minimum of one guarantees progress when a count is zero.
            const std::uint32_t grouped = outlineCounts ? std::max(outlineCounts[outline], 1u) : 1u;
            std::string data;
            std::vector<KoGePoint3d> frame;
            for (std::uint32_t k = 0; k < grouped && polygon < polygonCount; ++k, ++polygon) {
                const std::uint32_t n = counts[polygon];
                // When the counts ask for more points than there are, the outline being gathered
                // is dropped, while the outlines already added stay in the picture.
                if (n > pointCount - at)
                    return false;
                for (std::uint32_t i = 0; i < n; ++i) {
                    const KoGePoint3d p = mStack.back() * points[at + i];
                    data += (i == 0 ? (data.empty() ? "M" : " M") : " L") + point(p);
                    frame.push_back(p);
                }
                if (n > 0)
                    data += " Z";
                at += n;
            }
            if (!data.empty())
                mOwner.addPath(std::move(data), frame, true);
        }
        return false;
    }

private:
    // Text as an SVG text element whose matrix takes the glyphs from their baseline into the drawing: along the
    // direction by the width factor, up the text's own up, slanted by the oblique angle. The cap height of the
    // picture's sans-serif font is about 0.7 of its size; a length measured in the style's font stretches the string
    // to it.
    void drawText(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                  const std::string& text, double height, double widthFactor, double oblique, bool backward,
                  bool upsideDown, double length) const
    {
        // Writing the height test as a negation also turns away a height that is not a number. A
        // direction of zero length has to be refused before the division below.
        if (text.empty() || !(height > 0) || direction.length() == 0)
            return;
        const KoGeMatrix3d& m = mStack.back();
        const KoGeVector3d along = direction / direction.length();
        // The normal crossed with the baseline gives the text's up direction: normal (0,0,1) and
        // direction (1,0,0) give (0,1,0). A normal of zero length counts as pointing at the
        // viewer.
        KoGeVector3d up = (normal.length() > 0 ? normal / normal.length() : KoGeVector3d(0, 0, 1)).crossProduct(along);
        const KoGePoint3d origin = m * position;
        KoGeVector3d x = m * along, y = m * up;
        if (widthFactor <= 0)
            widthFactor = 1;
        // The width factor is built into the x axis of the matrix, so lengths along the text have
        // to be divided by it further down.
        x = x * widthFactor;
        if (backward)
            x = -x;
        if (upsideDown)
            y = -y;
        // SVG's glyphs grow downwards: its y goes down the text.
        const KoGeVector3d down = -(y + x / widthFactor * std::tan(oblique));
        // Scales the font so that capitals reach the wanted height: a height of 0.7 asks for a
        // font size of 1.
        const double size = height / 0.7;
        std::string element = "<text transform=\"matrix(" + number(x.x) + " " + number(x.y) + " " + number(down.x) +
                              " " + number(down.y) + " " + number(origin.x) + " " + number(origin.y) +
                              ")\" font-family=\"sans-serif\" font-size=\"" + number(size) + "\" fill=\"" +
                              mOwner.currentStroke() + "\" stroke=\"none\"";
        // textLength is measured before the matrix applies. A measured length of 6 with a width
        // factor of 2 is written as 3, which the matrix stretches to 6 again.
        if (length > 0)
            element += " textLength=\"" + number(length / widthFactor) + "\" lengthAdjust=\"spacingAndGlyphs\"";
        element += ">" + text + "</text>";
        // The frame takes the text's box, as long as the measured length or an estimate of it.
        const double run = length > 0 ? length / widthFactor : 0.6 * size * static_cast<double>(text.size());
        // The corners follow the turned, widened and possibly reversed axes, so backward text
        // extends the frame to the left of its origin. Without a measured length the run is 0.6 of
        // the font size for each byte of the text: four plain letters at height 0.7 give 2.4.
        const std::vector<KoGePoint3d> frame = {origin, origin + x * run, origin + y * height,
                                                origin + x * run + y * height};
        mOwner.addElement(std::move(element), frame);
    }
    static bool circumcircle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& center,
                             double& radius)
    {
        // Twice the cross product of the triangle's edges, which vanishes when the points lie in a
        // line or coincide. The tolerance keeps the divisions below from a near-zero denominator;
        // on false, center and radius are left as they were.
        const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
        if (std::fabs(d) < 1e-12)
            return false;
        const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
        center = KoGePoint3d((a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                             (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, 0);
        radius = std::hypot(a.x - center.x, a.y - center.y);
        return true;
    }
    void drawArc(const KoGePoint3d& center, double radius, double start, double sweep, KoGiArcType type) const
    {
        std::vector<KoGePoint3d> frame;
        std::string data = arcPath(center, radius, start, sweep, frame);
        // A sector is closed through the centre and a chord straight back to the start; a simple
        // arc stays open. Arcs are added unfilled whatever the fill type is.
        if (type == kKoGiArcSector)
            data += " L" + point(center) + " Z";
        else if (type == kKoGiArcChord)
            data += " Z";
        mOwner.addPath(data, frame, false);
    }
    // Three points of model coordinates in a row.
    bool polyline3(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c) const
    {
        const KoGePoint3d points[] = {a, b, c};
        return path(3, points, false, false);
    }

public:
    // Points in model coordinates, or in world coordinates where inWorld says so.
    bool path(std::uint32_t count, const KoGePoint3d* points, bool closed, bool filled, bool inWorld = false) const
    {
        // The path data begins with the first point, so an empty list has to leave before frame[0]
        // is read.
        if (count == 0)
            return false;
        std::vector<KoGePoint3d> frame;
        for (std::uint32_t i = 0; i < count; ++i)
            frame.push_back(inWorld ? points[i] : mStack.back() * points[i]);
        std::string data = "M" + point(frame[0]);
        for (std::uint32_t i = 1; i < count; ++i)
            data += " L" + point(frame[i]);
        mOwner.addPath(data + (closed ? " Z" : ""), frame, filled);
        return false;
    }

private:
    const SvgDraw& mOwner;
    // Products of the pushed transforms, with the current model-to-world matrix on top. It starts
    // with the identity and is not emptied, and the viewport geometry uses this same stack.
    std::vector<KoGeMatrix3d> mStack{KoGeMatrix3d::kIdentity};
};

// The plan seen from above: the camera looks down the z axis with y up, eye coordinates are world coordinates, and
// a pixel is as large as the deviation that the draw gives.
class SvgDraw::PlanViewport : public KoGiViewport
{
public:
    void getModelToEyeTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getEyeToModelTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getWorldToEyeTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    void getEyeToWorldTransform(KoGeMatrix3d& transform) const override { transform = KoGeMatrix3d::kIdentity; }
    bool isPerspective() const override { return false; }
    bool doPerspective(KoGePoint3d&) const override { return false; }
    bool doInversePerspective(KoGePoint3d&) const override { return false; }
    void getNumPixelsInUnitSquare(const KoGePoint3d&, KoGePoint2d& pixelArea, bool) const override
    {
        // A hundred pixels along each axis of a unit square make a pixel 0.01 drawing units wide,
        // wherever the point lies.
        pixelArea = KoGePoint2d(100, 100);
    }
    void getCameraLocation(KoGePoint3d& location) const override { location = KoGePoint3d(0, 0, 1); }
    void getCameraTarget(KoGePoint3d& target) const override { target = KoGePoint3d(0, 0, 0); }
    void getCameraUpVector(KoGeVector3d& upVector) const override { upVector = KoGeVector3d(0, 1, 0); }
    bool getFrontAndBackClipValues(bool& clipFront, bool& clipBack, double&, double&) const override
    {
        // Neither clipping plane is in force, so the two distances are left unset.
        clipFront = clipBack = false;
        return false;
    }
    KoDbObjectId viewportObjectId() const override { return KoDbObjectId::kNull; }
    std::int32_t windowId() const override { return 0; }
    void getViewportDcCorners(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight) const override
    {
        lowerLeft = KoGePoint2d(0, 0);
        upperRight = KoGePoint2d(1000, 1000);
    }
    double linetypeScaleMultiplier() const override { return 1.0; }
};

// What depends on the view (solids and traces, whose filling follows it) draws through the same primitives as the
// world draw. Device coordinates have no meaning in a picture without pixels, and are left out.
class SvgDraw::ViewportGeometry : public KoGiViewportGeometry2
{
public:
    explicit ViewportGeometry(Geometry& world) : mWorld(world) {}

    void getModelToWorldTransform(KoGeMatrix3d& transform) const override
    {
        mWorld.getModelToWorldTransform(transform);
    }
    void getWorldToModelTransform(KoGeMatrix3d& transform) const override
    {
        mWorld.getWorldToModelTransform(transform);
    }
    bool pushModelTransform(const KoGeVector3d& normal) override { return mWorld.pushModelTransform(normal); }
    bool pushModelTransform(const KoGeMatrix3d& transform) override { return mWorld.pushModelTransform(transform); }
    bool popModelTransform() override { return mWorld.popModelTransform(); }
    bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const override
    {
        return mWorld.circle(center, radius, normal);
    }
    bool circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const override
    {
        return mWorld.circle(first, second, third);
    }
    bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                     const KoGeVector3d& startVector, double sweep, KoGiArcType type) const override
    {
        return mWorld.circularArc(center, radius, normal, startVector, sweep, type);
    }
    bool circularArc(const KoGePoint3d& start, const KoGePoint3d& through, const KoGePoint3d& end,
                     KoGiArcType type) const override
    {
        return mWorld.circularArc(start, through, end, type);
    }
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,
                  std::int64_t marker) const override
    {
        return mWorld.polyline(count, points, normal, marker);
    }
    bool polygon(std::uint32_t count, const KoGePoint3d* points) const override
    {
        return mWorld.polygon(count, points);
    }
    bool ellipticalArc(const KoGePoint3d& center, const KoGeVector3d& normal, double majorAxisLength,
                       double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                       KoGiArcType arcType) const override
    {
        return mWorld.ellipticalArc(center, normal, majorAxisLength, minorAxisLength, startAngle, endAngle, tiltAngle,
                                    arcType);
    }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices, const KoGiEdgeData* edges,
              const KoGiFaceData* faces, const KoGiVertexData* vertexData) const override
    {
        return mWorld.mesh(rows, columns, vertices, edges, faces, vertexData);
    }
    bool shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
               const std::int32_t* faceList, const KoGiEdgeData* edges, const KoGiFaceData* faces,
               const KoGiVertexData* vertexData) const override
    {
        return mWorld.shell(vertexCount, vertices, faceListSize, faceList, edges, faces, vertexData);
    }
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction, double height,
              double width, double oblique, const char16_t* message) const override
    {
        return mWorld.text(position, normal, direction, height, width, oblique, message);
    }
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
              const char16_t* message, std::int32_t length, bool raw, const KoGiTextStyle& style) const override
    {
        return mWorld.text(position, normal, direction, message, length, raw, style);
    }
    bool xline(const KoGePoint3d& first, const KoGePoint3d& second) const override
    {
        return mWorld.xline(first, second);
    }
    bool ray(const KoGePoint3d& base, const KoGePoint3d& through) const override { return mWorld.ray(base, through); }
    bool pline(const KoDbPolyline& polyline, std::uint32_t from, std::uint32_t count) const override
    {
        return mWorld.pline(polyline, from, count);
    }
    bool draw(KoGiDrawable* drawable) const override { return mWorld.draw(drawable); }
    bool pushClipBoundary(KoGiClipBoundary* boundary) override { return mWorld.pushClipBoundary(boundary); }
    void popClipBoundary() override { mWorld.popClipBoundary(); }
    bool polygonEye(std::uint32_t count, const KoGePoint3d* points) const override
    {
        // Eye coordinates equal world coordinates in PlanViewport, so the points skip the model
        // transforms; sending them through the stack would apply the references a second time. The
        // polygon is drawn as an outline.
        return mWorld.path(count, points, true, false, true);
    }
    bool polylineEye(std::uint32_t count, const KoGePoint3d* points) const override
    {
        return mWorld.path(count, points, false, false, true);
    }
    bool polygonDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
    bool polylineDc(std::uint32_t, const KoGePoint3d*) const override { return false; }
    bool pushPositionTransform(KoGiTransformBehavior behavior, const KoGePoint2d& offset) override
    {
        return mWorld.pushPositionTransform(behavior, offset);
    }
    bool pushScaleTransform(KoGiTransformBehavior behavior, const KoGePoint2d& extents) override
    {
        return mWorld.pushScaleTransform(behavior, extents);
    }
    bool pushOrientationTransform(KoGiTransformBehavior behavior) override
    {
        return mWorld.pushOrientationTransform(behavior);
    }
    bool popTransform() override { return mWorld.popTransform(); }

private:
    // Held by reference so that a transform pushed through either interface is seen by both; this
    // object keeps no drawing state of its own.
    Geometry& mWorld;
};

// Tells entities which drawing they are drawn for and whether they are drawn inside a block, where an attribute
// definition shows nothing unless it is constant.
class SvgDraw::Context : public KoGiContext
{
public:
    Context(const SvgDraw& owner) : mOwner(owner) {}
    KoDbDatabase* database() const override { return &mOwner.mDatabase; }
    bool isPlotGeneration() const override { return false; }
    bool isPsOut() const override { return false; }
    bool isBoundaryClipping() const override { return false; }
    // The count is raised by drawNested around each drawable of a block, so the answer is right at
    // any depth of nesting.
    bool isNesting() const override { return mOwner.mNesting > 0; }

private:
    const SvgDraw& mOwner;
};

// The draw handed to entities whose worldDraw asks for a drawing per viewport. It takes traits,
// context, regeneration type and deviation from the owner, so an entity looks the same whichever
// way it is drawn.
class SvgDraw::PlanDraw : public KoGiViewportDraw
{
public:
    PlanDraw(SvgDraw& owner, Geometry& world) : mOwner(owner), mGeometry(world) {}

    KoGiSubEntityTraits& subEntityTraits() const override { return mOwner.subEntityTraits(); }
    KoRxObject* rawGeometry() const override { return nullptr; }
    KoGiContext* context() override { return mOwner.mContext.get(); }
    bool regenAbort() const override { return false; }
    KoGiRegenType regenType() const override { return mOwner.regenType(); }
    bool isDragging() const override { return false; }
    std::uint32_t numberOfIsolines() const override { return mOwner.numberOfIsolines(); }
    double deviation(KoGiDeviationType type, const KoGePoint3d& at) const override
    {
        return mOwner.deviation(type, at);
    }
    KoGiViewport& viewport() const override { return mViewport; }
    KoGiViewportGeometry& geometry() const override { return mGeometry; }
    std::uint32_t sequenceNumber() const override { return 0; }
    bool isValidId(std::uint64_t) const override { return true; }
    KoDbObjectId viewportObjectId() const override { return KoDbObjectId::kNull; }

private:
    SvgDraw& mOwner;
    // Mutable because the const accessors above have to return references through which the caller
    // may change the object.
    mutable PlanViewport mViewport;
    mutable ViewportGeometry mGeometry;
};

// The helpers keep references to this object or to *mGeometry. PlanDraw dereferences mGeometry
// while it is being built, so the class must declare mGeometry before mPlanDraw: members are
// initialized in the order of their declaration, not in that of this list.
SvgDraw::SvgDraw(KoDbDatabase& database)
    : mDatabase(database), mContext(std::make_unique<Context>(*this)), mGeometry(std::make_unique<Geometry>(*this)),
      mTraits(std::make_unique<Traits>()), mPlanDraw(std::make_unique<PlanDraw>(*this, *mGeometry))
{}

SvgDraw::~SvgDraw() = default;

KoGiContext* SvgDraw::context()
{
    return mContext.get();
}

KoGiSubEntityTraits& SvgDraw::subEntityTraits() const
{
    return *mTraits;
}

KoGiWorldGeometry& SvgDraw::geometry() const
{
    return *mGeometry;
}

// Draws one entity of the top level and tells whether it was visible. The result does not say
// whether any geometry came out of it.
bool SvgDraw::drawEntity(KoDbEntity& entity)
{
    // setAttributes fills the traits with the entity's colour, layer and linetype, so it has to
    // run before any drawing; its flags also tell whether the entity is hidden.
    if (entity.setAttributes(mTraits.get()) & kKoGiDrawableIsInvisible)
        return false;
    // A false answer from worldDraw means that the entity's look depends on the view, so it is
    // asked again with the plan's viewport.
    if (!entity.worldDraw(this))
        entity.viewportDraw(mPlanDraw.get());
    return true;
}

// An entity of a block takes the colour and linetype of the reference where it says "by block".
void SvgDraw::drawNested(KoGiDrawable& drawable) const
{
    // At this point the traits still describe the block reference. They are saved before the
    // drawable overwrites them, and the reference's colour becomes what "by block" means inside.
    const KoCmEntityColor outerColor = mTraits->trueColor();
    const KoDbObjectId outerLayer = mTraits->layerId(), outerLinetype = mTraits->lineTypeId();
    const double outerScale = mTraits->lineTypeScale();
    const KoCmEntityColor outerBlockColor = mTraits->setBlockColor(outerColor);
    if (!(drawable.setAttributes(mTraits.get()) & kKoGiDrawableIsInvisible)) {
        // Colours by block are resolved in the traits' setters, but linetypes are stored as plain
        // ids, so the replacement is made here, after setAttributes and before drawing.
        if (mTraits->lineTypeId() == mDatabase.byBlockLinetype())
            mTraits->setLineType(outerLinetype);
        SvgDraw* self = const_cast<SvgDraw*>(this);
        // Raised only while the drawable draws, and lowered again so that the next entity of the
        // top level is not taken for part of a block.
        ++mNesting;
        if (!drawable.worldDraw(self))
            drawable.viewportDraw(self->mPlanDraw.get());
        --mNesting;
    }
    (void)mTraits->setBlockColor(outerBlockColor);
    // Restored for an invisible drawable too, since its setAttributes has already written to the
    // traits.
    mTraits->setTrueColor(outerColor);
    mTraits->setLayer(outerLayer);
    mTraits->setLineType(outerLinetype);
    mTraits->setLineTypeScale(outerScale);
}

std::string SvgDraw::currentStroke() const
{
    // Colours other than "by layer" are complete in the traits; for the rest the layer is opened
    // and its own true colour or index decides. A layer that cannot be opened gives black.
    const KoCmEntityColor color = mTraits->trueColor();
    if (!color.isByLayer())
        return strokeOf(color);
    KoDbObjectPointer<KoDbLayerTableRecord> layer(mTraits->layerId(), KoDb::kForRead);
    if (layer.status() != Tarn::eOk)
        return "#000000";
    const KoCmColor own = layer->color();
    if (own.isByColor())
        return hex((std::uint32_t(own.red()) << 16) | (std::uint32_t(own.green()) << 8) | own.blue());
    return strokeOfIndex(own.colorIndex());
}

// The linetype's pattern as an SVG dash list in drawing units: dashes and gaps by their lengths, dots as short
// dashes. Shapes and texts in a pattern are not drawn.
std::string SvgDraw::currentDashes() const
{
    // Starts with the entity's linetype and moves on to that of its layer if the name is ByLayer.
    // An empty result means a solid line, which is also the answer when a record cannot be opened.
    KoDbObjectId id = mTraits->lineTypeId();
    {
        KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
        if (linetype.status() != Tarn::eOk)
            return {};
        const char16_t* name = nullptr;
        if (linetype->getName(name) == Tarn::eOk && sameName(name, u"ByLayer")) {
            KoDbObjectPointer<KoDbLayerTableRecord> layer(mTraits->layerId(), KoDb::kForRead);
            if (layer.status() != Tarn::eOk)
                return {};
            id = layer->linetypeObjectId();
        }
    }
    KoDbObjectPointer<KoDbLinetypeTableRecord> linetype(id, KoDb::kForRead);
    // A dashed pattern needs at least one dash and one gap, so fewer than two elements are drawn
    // solid.
    if (linetype.status() != Tarn::eOk || linetype->numDashes() < 2)
        return {};
    // The entity's own scale and the drawing's global one multiply: 0.5 and 2 leave a pattern at
    // its defined size.
    const double scale = mTraits->lineTypeScale() * mDatabase.ltscale();
    std::string dashes;
    bool dash = true; // SVG lists alternate, starting with a dash
    for (int i = 0; i < linetype->numDashes(); ++i) {
        const double length = linetype->dashLengthAt(i);
        // When two elements of the same kind follow each other, a zero of the other kind is put
        // between them to keep the alternation. The pattern 0.5, 0.25, -0.1 becomes "0.5 0 0.25
        // 0.1", and a pattern that starts with a gap gets a leading zero.
        if ((length >= 0) != dash)
            dashes += "0 ";
        // The minimum gives a dot, whose length is 0, a visible dash of 0.02 before scaling.
        dashes += number(std::max(std::fabs(length), 0.02) * scale) + " ";
        dash = length < 0;
    }
    // SVG repeats a list of odd length, which would swap dashes and gaps on every second pass. A
    // pattern that ends with a dash gets a zero gap to make the number even.
    if (!dash)
        dashes += "0";
    return dashes;
}

void SvgDraw::addPath(std::string data, const std::vector<KoGePoint3d>& frame, bool filled) const
{
    // The frame holds the points that bound the shape in world coordinates, which need not be the
    // points of the path: arcs also add their extremes.
    for (const KoGePoint3d& p : frame) {
        mLow[0] = std::min(mLow[0], p.x), mLow[1] = std::min(mLow[1], p.y);
        mHigh[0] = std::max(mHigh[0], p.x), mHigh[1] = std::max(mHigh[1], p.y);
    }
    // Stroke and dashes are fixed as text now, so later changes to the traits do not reach paths
    // already added.
    mPaths.push_back({std::move(data), currentStroke(), currentDashes(), filled, {}});
}

void SvgDraw::addElement(std::string element, const std::vector<KoGePoint3d>& frame) const
{
    for (const KoGePoint3d& p : frame) {
        mLow[0] = std::min(mLow[0], p.x), mLow[1] = std::min(mLow[1], p.y);
        mHigh[0] = std::max(mHigh[0], p.x), mHigh[1] = std::max(mHigh[1], p.y);
    }
    // An element arrives complete with its colour, so the other members stay empty; svg()
    // recognizes it by its element text being non-empty.
    mPaths.push_back({{}, {}, {}, false, std::move(element)});
}

std::string SvgDraw::svg(const std::string& title) const
{
    // Works on copies, so the collected frame is untouched and more entities may be drawn after a
    // call.
    double low[2] = {mLow[0], mLow[1]}, high[2] = {mHigh[0], mHigh[1]};
    if (mPaths.empty())
        low[0] = low[1] = 0, high[0] = high[1] = 1;
    // The lower bound keeps the divisions and the line width above zero when the drawing is a
    // single point.
    const double size = std::max({high[0] - low[0], high[1] - low[1], 1e-6});
    const double margin = size * 0.04;
    const double width = high[0] - low[0] + 2 * margin, height = high[1] - low[1] + 2 * margin;
    // The longer side becomes 1000 pixels. A drawing of 10 by 7 gets a margin of 0.4 and a view of
    // 10.8 by 7.8, shown at 1000 by 722.2222 pixels.
    const double pixels = 1000.0 / std::max(width, height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(width * pixels) + "\" height=\"" + number(height * pixels) + "\" viewBox=\"" +
                      number(low[0] - margin) + " " + number(-high[1] - margin) + " " + number(width) + " " +
                      number(height) + "\">\n<title>" + title + "</title>\n";
    // The background lies outside the flipped group, so like the view box it starts at the negated
    // upper edge: for y from 0 to 7 and a margin of 0.4 that is -7.4.
    out += "<rect x=\"" + number(low[0] - margin) + "\" y=\"" + number(-high[1] - margin) + "\" width=\"" +
           number(width) + "\" height=\"" + number(height) + "\" fill=\"#ffffff\"/>\n";
    // Drawing units grow upwards, SVG units downwards.
    out += "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-width=\"" + number(size / 500) +
           "\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
    // Written in the order of drawing, which is also the painting order in SVG: later shapes cover
    // earlier ones.
    for (const Path& path : mPaths) {
        if (!path.element.empty()) {
            out += path.element + "\n";
            continue;
        }
        out += "<path d=\"" + path.data + "\" stroke=\"" + path.stroke + "\"";
        // Overrides the group's fill of none. The even-odd rule leaves holes open whichever way
        // their loops turn.
        if (path.filled)
            out += " fill=\"" + path.stroke + "\" fill-rule=\"evenodd\"";
        if (!path.dashes.empty())
            out += " stroke-dasharray=\"" + path.dashes + "\"";
        out += "/>\n";
    }
    return out + "</g>\n</svg>\n";
}

} // namespace floorplan
