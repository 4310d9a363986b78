#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/containers/versions.h"
#include "formats/zsf/sections/object_map.h"
#include "formats/zsf/sections/object_records.h"
#include "formats/zsf/sections/section_extension_data.h"
#include "formats/zsf/sections/share_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

using namespace kodb::zsf;

namespace {

std::vector<std::uint8_t> headerOf(const char* magic, std::uint8_t headerClass, std::uint8_t maintenance = 0,
                                   std::uint8_t writer = 0, std::uint8_t writerMaintenance = 0)
{
    std::vector<std::uint8_t> header(64, 0);
    std::memcpy(header.data(), magic, std::strlen(magic));
    header[11] = maintenance;
    header[12] = headerClass;
    header[17] = writer;
    header[18] = writerMaintenance;
    return header;
}

} // namespace

TEST(ZsfFileHeader, MagicsGiveTheirVersionsLayoutsAndSupport)
{
    struct Case
    {
        const char* magic;
        std::uint8_t headerClass;
        std::uint8_t writer;
        std::uint8_t writerMaintenance;
        std::int32_t version;
        FileKind kind;
        SupportClass support;
    };
    const Case cases[] = {
        {"RE1021", 3, 0, 0, 27, FileKind::paged, SupportClass::supported},
        {"RE1021", 2, 0, 0, 27, FileKind::paged, SupportClass::unsupported},
        {"VU1018", 3, 0, 0, 25, FileKind::paged, SupportClass::supported},
        {"KO402b", 3, 0, 0, 25, FileKind::paged, SupportClass::supported},
        {"KO701a", 3, 0, 0, 26, FileKind::paged, SupportClass::supported},
        {"KO1015", 1, 0, 0, 23, FileKind::stream, SupportClass::supported},
        {"KO1009", 1, 0, 0, 16, FileKind::release12, SupportClass::supported},
        {"KO1014", 1, 22, 40, 21, FileKind::stream, SupportClass::unsupported},
        {"KO1014", 1, 22, 41, 21, FileKind::stream, SupportClass::supported},
        {"KO1.2", 1, 0, 0, 1, FileKind::release12, SupportClass::obsolete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magic);
        const std::vector<std::uint8_t> header = headerOf(c.magic, c.headerClass, 0, c.writer, c.writerMaintenance);
        const ParsedHeader parsed = parseZsfFileHeader(header.data(), header.size());
        EXPECT_EQ(static_cast<std::int32_t>(parsed.version), c.version);
        EXPECT_EQ(parsed.kind, c.kind);
        EXPECT_EQ(parsed.support, c.support);
        EXPECT_TRUE(parsed.known);
    }
    const std::vector<std::uint8_t> later = headerOf("KO1040", 3);
    EXPECT_EQ(parseZsfFileHeader(later.data(), later.size()).kind, FileKind::laterRelease);
    const std::vector<std::uint8_t> strange = headerOf("KO1ABC", 3);
    EXPECT_FALSE(parseZsfFileHeader(strange.data(), strange.size()).known);
    EXPECT_EQ(parseZsfFileHeader(later.data(), 63).kind, FileKind::unrecognised);
}

TEST(ZsfFileHeader, TheWriterNamesOnlyItsOwnVersions)
{
    EXPECT_STREQ(zsfVersionMagic(static_cast<KoDb::KoDbZsfVersion>(27)), "RE1021");
    EXPECT_STREQ(zsfVersionMagic(static_cast<KoDb::KoDbZsfVersion>(21)), "KO1014");
    EXPECT_STREQ(zsfVersionMagic(static_cast<KoDb::KoDbZsfVersion>(26)), "Unknown Version???");
    EXPECT_EQ(saveMaintenance(static_cast<KoDb::KoDbZsfVersion>(25)), 104);
    EXPECT_EQ(mapSystemError(kodb::platform::SystemError::diskFull), Tarn::eOutOfDisk);
    EXPECT_EQ(mapSystemError(kodb::platform::SystemError::sharingViolation), Tarn::eFileSharingViolation);
}

