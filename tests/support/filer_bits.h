#pragma once

#include "database/filers/binary/memory_filer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kodb::test {

/// The bits a memory filer holds, eight at a time from its start, the last field padded with zeros.
inline std::vector<std::uint64_t> bitsOf(KoDbMemoryZsfFiler& filer)
{
    KoDbMemoryBuffer& data = filer.data();
    const std::uint64_t end = data.bitEnd();
    std::vector<std::uint64_t> bits;
    EXPECT_EQ(data.seekBits(0), Tarn::eOk);
    for (std::uint64_t at = 0; at < end; at += 8) {
        const int count = static_cast<int>(std::min<std::uint64_t>(8, end - at));
        bits.push_back(data.readBits(count) << (8 - count));
    }
    return bits;
}

} // namespace kodb::test
