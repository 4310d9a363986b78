#include "fonts/shape_interpreter.h"
#include "foundation/basics/thread_own.h"

#include "fonts/font_resolution.h"

#include "fonts/messages.h"
#include "fonts/shape_store.h"
#include "fonts/unicode_font.h"
#include "geometry/legacy/shape_context.h"
#include "runtime/host/fatal.h"

#include <kodb/database/header/header.h>
#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kodb {

namespace {

constexpr double kPi = std::numbers::pi;

constexpr double kBaseDirections[16][2] = {
    {1, 0},  {1, 0.5},   {1, 1},   {0.5, 1},   {0, 1},  {-0.5, 1}, {-1, 1}, {-1, 0.5},
    {-1, 0}, {-1, -0.5}, {-1, -1}, {-0.5, -1}, {0, -1}, {0.5, -1}, {1, -1}, {1, -0.5},
};

/// The commands of a shape definition. A definition is a stream of bytes: a byte of 16 or more is a vector, its high
/// nibble the length in units and its low nibble one of the sixteen directions of kBaseDirections; the bytes 0 to
/// 15 are commands, some followed by operand bytes (signed where they are displacements).
enum ShapeOpcode : int {
    kEndOfShape = 0,     // the end of the definition
    kPenDown = 1,        // draw while moving
    kPenUp = 2,          // move without drawing
    kDivideScale = 3,    // one byte: divide the vector length by it
    kMultiplyScale = 4,  // one byte: multiply the vector length by it
    kPushPosition = 5,   // keep the current position, four deep
    kPopPosition = 6,    // go back to the position kept last
    kSubshape = 7,       // a shape of the same font by its code (two bytes in a unicode font); 0 an extended one
    kDisplacement = 8,   // two signed bytes: one move by x and y
    kDisplacements = 9,  // pairs of signed bytes up to (0,0)
    kOctantArc = 10,     // a radius byte and an octant byte
    kFractionalArc = 11, // five bytes: start and end offsets, a 16-bit radius and an octant byte
    kBulgeArc = 12,      // x, y and bulge, signed bytes
    kBulgeArcs = 13,     // such arcs up to (0,0)
    kVerticalOnly = 14,  // the next command is done only in vertical text
    kReservedCode = 15,  // no meaning: a shape that holds it fails
};

/// Sends what is drawn to a world draw's geometry.
class WorldDrawOutput final : public ShapeOutput
{
public:
    KoGiWorldDraw* draw = nullptr;

    void line(const KoGePoint3d& from, const KoGePoint3d& to) override
    {
        const KoGePoint3d points[2] = {from, to};
        (void)draw->geometry().polyline(2, points);
    }
    void circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) override
    {
        (void)draw->geometry().circle(center, radius, normal);
    }
    void arc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal, const KoGeVector3d& startVector,
             double sweep) override
    {
        (void)draw->geometry().circularArc(center, radius, normal, startVector, sweep, kKoGiArcSimple);
    }
};

/// The interpreter's state: one for each thread, as the current fonts are.
struct Interpreter
{
    bool penDown = true;
    bool skip = false;
    KoGePoint3d stack[4];
    int depth = 0;
    double vectorScale = 1.0;
    double textScale = 1.0;
    bool boxMode = false;
    double boxX = 1.0;
    double boxY = 1.0;
    int subshapeDepth = 0;
    // The bytes that the character being drawn has read, its own and its subshapes', and whether it has read
    // all that it may.
    std::uint32_t bytesRead = 0;
    bool bytesSpent = false;
    std::int32_t sizeMode = 0;
    double minX = 1e10, minY = 1e10, maxX = -1e10, maxY = -1e10;
    KoGeVector3d directions[16];
    KoGePoint3d current;
    KoGePoint3d next;
    KoGePoint3d characterStart;
    std::int32_t* trackingCounter = nullptr;
    KoGeMatrix3d transform;
    KoGeMatrix3d inverse;
    KoGeVector3d normal{0, 0, 1};
    WorldDrawOutput worldOutput;
    ShapeOutput* output = nullptr; // the receiver set by the caller, else the world draw when there is one
    std::uint16_t shapeCode = 0;   // the shape being drawn, for the messages
    bool unicodeGlyph = false;     // the bytes are a unicode font's glyph: code 7 names a 16-bit code
    bool active = false;           // between shpset and shpunset

    ShapeOutput* sink()
    {
        if (output)
            return output;
        return worldOutput.draw ? &worldOutput : nullptr;
    }
};

// Thread rule for this file: each thread's own, as the text engine's state is (fonts/shape_store.h).
Interpreter& state()
{
    return ThreadOwn<Interpreter>::get();
}

void resetExtents()
{
    Interpreter& s = state();
    s.minX = s.minY = 1e10;
    s.maxX = s.maxY = -1e10;
}

void mergeExtents(const KoGePoint3d& p)
{
    Interpreter& s = state();
    s.minX = std::min(s.minX, p.x);
    s.minY = std::min(s.minY, p.y);
    s.maxX = std::max(s.maxX, p.x);
    s.maxY = std::max(s.maxY, p.y);
}