TEST(ZsfObjectMap, BlocksHoldDifferencesAndReadBackIntoStubs)
{
    std::vector<ObjectLocation> locations = {{nullptr, 3, 50}, {nullptr, 1, 0}, {nullptr, 2, 100}};
    sortObjectLocations(locations);
    std::vector<ObjectMapBlock> blocks;
    const std::vector<std::uint8_t> map = encodeObjectMap(locations, blocks);
    const std::vector<std::uint8_t> first = {0x00, 0x09, 0x01, 0x00, 0x01, 0xE4, 0x00, 0x01, 0x72};
    ASSERT_GE(map.size(), 9u + 2 + 4);
    EXPECT_EQ(std::vector<std::uint8_t>(map.begin(), map.begin() + 9), first);
    EXPECT_EQ(std::vector<std::uint8_t>(map.begin() + 11, map.begin() + 13), (std::vector<std::uint8_t>{0x00, 0x02}));
    ASSERT_EQ(blocks.size(), 2u);

    KoDbHandleTable table;
    std::vector<ObjectMapBlock> read;
    bool duplicate = true;
    ASSERT_EQ(readObjectMap(map, table, true, read, duplicate), Tarn::eOk);
    EXPECT_FALSE(duplicate);
    ASSERT_NE(table.find(KoDbHandle(2)), nullptr);
    EXPECT_EQ(table.find(KoDbHandle(2))->targetWord(), 100u);
    EXPECT_TRUE(table.find(KoDbHandle(3))->hasFlag(KoDbStub::kInFile));

    std::vector<std::uint8_t> damaged = map;
    damaged[4] ^= 0x01;
    KoDbHandleTable other;
    EXPECT_EQ(readObjectMap(damaged, other, true, read, duplicate), Tarn::eZsfCRCDoesNotMatch);
    std::vector<std::uint8_t> oversized = map;
    oversized[0] = 0x09; // a block of 2,313 bytes
    EXPECT_EQ(readObjectMap(oversized, other, false, read, duplicate), Tarn::eZsfObjectImproperlyRead);
}

// Handles of every width come out in order, and a handle written twice keeps its two locations in the order given.
TEST(ZsfObjectMap, LocationsAreSortedByTheWholeHandle)
{
    std::mt19937_64 random(11);
    std::vector<ObjectLocation> locations;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        const int bits = 1 + static_cast<int>(random() % 64);
        locations.push_back({nullptr, random() >> (64 - bits), i});
    }
    locations.push_back({nullptr, locations[7].handle, 5000});
    std::vector<ObjectLocation> expected = locations;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ObjectLocation& a, const ObjectLocation& b) { return a.handle < b.handle; });
    sortObjectLocations(locations);
    ASSERT_EQ(locations.size(), expected.size());
    for (std::size_t i = 0; i < locations.size(); ++i) {
        EXPECT_EQ(locations[i].handle, expected[i].handle) << i;
        EXPECT_EQ(locations[i].position, expected[i].position) << i;
    }
}

// The shapes a save gives: one long run of rising handles with others before and after it, a handle twice in
// either part or across them, more others than the run's merge takes, nothing out of order, nothing at all.
TEST(ZsfObjectMap, ARunOfRisingHandlesAndTheOthersComeOutInOrder)
{
    struct Shape
    {
        const char* name;
        std::size_t before, run, after;
        std::vector<std::pair<std::size_t, std::size_t>> sameHandle; ///< the second takes the first's handle
    };
    const std::vector<Shape> shapes = {
        {"others around a run", 40, 3000, 25, {}},
        {"others after a run only", 0, 3000, 7, {}},
        {"a run after the others", 9, 3000, 0, {}},
        {"a run alone", 0, 3000, 0, {}},
        {"a handle of the run again among the others", 40, 3000, 25, {{100, 3050}}},
        {"an other's handle again in the run", 40, 3000, 25, {{3, 500}}},
        {"a handle twice among the others", 40, 3000, 25, {{5, 3060}}},
        {"more others than the merge takes", 400, 1000, 300, {}},
        {"one", 0, 1, 0, {}},
        {"none", 0, 0, 0, {}},
    };
    for (const Shape& shape : shapes) {
        std::mt19937_64 random(5);
        std::vector<ObjectLocation> locations;
        std::uint64_t position = 0;
        const auto other = [&] { locations.push_back({nullptr, 1 + random() % 100000, ++position}); };
        for (std::size_t i = 0; i < shape.before; ++i)
            other();
        for (std::size_t i = 0; i < shape.run; ++i)
            locations.push_back({nullptr, 200 + 3 * i, ++position});
        for (std::size_t i = 0; i < shape.after; ++i)
            other();
        // The random handles that fell twice are made unique, apart from those the shape asks for.
        std::set<std::uint64_t> taken;
        for (ObjectLocation& location : locations)
            while (!taken.insert(location.handle).second)
                location.handle = 1 + random() % 100000;
        for (const auto& [first, second] : shape.sameHandle)
            locations[second].handle = locations[first].handle;
        std::vector<ObjectLocation> expected = locations;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const ObjectLocation& a, const ObjectLocation& b) { return a.handle < b.handle; });
        sortObjectLocations(locations);
        ASSERT_EQ(locations.size(), expected.size()) << shape.name;
        for (std::size_t i = 0; i < locations.size(); ++i) {
            ASSERT_EQ(locations[i].handle, expected[i].handle) << shape.name << ", at " << i;
            ASSERT_EQ(locations[i].position, expected[i].position) << shape.name << ", at " << i;
        }
    }
}

