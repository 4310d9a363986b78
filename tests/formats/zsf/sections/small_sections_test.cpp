#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/handle.h>

#include "formats/zsf/containers/byte_filer.h"
#include "formats/zsf/drawing_fixture.h"
#include "formats/zsf/sections/app_info.h"
#include "formats/zsf/sections/aux_header.h"
#include "formats/zsf/sections/file_state.h"
#include "foundation/basics/little_endian.h"

using namespace zsftest;

namespace {

// Where the fields of the section lie.
constexpr std::size_t kFlags = 2;
constexpr std::size_t kSaveCount = 7;
constexpr std::size_t kFullSaves = 15;
constexpr std::size_t kIncrementalSaves = 17;
constexpr std::size_t kFirstVersions = 23;
constexpr std::size_t kThisSaveKind = 56;
constexpr std::size_t kRunLength = 59;
constexpr std::size_t kSequence = 61;
constexpr std::size_t kHandleSeed = 79;
constexpr std::size_t kVerticalFlags = 83;
constexpr std::size_t kKindCounters = 87;
constexpr std::size_t kSectionSize = 123;

std::vector<std::uint8_t> auxHeader(KoDbDatabase& database, int number, bool fullSave = true)
{
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(kodb::zsf::writeAuxHeader(database, version(number), 7, fullSave, false, bytes), Tarn::eOk);
    EXPECT_EQ(bytes.size(), kSectionSize);
    return bytes;
}

std::uint32_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return kodb::loadLe32(bytes.data() + at);
}

std::uint16_t half(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return kodb::loadLe16(bytes.data() + at);
}

} // namespace

// A drawing never saved before records the writer's version as its first; every save raises the save count and
// the sequence, while the stored counters of the kinds of save are written one above their value each time.
TEST(ZsfAuxHeader, CountsSavesAndRecordsTheFirst)
{
    Drawing drawing;
    kodb::zsf::resetProductCode();
    drawing.host.setProductCode(9);
    const std::vector<std::uint8_t> first = auxHeader(drawing.database, 25);
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[1], 119);
    EXPECT_EQ(first[kFlags], 0x1) << "a full save";
    EXPECT_EQ(half(first, kFirstVersions), 25);
    EXPECT_EQ(half(first, kFirstVersions + 2), 7);
    EXPECT_EQ(half(first, kFirstVersions + 4), 27);
    EXPECT_EQ(half(first, kFirstVersions + 6), 53);
    EXPECT_EQ(first[kThisSaveKind], 5) << "a product code above 5 counts as kind 5";
    EXPECT_EQ(half(first, kKindCounters + 2 * 5), 1);

    const std::vector<std::uint8_t> second = auxHeader(drawing.database, 27, false);
    EXPECT_EQ(word(second, kSaveCount), word(first, kSaveCount) + 1);
    EXPECT_EQ(half(second, kSequence), half(first, kSequence) + 1);
    EXPECT_EQ(half(second, kFirstVersions), 25) << "the first save stays the first";
    for (const auto* bytes : {&first, &second}) {
        EXPECT_EQ(half(*bytes, kFullSaves), (bytes == &first) ? 1 : 0);
        EXPECT_EQ(half(*bytes, kIncrementalSaves), (bytes == &first) ? 0 : 1);
        EXPECT_EQ(half(*bytes, kKindCounters + 2 * 5), 1) << "the stored counters do not change";
    }
    // The same flags and kind again lengthen the run; other flags start a new one.
    const std::vector<std::uint8_t> third = auxHeader(drawing.database, 27, false);
    EXPECT_EQ(half(second, kRunLength), 1);
    EXPECT_EQ(half(third, kRunLength), 2);
    drawing.host.setProductCode(4);
    kodb::zsf::resetProductCode();
    EXPECT_EQ(auxHeader(drawing.database, 27)[kThisSaveKind], 4) << "the host is asked again after a reset";
    kodb::zsf::resetProductCode();
}

