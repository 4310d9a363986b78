// How a shape draws through the shape engine, where it lies, how it follows a transform as text does, its grips,
// snap and intersections.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/planar/shape_imp.h"
#include "entities/planar/trace_imp.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <numbers>

namespace {

// Draws and measures a shape by setting up the shape engine, running the shape and releasing the
// engine; the style's fonts must be loaded before that. Drawing hands the engine the normal and
// elevation, while the extents are taken flat in the shape's plane and then carried to the world.
// transformBy rebuilds size, width factor, rotation and obliquing angle from the images of the
// shape's two axes. Grips and stretch points share one list and one move, and intersections are
// those of the bounding box.
constexpr double kThicknessTolerance = 1e-10;
constexpr double kAngleTolerance = 1e-10;

// Compares exactly, without a tolerance, so a matrix with the slightest rounding takes the full
// path of transformBy. The translation column is not looked at, which makes the identity a
// translation as well.
bool pureTranslation(const KoGeMatrix3d& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (m(r, c) != (r == c ? 1.0 : 0.0))
                return false;
    return m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
}

} // namespace

bool KoDbShape::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbImpShape* s = shapeImp();
    // The database being drawn comes before the shape's own, so a shape that is in no database can
    // still find its fonts.
    KoDbDatabase* own = draw->context() && draw->context()->database() ? draw->context()->database() : database();
    if (s->styleId.isNull() || s->loadStyleFonts(own) <= 0)
        return true;
    // Must follow the font loading, since the lookup takes no style. A number that the font lacks
    // draws nothing and is not an error.
    if (!kodb::findShape(static_cast<std::uint16_t>(s->shapeNumber)))
        return true;
    // The strokes form a figure and are drawn continuous, whatever linetype the shape has.
    if (own)
        draw->subEntityTraits().setLineType(own->continuousLinetype());
    const double insertion[2] = {s->position.x, s->position.y};
    const double thickness = s->shapeThickness;
    (void)kodb::shpset(s->rotation, s->size, insertion, s->widthFactor, s->oblique, 0, &s->normal, s->position.z, draw,
                       0, &thickness);
    (void)kodb::shdraw(static_cast<std::uint16_t>(s->shapeNumber), false);
    // Releases what shpset set up; each shpset needs this call before the engine is used for
    // something else.
    kodb::shpunset();
    return true;
}

// The strokes are measured in the shape's own system and their box carried into world coordinates.
Tarn::ErrorStatus KoDbShape::getGeomExtents(KoDbExtents& extents) const
{
    const KoDbImpShape* s = shapeImp();
    KoDbDatabase* own = database();
    if (!own) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        own = host ? host->workingDatabase() : nullptr;
    }
    if (s->loadStyleFonts(own) <= 0)
        return Tarn::eInvalidExtents;
    const double insertion[2] = {s->position.x, s->position.y};
    // In this mode the engine measures and does not draw, which is why shpset gets no draw object.
    // The mode outlives the call, so it must be set back to 0, after the extents are read; a
    // return added in between would leave it on.
    kodb::setSizeOnlyMode(1);
    (void)kodb::shpset(s->rotation, s->size, insertion, s->widthFactor, s->oblique, 0, nullptr, 0.0, nullptr, 0,
                       nullptr);
    (void)kodb::shdraw(static_cast<std::uint16_t>(s->shapeNumber), false);
    kodb::shpunset();
    KoGePoint2d low;
    KoGePoint2d high;
    kodb::getShxExtents(low, high);
    kodb::setSizeOnlyMode(0);
    KoDbExtents box;
    // Low above high means that no stroke was measured; the box then shrinks to the insertion
    // point.
    if (low.x > high.x) {
        box = KoDbExtents(s->worldPosition(), s->worldPosition());
    } else {
        bool first = true;
        // All four corners are needed: in a tilted plane the two diagonal ones may miss the
        // extreme world coordinates.
        for (const KoGePoint2d& corner : {low, high, KoGePoint2d(high.x, low.y), KoGePoint2d(low.x, high.y)}) {
            KoGePoint3d world(corner.x, corner.y, s->position.z);
            ecs2wcs(s->normal, world);
            if (first)
                box = KoDbExtents(world, world);
            else
                box.addPoint(world);
            first = false;
        }
    }
    // The box is joined with a copy shifted along the normal. A negative thickness shifts it the
    // other way, and the union still covers both.
    if (s->shapeThickness != 0.0) {
        const KoGeVector3d raise = s->normal * s->shapeThickness;
        KoDbExtents raised(box.minPoint() + raise, box.maxPoint() + raise);
        box.addExt(raised);
    }
    extents = box;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShape::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    (void)plane.set(shapeImp()->worldPosition(), shapeImp()->normal);
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

