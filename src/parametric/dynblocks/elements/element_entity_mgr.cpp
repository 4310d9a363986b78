// The element entity manager: the pairs of block elements and their authoring entities of a database.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "parametric/dynblocks/elements/element_entity_mgr_imp.h"

#include <algorithm>

KORX_CONS_DEFINE_MEMBERS(KoAeEEMgrObj, KoDbObject, .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = 53,
                         .proxyFlags = 1024, .ztxName = u"KOAEEEMGROBJ", .appName = u"KoAeEEMgrObj")

KoAeEEMgrObj::KoAeEEMgrObj() = default;

KoAeEEMgrObj::~KoAeEEMgrObj() = default;

KoDbObjectId KoAeEEMgrObj::elementId() const
{
    assertReadEnabled();
    return mElementId;
}

KoDbObjectId KoAeEEMgrObj::entityId() const
{
    assertReadEnabled();
    return mEntityId;
}

KoAeEEMgrObj::Operation KoAeEEMgrObj::operation() const
{
    assertReadEnabled();
    return mOperation;
}

Tarn::ErrorStatus KoAeEEMgrObj::set(KoDbObjectId elementId, KoDbObjectId entityId, Operation operation)
{
    assertWriteEnabled();
    mElementId = elementId;
    mEntityId = entityId;
    mOperation = operation;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoAeEEMgrObj::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoAeEEMgrObj::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

namespace kodb {

void BlockElementEntityMgrDeleter::operator()(KoDbBlockElementEntityMgr* manager) const
{
    delete manager;
}

} // namespace kodb

KoDbBlockElementEntityMgr* kodbGetBlockElementEntityMgr(KoDbDatabase* database)
{
    if (!database)
        return nullptr;
    auto& slot = KoDbImpDatabase::of(database)->blockElementEntityMgrSlot();
    if (!slot)
        slot.reset(new KoDbBlockElementEntityMgr(database));
    return slot.get();
}

KoDbBlockElementEntityMgr::KoDbBlockElementEntityMgr(KoDbDatabase* database)
    : mImp(new KoDbBlockElementEntityMgrImp(database))
{}

KoDbBlockElementEntityMgr::~KoDbBlockElementEntityMgr()
{
    delete mImp;
}

KoDbBlockElementEntityMgrImp* KoDbBlockElementEntityMgr::imp() const
{
    return mImp;
}

std::int32_t KoDbBlockElementEntityMgr::getCount() const
{
    return static_cast<std::int32_t>(mImp->pairs.size());
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::getAt(std::int32_t index, KoDbObjectId& element,
                                                   KoDbObjectId& entity) const
{
    if (index < 0 || index >= getCount())
        return Tarn::eInvalidInput;
    element = mImp->pairs[static_cast<std::size_t>(index)].element;
    entity = mImp->pairs[static_cast<std::size_t>(index)].entity;
    return Tarn::eOk;
}

KoDbObjectId KoDbBlockElementEntityMgr::findEntity(KoDbObjectId element) const
{
    for (const auto& pair : mImp->pairs)
        if (pair.element == element)
            return pair.entity;
    return KoDbObjectId::kNull;
}

KoDbObjectId KoDbBlockElementEntityMgr::findElement(KoDbObjectId entity) const
{
    for (const auto& pair : mImp->pairs)
        if (pair.entity == entity)
            return pair.element;
    return KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::getAll(KoArray<KoDbObjectId>& elements,
                                                    KoArray<KoDbObjectId>& entities) const
{
    for (const auto& pair : mImp->pairs) {
        elements.append(pair.element);
        entities.append(pair.entity);
    }
    return Tarn::eOk;
}

void KoDbBlockElementEntityMgr::setBlockTableRecordId(KoDbObjectId blockId)
{
    mImp->blockTableRecordId = blockId;
}

KoDbObjectId KoDbBlockElementEntityMgr::blockTableRecordId() const
{
    return mImp->blockTableRecordId;
}

void KoDbBlockElementEntityMgr::addReactor(KoDbBlockElementEntityReactor* reactor)
{
    if (reactor)
        mImp->reactors.push_back(reactor);
}

void KoDbBlockElementEntityMgr::removeReactor(KoDbBlockElementEntityReactor* reactor)
{
    if (!reactor)
        return;
    std::erase(mImp->reactors, reactor);
}

KoDbBlockElementEntityReactor::~KoDbBlockElementEntityReactor() = default;
void KoDbBlockElementEntityReactor::pairAdded(const KoDbBlockElement*, KoDbObjectId, eSyncDirection) {}
void KoDbBlockElementEntityReactor::pairRestored(KoDbObjectId, KoDbObjectId, eSyncDirection) {}
void KoDbBlockElementEntityReactor::pairRemoved(KoDbObjectId, KoDbObjectId) {}
