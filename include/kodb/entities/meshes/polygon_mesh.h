#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>

class KoDbImpPolygonMesh;
class KoDbObjectIterator;
class KoDbSequenceEnd;

namespace kodb::platform {
struct Guid;
}

namespace KoDb {

/// The surface a polygon mesh is smoothed into.
enum PolyMeshType : std::int32_t {
    kSimpleMesh = 0,
    kQuadSurfaceMesh = 5,
    kCubicSurfaceMesh = 6,
    kBezierSurfaceMesh = 8,
};

} // namespace KoDb

/// A grid of M rows of N vertices (KoDbPolygonMeshVertex, N varying fastest in the list), open or closed in each
/// direction. A surface fit keeps the grid as its control points and adds the vertices of the grid it computes
/// (M density rows of N density), after the first vertex; straightening takes them away.
///
/// What it shows, snaps to, grips and explodes is its grid, or the fitted grid of a fitted mesh unless the
/// drawing's SPLFRAME asks for the frame. A grid whose sizes do not fit the vertices it holds is drawn, snapped and
/// intersected as far as its vertices go and no further.
///
/// What it adds to the promises of the entity:
/// - `moveGripPointsAt`: the indices are expected in descending order; a fitted mesh is fitted again.
/// - `moveStretchPointsAt`: the indices are expected in ascending order.
/// - `getOsnapPoints`: end, middle, perpendicular and nearest points of the grid's edges, each once.
/// - `transformBy`: any matrix; a mirroring reverses the rows so that the faces keep their side.
class KODB_API KoDbPolygonMesh : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbPolygonMesh);

public:
    KoDbPolygonMesh();
    /// A mesh of the points, row by row; a number of points other than mSize × nSize makes no vertices. The
    /// type is then made with the drawing's settings, and a refusal is not reported.
    KoDbPolygonMesh(KoDb::PolyMeshType type, std::int16_t mSize, std::int16_t nSize,
                    const KoArray<KoGePoint3d>& vertices, bool mClosed = false, bool nClosed = false);
    ~KoDbPolygonMesh() override;

    KoDb::PolyMeshType polyMeshType() const;
    /// Only relabels: eInvalidInput for a type other than 0, 5, 6 and 8.
    Tarn::ErrorStatus setPolyMeshType(KoDb::PolyMeshType type);
    /// Straightens for the simple type, fits otherwise, with the drawing's SURFU and SURFV.
    Tarn::ErrorStatus convertToPolyMeshType(KoDb::PolyMeshType type);

    std::int16_t mSize() const;
    /// Stored unchecked; a size below 3 marks the mesh as not fitted.
    Tarn::ErrorStatus setMSize(std::int16_t size);
    std::int16_t nSize() const;
    Tarn::ErrorStatus setNSize(std::int16_t size);
    bool isMClosed() const;
    Tarn::ErrorStatus makeMClosed();
    Tarn::ErrorStatus makeMOpen();
    bool isNClosed() const;
    Tarn::ErrorStatus makeNClosed();
    Tarn::ErrorStatus makeNOpen();
    std::int16_t mSurfaceDensity() const;
    Tarn::ErrorStatus setMSurfaceDensity(std::int16_t density);
    std::int16_t nSurfaceDensity() const;
    Tarn::ErrorStatus setNSurfaceDensity(std::int16_t density);

    /// Takes the fitted vertices away and makes the control points simple.
    Tarn::ErrorStatus straighten();
    /// The fit with the drawing's SURFTYPE, SURFU and SURFV (densities kept within 2 to 200).
    Tarn::ErrorStatus surfaceFit();
    /// eInvalidInput for another type or a density outside 2 to 200; eTooFewVertices or eTooManyVertices when
    /// the grid's vertices are not exactly M × N or a size is below the order; eUserBreak when the host breaks
    /// off. After a failure the mesh is left straightened.
    Tarn::ErrorStatus surfaceFit(KoDb::PolyMeshType type, std::int16_t mDensity, std::int16_t nDensity);

    Tarn::ErrorStatus appendVertex(KoDbObjectId& vertexId, KoDbPolygonMeshVertex* vertex);
    Tarn::ErrorStatus appendVertex(KoDbPolygonMeshVertex* vertex);
    Tarn::ErrorStatus openVertex(KoDbPolygonMeshVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                 bool openErased = false) const;
    KoDbObjectIterator* vertexIterator() const;
    Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);

    /// The grid names no sub-entities by marker: both queries answer eWrongSubentityType (with no paths).
    using KoDbEntity::getSubentPathsAtGsMarker;
    Tarn::ErrorStatus getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                               const KoGePoint3d& pickPoint, const KoGeMatrix3d& viewTransform,
                                               std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                               std::int32_t insertCount = 0,
                                               const KoDbObjectId* inserts = nullptr) const override;
    Tarn::ErrorStatus getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                               KoArray<std::int64_t>& markers) const override;

    KoDbImpPolygonMesh* meshImp() const;
#include <kodb/entities/meshes/mesh_overrides.inc>

protected:
    bool subWorldDraw(KoGiWorldDraw* draw) override;
};
