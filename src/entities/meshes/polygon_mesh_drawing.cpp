// What a polygon mesh shows and how the host edits it: drawing, extents, grips, snaps, intersection,
// transformation and explosion, all on the grid it shows.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>

#include "database/entities/exploded_pieces.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <vector>

namespace kodb::meshes {

// Joins each point to the one a row before it and the one a column before it, so an edge comes up
// when its later end is reached and a list shorter than the grid is walked as far as it goes. A
// full open 3 × 4 grid gives 8 + 9 = 17 edges; closing N adds 3 and closing M adds 4. The first
// status other than eOk ends the walk, which lets snaps and intersections stop early.
Tarn::ErrorStatus ShownGrid::eachEdge(const EdgeVisitor& visit) const
{
    if (rows < 1 || columns < 1)
        return Tarn::eOk;
    const auto at = [&](std::size_t i, std::size_t j) -> const KoGePoint3d& {
        return points[i * static_cast<std::size_t>(columns) + j];
    };
    const std::size_t count = points.size();
    const std::size_t width = static_cast<std::size_t>(columns);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = k / width;
        const std::size_t j = k % width;
        if (i > 0)
            if (const Tarn::ErrorStatus status = visit(points[k], at(i - 1, j)); status != Tarn::eOk)
                return status;
        if (j > 0)
            if (const Tarn::ErrorStatus status = visit(points[k], at(i, j - 1)); status != Tarn::eOk)
                return status;
        const bool rowEnds = j + 1 == width;
        if (rowEnds && closedN && width > 1)
            if (const Tarn::ErrorStatus status = visit(points[k], at(i, 0)); status != Tarn::eOk)
                return status;
    }
    // The wrap of the last row to the first, when the grid holds a whole last row.
    if (closedM && isFull() && rows > 1)
        for (std::size_t j = 0; j < width; ++j)
            if (const Tarn::ErrorStatus status = visit(at(static_cast<std::size_t>(rows) - 1, j), at(0, j));
                status != Tarn::eOk)
                return status;
    return Tarn::eOk;
}

// Compares the points from index from onward and leaves those before it alone, since they were in
// the caller's list already. The earliest of equal points stays. Going backward means that a
// removal shifts no index still to be visited. With from = 2, the list A B A C C becomes A B A C:
// the second A is kept, because the first lies before from.
void removeDuplicates(KoGePoint3dArray& points, int from)
{
    for (int i = points.length() - 1; i > from; --i)
        for (int j = from; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                points.removeAt(i);
                break;
            }
}

} // namespace kodb::meshes

// The vertices are gathered as the list holds them and never beyond rows × columns, so that sizes that a file or
// a setter gave without check allocate nothing of their own.
Tarn::ErrorStatus KoDbImpPolygonMesh::shownGrid(kodb::meshes::ShownGrid& grid, const KoDbDatabase* database) const
{
    // The frame is the control grid of a fitted mesh, which takes the place of the surface when
    // the database asks for it. Without a database there is no frame.
    const bool frame = fitted() && database && database->splframe();
    // A 4 × 5 mesh fitted to 7 × 9 points yields a 7 × 9 grid, or 4 × 5 when the frame is shown.
    grid.rows = fitted() && !frame ? mDensity : mSize;
    grid.columns = fitted() && !frame ? nDensity : nSize;
    grid.closedM = (flags & kClosedM) != 0;
    grid.closedN = (flags & kClosedN) != 0;
    grid.points.clear();
    grid.ids.clear();
    grid.held.clear();
    if (grid.rows < 1 || grid.columns < 1)
        return Tarn::eOk;
    const std::int64_t capacity = static_cast<std::int64_t>(grid.rows) * grid.columns;
    return kodb::polylines::forEachVertex(*this, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        const auto* vertex = KoDbPolygonMeshVertex::cast(&entity);
        if (!vertex)
            return true;
        // The list of a fitted mesh holds both grids. The frame takes the control vertices;
        // otherwise they are skipped, which leaves the fit vertices of a fitted mesh or the simple
        // ones of a plain mesh.
        const bool control = vertex->vertexType() == KoDb::k3dControlVertex;
        if (control != frame)
            return true;
        grid.points.push_back(vertex->position());
        // The three lists stay parallel, so index k means the same vertex in points, ids and held.
        // The pointer is kept for a vertex with a null id, which cannot be opened by id later.
        grid.ids.push_back(id);
        grid.held.push_back(id.isNull() ? &entity : nullptr);
        // False ends the walk as soon as the grid is full; vertices beyond that are ignored.
        return static_cast<std::int64_t>(grid.points.size()) < capacity;
    });
}

