// The library's services object, which start-up enters in the service dictionary.

#include <kodb/engine/services.h>

#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include "attachments/ole/ole_frame_imp.h"
#include "database/objects/object_imp.h"
#include "engine/startup.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbServices, KoRxService)

namespace {

// Thread rule: made as the library starts and deleted as it ends, while no other thread uses it.
KoDbServices* gServices = nullptr;

/// The one instance; its class answers as the services class.
class KoDbInternalServices : public KoDbServices
{};

} // namespace

KoDbServices::~KoDbServices() = default;

void KoDbServices::deleteImpObject(KoDbImpObject* object)
{
    delete object;
}

KoDbImpObject* KoDbServices::newImpOleFrame(KoDbOleFrame* frame)
{
    return new KoDbImpOleFrame(frame, 1);
}

KoDbImpObject* KoDbServices::newImpOle2Frame(KoDbOle2Frame* frame)
{
    return new KoDbImpOle2Frame(frame);
}

KoDbServices* kodbServices()
{
    return gServices;
}

namespace kodb {

void startLibraryServices()
{
    if (gServices)
        return;
    gServices = new KoDbInternalServices;
    if (KoRxDynamicLinker* linker = korxDynamicLinker())
        (void)linker->registerService(u"KoDbServices", gServices);
}

void stopLibraryServices()
{
    if (!gServices)
        return;
    if (KoRxDictionary* registry = korxSysRegistry())
        if (auto* services = KoRxDictionary::cast(registry->getAt(u"ServiceDictionary")))
            (void)services->remove(u"KoDbServices");
    delete gServices;
    gServices = nullptr;
}

} // namespace kodb
