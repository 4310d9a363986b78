/*
 * Finds records in a list by a linear search on their key, either to read a name or to append a
 * record the key lacks.
 */
#include "symbols/tables/record_keys.h"

namespace kodb {
namespace {

KeyedRecord* firstOf(const KeyedRecordList& list, std::uint64_t key)
{
    for (const auto& record : list)
        if (record->key == key)
            return record.get();
    return nullptr;
}

} // namespace

bool findRecordName(const KeyedRecordList& list, std::u16string& name, KoDbObjectId key)
{
    const KeyedRecord* record = firstOf(list, key.asValue());
    if (!record || record->name.empty())
        return false;
    name = record->name;
    return true;
}

KeyedRecord* findOrAddRecord(KeyedRecordList& list, KoDbObjectId key)
{
    if (KeyedRecord* record = firstOf(list, key.asValue()))
        return record;
    auto record = std::make_unique<KeyedRecord>();
    record->key = key.asValue();
    list.push_back(std::move(record));
    // The list owns each record through its own pointer, so this address stays good when later
    // appends move the list's storage.
    return list.back().get();
}

} // namespace kodb
