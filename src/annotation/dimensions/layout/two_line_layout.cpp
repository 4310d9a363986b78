// The layout of two-line angular dimensions: the vertex where the two lines meet, the one of the four sectors
// around it that holds the arc point, and extension lines that run along the given lines to the arc.

#include "annotation/dimensions/layout/two_line_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/kinds/angular_dimension_imp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

double angleOf(const KoGePoint3d& p, const KoGePoint3d& q)
{
    // Coincident points give atan2(0, 0), which is zero, so callers that care test with sameXY()
    // first.
    return fixangle(std::atan2(q.y - p.y, q.x - p.x));
}

double xyDistance(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return std::hypot(q.x - p.x, q.y - p.y);
}

double squared(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
}

bool sameXY(const KoGePoint3d& p, const KoGePoint3d& q)
{
    // Both heights are set to zero before comparing, so points at different elevations count as
    // the same, within the default tolerance of isEqualTo().
    return KoGePoint3d(p.x, p.y, 0.0).isEqualTo(KoGePoint3d(q.x, q.y, 0.0));
}

// Where the infinite lines p-q and g-h of the XY plane cross; false for parallel lines.
bool linesCross(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& g, const KoGePoint3d& h, KoGePoint3d& at)
{
    const double ux = q.x - p.x;
    const double uy = q.y - p.y;
    const double vx = h.x - g.x;
    const double vy = h.y - g.y;
    const double cross = ux * vy - uy * vx;
    // Dividing the cross product by both lengths leaves the sine of the angle between the lines,
    // so the 1e-10 limit does not depend on how long they are. A line of zero length has no
    // direction and counts as not crossing.
    const double scale = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (scale == 0.0 || std::fabs(cross) <= 1e-10 * scale)
        return false;
    // t is the position along p-q in units of its length. With p (0,0), q (2,0), g (3,-1) and h
    // (3,1), cross is 4 and t is 6 / 4 = 1.5, which gives (3,0), beyond q: the lines are treated
    // as infinite.
    const double t = ((g.x - p.x) * vy - (g.y - p.y) * vx) / cross;
    at = KoGePoint3d(p.x + ux * t, p.y + uy * t, p.z);
    return std::isfinite(at.x) && std::isfinite(at.y);
}

// Whether two vectors of the XY plane are parallel, and whether they point the same way.
bool parallel(double ax, double ay, double bx, double by, bool& sameWay)
{
    const double la = std::hypot(ax, ay);
    const double lb = std::hypot(bx, by);
    // A zero vector is parallel to nothing here, and sameWay then keeps the caller's value.
    if (la == 0.0 || lb == 0.0)
        return false;
    const double cross = (ax * by - ay * bx) / (la * lb);
    sameWay = ax * bx + ay * by > 0.0;
    return std::fabs(cross) <= 1e-10;
}

} // namespace

// The sector and the vertex

double kodbDistanceToLine2d(const KoGePoint3d& p, const KoGePoint3d& a, const KoGePoint3d& b)
{
    // The cross product of a-b and a-p divided by the length of a-b is the distance to the
    // infinite line. If a and b coincide, the distance to that single point is returned instead.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0.0)
        return xyDistance(p, a);
    return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
}

