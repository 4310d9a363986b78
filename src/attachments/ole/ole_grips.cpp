/*
 * Gives an OLE frame its grips, object snaps and selectable edges and corners, all built on one
 * outline of four corners. Corners are numbered 0 to 3 around it, edge i runs from corner i to the
 * next, and its graphics marker is i + 1. A grip drag becomes a scaling matrix for transformBy,
 * which does the actual change. Without an item the outline is empty, so there are no grips or
 * pieces.
 */
#include <kodb/attachments/ole/ole_frame.h>

#include <kodb/database/core/database.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>

#include "attachments/ole/ole_frame_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>

namespace {

KoDbImpOle2Frame* impOf(const KoDbOle2Frame* frame)
{
    return KoDbImpOle2Frame::of(frame);
}

// A frame outside a database counts as visible.
bool framesHidden(const KoDbEntity& frame)
{
    return frame.database() && frame.database()->oleFrame() == 0;
}

} // namespace

Tarn::ErrorStatus KoDbOle2Frame::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                               KoArray<std::int32_t>&) const
{
    if (framesHidden(*this))
        return Tarn::eOk;
    kodb::WholeAppend grips(points);
    kodb::WholeAppend snapped(snapModes);
    // Each corner is paired with one snap mode, so that both arrays grow in step; the loop stops
    // at the first append that fails.
    for (const KoGePoint3d& corner : impOf(this)->outline())
        if (!grips.add(corner) || !snapped.add(1))
            break;
    return kodb::finishAll(grips, snapped);
}

Tarn::ErrorStatus KoDbOle2Frame::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    const std::vector<KoGePoint3d> outline = impOf(this)->outline();
    if (outline.empty() || indices.length() == 0)
        return Tarn::eInvalidInput;
    // When several grips are given, the last one decides.
    const std::int32_t grip = indices[indices.length() - 1];
    if (grip < 0 || grip > 3)
        return Tarn::eInvalidInput;
    const KoGeVector3d u = outline[3] - outline[0];
    const KoGeVector3d v = outline[1] - outline[0];
    if (u.length() == 0.0 || v.length() == 0.0)
        return Tarn::eInvalidInput;
    // The offset moves the corner within the frame's plane.
    const KoGeVector3d normal = u.crossProduct(v).normal();
    const KoGeVector3d inPlane = offset - normal * offset.dotProduct(normal);
    const KoGePoint3d moved = outline[static_cast<std::size_t>(grip)];
    // The opposite corner stays put: dragging grip 1 holds corner 3.
    const KoGePoint3d fixed = outline[static_cast<std::size_t>((grip + 2) % 4)];
    const KoGeVector3d d = moved - fixed + inPlane;
    // The new diagonal is measured along both sides. On a 4 by 2 frame, grip 2 dragged by (2, 0)
    // gives d = (6, 2), so sx = 1.5 and sy = 1; with a locked aspect both become 1.5. The absolute
    // values keep a drag past the fixed corner from mirroring the frame.
    double sx = std::fabs(d.dotProduct(u.normal())) / u.length();
    double sy = std::fabs(d.dotProduct(v.normal())) / v.length();
    if (lockAspect() == 1)
        sx = sy = std::max(sx, sy);
    // Refuses a drag that would shrink a side to almost nothing, before the frame's rectangle is
    // touched.
    if ((u * sx).length() < 1e-6 || (v * sy).length() < 1e-6)
        return Tarn::eInvalidInput;
    KoGeMatrix3d scale;
    scale(0, 0) = sx;
    scale(1, 1) = sy;
    // Read from the right: the fixed corner goes to the origin, the scale applies, and the corner
    // goes back. With no off-diagonal entries, the matrix takes transformBy's corner by corner
    // path, not the one for turns.
    const KoGeMatrix3d about =
        KoGeMatrix3d::translation(fixed.asVector()) * scale * KoGeMatrix3d::translation(-fixed.asVector());
    return transformBy(about);
}

Tarn::ErrorStatus KoDbOle2Frame::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                          KoArray<std::int64_t>& markers) const
{
    const KoDbSubentId& id = path.subentId();
    if (id.index() < 0 || id.index() > 3)
        return Tarn::eInvalidInput;
    if (id.type() != KoDb::kSubentEdge && id.type() != KoDb::kSubentVertex)
        return Tarn::eWrongSubentityType;
    // This leaves 0 free, which getOsnapPoints takes as no selection. An edge and a corner of the
    // same index share a marker.
    markers.append(static_cast<std::int64_t>(id.index()) + 1);
    return Tarn::eOk;
}

