// The 2D polyline's changes and changed copies: splits, extension, reversal, offsets, projections, intersections,
// grip and stretch moves, snaps and its listing.

#include <kodb/database/objects/open.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/lightweight/bulge_segment.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>
#include <vector>

using kodb::polylines::kBulgeZero2d;
using kodb::polylines::Path2d;

namespace {

// Bulge size above which a segment counts as an arc for the grip and stretch moves. Bulge is the
// tangent of a quarter of the sweep, so 1e-6 is a sweep of about 4e-6 radians. The counting of
// middle grips and the refitting of bulges share it; with two different limits a middle could be
// counted as a grip but not followed by its arc.
constexpr double kGripBulge = 1e-6;

// Each lightweight piece becomes a 2D polyline with this polyline's values.
Tarn::ErrorStatus piecesAs2d(const KoDb2dPolyline& source, KoDbVoidPtrArray& lightPieces, KoDbVoidPtrArray& out)
{
    // Keeps the first failure. The loop goes on after one, since the light pieces are raw pointers
    // and a piece left behind would have no owner.
    Tarn::ErrorStatus failure = Tarn::eOk;
    for (int i = 0; i < lightPieces.length(); ++i) {
        // Takes over the raw pointer, so a piece is deleted at the end of its round unless it is
        // released to the output. The entries of lightPieces must not be used after this function.
        std::unique_ptr<KoDbEntity> piece(static_cast<KoDbEntity*>(lightPieces[i]));
        auto* light = KoDbPolyline::cast(piece.get());
        // A piece that is not a lightweight polyline goes to the output as it is, without
        // conversion.
        if (!light) {
            if (!kodb::appendPiece(out, piece.release()) && failure == Tarn::eOk)
                failure = Tarn::eOutOfMemory;
            continue;
        }
        KoDb2dPolyline* made = nullptr;
        const Tarn::ErrorStatus converted = light->convertTo(made, false);
        if (converted != Tarn::eOk) {
            // The light piece is still freed by its holder here; nothing is added to the output
            // for it.
            if (failure == Tarn::eOk)
                failure = converted;
            continue;
        }
        (void)made->setPropertiesFrom(&source, true);
        made->poly2dImp()->defaultStartWidth = source.defaultStartWidth();
        made->poly2dImp()->defaultEndWidth = source.defaultEndWidth();
        if (!kodb::appendPiece(out, made) && failure == Tarn::eOk)
            failure = Tarn::eOutOfMemory;
    }
    return failure;
}

// A vertex of the list, with its id, for edits that go by position.
struct ListVertex
{
    // Points at an open database vertex or at an object held by the list itself. In the second
    // case the id stays null, so code that needs an id must first know that the list is in a
    // database.
    KoDb2dVertex* vertex = nullptr;
    KoDbObjectId id;
};

// Opens every vertex of the list for write (in a database) or hands out the objects, in list order, and closes
// the opened ones when it ends.
class OpenVertices
{
public:
    // Works in two passes. The walk opens vertices for read and merely collects ids; opening for
    // write waits until the walk has ended, so that it does not meet the walk's own read access.
    // Outside a database there is nothing to open and the collected pointers are used directly.
    OpenVertices(const KoDbImp2dPolyline& polyline, bool controlOnly)
    {
        KoDbSpace& list = const_cast<KoDbImp2dPolyline&>(polyline).subEntities();
        mResident = list.isInDatabase();
        std::vector<KoDbObjectId> ids;
        std::vector<KoDbEntity*> held;
        (void)kodb::polylines::forEachVertex(polyline, KoDb::kForRead, [&](KoDbEntity& e, KoDbObjectId id) {
            const KoDb2dVertex* v = KoDb2dVertex::cast(&e);
            // With controlOnly the list holds just the frame of a spline fit. Positions in it are
            // then frame positions, not positions in the whole vertex list.
            if (!v || (controlOnly && v->vertexType() != KoDb::k2dSplineCtlVertex))
                return true;
            if (mResident)
                ids.push_back(id);
            else
                held.push_back(&e);
            return true;
        });
        if (!mResident) {
            for (KoDbEntity* e : held)
                mVertices.push_back({KoDb2dVertex::cast(e), KoDbObjectId::kNull});
            return;
        }
        for (const KoDbObjectId id : ids) {
            KoDbEntity* e = nullptr;
            mStatus = kodbOpenKoDbEntity(e, id, KoDb::kForWrite);
            // Stops at the first vertex that cannot be opened. Those opened before it stay in the
            // list, so the destructor closes them, but the list is incomplete: callers must test
            // status() before they use vertices().
            if (mStatus != Tarn::eOk)
                return;
            mVertices.push_back({KoDb2dVertex::cast(e), id});
        }
    }
    ~OpenVertices()
    {
        if (!mResident)
            return;
        // A destructor has no status to hand back, so a failed close is fatal instead of being
        // dropped.
        for (const ListVertex& v : mVertices)
            if (v.vertex->close() != Tarn::eOk)
                KODB_FATAL(u"a vertex of a polyline could not be closed");
    }
    // A copy would close the same vertices a second time.
    OpenVertices(const OpenVertices&) = delete;
    OpenVertices& operator=(const OpenVertices&) = delete;

