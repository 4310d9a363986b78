// Feeds a drawing that holds associative networks to the readers and then to the framework: the first byte picks
// the form (even: a drawing file, odd: an exchange file), the rest is the file. A drawing that reads has its
// top-level network evaluated, every action asked for its priority and what depends on it, every dependency's
// object asked for its chain, and is saved again in both forms: damaged chains, lists and ids from the file must
// give statuses, never a hang or a crash.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

namespace {

class AllowAll : public KoDbAssocEvaluationAllower
{
public:
    bool isActionEvaluationAllowed(const KoDbAssocAction*) const override { return true; }
};

class Quiet : public KoDbAssocEvaluationCallback
{
public:
    void beginEvaluation(KoDbAssocAction*) override {}
    void endEvaluation(KoDbAssocAction*) override {}
    void setEvaluationErrorStatus(KoDbAssocAction*, Tarn::ErrorStatus, KoDbObjectId, KoDbObject*, void*) override {}
    void getSubstituteObject(const KoDbAssocAction*, KoDbObjectId, bool, bool, KoDbObject*&) override {}
    void releaseSubstituteObject(const KoDbAssocAction*, KoDbObjectId, KoDbObject*) override {}
    bool cancelEvaluation() override { return false; }
};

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
    if (!kodbfuzz::setUp() || KoDbAssocManager::initialize() != Tarn::eOk)
        std::abort();
    static AllowAll allower;
    KoDbAssocManager::setEvaluationAllower(&allower);
    if (size < 1)
        return 0;
    const bool exchange = (data[0] & 1) != 0;
    const std::u16string input = kodbfuzz::writeInput(exchange ? "input.ztx" : "input.zsf", data + 1, size - 1);
    KoDbDatabase database(false, true);
    const Tarn::ErrorStatus read =
        exchange ? database.ztxIn(input.c_str()) : database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll);
    if (read != Tarn::eOk)
        return 0;
    const KoDbObjectId networkId = KoDbAssocNetwork::getInstanceFromDatabase(&database, false, KoString());
    walk(networkId);
    {
        KoDbObjectPointer<KoDbAssocNetwork> network(networkId, KoDb::kForWrite);
        Quiet callback;
        if (network.status() == Tarn::eOk)
            network->evaluate(&callback);
    }
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    (void)database.ztxOut(kodbfuzz::outputPath("again.ztx").c_str());
    return 0;
}
