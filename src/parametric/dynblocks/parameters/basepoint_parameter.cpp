// Base-point parameters: the point of a block that its references are inserted at.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/elements/element_entity_mgr_imp.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <memory>

using namespace kodb::dynblocks;

// Moves a block's origin to the parameter's updated point during evaluation. evaluate takes the
// reference and the representation from the evaluation context, shifts the reference by that
// point, and shifts the representation's entities and the graph's parameters and actions back by
// it. The coordinate accessors change the points that this works from, and sync takes the
// definition point from the authoring entity. The edit and save callbacks shift the definition by
// its point and back, and the filing methods store the current and updated points after the base
// class's fields.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockBasepointParameter, KoDbBlock1PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKBASEPOINTPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The current and updated points came into the base point's records after this maintenance release of 25.
constexpr std::uint32_t kPointsAfter = 67;
// Recorded edits are replayed: the reference stays where it is.
constexpr std::uintptr_t kReplaying = 3;

// The value is written whatever status getAt returns, so callers test the status before they cast
// the raw pointer. With a null context it is left untouched.
Tarn::ErrorStatus contextEntry(const KoDbEvalContext* context, const char16_t* key, void*& value)
{
    if (!context)
        return Tarn::eNullPtr;
    KoDbEvalContextPair pair(key, nullptr);
    const Tarn::ErrorStatus status = context->getAt(pair);
    value = pair.value();
    return status;
}

} // namespace

KoDbBlockBasepointParameter::KoDbBlockBasepointParameter()
    : KoDbBlock1PtParameter(new KoDbImpBlockBasepointParameter(this))
{}

KoDbBlockBasepointParameter::~KoDbBlockBasepointParameter() = default;

double KoDbBlockBasepointParameter::definitionX() const
{
    return definitionPoint().x;
}

double KoDbBlockBasepointParameter::definitionY() const
{
    return definitionPoint().y;
}

