#pragma once

#include <kodb/geometry/legacy/flagmat.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

namespace kodb {

/// The matrix stack's record: the current transform from the coordinates of what is being drawn to world
/// coordinates, its inverse, and a word whose bit 0 says that the inverse belongs to the current matrix.
struct LegacyTransform
{
    flagmat current;
    flagmat inverse;
    std::int32_t validity;
};

/// The coordinate system of the current space, as the legacy layer reads it: an origin and two axes.
struct LegacyUcsPlane
{
    double origin[3] = {0.0, 0.0, 0.0};
    double xAxis[3] = {1.0, 0.0, 0.0};
    double yAxis[3] = {0.0, 1.0, 0.0};
};

/// What the legacy layer keeps in a drawing's working globals. The globals of each drawing hold one; the
/// database core makes the working one current with setWorkingLegacyState. The library's own record serves
/// while none is.
struct KODB_API LegacyGeometryState
{
    LegacyGeometryState();

    /// The points that the circle and conic intersections leave, first and second.
    double intersection[2][2] = {{0.0, 0.0}, {0.0, 0.0}};

    /// The transform of the current viewport, when there is one.
    bool hasViewportTransform = false;
    flagmat viewportTransform;

    /// Set while the object being drawn has a thickness, and its extrusion then.
    std::int16_t extrusionSet = 0;
    double extrusion[3] = {0.0, 0.0, 0.0};

    /// The current space's coordinate system and the matrices between it, its local system (the arbitrary-axis
    /// system of its normal) and the world.
    LegacyUcsPlane ucs;
    double ucsAngle = 0.0;
    flagmat localToUcs;
    flagmat ucsToLocal;
    std::int32_t ucsPairValid = 0;
    flagmat worldToLocal;
    flagmat localToWorld;
    std::int32_t worldPairValid = 0;

    /// The point (in local coordinates) and the angle (relative to the local system) of the current space that
    /// keep their place in the world across a change of coordinate system, and the current-entity words.
    double spacePoint[3] = {0.0, 0.0, 0.0};
    double spaceAngle = 0.0;
    std::uint64_t currentEntity[2] = {0, 0};

    /// The squared length below which lnear treats a segment as a point; negative: never.
    double lengthTolerance = -1.0;
    /// What the offset of a curve sets KoGeUtil::exactOffset to for its time: non-zero asks the closest fit.
    std::int16_t exactOffset = 0;
    /// Where the text engine left its pen.
    double fontCurrentPosition[3] = {0.0, 0.0, 0.0};
};

/// The state of the working globals, or the library's own record when no globals are working.
KODB_API LegacyGeometryState& workingLegacyState();
/// Makes a drawing's state the working one; null goes back to the library's own record.
KODB_API void setWorkingLegacyState(LegacyGeometryState* state);

} // namespace kodb
