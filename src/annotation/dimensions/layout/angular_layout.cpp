// The layout of three-point angular dimensions: the sweep between the legs that holds the arc point, extension
// lines along the legs to the arc, the arc fitted with its text, and the arc point kept at a third of the arc.

#include "annotation/dimensions/layout/arc_length_layout.h"
#include "annotation/dimensions/layout/two_line_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/angular_dimension_imp.h"
#include "annotation/dimensions/kinds/arc_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

// Lays out an angle between two legs by treating it as a counterclockwise sweep from a first to a
// second angle. The arc point decides which way round the sweep goes, so the legs are swapped,
// together with their angles, until the sweep holds that point. Work points carry the geometry
// through a run, and the member points take over the results that later steps and the stored arc
// point need. The fitting of text, arc and arrowheads is left to the base class, and the sweep,
// radius and arc-point helpers are free functions. Angle conversions of the related kinds stand at
// the end.
constexpr double kPi = std::numbers::pi;

double angleOf(const KoGePoint3d& p, const KoGePoint3d& q)
{
    // Coincident points give angle 0, because atan2 of two zeros is 0.
    return fixangle(std::atan2(q.y - p.y, q.x - p.x));
}

double xyDistance(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

} // namespace

std::unique_ptr<KoDbDimLayout> KoDbImp3PointAngularDimension::createLayout()
{
    return std::make_unique<KoDbDim3PointAngularLayout>(*this);
}

std::unique_ptr<KoDbDimLayout> KoDbImp2LineAngularDimension::createLayout()
{
    return std::make_unique<KoDbDim2LineAngularLayout>(*this);
}

std::unique_ptr<KoDbDimLayout> KoDbImpArcDimension::createLayout()
{
    return std::make_unique<KoDbDimArcLayout>(*this);
}

// The shared arc operations

void kodbOrientAngularSweep(const KoGePoint3d& vertex, KoGePoint3d& p1, KoGePoint3d& p2, const KoGePoint3d& arcPoint,
                            double& a1, double& a2)
{
    a1 = angleOf(vertex, p1);
    a2 = angleOf(vertex, p2);
    const double q = angleOf(vertex, arcPoint);
    // When the arc point lies in the sweep, the two parts add up to the sweep itself; otherwise
    // they add up to a full turn more. With legs at 0 and 90 degrees, an arc point at 45 gives 45
    // + 45 and nothing changes, while one at 180 gives 180 + 270 = 450 and the legs are swapped.
    // Points and angles are swapped together so that they keep matching.
    if (fixangle(q - a1) + fixangle(a2 - q) > 2.0 * kPi) {
        std::swap(a1, a2);
        std::swap(p1, p2);
    }
}

void kodbMoveToRadius(KoGePoint3d& q, const KoGePoint3d& centre, const KoGePoint3d& t)
{
    const double dx = q.x - centre.x;
    const double dy = q.y - centre.y;
    const double length = std::hypot(dx, dy);
    // A point on the centre has no direction to move in and stays where it is.
    if (length == 0.0)
        return;
    // The direction of q is kept and its distance is taken from t: about the origin, q (1,0) and t
    // (0,5) give (5,0).
    const double r = xyDistance(centre, t);
    q.x = centre.x + dx / length * r;
    q.y = centre.y + dy / length * r;
}

void kodbArcThirdPoint(double a1, double a2, double r, const KoGePoint3d& t, const KoGePoint3d& centre, KoGePoint3d& q)
{
    // An end below the start lies past angle 0: a sweep from 350 to 10 degrees becomes 350 to 370,
    // so its thirds are cut from 20 degrees.
    while (a2 < a1)
        a2 += 2.0 * kPi;
    const double sweep = a2 - a1;
    // Both candidates lie inside the sweep, so the stored arc point picks the same side of the
    // angle when kodbOrientAngularSweep() reads it again.
    const KoGePoint3d p(centre.x + r * std::cos(a1 + sweep / 3.0), centre.y + r * std::sin(a1 + sweep / 3.0), centre.z);
    const KoGePoint3d s(centre.x + r * std::cos(a1 + 2.0 * sweep / 3.0),
                        centre.y + r * std::sin(a1 + 2.0 * sweep / 3.0), centre.z);
    const double dp = (p.x - t.x) * (p.x - t.x) + (p.y - t.y) * (p.y - t.y);
    const double ds = (s.x - t.x) * (s.x - t.x) + (s.y - t.y) * (s.y - t.y);
    // The candidate farther from the text wins. Text in the middle is equally far from both, and
    // the fuzzy test then settles on the first, so rounding cannot make the point jump between
    // them.
    q = fuzzeq(dp, ds) || dp > ds ? p : s;
}

// The three-point kind's frame

KoDbDim3PointAngularLayout::KoDbDim3PointAngularLayout(KoDbImpDimension& dimension)
    : KoDbDimArcBaseLayout(dimension, kThreePointAngular)
{}

