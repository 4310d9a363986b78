// The spline: construction, its queries and setters, and the flags word that follows its curve.

#include <kodb/database/core/database.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/curves/knot_vector.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/viewport_table.h>

#include "entities/curves/curve/curve_primitives.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

// Implements the spline entity as a thin public class over an implementation that holds one curve
// body, either a geometry library curve or a body of the modeler, as modelerEnabled() tells. The
// setters that give a whole definition build a new curve and pass it to holdCurve, which reads the
// flags word from it before it replaces the held one. Smaller edits work on the held curve in
// place, after modified() has been called. A query that goes through reachCurve gives a null
// spline its default curve first, while one that asks entity() leaves it null. The fit bits of
// mFlags decide whether fit data is handed out, so they have to follow the curve.
KORX_CONS_DEFINE_MEMBERS(KoDbSpline, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"SPLINE",
                         .appName = u"Plexibase Classes")

namespace {

// Takes the place of a control point or knot tolerance that is not positive. It is also what the
// public getNurbsData reports for both, whatever tolerances the spline was built with.
constexpr double kStandardTolerance = 1e-10;

// Both forms of the curve are held through an ENTITY pointer. In the geometry library form the
// pointer really leads to a KoGeCurve3d, so the cast changes its type alone and nothing may use
// the result as a modeler body.
ENTITY* entityOf(KoGeCurve3d* curve)
{
    return reinterpret_cast<ENTITY*>(curve);
}

} // namespace

namespace kodb {

// An entity that is in no database has no setting to follow and shows no frame.
bool showsSplineFrame(const KoDbEntity& entity)
{
    const KoDbDatabase* database = entity.database();
    return database && database->splframe();
}

// Without a host, a working database, a viewport table or an active viewport record the answer is
// the default vector, so a caller has to allow for that before using it as a direction.
KoGeVector3d currentViewDirection()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    KoDbViewportTable* table = nullptr;
    if (!database || database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoGeVector3d();
    KoDbSymbolTableRecord* record = nullptr;
    KoGeVector3d direction;
    // The direction is copied out while the record is open. The record is closed when it was
    // opened, even if the cast fails, and the table is closed after it on both paths.
    if (table->getAt(u"*Active", record, KoDb::kForRead) == Tarn::eOk) {
        if (const auto* active = KoDbViewportTableRecord::cast(record))
            direction = active->viewDirection();
        (void)record->close();
    }
    (void)table->close();
    return direction;
}

// The entity has no say in the result: the tolerance is the geometry library's global one, read
// anew at each call, so a change of it takes effect at once.
double documentPointTolerance(const KoDbEntity&)
{
    return KoGeContext::gTol.equalPoint();
}

} // namespace kodb

KoDbImpSpline::KoDbImpSpline(KoDbEntity* owner) : KoDbImpModelerCurve(owner) {}

KoDbImpSpline::~KoDbImpSpline() = default;

// Null when the modeler holds the curve, and callers use that to tell the two forms apart. The
// cast relies on the curve being a KoGeNurbCurve3d, so a geometry library curve of another kind
// must not be handed to the spline.
const KoGeNurbCurve3d* KoDbImpSpline::nurbs() const
{
    return static_cast<const KoGeNurbCurve3d*>(curve());
}

KoGeNurbCurve3d* KoDbImpSpline::nurbs()
{
    return static_cast<KoGeNurbCurve3d*>(curve());
}

// A null spline gets its default curve on first reach, quietly: a fit spline from the origin along +X.
const ENTITY* KoDbImpSpline::reachCurve() const
{
    if (const ENTITY* held = entity())
        return held;
    // Two fit points with order 2, thus degree 1, and tolerance 0 give a straight piece from
    // (0,0,0) to (1,0,0).
    KoGePoint3dArray points;
    points.append(KoGePoint3d::kOrigin);
    points.append(KoGePoint3d(1.0, 0.0, 0.0));
    ENTITY* made =
        kodb::curveFromFitPoints(points, 2, 0.0, KoGeVector3d::kXAxis, KoGeVector3d::kXAxis, modelerEnabled());
    if (!made)
        return nullptr;
    // A const query changes the object here, and modified() is not called for it. From now on
    // entity() gives a curve, so code that must tell a null spline from the default one has to ask
    // before anything reaches the curve.
    auto* self = const_cast<KoDbImpSpline*>(this);
    self->holdFirstBody(made);
    // Set by hand because the flags are not read from the curve on this path; a fit with tolerance
    // 0 runs through its points.
    self->mFlags |= kFitThrough;
    return made;
}

// Takes ownership of the new curve whatever the outcome: it ends up held by the spline or deleted,
// so the caller must not free it after a failure.
Tarn::ErrorStatus KoDbImpSpline::holdCurve(ENTITY* made)
{
    // Null empties the spline. The body already held must not go through the trial below, which
    // deletes its curve on failure and would so destroy the spline's own; it has its flags read
    // anew and that is all.
    if (!made || made == entity()) {
        setEntity(made);
        return entity() ? recomputeFlags() : Tarn::eOk;
    }
    return holdCurveOfForm(made, modelerEnabled());
}

