// Reading the preview of a drawing file without reading the drawing.

#include <kodb/formats/zsf/preview.h>

#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/host/host_services.h>

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/sections/preview_section.h"
#include "formats/ztx/ztx_parser.h"
#include "foundation/basics/little_endian.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/find_file.h"

#include <algorithm>
#include <cstring>

namespace {

using kodb::platform::BitmapInfoHeader;
using kodb::zsf::Section;
using kodb::zsf::ZsfFileInt;

// The comparison ignores ASCII case and starts at the last dot, so "PLAN.ZSF" passes. A dot in a
// folder name gives a tail such as ".b/plan", which matches nothing.
bool hasDrawingExtension(std::u16string_view path)
{
    const std::size_t dot = path.find_last_of(u'.');
    if (dot == std::u16string_view::npos)
        return false;
    const std::u16string extension = kodb::asciiLowercase(path.substr(dot));
    return extension == u".zsf" || extension == u".zst" || extension == u".zsq" || extension == u".ko$" ||
           extension == u".sv$";
}

// The caller owns the block and must release it with delete[]. Its length is not passed on, so a
// caller has to work it out from the bitmap header at its start.
std::uint8_t* handOut(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return nullptr;
    auto* block = new std::uint8_t[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Rows of a bitmap are padded to whole groups of 4 bytes. A row of 10 pixels at 4 bits has 40
// bits: (40 + 31) / 32 = 2 groups, so 8 bytes.
std::uint64_t rowBytes(std::int64_t width, int bitCount)
{
    return (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount) + 31) / 32 * 4;
}

// The most pixels that a run-length image may decode to: any image of up to a million pixels, and a larger one only
// while each byte of its runs stands for no more than 255 pixels. A run of two bytes gives at most 255 pixels; the
// rows that an image skips or leaves at its end come as zeros, so a few bytes could otherwise ask for the largest
// image a header can name, four gigabytes for a preview of a few dozen bytes.
constexpr std::uint64_t kAlwaysDecodedPixels = std::uint64_t{1} << 20;
// For 5000 bytes of runs the limit is 5000 * 255 = 1275000 pixels. For 100 bytes the product is
// only 25500, so the fixed 1048576 applies.
constexpr std::uint64_t kPixelsPerRunByte = 255;

// Decodes run-length rows of 8 or 4 bits an index into one index a byte; false for damaged runs, and for an image
// far larger than its runs.
bool decodeRuns(const BitmapInfoHeader& header, const std::uint8_t* data, std::size_t size,
                std::vector<std::uint8_t>& indices)
{
    const std::int64_t width = header.width;
    // A negative height marks rows stored from the top down. It is widened before the sign
    // changes, because the lowest 32-bit value has no positive counterpart in 32 bits.
    const std::int64_t height = header.height < 0 ? -std::int64_t{header.height} : header.height;
    const auto pixels = static_cast<std::uint64_t>(width * height);
    // The test has to come before the buffer is allocated, since the header alone decides the
    // buffer's size.
    if (pixels > std::max<std::uint64_t>(kAlwaysDecodedPixels, kPixelsPerRunByte * size))
        return false;
    indices.assign(static_cast<std::size_t>(width * height), 0);
    // Compression 2 is the 4-bit run-length form; the other kinds are decoded as 8-bit runs.
    const bool fourBits = header.compression == 2;
    std::int64_t x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        // Pixels beyond the right edge or the last row are dropped while x still advances, so
        // damaged runs cannot write outside the buffer. Both positions only grow or return to 0,
        // so neither needs a test for negative values.
        if (x < width && y < height)
            indices[static_cast<std::size_t>(y * width + x)] = index;
        ++x;
    };
    std::size_t at = 0;
    // Codes come in pairs, so a single byte left at the end is ignored. Data that stops without an
    // end code still counts as a decoded image.
    while (at + 1 < size) {
        const std::uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count != 0) {
            // A 4-bit run alternates the two halves of its value, high half first: count 5 with
            // value 0x3A gives 3, A, 3, A, 3.
            for (std::uint8_t i = 0; i < count; ++i)
                put(fourBits ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0xF) : value);
            continue;
        }
        // After a zero count, value 0 ends the row, 1 ends the image, 2 moves the position, and 3
        // or more announces that many literal indices.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (at + 1 >= size)
                return false;
            // The move goes right and on to later rows by unsigned amounts. The pixels it passes
            // over keep the index 0 they were filled with.
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            // Literal indices are padded to an even number of bytes. Five 4-bit indices take 3
            // bytes and the position moves on by 4; five 8-bit indices take 5 and it moves by 6.
            const std::size_t bytes = fourBits ? (value + 1u) / 2 : value;
            // Only the bytes that are read are tested, not the padding byte, so data may end
            // without it; the loop condition then stops the decoding.
            if (at + bytes > size)
                return false;
            for (std::uint8_t i = 0; i < value; ++i)
                put(fourBits ? static_cast<std::uint8_t>(i % 2 == 0 ? data[at + i / 2] >> 4 : data[at + i / 2] & 0xF)
                             : data[at + i]);
            at += (bytes + 1) / 2 * 2;
        }
    }
    return true;
}

