#include "runtime/classes/runtime_state.h"

namespace kodb {

namespace {

// Held by pointer: the library's teardown runs after the destructors of function statics may have run.
// Thread rule: made on the first call, at start-up, and deleted by the teardown; what it holds follows the rule of
// class slots (rx_registration.h): changed while the library or a module starts or ends, read by any thread.
RuntimeState* gState = nullptr;

} // namespace

// Thread rule: counted up where classes are given extensions, lose them or connect: as the library or a module
// starts or ends, and whenever an extension is given or taken away later (the associative framework's first
// initialization, the first protocol reactor manager of a class, a host's own addX or delX). Like the extensions
// themselves, which are read without a lock, it may change only while no other thread uses the classes' extensions;
// between changes any thread reads it.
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
