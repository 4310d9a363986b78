// The rows that each curve class brings to the shared suite.

#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/point2d.h>

#include "curve_suite.h"

namespace kodb::test {
namespace {

// The color index gives split pieces, copies and curves read from files something to compare
// besides their shape. Setter results are dropped here and in the other builders, so a refused
// value does not stop a row from being built.
KoDbCurve* line(const KoGePoint3d& start, const KoGePoint3d& end, double thickness = 0.0,
                const KoGeVector3d& normal = KoGeVector3d::kZAxis)
{
    auto* made = new KoDbLine(start, end);
    (void)made->setThickness(thickness);
    (void)made->setNormal(normal);
    (void)made->setColorIndex(3);
    return made;
}

KoDbCurve* circle(const KoGePoint3d& center, const KoGeVector3d& normal, double radius, double thickness = 0.0)
{
    auto* made = new KoDbCircle(center, normal, radius);
    (void)made->setThickness(thickness);
    (void)made->setColorIndex(5);
    return made;
}

KoDbCurve* arc(const KoGePoint3d& center, const KoGeVector3d& normal, double radius, double start, double end,
               double thickness = 0.0)
{
    auto* made = new KoDbArc(center, normal, radius, start, end);
    (void)made->setThickness(thickness);
    (void)made->setColorIndex(1);
    return made;
}

KoDbCurve* ellipse(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& majorAxis, double ratio,
                   double startParam, double endParam)
{
    // The normal is brought to unit length here because rows pass vectors such as (0, 1, 1). The
    // major axis must be perpendicular to it, and its length is the major radius; the ratio scales
    // that to the minor radius.
    auto* made = new KoDbEllipse;
    (void)made->setParameters(center, normal.normal(), majorAxis, ratio, startParam, endParam);
    (void)made->setColorIndex(6);
    return made;
}

// Rays and construction lines share the same two setters, so one template builds both. Rows may
// pass a direction of any length but zero.
template <typename Linear>
KoDbCurve* linear(const KoGePoint3d& base, const KoGeVector3d& direction)
{
    auto* made = new Linear;
    (void)made->setBasePoint(base);
    (void)made->setUnitDir(direction);
    (void)made->setColorIndex(2);
    return made;
}

KoDbCurve* fitSpline(std::initializer_list<KoGePoint3d> points, const KoGeVector3d& start = KoGeVector3d(),
                     const KoGeVector3d& end = KoGeVector3d())
{
    KoGePoint3dArray fit;
    for (const KoGePoint3d& p : points)
        fit.append(p);
    auto* made = new KoDbSpline(fit, start, end);
    (void)made->setColorIndex(7);
    return made;
}

// Builds a cubic from control points. Knots must number the points plus 4, so four points take
// eight knots. Weights, when given, need one per point, and their presence alone makes the spline
// rational.
KoDbCurve* controlSpline(std::initializer_list<KoGePoint3d> points, std::initializer_list<double> knots,
                         std::initializer_list<double> weights = {})
{
    KoGePoint3dArray control;
    for (const KoGePoint3d& p : points)
        control.append(p);
    KoGeDoubleArray k;
    for (const double v : knots)
        k.append(v);
    KoGeDoubleArray w;
    for (const double v : weights)
        w.append(v);
    auto* made = new KoDbSpline(3, !w.isEmpty(), false, false, control, k, w);
    (void)made->setColorIndex(8);
    return made;
}

// The constraint is set after the turns and before the turn height, so that the turn count is what
// stays fixed when the turn height changes. createHelix comes after all the defining values
// because it generates the curve from them.
KoDbCurve* helix(const KoGePoint3d& axisPoint, const KoGeVector3d& axis, double baseRadius, double topRadius,
                 double turns, double turnHeight)
{
    auto* made = new KoDbHelix;
    (void)made->setAxisVector(axis);
    (void)made->setAxisPoint(axisPoint, true);
    (void)made->setBaseRadius(baseRadius);
    (void)made->setTopRadius(topRadius);
    (void)made->setTurns(turns);
    (void)made->setConstrain(KoDbHelix::kConstrainTurns);
    (void)made->setTurnHeight(turnHeight);
    (void)made->createHelix();
    (void)made->setColorIndex(9);
    return made;
}

// A vertex in the polyline's own plane. The bulge shapes the segment that leaves the vertex: it is
// the tangent of a quarter of the arc's angle, 0 for a straight segment and positive for a
// counter-clockwise arc.
struct PlineVertex
{
    double x;
    double y;
    double bulge = 0.0;
};

KoDbCurve* polyline(std::initializer_list<PlineVertex> vertices, bool closed, double elevation = 0.0,
                    const KoGeVector3d& normal = KoGeVector3d::kZAxis, double thickness = 0.0)
{
    auto* made = new KoDbPolyline;
    // Inserting at the current vertex count appends, which keeps the order of the list.
    for (const PlineVertex& v : vertices)
        (void)made->addVertexAt(made->numVerts(), KoGePoint2d(v.x, v.y), v.bulge);
    made->setClosed(closed);
    made->setElevation(elevation);
    (void)made->setNormal(normal);
    (void)made->setThickness(thickness);
    (void)made->setColorIndex(4);
    return made;
}

KoDbCurve* polyline2d(std::initializer_list<PlineVertex> vertices, bool closed, double elevation = 0.0,
                      const KoGeVector3d& normal = KoGeVector3d::kZAxis, double thickness = 0.0)
{
    auto* made = new KoDb2dPolyline;
    // Each vertex is an entity of its own, which is why these rows set the complex flag. Its z
    // stays 0, as the height comes from the elevation.
    for (const PlineVertex& v : vertices)
        (void)made->appendVertex(new KoDb2dVertex(KoGePoint3d(v.x, v.y, 0.0), v.bulge));
    (void)(closed ? made->makeClosed() : made->makeOpen());
    (void)made->setElevation(elevation);
    (void)made->setNormal(normal);
    (void)made->setThickness(thickness);
    (void)made->setColorIndex(7);
    return made;
}

// Vertices are points in space, so there is no elevation, normal or thickness to set.
KoDbCurve* polyline3d(std::initializer_list<KoGePoint3d> points, bool closed)
{
    auto* made = new KoDb3dPolyline;
    for (const KoGePoint3d& point : points)
        (void)made->appendVertex(new KoDb3dPolylineVertex(point));
    (void)(closed ? made->makeClosed() : made->makeOpen());
    (void)made->setColorIndex(8);
    return made;
}

} // namespace

// Each call of a row's function makes a fresh curve. The name becomes part of a gtest name, so it
// must be unique and hold only letters, digits or underscores; the intersection test also uses it
// to skip a curve's own row. A new shape must meet at least one other row, which is why many pass
// through or near (2.5, 4, 0). The trailing flags follow the field order of CurveRow.
std::vector<CurveRow> curveRows()
{
    return {
        // A lightweight polyline: a rounded rectangle, smooth at every vertex, with one side cut in two. Its arcs
        // turn counter-clockwise, since a clockwise arc's second derivative points away from its centre by
        // convention. Open polylines stay out: the ends of their first and last segments extend in intersections
        // while their closest points never do.
        {"PolylineRoundedInXY",
         [] {
             // The tangent of 22.5 degrees, so each bulged segment is a quarter circle: from (5,
             // 0) to (6, 1) it has radius 1 about (5, 1).
             constexpr double q = 0.41421356237309503;
             // The extra vertex (3, 0) makes nine segments. The derivative samples at 0.2, 0.5 and
             // 0.8 of the range then fall at parameters 1.8, 4.5 and 7.2, inside segments rather
             // than on a vertex where the derivatives jump.
             return polyline({{1, 0}, {3, 0}, {5, 0, q}, {6, 1}, {6, 3, q}, {5, 4}, {1, 4, q}, {0, 3}, {0, 1, q}},
                             true);
         }},
        // 2D polylines take their arc derivatives with respect to the arc's angle, not to the parameter, so
        // their rows are straight: eight segments, with the corners where the suite's samples fall on vertices and
        // a straight vertex at the middle of the range, where the derivatives are compared.
        {"Polyline2dInXY",
         [] {
             // The middle of the range is parameter 4, the vertex (2, 4). The segments on both
             // sides of it run 2 units along -X, so differences taken across the vertex still
             // match the derivative.
             return polyline2d({{2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}, {0, 0}}, true);
         },
         false, false, false, true},
        {"Polyline2dRaised",
         [] {
             // At the height where the tilted line passes through its top edge.
             return polyline2d({{2, 1.5}, {4, 1.5}, {4, 2.5}, {4, 3.5}, {2, 3.5}, {0, 3.5}, {0, 2.5}, {0, 1.5}}, true,
                               1.0, KoGeVector3d::kZAxis, 0.5);
         },
         false, false, false, true},
        // 3D polylines are straight: eight segments as for the 2D polylines.
        {"Polyline3dInXY",
         [] {
             // The middle vertex (3, 5, 0) again lies between two equal segments in one direction.
             return polyline3d({{3, 1, 0}, {5, 1, 0}, {5, 3, 0}, {5, 5, 0}, {3, 5, 0}, {1, 5, 0}, {1, 3, 0}, {1, 1, 0}},
                               true);
         },
         false, false, false, true},
        {"Polyline3dInSpace",
         [] {
             // Out of any plane, through the point where the tilted line is at height -1.
             return polyline3d(
                 {{0, 4.5, -1}, {4, 4.5, -1}, {4, 4.5, 1}, {4, 6, 1}, {2, 6, 1}, {0, 6, 1}, {0, 6, 0}, {0, 5, -1}},
                 true);
         },
         false, false, false, true},
        {"LineInXY",
         [] {
             // Length 5 and midpoint (2.5, 4, 0), the center of several other rows.
             return line({1, 2, 0}, {4, 6, 0});
         }},
        {"LineAcrossXY",
         [] {
             return line({0, 6, 0}, {5, 1, 0});
         }},
        {"LineTilted",
         [] {
             // Crosses z = 0 at its midpoint (2.5, 4, 0), so it meets flat rows that pass through
             // that point.
             return line({1, 3, 2}, {4, 5, -2}, 1.5, {1, 1, 1});
         }},
        {"CircleInXY",
         [] {
             return circle({2.5, 4, 0}, {0, 0, 1}, 1.0);
         }},
        {"CircleTilted",
         [] {
             // Its plane cuts z = 0 along a diameter, so it meets CircleInXY, which has the same
             // center and radius, at two points.
             return circle({2.5, 4, 0}, {1, 1, 1}, 1.0, 0.5);
         }},
        {"ArcInXY",
         [] {
             // Sweeps 3.7 radians through the top (2.5, 6) and the left (0.5, 4), which the
             // extents must include although neither is an end.
             return arc({2.5, 4, 0}, {0, 0, 1}, 2.0, 0.3, 4.0);
         }},
        {"ArcPastZero",
         [] {
             // The end angle is below the start angle, so the arc runs through 0 and sweeps 2 pi -
             // 5 + 1, about 2.28. The point (4, 4) at angle 0 sets its largest x.
             return arc({3, 4, 0}, {0, 0, 1}, 1.0, 5.0, 1.0, -1.0);
         }},
        {"ArcTilted",
         [] {
             return arc({2.5, 4, 0}, {0, 1, 1}, 1.0, 0.0, 5.0, 2.0);
         }},
        {"EllipseInXY",
         [] {
             return ellipse({2.5, 4, 0}, {0, 0, 1}, {2, 0, 0}, 0.5, 0.0, 6.283185307179586);
         }},
        {"EllipseArcTilted",
         [] {
             return ellipse({2.5, 4, 0}, {0, 1, 1}, {1.5, 0, 0}, 0.6, 0.5, 4.5);
         },
         false, true},
        {"EllipseArcPastZero",
         [] {
             // The end parameter goes beyond 2 pi to keep the range increasing. The arc passes the
             // tip of the major axis, (3, 5.2, 0), at 2 pi.
             return ellipse({3, 4, 0}, {0, 0, 1}, {0, 1.2, 0}, 0.3, 5.0, 7.0);
         },
         false, true},
        {"RayInXY",
         [] {
             return linear<KoDbRay>({0, 0, 0}, {1, 1, 0});
         },
         true},
        {"RayTilted",
         [] {
             // Starts below the XY plane and reaches (2.5, 4, 0) one unit along.
             return linear<KoDbRay>({2.5, 4, -1}, {0, 0, 1});
         },
         true},
        {"XlineInXY",
         [] {
             return linear<KoDbXline>({0, 4, 0}, {1, 0, 0});
         },
         true},
        {"XlineTilted",
         [] {
             // Lies on the same infinite line as LineTilted, so that pair overlaps instead of
             // crossing, and both orders of the call must still agree.
             return linear<KoDbXline>({1, 3, 2}, {3, 2, -4});
         },
         true},
        {"SplineFitInXY",
         [] {
             return fitSpline({{0.5, 1, 0}, {2, 5, 0}, {3.5, 2, 0}, {5, 5.5, 0}});
         }},
        {"SplineFitTilted",
         [] {
             return fitSpline({{1, 1, -1}, {2, 4, 1}, {4, 3, 2}, {5, 6, 0}}, {1, 1, 0}, {0, 1, 1});
         }},
        {"SplineRationalInXY",
         [] {
             // The repeated end knots make the curve start and end at the outer control points.
             // The weights pull it towards the second one: at 0.5, y is 5 instead of the 3.125 of
             // equal weights.
             return controlSpline({{0, 2, 0}, {2, 7, 0}, {4, -1, 0}, {6, 5, 0}}, {0, 0, 0, 0, 1, 1, 1, 1},
                                  {1, 2, 0.5, 1});
         },
         false, false, true},
        {"SplineClosedInXY",
         [] {
             // The last fit point repeats the first to close the curve.
             return fitSpline({{1, 3, 0}, {3, 1, 0}, {5, 3, 0}, {3, 5.5, 0}, {1, 3, 0}});
         }},
        {"HelixUpright",
         [] {
             // 1.25 turns of 1.6 give a height of 2, so the helix climbs from z = -1 through the
             // XY plane to z = 1.
             return helix({2.5, 3, -1}, {0, 0, 1}, 1.0, 1.0, 1.25, 1.6);
         },
         false, false, true, false, true},
        {"HelixConicalTilted",
         [] {
             return helix({3, 3, 0}, {1, 1, 1}, 0.5, 2.0, 0.75, 2.4);
         },
         false, false, true, false, true},
        {"LineNegativeThickness",
         [] {
             // The negative thickness extrudes against the normal, towards lower y and z, and the
             // extents must cover that side. The line meets LineTilted at that line's start, (1,
             // 3, 2).
             return line({-2, 3, 2}, {3, 3, 2}, -2.0, {0, 1, 1});
         }},
    };
}

} // namespace kodb::test
