// The layout of aligned and rotated dimensions: the measured distance, the text decision, the two extension lines
// (oblique, of fixed length, suppressed or lengthened under text that stands over one) and the dimension line.

#include "annotation/dimensions/layout/aligned_layout.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/aligned_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

// Lays out linear dimensions in a frame turned so that the dimension line runs along X, where
// measuring and fitting come down to plain x and y. The layout copies its points from the
// dimension and its context data, works on those copies and writes one of them, the dimension-line
// point, back at the end. The order inside layout() matters: the text decision may change the
// height of the dimension line, the extension lines are drawn to that height, and the dimension
// line is then fitted between their ends.
constexpr double kPi = std::numbers::pi;

KoDbAlignedDimensionObjectContextData* alignedDataOf(KoDbDimensionObjectContextData* data,
                                                     const KoDbImpDimension& dimension)
{
    // The run's own context data wins, and the dimension's current data stands in when the run has
    // none of the aligned kind. The result can still be null, so callers test it.
    if (auto* aligned = KoDbAlignedDimensionObjectContextData::cast(data))
        return aligned;
    return KoDbAlignedDimensionObjectContextData::cast(dimension.currentData());
}

} // namespace

std::unique_ptr<KoDbDimLayout> KoDbImpAlignedDimension::createLayout()
{
    return std::make_unique<KoDbDimAlignedLayout>(*this);
}

// The run-time type is read once, here. The kind later decides whether a rotation is copied and
// which formula gives the frame angle.
KoDbDimAlignedLayout::KoDbDimAlignedLayout(KoDbImpDimension& dimension)
    : KoDbDimLayout(dimension, KoDbRotatedDimension::cast(dimension.dimension()) ? kRotated : kAligned)
{}

KoDbDimAlignedLayout::KoDbDimAlignedLayout(KoDbImpDimension& dimension, std::int32_t kind)
    : KoDbDimLayout(dimension, kind)
{}

Tarn::ErrorStatus KoDbDimAlignedLayout::prepare(KoDbDimensionObjectContextData* data)
{
    // The base class goes first, and its failure ends the preparation before a point is read.
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    auto& aligned = static_cast<KoDbImpAlignedDimension&>(mDimension);
    mObliqueAngle = aligned.obliqueAngle;
    mOrigin1 = aligned.xLine1Point;
    mOrigin2 = aligned.xLine2Point;
    // The cast relies on mKind: kRotated is given just to dimensions that passed the cast in the
    // constructor.
    if (mKind == kRotated)
        mRotation = static_cast<KoDbImpRotatedDimension&>(mDimension).rotation;
    if (KoDbAlignedDimensionObjectContextData* points = alignedDataOf(mData, mDimension))
        mDimLinePoint = points->dimLinePoint();
    return Tarn::eOk;
}

void KoDbDimAlignedLayout::computeFrameAngle()
{
    // The angle is the negative of the measured direction, which turns that direction onto X.
    // Origins (0,0) and (1,1) run at 45 degrees and give -45. A kind that is neither aligned nor
    // rotated keeps the angle it already has.
    if (mKind == kAligned)
        mFrameAngle = -std::atan2(mOrigin2.y - mOrigin1.y, mOrigin2.x - mOrigin1.x);
    else if (mKind == kRotated)
        mFrameAngle = -(mRotation + mHorizontalRotation);
}

void KoDbDimAlignedLayout::transformPoints(const KoGeMatrix3d& matrix, bool withText)
{
    mOrigin1.transformBy(matrix);
    mOrigin2.transformBy(matrix);
    mDimLinePoint.transformBy(matrix);
    if (withText)
        mTextPosition.transformBy(matrix);
}

void KoDbDimAlignedLayout::addDefinitionPoints()
{
    addDefinitionPointsAt({mOrigin1, mOrigin2, mDimLinePoint});
}

void KoDbDimAlignedLayout::finish()
{
    KoDbDimLayout::finish();
    // Without write access the computed point stays in the layout and the dimension is left as it
    // was.
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    // The comparison spares the context data a write when the layout did not move the point.
    if (KoDbAlignedDimensionObjectContextData* points = alignedDataOf(mData, mDimension))
        if (!points->dimLinePoint().isEqualTo(mDimLinePoint))
            (void)points->setDimLinePoint(mDimLinePoint);
}

