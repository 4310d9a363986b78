#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>

namespace kodb {

/// Orders ids by the handles of their own stubs, and ids without a handle by address after them: the order in which
/// what reaches a file or a caller is listed, since an id is an address and the order of addresses changes from run
/// to run. A stub keeps its handle, so that a sorted container stays sorted.
struct ByHandle
{
    bool operator()(KoDbObjectId a, KoDbObjectId b) const noexcept
    {
        const std::uint64_t left = a.nonForwardedHandle().value() - 1;
        const std::uint64_t right = b.nonForwardedHandle().value() - 1;
        return left != right ? left < right : a.asValue() < b.asValue();
    }
};

} // namespace kodb
