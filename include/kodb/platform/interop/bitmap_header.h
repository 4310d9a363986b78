#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kodb::platform {

/// The header of a device-independent bitmap, as preview images store it: 40 bytes, little-endian, in this order.
/// A positive height stores the rows from the bottom up.
struct BitmapInfoHeader
{
    static constexpr std::uint32_t kStoredSize = 40;

    std::uint32_t size = kStoredSize;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0; ///< 0 uncompressed, 1 run-length 8-bit, 2 run-length 4-bit, 3 bit fields
    std::uint32_t imageSize = 0;
    std::int32_t xPixelsPerMeter = 0;
    std::int32_t yPixelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;

    friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;

    /// Whether a bitmap may have this many bits to a pixel: 1, 4 or 8 with a colour table, 16, 24 or 32 without.
    static constexpr bool isBitCount(std::uint16_t bits)
    {
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    }

    /// The stored bytes, and the header read from them; false when fewer than 40 bytes are given.
    std::array<std::uint8_t, kStoredSize> toBytes() const;
    static bool fromBytes(std::span<const std::uint8_t> bytes, BitmapInfoHeader& out);
    /// The bytes of the whole bitmap that this header begins: itself, the colour table and the pixels. False
    /// when it describes no bitmap, or one past 4 GB.
    bool byteCount(std::uint64_t& bytes) const;
};

/// The header in front of a bitmap file: 14 bytes, "BM", the file's size, two reserved words and the offset of
/// the pixels.
struct BitmapFileHeader
{
    static constexpr std::uint32_t kStoredSize = 14;
    static constexpr std::uint16_t kSignature = 0x4D42; // "BM"

    std::uint16_t type = kSignature;
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t pixelOffset = 0;

    friend bool operator==(const BitmapFileHeader&, const BitmapFileHeader&) = default;

    std::array<std::uint8_t, kStoredSize> toBytes() const;
    static bool fromBytes(std::span<const std::uint8_t> bytes, BitmapFileHeader& out);
};

} // namespace kodb::platform
