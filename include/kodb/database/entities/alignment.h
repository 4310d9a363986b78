#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEntity;
class KoGePoint3d;
class KoGeVector3d;

/// The protocol through which something is aligned to an entity (text being placed, for example): for a pick
/// point and a viewing direction, the point on the entity nearest the pick point and the direction there. Found
/// on an entity as its KoDbAlignment extension.
class KODB_API KoDbAlignment : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAlignment);

public:
    ~KoDbAlignment() override;
    /// The aligned point and direction, with eOk; the ids are the caller's working set, handed on to the pieces
    /// an entity is reduced to. eNotImplementedYet when the entity gives no alignment.
    virtual Tarn::ErrorStatus getAlignment(KoDbEntity* entity, KoArray<KoDbObjectId>& workingSet,
                                           const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                           KoGePoint3d& point, KoGeVector3d& direction) = 0;
};

/// The alignment of curves: the curve's point closest to the pick point, and there the direction of the normal
/// crossed with the tangent. eInvalidInput for an entity that is no curve, the curve's failures, and
/// eNotImplementedYet where the tangent is not perpendicular to the viewing direction.
class KODB_API KoDbCurveAlignment : public KoDbAlignment
{
    KORX_DECLARE_MEMBERS(KoDbCurveAlignment);

public:
    Tarn::ErrorStatus getAlignment(KoDbEntity* entity, KoArray<KoDbObjectId>& workingSet, const KoGePoint3d& pickPoint,
                                   const KoGeVector3d& viewDirection, KoGePoint3d& point,
                                   KoGeVector3d& direction) override;
};

/// The alignment of entities in general: the entity is exploded until only curves are left, and the curve whose
/// aligned point lies nearest the pick point answers (the first of equally near ones). Only curves that answer
/// eOk take part. eInvalidInput for no entity and for dimensions and texts, eNotImplementedYet when no curve
/// answers (the out values unchanged).
class KODB_API KoDbEntAlignment : public KoDbAlignment
{
    KORX_DECLARE_MEMBERS(KoDbEntAlignment);

public:
    Tarn::ErrorStatus getAlignment(KoDbEntity* entity, KoArray<KoDbObjectId>& workingSet, const KoGePoint3d& pickPoint,
                                   const KoGeVector3d& viewDirection, KoGePoint3d& point,
                                   KoGeVector3d& direction) override;
};