KoGePoint3d toDrawing(const KoGePoint3d& shapePoint)
{
    KoGePoint3d p = shapePoint;
    return p.transformBy(state().transform);
}

KoGeVector3d toDrawing(const KoGeVector3d& shapeVector)
{
    KoGeVector3d v = shapeVector;
    return v.transformBy(state().transform);
}

KoGePoint3d toShape(const KoGePoint3d& drawingPoint)
{
    KoGePoint3d p = drawingPoint;
    return p.transformBy(state().inverse);
}

/// Moves the pen to the next position, drawing or measuring the segment when the pen is down.
void drawOrMove(bool update)
{
    Interpreter& s = state();
    if (s.skip)
        return;
    const bool bigFontBefore = bfResident();
    if (s.penDown || s.sizeMode == 2) {
        if (s.sizeMode == 0) {
            if (ShapeOutput* out = s.sink())
                out->line(s.current, s.next);
        } else {
            mergeExtents(s.current);
            mergeExtents(s.next);
        }
    }
    if (update)
        s.current = s.next;
    // A receiver that unloaded the big font while drawing gets the current style's fonts back.
    if (bigFontBefore && !bfResident() && cachedStyleIndex() >= 0)
        (void)getts(cachedStyleIndex(), cachedStyleDatabase());
}

/// Merges the four bound points of an arc or circle as two segments.
void mergeBoundPoints(const KoGePoint3d (&points)[4])
{
    for (const KoGePoint3d& p : points)
        mergeExtents(toDrawing(p));
}

void mergeSquare(const KoGePoint3d& c, double r)
{
    const KoGePoint3d corners[4] = {
        {c.x - r, c.y - r, 0}, {c.x + r, c.y - r, 0}, {c.x + r, c.y + r, 0}, {c.x - r, c.y + r, 0}};
    mergeBoundPoints(corners);
}

/// Moves the pen by an offset already in drawing space.
void moveBy(const KoGeVector3d& offset)
{
    Interpreter& s = state();
    s.next = s.current + offset;
    drawOrMove(true);
}

void displaceBox(std::int32_t dx, std::int32_t dy)
{
    Interpreter& s = state();
    if (dy == 0)
        moveBy(s.directions[0] * (dx * s.boxX));
    else if (dx == 0)
        moveBy(s.directions[4] * (dy * s.boxY));
    else
        moveBy(toDrawing(KoGeVector3d(dx * s.boxX, dy * s.boxY, 0)));
}

/// A displacement vector of codes 8 and 9, also with the diagonal shortcut.
void displace(std::int32_t dx, std::int32_t dy)
{
    Interpreter& s = state();
    if (s.boxMode) {
        displaceBox(dx, dy);
        return;
    }
    if (dx != 0 && dy != 0 && std::abs(dx) == std::abs(dy)) {
        const int direction = dx > 0 ? (dy > 0 ? 2 : 14) : (dy > 0 ? 6 : 10);
        moveBy(s.directions[direction] * (std::abs(dx) * s.vectorScale));
        return;
    }
    shpDisplace(dx, dy);
}

/// Builds a bulge arc from the current position to the displacement; a bulge near 0 is a plain displacement.
/// The bulge byte b (-127..127) stands for b / 127, the tangent of a quarter of the arc's sweep, its sign the turn:
/// positive counter-clockwise. The centre lies on the chord's perpendicular bisector, at (1/bulge - bulge) / 2 of
/// the chord's half length from its middle, which is where the sweep's half angle puts it; the radius follows.
/// The displacement is scaled before the arc is built: under a box scale (unequal in x and y) the arc is still a
/// circle's, on the scaled chord.
void bulgeArc(std::int32_t dx, std::int32_t dy, std::int32_t bulgeByte)
{
    Interpreter& s = state();
    const double bulge = bulgeByte / 127.0;
    if (std::fabs(bulge) < 1e-6) {
        displace(dx, dy);
        return;
    }
    const double sx = s.boxMode ? s.boxX : s.vectorScale;
    const double sy = s.boxMode ? s.boxY : s.vectorScale;
    const KoGePoint3d p0 = toShape(s.current);
    const KoGePoint3d p1(p0.x + dx * sx, p0.y + dy * sy, p0.z);
    const double k = (1.0 / bulge - bulge) / 2.0;
    const KoGePoint3d q((p0.x + p1.x - (p1.y - p0.y) * k) / 2.0, (p0.y + p1.y + (p1.x - p0.x) * k) / 2.0, p0.z);
    const double radius = std::hypot(p0.x - q.x, p0.y - q.y);
    const double a0 = std::atan2(p0.y - q.y, p0.x - q.x);
    const double a1 = std::atan2(p1.y - q.y, p1.x - q.x);
    if (!s.skip) {
        if (bulge > 0)
            shpArc(q, radius, a0, a1);
        else
            shpArc(q, radius, a1, a0);
        s.current = toDrawing(p1);
    }
}

