/*
 * Builds the table that registers the five mesh classes, each paired with a fixed number, and
 * makes it available through the accessor declared in the header.
 */
#include "entities/meshes/meshes_classes.h"

#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>

namespace kodb {
namespace {

constexpr auto kMeshClasses =
    classList<Numbered<KoDbPolygonMeshVertex, 12>, Numbered<KoDbPolyFaceMeshVertex, 13>, Numbered<KoDbFaceRecord, 14>,
              Numbered<KoDbPolyFaceMesh, 29>, Numbered<KoDbPolygonMesh, 30>>;

} // namespace

KODB_FOLDER_TABLE(meshesClassTable, kMeshClasses)

} // namespace kodb
