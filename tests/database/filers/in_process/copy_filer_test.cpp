#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> bytesOf(const KoDbZsfCopyFiler& filer)
{
    return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
}

} // namespace

TEST(CopyFiler, WritesCompactForms)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> expected;
        void (*write)(KoDbZsfCopyFiler&);
    };
    const Case cases[] = {
        {"254", {254}, [](KoDbZsfCopyFiler& f) { (void)f.writeInt32(254); }},
        {"255", {255, 255, 0, 0, 0}, [](KoDbZsfCopyFiler& f) { (void)f.writeInt32(255); }},
        {"address 0x12", {0x12, 0}, [](KoDbZsfCopyFiler& f) { (void)f.writeAddress(reinterpret_cast<void*>(0x12)); }},
        {"address 0x1000000FF",
         {0xFF, 0xFF, 0, 0, 0, 1},
         [](KoDbZsfCopyFiler& f) { (void)f.writeAddress(reinterpret_cast<void*>(0x1000000FF)); }},
        {"-0.0", {0}, [](KoDbZsfCopyFiler& f) { (void)f.writeDouble(-0.0); }},
        {"1.0", {1}, [](KoDbZsfCopyFiler& f) { (void)f.writeDouble(1.0); }},
        {"boolean 0x102", {2}, [](KoDbZsfCopyFiler& f) { (void)f.writeBoolean(0x102); }},
        {"bool", {1}, [](KoDbZsfCopyFiler& f) { (void)f.writeBool(true); }},
    };
    for (const Case& c : cases) {
        KoDbZsfCopyFiler filer;
        c.write(filer);
        EXPECT_EQ(bytesOf(filer), c.expected) << c.what;
    }
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(filer.writePoint3d(KoGePoint3d(0, 1, 0.5)), Tarn::eOk);
    EXPECT_EQ(filer.size(), 11u);
}

// A short value goes straight into the buffer's room when there is room for its longest form, and through a buffer
// of its own otherwise: wherever the room ends, the bytes are the form's and nothing past them is taken into use.
TEST(CopyFiler, WritesEachFormWhereverTheRoomEnds)
{
    auto real = [](std::uint8_t tag, double value) {
        std::vector<std::uint8_t> bytes{tag};
        bytes.resize(9);
        std::memcpy(bytes.data() + 1, &value, sizeof(value));
        return bytes;
    };
    std::vector<std::uint8_t> point = real(2, 2.5);
    point.insert(point.begin(), {1, 0});
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> expected;
        void (*write)(KoDbZsfCopyFiler&);
    };
    const Case cases[] = {
        {"254", {254}, [](KoDbZsfCopyFiler& f) { (void)f.writeUInt32(254); }},
        {"0x12345678", {255, 0x78, 0x56, 0x34, 0x12}, [](KoDbZsfCopyFiler& f) { (void)f.writeUInt32(0x12345678); }},
        {"address 0x1000000FF",
         {0xFF, 0xFF, 0, 0, 0, 1},
         [](KoDbZsfCopyFiler& f) { (void)f.writeAddress(reinterpret_cast<void*>(0x1000000FF)); }},
        {"2.5", real(2, 2.5), [](KoDbZsfCopyFiler& f) { (void)f.writeDouble(2.5); }},
        {"0.0", {0}, [](KoDbZsfCopyFiler& f) { (void)f.writeDouble(0.0); }},
        {"point", point, [](KoDbZsfCopyFiler& f) { (void)f.writePoint3d(KoGePoint3d(1.0, 0.0, 2.5)); }},
    };
    for (const Case& c : cases) {
        for (std::size_t filler = 0; filler < 200; ++filler) {
            KoDbZsfCopyFiler filer;
            const std::vector<std::uint8_t> leading(filler, 0xEE);
            ASSERT_EQ(filer.writeBytes(leading.data(), static_cast<std::uint32_t>(filler)), Tarn::eOk);
            c.write(filer);
            std::vector<std::uint8_t> expected = leading;
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            ASSERT_EQ(bytesOf(filer), expected) << c.what << " after " << filler;
            ASSERT_EQ(filer.tell(), filer.size()) << c.what << " after " << filler;
        }
    }
}

