// Parameter entities: what every authoring entity of a parameter shows.

#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"

KoDbBlockParameterEntity::~KoDbBlockParameterEntity() = default;

bool KoDbBlockParameterEntity::showProperties() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::setShowProperties(bool show)
{
    (void)show;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::getChainActions(bool& chain) const
{
    (void)chain;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::setChainActions(bool chain)
{
    (void)chain;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::getNumberOfGrips(std::int32_t& count) const
{
    (void)count;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::setNumberOfGrips(std::int32_t count)
{
    (void)count;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

KoRxClass* KoDbBlockParameterEntity::getRxElement() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockParameterEntity::KoDbBlockParameterEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}