// Finds the sector around v that contains q, and returns its sweep. The two lines give four rays
// from the vertex; start and end are the neighbouring rays on either side of q. With lines along X
// and Y and q at 100 degrees, the result is 90 to 180. The end may lie beyond a full turn, so that
// it is never below start.
double kodbSectorOfLines(const KoGePoint3d& q, const KoGePoint3d& v, const KoGePoint3d& a1, const KoGePoint3d& b1,
                         const KoGePoint3d& a2, const KoGePoint3d& b2, double& start, double& end)
{
    double a = sameXY(q, v) ? 0.0 : angleOf(v, q);
    // Each line's direction points from its farther end towards the vertex.
    const KoGePoint3d& far1 = xyDistance(v, b1) > xyDistance(v, a1) ? b1 : a1;
    // The farther end is taken because the vertex may coincide with the nearer one, which would
    // leave no direction to measure. Which way the direction points does not matter, since its
    // opposite is added below.
    const KoGePoint3d& far2 = xyDistance(v, b2) > xyDistance(v, a2) ? b2 : a2;
    const double d1 = angleOf(far1, v);
    const double d2 = angleOf(far2, v);
    std::array<double, 5> directions = {d1, fixangle(d1 + kPi), d2, fixangle(d2 + kPi), 0.0};
    std::sort(directions.begin(), directions.begin() + 4);
    // The first ray is repeated one turn later to close the circle, so the last sector needs no
    // special case. The sort leaves this fifth slot out because it depends on the smallest angle.
    directions[4] = directions[0] + 2.0 * kPi;
    // An angle before the first ray belongs to the last sector. With the first ray at 30 degrees,
    // a point at 10 becomes 370 and falls between the fourth ray and 390.
    while (a < directions[0])
        a += 2.0 * kPi;
    std::size_t k = 0;
    // The comparison is strict, so a point exactly on a ray goes to the sector that ends there,
    // except on the first ray, which starts sector 0.
    if (a > directions[1])
        for (k = 1; k < 4 && a > directions[k + 1]; ++k) {
        }
    start = directions[k];
    end = directions[k + 1];
    return fixangle(end - start);
}

// Fallback for when linesCross() finds no crossing. A shared end is the vertex; otherwise all four
// points must lie on one line, and parallel lines set apart from each other return false with the
// vertex untouched.
bool kodbParallelLinesVertex(const KoGePoint3d& p, const KoGePoint3d& q, const KoGePoint3d& g, const KoGePoint3d& h,
                             KoGePoint3d& vertex)
{
    if (sameXY(p, g) || sameXY(p, h)) {
        vertex = p;
        return true;
    }
    if (sameXY(q, g) || sameXY(q, h)) {
        vertex = q;
        return true;
    }
    bool uSame = false;
    bool wSame = false;
    // uSame tells whether g and h lie on the same side of p, and wSame the same for q. A false
    // value means that point lies between g and h.
    const bool uParallel = parallel(g.x - p.x, g.y - p.y, h.x - p.x, h.y - p.y, uSame);
    const bool wParallel = parallel(g.x - q.x, g.y - q.y, h.x - q.x, h.y - q.y, wSame);
    if (!uParallel || !wParallel)
        return false;
    // With neither p nor q between g and h, the one nearer g wins. When only one of them is
    // between, it is the vertex: on the X axis, p at 0, q at 4, g at 3 and h at 6 give q.
    if (uSame && wSame)
        vertex = xyDistance(g, q) > xyDistance(g, p) ? p : q;
    else if (uSame)
        vertex = q;
    else if (wSame)
        vertex = p;
    else
        vertex = q;
    return true;
}

// The frame

KoDbDim2LineAngularLayout::KoDbDim2LineAngularLayout(KoDbImpDimension& dimension)
    : KoDbDimArcBaseLayout(dimension, kTwoLineAngular)
{}

void KoDbDim2LineAngularLayout::transformPoints(const KoGeMatrix3d& matrix, bool)
{
    mTextPosition.transformBy(matrix);
    mArcPoint.transformBy(matrix);
    mLine1Start.transformBy(matrix);
    mLine1End.transformBy(matrix);
    mLine2Start.transformBy(matrix);
    mLine2End.transformBy(matrix);
}

void KoDbDim2LineAngularLayout::rotateFromFrame()
{
    // The height is restored before the base class turns the points back, so the arc point leaves
    // the frame at the dimension's elevation.
    mArcPoint.z = mElevation;
    KoDbDimArcBaseLayout::rotateFromFrame();
}

