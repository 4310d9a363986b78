#include "symbols/layers/layer_classes.h"

#include <kodb/symbols/layers/layer_table.h>

namespace kodb {
namespace {

const ClassEntry kLayerClasses[] = {
    KODB_NUMBERED_CLASS(KoDbLayerTable, 50),
    KODB_NUMBERED_CLASS(KoDbLayerTableRecord, 51),
};

} // namespace

KODB_FOLDER_TABLE(layersClassTable, kLayerClasses)

} // namespace kodb