// Draws the cell outlines with selection markers first, then the whole grid as one mesh primitive.
// A missing database or an incomplete grid draws nothing and still returns true.
bool KoDbPolygonMesh::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpPolygonMesh* p = meshImp();
    // The drawing's settings come from the context's database before the mesh's own or the host's working one.
    const KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = p->settingsDatabase();
    if (!database)
        return true;
    kodb::meshes::ShownGrid grid;
    if (p->shownGrid(grid, database) != Tarn::eOk || !grid.isFull())
        return true;
    // The closed directions repeat their first row and column.
    const std::size_t rows = static_cast<std::size_t>(grid.rows) + (grid.closedM ? 1 : 0);
    // A 3 × 4 grid closed both ways becomes 4 × 5 points. The remainders below send row 3 back to
    // row 0 and column 4 back to column 0.
    const std::size_t columns = static_cast<std::size_t>(grid.columns) + (grid.closedN ? 1 : 0);
    std::vector<KoGePoint3d> points;
    std::vector<KoDbObjectId> ids;
    points.reserve(rows * columns);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t source = i % static_cast<std::size_t>(grid.rows);
        for (std::size_t j = 0; j < columns; ++j) {
            const std::size_t k = source * static_cast<std::size_t>(grid.columns) + j % grid.columns;
            points.push_back(grid.points[k]);
            ids.push_back(grid.ids[k]);
        }
    }
    const KoGiRegenType regen = draw->regenType();
    bool outlines = false;
    // Traits apply to the geometry drawn after them, so the fill type is chosen first. Explosion
    // and proxy saving get the mesh primitive without the cell outlines.
    if (regen == kKoGiStandardDisplay) {
        draw->subEntityTraits().setFillType(kKoGiFillNever);
        outlines = true;
    } else if (regen == kKoGiHideOrShadeCommand || regen == kKoGiRenderCommand) {
        draw->subEntityTraits().setFillType(kKoGiFillAlways);
        outlines = true;
    } else if (regen == kKoGiForExplode || regen == kKoGiSaveWorldDrawForProxy) {
        draw->subEntityTraits().setFillType(kKoGiFillNever);
    }
    draw->subEntityTraits().setLineType(database->continuousLinetype());
    const auto at = [&](std::size_t i, std::size_t j) { return points[i * columns + j]; };
    // The markers are made from vertex ids, so a mesh without an object id gets no outlines.
    if (outlines && objectId()) {
        draw->subEntityTraits().setSelectionGeom(true);
        for (std::size_t i = 0; i + 1 < rows; ++i)
            for (std::size_t j = 0; j + 1 < columns; ++j) {
                // A cell is marked with the id of the vertex at its first corner, (i, j).
                draw->subEntityTraits().setSelectionMarker(
                    reinterpret_cast<std::intptr_t>(ids[i * columns + j].stub()));
                std::vector<KoGePoint3d> edge;
                // A cell leaves out the sides that earlier cells have drawn. The first cell draws
                // four sides, the others in the first row or column three, and the rest two. For 3
                // × 3 points that makes 4 + 3 + 3 + 2 = 12, the number of distinct sides.
                if (i == 0 && j == 0)
                    edge = {at(0, 0), at(0, 1), at(1, 1), at(1, 0), at(0, 0)};
                else if (i == 0)
                    edge = {at(0, j), at(0, j + 1), at(1, j + 1), at(1, j)};
                else if (j == 0)
                    edge = {at(i, 1), at(i + 1, 1), at(i + 1, 0), at(i, 0)};
                else
                    edge = {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
                (void)draw->geometry().polyline(static_cast<std::uint32_t>(edge.size()), edge.data(), nullptr, -1);
            }
        // Reset before the mesh primitive, so that it does not carry the marker of the last cell.
        draw->subEntityTraits().setSelectionMarker(0);
        draw->subEntityTraits().setSelectionGeom(false);
    }
    (void)draw->geometry().mesh(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns), points.data());
    return true;
}

