// The grips that solids, surfaces and history primitives share: what the current view allows, how they are
// drawn, and the drag ratio as the user sees it.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/grip_app_data.h>

#include "solids/entities/grip_support.h"
#include "solids/entities/messages.h"

#include <cmath>
#include <numbers>

// Sizes and draws grips at a fixed pixel size, tests directions and drags against the active
// viewport, and owns the app data behind the grips. The public draw functions hand over to shared
// helpers, which read the grip's two directions, turn the pixel size into drawing units through
// pixelScale, fill the shape, and outline it only if drawsBorder agrees. The direction test, the
// screen frame and the drag ratio depend on currentView, which is looked up afresh on each call
// and may be null. GripDataList deletes the entries it drops, so a pointer must appear in it only
// once.
ShPrimitiveAppData::~ShPrimitiveAppData() = default;
SweptSurfaceAppData::~SweptSurfaceAppData() = default;

namespace kodb {
namespace {

// Ten degrees: how close to edge-on or end-on a grip's plane or axis may be seen.
constexpr double kUsableAngle = 0.17453292519943295;
// The colour of a grip's border.
constexpr std::uint16_t kBorderColor = 251;

// Null when the host, its globals or an active viewport is absent, so callers test the result
// before use.
const KoViewport* currentView()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbGlobals* globals = host ? kodbCurrentGlobals(host) : nullptr;
    return globals ? globals->currentViewport() : nullptr;
}

// How many pixels one drawing unit covers at a point, in x and in y. In a perspective view the depth of the
// point after the perspective, against the camera's distance, scales the current view's pixel factors.
bool pixelScale(KoGiViewportDraw& draw, const KoGePoint3d& point, double& px, double& py)
{
    const KoGiViewport& viewport = draw.viewport();
    KoGePoint2d pixels;
    viewport.getNumPixelsInUnitSquare(point, pixels);
    px = pixels.x;
    py = pixels.y;
    if (viewport.isPerspective()) {
        const KoViewport* view = currentView();
        KoGeMatrix3d worldToEye;
        viewport.getWorldToEyeTransform(worldToEye);
        KoGePoint3d eye = point;
        eye.transformBy(worldToEye);
        (void)viewport.doPerspective(eye);
        KoGePoint3d camera;
        KoGePoint3d target;
        viewport.getCameraLocation(camera);
        viewport.getCameraTarget(target);
        const double d = camera.distanceTo(target);
        // Without a view, a camera distance or positive pixel sizes, the viewport's own factors
        // from above stay in force. With eye.z -50, d 200 and pixelSizeX 0.5, px becomes (-0.25 +
        // 1) / 0.5 = 1.5.
        if (view && d > 0.0 && view->pixelSizeX > 0.0 && view->pixelSizeY > 0.0) {
            px = (eye.z / d + 1.0) / view->pixelSizeX;
            py = (eye.z / d + 1.0) / view->pixelSizeY;
        }
    }
    // Callers divide by both factors, so a zero or negative one must stop the drawing here.
    return px > 0.0 && py > 0.0;
}

/// Whether the grip's border is drawn: for a grip at rest in a working drawing that fills.
bool drawsBorder(std::int32_t drawType)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    return drawType == 0 && database && database->fillmode();
}

/// The grip's point and its two unit axes; false for a grip without both.
bool gripAxes(const KoDbGripData* grip, KoGePoint3d& point, KoGeVector3d& first, KoGeVector3d& second)
{
    // The cast is unchecked: a grip drawn through these helpers must carry ShPrimitiveAppData, or
    // nothing, as its app data.
    const auto* data = grip ? static_cast<const ShPrimitiveAppData*>(grip->appData()) : nullptr;
    if (!data || data->firstDirection.isZeroLength() || data->secondDirection.isZeroLength())
        return false;
    point = data->gripPoint;
    first = data->firstDirection.normal();
    second = data->secondDirection.normal();
    return true;
}

// The filled ellipse of a face or vertex grip; a vertex's outline is 0.7 the size.
void drawEllipseGrip(KoDbGripData* grip, KoGiViewportDraw* draw, std::int32_t drawType, std::int32_t gripSize,
                     bool vertex)
{
    KoGePoint3d point;
    KoGeVector3d a;
    KoGeVector3d b;
    double px = 0.0;
    double py = 0.0;
    if (!draw || !gripAxes(grip, point, a, b) || !pixelScale(*draw, point, px, py))
        return;
    // Dividing pixels by pixels per unit gives a radius in drawing units, which keeps the grip the
    // same size on screen at any zoom: a gripSize of 5 at px 2 gives 2.5 units.
    const double ra = gripSize / px;
    const double rb = gripSize / py;
    const double outline = vertex ? 0.7 : 1.0;
    // Only the outline vectors take the 0.7 factor; the filled ellipse below keeps the full ra and
    // rb.
    const KoGeVector3d u = a * ra * outline;
    const KoGeVector3d v = b * rb * outline;
    // The elliptical arc needs this extended interface; where the cast gives null, neither fill
    // nor border is drawn.
    auto* geometry = KoGiViewportGeometry2::cast(&draw->geometry());
    if (!geometry)
        return;
    draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)geometry->ellipticalArc(point, u.crossProduct(v).normal(), ra, rb, 0.0, 6.283185307179586, 0.0,
                                  kKoGiArcSector);
    if (!drawsBorder(drawType))
        return;
    draw->subEntityTraits().setColor(kBorderColor);
    draw->subEntityTraits().setFillType(kKoGiFillNever);
    (void)draw->geometry().circularArc(point + u, point + v, point - u);
}

