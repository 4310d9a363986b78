#include <kodb/blocks/references/block_reference.h>

#include "database/objects/hyperlink_services.h"

namespace kodb {

// TODO(parametric/dynblocks): a reference whose block has a representation shows the hyperlinks of the original
// block table record of that representation.
KoDbObjectId hyperlinkBlockDefinition(const KoDbEntity& entity)
{
    const auto* reference = KoDbBlockReference::cast(&entity);
    return reference ? reference->blockTableRecord() : KoDbObjectId();
}

} // namespace kodb
