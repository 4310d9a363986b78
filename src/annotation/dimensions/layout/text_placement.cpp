// Placing the dimension text once the lines are drawn: its direction, the offset across the line that DIMTAD and
// DIMTVP ask for, the text position written back, the text entities with their attachment, and the box of boxed
// text.

#include "annotation/dimensions/layout/dim_layout.h"

#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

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
    if (mTextInLine != 0 && s.dimtvp() == 0.0 && s.dimtad() == 0)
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
        if (isBoxed())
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

    const KoGePoint3d textPoint = mTextAnchor;
    KoGePoint3d framePoint = mTextAnchor;
    const std::int32_t middle = 4 + alignment;
    if (!mLowerText) {
        emitText(mMainText.release(), middle, textPoint, textAngle);
    } else {
        const double up = textAngle + kPi / 2.0;
        const double mainHeight = mMainText->actualHeight();
        emitText(mMainText.release(), 7 + alignment, polarPoint(textPoint, up, mGap), textAngle);
        emitText(mLowerText.release(), 1 + alignment, polarPoint(textPoint, up, -mGap), textAngle);
        if (isBoxed())
            framePoint = polarPoint(framePoint, up, mainHeight + mGap - mTextHeight / 2.0);
    }

    if (isBoxed()) {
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
    mLowerText.reset();
}

void KoDbDimLayout::emitText(KoDbMText* text, std::int32_t attachment, const KoGePoint3d& position, double angle)
{
    std::unique_ptr<KoDbMText> owned(text);
    if (!owned)
        return;
    // The position is in the horizontal frame: turned back by the horizontal rotation it lies in the plane.
    const double h = mHorizontalRotation;
    KoGePoint3d inPlane(position.x * std::cos(h) + position.y * std::sin(h),
                        -position.x * std::sin(h) + position.y * std::cos(h), mElevation);
    KoGeVector3d direction(std::cos(angle - h), std::sin(angle - h), 0.0);
    if (!mInXYPlane) {
        const KoGeMatrix3d toWorldMatrix = KoGeMatrix3d::planeToWorld(mNormal);
        inPlane.transformBy(toWorldMatrix);
        direction.transformBy(toWorldMatrix);
    }
    (void)owned->setNormal(mNormal);
    (void)owned->setDirection(direction);
    (void)owned->setAttachment(attachmentOf(attachment));
    (void)owned->setLocation(inPlane);
    // The dimension's own attachment keeps the text where it was laid out.
    if (mDimension.textAttachment != attachment && mDimension.textAttachment >= 1 && mDimension.textAttachment <= 9)
        (void)owned->setAttachmentMovingLocation(attachmentOf(mDimension.textAttachment));
    addEntity(std::move(owned));
}
