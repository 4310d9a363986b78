// What editing commands ask of a multiline: grips, closest points, snaps, transforms, explosion and
// intersections. All but grips and transforms work on the lines and arcs that the multiline draws.

#include <kodb/entities/curves/curve.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/multilines/mline_graphics.h"
#include "entities/multilines/mline_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

using Pieces = std::vector<std::unique_ptr<KoDbEntity>>;

// The nearest point of the pieces of one marker, optionally seen along a direction.
Tarn::ErrorStatus closestPointOnMline(const KoDbImpMline& mline, const KoGePoint3d& point,
                                      const KoGeVector3d* direction, KoGePoint3d& closest, bool extend,
                                      std::int64_t marker, std::unique_ptr<KoDbEntity>* winner = nullptr)
{
    // Emptying the holder first means that a caller never finds a piece from an earlier search
    // after a failure.
    if (winner)
        winner->reset();
    KoGePoint3d given = point;
    // With a direction, the point is first slid along it onto the plane through basePoint. For a
    // plane at z = 0 with normal (0,0,1), point (3,4,10) and direction (0,0,-2), t is -10 / -2 = 5
    // and given becomes (3,4,0). A direction parallel to the plane would divide by zero, so the
    // point is then used where it is.
    if (direction && !direction->isPerpendicularTo(mline.normalVector)) {
        const double t =
            (mline.basePoint - point).dotProduct(mline.normalVector) / direction->dotProduct(mline.normalVector);
        given = point + *direction * t;
    }
    Pieces pieces = kodb::collectMline(mline, marker);
    // A marker that draws nothing is an error here, whereas intersectMline takes the same case as
    // success without points.
    if (pieces.empty())
        return Tarn::eInvalidInput;
    double best = std::numeric_limits<double>::infinity();
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const KoDbCurve* curve = KoDbCurve::cast(pieces[i].get());
        if (!curve)
            continue;
        KoGePoint3d onPiece;
        const Tarn::ErrorStatus status = direction ? curve->getClosestPointTo(given, *direction, onPiece, extend)
                                                   : curve->getClosestPointTo(given, onPiece, extend);
        // One failing curve ends the search, although closest may already hold the point of an
        // earlier piece. Callers may therefore rely on closest only after eOk.
        if (status != Tarn::eOk)
            return status;
        const double distance = onPiece.distanceTo(given);
        // The strict comparison keeps the earlier piece on a tie, for instance at a corner that
        // two pieces share.
        if (distance < best) {
            best = distance;
            bestIndex = i;
            closest = onPiece;
        }
    }
    // The local list owns the pieces and destroys them on return, so the winning one has to be
    // moved out to survive.
    if (winner)
        *winner = std::move(pieces[bestIndex]);
    return Tarn::eOk;
}

// Tells whether a marker stands for an element or the path, both ends of the element range
// included. intersectMline compares two multilines line by line only when both markers pass this
// test.
bool namesElementOrPath(std::int64_t marker)
{
    return marker == kodb::mline_marker::kPath ||
           (marker >= kodb::mline_marker::kFirstElement && marker <= kodb::mline_marker::kLastElementPath);
}

// Pieces that are not lines, such as arcs, drop out of the pairwise search and of the extension
// search through this test.
bool isLine(const std::unique_ptr<KoDbEntity>& piece)
{
    return KoDbLine::cast(piece.get()) != nullptr;
}

