// Fitting a straight dimension line: where the text stands along it, where the line breaks around text in it,
// runs on beyond outside arrowheads or up to outside text, and which half is left out when one is suppressed.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include <algorithm>
#include <cmath>

namespace {

// The two bounds leave a band of 15 degrees on each side of zero, the upper one serving angles
// counted up to a full turn. In textNeedsLanding, 10 and 350 degrees fall in the band, while 20
// does not.
constexpr double kLandingLow = 0.2617993877991494; // π/12
constexpr double kLandingHigh = 6.021385919380437; // 23π/12

// Where the segment from a to b crosses the line y = level, when it does.
bool clipBreakToEdge(const KoGePoint3d& a, const KoGePoint3d& b, double level, double& x)
{
    const double da = a.y - level;
    const double db = b.y - level;
    // Only an edge with both ends clearly on one side is rejected. An end within the tolerance
    // counts as touching the level.
    if ((da > 1e-10 && db > 1e-10) || (da < -1e-10 && db < -1e-10))
        return false;
    // A flat edge has no slope to divide by. If it lies on the level only its first end is
    // reported; the neighbouring edges of the box supply the other.
    if (std::fabs(a.y - b.y) < 1e-10) {
        if (std::fabs(da) >= 1e-10)
            return false;
        x = a.x;
        return true;
    }
    // From (0, -1) to (2, 1) with level 0 this gives 0 + 2 * 1 / 2 = 1.
    x = a.x + (b.x - a.x) * (level - a.y) / (b.y - a.y);
    return true;
}

} // namespace

// Turns the style's two flags into those of end1 and end2, then drops the ones that have no effect
// in this layout. Fitting and drawing both call it, so they agree as long as the fit members it
// reads have not changed in between.
void KoDbDimLayout::effectiveSuppression(bool reversed, bool& sd1, bool& sd2) const
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    sd1 = reversed ? s.dimsd2() : s.dimsd1();
    sd2 = reversed ? s.dimsd1() : s.dimsd2();
    // One suppressed half of a radius or diameter counts only where in-line text really divides a
    // line with inside arrowheads. In the other layouts the line is kept whole. Suppressing both
    // halves passes this test untouched.
    if (isRadial() && !(sd1 && sd2) &&
        (mArrowFit != kArrowsInside || mTextFit != kTextInside || mTextInLine == 0 || mBoxExtent == 0.0 ||
         mTextMovement == 2))
        sd1 = sd2 = false;
    if (mKind == kRadial && !sd1 && sd2)
        sd1 = sd2 = false;
    // With justification 3 or 4 the flags are cleared even if both halves were suppressed.
    if (s.dimjust() == 3 || s.dimjust() == 4)
        sd1 = sd2 = false;
}

// Tells whether outside text turns off the line and so needs a short level piece. An exactly zero
// frame angle rules it out. Turned text that is not in the line has it at any other angle, the
// remaining text only outside the band of the two constants.
bool KoDbDimLayout::textNeedsLanding() const
{
    if (mTextFit != kTextOutside || !mStyle->dimtoh() || mFrameAngle == 0.0)
        return false;
    if (mTextRotation != 0.0 && mTextInLine == 0)
        return true;
    const double a = std::fabs(mFrameAngle);
    return a > kLandingLow && a < kLandingHigh;
}

// Half the length that the text takes up along its own line, with the gap. The result repeats
// textNeedsLanding, and half includes the landing only for in-line text, where drawLeaderOrLanding
// draws it one arrowhead long.
bool KoDbDimLayout::textHalfReach(double& half) const
{
    half = mTextRotation == 0.0 ? mTextWidth / 2.0 + mGap : mBoxExtent / 2.0;
    const bool landing = textNeedsLanding();
    if (landing && mTextInLine != 0) {
        const double c = std::fabs(std::cos(mTextRotation));
        const double s = std::fabs(std::sin(mTextRotation));
        // Half the chord through the middle of the turned text box, limited by its sides or by its
        // top and bottom. With width 2, height 0.5, gap 0.1 and 30 degrees the chords are 2.54 and
        // 1.4, so half is 0.7. A zero sine or cosine keeps the earlier value, as it cannot be
        // divided by.
        if (c != 0.0 && s != 0.0)
            half = std::min((2.0 * mGap + mTextWidth) / c, (2.0 * mGap + mTextHeight) / s) / 2.0;
        half += mArrowSize;
    }
    return landing;
}

