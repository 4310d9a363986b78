#include "entities/meshes/meshes_classes.h"

#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>

namespace kodb {
namespace {

const ClassEntry kMeshClasses[] = {
    KODB_NUMBERED_CLASS(KoDbPolygonMeshVertex, 12), KODB_NUMBERED_CLASS(KoDbPolyFaceMeshVertex, 13),
    KODB_NUMBERED_CLASS(KoDbFaceRecord, 14),        KODB_NUMBERED_CLASS(KoDbPolyFaceMesh, 29),
    KODB_NUMBERED_CLASS(KoDbPolygonMesh, 30),
};

} // namespace

KODB_FOLDER_TABLE(meshesClassTable, kMeshClasses)

} // namespace kodb
