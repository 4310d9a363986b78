// The element entity manager: the pairs of block elements and their authoring entities of a database.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/runtime/classes/rx_class.h>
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
    assertWriteEnabled();
    if (KoDbObject::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbHardPointerId element;
    KoDbHardPointerId entity;
    std::uint16_t operation = 0;
    (void)filer->readHardPointerId(&element);
    (void)filer->readHardPointerId(&entity);
    (void)filer->readUInt16(&operation);
    mElementId = element;
    mEntityId = entity;
    mOperation = operation <= kAfterRemove ? static_cast<Operation>(operation) : kNoOperation;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoAeEEMgrObj::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeHardPointerId(mElementId);
    (void)filer->writeHardPointerId(mEntityId);
    (void)filer->writeUInt16(mOperation);
    return filer->filerStatus();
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

// Pairs

namespace {

// Records a pair change in the manager's record object, which the database's undo keeps: made erased on the first
// change, it is never saved.
void recordChange(KoDbBlockElementEntityMgrImp* imp, KoDbObjectId element, KoDbObjectId entity,
                  KoAeEEMgrObj::Operation operation)
{
    if (!imp->database)
        return;
    if (imp->recordId.isNull()) {
        auto* record = new KoAeEEMgrObj;
        if (imp->database->addKoDbObject(imp->recordId, record) != Tarn::eOk) {
            delete record;
            imp->recordId.setNull();
            return;
        }
        (void)record->erase();
        (void)record->close();
    }
    KoAeEEMgrObj* record = nullptr;
    if (kodbOpenKoDbObject(record, imp->recordId, KoDb::kForWrite, true) != Tarn::eOk)
        return;
    (void)record->set(element, entity, operation);
    (void)record->close();
}

const KoDbBlockElementEntityMgrImp::Pair* pairOfEntity(const KoDbBlockElementEntityMgrImp* imp, KoDbObjectId entity)
{
    for (const auto& pair : imp->pairs)
        if (pair.entity == entity)
            return &pair;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbBlockElementEntityMgr::addPair(KoDbBlockElement* element, KoDbObjectId entityId,
                                                     eSyncDirection direction)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->database() || element->objectId().isNull())
        return Tarn::eNotInDatabase;
    if (!element->getRxEntity() || entityId.isNull())
        return Tarn::eInvalidInput;
    if (const auto* pair = pairOfEntity(mImp, entityId))
        return pair->element == element->objectId() ? Tarn::eOk : Tarn::eInvalidInput;
    if (direction == kSyncElementToEntity) {
        if (!element->isReadEnabled())
            return Tarn::eNotOpenForRead;
        KoDbBlockElementEntity* entity = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite, true);
        if (status != Tarn::eOk)
            return status;
        status = entity->sync(element);
        (void)entity->close();
        if (status != Tarn::eOk)
            return status;
    } else if (direction == kSyncEntityToElement) {
        if (!element->isWriteEnabled())
            return Tarn::eNotOpenForWrite;
        KoDbBlockElementEntity* entity = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, entityId, KoDb::kForRead, true);
        if (status != Tarn::eOk)
            return status;
        status = element->sync(entity);
        (void)entity->close();
        if (status != Tarn::eOk)
            return status;
    }
    recordChange(mImp, element->objectId(), entityId, KoAeEEMgrObj::kBeforeAdd);
    mImp->pairs.push_back({element->objectId(), entityId});
    recordChange(mImp, element->objectId(), entityId, KoAeEEMgrObj::kAfterAdd);
    for (KoDbBlockElementEntityReactor* reactor : mImp->reactors)
        reactor->pairAdded(element, entityId, direction);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::createPair(KoDbBlockElement* element, KoDbBlockTableRecord* block)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->database() || element->objectId().isNull())
        return Tarn::eNotInDatabase;
    KoRxClass* entityClass = element->getRxEntity();
    if (!entityClass || !block)
        return Tarn::eInvalidInput;
    if (!block->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoRxObject* made = entityClass->create();
    auto* entity = KoDbBlockElementEntity::cast(made);
    if (!entity) {
        delete made;
        return Tarn::eInvalidInput;
    }
    KoDbObjectId entityId;
    const Tarn::ErrorStatus appended = block->appendKoDbEntity(entityId, entity);
    if (appended != Tarn::eOk) {
        delete entity;
        return appended;
    }
    (void)entity->close();
    return addPair(element, entityId, kSyncElementToEntity);
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::removePair(KoDbObjectId elementId, KoDbObjectId entityId)
{
    if (elementId.isNull() || entityId.isNull())
        return Tarn::eInvalidInput;
    const auto* pair = pairOfEntity(mImp, entityId);
    if (!pair)
        return Tarn::eOk;
    if (pair->element != elementId)
        return Tarn::eInvalidInput;
    recordChange(mImp, elementId, entityId, KoAeEEMgrObj::kBeforeRemove);
    std::erase_if(mImp->pairs, [&](const auto& each) { return each.entity == entityId; });
    recordChange(mImp, elementId, entityId, KoAeEEMgrObj::kAfterRemove);
    for (KoDbBlockElementEntityReactor* reactor : mImp->reactors)
        reactor->pairRemoved(elementId, entityId);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::removeAll()
{
    mImp->pairs.clear();
    return Tarn::eOk;
}
