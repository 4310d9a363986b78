// Data adapters, their providers and the one manager that finds the adapter of an id, loading the module that
// declares it when no registered provider knows it.

#include "tables/data/links/data_adapter_imp.h"

#include "runtime/modules/special_modules.h"

#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <algorithm>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbDataAdapter, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDataAdapterProvider, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoDbDataAdapterManager, KoRxObject)

KoDbDataAdapter::KoDbDataAdapter() = default;
KoDbDataAdapter::~KoDbDataAdapter() = default;

Tarn::ErrorStatus KoDbDataAdapter::getSourceFiles(KoDbDataLink*, KoDb::DataLinkGetSourceContext, KoArray<KoString>&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDataAdapter::repathSourceFiles(KoDbDataLink*, const char16_t*, KoDb::PathOption)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbDataAdapter::sourceFileModified(KoDbDataLink*, const char16_t*, UpdateAction& action)
{
    action = kUpdateActionDefault;
    return Tarn::eOk;
}

KoDbDataAdapterProvider::KoDbDataAdapterProvider() = default;
KoDbDataAdapterProvider::~KoDbDataAdapterProvider() = default;

// ---------------------------------------------------------------------------------------------------------------
// The manager.

KoDbDataAdapter* KoDbImpDataAdapterManager::askProviders(std::size_t first, const std::u16string& id)
{
    for (std::size_t i = first; i < providers.size(); ++i) {
        KoDbDataAdapterProvider* provider = providers[i];
        if (KoDbDataAdapter* adapter = provider->dataAdapter(id.c_str())) {
            cache[id] = {adapter, provider};
            return adapter;
        }
    }
    return nullptr;
}

void KoDbImpDataAdapterManager::readModuleList()
{
    if (moduleListRead)
        return;
    moduleListRead = true;
    (void)korxReadRegisteredSpecialModules(u"DATAADAPTERS", modules, false);
}

bool KoDbImpDataAdapterManager::loadModule(KODB_SPECIAL_MODULE_INFO& record)
{
    const std::u16string file = kodb::specialModuleFileName(record.loaderPath);
    if (!file.empty() && korxAppIsLoaded(file.c_str())) {
        record.loaded = true;
        return true;
    }
    if (!korxLoadModule(record.loaderPath.c_str(), true, true))
        return false;
    record.loaded = true;
    return true;
}

Tarn::ErrorStatus KoDbImpDataAdapterManager::lookup(const char16_t* adapterId, KoDbDataAdapter*& adapter)
{
    adapter = nullptr;
    if (!adapterId || !*adapterId)
        return Tarn::eInvalidInput;
    const std::u16string id = adapterId;
    if (const auto found = cache.find(id); found != cache.end()) {
        adapter = found->second.adapter;
        return Tarn::eOk;
    }
    if ((adapter = askProviders(0, id)))
        return Tarn::eOk;
    readModuleList();
    std::vector<KODB_SPECIAL_MODULE_INFO*> registry;
    for (KODB_SPECIAL_MODULE_INFO& record : modules)
        registry.push_back(&record);
    KODB_SPECIAL_MODULE_INFO* record = findDataAdapterModule(registry, adapterId);
    if (!record)
        return Tarn::eDataLinkAdapterNotFound;
    const std::size_t known = providers.size();
    if (!loadModule(*record))
        return Tarn::eLoadFailed;
    // Providers that were there before the load were asked already; only the module's own can know the id.
    if (providers.size() <= known)
        return Tarn::eDataLinkAdapterNotFound;
    adapter = askProviders(known, id);
    return adapter ? Tarn::eOk : Tarn::eDataLinkAdapterNotFound;
}

KoDbDataAdapterManager::KoDbDataAdapterManager() : mImp(new KoDbImpDataAdapterManager(this)) {}

KoDbDataAdapterManager::KoDbDataAdapterManager(KoDbImpDataAdapterManager* imp) : mImp(imp) {}

KoDbDataAdapterManager::~KoDbDataAdapterManager()
{
    delete mImp;
}

Tarn::ErrorStatus KoDbDataAdapterManager::registerAdapterProvider(KoDbDataAdapterProvider* provider)
{
    if (!mImp || !provider)
        return Tarn::eInvalidInput;
    std::vector<KoDbDataAdapterProvider*>& providers = mImp->providers;
    if (std::find(providers.begin(), providers.end(), provider) == providers.end())
        providers.push_back(provider);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDataAdapterManager::unregisterAdapterProvider(KoDbDataAdapterProvider* provider)
{
    if (!mImp || !provider)
        return Tarn::eInvalidInput;
    std::vector<KoDbDataAdapterProvider*>& providers = mImp->providers;
    const auto it = std::find(providers.begin(), providers.end(), provider);
    if (it == providers.end())
        return Tarn::eKeyNotFound;
    providers.erase(it);
    std::erase_if(mImp->cache, [provider](const auto& entry) { return entry.second.provider == provider; });
    return Tarn::eOk;
}

std::int32_t KoDbDataAdapterManager::adapterProviderCount() const
{
    return mImp ? static_cast<std::int32_t>(mImp->providers.size()) : 0;
}

KoDbDataAdapterProvider* KoDbDataAdapterManager::getAdapterProvider(std::int32_t index) const
{
    if (!mImp || index < 0 || static_cast<std::size_t>(index) >= mImp->providers.size())
        return nullptr;
    return mImp->providers[static_cast<std::size_t>(index)];
}

Tarn::ErrorStatus KoDbDataAdapterManager::getDataAdapter(const char16_t* adapterId, KoDbDataAdapter*& adapter)
{
    adapter = nullptr;
    return mImp ? mImp->lookup(adapterId, adapter) : Tarn::eInvalidInput;
}

namespace {

// Thread rule: made on first use or when the library starts and deleted when it ends, after the extension
// modules went; the manager takes no lock, so adapters are looked up on the thread that works on the databases.
KoDbDataAdapterManager* gAdapterManager = nullptr;

} // namespace

void kodb::datalink::createDataAdapterManager()
{
    if (!gAdapterManager)
        gAdapterManager = new KoDbDataAdapterManager;
}

void kodb::datalink::destroyDataAdapterManager()
{
    delete gAdapterManager;
    gAdapterManager = nullptr;
}

KoDbDataAdapterManager* kodbGetDataAdapterManager()
{
    // Asked before the library finished starting, or after it ended, the manager is made at once.
    kodb::datalink::createDataAdapterManager();
    return gAdapterManager;
}