// Rounds a colour to one of 6 reds, 8 greens and 5 blues and gives its place in the palette of
// appendCubePalette. Blue, green and red of 100 give b = 2, g = 3, r = 2, so (2 * 8 + 3) * 5 + 2 =
// 97. The parts must lie in 0 to 255; the largest result is then 239.
std::uint8_t cubeIndex(int blue, int green, int red)
{
    const int r = (red * 5 + 128) / 256, g = (green * 7 + 128) / 256, b = (blue * 4 + 128) / 256;
    return static_cast<std::uint8_t>((r * 8 + g) * 5 + b);
}

// The loops must keep this nesting, blue fastest and red slowest, to agree with the arithmetic of
// cubeIndex. An entry is stored as blue, green, red and a zero byte.
void appendCubePalette(std::vector<std::uint8_t>& out)
{
    static const int kBlue[5] = {0, 64, 128, 191, 255};
    static const int kGreen[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    static const int kRed[6] = {0, 51, 102, 153, 204, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 5; ++b)
                out.insert(out.end(), {static_cast<std::uint8_t>(kBlue[b]), static_cast<std::uint8_t>(kGreen[g]),
                                       static_cast<std::uint8_t>(kRed[r]), 0});
    // The cube fills 6 * 8 * 5 = 240 entries; white fills the other 16, so index 255 is white,
    // which the 1-bit conversion uses.
    for (int i = 240; i < 256; ++i)
        out.insert(out.end(), {255, 255, 255, 0});
}

} // namespace

struct PreviewCore::Impl
{
    std::vector<std::uint8_t> bitmap;
    // Also true when the file has only a metafile, so a set flag does not mean that bitmap has
    // content.
    bool hasImage = false;
};

PreviewCore::PreviewCore() : mConvert(0), mDecompress(kDecompress), mImpl(std::make_unique<Impl>()) {}

PreviewCore::~PreviewCore() = default;

// Both settings are replaced: a flag that is absent from the argument is switched off, including
// the decompression that the constructor switches on.
void PreviewCore::setFlags(std::int32_t flags)
{
    mConvert = flags & kConvertTo8Bit;
    mDecompress = flags & kDecompress;
}

void PreviewCore::getVersionInfo(KoDb::KoDbZsfVersion& version, KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = mVersion;
    maintenance = mMaintenance;
}

void PreviewCore::setVersionInfo(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance)
{
    mVersion = version;
    mMaintenance = maintenance;
}

// The flags and the version last read are kept; only the image and its description go.
void PreviewCore::closePreview()
{
    mImpl->bitmap.clear();
    mImpl->hasImage = false;
    mDescription.clear();
}

namespace {

// The preview section where the file header's offset at byte 13 puts it: its start sentinel, the size of its
// body, the body and the end sentinel; the entries give places in the file.
bool readPreviewAtHeaderOffset(ZsfFileInt& file, kodb::zsf::PreviewEntries& entries)
{
    std::uint8_t place[4] = {};
    if (!file.readFileBytes(13, place, sizeof place))
        return false;
    const std::uint64_t at = kodb::loadLe32(place);
    std::uint8_t head[20] = {};
    // The 20 bytes are the 16 of the start sentinel and the 4 of the body size. An offset of 0
    // means that there is no preview here.
    if (at == 0 || !file.readFileBytes(at, head, sizeof head))
        return false;
    const std::uint32_t body = kodb::loadLe32(head + 16);
    // The sum is made in 64 bits so that a huge body size cannot wrap around, and it is tested
    // before the buffer is allocated. A body of 100 bytes needs 136 bytes from the offset on.
    if (at + 20 + std::uint64_t{body} + 16 > file.fileSize())
        return false;
    std::vector<std::uint8_t> section(20 + std::size_t{body} + 16);
    if (!file.readFileBytes(at, section.data(), section.size()))
        return false;
    return kodb::zsf::readPreviewSection(section, at, entries);
}

} // namespace

