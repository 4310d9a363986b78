// The reserved names in their local and global forms.

#include <kodb/foundation/strings/name_collation.h>
#include <kodb/symbols/tables/reserved_names.h>

#include <initializer_list>

// The table of reserved names is built by the engine at set-up.
KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);

bool kodbIsReservedString(const char16_t* name, KoDb::reservedStringEnumType kind)
{
    if (!name || kind < 0 || kind >= KoDb::kReservedStringCount)
        return false;
    for (const bool localised : {true, false}) {
        const char16_t* form = kodbGetReservedString(kind, localised);
        if (form && kodb::compareNames(name, form) == 0)
            return true;
    }
    return false;
}

const char16_t* kodbXlateReservedString(const char16_t* name, bool toLocal)
{
    if (!name)
        return nullptr;
    for (std::int32_t index = 0; index < KoDb::kReservedStringCount; ++index) {
        const char16_t* from = kodbGetReservedString(index, !toLocal);
        if (from && kodb::compareNames(name, from) == 0)
            return kodbGetReservedString(index, toLocal);
    }
    return nullptr;
}