    std::vector<ListVertex>& vertices() { return mVertices; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    std::vector<ListVertex> mVertices;
    bool mResident = false;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

// The bulge of the arc through three points, in the turning sense they give; 0 when they lie on a line.
double bulgeThrough(const KoGePoint2d& a, const KoGePoint2d& m, const KoGePoint2d& b)
{
    // The sign gives the turn at the middle point: positive is counterclockwise. For (0,0), (1,1),
    // (2,0) it is 1 * -1 - 1 * 1 = -2, a clockwise arc.
    const double cross = (m - a).crossProduct(b - m);
    // Twice the doubled signed area of the triangle, and the divisor of the centre formula below.
    // It is zero for points on a line, where no circle exists, so the test has to come before the
    // division.
    const double d = 2.0 * (a.x * (m.y - b.y) + m.x * (b.y - a.y) + b.x * (a.y - m.y));
    if (std::fabs(d) < 1e-300 || std::fabs(cross) < 1e-14)
        return 0.0;
    const double a2 = a.x * a.x + a.y * a.y;
    const double m2 = m.x * m.x + m.y * m.y;
    const double b2 = b.x * b.x + b.y * b.y;
    // Centre of the circle through the three points. For (0,0), (1,1), (2,0) d is -4 and the
    // centre comes out as (1,0).
    const KoGePoint2d c((a2 * (m.y - b.y) + m2 * (b.y - a.y) + b2 * (a.y - m.y)) / d,
                        (a2 * (b.x - m.x) + m2 * (a.x - b.x) + b2 * (m.x - a.x)) / d);
    const double a1 = std::atan2(a.y - c.y, a.x - c.x);
    const double a3 = std::atan2(b.y - c.y, b.x - c.x);
    const bool ccw = cross > 0.0;
    // The sweep is measured from a to b in the direction of the turn, so it is the part of the
    // circle that passes through m. In the example the angles are pi and 0, the clockwise sweep is
    // pi, and the bulge is -tan(pi / 4) = -1.
    double sweep = ccw ? a3 - a1 : a1 - a3;
    sweep = kodb::normalizedAngle(sweep);
    const double bulge = std::tan(sweep / 4.0);
    return ccw ? bulge : -bulge;
}

} // namespace

// The offset is the lightweight polyline's; its failures are answered, and eOk stays for an offset that is truly
// empty.
Tarn::ErrorStatus KoDb2dPolyline::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    // A temporary on the stack: the offset is worked out on this copy and the polyline itself is
    // not touched.
    KoDbPolyline lightweight;
    if (const Tarn::ErrorStatus status = poly2dImp()->toLightweight(lightweight); status != Tarn::eOk)
        return status;
    // The fitted path of a spline fit closes its corners by arcs, whatever the host prefers.
    KoDbVoidPtrArray pieces;
    const Tarn::ErrorStatus status = kodb::polylines::offsetLightweight(
        lightweight, offsetDist, pieces, !(poly2dImp()->flags & KoDbImp2dPolyline::kSplineFit), database());
    // Runs even when the offset failed, because the pieces made up to then are raw pointers that
    // still need an owner. The offset's own failure is then answered before one from the
    // conversion.
    const Tarn::ErrorStatus converted = piecesAs2d(*this, pieces, offsetCurves);
    return status != Tarn::eOk ? status : converted;
}

// The work is done on a temporary lightweight copy, to which the type and both markers are handed
// on unchanged. A failure to build the copy is answered before points is touched.
Tarn::ErrorStatus KoDb2dPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                                std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eNullEntityPointer;
    KoDbPolyline lightweight;
    if (const Tarn::ErrorStatus status = poly2dImp()->toLightweight(lightweight); status != Tarn::eOk)
        return status;
    return lightweight.intersectWith(other, type, points, thisMarker, otherMarker);
}

// Same route as the overload above, with the projection plane handed on to the lightweight
// polyline.
Tarn::ErrorStatus KoDb2dPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eNullEntityPointer;
    KoDbPolyline lightweight;
    if (const Tarn::ErrorStatus status = poly2dImp()->toLightweight(lightweight); status != Tarn::eOk)
        return status;
    return lightweight.intersectWith(other, type, projectionPlane, points, thisMarker, otherMarker);
}

