// What a hatch answers as an entity: its extents, transforms, grips, snaps, explosion, area, listing and audit.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/curve2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>

#include "database/core/database_imp.h"
#include "database/entities/exploded_pieces.h"
#include "database/entities/old_hatch_listing.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/messages.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {} // namespace

// The hatch's flat bounding rectangle is carried to world space corner by corner and boxed there.
// The result is assigned only at the end, so a hatch without measurable extents leaves the
// caller's box as it was.
Tarn::ErrorStatus KoDbHatch::getGeomExtents(KoDbExtents& extents) const
{
    KoGePoint2d min, max;
    if (!hatchImp()->extents2d(min, max))
        return Tarn::eInvalidExtents;
    const KoDbImpHatch& h = *hatchImp();
    // The box starts as the single point min and grows by the other three corners.
    KoDbExtents box(h.toWorld(min), h.toWorld(min));
    // Two opposite corners are not enough once the plane is turned. A unit square turned 45
    // degrees puts (0,0) and (1,1) at x = 0, while the other two corners reach x = -0.707 and
    // 0.707.
    for (const KoGePoint2d& corner : {max, KoGePoint2d(min.x, max.y), KoGePoint2d(max.x, min.y)})
        box.addPoint(h.toWorld(corner));
    extents = box;
    return Tarn::eOk;
}

