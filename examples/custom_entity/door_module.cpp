// The extension module of the door: registers the class when the library loads it and takes it away again when
// the library unloads it.

#include "door.h"

#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_module.h>

KORX_DEFINE_MODULE_VERSION()

extern "C" KODB_API KoRx::AppRetCode korxEntryPoint(KoRx::AppMsgCode code, void* appId)
{
    switch (code) {
    case KoRx::kInitialise:
        // Unlocked, so that the host may unload the module again.
        (void)korxUnlockApplication(appId);
        (void)korxRegisterAppMDIAware(appId);
        ExDoor::rxInit();
        korxBuildClassHierarchy();
        return KoRx::kAnswerOk;
    case KoRx::kUnload: deleteKoRxClass(ExDoor::desc()); return KoRx::kAnswerOk;
    default: return KoRx::kAnswerOk;
    }
}
