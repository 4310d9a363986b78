// Where the arc and the text of an angular dimension go when its defining points move: the arc keeps its distance
// from the vertex and its share of the angle, and a text keeps its share too while it lies inside the angle, or its
// angle from the nearer leg while it lies outside. Everything is worked in the plane of the dimension's normal.

#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kSameMove = 1e-6;
constexpr double kAngleSlack = 1e-10;

// The counterclockwise angle about the plane's z axis from the reference direction (-10, 0, 0) to a vector.
double angleFromReference(const KoGeVector3d& v)
{
    if (v.isZeroLength())
        return 0.0;
    double angle = std::atan2(v.y, v.x) - std::numbers::pi;
    while (angle < 0.0)
        angle += kTwoPi;
    return angle;
}

double between(const KoGeVector3d& a, const KoGeVector3d& b)
{
    if (a.isZeroLength() || b.isZeroLength())
        return 0.0;
    return a.angleTo(b);
}

// The legs of an angle at a vertex, the one from which the angle opens counterclockwise first.
struct Legs
{
    KoGeVector3d start;
    KoGeVector3d end;
    bool firstStarts = true;
    double angle = 0.0;
};

Legs legsOf(const KoGeVector3d& first, const KoGeVector3d& second)
{
    Legs legs;
    legs.angle = between(first, second);
    double a1 = angleFromReference(first);
    double a2 = angleFromReference(second);
    if (std::fabs(std::fabs(a1 - a2) - legs.angle) > kAngleSlack)
        (a1 > a2 ? a1 : a2) -= kTwoPi;
    legs.firstStarts = a2 >= a1;
    legs.start = legs.firstStarts ? first : second;
    legs.end = legs.firstStarts ? second : first;
    return legs;
}

KoGePoint3d turned(const KoGePoint3d& point, double angle, const KoGePoint3d& about)
{
    return KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis, about) * point;
}

KoGeTol moveTolerance()
{
    KoGeTol tol;
    tol.setEqualVector(kSameMove);
    return tol;
}

bool sameMove(const KoGeVector3d& a, const KoGeVector3d& b)
{
    return a.isEqualTo(b, moveTolerance());
}

// Where two infinite lines meet, or false.
bool meet(const KoGePoint3d& s1, const KoGePoint3d& e1, const KoGePoint3d& s2, const KoGePoint3d& e2,
          KoGePoint3d& vertex)
{
    if (s1.isEqualTo(e1) || s2.isEqualTo(e2))
        return false;
    return KoGeLine3d(s1, e1).intersectWith(KoGeLine3d(s2, e2), vertex);
}

} // namespace

