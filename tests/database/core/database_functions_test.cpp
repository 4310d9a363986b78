/*
 * Exercises the free functions that read and change a database's switches, modification flags and
 * save records, together with the helpers behind them. Several of these keep their state outside
 * the database: the flags live in the globals it was made under, the section switch in stored
 * settings, and the name of the file being opened or saved in the running thread. The tests
 * therefore set that outer state up first and put it back at the end. In most tests the host is
 * declared before the databases, so it is destroyed after them.
 */
#include "support/test_host.h"

#include "database/core/database_imp.h"
#include "database/core/dbmod_changes.h"
#include "database/core/section_switch.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>

#include <kodb/platform/settings/settings.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace {

using kodb::test::TestHost;

TEST(DatabaseFunctions, RefuseANullDatabase)
{
    TestHost host;
    bool flag = true;
    EXPECT_EQ(kodbGetExtnames(flag, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetExtnames(nullptr, true), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetPlotStyleMode(nullptr, true), Tarn::eInvalidInput);
    // These two return the previous setting and not a status, so a null database gives false, the
    // same answer as a switch that was off.
    EXPECT_FALSE(kodbSetDrawInGhostColor(nullptr, true));
    EXPECT_FALSE(kodbSetDbNotificationSuppression(nullptr, true));
    EXPECT_EQ(kodbSetThumbnailBitmaps(nullptr, nullptr, nullptr), Tarn::eInvalidInput);
}

TEST(DatabaseFunctions, ReadAndSetTheDatabasesSwitches)
{
    TestHost host;
    KoDbDatabase database(false, true);
    // Starts as false so that the true read below can only have come from the call.
    bool flag = false;
    ASSERT_EQ(kodbGetExtnames(flag, &database), Tarn::eOk);
    EXPECT_TRUE(flag);
    ASSERT_EQ(kodbSetExtnames(&database, false), Tarn::eOk);
    ASSERT_EQ(kodbGetExtnames(flag, &database), Tarn::eOk);
    EXPECT_FALSE(flag);
    ASSERT_EQ(kodbSetPlotStyleMode(&database, false), Tarn::eOk);
    EXPECT_FALSE(database.plotStyleMode());

    // The result is the state before the call: false when suppression is first turned on, true
    // when it is turned off again.
    EXPECT_FALSE(kodbSetDbNotificationSuppression(&database, true));
    EXPECT_TRUE(database.imp()->notificationsDisabled());
    EXPECT_TRUE(kodbSetDbNotificationSuppression(&database, false));
    EXPECT_FALSE(database.imp()->notificationsDisabled());

    // A second preview needs a first.
    const unsigned char bitmap[40] = {};
    EXPECT_EQ(kodbSetThumbnailBitmaps(&database, nullptr, bitmap), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetThumbnailBitmaps(&database, nullptr, nullptr), Tarn::eOk);
}

TEST(DatabaseFunctions, ModificationFlagsAndGhostColourLiveInTheDocumentGlobals)
{
    TestHost host;
    KoDbGlobals document;
    // The working globals have to be in place before the database is constructed, because it keeps
    // the globals it was made under.
    host.setWorkingGlobals(&document);
    KoDbDatabase database(false, true);
    // The setter answers the old value: 0 here, and 5 when the call through the working globals
    // below replaces it with 1.
    EXPECT_EQ(kodbSetDbmod(&database, 5), 0);
    EXPECT_EQ(kodbGetDbmod(&database), 5);
    EXPECT_EQ(kodbGetDbmod(nullptr), 5); // the working globals, which the database was made under
    EXPECT_EQ(kodbSetDbmod(nullptr, 1), 5);
    EXPECT_EQ(document.dbmod(), 1);
    EXPECT_FALSE(kodbSetDrawInGhostColor(&database, true));
    EXPECT_TRUE(kodbSetDrawInGhostColor(&database, false));
    EXPECT_FALSE(document.drawsInGhostColor());
    // The document's globals are destroyed before the host, so the host must stop pointing at them
    // first.
    host.setWorkingGlobals(nullptr);
}

TEST(DatabaseFunctions, AWatchTakesBackItsOwnFlagsAndKeepsWhatAnotherThreadSets)
{
    TestHost host;
    KoDbGlobals document;
    host.setWorkingGlobals(&document);
    KoDbDatabase database(false, true);
    (void)kodbSetDbmod(&database, 0x4);
    {
        // The second argument of changeDbmod names bits to set, the third bits to clear. From 0x4
        // the inner block goes to 0x1 and takeBack restores 0x4. The later 0x2 makes it 0x6, and
        // the outer takeBack returns it to 0x4.
        kodb::DbmodChanges outer(&database);
        {
            kodb::DbmodChanges inner(&database);
            (void)kodb::changeDbmod(&database, 0x1, 0x4);
            inner.takeBack();
        }
        EXPECT_EQ(kodbGetDbmod(&database), 0x4) << "the inner watch sets back what it changed";
        (void)kodb::changeDbmod(&database, 0x2);
        outer.takeBack();
    }
    EXPECT_EQ(kodbGetDbmod(&database), 0x4);

    // One thread takes back its watches while another sets and clears a flag of its own: the other thread always
    // finds its flag where it put it.
    constexpr int kRounds = 500000;
    constexpr std::int32_t kWatched = 0x1;
    // The two masks share no bit, so this flag can only go missing if a take-back writes the whole
    // value from an outdated reading.
    constexpr std::int32_t kOthers = 0x100;
    std::atomic<int> lost{0};
    std::atomic<bool> started{false};
    std::thread watching([&] {
        started = true;
        for (int round = 0; round < kRounds; ++round) {
            kodb::DbmodChanges marks(&database);
            (void)kodb::changeDbmod(&database, kWatched);
            marks.takeBack();
        }
    });
    // Waits until the other thread runs; otherwise this loop could be finished before any
    // take-back had happened, and the test would prove nothing.
    while (!started)
        std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        (void)kodb::changeDbmod(&database, kOthers);
        // The check stands between this thread's own set and clear. Nobody else touches the bit,
        // so it has to be there in each round.
        if ((kodbGetDbmod(&database) & kOthers) == 0)
            ++lost;
        (void)kodb::changeDbmod(&database, 0, kOthers);
    }
    // The thread uses locals of this test by reference, so it must end before they go. Once both
    // loops are done, each has removed its own bit and the starting 0x4 remains.
    watching.join();
    EXPECT_EQ(lost.load(), 0) << "a take-back wrote over another thread's flag";
    EXPECT_EQ(kodbGetDbmod(&database), 0x4);
    host.setWorkingGlobals(nullptr);
}

} // namespace

