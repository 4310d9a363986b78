// The faces that the loops of a filled hatch bound, and the box a gradient is laid over.

#include <kodb/database/core/globals.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/linear/interval.h>

#include "entities/hatches/fill/hatch_fill.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.141592653589793;
// A loop of more points than this is thinned relative to its own size.
constexpr int kDenseLoop = 7500;
constexpr double kSinglePrecisionHalfRoot = 0.70710677;

bool isClosedCurve(const KoGeCurve2d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    KoGePoint2d start, end;
    return curve.hasStartPoint(start) && curve.hasEndPoint(end) && start.isEqualTo(end) &&
           range.upperBound() - range.lowerBound() > kPi;
}

// The samples of a curve from its start to its end within the deviation; a circular arc in `circleSegments` pieces
// a full turn when asked. False when the samples came out short for want of memory: the sampler says so only by
// giving fewer points than it asked for, or than it has parameters.
bool sample(const KoGeCurve2d& curve, double deviation, int circleSegments, KoGePoint2dArray& points)
{
    KoGeInterval range;
    curve.getInterval(range);
    if (circleSegments > 0 && curve.type() == KoGe::kCircArc2d) {
        const double sweep = range.upperBound() - range.lowerBound();
        const int count = std::max(1, static_cast<int>(std::ceil(circleSegments * sweep / (2.0 * kPi))));
        curve.getSamplePoints(count + 1, points);
        return points.length() == count + 1;
    }
    KoGeDoubleArray params;
    curve.getSamplePoints(range.lowerBound(), range.upperBound(), deviation, points, params);
    return points.length() == params.length();
}

// False when a point finds no room.
bool appendAll(KoGePoint2dArray& to, const KoGePoint2dArray& from, bool dropLast)
{
    const int n = dropLast ? from.length() - 1 : from.length();
    for (int i = 0; i < n; ++i)
        if (to.append(from[i]) < 0)
            return false;
    return true;
}

// Drops the points of [first, end) that lie closer than the threshold to the point kept before them; false, the
// points as they were, when the points kept find no room.
bool thin(KoGePoint2dArray& points, int first)
{
    const int count = points.length() - first;
    if (count <= 0)
        return true;
    double threshold = 1e-20;
    if (count - 1 >= kDenseLoop) {
        KoGePoint2d lo = points[first], hi = points[first];
        for (int i = first; i < points.length(); ++i) {
            lo.set(std::min(lo.x, points[i].x), std::min(lo.y, points[i].y));
            hi.set(std::max(hi.x, points[i].x), std::max(hi.y, points[i].y));
        }
        const double diagonal = (hi - lo).length() / 3000.0;
        threshold = diagonal * diagonal;
    }
    KoGePoint2dArray kept;
    for (int i = first; i < points.length(); ++i)
        if ((kept.isEmpty() || (points[i] - kept.last()).lengthSqrd() >= threshold) && kept.append(points[i]) < 0)
            return false;
    // The points kept are no more than those they replace: the room is there.
    points.setLogicalLength(first);
    for (int i = 0; i < kept.length(); ++i)
        (void)points.append(kept[i]);
    return true;
}

} // namespace

