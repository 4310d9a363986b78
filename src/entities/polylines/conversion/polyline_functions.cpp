// The global functions that build polylines from points and walk the vertices of any polyline or mesh.

#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/polyline_functions.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

#include <memory>

namespace {

// Builds the 2D polyline behind the kodbMakePline overloads that answer one. With a plane, each
// point is taken through the inverse matrix into the plane's own coordinates, and the normal then
// carries the plane's orientation. For a plane turned 90 degrees about X, world point (5, 0, 3) is
// stored as (5, 3, 0) and the normal becomes (0, -1, 0).
Tarn::ErrorStatus makePlane(const KoArray<KoGePoint3d>& points, const KoArray<double>* bulges,
                            const KoGeMatrix3d* plane, KoDb2dPolyline*& polyline)
{
    polyline = nullptr;
    // Bulges pair with points by index, so the two lists must be equally long; a null list leaves
    // the vertices without a bulge set here.
    if (bulges && bulges->length() != points.length())
        return Tarn::eInvalidInput;
    KoGeMatrix3d into;
    if (plane)
        into = plane->inverse();
    // Held here until everything has succeeded: an early return deletes the half-built polyline
    // and the caller's pointer stays null.
    auto made = std::make_unique<KoDb2dPolyline>();
    (void)made->setNormal(KoGeVector3d::kZAxis);
    for (int i = 0; i < points.length(); ++i) {
        KoGePoint3d point = points[i];
        if (plane)
            point.transformBy(into);
        auto* vertex = new KoDb2dVertex;
        (void)vertex->setPosition(point);
        if (bulges)
            (void)vertex->setBulge((*bulges)[i]);
        // The polyline takes the vertex over only when the append succeeds; until then it has to
        // be deleted here.
        if (const Tarn::ErrorStatus status = made->appendVertex(vertex); status != Tarn::eOk) {
            delete vertex;
            return status;
        }
    }
    if (plane) {
        KoGeVector3d normal = KoGeVector3d::kZAxis;
        normal.transformBy(*plane);
        if (const Tarn::ErrorStatus status = made->setNormal(normal); status != Tarn::eOk)
            return status;
    }
    polyline = made.release();
    return Tarn::eOk;
}

// Whether a vertex stands for a frame point of a fit: the face records and polyface vertices never do.
bool isControlVertex(const KoDbVertex& vertex)
{
    const std::uint8_t bits = vertex.vertexImp()->vertexFlagBits();
    // 16 alone answers true, 144 (128 + 16) answers false.
    return !(bits & 128) && (bits & 16);
}

} // namespace

Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, KoDb2dPolyline*& polyline)
{
    return makePlane(points, nullptr, nullptr, polyline);
}

Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoGeMatrix3d& plane,
                                KoDb2dPolyline*& polyline)
{
    return makePlane(points, nullptr, &plane, polyline);
}

// The points go straight to the constructor as a simple polyline, without makePlane, and the
// caller receives the new object.
Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, KoDb3dPolyline*& polyline)
{
    polyline = new KoDb3dPolyline(KoDb::k3dSimplePoly, points);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoArray<double>& bulges,
                                KoDb2dPolyline*& polyline)
{
    return makePlane(points, &bulges, nullptr, polyline);
}

Tarn::ErrorStatus kodbMakePline(const KoArray<KoGePoint3d>& points, const KoArray<double>& bulges,
                                const KoGeMatrix3d& plane, KoDb2dPolyline*& polyline)
{
    return makePlane(points, &bulges, &plane, polyline);
}

// Steps to the next vertex in the owner's list that passes the flags. A start that is a vertex
// continues after itself; any other start is taken as the header and begins at the first vertex,
// or the last when walking backward. The vertex answered is open for read and is the caller's to
// close.
Tarn::ErrorStatus getNextVertex(const KoDbEntity* start, KoDbVertex*& vertex, std::int32_t flags, std::int32_t* status)
{
    vertex = nullptr;
    if (!start || !start->objectId())
        return Tarn::eInvalidInput;
    // Together the two filters would exclude each other.
    if ((flags & kNextVertexNotControl) && (flags & kNextVertexControlOnly))
        return Tarn::eInvalidInput;
    if (status)
        *status = 0;
    const bool backward = (flags & kNextVertexBackward) != 0;
    const std::uint32_t mask = kodb::space::kSkipErasedMask;
    KoDbObjectId headerId = start->objectId();
    KoDbStub* stop = nullptr;
    KoDbStub* from = nullptr;
    // A vertex start leads to its header through its owner, and its own stub is both the place to
    // continue from and the mark of a full round.
    if (KoDbVertex::cast(start)) {
        headerId = start->ownerId();
        stop = start->objectId().stub();
        from = stop;
    }
    // The header may be open for write with the caller; it is only looked at.
    KoDbObject* header = nullptr;
    bool opened = false;
    if (headerId.isNull() || accessKoDbObjectForRead(header, headerId, nullptr, opened, true) != Tarn::eOk)
        return Tarn::eWrongObjectType;
    KoDbSpace* list = kodb::space::ownedSpaceOf(header);
    const KoDbCurve* curve = KoDbCurve::cast(header);
    const bool closedCurve = curve && curve->isClosed();
    // Closed only if the access above opened it, so a header the caller already holds open stays
    // open.
    if (opened)
        (void)header->close();
    if (!list || !list->isInDatabase())
        return Tarn::eWrongObjectType;
    KoDbSpaceIterator walk;
    auto restart = [&] {
        (void)walk.setSpace(list, backward, true, mask);
        return walk.getStub();
    };
    KoDbStub* candidate = nullptr;
    if (!from) {
        candidate = restart();
        if (!candidate)
            return Tarn::eNullObjectId;
        stop = candidate;
    } else {
        walk.setPosition(from);
        candidate = walk.nextStub(backward, true, mask);
    }
    // From a header, the first candidate is itself the stop, so it must pass the full-round test
    // once.
    bool first = from == nullptr;
    for (;;) {
        if (!candidate) {
            if (!(flags & kNextVertexWrap))
                return Tarn::eIteratorDone;
            // Bit 2 reports that the walk ran off the end with wrapping asked for, also when the
            // curve is open and the answer is eIteratorDone.
            if (status)
                *status |= 2;
            if (!closedCurve)
                return Tarn::eIteratorDone;
            candidate = restart();
            if (!candidate)
                return Tarn::eIteratorDone;
        }
        // Back at the stop, no other vertex fits. A closed polyline with a single vertex, started
        // from that vertex with wrapping, ends here.
        if (candidate == stop && !first)
            return Tarn::eTooFewVertices;
        first = false;
        KoDbVertex* found = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(found, candidate, KoDb::kForRead); opened != Tarn::eOk)
            return opened;
        if (!(flags & (kNextVertexNotControl | kNextVertexControlOnly))) {
            vertex = found;
            return Tarn::eOk;
        }
        const bool control = isControlVertex(*found);
        if ((flags & kNextVertexControlOnly) ? control : !control) {
            vertex = found;
            return Tarn::eOk;
        }
        (void)found->close();
        // A vertex that the filter rejects is closed before moving on; only the one answered stays
        // open.
        candidate = walk.nextStub(backward, true, mask);
    }
}

std::uint8_t getVertexPositionAndFlags(const KoDbVertex* vertex, KoGePoint3d& position)
{
    const std::uint8_t bits = vertex->vertexImp()->vertexFlagBits();
    // The position stays untouched when 128 is the only bit; 192 (128 + 64) still reads it.
    if (bits == 128)
        return bits;
    position = vertex->vertexImp()->position();
    return bits;
}