TEST(CopyFiler, ReadsBackWhatItWrote)
{
    KoDbZsfCopyFiler filer;
    const KoDbObjectId id(reinterpret_cast<KoDbStub*>(0x123456789A0));
    ASSERT_EQ(filer.writeSoftPointerId(id), Tarn::eOk);
    ASSERT_EQ(filer.writeInt32(-7), Tarn::eOk);
    ASSERT_EQ(filer.writeDouble(2.5), Tarn::eOk);
    ASSERT_EQ(filer.writeString(u"text"), Tarn::eOk);
    ASSERT_EQ(filer.writeKoDbHandle(KoDbHandle(0x1234567890)), Tarn::eOk);
    filer.rewind();
    KoDbSoftPointerId readId;
    std::int32_t number = 0;
    double real = 0;
    KoString text;
    KoDbHandle handle;
    ASSERT_EQ(filer.readSoftPointerId(&readId), Tarn::eOk);
    ASSERT_EQ(filer.readInt32(&number), Tarn::eOk);
    ASSERT_EQ(filer.readDouble(&real), Tarn::eOk);
    ASSERT_EQ(filer.readString(text), Tarn::eOk);
    ASSERT_EQ(filer.readKoDbHandle(&handle), Tarn::eOk);
    EXPECT_EQ(readId, id);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(real, 2.5);
    EXPECT_EQ(std::u16string(text.kwszPtr()), u"text");
    EXPECT_EQ(handle.value(), 0x1234567890u);

    // Past the end: a failure that stays until the status is reset.
    ASSERT_EQ(filer.readInt32(&number), Tarn::eFilerError);
    filer.rewind();
    EXPECT_EQ(filer.readInt32(&number), Tarn::eFilerError);
    filer.resetFilerStatus();
    EXPECT_EQ(filer.readSoftPointerId(&readId), Tarn::eOk);
}

// Points, vectors and scales write the bytes of their coordinates written one by one, zero and one by their tag
// alone; a filer derived from the copy filer gets those coordinates one by one through its own writeDouble.
TEST(CopyFiler, WritesTheCoordinatesOfAPointAsItsRealsOneByOne)
{
    const auto bytes = [](const KoDbZsfCopyFiler& filer) {
        return std::vector<std::uint8_t>(filer.data(), filer.data() + filer.size());
    };
    KoDbZsfCopyFiler together;
    ASSERT_EQ(together.writePoint2d(KoGePoint2d(0, 1)), Tarn::eOk);
    ASSERT_EQ(together.writePoint3d(KoGePoint3d(-0.0, 2.5, 1)), Tarn::eOk);
    ASSERT_EQ(together.writeVector2d(KoGeVector2d(3, -4)), Tarn::eOk);
    ASSERT_EQ(together.writeVector3d(KoGeVector3d(1, 0, 7)), Tarn::eOk);
    ASSERT_EQ(together.writeScale3d(KoGeScale3d(1, 2, 0)), Tarn::eOk);
    KoDbZsfCopyFiler alone;
    for (const double value : {0.0, 1.0, -0.0, 2.5, 1.0, 3.0, -4.0, 1.0, 0.0, 7.0, 1.0, 2.0, 0.0})
        ASSERT_EQ(alone.writeDouble(value), Tarn::eOk);
    EXPECT_EQ(bytes(together), bytes(alone));

    class Counting : public KoDbZsfCopyFiler
    {
    public:
        Tarn::ErrorStatus writeDouble(double value) override
        {
            ++reals;
            return KoDbZsfCopyFiler::writeDouble(value);
        }
        int reals = 0;
    };
    Counting counting;
    ASSERT_EQ(counting.writePoint3d(KoGePoint3d(1, 2, 3)), Tarn::eOk);
    ASSERT_EQ(counting.writeVector2d(KoGeVector2d(1, 2)), Tarn::eOk);
    ASSERT_EQ(counting.writeScale3d(KoGeScale3d(1, 2, 3)), Tarn::eOk);
    EXPECT_EQ(counting.reals, 8);
}

TEST(CopyFiler, AValueCutOffByTheEndFailsAfterTheValuesBeforeIt)
{
    const double half = 2.5;
    std::uint8_t other[9] = {2};
    std::memcpy(other + 1, &half, sizeof half);

    // Two coordinates whole, the third cut off after its tag and three bytes.
    KoDbZsfCopyFiler points;
    ASSERT_EQ(points.writeBytes(other, 9), Tarn::eOk);
    ASSERT_EQ(points.writeDouble(0.0), Tarn::eOk);
    ASSERT_EQ(points.writeBytes(other, 4), Tarn::eOk);
    points.rewind();
    KoGePoint3d point(7, 7, 7);
    EXPECT_EQ(points.readPoint3d(&point), Tarn::eFilerError);
    EXPECT_EQ(point.x, 2.5);
    EXPECT_EQ(point.y, 0.0);
    EXPECT_EQ(point.z, 7.0);

    // An address whose high half is cut off.
    const std::uint8_t cut[] = {255, 1, 2, 3, 4, 255, 1};
    KoDbZsfCopyFiler ids;
    ASSERT_EQ(ids.writeBytes(cut, sizeof cut), Tarn::eOk);
    ids.rewind();
    const KoDbObjectId before(reinterpret_cast<KoDbStub*>(0x40));
    KoDbHardPointerId id = before;
    EXPECT_EQ(ids.readHardPointerId(&id), Tarn::eFilerError);
    EXPECT_EQ(id, before);

    // A real under a tag of no known kind is read as a value that follows its tag.
    KoDbZsfCopyFiler odd;
    other[0] = 7;
    ASSERT_EQ(odd.writeBytes(other, 9), Tarn::eOk);
    odd.rewind();
    double value = 0;
    EXPECT_EQ(odd.readDouble(&value), Tarn::eOk);
    EXPECT_EQ(value, 2.5);
}

