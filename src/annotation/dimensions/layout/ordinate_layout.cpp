// The layout of ordinate dimensions: the distance of a feature from the datum along one axis, written at the end
// of a leader from the feature, straight or jogged, without arrowheads.

#include "annotation/dimensions/layout/ordinate_layout.h"

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/ordinate_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

// Falls back to the dimension's current data when the given data is not of the ordinate kind. The
// result can still be null, so callers test it.
KoDbOrdinateDimensionObjectContextData* ordinateDataOf(KoDbDimensionObjectContextData* data,
                                                       const KoDbImpDimension& dimension)
{
    if (auto* ordinate = KoDbOrdinateDimensionObjectContextData::cast(data))
        return ordinate;
    return KoDbOrdinateDimensionObjectContextData::cast(dimension.currentData());
}

} // namespace

std::unique_ptr<KoDbDimLayout> KoDbImpOrdinateDimension::createLayout()
{
    return std::make_unique<KoDbDimOrdinateLayout>(*this);
}

KoDbDimOrdinateLayout::KoDbDimOrdinateLayout(KoDbImpDimension& dimension) : KoDbDimAlignedLayout(dimension, kOrdinate)
{}

// The base step runs first, and its failure ends the preparation. The feature point comes from the
// dimension itself, the datum origin and the leader end from the scale's data; without such data
// those two keep their values.
Tarn::ErrorStatus KoDbDimOrdinateLayout::prepare(KoDbDimensionObjectContextData* data)
{
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    const auto& ordinate = static_cast<const KoDbImpOrdinateDimension&>(mDimension);
    definingPoint() = ordinate.definingPoint;
    if (KoDbOrdinateDimensionObjectContextData* points = ordinateDataOf(mData, mDimension)) {
        origin() = points->origin();
        leaderEnd() = points->leaderEndPoint();
    }
    return Tarn::eOk;
}

void KoDbDimOrdinateLayout::computeFrameAngle()
{
    // For an x ordinate the frame is turned by -90 degrees, so that the leader runs along the
    // frame's x axis and the measured distance lies along its y axis. A datum at (0, 0) and a
    // feature at (5, 2) become (0, 0) and (2, -5), and the difference in y is the x distance 5.
    mFrameAngle = static_cast<const KoDbImpOrdinateDimension&>(mDimension).xAxis ? -std::numbers::pi / 2.0 : 0.0;
}

void KoDbDimOrdinateLayout::addDefinitionPoints()
{
    addDefinitionPointsAt({mOrigin2, mDimLinePoint, mOrigin1});
}

void KoDbDimOrdinateLayout::finish()
{
    KoDbDimLayout::finish();
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    // Points are stored only where they differ from the stored ones, and not at all unless the
    // dimension is open for writing.
    if (KoDbOrdinateDimensionObjectContextData* points = ordinateDataOf(mData, mDimension)) {
        if (!points->origin().isEqualTo(mOrigin1))
            (void)points->setOrigin(mOrigin1);
        if (!points->leaderEndPoint().isEqualTo(mDimLinePoint))
            (void)points->setLeaderEndPoint(mDimLinePoint);
    }
    auto& ordinate = static_cast<KoDbImpOrdinateDimension&>(mDimension);
    if (!ordinate.definingPoint.isEqualTo(mOrigin2)) {
        mDimension.dimension()->assertWriteEnabled();
        ordinate.definingPoint = mOrigin2;
    }
}

