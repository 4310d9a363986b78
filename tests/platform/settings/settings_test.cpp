/*
 * Pins the settings store and the ini profile reader to real files on disk, checking both what the
 * API returns and the bytes, rights and links it leaves behind. Each test works in a folder named
 * after it, which the fixture publishes through KODB_CONFIG_HOME before the body runs and
 * withdraws afterwards. Failures and times come from injected file faults and a test clock, which
 * are shared by the process and so are cleared after each test. The profile tests borrow the same
 * fixture for its folder and cleanup, and pass explicit paths instead of going through the store.
 */
#include <kodb/platform/clock/clock.h>
#include <kodb/platform/files/file_faults.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/files/path.h>
#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace kodb::platform;

namespace {

// Each test gets a store of its own inside the folder that the test host gave the whole run.
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mOuter = std::getenv("KODB_CONFIG_HOME");
        ASSERT_FALSE(mOuter.empty()) << "the test host moves the settings away from the user's";
        // The name leaves out the suite, so a test of the same name in a derived suite would share
        // this folder. Nothing empties the folder here: a test that expects a missing key relies
        // on the outer folder being new for the run.
        mFolder = mOuter + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(mFolder);
        setenv("KODB_CONFIG_HOME", mFolder.c_str(), 1);
    }
    // Runs after a failed ASSERT too, so a fault or clock left by a test that stopped early does
    // not reach the next one. The variable must go back as well, because the next SetUp reads it
    // as the outer folder and would otherwise nest its own folder inside this one.
    void TearDown() override
    {
        clearFileFaults();
        clearTestClock();
        setenv("KODB_CONFIG_HOME", mOuter.c_str(), 1);
    }

    // The value of KODB_CONFIG_HOME before the test replaced it, kept for TearDown.
    std::string mOuter;
    std::string mFolder;
};

TEST_F(SettingsTest, TheStoreLivesWhereTheEnvironmentPutsIt)
{
    EXPECT_EQ(settingsFile(SettingsRoot::currentUser), std::filesystem::path(mFolder + "/user.settings").u16string());
    EXPECT_EQ(settingsFile(SettingsRoot::localMachine),
              std::filesystem::path(mFolder + "/machine.settings").u16string());
    EXPECT_EQ(configurationFolder(), std::filesystem::path(mFolder).u16string());
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // Looks for the home's .config folder anywhere in the path, so a store that fell back to the
    // user's real settings would fail here.
    EXPECT_EQ(settingsFile(SettingsRoot::currentUser).find(std::filesystem::path(home).u16string() + u"/.config"),
              std::u16string::npos);
}

