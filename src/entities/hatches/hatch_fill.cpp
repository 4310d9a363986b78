// The polygons that the loops of a filled hatch bound.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/linear/interval.h>

#include "entities/hatches/hatch_fill.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Turns each loop that the hatch style selects, text boxes aside, into curves, samples them and
// chains the points into one polygon. The edge from the last vertex back to the first stays
// implicit. A loop with too few distinct points gives no polygon, so indices in the result need
// not match loop indices.
constexpr double kPi = 3.141592653589793;

} // namespace

namespace kodb {

std::vector<std::vector<KoGePoint2d>> fillPolygons(const KoDbImpHatch& hatch, double deviation, int circleSegments)
{
    std::vector<std::vector<KoGePoint2d>> polygons;
    for (const LoopView& loop : hatch.loopsForStyle()) {
        if ((loop.type & KoDbHatch::kTextbox) != 0)
            continue;
        std::vector<std::unique_ptr<KoGeCurve2d>> curves;
        appendLoopCurves(loop, curves);
        std::vector<KoGePoint2d> polygon;
        for (const auto& curve : curves) {
            KoGeInterval range;
            curve->getInterval(range);
            KoGePoint2dArray points;
            KoGeDoubleArray params;
            if (circleSegments > 0 && curve->type() == KoGe::kCircArc2d) {
                const double sweep = range.upperBound() - range.lowerBound();
                // Rounded up, so 10 segments a turn over a sweep of pi/2 give 2.5, hence 3
                // segments from 4 sample points.
                const int count = std::max(1, static_cast<int>(std::ceil(circleSegments * sweep / (2.0 * kPi))));
                curve->getSamplePoints(count + 1, points);
            } else {
                curve->getSamplePoints(range.lowerBound(), range.upperBound(), deviation, points, params);
            }
            for (int i = 0; i < points.length(); ++i)
                if (polygon.empty() || !polygon.back().isEqualTo(points[i]))
                    polygon.push_back(points[i]);
        }
        // A square sampled at its corners arrives with five points, the joints already merged;
        // dropping the repeated first leaves four.
        if (polygon.size() >= 2 && polygon.front().isEqualTo(polygon.back()))
            polygon.pop_back();
        if (polygon.size() >= 3)
            polygons.push_back(std::move(polygon));
    }
    return polygons;
}

} // namespace kodb