// Works on a copy of the whole point so that y and z are stored back unchanged: (1, 2, 0) with an
// x of 5 becomes (5, 2, 0).
Tarn::ErrorStatus KoDbBlockBasepointParameter::setDefinitionX(double x)
{
    KoGePoint3d p = definitionPoint();
    p.x = x;
    (void)setDefinitionPoint(p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::setDefinitionY(double y)
{
    KoGePoint3d p = definitionPoint();
    p.y = y;
    (void)setDefinitionPoint(p);
    return Tarn::eOk;
}

double KoDbBlockBasepointParameter::updatedX() const
{
    return updatedPoint().x;
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::setUpdatedX(double x)
{
    KoGePoint3d p = updatedPoint();
    p.x = x;
    (void)setUpdatedPoint(p);
    return Tarn::eOk;
}

double KoDbBlockBasepointParameter::updatedY() const
{
    return updatedPoint().y;
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::setUpdatedY(double y)
{
    KoGePoint3d p = updatedPoint();
    p.y = y;
    (void)setUpdatedPoint(p);
    return Tarn::eOk;
}

// Evaluation: the moved point becomes the origin of the representation, and the reference moves the other way.

Tarn::ErrorStatus KoDbBlockBasepointParameter::evaluate(const KoDbEvalContext* context)
{
    if (loadingInstanceData(context))
        return Tarn::eOk;
    // Copied before anything moves, because the node loop transforms parameters while the shifts
    // below must all use one value.
    const KoGePoint3d p = updatedPoint();
    void* value = nullptr;
    Tarn::ErrorStatus status = contextEntry(context, u"TARN_ENHANCEDBLOCK_REFERENCE", value);
    if (status != Tarn::eOk)
        return status;
    auto* reference = KoDbBlockReference::cast(static_cast<KoRxObject*>(value));
    if (!reference)
        return Tarn::eNullPtr;
    // The nodes are listed before the reference, the copies or any node moves, so that a list cut short leaves
    // all of them where they were.
    OpenedGraph graph;
    status = graph.open(this, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoArray<std::uint32_t> nodeIds;
    status = graph->getAllNodes(nodeIds);
    if (status != Tarn::eOk)
        return status;
    const KoGeMatrix3d block = reference->blockTransform();
    // Transformed as a vector, so the reference's rotation and scale apply but its position does
    // not. With the point at (2, 1, 0) and an unrotated reference at (10, 10, 0) with scale 2,
    // moved is (4, 2, 0). The reference goes to (14, 12, 0), which is where the block's (2, 1, 0)
    // was drawn before.
    const KoGeVector3d moved = KoGeVector3d(p.x, p.y, p.z).transformBy(block);
    if (!kodbHasEvalMode(*context, kReplaying)) {
        // The transform needs write access. A database-resident reference that lacks it is
        // upgraded and then put back, so that whoever opened it finds the same open mode.
        const bool downgrade = !reference->objectId().isNull() && !reference->isWriteEnabled();
        if (downgrade)
            (void)reference->upgradeOpen();
        (void)reference->transformBy(KoGeMatrix3d::translation(moved));
        if (downgrade)
            (void)reference->downgradeOpen();
    }
    status = contextEntry(context, u"TARN_ENHANCEDBLOCK", value);
    if (status != Tarn::eOk)
        return status;
    auto* representation = KoDbBlockRepresentationContext::cast(static_cast<KoRxObject*>(value));
    if (!representation)
        return Tarn::eNullPtr;
    KoArray<KoDbEntity*> entities;
    // The entities come back open for write, so the loop below has to close them.
    status = representation->getAllEntities(KoDb::kForWrite, false, entities);
    if (status != Tarn::eOk)
        return status;
    // Block geometry moves by the negated point in block coordinates, (-2, -1, 0) in the example
    // above, and attributes by the negated world vector, (-4, -2, 0).
    const KoGeMatrix3d toOrigin = KoGeMatrix3d::translation(KoGePoint3d::kOrigin - p);
    const KoGeMatrix3d inWorld = KoGeMatrix3d::translation(-moved);
    for (int i = 0; i < entities.length(); ++i) {
        // The attributes of the reference stand in world coordinates.
        (void)entities[i]->transformBy(KoDbAttribute::cast(entities[i]) ? inWorld : toOrigin);
        closeResident(entities[i]);
    }
    for (int i = 0; i < nodeIds.length(); ++i) {
        OpenedNode node;
        // A node that can't be opened for write is passed over and the rest are still moved.
        if (node.open(graph.get(), nodeIds[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        // Parameters and actions with a base point hold coordinates of their own, which must
        // follow the geometry to the new origin.
        if (auto* parameter = node.as<KoDbBlockParameter>())
            (void)parameter->transformBy(toOrigin);
        else if (auto* action = node.as<KoDbBlockActionWithBasePt>())
            (void)action->transformBy(toOrigin);
    }
    return Tarn::eOk;
}

KoRxClass* KoDbBlockBasepointParameter::getRxEntity() const
{
    return KoDbBlockBasepointParameterEntity::desc();
}

void KoDbBlockBasepointParameter::auditAlertState()
{
    impOf(this)->alertState = 0;
}

// The checks come before the base class copies anything, so a null, unreadable or foreign entity
// leaves the parameter unchanged.
Tarn::ErrorStatus KoDbBlockBasepointParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* basepoint = KoDbBlockBasepointParameterEntity::cast(entity);
    if (!basepoint)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlock1PtParameter::sync(entity);
    // Just x and y are taken from the entity here; the setters keep the z that the parameter
    // already has.
    if (status == Tarn::eOk)
        status = setDefinitionX(basepoint->definitionPoint().x);
    if (status == Tarn::eOk)
        status = setDefinitionY(basepoint->definitionPoint().y);
    return status;
}

// Shifts by the definition point, and OnEndEditStarted shifts by its negative. For (3, 4, 0) the
// two shifts are (3, 4, 0) and (-3, -4, 0), which cancel while the point is the same at both
// calls.
void KoDbBlockBasepointParameter::OnBeginEditEnded(KoDbObjectId, KoDbObjectId otherId)
{
    const KoGePoint3d p = definitionPoint();
    kodb::dynblocks::shiftDefinitionOrigin(this, otherId, KoGeVector3d(p.x, p.y, p.z), false);
}

void KoDbBlockBasepointParameter::OnBeginSaveEnded(KoDbObjectId, KoDbObjectId otherId)
{
    const KoGePoint3d p = definitionPoint();
    kodb::dynblocks::shiftDefinitionOrigin(this, otherId, KoGeVector3d(p.x, p.y, p.z), false);
}

void KoDbBlockBasepointParameter::OnEndEditStarted(KoDbObjectId, KoDbObjectId otherId)
{
    const KoGePoint3d p = definitionPoint();
    kodb::dynblocks::shiftDefinitionOrigin(this, otherId, KoGeVector3d(-p.x, -p.y, -p.z), false);
}

// Takes the shift back for a save, and OnBeginSaveEnded applies it again. The signs must stay
// opposite, or the shifts would add up.
void KoDbBlockBasepointParameter::OnBeginSaveStarted(KoDbObjectId, KoDbObjectId otherId)
{
    const KoGePoint3d p = definitionPoint();
    kodb::dynblocks::shiftDefinitionOrigin(this, otherId, KoGeVector3d(-p.x, -p.y, -p.z), false);
}

// Filing

Tarn::ErrorStatus KoDbBlockBasepointParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    (void)filer->writePoint3d(point());
    (void)filer->writePoint3d(updatedPoint());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfInFields(filer);
    // An id translation pass has no points to read, and records up to kPointsAfter don't hold
    // them, so reading on would take data that belongs to something else.
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler || !isNewerThan(kPointsAfter))
        return status;
    // Read into locals first and stored once the filer reports success, so a record that is cut
    // short doesn't leave half-read points behind.
    KoGePoint3d current;
    KoGePoint3d updated;
    (void)filer->readPoint3d(&current);
    (void)filer->readPoint3d(&updated);
    if (filer->filerStatus() == Tarn::eOk) {
        (void)setPoint(current);
        (void)setUpdatedPoint(updated);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockBasepointParameter");
    (void)filer->writePoint3d(1011, point());
    (void)filer->writePoint3d(1012, updatedPoint());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockBasepointParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock1PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockBasepointParameter"))
        return filer->filerStatus();
    KoDbImpBlock1PtParameter* imp = impOf(this);
    std::uint32_t met = 0;
    // Each point found sets its bit in met: 1011 alone gives 1, 1012 alone gives 2, and both give
    // 3.
    const Tarn::ErrorStatus read = readKindSection(
        filer, {{.code = 1011, .bit = 1, .point = &imp->point}, {.code = 1012, .bit = 2, .point = &imp->updatedPoint}},
        met);
    if (read != Tarn::eOk)
        return read;
    // Older records may lack the points, so they are demanded from newer ones alone. In those, a
    // met of 1 means that 1012 is missing.
    const bool required = isNewerThan(kPointsAfter);
    return checkRequired(filer, met, {{1011, 1, required}, {1012, 2, required}});
}
