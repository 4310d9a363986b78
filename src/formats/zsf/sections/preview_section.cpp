// The preview section: the thumbnail images a drawing file carries for file dialogs.

#include "formats/zsf/sections/preview_section.h"

#include <kodb/database/core/database.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "database/core/database_imp.h"
#include "formats/zsf/containers/byte_filer.h"
#include "foundation/basics/little_endian.h"

#include <cstring>

namespace kodb::zsf {

// Builds the section from a database's two preview images, parses such a section back into header,
// bitmap and metafile bytes, and separately rewrites a stored bitmap with a full-size info header
// and four-byte colours. Writer and parser share one layout: sentinel, size word, entry count,
// nine-byte table entries, data, then the sentinel with its bits inverted. Table entries hold
// absolute positions, so the parser needs the same base that the writer was given. Bitmap bytes
// pass through writing and parsing unexamined; their headers are checked only in the normalising
// step.
const std::uint8_t kPreviewSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                           0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

namespace {

constexpr std::uint8_t kHeaderEntry = 1;
constexpr std::uint8_t kBitmapEntry = 2;
constexpr std::uint8_t kMetafileEntry = 3;
constexpr std::uint32_t kHeaderEntryBytes = 80;
constexpr std::uint32_t kCoreHeaderBytes = 12;

} // namespace

// Base is the position of the section's first byte. With one image of 1000 bytes the count is 2,
// the table ends at offset 21 + 18 = 39, the header entry's data start at base + 39 and the image
// at base + 119. With no images the section still holds its header entry.
std::vector<std::uint8_t> writePreviewSection(KoDbDatabase& database, std::uint64_t base)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    const std::vector<std::uint8_t>& first = imp->previewImage(0);
    const std::vector<std::uint8_t>& second = imp->previewImage(1);
    // Image 1 goes ahead of image 0 because the parser below keeps just the first bitmap entry it
    // meets.
    std::vector<const std::vector<std::uint8_t>*> images;
    if (!second.empty())
        images.push_back(&second);
    if (!first.empty())
        images.push_back(&first);
    const auto count = static_cast<std::uint8_t>(1 + images.size());

    KoDbFastZsfFiler out;
    (void)out.writeBytes(kPreviewSentinel, 16);
    // The size is known only once the data are out, so a zero holds its place here and is
    // overwritten at the end.
    const std::int64_t sizeAt = out.tell();
    (void)out.writeUInt32(0);
    (void)out.writeUInt8(count);
    // The entries' data follow their table: the header entry first, then the images.
    std::uint64_t start = base + static_cast<std::uint64_t>(out.tell()) + 9u * count;
    (void)out.writeUInt8(kHeaderEntry);
    (void)out.writeUInt32(static_cast<std::uint32_t>(start));
    (void)out.writeUInt32(kHeaderEntryBytes);
    start += kHeaderEntryBytes;
    for (const std::vector<std::uint8_t>* image : images) {
        (void)out.writeUInt8(kBitmapEntry);
        (void)out.writeUInt32(static_cast<std::uint32_t>(start));
        (void)out.writeUInt32(static_cast<std::uint32_t>(image->size()));
        start += image->size();
    }
    const std::uint8_t description[kHeaderEntryBytes] = {};
    (void)out.writeBytes(description, sizeof description);
    for (const std::vector<std::uint8_t>* image : images)
        (void)out.writeBytes(image->data(), static_cast<std::uint32_t>(image->size()));
    // Taken before the closing sentinel, so the stored size covers the count, table and data but
    // neither sentinel nor the size word itself: 1099 for the single image of 1000 bytes.
    const std::int64_t end = out.tell();
    std::uint8_t inverted[16];
    for (int i = 0; i < 16; ++i)
        inverted[i] = static_cast<std::uint8_t>(~kPreviewSentinel[i]);
    (void)out.writeBytes(inverted, 16);
    (void)out.seek(sizeAt, 0);
    (void)out.writeUInt32(static_cast<std::uint32_t>(end - sizeAt - 4));
    return std::move(out.bytes());
}

