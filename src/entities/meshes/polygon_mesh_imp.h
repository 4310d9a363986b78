#pragma once

#include <kodb/entities/meshes/polygon_mesh.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"

#include <cstdint>
#include <functional>
#include <vector>

class KoDbDatabase;
struct erstruc;

namespace kodb::meshes {

/// An edge of a mesh, from its first point to its second.
using EdgeVisitor = std::function<Tarn::ErrorStatus(const KoGePoint3d& from, const KoGePoint3d& to)>;

/// The grid that a mesh shows: its rows and columns and the counted vertices in grid order, as far as the list
/// holds them (never more than rows × columns).
struct ShownGrid
{
    int rows = 0;
    int columns = 0;
    bool closedM = false;
    bool closedN = false;
    std::vector<KoGePoint3d> points;
    std::vector<KoDbObjectId> ids;
    std::vector<KoDbEntity*> held;

    /// Whether rows × columns is a grid at all and the list filled it.
    bool isFull() const
    {
        return rows >= 1 && columns >= 1 &&
               static_cast<std::int64_t>(rows) * columns == static_cast<std::int64_t>(points.size());
    }
    /// Every edge of the grid that the vertices reach, in the order of the walk: up, back, and the wraps.
    Tarn::ErrorStatus eachEdge(const EdgeVisitor& visit) const;
};

/// Gives a mesh the persistent reactors of the one it copies: its own that are object ids go, and every one of the
/// source's that is not a group is added. A reactor refused for want of memory (std::bad_alloc) leaves the mesh
/// with its own reactors again, and the exception goes on.
void copyPersistentReactors(KoDbEntity& own, const KoDbEntity& source);

/// Lists each entry of a mesh's list, then its sequence end.
void listEntries(const KoDbImpComplexHeader& header);

/// Removes the points after `from` that equal an earlier one of them.
void removeDuplicates(KoGePoint3dArray& points, int from);

/// Adds the snaps of one mode on the edge from a to b to out, whose points from `first` on are this request's; the
/// nearest mode keeps one point, the one closest to the pick seen along the view. eOutOfMemory when out could not
/// take a point: the request has a hole then and must be given up.
Tarn::ErrorStatus snapEdge(std::int32_t mode, const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& pick,
                           const KoGePoint3d& last, const KoGeVector3d& view, KoGePoint3dArray& out, int first,
                           bool& haveNearest);
/// Ends a request whose edges were walked with the status given: its points from `first` on lose their duplicates,
/// or, after a failure, out is given back as it came and the failure is the answer.
Tarn::ErrorStatus finishSnaps(KoGePoint3dArray& out, int first, Tarn::ErrorStatus walked);

/// The old entity record of a mesh after the entity's part: the header's values given, and no widths,
/// thickness or elevation under the default normal.
void fillLegacyHeader(erstruc& record, std::int16_t flags, std::int16_t curveType, std::int16_t m, std::int16_t n,
                      std::int16_t mDensity, std::int16_t nDensity);

} // namespace kodb::meshes

/// The fields of a polygon mesh after the complex header's.
class KoDbImpPolygonMesh : public KoDbImpComplexHeader
{
public:
    enum Flag : std::uint16_t {
        kClosedM = 1,
        kFitTwo = 2,
        kFitted = 4,
        kPolygonMesh = 16,
        kClosedN = 32,
        kValidFlags = kClosedM | kFitted | kPolygonMesh | kClosedN,
    };

    explicit KoDbImpPolygonMesh(KoDbPolygonMesh* mesh);
    ~KoDbImpPolygonMesh() override;

    KoDbPolygonMesh* mesh() const { return static_cast<KoDbPolygonMesh*>(publicEntity()); }
    KoDbSpace& subEntities() override { return mVertices; }
    bool isValidSubEntity(const KoDbObject* object) const override;

    std::uint16_t flags = kPolygonMesh;
    std::int16_t meshType = 0;
    std::int16_t mSize = 0;
    std::int16_t nSize = 0;
    std::int16_t mDensity = 0;
    std::int16_t nDensity = 0;

    bool fitted() const { return (flags & kFitted) != 0; }
    /// The database whose settings count: the mesh's own, else the host's working database.
    KoDbDatabase* settingsDatabase() const;
    /// The grid the mesh shows with the frame setting of that database (off without one).
    Tarn::ErrorStatus shownGrid(kodb::meshes::ShownGrid& grid, const KoDbDatabase* database) const;

    Tarn::ErrorStatus straightenVertices(bool resetControlPoints, int& remaining);
    Tarn::ErrorStatus surfaceFitVertices(KoDb::PolyMeshType type, std::int16_t mDensity, std::int16_t nDensity);

private:
    KoDbPolylineSpace mVertices;
};
