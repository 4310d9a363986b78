/*
 * Loads small fixture modules through the dynamic linker and checks what is left behind: records,
 * reference counts, classes, services, printed messages and the order of the notices. Most tests
 * share a fixture that pairs a test host with a recording reactor, and whether a module's code ran
 * is read from the service it registers. The linker, the class dictionary and the settings store
 * outlive a single test, so modules, reactors, hooks and settings entries have to be taken back
 * before the next one. Later tests bring their own host to check profile folders, service
 * dependencies, the document mode and the host's hooks.
 */
#include "runtime/modules/app_info.h"
#include "runtime/modules/imp_dynamic_linker.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <kodb/platform/settings/settings.h>

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_service.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/classes/rx_text_string.h>
#include <kodb/runtime/modules/rx_app_registry.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_module.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using kodb::test::narrow;
using kodb::test::TestHost;
using kodb::test::widen;

// Gives the full path of a fixture module, so that a load by it does not depend on the host's
// search folders.
std::u16string modulePath(const std::string& file)
{
    return widen((std::filesystem::path(KODB_TEST_MODULE_FOLDER) / file).string());
}

// Records what the linker announces.
class Recorder : public KoRxDLinkerReactor
{
public:
    // The notices are kept in one list under short tags, so a single comparison checks which came,
    // in what order and for which module.
    void rxAppWillBeLoaded(const char16_t* name) override { events.push_back(u"willLoad " + key(name)); }
    void rxAppLoaded(const char16_t* name) override { events.push_back(u"loaded " + key(name)); }
    void rxAppLoadAborted(const char16_t* name) override { events.push_back(u"loadAborted " + key(name)); }
    void rxAppWillBeUnloaded(const char16_t* name) override { events.push_back(u"willUnload " + key(name)); }
    void rxAppUnloaded(const char16_t* name) override { events.push_back(u"unloaded " + key(name)); }
    void rxAppUnloadAborted(const char16_t* name) override { events.push_back(u"unloadAborted " + key(name)); }
    std::vector<std::u16string> events;

private:
    // Drops the folder and keeps the spelling of the file name, so expected events need no build
    // path, while a name announced without its extension still shows as such. A null name becomes
    // an empty one.
    static std::u16string key(const char16_t* name)
    {
        return std::u16string(std::filesystem::path(narrow(name ? name : u"")).filename().u16string());
    }
};

// Holds the host and the reactor for one test. The linker keeps the reactor's address, so the
// reactor must be taken off before this object goes.
class Linker : public testing::Test
{
protected:
    void SetUp() override
    {
        // Under product code 1 an ordinary .krx module may load; code 4, used in one test below,
        // refuses it.
        mHost.setProductCode(1);
        korxDynamicLinker()->addReactor(&mRecorder);
    }

    void TearDown() override
    {
        korxDynamicLinker()->removeReactor(&mRecorder);
        // An unload gives back one reference, so it is repeated until the module is gone or
        // refuses. This keeps a test that stopped early from leaving its module loaded for the
        // next one.
        for (const char* name : {"kodbtest_ext.krx", "kodbtest_lib.pbx", "kodbtest_stubborn.krx"})
            while (korxAppIsLoaded(widen(name).c_str()) && korxUnloadModule(widen(name).c_str(), false)) {
            }
    }

    // The fixture module registers this service when it runs, so its absence shows that the
    // module's code was not started or has been undone.
    static bool serviceRegistered() { return korxServiceIsRegistered(u"FixtureService"); }
    // Looked up anew at each call, since the class belongs to the module and a kept pointer would
    // dangle after the unload.
    static KoRxClass* widgetClass() { return static_cast<KoRxClass*>(korxSysClasses()->getAt(u"FixtureWidget")); }

    TestHost mHost;
    Recorder mRecorder;
};

