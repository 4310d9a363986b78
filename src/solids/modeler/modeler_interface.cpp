// The check that the loaded modeler offers the entries of its interface, each found by its number and by its name.

#include <kodb/runtime/modules/demand_loader.h>
#include <kodb/solids/modeler/modeler_interface.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/modeler_interface_check.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

struct EntryName
{
    std::int32_t number;
    const char* name;
};

// The names under which the library finds the modeler's entries by their numbers.
constexpr EntryName kEntryNames[] = {
#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) {number, #name},
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) {number, #name},
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) {number, #name},
#define KODB_MODELER_LOADER_ENTRY(number, name) {number, #name},
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE
#undef KODB_MODELER_LOADER_ENTRY
};

// The interface's entries with the names that the modeler exports them under as well, in the order of the names.
constexpr EntryName kInterface[] = {
#define KODB_MODELER_ENTRY_NAME(number, name) {number, #name},
#include "entities/modeler_base/modeler_entry_names.inc"
#undef KODB_MODELER_ENTRY_NAME
};
static_assert(std::size(kInterface) == kModelerInterfaceEntries);

const char* nameOf(std::int32_t number)
{
    for (const EntryName& entry : kEntryNames)
        if (entry.number == number)
            return entry.name;
    return nullptr;
}

} // namespace

std::vector<std::int32_t> missingModelerInterfaceEntries(DllDemandLoader& loader)
{
    std::vector<std::int32_t> missing;
    missing.reserve(std::size(kInterface));
    // Every lookup by number is checked against the one by name; the loader's mode is put back as it was. An entry
    // that the library calls by no name of its own is looked up by its name in the table alone.
    const bool before = loader.setCheckMode(true);
    for (const EntryName& entry : kInterface) {
        const char* own = nameOf(entry.number);
        if (!loader.getCheckedEntry(entry.number, own ? own : entry.name, entry.name))
            missing.push_back(entry.number);
    }
    (void)loader.setCheckMode(before);
    return missing;
}

bool kodbValidateModelerInterface()
{
    return missingModelerInterfaceEntries(kodb::modelerLoader()).empty();
}

bool kodbModelerAreBodiesIdentical(BODY* first, BODY* second, bool withNames)
{
    return kodb::modelerAreBodiesIdentical(first, second, withNames);
}
