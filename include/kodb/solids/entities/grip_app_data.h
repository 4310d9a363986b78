#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDimData;

/// What the host reports of the grips an object handed out: the grips are done, or their dimensions.
inline constexpr std::int32_t kGripsDone = 1;
inline constexpr std::int32_t kDimensionsDone = 2;

/// The kinds of grip of the surfaces and swept history nodes, kept in the grip tag.
enum ShGripKind : std::uint32_t {
    kSolidOwnGrip = 0,
    kPrimitiveGrip = 1,
    kSweepProfileGrip = 2,
    kSweepPathGrip = 3,
    kExtrusionGrip = 4,
    kRevolveProfileGrip = 5,
    kLoftSectionGrip = 6,
    kLoftGuideGrip = 7,
    kLoftPathGrip = 8,
    kRevolveAxisGrip = 9,
};

/// The application data of a grip of a solid, a surface or a history primitive, which the grip record carries to
/// the host and back. Whoever made it keeps it until the host reports the grips done.
struct KODB_API ShPrimitiveAppData
{
    ShPrimitiveAppData() = default;
    explicit ShPrimitiveAppData(std::uint32_t nodeId) : nodeId(nodeId) {}
    ShPrimitiveAppData(std::uint32_t nodeId, std::uint32_t gripIndex) : gripIndex(gripIndex), nodeId(nodeId) {}
    virtual ~ShPrimitiveAppData();

    /// Which grip of the node, numbered per class; for the grips of a surface's curves, the index of the grip's
    /// point within its curve.
    std::uint32_t gripIndex = 0;
    /// The kind of grip (ShGripKind).
    std::uint32_t gripTag = 0;
    /// Which cross section of a loft the grip belongs to (the path's grips: the number of cross sections).
    std::uint32_t entityIndex = 0;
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

/// A grip of a swept or extruded surface or of an extrusion or sweep node: where the grip was when it was made,
/// and where the grip made just before it in the same series was (the origin for the first and the height grip).
struct KODB_API SweptSurfaceAppData : ShPrimitiveAppData
{
    explicit SweptSurfaceAppData(std::uint32_t nodeId) : ShPrimitiveAppData(nodeId) {}
    ~SweptSurfaceAppData() override;

    KoGePoint3d currentPoint;
    KoGePoint3d previousPoint;
};

/// The record of a plain grip of a history primitive, with no drawing of its own.
struct ShGenericGripAppData
{
    std::uint32_t nodeId = 0;
    std::uint32_t gripIndex = 0;
    KoGeMatrix3d transform;
    KoGePoint3d point;
    KoGePoint3d secondPoint;
};
