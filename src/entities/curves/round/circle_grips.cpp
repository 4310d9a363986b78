// The grips, stretch points and object snaps of a circle: the center, then the quadrants along the axes of its
// coordinate system, and with a thickness the same points raised by it.

#include <kodb/database/core/database.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/round/circle_imp.h"
#include "foundation/basics/whole_append.h"

#include <cmath>
#include <numbers>

namespace {

// One level is the center at 0, then the quadrants at +X, -X, +Y and -Y as 1 to 4. The raised
// level repeats them as 5 to 9, so index 7 modulo 5 is 2, the -X quadrant again.
constexpr std::int32_t kGripsPerLevel = 5;

KoGeMatrix3d worldToEntity(const KoGeVector3d& normal)
{
    KoGeMatrix3d toWorld;
    kodbE2WMatrix(normal, toWorld);
    return toWorld.inverse();
}

} // namespace

namespace kodb {

// A line from the point square to the circle runs through the center and meets the circle twice:
// at the nearest point and at the one opposite. For radius 2 about the origin and a point at (5,
// 0) these are (2, 0) and (-2, 0).
bool appendPerpendicularPoints(const KoGeCircArc3d& circle, const KoGePoint3d& from, KoGePoint3dArray& points)
{
    const KoGePoint3d near = circle.closestPointTo(from);
    WholeAppend added(points);
    return added.addAll({near, circle.center() - (near - circle.center())});
}

// Finds where lines from the point touch the circle, working in the circle's plane and converting
// the results to world. No tangent is a valid answer and gives true; false means only that the
// list could not grow.
bool appendTangentPoints(const KoGePoint3d& ecsCenter, double radius, const KoGeVector3d& normal,
                         const KoGePoint3d& from, KoGePoint3dArray& points)
{
    KoGePoint3d local = KoGePoint3d(from).transformBy(worldToEntity(normal));
    // Giving the point the circle's elevation drops it onto the plane along the normal, so a point
    // above the circle is treated like the one below it.
    local.z = ecsCenter.z;
    const double center[2] = {ecsCenter.x, ecsCenter.y};
    const double last[2] = {local.x, local.y};
    const double d = distan2(last, center);
    // From inside the circle there is no tangent. The test for zero distance also catches a circle
    // of radius 0 seen from its own center, where the division below would be 0 by 0.
    if (radius > d || d == 0.0)
        return true;
    // Center, touching point and outside point form a right triangle, so the cosine of the angle
    // at the center is radius over distance. With radius 3 about the origin and a point at (5, 0)
    // it is 0.6, and the touching points are (1.8, 2.4) and (1.8, -2.4).
    const double alpha = std::acos(radius / d);
    const double theta = angle2(center, last);
    KoGeMatrix3d toWorld;
    kodbE2WMatrix(normal, toWorld);
    WholeAppend added(points);
    for (double angle : {theta + alpha, theta - alpha}) {
        KoGePoint3d p(ecsCenter.x + radius * std::cos(angle), ecsCenter.y + radius * std::sin(angle), ecsCenter.z);
        if (!added.add(p.transformBy(toWorld)))
            return false;
    }
    return true;
}

} // namespace kodb

Tarn::ErrorStatus KoDbCircle::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                            KoArray<std::int32_t>&) const
{
    const KoDbImpCircle* c = circleImp();
    // The list may already hold points from the caller, so the raised copies further down start
    // from this position and not from 0.
    const int first = points.length();
    kodb::WholeAppend grips(points);
    const KoGePoint3d center = c->worldCenter();
    grips.add(center);
    // With radius 0 the quadrants would all fall on the center, so only the center is listed. The
    // level is then one point long and the index scheme of five no longer holds.
    if (c->radius != 0.0) {
        KoGeMatrix3d toWorld;
        kodbE2WMatrix(c->normalVector(), toWorld);
        const KoGeVector3d a = KoGeVector3d(KoGeVector3d::kXAxis).transformBy(toWorld) * c->radius;
        const KoGeVector3d b = KoGeVector3d(KoGeVector3d::kYAxis).transformBy(toWorld) * c->radius;
        grips.addAll({center + a, center - a, center + b, center - b});
    }
    if (c->slots().has(KoDbImpEntity::kSlotThickness) && grips.whole()) {
        const KoGeVector3d t = c->thicknessVector();
        // The end is fixed before the loop, because the loop appends to the list it reads.
        const int last = points.length();
        for (int i = first; i < last; ++i)
            if (!grips.add(points[i] + t))
                break;
    }
    return grips.status();
}

