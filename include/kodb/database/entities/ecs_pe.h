#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEntity;
class KoDbFullSubentPath;
class KoGeMatrix3d;
class KoGePoint3d;

/// The coordinate system of an entity and a point that stands for where the entity is, for a host that lays a
/// coordinate system onto an entity. Found on an entity as its KoDbEcsPE extension; the library attaches
/// KoDbEntityEcsPE to every entity, and classes whose parts have systems of their own attach theirs.
class KODB_API KoDbEcsPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEcsPE);

public:
    ~KoDbEcsPE() override;
    /// The entity's own system (its getEcs) and its representative point.
    virtual Tarn::ErrorStatus getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs) = 0;
    /// The system of one sub-entity.
    virtual Tarn::ErrorStatus getSubentEcs(KoDbEntity* entity, const KoDbFullSubentPath& path, KoGePoint3d& origin,
                                           KoGeMatrix3d& ecs) = 0;
};

/// The coordinate-system protocol of entities in general. The point is, by class: the midpoint of a line; the
/// center of an arc or a circle; the middle of a helix's axis; the start of any other curve; the position of a
/// block reference, a shape or a point; the first vertex of a multiline (the origin without one); else the center
/// of the entity's extents (the origin without them). Always eOk. Sub-entities have no systems of their own here:
/// getSubentEcs answers eNotImplementedYet.
class KODB_API KoDbEntityEcsPE : public KoDbEcsPE
{
    KORX_DECLARE_MEMBERS(KoDbEntityEcsPE);

public:
    Tarn::ErrorStatus getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs) override;
    Tarn::ErrorStatus getSubentEcs(KoDbEntity* entity, const KoDbFullSubentPath& path, KoGePoint3d& origin,
                                   KoGeMatrix3d& ecs) override;
};

/// The protocol through which the sub-entities of a class are transformed; registered for the classes that
/// implement it (solids).
class KODB_API KoDbSubentXformationPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSubentXformationPE);

public:
    ~KoDbSubentXformationPE() override;
};
