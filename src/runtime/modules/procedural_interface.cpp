// The functions through which extension modules reach the class system, the dynamic linker and the library's
// settings paths without classes.

#include "runtime/host/fatal.h"
#include "runtime/modules/app_info.h"
#include "runtime/modules/imp_dynamic_linker.h"

#include <kodb/platform/settings/settings.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <cstdlib>
#include <cstring>

const char16_t* const SLASH = u"\\";

namespace {

// Thread rule for this file: the hooks, the keys and the paths are the module loader's, which runs on one thread
// at a time; each is set once the host can give what it is made of, and read by any thread after.
korxTarnHookData* gHooks = nullptr;

} // namespace

const char16_t* korxPlexibaseRegistryKey()
{
    // Made once the host can give its minor release, and kept from then on.
    static std::u16string key;
    static bool fixed = false;
    if (!fixed) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        key = u"SOFTWARE\\Corvanex\\Plexibase\\R17." + kodb::decimalText(host ? host->releaseMinorVersion() : 0);
        fixed = host != nullptr;
    }
    return key.c_str();
}

const char16_t* tarnRedirectRegPath()
{
    static std::u16string path;
    if (path.empty()) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const char16_t* product = host ? host->getRegistryProductRootKey() : nullptr;
        path = std::u16string(product ? product : u"") + u"\\RedirectedAppnames";
    }
    return path.c_str();
}

const char16_t* objectRedirectPbxRegPath()
{
    static const std::u16string path = std::u16string(korxPlexibaseRegistryKey()) + u"\\RedirectedAppnames";
    return path.c_str();
}

bool korxGetRedirectedAppName(const char16_t* appName, const char16_t* valueName, char16_t*& redirected)
{
    using namespace kodb::platform;
    std::free(redirected);
    redirected = nullptr;
    if (!appName || !kodb::isApplicationKeyName(appName))
        return false;
    for (const char16_t* path : {tarnRedirectRegPath(), objectRedirectPbxRegPath()}) {
        for (SettingsRoot root : {SettingsRoot::currentUser, SettingsRoot::localMachine}) {
            SettingsKey key;
            SettingValue value;
            if (SettingsKey::open(root, std::u16string(path) + u"\\" + appName, key) != SystemError::success ||
                key.read(valueName ? valueName : u"", value) != SystemError::success || value.type != SettingType::text)
                continue;
            // On the runtime heap, so that the caller can release it with koutDelBuffer.
            const std::size_t bytes = (value.text.size() + 1) * sizeof(char16_t);
            redirected = static_cast<char16_t*>(std::malloc(bytes));
            if (!redirected)
                return false;
            std::memcpy(redirected, value.text.c_str(), bytes);
            return true;
        }
    }
    return false;
}

korxTarnHookData::~korxTarnHookData() = default;

void initializeKoRx(korxTarnHookData* hooks)
{
    gHooks = hooks;
}

korxTarnHookData* korxHooks()
{
    return gHooks;
}

RxKDSAppTableEntryType* korx_SetGApp(RxKDSAppTableEntryType* entry)
{
    return gHooks ? gHooks->setGApp(entry) : nullptr;
}

RxKDSAppTableEntryType* korx_GetGApp()
{
    return gHooks ? gHooks->getGApp() : nullptr;
}

void korx_relGApp()
{
    if (gHooks)
        gHooks->relGApp();
}

void korx_releaseCmdObjects(KoRxGenHand* record)
{
    if (gHooks)
        gHooks->releaseCmdObjects(record);
}

void korx_clearRxCommand()
{
    if (gHooks)
        gHooks->clearRxCommand();
}

void korx_initRXKDSApp(const char16_t* name)
{
    if (gHooks)
        gHooks->initRXKDSApp(name);
}

KoRxDynamicLinker* newKoRxDynamicLinker()
{
    return new KoRxImpDynamicLinker;
}

KoRxGenHand* newKoRxGenHand()
{
    return new KoRxGenHand;
}
