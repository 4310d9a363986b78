// Where an entity meets a closed planar outline: lines, arcs and circles against the outline's edges directly, the
// segments of old-style polylines one by one, and every other entity through its own intersection with each edge.

#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve/chain_intersection.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A bulge this small puts the arc's middle point practically on the chord, and three points in a
// line define no circle.
constexpr double kStraight = 1e-10;

std::int32_t modeOf(KoDb::Intersect mode)
{
    return static_cast<std::int32_t>(mode);
}

// One segment of an old-style polyline: straight, or an arc by its bulge in the polyline's plane.
struct Segment
{
    KoGePoint3d from;
    KoGePoint3d to;
    double bulge = 0.0;
};

// The arc from one point to another that bulges by b about the normal: b > 0 runs counter-clockwise.
KoGeCircArc3d bulgeArc(const Segment& s, const KoGeVector3d& normal)
{
    const KoGeVector3d chord = s.to - s.from;
    const KoGePoint3d middle = s.from + chord * 0.5;
    // The bulge is the height of the arc over half its chord, and the cross product points to the
    // right of the chord when the normal faces the viewer. From (0, 0) to (2, 0) with bulge 1
    // about +Z, the top is (1, -1), which makes a counter-clockwise half circle.
    const KoGePoint3d top = middle + chord.normal().crossProduct(normal) * (s.bulge * chord.length() / 2.0);
    return KoGeCircArc3d(s.from, top, s.to);
}