// The center grips move the circle; a quadrant grip sets the radius to its distance from the center, and the
// part of the offset along the normal moves the circle out of its plane.
Tarn::ErrorStatus KoDbCircle::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
        return status;
    KoDbImpCircle* c = circleImp();
    const KoGeVector3d normal = c->normalVector();
    const KoGeMatrix3d toEntity = worldToEntity(normal);
    KoGeVector3d o = KoGeVector3d(offset).transformBy(toEntity);
    // This is the part of the offset along the normal, expressed in the plane's coordinates so
    // that it can be added to ecsCenter.
    const KoGeVector3d along = (normal * normal.dotProduct(offset)).transformBy(toEntity);
    for (int i = 0; i < indices.length(); ++i) {
        // Base and raised grips act alike: the remainder picks the same point on either level, and
        // only base grips are looked up in the list.
        const std::int32_t k = indices[i] % kGripsPerLevel;
        if (k < 0)
            continue;
        if (k == 0) {
            c->ecsCenter += o;
            continue;
        }
        // A circle of radius 0 has no quadrant grips.
        if (c->radius == 0.0)
            continue;
        // The radius must come from movement within the plane only; the part along the normal is
        // applied to the center through along. For radius 2 about the origin, the +X grip moved by
        // (1, 0, 3) gives radius 3 and a center at z 3.
        o.z = 0.0;
        const KoGePoint3d p = KoGePoint3d(grips[k]).transformBy(toEntity) + o;
        c->radius = p.distanceTo(c->ecsCenter);
        c->ecsCenter += along;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getStretchPoints(KoGePoint3dArray& points) const
{
    const KoDbImpCircle* c = circleImp();
    const KoGePoint3d center = c->worldCenter();
    kodb::WholeAppend stretched(points);
    stretched.add(center);
    const KoGeVector3d t = c->thicknessVector();
    if (!t.isZeroLength())
        stretched.add(center + t);
    return stretched.status();
}

Tarn::ErrorStatus KoDbCircle::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpCircle* c = circleImp();
    // Index 1 is the raised center and exists only with a thickness, the condition under which
    // getStretchPoints lists it.
    const bool raised = !c->thicknessVector().isZeroLength();
    bool moves = false;
    // The circle moves as a whole, so it is enough that one of its points is selected. With both
    // centers selected the offset must still be added once, not twice.
    for (int i = 0; i < indices.length(); ++i)
        moves = moves || indices[i] == 0 || (indices[i] == 1 && raised);
    if (!moves)
        return Tarn::eOk;
    const KoGeVector3d normal = c->normalVector();
    // The offset comes in world coordinates and ecsCenter is in the plane's; for a normal along +Z
    // these agree and the transform is saved.
    c->ecsCenter +=
        normal.isEqualTo(KoGeVector3d::kZAxis) ? offset : KoGeVector3d(offset).transformBy(worldToEntity(normal));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCircle::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d& pickPoint,
                                             const KoGePoint3d& lastPoint, const KoGeMatrix3d& viewTransform,
                                             KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    const KoDbImpCircle* c = circleImp();
    const bool raised = c->slots().has(KoDbImpEntity::kSlotThickness);
    const KoGeVector3d t = c->thicknessVector();
    // A snap that finds no room fails the request with the list as it came.
    KoGePoint3dArray found;
    bool whole = true;
    switch (osnapMode) {
    case KoDb::kOsModeCen: whole = found.append(c->worldCenter()) >= 0; break;
    case KoDb::kOsModeQuad: {
        // The raised quadrants come from the grip list, after the raised center.
        if (c->radius == 0.0)
            return Tarn::eOk;
        KoGePoint3dArray grips;
        KoArray<std::int32_t> modes;
        KoArray<std::int32_t> ids;
        if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
            return status;
        kodb::WholeAppend snaps(snapPoints);
        // Index 0 is the center and index 5 the raised center, which are no quadrants, so both are
        // passed over.
        for (int i = 1; i < grips.length(); ++i)
            if ((i <= 4 || i >= 6) && !snaps.add(grips[i]))
                break;
        return snaps.status();
    }
    case KoDb::kOsModePerp: whole = kodb::appendPerpendicularPoints(c->workingCircle(), lastPoint, found); break;
    case KoDb::kOsModeTan:
        whole = kodb::appendTangentPoints(c->ecsCenter, c->radius, c->normalVector(), lastPoint, found);
        break;
    case KoDb::kOsModeNear: {
        // The third row of the view transform is the axis of view in world coordinates, so the
        // nearest point is judged as it looks on the screen. If none is found the request still
        // succeeds, without a point.
        const KoGeVector3d view(viewTransform.entry[2][0], viewTransform.entry[2][1], viewTransform.entry[2][2]);
        KoGePoint3d nearest;
        if (getClosestPointTo(pickPoint, view, nearest, false) == Tarn::eOk)
            whole = found.append(nearest) >= 0;
        break;
    }
    default: return Tarn::eOk;
    }
    if (!whole)
        return Tarn::eOutOfMemory;
    kodb::WholeAppend snaps(snapPoints);
    // With a thickness each point is followed directly by its raised copy.
    for (int i = 0; i < found.length(); ++i)
        if (!snaps.add(found[i]) || (raised && !snaps.add(found[i] + t)))
            break;
    return snaps.status();
}

