// The check that the loaded modeler offers the entries that the library calls.

#include <kodb/solids/modeler/modeler_interface.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/modeler_interface_check.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

struct EntryName
{
    std::int32_t number;
    const char* name;
};

// The names under which the modeler exports its entries, by number.
constexpr EntryName kEntryNames[] = {
#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) {number, #name},
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out) {number, #name},
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments) {number, #name},
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE
    // The entries that the loader calls itself when it starts and ends the modeler.
    {33, "modelerDeleteAllBulletins"},     {34, "modelerTerminate"},         {36, "modelerInitialize"},
    {209, "modelerRegisterPrint"},         {210, "modelerRegisterError"},    {211, "modelerRegisterBreak"},
    {212, "modelerRegisterTemporaryFile"}, {213, "modelerRegisterWrite"},    {214, "modelerRegisterRead"},
    {215, "modelerRegisterFlags"},         {217, "modelerRegisterSaveList"}, {218, "modelerRegisterRestoreList"},
};

const char* nameOf(std::int32_t number)
{
    for (const EntryName& entry : kEntryNames)
        if (entry.number == number)
            return entry.name;
    return nullptr;
}

// The 283 entries of the interface, in the order of their table: 244 and 245, 32 to 243, 246, then the entries of
// the 500s.
std::vector<std::int32_t> interfaceEntries()
{
    std::vector<std::int32_t> numbers{244, 245};
    for (std::int32_t n = 32; n <= 243; ++n)
        numbers.push_back(n);
    numbers.push_back(246);
    const auto range = [&numbers](std::int32_t first, std::int32_t last) {
        for (std::int32_t n = first; n <= last; ++n)
            numbers.push_back(n);
    };
    range(502, 503);
    range(505, 519);
    range(521, 533);
    range(535, 546);
    range(552, 577);
    return numbers;
}

} // namespace

std::vector<std::int32_t> missingModelerInterfaceEntries()
{
    // Every entry is found by its name, so a lookup by number and one by name cannot disagree: an entry that the
    // library names nowhere is one the modeler cannot offer.
    std::vector<std::int32_t> missing;
    for (const std::int32_t number : interfaceEntries()) {
        const char* name = nameOf(number);
        if (!name || !kodb::modelerEntry(number, name))
            missing.push_back(number);
    }
    return missing;
}

bool kodbValidateModelerInterface()
{
    return missingModelerInterfaceEntries().empty();
}

bool kodbModelerAreBodiesIdentical(BODY* first, BODY* second, bool withNames)
{
    return kodb::modelerAreBodiesIdentical(first, second, withNames);
}