void KoDbDim3PointAngularLayout::transformPoints(const KoGeMatrix3d& matrix, bool)
{
    mTextPosition.transformBy(matrix);
    mArcPoint.transformBy(matrix);
    mLeg1.transformBy(matrix);
    mLeg2.transformBy(matrix);
    mVertex.transformBy(matrix);
}

void KoDbDim3PointAngularLayout::computeFrameAngle()
{
    // The frame is turned until the direction from the vertex to the text, or to the middle of the
    // sweep, points along +Y. A sweep from 0 to 90 degrees has its middle at 45 and gives a frame
    // angle of 45.
    if (mTextAtUserPosition) {
        mFrameAngle = fixangle(kPi / 2.0 - angleOf(mVertex, mTextPosition));
        return;
    }
    double a1 = 0.0;
    double a2 = 0.0;
    kodbOrientAngularSweep(mVertex, mLeg1, mLeg2, mArcPoint, a1, a2);
    // Without the added turn, the mean of 300 and 60 degrees would be 180, opposite to the true
    // middle at 0. The call above may also have swapped mLeg1 and mLeg2.
    while (a2 < a1)
        a2 += 2.0 * kPi;
    mFrameAngle = fixangle(kPi / 2.0 - (a1 + a2) / 2.0);
}

Tarn::ErrorStatus KoDbDim3PointAngularLayout::prepare(KoDbDimensionObjectContextData* data)
{
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    const auto& d = static_cast<const KoDbImpArcPointDimension&>(mDimension);
    const KoDbAngularDimensionObjectContextData* angular = KoDbAngularDimensionObjectContextData::cast(mData);
    // Data of another kind, or none, is replaced by the dimension's default data; if that fails
    // too, the arc point is the origin. finish() makes the same choice, so the point returns to
    // where it was read.
    if (!angular)
        angular = KoDbAngularDimensionObjectContextData::cast(d.defaultData());
    mArcPoint = angular ? angular->arcPoint() : KoGePoint3d();
    // The two kinds keep their points in different classes, so each cast is tied to the value of
    // mKind.
    if (mKind == kArcLength) {
        const auto& arc = static_cast<const KoDbImpArcDimension&>(mDimension);
        mLeg1 = arc.xLine1Point;
        mLeg2 = arc.xLine2Point;
        mVertex = arc.centerPoint;
    } else {
        const auto& angle = static_cast<const KoDbImp3PointAngularDimension&>(mDimension);
        mLeg1 = angle.xLine1Point;
        mLeg2 = angle.xLine2Point;
        mVertex = angle.centerPoint;
    }
    return Tarn::eOk;
}

void KoDbDim3PointAngularLayout::finish()
{
    KoDbDimLayout::finish();
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    const auto& d = static_cast<const KoDbImpArcPointDimension&>(mDimension);
    KoDbAngularDimensionObjectContextData* angular = KoDbAngularDimensionObjectContextData::cast(mData);
    if (!angular)
        angular = KoDbAngularDimensionObjectContextData::cast(d.defaultData());
    if (angular && !angular->arcPoint().isEqualTo(mArcPoint))
        (void)angular->setArcPoint(mArcPoint);
}

void KoDbDim3PointAngularLayout::addDefinitionPoints()
{
    addDefinitionPointsAt({mVertex, mLeg1, mLeg2, mArcPoint});
}

// The extension lines

void KoDbDim3PointAngularLayout::drawLegExtensionLine(std::int32_t index, const KoGePoint3d& start,
                                                      const KoGePoint3d& end, const KoGePoint3d& origin)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    KoGePoint3d near = start;
    if (s.dimfxlenOn()) {
        const double e = s.dimexe() * mOverallScale;
        double f = s.dimfxlen() * mOverallScale;
        // The fixed length runs back from the arc end, and a leg too short for it gives up length
        // before it gives up the origin offset. With a reach of 0 there is no direction, so the
        // given start is used.
        const double reach = xyDistance(end, origin);
        if ((s.dimexo() + s.dimexe() + s.dimfxlen()) * mOverallScale > reach)
            f = std::max(0.0, reach - (s.dimexo() + s.dimexe()) * mOverallScale);
        if (reach > 0.0) {
            const double ux = (origin.x - end.x) / reach;
            const double uy = (origin.y - end.y) / reach;
            near = KoGePoint3d(end.x + ux * (f + e), end.y + uy * (f + e), end.z);
        }
    }
    drawBreakableLine(index, near, end, s.dimclre(), s.dimlwe(), index == 0 ? s.dimltex1() : s.dimltex2());
}

