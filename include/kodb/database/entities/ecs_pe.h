#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbDatabase;
class KoDbEntity;
class KoDbObjectId;
class KoRxClass;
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
    /// Marks the sub-entities of the paths on the entity before the caller transforms it.
    virtual Tarn::ErrorStatus tagSubentPaths(KoDbEntity* entity, const KoArray<KoDbFullSubentPath>& paths) = 0;
    /// Takes the marks off again after the transformation.
    virtual Tarn::ErrorStatus finishSubentTransformation(KoDbEntity* entity,
                                                         const KoArray<KoDbFullSubentPath>& paths) = 0;
    /// Maps the paths onto the transformed entity, in place; a sub-entity that became several adds paths.
    virtual Tarn::ErrorStatus resolveSubentPaths(KoDbEntity* entity, KoArray<KoDbFullSubentPath>& paths) = 0;
};

/// The protocol through which a class tunes the host's display of its properties: whether the filtering of the
/// properties shown is switched off, and a sample object of the class on which the display can be built. Found
/// on an entity as its KoDbPropertyFilterCustomizationPE extension; classes that need one (block references,
/// attributes, solids) attach their own.
class KODB_API KoDbPropertyFilterCustomizationPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbPropertyFilterCustomizationPE);

public:
    ~KoDbPropertyFilterCustomizationPE() override;
    /// Whether the host is to show the class's properties unfiltered.
    virtual bool filteringSwitchedOff() = 0;
    /// Makes a sample object of a class in the database's model space, its id in sampleId: the class is named by
    /// its runtime class or by the text of its class identifier, as the extension needs. Whether one was made.
    virtual bool makeSampleObject(KoDbDatabase* database, const KoRxClass* objectClass, KoDbObjectId& sampleId,
                                  const char16_t* classIdText) = 0;
};
