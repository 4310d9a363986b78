/*
 * Adapts geometry points and vectors to routines that take arrays of three doubles, copying the
 * coordinates out and back.
 */
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/colors/color_conversions.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

// The forms of the foundation's real checks and colour conversions that take the geometry library's types.

int VerifyReal::impCheck3dPoint(KoGePoint3d& point, const char16_t* name)
{
    double coordinates[3] = {point.x, point.y, point.z};
    const int accepted = impCheck3dPoint(coordinates, name);
    // Copied back even when the check refuses the point, so any change to the array reaches the
    // caller.
    point.set(coordinates[0], coordinates[1], coordinates[2]);
    return accepted;
}

void kodbConvertRgbToHsl(const KoGeVector3d& rgb, KoGeVector3d& hsl)
{
    // Copying the input first lets rgb and hsl be the same object.
    const double in[3] = {rgb.x, rgb.y, rgb.z};
    double out[3];
    kodb::convertRgbToHsl(in, out);
    hsl.set(out[0], out[1], out[2]);
}

void kodbConvertHslToRgb(const KoGeVector3d& hsl, KoGeVector3d& rgb)
{
    const double in[3] = {hsl.x, hsl.y, hsl.z};
    double out[3];
    kodb::convertHslToRgb(in, out);
    rgb.set(out[0], out[1], out[2]);
}
