// How a point draws its figure, where it lies, how it moves, its grips, snaps and intersections.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>

#include "entities/curves/curve/curve_geometry.h"
#include "entities/planar/point_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>

namespace {

constexpr std::int16_t kModeDot = 0;
constexpr std::int16_t kModeNothing = 1;
constexpr std::int16_t kModeCross = 2;
constexpr std::int16_t kModeX = 3;
// The low three bits select one figure, while 32 and 64 are flags that add a circle and a square
// around it. Mode 34 is 32 + 2, a circle with a cross; mode 99 is 64 + 32 + 3, both outlines with
// an X.
constexpr std::int16_t kModeTick = 4;
constexpr std::int16_t kModeCircle = 32;
constexpr std::int16_t kModeSquare = 64;
// Close to the square root of 2. Dividing the size by it gives the X arms about the length of the
// cross arms: size 10 gives offsets of 7.07 in x and y, so an arm of about 10.
constexpr double kDiagonal = 1.4141;
constexpr double kDefaultShare = 0.05;
constexpr double kThicknessTolerance = 1e-10;

bool pureTranslation(const KoGeMatrix3d& m)
{
    // The comparison is exact. A matrix that differs from a pure shift by mere rounding takes the
    // general path in transformBy(), which recomputes thickness, normal and rotation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m(r, c) != (r == c ? 1.0 : 0.0))
                return false;
    return m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
}

} // namespace

std::int16_t KoDbImpPoint::effectiveMode(const KoDbDatabase* database) const
{
    if (!database)
        return kModeDot;
    const std::int16_t mode = database->pdmode();
    // Returns before the layer table is opened, since the layer test below could only turn the
    // mode into a dot anyway.
    if (mode == kModeDot)
        return kModeDot;
    KoDbLayerTable* layers = nullptr;
    // The layer id has to be compared with one from the point's own database; the drawing database
    // serves only for a point that belongs to none.
    const KoDbDatabase* own = this->database() ? this->database() : database;
    if (own->getSymbolTable(layers, KoDb::kForRead) == Tarn::eOk) {
        KoDbObjectId defpoints;
        const bool found = layers->getAt(u"Defpoints", defpoints) == Tarn::eOk;
        (void)layers->close();
        // Points on the Defpoints layer are shown as dots whatever the mode. If the table or the
        // layer can't be found, the mode stands.
        if (found && KoDbEntity::cast(publicObject())->layerId() == defpoints)
            return kModeDot;
    }
    return mode;
}

// The figure lies in the plane of the normal about the point, turned by the rotation. A plain point in the XY
// plane needs no transform.
bool KoDbImpPoint::pushFigureTransform(KoGiGeometry& geometry, KoGePoint3d& at) const
{
    const KoGeVector3d n = normalVector();
    at = position;
    // False means that nothing was pushed, so the caller must not pop; at then holds the world
    // position.
    if (n.isParallelTo(KoGeVector3d::kZAxis) && ecsRotation == 0.0)
        return false;
    KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(n);
    // From here at is in the plane's coordinates, so the figure can be drawn flat around it and
    // the pushed transform carries it back to the world.
    at.transformBy(toWorld.inverse());
    // Multiplied on the right, so the turn about the point acts first, inside the plane, and the
    // step to world coordinates follows.
    toWorld *= KoGeMatrix3d::rotation(-ecsRotation, KoGeVector3d::kZAxis, at);
    (void)geometry.pushModelTransform(toWorld);
    return true;
}

namespace {

// Whether the host generates a plot: then a size taken from the view is measured in the plot's own coordinates.
// The host's answer is asked once per process.
bool generatingPlot()
{
    static const bool plotting = [] {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const auto* value = host ? static_cast<const char16_t*>(host->tarnInternalGetvar(u"plotgen")) : nullptr;
        // No host, no value or an empty string counts as not plotting, and that answer then holds
        // until the process ends.
        return value && *value != u'\0';
    }();
    return plotting;
}

} // namespace