namespace {

constexpr std::uint32_t kGripFlag = 128;
constexpr std::int32_t kCenterGrip = 4;
constexpr std::int32_t kStatusGripsDone = 1;
constexpr std::int32_t kStatusDimensionsDone = 2;
/// The host asks for the dimensions of the grips as it drags them.
constexpr std::int32_t kDynamicDimensions = 4;
/// A grip that shows dimensions.
constexpr std::uint32_t kGripDimensionsFlag = 2;

// The circle owns the data in gripAppDataList and the grip gets only a plain pointer, valid until
// that list is cleared. Growing the list does not invalidate it, since the list holds pointers to
// the data.
KoGripCircleAppData* newAppData(const KoDbImpCircle& c, std::int32_t index)
{
    auto data = std::make_unique<KoGripCircleAppData>(index);
    KoGripCircleAppData* kept = data.get();
    c.gripAppDataList.push_back(std::move(data));
    return kept;
}

KoGeVector3d userNormal(const KoDbDatabase* database)
{
    if (!database)
        return KoGeVector3d::kZAxis;
    // Model space and paper space each have a user coordinate system of their own, and tilemode
    // tells which one is current.
    if (database->tilemode())
        return database->ucsxdir().crossProduct(database->ucsydir());
    return database->pucsxdir().crossProduct(database->pucsydir());
}

} // namespace

namespace kodb {

// Gives two perpendicular vectors of length radius in the circle's plane. Placing and moving the
// grips both rely on it, so an index means the same quadrant in each, provided the user coordinate
// system has not changed in between.
void ucsAlignedPlaneAxes(const KoDbDatabase* database, const KoGeVector3d& normal, double radius, KoGeVector3d& a,
                         KoGeVector3d& b)
{
    const KoGeVector3d user = userNormal(database);
    if (!user.isZeroLength() && !user.isParallelTo(normal)) {
        // The cross product lies both in the circle's plane and in the user's XY plane, so the
        // first pair of grips sits level for the user. For normal +X and user normal +Z, a points
        // along -Y and b, a quarter turn on, along -Z.
        a = normal.crossProduct(user).normal() * radius;
        b = KoGeVector3d(a).rotateBy(std::numbers::pi / 2.0, normal);
        return;
    }
    // Parallel planes give no line of intersection to align with, so the entity's own axes serve,
    // as they do in the older grip list.
    KoGeMatrix3d toWorld;
    kodbE2WMatrix(normal, toWorld);
    a = KoGeVector3d(KoGeVector3d::kXAxis).transformBy(toWorld) * radius;
    b = KoGeVector3d(KoGeVector3d::kYAxis).transformBy(toWorld) * radius;
}

} // namespace kodb

