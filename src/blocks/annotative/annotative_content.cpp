#include <kodb/objects/scales/annotative_content.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"

#include <map>
#include <memory>
#include <set>
#include <string_view>

namespace {

bool isAnnotative(KoDbObject* object)
{
    const KoDbAnnotativeObjectPE* extension = KoDbAnnotativeObjectPE::of(object);
    return extension && extension->annotative(object);
}

/// Walks the entities of a block, erased ones passed over, and hands each one that opens for read to `visit`
/// until it answers false. The status of opening the block and making its iterator.
template <class Visit>
Tarn::ErrorStatus walkBlock(KoDbObjectId blockId, Visit visit)
{
    std::unique_ptr<KoDbBlockTableRecordIterator> entities;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        if (block.status() != Tarn::eOk)
            return block.status();
        KoDbBlockTableRecordIterator* made = nullptr;
        if (const Tarn::ErrorStatus status = block->newIterator(made, true, true); status != Tarn::eOk)
            return status;
        entities.reset(made);
    }
    for (; !entities->done(); entities->step(true, true)) {
        KoDbEntity* entity = nullptr;
        if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk || !entity)
            continue;
        const bool more = visit(*entity);
        (void)entity->close();
        if (!more)
            break;
    }
    return Tarn::eOk;
}

// The blocks on the way down: a damaged drawing may hold a block that refers to itself.
Tarn::ErrorStatus contentOf(KoDbBlockReference& reference, bool& has, std::set<KoDbObjectId>& onTheWay)
{
    if (isAnnotative(&reference)) {
        has = true;
        return Tarn::eOk;
    }
    const KoDbObjectId blockId = reference.blockTableRecord();
    if (!onTheWay.insert(blockId).second)
        return Tarn::eOk;
    const Tarn::ErrorStatus walked = walkBlock(blockId, [&](KoDbEntity& entity) {
        if (auto* nested = KoDbBlockReference::cast(&entity))
            (void)contentOf(*nested, has, onTheWay);
        else
            has = isAnnotative(&entity);
        return !has;
    });
    onTheWay.erase(blockId);
    return walked == Tarn::eOk ? Tarn::eOk : Tarn::eInvalidInput;
}

bool isAttributeDefinition(const KoDbEntity& entity)
{
    for (const KoRxClass* c = entity.isA(); c; c = c->parentClass())
        if (std::u16string_view(c->name()) == u"KoDbAttributeDefinition")
            return true;
    return false;
}

// Whether the entity has an owner that is neither model space nor paper space of the working drawing; with no
// working drawing, no owner is.
bool outsideTheSpaces(const KoDbEntity& entity)
{
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbImpDatabase* working = KoDbImpDatabase::of(host ? host->workingDatabase() : nullptr);
    const KoDbObjectId owner = entity.ownerId();
    return working && !owner.isNull() && owner != working->modelSpaceId() && owner != working->paperSpaceId();
}

void queueOne(KoDbObjectId id)
{
    (void)kodbQueueForRegen(&id, 1);
}

} // namespace

Tarn::ErrorStatus kodbGetBlockAnnotativeEntities(KoDbObjectId blockId, KoArray<KoDbObjectId>& ids,
                                                 KoArray<KoDbObjectId>& visited, bool stopAtFirst)
{
    if (visited.contains(blockId))
        return Tarn::eOk;
    // A list left short would leave annotative entities out of what is done to all of them: a failure gives both
    // lists back as they came.
    const int idsBefore = ids.length();
    const int visitedBefore = visited.length();
    const auto failure = [&](Tarn::ErrorStatus status) {
        ids.setLogicalLength(idsBefore);
        visited.setLogicalLength(visitedBefore);
        return status;
    };
    if (visited.append(blockId) < 0)
        return failure(Tarn::eOutOfMemory);
    Tarn::ErrorStatus failed = Tarn::eOk;
    const Tarn::ErrorStatus walked = walkBlock(blockId, [&](KoDbEntity& entity) {
        // A definition inside a block shows only through the attributes made from it.
        const bool hit = isAnnotative(&entity) && !(isAttributeDefinition(entity) && outsideTheSpaces(entity));
        const auto* reference = hit ? nullptr : KoDbBlockReference::cast(&entity);
        if (reference && reference->hasAttributes()) {
            const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
            for (attributes->start(); !attributes->done(); attributes->step()) {
                KoDbObjectPointer<KoDbEntity> attribute(attributes->objectId(), KoDb::kForRead);
                if (attribute.status() != Tarn::eOk || !isAnnotative(attribute.object()))
                    continue;
                if (ids.append(attributes->objectId()) < 0) {
                    failed = Tarn::eOutOfMemory;
                    return false;
                }
                if (stopAtFirst)
                    break;
            }
        }
        const KoDbObjectId nested = reference ? reference->blockTableRecord() : KoDbObjectId::kNull;
        if (hit) {
            if (ids.append(entity.objectId()) < 0) {
                failed = Tarn::eOutOfMemory;
                return false;
            }
            return !stopAtFirst;
        }
        if (!nested.isNull())
            failed = kodbGetBlockAnnotativeEntities(nested, ids, visited, stopAtFirst);
        return failed == Tarn::eOk;
    });
    const Tarn::ErrorStatus status = walked != Tarn::eOk ? walked : failed;
    return status == Tarn::eOk ? status : failure(status);
}

