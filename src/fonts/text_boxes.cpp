/*
 * Measures text in the current shape or outline font, places the resulting boxes in a drawing, and
 * finds the segments of underlines and overlines. Most measuring goes through txtbox, which loads
 * the style first and then branches on whether an outline font is current. The corner functions
 * measure at height 1 or at the real height and turn two opposite points into four corners. The
 * line functions call the same measuring for prefixes of the text, so a line's ends depend on the
 * text as it stands at that moment.
 */
#include "fonts/text_boxes.h"

#include "fonts/font_resolution.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/shape_text.h"
#include "foundation/strings/ascii_case.h"

#include <kodb/fonts/default_context.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/draw.h>

#include <string>

namespace kodb {

namespace {

/// Measures where a line of underline or overline reaches: the end of the text up to an index, in the current
/// fonts at the parameters' height.
KoGePoint3d measuredPoint(const char16_t* text, std::int32_t index, const TextParams& params, double lineY)
{
    KoGePoint2d low, high;
    double x = 0.0;
    // An index of 0 would measure an empty text, so a capital stands in for it. If a measurement
    // fails, x stays 0.
    if (index == 0) {
        // The start of a text: where a capital's box begins.
        if (txtbox(u"M", params.height, 1, -1, true, 0, 0, params.widthFactor, params.obliquingAngle, low, high, 0,
                   nullptr) == 0)
            x = low.x;
    } else if (txtbox(text, params.height, 1, index, true, 0, 0, params.widthFactor, params.obliquingAngle, low, high,
                      0, nullptr) == 0) {
        x = high.x;
    }
    // lineY is a fraction of the height: at height 2.5 an underline at -0.2 lies at y = -0.5 and
    // an overline at 1.2 at y = 3.
    return KoGePoint3d(x, lineY * params.height, 0.0);
}

/// One line of a text: where it started, and whether it is open.
struct TrackedLine
{
    bool open = false;
    // Set when the text flags opened the line for the whole text; codes inside the text then leave
    // it alone.
    bool byFlag = false;
    KoGePoint3d start;
    // Distance from the baseline, in text heights.
    double y = 0.0;
};

// Follows both lines of one text and reports each finished segment to the callback. It keeps a
// reference to the parameters, which must outlive it.
class LineTracker
{
public:
    LineTracker(const TextParams& params, LineSegmentCallback callback, const void* data)
        : mParams(params), mCallback(callback), mData(data)
    {
        underline.y = -0.2;
        overline.y = 1.2;
    }

    // Opens a closed line at the index, or ends an open one there and reports the segment. A null
    // callback is allowed, and segments without length are dropped.
    void toggle(TrackedLine& line, const char16_t* text, std::int32_t index)
    {
        const KoGePoint3d point = measuredPoint(text, index, mParams, line.y);
        if (!line.open) {
            line.start = point;
            line.open = true;
            return;
        }
        line.open = false;
        if (mCallback && !line.start.isEqualTo(point))
            mCallback(line.start, point, mData);
    }
    // Ends what is still open. Toggling a closed line here would open it instead, hence the
    // checks.
    void close(const char16_t* text, std::int32_t index)
    {
        if (overline.open)
            toggle(overline, text, index);
        if (underline.open)
            toggle(underline, text, index);
    }

