#pragma once

#include <kodb/platform/export.h>

class AFILE;

/// Whether two path texts name the same file: by the volume's comparison of their parsed full paths, or by equal
/// network names.
KODB_API bool isSameFilePath(const char16_t* a, const char16_t* b);

/// Whether a drawing is locked by another user: its lock file (the extension replaced by "zsk") exists.
KODB_API bool isDrawingLocked(const char16_t* text);

/// Appends the copy stamp at the copy's position (the caller seeks to its end first): the source's name, its
/// network name, its modification stamp, where the record starts, and a CRC-16 of all of it. True when every
/// field was written.
KODB_API bool writeCopyStamp(AFILE* copy, const char16_t* sourceName, const char16_t* sourcePath);

/// True when the copy carries a sound stamp for the source file as it is now.
KODB_API bool copyStampMatches(const char16_t* copyName, const char16_t* sourceName);
