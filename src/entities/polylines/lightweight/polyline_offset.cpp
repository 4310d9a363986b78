// The offset of a lightweight polyline, through the geometry library's trimmed offset of its segments.

#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/legacy/bulge_arcs.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_preferences.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "geometry/linear/exact_offset_switch.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The line or arc of a segment, in world coordinates, appended to the pieces: eOk, eDegenerateGeometry for a
// segment that makes none (its two vertices coincide, or its arc cannot be had), or eOutOfMemory when the list has
// no room for it.
Tarn::ErrorStatus appendPiece(const KoDbImpPolyline& p, const KoGePoint2d& from, const KoGePoint2d& to, double bulge,
                              KoGeCurve3dArray& pieces)
{
    if (from.isEqualTo(to))
        return Tarn::eDegenerateGeometry;
    std::unique_ptr<KoGeCurve3d> piece;
    if (kodb::polylines::isZeroBulge(bulge)) {
        piece = std::make_unique<KoGeLineSeg3d>(p.toWorld(from), p.toWorld(to));
    } else {
        auto arc = std::make_unique<KoGeCircArc3d>();
        if (kodbMakeArc(KoGePoint3d(from.x, from.y, p.elevationValue()), KoGePoint3d(to.x, to.y, p.elevationValue()),
                        bulge, p.normalValue(), *arc) != Tarn::eOk)
            return Tarn::eDegenerateGeometry;
        piece = std::move(arc);
    }
    if (pieces.append(piece.get()) < 0)
        return Tarn::eOutOfMemory;
    (void)piece.release();
    return Tarn::eOk;
}

// The curves gathered for a composite, freed unless the composite took them over.
struct GatheredPieces
{
    KoGeCurve3dArray curves;
    GatheredPieces() = default;
    GatheredPieces(const GatheredPieces&) = delete;
    GatheredPieces& operator=(const GatheredPieces&) = delete;
    ~GatheredPieces()
    {
        for (KoGeCurve3d* curve : curves)
            delete curve;
    }
    // A composite that owns the curves from now on.
    std::unique_ptr<KoGeCompositeCurve3d> handOver()
    {
        auto composite = std::make_unique<KoGeCompositeCurve3d>(curves);
        curves.setLogicalLength(0);
        return composite;
    }
};

// The segments in world coordinates, coincident ones left out; null when there are none. A closed outline starts
// and ends in the middle of its first segment, where the offset's two ends meet smoothly. Each piece carries its
// rank along the source as its source index: the first half of a split first segment ranks 0, ahead of the rest.
// `segments` gives the source segment of each rank. eOutOfMemory, with no curve, when a piece finds no room.
Tarn::ErrorStatus compositeOf(const KoDbImpPolyline& p, std::vector<unsigned int>& segments,
                              std::unique_ptr<KoGeCompositeCurve3d>& composite)
{
    GatheredPieces pieces;
    std::vector<int> ranks;
    bool room = true;
    const auto append = [&](int rank, const KoGePoint2d& from, const KoGePoint2d& to, double bulge) {
        if (!room)
            return;
        const Tarn::ErrorStatus status = appendPiece(p, from, to, bulge, pieces.curves);
        if (status == Tarn::eOk)
            ranks.push_back(rank);
        room = status != Tarn::eOutOfMemory;
    };
    const unsigned int count = p.segmentCount();
    unsigned int first = 0;
    while (first < count && p.segType(first) != KoDbPolyline::kLineSegment &&
           p.segType(first) != KoDbPolyline::kArcSegment)
        ++first;
    if (first == count)
        return Tarn::eOk;
    const bool splitFirst = p.closed();
    KoGePoint2d middle;
    double halfBulge = 0.0;
    segments.clear();
    if (splitFirst) {
        const KoGeVector2d at =
            kodb::polylines::evaluateSegment(p.points[first], p.points[p.nextIndex(first)], p.bulgeAt(first), 0.5, 0);
        middle = KoGePoint2d(at.x, at.y);
        halfBulge = std::tan(std::atan(p.bulgeAt(first)) / 2.0);
        segments = {first, first};
        append(1, middle, p.points[p.nextIndex(first)], halfBulge);
    }
    for (unsigned int k = splitFirst ? 1 : 0; k < count; ++k) {
        const unsigned int i = (first + k) % count;
        const KoDbPolyline::SegType kind = p.segType(i);
        if (kind == KoDbPolyline::kLineSegment || kind == KoDbPolyline::kArcSegment) {
            append(static_cast<int>(segments.size()), p.points[i], p.points[p.nextIndex(i)], p.bulgeAt(i));
            segments.push_back(i);
        }
    }
    if (splitFirst)
        append(0, p.points[first], middle, halfBulge);
    if (!room)
        return Tarn::eOutOfMemory;
    if (pieces.curves.isEmpty())
        return Tarn::eOk;
    composite = pieces.handOver();
    for (std::size_t k = 0; k < ranks.size(); ++k)
        composite->setSourceIndex(static_cast<int>(k), ranks[k]);
    return Tarn::eOk;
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
    GatheredPieces pieces;
    for (unsigned int i = 0; i < segmentCount(); ++i) {
        const KoDbPolyline::SegType kind = segType(i);
        if ((kind == KoDbPolyline::kLineSegment || kind == KoDbPolyline::kArcSegment) &&
            appendPiece(*this, points[i], points[nextIndex(i)], bulgeAt(i), pieces.curves) == Tarn::eOutOfMemory)
            return Tarn::eOutOfMemory;
    }
    if (pieces.curves.isEmpty())
        return Tarn::eInvalidInput;
    curve = pieces.handOver().release();
    return Tarn::eOk;
}

