// The library's services object, which start-up enters in the service dictionary.

#include <kodb/engine/services.h>

#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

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

KoDbImpObject* KoDbServices::newImpOleFrame(KoDbOleFrame*)
{
    // TODO(attachments/ole): make the implementation object of an OLE frame for the public object.
    return nullptr;
}

KoDbImpObject* KoDbServices::newImpOle2Frame(KoDbOle2Frame*)
{
    // TODO(attachments/ole): make the implementation object of a second-kind OLE frame for the public object.
    return nullptr;
}

// TODO(attachments/ole): once per process, when the host has no OLE service of its own, load the OLE helper module
// (its file name a setting) and resolve its entries "oleItemWrite", "oleItemRead", "oleFindByDbId",
// "oleGetOleClient" and "oleCreateItemWrapper" for the OLE frames.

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
