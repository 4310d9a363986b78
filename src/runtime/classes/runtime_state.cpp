#include "runtime/classes/runtime_state.h"

namespace kodb {

namespace {

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
RuntimeState* gState = nullptr;

} // namespace

RuntimeState& runtimeState()
{
    if (!gState)
        gState = new RuntimeState;
    return *gState;
}

void releaseRuntimeState()
{
    delete gState;
    gState = nullptr;
}

} // namespace kodb
