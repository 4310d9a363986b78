/*
 * Gives entities their fallback geometry behaviour, so that a class which supplies nothing of its
 * own answers queries with a status and leaves the output arguments alone. A few defaults are
 * built on others instead: copying clones and then transforms, moving grips by index becomes a
 * translation, and stretch points go through the grip calls. A class that supplies its own
 * transform therefore gains working copies and grip moves as well. The free function at the end
 * turns one entity into transformed copies, exploding it first when its status asks for that.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/exploded_pieces.h"

#include <cmath>

void KoDbEntity::getEcs(KoGeMatrix3d& ecs) const
{
    ecs.setToIdentity();
}

// The angle is in radians from -pi to pi, measured in the plane across the entity's normal; the
// part of the vector along the normal is dropped. With the default identity system, (0, 2, 0)
// gives back = (0, -2, 0), a difference of (0, 2) and so pi/2.
double vectorAngleInEcs(const KoDbEntity& entity, const KoGeVector3d& vector)
{
    KoGeMatrix3d ecs;
    entity.getEcs(ecs);
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    KoGeVector3d normal;
    // Only the normal is used further on: the conversion is given no origin or axes, so a rotation
    // that an entity's own system has about its normal does not reach the angle.
    ecs.getCoordSystem(origin, xAxis, yAxis, normal);
    // Points, not the vector itself, go through the conversion: the vector is the step from its negation's point
    // to the origin.
    KoGePoint3d from(0.0, 0.0, 0.0);
    KoGePoint3d back(-vector.x, -vector.y, -vector.z);
    wcs2ecs(normal, from);
    wcs2ecs(normal, back);
    return std::atan2(from.y - back.y, from.x - back.x);
}

// The extents are left as the caller passed them, so the status must be checked before they are
// read.
Tarn::ErrorStatus KoDbEntity::getGeomExtents(KoDbExtents&) const
{
    return Tarn::eInvalidExtents;
}

Tarn::ErrorStatus KoDbEntity::transformBy(const KoGeMatrix3d&)
{
    assertWriteEnabled(0, 0);
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // Cleared before any test, so every failure below leaves the caller with null and nothing to
    // delete.
    copy = nullptr;
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbEntity* clone = KoDbEntity::cast(this->clone());
    if (!clone)
        return Tarn::eCopyFailed;
    // The clone is changed, never this entity. Until the transform succeeds the clone belongs to
    // this method, which deletes it on any other status and passes that status on; after that the
    // caller owns it.
    const Tarn::ErrorStatus status = clone->transformBy(transform);
    if (status != Tarn::eOk) {
        delete clone;
        return status;
    }
    copy = clone;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEntity::explode(KoArray<KoDbEntity*>&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbEntity::getOsnapPoints(std::int32_t, std::int64_t, const KoGePoint3d&, const KoGePoint3d&,
                                             const KoGeMatrix3d&, KoGePoint3dArray&, KoArray<std::int32_t>&) const
{
    return Tarn::eNotImplementedYet;
}

// The trailing matrix is dropped and the form without it answers, so both give the same points.
Tarn::ErrorStatus KoDbEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds, const KoGeMatrix3d&) const
{
    return getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
}

Tarn::ErrorStatus KoDbEntity::getOsnapPoints(std::int32_t, std::int64_t, const KoGePoint3d&, const KoGePoint3d&,
                                             const KoGeFastTransform&, KoGePoint3dArray&, KoArray<std::int32_t>&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                             const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                             const KoGeFastTransform& viewTransform, KoGePoint3dArray& snapPoints,
                                             KoArray<std::int32_t>& geometryIds, const KoGeFastTransform&) const
{
    return getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints, geometryIds);
}

Tarn::ErrorStatus KoDbEntity::getGripPoints(KoGePoint3dArray&, KoArray<std::int32_t>&, KoArray<std::int32_t>&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::getGripPoints(KoArray<KoDbGripData*>&, double, std::int32_t, const KoGeVector3d&,
                                            std::int32_t) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::moveGripPointsAt(const KoArray<void*>&, const KoGeVector3d&, std::int32_t)
{
    return Tarn::eNotImplementedYet;
}

void KoDbEntity::gripStatus(std::int32_t) {}

KoGripAppData::~KoGripAppData() = default;

// The array is made on the first call and the same one is returned afterwards. This object owns
// the array, but the void pointers in it are not freed with it.
KoArray<void*>& KoGripAppData::makeDimensionData()
{
    if (!mDimensionData)
        mDimensionData = std::make_unique<KoArray<void*>>();
    return *mDimensionData;
}

// The indices are ignored: whichever grips are named, the whole entity moves by the offset. A
// class whose grips reshape it needs its own version.
Tarn::ErrorStatus KoDbEntity::moveGripPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    return transformBy(KoGeMatrix3d::translation(offset));
}

// Stretch points are the grip points, and the snap modes and geometry ids gathered with them are
// thrown away. Since the indices given to moveStretchPointsAt go unchanged to moveGripPointsAt,
// both calls must number the points alike.
Tarn::ErrorStatus KoDbEntity::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> snapModes;
    KoArray<std::int32_t> geometryIds;
    return getGripPoints(points, snapModes, geometryIds);
}

Tarn::ErrorStatus KoDbEntity::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbEntity::intersectWith(const KoDbEntity*, KoDb::Intersect, KoGePoint3dArray&, std::int64_t,
                                            std::int64_t) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::intersectWith(const KoDbEntity*, KoDb::Intersect, const KoGePlane&, KoGePoint3dArray&,
                                            std::int64_t, std::int64_t) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEntity::getPlane(KoGePlane&, KoDb::Planarity&) const
{
    return Tarn::eNotApplicable;
}

bool KoDbEntity::cloneMeForDragging()
{
    return true;
}

bool KoDbEntity::hideMeForDragging() const
{
    return false;
}

KORX_CONS_DEFINE_MEMBERS(KoDbSelectGrip, KoRxObject)

KoDbSelectGrip::KoDbSelectGrip() = default;
KoDbSelectGrip::~KoDbSelectGrip() = default;

bool KoDbSelectGrip::SelectGrip(KoDbEntity*, KoGiViewportDraw*, void*) const
{
    return true;
}

// On success the new entities stand at the end of the array and are the caller's to delete; on
// failure the entries that were there before the call remain.
Tarn::ErrorStatus kodbGetTransformedEntities(const KoDbEntity* entity, const KoGeMatrix3d& transform,
                                             KoArray<KoDbEntity*>& entities)
{
    if (!entity)
        return Tarn::eNullEntityPointer;
    KoDbEntity* copy = nullptr;
    const Tarn::ErrorStatus status = entity->getTransformedCopy(transform, copy);
    // A success that yields no copy still counts as eOk, with nothing appended.
    if (status == Tarn::eOk)
        return !copy || kodb::appendPiece(entities, copy) ? Tarn::eOk : Tarn::eOutOfMemory;
    if (status != Tarn::eExplodeBeforeTransform)
        return status;
    // What cannot be transformed whole is transformed piece by piece; a failure takes back what was appended.
    const int before = entities.logicalLength();
    // Deletes only what lies past the starting length. With 2 entries on entry and the second of
    // three pieces failing, the copy of the first piece at index 2 is deleted and the length
    // returns to 2.
    auto cutBack = [&] {
        for (int i = before; i < entities.logicalLength(); ++i)
            delete entities[i];
        entities.setLogicalLength(before);
    };
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus result = entity->explode(pieces);
    if (result != Tarn::eOk)
        cutBack();
    // The loop runs to the end even after a failure, because the exploded pieces are owned here
    // and each must be deleted; the test of result only stops further transforming.
    for (int i = 0; i < pieces.logicalLength(); ++i) {
        // The recursion lets a piece that itself asks to be exploded be broken down further.
        if (result == Tarn::eOk && (result = kodbGetTransformedEntities(pieces[i], transform, entities)) != Tarn::eOk)
            cutBack();
        delete pieces[i];
    }
    return result;
}
