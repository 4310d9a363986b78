/*
 * Checks the table-driven copying between global variables and the members of a structure. A
 * descriptor names the member's type and offset, the kind of the global and its address;
 * copyGlobalsToLocals reads the globals into the structure and copyLocalsToGlobals writes them
 * back. The tests cover which pairs of type and kind are converted, zeroed or left alone, how
 * values narrow, and how a settings record that owns memory is duplicated. Kind and address must
 * agree, because the address is passed as an untyped pointer.
 */
#include <kodb/database/core/member_table.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using Descriptor = LayoutMemberDescriptor;

// The initial values mark members that were not touched: -99 and 7 differ from what a copy or a
// zeroing would leave in the cases below.
struct Snapshot
{
    std::int32_t integer = -99;
    std::uint8_t flag = 7;
    std::uint8_t bytes[6] = {};
};

// The size matters for the byte array entry, the only one that passes it; the other entries leave
// it at 0.
Descriptor entry(std::int32_t type, std::size_t offset, std::int32_t kind, void* global, std::int32_t size = 0)
{
    return {type, static_cast<std::int32_t>(offset), size, kind, global};
}

// Frees what a settings record owns and clears the pointers. The text pointer is nulled separately
// because only a copy of it is handed to koutDelBuffer.
void release(KoDbLegacySettingsRecord& record)
{
    for (char16_t*& text : record.texts) {
        void* buffer = text;
        koutDelBuffer(buffer);
        text = nullptr;
    }
    delete record.record;
    delete record.color;
    record.record = nullptr;
    record.color = nullptr;
}

} // namespace

// There are three outcomes. A fitting kind is converted, a kind that the type does not accept sets
// the member to 0, and kSkipped or an unknown type such as 11 leaves the member as it was. For a
// boolean, the 16-bit 256 becomes 1, although its low byte is 0, while a byte is taken over
// unchanged, so 2 stays 2.
TEST(MemberTable, IntegersAndBooleansTakeOnlyTheKindsTheirTypeAccepts)
{
    std::int32_t int32 = -5;
    std::int8_t int8 = -3;
    std::int16_t int16 = 256;
    std::uint8_t byte = 2;
    struct Case
    {
        std::int32_t type;
        std::int32_t kind;
        void* global;
        std::int32_t integer;
        std::uint8_t flag;
    } cases[] = {
        {Descriptor::kInteger, Descriptor::kInt32, &int32, -5, 7},
        {Descriptor::kInteger, Descriptor::kInt8, &int8, -3, 7},
        {Descriptor::kInteger, Descriptor::kInt16, &int16, 256, 7},
        {Descriptor::kInteger, Descriptor::kOtherInt32, &int32, 0, 7},
        {Descriptor::kOtherInteger, Descriptor::kInt32, &int32, 0, 7},
        {Descriptor::kOtherInteger, Descriptor::kOtherInt32, &int32, -5, 7},
        {Descriptor::kInteger, Descriptor::kSkipped, &int32, -99, 7},
        {Descriptor::kBoolean, Descriptor::kInt16, &int16, -99, 1},
        {Descriptor::kBoolean, Descriptor::kByte, &byte, -99, 2},
        {Descriptor::kBoolean, Descriptor::kOtherInt32, &int32, -99, 0},
        {11, Descriptor::kInt32, &int32, -99, 7},
    };
    for (const Case& c : cases) {
        Snapshot snapshot;
        const std::size_t offset =
            c.type == Descriptor::kBoolean ? offsetof(Snapshot, flag) : offsetof(Snapshot, integer);
        // The offset has to follow the type, since a boolean writes the flag and the other types
        // write the integer.
        const Descriptor table[] = {entry(c.type, offset, c.kind, c.global)};
        ASSERT_EQ(copyGlobalsToLocals(&snapshot, 1, table), Tarn::eOk);
        EXPECT_EQ(snapshot.integer, c.integer) << c.type << " from " << c.kind;
        EXPECT_EQ(snapshot.flag, c.flag) << c.type << " from " << c.kind;
    }
}

TEST(MemberTable, PuttingBackNarrowsToTheVariable)
{
    Snapshot snapshot;
    snapshot.integer = 0x12345;
    snapshot.flag = 1;
    std::int16_t int16 = 0;
    std::uint8_t byte = 9;
    std::int32_t other = 4;
    std::int32_t fromFlag = 0;
    const Descriptor table[] = {
        entry(Descriptor::kInteger, offsetof(Snapshot, integer), Descriptor::kInt16, &int16),
        entry(Descriptor::kInteger, offsetof(Snapshot, integer), Descriptor::kByte, &byte),
        entry(Descriptor::kOtherInteger, offsetof(Snapshot, integer), Descriptor::kInt32, &other),
        entry(Descriptor::kBoolean, offsetof(Snapshot, flag), Descriptor::kInt32, &fromFlag),
    };
    ASSERT_EQ(copyLocalsToGlobals(&snapshot, 4, table), Tarn::eOk);
    // The 16-bit variable keeps the low half of 0x12345, which is 0x2345. The byte variable does
    // not get the low byte 0x45 but 1, for a value that is not zero.
    EXPECT_EQ(int16, 0x2345);
    EXPECT_EQ(byte, 1);
    // In this direction a kind that does not fit leaves the global alone, whereas reading such a
    // global sets the member to 0.
    EXPECT_EQ(other, 4);
    EXPECT_EQ(fromFlag, 1);
}

