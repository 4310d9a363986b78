// The element entity manager: the pairs of block elements and their authoring entities of a database.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "parametric/dynblocks/elements/element_entity_mgr_imp.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/whole_lists.h"

#include <algorithm>
#include <memory>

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

// The manager ends with its database, whose objects have left memory by then: the pairs go without touching them.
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
    element = mImp->pairs[static_cast<std::size_t>(index)]->element;
    entity = mImp->pairs[static_cast<std::size_t>(index)]->entity;
    return Tarn::eOk;
}

KoDbObjectId KoDbBlockElementEntityMgr::findEntity(KoDbObjectId element) const
{
    for (const auto& pair : mImp->pairs)
        if (pair->element == element)
            return pair->entity;
    return KoDbObjectId::kNull;
}

KoDbObjectId KoDbBlockElementEntityMgr::findElement(KoDbObjectId entity) const
{
    for (const auto& pair : mImp->pairs)
        if (pair->entity == entity)
            return pair->element;
    return KoDbObjectId::kNull;
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::getAll(KoArray<KoDbObjectId>& elements,
                                                    KoArray<KoDbObjectId>& entities) const
{
    // The two lists stay of one length: a pair that either cannot take leaves both as they came.
    kodb::dynblocks::WholeAppend addElement(elements);
    kodb::dynblocks::WholeAppend addEntity(entities);
    for (const auto& pair : mImp->pairs) {
        if (!addElement.add(pair->element) || !addEntity.add(pair->entity)) {
            addElement.undo();
            addEntity.undo();
            return Tarn::eOutOfMemory;
        }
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

// Opens an entity for read, erased ones too, and raises it to write even on a locked layer.
Tarn::ErrorStatus openEntityForWrite(KoDbObjectId id, KoDbBlockElementEntity*& entity)
{
    Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, id, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    status = entity->upgradeOpen();
    if (status != Tarn::eOk) {
        (void)entity->close();
        entity = nullptr;
    }
    return status;
}

} // namespace

void KoDbBlockElementEntityMgrImp::record(KoDbObjectId element, KoDbObjectId entity, KoAeEEMgrObj::Operation operation)
{
    if (!database)
        return;
    recordReactor.busy = true;
    if (recordId.isNull()) {
        // Made erased on the first change, the record is never saved.
        auto* made = new KoAeEEMgrObj;
        if (database->addKoDbObject(recordId, made) != Tarn::eOk) {
            delete made;
            recordId.setNull();
            recordReactor.busy = false;
            return;
        }
        made->addReactor(&recordReactor);
        (void)made->erase();
        (void)made->close();
    }
    KoAeEEMgrObj* object = nullptr;
    if (kodbOpenKoDbObject(object, recordId, KoDb::kForWrite, true) == Tarn::eOk) {
        (void)object->set(element, entity, operation);
        (void)object->close();
    }
    recordReactor.busy = false;
}

KoDbElementEntityPair* KoDbBlockElementEntityMgrImp::pairOfEntity(KoDbObjectId entity) const
{
    for (const auto& pair : pairs)
        if (pair->entity == entity)
            return pair.get();
    return nullptr;
}

KoDbElementEntityPair& KoDbBlockElementEntityMgrImp::attach(KoDbObjectId element, KoDbObjectId entity,
                                                            KoDbObject* openElement)
{
    // The pair's place is taken first: once its watcher hangs the reactors on the two objects, placing it must not
    // fail and free them while the objects still hold them.
    pairs.reserve(pairs.size() + 1);
    pairs.push_back(std::make_unique<KoDbElementEntityPair>(*this, element, entity, openElement));
    return *pairs.back();
}

namespace {

// Hangs a reactor on an object, erased or not; an object that does not open is left without it.
void attachTo(KoDbObjectId id, KoDbObjectReactor& reactor)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForNotify, true);
    if (object.status() == Tarn::eOk)
        object->addReactor(&reactor);
}

} // namespace

KoDbElementEntityPairWatcher::KoDbElementEntityPairWatcher(KoDbElementEntityPair& watched, KoDbObject* openElement)
    : elementReactor(*this), entityReactor(*this), pair(watched)
{
    if (openElement)
        openElement->addReactor(&elementReactor);
    else
        attachToElement();
    try {
        attachToEntity();
    } catch (...) {
        // The pair is not made: the element lets go of the reactor that would outlive it.
        if (openElement)
            openElement->removeReactor(&elementReactor);
        else if (KoDbObjectPointer<KoDbObject> element(pair.element, KoDb::kForNotify, true);
                 element.status() == Tarn::eOk)
            element->removeReactor(&elementReactor);
        throw;
    }
}

