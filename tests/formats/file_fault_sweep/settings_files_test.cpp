// The same sweep over the settings store and profile files: a change that fails leaves what was there, whole.

#include <kodb/platform/settings/ini_file.h>
#include <kodb/platform/settings/settings.h>

#include "support/temp_folder.h"
#include "sweep.h"

#include <set>

using kodb::platform::IniFile;
using kodb::platform::SettingsKey;
using kodb::platform::SettingsRoot;
using kodb::platform::SettingValue;
using kodb::platform::SystemError;
using kodb::test::bytesOf;
using kodb::test::TempFolder;
using sweep::sweepCall;
using sweep::Trial;

namespace {

// Folds every platform error into one status, as the trials tell success from failure and nothing
// finer. The error that the sweep made the operation answer with does not reach judge.
Tarn::ErrorStatus statusOf(SystemError error)
{
    return error == SystemError::success ? Tarn::eOk : Tarn::eFilerError;
}

// Lists one level only, a subfolder by its name. The set makes two listings equal whatever order
// the directory is walked in.
std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// A value of the user's settings changed: afterwards the store holds the old value or the new one, and nothing is
/// left beside it.
class SettingsWriteTrial : public Trial
{
public:
    // Runs before the sweep arms a fault and before it clears its counts, so these writes are
    // neither failed nor counted.
    SettingsWriteTrial()
    {
        EXPECT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Sweep\\Values", mKey), SystemError::success);
        EXPECT_EQ(mKey.write(u"kept", SettingValue::ofText(u"old")), SystemError::success);
        EXPECT_EQ(mKey.write(u"other", SettingValue::ofNumber32(7)), SystemError::success);
        // Taken after the writes above, so the store's own files belong to the expected names.
        mNames = namesIn(mFolder);
    }
    Tarn::ErrorStatus act() override { return statusOf(mKey.write(u"kept", SettingValue::ofText(u"new"))); }
    void judge(Tarn::ErrorStatus status) override
    {
        SettingsKey again;
        ASSERT_EQ(SettingsKey::create(SettingsRoot::currentUser, u"Sweep\\Values", again), SystemError::success);
        SettingValue value;
        ASSERT_EQ(again.read(u"kept", value), SystemError::success);
        // A failed sync of the folder answers eFilerError although the rename took effect, so
        // "new" is expected there. With a failed write the status is the same, but "old" must
        // remain.
        EXPECT_EQ(value.text, status == Tarn::eOk || sweep::faultFollowedRename() ? u"new" : u"old");
        ASSERT_EQ(again.read(u"other", value), SystemError::success);
        EXPECT_EQ(value.number, 7u);
        EXPECT_EQ(namesIn(mFolder), mNames) << "files left beside the store";
        EXPECT_EQ(act(), Tarn::eOk) << "the change again";
        // Every trial works on the same key, so the old value is put back after the repeated
        // change.
        EXPECT_EQ(mKey.write(u"kept", SettingValue::ofText(u"old")), SystemError::success);
    }

private:
    // Read as each trial is made, so KODB_CONFIG_HOME must be set by then.
    std::filesystem::path mFolder = std::getenv("KODB_CONFIG_HOME");
    SettingsKey mKey;
    std::set<std::string> mNames;
};

/// What the profile trials write and read.
IniFile profile(const char16_t* value)
{
    IniFile ini;
    ini.write(u"Fonts", u"txt", value);
    ini.write(u"Fonts", u"simplex", u"romans");
    return ini;
}

// The expected bytes come from a save into a folder of its own, so a change of the written format
// needs no change here. It must run with no fault armed.
std::vector<std::uint8_t> profileBytes(const char16_t* value)
{
    TempFolder folder;
    EXPECT_EQ(profile(value).save(folder.file("p.ini")), SystemError::success);
    return bytesOf(folder.path("p.ini"));
}

/// A profile file saved over an older one: the file holds the old bytes or the new ones.
class ProfileSaveTrial : public Trial
{
public:
    ProfileSaveTrial() { kodb::test::writeBytes(mFolder.path("p.ini"), old()); }
    Tarn::ErrorStatus act() override { return statusOf(profile(u"new").save(mFolder.file("p.ini"))); }
    void judge(Tarn::ErrorStatus status) override
    {
        // First reached in the judge of the clean run, with no fault armed, then kept for all
        // later trials.
        static const std::vector<std::uint8_t> written = profileBytes(u"new");
        EXPECT_EQ(bytesOf(mFolder.path("p.ini")),
                  status == Tarn::eOk || sweep::faultFollowedRename() ? written : old());
        // The set must be exactly this one name, so a scratch file left by a failed save shows up.
        EXPECT_EQ(namesIn(mFolder.path("")), std::set<std::string>{"p.ini"}) << "files left beside it";
        EXPECT_EQ(act(), Tarn::eOk) << "the save again";
        EXPECT_EQ(bytesOf(mFolder.path("p.ini")), written);
    }

private:
    static const std::vector<std::uint8_t>& old()
    {
        // The first trial's constructor fills this before its counts are cleared, so the extra
        // save stays out of the sweep.
        static const std::vector<std::uint8_t> bytes = profileBytes(u"old");
        return bytes;
    }
    TempFolder mFolder;
};

/// A profile file read: a read that succeeds has every key, and the next read works.
class ProfileLoadTrial : public Trial
{
public:
    ProfileLoadTrial() { kodb::test::writeBytes(mFolder.path("p.ini"), profileBytes(u"old")); }
    Tarn::ErrorStatus act() override { return statusOf(mRead.load(mFolder.file("p.ini"))); }
    void judge(Tarn::ErrorStatus status) override
    {
        // A failed load promises nothing about mRead, so its keys are checked only on success.
        if (status == Tarn::eOk) {
            EXPECT_EQ(mRead.readText(u"Fonts", u"txt"), u"old");
            EXPECT_EQ(mRead.readText(u"Fonts", u"simplex"), u"romans");
        }
        // A fresh object keeps whatever a failed load left in mRead out of this check.
        IniFile again;
        ASSERT_EQ(again.load(mFolder.file("p.ini")), SystemError::success);
        EXPECT_EQ(again.readText(u"Fonts", u"simplex"), u"romans");
    }

private:
    TempFolder mFolder;
    IniFile mRead;
};

// T needs a default constructor. The sweep calls the maker once for the clean run and once for
// each fault, so no trial object is reused.
template <class T>
sweep::MakeTrial trialOf()
{
    return [] { return std::unique_ptr<Trial>(new T); };
}

} // namespace

TEST(SettingsFileFaultSweep, ChangingASetting)
{
    sweepCall("settings write", trialOf<SettingsWriteTrial>());
}

TEST(SettingsFileFaultSweep, ProfileFiles)
{
    sweepCall("profile save", trialOf<ProfileSaveTrial>());
    // Still starts when the save sweep ended on a fatal failure, but then stops after its first
    // faulted trial, as HasFatalFailure covers the whole test.
    sweepCall("profile load", trialOf<ProfileLoadTrial>());
}
