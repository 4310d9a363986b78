// The polyface mesh: its vertices and faces, what it draws, its edits and its records.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/shell_data.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "blocks/records/entity_lists/complex_header.h"
#include "blocks/records/entity_lists/space.h"
#include "database/entities/exploded_pieces.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/curves/curve/messages.h"
#include "entities/meshes/mesh_vertices_imp.h"
#include "entities/meshes/messages.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/complex_properties.h"
#include "entities/polylines/old_style/header_groups.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbPolyFaceMesh, KoDbEntity, .drawingVersion = KoDb::kZsfR12, .ztxName = u"POLYLINE",
                         .appName = u"Plexibase Classes")

/// The fields of a polyface mesh after the complex header's.
class KoDbImpPolyFaceMesh : public KoDbImpComplexHeader
{
public:
    // The implementation object keeps the public mesh both as its owner and as the owner of the
    // list, so mesh() can cast publicEntity() back to the mesh type without a check.
    explicit KoDbImpPolyFaceMesh(KoDbPolyFaceMesh* mesh) : KoDbImpComplexHeader(mesh), mList(mesh) {}
    // Vertices and faces appended while the mesh was outside a database are held by pointer and
    // belong to the mesh, so they are deleted here. It has to happen in this destructor, while
    // mList still exists; by the time the base destructor runs the list is gone.
    ~KoDbImpPolyFaceMesh() override { deleteHeldSubEntities(mList); }

    KoDbPolyFaceMesh* mesh() const { return static_cast<KoDbPolyFaceMesh*>(publicEntity()); }
    KoDbSpace& subEntities() override { return mList; }
    // Decides what may enter the list: a mesh vertex, a face record, or a class derived from
    // either. A null object is refused.
    bool isValidSubEntity(const KoDbObject* object) const override
    {
        return object && (object->isKindOf(KoDbPolyFaceMeshVertex::desc()) || object->isKindOf(KoDbFaceRecord::desc()));
    }

    // The counts are stored, not worked out on demand, so each operation that changes the list has
    // to keep them in step. numVertices is the highest vertex number a new face record may use,
    // and a numFaces above zero closes the list to further appended vertices.
    std::int16_t numVertices = 0;
    std::int16_t numFaces = 0;

private:
    KoDbPolylineSpace mList;
};

namespace {

// The flags value this class puts out, both in the exchange record and in the old record.
constexpr std::int16_t kPolyFaceFlags = 64;

// A face as the operations see it: its corners' positions, which edges show, and what it draws with.
struct Face
{
    // corners, vertices and visible run in parallel, one entry per corner. Entry k of visible
    // speaks of the edge from corner k to the next corner, with the last edge closing the ring.
    // The numbers in vertices keep the record's counting from 1, without the sign.
    std::vector<KoGePoint3d> corners;
    std::vector<int> vertices;
    std::vector<bool> visible;
    std::uint16_t color = 256;
    KoDbObjectId layer;
    KoDbObjectId id;
    KoDbEntity* held = nullptr;
};

// The list in order: the vertices' positions, and the faces whose numbers name vertices the mesh has. A face
// that names one it does not have is passed over; another class in the list is noted.
struct Contents
{
    // Position i belongs to vertex number i + 1, in list order. faceRecords counts each face
    // record met, including those passed over, so it can be larger than the size of faces.
    std::vector<KoGePoint3d> positions;
    std::vector<Face> faces;
    int faceRecords = 0;
    bool foreign = false;
};

// Gathers the list in one walk. A face is resolved against the vertices met before it, which is
// enough because vertices stand ahead of the faces. The drawing, extents, snap, intersection and
// explode code all start from this result, so they agree on which faces count.
Tarn::ErrorStatus contentsOf(const KoDbImpPolyFaceMesh& mesh, Contents& contents)
{
    return kodb::polylines::forEachVertex(mesh, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        if (const auto* vertex = KoDbPolyFaceMeshVertex::cast(&entity)) {
            contents.positions.push_back(vertex->position());
            return true;
        }
        const auto* record = KoDbFaceRecord::cast(&entity);
        if (!record) {
            contents.foreign = true;
            return true;
        }
        ++contents.faceRecords;
        const KoDbImpFaceRecord* f = record->faceImp();
        Face face;
        face.color = record->colorIndex();
        face.layer = record->layerId();
        // An entry outside a database has a null id and can be reached only by its pointer; one in
        // a database is known by its id, as the pointer is good only during the walk.
        face.id = id;
        face.held = id.isNull() ? &entity : nullptr;
        bool named = true;
        for (int k = 0; k < f->cornerCount(); ++k) {
            // A record's number carries two things: its size names the vertex, counted from 1, and
            // a negative sign hides the edge that starts there. With four vertices, -3 means the
            // third position with a hidden edge, while 5 names nothing and the whole face is left
            // out.
            const int number = std::abs(static_cast<int>(f->numbers[static_cast<std::size_t>(k)]));
            if (number < 1 || number > static_cast<int>(contents.positions.size())) {
                named = false;
                break;
            }
            face.vertices.push_back(number);
            face.corners.push_back(contents.positions[static_cast<std::size_t>(number - 1)]);
            face.visible.push_back(f->numbers[static_cast<std::size_t>(k)] > 0);
        }
        if (named)
            contents.faces.push_back(std::move(face));
        return true;
    });
}