void KoDbElementEntityPairWatcher::attachToElement()
{
    attachTo(pair.element, elementReactor);
}

void KoDbElementEntityPairWatcher::attachToEntity()
{
    attachTo(pair.entity, entityReactor);
}

void KoDbBlockElementEntityMgrImp::detach(KoDbObjectId entity)
{
    const auto found =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair->entity == entity; });
    if (found == pairs.end())
        return;
    KoDbElementEntityPair& state = **found;
    state.live = false;
    const auto takeOff = [](KoDbObjectId id, KoDbObjectReactor& reactor) {
        KoDbObject* object = nullptr;
        if (id.isNull())
            return true;
        if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
            return false;
        object->removeReactor(&reactor);
        (void)object->close();
        return true;
    };
    const bool elementFree = takeOff(state.element, state.watcher.elementReactor);
    const bool entityFree = takeOff(state.entity, state.watcher.entityReactor);
    if (!elementFree || !entityFree)
        retired.push_back(std::move(*found));
    pairs.erase(found);
}

Tarn::ErrorStatus KoDbBlockElementEntityMgrImp::restorePair(KoDbObjectId elementId, KoDbObjectId entityId)
{
    if (elementId.isNull() || entityId.isNull())
        return Tarn::eInvalidInput;
    KoDbBlockElement* element = nullptr;
    if (kodbOpenKoDbObject(element, elementId, KoDb::kForRead, true) != Tarn::eOk)
        return Tarn::eInvalidInput;
    const bool paired = element->getRxEntity() != nullptr;
    (void)element->close();
    if (!paired)
        return Tarn::eInvalidInput;
    if (const auto* pair = pairOfEntity(entityId))
        return pair->element == elementId ? Tarn::eOk : Tarn::eInvalidInput;
    (void)attach(elementId, entityId, nullptr);
    for (KoDbBlockElementEntityReactor* reactor : reactors)
        reactor->pairRestored(elementId, entityId, kSyncNone);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockElementEntityMgrImp::removePair(KoDbObjectId elementId, KoDbObjectId entityId, bool silent)
{
    if (elementId.isNull() || entityId.isNull())
        return Tarn::eInvalidInput;
    const auto* pair = pairOfEntity(entityId);
    if (!pair)
        return Tarn::eOk;
    if (pair->element != elementId)
        return Tarn::eInvalidInput;
    if (!silent)
        record(elementId, entityId, KoAeEEMgrObj::kBeforeRemove);
    detach(entityId);
    if (!silent)
        record(elementId, entityId, KoAeEEMgrObj::kAfterRemove);
    for (KoDbBlockElementEntityReactor* reactor : reactors)
        reactor->pairRemoved(elementId, entityId);
    return Tarn::eOk;
}

// Keeping both sides in step

void KoDbBlockElementObjReactor::modified(const KoDbObject* object)
{
    const auto* element = KoDbBlockElement::cast(object);
    if (!mWatcher.pair.live || !element || mWatcher.syncing || mWatcher.elementErasing || mWatcher.entityErasing)
        return;
    mWatcher.syncing = true;
    KoDbBlockElementEntity* entity = nullptr;
    if (openEntityForWrite(mWatcher.pair.entity, entity) == Tarn::eOk) {
        (void)entity->sync(element);
        (void)entity->close();
    }
    mWatcher.syncing = false;
}

void KoDbBlockElementObjReactor::erased(const KoDbObject* object, bool erasing)
{
    if (!mWatcher.pair.live)
        return;
    if (!erasing) {
        mWatcher.elementErasing = false;
        return;
    }
    if (mWatcher.elementErasing || mWatcher.entityErasing)
        return;
    mWatcher.elementErasing = true;
    KoDbBlockElementEntityMgrImp& manager = mWatcher.pair.manager;
    const KoDbObjectId elementId = mWatcher.pair.element;
    const KoDbObjectId entityId = mWatcher.pair.entity;
    const_cast<KoDbObject*>(object)->removeReactor(this);
    KoDbBlockElementEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, entityId, KoDb::kForRead, true) == Tarn::eOk) {
        entity->removeReactor(&mWatcher.entityReactor);
        (void)entity->close();
    }
    manager.record(elementId, entityId, KoAeEEMgrObj::kBeforeRemove);
    if (openEntityForWrite(entityId, entity) == Tarn::eOk) {
        (void)entity->erase();
        (void)entity->close();
    }
    manager.record(elementId, entityId, KoAeEEMgrObj::kAfterRemove);
    mWatcher.pair.element.setNull();
    mWatcher.pair.entity.setNull();
}

