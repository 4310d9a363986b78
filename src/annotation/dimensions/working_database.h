#pragma once

#include <kodb/runtime/host/host_services.h>

namespace kodb::dimensions {

/// The host's working drawing; null without a host or a working drawing.
inline KoDbDatabase* workingDatabase()
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace kodb::dimensions
