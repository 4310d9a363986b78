/*
 * Checks how a database stores its two preview bitmaps and how it issues handles. The setters
 * receive bare pointers without a length, so the number of bytes to copy must be worked out from
 * the bitmap header. The tests build headers with matching data, compare the stored bytes and
 * confirm that a bad header leaves both images as they were.
 */
#include <kodb/database/core/database.h>
#include <kodb/platform/interop/bitmap_header.h>

#include "database/core/database_imp.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kodb::platform::BitmapInfoHeader;

// The bytes after the header count upwards from 0, so a copy that is shifted or cut short does not
// compare equal.
std::vector<std::uint8_t> bitmap(BitmapInfoHeader header, std::size_t rest)
{
    const auto head = header.toBytes();
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    for (std::size_t i = 0; i < rest; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    return bytes;
}

struct Previews : ::testing::Test
{
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    // Declared after the database because its initializer uses it.
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
};

} // namespace

TEST_F(Previews, TheCopyFollowsBitCountPaletteAndHeight)
{
    struct Case
    {
        std::int32_t width, height;
        std::uint16_t bitCount;
        std::uint32_t coloursUsed, imageSize;
        std::size_t expected;
    };
    // The expected totals include the 40-byte header. The 1-bit case gives 40 + 8 + 12 = 60. In
    // the last case the rows would take 5 * 20 = 100 bytes, but the stated 77 wins and gives 117.
    const Case cases[] = {
        {3, 2, 24, 0, 0, 40 + 2 * 12},     // rows of 9 bytes padded to 12
        {3, -2, 24, 0, 0, 40 + 2 * 12},    // top-down rows count the same
        {10, 3, 1, 0, 0, 40 + 8 + 3 * 4},  // two palette entries, 10 bits padded to a word
        {5, 5, 8, 16, 0, 40 + 64 + 5 * 8}, // the palette holds the colours used
        {5, 5, 32, 0, 77, 40 + 77},        // a given image size is taken as it stands
    };
    for (const Case& c : cases) {
        BitmapInfoHeader header;
        header.width = c.width;
        header.height = c.height;
        header.bitCount = c.bitCount;
        header.coloursUsed = c.coloursUsed;
        header.imageSize = c.imageSize;
        const auto bytes = bitmap(header, c.expected - 40);
        ASSERT_EQ(database.setThumbnailBitmaps(bytes.data(), nullptr), Tarn::eOk);
        EXPECT_EQ(imp->previewImage(0), bytes) << c.width << "x" << c.height << "@" << c.bitCount;
        EXPECT_TRUE(imp->previewImage(1).empty());
    }
}

TEST_F(Previews, AHeaderThatDescribesNoBitmapChangesNothing)
{
    BitmapInfoHeader good;
    good.width = 2;
    good.height = 2;
    good.bitCount = 24;
    // Two pixels of 24 bits take 6 bytes, padded to 8, and two such rows make 16.
    const auto kept = bitmap(good, 16);
    ASSERT_EQ(database.setThumbnailBitmaps(kept.data(), kept.data()), Tarn::eOk);

    BitmapInfoHeader badSize = good, noWidth = good, oddBits = good, tooManyColours = good, packed = good;
    badSize.size = 12;
    noWidth.width = 0;
    oddBits.bitCount = 7;
    // One bit per pixel allows two colours, so three are refused.
    tooManyColours.bitCount = 1;
    tooManyColours.coloursUsed = 3;
    packed.compression = 1;
    for (const BitmapInfoHeader& bad : {badSize, noWidth, oddBits, tooManyColours, packed}) {
        const auto bytes = bitmap(bad, 64);
        // The null first argument would clear image 0 if it were applied, so finding it kept shows
        // that nothing changes before the second image has been checked.
        EXPECT_EQ(database.setThumbnailBitmaps(nullptr, bytes.data()), Tarn::eInvalidInput);
        EXPECT_EQ(imp->previewImage(0), kept);
        EXPECT_EQ(imp->previewImage(1), kept);
    }
    EXPECT_EQ(database.setThumbnailBitmaps(nullptr, nullptr), Tarn::eOk);
    EXPECT_TRUE(imp->previewImage(0).empty());
    EXPECT_EQ(database.thumbnailBitmap(), nullptr);

    // One image replaces both, and is handed out as stored.
    ASSERT_EQ(database.setThumbnailBitmaps(kept.data(), kept.data()), Tarn::eOk);
    ASSERT_EQ(database.setThumbnailBitmap(kept.data()), Tarn::eOk);
    EXPECT_TRUE(imp->previewImage(1).empty());
    // The pointer leads into the database's own storage and is not a separate copy.
    EXPECT_EQ(database.thumbnailBitmap(), imp->previewImage(0).data());
}

TEST_F(Previews, HandlesAreIssuedFromTheSeed)
{
    const KoDbHandle seed = imp->handseed();
    KoDbHandle next = seed;
    ++next;
    // The current seed itself is handed out and only then advanced by one.
    EXPECT_EQ(imp->issueKoDbHandle(), seed);
    EXPECT_EQ(imp->handseed(), next);
}
