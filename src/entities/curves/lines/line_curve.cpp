// The curve protocol of a line. Its parameter is the distance from the start point.

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/lines/line_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>

namespace {

// Points this close past the end of the segment count as its end.
constexpr double kEndSnap = 1e-10;
// The farthest a point may lie from the line for getParamAtPoint to accept it.
constexpr double kOffLine = 1e-10;

// This length is also the end parameter, so moving either end changes the range of valid
// parameters.
double lengthOf(const KoDbImpLine& l)
{
    return (l.end - l.start).length();
}

} // namespace

bool KoDbLine::isClosed() const
{
    return false;
}

bool KoDbLine::isPeriodic() const
{
    return false;
}

Tarn::ErrorStatus KoDbLine::getStartParam(double& param) const
{
    param = 0.0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getEndParam(double& param) const
{
    param = lengthOf(*lineImp());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getStartPoint(KoGePoint3d& point) const
{
    point = lineImp()->start;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getEndPoint(KoGePoint3d& point) const
{
    point = lineImp()->end;
    return Tarn::eOk;
}

// The range test comes first, so on a line of no length parameter 0 answers eDegenerateGeometry
// and 1 answers eInvalidInput. The test has no tolerance, and it also keeps the division below
// from being reached with a length of zero. The point is written only on success.
Tarn::ErrorStatus KoDbLine::getPointAtParam(double param, KoGePoint3d& point) const
{
    const KoDbImpLine* l = lineImp();
    const KoGeVector3d v = l->end - l->start;
    const double length = v.length();
    if (param < 0.0 || param > length)
        return Tarn::eInvalidInput;
    if (length == 0.0)
        return Tarn::eDegenerateGeometry;
    point = l->start + v * (param / length);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParam(dist, point);
}

// The parameter is the length of the point's projection on the line, and it is written even when
// the answer is an error, so callers must look at the status. On a line from (0,0,0) to (10,0,0),
// the point (4,3,0) gives 40 / 10 = 4, but it lies 3 away from (4,0,0) and is answered with
// eInvalidInput.
Tarn::ErrorStatus KoDbLine::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    const KoDbImpLine* l = lineImp();
    const KoGeVector3d v = l->end - l->start;
    const double length = v.length();
    if (length == 0.0) {
        param = 0.0;
        return Tarn::eDegenerateGeometry;
    }
    param = (point - l->start).dotProduct(v) / length;
    // Rounding in the division can put the end point itself a hair past the length; without this
    // step it would be refused.
    if (param > length && param - length <= kEndSnap)
        param = length;
    if (param < 0.0 || param > length)
        return Tarn::eInvalidInput;
    const KoGePoint3d onLine = l->start + v * (param / length);
    return point.distanceTo(onLine) > kOffLine ? Tarn::eInvalidInput : Tarn::eOk;
}

// As the parameter is the distance, the errors of getParamAtPoint come through unchanged, and so
// does a value written along with them.
Tarn::ErrorStatus KoDbLine::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getParamAtPoint(point, dist);
}

// Passed through without a range check, unlike getPointAtParam; getParamAtDist does the same the
// other way.
Tarn::ErrorStatus KoDbLine::getDistAtParam(double param, double& dist) const
{
    dist = param;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getParamAtDist(double dist, double& param) const
{
    param = dist;
    return Tarn::eOk;
}

// The derivatives are those of the line's own parameter, the distance: the first is the unit direction, the
// second zero. Parameters beyond the ends are accepted, as on the extended line.
Tarn::ErrorStatus KoDbLine::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    const KoDbImpLine* l = lineImp();
    const KoGeVector3d v = l->end - l->start;
    if (v.isZeroLength() || !std::isfinite(param))
        return Tarn::eInvalidInput;
    deriv = v / v.length();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    const KoDbImpLine* l = lineImp();
    if ((l->end - l->start).isZeroLength() || !std::isfinite(param))
        return Tarn::eInvalidInput;
    // The identity of vector addition, which is the zero vector.
    deriv = KoGeVector3d::kIdentity;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDbLine::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

// Projects the point on the unit direction and, unless extended, holds the result between the
// ends. On a line from (0,0,0) to (10,0,0), the point (13,4,0) gives t = 13: extended that is
// (13,0,0), otherwise t becomes 10 and the answer is the end.
Tarn::ErrorStatus KoDbLine::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                              bool extend) const
{
    const KoDbImpLine* l = lineImp();
    KoGeVector3d d = l->end - l->start;
    const double length = d.length();
    // Answered before the division by the length. With no direction to project on, the answer is
    // the start, or the given point itself when extending.
    if (d.isZeroLength()) {
        pointOnCurve = extend ? givenPoint : l->start;
        return Tarn::eOk;
    }
    d /= length;
    double t = (givenPoint - l->start).dotProduct(d);
    if (!extend)
        t = std::clamp(t, 0.0, length);
    pointOnCurve = l->start + d * t;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                              KoGePoint3d& pointOnCurve, bool extend) const
{
    const KoDbImpLine* l = lineImp();
    // Two equal points define no line, so this case never reaches the geometry classes.
    if (l->start.isEqualTo(l->end)) {
        pointOnCurve = l->start;
        return Tarn::eOk;
    }
    // The projection calls need somewhere to put a parameter; it is not passed on.
    double param = 0.0;
    if (extend) {
        const KoGeLine3d line(l->start, l->end);
        return line.projClosestPointTo(givenPoint, direction, pointOnCurve, param);
    }
    const KoGeLineSeg3d segment(l->start, l->end);
    return segment.projClosestPointTo(givenPoint, direction, pointOnCurve, param);
}

// Projects both ends and puts them in a clone of this line, so what else the clone carries, such
// as its normal, is not projected. The new curve is handed to the caller, and projectedCurve stays
// untouched on failure.
Tarn::ErrorStatus KoDbLine::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                              KoDbCurve*& projectedCurve) const
{
    // A direction that runs within the plane would never carry a point onto it.
    if (projectionDirection.isPerpendicularTo(plane.normal()))
        return Tarn::eInvalidInput;
    const KoDbImpLine* l = lineImp();
    KoGePoint3d start;
    KoGePoint3d end;
    if (l->start.project(plane, projectionDirection, start) != Tarn::eOk ||
        l->end.project(plane, projectionDirection, end) != Tarn::eOk)
        return Tarn::eInvalidInput;
    KoDbLine* copy = l->cloneWithEnds(start, end);
    if (!copy)
        return Tarn::eOutOfMemory;
    projectedCurve = copy;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

Tarn::ErrorStatus KoDbLine::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpLine* l = lineImp();
    double z[3] = {0.0, 0.0, 1.0};
    cvltwv(z, z);
    const KoGeVector3d d = l->end - l->start;
    if (d.isZeroLength())
        return Tarn::eAmbiguousOutput;
    // A line parallel to the z vector has a zero cross product and no side to offset to, hence the
    // ambiguous answer below. With z at (0,0,1) and a line along +X the side is +Y, and a negative
    // distance gives -Y.
    KoGeVector3d side = KoGeVector3d(z[0], z[1], z[2]).crossProduct(d);
    if (side.isZeroLength())
        return Tarn::eAmbiguousOutput;
    // Made a unit vector first, so that the offset does not grow with the length of the line.
    side = side.normal() * offsetDist;
    return kodb::handOverPiece(offsetCurves, l->cloneWithEnds(l->start + side, l->end + side)) ? Tarn::eOk
                                                                                               : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbLine::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                            KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpLine* l = lineImp();
    const KoGeVector3d d = l->end - l->start;
    if (normal.isZeroLength() || !normal.isPerpendicularTo(d))
        return Tarn::eInvalidInput;
    // The normal stands second in this product: for a line along +X and a normal of (0,0,1), a
    // positive distance goes to -Y.
    KoGeVector3d side = d.crossProduct(normal);
    if (side.isZeroLength())
        return Tarn::eInvalidInput;
    side = side.normal() * offsetDist;
    return kodb::handOverPiece(offsetCurves, l->cloneWithEnds(l->start + side, l->end + side)) ? Tarn::eOk
                                                                                               : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbLine::getSpline(KoDbSpline*&) const
{
    return Tarn::eNotApplicable;
}

// Cuts from the start through the points in the order given, without sorting, so callers must pass
// them ordered along the line. All points are checked before the first piece is made. On a line
// from x = 0 to 10, points at 3, 3 and 7 give the pieces 0 to 3, 3 to 7 and 7 to 10.
Tarn::ErrorStatus KoDbLine::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpLine* l = lineImp();
    const KoGeLineSeg3d segment(l->start, l->end);
    for (int i = 0; i < points.length(); ++i)
        if (!segment.isOn(points[i]))
            return Tarn::eInvalidInput;
    // A piece that fails hands out none of the others either.
    kodb::PiecesRollback rollback(curveSegments);
    KoGePoint3d previous = l->start;
    for (int i = 0; i < points.length(); ++i) {
        // Skipping a point equal to the last cut keeps out pieces of no length, for duplicates and
        // for the start itself.
        if (points[i].isEqualTo(previous))
            continue;
        if (!kodb::handOverPiece(curveSegments, l->cloneWithEnds(previous, points[i])))
            return Tarn::eOutOfMemory;
        previous = points[i];
    }
    // The rest of the line, left out when the last cut already fell on the end.
    if (!previous.isEqualTo(l->end) && !kodb::handOverPiece(curveSegments, l->cloneWithEnds(previous, l->end)))
        return Tarn::eOutOfMemory;
    return rollback.answer(Tarn::eOk);
}

