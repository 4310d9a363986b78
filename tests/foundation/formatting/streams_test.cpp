/*
 * Writes formatted text to a temporary file through the AFILE functions, scans it back, and then
 * captures what the print functions send to the host. TextHost gathers both display callbacks in
 * one string, so a test sees the same text however the library splits it between them. The host
 * pointer is shared by the whole process, so the test that replaces it puts the previous one back
 * as its last step.
 */
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>

namespace {

class TextHost : public KoDbHostApplicationServices
{
public:
    std::u16string shown;
    void displayString(const char16_t* text, std::int32_t count) override { shown.append(text, count); }
    void displayChar(char16_t c) override { shown += c; }
};

// afprintfVA takes a va_list, so this wrapper builds one from ordinary arguments and hands back
// the count unchanged.
std::int32_t printTo(AFILE* file, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::int32_t count = afprintfVA(file, format, args);
    va_end(args);
    return count;
}

TEST(Streams, FormatAndScanThroughFiles)
{
    const std::u16string path = (std::filesystem::temp_directory_path() / "kodb-streams-test.txt").u16string();
    AFILE* out = AFILE::open(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The count is in characters written: "42 2.50 word" has 2 + 1 + 4 + 1 + 4 = 12.
    EXPECT_EQ(printTo(out, u"%d %.2f %s", 42, 2.5, u"word"), 12);
    EXPECT_EQ(printTo(nullptr, u"%d", 1), -1);
    ASSERT_EQ(AFILE::close(out), 0);

    AFILE* in = AFILE::open(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::int32_t n = 0;
    double x = 0.0;
    EXPECT_EQ(afscanf(in, u"%d%lf", &n, &x), 2);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(x, 2.5);
    // The character that ended the scan stays in the stream.
    EXPECT_EQ(afgetc(in), u' ');
    char16_t word[8];
    // The width 7 leaves the eighth place of word for the terminator.
    EXPECT_EQ(afscanf(in, u"%7s", word), 1);
    EXPECT_EQ(std::u16string(word), u"word");
    // With the file used up, the scan reports -1 and not 0 converted fields.
    EXPECT_EQ(afscanf(in, u"%d", &n), -1);
    ASSERT_EQ(AFILE::close(in), 0);
    std::filesystem::remove(std::filesystem::path(path));
}

TEST(Streams, HostOutput)
{
    TextHost host;
    KoDbHostApplicationServices* previous = kodbHostApplicationServices();
    ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
    aprint(u"plain %d");
    aputchar(u'!');
    EXPECT_EQ(host.shown, u"plain %d!");
    host.shown.clear();
    EXPECT_EQ(aprintf(u"n=%d\n", 7), 4);
    EXPECT_NE(host.shown.find(u"n=7"), std::u16string::npos);
    host.shown.clear();
    static std::u16string logged;
    // The hooks are lambdas without captures, so logged has to be static for the second one to
    // reach it.
    kodb::setConsoleLogHooks([] { return true; }, [](const char16_t* text) { logged += text; });
    EXPECT_EQ(aprintf(u"%s=%d", u"x", 12), 4);
    EXPECT_EQ(aprintf(u"\n"), 1);
    EXPECT_EQ(logged, u"x=12");
    kodb::setConsoleLogHooks(nullptr, nullptr);
    host.shown.clear();
    // printct changes the status it is given: 0x7 comes back as 0x3, with bit 0x4 cleared.
    std::int32_t status = 0x7;
    printct(&status, u"%d found\n", 3);
    EXPECT_EQ(status, 0x3);
    host.shown.clear();
    // A string of a code page the library cannot convert is no text, and the host hears why.
    std::int32_t length = 0;
    char16_t* text = nullptr;
    rvxstring1(length, text, 43, 3, "abc");
    EXPECT_EQ(text, nullptr);
    // The length still reports the three source bytes, so only the null pointer tells a caller
    // that there is no text.
    EXPECT_EQ(length, 3);
    EXPECT_NE(host.shown.find(u"ERROR_CODEPAGE_NOTAVAILABLE"), std::u16string::npos);
    (void)kodbSetHostApplicationServices(previous);
}

} // namespace
