/*
 * Gives circles, arcs and ellipses one common elliptical definition, and moves the bare geometry
 * of circles, arcs and points to and from a filer. The records hold no tag or count, so a reader
 * must take the same fields in the same order as its writer; an arc's record is a circle's with
 * two angles after it. Readers gather the whole record in locals and check the filer before they
 * touch the entity. In the same way getEntityEllipseData fills a local copy and assigns it to the
 * caller's data only on success.
 */
#include "entities/curves/round/round_geometry.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/planar/point.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/round/arc_imp.h"

#include <cmath>
#include <numbers>

namespace kodb {
namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// Raised by whole turns until it lies past the start: at once, so that a far end cannot stall.
double pastStart(double start, double end)
{
    // An end already past the start is kept as it is, even more than a turn ahead.
    if (end > start)
        return end;
    // With start 3π/2 and end π/2 the gap is half a turn, so floor gives 0 and one turn is added:
    // 5π/2. Equal values have a gap of 0 and also gain one turn.
    double raised = end + (std::floor((start - end) / kTurn) + 1.0) * kTurn;
    // Rounding can leave the sum on the start itself; one more turn keeps the result strictly
    // greater.
    if (!(raised > start))
        raised += kTurn;
    return raised;
}

} // namespace

Tarn::ErrorStatus getEntityEllipseData(const KoDbEntity* entity, EllipseData& data)
{
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    const KoDbArc* arc = circle ? nullptr : KoDbArc::cast(entity);
    // The ellipse is tried only when both other casts failed, so at most one of the three pointers
    // is set.
    if (const KoDbEllipse* ellipse = circle || arc ? nullptr : KoDbEllipse::cast(entity)) {
        EllipseData found;
        if (ellipse->getParameters(found.center, found.normal, found.majorAxis, found.radiusRatio, found.startParam,
                                   found.endParam) != Tarn::eOk)
            return Tarn::eInvalidInput;
        found.startAngle = ellipse->angleAtParam(found.startParam);
        // Angles and parameters are raised separately, since away from the axes they differ on an
        // ellipse whose ratio is not 1.
        found.endAngle = pastStart(found.startAngle, ellipse->angleAtParam(found.endParam));
        found.endParam = pastStart(found.startParam, found.endParam);
        data = found;
        return Tarn::eOk;
    }
    if (!circle && !arc)
        return Tarn::eInvalidInput;
    EllipseData found;
    found.center = circle ? circle->center() : arc->center();
    found.normal = circle ? circle->normal() : arc->normal();
    const double radius = circle ? circle->radius() : arc->radius();
    found.startAngle = circle ? 0.0 : arc->startAngle();
    found.endAngle = circle ? kTurn : arc->endAngle();
    // Must come before pastStart, whose count of turns has no meaning for an infinite or NaN
    // angle.
    if (!std::isfinite(found.startAngle) || !std::isfinite(found.endAngle))
        return Tarn::eInvalidInput;
    // At ratio 1 the parameter equals the angle, so the same numbers serve for both.
    found.startParam = found.startAngle;
    found.endParam = found.endAngle;
    KoGeMatrix3d toWorld;
    kodbE2WMatrix(found.normal, toWorld);
    // The axis is laid along X in the normal's own system and then turned into the world: radius 5
    // with normal +Z gives (5, 0, 0).
    found.majorAxis = KoGeVector3d(radius, 0.0, 0.0).transformBy(toWorld);
    found.endParam = pastStart(found.startParam, found.endParam);
    found.endAngle = pastStart(found.startAngle, found.endAngle);
    data = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus writeCircleGeometry(const KoDbEntity* entity, KoDbZsfFiler* filer)
{
    const KoDbCircle* circle = KoDbCircle::cast(entity);
    const KoDbArc* arc = KoDbArc::cast(entity);
    // An arc is accepted as well as a circle, because writeArcGeometry uses this function for the
    // front part of its record.
    if ((!circle && !arc) || !filer)
        return Tarn::eInvalidInput;
    (void)filer->writePoint3d(circle ? circle->center() : arc->center());
    (void)filer->writeDouble(circle ? circle->radius() : arc->radius());
    return filer->writeVector3d(circle ? circle->normal() : arc->normal());
}

Tarn::ErrorStatus writeArcGeometry(const KoDbEntity* entity, KoDbZsfFiler* filer)
{
    const KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc || !filer)
        return Tarn::eInvalidInput;
    (void)writeCircleGeometry(arc, filer);
    (void)filer->writeDouble(arc->startAngle());
    return filer->writeDouble(arc->endAngle());
}

