#include "runtime/modules/imp_dynamic_linker.h"

#include "foundation/strings/text_copy.h"
#include "runtime/classes/imp_class.h"
#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"
#include "runtime/modules/messages.h"

#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>
#include <kodb/platform/text/characters.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/runtime/modules/rx_module.h>
#include <kodb/runtime/modules/rx_procedural.h>

#include <algorithm>
#include <memory>

KORX_NO_CONS_DEFINE_MEMBERS(KoRxDLinkerReactor, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxDynamicLinker, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoRxImpDynamicLinker, KoRxDynamicLinker)

// Thread rule: that of rx_dynamic_linker.h.
bool bCatchSendAppExceptions = false;
bool gbKoRxShuttingDown = false;

void KoRxDLinkerReactor::rxAppWillBeLoaded(const char16_t*) {}
void KoRxDLinkerReactor::rxAppLoaded(const char16_t*) {}
void KoRxDLinkerReactor::rxAppLoadAborted(const char16_t*) {}
void KoRxDLinkerReactor::rxAppWillBeUnloaded(const char16_t*) {}
void KoRxDLinkerReactor::rxAppUnloaded(const char16_t*) {}
void KoRxDLinkerReactor::rxAppUnloadAborted(const char16_t*) {}

namespace {

KoRxDictionary* serviceDictionary()
{
    KoRxDictionary* registry = korxSysRegistry();
    return registry ? KoRxDictionary::cast(registry->getAt(u"ServiceDictionary")) : nullptr;
}

KoRxGenHand* providerOf(const KoRxObject* entry)
{
    const KoRxService* service = KoRxService::cast(entry);
    return service ? KoRxGenHand::cast(service->getSysInfo()) : nullptr;
}

} // namespace

KoRxImpDynamicLinker::KoRxImpDynamicLinker()
    : mCurrentModule(GetCurrentHandle()), mModules(std::make_unique<KoRxImpDictionary>(0, false, true, false))
{}

KoRxImpDynamicLinker::~KoRxImpDynamicLinker() = default;

KoRxImpDynamicLinker* KoRxImpDynamicLinker::current()
{
    KoRxDictionary* registry = korxSysRegistry();
    return registry ? KoRxImpDynamicLinker::cast(registry->getAt(u"DynamicLinker")) : nullptr;
}

std::u16string KoRxImpDynamicLinker::moduleKey(const char16_t* name, bool* addedExtension)
{
    if (addedExtension)
        *addedExtension = false;
    if (!name || !*name)
        return {};
    std::u16string key(kodb::platform::fileNamePart(name));
    if (key.find(u'.') == std::u16string::npos) {
        key += u".krx";
        if (addedExtension)
            *addedExtension = true;
    }
    for (char16_t& unit : key)
        unit = kodb::text::toLower(unit);
    return key;
}

KoRxGenHand* KoRxImpDynamicLinker::recordByKey(const std::u16string& key) const
{
    return key.empty() ? nullptr : KoRxGenHand::cast(mModules->getAt(key.c_str()));
}

KoRxGenHand* KoRxImpDynamicLinker::moduleHandlePtr(const char16_t* name) const
{
    return recordByKey(moduleKey(name));
}

KoRxGenHand* KoRxImpDynamicLinker::recordById(const void* appId) const
{
    if (!appId)
        return nullptr;
    for (std::uint32_t id = 1; id <= mModules->highestId(); ++id)
        if (mModules->getAt(id) == appId)
            return static_cast<KoRxGenHand*>(mModules->getAt(id));
    return nullptr;
}

bool KoRxImpDynamicLinker::lockApplication(const void* appId)
{
    KoRxGenHand* record = recordById(appId);
    if (record)
        record->setLocked(true);
    return record != nullptr;
}

bool KoRxImpDynamicLinker::unlockApplication(const void* appId)
{
    KoRxGenHand* record = recordById(appId);
    if (record)
        record->setLocked(false);
    return record != nullptr;
}

bool KoRxImpDynamicLinker::registerAppMDIAware(const void* appId)
{
    KoRxGenHand* record = recordById(appId);
    if (record)
        record->setMDIAware(true);
    return record != nullptr;
}

bool KoRxImpDynamicLinker::registerAppNotMDIAware(const void* appId)
{
    KoRxGenHand* record = recordById(appId);
    if (record)
        record->setMDIAware(false);
    return record != nullptr;
}

bool KoRxImpDynamicLinker::isApplicationLocked(const char16_t* name) const
{
    std::u16string local;
    if (!convertName(name, local))
        return false;
    const KoRxGenHand* record = moduleHandlePtr(local.c_str());
    return !record || record->isLocked();
}

