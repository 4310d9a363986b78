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

} // namespace modeler
