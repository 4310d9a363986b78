#pragma once

// How often the notifications of a drawing were turned off or on by hand (kodbSetDbNotificationSuppression), so
// that a listener that keeps what it heard knows when it may have missed something.

#include <cstdint>

namespace kodb {

/// The number of calls that set the suppression of a drawing's notifications since the program began.
/// Thread rule: read and moved on the thread that edits the drawings.
std::uint64_t notificationSuppressionChanges();

} // namespace kodb
