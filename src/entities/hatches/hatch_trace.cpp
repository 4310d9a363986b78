// Tracing a hatch boundary from a picked point: the curves of the boundary objects are cut where they meet, the
// pieces form a planar graph (ends that meet within the tolerance are one vertex, pieces that lead nowhere are
// dropped), and the graph's faces are walked with the interior on the left. The smallest face around the point is
// the outer loop; the outlines of the other pieces of the graph that lie directly inside it are its islands.
// The document's boundary tolerance widens "meet": ends within half of it are one vertex, an end that near another
// curve cuts that curve there, and the traced loop closes each such gap with a short line.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/selection_set.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::size_t kCurvesBetweenPolls = 10;
// Ends closer than this are one vertex whatever the boundary tolerance.
constexpr double kNodeTolerance = 1e-6;

struct Piece
{
    std::unique_ptr<KoGeCurve2d> curve;
    std::int32_t kind = 0;
    // The boundary object the piece comes from.
    KoDbObjectId source;
    int from = -1;
    int to = -1;
    int component = -1;
    // The curve cut into the piece, the piece's parameter range on it, and, when the curve is closed, where its
    // own range starts and how long it is (else zero).
    int origin = -1;
    double low = 0.0;
    double high = 0.0;
    double turnStart = 0.0;
    double period = 0.0;
};

// A half edge runs a piece forwards (even) or backwards (odd).
struct Graph
{
    std::vector<Piece> pieces;
    // The pieces that led nowhere, taken out.
    std::vector<Piece> dangling;
    std::vector<KoGePoint2d> vertices;
    std::vector<std::vector<int>> outgoing;
    double tolerance = kNodeTolerance;

    int vertexAt(const KoGePoint2d& p)
    {
        for (std::size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].distanceTo(p) <= tolerance)
                return static_cast<int>(i);
        vertices.push_back(p);
        outgoing.emplace_back();
        return static_cast<int>(vertices.size()) - 1;
    }
    int origin(int half) const { return half % 2 == 0 ? pieces[half / 2].from : pieces[half / 2].to; }
    int target(int half) const { return half % 2 == 0 ? pieces[half / 2].to : pieces[half / 2].from; }
    // The direction in which the half edge leaves its origin, or arrives at its target.
    KoGeVector2d direction(int half, bool atEnd) const
    {
        const KoGeCurve2d& c = *pieces[half / 2].curve;
        KoGeInterval range;
        c.getInterval(range);
        const bool forward = half % 2 == 0;
        const double t = (forward != atEnd) ? range.lowerBound() : range.upperBound();
        KoGeVector2dArray derivatives;
        (void)c.evalPoint(t, 1, derivatives);
        KoGeVector2d d = derivatives.isEmpty() ? KoGeVector2d(1, 0) : derivatives[0];
        return forward ? d : -d;
    }
};

double angleOf(const KoGeVector2d& v)
{
    double a = std::atan2(v.y, v.x);
    return a < 0.0 ? a + kTwoPi : a;
}

// A curve of a boundary object in the hatch plane, with its edge kind.
struct SourceCurve
{
    std::int32_t kind = 0;
    std::unique_ptr<KoGeCurve2d> curve;
    KoDbObjectId source;
};

bool areParallelLines(const KoGeCurve2d& a, const KoGeCurve2d& b)
{
    if (a.type() != KoGe::kLineSeg2d || b.type() != KoGe::kLineSeg2d)
        return false;
    KoGePoint2d a0, a1, b0, b1;
    if (!a.hasStartPoint(a0) || !a.hasEndPoint(a1) || !b.hasStartPoint(b0) || !b.hasEndPoint(b1))
        return false;
    const KoGeVector2d u = (a1 - a0).normal();
    const KoGeVector2d v = (b1 - b0).normal();
    return std::fabs(u.x * v.y - u.y * v.x) < 1e-8;
}

