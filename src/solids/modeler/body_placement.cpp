/*
 * Builds right-handed frames about a direction, uses them to move modeler bodies, and finds where
 * a line through a box meets the planes of its faces. Making a cube normalises the direction,
 * steps half an edge along it and hands the box to the frame placement, which fills a matrix for
 * the modeler. The line functions first check that the point is in the box, then offer one
 * candidate per usable axis to a small record that keeps the one nearest the box's centre. No
 * state is kept between calls, and failures come back as a status or false.
 */
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/body_placement.h"

#include <cmath>
#include <limits>

namespace {

// Compared with a squared length, so it refuses vectors of length 1e-20 or less.
constexpr double kTinySquare = 1e-40;
// Serves both as the smallest box diagonal and as the smallest direction component that counts.
// Directions are not normalised before the second test, so (1e-8, 0, 0) is treated as having no
// direction.
constexpr double kBoxTolerance = 1e-7;

double component(const KoGePoint3d& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

double component(const KoGeVector3d& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

bool boxHolds(const KoGePoint3d& minimum, const KoGePoint3d& maximum, const KoGePoint3d& point)
{
    // Only the diagonal is tested, so a box that is flat along one axis still passes if it extends
    // along another.
    if (minimum.distanceTo(maximum) < kBoxTolerance)
        return false;
    // Points on a face count as inside. A box whose minimum exceeds its maximum on some axis holds
    // no point.
    for (int axis = 0; axis < 3; ++axis)
        if (component(point, axis) < component(minimum, axis) || component(point, axis) > component(maximum, axis))
            return false;
    return true;
}

// Candidates are measured from the centre of the box, so that the choice does not move with the box.
KoGePoint3d centreOf(const KoGePoint3d& minimum, const KoGePoint3d& maximum)
{
    return {(minimum.x + maximum.x) / 2.0, (minimum.y + maximum.y) / 2.0, (minimum.z + maximum.z) / 2.0};
}

/// Keeps the nearer of a candidate and the one kept so far.
struct Nearest
{
    KoGePoint3d reference;
    // Infinity marks that nothing has been offered yet; point means nothing until found() is true.
    double distance = std::numeric_limits<double>::infinity();
    KoGePoint3d point;

    void offer(const KoGePoint3d& candidate)
    {
        const double d = candidate.distanceTo(reference);
        // The strict comparison keeps the earlier candidate on a tie, so X wins over Y and Y over
        // Z in the loops below.
        if (d < distance) {
            distance = d;
            point = candidate;
        }
    }
    bool found() const { return distance != std::numeric_limits<double>::infinity(); }
};

} // namespace

bool normalizeVector(KoGeVector3d& unit, const KoGeVector3d& vector)
{
    const double square = vector.x * vector.x + vector.y * vector.y + vector.z * vector.z;
    if (square <= kTinySquare)
        return false;
    const double length = std::sqrt(square);
    // The length is worked out before unit is written, so both arguments may be the same object,
    // as perpendicularFrame relies on.
    unit = KoGeVector3d(vector.x / length, vector.y / length, vector.z / length);
    return true;
}

KoGePoint3d pointAlongVector(const KoGePoint3d& point, const KoGeVector3d& vector, double scale)
{
    return {point.x + vector.x * scale, point.y + vector.y * scale, point.z + vector.z * scale};
}

bool perpendicularFrame(KoGeVector3d& first, KoGeVector3d& second, KoGeVector3d& direction)
{
    if (!normalizeVector(direction, direction))
        return false;
    const double ax = std::abs(direction.x), ay = std::abs(direction.y), az = std::abs(direction.z);
    KoGeVector3d across;
    // Dropping the smallest component keeps the largest of the unit direction, at least about
    // 0.577, so across cannot come close to zero length. Ties go to X first, then Y.
    if (ax <= ay && ax <= az)
        across = KoGeVector3d(0.0, direction.z, -direction.y);
    else if (ay <= az)
        across = KoGeVector3d(direction.z, 0.0, -direction.x);
    else
        across = KoGeVector3d(direction.y, -direction.x, 0.0);
    if (!normalizeVector(second, across))
        return false;
    // Both factors are unit vectors at right angles, so the product needs no normalising. For (0,
    // 0, 1), second is (0, 1, 0) and first is (1, 0, 0), which leaves the world axes as they are.
    first = second.crossProduct(direction);
    return true;
}

Tarn::ErrorStatus placeBodyInFrame(BODY* body, const KoGePoint3d& origin, const KoGeVector3d& direction)
{
    KoGeVector3d first;
    KoGeVector3d second;
    // A copy, because perpendicularFrame normalises its argument in place; the unit vector is then
    // the third axis.
    KoGeVector3d along = direction;
    if (!perpendicularFrame(first, second, along))
        return Tarn::eDegenerateGeometry;
    KoGeMatrix3d frame;
    const KoGeVector3d axes[3] = {first, second, along};
    // Each axis fills a column, so the body's own X, Y and Z turn into first, second and along,
    // and its own origin lands on the fourth column.
    for (unsigned int column = 0; column < 3; ++column) {
        frame(0, column) = axes[column].x;
        frame(1, column) = axes[column].y;
        frame(2, column) = axes[column].z;
    }
    frame(0, 3) = origin.x;
    frame(1, 3) = origin.y;
    frame(2, 3) = origin.z;
    return kodb::modelerTransformBody(body, frame);
}

// A cube of the edge length standing on the point, its base square to the direction. A cube that cannot be placed
// goes again, so that a failure hands nothing out.
Tarn::ErrorStatus makeCubeAlongDirection(const KoGePoint3d& point, const KoGeVector3d& direction, double edge,
                                         BODY*& body)
{
    body = nullptr;
    BODY* box = nullptr;
    if (kodb::modelerMakeBox(edge, edge, edge, box) != Tarn::eOk || !box)
        return Tarn::eGeneralModelingFailure;
    KoGeVector3d unit;
    Tarn::ErrorStatus status = Tarn::eDegenerateGeometry;
    // The step needs the unit vector: with edge 10, the origin and direction (0, 0, 2), the centre
    // goes to (0, 0, 5), while the raw vector would put it at 10. If normalising fails, the preset
    // eDegenerateGeometry stands.
    if (normalizeVector(unit, direction))
        status = placeBodyInFrame(box, pointAlongVector(point, unit, edge / 2.0), direction);
    if (status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(box));
        return status;
    }
    body = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectLineWithBox(const KoGePoint3d& minimum, const KoGePoint3d& maximum, const KoGePoint3d& point,
                                       const KoGeVector3d& direction, KoGePoint3d& found)
{
    if (!boxHolds(minimum, maximum, point))
        return Tarn::eInvalidInput;
    Nearest nearest{centreOf(minimum, maximum)};
    for (int axis = 0; axis < 3; ++axis) {
        const double d = component(direction, axis);
        if (std::abs(d) <= kBoxTolerance)
            continue;
        double t = (component(maximum, axis) - component(point, axis)) / d;
        // A negative t means that the maximum plane lies behind, so the minimum plane is the one
        // ahead. In a box from 0 to 10 with the point at 5, a component of -1 gives -5 first, then
        // 5.
        if (t < 0.0)
            t = (component(minimum, axis) - component(point, axis)) / d;
        // For a box from 0 to 10 on each axis, point (5, 5, 5) and direction (1, 2, 0), X offers
        // (10, 15, 5) and Y offers (7.5, 10, 5). Y is nearer the centre and wins; Z is skipped.
        nearest.offer(pointAlongVector(point, direction, t));
    }
    if (!nearest.found())
        return Tarn::eInvalidInput;
    found = nearest.point;
    return Tarn::eOk;
}

Tarn::ErrorStatus intersectLineWithBoxBothWays(const KoGePoint3d& minimum, const KoGePoint3d& maximum,
                                               const KoGePoint3d& point, const KoGeVector3d& direction,
                                               KoGePoint3d& onMaximum, KoGePoint3d& onMinimum)
{
    if (!boxHolds(minimum, maximum, point))
        return Tarn::eInvalidInput;
    const KoGePoint3d centre = centreOf(minimum, maximum);
    Nearest toMaximum{centre};
    Nearest toMinimum{centre};
    for (int axis = 0; axis < 3; ++axis) {
        const double d = component(direction, axis);
        if (std::abs(d) <= kBoxTolerance)
            continue;
        // t may have either sign here, so the maximum point is not always the one ahead: direction
        // (-1, 0, 0) reaches it backwards.
        toMaximum.offer(pointAlongVector(point, direction, (component(maximum, axis) - component(point, axis)) / d));
        toMinimum.offer(pointAlongVector(point, direction, (component(minimum, axis) - component(point, axis)) / d));
    }
    // Both records are offered a candidate on the same axes, so testing one covers the other.
    if (!toMaximum.found())
        return Tarn::eInvalidInput;
    onMaximum = toMaximum.point;
    onMinimum = toMinimum.point;
    return Tarn::eOk;
}
