// Drawing a straight dimension line once it is fitted: its pieces, the inner line, the leader and landing of text
// that moved or stands outside, the jog symbol of a linear dimension, and the arrowheads or ticks.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"

#include <kodb/annotation/dimensions/dimension_context_data.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// Drawing stage for one stretch of the line. While a jog is pending, the whole stretch goes to
// drawJog and no plain line is drawn here, whatever it returns. A true result clears the flag, so
// the stretches that follow are plain; a false one leaves the jog waiting for the next stretch.
// The order in which callers pass their stretches therefore decides where the jog may land.
void KoDbDimLayout::drawDimLinePiece(const KoGePoint3d& from, const KoGePoint3d& to, bool useJogPosition)
{
    if (mJogPending) {
        if (drawJog(from, to, useJogPosition))
            mJogPending = false;
        return;
    }
    drawBreakableLine(3, from, to, mStyle->dimclrd(), mStyle->dimlwd(), mStyle->dimltype());
}

// Works in the frame of the dimension line, where the line runs along x. It settles the suppressed
// halves and the arrowhead insets in a DimLineRun, draws the line or a free radial leader, then
// the leader or landing of the text, the inner line and at last the arrowheads. The order matters:
// the leader steps may change mArrowFit and mTextFit, which the later steps read.
void KoDbDimLayout::drawDimensionLine(KoGePoint3d& limit1, const KoGePoint3d& end1, const KoGePoint3d& end2,
                                      KoGePoint3d& limit2, bool reversed)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    DimLineRun run{limit1, end1, end2, limit2, reversed};
    effectiveSuppression(reversed, run.sd1, run.sd2);
    setupJog();

    // dir is the way from end1 to end2 along x. When the ends coincide in x it is taken from the
    // limits instead, since the insets below are multiplied by it.
    run.dir = sign(end2.x - end1.x);
    if (end2.x == end1.x)
        run.dir = sign(limit2.x - limit1.x);
    const double dir = run.dir;
    const double inward = mArrowFit == kArrowsInside ? 1.0 : -1.0;
    // Signed insets from the ends to where the line starts. With ends at 0 and 10 and extents of
    // 2, inside arrowheads give a line from 2 to 8. Outside ones turn the insets negative, so the
    // outer pieces start at -2 and 12.
    run.i1 = inward * dir * mArrowExtent1;
    run.i2 = inward * dir * mArrowExtent2;
    if (mArrowFit == kArrowsSuppressed)
        run.i1 = run.i2 = 0.0;
    const double extension = s.dimdle() * dir * mOverallScale;
    // An end without arrowhead extent lets the line run past it by DIMDLE. With dimdle 0.5, a
    // scale of 2 and dir 1 the inset becomes -1, so a line ending at 10 is drawn to 11. Unlike the
    // first end, this one also needs inside text or a nonzero text movement.
    if (mArrowExtent2 == 0.0 && mArrowFit == kArrowsInside && (mTextFit == kTextInside || mTextMovement != 0))
        run.i2 = -extension;
    if (mArrowExtent1 == 0.0 && mArrowFit == kArrowsInside)
        run.i1 = -extension;
    // The extents belong to the measured ends, while i1 and i2 belong to end1 and end2. A reversed
    // line exchanges the two, as effectiveSuppression does with the suppression flags.
    if (reversed && mKind != kJoggedRadial)
        std::swap(run.i1, run.i2);
    // Such a diameter is drawn on the side of end2 only: both the first piece and the first
    // arrowhead are left out where this flag is read.
    run.diametricOut = mKind == kDiametric && !s.dimtofl() && mArrowFit == kArrowsOutside && mTextFit == kTextOutside;

    const bool hidden = isRadial() && textMayMove() && !(mTextAtUserPosition && mTextMovement == 2);
    if (!hidden) {
        drawLinePieces(run);
    } else {
        // A copy, because drawFreeRadialLeader moves the near end past the arrowhead, while
        // drawLineEnds still needs the true end point.
        KoGePoint3d nearEnd = reversed ? end1 : end2;
        drawFreeRadialLeader(nearEnd, reversed ? end2 : end1, run.sd1 && run.sd2);
        // The leader chose the arrowheads' side anew: their insets follow it, without the extension of tick ends.
        // They stay exchanged when reversed, as the arrowhead at the chord point is then the first end's.
        const double side = mArrowFit == kArrowsInside ? 1.0 : -1.0;
        run.i1 = side * dir * mArrowExtent1;
        run.i2 = side * dir * mArrowExtent2;
        if (reversed)
            std::swap(run.i1, run.i2);
    }
    const bool skipInner = drawLeaderOrLanding(run);
    if (!skipInner)
        drawInnerLine(run);
    drawLineEnds(run);
}

