// What rays and construction lines share: their parameters, closest points, projections, offsets, splits,
// intersections, grips, snaps, transforms, listing and filing.

#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "database/entities/exploded_pieces.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/curve/messages.h"
#include "entities/curves/lines/linear_curve_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <memory>

namespace {

// ztxOut writes these two group codes and ztxIn looks for them, so a change here changes what can
// be read back.
constexpr std::int16_t kGroupBase = 10;
constexpr std::int16_t kGroupDirection = 11;
constexpr std::int32_t kDirectionPrecision = 16;
// Shared by three tests: the divisor in closestAlong, the end-on test in intersect and the
// smallest rise that list prints.
constexpr double kAlongNearZero = 1e-6;

// Cloning keeps the source's kind and properties, and the two fields are then written straight
// into the copy's body. Nothing is normalized here, so a caller that computes a new direction
// passes it in at unit length. Null when the clone fails.
KoDbCurve* cloneAt(const KoDbImpLinearCurve& self, const KoGePoint3d& base, const KoGeVector3d& direction)
{
    KoDbCurve* copy = KoDbCurve::cast(self.curve()->clone());
    if (!copy)
        return nullptr;
    auto* imp = static_cast<KoDbImpLinearCurve*>(copy->imp());
    imp->base = base;
    imp->direction = direction;
    return copy;
}

// Makes a ray whatever the source is, which split needs when a construction line falls apart into
// two rays. The properties come from the source.
KoDbCurve* newRay(const KoDbCurve& source, const KoGePoint3d& base, const KoGeVector3d& direction)
{
    auto* ray = new KoDbRay;
    (void)ray->setBasePoint(base);
    (void)ray->setUnitDir(direction);
    (void)ray->setPropertiesFrom(&source, true);
    return ray;
}

KoDbLine* newLine(const KoDbCurve& source, const KoGePoint3d& start, const KoGePoint3d& end)
{
    auto* line = new KoDbLine(start, end);
    (void)line->setPropertiesFrom(&source, true);
    return line;
}

} // namespace

// A construction line has no end to extend past, so it is unbounded either way; a ray keeps its
// base as a limit unless extended.
kodb::LinearOperand KoDbImpLinearCurve::operand(bool extended) const
{
    if (extended || !isRay())
        return kodb::LinearOperand::unbounded(base, direction);
    return kodb::LinearOperand::ray(base, direction);
}

// The parameter is the signed distance from the base, and param is written only when the point
// lies on the curve.
Tarn::ErrorStatus KoDbImpLinearCurve::paramAtPoint(const KoGePoint3d& point, double& param) const
{
    if (isRay()) {
        double d = point.distanceTo(base);
        // The distance has no sign of its own, so a point behind the base gets a negative one
        // here.
        if ((point - base).dotProduct(direction) < 0.0)
            d = -d;
        const KoGePoint3d onCurve = base + direction * d;
        // With the base at the origin and direction (1,0,0), the point (3,4,0) gives d = 5 and
        // (5,0,0), which is not the point, so it is refused. (-5,0,0) does lie on the carrier, but
        // d = -5 is behind the base and refused too. A slightly negative d passes while it still
        // equals the base within tolerance.
        if (!onCurve.isEqualTo(point) || (d < 0.0 && !onCurve.isEqualTo(base)))
            return Tarn::eInvalidInput;
        param = d;
        return Tarn::eOk;
    }
    const double t = (point - base).dotProduct(direction);
    if (!(base + direction * t).isEqualTo(point))
        return Tarn::eInvalidInput;
    param = t;
    return Tarn::eOk;
}

bool KoDbImpLinearCurve::foot(const KoGePoint3d& point, bool unbounded, KoGePoint3d& result) const
{
    if (direction.isZeroLength())
        return false;
    // The direction may have been filed at another length, so it is normalized before k is taken
    // as a distance.
    const KoGeVector3d u = direction.normal();
    const double k = (point - base).dotProduct(u);
    result = !unbounded && k < 0.0 ? base : base + u * k;
    return true;
}

