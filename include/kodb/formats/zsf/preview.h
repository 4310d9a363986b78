#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/platform/export.h>
#include <kodb/platform/interop/bitmap_header.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The preview image that a binary drawing file keeps, read without reading the drawing. The image comes back as
/// a device-independent bitmap in one block (the 40-byte header, the colour table, the pixel rows), optionally
/// with run-length rows decoded and the colours reduced to one fixed palette of 256 colours. A file is never
/// trusted: a header, colour table or pixel block that does not fit the stored image gives no image.
class KODB_API PreviewCore
{
public:
    enum Flag : std::int32_t {
        kConvertTo8Bit = 0x1,
        kDecompress = 0x2,
    };

    PreviewCore();
    virtual ~PreviewCore();
    PreviewCore(const PreviewCore&) = delete;
    PreviewCore& operator=(const PreviewCore&) = delete;

    /// Opens a drawing (".zsf", ".zst", ".zsq", ".ko$", ".sv$", in any case); non-zero when it holds an image.
    std::int32_t openPreview(const char16_t* path);
    /// openPreview, then the drawing's siblings of the other image kinds when it has no image.
    std::int32_t openAny(const char16_t* path);
    void closePreview();
    /// The bitmap of the open drawing, or null; the caller owns the block (delete[]).
    std::uint8_t* getPreviewDIBits();
    /// Opens, reads and closes in one call.
    std::uint8_t* getPreviewDIBits(const char16_t* path);

    std::int32_t flags() const { return mConvert | mDecompress; }
    void setFlags(std::int32_t flags);
    void getVersionInfo(KoDb::KoDbZsfVersion& version, KoDb::MaintenanceReleaseVersion& maintenance) const;
    void setVersionInfo(KoDb::KoDbZsfVersion version, KoDb::MaintenanceReleaseVersion maintenance);

    /// The text of the preview's header entry.
    const std::u16string& description() const { return mDescription; }

private:
    struct Impl;
    std::int32_t mConvert = 0;
    std::int32_t mDecompress = kDecompress;
    std::unique_ptr<Impl> mImpl;
    std::u16string mDescription;
    KoDb::KoDbZsfVersion mVersion = KoDb::kZsfLater;
    KoDb::MaintenanceReleaseVersion mMaintenance = KoDb::kMReleaseUnknown;
};

/// The preview of a drawing file with the default flags; the caller owns the block (delete[]). Null without one.
KODB_API std::uint8_t* kodbGetPreviewBitmap(const char16_t* path);

/// A preview as the host shows it: the bitmap's header, its palette (blue, green, red, reserved; empty for images
/// of more than 8 bits) and its pixel rows.
struct KoDbPreviewBitmap
{
    kodb::platform::BitmapInfoHeader header;
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> pixels;
};

/// Reads the preview of a drawing file. False, with the output unchanged, for a file that is not a usable
/// drawing, has no preview, or whose header, colour table and rows do not fit the stored data.
KODB_API bool kodbGetPreviewBitmapFromZsf(const char16_t* fileName, KoDbPreviewBitmap& bitmap);
