/*
 * Gathers the layer-state and layer-filter classes in one compile-time list and passes it to the
 * folder-table macro under the name layerStatesClassTable, the accessor that the header declares.
 */
#include "symbols/layer_states/layer_states_classes.h"

#include <kodb/symbols/layer_states/bin_record.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

namespace kodb {
namespace {

constexpr auto kLayerStateClasses =
    classList<KoDbLayerStateManager, KoDbLayerStateManagerReactor, KoLyLayerFilter, KoLyLayerGroup, KoLyXrefFilter,
              KoLyXrefFilterNode, KoLyYbqStandardsFilterBase, KoYbqBinRecord>;

} // namespace

KODB_FOLDER_TABLE(layerStatesClassTable, kLayerStateClasses)

} // namespace kodb