/// Code 11: an arc that need not start or end on an octant boundary. Its bytes: the start offset and the end
/// offset in 256ths of an octant (45 degrees, rounded to whole degrees as the fonts were made), the radius in two
/// bytes (high first), and the octant byte of code 10: the turn in bit 7, the starting octant in bits 4..6 and the
/// octants spanned in bits 0..2 (0 for all eight). The start lies offset into the starting octant; the end lies
/// offset into the last octant spanned, which an end offset of 0 moves on by one, as an end on a boundary is the
/// start of the next octant. Offsets run with the turn, so a clockwise arc takes them negative. The centre is found
/// back from the current position along the start angle, and the pen ends at the arc's end.
void fractionalArc(const std::uint8_t (&b)[5])
{
    Interpreter& s = state();
    auto degrees = [](std::uint8_t offset) { return std::floor(offset * 45.0 / 256.0 + 0.5) * kPi / 180.0; };
    double startOffset = degrees(b[0]);
    double endOffset = degrees(b[1]);
    const double radius = (b[2] * 256 + b[3]) * s.vectorScale;
    const bool clockwise = (b[4] & 0x80) != 0;
    const int start = (b[4] >> 4) & 7;
    int count = b[4] & 7;
    if (count == 0)
        count = 8;
    const int span = count - 1 + (b[1] == 0 ? 1 : 0);
    const int end = ((clockwise ? start - span : start + span) % 8 + 8) % 8;
    if (clockwise) {
        startOffset = -startOffset;
        endOffset = -endOffset;
    }
    const double a0 = start * kPi / 4 + startOffset;
    const double a1 = end * kPi / 4 + endOffset;
    const KoGePoint3d p = toShape(s.current);
    const KoGePoint3d q(p.x - radius * std::cos(a0), p.y - radius * std::sin(a0), p.z);
    const KoGePoint3d endPoint(q.x + radius * std::cos(a1), q.y + radius * std::sin(a1), p.z);
    if (s.skip)
        return;
    if (clockwise)
        shpArc(q, radius, a1, a0);
    else
        shpArc(q, radius, a0, a1);
    s.current = toDrawing(endPoint);
}

/// Reads the bytes of one definition through a small buffer, from the stream the lookup positioned. Every byte
/// taken counts against what the character being drawn may read.
class ByteReader
{
public:
    explicit ByteReader(ShapeStream& stream) : mStream(stream) {}

    /// The next byte, or -1 at the end of the stream or once the character has read all that it may.
    int next()
    {
        Interpreter& s = state();
        if (s.bytesRead >= kMaxCharacterBytes) {
            s.bytesSpent = true;
            return -1;
        }
        ++s.bytesRead;
        if (mLeft == 0) {
            mLeft = mStream.read(mBuffer, sizeof mBuffer);
            mAt = 0;
            if (mLeft == 0)
                return -1;
        }
        --mLeft;
        return mBuffer[mAt++];
    }
    /// The next byte as a signed operand; false at the end of the stream (a byte of 255 is the operand -1).
    bool nextSigned(int& value)
    {
        const int b = next();
        if (b < 0)
            return false;
        value = static_cast<std::int8_t>(b);
        return true;
    }
    std::uint64_t logicalPosition() const { return mStream.position() - mLeft; }
    bool seek(std::uint64_t position)
    {
        mLeft = 0;
        return mStream.seek(position);
    }

private:
    ShapeStream& mStream;
    std::uint8_t mBuffer[32] = {};
    std::size_t mLeft = 0;
    std::size_t mAt = 0;
};

constexpr int kEndOfStream = -1;

bool failUnknown(int code)
{
    Interpreter& s = state();
    // The bytes ran out because the character read all it may: shdraw tells that once, for the character.
    if (s.bytesSpent)
        return false;
    if (s.unicodeGlyph)
        printMessage(msg::glyphUnknownCode, code);
    else
        printMessage(msg::shapeUnknownCode, code, static_cast<int>(s.shapeCode));
    return false;
}

bool drawSubshape(ByteReader& in, std::uint16_t code);
bool drawExtendedSubshape(ByteReader& in);

// The steps of interpret, one for each kind of command. Each reads its operands, also when the command is skipped,
// and answers false when the shape fails (after its message); interpret then ends the skip of a skipped command.

// Codes 3 and 4: the vector length, and the scale of a text font drawn as a subshape, divided or multiplied by the
// operand byte.
bool scaleCommand(ByteReader& in, int b, std::uint16_t code, bool skipping)
{
    Interpreter& s = state();
    const int n = in.next();
    if (n < 0)
        return failUnknown(kEndOfStream);
    if (skipping)
        return true;
    if (b == kDivideScale && n == 0) {
        printMessage(msg::shapeZeroDivisor, static_cast<int>(code));
        return false;
    }
    if (b == kDivideScale) {
        s.vectorScale /= n;
        s.textScale /= n;
    } else {
        s.vectorScale *= n;
        s.textScale *= n;
    }
    if (ufResident() && shld().textFont.font)
        shld().textFont.font->setTextScale(s.textScale);
    return true;
}

