/*
 * Carries points between two planar spaces through a set of triangles that have corners in both.
 * Vertices must be added before the faces that use them, because addFace checks the indices and
 * computes both circumcircles at once. Both lookups go through carry, which walks the faces in the
 * order they were added, rejects most by circle, tests the rest exactly, and interpolates in the
 * first that holds the point.
 */
#include "attachments/geodata/observation_mesh.h"

#include <cmath>

namespace {

struct Xy
{
    double x;
    double y;
};

Xy at(const double (&point)[2])
{
    return {point[0], point[1]};
}

// A template because the mesh's Circle is private and can't be named here; addFace passes it in.
// Works relative to p0. For (0,0), (4,0), (0,4) the area is 8, the centre (2,2) and the squared
// radius 8.
template <typename Circle>
Circle circleOf(Xy p0, Xy p1, Xy p2)
{
    Circle circle;
    const Xy b{p1.x - p0.x, p1.y - p0.y};
    const Xy c{p2.x - p0.x, p2.y - p0.y};
    const double area = (c.y * b.x - c.x * b.y) / 2.0;
    circle.counterClockwise = area >= 0.0;
    // Corners on one line have no circumcircle. The factor 0 puts the centre on p0 with radius 0,
    // so such a face can match only at that point.
    const double f = std::fabs(area) > 0.0 ? 1.0 / (4.0 * area) : 0.0;
    const double bb = b.x * b.x + b.y * b.y;
    const double cc = c.x * c.x + c.y * c.y;
    circle.center[0] = p0.x + (bb * c.y - cc * b.y) * f;
    circle.center[1] = p0.y + (cc * b.x - bb * c.x) * f;
    const double dx = circle.center[0] - p0.x;
    const double dy = circle.center[1] - p0.y;
    circle.squaredRadius = dx * dx + dy * dy;
    return circle;
}

// Points on an edge count as inside.
bool contains(Xy p0, Xy p1, Xy p2, bool counterClockwise, double x, double y)
{
    const double e01 = (p1.x - p0.x) * (y - p0.y) - (p1.y - p0.y) * (x - p0.x);
    const double e12 = (p2.x - p1.x) * (y - p1.y) - (p2.y - p1.y) * (x - p1.x);
    const double e20 = (p0.x - p2.x) * (y - p2.y) - (p0.y - p2.y) * (x - p2.x);
    // The sign of the edge products flips with the winding, so it is read according to the
    // direction of the triangle.
    auto inner = [counterClockwise](double e) { return counterClockwise ? e >= 0.0 : e <= 0.0; };
    return inner(e01) == inner(e12) && inner(e12) == inner(e20);
}

} // namespace

KoDbObservationMesh::KoDbObservationMesh()
{
    vertices.reserve(8);
    faces.reserve(8);
}

void KoDbObservationMesh::addPoint(double sourceX, double sourceY, double destinationX, double destinationY)
{
    vertices.push_back({{sourceX, sourceY}, {destinationX, destinationY}});
}

bool KoDbObservationMesh::addFace(std::int32_t i0, std::int32_t i1, std::int32_t i2)
{
    // The wider signed type lets a negative index be compared without turning into a large
    // positive one.
    const auto count = static_cast<std::int64_t>(vertices.size());
    for (const std::int32_t index : {i0, i1, i2})
        if (index < 0 || index >= count)
            return false;
    Face face{{i0, i1, i2}, {}, {}};
    const Vertex& v0 = vertices[static_cast<std::size_t>(i0)];
    const Vertex& v1 = vertices[static_cast<std::size_t>(i1)];
    const Vertex& v2 = vertices[static_cast<std::size_t>(i2)];
    // Each space gets its own circle and winding, since a triangle may be mirrored between the
    // two.
    face.source = circleOf<Circle>(at(v0.source), at(v1.source), at(v2.source));
    face.destination = circleOf<Circle>(at(v0.destination), at(v1.destination), at(v2.destination));
    faces.push_back(face);
    return true;
}

bool KoDbObservationMesh::toDestination(double x, double y, double& outX, double& outY) const
{
    return carry(true, x, y, outX, outY);
}

bool KoDbObservationMesh::toSource(double x, double y, double& outX, double& outY) const
{
    return carry(false, x, y, outX, outY);
}

bool KoDbObservationMesh::carry(bool fromSource, double x, double y, double& outX, double& outY) const
{
    for (const Face& face : faces) {
        const Circle& circle = fromSource ? face.source : face.destination;
        const double dx = x - circle.center[0];
        const double dy = y - circle.center[1];
        // A cheap rejection without square roots. Points on the circle go on to the exact test.
        if (circle.squaredRadius < dx * dx + dy * dy)
            continue;
        Xy q[3];
        Xy r[3];
        for (int k = 0; k < 3; ++k) {
            const Vertex& vertex = vertices[static_cast<std::size_t>(face.index[k])];
            q[k] = at(fromSource ? vertex.source : vertex.destination);
            r[k] = at(fromSource ? vertex.destination : vertex.source);
        }
        // A point on an edge shared by two faces belongs to the one added first.
        if (!contains(q[0], q[1], q[2], circle.counterClockwise, x, y))
            continue;
        const Xy d1{q[1].x - q[0].x, q[1].y - q[0].y};
        const Xy d2{q[2].x - q[0].x, q[2].y - q[0].y};
        const Xy p{x - q[0].x, y - q[0].y};
        // Solves p = t1*d1 + t2*d2. With corners (0,0), (4,0), (0,4) and the point (1,2), den is
        // 16, t2 is 0.5, t1 is 0.25 and t0 is 0.25.
        const double den = d2.y * d1.x - d1.y * d2.x;
        const double t2 = den != 0.0 ? (p.y * d1.x - d1.y * p.x) / den : 0.0;
        double t1 = 0.0;
        // Divides by whichever part of d1 is not zero, as an upright edge has no x part.
        if (d1.x != 0.0)
            t1 = (p.x - t2 * d2.x) / d1.x;
        else if (d1.y != 0.0)
            t1 = (p.y - t2 * d2.y) / d1.y;
        const double t0 = 1.0 - t1 - t2;
        outX = r[0].x * t0 + r[1].x * t1 + r[2].x * t2;
        outY = r[0].y * t0 + r[1].y * t1 + r[2].y * t2;
        return true;
    }
    return false;
}
