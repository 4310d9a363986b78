/*
 * Converts between RGB and hue, saturation and lightness at three scales: normalized values with
 * hue as a fraction of a turn, whole numbers in 0 to 255, degrees and percent, and arrays with hue
 * in degrees. The integer functions wrap the normalized ones, while the array pair does its own
 * arithmetic. On the way to RGB, both find an upper level q and a lower level p, then place each
 * channel between them from hues a third of a turn apart.
 */
#include <kodb/foundation/colors/color_conversions.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kGreyTolerance = 1e-15;

// The cast truncates, so adding a half first rounds values that aren't negative to the nearest:
// 0.5 at scale 255 gives 128.
std::int32_t scaled(double value, double scale)
{
    return static_cast<std::int32_t>(value * scale + 0.5);
}

// This is the upper level; callers take the lower one as 2 * lightness - q, so the two average to
// the lightness. At full saturation, lightness 0.25 gives 0.5 and 0, lightness 0.75 gives 1 and
// 0.5.
double hslIntermediate(double lightness, double saturation)
{
    return lightness < 0.5 ? lightness * (1.0 + saturation) : lightness + saturation - lightness * saturation;
}

// With t in turns, the channel rises from p to q over the first sixth, stays at q up to a half,
// falls back by two thirds and then rests at p.
double vectorComponent(double p, double q, double t)
{
    if (t < 0.0)
        t += 1.0;
    else if (t > 1.0)
        t -= 1.0;
    if (6.0 * t < 1.0)
        return p + (q - p) * 6.0 * t;
    if (2.0 * t < 1.0)
        return q;
    if (3.0 * t < 2.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

} // namespace

// Lightness comes before saturation here, the reverse of the order in RGBToHSL and HSLToRGB.
void NormalizedRGBToHSL(double red, double green, double blue, double& hue, double& lightness, double& saturation)
{
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    lightness = (maximum + minimum) / 2.0;
    // A grey has no hue, and d would be a zero divisor below.
    if (maximum == minimum) {
        saturation = 0.0;
        hue = 0.0;
        return;
    }
    const double d = maximum - minimum;
    saturation = lightness <= 0.5 ? d / (maximum + minimum) : d / (2.0 - maximum - minimum);
    if (red == maximum)
        hue = (green - blue) / d;
    else if (green == maximum)
        hue = (blue - red) / d + 2.0;
    else
        hue = (red - green) / d + 4.0;
    // Red on top with more blue than green gives a negative sector: (1, 0, 0.5) gives -0.5, which
    // becomes 5.5 and then about 0.917 of a turn.
    if (hue < 0.0)
        hue += 6.0;
    hue /= 6.0;
}

// The curve of vectorComponent with t counted in sixths of a turn, so that its whole part picks
// the segment.
double HSLToRGBValueHelper(double p, double q, double t)
{
    if (t >= 6.0)
        t -= 6.0;
    else if (t < 0.0)
        t += 6.0;
    switch (static_cast<int>(t)) {
    case 0:
    case 6: return p + (q - p) * t;
    case 1:
    case 2: return q;
    case 3: return p + (q - p) * (4.0 - t);
    default: return p;
    }
}

void NormalizedHSLToRGB(double hue, double lightness, double saturation, double& red, double& green, double& blue)
{
    if (saturation == 0.0) {
        red = green = blue = lightness;
        return;
    }
    const double q = hslIntermediate(lightness, saturation);
    const double p = 2.0 * lightness - q;
    const double h6 = hue * 6.0;
    red = HSLToRGBValueHelper(p, q, h6 + 2.0);
    green = HSLToRGBValueHelper(p, q, h6);
    blue = HSLToRGBValueHelper(p, q, h6 - 2.0);
}

void RGBToHSL(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t& hue, std::int32_t& saturation,
              std::int32_t& lightness)
{
    double h = 0.0, l = 0.0, s = 0.0;
    NormalizedRGBToHSL(red / 255.0, green / 255.0, blue / 255.0, h, l, s);
    hue = scaled(h, 360.0);
    saturation = scaled(s, 100.0);
    lightness = scaled(l, 100.0);
}

void HSLToRGB(std::int32_t hue, std::int32_t saturation, std::int32_t lightness, std::int32_t& red, std::int32_t& green,
              std::int32_t& blue)
{
    double r = 0.0, g = 0.0, b = 0.0;
    NormalizedHSLToRGB(hue / 360.0, lightness / 100.0, saturation / 100.0, r, g, b);
    red = scaled(r, 255.0);
    green = scaled(g, 255.0);
    blue = scaled(b, 255.0);
}

namespace kodb {

void convertRgbToHsl(const double rgb[3], double hsl[3])
{
    const double maximum = std::max({rgb[0], rgb[1], rgb[2]});
    const double minimum = std::min({rgb[0], rgb[1], rgb[2]});
    const double lightness = (maximum + minimum) / 2.0;
    const double d = maximum - minimum;
    hsl[2] = lightness;
    if (d <= kGreyTolerance) {
        hsl[0] = 0.0;
        hsl[1] = 0.0;
        return;
    }
    hsl[1] = lightness <= 0.5 ? d / (maximum + minimum) : d / (2.0 - (maximum + minimum));
    double hue;
    if (rgb[0] == maximum)
        hue = (rgb[1] - rgb[2]) / d;
    else if (rgb[1] == maximum)
        hue = (rgb[2] - rgb[0]) / d + 2.0;
    else
        hue = (rgb[0] - rgb[1]) / d + 4.0;
    hue *= 60.0;
    if (hue < 0.0)
        hue += 360.0;
    hsl[0] = hue;
}

void convertHslToRgb(const double hsl[3], double rgb[3])
{
    const double saturation = hsl[1];
    const double lightness = hsl[2];
    if (std::fabs(saturation) < kGreyTolerance) {
        rgb[0] = rgb[1] = rgb[2] = lightness;
        return;
    }
    const double q = hslIntermediate(lightness, saturation);
    const double p = 2.0 * lightness - q;
    const double h = hsl[0] / 360.0;
    rgb[0] = vectorComponent(p, q, h + 1.0 / 3.0);
    rgb[1] = vectorComponent(p, q, h);
    rgb[2] = vectorComponent(p, q, h - 1.0 / 3.0);
}

} // namespace kodb
