#pragma once

#include <kodb/fields/objects/field_engine.h>
#include <kodb/runtime/modules/rx_app_registry.h>

#include <cstdint>
#include <vector>

/// The state of the field engine.
class KoFdImpFieldEngine
{
public:
    explicit KoFdImpFieldEngine(KoFdFieldEngine* owner) : owner(owner) {}

    KoFdFieldEvaluator* lookup(const char16_t* evaluatorId, KoDbField* field, const char16_t** foundId);
    /// Asks the loaders from `first` on; the first evaluator that one gives.
    KoFdFieldEvaluator* askLoaders(std::size_t first, const char16_t* evaluatorId, KoDbField* field,
                                   const char16_t** foundId);
    /// Loads the module of a record (see the engine); true when it is loaded.
    bool loadModule(KODB_SPECIAL_MODULE_INFO& record);
    void readModuleList();

    KoFdFieldEngine* owner;
    bool moduleListRead = false;
    std::vector<KODB_SPECIAL_MODULE_INFO> modules;
    std::vector<KoFdFieldEvaluatorLoader*> loaders;
    std::int32_t evaluationOption = 63;
    std::vector<KoFdFieldReactor*> reactors;
    bool evaluating = false;
    std::int32_t evaluationContext = 0;
    KoDbDatabase* evaluationDatabase = nullptr;
};

namespace kodb::fields {

/// The one field engine lives from the loading of the library to its unloading, after the extension modules went:
/// a module that unregisters its loaders and reactors as it unloads still finds the engine.
void createFieldEngine();
void destroyFieldEngine();

} // namespace kodb::fields