// Where an end of an open curve stops short of another curve by no more than the gap, that curve is cut at its
// point nearest the end, which then joins it there. A line beside a parallel one joins it only within an eighth of
// the gap, so that the sides of a narrow strip stay apart.
void cutAtNearEnds(const std::vector<SourceCurve>& curves, double gap, std::vector<std::vector<double>>& cuts)
{
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const KoGeCurve2d& curve = *curves[i].curve;
        KoGePoint2d ends[2];
        if (curve.isClosed() || !curve.hasStartPoint(ends[0]) || !curve.hasEndPoint(ends[1]))
            continue;
        for (std::size_t j = 0; j < curves.size(); ++j) {
            if (j == i)
                continue;
            const KoGeCurve2d& other = *curves[j].curve;
            const double limit = areParallelLines(curve, other) ? gap / 8.0 : gap;
            KoGeInterval range;
            other.getInterval(range);
            for (const KoGePoint2d& end : ends) {
                double param = 0.0;
                if (other.closestPointTo(end, param).distanceTo(end) <= limit && param > range.lowerBound() &&
                    param < range.upperBound())
                    cuts[j].push_back(param);
            }
        }
    }
}

// The curves of the boundary objects, cut at every point where two of them meet, ends joined within the graph's
// tolerance. False when the user broke off: the host is asked after every tenth curve.
bool cutCurves(std::vector<SourceCurve>& curves, Graph& graph)
{
    const std::size_t n = curves.size();
    std::vector<std::vector<double>> cuts(n);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    for (std::size_t i = 0; i < n; ++i) {
        if ((i + 1) % kCurvesBetweenPolls == 0 && host && host->userBreak(true))
            return false;
        for (std::size_t j = i + 1; j < n; ++j) {
            KoGePoint2dArray points;
            curves[i].curve->intersectWith(*curves[j].curve, points);
            for (int k = 0; k < points.length(); ++k) {
                cuts[i].push_back(curves[i].curve->paramOf(points[k]));
                cuts[j].push_back(curves[j].curve->paramOf(points[k]));
            }
        }
    }
    const bool bridges = graph.tolerance > kNodeTolerance;
    if (bridges)
        cutAtNearEnds(curves, graph.tolerance, cuts);
    for (std::size_t i = 0; i < n; ++i) {
        KoGeCurve2d& curve = *curves[i].curve;
        KoGeInterval range;
        curve.getInterval(range);
        std::vector<double> at = cuts[i];
        at.push_back(range.lowerBound());
        at.push_back(range.upperBound());
        std::sort(at.begin(), at.end());
        const double span = range.upperBound() - range.lowerBound();
        std::vector<double> kept;
        for (const double t : at)
            if (t >= range.lowerBound() - 1e-12 && t <= range.upperBound() + 1e-12 &&
                (kept.empty() || t - kept.back() > 1e-9 * std::max(1.0, span)))
                kept.push_back(t);
        // A closed curve has no ends: its pieces run from cut to cut, the last across the point where its
        // parameter starts again (one cut makes one piece round to it).
        if (curve.isClosed() && !cuts[i].empty() && kept.size() >= 2) {
            const double near = 1e-9 * std::max(1.0, span);
            const bool cutAtStart = std::any_of(cuts[i].begin(), cuts[i].end(), [&](double t) {
                return std::fabs(t - range.lowerBound()) <= near || std::fabs(t - range.upperBound()) <= near;
            });
            kept.pop_back();
            if (!cutAtStart)
                kept.erase(kept.begin());
            if (!kept.empty())
                kept.push_back(kept.front() + span);
        }
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            Piece piece;
            piece.curve.reset(curve.copy());
            if (piece.curve->setInterval(KoGeInterval(kept[k], kept[k + 1])) != Tarn::eOk)
                continue;
            piece.kind = curves[i].kind;
            piece.source = curves[i].source;
            piece.origin = static_cast<int>(i);
            piece.low = kept[k];
            piece.high = kept[k + 1];
            piece.turnStart = range.lowerBound();
            piece.period = curve.isClosed() ? span : 0.0;
            piece.from = graph.vertexAt(piece.curve->evalPoint(kept[k]));
            piece.to = graph.vertexAt(piece.curve->evalPoint(kept[k + 1]));
            // A piece that a bridged gap shrinks to a point is inside the gap.
            if (bridges && piece.from == piece.to && !(curve.isClosed() && kept.size() == 2))
                continue;
            graph.pieces.push_back(std::move(piece));
        }
    }
    return true;
}