Tarn::ErrorStatus writePointGeometry(const KoDbEntity* entity, KoDbZsfFiler* filer)
{
    const KoDbPoint* point = KoDbPoint::cast(entity);
    if (!point || !filer)
        return Tarn::eInvalidInput;
    (void)filer->writePoint3d(point->position());
    (void)filer->writeDouble(point->thickness());
    (void)filer->writeVector3d(point->normal());
    return filer->writeDouble(point->ecsRotation());
}

Tarn::ErrorStatus readArcGeometry(KoDbEntity* entity, KoDbZsfFiler* filer)
{
    KoDbArc* arc = KoDbArc::cast(entity);
    if (!arc || !filer)
        return Tarn::eInvalidInput;
    KoGePoint3d center;
    double radius = 0.0;
    KoGeVector3d normal;
    double start = 0.0;
    double end = 0.0;
    (void)filer->readPoint3d(&center);
    (void)filer->readDouble(&radius);
    (void)filer->readVector3d(&normal);
    (void)filer->readDouble(&start);
    const Tarn::ErrorStatus status = filer->readDouble(&end);
    // The results of the earlier reads are dropped, so the filer's own status is asked as well
    // before the values are used.
    if (status != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return status != Tarn::eOk ? status : filer->filerStatus();
    arc->assertWriteEnabled();
    auto* imp = static_cast<KoDbImpArc*>(arc->imp());
    // Normalised first because storeSimpleNormal compares with +Z before it scales: (0, 0, 2)
    // becomes (0, 0, 1) here and is then kept as the plain +Z state.
    kodb::storeSimpleNormal(*imp, normal.normal());
    imp->setWorldCenter(center);
    imp->storeRadius(radius);
    (void)arc->setStartAngle(start);
    (void)arc->setEndAngle(end);
    return Tarn::eOk;
}

Tarn::ErrorStatus readCircleGeometry(KoDbEntity* entity, KoDbZsfFiler* filer)
{
    KoDbCircle* circle = KoDbCircle::cast(entity);
    if (!circle || !filer)
        return Tarn::eInvalidInput;
    KoGePoint3d center;
    double radius = 0.0;
    KoGeVector3d normal;
    (void)filer->readPoint3d(&center);
    (void)filer->readDouble(&radius);
    const Tarn::ErrorStatus status = filer->readVector3d(&normal);
    if (status != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return status != Tarn::eOk ? status : filer->filerStatus();
    // The public setters can refuse a value. The first refusal ends the read, and what the setters
    // before it stored stays in the circle.
    if (const Tarn::ErrorStatus set = circle->setNormal(normal); set != Tarn::eOk)
        return set;
    if (const Tarn::ErrorStatus set = circle->setCenter(center); set != Tarn::eOk)
        return set;
    return circle->setRadius(radius);
}

Tarn::ErrorStatus readPointFields(KoDbPoint* point, KoDbZsfFiler* filer)
{
    if (!point || !filer)
        return Tarn::eInvalidInput;
    KoGePoint3d position;
    double thickness = 0.0;
    KoGeVector3d normal;
    double rotation = 0.0;
    (void)filer->readPoint3d(&position);
    (void)filer->readDouble(&thickness);
    (void)filer->readVector3d(&normal);
    const Tarn::ErrorStatus status = filer->readDouble(&rotation);
    if (status != Tarn::eOk || filer->filerStatus() != Tarn::eOk)
        return status != Tarn::eOk ? status : filer->filerStatus();
    // The braced list is evaluated in full, left to right, before the loop starts, so all four
    // setters run even if one refuses; the loop then returns the first failure.
    for (const Tarn::ErrorStatus set : {point->setNormal(normal), point->setPosition(position),
                                        point->setThickness(thickness), point->setEcsRotation(rotation)})
        if (set != Tarn::eOk)
            return set;
    return Tarn::eOk;
}

} // namespace kodb
