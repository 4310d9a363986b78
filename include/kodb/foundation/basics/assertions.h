#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// Reports a failed assertion: records it in the assertion log beside the program (its name with ".err") and,
/// while assertion dialogs are on and the line is not suppressed, asks the dialog that the host installed.
/// An assertion raised while another is being shown is ignored. A null condition or file reads "(null)"; without
/// a status the record and the dialog leave the status out.
KODB_API void koutAssertMessage(const char16_t* condition, const char16_t* file, std::int32_t line,
                                const char16_t* status);
/// The same without a status.
KODB_API void badassrt(const char16_t* condition, const char16_t* file, std::int32_t line);
/// Turns assertion dialogs off, or on again. They start on.
KODB_API void koutAssertDia();
/// The assertion of the runtime library, with narrow texts.
KODB_API void tarn__assert(const char* expression, const char* file, std::int32_t line);

/// Formats with the library's formatting engine to the library's standard output, the host's text output, and,
/// when the host asks for console output to be logged, hands the text to its log writer too (not a lone line
/// end). Always 5100. Defined beside the library's streams.
KODB_API std::int32_t koutPrintf(const char16_t* format, ...);

/// The runtime heap, exported so that extension modules allocate and free result-buffer contents where the
/// library does.
KODB_API void* tarn_malloc(std::size_t size);
KODB_API void* tarn_calloc(std::size_t count, std::size_t size);
KODB_API void* tarn_realloc(void* block, std::size_t size);
KODB_API void tarn_free(void* block);
KODB_API char16_t* tarn__strdup(const char16_t* text);
/// The bytes usable in a block of that heap, at least the size it was asked for; 0 for null.
KODB_API std::size_t tarn__msize(void* block);

/// Writes message 6402 of the language module, the pointer to the error log, to the host's text output.
KODB_API void koutErrorLogNotice();

namespace kodb {

/// What the user answered the assertion dialog.
enum class AssertionAnswer {
    abort,            ///< end the program: a fatal report
    retry,            ///< break into the debugger
    ignore,           ///< go on
    ignoreAndSuppress ///< go on, and show no more dialogs for this line
};

// Thread rule for the hooks and the suppressed lines below: the process's, unlocked; the host installs and
// changes them while no other thread uses the library.

/// The dialog that shows an assertion's text, titled "ASSERT Error.  Shift-Ignore to suppress"; the host
/// installs it, since only the host can talk to the user. Without one, assertions are only logged.
using AssertionDialog = AssertionAnswer (*)(const char16_t* title, const char16_t* text);
KODB_API void setAssertionDialog(AssertionDialog dialog);

/// The host's hooks for console output: whether to log it, and the writer of a finished text. The host room
/// installs them when the host's services are set; either may be null.
using ConsoleLogQuery = bool (*)();
using ConsoleLogWriter = void (*)(const char16_t* text);
KODB_API void setConsoleLogHooks(ConsoleLogQuery shouldLog, ConsoleLogWriter write);
/// Hands the text that a format gave to the host's log, as koutPrintf does.
KODB_API void logConsoleText(const char16_t* format, const char16_t* text);
/// The hooks installed, either null.
KODB_API void consoleLogHooks(ConsoleLogQuery& shouldLog, ConsoleLogWriter& write);

/// The lines whose dialogs are suppressed, at most 50. Adding tells whether the line was there already; a full
/// list takes no more.
KODB_API bool suppressAssertionLine(std::int32_t line);
KODB_API bool isAssertionLineSuppressed(std::int32_t line);

/// The name of the assertion log for a program's path: the path cut to 259 characters with its extension
/// replaced by ".err" (or ".err" added), "assert.err" without a path.
KODB_API std::u16string assertionLogName(std::u16string_view programPath);

} // namespace kodb
