/*
 * Replaces unusable coordinates and scalars in place and answers 1 only if nothing was replaced.
 */
#include <kodb/foundation/basics/real_checks.h>

#include <cmath>

namespace {

constexpr double kLargestReasonable = 1e100;

} // namespace

int KoUtil::checkRealValue(double& value, double fallback, const char16_t*, const char16_t*)
{
    // Negative zero compares equal to zero, so this turns it into positive zero.
    if (value == 0.0)
        value = 0.0;
    // isnormal() rejects infinities, NaN and denormals, but also zero, which is let in separately.
    const bool ordinary = std::isnormal(value) || value == 0.0;
    if (ordinary && value >= -kLargestReasonable && value <= kLargestReasonable)
        return 1;
    value = fallback;
    return 0;
}

int VerifyReal::impCheck3dPoint(double point[3], const char16_t* name)
{
    const int z = KoUtil::checkRealValue(point[2], 0.0, name, u"z");
    const int y = KoUtil::checkRealValue(point[1], 0.0, name, u"y");
    const int x = KoUtil::checkRealValue(point[0], 0.0, name, u"x");
    // Each coordinate has been checked by now, so one bad value does not leave another unrepaired.
    return x & y & z;
}

int VerifyReal::impCheck2dPoint(double point[2], const char16_t* name)
{
    const int y = KoUtil::checkRealValue(point[1], 0.0, name, u"y");
    const int x = KoUtil::checkRealValue(point[0], 0.0, name, u"x");
    return x & y;
}

int VerifyReal::impCheckScalar(double& value, const char16_t* name)
{
    return KoUtil::checkRealValue(value, 0.0, name, u"value");
}