// Moves the end vertex to the new point; no vertex is added unless the polyline is a spline fit.
// The point must lie in the polyline's plane and on the continuation of the end segment, along its
// line or its circle. Closed polylines have no end and are refused.
Tarn::ErrorStatus KoDb2dPolyline::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    if (p->closed())
        return Tarn::eInvalidInput;
    const KoGeVector3d normal = p->normalValue();
    KoGePoint3d target = toPoint;
    // In the coordinates of the polyline's plane z is the height along the normal, so comparing it
    // with the elevation tests that the point lies in the plane. What follows can then work in two
    // dimensions.
    target.transformBy(KoGeMatrix3d::worldToPlane(normal));
    if (std::fabs(target.z - p->elevation) > 1e-10)
        return Tarn::eInvalidInput;
    const KoGePoint2d q(target.x, target.y);
    const bool spline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    // Leaves before the vertices are opened below, since extendFrame opens them itself.
    if (spline)
        return extendFrame(extendStart, q);
    OpenVertices open(*p, false);
    if (open.status() != Tarn::eOk)
        return open.status();
    std::vector<ListVertex>& list = open.vertices();
    if (list.size() < 2)
        return Tarn::eAmbiguousOutput;
    // e is the end vertex that moves and n its neighbour, whichever end is extended.
    KoDb2dVertex* e = extendStart ? list.front().vertex : list.back().vertex;
    KoDb2dVertex* n = extendStart ? list[1].vertex : list[list.size() - 2].vertex;
    // Bulge and widths of a segment are kept by the vertex that starts it. At the start of the
    // polyline that is the moving vertex, at the end it is the neighbour.
    KoDb2dVertex* carrier = extendStart ? e : n;
    const double beta = carrier->bulge();
    const KoGePoint2d ep(e->position().x, e->position().y);
    const KoGePoint2d np(n->position().x, n->position().y);
    // a and b are the end segment in the polyline's own direction. The sign of the bulge and the
    // order of the widths hold for that direction alone.
    const KoGePoint2d a = extendStart ? ep : np;
    const KoGePoint2d b = extendStart ? np : ep;
    const double ws = carrier->startWidth();
    const double we = carrier->endWidth();
    const bool tapered = std::fabs(we - ws) > 1e-10;
    if (std::fabs(beta) >= kBulgeZero2d) {
        kodb::polylines::BulgeArc arc;
        if (kodb::polylines::arcOfBulge(a, b, beta, arc, kBulgeZero2d) != Tarn::eOk)
            return Tarn::eInvalidInput;
        double f = 0.0;
        // A point that already lies on the arc would shorten it, so it is refused. The next test
        // refuses a point off the circle.
        if (kodb::polylines::fractionOnSegment(a, b, beta, q, f, kBulgeZero2d, KoGeContext::gTol.equalPoint()))
            return Tarn::eInvalidInput;
        if (std::fabs(arc.centre.distanceTo(q) - arc.radius) > KoGeContext::gTol.equalPoint())
            return Tarn::eInvalidInput;
        // The new arc keeps the circle and the sense of turning.
        const KoGePoint2d from = extendStart ? q : np;
        const KoGePoint2d to = extendStart ? np : q;
        const double a0 = std::atan2(from.y - arc.centre.y, from.x - arc.centre.x);
        const double a1 = std::atan2(to.y - arc.centre.y, to.x - arc.centre.x);
        // The sweep is taken again over the whole longer arc. For a counterclockwise quarter
        // circle from (1,0) to (0,1) about the origin, extended at its end to (-1,0), it grows
        // from pi / 2 to pi and the bulge from about 0.414 to 1.
        const double sweep = kodb::normalizedAngle(beta > 0.0 ? a1 - a0 : a0 - a1);
        const double newBulge = beta > 0.0 ? std::tan(sweep / 4.0) : -std::tan(sweep / 4.0);
        // Lengths are measured along the arc, since the width changes evenly with the distance
        // run. dl is what the extension adds.
        const double l0 = kodb::polylines::segmentLength(a, b, beta, kBulgeZero2d);
        const double dl = kodb::polylines::segmentLength(from, to, newBulge, kBulgeZero2d) - l0;
        e->vertex2dImp()->setPosition(KoGePoint3d(q.x, q.y, e->position().z));
        carrier->vertex2dImp()->storeBulge(newBulge);
        // Carries the taper on at the same rate, but not below zero. Widths 1 to 2 over a length
        // of 4, extended by 2, give an end width of 2.5 at the end, or a start width of 0.5 at the
        // start. A constant width needs no change.
        if (tapered && l0 > 0.0) {
            if (extendStart)
                e->vertex2dImp()->storeStartWidth(std::max(0.0, ws + (ws - we) / l0 * dl));
            else
                n->vertex2dImp()->storeEndWidth(std::max(0.0, we + (we - ws) / l0 * dl));
        }
        return Tarn::eOk;
    }
    // A straight end: the point must lie on the continuation beyond the end vertex.
    const KoGeVector2d along = ep - np;
    const double length = along.length();
    // Two coinciding end vertices give no direction to extend along, and the division below would
    // fail.
    if (length <= 0.0)
        return Tarn::eInvalidInput;
    const KoGeVector2d u = along / length;
    const KoGeVector2d w = q - np;
    // The cross product with the unit vector is the distance from the line, and the dot product
    // the distance run from the neighbour. With the neighbour at (0,0) and the end at (4,0), (6,0)
    // is taken, while (6,1) is off the line and (3,0) is not beyond the end.
    if (std::fabs(u.crossProduct(w)) > KoGeContext::gTol.equalPoint() ||
        w.dotProduct(u) <= length + KoGeContext::gTol.equalPoint())
        return Tarn::eInvalidInput;
    const double dl = q.distanceTo(ep);
    if (tapered) {
        if (extendStart)
            e->vertex2dImp()->storeStartWidth(std::max(0.0, ws + (ws - we) / length * dl));
        else
            n->vertex2dImp()->storeEndWidth(std::max(0.0, we + (we - ws) / length * dl));
    }
    e->vertex2dImp()->setPosition(KoGePoint3d(q.x, q.y, e->position().z));
    return Tarn::eOk;
}