// Takes in control and fit vertices alike, whichever grid is shown, so the box can be larger than
// the visible surface. The caller's extents are written after a complete walk that found a vertex;
// a mesh without vertices leaves them unchanged and returns eOk.
Tarn::ErrorStatus KoDbPolygonMesh::getGeomExtents(KoDbExtents& extents) const
{
    KoDbExtents box;
    bool any = false;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*meshImp(), KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            if (const auto* vertex = KoDbPolygonMeshVertex::cast(&entity)) {
                box.addPoint(vertex->position());
                any = true;
            }
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (any)
        extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolygonMesh::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                 KoArray<std::int32_t>&) const
{
    kodb::meshes::ShownGrid grid;
    if (const Tarn::ErrorStatus status = meshImp()->shownGrid(grid, meshImp()->settingsDatabase()); status != Tarn::eOk)
        return status;
    // The grips follow grid order, so grip k is point k of the shown grid; moveGripPointsAt relies
    // on this numbering.
    kodb::WholeAppend grips(points);
    grips.addAll(grid.points);
    return grips.status();
}

Tarn::ErrorStatus KoDbPolygonMesh::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Stretch points are the grips under another name; the two extra lists are needed for the call
    // and dropped.
    return getGripPoints(points, modes, ids);
}

// The indices are matched from the last while the grid is counted upward.
Tarn::ErrorStatus KoDbPolygonMesh::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpPolygonMesh* p = meshImp();
    kodb::meshes::ShownGrid grid;
    if (const Tarn::ErrorStatus status = p->shownGrid(grid, p->settingsDatabase()); status != Tarn::eOk)
        return status;
    // The indices have to come in descending order. For {5, 2} the loop meets 2 at k = 2, steps
    // back to 5 and meets it at k = 5. An index that is smaller than one already matched is passed
    // over, as k does not go back.
    int wanted = indices.length() - 1;
    for (std::size_t k = 0; k < grid.points.size() && wanted >= 0; ++k) {
        if (static_cast<std::int64_t>(k) != indices[wanted])
            continue;
        // The vertex is reached by its id or by its held pointer, whichever shownGrid recorded for
        // it.
        kodb::polylines::WritableVertex<KoDbPolygonMeshVertex> vertex(
            kodb::polylines::Entry{grid.ids[k], grid.held[k], false}, false);
        if (!vertex.get())
            return vertex.status();
        vertex->pointImp()->setPosition(vertex->position() + offset);
        --wanted;
    }
    // The refit uses the type and densities of the current settings. It has to follow the loop,
    // because it removes the fit vertices that the ids and pointers in grid may refer to.
    if (p->fitted())
        (void)surfaceFit();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolygonMesh::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // Stretch indices are expected in ascending order and are turned round for moveGripPointsAt:
    // {2, 5} becomes {5, 2}.
    KoArray<std::int32_t> reversed;
    for (int i = indices.length() - 1; i >= 0; --i)
        reversed.append(indices[i]);
    return moveGripPointsAt(reversed, offset);
}

