#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

class KoCmColor;

/// How faces are lit and coloured. A value: copies copy the settings. The modifier bits say which of the optional
/// values apply: bit 1 the opacity, bit 2 the specular amount.
class KODB_API KoGiFaceStyle : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiFaceStyle);

public:
    using LightingModel = std::uint32_t;
    using LightingQuality = std::uint32_t;
    using FaceColorMode = std::uint32_t;
    using FaceModifier = std::uint32_t;
    static constexpr FaceModifier kOpacity = 1;
    static constexpr FaceModifier kSpecular = 2;
    /// The colour mode in which the mono colour colours every face, and the one a mono face falls back to.
    static constexpr FaceColorMode kMono = 3;
    static constexpr FaceColorMode kObjectColor = 1;

    /// Lighting model 2, quality 2, colour mode 0, no modifiers, opacity 0.6, specular 30, mono colour white.
    KoGiFaceStyle();
    KoGiFaceStyle(const KoGiFaceStyle& other);
    ~KoGiFaceStyle() override;

    /// Copies every setting of the source, leaving the modifier bits equal to the source's.
    virtual void set(const KoGiFaceStyle& source);
    virtual KoGiFaceStyle& operator=(const KoGiFaceStyle& other);
    virtual bool operator==(const KoGiFaceStyle& other) const;
    bool operator!=(const KoGiFaceStyle& other) const { return !(*this == other); }

    virtual void setLightingModel(LightingModel model);
    virtual LightingModel lightingModel() const;
    virtual void setLightingQuality(LightingQuality quality);
    virtual LightingQuality lightingQuality() const;
    virtual void setFaceColorMode(FaceColorMode mode);
    virtual FaceColorMode faceColorMode() const;
    virtual void setFaceModifiers(std::uint32_t modifiers);
    /// On: a flag of 0 clears every bit, another flag is added. Off: the flag's bits are removed.
    virtual void setFaceModifierFlag(FaceModifier flag, bool on);
    virtual std::uint32_t faceModifiers() const;
    /// Whether the bits share one with the flag; for the flag 0, whether no bit is set.
    virtual bool isFaceModifierFlagSet(FaceModifier flag) const;
    /// Stores the value and switches the opacity modifier on or off.
    virtual void setOpacityLevel(double level, bool enable);
    virtual double opacityLevel() const;
    /// Stores the value and switches the specular modifier on or off.
    virtual void setSpecularAmount(double amount, bool enable);
    virtual double specularAmount() const;
    /// Enabling makes the colour mode the mono mode; otherwise a mono face falls back to object colours.
    virtual void setMonoColor(const KoCmColor& color, bool enable);
    virtual KoCmColor& monoColor();
    virtual const KoCmColor& monoColor() const;

    struct Record;

private:
    std::unique_ptr<Record> mRecord;
};

/// How edges, silhouettes and intersections are drawn. Edge modifier bits: 1 overhang, 2 jitter, 4 width,
/// 8 colour, 16 halo gap, 128 opacity. Edge style bits: 2 silhouette, 4 obscured, 8 intersection.
class KODB_API KoGiEdgeStyle : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiEdgeStyle);

public:
    using EdgeModel = std::uint32_t;
    using EdgeStyle = std::uint32_t;
    using EdgeModifier = std::uint32_t;
    using Linetype = std::uint32_t;
    using JitterAmount = std::uint32_t;
    static constexpr EdgeStyle kSilhouette = 2;
    static constexpr EdgeStyle kObscured = 4;
    static constexpr EdgeStyle kIntersection = 8;
    static constexpr EdgeModifier kOverhang = 1;
    static constexpr EdgeModifier kJitter = 2;
    static constexpr EdgeModifier kWidth = 4;
    static constexpr EdgeModifier kColor = 8;
    static constexpr EdgeModifier kHaloGap = 16;
    static constexpr EdgeModifier kOpacity = 128;

    KoGiEdgeStyle();
    KoGiEdgeStyle(const KoGiEdgeStyle& other);
    ~KoGiEdgeStyle() override;

    virtual void set(const KoGiEdgeStyle& source);
    virtual KoGiEdgeStyle& operator=(const KoGiEdgeStyle& other);
    /// Compares everything but the opacity level and the style-apply value.
    virtual bool operator==(const KoGiEdgeStyle& other) const;
    bool operator!=(const KoGiEdgeStyle& other) const { return !(*this == other); }

    virtual void setEdgeModel(EdgeModel model);
    virtual EdgeModel edgeModel() const;
    virtual void setEdgeStyles(std::uint32_t styles);
    virtual void setEdgeStyleFlag(EdgeStyle flag, bool on);
    virtual std::uint32_t edgeStyles() const;
    virtual bool isEdgeStyleFlagSet(EdgeStyle flag) const;
    virtual void setIntersectionColor(const KoCmColor& color);
    virtual KoCmColor& intersectionColor();
    virtual const KoCmColor& intersectionColor() const;
    virtual void setObscuredColor(const KoCmColor& color);
    virtual KoCmColor& obscuredColor();
    virtual const KoCmColor& obscuredColor() const;
    virtual void setObscuredLinetype(Linetype linetype);
    virtual Linetype obscuredLinetype() const;
    virtual void setIntersectionLinetype(Linetype linetype);
    virtual Linetype intersectionLinetype() const;
    virtual void setCreaseAngle(double angle);
    virtual double creaseAngle() const;
    virtual void setEdgeModifiers(std::uint32_t modifiers);
    virtual void setEdgeModifierFlag(EdgeModifier flag, bool on);
    virtual std::uint32_t edgeModifiers() const;
    virtual bool isEdgeModifierFlagSet(EdgeModifier flag) const;
    virtual void setEdgeColor(const KoCmColor& color, bool enable);
    virtual KoCmColor& edgeColor();
    virtual const KoCmColor& edgeColor() const;
    virtual void setOpacityLevel(double level, bool enable);
    virtual double opacityLevel() const;
    virtual void setEdgeWidth(int width, bool enable);
    virtual int edgeWidth() const;
    /// Switches the overhang modifier; a negative amount keeps the old one.
    virtual void setOverhangAmount(int amount, bool enable);
    virtual int overhangAmount() const;
    virtual void setJitterAmount(JitterAmount amount, bool enable);
    virtual JitterAmount jitterAmount() const;
    virtual void setSilhouetteColor(const KoCmColor& color);
    virtual KoCmColor& silhouetteColor();
    virtual const KoCmColor& silhouetteColor() const;
    virtual void setSilhouetteWidth(std::int16_t width);
    virtual std::int16_t silhouetteWidth() const;
    virtual void setHaloGap(int gap, bool enable);
    virtual int haloGap() const;
    virtual void setIsolines(std::uint16_t isolines);
    virtual std::uint16_t isolines() const;
    virtual void setHidePrecision(bool hidePrecision);
    virtual bool hidePrecision() const;
    virtual void setEdgeStyleApply(std::uint32_t apply);
    virtual std::uint32_t edgeStyleApply() const;

    struct Record;