// The handle seed goes in when it fits 32 bits; the vertical flags of the process add up from save to save.
TEST(ZsfAuxHeader, HandleSeedAndVerticalFlags)
{
    Drawing drawing;
    const struct
    {
        std::uint64_t seed;
        std::uint32_t written;
    } seeds[] = {{0x2A, 42}, {0x100000000ull, 0xFFFFFFFFu}};
    for (const auto& seed : seeds) {
        ASSERT_EQ(drawing.database.setHandseed(KoDbHandle(seed.seed)), Tarn::eOk);
        EXPECT_EQ(word(auxHeader(drawing.database, 27), kHandleSeed), seed.written);
    }
    kodbVertVer()->setVerticalFlags(0x1);
    (void)auxHeader(drawing.database, 27);
    kodbVertVer()->setVerticalFlags(0x4);
    EXPECT_EQ(word(auxHeader(drawing.database, 27), kVerticalFlags), 0x5u);
    kodbVertVer()->setVerticalFlags(0);
}

// A file without the section counts as saved once by its own version; a file of a version without the later
// fields takes the first product from the host; the sequence of saves starts again with every read.
TEST(ZsfAuxHeader, ReadingTheSection)
{
    Drawing drawing;
    kodb::zsf::SaveRecord& record = kodb::zsf::fileStateOf(drawing.database).saveRecord;
    kodb::zsf::readAuxHeader(drawing.database, version(23), 2, {});
    EXPECT_EQ(record.saveCount, 1);
    EXPECT_EQ(record.firstSaveVersion, 23u);
    EXPECT_EQ(record.firstSaveMaintenance, 2u);

    kodb::zsf::resetProductCode();
    drawing.host.setProductCode(3);
    std::vector<std::uint8_t> bytes = auxHeader(drawing.database, 27);
    bytes[41] = 2; // the first product, where the file keeps it
    kodb::zsf::readAuxHeader(drawing.database, version(27), 53, bytes);
    EXPECT_EQ(record.saveCount, static_cast<std::int32_t>(word(bytes, kSaveCount)));
    EXPECT_EQ(record.firstSaveProductCode, 2);
    EXPECT_EQ(record.saveSequence, 0) << "the file's sequence is not taken up";
    EXPECT_EQ(half(auxHeader(drawing.database, 27), kSequence), 1);

    kodb::zsf::readAuxHeader(drawing.database, version(23), 3, bytes);
    EXPECT_EQ(record.firstSaveProductCode, 3) << "a version 23 file of maintenance 3 has no such field";
    EXPECT_EQ(record.saveCount, static_cast<std::int32_t>(word(bytes, kSaveCount)));
    kodb::zsf::resetProductCode();
}

// A section string of 70,000 units takes the long form and reads back whole; a count beyond the bytes left fails
// without reading.
TEST(ZsfSectionStrings, LongTextsTakeTheLongForm)
{
    const std::u16string text(70000, u'x');
    kodb::zsf::KoDbFastZsfFiler out;
    kodb::zsf::writeSectionString(out, text);
    const std::vector<std::uint8_t>& bytes = out.bytes();
    ASSERT_EQ(bytes.size(), 2u + 4 + 4 + 2 * 70001);
    EXPECT_EQ(half(bytes, 0), 0xFFFF);
    EXPECT_EQ(word(bytes, 2), 0u);
    EXPECT_EQ(word(bytes, 6), 70001u);
    kodb::zsf::KoDbFastZsfFiler in(bytes);
    std::u16string back;
    ASSERT_EQ(kodb::zsf::readSectionString(in, back), Tarn::eOk);
    EXPECT_EQ(back, text);

    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + 100);
    kodb::zsf::KoDbFastZsfFiler shortIn(cut);
    std::u16string kept = u"kept";
    EXPECT_NE(kodb::zsf::readSectionString(shortIn, kept), Tarn::eOk);
    EXPECT_EQ(kept, u"kept");
}