namespace kodb::meshes {

// Adds the snap points of one edge for the requested mode; getOsnapPoints calls it for the edges
// of the grid in turn. An edge whose ends coincide gives its single point for the end mode and
// nothing for the others. Modes not listed add nothing and return eOk.
Tarn::ErrorStatus snapEdge(std::int32_t mode, const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& pick,
                           const KoGePoint3d& last, const KoGeVector3d& view, KoGePoint3dArray& out, int first,
                           bool& haveNearest)
{
    const bool distinct = !a.isEqualTo(b);
    // append answers a negative index when the list cannot grow, and this turns that into a status
    // which stops the walk over the edges.
    const auto room = [](bool took) { return took ? Tarn::eOk : Tarn::eOutOfMemory; };
    switch (mode) {
    case KoDb::kOsModeEnd: return room(out.append(a) >= 0 && (!distinct || out.append(b) >= 0));
    case KoDb::kOsModeMid: return room(!distinct || out.append(a + (b - a) / 2.0) >= 0);
    case KoDb::kOsModePerp: {
        if (!distinct)
            return Tarn::eOk;
        const KoGeVector3d d = b - a;
        // The foot of the perpendicular from the last point lies on the line through the edge and
        // may fall outside it. From (0,0,0) to (10,0,0), a last point at (4,3,0) gives 40 / 100 =
        // 0.4 and the foot (4,0,0); one at (14,3,0) gives (14,0,0). The division needs an edge of
        // some length, hence the test above.
        return room(out.append(a + d * ((last - a).dotProduct(d) / d.lengthSqrd())) >= 0);
    }
    case KoDb::kOsModeNear: {
        if (!distinct || view.isZeroLength())
            return Tarn::eOk;
        // The segment's point nearest the line of sight through the pick point.
        const KoGeVector3d u = view.normal();
        const KoGeVector3d d = b - a;
        // Taking out the part along the view direction leaves what is seen on screen, so depth
        // does not affect which point counts as nearest.
        const KoGeVector3d dPerp = d - u * d.dotProduct(u);
        const KoGeVector3d w = pick - a;
        const KoGeVector3d wPerp = w - u * w.dotProduct(u);
        // The clamp keeps the point on the edge. An edge seen end on has no length across the
        // view, and s = 0 then picks a and avoids a division by zero. For an edge from (0,0,0) to
        // (10,0,0), a view along Z and a pick at (4,3,7), s is 40 / 100 and the candidate is
        // (4,0,0).
        const double s =
            dPerp.lengthSqrd() > 0.0 ? std::clamp(wPerp.dotProduct(dPerp) / dPerp.lengthSqrd(), 0.0, 1.0) : 0.0;
        const KoGePoint3d candidate = a + d * s;
        // The distance from the line of sight through the pick point, not from the pick point
        // itself; in the example above it is 3, whatever the pick's Z.
        auto seen = [&](const KoGePoint3d& p) {
            const KoGeVector3d v = p - pick;
            return (v - u * v.dotProduct(u)).length();
        };
        // The whole walk yields one nearest point. The first candidate is appended, and later ones
        // overwrite that last entry when they lie closer to the line of sight; on a tie the
        // earlier one stays. haveNearest carries this from edge to edge, so the caller must start
        // it as false.
        if (!haveNearest) {
            if (out.append(candidate) < 0)
                return Tarn::eOutOfMemory;
            haveNearest = true;
        } else if (out.length() > first && seen(out[out.length() - 1]) > seen(candidate)) {
            out[out.length() - 1] = candidate;
        }
        return Tarn::eOk;
    }
    default: return Tarn::eOk;
    }
}

Tarn::ErrorStatus finishSnaps(KoGePoint3dArray& out, int first, Tarn::ErrorStatus walked)
{
    // A snap that finds no room fails the request with the list as it came.
    if (walked != Tarn::eOk) {
        // Cuts off the points added during this request and keeps those that other entities had
        // put there before.
        out.setLogicalLength(first);
        return walked;
    }
    // Neighbouring edges share their end points, so the end mode meets an inner grid point four
    // times.
    removeDuplicates(out, first);
    return Tarn::eOk;
}

} // namespace kodb::meshes

Tarn::ErrorStatus KoDbPolygonMesh::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                                  const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                                  KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    kodb::meshes::ShownGrid grid;
    if (const Tarn::ErrorStatus status = meshImp()->shownGrid(grid, meshImp()->settingsDatabase()); status != Tarn::eOk)
        return status;
    // For a transform from world to view coordinates, the third row is the world direction along
    // which depth is measured, which is what snapEdge needs as the line of sight.
    const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    // Marks where this mesh's snaps begin; both the trimming and the duplicate check stay behind
    // it.
    const int first = snapPoints.length();
    bool haveNearest = false;
    const Tarn::ErrorStatus walked = grid.eachEdge([&](const KoGePoint3d& a, const KoGePoint3d& b) {
        return kodb::meshes::snapEdge(osnapMode, a, b, pickPoint, lastPoint, view, snapPoints, first, haveNearest);
    });
    return kodb::meshes::finishSnaps(snapPoints, first, walked);
}