bool KoRxImpDynamicLinker::isAppMDIAware(const char16_t* name) const
{
    const KoRxGenHand* record = moduleHandlePtr(name);
    return !record || record->isMDIAware();
}

bool KoRxImpDynamicLinker::isAppBusy(const char16_t* name) const
{
    const KoRxGenHand* record = moduleHandlePtr(name);
    return record && record->isBusy();
}

void KoRxImpDynamicLinker::setAppBusy(const char16_t* name, bool busy)
{
    if (KoRxGenHand* record = moduleHandlePtr(name))
        record->setAppBusy(busy);
}

const char16_t* KoRxImpDynamicLinker::ProductKey() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->getRegistryProductRootKey() : nullptr;
}

std::uint32_t KoRxImpDynamicLinker::ProductLcid() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->getRegistryProductLCID() : 0;
}

KoRxDictionaryIterator* KoRxImpDynamicLinker::loadedModulesIterator() const
{
    return mModules->newIterator(KoRx::kDictSorted);
}

std::uint32_t KoRxDynamicLinker::numberOfAppsLoaded() const
{
    const KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::cast(this);
    return linker ? linker->moduleCount() : 0;
}

std::uint32_t KoRxImpDynamicLinker::moduleCount() const
{
    return mModules->numEntries();
}

KoRxService* KoRxImpDynamicLinker::registerService(const char16_t* serviceName, KoRxService* service)
{
    KoRxDictionary* services = serviceDictionary();
    if (!services || !service)
        return nullptr;
    auto* record = new KoRxGenHand;
    record->setVal(mCurrentModule);
    delete service->getSysInfo();
    service->setSysInfo(record);
    KoRxObject* replaced = services->setAt(serviceName, service);
    KoRxService* previous = KoRxService::cast(replaced);
    if (previous)
        kodb::hostFatalError({kodb::formatMessage(kodb::msg::serviceTwice, serviceName ? serviceName : u"")});
    return previous;
}

void* KoRxImpDynamicLinker::getSymbolAddress(const char16_t* serviceName, const char* symbol) const
{
    KoRxDictionary* services = serviceDictionary();
    const KoRxGenHand* provider = services ? providerOf(services->getAt(serviceName)) : nullptr;
    if (!provider || !symbol)
        return nullptr;
    // The provider is named by its handle; the loaded module of that handle holds the symbol.
    kodb::platform::Module* module = provider->module();
    if (const KoRxGenHand* loaded = module ? nullptr : loadedRecordOf(*provider))
        module = loaded->module();
    void* address = module ? module->entry(symbol) : nullptr;
    if (!address) {
        const std::u16string wide(symbol, symbol + std::char_traits<char>::length(symbol));
        kodb::printMessage(kodb::msg::symbolMissing, wide.c_str(), ErrorString());
    }
    return address;
}

void* KoRxImpDynamicLinker::getSymbolAddress(const char16_t* serviceName, const char16_t* symbol) const
{
    if (!symbol)
        return nullptr;
    std::string narrow;
    for (const char16_t* unit = symbol; *unit; ++unit)
        narrow += static_cast<char>(*unit < 0x80 ? *unit : u'?');
    return getSymbolAddress(serviceName, narrow.c_str());
}

KoRxGenHand* KoRxImpDynamicLinker::loadedRecordOf(const KoRxGenHand& provider) const
{
    for (std::uint32_t id = 1; id <= mModules->highestId(); ++id)
        if (KoRxGenHand* loaded = KoRxGenHand::cast(mModules->getAt(id)); loaded && *loaded == provider)
            return loaded;
    return nullptr;
}

void KoRxImpDynamicLinker::addReactor(KoRxDLinkerReactor* reactor)
{
    const std::lock_guard hold(mReactorsLock);
    if (reactor)
        mReactors.push_back(reactor);
}

void KoRxImpDynamicLinker::addDbAppMonitor(KoRxDLinkerReactor* monitor)
{
    if (!monitor)
        return;
    const std::lock_guard hold(mReactorsLock);
    mReactors.insert(mReactors.begin(), monitor);
    ++mMonitorCount;
    for (Walk* walk = mWalks; walk; walk = walk->previous)
        ++walk->position;
}

void KoRxImpDynamicLinker::removeReactor(KoRxDLinkerReactor* reactor)
{
    const std::lock_guard hold(mReactorsLock);
    auto found = std::find(mReactors.begin(), mReactors.end(), reactor);
    if (found == mReactors.end())
        return;
    const auto index = static_cast<std::int32_t>(found - mReactors.begin());
    for (Walk* walk = mWalks; walk; walk = walk->previous)
        if (walk->position > index)
            --walk->position;
    mReactors.erase(found);
}

