#pragma once

namespace kodb {

/// Shows a message to the user through the host's alert, when there is a host. Defined by the host room of the
/// runtime.
void hostAlert(const char16_t* message);

} // namespace kodb
