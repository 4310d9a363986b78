#pragma once

#include <kodb/geometry/linear/point3d.h>

#include <vector>

namespace kodb::polylines {

/// The points of a spline fit over a frame of control points: a B-spline of order 3 (quadratic) or 4 (cubic),
/// uniform and periodic over a closed frame, clamped to the first and last control points over an open one.
/// Each span gives `segments` points from its start; the last span of an open frame also gives its end. An open
/// cubic over exactly three points doubles the middle one. length receives the length of the chain of points.
/// The point of that spline at a parameter from 0 to its number of spans (open: points - order + 1; closed: the
/// number of points), each span being a unit of the parameter.
KoGePoint3d splinePointAt(const std::vector<KoGePoint3d>& control, bool closed, int order, double u);

std::vector<KoGePoint3d> splinePoints(const std::vector<KoGePoint3d>& control, bool closed, int order, int segments,
                                      double& length);

} // namespace kodb::polylines
