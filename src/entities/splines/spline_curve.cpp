// The curve protocol of the spline: the public operations, each through the modeler-curve base or the spline's
// own implementation; the distance at a point, the point at a distance and the derivatives at a point go through
// the spline's own parameter forms, as every curve's do.

#include <kodb/database/core/globals.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/entities/splines/spline_to_polyline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"
#include "entities/splines/spline_imp.h"
#include "geometry/linear/exact_offset_switch.h"

#include <cmath>
#include <memory>
#include <vector>

Tarn::ErrorStatus KoDbSpline::getStartParam(double& param) const
{
    return splineImp()->getStartParam(param);
}

Tarn::ErrorStatus KoDbSpline::getEndParam(double& param) const
{
    return splineImp()->getEndParam(param);
}

Tarn::ErrorStatus KoDbSpline::getStartPoint(KoGePoint3d& point) const
{
    return splineImp()->getStartPoint(point);
}

Tarn::ErrorStatus KoDbSpline::getEndPoint(KoGePoint3d& point) const
{
    return splineImp()->getEndPoint(point);
}

Tarn::ErrorStatus KoDbSpline::getPointAtParam(double param, KoGePoint3d& point) const
{
    return splineImp()->getPointAtParam(param, point);
}

Tarn::ErrorStatus KoDbSpline::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    return splineImp()->getParamAtPoint(point, param);
}

Tarn::ErrorStatus KoDbSpline::getDistAtParam(double param, double& dist) const
{
    return splineImp()->getDistAtParam(param, dist);
}

Tarn::ErrorStatus KoDbSpline::getParamAtDist(double dist, double& param) const
{
    return splineImp()->getParamAtDist(dist, param);
}

Tarn::ErrorStatus KoDbSpline::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDbSpline::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDbSpline::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDbSpline::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    return splineImp()->getFirstDeriv(param, deriv);
}

Tarn::ErrorStatus KoDbSpline::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

Tarn::ErrorStatus KoDbSpline::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    return splineImp()->getSecondDeriv(param, deriv);
}

Tarn::ErrorStatus KoDbSpline::getClosestPointTo(const KoGePoint3d& givenPoint, const KoGeVector3d& direction,
                                                KoGePoint3d& pointOnCurve, bool) const
{
    return splineImp()->closestPointAlong(givenPoint, &direction, pointOnCurve);
}

Tarn::ErrorStatus KoDbSpline::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve, bool) const
{
    return splineImp()->closestPointAlong(givenPoint, nullptr, pointOnCurve);
}

Tarn::ErrorStatus KoDbSpline::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return splineImp()->getProjectedCurve(plane, nullptr, projectedCurve);
}

Tarn::ErrorStatus KoDbSpline::getProjectedCurve(const KoGePlane& plane, const KoGeVector3d& projectionDirection,
                                                KoDbCurve*& projectedCurve) const
{
    return splineImp()->getProjectedCurve(plane, &projectionDirection, projectedCurve);
}

Tarn::ErrorStatus KoDbSpline::getSpline(KoDbSpline*& spline) const
{
    return splineImp()->getSpline(spline);
}

Tarn::ErrorStatus KoDbSpline::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    return splineImp()->getSplitCurves(points, curveSegments);
}

Tarn::ErrorStatus KoDbSpline::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    return splineImp()->getSplitCurves(params, curveSegments);
}

Tarn::ErrorStatus KoDbSpline::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    assertWriteEnabled();
    return splineImp()->extendToPoint(extendStart, toPoint);
}

Tarn::ErrorStatus KoDbSpline::extend(double newParam)
{
    assertWriteEnabled();
    return splineImp()->extendToParam(newParam);
}

Tarn::ErrorStatus KoDbSpline::getArea(double& area) const
{
    return splineImp()->getArea(area);
}

Tarn::ErrorStatus KoDbSpline::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    return splineImp()->getPlane(plane, planarity);
}

Tarn::ErrorStatus KoDbSpline::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return splineImp()->intersectWith(other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbSpline::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                            const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                            std::int64_t thisMarker, std::int64_t otherMarker) const
{
    return splineImp()->intersectWith(other, type, &projectionPlane, points, thisMarker, otherMarker);
}

namespace {

bool linesAndArcsOnly(const KoGeCompositeCurve3d& composite)
{
    for (int i = 0; i < composite.numCurves(); ++i) {
        const KoGe::EntityId kind = composite.curveAt(i)->type();
        if (kind != KoGe::kLineSeg3d && kind != KoGe::kCircArc3d)
            return false;
    }
    return true;
}

} // namespace

