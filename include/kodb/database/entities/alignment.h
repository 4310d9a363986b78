#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEntity;
class KoGeMatrix3d;

/// The paths of nested objects handed to an alignment: each runs from an outer block reference down to an entity.
using KoDbAlignmentPaths = KoArray<KoArray<KoDbObjectId>>;

/// The protocol through which something is aligned to an entity (text being placed, a block being dragged): for a
/// pick point and a reference direction, the point on the entity nearest the pick point and the direction there.
/// Found on an entity as its KoDbAlignment extension.
class KODB_API KoDbAlignment : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAlignment);

public:
    ~KoDbAlignment() override;
    /// The aligned point and direction, with eOk (0); the paths are handed on to the pieces an entity is reduced
    /// to and to the entities nested in blocks. Any other status means the entity gives no alignment;
    /// eNotImplementedYet is the plain "none".
    virtual Tarn::ErrorStatus getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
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
    Tarn::ErrorStatus getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                        const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                        KoGePoint3d& point, KoGeVector3d& direction) override;
};

/// The alignment of entities in general: the entity is exploded until only curves are left, and the curve whose
/// aligned point lies nearest the pick point answers (the first of equally near ones). Only curves that answer
/// eOk take part. eInvalidInput for no entity and for dimensions and texts, eNotImplementedYet when no curve
/// answers (the out values unchanged).
class KODB_API KoDbEntAlignment : public KoDbAlignment
{
    KORX_DECLARE_MEMBERS(KoDbEntAlignment);

public:
    Tarn::ErrorStatus getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                        const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                        KoGePoint3d& point, KoGeVector3d& direction) override;
};

/// The alignment of block references: the entities nested in the reference, through every level of nested
/// references, that end one of the paths are asked in the reference's space, and the nearest answer whose
/// direction lies perpendicular to the reference direction wins. eNotImplementedYet when none does, or when a
/// block cannot be opened or walked. One instance serves every reference and keeps the state of its last search,
/// so searches must not overlap.
class KODB_API KoDbBlockRefAlignment : public KoDbAlignment
{
    KORX_DECLARE_MEMBERS(KoDbBlockRefAlignment);

public:
    Tarn::ErrorStatus getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                        const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                        KoGePoint3d& point, KoGeVector3d& direction) override;

private:
    struct Search;
    Tarn::ErrorStatus search(Search& search, KoDbEntity* entity, const KoGeMatrix3d& transform);

    double mBestDistance = 1e100;
    KoGePoint3d mBestPoint;
    KoGeVector3d mBestDirection;
    bool mFound = false;
};
