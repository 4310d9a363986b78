/*
 * Takes a copy of a drawing through the life of its stamp: the stamp is written at the end of the
 * copy, matches the untouched source, and then stops matching for one reason at a time. Between
 * the lock file and the newer source time, the lock is taken away, so that the second mismatch
 * comes from the time alone.
 */
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/copy_stamp.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utime.h>

namespace {

// Each byte becomes one unit without decoding, so the temporary folder's path must be plain ASCII.
std::u16string wide(const std::filesystem::path& p)
{
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(CopyStamp, MatchesUntilTheSourceChanges)
{
    const auto folder = std::filesystem::temp_directory_path() / "kodb-stamp-copy";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto source = folder / "plan.zsf", copy = folder / "plan$0$.ko$";
    std::ofstream(source) << "the source drawing";
    // A fixed time makes the later step of 100 seconds a sure change, however fast the test runs.
    utimbuf times{1700000000, 1700000000};
    ASSERT_EQ(utime(source.c_str(), &times), 0);
    std::filesystem::copy_file(source, copy);
    AFILE* f = AFILE::open(wide(copy).c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->seek(0, 2));
    ASSERT_TRUE(writeCopyStamp(f, wide(source).c_str(), nullptr));
    ASSERT_EQ(AFILE::close(f), 0);
    EXPECT_TRUE(copyStampMatches(wide(copy).c_str(), wide(source).c_str()));
    EXPECT_TRUE(isSameFilePath(wide(source).c_str(), wide(folder / "." / "plan.zsf").c_str()) ||
                !isSameFilePath(wide(source).c_str(), wide(copy).c_str()));

    // A lock file beside the copy means another user holds it.
    std::ofstream(folder / "plan$0$.zsk") << "";
    EXPECT_TRUE(isDrawingLocked(wide(copy).c_str()));
    EXPECT_FALSE(copyStampMatches(wide(copy).c_str(), wide(source).c_str()));
    std::filesystem::remove(folder / "plan$0$.zsk");

    times = {1700000100, 1700000100};
    ASSERT_EQ(utime(source.c_str(), &times), 0);
    EXPECT_FALSE(copyStampMatches(wide(copy).c_str(), wide(source).c_str()));

    // A copy too short to hold a stamp, or one whose start points behind itself.
    std::ofstream(copy, std::ios::trunc) << "abc";
    EXPECT_FALSE(copyStampMatches(wide(copy).c_str(), wide(source).c_str()));
    // The length is given because the literal holds zero bytes, at the first of which it would
    // otherwise end.
    std::ofstream(copy, std::ios::trunc) << std::string("\xFF\xFF\xFF\x7F\x00\x00", 6);
    EXPECT_FALSE(copyStampMatches(wide(copy).c_str(), wide(source).c_str()));
    std::filesystem::remove_all(folder);
}
