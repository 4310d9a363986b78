// The curve protocol of the ellipse: its parameters, points, lengths, pieces, projections and intersections.

#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/curves/curve_geometry.h"
#include "entities/curves/ellipse_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kParamTolerance = 1e-7;
constexpr double kOnCurve = 1e-8;

// A piece of the ellipse between two parameters, with the entity's own properties.
KoDbEllipse* pieceOf(const KoDbEllipse& ellipse, double start, double end)
{
    KoDbEllipse* piece = KoDbEllipse::cast(ellipse.clone());
    if (!piece)
        return nullptr;
    static_cast<KoDbImpEllipse*>(piece->imp())->setRange(start, end);
    return piece;
}

// The parameter of a point of the ellipse within its range, or false for a point off it.
bool paramOn(const KoGeEllipArc3d& arc, double start, const KoGePoint3d& point, double& param)
{
    param = arc.paramOf(point);
    if (!kodb::normaliseAgainst(param, start))
        return false;
    const double scale = std::max(1.0, arc.majorRadius());
    return arc.evalPoint(param).distanceTo(point) <= kOnCurve * scale;
}

} // namespace

bool KoDbEllipse::isClosed() const
{
    return ellipseImp()->closed();
}

bool KoDbEllipse::isPeriodic() const
{
    return true;
}

Tarn::ErrorStatus KoDbEllipse::getStartParam(double& param) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    param = ellipseImp()->startParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getEndParam(double& param) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    param = ellipseImp()->endParam();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getStartPoint(KoGePoint3d& point) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    point = held->startPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getEndPoint(KoGePoint3d& point) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    point = held->endPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getPointAtParam(double param, KoGePoint3d& point) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    point = held->evalPoint(param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    double found = 0.0;
    if (!paramOn(*held, held->startAng(), point, found))
        return Tarn::eInvalidInput;
    param = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getDistAtParam(double param, double& dist) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    dist = held->length(held->startAng(), param);
    if (param < held->startAng())
        dist = -dist;
    return Tarn::eOk;
}

// The measurement runs over a full turn from the start, so that a length beyond the arc still finds a parameter.
Tarn::ErrorStatus KoDbEllipse::getParamAtDist(double dist, double& param) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(dist))
        return Tarn::eInvalidInput;
    KoGeEllipArc3d turn(*held);
    const double s = held->startAng();
    const double e = held->endAng();
    if (dist < 0.0)
        turn.set(turn.center(), turn.majorAxis(), turn.minorAxis(), turn.majorRadius(), turn.minorRadius(), e - kTurn,
                 e);
    else
        turn.set(turn.center(), turn.majorAxis(), turn.minorAxis(), turn.majorRadius(), turn.minorRadius(), s,
                 s + kTurn);
    param = turn.paramAtLength(s, std::fabs(dist), dist >= 0.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtPoint(point, param); status != Tarn::eOk)
        return status;
    return getDistAtParam(param, dist);
}

Tarn::ErrorStatus KoDbEllipse::getPointAtDist(double dist, KoGePoint3d& point) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtDist(dist, param); status != Tarn::eOk)
        return status;
    return getPointAtParam(param, point);
}

Tarn::ErrorStatus KoDbEllipse::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    KoGeVector3d derivatives[2];
    held->evaluate(param, 1, point, derivatives);
    deriv = derivatives[0];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtPoint(point, param); status != Tarn::eOk)
        return status;
    return getFirstDeriv(param, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    KoGeVector3d derivatives[2];
    held->evaluate(param, 2, point, derivatives);
    deriv = derivatives[1];
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    double param = 0.0;
    if (const Tarn::ErrorStatus status = getParamAtPoint(point, param); status != Tarn::eOk)
        return status;
    return getSecondDeriv(param, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                 bool extend) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    KoGeEllipArc3d measured(*held);
    if (extend)
        measured.set(measured.center(), measured.majorAxis(), measured.minorAxis(), measured.majorRadius(),
                     measured.minorRadius(), 0.0, kTurn);
    pointOnCurve = measured.closestPointTo(givenPoint);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                 KoGePoint3d& pointOnCurve, bool extend) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    KoGeEllipArc3d measured(*held);
    if (extend)
        measured.set(measured.center(), measured.majorAxis(), measured.minorAxis(), measured.majorRadius(),
                     measured.minorRadius(), 0.0, kTurn);
    KoGePoint3d found;
    double param = 0.0;
    if (measured.projClosestPointTo(givenPoint, direction, found, param, KoGeContext::gTol) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    pointOnCurve = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                 KoDbCurve*& projectedCurve) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    const double along = projectionDirection.dotProduct(plane.normal());
    if (along * along <= 9.999999999999998e-15)
        return Tarn::eGeneralModelingFailure;
    const std::unique_ptr<KoGeCurve3d> image(held->project(plane, projectionDirection));
    if (!image)
        return Tarn::eGeneralModelingFailure;
    KoDbCurve* made = nullptr;
    if (image->type() == KoGe::kEllipArc3d || image->type() == KoGe::kCircArc3d) {
        // A circle that stays a circle becomes an ellipse of equal radii.
        auto* arc = image->type() == KoGe::kEllipArc3d
                        ? new KoGeEllipArc3d(*static_cast<const KoGeEllipArc3d*>(image.get()))
                        : new KoGeEllipArc3d(*static_cast<const KoGeCircArc3d*>(image.get()));
        auto* ellipse = new KoDbEllipse;
        (void)ellipse->setPropertiesFrom(this);
        // The image keeps this ellipse's form: a curve of the modeler when the modeler holds this one.
        auto* imp = static_cast<KoDbImpEllipse*>(ellipse->imp());
        imp->takeMode(ellipseImp()->modelerEnabled());
        if (imp->modelerEnabled()) {
            const Tarn::ErrorStatus stored = imp->storeArc(*arc);
            delete arc;
            if (stored != Tarn::eOk) {
                delete ellipse;
                return Tarn::eGeneralModelingFailure;
            }
        } else {
            imp->holdGeometryArc(arc);
        }
        made = ellipse;
    } else {
        KoGeInterval range;
        KoGePoint3d start;
        KoGePoint3d end;
        image->getInterval(range, start, end);
        auto* line = new KoDbLine(start, end);
        (void)line->setPropertiesFrom(this);
        made = line;
    }
    projectedCurve = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