    TrackedLine underline;
    TrackedLine overline;

private:
    const TextParams& mParams;
    LineSegmentCallback mCallback;
    const void* mData;
};

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isCodeLetter(char16_t c)
{
    const char16_t f = kodb::asciiLower(c);
    return f == u'c' || f == u'd' || f == u'p' || f == u'o' || f == u'u';
}

// The style's fonts are loaded by the context of the world draw, which knows the drawing it draws for, else by
// the library's own context. Its answer is not checked: the callers have made the fonts they measure with current.
void loadStyleThroughContext(std::int32_t styleIndex, KoGiWorldDraw* worldDraw)
{
    // A world draw without a context is treated like no world draw. If there is no default context
    // either, the style is loaded directly, without a database.
    KoGiContext* context = worldDraw ? worldDraw->context() : nullptr;
    if (!context)
        context = defaultContext();
    if (context)
        (void)context->setTextStyle(styleIndex);
    else
        (void)getts(styleIndex, nullptr);
}

std::int32_t hexValue(const char16_t* digits)
{
    return readHex4(digits);
}

} // namespace

// Rewrites the text in place, replacing the percent codes by their characters, and sets length to
// the new length. With draw set it also reports the line segments; without it the line codes are
// just removed. Each code is at least as long as what replaces it, so writing at out does not
// overtake reading at in.
void process_uc_string(char16_t* text, std::int32_t& length, const TextParams& params, bool draw,
                       LineSegmentCallback callback, const void* data)
{
    if (!text)
        return;
    LineTracker lines(params, callback, data);
    const bool flagged = (params.flags & (TextParams::kUnderlined | TextParams::kOverlined)) != 0;
    std::int32_t in = 0;
    // Without line flags, the text up to the first double percent sign needs no change. If there
    // is none, both text and length are left untouched.
    if (!flagged) {
        while (in + 1 < length && text[in] != 0 && !(text[in] == u'%' && text[in + 1] == u'%'))
            ++in;
        if (in + 1 >= length || text[in] == 0)
            return;
    }
    // The skipped part already stands where it belongs, so output starts at the same place.
    std::int32_t out = in;
    // Lines set by flags start at index 0, before any character is handled, and run to the end of
    // the result.
    if (draw && (params.flags & TextParams::kOverlined)) {
        lines.overline.byFlag = true;
        lines.toggle(lines.overline, text, 0);
    }
    if (draw && (params.flags & TextParams::kUnderlined)) {
        lines.underline.byFlag = true;
        lines.toggle(lines.underline, text, 0);
    }
    // 0 is plain text, 1 and 2 count percent signs, and 3 to 5 mean that one to three digits of a
    // number are held. "a%%065b" passes through 1, 2, 3, 4, 5 and becomes "aAb".
    int state = 0;
    std::u16string digits;
    auto put = [&](char16_t c) { text[out++] = c; };
    auto putNumber = [&] {
        put(static_cast<char16_t>(std::stoi(std::string(digits.begin(), digits.end()))));
        digits.clear();
    };
    for (; in < length && text[in] != 0; ++in) {
        // Copied before anything is written, because a put below may overwrite this very position.
        const char16_t c = text[in];
        if (c == u'%') {
            if (state == 0 || state == 1) {
                ++state;
            } else if (state == 2) {
                put(u'%');
                state = 0;
            } else {
                // A percent sign ends a number and may itself begin the next code, so the state is
                // 1 and not 0.
                putNumber();
                state = 1;
            }
        } else if (isDigit(c)) {
            if (state == 0) {
                put(c);
            } else if (state == 1) {
                put(u'%');
                put(c);
                state = 0;
            } else if (state == 2 || state == 3 || state == 4) {
                digits += c;
                ++state;
            } else {
                // Three digits are the most a number takes; a fourth is ordinary text.
                putNumber();
                put(c);
                state = 0;
            }
        } else if (isCodeLetter(c) && state == 2) {
            switch (kodb::asciiLower(c)) {
            // The text font may name its own diameter character; 0 means that it does not.
            case u'c': put(textFontDiameterCharacter() ? textFontDiameterCharacter() : u'\u2205'); break;
            case u'd': put(u'\u00B0'); break;
            case u'p': put(u'\u00B1'); break;
            case u'o':
                if (draw && !lines.overline.byFlag)
                    lines.toggle(lines.overline, text, out);
                break;
            // Just the underline letter is left here, since isCodeLetter admits no others.
            default:
                if (draw && !lines.underline.byFlag)
                    lines.toggle(lines.underline, text, out);
            }
            state = 0;
        } else {
            // The code turned out to be something else or a number ended: what was held back comes
            // first, then this character. After two percent signs nothing is held back, so "%%x"
            // becomes "x".
            if (state == 1)
                put(u'%');
            else if (state >= 3)
                putNumber();
            put(c);
            state = 0;
        }
    }
    // The end of the text settles what is still held, in the same way as an ordinary character
    // would; two trailing percent signs vanish.
    if (state == 1)
        put(u'%');
    else if (state >= 3)
        putNumber();
    // When the length did not change, the unit at length is read and, if needed, overwritten, so
    // the buffer must have room for one unit past length.
    if (out < length || text[out] != 0)
        text[out] = 0;
    if (draw)
        lines.close(text, out);
    length = out;
}

// For text that has no codes to convert: it is not changed, and each flagged line spans all of it.
// With length 0 start and end are the same point, so nothing is reported.
void process_underoverline(const char16_t* text, std::int32_t length, const TextParams& params,
                           LineSegmentCallback callback, const void* data)
{
    if (!text || !(params.flags & (TextParams::kUnderlined | TextParams::kOverlined)))
        return;
    LineTracker lines(params, callback, data);
    if (params.flags & TextParams::kOverlined)
        lines.toggle(lines.overline, text, 0);
    if (params.flags & TextParams::kUnderlined)
        lines.toggle(lines.underline, text, 0);
    lines.close(text, length);
}

// Works the other way round: degree, plus-minus and diameter signs become percent codes. One
// character can become three, so out must hold up to three times the input and a closing zero. The
// result tells whether anything was replaced; a null input gives an empty string.
bool xlateToPercentPercentCodes(char16_t* out, const char16_t* in)
{
    bool replaced = false;
    auto code = [](char16_t c) -> const char16_t* {
        switch (c) {
        case 0x00B0: return u"%%d";
        case 0x00B1: return u"%%p";
        case 0x2205: return u"%%c";
        default: return nullptr;
        }
    };
    while (in && *in) {
        char16_t c = *in;
        std::size_t taken = 1;
        // The tests run from left to right and stop at the closing zero, so a cut-off escape at
        // the end does not read past the text.
        if (c == u'\\' && (in[1] == u'U' || in[1] == u'u') && in[2] == u'+' && in[3] && in[4] && in[5] && in[6]) {
            const std::int32_t value = hexValue(in + 3);
            // Digits that cannot be read leave c as the backslash, which is copied alone; the rest
            // follows as ordinary characters.
            if (value >= 0) {
                c = static_cast<char16_t>(value);
                taken = 7;
            }
        }
        if (const char16_t* percent = code(c)) {
            for (const char16_t* p = percent; *p; ++p)
                *out++ = *p;
            replaced = true;
        } else {
            // An escape for any other character is copied as written, all seven units, and not
            // decoded: "\U+00B0" becomes "%%d", but "\U+0041" stays.
            for (std::size_t i = 0; i < taken; ++i)
                *out++ = in[i];
        }
        in += taken;
    }
    *out = 0;
    return replaced;
}

// Returns 0 or -1 for an outline font, with both corners at the origin on failure. The slant, raw
// and the generation flags are passed on for shape fonts alone.
std::int32_t txtbox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                    std::int32_t generationFlags, std::int32_t styleIndex, double widthFactor, double obliquingAngle,
                    KoGePoint2d& lowerLeft, KoGePoint2d& upperRight, std::int32_t charSet, KoGiWorldDraw* worldDraw)
{
    (void)charSet;
    // Must come before the font is asked for, since loading the style can change which font is
    // current.
    loadStyleThroughContext(styleIndex, worldDraw);
    const std::uint64_t outline = tt_font_handle();
    if (outline == 0)
        return shapeTextBox(text, height, penUpMode, count, raw, generationFlags, widthFactor, obliquingAngle,
                            lowerLeft, upperRight, worldDraw);
    // A negative count takes the whole text; otherwise the closing zero or the count ends it,
    // whichever comes first.
    std::size_t length = 0;
    while (text && text[length] != 0 && (count < 0 || length < static_cast<std::size_t>(count)))
        ++length;
    OutlineRunMeasure run;
    if (!measureTrueTypeRun(outline, text, length, height, shapeStyleState().trackingFactor, penUpMode == 0, run)) {
        lowerLeft = upperRight = KoGePoint2d(0, 0);
        return -1;
    }
    // Corners 0 and 2 of the ink box are opposite ones. The width factor stretches x alone: at
    // 0.5, ink from 0.2 to 4.2 gives 0.1 to 2.1.
    lowerLeft = KoGePoint2d(run.inkBox[0].x * widthFactor, run.inkBox[0].y);
    upperRight = KoGePoint2d(run.inkBox[2].x * widthFactor, run.inkBox[2].y);
    return 0;
}

