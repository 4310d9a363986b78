/*
 * Gathers the classes of the layer table, the table and its record, into one list numbered from
 * the table type.
 */
#include "symbols/layers/layer_classes.h"

#include <kodb/symbols/layers/layer_table.h>

#include "symbols/tables/symbol_table_types.h"

namespace kodb {
namespace {

constexpr auto kLayerClasses =
    classList<Numbered<KoDbLayerTable, kLayerTableType>, Numbered<KoDbLayerTableRecord, recordTypeOf(kLayerTableType)>>;

} // namespace

KODB_FOLDER_TABLE(layersClassTable, kLayerClasses)

} // namespace kodb
