#pragma once

#include <kodb/platform/interop/guid.h>

#include <cstdint>

/// The root of the host's automation objects: an object that answers, by interface id, whether it offers an
/// interface, and counts its references. The library stores such pointers as the host gives them and takes no
/// references of its own, except for the interface that a query hands out, which it releases after use.
struct IUnknown
{
    /// 0 (success) with the interface in `out`, a reference taken; any other value, with `out` null, when the
    /// object does not offer it.
    virtual std::int32_t QueryInterface(const kodb::platform::Guid& interfaceId, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

/// An automation object that scripts reach by name; the library only keeps and hands back the pointer.
struct IDispatch : IUnknown
{
protected:
    ~IDispatch() = default;
};

namespace kodb::platform {

/// The success value of a query.
inline constexpr std::int32_t kQuerySucceeded = 0;

} // namespace kodb::platform
