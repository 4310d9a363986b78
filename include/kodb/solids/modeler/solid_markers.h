#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoDb3dSolid;

// The markers that the drawing of a modeler body gives each face, edge and vertex, read through the modeler: its
// type, the sub-entity's index in the body and the silhouette it belongs to. Without a modeler every function
// answers 0 or false.

KODB_API bool gsMarkerIsFromSilhouette(std::int64_t marker);
KODB_API std::uint32_t gsMarkerBrandFromSilhouette(std::int64_t marker);
KODB_API bool isValidSolidGsMarker(std::int64_t marker);
KODB_API bool isSolidFaceGsMarker(std::int64_t marker);
KODB_API bool isSolidEdgeGsMarker(std::int64_t marker);
/// The index of the face, edge or vertex that the marker names; 0 for a marker that is not the modeler's.
KODB_API std::uint64_t gsMarkerToSolidIndex(std::int64_t marker);
/// The same for a marker drawn by a 3D solid: one that carries a history node's number names a part of that
/// node's body, traced through the drawing's persistent names to the solid's own face, edge or vertex (0 when
/// none carries the name). Defined with the solid histories.
KODB_API std::uint64_t gsMarkerToSolidIndex(const KoDb3dSolid* solid, std::int64_t marker);
/// The marker of the face or edge of a body's own (not a history node's) index.
KODB_API std::int64_t faceSolidIndexToGsMarker(std::uint64_t index);
KODB_API std::int64_t edgeSolidIndexToGsMarker(std::uint64_t index);
