// What the nodes made from profiles share: their private entities, the test of whether a body is current, the
// naming of the bodies they make and the evaluation that keeps the old body until the new one stands.

#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "solids/entities/profile_conversion.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/swept_nodes_imp.h"

#include <cmath>

// Both entities die with the node, so neither may also belong to a database or to another node.
KoDbImpShSweepBase::~KoDbImpShSweepBase()
{
    delete profile;
    delete path;
}

KoDbImpShRevolve::~KoDbImpShRevolve()
{
    delete profile;
}

// Cross sections, guides and path are each deleted once, which holds only while no entity is
// shared between the two arrays or with the path.
KoDbImpShLoft::~KoDbImpShLoft()
{
    for (KoDbEntity* entity : crossSections)
        delete entity;
    for (KoDbEntity* entity : guides)
        delete entity;
    delete path;
}

namespace kodb::history {

void replaceEntity(KoDbEntity*& slot, KoDbEntity* entity)
{
    // Deletes before overwriting, since the slot is the owning pointer; any other pointer to the
    // old entity is dead after this call.
    if (slot != entity)
        delete slot;
    slot = entity;
}

KoDbEntity* cloneEntity(const KoDbEntity* entity)
{
    return entity ? KoDbEntity::cast(entity->clone()) : nullptr;
}

KoDbEntity* privateCopy(const KoDbEntity* entity, const KoDbObject& owner)
{
    if (!entity)
        return nullptr;
    KoArray<KoDbEntity*> made;
    KoDbEntity* copy = nullptr;
    // Success alone is not enough: a conversion that returns eOk with an empty array also falls
    // through to the plain clone below.
    if (kodb::convertProfileEntity(entity, false, made) == Tarn::eOk && made.length() > 0)
        copy = made[0];
    for (std::int32_t i = 1; i < made.length(); ++i)
        delete made[i];
    if (!copy)
        copy = cloneEntity(entity);
    if (copy && !owner.objectId().isNull())
        (void)copy->setOwnerId(owner.objectId());
    return copy;
}

bool isIdentityTransform(const KoGeMatrix3d& transform)
{
    const KoGeMatrix3d identity;
    // The bound is absolute and the same for rotation and translation entries: a shift of 5e-8
    // along X still passes, one of 1e-6 does not.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::abs(transform.entry[row][column] - identity.entry[row][column]) > 1e-7)
                return false;
    return true;
}

bool bodyIsCurrent(const KoDbShPrimitive& node)
{
    if (node.stepId() == 0 || node.isEmptyBody())
        return false;
    KoDbPersSubentManager* manager = openPersSubentManager(&node, KoDb::kForRead);
    if (!manager)
        return false;
    // The answer is stored first because the manager has to be closed before returning.
    const bool named = manager->doesBodyHavePersSubentNamingData(node.bodyForSharing());
    (void)manager->close();
    return named;
}

// One entry point for the four kinds. firstFlag goes to the revolve, sweep and loft calls,
// secondFlag to the loft call alone, and an extrusion ignores both, so their meaning depends on
// the kind.
Tarn::ErrorStatus nameProfileBody(KoDbShPrimitive& node, BODY* body, ProfileBodyKind kind,
                                  const std::vector<ENTITY*>& wires, bool firstFlag, bool secondFlag)
{
    const std::uint32_t step = node.stepId();
    // Without a step there is nothing to name the body for, so this succeeds without opening the
    // manager or marking the node modified.
    if (step == 0)
        return Tarn::eOk;
    KoDbPersSubentManager* manager = openPersSubentManager(&node, KoDb::kForWrite);
    if (!manager)
        return Tarn::eNullObjectPointer;
    // From here to the close there is no early return; one added in between would have to close
    // the manager itself.
    std::vector<KoArray<EDGE*>> edges(wires.size());
    std::vector<KoArray<bool>> flags(wires.size());
    for (std::size_t i = 0; i < wires.size(); ++i)
        manager->getProfileEdgesFromProfileBody(reinterpret_cast<const BODY*>(wires[i]), edges[i], flags[i]);
    const KoArray<EDGE*> none;
    const KoArray<bool> noFlags;
    const KoArray<EDGE*>& first = edges.empty() ? none : edges[0];
    switch (kind) {
    case ProfileBodyKind::kExtrusion: manager->reevaluateExtrude(step, body, first); break;
    case ProfileBodyKind::kRevolve: manager->reevaluateRevolve(step, body, firstFlag, first); break;
    case ProfileBodyKind::kSweep:
        manager->reevaluateSweep(step, body, firstFlag, first, flags.empty() ? noFlags : flags[0]);
        break;
    case ProfileBodyKind::kLoft: manager->reevaluateLoft(step, body, firstFlag, secondFlag, edges); break;
    }
    (void)manager->close();
    node.modified();
    return Tarn::eOk;
}

Tarn::ErrorStatus evaluateAgain(KoDbShPrimitive& node, KoDbEvalContext& context)
{
    bool cancel = false;
    context.insertAt(KoDbEvalContextPair(kCancelKey, &cancel));
    KoDbImpShHistoryNode* imp = impOf(&node);
    // From here until the evaluation ends, this local is the only thing in the function that still
    // holds the old body, so each way out must either put it back or delete it.
    BODY* kept = imp->body;
    imp->body = nullptr;
    const Tarn::ErrorStatus status = node.evaluate(&context);
    if (status != Tarn::eOk) {
        deleteModelerBody(imp->body);
        imp->body = kept;
        // The slot changed during the attempt even though it ends with the old pointer, and the
        // node is marked modified on this path too.
        node.modified();
        return status;
    }
    deleteModelerBody(kept);
    return Tarn::eOk;
}

Tarn::ErrorStatus refuseFirstMissing(KoDbZtxFiler* filer, std::initializer_list<std::pair<std::int16_t, bool>> groups)
{
    // Stops at the first group not seen, so one call refuses at most one group.
    for (const auto& [group, seen] : groups)
        if (!seen)
            return refuseMissingZtxGroup(filer, group);
    return Tarn::eOk;
}

} // namespace kodb::history