// Pieces with an end that meets nothing enclose nothing: they go, and then those they alone held.
void pruneDangling(Graph& graph)
{
    std::vector<bool> alive(graph.pieces.size(), true);
    bool changed = true;
    while (changed) {
        changed = false;
        std::vector<int> degree(graph.vertices.size(), 0);
        for (std::size_t i = 0; i < graph.pieces.size(); ++i)
            if (alive[i]) {
                ++degree[graph.pieces[i].from];
                ++degree[graph.pieces[i].to];
            }
        for (std::size_t i = 0; i < graph.pieces.size(); ++i)
            if (alive[i] && (degree[graph.pieces[i].from] < 2 || degree[graph.pieces[i].to] < 2)) {
                alive[i] = false;
                changed = true;
            }
    }
    std::vector<Piece> kept;
    for (std::size_t i = 0; i < graph.pieces.size(); ++i)
        (alive[i] ? kept : graph.dangling).push_back(std::move(graph.pieces[i]));
    graph.pieces = std::move(kept);
    for (auto& list : graph.outgoing)
        list.clear();
    for (std::size_t i = 0; i < graph.pieces.size(); ++i) {
        graph.outgoing[graph.pieces[i].from].push_back(static_cast<int>(2 * i));
        graph.outgoing[graph.pieces[i].to].push_back(static_cast<int>(2 * i + 1));
    }
    // Connected pieces share a component.
    int next = 0;
    for (std::size_t i = 0; i < graph.pieces.size(); ++i) {
        if (graph.pieces[i].component >= 0)
            continue;
        std::vector<int> stack{static_cast<int>(i)};
        graph.pieces[i].component = next;
        while (!stack.empty()) {
            const Piece& p = graph.pieces[stack.back()];
            stack.pop_back();
            for (const int v : {p.from, p.to})
                for (const int half : graph.outgoing[v])
                    if (graph.pieces[half / 2].component < 0) {
                        graph.pieces[half / 2].component = next;
                        stack.push_back(half / 2);
                    }
        }
        ++next;
    }
}

struct Face
{
    std::vector<int> halves;
    double area = 0.0;
    int component = -1;
};

// Every face of the graph, each walked once with its interior on the left: at each vertex the walk takes the
// piece next clockwise from the one it came by.
std::vector<Face> facesOf(const Graph& graph)
{
    std::vector<Face> faces;
    std::vector<bool> used(2 * graph.pieces.size(), false);
    for (std::size_t start = 0; start < used.size(); ++start) {
        if (used[start])
            continue;
        Face face;
        face.component = graph.pieces[start / 2].component;
        int half = static_cast<int>(start);
        for (std::size_t guard = 0; guard <= used.size() && !used[half]; ++guard) {
            used[half] = true;
            face.halves.push_back(half);
            const int v = graph.target(half);
            const double back = angleOf(-graph.direction(half, true));
            int best = -1;
            double bestTurn = 0.0;
            for (const int out : graph.outgoing[v]) {
                if (out == (half ^ 1) && graph.outgoing[v].size() > 1)
                    continue;
                double turn = back - angleOf(graph.direction(out, false));
                while (turn <= 1e-12)
                    turn += kTwoPi;
                if (best < 0 || turn < bestTurn) {
                    best = out;
                    bestTurn = turn;
                }
            }
            if (best < 0)
                break;
            half = best;
        }
        faces.push_back(std::move(face));
    }
    return faces;
}

// Consecutive pieces of a face that run one curve on in one direction: one stretch of that curve.
struct Stretch
{
    const Piece* piece;
    bool forward;
    double low;
    double high;
};

// Whether the parameters a and b name one point of the piece's curve: equal, or a whole turn apart on a closed one.
bool sameParameter(const Piece& piece, double a, double b)
{
    const double near = 1e-9 * std::max(1.0, piece.period);
    return std::fabs(a - b) <= near || (piece.period > 0.0 && std::fabs(std::fabs(a - b) - piece.period) <= near);
}

// Whether the stretch goes on into the next, run after it.
bool goesOnInto(const Stretch& stretch, const Stretch& next)
{
    return stretch.piece->origin == next.piece->origin && stretch.forward == next.forward &&
           (stretch.forward ? sameParameter(*stretch.piece, stretch.high, next.low)
                            : sameParameter(*stretch.piece, stretch.low, next.high));
}

// The stretch followed by the next.
Stretch joined(const Stretch& stretch, const Stretch& next)
{
    Stretch both = stretch;
    const double length = next.high - next.low;
    if (stretch.forward)
        both.high += length;
    else
        both.low -= length;
    return both;
}

