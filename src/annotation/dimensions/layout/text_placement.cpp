// Placing the dimension text once the lines are drawn: its direction, the offset across the line that DIMTAD and
// DIMTVP ask for, the text position written back, the text entities with their attachment, and the box of boxed
// text, and the frame, label and rate of an inspection dimension.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/entities/curves/arc.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace {

// Equal to the bit in each coordinate.
bool sameBits(const KoGeVector3d& a, const KoGeVector3d& b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

constexpr double kPi = std::numbers::pi;

KoDbMText::AttachmentPoint attachmentOf(std::int32_t code)
{
    return static_cast<KoDbMText::AttachmentPoint>(code);
}

} // namespace

void KoDbDimLayout::applyVerticalTextOffset(bool reverse)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const bool outside = mTextFit == kTextOutside;
    const bool angularLike = isAngular() || isArcLength();
    if (mTextMovement == 2 && (outside || mTextAtUserPosition))
        return;
    if (mLowerText && !mAlternateShown)
        return;
    if (mTextSplit && mMainText) {
        char16_t* contents = mMainText->contents();
        const bool paragraph = contents && std::u16string_view(contents).find(u"\\P") != std::u16string_view::npos;
        delete[] contents;
        if (paragraph)
            return;
    }
    if (mAlternateShown && mLowerText) {
        const char16_t* post = s.dimpost();
        if (post) {
            const std::u16string_view text(post);
            const bool endsInMarker = text.size() >= 2 && text.substr(text.size() - 2) == u"\\X";
            if (text.size() < 2 || !endsInMarker || mTextSplit)
                return;
        }
    }
    if (angularLike && outside && mTextMovement == 1 && (!mTextHorizontal || mTextAtUserPosition))
        return;
    // Text that breaks the line stays in the break, whatever DIMTAD says: only DIMTVP moves it off.
    if (mTextInLine != 0 && s.dimtvp() == 0.0)
        return;
    if (mTextInLine != 0 && mTextHorizontal && !outside && mFrameAngle != 0.0)
        return;

    double d = 0.0;
    double side = 1.0;
    const std::int32_t tad = s.dimtad();
    if (tad == 0) {
        d = s.dimtvp() * mTextHeight;
    } else {
        if (tad == 2 && !isRadial()) {
            side = mDimLinePositive ? 1.0 : -1.0;
            if (angularLike && mTextTurnedOver)
                side = -side;
        }
        if (!mTextHorizontal || outside || (isRadial() && s.dimatfit() == 3))
            d = mTextHeight / 2.0 + mGap;
        else
            d = mBoxHalfHeight;
        if (isBoxed() || hasFramedEnds())
            d += mGap;
    }
    d *= side;

    double direction = 0.0;
    if (reverse) {
        direction = mTextAngleOffset + kPi;
    } else if (!mTextHorizontal || (outside && !angularLike)) {
        direction = mTextAngleOffset + kPi / 2.0;
    } else if (outside && tad > 0 && (textMayMove() || angularLike)) {
        direction = kPi / 2.0;
    } else if (isRadial() && s.dimatfit() == 3) {
        direction = mTextAngleOffset + kPi / 2.0;
    } else {
        direction = mTextAngleOffset - mFrameAngle + kPi / 2.0;
    }
    mTextAnchor = polarPoint(mTextAnchor, direction, d);
}

