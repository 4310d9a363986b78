/*
 * Keeps the entries of loadable applications in the settings store and answers questions about
 * them. TarnAppInfoImp holds one entry, to which TarnAppInfo and TarnAppInfo2 forward:
 * setAppName() selects the key, then the entry is read, written or deleted. The order matters: the
 * name lists and appImplements() need a successful read first, and command and group names can be
 * written once writeToRegistry() has settled on a root. TarnAppRegistry walks the key names
 * through a cache that its objects share. The free functions at the end register, remove and scan
 * entries without a lasting object.
 */
#include "runtime/host/fatal.h"
#include "runtime/host/find_file.h"
#include "runtime/modules/app_info.h"
#include "runtime/modules/imp_dynamic_linker.h"

#include <kodb/platform/settings/settings.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_text_string.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <algorithm>
#include <set>

KORX_CONS_DEFINE_MEMBERS(TarnAppRegistry, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(TarnAppInfo, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(TarnAppInfo2, KoRxObject)

using kodb::platform::SettingsKey;
using kodb::platform::SettingsRoot;
using kodb::platform::SettingType;
using kodb::platform::SettingValue;
using kodb::platform::SystemError;

namespace kodb {
namespace {

constexpr KoDb::FindFileHint kModuleHint = KoDb::kModuleFile;

// Null and all-blank texts give an empty string; blanks inside the text stay, so "  a b " becomes
// "a b".
std::u16string trimmed(const char16_t* text)
{
    std::u16string value = text ? text : u"";
    const std::size_t first = value.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos)
        return {};
    return value.substr(first, value.find_last_not_of(u" \t\r\n") - first + 1);
}

// Each end is treated on its own, so a name with only a leading quote loses that one. The second
// test for empty is needed because a lone quote is gone after the first step.
std::u16string unquoted(std::u16string name)
{
    if (!name.empty() && name.front() == u'"')
        name.erase(0, 1);
    if (!name.empty() && name.back() == u'"')
        name.pop_back();
    return name;
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // The sizes are compared first because std::equal reads as many units from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return text::toLower(x) == text::toLower(y);
           });
}

// Only a refused access keeps its own status; other failures become eRegistryError. Call it for
// failures only, as success would be mapped to an error too.
TarnApp::ErrorStatus statusOf(SystemError error)
{
    return error == SystemError::accessDenied ? TarnApp::eAccessDenied : TarnApp::eRegistryError;
}

// An application key is an entry only with its load controls as a 32-bit number and its module as a text.
struct Entry
{
    std::uint32_t loadControls = 0;
    std::u16string loader;
    std::u16string description;
    bool managed = false;
};

// False means that this place holds no complete entry. The description is optional, and one of
// another type is ignored.
bool readEntry(SettingsRoot root, const std::u16string& path, Entry& entry)
{
    SettingsKey key;
    if (SettingsKey::open(root, path, key) != SystemError::success)
        return false;
    SettingValue value;
    if (key.read(u"LOADCTRLS", value) != SystemError::success || value.type != SettingType::number32)
        return false;
    entry.loadControls = static_cast<std::uint32_t>(value.number);
    SettingValue loader;
    if (key.read(u"LOADER", loader) != SystemError::success || loader.type != SettingType::text) {
        // Taken back, so that a key without a usable LOADER leaves no load controls behind in
        // entry.
        entry.loadControls = 0;
        return false;
    }
    entry.loader = loader.text;
    SettingValue description;
    if (key.read(u"DESCRIPTION", description) == SystemError::success && description.type == SettingType::text)
        entry.description = description.text;
    SettingValue managed;
    // The presence of the value is what counts; its type and content are not looked at.
    entry.managed = key.read(u"MANAGED", managed) == SystemError::success;
    return true;
}

std::u16string applicationKey(const std::u16string& applications, const std::u16string& name)
{
    return applications + u"/" + unquoted(name);
}

} // namespace

// An empty text passes, so callers test for an empty name themselves.
bool isApplicationKeyName(std::u16string_view name)
{
    return name.find_first_of(u"/\\") == std::u16string_view::npos;
}

// Without a host, or with one that gives no key, the path is just "/Applications".
std::u16string productApplicationsPath()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* product = host ? host->getRegistryProductRootKey() : nullptr;
    return std::u16string(product ? product : u"") + u"/Applications";
}

