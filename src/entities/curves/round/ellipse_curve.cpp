// The curve protocol of the ellipse: its parameters, points, lengths, pieces, projections and intersections.

#include <kodb/entities/curves/curve_conversion.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include "database/entities/exploded_pieces.h"
#include "entities/curves/curve/curve_geometry.h"
#include "entities/curves/round/ellipse_imp.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/spline_imp.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// One full turn in radians, the period of the ellipse's parameter: adding or taking it away
// reaches the same point.
constexpr double kTurn = 2.0 * std::numbers::pi;
// Two parameters no further apart than this count as one, so a cut this close to an end or to the
// cut before it makes no sliver of a piece.
constexpr double kParamTolerance = 1e-7;
// The largest distance from the curve at which a point still counts as lying on it, for a major
// radius up to 1; larger ellipses scale it up by their major radius.
constexpr double kOnCurve = 1e-8;
// The break parameters that stand for the start and the end of the curve.
constexpr double kBreakAll = 1e10;
// How closely the spline of an offset follows it.
constexpr double kOffsetFit = 1e-7;

// The derivative of the order (1 or 2) at a parameter, of the held arc or, in modeler mode, through the modeler.
Tarn::ErrorStatus derivativeOf(const KoDbImpEllipse& imp, double param, int order, KoGeVector3d& deriv)
{
    if (imp.modelerEnabled())
        return order == 1 ? imp.getFirstDeriv(param, deriv) : imp.getSecondDeriv(param, deriv);
    const KoGeEllipArc3d* held = imp.arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    KoGePoint3d point;
    // The evaluation fills the derivatives from the first up to the order asked for, so the wanted
    // one sits at order - 1: index 0 for the first, index 1 for the second.
    KoGeVector3d derivatives[2];
    held->evaluate(param, order, point, derivatives);
    deriv = derivatives[order - 1];
    return Tarn::eOk;
}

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
    // The tolerance grows with the ellipse, since rounding errors grow with the coordinates: a
    // major radius of 500 allows 5e-6, while a radius of 0.2 keeps the plain 1e-8.
    const double scale = std::max(1.0, arc.majorRadius());
    return arc.evalPoint(param).distanceTo(point) <= kOnCurve * scale;
}

} // namespace

bool KoDbEllipse::isClosed() const
{
    return ellipseImp()->closed();
}

// True for an open arc as well: the parameter repeats after a full turn whatever part of the
// ellipse the range covers.
bool KoDbEllipse::isPeriodic() const
{
    return true;
}

// The range comes from the implementation object in both modes, so no modeler branch is needed
// here. A null ellipse leaves the output untouched.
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
    // The pattern of most queries here: in modeler mode the implementation object answers through
    // the modeler, otherwise the held arc is evaluated directly. A missing arc is reported as
    // degenerate and the output stays as it was.
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->getStartPoint(point);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    point = held->startPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getEndPoint(KoGePoint3d& point) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->getEndPoint(point);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    point = held->endPoint();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getPointAtParam(double param, KoGePoint3d& point) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->getPointAtParam(param, point);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // An infinite or NaN parameter is refused before it reaches the trigonometry. A finite
    // parameter outside the range is let through and is evaluated on the ellipse beyond the arc.
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    point = held->evalPoint(param);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getParamAtPoint(const KoGePoint3d& point, double& param) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->getParamAtPoint(point, param);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // The parameter is collected in a local because paramOn writes its output even when it refuses
    // the point; the caller's variable changes only on success.
    double found = 0.0;
    if (!paramOn(*held, held->startAng(), point, found))
        return Tarn::eInvalidInput;
    param = found;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getDistAtParam(double param, double& dist) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->getDistAtParam(param, dist);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    // The length from the start to the parameter gets its sign here: parameters before the start
    // give negative distances, which is the convention that getParamAtDist reads back.
    dist = held->length(held->startAng(), param);
    if (param < held->startAng())
        dist = -dist;
    return Tarn::eOk;
}

