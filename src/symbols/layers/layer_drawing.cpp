// What a layer tells the graphics system: the defaults of what is drawn on it, in every viewport or in one.

#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/symbols/layers/layer_table.h>

#include "symbols/layers/layer_record_imp.h"

namespace {

using Cache = kodb::LayerOverrideCache;

// Whether some viewport gives the layer a value of its own of that kind.
bool someViewportOverrides(KoDbImpLayerTableRecord& state, Cache::Kind kind)
{
    (void)state.loadOverrides(kind);
    const Cache* cache = state.overrides();
    return cache && !cache->empty(kind);
}

KoCmEntityColor drawnColor(const KoCmColor& color)
{
    return resolveColor(color.entityColor());
}

} // namespace

std::uint32_t KoDbLayerTableRecord::setAttributes(KoGiDrawableTraits* traits)
{
    KoDbImpLayerTableRecord& state = layerState(*this);
    if (traits) {
        std::uint32_t flags = state.off ? 1 : 0;
        flags |= state.frozen ? 2 : 0;
        flags |= state.isLayerZero ? 4 : 0;
        flags |= state.locked ? 8 : 0;
        traits->setLayerFlags(flags);
        traits->setTrueColor(drawnColor(state.color));
        traits->setLineType(state.linetypeId);
        traits->setLineWeight(lineWeight());
        traits->setMaterial(materialId());
    }
    std::uint32_t attributes = kKoGiDrawableIsInvisible;
    if (someViewportOverrides(state, Cache::kLinetype))
        attributes |= kKoGiDrawableViewIndependentViewportDraw;
    return attributes;
}

bool KoDbLayerTableRecord::worldDraw(KoGiWorldDraw*)
{
    // Plot styles are not drawn, so their overrides need no viewport.
    KoDbImpLayerTableRecord& state = layerState(*this);
    return !someViewportOverrides(state, Cache::kColor) && !someViewportOverrides(state, Cache::kLineWeight) &&
           !someViewportOverrides(state, Cache::kLinetype);
}

void KoDbLayerTableRecord::viewportDraw(KoGiViewportDraw* draw)
{
    if (!draw)
        return;
    const KoDbObjectId viewport = draw->viewportObjectId();
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    bool overridden = false;
    traits.setTrueColor(drawnColor(color(viewport, overridden)));
    traits.setLineType(linetypeObjectId(viewport, overridden));
    traits.setLineWeight(lineWeight(viewport, overridden));
}

KoGsNode* KoDbLayerTableRecord::gsNode() const
{
    return layerState(*this).graphicsNode;
}

void KoDbLayerTableRecord::setGsNode(KoGsNode* node)
{
    layerState(*this).graphicsNode = node;
}