#include "database/proxies/class_map.h"

#include <kodb/database/objects/object.h>

namespace {

// Declares no runtime class of its own, so the library sees it as a KoDbObject. That is why the
// test registers the name KoDbObject to make it count as custom.
class Custom : public KoDbObject
{};

TEST(DatabaseFunctions, CustomObjectsAreThoseOfClassesTheDrawingNumbers)
{
    TestHost host;
    KoDbDatabase database(false, true);
    EXPECT_FALSE(kodbIsCustomObject(KoDbObjectId::kNull));
    // Not deleted here: the database takes the object over when it is added, and close() only ends
    // the access to it.
    auto* object = new Custom;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(kodbIsCustomObject(id));
    ASSERT_EQ(kodb::classMapOf(database).registerFileClass(KoRxClassDictionary::kFirstCustomNumber, u"KoDbObject",
                                                           u"CUSTOM", u"Tests", false, false, 0),
              Tarn::eOk);
    // The object has not changed since the answer was false. Only the class map has, so the answer
    // is looked up at each call and not stored with the object.
    EXPECT_TRUE(kodbIsCustomObject(id));
}

} // namespace

namespace {

// Writes the switch under the user's current profile or under the machine's product key.
void writeSectionSwitch(kodb::platform::SettingsRoot root, const std::u16string& path, std::uint32_t value)
{
    using namespace kodb::platform;
    SettingsKey key;
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_EQ(SettingsKey::create(root, path, key), SystemError::success);
    ASSERT_EQ(key.write(u"DisableTarnSection", SettingValue::ofNumber32(value)), SystemError::success);
}

void removeProduct(kodb::platform::SettingsRoot root, const std::u16string& product)
{
    using namespace kodb::platform;
    SettingsKey key;
    if (SettingsKey::open(root, u"", key) == SystemError::success)
        (void)key.removeSubKey(product);
}

} // namespace

