#pragma once

// The stored form of a body: the kernel's binary shape format inside a record of our own. See
// docs/formats/modeler-bodies.md.

#include <cstdint>

namespace modeler {

/// The versions of the record that this modeler writes; it reads every one of them.
constexpr std::int32_t kFirstVersion = 1;
constexpr std::int32_t kCurrentVersion = 1;

inline bool isWritableVersion(std::int32_t version)
{
    return version >= kFirstVersion && version <= kCurrentVersion;
}

} // namespace modeler
