#pragma once

#include <kodb/database/entities/ecs_pe.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbEntity;

/// The protocol through which a host finds what two entities share: the entities of their common part.
class KODB_API KoDbInterferencePE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbInterferencePE);

public:
    ~KoDbInterferencePE() override;
    /// Appends the entities of what first and second share, which the caller owns.
    virtual Tarn::ErrorStatus makeInterferenceObjects(KoArray<KoDbEntity*>& results, KoDbEntity* first,
                                                      KoDbEntity* second, std::uint32_t flags) const = 0;
};

/// The interference of two 3D solids: the solid of their common volume. eInvalidInput for a missing entity,
/// eNotImplementedYet when either is not a solid; eOk with no result for solids that share nothing. A check that
/// fails is answered with its failure, never as solids that share nothing.
class KODB_API KoDb3dSolidInterferencePE : public KoDbInterferencePE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidInterferencePE);

public:
    Tarn::ErrorStatus makeInterferenceObjects(KoArray<KoDbEntity*>& results, KoDbEntity* first, KoDbEntity* second,
                                              std::uint32_t flags) const override;
};

/// The coordinate system of a 3D solid: its own system at its centroid; a face, edge or vertex at the centre of its
/// box. eInvalidInput for an entity that is not a solid, or a sub-entity the solid lacks.
class KODB_API KoDb3dSolidEcsPE : public KoDbEcsPE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidEcsPE);

public:
    Tarn::ErrorStatus getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs) override;
    Tarn::ErrorStatus getSubentEcs(KoDbEntity* entity, const KoDbFullSubentPath& path, KoGePoint3d& origin,
                                   KoGeMatrix3d& ecs) override;
};

/// The sample solids on which the host builds its display of a primitive's properties, named by the text of the
/// class identifier of the primitive (box, cone, cylinder, pyramid, sphere, torus, wedge, extrusion, loft,
/// revolution, sweep; in braces, capital digits). The filtering of properties is never switched off.
class KODB_API KoDb3dSolidPropCustomizationPE : public KoDbPropertyFilterCustomizationPE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidPropCustomizationPE);

public:
    bool filteringSwitchedOff() override;
    /// A solid of the identifier in model space: false, adding nothing, for an identifier of no primitive or a
    /// solid that cannot be built.
    bool makeSampleObject(KoDbDatabase* database, const KoRxClass* objectClass, KoDbObjectId& sampleId,
                          const char16_t* classIdText) override;
};
