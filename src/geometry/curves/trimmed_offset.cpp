// The trimmed offset of a planar curve: every piece offset on its own, the corners between them trimmed or
// closed, and the stretches that come too near the source cut away.

#include <kodb/geometry/curves/curve3d.h>

#include "geometry/curves/curve_numerics.h"

#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/curve_curve_int3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/offset_curve3d.h>
#include <kodb/geometry/linear/plane.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

struct Piece
{
    std::unique_ptr<KoGeCurve3d> curve;
    int source = -1;
};

KoGeVector3d unitTangent(const KoGeCurve3d& curve, double t)
{
    KoGePoint3d p;
    KoGeVector3d d[1];
    curve.evaluate(t, 1, p, d);
    const double length = d[0].length();
    return length > 0.0 ? d[0] / length : KoGeVector3d();
}

double lower(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    return range.lowerBound();
}

double upper(const KoGeCurve3d& curve)
{
    KoGeInterval range;
    curve.getInterval(range);
    return range.upperBound();
}

// The piece at the distance to the left of its direction about the normal; null when it vanishes (an arc whose
// radius would not stay positive).
KoGeCurve3d* offsetPiece(const KoGeCurve3d& piece, const KoGeVector3d& normal, double distance, double tol)
{
    if (piece.isKindOf(KoGe::kLinearEnt3d)) {
        const KoGePoint3d a = piece.evalPoint(lower(piece)), b = piece.evalPoint(upper(piece));
        const KoGeVector3d side = normal.crossProduct(unitTangent(piece, lower(piece))) * distance;
        return new KoGeLineSeg3d(a + side, b + side);
    }
    if (piece.type() == KoGe::kCircArc3d) {
        const auto& arc = static_cast<const KoGeCircArc3d&>(piece);
        // About its own normal an arc turns left, towards its centre: a left offset shrinks it.
        const double turn = arc.normal().dotProduct(normal) > 0.0 ? 1.0 : -1.0;
        const double radius = arc.radius() - turn * distance;
        if (radius <= tol)
            return nullptr;
        return new KoGeCircArc3d(arc.center(), arc.normal(), arc.refVec(), radius, arc.startAng(), arc.endAng());
    }
    return new KoGeOffsetCurve3d(piece, normal, distance);
}

// The arc about the corner from the end of one piece to the start of the next, turning with the travel.
KoGeCurve3d* filletArc(const KoGePoint3d& corner, const KoGePoint3d& from, const KoGePoint3d& to,
                       const KoGeVector3d& travel, const KoGeVector3d& normal)
{
    const KoGeVector3d radial = from - corner;
    const double radius = radial.length();
    if (radius == 0.0)
        return nullptr;
    const KoGeVector3d axis = normal.crossProduct(radial).dotProduct(travel) >= 0.0 ? normal : -normal;
    const KoGeVector3d ref = radial / radius, y = axis.crossProduct(ref), toward = to - corner;
    double sweep = std::atan2(toward.dotProduct(y), toward.dotProduct(ref));
    if (sweep <= 0.0)
        sweep += kTwoPi;
    return new KoGeCircArc3d(corner, axis, ref, radius, 0.0, sweep);
}

// Where the line from a along u meets the line from b along v, in the plane; false when they are parallel or
// the meeting lies behind either start.
bool meetAhead(const KoGePoint3d& a, const KoGeVector3d& u, const KoGePoint3d& b, const KoGeVector3d& v,
               const KoGeVector3d& normal, KoGePoint3d& meeting)
{
    const double denominator = normal.dotProduct(u.crossProduct(v));
    if (std::abs(denominator) <= 1e-12)
        return false;
    const KoGeVector3d w = b - a;
    const double s = normal.dotProduct(w.crossProduct(v)) / denominator;
    const double t = normal.dotProduct(w.crossProduct(u)) / denominator;
    if (s < 0.0 || t > 0.0)
        return false;
    meeting = a + u * s;
    return true;
}

void trimTo(Piece& piece, double from, double to)
{
    KoGeInterval range(std::min(from, to), std::max(from, to));
    if (range.length() > 0.0)
        (void)piece.curve->setInterval(range);
}