std::u16string libraryApplicationsPath()
{
    return std::u16string(korxPlexibaseRegistryKey()) + u"/Applications";
}

} // namespace kodb

/// The names of the registered applications, shared by every registry object and refreshed when the keys change.
class TarnAppRegistryImp
{
public:
    TarnAppRegistryImp() { refresh(); }

    // A walk starts with first set to true. The constructor already stands on the first name, so
    // starting with false would skip it. At the end null is returned, and further calls with false
    // keep returning null.
    const char16_t* next(bool first)
    {
        std::set<std::u16string, NameOrder>& names = cache().names;
        if (first)
            mPosition = names.begin();
        else if (mPosition != names.end())
            ++mPosition;
        // The text belongs to the shared cache and lasts until the names are read anew or the
        // cache is reset.
        return mPosition == names.end() ? nullptr : mPosition->c_str();
    }

    static void ResetCachedInfo()
    {
        delete sCache;
        sCache = nullptr;
    }

private:
    struct NameOrder
    {
        // Names that compareKeys() calls equal are one element, so an application registered for
        // both the user and the machine is listed once.
        bool operator()(const std::u16string& a, const std::u16string& b) const
        {
            return kodb::compareKeys(a.c_str(), b.c_str()) < 0;
        }
    };
    struct Cache
    {
        std::set<std::u16string, NameOrder> names;
        std::uint64_t userTime = 0;
        std::uint64_t machineTime = 0;
        // Tells a cache that was read and found empty from one that was not read yet.
        bool filled = false;
    };
    // Held by pointer: the library's teardown runs after the destructors of function statics may have run.
    // Thread rule: the module loader's, which runs on one thread at a time.
    static inline Cache* sCache = nullptr;
    static Cache& cache()
    {
        if (!sCache)
            sCache = new Cache;
        return *sCache;
    }

    // Answers 0 when the key cannot be opened or its time cannot be read; open tells the first
    // case from the second.
    static std::uint64_t timeOf(SettingsRoot root, const std::u16string& path, bool& open)
    {
        SettingsKey key;
        open = SettingsKey::open(root, path, key) == SystemError::success;
        kodb::platform::FileTime written{};
        if (!open || key.lastWriteTime(written) != SystemError::success)
            return 0;
        return written.ticks;
    }

    // Runs when a registry object is made, so a walk does not notice keys added during it. The
    // write times of the two product keys decide whether the cached names still hold.
    void refresh()
    {
        Cache& shared = cache();
        const std::u16string path = kodb::productApplicationsPath();
        bool userOpen = false, machineOpen = false;
        const std::uint64_t userTime = timeOf(SettingsRoot::currentUser, path, userOpen);
        const std::uint64_t machineTime = timeOf(SettingsRoot::localMachine, path, machineOpen);
        mPosition = shared.names.begin();
        // With neither key there are no applications; filled is cleared so that keys that appear
        // later are read.
        if (!userOpen && !machineOpen) {
            shared.names.clear();
            shared.filled = false;
            mPosition = shared.names.begin();
            return;
        }
        // A time of 0 means unknown and does not count as unchanged. If only one of the two roots
        // has the key, the names are therefore read again for each new object.
        if (shared.filled && userTime != 0 && machineTime != 0 && userTime == shared.userTime &&
            machineTime == shared.machineTime)
            return;
        shared.names.clear();
        for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
            SettingsKey key;
            std::vector<std::u16string> subKeys;
            if (SettingsKey::open(root, path, key) == SystemError::success &&
                key.subKeyNames(subKeys) == SystemError::success)
                shared.names.insert(subKeys.begin(), subKeys.end());
        }
        shared.userTime = userTime;
        shared.machineTime = machineTime;
        shared.filled = true;
        // Set again because clear() above made the earlier position invalid.
        mPosition = shared.names.begin();
    }

    std::set<std::u16string, NameOrder>::const_iterator mPosition;
};

TarnAppRegistry::TarnAppRegistry() : mImp(std::make_unique<TarnAppRegistryImp>()) {}
TarnAppRegistry::~TarnAppRegistry() = default;

const char16_t* TarnAppRegistry::nextKeyName(bool first)
{
    return mImp->next(first);
}

