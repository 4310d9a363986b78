#pragma once

#include <kodb/entities/polylines/vertex.h>

#include <cstdint>

class KoDbImpFaceRecord;
class KoDbImpPointVertex;

/// A vertex of a polygon mesh: a point of its grid, or of the grid a surface fit made.
class KODB_API KoDbPolygonMeshVertex : public KoDbVertex
{
    KORX_DECLARE_MEMBERS(KoDbPolygonMeshVertex);

public:
    KoDbPolygonMeshVertex();
    explicit KoDbPolygonMeshVertex(const KoGePoint3d& position);
    ~KoDbPolygonMeshVertex() override;

    KoDb::Vertex3dType vertexType() const;
#include <kodb/entities/polylines/point_vertex_members.inc>
};

/// A vertex of a polyface mesh, which its faces name by its number in the mesh's list, counted from 1.
class KODB_API KoDbPolyFaceMeshVertex : public KoDbVertex
{
    KORX_DECLARE_MEMBERS(KoDbPolyFaceMeshVertex);

public:
    KoDbPolyFaceMeshVertex();
    explicit KoDbPolyFaceMeshVertex(const KoGePoint3d& position);
    ~KoDbPolyFaceMeshVertex() override;

#include <kodb/entities/polylines/point_vertex_members.inc>
};

/// A face of a polyface mesh: up to four vertex numbers, counted from 1; the first 0 ends the corners, and a
/// negative number hides the edge that starts at its corner. Corners run from 0 to 3: any other gives
/// eInvalidFaceVertexIndex.
class KODB_API KoDbFaceRecord : public KoDbVertex
{
    KORX_DECLARE_MEMBERS(KoDbFaceRecord);

public:
    KoDbFaceRecord();
    KoDbFaceRecord(std::int16_t vertex0, std::int16_t vertex1, std::int16_t vertex2, std::int16_t vertex3);
    ~KoDbFaceRecord() override;

    Tarn::ErrorStatus getVertexAt(std::uint16_t corner, std::int16_t& vertexNumber) const;
    /// Stores the number as given, its sign being the edge's visibility.
    Tarn::ErrorStatus setVertexAt(std::uint16_t corner, std::int16_t vertexNumber);
    /// An empty corner counts as invisible.
    Tarn::ErrorStatus isEdgeVisibleAt(std::uint16_t corner, bool& visible) const;
    Tarn::ErrorStatus makeEdgeVisibleAt(std::uint16_t corner);
    Tarn::ErrorStatus makeEdgeInvisibleAt(std::uint16_t corner);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    void list() const override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// The old entity record of a vertex that marks a face: the four vertex numbers; read back, the numbers after
    /// the first 0 are 0.
    Tarn::ErrorStatus fillLegacyRecord(erstruc& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const erstruc& record) override;

    KoDbImpFaceRecord* faceImp() const;
};