TEST(ZsfObjectMap, FullBlocksStartAfreshAndLargeNumbersKeepTheirBits)
{
    std::vector<ObjectLocation> locations;
    for (std::uint64_t h = 1; h <= 2000; ++h)
        locations.push_back({nullptr, h * 0x10000000ull, h * 300});
    std::vector<ObjectMapBlock> blocks;
    const std::vector<std::uint8_t> map = encodeObjectMap(locations, blocks);
    ASSERT_GT(blocks.size(), 2u);
    for (const ObjectMapBlock& block : blocks)
        EXPECT_LE(block.bytes.size(), 2048u + 2);
    KoDbHandleTable table;
    std::vector<ObjectMapBlock> read;
    bool duplicate = false;
    ASSERT_EQ(readObjectMap(map, table, true, read, duplicate), Tarn::eOk);
    EXPECT_EQ(table.find(KoDbHandle(1500 * 0x10000000ull))->targetWord(), 1500u * 300);

    // An entry still goes in while the block holds at most 2031 bytes: entries of three bytes fill the first block
    // to 2033.
    std::vector<ObjectLocation> even;
    for (std::uint64_t h = 1; h <= 700; ++h)
        even.push_back({nullptr, h, h * 100});
    std::vector<ObjectMapBlock> evenBlocks;
    const std::vector<std::uint8_t> evenMap = encodeObjectMap(even, evenBlocks);
    ASSERT_GE(evenMap.size(), 2u);
    EXPECT_EQ((evenMap[0] << 8) | evenMap[1], 2033);

    std::vector<std::uint8_t> size;
    appendRecordSize(size, 40000);
    EXPECT_EQ(size, (std::vector<std::uint8_t>{0x40, 0x9C | 0x80, 0x01, 0x00}));
}

TEST(ZsfShareInfo, TheTextIsBoundedByTheStreamAndEndsAtItsTerminator)
{
    ShareInfo info;
    info.first = 3;
    info.second = 7;
    info.text = "someone";
    std::vector<std::uint8_t> bytes = encodeShareInfo(info);
    ShareInfo back;
    ASSERT_EQ(decodeShareInfo(bytes, back), Tarn::eOk);
    EXPECT_EQ(back.first, 3u);
    EXPECT_EQ(back.text, "someone");
    bytes[12] = 0xFF; // a count beyond the stream
    EXPECT_EQ(decodeShareInfo(bytes, back), Tarn::eFilerError);
    EXPECT_EQ(back.text, "someone");
    bytes[12] = 7;
    bytes[16 + 4] = 0;
    ASSERT_EQ(decodeShareInfo(bytes, back), Tarn::eOk);
    EXPECT_EQ(back.text, "some");
}

TEST(ZsfSectionExtensionData, ItemsReadBackAndAreWrittenAgain)
{
    SectionExtensionData data(u"SummaryInfo");
    EXPECT_EQ(data.addBinary(3, nullptr, 0), Tarn::eMustBeNonZero);
    ASSERT_EQ(data.addInt32(1, 7), Tarn::eOk);
    ASSERT_EQ(data.addString(2, u"seven"), Tarn::eOk);
    const std::uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(data.addBinary(3, bytes, 3), Tarn::eOk);
    KoDbFastZsfFiler out;
    ASSERT_EQ(data.zsfOut(out), Tarn::eOk);

    SectionExtensionData back(u"SummaryInfo");
    KoDbFastZsfFiler in(out.bytes());
    ASSERT_EQ(back.zsfIn(in, in.remaining()), Tarn::eOk);
    ASSERT_EQ(back.items().size(), 3u);
    EXPECT_EQ(back.items()[1].text, u"seven");
    KoDbFastZsfFiler again;
    ASSERT_EQ(back.zsfOut(again), Tarn::eOk);
    EXPECT_EQ(again.bytes(), out.bytes());

    // A binary length beyond the section is refused, not allocated.
    std::vector<std::uint8_t> damaged = out.bytes();
    damaged[damaged.size() - 3 - 4 + 2] = 0x7F;
    KoDbFastZsfFiler bad(damaged);
    SectionExtensionData refused(u"SummaryInfo");
    EXPECT_EQ(refused.zsfIn(bad, bad.remaining()), Tarn::eFilerError);
    EXPECT_EQ(refused.items().size(), 2u);
}
