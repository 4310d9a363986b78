// Feeds a drawing that holds associative networks to the readers and then to the framework: the first byte picks
// the form (even: a drawing file, odd: an exchange file), the rest is the file. A drawing that reads has its
// top-level network evaluated, every action asked for its priority and what depends on it, every dependency's
// object asked for its chain, and is saved again in both forms: damaged chains, lists and ids from the file must
// give statuses, never a hang or a crash.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_network.h>

#include "assoc_drawing.h"

#include <cstdint>

namespace {

// Asks every action of the network, and every object that its dependencies name, what the framework knows.
void walk(KoDbObjectId networkId)
{
    KoArray<KoDbObjectId> actions;
    {
        KoDbObjectPointer<KoDbAssocNetwork> network(networkId, KoDb::kForRead);
        if (network.status() != Tarn::eOk)
            return;
        actions = network->getActions();
    }
    for (const KoDbObjectId actionId : actions) {
        KoDbObjectPointer<KoDbAssocAction> action(actionId, KoDb::kForRead);
        if (action.status() != Tarn::eOk)
            continue;
        (void)action->evaluationPriority();
        KoArray<KoDbObjectId> found;
        (void)action->collectDependentActions(found);
        KoArray<KoDbObjectId> objects;
        (void)action->getDependentObjects(true, true, objects);
        for (const KoDbObjectId objectId : objects) {
            KoDbObjectPointer<KoDbObject> object(objectId, KoDb::kForRead);
            if (object.status() == Tarn::eOk)
                (void)KoDbAssocDependency::getDependenciesOnObject(object.object(), true, true, found);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KoDbDatabase database(false, true);
    if (!kodbfuzz::readAssocDrawing(data, size, database))
        return 0;
    const KoDbObjectId networkId = KoDbAssocNetwork::getInstanceFromDatabase(&database, false, KoString());
    walk(networkId);
    kodbfuzz::evaluateAndSave(database, networkId);
    return 0;
}
