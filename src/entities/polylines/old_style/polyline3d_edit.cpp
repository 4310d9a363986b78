// How a 3D polyline draws and bounds itself, and the edits the host makes on it: grips, snaps, transforms,
// explosion and intersection.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "database/entities/exploded_pieces.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"
#include "foundation/basics/whole_append.h"

#include <memory>
#include <vector>

namespace {

using Points = std::vector<KoGePoint3d>;

// One pass over the vertices that take part (the curve, or the frame of a fit), segment by segment.
void drawPass(const KoDbImp3dPolyline& p, bool frame, KoGiWorldDraw& draw)
{
    // The parts of a segment are kept between visits: each vertex that takes part is joined to the
    // one before it, and the first is remembered for the closing segment.
    bool havePrevious = false;
    KoGePoint3d previous;
    KoGePoint3d first;
    int taking = 0;
    KoDbObjectId lastVisited;
    (void)kodb::polylines::forEachVertex(p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        const auto* vertex = KoDb3dPolylineVertex::cast(&entity);
        if (!vertex)
            return false;
        const bool control = vertex->vertexType() == KoDb::k3dControlVertex;
        // With frame false this takes the vertices on the curve, with frame true the control
        // vertices, so the two passes split the list between them.
        if (control == frame) {
            const KoGePoint3d here = vertex->position();
            if (havePrevious) {
                // The marker is the id of the vertex visited just before this one, so a picked
                // segment can be traced to the vertex it leaves. Vertices held in memory have a
                // null id and set no marker.
                if (!lastVisited.isNull())
                    draw.subEntityTraits().setSelectionMarker(reinterpret_cast<std::intptr_t>(lastVisited.stub()));
                const KoGePoint3d segment[2] = {previous, here};
                (void)draw.geometry().polyline(2, segment, nullptr, -1);
            } else {
                first = here;
            }
            previous = here;
            havePrevious = true;
            ++taking;
        }
        // Updated for vertices that take no part in this pass as well, so the marker follows the
        // order of the list and not that of the drawn points.
        lastVisited = id;
        return true;
    });
    // The closing segment cannot be drawn during the walk, since the last vertex is known only
    // when the walk ends. With fewer than two points there is nothing to close.
    if (p.closed && taking >= 2) {
        const KoGePoint3d segment[2] = {previous, first};
        (void)draw.geometry().polyline(2, segment, nullptr, -1);
    }
}

} // namespace

bool KoDb3dPolyline::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImp3dPolyline* p = poly3dImp();
    // The drawing's settings come from the context's database, else the polyline's own, else the host's working
    // one.
    KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = this->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    // A 3D polyline always draws continuous, whatever its linetype.
    if (database)
        draw->subEntityTraits().setLineType(database->continuousLinetype());
    drawPass(*p, false, *draw);
    // The frame of a fitted polyline is drawn over the curve when the database asks for it;
    // without a database it is left out.
    if (p->polyType != KoDb::k3dSimplePoly && database && database->splframe())
        drawPass(*p, true, *draw);
    return true;
}

Tarn::ErrorStatus KoDb3dPolyline::getGeomExtents(KoDbExtents& extents) const
{
    // The box is gathered from all vertices, control vertices included, so for a fitted polyline
    // it also covers the frame and can be larger than the curve.
    bool any = false;
    KoDbExtents box;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*poly3dImp(), KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            if (const auto* vertex = KoDb3dPolylineVertex::cast(&entity)) {
                box.addPoint(vertex->position());
                any = true;
            }
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    // Without any vertex the caller's extents stay as they were and the status is still eOk.
    if (any)
        extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                KoArray<std::int32_t>&) const
{
    // Grips sit on the frame, so a fitted polyline is shaped by its control vertices. The place of
    // a point in this list is the index that moveGripPointsAt expects, which is why both must read
    // framePoints.
    Points frame;
    if (const Tarn::ErrorStatus status = poly3dImp()->framePoints(frame); status != Tarn::eOk)
        return status;
    kodb::WholeAppend grips(points);
    grips.addAll(frame);
    return grips.status();
}

Tarn::ErrorStatus KoDb3dPolyline::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return getGripPoints(points, modes, ids);
}