// The frame of a spline fit grows by a control vertex on the continuation of its end segment, and the fit is made
// again.
Tarn::ErrorStatus KoDb2dPolyline::extendFrame(bool extendStart, const KoGePoint2d& q)
{
    KoDbImp2dPolyline* p = poly2dImp();
    KoDbObjectId after;
    const KoDbEntity* afterHeld = nullptr;
    {
        // The block closes the frame's vertices before the fit is made again at the end of the
        // method.
        OpenVertices open(*p, true);
        if (open.status() != Tarn::eOk)
            return open.status();
        // Holds control vertices alone, so the end segment tested here is that of the frame and
        // not of the fitted path.
        std::vector<ListVertex>& frame = open.vertices();
        if (frame.size() < 2)
            return Tarn::eAmbiguousOutput;
        KoDb2dVertex* e = extendStart ? frame.front().vertex : frame.back().vertex;
        KoDb2dVertex* n = extendStart ? frame[1].vertex : frame[frame.size() - 2].vertex;
        const KoGePoint2d ep(e->position().x, e->position().y);
        const KoGePoint2d np(n->position().x, n->position().y);
        const KoGeVector2d along = ep - np;
        const double length = along.length();
        if (length <= 0.0)
            return Tarn::eInvalidInput;
        const KoGeVector2d u = along / length;
        const KoGeVector2d w = q - np;
        if (std::fabs(u.crossProduct(w)) > KoGeContext::gTol.equalPoint() ||
            w.dotProduct(u) <= length + KoGeContext::gTol.equalPoint())
            return Tarn::eInvalidInput;
        // The width follows the taper of the first fit vertex.
        std::vector<kodb::polylines::Entry> entries = kodb::polylines::entriesOf(*p);
        std::vector<kodb::polylines::Entry> live;
        for (const kodb::polylines::Entry& entry : entries)
            if (!entry.erased)
                live.push_back(entry);
        double width = 0.0;
        // The second and third entries that are not erased give the taper, whichever end grows.
        // With fewer than three the new vertex gets width 0.
        if (live.size() >= 3) {
            // Reads one entry either from its held object or by opening its id. When that fails
            // the outputs keep the values they had, which are zeros at the calls below.
            auto readVertex = [](const kodb::polylines::Entry& entry, KoGePoint2d& at, double& s, double& en) {
                if (entry.held) {
                    const KoDb2dVertex* v = KoDb2dVertex::cast(entry.held);
                    if (!v)
                        return;
                    at = KoGePoint2d(v->position().x, v->position().y);
                    s = v->startWidth();
                    en = v->endWidth();
                    return;
                }
                KoDbObject* object = nullptr;
                bool opened = false;
                if (accessKoDbObjectForRead(object, entry.id, KoDb2dVertex::desc(), opened) != Tarn::eOk)
                    return;
                const KoDb2dVertex* v = KoDb2dVertex::cast(object);
                at = KoGePoint2d(v->position().x, v->position().y);
                s = v->startWidth();
                en = v->endWidth();
                // Closes what was opened here and nothing else; a vertex that was already open
                // still belongs to whoever opened it, such as the OpenVertices above.
                if (opened)
                    (void)object->close();
            };
            KoGePoint2d second;
            KoGePoint2d third;
            double s = 0.0;
            double en = 0.0;
            double unused = 0.0;
            readVertex(live[1], second, s, en);
            // Just the position of the third entry is wanted, so both of its widths go to the same
            // unused variable.
            readVertex(live[2], third, unused, unused);
            if (std::fabs(en - s) <= 1e-10) {
                width = s;
            } else {
                const double d = second.distanceTo(third);
                const double moved = q.distanceTo(ep);
                // The taper's rate times the distance moved, added to the width at the old end.
                // With widths 1 and 2 over a distance of 4 and a move of 2, the start gets its
                // start width less 0.5 and the end its end width plus 0.5. If the two entries
                // coincide there is no rate, and the start width is taken.
                width = d > 0.0 ? (extendStart ? moved * (s - en) / d + e->startWidth()
                                               : moved * (en - s) / d + e->endWidth())
                                : s;
            }
            // A taper that narrows outward could carry the width below zero.
            width = std::max(width, 0.0);
        }
        // Both widths are the same value and the bulge is 0, as this is a point of the frame. The
        // object belongs to this method until the insertion succeeds.
        auto* made = new KoDb2dVertex(KoGePoint3d(q.x, q.y, 0.0), 0.0, width, width, 0.0);
        made->vertex2dImp()->setVertexType(KoDb::k2dSplineCtlVertex);
        (void)made->setPropertiesFrom(e, true);
        Tarn::ErrorStatus inserted = Tarn::eOk;
        // Entries outside a database are named by pointer, those in one by id. In both cases a
        // null place is passed to extend the start, and the last entry of the whole list to extend
        // the end.
        if (!p->subEntities().isInDatabase()) {
            afterHeld = extendStart ? nullptr : entries.back().held;
            inserted = p->insertSubEntityAfter(afterHeld, made);
        } else {
            after = extendStart ? KoDbObjectId::kNull : entries.back().id;
            inserted = static_cast<KoDbPolylineSpace&>(p->subEntities()).insertKoDbEntity(nullptr, after.stub(), made);
            // The inserted vertex is still open and OpenVertices does not know of it, so it has to
            // be closed here.
            if (inserted == Tarn::eOk && made->close() != Tarn::eOk)
                KODB_FATAL(u"a control vertex added by an extension could not be closed");
        }
        if (inserted != Tarn::eOk) {
            // After a failed insertion nothing else owns the vertex.
            delete made;
            return inserted;
        }
    }
    // By now the frame already holds the new control vertex, so a failure answered here does not
    // mean that the polyline is unchanged.
    return splineFit();
}

// Turns the direction around in place: the vertex objects keep their order in the list and
// exchange their data. A fitted polyline is first taken back to its simple form and fitted again
// afterwards, so that the fit is built from the reversed vertices.
Tarn::ErrorStatus KoDb2dPolyline::reverseCurve()
{
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    // Has to be read before straighten(), as it says which fit to make again at the end.
    const KoDb::Poly2dType type = p->polyType();
    if (type != KoDb::k2dSimplePoly)
        if (const Tarn::ErrorStatus status = straighten(); status != Tarn::eOk)
            return status;
    {
        // The block closes the vertices before the conversion that may follow.
        OpenVertices open(*p, false);
        if (open.status() != Tarn::eOk)
            return open.status();
        std::vector<ListVertex>& list = open.vertices();
        const std::size_t n = list.size();
        // Positions, tangents and their use swap ends; widths and types keep their places.
        for (std::size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
            KoDbImp2dVertex* a = list[i].vertex->vertex2dImp();
            KoDbImp2dVertex* b = list[j].vertex->vertex2dImp();
            const KoGePoint3d pa = a->position();
            const double ta = a->tangent();
            const bool ua = a->tangentUsed();
            a->setPosition(b->position());
            a->storeTangent(b->tangent());
            a->setTangentUsed(b->tangentUsed());
            b->setPosition(pa);
            b->storeTangent(ta);
            b->setTangentUsed(ua);
        }
        // All bulges are read before any is stored, since the stores below go to other positions
        // and would overwrite values still needed.
        std::vector<double> bulges;
        for (const ListVertex& v : list)
            bulges.push_back(v.vertex->bulge());
        // Positions were exchanged above; the bulges follow their segments with the other sign.
        std::vector<double> reversed(n, 0.0);
        // Segment k joins vertices k and k + 1; seen backwards it starts at position n - 2 - k and
        // turns the other way. Four vertices with bulges 0.5, 0 and -1 become 1, 0 and -0.5.
        // Writing k + 1 < n avoids the wrap that n - 1 would give for n = 0.
        for (std::size_t k = 0; k + 1 < n; ++k)
            reversed[n - 2 - k] = -bulges[k];
        // The closing segment joins the last vertex to the first and still does after the
        // exchange, so its bulge keeps its place and changes sign alone. In an open polyline the
        // last bulge becomes 0.
        if (n > 0 && p->closed())
            reversed[n - 1] = -bulges[n - 1];
        for (std::size_t k = 0; k < n; ++k)
            list[k].vertex->vertex2dImp()->storeBulge(reversed[k]);
    }
    if (type != KoDb::k2dSimplePoly)
        (void)convertToPolyType(type);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb2dPolyline::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    // Projects along the plane's own normal. Its sign does not matter to the test for a direction
    // parallel to the plane, which takes the absolute value.
    return getProjectedCurve(plane, -plane.normal(), projectedCurve);
}

