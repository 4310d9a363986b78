#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;

namespace kodb {

/// Defined with the attributes: whether the object is an attribute of a block reference whose block definition
/// is annotative, with that block's id. Such an attribute takes the block's annotative state and orientation.
bool attributeOfAnnotativeBlock(const KoDbObject* object, KoDbObjectId& block);
/// Defined with the attributes: whether the object is an attribute of a block reference that is drawn as it is,
/// never per annotation scale. Such an attribute is not annotative, whatever its block or it says.
bool attributeOfPlainReference(const KoDbObject* object);

} // namespace kodb
