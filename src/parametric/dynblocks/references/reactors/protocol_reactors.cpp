// The protocol reactors of dynamic blocks on the classes of blocks and references.

#include "parametric/dynblocks/references/reactors/block_data_clone_reactor.h"
#include "parametric/dynblocks/references/reactors/eval_graph_clone_reactor.h"
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_protocol_reactor.h>
#include <kodb/runtime/classes/rx_system.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/references/reactors/protocol_reactors.h"
#include "parametric/dynblocks/references/representations/representation_equivalence.h"

namespace kodb::dynblocks {
namespace {

// Thread rule: written while the library starts and ends, which no other thread overlaps; read by nobody else.
KoDbImpBlockInsertionPoints* gInsertionPoints = nullptr;
KoDbImpAppEntityGrips* gReferenceGrips = nullptr;
KoDbImpBlockRepresentationEquivalence* gEquivalence = nullptr;
// The list lives in the manager of KoDbBlockReference's class, which the runtime keeps until after the reactors
// are detached. Thread rule: written as the others are; read by the comparisons of representations, on the thread
// that evaluates dynamic blocks, between start and end, when nothing writes it.
KoRxProtocolReactorList* gEquivalenceList = nullptr;
KoDbEvalGraphCloneReactor* gCloneReactor = nullptr;
KoDbBlockTableRecordDataReactor* gDataReactor = nullptr;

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
    // Clones between drawings carry the graphs of dynamic blocks along, and the settings of blocks.
    if (!gCloneReactor) {
        gCloneReactor = new KoDbEvalGraphCloneReactor;
        kodbSetDynamicBlockCloneReactor(gCloneReactor);
        gDataReactor = new KoDbBlockTableRecordDataReactor;
        kodbAddDynamicBlockCloneReactor(gDataReactor);
    }
    KoRxProtocolReactorList* list = reactorList(KoDbBlockTableRecord::desc(), KoDbBlockInsertionPoints::desc());
    if (!list)
        return;
    gInsertionPoints = new KoDbImpBlockInsertionPoints;
    if (list->addReactor(gInsertionPoints) != Tarn::eOk) {
        delete gInsertionPoints;
        gInsertionPoints = nullptr;
    }
    // References with equal values and histories share one representation.
    if (KoRxProtocolReactorList* equivalence =
            reactorList(KoDbBlockReference::desc(), KoDbBlockRepresentationEquivalence::desc())) {
        gEquivalenceList = equivalence;
        gEquivalence = new KoDbImpBlockRepresentationEquivalence;
        if (equivalence->addReactor(gEquivalence) != Tarn::eOk) {
            delete gEquivalence;
            gEquivalence = nullptr;
        }
    }
    // The grips of the graph of a dynamic block reach its references through their grip operations.
    if (KoRxProtocolReactorList* grips = reactorList(KoDbBlockReference::desc(), KoDbAppEntityGrips::desc())) {
        gReferenceGrips = new KoDbImpAppEntityGrips;
        if (grips->addReactor(gReferenceGrips) != Tarn::eOk) {
            delete gReferenceGrips;
            gReferenceGrips = nullptr;
        }
    }
}

void detachProtocolReactors()
{
    if (gCloneReactor) {
        kodbSetDynamicBlockCloneReactor(nullptr);
        delete gCloneReactor;
        gCloneReactor = nullptr;
        delete gDataReactor;
        gDataReactor = nullptr;
    }
    if (!gInsertionPoints)
        return;
    gEquivalenceList = nullptr;
    if (KoRxProtocolReactorList* list = reactorList(KoDbBlockTableRecord::desc(), KoDbBlockInsertionPoints::desc()))
        list->removeReactor(gInsertionPoints);
    delete gInsertionPoints;
    gInsertionPoints = nullptr;
    if (gEquivalence) {
        if (KoRxProtocolReactorList* equivalence =
                reactorList(KoDbBlockReference::desc(), KoDbBlockRepresentationEquivalence::desc()))
            equivalence->removeReactor(gEquivalence);
        delete gEquivalence;
        gEquivalence = nullptr;
    }
    if (!gReferenceGrips)
        return;
    if (KoRxProtocolReactorList* grips = reactorList(KoDbBlockReference::desc(), KoDbAppEntityGrips::desc()))
        grips->removeReactor(gReferenceGrips);
    delete gReferenceGrips;
    gReferenceGrips = nullptr;
}

KoRxProtocolReactorList* attachedEquivalenceList()
{
    return gEquivalenceList;
}

} // namespace kodb::dynblocks
