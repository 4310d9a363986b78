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
///
/// What it adds to the promises of the entity:
/// - `moveGripPointsAt`: eInvalidInput for an empty list or an index past the vertices (the moves before it stay).
/// - `getOsnapPoints`: end, middle, perpendicular and nearest points of every face's edges, visible or not, each
///   once.
/// - `transformBy`: a mirroring reverses the corners of every face, each edge keeping its visibility.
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

    KoDbImpPolyFaceMesh* meshImp() const;
#include <kodb/entities/meshes/mesh_overrides.inc>

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};