// Codes 5 and 6: the current position kept on a stack four deep, and taken back.
bool positionCommand(int b, std::uint16_t code, bool skipping)
{
    Interpreter& s = state();
    if (skipping)
        return true;
    // A unicode font's character reports a push or pop that its stack cannot take and goes on without it; a
    // shape fails there.
    if (b == kPushPosition) {
        if (s.depth >= 4) {
            if (s.unicodeGlyph) {
                printMessage(msg::glyphStackOverflow);
                return true;
            }
            printMessage(msg::shapeStackFault, messageText(msg::shapeStackOverflowText), static_cast<int>(code));
            return false;
        }
        s.stack[s.depth++] = s.current;
        return true;
    }
    if (s.depth == 0) {
        if (s.unicodeGlyph) {
            printMessage(msg::glyphStackUnderflow);
            return true;
        }
        printMessage(msg::shapeStackFault, messageText(msg::shapeStackUnderflowText), static_cast<int>(code));
        return false;
    }
    s.current = s.stack[--s.depth];
    return true;
}

// Code 7: a subshape by its code, a 16-bit one in a unicode glyph; 0 introduces an extended subshape with six
// bytes of its own. A shape that calls itself fails.
bool subshapeCommand(ByteReader& in, std::uint16_t code, bool skipping)
{
    Interpreter& s = state();
    int sub = in.next();
    if (sub < 0)
        return failUnknown(kEndOfStream);
    if (s.unicodeGlyph) {
        const int low = in.next();
        if (low < 0)
            return failUnknown(kEndOfStream);
        sub = (sub << 8) | low;
        return skipping || drawSubshape(in, static_cast<std::uint16_t>(sub));
    }
    if (sub == 0) {
        if (skipping) {
            for (int i = 0; i < 6; ++i)
                if (in.next() < 0)
                    return failUnknown(kEndOfStream);
            return true;
        }
        return drawExtendedSubshape(in);
    }
    if (sub == code) {
        printMessage(msg::shapeRecursive, sub);
        return false;
    }
    return skipping || drawSubshape(in, static_cast<std::uint16_t>(sub));
}

// Codes 8 and 9: one displacement, or displacements up to (0, 0).
bool displacementCommand(ByteReader& in, int b)
{
    for (;;) {
        int dx = 0, dy = 0;
        if (!in.nextSigned(dx) || !in.nextSigned(dy))
            return failUnknown(kEndOfStream);
        if (b == kDisplacement) {
            displace(dx, dy);
            return true;
        }
        if (dx == 0 && dy == 0)
            return true;
        displace(dx, dy);
    }
}

// Codes 10 to 13: the octant arc, the fractional arc, and one bulge arc or bulge arcs up to (0, 0).
bool arcCommand(ByteReader& in, int b, bool skipping)
{
    if (b == kOctantArc) {
        const int r = in.next();
        const int t = in.next();
        if (r < 0 || t < 0)
            return failUnknown(kEndOfStream);
        if (!skipping)
            shapeOctantArc(r, t);
        return true;
    }
    if (b == kFractionalArc) {
        std::uint8_t bytes[5];
        for (std::uint8_t& byte : bytes) {
            const int v = in.next();
            if (v < 0)
                return failUnknown(kEndOfStream);
            byte = static_cast<std::uint8_t>(v);
        }
        fractionalArc(bytes);
        return true;
    }
    for (;;) {
        int dx = 0, dy = 0, bulge = 0;
        if (!in.nextSigned(dx) || !in.nextSigned(dy))
            return failUnknown(kEndOfStream);
        if (dx == 0 && dy == 0)
            return true;
        if (!in.nextSigned(bulge))
            return failUnknown(kEndOfStream);
        bulgeArc(dx, dy, bulge);
        if (b == kBulgeArc)
            return true;
    }
}

// A byte of 16 or more: a vector, its length in the high nibble and its direction in the low one, scaled by the
// box in box mode and by the vector scale otherwise.
void vectorCommand(int b)
{
    Interpreter& s = state();
    const int length = b >> 4;
    const int direction = b & 15;
    if (s.boxMode) {
        const KoGeVector3d offset(length * kBaseDirections[direction][0] * s.boxX,
                                  length * kBaseDirections[direction][1] * s.boxY, 0);
        moveBy(toDrawing(offset));
    } else {
        moveBy(s.directions[direction] * (length * s.vectorScale));
    }
}

