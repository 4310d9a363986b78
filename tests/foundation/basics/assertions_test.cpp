/*
 * Drives the assertion reports, their suppression and the console output, with hooks in place of a
 * real dialog and log. The dialog hook counts its calls, keeps the last text and returns whatever
 * answer the test has set, while the written report is read back from a file next to the test
 * program. The hooks, the clock and the suppression list outlive a single call, so tests put back
 * what they replace. The last test supplies echo functions through a host's numbered services.
 */
#include <kodb/foundation/basics/assertions.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/internal_services.h>

#include "support/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int gDialogs = 0;
kodb::AssertionAnswer gAnswer = kodb::AssertionAnswer::ignore;
std::u16string gText;

kodb::AssertionAnswer dialog(const char16_t* title, const char16_t* text)
{
    ++gDialogs;
    gText = text;
    EXPECT_EQ(std::u16string(title), u"ASSERT Error.  Shift-Ignore to suppress");
    return gAnswer;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(Assertions, LogNames)
{
    // Only a dot after the last separator starts an extension, so the one in "x.d" stays. An empty
    // path gets a fixed name, and a long one is cut to 259 characters before the 4 of ".err" are
    // added.
    EXPECT_EQ(kodb::assertionLogName(u"/x/y.exe"), u"/x/y.err");
    EXPECT_EQ(kodb::assertionLogName(u"/x.d/y"), u"/x.d/y.err");
    EXPECT_EQ(kodb::assertionLogName(u"C:\\x\\y.bin"), u"C:\\x\\y.err");
    EXPECT_EQ(kodb::assertionLogName(u""), u"assert.err");
    EXPECT_EQ(kodb::assertionLogName(std::u16string(300, u'a')).size(), 259u + 4);
}

TEST(Assertions, LoggedAndShown)
{
    const std::string program = std::string(std::filesystem::path(kodb::platform::executablePath()).string());
    const std::filesystem::path log = std::filesystem::path(program).replace_extension(".err");
    // A log left by an earlier run could satisfy the text checks below.
    std::filesystem::remove(log);
    kodb::setAssertionDialog(dialog);
    // The clock counts 10000000 ticks a second, and 3723 seconds are 1 hour, 2 minutes and 3
    // seconds.
    kodb::platform::setTestClock({126227808000000000ULL + 3723ULL * 10000000ULL}, 0); // 1 Jan 2001, 01:02:03

    gDialogs = 0;
    koutAssertMessage(u"x > 0", u"geometry.cpp", 77, u"eInvalidInput");
    EXPECT_EQ(gDialogs, 1);
    EXPECT_NE(gText.find(u"Failed:  x > 0.\nStatus:  eInvalidInput.\nModule:  "), std::u16string::npos);
    EXPECT_NE(gText.find(u"File: \"geometry.cpp\".  Line: 77."), std::u16string::npos);
    const std::string text = readFile(log);
    EXPECT_THAT(text, testing::HasSubstr("Assert failure at 1:02:03 on 1/01/2001\nCondition: x > 0\n"
                                         "Status: eInvalidInput\nModule: "));
    EXPECT_THAT(text, testing::HasSubstr("File: geometry.cpp\nLine: 77\n-------------\n"));

    // A null condition is printed as "(null)". This call carries no status, so the module line
    // follows the condition directly.
    badassrt(nullptr, nullptr, 78);
    EXPECT_EQ(gDialogs, 2);
    EXPECT_THAT(readFile(log), testing::HasSubstr("Condition: (null)\nModule: "));
    // A null status drops its line from both the log and the dialog.
    koutAssertMessage(u"y < 1", u"geometry.cpp", 79, nullptr);
    EXPECT_THAT(readFile(log), testing::HasSubstr("Condition: y < 1\nModule: "));
    EXPECT_NE(gText.find(u"Failed:  y < 1.\nModule:  "), std::u16string::npos);
    EXPECT_EQ(gDialogs, 3);

    gAnswer = kodb::AssertionAnswer::ignoreAndSuppress;
    badassrt(u"a", u"b", 90);
    badassrt(u"a", u"b", 90);
    EXPECT_EQ(gDialogs, 4);
    gAnswer = kodb::AssertionAnswer::ignore;
    koutAssertDia();
    badassrt(u"a", u"b", 91);
    EXPECT_EQ(gDialogs, 4);
    koutAssertDia();
    tarn__assert("narrow", "file.c", 92);
    EXPECT_EQ(gDialogs, 5);
    EXPECT_NE(gText.find(u"Failed:  narrow."), std::u16string::npos);

    kodb::platform::clearTestClock();
    kodb::setAssertionDialog(nullptr);
    std::filesystem::remove(log);
}

TEST(Assertions, SuppressionListHoldsFifty)
{
    // Sixty numbers overfill the list. The answer says only whether a line was already present, so
    // it is false even for one that found no room.
    for (int line = 10000; line < 10060; ++line)
        EXPECT_FALSE(kodb::suppressAssertionLine(line));
    EXPECT_TRUE(kodb::suppressAssertionLine(10000));      // it was there already
    EXPECT_FALSE(kodb::isAssertionLineSuppressed(10059)); // the full list took no more
}

namespace {

std::u16string gLogged;
int gWrites = 0;

} // namespace

TEST(Assertions, ConsoleOutputReachesTheHostLog)
{
    kodb::test::TestHost host;
    // The first hook says whether logging is wanted, the second receives the formatted text.
    kodb::setConsoleLogHooks([] { return true; },
                             [](const char16_t* text) {
                                 ++gWrites;
                                 gLogged = text;
                             });
    EXPECT_EQ(koutPrintf(u"%s has %d layers\n", u"plan", 12), 5100);
    EXPECT_EQ(koutPrintf(u"\n"), 5100);
    EXPECT_EQ(host.output(), u"plan has 12 layers\n\n");
    // The lone newline reached the host's output but not the log hook.
    EXPECT_EQ(gWrites, 1);
    EXPECT_EQ(gLogged, u"plan has 12 layers\n");
    kodb::setConsoleLogHooks(nullptr, nullptr);
    EXPECT_EQ(koutPrintf(u"quiet"), 5100);
    EXPECT_EQ(gWrites, 1);

    char16_t* copy = tarn__strdup(u"text");
    EXPECT_EQ(std::u16string(copy), u"text");
    tarn_free(copy);
    void* block = tarn_realloc(tarn_calloc(2, 8), 64);
    tarn_free(block);
    tarn_free(tarn_malloc(1));
    void* sized = tarn_malloc(40);
    // A block may be larger than requested, hence the lower bounds.
    EXPECT_GE(tarn__msize(sized), 40u);
    // The assignment inside the check keeps the pointer current, as reallocation may move the
    // block.
    EXPECT_GE(tarn__msize(sized = tarn_realloc(sized, 400)), 400u);
    tarn_free(sized);
    EXPECT_EQ(tarn__msize(nullptr), 0u);

    host.clearOutput();
    koutErrorLogNotice();
    EXPECT_NE(host.output().find(u"kodb.err"), std::u16string::npos);
}

namespace {

std::u16string gEchoed;

bool echoesWanted()
{
    return true;
}

void echo(const char16_t* text)
{
    gEchoed = text;
}

// A host whose numbered functions include the two echo functions of console output.
class EchoingServices : public TarnInternalServices
{
public:
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        // The two functions differ in signature and travel as one generic pointer type; a caller
        // must cast each back to its own type before calling it.
        if (number == TarnHostFunctionNumber::kEchoPredicate)
            return reinterpret_cast<TarnHostFunction>(echoesWanted);
        if (number == TarnHostFunctionNumber::kEchoSink)
            return reinterpret_cast<TarnHostFunction>(echo);
        // Other numbers have no function here.
        return nullptr;
    }
};

class EchoingHost : public kodb::test::TestHost
{
public:
    TarnInternalServices* tarnInternalServices() override { return &mInternal; }

private:
    EchoingServices mInternal;
};

} // namespace

TEST(Assertions, TheHostsEchoFunctionsAreTakenWhenItIsSet)
{
    {
        EchoingHost host;
        // Setting the host is the moment at which its echo functions are picked up.
        ASSERT_EQ(kodbSetHostApplicationServices(&host), Tarn::eOk);
        EXPECT_EQ(koutPrintf(u"%d items", 3), 5100);
        EXPECT_EQ(host.output(), u"3 items");
        EXPECT_EQ(gEchoed, u"3 items");
        // The host is unset before it goes out of scope, because its services are a member and die
        // with it.
        ASSERT_EQ(kodbSetHostApplicationServices(nullptr), Tarn::eOk);
    }
    // Emptied first, so that any text found afterwards would come from an echo still connected.
    gEchoed.clear();
    EXPECT_EQ(koutPrintf(u"unheard"), 5100);
    EXPECT_EQ(gEchoed, u"");
}