// Reads the arc point from the current context data, then from the default data, and falls back to
// the origin if neither is of the angular kind. Only X and Y are taken from the store; the height
// is mElevation, and the result is in world coordinates.
KoGePoint3d KoDbDim2LineAngularLayout::storedArcPoint() const
{
    const auto& d = static_cast<const KoDbImpArcPointDimension&>(mDimension);
    const KoDbAngularDimensionObjectContextData* angular = KoDbAngularDimensionObjectContextData::cast(mData);
    if (!angular)
        angular = KoDbAngularDimensionObjectContextData::cast(d.defaultData());
    const KoGePoint3d stored = angular ? angular->arcPoint() : KoGePoint3d();
    KoGePoint3d point(stored.x, stored.y, mElevation);
    point.transformBy(KoGeMatrix3d::planeToWorld(mNormal));
    return point;
}

// Chooses the rotation that turns the middle of the arc, or text placed by the user, to point
// straight up from the vertex. Degenerate or parallel lines leave the angle at zero.
void KoDbDim2LineAngularLayout::computeFrameAngle()
{
    mFrameAngle = 0.0;
    if (sameXY(mLine1Start, mLine1End) || sameXY(mLine2Start, mLine2End))
        return;
    KoGePoint3d vertex;
    if (!linesCross(mLine1Start, mLine1End, mLine2Start, mLine2End, vertex))
        return;
    vertex.z = mElevation;
    if (mTextAtUserPosition) {
        mFrameAngle = fixangle(kPi / 2.0 - angleOf(vertex, mTextPosition));
        return;
    }
    KoGePoint3d arc = storedArcPoint();
    // storedArcPoint() returns world coordinates, so the point is brought into the plane and given
    // the horizontal rotation before it is compared with the lines.
    if (!mInXYPlane)
        arc.transformBy(KoGeMatrix3d::worldToPlane(mNormal));
    if (mHasHorizontalRotation)
        arc.transformBy(KoGeMatrix3d::rotation(mHorizontalRotation, KoGeVector3d::kZAxis));
    double s = 0.0;
    double e = 0.0;
    (void)kodbSectorOfLines(arc, vertex, mLine1Start, mLine1End, mLine2Start, mLine2End, s, e);
    while (e < s)
        e += 2.0 * kPi;
    // A sector from 0 to 90 degrees has its middle at 45, so the frame turns by another 45 to
    // bring it to 90.
    mFrameAngle = fixangle(kPi / 2.0 - (s + e) / 2.0);
}

Tarn::ErrorStatus KoDbDim2LineAngularLayout::prepare(KoDbDimensionObjectContextData* data)
{
    // The base class goes first because storedArcPoint() relies on mData, mElevation and mNormal.
    if (const Tarn::ErrorStatus prepared = KoDbDimLayout::prepare(data); prepared != Tarn::eOk)
        return prepared;
    mArcPoint = storedArcPoint();
    const auto& d = static_cast<const KoDbImp2LineAngularDimension&>(mDimension);
    mLine1Start = d.xLine1Start;
    mLine1End = d.xLine1End;
    mLine2Start = d.xLine2Start;
    mLine2End = d.xLine2End;
    return Tarn::eOk;
}

void KoDbDim2LineAngularLayout::finish()
{
    KoDbDimLayout::finish();
    // Without write access the computed arc point is not stored, though the base class has already
    // finished its own part.
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    const auto& d = static_cast<const KoDbImpArcPointDimension&>(mDimension);
    KoDbAngularDimensionObjectContextData* angular = KoDbAngularDimensionObjectContextData::cast(mData);
    if (!angular)
        angular = KoDbAngularDimensionObjectContextData::cast(d.defaultData());
    if (!angular)
        return;
    KoGePoint3d inPlane = mArcPoint;
    inPlane.transformBy(KoGeMatrix3d::worldToPlane(mNormal));
    const KoGePoint3d stored = angular->arcPoint();
    // Comparing X and Y only avoids a write when the point has not really moved.
    if (!KoGePoint3d(stored.x, stored.y, 0.0).isEqualTo(KoGePoint3d(inPlane.x, inPlane.y, 0.0)))
        (void)angular->setArcPoint(inPlane);
}

void KoDbDim2LineAngularLayout::addDefinitionPoints()
{
    addDefinitionPointsAt({mArcPoint, mLine2Start, mLine1Start, mLine1End, mLine2End});
}

