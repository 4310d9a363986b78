#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The library's report of a fatal error: the text, formatted with the library's formatter and led by "!", goes
/// to the host's fatalError. It returns only when the host's fatalError does. A text of any length is reported
/// whole.
KODB_API void korx_abort(const char16_t* format, ...);
/// Reports "!name@line" or "!name@line: text", naming only the file and extension of the source path.
KODB_API void korx_abort_file_line(const char* sourceFile, std::int32_t line);
KODB_API void korx_abort_file_line(const char* sourceFile, std::int32_t line, const char16_t* text);