TEST(MemberTable, BytesHandlesAndColoursGoBothWays)
{
    struct Members
    {
        std::uint8_t bytes[6] = {};
        KoDbHandle handle;
        KoCmColor color;
    } members;
    std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // The old form of a handle is eight bytes with the most significant first, so 0x1A, 0x2B at
    // the end reads as 0x1A2B.
    std::uint8_t oldHandle[8] = {0, 0, 0, 0, 0, 0, 0x1A, 0x2B};
    std::int16_t colorIndex = 5;
    // A colour is no plain member, so its place is measured on the structure itself.
    const auto at = [&members](const void* member) {
        return static_cast<std::size_t>(static_cast<const char*>(member) - reinterpret_cast<const char*>(&members));
    };
    const Descriptor table[] = {
        entry(20, at(members.bytes), Descriptor::kByte, bytes, 6),
        entry(Descriptor::kHandle, at(&members.handle), Descriptor::kInt32, oldHandle),
        entry(Descriptor::kColor, at(&members.color), Descriptor::kInt16, &colorIndex),
    };
    // A count of 0 succeeds without looking at the table's entries.
    EXPECT_EQ(copyGlobalsToLocals(&members, 0, table), Tarn::eOk);
    EXPECT_EQ(members.bytes[0], 0);
    ASSERT_EQ(copyGlobalsToLocals(&members, 3, table), Tarn::eOk);
    EXPECT_EQ(std::memcmp(members.bytes, bytes, 6), 0);
    EXPECT_EQ(members.handle, KoDbHandle(0x1A2B));
    EXPECT_EQ(members.color.colorIndex(), 5);

    members.bytes[5] = 60;
    members.handle = KoDbHandle(0x77);
    ASSERT_EQ(members.color.setColorIndex(3), Tarn::eOk);
    ASSERT_EQ(copyLocalsToGlobals(&members, 3, table), Tarn::eOk);
    EXPECT_EQ(bytes[5], 60);
    // All eight bytes are rewritten, not just those the value needs: 0x77 also clears the earlier
    // 0x1A.
    EXPECT_EQ(oldHandle[6], 0);
    EXPECT_EQ(oldHandle[7], 0x77);
    EXPECT_EQ(colorIndex, 3);
}

TEST(MemberTable, ASettingsRecordIsCopiedWithWhatItOwnsAndNothingLeaks)
{
    // The record has no colour object, only a colour index, which decides what the copy receives.
    KoDbLegacySettingsRecord global;
    global.colorIndex = 4;
    global.values[0] = 42;
    ASSERT_EQ(koutNewString(u"ROMANS", global.texts[0]), Tarn::eOk);
    ASSERT_EQ(koutNewString(u"arch", global.texts[5]), Tarn::eOk);
    global.record = new KoDbLegacyMemberRecord;
    global.record->bytes[103] = 8;

    struct Members
    {
        KoDbLegacySettingsRecord settings;
    } members;
    const Descriptor table[] = {entry(Descriptor::kSettingsRecord, 0, Descriptor::kInt32, &global)};
    // Twice: the second copy frees what the first made.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(copyGlobalsToLocals(&members, 1, table), Tarn::eOk);
        const KoDbLegacySettingsRecord& copy = members.settings;
        EXPECT_EQ(copy.values[0], 42);
        // Different addresses with equal contents prove a deep copy. A shared pointer would be
        // freed twice, once through each record.
        ASSERT_NE(copy.texts[0], global.texts[0]);
        EXPECT_EQ(std::u16string(copy.texts[0]), u"ROMANS");
        EXPECT_EQ(std::u16string(copy.texts[5]), u"arch");
        EXPECT_EQ(copy.texts[1], nullptr);
        ASSERT_NE(copy.record, global.record);
        EXPECT_EQ(copy.record->bytes[103], 8);
        // Without a colour of its own the copy gets one by layer of the record's colour index.
        ASSERT_NE(copy.color, nullptr);
        EXPECT_EQ(copy.color->colorIndex(), 4);
    }

    // Back the other way, the member's own colour is copied.
    ASSERT_EQ(members.settings.color->setColorIndex(2), Tarn::eOk);
    // The global already owns texts and a record here, so this copy has to replace owned memory as
    // well as create the colour.
    ASSERT_EQ(copyLocalsToGlobals(&members, 1, table), Tarn::eOk);
    ASSERT_NE(global.color, nullptr);
    EXPECT_EQ(global.color->colorIndex(), 2);
    EXPECT_EQ(std::u16string(global.texts[0]), u"ROMANS");
    // Member and global own separate buffers, so both need releasing.
    release(members.settings);
    release(global);
}
