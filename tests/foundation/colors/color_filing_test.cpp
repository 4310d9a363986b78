/*
 * Checks how colours and dates pass through recording filers: the test writes an object, looks at
 * the recorded values or groups, and reads them back into a fresh object. The filer's version
 * decides the form a colour takes, from a lone 16-bit index to a colour word with names. Other
 * cases edit or cut short the recording to see what a reader keeps when the data is damaged,
 * missing or followed by something else.
 */
#include "test_filers.h"

#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/colors/color.h>

#include <gtest/gtest.h>

namespace {

using Kind = RecordingZsfFiler::Kind;

// Red, green and blue that no index need match, plus both names, so that a form which drops any
// part shows it.
KoCmColor namedTeal()
{
    KoCmColor color;
    EXPECT_EQ(color.setRGB(0, 128, 128), Tarn::eOk);
    EXPECT_EQ(color.setNames(u"Teal", u"Sea"), Tarn::eOk);
    return color;
}

std::u16string text(const char16_t* value)
{
    return value ? value : u"<null>";
}

} // namespace

TEST(ColorFiling, BinaryFormsByVersion)
{
    const KoCmColor teal = namedTeal();
    RecordingZsfFiler current(27);
    ASSERT_EQ(teal.zsfOut(&current), Tarn::eOk);
    ASSERT_EQ(current.values.size(), 5u);
    // The index slot is 0 because the real value follows in the colour word: method byte C2, then
    // 00, 80, 80 for 0, 128, 128. The 3 after it announces both names, which take the last two
    // places.
    EXPECT_EQ(current.values[0].number, 0);
    EXPECT_EQ(current.values[1].number, 0xC2008080);
    EXPECT_EQ(current.values[2].number, 3);
    EXPECT_EQ(current.values[4].text, u"Sea");
    KoCmColor back;
    ASSERT_EQ(back.zsfIn(&current), Tarn::eOk);
    EXPECT_TRUE(back == teal);

    // At version 23 the colour shrinks to its index, so the exact RGB value and the names are
    // lost, and what comes back is an index colour with the same index as teal.
    RecordingZsfFiler old(23);
    ASSERT_EQ(teal.zsfOut(&old), Tarn::eOk);
    ASSERT_EQ(old.values.size(), 1u);
    EXPECT_EQ(old.values[0].kind, Kind::uint16);
    KoCmColor fromOld;
    ASSERT_EQ(fromOld.zsfIn(&old), Tarn::eOk);
    EXPECT_TRUE(fromOld.isByTCI());
    EXPECT_FALSE(fromOld.hasColorName());
    EXPECT_EQ(fromOld.colorIndex(), teal.colorIndex());

    // The true-colour pair keeps value and names even at version 19, where this test expects
    // nothing to be lost.
    RecordingZsfFiler trueColor(19);
    ASSERT_EQ(teal.zsfOutAsTrueColor(&trueColor), Tarn::eOk);
    KoCmColor fromTrue;
    ASSERT_EQ(fromTrue.zsfInAsTrueColor(&trueColor), Tarn::eOk);
    EXPECT_TRUE(fromTrue == teal);
}

TEST(ColorFiling, EmbeddedComplexColoursAreSkipped)
{
    RecordingZsfFiler filer(27);
    RecordingZsfFiler copy(27);
    // Both filers get the same stream, because reading uses up the values and the two readers are
    // to be compared on equal input.
    for (RecordingZsfFiler* target : {&filer, &copy}) {
        ASSERT_EQ(target->writeUInt16(265), Tarn::eOk);
        ASSERT_EQ(target->writeUInt16(5), Tarn::eOk); // the complex colour's index
        ASSERT_EQ(target->writeUInt32(0xC2010203), Tarn::eOk);
        ASSERT_EQ(target->writeUInt8(0), Tarn::eOk);
    }
    KoCmColor color;
    ASSERT_EQ(color.zsfIn(&filer), Tarn::eOk);
    // zsfIn stops after the complex colour's index and leaves the colour by layer, with the colour
    // word and the flag byte still waiting. zsfInAsTrueColor reads on and takes that word.
    EXPECT_TRUE(color.isByLayer());
    EXPECT_EQ(filer.values.size(), 2u);
    ASSERT_EQ(color.zsfInAsTrueColor(&copy), Tarn::eOk);
    EXPECT_EQ(color.color(), 0xC2010203u);
}

