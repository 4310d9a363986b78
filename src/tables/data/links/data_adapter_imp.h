#pragma once

#include <kodb/runtime/modules/rx_app_registry.h>
#include <kodb/tables/data/data_adapter.h>

#include <map>
#include <string>
#include <vector>

/// The state of the adapter manager: the providers in registration order, the adapters found by id with the
/// provider that gave each, and the modules that the settings declare for data adapters, read once.
class KoDbImpDataAdapterManager
{
public:
    explicit KoDbImpDataAdapterManager(KoDbDataAdapterManager* owner) : owner(owner) {}

    struct Found
    {
        KoDbDataAdapter* adapter = nullptr;
        KoDbDataAdapterProvider* provider = nullptr;
    };

    Tarn::ErrorStatus lookup(const char16_t* adapterId, KoDbDataAdapter*& adapter);
    /// Asks the providers from `first` on and remembers the first adapter that one gives.
    KoDbDataAdapter* askProviders(std::size_t first, const std::u16string& id);
    void readModuleList();
    /// Loads the module of a record unless the dynamic linker has it already; true when it is loaded.
    bool loadModule(KODB_SPECIAL_MODULE_INFO& record);

    KoDbDataAdapterManager* owner;
    std::vector<KoDbDataAdapterProvider*> providers;
    /// Keyed with case: two ids that differ only in case are two entries.
    std::map<std::u16string, Found> cache;
    std::vector<KODB_SPECIAL_MODULE_INFO> modules;
    bool moduleListRead = false;
};

namespace kodb::datalink {

/// The adapter manager lives from the start of the library to its end, after the extension modules went: a module
/// that unregisters its providers as it unloads still finds the manager.
void createDataAdapterManager();
void destroyDataAdapterManager();

} // namespace kodb::datalink
