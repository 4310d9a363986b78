#pragma once

#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbPolyline;
class KoGeMatrix3d;
class KoGePoint2d;
class KoGePoint3d;
class KoGeVector3d;
class KoGiClipBoundary;
class KoGiDrawable;
class KoGiEdgeData;
class KoGiFaceData;
class KoGiTextStyle;
class KoGiVertexData;

/// Declares, in a class derived from KoGiGeometry, overrides of every drawing primitive from circle to pline (the
/// transforms, clipping and extents are left to the class, since those are where implementations differ). Each
/// primitive is then defined out of line.
#define KOGI_GEOMETRY_PRIMITIVE_OVERRIDES                                                                             \
    bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const override;                 \
    bool circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const override;        \
    bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,                            \
                     const KoGeVector3d& startVector, double sweepAngle, KoGiArcType arcType) const override;         \
    bool circularArc(const KoGePoint3d& start, const KoGePoint3d& point, const KoGePoint3d& end, KoGiArcType arcType) \
        const override;                                                                                               \
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,                         \
                  std::int64_t baseSubEntityMarker) const override;                                                   \
    bool polygon(std::uint32_t count, const KoGePoint3d* points) const override;                                      \
    bool mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices, const KoGiEdgeData* edgeData,   \
              const KoGiFaceData* faceData, const KoGiVertexData* vertexData) const override;                         \
    bool shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,                    \
               const std::int32_t* faceList, const KoGiEdgeData* edgeData, const KoGiFaceData* faceData,              \
               const KoGiVertexData* vertexData) const override;                                                      \
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction, double height,  \
              double width, double oblique, const char16_t* message) const override;                                  \
    bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,                 \
              const char16_t* message, std::int32_t length, bool raw, const KoGiTextStyle& style) const override;     \
    bool xline(const KoGePoint3d& first, const KoGePoint3d& second) const override;                                   \
    bool ray(const KoGePoint3d& basePoint, const KoGePoint3d& throughPoint) const override;                           \
    bool pline(const KoDbPolyline& polyline, std::uint32_t fromIndex, std::uint32_t segmentCount) const override

/// The primitives a drawable draws with. Coordinates are in the drawable's model coordinates, which the pushed
/// model transforms carry to world coordinates. Every primitive answers true when drawing should stop (the
/// regeneration was aborted), false to go on. Arrays are the caller's and are read during the call only.
class KODB_API KoGiGeometry : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiGeometry);

    /// The transforms between the current model coordinates and world coordinates.
    virtual void getModelToWorldTransform(KoGeMatrix3d& transform) const = 0;
    virtual void getWorldToModelTransform(KoGeMatrix3d& transform) const = 0;

    /// Pushes a transform that applies to everything drawn until the matching pop: a matrix, or the plane
    /// coordinate system of a normal (its arbitrary-axis frame).
    virtual bool pushModelTransform(const KoGeVector3d& normal) = 0;
    virtual bool pushModelTransform(const KoGeMatrix3d& transform) = 0;
    virtual bool popModelTransform() = 0;

    virtual bool circle(const KoGePoint3d& center, double radius, const KoGeVector3d& normal) const = 0;
    virtual bool circle(const KoGePoint3d& first, const KoGePoint3d& second, const KoGePoint3d& third) const = 0;
    /// An arc from startVector around normal by sweepAngle radians.
    virtual bool circularArc(const KoGePoint3d& center, double radius, const KoGeVector3d& normal,
                             const KoGeVector3d& startVector, double sweepAngle,
                             KoGiArcType arcType = kKoGiArcSimple) const = 0;
    virtual bool circularArc(const KoGePoint3d& start, const KoGePoint3d& point, const KoGePoint3d& end,
                             KoGiArcType arcType = kKoGiArcSimple) const = 0;

    /// An open polyline of count points; with a normal, the plane it extrudes in when it has thickness.
    /// baseSubEntityMarker numbers the segments for picking (-1 for none).
    virtual bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal = nullptr,
                          std::int64_t baseSubEntityMarker = -1) const = 0;
    /// A closed, fillable polygon.
    virtual bool polygon(std::uint32_t count, const KoGePoint3d* points) const = 0;

    /// A grid of rows × columns vertices, row by row, with optional per-edge, per-face and per-vertex data.
    virtual bool mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices,
                      const KoGiEdgeData* edgeData = nullptr, const KoGiFaceData* faceData = nullptr,
                      const KoGiVertexData* vertexData = nullptr) const = 0;
    /// Faces over a vertex list. faceList holds, for each face, its vertex count n and n vertex indices; a
    /// negative count starts a hole of the face before it.
    virtual bool shell(std::uint32_t vertexCount, const KoGePoint3d* vertices, std::uint32_t faceListSize,
                       const std::int32_t* faceList, const KoGiEdgeData* edgeData = nullptr,
                       const KoGiFaceData* faceData = nullptr, const KoGiVertexData* vertexData = nullptr) const = 0;

    /// Text in the standard style: height, width factor and oblique angle given.
    virtual bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                      double height, double width, double oblique, const char16_t* message) const = 0;
    /// Text in a style. length -1 means up to the terminator; raw true draws control codes as they stand.
    virtual bool text(const KoGePoint3d& position, const KoGeVector3d& normal, const KoGeVector3d& direction,
                      const char16_t* message, std::int32_t length, bool raw, const KoGiTextStyle& style) const = 0;

    /// A line infinite both ways through two points, and one infinite from its first point on.
    virtual bool xline(const KoGePoint3d& first, const KoGePoint3d& second) const = 0;
    virtual bool ray(const KoGePoint3d& basePoint, const KoGePoint3d& throughPoint) const = 0;

    /// A lightweight polyline drawn whole (fromIndex 0, segmentCount 0) or in part. Answers true as the other
    /// primitives; a side that cannot take it whole answers so through its result and the polyline then draws
    /// itself segment by segment.
    virtual bool pline(const KoDbPolyline& polyline, std::uint32_t fromIndex = 0,
                       std::uint32_t segmentCount = 0) const = 0;

    /// Another drawable, nested in this one (a block's entities).
    virtual bool draw(KoGiDrawable* drawable) const = 0;

    /// Clipping of everything drawn until the matching pop.
    virtual bool pushClipBoundary(KoGiClipBoundary* boundary) = 0;
    virtual void popClipBoundary() = 0;

    /// A line given in world coordinates. The default carries both points to model coordinates and draws them
    /// with polyline.
    virtual bool lineInWorld(const KoGePoint3d points[2]);

    /// Points, each as a polyline of two equal vertices; normals and markers are optional. Stops at the first
    /// primitive that answers true and answers it. The default does this through polyline.
    virtual bool points(std::uint32_t count, const KoGePoint3d* positions, const KoGeVector3d* normals = nullptr,
                        const std::int64_t* subEntityMarkers = nullptr) const;

