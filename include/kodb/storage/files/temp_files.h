#pragma once

#include <kodb/platform/export.h>

class AFILE;

/// Creates and opens a new temporary file for reading and writing: folder (the host's temporary folder when
/// null), then prefix, ending in ".ko$". The first try is the prefix alone; later tries put a number over the
/// prefix from its fourth character. A file is only ever made new, readable and writable by its owner alone: a
/// name that exists is stepped over, never opened. At most 12 tries. Null when none succeeds; with reportErrors
/// the failure is also reported to the host as a fatal error.
KODB_API AFILE* openTempFileOnDisk(const char16_t* prefix, const char16_t* folder, bool reportErrors, bool skipExisting,
                                   bool textMode);

/// A stream in memory alone, named name followed by ".ko$". With reportErrors a failure is a fatal error.
KODB_API AFILE* openTempFileInMemory(const char16_t* name, bool reportErrors);