TEST_F(Linker, LoadsByNameRegistersAndUnloadsWithoutTrace)
{
    // Taken as a base, since the linker serves the whole program and its count need not start at
    // zero.
    const std::uint32_t loadedBefore = korxDynamicLinker()->numberOfAppsLoaded();
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", true, false)) << narrow(mHost.output());
    // The load was asked without an extension, yet the module is known by its file name with .krx.
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    EXPECT_EQ(korxDynamicLinker()->numberOfAppsLoaded(), loadedBefore + 1);
    ASSERT_NE(widgetClass(), nullptr);
    EXPECT_EQ(widgetClass()->parentClass(), KoRxObject::desc());
    EXPECT_EQ(std::u16string(widgetClass()->appName()), u"FixtureApp");
    EXPECT_TRUE(serviceRegistered());
    KoRxClass* protocol = static_cast<KoRxClass*>(korxSysClasses()->getAt(u"FixtureProtocol"));
    ASSERT_NE(protocol, nullptr);
    const KoRxTextString text(u"any", 0);
    // A plain text string answers for the module's protocol class, so the load has attached an
    // extension to a class that the module does not own.
    EXPECT_NE(text.queryX(protocol), nullptr);

    // The service knows its provider, and the provider's symbols are found through it.
    auto* count =
        reinterpret_cast<std::int32_t* (*)()>(korxGetServiceSymbolAddr(u"FixtureService", u"fixtureMessageCount"));
    ASSERT_NE(count, nullptr);
    // One message has reached the module by now. The function behind this pointer lies in the
    // module, so it may be called only while the module stays loaded.
    EXPECT_EQ(*count(), 1);

    // The same module by another spelling only gains a reference.
    ASSERT_TRUE(korxLoadModule(modulePath("KODBTEST_EXT.KRX").c_str(), true, false));
    // Still 1: the second load found the module by its file name regardless of case and folder,
    // and did not start it again.
    EXPECT_EQ(*count(), 1);
    KoRxGenHand* record = korxDynamicLinker()->moduleHandlePtr(u"kodbtest_ext.krx");
    ASSERT_NE(record, nullptr);
    // Two program loads make two references, so two unloads are needed: the first answers false
    // and leaves the module in, the second takes it out.
    EXPECT_EQ(record->apiCount(), 2);

    EXPECT_FALSE(korxUnloadModule(u"kodbtest_ext", false));
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_ext", false));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    EXPECT_EQ(korxDynamicLinker()->numberOfAppsLoaded(), loadedBefore);
    EXPECT_EQ(widgetClass(), nullptr);
    EXPECT_EQ(korxSysClasses()->getAt(u"FixtureProtocol"), nullptr);
    EXPECT_FALSE(serviceRegistered());
    // Four notices for two loads and two unloads: gaining or giving back a reference that is not
    // the last one is not announced. The names are spelled as the caller gave them, without the
    // extension.
    EXPECT_EQ(mRecorder.events, (std::vector<std::u16string>{u"willLoad kodbtest_ext", u"loaded kodbtest_ext",
                                                             u"willUnload kodbtest_ext", u"unloaded kodbtest_ext"}));
}

TEST_F(Linker, BrokenModulesAreRefusedBeforeTheyRun)
{
    // Pairs a module file with a part of the message that its refusal must print.
    struct Case
    {
        const char* file;
        const char* said;
    };
    const Case cases[] = {
        {"kodbtest_noentry.krx", "korxEntryPoint is missing"},
        {"kodbtest_noversion.krx", "korxGetApiVersion is missing"},
        {"kodbtest_oldversion.krx", "built for another release"},
        {"kodbtest_absent.krx", "System error 2"},
    };
    for (const Case& c : cases) {
        mHost.clearOutput();
        // The load is asked to report, since the reason for the refusal is read from the host's
        // output.
        EXPECT_FALSE(korxLoadModule(modulePath(c.file).c_str(), true, false)) << c.file;
        const std::string printed = kodb::test::narrow(mHost.output());
        EXPECT_NE(printed.find(c.said), std::string::npos) << c.file << ": " << printed;
        EXPECT_FALSE(korxAppIsLoaded(widen(c.file).c_str()));
        EXPECT_FALSE(serviceRegistered()) << c.file << " ran";
    }
    // Checked after the loop, so it covers the four cases: these refusals come before the first
    // notice, and a reactor never hears of the attempt.
    EXPECT_TRUE(mRecorder.events.empty());
}

// A file that cannot be read as a module image is never handed to the system's loader, where its code would run
// before any check: here one whose section headers are said to be too small, which the loader would not mind.
TEST_F(Linker, AFileThatIsNoReadableImageIsNeverMapped)
{
    kodb::test::TempFolder folder;
    std::vector<std::uint8_t> image = kodb::test::bytesOf(narrow(modulePath("kodbtest_ext.krx")));
    // The header of a 64-bit ELF file takes 64 bytes, so this check also keeps the two writes
    // below inside the image.
    ASSERT_GT(image.size(), 64u);
    // The field is 16 bits wide with the low byte first: 16 and 0 read as 16, where a 64-bit ELF
    // section header takes 64 bytes.
    image[58] = 16; // the size of a section header
    image[59] = 0;
    kodb::test::writeBytes(folder.path("damaged.krx"), image);
    mHost.clearOutput();
    EXPECT_FALSE(korxLoadModule(folder.file("damaged.krx").c_str(), true, false));
    EXPECT_FALSE(korxAppIsLoaded(u"damaged.krx"));
    EXPECT_FALSE(serviceRegistered());
    // No notice came either, so the refusal falls before the load is announced, as with the broken
    // modules above.
    EXPECT_TRUE(mRecorder.events.empty());
}