// Joins piece `a` to the next piece `b` across the corner at the source's vertex; new corner pieces go into
// `between`, and a straight segment across an outer corner also into `chamfers`.
void joinCorner(Piece& a, Piece& b, const KoGePoint3d& vertex, const KoGeVector3d& tangentIn,
                const KoGeVector3d& tangentOut, const KoGeVector3d& normal, double distance,
                KoGe::OffsetCrvExtType extension, double tol, std::vector<Piece>& between,
                std::vector<KoGeLineSeg3d>& chamfers)
{
    KoGePoint3d end, start;
    (void)a.curve->hasEndPoint(end);
    (void)b.curve->hasStartPoint(start);
    if (end.distanceTo(start) <= tol)
        return;
    const double turn = normal.dotProduct(tangentIn.crossProduct(tangentOut));
    if (turn * distance > 0.0) {
        // Turning towards the offset side: the offsets cross before the corner; cut both there.
        const KoGeCurveCurveInt3d crossing(*a.curve, *b.curve, KoGeVector3d::kIdentity, KoGeTol(tol, 1e-9));
        double bestT = 0.0, bestS = 0.0, best = 1e300;
        for (int i = 0; i < crossing.numIntPoints(); ++i) {
            double t = 0.0, s = 0.0;
            (void)crossing.getIntParams(i, t, s);
            const double score = (upper(*a.curve) - t) / std::max(upper(*a.curve) - lower(*a.curve), 1e-300) +
                                 (s - lower(*b.curve)) / std::max(upper(*b.curve) - lower(*b.curve), 1e-300);
            if (score < best) {
                best = score;
                bestT = t;
                bestS = s;
            }
        }
        if (best < 1e300) {
            trimTo(a, lower(*a.curve), bestT);
            trimTo(b, bestS, upper(*b.curve));
            return;
        }
        // Too short to cross: bridge them, and leave the loop to the trimming that follows.
        between.push_back({std::make_unique<KoGeLineSeg3d>(end, start), a.source});
        return;
    }
    std::unique_ptr<KoGeCurve3d> closing;
    if (extension == KoGe::kExtend) {
        KoGePoint3d meeting;
        if (meetAhead(end, tangentIn, start, tangentOut, normal, meeting)) {
            between.push_back({std::make_unique<KoGeLineSeg3d>(end, meeting), a.source});
            between.push_back({std::make_unique<KoGeLineSeg3d>(meeting, start), b.source});
            return;
        }
    }
    // The piece is held from the start: the list of chamfers may find no memory.
    if (extension == KoGe::kChamfer) {
        closing = std::make_unique<KoGeLineSeg3d>(end, start);
        chamfers.emplace_back(end, start);
    } else
        closing.reset(filletArc(vertex, end, start, tangentIn, normal));
    if (closing)
        between.push_back({std::move(closing), a.source});
}

// The stretch of the chain between two of its parameters, as a new composite that keeps the sources.
std::unique_ptr<KoGeCompositeCurve3d> stretch(const KoGeCompositeCurve3d& chain, double from, double to)
{
    auto result = std::make_unique<KoGeCompositeCurve3d>(chain);
    if (result->setInterval(KoGeInterval(from, to)) != Tarn::eOk)
        return nullptr;
    return result;
}

// A straight segment across an outer corner comes nearer to the corner than the distance by its nature; a point
// on one tells nothing of whether the stretch keeps its distance.
bool keepsDistance(const KoGeCurve3d& source, const KoGeCompositeCurve3d& part, double distance, double tol,
                   const std::vector<KoGeLineSeg3d>& chamfers)
{
    KoGeInterval range;
    part.getInterval(range);
    for (double f : {0.25, 0.5, 0.75}) {
        const KoGePoint3d p = part.evalPoint(range.lowerBound() + range.length() * f);
        const bool onChamfer = std::any_of(chamfers.begin(), chamfers.end(),
                                           [&](const KoGeLineSeg3d& chamfer) { return chamfer.distanceTo(p) <= tol; });
        if (!onChamfer && source.distanceTo(p) < std::abs(distance) - tol)
            return false;
    }
    return true;
}

