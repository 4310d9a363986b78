// How the meshes, their vertices and face records list themselves.

#include <kodb/database/objects/open.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>

#include "entities/meshes/mesh_vertices_imp.h"
#include "entities/meshes/messages.h"
#include "entities/meshes/polygon_mesh_imp.h"
#include "entities/polylines/old_style/polyline2d_imp.h"

#include <cstdlib>

namespace {

// Prints the text listing of a polygon mesh, of the point vertices of both mesh kinds and of face
// records. A polygon mesh prints its own size, density and closing first, then hands over to
// listEntries, which opens the vertices for read one after another and calls the list method of
// each, and closes with the sequence end. Both vertex kinds share listPointVertex and differ in
// the message ids they pass. Each entry lists its base class part before its own lines.
void listPointVertex(const KoDbImpPointVertex& v, kodb::MessageId kind, kodb::MessageId at, kodb::MessageId fit,
                     kodb::MessageId control)
{
    (void)aprintf(u"%18s\n", kodb::messageText(kind));
    (void)aprintf(u"  %24s", kodb::messageText(at));
    double point[3] = {v.position().x, v.position().y, v.position().z};
    // The same array is source and target, so the line below prints the converted coordinates and
    // the stored position stays untouched.
    cvwtu(point, point);
    (void)aprintf(u" X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", point[0], point[1], point[2]);
    if (v.storedFlags() & KoDbImpPointVertex::kFitVertex)
        (void)aprintf(kodb::messageText(fit), u"");
    if (v.storedFlags() & KoDbImpPointVertex::kControlVertex)
        (void)aprintf(kodb::messageText(control), u"");
    (void)aprintf(u"\n");
}

} // namespace

namespace kodb::meshes {

void listEntries(const KoDbImpComplexHeader& header)
{
    (void)kodb::polylines::forEachVertex(header, KoDb::kForRead, [](KoDbEntity& entity, KoDbObjectId) {
        entity.list();
        return true;
    });
    const KoDbObjectId end = header.sequenceEndId();
    KoDbEntity* object = nullptr;
    // A mesh without a sequence end, or with one that does not open, simply ends its listing here.
    // An opened one must be closed again, and a failed close is fatal.
    if (!end.isNull() && kodbOpenKoDbObject(object, end, KoDb::kForRead, true) == Tarn::eOk) {
        object->list();
        if (object->close() != Tarn::eOk)
            KODB_FATAL(u"a sequence end could not be closed after its listing");
    }
}

} // namespace kodb::meshes

void KoDbPolygonMeshVertex::list() const
{
    KoDbVertex::list();
    listPointVertex(*pointImp(), kodb::msg::listMeshVertex, kodb::msg::listMeshVertexAt, kodb::msg::listMeshFitVertex,
                    kodb::msg::listMeshControlVertex);
}

void KoDbPolyFaceMeshVertex::list() const
{
    KoDbVertex::list();
    listPointVertex(*pointImp(), kodb::msg::listPolyFaceVertex, kodb::msg::listPolyFaceVertexAt,
                    kodb::msg::listPolyFaceFitVertex, kodb::msg::listPolyFaceControlVertex);
}

void KoDbFaceRecord::list() const
{
    KoDbEntity::list();
    (void)aprintf(u"%18s\n", kodb::messageText(kodb::msg::listFaceRecord));
    (void)aprintf(u"  %16s ", kodb::messageText(kodb::msg::listFaceVertices));
    // The first 0 ends the face, and a minus sign marks a hidden edge: numbers {1, -2, 3, 0} print
    // 1, then 2 with the hidden-edge text, then 3.
    for (const std::int16_t number : faceImp()->numbers) {
        if (number == 0)
            break;
        (void)aprintf(u" %d%s", std::abs(static_cast<int>(number)),
                      number < 0 ? kodb::messageText(kodb::msg::listFaceHiddenEdge) : u"");
    }
    (void)aprintf(u"\n\n");
}

void KoDbPolygonMesh::list() const
{
    KoDbEntity::list();
    const KoDbImpPolygonMesh* p = meshImp();
    (void)aprintf(u"%18s", u"");
    if (p->meshType != 0)
        (void)aprintf(u"%s", kodb::messageText(kodb::msg::listMeshFitted));
    (void)aprintf(kodb::messageText(kodb::msg::listMeshSize), static_cast<int>(p->mSize), static_cast<int>(p->nSize));
    if (p->meshType != 0)
        (void)aprintf(kodb::messageText(kodb::msg::listMeshDensity), static_cast<int>(p->mDensity),
                      static_cast<int>(p->nDensity));
    // Closed in both directions gives "M" "," "N"; closed in one gives that letter with the other
    // two texts empty.
    if (isMClosed() || isNClosed())
        (void)aprintf(kodb::messageText(kodb::msg::listMeshClosed), isMClosed() ? u"M" : u"",
                      isMClosed() && isNClosed() ? u"," : u"", isNClosed() ? u"N" : u"");
    (void)aprintf(u"\n\n");
    kodb::meshes::listEntries(*p);
    (void)aprintf(u"\n");
}