void KoRxImpDynamicLinker::removeDbAppMonitor(KoRxDLinkerReactor* monitor)
{
    const std::lock_guard hold(mReactorsLock);
    if (std::find(mReactors.begin(), mReactors.end(), monitor) == mReactors.end())
        return;
    if (mMonitorCount > 0)
        --mMonitorCount;
    removeReactor(monitor);
}

// A walk keeps its place in the list while reactors come and go during the notifications it delivers.
void KoRxImpDynamicLinker::notify(Receivers receivers, Notification notification, const char16_t* moduleName,
                                  bool catchAll)
{
    const std::lock_guard hold(mReactorsLock);
    Walk walk{receivers == Receivers::ordinary ? static_cast<std::int32_t>(mMonitorCount) : 0, mWalks};
    mWalks = &walk;
    for (;;) {
        const auto end = receivers == Receivers::monitors ? static_cast<std::int32_t>(mMonitorCount)
                                                          : static_cast<std::int32_t>(mReactors.size());
        if (walk.position >= end)
            break;
        KoRxDLinkerReactor* reactor = mReactors[walk.position++];
        if (!catchAll) {
            (reactor->*notification)(moduleName);
            continue;
        }
        try {
            (reactor->*notification)(moduleName);
        } catch (...) {
            // A reactor's failure must not stop the unload.
        }
    }
    mWalks = walk.previous;
}

void KoRxImpDynamicLinker::announceLoaded(const char16_t* fileName)
{
    const kodb::RuntimeState& state = kodb::runtimeState();
    if (state.loadDepth != 1) {
        mDeferredLoaded.emplace_back(fileName ? fileName : u"");
        return;
    }
    notify(Receivers::monitors, &KoRxDLinkerReactor::rxAppLoaded, fileName);
    flushLoadNotices(true);
    notify(Receivers::ordinary, &KoRxDLinkerReactor::rxAppLoaded, fileName);
}

void KoRxImpDynamicLinker::leaveLoad()
{
    kodb::RuntimeState& state = kodb::runtimeState();
    if (--state.loadDepth > 0)
        return;
    state.loadDepth = 0;
    state.newClasses.clear();
    flushLoadNotices(false);
}

// Names that arrive while the notices go out are announced too.
void KoRxImpDynamicLinker::flushLoadNotices(bool ordinaryOnly)
{
    for (std::size_t i = 0; i < mDeferredLoaded.size(); ++i) {
        const std::u16string name = mDeferredLoaded[i];
        notify(ordinaryOnly ? Receivers::ordinary : Receivers::all, &KoRxDLinkerReactor::rxAppLoaded, name.c_str());
    }
    mDeferredLoaded.clear();
}

bool KoRxImpDynamicLinker::sendAppMessage(const char16_t* name, KoRx::AppMsgCode code, void* data, KoRxGenHand* record)
{
    if (!record)
        record = moduleHandlePtr(name);
    if (!record)
        return false;
    mCurrentModule = record->getVal();
    kodb::platform::Module* module = record->module();
    if (!module) {
        kodb::hostFatalError({kodb::formatMessage(kodb::msg::moduleWithoutHandle, name ? name : u"")});
        return false;
    }
    auto entry = reinterpret_cast<KoRxEntryPoint>(module->entry(KORX_ENTRY_POINT));
    if (!entry) {
        kodb::printMessage(kodb::msg::symbolMissing, u"" KORX_ENTRY_POINT, ErrorString());
        kodb::hostFatalError(
            {kodb::formatMessage(kodb::msg::moduleEntryPointGone, name ? name : u"", u"" KORX_ENTRY_POINT)});
        return false;
    }
    if (code == KoRx::kInitialise) {
        record->setfileName(name);
        record->getAppInfoPtr()->record = record;
        mInitStack.push_back(record);
        data = record;
    }
    // The host's application table follows the module that is spoken to, for as long as it is spoken to.
    korxTarnHookData* hooks = korxHooks();
    RxKDSAppTableEntryType* previous = hooks ? korx_SetGApp(record->getAppInfoPtr()) : nullptr;
    if (hooks && code == KoRx::kLoadDrawing)
        korx_relGApp();
    KoRx::AppRetCode result = KoRx::kAnswerFailed;
    if (bCatchSendAppExceptions) {
        try {
            result = entry(code, data);
        } catch (...) {
            result = KoRx::kAnswerFailed;
        }
    } else {
        result = entry(code, data);
    }
    if (hooks)
        (void)korx_SetGApp(previous);
    if (code == KoRx::kLoadDrawing)
        mFlags |= 0x1;
    if (code == KoRx::kInitialise) {
        mInitStack.pop_back();
        mCurrentModule = mInitStack.empty() ? GetCurrentHandle() : mInitStack.back()->getVal();
        if (result == KoRx::kAnswerUnloadAgain)
            mFlags |= 0x4;
    } else {
        mCurrentModule = mInitStack.empty() ? GetCurrentHandle() : mInitStack.back()->getVal();
    }
    return result == KoRx::kAnswerOk;
}