// Answers 1 when an image was found and 0 otherwise. The earlier preview is dropped first, even
// when the path is then refused. The version is stored before its range is tested, so
// getVersionInfo also tells the version of a file refused for it.
std::int32_t PreviewCore::openPreview(const char16_t* path)
{
    closePreview();
    if (!path || !hasDrawingExtension(path))
        return 0;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<ZsfFileInt> file(ZsfFileInt::openForRead(path, kodb::platform::FileAccess::read,
                                                             kodb::platform::FileShare::readWrite, false, status));
    if (!file)
        return 0;
    mVersion = file->version();
    mMaintenance = static_cast<KoDb::MaintenanceReleaseVersion>(file->maintenance());
    const auto v = static_cast<std::int32_t>(mVersion);
    if (v < KoDb::kZsfR12 || v > KoDb::kZsf2010)
        return 0;
    kodb::zsf::PreviewEntries entries;
    if (!readPreviewAtHeaderOffset(*file, entries)) {
        // Files that this library wrote in the paged layout keep the entries' places within the section, which
        // only the container finds.
        std::vector<std::uint8_t> section;
        if (!file->hasSection(Section::preview) || file->readSection(Section::preview, section) != Tarn::eOk ||
            !kodb::zsf::readPreviewSection(section, file->sectionBase(Section::preview), entries))
            return 0;
    }
    // The description ends at the first zero byte or after 80 bytes, and each byte becomes one
    // character.
    for (std::size_t i = 0; i < entries.header.size() && i < 80 && entries.header[i] != 0; ++i)
        mDescription += static_cast<char16_t>(entries.header[i]);
    mImpl->bitmap = std::move(entries.bitmap);
    mImpl->hasImage = !mImpl->bitmap.empty() || !entries.metafile.empty();
    return mImpl->hasImage ? 1 : 0;
}

namespace {

// The standards module is there when its service is registered or the host finds its file.
bool standardsModulePresent()
{
    if (korxServiceIsRegistered(u"KoStd"))
        return true;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[4096] = {};
    return host && kodb::findHostFile(*host, found, 4096, u"KoStd.krx") == Tarn::eOk;
}

} // namespace

std::int32_t PreviewCore::openAny(const char16_t* path)
{
    // A failed openPreview has already cleared hasImage, so a null path answers 0 here.
    if (openPreview(path) || !path)
        return mImpl->hasImage ? 1 : 0;
    const std::u16string_view name(path);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string_view::npos || kodb::asciiLowercase(name.substr(dot)) != u".zsf")
        return 0;
    // A drawing that gives no preview may have a sibling of the other drawing kinds that does. Siblings of the
    // image kinds are never tried: only drawings are opened here.
    const std::u16string stem(name.substr(0, dot));
    // The siblings are tried in this order and the first one with a preview wins; its image and
    // version are then what the object holds.
    std::vector<const char16_t*> siblings{u".zst"};
    if (standardsModulePresent())
        siblings.push_back(u".zsq");
    for (const char16_t* extension : siblings)
        if (openPreview((stem + extension).c_str()))
            return 1;
    return 0;
}

