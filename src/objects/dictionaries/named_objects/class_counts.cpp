/*
 * Sets to zero the instance count that a database's class map holds for one class. A null database
 * or class gives eInvalidInput, and a class without a number or record gives eKeyNotFound.
 */
#include <kodb/objects/dictionaries/class_counts.h>

#include "database/proxies/class_map.h"

namespace {

Tarn::ErrorStatus clearInstanceCount(KoRxClassDictionary& classes, const KoRxClass* aClass)
{
    if (!aClass)
        return Tarn::eInvalidInput;
    const std::int32_t number = classes.getIDfor(aClass);
    KoDbClassInfo* record = number != 0 ? classes.classInfo(number) : nullptr;
    if (!record)
        return Tarn::eKeyNotFound;
    record->instanceCount = 0;
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus clearDbInstanceCount(KoDbDatabase* database, const KoRxClass* aClass)
{
    if (!database)
        return Tarn::eInvalidInput;
    return clearInstanceCount(kodb::classMapOf(*database), aClass);
}