// Where the end pieces of one multiline, extended beyond their ends, meet the line pieces of another. A pair that
// cannot be met is passed over; one that runs short fails the whole.
Tarn::ErrorStatus addExtensionPoints(const Pieces& from, const Pieces& to, bool same, bool extendTo,
                                     const KoGePlane* plane, KoGePoint3dArray& points)
{
    if (from.empty())
        return Tarn::eOk;
    const std::size_t ends[2] = {0, from.size() - 1};
    for (int end = 0; end < (from.size() > 1 ? 2 : 1); ++end) {
        const KoDbLine* piece = KoDbLine::cast(from[ends[end]].get());
        // A piece without length gives no outward direction, so there is nothing to extend it
        // along.
        if (!piece || piece->startPoint() == piece->endPoint())
            continue;
        // The tip is the free end: the start of the first piece or the end of the last. For a
        // first piece from (0,0) to (10,0) the tip is (0,0) and outward is (-10,0), pointing away
        // from the multiline.
        const KoGePoint3d tip = end == 0 ? piece->startPoint() : piece->endPoint();
        const KoGeVector3d outward = tip - (end == 0 ? piece->endPoint() : piece->startPoint());
        for (std::size_t j = same ? 2 : 0; j < to.size(); ++j) {
            if (!isLine(to[j]))
                continue;
            // Only the first and last pieces of the target have a free end to lengthen. An inner
            // piece stays bounded even under kExtendBoth, since its ends are joints with its
            // neighbours.
            const bool outer = j == 0 || j == to.size() - 1;
            const KoDb::Intersect type = extendTo && outer ? KoDb::kExtendBoth : KoDb::kExtendThis;
            KoGePoint3dArray found;
            const Tarn::ErrorStatus status = plane ? piece->intersectWith(to[j].get(), type, *plane, found)
                                                   : piece->intersectWith(to[j].get(), type, found);
            if (status == Tarn::eOutOfMemory)
                return status;
            if (status != Tarn::eOk)
                continue;
            const KoDbLine* target = KoDbLine::cast(to[j].get());
            for (const KoGePoint3d& p : found) {
                // Keeps points ahead of the tip, and the tip itself, where the product is zero.
                // With tip (0,0) and outward (-10,0), the point (-5,0) gives 50 and stays, while
                // (5,0) gives -50 and goes. Points on the piece proper are already the business of
                // the pairwise pass in intersectMline.
                if ((p - tip).dotProduct(outward) <= 0.0 && p != tip)
                    continue;
                if (type == KoDb::kExtendBoth) {
                    // On the target, or beyond its free end.
                    const KoGeVector3d along = target->endPoint() - target->startPoint();
                    // t is the position along the target as a fraction, 0 at its start and 1 at
                    // its end. On a target from (0,0) to (10,0) the point (12,0) gives 120 / 100 =
                    // 1.2, which is kept only if the target is the last piece. The small margin
                    // lets points at the ends through despite rounding.
                    const double t = (p - target->startPoint()).dotProduct(along) / along.lengthSqrd();
                    const bool onTarget = t >= -1e-9 && t <= 1.0 + 1e-9;
                    const bool beyondFree = (j == 0 && t < 0.0) || (j == to.size() - 1 && t > 1.0);
                    if (!onTarget && !beyondFree)
                        continue;
                }
                if (points.append(p) < 0)
                    return Tarn::eOutOfMemory;
            }
        }
    }
    return Tarn::eOk;
}

// Works by one of two routes. If the other entity is not a multiline, or a marker names something
// other than an element or the path, each piece is intersected with the other entity directly
// under the requested type. Otherwise both multilines are broken into pieces, their lines are met
// pair by pair within their own bounds, and addExtensionPoints then adds what the extension type
// allows. Every return after the rollback is set up has to go through it, so that the caller's
// list is settled along with the status.
Tarn::ErrorStatus intersectMline(const KoDbImpMline& mline, const KoDbEntity* other, KoDb::Intersect type,
                                 const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t thisMarker,
                                 std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eInvalidInput;
    // A shortage anywhere gives the caller's list back as it came.
    kodb::ListRollback rollback(points);
    Pieces pieces = kodb::collectMline(mline, thisMarker);
    if (pieces.empty())
        return rollback.answer(Tarn::eOk);
    const KoDbMline* otherMline = KoDbMline::cast(other);
    if (!otherMline || !namesElementOrPath(thisMarker) || !namesElementOrPath(otherMarker)) {
        for (const auto& piece : pieces) {
            const Tarn::ErrorStatus status = plane ? piece->intersectWith(other, type, *plane, points, 0, otherMarker)
                                                   : piece->intersectWith(other, type, points, 0, otherMarker);
            // A piece that has no intersection with this kind of entity counts as giving no
            // points, and the remaining pieces are still asked. Any other failure ends the search.
            if (status != Tarn::eOk && status != Tarn::eNotImplementedYet)
                return rollback.answer(status);
        }
        return rollback.answer(Tarn::eOk);
    }
    const Pieces theirs = kodb::collectMline(*KoDbImpMline::of(otherMline), otherMarker);
    // The multiline is compared with itself only when the object and the marker both match; two
    // different elements of one multiline are treated like two separate multilines.
    const bool same = otherMline == mline.mline() && thisMarker == otherMarker;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isLine(pieces[i]))
            continue;
        // Against itself, a piece skips itself, the next piece, which it touches at their joint,
        // and the pairs already done. Four pieces give the pairs 0-2, 0-3 and 1-3.
        for (std::size_t j = same ? i + 2 : 0; j < theirs.size(); ++j) {
            if (!isLine(theirs[j]))
                continue;
            // This pass ignores the requested type and finds only points lying on both lines; the
            // extension passes below supply those beyond the ends.
            const Tarn::ErrorStatus status =
                plane ? pieces[i]->intersectWith(theirs[j].get(), KoDb::kOnBothOperands, *plane, points)
                      : pieces[i]->intersectWith(theirs[j].get(), KoDb::kOnBothOperands, points);
            if (status != Tarn::eOk)
                return rollback.answer(status);
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    // The two calls swap roles: the first lengthens this multiline's ends, the second the other's.
    // kExtendBoth runs both, and also lets the outer target pieces be lengthened.
    if (type == KoDb::kExtendThis || type == KoDb::kExtendBoth)
        status = addExtensionPoints(pieces, theirs, same, type == KoDb::kExtendBoth, plane, points);
    if (status == Tarn::eOk && (type == KoDb::kExtendArg || type == KoDb::kExtendBoth))
        status = addExtensionPoints(theirs, pieces, same, type == KoDb::kExtendBoth, plane, points);
    return rollback.answer(status);
}

} // namespace

