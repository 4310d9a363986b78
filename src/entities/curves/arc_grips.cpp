// The grips and stretch points of an arc: start, middle, end and center, and the three points of the arc raised by
// its thickness. Moving grips makes the arc through the three moved points; stretching an end keeps the bulge.

#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/intersections.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/arc_imp.h"

#include <cmath>
#include <numbers>

namespace {

// The center's place in the order getGripPoints appends, which is also its value after the modulo
// 4 in moveGripPointsAt.
constexpr std::int32_t kCenterGrip = 3;

KoGeMatrix3d worldToEntity(const KoGeVector3d& normal)
{
    KoGeMatrix3d matrix;
    kodbW2EMatrix(normal, matrix);
    return matrix;
}

} // namespace

// Grips 0 to 3 are start, middle, end and center; an arc with thickness adds 4, 5 and 6, the first
// three raised. moveGripPointsAt relies on this order, as taking an index modulo 4 maps each
// raised grip to the one below it. The two integer arrays are left untouched.
Tarn::ErrorStatus KoDbArc::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&, KoArray<std::int32_t>&) const
{
    const KoDbImpArc* a = arcImp();
    const KoGeCircArc3d arc = a->workingArc();
    const KoGePoint3d start = arc.startPoint();
    const KoGePoint3d middle = arc.evalPoint((a->startParam() + a->endParam()) / 2.0);
    const KoGePoint3d end = arc.endPoint();
    points.append(start);
    points.append(middle);
    points.append(end);
    points.append(a->worldCenter());
    const KoGeVector3d t = a->thicknessVector();
    if (!t.isZeroLength()) {
        points.append(start + t);
        points.append(middle + t);
        points.append(end + t);
    }
    return Tarn::eOk;
}

// Splits the offset at the normal. The part in the arc's plane moves only the picked grips, while
// the part along the normal lifts the whole arc, so the arc stays planar. With normal (0,0,1),
// offset (3,4,5) gives inPlane (3,4,0) and along (0,0,5).
Tarn::ErrorStatus KoDbArc::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
        return status;
    KoDbImpArc* a = arcImp();
    const KoGeVector3d normal = a->normalVector();
    const KoGeMatrix3d toEntity = worldToEntity(normal);
    const KoGeVector3d along = normal * normal.dotProduct(offset);
    const KoGeVector3d inPlane = offset - along;
    KoGePoint3d key[4] = {grips[0], grips[1], grips[2], grips[3]};
    bool centerMoved = false;
    for (int i = 0; i < indices.length(); ++i) {
        // Raised grip 5 gives 1, so it moves the same key point as the middle grip.
        const std::int32_t k = indices[i] % 4;
        if (k < 0)
            continue;
        key[k] += inPlane;
        centerMoved = centerMoved || k == kCenterGrip;
    }
    // After this the three points differ only in x and y, which lets the circle be solved in two
    // dimensions.
    for (KoGePoint3d& p : key)
        (p += along).transformBy(toEntity);
    const double p0[2] = {key[0].x, key[0].y};
    const double p1[2] = {key[1].x, key[1].y};
    const double p2[2] = {key[2].x, key[2].y};
    gcircle circle{};
    // Points that give no circle end the call here, before any field of the arc has been written.
    if (!gcs3p(p0, p1, p2, &circle))
        return Tarn::eInvalidInput;
    const double c[2] = {circle.x, circle.y};
    double a0 = angle2(c, p0);
    const double a1 = angle2(c, p1);
    // The ends are swapped below when the middle would fall outside the counter-clockwise sweep.
    // With a0 = 0, a1 = 3π/2 and a2 = π the arc must start at π and end at 0 to pass through a1.
    double a2 = angle2(c, p2);
    // The arc runs counter-clockwise from start through middle to end.
    if ((a2 > a0 && (a1 < a0 || a1 > a2)) || (a2 <= a0 && a0 > a1 && a1 > a2))
        std::swap(a0, a2);
    KoGePoint3d center(circle.x, circle.y, a->ecsCenter.z);
    // The circle is fitted through key[0] to key[2] only, so a moved center has to be applied
    // separately. Picked alone, the center grip therefore shifts the whole arc and keeps its
    // radius.
    if (centerMoved) {
        const KoGeVector3d shift = KoGeVector3d(inPlane).transformBy(toEntity);
        center.x += shift.x;
        center.y += shift.y;
    }
    // The fit ignored z, so the lift along the normal has to be added to the stored elevation
    // here.
    center += KoGeVector3d(along).transformBy(toEntity);
    // The stored center follows the plane-to-world system of the normal, which is the same system.
    a->ecsCenter = center;
    a->radius = circle.radius;
    a->startAngle = a0;
    a->endAngle = a2;
    return Tarn::eOk;
}