// The flags are read of the new curve before the spline takes it over, so that they describe the curve held: a
// shortage while reading them, answered or thrown, deletes the new curve and leaves the spline as it was.
Tarn::ErrorStatus KoDbImpSpline::holdCurveOfForm(ENTITY* made, bool modeler)
{
    // Carries the new curve's flags out of the block, since the trial puts the old ones back into
    // mFlags when it ends.
    std::uint32_t flags = mFlags;
    {
        // Puts the spline's own curve, form and flags back, and deletes the new curve unless it is to be held.
        struct Trial
        {
            KoDbImpSpline& spline;
            // The form goes through both exchanges with the body: after the first it is the
            // spline's own form, and after the second that of the new curve, which deleteLooseBody
            // needs to know how to delete it.
            bool form;
            ENTITY* own;
            std::uint32_t flags;
            // Stays false until the flags have been read, so an early return and an exception both
            // end with the new curve deleted.
            bool read = false;
            ~Trial()
            {
                ENTITY* tried = spline.exchangeBody(own, form);
                spline.mFlags = flags;
                if (!read)
                    deleteLooseBody(tried, form);
            }
        } trial{*this, modeler, nullptr, mFlags};
        // recomputeFlags reads whatever curve the spline holds, so the new one has to sit in the
        // spline while it runs.
        trial.own = exchangeBody(made, trial.form);
        if (const Tarn::ErrorStatus read = recomputeFlags(); read != Tarn::eOk)
            return read;
        flags = mFlags;
        trial.read = true;
    }
    if (modeler != modelerEnabled()) {
        // The old curve is let go while the old form is still set, because a body has to be
        // deleted by the rules of the form it was made in. Changing the form first would match the
        // old curve with the wrong library.
        setEntity(nullptr);
        if (modeler)
            takeMode(true);
        else
            leaveModelerMode();
    }
    setEntity(made);
    mFlags = flags;
    return Tarn::eOk;
}

// A read that fails for another reason than a shortage leaves the flags as they were, and that is all.
Tarn::ErrorStatus KoDbImpSpline::recomputeFlags()
{
    int degree = 0;
    bool rational = false;
    bool closed = false;
    bool periodic = false;
    KoGePoint3dArray points;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    // Both branches fill the same locals, so the flags below are worked out in one way for either
    // form. The modeler branch leaves degree, knots and weights unset, as nothing below reads
    // them.
    if (modelerEnabled()) {
        // The modeler gives no knots, but each value that the flags follow has an entry of its own.
        const ENTITY* held = entity();
        rational = kodb::curveWeightAt(held, true, 0) > 0.0;
        closed = isClosed();
        periodic = kodb::curveIsPeriodic(held, true);
        points = controlPoints();
    } else if (const Tarn::ErrorStatus read = getNurbsData(degree, rational, closed, periodic, points, knots, weights);
               read != Tarn::eOk) {
        return read == Tarn::eOutOfMemory ? read : Tarn::eOk;
    }
    // Clears just the bits that are worked out again below; other bits of the word stay as they
    // are.
    std::uint32_t flags = mFlags & ~(kRational | kClosed | kPeriodic | kPlanar | kLinear | kFitThrough | kFitNear);
    if (rational)
        flags |= kRational;
    if (closed)
        flags |= kClosed;
    if (periodic)
        flags |= kPeriodic;
    double origin[3];
    double normal[3];
    const KoDb::Planarity planarity = kodb::planarityOfPoints(points, origin, normal);
    // A straight spline gets both bits, since it lies in a plane too. A test for kPlanar alone
    // therefore accepts lines, and one for a plane with a definite normal has to rule out kLinear
    // as well.
    if (planarity == KoDb::kPlanar)
        flags |= kPlanar;
    else if (planarity == KoDb::kLinear)
        flags |= kPlanar | kLinear;
    if (hasFitData()) {
        KoGePoint3dArray fit;
        int fitDegree = 0;
        double tolerance = 0.0;
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        // getFitData answers eNotApplicable unless a fit bit is set in mFlags, so both bits are
        // put there for the read. The tolerance it returns then decides: with 0.01 kFitThrough is
        // cleared and kFitNear stays, with 0 it is the other way round.
        flags |= kFitThrough | kFitNear;
        const std::uint32_t before = mFlags;
        mFlags = flags;
        const Tarn::ErrorStatus read = getFitData(fit, fitDegree, tolerance, tangents, start, end);
        if (read == Tarn::eOutOfMemory) {
            // The word was changed only to let the read through, so a shortage has to put it back
            // before leaving.
            mFlags = before;
            return read;
        }
        if (read == Tarn::eOk)
            flags &= tolerance > 0.0 ? ~static_cast<std::uint32_t>(kFitThrough) : ~static_cast<std::uint32_t>(kFitNear);
    }
    mFlags = flags;
    return Tarn::eOk;
}

// Does not make the default curve: a null spline answers 0. KoDbSpline::degree therefore reaches
// the curve first and then takes 1 off, and a result of -1 there means that no curve could be had.
int KoDbImpSpline::order() const
{
    if (modelerEnabled()) {
        // The modeler holds the spline: its order is one above the degree of the definition it gives.
        std::int32_t degree = 0;
        std::int32_t rational = 0;
        std::int32_t periodic = 0;
        KoGePoint3dArray points;
        KoGeDoubleArray knots;
        KoGeDoubleArray weights;
        ENTITY* held = const_cast<ENTITY*>(entity());
        return held && kodb::modelerGetSplineData(held, degree, rational, periodic, points, knots, weights) == Tarn::eOk
                   ? degree + 1
                   : 0;
    }
    const KoGeNurbCurve3d* held = nurbs();
    return held ? held->order() : 0;
}

