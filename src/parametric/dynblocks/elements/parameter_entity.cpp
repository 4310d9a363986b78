// Parameter entities: what every authoring entity of a parameter shows, and what it reaches of its parameter.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"

using namespace kodb::dynblocks;

KoDbBlockParameterEntity::KoDbBlockParameterEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}

KoDbBlockParameterEntity::~KoDbBlockParameterEntity() = default;

bool KoDbBlockParameterEntity::showProperties() const
{
    assertReadEnabled();
    return impOf(this)->showProperties;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::setShowProperties(bool show)
{
    assertWriteEnabled();
    impOf(this)->showProperties = show;
    return Tarn::eOk;
}

namespace {

// The paired parameter, open in the mode for the time of a scope.
class PairedParameter
{
public:
    /// An entity without an element gives eInvalidInput.
    PairedParameter(const KoDbBlockParameterEntity& entity, KoDb::OpenMode mode)
    {
        const KoDbObjectId element = entity.getElement();
        mStatus = element.isNull() ? Tarn::eInvalidInput : kodbOpenKoDbObject(mParameter, element, mode);
    }
    ~PairedParameter()
    {
        if (mParameter)
            (void)mParameter->close();
    }
    PairedParameter(const PairedParameter&) = delete;
    PairedParameter& operator=(const PairedParameter&) = delete;

    Tarn::ErrorStatus status() const { return mStatus; }
    KoDbBlockParameter* operator->() const { return mParameter; }

private:
    KoDbBlockParameter* mParameter = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

} // namespace

Tarn::ErrorStatus KoDbBlockParameterEntity::getChainActions(bool& chain) const
{
    if (getElement().isNull())
        chain = false;
    PairedParameter parameter(*this, KoDb::kForRead);
    if (parameter.status() != Tarn::eOk)
        return parameter.status();
    chain = parameter->chainActions();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::setChainActions(bool chain)
{
    assertWriteEnabled();
    PairedParameter parameter(*this, KoDb::kForWrite);
    return parameter.status() != Tarn::eOk ? parameter.status() : parameter->setChainActions(chain);
}

Tarn::ErrorStatus KoDbBlockParameterEntity::getNumberOfGrips(std::int32_t& count) const
{
    PairedParameter parameter(*this, KoDb::kForRead);
    return parameter.status() != Tarn::eOk ? parameter.status() : parameter->getNumberOfGrips(count);
}

// Whatever the parameter made of the count, it checks itself again and the entity shows its alert.
Tarn::ErrorStatus KoDbBlockParameterEntity::setNumberOfGrips(std::int32_t count)
{
    assertWriteEnabled();
    PairedParameter parameter(*this, KoDb::kForWrite);
    if (parameter.status() != Tarn::eOk)
        return parameter.status();
    const Tarn::ErrorStatus status = parameter->setNumberOfGrips(count);
    parameter->auditAlertState();
    (void)setAlertOn(parameter->alertState() != 0);
    return status;
}

bool KoDbBlockParameterEntity::isPropertyLabelUnique(const KoString& label, KoString* suggestion) const
{
    PairedParameter parameter(*this, KoDb::kForRead);
    if (parameter.status() != Tarn::eOk)
        return true;
    KoDbEvalGraph* graph = nullptr;
    if (parameter->getGraph(graph, KoDb::kForRead) != Tarn::eOk)
        return true;
    const bool unique = KoDbBlockParameter::isPropertyLabelUnique(graph, label, suggestion);
    if (!graph->objectId().isNull())
        (void)graph->close();
    return unique;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::sync(const KoDbBlockElement* element)
{
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    if (const auto* parameter = KoDbBlockParameter::cast(element))
        impOf(this)->showProperties = parameter->showProperties();
    return Tarn::eOk;
}

KoRxClass* KoDbBlockParameterEntity::getRxElement() const
{
    return KoDbBlockParameter::desc();
}

Tarn::ErrorStatus KoDbBlockParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    (void)filer->writeBool(impOf(this)->showProperties);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockElementEntity::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    (void)filer->readBool(&impOf(this)->showProperties);
    return filer->filerStatus();
}