Tarn::ErrorStatus kodbCalculate3PointAngDimArcLocation(const KoGePoint3d* oldPoints, const KoGePoint3d& oldArcPoint,
                                                       const KoGePoint3d& oldTextPosition, const KoGePoint3d* newPoints,
                                                       const KoGeVector3d& normal, KoGePoint3d& newArcPoint,
                                                       KoGePoint3d& newTextPosition)
{
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    // An angle without a leg only moves.
    if (oldPoints[2].isEqualTo(oldPoints[0]) || oldPoints[2].isEqualTo(oldPoints[1]) ||
        newPoints[2].isEqualTo(newPoints[0]) || newPoints[2].isEqualTo(newPoints[1])) {
        const KoGeVector3d move = newPoints[2] - oldPoints[2];
        newArcPoint = oldArcPoint + move;
        newTextPosition = oldTextPosition + move;
        return Tarn::eOk;
    }
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGePoint3d oldVertex = toPlane * oldPoints[2];
    const KoGePoint3d newVertex = toPlane * newPoints[2];
    const KoGePoint3d arc = toPlane * oldArcPoint;
    const KoGePoint3d text = toPlane * oldTextPosition;
    // Every direction points from a point to its vertex, so that their angles are those of the legs.
    const Legs before = legsOf(oldVertex - toPlane * oldPoints[0], oldVertex - toPlane * oldPoints[1]);
    const Legs after = legsOf(newVertex - toPlane * newPoints[0], newVertex - toPlane * newPoints[1]);
    const KoGePoint3d newStart = toPlane * (after.firstStarts ? newPoints[0] : newPoints[1]);
    const KoGeVector3d towardText = oldVertex - text;

    const bool inside = kodbIsPointBetweenRays(oldPoints[2], oldPoints[0], oldPoints[1], oldTextPosition, normal);
    double textTurn = 0.0;
    if (inside) {
        textTurn = before.angle == 0.0 ? 0.0 : between(towardText, before.start) / before.angle * after.angle;
    } else {
        // Outside, the text keeps its angle from the nearer leg, counted away from the angle: past the end leg
        // counterclockwise, past the start leg clockwise. Unsigned angles would take a text more than a half turn
        // from the start leg for one on the angle's side of it.
        const double fromStart =
            towardText.isZeroLength() || before.start.isZeroLength()
                ? 0.0
                : fixangle(std::atan2(towardText.y, towardText.x) - std::atan2(before.start.y, before.start.x));
        const double pastEnd = fromStart - before.angle;
        const double pastStart = kTwoPi - fromStart;
        textTurn = pastEnd <= pastStart ? after.angle + pastEnd : -pastStart;
    }

    const KoGeVector3d along = newStart - newVertex;
    if (along.isZeroLength())
        return Tarn::eDegenerateGeometry;
    const KoGeVector3d unit = along.normal();
    const KoGePoint3d textOnStart = newVertex + unit * oldVertex.distanceTo(text);
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    newTextPosition = toWorld * turned(textOnStart, textTurn, newVertex);

    // The arc point keeps its share of the counterclockwise sweep that holds it, the reflex one as well as the
    // other: the share of the smaller angle alone would bring the arc of a reflex dimension into that angle.
    const auto direction = [](const KoGePoint3d& from, const KoGePoint3d& to) {
        return fixangle(std::atan2(to.y - from.y, to.x - from.x));
    };
    const double old0 = direction(oldVertex, toPlane * oldPoints[0]);
    const double old1 = direction(oldVertex, toPlane * oldPoints[1]);
    const double new0 = direction(newVertex, toPlane * newPoints[0]);
    const double new1 = direction(newVertex, toPlane * newPoints[1]);
    const double towardArcPoint = direction(oldVertex, arc);
    const bool fromFirst = fixangle(towardArcPoint - old0) <= fixangle(old1 - old0);
    const double oldSweep = fromFirst ? fixangle(old1 - old0) : fixangle(old0 - old1);
    const double newSweep = fromFirst ? fixangle(new1 - new0) : fixangle(new0 - new1);
    const double share = oldSweep == 0.0 ? 0.0 : fixangle(towardArcPoint - (fromFirst ? old0 : old1)) / oldSweep;
    const KoGeVector3d arcLeg = toPlane * (fromFirst ? newPoints[0] : newPoints[1]) - newVertex;
    if (arcLeg.isZeroLength())
        return Tarn::eDegenerateGeometry;
    const KoGePoint3d arcOnStart = newVertex + arcLeg.normal() * oldVertex.distanceTo(arc);
    newArcPoint = toWorld * turned(arcOnStart, share * newSweep, newVertex);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbCalculate2LineAngDimArcLocation(const KoGePoint3d* oldPoints, const KoGePoint3d& oldArcPoint,
                                                      const KoGePoint3d& oldTextPosition, const KoGePoint3d* newPoints,
                                                      const KoGeVector3d& normal, KoGePoint3d& newArcPoint,
                                                      KoGePoint3d& newTextPosition)
{
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    KoGePoint3d oldVertex;
    KoGePoint3d newVertex;
    if (!meet(oldPoints[0], oldPoints[1], oldPoints[2], oldPoints[3], oldVertex) ||
        !meet(newPoints[0], newPoints[1], newPoints[2], newPoints[3], newVertex))
        return Tarn::eInvalidInput;
    // The four rays from each vertex, along each line and against it, in turn around the vertex.
    const auto raysOf = [](const KoGePoint3d* p, const KoGePoint3d& vertex, KoGePoint3d(&ends)[4]) {
        const KoGeVector3d first = p[0] - p[1];
        const KoGeVector3d second = p[2] - p[3];
        ends[0] = vertex + first;
        ends[1] = vertex + second;
        ends[2] = vertex - first;
        ends[3] = vertex - second;
    };
    KoGePoint3d oldEnds[4];
    KoGePoint3d newEnds[4];
    raysOf(oldPoints, oldVertex, oldEnds);
    raysOf(newPoints, newVertex, newEnds);
    for (int k = 0; k < 4; ++k) {
        const int l = (k + 1) % 4;
        if (!kodbIsPointBetweenRays(oldVertex, oldEnds[k], oldEnds[l], oldArcPoint, normal))
            continue;
        const KoGePoint3d before[4] = {oldEnds[k], oldEnds[l], oldVertex, oldVertex};
        const KoGePoint3d after[4] = {newEnds[k], newEnds[l], newVertex, newVertex};
        return kodbCalculate3PointAngDimArcLocation(before, oldArcPoint, oldTextPosition, after, normal, newArcPoint,
                                                    newTextPosition);
    }
    return Tarn::eInvalidInput;
}

namespace {

KoGePoint3d textInWorld(const KoDbDimensionObjectContextData& data, double elevation, const KoGeVector3d& normal)
{
    const KoGePoint2d text = data.textLocation();
    return KoGeMatrix3d::planeToWorld(normal) * KoGePoint3d(text.x, text.y, elevation);
}

void storeText(KoDbDimensionObjectContextData& data, const KoGePoint3d& world, const KoGeVector3d& normal)
{
    const KoGePoint3d inPlane = KoGeMatrix3d::worldToPlane(normal) * world;
    (void)data.setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), false);
}