// The mesh's own database comes first. A mesh not yet in one falls back on the host's working
// database, and the result is null when there is no host or it has none open, so callers must test
// it.
KoDbDatabase* sourceDatabase(const KoDbEntity& entity)
{
    if (KoDbDatabase* database = entity.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The edges of a face for snaps and intersection: every edge, visible or not; one corner gives a point.
template <typename Visit>
Tarn::ErrorStatus eachFaceEdge(const Face& face, Visit visit)
{
    const std::size_t n = face.corners.size();
    if (n == 1)
        return visit(face.corners[0], face.corners[0]);
    if (n == 2)
        return visit(face.corners[0], face.corners[1]);
    // Visits corner pairs round the ring: for three corners 0-1, 1-2 and 2-0, the remainder
    // bringing the last edge back to the start. A face without corners visits nothing and answers
    // eOk. The first status other than eOk ends the visit and is returned.
    for (std::size_t k = 0; k < n && n >= 3; ++k)
        if (const Tarn::ErrorStatus status = visit(face.corners[k], face.corners[(k + 1) % n]); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

} // namespace

KoDbPolyFaceMesh::KoDbPolyFaceMesh() : KoDbEntity(new KoDbImpPolyFaceMesh(this)) {}
KoDbPolyFaceMesh::~KoDbPolyFaceMesh() = default;

KoDbImpPolyFaceMesh* KoDbPolyFaceMesh::meshImp() const
{
    // The cast needs no check because the constructor hands the base class a KoDbImpPolyFaceMesh.
    return static_cast<KoDbImpPolyFaceMesh*>(imp());
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x622F6193, 0xE4DD, 0x46E6, {0xBC, 0x66, 0x2E, 0xD8, 0x8E, 0x9F, 0xD2, 0x8D}};
    return Tarn::eOk;
}

std::int16_t KoDbPolyFaceMesh::numVertices() const
{
    return meshImp()->numVertices;
}

std::int16_t KoDbPolyFaceMesh::numFaces() const
{
    return meshImp()->numFaces;
}

// For a mesh that is already in a database. On success the vertex stays open and the caller closes
// it using the pointer or the returned id; on failure the id is null when the refusal comes from
// the checks here.
Tarn::ErrorStatus KoDbPolyFaceMesh::appendVertex(KoDbObjectId& vertexId, KoDbPolyFaceMeshVertex* vertex)
{
    vertexId.setNull();
    assertWriteEnabled(0, 1);
    if (!objectId())
        return Tarn::eNoDatabase;
    // Faces name vertices by their place in the list and are resolved against those that come
    // before them. A vertex added behind a face would break that order, so it is refused once
    // there is a face.
    if (meshImp()->numFaces > 0)
        return Tarn::eVertexAfterFace;
    const Tarn::ErrorStatus status = meshImp()->appendSubEntity(vertexId, vertex);
    if (status == Tarn::eOk)
        ++meshImp()->numVertices;
    return status;
}

// Works both inside and outside a database. Inside, the vertex is closed after appending, so the
// caller must not go on using the pointer as an open object. Outside, the mesh's list takes the
// pointer and deletes it with the mesh. After a failure the vertex is still the caller's.
Tarn::ErrorStatus KoDbPolyFaceMesh::appendVertex(KoDbPolyFaceMeshVertex* vertex)
{
    if (!vertex)
        return Tarn::eNullEntityPointer;
    KoDbObjectId id;
    if (objectId()) {
        // This overload does its own write check, order check and counting, so they are not
        // repeated on this path; the lines below serve only a mesh outside a database.
        const Tarn::ErrorStatus status = appendVertex(id, vertex);
        if (status == Tarn::eOk && vertex->close() != Tarn::eOk)
            KODB_FATAL(u"an appended mesh vertex could not be closed");
        return status;
    }
    assertWriteEnabled(0, 1);
    if (meshImp()->numFaces > 0)
        return Tarn::eVertexAfterFace;
    const Tarn::ErrorStatus status = meshImp()->appendSubEntity(id, vertex);
    if (status == Tarn::eOk)
        ++meshImp()->numVertices;
    return status;
}

namespace {

// Checks a face record before it joins the list. With 8 vertices, 8 and -8 pass and 9 is refused.
// The first zero ends the corners, so what follows it is not looked at, and a record that starts
// with zero passes as a face without corners.
Tarn::ErrorStatus checkNumbers(const KoDbFaceRecord* face, std::int16_t vertices)
{
    if (!face)
        return Tarn::eNullEntityPointer;
    for (const std::int16_t number : face->faceImp()->numbers) {
        if (std::abs(static_cast<int>(number)) > vertices)
            return Tarn::eInvalidMeshVertexIndex;
        if (number == 0)
            break;
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbPolyFaceMesh::appendFaceRecord(KoDbObjectId& faceId, KoDbFaceRecord* face)
{
    faceId.setNull();
    assertWriteEnabled(0, 1);
    if (!objectId())
        return Tarn::eNoDatabase;
    // The check uses the stored vertex count, not the list itself, so vertices have to be appended
    // before the faces that name them.
    if (const Tarn::ErrorStatus checked = checkNumbers(face, meshImp()->numVertices); checked != Tarn::eOk)
        return checked;
    const Tarn::ErrorStatus status = meshImp()->appendSubEntity(faceId, face);
    if (status == Tarn::eOk)
        ++meshImp()->numFaces;
    return status;
}

// The counterpart of the one-argument appendVertex: in a database the record is closed on success,
// outside one the mesh's list keeps it. More faces may follow at any time, since only vertices are
// bound by the order rule.
Tarn::ErrorStatus KoDbPolyFaceMesh::appendFaceRecord(KoDbFaceRecord* face)
{
    if (!face)
        return Tarn::eNullEntityPointer;
    KoDbObjectId id;
    if (objectId()) {
        const Tarn::ErrorStatus status = appendFaceRecord(id, face);
        if (status == Tarn::eOk && face->close() != Tarn::eOk)
            KODB_FATAL(u"an appended face record could not be closed");
        return status;
    }
    assertWriteEnabled(0, 1);
    if (const Tarn::ErrorStatus checked = checkNumbers(face, meshImp()->numVertices); checked != Tarn::eOk)
        return checked;
    const Tarn::ErrorStatus status = meshImp()->appendSubEntity(id, face);
    if (status == Tarn::eOk)
        ++meshImp()->numFaces;
    return status;
}

Tarn::ErrorStatus KoDbPolyFaceMesh::openVertex(KoDbVertex*& vertex, KoDbObjectId vertexId, KoDb::OpenMode mode,
                                               bool openErased) const
{
    return kodb::openSubEntity(vertex, vertexId, mode, openErased);
}

KoDbObjectIterator* KoDbPolyFaceMesh::vertexIterator() const
{
    // The iterator is allocated here and passed to the caller, who has to delete it.
    return new KoDbObjectIterator(this);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode)
{
    return meshImp()->openSequenceEnd(sequenceEnd, mode);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getVertexPositions(KoGePoint3dArray& positions) const
{
    Contents contents;
    if (const Tarn::ErrorStatus status = contentsOf(*meshImp(), contents); status != Tarn::eOk)
        return status;
    // Positions are added behind whatever the caller's array already holds. If one cannot be
    // added, the array is cut back to its old length, so the caller gets either all the positions
    // or none.
    const int before = positions.length();
    for (const KoGePoint3d& point : contents.positions)
        if (positions.append(point) < 0) {
            positions.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

bool KoDbPolyFaceMesh::subWorldDraw(KoGiWorldDraw* draw)
{
    KoDbImpPolyFaceMesh* p = meshImp();
    // The drawing's settings come from the context's database before the mesh's own or the host's working one.
    const KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = sourceDatabase(*this);
    // Without a database there is no linetype and no frame setting to draw with, so nothing is
    // drawn. A list that cannot be walked ends the same way further down.
    if (!database)
        return true;
    draw->subEntityTraits().setLineType(database->continuousLinetype());
    Contents contents;
    if (contentsOf(*p, contents) != Tarn::eOk)
        return true;
    // With this setting on, hidden edges are shown as well: it overrides each face's own
    // visibility in the edge lines and in the shell.
    const bool frame = database->splframe();
    std::vector<std::int32_t> faceList;
    std::vector<std::uint16_t> faceColors;
    std::vector<KoDbObjectId> faceLayers;
    std::vector<std::uint16_t> edgeColors;
    std::vector<KoDbObjectId> edgeLayers;
    std::vector<std::uint8_t> edgeVisible;
    for (const Face& face : contents.faces) {
        const std::size_t n = face.corners.size();
        // A face whose first number hides its edge and that has no third corner is not drawn.
        if (n < 3 && !(n >= 1 && face.visible[0]))
            continue;
        // A face of one or two corners cannot be part of the shell, so its polyline is its whole
        // picture and takes the face's own color and layer. For a larger face the polylines serve
        // selection only, and the shell drawn at the end gives the visible picture.
        if (n < 3) {
            draw->subEntityTraits().setColor(face.color);
            draw->subEntityTraits().setLayer(face.layer);
        } else {
            draw->subEntityTraits().setSelectionGeom(true);
        }
        // The marker ties what is drawn next to its face record through the record's id. Faces
        // outside a database have no id and share marker 0.
        draw->subEntityTraits().setSelectionMarker(face.id.isNull() ? 0
                                                                    : reinterpret_cast<std::intptr_t>(face.id.stub()));
        std::vector<bool> shows(n);
        bool allShow = true;
        for (std::size_t k = 0; k < n; ++k) {
            shows[k] = frame || face.visible[k];
            allShow = allShow && shows[k];
        }
        if (!allShow) {
            for (std::size_t k = 0; k < n; ++k)
                if (shows[k]) {
                    const KoGePoint3d edge[2] = {face.corners[k], face.corners[(k + 1) % n]};
                    (void)draw->geometry().polyline(2, edge, nullptr, -1);
                }
        } else {
            (void)draw->geometry().polyline(static_cast<std::uint32_t>(n), face.corners.data(), nullptr, -1);
        }
        if (n < 3)
            continue;
        // Selection geometry has to be switched off again here, or the next small face and the
        // shell would be drawn as selection geometry too.
        draw->subEntityTraits().setSelectionGeom(false);
        faceColors.push_back(face.color);
        faceLayers.push_back(face.layer);
        // The shell takes a corner count followed by that many indices counted from 0, so a face
        // on vertices 1, 2 and 3 adds 3, 0, 1, 2. The edge arrays get one entry per corner in this
        // same order and the face arrays one entry per face; a face skipped in one must be skipped
        // in all.
        faceList.push_back(static_cast<std::int32_t>(n));
        for (std::size_t k = 0; k < n; ++k) {
            faceList.push_back(face.vertices[k] - 1);
            edgeVisible.push_back(shows[k] ? 1 : 0);
            edgeColors.push_back(face.color);
            edgeLayers.push_back(face.layer);
        }
    }
    // The stored counts follow what the list holds.
    p->numVertices = static_cast<std::int16_t>(contents.positions.size());
    // Face records passed over for a bad vertex number still count here, because they are still in
    // the list.
    p->numFaces = static_cast<std::int16_t>(contents.faceRecords);
    // The counts are brought up to date before this return, so a mesh with only one- and
    // two-corner faces, or with no faces, has them corrected as well.
    if (faceColors.empty())
        return true;
    // The edge and face data are given pointers into the vectors above, which must stay alive and
    // unchanged until the shell call is done.
    KoGiEdgeData edges;
    edges.setColors(edgeColors.data());
    edges.setLayers(edgeLayers.data());
    edges.setVisibility(edgeVisible.data());
    KoGiFaceData faces;
    faces.setColors(faceColors.data());
    faces.setLayers(faceLayers.data());
    const KoGiRegenType regen = draw->regenType();
    if (regen == kKoGiStandardDisplay || regen == kKoGiForExplode || regen == kKoGiSaveWorldDrawForProxy)
        draw->subEntityTraits().setFillType(kKoGiFillNever);
    else if (regen == kKoGiHideOrShadeCommand || regen == kKoGiRenderCommand)
        draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)draw->geometry().shell(static_cast<std::uint32_t>(contents.positions.size()), contents.positions.data(),
                                 static_cast<std::uint32_t>(faceList.size()), faceList.data(), &edges, &faces);
    return true;
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getGeomExtents(KoDbExtents& extents) const
{
    Contents contents;
    if (const Tarn::ErrorStatus status = contentsOf(*meshImp(), contents); status != Tarn::eOk)
        return status;
    // Without vertices there is no box to give: extents keeps what the caller had in it and the
    // answer is still eOk.
    if (contents.positions.empty())
        return Tarn::eOk;
    // The box covers each vertex in the list, whether or not a face uses it. It is built apart and
    // assigned at the end.
    KoDbExtents box;
    for (const KoGePoint3d& point : contents.positions)
        box.addPoint(point);
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                  KoArray<std::int32_t>&) const
{
    // Grip points are the vertex positions in list order. moveGripPointsAt counts its indices the
    // same way, so the two must keep to one order.
    return getVertexPositions(points);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getStretchPoints(KoGePoint3dArray& points) const
{
    return getVertexPositions(points);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    // Collects the vertices alone, so index k means the k-th vertex and face records do not shift
    // the numbering. The walk has the entries open only for reading, so the moving waits until it
    // is over and then opens the chosen vertices one at a time for writing.
    std::vector<kodb::polylines::Entry> vertices;
    (void)kodb::polylines::forEachVertex(*meshImp(), KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        if (KoDbPolyFaceMeshVertex::cast(&entity))
            vertices.push_back({id, id.isNull() ? &entity : nullptr, false});
        return true;
    });
    for (int k = 0; k < indices.length(); ++k) {
        const int index = indices[k];
        // Valid indices run from 0 to one less than the number of vertices; with three vertices, 3
        // is already refused. The test stands before the lookup because the indices come from the
        // caller.
        if (index < 0 || static_cast<std::size_t>(index) >= vertices.size())
            return Tarn::eInvalidInput;
        kodb::polylines::WritableVertex<KoDbPolyFaceMeshVertex> vertex(vertices[static_cast<std::size_t>(index)],
                                                                       false);
        // The wrapper holds no vertex when it could not be opened as a mesh vertex, and its status
        // then gives the reason.
        if (!vertex.get())
            return vertex.status();
        vertex->pointImp()->setPosition(vertex->position() + offset);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyFaceMesh::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                        const KoGeVector3d& offset)
{
    // Stretch points are the same positions in the same order as the grip points, so the indices
    // mean the same vertices.
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                                   const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                                   KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    Contents contents;
    if (const Tarn::ErrorStatus status = contentsOf(*meshImp(), contents); status != Tarn::eOk)
        return status;
    // An entry of another class in the list makes snapping fail instead of being ignored;
    // intersectWith and explode answer the same way.
    if (contents.foreign)
        return Tarn::eWrongSubentityType;
    // The third row of the view transform is the viewing direction in the drawing's coordinates;
    // an identity transform gives (0, 0, 1).
    const KoGeVector3d view(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
    // Marks where this call's points begin. The caller may pass points found earlier, and the
    // index lets the helpers tell them from the new ones.
    const int first = snapPoints.length();
    // Shared by the edges of all the faces, so that nearest-point candidates are weighed across
    // the whole mesh and not edge by edge.
    bool haveNearest = false;
    Tarn::ErrorStatus walked = Tarn::eOk;
    for (std::size_t i = 0; i < contents.faces.size() && walked == Tarn::eOk; ++i) {
        const Face& face = contents.faces[i];
        walked = eachFaceEdge(face, [&](const KoGePoint3d& a, const KoGePoint3d& b) {
            // A single corner gives its point for end point snaps only.
            if (a.isEqualTo(b) && face.corners.size() == 1 && osnapMode != KoDb::kOsModeEnd)
                return Tarn::eOk;
            return kodb::meshes::snapEdge(osnapMode, a, b, pickPoint, lastPoint, view, snapPoints, first, haveNearest);
        });
    }
    // The status of the walk goes through the finishing step too, so it runs whether the walk
    // ended early or not.
    return kodb::meshes::finishSnaps(snapPoints, first, walked);
}

namespace {

// Carries out both forms of intersectWith; a null plane stands for the form without projection.
// Each edge is tested as a line of its own and a one-corner face as a point, with hidden edges
// taking part like visible ones.
Tarn::ErrorStatus intersectFaces(const KoDbPolyFaceMesh& mesh, const KoDbEntity* other, KoDb::Intersect type,
                                 const KoGePlane* plane, KoGePoint3dArray& points, std::int64_t otherMarker)
{
    if (!other)
        return Tarn::eNullEntityPointer;
    Contents contents;
    if (const Tarn::ErrorStatus status = contentsOf(*mesh.meshImp(), contents); status != Tarn::eOk)
        return status;
    if (contents.foreign)
        return Tarn::eWrongSubentityType;
    const int first = points.length();
    for (const Face& face : contents.faces) {
        Tarn::ErrorStatus status = Tarn::eOk;
        if (face.corners.size() == 1) {
            status = kodb::polylines::intersectAsPoint(face.corners[0], other, plane, points);
        } else {
            status = eachFaceEdge(face, [&](const KoGePoint3d& a, const KoGePoint3d& b) {
                // A temporary line on the stack that never enters a database; it exists just to
                // borrow the line's intersection code.
                KoDbLine edge(a, b);
                return plane ? edge.intersectWith(other, type, *plane, points, -1, otherMarker)
                             : edge.intersectWith(other, type, points, -1, otherMarker);
            });
        }
        if (status != Tarn::eOk)
            return status;
    }
    // Neighboring faces share edges, so a crossing on a shared edge is found once for each face.
    // The repeats are removed from the points this call added, starting at first.
    kodb::meshes::removeDuplicates(points, first);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbPolyFaceMesh::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                  KoGePoint3dArray& points, std::int64_t,
                                                  std::int64_t otherMarker) const
{
    return intersectFaces(*this, other, type, nullptr, points, otherMarker);
}

Tarn::ErrorStatus KoDbPolyFaceMesh::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                                  const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                                  std::int64_t, std::int64_t otherMarker) const
{
    return intersectFaces(*this, other, type, &projectionPlane, points, otherMarker);
}

// A mirroring reverses each face's corners; each edge keeps the visibility of the edge between the same two
// vertices.
Tarn::ErrorStatus KoDbPolyFaceMesh::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // A negative determinant means the transform turns the space inside out, as a mirroring does.
    // Only then do face records change; for other transforms moving the vertices is enough, since
    // faces hold numbers and not positions.
    const bool mirror = transform.det() < 0.0;
    // The callback can tell the walk only to go on or to stop, so the reason for stopping is kept
    // here and looked at after the walk's own status.
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*meshImp(), KoDb::kForWrite, [&](KoDbEntity& entity, KoDbObjectId) {
            if (KoDbPolyFaceMeshVertex::cast(&entity)) {
                failure = entity.transformBy(transform);
                return failure == Tarn::eOk;
            }
            auto* face = KoDbFaceRecord::cast(&entity);
            if (face && mirror) {
                face->assertWriteEnabled();
                KoDbImpFaceRecord* f = face->faceImp();
                const int n = f->cornerCount();
                // A copy is needed because the numbers are rewritten in place and later corners
                // still read values that earlier ones have replaced.
                std::array<std::int16_t, 4> old = f->numbers;
                for (int k = 0; k < n; ++k) {
                    // New corner k is old corner n-1-k; its edge runs to old corner n-2-k, which is the old
                    // edge starting at that corner.
                    const int from = n - 1 - k;
                    // Numbers 1, -2, 3 hide the edge between vertices 2 and 3. For k = 0, from is
                    // 2 and edgeOwner is 1, whose number is negative, giving -3; k = 1 gives 2 and
                    // k = 2 gives 1. The result -3, 2, 1 still hides the edge between 3 and 2.
                    // Adding n before the remainder keeps the index from going negative when from
                    // is 0.
                    const int edgeOwner = (from - 1 + n) % n;
                    const int vertex = std::abs(static_cast<int>(old[static_cast<std::size_t>(from)]));
                    const bool visible = old[static_cast<std::size_t>(edgeOwner)] > 0;
                    f->numbers[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(visible ? vertex : -vertex);
                }
            }
            return true;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    // Extended data is transformed last, and only once the whole list has been gone through
    // without a failure.
    return xDataTransformBy(transform);
}

// Turns each face into an entity of its own: one corner gives a point, two a line, three or four a
// face. The mesh itself is not changed. Faces that name missing vertices never reach this loop, as
// contentsOf leaves them out.
Tarn::ErrorStatus KoDbPolyFaceMesh::explode(KoArray<KoDbEntity*>& pieces) const
{
    Contents contents;
    if (const Tarn::ErrorStatus status = contentsOf(*meshImp(), contents); status != Tarn::eOk)
        return status;
    if (contents.foreign)
        return Tarn::eWrongSubentityType;
    for (const Face& face : contents.faces) {
        const std::size_t n = face.corners.size();
        KoDbEntity* piece = nullptr;
        if (n == 1) {
            piece = new KoDbPoint(face.corners[0]);
        } else if (n == 2) {
            piece = new KoDbLine(face.corners[0], face.corners[1]);
        } else if (n >= 3) {
            // A triangle repeats its third corner; its fourth edge is its third.
            const KoGePoint3d& fourth = n == 4 ? face.corners[3] : face.corners[2];
            const bool e3 = n == 4 ? face.visible[3] : face.visible[2];
            piece = new KoDbFace(face.corners[0], face.corners[1], face.corners[2], fourth, face.visible[0],
                                 face.visible[1], face.visible[2], e3);
        }
        // A face without corners gives no piece. The pieces take their properties from the mesh,
        // not from the color and layer of the face record they came from.
        if (!piece)
            continue;
        (void)piece->setPropertiesFrom(this, true);
        if (!kodb::appendPiece(pieces, piece))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

namespace {

// An entry held by pointer is asked directly. For one in a database the class is read from its id,
// so the entry need not be opened; an id with no known class counts as neither kind.
bool entryIsA(const kodb::polylines::Entry& entry, const KoRxClass* kind)
{
    if (entry.held)
        return entry.held->isKindOf(kind);
    const KoRxClass* found = KoDbObjectId(entry.id).objectClass();
    return found && found->isDerivedFrom(kind);
}

// Takes an own entry away: erased in a database, out of the list and deleted outside one.
void dropEntry(KoDbImpComplexHeader& own, const kodb::polylines::Entry& entry)
{
    // The entry leaves the list before it is deleted, because the list would otherwise keep a
    // pointer to a deleted object and the mesh's destructor would delete it again.
    if (entry.held) {
        (void)own.removeSubEntity(entry.held);
        delete entry.held;
        return;
    }
    kodb::polylines::WritableVertex<KoDbEntity> surplus(entry, true);
    if (surplus.get() && !surplus->isErased())
        (void)surplus->erase(true);
}

// Makes a reused entry a live copy of the source's.
template <typename Kind>
Tarn::ErrorStatus copyOnto(const kodb::polylines::Entry& entry, const Kind& from)
{
    kodb::polylines::WritableVertex<Kind> reused(entry, true);
    // An entry may fail to open as the wanted kind while the status still reads eOk. That case is
    // turned into an error here, so the caller never takes a missing copy for a finished one.
    if (!reused.get())
        return reused.status() != Tarn::eOk ? reused.status() : Tarn::eNotThatKindOfClass;
    // An erased entry is brought back first, so that reusing it leaves a vertex or face that is
    // really in the list.
    if (reused->isErased())
        (void)reused->erase(false);
    return reused->copyFrom(&from);
}

// A copy of one mesh's list onto another's, walking the source's list and the own entries together.
class MeshListCopy
{
public:
    // The own entries are listed once, at the start. The caller then passes the source's entries
    // in their order through vertex and face, and finishes with dropRest when all of them have
    // succeeded.
    MeshListCopy(KoDbPolyFaceMesh& mesh, KoDbImpPolyFaceMesh& own)
        : mMesh(mesh), mOwn(own), mEntries(kodb::polylines::entriesOf(own))
    {}

    // A source vertex: onto an own vertex where there is one, inserted before an own face record, appended after
    // the end of the own list.
    Tarn::ErrorStatus vertex(const KoDbPolyFaceMeshVertex& from)
    {
        // Past the end of the own entries a new vertex is made. appendVertex closes it in a
        // database or keeps it in the list outside one; if it refuses, the copy still belongs to
        // this function and is deleted. Once a face has been copied the refusal is certain, as
        // vertices cannot follow faces.
        if (mNext >= mEntries.size()) {
            auto* made = new (std::nothrow) KoDbPolyFaceMeshVertex;
            if (!made)
                return Tarn::eOutOfMemory;
            (void)made->copyFrom(&from);
            const Tarn::ErrorStatus appended = mMesh.appendVertex(made);
            if (appended != Tarn::eOk)
                delete made;
            return appended;
        }
        if (entryIsA(mEntries[mNext], KoDbPolyFaceMeshVertex::desc()))
            return copyOnto(mEntries[mNext++], from);
        if (entryIsA(mEntries[mNext], KoDbFaceRecord::desc()))
            return insertVertex(from);
        // The own entry is neither a vertex nor a face record, so it is neither overwritten nor
        // stepped over, and the copy stops.
        return Tarn::eNotThatKindOfClass;
    }

    // A source face record: the own vertices before the next own face record go; then onto that record, or
    // appended after the end of the own list.
    Tarn::ErrorStatus face(const KoDbFaceRecord& from)
    {
        // With own entries V V V F and a source of V F, the first vertex is reused, the two others
        // are dropped here, and the face is copied onto F. Without the drop, surplus vertices
        // would remain ahead of the faces.
        while (mNext < mEntries.size() && entryIsA(mEntries[mNext], KoDbPolyFaceMeshVertex::desc()))
            dropEntry(mOwn, mEntries[mNext++]);
        if (mNext >= mEntries.size()) {
            auto* made = new (std::nothrow) KoDbFaceRecord;
            if (!made)
                return Tarn::eOutOfMemory;
            (void)made->copyFrom(&from);
            const Tarn::ErrorStatus appended = mMesh.appendFaceRecord(made);
            if (appended != Tarn::eOk)
                delete made;
            return appended;
        }
        if (entryIsA(mEntries[mNext], KoDbFaceRecord::desc()))
            return copyOnto(mEntries[mNext++], from);
        return Tarn::eNotThatKindOfClass;
    }

    // Whatever own entries the source did not reach go.
    void dropRest()
    {
        // Starts at mNext because the entries before it already match the source.
        for (std::size_t i = mNext; i < mEntries.size(); ++i)
            dropEntry(mOwn, mEntries[i]);
    }

private:
    // A vertex missing before the faces goes in after the last entry walked.
    Tarn::ErrorStatus insertVertex(const KoDbPolyFaceMeshVertex& from)
    {
        auto* made = new (std::nothrow) KoDbPolyFaceMeshVertex;
        if (!made)
            return Tarn::eOutOfMemory;
        (void)made->copyFrom(&from);
        // The new vertex goes behind the entry handled last, or to the front of the list when none
        // has been handled. This points into mEntries, so it must not be used after the insertion
        // below, which may move the elements.
        const kodb::polylines::Entry* before = mNext > 0 ? &mEntries[mNext - 1] : nullptr;
        kodb::polylines::Entry placed;
        Tarn::ErrorStatus status = Tarn::eOk;
        // Outside a database the neighbor is named by pointer and the list takes the new object
        // itself. In a database the neighbor is named by id, and the new vertex is closed once it
        // is in.
        if (!mOwn.subEntities().isInDatabase()) {
            status = mOwn.insertSubEntityAfter(before ? before->held : nullptr, made);
            placed.held = made;
        } else {
            KoDbObjectId id;
            status = mOwn.insertSubEntityAt(id, before ? before->id : KoDbObjectId::kNull, made);
            if (status == Tarn::eOk) {
                placed.id = id;
                if (made->close() != Tarn::eOk)
                    KODB_FATAL(u"an inserted mesh vertex could not be closed");
            }
        }
        if (status != Tarn::eOk) {
            delete made;
            return status;
        }
        // Keeps the listed entries in step with the real list. mNext then points again at the face
        // record that stood in the way, so the next source entry is compared with that record.
        mEntries.insert(mEntries.begin() + static_cast<std::ptrdiff_t>(mNext++), placed);
        return Tarn::eOk;
    }

    // Appending goes through the public mesh, for its checks and counting; inserting and dropping
    // go straight to the implementation's list.
    KoDbPolyFaceMesh& mMesh;
    KoDbImpPolyFaceMesh& mOwn;
    std::vector<kodb::polylines::Entry> mEntries;
    // Index of the own entry to be matched next. Entries before it are done; once it reaches the
    // end, further source entries are appended and it stays where it is.
    std::size_t mNext = 0;
};

} // namespace

// The two lists are walked together: own vertices and face records are reused where the source has the same kind,
// a vertex missing before the faces is inserted there, vertices where the source has a face are dropped up to the
// next own face record, and whatever is left over at the end goes.
Tarn::ErrorStatus KoDbPolyFaceMesh::copyFrom(const KoRxObject* other)
{
    assertWriteEnabled();
    const auto* source = KoDbPolyFaceMesh::cast(other);
    // Only a source of exactly this class is accepted; an object of a derived class is refused, as
    // is null or any other type.
    if (!source || source->isA() != KoDbPolyFaceMesh::desc())
        return Tarn::eIllegalEntityType;
    (void)setPropertiesFrom(source, false);
    (void)setXData(nullptr);
    // The mesh's own extended data was cleared just before, so a source without any leaves the
    // mesh without any, and nothing old is mixed with the new.
    if (const resbufPointer data(source->xData()); data.get())
        (void)setXData(data.get());
    kodb::meshes::copyPersistentReactors(*this, *source);
    KoDbImpPolyFaceMesh* p = meshImp();
    // Has to be built before the source is walked, since it takes the list of own entries that are
    // to be reused. For own V V F and source V V V F F, two vertices are reused, the third is
    // inserted before F, the first face goes onto F and the second is appended.
    MeshListCopy copy(*this, *p);
    // Counted anew as the copy goes, so that appending checks against what is already copied.
    p->numVertices = 0;
    p->numFaces = 0;
    std::int16_t vertices = 0;
    std::int16_t faces = 0;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*source->meshImp(), KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            if (const auto* vertex = KoDbPolyFaceMeshVertex::cast(&entity)) {
                failure = copy.vertex(*vertex);
                // Appending raises the stored count by itself, while reusing or inserting does
                // not. Writing the local count after each success gives the right number in all
                // three cases.
                if (failure == Tarn::eOk)
                    p->numVertices = ++vertices;
            } else if (const auto* face = KoDbFaceRecord::cast(&entity)) {
                failure = copy.face(*face);
                if (failure == Tarn::eOk)
                    p->numFaces = ++faces;
            } else {
                failure = Tarn::eWrongSubentityType;
            }
            return failure == Tarn::eOk;
        });
    if (walked != Tarn::eOk)
        return walked;
    if (failure != Tarn::eOk)
        return failure;
    // Leftovers go only after the whole source has been copied; a failed walk returns above and
    // does not get here.
    copy.dropRest();
    p->numVertices = vertices;
    p->numFaces = faces;
    return Tarn::eOk;
}

// The list in the first pass, the counts in the second.
Tarn::ErrorStatus KoDbPolyFaceMesh::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    // Without an audit object or an id in a database there is no list to check, so the base
    // class's answer stands.
    if (!auditInfo || !objectId())
        return base;
    // The first pass compares the list with the number of entries the two counts promise. The sum
    // is formed in 64 bits, wider than the stored counts.
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1)
        return kodb::polylines::auditOwnedList(*meshImp(), *this, auditInfo,
                                               static_cast<std::int64_t>(meshImp()->numVertices) + meshImp()->numFaces,
                                               base);
    const bool fix = auditInfo->fixErrors();
    std::int32_t found = 0;
    // Both counts go through the same test by pointer, so that a fix writes straight into the
    // mesh. Zero is accepted; a negative count is reported, and set to 1 only when fixing.
    for (const auto& [count, name] :
         {std::pair{&meshImp()->numVertices, u"Vertex count"}, std::pair{&meshImp()->numFaces, u"Face count"}})
        if (*count < 0) {
            auditInfo->printError(this, name, u"< 0", u"1");
            ++found;
            if (fix) {
                assertWriteEnabled();
                *count = 1;
            }
        }
    // A face that names a vertex the list does not hold, as a damaged file may give it, is reported and, when
    // fixing, erased: every other operation passes it over.
    std::int32_t vertices = 0;
    // The faces are noted during the walk and erased after it, because the walk has them open for
    // reading and is still stepping through the list.
    std::vector<KoDbObjectId> strays;
    (void)kodb::polylines::forEachVertex(*meshImp(), KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId id) {
        if (KoDbPolyFaceMeshVertex::cast(&entity)) {
            ++vertices;
        } else if (const auto* face = KoDbFaceRecord::cast(&entity)) {
            const KoDbImpFaceRecord* f = face->faceImp();
            // The number is compared with the vertices met so far, the same rule contentsOf
            // follows. With three vertices ahead of it, a face with -4 is a stray. One bad corner
            // is enough, so the face is noted once.
            for (int k = 0; k < f->cornerCount(); ++k)
                if (std::abs(static_cast<int>(f->numbers[static_cast<std::size_t>(k)])) > vertices) {
                    strays.push_back(id);
                    break;
                }
        }
        return true;
    });
    for (const KoDbObjectId id : strays) {
        auditInfo->printError(this, u"Face vertex", u"Beyond the vertices", u"Face erased");
        // Counted whether or not fixing is on, so an audit that only reports still tells how many
        // faces are wrong.
        ++found;
        KoDbEntity* face = nullptr;
        if (fix && kodbOpenKoDbEntity(face, id, KoDb::kForWrite) == Tarn::eOk) {
            (void)face->erase(true);
            (void)face->close();
        }
    }
    // Entries that are neither vertices nor faces of the mesh leave the list.
    return kodb::auditSubEntities(*meshImp(), *this, auditInfo, kodb::polylines::auditAnswer(auditInfo, found, base));
}

void KoDbPolyFaceMesh::list() const
{
    KoDbEntity::list();
    (void)aprintf(u"%18s\n", kodb::messageText(kodb::msg::listPolyFaceMesh));
    kodb::meshes::listEntries(*meshImp());
    (void)aprintf(u"\n");
}

// Records

Tarn::ErrorStatus KoDbPolyFaceMesh::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeInt16(meshImp()->numVertices);
    (void)filer->writeInt16(meshImp()->numFaces);
    // The counts go first and the vertex chain last. zsfInFields reads in this same order, and a
    // change on one side needs the same change on the other.
    return kodb::polylines::writeVertexChain(filer, *meshImp());
}

Tarn::ErrorStatus KoDbPolyFaceMesh::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->readInt16(&meshImp()->numVertices);
    // The counts must be read in before the chain, and a filer that has failed by now stops the
    // reading before the chain is tried.
    if (const Tarn::ErrorStatus read = filer->readInt16(&meshImp()->numFaces); read != Tarn::eOk)
        return read;
    return kodb::polylines::readVertexChain(filer, *meshImp());
}

Tarn::ErrorStatus KoDbPolyFaceMesh::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // When defaults are wanted, the groups this mesh has no use for are written as zeros and the
    // normal as the Z axis. Otherwise they are left out, as is a count of zero.
    const bool defaults = filer->includesDefaultValues();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbPolyFaceMesh");
    (void)filer->writeInt16(kodb::ztx::kEntitiesFollow, 1);
    (void)filer->writePoint3d(kodb::polylines::kGroupPoint, KoGePoint3d::kOrigin);
    (void)filer->writeInt16(kodb::polylines::kGroupFlags, kPolyFaceFlags);
    if (defaults) {
        (void)filer->writeDouble(kodb::polylines::kGroupStartWidth, 0.0);
        (void)filer->writeDouble(kodb::polylines::kGroupEndWidth, 0.0);
        (void)filer->writeVector3d(kodb::ztx::kNormal, KoGeVector3d::kZAxis);
    }
    // The two size groups of the shared header carry the counts here: M the vertices, N the faces.
    // A mesh of 8 vertices and 6 faces writes 8 and 6.
    if (defaults || meshImp()->numVertices != 0)
        (void)filer->writeInt16(kodb::polylines::kGroupMeshM, meshImp()->numVertices);
    if (defaults || meshImp()->numFaces != 0)
        (void)filer->writeInt16(kodb::polylines::kGroupMeshN, meshImp()->numFaces);
    if (defaults)
        for (const std::int16_t code :
             {kodb::polylines::kGroupDensityM, kodb::polylines::kGroupDensityN, kodb::polylines::kGroupCurveType})
            (void)filer->writeInt16(code, 0);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbPolyFaceMesh::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    // If the base class failed, or this class's data does not come next, nothing is changed and
    // the filer's own status is the answer.
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbPolyFaceMesh"))
        return filer->filerStatus();
    // Starting from zeros fits the writer, which may leave out a count of zero: a group that is
    // absent then reads as zero.
    kodb::polylines::HeaderIntegers integers = {};
    if (const Tarn::ErrorStatus read = kodb::polylines::readHeaderGroups(filer, integers); read != Tarn::eOk)
        return read;
    assertWriteEnabled();
    // Entries 1 and 2 are the M and N groups, matching the order in which ztxOutFields gives them
    // their meaning.
    meshImp()->numVertices = integers[1];
    meshImp()->numFaces = integers[2];
    return Tarn::eOk;
}

KODB_COMPLEX_PROPERTY_SETTERS(KoDbPolyFaceMesh)

// The old record counts the vertices in the M field and the faces in the N field.
Tarn::ErrorStatus KoDbPolyFaceMesh::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    kodb::meshes::fillLegacyHeader(record, kPolyFaceFlags, 0, meshImp()->numVertices, meshImp()->numFaces, 0, 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPolyFaceMesh::setFromLegacyRecord(const erstruc& record)
{
    namespace legacy = kodb::polylines::legacy;
    const Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // The cast away from const serves only to reach the slot accessor; the record is read here and
    // not written.
    auto& slots = const_cast<erstruc&>(record);
    meshImp()->numVertices = *slots.erInt(legacy::kMCount);
    meshImp()->numFaces = *slots.erInt(legacy::kNCount);
    return Tarn::eOk;
}
