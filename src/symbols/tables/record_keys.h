#pragma once

#include <kodb/database/ids/object_id.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kodb {

/// A record that work on table records keeps per record, keyed by the record's id; the two values are the
/// caller's.
struct KeyedRecord
{
    std::uint64_t key = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::u16string name;
};

/// The records in the order they were made.
using KeyedRecordList = std::vector<std::unique_ptr<KeyedRecord>>;

/// The name of the first record of the key: false when there is none or its name is empty, `name` then unchanged.
bool findRecordName(const KeyedRecordList& list, std::u16string& name, KoDbObjectId key);
/// The first record of the key, or a new empty one appended for it.
KeyedRecord* findOrAddRecord(KeyedRecordList& list, KoDbObjectId key);

} // namespace kodb
