// Block parameters: grips, properties and chained actions.

#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockParameter, KoDbBlockElement)

KoDbBlockParameter::~KoDbBlockParameter() = default;

Tarn::ErrorStatus KoDbBlockParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    (void)component;
    (void)gripNodeId;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::removeGrip(ParameterComponent component)
{
    (void)component;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::gripErased(ParameterComponent component)
{
    (void)component;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::getNumberOfGrips(std::int32_t& count) const
{
    (void)count;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::setNumberOfGrips(std::int32_t count)
{
    (void)count;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode mode) const
{
    (void)grips;
    (void)mode;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::getComponentForGrip(std::uint32_t gripNodeId, ParameterComponent& component) const
{
    (void)gripNodeId;
    (void)component;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::resetGrips()
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockParameter::showProperties() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockParameter::setShowProperties(bool show)
{
    (void)show;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockParameter::chainActions() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockParameter::setChainActions(bool chain)
{
    (void)chain;
    return Tarn::eNotImplementedYet;
}

void KoDbBlockParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    (void)descriptors;
}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                       KoDbEvalVariant& value) const
{
    (void)name;
    (void)transform;
    (void)value;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    (void)name;
    (void)value;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d& transform,
                                                       const KoDbEvalVariant& value)
{
    (void)name;
    (void)transform;
    (void)value;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    (void)name;
    (void)value;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyConnectionName(const KoString& name, KoString& connectionName) const
{
    (void)name;
    (void)connectionName;
    return Tarn::eNotImplementedYet;
}

void KoDbBlockParameter::removedFromGraph(KoDbEvalGraph* graph)
{
    (void)graph;
}

bool KoDbBlockParameter::historyRequired() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockParameter::sync(const KoDbBlockElementEntity* entity)
{
    (void)entity;
    return Tarn::eNotImplementedYet;
}

void KoDbBlockParameter::auditAlertState() {}

KoRxClass* KoDbBlockParameter::getRxEntity() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbBlockParameter::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::ztxInFields(KoDbZtxFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockParameter::KoDbBlockParameter(KoDbImpObject* imp) : KoDbBlockElement(imp) {}