// Splits the half reach into parts along and across the line. Text that is not horizontal has no
// part across.
void KoDbDimLayout::textClearance(double& along, double& across) const
{
    (void)textHalfReach(along);
    across = 0.0;
    if (mTextHorizontal) {
        const double a = along;
        along = a * mCos;
        across = a * mSin;
    }
}

// Chooses the text's place for the current fit and leaves it in mTextAnchor, in the line's frame,
// and in mTextPosition. It has to run before the limits are set, as those are measured from the
// anchor.
void KoDbDimLayout::positionTextOnLine(const KoGePoint3d& end1, const KoGePoint3d& end2, double dir, double a1,
                                       double a2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // The middle of the free room, not of the ends: with ends at 0 and 10 and extents of 2 and 0
    // it is 6. Outside arrowheads take no room, so the plain middle serves.
    const double mid =
        mArrowFit == kArrowsInside ? (end1.x + dir * a1 + end2.x - dir * a2) / 2.0 : (end1.x + end2.x) / 2.0;
    KoGePoint3d& t = mTextAnchor;
    // The text stands past end2 along the oblique direction, beyond the overrun of the extension
    // line, a gap and half its own width.
    if (textOverExtensionLine() && isLinear()) {
        t = end2;
        const double d = s.dimexe() * mOverallScale + mGap + mTextWidth / 2.0;
        const double angle = effectiveOblique();
        const double side =
            s.dimjust() == 3 ? sign(mDimLineEnd1.y - mExtLineStart1.y) : sign(mDimLineEnd2.y - mExtLineStart2.y);
        t = polarPoint(t, angle, side * d);
    } else if (textFloats() && mTextAtUserPosition) {
        // The text stays where the user put it.
    } else if (mTextFit == kTextOutside) {
        double along = 0.0;
        double across = 0.0;
        if (mTextHorizontal)
            textClearance(along, across);
        else
            along = sign(std::cos(mFrameAngle)) * (mTextWidth / 2.0 + mGap);
        // Distance from the end to the text's centre. An outside arrowhead takes one more arrow
        // size.
        double d = mArrowSize + along;
        if (mArrowFit == kArrowsOutside)
            d += mArrowSize;
        if (!mTextAtUserPosition) {
            t.x = end2.x + d * dir;
            // When the second half is suppressed the text is mirrored about the middle, beyond the
            // first end. With ends at 0 and 10, text at 12 goes to 12 - 2 * 7 = -2.
            if (s.dimsd2())
                t.x -= 2.0 * (t.x - (end2.x + (end1.x - end2.x) / 2.0));
            t.y = end2.y + across * dir;
        } else if (d > dir * t.x - dir * end2.x) {
            // Text placed by the user is only pushed outward if it is too near the end; farther
            // out it stays.
            t.x = end2.x + d * dir;
        }
    } else {
        const bool b = !mTextAtUserPosition && mTextInLine == 0 && isLinear() && oneDimLineSuppressed();
        const double k = (mTextInLine == 0 && (mTextAtUserPosition || b)) ? 0.0 : mGap;
        // The least distance from an end to the text's centre. The gap is left out for text that
        // is not in the line and was placed by the user or stands by one suppressed half.
        const double off = (mBoxExtent / 2.0 + k + mArrowSize) * dir;
        const auto defaultPlace = [&] {
            t.y = end2.y;
            const std::int32_t just = s.dimjust();
            if (just == 0 || just == 3 || just == 4 || mArrowFit == kArrowsOutside)
                t.x = mid;
            else
                t.x = std::fabs(off) > std::fabs(end2.x - mid) ? mid : end2.x - off;
        };
        if (!mTextAtUserPosition && !b) {
            defaultPlace();
        } else if (mArrowFit == kArrowsOutside) {
            t.x = mid;
            t.y = end2.y;
        } else if (mArrowFit == kArrowsInside) {
            if (measureTextBreak(a1, a2) != 0) {
                // The text stays in the line where it is. Text at its default place keeps only its place along the
                // line: the position it was given last holds the offset across the line, which the text is given
                // again as it is placed, so it would climb away from the line at each rebuild.
                if (!mTextAtUserPosition)
                    t.y = end2.y;
            } else if (!mTextAtUserPosition) {
                defaultPlace();
            } else if (dir * t.x > dir * mid && std::fabs(end2.x - mid) > std::fabs(off)) {
                // User text that misses the line is moved to the standard distance from one of the
                // ends, chosen by the side of the middle it is on, or to the middle if the room is
                // too short.
                t.x = end2.x - off;
            } else {
                t.x = std::fabs(end1.x - mid) > std::fabs(off) ? end1.x + off : mid;
            }
        } else if (!mTextAtUserPosition) {
            t.x = mid;
            t.y = end2.y;
        }
    }
    t.z = end2.z;
    // Written in each branch, even for text that did not move, so that anchor and position agree
    // when measureTextBreak reads the position next.
    mTextPosition = fromFrame(t);
}

