/*
 * Saves drawings with a tiny bitmap as thumbnail and reads that image back from the file by name,
 * without loading the drawing. Most checks compare the returned bytes with those given to
 * setThumbnailBitmaps(). Two tests change the saved file's bytes in between, to see what a wrong
 * height or a moved preview does. The others cover reduction to 8 bits, the search for a template
 * beside the drawing, and which image a second save keeps. The readers return bare arrays that the
 * tests take into unique_ptr.
 */
#include <kodb/formats/zsf/preview.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "formats/zsf/drawing_fixture.h"

#include <algorithm>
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
    // A row is 2 pixels of 3 bytes, 6 in all, and 2 zero bytes bring it to 8. Two rows give 16
    // bytes, and with the 40-byte header the bitmap is 56 bytes long.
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

        // The pointer carries no length, so the comparison below takes its length from the bitmap
        // that was stored.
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
        // The pixels follow the 40-byte header and a colour table of 256 entries of 4 bytes, so
        // they start at byte 1064.
        const std::uint8_t* pixels = reduced.get() + 40 + 256 * 4;
        EXPECT_EQ(pixels[0], 233);
        EXPECT_EQ(pixels[1], 239);
        // At one byte a pixel, a row of 2 is padded to 4, so index 4 is the first pixel of the
        // second row. The source is white throughout, yet the expected palette index varies with
        // position.
        EXPECT_EQ(pixels[4], 199);

        KoDbPreviewBitmap shown;
        ASSERT_TRUE(kodbGetPreviewBitmapFromZsf(name.c_str(), shown));
        EXPECT_EQ(shown.header.width, 2);
        EXPECT_TRUE(shown.palette.empty());
        // Still the padded 24-bit rows, 2 of 8 bytes, which need no palette.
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
    // Must stop the test here, since writing through the end iterator below would be undefined.
    ASSERT_NE(at, file.end());
    // Byte 8 is the low byte of the height, after 4 bytes of size and 4 of width. At 8 bytes a
    // row, 64 rows would need 512 bytes where 16 are stored.
    at[8] = 0x40; // 64 rows
    writeBytes(folder.path("short.zsf"), file);
    EXPECT_EQ(kodbGetPreviewBitmap(name.c_str()), nullptr);
    KoDbPreviewBitmap shown;
    EXPECT_FALSE(kodbGetPreviewBitmapFromZsf(name.c_str(), shown));
    // Neither of these two names was ever written to the folder; both give null.
    EXPECT_EQ(kodbGetPreviewBitmap(folder.file("missing.zsf").c_str()), nullptr);
    EXPECT_EQ(kodbGetPreviewBitmap(folder.file("short.txt").c_str()), nullptr);
}

// The preview is read where the file header's offset at byte 13 names it, in the paged layout too; its entries
// give places in the file.
TEST(ZsfPreview, ThePreviewIsReadWhereTheFileHeaderNamesIt)
{
    Folder folder;
    Drawing drawing;
    const std::vector<std::uint8_t> stored = whiteBitmap();
    ASSERT_EQ(drawing.database.setThumbnailBitmaps(stored.data(), nullptr), Tarn::eOk);
    const std::u16string name = folder.file("placed.zsf");
    ASSERT_EQ(drawing.database.saveAs(name.c_str(), true, version(27)), Tarn::eOk);
    std::vector<std::uint8_t> file = bytesOf(folder.path("placed.zsf"));

    // Same header, but black pixels, so the result shows which of the two previews in the file was
    // read.
    std::vector<std::uint8_t> black = whiteBitmap();
    std::fill(black.begin() + 40, black.end(), std::uint8_t{0});
    const std::uint8_t sentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                       0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};
    // The new preview is appended, so it starts at the old end of the file; taken before anything
    // is pushed.
    const auto at = static_cast<std::uint32_t>(file.size());
    // Appends the low byte first: 0x01020304 is written as 04 03 02 01.
    const auto le32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    file.insert(file.end(), std::begin(sentinel), std::end(sentinel));
    // Counts what lies between this field and the closing sentinel: 1 byte for the number of
    // entries, 9 for the entry (code, 4-byte place, 4-byte size) and 56 of bitmap, 66 in all.
    le32(static_cast<std::uint32_t>(1 + 9 + black.size()));
    file.push_back(1);
    file.push_back(2); // the bitmap
    // Counted from the start of the file, not of the preview: 16 bytes of sentinel and 4 of
    // length, then the 10 bytes of count and entry, put the bitmap at at + 30.
    le32(at + 20 + 10);
    le32(static_cast<std::uint32_t>(black.size()));
    file.insert(file.end(), black.begin(), black.end());
    // The closing sentinel is the opening one with its bits inverted, 0x1F becoming 0xE0. The cast
    // drops the upper bits, as ~ works on an int.
    for (const std::uint8_t byte : sentinel)
        file.push_back(static_cast<std::uint8_t>(~byte));
    // Without this the header would still name the white preview saved with the drawing.
    for (int i = 0; i < 4; ++i)
        file[13 + i] = static_cast<std::uint8_t>(at >> (8 * i));
    writeBytes(folder.path("placed.zsf"), file);

    std::unique_ptr<std::uint8_t[]> plain(kodbGetPreviewBitmap(name.c_str()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::vector<std::uint8_t>(plain.get(), plain.get() + black.size()), black);
}

