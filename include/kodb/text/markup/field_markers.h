#pragma once

#include <kodb/platform/export.h>

/// The two texts that open and close a field inside MText contents. The texts are constant; true.
KODB_API bool kodbGetFieldMarkers(const char16_t*& begin, const char16_t*& end);
