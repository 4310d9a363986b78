/*
 * Checks the behaviour a host gets from the base class, what TestHost adds for tests, and the
 * process settings beside them. Functions that look up the current host need it installed first,
 * and a local host has to be removed before it goes out of scope. Fatal paths that end the process
 * run in child processes, while TestHost can turn a fatal report into an exception that the test
 * catches. The last tests follow the working database, which is kept for each pair of host and
 * thread and must vanish when its drawing or host ends.
 */
#include "runtime/host/fill_plot_style.h"
#include "runtime/host/host_state.h"
#include "support/test_host.h"

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/platform/modules/module.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace {

using kodb::test::FatalError;
using kodb::test::TestHost;

// A host that overrides nothing, as a batch program might.
class PlainHost : public KoDbHostApplicationServices
{
public:
    // With seed false the internal variables start without entries such as krxalctl, which a
    // seeded host has.
    explicit PlainHost(bool seed = true) : KoDbHostApplicationServices(seed) {}
    using KoDbHostApplicationServices::tarnInternalSetvar;
};

TEST(HostServices, FatalReportsReachTheHostWithFileAndLine)
{
    TestHost host;
    try {
        KODB_FATAL(u"lost an entry");
        FAIL() << "a fatal report returned";
    } catch (const FatalError& error) {
        const std::u16string& text = error.message();
        // rfind from position 0 can match at the start and nowhere else, so this is a prefix test.
        // It stops at the @, since the line number that follows would change with edits higher up.
        EXPECT_EQ(text.rfind(u"!tests/runtime/host/host_services_test.cpp@", 0), 0u) << error.what();
        EXPECT_TRUE(text.ends_with(u": lost an entry")) << error.what();
    }
}

TEST(HostServices, FatalReportThatTheHostReturnsFromStillEndsTheProcess)
{
    // EXPECT_EXIT runs the block in a child process. The host is told to return from the report,
    // so the exit code has to come from the library itself.
    EXPECT_EXIT(
        {
            TestHost host;
            host.returnFromFatalErrors();
            KODB_FATAL(u"after the host");
        },
        testing::ExitedWithCode(kodb::kFatalExitCode), "");
}

TEST(HostServices, BaseFatalErrorLogsAndEndsTheProcessWithAFailure)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "base-fatal";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // A log left by an earlier run could be mixed with the child's, and the checks below need the
    // log to begin and end with this one entry.
    std::filesystem::remove(std::filesystem::path(kodb::platform::configurationFolder()) / "kodb.err");
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder);
            PlainHost host;
            (void)kodbSetHostApplicationServices(&host);
            host.fatalError(u"the base host stops");
        },
        testing::ExitedWithCode(kodb::kFatalExitCode), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "kodb.err")) << "the current folder takes no log";
    std::ifstream file(std::filesystem::path(kodb::platform::configurationFolder()) / "kodb.err");
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The host's rule is shorter than the one of the library's own fatal stops.
    EXPECT_EQ(log.rfind("--------------\n", 0), 0u) << log;
    EXPECT_EQ(log.find("---------------"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\nthe base host stops\n")) << log;
    std::filesystem::remove_all(folder);
}

TEST(HostServices, InternalVariables)
{
    PlainHost seeded;
    EXPECT_EQ(seeded.tarnInternalGetvar(u"noSuchVariable"), nullptr);
    // Asked twice, because a lookup must not create the entry it failed to find.
    EXPECT_EQ(seeded.tarnInternalGetvar(u"noSuchVariable"), nullptr);
    auto* moduleControl = static_cast<std::int32_t*>(seeded.tarnInternalGetvar(u"krxalctl"));
    ASSERT_NE(moduleControl, nullptr);
    EXPECT_EQ(*moduleControl, 3);
    EXPECT_EQ(*static_cast<std::int32_t*>(seeded.tarnInternalGetvar(u"showproxygraphics")), 1);
    EXPECT_EQ(*static_cast<std::int32_t*>(seeded.tarnInternalGetvar(u"gAcisOutVer")), 30);
    // The hook entries hold nothing until the host stores a function, so nobody calls a data address.
    EXPECT_EQ(seeded.tarnInternalGetvar(u"estcs"), nullptr);
    EXPECT_EQ(seeded.tarnInternalGetvar(u"estttl"), nullptr);
    int hook = 0;
    // The pointer itself is stored, so the same address comes back. For the number variables
    // above, the address returned leads to a std::int32_t.
    seeded.tarnInternalSetvar(u"estcs", &hook);
    EXPECT_EQ(seeded.tarnInternalGetvar(u"estcs"), &hook);
    // The selection-set maker is the library's function itself.
    EXPECT_EQ(seeded.tarnInternalGetvar(u"newKoDbImpSSet"), kodb::librarySelectionSetFactory());
    EXPECT_NE(seeded.tarnInternalGetvar(u"newKoDbImpSSet"), nullptr);

    PlainHost bare(false);
    EXPECT_EQ(bare.tarnInternalGetvar(u"krxalctl"), nullptr);
}

TEST(HostServices, BaseDefaults)
{
    PlainHost host;
    EXPECT_EQ(host.prodcode(), 4);
    EXPECT_EQ(std::u16string(host.program()), u"kodb");
    EXPECT_EQ(std::u16string(host.versionString()), u"17.2");
    EXPECT_EQ(host.versionString(), host.versionString());
    EXPECT_EQ(std::u16string(host.releaseMajorMinorString()), u"R17.2");
    // The product key is the library's own, by the minor release of the host in place.
    (void)kodbSetHostApplicationServices(&host);
    EXPECT_EQ(std::u16string(host.getRegistryProductRootKey()), u"SOFTWARE\\Corvanex\\Plexibase\\R17.2");
    (void)kodbSetHostApplicationServices(nullptr);
    EXPECT_EQ(host.readyToDisplayMessages(), 1);
    host.enableMessageDisplay(0);
    EXPECT_EQ(host.readyToDisplayMessages(), 0);
    EXPECT_EQ(host.userBreak(true), 0);
    EXPECT_EQ(host.getEnv(u"PATH"), nullptr);
    EXPECT_EQ(host.getRemoteFile(u"https://example.invalid/a.zsf", nullptr), Tarn::eNotImplementedYet);
    EXPECT_FALSE(host.approveRemoteModule(u"https://example.invalid/a.krx", u"/tmp/a.krx"));
    bool result = false;
    EXPECT_EQ(host.signingComplete(Tarn::eInvalidInput, u"", result), Tarn::eInvalidInput);

    char16_t temp[260];
    const std::uint32_t length = host.getTempPath(260, temp);
    ASSERT_GT(length, 0u);
    // The length leaves out the terminator: the character at length - 1 is the closing slash.
    EXPECT_EQ(temp[length - 1], u'/');
    char16_t tiny[1];
    // A buffer that is too small is reported by a result larger than its size, here more than 1,
    // so the caller can tell that the text did not fit.
    EXPECT_GT(host.getTempPath(1, tiny), 1u);

    // eOk exactly when a folder is given, on the first call as on later ones.
    const char16_t* folder = nullptr;
    EXPECT_EQ(host.getLocalRootFolder(folder), Tarn::eOk);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(std::u16string(folder), kodb::platform::executablePath());
    const char16_t* again = nullptr;
    EXPECT_EQ(host.getLocalRootFolder(again), Tarn::eOk);
    // Compares pointers, not text: later calls hand out the same storage, which therefore is not
    // the caller's to free.
    EXPECT_EQ(again, folder);

    // The rectangular boundary is the polygonal one of the host at hand.
    std::unique_ptr<KoDbAbstractClipBoundaryDefinition> boundary(host.newClipBoundaryRectangular());
    ASSERT_NE(boundary, nullptr);
    EXPECT_TRUE(boundary->isKindOf(KoDbClipBoundaryDefinition::desc()));
    EXPECT_FALSE(boundary->hasBoundary());
    EXPECT_EQ(host.newClipBoundaryArray(), nullptr);

    std::unique_ptr<KoDbHostApplicationProgressMeter> meter(host.newProgressMeter());
    ASSERT_NE(meter, nullptr);
    meter->setLimit(3);
    meter->start(u"working");
    meter->meterProgress();
    meter->stop();
}

TEST(HostServices, PasswordCacheKeepsNewestFirstWithoutRepeats)
{
    PlainHost host;
    host.passwordCache().remember(u"first");
    host.passwordCache().remember(u"second");
    // A repeat: the cache stays at two entries, and "first" stands behind "second" although it was
    // given last.
    host.passwordCache().remember(u"first");
    ASSERT_EQ(host.passwordCache().size(), 2u);
    EXPECT_EQ(host.passwordCache().at(0), u"second");
    EXPECT_EQ(host.passwordCache().at(1), u"first");
}

TEST(TestHostFinds, FilesInItsFoldersAndRecordsWhatItShows)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-find-test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "romans.shx") << "font";

    TestHost host;
    host.addSearchFolder(folder);
    char16_t path[260];
    ASSERT_EQ(host.findFile(path, 260, u"romans.shx", nullptr, KoDb::kFontFile), Tarn::eOk);
    EXPECT_EQ(std::filesystem::path(kodb::test::narrow(path)), folder / "romans.shx");
    EXPECT_EQ(host.findFile(path, 260, u"missing.shx", nullptr, KoDb::kFontFile), Tarn::eFileNotFound);

    // The base finds substitute fonts through findFile and hands back a fresh copy of the path.
    auto* name = new char16_t[11];
    std::char_traits<char16_t>::copy(name, u"romans.shx", 11);
    ASSERT_TRUE(host.getSubstituteFont(&name, u"", 0, 0));
    EXPECT_EQ(std::filesystem::path(kodb::test::narrow(name)), folder / "romans.shx");
    delete[] name;

    std::unique_ptr<KoDbHostApplicationProgressMeter> meter(host.newProgressMeter());
    meter->setLimit(2);
    meter->start(u"Reading");
    meter->meterProgress();
    meter->meterProgress();
    meter->stop();
    ASSERT_EQ(host.progress().size(), 1u);
    EXPECT_EQ(host.progress()[0].title, u"Reading");
    EXPECT_EQ(host.progress()[0].steps, 2);
    EXPECT_TRUE(host.progress()[0].stopped);

    host.displayString(u"hello", 5);
    host.displayChar(u'!');
    EXPECT_EQ(host.output(), u"hello!");
    std::filesystem::remove_all(folder);
}

} // namespace