// The indices are taken in the order given; each moves the grip vertex of that number once.
Tarn::ErrorStatus KoDb3dPolyline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImp3dPolyline* p = poly3dImp();
    Points frame;
    std::vector<KoDbObjectId> ids;
    std::vector<KoDbEntity*> held;
    // The three lists run in parallel: entry n of each describes the same frame vertex, by
    // position, id and pointer.
    if (const Tarn::ErrorStatus status = p->framePoints(frame, &ids, &held); status != Tarn::eOk)
        return status;
    for (int k = 0; k < indices.length(); ++k) {
        const int index = indices[k];
        // An index outside the frame is skipped, and the remaining indices are still applied.
        if (index < 0 || static_cast<std::size_t>(index) >= frame.size())
            continue;
        const std::size_t at = static_cast<std::size_t>(index);
        // A vertex with an id is reached through that id; the pointer is used for one held in
        // memory, which has none.
        const kodb::polylines::Entry entry{ids[at], ids[at].isNull() ? held[at] : nullptr, false};
        kodb::polylines::WritableVertex<KoDb3dPolylineVertex> vertex(entry, false);
        // The position is read from the vertex and not from the frame list, so an index given
        // twice moves its vertex by twice the offset.
        if (vertex.get())
            vertex->pointImp()->setPosition(vertex->position() + offset);
    }
    // The fit vertices still follow the old frame, so the curve is computed again once all the
    // moves are made.
    if (p->polyType != KoDb::k3dSimplePoly)
        return splineFit();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDb3dPolyline::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                                 const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                                 KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    Points p;
    if (const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p); status != Tarn::eOk)
        return status;
    const std::size_t m = p.size();
    // The same count as for the curve's own queries: an open chain has one segment fewer than
    // points, a closed one as many.
    const std::size_t segments = m < 2 ? 0 : (isClosed() ? m : m - 1);
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (osnapMode) {
    case KoDb::kOsModeEnd: snaps.addAll(p); break;
    case KoDb::kOsModeMid:
        for (std::size_t i = 0; i < segments; ++i)
            if (!snaps.add(p[i] + (p[(i + 1) % m] - p[i]) / 2.0))
                break;
        break;
    case KoDb::kOsModePerp:
        for (std::size_t i = 0; i < segments; ++i) {
            const KoGePoint3d& a = p[i];
            const KoGeVector3d d = p[(i + 1) % m] - a;
            if (d.lengthSqrd() == 0.0) {
                if (!snaps.add(lastPoint))
                    break;
                continue;
            }
            // Drops the perpendicular from the last point and holds its foot to the segment. A
            // foot that would fall outside becomes the nearer end: a fraction of 1.2 gives the
            // segment's end point.
            const double s = std::clamp((lastPoint - a).dotProduct(d) / d.lengthSqrd(), 0.0, 1.0);
            if (!snaps.add(a + d * s))
                break;
        }
        break;
    case KoDb::kOsModeNear: {
        // The third row of the transform is the viewing axis in world coordinates. Searching along
        // it finds the point that looks nearest to the pick on screen, whatever its depth.
        const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
        if (view.isZeroLength())
            break;
        // A point that cannot be found gives none, unless memory ran short.
        KoGePoint3d nearest;
        const Tarn::ErrorStatus found = getClosestPointTo(pickPoint, view, nearest, false);
        if (found == Tarn::eOutOfMemory)
            return found;
        if (found == Tarn::eOk)
            snaps.add(nearest);
        break;
    }
    default: break;
    }
    return snaps.status();
}

// Any matrix: every vertex transforms itself.
Tarn::ErrorStatus KoDb3dPolyline::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // The walk reports its own trouble, while a vertex that refuses the matrix only stops it. The
    // refusal is kept here, and both have to be checked afterwards.
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*poly3dImp(), KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            failure = entity.transformBy(transform);
            return failure == Tarn::eOk;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    // Extended data follows once the vertices have all moved. The status is held back so that the
    // data of the sequence end is transformed even when that of the polyline reports a failure.
    const Tarn::ErrorStatus moved = xDataTransformBy(transform);
    kodb::polylines::transformSequenceEndXData(*poly3dImp(), transform);
    return moved;
}

