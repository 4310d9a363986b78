#pragma once

// What a viewport, tiled or on a layout, hands the graphics system for the model it shows.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/light_parameters.h>

namespace kodb {

/// Fills viewport traits from a viewport: its tone operator, visual style, background, lighting and sun, and the
/// render environment and active render settings of its drawing. Traits of another kind are left alone.
template <class Viewport>
void handViewportTraits(const Viewport& viewport, KoGiDrawableTraits* traits)
{
    auto* viewportTraits = KoGiViewportTraits::cast(traits);
    if (!viewportTraits)
        return;
    if (auto* second = KoGiViewportTraits2::cast(traits)) {
        KoGiToneOperatorParameters tone;
        if (viewport.toneOperatorParameters(tone) == Tarn::eOk)
            second->setToneOperatorParameters(tone);
    }
    viewportTraits->setVisualStyle(viewport.visualStyle());
    viewportTraits->setBackground(viewport.background());
    viewportTraits->setDefaultLightingOn(viewport.isDefaultLightingOn());
    viewportTraits->setDefaultLightingType(viewport.defaultLightingType());
    viewportTraits->setAmbientLightColor(viewport.ambientLightColor());
    viewportTraits->setBrightness(viewport.brightness());
    viewportTraits->setContrast(viewport.contrast());
    if (!viewport.sunId().isNull())
        viewportTraits->setSun(viewport.sunId());
    if (KoDbDatabase* drawing = viewport.database()) {
        KoDbObjectPointer<KoDbDictionary> named(drawing->namedObjectsDictionaryId(), KoDb::kForRead);
        if (named.status() == Tarn::eOk) {
            KoDbObjectId entry;
            if (named->getAt(u"TARN_RENDER_ENVIRONMENT", entry) == Tarn::eOk)
                viewportTraits->setRenderEnvironment(entry);
            if (named->getAt(u"TARN_RENDER_ACTIVE_SETTINGS", entry) == Tarn::eOk)
                viewportTraits->setRenderSettings(entry);
        }
    }
}

} // namespace kodb
