#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/graphics/interface/graphics_types.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbGlobals;

/// A window in which the host shows a viewport of the current layout. The host owns these records and hands out
/// the list of a layout through TarnInternalServices::layoutWindows; while a window shows a viewport, the
/// viewport reads its view and drawing aids here first and writes them here too.
class KoViewport
{
public:
    /// The number of the viewport shown: the place of its record in the viewport-entity table.
    std::int16_t number = 0;
    /// The size of the window in pixels.
    std::int32_t pixelWidth = 0;
    std::int32_t pixelHeight = 0;
    /// The window's rectangle on the sheet.
    double sheetMinX = 0.0;
    double sheetMinY = 0.0;
    double sheetMaxX = 0.0;
    double sheetMaxY = 0.0;
    KoViewport* next = nullptr;

    double viewHeight = 0.0;
    KoGePoint2d viewCenter;
    KoGeVector3d viewDirection;
    KoGePoint3d viewTarget;
    double twistAngle = 0.0;
    double lensLength = 0.0;
    double frontClipDistance = 0.0;
    double backClipDistance = 0.0;
    /// Bits 0 to 4: perspective, front clip, back clip, UCS follow, front clip not at the eye.
    std::int16_t viewMode = 0;
    std::int16_t circleSides = 0;
    /// Bit 0 visible, bit 1 at the origin.
    std::int16_t ucsIconFlags = 0;
    std::int16_t snapOn = 0;
    std::int16_t gridOn = 0;
    /// Non-zero for isometric snap.
    std::int16_t snapStyle = 0;
    /// 0 left, 1 top, 2 right.
    std::int16_t isometricPlane = 0;
    /// Bit 0 not bound to limits, bit 1 adaptive, bit 2 subdivision not restricted, bit 3 follow.
    std::int16_t gridDisplay = 0;
    std::int16_t gridMajor = 0;
    double snapAngle = 0.0;
    KoGePoint2d snapBase;
    KoGeVector2d snapIncrement;
    KoGeVector2d gridIncrement;
    std::int16_t hiddenPlot = 0;
    std::int16_t shadePlot = 0;
    KoDbObjectId shadePlotId;
    KoDbObjectId visualStyleId;
    std::uint8_t defaultLightingOn = 1;
    std::int32_t defaultLightingType = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    KoCmColor ambientLightColor;
    /// The render mode of the host's graphics view: 0 2D wireframe, 2 3D wireframe, 3 hidden, 4 flat,
    /// 5 Gouraud, 6 flat with edges, 7 Gouraud with edges.
    std::int32_t renderMode = 0;
    void* graphicsView = nullptr;
    /// What the host keeps of the grid it drew in the window; a display update sets it to -1.0 when the drawing
    /// aids changed, so that the host works the grid out again.
    double gridDisplayCache = 0.0;
    KoDbObjectId annotationScaleId;

    /// What the host's display of the window gives for the deviation of curves drawn into it: the size of a
    /// displayed unit, the least deviation ever asked, the depth of the eye along the view axis in eye
    /// coordinates, and the transform from world to eye coordinates. circleSides and lensLength serve too.
    double displaySize = 0.0;
    double minimumDeviation = 0.0;
    double eyeDepth = 0.0;
    KoGeMatrix3d viewTransform;

    /// The window's x and y axes as world directions, and the drawing units that one pixel covers along each at
    /// the view's target. Glyphs that face the viewer, such as grips, are laid out with them.
    KoGeVector3d screenXDirection;
    KoGeVector3d screenYDirection;
    double pixelSizeX = 0.0;
    double pixelSizeY = 0.0;
};

/// The deviation that a curve drawn through the viewport may keep from its true shape near a point: half the
/// displayed size, scaled by the depth in a perspective view and by the circle zoom, at least the minimum;
/// for facets divided by the facet resolution.
KODB_API double kodbViewportDeviation(const KoViewport& viewport, KoGiDeviationType type, const KoGePoint3d& point,
                                      double facetResolution);
