/*
 * Answers how an entity is displayed: its traits and flags, the world and viewport drawing passes,
 * and its linetype as a mode or a number. Both passes go through the installed draw hook, if there
 * is one, and end in the virtual-style sub methods, whose versions here draw nothing. Mode,
 * thickness and visibility are read from the implementation object on each call, so nothing is
 * cached here. The two free functions at the end reuse these methods for proxy graphics and for
 * the host's current entity.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/draw_hook.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "foundation/strings/ascii_case.h"
#include "graphics/recording/recording_hooks.h"

// Null traits are accepted: the flags are still worked out and returned, only the setup is
// skipped.
std::uint32_t KoDbEntity::setAttributes(KoGiDrawableTraits* traits)
{
    if (traits) {
        traits->setupForEntity(this);
        traits->setThickness(drawnThickness());
    }
    std::uint32_t flags = kKoGiDrawableIsAnEntity;
    if (entityImp()->isInvisible())
        flags |= kKoGiDrawableIsInvisible;
    return flags;
}

double KoDbEntity::drawnThickness() const
{
    return entityImp()->thickness();
}

// The hook's end is called after every begin, also when it declined the entity.
bool KoDbEntity::worldDraw(KoGiWorldDraw* draw)
{
    KoGiEntityDrawHook* hook = kogiGetEntityDrawHook();
    if (!hook)
        return subWorldDraw(draw);
    // The hook may hand back another draw object, so the permission check, the drawing and the end
    // call must all use that one and not the argument.
    KoGiWorldDraw* used = hook->beginWorldDraw(this, draw);
    // An entity that the hook declines reports true, the same answer as the base subWorldDraw.
    bool done = true;
    if (hook->allowWorldDraw(this, used))
        done = subWorldDraw(used);
    hook->endWorldDraw(this, used);
    return done;
}

void KoDbEntity::viewportDraw(KoGiViewportDraw* draw)
{
    KoGiEntityDrawHook* hook = kogiGetEntityDrawHook();
    if (!hook) {
        subViewportDraw(draw);
        return;
    }
    KoGiViewportDraw* used = hook->beginViewportDraw(this, draw);
    if (hook->allowViewportDraw(this, used))
        subViewportDraw(used);
    hook->endViewportDraw(this, used);
}

bool KoDbEntity::subWorldDraw(KoGiWorldDraw*)
{
    return true;
}

void KoDbEntity::subViewportDraw(KoGiViewportDraw*) {}

namespace {

// An explicit linetype of an entity outside a database names its mode by its record's name.
bool explicitLinetypeNamed(const KoDbEntity& entity, const char16_t* name)
{
    const KoDbImpEntity& e = *static_cast<const KoDbImpEntity*>(entity.imp());
    // Once the entity has an object id the name no longer counts: an explicit record called
    // "bylayer" makes isLinetypeByLayer true before that and false after it.
    if (e.linetypeSlotId().isNull() || !entity.objectId().isNull())
        return false;
    std::u16string own;
    return kodb::linetypeName(e.linetypeSlotId(), own) && kodb::equalsAsciiNoCase(own, name);
}

} // namespace

bool KoDbEntity::isLinetypeByLayer() const
{
    const KoDbImpEntity::Mode mode = entityImp()->linetypeMode();
    return mode == KoDbImpEntity::kModeByLayer ||
           (mode == KoDbImpEntity::kModeExplicit && explicitLinetypeNamed(*this, u"ByLayer"));
}

bool KoDbEntity::isLinetypeByBlock() const
{
    const KoDbImpEntity::Mode mode = entityImp()->linetypeMode();
    return mode == KoDbImpEntity::kModeByBlock ||
           (mode == KoDbImpEntity::kModeExplicit && explicitLinetypeNamed(*this, u"ByBlock"));
}

bool KoDbEntity::isLinetypeContinuous() const
{
    const KoDbImpEntity::Mode mode = entityImp()->linetypeMode();
    return mode == KoDbImpEntity::kModeStandard ||
           (mode == KoDbImpEntity::kModeExplicit && explicitLinetypeNamed(*this, u"Continuous"));
}

std::int32_t KoDbEntity::linetypeIndex() const
{
    constexpr std::int32_t kByLayerIndex = 32767;
    constexpr std::int32_t kByBlockIndex = 32766;
    if (isLinetypeByLayer())
        return kByLayerIndex;
    if (isLinetypeContinuous())
        return 0;
    if (isLinetypeByBlock())
        return kByBlockIndex;
    // Only a linetype that is none of the three special ones is looked up. A lookup result of 5 is
    // returned as 5, while -1 becomes 32767, which a caller can't tell from by layer.
    const std::int32_t index = kodb::linetypeIndex(linetypeId());
    return index >= 0 ? index : kByLayerIndex;
}

void kodb::drawEntityForProxy(KoGiDrawable* drawable, KoGiWorldDraw* draw)
{
    KoDbEntity* entity = KoDbEntity::cast(drawable);
    if (!entity || !draw)
        return;
    // The traits are set before saveAs so that they are in place when the entity emits its
    // geometry; the returned flags are not needed here.
    if (KoGiDrawableTraits* traits = KoGiDrawableTraits::cast(&draw->subEntityTraits()))
        (void)entity->setAttributes(traits);
    entity->saveAs(draw, KoDb::kSaveForProxy);
}

void getextrudir()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    if (!internal)
        return;
    KoDbObjectId current;
    internal->currentEntity(current);
    if (current.isNull())
        return;
    KoDbObjectPointer<KoDbEntity> entity(current, KoDb::kForRead);
    // Calls the overload that takes a thickness, while the entity is still held open for read.
    // With no host, services, current entity or successful open, nothing happens and nothing is
    // reported.
    if (entity.status() == Tarn::eOk)
        getextrudir(entity->drawnThickness());
}
