#include <kodb/database/core/database.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "database/core/database_imp.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

using kodb::platform::BitmapInfoHeader;

/// The number of bytes of a bitmap given by its header: header, palette and pixels. False when the header does
/// not describe one.
bool bitmapSize(const BitmapInfoHeader& header, std::uint64_t& size)
{
    if (header.size != BitmapInfoHeader::kStoredSize || header.width <= 0 || header.height == 0)
        return false;
    switch (header.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    std::uint64_t palette = 0;
    if (header.bitCount < 9) {
        const std::uint64_t colours = header.coloursUsed ? header.coloursUsed : (1u << header.bitCount);
        if (colours > (1u << header.bitCount))
            return false;
        palette = colours * 4;
    }
    std::uint64_t pixels = header.imageSize;
    if (pixels == 0) {
        // Rows are padded to whole 32-bit words; a negative height only stores them top down.
        if (header.compression != 0)
            return false;
        const std::uint64_t row = (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
        const std::int64_t height = header.height;
        pixels = row * static_cast<std::uint64_t>(height < 0 ? -height : height);
    }
    size = BitmapInfoHeader::kStoredSize + palette + pixels;
    return size <= std::numeric_limits<std::uint32_t>::max();
}

bool copyBitmap(const void* bitmap, std::vector<std::uint8_t>& copy)
{
    copy.clear();
    if (!bitmap)
        return true;
    const auto* bytes = static_cast<const std::uint8_t*>(bitmap);
    BitmapInfoHeader header;
    if (!BitmapInfoHeader::fromBytes({bytes, BitmapInfoHeader::kStoredSize}, header))
        return false;
    std::uint64_t size = 0;
    if (!bitmapSize(header, size))
        return false;
    copy.assign(bytes, bytes + size);
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbDatabase::setThumbnailBitmaps(const void* first, const void* second)
{
    std::vector<std::uint8_t> copies[2];
    try {
        if (!copyBitmap(first, copies[0]) || !copyBitmap(second, copies[1]))
            return Tarn::eInvalidInput;
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    mImp->previewImage(0).swap(copies[0]);
    mImp->previewImage(1).swap(copies[1]);
    return Tarn::eOk;
}

const void* KoDbDatabase::thumbnailBitmap() const
{
    const std::vector<std::uint8_t>& first = mImp->previewImage(0);
    return first.empty() ? nullptr : first.data();
}

Tarn::ErrorStatus KoDbDatabase::setThumbnailBitmap(const void* bitmap)
{
    return setThumbnailBitmaps(bitmap, nullptr);
}