/// Interprets one command; false when the shape fails. Sets done at the end of the shape.
bool interpret(ByteReader& in, int b, std::uint16_t code, bool& done)
{
    Interpreter& s = state();
    const bool skipping = s.skip;
    // A skipped command reads its operands and is not executed; the skip flag goes at its end. A command that
    // fails leaves it.
    auto finish = [&](bool ok) {
        if (!ok)
            return false;
        if (skipping && b != kVerticalOnly)
            s.skip = false;
        return true;
    };
    switch (b) {
    case kEndOfShape: done = true; return finish(true);
    case kPenDown:
        if (!skipping) {
            if (s.sizeMode != 0)
                mergeExtents(s.current);
            s.penDown = true;
        }
        return finish(true);
    case kPenUp:
        if (!skipping)
            s.penDown = false;
        return finish(true);
    case kDivideScale:
    case kMultiplyScale: return finish(scaleCommand(in, b, code, skipping));
    case kPushPosition:
    case kPopPosition: return finish(positionCommand(b, code, skipping));
    case kSubshape: return finish(subshapeCommand(in, code, skipping));
    case kDisplacement:
    case kDisplacements: return finish(displacementCommand(in, b));
    case kOctantArc:
    case kFractionalArc:
    case kBulgeArc:
    case kBulgeArcs: return finish(arcCommand(in, b, skipping));
    case kVerticalOnly:
        if (!shapeStyleState().vertical || s.boxMode)
            s.skip = true;
        else if (skipping)
            s.skip = false;
        return true;
    case kReservedCode: return failUnknown(kReservedCode);
    default:
        if (b < 0)
            return failUnknown(b);
        vectorCommand(b);
        return finish(true);
    }
}

/// Draws the bytes of one definition, the stream standing at its name.
bool drawDefinition(ShapeStream& stream, std::uint16_t code)
{
    Interpreter& s = state();
    ByteReader in(stream);
    s.vectorScale = s.textScale / charScale();
    for (;;) {
        const int b = in.next();
        if (b < 0)
            return failUnknown(kEndOfStream);
        if (b == 0)
            break;
    }
    s.penDown = true;
    const std::uint16_t outer = s.shapeCode;
    s.shapeCode = code;
    bool done = false;
    bool ok = true;
    while (ok && !done)
        ok = interpret(in, in.next(), code, done);
    s.shapeCode = outer;
    return ok;
}

bool drawSubshape(ByteReader& in, std::uint16_t sub)
{
    Interpreter& s = state();
    // A font whose shapes call each other would nest without end; a bound stops it.
    if (s.subshapeDepth >= kMaxSubshapeDepth) {
        printMessage(s.unicodeGlyph ? msg::glyphNestedTooDeep : msg::shapeRecursive, static_cast<int>(sub));
        return false;
    }
    ++s.subshapeDepth;
    const std::uint64_t resume = in.logicalPosition();
    CShFont* font = ufResident() ? shld().textFont.font.get() : nullptr;
    const double fontScale = font ? font->textScale() : 1.0;
    if (font)
        font->setTextScale(s.textScale);
    const std::int32_t result = shdraw(sub, s.unicodeGlyph);
    if (font)
        font->setTextScale(fontScale);
    --s.subshapeDepth;
    const bool back = in.seek(resume);
    return result == 0 && back;
}

bool drawExtendedSubshape(ByteReader& in)
{
    Interpreter& s = state();
    const std::uint64_t resume = in.logicalPosition();
    int bytes[6];
    for (int& v : bytes) {
        v = in.next();
        if (v < 0)
            return failUnknown(kEndOfStream);
    }
    if (s.subshapeDepth >= kMaxSubshapeDepth) {
        printMessage(msg::shapeRecursive, (bytes[0] << 8) | bytes[1]);
        return false;
    }
    ++s.subshapeDepth;
    const int x = static_cast<std::int8_t>(bytes[2]);
    const int y = static_cast<std::int8_t>(bytes[3]);
    const double width = bytes[4];
    const double height = bytes[5];
    const double above = fs_rec().above != 0.0 ? fs_rec().above : 1.0;
    const double fontWidth = extFontWidth() != 0.0 ? extFontWidth() : above;
    s.boxX = s.vectorScale * (width / fontWidth + width) / above;
    s.boxY = s.vectorScale * height / above;
    s.penDown = false;
    displace(x, y);
    s.boxMode = true;
    const std::int32_t result = shdraw(static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]), false);
    displace(-static_cast<int>(std::trunc(above + 3)), 0);
    s.boxMode = false;
    displace(-x, -y);
    --s.subshapeDepth;
    const bool back = in.seek(resume + 6);
    return result == 0 && back;
}

/// Stretches the advance of a finished character by the tracking factor.
void applyTracking()
{
    Interpreter& s = state();
    if (!s.trackingCounter || s.subshapeDepth != 0 || shapeStyleState().vertical)
        return;
    const double factor = shapeStyleState().trackingFactor;
    s.current = s.characterStart + (s.current - s.characterStart) * factor;
    s.characterStart = s.current;
    ++*s.trackingCounter;
}

