#pragma once

// The tick marks that show the legal values of a parameter's value set: along a dimension or around a circle while
// a definition is edited, and beside the grips of a reference.

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

class KoDbAlignedDimension;
class KoDbBlockParamValueSet;
class KoDbBlockReference;
class KoGiViewportDraw;
class KoGiWorldDraw;
class KoViewport;

namespace kodb::dynblocks {

/// The distances of the increment marks from the start of the measured line, in order. With a maximum they run
/// from the first step at or above the minimum (or 0) to the maximum; without one for `width` beyond the first
/// step. None for an increment that does not advance the value (not above 0, or lost against the values it is
/// added to) or that would give more marks than could be seen.
std::vector<double> incrementMarkDistances(const KoDbBlockParamValueSet& set, double current, double width);
/// The drawing units that one unit of the current view's sheet shows: 1 without a current viewport.
double currentViewSizeFactor();
/// The size on the screen of an authoring mark of the length.
double authoringSize(double length);
/// The two diagonals of a square of half size h about the point: the marker of a base point.
void drawXMarker(KoGiWorldDraw* draw, const KoGePoint3d& point, double h);
/// Whether the point lies inside the limits of the working document's current viewport; false without one.
bool insideCurrentView(const KoGePoint3d& point);

/// The frame of a reference's grip: the block transform and the annotation scale, when it applies.
struct GripMarkFrame
{
    KoGeMatrix3d blockTransform;
    bool annotative = false;
    double annotationScale = 1.0;
};

/// What the grip drawing of a reference knows of one grip: its node, the component of its parameter and its
/// frame.
struct GripMarkData : GripMarkFrame
{
    std::uint32_t gripNodeId = 0;
    std::int32_t component = 0;
};

} // namespace kodb::dynblocks

/// The side of the line from the origin along the direction, on the plane of the normal.
KoGeVector3d lineSideDirection(const KoGeVector3d& direction, const KoGeVector3d& normal);

/// The marks of an XY parameter's two value sets beside its grip, measured from the opposite corner.
void drawXYGripValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                             const kodb::dynblocks::GripMarkData& grip, double sizeX, double sizeY);
/// The marks of a polar parameter's distance and angle sets beside its grip.
void drawPolarGripValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                                const kodb::dynblocks::GripMarkData& grip, double sizeX, double sizeY);

/// The record of the working document's current viewport; null without the host's internal services, a working
/// drawing or its globals.
const KoViewport* kodbGetCurrentViewport();

/// The marks of a value set along a dimension. symmetric places each distance half on either side of the middle.
bool drawLinearValueSetMarks(KoGiViewportDraw* draw, const KoDbAlignedDimension* dimension,
                             const KoDbBlockParamValueSet* set, double size, double offset, double current,
                             bool symmetric);
/// The marks of an angular value set around the circle through the point about the centre.
bool drawAngularValueSetMarks(KoGiWorldDraw* draw, const KoDbBlockParamValueSet* set, const KoGePoint3d& center,
                              const KoGePoint3d& onCircle, double current);
/// The marks beside a linear grip of a reference, in block coordinates.
void drawGripLinearValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                                 const KoDbBlockParamValueSet& set, const KoGePoint3d& base,
                                 const KoGeVector3d& direction, const KoGeVector3d& side, double a, double b,
                                 double current, const kodb::dynblocks::GripMarkFrame& frame, bool symmetric);
/// The marks beside a rotation grip of a reference.
void drawGripAngularValueSetMarks(const KoDbBlockReference* reference, KoGiViewportDraw* draw,
                                  const KoDbBlockParamValueSet& set, const KoGePoint3d& center,
                                  const KoGePoint3d& onCircle, double a, double current, double baseAngle,
                                  const kodb::dynblocks::GripMarkFrame& frame, bool reversed);
/// Scales a listed set and the current value by the reference's x scale.
void scaleValueSetToReference(KoDbBlockParamValueSet& set, double& current, const KoDbBlockReference* reference);
