// The objects area of a paged file read back a record at a time: in order, out of order, across the runs the file
// takes at once, and again after the file wrote over or behind what was read.

#include "formats/zsf/containers/drawing_file.h"
#include "formats/zsf/drawing_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using namespace zsftest;

namespace {

struct Written
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> starts; // of each record, and the end behind the last
};

// Records of 1 to 97 bytes, with one longer than anything the file keeps of a read at once.
Written writeObjects(const std::u16string& name, KoDb::KoDbZsfVersion version)
{
    Written written;
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::openForWrite(name.c_str(), version, status));
    EXPECT_EQ(status, Tarn::eOk);
    if (!file)
        return written;
    for (std::uint32_t record = 0; record < 4000; ++record) {
        const std::uint32_t size = record == 1500 ? 100000 : 1 + record * 7 % 97;
        std::vector<std::uint8_t> bytes(size);
        for (std::uint32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(record * 31 + i * 7);
        std::uint64_t position = 0;
        EXPECT_EQ(file->appendObjectBytes(bytes.data(), size, position), Tarn::eOk);
        EXPECT_EQ(position, written.bytes.size());
        written.starts.push_back(position);
        written.bytes.insert(written.bytes.end(), bytes.begin(), bytes.end());
    }
    written.starts.push_back(written.bytes.size());
    EXPECT_EQ(file->finishWrite(), Tarn::eOk);
    EXPECT_EQ(file->closeFile(), Tarn::eOk);
    return written;
}

std::vector<std::uint8_t> read(kodb::zsf::ZsfFileInt& file, std::uint64_t position, std::uint32_t count)
{
    std::vector<std::uint8_t> bytes(count);
    EXPECT_EQ(file.readObjectBytes(position, bytes.data(), count), Tarn::eOk) << "at " << position;
    return bytes;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& bytes, std::uint64_t position, std::uint32_t count)
{
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(position + count));
}

} // namespace

TEST(ObjectBytes, EveryRecordReadsAsWrittenInAnyOrder)
{
    kodb::test::TestHost host;
    for (const int number : {25, 27}) {
        SCOPED_TRACE(testing::Message() << "version " << number);
        Folder folder;
        const std::u16string name = folder.file("objects.zsf");
        const Written written = writeObjects(name, version(number));
        Tarn::ErrorStatus status = Tarn::eOk;
        std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), true, status));
        ASSERT_EQ(status, Tarn::eOk);
        ASSERT_TRUE(file);
        ASSERT_EQ(file->objectsSectionSize(), written.bytes.size());
        const std::size_t records = written.starts.size() - 1;
        // In order, then from the last backwards, then hopping about; each also as the view the reader checks.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < records; ++i)
            order.push_back(i);
        for (std::size_t i = records; i-- > 0;)
            order.push_back(i);
        for (std::size_t i = 0; i < records; ++i)
            order.push_back(i * 2654435761u % records);
        for (const std::size_t i : order) {
            const std::uint64_t at = written.starts[i];
            const auto count = static_cast<std::uint32_t>(written.starts[i + 1] - at);
            const std::vector<std::uint8_t> expected = slice(written.bytes, at, count);
            ASSERT_EQ(read(*file, at, count), expected) << "record " << i;
            if (const std::uint8_t* view = file->objectBytesAt(at, count))
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), view)) << "record " << i;
            else
                ASSERT_GT(count, 32 * 1024u) << "record " << i;
        }
        // Past the end nothing is read.
        std::uint8_t byte = 0;
        EXPECT_EQ(file->readObjectBytes(written.bytes.size(), &byte, 1), Tarn::eEndOfFile);
        EXPECT_EQ(file->readObjectBytes(written.bytes.size() - 1, &byte, 2), Tarn::eEndOfFile);
        EXPECT_EQ(file->objectBytesAt(written.bytes.size() - 1, 2), nullptr);
        EXPECT_EQ(file->closeFile(), Tarn::eOk);
    }
}

TEST(ObjectBytes, ReadsAfterTheFileWroteOverOrBehindThemSeeTheNewBytes)
{
    kodb::test::TestHost host;
    Folder folder;
    const std::u16string name = folder.file("objects.zsf");
    const Written written = writeObjects(name, version(27));
    Tarn::ErrorStatus status = Tarn::eOk;
    std::unique_ptr<kodb::zsf::ZsfFileInt> file(kodb::zsf::ZsfFileInt::open(name.c_str(), false, status));
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_TRUE(file);
    const std::uint64_t at = written.starts[10];
    const std::uint32_t count = 40;
    // Read once, so that what follows the record is held too.
    ASSERT_EQ(read(*file, at, count), slice(written.bytes, at, count));
    ASSERT_NE(file->objectBytesAt(at + count, 8), nullptr);

    ASSERT_EQ(file->continueObjects(), Tarn::eOk);
    const std::vector<std::uint8_t> over(count, 0xA5);
    ASSERT_EQ(file->writeObjectBytesAt(at, over.data(), count), Tarn::eOk);
    EXPECT_EQ(read(*file, at, count), over);
    const std::uint8_t* view = file->objectBytesAt(at, count);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(std::equal(over.begin(), over.end(), view));

    // Bytes appended behind the end read back too, held back or handed to the stream.
    const std::vector<std::uint8_t> behind(300, 0x5A);
    std::uint64_t position = 0;
    ASSERT_EQ(file->appendObjectBytes(behind.data(), static_cast<std::uint32_t>(behind.size()), position), Tarn::eOk);
    EXPECT_EQ(position, written.bytes.size());
    EXPECT_EQ(read(*file, position, static_cast<std::uint32_t>(behind.size())), behind);
    EXPECT_EQ(read(*file, at, count), over);
    EXPECT_EQ(file->closeFile(), Tarn::eOk);
}
