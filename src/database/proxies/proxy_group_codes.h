#pragma once

#include <cstdint>

namespace kodb::ztx {

/// The groups of a proxy record in the exchange format, which the proxy object and the proxy entity file alike:
/// the class numbers and version, then the class's data as bit-counted blocks of chunks, then its references by
/// kind. A proxy entity's graphics travel in the shared proxy-graphics groups.
enum ProxyGroupCode : std::int16_t {
    kProxyClassMarker = 90, // the proxy's own class number
    kProxyRealClass = 91,   // the number of the class that it stands for
    kProxyDataBits = 93,
    kProxyReferencesEnd = 94,
    kProxyVersionWord = 95, // the version and maintenance release of the data
    kProxyStringBits = 96,
    kProxyFromExchange = 70, // 1 when the data came from an exchange file
    kProxyDataChunk = 310,
    kProxyStringChunk = 311,
    kProxySoftPointer = 330,
    kProxyHardPointer = 340,
    kProxySoftOwner = 350,
    kProxyHardOwner = 360,
};

} // namespace kodb::ztx