// The projected points are expressed in the target plane, and the result takes that plane's normal and
// elevation, so that it lies where the points do.
Tarn::ErrorStatus KoDb2dPolyline::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                    KoDbCurve*& projectedCurve) const
{
    // Set first, so that a failing call leaves null and not the caller's old pointer.
    projectedCurve = nullptr;
    const KoGeVector3d normal = plane.normal().normal();
    // A direction parallel to the plane would not carry points onto it. Both vectors are of unit
    // length, so the limit applies to the cosine of the angle between direction and normal.
    if (std::fabs(projectionDirection.normal().dotProduct(normal)) < 1e-10)
        return Tarn::eInvalidInput;
    const KoDbImp2dPolyline* p = poly2dImp();
    auto made = std::make_unique<KoDb2dPolyline>();
    const KoGeMatrix3d toTarget = KoGeMatrix3d::worldToPlane(normal);
    // All points of the plane have the same z in its own coordinates, so one of them gives the
    // elevation. A plane through (0,0,5) with the Z axis as normal gives 5.
    KoGePoint3d onPlane = plane.pointOnPlane();
    onPlane.transformBy(toTarget);
    const double targetElevation = onPlane.z;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& e, KoDbObjectId) {
            const KoDb2dVertex* v = KoDb2dVertex::cast(&e);
            if (!v)
                return true;
            // The position in world coordinates, as the projection needs it; the result is then
            // turned into the target plane's coordinates.
            KoGePoint3d world = vertexPosition(*v);
            if (world.project(plane, projectionDirection, world) != Tarn::eOk)
                return true;
            world.transformBy(toTarget);
            auto* copy = new KoDb2dVertex(KoGePoint3d(world.x, world.y, 0.0), v->bulge(), v->startWidth(),
                                          v->endWidth(), v->tangent());
            // The flags tell control vertices from the others, so the copy has to carry them to
            // keep its part in a fitted polyline.
            copy->vertex2dImp()->setVertexFlags(v->vertex2dImp()->vertexFlags());
            (void)copy->setPropertiesFrom(v, true);
            // A copy that was not appended still belongs to this lambda. It is deleted, and false
            // ends the walk; the status kept in failure is answered after it.
            failure = made->appendVertex(copy);
            if (failure != Tarn::eOk) {
                delete copy;
                return false;
            }
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    (void)made->setPropertiesFrom(this, false);
    // Written straight into the implementation: the vertices are already given in the target
    // plane's coordinates, so normal and elevation must be set to match them without moving them
    // again.
    KoDbImp2dPolyline* q = made->poly2dImp();
    (void)q->storePolyType(p->polyType());
    q->defaultStartWidth = p->defaultStartWidth;
    q->defaultEndWidth = p->defaultEndWidth;
    q->storeThickness(p->thickness());
    (void)q->storeNormal(normal);
    q->elevation = targetElevation;
    q->setFlag(KoDbImp2dPolyline::kPlinegen, (p->flags & KoDbImp2dPolyline::kPlinegen) != 0);
    q->setFlag(KoDbImp2dPolyline::kClosed, p->closed());
    // Ownership passes to the caller here. On the earlier returns the unique_ptr deletes the
    // unfinished polyline with the vertices it took.
    projectedCurve = made.release();
    return Tarn::eOk;
}