// Entries are emptied first, but a false result can leave those filled that were read before the
// bad one, so callers must go by the result.
bool readPreviewSection(const std::vector<std::uint8_t>& section, std::uint64_t base, PreviewEntries& entries)
{
    entries = {};
    if (section.size() < 16 + 4 + 1 + 16 || std::memcmp(section.data(), kPreviewSentinel, 16) != 0)
        return false;
    const std::uint32_t size = kodb::loadLe32(section.data() + 16);
    // The length check above guarantees at least 37 bytes, which keeps this subtraction from
    // wrapping below zero.
    if (size > section.size() - 20 - 16)
        return false;
    const std::uint8_t* end = section.data() + 20 + size;
    for (int i = 0; i < 16; ++i)
        if (end[i] != static_cast<std::uint8_t>(~kPreviewSentinel[i]))
            return false;
    const std::uint8_t count = section[20];
    // The body must hold the count byte and the whole table before any entry is read: two entries
    // need a size of at least 19.
    if (std::size_t{count} * 9 + 1 > size)
        return false;
    bool haveBitmap = false;
    for (std::uint8_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = section.data() + 21 + 9 * i;
        const std::uint64_t start = kodb::loadLe32(entry + 1);
        const std::uint64_t length = kodb::loadLe32(entry + 5);
        // An entry must lie inside the section's body.
        if (start < base || start - base < 20 || start - base > 20 + std::uint64_t{size} ||
            length > 20 + std::uint64_t{size} - (start - base))
            return false;
        const std::uint8_t* data = section.data() + (start - base);
        // A repeated header or metafile entry replaces the earlier one, whereas the first bitmap
        // stays. Other codes are skipped, though their range must still be valid.
        if (entry[0] == kHeaderEntry)
            entries.header.assign(data, data + length);
        else if (entry[0] == kBitmapEntry && !haveBitmap) {
            entries.bitmap.assign(data, data + length);
            haveBitmap = true;
        } else if (entry[0] == kMetafileEntry)
            entries.metafile.assign(data, data + length);
    }
    return true;
}

// The two vectors must be distinct, since the output is cleared before the input is read.
bool normaliseBitmap(const std::vector<std::uint8_t>& stored, std::vector<std::uint8_t>& bitmap)
{
    using kodb::platform::BitmapInfoHeader;
    bitmap.clear();
    if (stored.size() < 45)
        return false;
    BitmapInfoHeader header;
    std::size_t headerBytes = 0;
    std::size_t entryBytes = 4;
    const std::uint32_t headerSize = kodb::loadLe32(stored.data());
    if (headerSize == BitmapInfoHeader::kStoredSize) {
        if (!BitmapInfoHeader::fromBytes(stored, header))
            return false;
        headerBytes = BitmapInfoHeader::kStoredSize;
    } else if (headerSize == kCoreHeaderBytes) {
        header = BitmapInfoHeader{};
        header.width = kodb::loadLe16(stored.data() + 4);
        header.height = static_cast<std::int16_t>(kodb::loadLe16(stored.data() + 6));
        header.planes = kodb::loadLe16(stored.data() + 8);
        header.bitCount = kodb::loadLe16(stored.data() + 10);
        headerBytes = kCoreHeaderBytes;
        // Colours after the short header take three bytes each, not four.
        entryBytes = 3;
    } else {
        return false;
    }
    if (header.compression == 3 || header.width <= 0 || header.height == 0 || header.width > 0x10000 ||
        header.height > 0x10000 || header.height < -0x10000)
        return false;
    if (!kodb::platform::BitmapInfoHeader::isBitCount(header.bitCount))
        return false;
    std::uint64_t colours = 0;
    if (header.bitCount <= 8) {
        // A zero count stands for the full palette, 256 colours at 8 bits.
        colours = header.coloursUsed != 0 ? header.coloursUsed : (1u << header.bitCount);
        if (colours > (1u << header.bitCount))
            return false;
    }
    const std::uint64_t table = colours * entryBytes;
    // At least one byte must follow the colour table, which also keeps the next subtraction from
    // wrapping.
    if (headerBytes + table >= stored.size())
        return false;
    const std::uint64_t pixelBytes = stored.size() - headerBytes - table;
    // Uncompressed rows must all be there.
    if (header.compression == 0) {
        // Rows are padded to four bytes: 10 pixels of 24 bits make 240 bits, hence 32 bytes.
        const std::uint64_t row = (static_cast<std::uint64_t>(header.width) * header.bitCount + 31) / 32 * 4;
        // A negative height marks rows stored top down; its magnitude is the row count.
        const std::uint64_t rows =
            static_cast<std::uint64_t>(header.height < 0 ? -std::int64_t{header.height} : header.height);
        if (row * rows > pixelBytes)
            return false;
    } else if (header.compression != 1 && header.compression != 2) {
        return false;
    }
    header.size = BitmapInfoHeader::kStoredSize;
    // The count is written out explicitly, so an implied full palette no longer appears as zero.
    header.coloursUsed = static_cast<std::uint32_t>(colours);
    const auto bytes = header.toBytes();
    bitmap.assign(bytes.begin(), bytes.end());
    for (std::uint64_t i = 0; i < colours; ++i) {
        const std::uint8_t* colour = stored.data() + headerBytes + i * entryBytes;
        // Three-byte colours are widened here, and the fourth byte of four-byte ones is reset to
        // zero.
        bitmap.insert(bitmap.end(), {colour[0], colour[1], colour[2], 0});
    }
    bitmap.insert(bitmap.end(), stored.begin() + static_cast<std::ptrdiff_t>(headerBytes + table), stored.end());
    return true;
}

} // namespace kodb::zsf
