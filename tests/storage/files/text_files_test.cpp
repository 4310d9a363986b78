/*
 * Checks the text writer by the exact bytes it leaves on disk, and the reader by feeding it exact
 * bytes. Buffers are kept small, so that long writes and escapes run past their ends. The reader
 * is told nothing of the encoding when it opens a file: a test with a mark calls readBOM before
 * the first character, and the others read single bytes.
 */
#include <kodb/storage/files/text_files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Holds one file name per process, so test programs running side by side do not share it. Declare
// it before the reader or writer: objects are destroyed in reverse order, so the file is removed
// after its user is gone, also when an ASSERT leaves the test early.
struct Scratch
{
    std::filesystem::path path;
    Scratch() : path(std::filesystem::temp_directory_path() / ("kodb-text-" + std::to_string(::getpid()) + ".txt")) {}
    ~Scratch() { std::filesystem::remove(path); }
    std::u16string name() const
    {
        const std::string s = path.string();
        return std::u16string(s.begin(), s.end());
    }
    std::vector<std::uint8_t> bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::vector<std::uint8_t>& b) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
};

} // namespace

TEST(KoOutputFile, LongPutsAndLongFormatsGoThroughWhole)
{
    Scratch s;
    KoOutputFile out(1024);
    ASSERT_EQ(out.open(s.name().c_str()), 0);
    std::vector<std::uint8_t> big(10000);
    // The pattern repeats every 251 bytes, which does not divide the buffer's 1024, so a buffer
    // written twice or out of order shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = std::uint8_t(i % 251);
    EXPECT_EQ(out.putBuffer(big.data(), std::int32_t(big.size())), 10000);
    const std::u16string word(600, u'w');
    // The formatted text has 600 + 1 characters at one byte each, which gives the 10000 + 601
    // bytes checked below.
    EXPECT_EQ(out.putFmt(u"%s!", word.c_str()), 601);
    ASSERT_EQ(out.close(), 0);
    auto bytes = s.bytes();
    ASSERT_EQ(bytes.size(), 10601u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), bytes.begin()));
    EXPECT_EQ(bytes.back(), '!');
}

TEST(KoOutputFile, MarksAndAppending)
{
    Scratch s;
    {
        // The inner block ends before the bytes are read, since it is the writer's destructor that
        // must bring them to disk.
        KoOutputFile out(256);
        ASSERT_EQ(out.open(s.name().c_str(), false, false, 3), 0);
        out.putString(u"a\n", -1);
    }
    // After the mark FF FE each character takes two bytes, low byte first, and the single \n has
    // become \r\n.
    EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0}));
    s.put({0xEF, 0xBB, 0xBF, 'x'});
    {
        KoOutputFile out(256);
        // Appending with encoding 0 takes the encoding from the mark already there and writes no
        // second one.
        ASSERT_EQ(out.open(s.name().c_str(), true, false, 0), 0);
        EXPECT_EQ(out.encoding(), 2u);
        // Two UTF-16 units go in and must come out as one sequence of four bytes, not as two of
        // three.
        out.putString(u"\U0001F600", -1);
    }
    EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF, 'x', 0xF0, 0x9F, 0x98, 0x80}));
    {
        KoOutputFile out(256);
        ASSERT_EQ(out.open(s.name().c_str()), 0);
        out.putString(u"b", -1);
    }
    EXPECT_EQ(s.bytes(), std::vector<std::uint8_t>{'b'});
    // A UTF-32 file gets its mark; its characters are counted but not written.
    {
        KoOutputFile out(256);
        ASSERT_EQ(out.open(s.name().c_str(), false, false, 5), 0);
        EXPECT_EQ(out.putString(u"abc", -1), 3);
    }
    EXPECT_EQ(s.bytes(), (std::vector<std::uint8_t>{0xFF, 0xFE, 0, 0}));
}

TEST(KoInputFile, LinesCharactersAndSeeks)
{
    Scratch s;
    s.put({'a', '\r', '\n', 'b', '\n', '\r', 'c', '\r', 'd', '\n', 0x80, 'e', '\\', 'U', '+', '0', '0', 'E', '9'});
    KoInputFile in(4);
    ASSERT_EQ(in.open(s.name().c_str()), 0);
    char16_t line[16];
    // Each of \r\n, \n\r, \r and \n ends one line and reads as a single \n; taking a pair as two
    // ends would give empty lines here.
    const char16_t* expected[] = {u"a\n", u"b\n", u"c\n", u"d\n"};
    for (const char16_t* want : expected) {
        ASSERT_NE(in.getString(line, 16), nullptr);
        EXPECT_EQ(std::u16string(line), want);
    }
    EXPECT_EQ(in.slowGetChar(), u'?'); // no code page set
    EXPECT_EQ(in.slowGetChar(), u'e');
    EXPECT_EQ(in.slowGetChar(), 0xE9);
    EXPECT_EQ(in.slowGetChar(), -1);
    // Positions count bytes of the file, not characters, and a seek works again after the end was
    // reached: offset 3 is the b.
    ASSERT_EQ(in.seek(3), 0);
    EXPECT_EQ(in.getByte(), 'b');
    // The pair comes raw, low byte first, with no folding of line ends.
    EXPECT_EQ(in.getShorty(), '\n' | '\r' << 8);
}

// An escape is taken whole or not at all: what fails to be one reads back as the bytes it was made of, and a
// small buffer makes the look-ahead cross its refills.
TEST(KoInputFile, EscapesReadWholeOrAsTheirBytes)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        std::u16string chars;
    };
    // Either case of the U and of the hex digits makes an escape; a digit that is not hex, a
    // missing plus or the end of the file before the fourth digit does not.
    const Case cases[] = {
        {{'x', '\\', 'u', '+', '0', '0', 'e', '9', 'y'}, u"x\u00e9y"},
        {{'\\', 'U', '+', '0', 'G', '1', '2'}, u"\\U+0G12"},
        {{'\\', 'U', '0', '0', 'E', '9', '!'}, u"\\U00E9!"},
        {{'\\', 'U', '+', '0', '0', 'E'}, u"\\U+00E"},
    };
    for (const Case& c : cases) {
        Scratch s;
        s.put(c.bytes);
        KoInputFile in(4);
        ASSERT_EQ(in.open(s.name().c_str()), 0);
        std::u16string read;
        for (std::int32_t ch = in.slowGetChar(); ch >= 0; ch = in.slowGetChar())
            read += char16_t(ch);
        EXPECT_EQ(read, c.chars) << c.bytes.size();
    }
}

TEST(KoInputFile, Utf8AndUtf16WithMarks)
{
    Scratch s;
    s.put({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80, 'z'});
    KoInputFile in(64);
    ASSERT_EQ(in.open(s.name().c_str()), 0);
    ASSERT_TRUE(in.readBOM());
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. The second unit has to be kept for the next call.
    EXPECT_EQ(in.slowGetChar(), 0xD83D);
    EXPECT_EQ(in.slowGetChar(), 0xDE00);
    EXPECT_EQ(in.slowGetChar(), u'z');
    in.close();
    // With the mark FE FF the high byte comes first, and \r\n is folded by whole units, not by
    // bytes.
    s.put({0xFE, 0xFF, 0, '\r', 0, '\n', 0, 'q'});
    KoInputFile wide(64);
    ASSERT_EQ(wide.open(s.name().c_str()), 0);
    ASSERT_TRUE(wide.readBOM());
    EXPECT_EQ(wide.slowGetChar(), u'\n');
    EXPECT_EQ(wide.slowGetChar(), u'q');
}
