#pragma once

namespace kodb {

/// Ends the drawing that the shape-font engine has in progress, if any, and forgets where it drew. Defined by the
/// fonts.
void endShapeContext();

} // namespace kodb
