#pragma once

#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/platform/export.h>

/// The protocol of curves: a curve's one edge is edge 1, its start and end vertices -1 and -3. An edge id gives a
/// single-edge persistent id, a vertex id a simple one; the edge's geometry is the entity's curve.
class KODB_API KoDbAssocCurvePersSubentIdPE : public KoDbAssocPersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocCurvePersSubentIdPE);

public:
    KoDbAssocPersSubentId* createNewPersSubent(KoDbEntity* entity, const KoDbSubentId& subentId) override;
    Tarn::ErrorStatus getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                        KoArray<KoDbSubentId>& allSubentIds) override;
    Tarn::ErrorStatus getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               KoDbSubentId& startVertexSubentId, KoDbSubentId& endVertexSubentId,
                                               KoArray<KoDbSubentId>& otherVertexSubentIds) override;
    Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 KoGePoint3d& vertexPosition) override;
    Tarn::ErrorStatus getEdgeSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               KoGeCurve3d*& edgeCurve) override;
};

/// Lines: vertices start -1, end -3 and middle -6; the middle cannot be set on its own.
class KODB_API KoDbAssocLinePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocLinePersSubentIdPE);

public:
    Tarn::ErrorStatus getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                        KoArray<KoDbSubentId>& allSubentIds) override;
    Tarn::ErrorStatus getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               KoDbSubentId& startVertexSubentId, KoDbSubentId& endVertexSubentId,
                                               KoArray<KoDbSubentId>& otherVertexSubentIds) override;
    Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 KoGePoint3d& vertexPosition) override;
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    /// Takes a line segment's ends.
    Tarn::ErrorStatus setEdgeSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               const KoGeCurve3d* newEdgeCurve) override;
    Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                      const KoGeVector3d& offset,
                                                      KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                   const KoGeVector3d& offset,
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Rays: the start vertex only; setting any vertex moves the base point.
class KODB_API KoDbAssocRayPersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocRayPersSubentIdPE);

public:
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    Tarn::ErrorStatus setEdgeSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               const KoGeCurve3d* newEdgeCurve) override;
    Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                      const KoGeVector3d& offset,
                                                      KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                   const KoGeVector3d& offset,
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Construction lines: no vertices at all.
class KODB_API KoDbAssocXlinePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocXlinePersSubentIdPE);

public:
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    Tarn::ErrorStatus setEdgeSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               const KoGeCurve3d* newEdgeCurve) override;
    Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                      const KoGeVector3d& offset,
                                                      KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                   const KoGeVector3d& offset,
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Entities that stand at one place: their one vertex -1 is their position, and any grip moves it.
class KODB_API KoDbAssocPointBasedPersSubentIdPE : public KoDbAssocPersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocPointBasedPersSubentIdPE);

public:
    KoDbAssocPersSubentId* createNewPersSubent(KoDbEntity* entity, const KoDbSubentId& subentId) override;
    Tarn::ErrorStatus getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                        KoArray<KoDbSubentId>& allSubentIds) override;
    Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                      const KoGeVector3d& offset,
                                                      KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                   const KoGeVector3d& offset,
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                   const KoGeVector3d& offset,
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
};

#define KODB_ASSOC_POINT_PROTOCOL(CLASS)                                                                           \
    class KODB_API CLASS : public KoDbAssocPointBasedPersSubentIdPE                                                \
    {                                                                                                              \
        KORX_DECLARE_MEMBERS(CLASS);                                                                               \
                                                                                                                   \
    public:                                                                                                        \
        Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId, \
                                                     KoGePoint3d& vertexPosition) override;                        \
        Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,       \
                                                     const KoGePoint3d& newVertexPosition) override;               \
    };

/// Points: the position.
KODB_ASSOC_POINT_PROTOCOL(KoDbAssocPointSubentIdPE)
/// Single-line texts, attributes and attribute definitions: the position.
KODB_ASSOC_POINT_PROTOCOL(KoDbAssocTextPersSubentIdPE)
/// Multi-line texts: the location.
KODB_ASSOC_POINT_PROTOCOL(KoDbAssocMTextPersSubentIdPE)
/// Block references: the insertion point.
KODB_ASSOC_POINT_PROTOCOL(KoDbAssocBlockReferncePersSubentIdPE)

#undef KODB_ASSOC_POINT_PROTOCOL
