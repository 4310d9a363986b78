// What the nodes made from profiles share: their private entities, the test of whether a body is current, the
// naming of the bodies they make and the evaluation that keeps the old body until the new one stands.

#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/entities/profile_conversion.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/swept/swept_nodes_imp.h"

#include <cmath>

// The node owns its profile and path outright, so a pointer stored in either member must be a
// private copy that nothing else deletes.
KoDbImpShSweepBase::~KoDbImpShSweepBase()
{
    delete profile;
    delete path;
}

KoDbImpShRevolve::~KoDbImpShRevolve()
{
    delete profile;
}

// The arrays hold plain pointers, so their own destruction would leave the entities alive; hence
// the two loops. An entity must not stand in two slots, or it would be deleted twice.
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
    // Storing the entity that the slot already holds must not delete it, or the slot would be left
    // pointing at freed memory.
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
    if (kodb::convertProfileEntity(entity, false, made) == Tarn::eOk && made.length() > 0)
        copy = made[0];
    // Starts at 1 because a successful conversion hands out made[0] as the copy: of three entities
    // made, the first is kept and the other two are deleted here.
    for (std::int32_t i = 1; i < made.length(); ++i)
        delete made[i];
    if (!copy)
        copy = cloneEntity(entity);
    // Only an owner that has an object id can be recorded. The status is dropped, so the caller
    // gets the copy even when the owner could not be set.
    if (copy && !owner.objectId().isNull())
        (void)copy->setOwnerId(owner.objectId());
    return copy;
}

bool isIdentityTransform(const KoGeMatrix3d& transform)
{
    const KoGeMatrix3d identity;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::abs(transform.entry[row][column] - identity.entry[row][column]) > 1e-7)
                return false;
    return true;
}

bool bodyIsCurrent(const KoDbShPrimitive& node)
{
    // A node without a step or a body counts as not current before the manager is opened at all.
    if (node.stepId() == 0 || node.isEmptyBody())
        return false;
    ManagerAccess manager(openPersSubentManager(&node, KoDb::kForRead));
    if (!manager.get())
        return false;
    const bool named = manager->doesBodyHavePersSubentNamingData(node.bodyForSharing());
    (void)manager.close();
    return named;
}

namespace {

// Opens the manager for naming, with the profile edges of each wire.
struct ProfileNaming
{
    ProfileNaming(KoDbShPrimitive& node, const std::vector<ENTITY*>& wires) : node(node)
    {
        // Leaving here keeps manager null and both vectors empty, which status() reports as eOk
        // because the step is 0.
        if (node.stepId() == 0)
            return;
        manager = openPersSubentManager(&node, KoDb::kForWrite);
        if (!manager)
            return;
        // Sized only once the manager is open, so edges[0] and flags[0] may be read only after
        // names() has returned true. Entry i of both belongs to wires[i].
        edges.resize(wires.size());
        flags.resize(wires.size());
        for (std::size_t i = 0; i < wires.size(); ++i)
            manager->getProfileEdgesFromProfileBody(reinterpret_cast<const BODY*>(wires[i]), edges[i], flags[i]);
    }
    // Runs after the naming function has worked out its return value, so the manager stays open
    // for the whole reevaluate call and is closed on every way out.
    ~ProfileNaming()
    {
        if (!manager)
            return;
        (void)manager->close();
        node.modified();
    }
    // eOk with nothing to do, eNullObjectPointer without a manager, else whether to go on.
    Tarn::ErrorStatus status() const { return node.stepId() != 0 && !manager ? Tarn::eNullObjectPointer : Tarn::eOk; }
    bool names() const { return manager != nullptr; }

    KoDbShPrimitive& node;
    KoDbPersSubentManager* manager = nullptr;
    std::vector<KoArray<EDGE*>> edges;
    std::vector<KoArray<bool>> flags;
};

} // namespace

MergeSwitchedOff::MergeSwitchedOff()
{
    // mKept records that the old value was really read. If the read fails, the option is neither
    // changed here nor written back later.
    mKept = kodb::modelerGetOption("merge", mMerge) == Tarn::eOk;
    if (mKept)
        (void)kodb::modelerSetOption("merge", 0);
}

MergeSwitchedOff::~MergeSwitchedOff()
{
    // Writes back the value read rather than a fixed 1, so nested objects work: with the option at
    // 1, the inner one reads 0 and restores 0, then the outer one restores 1.
    if (mKept)
        (void)kodb::modelerSetOption("merge", mMerge);
}

Tarn::ErrorStatus nameExtrudedBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire)
{
    ProfileNaming naming(node, {profileWire});
    if (naming.names())
        naming.manager->reevaluateExtrude(node.stepId(), body, naming.edges[0]);
    return naming.status();
}

// A sweep without a face where it began or ended is open.
Tarn::ErrorStatus nameSweptBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire, ENTITY*)
{
    ProfileNaming naming(node, {profileWire});
    if (naming.names()) {
        // Both start as null and the lookup's result is not checked, so a lookup that sets neither
        // face makes the sweep open. A single cap is enough for it to count as not open.
        FACE* start = nullptr;
        FACE* end = nullptr;
        kodb::modelerGetSweepCapFaces(body, start, end);
        naming.manager->reevaluateSweep(node.stepId(), body, !start && !end, start, end, naming.edges[0],
                                        naming.flags[0]);
    }
    return naming.status();
}

Tarn::ErrorStatus nameRevolvedBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire, bool fullTurn)
{
    ProfileNaming naming(node, {profileWire});
    // The caller decides whether the turn is full; nothing here measures the body.
    if (naming.names())
        naming.manager->reevaluateRevolve(node.stepId(), body, fullTurn, naming.edges[0]);
    return naming.status();
}

Tarn::ErrorStatus nameLoftedBody(KoDbShPrimitive& node, BODY* body, const std::vector<ENTITY*>& wires, bool closed,
                                 bool ruled)
{
    ProfileNaming naming(node, wires);
    // A loft passes the edges of all its wires, in the order of the wires, where the other kinds
    // pass only those of the first.
    if (naming.names())
        naming.manager->reevaluateLoft(node.stepId(), body, closed, ruled, naming.edges);
    return naming.status();
}

Tarn::ErrorStatus evaluateAgain(KoDbShPrimitive& node, KoDbEvalContext& context)
{
    bool cancel = false;
    context.insertAt(KoDbEvalContextPair(kCancelKey, &cancel));
    KoDbImpShHistoryNode* imp = impOf(&node);
    BODY* kept = imp->body;
    // Detaching the old body makes the evaluation start from an empty slot, so it cannot reach the
    // body that may have to come back.
    imp->body = nullptr;
    const Tarn::ErrorStatus status = node.evaluate(&context);
    if (status != Tarn::eOk) {
        // Whatever the failed evaluation left in the slot goes before the old body returns, or
        // that pointer would be lost.
        deleteModelerBody(imp->body);
        imp->body = kept;
        node.modified();
        return status;
    }
    deleteModelerBody(kept);
    return Tarn::eOk;
}

Tarn::ErrorStatus refuseFirstMissing(KoDbZtxFiler* filer, std::initializer_list<std::pair<std::int16_t, bool>> groups)
{
    // The order of the list decides which group is reported: with the first seen and the second
    // and third missing, only the second is refused. An empty list gives eOk.
    for (const auto& [group, seen] : groups)
        if (!seen)
            return refuseMissingZtxGroup(filer, group);
    return Tarn::eOk;
}

} // namespace kodb::history
