// The glyphs that the grips of a section plane draw in place of the host's squares: arrows for the segments, the
// heights and the flip of the viewing direction, and a barred triangle for the state menu. Sizes are pixels,
// turned into drawing units at the grip, so that a glyph keeps its size on the screen at any zoom.

#include <kodb/attachments/sections/section.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "attachments/sections/section_geometry.h"
#include "attachments/sections/section_imp.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::uint16_t kOutlineColor = 251;

KoGeVector3d unit(const KoGeVector3d& vector)
{
    return vector.isZeroLength() ? KoGeVector3d() : vector.normal();
}

/// Fills the polygons, then outlines them closed in the outline colour when the draw is plain and the working
/// drawing fills.
void drawGlyph(KoGiViewportDraw& draw, std::int32_t drawType, const std::vector<std::vector<KoGePoint3d>>& polygons)
{
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setFillType(kKoGiFillAlways);
    for (const auto& polygon : polygons)
        (void)draw.geometry().polygon(static_cast<std::uint32_t>(polygon.size()), polygon.data());
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (drawType != 0 || !working || !working->fillmode())
        return;
    traits.setColor(kOutlineColor);
    for (auto outline : polygons) {
        outline.push_back(outline.front());
        (void)draw.geometry().polyline(static_cast<std::uint32_t>(outline.size()), outline.data());
    }
}

/// In a perspective view a glyph takes its size from the host's current viewport of the current document: one
/// pixel covers the units that the viewport's pixel size says. Without that viewport the view's own measure stays.
void perspectivePixels(KoGePoint2d& pixels)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    const KoViewport* current = internal ? internal->koGetDocsCurVP(kodbCurrentGlobals(host)) : nullptr;
    if (!current || current->pixelSizeX <= 0.0 || current->pixelSizeY <= 0.0)
        return;
    pixels.x = 1.0 / current->pixelSizeX;
    pixels.y = 1.0 / current->pixelSizeY;
}

} // namespace

namespace kodb::section {

void drawSectionGripGlyph(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                          std::int32_t drawType, const KoGePoint3d& imagePoint, std::int32_t gripSize)
{
    if (!grip || !draw || !grip->appData() || gripSize <= 0)
        return;
    const auto* record = static_cast<const KoDbImpSection::GripRecord*>(grip->appData());
    KoDbObjectPointer<KoDbSection> section(entityId, KoDb::kForRead);
    if (section.status() != Tarn::eOk)
        return;
    const KoDbImpSection* imp = KoDbImpSection::of(section.object());
    if (imp->count() < 2)
        return;
    KoGiViewport& viewport = draw->viewport();
    const KoGePoint3d at = imagePoint;
    KoGePoint2d pixels;
    viewport.getNumPixelsInUnitSquare(at, pixels, true);
    if (viewport.isPerspective())
        perspectivePixels(pixels);
    if (pixels.x <= 0.0 || pixels.y <= 0.0)
        return;
    const double size = gripSize;
    const double sx = size / pixels.x;
    const double sy = size / pixels.y;
    const KoGeVector3d view = [&] {
        KoGePoint3d eye;
        KoGePoint3d target;
        viewport.getCameraLocation(eye);
        viewport.getCameraTarget(target);
        return unit(target - eye);
    }();
    const bool flipped = (imp->flags & KoDbImpSection::kViewAlongNormal) == 0;
    auto viewingOf = [&](int segment) {
        const KoGeVector3d across = unit(-imp->segmentDirection(segment).crossProduct(imp->verticalDirection));
        return flipped ? -across : across;
    };
    const std::int32_t kind = record->kind;
    if (kind == 1 || kind == 3 || kind == 4 || kind == 5) {
        // Arrows seen along the normal would show edge on.
        double angle = view.angleTo(imp->normal());
        if (angle > kPi / 2)
            angle = kPi - angle;
        if (angle < kPi / 12)
            return;
    }
    std::vector<std::vector<KoGePoint3d>> polygons;
    if (kind == 1 || kind == 3 || kind == 4) {
        const int segment = kind == 1 ? std::max(record->index, 0) : 0;
        if (segment >= imp->segmentCount())
            return;
        const KoGeVector3d across = imp->segmentDirection(segment);
        const KoGeVector3d pointing =
            kind == 1 ? viewingOf(segment) : (kind == 3 ? imp->verticalDirection : -imp->verticalDirection);
        const KoGeVector3d u = across * sx;
        const KoGeVector3d w = pointing * sy;
        const KoGePoint3d base = at - w / size;
        polygons.push_back({base - u - w, base + w * 2.0, base + u - w});
    } else if (kind == 5) {
        const KoGeVector3d v = imp->viewingDirection() * sx;
        const KoGeVector3d s = imp->segmentDirection(0) * sy;
        polygons.push_back(
            {at - v - s * 0.5, at - s * 0.5, at - s * 1.5, at + v * 1.5, at + s * 1.5, at + s * 0.5, at - v + s * 0.5});
    } else if (kind == 6) {
        KoGeMatrix3d toEye;
        KoGeMatrix3d toWorld;
        viewport.getWorldToEyeTransform(toEye);
        viewport.getEyeToWorldTransform(toWorld);
        const bool perspective = viewport.isPerspective();
        KoGePoint3d eyePoint = toEye * at;
        if (perspective)
            (void)viewport.doPerspective(eyePoint);
        KoGeVector3d xUnit(sx, 0, 0);
        KoGeVector3d yUnit(sy, 0, 0);
        const KoGeVector3d x = KoGeVector3d::kXAxis * xUnit.transformBy(toEye).length();
        const KoGeVector3d y = KoGeVector3d::kYAxis * yUnit.transformBy(toEye).length();
        const KoGeVector3d px = x / size;
        const KoGeVector3d py = y / size;
        const KoGePoint3d e = eyePoint - py * 4.0;
        std::vector<KoGePoint3d> triangle{e - x * 1.25 + y * 1.25, e - y * 1.25, e + x * 1.25 + y * 1.25};
        const KoGePoint3d r0 = triangle[0] - px + py * 2.0;
        const KoGePoint3d r1 = triangle[2] + px + py * 2.0;
        std::vector<KoGePoint3d> bar{r0, r1, r1 + px + py * 2.0, r0 - px + py * 2.0};
        for (auto* shape : {&triangle, &bar})
            for (KoGePoint3d& point : *shape) {
                if (perspective)
                    (void)viewport.doInversePerspective(point);
                point = toWorld * point;
            }
        polygons.push_back(std::move(triangle));
        polygons.push_back(std::move(bar));
    } else {
        return;
    }
    drawGlyph(*draw, drawType, polygons);
}

} // namespace kodb::section