TarnAppInfoImp::TarnAppInfoImp() = default;
TarnAppInfoImp::~TarnAppInfoImp() = default;

void TarnAppInfoImp::setAppName(const char16_t* name)
{
    // Blanks go first, so that quotes inside them stand at the ends: ' "Tool" ' becomes Tool.
    mAppName = kodb::unquoted(kodb::trimmed(name));
    // The name, which a drawing's class records may give, names one key under the applications: one with a
    // separator would select a deeper key, and is no application's name.
    if (!kodb::isApplicationKeyName(mAppName))
        mAppName.clear();
    // The root chosen by an earlier write belonged to the former name; writeNamed() now refuses
    // until writeToRegistry() has run again.
    mLocation = -1;
}

void TarnAppInfoImp::setModuleName(const char16_t* name)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && name && host->isURL(name)) {
        char16_t local[260] = {};
        const Tarn::ErrorStatus status = host->getRemoteFile(name, local, false);
        // A file fetched just now and one already in the cache count alike; with another status
        // the module name is left alone.
        if (status == Tarn::eInetOk || status == Tarn::eInetInCache)
            mModuleName = kodb::trimmed(local);
        return;
    }
    mModuleName = kodb::trimmed(name);
}

void TarnAppInfoImp::setAppDesc(const char16_t* text)
{
    mDescription = kodb::trimmed(text);
}

// Looks in the product key and then in the library's own key, in each for the current user before
// the machine, and takes the first complete entry. If none is found, only the status changes. A
// read does not choose the root that writeNamed() uses.
TarnApp::ErrorStatus TarnAppInfoImp::readFromRegistry()
{
    if (mAppName.empty())
        return TarnApp::eNoAppName;
    const std::u16string places[2] = {kodb::productApplicationsPath(), kodb::libraryApplicationsPath()};
    kodb::Entry entry;
    bool found = false;
    for (const std::u16string& applications : places) {
        for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
            // Emptied for each place, so that values from an incomplete entry do not mix with
            // those of the next.
            entry = kodb::Entry{};
            if ((found = kodb::readEntry(root, kodb::applicationKey(applications, mAppName), entry)))
                break;
        }
        if (found)
            break;
    }
    if (!found) {
        mStatus = TarnApp::eNoEntry;
        return mStatus;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t fullPath[260] = {};
    const bool resolved =
        host && kodb::findHostFile(*host, fullPath, 260, entry.loader.c_str(), nullptr, kodb::kModuleHint) == Tarn::eOk;
    mStatus = TarnApp::eOk;
    // A module that the host cannot find keeps the text of the entry, so runAppLoader() can still
    // try it and report the outcome.
    setModuleName(resolved ? fullPath : entry.loader.c_str());
    mDescription = entry.description;
    // A loader set before the read is dropped, so runAppLoader() goes through the dynamic linker.
    mLoader = nullptr;
    mLoadReasons = entry.loadControls;
    mManaged = entry.managed;
    return mStatus;
}

// Writes for the machine unless only the current user is wanted. If the machine's key is refused,
// the entry goes to the current user instead.
TarnApp::ErrorStatus TarnAppInfoImp::writeToRegistry(bool libraryKey, bool currentUserOnly)
{
    if (mAppName.empty())
        return TarnApp::eNoNameToWrite;
    const std::u16string path =
        kodb::applicationKey(libraryKey ? kodb::libraryApplicationsPath() : kodb::productApplicationsPath(), mAppName);
    SettingsRoot root = currentUserOnly ? SettingsRoot::currentUser : SettingsRoot::localMachine;
    SettingsKey key;
    SystemError error = SettingsKey::create(root, path, key);
    if (error != SystemError::success) {
        if (currentUserOnly || error != SystemError::accessDenied)
            return TarnApp::eRegistryError;
        kodb::Entry existing;
        // The machine already holds the same load controls and module, so no copy for the user is
        // made. Module names are compared without regard to case.
        if (kodb::readEntry(SettingsRoot::localMachine, path, existing) && existing.loadControls == mLoadReasons &&
            kodb::equalIgnoringCase(existing.loader, mModuleName))
            return TarnApp::eOk;
        root = SettingsRoot::currentUser;
        if (SettingsKey::create(root, path, key) != SystemError::success)
            return TarnApp::eRegistryError;
    }
    // 1 stands for the current user and 2 for the machine; writeNamed() turns the number back into
    // a root.
    mLocation = root == SettingsRoot::currentUser ? 1 : 2;
    error = key.write(u"LOADCTRLS", SettingValue::ofNumber32(mLoadReasons));
    // Empty fields are not written, so values already under the key stay. The first failure stops
    // the remaining writes, and values written before it remain.
    if (error == SystemError::success && !mModuleName.empty())
        error = key.write(u"LOADER", SettingValue::ofText(mModuleName));
    if (error == SystemError::success && !mDescription.empty())
        error = key.write(u"DESCRIPTION", SettingValue::ofText(mDescription));
    if (error == SystemError::success && mManaged)
        error = key.write(u"MANAGED", SettingValue::ofNumber32(1));
    return error == SystemError::success ? TarnApp::eOk : kodb::statusOf(error);
}