// A walked face is the traced chain of our graph. Its edge form: the pieces in the order of the walk, each the
// way the walk runs it, those that run one curve on joined into one, naming the objects they come from; a gap
// that the boundary tolerance bridged is closed by a line from the end of one piece to the start of the next.
KoHatchBoundaryLoop makeEdgesFromVchain(const Graph& graph, const Face& face)
{
    std::vector<Stretch> stretches;
    for (const int half : face.halves) {
        const Piece& piece = graph.pieces[half / 2];
        const Stretch stretch{&piece, half % 2 == 0, piece.low, piece.high};
        if (!stretches.empty() && goesOnInto(stretches.back(), stretch))
            stretches.back() = joined(stretches.back(), stretch);
        else
            stretches.push_back(stretch);
    }
    // The walk may have begun within a stretch.
    if (stretches.size() > 1 && goesOnInto(stretches.back(), stretches.front())) {
        stretches.front() = joined(stretches.back(), stretches.front());
        stretches.pop_back();
    }
    // Room first, so that a copy is never made where the list could not keep it.
    std::vector<std::unique_ptr<KoGeCurve2d>> run;
    run.reserve(stretches.size());
    for (const Stretch& stretch : stretches) {
        run.emplace_back(stretch.piece->curve->copy());
        if (stretch.low != stretch.piece->low || stretch.high != stretch.piece->high) {
            // Stretches of a closed curve keep within a turn from its first parameter.
            double low = stretch.low;
            double high = stretch.high;
            if (stretch.piece->period > 0.0 && low < stretch.piece->turnStart) {
                low += stretch.piece->period;
                high += stretch.piece->period;
            }
            (void)run.back()->setInterval(KoGeInterval(low, high));
        }
        if (!stretch.forward)
            run.back()->reverseParam();
    }
    KoGePoint2d first;
    const bool hasFirst = !run.empty() && run.front()->hasStartPoint(first);
    auto edges = std::make_unique<KoHatchEdgeList>();
    for (std::size_t i = 0; i < run.size(); ++i) {
        KoGePoint2d end, next = first;
        const bool gap = run[i]->hasEndPoint(end) &&
                         (i + 1 < run.size() ? run[i + 1]->hasStartPoint(next) : hasFirst) &&
                         end.distanceTo(next) > kNodeTolerance;
        edges->append(stretches[i].piece->kind, run[i].release());
        if (gap)
            edges->append(KoDbHatch::kLine, new KoGeLineSeg2d(end, next));
    }
    KoHatchBoundaryLoop loop;
    loop.setEdges(edges.release());
    // The loop runs along these objects, each named once.
    for (const int half : face.halves)
        if (const KoDbObjectId source = graph.pieces[half / 2].source; !loop.ids.contains(source))
            if (loop.ids.append(source) < 0)
                throw std::bad_alloc();
    return loop;
}

// The bulge of the arc from a to b through m, its middle: the sagitta over half the chord, positive where the arc
// turns counter-clockwise (it lies to the right of the chord).
double bulgeThrough(const KoGePoint2d& a, const KoGePoint2d& m, const KoGePoint2d& b)
{
    const KoGeVector2d chord = b - a;
    const double half = chord.length() / 2.0;
    if (half <= 0.0)
        return 0.0;
    const double sagitta = (m - (a + chord / 2.0)).length();
    const double side = chord.x * (m - a).y - chord.y * (m - a).x;
    return side < 0.0 ? sagitta / half : -sagitta / half;
}

// Whether the chain takes the polyline form: it has pieces, and each is a line or a circular arc.
bool isVchainPline(const KoHatchEdgeList& chain)
{
    for (int i = 0; i < chain.numEdges(); ++i)
        if (chain.edges[i]->type() != KoGe::kLineSeg2d && chain.edges[i]->type() != KoGe::kCircArc2d)
            return false;
    return chain.numEdges() > 0;
}

