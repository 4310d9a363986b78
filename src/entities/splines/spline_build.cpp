// The conversions of a spline that keep its shape, and the cuts, extensions and projections of its curve.

#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/plane.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/messages.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kBreakStart = -1e10;
constexpr double kBreakEnd = 1e10;
constexpr double kAtEnd = 1e-10;
constexpr double kTinySquared = 1.0000000000000001e-20;
constexpr std::uint32_t kFitBits = KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear;

ENTITY* entityOf(KoGeCurve3d* curve)
{
    return reinterpret_cast<ENTITY*>(curve);
}

} // namespace

Tarn::ErrorStatus KoDbImpSpline::reverseCurve()
{
    (void)reachCurve();
    modified(true, false);
    KoGePoint3dArray points;
    int degree = 0;
    double tolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    // Fit data that found no room would have the spline reversed as a control-point spline, its fit data lost.
    const Tarn::ErrorStatus fit =
        hasFitData() ? getFitData(points, degree, tolerance, tangents, start, end) : Tarn::eNotApplicable;
    if (fit == Tarn::eOutOfMemory)
        return fit;
    if (fit == Tarn::eOk) {
        points.reverse();
        const KoGeVector3d newStart = tangents ? -end : KoGeVector3d();
        const KoGeVector3d newEnd = tangents ? -start : KoGeVector3d();
        return setFitData(points, degree, tolerance, newStart, newEnd);
    }
    bool rational = false;
    bool closed = false;
    bool periodic = false;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    if (const Tarn::ErrorStatus status = getNurbsData(degree, rational, closed, periodic, points, knots, weights);
        status != Tarn::eOk)
        return status;
    points.reverse();
    weights.reverse();
    // The first knot stays; the intervals between the knots come in reverse order.
    const int k = knots.length();
    // A knot that found no room would have the next one read past the end of the list.
    KoGeDoubleArray reversed;
    if (reversed.append(knots[0]) < 0)
        return Tarn::eOutOfMemory;
    for (int i = 1; i < k; ++i)
        if (reversed.append(reversed[i - 1] + knots[k - i] - knots[k - i - 1]) < 0)
            return Tarn::eOutOfMemory;
    return setNurbsData(degree, rational, closed, periodic, points, reversed, weights, 0.0, 0.0);
}