TEST(CopyFiler, KeepsLongStringsWholeAndCopiesChunksAtTheWrite)
{
    KoDbZsfCopyFiler filer;
    const std::u16string longText(70000, u'x');
    ASSERT_EQ(filer.writeString(longText.c_str()), Tarn::eOk);
    char bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(filer.writeBChunk(kds_binary{4, bytes}), Tarn::eOk);
    bytes[0] = 9; // the caller's bytes change after the write

    filer.rewind();
    char16_t* text = nullptr;
    ASSERT_EQ(filer.readString(&text), Tarn::eOk);
    EXPECT_EQ(std::u16string(text).size(), 70000u);
    std::free(text);
    kds_binary chunk{};
    ASSERT_EQ(filer.readBChunk(&chunk), Tarn::eOk);
    ASSERT_EQ(chunk.clen, 4);
    EXPECT_EQ(chunk.buf[0], 1);
    std::free(chunk.buf);
}

// Strings read into a KoString whole at every length, short ones and long ones alike, followed by what comes next;
// one whose units the data cannot hold fails and leaves the string as it was.
TEST(CopyFiler, ReadsStringsIntoAStringAtEveryLength)
{
    for (const std::size_t length : {0u, 1u, 6u, 7u, 63u, 64u, 65u, 300u}) {
        std::u16string text(length, u'a');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char16_t>(u'a' + i % 26 + (i % 7 == 3 ? 0x100 : 0));
        KoDbZsfCopyFiler filer;
        ASSERT_EQ(filer.writeBool(true), Tarn::eOk); // the string's units fall on an odd offset
        ASSERT_EQ(filer.writeString(text.c_str()), Tarn::eOk);
        ASSERT_EQ(filer.writeInt32(-3), Tarn::eOk);
        filer.rewind();
        bool flag = false;
        KoString read(u"before");
        std::int32_t after = 0;
        ASSERT_EQ(filer.readBool(&flag), Tarn::eOk);
        ASSERT_EQ(filer.readString(read), Tarn::eOk) << length;
        ASSERT_EQ(filer.readInt32(&after), Tarn::eOk) << length;
        EXPECT_EQ(std::u16string(read.kwszPtr()), text) << length;
        EXPECT_EQ(after, -3) << length;
    }
    for (const std::uint32_t count : {5u, 100u}) {
        KoDbZsfCopyFiler filer;
        ASSERT_EQ(filer.writeInt32(static_cast<std::int32_t>(count)), Tarn::eOk);
        ASSERT_EQ(filer.writeBytes("abcdefgh", 8), Tarn::eOk); // four units, fewer than the count
        filer.rewind();
        KoString read(u"kept");
        EXPECT_EQ(filer.readString(read), Tarn::eFilerError) << count;
        EXPECT_EQ(std::u16string(read.kwszPtr()), u"kept") << count;
    }
}

TEST(CopyFiler, RefusesCountsThatTheDataCannotHold)
{
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(filer.writeInt32(1000000), Tarn::eOk); // read back as a string's length
    filer.rewind();
    char16_t* text = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(filer.readString(&text), Tarn::eFilerError);
    EXPECT_EQ(text, nullptr);

    KoDbZsfCopyFiler chunks;
    ASSERT_EQ(chunks.writeInt16(300), Tarn::eOk); // a chunk length with no bytes behind it
    chunks.rewind();
    kds_binary chunk{};
    EXPECT_EQ(chunks.readBChunk(&chunk), Tarn::eFilerError);
}

// A byte is read alone, in the middle of other values; past the end it fails, and a failed filer stays failed.
TEST(CopyFiler, ReadsOneByteAlone)
{
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(filer.writeUInt8(0xA5), Tarn::eOk);
    ASSERT_EQ(filer.writeInt16(-2), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt8(7), Tarn::eOk);
    filer.rewind();
    std::uint8_t byte = 0;
    std::int16_t number = 0;
    ASSERT_EQ(filer.readUInt8(&byte), Tarn::eOk);
    EXPECT_EQ(byte, 0xA5);
    ASSERT_EQ(filer.readInt16(&number), Tarn::eOk);
    EXPECT_EQ(number, -2);
    ASSERT_EQ(filer.readUInt8(&byte), Tarn::eOk);
    EXPECT_EQ(byte, 7);
    byte = 9;
    EXPECT_EQ(filer.readUInt8(&byte), Tarn::eFilerError);
    EXPECT_EQ(byte, 9);
    filer.rewind();
    EXPECT_EQ(filer.readUInt8(&byte), Tarn::eFilerError);
}

