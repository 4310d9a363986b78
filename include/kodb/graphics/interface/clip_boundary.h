#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>

/// A clip boundary pushed around what a drawable draws (a clipped block reference): a polygon in the plane of
/// normal through point, with optional front and back clip planes. Everything drawn until the matching pop is
/// clipped to it. Recorded graphics keep the fields in this order.
class KoGiClipBoundary
{
public:
    KoGeVector3d normal{0.0, 0.0, 1.0};
    KoGePoint3d point;
    /// The boundary polygon in the clip plane's coordinates.
    KoArray<KoGePoint2d> points;
    /// From the drawable's coordinates to those of the clip plane, and from the clip plane to the model.
    KoGeMatrix3d xToClipSpace;
    KoGeMatrix3d clipSpaceToModel;
    std::uint32_t clippingFront = 0;
    std::uint32_t clippingBack = 0;
    double frontClipZ = 0.0;
    double backClipZ = 0.0;
    /// Whether the boundary itself is drawn.
    std::uint32_t drawBoundary = 0;
};
