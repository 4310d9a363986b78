/*
 * Declares the abstract class tree through which lights, backgrounds, render environments,
 * viewports and render settings describe themselves to a graphics host. Most branches hang from
 * KoGiNonEntityTraits or KoGiDrawableTraits, so they inherit the pure colour, layer and linetype
 * setters and an implementer has to define those too. The contextual colours and render settings
 * start from KoRxObject instead and carry none of that. A numbered class extends the one before it
 * by inheritance, so a newer object serves wherever the older type is accepted. Constructors are
 * protected, which leaves creation to derived classes.
 */
#pragma once

#include <kodb/graphics/interface/traits.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

// Declared only, because both types are passed by const reference here; code that builds or reads
// one needs its full definition.
class KoCmColor;
class KoGiToneOperatorParameters;

/// The traits of what lights and surrounds a scene: viewports, lights, backgrounds, render environments and
/// render settings, and the value classes they pass. The host's graphics system implements them; the library
/// registers their classes, tests objects against them and hands them on. They add no operations of their own.

class KODB_API KoGiContextualColors : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiContextualColors);

protected:
    KoGiContextualColors() = default;
};

// Converts to KoGiContextualColors implicitly, while going the other way needs a checked cast,
// since a first-version object need not be one of these.
class KODB_API KoGiContextualColors2 : public KoGiContextualColors
{
    KORX_DECLARE_MEMBERS(KoGiContextualColors2);

protected:
    KoGiContextualColors2() = default;
};

/// What a viewport hands the graphics system for the model it shows. The defaults ignore each value.
class KODB_API KoGiViewportTraits : public KoGiDrawableTraits
{
    KORX_DECLARE_MEMBERS(KoGiViewportTraits);

public:
    // None of these setters is pure, so a host can override just the ones it supports. An override
    // whose signature differs in the slightest becomes a separate function and the value is
    // silently ignored; marking it override makes the compiler catch that.
    virtual void setBackground(KoDbObjectId backgroundId);
    virtual void setDefaultLightingOn(bool on);
    virtual void setDefaultLightingType(std::int32_t type);
    // The colour comes by reference, so an implementation that needs it after the call has to keep
    // a copy.
    virtual void setAmbientLightColor(const KoCmColor& color);
    virtual void setBrightness(double brightness);
    virtual void setContrast(double contrast);
    virtual void setSun(KoDbObjectId sunId);
    virtual void setRenderEnvironment(KoDbObjectId environmentId);
    virtual void setRenderSettings(KoDbObjectId settingsId);

protected:
    KoGiViewportTraits() = default;
};

// Puts the tone operator setter in a derived class, which leaves the virtual function order of
// KoGiViewportTraits as it was for hosts built against it. Code that holds a plain
// KoGiViewportTraits must first establish that the object is of this type.
class KODB_API KoGiViewportTraits2 : public KoGiViewportTraits
{
    KORX_DECLARE_MEMBERS(KoGiViewportTraits2);

public:
    virtual void setToneOperatorParameters(const KoGiToneOperatorParameters& params);

protected:
    KoGiViewportTraits2() = default;
};

class KODB_API KoGiLightTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiLightTraits);

protected:
    KoGiLightTraits() = default;
};

// Common base of the point, spot and distant lights; a web light reaches it too, through the point
// branch.
class KODB_API KoGiStandardLightTraits : public KoGiLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiStandardLightTraits);

protected:
    KoGiStandardLightTraits() = default;
};

class KODB_API KoGiPointLightTraits : public KoGiStandardLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiPointLightTraits);

protected:
    KoGiPointLightTraits() = default;
};

class KODB_API KoGiSpotLightTraits : public KoGiStandardLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiSpotLightTraits);

protected:
    KoGiSpotLightTraits() = default;
};

class KODB_API KoGiDistantLightTraits : public KoGiStandardLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiDistantLightTraits);

protected:
    KoGiDistantLightTraits() = default;
};

// Each second-version light extends its own first version, not a shared second-version base, so
// code that wants the newer interface has to test for point, spot and distant separately.
class KODB_API KoGiPointLightTraits2 : public KoGiPointLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiPointLightTraits2);

protected:
    KoGiPointLightTraits2() = default;
};

class KODB_API KoGiSpotLightTraits2 : public KoGiSpotLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiSpotLightTraits2);

protected:
    KoGiSpotLightTraits2() = default;
};

class KODB_API KoGiDistantLightTraits2 : public KoGiDistantLightTraits
{
    KORX_DECLARE_MEMBERS(KoGiDistantLightTraits2);

protected:
    KoGiDistantLightTraits2() = default;
};

// A web light is also a point light: the chain runs through KoGiPointLightTraits2,
// KoGiPointLightTraits and KoGiStandardLightTraits. Code that tells lights apart by class has to
// test for this one before the point types, or web lights are taken for plain point lights.
class KODB_API KoGiWebLightTraits : public KoGiPointLightTraits2
{
    KORX_DECLARE_MEMBERS(KoGiWebLightTraits);

protected:
    KoGiWebLightTraits() = default;
};

// The five background classes are siblings directly under KoGiNonEntityTraits, with no background
// base between, so code that accepts any background has to test for each one.
class KODB_API KoGiSolidBackgroundTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiSolidBackgroundTraits);

protected:
    KoGiSolidBackgroundTraits() = default;
};

class KODB_API KoGiGradientBackgroundTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiGradientBackgroundTraits);

protected:
    KoGiGradientBackgroundTraits() = default;
};

class KODB_API KoGiImageBackgroundTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiImageBackgroundTraits);

protected:
    KoGiImageBackgroundTraits() = default;
};

class KODB_API KoGiGroundPlaneBackgroundTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiGroundPlaneBackgroundTraits);

protected:
    KoGiGroundPlaneBackgroundTraits() = default;
};

class KODB_API KoGiSkyBackgroundTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiSkyBackgroundTraits);

protected:
    KoGiSkyBackgroundTraits() = default;
};

class KODB_API KoGiRenderEnvironmentTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiRenderEnvironmentTraits);

protected:
    KoGiRenderEnvironmentTraits() = default;
};

/// Render settings are not traits of a drawable.
class KODB_API KoGiRenderSettingsTraits : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiRenderSettingsTraits);

protected:
    KoGiRenderSettingsTraits() = default;
};

/// The settings of the mental ray renderer, and their second and third versions; interfaces that a renderer
/// implements.
class KODB_API KoGiMentalRayRenderSettingsTraits : public KoGiRenderSettingsTraits
{
    KORX_DECLARE_MEMBERS(KoGiMentalRayRenderSettingsTraits);

protected:
    KoGiMentalRayRenderSettingsTraits() = default;
};

// Versions form a single line, so a version 3 object passes a test for version 2 and for the
// first. Test for the newest first when choosing what to use.
class KODB_API KoGiMentalRayRenderSettingsTraits2 : public KoGiMentalRayRenderSettingsTraits
{
    KORX_DECLARE_MEMBERS(KoGiMentalRayRenderSettingsTraits2);

protected:
    KoGiMentalRayRenderSettingsTraits2() = default;
};

class KODB_API KoGiMentalRayRenderSettingsTraits3 : public KoGiMentalRayRenderSettingsTraits2
{
    KORX_DECLARE_MEMBERS(KoGiMentalRayRenderSettingsTraits3);

protected:
    KoGiMentalRayRenderSettingsTraits3() = default;
};