// A relative path with a separator, as a loader setting may hold, is taken from the library's folder, never from
// the current one.
TEST_F(Linker, RelativeModulePathsAreTakenFromTheLibrarysFolder)
{
    kodb::test::TempFolder folder;
    std::filesystem::create_directory(folder.path("sub"));
    // A working module is placed under what becomes the current folder, so a path wrongly taken
    // from there would load it and register its service.
    std::filesystem::copy_file(narrow(modulePath("kodbtest_ext.krx")), folder.path("sub") / "kodbtest_ext.krx");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.path(""));
    // Goes up one folder and down again by name: with modules in a folder named "mods" this gives
    // "../mods/kodbtest_ext.krx". It leads to the module when the library's own folder lies beside
    // that one.
    const std::string besideLibrary =
        "../" + std::filesystem::path(KODB_TEST_MODULE_FOLDER).filename().string() + "/kodbtest_ext.krx";
    for (const auto& [app, loader] : {std::pair<const char16_t*, std::string>{u"PlantedApp", "sub/kodbtest_ext.krx"},
                                      {u"BesideApp", besideLibrary}}) {
        TarnAppInfo info;
        info.setAppName(app);
        info.setModuleName(widen(loader).c_str());
        info.setLoadReason(TarnApp::kLoadRequest);
        ASSERT_EQ(info.writeToRegistry(false, true), TarnApp::eOk);
    }
    // The path is tried as an application's loader setting and as a direct request, with and
    // without a leading "./", because these reach the linker by different calls.
    EXPECT_FALSE(korxLoadApp(u"PlantedApp", false));
    EXPECT_FALSE(korxLoadModule(u"sub/kodbtest_ext.krx", false, false));
    EXPECT_FALSE(korxLoadModule(u"./sub/kodbtest_ext.krx", false, false));
    EXPECT_FALSE(serviceRegistered()) << "a module of the current folder ran";
    // The counterpart: a relative path is not refused as such, it only has to lead to a module
    // from the library's folder.
    EXPECT_TRUE(korxLoadApp(u"BesideApp", false));
    EXPECT_TRUE(serviceRegistered());
    // The current folder belongs to the whole process and is about to be deleted with the
    // temporary folder, so it is set back first.
    std::filesystem::current_path(saved);
    EXPECT_TRUE(korxUnloadApp(u"BesideApp", false));
    EXPECT_EQ(korxUnregisterApp(u"PlantedApp", false), TarnApp::eOk);
    EXPECT_EQ(korxUnregisterApp(u"BesideApp", false), TarnApp::eOk);
}

// An application name, which a drawing's class record may give, names one key under the applications: one with a
// separator selects no deeper key, neither to load from nor to be redirected by.
TEST_F(Linker, ApplicationNamesWithSeparatorsReachNoDeeperKey)
{
    using namespace kodb::platform;
    // Both keys hold a complete entry that names a working module. A name that reached the inner
    // key would therefore load it, and a refusal cannot come from a missing or broken entry.
    for (const char16_t* path : {u"/Outer/Inner", u"/Outer"}) {
        SettingsKey key;
        ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, kodb::productApplicationsPath() + path, key),
                  SystemError::success);
        ASSERT_EQ(key.write(u"LOADCTRLS", SettingValue::ofNumber32(0xF)), SystemError::success);
        ASSERT_EQ(key.write(u"LOADER", SettingValue::ofText(modulePath("kodbtest_ext.krx"))), SystemError::success);
    }
    // Both kinds of separator are tried, and a quoted form too: setting the name strips the
    // quotes, so the separator must be found in what remains.
    for (const char16_t* name : {u"Outer/Inner", u"Outer\\Inner", u"\"Outer/Inner\""}) {
        EXPECT_FALSE(korxLoadApp(name, false)) << narrow(name);
        TarnAppInfo info;
        info.setAppName(name);
        EXPECT_NE(info.readFromRegistry(), TarnApp::eOk) << narrow(name);
    }
    EXPECT_FALSE(serviceRegistered());
    {
        SettingsKey key;
        ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser,
                                      std::u16string(tarnRedirectRegPath()) + u"\\Outer\\Inner", key),
                  SystemError::success);
        // A redirection does exist at the deeper key, so the false answer below comes from the
        // name and not from an empty store.
        ASSERT_EQ(key.write(u"", SettingValue::ofText(u"Elsewhere")), SystemError::success);
    }
    char16_t* redirected = nullptr;
    EXPECT_FALSE(korxGetRedirectedAppName(u"Outer/Inner", nullptr, redirected));
    // The out parameter is left null on failure, so the caller has nothing to free.
    EXPECT_EQ(redirected, nullptr);
    EXPECT_TRUE(korxLoadApp(u"Outer", false)) << "a plain name still loads";
    EXPECT_TRUE(korxUnloadApp(u"Outer", false));
    EXPECT_EQ(korxUnregisterApp(u"Outer", false), TarnApp::eOk);
}

