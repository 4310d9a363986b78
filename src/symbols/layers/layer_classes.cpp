#include "symbols/layers/layer_classes.h"

#include <kodb/symbols/layers/layer_table.h>

namespace kodb {
namespace {

constexpr auto kLayerClasses = classList<Numbered<KoDbLayerTable, 50>, Numbered<KoDbLayerTableRecord, 51>>;

} // namespace

KODB_FOLDER_TABLE(layersClassTable, kLayerClasses)

} // namespace kodb
