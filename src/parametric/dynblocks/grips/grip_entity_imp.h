#pragma once

// The state of grip entities.

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/dynblocks/grip_entities.h>

#include "parametric/dynblocks/elements/element_imp.h"

#include <cstdint>
#include <vector>

class KoDbImpBlockGripEntity : public KoDbImpBlockElementEntity
{
public:
    explicit KoDbImpBlockGripEntity(KoDbBlockGripEntity* owner) : KoDbImpBlockElementEntity(owner) {}

    KoGePoint3d displayLocation;
    bool insertionCycling = false;
    std::int32_t insertionCyclingWeight = -1;
};

/// The kinds that draw an arrow keep its direction.
class KoDbImpBlockOrientedGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockOrientedGripEntity(KoDbBlockGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}

    KoGeVector3d orientation{1.0, 0.0, 0.0};
};

class KoDbImpBlockXYGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockXYGripEntity(KoDbBlockXYGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockLinearGripEntity : public KoDbImpBlockOrientedGripEntity
{
public:
    explicit KoDbImpBlockLinearGripEntity(KoDbBlockLinearGripEntity* owner) : KoDbImpBlockOrientedGripEntity(owner) {}
};

class KoDbImpBlockPolarGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockPolarGripEntity(KoDbBlockPolarGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockRotationGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockRotationGripEntity(KoDbBlockRotationGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockFlipGripEntity : public KoDbImpBlockOrientedGripEntity
{
public:
    explicit KoDbImpBlockFlipGripEntity(KoDbBlockFlipGripEntity* owner) : KoDbImpBlockOrientedGripEntity(owner) {}
};

class KoDbImpBlockAlignmentGripEntity : public KoDbImpBlockOrientedGripEntity
{
public:
    explicit KoDbImpBlockAlignmentGripEntity(KoDbBlockAlignmentGripEntity* owner)
        : KoDbImpBlockOrientedGripEntity(owner)
    {}
};

class KoDbImpBlockVisibilityGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockVisibilityGripEntity(KoDbBlockVisibilityGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

class KoDbImpBlockLookupGripEntity : public KoDbImpBlockGripEntity
{
public:
    explicit KoDbImpBlockLookupGripEntity(KoDbBlockLookupGripEntity* owner) : KoDbImpBlockGripEntity(owner) {}
};

namespace kodb::dynblocks {

/// The glyph that a grip entity draws: its shape tells the kind.
enum class GripGlyph { kSquare, kCircle, kTriangle, kArrow, kAlignment, kFlip };

/// The points of a glyph's outline about the location, for the nominal size s8 (8 pixels in drawing units): the
/// square, triangle, arrow, alignment and flip shapes. A circle has none (its radius is s8).
std::vector<KoGePoint3d> gripGlyphOutline(GripGlyph glyph, const KoGePoint3d& location, const KoGeVector3d& orientation,
                                          double s8);
/// A nominal pixel count in drawing units: through the current viewport's units per pixel and the host's grip
/// size (8 is the nominal size).
double gripGlyphSize(double pixels);

} // namespace kodb::dynblocks
