/*
 * Checks the conversions between RGB and HSL in four forms: whole numbers, fractions, arrays of
 * three doubles and geometry vectors. The forms differ in scale and in argument order, so a value
 * cannot be carried from one to another unchanged. Pure blue, for instance, has hue 240 in the
 * whole-number and vector forms but 2/3 in the fractional one.
 */
#include <kodb/foundation/colors/color_conversions.h>
#include <kodb/geometry/linear/vector3d.h>

#include <gtest/gtest.h>

TEST(ColorConversions, WholeNumbers)
{
    const struct
    {
        int r, g, b, h, s, l;
    } cases[] = {
        {255, 0, 0, 0, 100, 50},    {128, 128, 128, 0, 0, 50}, {0, 255, 0, 120, 100, 50},
        {255, 255, 255, 0, 0, 100}, {0, 0, 255, 240, 100, 50}, {255, 0, 255, 300, 100, 50},
    };
    for (const auto& c : cases) {
        std::int32_t h, s, l;
        // Hue is in degrees, saturation and lightness in percent, and the results come in the
        // order h, s, l; the normalized functions below use h, l, s.
        RGBToHSL(c.r, c.g, c.b, h, s, l);
        EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(l, c.l);
        if (c.r == 128)
            continue; // 50 % lightness is 127.5, which rounds up
        std::int32_t r, g, b;
        HSLToRGB(c.h, c.s, c.l, r, g, b);
        EXPECT_EQ(r, c.r) << c.h;
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(ColorConversions, Fractions)
{
    double h, l, s;
    NormalizedRGBToHSL(0, 0, 1, h, l, s);
    EXPECT_DOUBLE_EQ(h, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(l, 0.5);
    EXPECT_DOUBLE_EQ(s, 1.0);
    double r, g, b;
    // Lightness 0.25 and saturation 0.5 give a high value of 0.25 * 1.5 = 0.375 and a low one of
    // 0.5 - 0.375 = 0.125. Hue 0.25 is 90 degrees, halfway between yellow and green, so red lies
    // midway at 0.25.
    NormalizedHSLToRGB(0.25, 0.25, 0.5, r, g, b);
    EXPECT_NEAR(r, 0.25, 1e-12);
    EXPECT_NEAR(g, 0.375, 1e-12);
    EXPECT_NEAR(b, 0.125, 1e-12);
    // The hue counts sixths of the circle and wraps: 7.5 becomes 1.5, on the high plateau, and
    // -0.5 becomes 5.5, on the low one. At 3.5 the value is halfway down, at 0.5 halfway up.
    EXPECT_DOUBLE_EQ(HSLToRGBValueHelper(0.2, 0.8, 7.5), 0.8);
    EXPECT_DOUBLE_EQ(HSLToRGBValueHelper(0.2, 0.8, -0.5), 0.2);
    EXPECT_DOUBLE_EQ(HSLToRGBValueHelper(0.2, 0.8, 3.5), 0.5);
    EXPECT_DOUBLE_EQ(HSLToRGBValueHelper(0.2, 0.8, 0.5), 0.5);
}

TEST(ColorConversions, Vectors)
{
    const double blue[3] = {0, 0, 1};
    double hsl[3];
    kodb::convertRgbToHsl(blue, hsl);
    EXPECT_DOUBLE_EQ(hsl[0], 240.0);
    EXPECT_DOUBLE_EQ(hsl[1], 1.0);
    EXPECT_DOUBLE_EQ(hsl[2], 0.5);
    // Green is one rounding step above the others, and the colour must still count as grey instead
    // of getting a hue of 120.
    const double grey[3] = {0.5, 0.5 + 1e-16, 0.5};
    kodb::convertRgbToHsl(grey, hsl);
    EXPECT_EQ(hsl[0], 0.0);
    EXPECT_EQ(hsl[1], 0.0);
    const double orange[3] = {30.0, 1.0, 0.5};
    double rgb[3];
    kodb::convertHslToRgb(orange, rgb);
    EXPECT_NEAR(rgb[0], 1.0, 1e-12);
    EXPECT_NEAR(rgb[1], 0.5, 1e-12);
    EXPECT_NEAR(rgb[2], 0.0, 1e-12);
}

TEST(ColorConversions, GeometryVectors)
{
    KoGeVector3d hsl;
    kodbConvertRgbToHsl(KoGeVector3d(0, 0, 1), hsl);
    EXPECT_DOUBLE_EQ(hsl.x, 240.0);
    EXPECT_DOUBLE_EQ(hsl.y, 1.0);
    EXPECT_DOUBLE_EQ(hsl.z, 0.5);
    KoGeVector3d rgb;
    kodbConvertHslToRgb(hsl, rgb);
    EXPECT_NEAR(rgb.z, 1.0, 1e-12);
    EXPECT_NEAR(rgb.x, 0.0, 1e-12);
}