// The grip's corners about its point: the square, or the triangle along the first direction.
void drawGripShape(KoDbGripData* grip, KoGiViewportDraw* draw, std::int32_t drawType, std::int32_t gripSize,
                   bool triangle)
{
    const auto* data = grip ? static_cast<const ShPrimitiveAppData*>(grip->appData()) : nullptr;
    if (!data || !draw)
        return;
    // The position comes from the grip itself here, whereas gripAxes reads it from the app data.
    const KoGePoint3d point = grip->gripPoint();
    double px = 0.0;
    double py = 0.0;
    if (!pixelScale(*draw, point, px, py))
        return;
    double size = gripSize;
    KoGeVector3d first = data->firstDirection;
    KoGeVector3d second = data->secondDirection;
    if (first.isZeroLength() || second.isZeroLength())
        return;
    first.normalize();
    second.normalize();
    if (triangle) {
        KoGeMatrix3d worldToEye;
        draw->viewport().getWorldToEyeTransform(worldToEye);
        // The third row of the world-to-eye matrix is the eye's z axis in world coordinates, that
        // is, the line of sight.
        const KoGeVector3d viewing = KoGeVector3d(worldToEye(2, 0), worldToEye(2, 1), worldToEye(2, 2)).normal();
        const KoGeVector3d normal = first.crossProduct(second).normal();
        // Enlarges the triangle as its plane tilts away from the viewer: the factor is 1 when seen
        // face on and grows to the square root of 2, about 1.41, when edge-on. The absolute value
        // makes front and back count alike.
        size *= std::sqrt(2.0 - std::abs(normal.dotProduct(viewing)));
    }
    const KoGeVector3d u = first * (size / px);
    const KoGeVector3d v = second * (size / py);
    KoGePoint3d corners[5];
    std::uint32_t count = 0;
    if (triangle) {
        corners[count++] = point - u - v;
        // The tip lies two units ahead and the base one unit behind, so the grip point is the
        // triangle's centroid.
        corners[count++] = point + u * 2.0;
        corners[count++] = point - u + v;
    } else {
        corners[count++] = point - u - v;
        corners[count++] = point + u - v;
        corners[count++] = point + u + v;
        corners[count++] = point - u + v;
    }
    draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(count, corners);
    if (!drawsBorder(drawType))
        return;
    draw->subEntityTraits().setColor(kBorderColor);
    // A polyline does not close itself, so the first corner is repeated; the array's fifth slot is
    // there for the square's closing point.
    corners[count] = corners[0];
    (void)draw->geometry().polyline(count + 1, corners);
}

} // namespace

// In plane mode the direction is the plane's normal, so a normal near 90 degrees to the view means
// an edge-on plane; otherwise it is an axis, which is useless when nearly parallel to the view
// either way. At 85 degrees a plane is refused but an axis accepted; at 175 degrees the axis is
// refused, since min(175, 5) is 5. No view or a zero vector gives false.
bool isGripDirectionUsable(const KoGeVector3d& direction, bool planeMode)
{
    const KoViewport* view = currentView();
    if (!view || direction.isZeroLength() || view->viewDirection.isZeroLength())
        return false;
    const double angle = view->viewDirection.angleTo(direction);
    if (planeMode)
        return !(std::abs(angle - std::numbers::pi / 2) < kUsableAngle);
    return !(std::min(angle, std::numbers::pi - angle) < kUsableAngle);
}

// With a current view both arguments are ignored. The fallback pair is not normalised, so its
// lengths follow from the arguments.
void screenFrame(const KoGeVector3d& x, const KoGeVector3d& viewDirection, KoGeVector3d& first, KoGeVector3d& second)
{
    if (const KoViewport* view = currentView()) {
        first = view->screenXDirection;
        second = view->screenYDirection;
        return;
    }
    first = x;
    second = x.crossProduct(viewDirection);
}