// Finds the point of the curve that looks closest when seen along view. The curve is flattened
// onto the plane through the point, the foot is found there, and its place is carried back to the
// curve in space.
Tarn::ErrorStatus KoDbImpLinearCurve::closestAlong(const KoGePoint3d& point, const KoGeVector3d& view, bool extend,
                                                   KoGePoint3d& result) const
{
    const bool unbounded = !isRay() || extend;
    // Without a line of sight, or when looking straight down the curve, the flattened curve gives
    // no direction to work with, so the closest point in space is taken instead.
    if (view.isZeroLength() || view.crossProduct(direction).isZeroLength()) {
        (void)foot(point, unbounded, result);
        return Tarn::eOk;
    }
    const KoGePlane plane(point, view);
    const KoGePoint3d b = base.orthoProject(plane);
    const KoGePoint3d e = (base + direction).orthoProject(plane);
    if (e.isEqualTo(b))
        return Tarn::eInvalidInput;
    const KoGeVector3d u = (e - b).normal();
    const double k = (point - b).dotProduct(u);
    // The limit of a ray is applied in the plane; it holds in space as well, because u and
    // direction never point against each other.
    const KoGePoint3d f = !unbounded && k < 0.0 ? b : b + u * k;
    const double along = u.dotProduct(direction);
    // One step along direction covers only along of a step in the plane, hence the division. With
    // the base at the origin, direction (0.6,0,0.8), view along z and the point (3,0,0), f - b
    // measures 3, along is 0.6 and t is 5, which gives (3,0,4), seen exactly at the point.
    const double t = std::fabs(along) < kAlongNearZero ? 0.0 : (f - b).dotProduct(u) / along;
    result = base + direction * t;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLinearCurve::projected(const KoGePlane& plane, const KoGeVector3d& along, bool orthogonal,
                                                KoDbCurve*& result) const
{
    // A projection direction that runs within the plane never reaches it. The test applies to the
    // orthogonal case as well.
    if (along.isPerpendicularTo(plane.normal()))
        return Tarn::eInvalidInput;
    KoGePoint3d b;
    KoGePoint3d e;
    if (orthogonal) {
        b = base.orthoProject(plane);
        e = (base + direction).orthoProject(plane);
    } else if (base.project(plane, along, b) != Tarn::eOk || (base + direction).project(plane, along, e) != Tarn::eOk) {
        return Tarn::eInvalidInput;
    }
    // Both points fall together when the curve runs along the projection direction; its image is
    // then a point and no curve can be made.
    if (e.isEqualTo(b))
        return Tarn::eInvalidInput;
    // Projection shortens or stretches the step between the two points, so the direction is
    // brought back to unit length.
    KoDbCurve* copy = cloneAt(*this, b, (e - b).normal());
    if (!copy)
        return Tarn::eOutOfMemory;
    result = copy;
    return Tarn::eOk;
}

// The side counts for its direction alone: side (0,2,0) with distance 3 moves the base by (0,3,0).
// A negative distance goes to the other side.
Tarn::ErrorStatus KoDbImpLinearCurve::offset(const KoGeVector3d& side, double distance, KoDbVoidPtrArray& curves) const
{
    KoDbCurve* copy = cloneAt(*this, base + side.normal() * distance, direction);
    return kodb::handOverPiece(curves, copy) ? Tarn::eOk : Tarn::eOutOfMemory;
}

// The points are taken in the order given, not sorted.
Tarn::ErrorStatus KoDbImpLinearCurve::split(const KoGePoint3dArray& points, KoDbVoidPtrArray& curves) const
{
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    // Every point is checked before the first piece is made, so a point off the curve costs no
    // cleanup.
    for (int i = 0; i < points.length(); ++i) {
        double param = 0.0;
        if (paramAtPoint(points[i], param) != Tarn::eOk)
            return Tarn::eInvalidInput;
    }
    const KoDbCurve& source = *curve();
    // A piece that was not made, or that the list has no room for, fails the split, which then hands out none.
    kodb::PiecesRollback rollback(curves);
    if (isRay()) {
        // A first point on the base would give a line of no length, so that piece is left out.
        if (!points[0].isEqualTo(base) && !kodb::handOverPiece(curves, newLine(source, base, points[0])))
            return Tarn::eOutOfMemory;
    } else if (!kodb::handOverPiece(curves, newRay(source, points[0], -direction))) {
        return Tarn::eOutOfMemory;
    }
    for (int i = 1; i < points.length(); ++i)
        if (!kodb::handOverPiece(curves, newLine(source, points[i - 1], points[i])))
            return Tarn::eOutOfMemory;
    // The rest of a ray is still a ray and can be a clone; the rest of a construction line has
    // gained an end and must become a new ray.
    if (!kodb::handOverPiece(curves, isRay() ? cloneAt(*this, points.last(), direction)
                                             : newRay(source, points.last(), direction)))
        return Tarn::eOutOfMemory;
    return rollback.answer(Tarn::eOk);
}

Tarn::ErrorStatus KoDbImpLinearCurve::intersect(const KoDbEntity* other, KoDb::Intersect type, const KoGePlane* plane,
                                                KoGePoint3dArray& points, std::int64_t thisMarker,
                                                std::int64_t otherMarker) const
{
    if (!other)
        return Tarn::eInvalidInput;
    // A type outside the enumeration is refused by a ray, while a construction line treats it as
    // kOnBothOperands.
    if (type < KoDb::kOnBothOperands || type > KoDb::kExtendBoth) {
        if (isRay())
            return Tarn::eInvalidInput;
        type = KoDb::kOnBothOperands;
    }
    const kodb::LinearOperand mine = operand(kodb::extendsThis(type));
    kodb::LinearOperand theirs;
    bool straight = true;
    if (const KoDbLine* line = KoDbLine::cast(other)) {
        theirs = kodb::LinearOperand::segment(line->startPoint(), line->endPoint());
        if (kodb::extendsOther(type))
            theirs = theirs.extended();
    } else if (KoDbRay::cast(other) || KoDbXline::cast(other)) {
        // The cast holds because rays and construction lines share this one body.
        theirs = static_cast<const KoDbImpLinearCurve*>(other->imp())->operand(kodb::extendsOther(type));
    } else {
        straight = false;
    }
    if (straight) {
        KoGePoint3d point;
        const bool met = plane ? kodb::intersectLinearProjected(mine, theirs, *plane, point)
                               : kodb::intersectLinear(mine, theirs, point);
        // Straight curves that do not meet are no error: the answer is eOk and the list stays as
        // it was.
        return met && points.append(point) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    }
    Tarn::ErrorStatus met = Tarn::eOk;
    if (const std::unique_ptr<KoGeCurve3d> own = kodb::geCurveOf(curve(), kodb::extendsThis(type));
        own && kodb::meetPointEntity(*own, other, plane, points, met))
        return met;
    // From here the other entity does the work with this curve as its argument. The roles are
    // swapped, so the extend type and the two markers must be swapped with them.
    const KoDb::Intersect asked = kodb::exchangedIntersect(type);
    if (!plane)
        return other->intersectWith(curve(), asked, points, otherMarker, thisMarker);
    // Points already in the list belong to the caller; only those from this index on are carried
    // back or dropped below.
    const int before = points.length();
    const Tarn::ErrorStatus status = other->intersectWith(curve(), asked, *plane, points, otherMarker, thisMarker);
    if (status != Tarn::eOk)
        return status;
    // What is left of the direction in the plane. A zero-length remainder is used as it is, so its
    // product is 0 and counts as end-on.
    const KoGeVector3d seen = direction.orthoProject(plane->normal());
    const bool endOn =
        std::fabs(direction.normal().dotProduct(seen.isZeroLength() ? seen : seen.normal())) < kAlongNearZero;
    if (!endOn) {
        // The other entity's points are moved along the plane's normal onto this curve, so the
        // results lie on it in space.
        for (int i = before; i < points.length(); ++i)
            points[i] = kodb::carryBackFromPlane(points[i], base, direction, *plane);
        return status;
    }
    // Seen end-on, the curve is one point of the plane: where the other meets it in space, or the base point.
    points.setLogicalLength(before);
    const Tarn::ErrorStatus plain = other->intersectWith(curve(), asked, points, otherMarker, thisMarker);
    // A meeting in space that found no room stands for none: the list goes back as it came.
    if (plain == Tarn::eOutOfMemory) {
        points.setLogicalLength(before);
        return plain;
    }
    if (points.length() == before && points.append(base) < 0)
        return Tarn::eOutOfMemory;
    return plain;
}

// The grips lie a tenth of the view size of the working document's current viewport out.
double KoDbImpLinearCurve::gripReach()
{
    // Any of these lookups can come back null; the reach is then 0 and gripPoints leaves out the
    // direction grips.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    const KoViewport* viewport = internal ? internal->koGetDocsCurVP(kodbCurrentGlobals(host)) : nullptr;
    return viewport ? viewport->viewHeight / 10.0 : 0.0;
}

// The order is fixed, since moveGrips goes by index: 0 is the base, 1 lies ahead of it and 2, for
// a construction line, behind it. Without a reach a ray lists its base alone and a construction
// line lists nothing.
Tarn::ErrorStatus KoDbImpLinearCurve::gripPoints(KoGePoint3dArray& points) const
{
    const double h = gripReach();
    kodb::WholeAppend grips(points);
    if (isRay()) {
        grips.add(base);
        if (h > 0.0)
            grips.add(base + direction * h);
    } else if (h > 0.0) {
        grips.addAll({base, base + direction * h, base - direction * h});
    }
    return grips.status();
}

Tarn::ErrorStatus KoDbImpLinearCurve::moveGrips(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled(1, 1);
    if (indices.isEmpty())
        return Tarn::eOk;
    // The grips are listed afresh from the current view, so the index is matched against the reach
    // in force now.
    KoGePoint3dArray grips;
    if (const Tarn::ErrorStatus listed = gripPoints(grips); listed != Tarn::eOk)
        return listed;
    for (int i = 0; i < indices.length(); ++i)
        if (!isRay() && indices[i] >= 3)
            return Tarn::eInvalidInput;
    if (indices.length() == 1 && (indices[0] < 0 || indices[0] >= grips.length()))
        return Tarn::eInvalidInput;
    // Several grips together move the whole curve, whether or not the base is among them, and so
    // does the base grip alone.
    if (indices.length() > 1 || indices[0] == 0) {
        base += offset;
        return Tarn::eOk;
    }
    const KoGePoint3d moved = grips[indices[0]] + offset;
    // A direction grip dropped on the base would leave no direction.
    if (moved.isEqualTo(base))
        return Tarn::eInvalidInput;
    // The direction runs from the base to the dragged grip. With a reach of 5 along x, dragging
    // grip 1 by (0,5,0) takes it from (5,0,0) to (5,5,0) and turns the direction to 45 degrees.
    direction = (moved - base).normal();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLinearCurve::snaps(std::int32_t mode, const KoGePoint3d& pick, const KoGePoint3d& last,
                                            const KoGeMatrix3d& view, KoGePoint3dArray& points) const
{
    KoGePoint3d found;
    // A snap that finds no room fails the request with the list as it came.
    const auto add = [&](const KoGePoint3d& point) {
        return points.append(point) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
    };
    switch (mode) {
    case KoDb::kOsModeEnd:
        if (!isRay())
            return Tarn::eInvalidInput;
        return add(base);
    case KoDb::kOsModeMid:
        if (isRay())
            return Tarn::eInvalidInput;
        return add(base);
    case KoDb::kOsModePerp:
        // The foot is taken on the unbounded carrier, so on a ray it may lie behind the base. A
        // zero direction adds no point and is still eOk.
        if (foot(last, true, found))
            return add(found);
        return Tarn::eOk;
    case KoDb::kOsModeNear: {
        // The third row of the view matrix serves as the line of sight for closestAlong, which
        // keeps to the ray's own extent here.
        const KoGeVector3d direction3(view.entry[2][0], view.entry[2][1], view.entry[2][2]);
        if (closestAlong(pick, direction3, false, found) != Tarn::eOk)
            return Tarn::eInvalidInput;
        return add(found);
    }
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDbImpLinearCurve::transform(const KoGeMatrix3d& transform)
{
    assertWriteEnabled(1, 1);
    base.transformBy(transform);
    const KoGeVector3d moved = KoGeVector3d(direction).transformBy(transform);
    // The direction stays a unit vector under scaling, so parameters remain distances. A transform
    // that flattens it to nothing leaves the old direction in place.
    if (!moved.isZeroLength())
        direction = moved.normal();
    // The identity changes no extended data, and a failure there does not undo the new geometry.
    if (!transform.isEqualTo(KoGeMatrix3d::kIdentity))
        (void)publicObject()->xDataTransformBy(transform);
    return Tarn::eOk;
}

// Works on temporaries, because transformBy changes its object in place and this curve must stay
// as it is.
Tarn::ErrorStatus KoDbImpLinearCurve::transformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    KoDbCurve* made = cloneAt(*this, KoGePoint3d(base).transformBy(transform),
                              KoGeVector3d(direction).transformBy(transform).normal());
    if (!made)
        return Tarn::eOutOfMemory;
    copy = made;
    return Tarn::eOk;
}

void KoDbImpLinearCurve::list() const
{
    double p[3] = {base.x, base.y, base.z};
    // A second point one unit along the curve. It is converted together with the base, so the
    // angles below are measured in the converted axes.
    double r[3] = {base.x + direction.x, base.y + direction.y, base.z + direction.z};
    double d[3] = {direction.x, direction.y, direction.z};
    cvwtu(p, p);
    cvwtu(r, r);
    cvwtuv(d, d);
    const bool ray = isRay();
    (void)aprintf(kodb::messageText(ray ? kodb::msg::listRayBase : kodb::msg::listXlineBase), u"", p[0], p[1], p[2]);
    (void)aprintf(kodb::messageText(ray ? kodb::msg::listRayDirection : kodb::msg::listXlineDirection), u"", d[0], d[1],
                  d[2]);
    (void)aprintf(kodb::messageText(ray ? kodb::msg::listRayAngle : kodb::msg::listXlineAngle), u"", angle2(p, r));
    // With converted points differing by (0.6,0,0.8), the rise is 0.8 over a planar distance of
    // 0.6, an angle of about 53.13 degrees. A level curve prints no such line.
    const double rise = r[2] - p[2];
    if (rise <= -kAlongNearZero || rise >= kAlongNearZero)
        (void)aprintf(kodb::messageText(ray ? kodb::msg::listRayRise : kodb::msg::listXlineRise), u"",
                      fixangle(tarn_atan2(rise, distan2(p, r))));
    (void)aprintf(u"\n");
}

Tarn::ErrorStatus KoDbImpLinearCurve::zsfOut(KoDbZsfFiler* filer) const
{
    const KoDb::FilerType type = filer->filerType();
    // These two filers get no geometry, since a point and a vector hold no object ids. For the
    // others the order, base then direction, must match zsfIn.
    if (type == KoDb::kIdXlateFiler || type == KoDb::kPurgeFiler)
        return filer->filerStatus();
    (void)filer->writePoint3d(base);
    return filer->writeVector3d(direction);
}

// The values are taken as filed, a zero direction too; the audit looks at them.
Tarn::ErrorStatus KoDbImpLinearCurve::zsfIn(KoDbZsfFiler* filer)
{
    if (filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    // Read into locals first, so that a failed read leaves both fields as they were.
    KoGePoint3d newBase;
    KoGeVector3d newDirection;
    (void)filer->readPoint3d(&newBase);
    const Tarn::ErrorStatus status = filer->readVector3d(&newDirection);
    // The status of the point's read is not looked at by itself; the filer's own status is checked
    // along with the vector's.
    if (status != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return status != Tarn::eOk ? status : filer->filerStatus();
    base = newBase;
    direction = newDirection;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpLinearCurve::ztxOut(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, isRay() ? u"KoDbRay" : u"KoDbXline");
    (void)filer->writePoint3d(kGroupBase, base);
    return filer->writeVector3d(kGroupDirection, direction, kDirectionPrecision);
}

Tarn::ErrorStatus KoDbImpLinearCurve::ztxIn(KoDbZtxFiler* filer)
{
    // Starting from the present values lets a group that does not occur keep its field. Other
    // groups are passed over, and the fields are set after the loop.
    KoGePoint3d newBase = base;
    KoGeVector3d newDirection = direction;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        if (item.restype == kGroupBase)
            newBase.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        else if (item.restype == kGroupDirection)
            newDirection.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    }
    // Unlike zsfIn, this refuses a zero direction, which could not be normalized below.
    if (newDirection.isZeroLength()) {
        filer->setError(Tarn::eInvalidResBuf, u"");
        return filer->filerStatus();
    }
    base = newBase;
    // A filed direction of (0,3,4) becomes (0,0.6,0.8).
    direction = newDirection.normal();
    return filer->filerStatus();
}

namespace kodb {

// The same layout as zsfOut, but written whatever the filer's type; readRayGeometry relies on that
// order.
Tarn::ErrorStatus writeRayGeometry(const KoDbCurve* ray, KoDbZsfFiler* filer)
{
    if (!KoDbRay::cast(ray) || !filer)
        return Tarn::eInvalidInput;
    const auto* imp = static_cast<const KoDbImpLinearCurve*>(ray->imp());
    (void)filer->writePoint3d(imp->base);
    return filer->writeVector3d(imp->direction);
}

Tarn::ErrorStatus readRayGeometry(KoDbCurve* ray, KoDbZsfFiler* filer)
{
    KoDbRay* target = KoDbRay::cast(ray);
    if (!target || !filer)
        return Tarn::eInvalidInput;
    // The ray is set through its public setters, and not before the direction has been read.
    KoGePoint3d base;
    KoGeVector3d direction;
    (void)filer->readPoint3d(&base);
    if (const Tarn::ErrorStatus status = filer->readVector3d(&direction); status != Tarn::eOk)
        return status;
    (void)target->setBasePoint(base);
    (void)target->setUnitDir(direction);
    return Tarn::eOk;
}

} // namespace kodb