void KoDbBlockEntityObjReactor::modified(const KoDbObject* object)
{
    const auto* entity = KoDbBlockElementEntity::cast(object);
    if (!mWatcher.pair.live || !entity || mWatcher.syncing || mWatcher.elementErasing || mWatcher.entityErasing)
        return;
    mWatcher.syncing = true;
    KoDbBlockElement* element = nullptr;
    if (kodbOpenKoDbObject(element, mWatcher.pair.element, KoDb::kForWrite, true) == Tarn::eOk) {
        (void)element->sync(entity);
        (void)element->close();
    }
    mWatcher.syncing = false;
}

void KoDbBlockEntityObjReactor::erased(const KoDbObject* object, bool erasing)
{
    if (!mWatcher.pair.live)
        return;
    if (!erasing) {
        mWatcher.entityErasing = false;
        return;
    }
    if (mWatcher.elementErasing || mWatcher.entityErasing)
        return;
    KoDbBlockElementEntityMgrImp& manager = mWatcher.pair.manager;
    const KoDbObjectId elementId = mWatcher.pair.element;
    const KoDbObjectId entityId = mWatcher.pair.entity;
    KoDbBlockElement* element = nullptr;
    if (kodbOpenKoDbObject(element, elementId, KoDb::kForRead, true) != Tarn::eOk)
        return;
    // A grip's parameter hears that the grip of its component goes.
    if (const auto* grip = KoDbBlockGrip::cast(element)) {
        KoDbBlockParameter::ParameterComponent component{};
        KoDbBlockParameter* parameter = nullptr;
        if (grip->getAssociatedParameterComponent(component) == Tarn::eOk &&
            grip->getAssociatedParameter(&parameter, KoDb::kForWrite) == Tarn::eOk) {
            (void)parameter->gripErased(component);
            kodb::dynblocks::closeResident(parameter);
        }
    }
    const std::uint32_t nodeId = element->nodeId();
    KoDbEvalGraph* graph = nullptr;
    const bool inGraph = nodeId != 0 && element->getGraph(graph, KoDb::kForWrite) == Tarn::eOk;
    (void)element->close();
    mWatcher.entityErasing = true;
    const_cast<KoDbObject*>(object)->removeReactor(this);
    manager.record(elementId, entityId, KoAeEEMgrObj::kBeforeRemove);
    // The element leaves its graph with its entity; one whose graph does not open stays as it is.
    if (inGraph) {
        (void)kodbDetachAndEraseObject(graph, nodeId);
        kodb::dynblocks::closeResident(graph);
    }
    manager.record(elementId, entityId, KoAeEEMgrObj::kAfterRemove);
    mWatcher.pair.element.setNull();
    mWatcher.pair.entity.setNull();
}

void KoAeEEMgrObjReactor::modifyUndone(const KoDbObject* object)
{
    const auto* record = KoAeEEMgrObj::cast(object);
    if (busy || !record)
        return;
    const KoDbObjectId element = record->elementId();
    const KoDbObjectId entity = record->entityId();
    if (element.isNull() || entity.isNull())
        return;
    switch (record->operation()) {
    case KoAeEEMgrObj::kAfterAdd:
    case KoAeEEMgrObj::kBeforeRemove: (void)mManager.restorePair(element, entity); break;
    case KoAeEEMgrObj::kBeforeAdd:
    case KoAeEEMgrObj::kAfterRemove: (void)mManager.removePair(element, entity, true); break;
    default: break;
    }
}

namespace {

// Closes an object opened here on every way out, also when what is done with it throws.
struct ClosedOnExit
{
    explicit ClosedOnExit(KoDbObject* opened) : object(opened) {}
    ~ClosedOnExit() { (void)object->close(); }
    ClosedOnExit(const ClosedOnExit&) = delete;
    ClosedOnExit& operator=(const ClosedOnExit&) = delete;
    KoDbObject* object;
};

} // namespace