void appendJoined(std::vector<std::unique_ptr<KoGeCompositeCurve3d>>& results,
                  std::unique_ptr<KoGeCompositeCurve3d> part, double tol)
{
    if (!results.empty()) {
        KoGePoint3d end, start;
        (void)results.back()->hasEndPoint(end);
        (void)part->hasStartPoint(start);
        if (end.distanceTo(start) <= tol) {
            for (int i = 0; i < part->numCurves(); ++i)
                (void)results.back()->append(part->curveAt(i)->copy(), part->getSourceIndex(i));
            return;
        }
    }
    results.push_back(std::move(part));
}

// A line must run in the plane, any other curve lie in a plane of that normal. A line is refused only when its
// direction is seen to leave the plane; one that cannot be measured is not.
bool liesInPlaneOf(const KoGeCurve3d& curve, const KoGeVector3d& normal, double resolution, const KoGeTol& tol)
{
    KoGeLine3d line;
    KoGePlane plane;
    if (curve.isLinear(line, KoGeTol(resolution, tol.equalVector())))
        return !(std::abs(line.direction().normal().dotProduct(normal)) > 1e-9);
    return curve.isPlanar(plane, KoGeTol(resolution, tol.equalVector())) &&
           plane.normal().isParallelTo(normal, KoGeTol(1e-9, 1e-9));
}

// The source's pieces: a composite's curves, else the curve itself.
std::vector<const KoGeCurve3d*> sourcePieces(const KoGeCurve3d& curve)
{
    std::vector<const KoGeCurve3d*> sources;
    if (curve.type() == KoGe::kCompositeCrv3d) {
        const auto& composite = static_cast<const KoGeCompositeCurve3d&>(curve);
        for (int i = 0; i < composite.numCurves(); ++i)
            sources.push_back(composite.curveAt(i));
    } else {
        sources.push_back(&curve);
    }
    return sources;
}

// The offsets of the pieces, joined at the corners between a piece and the next (and the last and the first of a
// closed curve) into one chain. The chamfers that the corners made are answered beside it.
void buildOffsetChain(const std::vector<const KoGeCurve3d*>& sources, std::vector<Piece>& offsets, bool closed,
                      const KoGeVector3d& normal, double distance, KoGe::OffsetCrvExtType extensionType,
                      double resolution, KoGeCompositeCurve3d& chain, std::vector<KoGeLineSeg3d>& chamfers)
{
    std::vector<std::vector<Piece>> corners(offsets.size());
    const std::size_t joints = closed ? offsets.size() : offsets.size() - 1;
    for (std::size_t i = 0; i < joints; ++i) {
        Piece& a = offsets[i];
        Piece& b = offsets[(i + 1) % offsets.size()];
        if (&a == &b)
            break;
        const KoGeCurve3d& sourceA = *sources[a.source];
        const KoGeCurve3d& sourceB = *sources[b.source];
        KoGePoint3d vertex;
        (void)sourceA.hasEndPoint(vertex);
        joinCorner(a, b, vertex, unitTangent(sourceA, upper(sourceA)), unitTangent(sourceB, lower(sourceB)), normal,
                   distance, extensionType, resolution, corners[i], chamfers);
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        (void)chain.append(offsets[i].curve.release(), offsets[i].source);
        for (Piece& corner : corners[i])
            (void)chain.append(corner.curve.release(), corner.source);
    }
}