namespace {

// Holds a global tolerance for the time of one step and puts the old one back.
class GlobalTolerance
{
public:
    explicit GlobalTolerance(const KoGeTol& tol) : mKept(KoGeContext::gTol) { KoGeContext::gTol = tol; }
    ~GlobalTolerance() { KoGeContext::gTol = mKept; }
    GlobalTolerance(const GlobalTolerance&) = delete;
    GlobalTolerance& operator=(const GlobalTolerance&) = delete;

private:
    KoGeTol mKept;
};

// How the gaps at outer corners close for a gap preference: 1 or 11 by an arc, 2 or 12 by a straight segment,
// anything else by prolonging the two pieces.
KoGe::OffsetCrvExtType gapExtension(std::int16_t preference)
{
    switch (preference) {
    case 1:
    case 11: return KoGe::kFillet;
    case 2:
    case 12: return KoGe::kChamfer;
    default: return KoGe::kExtend;
    }
}

// One offset curve laid out along the source: each piece with the rank of its source piece (-1 for none).
struct OrderedPiece
{
    std::unique_ptr<KoGeCurve3d> curve;
    int rank = -1;
};

// The rank along the source of each piece of an offset curve: the source index that the geometry gives a piece
// names a piece of the source composite, which carries its rank (links added to the source carry none).
int rankOf(const KoGeCompositeCurve3d& result, int piece, const KoGeCompositeCurve3d& source)
{
    const int index = result.getSourceIndex(piece);
    return index < 0 || index >= source.numCurves() ? -1 : source.getSourceIndex(index);
}

KoGeVector3d startTangent(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    KoGePoint3d point;
    KoGeVector3d derivative;
    curve.evaluate(range.lowerBound(), 1, point, &derivative);
    return derivative;
}

// Whether a piece of an offset closes a corner rather than following its source piece: an arc about another
// centre, or a straight piece across the direction of its source.
bool closesCorner(const KoGeCurve3d& piece, const KoGeCurve3d& source)
{
    const bool arc = piece.type() == KoGe::kCircArc3d;
    if (arc != (source.type() == KoGe::kCircArc3d))
        return true;
    if (arc)
        return !static_cast<const KoGeCircArc3d&>(piece).center().isEqualTo(
            static_cast<const KoGeCircArc3d&>(source).center());
    return !startTangent(piece).isParallelTo(startTangent(source));
}

// Lays the pieces of one offset curve out in the source's direction. A piece of the earliest source piece,
// compared by its first derivative with that of its source, tells whether the result runs against the source
// (whose composite may itself run backwards). An open result running against it is reversed whole. A closed one
// starts at the piece that begins the run of the earliest source in the source's direction, and is walked
// backwards with each piece reversed when it runs against it; there the corner that the geometry gives the
// earliest source goes to the end, where a result that runs along the source has it.
KoGeCompositeCurve3d orderAlongSource(const KoGeCompositeCurve3d& result, bool closed,
                                      const KoGeCompositeCurve3d& source, bool sourceReversed)
{
    const int n = result.numCurves();
    std::vector<OrderedPiece> pieces;
    for (int k = 0; k < n; ++k)
        pieces.push_back({std::unique_ptr<KoGeCurve3d>(result.curveAt(k)->copy()), rankOf(result, k, source)});
    const auto rank = [&](int k) { return pieces[static_cast<std::size_t>((k % n + n) % n)].rank; };
    const auto sourceOf = [&](int k) -> const KoGeCurve3d& {
        return *source.curveAt(result.getSourceIndex((k % n + n) % n));
    };
    int start = -1;
    for (int k = 0; k < n; ++k)
        if (rank(k) >= 0 && (start < 0 || rank(k) < rank(start)))
            start = k;
    bool against = false;
    if (start >= 0) {
        const double along =
            startTangent(*pieces[static_cast<std::size_t>(start)].curve).dotProduct(startTangent(sourceOf(start)));
        against = sourceReversed ? along > 0.0 : along < 0.0;
        if (closed) {
            const int earliest = rank(start);
            const int step = against ? -1 : 1;
            for (int k = 0; k < n; ++k)
                if (rank(k) == earliest && rank(k - step) != earliest) {
                    start = k;
                    break;
                }
            if (against && rank(start - 1) == earliest &&
                closesCorner(*pieces[static_cast<std::size_t>(start)].curve, sourceOf(start)))
                start = (start + n - 1) % n;
        }
    }
    KoGeCompositeCurve3d ordered;
    const auto put = [&](OrderedPiece& piece) {
        if (against)
            piece.curve->reverseParam();
        (void)ordered.append(piece.curve.release(), piece.rank);
    };
    if (closed && start >= 0) {
        for (int k = 0; k < n; ++k)
            put(pieces[static_cast<std::size_t>((against ? start - k + n : start + k) % n)]);
    } else {
        for (int k = 0; k < n; ++k)
            put(pieces[static_cast<std::size_t>(against ? n - 1 - k : k)]);
    }
    return ordered;
}

// A small outline far from the origin is moved near it, so that its coordinates keep their precision; answers the
// move to take back.
KoGeVector3d moveNearOrigin(const KoDbPolyline& source, const KoDbImpPolyline& p, const KoGeVector3d& normal,
                            KoGeCompositeCurve3d& composite)
{
    KoGeVector3d shift;
    KoDbExtents extents;
    if (source.getGeomExtents(extents) != Tarn::eOk)
        return shift;
    const KoGePoint3d low = extents.minPoint();
    const KoGePoint3d high = extents.maxPoint();
    const double farthest = std::max({std::fabs(low.x), std::fabs(low.y), std::fabs(low.z), std::fabs(high.x),
                                      std::fabs(high.y), std::fabs(high.z)});
    if (farthest > 10000.0 && low.distanceTo(high) < 10000.0) {
        const KoGePoint3d centre = low + (high - low) / 2.0;
        const KoGePoint3d onPlane = p.toWorld(KoGePoint2d::kOrigin);
        shift = (centre - normal * (centre - onPlane).dotProduct(normal)).asVector();
        (void)composite.transformBy(KoGeMatrix3d::translation(-shift));
    }
    return shift;
}

// Per-vertex widths go with the segments that come of each source segment.
void carryVertexWidths(KoDbImpPolyline& made, const KoDbImpPolyline& p, const KoGeCompositeCurve3d& pieces,
                       const std::vector<unsigned int>& segments)
{
    const unsigned int count = std::min(made.segmentCount(), made.numVerts());
    for (unsigned int k = 0; k < count && k < static_cast<unsigned int>(pieces.numCurves()); ++k) {
        const int rank = pieces.getSourceIndex(static_cast<int>(k));
        if (rank < 0 || static_cast<std::size_t>(rank) >= segments.size())
            continue;
        const KoDbPlineWidths w = p.widthsAt(segments[static_cast<std::size_t>(rank)]);
        if (w.start == 0.0 && w.end == 0.0)
            continue;
        (void)made.storeWidths(k, w.start, w.end);
        if (!made.closed() && k + 2 == made.numVerts())
            (void)made.storeWidths(k + 1, w.end, w.end);
    }
}

// An offset polyline takes the source's closure, widths, linetype generation and thickness.
void takeSourceShape(KoDbPolyline& polyline, const KoDbPolyline& source, const KoDbImpPolyline& p,
                     const KoGeCompositeCurve3d& pieces, const std::vector<unsigned int>& segments)
{
    auto* made = static_cast<KoDbImpPolyline*>(polyline.imp());
    // The offset of a closed outline is closed, also where the geometry leaves its ends apart along the first
    // segment.
    if (p.closed())
        made->setFlag(KoDbImpPolyline::kClosed, true);
    if ((p.flags & KoDbImpPolyline::kHasWidths) != 0)
        carryVertexWidths(*made, p, pieces, segments);
    dropStraightRuns(*made);
    polyline.setPlinegen(source.hasPlinegen());
    (void)polyline.setThickness(source.thickness());
    double width = 0.0;
    if (source.getConstantWidth(width) == Tarn::eOk)
        (void)polyline.setConstantWidth(width);
    (void)polyline.minimizeMemory();
}

} // namespace