protected:
    KoGiGeometry() = default;
};

/// The primitives of view-independent drawing.
class KODB_API KoGiWorldGeometry : public KoGiGeometry
{
    KORX_DECLARE_MEMBERS(KoGiWorldGeometry);

    /// Tells the extents of what is drawn, so that the graphics system need not compute them.
    virtual void setExtents(const KoGePoint3d* newExtents) const = 0;

protected:
    KoGiWorldGeometry() = default;
};

/// The primitives of viewport-dependent drawing, with coordinates of the eye and the display.
class KODB_API KoGiViewportGeometry : public KoGiGeometry
{
    KORX_DECLARE_MEMBERS(KoGiViewportGeometry);

    /// A polygon and a polyline given in eye coordinates.
    virtual bool polygonEye(std::uint32_t count, const KoGePoint3d* points) const = 0;
    virtual bool polylineEye(std::uint32_t count, const KoGePoint3d* points) const = 0;
    /// A polygon and a polyline given in display coordinates.
    virtual bool polygonDc(std::uint32_t count, const KoGePoint3d* points) const = 0;
    virtual bool polylineDc(std::uint32_t count, const KoGePoint3d* points) const = 0;

protected:
    KoGiViewportGeometry() = default;
};

/// Second versions: transforms for annotations that keep their size, place or turn on the screen, images,
/// rows of dots, elliptical arcs and lists of polygons.
class KODB_API KoGiWorldGeometry2 : public KoGiWorldGeometry
{
    KORX_DECLARE_MEMBERS(KoGiWorldGeometry2);

    /// A transform that keeps what follows at an offset from a point of the screen, at a size of the screen, or
    /// turned with the screen, until popTransform.
    virtual bool pushPositionTransform(KoGiTransformBehavior behavior, const KoGePoint2d& offset) = 0;
    virtual bool pushScaleTransform(KoGiTransformBehavior behavior, const KoGePoint2d& extents) = 0;
    virtual bool pushOrientationTransform(KoGiTransformBehavior behavior) = 0;
    virtual bool popTransform() = 0;

    /// An image of columns × rows 32-bit pixels (row by row) over the parallelogram of origin, u and v.
    virtual bool image(std::uint32_t columns, std::uint32_t rows, const std::uint32_t* pixels,
                       const KoGePoint3d& origin, const KoGeVector3d& u, const KoGeVector3d& v,
                       std::uint32_t mode) const = 0;
    /// count dots from first, each step further.
    virtual bool rowOfDots(std::uint32_t count, const KoGePoint3d& first, const KoGeVector3d& step) const = 0;
    /// An arc of the ellipse of the two axis lengths, tilted in its plane, from startAngle to endAngle.
    virtual bool ellipticalArc(const KoGePoint3d& center, const KoGeVector3d& normal, double majorAxisLength,
                               double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                               KoGiArcType arcType = kKoGiArcSimple) const = 0;
    /// polygonCount polygons over one point list: counts[i] points each, the polygons of one outline grouped by
    /// outlineCounts.
    virtual bool polyPolygon(std::uint32_t polygonCount, const std::uint32_t* outlineCounts, const KoGePoint3d* points,
                             std::uint32_t pointCount, const std::uint32_t* counts) const = 0;

protected:
    KoGiWorldGeometry2() = default;
};

class KODB_API KoGiViewportGeometry2 : public KoGiViewportGeometry
{
    KORX_DECLARE_MEMBERS(KoGiViewportGeometry2);

    virtual bool pushPositionTransform(KoGiTransformBehavior behavior, const KoGePoint2d& offset) = 0;
    virtual bool pushScaleTransform(KoGiTransformBehavior behavior, const KoGePoint2d& extents) = 0;
    virtual bool pushOrientationTransform(KoGiTransformBehavior behavior) = 0;
    virtual bool popTransform() = 0;
    /// An arc of the ellipse of the two axis lengths, tilted in its plane, from startAngle to endAngle.
    virtual bool ellipticalArc(const KoGePoint3d& center, const KoGeVector3d& normal, double majorAxisLength,
                               double minorAxisLength, double startAngle, double endAngle, double tiltAngle,
                               KoGiArcType arcType = kKoGiArcSimple) const = 0;

protected:
    KoGiViewportGeometry2() = default;
};
