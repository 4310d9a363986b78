#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

/// The area properties of a region in a frame of its plane: the frame (an origin and two unit axes in the plane),
/// and in the frame's coordinates u and v the centroid, the box, the second moments about the frame's axes through
/// its origin (moments[0] the integral of v squared, moments[1] of u squared) and the product (of u v).
struct ModelerAreaProps
{
    double area = 0.0;
    double perimeter = 0.0;
    KoGePoint3d origin;
    KoGeVector3d xAxis;
    KoGeVector3d yAxis;
    KoGePoint2d centroid;
    KoGePoint2d extentsLow;
    KoGePoint2d extentsHigh;
    double moments[2] = {};
    double product = 0.0;
};
