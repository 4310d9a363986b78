/*
 * Compares GUIDs, bitmap headers and variants with bytes, texts and field values written out by
 * hand. The GUID and header tests also read their own output back, while the literal bytes catch a
 * mistake made alike in both directions. The tests share no state and can run in any order.
 */
#include <kodb/platform/interop/bitmap_header.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/platform/interop/variant.h>

#include <gtest/gtest.h>

#include <set>

using namespace kodb::platform;

namespace {

TEST(GuidTest, TextFormAndStoredBytes)
{
    const Guid guid{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(guidToText(guid), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    Guid read;
    ASSERT_TRUE(guidFromText(u"{12345678-9abc-def0-0123-456789abcdef}", read));
    EXPECT_EQ(read, guid);
    const std::array<std::uint8_t, 16> bytes = guidBytes(guid);
    EXPECT_EQ(bytes[0], 0x78) << "data1 is stored little-endian";
    EXPECT_EQ(bytes[4], 0xBC);
    EXPECT_EQ(bytes[8], 0x01) << "data4 is stored as it stands";
    EXPECT_EQ(guidFromBytes(bytes), guid);

    // Each text breaks one rule: no braces, a G among the hex digits, the first hyphen one place
    // late, a digit short. The third is still 38 characters long, so checking the length alone
    // would let it through.
    for (const char16_t* bad : {u"12345678-9ABC-DEF0-0123-456789ABCDEF", u"{12345678-9ABC-DEF0-0123-456789ABCDEG}",
                                u"{123456789-ABC-DEF0-0123-456789ABCDEF}", u"{12345678-9ABC-DEF0-0123-456789ABCDE}"}) {
        // Starting from a filled value shows whether a failed read has written some of the fields.
        Guid untouched = guid;
        EXPECT_FALSE(guidFromText(bad, untouched));
        EXPECT_EQ(untouched, guid);
    }
}

TEST(GuidTest, NewGuidsAreRandomVersionFour)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 100; ++i) {
        Guid guid;
        ASSERT_TRUE(newGuid(guid));
        // The top four bits of data3 hold the version; the top two of data4[0] are binary 10, so
        // that byte lies between 0x80 and 0xBF.
        EXPECT_EQ(guid.data3 >> 12, 4);
        EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
        seen.insert(guidToText(guid));
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(BitmapHeaderTest, StoredFieldsInOrder)
{
    BitmapInfoHeader header;
    header.width = 180;
    header.height = -120;
    header.bitCount = 8;
    header.coloursUsed = 256;
    const auto bytes = header.toBytes();
    EXPECT_EQ(bytes[0], 40);
    EXPECT_EQ(bytes[4], 180);
    // As 32 bits, -120 is 0xFFFFFF88; stored little-endian from byte 8, its highest byte lands at
    // 11.
    EXPECT_EQ(bytes[11], 0xFF) << "a negative height keeps its sign";
    EXPECT_EQ(bytes[14], 8);
    EXPECT_EQ(bytes[32], 0) << "256 colours";
    EXPECT_EQ(bytes[33], 1);
    BitmapInfoHeader back;
    ASSERT_TRUE(BitmapInfoHeader::fromBytes(bytes, back));
    EXPECT_EQ(back, header);
    // One byte less than the 40-byte header must be refused.
    EXPECT_FALSE(BitmapInfoHeader::fromBytes(std::span(bytes).first(39), back));

    BitmapFileHeader file;
    file.fileSize = 0x01020304;
    file.pixelOffset = 54;
    const auto fileBytes = file.toBytes();
    EXPECT_EQ(fileBytes[0], 'B');
    EXPECT_EQ(fileBytes[1], 'M');
    EXPECT_EQ(fileBytes[2], 0x04);
    EXPECT_EQ(fileBytes[10], 54);
    BitmapFileHeader fileBack;
    ASSERT_TRUE(BitmapFileHeader::fromBytes(fileBytes, fileBack));
    EXPECT_EQ(fileBack, file);
}

TEST(VariantTest, ArraysKnowTheirElementType)
{
    const Variant points = Variant::arrayOf(VariantType::real64, 3);
    EXPECT_TRUE(points.isArray());
    // The array flag 0x2000 is joined to the element code 5.
    EXPECT_EQ(points.type, 0x2005);
    EXPECT_EQ(points.elementType(), VariantType::real64);
    ASSERT_EQ(points.elements.size(), 3u);
    EXPECT_EQ(points.elements[0].type, 5);
    EXPECT_EQ(Variant::ofBoolean(true).integer, -1);
    EXPECT_FALSE(Variant::ofText(u"x").isArray());
}

} // namespace
