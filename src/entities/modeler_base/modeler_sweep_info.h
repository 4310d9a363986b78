#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

/// What the library found out about a profile and its path before it hands them to the modeler's sweep: whether
/// each is closed, whether a closed path meets itself at a corner (its end tangents differ), the box of the profile
/// and the point of the profile that rides on the path; and the path's reference direction, which steers how the
/// profile turns along it, with three points that stay at the origin and whether the path lies in a plane or on a
/// line.
struct ModelerSweepInfo
{
    bool profileClosed = false;
    bool pathClosed = false;
    bool pathClosedWithCorner = false;
    KoGePoint3d profileMinimum;
    KoGePoint3d profileMaximum;
    KoGePoint3d basePoint;
    KoGeVector3d referenceDirection;
    KoGePoint3d referencePoints[3];
    bool pathPlanar = true;
};