namespace {

// Lets a temporary line stand in for each grid edge and leaves the intersecting to the line's own
// method. A null plane selects the overload without projection, so both public methods share this
// path.
Tarn::ErrorStatus intersectGrid(const KoDbPolygonMesh& mesh, const KoDbEntity* other, KoDb::Intersect type,
                                const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eNullEntityPointer;
    kodb::meshes::ShownGrid grid;
    if (const Tarn::ErrorStatus status = mesh.meshImp()->shownGrid(grid, mesh.meshImp()->settingsDatabase());
        status != Tarn::eOk)
        return status;
    const int first = points.length();
    const Tarn::ErrorStatus status = grid.eachEdge([&](const KoGePoint3d& a, const KoGePoint3d& b) {
        // The line lives on the stack and is never added to a database. Its own marker is passed
        // as -1, while the other entity's marker goes through unchanged.
        KoDbLine edge(a, b);
        return plane ? edge.intersectWith(other, type, *plane, points, -1, otherMarker)
                     : edge.intersectWith(other, type, points, -1, otherMarker);
    });
    if (status != Tarn::eOk)
        return status;
    // A crossing at a grid point is found once for each edge that meets there, so repeats among
    // the new points are removed.
    kodb::meshes::removeDuplicates(points, first);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbPolygonMesh::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                 KoGePoint3dArray& points, std::int64_t, std::int64_t otherMarker) const
{
    return intersectGrid(*this, other, type, nullptr, points, otherMarker);
}

Tarn::ErrorStatus KoDbPolygonMesh::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                 const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                 std::int64_t, std::int64_t otherMarker) const
{
    return intersectGrid(*this, other, type, &projectionPlane, points, otherMarker);
}

// A mirroring reverses every row of each kind's grid so that the faces keep their side.
Tarn::ErrorStatus KoDbPolygonMesh::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpPolygonMesh* p = meshImp();
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*p, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            // The status is kept outside the lambda, whose false merely ends the walk.
            failure = entity.transformBy(transform);
            return failure == Tarn::eOk;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    // A negative determinant means a mirroring, which turns the corner order of each face round.
    // Reversing the points within the rows turns it back: a row a b c becomes c b a.
    if (transform.det() < 0.0) {
        // Simple, control and fit vertices share one list but form separate grids with their own
        // widths. The positions are sorted by kind so that each grid can be reversed on its own.
        std::vector<KoGePoint3d> kinds[3];
        (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            if (const auto* vertex = KoDbPolygonMeshVertex::cast(&entity))
                kinds[vertex->vertexType() % 3].push_back(vertex->position());
            return true;
        });
        const std::int64_t sizes[3] = {static_cast<std::int64_t>(p->mSize) * p->nSize,
                                       static_cast<std::int64_t>(p->mSize) * p->nSize,
                                       static_cast<std::int64_t>(p->mDensity) * p->nDensity};
        const int widths[3] = {p->nSize, p->nSize, p->nDensity};
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<KoGePoint3d>& list = kinds[kind];
            // A grid whose count does not match its sizes has no reliable rows, so it keeps its
            // order, and the last walk writes the same positions back.
            if (widths[kind] < 1 || static_cast<std::int64_t>(list.size()) != sizes[kind])
                continue;
            const std::size_t width = static_cast<std::size_t>(widths[kind]);
            for (std::size_t row = 0; row < list.size() / width; ++row)
                std::reverse(list.begin() + static_cast<std::ptrdiff_t>(row * width),
                             list.begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
        }
        // One counter per kind gives each vertex the next position of its own grid. This works
        // because the walk meets the vertices in the same order as the one that collected them.
        // Positions move between vertices, while the vertices stay where they are in the list.
        std::size_t next[3] = {0, 0, 0};
        (void)kodb::polylines::forEachVertex(*p, KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            if (auto* vertex = KoDbPolygonMeshVertex::cast(&entity)) {
                const int kind = vertex->vertexType() % 3;
                vertex->pointImp()->setPosition(kinds[kind][next[kind]++]);
            }
            return true;
        });
    }
    // The extended data follows once the vertices are transformed, and its status becomes the
    // result.
    return xDataTransformBy(transform);
}