// The pieces of the dimension line: whole, broken around the text, beyond outside arrowheads, or the one half that
// is not suppressed.
void KoDbDimLayout::drawLinePieces(const DimLineRun& run)
{
    const KoGePoint3d& end1 = run.end1;
    const KoGePoint3d& end2 = run.end2;
    const double i1 = run.i1;
    const double i2 = run.i2;
    const double y = end1.y;
    const auto at = [&](double x) { return KoGePoint3d(x, y, end1.z); };
    // Multiplying by (to - from) makes the comparison hold in both directions. From 10 to 0 with a
    // = 6 and b = 8 the products are 40 and 20, so b comes first and the pieces are 10 to 8 and 6
    // to 0. Pieces without length are dropped, and only the second one may carry the jog position.
    const auto pair = [&](double from, double a, double b, double to, bool jogPosition) {
        // Two pieces around the arrowhead of a suppressed half, in the order met from `from`.
        const bool aFirst = (a - from) * (to - from) <= (b - from) * (to - from);
        const double m1 = aFirst ? a : b;
        const double m2 = aFirst ? b : a;
        if (!at(from).isEqualTo(at(m1)))
            drawDimLinePiece(at(from), at(m1), false);
        if (!at(m2).isEqualTo(at(to)))
            drawDimLinePiece(at(m2), at(to), jogPosition);
    };
    // The piece at end1. A radius with outside arrowheads has none here unless reversed, because
    // end1 is then the end without an arrowhead. With the second half suppressed, this piece
    // covers the entire stretch from limit1 to limit2 and only leaves room for the arrowhead at
    // end1.
    const auto firstPart = [&] {
        if ((mKind == kRadial && mArrowFit == kArrowsOutside && !run.reversed) || run.diametricOut)
            return;
        if (run.sd2)
            pair(run.limit1.x, end1.x + i1, end1.x, run.limit2.x, false);
        else
            drawDimLinePiece(at(end1.x + i1), at(run.limit1.x), false);
    };
    // The mirror of firstPart for end2. It tests sd2 itself, so callers may invoke it without
    // checking, and with both halves suppressed nothing is drawn.
    const auto secondPart = [&] {
        if (run.sd2 || (mKind == kRadial && mArrowFit == kArrowsOutside && run.reversed))
            return;
        if (run.sd1)
            pair(run.limit1.x, end2.x - i2, end2.x, run.limit2.x, true);
        else
            drawDimLinePiece(at(end2.x - i2), at(run.limit2.x), false);
    };
    // Outside arrowheads give a piece beyond each end that is kept. With inside ones, a suppressed
    // first half leaves the second piece, and a split line or suppressed second half goes through
    // both helpers. Otherwise one unbroken line joins the insets, except when the arrowheads are
    // suppressed, where no line is drawn here.
    if (mArrowFit == kArrowsOutside) {
        if (!run.sd1)
            firstPart();
        secondPart();
    } else if (run.sd1) {
        secondPart();
    } else if (run.sd2 || isSplit()) {
        firstPart();
        secondPart();
    } else if (mArrowFit != kArrowsSuppressed) {
        if (mKind == kJoggedRadial)
            drawDimLinePiece(KoGePoint3d(run.limit1.x, run.limit1.y, end1.z), at(end2.x - i2), false);
        else
            drawDimLinePiece(at(end1.x + i1), at(end2.x - i2), false);
    }
}