// Each segment meets the outline as a line or an arc does; only the last takes the caller's mode.
Tarn::ErrorStatus intersectSegments(const KoGePoint3dArray& outline, const std::vector<Segment>& segments,
                                    const KoGeVector3d& normal, KoDb::Intersect mode, const KoGePlane* projection,
                                    KoGePoint3dArray& points)
{
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // In a closed polyline the last segment is the one that segmentsOf adds from the last
        // vertex back to the first.
        const std::int32_t kind = i + 1 == segments.size() ? modeOf(mode) : 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (std::fabs(s.bulge) > kStraight) {
            status = kodb::intersectChainWithArc(outline, bulgeArc(s, normal), kind, projection, points);
        } else {
            // Each segment works on its own copy of the outline, so nothing that happens to the
            // chain reaches the next segment or the caller.
            KoGePoint3dArray chain(outline);
            status = kodb::intersectChainWithSegment(chain, KoGeLineSeg3d(s.from, s.to), kind, projection, points);
        }
        // The first failure ends the walk; points found on earlier segments stay in the array.
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// The vertices that a polyline's path runs through, in order, as world points with their bulges; the frame of a
// spline fit is passed over.
template <class Polyline, class Vertex, class Position>
std::vector<Segment> segmentsOf(const Polyline& polyline, Position position, bool (*onPath)(const Vertex&),
                                double (*bulgeOf)(const Vertex&))
{
    // This takes two passes: the vertices are first read into path, then joined in pairs. The
    // position is a template parameter because the one for 2D vertices captures its polyline,
    // which a plain function pointer cannot do.
    std::vector<Segment> segments;
    std::vector<std::pair<KoGePoint3d, double>> path;
    std::unique_ptr<KoDbObjectIterator> walk(polyline.vertexIterator());
    for (; walk && !walk->done(); walk->step()) {
        const Vertex* vertex = nullptr;
        KoDbEntity* opened = nullptr;
        // A vertex that the iterator hands over directly needs no opening; any other is opened
        // through its id. One that cannot be opened, or is of another class, is passed over, and
        // its neighbours are joined directly.
        if (KoDbEntity* loose = walk->entity()) {
            vertex = Vertex::cast(loose);
        } else if (kodbOpenKoDbObject(opened, walk->objectId(), KoDb::kForRead) == Tarn::eOk) {
            vertex = Vertex::cast(opened);
        }
        if (vertex && onPath(*vertex))
            path.emplace_back(position(*vertex), bulgeOf(*vertex));
        // Only what was opened here is closed here. Position and bulge have been stored by value
        // before this, since the vertex must not be used after it is closed.
        if (opened)
            (void)opened->close();
    }
    // A segment takes the bulge of the vertex it starts from. Four vertices give three segments,
    // or four when the polyline is closed, the last of them with the bulge of the last vertex.
    // Fewer than two vertices give none.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        segments.push_back({path[i].first, path[i + 1].first, path[i].second});
    if (polyline.isClosed() && path.size() > 1)
        segments.push_back({path.back().first, path.front().first, path.back().second});
    return segments;
}

// The entity meets a line along each edge of the outline; modes that extend the other operand extend the entity.
Tarn::ErrorStatus intersectEdges(const KoGePoint3dArray& outline, const KoGePlane& plane, const KoDbEntity& entity,
                                 KoDb::Intersect mode, const KoGePlane* projection, KoGePoint3dArray& points,
                                 std::int64_t thisMarker, std::int64_t otherMarker)
{
    // The call below is made on the entity with the edge as its argument, so the operand that the
    // caller's mode names as the argument is the one called here.
    const KoDb::Intersect kind = mode == KoDb::kExtendArg || mode == KoDb::kExtendBoth ? KoDb::kExtendThis : mode;
    // Edges are taken between consecutive points with no step from the last back to the first, so
    // a closed outline has to repeat its first point at the end.
    for (int i = 0; i + 1 < outline.length(); ++i) {
        // Two equal points would make an edge without a direction.
        if (outline[i].isEqualTo(outline[i + 1]))
            continue;
        KoDbLine edge(outline[i], outline[i + 1]);
        (void)edge.setNormal(plane.normal());
        const Tarn::ErrorStatus status =
            projection ? entity.intersectWith(&edge, kind, *projection, points, thisMarker, otherMarker)
                       : entity.intersectWith(&edge, kind, points, thisMarker, otherMarker);
        // As with the segments, points from the edges before a failure remain in the array.
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// A point found in the projection plane stands for the outline point that it sees along the plane's normal.
Tarn::ErrorStatus backOntoOutline(const KoGePoint3dArray& outline, const KoGePlane& plane, const KoGePlane& projection,
                                  KoGePoint3dArray& points, int first)
{
    // Starting at first leaves alone the points that the caller's array held before this search.
    for (int i = first; i < points.length(); ++i) {
        const KoGePoint3d seen = points[i].orthoProject(projection);
        KoGePoint3d onPlane;
        // This goes along the projection's normal until it meets the outline's plane. There is no
        // single meeting point when that normal runs parallel to the plane, that is, when the
        // outline is seen edge-on; points already handled then keep their new places.
        if (seen.project(plane, projection.normal(), onPlane) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // The search starts from the first outline point, so an outline whose points all coincide
        // still gives a result; an empty one leaves the point in the plane.
        KoGePoint3d nearest = outline.isEmpty() ? onPlane : outline[0];
        double best = nearest.distanceTo(onPlane);
        for (int k = 0; k + 1 < outline.length(); ++k) {
            if (outline[k].isEqualTo(outline[k + 1]))
                continue;
            // Taking the closest point of an edge puts the result exactly on the outline. For a
            // square from (0, 0) to (10, 10) at z = 0, seen along z, a found point (10, 4, 7)
            // drops to (10, 4, 0) and stays there, on the edge x = 10.
            const KoGePoint3d candidate = KoGeLineSeg3d(outline[k], outline[k + 1]).closestPointTo(onPlane);
            if (const double d = candidate.distanceTo(onPlane); d < best) {
                best = d;
                nearest = candidate;
            }
        }
        points[i] = nearest;
    }
    return Tarn::eOk;
}

bool onPath2d(const KoDb2dVertex& vertex)
{
    // Every other vertex type passes, including those that a curve fit has put in, because the
    // path does run through them.
    return vertex.vertexType() != KoDb::k2dSplineCtlVertex;
}

double bulge2d(const KoDb2dVertex& vertex)
{
    return vertex.bulge();
}

bool onPath3d(const KoDb3dPolylineVertex& vertex)
{
    return vertex.vertexType() != KoDb::k3dControlVertex;
}

double noBulge(const KoDb3dPolylineVertex&)
{
    return 0.0;
}

Tarn::ErrorStatus intersectSplineForm(const KoGePoint3dArray& outline, const KoGePlane& plane, const KoDbCurve& curve,
                                      KoDb::Intersect mode, const KoGePlane* projection, KoGePoint3dArray& points,
                                      std::int64_t thisMarker, std::int64_t otherMarker)
{
    KoDbSpline* made = nullptr;
    if (const Tarn::ErrorStatus status = curve.getSpline(made); status != Tarn::eOk)
        return status;
    // The spline that getSpline hands out belongs to the caller, and this pointer deletes it on
    // each way out.
    const std::unique_ptr<KoDbSpline> spline(made);
    if (!spline)
        return Tarn::eOk;
    (void)intersectEdges(outline, plane, *spline, mode, projection, points, thisMarker, otherMarker);
    return Tarn::eOk;
}

} // namespace

// The entity's class is tried branch by branch, and the first that fits decides, so the
// edge-by-edge search at the end gets only what no branch has taken. The two markers matter just
// where an entity's own intersectWith is called; the direct ways for lines, arcs, circles and
// simple polylines do not use them.
Tarn::ErrorStatus ShareDB::intersectWith(const KoGePoint3dArray& outline, const KoGePlane& plane,
                                         const KoDbEntity* entity, KoDb::Intersect mode, const KoGePlane* projection,
                                         KoGePoint3dArray& points, std::int64_t thisMarker, std::int64_t otherMarker)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (const auto* line = KoDbLine::cast(entity)) {
        KoGePoint3dArray chain(outline);
        return kodb::intersectChainWithLineEntity(chain, line, modeOf(mode), projection, points);
    }
    if (const auto* arc = KoDbArc::cast(entity)) {
        const KoGeVector3d normal = arc->normal();
        // The start and end angles count from the reference vector passed here, so it must be the
        // direction from which the arc measures them; any other would turn the arc about its
        // centre.
        const KoGeCircArc3d curve(arc->center(), normal, normal.perpVector(), arc->radius(), arc->startAngle(),
                                  arc->endAngle());
        return kodb::intersectChainWithArc(outline, curve, modeOf(mode), projection, points);
    }
    // A circle is whole already: no mode extends it.
    if (const auto* circle = KoDbCircle::cast(entity)) {
        const KoGeCircArc3d curve(circle->center(), circle->normal(), circle->radius());
        return kodb::intersectChainWithArcOnPlane(outline, curve, projection, points);
    }
    if (const auto* polyline = KoDb2dPolyline::cast(entity)) {
        const KoDb::Poly2dType type = polyline->polyType();
        // The range test relies on the order of the enumeration, with the simple type first and
        // the cubic spline type last.
        if (type < KoDb::k2dSimplePoly || type > KoDb::k2dCubicSplinePoly)
            return Tarn::eInvalidInput;
        // Simple and curve-fit polylines are fully described by their vertices and bulges. The
        // spline types that remain are intersected through their spline form.
        if (type == KoDb::k2dSimplePoly || type == KoDb::k2dFitCurvePoly) {
            // A 2D vertex needs its polyline to turn its position into a world point, hence the
            // capture; a 3D vertex answers with its position directly.
            const auto position = [polyline](const KoDb2dVertex& v) { return polyline->vertexPosition(v); };
            return intersectSegments(outline,
                                     segmentsOf<KoDb2dPolyline, KoDb2dVertex>(*polyline, position, onPath2d, bulge2d),
                                     polyline->normal(), mode, projection, points);
        }
        return intersectSplineForm(outline, plane, *polyline, mode, projection, points, thisMarker, otherMarker);
    }
    if (const auto* polyline = KoDb3dPolyline::cast(entity)) {
        const KoDb::Poly3dType type = polyline->polyType();
        if (type < KoDb::k3dSimplePoly || type > KoDb::k3dCubicSplinePoly)
            return Tarn::eInvalidInput;
        // A simple polyline is its segments; its spline form would only find the same points again.
        if (type == KoDb::k3dSimplePoly) {
            // noBulge makes each of these segments straight, so the normal passed along is never
            // used to build an arc.
            const auto position = [](const KoDb3dPolylineVertex& v) { return v.position(); };
            return intersectSegments(
                outline, segmentsOf<KoDb3dPolyline, KoDb3dPolylineVertex>(*polyline, position, onPath3d, noBulge),
                plane.normal(), mode, projection, points);
        }
        return intersectSplineForm(outline, plane, *polyline, mode, projection, points, thisMarker, otherMarker);
    }
    // The count is taken before the search so that backOntoOutline can tell the new points from
    // the older ones.
    const int first = points.length();
    if (const Tarn::ErrorStatus status =
            intersectEdges(outline, plane, *entity, mode, projection, points, thisMarker, otherMarker);
        status != Tarn::eOk)
        return status;
    // Without a projection the points were found on the edges themselves and need no mapping.
    return projection ? backOntoOutline(outline, plane, *projection, points, first) : Tarn::eOk;
}
