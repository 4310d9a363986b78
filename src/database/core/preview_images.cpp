#include <kodb/database/core/database.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "database/core/database_imp.h"

#include <cstring>
#include <vector>

namespace {

using kodb::platform::BitmapInfoHeader;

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
    if (!header.byteCount(size))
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
