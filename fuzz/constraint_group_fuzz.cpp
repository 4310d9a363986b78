// Feeds a drawing that holds 2D constraint groups to the readers and then to the groups: the first byte picks the
// form (even: a drawing file, odd: an exchange file), the rest is the file. Every group that reads is asked for its
// geometry and constraints, its statuses and whether each constraint holds, rebuilds its solver system from the
// nodes it read and is evaluated; the drawing is saved again in both forms. Node ids, counts, curves and classes
// from the file must give statuses, never a hang or a crash.

#include <kodb/database/objects/object_pointer.h>
#include <kodb/parametric/assoc/assoc_network.h>
#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>
#include <kodb/parametric/constraints/constrained_curves.h>

#include "assoc_drawing.h"

#include <cstdint>

namespace {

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
    KoDbDatabase database(false, true);
    if (!kodbfuzz::readAssocDrawing(data, size, database))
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
    kodbfuzz::evaluateAndSave(database, networkId);
    return 0;
}
