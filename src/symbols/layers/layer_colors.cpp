// The colours that layers give to drawing, and the true colour that an entity colour shows through its layer.

#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/record_index.h>

namespace {

KoCmEntityColor black()
{
    return KoCmEntityColor(0, 0, 0);
}

bool isTrueOrIndexColor(const KoCmEntityColor& color)
{
    return color.isByColor() || color.isByTCI();
}

bool isByLayerColor(const KoCmEntityColor& color)
{
    return color.isByLayer() || (color.isByTCI() && color.colorIndex() == KoCmEntityColor::kACIbyLayer);
}

// The true colour of a colour index drawn on a layer.
KoCmEntityColor throughLayer(KoDbGlobals* globals, std::int32_t index, const KoDbObjectId& layerId)
{
    const KoCmEntityColor layerColor = kocmGetLayerColorTableColor(globals, index, layerId);
    return isTrueOrIndexColor(layerColor) ? resolveColor(layerColor) : black();
}

} // namespace

// Our globals keep no layer colour table of their own, so the layer record always answers.
KoCmEntityColor kocmGetLayerColorTableColor(KoDbGlobals*, std::int32_t, const KoDbObjectId& layerId)
{
    KoCmEntityColor result;
    KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForRead);
    if (layer.status() != Tarn::eOk || layer->isFrozen()) {
        (void)result.setColorIndex(KoCmEntityColor::kACIfrozenLayer);
        return result;
    }
    (void)result.setColor(layer->color().color());
    if (result.isByTCI() && (result.colorIndex() < 1 || result.colorIndex() > 255))
        (void)result.setColorIndex(KoCmEntityColor::kACIforeground);
    if (layer->isOff()) {
        if (result.isByTCI())
            (void)result.setColorIndex(static_cast<std::int16_t>(-result.colorIndex()));
        else
            (void)result.setColorMethod(KoCmEntityColor::kLayerOff);
    }
    return result;
}

KoCmEntityColor kocmResolveEffectiveColorToRGB(const KoCmEntityColor& color, const KoDbObjectId& layerId)
{
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    const std::int16_t index = color.colorIndex();
    if (index == KoCmEntityColor::kACIbyBlock) {
        const KoCmEntityColor byBlock = globals ? globals->blockInsertionColor() : KoCmEntityColor();
        if (!isByLayerColor(byBlock))
            return isTrueOrIndexColor(byBlock) ? resolveColor(byBlock) : black();
        // Our globals keep no colour index for by-block apart from the colour, so the index is 0: black.
        return black();
    }
    if (index != KoCmEntityColor::kACIbyLayer)
        return isTrueOrIndexColor(color) ? resolveColor(color) : black();
    std::int32_t layerIndex = getIndexFromId(layerId, kMemberLayer);
    if (layerIndex < 0) {
        if (!color.isByLayer())
            return black();
        layerIndex = static_cast<std::int32_t>(color.color() & 0xFFFF);
    }
    return throughLayer(globals, layerIndex, layerId);
}