// A conformal transform moves the loops, the seed points, the origin and each scale's pattern; without a mirror the
// pattern also turns and grows with it.
Tarn::ErrorStatus KoDbHatch::transformBy(const KoGeMatrix3d& transform)
{
    // An identity map returns before write access is asserted, so it leaves the hatch unmarked.
    if (transform.isEqualTo(KoGeMatrix3d::kIdentity))
        return Tarn::eOk;
    // Shear and unequal scales are refused here; getTransformedCopy carries those through
    // reshapeBy instead.
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpHatch& h = *hatchImp();
    // convertToLocal changes the normal and elevation it is given, so it works on copies. The
    // members take them over only after the map is accepted, and until then a refusal leaves the
    // hatch untouched.
    KoGeVector3d normal = h.normal;
    double elevation = h.elevation;
    KoGeMatrix2d flat;
    if (transform.convertToLocal(normal, elevation, flat) != Tarn::eOk || !flat.isUniScaledOrtho())
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // Read before the hatch changes, because this value is both carried through the flat map and
    // compared with the outcome further down.
    const KoGePoint2d origin = h.originPoint();
    h.normal = normal;
    h.elevation = elevation;
    h.moved = true;
    // A move along the normal changes nothing within the plane. A hatch with normal (0,0,1) at
    // elevation 2 moved by (0,0,5) ends at elevation 7, and its loops and pattern stand as they
    // are.
    if (flat.isEqualTo(KoGeMatrix2d::kIdentity))
        return Tarn::eOk;
    const bool mirror = flat.isMirroring();
    h.transformLoops(flat, mirror);
    // The image of the x axis measures the turn: a quarter turn sends (1,0) to (0,1), whose angle
    // is pi/2.
    KoGeVector2d x(1.0, 0.0);
    x.transformBy(flat);
    const double turn = x.angle();
    const double scale = flat.scale();
    // A solid fill or a gradient has no pattern lines, so neither the scales' patterns nor the
    // angle and scale below are touched for it.
    if (!h.solidFill && !isGradient()) {
        h.forEachData([&](KoDbHatchScaleContextData& data) {
            (void)data.transformBy(transform);
            (void)data.transformPatternBy(flat);
        });
        if (!mirror) {
            // Angles add and scales multiply: angle 0.5 and scale 2, turned by 1 radian and
            // enlarged 3 times, become 1.5 and 6.
            h.patternAngle = kodb::normalizedAngle(h.patternAngle + turn);
            h.patternScale *= scale;
        }
    }
    KoGePoint2d movedOrigin = origin;
    movedOrigin.transformBy(flat);
    // The origin is set only when it really moved; a turn about an origin at (0,0) leaves it there
    // and skips the call.
    if (!movedOrigin.isEqualTo(origin))
        (void)h.setOriginPoint(movedOrigin);
    // Evaluation comes after loops, pattern, angle, scale and origin have all moved, since an
    // earlier one would combine old and new values.
    h.evaluateHatch1(false);
    (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

namespace {

// The loop carried through an affine map of its plane that need not keep shapes: a circular arc becomes an
// elliptical arc and a polyline an edge loop of segments and arcs, each then mapped.
void reshapeLoop(KoHatchBoundaryLoop& loop, const KoGeMatrix2d& flat)
{
    // Past this point a loop that has no polyline is read through its edge list without a further
    // test.
    if (!loop.hasGeometry())
        return;
    // The new edges gather in a separate list while the old geometry is still being read, and
    // replace it only when complete. Until then the unique_ptr owns the list, so an exception does
    // not leak it.
    auto edges = std::make_unique<KoHatchEdgeList>();
    // The curve is mapped in place, so the callers hand over a new curve or a copy, not one the
    // loop still holds.
    auto carry = [&](std::int32_t kind, KoGeCurve2d* curve) {
        (void)curve->transformBy(flat);
        edges->append(kind, curve);
    };
    // A circular arc cannot express its image under unequal scales: a unit circle doubled in x has
    // radii 2 and 1. Every arc is therefore made elliptical before it is mapped.
    auto carryArc = [&](const KoGeCircArc2d& arc) { carry(KoDbHatch::kEllArc, new KoGeEllipArc2d(arc)); };
    if (const KoHatchPolyline* p = loop.polyline()) {
        const int n = p->vertices.length();
        // Four vertices give four segments when closed, the last returning to the first through
        // the modulo below, and three when open. An open polyline without vertices gives -1 and
        // the loop does not run.
        const int segments = p->closed ? n : n - 1;
        for (int i = 0; i < segments; ++i) {
            const KoGePoint2d& a = p->vertices[i];
            const KoGePoint2d& b = p->vertices[(i + 1) % n];
            // A closed polyline may repeat its first vertex at the end. The closing segment would
            // then have no length, so it is dropped.
            if (p->closed && i == n - 1 && a.isEqualTo(b))
                break;
            // The bulge list may be shorter than the vertex list; a vertex without an entry starts
            // a straight segment.
            const double bulge = i < p->bulges.length() ? p->bulges[i] : 0.0;
            KoGeCircArc2d arc;
            // A bulge under 1e-6 in size is treated as straight, and so is one from which no arc
            // can be built, so the loop keeps a connecting edge either way.
            if (std::fabs(bulge) >= 1e-6 && arc.setFromBulge(a, b, bulge) == Tarn::eOk)
                carryArc(arc);
            else
                carry(KoDbHatch::kLine, new KoGeLineSeg2d(a, b));
        }
    } else {
        const KoHatchEdgeList& from = *loop.edges();
        for (int i = 0; i < from.numEdges(); ++i) {
            // Only circular arcs change kind. The other edges keep theirs and are copied, because
            // the originals still belong to the loop.
            if (from.kinds[i] == KoDbHatch::kCirArc)
                carryArc(*static_cast<const KoGeCircArc2d*>(from.edges[i]));
            else
                carry(from.kinds[i], from.edges[i]->copy());
        }
    }
    // Ownership passes to the loop here, and the edges read above must not be used afterwards.
    loop.setEdges(edges.release());
}

} // namespace

// The counterpart of transformBy for maps that do not keep shapes. It does not assert write access
// on the hatch itself; getTransformedCopy calls it on a fresh clone. Its only failure comes from
// convertToLocal, before any member changes.
Tarn::ErrorStatus KoDbImpHatch::reshapeBy(const KoGeMatrix3d& transform)
{
    KoGeVector3d newNormal = normal;
    double newElevation = elevation;
    KoGeMatrix2d flat;
    if (const Tarn::ErrorStatus status = transform.convertToLocal(newNormal, newElevation, flat); status != Tarn::eOk)
        return status;
    const KoGePoint2d origin = originPoint();
    normal = newNormal;
    elevation = newElevation;
    moved = true;
    for (KoHatchBoundaryLoop& loop : loops)
        reshapeLoop(loop, flat);
    forEachData([&](KoDbHatchScaleContextData& data) {
        // A scale that holds no loops of its own has nothing to reshape and is not marked as
        // modified.
        if (data.numLoops() == 0)
            return;
        data.assertWriteEnabled();
        for (KoHatchBoundaryLoop& loop : data.scaleImp()->loops)
            reshapeLoop(loop, flat);
        (void)data.setModified(true);
    });
    // Seed points follow the same flat map as the loops, so they keep their place relative to the
    // boundary.
    for (int i = 0; i < seedPoints.length(); ++i)
        seedPoints[i].transformBy(flat);
    if (!solidFill && !hatch()->isGradient()) {
        forEachData([&](KoDbHatchScaleContextData& data) {
            (void)data.transformBy(transform);
            (void)transformContextPattern(flat, &data);
        });
        // A map that keeps shapes in the plane also turns the pattern's angle; only one that keeps shapes in space
        // grows its scale.
        if (flat.isUniScaledOrtho() && !flat.isMirroring()) {
            // As in transformBy, the image of the x axis gives the turn.
            KoGeVector2d x(1.0, 0.0);
            x.transformBy(flat);
            if (const double turn = x.angle(); turn != 0.0)
                patternAngle = kodb::normalizedAngle(patternAngle + turn);
            // The two tests can differ. Scaling by (3,3,1) a hatch with normal (0,0,1) is uniform
            // within its plane but not in space, so patternScale stays; scaling by (3,3,3) triples
            // it.
            if (const double scale = flat.scale(); scale != 0.0 && transform.isUniScaledOrtho())
                patternScale *= scale;
        }
    }
    KoGePoint2d movedOrigin = origin;
    movedOrigin.transformBy(flat);
    // As in transformBy, an origin that the map leaves in place is not set again.
    if (!movedOrigin.isEqualTo(origin))
        (void)setOriginPoint(movedOrigin);
    evaluateHatch1(false);
    return Tarn::eOk;
}

// Carries the pattern of one scale through the flat map. Having no scale data, or an empty
// pattern, is not an error: nothing is done and eOk is returned.
Tarn::ErrorStatus KoDbImpHatch::transformContextPattern(const KoGeMatrix2d& transform, KoDbHatchScaleContextData* data)
{
    // Null stands for the scale the hatch shows now, which may itself be absent, hence the second
    // test below.
    if (!data)
        data = currentScaleData();
    if (data && !data->hatchPattern().isEmpty())
        (void)data->transformPatternBy(transform);
    return Tarn::eOk;
}

// On success the caller receives a new hatch and owns it; on failure copy is not assigned. The
// hatch itself stays as it is, because all changes are made to the clone.
Tarn::ErrorStatus KoDbHatch::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // A singular map would flatten the hatch and could not be undone, so it is refused before
    // anything is cloned.
    if (transform.isSingular())
        return Tarn::eInvalidInput;
    auto* made = KoDbHatch::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->setPropertiesFrom(this);
    // A scale of (2,2,2) is handled by transformBy, one of (2,1,1) goes straight to reshapeBy. A
    // uniform map that transformBy refuses also falls through; its refusals come before it changes
    // anything, so reshapeBy starts from an unaltered clone.
    if (transform.isUniScaledOrtho() && made->transformBy(transform) == Tarn::eOk) {
        copy = made;
        return Tarn::eOk;
    }
    // Shapes that a non-uniform map does not keep are carried by hand.
    if (const Tarn::ErrorStatus status = made->hatchImp()->reshapeBy(transform); status != Tarn::eOk) {
        // The clone was not handed to the caller yet, so it is freed here.
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

namespace {

// The hatch's lines as temporary lines meet the other entity: the one line that the marker names, or every line,
// their points gathered and their statuses let go.
template <typename Meet>
Tarn::ErrorStatus meetLines(const KoDbHatch& hatch, std::int64_t thisMarker, const Meet& meet)
{
    const KoDbImpHatch& h = *hatch.hatchImp();
    if (thisMarker != 0) {
        if (thisMarker < 1)
            return Tarn::eInvalidIndex;
        KoGePoint2d start, end;
        if (const Tarn::ErrorStatus status = hatch.getHatchLineDataAt(static_cast<int>(thisMarker - 1), start, end);
            status != Tarn::eOk)
            return status;
        const KoDbLine line(h.toWorld(start), h.toWorld(end));
        // With a single named line its own status is returned, unlike the pass over all lines
        // below.
        return meet(line);
    }
    // Reached only with marker 0: a fill has no lines to meet, which is reported rather than
    // returned as no intersections.
    if (h.solidFill || hatch.isGradient())
        return Tarn::eNotApplicable;
    KoGePoint2dArray starts, ends;
    // Lines that cannot be obtained count as no intersections, so points is left alone and the
    // call still succeeds.
    if (hatch.getHatchLinesData(starts, ends) != Tarn::eOk)
        return Tarn::eOk;
    for (int i = 0; i < starts.length(); ++i) {
        const KoDbLine line(h.toWorld(starts[i]), h.toWorld(ends[i]));
        (void)meet(line);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbHatch::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    // The temporary line is passed with marker 0, because the hatch's marker has already been used
    // to choose it. The other entity's marker goes through unchanged.
    return meetLines(*this, thisMarker,
                     [&](const KoDbLine& line) { return line.intersectWith(other, type, points, 0, otherMarker); });
}

Tarn::ErrorStatus KoDbHatch::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                           const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    assertReadEnabled();
    // Same walk over the lines as the overload without a plane; only the call made for each line
    // differs.
    return meetLines(*this, thisMarker, [&](const KoDbLine& line) {
        return line.intersectWith(other, type, projectionPlane, points, 0, otherMarker);
    });
}

// Edge n of a hatch is its pattern line n - 1 of the current view.
KoDbEntity* KoDbHatch::subentPtr(const KoDbFullSubentPath& path) const
{
    if (path.subentId().type() != KoDb::kSubentEdge)
        return nullptr;
    KoGePoint2d start, end;
    if (getHatchLineDataAt(static_cast<int>(path.subentId().index() - 1), start, end) != Tarn::eOk)
        return nullptr;
    const KoDbImpHatch& h = *hatchImp();
    // The line is new and in no drawing, and belongs to the caller.
    return new KoDbLine(h.toWorld(start), h.toWorld(end));
}

namespace {

// Shared by both getSubentPathsAtGsMarker overloads. It turns a line's marker into a single path
// through the given inserts down to the hatch.
Tarn::ErrorStatus lineAtMarker(const KoDbHatch& hatch, KoDb::SubentType type, std::int64_t gsMarker,
                               std::int32_t& pathCount, KoDbFullSubentPath*& paths, std::int32_t insertCount,
                               const KoDbObjectId* inserts)
{
    // The outputs are cleared first, so each failing return leaves a count of zero and a null
    // array.
    pathCount = 0;
    paths = nullptr;
    if (type != KoDb::kSubentEdge)
        return Tarn::eNotApplicable;
    // Valid markers run from 1 to the number of lines. A null insert list is accepted only
    // together with a count of zero.
    if (gsMarker < 1 || gsMarker > hatch.numHatchLines() || insertCount < 0 || (insertCount > 0 && !inserts))
        return Tarn::eInvalidInput;
    KoArray<KoDbObjectId> ids;
    for (std::int32_t i = 0; i < insertCount; ++i)
        ids.append(inserts[i]);
    // The hatch comes last, after the inserts in the order given: inserts A and B produce the path
    // A, B, hatch.
    ids.append(hatch.objectId());
    // Allocated as an array even for one path, so it must be released with delete[].
    paths = new KoDbFullSubentPath[1];
    paths[0] = KoDbFullSubentPath(ids, KoDbSubentId(KoDb::kSubentEdge, gsMarker));
    pathCount = 1;
    return Tarn::eOk;
}

} // namespace

// The pick point and the view matrix are unnamed because the marker alone identifies the line.
Tarn::ErrorStatus KoDbHatch::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d&,
                                                      const KoGeMatrix3d&, std::int32_t& pathCount,
                                                      KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                                      const KoDbObjectId* inserts) const
{
    assertReadEnabled();
    return lineAtMarker(*this, type, gsMarker, pathCount, paths, insertCount, inserts);
}

// The fast transform plays no part either; the answer is the same as from the matrix overload.
Tarn::ErrorStatus KoDbHatch::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker, const KoGePoint3d&,
                                                      const KoGeFastTransform&, std::int32_t& pathCount,
                                                      KoDbFullSubentPath*& paths, std::int32_t insertCount,
                                                      const KoDbObjectId* inserts) const
{
    assertReadEnabled();
    return lineAtMarker(*this, type, gsMarker, pathCount, paths, insertCount, inserts);
}

namespace {

// A property held by id changes nothing a solid fill draws: the graphics mark is taken back when it was clear.
template <typename Set>
Tarn::ErrorStatus keepingFillGraphics(KoDbHatch& hatch, Set set)
{
    // The mark must be read before the setter runs, since the setter may raise it. A mark that was
    // already set is kept, because an earlier change still waits to be drawn.
    const bool marked = hatch.isModifiedGraphics();
    const Tarn::ErrorStatus status = set();
    if (hatch.isSolidFill() && !marked)
        hatch.recordGraphicsModified(false);
    // The setter's status is returned whether or not the mark was taken back.
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbHatch::setLayer(KoDbObjectId layerId, bool doSubents, bool allowHiddenLayer)
{
    // The base class is named explicitly; an unqualified call would come back to this override and
    // recurse without end.
    return keepingFillGraphics(*this, [&] { return KoDbEntity::setLayer(layerId, doSubents, allowHiddenLayer); });
}

Tarn::ErrorStatus KoDbHatch::setLinetype(KoDbObjectId linetypeId, bool doSubents)
{
    return keepingFillGraphics(*this, [&] { return KoDbEntity::setLinetype(linetypeId, doSubents); });
}

Tarn::ErrorStatus KoDbHatch::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return keepingFillGraphics(*this, [&] { return KoDbEntity::setMaterial(materialId, doSubents); });
}

// The pattern lines become lines in the plane of the hatch; a fill has no lines to become. A hatch whose pattern
// gives no line (no loops, or loops that no line crosses) explodes into nothing; an evaluation that was stopped
// (too dense, a break, no memory) is reported, so that the hatch is not taken for empty.
Tarn::ErrorStatus KoDbHatch::explode(KoArray<KoDbEntity*>& pieces) const
{
    const KoDbImpHatch& h = *hatchImp();
    if (h.solidFill || isGradient())
        return Tarn::eNotApplicable;
    KoGePoint2dArray starts, ends;
    // Of the failures, only eInvalidInput and eAmbiguousOutput mean that there are no lines to
    // give. Any other status reaches the caller.
    if (const Tarn::ErrorStatus status = getHatchLinesData(starts, ends); status != Tarn::eOk)
        return status == Tarn::eInvalidInput || status == Tarn::eAmbiguousOutput ? Tarn::eOk : status;
    for (int i = 0; i < starts.length(); ++i) {
        // Each piece takes the hatch's properties and its normal, so it lies in the same plane as
        // the pattern it came from.
        auto* line = new KoDbLine(h.toWorld(starts[i]), h.toWorld(ends[i]));
        (void)line->setPropertiesFrom(this);
        (void)line->setNormal(h.normal);
        // The loop stops at the first line that cannot be stored, and the lines appended before it
        // are not taken back here.
        if (!kodb::appendPiece(pieces, line))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// The hatch has one grip, the centre of its flat bounding rectangle: extents from (0,0) to (10,4)
// give (5,2) in the plane, then carried to world space. The snap modes and geometry ids are not
// filled in.
Tarn::ErrorStatus KoDbHatch::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>&) const
{
    KoGePoint2d min, max;
    if (numLoops() == 0)
        return Tarn::eInvalidInput;
    if (const Tarn::ErrorStatus status = hatchImp()->measuredExtents2d(min, max); status != Tarn::eOk)
        return status;
    // A negative result from append means that the array could not grow.
    return points.append(hatchImp()->toWorld(KoGePoint2d((min.x + max.x) / 2.0, (min.y + max.y) / 2.0))) < 0
               ? Tarn::eOutOfMemory
               : Tarn::eOk;
}

// The indices are ignored because there is only one grip: moving it moves the whole hatch, through
// transformBy.
Tarn::ErrorStatus KoDbHatch::moveGripPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    return transformBy(KoGeMatrix3d::translation(offset));
}

Tarn::ErrorStatus KoDbHatch::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes, ids;
    // Stretching uses the same single point as the grips; the two extra arrays only satisfy the
    // call.
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbHatch::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    // A stretch therefore carries the whole hatch along and does not deform its boundary.
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbHatch::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                            const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                            const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                            KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpHatch& h = *hatchImp();
    // The insertion snap is answered before fills are turned away, so solid and gradient hatches
    // offer their centre too.
    if (osnapMode == KoDb::kOsModeIns) {
        KoArray<std::int32_t> modes, ids;
        return getGripPoints(snapPoints, modes, ids);
    }
    if (isSolidFill() || isGradient())
        return Tarn::eNotApplicable;
    // The marker names a pattern line, which snaps as a line; a marker that names none gives no points.
    if (gsSelectionMark < 1)
        return Tarn::eOk;
    KoGePoint2d start, end;
    // Running out of memory is still reported, so that it is not mistaken for a marker without a
    // line.
    if (const Tarn::ErrorStatus status = getHatchLineDataAt(static_cast<int>(gsSelectionMark - 1), start, end);
        status != Tarn::eOk)
        return status == Tarn::eOutOfMemory ? status : Tarn::eOk;
    const KoDbLine line(h.toWorld(start), h.toWorld(end));
    // The line already is the one selected, so it gets marker 0 in place of the hatch's marker.
    return line.getOsnapPoints(osnapMode, 0, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
}

void KoDbHatch::list() const
{
    KoDbEntity::list();
    const KoDbImpHatch& h = *hatchImp();
    const KoDbDatabase* drawing = database();
    // Shared by the gradient and pattern branches below; the solid branch does not call it.
    const auto annotative = [&] {
        const KoDbAnnotativeObjectPE* protocol = KoDbAnnotativeObjectPE::of(this);
        // The protocol asks for a hatch it may change, while listing is const, hence the cast.
        const bool on = protocol && protocol->annotative(const_cast<KoDbHatch*>(this));
        (void)aprintf(u"%9s", u"");
        if (!on) {
            (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::hatchListNotAnnotative));
            return;
        }
        (void)aprintf(u"%s\n", kodb::messageText(kodb::msg::hatchListAnnotative));
        // The name of the scale the hatch shows now.
        KoString name;
        const KoDbHatchScaleContextData* current = h.currentScaleData();
        // The context is owned here and freed when the lambda ends. Without current scale data it
        // is null, the cast below finds no scale and the name stays empty.
        const std::unique_ptr<KoDbObjectContext> context(current ? current->context() : nullptr);
        if (const auto* scale = KoDbAnnotationScale::cast(context.get()))
            (void)scale->getName(name);
        (void)aprintf(u"%15s", u"");
        (void)aprintf(u"%s %s\n", kodb::messageText(kodb::msg::hatchListAnnotativeScale), name.kwszPtr());
    };
    // Tested before the solid fill, so a gradient hatch whose solid flag is also set still lists
    // as a gradient.
    if (isGradient()) {
        (void)aprintf(kodb::messageText(kodb::msg::hatchListPattern), u"",
                      kodb::messageText(kodb::msg::hatchListGradient));
        annotative();
        // The full value of pi: a right angle lists as 90, not 90.00008.
        (void)aprintf(kodb::messageText(kodb::msg::hatchListGradientAngle),
                      h.gradient.angle * 180.0 / std::numbers::pi);
        (void)aprintf(
            kodb::messageText(h.gradient.shift == 0.0f ? kodb::msg::hatchListUnshifted : kodb::msg::hatchListShifted));
    } else if (h.solidFill) {
        (void)aprintf(kodb::messageText(kodb::msg::hatchListPattern), u"", u"SOLID");
    } else {
        // A user-defined pattern shows under the local name of such patterns, whatever name it keeps.
        bool userDefined = false;
        // The lookup also sets userDefined, which decides below whether patternScale is listed as
        // a spacing or as a scale.
        const std::u16string shown = kodb::shownHatchPattern(
            h.patternType == kUserDefined ? u"_U" : std::u16string_view(h.patternName), userDefined);
        (void)aprintf(kodb::messageText(kodb::msg::hatchListPattern), u"", shown.c_str());
        annotative();
        if (userDefined)
            (void)aprintf(kodb::messageText(kodb::msg::hatchListSpacing), h.patternScale);
        else
            (void)aprintf(kodb::messageText(kodb::msg::hatchListScale), h.patternScale);
        (void)aprintf(kodb::messageText(kodb::msg::hatchListAngle), h.patternAngle);
    }
    (void)aprintf(
        kodb::messageText(h.associative ? kodb::msg::hatchListAssociative : kodb::msg::hatchListNotAssociative));
    double area = 0.0;
    // When no area can be measured, the area lines are left out and the drawing's stored area
    // keeps its value.
    if (getArea(area) == Tarn::eOk) {
        // Listing also leaves the area in the drawing's globals. A hatch in no drawing has nowhere
        // to store it, but the area is still printed.
        if (KoDbImpDatabase* imp = drawing ? KoDbImpDatabase::of(drawing) : nullptr)
            if (KoDbGlobals* globals = imp->handleTable().globals())
                globals->SetArea(area);
        constexpr std::int32_t kAreaUnits = 16384;
        (void)aprintf(u"%s  %.16q*", kodb::messageText(kodb::msg::hatchListArea), kAreaUnits, area);
        // Linear units 3 and 4 are engineering and architectural, where one unit is an inch. The
        // area is then repeated in square feet: 288 square inches list as 2.
        if (drawing && (drawing->lunits() == 3 || drawing->lunits() == 4))
            (void)aprintf(kodb::messageText(kodb::msg::hatchListAreaFeet), kAreaUnits, area / 144.0);
        (void)aprintf(u"\n");
    }
    // The origin in the plane of the hatch, without its elevation.
    const KoGePoint2d origin = originPoint();
    // With normal (0,0,1), elevation 5 and origin (2,3), the point listed is (2,3,0).
    const KoGePoint3d at = KoGePoint3d(origin.x, origin.y, 0.0).transformBy(KoGeMatrix3d::planeToWorld(h.normal));
    (void)aprintf(kodb::messageText(kodb::msg::hatchListOrigin), at.x, at.y, at.z);
}
