// The leader's grips, stretch points, object snaps and intersections.

#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "annotation/leaders/leader_imp.h"
#include "foundation/basics/whole_append.h"
#include "objects/scales/annotation_grip_offer.h"

#include <memory>
#include <set>

namespace {

// Offers the vertices of a leader as grips and stretch points, moves them, and finds snap points
// and intersections on the drawn path. Vertex indices tie the moves together: grip records carry
// them, gripsOfScale turns records back into indices, and both record drags and stretches end in
// the moveGripPointsAt that takes indices. A stretch first sets annotationMovedAlong, which that
// method reads and clears. Snaps and intersections take the path from effectiveVertices, hook line
// included, and leave a spline leader to a spline built for the call.
constexpr std::int64_t kFirstSegmentMarker = 4;

// The modes answered for a straight segment; getOsnapPoints refuses other values with
// eInvalidInput. The mode for a spline leader goes to the spline untested.
enum SnapMode : std::int32_t { kSnapEnd = 1, kSnapMiddle = 2, kSnapPerpendicular = 8, kSnapNearest = 10 };

Tarn::ErrorStatus usableData(const KoDbImpLeader& l, const KoDbLeaderObjectContextData*& data)
{
    data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    if (data->numFurtherVertices() < 2)
        return Tarn::eDegenerateGeometry;
    return Tarn::eOk;
}

TarnInternalServices* internalServices()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->tarnInternalServices() : nullptr;
}