Tarn::ErrorStatus KoDbImpSpline::makePeriodic()
{
    (void)reachCurve();
    modified(true, false);
    if (modelerEnabled()) {
        const Tarn::ErrorStatus status = kodb::modelerMakeCurvePeriodic(entity());
        if (status == Tarn::eOk && kodb::curveIsPeriodic(entity(), true))
            setSplineType(splineType() | kPeriodic);
        if (!hasFitData())
            setSplineType(splineType() & ~kFitBits);
        return status;
    }
    KoGeNurbCurve3d* held = nurbs();
    if (!held)
        return Tarn::eGeneralModelingFailure;
    double period = 0.0;
    if (!held->isPeriodic(period)) {
        KoGeInterval range(1e-12);
        held->getInterval(range);
        KoGePoint3d startPoint;
        KoGePoint3d endPoint;
        KoGeVector3d startDeriv[1];
        KoGeVector3d endDeriv[1];
        held->evaluate(range.lowerBound(), 1, startPoint, startDeriv);
        held->evaluate(range.upperBound(), 1, endPoint, endDeriv);
        const KoGeVector3d chord = endPoint - startPoint;
        const KoGeVector3d& a = startDeriv[0];
        const KoGeVector3d& b = endDeriv[0];
        bool allowed = !a.isZeroLength() && !b.isZeroLength() && !a.isPerpendicularTo(b);
        if (allowed && a.isParallelTo(b))
            allowed = !a.isCodirectionalTo(chord) && !b.isCodirectionalTo(chord);
        if (!allowed || held->makePeriodic() != Tarn::eOk) {
            (void)aprintf(kodb::messageText(kodb::msg::splineCannotClose));
            return Tarn::eOk;
        }
    }
    std::uint32_t flags = splineType() | kPeriodic;
    if (!held->hasFitData())
        flags &= ~kFitBits;
    setSplineType(flags);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSpline::undoPeriodic()
{
    (void)reachCurve();
    modified(true, false);
    if (modelerEnabled()) {
        const Tarn::ErrorStatus status = kodb::modelerMakeCurveOpen(entity());
        if (status == Tarn::eOk)
            setSplineType(splineType() & ~static_cast<std::uint32_t>(kPeriodic));
        if (!hasFitData())
            setSplineType(splineType() & ~kFitBits);
        return status;
    }
    KoGeNurbCurve3d* held = nurbs();
    if (!held)
        return Tarn::eGeneralModelingFailure;
    double period = 0.0;
    if (held->isPeriodic(period) && held->makeOpen() != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    std::uint32_t flags = splineType() & ~static_cast<std::uint32_t>(kPeriodic);
    if (!held->hasFitData())
        flags &= ~kFitBits;
    setSplineType(flags);
    return Tarn::eOk;
}

int KoDbImpSpline::elevateOrder(int newOrder)
{
    if (!reachCurve())
        return -1;
    if (modelerEnabled()) {
        modified(true, false);
        return kodb::curveElevateOrder(entity(), true, newOrder);
    }
    KoGeNurbCurve3d* held = nurbs();
    if (!held)
        return -1;
    const int present = held->order();
    if (newOrder < present)
        return -1;
    if (newOrder == present)
        return 1;
    modified(true, false);
    return held->elevateDegree(newOrder - present) == Tarn::eOk ? 1 : -1;
}

Tarn::ErrorStatus KoDbImpSpline::concatenateWith(const KoDbImpSpline& other)
{
    (void)reachCurve();
    (void)other.reachCurve();
    if (modelerEnabled()) {
        ENTITY* joined = kodb::modelerJoinCurves(entity(), other.entity());
        if (!joined)
            return Tarn::eGeneralModelingFailure;
        setEntity(joined);
        (void)kodb::modelerPurgeFitData(joined);
        // The joined curve may close or leave the plane of either piece: the flags follow it.
        return recomputeFlags();
    }
    const KoGeNurbCurve3d* mine = nurbs();
    const KoGeNurbCurve3d* theirs = other.nurbs();
    if (!mine || !theirs)
        return Tarn::eGeneralModelingFailure;
    KoGeNurbCurve3d first(*mine);
    KoGeNurbCurve3d second(*theirs);
    KoGePoint3d myStart;
    KoGePoint3d myEnd;
    KoGePoint3d theirStart;
    KoGePoint3d theirEnd;
    KoGeInterval range(1e-12);
    first.getInterval(range, myStart, myEnd);
    second.getInterval(range, theirStart, theirEnd);
    std::unique_ptr<KoGeNurbCurve3d> joined;
    if (myEnd.isEqualTo(theirStart)) {
        joined = std::make_unique<KoGeNurbCurve3d>(first);
        if (joined->joinWith(second) != Tarn::eOk)
            joined.reset();
    } else if (theirEnd.isEqualTo(myStart)) {
        joined = std::make_unique<KoGeNurbCurve3d>(second);
        if (joined->joinWith(first) != Tarn::eOk)
            joined.reset();
    } else if (myStart.isEqualTo(theirStart)) {
        second.reverseParam();
        joined = std::make_unique<KoGeNurbCurve3d>(second);
        if (joined->joinWith(first) != Tarn::eOk)
            joined.reset();
    } else if (myEnd.isEqualTo(theirEnd)) {
        second.reverseParam();
        joined = std::make_unique<KoGeNurbCurve3d>(first);
        if (joined->joinWith(second) != Tarn::eOk)
            joined.reset();
    }
    if (!joined)
        return Tarn::eGeneralModelingFailure;
    modified(true, false);
    joined->purgeFitData();
    return holdCurve(entityOf(joined.release()));
}

Tarn::ErrorStatus KoDbImpSpline::refit()
{
    if (modelerEnabled())
        return entity() && kodb::modelerRefitCurve(entity()) != 0 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
    KoGeNurbCurve3d* held = nurbs();
    if (!held || !held->hasFitData())
        return Tarn::eGeneralModelingFailure;
    KoGePoint3dArray points;
    KoGeTol tolerance;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    if (!held->getFitData(points, tolerance, tangents, start, end))
        return Tarn::eOutOfMemory;
    bool startDefined = false;
    bool endDefined = false;
    if (tangents)
        (void)held->getFitTangents(start, end, startDefined, endDefined);
    const double t = tolerance.equalPoint();
    const KoGeTol tol = t > 0.0 ? kodb::fitToleranceOf(t) : KoGeContext::gTol;
    auto made = std::make_unique<KoGeNurbCurve3d>(points, start, end, startDefined, endDefined, tol);
    if (!made->isValid())
        return Tarn::eGeneralModelingFailure;
    double period = 0.0;
    if (points.first().isEqualTo(points.last()) && !made->isPeriodic(period)) {
        const bool differ = tangents && (startDefined != endDefined || !start.isEqualTo(end));
        if (!differ)
            (void)made->makePeriodic();
    }
    *held = *made;
    return Tarn::eOk;
}

// The fit points through which the curve passes follow the control points: the points at the knots.
Tarn::ErrorStatus KoDbImpSpline::updateExactFitData()
{
    if (modelerEnabled()) {
        if (entity())
            kodb::modelerUpdateFitData(entity());
        return Tarn::eOk;
    }
    KoGeNurbCurve3d* held = nurbs();
    if (!held || !held->hasFitData() || held->order() == 4)
        return Tarn::eOk;
    double period = 0.0;
    const int m = held->isPeriodic(period) ? held->numKnots() : held->numKnots() - held->order();
    if (m < 1)
        return Tarn::eOk;
    // A point or parameter left out would shift the rest: the fit data change only when both lists are whole.
    KoGePoint3dArray points;
    KoGeDoubleArray params;
    kodb::WholeAppend placed(points);
    kodb::WholeAppend measured(params);
    for (int i = 0; i < m && placed.whole() && measured.whole(); ++i) {
        measured.add(held->knotAt(i));
        placed.add(held->evalPoint(held->knotAt(i)));
    }
    if (const Tarn::ErrorStatus listed = kodb::finishAll(placed, measured); listed != Tarn::eOk)
        return listed;
    KoGePoint3d p;
    KoGeVector3d start[1];
    KoGeVector3d end[1];
    held->evaluate(held->knotAt(0), 1, p, start);
    held->evaluate(held->knotAt(m - 1), 1, p, end);
    // The tolerance comes with a copy of the old fit points; one that finds no room leaves the fit data alone.
    KoGePoint3dArray old;
    KoGeTol tolerance;
    bool tangents = false;
    KoGeVector3d a;
    KoGeVector3d b;
    if (!held->getFitData(old, tolerance, tangents, a, b))
        return Tarn::eOutOfMemory;
    held->setFitDataOnly(points, params, start[0], end[0], true, true, tolerance.equalPoint());
    return Tarn::eOk;
}

KoDbCurve* KoDbImpSpline::projectOnto(const KoGePlane& plane, const KoGeVector3d* direction) const
{
    const ENTITY* held = reachCurve();
    if (!held)
        return nullptr;
    if (direction) {
        const double along = plane.normal().dotProduct(*direction);
        if (along * along <= kTinySquared)
            return nullptr;
    }
    ENTITY* projected = kodb::projectCurve(held, modelerEnabled(), plane, direction);
    if (!projected)
        return nullptr;
    if (!modelerEnabled()) {
        // The image of a spline may come back as a simpler curve; the spline holds it as a NURBS.
        auto* image = reinterpret_cast<KoGeCurve3d*>(projected);
        if (image->type() != KoGe::kNurbCurve3d) {
            auto* asNurbs = new KoGeNurbCurve3d(*image);
            delete image;
            if (!asNurbs->isValid()) {
                delete asNurbs;
                return nullptr;
            }
            projected = entityOf(asNurbs);
        }
        reinterpret_cast<KoGeNurbCurve3d*>(projected)->purgeFitData();
    }
    auto* made = new KoDbSpline;
    auto* imp = static_cast<KoDbImpSpline*>(made->imp());
    imp->takeMode(modelerEnabled());
    imp->holdFirstBody(projected);
    // A projection answers no status of its own: a shortage here leaves the new spline's flags as made, planar.
    (void)imp->recomputeFlags();
    imp->setSplineType(imp->splineType() | kPlanar);
    (void)made->setPropertiesFrom(KoDbEntity::cast(publicObject()));
    return made;
}

Tarn::ErrorStatus KoDbImpSpline::breakAtParams(double from, double to, KoDbEntity*& secondPiece)
{
    assertWriteEnabled(1, 1);
    secondPiece = nullptr;
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    const double s = startParam();
    const double e = endParam();
    const bool fromStart = from == kBreakStart || std::fabs(from - s) <= kAtEnd;
    const bool toEnd = to == kBreakEnd || std::fabs(to - e) <= kAtEnd;
    if (fromStart && toEnd)
        return Tarn::eOk;
    modified(true, false);
    if (KoGeNurbCurve3d* held = nurbs())
        held->purgeFitData();
    setSplineType(splineType() & ~kFitBits);
    ENTITY* held = entity();
    const bool closedPeriodic = isClosed() && isPeriodic();
    if (fromStart) {
        kodb::hardTrimByParams(held, modelerEnabled(), false, to);
        return Tarn::eOk;
    }
    if (toEnd) {
        kodb::hardTrimByParams(held, modelerEnabled(), true, from);
        return Tarn::eOk;
    }
    if (closedPeriodic && from > to) {
        kodb::hardTrimByParams(held, modelerEnabled(), true, from);
        kodb::hardTrimByParams(held, modelerEnabled(), false, to);
        return Tarn::eOk;
    }
    auto* copy = KoDbSpline::cast(publicObject()->clone());
    if (!copy)
        return Tarn::eGeneralModelingFailure;
    auto* copyImp = static_cast<KoDbImpSpline*>(copy->imp());
    if (closedPeriodic) {
        // The part after the cut comes round the seam to the part before it: one piece again.
        kodb::hardTrimByParams(copyImp->entity(), modelerEnabled(), false, to);
        kodb::hardTrimByParams(held, modelerEnabled(), true, from);
        const Tarn::ErrorStatus status = concatenateWith(*copyImp);
        delete copy;
        return status;
    }
    kodb::hardTrimByParams(copyImp->entity(), modelerEnabled(), false, to);
    kodb::hardTrimByParams(held, modelerEnabled(), true, from);
    secondPiece = copy;
    return Tarn::eOk;
}

namespace {

/// The curve that an edit of a spline works on: the curve held, or, while the modeler holds the spline, a curve
/// of the geometry library made from the modeler's definition, which `keep` gives back to the modeler.
class EditedCurve
{
public:
    explicit EditedCurve(KoDbImpSpline& spline) : mSpline(spline)
    {
        (void)spline.reachCurve();
        mCurve = spline.nurbs();
        if (mCurve || !spline.modelerEnabled())
            return;
        kodb::SplineNurbs nurbs;
        if (kodb::readSplineNurbs(spline, nurbs) != Tarn::eOk)
            return;
        const KoGeKnotVector knots(nurbs.knots);
        mDefinition = nurbs.rational ? KoGeNurbCurve3d(nurbs.degree, knots, nurbs.points, nurbs.weights, nurbs.periodic)
                                     : KoGeNurbCurve3d(nurbs.degree, knots, nurbs.points, nurbs.periodic);
        if (mDefinition.isValid())
            mCurve = &mDefinition;
    }

    KoGeNurbCurve3d* get() const { return mCurve; }

    /// The spline takes the edited curve, as it is marked modified.
    Tarn::ErrorStatus keep(const KoGeNurbCurve3d& edited)
    {
        mSpline.modified(true, false);
        if (mCurve != &mDefinition) {
            *mCurve = edited;
            return Tarn::eOk;
        }
        int degree = 0;
        bool rational = false;
        bool periodic = false;
        KoGeKnotVector knots;
        KoGePoint3dArray points;
        KoGeDoubleArray weights;
        edited.getDefinitionData(degree, rational, periodic, knots, points, weights);
        // A knot that found no room would give the spline another curve.
        KoGeDoubleArray values;
        for (int i = 0; i < knots.length(); ++i)
            if (values.append(knots[i]) < 0)
                return Tarn::eOutOfMemory;
        return mSpline.setNurbsData(degree, rational, edited.isClosed(), periodic, points, values, weights, 0.0, 0.0);
    }

private:
    KoDbImpSpline& mSpline;
    KoGeNurbCurve3d mDefinition;
    KoGeNurbCurve3d* mCurve = nullptr;
};

} // namespace

// The curve runs on beyond its end along its last polynomial piece, fitted back into the spline.
Tarn::ErrorStatus KoDbImpSpline::extendToParam(double param)
{
    EditedCurve edited(*this);
    KoGeNurbCurve3d* held = edited.get();
    if (!held)
        return Tarn::eGeneralModelingFailure;
    if (!std::isfinite(param))
        return Tarn::eInvalidInput;
    const double s = startParam();
    const double e = endParam();
    if (param >= s && param <= e)
        return Tarn::eGeneralModelingFailure;
    if (isClosed())
        return Tarn::eGeneralModelingFailure;
    const bool atStart = param < s;
    const double from = atStart ? param : e;
    const double to = atStart ? s : param;
    // A sample that found no room would fit the extension through fewer points.
    KoGePoint3dArray points;
    constexpr int kSamples = 8;
    for (int i = 0; i <= kSamples; ++i)
        if (points.append(held->evalPoint(from + (to - from) * i / kSamples)) < 0)
            return Tarn::eOutOfMemory;
    KoGePoint3d p;
    KoGeVector3d first[1];
    KoGeVector3d last[1];
    held->evaluate(from, 1, p, first);
    held->evaluate(to, 1, p, last);
    const KoGeNurbCurve3d piece(points, first[0], last[0], true, true, KoGeContext::gTol);
    if (!piece.isValid())
        return Tarn::eGeneralModelingFailure;
    KoGeNurbCurve3d joined = atStart ? piece : *held;
    if (joined.joinWith(atStart ? *held : piece) != Tarn::eOk)
        return Tarn::eGeneralModelingFailure;
    joined.purgeFitData();
    if (const Tarn::ErrorStatus status = edited.keep(joined); status != Tarn::eOk)
        return status;
    setSplineType(splineType() & ~kFitBits);
    return Tarn::eOk;
}

namespace {

/// The parameter of the point's foot on the curve run on beyond its ends: the nearest of samples along the curve and
/// as far again beyond each end, and the start, each refined towards where the curve's tangent stands square to the
/// point.
double footOnUnboundedCurve(const KoGeNurbCurve3d& curve, double start, double end, const KoGePoint3d& point)
{
    const double span = end - start;
    const auto distance = [&](double t) { return curve.evalPoint(t).distanceTo(point); };
    const auto refine = [&](double t) {
        for (int step = 0; step < 64; ++step) {
            KoGePoint3d at;
            KoGeVector3d derivatives[2];
            curve.evaluate(t, 2, at, derivatives);
            const KoGeVector3d away = at - point;
            const double slope = derivatives[0].dotProduct(derivatives[0]) + away.dotProduct(derivatives[1]);
            if (!(slope > 0.0))
                break;
            const double change = away.dotProduct(derivatives[0]) / slope;
            if (!std::isfinite(change))
                break;
            t -= change;
            if (std::fabs(change) <= 1e-13 * std::max(1.0, span))
                break;
        }
        return t;
    };
    constexpr int kSamples = 300;
    double nearest = start;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = start - span + 3.0 * span * i / kSamples;
        if (distance(t) < distance(nearest))
            nearest = t;
    }
    const double fromNearest = refine(nearest);
    const double fromStart = refine(start);
    return distance(fromStart) < distance(fromNearest) ? fromStart : fromNearest;
}

} // namespace

// The curve runs on to the foot of the point on the curve extended beyond its ends, at the end asked for; a foot
// on the curve itself or beyond the other end extends nothing.
Tarn::ErrorStatus KoDbImpSpline::extendToPoint(bool atStart, const KoGePoint3d& point)
{
    double foot = 0.0;
    {
        EditedCurve edited(*this);
        const KoGeNurbCurve3d* held = edited.get();
        if (!held)
            return Tarn::eGeneralModelingFailure;
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return Tarn::eInvalidInput;
        foot = footOnUnboundedCurve(*held, startParam(), endParam(), point);
    }
    if (!std::isfinite(foot) || (atStart ? foot >= startParam() : foot <= endParam()))
        return Tarn::eGeneralModelingFailure;
    return extendToParam(foot);
}
