#pragma once

#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>
#include <kodb/solids/entities/grip_app_data.h>

#include <cstdint>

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
