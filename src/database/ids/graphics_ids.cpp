// The defaults of the graphics interface that take or give an object id. The graphics classes are declared below
// the database; these members are defined here, where an id is a whole type.

#include <kodb/database/ids/object_id.h>
#include <kodb/graphics/interface/drawable.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/graphics/interface/traits.h>

KoDbObjectId KoGiDrawable::id() const
{
    return KoDbObjectId::kNull;
}

void KoGiViewportTraits::setBackground(KoDbObjectId) {}
void KoGiViewportTraits::setSun(KoDbObjectId) {}
void KoGiViewportTraits::setRenderEnvironment(KoDbObjectId) {}
void KoGiViewportTraits::setRenderSettings(KoDbObjectId) {}

void KoGiSubEntityTraits::setVisualStyle(KoDbObjectId) {}
void KoGiSubEntityTraits::setPlotStyleName(KoGiPlotStyleNameType, KoDbObjectId) {}
void KoGiSubEntityTraits::setMaterial(KoDbObjectId) {}

KoDbObjectId KoGiSubEntityTraits::visualStyle() const
{
    return KoDbObjectId::kNull;
}

KoGiPlotStyleNameType KoGiSubEntityTraits::plotStyleName(KoDbObjectId&) const
{
    return kKoGiPlotStyleByLayer;
}

KoDbObjectId KoGiSubEntityTraits::materialId() const
{
    return KoDbObjectId::kNull;
}

void KoGiDrawableTraits::addLight(KoDbObjectId) {}
