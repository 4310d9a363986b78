/*
 * Converts bitmap headers to and from packed little-endian bytes and works out the size of a
 * bitmap with its header. Two small cursors move one field at a time and advance by the size of
 * its type, so the order of the calls is the stored layout, and writing and reading must keep the
 * same order. The cursors check no bounds: the readers compare the length first, and the writers
 * fill arrays of the stored size.
 */
#include <kodb/platform/interop/bitmap_header.h>

#include <limits>

namespace kodb::platform {

namespace {

// Little-endian fields laid one after another.
class Packer
{
public:
    explicit Packer(std::uint8_t* bytes) : mBytes(bytes) {}
    template <typename T>
    void put(T value)
    {
        // Going through 32 bits keeps the bit pattern of negative values and limits fields to four
        // bytes. A 16-bit 0x0102 is written as 02, then 01.
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            *mBytes++ = static_cast<std::uint8_t>(bits >> (8 * i));
    }

private:
    std::uint8_t* mBytes;
};

class Unpacker
{
public:
    explicit Unpacker(const std::uint8_t* bytes) : mBytes(bytes) {}
    template <typename T>
    void get(T& value)
    {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= std::uint32_t(*mBytes++) << (8 * i);
        value = static_cast<T>(bits);
    }

private:
    const std::uint8_t* mBytes;
};

} // namespace

std::array<std::uint8_t, BitmapInfoHeader::kStoredSize> BitmapInfoHeader::toBytes() const
{
    std::array<std::uint8_t, kStoredSize> bytes{};
    Packer out(bytes.data());
    out.put(size), out.put(width), out.put(height), out.put(planes), out.put(bitCount), out.put(compression);
    out.put(imageSize), out.put(xPixelsPerMeter), out.put(yPixelsPerMeter), out.put(coloursUsed);
    out.put(coloursImportant);
    return bytes;
}

bool BitmapInfoHeader::fromBytes(std::span<const std::uint8_t> bytes, BitmapInfoHeader& out)
{
    // Input that is too short leaves out unchanged; bytes past the header are ignored.
    if (bytes.size() < kStoredSize)
        return false;
    Unpacker in(bytes.data());
    BitmapInfoHeader header;
    in.get(header.size), in.get(header.width), in.get(header.height), in.get(header.planes);
    in.get(header.bitCount), in.get(header.compression), in.get(header.imageSize), in.get(header.xPixelsPerMeter);
    in.get(header.yPixelsPerMeter), in.get(header.coloursUsed), in.get(header.coloursImportant);
    out = header;
    return true;
}

bool BitmapInfoHeader::byteCount(std::uint64_t& bytes) const
{
    if (size != kStoredSize || width <= 0 || height == 0)
        return false;
    if (!isBitCount(bitCount))
        return false;
    std::uint64_t palette = 0;
    if (bitCount < 9) {
        // Zero colours used means the full palette: at 8 bits, 256 entries of 4 bytes, 1024 in
        // all.
        const std::uint64_t colours = coloursUsed ? coloursUsed : (1u << bitCount);
        if (colours > (1u << bitCount))
            return false;
        palette = colours * 4;
    }
    std::uint64_t pixels = imageSize;
    if (pixels == 0) {
        // Rows are padded to whole 32-bit words; a negative height only stores them top down.
        if (compression != 0)
            return false;
        // At width 3 and 24 bits, (72 + 31) / 32 * 4 gives 12 bytes for 9 bytes of pixels.
        const std::uint64_t row = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
        // Widened before the sign is turned, as the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        const std::int64_t rows = height;
        pixels = row * static_cast<std::uint64_t>(rows < 0 ? -rows : rows);
    }
    bytes = kStoredSize + palette + pixels;
    // When the total does not fit 32 bits the result is false, though bytes has been written by
    // then.
    return bytes <= std::numeric_limits<std::uint32_t>::max();
}

std::array<std::uint8_t, BitmapFileHeader::kStoredSize> BitmapFileHeader::toBytes() const
{
    std::array<std::uint8_t, kStoredSize> bytes{};
    Packer out(bytes.data());
    out.put(type), out.put(fileSize), out.put(reserved1), out.put(reserved2), out.put(pixelOffset);
    return bytes;
}

bool BitmapFileHeader::fromBytes(std::span<const std::uint8_t> bytes, BitmapFileHeader& out)
{
    if (bytes.size() < kStoredSize)
        return false;
    Unpacker in(bytes.data());
    BitmapFileHeader header;
    in.get(header.type), in.get(header.fileSize), in.get(header.reserved1), in.get(header.reserved2);
    in.get(header.pixelOffset);
    out = header;
    return true;
}

} // namespace kodb::platform