// Without the test's folder, the stores follow the XDG folders; a relative folder there, which XDG does not allow,
// is passed over rather than taken against the current folder.
TEST_F(SettingsTest, RelativeXdgFoldersArePassedOver)
{
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, since the pointers from getenv may not outlive a change to
    // the environment. The two flags keep an unset variable apart from one set to nothing, so that
    // each can be put back as it was.
    const std::string savedDirs = dirs ? dirs : "", savedConfig = config ? config : "";
    const bool hadDirs = dirs != nullptr, hadConfig = config != nullptr;
    // While this variable is set it decides the folder by itself, and the XDG variables would have
    // no effect.
    unsetenv("KODB_CONFIG_HOME");
    struct Case
    {
        const char* dirs;
        const char* machine;
    };
    // In the first row the relative entry is skipped and the second one is used. With two absolute
    // entries the first wins. A list with no absolute entry, or an empty one, falls back to
    // /etc/xdg.
    const Case cases[] = {
        {"relative/xdg:/abs/xdg", "/abs/xdg/kodb/machine.settings"},
        {"/first:/second", "/first/kodb/machine.settings"},
        {"rel:also/rel", "/etc/xdg/kodb/machine.settings"},
        {"", "/etc/xdg/kodb/machine.settings"},
    };
    for (const Case& c : cases) {
        setenv("XDG_CONFIG_DIRS", c.dirs, 1);
        EXPECT_EQ(settingsFile(SettingsRoot::localMachine), std::filesystem::path(c.machine).u16string()) << c.dirs;
    }
    // The folder used instead depends on the user running the test, so only its being absolute is
    // checked.
    setenv("XDG_CONFIG_HOME", "relative/home", 1);
    EXPECT_TRUE(std::filesystem::path(settingsFile(SettingsRoot::currentUser)).is_absolute());
    // TearDown restores only KODB_CONFIG_HOME, so the XDG variables are put back by hand. The
    // checks above are EXPECTs for that reason: an ASSERT would leave the test before this point.
    if (hadDirs)
        setenv("XDG_CONFIG_DIRS", savedDirs.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_DIRS");
    if (hadConfig)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    setenv("KODB_CONFIG_HOME", mFolder.c_str(), 1);
}

TEST_F(SettingsTest, KeysAreMadeFoundAndNamedIgnoringCase)
{
    SettingsKey key;
    EXPECT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"Software\\Example", key), SystemError::fileNotFound);
    // One call makes the whole chain: Software and Example come into being along with
    // Applications.
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Software\\Example\\Applications", key),
              SystemError::success);
    SettingsKey again;
    // Differs from the created path in both case and separator, so the lookup has to fold the one
    // and accept the other.
    ASSERT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"SOFTWARE/example", again), SystemError::success);
    EXPECT_EQ(again.path(), u"Software\\Example") << "the store keeps the case keys were made in";
    std::vector<std::u16string> names;
    ASSERT_EQ(again.subKeyNames(names), SystemError::success);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Applications"});
    EXPECT_EQ(SettingsKey::open(SettingsRoot::localMachine, u"Software", key), SystemError::fileNotFound)
        << "the roots are apart";
    SettingsKey root;
    // An empty path names the root itself, which opens even though no key was ever made under it.
    EXPECT_EQ(SettingsKey::open(SettingsRoot::localMachine, u"", root), SystemError::success);
}

TEST_F(SettingsTest, EveryKindOfValueSurvives)
{
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"App", key), SystemError::success);
    // The names and texts hold characters that the stored form uses itself: equals sign, brackets,
    // line end, comma and percent. An unescaped %41 would come back as the letter A, and the lone
    // surrogate has no UTF-8 form. The last two rows must stay apart: a list holding one empty
    // text is not an empty list.
    const std::pair<const char16_t*, SettingValue> values[] = {
        {u"LOADER", SettingValue::ofText(u"C:\\Modules\\app.krx")},
        {u"Odd=Name[1]", SettingValue::ofText(u"line\none %41 \u00E9\U0001F600 \xD800")},
        {u"", SettingValue::ofText(u"")},
        {u"LOADCTRLS", SettingValue::ofNumber32(0xDEADBEEF)},
        {u"Big", SettingValue::ofNumber64(0x0123456789ABCDEFULL)},
        {u"Blob", SettingValue::ofBinary({0, 1, 0xFF})},
        {u"Paths", SettingValue::ofTexts({u"a,b", u"", u"c"})},
        {u"One empty", SettingValue::ofTexts({u""})},
        {u"None at all", SettingValue::ofTexts({})},
    };
    for (const auto& [name, value] : values)
        ASSERT_EQ(key.write(name, value), SystemError::success) << std::filesystem::path(name);
    // Reading starts only after all the writes, so a write that dropped or overwrote an earlier
    // value would show up here.
    for (const auto& [name, value] : values) {
        SettingValue read;
        ASSERT_EQ(key.read(name, read), SystemError::success);
        EXPECT_EQ(read, value) << std::filesystem::path(name);
    }
    SettingValue read;
    ASSERT_EQ(key.read(u"loader", read), SystemError::success);
    // Sizes are in bytes and include the terminator: the path has 18 characters, so 19 units of
    // two bytes make 38.
    EXPECT_EQ(storedSize(read), (18u + 1) * 2);
    EXPECT_EQ(storedSize(SettingValue::ofNumber32(1)), 4u);
    // Each text carries its terminator and the list one more: 3 + 2 + 1 units, or 12 bytes.
    EXPECT_EQ(storedSize(SettingValue::ofTexts({u"ab", u"c"})), 12u);
    EXPECT_EQ(key.read(u"missing", read), SystemError::fileNotFound);
    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), SystemError::success);
    EXPECT_EQ(names.size(), std::size(values));
    // The names come in the order of writing; sorted, the empty name would stand before this one.
    EXPECT_EQ(names[0], u"LOADER");
}

