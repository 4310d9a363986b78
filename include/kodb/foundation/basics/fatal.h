#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

/// Ends the process over a fault of the library's own logic or a caller's misuse, never over bad input: a damaged
/// file gives a status instead. The report names the source file and line of the call, as "!file@line", with
/// ": text" behind it when a text or a status is given:
///
///     KODB_FATAL();
///     KODB_FATAL(u"the stub table lost an entry");
///     KODB_FATAL(status);
#define KODB_FATAL(...) ::kodb::fatalAt(__FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace kodb {

[[noreturn]] KODB_API void fatalAt(const char* file, int line);
[[noreturn]] KODB_API void fatalAt(const char* file, int line, const char16_t* text);
[[noreturn]] KODB_API void fatalAt(const char* file, int line, Tarn::ErrorStatus status);

/// Hands a finished fatal report to the host's fatal-error operation. Does not return: when the host's operation
/// returns, the process ends through fatalStop. Defined by the host room of the runtime.
[[noreturn]] void hostFatalError(const char16_t* message);

/// The last resort: appends the message, cut to 80 characters, to the error log, breaks into a debugger that is
/// attached, and ends the process with a non-zero exit code.
[[noreturn]] KODB_API void fatalStop(const char16_t* message);

/// Appends one entry to the error log "kodb.err" in the user's settings folder (configurationFolder, never the
/// current folder; a link in its place is not followed): a rule of dashes, the local date and time, and the
/// message. Fails silently.
KODB_API void appendToErrorLog(const char16_t* message);

/// The exit code of a fatal stop.
inline constexpr int kFatalExitCode = 70;

} // namespace kodb