void KoDbDimLayout::placeText(std::int32_t alignment)
{
    if (mRunMode == kCollectLines || mNoText || !mMainText || mTextFit == kTextOnLeader)
        return;
    const KoDbDimStyleTableRecord& s = *mStyle;
    double textAngle = 0.0;
    bool reverse = false;
    bool turnedBack = false;
    if (mTextHorizontal && (!isZeroAngle(mFrameAngle) || isZeroAngle(mTextRotation))) {
        textAngle = mTextRotation;
        mTextAnchor = fromFrame(mTextAnchor);
        turnedBack = true;
    } else {
        textAngle = mTextAngleOffset + mTextRotation - mFrameAngle;
        const bool over = s.dimjust() == 3 || s.dimjust() == 4;
        if ((isLinear() || isAngular() || isArcLength()) && over && isZeroAngle(mTextRotation)) {
            textAngle += effectiveOblique();
            (void)normalizeTextAngle(textAngle, true);
            reverse = true;
        }
    }
    if (!(mKind == kOrdinate && mTextAtUserPosition)) {
        // The offset runs in the frame; text that is already turned back is offset in its own direction.
        applyVerticalTextOffset(reverse);
    }
    if (!turnedBack)
        mTextAnchor = fromFrame(mTextAnchor);
    if (!mTextAtUserPosition || (mKind == kOrdinate && mTextMovement != 2))
        mTextPosition = mTextAnchor;

    KoGePoint3d textPoint = mTextAnchor;
    KoGePoint3d framePoint = mTextAnchor;
    KoGePoint3d labelPoint = mTextAnchor;
    KoGePoint3d ratePoint = mTextAnchor;
    if (mInspection)
        layoutInspectionTexts(textPoint, mTextAnchor, labelPoint, ratePoint, alignment, textAngle);
    const std::int32_t middle = 4 + alignment;
    if (!mLowerText) {
        placeDimensionText(mMainText.release(), middle, textPoint, textAngle, std::exchange(mMainTextData, nullptr));
    } else {
        const double up = textAngle + kPi / 2.0;
        const double mainHeight = mMainText->actualHeight();
        placeDimensionText(mMainText.release(), 7 + alignment, polarPoint(textPoint, up, mGap), textAngle,
                           std::exchange(mMainTextData, nullptr));
        placeDimensionText(mLowerText.release(), 1 + alignment, polarPoint(textPoint, up, -mGap), textAngle);
        if (isBoxed() || hasFramedEnds())
            framePoint = polarPoint(framePoint, up, mainHeight + mGap - mTextHeight / 2.0);
    }
    if (mInspection) {
        drawInspectionFrame(framePoint, alignment, textAngle);
        if (mInspectionLabel)
            placeDimensionText(mInspectionLabel.release(), middle, labelPoint, textAngle);
        if (mInspectionRate)
            placeDimensionText(mInspectionRate.release(), middle, ratePoint, textAngle);
    }

    if (isBoxed() && !hasFramedEnds()) {
        const double g = std::fabs(s.dimgap()) * mOverallScale;
        const double w = mTextWidth;
        const double h = mTextHeight;
        double left = -(w / 2.0 + g);
        double right = w / 2.0 + g;
        if (alignment == 2) {
            left = -(w + g);
            right = g;
        } else if (alignment == 0) {
            left = -g;
            right = w + g;
        }
        const double bottom = -(h / 2.0 + g);
        const double top = h / 2.0 + g;
        const double c = std::cos(textAngle);
        const double sn = std::sin(textAngle);
        const auto corner = [&](double x, double y) {
            // Built in the text's direction, placed at the frame point in the horizontal frame.
            return KoGePoint3d(framePoint.x + x * c - y * sn, framePoint.y + x * sn + y * c, framePoint.z);
        };
        const KoGePoint3d p[4] = {corner(left, bottom), corner(right, bottom), corner(right, top), corner(left, top)};
        // The box is drawn in the horizontal frame: lines take the frame's rotation away again.
        const double savedFrame = mFrameAngle;
        mFrameAngle = 0.0;
        for (int i = 0; i < 4; ++i)
            emitLine(p[i], p[(i + 1) % 4], s.dimclrd(), s.dimlwd(), KoDbObjectId());
        mFrameAngle = savedFrame;
    }
    drawArcSymbol(framePoint, textAngle, alignment);
    mMainText.reset();
    mMainTextData = nullptr;
    mLowerText.reset();
    mInspectionLabel.reset();
    mInspectionRate.reset();
}

void KoDbDimLayout::layoutInspectionTexts(KoGePoint3d& value, const KoGePoint3d& anchor, KoGePoint3d& label,
                                          KoGePoint3d& rate, std::int32_t alignment, double textAngle) const
{
    value = label = rate = anchor;
    if (!mInspection || !mMainText)
        return;
    // Label, value and rate one after another along the text, each centred at its own place.
    const double width = mTextWidth - (hasFramedEnds() ? mTextHeight : 0.0);
    double start = -width / 2.0;
    if (alignment == 2)
        start = -width;
    else if (alignment == 0)
        start = 0.0;
    const double labelWidth = mInspectionLabel ? mInspectionLabel->actualWidth() : 0.0;
    const double rateWidth = mInspectionRate ? mInspectionRate->actualWidth() : 0.0;
    const double valueWidth = mMainText->actualWidth();
    double at = start;
    const double labelAt = at + labelWidth / 2.0;
    at += labelWidth;
    if (mInspectionFlags & 16)
        at += 2.0 * mGap;
    const double valueAt = at + valueWidth / 2.0;
    const double rateAt = start + width - rateWidth / 2.0;
    const auto along = [&](double x) { return polarPoint(anchor, textAngle, x); };
    label = along(labelAt);
    value = along(valueAt);
    rate = along(rateAt);
}

