/*
 * Exercises the filer that packs values bit by bit into memory, the paged bit buffer beneath it,
 * and the raw, dummy and copy filers it works with. A typical test writes values, returns to the
 * start and reads them in the same order, because the bits do not say which type comes next.
 * Strings can go to a block of their own behind the data, found through a trailer at the end, and
 * references to a list or a stream with its own position. A failure stays in the filer's status,
 * so many write results are dropped and the status is checked once afterwards.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector2d.h>

#include "database/filers/binary/compact_values.h"
#include "database/filers/binary/memory_filer.h"
#include "database/filers/in_process/copy_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Measures to the end of the data and not to the current position, so the answer does not depend
// on an earlier seek.
std::uint64_t bitsOf(KoDbMemoryZsfFiler& filer)
{
    return filer.data().bitEnd();
}

// The used bytes of a filer as copyTo hands them over.
std::vector<std::uint8_t> bytesOf(KoDbMemoryZsfFiler& filer)
{
    // Rounds a partly used last byte up: 13 bits give (13 + 7) / 8 = 2 bytes.
    std::vector<std::uint8_t> bytes((filer.data().bitEnd() + 7) / 8);
    // The target is exactly as long as the used bytes. The raw filer refuses to write past its
    // block, so a copy that hands over more than that fails the check below.
    KoDbRawMemoryFiler raw(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(filer.copyTo(&raw), Tarn::eOk);
    return bytes;
}

std::u16string readBack(KoDbMemoryZsfFiler& filer)
{
    // readString hands over a block that the caller has to release with free. The result is copied
    // up to its first null, and a null pointer counts as an empty text.
    char16_t* text = nullptr;
    EXPECT_EQ(filer.readString(&text), Tarn::eOk);
    std::u16string result = text ? text : u"";
    std::free(text);
    return result;
}

} // namespace

TEST(MemoryFiler, CompactIntegersTakeTheirBits)
{
    struct Case
    {
        const char* what;
        void (*write)(KoDbMemoryZsfFiler&);
        std::uint64_t bits;
    };
    // Two leading bits choose the form. 16-bit 0 and 256 need nothing more, 1 to 255 add one byte,
    // and the rest, -1 included, add both bytes. The 32-bit form has no short code for 256, hence
    // 2 + 32. A point3d is three compact doubles, 2 + 2 + 66 = 70, while a point2d is two full
    // doubles. A string is a compact count and 16 bits a unit, so an empty one is its count alone.
    const Case cases[] = {
        {"16-bit 0", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt16(0); }, 2},
        {"16-bit 256", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt16(256); }, 2},
        {"16-bit 255", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt16(255); }, 10},
        {"16-bit 257", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt16(257); }, 18},
        {"16-bit -1", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt16(-1); }, 18},
        {"32-bit 256", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt32(256); }, 34},
        {"32-bit 7", [](KoDbMemoryZsfFiler& f) { (void)f.writeInt32(7); }, 10},
        {"double 1.0", [](KoDbMemoryZsfFiler& f) { (void)f.writeDouble(1.0); }, 2},
        {"double 2.5", [](KoDbMemoryZsfFiler& f) { (void)f.writeDouble(2.5); }, 66},
        {"point3d (1, 0, 2.5)", [](KoDbMemoryZsfFiler& f) { (void)f.writePoint3d(KoGePoint3d(1, 0, 2.5)); }, 70},
        {"point2d", [](KoDbMemoryZsfFiler& f) { (void)f.writePoint2d(KoGePoint2d(1, 0)); }, 128},
        {"bool", [](KoDbMemoryZsfFiler& f) { (void)f.writeBool(true); }, 1},
        {"boolean", [](KoDbMemoryZsfFiler& f) { (void)f.writeBoolean(7); }, 1},
        {"empty string", [](KoDbMemoryZsfFiler& f) { (void)f.writeString(u""); }, 2},
        {"3 characters", [](KoDbMemoryZsfFiler& f) { (void)f.writeString(u"abc"); }, 10 + 48},
    };
    for (const Case& c : cases) {
        KoDbMemoryZsfFiler filer;
        c.write(filer);
        EXPECT_EQ(bitsOf(filer), c.bits) << c.what;
    }
}

TEST(MemoryFiler, ValuesReadBackAcrossUnalignedPositions)
{
    KoDbMemoryZsfFiler filer;
    // One single bit first, so that the values after it start off a byte boundary.
    ASSERT_EQ(filer.writeBool(true), Tarn::eOk);
    const std::int16_t shorts[] = {0, 1, 255, 256, 257, -1, -32768, 32767};
    for (std::int16_t value : shorts)
        (void)filer.writeInt16(value);
    const std::int32_t longs[] = {0, 1, 255, 256, -1, 0x7FFFFFFF};
    for (std::int32_t value : longs)
        (void)filer.writeInt32(value);
    (void)filer.writeDouble(-0.0);
    (void)filer.writeDouble(3.25);
    (void)filer.writeVector2d(KoGeVector2d(-1.5, 2));
    (void)filer.writeKoDbHandle(KoDbHandle(0x1F4));
    const char bytes[] = {1, 2, 3, 4, 5};
    const kds_binary chunk{5, const_cast<char*>(bytes)};
    (void)filer.writeBChunk(chunk);
    (void)filer.writeString(u"hello, world");
    // The results of the writes above were dropped. A failure in one of them would still show
    // here, because the status is kept.
    ASSERT_EQ(filer.filerStatus(), Tarn::eOk);

    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    bool flag = false;
    EXPECT_EQ(filer.readBool(&flag), Tarn::eOk);
    EXPECT_TRUE(flag);
    for (std::int16_t value : shorts) {
        std::int16_t read = 0;
        EXPECT_EQ(filer.readInt16(&read), Tarn::eOk);
        EXPECT_EQ(read, value);
    }
    for (std::int32_t value : longs) {
        std::int32_t read = 0;
        EXPECT_EQ(filer.readInt32(&read), Tarn::eOk);
        EXPECT_EQ(read, value);
    }
    // Starts at neither 0.0 nor 3.25, so a read that leaves the variable alone is noticed.
    double real = 9;
    EXPECT_EQ(filer.readDouble(&real), Tarn::eOk);
    EXPECT_EQ(real, 0.0);
    // -0.0 was written, and it compares equal to 0.0, so the line above cannot tell the two apart.
    // The sign is lost on the way: the value comes back as positive zero.
    EXPECT_FALSE(std::signbit(real));
    EXPECT_EQ(filer.readDouble(&real), Tarn::eOk);
    EXPECT_EQ(real, 3.25);
    KoGeVector2d vector;
    EXPECT_EQ(filer.readVector2d(&vector), Tarn::eOk);
    EXPECT_EQ(vector.x, -1.5);
    EXPECT_EQ(vector.y, 2.0);
    KoDbHandle handle;
    EXPECT_EQ(filer.readKoDbHandle(&handle), Tarn::eOk);
    EXPECT_EQ(handle.value(), 0x1F4u);
    kds_binary read{};
    ASSERT_EQ(filer.readBChunk(&read), Tarn::eOk);
    ASSERT_EQ(read.clen, 5);
    EXPECT_EQ(std::string(read.buf, 5), std::string(bytes, 5));
    std::free(read.buf);
    EXPECT_EQ(readBack(filer), u"hello, world");

    // The data ends here: a further read fails and the failure stays.
    std::int32_t past = 0;
    EXPECT_EQ(filer.readInt32(&past), Tarn::eOutOfRange);
    EXPECT_EQ(filer.readBool(&flag), Tarn::eOutOfRange);
}

TEST(MemoryFiler, HandlesAndCopiesAreTheirBytes)
{
    KoDbMemoryZsfFiler filer;
    (void)filer.writeKoDbHandle(KoDbHandle(0x1F4));
    // A length byte, then the handle's significant bytes from the highest down: 0x1F4 needs two,
    // 01 and F4.
    EXPECT_EQ(bytesOf(filer), (std::vector<std::uint8_t>{0x02, 0x01, 0xF4}));

    // 13 bits give 2 bytes, the low 3 bits of the last set.
    KoDbMemoryZsfFiler partial;
    (void)partial.writeUInt8(0xAA);
    (void)partial.writeUInt8(0);
    // truncate cuts at the current position, so the seek has to come first. It keeps all of 0xAA
    // and the upper five bits of the zero byte; copyTo then fills the three unused bits with ones,
    // giving 0x07.
    ASSERT_EQ(partial.data().seekBits(13), Tarn::eOk);
    partial.data().truncate();
    EXPECT_EQ(bytesOf(partial), (std::vector<std::uint8_t>{0xAA, 0x07}));
    // A filer cannot be its own target; the call is refused as bad input.
    EXPECT_EQ(partial.copyTo(&partial), Tarn::eInvalidInput);
}

TEST(MemoryFiler, SeekAndTellAcrossPages)
{
    KoDbMemoryZsfFiler filer;
    std::vector<std::uint8_t> bytes(4095);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(filer.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())), Tarn::eOk);
    EXPECT_EQ(filer.tell(), 4095);
    // The position just behind the last byte is valid, since that is where appending goes on; one
    // byte further is not.
    EXPECT_EQ(filer.seek(4095, 0), Tarn::eOk);
    EXPECT_EQ(filer.seek(4096, 0), Tarn::eOutOfRange);
    // Only the first argument would be in range here: the second one, 1, is refused although byte
    // 10 exists.
    EXPECT_EQ(filer.seek(10, 1), Tarn::eInvalidInput);
    ASSERT_EQ(filer.seek(4090, 0), Tarn::eOk);
    std::uint8_t tail[5];
    // Reads bytes 4090 to 4094, so the last one asked for is also the last one stored.
    ASSERT_EQ(filer.readBytes(tail, 5), Tarn::eOk);
    EXPECT_EQ(tail[4], bytes[4094]);
}

TEST(MemoryFiler, DamagedCountsFailBeforeAllocating)
{
    // A long string whose count claims far more code units than the data holds.
    KoDbMemoryZsfFiler filer;
    (void)filer.writeUInt16(65535);
    (void)filer.writeUInt8(0), (void)filer.writeUInt8(0), (void)filer.writeUInt8(0), (void)filer.writeUInt8(0);
    (void)filer.writeBytes("\xFF\xFF\xFF\x7F", 4);
    (void)filer.seek(0, 0);
    // After the failed read the pointer must still be null, so that the caller has nothing to
    // free.
    char16_t* text = nullptr;
    EXPECT_EQ(filer.readString(&text), Tarn::eOutOfRange);
    EXPECT_EQ(text, nullptr);

    KoDbMemoryZsfFiler chunk;
    (void)chunk.writeInt16(30000);
    (void)chunk.seek(0, 0);
    // The chunk holds a count of 30000 and not one byte behind it.
    kds_binary read{};
    EXPECT_EQ(chunk.readBChunk(&read), Tarn::eOutOfRange);

    // A handle has at most eight bytes, so a length of nine is reported as a broken handle and not
    // as missing data, although nothing follows it either.
    KoDbMemoryZsfFiler handle;
    (void)handle.writeUInt8(9);
    (void)handle.seek(0, 0);
    KoDbHandle h;
    EXPECT_EQ(handle.readKoDbHandle(&h), Tarn::eBrokenHandle);
}

TEST(MemoryFiler, StringsOfAnyLengthAndEscapesRoundTrip)
{
    KoDbMemoryZsfFiler filer;
    // 70000 units are more than a 16-bit count can state (65535), so a longer form of the count is
    // needed. The short text written next reads correctly only if the long one is consumed to its
    // exact end.
    const std::u16string longText(70000, u'x');
    ASSERT_EQ(filer.writeString(longText.c_str()), Tarn::eOk);
    (void)filer.writeString(u"after");
    (void)filer.seek(0, 0);
    EXPECT_EQ(readBack(filer), longText);
    EXPECT_EQ(readBack(filer), u"after");

    KoDbMemoryZsfFiler escaped;
    (void)escaped.writeString(u"a\\M+18140b");
    (void)escaped.seek(0, 0);
    // The escape is one digit for the code page and four hex digits for the character: 1 and 8140,
    // which is U+3000 in Shift-JIS. The letters on both sides are left alone.
    EXPECT_EQ(readBack(escaped), u"a\u3000b");

    // Backslashes that begin no escape, or one cut short by the end of the text, stay as they are.
    for (const char16_t* text : {u"Room\\P24 m\\U+00B2", u"\\M+1814", u"x\\m+6814y", u"\\"}) {
        KoDbMemoryZsfFiler plain;
        (void)plain.writeString(text);
        (void)plain.seek(0, 0);
        EXPECT_EQ(readBack(plain), text);
    }
}

// A text read into a KoString, whether it fits inside the string or not, holds a null or is cut short, reads as the
// same text read as a block of its own.
TEST(MemoryFiler, StringsReadIntoAKoStringMatchTheirBlocks)
{
    const std::u16string cases[] = {u"",
                                    u"abcdef",
                                    u"abcdefg",
                                    u"abcdefgh",
                                    std::u16string(u"ab\0cdefghij", 11),
                                    std::u16string(u"\0xy", 3),
                                    std::u16string(u"abcdefgh\0ijk", 12),
                                    u"\u00E9\u4E2D\uFFFFxyz",
                                    u"a\\M+18140b",
                                    u"\\M+1"};
    for (const std::u16string& text : cases) {
        // The count, then the units low byte first, written as a file holds them.
        KoDbMemoryZsfFiler filer;
        KoDbMemoryBuffer& data = filer.data();
        // Written twice, because the text is read twice below, once as a block and once into the
        // KoString.
        for (int round = 0; round < 2; ++round) {
            data.writeBits(1, 2);
            // The count always takes the one-byte form here, even for the empty text, which
            // writeString would store in two bits. The reader has to accept a zero written the
            // longer way.
            data.writeBits(text.size(), 8);
            for (const char16_t unit : text)
                data.writeBits(std::uint64_t{(unit & 0xFFu) << 8 | unit >> 8}, 16);
        }
        (void)filer.seek(0, 0);
        const std::u16string block = readBack(filer);
        // The old content is longer than the texts read into it, so leftovers of it, or an old
        // length, would show in the comparisons.
        KoString read(u"what the string held before, long enough for the heap");
        ASSERT_EQ(filer.readString(read), Tarn::eOk);
        EXPECT_EQ(std::u16string(read.kwszPtr()), block) << block.size();
        // Both sides end at the first null: the text of 11 units with a null in third place has
        // length 2, and the one beginning with a null is empty. All 11 units still have to be
        // consumed, or the second read would start in the middle of the first text.
        EXPECT_EQ(read.length(), static_cast<std::int32_t>(block.size()));
        EXPECT_EQ(read.isEmpty(), block.empty());
        EXPECT_EQ(read, KoString(block.c_str()));
    }
    // A text cut short by the end of the data leaves the string as it was.
    KoDbMemoryZsfFiler cut;
    cut.data().writeBits(1, 2);
    // Three units are promised and a single one follows, the letter a with its low byte first.
    cut.data().writeBits(3, 8);
    cut.data().writeBits(0x6100, 16);
    (void)cut.seek(0, 0);
    KoString kept(u"kept");
    EXPECT_NE(cut.readString(kept), Tarn::eOk);
    EXPECT_EQ(std::u16string(kept.kwszPtr()), u"kept");
}

// A text's units follow its count, each its low byte first, however many there are and wherever the text begins.
TEST(MemoryFiler, TextUnitsFollowTheCountLowByteFirst)
{
    const std::u16string units = u"Room 101\u00B2\u4E2D\uFFFFxyz";
    // Lengths 1 to 14 at bit offsets 0 to 7 make 112 combinations, so a way of copying that
    // handles several units at once meets each remainder at each alignment.
    for (std::size_t length = 1; length <= units.size(); ++length)
        for (int offset = 0; offset < 8; ++offset) {
            KoDbMemoryZsfFiler filer;
            for (int bit = 0; bit < offset; ++bit)
                (void)filer.writeBool(true);
            const std::u16string text = units.substr(0, length);
            ASSERT_EQ(filer.writeString(text.c_str()), Tarn::eOk);
            (void)filer.writeBool(true);
            KoDbMemoryBuffer& data = filer.data();
            // Lead bits, a 10-bit count, 16 bits a unit and the closing bit: with length 3 at
            // offset 5 that is 5 + 10 + 48 + 1 = 64. The closing bit shows that the text leaves
            // the position right behind its last unit.
            ASSERT_EQ(data.bitEnd(), static_cast<std::uint64_t>(offset) + 10 + 16 * length + 1);
            ASSERT_EQ(data.seekBits(static_cast<std::uint64_t>(offset)), Tarn::eOk);
            EXPECT_EQ(data.readBits(2), 1u); // the count in the byte that follows
            EXPECT_EQ(data.readBits(8), length);
            for (const char16_t unit : text)
                EXPECT_EQ(data.readBits(16), std::uint64_t{(unit & 0xFFu) << 8 | unit >> 8})
                    << "length " << length << ", offset " << offset;
            (void)filer.seek(0, 0);
            // Reads past the lead bits, so that the string read starts at the same offset as the
            // write did.
            for (int bit = 0; bit < offset; ++bit) {
                bool ignored = false;
                (void)filer.readBool(&ignored);
            }
            EXPECT_EQ(readBack(filer), text);
        }
}

TEST(MemoryFiler, MultibyteStringsOfOlderVersions)
{
    KoDbMemoryZsfFiler filer;
    // The version in force decides how strings are stored, so it is set before the write and left
    // unchanged for the read. With 16-bit units the same four characters would take 10 + 64 bits.
    filer.setVersion(KoDb::kZsf2004, KoDb::kMReleaseCurrent);
    (void)filer.writeString(u"caf\u00E9");
    EXPECT_EQ(bitsOf(filer), 10u + 32u); // four bytes of code page 1252
    (void)filer.seek(0, 0);
    EXPECT_EQ(readBack(filer), u"caf\u00E9");
}

TEST(MemoryFiler, StringStreamTrailer)
{
    KoDbMemoryZsfFiler filer;
    (void)filer.writeInt32(1234);
    // From here strings collect in a buffer of their own while the other values still go to the
    // data. appendStringStream then puts the collected block and its trailer behind the data.
    filer.startStringStream();
    EXPECT_TRUE(filer.stringStreamMode());
    EXPECT_NE(filer.stringTarget(), &filer.data());
    (void)filer.writeString(u"first");
    (void)filer.writeString(u"second");
    (void)filer.writeInt32(99);
    ASSERT_EQ(filer.appendStringStream(), Tarn::eOk);
    EXPECT_EQ(filer.stringTarget(), &filer.data()) << "strings go to the data again";

    // The trailer is the last thing in the data, so the reader can find it only when it knows
    // where the data ends. Set the end first, then call locateStringStream, then read strings.
    filer.setDataEndBits(static_cast<std::uint32_t>(filer.data().bitEnd()));
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(filer.locateStringStream(), Tarn::eOk);
    EXPECT_TRUE(filer.stringStreamMode());
    // Two short strings: 10 bits of count and 16 bits a unit each.
    EXPECT_EQ(filer.stringBlockBits(), 2 * 10u + 11 * 16u);
    // The two streams advance independently: 99 follows 1234 directly in the data, and reading the
    // strings in between does not move that position.
    std::int32_t value = 0;
    EXPECT_EQ(filer.readInt32(&value), Tarn::eOk);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(readBack(filer), u"first");
    EXPECT_EQ(readBack(filer), u"second");
    EXPECT_EQ(filer.readInt32(&value), Tarn::eOk);
    EXPECT_EQ(value, 99);

    // Without strings the trailer is the single bit 0.
    KoDbMemoryZsfFiler empty;
    empty.startStringStream();
    ASSERT_EQ(empty.appendStringStream(), Tarn::eOk);
    EXPECT_EQ(bitsOf(empty), 1u);
}

TEST(MemoryFiler, StringStreamOfExactly32768BitsTakesTheLongTrailer)
{
    KoDbMemoryZsfFiler filer;
    filer.startStringStream();
    // 18 bits of count and 2046 units of 16 bits, then seven empty strings of 2 bits: 32768 bits.
    const std::u16string text(2046, u'y');
    (void)filer.writeString(text.c_str());
    for (int i = 0; i < 7; ++i)
        (void)filer.writeString(u"");
    ASSERT_EQ(filer.appendStringStream(), Tarn::eOk);
    // A size of up to 32767 fits the short trailer, 16 bits of size and the flag bit. 32768 needs
    // a second 16-bit word, so the trailer grows from 17 to 33 bits.
    ASSERT_EQ(bitsOf(filer), 32768u + 33u);
    ASSERT_EQ(filer.data().seekBits(32768), Tarn::eOk);
    // The size is split after its low fifteen bits. 32768 >> 15 = 1 goes into the first word; the
    // low part, zero, goes into the second together with 0x8000, which tells a reader coming from
    // the end that another word lies before it.
    EXPECT_EQ(filer.data().readBits(16), 0x0100u); // 1, little-endian
    EXPECT_EQ(filer.data().readBits(16), 0x0080u); // 0x8000, little-endian
    EXPECT_EQ(filer.data().readBits(1), 1u);
}

TEST(MemoryFiler, TrailerLargerThanTheDataFailsTheRead)
{
    KoDbMemoryZsfFiler filer;
    (void)filer.writeInt32(5);
    // Only the 10 bits of the integer lie before this trailer, so a block of the stated size would
    // have to begin ahead of the data.
    filer.data().writeBits(0xFF7F, 16); // a block size of 32767 bits, little-endian
    filer.data().writeBits(1, 1);
    filer.setDataEndBits(static_cast<std::uint32_t>(filer.data().bitEnd()));
    EXPECT_EQ(filer.locateStringStream(), Tarn::eOutOfRange);
}

TEST(MemoryFiler, ResetReturnsToTheFirstState)
{
    KoDbMemoryZsfFiler filer;
    filer.startStringStream();
    (void)filer.writeString(u"x");
    // The string target, the status, the controller flags and the handle stream mode are all
    // disturbed before the one reset, which has to put each of them back.
    filer.setFilerStatus(Tarn::eFilerError);
    filer.controller().flags = 3;
    filer.setHandleStreamMode(true, 8);
    filer.reset();
    EXPECT_FALSE(filer.handleStreamMode());
    EXPECT_EQ(filer.stringTarget(), &filer.data());
    EXPECT_EQ(filer.tell(), 0);
    EXPECT_EQ(filer.filerStatus(), Tarn::eOk);
    EXPECT_EQ(filer.controller().flags, 0);
    (void)filer.writeString(u"abc");
    EXPECT_EQ(bitsOf(filer), 58u);

    // Running out of memory is the status that a reset does not clear, unlike the eFilerError
    // above.
    filer.setFilerStatus(Tarn::eOutOfMemory);
    filer.resetFilerStatus();
    EXPECT_EQ(filer.filerStatus(), Tarn::eOutOfMemory);
}

TEST(MemoryFiler, TypeTagsNameEachWrite)
{
    KoDbMemoryZsfFilerWithTypeInfo filer;
    filer.setRecordTypes(true);
    (void)filer.writeVector2d(KoGeVector2d(1, 2));
    (void)filer.writeBytes("abc", 3);
    (void)filer.writeInt8(4);
    (void)filer.writeString(KoString(u"s"));
    // Four calls leave four tags. The vector counts as one value and does not add tags for its two
    // doubles.
    ASSERT_EQ(filer.typeTags().logicalLength(), 4);
    EXPECT_EQ(filer.typeTags()[0], 18u);
    EXPECT_EQ(filer.typeTags()[1], 21u);
    EXPECT_EQ(filer.typeTags()[2], 3u);
    EXPECT_EQ(filer.typeTags()[3], 5u);
    EXPECT_FALSE(filer.usesReferences());
    filer.reset();
    EXPECT_EQ(filer.typeTags().logicalLength(), 0);
}

TEST(MemoryFiler, NullReferencesAndHandleStreamMode)
{
    KoDbMemoryZsfFiler filer;
    (void)filer.writeHardOwnershipId(KoDbHardOwnershipId());
    // The high half of the byte is the kind of reference, 3 here, and the low half the number of
    // handle bytes, 0 for a null reference.
    EXPECT_EQ(bytesOf(filer), (std::vector<std::uint8_t>{0x30}));

    // With recording on and the handle stream off, a reference goes to both places: one entry in
    // the list and eight bits in the data.
    KoDbMemoryZsfFiler recording;
    recording.setRecordsReferences(true);
    (void)recording.writeSoftPointerId(KoDbSoftPointerId());
    EXPECT_EQ(recording.references().references().size(), 1u);
    EXPECT_EQ(bitsOf(recording), 8u);
    // In handle stream mode the reference goes to the list only, so the list grows to two while
    // the data stays at 8 bits.
    recording.setHandleStreamMode(true);
    (void)recording.writeSoftPointerId(KoDbSoftPointerId());
    EXPECT_EQ(recording.references().references().size(), 2u);
    EXPECT_EQ(bitsOf(recording), 8u);

    // Handle stream mode without a list leaves the reference nowhere to go, so the write fails and
    // nothing is silently lost.
    KoDbMemoryZsfFiler unlisted;
    unlisted.setHandleStreamMode(true);
    EXPECT_EQ(unlisted.writeSoftPointerId(KoDbSoftPointerId()), Tarn::eNullObjectPointer);

    // Without a database a reference cannot be resolved, unless that is allowed.
    KoDbMemoryZsfFiler reader;
    // Code 4 with no handle bytes. Even this null reference is refused without a database until
    // setAllowNoDatabase is called.
    reader.data().writeBits(0x40, 8);
    (void)reader.seek(0, 0);
    KoDbSoftPointerId id;
    EXPECT_EQ(reader.readSoftPointerId(&id), Tarn::eWrongDatabase);
    reader.reset();
    reader.setAllowNoDatabase(true);
    reader.data().writeBits(0x40, 8);
    (void)reader.seek(0, 0);
    EXPECT_EQ(reader.readSoftPointerId(&id), Tarn::eOk);
    EXPECT_TRUE(id.isNull());
}

TEST(RawMemoryFiler, StaysInsideItsBlock)
{
    std::uint8_t block[4] = {};
    KoDbRawMemoryFiler filer(block, sizeof(block));
    EXPECT_EQ(filer.writeBytes("abc", 3), Tarn::eOk);
    // One byte is left for two. The write is refused as a whole, so the d does not land in the
    // last byte.
    EXPECT_EQ(filer.writeBytes("de", 2), Tarn::eOutOfRange);
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(filer.seek(0, 0), Tarn::eOk);
    std::uint8_t out[8] = {};
    // A read that is too long is refused as a whole as well, and it does not move the position:
    // the four-byte read after it still starts at the a.
    EXPECT_EQ(filer.readBytes(out, 5), Tarn::eOutOfRange);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(filer.readBytes(out, 4), Tarn::eOk);
    EXPECT_EQ(out[2], 'c');
    EXPECT_EQ(filer.seek(5, 0), Tarn::eOutOfRange);
}

TEST(DummyFiler, TakesEverythingAndGivesNothing)
{
    KoDbDummyZsfFiler filer;
    EXPECT_EQ(filer.writeString(u"x"), Tarn::eOk);
    // Reads report success but leave the variable as it was, so a caller that reads through this
    // filer has to initialise its values itself.
    std::int32_t value = 42;
    EXPECT_EQ(filer.readInt32(&value), Tarn::eOk);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(filer.tell(), 0);
    EXPECT_EQ(filer.filerType(), KoDb::kFileFiler);
}

namespace {

// Takes what it is handed, to show what a filer passes on.
class Collector : public KoDbDummyZsfFiler
{
public:
    // Appends, so that what earlier calls handed over is kept.
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override
    {
        received.append(queue);
        return Tarn::eOk;
    }
    KoDbIdRefQueue received;
};

} // namespace

TEST(MemoryFiler, PassesItsReferencesOn)
{
    KoDbMemoryZsfFiler filer;
    Collector target;
    // Nothing was recorded yet, so there is no list to pass on.
    EXPECT_EQ(filer.passReferencesTo(&target, true), Tarn::eNullObjectPointer);
    // The missing target is reported ahead of the missing list, although both are true here.
    EXPECT_EQ(filer.passReferencesTo(nullptr, true), Tarn::eInvalidInput);
    filer.setRecordsReferences(true);
    (void)filer.writeHardPointerId(KoDbHardPointerId());
    (void)filer.writeHardOwnershipId(KoDbHardOwnershipId());
    KoDbIdRefQueue extra;
    // Not written by the filer but handed to it, which is what lets it through the narrower pass
    // below.
    extra.add(KoDbObjectId(), KoDbReferenceKind::kSoftPointer);
    (void)filer.addReferences(extra);

    ASSERT_EQ(filer.passReferencesTo(&target, true), Tarn::eOk);
    // The two references written and the one added.
    EXPECT_EQ(target.received.references().size(), 3u);

    // The first pass left the filer's list in place, so a second target can still be served from
    // it.
    Collector ownedOnly;
    ASSERT_EQ(filer.passReferencesTo(&ownedOnly, false), Tarn::eOk);
    EXPECT_EQ(ownedOnly.received.references().size(), 1u); // the null ones stay behind; the added come along
}

// The slot keeps two filers, a read's and that of a read it makes meanwhile (a block's markers are loaded while the
// block is read), each reset when taken again; a third given back is destroyed.
TEST(MemoryFiler, TheCachedFilersAreReusedClean)
{
    kodb::prepareCachedMemoryFiler(nullptr);
    KoDbMemoryZsfFiler* outer = kodb::takeMemoryFiler();
    (void)outer->writeInt32(1000);
    KoDbMemoryZsfFiler* inner = kodb::takeMemoryFiler(); // the slot is empty: a new one
    (void)inner->writeInt32(2000);
    KoDbMemoryZsfFiler* third = kodb::takeMemoryFiler();
    EXPECT_NE(outer, inner);
    EXPECT_NE(third, outer);
    EXPECT_NE(third, inner);
    // The filer given back last is taken first. Giving back the inner one and then the outer one
    // therefore returns them in their former roles.
    kodb::giveBackMemoryFiler(inner);
    kodb::giveBackMemoryFiler(outer);
    kodb::giveBackMemoryFiler(third); // the slot is full: destroyed
    KoDbMemoryZsfFiler* again = kodb::takeMemoryFiler();
    KoDbMemoryZsfFiler* nested = kodb::takeMemoryFiler();
    EXPECT_EQ(again, outer);
    EXPECT_EQ(nested, inner);
    // Both held an integer when they were given back, so a position of 0 shows that taking them
    // again reset them.
    EXPECT_EQ(again->tell(), 0);
    EXPECT_EQ(nested->tell(), 0);
    kodb::giveBackMemoryFiler(nested);
    kodb::giveBackMemoryFiler(again);
    kodb::clearCachedMemoryFiler();
}

// Drawings read on two threads at once each take the kept filer for every record: neither may get the filer the
// other is filling.
TEST(MemoryFiler, ThreadsReadingAtOnceEachKeepAFilerOfTheirOwn)
{
    // Shared by both threads, hence atomic. The threads only count their mismatches and the test
    // judges the total after they have ended.
    std::atomic<int> mixedUp{0};
    const auto work = [&](std::int32_t mark) {
        for (int round = 0; round < 100000; ++round) {
            KoDbMemoryZsfFiler* filer = kodb::takeMemoryFiler();
            if (!filer) {
                ++mixedUp;
                return;
            }
            // The marks 1000 and 2000 give the threads the separate ranges 1000 to 1015 and 2000
            // to 2015, so a value from the other thread cannot pass as one's own.
            for (std::int32_t value = mark; value < mark + 16; ++value)
                (void)filer->writeInt32(value);
            (void)filer->data().seekBits(0);
            for (std::int32_t value = mark; value < mark + 16; ++value) {
                std::int32_t read = 0;
                if (filer->readInt32(&read) != Tarn::eOk || read != value)
                    ++mixedUp;
            }
            kodb::giveBackMemoryFiler(filer);
        }
    };
    std::thread first(work, 1000);
    std::thread second(work, 2000);
    // Both threads must have ended before the counter is judged and the kept filers are cleared.
    first.join();
    second.join();
    EXPECT_EQ(mixedUp.load(), 0);
    kodb::clearCachedMemoryFiler();
}

TEST(MemoryFiler, ClassesAreRegistered)
{
    kodb::test::TestHost host;
    KoDbMemoryZsfFilerWithTypeInfo typed;
    // isKindOf also accepts base classes, while isA gives the object's own class. The typed filer
    // must therefore not report the class of the plain one.
    EXPECT_TRUE(typed.isKindOf(KoDbZsfFiler::desc()));
    EXPECT_EQ(typed.isA(), KoDbMemoryZsfFilerWithTypeInfo::desc());
    KoDbMemoryZsfFiler plain;
    EXPECT_EQ(plain.isA(), KoDbMemoryZsfFiler::desc());
}

TEST(MemoryFiler, WholeBuffersTravelWithTheirBitCount)
{
    KoDbMemoryZsfFiler source;
    std::vector<std::uint8_t> bytes(1300);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    (void)source.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    (void)source.writeBool(true);
    (void)source.writeBool(false);
    (void)source.writeBool(true); // 10403 bits

    KoDbZsfCopyFiler carrier;
    ASSERT_EQ(kodb::writeBufferTo(source.data(), carrier), Tarn::eOk);
    // Writing left the carrier at its end, so it has to go back to the start before it can be
    // read.
    carrier.rewind();
    KoDbMemoryZsfFiler back;
    ASSERT_EQ(kodb::readBufferFrom(carrier, back.data()), Tarn::eOk);
    // The exact bit count travels with the bytes. Rounded up to whole bytes it would be 1301 * 8 =
    // 10408.
    ASSERT_EQ(back.data().bitEnd(), 10403u);

    KoDbMemoryZsfFiler copy;
    (void)copy.writeBool(true); // unaligned on purpose
    ASSERT_EQ(back.seek(0, 0), Tarn::eOk);
    // Copies from the current position of the source, hence the seek above. Behind the single bit
    // already in the target, each source byte is spread over two target bytes, and the total
    // becomes 10404.
    ASSERT_EQ(kodb::copyBitsFrom(back, 10403, copy.data()), Tarn::eOk);
    KoDbMemoryZsfFiler whole;
    // The position of the copied buffer stands at its end here, and still the whole content
    // arrives.
    ASSERT_EQ(kodb::copyBufferInto(copy.data(), whole), Tarn::eOk);
    ASSERT_EQ(whole.data().bitEnd(), 10404u);
    (void)whole.seek(0, 0);
    bool flag = false;
    (void)whole.readBool(&flag);
    std::vector<std::uint8_t> read(bytes.size());
    ASSERT_EQ(whole.readBytes(read.data(), static_cast<std::uint32_t>(read.size())), Tarn::eOk);
    EXPECT_EQ(read, bytes);
    // Each flag starts as the opposite of what is expected, so a read that does nothing is
    // noticed.
    bool a = false, b = true, c = false;
    (void)whole.readBool(&a), (void)whole.readBool(&b), (void)whole.readBool(&c);
    EXPECT_TRUE(a && !b && c);
}

TEST(MemoryFiler, DefaultRelativeRealsTakeOnlyWhatDiffers)
{
    const double one = 1.0;
    struct Case
    {
        std::uint64_t value;
        std::uint64_t bits;
    };
    // The default 1.0 is 0x3FF0000000000000. Two bits tell how many of the low bytes follow: none,
    // four, six or all eight. In the third value bytes 4 and 5 are 0x1234, so only the top two
    // bytes are taken from the default.
    const Case cases[] = {
        {0x3FF0000000000000u, 2},      // the default itself
        {0x3FF0000000000001u, 2 + 32}, // the low half differs
        {0x3FF0123400000001u, 2 + 48}, // bytes 4 and 5 differ too
        {0xC000000000000000u, 2 + 64}, // the top differs
    };
    KoDbMemoryZsfFiler filer;
    std::uint64_t total = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(kodb::writeDoubleWithDefault(&filer, std::bit_cast<double>(c.value), one), Tarn::eOk);
        // The running total after each value is 2, 36, 86 and 152 bits.
        total += c.bits;
        EXPECT_EQ(filer.data().bitEnd(), total) << std::hex << c.value;
    }
    (void)filer.seek(0, 0);
    for (const Case& c : cases) {
        double read = 0;
        // The reader needs the same default as the writer, since the omitted bytes are filled in
        // from it. The comparison that follows is made on the bits, so no rounding or equality of
        // doubles can hide a difference.
        ASSERT_EQ(kodb::readDoubleWithDefault(&filer, read, one), Tarn::eOk);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), c.value);
    }
}

TEST(MemoryFiler, ReadingDetectsTheDoubleByteCodePageOfOldTexts)
{
    KoDbMemoryZsfFiler filer;
    filer.setVersion(KoDb::kZsf2004, KoDb::kMReleaseCurrent);
    (void)filer.writeString(u"plain");
    (void)filer.writeString(u"a\\M+2A440");
    (void)filer.seek(0, 0);
    // Turns the detection on for the reads. The first text has no escape and leaves the index at
    // 0; the digit 2 in the second text sets it.
    filer.controller().stringCodePageMode = 2;
    (void)readBack(filer);
    EXPECT_EQ(filer.controller().dbcsIndex, 0);
    (void)readBack(filer);
    EXPECT_EQ(filer.controller().dbcsIndex, 2); // the escape names code page 950
}

TEST(MemoryFiler, BitFieldsOfEveryWidthAtEveryOffsetAcrossAPageBoundary)
{
    // Fields of 1 to 64 bits, each one bit further along, run over the end of the first page; an overwrite in
    // the middle changes its own bits only.
    KoDbMemoryBuffer buffer;
    // 704 bits before the end of the first page. The fields take 1 + 2 + ... + 64 = 2080 bits and
    // their separators 64 more, so they run well into the second page.
    const std::uint64_t start = KoDbMemoryBuffer::kPageBytes * 8 - 704;
    for (std::uint64_t at = 0; at < start; at += 32)
        buffer.writeBits(0xA5A5A5A5u, 32);
    std::vector<std::pair<std::uint64_t, int>> fields;
    std::uint64_t pattern = 0x9E3779B97F4A7C15ull;
    for (int width = 1; width <= 64; ++width) {
        pattern = pattern * 6364136223846793005ull + 1442695040888963407ull;
        // Shifting a 64-bit value by 64 is undefined, so the full width is handled apart from the
        // mask.
        const std::uint64_t value = width == 64 ? pattern : pattern & ((std::uint64_t{1} << width) - 1);
        fields.emplace_back(value, width);
        buffer.writeBits(value, width);
        // The zero bit between fields moves each next field one bit further along and shows
        // whether a write spilled over its end.
        buffer.writeBits(0, 1);
    }
    const std::uint64_t end = buffer.bitEnd();
    ASSERT_GT(end, std::uint64_t{KoDbMemoryBuffer::kPageBytes} * 8);
    // 296 bits into the second page, inside the fields. The same 61 bits are read and written
    // back, so neither the end nor a neighbouring field may change.
    const std::uint64_t middle = start + 1000;
    ASSERT_EQ(buffer.seekBits(middle), Tarn::eOk);
    const std::uint64_t kept = buffer.readBits(61);
    ASSERT_EQ(buffer.seekBits(middle), Tarn::eOk);
    buffer.writeBits(kept, 61);
    EXPECT_EQ(buffer.bitEnd(), end);

    ASSERT_EQ(buffer.seekBits(start - 32), Tarn::eOk);
    EXPECT_EQ(buffer.readBits(32), 0xA5A5A5A5u);
    for (const auto& [value, width] : fields) {
        SCOPED_TRACE(width);
        EXPECT_EQ(buffer.readBits(width), value);
        EXPECT_EQ(buffer.readBits(1), 0u);
    }
    // readBits returns only the value, and past the end that is 0 like a real zero bit, so only
    // the status tells a failure. It is checked before and after the one read too many.
    EXPECT_EQ(buffer.status(), Tarn::eOk);
    EXPECT_EQ(buffer.readBits(1), 0u);
    EXPECT_EQ(buffer.status(), Tarn::eOutOfRange);
}

TEST(MemoryFiler, BytesOffAByteBoundaryComeBackWhole)
{
    for (const int offset : {1, 3, 7}) {
        SCOPED_TRACE(offset);
        KoDbMemoryBuffer buffer;
        // Only the low bits of the value are written: offset 3 takes 101 from 0x55, which is what
        // the mask below expects.
        buffer.writeBits(0x55, offset);
        std::vector<std::uint8_t> bytes(23);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(0xF1 - 13 * i);
        buffer.writeBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // A bit right behind the bytes shows whether a shifted copy ends in the proper place.
        buffer.writeBits(1, 1);
        EXPECT_EQ(buffer.bitEnd(), static_cast<std::uint64_t>(offset) + 8 * bytes.size() + 1);
        ASSERT_EQ(buffer.seekBits(0), Tarn::eOk);
        EXPECT_EQ(buffer.readBits(offset), 0x55u & ((1u << offset) - 1));
        std::vector<std::uint8_t> back(bytes.size());
        ASSERT_EQ(buffer.readBytes(back.data(), static_cast<std::uint32_t>(back.size())), Tarn::eOk);
        EXPECT_EQ(back, bytes);
        EXPECT_EQ(buffer.readBits(1), 1u);
    }
}

// References of the handle stream read the same wherever they lie: at the start, off a byte boundary, across the
// pages of the stream and at its very end; the data's own position stays. One cut short, or with a length no
// handle has, fails.
TEST(MemoryFiler, HandleStreamReferencesReadWhereverTheyLie)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId ids[2] = {database.layerTableId(), database.namedObjectsDictionaryId()};
    ASSERT_FALSE(ids[0].isNull());
    ASSERT_FALSE(ids[1].isNull());
    constexpr std::uint32_t kPageBits = KoDbMemoryBuffer::kPageBytes * 8;
    // The first reference takes 72 bits, so from kPageBits - 24 and kPageBits - 21 its handle
    // bytes cross the page boundary. From kPageBits - 8 its leading byte ends the first page and
    // the handle lies on the second.
    for (const std::uint32_t start : {0u, 3u, 13u, kPageBits - 24, kPageBits - 21, kPageBits - 8, kPageBits + 5}) {
        SCOPED_TRACE(testing::Message() << "references from bit " << start);
        KoDbMemoryZsfFiler filer(&database);
        for (std::uint32_t bit = 0; bit < start; ++bit)
            (void)filer.writeBool(bit % 3 == 0);
        // A handle of all eight bytes, which no object of the drawing has: it reads as null, and the references
        // behind it read as they are.
        filer.data().writeBits(0x48, 8);
        filer.data().writeBits(0x7123456789ABCDEFull, 64);
        (void)filer.writeHardPointerId(KoDbHardPointerId(ids[0]));
        (void)filer.writeSoftPointerId(KoDbSoftPointerId(ids[1]));
        (void)filer.writeSoftPointerId(KoDbSoftPointerId());
        ASSERT_EQ(filer.filerStatus(), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        bool first = false;
        (void)filer.readBool(&first);
        // References are now read from bit start onwards, with a position separate from the one
        // the bool above has just moved.
        filer.setHandleStreamMode(true, start);
        // Begins as a valid id, so that a null afterwards proves the read stored it; the variable
        // none below is prepared in the same way.
        KoDbHardPointerId unknown(ids[1]);
        KoDbHardPointerId hard;
        KoDbSoftPointerId soft;
        KoDbSoftPointerId none(ids[0]);
        EXPECT_EQ(filer.readHardPointerId(&unknown), Tarn::eOk);
        EXPECT_TRUE(unknown.isNull());
        EXPECT_EQ(filer.readHardPointerId(&hard), Tarn::eOk);
        EXPECT_EQ(filer.readSoftPointerId(&soft), Tarn::eOk);
        EXPECT_EQ(filer.readSoftPointerId(&none), Tarn::eOk);
        EXPECT_EQ(KoDbObjectId(hard), ids[0]);
        EXPECT_EQ(KoDbObjectId(soft), ids[1]);
        EXPECT_TRUE(none.isNull());
        // The data still stands behind the single bit read before, which tell counts as one begun
        // byte.
        EXPECT_EQ(filer.tell(), 1);
        // Nothing follows the last one.
        EXPECT_EQ(filer.readSoftPointerId(&soft), Tarn::eOutOfRange);
    }

    KoDbMemoryZsfFiler shorter(&database);
    shorter.data().writeBits(0x42, 8); // code 4, two handle bytes, of which one is there
    shorter.data().writeBits(0x17, 8);
    // No seek is needed after the writes, since the second argument gives the bit where the
    // reference reads start.
    shorter.setHandleStreamMode(true, 0);
    KoDbHardPointerId id;
    EXPECT_EQ(shorter.readHardPointerId(&id), Tarn::eOutOfRange);

    KoDbMemoryZsfFiler broken(&database);
    broken.data().writeBits(0x49, 8); // code 4, nine handle bytes
    // All nine bytes are supplied, so the failure comes from the length itself and not from
    // missing data, unlike in the case above.
    broken.data().writeBits(0, 64);
    broken.data().writeBits(0, 8);
    broken.setHandleStreamMode(true, 0);
    EXPECT_EQ(broken.readHardPointerId(&id), Tarn::eBrokenHandle);
}

// Through an id map, each reference is written as the id the map gives its target, or as null when the map does
// not hold the target; in line, relative to a neighbour, or recorded and written after the data.
TEST(MemoryFiler, ReferencesAreWrittenAsTheIdsAnIdMapGivesThem)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId mapped = database.layerTableId();
    const KoDbObjectId clone = database.namedObjectsDictionaryId();
    const KoDbObjectId unmapped = database.blockTableId();
    KoDbIdMapping map;
    ASSERT_EQ(map.assign(KoDbIdPair(mapped, clone, true, true, false)), Tarn::eOk);
    // A relative reference is stored with regard to the handle of the object that refers, so the
    // reader has to be given the same handle as the writer.
    const KoDbHandle referring = unmapped.handle();
    for (const bool afterTheData : {false, true}) {
        SCOPED_TRACE(afterTheData ? "recorded" : "in line");
        KoDbMemoryZsfFiler filer(&database);
        filer.setIdMap(&map);
        if (afterTheData) {
            filer.setRecordsReferences(true);
            filer.setHandleStreamMode(true);
        }
        (void)filer.writeSoftPointerId(KoDbSoftPointerId(mapped));
        (void)filer.writeHardOwnershipId(KoDbHardOwnershipId(unmapped));
        (void)filer.writeRelativeReference(mapped, referring);
        // Until this call the references exist only in the filer's list; it writes them out behind
        // the data, where the reads below find them.
        if (afterTheData)
            (void)filer.writeRecordedReferences();
        ASSERT_EQ(filer.filerStatus(), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbSoftPointerId soft;
        // Starts non-null, so the null for the unmapped target must come from the read.
        KoDbHardOwnershipId owner(unmapped);
        KoDbObjectId relative;
        EXPECT_EQ(filer.readSoftPointerId(&soft), Tarn::eOk);
        EXPECT_EQ(filer.readHardOwnershipId(&owner), Tarn::eOk);
        EXPECT_EQ(filer.readRelativeReference(relative, referring), Tarn::eOk);
        EXPECT_EQ(KoDbObjectId(soft), clone);
        EXPECT_TRUE(owner.isNull());
        EXPECT_EQ(relative, clone);
    }
    // A reset drops the map.
    KoDbMemoryZsfFiler filer(&database);
    filer.setIdMap(&map);
    filer.reset();
    (void)filer.writeSoftPointerId(KoDbSoftPointerId(mapped));
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbSoftPointerId soft;
    EXPECT_EQ(filer.readSoftPointerId(&soft), Tarn::eOk);
    EXPECT_EQ(KoDbObjectId(soft), mapped);
}

// A filer that ran out of memory keeps the status through its resets: the slot does not keep it for the next read.
TEST(MemoryFiler, TheSlotTakesNoFilerThatRanOutOfMemory)
{
    kodb::test::TestHost host;
    // Empties the slot, so that the filer taken next is not one left by an earlier test.
    kodb::clearCachedMemoryFiler();
    KoDbMemoryZsfFiler* failed = kodb::takeMemoryFiler();
    ASSERT_NE(failed, nullptr);
    failed->setFilerStatus(Tarn::eOutOfMemory);
    kodb::giveBackMemoryFiler(failed);
    KoDbMemoryZsfFiler* next = kodb::takeMemoryFiler();
    ASSERT_NE(next, nullptr);
    // Checks the status and not the address, because a new filer may well be allocated where the
    // old one stood.
    EXPECT_EQ(next->filerStatus(), Tarn::eOk);
    kodb::giveBackMemoryFiler(next);
    kodb::clearCachedMemoryFiler();
}

// A filer remembers which references it found valid, record after record; a reference into a drawing that has gone
// since is written as null all the same, while one of a drawing that lives on keeps its handle.
TEST(MemoryFiler, AReferenceIntoADrawingThatWentIsWrittenNull)
{
    kodb::test::TestHost host;
    KoDbDatabase staying;
    const KoDbSoftPointerId kept(staying.layerTableId());
    KoDbMemoryZsfFiler filer;
    // Uses one filer for all the calls, so what it remembers about references is carried from one
    // write to the next.
    const auto written = [&](KoDbSoftPointerId id) {
        filer.reset();
        (void)filer.writeSoftPointerId(id);
        return bytesOf(filer);
    };
    const std::vector<std::uint8_t> null = written(KoDbSoftPointerId());
    const std::vector<std::uint8_t> keptBytes = written(kept);
    KoDbSoftPointerId gone;
    std::vector<std::uint8_t> goneBytes;
    {
        // Destroyed at the end of this block, while the id taken from it lives on outside.
        auto leaving = std::make_unique<KoDbDatabase>();
        gone = KoDbSoftPointerId(leaving->layerTableId());
        goneBytes = written(gone);
        EXPECT_NE(goneBytes, null);
        EXPECT_EQ(written(gone), goneBytes) << "asked again while its drawing lives";
    }
    // The same filer found this id valid twice, so an answer kept from then would give the old
    // handle bytes here.
    EXPECT_EQ(written(gone), null);
    EXPECT_EQ(written(kept), keptBytes);
}
