// The polygon mesh: its grid, its values, its vertex list, copies and the surface fit.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/groups/group.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "database/objects/reactors/reactor_copy.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/complex_properties.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/spline_points.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

// Implements a polygon mesh as a flat vertex list, read row by row as a grid of mSize × nSize
// points, and computes smooth surfaces from that grid. The public class checks access, then works
// on the flags, sizes and vertex list of its implementation object. A fit removes the previous fit
// vertices, turns the remaining ones into control vertices and adds the computed points to the
// same list; straightening undoes this. A fit records its flag, type and densities after its
// vertices are placed.
KORX_CONS_DEFINE_MEMBERS(KoDbPolygonMesh, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"POLYLINE",
                         .appName = u"Plexibase Classes")

KoDbImpPolygonMesh::KoDbImpPolygonMesh(KoDbPolygonMesh* mesh) : KoDbImpComplexHeader(mesh), mVertices(mesh) {}

KoDbImpPolygonMesh::~KoDbImpPolygonMesh()
{
    // Vertices without an object id belong to the mesh itself, as the delete in straightenVertices
    // shows, so they go with it.
    deleteHeldSubEntities(mVertices);
}

bool KoDbImpPolygonMesh::isValidSubEntity(const KoDbObject* object) const
{
    return object && object->isKindOf(KoDbPolygonMeshVertex::desc());
}

KoDbDatabase* KoDbImpPolygonMesh::settingsDatabase() const
{
    // A mesh outside a database borrows the settings of the host's working database, so it can be
    // fitted while it is still being constructed. The result is null when there is neither.
    if (KoDbDatabase* database = mesh()->database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Drops the fit vertices and counts the others in remaining, which surfaceFitVertices compares
// with the grid size. The fit passes false for resetControlPoints because it marks the control
// vertices again itself; straighten() passes true and gets simple vertices back.
Tarn::ErrorStatus KoDbImpPolygonMesh::straightenVertices(bool resetControlPoints, int& remaining)
{
    assertWriteEnabled(1, 1);
    // Cleared before the walk, so the mesh counts as unfitted even when the walk or an erase stops
    // part way.
    flags &= static_cast<std::uint16_t>(~(kFitTwo | kFitted));
    meshType = 0;
    mDensity = 0;
    nDensity = 0;
    remaining = 0;
    std::vector<KoDbEntity*> gone;
    Tarn::ErrorStatus failure = Tarn::eOk;
    // Where the host records graphics changes, every vertex opened here is marked before it closes.
    const bool recording = getGlobalsOf(mesh()->database())->GetRecordFitGraphics() != 0;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId id) {
            auto* vertex = KoDbPolygonMeshVertex::cast(&entity);
            if (!vertex)
                return true;
            if (vertex->vertexType() == KoDb::k3dFitVertex) {
                // A vertex with a null id is held by pointer in the list being walked. It is noted
                // here and removed after the walk, since taking it out now would change the list
                // under the iteration.
                if (id.isNull()) {
                    gone.push_back(&entity);
                    return true;
                }
                // A vertex with an id is erased through the database, not deleted. The lambda can
                // answer just true or false, so failure carries the status of the erase out of it.
                failure = entity.erase(true);
                if (failure != Tarn::eOk)
                    return false;
                if (recording)
                    entity.recordGraphicsModified();
                return true;
            }
            // Simple and control vertices both count. A 4 × 5 mesh fitted with 7 × 7 points has 69
            // vertices in its list and leaves 20 here.
            ++remaining;
            if (resetControlPoints && vertex->vertexType() == KoDb::k3dControlVertex)
                vertex->pointImp()->setVertexType(KoDb::k3dSimpleVertex);
            if (recording && !id.isNull())
                entity.recordGraphicsModified();
            return true;
        });
    for (KoDbEntity* entity : gone) {
        (void)removeSubEntity(entity);
        // The vertex has left the list by now, so no pointer to it remains there.
        delete entity;
    }
    if (walked != Tarn::eOk)
        return walked;
    return failure;
}

