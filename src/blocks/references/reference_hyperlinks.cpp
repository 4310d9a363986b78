#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/references/block_reference.h>

#include "database/objects/hyperlink_services.h"

namespace kodb {

// A reference whose block is a representation of a dynamic block shows the hyperlinks of that dynamic block.
KoDbObjectId hyperlinkBlockDefinition(const KoDbEntity& entity)
{
    const auto* reference = KoDbBlockReference::cast(&entity);
    return reference ? kodbiDynamicBlockOf(reference) : KoDbObjectId();
}

} // namespace kodb