void KoDbDim3PointAngularLayout::setExtensionLines(double along1, double along2, double k1, double k2, double d1,
                                                   double d2)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double e = s.dimexe() * mOverallScale;
    const double o = s.dimexo() * mOverallScale;
    mExtLineStart1 = polarPoint(mWorkPoint1, along1, o * k1);
    mExtLineEnd1 = polarPoint(mWorkPoint1, along1, e * k1 + d1);
    mExtLineStart2 = polarPoint(mWorkPoint2, along2, o * k2);
    mExtLineEnd2 = polarPoint(mWorkPoint2, along2, e * k2 + d2);
    // Text over an extension line lengthens it by the text's width.
    const bool overFree = mTextInLine == 0 && !mTextAtUserPosition;
    if (overFree && s.dimjust() == 3)
        mExtLineEnd1 = polarPoint(mExtLineEnd1, along1, (mGap + mTextWidth) * k1);
    else if (overFree && s.dimjust() == 4)
        mExtLineEnd2 = polarPoint(mExtLineEnd2, along2, (mGap + mTextWidth) * k2);
}

// The layout

void KoDbDim3PointAngularLayout::startArcLayout(double& a1, double& a2)
{
    setFrameRotation(mFrameAngle);
    mWorkPoint1 = mLeg1;
    mWorkPoint2 = mLeg2;
    mWorkPoint3 = mVertex;
    mWorkPoint4 = mArcPoint;
    // The dimension arc follows text that the user placed.
    if (mTextAtUserPosition && mTextMovement == 0)
        kodbMoveToRadius(mWorkPoint4, mWorkPoint3, mTextPosition);
    kodbOrientAngularSweep(mWorkPoint3, mWorkPoint1, mWorkPoint2, mWorkPoint4, a1, a2);
    // The sweep may have swapped the work points. The legs follow, because layout() passes them as
    // the origins of the extension lines computed from those work points.
    mLeg1 = mWorkPoint1;
    mLeg2 = mWorkPoint2;
}

Tarn::ErrorStatus KoDbDim3PointAngularLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    double a1 = 0.0;
    double a2 = 0.0;
    startArcLayout(a1, a2);

    const double r = xyDistance(mWorkPoint3, mWorkPoint4);
    const double d1 = r - xyDistance(mWorkPoint3, mWorkPoint1);
    const double d2 = r - xyDistance(mWorkPoint3, mWorkPoint2);
    const double k1 = sign(d1);
    const double k2 = sign(d2);
    mDimLinePositive = k1 > 0.0;
    // fixangle() carries the difference over angle 0: from 350 to 10 degrees measures 20.
    if (mMeasurement < 0.0)
        mMeasurement = fixangle(a2 - a1);
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    mTextFit = kTextInside;
    computeTextBox();
    setExtensionLines(a1, a2, k1, k2, d1, d2);
    if (!s.dimse1())
        drawLegExtensionLine(0, mExtLineStart1, mExtLineEnd1, mLeg1);
    if (!s.dimse2())
        drawLegExtensionLine(1, mExtLineStart2, mExtLineEnd2, mLeg2);

    fitArc(mWorkPoint3, a1, a2, r);
    placeText(1);
    // The arc point and the extension arc below are computed in the frame, so text that was not
    // placed by the user is turned into it first.
    if (!mTextAtUserPosition) {
        mTextPosition = toFrame(mTextPosition);
        mTextPosition.z = mElevation;
    }
    kodbArcThirdPoint(a1, a2, r, mTextPosition, mWorkPoint3, mWorkPoint4);
    addAngularExtensionArc(r, mWorkPoint3, a1, a2, mTextPosition);
    mArcPoint = mWorkPoint4;
    mArcPoint.z = mElevation;
    if ((mDimension.flags & KoDbImpDimension::kDynamic) && !mTextAtUserPosition)
        mTextPosition = mTextAnchor;
    return Tarn::eOk;
}

namespace {

// An angle given in the angular unit of the variables in radians: degrees (units 0 and 1) and grads (2) are
// turned and brought into [0, 2 pi); every other unit is taken as radians and brought there too.
double inRadians(double angle, std::int32_t unit)
{
    // Half a turn is 180 degrees or 200 grads, so 100 grads become a right angle.
    if (unit == 0 || unit == 1)
        angle *= std::numbers::pi / 180.0;
    else if (unit == 2)
        angle *= std::numbers::pi / 200.0;
    return fixangle(angle);
}

// The unit of the run's variables, or the dimension's own outside a run.
std::int32_t angularUnit(const KoDbDimLayout& layout, const KoDbDimStyleTableRecord* runStyle)
{
    // The style of the run comes first because it can differ from the dimension's own setting.
    // Without a dimension the unit is 0, degrees.
    if (runStyle)
        return runStyle->dimaunit();
    const KoDbDimension* dimension = layout.dimension().dimension();
    return dimension ? dimension->dimaunit() : 0;
}

} // namespace

double KoDbDim3PointAngularLayout::angleToRadians(double angle) const
{
    return inRadians(angle, angularUnit(*this, mStyle.get()));
}

double KoDbDim2LineAngularLayout::angleToRadians(double angle) const
{
    return inRadians(angle, angularUnit(*this, mStyle.get()));
}

double KoDbDimArcLayout::angleToRadians(double angle) const
{
    // Calls the general conversion directly, so the angular-unit rule of the two functions above
    // is not applied to this kind.
    return KoDbDimLayout::angleToRadians(angle);
}