TEST_F(SettingsTest, RemovalsAndDeletedKeys)
{
    SettingsKey parent, child;
    // The handle is on the deepest key, G, so that the removal of C further down has to reach a
    // key below the one it names.
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"P\\C\\G", child), SystemError::success);
    ASSERT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"P", parent), SystemError::success);
    ASSERT_EQ(child.write(u"v", SettingValue::ofNumber32(1)), SystemError::success);
    ASSERT_EQ(child.removeValue(u"V"), SystemError::success);
    EXPECT_EQ(child.removeValue(u"v"), SystemError::fileNotFound);
    ASSERT_EQ(parent.removeSubKey(u"c"), SystemError::success);
    // A handle to a removed key says so with an error of its own and does not bring the key back,
    // as the failed open after it confirms.
    EXPECT_EQ(child.write(u"v", SettingValue::ofNumber32(1)), SystemError::keyDeleted);
    EXPECT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"P\\C", child), SystemError::fileNotFound);
    EXPECT_EQ(parent.removeSubKey(u"c"), SystemError::fileNotFound);
    // A key that was never opened is told apart from a missing value: the answer is invalidHandle,
    // not fileNotFound.
    SettingsKey unopened;
    SettingValue value;
    EXPECT_EQ(unopened.read(u"x", value), SystemError::invalidHandle);
}

TEST_F(SettingsTest, WriteTimesFollowTheClock)
{
    const FileTime first{133'000'000'000'000'000};
    // Set before the key is made, so that its creation already takes this time and the comparisons
    // can be exact.
    setTestClock(first, 0);
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Timed", key), SystemError::success);
    FileTime written;
    ASSERT_EQ(key.lastWriteTime(written), SystemError::success);
    EXPECT_EQ(written, first);
    advanceTestClock(10'000'000);
    // Writing a value moves the time of the key that holds it, here by exactly the ticks the clock
    // was advanced.
    ASSERT_EQ(key.write(u"x", SettingValue::ofNumber32(2)), SystemError::success);
    ASSERT_EQ(key.lastWriteTime(written), SystemError::success);
    EXPECT_EQ(written.ticks, first.ticks + 10'000'000);
}

TEST_F(SettingsTest, AFailedWriteLeavesTheStoreAsItWas)
{
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Safe", key), SystemError::success);
    ASSERT_EQ(key.write(u"kept", SettingValue::ofText(u"old")), SystemError::success);
    // These are the steps at which replacing the file can fail: filling the new copy, flushing it,
    // and moving it into place. The fault is armed anew on each pass.
    for (const FileOperation operation : {FileOperation::write, FileOperation::flush, FileOperation::rename}) {
        failFileOperation(operation, 1, SystemError::diskFull);
        EXPECT_EQ(key.write(u"kept", SettingValue::ofText(u"new")), SystemError::diskFull);
        SettingValue value;
        // Reads through the same key whose write failed, so a new value kept only in memory would
        // be noticed too.
        ASSERT_EQ(key.read(u"kept", value), SystemError::success);
        EXPECT_EQ(value.text, u"old");
    }
    // Only the store and its lock file may remain. Each other entry adds one, so a scratch file
    // left by any of the three failures is caught.
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mFolder))
        leftovers += entry.path().filename() != "user.settings" && entry.path().filename() != "user.settings.lock";
    EXPECT_EQ(leftovers, 0u);
}

TEST_F(SettingsTest, AStoreThatIsALinkStaysOneAndKeepsItsRights)
{
    namespace fs = std::filesystem;
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Linked", key), SystemError::success);
    // The mask drops the set-id and sticky bits, leaving the plain rights, which must be read and
    // write for the owner alone.
    EXPECT_EQ(fs::status(mFolder + "/user.settings").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "a new store of the user's is private";
    fs::create_directory(mFolder + "/kept");
    fs::rename(mFolder + "/user.settings", mFolder + "/kept/user.settings");
    // The target is relative to the folder of the link, not to the current folder of the process.
    fs::create_symlink("kept/user.settings", mFolder + "/user.settings");
    // Group read sets these rights apart from the private default, so a replacement file made with
    // default rights would fail the check below.
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(mFolder + "/kept/user.settings", shared);

    ASSERT_EQ(key.write(u"value", SettingValue::ofText(u"through the link")), SystemError::success);
    // Renaming a new file onto the link's own path would put a plain file in its place, so the
    // write has to find the target first and replace that.
    EXPECT_TRUE(fs::is_symlink(mFolder + "/user.settings"));
    EXPECT_EQ(fs::status(mFolder + "/kept/user.settings").permissions() & fs::perms::all, shared);
    std::ifstream in(mFolder + "/kept/user.settings");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("through the link"), std::string::npos);
}

