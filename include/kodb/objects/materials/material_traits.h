/*
 * Abstract interface that passes a material to a renderer one channel at a time, with no getters
 * and no state of its own. The base class covers the basic channels and the derived one extends
 * it, so a concrete second-version class must implement both sets of pure virtuals. A new pure
 * virtual in the base would leave its existing implementers abstract.
 */
#pragma once

#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// The traits through which the host's graphics system takes a material: a material object's setAttributes
/// hands its channels and values over when the traits are of this kind, in the order of the operations here.
class KODB_API KoGiMaterialTraits : public KoGiNonEntityTraits
{
    KORX_DECLARE_MEMBERS(KoGiMaterialTraits);

public:
    using IlluminationModel = std::uint32_t;
    using ChannelFlags = std::uint32_t;
    using Mode = std::uint32_t;

    virtual void setAmbient(const KoGiMaterialColor& color) = 0;
    // The map is a reference, so an absent texture shows inside it. A default-built map has source
    // 1 and no texture, while its copy has source 0; test texture() for null instead of relying on
    // the source.
    virtual void setDiffuse(const KoGiMaterialColor& color, const KoGiMaterialMap& map) = 0;
    virtual void setSpecular(const KoGiMaterialColor& color, const KoGiMaterialMap& map, double gloss) = 0;
    virtual void setReflection(const KoGiMaterialMap& map) = 0;
    virtual void setOpacity(double percentage, const KoGiMaterialMap& map) = 0;
    virtual void setBump(const KoGiMaterialMap& map) = 0;
    virtual void setRefraction(double index, const KoGiMaterialMap& map) = 0;
    virtual void setTranslucence(double value) = 0;
    virtual void setSelfIllumination(double value) = 0;
    virtual void setReflectivity(double value) = 0;
    // The model, the flags and the mode are all aliases of std::uint32_t, so the compiler accepts
    // one passed for another.
    virtual void setIlluminationModel(IlluminationModel model) = 0;
    virtual void setChannelFlags(ChannelFlags flags) = 0;
    virtual void setMode(Mode mode) = 0;

protected:
    KoGiMaterialTraits() = default;
};

/// The second version adds the values of advanced rendering.
class KODB_API KoGiMaterialTraits2 : public KoGiMaterialTraits
{
    KORX_DECLARE_MEMBERS(KoGiMaterialTraits2);

public:
    using LuminanceMode = std::uint32_t;
    using NormalMapMethod = std::uint32_t;
    using GlobalIlluminationMode = std::uint32_t;
    using FinalGatherMode = std::uint32_t;

    virtual void setColorBleedScale(double scale) = 0;
    virtual void setIndirectBumpScale(double scale) = 0;
    virtual void setReflectanceScale(double scale) = 0;
    virtual void setTransmittanceScale(double scale) = 0;
    virtual void setTwoSided(bool twoSided) = 0;
    virtual void setLuminanceMode(LuminanceMode mode) = 0;
    // Comes in a separate call from its mode, so an implementation that combines the two must
    // store whichever arrives first.
    virtual void setLuminance(double luminance) = 0;
    virtual void setNormalMap(const KoGiMaterialMap& map, NormalMapMethod method, double strength) = 0;
    virtual void setGlobalIllumination(GlobalIlluminationMode mode) = 0;
    virtual void setFinalGather(FinalGatherMode mode) = 0;

protected:
    KoGiMaterialTraits2() = default;
};
