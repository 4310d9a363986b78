#pragma once

#include <kodb/database/ids/object_id.h>

class KoDbEntity;
class KoRxObject;

namespace kodb {

/// The block definition whose hyperlinks a block reference shows beside its own; the null id for any other
/// entity. Defined with the block references.
KoDbObjectId hyperlinkBlockDefinition(const KoDbEntity& entity);

/// The hyperlink protocol that the library attaches to every object.
KoRxObject* newEntityHyperlinkPE();

} // namespace kodb