TEST_F(Linker, VersionIsReadFromTheFile)
{
    // Answers false only for a file whose version can be read and differs. A file without a
    // version, or no file at all, passes here and is refused later by the load itself, as the
    // broken modules show.
    EXPECT_TRUE(kodbValidVersion(modulePath("kodbtest_ext.krx").c_str()));
    EXPECT_TRUE(kodbValidVersion(modulePath("kodbtest_noversion.krx").c_str()));
    EXPECT_TRUE(kodbValidVersion(u"/nonexistent/module.krx"));
    mHost.clearOutput();
    EXPECT_FALSE(kodbValidVersion(modulePath("kodbtest_oldversion.krx").c_str()));
    EXPECT_NE(kodb::test::narrow(mHost.output()).find("another release"), std::string::npos);
}

TEST_F(Linker, ProductFourLoadsLibraryModulesOnly)
{
    mHost.setProductCode(4);
    mHost.clearOutput();
    // The same module loads under product code 1 in the other tests, so the product code alone
    // makes the difference.
    EXPECT_FALSE(korxLoadModule(u"kodbtest_ext.krx", true, false));

    // A library named for the other system is found under this system's name, and counts as a library module.
    ASSERT_TRUE(korxLoadModule(u"kodbtest_shared.dll", true, false)) << kodb::test::narrow(mHost.output());
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_shared.dll", false));
    ASSERT_TRUE(korxLoadModule(u"kodbtest_lib.pbx", true, false));
    // The mask picks the three lowest status bits and compares them as a group, so other status
    // bits may be set without failing the check.
    EXPECT_EQ(korxDynamicLinker()->moduleHandlePtr(u"kodbtest_lib.pbx")->statusFlags() & 0x7,
              KoRxGenHand::kLibraryModule);
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_lib.pbx", false));
}

TEST_F(Linker, FailedInitialisationUnloadsAgain)
{
    // A failed start is reported as a failed load, and the module is no longer in the linker's
    // list.
    EXPECT_FALSE(korxLoadModule(u"kodbtest_failinit", false, false));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_failinit.krx"));
    // Answering 2 asks to be unloaded again, yet the load counts as done.
    EXPECT_TRUE(korxLoadModule(u"kodbtest_oneshot", false, false));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_oneshot.krx"));
    // The last notice is an abort although the call answered true: callers and reactors are told
    // different things about such a module.
    EXPECT_EQ(mRecorder.events.back(), u"loadAborted kodbtest_oneshot");
}

TEST_F(Linker, CommandAndProgramReferencesAreKeptApart)
{
    // The third argument marks a command's load. Its reference is counted apart from those of
    // programs, so the program count below is still 0.
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, true));
    // A program that never loaded it cannot take it away, and the count does not wrap.
    EXPECT_FALSE(korxUnloadModule(u"kodbtest_ext", false));
    KoRxGenHand* record = korxDynamicLinker()->moduleHandlePtr(u"kodbtest_ext");
    EXPECT_EQ(record->apiCount(), 0);

    mHost.clearOutput();
    EXPECT_TRUE(korxLoadModule(u"kodbtest_ext", true, true)); // a second command load only says so
    EXPECT_NE(kodb::test::narrow(mHost.output()).find("already loaded"), std::string::npos);
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, false));
    auto* linker = static_cast<KoRxDynamicLinker*>(korxDynamicLinker());
    EXPECT_FALSE(linker->unloadModule(u"kodbtest_ext", true)); // held by a program too
    EXPECT_FALSE(korxUnloadModule(u"kodbtest_ext", false));    // the command still holds it
    // The program count went from 0 to 1 with its load and back to 0 here. The module stays for
    // the command's reference alone, and the next unload, made as a command, ends it.
    EXPECT_EQ(record->apiCount(), 0);
    EXPECT_TRUE(linker->unloadModule(u"kodbtest_ext", true));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_ext.krx"));
}

