#include "symbols/layer_states/layer_states_classes.h"

#include <kodb/symbols/layer_states/layer_state_manager.h>

namespace kodb {
namespace {

const ClassEntry kLayerStateClasses[] = {
    KODB_CLASS(KoDbLayerStateManager),
    KODB_CLASS(KoDbLayerStateManagerReactor),
};

} // namespace

const FolderTable& layerStatesClassTable()
{
    static const FolderTable table{kLayerStateClasses, {}};
    return table;
}

} // namespace kodb
