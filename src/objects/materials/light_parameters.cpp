/*
 * Validates and compares plain parameter sets for shadows, light attenuation, sky and tone
 * operator. Most setters go through setWithin or setAtLeast, which leave the field as it was and
 * return false when the value is out of range. KoGiLightAttenuation::setLimits differs: it
 * corrects its input instead of refusing it. The checks here look at no other field, so these
 * setters can run in whatever order. Equality goes field by field.
 */
#include <kodb/objects/materials/light_parameters.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoGiShadowParameters, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiShadowParameters2, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiLightAttenuation, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiSkyParameters, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiToneOperatorParameters, KoRxObject)

namespace {

// Stores a value that lies in [low, high]; answers whether it did.
template <typename T>
bool setWithin(T& field, T value, T low, T high)
{
    // The test is written as a negated "in range" so that a NaN, which fails both comparisons, is
    // refused. Rewritten as value < low || value > high it would let NaN through.
    if (!(value >= low && value <= high))
        return false;
    field = value;
    return true;
}

// The one-sided form of setWithin, for quantities with no upper limit here. It refuses NaN in the
// same way, and a value equal to low is accepted.
template <typename T>
bool setAtLeast(T& field, T value, T low)
{
    if (!(value >= low))
        return false;
    field = value;
    return true;
}

// Builds a colour in one expression, so that the constructors below can use it in their member
// initializer lists.
KoCmColor trueColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    KoCmColor color;
    (void)color.setRGB(red, green, blue);
    return color;
}

} // namespace

bool KoGiShadowParameters::setShadowMapSize(std::uint16_t size)
{
    // The template argument is spelled out because the limits are int literals, and deduction
    // would otherwise find two different types for T. Both limits are accepted: 62 and 4096 are
    // stored, 61 and 4097 are refused.
    return setWithin<std::uint16_t>(mShadowMapSize, size, 62, 4096);
}

bool KoGiShadowParameters::setShadowMapSoftness(std::uint8_t softness)
{
    return setWithin<std::uint8_t>(mShadowMapSoftness, softness, 1, 10);
}

bool KoGiShadowParameters::operator==(const KoGiShadowParameters& other) const
{
    return mShadowsOn == other.mShadowsOn && mShadowType == other.mShadowType &&
           mShadowMapSize == other.mShadowMapSize && mShadowMapSoftness == other.mShadowMapSoftness;
}

bool KoGiShadowParameters2::setShadowSamples(std::uint16_t samples)
{
    // The type is unsigned, so only the upper limit can refuse a value; 0 samples is accepted.
    return setWithin<std::uint16_t>(mShadowSamples, samples, 0, 1024);
}

bool KoGiShadowParameters2::setExtendedLightShape(ExtendedLightShape shape)
{
    // Refuses numbers cast to the enum from outside its range. The test relies on kLinear and
    // kSphere staying the lowest and highest enumerators.
    if (shape < kLinear || shape > kSphere)
        return false;
    mShape = shape;
    return true;
}

bool KoGiShadowParameters2::setExtendedLightLength(double length)
{
    return setAtLeast(mLength, length, 0.0);
}

bool KoGiShadowParameters2::setExtendedLightWidth(double width)
{
    return setAtLeast(mWidth, width, 0.0);
}

bool KoGiShadowParameters2::setExtendedLightRadius(double radius)
{
    return setAtLeast(mRadius, radius, 0.0);
}

bool KoGiShadowParameters2::operator==(const KoGiShadowParameters2& other) const
{
    // The members of this class are compared first and the inherited shadow settings last. The
    // qualified call is needed, since an unqualified comparison would call this operator again
    // without end.
    return mShadowSamples == other.mShadowSamples && mShapeVisibility == other.mShapeVisibility &&
           mShape == other.mShape && mLength == other.mLength && mWidth == other.mWidth && mRadius == other.mRadius &&
           KoGiShadowParameters::operator==(other);
}

// Clamps instead of failing: negative limits become 0 first, then start is pulled down to end, so
// that for ordinary numbers 0 <= mStart <= mEnd holds. For example (-2, 5) is stored as 0 and 5,
// and (10, 4) as 4 and 4.
void KoGiLightAttenuation::setLimits(double start, double end)
{
    start = start < 0.0 ? 0.0 : start;
    end = end < 0.0 ? 0.0 : end;
    mStart = start > end ? end : start;
    mEnd = end;
}

bool KoGiLightAttenuation::operator==(const KoGiLightAttenuation& other) const
{
    return mType == other.mType && mUseLimits == other.mUseLimits && mStart == other.mStart && mEnd == other.mEnd;
}