// What the leader points at: its annotation, else an attachable object that its attachment extension names.
KoDbObjectId pointedAt(const KoDbImpLeader& l)
{
    if (!l.annotationId.isNull())
        return l.annotationId;
    const KoDbObjectId attached = l.attachedThroughExtension();
    KoDbObject* object = nullptr;
    // The object is opened only to ask its extension whether it is attachable, and is closed again
    // before its id is returned.
    if (attached.isNull() || kodbOpenKoDbObject(object, attached, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    const KoDbLeaderObjectPE* pe = KoDbLeaderObjectPE::of(object);
    const bool attachable = pe && pe->isAttachable(object);
    (void)object->close();
    return attachable ? attached : KoDbObjectId::kNull;
}

// A dragged end stays off its annotation by the drag only where the host allows the edit against the annotation.
bool endMoveKeptAgainstAnnotation(const KoDbImpLeader& l)
{
    TarnInternalServices* internal = internalServices();
    if (!internal)
        return false;
    const KoDbObjectId annotation = pointedAt(l);
    return !annotation.isNull() && internal->allowsEditAgainst(annotation) == Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbLeader::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                            KoArray<std::int32_t>&) const
{
    const KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = nullptr;
    if (const Tarn::ErrorStatus usable = usableData(l, data); usable != Tarn::eOk)
        return usable;
    // The points go in by vertex order, so the position of a point among those added here is the
    // index that moveGripPointsAt expects.
    kodb::WholeAppend grips(points);
    if (l.hasVertices)
        grips.addAll(data->furtherVertices());
    return grips.status();
}

// Every index is checked before a vertex moves, so that a bad index moves nothing.
Tarn::ErrorStatus KoDbLeader::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    // What a stretch told of the annotation holds for this move alone, refused or not.
    const bool movedAlong = l.annotationMovedAlong;
    l.annotationMovedAlong = false;
    KoDbLeaderObjectContextData* data = l.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    const int n = data->numFurtherVertices();
    if (n < 2)
        return Tarn::eDegenerateGeometry;
    for (const std::int32_t index : indices)
        if (index < 0 || index >= n)
            return Tarn::eInvalidInput;
    std::set<std::int32_t> moved;
    for (const std::int32_t index : indices) {
        // A vertex named twice moves once: indices {2, 2} with an offset of (1, 0, 0) shift it by
        // 1, not by 2.
        if (!moved.insert(index).second)
            continue;
        (void)setVertexAt(index, data->getVertex(index) + offset);
        // When the end vertex is dragged without its annotation, the stored annotation offset
        // takes up the drag. A stretch that brings the annotation along must leave that offset
        // alone, hence the flag.
        if (index == n - 1 && !movedAlong && endMoveKeptAgainstAnnotation(l))
            data->setAnnotationOffset(data->annotationOffset() + offset);
    }
    return Tarn::eOk;
}

// Makes one grip record for each point, with the position of the point as its index. If an offer
// fails, the grips added by this call are taken back and annotationGrips is left as it was.
Tarn::ErrorStatus KoDbImpDimObj::addScaleGrips(KoArray<KoDbGripData*>& grips,
                                               const KoDbAnnotScaleObjectContextData& data,
                                               const KoGePoint3dArray& points)
{
    const std::unique_ptr<KoDbObjectContext> context(data.context());
    KoArray<AnnotationGripAppData*> records;
    for (int i = 0; i < points.length(); ++i) {
        std::unique_ptr<AnnotationGripAppData> record(
            createAnnoAppData(i, points[i], context.get(), data.isDefaultContextData()));
        if (!kodb::offerAnnotationGrip(records, grips, record.get())) {
            // The start position relies on grips and records growing together: with 5 grips before
            // and 2 offered since, 7 - 2 = 5.
            kodb::takeBackAnnotationGrips(records, 0, grips, grips.length() - records.length());
            return Tarn::eOutOfMemory;
        }
        (void)record.release();
    }
    // The records pass to annotationGrips only once every point has been offered, so a failure
    // above has nothing to undo in that member.
    for (int i = 0; i < records.length(); ++i)
        annotationGrips.emplace_back(records[i]);
    return Tarn::eOk;
}

// Undoes the scales that had succeeded before a later one failed. Their records are already in
// annotationGrips, so an empty list is passed and clearing the member drops them. The status comes
// back unchanged so that the caller can return it directly.
Tarn::ErrorStatus KoDbImpDimObj::takeBackScaleGrips(KoArray<KoDbGripData*>& grips, int before, Tarn::ErrorStatus status)
{
    KoArray<AnnotationGripAppData*> none;
    kodb::takeBackAnnotationGrips(none, 0, grips, before);
    annotationGrips.clear();
    return status;
}

// Each non-null entry must point to an AnnotationGripAppData, as the cast is unchecked. In a
// layout two scales may both offer vertex 2; picking both grips gives {2} and not {2, 2}, because
// records of the other scale are left out.
KoArray<std::int32_t> KoDbImpDimObj::gripsOfScale(const KoArray<void*>& appData,
                                                  const KoDbAnnotScaleObjectContextData* data)
{
    KoArray<std::int32_t> indices;
    // This must outlive the loop, since scale points into it.
    const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    for (int i = 0; i < appData.length(); ++i) {
        const auto* record = static_cast<const AnnotationGripAppData*>(appData[i]);
        // Without a scale of its own the current data takes every grip.
        if (record && (!scale || (record->scale && record->scale->matchScaleId(scale->uniqueIdentifier()))))
            indices.append(record->index);
    }
    return indices;
}

// An annotative leader hands out the grips of its current scale in model space and those of every scale in a
// layout; any other leader answers eNotImplementedYet, so that its points serve.
Tarn::ErrorStatus KoDbLeader::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                            std::int32_t) const
{
    KoDbImpLeader& l = *leaderImp();
    if (!l.isAnnotative())
        return Tarn::eNotImplementedYet;
    // This drops the records of an earlier call, so app data handed out then must not be used for
    // a move any more.
    l.annotationGrips.clear();
    const KoDbDatabase* drawing = l.drawing();
    std::vector<KoDbLeaderObjectContextData*> scales;
    if (!drawing || drawing->tilemode())
        scales.push_back(l.currentData());
    else
        scales = l.everyScale();
    const int before = grips.length();
    for (const KoDbLeaderObjectContextData* data : scales)
        if (data && l.hasVertices)
            if (const Tarn::ErrorStatus status = l.addScaleGrips(grips, *data, data->furtherVertices());
                status != Tarn::eOk)
                return l.takeBackScaleGrips(grips, before, status);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLeader::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    // If no picked grip belongs to the current scale, the index list is empty; with usable data
    // the call then moves nothing and still answers eOk.
    return moveGripPointsAt(KoDbImpDimObj::gripsOfScale(appData, leaderImp()->currentData()), offset);
}