// A small outline far from the origin is offset near it and moved back. Per-vertex widths go with the segments
// that come of each source segment.
Tarn::ErrorStatus kodb::polylines::offsetLightweight(const KoDbPolyline& source, double offsetDist,
                                                     KoDbVoidPtrArray& offsetCurves, bool hostGap,
                                                     const KoDbDatabase* database)
{
    const KoDbImpPolyline* p = static_cast<const KoDbImpPolyline*>(source.imp());
    const std::int16_t preference = hostGap ? getPrefsVariable()->offsetGapType : std::int16_t(0);
    std::vector<unsigned int> segments;
    std::unique_ptr<KoGeCompositeCurve3d> composite;
    {
        // Segments shorter than this are left out of the curve; the links below bridge what they leave.
        KoGeTol coarse = KoGeContext::gTol;
        coarse.setEqualPoint(1e-6);
        const GlobalTolerance held(coarse);
        if (const Tarn::ErrorStatus made = compositeOf(*p, segments, composite); made != Tarn::eOk)
            return made;
    }
    if (!composite)
        return Tarn::eDegenerateGeometry;
    const KoGeVector3d normal = p->normalValue();
    const KoGeVector3d shift = moveNearOrigin(source, *p, normal, *composite);
    // A preference of 10 or more offsets the curve run backwards, to the other side, which is the same side.
    double distance = -offsetDist;
    const bool reversed = hostGap && preference >= 10;
    if (reversed) {
        composite->reverseParam();
        distance = offsetDist;
    }
    (void)composite->addLinksG1Continuity(0.001);
    KoGeCurve3dArray results;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        const KoGeTolA tol = KoGeContext::gTol;
        const GlobalTolerance held(tol);
        const kodb::ExactOffsetSwitch exact(getGlobalsOf(database)->legacyState().exactOffset);
        status = composite->getTrimmedOffset(distance, normal, results,
                                             hostGap ? gapExtension(preference) : KoGe::kFillet, tol);
    }
    // Whatever the geometry made is handed out or freed here.
    std::vector<std::unique_ptr<KoGeCurve3d>> owned;
    try {
        owned.reserve(static_cast<std::size_t>(results.length()));
    } catch (...) {
        for (KoGeCurve3d* curve : results)
            delete curve;
        throw;
    }
    for (int i = 0; i < results.length(); ++i)
        owned.emplace_back(results[i]);
    if (status == Tarn::eGeneralModelingFailure && owned.empty())
        return Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    for (const std::unique_ptr<KoGeCurve3d>& curve : owned) {
        KoGeCompositeCurve3d wrapped;
        if (curve->type() != KoGe::kCompositeCrv3d)
            (void)wrapped.append(curve->copy(), 0);
        const KoGeCompositeCurve3d& made3d =
            curve->type() == KoGe::kCompositeCrv3d ? static_cast<const KoGeCompositeCurve3d&>(*curve) : wrapped;
        KoGeCompositeCurve3d pieces = orderAlongSource(made3d, p->closed() || made3d.isClosed(), *composite, reversed);
        if (!shift.isZeroLength())
            (void)pieces.transformBy(KoGeMatrix3d::translation(shift));
        KoDbCurve* made = nullptr;
        if (const Tarn::ErrorStatus converted =
                kodbConvertGelibCurveToKoDbCurve(pieces, made, &normal, KoGeContext::gTol);
            converted != Tarn::eOk)
            return converted;
        std::unique_ptr<KoDbCurve> result(made);
        if (const Tarn::ErrorStatus copied = result->setPropertiesFrom(&source); copied != Tarn::eOk)
            return copied;
        if (auto* polyline = KoDbPolyline::cast(result.get()))
            takeSourceShape(*polyline, source, *p, pieces, segments);
        if (!kodb::appendPiece(offsetCurves, result.release()))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyline::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    return kodb::polylines::offsetLightweight(*this, offsetDist, offsetCurves, true, database());
}