Tarn::ErrorStatus kodbiSyncElementAndEntity(KoDbBlockElement* element, KoDbObjectId entityId, bool toEntity)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->database() || element->objectId().isNull())
        return Tarn::eNotInDatabase;
    if (toEntity) {
        if (!element->isReadEnabled())
            return Tarn::eNotOpenForRead;
        KoDbBlockElementEntity* entity = nullptr;
        Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, entityId, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        const ClosedOnExit closed{entity};
        // An authoring entity on a locked layer still follows its element.
        status = entity->imp()->upgradeOpen(true);
        return status == Tarn::eOk ? entity->sync(element) : status;
    }
    if (!element->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    KoDbBlockElementEntity* entity = nullptr;
    Tarn::ErrorStatus status = kodbOpenKoDbObject(entity, entityId, KoDb::kForRead, true);
    if (status != Tarn::eOk)
        return status;
    const ClosedOnExit closed{entity};
    return element->sync(entity);
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::addPair(KoDbBlockElement* element, KoDbObjectId entityId,
                                                     eSyncDirection direction)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->database() || element->objectId().isNull())
        return Tarn::eNotInDatabase;
    if (!element->getRxEntity() || entityId.isNull())
        return Tarn::eInvalidInput;
    if (const auto* pair = mImp->pairOfEntity(entityId))
        return pair->element == element->objectId() ? Tarn::eOk : Tarn::eInvalidInput;
    if (direction == kSyncElementToEntity || direction == kSyncEntityToElement) {
        const Tarn::ErrorStatus status =
            kodbiSyncElementAndEntity(element, entityId, direction == kSyncElementToEntity);
        if (status != Tarn::eOk)
            return status;
    }
    mImp->record(element->objectId(), entityId, KoAeEEMgrObj::kBeforeAdd);
    (void)mImp->attach(element->objectId(), entityId, element);
    mImp->record(element->objectId(), entityId, KoAeEEMgrObj::kAfterAdd);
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
    return mImp->removePair(elementId, entityId, false);
}

Tarn::ErrorStatus KoDbBlockElementEntityMgr::removeAll()
{
    while (!mImp->pairs.empty())
        mImp->detach(mImp->pairs.back()->entity);
    return Tarn::eOk;
}

// The origin of a definition

namespace kodb::dynblocks {

namespace {

// Whether the entity's element has a place in the definition that moves with its origin.
bool movesWithOrigin(const KoDbEntity* entity)
{
    return KoDbBlockParameterEntity::cast(entity) || KoDbBlockActionEntityWithBasePt::cast(entity) ||
           KoDbBlockStretchActionEntity::cast(entity) || KoDbBlockPolarStretchActionEntity::cast(entity);
}

} // namespace

void shiftDefinitionOrigin(KoDbBlockBasepointParameter* basepoint, KoDbObjectId blockId, const KoGeVector3d& offset,
                           bool reset)
{
    if (!basepoint || offset.isZeroLength())
        return;
    const KoGeMatrix3d translation = KoGeMatrix3d::translation(offset);
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, blockId, KoDb::kForRead) == Tarn::eOk) {
        KoDbBlockTableRecordIterator* raw = nullptr;
        if (block->newIterator(raw) == Tarn::eOk) {
            const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
            for (; !walk->done(); walk->step()) {
                KoDbEntity* entity = nullptr;
                if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                    continue;
                // The authoring entities follow their elements below.
                if (!KoDbBlockElementEntity::cast(entity) && entity->upgradeOpen() == Tarn::eOk)
                    (void)entity->transformBy(translation);
                (void)entity->close();
            }
        }
        (void)block->close();
    }
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(basepoint->database());
    if (!manager)
        return;
    KoArray<KoDbObjectId> elements;
    KoArray<KoDbObjectId> entities;
    (void)manager->getAll(elements, entities);
    for (int i = 0; i < entities.length(); ++i) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, entities[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        const bool moves = movesWithOrigin(entity);
        (void)entity->close();
        if (!moves)
            continue;
        if (elements[i] == basepoint->objectId()) {
            const bool wasRead = !basepoint->isWriteEnabled();
            if (wasRead && basepoint->upgradeOpen() != Tarn::eOk)
                continue;
            const KoGePoint3d point = reset ? KoGePoint3d::kOrigin : basepoint->definitionPoint();
            (void)basepoint->setUpdatedPoint(point);
            (void)basepoint->setPoint(point);
            if (wasRead)
                (void)basepoint->downgradeOpen();
            continue;
        }
        KoDbBlockElement* element = nullptr;
        if (kodbOpenKoDbObject(element, elements[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        (void)element->transformDefinitionBy(translation);
        (void)element->close();
    }
}

} // namespace kodb::dynblocks