TEST_F(Linker, LockedBusyAndRefusingModulesStay)
{
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, false));
    KoRxGenHand* record = korxDynamicLinker()->moduleHandlePtr(u"kodbtest_ext");
    // The record's address serves as the key to the lock. An address the linker does not know is
    // refused, be it null or that of a local variable.
    EXPECT_TRUE(korxLockApplication(record));
    EXPECT_FALSE(korxUnloadModule(u"kodbtest_ext", false));
    EXPECT_TRUE(korxUnlockApplication(record));
    EXPECT_FALSE(korxLockApplication(nullptr));
    int stranger = 0;
    EXPECT_FALSE(korxLockApplication(&stranger));

    korxDynamicLinker()->setAppBusy(u"kodbtest_ext", true);
    EXPECT_FALSE(korxUnloadModule(u"kodbtest_ext", false));
    // Two unloads have been refused by now, one for the lock and one for the busy mark, and
    // neither used up the reference. The count is still 1, so the unload below can succeed.
    EXPECT_EQ(record->apiCount(), 1);
    korxDynamicLinker()->setAppBusy(u"kodbtest_ext", false);
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_ext", false));

    ASSERT_TRUE(korxLoadModule(u"kodbtest_stubborn", false, false));
    // This module refuses to go when asked, so the unload is announced and then aborted, and the
    // module stays loaded.
    EXPECT_FALSE(korxUnloadModule(u"kodbtest_stubborn", false));
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_stubborn.krx"));
    EXPECT_EQ(mRecorder.events.back(), u"unloadAborted kodbtest_stubborn");
    // Overriding the refusal takes it away.
    EXPECT_TRUE(static_cast<KoRxImpDynamicLinker*>(korxDynamicLinker())
                    ->unloadModuleEx(u"kodbtest_stubborn", true, false, false));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_stubborn.krx"));
    // For a module that is not loaded both questions are answered with true: it counts as locked
    // and as able to work with several documents.
    EXPECT_TRUE(korxApplicationIsLocked(u"kodbtest_never_loaded.krx"));
    EXPECT_TRUE(korxIsAppMDIAware(u"kodbtest_never_loaded.krx"));
}

TEST_F(Linker, LoadsTheModulesOfTheListFile)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-list-test";
    std::filesystem::create_directories(folder);
    // The list mixes a comment of each kind, an empty line, an indented name and a module that
    // does not exist. The missing one comes before the real one, so loading the latter shows that
    // the reading goes on after a failure.
    std::ofstream(folder / "kodb.rx") << "; start-up modules\n\n// none of these\n  kodbtest_missing.krx\n"
                                      << narrow(modulePath("kodbtest_ext.krx")) << "\n";
    // The list file is looked up through the host, so its folder has to be among the search
    // folders before the call.
    mHost.addSearchFolder(folder);
    mHost.clearOutput();
    const bool processed = korxProcessInitFile();
    const std::string printed = kodb::test::narrow(mHost.output());
    // The answer says that the list was worked through, not that its modules were loaded: it is
    // true although one was missing.
    EXPECT_TRUE(processed);
    EXPECT_NE(printed.find("KODB cannot find the module kodbtest_missing.krx"), std::string::npos) << printed;
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    std::filesystem::remove_all(folder);
}