// Turns a share of the view height into a model size, halved because the figures reach out from
// their centre. The flag dot is raised when no scale can be found, and is otherwise left as the
// caller set it.
double KoDbImpPoint::viewSize(KoGiViewportDraw& viewportDraw, const KoDbDatabase* database, double share,
                              bool& dot) const
{
    const KoGiViewport& viewport = viewportDraw.viewport();
    if (generatingPlot()) {
        KoGePoint2d lower;
        KoGePoint2d upper;
        viewport.getViewportDcCorners(lower, upper);
        KoGeMatrix3d eyeToModel;
        viewport.getEyeToModelTransform(eyeToModel);
        // With corners 200 apart in height and a share of 0.05, this is a vector of length 5,
        // whose length after the transform to model space is the size.
        return KoGeVector3d(0.0, (upper.y - lower.y) * share * 0.5, 0.0).transformBy(eyeToModel).length();
    }
    // Otherwise the share is of the height of the document's current viewport in pixels; without one the size
    // stays 0.
    const KoViewport* current = getGlobalsOf(database)->currentViewport();
    if (!current)
        return 0.0;
    KoGePoint2d pixels;
    viewport.getNumPixelsInUnitSquare(position, pixels, true);
    // Guards the division below: with no pixels per unit there is no scale to work from, so the
    // figure falls back to a dot.
    if (pixels.y == 0.0) {
        dot = true;
        return 0.0;
    }
    // With a viewport 1000 pixels high and 10 pixels per unit, the view is 100 units high; a share
    // of 0.05 gives 5, halved to 2.5.
    return current->pixelHeight / pixels.y * share * 0.5;
}

// Settles transform, traits, mode and size first, then draws outlines and figure in the plane's
// coordinates. The viewport may be null, in which case a size relative to the view can't be worked
// out.
void KoDbImpPoint::drawFigure(KoGiGeometry& geometry, KoGiSubEntityTraits& traits, KoDbDatabase* database,
                              KoGiViewportDraw* viewportDraw, KoGiRegenType regen) const
{
    if (!database)
        return;
    KoGePoint3d at;
    const bool transformed = pushFigureTransform(geometry, at);
    traits.setLineType(database->continuousLinetype());
    // Filling is switched off for display, explode and proxy output and on for hiding, shading and
    // rendering; other regeneration types keep the current setting.
    switch (regen) {
    case kKoGiStandardDisplay:
    case kKoGiForExplode:
    case kKoGiSaveWorldDrawForProxy: traits.setFillType(kKoGiFillNever); break;
    case kKoGiHideOrShadeCommand:
    case kKoGiRenderCommand: traits.setFillType(kKoGiFillAlways); break;
    default: break;
    }
    std::int16_t mode = effectiveMode(database);
    if (mode > kModeNothing)
        kodbTriggerTarnOctTreeReclassification();
    double size = database->pdsize();
    if (size <= 0.0) {
        // A positive size is used as it is. Zero means 5 percent of the view height and a negative
        // value is a percentage: -10 gives a share of 0.1.
        const double share = size == 0.0 ? kDefaultShare : -size / 100.0;
        bool dot = !viewportDraw;
        size = viewportDraw ? viewSize(*viewportDraw, database, share, dot) : 0.0;
        // Replacing the whole mode also drops the circle and square flags, which would have no
        // usable size.
        if (dot)
            mode = kModeDot;
    }
    const double x = at.x;
    const double y = at.y;
    const double z = at.z;
    auto segment = [&](double x0, double y0, double x1, double y1) {
        const KoGePoint3d ends[2] = {KoGePoint3d(x0, y0, z), KoGePoint3d(x1, y1, z)};
        (void)geometry.polyline(2, ends, &KoGeVector3d::kZAxis, -1);
    };
    // The outlines are tested as flags apart from the switch, so both can accompany any figure.
    // The circle's radius is half the size, while the cross reaches a full size each way: size 4
    // gives radius 2 and arms from -4 to +4.
    if (mode & kModeCircle)
        (void)geometry.circle(KoGePoint3d(x, y, z), size / 2.0, KoGeVector3d::kZAxis);
    if (mode & kModeSquare) {
        const double h = size / 2.0;
        const KoGePoint3d square[5] = {KoGePoint3d(x - h, y - h, z), KoGePoint3d(x - h, y + h, z),
                                       KoGePoint3d(x + h, y + h, z), KoGePoint3d(x + h, y - h, z),
                                       KoGePoint3d(x - h, y - h, z)};
        (void)geometry.polyline(5, square, &KoGeVector3d::kZAxis, -1);
    }
    // The mask removes the outline flags: 33 & 7 is 1, a circle with nothing inside, while 32 & 7
    // is 0, a circle with a dot.
    switch (mode & 7) {
    case kModeNothing: break;
    case kModeCross:
        segment(x - size, y, x + size, y);
        segment(x, y - size, x, y + size);
        break;
    case kModeX: {
        const double d = size / kDiagonal;
        segment(x - d, y - d, x + d, y + d);
        segment(x - d, y + d, x + d, y - d);
        break;
    }
    case kModeTick: segment(x, y, x, y + size / 2.0); break;
    // A dot is drawn as a segment of zero length; the values 5 to 7 end here as well.
    default: segment(x, y, x, y); break;
    }
    // Has to balance the push in pushFigureTransform(), so a return added after that call would
    // leave the transform on the stack.
    if (transformed)
        (void)geometry.popModelTransform();
}

