// Element entities: the authoring entities of block elements and parameters.

#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockElementEntity, KoDbEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockParameterEntity, KoDbBlockElementEntity)

KoDbBlockElementEntity::~KoDbBlockElementEntity() = default;

KoString KoDbBlockElementEntity::name() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockElementEntity::setName(const KoString& name)
{
    (void)name;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElementEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

KoRxClass* KoDbBlockElementEntity::getRxElement() const
{
    return nullptr;
}

KoDbObjectId KoDbBlockElementEntity::getElement() const
{
    return {};
}

bool KoDbBlockElementEntity::alertOn() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockElementEntity::setAlertOn(bool on)
{
    (void)on;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockElementEntity::alertHitTest(const KoGePoint3d& point) const
{
    (void)point;
    return false;
}

Tarn::ErrorStatus KoDbBlockElementEntity::moveGripPoints(const KoArray<std::int32_t>& indices,
                                                         const KoGeVector3d& offset)
{
    (void)indices;
    (void)offset;
    return Tarn::eNotImplementedYet;
}

KoString KoDbBlockElementEntity::type() const
{
    return {};
}

KoGePoint3d KoDbBlockElementEntity::anchorPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockElementEntity::getClassID(kodb::platform::Guid* classId) const
{
    (void)classId;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElementEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElementEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockElementEntity::KoDbBlockElementEntity(KoDbImpEntity* imp) : KoDbEntity(imp) {}

bool KoDbBlockElementEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    (void)draw;
    return false;
}

void KoDbBlockElementEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    (void)draw;
}