// Measures in the fonts that are current and loads no style, unlike txtbox. Without any context it
// returns -1, for shape fonts too, and leaves the corners as they were.
std::int32_t uctxtbox(const char16_t* text, double height, std::int32_t penUpMode, std::int32_t count, bool raw,
                      std::int32_t generationFlags, double widthFactor, double obliquingAngle, KoGePoint2d& lowerLeft,
                      KoGePoint2d& upperRight, KoGiDefaultContext* context)
{
    if (!context)
        context = defaultContext();
    if (!context)
        return -1;
    if (tt_font_handle() != 0)
        return outlineTextExtents(*context, text, height, penUpMode != 0, count, raw,
                                  static_cast<std::uint16_t>(generationFlags), widthFactor, obliquingAngle, lowerLeft,
                                  upperRight);
    return shapeTextBox(text, height, penUpMode, count, raw, generationFlags, widthFactor, obliquingAngle, lowerLeft,
                        upperRight, nullptr);
}

void shpbox(std::uint16_t number, std::int32_t styleIndex, double height, KoGePoint2d& lowerLeft,
            KoGePoint2d& upperRight, KoGiWorldDraw* worldDraw)
{
    loadStyleThroughContext(styleIndex, worldDraw);
    shapeBox(number, height, lowerLeft, upperRight, worldDraw);
}