void KoRxImpDynamicLinker::sendAllAppsMessage(KoRx::AppMsgCode code, const std::vector<std::u16string>* exclusions)
{
    KoRxGenHand* last = recordByKey(u"qz.krx");
    std::vector<std::u16string> keys;
    std::unique_ptr<KoRxDictionaryIterator> walk(mModules->newIterator(KoRx::kDictCollated));
    for (; !walk->done(); walk->next()) {
        const std::u16string key = walk->key();
        if (walk->object() == last)
            continue;
        if (exclusions && std::find(exclusions->begin(), exclusions->end(), key) != exclusions->end())
            continue;
        keys.push_back(key);
    }
    walk.reset();
    if (code == KoRx::kUnloadDrawing)
        std::reverse(keys.begin(), keys.end());
    for (const std::u16string& key : keys)
        (void)sendAppMessage(key.c_str(), code, nullptr, nullptr);
    if (code != KoRx::kLoadDrawing && (last = recordByKey(u"qz.krx")) != nullptr)
        (void)sendAppMessage(u"qz.krx", code, nullptr, last);
}

// Dynamic-linker functions of the procedural interface.

KoRxDynamicLinker* korxDynamicLinker()
{
    return KoRxImpDynamicLinker::current();
}

bool korxLoadModule(const char16_t* name, bool print, bool asCmd)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->loadModule(name, print, asCmd);
}

bool korxUnloadModule(const char16_t* name, bool asCmd)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->unloadModule(name, asCmd);
}

bool korxLoadApp(const char16_t* appName, bool asCmd)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->loadApp(appName, 8, false, asCmd);
}

bool korxUnloadApp(const char16_t* appName, bool asCmd)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->unloadApp(appName, asCmd);
}

bool korxLockApplication(const void* appId)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->lockApplication(appId);
}

bool korxUnlockApplication(const void* appId)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->unlockApplication(appId);
}

bool korxApplicationIsLocked(const char16_t* name)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->isApplicationLocked(name);
}

bool korxRegisterAppMDIAware(const void* appId)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->registerAppMDIAware(appId);
}

bool korxRegisterAppNotMDIAware(const void* appId)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->registerAppNotMDIAware(appId);
}

bool korxIsAppMDIAware(const char16_t* name)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->isAppMDIAware(name);
}

KoRxService* korxRegisterService(const char16_t* serviceName)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    if (!linker)
        return nullptr;
    auto* service = new KoRxService;
    (void)linker->registerService(serviceName, service);
    return service;
}

void* korxGetServiceSymbolAddr(const char16_t* serviceName, const char16_t* symbol)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker ? linker->getSymbolAddress(serviceName, symbol) : nullptr;
}

const char16_t* korxProductKey()
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker ? linker->ProductKey() : nullptr;
}

std::uint32_t korxProductLCID()
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker ? linker->ProductLcid() : 0;
}

bool SendAppMessage(const char16_t* name, KoRx::AppMsgCode code, void* data)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    return linker && linker->sendAppMessage(name, code, data, nullptr);
}

bool korxAppIsLoaded(const char16_t* name)
{
    KoRxDynamicLinker* linker = korxDynamicLinker();
    if (!linker || !name)
        return false;
    std::unique_ptr<KoRxDictionaryIterator> walk(linker->loadedModulesIterator());
    for (; !walk->done(); walk->next())
        if (kodb::compareKeys(walk->key(), name) == 0)
            return true;
    return false;
}

KoArray<char16_t*>* korxLoadedApps()
{
    auto* names = new KoArray<char16_t*>(0, 8);
    KoRxDynamicLinker* linker = korxDynamicLinker();
    if (!linker)
        return names;
    std::unique_ptr<KoRxDictionaryIterator> walk(linker->loadedModulesIterator());
    for (; !walk->done(); walk->next()) {
        const std::u16string key = walk->key();
        names->append(kodb::newTextCopy(key));
    }
    return names;
}

void* kodb::loadedModuleEntry(const char16_t* moduleName, const char* entry)
{
    KoRxImpDynamicLinker* linker = KoRxImpDynamicLinker::current();
    KoRxGenHand* handle = linker ? linker->moduleHandlePtr(moduleName) : nullptr;
    kodb::platform::Module* module = handle ? handle->module() : nullptr;
    return module && module->isLoaded() ? module->entry(entry) : nullptr;
}
