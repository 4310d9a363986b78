#include <kodb/database/entities/entity.h>

#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/entity_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbEntity, KoDbObject)

KoDbEntity::KoDbEntity() : KoDbObject(new KoDbImpEntity(this)) {}

KoDbEntity::KoDbEntity(KoDbImpEntity* imp) : KoDbObject(imp) {}

KoDbEntity::~KoDbEntity() = default;

KoDbObjectId KoDbEntity::blockId() const
{
    return ownerId();
}

KoDbObjectId KoDbEntity::layerId() const
{
    return static_cast<const KoDbImpEntity*>(imp())->layerId();
}

KoGiDrawable* KoDbEntity::drawable()
{
    return this;
}

Tarn::ErrorStatus KoDbEntity::subOpen(KoDb::OpenMode mode)
{
    return KoDbObject::subOpen(mode);
}

KoDbImpEntity::KoDbImpEntity(KoDbEntity* publicEntity, std::uint16_t constructionFlags)
    : KoDbImpObject(publicEntity, static_cast<std::uint16_t>(constructionFlags | kIsEntity))
{}

Tarn::ErrorStatus KoDbImpEntity::openHook(KoDb::OpenMode mode)
{
    if (hasFlag(kLockedLayerOpen) || mode != KoDb::kForWrite || mLayer.isNull())
        return Tarn::eOk;
    // TODO(symbols/layers): open the layer for notify and refuse with eOnLockedLayer when it is locked.
    return Tarn::eOk;
}

void KoDbImpEntity::recordModification(int autoUndo, UndoCode code)
{
    KoDbImpObject::recordModification(autoUndo, code);
    setFlag(kGraphicsModified, true);
}

void kodbSetupDrawableTraits(KoGiDrawableTraits* traits, KoDbEntity* entity)
{
    if (!traits || !entity)
        return;
    traits->setLayer(entity->layerId());
    // TODO(database/entities): colour, linetype, scale, line weight, plot style, material and visual style once
    // the entity carries them.
}