namespace kodb {

Tarn::ErrorStatus makeHatchFaces(const std::vector<LoopView>& loops, double deviation, int circleSegments,
                                 bool annoAllVisible, KoGePoint2dArray& points, KoArray<std::int32_t>& faces,
                                 KoArray<std::int32_t>& rectangles, KoDbGlobals* globals)
{
    const auto interrupted = [globals] { return globals && globals->latchInterrupt() != 0; };
    points.setLogicalLength(0);
    faces.setLogicalLength(0);
    rectangles.setLogicalLength(0);
    if (loops.empty())
        return Tarn::eInvalidInput;
    int faceNumber = 0;
    for (const LoopView& loop : loops) {
        const std::int32_t type = loop.type;
        // A loop whose boundary object lacks the scale shows only where all annotative objects do.
        if ((type & KoDbHatch::kDoesNotSupportScale) != 0 && !annoAllVisible &&
            (type & KoDbHatch::kForceAnnoAllVisible) == 0)
            continue;
        if ((type & (KoDbHatch::kTextbox | KoDbHatch::kTextIsland)) == (KoDbHatch::kTextbox | KoDbHatch::kTextIsland))
            continue;
        if ((type & KoDbHatch::kNotClosed) != 0 && (type & (KoDbHatch::kDerived | KoDbHatch::kTextbox)) == 0)
            continue;
        if ((type & KoDbHatch::kDuplicate) != 0)
            continue;
        const int first = points.length();
        bool rectangle = false;
        KoGePoint2dArray hole;
        if (loop.edges && !loop.polyline) {
            const KoHatchEdgeList& edges = *loop.edges;
            const int n = edges.numEdges();
            if ((type & KoDbHatch::kTextbox) != 0 && n == 4 && edges.kinds[0] == KoDbHatch::kLine) {
                rectangle = true;
                for (int i = 0; i < 4; ++i) {
                    KoGePoint2d start;
                    if (edges.edges[i] && edges.edges[i]->hasStartPoint(start) && points.append(start) < 0)
                        return Tarn::eOutOfMemory;
                }
            } else {
                int holeEdge = -1;
                if (n >= 2)
                    for (int i = 0; i < n; ++i)
                        if (edges.edges[i] && isClosedCurve(*edges.edges[i]))
                            holeEdge = i;
                for (int i = 0; i < n; ++i) {
                    const KoGeCurve2d* edge = edges.edges[i];
                    if (!edge)
                        continue;
                    KoGePoint2dArray samples;
                    // A point without room would leave its face a vertex short.
                    bool room = true;
                    if (i == holeEdge) {
                        room =
                            sample(*edge, deviation, circleSegments, samples) &&
                            appendAll(hole, samples, samples.length() > 1 && samples.first().isEqualTo(samples.last()));
                    } else if (edges.kinds[i] == KoDbHatch::kLine) {
                        KoGePoint2d start;
                        room = !edge->hasStartPoint(start) || points.append(start) >= 0;
                    } else {
                        room = sample(*edge, deviation, circleSegments, samples) &&
                               appendAll(points, samples, edges.kinds[i] != KoDbHatch::kCirArc);
                    }
                    if (!room)
                        return Tarn::eOutOfMemory;
                    if (interrupted())
                        return Tarn::eOk;
                }
            }
        } else if (loop.polyline) {
            const KoHatchPolyline& p = *loop.polyline;
            const int n = p.vertices.length();
            for (int i = 0; i < n; ++i) {
                if (!p.closed && i == n - 1)
                    break;
                const KoGePoint2d& a = p.vertices[i];
                const KoGePoint2d& b = p.vertices[(i + 1) % n];
                const double bulge = i < p.bulges.length() ? p.bulges[i] : 0.0;
                KoGeCircArc2d arc;
                bool room = true;
                if (std::fabs(bulge) < 1e-6 || arc.setFromBulge(a, b, bulge) != Tarn::eOk) {
                    room = points.append(a) >= 0;
                } else {
                    KoGePoint2dArray samples;
                    room = sample(arc, deviation, circleSegments, samples) && appendAll(points, samples, false);
                }
                if (!room)
                    return Tarn::eOutOfMemory;
                if (interrupted())
                    return Tarn::eOk;
            }
        }
        if (!thin(points, first))
            return Tarn::eOutOfMemory;
        const int kept = points.length() - first;
        if (kept < 3) {
            points.setLogicalLength(first);
            continue;
        }
        if (interrupted())
            return Tarn::eOk;
        // A face goes in whole or the faces fail for want of memory: a face short of its indices, or indices of
        // points that found no room, would be read past the end of the arrays.
        const int written = faces.length();
        faces.append(kept);
        for (int i = 0; i < kept; ++i)
            faces.append(first + i);
        if (faces.length() != written + kept + 1 || (rectangle && rectangles.append(faceNumber) < 0))
            return Tarn::eOutOfMemory;
        ++faceNumber;
        if (hole.length() > 0) {
            const int start = points.length();
            for (int i = 0; i < hole.length(); ++i)
                points.append(hole[i]);
            const int holeWritten = faces.length();
            faces.append(-hole.length());
            for (int i = 0; i < hole.length(); ++i)
                faces.append(start + i);
            if (points.length() != start + hole.length() || faces.length() != holeWritten + hole.length() + 1)
                return Tarn::eOutOfMemory;
            ++faceNumber;
        }
    }
    return faceNumber > 0 ? Tarn::eOk : Tarn::eAmbiguousOutput;
}

void gradientBox(float cosine, float sine, bool radial, KoGePoint2d& min, KoGePoint2d& max)
{
    const double cx = (min.x + max.x) / 2.0, cy = (min.y + max.y) / 2.0;
    const double givenWidth = max.x - min.x, givenHeight = max.y - min.y;
    KoGePoint2d lo(1e300, 1e300), hi(-1e300, -1e300);
    for (const KoGePoint2d& corner : {min, max, KoGePoint2d(min.x, max.y), KoGePoint2d(max.x, min.y)}) {
        const double dx = corner.x - cx, dy = corner.y - cy;
        const double x = cosine * dx + sine * dy + cx, y = -sine * dx + cosine * dy + cy;
        lo.set(std::min(lo.x, x), std::min(lo.y, y));
        hi.set(std::max(hi.x, x), std::max(hi.y, y));
    }
    double w = hi.x - lo.x, h = hi.y - lo.y;
    const auto about = [&](double width, double height) {
        min.set(cx - width / 2.0, cy - height / 2.0);
        max.set(cx + width / 2.0, cy + height / 2.0);
    };
    if (!radial) {
        if (cosine > -kSinglePrecisionHalfRoot && cosine < kSinglePrecisionHalfRoot)
            about(h, w);
        else
            about(w, h);
        return;
    }
    if (std::fabs(w - h) < 0.001) {
        about(h, w);
        return;
    }
    const bool nearVertical = cosine >= -kSinglePrecisionHalfRoot && cosine <= kSinglePrecisionHalfRoot;
    if ((nearVertical && w <= h) || (!nearVertical && w > h)) {
        // The height becomes the width; the square then takes the given width.
        h = w;
        const double factor = w > 0.0 ? givenWidth / w : 1.0;
        about(w * factor, h * factor);
    } else {
        w = h;
        const double factor = h > 0.0 ? givenHeight / h : 1.0;
        about(w * factor, h * factor);
    }
}

} // namespace kodb
