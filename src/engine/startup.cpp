// The library starts when the process loads it and stops when the process unloads it. Everything is brought up
// here, in an order written out by hand, and torn down in the reverse order; no other static initializer of the
// library creates run-time objects.

#include "engine/startup.h"

#include "database/objects/object_classes.h"

#include "runtime/classes/runtime_state.h"
#include "runtime/host/fatal.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/task_manager.h>

#include <cstdint>

namespace kodb {
namespace {

std::int32_t gAttachCount = 0;
bool gEngineStarted = false;

void initializeEngine()
{
    if (gEngineStarted)
        return;
    gEngineStarted = true;
    korxBuildClassHierarchy();
    KoDbHostApplicationServices::rxInit();
    KoDbHostApplicationServiceRestrictions::rxInit();
    registerObjectModelClasses();
    korxBuildClassHierarchy();
}

} // namespace

void attachLibrary()
{
    if (++gAttachCount > 1) {
        hostFatalError({u"Can't run to instances on Win32s."});
        return;
    }
    RuntimeState& state = runtimeState();
    state.busy = true;
    korxInitSystem();
    state.busy = false;
    initializeEngine();
}

void detachLibrary()
{
    RuntimeState& state = runtimeState();
    if (state.busy || gAttachCount == 0)
        return;
    --gAttachCount;
    KoMTEManager::deleteManager();
    state.busy = true;
    korxKillSystem();
    state.busy = false;
    gEngineStarted = false;
}

} // namespace kodb

namespace {

__attribute__((constructor)) void loadLibrary()
{
    kodb::attachLibrary();
}

__attribute__((destructor)) void unloadLibrary()
{
    kodb::detachLibrary();
}

} // namespace
