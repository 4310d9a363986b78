#pragma once

// The entity types of release 12 exchange files: each type's record name and the group codes of its fields, in
// the order of the fields of its legacy entity record.

#include <kodb/database/legacy/legacy_fields.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kodb::release12 {

struct ExchangeType
{
    const char16_t* name = u"Invalid";
    /// The group fields of the type: each code with the kind and slot of its field and whether it is required.
    std::vector<KoDbLegacyGroupField> fields;
};

/// The type of a number 0 to 24; the "Invalid" type for any other.
const ExchangeType& exchangeType(int number);
/// The number of a record name; 0 ("Invalid") for an unknown one.
int exchangeTypeNamed(std::u16string_view name);

} // namespace kodb::release12
