#pragma once

namespace kodb {

/// Registers the run-time classes of the object model and of the graphics interface; once, at start-up.
void registerObjectModelClasses();

} // namespace kodb
