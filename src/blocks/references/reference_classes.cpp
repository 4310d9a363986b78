#include "blocks/references/reference_classes.h"

#include <kodb/blocks/references/block_reference.h>

namespace kodb {
namespace {

const ClassEntry kBlockReferenceClasses[] = {
    KODB_NUMBERED_CLASS(KoDbBlockReference, 7),
    KODB_NUMBERED_CLASS(KoDbMInsertBlock, 8),
};

} // namespace

const FolderTable& blockReferencesClassTable()
{
    static const FolderTable table{kBlockReferenceClasses, {}};
    return table;
}

} // namespace kodb
