#pragma once

#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

// Values that the graphics system is handed about lights, the sky and the exposure of rendered images. Setters
// that check a range answer false and change nothing for a value outside it; every range is inclusive.

/// How a light casts shadows.
class KODB_API KoGiShadowParameters : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiShadowParameters);

public:
    enum ShadowType : std::int32_t { kShadowsRayTraced = 0, kShadowMaps = 1, kAreaSampled = 2 };

    KoGiShadowParameters() = default;

    virtual void setShadowsOn(bool on) { mShadowsOn = on; }
    virtual bool shadowsOn() const { return mShadowsOn; }
    virtual void setShadowType(ShadowType type) { mShadowType = type; }
    virtual ShadowType shadowType() const { return mShadowType; }
    /// 62 to 4096.
    virtual bool setShadowMapSize(std::uint16_t size);
    virtual std::uint16_t shadowMapSize() const { return mShadowMapSize; }
    /// 1 to 10.
    virtual bool setShadowMapSoftness(std::uint8_t softness);
    virtual std::uint8_t shadowMapSoftness() const { return mShadowMapSoftness; }

    bool operator==(const KoGiShadowParameters& other) const;

private:
    bool mShadowsOn = false;
    ShadowType mShadowType = kShadowsRayTraced;
    std::uint16_t mShadowMapSize = 128;
    std::uint8_t mShadowMapSoftness = 1;
};

/// Shadows with the shape of an extended light.
class KODB_API KoGiShadowParameters2 : public KoGiShadowParameters
{
    KORX_DECLARE_MEMBERS(KoGiShadowParameters2);

public:
    enum ExtendedLightShape : std::int32_t { kLinear = 0, kRectangle = 1, kDisk = 2, kCylinder = 3, kSphere = 4 };

    KoGiShadowParameters2() = default;
    /// The base settings of `base`, the extended ones at their defaults.
    explicit KoGiShadowParameters2(const KoGiShadowParameters& base) : KoGiShadowParameters(base) {}

    /// 0 to 1024.
    virtual bool setShadowSamples(std::uint16_t samples);
    virtual std::uint16_t shadowSamples() const { return mShadowSamples; }
    virtual void setShapeVisibility(bool visible) { mShapeVisibility = visible; }
    virtual bool shapeVisibility() const { return mShapeVisibility; }
    /// 0 to 4.
    virtual bool setExtendedLightShape(ExtendedLightShape shape);
    virtual ExtendedLightShape extendedLightShape() const { return mShape; }
    /// The three sizes refuse negative values only.
    virtual bool setExtendedLightLength(double length);
    virtual double extendedLightLength() const { return mLength; }
    virtual bool setExtendedLightWidth(double width);
    virtual double extendedLightWidth() const { return mWidth; }
    virtual bool setExtendedLightRadius(double radius);
    virtual double extendedLightRadius() const { return mRadius; }

    bool operator==(const KoGiShadowParameters2& other) const;

private:
    std::uint16_t mShadowSamples = 16;
    bool mShapeVisibility = false;
    ExtendedLightShape mShape = kSphere;
    double mLength = 0.0;
    double mWidth = 0.0;
    double mRadius = 0.0;
};

/// How a light's intensity falls off with distance.
class KODB_API KoGiLightAttenuation : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiLightAttenuation);

public:
    enum AttenuationType : std::int32_t { kNone = 0, kInverseLinear = 1, kInverseSquare = 2 };

    KoGiLightAttenuation() = default;

    virtual void setAttenuationType(AttenuationType type) { mType = type; }
    virtual AttenuationType attenuationType() const { return mType; }
    virtual void setUseLimits(bool use) { mUseLimits = use; }
    virtual bool useLimits() const { return mUseLimits; }
    /// Negative limits become 0; a start past the end is lowered to it.
    virtual void setLimits(double start, double end);
    virtual double startLimit() const { return mStart; }
    virtual double endLimit() const { return mEnd; }

    bool operator==(const KoGiLightAttenuation& other) const;

private:
    AttenuationType mType = kNone;
    bool mUseLimits = false;
    double mStart = 0.0;
    double mEnd = 0.0;
};

/// The sky model of a rendered scene.
class KODB_API KoGiSkyParameters : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiSkyParameters);