// Projects the dragged point b + offset onto the screen line from a to b and divides by that
// line's length, so no offset gives 1. With a at the origin, b at 4 along screen x and an offset
// of (2, 3), t is 6 and the ratio 1.5; the sideways 3 has no effect. The ratio is left untouched
// on failure.
Tarn::ErrorStatus gripDragRatioInView(const KoGePoint3d& a, const KoGePoint3d& b, const KoGeVector3d& offset,
                                      double& ratio, bool allowNegative, bool allowZero)
{
    const KoViewport* view = currentView();
    if (!view)
        return Tarn::eInvalidInput;
    // Display coordinates: along the screen's axes, the depth dropped.
    const auto onScreen = [&](const KoGePoint3d& point) {
        const KoGeVector3d p = point.asVector();
        return KoGeVector3d(p.dotProduct(view->screenXDirection), p.dotProduct(view->screenYDirection), 0.0);
    };
    const KoGeVector3d screenA = onScreen(a);
    const KoGeVector3d d = onScreen(b) - screenA;
    // When a and b lie on one line of sight they coincide on screen, and there is no direction to
    // measure along.
    if (d.isZeroLength())
        return Tarn::eInvalidInput;
    const double t = d.normal().dotProduct(onScreen(b + offset) - screenA);
    // The tolerance applies to the on-screen distance, not to the ratio. Even with allowZero, a
    // tiny negative t still fails the next test unless allowNegative is set.
    if (std::abs(t) < 1e-6 && !allowZero)
        return Tarn::eInvalidInput;
    if (t < 0.0 && !allowNegative)
        return Tarn::eInvalidInput;
    ratio = std::abs(t) / d.length();
    if (t < 0.0)
        ratio = -ratio;
    return Tarn::eOk;
}

void drawSquareGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t drawType,
                    const KoGePoint3d&, std::int32_t gripSize)
{
    drawGripShape(grip, draw, drawType, gripSize, false);
}

void drawTriangleGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t drawType,
                      const KoGePoint3d&, std::int32_t gripSize)
{
    drawGripShape(grip, draw, drawType, gripSize, true);
}

void drawFaceGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t drawType,
                  const KoGePoint3d&, std::int32_t gripSize)
{
    drawEllipseGrip(grip, draw, drawType, gripSize, false);
}

void drawVertexGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t drawType,
                    const KoGePoint3d&, std::int32_t gripSize)
{
    drawEllipseGrip(grip, draw, drawType, gripSize, true);
}

void drawEdgeGrip(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId&, std::int32_t drawType,
                  const KoGePoint3d&, std::int32_t gripSize)
{
    KoGePoint3d point;
    KoGeVector3d a;
    KoGeVector3d b;
    double px = 0.0;
    double py = 0.0;
    if (!draw || !gripAxes(grip, point, a, b) || !pixelScale(*draw, point, px, py))
        return;
    // Makes a narrow bar along the second direction: with gripSize 5 and one pixel per unit, the
    // half sizes are 2 and 7.5, so the bar is 4 by 15.
    const KoGeVector3d u = a * (gripSize / px) / 2.5;
    const KoGeVector3d v = b * (gripSize / py) * 1.5;
    KoGePoint3d corners[5] = {point - u - v, point + u - v, point + u + v, point - u + v, point - u - v};
    draw->subEntityTraits().setFillType(kKoGiFillAlways);
    (void)draw->geometry().polygon(4, corners);
    if (!drawsBorder(drawType))
        return;
    draw->subEntityTraits().setColor(kBorderColor);
    (void)draw->geometry().polyline(5, corners, nullptr, -1);
}

const char16_t* subentGripToolTip(KoDbGripData*)
{
    return messageText(msg::subentGripToolTip);
}

// True means nothing is left for the caller to handle: the pointer is null, already held, or now
// appended. The holds test prevents a duplicate, which clear would delete twice. False comes only
// from a failed append.
bool GripDataList::keep(ShPrimitiveAppData* data)
{
    return !data || holds(data) || mData.append(data) >= 0;
}

bool GripDataList::holds(const ShPrimitiveAppData* data) const
{
    // Compares addresses, so two entries with the same gripIndex still count as different.
    for (std::int32_t i = 0; i < mData.length(); ++i)
        if (mData[i] == data)
            return true;
    return false;
}

void GripDataList::removeIndex(std::uint32_t gripIndex)
{
    // Runs backwards because removeAt shifts the later entries down; those have already been
    // visited, so no match is skipped when several share the index.
    for (std::int32_t i = mData.length() - 1; i >= 0; --i)
        if (mData[i]->gripIndex == gripIndex) {
            delete mData[i];
            (void)mData.removeAt(i);
        }
}

// Keeps the first length entries and deletes the rest: with five held, dropFrom(3) deletes entries
// 3 and 4. The length must not be negative, as the loop starts there.
void GripDataList::dropFrom(std::int32_t length)
{
    for (std::int32_t i = length; i < mData.length(); ++i)
        delete mData[i];
    // Without this test, a length beyond the end would ask the array to grow rather than shrink.
    if (length < mData.length())
        mData.setLogicalLength(length);
}

void GripDataList::clear()
{
    for (std::int32_t i = 0; i < mData.length(); ++i)
        delete mData[i];
    // Resetting the length drops the pointers just deleted, so that holds and later removals never
    // meet them.
    mData.setLogicalLength(0);
}

} // namespace kodb