// Start and end come first, then their raised copies, so even indices belong to the start and odd
// ones to the end; moveStretchPointsAt depends on this.
Tarn::ErrorStatus KoDbArc::getStretchPoints(KoGePoint3dArray& points) const
{
    KoGePoint3dArray grips;
    KoArray<std::int32_t> modes;
    KoArray<std::int32_t> ids;
    if (const Tarn::ErrorStatus status = getGripPoints(grips, modes, ids); status != Tarn::eOk)
        return status;
    points.append(grips[0]);
    points.append(grips[2]);
    const KoGeVector3d t = arcImp()->thicknessVector();
    if (!t.isZeroLength()) {
        points.append(grips[0] + t);
        points.append(grips[2] + t);
    }
    return Tarn::eOk;
}

// One end moving keeps the arc's bulge, scaled down when the chord grows so that the arc keeps its height.
Tarn::ErrorStatus KoDbArc::moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.isEmpty())
        return Tarn::eInvalidInput;
    KoDbImpArc* a = arcImp();
    const bool raised = !a->thicknessVector().isZeroLength();
    bool moveStart = false;
    bool moveEnd = false;
    for (int i = 0; i < indices.length(); ++i) {
        // As unsigned, a negative index becomes a huge one, so the single upper bound rejects it
        // too. Indices 2 and 3 count only when the arc has thickness.
        std::uint32_t index = static_cast<std::uint32_t>(indices[i]);
        if (index >= 4 || (index >= 2 && !raised))
            continue;
        index %= 2;
        moveStart = moveStart || index == 0;
        moveEnd = moveEnd || index == 1;
    }
    const KoGeVector3d o = KoGeVector3d(offset).transformBy(worldToEntity(a->normalVector()));
    if (!moveStart && !moveEnd)
        return Tarn::eOk;
    // Both ends moving is a plain translation, so radius and angles stay as they are.
    if (moveStart && moveEnd) {
        a->ecsCenter += o;
        return Tarn::eOk;
    }
    double sweep = a->endAngle - a->startAngle;
    if (std::fabs(sweep) < 1e-15)
        return Tarn::eDegenerateGeometry;
    // An end angle below the start means the arc passes through zero: from 3π/2 to π/2 the
    // difference is -π and the sweep becomes π, whose bulge is 1.
    if (sweep < 0.0)
        sweep += 2.0 * std::numbers::pi;
    double bulge = std::tan(sweep / 4.0);
    const double cx = a->ecsCenter.x;
    const double cy = a->ecsCenter.y;
    double p0[2] = {cx + a->radius * std::cos(a->startAngle), cy + a->radius * std::sin(a->startAngle)};
    double p1[2] = {cx + a->radius * std::cos(a->endAngle), cy + a->radius * std::sin(a->endAngle)};
    const double chordBefore = distan2(p0, p1);
    double* moving = moveStart ? p0 : p1;
    moving[0] += o.x;
    moving[1] += o.y;
    const double chordAfter = distan2(p0, p1);
    // Half the chord times the bulge is the arc's height, so scaling by the inverse chord ratio
    // keeps it: chord 2 with bulge 1 stretched to 4 gives bulge 0.5, height 1 both times. A chord
    // shrunk to almost nothing leaves the bulge unscaled, which avoids an enormous or infinite
    // ratio.
    if (chordAfter * 1e8 > chordBefore && chordAfter > 0.0)
        bulge *= chordBefore / chordAfter;
    // The center lies off the chord's midpoint by k times half the chord. For ends (0,0) and (4,0)
    // and bulge 0.5, k is 0.75, the center is (2, 1.5) and the radius 2.5.
    const double k = (1.0 / bulge - bulge) / 2.0;
    const double centerX = (p0[0] + p1[0] - (p1[1] - p0[1]) * k) / 2.0;
    const double centerY = ((p1[0] - p0[0]) * k + p0[1] + p1[1]) / 2.0;
    a->ecsCenter.set(centerX, centerY, a->ecsCenter.z + o.z);
    a->radius = std::hypot(p0[0] - centerX, p0[1] - centerY);
    a->startAngle = fixangle(tarn_atan2(p0[1] - centerY, p0[0] - centerX));
    a->endAngle = fixangle(tarn_atan2(p1[1] - centerY, p1[0] - centerX));
    // A negative bulge runs clockwise from p0 to p1, while the stored angles run
    // counter-clockwise.
    if (bulge < 0.0)
        std::swap(a->startAngle, a->endAngle);
    return Tarn::eOk;
}