/// Keeps the sub-entity traits of the world draw as they were, whatever the shape does to them.
class TraitsGuard
{
public:
    TraitsGuard()
    {
        Interpreter& s = state();
        if (s.worldOutput.draw && s.sizeMode == 0) {
            mTraits = &s.worldOutput.draw->subEntityTraits();
            mFill = mTraits->fillType();
            mTraits->setFillType(kKoGiFillNever);
            // Shapes draw their strokes solid, whatever linetype the entity has.
            KoDbHostApplicationServices* host = kodbHostApplicationServices();
            const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
            const KoDbObjectId continuous =
                working ? kodb::headerOf(working).filedObject(KoDbHeader::FiledObject::kContinuousLinetype)
                        : KoDbObjectId::kNull;
            if (!continuous.isNull()) {
                mLinetype = mTraits->lineTypeId();
                mLinetypeSet = true;
                mTraits->setLineType(continuous);
            }
        }
    }
    ~TraitsGuard()
    {
        if (!mTraits)
            return;
        mTraits->setFillType(mFill);
        if (mLinetypeSet)
            mTraits->setLineType(mLinetype);
    }
    TraitsGuard(const TraitsGuard&) = delete;
    TraitsGuard& operator=(const TraitsGuard&) = delete;

private:
    KoGiSubEntityTraits* mTraits = nullptr;
    KoGiFillType mFill{};
    KoDbObjectId mLinetype;
    bool mLinetypeSet = false;
};

/// The bytes of one glyph of a unicode font, read as a stream.
class GlyphStream final : public ShapeStream
{
public:
    explicit GlyphStream(const std::vector<std::uint8_t>& bytes) : mBytes(bytes) {}
    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t count = std::min<std::size_t>(size, mBytes.size() - mPosition);
        std::copy_n(mBytes.begin() + static_cast<std::ptrdiff_t>(mPosition), count, buffer);
        mPosition += count;
        return count;
    }
    bool seek(std::uint64_t position) override
    {
        if (position > mBytes.size())
            return false;
        mPosition = static_cast<std::size_t>(position);
        return true;
    }
    std::uint64_t position() const override { return mPosition; }

private:
    const std::vector<std::uint8_t>& mBytes;
    std::size_t mPosition = 0;
};

/// Draws a character of the current unicode font: a code it lacks is drawn as '?' unless the font is a shape
/// library.
std::int32_t drawUnicodeGlyph(CShFont& font, std::uint16_t code)
{
    Interpreter& s = state();
    const std::vector<std::uint8_t>* glyph = font.glyph(code);
    if (!glyph && font.getFontEncoding() != 2)
        glyph = font.glyph(u'?');
    if (!glyph || code == 0) {
        printMessage(msg::glyphMissing, static_cast<int>(code));
        return -1;
    }
    GlyphStream stream(*glyph);
    const bool outer = s.unicodeGlyph;
    s.unicodeGlyph = true;
    const double scale = charScale();
    setCharScale(font.charHeight());
    const bool ok = drawDefinition(stream, code);
    setCharScale(scale);
    s.unicodeGlyph = outer;
    if (!ok)
        return -1;
    font.doTracking();
    return 0;
}

std::int32_t drawShape(std::uint16_t code, bool unicode)
{
    TraitsGuard traits;
    ShapeStream* stream = unicode ? nullptr : shfind(code);
    if (!stream) {
        CShFont* font = ufResident() ? shld().textFont.font.get() : nullptr;
        if (!font) {
            printMessage(msg::shapeNotFound, static_cast<int>(code));
            return -1;
        }
        // A code of the drawing's code page goes through the font, which turns it into its own encoding.
        return unicode ? drawUnicodeGlyph(*font, code) : font->drawChar(code);
    }
    if (!drawDefinition(*stream, code))
        return -1;
    applyTracking();
    return 0;
}

} // namespace

ShapeStyleState& shapeStyleState()
{
    return ThreadOwn<ShapeStyleState>::get();
}

std::int32_t shdraw(std::uint16_t code, bool unicode)
{
    Interpreter& s = state();
    if (code == 0 && !unicode) {
        printMessage(msg::shapeNotFound, 0);
        return -1;
    }
    // A character starts with all its bytes to read; its subshapes share them.
    const bool character = s.subshapeDepth == 0;
    if (character) {
        s.bytesRead = 0;
        s.bytesSpent = false;
    }
    std::int32_t result = drawShape(code, unicode);
    if (character && s.bytesSpent) {
        printMessage(msg::shapeTooLong, static_cast<int>(code));
        result = -1;
    }
    return result;
}

void setSizeOnlyMode(std::int32_t mode)
{
    Interpreter& s = state();
    if (mode >= 1 && s.sizeMode == 0)
        resetExtents();
    s.sizeMode = mode;
}

std::int32_t sizeOnlyMode()
{
    return state().sizeMode;
}

void getShxExtents(KoGePoint2d& lowerLeft, KoGePoint2d& upperRight)
{
    const Interpreter& s = state();
    lowerLeft = KoGePoint2d(s.minX, s.minY);
    upperRight = KoGePoint2d(s.maxX, s.maxY);
}

void setTrackingData(std::int32_t* counter)
{
    state().trackingCounter = counter;
}

