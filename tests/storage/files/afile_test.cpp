/*
 * Drives AFILE streams from open to close and compares what they read back with the bytes found on
 * disk. Changed pages can stay in memory until they are evicted or the stream closes, so disk
 * contents are mostly checked after AFILE::close. Text tests go through the character calls, which
 * translate encoding, line ends and escapes on top of the same bytes. Tests that count or fail
 * file operations use the fault layer, whose state outlives a stream and is cleared around them.
 */
#include <kodb/platform/files/file_faults.h>
#include <kodb/storage/files/afile.h>

#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Folder = kodb::test::TempFolder;
using kodb::test::bytesOf;
using kodb::test::writeBytes;

// Reads up to the first negative answer, which stands for the end of the file or the end mark.
// Characters come as UTF-16 units, so one outside the basic plane takes two calls.
std::u16string readAllChars(AFILE* stream)
{
    std::u16string text;
    for (int c; (c = afgetc(stream)) >= 0;)
        text.push_back(char16_t(c));
    return text;
}

} // namespace

TEST(Afile, PagesEvictAndWriteBackAcrossManyPages)
{
    Folder folder;
    AFILE* f = AFILE::open(folder.file("pages.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // More than the 16 pages a stream keeps, plus a partial last page: the early pages must be
    // written back during the write and loaded again for the read.
    std::vector<std::uint8_t> data(AFILE::kPageSize * 20 + 77);
    // i * 31 alone would repeat every 256 bytes; with i / 7 added the pattern repeats only every
    // 1792, so a page loaded from the wrong place is likelier to show.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 31 + i / 7);
    ASSERT_EQ(f->write(data.data(), 1, data.size()), data.size());
    ASSERT_TRUE(f->seek(0, 0));
    std::vector<std::uint8_t> back(data.size());
    ASSERT_EQ(f->read(back.data(), 1, back.size()), back.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(f->read(back.data(), 1, 1), 0u);
    ASSERT_EQ(AFILE::close(f), 0);
    EXPECT_EQ(bytesOf(folder.path("pages.bin")), data);
}

// A disk stream keeps 16 pages. The page that goes is the least recently used one but page 0, which stays once
// loaded, and it reaches the file only when it was changed.
TEST(Afile, EvictionSparesPageZeroAndWritesOnlyChangedPages)
{
    Folder folder;
    writeBytes(folder.path("many.bin"), std::vector<std::uint8_t>(AFILE::kPageSize * 18, 5));
    AFILE* f = AFILE::open(folder.file("many.bin").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::uint8_t changed = 9;
    ASSERT_EQ(f->write(&changed, 1, 1), 1u); // page 0, the least recently used from here on
    // Counting starts here, so that the write count checked after the loop covers the loop alone.
    kodb::platform::clearFileFaults();
    std::uint8_t byte = 0;
    // Pages 0 to 15 fill the 16 places; page 16 then pushes out page 1 and page 17 pushes out page
    // 2. By age alone page 0 would have gone first, and its change would have been written.
    for (std::int64_t page = 1; page < 18; ++page) {
        ASSERT_TRUE(f->seek(page * AFILE::kPageSize, 0));
        ASSERT_EQ(f->read(&byte, 1, 1), 1u) << page;
    }
    // Pages 1 and 2 went, unchanged: nothing was written, and page 0's change is still only in memory.
    EXPECT_EQ(kodb::platform::fileOperationCount(kodb::platform::FileOperation::write), 0u);
    EXPECT_EQ(bytesOf(folder.path("many.bin"))[0], 5);
    // The disk still holds 5 here, so reading 9 shows that page 0 was never dropped and reloaded.
    ASSERT_TRUE(f->seek(0, 0));
    ASSERT_EQ(f->read(&byte, 1, 1), 1u);
    EXPECT_EQ(byte, changed);
    ASSERT_EQ(AFILE::close(f), 0);
    EXPECT_EQ(bytesOf(folder.path("many.bin"))[0], changed);
    kodb::platform::clearFileFaults();
}

TEST(Afile, WriteAfterASeekPastTheEndFillsWithZeros)
{
    Folder folder;
    AFILE* f = AFILE::open(folder.file("gap.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->seek(5000, 0));
    const std::uint8_t one = 9;
    // One byte at offset 5000 of an empty file makes the size 5001; the 5000 bytes before it were
    // never written by the caller.
    ASSERT_EQ(f->write(&one, 1, 1), 1u);
    EXPECT_EQ(f->size(), 5001);
    ASSERT_EQ(AFILE::close(f), 0);
    const auto bytes = bytesOf(folder.path("gap.bin"));
    ASSERT_EQ(bytes.size(), 5001u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end() - 1, [](std::uint8_t b) { return b == 0; }));
}

TEST(Afile, MemoryStreamsAndModes)
{
    AFILE* m = AFILE::open(u"scratch.ko$", "w+bt");
    ASSERT_NE(m, nullptr);
    std::uint8_t b[4] = {1, 2, 3, 4};
    ASSERT_EQ(m->writeBinaryBytes(b, 4), 4u);
    // The stream holds four bytes, yet the seek far past them succeeds; it is the read there that
    // comes back empty.
    ASSERT_TRUE(m->seek(AFILE::kPageSize * 3, 0));
    EXPECT_EQ(m->readBinaryBytes(b, 4), 0u);
    EXPECT_EQ(AFILE::close(m), 0);
    EXPECT_EQ(AFILE::open(u"/no/such/folder/file", "rb"), nullptr);
    {
        // A plus sign only counts directly behind the primary mode; anywhere else it is a bad letter.
        kodb::test::TestHost host;
        EXPECT_THROW((void)AFILE::open(u"scratch.ko$", "wb+t"), kodb::test::FatalError);
        ASSERT_EQ(host.fatalErrors().size(), 1u);
        EXPECT_NE(host.fatalErrors()[0].find(u"!AFOPEN 1 +\n"), std::u16string::npos);
    }
    EXPECT_NE(AFILE::lastOpenError(), kodb::platform::SystemError::success);
    // A reader that shares with writers: "1rbd" reads and leaves the file open to a writer beside it.
    Folder folder;
    writeBytes(folder.path("shared.bin"), std::vector<std::uint8_t>(10, 7));
    AFILE* reader = AFILE::open(folder.file("shared.bin").c_str(), "1rbd");
    ASSERT_NE(reader, nullptr);
    std::uint8_t first = 0;
    EXPECT_EQ(reader->read(&first, 1, 1), 1u);
    EXPECT_EQ(first, 7);
    // A mode without a plus sign refuses the write by answering 0 elements; it does not raise an
    // error.
    EXPECT_EQ(reader->write(&first, 1, 1), 0u);
    AFILE* writer = AFILE::open(folder.file("shared.bin").c_str(), "3r+b");
    // Expected rather than asserted, so that the reader is still closed when the writer cannot be
    // opened.
    EXPECT_NE(writer, nullptr);
    if (writer) {
        EXPECT_EQ(AFILE::close(writer), 0);
    }
    EXPECT_EQ(AFILE::close(reader), 0);
    // Without the digit a reader shares with readers only.
    reader = AFILE::open(folder.file("shared.bin").c_str(), "rb");
    ASSERT_NE(reader, nullptr);
    // The writer's mode is the one that succeeded above; only the reader's mode changed, so the
    // refusal comes from the reader's sharing.
    EXPECT_EQ(AFILE::open(folder.file("shared.bin").c_str(), "3r+b"), nullptr);
    EXPECT_EQ(AFILE::close(reader), 0);
}

TEST(Afile, FailedWriteBackIsReportedAtClose)
{
    Folder folder;
    AFILE* f = AFILE::open(folder.file("fault.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    std::vector<std::uint8_t> data(100, 7);
    ASSERT_EQ(f->write(data.data(), 1, data.size()), data.size());
    // The 100 bytes fit in the page held in memory, so the first write to the disk comes with the
    // close. Arming the fault after f->write makes it strike there.
    kodb::platform::failFileOperation(kodb::platform::FileOperation::write, 1, kodb::platform::SystemError::diskFull);
    EXPECT_EQ(AFILE::close(f), -1);
    kodb::platform::clearFileFaults();
}

TEST(Afile, TextInEachEncoding)
{
    Folder folder;
    const std::u16string text = u"a\u00e9\U0001F600\u4e2d\nz";
    // The bytes expected on disk: the mark first, then the text with LF stored as CR LF. U+1F600
    // is the pair D83D DE00, so little-endian UTF-16 stores 3D D8 00 DE, while UTF-8 stores one
    // sequence of four bytes.
    struct Case
    {
        AFILE::Encoding encoding;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {AFILE::utf8, {0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 0xE4, 0xB8, 0xAD, '\r', '\n', 'z'}},
        {AFILE::utf16le, {0xFF, 0xFE, 'a', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x2D, 0x4E, '\r', 0, '\n', 0, 'z', 0}},
        {AFILE::utf16be, {0xFE, 0xFF, 0, 'a', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00, 0x4E, 0x2D, 0, '\r', 0, '\n', 0, 'z'}},
    };
    for (const auto& c : cases) {
        AFILE* f = AFILE::open(folder.file("text.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The encoding has to be set before the mark is written, since it decides which mark that
        // is.
        f->setEncoding(c.encoding);
        ASSERT_TRUE(f->writeBOM());
        // The answer counts the UTF-16 units given, not the bytes stored: 7 for this text,
        // although the UTF-8 file has 16 bytes with its mark and the added CR.
        EXPECT_EQ(afputs(text.c_str(), f), std::int32_t(text.size()));
        ASSERT_EQ(AFILE::close(f), 0);
        EXPECT_EQ(bytesOf(folder.path("text.txt")), c.bytes) << c.encoding;
        f = AFILE::open(folder.file("text.txt").c_str(), "r");
        ASSERT_TRUE(f->readBOM());
        EXPECT_EQ(f->encoding(), c.encoding);
        EXPECT_EQ(readAllChars(f), text);
        AFILE::close(f);
    }
    // The UTF-32 encodings have a mark but no characters: they are counted as given and none is written.
    AFILE* f = AFILE::open(folder.file("wide.txt").c_str(), "w");
    f->setEncoding(AFILE::utf32le);
    ASSERT_TRUE(f->writeBOM());
    EXPECT_EQ(afputs(u"abc", f), 3);
    AFILE::close(f);
    EXPECT_EQ(bytesOf(folder.path("wide.txt")), (std::vector<std::uint8_t>{0xFF, 0xFE, 0, 0}));
}

TEST(Afile, AnsiTextNewlinesEscapesAndTheEndMark)
{
    Folder folder;
    // The first escape has four hexadecimal digits and becomes U+00E9. The second has an x among
    // its digits, so it stays as plain text. The byte 1A ends the text before the q.
    writeBytes(folder.path("ansi.txt"), {'a', 'b', '\r', '\n', 'c', 'd', '\\', 'u', '+', '0',  '0',
                                         'e', '9', '\\', 'U',  '+', '0', 'x',  '1', '2', 0x1A, 'q'});
    AFILE* f = AFILE::open(folder.file("ansi.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char16_t line[16];
    ASSERT_NE(afgets(line, 16, f), nullptr);
    EXPECT_EQ(std::u16string(line), u"ab\n");
    EXPECT_EQ(readAllChars(f), u"cd\u00e9\\U+0x12");
    char16_t c = 0;
    // The end mark holds for later reads too: the q behind it is not reached.
    EXPECT_EQ(f->readChar(c), -1);
    AFILE::close(f);
    // In big-endian UTF-16 the bytes 1A 00 are the character U+1A00, not the end mark.
    writeBytes(folder.path("be.txt"), {0xFE, 0xFF, 0x1A, 0x00, 0x00, 'x'});
    f = AFILE::open(folder.file("be.txt").c_str(), "r");
    ASSERT_TRUE(f->readBOM());
    EXPECT_EQ(readAllChars(f), u"\u1A00x");
    AFILE::close(f);
    // A BOM that is not one rewinds.
    writeBytes(folder.path("nobom.txt"), {0xEF, 0xBB, 'A'});
    f = AFILE::open(folder.file("nobom.txt").c_str(), "r");
    // EF BB begins like the UTF-8 mark but A is not its third byte, so the bytes already looked at
    // must be given back.
    EXPECT_FALSE(f->readBOM());
    EXPECT_EQ(f->tell(), 0);
    // Stepping back over LF in text mode takes two bytes.
    ASSERT_TRUE(f->seek(3, 0));
    // From 3 back to 1. The step follows from the character passed in, not from the file, which
    // has no line end here.
    EXPECT_EQ(aungetc(u'\n', f), 0);
    EXPECT_EQ(f->tell(), 1);
    AFILE::close(f);
}

TEST(Afile, RewriteAndUnlink)
{
    Folder folder;
    writeBytes(folder.path("old.bin"), std::vector<std::uint8_t>(40000, 3));
    AFILE* f = AFILE::open(folder.file("old.bin").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 40000);
    ASSERT_TRUE(f->reWrite());
    EXPECT_EQ(f->tell(), 0);
    AFILE::close(f);
    EXPECT_EQ(std::filesystem::file_size(folder.path("old.bin")), 0u);
    std::filesystem::permissions(folder.path("old.bin"), std::filesystem::perms::owner_read);
    EXPECT_EQ(unlinkh(folder.file("old.bin").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.path("old.bin")));
    // A removal refused for the file's read-only mark clears the mark and tries once more; other refusals stand.
    writeBytes(folder.path("locked.bin"), std::vector<std::uint8_t>(10, 1));
    std::filesystem::permissions(folder.path("locked.bin"), std::filesystem::perms::owner_read);
    {
        // On POSIX systems the folder's permissions decide about a removal, so the read-only mark
        // alone would not refuse it. The fault refuses the first attempt only, and the second one
        // goes through.
        kodb::platform::ScopedFileFault denied(kodb::platform::FileOperation::remove, 1,
                                               kodb::platform::SystemError::accessDenied);
        EXPECT_EQ(unlinkh(folder.file("locked.bin").c_str()), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path("locked.bin")));
    writeBytes(folder.path("busy.bin"), std::vector<std::uint8_t>(10, 1));
    {
        // Again only the first attempt would fail, so a second try would remove the file. The
        // answer -1 and the file still being there show that none was made.
        kodb::platform::ScopedFileFault busy(kodb::platform::FileOperation::remove, 1,
                                             kodb::platform::SystemError::sharingViolation);
        EXPECT_EQ(unlinkh(folder.file("busy.bin").c_str()), -1);
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path("busy.bin")));
}