Tarn::ErrorStatus kodbGetAnnotativeEntities(KoDbDatabase* database, KoArray<KoDbObjectId>& ids, bool stopAtFirst)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eNullObjectPointer;
    KoArray<KoDbObjectId> visited;
    return kodbGetBlockAnnotativeEntities(imp->modelSpaceId(), ids, visited, stopAtFirst);
}

namespace kodb {

Tarn::ErrorStatus hasAnnotativeContent(KoDbBlockReference* reference, bool& has)
{
    has = false;
    if (!reference)
        return Tarn::eInvalidInput;
    std::set<KoDbObjectId> onTheWay;
    return contentOf(*reference, has, onTheWay);
}

} // namespace kodb

void queueAnnotationAttributesForRegen(KoDbBlockReference* reference, bool annotativeReference)
{
    if (!reference || !reference->database())
        return;
    if (!reference->hasAttributes())
        return;
    const std::unique_ptr<KoDbObjectIterator> attributes(reference->attributeIterator());
    for (attributes->start(); !attributes->done(); attributes->step()) {
        KoDbObjectId id = attributes->objectId();
        bool queued = annotativeReference;
        if (!queued) {
            KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForRead);
            queued = attribute.status() == Tarn::eOk && isAnnotative(attribute.object());
        }
        if (queued)
            queueOne(id);
    }
}

namespace kodb {

/// Defined with the hatches. For a hatch whose boundary objects are annotative it marks the lines of every view out
/// of date and answers true; false for any other entity.
bool hatchFollowsAnnotativeBoundaries(KoDbEntity& entity);

} // namespace kodb

Tarn::ErrorStatus kodbQueueAnnotationEntitiesForRegen(KoDbDatabase* database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eNullObjectPointer;
    // Whether the block of a reference holds annotative content, by block, for the references met later.
    std::map<KoDbObjectId, bool> blocksShowing;
    return walkBlock(imp->modelSpaceId(), [&](KoDbEntity& entity) {
        // A hatch with annotative boundaries has its lines worked out anew, annotative itself or not.
        const bool annotative = kodb::hatchFollowsAnnotativeBoundaries(entity) || isAnnotative(&entity);
        auto* reference = KoDbBlockReference::cast(&entity);
        if (reference)
            queueAnnotationAttributesForRegen(reference, annotative);
        bool queued = annotative;
        if (!annotative && reference) {
            const KoDbObjectId blockId = reference->blockTableRecord();
            auto known = blocksShowing.find(blockId);
            if (known == blocksShowing.end()) {
                bool shows = false;
                (void)kodb::hasAnnotativeContent(reference, shows);
                known = blocksShowing.emplace(blockId, shows).first;
            }
            queued = known->second;
        }
        if (queued)
            queueOne(entity.objectId());
        return true;
    });
}

Tarn::ErrorStatus hasModelSpaceAnnotativeEntities(KoDbDatabase* database, bool& has)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    if (!imp)
        return Tarn::eNullObjectPointer;
    has = false;
    return walkBlock(imp->modelSpaceId(), [&](KoDbEntity& entity) {
        has = isAnnotative(&entity);
        return !has;
    });
}

bool kodbHasAnnotativeEntities(KoDbDatabase* database)
{
    KoArray<KoDbObjectId> ids;
    // One is enough: every walk stops at its first.
    return kodbGetAnnotativeEntities(database, ids, true) == Tarn::eOk && ids.length() > 0;
}