TEST_F(SettingsTest, TwoProcessesChangingAtOnceLoseNothing)
{
    SettingsKey key;
    // Made before the fork, so both processes start from the same key and the same state of the
    // store.
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Shared", key), SystemError::success);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const char16_t* prefix = child == 0 ? u"child" : u"parent";
    bool ok = true;
    // The prefixes keep the names apart, childA to childT and parentA to parentT. A process that
    // rewrote the file from a stale view would drop names the other had just added.
    for (int i = 0; i < 20; ++i)
        ok &= succeeded(key.write(prefix + std::u16string(1, char16_t(u'A' + i)), SettingValue::ofNumber32(i)));
    // Leaves without running the test framework's teardown or flushing output buffers copied from
    // the parent. The child's result travels only in its exit status, which is why the loop
    // collects a flag instead of using EXPECT.
    if (child == 0)
        _exit(ok ? 0 : 1);
    int status = 0;
    // The names may be counted only once the child has finished its writes.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(ok);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::u16string> names;
    ASSERT_EQ(key.valueNames(names), SystemError::success);
    EXPECT_EQ(names.size(), 40u);
}

TEST_F(SettingsTest, TheStoredForm)
{
    // Holds the time still, so that each section carries the same known @written value.
    const ScopedTestClock clock(FileTime{133'500'000'000'000'000}, 0);
    SettingsKey key;
    ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Software\\Viewer", key), SystemError::success);
    ASSERT_EQ(key.write(u"LOADCTRLS", SettingValue::ofNumber32(13)), SystemError::success);
    ASSERT_EQ(key.write(u"LOADER", SettingValue::ofText(u"a=b%.krx")), SystemError::success);
    ASSERT_EQ(key.write(u"Paths", SettingValue::ofTexts({u"first", u"second"})), SystemError::success);
    std::ifstream in(mFolder + "/user.settings");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first line is left out of the comparison. The root is the section with the empty name,
    // and parents made on the way get sections of their own. The number 13 becomes eight hex
    // digits, 0000000D; the equals sign and percent in a text become %3D and %25; and each text of
    // a list ends with a comma, the last one included.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "[]\n@written=133500000000000000\n\n"
                                                "[Software]\n@written=133500000000000000\n\n"
                                                "[Software\\Viewer]\n@written=133500000000000000\n"
                                                "LOADCTRLS=dword:0000000D\nLOADER=text:a%3Db%25.krx\n"
                                                "Paths=multi:first,second,\n");
}

TEST_F(SettingsTest, ADamagedStoreIsReportedNotGuessed)
{
    const char* damaged[] = {
        "[Key]\nvalue=dword:12\n",   // a number of the wrong width
        "[Key\nvalue=text:x\n",      // a section without its end
        "[Key]\nvalue\n",            // a value without its kind
        "[Key]\nvalue=float:1\n",    // a kind that does not exist
        "[Key]\nvalue=binary:ABC\n", // half a byte
        "[Key]\nvalue=multi:a,b\n",  // a text that does not end
        "[Key]\n@written=-1\n",      // a time that is no number
        "[A%5CB]\n",                 // a separator inside a name
    };
    for (const char* text : damaged) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the store is opened. The root is asked for because it would be found in any
        // readable store, so the error can come only from reading the file.
        std::ofstream(mFolder + "/user.settings", std::ios::trunc) << text;
        SettingsKey key;
        EXPECT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"", key), SystemError::fileCorrupt) << text;
    }
    // In the file the section reads A, two backslashes, B, slash, C. The empty part between the
    // backslashes is dropped, which leaves the key A\B\C.
    std::ofstream(mFolder + "/user.settings", std::ios::trunc) << "# note\r\n\r\n[A\\\\B/C]\r\nv=text:\r\n";
    SettingsKey key;
    EXPECT_EQ(SettingsKey::open(SettingsRoot::currentUser, u"a\\b\\c", key), SystemError::success)
        << "empty parts, either separator and line ends of two characters are taken";
}