// The leader of moved or free text of a linear dimension, or the line up to outside text with its landing. True
// when a suppressed half leaves out the inner line as well.
bool KoDbDimLayout::drawLeaderOrLanding(const DimLineRun& run)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d& end1 = run.end1;
    const KoGePoint3d& end2 = run.end2;
    const bool sd1 = run.sd1;
    const bool sd2 = run.sd2;
    // Floating text of a linear dimension gets a leader if the user moved it or it did not fit.
    // For text at its default place an anchor has to be made up first.
    if (isLinear() && textFloats() && (mTextAtUserPosition || mTextFit == kTextOutside)) {
        KoGePoint3d anchor = mTextAnchor;
        if (!mTextAtUserPosition) {
            // Distance of the default anchor from the line, at least one arrowhead. With dimexe
            // 0.18 at scale 1, gap 0.09, half box height 0.2 and a positive line it is 0.18 +
            // 0.045 + 0.2 = 0.425. For text that is not horizontal and has movement 1, the anchor
            // also shifts 0.3 of this along the line, here 0.1275, so that the leader slants.
            double a = s.dimexe() * mOverallScale + mGap / 2.0 + (mTextHorizontal ? mTextHeight : mBoxHalfHeight) +
                       (mDimLinePositive ? 0.0 : mTextHeight);
            a = std::max(a, mArrowSize);
            const double o = mTextMovement == 1 && !mTextHorizontal ? 0.3 * a : 0.0;
            // The anchor goes to the side of the line that faces away from the start of the second
            // extension line.
            anchor =
                KoGePoint3d((end1.x + end2.x) / 2.0 + o, end1.y + sign(mDimLineEnd2.y - mExtLineStart2.y) * a, end1.z);
        }
        // drawTextLeader stands first in the condition because it has to run in each case: it
        // places the text as well as drawing the leader. Its result only tells whether the line
        // between the ends may still be added here.
        if (drawTextLeader(end1, end2, anchor, sd1, sd2) &&
            ((!(sd1 && sd2) && mArrowFit != kArrowsInside) || oneDimLineSuppressed()))
            drawBreakableLine(3, end1, end2, s.dimclrd(), s.dimlwd(), s.dimltype());
        return false;
    }
    // What remains is outside text that sits beyond the line's end. Text just placed by
    // drawFreeRadialLeader has mTextFit at kTextOnLeader, so it fails this test and gets no second
    // landing.
    if (!((!textFloats() || isLinear() || mKind == kJoggedRadial) && mTextFit == kTextOutside &&
          !(textOverExtensionLine() && isLinear()) && mKind != kJoggedRadial))
        return false;
    if (sd1 || sd2)
        return true;
    const double y = end1.y;
    const double dir = run.dir;
    // With inside arrowheads the line stopped at the arrowhead of end2, so the stretch from there
    // to the text is still missing. With outside ones drawLinePieces has already run out to
    // limit2.
    if (mArrowFit == kArrowsInside || oneDimLineSuppressed())
        drawDimLinePiece(end2, KoGePoint3d(run.limit2.x, y, end1.z), false);
    if (textNeedsLanding()) {
        // The landing runs under the full text when mTextInLine is 0, and is one arrowhead long
        // otherwise. With gap 0.1, width 1, dir 1, mCos 0.8 and mSin 0.6 it steps by 0.88 and 0.66
        // from limit2.
        const double length = mTextInLine == 0 ? (mGap + mTextWidth) * dir : dir * mArrowSize;
        double dx = length * mCos;
        double dy = length * mSin;
        // On radial and other non-linear kinds the landing must turn to the side where the text
        // stands. limitAtOutsideText makes the same test when it sets limit2, so the two have to
        // be changed together.
        if (!isLinear() && std::fabs(mTextAnchor.y - mDimLineEnd2.y) >= 1e-6 &&
            sign(mTextAnchor.y - mDimLineEnd2.y) != sign(dy)) {
            dx = -dx;
            dy = -dy;
        }
        drawDimLinePiece(KoGePoint3d(run.limit2.x, y, end1.z), KoGePoint3d(run.limit2.x + dx, y + dy, end1.z), false);
    }
    return false;
}

// The line between outside arrowheads (DIMTOFL), or under outside text when one half is suppressed by the style.
void KoDbDimLayout::drawInnerLine(const DimLineRun& run)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // The style flag alone is not enough for the second case: both effective halves must still be
    // drawn. Suppressed arrowheads count as not inside, so DIMTOFL draws the line for them too.
    if (run.sd1 || run.sd2 ||
        !((s.dimtofl() && mArrowFit != kArrowsInside) ||
          (mTextFit == kTextOutside && oneDimLineSuppressed() && !isRadial())))
        return;
    // In-line text breaks the inner line in two. A measured result of 2 or more means that the
    // text crosses the line without reaching an end. The measurement also rewrites mExtLineEnd1
    // and mExtLineEnd2, and is skipped when the text is boxed or has framed ends.
    if (mTextInLine != 0 && mTextFit == kTextInside && mBoxExtent != 0.0 &&
        (isBoxed() || hasFramedEnds() || measureTextBreak(0.0, 0.0) >= 2)) {
        drawBreakableLine(3, run.end1, run.limit1, s.dimclrd(), s.dimlwd(), s.dimltype());
        drawBreakableLine(3, run.end2, run.limit2, s.dimclrd(), s.dimlwd(), s.dimltype());
    } else {
        drawBreakableLine(3, run.end1, run.end2, s.dimclrd(), s.dimlwd(), s.dimltype());
    }
}