// The polyline form of a chain, closed: a vertex at the start of each piece with its bulge, a full circle as its two
// halves. eInvalidInput, giving nothing, for a chain that holds another kind of curve or none.
Tarn::ErrorStatus makePlinesFromVchain(const KoHatchEdgeList& chain, KoHatchPolyline& out)
{
    KoHatchPolyline polyline;
    // Each vertex has its bulge; a polyline that memory ran out for on the way is not made.
    int made = 0;
    for (int i = 0; i < chain.numEdges(); ++i) {
        const KoGeCurve2d& curve = *chain.edges[i];
        KoGeInterval range;
        curve.getInterval(range);
        const double t0 = range.lowerBound();
        const double span = range.upperBound() - t0;
        KoGePoint2d start, end;
        if (!curve.hasStartPoint(start) || !curve.hasEndPoint(end))
            return Tarn::eInvalidInput;
        if (curve.type() == KoGe::kLineSeg2d) {
            polyline.vertices.append(start);
            polyline.bulges.append(0.0);
            made += 1;
        } else if (curve.type() != KoGe::kCircArc2d) {
            return Tarn::eInvalidInput;
        } else if (curve.isClosed()) {
            const KoGePoint2d middle = curve.evalPoint(t0 + span / 2.0);
            polyline.vertices.append(start);
            polyline.bulges.append(bulgeThrough(start, curve.evalPoint(t0 + span / 4.0), middle));
            polyline.vertices.append(middle);
            polyline.bulges.append(bulgeThrough(middle, curve.evalPoint(t0 + 3.0 * span / 4.0), start));
            made += 2;
        } else {
            polyline.vertices.append(start);
            polyline.bulges.append(bulgeThrough(start, curve.evalPoint(t0 + span / 2.0), end));
            made += 1;
        }
    }
    if (polyline.vertices.length() != made || polyline.bulges.length() != made)
        return Tarn::eOutOfMemory;
    if (polyline.vertices.isEmpty())
        return Tarn::eInvalidInput;
    polyline.closed = true;
    if (!polyline.hasBulges())
        polyline.bulges.setLogicalLength(0);
    out = std::move(polyline);
    return Tarn::eOk;
}

// The signed area of a loop: its chords' polygon and what each curve adds to its chord.
double signedArea(const KoHatchBoundaryLoop& loop)
{
    double area = 0.0;
    for (int i = 0; i < loop.edges()->numEdges(); ++i) {
        const KoGeCurve2d& curve = *loop.edges()->edges[i];
        KoGeInterval range;
        curve.getInterval(range);
        const KoGePoint2d a = curve.evalPoint(range.lowerBound());
        const KoGePoint2d b = curve.evalPoint(range.upperBound());
        area += 0.5 * (a.x * b.y - b.x * a.y);
        double segment = 0.0;
        if (curve.type() != KoGe::kLineSeg2d &&
            curve.area(range.lowerBound(), range.upperBound(), segment) == Tarn::eOk)
            area += segment;
    }
    return area;
}

bool inside(const KoGePoint2d& point, const KoHatchBoundaryLoop& loop)
{
    return kodb::pointInLoop(point, {loop.type(), nullptr, loop.edges()}) < 0;
}

KoGePoint2d startOf(const KoHatchBoundaryLoop& loop)
{
    KoGePoint2d p;
    (void)loop.edges()->edges[0]->hasStartPoint(p);
    return p;
}

// The objects at which a trace around the loop would run into a dead end and turn back: those of the pieces that
// lead nowhere from inside it; without a loop, those of every such piece. Each is named once.
void collectDeadEnds(const Graph& graph, const KoHatchBoundaryLoop* loop, KoArray<KoDbObjectId>& ids)
{
    for (const Piece& piece : graph.dangling) {
        KoGeInterval range;
        piece.curve->getInterval(range);
        const KoGePoint2d middle = piece.curve->evalPoint((range.lowerBound() + range.upperBound()) / 2.0);
        if ((!loop || inside(middle, *loop)) && !piece.source.isNull() && !ids.contains(piece.source))
            ids.append(piece.source);
    }
}

// The boundary tolerance of the hatch's drawing, else of the boundary objects' drawing, else the default one.
double boundaryToleranceFor(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids)
{
    const KoDbDatabase* drawing = hatch.hatch()->database();
    for (int i = 0; !drawing && i < ids.length(); ++i)
        drawing = ids[i].database();
    const KoDbGlobals* globals = drawing ? getGlobalsOf(drawing) : nullptr;
    if (!globals)
        globals = getDefaultGlobals();
    return globals ? globals->boundaryTolerance() : 0.0;
}

} // namespace

