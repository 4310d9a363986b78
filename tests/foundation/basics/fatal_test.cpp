/*
 * Checks what the fatal error calls and appendToErrorLog write to the log, and that the fatal
 * calls end the process with kFatalExitCode. EXPECT_EXIT runs such a call in a child process, and
 * the test then reads the log file the child left behind. Entries are appended, so the fixture
 * removes the log before each test. It also changes the working folder, which belongs to the whole
 * process and has to be put back.
 */
#include <kodb/foundation/basics/fatal.h>
#include <kodb/platform/settings/settings.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The log lies in the user's settings folder, which the test host moved into the run's own; the tests run in a
// folder of their own, where no log may appear.
class FatalReport : public testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = (std::filesystem::temp_directory_path() / "kodb-fatal-XXXXXX").string();
        // mkdtemp writes the final name over the X's in mFolder's own buffer, so mFolder names the
        // new folder from here on.
        ASSERT_NE(mkdtemp(mFolder.data()), nullptr);
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder);
        // An entry left by an earlier test would mix with the new ones. It is no error if there is
        // no log.
        std::filesystem::remove(logPath());
    }

    void TearDown() override
    {
        // This has to be looked up before the folder is removed, and the process has to leave the
        // folder before that as well.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mFolder) / "kodb.err"));
        std::filesystem::current_path(mPrevious);
        std::filesystem::remove_all(mFolder);
    }

    static std::filesystem::path logPath()
    {
        return std::filesystem::path(kodb::platform::configurationFolder()) / "kodb.err";
    }

    // Reads the whole file. A log that does not exist gives an empty text.
    static std::string log()
    {
        std::ifstream file(logPath());
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string mFolder;

private:
    std::filesystem::path mPrevious;
};

} // namespace

TEST_F(FatalReport, NamesTheSourceLineAndEndsWithAFailure)
{
    // The three calls below must stay on the lines directly after this one, because the expected
    // numbers are counted from it as line, line + 1 and line + 2.
    const int line = __LINE__ + 1;
    EXPECT_EXIT(KODB_FATAL(u"lost an entry"), testing::ExitedWithCode(kodb::kFatalExitCode), "");
    EXPECT_EXIT(KODB_FATAL(Tarn::eWasErased), testing::ExitedWithCode(kodb::kFatalExitCode), "");
    EXPECT_EXIT(KODB_FATAL(), testing::ExitedWithCode(kodb::kFatalExitCode), "");
    const std::string text = log();
    // With the "!" straight in front, a match also shows that the path starts at tests and not at
    // the root of the disk.
    const std::string file = "tests/foundation/basics/fatal_test.cpp@";
    EXPECT_THAT(text, testing::HasSubstr("!" + file + std::to_string(line) + ": lost an entry\n"));
    EXPECT_THAT(text, testing::HasSubstr("!" + file + std::to_string(line + 1) + ": eWasErased\n"));
    // Without a message the entry ends right after the line number, with no colon.
    EXPECT_THAT(text, testing::HasSubstr("!" + file + std::to_string(line + 2) + "\n"));
    EXPECT_THAT(text, testing::ContainsRegex("------------------------\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                             "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n!"));
}

TEST_F(FatalReport, StopCutsTheMessage)
{
    const std::u16string longText(100, u'\u00e9');
    EXPECT_EXIT(kodb::fatalStop(longText.c_str()), testing::ExitedWithCode(kodb::kFatalExitCode), "");
    std::string expected;
    // The limit counts characters and not bytes: 80 of the 100 are kept, which take 160 bytes in
    // UTF-8.
    for (int i = 0; i < 80; ++i)
        expected += "\xc3\xa9";
    EXPECT_THAT(log(), testing::EndsWith("\n" + expected + "\n"));
}

TEST_F(FatalReport, ErrorLogAppends)
{
    kodb::appendToErrorLog(u"first");
    kodb::appendToErrorLog(nullptr);
    const std::string text = log();
    // The rule and its line break take 25 characters, and so does the time with its own. The piece
    // cut out at 25 is therefore the first entry's time line, expected again before the second
    // entry, where a null message reads as "(null)".
    EXPECT_THAT(text, testing::EndsWith("\nfirst\n------------------------\n" + text.substr(25, 25) + "(null)\n"));
}

// A link placed at the log's name is not followed: the file it names stays as it was, and the entry is lost.
TEST_F(FatalReport, ALinkInPlaceOfTheLogIsNotFollowed)
{
    const std::filesystem::path victim = std::filesystem::path(mFolder) / "victim.txt";
    std::ofstream(victim) << "kept";
    // The settings folder may not exist yet, and a link can only be made inside an existing one.
    std::filesystem::create_directories(logPath().parent_path());
    std::filesystem::create_symlink(victim, logPath());
    kodb::appendToErrorLog(u"through the link");
    std::ifstream file(victim);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "kept");
    // This removes the link and not the file it names, so the next entry creates a real log.
    std::filesystem::remove(logPath());
    kodb::appendToErrorLog(u"in place");
    EXPECT_THAT(log(), testing::EndsWith("\nin place\n"));
    // The new log must not be writable by its group, nor open to others in any way.
    EXPECT_EQ(std::filesystem::status(logPath()).permissions() &
                  (std::filesystem::perms::group_write | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}
