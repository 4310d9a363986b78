#pragma once

#include "objects.h"

#include <gp_Trsf.hxx>

#include <vector>

namespace modeler {

/// Moves vertices of a solid body by the transform, the faces around them following: flat faces of straight edges
/// only, a face that a single moved corner takes out of its plane split into two flat ones. The body's names,
/// colours and materials follow its faces and edges. A body the move would leave unsound is left as it was, with
/// eGeneralModelingFailure.
Tarn::ErrorStatus moveVertices(Body& body, const std::vector<SubEntity*>& vertices, const gp_Trsf& move);

/// Moves edges of a region body by the transform within the region's plane, the edges at their ends following:
/// faces of straight edges only. Names, colours and materials follow the faces and edges. A move that would take
/// the region out of its plane, turn a face over or make its loops cross leaves the body as it was, with
/// eGeneralModelingFailure.
Tarn::ErrorStatus moveRegionEdges(Body& body, const std::vector<SubEntity*>& edges, const gp_Trsf& move);

} // namespace modeler