// Takes over the folder per test and the clearing of faults; the settings store itself is not
// used.
class IniFileTest : public SettingsTest
{
protected:
    // Builds the UTF-16 path that load and save take; the file need not exist.
    std::u16string file(const char* name) { return std::filesystem::path(mFolder + "/" + name).u16string(); }
};

TEST_F(IniFileTest, ReadsValuesAsProfileReadersDo)
{
    // The text starts with a UTF-8 byte order mark, which must not become part of the first line.
    // The quoted value is followed by blanks, and both the quotes and the blanks are to be
    // dropped.
    std::ofstream(mFolder + "/identity.ini")
        << "\xEF\xBB\xBF; product\n[ProductIdentity]\n"
           "ProductRegistryRootKey = \"Software\\Maker\\Product\"  \n"
           "count=42abc\nnegative=-7\nword=abc\ncount=99\nbig=4294967297\n[Other]\nx=1\n";
    IniFile ini;
    // The file on disk has a lower-case name, so load has to find it without regard to case.
    ASSERT_EQ(ini.load(file("IDENTITY.INI")), SystemError::success);
    EXPECT_EQ(ini.readText(u"productidentity", u"PRODUCTREGISTRYROOTKEY"), u"Software\\Maker\\Product");
    EXPECT_EQ(ini.readInteger(u"ProductIdentity", u"count", -1), 42) << "the first of two keys counts";
    EXPECT_EQ(ini.readInteger(u"ProductIdentity", u"negative", 0), -7);
    // A key that is there but holds no number gives 0; the default of 5 is for a missing key only.
    EXPECT_EQ(ini.readInteger(u"ProductIdentity", u"word", 5), 0);
    // 4294967297 is 2^32 + 1, and only the low 32 bits are kept, which leaves 1.
    EXPECT_EQ(ini.readInteger(u"ProductIdentity", u"big", 5), 1);
    EXPECT_EQ(ini.readInteger(u"ProductIdentity", u"missing", 5), 5);
    EXPECT_EQ(ini.readText(u"Missing", u"x", u"fallback"), u"fallback");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::u16string>{u"ProductIdentity", u"Other"}));
    EXPECT_EQ(ini.load(file("absent.ini")), SystemError::fileNotFound);
    // A failed load empties the object; the sections read before do not linger.
    EXPECT_TRUE(ini.sectionNames().empty());
}

TEST_F(IniFileTest, EncodingsOfFiles)
{
    // The length is given because the literal is full of zero bytes: two for the byte order mark
    // and two for each of the eight characters make 18.
    std::ofstream(mFolder + "/utf16.ini", std::ios::binary) << std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\xE9\0\n\0", 18);
    // The byte E9 followed by a t is not valid UTF-8, so the file has to be read in a single-byte
    // code page, where E9 is the accented e.
    std::ofstream(mFolder + "/latin.ini") << "[s]\nk=\xE9t\xE9\n";
    IniFile ini;
    ASSERT_EQ(ini.load(file("utf16.ini")), SystemError::success);
    EXPECT_EQ(ini.readText(u"s", u"k"), u"\u00E9");
    ASSERT_EQ(ini.load(file("latin.ini")), SystemError::success);
    EXPECT_EQ(ini.readText(u"s", u"k"), u"\u00E9t\u00E9");

    // What UTF-8 cannot carry is saved as UTF-16.
    ini.write(u"s", u"lone", u"\xD800");
    ASSERT_EQ(ini.save(file("lone.ini")), SystemError::success);
    IniFile again;
    ASSERT_EQ(again.load(file("lone.ini")), SystemError::success);
    EXPECT_EQ(again.readText(u"s", u"lone"), u"\xD800");
    EXPECT_EQ(again.readText(u"s", u"k"), u"\u00E9t\u00E9");
}