Tarn::ErrorStatus KoDbEllipse::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d&, double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEllipse::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    const KoDbImpEllipse* e = ellipseImp();
    if (e->isNull())
        return Tarn::eDegenerateGeometry;
    if (params.isEmpty())
        return Tarn::eInvalidInput;
    const double start = e->startParam();
    const double end = e->endParam();
    const bool closed = e->closed();
    std::vector<double> cuts;
    for (int i = 0; i < params.length(); ++i) {
        double p = params[i];
        if (!kodb::normaliseAgainst(p, start) || p > end + kParamTolerance)
            return Tarn::eInvalidInput;
        if (std::fabs(p - start) <= kParamTolerance || std::fabs(p - end) <= kParamTolerance) {
            if (!closed)
                continue;
            p = start;
        }
        if (!cuts.empty() && p <= cuts.back() + kParamTolerance)
            continue;
        cuts.push_back(p);
    }
    std::vector<std::pair<double, double>> spans;
    if (closed) {
        if (cuts.empty())
            return Tarn::eInvalidInput;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            spans.emplace_back(cuts[i], cuts[i + 1]);
        spans.emplace_back(cuts.back(), cuts.front() + kTurn);
        if (cuts.size() == 1)
            spans.back() = {cuts.front(), cuts.front() + kTurn};
    } else {
        double previous = start;
        for (const double p : cuts) {
            spans.emplace_back(previous, p);
            previous = p;
        }
        spans.emplace_back(previous, end);
    }
    for (const auto& [from, to] : spans) {
        KoDbEllipse* piece = pieceOf(*this, from, to);
        if (!piece)
            return Tarn::eOutOfMemory;
        curveSegments.append(piece);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    KoGeDoubleArray params;
    for (int i = 0; i < points.length(); ++i) {
        double p = 0.0;
        if (!paramOn(*held, held->startAng(), points[i], p))
            return Tarn::eInvalidInput;
        params.append(p);
    }
    return getSplitCurves(params, curveSegments);
}

Tarn::ErrorStatus KoDbEllipse::extend(double newParam)
{
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    if (e->isNull())
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(newParam))
        return Tarn::eInvalidInput;
    const double s = e->startParam();
    const double end = e->endParam();
    double p = newParam;
    // Whole turns come off arithmetically: a huge parameter still ends.
    if (p > s + kTurn)
        p -= kTurn * std::floor((p - s) / kTurn);
    while (p > s + kTurn)
        p -= kTurn;
    if (end > p)
        p += kTurn * std::ceil((end - p) / kTurn);
    if (p > s + kTurn || e->closed())
        return Tarn::eGeneralModelingFailure;
    e->modified(true, false);
    // A parameter before the start is reached by running the start backwards.
    if (newParam < s)
        e->setRange(p - kTurn, end);
    else
        e->setRange(s, p);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    KoGeEllipArc3d full(*held);
    full.set(full.center(), full.majorAxis(), full.minorAxis(), full.majorRadius(), full.minorRadius(), 0.0, kTurn);
    double p = full.paramOf(toPoint);
    if (full.evalPoint(p).distanceTo(toPoint) > kOnCurve * std::max(1.0, full.majorRadius()))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    if (e->closed())
        return Tarn::eGeneralModelingFailure;
    const double s = e->startParam();
    const double end = e->endParam();
    (void)kodb::normaliseAgainst(p, s);
    e->modified(true, false);
    if (extendStart) {
        if (p > end)
            p -= kTurn;
        e->setRange(p > s ? p - kTurn : p, end);
    } else {
        if (p < end)
            p += kTurn;
        e->setRange(s, p - s > kTurn ? p - kTurn : p);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getArea(double& area) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // The sector swept from the center less the triangle of the chord, in closed form.
    const double a = held->majorRadius();
    const double b = held->minorRadius();
    const double s = held->startAng();
    const double e = held->endAng();
    const double sector = 0.5 * a * b * (e - s);
    const double triangle = 0.5 * a * b * std::sin(e - s);
    area = sector - triangle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return kodb::intersectRound(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbEllipse::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                             const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return kodb::intersectRound(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbEllipse::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    (void)plane.set(held->center(), held->normal());
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}
