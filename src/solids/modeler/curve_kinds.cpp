// Circles, arcs and ellipses among the curves of the modeler bridge, in the geometry library or in the modeler.

#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/tolerance.h>

#include "entities/curves/curve/curve_primitives.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/curve_kinds.h"

#include <cmath>

namespace kodb {
namespace {

// A circle counts as closed by points within 1e-7 and directions one unit in the last place below 1e-10.
const KoGeTol kClosedCircleTolerance(1e-7, 9.999999999999999e-11);
constexpr double kCoarsePointTolerance = 0.005;

// An ENTITY pointer in this file is either a geometry library curve or a modeler entity, and only
// the caller's modeler flag tells which. This cast is valid only when the flag is false.
const KoGeCurve3d* geOf(const ENTITY* curve)
{
    return reinterpret_cast<const KoGeCurve3d*>(curve);
}

// The modeler calls take a pointer to non-const, so constness is dropped just to pass the curve
// on.
ENTITY* modelerOf(const ENTITY* curve)
{
    return const_cast<ENTITY*>(curve);
}

const KoGeCircArc3d* circularArcOf(const ENTITY* curve)
{
    // The type is checked before the downcast, so other curves give null. The curve itself must
    // not be null, which the callers test first.
    return geOf(curve)->type() == KoGe::kCircArc3d ? static_cast<const KoGeCircArc3d*>(geOf(curve)) : nullptr;
}

// The X axis that the arbitrary-axis rule gives a normal.
KoGeVector3d entityXAxis(const KoGeVector3d& normal)
{
    const double n[3] = {normal.x, normal.y, normal.z};
    // The result of arbaxis is not checked; world X is the starting value. By the rule, normal (0,
    // 0, 1) gives (1, 0, 0) and normal (1, 0, 0) gives (0, 1, 0).
    double x[3] = {1.0, 0.0, 0.0};
    (void)arbaxis(x, n);
    return {x[0], x[1], x[2]};
}

} // namespace

std::int32_t curveIsCircle(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return 0;
    if (modeler)
        return modelerIsCircleCurve(modelerOf(curve));
    const KoGeCircArc3d* arc = circularArcOf(curve);
    // An open circular arc gives 0 here, though curveIsArc accepts it.
    return arc && arc->isClosed(kClosedCircleTolerance) ? 1 : 0;
}

std::int32_t curveIsArc(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return 0;
    if (modeler)
        return modelerIsArcCurve(modelerOf(curve));
    // Closure is not tested, so a full circle from the geometry library is an arc as well. Code
    // that must tell them apart has to ask curveIsCircle first.
    return circularArcOf(curve) ? 1 : 0;
}

std::int32_t curveIsEllipse(const ENTITY* curve, bool modeler)
{
    if (!curve)
        return 0;
    if (modeler)
        return modelerIsEllipseCurve(modelerOf(curve));
    return geOf(curve)->type() == KoGe::kEllipArc3d ? 1 : 0;
}

Tarn::ErrorStatus getCircleData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                double& radius)
{
    if (modeler)
        return curve ? modelerGetCircleData(modelerOf(curve), center, normal, radius) : Tarn::eGeneralModelingFailure;
    // This also covers a null curve and guarantees that circularArcOf below returns an arc. The
    // outputs are untouched when it fails.
    if (!curveIsCircle(curve, false))
        return Tarn::eGeneralModelingFailure;
    const KoGeCircArc3d* arc = circularArcOf(curve);
    center = arc->center();
    normal = arc->normal();
    radius = arc->radius();
    return Tarn::eOk;
}

Tarn::ErrorStatus getArcData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                             double& radius, double& startAngle, double& endAngle)
{
    if (modeler)
        return curve ? modelerGetArcData(modelerOf(curve), center, normal, radius, startAngle, endAngle)
                     : Tarn::eGeneralModelingFailure;
    if (!curveIsArc(curve, false))
        return Tarn::eGeneralModelingFailure;
    const KoGeCircArc3d* arc = circularArcOf(curve);
    center = arc->center();
    normal = arc->normal();
    radius = arc->radius();
    // The geometry library measures from the arc's reference vector; the entities from the normal's X axis.
    const double offset = angleAboutAxis(arc->normal(), entityXAxis(arc->normal()), arc->refVec());
    startAngle = kodb::normalizedAngle(offset + arc->startAng());
    // The end is the start plus the sweep and is not normalised by itself. For a full circle it
    // must stay 2 pi above the start; normalising it would bring both to the same angle and lose
    // the sweep.
    endAngle = startAngle + (arc->endAng() - arc->startAng());
    return Tarn::eOk;
}

