#pragma once

#include <kodb/parametric/assoc/pers_subent_id_pe.h>
#include <kodb/platform/export.h>

// The declarations that several protocols share, in groups.
#define KODB_ASSOC_PE_NUMBERING                                                                                    \
    Tarn::ErrorStatus getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,                     \
                                        KoArray<KoDbSubentId>& allSubentIds) override;                             \
    Tarn::ErrorStatus getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,         \
                                               KoDbSubentId& startVertexSubentId, KoDbSubentId& endVertexSubentId, \
                                               KoArray<KoDbSubentId>& otherVertexSubentIds) override;
#define KODB_ASSOC_PE_VERTICES                                                                                 \
    Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId, \
                                                 KoGePoint3d& vertexPosition) override;                        \
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,       \
                                                 const KoGePoint3d& newVertexPosition) override;
#define KODB_ASSOC_PE_EDITS                                                                                  \
    Tarn::ErrorStatus setEdgeSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& edgeSubentId,         \
                                               const KoGeCurve3d* newEdgeCurve) override;                    \
    Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices, \
                                                      const KoGeVector3d& offset,                            \
                                                      KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
#define KODB_ASSOC_PE_GRIPS_BY_DATA                                                                             \
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData, \
                                                   const KoGeVector3d& offset,                                  \
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;
#define KODB_ASSOC_PE_GRIPS_BY_INDEX                                                                      \
    Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices, \
                                                   const KoGeVector3d& offset,                            \
                                                   KoArray<KoDbAssocSubentTransInfo>& transInfos) override;

/// The protocol of curves: a curve's one edge is edge 1, its start and end vertices -1 and -3. An edge id gives a
/// single-edge persistent id, a vertex id a simple one; the edge's geometry is the entity's curve.
class KODB_API KoDbAssocCurvePersSubentIdPE : public KoDbAssocPersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocCurvePersSubentIdPE);

public:
    KoDbAssocPersSubentId* createNewPersSubent(KoDbEntity* entity, const KoDbSubentId& subentId) override;
    KODB_ASSOC_PE_NUMBERING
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
    KODB_ASSOC_PE_NUMBERING
    KODB_ASSOC_PE_VERTICES
    /// An edge takes a line segment's ends.
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_DATA
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Rays: the start vertex only; setting any vertex moves the base point.
class KODB_API KoDbAssocRayPersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocRayPersSubentIdPE);

public:
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_INDEX
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Construction lines: no vertices at all.
class KODB_API KoDbAssocXlinePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocXlinePersSubentIdPE);

public:
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_INDEX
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
    KODB_ASSOC_PE_GRIPS_BY_DATA
    KODB_ASSOC_PE_GRIPS_BY_INDEX
};

#define KODB_ASSOC_POINT_PROTOCOL(CLASS)                            \
    class KODB_API CLASS : public KoDbAssocPointBasedPersSubentIdPE \
    {                                                               \
        KORX_DECLARE_MEMBERS(CLASS);                                \
                                                                    \
    public:                                                         \
        KODB_ASSOC_PE_VERTICES                                      \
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

/// Circles: the centre -5 is their only vertex; setting any vertex moves it.
class KODB_API KoDbAssocCirclePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocCirclePersSubentIdPE);

public:
    KODB_ASSOC_PE_NUMBERING
    KODB_ASSOC_PE_VERTICES
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_DATA
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Arcs: start -1, end -3, centre -5 and middle -6. Mirroring exchanges the names of the ends.
class KODB_API KoDbAssocArcPersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocArcPersSubentIdPE);

public:
    Tarn::ErrorStatus mirrorPersSubent(const KoDbEntity* entity, KoDbAssocPersSubentId& persSubentId) override;
    KODB_ASSOC_PE_NUMBERING
    KODB_ASSOC_PE_VERTICES
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_DATA
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Ellipses and elliptical arcs: the centre -5, and for an arc its start -1 and end -3.
class KODB_API KoDbAssocEllipsePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocEllipsePersSubentIdPE);

public:
    KODB_ASSOC_PE_NUMBERING
    KODB_ASSOC_PE_VERTICES
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_DATA
    KODB_ASSOC_PE_GRIPS_BY_INDEX
};

/// Splines: start -1 and end -3 when open, control points 0 to 999999 and fit points from 1000000.
class KODB_API KoDbAssocSplinePersSubentIdPE : public KoDbAssocCurvePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocSplinePersSubentIdPE);

public:
    KODB_ASSOC_PE_NUMBERING
    Tarn::ErrorStatus getSplineEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                                     KoDbSubentId& startVertexSubentId, KoDbSubentId& endVertexSubentId,
                                                     KoArray<KoDbSubentId>& controlPointSubentIds,
                                                     KoArray<KoDbSubentId>& fitPointSubentIds) override;
    KODB_ASSOC_PE_VERTICES
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_INDEX
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// Polylines of any kind: vertex -1 is the first, -2 the second, -3 the last and -4 the one before it, the others
/// their position + 1; segment -1 is the first, -2 the last, the others their position + 1. A segment's middle is
/// the vertex of its edge index + 10000000, an arc segment's centre that + 1000000.
class KODB_API KoDbAssocBasePolylinePersSubentIdPE : public KoDbAssocPersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocBasePolylinePersSubentIdPE);

public:
    KODB_ASSOC_PE_NUMBERING

    virtual bool isValidPolyline(const KoDbEntity* entity) const = 0;
    virtual int numVertices(const KoDbEntity* entity) const = 0;
    virtual bool isClosedPolyline(const KoDbEntity* entity) const = 0;
    virtual bool isArcSegment(const KoDbEntity* entity, int segment) const = 0;
};

/// Lightweight polylines.
class KODB_API KoDbAssocPolylinePersSubentIdPE : public KoDbAssocBasePolylinePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssocPolylinePersSubentIdPE);

public:
    bool isValidPolyline(const KoDbEntity* entity) const override;
    int numVertices(const KoDbEntity* entity) const override;
    bool isClosedPolyline(const KoDbEntity* entity) const override;
    bool isArcSegment(const KoDbEntity* entity, int segment) const override;
    Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 KoGePoint3d& vertexPosition) override;
    Tarn::ErrorStatus getEdgeSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               KoGeCurve3d*& edgeCurve) override;
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_DATA
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

/// 2D polylines of the simple type, through their vertex objects.
class KODB_API KoDbAssoc2dPolylinePersSubentIdPE : public KoDbAssocBasePolylinePersSubentIdPE
{
    KORX_DECLARE_MEMBERS(KoDbAssoc2dPolylinePersSubentIdPE);

public:
    bool isValidPolyline(const KoDbEntity* entity) const override;
    int numVertices(const KoDbEntity* entity) const override;
    bool isClosedPolyline(const KoDbEntity* entity) const override;
    bool isArcSegment(const KoDbEntity* entity, int segment) const override;
    Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 KoGePoint3d& vertexPosition) override;
    Tarn::ErrorStatus getEdgeSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                               KoGeCurve3d*& edgeCurve) override;
    Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                 const KoGePoint3d& newVertexPosition) override;
    KODB_ASSOC_PE_EDITS
    KODB_ASSOC_PE_GRIPS_BY_INDEX
    using KoDbAssocPersSubentIdPE::getSubentTransFromGripPoints;
};

#undef KODB_ASSOC_PE_NUMBERING
#undef KODB_ASSOC_PE_VERTICES
#undef KODB_ASSOC_PE_EDITS
#undef KODB_ASSOC_PE_GRIPS_BY_DATA
#undef KODB_ASSOC_PE_GRIPS_BY_INDEX