TarnApp::ErrorStatus TarnAppInfoImp::delFromRegistry(bool libraryKey)
{
    if (mAppName.empty())
        return TarnApp::eNoAppName;
    const std::u16string applications = libraryKey ? kodb::libraryApplicationsPath() : kodb::productApplicationsPath();
    bool deleted = false;
    SystemError last = SystemError::success;
    // Both roots are tried even after a success, since an entry may exist in each. One deletion is
    // enough for eOk; if both fail, the error of the machine's root is reported.
    for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
        SettingsKey key;
        last = SettingsKey::open(root, applications, key);
        if (last == SystemError::success)
            last = key.removeSubKey(kodb::unquoted(mAppName));
        deleted = deleted || last == SystemError::success;
    }
    return deleted ? TarnApp::eOk : kodb::statusOf(last);
}

TarnApp::ErrorStatus TarnAppInfoImp::writeNamed(const char16_t* subKey, const char16_t* name, const char16_t* data)
{
    if (mAppName.empty())
        return TarnApp::eNoNameToWrite;
    // Set by writeToRegistry(), so names go to the same root as the entry; before that the answer
    // is eNotReady.
    if (mLocation < 0)
        return TarnApp::eNotReady;
    const SettingsRoot root = mLocation == 1 ? SettingsRoot::currentUser : SettingsRoot::localMachine;
    SettingsKey key;
    SystemError error =
        SettingsKey::create(root, kodb::applicationKey(kodb::productApplicationsPath(), mAppName) + u"/" + subKey, key);
    // A null name writes the key's unnamed value, and null data an empty text.
    if (error == SystemError::success)
        error = key.write(name ? name : u"", SettingValue::ofText(data ? data : u""));
    return error == SystemError::success ? TarnApp::eOk : kodb::statusOf(error);
}

TarnApp::ErrorStatus TarnAppInfoImp::writeCommandNameToRegistry(const char16_t* firstName, const char16_t* secondName)
{
    return writeNamed(u"Commands", firstName, secondName);
}

TarnApp::ErrorStatus TarnAppInfoImp::writeGroupNameToRegistry(const char16_t* groupName)
{
    // The group name serves as both value name and data.
    return writeNamed(u"Groups", groupName, groupName);
}

// Adds to out without clearing it, from the user's key and then the machine's; a name present in
// both is added twice. With valueNames the names of the values are given, otherwise their texts.
// Empty ones are left out.
TarnApp::ErrorStatus TarnAppInfoImp::listNames(const char16_t* subKey, bool valueNames,
                                               std::vector<std::u16string>& out) const
{
    if (mAppName.empty())
        return TarnApp::eNoNameToWrite;
    // Needs a successful readFromRegistry() on this object; a write does not change the status.
    if (mStatus != TarnApp::eOk)
        return TarnApp::eNotReady;
    bool any = false;
    for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
        SettingsKey key;
        std::vector<std::u16string> names;
        // A root without the key is passed over, as the other may still have it.
        if (SettingsKey::open(root, kodb::applicationKey(kodb::productApplicationsPath(), mAppName) + u"/" + subKey,
                              key) != SystemError::success ||
            key.valueNames(names) != SystemError::success)
            continue;
        for (const std::u16string& name : names) {
            if (valueNames) {
                if (!name.empty()) {
                    out.push_back(name);
                    any = true;
                }
                continue;
            }
            SettingValue value;
            if (key.read(name, value) == SystemError::success && value.type == SettingType::text &&
                !value.text.empty()) {
                out.push_back(value.text);
                any = true;
            }
        }
    }
    return any ? TarnApp::eOk : TarnApp::eNothingFound;
}