void trackCharacter()
{
    Interpreter& s = state();
    // Measuring with pen-up moves counts the stretch as well.
    const KoGePoint3d before = s.current;
    applyTracking();
    if (s.sizeMode == 2 && !(before == s.current)) {
        mergeExtents(before);
        mergeExtents(s.current);
    }
}

void restartTracking(bool fromCursor)
{
    Interpreter& s = state();
    if (s.trackingCounter)
        *s.trackingCounter = 0;
    if (fromCursor)
        s.characterStart = s.current;
}

void setShapeOutput(ShapeOutput* output)
{
    state().output = output;
}

KoGiWorldDraw* shapeWorldDraw()
{
    const Interpreter& s = state();
    return s.output ? nullptr : s.worldOutput.draw;
}

KoGePoint3d getfontcurpos()
{
    return state().current;
}

void setfontcurpos(const KoGePoint3d& position)
{
    Interpreter& s = state();
    s.current = position;
    s.characterStart = position;
}

void mp_trans(const KoGeVector3d& offset)
{
    Interpreter& s = state();
    s.transform(0, 3) += offset.x;
    s.transform(1, 3) += offset.y;
    s.transform(2, 3) += offset.z;
    s.inverse = s.transform.inverse();
}

bool shapeTransformActive()
{
    return state().active;
}

const KoGeMatrix3d& shapeTransform()
{
    return state().transform;
}

std::int32_t shpset(double rotation, double height, const double insertion[2], double widthFactor,
                    double obliquingAngle, std::int32_t generationFlags, const KoGeVector3d* normal, double elevation,
                    KoGiWorldDraw* worldDraw, std::int32_t unused, const double* thickness)
{
    (void)unused;
    (void)thickness; // the extrusion of shape geometry is the world draw's, through the traits
    Interpreter& s = state();
    s.depth = 0;
    s.skip = false;
    s.vectorScale = 1.0;
    s.textScale = 1.0;
    s.boxMode = false;
    s.subshapeDepth = 0;
    s.penDown = true;
    resetExtents();
    s.worldOutput.draw = worldDraw;
    s.normal = normal ? *normal : KoGeVector3d(0, 0, 1);

    double xScale = height * widthFactor;
    double yScale = height;
    if (generationFlags & 2) {
        obliquingAngle = -obliquingAngle;
        xScale = -xScale;
    }
    if (generationFlags & 4) {
        obliquingAngle = -obliquingAngle;
        yScale = -yScale;
    }
    if (xScale == 0.0 && yScale != 0.0)
        xScale = 1e-30;
    if (yScale == 0.0 && xScale != 0.0)
        yScale = 1e-30;
    if (xScale == 0.0 && yScale == 0.0)
        xScale = yScale = 1.0;

    // Shape space to the plane of the text: rotation, then the shear of the obliquing angle, then the scales.
    const double shear = std::fabs(obliquingAngle) > 1e-10 ? std::tan(obliquingAngle) : 0.0;
    KoGeMatrix3d text;
    const double c = std::cos(rotation), sn = std::sin(rotation);
    const double a = xScale, b = shear * yScale, d = yScale;
    text(0, 0) = c * a;
    text(0, 1) = c * b - sn * d;
    text(1, 0) = sn * a;
    text(1, 1) = sn * b + c * d;
    text(0, 3) = insertion[0];
    text(1, 3) = insertion[1];
    text(2, 3) = elevation;
    KoGeMatrix3d plane;
    plane.setToPlaneToWorld(s.normal);
    // While drawing, the host is told the plane of the text and may answer the transform into its world.
    if (KoDbHostApplicationServices* host = kodbHostApplicationServices(); host && sizeOnlyMode() == 0) {
        const double axis[3] = {s.normal.x, s.normal.y, s.normal.z};
        flagmat toWorld;
        (void)unimat(&toWorld);
        if (host->_entToWorldTransform(axis, &toWorld) != 0)
            plane = flagmatToGemat(toWorld);
    }
    s.transform = plane * text;
    s.inverse = s.transform.inverse();
    s.active = true;

    s.current = KoGePoint3d(insertion[0], insertion[1], elevation).transformBy(plane);
    s.next = s.current;
    s.characterStart = s.current;
    for (int i = 0; i < 16; ++i)
        s.directions[i] = toDrawing(KoGeVector3d(kBaseDirections[i][0], kBaseDirections[i][1], 0));

    if (ufResident()) {
        if (shld().textFont.font)
            shld().textFont.font->setTextScale(1.0);
        if (!bfResident())
            return 0;
    }
    return 1;
}

void shpunset()
{
    state().active = false;
    state().worldOutput.draw = nullptr;
}

// The shape-drawing end of the legacy matrix stack: the engine's drawing stops with it.
void endShapeContext()
{
    if (state().active)
        shpunset();
}