// The arrowheads, or the ticks of DIMTSZ, at the ends that are drawn.
void KoDbDimLayout::drawLineEnds(const DimLineRun& run)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d& end1 = run.end1;
    const KoGePoint3d& end2 = run.end2;
    bool skip1 = run.sd1;
    bool skip2 = run.sd2;
    // A radius has one arrowhead, and so has a diameter with free text unless DIMTOFL holds its
    // line between outside arrowheads. The end that keeps it is end2, or end1 when reversed.
    if (mKind == kRadial ||
        (mKind == kDiametric && textMayMove() && mTextMovement != 2 && (!s.dimtofl() || mArrowFit != kArrowsOutside))) {
        if (run.reversed)
            skip2 = true;
        else
            skip1 = true;
    }
    if (mArrowFit == kArrowsSuppressed)
        return;
    if (s.dimtsz() == 0.0) {
        // Outside arrowheads point the opposite way, and a reversed line flips the direction once
        // more, so the two signs cancel when both apply.
        const double t = mArrowFit == kArrowsOutside ? -1.0 : 1.0;
        const double d = run.reversed ? -run.dir : run.dir;
        if (!skip1 && mKind != kJoggedRadial && !run.diametricOut)
            drawArrow(end1, run.i1, mArrowSize / 6.0, t * d, !run.reversed);
        // The inset is negated because i2 is measured back from end2 towards end1, while i1 is
        // added to end1.
        if (!skip2)
            drawArrow(end2, -run.i2, mArrowSize / 6.0, t * d, run.reversed);
        return;
    }
    // A tick reaches k to each side in x and y, so it slants at 45 degrees to the line. With
    // dimtsz 0.1 and a scale of 2, the tick at x = 10 runs from 9.8 to 10.2. It is passed a
    // default object id instead of the linetype of the dimension line.
    const double k = s.dimtsz() * mOverallScale;
    if (!skip2)
        drawBreakableLine(3, KoGePoint3d(end2.x - k, end2.y - k, end2.z), KoGePoint3d(end2.x + k, end2.y + k, end2.z),
                          s.dimclrd(), s.dimlwd(), KoDbObjectId());
    if (!skip1)
        drawBreakableLine(3, KoGePoint3d(end1.x - k, end2.y - k, end1.z), KoGePoint3d(end1.x + k, end2.y + k, end1.z),
                          s.dimclrd(), s.dimlwd(), KoDbObjectId());
}

