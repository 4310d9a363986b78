// A viewport as an entity on the sheet: its rectangle drawn, measured, moved and listed.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/scene_traits.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/light_parameters.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/vx_table.h>

#include "entities/viewports/messages.h"
#include "entities/viewports/viewport_imp.h"
#include "foundation/basics/whole_append.h"
#include "symbols/views/viewport_traits.h"

#include <array>
#include <cmath>

// The order is left-bottom, right-top, left-top, right-bottom, and not a walk around the
// rectangle. A center of (10, 5) with width 4 and height 2 gives (8, 4), (12, 6), (8, 6), (12, 4).
// The grip indices and the corner masks in moveGripPointsAt depend on this order.
std::array<KoGePoint3d, 4> KoDbImpViewport::corners() const
{
    const double x = width / 2.0;
    const double y = height / 2.0;
    const KoGePoint3d& c = center;
    return {KoGePoint3d(c.x - x, c.y - y, c.z), KoGePoint3d(c.x + x, c.y + y, c.z), KoGePoint3d(c.x - x, c.y + y, c.z),
            KoGePoint3d(c.x + x, c.y - y, c.z)};
}

bool KoDbViewport::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpViewport& v = *viewportImp();
    // The layout's own viewport is the sheet; a clipped viewport is outlined by its clip entity.
    if (v.isPaperSpaceViewport() || v.hasStatus(kodb::kVpNonRectClip))
        return true;
    // The database is needed for its continuous linetype. It is sought in the draw context, then
    // in the viewport, then in the host's working database; if none is found, nothing is drawn and
    // the answer is still true.
    KoDbDatabase* db = draw->context() ? draw->context()->database() : nullptr;
    if (!db)
        db = database();
    if (!db)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            db = host->workingDatabase();
    if (!db)
        return true;
    draw->subEntityTraits().setLineType(db->continuousLinetype());
    draw->subEntityTraits().setLineWeight(0);
    // Left-bottom, right-bottom, right-top, left-top, on the sheet's plane.
    const std::array<KoGePoint3d, 4> corners = v.corners();
    // Taken in the order of corners(), the outline would cross itself, so the corners are
    // reordered to run around the rectangle.
    KoGePoint3d outline[4] = {corners[0], corners[3], corners[1], corners[2]};
    for (KoGePoint3d& corner : outline)
        corner.z = 0.0;
    (void)draw->geometry().polygon(4, outline);
    return true;
}

Tarn::ErrorStatus KoDbViewport::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpViewport& v = *viewportImp();
    extents = KoDbExtents();
    const std::array<KoGePoint3d, 4> corners = v.corners();
    // Two opposite corners span the box. The z is set to 0, which matches the outline that
    // subWorldDraw draws.
    extents.addPoint(KoGePoint3d(corners[1].x, corners[1].y, 0.0));
    extents.addPoint(KoGePoint3d(corners[0].x, corners[0].y, 0.0));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    // Width and height are multiplied by one common factor, so a transform without a single scale
    // is refused before anything changes.
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    KoDbImpViewport& v = *viewportImp();
    // If the clip flag is set but the clip entity is null, the viewport's own rectangle is
    // transformed below.
    if (v.hasStatus(kodb::kVpNonRectClip) && !v.clipEntity.isNull()) {
        // The viewport follows its clip entity, which takes the transform.
        KoDbObjectPointer<KoDbEntity> clip(v.clipEntity, KoDb::kForWrite);
        if (clip.status() != Tarn::eOk)
            return clip.status();
        return clip->transformBy(transform);
    }
    // Scaling by 2 about the origin takes a center of (10, 5) to (20, 10) and a size of 4 by 2 to
    // 8 by 4. A rotation moves only the center: the sides have no angle of their own and stay
    // parallel to the axes.
    const double scale = transform.scale();
    v.center.transformBy(transform);
    v.width *= scale;
    v.height *= scale;
    v.setStatus(kodb::kVpSheetChanged, true);
    return xDataTransformBy(transform);
}

Tarn::ErrorStatus KoDbViewport::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // The caller's pointer stays null until the copy is complete, so a failure never hands out a
    // half-made object.
    copy = nullptr;
    KoDbViewport* made = KoDbViewport::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->setPropertiesFrom(this);
    // Only a viewport without a clip entity has its copy transformed. For a clipped one,
    // transformBy acts on the clip entity and not on the viewport, so the copy is returned as
    // cloned.
    if (viewportImp()->clipEntity.isNull()) {
        const Tarn::ErrorStatus status = made->transformBy(transform);
        if (status != Tarn::eOk) {
            // The copy has not been handed to the caller yet, so it is deleted here.
            delete made;
            return status;
        }
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                              KoArray<std::int32_t>&) const
{
    if (viewportImp()->hasStatus(kodb::kVpNonRectClip))
        return Tarn::eNotApplicable;
    kodb::WholeAppend grips(points);
    // The grips are added in the order of corners(), so a grip's position among these four is the
    // index that moveGripPointsAt expects.
    grips.addAll(viewportImp()->corners());
    return grips.status();
}