TEST_F(Linker, LoadsOnDemandFromTheSettingsStore)
{
    TarnAppInfo app;
    app.setAppName(u"\"FixtureApp\"");
    EXPECT_EQ(std::u16string(app.appName()), u"FixtureApp");
    app.setModuleName(modulePath("kodbtest_ext.krx").c_str());
    app.setLoadReason(TarnApp::kLoadRequest | TarnApp::kCommandStart);
    ASSERT_EQ(app.writeToRegistry(false, true), TarnApp::eOk);
    // The entry must have been written by this same record first; without that, command names are
    // refused.
    EXPECT_EQ(app.writeCommandNameToRegistry(u"FIXTURE", u"_FIXTURE,more"), TarnApp::eOk);

    TarnAppRegistry registry;
    bool listed = false;
    // Passing true starts the walk from the first key, and a null name ends it. The result is
    // gathered over the whole walk, since the store may hold other applications too.
    for (const char16_t* name = registry.nextKeyName(true); name; name = registry.nextKeyName())
        listed = listed || std::u16string(name) == u"FixtureApp";
    EXPECT_TRUE(listed);

    // A second record reads the entry back, so the checks use what was stored and not what the
    // first record still holds.
    TarnAppInfo read;
    read.setAppName(u"FixtureApp");
    ASSERT_EQ(read.readFromRegistry(), TarnApp::eOk);
    // Command names match without regard to case, and a name qualified by an unknown group does
    // not match.
    EXPECT_TRUE(read.appImplements(u"_fixture"));
    EXPECT_FALSE(read.appImplements(u"nogroup.FIXTURE"));

    ASSERT_TRUE(korxLoadApp(u"FixtureApp", false));
    KoRxGenHand* record = korxDynamicLinker()->moduleHandlePtr(u"kodbtest_ext");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->hasLogicalAppName(u"fixtureapp"));
    // The record notes the reason for this load, not those the entry allows: the entry has the
    // command start as well, but the load came by request.
    EXPECT_EQ(record->loadReason(), TarnApp::kLoadRequest);
    EXPECT_TRUE(korxUnloadApp(u"FixtureApp", false));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_ext.krx"));

    EXPECT_EQ(read.runAppLoader(), TarnAppInfo::kLoaded);
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    // The loader run from the application's record takes the reference of a command, so it is
    // given back as one.
    EXPECT_TRUE(korxDynamicLinker()->unloadModule(u"kodbtest_ext", true));

    EXPECT_EQ(korxUnregisterApp(u"FixtureApp", false), TarnApp::eOk);
    // A new record is needed, since the one above still holds what it read before the entry was
    // deleted.
    TarnAppInfo gone;
    gone.setAppName(u"FixtureApp");
    EXPECT_EQ(gone.readFromRegistry(), TarnApp::eNoEntry);
    EXPECT_FALSE(korxLoadApp(u"FixtureApp", false));
}

// An application marked never to be loaded stays out, asked by name or by its reason.
TEST_F(Linker, AnApplicationMarkedNeverToLoadStaysOut)
{
    TarnAppInfo app;
    app.setAppName(u"NeverApp");
    app.setModuleName(modulePath("kodbtest_ext.krx").c_str());
    // The entry also asks for loading on request and at start-up, so the never-load mark is what
    // keeps the module out on both ways below.
    app.setLoadReason(TarnApp::kLoadRequest | TarnApp::kStartUp | TarnApp::kNeverLoad);
    ASSERT_EQ(app.writeToRegistry(false, true), TarnApp::eOk);
    EXPECT_FALSE(korxLoadApp(u"NeverApp", false));
    // Passing over a marked application is no failure: the answer is true although nothing was
    // loaded.
    EXPECT_TRUE(korxDynamicLinker()->loadApps(TarnApp::kStartUp));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    EXPECT_FALSE(serviceRegistered());
    EXPECT_EQ(korxUnregisterApp(u"NeverApp", false), TarnApp::eOk);
}

TEST_F(Linker, RemoteModulesNeedTheHostsApproval)
{
    const std::u16string url = u"https://example.invalid/kodbtest_ext.krx";
    // The last argument is the host's approval. The file itself is served and sound, so the
    // refusal rests on the approval alone.
    mHost.serveRemoteFile(url, modulePath("kodbtest_ext.krx"), false);
    mHost.clearOutput();
    EXPECT_FALSE(korxLoadModule(url.c_str(), true, false));
    EXPECT_NE(kodb::test::narrow(mHost.output()).find("did not approve"), std::string::npos);
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_ext.krx"));
    mHost.serveRemoteFile(url, modulePath("kodbtest_ext.krx"), true);
    EXPECT_TRUE(korxLoadModule(url.c_str(), true, false));
    // Once fetched, the module is known by its file name, like one loaded from a folder.
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_ext.krx"));
}

// A reactor that leaves during a notification makes the walk neither skip nor repeat the others.
TEST_F(Linker, ReactorsMayLeaveDuringAWalk)
{
    // Notes the first notice and then takes itself off the linker's list while the linker is still
    // walking it.
    struct Leaver : Recorder
    {
        void rxAppWillBeLoaded(const char16_t* name) override
        {
            Recorder::rxAppWillBeLoaded(name);
            korxDynamicLinker()->removeReactor(this);
        }
    };
    Leaver leaver;
    Recorder after;
    // The shared recorder steps aside so that the two local reactors stand next to each other,
    // with the leaving one first: the one after it is the one a careless walk would skip.
    korxDynamicLinker()->removeReactor(&mRecorder);
    korxDynamicLinker()->addReactor(&leaver);
    korxDynamicLinker()->addReactor(&after);
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, false));
    korxDynamicLinker()->removeReactor(&after);
    // It heard the first notice and no later one, while the reactor behind it heard both, once
    // each.
    EXPECT_EQ(leaver.events, std::vector<std::u16string>{u"willLoad kodbtest_ext"});
    EXPECT_EQ(after.events, (std::vector<std::u16string>{u"willLoad kodbtest_ext", u"loaded kodbtest_ext"}));
    korxDynamicLinker()->addReactor(&mRecorder);
}