// Places floating linear text and draws its leader in one of four ways: none, along the extended
// line, level beside a turned line, or slanting from the middle. On return anchor is the leader's
// text end, and the result says whether the caller may draw the line between the ends.
bool KoDbDimLayout::drawTextLeader(const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& anchor, bool sd1,
                                   bool sd2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d base((end1.x + end2.x) / 2.0, end1.y, end1.z);
    bool result = true;
    std::int32_t alignment = 1;
    // Text nearer to the line than this counts as standing at it, and gets no leader from the
    // middle.
    const double near = std::max(mGap + mArrowSize,
                                 std::max(mBoxHalfHeight / 2.0, s.dimexe() * mOverallScale + mTextHeight / 2.0 + mGap));
    const double dy = std::fabs(base.y - anchor.y);
    const double hw = mTextWidth / 2.0 + mGap;
    const double a = mArrowFit == kArrowsOutside ? 2.0 * mArrowSize : mArrowSize;
    // False for horizontal text on a turned line, whose direction differs from that of the line.
    // It also guarantees leaderBesideLine a nonzero sine to divide by.
    const bool level = !(mTextHorizontal && std::sin(mFrameAngle) != 0.0);

    if (mTextMovement != 1) {
        mTextAnchor = anchor;
        // Both signs agree only when the text lies beyond the two ends, and the distance must
        // leave room for half the text and the arrowhead. With ends at 0 and 10, hw 1 and a 0.5,
        // an anchor at 15 qualifies, as 1.5 is less than 5.
        result = false;
    } else if (level && dy < near && sign(anchor.x - end1.x) == sign(anchor.x - end2.x) &&
               hw + a < std::min(std::fabs(anchor.x - end1.x), std::fabs(anchor.x - end2.x))) {
        // The text goes onto the extended dimension line.
        mTextAnchor.y = anchor.y = end1.y;
        const double away = sign(anchor.x - end1.x) * hw;
        // The line runs on under the text to its far edge when mTextInLine is 0, and stops at the
        // near edge otherwise. From 15 with hw 1, that is 16 or 14.
        anchor.x += mTextInLine == 0 ? away : -away;
        const bool toSecond = std::fabs(anchor.x - end2.x) <= std::fabs(anchor.x - end1.x);
        const KoGePoint3d& nearer = toSecond ? end2 : end1;
        if (!(toSecond ? sd2 : sd1))
            emitLine(anchor, nearer, s.dimclrd(), s.dimlwd(), s.dimltype());
        if (!mTextAtUserPosition)
            mTextAnchor = anchor;
    } else if (!level && leaderBesideLine(end1, end2, anchor, sd1, sd2, near, dy, hw, a, result)) {
        // Horizontal text beside the extended dimension line: its leader runs level to the line and along it.
    } else {
        if (level && dy < near)
            result = false;
        double e = sign(anchor.x - base.x);
        // For horizontal text, left and right are those of the unturned drawing, so the side is
        // compared after leaving the line's frame.
        if (mTextHorizontal)
            e = sign(fromFrame(anchor).x - fromFrame(base).x);
        const bool wide = s.dimtad() != 0 || std::fabs(s.dimtvp()) >= 0.7 || mTextInLine == 0;
        const double hook = wide ? mGap : 3.0 * mGap;
        KoGePoint3d hookVector(hook * e, 0.0, 0.0);
        if (mTextHorizontal)
            hookVector = KoGePoint3d(hookVector.x * mCos, hookVector.x * mSin, 0.0);
        // Default text moves off the leader by the hook. Text placed by the user must not move, so
        // there the leader's end is pulled back instead: text at 5 with a hook of 0.1 on the right
        // gives an end at 4.9.
        if (!mTextAtUserPosition)
            mTextAnchor = KoGePoint3d(anchor.x + hookVector.x, anchor.y + hookVector.y, anchor.z);
        else
            anchor = KoGePoint3d(mTextAnchor.x - hookVector.x, mTextAnchor.y - hookVector.y, mTextAnchor.z);
        if (dy < near) {
            alignment = 1;
        } else {
            // The alignment follows the side of the text. Text straight over the middle, where e
            // is zero, falls to the left-hand case.
            alignment = e <= 0.0 ? 2 : 0;
            if (!(sd1 && sd2)) {
                // The landing passes under the whole text with a gap at both sides, or is a stub
                // of two gaps when the text stands at its end.
                const double q = wide ? 2.0 * mGap + mTextWidth : 2.0 * mGap;
                KoGePoint3d landing(q * e, 0.0, 0.0);
                if (mTextHorizontal)
                    landing = KoGePoint3d(landing.x * mCos, landing.x * mSin, 0.0);
                emitLine(base, anchor, s.dimclrd(), s.dimlwd(), s.dimltype());
                emitLine(anchor, KoGePoint3d(anchor.x + landing.x, anchor.y + landing.y, anchor.z), s.dimclrd(),
                         s.dimlwd(), s.dimltype());
            }
        }
    }
    if (!mTextAtUserPosition)
        mTextPosition = fromFrame(mTextAnchor);
    mDimLinePositive = true;
    placeText(alignment);
    // Set after placeText. From here on drawInnerLine no longer sees outside text, so only DIMTOFL
    // can still bring in the inner line.
    mTextFit = kTextOnLeader;
    return result;
}

