#include <kodb/database/resbuf/packed_bytes.h>

#include <algorithm>
#include <cstdlib>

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
        const std::int64_t grown = (buffer.storage ? buffer.capacity : 0) + step;
        if (grown > INT32_MAX)
            return nullptr;
        auto* storage = static_cast<std::uint8_t*>(std::realloc(buffer.storage, static_cast<std::size_t>(grown)));
        if (!storage)
            return nullptr;
        buffer.storage = storage;
        buffer.capacity = static_cast<std::int32_t>(grown);
    }
    std::uint8_t* room = buffer.storage + buffer.used;
    buffer.used += n;
    return room;
}