// A dot or nothing is settled once for every view; the other figures are drawn per viewport.
bool KoDbPoint::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpPoint* p = pointImp();
    KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    const KoGiRegenType regen = draw->regenType();
    // Explode and proxy output are completed here without a viewport, so every mode is drawn now,
    // and a figure whose size depends on the view shrinks to a dot. The point's own database steps
    // in if the context has none.
    if (regen == kKoGiForExplode || regen == kKoGiSaveWorldDrawForProxy) {
        p->drawFigure(draw->geometry(), draw->subEntityTraits(), database ? database : this->database(), nullptr,
                      regen);
        return true;
    }
    if (!database)
        return false;
    const std::int16_t mode = p->effectiveMode(database);
    if (mode == kModeDot)
        p->drawFigure(draw->geometry(), draw->subEntityTraits(), database, nullptr, regen);
    // False leaves the figure to subViewportDraw(). Mode 1 returns true with nothing drawn.
    return mode == kModeDot || mode == kModeNothing;
}

std::uint32_t KoDbPoint::setAttributes(KoGiDrawableTraits* traits)
{
    const std::uint32_t flags = KoDbEntity::setAttributes(traits);
    if (traits)
        traits->setLineWeight(0);
    return flags;
}

void KoDbPoint::subViewportDraw(KoGiViewportDraw* draw)
{
    // The point's own database is used only when there is no context. A context without a database
    // passes null, and drawFigure() then draws nothing.
    KoDbDatabase* database = draw->context() ? draw->context()->database() : this->database();
    pointImp()->drawFigure(draw->geometry(), draw->subEntityTraits(), database, draw, draw->regenType());
}

