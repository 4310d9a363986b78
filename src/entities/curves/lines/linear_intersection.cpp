/*
 * Finds where two straight curves meet, either in space or as seen along the normal of a plane. An
 * operand is two points on a line plus a kind that tells how far the line reaches. The lines are
 * first crossed as if unbounded, and the crossing then counts only if both kinds accept it. The
 * projected search tries space first, then flattens both operands, repeats the steps in the plane
 * and carries the result back onto the first operand.
 */
#include "entities/curves/lines/linear_intersection.h"

#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>

#include <algorithm>
#include <cmath>

namespace kodb {
namespace {

// Two segments whose boxes lie this far apart in some axis cannot meet.
constexpr double kBoxGap = 0.1;
// Below this cosine carryBackFromPlane treats the line as seen end-on and does not divide by it.
constexpr double kParallelDot = 1e-6;

// The second point of a ray or unbounded line is set further out the further the base is from the
// origin: 700 for (300,-400,0), 1 at the origin itself. At coordinates near 1e9 doubles lie about
// 1e-7 apart, so a point one unit away would blur the direction.
double farDistance(const KoGePoint3d& base)
{
    const double sum = std::fabs(base.x) + std::fabs(base.y) + std::fabs(base.z);
    return sum >= 1.0 ? sum : 1.0;
}

// Meant for segments alone, as the second point of the other kinds is no end. Ranges 0 to 1 and
// 1.05 to 2 are 0.05 apart and still go on to the exact test.
bool boxesApart(const LinearOperand& a, const LinearOperand& b)
{
    const double av[2][3] = {{a.first.x, a.first.y, a.first.z}, {a.second.x, a.second.y, a.second.z}};
    const double bv[2][3] = {{b.first.x, b.first.y, b.first.z}, {b.second.x, b.second.y, b.second.z}};
    for (int axis = 0; axis < 3; ++axis) {
        const double aLow = std::min(av[0][axis], av[1][axis]);
        const double aHigh = std::max(av[0][axis], av[1][axis]);
        const double bLow = std::min(bv[0][axis], bv[1][axis]);
        const double bHigh = std::max(bv[0][axis], bv[1][axis]);
        if (bLow - aHigh > kBoxGap || aLow - bHigh > kBoxGap)
            return true;
    }
    return false;
}

// Grows with the coordinates, as rounding does: a largest value of 5000 gives 5e-5.
double toleranceOf(const LinearOperand& a, const LinearOperand& b)
{
    double largest = 0.0;
    for (const KoGePoint3d& p : {a.first, a.second, b.first, b.second})
        largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    return 1e-8 * largest;
}

// Takes for granted that the point lies on the operand's line. A ray takes what lies ahead of its
// base, and the tolerance lets in a crossing that rounding put just behind it.
bool accepts(const LinearOperand& operand, const KoGePoint3d& point, double tol)
{
    const double p[3] = {point.x, point.y, point.z};
    const double first[3] = {operand.first.x, operand.first.y, operand.first.z};
    const double second[3] = {operand.second.x, operand.second.y, operand.second.z};
    switch (operand.kind) {
    case LinearOperand::kSegment: return onsg3d(p, first, second, tol) != 0;
    case LinearOperand::kRay:
        return point.distanceTo(operand.first) <= tol ||
               (point - operand.first).dotProduct(operand.second - operand.first) >= 0.0;
    default: return true;
    }
}

bool carriersMeet(const LinearOperand& a, const LinearOperand& b, KoGePoint3d& point)
{
    const double p[4][3] = {{a.first.x, a.first.y, a.first.z},
                            {a.second.x, a.second.y, a.second.z},
                            {b.first.x, b.first.y, b.first.z},
                            {b.second.x, b.second.y, b.second.z}};
    double out[3] = {};
    if (!int3dline(p, 0, out))
        return false;
    point.set(out[0], out[1], out[2]);
    return true;
}

// The crossing of two lines of a plane, solved in the plane's own axes.
bool carriersMeetInPlane(const LinearOperand& a, const LinearOperand& b, const KoGePlane& plane, KoGePoint3d& point)
{
    const KoGePoint2d a0 = a.first.convert2d(plane);
    const KoGePoint2d a1 = a.second.convert2d(plane);
    const KoGePoint2d b0 = b.first.convert2d(plane);
    const KoGePoint2d b1 = b.second.convert2d(plane);
    const double aDx = a1.x - a0.x, aDy = a1.y - a0.y;
    const double bDx = b1.x - b0.x, bDy = b1.y - b0.y;
    const double det = aDx * bDy - aDy * bDx;
    // Dividing det by this product gives the sine of the angle between the lines, so the parallel
    // test does not depend on how far apart the points are. A zero product means an operand has
    // shrunk to a point.
    const double scale = std::hypot(aDx, aDy) * std::hypot(bDx, bDy);
    if (scale == 0.0 || std::fabs(det) <= 1e-12 * scale)
        return false;
    // For a from (0,0) to (2,0) and b from (1,-1) to (1,1), det is 4 and t is 2 / 4 = 0.5, which
    // gives (1,0).
    const double t = ((b0.x - a0.x) * bDy - (b0.y - a0.y) * bDx) / det;
    point = KoGePoint3d(plane, KoGePoint2d(a0.x + t * aDx, a0.y + t * aDy));
    return true;
}

} // namespace

LinearOperand LinearOperand::segment(const KoGePoint3d& start, const KoGePoint3d& end)
{
    return {start, end, kSegment};
}

LinearOperand LinearOperand::ray(const KoGePoint3d& base, const KoGeVector3d& direction)
{
    return {base, base + direction * farDistance(base), kRay};
}

LinearOperand LinearOperand::unbounded(const KoGePoint3d& base, const KoGeVector3d& direction)
{
    return {base, base + direction * farDistance(base), kUnbounded};
}

// The points stay the same; only the limits go.
LinearOperand LinearOperand::extended() const
{
    return {first, second, kUnbounded};
}

bool intersectLinear(const LinearOperand& a, const LinearOperand& b, KoGePoint3d& point)
{
    if (a.kind == LinearOperand::kSegment && b.kind == LinearOperand::kSegment && boxesApart(a, b))
        return false;
    KoGePoint3d found;
    if (!carriersMeet(a, b, found))
        return false;
    const double tol = toleranceOf(a, b);
    if (!accepts(a, found, tol) || !accepts(b, found, tol))
        return false;
    point = found;
    return true;
}

KoGePoint3d carryBackFromPlane(const KoGePoint3d& point, const KoGePoint3d& first, const KoGeVector3d& direction,
                               const KoGePlane& plane)
{
    const KoGePoint3d firstOnPlane = first.orthoProject(plane);
    const KoGePoint3d secondOnPlane = (first + direction).orthoProject(plane);
    KoGeVector3d d = direction;
    KoGeVector3d e = secondOnPlane - firstOnPlane;
    // A line that is seen as a point offers no way back from the plane, so its first point stands
    // for it.
    if (d.isZeroLength() || e.isZeroLength())
        return first;
    d.normalize();
    e.normalize();
    const double cosine = d.dotProduct(e);
    if (std::fabs(cosine) < kParallelDot)
        return first;
    // The distance in the plane is divided by the cosine to get the distance along the line. From
    // the origin along (0.8,0,0.6) over the xy plane, a point 4 out gives 4 / 0.8 = 5 and so
    // (4,0,3).
    return first + d * ((point.orthoProject(plane) - firstOnPlane).dotProduct(e) / cosine);
}

bool intersectLinearProjected(const LinearOperand& a, const LinearOperand& b, const KoGePlane& plane,
                              KoGePoint3d& point)
{
    if (intersectLinear(a, b, point))
        return true;
    // The kinds go along, so the limits of segments and rays are tested on their images.
    const LinearOperand pa{a.first.orthoProject(plane), a.second.orthoProject(plane), a.kind};
    const LinearOperand pb{b.first.orthoProject(plane), b.second.orthoProject(plane), b.kind};
    KoGePoint3d found;
    // The flattened lines share a plane, so the solution in its own axes can still answer when
    // int3dline does not.
    if (!carriersMeet(pa, pb, found) && !carriersMeetInPlane(pa, pb, plane, found))
        return false;
    const double tol = toleranceOf(pa, pb);
    if (!accepts(pa, found, tol) || !accepts(pb, found, tol))
        return false;
    // Of the two places in space that look the same from the plane, the one on a is returned.
    point = carryBackFromPlane(found, a.first, a.second - a.first, plane);
    return true;
}

} // namespace kodb
