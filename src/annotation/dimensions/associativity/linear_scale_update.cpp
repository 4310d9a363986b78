// How the data of one scale of a linear dimension follow its extension-line origins when they move from outside:
// the dimension line keeps its place relative to the origins, and a text placed by hand keeps its place relative
// to the dimension line and the extension lines.

#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/objects/scales/context_data_manager.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/kinds/aligned_dimension_imp.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kSameMove = 1e-6;

KoGeTol moveTolerance()
{
    KoGeTol tol;
    tol.setEqualVector(kSameMove);
    return tol;
}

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

void offsetTextLocation(KoDbDimensionObjectContextData& data, const KoGeVector3d& offset, const KoGeVector3d& normal)
{
    KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(normal) * offset;
    const KoGePoint2d text = data.textLocation();
    (void)data.setTextLocation(KoGePoint2d(text.x + inPlane.x, text.y + inPlane.y), false);
}

KoGePoint3d footOn(const KoGePoint3d& point, const KoGePoint3d& from, const KoGePoint3d& to)
{
    const KoGeVector3d along = to - from;
    const double length = along.dotProduct(along);
    if (length == 0.0)
        return from;
    return from + along * ((point - from).dotProduct(along) / length);
}

KoGePoint3d atParam(const KoGePoint3d& from, const KoGePoint3d& to, double param)
{
    return from + (to - from) * param;
}

// A pure move of both origins carries the line and a text placed by hand along.
bool movedAlike(KoDbAlignedDimensionObjectContextData& data, const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints,
                const KoGeVector3d& normal)
{
    const KoGeVector3d first = newPoints[0] - oldPoints[0];
    const KoGeVector3d second = newPoints[1] - oldPoints[1];
    if (!first.isEqualTo(second, moveTolerance()))
        return false;
    if (first.length() > 0.0) {
        (void)data.offsetDimLinePoint(first);
        if (!data.defTextLocation())
            offsetTextLocation(data, first, normal);
    }
    return true;
}

struct Point2
{
    double x = 0.0;
    double y = 0.0;
};

} // namespace

Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::updateAligned(const KoGePoint3d* oldPoints,
                                                                       const KoGePoint3d* newPoints, double elevation,
                                                                       const KoGeVector3d& normal, bool& textMoved)
{
    textMoved = false;
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    if (movedAlike(*this, oldPoints, newPoints, normal))
        return Tarn::eOk;
    const KoGePoint3d& o0 = oldPoints[0];
    const KoGePoint3d& o1 = oldPoints[1];
    const KoGePoint3d& n0 = newPoints[0];
    const KoGePoint3d& n1 = newPoints[1];
    const KoGePoint3d line = dimLinePoint();
    const KoGePoint3d text = textInWorld(*this, elevation, normal);
    const double height = line.distanceTo(o1);
    const double oldLength = o0.distanceTo(o1);
    const double newLength = n0.distanceTo(n1);
    const KoGeVector3d spacing = o1 - o0;
    const KoGeVector3d rise = line - o1;
    const double turn = spacing.isZeroLength() || rise.isZeroLength() ? 0.0 : spacing.angleTo(rise, normal);

    // The new line point: as far beyond the second origin as before, turned as before.
    const double beyond = newLength == 0.0 ? 0.0 : (newLength + height) / newLength;
    const KoGePoint3d straight = atParam(n0, n1, beyond);
    const KoGePoint3d placed = KoGeMatrix3d::rotation(turn, normal, n1) * straight;
    (void)setDimLinePoint(placed);
    if (defTextLocation())
        return Tarn::eOk;

    // The text keeps its place between the extension lines, or beyond one of them.
    const KoGeVector3d lift = line - o1;
    const KoGePoint3d oldStart = o0 + lift;
    const KoGePoint3d q1 = footOn(text, o0, oldStart);
    const KoGePoint3d q2 = footOn(text, o1, line);
    const KoGePoint3d q3 = footOn(text, oldStart, line);
    const double a1 = text.distanceTo(q1);
    const double a2 = text.distanceTo(q2);
    const double between = o0.distanceTo(footOn(o0, o1, line));
    // How far along the dimension line the text stands from its end: measured from the text's foot on the line,
    // so that a text above or below the line keeps its place along it too (its offset is added back below).
    double along = q3.distanceTo(line);
    const KoGePoint3d newStart = n0 + (placed - n1);
    double param = 0.0;
    if (std::fabs(between - (a1 + a2)) < kSameMove) {
        if (oldLength != 0.0)
            along *= newLength / oldLength;
        param = newLength == 0.0 ? 0.0 : (newLength - along) / newLength;
    } else if (a1 <= a2) {
        along -= oldLength;
        param = newLength == 0.0 ? 0.0 : -along / newLength;
    } else {
        param = newLength == 0.0 ? 0.0 : (newLength + along) / newLength;
    }
    // The text's offset from the line turns as the measured line turned, so that it stays as far off the line and
    // on the same side of it.
    const KoGeVector3d newSpacing = n1 - n0;
    const double lineTurn =
        spacing.isZeroLength() || newSpacing.isZeroLength() ? 0.0 : spacing.angleTo(newSpacing, normal);
    const KoGeVector3d offset = KoGeMatrix3d::rotation(lineTurn, normal) * (text - q3);
    storeText(*this, atParam(newStart, placed, param) + offset, normal);
    textMoved = true;
    return Tarn::eOk;
}