// A drawing that gives no preview lends the name to its sibling of the template kind; extensions count in any case.
TEST(ZsfPreview, AnyOpenTriesTheTemplateBesideTheDrawing)
{
    Folder folder;
    Drawing drawing;
    const std::vector<std::uint8_t> bitmap = whiteBitmap();
    ASSERT_EQ(drawing.database.setThumbnailBitmaps(bitmap.data(), nullptr), Tarn::eOk);
    ASSERT_EQ(drawing.database.saveAs(folder.file("plan.zst").c_str(), true, version(27)), Tarn::eOk);
    ASSERT_EQ(drawing.database.saveAs(folder.file("PLAN2.ZSF").c_str(), true, version(27)), Tarn::eOk);

    PreviewCore reader;
    // No plan.zsf was saved, only plan.zst, and openPreview() does not go looking for it.
    EXPECT_EQ(reader.openPreview(folder.file("plan.zsf").c_str()), 0);
    ASSERT_NE(reader.openAny(folder.file("plan.zsf").c_str()), 0);
    // Called without a name, it reads the preview that openAny() has just opened, so that call has
    // to succeed first.
    std::unique_ptr<std::uint8_t[]> shown(reader.getPreviewDIBits());
    ASSERT_TRUE(shown);
    EXPECT_EQ(std::vector<std::uint8_t>(shown.get(), shown.get() + bitmap.size()), bitmap);
    reader.closePreview();
    EXPECT_EQ(reader.openAny(folder.file("none.zsf").c_str()), 0);
    // plan.zst does exist, so the 0 comes from the extension asked for.
    EXPECT_EQ(reader.openAny(folder.file("plan.dwx").c_str()), 0) << "only a drawing's name looks for siblings";
    EXPECT_NE(reader.openPreview(folder.file("PLAN2.ZSF").c_str()), 0);
}

// A drawing that keeps its original preview saves the image of the file it was read from, not the one it was
// given since; a file without a preview leaves the thumbnail as it was.
TEST(ZsfPreview, ARetainedThumbnailIsTakenAgainFromTheOriginalFile)
{
    Folder folder;
    const std::vector<std::uint8_t> white = whiteBitmap();
    std::vector<std::uint8_t> black = white;
    std::fill(black.begin() + 40, black.end(), 0);
    const std::u16string original = folder.file("original.zsf");
    {
        Drawing drawing;
        ASSERT_EQ(drawing.database.setThumbnailBitmaps(white.data(), nullptr), Tarn::eOk);
        ASSERT_EQ(drawing.database.saveAs(original.c_str()), Tarn::eOk);
    }
    const std::u16string copy = folder.file("copy.zsf");
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(original.c_str()), Tarn::eOk);
        ASSERT_EQ(back.setThumbnailBitmaps(black.data(), nullptr), Tarn::eOk);
        // The black image was set after reading, yet the save below must write the white one from
        // original.zsf. The copy goes to another name, which leaves that file in place.
        back.setRetainOriginalThumbnailBitmap(true);
        ASSERT_EQ(back.saveAs(copy.c_str()), Tarn::eOk);
    }
    std::unique_ptr<std::uint8_t[]> kept(kodbGetPreviewBitmap(copy.c_str()));
    ASSERT_TRUE(kept);
    EXPECT_EQ(std::vector<std::uint8_t>(kept.get(), kept.get() + white.size()), white);

    const std::u16string bare = folder.file("bare.zsf");
    {
        Drawing drawing;
        ASSERT_EQ(drawing.database.saveAs(bare.c_str()), Tarn::eOk);
    }
    KoDbDatabase plain(false, true);
    ASSERT_EQ(plain.readZsfFile(bare.c_str()), Tarn::eOk);
    ASSERT_EQ(plain.setThumbnailBitmaps(black.data(), nullptr), Tarn::eOk);
    // The same steps, but bare.zsf holds no preview to go back to, so the black image is the one
    // saved.
    plain.setRetainOriginalThumbnailBitmap(true);
    const std::u16string again = folder.file("again.zsf");
    ASSERT_EQ(plain.saveAs(again.c_str()), Tarn::eOk);
    std::unique_ptr<std::uint8_t[]> given(kodbGetPreviewBitmap(again.c_str()));
    ASSERT_TRUE(given);
    EXPECT_EQ(std::vector<std::uint8_t>(given.get(), given.get() + black.size()), black);
}
