#pragma once

#include <kodb/platform/export.h>

namespace kodb {

/// The angle reduced to [0, 2π) by the exact remainder of a full turn. A negative angle takes a turn more; one
/// whose remainder rounds up to 2π, as a tiny negative angle's does, gives 0. A negative zero stays as it is; an
/// infinite angle or NaN gives NaN.
KODB_API double normalizedAngle(double angle);

} // namespace kodb