// Finds where the line crosses the text box, read from mTextPosition and not from mTextAnchor. It
// returns 0 for no crossing, 1 when the break reaches one of the insets e1 and e2, and otherwise
// the number of box edges met. When there is a crossing it also writes the break into
// mExtLineEnd1.x and mExtLineEnd2.x, so it is not a pure query.
std::int32_t KoDbDimLayout::measureTextBreak(double e1, double e2)
{
    if (mDimLineEnd1.isEqualTo(mDimLineEnd2))
        return 0;
    const double dirl = sign(mDimLineEnd2.x - mDimLineEnd1.x);
    const double lo = mDimLineEnd1.x + dirl * e1;
    const double hi = mDimLineEnd2.x - dirl * e2;
    const KoGePoint3d centre = toFrame(mTextPosition);
    // The slight shrink keeps text that stands exactly one gap off the line from counting as
    // crossed.
    const double hx = (mTextWidth / 2.0 + mGap) * 0.9999999;
    const double hy = (mTextHeight / 2.0 + mGap) * 0.9999999;
    if (fuzzeq(hx, 0.0) || fuzzeq(hy, 0.0))
        return 0;
    KoGePoint3d corners[4] = {{-hx, -hy, 0.0}, {-hx, hy, 0.0}, {hx, -hy, 0.0}, {hx, hy, 0.0}};
    if (mTextHorizontal) {
        // The frame is turned for a moment to rotate the corners with toFrame. It must be set back
        // before anything else converts points, and centre was taken earlier for the same reason.
        setFrameRotation(mTextRotation + mFrameAngle);
        for (KoGePoint3d& c : corners)
            c = toFrame(c);
        setFrameRotation(mFrameAngle);
    }
    for (KoGePoint3d& c : corners) {
        c.x += centre.x;
        c.y += centre.y;
    }
    const KoGePoint3d edges[4][2] = {
        {corners[0], corners[1]}, {corners[3], corners[1]}, {corners[3], corners[2]}, {corners[0], corners[2]}};
    std::int32_t count = 0;
    double low = 0.0;
    double high = 0.0;
    for (const auto& edge : edges) {
        double x = 0.0;
        if (!clipBreakToEdge(edge[0], edge[1], mDimLineEnd1.y, x))
            continue;
        low = count == 0 ? x : std::min(low, x);
        high = count == 0 ? x : std::max(high, x);
        ++count;
    }
    if (count == 0)
        return 0;
    // The two fields first hold the outermost crossings, just to find their middle. The break
    // itself is mBoxExtent wide around that middle.
    mExtLineEnd1.x = high;
    mExtLineEnd2.x = low;
    const double m = (mExtLineEnd1.x + mExtLineEnd2.x) / 2.0;
    const double half = mBoxExtent / 2.0;
    bool reaches = false;
    if (dirl > 0.0) {
        // Clamped to the insets. With ends at 0 and 10, insets of 1, a middle of 2 and half 1.5,
        // the break would be 0.5 to 3.5; it becomes 1 to 3.5 and the result is 1.
        mExtLineEnd1.x = std::max(m - half, lo);
        mExtLineEnd2.x = std::min(m + half, hi);
        reaches = m - half < lo || m + half > hi;
    } else {
        mExtLineEnd1.x = std::min(m + half, lo);
        mExtLineEnd2.x = std::max(m - half, hi);
        reaches = m + half > lo || m - half < hi;
    }
    return reaches ? 1 : count;
}