namespace {

bool userBroke()
{
    // Without a host there is nobody to ask, and the computation runs to its end.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host && host->userBreak(true);
}

// Multiplies and divides in turn, which avoids large factorials. For n = 4 and k = 2 the value
// goes from 1 to 1 × 3 / 1 = 3, then to 3 × 4 / 2 = 6. For k = 0 the loop does not run and the
// result is 1.
double binomial(int n, int k)
{
    double value = 1.0;
    for (int i = 1; i <= k; ++i)
        value = value * (n - k + i) / i;
    return value;
}

// The weight of control point r among n + 1 at parameter t. std::pow gives 1 for a zero exponent
// even at base 0, so at t = 0 point 0 weighs 1 and the others 0: the surface starts exactly on the
// first grid point.
double bernstein(int r, int n, double t)
{
    return binomial(n, r) * std::pow(t, r) * std::pow(1.0 - t, n - r);
}

// The Bezier patch of the whole grid, (mDensity + 1) rows of nDensity + 1 points.
Tarn::ErrorStatus bezierSurface(const std::vector<KoGePoint3d>& grid, int m, int n, int mDensity, int nDensity,
                                std::vector<KoGePoint3d>& out, int& rows, int& columns)
{
    rows = mDensity + 1;
    columns = nDensity + 1;
    for (int i = 0; i <= mDensity; ++i) {
        if (userBroke())
            return Tarn::eUserBreak;
        // surfaceFitVertices has checked that the divisor is at least 2. The last row gets exactly
        // 1, so the patch ends on the last grid row.
        const double u = static_cast<double>(i) / mDensity;
        for (int j = 0; j <= nDensity; ++j) {
            const double v = static_cast<double>(j) / nDensity;
            KoGePoint3d sum(0.0, 0.0, 0.0);
            for (int r = 0; r < m; ++r) {
                // The degree is one less than the number of points, and a point's weight is the
                // product of its weights along M and N.
                const double bu = bernstein(r, m - 1, u);
                for (int s = 0; s < n; ++s) {
                    const double w = bu * bernstein(s, n - 1, v);
                    const KoGePoint3d& p = grid[static_cast<std::size_t>(r * n + s)];
                    sum.x += w * p.x;
                    sum.y += w * p.y;
                    sum.z += w * p.z;
                }
            }
            out.push_back(sum);
        }
    }
    return Tarn::eOk;
}

// The uniform B-spline surface of an order in both directions, clamped in an open direction and periodic in a
// closed one. The parameters grow by addition, row after row.
Tarn::ErrorStatus splineSurface(const std::vector<KoGePoint3d>& grid, int m, int n, int order, bool closedM,
                                bool closedN, int mDensity, int nDensity, std::vector<KoGePoint3d>& out, int& rows,
                                int& columns)
{
    // An open direction has m - order + 1 spans; a closed one has a span per point, because the
    // curve runs on from the last point to the first. Six points at order 4 give 3 spans open and
    // 6 closed. The caller's check of m and n against the order keeps the counts at 1 or more.
    const int spansM = closedM ? m : m - order + 1;
    const int spansN = closedN ? n : n - order + 1;
    const double stepM = static_cast<double>(spansM) / mDensity;
    const double stepN = static_cast<double>(spansN) / nDensity;
    // An open direction has one point more than it has steps: with mDensity 6 and 3 spans the step
    // is 0.5, and 7 rows lie at 0, 0.5 and so on to 3. A closed direction leaves out the last one,
    // which would repeat the row at 0.
    rows = mDensity + (closedM ? 0 : 1);
    columns = nDensity + (closedN ? 0 : 1);
    std::vector<std::vector<KoGePoint3d>> columnsOfGrid(static_cast<std::size_t>(n));
    // Regroups the row-major grid into n point lists that run along M. With n = 5, point (2, 3) is
    // grid[13].
    for (int s = 0; s < n; ++s)
        for (int r = 0; r < m; ++r)
            columnsOfGrid[static_cast<std::size_t>(s)].push_back(grid[static_cast<std::size_t>(r * n + s)]);
    double x = 0.0;
    for (int i = 0; i < rows; ++i, x += stepM) {
        if (userBroke())
            return Tarn::eUserBreak;
        // Each surface point takes two curve evaluations: across gets the point of every grid
        // column at x, and these n points then control a curve along N. They are computed once per
        // row and shared by its columns.
        std::vector<KoGePoint3d> across;
        for (int s = 0; s < n; ++s)
            across.push_back(
                kodb::polylines::splinePointAt(columnsOfGrid[static_cast<std::size_t>(s)], closedM, order, x));
        double y = 0.0;
        for (int j = 0; j < columns; ++j, y += stepN)
            out.push_back(kodb::polylines::splinePointAt(across, closedN, order, y));
    }
    return Tarn::eOk;
}

} // namespace

