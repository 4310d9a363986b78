#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>

#include <kodb/database/core/globals.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/runtime/host/process_settings.h>

#include "database/entities/entity_imp.h"

#include <cstdint>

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

bool KoDbImpEntity::regeneratePrivate(bool flag, bool)
{
    KoDbEntity* entity = publicEntity();
    if (const KoDbEntityRegenOverride hostOverride = kodbEntityRegenOverride())
        return hostOverride(entity, flag);
    // A document without a context of its own draws through the library's default one, which cannot regenerate.
    const KoDbGlobals* globals = getGlobalsOf(entity->database());
    const KoGiContext* context = globals ? globals->koGiContext() : nullptr;
    KoGiRegenerator* regenerator = context ? context->regenerator() : nullptr;
    return regenerator && regenerator->regenerate(entity) == 1;
}

void KoDbImpEntity::updateDynamicDimensions(const KoArray<void*>&) {}

KoDbObject* KoDbImpEntity::detachedOwner() const
{
    return reinterpret_cast<KoDbObject*>(static_cast<std::uintptr_t>(mSlots.raw(kSlotDetachedOwner)));
}

void KoDbImpEntity::setDetachedOwner(KoDbObject* owner)
{
    if (owner)
        mSlots.setRaw(kSlotDetachedOwner, reinterpret_cast<std::uintptr_t>(owner));
    else
        mSlots.clear(kSlotDetachedOwner);
}

bool kodbRegeneratePrivate(KoDbEntity* entity, bool flag, bool second)
{
    return entity && static_cast<KoDbImpEntity*>(entity->imp())->regeneratePrivate(flag, second);
}

void kodbClearGraphicsModified(KoDbEntity* entity)
{
    if (entity)
        static_cast<KoDbImpEntity*>(entity->imp())->clearGraphicsModified();
}

void kodbUpdateDynamicDimensions(KoDbEntity* entity, const KoArray<void*>& appData)
{
    if (entity && entity->imp())
        static_cast<KoDbImpEntity*>(entity->imp())->updateDynamicDimensions(appData);
}

Tarn::ErrorStatus kodbUpdateAllDimensions(KoDbDatabase* database)
{
    constexpr const char16_t* kDimensionService = u"TarnDim";
    if (!korxServiceIsRegistered(kDimensionService))
        (void)korxLoadModule(u"KoDim.krx", false, true);
    if (!korxServiceIsRegistered(kDimensionService))
        return Tarn::eOk;
    using Regenerate = void (*)(KoDbDatabase*, std::int32_t);
    KoRxDynamicLinker* linker = korxDynamicLinker();
    if (const auto regenerate =
            linker ? reinterpret_cast<Regenerate>(linker->getSymbolAddress(kDimensionService, "DimRegen")) : nullptr)
        regenerate(database, 0);
    return Tarn::eOk;
}
