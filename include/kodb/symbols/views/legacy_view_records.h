#pragma once

#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/views/ucs_plane.h>

/// The view-mode bits of the old records: perspective, front and back clipping, a view that follows the UCS,
/// and a front clipping plane away from the eye.
enum KoDbLegacyViewMode : std::int16_t {
    kLegacyPerspective = 1,
    kLegacyFrontClip = 2,
    kLegacyBackClip = 4,
    kLegacyUcsFollow = 8,
    kLegacyFrontClipNotAtEye = 16,
};

/// A named UCS in the old procedural table interface.
struct KoDbLegacyUcsRecord : s_hdr
{
    KoDbUcsPlane plane;
};

/// A named view in the old procedural table interface. Flag bit 0 marks a paper-space view.
struct KoDbLegacyViewRecord : s_hdr
{
    static constexpr std::uint32_t kPaperSpace = 0x01;
    double height = 1.0;
    KoGePoint2d center;
    double width = 1.0;
    KoGePoint3d target;
    KoGeVector3d direction{0.0, 0.0, 1.0};
    double lensLength = 50.0;
    double frontClip = 0.0;
    double backClip = 0.0;
    std::int16_t viewMode = 0;
    double twist = 0.0;
    bool ucsAssociated = false;
    KoDbUcsPlane ucs;
    KoDbObjectId visualStyle;
};

/// A tiled viewport in the old procedural table interface. The UCS-icon bits are 1 shown, 2 at the origin and 4
/// the third icon switch.
struct KoDbLegacyViewportRecord : s_hdr
{
    double height = 1.0;
    KoGePoint2d center;
    double aspectRatio = 1.0;
    KoGePoint3d target;
    KoGeVector3d direction{0.0, 0.0, 1.0};
    double lensLength = 50.0;
    double frontClip = 0.0;
    double backClip = 0.0;
    std::int16_t viewMode = 0;
    double twist = 0.0;
    KoGePoint2d lowerLeft;
    KoGePoint2d upperRight{1.0, 1.0};
    std::uint16_t circleSides = 100;
    std::int16_t iconBits = 1;
    bool snapOn = false;
    bool gridOn = false;
    bool isometricSnap = false;
    std::int16_t snapPair = 0;
    KoGePoint2d snapBase;
    KoGePoint2d snapIncrements{1.0, 1.0};
    double snapAngle = 0.0;
    KoGePoint2d gridIncrements;
    bool ucsSavedWithViewport = true;
    KoDbUcsPlane ucs;
    std::int32_t renderMode = 0;
    std::int16_t gridFlags = 3;
    std::int16_t gridMajor = 5;
    KoDbObjectId visualStyle;
    bool defaultLightingOn = true;
    std::int32_t defaultLightingType = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    KoCmColor ambientColor;
    KoDbObjectId sun;
};