// A module that loads another from its initialisation: the inner load's notice waits for the outer one, and the
// inner library goes only when the outer unload has finished.
TEST_F(Linker, NestedLoadsAnnounceInOrder)
{
    ASSERT_TRUE(korxLoadModule(u"kodbtest_outer", false, false)) << kodb::test::narrow(mHost.output());
    EXPECT_TRUE(korxAppIsLoaded(u"kodbtest_inner.krx"));
    // The notices nest like calls: the inner module is announced and finished between the two
    // notices of the outer one.
    EXPECT_EQ(mRecorder.events, (std::vector<std::u16string>{u"willLoad kodbtest_outer", u"willLoad kodbtest_inner",
                                                             u"loaded kodbtest_inner", u"loaded kodbtest_outer"}));
    auto* seen =
        reinterpret_cast<std::int32_t (*)()>(korxGetServiceSymbolAddr(u"OuterService", u"fixtureNewClassesSeen"));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen(), 2); // the outer module's two classes, registered during its own load
    // Cleared so that the first entry below belongs to the unload and not to the load.
    mRecorder.events.clear();
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_outer", false));
    // The inner module was never unloaded by this test: it goes because the outer one gives it
    // back.
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_inner.krx"));
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_outer.krx"));
    EXPECT_EQ(korxSysClasses()->getAt(u"InnerWidget"), nullptr);
    EXPECT_EQ(korxSysClasses()->getAt(u"OuterWidget"), nullptr);
    EXPECT_EQ(mRecorder.events.front(), u"willUnload kodbtest_outer");
}

TEST_F(Linker, LoadedAppsListsModuleKeys)
{
    // The list and the names in it belong to the caller: the pointer frees the array, and the loop
    // at the end frees each name. With no module loaded the array is empty, not null.
    std::unique_ptr<KoArray<char16_t*>> none(korxLoadedApps());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->length(), 0);
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, false));
    std::unique_ptr<KoArray<char16_t*>> one(korxLoadedApps());
    ASSERT_EQ(one->length(), 1);
    EXPECT_EQ(std::u16string(one->at(0)), u"kodbtest_ext.krx");
    for (char16_t* name : *one)
        delete[] name;
}

} // namespace

#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/modules/rx_profiles.h>

namespace {

TEST(ProfileFolders, ComeFromTheCurrentProfile)
{
    TestHost host;
    // With no folder set, the separator that is put after a folder is all that remains.
    EXPECT_EQ(kodbPrinterConfigFolder(), u"\\");
    using namespace kodb::platform;
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser,
                                  std::u16string(host.getRegistryProductRootKey()) + u"\\Profiles\\\\General", key),
              SystemError::success);
    ASSERT_EQ(key.write(u"PrinterStyleSheetDir", SettingValue::ofText(u"/styles")), SystemError::success);
    // The backslash is appended to the stored text as it is, whatever separators the text uses
    // itself.
    EXPECT_EQ(kodbPrintStyleFolder(), u"/styles\\");
    // The kind of file decides the folder here: a style file gets the style folder although no
    // such file was made.
    EXPECT_EQ(kodbDependentFileFolder(u"a.ctb", u"Tarn:PlotStyle"), u"/styles\\");
    EXPECT_EQ(kodbDependentFileFolder(u"missing.shx", u"Tarn:Font"), u"");
}

} // namespace

namespace {

TEST(ServiceDependencies, TellTheProviderOfItsFirstAndLastUser)
{
    TestHost host;
    host.setProductCode(1);
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", false, false));
    auto* count =
        reinterpret_cast<std::int32_t* (*)()>(korxGetServiceSymbolAddr(u"FixtureService", u"fixtureMessageCount"));
    ASSERT_NE(count, nullptr);
    KoRxDictionary* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    KoRxService* service = KoRxService::cast(services->getAt(u"FixtureService"));
    ASSERT_NE(service, nullptr);
    // Loading has already sent a message to the module, so the changes are counted from here.
    const std::int32_t before = *count();
    service->addDependency();
    service->addDependency();
    // Two users, one message: the provider is told when the count of users leaves 0, and not again
    // at 2.
    EXPECT_EQ(*count(), before + 1);
    EXPECT_FALSE(service->unloadable());
    service->removeDependency();
    service->removeDependency();
    service->removeDependency();
    // Three removals against two users: the second brings the count to 0 and sends the second
    // message, and the third changes nothing.
    EXPECT_EQ(*count(), before + 2);
    EXPECT_TRUE(service->unloadable());
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_ext", false));
}

} // namespace