Tarn::ErrorStatus KoDb3dPolyline::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    // Stricter than transformBy: a copy is made for matrices that keep right angles and scale
    // evenly, and any other is refused before the clone is made.
    if (!transform.isUniScaledOrtho(KoGeContext::gTol))
        return Tarn::eNotImplementedYet;
    auto* made = KoDb3dPolyline::cast(clone());
    if (!made)
        return Tarn::eCopyFailed;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk) {
        // A copy that could not be transformed is deleted, and copy stays null, so the caller has
        // nothing to free.
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDb3dPolyline::explode(KoArray<KoDbEntity*>& pieces) const
{
    Points p;
    const Tarn::ErrorStatus status = poly3dImp()->curvePoints(p);
    // A curve whose vertices are of the wrong kind gets the status that callers of an explosion
    // expect; other failures pass unchanged.
    if (status == Tarn::eIllegalEntityType)
        return Tarn::eCannotExplodeEntity;
    if (status != Tarn::eOk)
        return status;
    const std::size_t m = p.size();
    if (m < 2)
        return Tarn::eInvalidInput;
    // The pieces follow the curve points, so a fitted polyline breaks into the short lines of its
    // fit and not those of its frame. A closed curve of four points gives four lines, the last
    // running from p[3] to p[0].
    const std::size_t segments = isClosed() ? m : m - 1;
    // A shortage keeps the lines handed out before it; a line not yet handed out goes with it.
    for (std::size_t k = 0; k < segments; ++k) {
        auto line = std::make_unique<KoDbLine>(p[k], p[(k + 1) % m]);
        (void)line->setPropertiesFrom(this);
        if (!kodb::appendPiece(pieces, line.release()))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

namespace {

// Segment by segment through temporary lines, and rays for the ends that extend.
Tarn::ErrorStatus intersectSegments(const KoDb3dPolyline& polyline, const KoDbEntity* other, KoDb::Intersect type,
                                    const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                    std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eNullEntityPointer;
    Points p;
    (void)polyline.poly3dImp()->curvePoints(p);
    const bool closed = polyline.isClosed();
    // A closed curve has no free ends to extend. The request is reduced to what is left of it:
    // extending this curve becomes no extension, and extending both becomes extending the other
    // entity.
    if (closed) {
        if (type == KoDb::kExtendThis)
            type = KoDb::kOnBothOperands;
        else if (type == KoDb::kExtendBoth)
            type = KoDb::kExtendArg;
    }
    const bool extendThis = type == KoDb::kExtendThis || type == KoDb::kExtendBoth;
    const bool extendOther = type == KoDb::kExtendArg || type == KoDb::kExtendBoth;
    // Marks where the new points begin. What the caller already had in the array is neither
    // removed on failure nor compared for duplicates.
    const int before = points.length();
    const std::size_t m = p.size();
    const std::size_t segments = m < 2 ? 0 : (closed ? m : m - 1);
    for (std::size_t k = 0; k < segments; ++k) {
        std::unique_ptr<KoDbCurve> piece;
        bool singleLine = false;
        // One segment has two free ends, which no single ray can cover. It stays a line, and the
        // extension is asked for in the intersection call instead.
        if (extendThis && segments == 1) {
            piece = std::make_unique<KoDbLine>(p[0], p[1]);
            singleLine = true;
        } else if (extendThis && k == 0) {
            auto ray = std::make_unique<KoDbRay>();
            (void)ray->setBasePoint(p[1]);
            (void)ray->setUnitDir((p[0] - p[1]).normal());
            piece = std::move(ray);
        } else if (extendThis && k + 1 == segments) {
            auto ray = std::make_unique<KoDbRay>();
            (void)ray->setBasePoint(p[m - 2]);
            (void)ray->setUnitDir((p[m - 1] - p[m - 2]).normal());
            piece = std::move(ray);
        } else {
            piece = std::make_unique<KoDbLine>(p[k], p[(k + 1) % m]);
        }
        Tarn::ErrorStatus status = Tarn::eOk;
        // Without a plane the piece asks the other entity, so extending the other one is extending
        // the argument. A ray already carries its own extension, which is why the piece itself is
        // extended for a single line alone.
        if (!plane) {
            KoDb::Intersect asked = extendOther ? KoDb::kExtendArg : KoDb::kOnBothOperands;
            if (singleLine)
                asked = extendOther ? KoDb::kExtendBoth : KoDb::kExtendThis;
            status = piece->intersectWith(other, asked, points, thisMarker, otherMarker);
        } else {
            // Here the other entity asks and the piece is the argument. The two kinds of extension
            // therefore trade places, and the markers are passed in the opposite order.
            KoDb::Intersect asked = extendOther ? KoDb::kExtendThis : KoDb::kOnBothOperands;
            if (singleLine)
                asked = extendOther ? KoDb::kExtendBoth : KoDb::kExtendArg;
            status = other->intersectWith(piece.get(), asked, *plane, points, otherMarker, thisMarker);
        }
        // A segment that answers eOutOfRange is passed over and the rest are still tried. Any
        // other failure cuts the array back to its first length, so no partial result gets out.
        if (status != Tarn::eOk && status != Tarn::eOutOfRange) {
            points.setLogicalLength(before);
            return status;
        }
    }
    // A point found at a vertex that two segments share is reported once.
    for (int i = points.length() - 1; i > before; --i)
        for (int j = before; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                // The later of two equal points goes and the earlier stays. Running from the back
                // means a removal shifts only points that have been compared already.
                points.removeAt(i);
                break;
            }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDb3dPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                                std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectSegments(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDb3dPolyline::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return intersectSegments(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}