Tarn::ErrorStatus getEllipseData(bool modeler, const ENTITY* curve, KoGePoint3d& center, KoGeVector3d& normal,
                                 KoGeVector3d& majorAxis, double& ratio, double& startAngle, double& endAngle)
{
    if (modeler)
        return curve ? modelerGetEllipseData(modelerOf(curve), center, normal, majorAxis, ratio, startAngle, endAngle)
                     : Tarn::eGeneralModelingFailure;
    if (!curveIsEllipse(curve, false))
        return Tarn::eGeneralModelingFailure;
    const auto* ellipse = static_cast<const KoGeEllipArc3d*>(geOf(curve));
    // Tested before any output is written, because the ratio below divides by this radius.
    if (ellipse->majorRadius() == 0.0)
        return Tarn::eGeneralModelingFailure;
    center = ellipse->center();
    normal = ellipse->normal();
    // The axis carries the major radius as its length: radii 4 and 2 give a vector of length 4 and
    // a ratio of 0.5. The angles that follow are passed on unchanged, without the shift that arcs
    // get.
    majorAxis = ellipse->majorAxis().normal() * ellipse->majorRadius();
    ratio = ellipse->minorRadius() / ellipse->majorRadius();
    startAngle = ellipse->startAng();
    endAngle = ellipse->endAng();
    return Tarn::eOk;
}

Tarn::ErrorStatus modelerTransformBody(ENTITY* body, const KoGeMatrix3d& transform, bool modeler)
{
    // The error for a null body depends on the flag, so callers see a different status for each
    // kind of curve.
    if (!body)
        return modeler ? Tarn::eGeneralModelingFailure : Tarn::eInvalidInput;
    // Two arguments select the modeler's own overload, so this does not call itself.
    if (modeler)
        return modelerTransformBody(reinterpret_cast<BODY*>(body), transform);
    return reinterpret_cast<KoGeCurve3d*>(body)->transformBy(transform);
}

bool pointsEqualCoarse(const KoGePoint3d& first, const KoGePoint3d& second)
{
    // Each coordinate is compared separately, so points 0.004 apart on all three axes are equal
    // although their distance is about 0.0069. Equality does not carry over: 0 matches 0.004 and
    // 0.004 matches 0.008, but 0 does not match 0.008.
    return std::abs(first.x - second.x) < kCoarsePointTolerance &&
           std::abs(first.y - second.y) < kCoarsePointTolerance && std::abs(first.z - second.z) < kCoarsePointTolerance;
}

bool getRadius(const KoDbPointRef* reference, double& radius)
{
    if (!reference)
        return false;
    KoArray<KoDbFullSubentPath> paths;
    // Only the first path is used below, so an empty list has to be refused here.
    if (reference->getEntities(paths, false) != Tarn::eOk || paths.isEmpty())
        return false;
    bool isNew = false;
    bool reversed = false;
    bool isArc = false;
    KoDbEntity* entity = KoDbPointRef::subentPtr(paths[0], isNew, reversed, isArc);
    if (!entity)
        return false;
    // An entity that is neither a circle nor an arc clears this instead of returning, because the
    // entity still has to be released below. radius then keeps the caller's value.
    bool found = true;
    if (const KoDbCircle* circle = KoDbCircle::cast(entity))
        radius = circle->radius();
    else if (const KoDbArc* arc = KoDbArc::cast(entity))
        radius = arc->radius();
    else
        found = false;
    // isNew decides how the entity is released: one made for this call is deleted, any other is
    // closed. The radius has been read by now, since the entity must not be used afterwards.
    if (isNew)
        delete entity;
    else
        (void)entity->close();
    return found;
}

} // namespace kodb