#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/host/process_settings.h>

namespace {

TEST(ProcessSettings, HooksAndSettingsReplaceTheirValues)
{
    EXPECT_EQ(kodbSetInsertionRule(3), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetInsertionRule(2), Tarn::eOk);
    EXPECT_EQ(kodbGetInsertionRule(), 2);
    // A veto that returns false blocks even a rule within range: setting 1 gives eNotApplicable
    // rather than eInvalidInput, and the rule stays 2.
    kodbSetInsertionRuleVeto([](std::int32_t) { return false; });
    EXPECT_EQ(kodbSetInsertionRule(1), Tarn::eNotApplicable);
    EXPECT_EQ(kodbGetInsertionRule(), 2);
    // The veto has to go first, or setting the rule back to 0 would be refused too.
    kodbSetInsertionRuleVeto(nullptr);
    EXPECT_EQ(kodbSetInsertionRule(0), Tarn::eOk);

    // A lambda without captures converts to a plain function pointer. The setter returns the
    // pointer it replaces: null the first time, then hook when null takes its place.
    const KoDbBeforeSaveFunc hook = [](KoDbDatabase*) {};
    EXPECT_EQ(kodbSetBeforeSaveFuncPointer(hook), nullptr);
    EXPECT_EQ(kodbSetBeforeSaveFuncPointer(nullptr), hook);

    EXPECT_EQ(kodbGetAuthoringEntityColor(0).colorIndex(), 7);
    EXPECT_EQ(kodbGetAuthoringEntityColor(1).colorIndex(), 9);
    EXPECT_EQ(kodbGetAuthoringEntityColor(5).colorIndex(), 7);
    KoCmColor red;
    (void)red.setColorIndex(1);
    kodbSetAuthoringEntityColor(red, 7);
    EXPECT_EQ(kodbGetAuthoringEntityColor(0).colorIndex(), 7);
    kodbSetAuthoringEntityColor(red, 2);
    EXPECT_EQ(kodbGetAuthoringEntityColor(2).colorIndex(), 1);
    // Red is replaced again, since the setting outlives this test.
    kodbSetAuthoringEntityColor(kodbGetAuthoringEntityColor(0), 2);
}

// The texts of two threads set the fill setting around their backgrounds at the same time; under the thread
// sanitizer a setting kept without atomic access is reported here.
TEST(ProcessSettings, TheFillSettingIsSetAndReadOnTwoThreadsAtOnce)
{
    constexpr int kRounds = 2000;
    const auto toggle = [] {
        for (int round = 0; round < kRounds; ++round) {
            kodbSetIgnorePlotStyleSettingsForFill(1);
            (void)kodbGetIgnorePlotStyleSettingsForFill();
            kodbSetIgnorePlotStyleSettingsForFill(0);
        }
    };
    std::thread other(toggle);
    toggle();
    other.join();
    // Both threads end each round by writing 0, so whatever the interleaving, 0 is left once other
    // has been joined.
    EXPECT_EQ(kodbGetIgnorePlotStyleSettingsForFill(), 0);

    // A fill under way on this thread still reads 1 after another thread's fill began and ended meanwhile.
    {
        const kodb::IgnoringPlotStyleForFill filling;
        // Joined at once, so the other fill begins and ends wholly inside this one; a plain shared
        // flag would be back at 0 by the next line.
        std::thread([] { const kodb::IgnoringPlotStyleForFill theirs; }).join();
        EXPECT_EQ(kodbGetIgnorePlotStyleSettingsForFill(), 1);
    }
    EXPECT_EQ(kodbGetIgnorePlotStyleSettingsForFill(), 0);
}

} // namespace