void KoDbDimLayout::drawInspectionFrame(const KoGePoint3d& framePoint, std::int32_t alignment, double textAngle)
{
    if (mRunMode == kCollectLines || (mInspectionFlags & 4))
        return;
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double g = std::fabs(s.dimgap()) * mOverallScale;
    const double w = mTextWidth;
    const double h = mTextHeight;
    const bool round = (mInspectionFlags & 1) != 0;
    const bool angular = (mInspectionFlags & 2) != 0;
    double left = -w / 2.0;
    double right = w / 2.0;
    double endLeft = -(w / 2.0 + g);
    double endRight = w / 2.0 + g;
    if (alignment == 2) {
        left = -w;
        right = 0.0;
        endLeft = -w - g;
        endRight = g;
    } else if (alignment == 0) {
        left = 0.0;
        right = w;
        endLeft = -g;
        endRight = w + g;
    }
    if (round || angular) {
        left += h / 2.0;
        right -= h / 2.0;
    }
    const double labelWidth = mInspectionLabel ? mInspectionLabel->actualWidth() : 0.0;
    const double rateWidth = mInspectionRate ? mInspectionRate->actualWidth() : 0.0;
    const bool spaced = alignment == 0;
    const double labelDivider = left + labelWidth + (spaced || (mInspectionFlags & 16) ? g : 0.0);
    const double rateDivider = right - rateWidth - (spaced || (mInspectionFlags & 32) ? g : 0.0);
    const double bottom = -(h / 2.0 + g);
    const double top = h / 2.0 + g;
    const double c = std::cos(textAngle);
    const double sn = std::sin(textAngle);
    const auto at = [&](double x, double y) {
        return KoGePoint3d(framePoint.x + x * c - y * sn, framePoint.y + x * sn + y * c, framePoint.z);
    };
    // Like the box of boxed text, the frame is drawn in the horizontal frame.
    const double savedFrame = mFrameAngle;
    mFrameAngle = 0.0;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        emitLine(at(x1, y1), at(x2, y2), s.dimclrd(), s.dimlwd(), KoDbObjectId());
    };
    line(left, bottom, right, bottom);
    if (mInspectionFlags & 32)
        line(rateDivider, bottom, rateDivider, top);
    line(right, top, left, top);
    if (mInspectionFlags & 16)
        line(labelDivider, top, labelDivider, bottom);
    if (angular) {
        line(left, bottom, endLeft, 0.0);
        line(endLeft, 0.0, left, top);
        line(right, bottom, endRight, 0.0);
        line(endRight, 0.0, right, top);
    } else if (round) {
        // Each end is the arc through the box's corners on that side and the end point between them.
        const auto end = [&](double x, double tip) {
            (void)addDimensionArcThrough3Points(at(x, bottom), at(tip, 0.0), at(x, top));
        };
        end(left, endLeft);
        end(right, endRight);
    }
    mFrameAngle = savedFrame;
}

void KoDbDimLayout::putInDimensionPlane(KoDbMText& text) const
{
    // Most dimensions lie in the XY plane, whose normal is a unit vector already.
    const KoGeVector3d unit = sameBits(mNormal, KoGeVector3d::kZAxis) ? mNormal : mNormal.normal();
    if (!sameBits(text.normal(), unit))
        (void)text.setNormal(mNormal);
}

void KoDbDimLayout::placeDimensionText(KoDbMText* text, std::int32_t attachment, const KoGePoint3d& position,
                                       double angle, KoDbMTextObjectContextData* currentData)
{
    std::unique_ptr<KoDbMText> owned(text);
    if (!owned)
        return;
    // The position is in the horizontal frame: turned back by the horizontal rotation it lies in the plane.
    const double h = mHorizontalRotation;
    double cosH = 0.0;
    double sinH = 0.0;
    cosineAndSine(h, cosH, sinH);
    KoGePoint3d inPlane(position.x * cosH + position.y * sinH, -position.x * sinH + position.y * cosH, mElevation);
    KoGeVector3d direction(0.0, 0.0, 0.0);
    cosineAndSine(angle - h, direction.x, direction.y);
    if (!mInXYPlane) {
        const KoGeMatrix3d toWorldMatrix = KoGeMatrix3d::planeToWorld(mNormal);
        inPlane.transformBy(toWorldMatrix);
        direction.transformBy(toWorldMatrix);
    }
    // Every text of the dimension is made in its plane, which nothing changes since: the direction set next replaces
    // the one its normal gave. A level text has its direction already, and a centred one the attachment it was
    // measured with: setting them again would only throw away what the text worked out from them.
    // Its scale data are looked up once for the three: a new direction, attachment or location adds, removes or
    // switches none of them.
    kodb::MTextCurrentData current =
        currentData ? kodb::MTextCurrentData(*owned, currentData) : kodb::MTextCurrentData(*owned);
    // A level text's direction is the X axis, which is its own unit vector.
    const bool alongX = direction.x == 1.0 && direction.y == 0.0 && direction.z == 0.0;
    const KoGeVector3d unit = alongX || direction.isZeroLength() ? direction : direction.normal();
    if (!sameBits(kodb::mtextDirection(*owned, current), unit))
        (void)owned->setDirection(direction);
    if (const KoDbMText::AttachmentPoint wanted = attachmentOf(attachment); kodb::mtextAttachment(current) != wanted)
        (void)kodb::setMTextAttachment(*owned, wanted, current);
    (void)kodb::setMTextLocation(*owned, inPlane, current);
    // The dimension's own attachment keeps the text where it was laid out.
    if (mDimension.textAttachment != attachment && mDimension.textAttachment >= 1 && mDimension.textAttachment <= 9)
        (void)owned->setAttachmentMovingLocation(attachmentOf(mDimension.textAttachment));
    addEntity(std::move(owned));
}