// Grip indices come in descending order and are matched from the last while the grips are counted upward.
Tarn::ErrorStatus KoDb2dPolyline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    bool recorded = false;
    // When the move was recorded as pending there is nothing to do here, and the vertices must
    // stay as they are.
    if (const Tarn::ErrorStatus status = p->recordPendingMove(KoDbPendingMove::kGripMove, indices, offset, recorded);
        status != Tarn::eOk || recorded)
        return status;
    const bool spline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    // With a thickness each grip has a raised twin, and grip g owns the indices 2g and 2g + 1.
    const bool twins = thickness() != 0.0;
    KoGeVector3d local = offset;
    local.transformBy(KoGeMatrix3d::worldToPlane(p->normalValue()));
    const KoGeVector2d shift(local.x, local.y);
    // The indices are used up from the last while the grips are counted upward, so an index that lies below one
    // already passed is never reached.
    int next = indices.length() - 1;
    // Tells whether a grip was chosen and uses up its index, or both indices when the twin was
    // chosen too, so that a pair moves its grip once. With twins and indices 7, 6, 2, grip 1 takes
    // the 2 and grip 3 takes the 6 and the 7. Calls must come in rising grip order, as each one
    // looks at the last unused index alone.
    auto matched = [&](int grip) {
        const int first = twins ? 2 * grip : grip;
        if (next < 0 || (indices[next] != first && !(twins && indices[next] == first + 1)))
            return false;
        const bool twin = indices[next] == first + 1;
        --next;
        if (twins && !twin && next >= 0 && indices[next] == first + 1)
            --next;
        return true;
    };
    OpenVertices open(*p, spline);
    if (open.status() != Tarn::eOk)
        return open.status();
    std::vector<ListVertex>& list = open.vertices();
    const std::size_t n = list.size();
    // Positions before the move. Middles have to be worked out from these.
    std::vector<KoGePoint2d> before(n);
    for (std::size_t i = 0; i < n; ++i)
        before[i] = KoGePoint2d(list[i].vertex->position().x, list[i].vertex->position().y);
    int grip = 0;
    std::vector<bool> vertexMoved(n, false);
    std::vector<bool> midMoved(n, false);
    std::vector<KoGePoint2d> mids(n);
    // This is the numbering the indices refer to: the middle of an arc comes between its two
    // vertices. With three vertices and an arc first, grip 0 is the first vertex, 1 the arc's
    // middle, 2 and 3 the other vertices. A change of order here would move the wrong grips.
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && std::fabs(list[i - 1].vertex->bulge()) > kGripBulge) {
            const KoGeVector2d h = (before[i] - before[i - 1]) / 2.0;
            // The middle lies half a chord along and bulge times half a chord to the side. From
            // (0,0) to (2,0) with bulge 1, h is (1,0) and the middle is (1,-1).
            mids[i - 1] = before[i - 1] + h + KoGeVector2d(h.y, -h.x) * list[i - 1].vertex->bulge();
            midMoved[i - 1] = matched(grip++);
        }
        vertexMoved[i] = matched(grip++);
    }
    // The middle of the closing arc is counted after all vertices.
    if (p->closed() && n > 1 && std::fabs(list[n - 1].vertex->bulge()) > kGripBulge) {
        const KoGeVector2d h = (before[0] - before[n - 1]) / 2.0;
        mids[n - 1] = before[n - 1] + h + KoGeVector2d(h.y, -h.x) * list[n - 1].vertex->bulge();
        midMoved[n - 1] = matched(grip++);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (vertexMoved[i]) {
            const KoGePoint3d place = list[i].vertex->position();
            list[i].vertex->vertex2dImp()->setPosition(
                KoGePoint3d(place.x + shift.x, place.y + shift.y, place.z + local.z));
        }
    if (!spline) {
        const std::size_t segments = p->closed() ? n : (n ? n - 1 : 0);
        for (std::size_t k = 0; k < segments; ++k) {
            const std::size_t next = (k + 1) % n;
            if (std::fabs(list[k].vertex->bulge()) <= kGripBulge)
                continue;
            // When both ends and the middle move by the same shift, the arc's shape stays, and so
            // does its bulge. It also stays when none of the three moved.
            const bool pureShift = vertexMoved[k] && midMoved[k] && vertexMoved[next];
            const bool anything = vertexMoved[k] || midMoved[k] || vertexMoved[next];
            if (!anything || pureShift)
                continue;
            const KoGePoint2d s(list[k].vertex->position().x, list[k].vertex->position().y);
            const KoGePoint2d e(list[next].vertex->position().x, list[next].vertex->position().y);
            // A middle that was not chosen stays where it was, and the arc is bent to pass through
            // it. For the arc from (0,0) to (2,0) with middle (1,-1), moving the middle alone by
            // (0,1) puts it at (1,0), on the chord, and the bulge becomes 0.
            const KoGePoint2d m = midMoved[k] ? mids[k] + shift : mids[k];
            // Three points of which two coincide fix no arc, so the old bulge is kept.
            if (s.isEqualTo(m) || m.isEqualTo(e) || s.isEqualTo(e))
                continue;
            list[k].vertex->vertex2dImp()->storeBulge(bulgeThrough(s, m, e));
        }
    }
    if (spline)
        return splineFit();
    return Tarn::eOk;
}

// Moves the chosen vertices in the plane. Unlike a grip move it has no middle points: an arc
// follows its ends. Indices are expected in rising order.
Tarn::ErrorStatus KoDb2dPolyline::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    bool recorded = false;
    if (const Tarn::ErrorStatus status = p->recordPendingMove(KoDbPendingMove::kStretchMove, indices, offset, recorded);
        status != Tarn::eOk || recorded)
        return status;
    const bool spline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    const bool twins = thickness() != 0.0;
    KoGeVector3d local = offset;
    local.transformBy(KoGeMatrix3d::worldToPlane(p->normalValue()));
    // The part of the offset along the normal goes to the elevation, which all vertices share. It
    // is then cleared so that the vertices move in the plane alone.
    p->elevation += local.z;
    local.z = 0.0;
    OpenVertices open(*p, spline);
    if (open.status() != Tarn::eOk)
        return open.status();
    std::vector<ListVertex>& list = open.vertices();
    const std::size_t n = list.size();
    // The indices are used up from the first while the stretch points are counted upward.
    std::vector<bool> moved(n, false);
    int next = 0;
    for (std::size_t i = 0; i < n && next < indices.length(); ++i) {
        const int first = twins ? static_cast<int>(2 * i) : static_cast<int>(i);
        // Takes the index of the point, that of its raised twin, and repeats of them, but moves
        // the vertex once. With a thickness, the indices 2, 3 and 5 mark vertices 1 and 2. An
        // index lower than the point being counted is not matched any more and blocks those after
        // it.
        while (next < indices.length() && (indices[next] == first || (twins && indices[next] == first + 1))) {
            moved[i] = true;
            ++next;
        }
    }
    std::vector<KoGePoint2d> before(n);
    for (std::size_t i = 0; i < n; ++i)
        before[i] = KoGePoint2d(list[i].vertex->position().x, list[i].vertex->position().y);
    for (std::size_t i = 0; i < n; ++i)
        if (moved[i]) {
            const KoGePoint3d place = list[i].vertex->position();
            list[i].vertex->vertex2dImp()->setPosition(KoGePoint3d(place.x + local.x, place.y + local.y, place.z));
        }
    if (!spline) {
        // An arc whose one end moved keeps its height above the chord.
        const std::size_t segments = p->closed() ? n : (n ? n - 1 : 0);
        for (std::size_t k = 0; k < segments; ++k) {
            const std::size_t next = (k + 1) % n;
            const double b = list[k].vertex->bulge();
            // If both ends moved or neither did, the chord has kept its length and the bulge still
            // fits.
            if (moved[k] == moved[next] || std::fabs(b) <= kGripBulge)
                continue;
            const double oldChord = before[k].distanceTo(before[next]);
            const KoGePoint2d s(list[k].vertex->position().x, list[k].vertex->position().y);
            const KoGePoint2d e(list[next].vertex->position().x, list[next].vertex->position().y);
            const double newChord = s.distanceTo(e);
            // An arc's height is bulge times half the chord, so the bulge grows as the chord
            // shrinks. A chord of 4 with bulge 0.5 has height 1; at a chord of 2 the bulge becomes
            // 1 and the height is still 1. A chord that has all but vanished gets 0, which also
            // avoids a division by zero.
            list[k].vertex->vertex2dImp()->storeBulge(newChord * 1e8 <= oldChord ? 0.0 : b * oldChord / newChord);
        }
    }
    if (spline)
        return splineFit();
    return Tarn::eOk;
}