namespace {

// The order is counter-clockwise from the lower left, so corners 0 and 2 are opposite. Callers
// that transform the corners keep that order.
void writeCorners(KoGePoint3d (&corners)[4], const KoGePoint2d& lo, const KoGePoint2d& hi)
{
    corners[0] = KoGePoint3d(lo.x, lo.y, 0);
    corners[1] = KoGePoint3d(hi.x, lo.y, 0);
    corners[2] = KoGePoint3d(hi.x, hi.y, 0);
    corners[3] = KoGePoint3d(lo.x, hi.y, 0);
}

} // namespace

// Measures in style 0 at height 1 with no slant. The corners are written even when measuring
// fails, so the result must be checked.
std::int32_t qtxtbox(const char16_t* text, KoGePoint3d (&corners)[4], std::int32_t count, bool raw,
                     std::int32_t generationFlags)
{
    mp_switch(0);
    KoGePoint2d lo, hi;
    const std::int32_t result = txtbox(text, 1.0, 0, count, raw, generationFlags, 0, 1.0, 0.0, lo, hi, 0, nullptr);
    mp_switch(1);
    writeCorners(corners, lo, hi);
    return result;
}

// Gives horizontal texts a common height and vertical ones a common width by taking that extent
// from a reference text. If a text reaches from 0 to 0.7 and the reference from -0.3 to 1, the box
// gets -0.3 to 1; its other direction keeps the text's own extent.
std::int32_t qtxtboundingbox(const char16_t* text, KoGePoint3d (&corners)[4], std::int32_t count, bool raw,
                             std::int32_t generationFlags)
{
    KoGePoint2d lo, hi, refLo, refHi;
    const std::int32_t result = txtbox(text, 1.0, 1, count, raw, generationFlags, 0, 1.0, 0.0, lo, hi, 0, nullptr);
    // Asked after the first measurement, which has loaded the style.
    const bool vertical = shapeStyleState().vertical;
    (void)txtbox(vertical ? u"M" : u"\\M+18CAEA/y", 1.0, 1, -1, false, generationFlags, 0, 1.0, 0.0, refLo, refHi, 0,
                 nullptr);
    // A reference value of exactly 0 keeps the string's own.
    auto take = [](double& own, double reference) {
        if (reference != 0.0)
            own = reference;
    };
    if (vertical) {
        take(lo.x, refLo.x);
        take(hi.x, refHi.x);
    } else {
        take(lo.y, refLo.y);
        take(hi.y, refHi.y);
    }
    writeCorners(corners, lo, hi);
    return result;
}