// Sets the two limits that the drawing takes as the inner or outer ends of its pieces. It may turn
// the arrowheads outside on the way, so it has to run before drawDimensionLine. Later steps
// overwrite limits of earlier ones, which makes their order part of the result.
void KoDbDimLayout::fitDimensionLine(KoGePoint3d& limit1, const KoGePoint3d& end1, const KoGePoint3d& end2,
                                     KoGePoint3d& limit2, bool reversed)
{
    const double dir = sign(end2.x - end1.x);
    const double a1 = mArrowExtent1;
    const double a2 = mArrowExtent2;
    const double size = mArrowSize;
    limit2.y = end1.y;
    limit1.y = limit2.y;
    bool sd1 = false;
    bool sd2 = false;
    effectiveSuppression(reversed, sd1, sd2);
    positionTextOnLine(end1, end2, dir, a1, a2);

    // The side of the text is read where the text now stands: before it was placed, the anchor still held the text
    // position of the layout before, which need not be on the same side.
    const KoGePoint3d& t = mTextAnchor;
    // q tells on which side the text stands: with the first half suppressed, whether it is beyond
    // end2; with only the second suppressed, whether it is not beyond end1. With no suppression it
    // stays true.
    bool q = true;
    if (sd1)
        q = sign(t.x - end2.x) == dir;
    else if (sd2)
        q = sign(t.x - end1.x) != -dir;

    // Leaves a tail of one arrow size behind each outside arrowhead. With ends at 0 and 10,
    // extents and size 0.2, the limits are -0.4 and 10.4.
    const auto outside = [&] {
        limit2.x = end2.x + (a2 + size) * dir;
        limit1.x = end1.x - (a1 + size) * dir;
    };
    if (mArrowFit == kArrowsOutside) {
        outside();
        if (sd1 || sd2) {
            if (mTextFit == kTextOutside) {
                if (sd1)
                    limit1.x = q ? end2.x : end2.x + (a1 + size) * dir;
                else
                    limit1.x = q ? end1.x - (a1 + size) * dir : end1.x;
            } else {
                limit1.x = sd1 ? end2.x + (a1 + size) * dir : end1.x - (a1 + size) * dir;
            }
        }
    }
    const bool overLinear = textOverExtensionLine() && isLinear();
    if (mTextFit == kTextOutside && !textFloats() && !overLinear)
        limitAtOutsideText(limit2, limit1, end1, end2, dir, q, sd1 || sd2);
    if (mArrowFit == kArrowsInside && mTextFit == kTextInside && mTextInLine != 0 && mBoxExtent != 0.0) {
        const std::int32_t b = overLinear ? 0 : measureTextBreak(a1, a2);
        // Text that reaches an arrowhead forces the arrowheads outside and the limits are made
        // anew; a jogged radius keeps its arrowheads. If the text misses the line, both limits
        // meet in the middle, so the two pieces join up without a gap.
        if (b == 1) {
            if (mKind != kJoggedRadial) {
                mArrowFit = kArrowsOutside;
                outside();
            }
        } else if (b == 0) {
            limit2.x = limit1.x = (end1.x + end2.x) / 2.0;
        }
    }
    // Comes after the arrowheads may have been turned out, since it picks its case by mArrowFit.
    limitsOfOneHalf(limit1, limit2, end1, end2, dir, sd1, sd2, q);
    if (mKind == kJoggedRadial && mTextInLine == 0) {
        limit1 = end1;
        limit2 = end2;
    }
}

