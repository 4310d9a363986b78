#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>

using KoGeDoubleArray = KoArray<double>;
using KoGeIntArray = KoArray<int>;
using KoGePoint2dArray = KoArray<KoGePoint2d>;
using KoGePoint3dArray = KoArray<KoGePoint3d>;
using KoGeVector2dArray = KoArray<KoGeVector2d>;
using KoGeVector3dArray = KoArray<KoGeVector3d>;