int KoDbImpSpline::numControlPoints() const
{
    return kodb::curveNumControlPoints(entity(), modelerEnabled());
}

// Reads the points one at a time and stops at the first that cannot be read, so the list may be
// shorter than numControlPoints() says.
KoGePoint3dArray KoDbImpSpline::controlPoints() const
{
    KoGePoint3dArray points;
    const int count = numControlPoints();
    for (int i = 0; i < count; ++i) {
        KoGePoint3d point;
        if (!kodb::curveControlPointAt(entity(), modelerEnabled(), i, point))
            break;
        points.append(point);
    }
    return points;
}

int KoDbImpSpline::numFitPoints() const
{
    const ENTITY* held = entity();
    return held ? kodb::curveNumFitPoints(held, modelerEnabled()) : 0;
}

// Asks the curve and not the flags word. recomputeFlags depends on this, as it calls here while it
// is still working out the fit bits.
bool KoDbImpSpline::hasFitData() const
{
    const ENTITY* held = entity();
    return held && kodb::curveHasFitData(held, modelerEnabled());
}

Tarn::ErrorStatus KoDbImpSpline::getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                              KoGePoint3dArray& points, KoGeDoubleArray& knots,
                                              KoGeDoubleArray& weights) const
{
    // A null spline gives the definition of its default curve here, not an error; the error is for
    // when even that cannot be made.
    if (!reachCurve())
        return Tarn::eDegenerateGeometry;
    const KoGeNurbCurve3d* held = nurbs();
    if (!held) {
        // In modeler mode the modeler holds the spline and gives its definition.
        if (!modelerEnabled())
            return Tarn::eDegenerateGeometry;
        std::int32_t order = 0;
        std::int32_t weighted = 0;
        std::int32_t repeating = 0;
        if (const Tarn::ErrorStatus status = kodb::modelerGetSplineData(const_cast<ENTITY*>(reachCurve()), order,
                                                                        weighted, repeating, points, knots, weights);
            status != Tarn::eOk)
            return status;
        // Despite its name the local holds the degree: order() adds 1 to the value from the same
        // call. A cubic spline gives 3 here and 4 there.
        degree = order;
        rational = weighted != 0;
        periodic = repeating != 0;
        closed = isClosed();
        return Tarn::eOk;
    }
    KoGeKnotVector vector(1e-9);
    held->getDefinitionData(degree, rational, periodic, vector, points, weights);
    // The definition's lists run short in silence; a list cut short would describe another spline, and a writer
    // would read weights past the end of a short list.
    const bool whole =
        !held->isValid() || (points.length() == held->numControlPoints() && vector.length() == held->numKnots() &&
                             (!rational || weights.length() == points.length()));
    knots.setLogicalLength(0);
    kodb::WholeAppend copied(knots);
    // The loop does not start when a list came back short, so the copy is not begun for a
    // definition that is to be refused.
    for (int i = 0; i < vector.length() && whole; ++i)
        (void)copied.add(vector[i]);
    // All three lists are emptied together, so the caller is not left with points that lack their
    // knots or weights. The degree and the rational and periodic marks have been written by then
    // and mean nothing after this status.
    if (!whole || !copied.whole()) {
        points.setLogicalLength(0);
        weights.setLogicalLength(0);
        knots.setLogicalLength(0);
        return Tarn::eOutOfMemory;
    }
    // Closed is judged by whether the ends meet, not by how the curve was built, so it may differ
    // from the value that was given to setNurbsData.
    closed = isClosed();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSpline::getFitData(KoGePoint3dArray& points, int& degree, double& tolerance,
                                            bool& tangentsExist, KoGeVector3d& startTangent,
                                            KoGeVector3d& endTangent) const
{
    // The flags word is the gate here, so fit data in the curve stays out of reach until one of
    // the two bits is set. Code that changes the curve's fit data has to keep the bits in step.
    if (!(mFlags & (kFitThrough | kFitNear)))
        return Tarn::eNotApplicable;
    const ENTITY* held = entity();
    if (!held)
        return Tarn::eGeneralModelingFailure;
    points.setLogicalLength(0);
    if (const Tarn::ErrorStatus status =
            kodb::curveGetFitData(held, modelerEnabled(), points, tolerance, tangentsExist, startTangent, endTangent);
        status != Tarn::eOk)
        return status;
    // A successful read without points is treated as a failure, so callers may count on at least
    // one point after eOk.
    if (points.isEmpty())
        return Tarn::eGeneralModelingFailure;
    // The fit read gives no degree, so it is taken from the order of the curve that was fitted.
    degree = order() - 1;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                              const KoGePoint3dArray& points, const KoGeDoubleArray& knots,
                                              const KoGeDoubleArray& weights, double controlPointTolerance,
                                              double knotTolerance)
{
    // Written as a negated comparison so that a NaN, which fails every comparison, is replaced by
    // the standard value along with 0 and negative numbers.
    if (!(controlPointTolerance > 0.0))
        controlPointTolerance = kStandardTolerance;
    if (!(knotTolerance > 0.0))
        knotTolerance = kStandardTolerance;
    // A spline asked for as closed is built as periodic too: closed true with periodic false still
    // passes true for the periodic argument.
    ENTITY* made = kodb::curveFromControlPoints(degree, rational, closed, closed || periodic, points, knots, weights,
                                                controlPointTolerance, knotTolerance, modelerEnabled());
    if (!made)
        return Tarn::eGeneralModelingFailure;
    return holdCurve(made);
}

Tarn::ErrorStatus KoDbImpSpline::setFitData(const KoGePoint3dArray& points, int degree, double tolerance,
                                            const KoGeVector3d& startTangent, const KoGeVector3d& endTangent)
{
    // Nothing has been touched when a check refuses the input, so the spline keeps its curve. A
    // tolerance of 0 is allowed and asks for a curve through the points.
    if (points.length() < 2 || degree < 1 || !std::isfinite(tolerance) || tolerance < 0.0)
        return Tarn::eGeneralModelingFailure;
    const double pointTolerance = kodb::documentPointTolerance(*KoDbEntity::cast(publicObject()));
    // Two points that fall together span no curve. Coinciding points in a longer list are not
    // looked for here.
    if (points.length() == 2 && points[0].distanceTo(points[1]) <= pointTolerance)
        return Tarn::eGeneralModelingFailure;
    // A NaN or infinite coordinate passes the distance check above, or is not seen by it at all,
    // so each point is tested before the curve is built.
    for (int i = 0; i < points.length(); ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
            return Tarn::eGeneralModelingFailure;
    // The builder takes the order, one more than the degree: degree 3 goes in as 4.
    ENTITY* made = kodb::curveFromFitPoints(points, degree + 1, tolerance, startTangent, endTangent, modelerEnabled());
    if (!made)
        return Tarn::eGeneralModelingFailure;
    return holdCurve(made);
}

Tarn::ErrorStatus KoDbImpSpline::setFromEllipse(const KoGePoint3d& center, const KoGeVector3d& normal,
                                                const KoGeVector3d& majorAxis, double ratio, double startParam,
                                                double endParam)
{
    ENTITY* made = kodb::curveFromEllipse(center, normal, majorAxis, ratio, startParam, endParam, modelerEnabled());
    if (!made)
        return Tarn::eGeneralModelingFailure;
    if (const Tarn::ErrorStatus held = holdCurve(made); held != Tarn::eOk)
        return held;
    // A null result counts as a failure even when the curve was taken over without an error, so
    // eOk means that the spline has a curve.
    return isNull() ? Tarn::eGeneralModelingFailure : Tarn::eOk;
}

// Closed means that the end points agree within the geometry library's tolerance. A null spline
// gets its default curve first and answers false, as (0,0,0) and (1,0,0) are apart.
bool KoDbImpSpline::isClosed() const
{
    if (!reachCurve())
        return false;
    return startPoint().isEqualTo(endPoint());
}

// Unlike isClosed this leaves a null spline null and answers false for it. The two are independent
// questions: ends that meet do not make the curve periodic.
bool KoDbImpSpline::isPeriodic() const
{
    const ENTITY* held = entity();
    return held && kodb::curveIsPeriodic(held, modelerEnabled());
}

bool KoDbImpSpline::isPlanar() const
{
    // One or two points lie in some plane in any case, so no plane has to be worked out for them.
    if (numControlPoints() < 3)
        return true;
    KoGePlane plane;
    KoDb::Planarity result = KoDb::kNonPlanar;
    return getPlane(plane, result) == Tarn::eOk && result != KoDb::kNonPlanar;
}

// Judges the control points, not points on the curve. The two results are written on success
// alone.
bool KoDbImpSpline::isLinear(KoGePoint3d& point, KoGeVector3d& direction) const
{
    const KoGePoint3dArray points = controlPoints();
    if (points.length() < 2)
        return false;
    const KoGePoint3d first = points.first();
    const KoGePoint3d last = points.last();
    KoGeVector3d span = last - first;
    // When the first and last points agree there is no direction to measure against, and the
    // division below would be by zero.
    if (span.isZeroLength())
        return false;
    const KoGeVector3d unit = span / span.length();
    // Takes the part of each inner point that lies across the line and compares its length with
    // the tolerance. For (0,0,0), (2,1,0), (4,0,0) the unit is (1,0,0) and the middle point leaves
    // (0,1,0), of length 1, so the spline is not linear. Points beyond the ends pass if they are
    // on the line.
    for (int i = 1; i + 1 < points.length(); ++i) {
        const KoGeVector3d d = points[i] - first;
        if ((d - unit * d.dotProduct(unit)).length() > KoGeContext::gTol.equalPoint())
            return false;
    }
    point = first;
    // The direction is the full span, not a unit vector: its length is the distance between the
    // end points.
    direction = span;
    return true;
}

KoDb::Planarity KoDbImpSpline::planarity(KoGePoint3d& origin, KoGeVector3d& normal) const
{
    // A null spline is not given its default curve here, and origin and normal keep what the
    // caller had in them.
    if (!entity())
        return KoDb::kNonPlanar;
    const KoGePoint3dArray points = controlPoints();
    double o[3];
    double n[3];
    const KoDb::Planarity result = kodb::planarityOfPoints(points, o, n);
    origin.set(o[0], o[1], o[2]);
    normal.set(n[0], n[1], n[2]);
    return result;
}

// Both ends of the range come from one call, of which this keeps the start and endParam the end.
// Without a curve both answer 0.
double KoDbImpSpline::startParam() const
{
    double start = 0.0;
    double end = 0.0;
    if (const ENTITY* held = reachCurve())
        kodb::modelerGetCurveParams(held, start, end, modelerEnabled());
    return start;
}

double KoDbImpSpline::endParam() const
{
    double start = 0.0;
    double end = 0.0;
    if (const ENTITY* held = reachCurve())
        kodb::modelerGetCurveParams(held, start, end, modelerEnabled());
    return end;
}

// The caller owns the new spline. Null comes back when the curve cannot be copied or its flags
// cannot be read for want of memory.
KoDbSpline* KoDbImpSpline::toSpline() const
{
    auto* made = new KoDbSpline;
    // The copy keeps this spline's form, whatever the document's setting now.
    static_cast<KoDbImpSpline*>(made->imp())->takeMode(modelerEnabled());
    // A geometry library curve is copied here and its flags read from the copy. A modeler body is
    // copied by its own call, and the flags are taken over, since the copy describes the same
    // curve.
    if (const KoGeNurbCurve3d* held = nurbs()) {
        auto* imp = static_cast<KoDbImpSpline*>(made->imp());
        imp->holdFirstBody(entityOf(new KoGeNurbCurve3d(*held)));
        if (imp->recomputeFlags() != Tarn::eOk) {
            // The copied curve belongs to the new spline by now, so deleting the spline is all the
            // cleanup there is to do.
            delete made;
            return nullptr;
        }
    } else if (const ENTITY* copy = kodb::copyCurve(entity(), modelerEnabled())) {
        auto* imp = static_cast<KoDbImpSpline*>(made->imp());
        imp->holdFirstBody(const_cast<ENTITY*>(copy));
        imp->mFlags = mFlags;
    } else {
        delete made;
        return nullptr;
    }
    (void)made->setPropertiesFrom(KoDbEntity::cast(publicObject()));
    return made;
}

// Works on a copy, so the source stays the caller's. A refused source or a shortage leaves the
// spline with its earlier curve and form.
Tarn::ErrorStatus KoDbImpSpline::setFromNurbCurve(const KoGeNurbCurve3d& source)
{
    assertWriteEnabled(1, 1);
    if (!source.isValid())
        return Tarn::eGeneralModelingFailure;
    // The spline works with the geometry library from now on, unless the copy cannot be read for its flags.
    return holdCurveOfForm(entityOf(new KoGeNurbCurve3d(source)), false);
}

KoDbSpline::KoDbSpline() : KoDbCurve(new KoDbImpSpline(this)) {}

// The status is dropped because a constructor cannot return it. A definition that is refused
// leaves a null spline, which shows through isNull(), but only until a query such as degree()
// gives it the default curve.
KoDbSpline::KoDbSpline(int degree, bool rational, bool closed, bool periodic, const KoGePoint3dArray& controlPoints,
                       const KoGeDoubleArray& knots, const KoGeDoubleArray& weights, double controlPointTolerance,
                       double knotTolerance)
    : KoDbSpline()
{
    (void)splineImp()->setNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights,
                                    controlPointTolerance, knotTolerance);
}

KoDbSpline::KoDbSpline(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent,
                       const KoGeVector3d& endTangent, int degree, double fitTolerance)
    : KoDbSpline()
{
    (void)splineImp()->setFitData(fitPoints, degree, fitTolerance, startTangent, endTangent);
}

KoDbSpline::KoDbSpline(const KoGePoint3dArray& fitPoints, int degree, double fitTolerance) : KoDbSpline()
{
    (void)splineImp()->setFitData(fitPoints, degree, fitTolerance, KoGeVector3d(), KoGeVector3d());
}

KoDbSpline::KoDbSpline(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
                       double radiusRatio, double startParam, double endParam)
    : KoDbSpline()
{
    (void)splineImp()->setFromEllipse(center, unitNormal, majorAxis, radiusRatio, startParam, endParam);
}

KoDbSpline::KoDbSpline(KoDbImpSpline* imp) : KoDbCurve(imp) {}

KoDbSpline::~KoDbSpline() = default;

// Gives a writable implementation even from a const spline, so the compiler does not keep the
// const queries from changing it. The cast holds because each constructor passes on a
// KoDbImpSpline.
KoDbImpSpline* KoDbSpline::splineImp() const
{
    return static_cast<KoDbImpSpline*>(imp());
}

Tarn::ErrorStatus KoDbSpline::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted and still answered with eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x59A224A2, 0xBEF8, 0x4C89, {0x96, 0xE0, 0x83, 0xA5, 0x41, 0x1A, 0xBB, 0x6C}};
    return Tarn::eOk;
}

