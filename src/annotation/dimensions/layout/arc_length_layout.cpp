// The layout of arc-length dimensions: a dimension arc concentric with the measured arc, or for a small arc
// one of the measured arc's radius moved along the bisector, the arc-length symbol with the text, and a leader
// from the text to the measured arc.

#include "annotation/dimensions/layout/arc_length_layout.h"

#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/arc_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double angleOf(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return fixangle(std::atan2(q.y - p.y, q.x - p.x));
}

double xyDistance(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

// The first point, along the infinite line through p and q from p towards q, where it crosses the arc about c of
// radius r from a1 counterclockwise to a2; false when it does not.
bool lineMeetsArc(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& c, double r, double a1, double a2,
                  KoGePoint3d& crossing)
{
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double qa = dx * dx + dy * dy;
    if (qa == 0.0 || r <= 0.0)
        return false;
    const double fx = p.x - c.x;
    const double fy = p.y - c.y;
    const double qb = 2.0 * (fx * dx + fy * dy);
    const double qc = fx * fx + fy * fy - r * r;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0 || !std::isfinite(disc))
        return false;
    const double root = std::sqrt(disc);
    const double sweep = fixangle(a2 - a1);
    for (const double t : {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)}) {
        const KoGePoint3d at(p.x + dx * t, p.y + dy * t, p.z);
        const double a = angleOf(c, at);
        if (fixangle(a - a1) <= sweep + 1e-12 || fuzzeq(fixangle(a - a1), 2.0 * kPi)) {
            crossing = at;
            return true;
        }
    }
    return false;
}

} // namespace

KoDbDimArcLayout::KoDbDimArcLayout(KoDbImpDimension& dimension) : KoDbDim3PointAngularLayout(dimension, kArcLength) {}

