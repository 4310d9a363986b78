#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDimData;

/// What the host reports of the grips a node handed out: the grips are done, or their dimensions.
inline constexpr std::int32_t kGripsDone = 1;
inline constexpr std::int32_t kDimensionsDone = 2;

/// The application data of a grip of a history primitive, which the grip record carries to the host and back.
/// The node that made it keeps it until the host reports the grips done.
struct KODB_API ShPrimitiveAppData
{
    ShPrimitiveAppData() = default;
    explicit ShPrimitiveAppData(std::uint32_t nodeId) : nodeId(nodeId) {}
    ShPrimitiveAppData(std::uint32_t nodeId, std::uint32_t gripIndex) : gripIndex(gripIndex), nodeId(nodeId) {}
    virtual ~ShPrimitiveAppData();

    /// Which grip of the node, numbered per class.
    std::uint32_t gripIndex = 0;
    /// 1 for the grips of the primitives, 0 for the solid's own grip, 2 to 4 for the sweep grips.
    std::uint32_t gripTag = 0;
    KoGePoint3d gripPoint;
    KoGeVector3d firstDirection;
    KoGePoint3d secondPoint;
    /// With the first direction, the plane the grip is drawn in and the axes it moves along.
    KoGeVector3d secondDirection;
    std::uint32_t nodeId = 0;
    /// The node's transform when the grip was made.
    KoGeMatrix3d transform;
    KoDbFullSubentPath path;
    /// The dimensions shown for the grip; the records are the host's.
    KoArray<KoDbDimData*> dimensions;
};

/// A grip of a box or wedge: the three lengths and the centre when it was made. The grip index is kept in the
/// class's own field; the base's stays 0.
struct KODB_API BoxAppData : ShPrimitiveAppData
{
    BoxAppData(std::uint32_t nodeId, std::uint32_t gripIndex) : ShPrimitiveAppData(nodeId), boxGripIndex(gripIndex) {}
    ~BoxAppData() override;

    double first = 0.0;
    double second = 0.0;
    double third = 0.0;
    KoGePoint3d center;
    std::uint32_t boxGripIndex = 0;
};

/// A grip of a pyramid: height, radius and top radius and the centre when it was made.
struct KODB_API PyramidAppData : ShPrimitiveAppData
{
    PyramidAppData(std::uint32_t nodeId, std::uint32_t gripIndex)
        : ShPrimitiveAppData(nodeId), pyramidGripIndex(gripIndex)
    {}
    ~PyramidAppData() override;

    double height = 0.0;
    double radius = 0.0;
    double topRadius = 0.0;
    KoGePoint3d center;
    std::uint32_t pyramidGripIndex = 0;
};

/// A grip of a cylinder or cone: its four parameters, centre and shape when it was made.
struct KODB_API ConeAppData : ShPrimitiveAppData
{
    ConeAppData(std::uint32_t nodeId, std::uint32_t gripIndex) : ShPrimitiveAppData(nodeId), coneGripIndex(gripIndex) {}
    ~ConeAppData() override;

    double height = 0.0;
    double xRadius = 0.0;
    double yRadius = 0.0;
    double topXRadius = 0.0;
    KoGePoint3d center;
    bool cylindrical = false;
    bool elliptical = false;
    std::uint32_t coneGripIndex = 0;
};

/// A grip of a torus: its radii and centre when it was made.
struct KODB_API TorusAppData : ShPrimitiveAppData
{
    TorusAppData(std::uint32_t nodeId, std::uint32_t gripIndex) : ShPrimitiveAppData(nodeId), torusGripIndex(gripIndex)
    {}
    ~TorusAppData() override;

    double majorRadius = 0.0;
    double minorRadius = 0.0;
    KoGePoint3d center;
    std::uint32_t torusGripIndex = 0;
};
