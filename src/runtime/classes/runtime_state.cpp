#include "runtime/classes/runtime_state.h"

namespace kodb {

namespace {

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
// Thread rule: made on the first call, at start-up, and deleted by the teardown; what it holds follows the rule of
// class slots (rx_registration.h): changed while the library or a module starts or ends, read by any thread.
RuntimeState* gState = nullptr;

} // namespace

// Thread rule: counted up where classes are given extensions, lose them or connect, which follows the rule of class
// slots (rx_registration.h): while the library or a module starts or ends; read by any thread.
constinit std::uint64_t gExtensionChanges = 0;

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
