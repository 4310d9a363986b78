#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/host/internal_services.h>

#include <cstdint>

/// The host functions that the library copies, by number, from a full host's internal services when set-up is
/// validated. Every user calls its entry only when the host gave one, so that a host without internal services
/// works with none.
namespace KoDbHostCallback {

enum Number : std::int32_t {
    kSaveDrawing = 17,
    kEntityOutOfRange = 18,
    kViewportRecord = 20,
    kCloseObject = 38,
    kEntityLeavesView = 39,
    kTransactionManager = 41,
    kRegenerateEntity = 42,
    kReadLegacyExtendedData = 60,
    kBlockContentsChanged = 73,
    kDesignFileItem = 111,
    kDrawOrderChanged = 126,
    kConversionFailed = 127,
    kResourceModule = 129,
    kEchoSink = 134,
    kEchoPredicate = 135,
    kPointRefSubentity = 140,
    kDimensionAssociation1 = 141,
    kDimensionAssociation2 = 142,
};

} // namespace KoDbHostCallback

/// The host function of a number, or null when the host gave none (or the number is not one the library fetches).
KODB_API TarnHostFunction kodbHostCallback(std::int32_t number);
/// Fetches the numbers the library uses, in its fixed order, from the internal services; null clears the table.
KODB_API void kodbFillHostCallbackTable(TarnInternalServices* services);

/// The minor release number of the host program: 0 when the host does not say.
KODB_API std::int32_t kodbHostAppMinorVersion();
