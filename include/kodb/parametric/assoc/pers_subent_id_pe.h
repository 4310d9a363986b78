#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbAssocPersSubentId;
class KoDbEntity;
class KoGeCurve3d;
class KoGePoint3d;
class KoGeSurface;
class KoGeVector3d;

/// What a grip or stretch edit does to one sub-entity.
struct KODB_API KoDbAssocSubentTransInfo
{
    enum TransType : int {
        kTransform = 0,         // the sub-entity moves by the transform; identity holds it in place
        kRadiusChange = 2,      // the edge's radius changes
        kMajorRadiusChange = 3, // the major radius changes
        kMinorRadiusChange = 4, // the minor radius changes
    };

    int transType = kTransform;
    KoGeMatrix3d transform;
    /// For the radius changes, the current radius or axis length.
    double value = -1.0;
    KoDbSubentId subentId;
};

/// The protocol of an entity class whose sub-entities associative dependencies can follow: it numbers vertices and
/// edges stably, makes persistent ids for them, reads and writes the geometry of single sub-entities, and turns
/// grip and stretch edits into moves of sub-entities. An operation a class does not support answers
/// eNotImplementedYet; an entity of another class gives eNotThatKindOfClass, an id of the wrong type
/// eInvalidInput, an index the class does not know eNotApplicable. Nothing changes on failure.
///
/// Vertex indices: start -1, second polyline vertex -2, end -3, second-to-last polyline vertex -4, centre -5,
/// middle -6, other polyline vertices their position + 1, segment middles edge + 10000000, arc segment centres
/// edge + 1000000, spline control points 0 to 999999, fit points 1000000 + i. Edges: a curve's one edge 1, a
/// polyline's first segment -1, its last -2, the others position + 1.
class KODB_API KoDbAssocPersSubentIdPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbAssocPersSubentIdPE);

public:
    KoDbAssocPersSubentIdPE() = default;
    ~KoDbAssocPersSubentIdPE() override;

    /// A new persistent id (the caller owns it), or null; the base keeps the transient id in a simple id.
    virtual KoDbAssocPersSubentId* createNewPersSubent(KoDbEntity* entity, const KoDbSubentId& subentId);
    /// eOk, unchanged, by default.
    virtual Tarn::ErrorStatus mirrorPersSubent(const KoDbEntity* entity, KoDbAssocPersSubentId& persSubentId);
    virtual bool isRigidSet(const KoDbEntity* entity);
    virtual Tarn::ErrorStatus getAllSubentities(const KoDbEntity* entity, KoDb::SubentType subentType,
                                                KoArray<KoDbSubentId>& allSubentIds);
    virtual Tarn::ErrorStatus getEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                                       KoDbSubentId& startVertexSubentId,
                                                       KoDbSubentId& endVertexSubentId,
                                                       KoArray<KoDbSubentId>& otherVertexSubentIds);
    virtual Tarn::ErrorStatus getSplineEdgeVertexSubentities(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                                             KoDbSubentId& startVertexSubentId,
                                                             KoDbSubentId& endVertexSubentId,
                                                             KoArray<KoDbSubentId>& controlPointSubentIds,
                                                             KoArray<KoDbSubentId>& fitPointSubentIds);
    virtual Tarn::ErrorStatus getVertexSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                         KoGePoint3d& vertexPosition);
    /// The curve is new; the caller owns it.
    virtual Tarn::ErrorStatus getEdgeSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                                       KoGeCurve3d*& edgeCurve);
    virtual Tarn::ErrorStatus getFaceSubentityGeometry(const KoDbEntity* entity, const KoDbSubentId& faceSubentId,
                                                       KoGeSurface*& faceSurface);
    virtual Tarn::ErrorStatus setVertexSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& vertexSubentId,
                                                         const KoGePoint3d& newVertexPosition);
    virtual Tarn::ErrorStatus setEdgeSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& edgeSubentId,
                                                       const KoGeCurve3d* newEdgeCurve);
    virtual Tarn::ErrorStatus setFaceSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& faceSubentId,
                                                       const KoGeSurface* newFaceSurface);
    virtual Tarn::ErrorStatus setSubentityGeometry(KoDbEntity* entity, const KoDbSubentId& subentId,
                                                   const KoDbEntity* newGeometry);
    virtual Tarn::ErrorStatus getSubentTransFromStretchPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                              const KoGeVector3d& offset,
                                                              KoArray<KoDbAssocSubentTransInfo>& transInfos);
    /// Reads the grip kind of each grip record of the entity.
    virtual Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<void*>& gripAppData,
                                                           const KoGeVector3d& offset,
                                                           KoArray<KoDbAssocSubentTransInfo>& transInfos);
    virtual Tarn::ErrorStatus getSubentTransFromGripPoints(const KoDbEntity* entity, const KoArray<int>& indices,
                                                           const KoGeVector3d& offset,
                                                           KoArray<KoDbAssocSubentTransInfo>& transInfos);
};
