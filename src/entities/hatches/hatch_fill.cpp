// The scan-line fill of hatch loops.

#include <kodb/entities/hatches/hatch.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/linear/interval.h>

#include "entities/hatches/hatch_fill.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Bands are split further so that a gradient's colours follow its run.
constexpr int kGradientSteps = 32;
constexpr double kPi = 3.141592653589793;

struct Edge
{
    KoGePoint2d a;
    KoGePoint2d b;
    double xAt(double y) const { return a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); }
};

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
                const int count = std::max(1, static_cast<int>(std::ceil(circleSegments * sweep / (2.0 * kPi))));
                curve->getSamplePoints(count + 1, points);
            } else {
                curve->getSamplePoints(range.lowerBound(), range.upperBound(), deviation, points, params);
            }
            for (int i = 0; i < points.length(); ++i)
                if (polygon.empty() || !polygon.back().isEqualTo(points[i]))
                    polygon.push_back(points[i]);
        }
        if (polygon.size() >= 2 && polygon.front().isEqualTo(polygon.back()))
            polygon.pop_back();
        if (polygon.size() >= 3)
            polygons.push_back(std::move(polygon));
    }
    return polygons;
}

FillMesh fillMesh(const KoDbImpHatch& hatch, double deviation)
{
    FillMesh mesh;
    KoGePoint2d min, max;
    if (!hatch.extents2d(min, max)) {
        mesh.failed = true;
        return mesh;
    }
    const double size = (max - min).length();
    if (deviation <= 0.0)
        deviation = size * 1e-3;
    const auto polygons = fillPolygons(hatch, deviation);
    if (polygons.empty()) {
        mesh.failed = true;
        return mesh;
    }
    std::vector<Edge> edges;
    std::vector<double> heights;
    mesh.boxMin = polygons.front().front();
    mesh.boxMax = mesh.boxMin;
    for (const auto& polygon : polygons)
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const KoGePoint2d& a = polygon[i];
            const KoGePoint2d& b = polygon[(i + 1) % polygon.size()];
            if (a.y != b.y)
                edges.push_back({a, b});
            heights.push_back(a.y);
            mesh.boxMin.set(std::min(mesh.boxMin.x, a.x), std::min(mesh.boxMin.y, a.y));
            mesh.boxMax.set(std::max(mesh.boxMax.x, a.x), std::max(mesh.boxMax.y, a.y));
        }
    const bool gradient = hatch.objectType == KoDbHatch::kGradientObject;
    if (gradient)
        for (int i = 1; i < kGradientSteps; ++i)
            heights.push_back(mesh.boxMin.y + (mesh.boxMax.y - mesh.boxMin.y) * i / kGradientSteps);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    const double stepX = (mesh.boxMax.x - mesh.boxMin.x) / kGradientSteps;
    const auto addQuad = [&mesh](const KoGePoint2d& p0, const KoGePoint2d& p1, const KoGePoint2d& p2,
                                 const KoGePoint2d& p3) {
        const auto first = static_cast<std::int32_t>(mesh.points.size());
        mesh.points.insert(mesh.points.end(), {p0, p1, p2, p3});
        mesh.faces.insert(mesh.faces.end(), {4, first, first + 1, first + 2, first + 3});
        mesh.area += 0.5 * std::fabs((p2.x - p0.x) * (p3.y - p1.y) - (p3.x - p1.x) * (p2.y - p0.y));
    };
    std::vector<std::pair<double, const Edge*>> crossing;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        const double y0 = heights[h];
        const double y1 = heights[h + 1];
        const double ym = (y0 + y1) / 2.0;
        crossing.clear();
        for (const Edge& e : edges)
            if (std::min(e.a.y, e.b.y) < ym && std::max(e.a.y, e.b.y) > ym)
                crossing.emplace_back(e.xAt(ym), &e);
        std::sort(crossing.begin(), crossing.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        for (std::size_t k = 0; k + 1 < crossing.size(); k += 2) {
            const Edge& left = *crossing[k].second;
            const Edge& right = *crossing[k + 1].second;
            const double l0 = left.xAt(y0), l1 = left.xAt(y1), r0 = right.xAt(y0), r1 = right.xAt(y1);
            int pieces = 1;
            if (gradient && stepX > 0.0)
                pieces = std::clamp(static_cast<int>(std::ceil(std::max(r0 - l0, r1 - l1) / stepX)), 1, kGradientSteps);
            for (int p = 0; p < pieces; ++p) {
                const double f0 = double(p) / pieces;
                const double f1 = double(p + 1) / pieces;
                addQuad({l0 + (r0 - l0) * f0, y0}, {l0 + (r0 - l0) * f1, y0}, {l1 + (r1 - l1) * f1, y1},
                        {l1 + (r1 - l1) * f0, y1});
            }
        }
    }
    return mesh;
}

} // namespace kodb