// A 3D face per cell of the shown grid, row by row, then the wraps of the closed directions.
Tarn::ErrorStatus KoDbPolygonMesh::explode(KoArray<KoDbEntity*>& pieces) const
{
    kodb::meshes::ShownGrid grid;
    if (const Tarn::ErrorStatus status = meshImp()->shownGrid(grid, meshImp()->settingsDatabase()); status != Tarn::eOk)
        return status;
    // The width divides below, so an empty grid ends here with no pieces.
    if (grid.rows < 1 || grid.columns < 1)
        return Tarn::eOk;
    const std::size_t width = static_cast<std::size_t>(grid.columns);
    const std::size_t count = grid.points.size();
    const auto at = [&](std::size_t i, std::size_t j) { return grid.points[i * width + j]; };
    // A face the list has no room for makes the explode answer eOutOfMemory; the faces after it are not made.
    bool room = true;
    // Takes the corners in order round the cell, so that neighbouring faces run the same way. The
    // new face gets the mesh's own properties.
    auto face = [&](const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, const KoGePoint3d& d) {
        if (!room)
            return;
        auto* made = new KoDbFace(a, b, c, d);
        (void)made->setPropertiesFrom(this, true);
        room = kodb::appendPiece(pieces, made);
    };
    // A cell is made when its last corner is reached, so an incomplete grid yields the cells whose
    // corners are present. A full open 3 × 4 grid gives 2 × 3 = 6 faces.
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = k / width;
        const std::size_t j = k % width;
        if (i >= 1 && j >= 1)
            face(at(i - 1, j - 1), at(i - 1, j), at(i, j), at(i, j - 1));
        // Joins the last column to the first between rows i - 1 and i. In the 3 × 4 example
        // closing N adds 2 faces.
        if (i >= 1 && j + 1 == width && grid.closedN && width > 1)
            face(at(i - 1, width - 1), at(i - 1, 0), at(i, 0), at(i, width - 1));
    }
    // The wrap along M needs the whole last row, hence the test for a full grid. It adds 3 faces
    // to the example.
    if (grid.closedM && grid.isFull() && grid.rows > 1) {
        const std::size_t last = static_cast<std::size_t>(grid.rows) - 1;
        for (std::size_t j = 0; j + 1 < width; ++j)
            face(at(last, j), at(last, j + 1), at(0, j + 1), at(0, j));
        // The corner cell lies in both wraps, so neither loop makes it. With it the 3 × 4 grid
        // closed both ways comes to 6 + 2 + 3 + 1 = 12 faces, one per point.
        if (grid.closedN && width > 1)
            face(at(last, width - 1), at(last, 0), at(0, 0), at(0, width - 1));
    }
    return room ? Tarn::eOk : Tarn::eOutOfMemory;
}

Tarn::ErrorStatus KoDbPolygonMesh::getSubentPathsAtGsMarker(KoDb::SubentType, std::int64_t, const KoGePoint3d&,
                                                            const KoGeMatrix3d&, std::int32_t& pathCount,
                                                            KoDbFullSubentPath*& paths, std::int32_t,
                                                            const KoDbObjectId*) const
{
    // Cleared even though the call is refused, so the caller finds no paths to read or release.
    pathCount = 0;
    paths = nullptr;
    return Tarn::eWrongSubentityType;
}

Tarn::ErrorStatus KoDbPolygonMesh::getGsMarkersAtSubentPath(const KoDbFullSubentPath&, KoArray<std::int64_t>&) const
{
    return Tarn::eWrongSubentityType;
}