// The line runs from an end to the near edge of outside text, and on under the whole text unless the text stands
// in the line or turns off it (DIMTOH).
void KoDbDimLayout::limitAtOutsideText(KoGePoint3d& limit2, KoGePoint3d& limit1, const KoGePoint3d& end1,
                                       const KoGePoint3d& end2, double dir, bool q, bool oneSuppressed)
{
    const KoGePoint3d& t = mTextAnchor;
    const double w = mTextWidth;
    if (mKind == kJoggedRadial) {
        limit1.x = t.x + (w / 2.0 + mGap) * dir;
        return;
    }
    double along = 0.0;
    double across = 0.0;
    textClearance(along, across);
    double r = along;
    // Text on the other side of the line than its clearance points to is measured with the sign
    // turned, matching the flip of the landing in drawLeaderOrLanding.
    if (!isLinear() && std::fabs(t.y - mDimLineEnd2.y) >= 1e-6 && sign(t.y - mDimLineEnd2.y) != sign(across * dir))
        r = -along;
    // The near edge of the text: with end2 at 10, the text at 12 and r 1.1 the limit is 10.9. The
    // distance is taken without its sign, so the line leads outward even if the text sits close to
    // the end.
    if (q)
        limit2.x = end2.x + std::fabs(t.x - r * dir - end2.x) * dir;
    else
        limit2.x = end1.x - std::fabs(t.x + r * dir - end1.x) * dir;
    const bool turnedOff = mStyle->dimtoh() && !isZeroAngle(mFrameAngle);
    if (!(mTextInLine != 0 || turnedOff)) {
        // Carries the line under the text. With gap 0.1 and width 2 the limit 10.9 moves on by 2.2
        // to 13.1, the far edge.
        if (q || !oneSuppressed)
            limit2.x += (2.0 * mGap + w) * dir;
        else
            limit2.x -= (2.0 * mGap + w) * dir;
    }
}

// The limits of the half that is drawn when the other is suppressed, or of the line under the text that a raw
// suppression left whole.
void KoDbDimLayout::limitsOfOneHalf(KoGePoint3d& limit1, KoGePoint3d& limit2, const KoGePoint3d& end1,
                                    const KoGePoint3d& end2, double dir, bool sd1, bool sd2, bool q)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d& t = mTextAnchor;
    const double w = mTextWidth;
    const double a1 = mArrowExtent1;
    const double size = mArrowSize;
    if (!sd1 && !sd2) {
        // A half is suppressed in the style but not in effect. For default text that is not in the
        // line, the limits then span the text with a gap at both sides.
        if (mTextFit == kTextInside && oneDimLineSuppressed() && s.dimjust() <= 2 && mTextInLine == 0 &&
            !mTextAtUserPosition) {
            limit1.x = t.x - (w / 2.0 + mGap) * dir;
            limit2.x = t.x + (w / 2.0 + mGap) * dir;
        }
    } else {
        // Horizontal text turned off the line lets the line stop at the nearer edge instead of
        // passing under it.
        const bool near = s.dimtoh() && !isZeroAngle(mFrameAngle);
        const double edge = (w / 2.0 + mGap) * dir;
        if (mArrowFit == kArrowsInside && mTextFit == kTextInside) {
            if (sd1) {
                // drawLinePieces runs the remaining half from limit1 to limit2 around the
                // arrowhead at end2, so limit1 starts at that end. With the text at 5 and an edge
                // of 1.1, limit2 is 3.9, past the text, or 6.1 when near is set.
                limit1.x = end2.x;
                if (mTextInLine == 0)
                    limit2.x = near ? t.x + edge : t.x - edge;
            } else if (mTextInLine != 0) {
                // limit1 holds the point where the first half meets the text. It has to be handed
                // to limit2 before it is overwritten with the end.
                limit2.x = limit1.x;
                limit1.x = end1.x;
            } else {
                limit1.x = end1.x;
                limit2.x = near ? t.x - edge : t.x + edge;
            }
        } else if (mArrowFit == kArrowsInside && mTextFit == kTextOutside) {
            if (sd1)
                limit1.x = q ? end2.x - (a1 + size) * dir : end2.x;
            else
                limit1.x = q ? end1.x : end1.x + (a1 + size) * dir;
        } else if (mArrowFit == kArrowsOutside && mTextFit == kTextInside) {
            // limit1 already holds the tail set by fitDimensionLine and is left alone. Only the
            // end at the text is set here, with the same choice of edges as for inside arrowheads.
            if (sd1) {
                if (mTextInLine == 0)
                    limit2.x = near ? t.x + edge : t.x - edge;
            } else if (mTextInLine != 0) {
                limit2.x = end1.x;
            } else {
                limit2.x = near ? t.x - edge : t.x + edge;
            }
        }
    }
}
