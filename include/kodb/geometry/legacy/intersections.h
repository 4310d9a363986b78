#pragma once

#include <kodb/geometry/legacy/vector_kit.h>

// Circle, line and conic intersections of the legacy layer. Those without an output argument leave their
// points in the working state (kodb::workingLegacyState().intersection), first and second. Where two points are
// found their order is part of the result: callers rely on it.

/// The intersections of two circles: 0, 1 (tangent, or one root of zero) or 2.
KODB_API int intcirc(double x1, double y1, double r1, double x2, double y2, double r2);
/// A line and the circle of radius r about the origin, into out (two points of three doubles, z 0).
KODB_API int g_2pilc(const lineq l, double r, double out[2][3]);
/// A line and a conic, into out.
KODB_API int g2pilc(const lineq l, const quadeq q, double out[2][3]);
/// g2pilc with the points left in the working state.
KODB_API int intconic(const quadeq q, const lineq l);
/// The circle of radius r1 about the origin and the circle about c2, into out; both points carry c2's z.
KODB_API int g_2picc(double r1, const double c2[3], double r2, double out[2][3]);
/// Keeps those of the n points in the working state that lie on the arc about (cx, cy) from a0 to a1.
KODB_API int arcint(int n, double cx, double cy, double a0, double a1, double r);
KODB_API int arcint(int n, double cx, double cy, double a0, double a1);
/// The intersection of the lines p[0] p[1] and p[2] p[3] in space, also of the segments when segments is
/// non-zero: 1 and the point, or 0 for parallel, skew and (for segments) missing lines.
KODB_API int int3dline(const double p[4][3], int segments, double out[3]);
/// The circle through three points in the XY plane: 1, or 0 when two coincide or they lie on a line.
KODB_API int gcs3p(const double p1[2], const double p2[2], const double p3[2], gcircle* circle);
