#include "operations/composition/composition_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/operations/composition/composition_manager.h>

namespace kodb {
namespace {

const ClassEntry kCompositionClasses[] = {
    KODB_CLASS(KoDbCompositionReactor),
    KODB_CLASS(KoDbCompositionManager),
};

} // namespace

const FolderTable& compositionClassTable()
{
    static const FolderTable table{kCompositionClasses, {}};
    return table;
}

} // namespace kodb
