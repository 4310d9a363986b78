#pragma once

#include <kodb/database/entities/ecs_pe.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/symbols/views/current_ucs.h>

class KoDb3dSolid;
class KoDbEntity;
class KoDbSubentId;
class KoGePlane;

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

/// The coordinate system of a 3D solid: its own system at its centroid; a face, edge or vertex at its grip, or,
/// when it has several, at the centre of its box. eInvalidInput for an entity that is not a solid, or a sub-entity
/// that has no grip.
class KODB_API KoDb3dSolidEcsPE : public KoDbEcsPE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidEcsPE);

public:
    /// The solid's system and its centroid; the status of the mass properties.
    Tarn::ErrorStatus getEcsAndPoint(KoDbEntity* entity, KoGePoint3d& point, KoGeMatrix3d& ecs);
    /// The solid's system and the point of the sub-entity, its grips asked for as seen along the view direction.
    /// The point stays at the origin when the box of a sub-entity of several grips cannot be had.
    Tarn::ErrorStatus getSubentEcsAndPoint(KoDbEntity* entity, const KoDbSubentId& id, KoGePoint3d& point,
                                           KoGeMatrix3d& ecs, const KoGeVector3d& viewDirection);
    Tarn::ErrorStatus getEntityEcs(KoDbEntity* entity, KoGePoint3d& origin, KoGeMatrix3d& ecs) override;
    Tarn::ErrorStatus getSubentEcs(KoDbEntity* entity, const KoDbFullSubentPath& path, KoGePoint3d& origin,
                                   KoGeMatrix3d& ecs) override;
};

/// The sample solids on which the host builds its display of a primitive's properties, named by the text of the
/// class identifier of the primitive (box, cone, cylinder, pyramid, sphere, torus, wedge, extrusion, loft,
/// revolution, sweep; in braces, capital digits). The filtering of properties is switched off only by a host of
/// mode 3 whose setting 218 reads "Off" (in any case); the host is asked once per process.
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

/// The planes that a 3D solid offers a dynamic UCS: the plane of a planar face, laid along the face's edge nearest
/// to the point.
class KODB_API KoDb3dSolidDynamicUCSPE : public KoDbDynamicUCSPE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidDynamicUCSPE);

public:
    /// The plane of the face where the view line through the view plane's point meets it, with the distance to
    /// the nearest edge and the size of the face's box. eInvalidInput for an entity that is not a solid,
    /// eWrongSubentityType for an id that is not a face, eWrongObjectType for a face that is not planar,
    /// eNotApplicable when the view line misses the face's plane or no plane can be laid.
    Tarn::ErrorStatus candidatePlanes(KoArray<KoGePlane>& planes, double& distToEdge, double& width, double& height,
                                      KoDbEntity* entity, const KoDbSubentId& id, const KoGePlane& viewPlane) const;
    /// The plane of the planar face on whose plane the point lies, nearest its edges. eNotApplicable for a point on
    /// no face's plane.
    Tarn::ErrorStatus getCandidatePlanes(KoArray<KoGePlane>& planes, double& distance, KoDbEntity* entity,
                                         const KoGePoint3d& pickPoint) const override;
};

/// The sub-entity transformation protocol of 3D solids, attached to the solid's class.
class KODB_API KoDb3dSolidSubentXformationPE : public KoDbSubentXformationPE
{
    KORX_DECLARE_MEMBERS(KoDb3dSolidSubentXformationPE);

public:
    /// Each face, edge or vertex of the paths carries its sub-entity index under a name of its kind; a path of
    /// another kind ends the walk. The status of the last step.
    Tarn::ErrorStatus tagSubentPaths(KoDbEntity* entity, const KoArray<KoDbFullSubentPath>& paths) override;
    /// Takes the three names off every part of the solid's body.
    Tarn::ErrorStatus finishSubentTransformation(KoDbEntity* entity, const KoArray<KoDbFullSubentPath>& paths) override;
    /// Each path of a face, edge or vertex names the part that carries its index now, or none; further parts that
    /// carry it are appended as paths of their own.
    Tarn::ErrorStatus resolveSubentPaths(KoDbEntity* entity, KoArray<KoDbFullSubentPath>& paths) override;
};

/// The plane of a solid's planar face laid along its edge nearest to the point: its x axis runs along that edge
/// (left to right, or upwards for an upright edge, as drawn), its y axis into the face. False for a face that is
/// not planar, or without the host's per-document state.
KODB_API bool facePlaneAtNearestEdge(const KoDb3dSolid* solid, const KoGePoint3d& point, const KoDbSubentId& face,
                                     KoGePlane& plane, double& distToEdge);