void KoDbLeader::gripStatus(std::int32_t status)
{
    // After this the app data pointers handed out with the grips must not reach gripsOfScale
    // again.
    if (status == 1)
        leaderImp()->annotationGrips.clear();
}

Tarn::ErrorStatus KoDbLeader::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // The grip points double as stretch points, so both kinds of move use the same indices.
    return getGripPoints(points, modes, ids);
}

// A stretch that the host says takes the annotation along moves the last vertex with it: the offset to the
// annotation stays.
Tarn::ErrorStatus KoDbLeader::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpLeader& l = *leaderImp();
    // The flag has to be set right before the move, because moveGripPointsAt uses it up on each
    // call.
    if (TarnInternalServices* internal = internalServices(); internal && !l.annotationId.isNull())
        l.annotationMovedAlong = internal->movesWithStretch(l.annotationId);
    return moveGripPointsAt(indices, offset);
}

// The markers count the drawn segments of the path first, then those of the frame or underline, which a marker
// beyond the path names on their own.
Tarn::ErrorStatus KoDbLeader::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpLeader& l = *leaderImp();
    const KoDbLeaderObjectContextData* data = nullptr;
    if (const Tarn::ErrorStatus usable = usableData(l, data); usable != Tarn::eOk)
        return usable;
    bool whole = true;
    KoGePoint3dArray path = l.effectiveVertices(data, &whole);
    if (!whole)
        return Tarn::eOutOfMemory;
    if (l.pathType == 1) {
        const std::unique_ptr<KoDbSpline> spline(l.splineThrough(path, data));
        if (!spline)
            return Tarn::eDegenerateGeometry;
        return spline->getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                      geometryIds);
    }
    // This may move or extend the end of path for an underline, so it must run before the segments
    // are counted. The underline then counts among the segments of path, and only the frame is in
    // extra.
    const KoGePoint3dArray extra = l.extraLines(data, path, &whole);
    if (!whole)
        return Tarn::eOutOfMemory;
    if (gsSelectionMark < kFirstSegmentMarker)
        return Tarn::eOk;
    // With 4 points in path, markers 4, 5 and 6 name its segments, and marker 7 becomes segment 0
    // of extra.
    std::int64_t segment = gsSelectionMark - kFirstSegmentMarker;
    const KoGePoint3dArray* list = &path;
    const std::int64_t pathSegments = path.length() > 1 ? path.length() - 1 : 0;
    if (segment >= pathSegments) {
        segment -= pathSegments;
        list = &extra;
    }
    // This also refuses an empty extra, where 0 + 1 >= 0. Past this test segment fits an int, so
    // the casts below lose nothing.
    if (segment + 1 >= list->length())
        return Tarn::eInvalidInput;
    const KoGePoint3d start = (*list)[static_cast<int>(segment)];
    const KoGePoint3d end = (*list)[static_cast<int>(segment) + 1];
    switch (osnapMode) {
    case kSnapEnd: {
        const int before = snapPoints.length();
        if (snapPoints.append(start) < 0 || snapPoints.append(end) < 0) {
            snapPoints.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
        return Tarn::eOk;
    }
    case kSnapMiddle: return snapPoints.append(start + (end - start) * 0.5) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    case kSnapPerpendicular:
    case kSnapNearest: {
        const KoDbLine line(start, end);
        return line.getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                   geometryIds);
    }
    default: return Tarn::eInvalidInput;
    }
}