TEST(DatabaseFunctions, TheSectionSwitchComesFromTheProfileThenTheMachine)
{
    using kodb::platform::SettingsRoot;
    TestHost host;
    const std::u16string product = host.getRegistryProductRootKey();
    EXPECT_FALSE(kodb::readSectionSwitch()) << "nothing stored";

    writeSectionSwitch(SettingsRoot::localMachine, product, 1);
    EXPECT_TRUE(kodb::readSectionSwitch()) << "no current profile: the machine's value";

    kodb::platform::SettingsKey profiles;
    ASSERT_EQ(kodb::platform::SettingsKey::create(SettingsRoot::currentUser, product + u"\\Profiles", profiles),
              kodb::platform::SystemError::success);
    // The unnamed value of the Profiles key names the current profile, here Drafting, whose own
    // settings are then looked for in the subkey of that name.
    ASSERT_EQ(profiles.write(u"", kodb::platform::SettingValue::ofText(u"Drafting")),
              kodb::platform::SystemError::success);
    EXPECT_TRUE(kodb::readSectionSwitch()) << "the profile holds no value: still the machine's";
    // A stored 0 is an answer and not a gap: it overrides the machine's 1, whereas a missing value
    // falls through to the machine.
    writeSectionSwitch(SettingsRoot::currentUser, product + u"\\Profiles\\Drafting", 0);
    EXPECT_FALSE(kodb::readSectionSwitch()) << "the profile's value wins";

    // The public answer is read once and then kept.
    writeSectionSwitch(SettingsRoot::currentUser, product + u"\\Profiles\\Drafting", 7);
    // This has to be the first call of the public function in the process, since the first answer
    // stays. It reads 7, which counts as true, and still says true after 0 is stored.
    // readSectionSwitch, by contrast, reads the settings at each call.
    EXPECT_TRUE(kodbIsTarnSectionDisabled());
    writeSectionSwitch(SettingsRoot::currentUser, product + u"\\Profiles\\Drafting", 0);
    EXPECT_TRUE(kodbIsTarnSectionDisabled());

    // Both roots are cleared because the test begins by expecting that nothing is stored.
    removeProduct(SettingsRoot::currentUser, product);
    removeProduct(SettingsRoot::localMachine, product);
}

TEST(DatabaseFunctions, SaveDataRecordsTheFileAndItsTime)
{
    TestHost host;
    KoDbDatabase database(false, true);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    // A name of this process alone: other test runs may share the folder.
    const std::string path = testing::TempDir() + "save_data_" + std::to_string(::getpid()) + ".bin";
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("x", file);
        std::fclose(file);
    }
    const std::u16string name(path.begin(), path.end());
    // Both flags go in as true so that the later kodbUpdateSaveData call can be seen to clear
    // them.
    imp->updateSaveData(name.c_str(), true, true);
    EXPECT_TRUE(imp->fullSaveRequired());
    EXPECT_TRUE(imp->backupPolicyFromCaller());
    ASSERT_TRUE(imp->fileName().has_value());
    EXPECT_EQ(*imp->fileName(), name);
    // The clock that stamps files may run up to a second ahead of the one that time() reads.
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_LE(imp->recordedFileModTime(), now + 1);
    // Together with the check above, the time must be later than now - 600 and no later than now +
    // 1. The lower bound rules out the 0 that a missing file gives.
    EXPECT_GT(imp->recordedFileModTime(), now - 600) << "the file's own time";

    // Without internal services the library keeps the record itself, with both flags cleared.
    kodbUpdateSaveData(&database, u"/no/such/folder/drawing.zsf");
    EXPECT_FALSE(imp->fullSaveRequired());
    EXPECT_FALSE(imp->backupPolicyFromCaller());
    // The name is recorded although no such file exists; only its time falls back to 0.
    EXPECT_EQ(*imp->fileName(), u"/no/such/folder/drawing.zsf");
    EXPECT_EQ(imp->recordedFileModTime(), 0u) << "a file that is not there has no time";
    kodbUpdateSaveData(nullptr, u"x.zsf");
    std::remove(path.c_str());

    EXPECT_EQ(curOpenSaveFilename(), nullptr);
    // The function returns a reference to this thread's pointer, so assigning to it sets the name.
    // The characters are not copied, and the string must live as long as the name is in use, as a
    // literal does.
    curOpenSaveFilename() = u"open.zsf";
    EXPECT_EQ(std::u16string_view(curOpenSaveFilename()), u"open.zsf");
    // Each thread that opens or saves a file names its own; a save meanwhile on another thread shows no other name.
    const char16_t* seen = u"unset";
    std::thread([&] {
        seen = curOpenSaveFilename();
        curOpenSaveFilename() = u"other.zsf";
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(std::u16string_view(curOpenSaveFilename()), u"open.zsf");
    // Leaves this thread without a name again, the state that the check before the first
    // assignment relies on.
    curOpenSaveFilename() = nullptr;
}

TEST(DatabaseFunctions, CompanionModulesThatAreNotLoadedAnswerNo)
{
    TestHost host;
    // The address of a plain int serves as a non-null pointer; it and null get the same answer.
    int object = 0;
    EXPECT_FALSE(kodbIsDgnToZsfInProgress());
    EXPECT_FALSE(isFinalized(&object));
    EXPECT_FALSE(isFinalized(nullptr));
}
