#pragma once

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/geometry/legacy/flagmat.h>

/// The data of the library's clip boundary definition. Every transform is kept twice: as a 4-by-4 matrix for the
/// queries and in the legacy form that older drawing code multiplies and applies to points.
class KoDbImpClipBoundaryDefinition
{
public:
    KoDbImpClipBoundaryDefinition();

    KoGeVector3d normal;
    KoGePoint3d origin;
    KoGePoint2dArray points;
    KoGeMatrix3d clipSpace;
    KoGeMatrix3d clipSpaceInverse;
    /// The inverse block transform given with the boundary; the identity when none was.
    KoGeMatrix3d block;
    bool frontOn = false;
    bool backOn = false;
    double front = 0.0;
    double back = 0.0;
    std::int32_t mode = 0;
    bool enabled = true;
    flagmat legacyClipSpace{};
    flagmat legacyInverseClipSpace{};
    flagmat legacyBlock{};

    /// Takes the twelve elements of both transforms (never their flag words, which are worked out again) and
    /// refreshes the 4-by-4 forms and the legacy inverse. Without a block transform the legacy identity carries
    /// every element bit.
    void setTransforms(const flagmat& clipXform, const flagmat* blockXform);
    /// The legacy forms made again from the 4-by-4 ones, so that a pure translation takes the fast form.
    flagmat* clipXformLegacy();
    flagmat* inverseClipXformLegacy();
    flagmat* blockXformLegacy();
    /// The smallest and the largest x and y of the points; false for fewer than two.
    bool boundingRectangle(KoGePoint2d& maxCorner, KoGePoint2d& minCorner) const;
    /// The boundary's rectangle reaching from the back clip to the front clip (1e10 either way when one is off);
    /// false, leaving both corners, for fewer than two points.
    bool getClipBox(KoGePoint3d& maxCorner, KoGePoint3d& minCorner) const;
    /// By how much callers widen the clip box on every side in x and y.
    static KoGePoint2d tolerance();
};

/// The extents of boundary points (see getClipBoundaryExtents): false, writing nothing, for fewer than two.
bool extentsOfPoints(const KoGePoint2dArray& points, double& maxX, double& maxY, double& minX, double& minY);

namespace kodb::indexes {

/// Gives `to` the clip of `from`: its boundary (or the points given), plane, transforms (with the inverse block
/// transform given instead, when one is), clips and states. The status of the first refused step.
Tarn::ErrorStatus copyDefinition(const KoDbAbstractClipBoundaryDefinition& from, KoDbAbstractClipBoundaryDefinition& to,
                                 const KoGePoint2dArray* points = nullptr, const KoGeMatrix3d* inverseBlock = nullptr);

} // namespace kodb::indexes
