#pragma once

#include <kodb/geometry/linear/point3d.h>

/// What the library found out about a profile and its path before it hands them to the modeler's sweep: whether
/// each is closed, whether a closed path meets itself at a corner (its end tangents differ), the box of the profile
/// and the point of the profile that rides on the path.
struct ModelerSweepInfo
{
    bool profileClosed = false;
    bool pathClosed = false;
    bool pathClosedWithCorner = false;
    KoGePoint3d profileMinimum;
    KoGePoint3d profileMaximum;
    KoGePoint3d basePoint;
};