#include <kodb/geometry/legacy/flagmat.h>

namespace {

class InetHost : public KoDbHostApplicationServices
{
public:
    using KoDbHostApplicationServices::mapInetStatusToTarnStatus;
};

TEST(HostServices, MapsInternetStatusesAndKnowsTheSystemCodePage)
{
    // 20013 keeps its number and 20000 is the success value, while numbers outside the known
    // range, such as 19999 and 20050, become eInetUnknownError.
    EXPECT_EQ(InetHost::mapInetStatusToTarnStatus(20013), static_cast<Tarn::ErrorStatus>(20013));
    EXPECT_EQ(InetHost::mapInetStatusToTarnStatus(20000), Tarn::eInetOk);
    EXPECT_EQ(InetHost::mapInetStatusToTarnStatus(19999), Tarn::eInetUnknownError);
    EXPECT_EQ(InetHost::mapInetStatusToTarnStatus(20050), Tarn::eInetUnknownError);
    InetHost host;
    EXPECT_EQ(host.getSystemCodePage(), CODE_PAGE_ANSI_1252);
    EXPECT_EQ(host.modelerKind(), 0);

    flagmat out{};
    const double up[3] = {0, 0, 1};
    const double down[3] = {0, 0, -1};
    // The return value tells the two normals apart: 0 for +Z, 1 for -Z. With no offset in the
    // globals' transform, m[3], the x offset, is 0; after the origin (5, 0, 0) is set below it is
    // 5.
    EXPECT_EQ(host._entToWorldTransform(up, &out), 0);
    EXPECT_EQ(host._entToWorldTransform(down, &out), 1);
    EXPECT_EQ(out.m[3], 0.0);

    // What is being drawn sits where the globals' transform puts it.
    kodb::LegacyTransform* drawn = getDefaultGlobals()->GetThirdTransform();
    const double origin[3] = {5, 0, 0};
    (void)makecs(&drawn->current, origin, nullptr);
    EXPECT_EQ(host._entToWorldTransform(down, &out), 1);
    EXPECT_EQ(out.m[3], 5.0);
    // The default globals live on after this test, so the transform is reset; otherwise later
    // tests would see the offset of 5.
    initStructTransform(drawn);
}

} // namespace

