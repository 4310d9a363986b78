#pragma once

#include <kodb/database/ids/object_id.h>

#include <string>

namespace kodb::fields {

/// The expression that an object holds, in the form in which it is stored: for a text or an MText its text with
/// its field's code in place of what the field shows. False, leaving `expression` alone, for a null id, an object
/// that cannot be opened or one that holds no text. Defined with the fields of objects.
bool expressionForObject(const KoDbObjectId& id, std::u16string& expression);

} // namespace kodb::fields