// The work is done in a frame of the plane turned so that the dimension line runs along y through the old line
// point; each extension line runs along x, or slanted by the obliquing angle.
Tarn::ErrorStatus KoDbAlignedDimensionObjectContextData::updateRotated(const KoGePoint3d* oldPoints,
                                                                       const KoGePoint3d* newPoints, double rotation,
                                                                       double oblique, double elevation,
                                                                       const KoGeVector3d& normal)
{
    if (!oldPoints || !newPoints)
        return Tarn::eInvalidInput;
    if (movedAlike(*this, oldPoints, newPoints, normal))
        return Tarn::eOk;
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGePoint3d lineInPlane = toPlane * dimLinePoint();
    const double turn = std::numbers::pi / 2.0 - rotation;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    const auto toFrame = [&](const KoGePoint3d& world) {
        const KoGePoint3d p = toPlane * world;
        const double dx = p.x - lineInPlane.x;
        const double dy = p.y - lineInPlane.y;
        return Point2{lineInPlane.x + dx * c - dy * s, lineInPlane.y + dx * s + dy * c};
    };
    const auto fromFrame = [&](const Point2& p, double height) {
        const double dx = p.x - lineInPlane.x;
        const double dy = p.y - lineInPlane.y;
        const KoGePoint3d inPlane(lineInPlane.x + dx * c + dy * s, lineInPlane.y - dx * s + dy * c, height);
        return KoGeMatrix3d::planeToWorld(normal) * inPlane;
    };
    // The extension lines' direction in the frame.
    const bool square = std::fabs(oblique) < kSameMove || std::fabs(oblique - std::numbers::pi / 2.0) < kSameMove;
    const Point2 direction = square ? Point2{1.0, 0.0} : Point2{-std::sin(oblique), std::cos(oblique)};
    // Where the extension line of an origin meets the dimension line x = lineX.
    const auto footAt = [&](const Point2& origin, double lineX) {
        if (std::fabs(direction.x) < 1e-12)
            return Point2{lineX, origin.y};
        const double t = (lineX - origin.x) / direction.x;
        return Point2{lineX, origin.y + t * direction.y};
    };
    const auto distance = [](const Point2& a, const Point2& b) { return std::hypot(a.x - b.x, a.y - b.y); };

    const Point2 o0 = toFrame(oldPoints[0]);
    const Point2 o1 = toFrame(oldPoints[1]);
    const Point2 n0 = toFrame(newPoints[0]);
    const Point2 n1 = toFrame(newPoints[1]);
    const Point2 d{lineInPlane.x, lineInPlane.y};
    const Point2 f1 = footAt(o0, d.x);
    const bool secondLonger = distance(d, o1) >= distance(f1, o0);
    const Point2 v = secondLonger ? Point2{d.x - o1.x, d.y - o1.y} : Point2{f1.x - o0.x, f1.y - o0.y};
    const Point2 fromSecond{n1.x + v.x, n1.y + v.y};
    const Point2 fromFirst{n0.x + v.x, n1.y};
    // The longer extension line keeps its vector. The other origin takes it over only when it has passed the line
    // (its extension line would run against v): an other line merely shorter than v, as it was before, or one
    // that moved towards the line, leaves the line where it is.
    const auto passes = [&](const Point2& origin, const Point2& at) { return (at.x - origin.x) * v.x < 0.0; };
    Point2 p = secondLonger ? fromSecond : fromFirst;
    if (secondLonger && passes(n0, p))
        p = fromFirst;
    else if (!secondLonger && passes(n1, p))
        p = fromSecond;
    const double lineHeight = lineInPlane.z;
    (void)setDimLinePoint(fromFrame(p, lineHeight));
    if (defTextLocation())
        return Tarn::eOk;

    const KoGePoint3d textWorld = textInWorld(*this, elevation, normal);
    const Point2 text = toFrame(textWorld);
    const Point2 g1 = footAt(n0, p.x);
    const Point2 g2 = footAt(n1, p.x);
    const double low = std::min(f1.y, d.y);
    const double high = std::max(f1.y, d.y);
    Point2 placed;
    if (text.y > low && text.y < high && d.y != f1.y) {
        const double share = (text.y - f1.y) / (d.y - f1.y);
        placed = Point2{p.x + (text.x - d.x), g1.y + share * (g2.y - g1.y)};
    } else {
        const bool nearFirst = std::fabs(text.y - f1.y) < std::fabs(text.y - d.y);
        const Point2 oldFoot = nearFirst ? f1 : d;
        const Point2 newFoot = nearFirst ? g1 : g2;
        placed = Point2{newFoot.x + (text.x - oldFoot.x), newFoot.y + (text.y - oldFoot.y)};
    }
    storeText(*this, fromFrame(placed, elevation), normal);
    return Tarn::eOk;
}