// Does not reach the curve, so asking leaves a null spline null.
bool KoDbSpline::isNull() const
{
    return splineImp()->isNull();
}

int KoDbSpline::degree() const
{
    (void)splineImp()->reachCurve();
    return splineImp()->order() - 1;
}

bool KoDbSpline::isRational() const
{
    return weightAt(0) >= 0.0;
}

bool KoDbSpline::isPlanar() const
{
    return splineImp()->isPlanar();
}

bool KoDbSpline::isClosed() const
{
    return splineImp()->isClosed();
}

bool KoDbSpline::isPeriodic() const
{
    return splineImp()->isPeriodic();
}

int KoDbSpline::numControlPoints() const
{
    (void)splineImp()->reachCurve();
    return splineImp()->numControlPoints();
}

// The index is not checked here: the curve call judges it and answers false for a point it cannot
// give.
Tarn::ErrorStatus KoDbSpline::getControlPointAt(int index, KoGePoint3d& point) const
{
    const KoDbImpSpline* s = splineImp();
    const ENTITY* held = s->reachCurve();
    return kodb::curveControlPointAt(held, s->modelerEnabled(), index, point) ? Tarn::eOk
                                                                              : Tarn::eGeneralModelingFailure;
}

int KoDbSpline::numFitPoints() const
{
    (void)splineImp()->reachCurve();
    return splineImp()->numFitPoints();
}

