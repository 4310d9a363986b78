#include <kodb/database/resbuf/packed_bytes.h>

#include <kodb/foundation/basics/allocation.h>

#include <algorithm>

namespace {

constexpr std::int32_t kGrowthUnit = 128;

} // namespace

std::uint8_t* reservePackedBytes(KoPackedBytes& buffer, std::int32_t n)
{
    if (n < 0 || buffer.used < 0 || buffer.used > INT32_MAX - n)
        return nullptr;
    if (buffer.used + n > buffer.capacity) {
        const std::int64_t larger = std::max(buffer.used, n);
        const std::int64_t step = (larger + kGrowthUnit - 1) / kGrowthUnit * kGrowthUnit;
        // A buffer that uses nothing holds nothing worth keeping: it starts afresh. Any other grows by the step.
        const bool empty = buffer.used == 0;
        const std::int64_t grown = (empty ? 0 : std::int64_t{buffer.capacity}) + step;
        if (grown > INT32_MAX)
            return nullptr;
        void* storage = empty ? kodbAlloc(static_cast<std::size_t>(grown))
                              : kodbRealloc(buffer.storage, static_cast<std::size_t>(grown));
        if (!storage)
            return nullptr;
        if (empty)
            kodbFree(buffer.storage);
        buffer.storage = static_cast<std::uint8_t*>(storage);
        buffer.capacity = static_cast<std::int32_t>(grown);
    }
    std::uint8_t* room = buffer.storage + buffer.used;
    buffer.used += n;
    return room;
}