namespace kodb {

Tarn::ErrorStatus traceLoops(const KoDbImpHatch& hatch, const KoArray<KoDbObjectId>& ids, const KoGePoint2d& seed,
                             bool islands, std::vector<KoHatchBoundaryLoop>& loops, const KoDbObject* openAlready,
                             KoArray<KoDbObjectId>* deadEnds)
{
    std::vector<SourceCurve> curves;
    for (int i = 0; i < ids.length(); ++i) {
        const KoDbEntity* entity = nullptr;
        KoDbObjectPointer<KoDbEntity> opened;
        if (openAlready && openAlready->objectId() == ids[i]) {
            entity = KoDbEntity::cast(openAlready);
        } else if (opened.open(ids[i], KoDb::kForRead) == Tarn::eOk) {
            entity = opened.object();
        }
        KoHatchEdgeList edges;
        if (!entity)
            continue;
        // An object that gives no edges is no boundary; one that runs out of memory for them ends the trace.
        if (const Tarn::ErrorStatus given = edgesOfEntity(hatch, *entity, edges); given != Tarn::eOk) {
            if (given == Tarn::eOutOfMemory)
                return given;
            continue;
        }
        // Each curve leaves the list before it is kept: a keeping that runs out of memory frees it once.
        for (int k = 0; k < edges.numEdges(); ++k)
            curves.push_back(
                {edges.kinds[k], std::unique_ptr<KoGeCurve2d>(std::exchange(edges.edges[k], nullptr)), ids[i]});
        edges.edges.setLogicalLength(0);
        edges.kinds.setLogicalLength(0);
    }
    if (curves.empty())
        return Tarn::eInvalidInput;
    Graph graph;
    graph.tolerance = std::max(kNodeTolerance, boundaryToleranceFor(hatch, ids) / 2.0);
    if (!cutCurves(curves, graph))
        return Tarn::eUserBreak;
    pruneDangling(graph);
    if (graph.pieces.empty()) {
        if (deadEnds)
            collectDeadEnds(graph, nullptr, *deadEnds);
        return Tarn::eInvalidInput;
    }
    struct Found
    {
        KoHatchBoundaryLoop loop;
        double area;
        int component;
    };
    std::vector<Found> bounded;
    std::vector<Found> outlines;
    for (const Face& face : facesOf(graph)) {
        KoHatchBoundaryLoop loop = makeEdgesFromVchain(graph, face);
        const double area = signedArea(loop);
        (area > 0.0 ? bounded : outlines).push_back({std::move(loop), std::fabs(area), face.component});
    }
    const auto smallestAround = [&bounded](const KoGePoint2d& point) {
        const Found* found = nullptr;
        for (const Found& face : bounded)
            if (inside(point, face.loop) && (!found || face.area < found->area))
                found = &face;
        return found;
    };
    const Found* outer = smallestAround(seed);
    // A point picked on a piece of the boundary lies in no face: it is taken a little to the left of the first
    // piece it lies on, then to the right.
    for (std::size_t i = 0; !outer && i < graph.pieces.size(); ++i) {
        const KoGeCurve2d& curve = *graph.pieces[i].curve;
        double param = 0.0;
        if (curve.closestPointTo(seed, param).distanceTo(seed) > graph.tolerance)
            continue;
        KoGeVector2dArray derivatives;
        (void)curve.evalPoint(param, 1, derivatives);
        if (derivatives.isEmpty() || derivatives[0].isZeroLength())
            continue;
        const KoGeVector2d aside = derivatives[0].normal().perpVector() * (1.1 * graph.tolerance);
        outer = smallestAround(seed + aside);
        if (!outer)
            outer = smallestAround(seed - aside);
        break;
    }
    if (deadEnds)
        collectDeadEnds(graph, outer ? &outer->loop : nullptr, *deadEnds);
    if (!outer)
        return Tarn::eInvalidInput;
    // A chain of lines and circular arcs only is kept as a polyline, any other as edges.
    const auto take = [&loops](const KoHatchBoundaryLoop& found) {
        loops.push_back(found);
        auto polyline = std::make_unique<KoHatchPolyline>();
        if (isVchainPline(*found.edges()) && makePlinesFromVchain(*found.edges(), *polyline) == Tarn::eOk)
            loops.back().setPolyline(polyline.release());
    };
    take(outer->loop);
    if (!islands)
        return Tarn::eOk;
    // The outlines of other pieces of the graph inside the outer loop, and not inside another such outline.
    std::vector<const Found*> candidates;
    for (const Found& outline : outlines)
        if (outline.component != outer->component && outline.area < outer->area &&
            inside(startOf(outline.loop), outer->loop))
            candidates.push_back(&outline);
    for (const Found* candidate : candidates) {
        bool nested = false;
        for (const Found* other : candidates)
            if (other != candidate && other->area > candidate->area && inside(startOf(candidate->loop), other->loop))
                nested = true;
        if (!nested)
            take(candidate->loop);
    }
    return Tarn::eOk;
}

} // namespace kodb