Tarn::ErrorStatus KoDbSpline::getFitPointAt(int index, KoGePoint3d& point) const
{
    const KoDbImpSpline* s = splineImp();
    (void)s->reachCurve();
    if (!(s->splineType() & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear)))
        return Tarn::eNotApplicable;
    const ENTITY* held = s->entity();
    KoGePoint3d found;
    // The call returns the number of fit points, not a yes or no, and a negative number for a
    // shortage. The index is checked against that count afterwards: with 4 points, index 4 fails
    // although the call returned 4.
    const std::int32_t count = held ? kodb::curveFitPointAt(held, s->modelerEnabled(), index, found) : 0;
    if (count < 0)
        return Tarn::eOutOfMemory;
    if (count == 0 || index < 0 || index >= count)
        return Tarn::eGeneralModelingFailure;
    // Copied from a local so that the caller's point stays as it was after a failure.
    point = found;
    return Tarn::eOk;
}

// A result of 0 stands both for a fit through the points and for a spline without a fit tolerance
// to give; hasFitData() tells the two apart.
double KoDbSpline::fitTolerance() const
{
    const ENTITY* held = splineImp()->reachCurve();
    double tolerance = 0.0;
    if (!held || !kodb::curveGetFitTolerance(held, splineImp()->modelerEnabled(), tolerance))
        return 0.0;
    return tolerance;
}