// The parameters at which the chain crosses itself or runs along itself, with its ends, in order and each once.
std::vector<double> selfCrossingCuts(const KoGeCompositeCurve3d& chain, double resolution, const KoGeTol& tol)
{
    KoGeInterval chainRange;
    chain.getInterval(chainRange);
    std::vector<double> cuts{chainRange.lowerBound(), chainRange.upperBound()};
    const KoGeCurveCurveInt3d crossings(chain, KoGeVector3d::kIdentity, KoGeTol(resolution, tol.equalVector()));
    for (int i = 0; i < crossings.numIntPoints(); ++i) {
        double t = 0.0, s = 0.0;
        (void)crossings.getIntParams(i, t, s);
        cuts.push_back(t);
        cuts.push_back(s);
    }
    for (int i = 0; i < crossings.overlapCount(); ++i) {
        KoGeInterval first, second;
        (void)crossings.getOverlapRanges(i, first, second);
        for (double t : {first.lowerBound(), first.upperBound(), second.lowerBound(), second.upperBound()})
            cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(
        std::unique(cuts.begin(), cuts.end(), [&](double x, double y) { return y - x <= 1e-12 * chainRange.length(); }),
        cuts.end());
    return cuts;
}

// A closed chain may run through its seam: the last stretch then continues into the first.
void joinAcrossSeam(std::vector<std::unique_ptr<KoGeCompositeCurve3d>>& results, double tol)
{
    if (results.size() <= 1)
        return;
    KoGePoint3d end, start;
    (void)results.back()->hasEndPoint(end);
    (void)results.front()->hasStartPoint(start);
    if (end.distanceTo(start) <= tol) {
        for (int i = 0; i < results.front()->numCurves(); ++i)
            (void)results.back()->append(results.front()->curveAt(i)->copy(), results.front()->getSourceIndex(i));
        results.erase(results.begin());
    }
}

} // namespace

Tarn::ErrorStatus KoGeCurve3d::getTrimmedOffset(double distance, const KoGeVector3d& planeNormal,
                                                KoGeCurve3dArray& offsetCurves, KoGe::OffsetCrvExtType extensionType,
                                                const KoGeTol& tol) const
{
    const double normalLength = planeNormal.length();
    if (!(normalLength > 0.0) || !std::isfinite(distance) || std::abs(distance) <= tol.equalPoint())
        return Tarn::eInvalidInput;
    const KoGeVector3d normal = planeNormal / normalLength;
    KoGeInterval range;
    getInterval(range);
    if (!range.isBounded())
        return Tarn::eInvalidInput;
    const double size = kodb::curves::modelSize(*this, range.lowerBound(), range.upperBound());
    const double resolution = std::max(tol.equalPoint(), 1e-11 * std::max(size, std::abs(distance)));
    if (!liesInPlaneOf(*this, normal, resolution, tol))
        return Tarn::eNonPlanarEntity;

    const std::vector<const KoGeCurve3d*> sources = sourcePieces(*this);
    std::vector<Piece> offsets;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        KoGeCurve3d* piece = offsetPiece(*sources[i], normal, distance, resolution);
        if (piece != nullptr) {
            offsets.push_back({std::unique_ptr<KoGeCurve3d>(piece), static_cast<int>(i)});
        }
    }
    if (offsets.empty())
        return Tarn::eGeneralModelingFailure;
    const bool closed = isClosed(KoGeTol(resolution, tol.equalVector()));
    KoGeCompositeCurve3d chain;
    std::vector<KoGeLineSeg3d> chamfers;
    buildOffsetChain(sources, offsets, closed, normal, distance, extensionType, resolution, chain, chamfers);

    // Cut the chain where it crosses itself, and keep the stretches that keep their distance from the source.
    const std::vector<double> cuts = selfCrossingCuts(chain, resolution, tol);
    std::vector<std::unique_ptr<KoGeCompositeCurve3d>> results;
    const double slack = std::max(resolution * 100.0, std::abs(distance) * 1e-7);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::unique_ptr<KoGeCompositeCurve3d> part = stretch(chain, cuts[i], cuts[i + 1]);
        if (part && keepsDistance(*this, *part, distance, slack, chamfers))
            appendJoined(results, std::move(part), resolution * 10.0);
    }
    if (closed)
        joinAcrossSeam(results, resolution * 10.0);
    if (results.empty())
        return Tarn::eGeneralModelingFailure;
    // A caller's list without room for every curve gets none of them: the curves are freed here.
    const int needed = offsetCurves.length() + static_cast<int>(results.size());
    if (offsetCurves.physicalLength() < needed && offsetCurves.setPhysicalLength(needed).physicalLength() < needed)
        return Tarn::eOutOfMemory;
    for (auto& result : results)
        offsetCurves.append(result.release());
    return Tarn::eOk;
}
