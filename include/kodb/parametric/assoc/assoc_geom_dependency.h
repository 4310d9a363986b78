#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_class.h>

#include <cstdint>

class KoDbAssocPersSubentId;
class KoDbImpAssocGeomDependency;
class KoGeCurve3d;
class KoGeSurface;

/// A dependency on one sub-entity (vertex, edge or face) of an entity, named by a persistent sub-entity id that
/// survives edits of the entity. It may cache the sub-entity's geometry to tell whether a change of the entity
/// really moved it. Its entity is reached on behalf of the owning action: during an evaluation the callback may
/// hand a substitute for it.
class KODB_API KoDbAssocGeomDependency : public KoDbAssocDependency
{
    KORX_DECLARE_MEMBERS(KoDbAssocGeomDependency);

public:
    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);
    explicit KoDbAssocGeomDependency(KoDbAssocCreateImpObject createImpObject = kKoDbAssocCreateImpObject);
    ~KoDbAssocGeomDependency() override;

    /// Null until setSubentity made one; owned by the dependency.
    const KoDbAssocPersSubentId* persistentSubentId() const;
    bool isCachingSubentityGeometry() const;
    /// Switching on makes an empty cache, switching off drops it.
    void setCachingSubentityGeometry(bool yesNo);
    /// Makes the persistent id of a sub-entity of the entity depended on through the entity class's protocol.
    /// eNotHandled without the protocol; eInvalidInput when it made none.
    Tarn::ErrorStatus setSubentity(const KoDbSubentId& transientSubentId);
    /// What the persistent id stands for on the entity now; 0 without an id or when the entity cannot be opened.
    int transientSubentCount() const;
    std::uint32_t subentType() const;
    /// eInvalidInput (and an empty array) without a persistent id; eOutOfMemory (the same) when the array cannot
    /// take the ids.
    Tarn::ErrorStatus getTransientSubentIds(KoArray<KoDbSubentId>& transientSubentIds) const;

    /// The geometry of the current sub-entities, one item each; curves and surfaces are new objects that the
    /// caller owns. On failure the array stays empty (eOutOfMemory when it cannot take every item).
    Tarn::ErrorStatus getVertexSubentityGeometry(KoArray<KoGePoint3d>& vertexPositions) const;
    Tarn::ErrorStatus getEdgeSubentityGeometry(KoArray<KoGeCurve3d*>& edgeCurves) const;
    Tarn::ErrorStatus getFaceSubentityGeometry(KoArray<KoGeSurface*>& faceSurfaces) const;
    /// Writes one geometry per current sub-entity into the entity. eInvalidInput for an empty array or a count
    /// that differs; eNotHandled without the protocol; the first failure stops (earlier ones stay set).
    Tarn::ErrorStatus setVertexSubentityGeometry(const KoArray<KoGePoint3d>& vertexPositions);
    Tarn::ErrorStatus setEdgeSubentityGeometry(const KoArray<const KoGeCurve3d*>& edgeCurves);
    Tarn::ErrorStatus setFaceSubentityGeometry(const KoArray<const KoGeSurface*>& faceSurfaces);

    /// Tells the persistent id that its entity was mirrored.
    Tarn::ErrorStatus dependentOnObjectMirrored();
    /// Moves every geometry dependency on a sub-entity of one entity to a sub-entity of another (or the same).
    static Tarn::ErrorStatus redirectToAnotherSubentity(KoDbObjectId oldEntityId, const KoDbSubentId& oldSubentId,
                                                        KoDbObjectId newEntityId, const KoDbSubentId& newSubentId);

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};
