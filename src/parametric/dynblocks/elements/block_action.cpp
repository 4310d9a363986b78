// Block actions: selections, display locations and the base point of actions that turn or scale.

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockAction, KoDbBlockElement)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionWithBasePt, KoDbBlockAction)

KoDbBlockAction::~KoDbBlockAction() = default;

KoGePoint3d KoDbBlockAction::displayLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockAction::setDisplayLocation(const KoGePoint3d& location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

KoDbObjectIdArray KoDbBlockAction::selectionSet() const
{
    return KoDbObjectIdArray();
}

Tarn::ErrorStatus KoDbBlockAction::setSelectionSet(const KoDbObjectIdArray& selection)
{
    (void)selection;
    return Tarn::eNotImplementedYet;
}

KoArray<std::uint32_t> KoDbBlockAction::elementSelectionSet() const
{
    return KoArray<std::uint32_t>();
}

Tarn::ErrorStatus KoDbBlockAction::getAssociatedParameter(KoDbBlockParameter** parameter, KoDb::OpenMode mode) const
{
    (void)parameter;
    (void)mode;
    return Tarn::eNotImplementedYet;
}

std::uint32_t KoDbBlockAction::drivingParameterNodeId() const
{
    return 0;
}

Tarn::ErrorStatus KoDbBlockAction::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockAction::transformsElementWhole(std::uint32_t nodeId) const
{
    (void)nodeId;
    return false;
}

Tarn::ErrorStatus KoDbBlockAction::transformSelectionSet(const KoGeMatrix3d& transform, const KoDbEvalContext* context)
{
    (void)transform;
    (void)context;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockAction::isActivatable()
{
    return false;
}

void KoDbBlockAction::addedToGraph(KoDbEvalGraph* graph)
{
    (void)graph;
}

void KoDbBlockAction::adjacentEdgeAdded(std::uint32_t fromId, std::uint32_t toId, bool invertible)
{
    (void)fromId;
    (void)toId;
    (void)invertible;
}

void KoDbBlockAction::adjacentNodeRemoved(std::uint32_t nodeId)
{
    (void)nodeId;
}

Tarn::ErrorStatus KoDbBlockAction::sync(const KoDbBlockElementEntity* entity)
{
    (void)entity;
    return Tarn::eNotImplementedYet;
}

void KoDbBlockAction::auditAlertState() {}

Tarn::ErrorStatus KoDbBlockAction::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockAction::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockAction::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockAction::KoDbBlockAction(KoDbImpObject* imp) : KoDbBlockElement(imp) {}

KoDbBlockActionWithBasePt::~KoDbBlockActionWithBasePt() = default;

KoGePoint3d KoDbBlockActionWithBasePt::basePoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::setBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockActionWithBasePt::dependent() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::setDependent(bool dependent)
{
    (void)dependent;
    return Tarn::eNotImplementedYet;
}

KoGeVector3d KoDbBlockActionWithBasePt::basePointOffset() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::setBasePointOffset(const KoGeVector3d& offset)
{
    (void)offset;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockActionWithBasePt::hasInstanceData() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    (void)chain;
    (void)isNewest;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::saveInstanceData(resbuf*& chain) const
{
    (void)chain;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockActionWithBasePt::KoDbBlockActionWithBasePt(KoDbImpObject* imp) : KoDbBlockAction(imp) {}