TarnApp::ErrorStatus TarnAppInfoImp::getCommandNames(std::vector<std::u16string>& names, bool valueNames) const
{
    return listNames(u"Commands", valueNames, names);
}

TarnApp::ErrorStatus TarnAppInfoImp::getGroupNames(std::vector<std::u16string>& names) const
{
    return listNames(u"Groups", true, names);
}

// Value names of any length are taken, so that no value can stall the walk.
TarnApp::ErrorStatus TarnAppInfoImp::matchName(const char16_t* subKey, std::u16string_view name) const
{
    TarnApp::ErrorStatus result = TarnApp::eNothingFound;
    for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
        SettingsKey key;
        if (SettingsKey::open(root, kodb::applicationKey(kodb::productApplicationsPath(), mAppName) + u"/" + subKey,
                              key) != SystemError::success) {
            // If nothing matches, eNoEntry tells that the machine has no such key, while
            // eNothingFound tells that it has one without the name.
            if (root == SettingsRoot::localMachine)
                result = TarnApp::eNoEntry;
            continue;
        }
        std::vector<std::u16string> names;
        if (key.valueNames(names) != SystemError::success)
            continue;
        for (const std::u16string& valueName : names) {
            SettingValue value;
            if (key.read(valueName, value) != SystemError::success || value.type != SettingType::text)
                continue;
            // Only the part before the first comma is compared: the data "DRAW,1" answers to DRAW.
            // Without a comma, find() gives npos and substr() keeps the whole text.
            const std::u16string data = value.text.substr(0, value.text.find(u','));
            if (kodb::equalIgnoringCase(name, valueName) || kodb::equalIgnoringCase(name, data))
                return TarnApp::eOk;
        }
    }
    return result;
}

// "GROUP.DRAW" needs the group GROUP and the command DRAW. A name without a dot, or with the dot
// in front as in ".DRAW", is looked up as a command only. The first dot divides, so "A.B.C" asks
// for the command "B.C".
bool TarnAppInfoImp::appImplements(const char16_t* name) const
{
    if (mStatus != TarnApp::eOk || !name)
        return false;
    const std::u16string_view text(name);
    const std::size_t dot = text.find(u'.');
    if (dot != std::u16string_view::npos && dot > 0 && matchName(u"Groups", text.substr(0, dot)) != TarnApp::eOk)
        return false;
    const std::u16string_view command = dot == std::u16string_view::npos ? text : text.substr(dot + 1);
    return matchName(u"Commands", command) == TarnApp::eOk;
}

// A loader set by the caller takes precedence and its answer is returned as it is. Otherwise the
// dynamic linker loads the module of this record.
TarnAppInfo::CmdStatus TarnAppInfoImp::runAppLoader()
{
    if (mLoader)
        return mLoader(this);
    if (mModuleName.empty())
        return TarnAppInfo::kNotLoaded;
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    if (linker && linker->loadApp(this, TarnApp::kCommandStart, false, true))
        return TarnAppInfo::kLoaded;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t found[260] = {};
    // The load has failed here; the search only tells a module that exists but did not load from
    // one that cannot be found.
    return host && kodb::findHostFile(*host, found, 260, mModuleName.c_str(), nullptr, kodb::kModuleHint) == Tarn::eOk
               ? TarnAppInfo::kNotLoaded
               : TarnAppInfo::kNotFound;
}