// Horizontal text on a turned dimension line, off beyond both ends: the leader runs level from the text to the
// line's extension and along it to the nearer end. False, with nothing done, when the level leader would not meet
// the extension beyond both ends.
bool KoDbDimLayout::leaderBesideLine(const KoGePoint3d& end1, const KoGePoint3d& end2, KoGePoint3d& anchor, bool sd1,
                                     bool sd2, double near, double dy, double hw, double a, bool& result)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const KoGePoint3d base((end1.x + end2.x) / 2.0, end1.y, end1.z);
    const double r = std::hypot(anchor.x - base.x, anchor.y - base.y);
    // p is where the level line through the text meets the dimension line. With the anchor at (14,
    // 2), the line at y = 0 and a frame angle of 45 degrees, p.x is 14 - 2 = 12, beyond an end at
    // 10.
    KoGePoint3d p(anchor.x + std::cos(mFrameAngle) * (end1.y - anchor.y) / std::sin(mFrameAngle), end1.y, end1.z);
    // This test must stay ahead of the first write to anchor or mTextAnchor, because the caller
    // goes on to the leader from the middle with both as they were.
    if (std::isnan(p.x) || sign(p.x - end1.x) != sign(p.x - end2.x))
        return false;
    const bool toSecond = std::fabs(p.x - end2.x) < std::fabs(p.x - end1.x);
    KoGePoint3d q = toSecond ? end2 : end1;
    const bool suppressed = toSecond ? sd2 : sd1;
    const double l = std::hypot(anchor.x - p.x, anchor.y - p.y);
    const double m = std::fabs(p.x - q.x);
    // The caller's line between the ends is dropped when this route is no longer than the straight
    // one from the middle. In the example m + l is 2 + 2.83 = 4.83 against r = 9.22.
    if (m + l <= r || dy < near)
        result = false;
    const double away = sign(p.x - q.x);
    // The bend must clear the arrowhead. With m 0.3 and a 0.5, the bend, the leader's end and the
    // text all move 0.2 outward, which keeps the leader level and l unchanged.
    if (m < a) {
        const double shift = away * (a - m);
        p.x += shift;
        anchor.x += shift;
        mTextAnchor.x += shift;
    }
    if (mArrowFit == kArrowsOutside)
        q.x += away * a;
    // With text right on the line there is no direction from p to the anchor, so the frame angle
    // stands in.
    const double angle = l == 0.0 ? mFrameAngle : std::atan2(anchor.y - p.y, anchor.x - p.x);
    // Long leaders leave the text alone and end at its far or near edge. On a short one the text
    // is pushed away from the line: with hw 1 and size 0.2 its centre goes 1.2 from p, and the
    // leader ends at 2.2 or 0.2.
    if (l >= hw + mArrowSize) {
        anchor = polarPoint(anchor, mTextInLine == 0 ? angle : angle + std::numbers::pi, hw);
    } else {
        anchor = polarPoint(p, angle, (mTextInLine == 0 ? 2.0 * hw : 0.0) + mArrowSize);
        mTextAnchor = polarPoint(p, angle, hw + mArrowSize);
    }
    if (!suppressed) {
        emitLine(anchor, p, s.dimclrd(), s.dimlwd(), s.dimltype());
        emitLine(p, q, s.dimclrd(), s.dimlwd(), s.dimltype());
    }
    return true;
}

