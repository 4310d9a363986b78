// The offset of a lightweight polyline, through the geometry library's trimmed offset of its segments.

#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_preferences.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

bool appendPiece(const KoDbImpPolyline& p, const KoGePoint2d& from, const KoGePoint2d& to, double bulge,
                 KoGeCurve3dArray& pieces)
{
    if (from.isEqualTo(to))
        return false;
    if (kodb::polylines::isZeroBulge(bulge)) {
        pieces.append(new KoGeLineSeg3d(p.toWorld(from), p.toWorld(to)));
        return true;
    }
    auto arc = std::make_unique<KoGeCircArc3d>();
    if (kodbMakeArc(KoGePoint3d(from.x, from.y, p.elevationValue()), KoGePoint3d(to.x, to.y, p.elevationValue()), bulge,
                    p.normalValue(), *arc) != Tarn::eOk)
        return false;
    pieces.append(arc.release());
    return true;
}

// The segments in world coordinates, coincident ones left out; null when there are none. A closed outline starts
// and ends in the middle of its first segment, where the offset's two ends meet smoothly.
std::unique_ptr<KoGeCompositeCurve3d> compositeOf(const KoDbImpPolyline& p, std::vector<unsigned int>& sources)
{
    KoGeCurve3dArray pieces;
    const auto append = [&](unsigned int source, const KoGePoint2d& from, const KoGePoint2d& to, double bulge) {
        if (appendPiece(p, from, to, bulge, pieces))
            sources.push_back(source);
    };
    const unsigned int count = p.segmentCount();
    unsigned int first = 0;
    while (first < count && p.segType(first) != KoDbPolyline::kLineSegment &&
           p.segType(first) != KoDbPolyline::kArcSegment)
        ++first;
    if (first == count)
        return nullptr;
    const bool splitFirst = p.closed();
    KoGePoint2d middle;
    double halfBulge = 0.0;
    if (splitFirst) {
        const KoGeVector2d at =
            kodb::polylines::evaluateSegment(p.points[first], p.points[p.nextIndex(first)], p.bulgeAt(first), 0.5, 0);
        middle = KoGePoint2d(at.x, at.y);
        halfBulge = std::tan(std::atan(p.bulgeAt(first)) / 2.0);
        append(first, middle, p.points[p.nextIndex(first)], halfBulge);
    }
    for (unsigned int k = splitFirst ? 1 : 0; k < count; ++k) {
        const unsigned int i = (first + k) % count;
        const KoDbPolyline::SegType kind = p.segType(i);
        if (kind == KoDbPolyline::kLineSegment || kind == KoDbPolyline::kArcSegment)
            append(i, p.points[i], p.points[p.nextIndex(i)], p.bulgeAt(i));
    }
    if (splitFirst)
        append(first, p.points[first], middle, halfBulge);
    if (pieces.isEmpty())
        return nullptr;
    return std::make_unique<KoGeCompositeCurve3d>(pieces);
}

// The trimmed offset may leave vertices on a straight run, and straight stretches that run out and back where a
// narrow part closed up; both go, and so do repeated vertices. Arcs are kept as they are.
void dropStraightRuns(KoDbImpPolyline& p)
{
    bool changed = true;
    while (changed && p.numVerts() > 2) {
        changed = false;
        const unsigned int n = p.numVerts();
        for (unsigned int i = 0; i < n; ++i) {
            if (!p.closed() && (i == 0 || i + 1 == n))
                continue;
            const unsigned int before = (i + n - 1) % n;
            const unsigned int after = (i + 1) % n;
            const KoGePoint2d& a = p.points[before];
            const KoGePoint2d& b = p.points[i];
            const KoGePoint2d& c = p.points[after];
            const bool repeated = a.isEqualTo(b);
            const bool straight = kodb::polylines::isZeroBulge(p.bulgeAt(before)) &&
                                  kodb::polylines::isZeroBulge(p.bulgeAt(i)) &&
                                  std::fabs((b - a).crossProduct(c - a)) < 1e-9 * std::max(1.0, (c - a).length());
            if (repeated || straight) {
                if (repeated)
                    (void)p.storeBulge(before, p.bulgeAt(i));
                p.removeVertex(i);
                changed = true;
                break;
            }
        }
    }
}

} // namespace

Tarn::ErrorStatus KoDbImpPolyline::getGeCurve(KoGeCurve3d*& curve) const
{
    curve = nullptr;
    KoGeCurve3dArray pieces;
    for (unsigned int i = 0; i < segmentCount(); ++i) {
        const KoDbPolyline::SegType kind = segType(i);
        if (kind == KoDbPolyline::kLineSegment || kind == KoDbPolyline::kArcSegment)
            (void)appendPiece(*this, points[i], points[nextIndex(i)], bulgeAt(i), pieces);
    }
    if (pieces.isEmpty())
        return Tarn::eInvalidInput;
    curve = new KoGeCompositeCurve3d(pieces);
    return Tarn::eOk;
}

