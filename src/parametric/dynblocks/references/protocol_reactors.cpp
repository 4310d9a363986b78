// The protocol reactors of dynamic blocks on the classes of blocks and references.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/dynblocks/references/protocol_reactors.h"

namespace kodb::dynblocks {
namespace {

// Thread rule: written while the library starts and ends, which no other thread overlaps; read by nobody else.
KoDbImpBlockInsertionPoints* gInsertionPoints = nullptr;

KoRxProtocolReactorList* reactorList(KoRxClass* host, KoRxClass* reactorClass)
{
    auto* services = KoRxDictionary::cast(korxSysRegistry()->getAt(u"ServiceDictionary"));
    auto* factory =
        services ? KoRxProtocolReactorManagerFactory::cast(services->getAt(u"ProtocolReactorManager")) : nullptr;
    KoRxProtocolReactorManager* manager = factory ? factory->managerForClass(host) : nullptr;
    return manager ? manager->createReactorList(reactorClass) : nullptr;
}

} // namespace

void attachProtocolReactors()
{
    if (gInsertionPoints)
        return;
    KoRxProtocolReactorList* list = reactorList(KoDbBlockTableRecord::desc(), KoDbBlockInsertionPoints::desc());
    if (!list)
        return;
    gInsertionPoints = new KoDbImpBlockInsertionPoints;
    if (list->addReactor(gInsertionPoints) != Tarn::eOk) {
        delete gInsertionPoints;
        gInsertionPoints = nullptr;
    }
}

void detachProtocolReactors()
{
    if (!gInsertionPoints)
        return;
    if (KoRxProtocolReactorList* list = reactorList(KoDbBlockTableRecord::desc(), KoDbBlockInsertionPoints::desc()))
        list->removeReactor(gInsertionPoints);
    delete gInsertionPoints;
    gInsertionPoints = nullptr;
}

} // namespace kodb::dynblocks
