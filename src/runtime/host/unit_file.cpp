#include "runtime/host/find_file.h"

#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include <mutex>

#include <string>

// The unit definition file is named after the first nine characters of the program's name and found by the host.
bool kodb::findUnitDefinitionFile(std::u16string& path)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !host->program())
        return false;
    const std::u16string name = std::u16string(host->program()).substr(0, 9) + u".unt";
    char16_t found[1024] = {};
    if (kodb::findHostFile(*host, found, 1024, name.c_str()) != Tarn::eOk || !found[0])
        return false;
    path = found;
    return true;
}

namespace {

struct Hooks
{
    TarnInternalServices::UnitConversionBegin begin = nullptr;
    TarnInternalServices::UnitConversionEnd end = nullptr;
};

// The host is asked for its hooks once per process, by the first conversion that finds its internal services.
// Thread rule: filled once under the once flag; any thread reads them after.
const Hooks& conversionHooks()
{
    static std::once_flag asked;
    static Hooks hooks;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (internal)
        std::call_once(asked, [&] {
            hooks.begin = internal->unitConversionBeginHook();
            hooks.end = internal->unitConversionEndHook();
        });
    return hooks;
}

} // namespace

kodb::UnitConversionHooks::UnitConversionHooks()
{
    if (const auto begin = conversionHooks().begin) {
        TarnInternalServices::UnitConversionState state{};
        std::int32_t scratch = 0;
        begin(1, mWork, &state, &scratch);
    }
}

kodb::UnitConversionHooks::~UnitConversionHooks()
{
    if (const auto end = conversionHooks().end)
        end(mWork);
}