// The shape follows the transform as text does. Its slanted vertical axis is as long as the size over the cosine of
// the obliquing angle, so that a rigid motion keeps the size and the width factor.
Tarn::ErrorStatus KoDbShape::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpShape* s = shapeImp();
    const bool translation = pureTranslation(transform);
    const bool mirror = !translation && transform.isMirroring();
    // The old values are kept because the fields are overwritten below while the computation still
    // needs them.
    const KoGeVector3d n = s->normal;
    KoGePoint3d p = s->worldPosition();
    const double h = s->size;
    const double w = s->widthFactor;
    const double r = s->rotation;
    const double o = s->oblique;
    KoGeVector3d v = KoGeVector3d(n).transformBy(transform);
    // The image of the unit normal is as long as the scale along it, so a uniform scale of 2 turns
    // a thickness of 3 into 6. This must precede the normalizing, which loses that length.
    s->shapeThickness *= v.length();
    if (!v.isZeroLength())
        v.normalize();
    KoGeVector3d x = n.perpVector().normal();
    KoGeVector3d y = n.crossProduct(x).normal();
    if (std::fabs(r) > kAngleTolerance || std::fabs(o) > kAngleTolerance) {
        x.rotateBy(r, n);
        if (std::fabs(o) > kAngleTolerance)
            y.rotateBy(fixangle(r - o), n);
        else
            y.rotateBy(r, n);
        x.normalize();
        y.normalize();
    }
    // The bare direction is saved before the width factor is applied: a negative factor would
    // reverse the axis, and a zero one would leave no direction to measure the new rotation from.
    const KoGeVector3d u = x;
    const double slant = std::fabs(std::cos(o));
    x *= w;
    // With size 2 and an obliquing angle of 60 degrees the axis is 2 / 0.5 = 4 long. Near a right
    // angle the division would blow up, so the plain size is used.
    y *= slant > kAngleTolerance ? h / slant : h;
    p.transformBy(transform);
    const KoGeVector3d uImage = KoGeVector3d(u).transformBy(transform);
    const KoGeVector3d xImage = KoGeVector3d(x).transformBy(transform);
    const KoGeVector3d yImage = KoGeVector3d(y).transformBy(transform);
    if (!v.isZeroLength())
        s->normal = v;
    // The new normal must be in place first, since the position is stored in the plane it defines.
    KoGePoint3d local = p;
    wcs2ecs(s->normal, local);
    s->position = local;
    // A translation stops here, so size, width factor and angles keep their exact values and
    // gather no rounding.
    if (translation) {
        if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
            (void)xDataTransformBy(transform);
        return Tarn::eOk;
    }
    const KoGePlane plane(p, s->normal);
    double newRotation = uImage.angleOnPlane(plane);
    // Inverts the way y was turned: with rotation 0 and obliquing 0.1, y lies at a right angle
    // less 0.1, and the formula gives 0.1 back.
    double newOblique = fixangle(newRotation + std::numbers::pi / 2.0 - yImage.angleOnPlane(plane));
    // Mirroring x turns the baseline by half a turn and leaves the vertical, so an upright shape
    // gets an obliquing angle of pi above; another pi makes it a whole turn, upright again.
    if (mirror) {
        newRotation = fixangle(newRotation - std::numbers::pi);
        newOblique = fixangle(newOblique + std::numbers::pi);
    }
    const double newSize = std::fabs(std::cos(newOblique)) * yImage.length();
    // The division removes the growth already held in the size. For size 3 and width factor 1, a
    // uniform scale of 2 gives size 6 and 2 * 3 / 6 = 1, while a stretch of 2 along the baseline
    // alone gives 2.
    double newWidth = newSize > 0.0 ? xImage.length() * h / newSize : w;
    KoGeScale3d scale;
    scale.extractScale(transform);
    if (scale.sz < 0.0)
        newWidth = -newWidth;
    s->size = newSize;
    s->widthFactor = newWidth;
    s->rotation = fixangle(newRotation);
    s->oblique = newOblique;
    (void)xDataTransformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShape::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    KoDbShape* made = KoDbShape::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->setPropertiesFrom(this, true);
    // The copy is handed over before it is transformed, so the caller owns it whatever status
    // follows.
    copy = made;
    return made->transformBy(transform);
}

Tarn::ErrorStatus KoDbShape::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                           KoArray<std::int32_t>&) const
{
    const KoDbImpShape* s = shapeImp();
    const KoGePoint3d world = s->worldPosition();
    kodb::WholeAppend grips(points);
    grips.add(world);
    // The second grip exists only for a shape with thickness; this order gives the indices 0 and 1
    // that moveGripPointsAt accepts.
    if (std::fabs(s->shapeThickness) > kThicknessTolerance)
        grips.add(KoGePoint3d(world.x, world.y, world.z + s->shapeThickness));
    return grips.status();
}

// An empty list is refused: the move reads its first index.
Tarn::ErrorStatus KoDbShape::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty() || (indices[0] != 0 && indices[0] != 1))
        return Tarn::eInvalidInput;
    KoDbImpShape* s = shapeImp();
    // The offset comes in world coordinates and the position is kept in the plane's, so it is
    // turned first. Either grip moves the whole shape, and further indices are ignored, so it
    // moves once.
    const KoGeVector3d local = KoGeVector3d(offset).transformBy(KoGeMatrix3d::worldToPlane(s->normal));
    s->position += local;
    return Tarn::eOk;
}

// Stretch points are the grips in the same order, which lets moveStretchPointsAt pass its indices
// on unchanged.
Tarn::ErrorStatus KoDbShape::getStretchPoints(KoGePoint3dArray& points) const
{
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    return getGripPoints(points, modes, ids);
}

Tarn::ErrorStatus KoDbShape::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    return moveGripPointsAt(indices, offset);
}

Tarn::ErrorStatus KoDbShape::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                            const KoGePoint3d&, const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                            KoArray<std::int32_t>&) const
{
    // Other snap modes add nothing and still succeed.
    if (osnapMode == KoDb::kOsModeIns && snapPoints.append(shapeImp()->worldPosition()) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// The strokes themselves are not intersected. The marker of this shape is dropped and 0 passed
// instead, while the other entity's marker goes through.
Tarn::ErrorStatus KoDbShape::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                           std::int64_t, std::int64_t otherMarker) const
{
    return boundingBoxIntersectWith(other, type, points, 0, otherMarker);
}

Tarn::ErrorStatus KoDbShape::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                           const KoGePlane& projectionPlane, KoGePoint3dArray& points, std::int64_t,
                                           std::int64_t otherMarker) const
{
    return boundingBoxIntersectWith(other, type, projectionPlane, points, 0, otherMarker);
}