// The loops found become the hatch's: the outer one external and picked by the point, its islands outermost.
Tarn::ErrorStatus KoDbHatch::traceBoundary(const KoGePoint3d& point, const KoArray<KoDbObjectId>& ids,
                                           bool detectIslands, KoArray<KoDbObjectId>* deadEnds)
{
    KoDbImpHatch& h = *hatchImp();
    const KoGePoint2d seed = h.toPlane(point);
    std::vector<KoHatchBoundaryLoop> loops;
    if (const Tarn::ErrorStatus status = kodb::traceLoops(h, ids, seed, detectIslands, loops, nullptr, deadEnds);
        status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    // All the loops or none: the seed point has its room first, and a loop that memory runs out for takes back the
    // loops put in before it and lets their boundary objects go.
    const int before = numLoops();
    const bool firstSeed = before == 0 && h.seedPoints.length() == 1 && h.seedPoints[0].isEqualTo(KoGePoint2d(0, 0));
    if (h.seedPoints.append(seed) < 0)
        return Tarn::eOutOfMemory;
    std::size_t boundary = 0;
    for (const KoHatchBoundaryLoop& loop : loops)
        boundary += static_cast<std::size_t>(loop.ids.length());
    std::vector<KoDbObjectId> attached;
    Tarn::ErrorStatus refused = Tarn::eOk;
    try {
        attached.reserve(boundary);
        for (std::size_t i = 0; i < loops.size() && refused == Tarn::eOk; ++i) {
            KoHatchBoundaryLoop& loop = loops[i];
            loop.setType((i == 0 ? kExternal | kDerived : kOutermost) | (loop.polyline() ? kPolyline : 0));
            if (!h.associative) {
                loop.ids.setLogicalLength(0);
            } else {
                std::vector<KoDbObjectId> took;
                kodb::attachToBoundary(*this, loop.ids, true, &took);
                attached.insert(attached.end(), took.begin(), took.end());
            }
            refused = h.insertLoop(numLoops(), std::move(loop));
        }
    } catch (const std::bad_alloc&) {
        refused = Tarn::eOutOfMemory;
    }
    if (refused != Tarn::eOk) {
        // Taking back needs no memory, so that memory that stays short cannot stop it half-way.
        while (numLoops() > before && h.removeLoop(numLoops() - 1) == Tarn::eOk) {
        }
        kodb::detachFromBoundary(*this, attached);
        h.seedPoints.removeLast();
        return refused;
    }
    // The point that the first trace makes replaces the one that a new hatch holds.
    if (firstSeed)
        h.seedPoints.removeFirst();
    return Tarn::eOk;
}

void removeBoundaryEntities(KoDbSSet& set, const KoArray<KoDbObjectId>& traced)
{
    if (traced.isEmpty())
        return;
    std::vector<ent_id> holders;
    (void)set.rwsel();
    ent_id entry;
    while (set.rdsel(&entry) != 0) {
        KoDbObjectPointer<KoDbEntity> entity(entry.id, KoDb::kForRead);
        if (entity.status() == Tarn::eOk &&
            (KoDbBlockReference::cast(entity.object()) || KoDbMline::cast(entity.object()) ||
             kodb::isOfClassNamed(*entity.object(), u"KoDbRegion")))
            holders.push_back(entry);
    }
    for (const ent_id& holder : holders)
        (void)set.del(&holder);
    for (int i = 0; i < traced.length(); ++i) {
        const ent_id used{0, traced[i]};
        while (set.in(&used) != 0)
            (void)set.del(&used);
    }
}
