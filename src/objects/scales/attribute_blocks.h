#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;

namespace kodb {

/// Defined with the attributes: whether the object is an attribute of a block reference whose block definition
/// is annotative, with that block's id. Such an attribute takes the block's annotative state and orientation.
bool attributeOfAnnotativeBlock(const KoDbObject* object, KoDbObjectId& block);

} // namespace kodb
