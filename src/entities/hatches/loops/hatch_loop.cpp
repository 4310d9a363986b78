// The boundary loops of a hatch: the loop records, their boxes and extents, the duplicate test, the inside test and
// the edits of the loop list.

#include <kodb/database/entities/extents.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/hatch.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix2d.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Largest difference at which the duplicate test still takes two box corners, lengths, radii or
// sweeps as equal.
constexpr double kBoxTolerance = 1e-6;
// Largest gap between one edge's end and the next edge's start that isClosedLoop still accepts as
// joined.
constexpr double kCloseTolerance = 1e-6;

// Grows the box in place. It expects a box that already holds a point or starts inverted, with min
// very large and max very small, so that the first point sets both corners.
void extend(KoGePoint2d& min, KoGePoint2d& max, const KoGePoint2d& p)
{
    min.x = std::min(min.x, p.x);
    min.y = std::min(min.y, p.y);
    max.x = std::max(max.x, p.x);
    max.y = std::max(max.y, p.y);
}

// Null stays null, so a copied edge list keeps an empty slot at the same index as its source.
KoGeCurve2d* copyCurve(const KoGeCurve2d* curve)
{
    return curve ? curve->copy() : nullptr;
}

} // namespace

// The records

bool KoHatchPolyline::hasBulges() const
{
    // The test is exact: even a bulge that appendLoopCurves would draw as a straight line counts
    // here.
    for (int i = 0; i < bulges.length(); ++i)
        if (bulges[i] != 0.0)
            return true;
    return false;
}

int KoHatchPolyline::numSegments() const
{
    const int n = vertices.length();
    if (n < 2)
        return 0;
    // A closed polyline has one more segment, from the last vertex back to the first: 4 vertices
    // give 4 segments closed and 3 open. Two closed vertices give 2, there and back.
    return closed ? n : n - 1;
}

KoHatchEdgeList::KoHatchEdgeList(const KoHatchEdgeList& other)
{
    // A copy cut short frees the curves it made: the destructor does not run for it.
    try {
        for (int i = 0; i < other.numEdges(); ++i)
            append(other.kinds[i], copyCurve(other.edges[i]));
    } catch (...) {
        clear();
        throw;
    }
}

KoHatchEdgeList& KoHatchEdgeList::operator=(const KoHatchEdgeList& other)
{
    if (this != &other) {
        // The copy is made before anything is cleared, so a copy that throws leaves this list as
        // it was.
        KoHatchEdgeList copy(other);
        clear();
        // The copy's destructor deletes whatever curves its array still holds, so the move has to
        // leave these pointers out of it.
        kinds = std::move(copy.kinds);
        edges = std::move(copy.edges);
    }
    return *this;
}

KoHatchEdgeList::~KoHatchEdgeList()
{
    clear();
}

// Takes ownership of the curve from the moment of the call: on failure the curve is deleted before
// the throw, so the caller must not delete it again. On success kinds[i] describes edges[i].
void KoHatchEdgeList::append(std::int32_t kind, KoGeCurve2d* curve)
{
    // A kind without its curve, or a curve without its kind, would leave the arrays of different lengths.
    if (kinds.append(kind) < 0) {
        delete curve;
        throw std::bad_alloc();
    }
    if (edges.append(curve) < 0) {
        // The kind went in first, so it is taken out again to keep both arrays at the same length.
        kinds.removeLast();
        delete curve;
        throw std::bad_alloc();
    }
}

// Deletes the owned curves, then empties both arrays together. Null slots are harmless to delete,
// and a second call finds nothing left to free.
void KoHatchEdgeList::clear()
{
    for (int i = 0; i < edges.length(); ++i)
        delete edges[i];
    edges.setLogicalLength(0);
    kinds.setLogicalLength(0);
}

