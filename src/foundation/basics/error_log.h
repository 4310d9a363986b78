#pragma once

#include <string_view>

namespace kodb {

/// Appends one entry to the error log "kodb.err" in the user's settings folder (made if missing; a link in the log's
/// place is not followed): the rule given (a line of dashes with its
/// line break), the local date and time, and the message. The library's own fatal stops and the host's default
/// fatal error mark their entries with rules of different lengths. Fails silently.
void appendErrorLogEntry(std::string_view rule, const char16_t* message);

} // namespace kodb
