#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/host/internal_services.h>

#include <cstdint>

/// The host function of a number, or null when the host gave none (or the number is not one the library fetches).
KODB_API TarnHostFunction kodbHostCallback(std::int32_t number);
/// Fetches the numbers the library uses, in its fixed order, from the internal services; null clears the table.
KODB_API void kodbFillHostCallbackTable(TarnInternalServices* services);

/// The minor release number of the host program: 0 when the host does not say.
KODB_API std::int32_t kodbHostAppMinorVersion();