Tarn::ErrorStatus KoDbDimArcLayout::prepare(KoDbDimensionObjectContextData* data)
{
    if (const Tarn::ErrorStatus prepared = KoDbDim3PointAngularLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    if (const auto* arc = KoDbArcDimension::cast(mDimension.dimension()))
        mArcSymbol = arc->arcSymbolType();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimArcLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    double a1 = 0.0;
    double a2 = 0.0;
    startArcLayout(a1, a2);

    const KoGePoint3d centre = mWorkPoint3;
    double r = xyDistance(centre, mWorkPoint4);
    const double measured = xyDistance(centre, mWorkPoint1);
    const double d1 = r - measured;
    const double d2 = r - xyDistance(centre, mWorkPoint2);
    const double k1 = sign(d1);
    const double k2 = sign(d2);
    mDimLinePositive = k1 > 0.0;
    if (mMeasurement < 0.0) {
        // Equal angles make a whole turn, as an arc does.
        double sweep = fixangle(a2 - a1);
        if (sweep == 0.0)
            sweep = 2.0 * kPi;
        mMeasurement = measured * sweep;
    }
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    mTextFit = kTextInside;
    computeTextBox();
    const double sweep = fixangle(a2 - a1);
    const bool radial = fixangle(sweep - kPi / 2.0 + 1e-6) < 2e-6 || sweep > kPi / 2.0;
    const bool inside = measured > r;
    double arcStart = a1;
    double arcEnd = a2;
    if (radial) {
        setExtensionLines(a1, a2, k1, k2, d1, d2);
    } else {
        if (inside && moveArcOntoArcPoint(centre, a1, a2, d1, measured))
            r = measured;
        const double m = fixangle((a1 + a2) / 2.0);
        setExtensionLines(m, m, k1, k2, d1, d2);
        meetExtensionLines(a1, a2, r, m, k1, k2, d1, d2, arcStart, arcEnd);
    }
    if (!s.dimse1())
        drawLegExtensionLine(0, mExtLineStart1, mExtLineEnd1, mLeg1);
    if (!s.dimse2())
        drawLegExtensionLine(1, mExtLineStart2, mExtLineEnd2, mLeg2);

    fitArc(mWorkPoint3, arcStart, arcEnd, r);
    placeText(1);
    if (!mTextAtUserPosition) {
        mTextPosition = toFrame(mTextPosition);
        mTextPosition.z = mElevation;
    }
    kodbArcThirdPoint(arcStart, arcEnd, r, mTextPosition, mWorkPoint3, mWorkPoint4);
    mArcPoint = mWorkPoint4;
    mArcPoint.z = mElevation;
    const auto& arc = static_cast<const KoDbImpArcDimension&>(mDimension);
    if (arc.hasLeader && radial && !inside)
        drawLeader(mWorkPoint3, arcStart, arcEnd, r, measured);
    return Tarn::eOk;
}

bool KoDbDimArcLayout::moveArcOntoArcPoint(const KoGePoint3d& centre, double a1, double a2, double d1, double radius)
{
    // The dimension arc keeps the measured arc's radius and moves along the bisector until it passes through the
    // arc point: solved as the root of |arc point - (centre + t u)| = radius nearest d1. Without a root
    // (degenerate points) the arc stays concentric.
    const double m0 = (a1 + a2) / 2.0;
    const double ux = std::cos(m0);
    const double uy = std::sin(m0);
    const double qx = mWorkPoint4.x - centre.x;
    const double qy = mWorkPoint4.y - centre.y;
    const double along = ux * qx + uy * qy;
    const double disc = along * along - (qx * qx + qy * qy) + radius * radius;
    if (disc < 0.0 || !std::isfinite(disc))
        return false;
    const double t1 = along - std::sqrt(disc);
    const double t2 = along + std::sqrt(disc);
    const double t = std::fabs(t1 - d1) <= std::fabs(t2 - d1) ? t1 : t2;
    mWorkPoint3 = polarPoint(centre, m0, t);
    return true;
}

void KoDbDimArcLayout::meetExtensionLines(double a1, double a2, double r, double m, double k1, double k2, double d1,
                                          double d2, double& arcStart, double& arcEnd)
{
    const double e = mStyle->dimexe() * mOverallScale;
    arcStart = angleOf(mWorkPoint3, polarPoint(mExtLineStart1, m, k1 * d1));
    arcEnd = angleOf(mWorkPoint3, polarPoint(mExtLineStart2, m, k2 * d2));
    // Where an extension line meets the dimension arc, the arc ends there and the line runs DIMEXE beyond it.
    KoGePoint3d crossing;
    if (lineMeetsArc(mExtLineStart1, mExtLineEnd1, mWorkPoint3, r, a1, a2, crossing)) {
        arcStart = angleOf(mWorkPoint3, crossing);
        mExtLineEnd1 = polarPoint(crossing, m, e * k1);
    }
    if (lineMeetsArc(mExtLineStart2, mExtLineEnd2, mWorkPoint3, r, a1, a2, crossing)) {
        arcEnd = angleOf(mWorkPoint3, crossing);
        mExtLineEnd2 = polarPoint(crossing, m, e * k2);
    }
}

void KoDbDimArcLayout::drawLeader(const KoGePoint3d& centre, double a1, double a2, double r, double measuredRadius)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    const double h = mTextHeight;
    const double hw = mTextWidth / 2.0 + mGap;
    const double hh = mTextHeight / 2.0 + mGap;
    const double left = -hw - (mArcSymbol == 0 ? 1.6 * h + 0.2 * h : 0.0);
    const double top = hh + (mArcSymbol == 1 ? 0.3 * h : 0.0);
    const KoGePoint3d candidates[8] = {{left, -hh, 0.0}, {hw, -hh, 0.0}, {hw, top, 0.0},  {left, top, 0.0},
                                       {left, 0.0, 0.0}, {hw, 0.0, 0.0}, {0.0, top, 0.0}, {0.0, -hh, 0.0}};
    // The angle at which the text is drawn, as the text placement turns it.
    double theta = 0.0;
    const bool frameZero = isZeroAngle(mFrameAngle);
    if (mTextHorizontal && (!frameZero || isZeroAngle(mTextRotation))) {
        theta = mTextRotation;
    } else {
        theta = mTextAngleOffset + mTextRotation - mFrameAngle;
        if (textOverExtensionLine() && isZeroAngle(mTextRotation)) {
            theta += kPi / 2.0;
            (void)normalizeTextAngle(theta, true);
        }
    }
    const double c = std::cos(theta);
    const double sn = std::sin(theta);
    KoGePoint3d nearest;
    double best = -1.0;
    for (const KoGePoint3d& candidate : candidates) {
        const KoGePoint3d framed = toFrame(candidate);
        const KoGePoint3d at(mTextPosition.x + framed.x * c - framed.y * sn,
                             mTextPosition.y + framed.x * sn + framed.y * c, mTextPosition.z);
        const double d = xyDistance(at, centre);
        if (best < 0.0 || d < best) {
            best = d;
            nearest = at;
        }
    }
    const bool split = mTextFit == kTextInside && mArrowFit == kArrowsInside && mTextInLine != 0 &&
                       !mExtLineStart2.isEqualTo(mExtLineEnd2);
    KoGePoint3d crossing;
    if (!split && r <= xyDistance(centre, mTextPosition) &&
        lineMeetsArc(centre, mTextPosition, centre, r, a1, a2, crossing)) {
        nearest.x = crossing.x;
        nearest.y = crossing.y;
    }
    KoGePoint3d end;
    if (!lineMeetsArc(centre, mTextPosition, centre, measuredRadius, a1, a2, end))
        return;
    end.z = nearest.z;
    drawBreakableLine(3, nearest, end, s.dimclrd(), s.dimlwd(), s.dimltype());
    drawArcArrow(end, mArrowSize, mArrowSize / 6.0, fixangle(angleOf(nearest, end)) - mFrameAngle, true);
}
