#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoGeCurve2d;

/// The geometry of a polyline loop: vertices in the hatch plane and one bulge per vertex, or no bulges at all.
/// A bulge is the tangent of a quarter of the included angle of the arc from the vertex to the next one;
/// negative bulges turn clockwise.
struct KODB_API KoHatchPolyline
{
    bool closed = false;
    KoGePoint2dArray vertices;
    KoGeDoubleArray bulges;

    /// Whether some bulge is not zero (a negative zero counts as zero).
    bool hasBulges() const;
    /// The number of segments: one less than the vertices, or as many when closed.
    int numSegments() const;
};

/// The geometry of an edge loop: curves in the hatch plane with their edge kinds (1 line segment, 2 circular arc,
/// 3 elliptical arc, 4 spline), in order. It owns the curves. The two arrays keep one entry each per edge: when
/// memory runs out, an append or a copy throws std::bad_alloc and leaves the list as it was.
class KODB_API KoHatchEdgeList
{
public:
    KoHatchEdgeList() = default;
    KoHatchEdgeList(const KoHatchEdgeList& other);
    KoHatchEdgeList& operator=(const KoHatchEdgeList& other);
    ~KoHatchEdgeList();

    int numEdges() const { return kinds.length(); }
    /// Takes over the curve, which is deleted when the list has no room for it.
    void append(std::int32_t kind, KoGeCurve2d* curve);
    void clear();

    KoArray<std::int32_t> kinds;
    KoArray<KoGeCurve2d*> edges;
};

/// One boundary loop of a hatch as it travels outside the hatch: its type bits (KoDbHatch::HatchLoopType), its
/// geometry (a polyline when the type has kPolyline, else an edge list, or none) and the ids of its boundary
/// objects. Copies copy the geometry.
class KODB_API KoHatchBoundaryLoop
{
public:
    KoHatchBoundaryLoop() = default;
    KoHatchBoundaryLoop(const KoHatchBoundaryLoop& other);
    KoHatchBoundaryLoop& operator=(const KoHatchBoundaryLoop& other);
    KoHatchBoundaryLoop(KoHatchBoundaryLoop&& other) noexcept;
    KoHatchBoundaryLoop& operator=(KoHatchBoundaryLoop&& other) noexcept;
    ~KoHatchBoundaryLoop();

    std::int32_t type() const { return mType; }
    /// Sets the type bits; the geometry stays as it is.
    void setType(std::int32_t type) { mType = type; }
    /// The polyline geometry, null for an edge loop or a loop without geometry.
    const KoHatchPolyline* polyline() const { return mPolyline; }
    KoHatchPolyline* polyline() { return mPolyline; }
    const KoHatchEdgeList* edges() const { return mEdges; }
    KoHatchEdgeList* edges() { return mEdges; }
    bool hasGeometry() const { return mPolyline || mEdges; }
    /// Takes over the geometry (releasing the one held before) and sets or clears kPolyline to match.
    void setPolyline(KoHatchPolyline* polyline);
    void setEdges(KoHatchEdgeList* edges);
    void releaseGeometry();

    KoArray<KoDbObjectId> ids;

private:
    std::int32_t mType = 0;
    KoHatchPolyline* mPolyline = nullptr;
    KoHatchEdgeList* mEdges = nullptr;
};

/// One line family of a hatch pattern: the lines run at `angle` (radians), line 0 through the base point, each
/// next one displaced by the offset. Dashes: a length of 0 or more is drawn (0 is a dot), a negative one is a gap
/// of its absolute length; none means continuous lines.
struct KODB_API KoHatchPatLine
{
    KoHatchPatLine() = default;
    KoHatchPatLine(double angle, double baseX, double baseY, double offsetX, double offsetY,
                   const KoGeDoubleArray& dashes);

    double angle = 0.0;
    double baseX = 0.0;
    double baseY = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    KoGeDoubleArray dashes;
};

/// The line families of a pattern, in order.
using KoHatchPattern = KoArray<KoHatchPatLine, KoArrayObjectCopyReallocator<KoHatchPatLine>>;
using KoHatchBoundaryLoopArray = KoArray<KoHatchBoundaryLoop, KoArrayObjectCopyReallocator<KoHatchBoundaryLoop>>;