#include <kodb/runtime/host/host_preferences.h>

namespace {

TEST(HostPreferences, TheLibrarysRecordStandsUnderPrefs)
{
    PlainHost host;
    (void)kodbSetHostApplicationServices(&host);
    EXPECT_EQ(host.tarnInternalGetvar(u"prefs"), getStaticPrefs());
    EXPECT_EQ(getPrefsVariable(), getStaticPrefs());
    EXPECT_TRUE(getPrefsVariable()->checkCrcs);
    KoDbHostPreferences own;
    own.checkCrcs = false;
    // The host is given the address of own, and getPrefsVariable asks the host in place, so own
    // must live for as long as it is in use there.
    host.tarnInternalSetvar(u"prefs", &own);
    EXPECT_FALSE(getPrefsVariable()->checkCrcs);
    (void)kodbSetHostApplicationServices(nullptr);
}

} // namespace

// Each thread works in a drawing of its own: what one thread sets as its working database, another does not see,
// and a host made later, wherever it lies, starts without one.
TEST(HostServices, TheWorkingDatabaseIsEachThreadsOwn)
{
    TestHost host;
    KoDbDatabase here(true, true);
    KoDbDatabase there(true, true);
    host.setWorkingDatabase(&here);
    // seen starts non-null and set starts null, so the assertions on them pass only if the thread
    // really wrote to both.
    KoDbDatabase* seen = &here;
    KoDbDatabase* set = nullptr;
    std::thread([&] {
        seen = host.workingDatabase();
        host.setWorkingDatabase(&there);
        set = host.workingDatabase();
        // Cleared on the thread that set it, because the clearing call on the outer thread does
        // not reach this entry.
        host.setWorkingDatabase(nullptr);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(set, &there);
    EXPECT_EQ(host.workingDatabase(), &here);
    host.setWorkingDatabase(nullptr);

    // The second host may be allocated at the address the first one had. Each round leaves here
    // set when other is destroyed, so an entry that survived its host could show up as a non-null
    // working database in round 1.
    for (int round = 0; round < 2; ++round) {
        auto other = std::make_unique<PlainHost>();
        EXPECT_EQ(other->workingDatabase(), nullptr) << round;
        other->setWorkingDatabase(&here);
    }
}

// A drawing that ends on another thread is no longer the working database of any thread or host that worked in it,
// while what they work in besides stays theirs; nor does a list of a thread that has ended outlive it.
TEST(HostServices, ADatabaseThatEndsOnAnotherThreadIsNoThreadsWorkingDatabase)
{
    TestHost host;
    PlainHost second;
    KoDbDatabase kept(true, true);
    auto* drawing = new KoDbDatabase(true, true);
    host.setWorkingDatabase(drawing);
    second.setWorkingDatabase(&kept);
    // This thread ends with drawing still set, so nothing of its list may be left to trip over
    // when the drawing is deleted later.
    std::thread([&] { second.setWorkingDatabase(drawing); }).join();

    bool workerSeesNone = false;
    std::thread worker([&] {
        second.setWorkingDatabase(drawing);
        // A third thread deletes the drawing while the worker and the main thread still work in
        // it. The join makes sure the destructor has finished before the worker looks.
        std::thread([drawing] { delete drawing; }).join();
        workerSeesNone = second.workingDatabase() == nullptr;
    });
    worker.join();
    EXPECT_TRUE(workerSeesNone);
    EXPECT_EQ(host.workingDatabase(), nullptr);
    EXPECT_EQ(second.workingDatabase(), &kept);
    second.setWorkingDatabase(nullptr);
}

// An entry that a host cleared may serve another host on the same thread, but then it is that host's alone.
TEST(HostServices, AClearedWorkingDatabaseEntryServesAnotherHost)
{
    KoDbDatabase first(true, true);
    KoDbDatabase other(true, true);
    PlainHost one;
    one.setWorkingDatabase(&first);
    // Gives up the entry on this thread, which two may then take over when it sets other.
    one.setWorkingDatabase(nullptr);
    PlainHost two;
    two.setWorkingDatabase(&other);
    EXPECT_EQ(one.workingDatabase(), nullptr);
    EXPECT_EQ(two.workingDatabase(), &other);
    // one must get an entry of its own again; taking back its old one would overwrite what two has
    // set.
    one.setWorkingDatabase(&first);
    EXPECT_EQ(one.workingDatabase(), &first);
    EXPECT_EQ(two.workingDatabase(), &other);
    one.setWorkingDatabase(nullptr);
    two.setWorkingDatabase(nullptr);
}
