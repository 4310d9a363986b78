#pragma once

#include <cstdint>

namespace KoGe {

/// The kind of a geometric entity. The codes of the curves that are filed (circular arc 11, elliptical arc 17,
/// line 19, line segment 23, ray 27, polyline 40, augmented polyline 41, NURBS curve 42, cubic spline 44,
/// composite 47) reach files and never change; so do the family codes that callers test with isKindOf (linear
/// entity 21, spline entity 39, offset curve 64). Codes from 100 on are internal and never reach a file.
enum EntityId : std::int32_t {
    kCircArc2d = 10,
    kCircArc3d = 11,
    kEllipArc2d = 16,
    kEllipArc3d = 17,
    kLine2d = 18,
    kLine3d = 19,
    kLinearEnt2d = 20,
    kLinearEnt3d = 21,
    kLineSeg2d = 22,
    kLineSeg3d = 23,
    kRay2d = 26,
    kRay3d = 27,
    kSplineEnt3d = 39,
    kPolyline3d = 40,
    kAugPolyline3d = 41,
    kNurbCurve3d = 42,
    kCubicSplineCurve3d = 44,
    kCompositeCrv3d = 47,
    kOffsetCurve3d = 64,

    kEntity2d = 100,
    kEntity3d = 101,
    kCurve2d = 102,
    kCurve3d = 103,
    kConic2d = 104,
    kConic3d = 105,
    kSplineEnt2d = 106,
    kNurbCurve2d = 107,
    kHelix = 108,
    kCompositeCrv2d = 109,
};

/// How the trimmed offset of a curve closes the gap that opens at an outer corner.
enum OffsetCrvExtType : std::int32_t {
    kFillet = 0,  ///< an arc about the corner, of the offset distance
    kChamfer = 1, ///< a straight segment across the gap
    kExtend = 2,  ///< both pieces prolonged until they meet
};

} // namespace KoGe