public:
    KoGiSkyParameters();

    virtual void setIlluminationFromSky(bool on) { mIlluminationFromSky = on; }
    virtual bool illuminationFromSky() const { return mIlluminationFromSky; }
    /// At least 0.
    virtual bool setIntensityFactor(double factor);
    virtual double intensityFactor() const { return mIntensityFactor; }
    /// 0 to 15.
    virtual bool setHaze(double haze);
    virtual double haze() const { return mHaze; }
    /// -10 to 10.
    virtual bool setHorizonHeight(double height);
    virtual double horizonHeight() const { return mHorizonHeight; }
    /// 0 to 10.
    virtual bool setHorizonBlur(double blur);
    virtual double horizonBlur() const { return mHorizonBlur; }
    virtual void setGroundColor(const KoCmColor& color) { mGroundColor = color; }
    virtual KoCmColor groundColor() const { return mGroundColor; }
    virtual void setNightColor(const KoCmColor& color) { mNightColor = color; }
    virtual KoCmColor nightColor() const { return mNightColor; }
    virtual void setAerialPerspective(bool on) { mAerialPerspective = on; }
    virtual bool aerialPerspective() const { return mAerialPerspective; }
    /// At least 0.
    virtual bool setVisibilityDistance(double distance);
    virtual double visibilityDistance() const { return mVisibilityDistance; }
    /// 0 to 25 each.
    virtual bool setDiskScale(double scale);
    virtual double diskScale() const { return mDiskScale; }
    virtual bool setGlowIntensity(double intensity);
    virtual double glowIntensity() const { return mGlowIntensity; }
    virtual bool setDiskIntensity(double intensity);
    virtual double diskIntensity() const { return mDiskIntensity; }
    /// 0 to 1000.
    virtual bool setSolarDiskSamples(std::uint16_t samples);
    virtual std::uint16_t solarDiskSamples() const { return mSolarDiskSamples; }
    /// Any direction that is not of zero length.
    virtual bool setSunDirection(const KoGeVector3d& direction);
    virtual const KoGeVector3d& sunDirection() const { return mSunDirection; }
    /// -1 to 1.
    virtual bool setRedBlueShift(double shift);
    virtual double redBlueShift() const { return mRedBlueShift; }
    /// 0 to 2.
    virtual bool setSaturation(double saturation);
    virtual double saturation() const { return mSaturation; }

    bool operator==(const KoGiSkyParameters& other) const;

private:
    bool mIlluminationFromSky = false;
    double mIntensityFactor = 1.0;
    double mHaze = 0.0;
    double mHorizonHeight = 0.0;
    double mHorizonBlur = 0.1;
    KoCmColor mGroundColor;
    KoCmColor mNightColor;
    bool mAerialPerspective = false;
    double mVisibilityDistance = 10000.0;
    double mDiskScale = 4.0;
    double mGlowIntensity = 1.0;
    double mDiskIntensity = 1.0;
    std::uint16_t mSolarDiskSamples = 8;
    KoGeVector3d mSunDirection;
    double mRedBlueShift = 0.0;
    double mSaturation = 1.0;
};

/// The exposure of a rendered image.
class KODB_API KoGiToneOperatorParameters : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiToneOperatorParameters);

public:
    enum ExteriorDaylightMode : std::int32_t { kDaylightOff = 0, kDaylightOn = 1, kDaylightAuto = 2 };

    KoGiToneOperatorParameters();

    virtual void setIsActive(bool active) { mActive = active; }
    virtual bool isActive() const { return mActive; }
    virtual void setChromaticAdaptation(bool on) { mChromaticAdaptation = on; }
    virtual bool chromaticAdaptation() const { return mChromaticAdaptation; }
    virtual void setColorDifferentiation(bool on) { mColorDifferentiation = on; }
    virtual bool colorDifferentiation() const { return mColorDifferentiation; }
    virtual void setWhiteColor(const KoCmColor& color) { mWhiteColor = color; }
    virtual KoCmColor whiteColor() const { return mWhiteColor; }
    virtual void setProcessBackground(bool on) { mProcessBackground = on; }
    virtual bool processBackground() const { return mProcessBackground; }
    /// 0 to 200.
    virtual bool setBrightness(double brightness);
    virtual double brightness() const { return mBrightness; }
    /// 0 to 100.
    virtual bool setContrast(double contrast);
    virtual double contrast() const { return mContrast; }
    /// 0.01 to 20.
    virtual bool setMidTones(double midTones);
    virtual double midTones() const { return mMidTones; }
    /// 0 to 2.
    virtual bool setExteriorDaylight(ExteriorDaylightMode mode);
    virtual ExteriorDaylightMode exteriorDaylight() const { return mExteriorDaylight; }

    bool operator==(const KoGiToneOperatorParameters& other) const;

private:
    bool mActive = true;
    bool mChromaticAdaptation = false;
    bool mColorDifferentiation = false;
    KoCmColor mWhiteColor;
    bool mProcessBackground = false;
    double mBrightness = 65.0;
    double mContrast = 50.0;
    double mMidTones = 1.0;
    ExteriorDaylightMode mExteriorDaylight = kDaylightAuto;
};
