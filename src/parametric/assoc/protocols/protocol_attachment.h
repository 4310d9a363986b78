#pragma once

namespace kodb::assoc {

/// Attaches one persistent sub-entity protocol to each entity class whose geometry dependencies can follow, on the
/// first call only; the objects live for the rest of the process.
void kodbAttachAssocPersSubentIdPEs();
/// Attaches the value provider of variables to their class, on the first call only.
void attachVariableValueProvider();

} // namespace kodb::assoc