// Each object owns one record, and the methods below forward to it. State left by one call, such
// as the status or the root of a write, is therefore what the next call sees.
TarnAppInfo::TarnAppInfo() : mImp(std::make_unique<TarnAppInfoImp>()) {}
TarnAppInfo::~TarnAppInfo() = default;
void TarnAppInfo::setAppName(const char16_t* name)
{
    mImp->setAppName(name);
}
// Null when no name is set or the name was refused; otherwise the text lasts until the name is set
// again.
const char16_t* TarnAppInfo::appName() const
{
    return mImp->appName();
}
void TarnAppInfo::setModuleName(const char16_t* name)
{
    mImp->setModuleName(name);
}
const char16_t* TarnAppInfo::moduleName() const
{
    return mImp->moduleName();
}
void TarnAppInfo::setAppDesc(const char16_t* text)
{
    mImp->setAppDesc(text);
}
// Unlike the names, an unset description gives an empty text and not null.
const char16_t* TarnAppInfo::appDesc() const
{
    return mImp->appDesc();
}
void TarnAppInfo::setLoadReason(std::uint32_t reasons)
{
    mImp->setLoadReason(reasons);
}
std::uint32_t TarnAppInfo::loadReason() const
{
    return mImp->loadReason();
}
// Reaches the store with the next writeToRegistry(), which writes a value for true only.
void TarnAppInfo::setManaged(bool managed)
{
    mImp->setManaged(managed);
}
bool TarnAppInfo::managed() const
{
    return mImp->managed();
}
// readFromRegistry() clears the loader when it finds an entry, so set it after reading.
void TarnAppInfo::setAppLoader(AppLoader loader)
{
    mImp->setAppLoader(loader);
}
// The result of the last read that had a name, eNoAppName before the first; writing and deleting
// leave it unchanged.
TarnApp::ErrorStatus TarnAppInfo::status() const
{
    return mImp->status();
}
TarnApp::ErrorStatus TarnAppInfo::readFromRegistry()
{
    return mImp->readFromRegistry();
}
TarnApp::ErrorStatus TarnAppInfo::writeToRegistry(bool libraryKey, bool currentUserOnly)
{
    return mImp->writeToRegistry(libraryKey, currentUserOnly);
}
TarnApp::ErrorStatus TarnAppInfo::delFromRegistry(bool libraryKey)
{
    return mImp->delFromRegistry(libraryKey);
}
// Needs an earlier writeToRegistry() on the same object that chose a root, with the name unchanged
// since.
TarnApp::ErrorStatus TarnAppInfo::writeCommandNameToRegistry(const char16_t* firstName, const char16_t* secondName)
{
    return mImp->writeCommandNameToRegistry(firstName, secondName);
}
TarnApp::ErrorStatus TarnAppInfo::writeGroupNameToRegistry(const char16_t* groupName)
{
    return mImp->writeGroupNameToRegistry(groupName);
}
TarnApp::ErrorStatus TarnAppInfo::getCommandNames(std::vector<std::u16string>& names, bool valueNames) const
{
    return mImp->getCommandNames(names, valueNames);
}
TarnApp::ErrorStatus TarnAppInfo::getGroupNames(std::vector<std::u16string>& names) const
{
    return mImp->getGroupNames(names);
}
bool TarnAppInfo::appImplements(const char16_t* name) const
{
    return mImp->appImplements(name);
}
TarnAppInfo::CmdStatus TarnAppInfo::runAppLoader()
{
    return mImp->runAppLoader();
}

// The same record with a smaller interface: it can be named, read and listed, but not written.
TarnAppInfo2::TarnAppInfo2() : mImp(std::make_unique<TarnAppInfoImp>()) {}
TarnAppInfo2::~TarnAppInfo2() = default;
void TarnAppInfo2::setAppName(const char16_t* name)
{
    mImp->setAppName(name);
}
const char16_t* TarnAppInfo2::appName() const
{
    return mImp->appName();
}
TarnApp::ErrorStatus TarnAppInfo2::readFromRegistry()
{
    return mImp->readFromRegistry();
}
// Gives the value names; getCommandNamesEx() lets the caller choose the value texts instead.
TarnApp::ErrorStatus TarnAppInfo2::getCommandNames(std::vector<std::u16string>& names) const
{
    return mImp->getCommandNames(names, true);
}
TarnApp::ErrorStatus TarnAppInfo2::getCommandNamesEx(std::vector<std::u16string>& names, bool valueNames) const
{
    return mImp->getCommandNames(names, valueNames);
}
TarnApp::ErrorStatus TarnAppInfo2::getGroupNames(std::vector<std::u16string>& names) const
{
    return mImp->getGroupNames(names);
}