Tarn::ErrorStatus KoDbPoint::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    (void)plane.set(pointImp()->position, pointImp()->normalVector());
    // The planarity is linear whatever the thickness; the plane handed back is the one through the
    // position, perpendicular to the normal.
    planarity = KoDb::kLinear;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpPoint* p = pointImp();
    KoDbExtents box(p->position, p->position);
    const double t = p->thickness();
    if (std::fabs(t) > kThicknessTolerance) {
        const KoGeVector3d n = p->normalVector();
        KoGePoint3d raised = p->position;
        // The thickness runs along the normal, which is the z axis of the entity's coordinates, so
        // the point is converted, raised and converted back. With normal +Z, (1, 2, 3) and
        // thickness 5 give a box up to (1, 2, 8); a negative thickness extends it the other way.
        wcs2ecs(n, raised);
        raised.z += t;
        ecs2wcs(n, raised);
        box.addPoint(raised);
    }
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpPoint* p = pointImp();
    // A shift moves only the position, and the points of the extended data with it.
    if (pureTranslation(transform)) {
        p->position += KoGeVector3d(transform(0, 3), transform(1, 3), transform(2, 3));
        if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
            (void)xDataTransformBy(transform);
        return Tarn::eOk;
    }
    p->position.transformBy(transform);
    // Rotation and normal are saved before the setters below overwrite them, because the direction
    // of the rotation must be expressed in the old plane.
    const double r = p->ecsRotation;
    const KoGeVector3d n = p->normalVector();
    // The length of the transformed normal is the scale along it, so it is used before
    // normalizing: a uniform scale of 2 turns thickness 3 into 6. If the normal collapses to zero,
    // the thickness becomes 0 and setNormal() refuses the vector, keeping the old normal.
    KoGeVector3d v = KoGeVector3d(n).transformBy(transform);
    (void)setThickness(v.length() * p->thickness());
    if (!v.isZeroLength())
        v.normalize();
    (void)setNormal(v);
    // The rotation is carried as a direction: from the old plane to the world, through the
    // transform, then into the new plane, whose normal is already stored. With normal +Z and
    // rotation 0, a quarter turn about Z takes (1, 0, 0) to (0, 1, 0), which gives an angle of
    // pi/2.
    KoGeVector3d d(std::cos(r), std::sin(r), 0.0);
    d.transformBy(KoGeMatrix3d::planeToWorld(n));
    d.transformBy(transform);
    d.transformBy(KoGeMatrix3d::worldToPlane(p->normalVector()));
    d.z = 0.0;
    // A direction that vanishes in the new plane has no angle, so the old rotation is kept.
    if (!d.isZeroLength())
        (void)setEcsRotation(KoGeVector3d::kXAxis.angleTo(d, KoGeVector3d::kZAxis));
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    KoDbPoint* made = KoDbPoint::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->setPropertiesFrom(this, true);
    // The copy is handed over before it is transformed, so the caller receives it even when
    // transformBy() reports a failure.
    copy = made;
    return made->transformBy(transform);
}

Tarn::ErrorStatus KoDbPoint::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>&) const
{
    const KoDbImpPoint* p = pointImp();
    kodb::WholeAppend grips(points);
    grips.add(p->position);
    const KoGeVector3d raise = p->normalVector() * p->thickness();
    // The second grip, at the far end of the thickness, is left out when it would coincide with
    // the first.
    if (!raise.isZeroLength())
        grips.add(p->position + raise);
    return grips.status();
}

Tarn::ErrorStatus KoDbPoint::moveGripPointsAt(const KoArray<std::int32_t>&, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // The indices are ignored, since both grips belong to one point: dragging either moves the
    // whole point and keeps its thickness.
    return transformBy(KoGeMatrix3d::translation(offset));
}

Tarn::ErrorStatus KoDbPoint::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    // Stretch points are the grip points in the same order, which lets moveStretchPointsAt()
    // forward to the grip method; the two extra arrays are discarded.
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbPoint::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbPoint::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                            const KoGePoint3d&, const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                            KoArray<std::int32_t>&) const
{
    // Node and nearest snaps both yield the position. Any other mode succeeds without adding a
    // point.
    if ((osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeNear) &&
        snapPoints.append(pointImp()->position) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbPoint::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    // Two points are settled here, within the tolerance of isEqualTo(). Passing them on instead
    // would send the call back and forth between them.
    if (const KoDbPoint* point = KoDbPoint::cast(other)) {
        if (point->position().isEqualTo(position()) && points.append(position()) < 0)
            return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    // The other entity does the work with the roles swapped, so the extension type and the two
    // markers have to be exchanged as well.
    return other->intersectWith(this, kodb::exchangedIntersect(type), points, otherMarker, thisMarker);
}

Tarn::ErrorStatus KoDbPoint::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                           const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                           std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    if (const KoDbPoint* point = KoDbPoint::cast(other)) {
        const KoGeVector3d between = point->position() - position();
        // Points meet in projection when they differ only along the plane's normal: (1, 2, 0) and
        // (1, 2, 9) do for normal +Z, and this point's own unprojected position is reported.
        // Coinciding points are tested separately, as a zero vector has no direction to compare.
        if ((between.isZeroLength() || between.isParallelTo(projectionPlane.normal())) && points.append(position()) < 0)
            return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    return other->intersectWith(this, kodb::exchangedIntersect(type), projectionPlane, points, otherMarker, thisMarker);
}
