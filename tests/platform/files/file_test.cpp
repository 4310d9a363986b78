/*
 * Exercises File and the functions around it on real files in a scratch folder. Paths from at() go
 * to the code under test, while real() names the same entries for the standard library, which
 * prepares and inspects them independently. The tests cover dispositions, access and share modes
 * within one process and across two, positions, times, temporary files and replacement. Failures
 * that are hard to provoke on a real disk are injected through fault settings and operation
 * counters that lie outside the File objects, so each test must leave them cleared.
 */
#include <kodb/platform/files/file.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/platform/files/file_replacement.h>
#include <kodb/platform/files/file_system.h>

#include "scratch_folder.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

using namespace kodb::platform;

namespace kodb::platform {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// SystemError. A failed comparison then shows the name and number of the error.
void PrintTo(SystemError error, std::ostream* out)
{
    *out << systemErrorName(error) << " (" << errorNumber(error) << ")";
}
} // namespace kodb::platform

namespace {

// Fixture for the file tests. It clears the injected faults after each test, since a fault that
// has not struck yet would otherwise hit an unrelated file operation in a later test.
class FileTest : public ScratchFolder
{
protected:
    void TearDown() override
    {
        clearFileFaults();
        ScratchFolder::TearDown();
    }

    // The stream is a temporary that is closed at the end of the statement, so the text is in the
    // file before a test opens it.
    void writeText(const char* name, const std::string& text) { std::ofstream(real(name)) << text; }

