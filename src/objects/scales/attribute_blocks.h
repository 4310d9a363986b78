#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbObject;
class KoDbObjectContext;

namespace kodb {

/// Defined with the attributes: whether the object is an attribute of a block reference whose block definition
/// is annotative, with that block's id. Such an attribute takes the block's annotative state and orientation.
bool attributeOfAnnotativeBlock(const KoDbObject* object, KoDbObjectId& block);
/// Defined with the attributes: whether the object is an attribute whose block reference decides its annotative
/// state, with that state. An attribute of a reference that is drawn as it is, never per annotation scale, is not
/// annotative, whatever its block or it says; one of a reference whose block is annotative is (the reference is
/// opened once for both).
bool attributeOwnerDecides(const KoDbObject* object, bool& annotative);
/// Defined with the text entities: places the attribute at each of its other annotation scales from where it
/// stands at the given one, scaled about its annotative block reference's insertion point by the ratio of the
/// scales. Nothing happens for an object that is no attribute of such a reference.
void placeAttributeAtOtherScales(KoDbObject& attribute, const KoDbObjectContext& context);

} // namespace kodb
