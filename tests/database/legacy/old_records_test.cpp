/*
 * Builds old entity records byte by byte, writes them to a scratch file and checks which offsets
 * `entvalid` accepts and where `recovent` finds the next valid record. The fixture holds one open
 * file at a time and deletes it in TearDown, so a test that writes repeatedly must close the file
 * and reset the pointer between rounds. The remaining tests need no file and check the object id
 * of a record, the abort report and the generated names.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/legacy/old_records.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>

#include "support/test_host.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// An old entity record of a kind and flags, `length` bytes with its checksum behind.
std::vector<std::uint8_t> record(std::uint8_t kind, std::uint8_t flags, std::uint16_t length)
{
    // The length is stored low byte first and counts the header, body and two checksum bytes.
    std::vector<std::uint8_t> bytes = {
        kind, flags, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 7, 0, 8, 0};
    // For length 24 this stops at 22 bytes, leaving two for the sum. For length 8 the header
    // already exceeds 6, so nothing is added and ten bytes are written under a stated length of 8.
    while (bytes.size() < static_cast<std::size_t>(length - 2))
        bytes.push_back(static_cast<std::uint8_t>(bytes.size() * 37));
    // The running sum lives behind these calls, so their order matters; it covers everything
    // before the checksum itself.
    crcinit();
    crcadd(bytes.data(), bytes.size());
    const std::uint16_t sum = crcend();
    bytes.push_back(static_cast<std::uint8_t>(sum));
    bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
    return bytes;
}

class OldRecords : public testing::Test
{
protected:
    void write(const std::vector<std::uint8_t>& bytes)
    {
        file = AFILE::open(u"old_records.ko$", "w+bt");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->writeBinaryBytes(bytes.data(), bytes.size()), bytes.size());
    }
    void TearDown() override
    {
        // Null when a test has already closed its file, or when opening failed.
        if (file)
            (void)AFILE::closeAndDelete(file);
    }

    kodb::test::TestHost host;
    AFILE* file = nullptr;
};

TEST_F(OldRecords, TheScanFindsTheNextRecordThatHoldsTogether)
{
    std::vector<std::uint8_t> bytes = {0xEE, 0x01, 0x20};
    const std::vector<std::uint8_t> line = record(1, 0, 24);
    bytes.insert(bytes.end(), line.begin(), line.end());
    write(bytes);
    EXPECT_FALSE(r12misc::entvalid(file, 0));
    EXPECT_TRUE(r12misc::entvalid(file, 3));
    // An offset no scan returns, so the later checks can prove that a failed scan leaves `at`
    // untouched.
    std::int64_t at = -7;
    ASSERT_EQ(r12misc::recovent(file, 0, static_cast<std::int64_t>(bytes.size()), at), 0);
    EXPECT_EQ(at, 3);
    at = -7;
    EXPECT_EQ(r12misc::recovent(file, 4, static_cast<std::int64_t>(bytes.size()), at), -1);
    // An empty range finds nothing, even though a valid record starts at 3.
    EXPECT_EQ(r12misc::recovent(file, 3, 3, at), -1);
    EXPECT_EQ(at, -7);
    EXPECT_FALSE(r12misc::entvalid(file, static_cast<std::int64_t>(bytes.size()) - 4)) << "runs past the end";
}

// A damaged header may give the section an end far past the file: the scan stops at the file's last byte.
TEST_F(OldRecords, TheScanEndsWithTheFileWhateverEndItIsGiven)
{
    std::vector<std::uint8_t> bytes(64, 0xEE);
    const std::vector<std::uint8_t> line = record(1, 0, 24);
    bytes.insert(bytes.end(), line.begin(), line.end());
    write(bytes);
    std::int64_t at = -7;
    const double start = kodb::test::threadSeconds();
    ASSERT_EQ(r12misc::recovent(file, 0, 0x1FFFFFFF, at), 0);
    EXPECT_EQ(at, 64);
    // Starts one byte past the record's beginning, so nothing is left to find; trusting the given
    // end would mean trying over 536 million offsets.
    EXPECT_EQ(r12misc::recovent(file, 65, 0x1FFFFFFF, at), -1);
    EXPECT_LT(kodb::test::threadSeconds() - start, 1.0) << "the scan went on past the file's end";
}

TEST_F(OldRecords, RecordsOfUnknownKindsSizesOrSumsAreRefused)
{
    struct Row
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool valid;
    };
    std::vector<std::uint8_t> damaged = record(1, 0, 24);
    // Flips one body bit after the sum was computed; kind, flags and length stay valid, so only
    // the checksum can refuse it.
    damaged[10] ^= 1;
    // Whether the 0x80 flag is allowed depends on the kind: 19 needs it, 14 is accepted with it,
    // and 1 is refused with it.
    const Row rows[] = {
        {"line", record(1, 0, 24), true},
        {"kind 10", record(10, 0, 24), false},
        {"kind 27", record(27, 0, 24), false},
        {"unmarked sequence end", record(19, 0, 24), false},
        {"marked sequence end", record(19, 0x80, 24), true},
        {"marked vertex", record(14, 0x80, 24), true},
        {"marked line", record(1, 0x80, 24), false},
        {"too short", record(1, 0, 8), false},
        {"damaged", damaged, false},
    };
    for (const Row& row : rows) {
        write(row.bytes);
        EXPECT_EQ(r12misc::entvalid(file, 0), row.valid) << row.name;
        (void)AFILE::closeAndDelete(file);
        // Keeps TearDown from closing the same file again.
        file = nullptr;
    }
}

TEST(OldRecordObjects, OnlyARecordOfANewerObjectHoldsOne)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    erstruc record;
    record.objectId = database.blockTableId();
    record.setKind(26);
    EXPECT_EQ(getPostR12Object(record), database.blockTableId());
    // The object id stays set, so the null result comes from the kind alone.
    record.setKind(1);
    EXPECT_TRUE(getPostR12Object(record).isNull());
}

TEST(OldRecordObjects, FailuresAreReportedAndSalvagedRecordsNamedAfresh)
{
    kodb::test::TestHost host;
    r12misc::smAbort(42);
    EXPECT_NE(host.output().find(u"SMIO 42"), std::u16string::npos);
    char16_t* first = nullptr;
    char16_t* second = nullptr;
    // Each call hands back an array the caller owns and must release with `delete[]`.
    r12misc::osmio_symtuname(first);
    r12misc::osmio_symtuname(second);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    delete[] first;
    delete[] second;
}

} // namespace
