#pragma once

#include <kodb/platform/export.h>

#include <cstdint>

class KoGeVector3d;

/// Red, green and blue of 0 to 255 to hue in whole degrees (0 to 360), saturation and lightness in whole percent.
KODB_API void RGBToHSL(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t& hue,
                       std::int32_t& saturation, std::int32_t& lightness);
/// Hue in degrees, saturation and lightness in percent to components of 0 to 255.
KODB_API void HSLToRGB(std::int32_t hue, std::int32_t saturation, std::int32_t lightness, std::int32_t& red,
                       std::int32_t& green, std::int32_t& blue);
/// Components of 0 to 1 to hue (a fraction of a full turn), lightness and saturation of 0 to 1. Mind the order
/// of the results.
KODB_API void NormalizedRGBToHSL(double red, double green, double blue, double& hue, double& lightness,
                                 double& saturation);
KODB_API void NormalizedHSLToRGB(double hue, double lightness, double saturation, double& red, double& green,
                                 double& blue);
/// One component from the two intermediate values and a position in sixths of a turn.
KODB_API double HSLToRGBValueHelper(double p, double q, double t);

/// The same on vectors: RGB components of 0 to 1, HSL as (hue in degrees, saturation, lightness). Greys within
/// 1e-15 count as grey. Defined with the vectors of the geometry library.
KODB_API void kodbConvertRgbToHsl(const KoGeVector3d& rgb, KoGeVector3d& hsl);
KODB_API void kodbConvertHslToRgb(const KoGeVector3d& hsl, KoGeVector3d& rgb);

namespace kodb {

/// The arithmetic behind kodbConvertRgbToHsl and kodbConvertHslToRgb, on three doubles.
KODB_API void convertRgbToHsl(const double rgb[3], double hsl[3]);
KODB_API void convertHslToRgb(const double hsl[3], double rgb[3]);

} // namespace kodb
