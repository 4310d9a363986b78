#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbImpPolyFaceMesh;
class KoDbObjectIterator;
class KoDbSequenceEnd;

namespace kodb::platform {
struct Guid;
}

/// Vertices and the faces that name them by number (KoDbPolyFaceMeshVertex, then KoDbFaceRecord, in one list
/// that a sequence end closes). A face of three or four corners is a facet; one of one or two is a point or a
/// line. A face that names a vertex the mesh does not have is passed over by every operation.
class KODB_API KoDbPolyFaceMesh : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbPolyFaceMesh);

public:
    KoDbPolyFaceMesh();
    ~KoDbPolyFaceMesh() override;

    std::int16_t numVertices() const;
    std::int16_t numFaces() const;
    /// eVertexAfterFace once a face is there; in a database the vertex gets the next handle.
    Tarn::ErrorStatus appendVertex(KoDbObjectId& vertexId, KoDbPolyFaceMeshVertex* vertex);
    Tarn::ErrorStatus appendVertex(KoDbPolyFaceMeshVertex* vertex);
    /// eInvalidMeshVertexIndex for a face that names a vertex beyond those appended.
    Tarn::ErrorStatus appendFaceRecord(KoDbObjectId& faceId, KoDbFaceRecord* face);
    Tarn::ErrorStatus appendFaceRecord(KoDbFaceRecord* face);
    Tarn::ErrorStatus openVertex(KoDbVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                 bool openErased = false) const;
    KoDbObjectIterator* vertexIterator() const;
    Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);
    /// The positions of the vertices in order.
    Tarn::ErrorStatus getVertexPositions(KoGePoint3dArray& positions) const;

    /// eIllegalEntityType for another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;

    Tarn::ErrorStatus getGeomExtents(KoDbExtents& extents) const override;
    Tarn::ErrorStatus getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                    KoArray<std::int32_t>& geometryIds) const override;
    /// eInvalidInput for an empty list or an index past the vertices (the moves before it stay).
    Tarn::ErrorStatus moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    Tarn::ErrorStatus getStretchPoints(KoGePoint3dArray& points) const override;
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// End, middle, perpendicular and nearest points of every face's edges, visible or not, each once.
    Tarn::ErrorStatus getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark, const KoGePoint3d& pickPoint,
                                     const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                     KoGePoint3dArray& snapPoints, KoArray<std::int32_t>& geometryIds) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                    std::int64_t thisMarker = 0, std::int64_t otherMarker = 0) const override;
    Tarn::ErrorStatus intersectWith(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane& projectionPlane,
                                    KoGePoint3dArray& points, std::int64_t thisMarker = 0,
                                    std::int64_t otherMarker = 0) const override;
    /// A mirroring reverses the corners of every face, each edge keeping its visibility.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform) override;
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& pieces) const override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpPolyFaceMesh* meshImp() const;
#include <kodb/entities/polylines/complex_property_overrides.inc>

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};