namespace {

// One segment of the path as the snaps see it: its ends in the plane and in the world, and its arc when it is
// round.
struct SnapSegment
{
    // The bulge, the arc and its centre refer to a and b in this order, in the coordinates of the
    // path's plane.
    KoGePoint2d a;
    KoGePoint2d b;
    KoGePoint3d start;
    KoGePoint3d end;
    double bulge = 0.0;
    bool round = false;
    // Filled by arcOfBulge; to be read when round is true and not otherwise, as is the centre
    // below.
    kodb::polylines::BulgeArc arc;
    KoGePoint3d centre;

    // Used for points already known to lie on the segment's circle, to tell whether they fall on
    // the part that the segment covers.
    bool holds(const KoGePoint2d& point) const
    {
        double f = 0.0;
        return kodb::polylines::fractionOnSegment(a, b, bulge, point, f, kBulgeZero2d);
    }
    KoGePoint2d circlePoint(double angle) const
    {
        return KoGePoint2d(arc.centre.x + arc.radius * std::cos(angle), arc.centre.y + arc.radius * std::sin(angle));
    }
};

// Gathers the snap points of a path, each followed by its twin raised by the thickness. Nearest keeps the one
// point nearest the pick for the whole path, as seen along the view direction.
class PathSnapper
{
public:
    // Keeps references to the path and to the caller's list, so both must outlive the snapper. The
    // view direction is the third row of the view matrix. If it is zero, the Z axis stands in for
    // the plane in which distances are measured.
    PathSnapper(const Path2d& path, double thickness, const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints)
        : mPath(path), mLift(path.normal * thickness), mRaised(thickness != 0.0), mPick(pickPoint), mLast(lastPoint),
          mViewDirection(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2)),
          mSeen(!mViewDirection.isZeroLength()),
          mViewPlane(KoGePoint3d::kOrigin, mSeen ? mViewDirection : KoGeVector3d::kZAxis),
          mPickSeen(pickPoint.orthoProject(mViewPlane)), mXAxis(path.toWorld(KoGeVector2d(1.0, 0.0))),
          mPoints(snapPoints), mSnaps(snapPoints)
    {}

    /// eOutOfMemory, with the list as it came, once a point has found no room.
    Tarn::ErrorStatus status() const { return mSnaps.status(); }

    // Goes by vertices and not by segments, so a point shared by two segments is given once.
    void ends()
    {
        for (const kodb::polylines::PathVertex& v : mPath.vertices)
            both(mPath.toWorld(v.point));
    }

    // The segment's snaps of a mode; a segment of no length has none.
    void segment(std::size_t i, std::int32_t osnapMode)
    {
        SnapSegment s;
        s.a = mPath.from(i).point;
        s.b = mPath.to(i).point;
        s.start = mPath.toWorld(s.a);
        s.end = mPath.toWorld(s.b);
        // Such a segment has no direction and no arc to work with.
        if (s.start == s.end)
            return;
        s.bulge = mPath.from(i).bulge;
        // The size of the bulge is tested first, so arcOfBulge runs for curved segments alone. If
        // it fails, the segment is treated as straight.
        s.round = std::fabs(s.bulge) >= kBulgeZero2d &&
                  kodb::polylines::arcOfBulge(s.a, s.b, s.bulge, s.arc, kBulgeZero2d) == Tarn::eOk;
        s.centre = s.round ? mPath.toWorld(s.arc.centre) : KoGePoint3d();
        switch (osnapMode) {
        case KoDb::kOsModeMid: middle(s); break;
        case KoDb::kOsModeCen:
            if (s.round)
                both(s.centre);
            break;
        case KoDb::kOsModeQuad:
            // The quadrant points lie on the axes of the path's plane and are given when the arc
            // covers them. A counterclockwise half circle from 45 to 225 degrees has those at 90
            // and 180.
            if (s.round)
                for (const double angle : {0.0, M_PI / 2.0, M_PI, 3.0 * M_PI / 2.0})
                    if (s.holds(s.circlePoint(angle)))
                        both(mPath.toWorld(s.circlePoint(angle)));
            break;
        case KoDb::kOsModePerp: perpendicular(s); break;
        case KoDb::kOsModeTan: tangents(s); break;
        case KoDb::kOsModeNear: nearest(s); break;
        default: break;
        }
    }

private:
    void both(const KoGePoint3d& point)
    {
        // The twin is tried only after the point itself has been added.
        if (mSnaps.add(point) && mRaised)
            mSnaps.add(point + mLift);
    }

    // A raised path also snaps halfway up its middles.
    void middle(const SnapSegment& s)
    {
        const KoGeVector2d h = (s.b - s.a) / 2.0;
        // Half the chord, moved sideways by the bulge for an arc: the same construction as for the
        // middle grips.
        const KoGePoint3d mid = mPath.toWorld(s.round ? s.a + h + KoGeVector2d(h.y, -h.x) * s.bulge : s.a + h);
        if (mSnaps.add(mid) && mRaised)
            mSnaps.addAll({mid + mLift, mid + mLift / 2.0});
    }

    // On an arc the foot from the last point, else the point opposite it, whichever the arc holds.
    void perpendicular(const SnapSegment& s)
    {
        if (!s.round) {
            // Uses the endless line through the segment, so the foot may lie beyond its ends.
            both(KoGeLine3d(s.start, s.end).closestPointTo(mLast));
            return;
        }
        // The whole circle is used, so that a foot is found wherever the last point stands;
        // whether the arc covers it is tested afterwards.
        const KoGeCircArc3d circle(s.centre, mPath.normal, mXAxis, s.arc.radius, 0.0, 2.0 * M_PI);
        const KoGePoint2d foot = mPath.toPlane(circle.closestPointTo(mLast));
        // The line from the last point through the centre meets the circle at a right angle twice.
        // This is the second place, the foot mirrored in the centre: with the centre at (0,0),
        // (3,0) gives (-3,0).
        const KoGePoint2d opposite(2.0 * s.arc.centre.x - foot.x, 2.0 * s.arc.centre.y - foot.y);
        if (s.holds(foot))
            both(mPath.toWorld(foot));
        else if (s.holds(opposite))
            both(mPath.toWorld(opposite));
    }

