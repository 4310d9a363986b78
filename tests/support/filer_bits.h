#pragma once

#include <kodb/database/objects/object.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"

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

/// The bytes that an object's own classes file, behind those of the object base (its owner, reactors and extension
/// dictionary, which a copy takes from where it lives).
inline std::vector<std::uint8_t> ownFields(const KoDbObject& object)
{
    KoDbZsfCopyFiler whole;
    KoDbZsfCopyFiler base;
    EXPECT_EQ(object.zsfOutFields(&whole), Tarn::eOk);
    EXPECT_EQ(object.KoDbObject::zsfOutFields(&base), Tarn::eOk);
    EXPECT_LE(base.size(), whole.size());
    return std::vector<std::uint8_t>(whole.data() + base.size(), whole.data() + whole.size());
}

} // namespace kodb::test
