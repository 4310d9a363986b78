#include <kodb/formats/zsf/preview.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "formats/zsf/drawing_fixture.h"

#include <memory>

using namespace zsftest;
using kodb::platform::BitmapInfoHeader;

namespace {

/// A 24-bit bitmap of two white pixels in each of two rows.
std::vector<std::uint8_t> whiteBitmap()
{
    BitmapInfoHeader header;
    header.width = 2;
    header.height = 2;
    header.bitCount = 24;
    const auto bytes = header.toBytes();
    std::vector<std::uint8_t> bitmap(bytes.begin(), bytes.end());
    for (int row = 0; row < 2; ++row) {
        bitmap.insert(bitmap.end(), 6, 0xFF);
        bitmap.insert(bitmap.end(), 2, 0); // rows are padded to whole words
    }
    return bitmap;
}

} // namespace

TEST(ZsfPreview, TheThumbnailTravelsWithTheFileAndIsReadAlone)
{
    for (const int number : {27, 23}) {
        SCOPED_TRACE(number);
        Folder folder;
        Drawing drawing;
        const std::vector<std::uint8_t> bitmap = whiteBitmap();
        ASSERT_EQ(drawing.database.setThumbnailBitmaps(bitmap.data(), nullptr), Tarn::eOk);
        const std::u16string name = folder.file("thumb.zsf");
        ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(number)), Tarn::eOk);

        std::unique_ptr<std::uint8_t[]> plain(kodbGetPreviewBitmap(name.c_str()));
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::vector<std::uint8_t>(plain.get(), plain.get() + bitmap.size()), bitmap);

        PreviewCore reader;
        reader.setFlags(PreviewCore::kConvertTo8Bit | PreviewCore::kDecompress);
        std::unique_ptr<std::uint8_t[]> reduced(reader.getPreviewDIBits(name.c_str()));
        ASSERT_TRUE(reduced);
        BitmapInfoHeader header;
        ASSERT_TRUE(BitmapInfoHeader::fromBytes({reduced.get(), 40}, header));
        EXPECT_EQ(header.bitCount, 8);
        EXPECT_EQ(header.coloursUsed, 256u);
        const std::uint8_t* pixels = reduced.get() + 40 + 256 * 4;
        EXPECT_EQ(pixels[0], 233);
        EXPECT_EQ(pixels[1], 239);
        EXPECT_EQ(pixels[4], 199);

        KoDbPreviewBitmap shown;
        ASSERT_TRUE(kodbGetPreviewBitmapFromZsf(name.c_str(), shown));
        EXPECT_EQ(shown.header.width, 2);
        EXPECT_TRUE(shown.palette.empty());
        EXPECT_EQ(shown.pixels.size(), 16u);
    }
}

TEST(ZsfPreview, ABitmapThatDoesNotFitItsDataGivesNothing)
{
    Folder folder;
    Drawing drawing;
    // Stored as it came: the header claims more rows than the data holds.
    std::vector<std::uint8_t> bitmap = whiteBitmap();
    const std::u16string name = folder.file("short.zsf");
    ASSERT_EQ(drawing.database.setThumbnailBitmaps(bitmap.data(), nullptr), Tarn::eOk);
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(23)), Tarn::eOk);
    std::vector<std::uint8_t> file = bytesOf(folder.path("short.zsf"));
    // The height field of the stored header: find the header by its size and width.
    const std::uint8_t start[] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    auto at = std::search(file.begin(), file.end(), std::begin(start), std::end(start));
    ASSERT_NE(at, file.end());
    at[8] = 0x40; // 64 rows
    writeBytes(folder.path("short.zsf"), file);
    EXPECT_EQ(kodbGetPreviewBitmap(name.c_str()), nullptr);
    KoDbPreviewBitmap shown;
    EXPECT_FALSE(kodbGetPreviewBitmapFromZsf(name.c_str(), shown));
    EXPECT_EQ(kodbGetPreviewBitmap(folder.file("missing.zsf").c_str()), nullptr);
    EXPECT_EQ(kodbGetPreviewBitmap(folder.file("short.txt").c_str()), nullptr);
}
