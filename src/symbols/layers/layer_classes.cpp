#include "symbols/layers/layer_classes.h"

#include <kodb/symbols/layers/layer_table.h>

namespace kodb {
namespace {

const ClassEntry kLayerClasses[] = {
    KODB_NUMBERED_CLASS(KoDbLayerTable, 50),
    KODB_NUMBERED_CLASS(KoDbLayerTableRecord, 51),
};

} // namespace

const FolderTable& layersClassTable()
{
    static const FolderTable table{kLayerClasses, {}};
    return table;
}

} // namespace kodb