    // The points of an arc whose tangents pass through the last point.
    void tangents(const SnapSegment& s)
    {
        if (!s.round)
            return;
        const KoGePoint2d from = mPath.toPlane(mLast);
        const double d = s.arc.centre.distanceTo(from);
        // From inside the circle there is no tangent, and the arc cosine below would get a value
        // over 1. The test on d also keeps the division from zero.
        if (!(s.arc.radius <= d && d > 0.0))
            return;
        // The radius to a tangent point is at right angles to the tangent, so the cosine of the
        // angle at the centre is radius over distance. Radius 1 and distance 2 give 60 degrees to
        // either side of the last point's direction. For a point on the circle the angle is 0 and
        // both points are the same.
        const double delta = std::acos(s.arc.radius / d);
        const double alpha = std::atan2(from.y - s.arc.centre.y, from.x - s.arc.centre.x);
        for (const double angle : {alpha + delta, alpha - delta})
            if (s.holds(s.circlePoint(angle)))
                both(mPath.toWorld(s.circlePoint(angle)));
    }

    // The segment's point nearest the pick along the view, its raised twin and the nearest point of the edge
    // between them compete with the nearest points of the other segments.
    void nearest(const SnapSegment& s)
    {
        // Without a view direction the search runs along the path's normal.
        const KoGeVector3d along = mSeen ? mViewDirection : mPath.normal;
        KoGePoint3d candidate;
        if (s.round) {
            // The arc object is built with angles that rise about the normal, so the ends of a
            // clockwise arc are exchanged.
            const double a0 = s.arc.ccw ? s.arc.startAngle : s.arc.endAngle;
            const double a1 = s.arc.ccw ? s.arc.endAngle : s.arc.startAngle;
            candidate =
                KoGeCircArc3d(s.centre, mPath.normal, mXAxis, s.arc.radius, a0, a1).projClosestPointTo(mPick, along);
        } else {
            candidate = KoGeLineSeg3d(s.start, s.end).projClosestPointTo(mPick, along);
        }
        offerNearest(candidate);
        if (mRaised) {
            offerNearest(candidate + mLift);
            // Seen along the lift, the edge between the twins shrinks to one point, and searching
            // it would bring nothing new.
            if (!mViewDirection.isParallelTo(mLift))
                offerNearest(KoGeLineSeg3d(candidate, candidate + mLift).projClosestPointTo(mPick, along));
        }
    }

    void offerNearest(const KoGePoint3d& candidate)
    {
        // Compared as seen, in the plane across the view direction, so depth does not count.
        const double distance = candidate.orthoProject(mViewPlane).distanceTo(mPickSeen);
        // Once a point has found no room the list is back as it came, and its last entry is no
        // longer this snapper's to overwrite.
        if (!mSnaps.whole())
            return;
        if (!mNearestFound) {
            if (!mSnaps.add(candidate))
                return;
        } else if (distance < mNearestDistance)
            mPoints[mPoints.length() - 1] = candidate;
        else
            return;
        mNearestFound = true;
        mNearestDistance = distance;
    }

    const Path2d& mPath;
    const KoGeVector3d mLift;
    const bool mRaised;
    const KoGePoint3d mPick;
    const KoGePoint3d mLast;
    // Order matters from here to mPickSeen: members are initialised in the order they are
    // declared, and mSeen, mViewPlane and mPickSeen are each built from those above them.
    const KoGeVector3d mViewDirection;
    const bool mSeen;
    const KoGePlane mViewPlane;
    const KoGePoint3d mPickSeen;
    const KoGeVector3d mXAxis;
    KoGePoint3dArray& mPoints;
    // Every point joins the list through this, so that one that finds no room gives the list back as it came.
    kodb::WholeAppend<KoGePoint3d> mSnaps;
    bool mNearestFound = false;
    double mNearestDistance = 0.0;
};

} // namespace

// Snap points of the path, each followed by its twin raised by the thickness; a point found twice is given once.
// Nearest keeps the one point nearest the pick for the whole polyline, as seen along the view direction.
Tarn::ErrorStatus KoDb2dPolyline::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                                 const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                                 KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    // Neither mode gives points on this polyline; that is not a failure.
    if (osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeIns)
        return Tarn::eOk;
    // Declared before the snapper, which keeps a reference to it.
    Path2d path;
    if (const Tarn::ErrorStatus status = poly2dImp()->collectPath(path); status != Tarn::eOk)
        return status;
    // Points the caller already had stand below this index. They are neither compared nor removed.
    const int entry = snapPoints.length();
    PathSnapper snapper(path, thickness(), pickPoint, lastPoint, viewTransform, snapPoints);
    // End points go by vertex and the other modes by segment. The segments share one snapper,
    // which is what lets the nearest point be chosen over the whole path.
    if (osnapMode == KoDb::kOsModeEnd)
        snapper.ends();
    else
        for (std::size_t i = 0; i < path.segmentCount(); ++i)
            snapper.segment(i, osnapMode);
    if (const Tarn::ErrorStatus status = snapper.status(); status != Tarn::eOk)
        return status;
    // The same point reached from two segments stays only where it came first.
    for (int k = snapPoints.length() - 1; k > entry; --k)
        for (int j = entry; j < k; ++j)
            if (snapPoints[k] == snapPoints[j]) {
                // Going down from the end, a removal shifts just entries that were already
                // checked. The break is needed, as position k now holds another point or none.
                snapPoints.removeAt(k);
                break;
            }
    return Tarn::eOk;
}