Tarn::ErrorStatus KoDbMline::getClosestPointTo(const KoGePoint3d& point, KoGePoint3d& closest, bool extend,
                                               bool withoutCaps) const
{
    assertReadEnabled();
    // Passing no direction asks for the nearest point in space, without moving the given point
    // onto the multiline's plane first.
    return closestPointOnMline(*mlineImp(), point, nullptr, closest, extend,
                               withoutCaps ? kodb::mline_marker::kElementsOnly : 0);
}

Tarn::ErrorStatus KoDbMline::getClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction,
                                               KoGePoint3d& closest, bool extend, bool withoutCaps) const
{
    assertReadEnabled();
    return closestPointOnMline(*mlineImp(), point, &direction, closest, extend,
                               withoutCaps ? kodb::mline_marker::kElementsOnly : 0);
}

Tarn::ErrorStatus KoDbMline::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>& geometryIds) const
{
    assertReadEnabled();
    const KoDbImpMline* imp = mlineImp();
    kodb::WholeAppend placed(points);
    kodb::WholeAppend marked(geometryIds);
    // Grip i is vertex i, the numbering that moveGripPointsAt expects back. Both lists take one
    // entry per vertex, and the first entry that cannot be added to either ends the loop.
    for (int i = 0; i < imp->numVertices(); ++i)
        if (!placed.add(imp->vertices[i].point) ||
            !marked.add(static_cast<std::int32_t>(kodb::mline_marker::kFirstVertexLine + i)))
            break;
    return kodb::finishAll(placed, marked);
}

Tarn::ErrorStatus KoDbMline::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    kodb::MlineStyleUse use;
    KoDbImpMline* imp = mlineImp();
    // Indices outside the vertex range are passed over without an error, so the call answers eOk
    // even if nothing moved.
    for (const std::int32_t index : indices)
        if (index >= 0 && index < imp->numVertices())
            (void)imp->moveVertexAt(index, imp->vertices[index].point + offset);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // Refused before anything is changed. Under an uneven scale or a skew, a single factor could
    // not describe the change to the style scale and the vertex lists.
    if (!transform.isUniScaledOrtho())
        return Tarn::eInvalidInput;
    KoDbImpMline* imp = mlineImp();
    const bool mirrored = transform.isMirroring();
    imp->basePoint.transformBy(transform);
    KoGeVector3d normal = imp->normalVector;
    normal.transformBy(transform);
    // The normal doubles as a gauge of the scale: as a unit vector before the transform, its
    // length afterwards is the factor. Scaling by 3 turns (0,0,1) into (0,0,3), so length is 3.
    // This must be read before the normal is brought back to unit length.
    const double length = normal.length();
    imp->normalVector = normal.isZeroLength() ? normal : normal.normal();
    // Mirroring is recorded in the sign of the scale: a scale of 2 under a mirroring transform
    // with factor 3 becomes -6.
    imp->styleRef.scale *= mirrored ? -length : length;
    for (KoDbMlineVertex& vertex : imp->vertices) {
        vertex.point.transformBy(transform);
        vertex.direction.transformBy(transform);
        vertex.miter.transformBy(transform);
        // The matrix scales the direction and miter too, so both are restored to unit length; a
        // zero vector has no direction to restore and is left alone.
        if (!vertex.direction.isZeroLength())
            vertex.direction.normalize();
        if (!vertex.miter.isZeroLength())
            vertex.miter.normalize();
        // The list values take the factor without the mirror sign, which the style scale alone
        // carries.
        for (KoGeDoubleArray& list : vertex.lists)
            for (double& value : list)
                value *= length;
    }
    // The geometry is already transformed here, so a failure reported by this call does not mean
    // that the multiline is unchanged.
    return xDataTransformBy(transform);
}