Tarn::ErrorStatus KoDbDimAlignedLayout::layout()
{
    setFrameRotation(mFrameAngle);
    // Every multiple of π leaves the extension lines unobliqued, also π itself.
    mObliqueAngle = mObliqueAngle == 0.0 ? 0.0 : fixangle(mObliqueAngle);
    // An extension line has no direction, so angles half a turn apart mean the same lean: 270
    // degrees becomes 90.
    while (mObliqueAngle >= kPi)
        mObliqueAngle -= kPi;

    // The ends first stand straight over the origins, and the distance is taken before any lean is
    // added. Origins at x = 2 and x = 7 measure 5 whatever the oblique angle.
    mDimLineEnd1 = KoGePoint3d(mOrigin1.x, mDimLinePoint.y, mDimLinePoint.z);
    mDimLineEnd2 = KoGePoint3d(mOrigin2.x, mDimLinePoint.y, mDimLinePoint.z);
    // A negative value means that no measurement has been set yet; one that is zero or more is
    // kept.
    if (mMeasurement < 0.0)
        mMeasurement = std::fabs(mOrigin1.x - mOrigin2.x);
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    const double k = obliqueFactor();
    mDimLineEnd1.x += (mDimLinePoint.y - mOrigin1.y) * k;
    mDimLineEnd2.x += (mDimLinePoint.y - mOrigin2.y) * k;

    const double lineY = mDimLinePoint.y;
    const bool reversed = decideText();
    if (mDimLinePoint.y != lineY && k != 0.0) {
        // The line followed the text: on oblique extension lines its ends move along them to the new height.
        mDimLineEnd1.x = mOrigin1.x + (mDimLinePoint.y - mOrigin1.y) * k;
        mDimLineEnd2.x = mOrigin2.x + (mDimLinePoint.y - mOrigin2.y) * k;
    }
    mDimLineEnd1.y = mDimLineEnd2.y = mDimLinePoint.y;
    mDimLinePositive = mDimLinePoint.y > mOrigin1.y;

    drawExtensionLines();

    // When the text belongs at the first extension line, the same four points are handed over in
    // reverse order, with the flag telling the callee so.
    if (reversed) {
        fitDimensionLine(mExtLineEnd2, mDimLineEnd2, mDimLineEnd1, mExtLineEnd1, true);
        drawDimensionLine(mExtLineEnd2, mDimLineEnd2, mDimLineEnd1, mExtLineEnd1, true);
    } else {
        fitDimensionLine(mExtLineEnd1, mDimLineEnd1, mDimLineEnd2, mExtLineEnd2, false);
        drawDimensionLine(mExtLineEnd1, mDimLineEnd1, mDimLineEnd2, mExtLineEnd2, false);
    }
    placeText(1);
    // The second end becomes the new dimension-line point, which finish() stores when it differs.
    mDimLinePoint = mDimLineEnd2;
    mDimLinePoint.z = mElevation;
    return Tarn::eOk;
}

// How far an extension line leans along X for each unit across: none (exactly) without obliquing.
double KoDbDimAlignedLayout::obliqueFactor() const
{
    // The early return gives an exact 0, which the test k != 0.0 in layout() relies on, since the
    // computed cosine of a right angle is not quite zero. It also keeps a zero sine out of the
    // division below.
    if (isZeroAngle(mObliqueAngle) || isZeroAngle(mObliqueAngle - kPi / 2.0))
        return 0.0;
    return std::cos(mObliqueAngle) / std::sin(mObliqueAngle);
}