// A copy that memory runs out for throws std::bad_alloc, never a loop short of its ids or its vertices.
KoHatchBoundaryLoop::KoHatchBoundaryLoop(const KoHatchBoundaryLoop& other) : ids(other.ids), mType(other.mType)
{
    if (ids.length() != other.ids.length())
        throw std::bad_alloc();
    // Held by a smart pointer until the end, because this object's destructor does not run if a
    // later step of the constructor throws.
    std::unique_ptr<KoHatchPolyline> polyline;
    if (const KoHatchPolyline* from = other.mPolyline) {
        polyline = std::make_unique<KoHatchPolyline>(*from);
        if (polyline->vertices.length() != from->vertices.length() ||
            polyline->bulges.length() != from->bulges.length())
            throw std::bad_alloc();
    }
    // Copying the edges is the last step that can throw. Only after it does the polyline pass to
    // the raw member, so neither geometry leaks.
    mEdges = other.mEdges ? new KoHatchEdgeList(*other.mEdges) : nullptr;
    mPolyline = polyline.release();
}

KoHatchBoundaryLoop& KoHatchBoundaryLoop::operator=(const KoHatchBoundaryLoop& other)
{
    if (this != &other) {
        // Copying into a local first keeps this loop intact if memory runs out; the move that
        // follows is noexcept.
        KoHatchBoundaryLoop copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KoHatchBoundaryLoop::KoHatchBoundaryLoop(KoHatchBoundaryLoop&& other) noexcept
    : ids(std::move(other.ids)), mType(other.mType), mPolyline(other.mPolyline), mEdges(other.mEdges)
{
    // The source must let go of both pointers, or two destructors would delete the same geometry.
    other.mPolyline = nullptr;
    other.mEdges = nullptr;
}

KoHatchBoundaryLoop& KoHatchBoundaryLoop::operator=(KoHatchBoundaryLoop&& other) noexcept
{
    if (this != &other) {
        // The geometry held so far is freed before its pointers are overwritten; the
        // self-assignment test above keeps this from freeing the very geometry being moved.
        releaseGeometry();
        ids = std::move(other.ids);
        mType = other.mType;
        mPolyline = other.mPolyline;
        mEdges = other.mEdges;
        other.mPolyline = nullptr;
        other.mEdges = nullptr;
    }
    return *this;
}

KoHatchBoundaryLoop::~KoHatchBoundaryLoop()
{
    releaseGeometry();
}

// Takes ownership of the polyline, frees whatever geometry was held and sets the kPolyline bit, so
// that the type agrees with the geometry. A caller must not delete the pointer afterwards.
void KoHatchBoundaryLoop::setPolyline(KoHatchPolyline* polyline)
{
    // Passing the pointer already held must change nothing: releasing first would delete the
    // object about to be stored.
    if (polyline == mPolyline)
        return;
    releaseGeometry();
    mPolyline = polyline;
    mType |= KoDbHatch::kPolyline;
}

// The counterpart of setPolyline: it takes ownership of the edges, frees a polyline held before
// and clears the kPolyline bit.
void KoHatchBoundaryLoop::setEdges(KoHatchEdgeList* edges)
{
    if (edges == mEdges)
        return;
    releaseGeometry();
    mEdges = edges;
    mType &= ~KoDbHatch::kPolyline;
}

void KoHatchBoundaryLoop::releaseGeometry()
{
    delete mPolyline;
    delete mEdges;
    // Nulling the pointers makes a repeated release harmless and lets the setters store one kind
    // of geometry with the other left null.
    mPolyline = nullptr;
    mEdges = nullptr;
}

KoHatchPatLine::KoHatchPatLine(double angle, double baseX, double baseY, double offsetX, double offsetY,
                               const KoGeDoubleArray& dashes)
    : angle(angle), baseX(baseX), baseY(baseY), offsetX(offsetX), offsetY(offsetY), dashes(dashes)
{}

namespace kodb {

// Adds newly made curves to the end of the vector, which owns them; what it already held stays.
// Edges take precedence over a polyline. Null edges and zero-length segments are left out, so a
// curve's index need not match its edge or segment.
void appendLoopCurves(const LoopView& loop, std::vector<std::unique_ptr<KoGeCurve2d>>& curves)
{
    if (loop.edges) {
        for (int i = 0; i < loop.edges->numEdges(); ++i)
            if (loop.edges->edges[i])
                curves.push_back(std::unique_ptr<KoGeCurve2d>(loop.edges->edges[i]->copy()));
        return;
    }
    if (!loop.polyline)
        return;
    const KoHatchPolyline& p = *loop.polyline;
    const int n = p.vertices.length();
    for (int i = 0; i < p.numSegments(); ++i) {
        const KoGePoint2d& a = p.vertices[i];
        // The wrap matters only for a closed polyline: with n = 4, segment 3 runs from vertex 3 to
        // vertex 0. An open one stops at segment 2, from vertex 2 to vertex 3.
        const KoGePoint2d& b = p.vertices[(i + 1) % n];
        // The bulge array may be shorter than the vertices or empty; a segment without an entry is
        // straight.
        const double bulge = i < p.bulges.length() ? p.bulges[i] : 0.0;
        // Coincident vertices span no segment. A polyline whose vertices all coincide therefore
        // yields no curves, which is why the box functions fall back to the vertices.
        if (a.isEqualTo(b))
            continue;
        // The bulge is the tangent of a quarter of the arc's included angle, so 1 is a half circle
        // and a value near 0 is almost the chord, with a huge radius. Such a segment is made a
        // line.
        if (std::fabs(bulge) < 1e-6) {
            curves.push_back(std::make_unique<KoGeLineSeg2d>(a, b));
            continue;
        }
        // If no arc can be built from the bulge, the chord takes its place, so the boundary keeps
        // its run from a to b without a gap.
        auto arc = std::make_unique<KoGeCircArc2d>();
        if (arc->setFromBulge(a, b, bulge) == Tarn::eOk)
            curves.push_back(std::move(arc));
        else
            curves.push_back(std::make_unique<KoGeLineSeg2d>(a, b));
    }
}

KoDbExtents getLoopExtents(const LoopView& loop)
{
    // Starts empty and is returned that way when the loop has no geometry to measure, so callers
    // need to check isValid. Points are added with z = 0.
    KoDbExtents extents;
    const auto add = [&extents](const KoGePoint2d& point) { extents.addPoint(KoGePoint3d(point.x, point.y, 0.0)); };
    if (loop.polyline) {
        std::vector<std::unique_ptr<KoGeCurve2d>> curves;
        appendLoopCurves(loop, curves);
        for (const auto& curve : curves) {
            KoGePoint2d low, high;
            if (curve->getGeomExtents(low, high) == Tarn::eOk) {
                add(low);
                add(high);
            }
        }
        // Reached when no curve gave a box, as with a single vertex; the vertices themselves then
        // give the extents.
        if (!extents.isValid())
            for (int i = 0; i < loop.polyline->vertices.length(); ++i)
                add(loop.polyline->vertices[i]);
        return extents;
    }
    if (!loop.edges)
        return extents;
    for (int i = 0; i < loop.edges->numEdges(); ++i) {
        const KoGeCurve2d* edge = loop.edges->edges[i];
        if (!edge)
            continue;
        // The kind decides the class the edge is cast to, without a check at run time, so kinds
        // and edges must stay in step.
        switch (loop.edges->kinds[i]) {
        case KoDbHatch::kLine: {
            const auto& line = static_cast<const KoGeLineSeg2d&>(*edge);
            add(line.startPoint());
            add(line.endPoint());
            break;
        }
        case KoDbHatch::kCirArc:
        case KoDbHatch::kEllArc: {
            KoGeInterval range;
            edge->getInterval(range);
            double from = range.lowerBound();
            double to = range.upperBound();
            // A closed curve is measured over a full turn from 0, whatever its interval says. The
            // samples then fall at 0, pi/2, pi, 3*pi/2 and 2*pi.
            if (edge->isClosed()) {
                from = 0.0;
                to = 2.0 * std::numbers::pi;
            }
            // Five points at quarter steps of the range, both ends included: a range from 1 to 3
            // is sampled at 1, 1.5, 2, 2.5 and 3.
            for (int step = 0; step <= 4; ++step)
                add(edge->evalPoint(from + (to - from) * step / 4.0));
            break;
        }
        case KoDbHatch::kSpline: {
            // With positive weights a spline stays within the hull of its control points, so their
            // box encloses the curve but can be larger than it.
            const auto& spline = static_cast<const KoGeNurbCurve2d&>(*edge);
            for (int k = 0; k < spline.numControlPoints(); ++k)
                add(spline.controlPointAt(k));
            break;
        }
        default: break;
        }
    }
    return extents;
}

// A ray to +x from the point: the curve ends above the ray count with the crossings, so that a ray through a vertex
// counts once where the boundary passes and not at all where it only touches.
int pointInLoop(const KoGePoint2d& point, const LoopView& loop)
{
    // The curves own what the list below only points to, so they have to live until the ray has
    // been evaluated.
    std::vector<std::unique_ptr<KoGeCurve2d>> curves;
    appendLoopCurves(loop, curves);
    // A list short of a curve would answer for another loop.
    KoArray<const KoGeCurve2d*> list;
    for (const auto& c : curves)
        if (list.append(c.get()) < 0)
            throw std::bad_alloc();
    const KoGeHatch ray(point, KoGeVector2d(1.0, 0.0), 1.0, list);
    KoGePoint2dArray points;
    KoGeIntArray codes;
    KoGeIntArray indexes;
    ray.getLine(0, points, codes, indexes);
    int count = 0;
    // The result is 0 on the boundary, -1 inside and 1 outside. For a square from (0,0) to (4,4)
    // and the point (1,2), the crossings at x = 0 and x = 4 give u = -1 and u = 3; only the second
    // counts, and an odd count means inside.
    const double tol = KoGeContext::gTol.equalPoint();
    for (int i = 0; i < points.length(); ++i) {
        const double u = points[i].x - point.x;
        // A crossing this close to the point puts it on the boundary, whatever was counted before.
        if (std::fabs(u) <= tol)
            return 0;
        // The crossings come from the whole line through the point, so those behind it are dropped
        // here.
        if (u < 0.0)
            continue;
        const int cls = KoGeHatch::crossingClass(codes[i]);
        if (cls == 3 || cls == 2)
            ++count;
    }
    // From (-1,2) the same square is crossed at u = 1 and u = 5, an even count, so the point is
    // outside.
    return count % 2 == 1 ? -1 : 1;
}

} // namespace kodb

namespace {

kodb::LoopView viewOf(const KoHatchBoundaryLoop& loop)
{
    // The view borrows the loop's pointers and owns nothing: it must not outlive the loop or a
    // change of its geometry.
    return {loop.type(), loop.polyline(), loop.edges()};
}

bool edgesEqual(const KoHatchEdgeList& a, const KoHatchEdgeList& b)
{
    if (a.numEdges() != b.numEdges())
        return false;
    // Marks the edges of b already paired, so that two equal edges in a need two in b. With equal
    // counts, a partner for each edge of a leaves none of b over, and the order of the edges does
    // not matter.
    std::vector<bool> used(b.numEdges(), false);
    for (int i = a.numEdges() - 1; i >= 0; --i) {
        bool found = false;
        for (int j = 0; j < b.numEdges() && !found; ++j) {
            if (used[j] || a.kinds[i] != b.kinds[j])
                continue;
            const KoGeCurve2d& x = *a.edges[i];
            const KoGeCurve2d& y = *b.edges[j];
            bool same = false;
            if (a.kinds[i] == KoDbHatch::kLine) {
                const auto& l1 = static_cast<const KoGeLineSeg2d&>(x);
                const auto& l2 = static_cast<const KoGeLineSeg2d&>(y);
                same = std::fabs(l1.length() - l2.length()) <= kBoxTolerance &&
                       l1.midPoint().isEqualTo(l2.midPoint(), KoGeTol(kBoxTolerance, kBoxTolerance));
            } else if (a.kinds[i] == KoDbHatch::kCirArc) {
                // Both turned counter-clockwise: a clockwise arc is the same as its reverse.
                const auto& c1 = static_cast<const KoGeCircArc2d&>(x);
                const auto& c2 = static_cast<const KoGeCircArc2d&>(y);
                const KoGeTol tol(kBoxTolerance, kBoxTolerance);
                const bool ends =
                    (c1.startPoint().isEqualTo(c2.startPoint(), tol) && c1.endPoint().isEqualTo(c2.endPoint(), tol)) ||
                    (c1.startPoint().isEqualTo(c2.endPoint(), tol) && c1.endPoint().isEqualTo(c2.startPoint(), tol));
                // Shared ends, center and radius still fit both ways round a circle. The sweep
                // tells a quarter arc, pi/2, from the remaining 3*pi/2; its absolute value ignores
                // the direction of turning.
                same = ends && c1.center().isEqualTo(c2.center(), tol) &&
                       std::fabs(c1.radius() - c2.radius()) <= kBoxTolerance &&
                       std::fabs(std::fabs(c1.endAng() - c1.startAng()) - std::fabs(c2.endAng() - c2.startAng())) <=
                           kBoxTolerance;
            } else {
                same = x.isEqualTo(y);
            }
            if (same) {
                used[j] = true;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Two polylines are one loop when they run through the same vertices (and bulges) in the same order, from whichever
// vertex each starts.
bool polylinesEqual(const KoHatchPolyline& a, const KoHatchPolyline& b)
{
    const int n = a.vertices.length();
    // Bulges must be absent from both or present for each vertex, because the loop below reads
    // them with the vertex index.
    if (a.closed != b.closed || n < 1 || n != b.vertices.length() || a.bulges.length() != b.bulges.length() ||
        (!a.bulges.isEmpty() && a.bulges.length() != n))
        return false;
    int shift = 0;
    // Looks for the vertex of b that matches the first vertex of a; its index is the offset
    // between the two numberings.
    while (shift < n && !b.vertices[shift].isEqualTo(a.vertices[0]))
        ++shift;
    if (shift == n)
        return false;
    for (int i = 0; i < n; ++i) {
        // If a runs P, Q, R and b runs R, P, Q, then shift is 1 and a's vertices 0, 1, 2 are
        // compared with b's 1, 2, 0.
        const int k = (i + shift) % n;
        if (!a.vertices[i].isEqualTo(b.vertices[k]))
            return false;
        if (!a.bulges.isEmpty() && std::fabs(a.bulges[i] - b.bulges[k]) > KoGeContext::gTol.equalPoint())
            return false;
    }
    return true;
}

} // namespace

bool KoDbImpHatch::loopBox(const KoHatchBoundaryLoop& loop, KoGePoint2d& min, KoGePoint2d& max)
{
    // The box starts inverted so that the first point replaces both corners. When the result is
    // false the corners keep these values and must not be used as a box.
    min.set(1e50, 1e50);
    max.set(-1e50, -1e50);
    bool any = false;
    std::vector<std::unique_ptr<KoGeCurve2d>> curves;
    kodb::appendLoopCurves(viewOf(loop), curves);
    for (const auto& curve : curves) {
        KoGePoint2d lo, hi;
        // A curve that cannot give its extents is passed over; the box is then made of the others.
        if (curve->getGeomExtents(lo, hi) != Tarn::eOk)
            continue;
        extend(min, max, lo);
        extend(min, max, hi);
        any = true;
    }
    // A polyline of one vertex still has a place.
    if (!any && loop.polyline() && !loop.polyline()->vertices.isEmpty()) {
        for (int i = 0; i < loop.polyline()->vertices.length(); ++i)
            extend(min, max, loop.polyline()->vertices[i]);
        any = true;
    }
    return any;
}

// The extents take each arc's true extreme points, as the loop boxes do, so that nothing drawn lies outside them.
bool KoDbImpHatch::extents2d(KoGePoint2d& min, KoGePoint2d& max) const
{
    min.set(1e50, 1e50);
    max.set(-1e50, -1e50);
    bool any = false;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        // The loop is measured where it is kept, as the current data give it, not from a copy.
        std::int32_t type = 0;
        const KoHatchBoundaryLoop* loop = getRawLoopDataAt(static_cast<int>(i), type);
        KoGePoint2d lo, hi;
        // A loop without measurable geometry adds nothing. The result is false only when no loop
        // could be measured.
        if (!loop || !loopBox(*loop, lo, hi))
            continue;
        extend(min, max, lo);
        extend(min, max, hi);
        any = true;
    }
    return any;
}

// Turns the outcome of extents2d into a status: no measurable loop gives eInvalidInput and
// exhausted memory gives eOutOfMemory. Other exceptions pass through.
Tarn::ErrorStatus KoDbImpHatch::measuredExtents2d(KoGePoint2d& min, KoGePoint2d& max) const
{
    try {
        return extents2d(min, max) ? Tarn::eOk : Tarn::eInvalidInput;
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
}

// A loop of an annotative boundary object takes its type and geometry from the current data; where that keeps no
// geometry, from the current view's data, another view's, the loop's own, or another scale's, in that order.
const KoHatchBoundaryLoop* KoDbImpHatch::getRawLoopDataAt(int index, std::int32_t& type) const
{
    // For a valid index the result is not null, though the loop returned may have no geometry. For
    // a bad index type is left as the caller set it.
    if (index < 0 || index >= static_cast<int>(loops.size()))
        return nullptr;
    const KoHatchBoundaryLoop& own = loops[static_cast<std::size_t>(index)];
    type = own.type();
    if ((own.type() & KoDbHatch::kIsAnnotative) == 0 || !mContextManager)
        return &own;
    const auto loopOf = [index](const KoDbHatchScaleContextData* data) -> const KoHatchBoundaryLoop* {
        // A data may hold fewer loops than the hatch, or be missing altogether; both count as
        // having nothing at this index. The pointer returned refers into the data's own vector, so
        // an edit of its loops can invalidate it.
        if (!data)
            return nullptr;
        const std::vector<KoHatchBoundaryLoop>& held = data->scaleImp()->loops;
        return index < static_cast<int>(held.size()) ? &held[static_cast<std::size_t>(index)] : nullptr;
    };
    if (const KoHatchBoundaryLoop* current = loopOf(currentScaleData())) {
        // The current data's type stands even if the geometry then comes from elsewhere. Callers
        // should therefore use the type handed back, which can differ from the type() of the loop
        // returned.
        type = current->type();
        if (current->hasGeometry())
            return current;
    }
    if (const KoHatchBoundaryLoop* view = loopOf(currentViewData()); view && view->hasGeometry())
        return view;
    const KoHatchBoundaryLoop* otherView = nullptr;
    const KoHatchBoundaryLoop* otherScale = nullptr;
    // Visits all the data but keeps only the first view and the first scale that have geometry, so
    // the order of the visit decides between several.
    forEachData([&](KoDbHatchScaleContextData& data) {
        const KoHatchBoundaryLoop* held = loopOf(&data);
        if (!held || !held->hasGeometry())
            return;
        const bool isView = KoDbHatchViewContextData::cast(&data) != nullptr;
        if (isView && !otherView)
            otherView = held;
        if (!isView && !otherScale)
            otherScale = held;
    });
    if (otherView)
        return otherView;
    // The hatch's own geometry goes before another scale's. With neither, the own loop is still
    // returned, empty.
    if (own.hasGeometry() || !otherScale)
        return &own;
    return otherScale;
}

// The index must be valid: it is used on the loops before any check.
const KoHatchBoundaryLoop& KoDbImpHatch::filedLoopAt(int index, std::int32_t& type) const
{
    const KoHatchBoundaryLoop& own = loops[static_cast<std::size_t>(index)];
    const KoHatchBoundaryLoop* held = getRawLoopDataAt(index, type);
    if (!held || !held->hasGeometry()) {
        type = own.type();
        return own;
    }
    // Type and geometry can come from different data, so the kPolyline bit is taken from the loop
    // that supplies the geometry. If the type says polyline but the loop found holds edges, the
    // bit is cleared; the other bits stay.
    type = (type & ~KoDbHatch::kPolyline) | (held->type() & KoDbHatch::kPolyline);
    return *held;
}

// With kNormal every loop is taken; with kOuter, the external and outermost ones; with any other
// style, only the external ones. The views point into the loops and are good only until these
// change.
std::vector<kodb::LoopView> KoDbImpHatch::loopsForStyle() const
{
    std::vector<kodb::LoopView> chosen;
    for (int i = 0; i < static_cast<int>(loops.size()); ++i) {
        std::int32_t type = 0;
        const KoHatchBoundaryLoop* loop = getRawLoopDataAt(i, type);
        const bool external = (type & KoDbHatch::kExternal) != 0;
        const bool outermost = (type & KoDbHatch::kOutermost) != 0;
        if (loop && (style == KoDbHatch::kNormal || external || (style == KoDbHatch::kOuter && outermost)))
            chosen.push_back({type, loop->polyline(), loop->edges()});
    }
    return chosen;
}

Tarn::ErrorStatus KoDbImpHatch::insertLoop(int index, KoHatchBoundaryLoop loop)
{
    // An index equal to the number of loops is allowed and appends.
    if (index < 0 || index > static_cast<int>(loops.size()))
        return Tarn::eInvalidIndex;
    // A flag brought along by the caller says nothing about this hatch, so it is cleared and
    // worked out afresh.
    loop.setType(loop.type() & ~KoDbHatch::kDuplicate);
    KoGePoint2d min, max;
    if (loopBox(loop, min, max)) {
        const KoGeTol tol(kBoxTolerance, kBoxTolerance);
        for (const KoHatchBoundaryLoop& earlier : loops) {
            // Loops already marked as duplicates are not compared, nor is a polyline with a list
            // of edges. Despite the variable's name, all loops present are candidates, including
            // those after the insertion index.
            if ((earlier.type() & KoDbHatch::kDuplicate) != 0 ||
                ((earlier.type() ^ loop.type()) & KoDbHatch::kPolyline) != 0)
                continue;
            KoGePoint2d lo, hi;
            // Equal loops have equal boxes, so this cheaper comparison spares most of the vertex
            // and edge matching.
            if (!loopBox(earlier, lo, hi) || !lo.isEqualTo(min, tol) || !hi.isEqualTo(max, tol))
                continue;
            const bool same = loop.polyline() && earlier.polyline()
                                  ? polylinesEqual(*loop.polyline(), *earlier.polyline())
                                  : loop.edges() && earlier.edges() && edgesEqual(*loop.edges(), *earlier.edges());
            if (same) {
                loop.setType(loop.type() | KoDbHatch::kDuplicate);
                break;
            }
        }
    }
    // The hatch takes the loop before its data do, because they are given a reference to the
    // stored record; the vector must not change while they are visited.
    loops.insert(loops.begin() + index, std::move(loop));
    // Each data keeps the type, and the geometry of a loop held per scale or per view. A data that memory runs out
    // for takes the edit back: the data that took the loop let it go, and so does the hatch.
    std::vector<std::pair<KoDbHatchScaleContextData*, int>> given;
    try {
        const KoHatchBoundaryLoop& record = loops[static_cast<std::size_t>(index)];
        forEachData([index, &record, &given](KoDbHatchScaleContextData& data) {
            // The count is noted before the insertion is tried, so the undo can tell a data that
            // took the loop from one that failed. A data shorter than the hatch takes it at its
            // end: with index 3 and 2 loops held, at 2.
            const int before = data.numLoops();
            given.emplace_back(&data, before);
            (void)data.insertLoopAt(std::min(index, before), record);
        });
        evaluateHatch1(false);
    } catch (...) {
        // Only a data that has grown is undone, and at the same position as the insertion, since
        // min(index, before) is computed from the same count.
        for (const auto& [data, before] : given)
            if (data->numLoops() > before)
                (void)data->removeLoopAt(std::min(index, before));
        loops.erase(loops.begin() + index);
        throw;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHatch::removeLoop(int index)
{
    if (index < 0 || index >= static_cast<int>(loops.size()))
        return Tarn::eInvalidIndex;
    loops.erase(loops.begin() + index);
    // A data with too few loops has nothing at this index and is left alone; in the others the
    // later loops move down just as in the hatch.
    forEachData([index](KoDbHatchScaleContextData& data) {
        if (index < data.numLoops())
            (void)data.removeLoopAt(index);
    });
    // Evaluated only once the hatch and its data agree on the loops again.
    evaluateHatch1(false);
    return Tarn::eOk;
}

bool KoDbImpHatch::isClosedLoop(const KoHatchBoundaryLoop& loop)
{
    // For a polyline the flag alone decides; the positions of its first and last vertices are not
    // compared.
    if (const KoHatchPolyline* p = loop.polyline())
        return p->closed;
    const KoHatchEdgeList* e = loop.edges();
    if (!e || e->numEdges() == 0)
        return false;
    const KoGeTol tol(kCloseTolerance, kCloseTolerance);
    // Each edge must end where the next one starts, and the last where the first starts: three
    // edges are tested as 0-1, 1-2 and 2-0. A single edge is tested against itself, so a full
    // circle passes. Edges stored out of order or reversed count as open.
    for (int i = 0; i < e->numEdges(); ++i) {
        KoGePoint2d end, start;
        if (!e->edges[i]->hasEndPoint(end) || !e->edges[(i + 1) % e->numEdges()]->hasStartPoint(start) ||
            !end.isEqualTo(start, tol))
            return false;
    }
    return true;
}

void KoDbImpHatch::checkLoopsGeometry()
{
    for (KoHatchBoundaryLoop& loop : loops) {
        // Both flags are cleared first so that old findings do not linger. Only kNotClosed is
        // worked out again here, and derived loops are exempt from it.
        std::int32_t type = loop.type() & ~(KoDbHatch::kNotClosed | KoDbHatch::kSelfIntersecting);
        if ((type & KoDbHatch::kDerived) == 0 && !isClosedLoop(loop))
            type |= KoDbHatch::kNotClosed;
        loop.setType(type);
    }
}

namespace kodb {

// The caller says through mirror whether the transform reverses orientation; it is not derived
// from the matrix.
void transformLoopGeometry(KoHatchBoundaryLoop& loop, const KoGeMatrix2d& transform, bool mirror)
{
    if (KoHatchPolyline* p = loop.polyline()) {
        for (int i = 0; i < p->vertices.length(); ++i)
            p->vertices[i].transformBy(transform);
        // A bulge's sign gives the side its arc curves to, and a reflection swaps the sides: 0.5
        // becomes -0.5. Its size stays, because the included angle does not change. Edges need no
        // such step, as each curve transforms itself.
        if (mirror)
            for (int i = 0; i < p->bulges.length(); ++i)
                p->bulges[i] = -p->bulges[i];
    } else if (KoHatchEdgeList* e = loop.edges()) {
        for (int i = 0; i < e->numEdges(); ++i)
            (void)e->edges[i]->transformBy(transform);
    }
}

} // namespace kodb

// The loops move with their geometry wherever it is kept: in the hatch, and per scale or per view in its data.
void KoDbImpHatch::transformLoops(const KoGeMatrix2d& transform, bool mirror)
{
    // These are the hatch's own records, changed in place; the types and flags stay as they are.
    for (KoHatchBoundaryLoop& loop : loops)
        kodb::transformLoopGeometry(loop, transform, mirror);
    forEachData([&](KoDbHatchScaleContextData& data) {
        for (int i = 0; i < data.numLoops(); ++i)
            if (data.loopPtrAt(i))
                (void)data.transformBy(i, transform, mirror);
    });
    // The seed points move with the loops, so they keep their place relative to the boundary.
    for (int i = 0; i < seedPoints.length(); ++i)
        seedPoints[i].transformBy(transform);
}