// Replaces any earlier fit. The type and densities are checked before anything changes, so a bad
// argument leaves the mesh as it was. The densities are counts of steps, not of points.
Tarn::ErrorStatus KoDbImpPolygonMesh::surfaceFitVertices(KoDb::PolyMeshType type, std::int16_t mDensityWanted,
                                                         std::int16_t nDensityWanted)
{
    assertWriteEnabled(1, 1);
    if (type != KoDb::kQuadSurfaceMesh && type != KoDb::kCubicSurfaceMesh && type != KoDb::kBezierSurfaceMesh)
        return Tarn::eInvalidInput;
    if (mDensityWanted < 2 || mDensityWanted > 200 || nDensityWanted < 2 || nDensityWanted > 200)
        return Tarn::eInvalidInput;
    int count = 0;
    if (const Tarn::ErrorStatus status = straightenVertices(false, count); status != Tarn::eOk)
        return status;
    // The order of a spline is its degree plus one. 0 selects the Bezier patch and lets it pass
    // the comparison with m and n, so its lower limit is the test against 1.
    const int order = type == KoDb::kQuadSurfaceMesh ? 3 : type == KoDb::kCubicSurfaceMesh ? 4 : 0;
    const int m = mSize;
    const int n = nSize;
    if (m < order || n < order || m < 1 || n < 1)
        return Tarn::eTooFewVertices;
    // The surface functions read the points at r * n + s, so the list must hold exactly m × n
    // vertices.
    const std::int64_t needed = static_cast<std::int64_t>(m) * n;
    if (count < needed)
        return Tarn::eTooFewVertices;
    if (count > needed)
        return Tarn::eTooManyVertices;
    int kept = 0;
    // From here a failure leaves the mesh straightened, its control points simple again.
    auto fail = [&](Tarn::ErrorStatus status) {
        (void)straightenVertices(true, kept);
        return status;
    };
    std::vector<KoGePoint3d> grid;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*this, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            auto* vertex = KoDbPolygonMeshVertex::cast(&entity);
            if (!vertex)
                return true;
            // The vertices left after straightening become the control grid, collected in list
            // order, which is row order. This type is what later separates them from the fit
            // vertices in shownGrid.
            vertex->pointImp()->setVertexType(KoDb::k3dControlVertex);
            grid.push_back(vertex->position());
            return true;
        });
    if (walked != Tarn::eOk)
        return fail(walked);
    std::vector<KoGePoint3d> result;
    int rows = 0;
    int columns = 0;
    // The closed flags reach the spline alone; the Bezier patch is computed as open in both
    // directions.
    const Tarn::ErrorStatus computed =
        order == 0 ? bezierSurface(grid, m, n, mDensityWanted, nDensityWanted, result, rows, columns)
                   : splineSurface(grid, m, n, order, (flags & kClosedM) != 0, (flags & kClosedN) != 0, mDensityWanted,
                                   nDensityWanted, result, rows, columns);
    if (computed != Tarn::eOk)
        return fail(computed);

    const Tarn::ErrorStatus placed = kodb::polylines::placeGenerated<KoDbPolygonMeshVertex>(
        *this, result.size(),
        [&] {
            auto* made = new KoDbPolygonMeshVertex;
            (void)made->setPropertiesFrom(mesh(), true);
            return made;
        },
        [&](KoDbPolygonMeshVertex& vertex, std::size_t i) {
            vertex.pointImp()->setPosition(result[i]);
            vertex.pointImp()->setVertexType(KoDb::k3dFitVertex);
        });
    if (placed != Tarn::eOk)
        return fail(placed);
    // The stored densities are the rows and columns produced, not the steps asked for: a request
    // of 6 in an open direction stores 7. shownGrid reads them as grid dimensions.
    flags |= kFitted;
    meshType = static_cast<std::int16_t>(type);
    mDensity = static_cast<std::int16_t>(rows);
    nDensity = static_cast<std::int16_t>(columns);
    return Tarn::eOk;
}