TEST_F(IniFileTest, ChangesAreSavedWithTheComments)
{
    std::ofstream(mFolder + "/map.ini") << "; fonts\n[Map]\narial.ttf=simplex.shx\n";
    IniFile ini;
    ASSERT_EQ(ini.load(file("map.ini")), SystemError::success);
    // Matches the section and key that are there without regard to case, and replaces only the
    // value: the saved file keeps the spelling arial.ttf.
    ini.write(u"MAP", u"Arial.ttf", u"txt.shx");
    ini.write(u"New", u"key", u"value");
    // Removing a key that is not there changes nothing, as the saved text shows.
    ini.removeKey(u"New", u"absent");
    ASSERT_EQ(ini.save(file("map.ini")), SystemError::success);
    std::ifstream in(mFolder + "/map.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "; fonts\n[Map]\narial.ttf=txt.shx\n[New]\nkey=value\n");
    // Changes the object only; the file still holds both sections until a save succeeds.
    ini.removeSection(u"map");
    EXPECT_EQ(ini.sectionNames(), std::vector<std::u16string>{u"New"});
    EXPECT_EQ(ini.keyNames(u"new"), std::vector<std::u16string>{u"key"});

    // With the rename refused, the file must keep its earlier text, including the Map section that
    // the object no longer has.
    failFileOperation(FileOperation::rename, 1, SystemError::accessDenied);
    EXPECT_EQ(ini.save(file("map.ini")), SystemError::accessDenied);
    std::ifstream again(mFolder + "/map.ini");
    const std::string kept((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, text);
    // The profile must be the only entry in the folder; unlike the store, it has no lock file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), std::filesystem::directory_iterator()), 1)
        << "the failed save leaves no scratch beside the profile";
}

TEST_F(IniFileTest, ASavedProfileKeepsItsLinkAndItsRights)
{
    namespace fs = std::filesystem;
    // A profile saved for the first time is the user's own, whatever the process's umask lets others read; one
    // replaced keeps the rights it had.
    {
        IniFile fresh;
        // A profile can be built from nothing: no load is needed before the first write and save.
        fresh.write(u"s", u"k", u"first");
        ASSERT_EQ(fresh.save(file("fresh.ini")), SystemError::success);
        EXPECT_EQ(fs::status(mFolder + "/fresh.ini").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << "a new profile is private";
        const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
        fs::permissions(mFolder + "/fresh.ini", shared);
        fresh.write(u"s", u"k", u"second");
        ASSERT_EQ(fresh.save(file("fresh.ini")), SystemError::success);
        EXPECT_EQ(fs::status(mFolder + "/fresh.ini").permissions() & fs::perms::all, shared);
        fs::remove(mFolder + "/fresh.ini");
    }

    fs::create_directory(mFolder + "/kept");
    std::ofstream(mFolder + "/kept/profile.ini") << "[s]\nk=old\n";
    fs::permissions(mFolder + "/kept/profile.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("kept/profile.ini", mFolder + "/profile.ini");

    IniFile ini;
    ASSERT_EQ(ini.load(file("profile.ini")), SystemError::success);
    ini.write(u"s", u"k", u"new");
    ASSERT_EQ(ini.save(file("profile.ini")), SystemError::success);
    EXPECT_TRUE(fs::is_symlink(mFolder + "/profile.ini")) << "the link is still a link";
    EXPECT_EQ(fs::status(mFolder + "/kept/profile.ini").permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "a private profile stays private";
    IniFile again;
    ASSERT_EQ(again.load(file("kept/profile.ini")), SystemError::success);
    EXPECT_EQ(again.readText(u"s", u"k"), u"new") << "the file the link leads to holds the change";

    // A profile that nobody may write is refused, not replaced.
    fs::permissions(mFolder + "/kept/profile.ini", fs::perms::owner_read);
    ini.write(u"s", u"k", u"refused");
    EXPECT_EQ(ini.save(file("profile.ini")), SystemError::accessDenied);
    ASSERT_EQ(again.load(file("profile.ini")), SystemError::success);
    EXPECT_EQ(again.readText(u"s", u"k"), u"new");
}

} // namespace
