// Finding picked points on a multiline: which segment and element they lie on, and how far along.

#include <kodb/geometry/linear/context.h>

#include "entities/multilines/mline_imp.h"
#include "entities/multilines/mline_positions.h"

namespace {

// The distance along a to b of a point on the segment, or a negative value when it lies off it.
double alongSegment(const KoGePoint3d& point, const KoGePoint3d& a, const KoGePoint3d& b)
{
    const KoGeVector3d along = b - a;
    const double length = along.length();
    // A segment no longer than the tolerance has no usable direction, and dividing by its length
    // would be meaningless.
    if (length <= KoGeContext::gTol.equalPoint())
        return -1.0;
    // Projecting gives a distance, not a fraction: from (0,0) to (10,0), the point (4,0) yields 40
    // / 10 = 4.
    const double t = (point - a).dotProduct(along) / length;
    if (t < -KoGeContext::gTol.equalPoint() || t > length + KoGeContext::gTol.equalPoint())
        return -1.0;
    const KoGePoint3d foot = a + along * (t / length);
    // Raising a slightly negative t to zero matters because callers read a negative value as a
    // miss.
    return foot.distanceTo(point) <= KoGeContext::gTol.equalPoint() ? std::max(t, 0.0) : -1.0;
}

// Whether the point lies on the line through a along the direction; t is its signed distance along it.
bool onLine(const KoGePoint3d& point, const KoGePoint3d& a, const KoGeVector3d& direction, double& t)
{
    if (direction.isZeroLength())
        return false;
    const KoGeVector3d unit = direction.normal();
    t = (point - a).dotProduct(unit);
    return (a + unit * t).distanceTo(point) <= KoGeContext::gTol.equalPoint();
}

} // namespace

namespace kodb {

// Searches in a fixed order: element segments, then their extensions beyond the ends, then the
// path. Segments and elements run from last to first, so where several match, the highest numbered
// wins. On failure position is not written.
Tarn::ErrorStatus locatePoint(const KoDbImpMline& mline, const KoGePoint3d& point, bool withCaps, bool withPath,
                              MlinePosition& position)
{
    const int n = mline.numVertices();
    const int m = mline.numLists();
    // A closed multiline has one more segment, from the last vertex back to the first: with four
    // vertices, segments 0 to 3 instead of 0 to 2.
    const int lastSegment = mline.closed() ? n - 1 : n - 2;
    for (int s = lastSegment; s >= 0; --s) {
        const int next = (s + 1) % n;
        for (int e = m - 1; e >= 0; --e) {
            const KoGePoint3d a = mline.elementPoint(s, e, 0);
            const KoGePoint3d b = mline.elementPoint(next, e, 0);
            if (point == a) {
                position = {s, e, 0.0};
                return Tarn::eOk;
            }
            if (a == b)
                break;
            // A joint belongs to the segment that starts there, at distance 0. This matters for
            // the closing segment, which is tried before segment 0.
            if (point == b)
                continue;
            const double t = alongSegment(point, a, b);
            if (t >= 0.0) {
                position = {s, e, t};
                return Tarn::eOk;
            }
        }
    }
    if (withCaps && n >= 2) {
        for (int e = m - 1; e >= 0; --e) {
            double t = 0.0;
            // Here t is signed: -2 means 2 before the first vertex. Past the far end it is
            // positive and counted from vertex n - 1, which is then given as the segment.
            if (onLine(point, mline.elementPoint(0, e, 0), mline.vertices[0].direction, t) && t < 0.0) {
                position = {0, e, t};
                return Tarn::eOk;
            }
            if (!mline.closed() && onLine(point, mline.elementPoint(n - 1, e, 0), mline.vertices[n - 1].direction, t) &&
                t > 0.0) {
                position = {n - 1, e, t};
                return Tarn::eOk;
            }
        }
    }
    if (withPath) {
        for (int s = lastSegment; s >= 0; --s) {
            const double t = alongSegment(point, mline.vertices[s].point, mline.vertices[(s + 1) % n].point);
            if (t >= 0.0) {
                // Element -1 marks a hit on the path rather than on an element.
                position = {s, -1, t};
                return Tarn::eOk;
            }
        }
    }
    return Tarn::eInvalidInput;
}

} // namespace kodb

int KoDbMline::element(const KoGePoint3d& point) const
{
    assertReadEnabled();
    kodb::MlinePosition position;
    // The path is left out of the search, so -1 from this method can only mean that no element was
    // found.
    if (kodb::locatePoint(*mlineImp(), point, true, false, position) != Tarn::eOk)
        return -1;
    return position.element;
}
