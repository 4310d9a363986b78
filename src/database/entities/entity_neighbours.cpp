#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "blocks/records/space.h"
#include "database/entities/entity_imp.h"

namespace {

// The stub next to an entity's in the list of its space, found from the slot the stub stands in.
Tarn::ErrorStatus neighbour(KoDbStub* stub, bool after, bool skipErased, KoDbObjectId& id)
{
    id = KoDbObjectId::kNull;
    void** slot = stub ? kodb::space::slotOf(stub) : nullptr;
    if (!slot)
        return Tarn::eOk;
    const KoDbSpace* space = KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage))->space;
    if (!space)
        return Tarn::eOk;
    const std::uint32_t mask = KoDbStub::kUnappended | (skipErased ? std::uint32_t{KoDbStub::kErased} : 0u);
    id = after ? space->stubAfter(slot, mask) : space->stubBefore(slot, mask);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpEntity::getPrevEntityId(KoDbObjectId& id, bool skipErased, bool) const
{
    return neighbour(stub(), false, skipErased, id);
}

Tarn::ErrorStatus KoDbImpEntity::getNextEntityId(KoDbObjectId& id, bool skipErased, bool) const
{
    return neighbour(stub(), true, skipErased, id);
}

Tarn::ErrorStatus KoDbImpEntity::queueForGraphicsUpdate()
{
    KoDbEntity* entity = publicEntity();
    if (!entity->isWriteEnabled() || !hasFlag(kGraphicsModified))
        return Tarn::eOk;
    Tarn::ErrorStatus result = Tarn::eNotCurrentDatabase;
    KoDbDatabase* database = entity->database();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (internal && database && host->workingDatabase() == database) {
        const KoDbObjectId id = entity->objectId();
        (void)internal->queueForRegen(&id, 1);
        result = Tarn::eOk;
    }
    if (KoGsModel* model = database ? database->gsModel() : nullptr) {
        model->onModified(entity, entity->ownerId());
        result = Tarn::eOk;
    }
    entity->recordGraphicsModified(false);
    return result;
}
