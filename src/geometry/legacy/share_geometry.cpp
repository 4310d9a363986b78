/*
 * Helpers for points and angles in the plane: distances, extreme points, box and arc tests, and
 * the choice of points on an arc. Most of them look at x and y alone, while the nearest-point
 * search and the change into a plane's axes use whole points and vectors. Directions measured here
 * pass through fixAngle, which leaves them in [0, 2 pi). The arc routines then raise an end that
 * lies below its start, so that an arc across the zero direction becomes one rising interval.
 */
#include <kodb/geometry/legacy/numeric_tests.h>
#include <kodb/geometry/legacy/share_geometry.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double turn = 2.0 * std::numbers::pi;

// The first of three points that the ordering puts first.
template <class Before>
void pick(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out, Before before)
{
    // The orderings passed in are strict, so on a tie the earlier point stays. The result is
    // written last, which lets out be one of the three inputs.
    const KoGePoint3d* best = &a;
    if (before(b, *best))
        best = &b;
    if (before(c, *best))
        best = &c;
    out = *best;
}

bool between(double v, double a, double b)
{
    const double low = std::min(a, b), high = std::max(a, b);
    return ShareDB::fuzzySignEq(v, low) >= 0 && ShareDB::fuzzySignEq(v, high) <= 0;
}

} // namespace

double fixAngle(double a)
{
    return fixangle(a);
}

namespace ShareDB {

int equalTo(const KoGePoint3d& p, const KoGePoint3d& q)
{
    // The limit is a squared distance: points up to 1e-10 apart in x and y are equal, whatever
    // their z.
    return distsq(p.x, p.y, q.x, q.y) <= 1e-20 ? 1 : 0;
}

double distanTo(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return distan(p.x, p.y, q.x, q.y);
}

KoGePoint3d convertTo(const KoGePoint3d& p, double angle, double d)
{
    return {p.x + d * std::cos(angle), p.y + d * std::sin(angle), 0.0};
}

void minX(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out)
{
    pick(a, b, c, out, [](const KoGePoint3d& p, const KoGePoint3d& q) { return p.x < q.x; });
}

void maxX(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out)
{
    pick(a, b, c, out, [](const KoGePoint3d& p, const KoGePoint3d& q) { return p.x > q.x; });
}

void minY(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out)
{
    pick(a, b, c, out, [](const KoGePoint3d& p, const KoGePoint3d& q) { return p.y < q.y; });
}

void maxY(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGePoint3d& out)
{
    pick(a, b, c, out, [](const KoGePoint3d& p, const KoGePoint3d& q) { return p.y > q.y; });
}

// Returns -1 for an empty array, and the lowest index when several points are equally near.
int getMinDistanceIndex(const KoGePoint3d& p, const KoGePoint3dArray& points)
{
    int best = -1;
    double least = 0.0;
    for (int i = 0; i < points.length(); ++i) {
        const double d = p.distanceTo(points[i]);
        if (best < 0 || d < least) {
            best = i;
            least = d;
        }
    }
    return best;
}

int fuzzySignEq(double a, double b)
{
    return kodb::fuzzySignEq(a, b);
}

int inBox(const KoGePoint3d& p, const KoGePoint3d& a, const KoGePoint3d& b)
{
    return between(p.x, a.x, b.x) && between(p.y, a.y, b.y) ? 1 : 0;
}

double includedAngle(double chord, double r)
{
    if (chord < 0.0)
        return 0.0;
    if (r < 0.0 || std::fabs(r) < 1e-6)
        return std::numbers::pi;
    // Half the chord over the radius is the sine of half the angle: chord 1 on radius 1 gives 2
    // asin(0.5) = pi / 3. The cap at 1 turns a chord longer than the diameter into a half circle
    // instead of NaN.
    return 2.0 * std::asin(std::min(chord / (2.0 * r), 1.0));
}

double angleTo(const KoGePoint3d& p, const KoGePoint3d& q)
{
    return fixAngle(tarn_atan2(q.y - p.y, q.x - p.x));
}

double userToLocalAngle(const KoGeVector3d& normal, const KoGeVector3d& v)
{
    const KoGeVector3d local = KoGeMatrix3d::worldToPlane(normal) * v;
    return fixAngle(tarn_atan2(local.y, local.x));
}

bool inAngRange(double a, double start, double end)
{
    start = fixAngle(start);
    end = kodb::raiseToAtLeast(fixAngle(end), start);
    a = kodb::raiseToAtLeast(fixAngle(a), start);
    // The signs agree when the angle lies past the start and short of the end. From 270 to 90
    // degrees the end becomes 450; an angle of 0 becomes 360 and is inside, 180 becomes 540 and is
    // not.
    return fuzzySignEq(a, start) == fuzzySignEq(end, a);
}

void getAngles(const KoGePoint3d& center, KoGePoint3d& p1, KoGePoint3d& p2, const KoGePoint3d& p3, double& a1,
               double& a2)
{
    a1 = angleTo(center, p1);
    a2 = angleTo(center, p2);
    const double a3 = angleTo(center, p3);
    // Going counterclockwise from a1 over a3 to a2 takes more than a turn only if p3 is off that
    // arc. With a1 = 0, a2 = 90 and a3 = 180 degrees the sum is 180 + 270 = 450, so the ends swap,
    // and the points with them to stay paired.
    if (fixAngle(a2 - a3) + fixAngle(a3 - a1) > turn) {
        std::swap(a1, a2);
        std::swap(p1, p2);
    }
}

void sortBreaks(KoGeDoubleArray& angles, double start, double end)
{
    if (angles.isEmpty())
        return;
    kodb::sortAnglesAlongArc(angles.asArrayPtr(), angles.length(), start, end);
}

void bumpDimLinePnt(double a0, double a1, double r, const KoGePoint3d& p, const KoGePoint3d& center, KoGePoint3d& out)
{
    a1 = kodb::raiseToAtLeast(a1, a0);
    const double sweep = a1 - a0;
    const KoGePoint3d q1 = convertTo(center, a0 + sweep / 3.0, r);
    const KoGePoint3d q2 = convertTo(center, a0 + 2.0 * sweep / 3.0, r);
    const double d1 = distsq(p.x, p.y, q1.x, q1.y), d2 = distsq(p.x, p.y, q2.x, q2.y);
    // Takes whichever third point is farther from p; distances that are nearly equal settle on the
    // first, so rounding cannot flip the choice.
    out = d1 < d2 && !kodb::isRelativelyEqual(d1, d2) ? q2 : q1;
}

void computeArcPoint(KoGePoint3d& p, const KoGePoint3d& center, const KoGePoint3d& ref)
{
    const double dx = p.x - center.x, dy = p.y - center.y;
    const double length = std::hypot(dx, dy);
    // A point on the center has no direction to move along and stays where it is. Otherwise (3, 4)
    // about the origin, with ref at (10, 0), moves to (6, 8).
    if (length == 0.0)
        return;
    const double radius = std::hypot(ref.x - center.x, ref.y - center.y);
    p.x = center.x + dx / length * radius;
    p.y = center.y + dy / length * radius;
}

void rSwap(double& a, double& b)
{
    std::swap(a, b);
}

} // namespace ShareDB