Tarn::ErrorStatus KoDbLine::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    const KoDbImpLine* l = lineImp();
    const double length = lengthOf(*l);
    const KoGeLineSeg3d segment(l->start, l->end);
    KoGePoint3dArray points;
    kodb::WholeAppend at(points);
    for (int i = 0; i < params.length(); ++i) {
        // The parameters are distances, while the segment built from two points runs from 0 to 1:
        // on a line of length 10, 2.5 becomes 0.25. On a line of no length the division gives no
        // finite number, which the next test refuses.
        const double fraction = params[i] / length;
        if (!std::isfinite(fraction) || !segment.isOn(fraction))
            return Tarn::eInvalidInput;
        at.add(segment.evalPoint(fraction));
    }
    // A point that found no room would split the line at fewer places.
    if (!at.whole())
        return Tarn::eOutOfMemory;
    return getSplitCurves(points, curveSegments);
}

// The parameter here runs from 0 at the start to 1 at the end, not by distance.
Tarn::ErrorStatus KoDbLine::extend(double newParam)
{
    assertWriteEnabled();
    KoDbImpLine* l = lineImp();
    const KoGePoint3d point = l->start + (l->end - l->start) * newParam;
    // The sign picks the end that moves. On a line from x = 0 to 10, 1.5 moves the end to 15 and
    // -0.5 moves the start to -5; 0.5 would pull the end back to 5.
    if (newParam > 0.0)
        l->end = point;
    else
        l->start = point;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    assertWriteEnabled();
    const KoDbImpLine* l = lineImp();
    const KoGeLine3d line(l->start, l->end);
    double param = 0.0;
    if (!line.isOn(toPoint, param))
        return Tarn::eInvalidInput;
    // The point must lie at or beyond the end being extended. This also makes the sign of param
    // agree with extendStart, as the call below chooses the end by that sign alone.
    if (extendStart ? param > 0.0 : param < 1.0)
        return Tarn::eInvalidInput;
    return extend(param);
}

Tarn::ErrorStatus KoDbLine::getArea(double& area) const
{
    area = 0.0;
    return Tarn::eOk;
}

// Gives the segment a unit direction and an interval from 0 to the length, so its parameter is the
// distance, as in the line's own curve protocol. The caller receives a new object to delete; on
// failure the pointer is null.
Tarn::ErrorStatus KoDbImpLine::makeGeCurve(KoGeLineSeg3d*& segment) const
{
    segment = nullptr;
    const KoGeVector3d v = end - start;
    if (v.isZeroLength())
        return Tarn::eInvalidInput;
    const double length = v.length();
    auto* made = new KoGeLineSeg3d(start, v / length);
    (void)made->setInterval(KoGeInterval(0.0, length, 1e-12));
    segment = made;
    return Tarn::eOk;
}