// The public class

KoDbPolygonMesh::KoDbPolygonMesh() : KoDbEntity(new KoDbImpPolygonMesh(this)) {}

// The sizes and closures are set before the conversion because the fit reads them. A 3 × 4 mesh
// needs 12 points; with another count the mesh stays as the default constructor made it.
KoDbPolygonMesh::KoDbPolygonMesh(KoDb::PolyMeshType type, std::int16_t mSize, std::int16_t nSize,
                                 const KoArray<KoGePoint3d>& vertices, bool mClosed, bool nClosed)
    : KoDbPolygonMesh()
{
    if (static_cast<std::int64_t>(mSize) * nSize != vertices.length())
        return;
    KoDbImpPolygonMesh* p = meshImp();
    p->mSize = mSize;
    p->nSize = nSize;
    (void)(mClosed ? makeMClosed() : makeMOpen());
    (void)(nClosed ? makeNClosed() : makeNOpen());
    // The mesh has no object id yet, so the new vertices are appended without one and belong to
    // the mesh.
    for (int i = 0; i < vertices.length(); ++i)
        (void)appendVertex(new KoDbPolygonMeshVertex(vertices[i]));
    (void)convertToPolyMeshType(type);
}

KoDbPolygonMesh::~KoDbPolygonMesh() = default;

KoDbImpPolygonMesh* KoDbPolygonMesh::meshImp() const
{
    return static_cast<KoDbImpPolygonMesh*>(imp());
}

Tarn::ErrorStatus KoDbPolygonMesh::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xDB207560, 0x8449, 0x4FAF, {0xBD, 0xC2, 0x61, 0x67, 0x6E, 0xB0, 0x12, 0xD4}};
    return Tarn::eOk;
}

KoDb::PolyMeshType KoDbPolygonMesh::polyMeshType() const
{
    return static_cast<KoDb::PolyMeshType>(meshImp()->meshType);
}

// Records the type and the fitted flag without touching a vertex, unlike convertToPolyMeshType,
// which computes the surface.
Tarn::ErrorStatus KoDbPolygonMesh::setPolyMeshType(KoDb::PolyMeshType type)
{
    assertWriteEnabled();
    if (type != KoDb::kSimpleMesh && type != KoDb::kQuadSurfaceMesh && type != KoDb::kCubicSurfaceMesh &&
        type != KoDb::kBezierSurfaceMesh)
        return Tarn::eInvalidInput;
    KoDbImpPolygonMesh* p = meshImp();
    p->flags &= static_cast<std::uint16_t>(~(KoDbImpPolygonMesh::kFitTwo | KoDbImpPolygonMesh::kFitted));
    p->meshType = static_cast<std::int16_t>(type);
    if (type != KoDb::kSimpleMesh)
        p->flags |= KoDbImpPolygonMesh::kFitted;
    return Tarn::eOk;
}

namespace {

// Brings a setting into the range that surfaceFitVertices accepts, ignoring its sign: 0 becomes 2,
// -6 becomes 6 and 500 becomes 200. The magnitude is taken as int, where even -32768 has a
// positive counterpart.
std::int16_t clampedDensity(std::int16_t value)
{
    const int magnitude = std::abs(static_cast<int>(value));
    return static_cast<std::int16_t>(std::clamp(magnitude, 2, 200));
}

} // namespace

Tarn::ErrorStatus KoDbPolygonMesh::convertToPolyMeshType(KoDb::PolyMeshType type)
{
    assertWriteEnabled();
    if (type == KoDb::kSimpleMesh)
        return straighten();
    if (type != KoDb::kQuadSurfaceMesh && type != KoDb::kCubicSurfaceMesh && type != KoDb::kBezierSurfaceMesh)
        return Tarn::eInvalidInput;
    // The densities come from the settings while the type is the caller's; surfaceFit() without
    // arguments reads the type from the settings too.
    const KoDbDatabase* database = meshImp()->settingsDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    return surfaceFit(type, clampedDensity(database->surfu()), clampedDensity(database->surfv()));
}

std::int16_t KoDbPolygonMesh::mSize() const
{
    return meshImp()->mSize;
}

