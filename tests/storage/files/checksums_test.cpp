/*
 * Checks the running CRC-16, the file time stamps and the making of temporary files. The checksum
 * calls pass no state: crcinit starts a sum, crcadd extends it, and crcpeek and crcend read it,
 * separately for each thread. The file tests work in folders of fixed names under the system's
 * temporary folder, which they remove at their end.
 */
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>
#include <kodb/storage/files/temp_files.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <utime.h>
#include <vector>

namespace {

// Widens byte by byte, which fits paths in plain ASCII such as the ones used here.
std::u16string wide(const std::filesystem::path& p)
{
    const std::string s = p.string();
    return std::u16string(s.begin(), s.end());
}

} // namespace

TEST(Crc16, StartsAtC0C1AndFollowsTheReflectedPolynomial)
{
    crcinit();
    // With no bytes added the start value comes back as it is, so no final inversion is applied.
    EXPECT_EQ(crcend(), 0xC0C1);
    crcadd("abc", 3);
    EXPECT_EQ(crcpeek(), crcend());
    std::uint16_t crc = 0xC0C1;
    // The same sum bit by bit, lowest bit first; A001 is the polynomial 8005 reflected. For 'a'
    // (61) C0C1 becomes C0A0, whose low bit is 0, so the first step only shifts it to 6050.
    for (char c : std::string("abc")) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    // crcend was already called twice above: reading the sum neither ends nor changes it.
    EXPECT_EQ(crcend(), crc);
}

// Two drawings read on two threads each compute their own checksums.
TEST(Crc16, EachThreadRunsItsOwn)
{
    const std::string texts[2] = {"the first drawing's record", "another record, of another drawing"};
    std::uint16_t expected[2] = {};
    for (int k = 0; k < 2; ++k) {
        crcinit();
        crcadd(texts[k].data(), texts[k].size());
        expected[k] = crcend();
    }
    // Each thread writes only its own element and the totals are read after the joins, so no lock
    // is needed.
    int wrong[2] = {};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            for (int round = 0; round < 20000; ++round) {
                crcinit();
                // Adding single bytes gives the threads many chances to interleave within a sum,
                // and must give the same result as the one call used for the expected value.
                for (char c : texts[k])
                    crcadd(&c, 1);
                wrong[k] += crcend() == expected[k] ? 0 : 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

TEST(FileStamps, CountSecondsInStepsOfTwo)
{
    const auto folder = std::filesystem::temp_directory_path() / "kodb-stamp-test";
    std::filesystem::create_directories(folder);
    const auto path = folder / "stamped.bin";
    std::ofstream(path) << "12345";
    // An odd second and, below, the even one before it: 1700000001 and 1700000000 fall into the
    // same step of two, so both must give one stamp.
    utimbuf times{1700000001, 1700000001};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    const std::uint32_t odd = fmodtime(wide(path).c_str());
    times = {1700000000, 1700000000};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    EXPECT_EQ(fmodtime(wide(path).c_str()), odd);
    // Two failed calls could also agree, both with 0; this rules that out.
    EXPECT_NE(odd, 0u);
    std::uint32_t stamp = 0, size = 0;
    EXPECT_EQ(Getfileinfo(wide(path).c_str(), &stamp, &size), 0);
    EXPECT_EQ(size, 5u);
    // For a missing file the stamp is set to 0, so the value from the call before does not linger.
    EXPECT_EQ(Getfileinfo(wide(folder / "missing").c_str(), &stamp, &size), -1);
    EXPECT_EQ(stamp, 0u);
    std::filesystem::remove_all(folder);
}

TEST(TempFiles, AreMadeNewAndStepOverNamesThatExist)
{
    const auto folder = std::filesystem::temp_directory_path() / "kodb-temp-test";
    // An undo.ko$ left by an interrupted run would push the first file on to another name.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::u16string where = wide(folder) + u"/";
    AFILE* first = openTempFileOnDisk(u"undo", where.c_str(), false, false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), where + u"undo.ko$");
    struct stat info
    {};
    ASSERT_EQ(stat((folder / "undo.ko$").c_str(), &info), 0);
    // The mask 077 covers the group's and others' permissions: only the owner may have access.
    EXPECT_EQ(info.st_mode & 077, 0u);
    // The name is taken: the next file gets three prefix characters and five hexadecimal digits, and the first
    // file is left alone.
    ASSERT_EQ(first->writeBinaryBytes("keep", 4), 4u);
    ASSERT_EQ(AFILE::close(first), 0);
    AFILE* second = openTempFileOnDisk(u"undo", where.c_str(), false, false, false);
    ASSERT_NE(second, nullptr);
    const std::u16string name = second->name().substr(where.size());
    EXPECT_EQ(name.substr(0, 3), u"und");
    // Three prefix characters, at most five digits and the four of ".ko$".
    EXPECT_LE(name.size(), 3u + 5u + 4u);
    EXPECT_EQ(std::filesystem::file_size(folder / "undo.ko$"), 4u);
    EXPECT_EQ(AFILE::closeAndDelete(second), 0);
    AFILE* memory = openTempFileInMemory(u"shapes", true);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->name(), u"shapes.ko$");
    AFILE::close(memory);
    std::filesystem::remove_all(folder);
}

namespace {

// Answers Retry as often as it is told to, then Cancel.
class AskingServices : public TarnInternalServices
{
public:
    int retries = 0;
    int asked = 0;
    // Counts the question before comparing: with retries at 2, questions 1 and 2 answer Retry and
    // question 3 answers Cancel, so asked ends at 3.
    bool askRetryOrCancel(const char16_t*) override { return ++asked <= retries; }
};

} // namespace

// An attempt that fails for another reason than a taken name asks the user through the host's internal services:
// Retry tries the next name, Cancel ends the attempts with the report of the last failure.
TEST(TempFiles, FailedAttemptsAskWhetherToGoOn)
{
    kodb::test::TestHost host;
    AskingServices services;
    services.retries = 2;
    host.setInternalServices(&services);
    const std::u16string nowhere = u"/no/such/folder/";
    EXPECT_EQ(openTempFileOnDisk(u"undo", nowhere.c_str(), false, false, false), nullptr);
    EXPECT_EQ(services.asked, 0) << "without reports nobody is asked";
    try {
        (void)openTempFileOnDisk(u"undo", nowhere.c_str(), true, false, false);
        FAIL() << "the failure was not reported";
    } catch (const kodb::test::FatalError& error) {
        // Stops at "und" because the digits behind it vary. The first question names undo.ko$, so
        // this report shows that the retries moved on to numbered names.
        EXPECT_NE(error.message().find(u"Cannot open the temporary file /no/such/folder/und"), std::u16string::npos);
    }
    EXPECT_EQ(services.asked, 3);
    const std::u16string& output = host.output();
    EXPECT_NE(output.find(u"Cannot create the temporary file /no/such/folder/undo.ko$. Try again?"),
              std::u16string::npos);
    EXPECT_NE(output.find(u"Trying again."), std::u16string::npos);
    EXPECT_NE(output.find(u"Cancelled."), std::u16string::npos);
    // The services object is destroyed before the host, being declared after it, so the host must
    // let go of the pointer first.
    host.setInternalServices(nullptr);
}
