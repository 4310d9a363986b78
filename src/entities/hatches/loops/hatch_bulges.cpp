// Bulged segments as circular arcs, for the boundary builders and their callers.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/hatches/hatch_bulges.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Turns a polyline segment given by two points and a bulge into a circular arc. Both forms of
// getArcDataFromBulge take centre, radius and raw end angles from arcOfBulge and differ in how
// they express a clockwise arc; makeArcFromBulge builds a database arc on the form with the
// `normalized` switch.
constexpr double kTurn = 2.0 * std::numbers::pi;

// Angles are in radians, `start` at p1 and `end` at p2 whatever the bulge's sign, so `end` may be
// the smaller.
struct BulgeArc
{
    KoGePoint2d center;
    double radius = 0.0;
    double start = 0.0;
    double end = 0.0;
};

// The centre lies on the chord's perpendicular bisector, k half-chords away from the chord.
BulgeArc arcOfBulge(const KoGePoint2d& p1, const KoGePoint2d& p2, double bulge)
{
    // From (0,0) to (2,0) with bulge 0.5, k is 0.75, the centre (1, 0.75) and the radius 1.25.
    // Beyond a bulge of 1, k turns negative and the centre changes sides.
    const double k = (1.0 / bulge - bulge) / 2.0;
    BulgeArc arc;
    arc.center.set((p1.x + p2.x - (p2.y - p1.y) * k) / 2.0, ((p2.x - p1.x) * k + p1.y + p2.y) / 2.0);
    arc.radius = arc.center.distanceTo(p1);
    arc.start = kodb::normalizedAngle(std::atan2(p1.y - arc.center.y, p1.x - arc.center.x));
    arc.end = kodb::normalizedAngle(std::atan2(p2.y - arc.center.y, p2.x - arc.center.x));
    return arc;
}

} // namespace

Tarn::ErrorStatus getArcDataFromBulge(const KoGePoint2d& p1, const KoGePoint2d& p2, double bulge, bool normalized,
                                      KoGePoint2d& center, double& radius, double& startAngle, double& endAngle,
                                      bool& isClockwise)
{
    // A straight segment has no centre; the outputs stay untouched.
    if (bulge == 0.0)
        return Tarn::eInvalidInput;
    BulgeArc arc = arcOfBulge(p1, p2, bulge);
    const bool clockwise = bulge < 0.0;
    if (normalized) {
        // Clockwise angles are mirrored so that they grow from p1 to p2: bulge -1 from (0,0) to
        // (2,0) gives pi to 2 pi. They hold only together with `isClockwise`.
        if (clockwise) {
            arc.start = kTurn - arc.start;
            arc.end = kTurn - arc.end;
        }
        if (arc.start > arc.end)
            arc.end += kTurn;
        isClockwise = clockwise;
    } else {
        // Swapped ends describe the same arc counter-clockwise, from p2 to p1, so the flag is
        // false.
        if (clockwise)
            std::swap(arc.start, arc.end);
        isClockwise = false;
    }
    center = arc.center;
    radius = arc.radius;
    startAngle = arc.start;
    endAngle = arc.end;
    return Tarn::eOk;
}

Tarn::ErrorStatus getArcDataFromBulge(KoGePoint2d p1, KoGePoint2d p2, double bulge, KoGePoint2d& center, double& radius,
                                      double& startAngle, double& endAngle, bool& isClockwise)
{
    BulgeArc arc = arcOfBulge(p1, p2, bulge);
    isClockwise = bulge < 0.0;
    if (isClockwise) {
        arc.start = kTurn - arc.start;
        arc.end = kTurn - arc.end;
    }
    while (arc.end < arc.start)
        arc.end += kTurn;
    center = arc.center;
    radius = arc.radius;
    startAngle = arc.start;
    endAngle = arc.end;
    return Tarn::eOk;
}

KoDbArc* makeArcFromBulge(const KoGeVector3d& normal, double elevation, const KoGePoint2d& p1, const KoGePoint2d& p2,
                          double bulge)
{
    KoGePoint2d center;
    double radius = 0.0, start = 0.0, end = 0.0;
    bool clockwise = false;
    // The arc gets no direction flag, hence the unmirrored form.
    if (getArcDataFromBulge(p1, p2, bulge, false, center, radius, start, end, clockwise) != Tarn::eOk)
        return nullptr;
    const KoGePoint3d world = KoGeMatrix3d::planeToWorld(normal) * KoGePoint3d(center.x, center.y, elevation);
    // The caller owns the new arc.
    return new KoDbArc(world, normal, radius, start, end);
}

void deleteDbVoidPtrArrayContents(KoArray<KoGeCurve2d*>& curves)
{
    for (int i = 0; i < curves.length(); ++i) {
        delete curves[i];
        // The array keeps its length, so its entries must not dangle.
        curves[i] = nullptr;
    }
}