Tarn::ErrorStatus KoDbPolygonMesh::setMSize(std::int16_t size)
{
    assertWriteEnabled();
    meshImp()->mSize = size;
    // Three is the fewest points that the quadratic spline accepts, so a smaller size ends the
    // fitted state. The vertex list itself is not resized.
    if (size < 3)
        meshImp()->flags &= static_cast<std::uint16_t>(~KoDbImpPolygonMesh::kFitted);
    return Tarn::eOk;
}

std::int16_t KoDbPolygonMesh::nSize() const
{
    return meshImp()->nSize;
}

Tarn::ErrorStatus KoDbPolygonMesh::setNSize(std::int16_t size)
{
    assertWriteEnabled();
    meshImp()->nSize = size;
    if (size < 3)
        meshImp()->flags &= static_cast<std::uint16_t>(~KoDbImpPolygonMesh::kFitted);
    return Tarn::eOk;
}

bool KoDbPolygonMesh::isMClosed() const
{
    return (meshImp()->flags & KoDbImpPolygonMesh::kClosedM) != 0;
}

Tarn::ErrorStatus KoDbPolygonMesh::makeMClosed()
{
    assertWriteEnabled();
    meshImp()->flags |= KoDbImpPolygonMesh::kClosedM;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolygonMesh::makeMOpen()
{
    assertWriteEnabled();
    meshImp()->flags &= static_cast<std::uint16_t>(~KoDbImpPolygonMesh::kClosedM);
    return Tarn::eOk;
}

bool KoDbPolygonMesh::isNClosed() const
{
    return (meshImp()->flags & KoDbImpPolygonMesh::kClosedN) != 0;
}

Tarn::ErrorStatus KoDbPolygonMesh::makeNClosed()
{
    assertWriteEnabled();
    meshImp()->flags |= KoDbImpPolygonMesh::kClosedN;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolygonMesh::makeNOpen()
{
    assertWriteEnabled();
    meshImp()->flags &= static_cast<std::uint16_t>(~KoDbImpPolygonMesh::kClosedN);
    return Tarn::eOk;
}

std::int16_t KoDbPolygonMesh::mSurfaceDensity() const
{
    return meshImp()->mDensity;
}

Tarn::ErrorStatus KoDbPolygonMesh::setMSurfaceDensity(std::int16_t density)
{
    assertWriteEnabled();
    // Nothing is recomputed. For a fitted mesh shownGrid takes this as its number of rows, so it
    // has to agree with the fit vertices in the list.
    meshImp()->mDensity = density;
    return Tarn::eOk;
}

std::int16_t KoDbPolygonMesh::nSurfaceDensity() const
{
    return meshImp()->nDensity;
}

Tarn::ErrorStatus KoDbPolygonMesh::setNSurfaceDensity(std::int16_t density)
{
    assertWriteEnabled();
    meshImp()->nDensity = density;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolygonMesh::straighten()
{
    int remaining = 0;
    return meshImp()->straightenVertices(true, remaining);
}

Tarn::ErrorStatus KoDbPolygonMesh::surfaceFit()
{
    const KoDbDatabase* database = meshImp()->settingsDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    // The type setting is passed on as it is; surfaceFitVertices refuses a value that is not one
    // of its three surface types.
    return surfaceFit(static_cast<KoDb::PolyMeshType>(database->surftype()), clampedDensity(database->surfu()),
                      clampedDensity(database->surfv()));
}

Tarn::ErrorStatus KoDbPolygonMesh::surfaceFit(KoDb::PolyMeshType type, std::int16_t mDensity, std::int16_t nDensity)
{
    return meshImp()->surfaceFitVertices(type, mDensity, nDensity);
}

// Serves a mesh that has an object id and leaves the vertex open for the caller. The id is cleared
// first, so it is null when the mesh has no id.
Tarn::ErrorStatus KoDbPolygonMesh::appendVertex(KoDbObjectId& vertexId, KoDbPolygonMeshVertex* vertex)
{
    vertexId.setNull();
    assertWriteEnabled(0, 1);
    if (!objectId())
        return Tarn::eNoDatabase;
    return meshImp()->appendSubEntity(vertexId, vertex);
}

// Accepts a mesh with or without an object id. With one, the vertex is closed here after a
// successful append, so the caller must not go on using it as an open object; without one there is
// nothing to close.
Tarn::ErrorStatus KoDbPolygonMesh::appendVertex(KoDbPolygonMeshVertex* vertex)
{
    if (!vertex)
        return Tarn::eNullEntityPointer;
    KoDbObjectId id;
    if (!objectId()) {
        assertWriteEnabled(0, 1);
        return meshImp()->appendSubEntity(id, vertex);
    }
    const Tarn::ErrorStatus status = appendVertex(id, vertex);
    if (status == Tarn::eOk && vertex->close() != Tarn::eOk)
        KODB_FATAL(u"an appended mesh vertex could not be closed");
    return status;
}

Tarn::ErrorStatus KoDbPolygonMesh::openVertex(KoDbPolygonMeshVertex*& vertex, KoDbObjectId vertexId,
                                              KoDb::OpenMode mode, bool openErased) const
{
    return kodb::openSubEntity(vertex, vertexId, mode, openErased);
}

KoDbObjectIterator* KoDbPolygonMesh::vertexIterator() const
{
    // The iterator is not kept here, so the caller has to delete it.
    return new KoDbObjectIterator(this);
}

Tarn::ErrorStatus KoDbPolygonMesh::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    return meshImp()->openSequenceEnd(sequenceEnd, mode);
}

namespace {

std::vector<KoDbObjectId> persistentReactorsOf(const KoDbObject& object)
{
    std::vector<KoDbObjectId> ids;
    const KoArray<void*>* reactors = object.reactors();
    for (int i = 0; reactors && i < reactors->length(); ++i) {
        // The reactor list mixes plain pointers with tagged object ids. A set lowest bit marks an
        // id and is masked off before the conversion: 0x1001 gives the id value 0x1000. Entries
        // without the bit are skipped.
        const auto value = reinterpret_cast<std::uintptr_t>((*reactors)[i]);
        if (value & 1u)
            ids.push_back(KoDbObjectId::fromCheckedValue(value & ~std::uintptr_t{1}));
    }
    return ids;
}

} // namespace

void kodb::meshes::copyPersistentReactors(KoDbEntity& own, const KoDbEntity& source)
{
    std::vector<KoDbObjectId> theirs;
    for (const KoDbObjectId id : persistentReactorsOf(source)) {
        // Groups are left out, because copying an entity does not make the copy a member of the
        // source's groups. An id whose class is unknown is kept.
        const KoRxClass* kind = id.objectClass();
        if (!kind || !kind->isDerivedFrom(KoDbGroup::desc()))
            theirs.push_back(id);
    }
    kodb::replacePersistentReactors(own, persistentReactorsOf(own), theirs);
}

Tarn::ErrorStatus KoDbPolygonMesh::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbPolygonMesh::cast(other);
    if (!source)
        return Tarn::eInvalidInput;
    (void)setPropertiesFrom(source, false);
    KoDbImpPolygonMesh* p = meshImp();
    const KoDbImpPolygonMesh* s = source->meshImp();
    (void)setPolyMeshType(source->polyMeshType());
    (void)(source->isMClosed() ? makeMClosed() : makeMOpen());
    (void)(source->isNClosed() ? makeNClosed() : makeNOpen());
    (void)setPolyMeshType(source->polyMeshType());
    // Written straight to the fields: setMSize and setNSize would clear the fitted flag for a size
    // below 3 and undo the state just taken from the source.
    p->mSize = s->mSize;
    p->nSize = s->nSize;
    p->mDensity = s->mDensity;
    p->nDensity = s->nDensity;
    (void)setXData(nullptr);
    if (const resbufPointer data(source->xData()); data.get())
        (void)setXData(data.get());
    kodb::meshes::copyPersistentReactors(*this, *source);
    // The copies go through appendVertex, which handles both a mesh with an object id and one
    // without. The type and densities are already in place, so the copied fit vertices need no new
    // computation.
    return kodb::polylines::copyVertices<KoDbPolygonMeshVertex>(
        *p, *s, [&](KoDbPolygonMeshVertex* vertex) { return appendVertex(vertex); });
}

KODB_COMPLEX_PROPERTY_SETTERS(KoDbPolygonMesh)