// An extension line along a given line

void KoDbDim2LineAngularLayout::addExtensionLine(std::int32_t index, const KoGePoint3d& tip, const KoGePoint3d& a,
                                                 const KoGePoint3d& b, const KoGePoint3d& vertex, double extra,
                                                 KoDbObjectId linetype)
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // A tip on one end of the given line needs no extension.
    if (sameXY(tip, a) || sameXY(tip, b))
        return;
    const double ta = squared(a, tip);
    const double tb = squared(b, tip);
    // Squared distances are enough for comparing. For a tip on the line, the ends are farther
    // apart than either is from the tip only if the tip lies between them: ends 0 and 10 with the
    // tip at 4 give 100 against 36 and 16.
    const double ab = squared(a, b);
    // The given line itself reaches the tip.
    if (ab > ta && ab > tb)
        return;
    const double vt = squared(vertex, tip);
    KoGePoint3d origin;
    if (ta <= tb)
        origin = ta <= vt || vt <= squared(a, vertex) ? a : vertex;
    else
        origin = tb <= vt || tb <= squared(b, vertex) ? b : vertex;
    const double e = s.dimexe() * mOverallScale;
    const double o = s.dimexo() * mOverallScale;
    const double delta = angleOf(origin, tip);
    // The line leaves a gap of DIMEXO at its origin and runs DIMEXE past the tip, plus any extra
    // length needed beside the text. From 0 to a tip at 10, with 0.5 and 1 and no extra, it covers
    // 0.5 to 11.
    KoGePoint3d start = polarPoint(origin, delta, o);
    KoGePoint3d end = polarPoint(tip, delta, e + extra);
    if (s.dimfxlenOn()) {
        // With both distances zero, a point one unit before the origin is used, so the direction
        // still has a length if origin and end coincide.
        const KoGePoint3d from = s.dimexe() == 0.0 && s.dimexo() == 0.0 ? polarPoint(origin, delta, -1.0) : start;
        const double length = xyDistance(from, end);
        const double ux = length > 0.0 ? (from.x - end.x) / length : 0.0;
        const double uy = length > 0.0 ? (from.y - end.y) / length : 0.0;
        double f = s.dimfxlen() * mOverallScale;
        const double reach = xyDistance(end, origin);
        // A fixed length longer than the room available is cut down. With offset and extension 1,
        // fixed length 10, no extra and the tip 5 from the origin, reach is 6 and f becomes 4, so
        // the line starts at 1, exactly past the offset.
        if (reach < (s.dimexo() + s.dimexe() + s.dimfxlen()) * mOverallScale)
            f = std::max(0.0, reach - (s.dimexo() + s.dimexe()) * mOverallScale);
        const double toTip = xyDistance(origin, tip);
        if (toTip <= o) {
            end = tip;
            // The offset swallows the whole distance here, so only the part past the tip is drawn.
            // The unit vector changes direction once the offset point passes the end; without
            // extra length, k cancels that and the piece points away from the origin.
            const double k = toTip < o - e ? 1.0 : -1.0;
            start = KoGePoint3d(tip.x + k * ux * (e + extra), tip.y + k * uy * (e + extra), tip.z);
        } else {
            start = KoGePoint3d(end.x + ux * (e + f + extra), end.y + uy * (e + f + extra), end.z);
        }
    }
    drawBreakableLine(index, start, end, s.dimclre(), s.dimlwe(), linetype);
}

// The layout