void shapeLine(const KoGePoint3d& from, const KoGePoint3d& to)
{
    Interpreter& s = state();
    if (s.sizeMode != 0) {
        mergeExtents(from);
        mergeExtents(to);
    } else if (ShapeOutput* out = s.sink()) {
        out->line(from, to);
    }
}

void shpDisplace(std::int32_t dx, std::int32_t dy)
{
    Interpreter& s = state();
    if (dy == 0)
        moveBy(s.directions[0] * (dx * s.vectorScale));
    else if (dx == 0)
        moveBy(s.directions[4] * (dy * s.vectorScale));
    else
        moveBy(toDrawing(KoGeVector3d(dx * s.vectorScale, dy * s.vectorScale, 0)));
}

const std::uint8_t* shpDisplacements(const std::uint8_t* opcode, const std::uint8_t* end)
{
    const std::uint8_t* p = opcode;
    for (;;) {
        // The definition ends before the pair that should close the run: stop there.
        if (end - p < 3)
            return nullptr;
        const int dx = static_cast<std::int8_t>(p[1]);
        const int dy = static_cast<std::int8_t>(p[2]);
        p += 2;
        shpDisplace(dx, dy);
        if (dx == 0 && dy == 0)
            return p;
    }
}

void shpCircle(const KoGePoint3d& center, double radius)
{
    Interpreter& s = state();
    if (s.sizeMode != 0) {
        mergeSquare(center, radius);
        return;
    }
    if (ShapeOutput* out = s.sink())
        out->circle(toDrawing(center), radius * toDrawing(KoGeVector3d(1, 0, 0)).length(), s.normal);
}

void shpArc(const KoGePoint3d& center, double radius, double startAngle, double endAngle)
{
    Interpreter& s = state();
    if (s.sizeMode != 0) {
        double sweep = endAngle - startAngle;
        if (endAngle < startAngle)
            sweep += 2 * kPi;
        if (sweep > kPi) {
            mergeSquare(center, radius);
            return;
        }
        const double mid = startAngle + sweep / 2;
        const KoGePoint3d u0(std::cos(startAngle), std::sin(startAngle), 0);
        const KoGePoint3d u1(std::cos(endAngle), std::sin(endAngle), 0);
        const KoGeVector3d d(std::cos(mid) - (u0.x + u1.x) / 2, std::sin(mid) - (u0.y + u1.y) / 2, 0);
        auto at = [&](const KoGePoint3d& u, const KoGeVector3d& shift) {
            return KoGePoint3d(center.x + radius * (u.x + shift.x), center.y + radius * (u.y + shift.y), 0);
        };
        const KoGePoint3d points[4] = {at(u0, {}), at(u1, {}), at(u1, d), at(u0, d)};
        mergeBoundPoints(points);
        return;
    }
    double sweep = endAngle - startAngle;
    if (endAngle <= startAngle)
        sweep += 2 * kPi;
    if (ShapeOutput* out = s.sink()) {
        const KoGeVector3d start = toDrawing(KoGeVector3d(std::cos(startAngle), std::sin(startAngle), 0));
        const double length = start.length();
        out->arc(toDrawing(center), radius * length, s.normal, start / length, sweep);
    }
}

// Code 10: an arc from octant boundary to octant boundary, the radius in units and the octant byte as for code 11:
// the turn in bit 7, the starting octant (0 is east, counter-clockwise) in bits 4..6, the octants spanned in bits
// 0..2, 0 for a full circle. The current position is the arc's start, so the centre lies one radius back along the
// start angle; a full circle leaves the pen where it was.
void shapeOctantArc(std::int32_t radiusByte, std::int32_t octantByte)
{
    // The sines of the octant angles, exact at the axes; the cosine of octant k is the sine of octant k + 2. The
    // pen so lands exactly on the grid of the shape's vectors, with no drift left over from a half or whole turn.
    static constexpr double kHalfRoot = 0.70710678118654752440;
    static constexpr double kSine[8] = {0.0, kHalfRoot, 1.0, kHalfRoot, 0.0, -kHalfRoot, -1.0, -kHalfRoot};
    const auto cosine = [](int octant) { return kSine[(octant + 2) % 8]; };
    Interpreter& s = state();
    const double radius = radiusByte * s.vectorScale;
    const bool clockwise = (octantByte & 0x80) != 0;
    const int start = (octantByte >> 4) & 7;
    const int count = octantByte & 7;
    const KoGePoint3d p = toShape(s.current);
    const double a0 = start * kPi / 4;
    const KoGePoint3d q(p.x - radius * cosine(start), p.y - radius * kSine[start], 0);
    if (count == 0) {
        shpCircle(q, radius);
        return;
    }
    const int end = ((clockwise ? start - count : start + count) % 8 + 8) % 8;
    const double a1 = end * kPi / 4;
    const KoGePoint3d endPoint(q.x + radius * cosine(end), q.y + radius * kSine[end], p.z);
    if (clockwise)
        shpArc(q, radius, a1, a0);
    else
        shpArc(q, radius, a0, a1);
    s.current = toDrawing(endPoint);
}

} // namespace kodb
