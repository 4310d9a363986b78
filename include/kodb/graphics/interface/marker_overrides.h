#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoGiSubEntityTraits;

/// Overrides of the sub-entity markers that an entity gives its primitives while it draws. The library keeps no
/// override itself: each call goes to the host's graphics services and returns their status. Without host graphics
/// services each call answers eInvalidContext and nothing is kept for later.
KODB_API Tarn::ErrorStatus kogiPushMarkerOverride(KoGiSubEntityTraits* traits, bool flag, std::int64_t marker);
KODB_API Tarn::ErrorStatus kogiPopMarkerOverride(KoGiSubEntityTraits* traits);
KODB_API Tarn::ErrorStatus kogiClearMarkerOverride(KoGiSubEntityTraits* traits);
