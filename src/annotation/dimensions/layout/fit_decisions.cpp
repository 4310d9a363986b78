// Whether the text and the arrowheads fit between the extension lines, and how much of the dimension line the text
// box takes: the decisions that every kind's layout shares.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures the box of the dimension text along and across the dimension line, then decides whether
// text and arrowheads go between the extension lines or outside them, or whether the arrowheads
// are dropped. The two steps depend on each other: the fit reads the box sizes and the in-line
// flag, while the box depends on the text fit, because inside and outside text follow different
// direction settings. So the box has to be measured before the fit is decided, and it is measured
// again when the fit moves the text.
bool isZeroLength(double x)
{
    return std::fabs(x) < 1e-6;
}

} // namespace

// The box of the text against the dimension line: its half sizes across and along the line, the length of line it
// covers, whether it keeps its own direction and whether it cuts the line.
void KoDbDimLayout::computeTextBox()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // With all sizes zero, the fit decision has only the arrowheads to find room for.
    if (mNoText) {
        mBoxHalfHeight = mBoxHalfWidth = mBoxExtent = 0.0;
        mTextHorizontal = false;
        mTextInLine = 0;
        return;
    }
    const bool secondText = mLowerText != nullptr;
    const bool rotated = !isZeroAngle(mTextRotation);
    // The first matching case wins, so ordinate text and the special placements are settled before
    // the style's dimtoh and dimtih are asked.
    if (mKind == kOrdinate && !(mDimension.flags & KoDbImpDimension::kHorizontalRefRotation))
        mTextHorizontal = false;
    else if (secondText && mTextFit == kTextInside && !rotated && !isAngular() && !isArcLength())
        mTextHorizontal = false;
    else if ((isAngular() || isArcLength()) && mTextAtUserPosition && mTextMovement == 1)
        mTextHorizontal = true;
    else if (mTextFit == kTextOutside)
        mTextHorizontal = s.dimtoh();
    else if (mTextFit == kTextInside)
        mTextHorizontal = s.dimtih();
    else
        mTextHorizontal = false;
    // A rotation of the text's own overrides the cases above, so the box is turned by that angle
    // below.
    if (rotated)
        mTextHorizontal = true;

    mBoxExtent = mTextWidth == 0.0 ? 0.0 : mTextWidth + 2.0 * mGap;
    // The arc-length symbol takes room before the text or above it.
    const double symbolAlong = mKind == kArcLength && mArcSymbol == 0 ? 1.6 * mTextHeight + 0.2 * mTextHeight : 0.0;
    const double symbolAcross = mKind == kArcLength && mArcSymbol == 1 ? 0.3 * mTextHeight : 0.0;
    mBoxHalfHeight = (mTextHeight + symbolAcross) * 0.5 + mGap;
    mBoxHalfWidth = (mTextWidth + symbolAlong) * 0.5 + mGap;
    // A frame without a shape of its ends is kept as one with round ends.
    if (mInspection && (mInspectionFlags & 7) == 0 && mDimension.dimension()->isWriteEnabled()) {
        (void)mDimension.dimension()->setInspectionFrame(mInspectionFlags);
        mInspectionFlags = mDimension.dimension()->inspectionFrame();
    }

    if ((mTextHorizontal || !isZeroAngle(mTextAngleOffset)) && mTextWidth != 0.0) {
        // The turned box is projected on the line. Text 10 wide and 2 high with a gap of 1 has
        // half sizes 2 and 6; at 30 degrees they become about 4.7 across and 6.2 along.
        double a = mTextRotation + mFrameAngle;
        if (!mTextHorizontal)
            a += mTextAngleOffset;
        double u = 0.0;
        double v = 0.0;
        cosineAndSine(a, u, v);
        u = std::fabs(u);
        v = std::fabs(v);
        // At a quarter turn the sides just change places, and dividing by u would fail.
        if (isZeroLength(u)) {
            std::swap(mBoxHalfHeight, mBoxHalfWidth);
            mBoxExtent = mTextHeight + 2.0 * mGap;
        } else if (!isZeroLength(v)) {
            // The extent is the stretch that the turned box cuts from a line through its middle:
            // at 30 degrees the smaller of 12 / 0.87 and 4 / 0.5, so 8.
            mBoxExtent = std::min((mTextWidth + 2.0 * mGap) / u, (mTextHeight + 2.0 * mGap) / v);
            const double across = u * mBoxHalfHeight + v * mBoxHalfWidth;
            const double along = v * mBoxHalfHeight + u * mBoxHalfWidth;
            mBoxHalfHeight = across;
            mBoxHalfWidth = along;
        }
    }

    if (rotated) {
        mTextInLine = 1;
    } else if (mTextMovement == 2 && mTextAtUserPosition) {
        mTextInLine = 1;
    } else if (mNoText || secondText) {
        mTextInLine = 0;
    } else if (s.dimtad() == 2 || s.dimtad() == 3) {
        mTextInLine = 0;
    } else if (s.dimtad() != 1 && std::fabs(s.dimtvp()) < 0.7) {
        mTextInLine = 1;
    } else if (!mTextHorizontal || mTextFit == kTextOutside) {
        mTextInLine = 0;
    } else {
        // Level text stays clear of a level line but crosses a sloping one, which then has to be
        // cut.
        mTextInLine = isZeroAngle(mFrameAngle) ? 0 : 1;
    }
}

