#pragma once

#include "foundation/basics/message.h"

// Listings of the meshes, their vertices and face records.
KODB_MESSAGE(6389, listFaceRecord, "Face record")
KODB_MESSAGE(6390, listFaceVertices, "vertices")
KODB_MESSAGE(6391, listFaceHiddenEdge, " (edge hidden)")
KODB_MESSAGE(6655, listPolyFaceMesh, "Polyface mesh")
KODB_MESSAGE(6656, listPolyFaceVertex, "Polyface vertex")
KODB_MESSAGE(6657, listPolyFaceVertexAt, "at point")
KODB_MESSAGE(6658, listPolyFaceFitVertex, "generated vertex%s\n")
KODB_MESSAGE(6659, listPolyFaceControlVertex, "control point%s\n")
KODB_MESSAGE(6689, listMeshFitted, "Fitted surface ")
KODB_MESSAGE(6690, listMeshSize, "Polygon mesh of %d by %d")
KODB_MESSAGE(6691, listMeshDensity, ", surface of %d by %d")
KODB_MESSAGE(6692, listMeshClosed, ", closed in %s%s%s")
KODB_MESSAGE(6728, listMeshVertex, "Mesh vertex")
KODB_MESSAGE(6729, listMeshVertexAt, "at point")
KODB_MESSAGE(6730, listMeshFitVertex, "generated vertex%s\n")
KODB_MESSAGE(6731, listMeshControlVertex, "control point%s\n")