const char16_t* tarnRegPath()
{
    // Thread rule: each thread's own, valid until its next call.
    thread_local std::u16string path;
    path = kodb::productApplicationsPath();
    return path.c_str();
}

// Built on the first call and kept, so the pointer stays valid until the program's statics are
// destroyed.
const char16_t* plexibaseRegPath()
{
    static const std::u16string path = kodb::libraryApplicationsPath();
    return path.c_str();
}

// Texts got from nextKeyName() are gone after this. The next registry object makes a new cache and
// reads the names again.
void resetTarnAppRegistryImp()
{
    TarnAppRegistryImp::ResetCachedInfo();
}

// Writes the load controls only, as the record has no module, description or managed mark; such
// values already under the key are kept. Errors of the store and a missing name both come back as
// eNotReady.
TarnApp::ErrorStatus korxRegisterApp(std::uint32_t reasons, const char16_t* appName, bool libraryKey)
{
    TarnAppInfoImp record;
    record.setAppName(appName);
    record.setLoadReason(reasons);
    const TarnApp::ErrorStatus status = record.writeToRegistry(libraryKey, false);
    return status == TarnApp::eOk || status == TarnApp::eUserAbort ? status : TarnApp::eNotReady;
}

// A name that is absent from both roots is a failure and gives eNotReady.
TarnApp::ErrorStatus korxUnregisterApp(const char16_t* appName, bool libraryKey)
{
    TarnAppInfoImp record;
    record.setAppName(appName);
    const TarnApp::ErrorStatus status = record.delFromRegistry(libraryKey);
    return status == TarnApp::eOk || status == TarnApp::eUserAbort ? status : TarnApp::eNotReady;
}

namespace {

// Names separated by "," or ";"; a double-quoted part may hold separators.
std::vector<std::u16string> splitNames(const std::u16string& text)
{
    // The text A,"B;C";;D gives A, B;C and D: quotes are dropped and empty names skipped. After a
    // quote that is not closed, the rest of the text is one name.
    std::vector<std::u16string> names;
    std::u16string current;
    bool quoted = false;
    for (char16_t unit : text) {
        if (unit == u'"') {
            quoted = !quoted;
        } else if (!quoted && (unit == u',' || unit == u';')) {
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else {
            current += unit;
        }
    }
    if (!current.empty())
        names.push_back(current);
    return names;
}

} // namespace

// Adds to modules one record for each application key that has a text value called valueName, with
// the names listed in it. An application found in several places is added for each of them. False
// is returned only for a null valueName; finding nothing is still true.
bool korxReadRegisteredSpecialModules(const char16_t* valueName, std::vector<KODB_SPECIAL_MODULE_INFO>& modules,
                                      bool includeLibraryKey)
{
    if (!valueName)
        return false;
    std::vector<std::pair<std::u16string, bool>> paths;
    // Without a host the product path would lack its product part, so it is left out.
    if (kodbHostApplicationServices())
        paths.emplace_back(kodb::productApplicationsPath(), false);
    if (includeLibraryKey)
        paths.emplace_back(kodb::libraryApplicationsPath(), true);
    for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
        for (const auto& [path, fromLibrary] : paths) {
            SettingsKey applications;
            std::vector<std::u16string> subKeys;
            if (SettingsKey::open(root, path, applications) != SystemError::success ||
                applications.subKeyNames(subKeys) != SystemError::success)
                continue;
            for (const std::u16string& name : subKeys) {
                SettingsKey key;
                SettingValue listed, loader;
                // Keys without the value, with one of another type or with a text above 2048 units
                // are passed over, and the scan goes on.
                if (SettingsKey::open(root, path + u"/" + name, key) != SystemError::success ||
                    key.read(valueName, listed) != SystemError::success || listed.type != SettingType::text ||
                    listed.text.size() > 2048)
                    continue;
                std::vector<std::u16string> names = splitNames(listed.text);
                // A list such as ",;" holds no name, and a key without a loader names no module;
                // neither gives a record.
                if (names.empty() || key.read(u"LOADER", loader) != SystemError::success || loader.text.empty())
                    continue;
                modules.push_back(KODB_SPECIAL_MODULE_INFO{loader.text, std::move(names), false, fromLibrary});
            }
        }
    }
    return true;
}
