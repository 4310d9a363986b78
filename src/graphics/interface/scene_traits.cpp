/*
 * Registers the contextual colors and the viewport, light, background and render traits as runtime
 * classes, and gives the viewport traits setters that do nothing. No state is kept here.
 */
#include <kodb/graphics/interface/scene_traits.h>

#include <kodb/database/ids/object_id.h>
#include <kodb/runtime/classes/rx_registration.h>

// The first name is the class and the second its parent, which has to agree with the base in the
// class declaration.
KORX_NO_CONS_DEFINE_MEMBERS(KoGiContextualColors, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiContextualColors2, KoGiContextualColors)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewportTraits, KoGiDrawableTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiViewportTraits2, KoGiViewportTraits)

void KoGiViewportTraits::setBackground(KoDbObjectId) {}
// As with the background above, the argument is dropped and nothing is returned, so a caller
// cannot tell from the call that the setting was ignored.
void KoGiViewportTraits::setDefaultLightingOn(bool) {}
void KoGiViewportTraits::setDefaultLightingType(std::int32_t) {}
void KoGiViewportTraits::setAmbientLightColor(const KoCmColor&) {}
void KoGiViewportTraits::setBrightness(double) {}
void KoGiViewportTraits::setContrast(double) {}
void KoGiViewportTraits::setSun(KoDbObjectId) {}
void KoGiViewportTraits::setRenderEnvironment(KoDbObjectId) {}
void KoGiViewportTraits::setRenderSettings(KoDbObjectId) {}
void KoGiViewportTraits2::setToneOperatorParameters(const KoGiToneOperatorParameters&) {}
// The parents form chains: KoGiWebLightTraits goes through KoGiPointLightTraits2,
// KoGiPointLightTraits, KoGiStandardLightTraits and KoGiLightTraits to KoGiNonEntityTraits, so a
// web light also counts as a point light.
KORX_NO_CONS_DEFINE_MEMBERS(KoGiLightTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiStandardLightTraits, KoGiLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiPointLightTraits, KoGiStandardLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiSpotLightTraits, KoGiStandardLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiDistantLightTraits, KoGiStandardLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiPointLightTraits2, KoGiPointLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiSpotLightTraits2, KoGiSpotLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiDistantLightTraits2, KoGiDistantLightTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiWebLightTraits, KoGiPointLightTraits2)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiSolidBackgroundTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiGradientBackgroundTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiImageBackgroundTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiGroundPlaneBackgroundTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiSkyBackgroundTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiRenderEnvironmentTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiRenderSettingsTraits, KoRxObject)
