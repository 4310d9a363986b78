/*
 * Checks the adapter that puts filer calls on top of a file object, and the reader for older byte
 * strings. Values are written through the adapter, the file is rewound, and they are read back in
 * the same order, since nothing in the stream marks their types. Each test opens its own stream.
 */
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/storage/files/afile.h>

#include "database/filers/binary/afile_adapter.h"
#include "database/filers/binary/legacy_strings.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Opens the file when constructed and closes it when destroyed. Adapters borrow the pointer, so
// the stream is declared before them and outlives them.
struct MemoryStream
{
    AFILE* file = AFILE::open(u"adapter.ko$", "w+bt");
    ~MemoryStream() { (void)AFILE::close(file); }

    // Reading everything leaves the position at the end, so a caller must rewind before reading
    // values again.
    std::vector<std::uint8_t> bytes()
    {
        std::vector<std::uint8_t> out(static_cast<std::size_t>(file->size()));
        file->rewind();
        EXPECT_TRUE(file->readAll(out.data(), out.size()));
        return out;
    }
};

} // namespace

TEST(AFileAdapter, WritesRawLittleEndianValues)
{
    MemoryStream stream;
    ASSERT_NE(stream.file, nullptr);
    AFileAdapter adapter(stream.file);
    EXPECT_EQ(adapter.filerType(), KoDb::kUndoFiler);
    EXPECT_EQ(adapter.writeString(u"abc"), Tarn::eOk);
    EXPECT_EQ(adapter.writeInt32(0x01020304), Tarn::eOk);
    EXPECT_EQ(adapter.writeInt16(-2), Tarn::eOk);
    EXPECT_EQ(adapter.writeUInt8(9), Tarn::eOk);
    // The text is a 16-bit count, 3, and then three 16-bit units; -2 is stored as 0xFFFE, low byte
    // first. That makes 2 + 6 + 4 + 2 + 1 = 15 bytes.
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{3, 0, 'a', 0, 'b', 0, 'c', 0, 4, 3, 2, 1, 0xFE, 0xFF, 9}));

    stream.file->rewind();
    char16_t* text = nullptr;
    ASSERT_EQ(adapter.readString(&text), Tarn::eOk);
    EXPECT_EQ(std::u16string(text), u"abc");
    // This overload hands over an allocated buffer, which the caller releases with free.
    std::free(text);
    std::int32_t value = 0;
    EXPECT_EQ(adapter.readInt32(&value), Tarn::eOk);
    EXPECT_EQ(value, 0x01020304);
    std::int16_t small = 0;
    EXPECT_EQ(adapter.readInt16(&small), Tarn::eOk);
    EXPECT_EQ(small, -2);
    std::uint8_t byte = 0;
    EXPECT_EQ(adapter.readUInt8(&byte), Tarn::eOk);
    // All 15 bytes are consumed by now, so one more read has to fail.
    EXPECT_EQ(adapter.readUInt8(&byte), Tarn::eFilerError);
}

TEST(AFileAdapter, LongTextsKeepTheStreamInStep)
{
    MemoryStream stream;
    AFileAdapter adapter(stream.file);
    // 70000 units do not fit a 16-bit count, whose limit is 65535; a wrapped count would give
    // 4464. The 77 written next shows whether the reader stopped exactly where the text ends.
    const std::u16string longText(70000, u'z');
    ASSERT_EQ(adapter.writeString(longText.c_str()), Tarn::eOk);
    ASSERT_EQ(adapter.writeInt32(77), Tarn::eOk);
    stream.file->rewind();
    KoString read;
    ASSERT_EQ(adapter.readString(read), Tarn::eOk);
    EXPECT_EQ(std::u16string(read.kwszPtr()), longText);
    std::int32_t after = 0;
    EXPECT_EQ(adapter.readInt32(&after), Tarn::eOk);
    EXPECT_EQ(after, 77);
}

TEST(AFileAdapter, CountsBeyondTheStreamFail)
{
    MemoryStream stream;
    AFileAdapter adapter(stream.file);
    // The count promises 500 units but a single one follows.
    ASSERT_EQ(adapter.writeUInt16(500), Tarn::eOk);
    ASSERT_EQ(adapter.writeUInt16(u'a'), Tarn::eOk);
    stream.file->rewind();
    char16_t* text = nullptr;
    EXPECT_EQ(adapter.readString(&text), Tarn::eFilerError);
    EXPECT_EQ(text, nullptr);

    // An empty text leaves the output as it was.
    stream.file->rewind();
    ASSERT_EQ(adapter.writeUInt16(0), Tarn::eOk);
    stream.file->rewind();
    char16_t sentinel[] = u"kept";
    // The pointer now refers to a local array, so it must not be freed.
    text = sentinel;
    EXPECT_EQ(adapter.readString(&text), Tarn::eOk);
    EXPECT_EQ(text, sentinel);
}

TEST(LegacyStrings, ReadThroughTheChecksumAndConvert)
{
    MemoryStream stream;
    ASSERT_EQ(stream.file->writeBinaryBytes("caf\xE9\0", 5), 5u);
    stream.file->rewind();
    char16_t out[16] = {u'x'};
    // The result counts the bytes read, terminator included: 5 for a text of four characters. Code
    // page 1252 turns byte E9 into U+00E9.
    EXPECT_EQ(crcreadString(stream.file, out, 16, 5, true, 1252), 5u);
    EXPECT_EQ(std::u16string(out), u"caf\u00E9");

    stream.file->rewind();
    char16_t small[3] = {};
    // Four bytes are consumed and reported, although the output has room for two characters and
    // the terminator.
    EXPECT_EQ(crcreadString(stream.file, small, 3, 4, false, 0), 4u);
    EXPECT_EQ(std::u16string(small), u"ca"); // what fits, terminated
    EXPECT_EQ(crcreadString(stream.file, small, 3, 0, false, 0), 0u);
}