bool KoDbDimAlignedLayout::decideText()
{
    // The steps build on each other: the anchor in the frame, a box for text assumed inside, then
    // the fit of text and arrowheads between the line ends.
    const KoDbDimStyleTableRecord& s = *mStyle;
    mTextAnchor = toFrame(mTextPosition);
    mTextFit = kTextInside;
    computeTextBox();
    fitTextAndArrows(mDimLineEnd1.x, mDimLineEnd2.x);

    const bool overExtension = textOverExtensionLine();
    if (textMayMove() && !overExtension) {
        if (!mTextAtUserPosition)
            return s.dimjust() == 1 || s.dimjust() == 3;
        // Text that the user pulled far enough off the line counts as outside. With arrow size
        // 0.18, extension 0.18, text height 0.18 and gap 0.09 the limit is the larger of 0.18 and
        // 0.36, so 0.36.
        if (mTextFit == kTextInside && mArrowFit == kArrowsInside) {
            const double limit = std::max(mArrowSize, s.dimexe() * mOverallScale + mTextHeight / 2.0 + mGap);
            if (std::fabs(mTextAnchor.y - mDimLinePoint.y) >= limit) {
                mTextFit = kTextOutside;
                computeTextBox();
            }
        }
    }
    if (mTextAtUserPosition && !overExtension && !textMayMove()) {
        // The dimension line follows the text.
        if (mTextFit != kTextOutside) {
            mDimLinePoint.y = mTextAnchor.y;
            return false;
        }
        // dir makes the two tests below hold for either order of the ends along X. Text past the
        // second end keeps the normal order, text before the first asks for the reversed one, and
        // text between them leaves the line where it is.
        const double dir = sign(mDimLineEnd2.x - mDimLineEnd1.x);
        double along = 0.0;
        double across = 0.0;
        textClearance(along, across);
        if (dir * mTextAnchor.x > dir * mDimLineEnd2.x) {
            mDimLinePoint.y = mTextAnchor.y - dir * across;
            return false;
        }
        if (dir * mTextAnchor.x < dir * mDimLineEnd1.x) {
            mDimLinePoint.y = mTextAnchor.y + dir * across;
            return true;
        }
        return false;
    }
    return s.dimjust() == 1 || s.dimjust() == 3;
}

void KoDbDimAlignedLayout::drawExtensionLines()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double e = s.dimexe() * mOverallScale;
    const double o = s.dimexo() * mOverallScale;
    const double oblique = effectiveOblique();
    const double k = obliqueFactor();
    const KoGePoint3d* origins[2] = {&mOrigin1, &mOrigin2};
    KoGePoint3d* starts[2] = {&mExtLineStart1, &mExtLineStart2};
    KoGePoint3d* ends[2] = {&mExtLineEnd1, &mExtLineEnd2};
    for (int i = 0; i < 2; ++i) {
        const KoGePoint3d& origin = *origins[i];
        const double d = mDimLinePoint.y - origin.y;
        const double side = sign(d);
        // length is a height across the dimension line, not a length along a leaning extension
        // line; k adds the X part. That is why the text's run is multiplied by the sine below.
        double length = std::fabs(d) + e;
        const bool overThis = (i == 0 && s.dimjust() == 3) || (i == 1 && s.dimjust() == 4);
        if (!mTextAtUserPosition && mTextInLine == 0 && overThis)
            length += (2.0 * mGap + mTextWidth) * std::sin(oblique);
        *starts[i] = KoGePoint3d(origin.x + side * o * k, origin.y + side * o, origin.z);
        *ends[i] = KoGePoint3d(origin.x + side * length * k, origin.y + side * length, mDimLinePoint.z);
        // The ends are stored before this test because layout() fits the dimension line to them
        // even when the extension line is not drawn.
        const bool suppressed = i == 0 ? s.dimse1() : s.dimse2();
        if (suppressed)
            continue;
        KoGePoint3d start = *starts[i];
        if (s.dimfxlenOn()) {
            double f = s.dimfxlen() * mOverallScale;
            const KoGePoint3d& end = *ends[i];
            const double reach = end.distanceTo(origin);
            if (reach < (s.dimexo() + s.dimexe() + s.dimfxlen()) * mOverallScale)
                f = std::max(reach - (s.dimexo() + s.dimexe()) * mOverallScale, 0.0);
            if (reach > 0.0) {
                const KoGeVector3d u = (origin - end) / reach;
                start = end + u * (f + e);
            }
        }
        drawBreakableLine(i, start, *ends[i], s.dimclre(), s.dimlwe(), i == 0 ? s.dimltex1() : s.dimltex2());
    }
}