// Whether text and arrowheads fit between x1 and x2 along the line, as DIMATFIT, DIMTIX and DIMSOXD ask.
void KoDbDimLayout::fitTextAndArrows(double x1, double x2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const std::int32_t fit = s.dimatfit();
    const std::int32_t before = mTextFit;
    const bool suppress = s.dimsoxd();
    const double arrows = mArrowExtent1 + mArrowExtent2 + 2.0 * mGap;
    double text = 2.0 * mBoxHalfWidth;
    const double room = std::fabs(x1 - x2);
    double need = 0.0;
    // Radial text that the user has not placed makes no claim on the room; only the arrowheads
    // count.
    if (isRadial() && !mTextAtUserPosition) {
        need = arrows;
        text = 0.0;
    } else if (mTextInLine == 0) {
        need = std::max(arrows, text);
    } else {
        // Text in the line shares its length with the arrowheads, so the two add up; text beside
        // the line needs only the larger of them.
        need = std::max(arrows + mBoxExtent, text);
    }

    if (mTextAtUserPosition) {
        if ((isRadial() && mTextMovement == 2) || mKind == kJoggedRadial) {
            mTextFit = kTextInside;
        } else {
            const double x = mTextAnchor.x;
            // The ends may come in either order. Text exactly on an end counts as outside.
            const bool inside = (x1 < x && x < x2) || (x2 < x && x < x1);
            mTextFit = inside ? kTextInside : kTextOutside;
        }
        if (arrows > room)
            mArrowFit = kArrowsOutside;
        else if (fit == 2 || fit == 3)
            mArrowFit = kArrowsInside;
        else
            mArrowFit = mTextFit == kTextInside ? kArrowsInside : kArrowsOutside;
    } else if (s.dimtix()) {
        mTextFit = kTextInside;
        // The text stays inside whatever the room, so only the arrowheads can give way. Room equal
        // to the need does not count as a fit.
        mArrowFit = room > need ? kArrowsInside : suppress ? kArrowsSuppressed : kArrowsOutside;
    } else if (room > need) {
        mTextFit = kTextInside;
        mArrowFit = kArrowsInside;
        if (isRadial() && ((fit == 3 && mTextMovement == 0) || mTextMovement == 1)) {
            mTextFit = kTextOutside;
            mArrowFit = kArrowsOutside;
        }
    } else if (arrows > room && text > room) {
        // Neither would fit even alone, so dimatfit has nothing to choose.
        mTextFit = kTextOutside;
        mArrowFit = kArrowsOutside;
    } else {
        // At least one fits alone, but not both together. With arrowheads needing 6, text in the
        // line needing 11 and room 14, the need is 17: 3 and 1 keep the text inside, 2 keeps the
        // arrowheads, and the default moves both out.
        switch (fit) {
        case 3:
            if (room <= text) {
                mTextFit = kTextOutside;
                mArrowFit = kArrowsInside;
            } else if (room <= arrows) {
                mTextFit = kTextInside;
                mArrowFit = kArrowsOutside;
            } else if (text > arrows) {
                // Either would fit alone here, so the larger one keeps the inside; on a tie the
                // arrowheads do.
                mTextFit = kTextInside;
                mArrowFit = kArrowsOutside;
            } else {
                mTextFit = kTextOutside;
                mArrowFit = kArrowsInside;
            }
            break;
        case 2:
            mTextFit = kTextOutside;
            mArrowFit = room > arrows ? kArrowsInside : kArrowsOutside;
            break;
        case 1:
            mArrowFit = kArrowsOutside;
            mTextFit = room > text ? kTextInside : kTextOutside;
            break;
        default:
            mTextFit = kTextOutside;
            mArrowFit = kArrowsOutside;
            break;
        }
    }
    if (suppress && isLinear() && mArrowFit == kArrowsOutside && !(mTextFit == kTextOutside && mTextMovement == 0))
        mArrowFit = kArrowsSuppressed;
    // The text direction follows the fit, so the box is stale once the fit changes. The fit is not
    // decided again with the new box.
    if (mTextFit != before)
        computeTextBox();
}
