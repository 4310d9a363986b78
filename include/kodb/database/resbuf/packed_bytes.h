#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

/// The packed byte buffer in which items of extended data are kept: the bytes allocated, the bytes used and the
/// storage, from the library's allocator (the owner frees it with kodbFree). A used length of 0 means that the
/// owner holds no storage: a reservation then starts a new one.
struct KoPackedBytes
{
    std::int32_t capacity = 0;
    std::int32_t used = 0;
    std::uint8_t* storage = nullptr;
};

/// Reserves n bytes at the end of the buffer and answers where they start; null when the storage cannot grow, the
/// buffer then unchanged. The buffer grows by the larger of its used length and n, rounded up to 128 bytes, so
/// that a long run of small reservations moves the bytes only a logarithmic number of times.
KODB_API std::uint8_t* reservePackedBytes(KoPackedBytes& buffer, std::int32_t n);
