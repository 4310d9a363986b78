// The registries of modules that serve a purpose of their own: data adapters and field evaluators, each found by
// one of the names it lists.

#include "runtime/modules/special_modules.h"

#include <kodb/platform/text/collation.h>
#include <kodb/runtime/modules/rx_app_registry.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <string>

namespace {

// Paths are limited to this many units, as the settings that hold them are.
constexpr std::size_t kMaxPath = 260;

// A module marked loaded may have been unloaded since; the dynamic linker knows.
void refreshLoadedMark(KODB_SPECIAL_MODULE_INFO& entry)
{
    if (!entry.loaded)
        return;
    const std::u16string file = kodb::specialModuleFileName(entry.loaderPath);
    if (!file.empty())
        entry.loaded = korxAppIsLoaded(file.c_str());
}

KODB_SPECIAL_MODULE_INFO* findByName(std::span<KODB_SPECIAL_MODULE_INFO* const> registry, const char16_t* name)
{
    if (!name)
        return nullptr;
    for (KODB_SPECIAL_MODULE_INFO* entry : registry) {
        if (!entry)
            continue;
        refreshLoadedMark(*entry);
        for (const std::u16string& listed : entry->names)
            if (kodb::text::collate(listed.c_str(), name, kodb::text::Collation::IgnoreCase) == 0)
                return entry;
    }
    return nullptr;
}

} // namespace

std::u16string kodb::specialModuleFileName(const std::u16string& loaderPath)
{
    const std::size_t slash = loaderPath.find_last_of(u"/\\:");
    std::u16string name = slash == std::u16string::npos ? loaderPath : loaderPath.substr(slash + 1);
    if (name.size() > kMaxPath)
        name.resize(kMaxPath);
    return name;
}

KODB_SPECIAL_MODULE_INFO* findDataAdapterModule(std::span<KODB_SPECIAL_MODULE_INFO* const> registry,
                                                const char16_t* name)
{
    return findByName(registry, name);
}

KODB_SPECIAL_MODULE_INFO* findFieldEvaluatorModule(std::span<KODB_SPECIAL_MODULE_INFO* const> registry,
                                                   const char16_t* name, std::int32_t index)
{
    if (name)
        return findByName(registry, name);
    if (index < 0 || static_cast<std::size_t>(index) >= registry.size())
        return nullptr;
    KODB_SPECIAL_MODULE_INFO* entry = registry[static_cast<std::size_t>(index)];
    if (entry)
        refreshLoadedMark(*entry);
    return entry;
}