TEST(ColorFiling, FailedReadsStopAndReport)
{
    const KoCmColor teal = namedTeal();
    // Teal files five values, so the limits 0 to 4 make a different read fail each time.
    for (int reads = 0; reads < 5; ++reads) {
        RecordingZsfFiler filer(27);
        ASSERT_EQ(teal.zsfOut(&filer), Tarn::eOk);
        filer.failAfter = reads;
        KoCmColor color;
        EXPECT_EQ(color.zsfIn(&filer), Tarn::eEndOfFile) << reads;
        // With at most the index slot read, the colour still has its starting value: the 0 in that
        // slot must not turn it into by block.
        if (reads <= 1) {
            EXPECT_TRUE(color.isByLayer());
        }
    }
    RecordingZsfFiler invalid(27);
    ASSERT_EQ(invalid.writeUInt16(0), Tarn::eOk);
    // The method byte 0x12 is no known method. The read still succeeds, but the word is not taken
    // and the colour keeps index 3.
    ASSERT_EQ(invalid.writeUInt32(0x12000000), Tarn::eOk);
    ASSERT_EQ(invalid.writeUInt8(0), Tarn::eOk);
    KoCmColor kept;
    ASSERT_EQ(kept.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(kept.zsfIn(&invalid), Tarn::eOk);
    EXPECT_EQ(kept.colorIndex(), 3);
}

TEST(ColorFiling, ExchangeForms)
{
    const struct
    {
        std::uint32_t value;
        std::vector<std::int16_t> codes;
    } cases[] = {
        {0xC0000000, {62}},      {0xC5000000, {62}},      {0xC8000000, {62}},      {0xC3000005, {62}},
        {0xC2000000, {62, 420}}, {0xC2102030, {62, 420}}, {0xC6FF0000, {62, 420}}, {0x12000000, {}},
    };
    for (const auto& c : cases) {
        KoCmColor color;
        (void)color.setColor(c.value); // the last is refused and stays by layer, so it is set raw below
        GroupZtxFiler filer(27);
        // setColorMethod reports the bad method but stores it all the same. A colour still by
        // layer would write group 62, so the empty list of codes proves that the method got
        // through.
        if (c.value == 0x12000000) {
            KoCmColor raw;
            ASSERT_EQ(raw.setColorMethod(static_cast<KoCmEntityColor::ColorMethod>(0x12)), Tarn::eInvalidInput);
            color = raw;
        }
        ASSERT_EQ(color.ztxOut(&filer, 0), Tarn::eOk);
        std::vector<std::int16_t> codes;
        for (const auto& group : filer.groups)
            codes.push_back(group.code);
        EXPECT_EQ(codes, c.codes) << std::hex << c.value;
    }
    KoCmColor foreground;
    ASSERT_EQ(foreground.setColor(0xC5000000), Tarn::eOk);
    GroupZtxFiler filer(27);
    ASSERT_EQ(foreground.ztxOut(&filer, 3), Tarn::eOk);
    // The offset is added to the group code, 62 + 3 = 65, and the foreground colour is written as
    // index 7.
    EXPECT_EQ(filer.groups[0].code, 65);
    EXPECT_EQ(filer.groups[0].number, 7);
    // Offsets end at 7, which the round trips below still use; 8 is refused.
    EXPECT_EQ(foreground.ztxOut(&filer, 8), Tarn::eInvalidInput);
    GroupZtxFiler old(23);
    EXPECT_EQ(foreground.ztxOut(&old, 0), Tarn::eNotImplementedYet);
    EXPECT_TRUE(old.groups.empty());

    // An empty name counts as a name but makes an empty dictionary key, so groups 62 and 420 are
    // written and no key group follows.
    KoCmColor emptyName;
    ASSERT_EQ(emptyName.setRGB(1, 2, 3), Tarn::eOk);
    ASSERT_EQ(emptyName.setNames(u""), Tarn::eOk);
    GroupZtxFiler noKey(27);
    ASSERT_EQ(emptyName.ztxOut(&noKey, 0), Tarn::eOk);
    EXPECT_EQ(noKey.groups.size(), 2u);
}

TEST(ColorFiling, ExchangeRoundTrips)
{
    KoCmColor black;
    ASSERT_EQ(black.setRGB(0, 0, 0), Tarn::eOk);
    ASSERT_EQ(black.setNames(u"Ink", u"Pens"), Tarn::eOk);
    const KoCmColor teal = namedTeal();
    for (int offset : {0, 2, 7}) {
        for (const KoCmColor* original : {static_cast<const KoCmColor*>(&black), &teal}) {
            GroupZtxFiler filer(27);
            ASSERT_EQ(original->ztxOut(&filer, offset), Tarn::eOk);
            // A reader learns that the colour has ended by meeting a group it does not want, so
            // one is put behind the colour's three.
            filer.groups.push_back({0, 0, u"next"});
            KoCmColor back;
            ASSERT_EQ(back.ztxIn(&filer, offset), Tarn::eOk);
            // True black keeps its method and its names: group 420 of 0 is a colour too.
            EXPECT_TRUE(back == *original) << std::hex << original->color() << " offset " << offset;
            EXPECT_EQ(filer.readAt, 3u); // the group that follows is handed back
        }
    }

    GroupZtxFiler none(27);
    none.groups = {{62, 257, {}}};
    KoCmColor color;
    ASSERT_EQ(color.ztxIn(&none, 0), Tarn::eOk);
    EXPECT_TRUE(color.isNone());
    GroupZtxFiler index(27);
    // Behind a plain index the key group does not name the colour.
    index.groups = {{62, 5, {}}, {430, 0, u"UNNAMED$Ignored"}};
    ASSERT_EQ(color.ztxIn(&index, 0), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 5);
    EXPECT_FALSE(color.hasColorName());
    GroupZtxFiler nothing(27);
    // Without a colour group the read succeeds, changes nothing and leaves the foreign group
    // unread.
    nothing.groups = {{8, 0, {}}};
    ASSERT_EQ(color.ztxIn(&nothing, 0), Tarn::eOk);
    EXPECT_EQ(color.colorIndex(), 5);
    EXPECT_EQ(nothing.readAt, 0u);
    EXPECT_EQ(color.ztxIn(&nothing, 9), Tarn::eInvalidInput);
    EXPECT_EQ(text(color.colorName()), u"<null>");
}

TEST(DateFiling, DayThenMilliseconds)
{
    KoDbDate date;
    date.setJulianDate(2451545, 1234);
    RecordingZsfFiler filer(27);
    ASSERT_EQ(date.zsfOut(&filer), Tarn::eOk);
    ASSERT_EQ(filer.values.size(), 2u);
    EXPECT_EQ(filer.values[0].number, 2451545);
    KoDbDate back;
    ASSERT_EQ(back.zsfIn(&filer), Tarn::eOk);
    EXPECT_TRUE(back == date);
    RecordingZsfFiler shortFiler(27);
    ASSERT_EQ(shortFiler.writeInt32(5), Tarn::eOk);
    // The day 5 is there but the milliseconds are not. The date must change as a whole or not at
    // all, so it keeps its earlier value.
    EXPECT_EQ(back.zsfIn(&shortFiler), Tarn::eEndOfFile);
    EXPECT_TRUE(back == date);
}