// Gives header, colour table and rows as one block that the caller releases with delete[], or
// null. The stored bitmap stays untouched, because run-length decoding and the reduction to 8 bits
// work on a normalised copy; the method can be called again with other flags.
std::uint8_t* PreviewCore::getPreviewDIBits()
{
    std::vector<std::uint8_t> bitmap;
    if (!mImpl->hasImage || !kodb::zsf::normaliseBitmap(mImpl->bitmap, bitmap))
        return nullptr;
    BitmapInfoHeader header;
    if (!BitmapInfoHeader::fromBytes(bitmap, header))
        return nullptr;
    const std::size_t table = std::size_t{header.coloursUsed} * 4;
    const std::size_t pixelsAt = BitmapInfoHeader::kStoredSize + table;
    const std::int64_t height = header.height < 0 ? -std::int64_t{header.height} : header.height;

    std::vector<std::uint8_t> indices;
    bool oneIndexPerByte = false;
    if (header.compression != 0) {
        // With decompression off the runs are handed out as they are, even if 8 bits were asked
        // for, since the reduction below needs plain rows.
        if (!mDecompress)
            return handOut(bitmap);
        if (!decodeRuns(header, bitmap.data() + pixelsAt, bitmap.size() - pixelsAt, indices))
            return nullptr;
        oneIndexPerByte = true;
    }
    if (oneIndexPerByte) {
        // Rows of one index a byte (8 bits), or packed again for a 4-bit image that stays 4-bit.
        const bool pack = header.bitCount == 4 && !mConvert;
        const int bits = pack ? 4 : 8;
        // The zero fill matters twice: the padding bytes are never written, and packing two
        // indices into a byte uses |= on it.
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes(header.width, bits) * height), 0);
        for (std::int64_t y = 0; y < height; ++y)
            for (std::int64_t x = 0; x < header.width; ++x) {
                const std::uint8_t index = indices[static_cast<std::size_t>(y * header.width + x)];
                const std::size_t rowAt = static_cast<std::size_t>(y * rowBytes(header.width, bits));
                if (pack)
                    rows[rowAt + static_cast<std::size_t>(x / 2)] |=
                        static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
                else
                    rows[rowAt + static_cast<std::size_t>(x)] = index;
            }
        header.bitCount = static_cast<std::uint16_t>(bits);
        header.compression = 0;
        // A size of 0 is allowed for uncompressed bitmaps, and the old value counted the bytes of
        // the runs.
        header.imageSize = 0;
        const auto bytes = header.toBytes();
        std::vector<std::uint8_t> decoded(bytes.begin(), bytes.end());
        // The colour table is kept as it was. Indices widened from 4 to 8 bits still point to the
        // same entries, and coloursUsed still tells how many there are.
        decoded.insert(decoded.end(), bitmap.begin() + BitmapInfoHeader::kStoredSize,
                       bitmap.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
        decoded.insert(decoded.end(), rows.begin(), rows.end());
        // Header and table keep their lengths, so pixelsAt is also valid for the new bitmap that
        // the reduction below reads.
        bitmap.swap(decoded);
    }
    if (header.bitCount == 8 || !mConvert)
        return handOut(bitmap);
    // Other depths, such as 16 bits, are handed out without a reduction.
    if (header.bitCount != 1 && header.bitCount != 4 && header.bitCount != 24 && header.bitCount != 32)
        return handOut(bitmap);

    // Reduce to 8 bits an index.
    const std::int64_t width = header.bitCount == 1 ? (header.width + 7) / 8 * 8 : header.width;
    const std::uint64_t sourceRow = rowBytes(header.width, header.bitCount);
    const std::uint64_t targetRow = rowBytes(width, 8);
    const std::uint8_t* source = bitmap.data() + pixelsAt;
    std::vector<std::uint8_t> target(static_cast<std::size_t>(targetRow * height), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = source + static_cast<std::size_t>(y * sourceRow);
        std::uint8_t* out = target.data() + static_cast<std::size_t>(y * targetRow);
        for (std::int64_t x = 0; x < width; ++x) {
            if (header.bitCount == 1) {
                // The highest bit is the leftmost pixel. In the cube palette appended below, index
                // 0 is black and 255 white.
                out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
            } else if (header.bitCount == 4) {
                out[x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF;
            } else {
                // The step is 3 or 4 bytes; the fourth byte of a 32-bit pixel is ignored.
                const std::size_t step = header.bitCount / 8;
                const std::uint8_t* pixel = row + static_cast<std::size_t>(x) * step;
                // Offsets for blue, green and red that vary over blocks of 2 by 2 pixels, so that
                // the coarse palette shows a mixture instead of bands. For blue the four are -32
                // and 11 on even rows, 31 and -12 on odd ones, which nearly cancel out.
                int offsets[3] = {-32, -18, 25};
                if (x % 2 == 1)
                    offsets[0] = 11, offsets[1] = 6, offsets[2] = -8;
                if (y % 2 == 1)
                    for (int& offset : offsets)
                        offset = -offset - 1;
                // An offset can leave the range that cubeIndex needs: red 240 + 25 = 265 is
                // brought back to 255.
                auto clamp = [](int value) { return std::clamp(value, 0, 255); };
                out[x] =
                    cubeIndex(clamp(pixel[0] + offsets[0]), clamp(pixel[1] + offsets[1]), clamp(pixel[2] + offsets[2]));
            }
        }
    }
    // The copy keeps the sign of the height, so the rows may be written in the order in which they
    // were read.
    BitmapInfoHeader converted = header;
    converted.width = static_cast<std::int32_t>(width);
    converted.bitCount = 8;
    converted.compression = 0;
    converted.imageSize = 0;
    std::vector<std::uint8_t> result;
    const auto bytes = converted.toBytes();
    result.assign(bytes.begin(), bytes.end());
    // The indices of a 4-bit image were only spread out, so its own colour table still fits. The
    // other depths now hold indices of the cube and get that palette.
    if (header.bitCount == 4) {
        result.insert(result.end(), bitmap.begin() + BitmapInfoHeader::kStoredSize,
                      bitmap.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
    } else {
        converted.coloursUsed = 256;
        // The header is written out again because coloursUsed has changed since; assign replaces
        // the earlier bytes.
        const auto withColours = converted.toBytes();
        result.assign(withColours.begin(), withColours.end());
        appendCubePalette(result);
    }
    result.insert(result.end(), target.begin(), target.end());
    return handOut(result);
}

// Leaves no preview open, whatever the result; the returned block is a copy that does not depend
// on the object. A thumbnail from an exchange file is handed out as stored, without regard to the
// flags.
std::uint8_t* PreviewCore::getPreviewDIBits(const char16_t* path)
{
    if (!path)
        return nullptr;
    // Exchange files give their thumbnail through the exchange file's pre-reader.
    const std::u16string_view name(path);
    // The length of at least 5 demands a character before the extension.
    if (name.size() >= 5 && kodb::asciiLowercase(name.substr(name.size() - 4)) == u".ztx") {
        closePreview();
        kodb::ztx::KoDbZtxinParser exchange;
        if (exchange.create(path) != Tarn::eOk)
            return nullptr;
        return handOut(exchange.thumbnailBitmap());
    }
    std::uint8_t* bitmap = openPreview(path) ? getPreviewDIBits() : nullptr;
    closePreview();
    return bitmap;
}

// The caller releases the block with delete[]. The default flags apply: runs are decoded and the
// depth is kept.
std::uint8_t* kodbGetPreviewBitmap(const char16_t* path)
{
    PreviewCore reader;
    return reader.getPreviewDIBits(path);
}

bool kodbGetPreviewBitmapFromZsf(const char16_t* fileName, KoDbPreviewBitmap& bitmap)
{
    if (!fileName)
        return false;
    {
        // The inner scope closes this file before the reader opens the same path again.
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<ZsfFileInt> file(ZsfFileInt::openForRead(fileName, kodb::platform::FileAccess::read,
                                                                 kodb::platform::FileShare::readWrite, false, status));
        if (!file || !file->isSupported())
            return false;
    }
    PreviewCore reader;
    reader.setFlags(PreviewCore::kDecompress);
    std::unique_ptr<std::uint8_t[]> block(reader.getPreviewDIBits(fileName));
    if (!block)
        return false;
    BitmapInfoHeader header;
    // Only the header's bytes are passed, because the length of the block is not known here; the
    // sizes below are all worked out from this header.
    if (!BitmapInfoHeader::fromBytes({block.get(), BitmapInfoHeader::kStoredSize}, header))
        return false;
    // The block came checked from the reader: header, colour table and rows fit what it holds.
    const std::uint64_t colours = header.bitCount <= 8 ? header.coloursUsed : 0;
    const std::int64_t height = header.height < 0 ? -std::int64_t{header.height} : header.height;
    // The padding at the end of each row is included, so result.pixels keeps the stored row
    // layout.
    const std::uint64_t rows = rowBytes(header.width, header.bitCount) * static_cast<std::uint64_t>(height);
    KoDbPreviewBitmap result;
    result.header = header;
    const std::uint8_t* table = block.get() + BitmapInfoHeader::kStoredSize;
    // Blue goes into the lowest byte, then green, then red, and the fourth byte is dropped: the
    // table bytes 0, 128, 255, 0 become 0x00FF8000.
    for (std::uint64_t i = 0; i < colours; ++i)
        result.palette.push_back(std::uint32_t{table[4 * i]} | std::uint32_t{table[4 * i + 1]} << 8 |
                                 std::uint32_t{table[4 * i + 2]} << 16);
    const std::uint8_t* pixels = table + colours * 4;
    result.pixels.assign(pixels, pixels + rows);
    // The caller's bitmap is written only here, so it stays unchanged on each return of false.
    bitmap = std::move(result);
    return true;
}