namespace {

// The intersections of each segment of the path with the other entity: the first and last as rays outwards when
// the leader is extended, the middle ones never extended.
template <class Intersect>
Tarn::ErrorStatus intersectSegments(const KoDbImpLeader& l, KoDb::Intersect type, KoGePoint3dArray& points,
                                    Intersect intersect)
{
    const KoDbLeaderObjectContextData* data = nullptr;
    if (const Tarn::ErrorStatus usable = usableData(l, data); usable != Tarn::eOk)
        return usable;
    bool whole = true;
    const KoGePoint3dArray p = l.effectiveVertices(data, &whole);
    if (!whole)
        return Tarn::eOutOfMemory;
    if (l.pathType == 1) {
        const std::unique_ptr<KoDbSpline> spline(l.splineThrough(p, data));
        if (!spline)
            return Tarn::eDegenerateGeometry;
        return intersect(*spline, type, points);
    }
    // An empty path gives -1 here, so the loop is skipped and the answer is eOutOfRange.
    const int segments = p.length() - 1;
    const bool extendThis = type == KoDb::kExtendThis || type == KoDb::kExtendBoth;
    // Takes the extension of this leader out of the type and keeps that of the other entity:
    // kExtendBoth becomes kExtendArg, and kExtendThis becomes kOnBothOperands.
    const KoDb::Intersect withoutThis = type == KoDb::kExtendBoth   ? KoDb::kExtendArg
                                        : type == KoDb::kExtendThis ? KoDb::kOnBothOperands
                                                                    : type;
    // Points the caller already had lie before this index: they survive a failure and take no part
    // in the removal of duplicates.
    const int first = points.length();
    bool any = false;
    for (int i = 0; i < segments; ++i) {
        Tarn::ErrorStatus status = Tarn::eOk;
        const bool end = i == 0 || i == segments - 1;
        // A path of one segment may grow at both ends, which a ray cannot do, so it goes to the
        // other branch as a line with the full type.
        if (extendThis && end && segments > 1) {
            KoDbRay ray;
            // The ray starts at the inner vertex and runs through the outer one, for the first
            // segment from p[1] through p[0]. It covers the segment and its outward extension, but
            // does not reach back into the path.
            const KoGePoint3d from = i == 0 ? p[1] : p[segments - 1];
            const KoGePoint3d through = i == 0 ? p[0] : p[segments];
            (void)ray.setBasePoint(from);
            (void)ray.setUnitDir((through - from).normal());
            status = intersect(ray, withoutThis, points);
        } else {
            const KoDbLine line(p[i], p[i + 1]);
            status = intersect(line, segments == 1 ? type : withoutThis, points);
        }
        // A segment whose points found no room would leave the list short.
        if (status == Tarn::eOutOfMemory) {
            points.setLogicalLength(first);
            return status;
        }
        // One segment that answers eOk is enough for success; misses on the others are not
        // reported.
        any = any || status == Tarn::eOk;
    }
    // A point found twice (where segments meet) is kept once.
    for (int i = first; i < points.length(); ++i)
        for (int j = points.length() - 1; j > i; --j)
            if (points[j].isEqualTo(points[i]))
                points.removeAt(j);
    return any ? Tarn::eOk : Tarn::eOutOfRange;
}

} // namespace

Tarn::ErrorStatus KoDbLeader::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                            std::int64_t, std::int64_t) const
{
    return intersectSegments(*leaderImp(), type, points,
                             [other](const KoDbEntity& piece, KoDb::Intersect kind, KoGePoint3dArray& found) {
                                 return piece.intersectWith(other, kind, found);
                             });
}

Tarn::ErrorStatus KoDbLeader::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane& projectionPlane, KoGePoint3dArray& points, std::int64_t,
                                            std::int64_t) const
{
    // The plane can be captured by reference because the lambda runs only while this call lasts.
    return intersectSegments(
        *leaderImp(), type, points,
        [other, &projectionPlane](const KoDbEntity& piece, KoDb::Intersect kind, KoGePoint3dArray& found) {
            return piece.intersectWith(other, kind, projectionPlane, found);
        });
}