Tarn::ErrorStatus KoDbSpline::getFitTangents(KoGeVector3d& startTangent, KoGeVector3d& endTangent) const
{
    const ENTITY* held = splineImp()->reachCurve();
    KoGeVector3d start;
    KoGeVector3d end;
    if (!held || !kodb::curveGetFitTangents(held, splineImp()->modelerEnabled(), start, end))
        return Tarn::eGeneralModelingFailure;
    startTangent = start;
    endTangent = end;
    return Tarn::eOk;
}

bool KoDbSpline::hasFitData() const
{
    (void)splineImp()->reachCurve();
    return splineImp()->hasFitData();
}

Tarn::ErrorStatus KoDbSpline::getFitData(KoGePoint3dArray& fitPoints, int& degree, double& fitTolerance,
                                         bool& tangentsExist, KoGeVector3d& startTangent,
                                         KoGeVector3d& endTangent) const
{
    (void)splineImp()->reachCurve();
    // Everything is read into locals first, so a failed read leaves all of the caller's arguments
    // unchanged.
    KoGePoint3dArray points;
    int d = 0;
    double tolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    if (const Tarn::ErrorStatus status = splineImp()->getFitData(points, d, tolerance, tangents, start, end);
        status != Tarn::eOk)
        return status;
    // Taken over, not copied: a copy could find no room.
    fitPoints = std::move(points);
    degree = d;
    fitTolerance = tolerance;
    tangentsExist = tangents;
    startTangent = start;
    endTangent = end;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpline::getNurbsData(int& degree, bool& rational, bool& closed, bool& periodic,
                                           KoGePoint3dArray& controlPoints, KoGeDoubleArray& knots,
                                           KoGeDoubleArray& weights, double& controlPointTolerance,
                                           double& knotTolerance) const
{
    // Filled aside and taken over whole, so that a failure leaves the caller's lists as they came.
    KoGePoint3dArray points;
    KoGeDoubleArray knotValues;
    KoGeDoubleArray weightValues;
    if (const Tarn::ErrorStatus status =
            splineImp()->getNurbsData(degree, rational, closed, periodic, points, knotValues, weightValues);
        status != Tarn::eOk)
        return status;
    controlPoints = std::move(points);
    knots = std::move(knotValues);
    weights = std::move(weightValues);
    controlPointTolerance = kStandardTolerance;
    knotTolerance = kStandardTolerance;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodb::readSplineNurbs(const KoDbSpline& spline, SplineNurbs& nurbs)
{
    return spline.getNurbsData(nurbs.degree, nurbs.rational, nurbs.closed, nurbs.periodic, nurbs.points, nurbs.knots,
                               nurbs.weights, nurbs.pointTolerance, nurbs.knotTolerance);
}

Tarn::ErrorStatus kodb::readSplineNurbs(const KoDbImpSpline& spline, SplineNurbs& nurbs)
{
    return spline.getNurbsData(nurbs.degree, nurbs.rational, nurbs.closed, nurbs.periodic, nurbs.points, nurbs.knots,
                               nurbs.weights);
}

// An index out of range and a missing curve both answer -1, so a caller has to test for a negative
// value before using the result as a weight.
double KoDbSpline::weightAt(int index) const
{
    const KoDbImpSpline* s = splineImp();
    const ENTITY* held = s->reachCurve();
    if (!held || index < 0 || index >= s->numControlPoints())
        return -1.0;
    return kodb::curveWeightAt(held, s->modelerEnabled(), index);
}

Tarn::ErrorStatus KoDbSpline::setNurbsData(int degree, bool rational, bool closed, bool periodic,
                                           const KoGePoint3dArray& controlPoints, const KoGeDoubleArray& knots,
                                           const KoGeDoubleArray& weights, double controlPointTolerance,
                                           double knotTolerance)
{
    assertWriteEnabled();
    return splineImp()->setNurbsData(degree, rational, closed, periodic, controlPoints, knots, weights,
                                     controlPointTolerance, knotTolerance);
}

Tarn::ErrorStatus KoDbSpline::setFitData(const KoGePoint3dArray& fitPoints, int degree, double fitTolerance,
                                         const KoGeVector3d& startTangent, const KoGeVector3d& endTangent)
{
    assertWriteEnabled();
    return splineImp()->setFitData(fitPoints, degree, fitTolerance, startTangent, endTangent);
}

// A null spline has no curve to change: nothing is made for it here.
Tarn::ErrorStatus KoDbSpline::setControlPointAt(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    ENTITY* held = s->entity();
    if (!held)
        return Tarn::eDegenerateGeometry;
    if (index < 0 || index >= s->numControlPoints())
        return Tarn::eGeneralModelingFailure;
    // Called after the checks, so that a refused index marks nothing, and before the curve
    // changes.
    s->modified(true, false);
    return kodb::curveSetControlPointAt(held, s->modelerEnabled(), index, point) == 1 ? Tarn::eOk
                                                                                      : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus KoDbSpline::setFitPointAt(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3dArray points;
    int degree = 0;
    double tolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    // This is the public read, so a null spline has its default curve and two fit points by now. A
    // spline without fit data leaves here with eNotApplicable.
    if (const Tarn::ErrorStatus status = getFitData(points, degree, tolerance, tangents, start, end);
        status != Tarn::eOk)
        return status;
    if (index < 0 || index >= points.length())
        return Tarn::eInvalidInput;
    points[index] = point;
    // A periodic spline has its first and last fit points in one place, so moving one moves the
    // other. With 5 points, a change at index 0 is written to index 4 too; otherwise the refit
    // would start and end at different points.
    if (isPeriodic()) {
        if (index == 0)
            points[points.length() - 1] = point;
        else if (index == points.length() - 1)
            points[0] = point;
    }
    // The whole curve is fitted anew from the changed list, so a weight or control point that was
    // set by hand does not carry over.
    return splineImp()->setFitData(points, degree, tolerance, start, end);
}

Tarn::ErrorStatus KoDbSpline::insertFitPointAt(int index, const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoGePoint3dArray points;
    int degree = 0;
    double tolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    if (getFitData(points, degree, tolerance, tangents, start, end) != Tarn::eOk || points.length() < 2 || degree < 1)
        return Tarn::eGeneralModelingFailure;
    // An index out of range is moved to the nearer end and not refused, unlike in setFitPointAt
    // and removeFitPointAt. With 4 points, -3 inserts at the front and 99 appends at index 4.
    index = std::clamp(index, 0, points.length());
    points.insertAt(index, point);
    return splineImp()->setFitData(points, degree, tolerance, start, end);
}

Tarn::ErrorStatus KoDbSpline::removeFitPointAt(int index)
{
    assertWriteEnabled();
    KoGePoint3dArray points;
    int degree = 0;
    double tolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    // Three points are needed so that two remain, the fewest that setFitData accepts.
    if (getFitData(points, degree, tolerance, tangents, start, end) != Tarn::eOk || points.length() < 3 || degree < 1)
        return Tarn::eGeneralModelingFailure;
    if (index < 0 || index >= points.length())
        return Tarn::eInvalidInput;
    points.removeAt(index);
    return splineImp()->setFitData(points, degree, tolerance, start, end);
}

namespace {

/// A change of a fit spline's fit data and its refit, whole or not at all: the curve is copied aside first and comes
/// back, with the spline's type, when the change fails or runs out of memory, answered or thrown.
template <class Change>
Tarn::ErrorStatus changeFitData(KoDbImpSpline& spline, Change change)
{
    ENTITY* kept = nullptr;
    try {
        // Copied in the spline's present form, which must still be the form when the copy is put
        // back or deleted below. The change may therefore not switch the spline between modeler
        // and geometry library.
        kept = kodb::copyCurve(spline.entity(), spline.modelerEnabled());
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    if (!kept)
        return Tarn::eOutOfMemory;
    const std::uint32_t type = spline.splineType();
    // The status starts as a shortage, so it already holds the right answer if the change throws
    // before it can be assigned.
    Tarn::ErrorStatus status = Tarn::eOutOfMemory;
    try {
        status = change();
    } catch (const std::bad_alloc&) {
        status = Tarn::eOutOfMemory;
    }
    if (status == Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(kept, spline.modelerEnabled());
        return status;
    }
    // After a failure the spline holds the copy and no longer the body it had before. A pointer to
    // the curve taken before the call must not be used after it, which is why the changes ask
    // entity() themselves.
    spline.setEntity(kept);
    spline.setSplineType(type);
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbSpline::setFitTol(double tolerance)
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    // The negated comparison refuses NaN and negative values, and isfinite refuses infinity. The
    // public hasFitData reaches the curve, so entity() is filled by the time the change runs.
    if (!(tolerance >= 0.0) || !std::isfinite(tolerance) || !hasFitData())
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    std::uint32_t flags =
        s->splineType() & ~static_cast<std::uint32_t>(KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear);
    // Uses the same rule as recomputeFlags: 0 makes a fit through the points, and a tolerance such
    // as 0.01 a fit near them.
    flags |= tolerance > 0.0 ? KoDbImpSpline::kFitNear : KoDbImpSpline::kFitThrough;
    return changeFitData(*s, [&] {
        if (const Tarn::ErrorStatus status = kodb::curveSetFitTolerance(s->entity(), s->modelerEnabled(), tolerance);
            status != Tarn::eOk)
            return status;
        // Set within the change and not before it, so that a refit that fails has the old type put
        // back along with the old curve.
        s->setSplineType(flags);
        return s->refit();
    });
}

Tarn::ErrorStatus KoDbSpline::setFitTangents(const KoGeVector3d& startTangent, const KoGeVector3d& endTangent)
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    // The curve is reached first because the implementation's hasFitData does not make the default
    // curve and would refuse a null spline.
    if (!s->reachCurve() || !s->hasFitData())
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    return changeFitData(*s, [&] {
        // The tangents are stored in the curve first and take effect on its shape through the
        // refit. If either step fails, the kept copy undoes both.
        if (const Tarn::ErrorStatus status =
                kodb::curveSetFitTangents(s->entity(), s->modelerEnabled(), startTangent, endTangent);
            status != Tarn::eOk)
            return status;
        return s->refit();
    });
}

Tarn::ErrorStatus KoDbSpline::purgeFitData()
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    (void)s->reachCurve();
    if (!(s->splineType() & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear)))
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    // The type below is cleared only once the curve has given up its fit data, so a refusal leaves
    // curve and flags in agreement.
    if (ENTITY* held = s->entity(); held && !kodb::curvePurgeFitData(held, s->modelerEnabled()))
        return Tarn::eGeneralModelingFailure;
    // With both bits gone getFitData answers eNotApplicable, and the spline goes on as one defined
    // by its control points.
    s->setSplineType(s->splineType() &
                     ~static_cast<std::uint32_t>(KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSpline::updateFitData()
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    (void)s->reachCurve();
    const std::uint32_t flags = s->splineType();
    if (!(flags & (KoDbImpSpline::kFitThrough | KoDbImpSpline::kFitNear)))
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    // A fit within a tolerance is not brought up to date but loses its fit data; only a fit
    // through its points keeps data that can be renewed from the curve.
    if (flags & KoDbImpSpline::kFitNear)
        return purgeFitData();
    return s->updateExactFitData();
}

// The size of the weight counts and not its sign: -1 passes the tolerance check, while 0 does not.
// A null spline gets its default curve first, so index 0 or 1 may be set on it.
Tarn::ErrorStatus KoDbSpline::setWeightAt(int index, double weight)
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    ENTITY* held = const_cast<ENTITY*>(s->reachCurve());
    if (!held || index < 0 || index >= s->numControlPoints() || !std::isfinite(weight))
        return Tarn::eGeneralModelingFailure;
    // A curve is built from control data only with weights of at least the point tolerance: a smaller one would
    // leave a spline that a drawing file's read cannot build again.
    if (!(std::fabs(weight) >= KoGeContext::gTol.equalPoint()))
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    return kodb::curveSetWeightAt(held, s->modelerEnabled(), index, weight) == 1 ? Tarn::eOk
                                                                                 : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus KoDbSpline::insertKnot(double param)
{
    assertWriteEnabled();
    KoDbImpSpline* s = splineImp();
    ENTITY* held = const_cast<ENTITY*>(s->reachCurve());
    // Only a value that is not finite is refused here; whether the parameter lies within the
    // curve's range is left to the curve call.
    if (!held || !std::isfinite(param))
        return Tarn::eGeneralModelingFailure;
    s->modified(true, false);
    return kodb::curveInsertKnot(held, s->modelerEnabled(), param) ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// The implementation counts in orders, so the new degree goes in with 1 added: degree 5 asks for
// order 6.
Tarn::ErrorStatus KoDbSpline::elevateDegree(int newDegree)
{
    assertWriteEnabled();
    // Only 1 is success: a modeler without the entry answers 0.
    return splineImp()->elevateOrder(newDegree + 1) == 1 ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus KoDbSpline::reverseCurve()
{
    assertWriteEnabled();
    return splineImp()->reverseCurve();
}