private:
    std::unique_ptr<Record> mRecord;
};

/// Display switches, brightness and shadows.
class KODB_API KoGiDisplayStyle : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiDisplayStyle);

public:
    using ShadowType = std::uint32_t;

    /// Settings 1, brightness 0, shadow type 0.
    KoGiDisplayStyle();
    KoGiDisplayStyle(const KoGiDisplayStyle& other);
    ~KoGiDisplayStyle() override;

    virtual void set(const KoGiDisplayStyle& source);
    virtual KoGiDisplayStyle& operator=(const KoGiDisplayStyle& other);
    virtual bool operator==(const KoGiDisplayStyle& other) const;
    bool operator!=(const KoGiDisplayStyle& other) const { return !(*this == other); }

    virtual void setDisplaySettings(std::uint32_t settings);
    virtual void setDisplaySettingsFlag(std::uint32_t flag, bool on);
    virtual std::uint32_t displaySettings() const;
    virtual bool isDisplaySettingsFlagSet(std::uint32_t flag) const;
    virtual void setBrightness(double brightness);
    virtual double brightness() const;
    virtual void setShadowType(ShadowType type);
    virtual ShadowType shadowType() const;

private:
    std::uint32_t mSettings = 1;
    double mBrightness = 0.0;
    ShadowType mShadowType = 0;
};

/// A face, an edge and a display style together: what a view is drawn with.
class KODB_API KoGiVisualStyle : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiVisualStyle);

public:
    /// The predefined kinds; kCustom marks settings of a style's own, which configuring leaves alone.
    enum Type : std::int32_t {
        kFlat = 0,
        kFlatWithEdges = 1,
        kGouraud = 2,
        kGouraudWithEdges = 3,
        k2DWireframe = 4,
        k3DWireframe = 5,
        kHidden = 6,
        kBasic = 7,
        kRealistic = 8,
        kConceptual = 9,
        kCustom = 10,
        kDim = 11,
        kBrighten = 12,
        kThicken = 13,
        kLinePattern = 14,
        kFacePattern = 15,
        kColorChange = 16,
    };

    KoGiVisualStyle();
    /// Configured for the type.
    explicit KoGiVisualStyle(Type type);
    KoGiVisualStyle(const KoGiVisualStyle& other);
    KoGiVisualStyle& operator=(const KoGiVisualStyle& other);
    ~KoGiVisualStyle() override;

    bool operator==(const KoGiVisualStyle& other) const;
    bool operator!=(const KoGiVisualStyle& other) const { return !(*this == other); }

    /// Resets the three parts to their defaults and applies the preset of the type; the custom type changes
    /// nothing.
    void configureForType(Type type);

    void setFaceStyle(const KoGiFaceStyle& style) { mFace = style; }
    void setEdgeStyle(const KoGiEdgeStyle& style) { mEdge = style; }
    void setDisplayStyle(const KoGiDisplayStyle& style) { mDisplay = style; }
    const KoGiFaceStyle& faceStyle() const { return mFace; }
    const KoGiEdgeStyle& edgeStyle() const { return mEdge; }
    const KoGiDisplayStyle& displayStyle() const { return mDisplay; }
    KoGiFaceStyle& faceStyle() { return mFace; }
    KoGiEdgeStyle& edgeStyle() { return mEdge; }
    KoGiDisplayStyle& displayStyle() { return mDisplay; }

private:
    KoGiFaceStyle mFace;
    KoGiEdgeStyle mEdge;
    KoGiDisplayStyle mDisplay;
};