// The default sun direction keeps the single-precision 0.35 that the sky model starts from.
KoGiSkyParameters::KoGiSkyParameters()
    : mGroundColor(trueColor(128, 128, 128)), mNightColor(trueColor(1, 2, 5)),
      mSunDirection(static_cast<double>(0.35f), 1.0, -0.25)
{}

bool KoGiSkyParameters::setIntensityFactor(double factor)
{
    return setAtLeast(mIntensityFactor, factor, 0.0);
}

bool KoGiSkyParameters::setHaze(double haze)
{
    return setWithin(mHaze, haze, 0.0, 15.0);
}

bool KoGiSkyParameters::setHorizonHeight(double height)
{
    return setWithin(mHorizonHeight, height, -10.0, 10.0);
}

bool KoGiSkyParameters::setHorizonBlur(double blur)
{
    return setWithin(mHorizonBlur, blur, 0.0, 10.0);
}

bool KoGiSkyParameters::setVisibilityDistance(double distance)
{
    return setAtLeast(mVisibilityDistance, distance, 0.0);
}

bool KoGiSkyParameters::setDiskScale(double scale)
{
    return setWithin(mDiskScale, scale, 0.0, 25.0);
}

bool KoGiSkyParameters::setGlowIntensity(double intensity)
{
    return setWithin(mGlowIntensity, intensity, 0.0, 25.0);
}

bool KoGiSkyParameters::setDiskIntensity(double intensity)
{
    return setWithin(mDiskIntensity, intensity, 0.0, 25.0);
}

bool KoGiSkyParameters::setSolarDiskSamples(std::uint16_t samples)
{
    return setWithin<std::uint16_t>(mSolarDiskSamples, samples, 0, 1000);
}

bool KoGiSkyParameters::setSunDirection(const KoGeVector3d& direction)
{
    // A vector without length gives no direction, so the previous one is kept. Other vectors are
    // stored as given, without being normalized.
    if (direction.isZeroLength())
        return false;
    mSunDirection = direction;
    return true;
}

bool KoGiSkyParameters::setRedBlueShift(double shift)
{
    return setWithin(mRedBlueShift, shift, -1.0, 1.0);
}

bool KoGiSkyParameters::setSaturation(double saturation)
{
    return setWithin(mSaturation, saturation, 0.0, 2.0);
}

bool KoGiSkyParameters::operator==(const KoGiSkyParameters& other) const
{
    return mIlluminationFromSky == other.mIlluminationFromSky && mIntensityFactor == other.mIntensityFactor &&
           mHaze == other.mHaze && mHorizonHeight == other.mHorizonHeight && mHorizonBlur == other.mHorizonBlur &&
           mGroundColor == other.mGroundColor && mNightColor == other.mNightColor &&
           mAerialPerspective == other.mAerialPerspective && mVisibilityDistance == other.mVisibilityDistance &&
           mDiskScale == other.mDiskScale && mGlowIntensity == other.mGlowIntensity &&
           mDiskIntensity == other.mDiskIntensity && mSolarDiskSamples == other.mSolarDiskSamples &&
           mSunDirection == other.mSunDirection && mRedBlueShift == other.mRedBlueShift &&
           mSaturation == other.mSaturation;
}

KoGiToneOperatorParameters::KoGiToneOperatorParameters() : mWhiteColor(trueColor(255, 255, 255)) {}

bool KoGiToneOperatorParameters::setBrightness(double brightness)
{
    return setWithin(mBrightness, brightness, 0.0, 200.0);
}

bool KoGiToneOperatorParameters::setContrast(double contrast)
{
    return setWithin(mContrast, contrast, 0.0, 100.0);
}

bool KoGiToneOperatorParameters::setMidTones(double midTones)
{
    // The lower limit lies above zero, unlike those of brightness and contrast: 0.0 is refused and
    // 0.01 is the smallest value stored.
    return setWithin(mMidTones, midTones, 0.01, 20.0);
}

bool KoGiToneOperatorParameters::setExteriorDaylight(ExteriorDaylightMode mode)
{
    // As with the light shape, this depends on kDaylightOff and kDaylightAuto bounding the
    // enumeration.
    if (mode < kDaylightOff || mode > kDaylightAuto)
        return false;
    mExteriorDaylight = mode;
    return true;
}

bool KoGiToneOperatorParameters::operator==(const KoGiToneOperatorParameters& other) const
{
    return mActive == other.mActive && mChromaticAdaptation == other.mChromaticAdaptation &&
           mColorDifferentiation == other.mColorDifferentiation && mWhiteColor == other.mWhiteColor &&
           mProcessBackground == other.mProcessBackground && mBrightness == other.mBrightness &&
           mContrast == other.mContrast && mMidTones == other.mMidTones && mExteriorDaylight == other.mExteriorDaylight;
}