Tarn::ErrorStatus KoDbDim2LineAngularLayout::layout()
{
    const KoDbDimStyleTableRecord& s = *mStyle;
    // The rotation is set before the work points are copied, and everything down to placeText() is
    // worked out in the turned frame.
    setFrameRotation(mFrameAngle);
    mWorkPoint1 = mLine1Start;
    mWorkPoint2 = mLine1End;
    mWorkPoint3 = mLine2Start;
    mWorkPoint4 = mLine2End;
    if (!mTextAtUserPosition)
        mTextPosition = mArcPoint;
    if (sameXY(mWorkPoint1, mWorkPoint2) || sameXY(mWorkPoint3, mWorkPoint4))
        return Tarn::eInvalidInput;
    KoGePoint3d vertex;
    if (!linesCross(mWorkPoint1, mWorkPoint2, mWorkPoint3, mWorkPoint4, vertex) &&
        !kodbParallelLinesVertex(mWorkPoint1, mWorkPoint2, mWorkPoint3, mWorkPoint4, vertex))
        return Tarn::eInvalidInput;
    vertex.z = mArcPoint.z;
    double start = 0.0;
    double end = 0.0;
    const double sweep =
        kodbSectorOfLines(mArcPoint, vertex, mWorkPoint1, mWorkPoint2, mWorkPoint3, mWorkPoint4, start, end);
    // A negative measurement means none has been set yet; a value already there is kept.
    if (mMeasurement < 0.0)
        mMeasurement = sweep;
    if (mRunMode == kMeasure)
        return Tarn::eOk;
    // With DIMTMOVE 0 the dimension line follows text the user has moved. This has to come before
    // the radius is taken from the arc point.
    if (mTextAtUserPosition && mTextMovement == 0)
        kodbMoveToRadius(mArcPoint, vertex, mTextPosition);
    const double r = xyDistance(vertex, mArcPoint);
    mArrowTip1 = polarPoint(vertex, start, r);
    mArrowTip2 = polarPoint(vertex, end, r);
    buildText();
    if (mRunMode == kFormatText)
        return Tarn::eOk;

    mTextFit = kTextInside;
    computeTextBox();
    double x1 = 0.0;
    double x2 = 0.0;
    // Text over an extension line needs that line lengthened by the text width and a gap. DIMJUST
    // 3 lengthens the one at the first tip, other values the one at the second. The width is valid
    // only after computeTextBox().
    if (mTextInLine == 0 && textOverExtensionLine()) {
        if (s.dimjust() == 3)
            x1 = mGap + mTextWidth;
        else
            x2 = mGap + mTextWidth;
    }
    const KoGePoint3d tip1 = mArrowTip1;
    const KoGePoint3d tip2 = mArrowTip2;
    // The first tip may lie on either given line, depending on the sector, so the nearer line is
    // paired with it. The extra length stays with the tip, while index, suppression and linetype
    // stay with the given line.
    const double dA = kodbDistanceToLine2d(tip1, mWorkPoint1, mWorkPoint2);
    const double dB = kodbDistanceToLine2d(tip1, mWorkPoint3, mWorkPoint4);
    // The line along the second line is always the first extension line.
    if (dB <= dA) {
        if (!s.dimse1())
            addExtensionLine(0, tip1, mWorkPoint3, mWorkPoint4, vertex, x1, s.dimltex1());
        if (!s.dimse2())
            addExtensionLine(1, tip2, mWorkPoint1, mWorkPoint2, vertex, x2, s.dimltex2());
    } else {
        if (!s.dimse2())
            addExtensionLine(1, tip1, mWorkPoint1, mWorkPoint2, vertex, x1, s.dimltex2());
        if (!s.dimse1())
            addExtensionLine(0, tip2, mWorkPoint3, mWorkPoint4, vertex, x2, s.dimltex1());
    }

    fitArc(vertex, start, end, r);
    placeText(1);
    // placeText() has written a position already turned out of the frame, unless the user placed
    // the text. It is turned back in because the arc steps below still use frame coordinates.
    if (!mTextAtUserPosition)
        mTextPosition = toFrame(mTextPosition);
    kodbArcThirdPoint(start, end, r, mTextPosition, vertex, mArcPoint);
    addAngularExtensionArc(r, vertex, start, end, mTextPosition);
    mArcPoint.z = mElevation;
    // This comes last because it overwrites the text position that the arc steps above have just
    // used.
    if ((mDimension.flags & KoDbImpDimension::kDynamic) && !mTextAtUserPosition)
        mTextPosition = mTextAnchor;
    return Tarn::eOk;
}