TEST(CopyFiler, SeekingToTheEndLeavesNothingToRead)
{
    KoDbZsfCopyFiler filer;
    (void)filer.writeBool(true);
    ASSERT_EQ(filer.seek(0, 2), Tarn::eOk);
    std::int32_t flag = 0;
    EXPECT_EQ(filer.readBoolean(&flag), Tarn::eFilerError);
    EXPECT_EQ(filer.seek(0, 0), Tarn::eFilerError); // a failed filer stays failed
    EXPECT_EQ(filer.seek(0, 3), Tarn::eFilerError);
}

TEST(CopyFiler, TheBufferDoublesWhileSmallAndThenGrowsByWholeSteps)
{
    const std::vector<std::uint8_t> block(32768, 7);
    struct Case
    {
        std::size_t used, capacityAfter;
    };
    // Written in use bytes, then nine more: the capacity that follows.
    for (const Case c : {Case{100, 128}, Case{120, 256}, Case{4090, 8192}, Case{32760, 65536}, Case{70000, 131072}}) {
        KoDbZsfCopyFiler filer;
        ASSERT_EQ(filer.writeBytes(block.data(), static_cast<std::uint32_t>(std::min(c.used, block.size()))),
                  Tarn::eOk);
        for (std::size_t left = c.used - std::min(c.used, block.size()); left > 0;) {
            const std::size_t part = std::min(left, block.size());
            ASSERT_EQ(filer.writeBytes(block.data(), static_cast<std::uint32_t>(part)), Tarn::eOk);
            left -= part;
        }
        const std::uint8_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        ASSERT_EQ(filer.writeBytes(nine, 9), Tarn::eOk);
        EXPECT_EQ(filer.capacity(), c.capacityAfter) << c.used;
        EXPECT_EQ(filer.data()[c.used + 8], 9);
    }
}

// A thread keeps one copy filer from copy to copy: each lease starts as a new filer would, whatever the last one
// left in it; a lease taken while another runs has a filer of its own; one grown large is not kept.
TEST(CopyFiler, ALeasedFilerStartsAsANewOneWhateverTheLastCopyLeft)
{
    const KoDbZsfCopyFiler* kept = nullptr;
    {
        const kodb::CopyFilerLease first;
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(first->writeDouble(0.5 + i), Tarn::eOk);
        first->controller().flags = KoDbFilerController::kBaseFieldsFiled | KoDbFilerController::kHasFiled;
        first->controller().codePage = 932;
        first->controller().legacyReadMode = 1;
        first->rewind();
        double value = 0;
        ASSERT_EQ(first->readDouble(&value), Tarn::eOk);
        kept = first.get();
    }
    {
        const kodb::CopyFilerLease second;
        EXPECT_EQ(second.get(), kept);
        EXPECT_EQ(second->size(), 0u);
        EXPECT_EQ(second->tell(), 0);
        EXPECT_EQ(second->filerStatus(), Tarn::eOk);
        const KoDbZsfCopyFiler fresh;
        EXPECT_EQ(second->controller().flags, fresh.controller().flags);
        EXPECT_EQ(second->controller().codePage, fresh.controller().codePage);
        EXPECT_EQ(second->controller().legacyReadMode, fresh.controller().legacyReadMode);
        // The bytes of the earlier copy never show through: room taken by a seek reads as zero, and nothing lies
        // past it.
        ASSERT_EQ(second->seek(300, 0), Tarn::eOk);
        second->rewind();
        std::vector<std::uint8_t> read(300, 0xFF);
        ASSERT_EQ(second->readBytes(read.data(), 300), Tarn::eOk);
        EXPECT_EQ(read, std::vector<std::uint8_t>(300, 0));
        double value = 0;
        EXPECT_EQ(second->readDouble(&value), Tarn::eFilerError);
        {
            const kodb::CopyFilerLease inner;
            EXPECT_NE(inner.get(), second.get());
            EXPECT_EQ(inner->size(), 0u);
        }
    }
    {
        const kodb::CopyFilerLease third;
        const std::vector<std::uint8_t> large(kodb::CopyFilerLease::kKeptCapacity + 1, 7);
        ASSERT_EQ(third->writeBytes(large.data(), static_cast<std::uint32_t>(large.size())), Tarn::eOk);
    }
    const kodb::CopyFilerLease after;
    EXPECT_LE(after->capacity(), kodb::CopyFilerLease::kKeptCapacity);
}
