// The entity operations that solids, regions and bodies share: exploding, grips and snaps, sub-entities as
// entities, copying and listing.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/materials/material.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/entity_conversion.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/symbols/tables/reserved_names.h>

#include "database/entities/exploded_pieces.h"
#include "entities/modeler_base/modeler_calls.h"
#include "foundation/basics/whole_append.h"
#include "solids/entities/messages.h"
#include "solids/entities/modeler_entity.h"

#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace kodb {
namespace {

// Serves nearestOnLine both as the length below which an edge counts as a point and as the
// tolerance of its direction test.
constexpr double kSnapTolerance = 1e-7;

// A copy of a modeler curve in a temporary entity of its class, so that the entity's own snaps answer for it. The
// modeler's ellipses are those whose radii differ: a circular edge stands as a circle or an arc of its own data.
std::unique_ptr<KoDbEntity> curveEntityOf(ENTITY* curve)
{
    std::unique_ptr<KoDbEntity> entity;
    // The arc test comes first and covers full circles too, so the circle test is nested in it. A
    // curve that is neither arc, ellipse nor spline gives null, as does one whose data cannot be
    // read, and the caller then offers no snaps.
    if (kodb::modelerIsArcCurve(curve)) {
        KoGePoint3d center;
        KoGeVector3d normal;
        double radius = 0.0;
        double start = 0.0;
        double end = 0.0;
        if (kodb::modelerIsCircleCurve(curve))
            return kodb::modelerGetCircleData(curve, center, normal, radius) == Tarn::eOk
                       ? std::make_unique<KoDbCircle>(center, normal, radius)
                       : nullptr;
        return kodb::modelerGetArcData(curve, center, normal, radius, start, end) == Tarn::eOk
                   ? std::make_unique<KoDbArc>(center, normal, radius, start, end)
                   : nullptr;
    }
    if (kodb::modelerIsEllipseCurve(curve))
        entity = std::make_unique<KoDbEllipse>();
    else if (kodb::modelerIsSplineCurve(curve))
        entity = std::make_unique<KoDbSpline>();
    else
        return nullptr;
    ENTITY* copy = nullptr;
    // The entity gets a copy and not the curve itself, because modelerOsnapPoints deletes its
    // curve before it asks the returned entity for snaps.
    if (kodb::modelerCopyEntity(curve, copy, true) != Tarn::eOk)
        return nullptr;
    auto* held = static_cast<KoDbImpModelerGeometry*>(entity->imp());
    held->takeMode(true);
    held->setEntity(copy);
    return entity;
}

// The point of a straight edge from start to end nearest to the pick ray along the view direction.
KoGePoint3d nearestOnLine(ENTITY* edge, const KoGePoint3d& start, const KoGePoint3d& end, const KoGePoint3d& pick,
                          const KoGeVector3d& view)
{
    KoGeVector3d along = start - end;
    const KoGeTol tolerance(kSnapTolerance, kSnapTolerance);
    // The start point is the answer when the edge is no longer than the tolerance or when the view
    // runs along it, since no single point is then picked out.
    KoGePoint3d found = start;
    if (along.length() > kSnapTolerance && !view.isCodirectionalTo(along, tolerance)) {
        along.normalize();
        // axis and other are both perpendicular to the edge, so each is the normal of a plane that
        // contains it. The one more in line with the view is kept, as the pick ray crosses that
        // plane most squarely and the division by across stays well conditioned.
        KoGeVector3d axis = along.perpVector();
        const KoGeVector3d other = along.crossProduct(axis);
        if (std::abs(view.dotProduct(other)) > std::abs(view.dotProduct(axis)))
            axis = other;
        // The pick ray is cut with the plane through start. With an edge from (0,0,0) to (10,0,0),
        // view (0,0,1) and pick (4,3,5), the normal is the z direction, the ray meets the plane at
        // (4,3,0), and the closest point on the edge is (4,0,0).
        KoGePoint3d met = pick;
        const double across = axis.dotProduct(view);
        // isCodirectionalTo does not catch a view running against the edge. Both normals are then
        // square to the view, across is about zero, and the pick point is projected as it stands
        // instead of dividing by it.
        if (std::abs(across) > 1e-10)
            met = pick + view * (axis.dotProduct(start - pick) / across);
        double param = 0.0;
        kodb::modelerClosestPointOnCurve(edge, met, found, param, 0);
    }
    const double length = start.distanceTo(end);
    if (found.distanceTo(start) > length)
        found = end;
    else if (found.distanceTo(end) > length)
        found = start;
    return found;
}

/// The face or edge a marker names: none, with eOk, unless it names exactly one; a 3D solid finds it through its
/// history where the index is a primitive's.
Tarn::ErrorStatus subentOfPath(const KoDbImpModelerGeometry& geometry, KoDb::SubentType type, std::int64_t marker,
                               ENTITY*& found)
{
    found = nullptr;
    std::int32_t count = 0;
    KoDbFullSubentPath* paths = nullptr;
    if (const Tarn::ErrorStatus status = geometry.getSubentPathsAtGsMarker(type, marker, count, paths);
        status != Tarn::eOk)
        return status;
    // The path array is owned here, so it is freed on every return below, including the one for a
    // count other than one.
    const std::unique_ptr<KoDbFullSubentPath[]> held(paths);
    if (count != 1)
        return Tarn::eOk;
    const KoDbSubentId& id = paths[0].subentId();
    // Only a 3D solid looks the sub-entity up through internalSubentPtr; regions, bodies and the
    // rest ask the geometry directly. The entity found still belongs to the geometry and must not
    // be deleted.
    const KoDb3dSolid* solid = KoDb3dSolid::cast(geometry.publicObject());
    found = solid ? static_cast<ENTITY*>(solid->internalSubentPtr(id)) : geometry.acisSubentPtr(id);
    // A marker that yields exactly one path but no entity is an error, unlike a marker that yields
    // none or several.
    return found ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

} // namespace

// Splits the geometry into modeler parts, converts each into an entity and appends it to pieces,
// which the caller owns. Pieces appended before a failure stay in the list, so the caller must
// delete them whatever the status, as decomposeForR12Save does.
Tarn::ErrorStatus explodeModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                       const KoGeVector3d* normal, KoArray<KoDbEntity*>& pieces)
{
    if (geometry.isNull())
        return Tarn::eNotApplicable;
    Darray parts;
    if (const Tarn::ErrorStatus status = geometry.explodePieces(parts); status != Tarn::eOk) {
        // A split that fails may already have delivered parts. The list holds bare pointers, so
        // they must be deleted one by one.
        for (std::int32_t i = 0; i < parts.length(); ++i)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(parts[i]));
        // A shortage is no failure of the modeler: a caller that skips what cannot be taken apart must not skip it.
        return status == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eGeneralModelingFailure;
    }
    if (parts.length() == 0) {
        // What the modeler does not split stays whole: a solid as its one piece, a surface as a body.
        ENTITY* whole = KoDb3dSolid::cast(&entity) || KoDbSurface::cast(&entity) ? geometry.copyModelerRep() : nullptr;
        // Reached when nothing was split and the entity is neither solid nor surface, or when its
        // geometry could not be copied. Callers read eNotApplicable as an entity that stays as it
        // is.
        if (!whole)
            return Tarn::eNotApplicable;
        if (KoDbSurface::cast(&entity)) {
            auto* body = new KoDbBody;
            // The copied geometry passes to the new body only when setBody succeeds; on failure
            // the two are still separate and both are deleted here.
            if (const Tarn::ErrorStatus status = body->setBody(whole); status != Tarn::eOk) {
                (void)kodb::modelerDeleteEntity(whole);
                delete body;
                return status;
            }
            return kodb::appendPiece(pieces, body) ? Tarn::eOk : Tarn::eOutOfMemory;
        }
        (void)parts.add(whole);
    }
    // New splines keep a modeler entity only while the document's modeler setting is on.
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    // Without globals the flag is set, just as when the setting is 0.
    const bool splineFlag = !globals || globals->modelerSetting() == 0;
    // The parts not yet made into pieces go when the explode stops short, by a shortage or a throw; each part is the
    // conversion's once handed to it.
    const std::int32_t count = parts.length();
    // Deletion starts at i + 1 because part i already belongs to the conversion. If five parts
    // stop short at i = 2, parts 3 and 4 are deleted; deleting part 2 as well would free it twice.
    const auto dropPartsAfter = [&parts, count](std::int32_t i) {
        for (std::int32_t j = i + 1; j < count; ++j)
            (void)kodb::modelerDeleteEntity(static_cast<ENTITY*>(parts[j]));
    };
    for (std::int32_t i = 0; i < count; ++i) {
        try {
            std::unique_ptr<KoDbEntity> made(acisEntity2KoDbEntity(
                geometry.modelerEnabled(), static_cast<ENTITY*>(parts[i]), true, false, normal, splineFlag));
            // A part that converts to nothing is passed over without an error, so eOk can come
            // with fewer pieces than parts, or with no pieces.
            if (!made)
                continue;
            (void)made->setPropertiesFrom(&entity, true);
            // A piece the list has no room for makes the explode answer eOutOfMemory.
            if (!kodb::appendPiece(pieces, made.release())) {
                dropPartsAfter(i);
                return Tarn::eOutOfMemory;
            }
        } catch (...) {
            dropPartsAfter(i);
            throw;
        }
    }
    return Tarn::eOk;
}

