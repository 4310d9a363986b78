#include "runtime/classes/runtime_state.h"

namespace kodb {

RuntimeState& runtimeState()
{
    static RuntimeState state;
    return state;
}

} // namespace kodb
