// Which grips of a block reference the host may select: those of the representation that the view shows.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The representation that a grip stands for: the annotation scale its record names, or none for a grip that the
// reference shows in every representation it shows (a dynamic-block grip made without a scale, the insertion
// point in model space, an attribute's grip); and whether it shows where the reference has no representation of
// the view's scale.
struct GripRepresentation
{
    KoDbObjectId scale;
    bool drawsInOtherScales = true;
};

GripRepresentation representationOf(const KoDbBlockReference& reference, void* appData)
{
    GripRepresentation named;
    if (KoDbSBAppData::isLiveRecord(appData)) {
        const auto* record = static_cast<const KoDbSBAppData*>(appData);
        if (record->hasScale) {
            named.scale = record->annotationScaleId;
            named.drawsInOtherScales = record->drawInOtherScales;
        }
    } else {
        (void)kodbIsOwnReferenceGrip(reference, appData, named.scale);
    }
    return named;
}

// Whether the reference has a representation of the scale.
bool representsScale(const KoDbBlockReference& reference, KoDbObjectId scale)
{
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&reference);
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(&reference, KoString(kAnnotationScales), false, true) : nullptr;
    for (int i = 0; scales && i < scales->numContexts(false); ++i)
        if (const auto* data = KoDbAnnotScaleObjectContextData::cast(scales->getContextData(i, false));
            data && data->scaleId() == scale)
            return true;
    return false;
}

// A grip of the scale shown is free. A grip that names no scale belongs to the representation shown, which the
// reference has unless it only stands in for the scale where every annotative object is shown.
bool selectableAt(const KoDbBlockReference& reference, const KoDbDatabase& database, KoDbObjectId shown,
                  const GripRepresentation& grip)
{
    if (!grip.scale.isNull() && grip.scale == shown)
        return true;
    const bool representsShown = representsScale(reference, shown);
    if (grip.scale.isNull() && representsShown)
        return true;
    const bool allShown = database.annoAllVisible() || kodbForceAnnoAllVisible(&reference);
    return allShown && !representsShown && grip.drawsInOtherScales;
}

} // namespace

bool KoDbBlockRefSelectGrip::SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const
{
    const auto* reference = KoDbBlockReference::cast(entity);
    const KoDbDatabase* database = entity ? entity->database() : nullptr;
    if (!reference || !reference->imp() || !appData || !database || !draw)
        return true;
    // A reference that is not annotative shows one representation at every scale: all its grips are free.
    const KoDbAnnotativeObjectPE* annotation = KoDbAnnotativeObjectPE::of(entity);
    if (!annotation || !annotation->annotative(entity))
        return true;
    const GripRepresentation grip = representationOf(*reference, appData);
    if (database->tilemode()) {
        const KoDbObjectId current = database->cannoscaleId();
        return current.isNull() || selectableAt(*reference, *database, current, grip);
    }
    // In a layout the viewport being drawn shows one scale.
    if (draw->viewportObjectId().isNull())
        return true;
    KoDbObjectPointer<KoDbViewport> viewport(draw->viewportObjectId(), KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return false;
    const KoDbObjectId shown = viewport->annotationScale();
    return !shown.isNull() && selectableAt(*reference, *database, shown, grip);
}
