#pragma once

#include <cstdint>
#include <vector>

/// A triangulated network that lives in two planar spaces at once: the design space of the drawing (source) and the
/// geographic space of longitude and latitude (destination). A point is located in a triangle of one space and
/// carried into the other by the same barycentric weights. It is never filed, only rebuilt from geographic data.
class KoDbObservationMesh
{
public:
    KoDbObservationMesh();
    virtual ~KoDbObservationMesh() = default;

    void addPoint(double sourceX, double sourceY, double destinationX, double destinationY);
    /// Appends a face over three vertices, which must exist, and computes its circumcircles in both spaces; false
    /// (nothing added) for an index outside the vertex list.
    bool addFace(std::int32_t i0, std::int32_t i1, std::int32_t i2);
    std::size_t faceCount() const { return faces.size(); }

    /// Design to geographic; the outputs stay unchanged and false comes back when no face holds the point.
    bool toDestination(double x, double y, double& outX, double& outY) const;
    /// Geographic to design, the same way.
    bool toSource(double x, double y, double& outX, double& outY) const;

private:
    struct Vertex
    {
        double source[2];
        double destination[2];
    };
    struct Circle
    {
        double center[2] = {0.0, 0.0};
        double squaredRadius = 0.0;
        bool counterClockwise = true;
    };
    struct Face
    {
        std::int32_t index[3];
        Circle source;
        Circle destination;
    };

    bool carry(bool fromSource, double x, double y, double& outX, double& outY) const;

    std::vector<Vertex> vertices;
    std::vector<Face> faces;
};
