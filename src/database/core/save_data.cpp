#include <kodb/database/core/database_functions.h>
#include <kodb/platform/files/file_system.h>
#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/core/section_switch.h"

#include <string>

namespace {

// Seconds since 1970 in 32 bits, as the free-space record keeps a file's modification time.
std::uint32_t modificationSeconds(const char16_t* fileName)
{
    using namespace kodb::platform;
    FileAttributes attributes;
    if (!fileName || fileAttributes(fileName, attributes) != SystemError::success ||
        attributes.lastWrite.ticks < kFileTimeAtUnixEpoch)
        return 0;
    return static_cast<std::uint32_t>((attributes.lastWrite.ticks - kFileTimeAtUnixEpoch) / 10000000u);
}

// Thread rule: each thread's own. The host and the readers set the name, through curOpenSaveFilename, on the
// thread that opens or saves the file, and it is read back there.
thread_local const char16_t* gOpenSaveFileName = nullptr;

bool readNumber(kodb::platform::SettingsRoot root, const std::u16string& path, std::uint64_t& number)
{
    using namespace kodb::platform;
    SettingsKey key;
    SettingValue value;
    if (SettingsKey::open(root, path, key) != SystemError::success ||
        key.read(u"DisableTarnSection", value) != SystemError::success || value.type != SettingType::number32)
        return false;
    number = value.number;
    return true;
}

// The user's current profile, named by the default value of the product's profiles key.
bool currentProfile(const std::u16string& product, std::u16string& profile)
{
    using namespace kodb::platform;
    SettingsKey key;
    SettingValue value;
    if (SettingsKey::open(SettingsRoot::currentUser, product + u"\\Profiles", key) != SystemError::success ||
        key.read(u"", value) != SystemError::success || value.type != SettingType::text || value.text.empty())
        return false;
    profile = value.text;
    return true;
}

} // namespace

void KoDbImpDatabase::updateSaveData(const char16_t* fileName, bool fullSaveRequired, bool backupPolicyFromCaller)
{
    mFullSaveRequired = fullSaveRequired;
    mBackupPolicyFromCaller = backupPolicyFromCaller;
    setFileName(fileName);
    mRecordedFileModTime = modificationSeconds(fileName);
}

bool KoDbImpDatabase::fileChangedSinceRecorded() const
{
    return mRecordedFileModTime != 0 && (!mFileName || modificationSeconds(mFileName->c_str()) != mRecordedFileModTime);
}

bool KoDbImpDatabase::countIncrementalSave()
{
    const bool undonePastASave = mSaveCounterA != mSaveCounterB;
    mSaveCounterA = mSaveCounterB;
    recordSaveCounterUndo();
    mSaveCounterA = ++mSaveCounterB;
    return undonePastASave;
}

void kodbUpdateSaveData(KoDbDatabase* database, const char16_t* fileName)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (imp && !(host && host->tarnInternalServices()))
        imp->updateSaveData(fileName, false, false);
}

const char16_t*& curOpenSaveFilename()
{
    return gOpenSaveFileName;
}

bool kodb::readSectionSwitch()
{
    using kodb::platform::SettingsRoot;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* root = host ? host->getRegistryProductRootKey() : nullptr;
    if (!root)
        return false;
    const std::u16string product(root);
    std::u16string profile;
    std::uint64_t number = 0;
    if (currentProfile(product, profile) &&
        readNumber(SettingsRoot::currentUser, product + u"\\Profiles\\" + profile, number))
        return number != 0;
    return readNumber(SettingsRoot::localMachine, product, number) && number != 0;
}

bool kodbIsTarnSectionDisabled()
{
    // Read once, by the first thread that asks.
    static const bool disabled = kodb::readSectionSwitch();
    return disabled;
}