Tarn::ErrorStatus KoDbMline::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    if (!transform.isUniScaledOrtho())
        return Tarn::eExplodeBeforeTransform;
    // The clone is owned here until the transform succeeds, so a failed transform destroys it and
    // the caller's pointer stays null.
    std::unique_ptr<KoDbMline> clone(KoDbMline::cast(this->clone()));
    if (!clone)
        return Tarn::eCopyFailed;
    const Tarn::ErrorStatus status = clone->transformBy(transform);
    if (status == Tarn::eOk)
        copy = clone.release();
    return status;
}

Tarn::ErrorStatus KoDbMline::explode(KoArray<KoDbEntity*>& pieces) const
{
    assertReadEnabled();
    // Each piece is released to appendPiece, so this function no longer owns it whatever the
    // answer. Pieces not yet reached are destroyed with the list.
    for (auto& piece : kodb::collectMline(*mlineImp(), 0, true))
        if (!kodb::appendPiece(pieces, piece.release()))
            return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMline::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                            const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                            KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const
{
    assertReadEnabled();
    if (osnapMode == KoDb::kOsModeIns)
        return Tarn::eInvalidInput;
    // The third row of the view matrix is the viewing axis in world coordinates; an identity
    // matrix gives (0,0,1). If the row is zero, the search falls back to the plain nearest point.
    const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    KoGePoint3d closest;
    std::unique_ptr<KoDbEntity> piece;
    // Two steps: the search picks the piece nearest the cursor, and that piece then computes its
    // own snap points, with the point found on it as the pick point.
    const Tarn::ErrorStatus status =
        closestPointOnMline(*mlineImp(), pickPoint, view.isZeroLength() ? nullptr : &view, closest, false, 0, &piece);
    if (status != Tarn::eOk)
        return status;
    if (!piece)
        return Tarn::eOk;
    // The piece gives its points whole or none; only a shortage fails the request.
    if (piece->getOsnapPoints(osnapMode, 0, closest, lastPoint, viewTransform, snapPoints, geometryIds) ==
        Tarn::eOutOfMemory)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

namespace {

// The piece that the last pick of a sub-entity found, kept for the thread until the next pick or until it is
// handed out. Thread rule: each thread's own, as picks are asked on the thread that draws.
std::unique_ptr<KoDbEntity>& pickedPiece()
{
    thread_local std::unique_ptr<KoDbEntity> piece;
    return piece;
}

} // namespace

Tarn::ErrorStatus KoDbMline::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t gsMarker,
                                                      const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                                      std::int32_t& pathCount, KoDbFullSubentPath*& paths, std::int32_t,
                                                      const KoDbObjectId*) const
{
    assertReadEnabled();
    pathCount = 0;
    paths = nullptr;
    // Dropping the earlier piece first ensures that after a failed pick subentPtr has nothing
    // stale to hand out.
    pickedPiece().reset();
    const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    KoGePoint3d closest;
    std::unique_ptr<KoDbEntity> piece;
    const Tarn::ErrorStatus status = closestPointOnMline(*mlineImp(), pickPoint, view.isZeroLength() ? nullptr : &view,
                                                         closest, false, gsMarker, &piece);
    if (status != Tarn::eOk || !piece)
        return status;
    // The one path is allocated as an array, so it has to be freed with delete[].
    paths = new (std::nothrow) KoDbFullSubentPath[1];
    if (!paths)
        return Tarn::eOutOfMemory;
    paths[0] = KoDbFullSubentPath(objectId(), KoDb::kSubentMlineCache, 1);
    pathCount = 1;
    // Stored only once the path exists, so a path handed to the caller and a waiting piece go
    // together.
    pickedPiece() = std::move(piece);
    return Tarn::eOk;
}

// Completes getSubentPathsAtGsMarker: the caller receives the piece and its ownership, and a
// second call returns null. It must run on the same thread and before the next pick on any
// multiline, because they all share one slot. A path of another type discards the waiting piece.
KoDbEntity* KoDbMline::subentPtr(const KoDbFullSubentPath& path) const
{
    if (path.subentId().type() == KoDb::kSubentMlineCache)
        return pickedPiece().release();
    pickedPiece().reset();
    return nullptr;
}

Tarn::ErrorStatus KoDbMline::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    return intersectMline(*mlineImp(), other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbMline::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                           const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    // The same search as the overload above, with each pair of pieces intersected through the
    // projection plane.
    return intersectMline(*mlineImp(), other, type, &projectionPlane, points, thisMarker, otherMarker);
}
