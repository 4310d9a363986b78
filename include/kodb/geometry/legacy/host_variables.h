#pragma once

namespace kodb {

/// The value that the host stored under the name among its internal variables, or null: the legacy layer finds
/// the host's coordinate-system hooks through it. Defined by the host room of the runtime.
void* legacyHostVariable(const char16_t* name);

/// Tells the host's internal services, when it has them, that the extrusion of the object being drawn changed.
/// Defined by the host room of the runtime.
void legacyExtrusionChanged();

} // namespace kodb
