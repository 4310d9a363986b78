// The offset of a lightweight polyline, through the geometry library's trimmed offset of its segments.

#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/linear/context.h>

#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"

#include <algorithm>
#include <cmath>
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
std::unique_ptr<KoGeCompositeCurve3d> compositeOf(const KoDbImpPolyline& p)
{
    KoGeCurve3dArray pieces;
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
        (void)appendPiece(p, middle, p.points[p.nextIndex(first)], halfBulge, pieces);
    }
    for (unsigned int k = splitFirst ? 1 : 0; k < count; ++k) {
        const unsigned int i = (first + k) % count;
        const KoDbPolyline::SegType kind = p.segType(i);
        if (kind == KoDbPolyline::kLineSegment || kind == KoDbPolyline::kArcSegment)
            (void)appendPiece(p, p.points[i], p.points[p.nextIndex(i)], p.bulgeAt(i), pieces);
    }
    if (splitFirst)
        (void)appendPiece(p, p.points[first], middle, halfBulge, pieces);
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

Tarn::ErrorStatus KoDbPolyline::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpPolyline* p = plineImp();
    const std::unique_ptr<KoGeCompositeCurve3d> source = compositeOf(*p);
    if (!source)
        return Tarn::eDegenerateGeometry;
    KoGeCurve3dArray results;
    const Tarn::ErrorStatus status =
        source->getTrimmedOffset(-offsetDist, p->normalValue(), results, KoGe::kExtend, KoGeContext::gTol);
    // Whatever the geometry made is handed out or freed here.
    std::vector<std::unique_ptr<KoGeCurve3d>> owned;
    for (int i = 0; i < results.length(); ++i)
        owned.emplace_back(results[i]);
    if (status == Tarn::eGeneralModelingFailure && owned.empty())
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    const KoGeVector3d normal = p->normalValue();
    for (const std::unique_ptr<KoGeCurve3d>& curve : owned) {
        KoDbCurve* made = nullptr;
        if (const Tarn::ErrorStatus converted =
                kodbConvertGelibCurveToKoDbCurve(*curve, made, &normal, KoGeContext::gTol);
            converted != Tarn::eOk)
            return converted;
        std::unique_ptr<KoDbCurve> result(made);
        if (const Tarn::ErrorStatus copied = result->setPropertiesFrom(this); copied != Tarn::eOk)
            return copied;
        if (auto* polyline = KoDbPolyline::cast(result.get())) {
            auto* made = static_cast<KoDbImpPolyline*>(polyline->imp());
            // The offset of a closed outline is closed, also where the geometry leaves its ends apart along the
            // first segment.
            if (p->closed())
                made->setFlag(KoDbImpPolyline::kClosed, true);
            dropStraightRuns(*made);
            polyline->setPlinegen(hasPlinegen());
            (void)polyline->setThickness(thickness());
            double width = 0.0;
            if (getConstantWidth(width) == Tarn::eOk)
                (void)polyline->setConstantWidth(width);
            (void)polyline->minimizeMemory();
        }
        offsetCurves.append(result.release());
    }
    return Tarn::eOk;
}