Tarn::ErrorStatus KoDbCircle::getGripPoints(KoArray<KoDbGripData*>& grips, double, std::int32_t, const KoGeVector3d&,
                                            std::int32_t flags) const
{
    const KoDbImpCircle* c = circleImp();
    const int first = grips.length();
    kodb::WholeHandout handed(grips);
    // Grips from an earlier call lose their application data here, so their pointers must not be
    // used after new grips have been asked for.
    c->gripAppDataList.clear();
    const KoGePoint3d center = c->worldCenter();
    const bool raised = c->slots().has(KoDbImpEntity::kSlotThickness);
    const KoGeVector3d t = c->thicknessVector();
    const bool dimensions = (flags & kDynamicDimensions) != 0;
    // In dynamic-dimension mode a quadrant grip shows the radius.
    const auto withDimensions = [&](KoDbGripData& grip, std::int32_t index) {
        if (!dimensions || index == kCenterGrip)
            return;
        grip.setFlags(grip.flags() | kGripDimensionsFlag);
        grip.setHoverDimensionFunc(kodb::circleHoverGripDimensions);
        grip.setHotGripDimensionFunc(kodb::circleHotGripDimensions);
    };
    auto add = [&](const KoGePoint3d& point, std::int32_t index) {
        auto* grip = new KoDbGripData(point, newAppData(*c, index));
        grip->setFlags(kGripFlag);
        withDimensions(*grip, index);
        return handed.add(grip);
    };
    // The numbering differs from the plain point list: here the quadrants are 0 to 3 and the
    // center is 4.
    add(center, kCenterGrip);
    if (c->radius == 0.0) {
        if (raised)
            add(center + t, kCenterGrip);
        return handed.status();
    }
    KoGeVector3d a;
    KoGeVector3d b;
    kodb::ucsAlignedPlaneAxes(database(), c->normalVector(), c->radius, a, b);
    // A grip that finds no room fails the request with the list as it came.
    if (!add(center + a, 0) || !add(center - a, 1) || !add(center + b, 2) || !add(center - b, 3))
        return handed.status();
    if (raised) {
        const int last = grips.length();
        // Each raised grip takes over the index of the grip below it but has data of its own, so
        // dragging either one has the same effect on the circle.
        for (int i = first; i < last; ++i) {
            const auto* source = static_cast<const KoGripAppData*>(grips[i]->appData());
            auto* grip = new KoDbGripData(grips[i]->gripPoint() + t, newAppData(*c, source->index()));
            if (const KoGePoint3d* second = grips[i]->alternateBasePoint()) {
                const KoGePoint3d moved = *second + t;
                grip->setAlternateBasePoint(&moved);
            }
            grip->setFlags(kGripFlag);
            withDimensions(*grip, source->index());
            if (!handed.add(grip))
                return handed.status();
        }
    }
    return handed.status();
}

Tarn::ErrorStatus KoDbCircle::moveGripPointsAt(const KoArray<void*>& appData, const KoGeVector3d& offset, std::int32_t)
{
    assertWriteEnabled();
    if (appData.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpCircle* c = circleImp();
    const KoGeVector3d normal = c->normalVector();
    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(normal);
    const KoGeVector3d along = (normal * normal.dotProduct(offset)).transformBy(toPlane);
    const KoGeVector3d o = KoGeVector3d(offset).transformBy(toPlane);
    // Every grip in this call records the radius from before the call, even if an earlier one has
    // already changed it.
    const double radiusBefore = c->radius;
    for (int i = 0; i < appData.length(); ++i) {
        auto* data = static_cast<KoGripCircleAppData*>(appData[i]);
        if (!data)
            continue;
        const std::int32_t k = data->index() % 5;
        if (k >= 0 && k <= 3) {
            const KoGePoint3d center = c->worldCenter();
            KoGeVector3d a;
            KoGeVector3d b;
            kodb::ucsAlignedPlaneAxes(database(), normal, c->radius, a, b);
            // The order has to match the one in which getGripPoints adds the quadrants, because
            // the stored index selects from it.
            const KoGeVector3d axes[4] = {a, -a, b, -b};
            const KoGePoint3d moved = center + axes[k] + offset;
            data->offset = moved - center;
            data->previousRadius = radiusBefore;
            const double d = moved.distanceTo(center);
            // A grip dropped on the center would leave no circle, so radius and center then stay
            // as they are. For radius 2, an offset of 1 outward along the grip's axis gives 3, and
            // one of 2 inward gives 0 and is passed over.
            if (d >= 1e-12) {
                c->radius = d;
                c->ecsCenter += along;
            }
        } else if (k == kCenterGrip) {
            c->ecsCenter += o;
        }
        // With several grips on the move the dimensions are hidden; only a grip dragged alone has
        // them updated.
        if (data->dimensionData() && !data->dimensionData()->isEmpty()) {
            if (appData.length() > 1)
                kodbHideGripDimensions(*data);
            else
                c->updateGripDimensions(appData);
        }
    }
    return Tarn::eOk;
}

void KoDbCircle::gripStatus(std::int32_t status)
{
    if (status == kStatusGripsDone) {
        // Once the host is done with the grips their data is destroyed, which ends the pointers
        // held by the grips handed out.
        circleImp()->gripAppDataList.clear();
    } else if (status == kStatusDimensionsDone) {
        // The host deletes the dimension data it was handed; the grips let go of them.
        for (const auto& data : circleImp()->gripAppDataList)
            if (data->dimensionData())
                data->dimensionData()->removeAll();
    }
}