// Gives the four corners in the drawing and returns the measuring result. A normal of zero length
// counts as the Z axis, and a negative style index as style 0.
std::int32_t placedTextCorners(const KoGePoint3d& insertion, const KoGeVector3d& normal, double height,
                               const char16_t* text, double rotation, double widthFactor, double obliquingAngle,
                               std::int32_t generationFlags, std::int32_t styleIndex, KoDbDatabase* database,
                               KoGePoint3d (&corners)[4])
{
    std::int32_t measured = -1;
    const KoGeVector3d up = normal.isZeroLength() ? KoGeVector3d::kZAxis : normal;
    mp_switch(0);
    (void)getts(styleIndex < 0 ? 0 : styleIndex, database);
    // The fonts just loaded stay current while the boxes below load their styles again.
    const MeasuringTextScope measuring;
    const double at[2] = {insertion.x, insertion.y};
    if (tt_font_handle() == 0) {
        // The box at height 1 is measured without mirroring: the text's shape transform mirrors it, with the
        // height, width, slant, rotation and plane, so that an obliqued text gives a slanted figure.
        measured = qtxtbox(text, corners, -1, false, generationFlags & ~6);
        // shpset is run just for its transform. The mode is saved and put back, and the matrix is
        // copied before shpunset ends that setup.
        const std::int32_t mode = sizeOnlyMode();
        setSizeOnlyMode(1);
        (void)shpset(rotation, height, at, widthFactor, obliquingAngle, generationFlags, &up, insertion.z, nullptr, 0,
                     nullptr);
        const KoGeMatrix3d toDrawing = shapeTransform();
        shpunset();
        setSizeOnlyMode(mode);
        for (KoGePoint3d& corner : corners)
            corner.transformBy(toDrawing);
    } else {
        KoGePoint2d lo, hi;
        // Here height and width are already in the box, so the matrix below adds the rotation, the
        // move and the plane.
        measured = txtbox(text, height, 0, -1, false, generationFlags, styleIndex < 0 ? 0 : styleIndex, widthFactor,
                          obliquingAngle, lo, hi, 0, nullptr);
        // A failed measurement puts all four corners on the insertion point.
        if (measured == -1)
            lo = hi = KoGePoint2d(0, 0);
        writeCorners(corners, lo, hi);
        // The text engine's placement: turned about the insertion point, moved there, and into the text's plane.
        KoGeMatrix3d turn;
        turn.setToRotation(rotation, KoGeVector3d::kZAxis);
        // The rightmost factor acts first. With a rotation of 90 degrees and an insertion point of
        // (10, 5, 0) in the XY plane, the corner (2, 0) turns to (0, 2) and moves to (10, 7).
        const KoGeMatrix3d place = KoGeMatrix3d::planeToWorld(up) *
                                   KoGeMatrix3d::translation(KoGeVector3d(insertion.x, insertion.y, insertion.z)) *
                                   turn;
        for (KoGePoint3d& corner : corners)
            corner.transformBy(place);
    }
    mp_switch(1);
    return measured;
}

} // namespace kodb
