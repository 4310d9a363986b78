#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_service.h>

#include <cstdint>

/// The name of the entry point that every extension module exports: it receives the library's messages.
#define KORX_ENTRY_POINT "korxEntryPoint"

namespace KoRx {

/// The version of the module interface: the release in the upper 16 bits. A module of another version is refused.
inline constexpr std::uint32_t kApiVersion = 0x00110000;

/// The stamp that a module carries beside its version function, so that its version can be read from its file
/// before anything of it runs: a short jump over the version, as the version function of the release began.
inline constexpr unsigned char kApiVersionStamp[6] = {0xEB, 0x04, 0x00, 0x00, 0x11, 0x00};

} // namespace KoRx

using KoRxEntryPoint = KoRx::AppRetCode (*)(KoRx::AppMsgCode code, void* data);
using KoRxGetApiVersion = std::uint32_t (*)(std::int32_t);

/// Defines, in one source file of an extension module, the version function and the stamp that the linker looks
/// for. The module defines its entry point itself:
///
///     KORX_DEFINE_MODULE_VERSION()
///     extern "C" KODB_API KoRx::AppRetCode korxEntryPoint(KoRx::AppMsgCode code, void* data) { ... }
#define KORX_DEFINE_MODULE_VERSION()                                                                       \
    extern "C" KODB_API const unsigned char korxApiVersionStamp[6] = {0xEB, 0x04, 0x00, 0x00, 0x11, 0x00}; \
    extern "C" KODB_API std::uint32_t korxGetApiVersion(std::int32_t)                                      \
    {                                                                                                      \
        return KoRx::kApiVersion;                                                                          \
    }

/// Whether a module file that is not loaded carries the version stamp of this release; true too when the file
/// cannot be read as a module or has no version function (the loader then decides). Prints why otherwise.
KODB_API bool kodbValidVersion(const char16_t* path);