// The three-point and arc-length update: a pure move of the legs and the vertex carries the arc and the text
// along; anything else asks where they go. Only a text placed by hand is stored: the layout places one at its
// default place anew.
Tarn::ErrorStatus updateAtVertex(KoDbAngularDimensionObjectContextData& data, const KoGePoint3d* oldPoints,
                                 const KoGePoint3d* newPoints, double elevation, const KoGeVector3d& normal)
{
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    const KoGePoint3d text = textInWorld(data, elevation, normal);
    const KoGeVector3d move = newPoints[0] - oldPoints[0];
    KoGePoint3d arc = data.arcPoint();
    KoGePoint3d movedText = text;
    if (sameMove(move, newPoints[1] - oldPoints[1]) && sameMove(move, newPoints[2] - oldPoints[2])) {
        movedText = text + move;
        if (move.length() > 0.0)
            (void)data.setArcPoint(arc + move);
    } else {
        const Tarn::ErrorStatus status =
            kodbCalculate3PointAngDimArcLocation(oldPoints, arc, text, newPoints, normal, arc, movedText);
        if (status != Tarn::eOk)
            return status;
        (void)data.setArcPoint(arc);
    }
    if (!data.defTextLocation())
        storeText(data, movedText, normal);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::updateArc(const KoGePoint3d* oldPoints,
                                                                   const KoGePoint3d* newPoints, double elevation,
                                                                   const KoGeVector3d& normal)
{
    return updateAtVertex(*this, oldPoints, newPoints, elevation, normal);
}

// The text follows as for the arc-length kind: a text at its default place is the layout's to put back, and a text
// placed by hand must not stay behind when the dimension moves.
Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::update3Point(const KoGePoint3d* oldPoints,
                                                                      const KoGePoint3d* newPoints, double elevation,
                                                                      const KoGeVector3d& normal)
{
    return updateAtVertex(*this, oldPoints, newPoints, elevation, normal);
}

// The arc point of a two-line dimension is kept in the plane, at the elevation.
Tarn::ErrorStatus KoDbAngularDimensionObjectContextData::update2Line(const KoGePoint3d* oldPoints,
                                                                     const KoGePoint3d* newPoints, double elevation,
                                                                     const KoGeVector3d& normal)
{
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    const KoGePoint3d stored = arcPoint();
    const KoGePoint3d arc = toWorld * KoGePoint3d(stored.x, stored.y, elevation);
    const KoGePoint3d text = textInWorld(*this, elevation, normal);
    const KoGeVector3d move = newPoints[0] - oldPoints[0];
    KoGePoint3d newArc = arc;
    KoGePoint3d newText = text;
    if (sameMove(move, newPoints[1] - oldPoints[1]) && sameMove(move, newPoints[2] - oldPoints[2]) &&
        sameMove(move, newPoints[3] - oldPoints[3])) {
        newArc = arc + move;
        newText = text + move;
    } else {
        const auto parallel = [](const KoGePoint3d* p) {
            return p[0].isEqualTo(p[1]) || p[2].isEqualTo(p[3]) || (p[1] - p[0]).isParallelTo(p[3] - p[2]);
        };
        if (parallel(oldPoints) || parallel(newPoints))
            return Tarn::eOk;
        const Tarn::ErrorStatus status =
            kodbCalculate2LineAngDimArcLocation(oldPoints, arc, text, newPoints, normal, newArc, newText);
        if (status != Tarn::eOk)
            return status;
    }
    if (!(newArc - arc).isZeroLength())
        (void)setArcPoint(KoGeMatrix3d::worldToPlane(normal) * newArc);
    if (!defTextLocation())
        storeText(*this, newText, normal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimAssoc::calculate3PointAngDimArcLocation(
    const KoGePoint3d* oldPoints, const KoGePoint3d& oldArcPoint, const KoGePoint3d& oldTextPosition,
    const KoGePoint3d* newPoints, const KoGeVector3d& normal, KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition)
{
    return kodbCalculate3PointAngDimArcLocation(oldPoints, oldArcPoint, oldTextPosition, newPoints, normal, newArcPoint,
                                                newTextPosition);
}

Tarn::ErrorStatus KoDbDimAssoc::calculate2LineAngDimArcLocation(
    const KoGePoint3d* oldPoints, const KoGePoint3d& oldArcPoint, const KoGePoint3d& oldTextPosition,
    const KoGePoint3d* newPoints, const KoGeVector3d& normal, KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition)
{
    return kodbCalculate2LineAngDimArcLocation(oldPoints, oldArcPoint, oldTextPosition, newPoints, normal, newArcPoint,
                                               newTextPosition);
}

bool KoDbDimAssoc::isPointBetweenRays(const KoGePoint3d& apex, const KoGePoint3d& p1, const KoGePoint3d& p2,
                                      const KoGePoint3d& point, const KoGeVector3d& normal)
{
    return kodbIsPointBetweenRays(apex, p1, p2, point, normal);
}