// The piece is a new entity that is not added to a database here, so the caller owns it. A bad
// index, another type or a missing item gives null.
KoDbEntity* KoDbOle2Frame::subentPtr(const KoDbFullSubentPath& path) const
{
    const std::vector<KoGePoint3d> outline = impOf(this)->outline();
    const KoDbSubentId& id = path.subentId();
    if (outline.empty() || id.index() < 0 || id.index() > 3)
        return nullptr;
    const auto i = static_cast<std::size_t>(id.index());
    const KoDbImpOle2Frame* imp = impOf(this);
    const KoGeVector3d normal = imp->widthDirection.crossProduct(imp->heightDirection).normal();
    KoDbEntity* piece = nullptr;
    if (id.type() == KoDb::kSubentEdge) {
        // The remainder closes the outline: edge 3 runs from corner 3 back to corner 0.
        auto* line = new KoDbLine(outline[i], outline[(i + 1) % 4]);
        (void)line->setNormal(normal);
        piece = line;
    } else if (id.type() == KoDb::kSubentVertex) {
        auto* point = new KoDbPoint(outline[i]);
        (void)point->setNormal(normal);
        piece = point;
    } else {
        return nullptr;
    }
    (void)piece->setPropertiesFrom(this);
    return piece;
}

Tarn::ErrorStatus KoDbOle2Frame::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                                const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                KoArray<std::int32_t>& geometryIds) const
{
    if (gsSelectionMark == 0)
        return Tarn::eOk;
    if (osnapMode < 1 || gsSelectionMark > 4 || gsSelectionMark < 0)
        return Tarn::eInvalidInput;
    switch (osnapMode) {
    case 1:
    case 2:
    case 3:
    case 8:
    case 10: {
        const std::vector<KoGePoint3d> outline = impOf(this)->outline();
        if (outline.empty())
            return Tarn::eOk;
        const auto at = static_cast<std::size_t>(gsSelectionMark);
        // A temporary line stands in for the marked edge and works out the snap points. Marker 4
        // gives corners 3 and 0.
        KoDbLine edge(outline[at - 1], outline[at % 4]);
        const KoDbImpOle2Frame* imp = impOf(this);
        (void)edge.setNormal(imp->widthDirection.crossProduct(imp->heightDirection).normal());
        return edge.getOsnapPoints(osnapMode, 0, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
    }
    // The location is the same whichever edge is marked.
    case 7: return snapPoints.append(impOf(this)->location) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbOle2Frame::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                          const KoGePoint3d&, const KoGeMatrix3d&,
                                                          std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                                          std::int32_t insertCount, const KoDbObjectId* inserts) const
{
    pathCount = 0;
    paths = nullptr;
    if (gsMarker < 1 || gsMarker > 4 || insertCount < 0 || (insertCount > 0 && !inserts))
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < insertCount; ++i)
        ids.append(inserts[i]);
    // The frame's own id ends the path, after the inserts given.
    ids.append(objectId());
    std::vector<KoDbSubentId> found;
    if (type == KoDb::kSubentEdge) {
        found.emplace_back(KoDb::kSubentEdge, gsMarker - 1);
    } else if (type == KoDb::kSubentVertex) {
        // The marker names an edge, so a vertex request yields both its ends. A type other than
        // edge or vertex finds nothing and still returns eOk.
        found.emplace_back(KoDb::kSubentVertex, gsMarker - 1);
        found.emplace_back(KoDb::kSubentVertex, gsMarker % 4);
    }
    if (found.empty())
        return Tarn::eOk;
    // The caller has to free this array with delete[]. The count is set after the array is filled,
    // so a failed allocation leaves it at zero.
    paths = new (std::nothrow) KoDbFullSubentPath[found.size()];
    if (!paths)
        return Tarn::eOutOfMemory;
    for (std::size_t i = 0; i < found.size(); ++i)
        paths[i] = KoDbFullSubentPath(ids, found[i]);
    pathCount = static_cast<std::int32_t>(found.size());
    return Tarn::eOk;
}