// Free text of a radial or diametric dimension sits beside the near end of its line, clear of the arrowhead, with a
// leader (and a landing under horizontal text) to the line.
void KoDbDimLayout::drawFreeRadialLeader(KoGePoint3d& nearEnd, const KoGePoint3d& farEnd, bool noLines)
{
    // These are 15 and 165 degrees. Horizontal text on a line flatter than that is levelled with
    // the near end, since the crossing would otherwise lie far off.
    constexpr double kLevelLow = 0.2617993877991494;
    constexpr double kLevelHigh = 2.8797932657906435;
    const KoDbDimStyleTableRecord& s = *mStyle;
    KoGePoint3d& n = nearEnd;
    const KoGePoint3d& f = farEnd;
    const double hw = mTextWidth / 2.0;
    const double size = mArrowSize;
    const auto line = [&](const KoGePoint3d& a, const KoGePoint3d& b) {
        if (!noLines)
            drawBreakableLine(3, a, b, s.dimclrd(), s.dimlwd(), s.dimltype());
    };

    double side = 0.0;
    KoGePoint3d t = mTextAnchor;
    // Default text starts two arrowheads beyond the near end, on the side away from the far end.
    if (!mTextAtUserPosition && (mTextMovement == 1 || s.dimatfit() == 3)) {
        side = sign(n.x - f.x);
        t = KoGePoint3d(n.x + side * 2.0 * size, n.y, n.z);
    }
    bool revert = false;
    bool level = false;
    KoGePoint3d p;
    if (mTextMovement == 2) {
        p = f;
    } else {
        const double theta = mFrameAngle;
        if (mTextHorizontal && std::fabs(std::sin(theta)) > 1e-10) {
            if (std::fabs(theta) < kLevelLow || std::fabs(theta) > kLevelHigh) {
                level = true;
                t.y = n.y;
            }
            p = KoGePoint3d(t.x + std::cos(theta) * (n.y - t.y) / std::sin(theta), n.y, n.z);
            double m = 2.0 * size;
            if (!mDimLinePositive && s.dimtad() != 0)
                m += mTextHeight;
            side = sign(p.x - n.x);
            bool far = false;
            // Keeps the bend m away from the near end by moving bend and text together. With n.x
            // at 10, p.x at 10.1 and m 0.4, both move 0.3 outward. far records that this happened
            // beyond the line's own end.
            if (std::fabs(p.x - n.x) < m) {
                far = side == sign(n.x - f.x);
                const double k = (std::fabs(p.x - n.x) - m) * side;
                t.x -= k;
                p.x -= k;
            }
            const double d = std::hypot(p.x - t.x, p.y - t.y);
            double a = std::atan2(p.y - t.y, p.x - t.x);
            // Levelled text coincides with its bend, so the direction is taken from the line. It
            // is turned round on the positive side, so that the step by -need below leads outward.
            if (std::fabs(d) < 1e-10)
                a = theta + (side == 1.0 ? std::numbers::pi : 0.0);
            double need = hw + mGap + (mTextInLine != 0 ? size : 0.0);
            if (level)
                need = hw + mGap;
            if (d < need) {
                t = polarPoint(p, a, -need);
                revert = far;
            }
            double e = 0.0;
            if (mTextInLine != 0) {
                // a points from the text to the bend. A positive offset starts the leader at the
                // near edge, a negative one behind the text, so that the line passes under it.
                e = hw + mGap;
            } else {
                e = -hw;
                if (isBoxed() || hasFramedEnds())
                    e -= mGap;
            }
            line(polarPoint(t, a, e), p);
        } else {
            // Text that follows the line is put onto it, with half its box and two arrowheads kept
            // free from the near end.
            t.y = n.y;
            side = sign(t.x - n.x);
            const double reach = mBoxExtent / 2.0 + 2.0 * size;
            if (std::fabs(n.x - t.x) < reach) {
                revert = side == sign(n.x - f.x);
                t.x = n.x + side * reach;
            }
            p = t;
            p.x = mTextInLine != 0 ? t.x - side * mBoxExtent / 2.0 : t.x + side * mBoxExtent / 2.0;
        }
        // The text decides the arrowheads: on the side of the far end they stay inside, beyond the
        // near end they turn out. drawDimensionLine reads this again for its insets.
        mArrowFit = side == sign(f.x - n.x) ? kArrowsInside : kArrowsOutside;
        n.x += side * mArrowExtent2;
        line(p, n);
        // A diameter also gets a tail behind its far arrowhead, one extent long. With side 1, f.x
        // at 0 and an extent of 0.2 it runs from -0.2 to -0.4.
        if (mKind == kDiametric && !noLines &&
            (s.dimtofl() || mArrowFit == kArrowsOutside || s.dimatfit() == 3 || mTextMovement == 1))
            emitLine(KoGePoint3d(f.x - side * mArrowExtent1, f.y, 0.0),
                     KoGePoint3d(f.x - 2.0 * side * mArrowExtent1, f.y, 0.0), s.dimclrd(), s.dimlwd(), s.dimltype());
    }
    // Text that the user put too close beyond the near end had to be pushed out, so its location
    // is marked as the default one again. Without context data the mark is simply left out.
    if (revert && mTextAtUserPosition) {
        KoDbDimensionObjectContextData* data = mData ? mData : mDimension.currentData();
        if (data)
            (void)data->setDefTextLocation(true);
    }
    // Text levelled with the line's end keeps the leader's start as its position: the next run finds the text
    // again from there, the leader's length away. Any other text keeps the point where it sits, since the next run
    // takes the position as the text point and the leader's start would move it by half its width at every rebuild.
    mTextAnchor = t;
    mTextPosition = fromFrame(level ? p : t);
    placeText(1);
    mTextFit = kTextOnLeader;
}
