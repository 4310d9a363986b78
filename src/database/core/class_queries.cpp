// The questions that the drawing's class map answers for the database.

#include <kodb/database/core/database.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "database/proxies/class_map.h"

namespace {

// The record of a class; null for a built-in class or one that the drawing does not know.
const KoDbClassInfo* recordOf(KoDbDatabase& database, const KoRxClass* aClass)
{
    // Null has no number in the map.
    if (!aClass)
        return nullptr;
    KoRxClassDictionary& map = kodb::classMapOf(database);
    const std::int32_t number = map.getIDfor(aClass);
    // Numbers below kFirstCustomNumber belong to built-in classes, which count as having no record
    // here. The number is also turned back into a class, so that a record is given only when it
    // really stands for the class asked about.
    if (number < KoRxClassDictionary::kFirstCustomNumber || map.classOf(number) != aClass)
        return nullptr;
    return map.classInfo(number);
}

} // namespace

bool KoDbImpDatabase::hasClass(const KoRxClass* aClass) const
{
    return recordOf(*mPublic, aClass) != nullptr;
}

const char16_t* KoDbImpDatabase::classZtxName(const KoRxClass* aClass) const
{
    const KoDbClassInfo* record = recordOf(*mPublic, aClass);
    return record ? record->ztxName : nullptr;
}

// Goes from the name to its record and from the record's number to the class; an unknown name
// gives null.
KoRxClass* KoDbImpDatabase::classObj(const char16_t* ztxName) const
{
    if (!ztxName)
        return nullptr;
    KoRxClassDictionary& map = kodb::classMapOf(*mPublic);
    const KoDbClassInfo* record = map.classInfo(ztxName);
    return record ? map.classOf(record->number) : nullptr;
}

KoRxClass* KoDbImpDatabase::classObj(std::uint32_t number) const
{
    // The map takes signed numbers. A larger one, such as 2147483648, would turn negative in the
    // cast and ask for a different class, so it gets null.
    return number > static_cast<std::uint32_t>(INT32_MAX)
               ? nullptr
               : kodb::classMapOf(*mPublic).classOf(static_cast<std::int32_t>(number));
}

const char16_t* KoDbDatabase::classZtxName(const KoRxClass* aClass) const
{
    return KoDbImpDatabase::of(this)->classZtxName(aClass);
}

bool KoDbDatabase::hasClass(const KoRxClass* aClass) const
{
    return KoDbImpDatabase::of(this)->hasClass(aClass);
}