    // Makes one read of at most 64 bytes from the current position and moves the position on.
    // Callers therefore keep their contents short and seek first when they want another part.
    std::string readBack(File& file)
    {
        std::string text(64, '\0');
        std::size_t got = 0;
        EXPECT_EQ(file.read(text.data(), text.size(), got), SystemError::success);
        text.resize(got);
        return text;
    }
};

TEST_F(FileTest, DispositionsFollowWhatIsThere)
{
    File file;
    EXPECT_EQ(file.open(at(u"a"), FileAccess::read, FileShare::read, FileDisposition::openExisting),
              SystemError::fileNotFound);
    // A missing folder on the way is told apart from a missing last name, which gave fileNotFound
    // above.
    EXPECT_EQ(file.open(at(u"none/a"), FileAccess::read, FileShare::read, FileDisposition::openExisting),
              SystemError::pathNotFound);
    EXPECT_EQ(file.open(at(u"a"), FileAccess::read, FileShare::read, FileDisposition::truncateExisting),
              SystemError::fileNotFound);

    ASSERT_EQ(file.open(at(u"a"), FileAccess::readWrite, FileShare::none, FileDisposition::createNew),
              SystemError::success);
    EXPECT_TRUE(file.created());
    std::size_t put = 0;
    ASSERT_EQ(file.write("hello", 5, put), SystemError::success);
    EXPECT_EQ(put, 5u);
    ASSERT_EQ(file.close(), SystemError::success);

    EXPECT_EQ(file.open(at(u"a"), FileAccess::readWrite, FileShare::none, FileDisposition::createNew),
              SystemError::fileExists);
    ASSERT_EQ(file.open(at(u"a"), FileAccess::readWrite, FileShare::none, FileDisposition::openAlways),
              SystemError::success);
    EXPECT_FALSE(file.created());
    EXPECT_EQ(readBack(file), "hello");
    // The object still holds this file from the open before, with FileShare::none. Opening again
    // must release that hold first, or the file would collide with itself and report a sharing
    // violation.
    ASSERT_EQ(file.open(at(u"a"), FileAccess::readWrite, FileShare::none, FileDisposition::createAlways),
              SystemError::success);
    EXPECT_EQ(readBack(file), "");
    EXPECT_EQ(file.open(at(u""), FileAccess::read, FileShare::read, FileDisposition::openExisting),
              SystemError::accessDenied)
        << "a folder is no file";
}

TEST_F(FileTest, ReadWriteSeekAndTruncate)
{
    File file;
    ASSERT_EQ(file.open(at(u"b"), FileAccess::readWrite, FileShare::none, FileDisposition::createNew),
              SystemError::success);
    std::size_t put = 0;
    ASSERT_EQ(file.write("0123456789", 10, put), SystemError::success);

    std::uint64_t place = 0;
    // With 10 bytes in the file this would land at -10. The position must still be 10 afterwards,
    // not clamped to 0.
    EXPECT_EQ(file.seek(-20, SeekOrigin::end, &place), SystemError::negativeSeek);
    EXPECT_EQ(file.position(place), SystemError::success);
    EXPECT_EQ(place, 10u) << "a refused seek leaves the position";
    ASSERT_EQ(file.seek(-4, SeekOrigin::end, &place), SystemError::success);
    EXPECT_EQ(place, 6u);
    // This read moves the position from 6 to the end at 10, so the next seek starts from the
    // beginning again.
    EXPECT_EQ(readBack(file), "6789");
    ASSERT_EQ(file.seek(3, SeekOrigin::begin), SystemError::success);
    ASSERT_EQ(file.seek(1, SeekOrigin::current, &place), SystemError::success);
    EXPECT_EQ(place, 4u);
    // Cuts at the current position: 3 from the beginning plus 1 gives 4, which leaves "0123".
    ASSERT_EQ(file.truncateHere(), SystemError::success);
    std::uint64_t bytes = 0;
    ASSERT_EQ(file.size(bytes), SystemError::success);
    EXPECT_EQ(bytes, 4u);

    // A write behind the end fills the gap with zeros; reads at an offset leave the position.
    ASSERT_EQ(file.writeAt(6, "x", 1, put), SystemError::success);
    char buffer[8] = {};
    std::size_t got = 0;
    ASSERT_EQ(file.readAt(0, buffer, sizeof buffer, got), SystemError::success);
    // The explicit length of 7 is needed because the text holds zero bytes: four digits, two bytes
    // of gap at offsets 4 and 5, and the x at offset 6.
    EXPECT_EQ(std::string(buffer, got), std::string("0123\0\0x", 7));
    ASSERT_EQ(file.position(place), SystemError::success);
    EXPECT_EQ(place, 4u);
    EXPECT_EQ(file.resize(2), SystemError::success);
    EXPECT_EQ(file.flush(), SystemError::success);
    ASSERT_EQ(file.size(bytes), SystemError::success);
    EXPECT_EQ(bytes, 2u);
    EXPECT_EQ(file.kind(), FileKind::disk);
}

// The access asked for at opening decides what the File may do, even though the file itself was
// just created by this user. Changing the size counts as writing.
TEST_F(FileTest, AccessIsEnforced)
{
    writeText("c", "data");
    File file;
    ASSERT_EQ(file.open(at(u"c"), FileAccess::read, FileShare::readWrite, FileDisposition::openExisting),
              SystemError::success);
    std::size_t put = 0;
    EXPECT_EQ(file.write("x", 1, put), SystemError::accessDenied);
    EXPECT_EQ(file.resize(0), SystemError::accessDenied);
    ASSERT_EQ(file.open(at(u"c"), FileAccess::write, FileShare::readWrite, FileDisposition::openExisting),
              SystemError::success);
    char buffer[4];
    std::size_t got = 0;
    EXPECT_EQ(file.read(buffer, 4, got), SystemError::accessDenied);
    // A File that was not opened answers invalidHandle, which keeps it distinct from one opened
    // with the wrong access.
    File closed;
    EXPECT_EQ(closed.read(buffer, 4, got), SystemError::invalidHandle);
}

// One pair of opens of the same file and whether the second may succeed. The check runs both ways:
// the share mode of each open must permit the access of the other.
struct ShareCase
{
    FileAccess firstAccess;
    FileShare firstShare;
    FileAccess secondAccess;
    FileShare secondShare;
    bool allowed;
};

class FileShareTest : public FileTest, public testing::WithParamInterface<ShareCase>
{};

TEST_P(FileShareTest, SecondOpenInTheSameProcess)
{
    const ShareCase& c = GetParam();
    writeText("shared", "content");
    // Both objects live until the end of the test, so the first open is still in force when the
    // second is tried.
    File first, second;
    ASSERT_EQ(first.open(at(u"shared"), c.firstAccess, c.firstShare, FileDisposition::openExisting),
              SystemError::success);
    EXPECT_EQ(second.open(at(u"shared"), c.secondAccess, c.secondShare, FileDisposition::openExisting),
              c.allowed ? SystemError::success : SystemError::sharingViolation);
}

// Short names keep the table below readable, one pair of opens to a row.
constexpr auto R = FileAccess::read, W = FileAccess::write, RW = FileAccess::readWrite, NoAccess = FileAccess::none;
constexpr auto None = FileShare::none, SR = FileShare::read, SW = FileShare::write, SRW = FileShare::readWrite;

// Rows five and six differ in the first access alone. A second open that shares just reading is
// fine beside a reader, but is refused beside a writer, although that writer shares everything.
// This shows that the second open's share mode is tested against accesses already held.
INSTANTIATE_TEST_SUITE_P(Modes, FileShareTest,
                         testing::Values(ShareCase{RW, None, R, SRW, false}, // exclusive refuses all
                                         ShareCase{R, SR, R, SR, true},      // readers share
                                         ShareCase{R, SR, W, SRW, false},    // a reader refuses writers
                                         ShareCase{R, SRW, W, SRW, true},    // unless it shares writing
                                         ShareCase{R, SRW, R, SR, true},     // the second refuses writers, none are
                                         ShareCase{W, SRW, R, SR, false},    // ... but a writer is there
                                         ShareCase{W, SW, W, SW, true},      // writers that share writing
                                         ShareCase{RW, None, NoAccess, SRW, true}, // attribute opens take no part
                                         ShareCase{NoAccess, None, RW, None, true}));

// The same open is refused and then granted with nothing but a close between, so the share must
// end with close() and not with the life of the object.
TEST_F(FileTest, ClosingReleasesTheShare)
{
    File first, second;
    ASSERT_EQ(first.open(at(u"e"), RW, None, FileDisposition::createNew), SystemError::success);
    ASSERT_EQ(second.open(at(u"e"), R, SRW, FileDisposition::openExisting), SystemError::sharingViolation);
    ASSERT_EQ(first.close(), SystemError::success);
    EXPECT_EQ(second.open(at(u"e"), R, SRW, FileDisposition::openExisting), SystemError::success);
}

TEST_F(FileTest, RefusedCreateAlwaysEmptiesNothing)
{
    writeText("kept", "precious");
    File holder, intruder;
    ASSERT_EQ(holder.open(at(u"kept"), R, SR, FileDisposition::openExisting), SystemError::success);
    // The share check has to come before the file is emptied. If the open truncated first and
    // checked afterwards, the holder would read an empty file although the intruder was turned
    // away.
    EXPECT_EQ(intruder.open(at(u"kept"), W, SRW, FileDisposition::createAlways), SystemError::sharingViolation);
    EXPECT_EQ(readBack(holder), "precious");
}

TEST_F(FileTest, ExclusiveOpenIsRefusedToAnotherProcess)
{
    File mine;
    ASSERT_EQ(mine.open(at(u"f"), RW, None, FileDisposition::createNew), SystemError::success);
    // The path is built before the fork, so the child does little more than open the file and
    // report.
    const std::u16string path = at(u"f");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        File theirs;
        const SystemError error = theirs.open(path, R, SRW, FileDisposition::openExisting);
        // _exit ends the child without running destructors, exit handlers or the rest of the test
        // run, which would otherwise go on twice and could remove the scratch folder under the
        // parent. The error number travels as the exit status, which keeps just eight bits, so the
        // numbers compared here must stay below 256.
        _exit(static_cast<int>(errorNumber(error)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status, so this is settled before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(errorNumber(SystemError::sharingViolation)));
}

TEST_F(FileTest, TimesCanBeReadAndSet)
{
    File file;
    ASSERT_EQ(file.open(at(u"t"), RW, None, FileDisposition::createNew), SystemError::success);
    // Half a second beyond the whole one shows that fractions survive being set and read back:
    // 500,000,000 nanoseconds are 5,000,000 ticks.
    const FileTime stamp = fileTimeFromUnix(1'000'000'000, 500'000'000);
    ASSERT_EQ(file.setTimes(&stamp, &stamp), SystemError::success);
    FileTimes times;
    ASSERT_EQ(file.times(times), SystemError::success);
    EXPECT_EQ(times.lastWrite, stamp);
    EXPECT_EQ(times.lastAccess, stamp);
    EXPECT_NE(times.creation.ticks, 0u);
}

TEST_F(FileTest, TemporaryFilesAreNewAndPrivate)
{
    File first, second;
    std::u16string firstPath, secondPath;
    ASSERT_EQ(first.createTemporary(at(u""), u"pre", u".ko$", firstPath), SystemError::success);
    ASSERT_EQ(second.createTemporary(at(u""), u"pre", u".ko$", secondPath), SystemError::success);
    EXPECT_NE(firstPath, secondPath);
    // The name is the 3 characters of the prefix, 6 generated ones and the 4 of the extension.
    EXPECT_EQ(fileNamePart(firstPath).size(), 3u + 6u + 4u);
    struct stat info;
    ASSERT_EQ(stat(std::filesystem::path(firstPath).c_str(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    File other;
    // The first file is still open here, and createTemporary took no share mode, so the refusal
    // shows that it holds the file exclusively by itself.
    EXPECT_EQ(other.open(firstPath, R, SRW, FileDisposition::openExisting), SystemError::sharingViolation);
}

TEST_F(FileTest, TheNthOperationCanBeMadeToFail)
{
    File file;
    ASSERT_EQ(file.open(at(u"g"), RW, None, FileDisposition::createNew), SystemError::success);
    // The 2 picks the second write from here on: "a" passes, "b" fails with nothing written, "c"
    // passes again.
    failFileOperation(FileOperation::write, 2, SystemError::diskFull);
    std::size_t put = 0;
    EXPECT_EQ(file.write("a", 1, put), SystemError::success);
    EXPECT_EQ(file.write("b", 1, put), SystemError::diskFull);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(file.write("c", 1, put), SystemError::success) << "a fault strikes once";
    // The failed write is counted too, so three attempts give 3.
    EXPECT_EQ(fileOperationCount(FileOperation::write), 3u);

    failFileOperation(FileOperation::read, 1, SystemError::readFault);
    char buffer[2];
    std::size_t got = 0;
    // Reads at an offset fall under the same operation as plain reads, so one setting reaches
    // both.
    EXPECT_EQ(file.readAt(0, buffer, 2, got), SystemError::readFault);
    failFileOperation(FileOperation::flush, 1, SystemError::writeFault);
    EXPECT_EQ(file.flush(), SystemError::writeFault);
    failFileOperation(FileOperation::rename, 1, SystemError::accessDenied);
    EXPECT_EQ(renameFile(at(u"g"), at(u"h"), true), SystemError::accessDenied);
    EXPECT_TRUE(std::filesystem::exists(real("g")));
    {
        const ScopedFileFault fault(FileOperation::open, 1, SystemError::tooManyOpenFiles);
        File another;
        // The file is still held with FileShare::none, which alone would give sharingViolation.
        // The injected error must win, so the fault is checked before the share modes.
        EXPECT_EQ(another.open(at(u"g"), R, SRW, FileDisposition::openExisting), SystemError::tooManyOpenFiles);
    }
    // The count was 3 before the block. Leaving the scope of the fault resets the counters as well
    // as the fault, for all operations and not just for open.
    EXPECT_EQ(fileOperationCount(FileOperation::write), 0u);
}

// The rename that replaces a file is written in its folder, which is synced after it; a failed sync is reported with
// the new file in place, as the rename cannot be taken back.
TEST_F(FileTest, AReplacementSyncsTheFolderAfterItsRename)
{
    // Runs one whole replacement in the order it needs: begin() names the scratch, the new content
    // is written, flushed and closed, and complete() puts it in place. Returns what complete()
    // answered.
    const auto replaceWith = [&](const std::string& text, bool failSync) {
        FileReplacement replacement;
        EXPECT_EQ(replacement.begin(at(u"d")), SystemError::success);
        File file;
        EXPECT_EQ(file.open(replacement.scratch(), W, None, FileDisposition::createNew), SystemError::success);
        std::size_t put = 0;
        EXPECT_EQ(file.write(text.data(), text.size(), put), SystemError::success);
        EXPECT_EQ(file.flush(), SystemError::success);
        EXPECT_EQ(file.close(), SystemError::success);
        // The counters run on from one call to the next, so the checks compare against the values
        // just before complete().
        const std::uint64_t renames = fileOperationCount(FileOperation::rename);
        const std::uint64_t syncs = fileOperationCount(FileOperation::syncFolder);
        // The 1 counts from this call and not from the running total, which already includes the
        // sync of the first replacement.
        if (failSync)
            failFileOperation(FileOperation::syncFolder, 1, SystemError::writeFault);
        const SystemError completed = replacement.complete();
        EXPECT_EQ(fileOperationCount(FileOperation::rename), renames + 1);
        EXPECT_EQ(fileOperationCount(FileOperation::syncFolder), syncs + 1) << "the folder is synced once";
        return completed;
    };
    writeText("d", "old");
    EXPECT_EQ(replaceWith("new", false), SystemError::success);
    EXPECT_EQ(replaceWith("newer", true), SystemError::writeFault);
    std::stringstream text;
    text << std::ifstream(real("d")).rdbuf();
    EXPECT_EQ(text.str(), "newer");
    // One entry remains, the replaced file itself, even though the second replacement ended in an
    // error.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mRoot), std::filesystem::directory_iterator()), 1)
        << "no scratch is left";
    EXPECT_EQ(syncFolderOf(at(u"d")), SystemError::success);
    EXPECT_NE(syncFolderOf(at(u"missing/d")), SystemError::success);
}

TEST(SystemErrorTest, ErrnoValuesMapToTheirNumbers)
{
    // Several errno values may share a number, such as EACCES and EPERM with 5 or ENOSPC and
    // EDQUOT with 112, so the mapping cannot be turned round.
    const std::pair<int, std::uint32_t> cases[] = {
        {0, 0},           {ENOENT, 2},     {ENOTDIR, 3}, {EMFILE, 4},   {EACCES, 5},   {EPERM, 5},          {EBADF, 6},
        {ENOMEM, 8},      {EEXIST, 80},    {EINVAL, 87}, {ENOSPC, 112}, {EDQUOT, 112}, {ENAMETOOLONG, 206}, {EIO, 1117},
        {ENOTEMPTY, 145}, {ECONNRESET, 31}};
    for (const auto& [value, number] : cases)
        EXPECT_EQ(errorNumber(systemErrorFromErrno(value)), number) << "errno " << value;
    EXPECT_STREQ(systemErrorName(SystemError::sharingViolation), "sharingViolation");
    // A number without an enumerator still gets a printable name, which PrintTo relies on for
    // whatever value it is handed.
    EXPECT_STREQ(systemErrorName(static_cast<SystemError>(99999)), "unnamed");
}

} // namespace

namespace {

// On POSIX, opening a FIFO for reading blocks until a writer appears, unless the open is
// non-blocking. No writer ever comes here, so a blocking open would show as a test that hangs and
// not as a failed check.
TEST_F(FileTest, APipeWithoutWriterDoesNotHang)
{
    ASSERT_EQ(mkfifo(real("pipe").c_str(), 0600), 0);
    File file;
    ASSERT_EQ(file.open(at(u"pipe"), FileAccess::read, FileShare::readWrite, FileDisposition::openExisting),
              SystemError::success);
    EXPECT_EQ(file.kind(), FileKind::pipe);
}

} // namespace

namespace {

TEST_F(FileTest, AnOpenWithoutAccessOnlyAsks)
{
    writeText("secret", "x");
    // Without permission bits an ordinary user cannot open the file for reading, so the open below
    // must manage with asking for its attributes.
    std::filesystem::permissions(real("secret"), std::filesystem::perms::none);
    File file;
    ASSERT_EQ(file.open(at(u"secret"), FileAccess::none, FileShare::readWrite, FileDisposition::openExisting),
              SystemError::success);
    FileTimes times;
    EXPECT_EQ(file.times(times), SystemError::success);
    EXPECT_NE(times.lastWrite.ticks, 0u);
    std::uint64_t bytes = 0;
    EXPECT_EQ(file.size(bytes), SystemError::success);
    EXPECT_EQ(bytes, 1u);
    char buffer[1];
    std::size_t got = 0;
    // The File counts as open, so the answer is accessDenied and not invalidHandle.
    EXPECT_EQ(file.read(buffer, 1, got), SystemError::accessDenied);
}

} // namespace
