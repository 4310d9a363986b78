#include "symbols/layer_states/layer_states_classes.h"

#include <kodb/symbols/layer_states/bin_record.h>
#include <kodb/symbols/layer_states/layer_filter.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

namespace kodb {
namespace {

const ClassEntry kLayerStateClasses[] = {
    KODB_CLASS(KoDbLayerStateManager),
    KODB_CLASS(KoDbLayerStateManagerReactor),
    KODB_CLASS(KoLyLayerFilter),
    KODB_CLASS(KoLyLayerGroup),
    KODB_CLASS(KoLyXrefFilter),
    KODB_CLASS(KoLyXrefFilterNode),
    KODB_CLASS(KoLyYbqStandardsFilterBase),
    KODB_CLASS(KoYbqBinRecord),
};

} // namespace

KODB_FOLDER_TABLE(layerStatesClassTable, kLayerStateClasses)

} // namespace kodb