Tarn::ErrorStatus KoDbViewport::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (viewportImp()->hasStatus(kodb::kVpNonRectClip))
        return Tarn::eNotApplicable;
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    // The old rectangle is kept so that a drag that collapses it can be undone.
    const KoGePoint3d center = v.center;
    const double width = v.width;
    const double height = v.height;
    std::uint32_t moved = 0;
    // Indices outside 0 to 3 are ignored, and the mask makes a repeated index count once.
    for (int at = 0; at < indices.length(); ++at)
        if (indices[at] >= 0 && indices[at] <= 3)
            moved |= 1u << indices[at];
    const auto any = [moved](std::uint32_t corners) { return (moved & corners) != 0; };
    // Corners 0 and 2 lie on the left, 1 and 3 on the right; 0 and 3 at the bottom, 1 and 2 at the top.
    if (any(0b0101)) {
        // The right side must stay put when the left one moves. With center x 10 and width 4, an
        // offset of 2 gives center 11 and width 2, so the sides go from 8 and 12 to 10 and 12.
        v.center.x += offset.x / 2.0;
        v.width -= offset.x;
    }
    if (any(0b1001)) {
        v.center.y += offset.y / 2.0;
        v.height -= offset.y;
    }
    if (any(0b1010)) {
        // If corners on both sides are moved, the two halves add up to the full offset and the
        // width changes cancel out, so dragging all four grips shifts the viewport without
        // resizing it.
        v.center.x += offset.x / 2.0;
        v.width += offset.x;
    }
    if (any(0b0110)) {
        v.center.y += offset.y / 2.0;
        v.height += offset.y;
    }
    // A side dragged past its opposite leaves a negative size, but the center is already right.
    // Moving the left side of the same rectangle by 6 gives center 13 and width -2, which becomes
    // 2, with sides at 12 and 14.
    v.width = std::fabs(v.width);
    v.height = std::fabs(v.height);
    // A rectangle that has become too thin in either direction is put back as it was. The call
    // still answers eOk, and the sheet is not marked as changed.
    if (v.width < 1e-6 || v.height < 1e-6) {
        v.center = center;
        v.width = width;
        v.height = height;
    } else {
        v.setStatus(kodb::kVpSheetChanged, true);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::getStretchPoints(KoGePoint3dArray& points) const
{
    // getGripPoints takes these two lists but does not use them, so they are dropped. Stretch
    // points are the grip points, with the same indices.
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbViewport::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbViewport::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                               const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                               const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                               KoArray<std::int32_t>& geometryIds) const
{
    const KoDbImpViewport& v = *viewportImp();
    // A clipped viewport snaps to its clip entity, since its own rectangle is not drawn.
    if (v.hasStatus(kodb::kVpNonRectClip) && !v.clipEntity.isNull()) {
        KoDbObjectPointer<KoDbEntity> clip(v.clipEntity, KoDb::kForRead);
        if (clip.status() != Tarn::eOk)
            return clip.status();
        return clip->getOsnapPoints(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                    geometryIds);
    }
    const std::array<KoGePoint3d, 4> corners = v.corners();
    const KoGePoint3d& c = v.center;
    const double x = v.width / 2.0;
    const double y = v.height / 2.0;
    // The sides in the order right, top, bottom, left.
    const std::array<std::pair<KoGePoint3d, KoGePoint3d>, 4> sides = {
        std::pair{corners[3], corners[1]}, std::pair{corners[2], corners[1]}, std::pair{corners[0], corners[3]},
        std::pair{corners[0], corners[2]}};
    // Finds the foot of the perpendicular from point on the line through from and to. The value
    // called length is the squared length, so t runs from 0 at from to 1 at to; a side of no
    // length gives from itself. With bounded, t is held within the side.
    const auto closestOn = [](const KoGePoint3d& from, const KoGePoint3d& to, const KoGePoint3d& point, bool bounded) {
        const KoGeVector3d along = to - from;
        const double length = along.dotProduct(along);
        double t = length > 0.0 ? (point - from).dotProduct(along) / length : 0.0;
        if (bounded)
            t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        return from + along * t;
    };
    // A snap that finds no room fails the request with the list as it came.
    kodb::WholeAppend snaps(snapPoints);
    switch (osnapMode) {
    case KoDb::kOsModeEnd: snaps.addAll(corners); break;
    case KoDb::kOsModeMid:
        snaps.addAll({KoGePoint3d(c.x + x, c.y, c.z), KoGePoint3d(c.x - x, c.y, c.z), KoGePoint3d(c.x, c.y + y, c.z),
                      KoGePoint3d(c.x, c.y - y, c.z)});
        break;
    case KoDb::kOsModePerp:
        // The foot may lie beyond the corners. For the side from (8, 4) to (8, 6) and a pick at
        // (0, 9), t is 5 * 2 / 4 = 2.5 and the snap is (8, 9); the bounded form would stop at (8,
        // 6).
        for (const auto& [from, to] : sides)
            snaps.add(closestOn(from, to, pickPoint, false));
        break;
    case KoDb::kOsModeNear: {
        // Measured along the view direction: the pick point is projected into the plane of the rectangle.
        KoGeVector3d direction(viewTransform(2, 0), viewTransform(2, 1), viewTransform(2, 2));
        KoGePoint3d projected = pickPoint;
        // A direction that lies almost in the sheet's plane never meets it at a usable distance
        // and would divide by nearly 0, so the pick point is then used as it is.
        if (std::fabs(direction.z) > 1e-12) {
            // With the center at z 0, a pick at z 10 and a direction of (0, 0, 1), t is -10 and
            // the projected point has z 0.
            const double t = (c.z - pickPoint.z) / direction.z;
            projected = pickPoint + direction * t;
        }
        for (const auto& [from, to] : sides)
            snaps.add(closestOn(from, to, projected, true));
        break;
    }
    // Any other snap mode adds no point and is not an error.
    default: break;
    }
    return snaps.status();
}

void KoDbViewport::list() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbImpViewport& v = *viewportImp();
    // The viewport with index 1 is not listed, and neither is any viewport when the host or its
    // internal services are absent.
    if (!host || !host->tarnInternalServices() || v.vxIndex() == 1)
        return;
    KoDbEntity::list();
    (void)aprintf(kodb::messageText(kodb::msg::vpListStatus), u"");
    // Index 0 has a message of its own, and the table record is opened only for a viewport that
    // has a number.
    const std::int32_t index = v.vxIndex();
    if (index == 0) {
        (void)aprintf(kodb::messageText(kodb::msg::vpListNoNumber));
    } else {
        KoDbObjectPointer<KoDbVXTableRecord> record(v.vxRecord, KoDb::kForRead);
        // A record that cannot be opened is listed as off.
        const bool on = record.status() == Tarn::eOk && record->isOn();
        (void)aprintf(kodb::messageText(on ? kodb::msg::vpListOn : kodb::msg::vpListOff));
        if (on)
            (void)aprintf(kodb::messageText(kodb::msg::vpListNotShown));
        (void)aprintf(u"\n");
        if (v.hasStatus(kodb::kVpHiddenPlot))
            (void)aprintf(kodb::messageText(kodb::msg::vpListHiddenLines));
        // The scale is printed only without perspective.
        if (v.hasStatus(kodb::kVpPerspective))
            (void)aprintf(kodb::messageText(kodb::msg::vpListPerspective));
        else
            (void)aprintf(kodb::messageText(kodb::msg::vpListScale), u"", customScale());
    }
    if (v.hasStatus(kodb::kVpLocked))
        (void)aprintf(kodb::messageText(kodb::msg::vpListLocked));
    if (v.hasStatus(kodb::kVpNonRectClip) && !v.clipEntity.isNull()) {
        char16_t handle[24] = {};
        v.clipEntity.handle().getIntoAsciiBuffer(handle);
        (void)aprintf(kodb::messageText(kodb::msg::vpListClipEntity), u"", handle);
    }
    // The conversion works in place, so it is given a copy and the stored center stays unchanged.
    double center[3] = {v.center.x, v.center.y, v.center.z};
    cvwtu(center, center);
    (void)aprintf(u"  %16s %s", kodb::messageText(kodb::msg::vpListCenterLabel),
                  kodb::messageText(kodb::msg::vpListCenterAt));
    (void)aprintf(u"X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", center[0], center[1], center[2]);
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::vpListWidth), v.width);
    (void)aprintf(u"  %16s %9.16q0\n", kodb::messageText(kodb::msg::vpListHeight), v.height);
}

KoDbObjectId KoDbViewport::background() const
{
    return viewportImp()->background;
}

KoDbObjectId KoDbViewport::sunId() const
{
    return viewportImp()->sun;
}

std::uint32_t KoDbViewport::setAttributes(KoGiDrawableTraits* traits)
{
    // The base class sets its traits first, and its flags are returned unchanged; the viewport's
    // own traits go out through the traits object alone.
    const std::uint32_t flags = KoDbEntity::setAttributes(traits);
    kodb::handViewportTraits(*this, traits);
    return flags;
}
