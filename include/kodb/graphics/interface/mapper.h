#pragma once

#include <kodb/geometry/linear/matrix3d.h>

#include <cstdint>

/// How a material's texture is laid onto the faces drawn next: a projection, how it tiles in each direction,
/// whether it follows the object's transform, and the transform of the texture space.
class KoGiMapper
{
public:
    enum Projection : std::uint8_t {
        kPlanar = 1,
        kBox = 2,
        kCylinder = 3,
        kSphere = 4,
    };

    enum Tiling : std::uint8_t {
        kTile = 1,
        kCrop = 2,
        kClamp = 3,
        kMirror = 4,
    };

    enum AutoTransform : std::uint8_t {
        kNone = 1,
        kObject = 2,
        kModel = 4,
    };

    /// The default mapper: box projection, tiled both ways, following the object, identity transform.
    Projection projection = kBox;
    Tiling uTiling = kTile;
    Tiling vTiling = kTile;
    AutoTransform autoTransform = kNone;
    KoGeMatrix3d transform;
};