// A rebuild may move the dimension-line point of a scale whose text was carried over: along the line, to where the
// layout draws the line's end, and the text moves with it. Under DIMTMOVE 0 the rebuild also carries the line along
// its extension lines to the text: that part of the change the text does not take, for it would take the text off
// the line again, and the next rebuild would carry the line after it, away from where the user placed the text.
KoGeVector3d KoDbImpAlignedDimension::textShiftOfRebuild(const KoGeVector3d& change, const KoGePoint3d* newPoints,
                                                         const KoDbDimensionObjectContextData& data) const
{
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    KoGeVector3d shift = toPlane * change;
    shift.z = 0.0;
    if (dimtmoveAt(data) != 0)
        return shift;
    KoGeVector3d along = toPlane * (newPoints[1] - newPoints[0]);
    along.z = 0.0;
    if (along.isZeroLength())
        return KoGeVector3d(0.0, 0.0, 0.0);
    along = along.normal();
    const KoGeVector3d across(-along.y, along.x, 0.0);
    // The extension lines lean by the obliquing angle: across the line by one, along it by its cotangent.
    const bool square = std::fabs(std::sin(obliqueAngle)) < kSameMove || std::fabs(std::cos(obliqueAngle)) < kSameMove;
    const double lean = square ? 0.0 : std::cos(obliqueAngle) / std::sin(obliqueAngle);
    const double followed = shift.dotProduct(across);
    return along * (shift.dotProduct(along) - followed * lean);
}

Tarn::ErrorStatus KoDbImpAlignedDimension::updateContextPoints(const KoGePoint3d* oldPoints,
                                                               const KoGePoint3d* newPoints)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    for (KoDbObjectContextDataIterator each(dimension(), KoDbObjectContextDataManager::mAnnotationScaleCollectionName);
         !each.done(); (void)each.next()) {
        auto* data = KoDbAlignedDimensionObjectContextData::cast(currentData());
        if (!data)
            continue;
        bool textMoved = false;
        status = data->updateAligned(oldPoints, newPoints, elevation, normal, textMoved);
        if (!textMoved)
            continue;
        const KoGePoint3d line = data->dimLinePoint();
        KoGePoint2d text = data->textLocation();
        (void)rebuildScaleBlock(*data);
        const KoGeVector3d shift = textShiftOfRebuild(data->dimLinePoint() - line, newPoints, *data);
        text.x += shift.x;
        text.y += shift.y;
        (void)data->setTextLocation(text, false);
    }
    return status;
}