// The offset runs in the plane of the normal; its pieces come back as curves of this library.
Tarn::ErrorStatus KoDbSpline::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d& normal, double offsetDist,
                                                              KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpSpline* s = splineImp();
    if (!s->reachCurve())
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(offsetDist) || normal.isZeroLength())
        return Tarn::eInvalidInput;
    if (s->modelerEnabled()) {
        // The modeler's offset is one curve of its own, held by a new spline of the modeler. The curves that no
        // spline holds yet are deleted on the way out; a caller's list without room for a spline answers
        // eOutOfMemory.
        struct Made
        {
            std::vector<ENTITY*> pieces;
            std::size_t held = 0;
            Made() = default;
            Made(const Made&) = delete;
            Made& operator=(const Made&) = delete;
            ~Made()
            {
                for (std::size_t i = held; i < pieces.size(); ++i)
                    (void)kodb::modelerDeleteEntity(pieces[i], true);
            }
        } made;
        if (const Tarn::ErrorStatus status = kodb::offsetCurve(s->reachCurve(), true, offsetDist, normal, made.pieces);
            status != Tarn::eOk)
            return status;
        while (made.held < made.pieces.size()) {
            auto spline = std::make_unique<KoDbSpline>();
            auto* imp = static_cast<KoDbImpSpline*>(spline->imp());
            imp->takeMode(true);
            if (imp->holdCurve(made.pieces[made.held++]) != Tarn::eOk)
                return Tarn::eOutOfMemory;
            (void)spline->setPropertiesFrom(this);
            if (!kodb::appendPiece(offsetCurves, spline.release()))
                return Tarn::eOutOfMemory;
        }
        return Tarn::eOk;
    }
    const KoGeNurbCurve3d* held = s->nurbs();
    if (!held)
        return Tarn::eGeneralModelingFailure;
    // The geometry's curves not yet taken are deleted on the way out, a thrown shortage among them.
    struct Offsets
    {
        KoGeCurve3dArray curves;
        int taken = 0;
        Offsets() = default;
        Offsets(const Offsets&) = delete;
        Offsets& operator=(const Offsets&) = delete;
        ~Offsets()
        {
            for (int i = taken; i < curves.length(); ++i)
                delete curves[i];
        }
    } pieces;
    {
        // The document's exact-offset setting holds for the time of the offset.
        const kodb::ExactOffsetSwitch exact(getGlobalsOf(database())->legacyState().exactOffset);
        if (const Tarn::ErrorStatus status = held->getTrimmedOffset(-offsetDist, normal, pieces.curves, KoGe::kExtend);
            status != Tarn::eOk)
            return status;
    }
    // After the first conversion that fails, a shortage among them, answered or thrown, no further curve is
    // converted: the pieces handed out before it stay with the caller, and the one under way is deleted.
    Tarn::ErrorStatus result = Tarn::eOk;
    const auto convert = [&](const KoGeCurve3d& curve) {
        KoDbCurve* converted = nullptr;
        result = kodbConvertGelibCurveToKoDbCurve(curve, converted, nullptr, KoGeContext::gTol);
        std::unique_ptr<KoDbCurve> made(converted);
        if (result != Tarn::eOk || !made) {
            // The conversion's failure is the answer.
            if (result == Tarn::eOk)
                result = Tarn::eGeneralModelingFailure;
            return;
        }
        (void)made->setPropertiesFrom(this);
        if (!kodb::handOverPiece(offsetCurves, std::move(made)))
            result = Tarn::eOutOfMemory;
    };
    while (pieces.taken < pieces.curves.length()) {
        const std::unique_ptr<KoGeCurve3d> piece(pieces.curves[pieces.taken++]);
        if (result != Tarn::eOk)
            continue;
        // The offset's pieces come joined in a composite, which converts into a polyline only when it is lines and
        // arcs; the offset of a curved stretch is a spline of its own.
        const auto* composite =
            piece->type() == KoGe::kCompositeCrv3d ? static_cast<const KoGeCompositeCurve3d*>(piece.get()) : nullptr;
        if (composite && !linesAndArcsOnly(*composite)) {
            for (int k = 0; k < composite->numCurves() && result == Tarn::eOk; ++k)
                convert(*composite->curveAt(k));
        } else {
            convert(*piece);
        }
    }
    return result;
}

// The offset runs in the curve's plane; a straight spline takes the plane that holds it and the view direction.
Tarn::ErrorStatus KoDbSpline::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    const KoDbImpSpline* s = splineImp();
    if (!s->reachCurve())
        return Tarn::eDegenerateGeometry;
    if (!(std::fabs(offsetDist) > KoGeContext::gTol.equalVector()))
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    KoGeVector3d direction;
    KoGeVector3d normal;
    if (s->isLinear(point, direction)) {
        const KoGeVector3d view = kodb::currentViewDirection();
        const KoGeVector3d across = direction.crossProduct(view);
        if (across.isZeroLength()) {
            (void)aprintf(kodb::messageText(kodb::msg::offsetNoPlane));
            return Tarn::eGeneralModelingFailure;
        }
        normal = across.crossProduct(direction);
    } else {
        KoGePoint3d origin;
        if (s->planarity(origin, normal) != KoDb::kPlanar) {
            (void)aprintf(kodb::messageText(kodb::msg::offsetNoPlane));
            return Tarn::eGeneralModelingFailure;
        }
    }
    return getOffsetCurvesGivenPlaneNormal(normal, offsetDist, offsetCurves);
}

Tarn::ErrorStatus KoDbSpline::toPolyline(KoDbCurve*& polyline, int precision, int* precisionLimit,
                                         std::uint32_t maxSegments) const
{
    return kodbSplineToPolyline(*this, polyline, precision, precisionLimit, maxSegments);
}