// The measurement runs over a full turn from the start, so that a length beyond the arc still finds a parameter.
Tarn::ErrorStatus KoDbEllipse::getParamAtDist(double dist, double& param) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->paramAtFullTurnLength(ellipseImp()->startParam(), dist, param);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(dist))
        return Tarn::eInvalidInput;
    // The full turn is set on a copy, so the entity's own range is never touched. On an arc from 0
    // to pi with both radii 1, a distance of 4 lies beyond the end, yet the copy's range of 0 to 2
    // pi has room for it and yields the parameter 4.
    KoGeEllipArc3d turn(*held);
    const double s = held->startAng();
    const double e = held->endAng();
    // A negative distance runs backwards from the start, so the turn has to reach back before it.
    // For the same arc from 0 to pi the copy covers -pi to pi, and a distance of -1 gives the
    // parameter -1.
    if (dist < 0.0)
        turn.set(turn.center(), turn.majorAxis(), turn.minorAxis(), turn.majorRadius(), turn.minorRadius(), e - kTurn,
                 e);
    else
        turn.set(turn.center(), turn.majorAxis(), turn.minorAxis(), turn.majorRadius(), turn.minorRadius(), s,
                 s + kTurn);
    // The library takes an unsigned length and a direction, so the sign of the distance is split
    // off into the last argument. Both cases measure from the start of the real arc, not from the
    // start of the widened copy.
    param = turn.paramAtLength(s, std::fabs(dist), dist >= 0.0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getDistAtPoint(const KoGePoint3d& point, double& dist) const
{
    return getDistAtParamOfPoint(point, dist);
}

Tarn::ErrorStatus KoDbEllipse::getPointAtDist(double dist, KoGePoint3d& point) const
{
    return getPointAtParamOfDist(dist, point);
}

Tarn::ErrorStatus KoDbEllipse::getFirstDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeOf(*ellipseImp(), param, 1, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getFirstDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 1, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getSecondDeriv(double param, KoGeVector3d& deriv) const
{
    return derivativeOf(*ellipseImp(), param, 2, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getSecondDeriv(const KoGePoint3d& point, KoGeVector3d& deriv) const
{
    return getDerivAtParamOfPoint(point, 2, deriv);
}

Tarn::ErrorStatus KoDbEllipse::getClosestPointTo(const KoGePoint3d& givenPoint, KoGePoint3d& pointOnCurve,
                                                 bool extend) const
{
    if (const KoDbImpEllipse* e = ellipseImp(); e->modelerEnabled()) {
        // A null ellipse has no range to widen, so it goes straight to the implementation object,
        // which gives the answer for it.
        if (!extend || e->isNull())
            return e->closestPointAlong(givenPoint, nullptr, pointOnCurve);
        return e->onFullTurn([&] { return e->closestPointAlong(givenPoint, nullptr, pointOnCurve); });
    }
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // Extending changes a copy only. Any full turn holds the same points, so 0 to 2 pi serves
    // whatever the arc's own start is.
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
    // The same choice of mode and range as in the overload without a direction; here the address
    // of the direction is passed on where the other passes null.
    if (const KoDbImpEllipse* e = ellipseImp(); e->modelerEnabled()) {
        if (!extend || e->isNull())
            return e->closestPointAlong(givenPoint, &direction, pointOnCurve);
        return e->onFullTurn([&] { return e->closestPointAlong(givenPoint, &direction, pointOnCurve); });
    }
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    KoGeEllipArc3d measured(*held);
    if (extend)
        measured.set(measured.center(), measured.majorAxis(), measured.minorAxis(), measured.majorRadius(),
                     measured.minorRadius(), 0.0, kTurn);
    // The library's result goes into locals first, so a projection that finds nothing leaves the
    // caller's point unchanged. The parameter it also returns is not needed.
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
    return ellipseImp()->getProjectedCurve(plane, &projectionDirection, projectedCurve);
}

Tarn::ErrorStatus KoDbEllipse::getOrthoProjectedCurve(const KoGePlane& plane, KoDbCurve*& projectedCurve) const
{
    return getProjectedCurve(plane, plane.normal(), projectedCurve);
}

namespace {

// The library gives each trimmed offset as a chain of pieces: one piece becomes the entity that it converts to, a
// chain of several the spline that follows it. The offset of a conic is no conic: the spline that stands for it
// follows it within a tenth of a micro unit, as close as a drawing shows and far cheaper to fit than the global
// tolerance.
Tarn::ErrorStatus convertOffset(const KoGeCurve3d& offset, KoDbCurve*& made)
{
    // The same fit serves both tolerances of the conversion, whichever of the branches below is
    // taken.
    const KoGeTol fit(kOffsetFit, kOffsetFit);
    if (offset.type() != KoGe::kCompositeCrv3d)
        return kodbConvertGelibCurveToKoDbCurve(offset, made, nullptr, fit);
    // The cast relies on the type test above: only a composite curve reaches this line.
    const auto& chain = static_cast<const KoGeCompositeCurve3d&>(offset);
    if (chain.numCurves() == 1)
        return kodbConvertGelibCurveToKoDbCurve(*chain.curveAt(0), made, nullptr, fit);
    // Several pieces are joined into one spline, so that each trimmed offset ends up as one entity
    // and not as a row of fragments.
    const KoGeNurbCurve3d spline(chain, kOffsetFit);
    if (!spline.isValid())
        return Tarn::eGeneralModelingFailure;
    return kodbConvertGelibCurveToKoDbCurve(spline, made, nullptr, fit);
}

} // namespace

// The offsets run in the ellipse's plane. An offset of an ellipse is no ellipse: the modeler's curve becomes a
// spline that the modeler holds, a curve of the geometry library the entity that it converts to.
Tarn::ErrorStatus KoDbEllipse::getOffsetCurves(double offsetDist, KoDbVoidPtrArray& offsetCurves) const
{
    // The work runs in three steps: the offset is computed as raw curves, each raw curve is turned
    // into an entity, and each entity is handed to the caller's array. Ownership moves along with
    // these steps, and pieces, made and rollback each guard one of them.
    const KoDbImpEllipse* e = ellipseImp();
    if (e->isNull())
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(offsetDist))
        return Tarn::eInvalidInput;
    const bool modeler = e->modelerEnabled();
    // The curves of the offset that no entity has taken yet are deleted on the way out, a thrown shortage among
    // them.
    struct Pieces
    {
        // The element type is only a handle. In modeler mode it points to a modeler curve;
        // otherwise it is a geometry library curve, cast back in the loop below. The mode flag
        // must therefore match the way the curves were made, or they would be deleted the wrong
        // way.
        std::vector<ENTITY*> curves;
        // The number of leading curves that have already found another owner. The destructor
        // starts at this index, so it must be raised as soon as a curve passes to someone else,
        // otherwise the curve would be freed twice.
        std::size_t taken = 0;
        bool modeler = false;
        Pieces() = default;
        // Copying is ruled out because two guards over the same raw curves would both delete them.
        Pieces(const Pieces&) = delete;
        Pieces& operator=(const Pieces&) = delete;
        ~Pieces()
        {
            for (std::size_t i = taken; i < curves.size(); ++i)
                (void)kodb::modelerDeleteEntity(curves[i], modeler);
        }
    } pieces;
    // The mode is set before the curves are computed, so that even a failed call that left some
    // curves behind has them deleted in the right way.
    pieces.modeler = modeler;
    if (const Tarn::ErrorStatus status = kodb::offsetCurve(e->entity(), modeler, offsetDist, normal(), pieces.curves);
        status != Tarn::eOk)
        return status;
    // A shortage hands out none of the pieces; a piece that fails to convert leaves those before it.
    kodb::PiecesRollback rollback(offsetCurves);
    Tarn::ErrorStatus result = Tarn::eOk;
    // Any status other than eOk ends the loop at its condition, which is why the failure paths
    // inside simply continue. The curves not yet reached are left for the guard to delete.
    while (result == Tarn::eOk && pieces.taken < pieces.curves.size()) {
        ENTITY* piece = pieces.curves[pieces.taken];
        std::unique_ptr<KoDbCurve> made;
        if (modeler) {
            auto spline = std::make_unique<KoDbSpline>();
            auto* imp = static_cast<KoDbImpSpline*>(spline->imp());
            // The new spline is put into modeler mode before it is given the modeler's curve, so
            // that its mode agrees with what it holds.
            imp->takeMode(true);
            // Once held, the piece goes with the spline.
            ++pieces.taken;
            if (imp->holdCurve(piece) != Tarn::eOk) {
                result = Tarn::eOutOfMemory;
                continue;
            }
            made = std::move(spline);
        } else {
            // The count goes up before the smart pointer takes the curve. From here on that
            // pointer alone frees it, also when the conversion throws.
            ++pieces.taken;
            const std::unique_ptr<KoGeCurve3d> curve(reinterpret_cast<KoGeCurve3d*>(piece));
            KoDbCurve* converted = nullptr;
            result = convertOffset(*curve, converted);
            // The result is owned before the status is looked at, so an entity that came back
            // together with an error is still deleted.
            made.reset(converted);
            // A conversion that reports success without an entity is turned into a failure here,
            // because the code below dereferences the result.
            if (result == Tarn::eOk && !made)
                result = Tarn::eGeneralModelingFailure;
            if (result != Tarn::eOk)
                continue;
        }
        (void)made->setPropertiesFrom(this);
        if (!kodb::handOverPiece(offsetCurves, std::move(made)))
            result = Tarn::eOutOfMemory;
    }
    return rollback.answer(result);
}

Tarn::ErrorStatus KoDbEllipse::getOffsetCurvesGivenPlaneNormal(const KoGeVector3d&, double, KoDbVoidPtrArray&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbEllipse::getSplitCurves(const KoGeDoubleArray& params, KoDbVoidPtrArray& curveSegments) const
{
    // Each parameter is normalised and checked, then turned into a strictly rising list of cuts,
    // and the list into spans; only after that is a piece made. Bad input is therefore refused
    // before anything reaches the caller's array.
    const KoDbImpEllipse* e = ellipseImp();
    // The class name in the call picks the base class version directly, with no virtual dispatch.
    if (e->modelerEnabled())
        return e->KoDbImpModelerCurve::getSplitCurves(params, curveSegments);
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
        // Only the upper limit needs a test of its own once the parameter is normalised against
        // the start. On an arc from 0 to pi, the parameter 4 is past the end and refuses the whole
        // split.
        if (!kodb::normaliseAgainst(p, start) || p > end + kParamTolerance)
            return Tarn::eInvalidInput;
        // A cut at an end of an open arc would leave a piece without length, so it is skipped. On
        // a closed ellipse both ends are the same point and a cut there is real; it is recorded as
        // the start, so that the seam has one value only.
        if (std::fabs(p - start) <= kParamTolerance || std::fabs(p - end) <= kParamTolerance) {
            if (!closed)
                continue;
            p = start;
        }
        // A cut that does not lie beyond the last one kept is dropped. Repeated parameters thus
        // count once, and the list rises strictly, which the spans below depend on. Callers should
        // pass the parameters in rising order.
        if (!cuts.empty() && p <= cuts.back() + kParamTolerance)
            continue;
        cuts.push_back(p);
    }
    std::vector<std::pair<double, double>> spans;
    // A closed ellipse yields as many pieces as cuts, and the last piece runs across the seam.
    // With a start of 0 and cuts at 1 and 3, the spans are 1 to 3 and 3 to 1 + 2 pi. Without a cut
    // there is nowhere to open it.
    if (closed) {
        if (cuts.empty())
            return Tarn::eInvalidInput;
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            spans.emplace_back(cuts[i], cuts[i + 1]);
        spans.emplace_back(cuts.back(), cuts.front() + kTurn);
        if (cuts.size() == 1)
            spans.back() = {cuts.front(), cuts.front() + kTurn};
    } else {
        // An open arc yields one piece more than it has cuts: 0 to pi cut at 1 gives 0 to 1 and 1
        // to pi. If the only cuts lay at its ends, the single span is the whole arc.
        double previous = start;
        for (const double p : cuts) {
            spans.emplace_back(previous, p);
            previous = p;
        }
        spans.emplace_back(previous, end);
    }
    // A piece that cannot be made ends the split; those handed out before it are the caller's.
    for (const auto& [from, to] : spans)
        if (!kodb::handOverPiece(curveSegments, std::unique_ptr<KoDbEllipse>(pieceOf(*this, from, to))))
            return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getSplitCurves(const KoGePoint3dArray& points, KoDbVoidPtrArray& curveSegments) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->KoDbImpModelerCurve::getSplitCurves(points, curveSegments);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (points.isEmpty())
        return Tarn::eInvalidInput;
    // The points are turned into parameters and the other overload does the rest, including the
    // test against the end of the range. The points should therefore follow the direction of the
    // curve. A single point off the ellipse refuses the whole split.
    KoGeDoubleArray params;
    for (int i = 0; i < points.length(); ++i) {
        double p = 0.0;
        if (!paramOn(*held, held->startAng(), points[i], p))
            return Tarn::eInvalidInput;
        if (params.append(p) < 0)
            return Tarn::eOutOfMemory;
    }
    return getSplitCurves(params, curveSegments);
}

// The new parameter is moved by whole turns until it lies at or beyond the present end; the
// extension is possible only if it is then still within one turn of the start.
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
    // The division above is rounded, so the result can still lie a little past the turn; this loop
    // takes off what remains, and normally does not run.
    while (p > s + kTurn)
        p -= kTurn;
    // On an arc from 0 to pi, -pi/2 becomes 3 pi/2, which fits within a turn of the start. A
    // parameter inside the arc, such as pi/2, becomes 5 pi/2 and is refused by the next test, so
    // this call does not shorten the arc.
    if (end > p)
        p += kTurn * std::ceil((end - p) / kTurn);
    if (p > s + kTurn || e->closed())
        return Tarn::eGeneralModelingFailure;
    // The change is announced only after every test has passed, and before the range is altered.
    e->modified(true, false);
    // A parameter before the start is reached by running the start backwards.
    if (newParam < s)
        e->setRange(p - kTurn, end);
    else
        e->setRange(s, p);
    return Tarn::eOk;
}

// The point is first turned into a parameter on the full ellipse, because a point worth extending
// to lies outside the present range. Only then is the chosen end moved to it.
Tarn::ErrorStatus KoDbEllipse::extend(bool extendStart, const KoGePoint3d& toPoint)
{
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    double p = 0.0;
    if (ellipseImp()->modelerEnabled()) {
        // The modeler finds the point on the full curve.
        const KoDbImpEllipse* e = ellipseImp();
        if (e->onFullTurn([&] { return e->getParamAtPoint(toPoint, p); }) != Tarn::eOk)
            return Tarn::eInvalidInput;
    } else {
        KoGeEllipArc3d full(*held);
        full.set(full.center(), full.majorAxis(), full.minorAxis(), full.majorRadius(), full.minorRadius(), 0.0, kTurn);
        p = full.paramOf(toPoint);
        // The point must lie on the ellipse itself. The tolerance is the same scaled one that
        // paramOn uses, and a point off the curve is refused instead of being projected onto it.
        if (full.evalPoint(p).distanceTo(toPoint) > kOnCurve * std::max(1.0, full.majorRadius()))
            return Tarn::eInvalidInput;
    }
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    if (e->closed())
        return Tarn::eGeneralModelingFailure;
    const double s = e->startParam();
    const double end = e->endParam();
    (void)kodb::normaliseAgainst(p, s);
    e->modified(true, false);
    if (extendStart) {
        // The parameter is moved to the turn before the start. For an arc from 0 to pi and a point
        // at 3 pi/2, it becomes -pi/2 and the arc then runs from -pi/2 to pi.
        if (p > end)
            p -= kTurn;
        e->setRange(p > s ? p - kTurn : p, end);
    } else {
        // The end is sought at or after the present one. For the same arc and the point at 3 pi/2,
        // nothing has to be shifted and the arc then runs from 0 to 3 pi/2.
        if (p < end)
            p += kTurn;
        e->setRange(s, p - s > kTurn ? p - kTurn : p);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getArea(double& area) const
{
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->KoDbImpModelerCurve::getArea(area);
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    // The sector swept from the center less the triangle of the chord, in closed form.
    const double a = held->majorRadius();
    const double b = held->minorRadius();
    const double s = held->startAng();
    const double e = held->endAng();
    // With radii 2 and 1 and a range of 0 to pi/2, the sector is pi/2 and the triangle 1, which
    // leaves about 0.571 between arc and chord.
    const double sector = 0.5 * a * b * (e - s);
    // Past half a turn the sine is negative, so the subtraction below adds the triangle, as it
    // must once the center lies inside the enclosed region. For a full ellipse the sine vanishes
    // and pi times both radii remains.
    const double triangle = 0.5 * a * b * std::sin(e - s);
    area = sector - triangle;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::intersectWith(const KoDbEntity* other, KoDb::Intersect type, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    // Null is ruled out once for both modes before the question is passed on. The null plane
    // pointer handed over below says that no projection is wanted; the overload with a plane
    // passes its address there.
    if (isNull())
        return Tarn::eDegenerateGeometry;
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->intersectExtended(other, type, nullptr, points, thisMarker, otherMarker);
    return kodb::intersectRound(*this, other, type, nullptr, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbEllipse::intersectWith(const KoDbEntity* other, KoDb::Intersect type,
                                             const KoGePlane& projectionPlane, KoGePoint3dArray& points,
                                             std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    if (ellipseImp()->modelerEnabled())
        return ellipseImp()->intersectExtended(other, type, &projectionPlane, points, thisMarker, otherMarker);
    return kodb::intersectRound(*this, other, type, &projectionPlane, points, thisMarker, otherMarker);
}

Tarn::ErrorStatus KoDbEllipse::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    // The held arc is read in both modes, as the plane depends on the center and the normal alone
    // and not on the range.
    const KoGeEllipArc3d* held = ellipseImp()->arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    (void)plane.set(held->center(), held->normal());
    planarity = KoDb::kPlanar;
    return Tarn::eOk;
}

// Works on a copy of the arc, or on the default one when there is none, so it has an answer for a
// null ellipse too, where getPlane reports an error.
KoDb::Planarity KoDbImpEllipse::planarity(KoGePoint3d& origin, KoGeVector3d& normal) const
{
    const KoGeEllipArc3d held = arcOrDefault();
    origin = held.center();
    normal = held.normal();
    return KoDb::kPlanar;
}

// A null direction means a projection along the plane's normal. The result is a new entity that
// the caller owns, or null if there is no image.
KoDbCurve* KoDbImpEllipse::projectOnto(const KoGePlane& plane, const KoGeVector3d* direction) const
{
    if (isNull())
        return nullptr;
    if (direction) {
        const double along = direction->dotProduct(plane.normal());
        // A direction that runs along the plane never meets it. Squaring makes the sign
        // irrelevant, and the limit corresponds to a dot product of about 1e-7 either way.
        if (along * along <= 9.999999999999998e-15)
            return nullptr;
    }
    const KoDbEntity* source = KoDbEntity::cast(publicObject());
    KoDbCurve* made = modelerEnabled() ? projectInModeler(plane, direction) : projectArc(plane, direction);
    if (made && source)
        (void)made->setPropertiesFrom(source);
    return made;
}

KoDbCurve* KoDbImpEllipse::projectArc(const KoGePlane& plane, const KoGeVector3d* direction) const
{
    // The library returns a new curve, which the smart pointer frees on every path; what the
    // entity keeps is therefore a copy made below.
    const std::unique_ptr<KoGeCurve3d> image(arc()->project(plane, direction ? *direction : plane.normal()));
    if (!image)
        return nullptr;
    if (image->type() == KoGe::kEllipArc3d || image->type() == KoGe::kCircArc3d) {
        // A circle that stays a circle becomes an ellipse of equal radii.
        auto* flat = image->type() == KoGe::kEllipArc3d
                         ? new KoGeEllipArc3d(*static_cast<const KoGeEllipArc3d*>(image.get()))
                         : new KoGeEllipArc3d(*static_cast<const KoGeCircArc3d*>(image.get()));
        auto* ellipse = new KoDbEllipse;
        auto* imp = static_cast<KoDbImpEllipse*>(ellipse->imp());
        imp->takeMode(false);
        // The copied arc is handed to the new ellipse here and is not deleted in this method.
        imp->holdGeometryArc(flat);
        return ellipse;
    }
    // Any other image is represented by the line between its two end points, which is the form an
    // ellipse takes when it is seen edge-on.
    KoGeInterval range;
    KoGePoint3d start;
    KoGePoint3d end;
    image->getInterval(range, start, end);
    return new KoDbLine(start, end);
}

// The modeler projects its own curve; an ellipse seen edge-on comes back as a line segment.
KoDbCurve* KoDbImpEllipse::projectInModeler(const KoGePlane& plane, const KoGeVector3d* direction) const
{
    ENTITY* image = kodb::modelerProjectEllipseCurve(entity(), plane.pointOnPlane(), plane.normal(), direction);
    if (!image)
        return nullptr;
    if (kodb::curveIsLineSegment(image, true)) {
        KoGePoint3d start;
        KoGePoint3d end;
        // The end points are read before the image is deleted, and the image is deleted before the
        // status is tested, so it is freed whether or not the reading succeeded.
        const Tarn::ErrorStatus status = kodb::lineSegmentEndPoints(image, true, start, end);
        (void)kodb::modelerDeleteEntity(image, true);
        return status == Tarn::eOk ? new KoDbLine(start, end) : nullptr;
    }
    auto* ellipse = new KoDbEllipse;
    auto* imp = static_cast<KoDbImpEllipse*>(ellipse->imp());
    imp->takeMode(true);
    // On this path the modeler's image stays alive: the new ellipse holds it, so it must not be
    // deleted here.
    imp->holdFirstBody(image);
    return ellipse;
}

// Removes the stretch between the two parameters. This ellipse keeps what lies before it, or what
// lies after it when the stretch begins at the start. A second entity comes out only when
// something remains on both sides of an open arc.
Tarn::ErrorStatus KoDbImpEllipse::breakAtParams(double from, double to, KoDbEntity*& secondPiece)
{
    assertWriteEnabled(1, 1);
    secondPiece = nullptr;
    if (isNull())
        return Tarn::eDegenerateGeometry;
    modified(true, false);
    const double s = startParam();
    const double e = endParam();
    const bool fromStart = from == -kBreakAll;
    const bool toEnd = to == kBreakAll;
    KoDbEllipse* owner = KoDbEllipse::cast(publicObject());
    // Both ends go through the owner's public setters, the start before the end.
    auto apply = [&](double start, double end) {
        (void)owner->setStartParam(start);
        (void)owner->setEndParam(end);
    };
    if (closed()) {
        // The part between the two parameters goes; what stays runs from the second round to the first.
        if (fromStart || toEnd)
            return Tarn::eOk;
        // The end must come after the start. Breaking from pi/2 to pi leaves pi to 5 pi/2, so a
        // turn is added; breaking from pi to pi/2 leaves pi/2 to pi, which already rises.
        apply(to, to > from ? from + kTurn : from);
        return Tarn::eOk;
    }
    const bool atStart = fromStart || std::fabs(from - s) <= kParamTolerance;
    const bool atEnd = toEnd || std::fabs(to - e) <= kParamTolerance;
    if (atStart) {
        // If the stretch reaches both ends, the arc is left as it is; otherwise it now begins
        // where the stretch ends.
        if (!atEnd)
            apply(to, e);
        return Tarn::eOk;
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!atEnd) {
        // The part after the cut is a new ellipse of the same curve.
        const KoGeEllipArc3d held = arcOrDefault();
        // The new ellipse is owned by a smart pointer until it is complete, so a failed setup
        // frees it and secondPiece stays null.
        auto piece = std::make_unique<KoDbEllipse>();
        static_cast<KoDbImpEllipse*>(piece->imp())->takeMode(modelerEnabled());
        // The piece is first built as the full ellipse with the same axes and then trimmed to the
        // part from the second parameter to the old end. The major axis goes in as a vector whose
        // length is the major radius.
        if (piece->setParameters(held.center(), held.normal(), held.majorAxis() * held.majorRadius(),
                                 held.radiusRatio(), 0.0, kTurn) == Tarn::eOk &&
            !piece->isNull()) {
            (void)piece->setStartParam(to);
            (void)piece->setEndParam(e);
            (void)piece->setPropertiesFrom(owner);
            secondPiece = piece.release();
        } else {
            status = Tarn::eGeneralModelingFailure;
        }
    }
    // The old end was read at the top, so trimming this ellipse now cannot affect the second
    // piece. On an arc from 0 to 3 broken from 1 to 2, this one keeps 0 to 1 and the other has 2
    // to 3.
    apply(s, from);
    return status;
}

// The spline keeps the ellipse's form: the modeler's curve when the modeler holds the ellipse's.
KoDbSpline* KoDbImpEllipse::toSpline() const
{
    if (isNull())
        return nullptr;
    const KoGeEllipArc3d held = arcOrDefault();
    // The spline is released to the caller only at the end; if the setup fails, the smart pointer
    // deletes it and the answer is null.
    auto spline = std::make_unique<KoDbSpline>();
    auto* imp = static_cast<KoDbImpSpline*>(spline->imp());
    imp->takeMode(modelerEnabled());
    if (imp->setFromEllipse(held.center(), held.normal(), held.majorAxis() * held.majorRadius(), held.radiusRatio(),
                            held.startAng(), held.endAng()) != Tarn::eOk)
        return nullptr;
    if (const KoDbEntity* source = KoDbEntity::cast(publicObject()))
        (void)spline->setPropertiesFrom(source);
    return spline.release();
}

Tarn::ErrorStatus KoDbEllipse::getSpline(KoDbSpline*& spline) const
{
    return ellipseImp()->KoDbImpModelerCurve::getSpline(spline);
}

// The measurement runs over a full turn, backwards from the end for a negative length.
Tarn::ErrorStatus KoDbImpEllipse::paramAtFullTurnLength(double from, double length, double& param) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    // The method is const for its callers but widens the range for the length of the measurement.
    // Start and end are read first, and the old range is put back before the result is returned.
    auto* self = const_cast<KoDbImpEllipse*>(this);
    const double s = startParam();
    const double e = endParam();
    if (length < 0.0)
        self->setRange(e - kTurn, e);
    else
        self->setRange(s, s + kTurn);
    const Tarn::ErrorStatus status = paramAtLength(from, length, param);
    self->setRange(s, e);
    return status;
}

// A guard that widens the ellipse to the full turn from its start for as long as it lives. The old
// range is saved in the initialisers, before the body overwrites it.
KoDbImpEllipse::FullTurn::FullTurn(const KoDbImpEllipse& ellipse)
    : mEllipse(const_cast<KoDbImpEllipse&>(ellipse)), mStart(ellipse.startParam()), mEnd(ellipse.endParam())
{
    mEllipse.setRange(mStart, mStart + kTurn);
}

// Restoring in the destructor covers early returns and exceptions as well. The guard refers to the
// ellipse, which must outlive it.
KoDbImpEllipse::FullTurn::~FullTurn()
{
    mEllipse.setRange(mStart, mEnd);
}

Tarn::ErrorStatus KoDbImpEllipse::intersectWithLine(const KoGePoint3d& first, const KoGePoint3d& second,
                                                    CurveIntxnPtList& list, std::int32_t& count, bool extendThis,
                                                    bool extendLine, const KoGeVector3d* normal) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    // The extension of this ellipse is done by widening its range, so the base class is always
    // told not to extend it. The other operand's extension is passed through unchanged.
    const auto meet = [&] {
        return KoDbImpModelerCurve::intersectWithLine(first, second, list, count, false, extendLine, normal);
    };
    return extendThis ? onFullTurn(meet) : meet();
}

Tarn::ErrorStatus KoDbImpEllipse::intersectWithArc(double radius, const KoGePoint3d& center, const KoGeVector3d& normal,
                                                   const KoGeVector3d& reference, double startAngle, double endAngle,
                                                   CurveIntxnPtList& list, std::int32_t& count, bool extendThis,
                                                   bool fullCircle) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    // As with the line: the full turn replaces the base class's own extension of this curve, while
    // the flag for the full circle still reaches it.
    const auto meet = [&] {
        return KoDbImpModelerCurve::intersectWithArc(radius, center, normal, reference, startAngle, endAngle, list,
                                                     count, false, fullCircle);
    };
    return extendThis ? onFullTurn(meet) : meet();
}

Tarn::ErrorStatus KoDbImpEllipse::intersectWithCurve(const KoDbImpModelerCurve* other, CurveIntxnPtList& list,
                                                     std::int32_t& count, bool extendThis, bool extendOther) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    if (!extendThis)
        return KoDbImpModelerCurve::intersectWithCurve(other, list, count, false, extendOther);
    return onFullTurn([&] { return KoDbImpModelerCurve::intersectWithCurve(other, list, count, false, extendOther); });
}

// An extended ellipse meets the other entity as the full ellipse; the rest of the question goes on unchanged.
Tarn::ErrorStatus KoDbImpEllipse::intersectExtended(const KoDbEntity* other, KoDb::Intersect type,
                                                    const KoGePlane* projection, KoGePoint3dArray& points,
                                                    std::int64_t thisMarker, std::int64_t otherMarker) const
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    if (type != KoDb::kExtendThis && type != KoDb::kExtendBoth)
        return intersectWith(other, type, projection, points, thisMarker, otherMarker);
    // Once the ellipse is widened, its share of the extension is done and has to come out of the
    // request: extending this one alone leaves no extension, extending both leaves only that of
    // the other entity.
    const KoDb::Intersect rest = type == KoDb::kExtendThis ? KoDb::kOnBothOperands : KoDb::kExtendArg;
    return onFullTurn([&] { return intersectWith(other, rest, projection, points, thisMarker, otherMarker); });
}