// An entity without geometry answers eOk and adds no points, so it has no grips rather than
// failing.
Tarn::ErrorStatus modelerGripPoints(const KoDbImpModelerGeometry& geometry, KoGePoint3dArray& points,
                                    KoArray<std::int32_t>& snapModes)
{
    if (geometry.isNull())
        return Tarn::eOk;
    return geometry.getGripPoints(points, snapModes);
}

Tarn::ErrorStatus modelerOsnapPoints(const KoDbImpModelerGeometry& geometry, std::int32_t osnapMode,
                                     std::int64_t marker, const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                     KoArray<std::int32_t>& geometryIds)
{
    if (geometry.isNull() || !kodb::modelerIsGsMarker(marker))
        return Tarn::eOk;
    // A node id in the marker refers to a primitive in a solid's history, so only a 3D solid can
    // resolve it.
    if (!KoDb3dSolid::cast(geometry.publicObject()) && kodb::modelerGsMarkerNodeId(marker) != 0)
        return Tarn::eOk;
    // Modes that have no answer here are turned away before the marker is looked up, which spares
    // the path search.
    switch (osnapMode) {
    case KoDb::kOsModeEnd:
    case KoDb::kOsModeMid:
    case KoDb::kOsModeCen:
    case KoDb::kOsModeQuad:
    case KoDb::kOsModePerp:
    case KoDb::kOsModeTan:
    case KoDb::kOsModeNear: break;
    default: return Tarn::eOk;
    }
    const std::int32_t kind = kodb::modelerGsMarkerType(marker);
    if (kind == KoDb::kSubentFace) {
        // A face offers only its centre, and a face whose centre cannot be computed offers
        // nothing, still with eOk.
        if (osnapMode != KoDb::kOsModeCen)
            return Tarn::eOk;
        ENTITY* face = nullptr;
        if (const Tarn::ErrorStatus status = subentOfPath(geometry, KoDb::kSubentFace, marker, face);
            status != Tarn::eOk || !face)
            return status;
        KoGePoint3d center;
        if (kodb::modelerGetFaceCenter(reinterpret_cast<FACE*>(face), center) == Tarn::eOk &&
            snapPoints.append(center) < 0)
            return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    if (kind != KoDb::kSubentEdge)
        return Tarn::eOk;
    ENTITY* edge = nullptr;
    if (const Tarn::ErrorStatus status = subentOfPath(geometry, KoDb::kSubentEdge, marker, edge);
        status != Tarn::eOk || !edge)
        return status;
    KoGePoint3d start;
    KoGePoint3d end;
    kodb::modelerGetCurveEndPoints(edge, start, end);
    // The results of the single additions below are dropped because status() reports at the end
    // whether they found room.
    WholeAppend snaps(snapPoints);
    if (kodb::modelerIsLineCurve(edge)) {
        // The third row of the view transform is the view direction used for the nearest snap; the
        // identity transform gives (0, 0, 1).
        const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
        double param = 0.0;
        KoGePoint3d closest;
        switch (osnapMode) {
        case KoDb::kOsModeEnd: (void)snaps.addAll({start, end}); break;
        // Half of the way from start to end: (0,0,0) and (10,4,0) give (5,2,0).
        case KoDb::kOsModeMid: (void)snaps.add(start + (end - start) / 2); break;
        case KoDb::kOsModePerp:
            kodb::modelerClosestPointOnCurve(edge, lastPoint, closest, param, 0);
            (void)snaps.add(closest);
            break;
        case KoDb::kOsModeNear: (void)snaps.add(nearestOnLine(edge, start, end, pickPoint, view)); break;
        default: break;
        }
        return snaps.status();
    }
    if (kodb::modelerIsUnconvertible(edge)) {
        if (osnapMode == KoDb::kOsModeEnd || osnapMode == KoDb::kOsModeNear)
            (void)snaps.add(start);
        return snaps.status();
    }
    ENTITY* curve = kodb::modelerGetEdgeCurve(edge);
    std::unique_ptr<KoDbEntity> stand = curve ? curveEntityOf(curve) : nullptr;
    if (curve)
        (void)kodb::modelerDeleteEntity(curve);
    if (!stand)
        return Tarn::eOk;
    return stand->getOsnapPoints(osnapMode, 0, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
}

// Returns a newly made entity that the caller must delete: a point for a vertex, the converted
// face copy for a face, a curve for an edge. Null stands for every failure, with no status to tell
// them apart.
KoDbEntity* modelerSubentPtr(const KoDbImpModelerGeometry& geometry, const KoDbFullSubentPath& path)
{
    const KoDbSubentId& id = path.subentId();
    ENTITY* subent = geometry.acisSubentPtr(id);
    if (!subent || kodb::modelerIsUnconvertible(subent))
        return nullptr;
    if (id.type() == KoDb::kSubentVertex) {
        KoGePoint3d point;
        // Vertices are read through a call typed for faces, hence the cast; modelerSubentExtents
        // does the same.
        if (kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(subent), point) != Tarn::eOk)
            return nullptr;
        return new KoDbPoint(point);
    }
    if (id.type() == KoDb::kSubentFace) {
        KoDbEntity* face = nullptr;
        return copyFaceAsEntity(geometry, id, face) == Tarn::eOk ? face : nullptr;
    }
    // A free curve is its own edge: it is converted as it stands and stays the entity's.
    if (ENTITY* curve = kodb::modelerCurveOfEdge(reinterpret_cast<EDGE*>(subent)))
        return acisEntity2KoDbEntity(true, curve, true, false, nullptr, false);
    // The third argument is false only here: the geometry still owns this entity, so the
    // conversion must not take it over. Elsewhere in the file a separate part, body or curve is
    // handed over with true. An edge that has no curve and is not the whole entity gives null.
    return subent == geometry.entity() ? acisEntity2KoDbEntity(true, subent, false, false, nullptr, false) : nullptr;
}

// Builds a separate body from the face and converts that, so the geometry itself is not handed
// over. The result need not be a region, which is why faceRegionAtSubent checks its class; the
// caller owns it.
Tarn::ErrorStatus copyFaceAsEntity(const KoDbImpModelerGeometry& geometry, const KoDbSubentId& faceId,
                                   KoDbEntity*& newEntity)
{
    newEntity = nullptr;
    // A sub-entity of another type and a face that is not found both leave face null and end in
    // the same eInvalidInput.
    ENTITY* face = faceId.type() == KoDb::kSubentFace ? geometry.acisSubentPtr(faceId) : nullptr;
    if (!face)
        return Tarn::eInvalidInput;
    BODY* body = nullptr;
    if (const Tarn::ErrorStatus status = kodb::modelerBodyFromSubentity(face, body); status != Tarn::eOk)
        return status;
    const KoGeVector3d up = KoGeVector3d::kZAxis;
    // The conversion takes the body over, so nothing is left to delete here even when it makes no
    // entity.
    newEntity = acisEntity2KoDbEntity(true, reinterpret_cast<ENTITY*>(body), true, false, &up, false);
    return newEntity ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus modelerSubentExtents(const KoDbImpModelerGeometry& geometry, const KoDbFullSubentPath& path,
                                       KoDbExtents& extents)
{
    ENTITY* subent = geometry.acisSubentPtr(path.subentId());
    if (!subent)
        return Tarn::eInvalidInput;
    KoGePoint3d low;
    KoGePoint3d high;
    // A vertex has no size, so both corners are its point: a vertex at (2,3,1) gives a box from
    // (2,3,1) to (2,3,1). The caller's extents are written only on success.
    if (path.subentId().type() == KoDb::kSubentVertex) {
        if (kodb::modelerGetPointOnFace(reinterpret_cast<FACE*>(subent), low) != Tarn::eOk)
            return Tarn::eInvalidInput;
        extents = KoDbExtents(low, low);
        return Tarn::eOk;
    }
    if (const Tarn::ErrorStatus status = kodb::modelerGetExtents(subent, low, high); status != Tarn::eOk)
        return status;
    extents = KoDbExtents(low, high);
    return Tarn::eOk;
}

Tarn::ErrorStatus copyModelerEntity(KoDbEntity& target, KoDbImpModelerGeometry& targetGeometry, const KoRxObject* other)
{
    const auto* source = KoDbEntity::cast(other);
    // The classes must be identical; a source of a derived class is refused as well.
    if (!source || source->isA() != target.isA())
        return Tarn::eWrongObjectType;
    // Copying onto itself must stop here, since the steps below would replace the very geometry
    // they read from.
    if (source == &target)
        return Tarn::eOk;
    auto* sourceGeometry = static_cast<KoDbImpModelerGeometry*>(source->imp());
    // While the host's application is in both of its modes, the copy leaves the geometry behind.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbHostApplication* application = host ? host->applicationObject() : nullptr;
    // The geometry is left out only when both queries answer true; one false answer, no host or no
    // application object means it is copied.
    const bool withGeometry = !application || !application->firstModeQuery() || !application->secondModeQuery();
    // The body is copied first: a source whose body cannot be copied leaves the target as it was.
    ENTITY* body = withGeometry ? sourceGeometry->copyModelerRep() : nullptr;
    // A null copy is an error only if the source has geometry. An empty source is copied as empty.
    if (withGeometry && !body && !sourceGeometry->isNull())
        return Tarn::eGeneralModelingFailure;
    // Both sides carry the mark for the length of the base class copy. It is cleared before the
    // status is looked at, so that a failed copy does not leave it set.
    targetGeometry.setCopyInProgress(true);
    sourceGeometry->setCopyInProgress(true);
    const Tarn::ErrorStatus status = target.KoDbEntity::copyFrom(other);
    targetGeometry.setCopyInProgress(false);
    sourceGeometry->setCopyInProgress(false);
    if (status != Tarn::eOk) {
        // The body has not been given to the target yet, so it would leak if it were not deleted
        // here.
        if (body)
            (void)kodb::modelerDeleteEntity(body);
        return status;
    }
    // The target's geometry changes only once the base copy has succeeded. If the geometry was
    // left out, body is null and the target ends up without any. The flags and companions follow
    // from the source in either case.
    targetGeometry.setEntity(body);
    targetGeometry.takeModelerFlagOf(*sourceGeometry);
    targetGeometry.copyCompanionsFrom(*sourceGeometry);
    targetGeometry.setTransformsExtensionData(sourceGeometry->transformsExtensionData());
    targetGeometry.setRegionDrawFlag(sourceGeometry->regionDrawFlag());
    return Tarn::eOk;
}

// Prints the base entity's listing, then one line for each face with a named material. The face
// lines need geometry and a database, the entity's own or else the working one.
void listModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry)
{
    entity.KoDbEntity::list();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = entity.database() ? entity.database() : (host ? host->workingDatabase() : nullptr);
    if (database && !geometry.isNull() && geometry.startIter(KoDb::kSubentFace) == Tarn::eOk) {
        std::int32_t counter = 0;
        // The position of the walk is kept in the geometry: startIter must have succeeded first,
        // and a face id of type kSubentNone marks the end.
        for (KoDbSubentId face = geometry.nextSubentId(KoDb::kSubentFace); face.type() != KoDb::kSubentNone;
             face = geometry.nextSubentId(KoDb::kSubentFace)) {
            // Counted before any face is skipped, so the number shown is the face's place in the
            // walk: if the first face has no material and the second has one, the line says 2.
            ++counter;
            KoDbObjectId material;
            if (geometry.getSubentMaterial(face, material) != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbMaterial> opened(material, KoDb::kForRead);
            if (opened.status() != Tarn::eOk)
                continue;
            // The name is held in a variable because shown points into its text until the line is
            // printed.
            const KoString name = opened->name();
            if (name.isEmpty())
                continue;
            // The reserved names show in the user's language.
            const char16_t* shown = name.kwszPtr();
            for (const KoDb::reservedStringEnumType reserved : {KoDb::kByLayer, KoDb::kByBlock, KoDb::kGlobal})
                if (kodbIsReservedString(shown, reserved)) {
                    // An empty or missing translation falls back to the stored name.
                    const char16_t* local = kodbXlateReservedString(shown, true);
                    shown = local && *local ? local : shown;
                    break;
                }
            (void)aprintf(kodb::messageText(kodb::msg::listFaceMaterial), counter, shown);
        }
    }
}

void ucsBoundingBox(const KoDbImpModelerGeometry& geometry, KoGePoint3d box[2])
{
    // Both corners are set first, so an entity without geometry reports a box from the origin to
    // the origin.
    box[0] = box[1] = KoGePoint3d::kOrigin;
    if (geometry.isNull())
        return;
    double ucs[4][4];
    getUcsToWcsMatrix(ucs);
    // The matrix keeps the origin in its fourth column and the axes in the first two: for a UCS
    // moved to (5,0,0), ucs[0][3] is 5. The z axis is not passed, as x and y determine it.
    const KoGePoint3d origin(ucs[0][3], ucs[1][3], ucs[2][3]);
    const KoGeVector3d xAxis(ucs[0][0], ucs[1][0], ucs[2][0]);
    const KoGeVector3d yAxis(ucs[0][1], ucs[1][1], ucs[2][1]);
    kodb::modelerGetBoundingBox(reinterpret_cast<BODY*>(geometry.entity()), &origin, &xAxis, &yAxis, box);
}

// Prints a heading line and the two corners. The lower and upper messages serve as formats for
// three doubles each, so their texts must keep three matching conversions; upperLabel comes before
// upper in the parameters as it does in print.
void listBoundingBox(const KoGePoint3d box[2], MessageId heading, MessageId column, MessageId lower,
                     MessageId upperLabel, MessageId upper)
{
    (void)aprintf(u"%16s %11s\n", kodb::messageText(heading), kodb::messageText(column));
    (void)aprintf(kodb::messageText(lower), box[0].x, box[0].y, box[0].z);
    (void)aprintf(u"%16s %11s\n", u"", kodb::messageText(upperLabel));
    (void)aprintf(kodb::messageText(upper), box[1].x, box[1].y, box[1].z);
}

// The object's fields go out before the geometry's, and zsfInModelerEntity reads them back in that
// order, so the two must change together. A failure in the first part keeps the second from being
// written.
Tarn::ErrorStatus zsfOutModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                      KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = entity.KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    return geometry.zsfOutFields(filer);
}

// Reads replace the entity's contents, so write access is asserted before the first field is
// taken.
Tarn::ErrorStatus zsfInModelerEntity(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZsfFiler* filer)
{
    entity.assertWriteEnabled();
    if (const Tarn::ErrorStatus status = entity.KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    return geometry.zsfInFields(filer);
}

// Keeps the same order as ztxInModelerEntity: object fields first, then the geometry's.
Tarn::ErrorStatus ztxOutModelerEntity(const KoDbEntity& entity, const KoDbImpModelerGeometry& geometry,
                                      KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = entity.KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    return geometry.ztxOutFields(filer);
}

// Stops at the first failure, so the geometry does not start reading after object fields that were
// not read properly.
Tarn::ErrorStatus ztxInModelerEntity(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZtxFiler* filer)
{
    entity.assertWriteEnabled();
    if (const Tarn::ErrorStatus status = entity.KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    return geometry.ztxInFields(filer);
}

// The geometry is offered the record first. If it answers true the record was its own and status
// holds the outcome; otherwise status means nothing and the base class handles the record.
Tarn::ErrorStatus applyModelerUndo(KoDbEntity& entity, KoDbImpModelerGeometry& geometry, KoDbZsfFiler* filer,
                                   KoRxClass* recordClass)
{
    Tarn::ErrorStatus status = Tarn::eOk;
    if (geometry.applyTransformUndo(filer, recordClass, status))
        return status;
    return entity.KoDbEntity::applyPartialUndo(filer, recordClass);
}

// The array handed out in paths belongs to the caller, who frees it with delete[].
Tarn::ErrorStatus modelerPathsAtMarker(const KoDbImpModelerGeometry& geometry, KoDb::SubentType type,
                                       std::int64_t marker, std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                       std::int32_t insertCount, const KoDbObjectId* inserts)
{
    // The status is passed on unchecked because handOutPathsUnderInserts also clears the array and
    // the count after a failed search.
    const Tarn::ErrorStatus status = geometry.getSubentPathsAtGsMarker(type, marker, pathCount, paths);
    return handOutPathsUnderInserts(status, paths, pathCount, insertCount, inserts);
}

// Rewrites each path in place so that it leads through the given inserts; without inserts the
// paths stay as found. The result is all or nothing.
Tarn::ErrorStatus handOutPathsUnderInserts(Tarn::ErrorStatus status, KoDbFullSubentPath*& paths, std::int32_t& count,
                                           std::int32_t insertCount, const KoDbObjectId* inserts)
{
    if (status == Tarn::eOk && insertCount > 0 && inserts) {
        // The inserts lead from the outermost entity down to this one.
        for (std::int32_t i = 0; i < count && status == Tarn::eOk; ++i) {
            KoArray<KoDbObjectId> ids;
            WholeAppend listed(ids);
            for (std::int32_t j = 0; j < insertCount; ++j)
                (void)listed.add(inserts[j]);
            if (!listed.whole()) {
                status = Tarn::eOutOfMemory;
                break;
            }
            // The new path takes its object ids from the inserts alone and keeps only the
            // sub-entity id of the old one. With three inserts each path must hold three ids; a
            // shorter list means the copy ran out of room.
            paths[i] = KoDbFullSubentPath(ids, paths[i].subentId());
            if (paths[i].objectIds().length() != insertCount)
                status = Tarn::eOutOfMemory;
        }
    }
    // Reached by a failed search as well as by a shortage halfway through, so the caller is never
    // left with a partly rewritten array.
    if (status != Tarn::eOk) {
        delete[] paths;
        paths = nullptr;
        count = 0;
    }
    return status;
}

// Explodes the entity down to its simplest pieces, gathers them in a new block and returns a
// reference to that block for the caller to own. An entity that cannot be exploded gives eOk with
// a null replacement, so callers must test the pointer too.
Tarn::ErrorStatus decomposeForR12Save(const KoDbEntity& entity, KoDbObject*& replacement, KoDbObjectId& replaceId,
                                      bool& exchangeXData)
{
    replacement = nullptr;
    exchangeXData = false;
    KoDbDatabase* database = entity.database();
    if (!database)
        return Tarn::eNoDatabase;
    KoArray<KoDbEntity*> pieces;
    // A failing explode can leave pieces in the list, and they are this function's to delete.
    if (const Tarn::ErrorStatus status = entity.explode(pieces); status != Tarn::eOk) {
        for (std::int32_t i = 0; i < pieces.length(); ++i)
            delete pieces[i];
        return status == Tarn::eNotApplicable ? Tarn::eOk : status;
    }
    // Pieces that explode further give way to what they explode into: a solid's regions to their curves.
    std::vector<std::unique_ptr<KoDbEntity>> leaves;
    // The list grows while it is walked, so its length is read again on each turn. Six regions of
    // four lines each make it grow from 6 to 30 entries, and the 24 lines become the leaves if
    // they explode no further.
    for (std::int32_t i = 0; i < pieces.length(); ++i) {
        std::unique_ptr<KoDbEntity> piece(pieces[i]);
        if (!piece)
            continue;
        KoArray<KoDbEntity*> parts;
        if (piece->explode(parts) == Tarn::eOk && parts.length() > 0) {
            for (std::int32_t k = 0; k < parts.length(); ++k)
                pieces.append(parts[k]);
            continue;
        }
        // The piece is kept whole, so whatever a failed explode delivered for it is discarded.
        for (std::int32_t k = 0; k < parts.length(); ++k)
            delete parts[k];
        leaves.push_back(std::move(piece));
    }
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    auto* record = new (std::nothrow) KoDbBlockTableRecord;
    if (!record) {
        (void)table->close();
        return Tarn::eOutOfMemory;
    }
    (void)record->setName(u"*U");
    KoDbObjectId recordId;
    // The record is this function's until the table has taken it, hence the delete on failure. The
    // leaves are freed by their own pointers on every early return.
    if (const Tarn::ErrorStatus status = table->add(recordId, record); status != Tarn::eOk) {
        (void)table->close();
        delete record;
        return status;
    }
    (void)table->close();
    for (std::unique_ptr<KoDbEntity>& leaf : leaves) {
        // The leaf is released only after the record has taken it. A leaf that is refused stays
        // with its pointer and is freed when the list goes, and the others still go in.
        if (record->appendKoDbEntity(leaf.get()) != Tarn::eOk)
            continue;
        KoDbEntity* appended = leaf.release();
        KoDbObjectId standInId;
        bool standInXData = false;
        KoDbObject* standIn = appended->decomposeForSave(KoDb::kZsfR12, standInId, standInXData);
        if (KoDbEntity* asEntity = KoDbEntity::cast(standIn); asEntity && asEntity != appended) {
            // The stand-in goes in the piece's place.
            (void)appended->erase();
            (void)appended->close();
            if (record->appendKoDbEntity(asEntity) == Tarn::eOk)
                (void)asEntity->close();
            else
                delete asEntity;
            continue;
        }
        if (standIn && standIn != appended)
            delete standIn;
        (void)appended->close();
    }
    (void)record->close();
    // The pieces keep their coordinates in the block, so a reference at the origin shows them
    // where the entity stood.
    auto* reference = new (std::nothrow) KoDbBlockReference(KoGePoint3d::kOrigin, recordId);
    if (!reference)
        return Tarn::eOutOfMemory;
    // The null id goes with the new object: the replacement is given by pointer and has no id yet.
    replaceId = KoDbObjectId::kNull;
    replacement = reference;
    return Tarn::eOk;
}

// Acts only for R12 and older, relying on the version values rising with the format. Null covers a
// newer format, a failure and an entity that cannot be exploded.
KoDbObject* decomposeModelerEntityForSave(KoDbEntity& entity, KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                          bool& exchangeXData)
{
    if (static_cast<std::int32_t>(version) > static_cast<std::int32_t>(KoDb::kZsfR12))
        return nullptr;
    KoDbObject* replacement = nullptr;
    if (decomposeForR12Save(entity, replacement, replaceId, exchangeXData) != Tarn::eOk)
        return nullptr;
    return replacement;
}

} // namespace kodb

// Hands out two things with different owners: face still belongs to this geometry, while region is
// a new entity the caller must delete.
Tarn::ErrorStatus KoDbImpModelerGeometry::faceRegionAtSubent(const KoDbSubentId& id, ENTITY*& face,
                                                             KoDbRegion*& region) const
{
    face = nullptr;
    region = nullptr;
    if (id.type() == KoDb::kSubentFace)
        face = acisSubentPtr(id);
    // Covers both an id that is not a face and a face id that leads to nothing.
    if (!face)
        return Tarn::eInvalidInput;
    KoDbEntity* copy = nullptr;
    if (kodb::copyFaceAsEntity(*this, id, copy) != Tarn::eOk) {
        delete copy;
        return Tarn::eGeneralModelingFailure;
    }
    // The copy of a face becomes a region only in some cases. Any other entity is deleted and
    // reported as eNonPlanarEntity, with region null and face still set.
    region = KoDbRegion::cast(copy);
    if (!region) {
        delete copy;
        return Tarn::eNonPlanarEntity;
    }
    return Tarn::eOk;
}