Tarn::ErrorStatus KoDbDimOrdinateLayout::layout()
{
    setFrameRotation(mFrameAngle);
    mTextFit = kTextInside;
    mArrowFit = kArrowsSuppressed;
    if (mTextAtUserPosition)
        mTextAnchor = toFrame(mTextPosition);
    // The side the leader runs to is judged by the point that stays put: the leader end, or the
    // text once the user has moved it and the end is to follow. It has to be settled before the
    // end is moved below.
    const double reference = (!mTextAtUserPosition || mTextMovement == 2) ? leaderEnd().x : mTextAnchor.x;
    const double dir = sign(reference - definingPoint().x);
    // A negative measurement means that none has been set yet; a value already there is kept.
    if (mMeasurement < 0.0)
        mMeasurement = std::fabs(definingPoint().y - origin().y);
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;
    computeTextBox();

    if (!mTextAtUserPosition) {
        // The text is centred half its box beyond the leader end: with the end at x = 10, an
        // extent of 4 and dir = 1 the anchor is at 12, with dir = -1 at 8.
        mTextAnchor = KoGePoint3d(leaderEnd().x + mBoxExtent / 2.0 * dir, leaderEnd().y, leaderEnd().z);
        mTextPosition = fromFrame(mTextAnchor);
    } else if (mTextMovement != 2) {
        // The reverse of the step above: the text stays and the leader end moves to its near edge,
        // from an anchor at 12 back to 10.
        leaderEnd() = KoGePoint3d(mTextAnchor.x - mBoxExtent / 2.0 * dir, mTextAnchor.y, leaderEnd().z);
        // The leader ends level with the text where the offset across the line would put it.
        const KoGePoint3d kept = mTextAnchor;
        applyVerticalTextOffset(false);
        // The offset is applied to the anchor just to learn its size: if it lifts the anchor by
        // 0.5, the leader end goes down by 0.5 and the anchor is put back.
        leaderEnd().y -= mTextAnchor.y - kept.y;
        mTextAnchor = kept;
    }
    drawLeader(dir);
    placeText(1);
    return Tarn::eOk;
}

// The leader runs to the side that the text was found on before the text moved its end.
void KoDbDimOrdinateLayout::drawLeader(double dir)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double fixed = s.dimfxlenOn() ? s.dimfxlen() : 0.0;
    KoGePoint3d& start = mExtLineStart1;
    KoGePoint3d& jog1 = mExtLineEnd1;
    KoGePoint3d& jog2 = mExtLineEnd2;
    KoGePoint3d& lineEnd = mExtLineStart2;
    start = KoGePoint3d(definingPoint().x + s.dimexo() * mOverallScale * dir, definingPoint().y, definingPoint().z);
    lineEnd = leaderEnd();
    // Text that does not sit in the line has the leader carried on along its whole width.
    if (mTextInLine == 0)
        lineEnd.x += (mGap + mTextWidth) * dir;
    // The leader points are members and have been set by now, so they hold even when both lines
    // are suppressed.
    if (s.dimse1() && s.dimse2())
        return;
    const auto shorten = [&](const KoGePoint3d& from) {
        // A fixed-length leader keeps only its last stretch, up to the gap at the feature.
        if (!s.dimfxlenOn())
            return;
        const double reach = from.distanceTo(start);
        if (reach == 0.0)
            return;
        double length = fixed * mOverallScale;
        // If the gap and the fixed length together exceed the stretch, the start stays where it
        // is. With a gap of 1, a length of 3 and scale 1, a reach of 10 leaves the last 3, while a
        // reach of 3.5 is kept whole.
        if ((s.dimexo() + fixed) * mOverallScale > reach)
            length = reach;
        start = from + (start - from) / reach * length;
    };
    const auto line = [&](std::int32_t index, const KoGePoint3d& a, const KoGePoint3d& b) {
        drawBreakableLine(index, a, b, s.dimclre(), s.dimlwe(), s.dimltex2());
    };
    if (!fuzzeq(start.y, lineEnd.y)) {
        // The jog spans from 4 to 2 arrow sizes before the leader end: with arrow size 1 and the
        // end at x = 10 it runs from 6 to 8. Its first corner is kept at least 2 arrow sizes from
        // the feature, so an end at 5 puts that corner at 2 instead of 1.
        jog2 = KoGePoint3d(leaderEnd().x - 2.0 * mArrowSize * dir, lineEnd.y, lineEnd.z);
        jog1 = KoGePoint3d(leaderEnd().x - 4.0 * mArrowSize * dir, start.y, start.z);
        if ((jog1.x - definingPoint().x) * dir < 2.0 * mArrowSize)
            jog1.x = definingPoint().x + 2.0 * mArrowSize * dir;
        // This moves the start point, so it has to come before the first line is drawn.
        shorten(jog1);
        line(0, start, jog1);
        line(1, jog1, jog2);
        line(2, jog2, lineEnd);
    } else {
        shorten(lineEnd);
        line(0, start, lineEnd);
    }
}
