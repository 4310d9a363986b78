// Feeds a drawing that holds 2D constraint groups to the readers and then to the groups: the first byte picks the
// form (even: a drawing file, odd: an exchange file), the rest is the file. Every group that reads is asked for its
// geometry and constraints, its statuses and whether each constraint holds, rebuilds its solver system from the
// nodes it read and is evaluated; the drawing is saved again in both forms. Node ids, counts, curves and classes
// from the file must give statuses, never a hang or a crash.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/parametric/assoc/assoc_manager.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/assoc/evaluation_callback.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>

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

void examine(KoDbObjectId groupId)
{
    KoDbObjectPointer<KoDbAssoc2dConstraintGroup> group(groupId, KoDb::kForWrite);
    if (group.status() != Tarn::eOk)
        return;
    KoArray<KoConstrainedGeometry*> geometries;
    (void)group->getConstrainedGeometries(geometries);
    for (KoConstrainedGeometry* g : geometries) {
        KoArray<KoGeomConstraint*> constraints;
        (void)g->getConnectedConstraints(constraints);
        KoArray<KoConstrainedGeometry*> joined;
        (void)g->getConnectedGeometries(joined);
        (void)g->getOwningRigidSet();
        if (auto* curve = KoConstrainedCurve::cast(g)) {
            KoArray<KoConstrainedImplicitPoint*> points;
            curve->getConstrainedImplicitPoints(points);
            for (KoConstrainedImplicitPoint* p : points)
                (void)p->point();
        }
        (void)group->geometryStatus(g);
    }
    KoArray<KoGeomConstraint*> constraints;
    (void)group->getConstraints(constraints);
    for (KoGeomConstraint* c : constraints) {
        KoArray<KoConstrainedGeometry*> joined;
        (void)c->getConnectedGeometries(joined);
        (void)c->getOwningCompositeConstraint();
        (void)group->constraintStatus(c);
    }
    group->regenDimensionSystem();
    (void)group->solutionStatus(true);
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
    KoArray<KoDbObjectId> actions;
    {
        KoDbObjectPointer<KoDbAssocNetwork> network(networkId, KoDb::kForRead);
        if (network.status() == Tarn::eOk)
            actions = network->getActions();
    }
    for (const KoDbObjectId id : actions)
        examine(id);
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