#include <kodb/runtime/host/internal_services.h>

namespace {

// Stands in for the host's document handling with two plain values, so a test sets the number of
// open documents and reads the mode the linker chose.
struct DocumentServices : TarnInternalServices
{
    std::int32_t mode = 0;
    std::int32_t documents = 2;
    std::int32_t documentCount() override { return documents; }
    std::int32_t documentMode() override { return mode; }
    void setDocumentMode(std::int32_t newMode, std::int32_t) override { mode = newMode; }
};

class DocumentHost : public TestHost
{
public:
    // The host lends out its own member, so the pointer is good only as long as the host lives.
    TarnInternalServices* tarnInternalServices() override { return &services; }
    DocumentServices services;
};

// A module that works with one document only loads while one document is open, and the host's document mode
// follows it.
TEST(DocumentModes, FollowModulesThatWorkWithOneDocument)
{
    DocumentHost host;
    host.setProductCode(1);
    // Two documents are open by default, so the load is refused, with the reason printed.
    EXPECT_FALSE(korxLoadModule(u"kodbtest_inner", true, false));
    EXPECT_NE(host.output().find(u"one drawing only"), std::u16string::npos);
    EXPECT_FALSE(korxAppIsLoaded(u"kodbtest_inner.krx"));
    host.services.documents = 1;
    ASSERT_TRUE(korxLoadModule(u"kodbtest_inner", false, false));
    // The mode goes from 0 to 2 while the module is loaded, and back to 0 with its unload.
    EXPECT_EQ(host.services.mode, 2);
    EXPECT_TRUE(korxUnloadModule(u"kodbtest_inner", false));
    EXPECT_EQ(host.services.mode, 0);
}

} // namespace

namespace {

// Notes what the linker asks of the host's hooks.
class RecordingHooks final : public korxTarnHookData
{
public:
    RxKDSAppTableEntryType* setGApp(RxKDSAppTableEntryType* entry) override
    {
        events.push_back(entry ? u"current module" : u"current none");
        // Hands back the entry that was current before, so that a caller can restore it.
        return std::exchange(mCurrent, entry);
    }
    RxKDSAppTableEntryType* getGApp() override { return mCurrent; }
    void relGApp() override { events.push_back(u"release current"); }
    void releaseCmdObjects(KoRxGenHand* record) override
    {
        // The two texts tell whether the record still has its application entry at this moment,
        // which it must have for its commands to be released.
        events.push_back(record && record->getAppInfoPtr() ? u"release commands" : u"release nothing");
    }
    void clearRxCommand() override { events.push_back(u"clear command"); }
    void initRXKDSApp(const char16_t*) override {}
    std::vector<std::u16string> events;

private:
    RxKDSAppTableEntryType* mCurrent = nullptr;
};

} // namespace

// While a module is spoken to, its application entry is the host's current one; when it goes, the host releases
// its commands before the module is let go, and clears the command after.
TEST_F(Linker, TheHostsHooksFollowTheModules)
{
    RecordingHooks hooks;
    initializeKoRx(&hooks);
    ASSERT_TRUE(korxLoadModule(u"kodbtest_ext", true, false)) << narrow(mHost.output());
    // The load makes the module's entry current and then restores what was there before, which was
    // none.
    EXPECT_EQ(hooks.events, (std::vector<std::u16string>{u"current module", u"current none"}));
    EXPECT_EQ(hooks.getGApp(), nullptr);
    hooks.events.clear();
    (void)korxDynamicLinker()->sendAppMessage(u"kodbtest_ext.krx", KoRx::kLoadDrawing, nullptr, nullptr);
    // A message sent on its own has one step more than the load: the current entry is released
    // before it is set back.
    EXPECT_EQ(hooks.events, (std::vector<std::u16string>{u"current module", u"release current", u"current none"}));
    hooks.events.clear();
    ASSERT_TRUE(korxUnloadModule(u"kodbtest_ext", false));
    // The module is spoken to first, while it can still answer. Its commands are released with the
    // record still whole, and the running command is cleared last.
    EXPECT_EQ(hooks.events,
              (std::vector<std::u16string>{u"current module", u"current none", u"release commands", u"clear command"}));
    // The hooks are a local object, so they are detached before it goes; the fixture's clean-up,
    // which may still unload modules, runs after that.
    initializeKoRx(nullptr);
}