namespace {

// A closed offset starts where the offset of the earliest source segment begins, as the source does.
void startAtEarliestSource(KoDbImpPolyline& p, const KoGeCompositeCurve3d& pieces,
                           const std::vector<unsigned int>& sources)
{
    const unsigned int n = p.numVerts();
    if (n < 2 || static_cast<unsigned int>(pieces.numCurves()) != n)
        return;
    const auto sourceOf = [&](unsigned int k) {
        const int index = pieces.getSourceIndex(static_cast<int>(k));
        return index < 0 || static_cast<std::size_t>(index) >= sources.size()
                   ? std::numeric_limits<unsigned int>::max()
                   : sources[static_cast<std::size_t>(index)];
    };
    unsigned int start = 0;
    unsigned int earliest = std::numeric_limits<unsigned int>::max();
    for (unsigned int k = 0; k < n; ++k) {
        const unsigned int source = sourceOf(k);
        if (source < earliest && source != sourceOf((k + n - 1) % n)) {
            earliest = source;
            start = k;
        }
    }
    if (start == 0)
        return;
    std::rotate(p.points.begin(), p.points.begin() + start, p.points.end());
    if (p.bulges.size() == n)
        std::rotate(p.bulges.begin(), p.bulges.begin() + start, p.bulges.end());
    if (p.widths.size() == n)
        std::rotate(p.widths.begin(), p.widths.begin() + start, p.widths.end());
}

// The host's gap preference says how the gaps at outer corners close: 1 or 11 by an arc, 2 or 12 by a straight
// segment, anything else by prolonging the two pieces.
KoGe::OffsetCrvExtType gapExtension()
{
    switch (kodbHostPreferences()->offsetGapType) {
    case 1:
    case 11: return KoGe::kFillet;
    case 2:
    case 12: return KoGe::kChamfer;
    default: return KoGe::kExtend;
    }
}

} // namespace

// A small outline far from the origin is offset near it and moved back, so that its coordinates keep their
// precision. Per-vertex widths go with the segments that come of each source segment.
Tarn::ErrorStatus kodb::polylines::offsetLightweight(const KoDbPolyline& source, double offsetDist,
                                                     KoDbVoidPtrArray& offsetCurves, bool hostGap)
{
    const KoDbImpPolyline* p = static_cast<const KoDbImpPolyline*>(source.imp());
    std::vector<unsigned int> sources;
    const std::unique_ptr<KoGeCompositeCurve3d> composite = compositeOf(*p, sources);
    if (!composite)
        return Tarn::eDegenerateGeometry;
    const KoGeVector3d normal = p->normalValue();
    KoGeVector3d shift;
    KoDbExtents extents;
    if (source.getGeomExtents(extents) == Tarn::eOk) {
        const KoGePoint3d low = extents.minPoint();
        const KoGePoint3d high = extents.maxPoint();
        const double farthest = std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(low.z), std::fabs(high.x),
                                          std::fabs(high.y), std::fabs(high.z)});
        if (farthest > 10000.0 && low.distanceTo(high) < 10000.0) {
            const KoGePoint3d centre = low + (high - low) / 2.0;
            const KoGePoint3d onPlane = p->toWorld(KoGePoint2d::kOrigin);
            shift = (centre - normal * (centre - onPlane).dotProduct(normal)).asVector();
            (void)composite->transformBy(KoGeMatrix3d::translation(-shift));
        }
    }
    KoGeCurve3dArray results;
    const Tarn::ErrorStatus status = composite->getTrimmedOffset(
        -offsetDist, normal, results, hostGap ? gapExtension() : KoGe::kFillet, KoGeContext::gTol);
    // Whatever the geometry made is handed out or freed here.
    std::vector<std::unique_ptr<KoGeCurve3d>> owned;
    for (int i = 0; i < results.length(); ++i)
        owned.emplace_back(results[i]);
    if (status == Tarn::eGeneralModelingFailure && owned.empty())
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    const bool vertexWidths = (p->flags & KoDbImpPolyline::kHasWidths) != 0;
    for (const std::unique_ptr<KoGeCurve3d>& curve : owned) {
        if (!shift.isZeroLength())
            (void)curve->transformBy(KoGeMatrix3d::translation(shift));
        KoDbCurve* made = nullptr;
        if (const Tarn::ErrorStatus converted =
                kodbConvertGelibCurveToKoDbCurve(*curve, made, &normal, KoGeContext::gTol);
            converted != Tarn::eOk)
            return converted;
        std::unique_ptr<KoDbCurve> result(made);
        if (const Tarn::ErrorStatus copied = result->setPropertiesFrom(&source); copied != Tarn::eOk)
            return copied;
        if (auto* polyline = KoDbPolyline::cast(result.get())) {
            auto* made = static_cast<KoDbImpPolyline*>(polyline->imp());
            // The offset of a closed outline is closed, also where the geometry leaves its ends apart along the
            // first segment.
            if (p->closed())
                made->setFlag(KoDbImpPolyline::kClosed, true);
            const auto* pieces = curve->type() == KoGe::kCompositeCrv3d
                                     ? static_cast<const KoGeCompositeCurve3d*>(curve.get())
                                     : nullptr;
            if (vertexWidths && pieces) {
                const unsigned int segments = std::min(made->segmentCount(), made->numVerts());
                for (unsigned int k = 0; k < segments; ++k) {
                    const int index = pieces->getSourceIndex(static_cast<int>(k));
                    if (index < 0 || static_cast<std::size_t>(index) >= sources.size())
                        continue;
                    const KoDbPlineWidths w = p->widthsAt(sources[static_cast<std::size_t>(index)]);
                    if (w.start == 0.0 && w.end == 0.0)
                        continue;
                    (void)made->storeWidths(k, w.start, w.end);
                    if (!made->closed() && k + 2 == made->numVerts())
                        (void)made->storeWidths(k + 1, w.end, w.end);
                }
            }
            if (made->closed() && pieces)
                startAtEarliestSource(*made, *pieces, sources);
            dropStraightRuns(*made);
            polyline->setPlinegen(source.hasPlinegen());
            (void)polyline->setThickness(source.thickness());
            double width = 0.0;
            if (source.getConstantWidth(width) == Tarn::eOk)
                (void)polyline->setConstantWidth(width);
            (void)polyline->minimizeMemory();
        }
        offsetCurves.append(result.release());
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    return kodb::polylines::offsetLightweight(*this, offsetDist, offsetCurves, true);
}
