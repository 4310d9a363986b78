// The ellipse: construction, its defining values and the rules of its parameters and angles.

#include <kodb/entities/curves/ellipse.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "entities/curves/round/ellipse_imp.h"
#include "entities/curves/round/round_geometry.h"
#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

// Keeps an ellipse in one of two forms, a geometry library arc or a modeler entity, and hides the
// difference from the public class. Reads go through arc() or arcOrDefault(), which present either
// form as an arc; writes branch on modelerEnabled(). The stored range is in parameters, and angles
// are derived from them through the radius ratio on each call. Whole definitions pass through
// setParameters, which builds a replacement and swaps it in last, while changes to one end or to
// the ratio alter the held curve.
KORX_CONS_DEFINE_MEMBERS(KoDbEllipse, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"ELLIPSE",
                         .appName = u"Plexibase Classes")

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
constexpr double kPi = std::numbers::pi;
// Two parameters closer than this count as one, so a range this short is refused. setRadiusRatio
// also uses it as its smallest ratio.
constexpr double kParamTolerance = 1e-7;
// The smallest ratio setParameters takes outside modeler mode; in modeler mode the modeler's own
// resolution replaces it.
constexpr double kRatioTolerance = 1e-6;
// Leaves room for a ratio that rounding has pushed just past 1; the setters that accept such a
// value cut it back to 1.
constexpr double kRatioCeiling = 1.0000001;
// A span of at least a turn less the parameter tolerance is a full ellipse.
constexpr double kFullSpan = 6.283185207179586;
// Parameters beyond this are refused: no drawing measures a turn count that large.
constexpr double kParamLimit = 1e100;

// Brings a value within about a turn of the reference by whole turns, arithmetically.
double nearTurn(double value, double reference)
{
    // The result lies within half a turn of the reference, whatever the size of the input: 7.0
    // against 0 gives round(1.11) = 1 turn off, so 0.717. Counting the turns by division avoids a
    // loop that would run very long for huge values.
    return value - kTurn * std::round((value - reference) / kTurn);
}

} // namespace

namespace kodb {

// Returns a new arc that the caller owns, or null when the input defines no ellipse. The major
// axis carries the major radius as its length, and the minor direction is normal × major, so the
// parameter runs counter-clockwise about the normal.
KoGeEllipArc3d* makeEllipseArc(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& majorAxis,
                               double ratio, double startParam, double endParam)
{
    // Compared with squared lengths, so it refuses vectors no longer than 1e-10 without taking a
    // root.
    constexpr double kTinySquared = 1.0000000000000001e-20;
    if (normal.dotProduct(normal) <= kTinySquared || majorAxis.dotProduct(majorAxis) <= kTinySquared ||
        std::fabs(startParam - endParam) <= 1e-10)
        return nullptr;
    const KoGeVector3d unitNormal = normal.normal();
    const double major = majorAxis.length();
    // The quotient is the cosine between the major axis and the normal. The axis has to lie in the
    // plane, otherwise the cross product below would give a minor axis belonging to a different
    // plane.
    if (std::fabs(majorAxis.dotProduct(unitNormal)) / major >= 1e-10)
        return nullptr;
    if (endParam - startParam > kTurn)
        endParam = startParam + kTurn;
    const KoGeVector3d unitMajor = majorAxis / major;
    const KoGeVector3d unitMinor = unitNormal.crossProduct(unitMajor).normal();
    return new KoGeEllipArc3d(center, unitMajor, unitMinor, major, major * ratio, startParam, endParam);
}

// Converts any entity for which getEntityEllipseData can give ellipse data. Null means that the
// data could not be had or that setParameters refused it; on success the entity's properties are
// carried over.
std::unique_ptr<KoDbEllipse> ellipseOfRound(const KoDbEntity& round)
{
    EllipseData data;
    if (getEntityEllipseData(&round, data) != Tarn::eOk)
        return nullptr;
    auto made = std::make_unique<KoDbEllipse>();
    if (made->setParameters(data.center, data.normal, data.majorAxis, data.radiusRatio, data.startParam,
                            data.endParam) != Tarn::eOk)
        return nullptr;
    (void)made->setPropertiesFrom(&round);
    return made;
}

// On success the caller owns the copy; the pointer is cleared first, so the failures found here
// leave it null. The source entity is never changed.
Tarn::ErrorStatus transformedCopyOfRound(const KoDbEntity& round, const KoGeMatrix3d& transform, KoDbEntity*& copy)
{
    copy = nullptr;
    if (!transform.isUniScaledOrtho()) {
        // A transform that does not keep circles makes an ellipse of it.
        const std::unique_ptr<KoDbEllipse> ellipse = ellipseOfRound(round);
        if (!ellipse)
            return Tarn::eDegenerateGeometry;
        // The ellipse is only an intermediate and dies with this scope; what the caller receives
        // is its transformed copy.
        return ellipse->getTransformedCopy(transform, copy);
    }
    KoDbEntity* clone = KoDbEntity::cast(round.clone());
    if (!clone)
        return Tarn::eOutOfMemory;
    if (const Tarn::ErrorStatus status = clone->transformBy(transform); status != Tarn::eOk) {
        // The clone has not been handed out yet, so it has to be deleted here or it would leak.
        delete clone;
        return status;
    }
    copy = clone;
    return Tarn::eOk;
}

// Moves the parameter by whole turns into the turn that begins at start, from start - 1e-7 up to
// but not including start + 2π - 1e-7. With start 1, a parameter of 0.5 becomes 6.783. Returns
// false and leaves the parameter alone when either value is not finite.
bool normaliseAgainst(double& param, double start)
{
    if (!std::isfinite(param) || !std::isfinite(start))
        return false;
    // Aiming at the middle of the wanted turn puts the value in it at once; the loops below only
    // settle the edges, where rounding or the tolerance decides.
    param = nearTurn(param, start + kPi);
    while (start - kParamTolerance > param)
        param += kTurn;
    // A point at the start is the start, not a turn past it.
    while (param - kTurn >= start - kParamTolerance)
        param -= kTurn;
    return true;
}

// Restores the rule that the major radius is the longer one, without moving any point of the
// curve. An arc whose ratio is at most 1 is left as it is.
void normaliseAxes(KoGeEllipArc3d& arc)
{
    if (arc.majorRadius() <= 0.0 || arc.minorRadius() / arc.majorRadius() <= 1.0)
        return;
    // The old minor axis becomes the major one and the old major axis is negated, which keeps the
    // normal. The parameters drop by a quarter turn to match: a range of 0 to π becomes -π/2 to
    // π/2 and still starts at the same point.
    arc.set(arc.center(), arc.minorAxis(), -arc.majorAxis(), arc.minorRadius(), arc.majorRadius(),
            arc.startAng() - kPi / 2.0, arc.endAng() - kPi / 2.0);
}

} // namespace kodb

KoDbImpEllipse::KoDbImpEllipse(KoDbEllipse* owner) : KoDbImpModelerCurve(owner) {}

// Outside modeler mode this is the held arc itself. In modeler mode it is a view rebuilt from the
// entity at each call in one shared member, so a later call overwrites what an earlier pointer
// shows, and changing the view would not change the entity. Copy the value if it must last.
const KoGeEllipArc3d* KoDbImpEllipse::arc() const
{
    if (!modelerEnabled())
        return static_cast<const KoGeEllipArc3d*>(curve());
    ENTITY* held = entity();
    if (!held)
        return nullptr;
    // A modeler that cannot say leaves the values of the default curve.
    KoGePoint3d center;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGeVector3d major = KoGeVector3d::kXAxis;
    double ratio = 1.0;
    double start = 0.0;
    double end = kTurn;
    kodb::modelerGetEllipseParams(held, center, normal, major, ratio, start, end);
    const double radius = major.length();
    if (!(radius > 0.0) || normal.isZeroLength()) {
        mModelerView = arcOrDefault();
        return &mModelerView;
    }
    const KoGeVector3d unitMajor = major / radius;
    const KoGeVector3d unitMinor = normal.normal().crossProduct(unitMajor).normal();
    mModelerView.set(center, unitMajor, unitMinor, radius, radius * ratio, start, end);
    return &mModelerView;
}

// The arc for changing in place. Null in modeler mode, where the values live in the entity and
// have to be changed through modeler calls or storeArc.
KoGeEllipArc3d* KoDbImpEllipse::geometryArc()
{
    return modelerEnabled() ? nullptr : static_cast<KoGeEllipArc3d*>(curve());
}

// Returns a copy, so it stays valid after later calls to arc(). An ellipse that holds nothing
// reads as a full unit circle about the origin in the XY plane, which spares the readers a null
// test.
KoGeEllipArc3d KoDbImpEllipse::arcOrDefault() const
{
    if (!isNull())
        if (const KoGeEllipArc3d* held = arc())
            return *held;
    return KoGeEllipArc3d(KoGePoint3d::kOrigin, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, 1.0, 1.0, 0.0, kTurn);
}

// The major axis is given with the major radius as its length, the form setParameters takes, so
// the values can be read, changed in part and set again. On failure the values are untouched.
Tarn::ErrorStatus KoDbImpEllipse::getParameters(Parameters& values) const
{
    const KoGeEllipArc3d* held = arc();
    if (!held)
        return Tarn::eDegenerateGeometry;
    values.center = held->center();
    values.normal = held->normal();
    values.majorAxis = held->majorAxis() * held->majorRadius();
    values.radiusRatio = held->radiusRatio();
    values.startParam = held->startAng();
    values.endParam = held->endAng();
    return Tarn::eOk;
}

// Everything is checked and built on a new curve before the held one is replaced, so a refusal
// leaves the ellipse as it was. The curve is first made as a full turn and then given its range.
Tarn::ErrorStatus KoDbImpEllipse::setParameters(const Parameters& values)
{
    double start = values.startParam;
    double end = values.endParam;
    const double r = values.radiusRatio;
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) > kParamLimit ||
        std::fabs(end) > kParamLimit || !std::isfinite(r))
        return Tarn::eGeneralModelingFailure;
    // A value that a drawing file's read refuses would lose the ellipse at the next read of its drawing.
    const auto holds = [](double x, double y, double z) {
        return kodb::ellipseFileHolds(x) && kodb::ellipseFileHolds(y) && kodb::ellipseFileHolds(z);
    };
    const KoGePoint3d& c = values.center;
    const KoGeVector3d& n = values.normal;
    const KoGeVector3d& m = values.majorAxis;
    if (!holds(c.x, c.y, c.z) || !holds(n.x, n.y, n.z) || !holds(m.x, m.y, m.z) || !holds(r, start, end))
        return Tarn::eGeneralModelingFailure;
    const bool modeler = modelerEnabled();
    const double tolerance = modeler ? kodb::modelerResabs() : kRatioTolerance;
    // A ratio such as 1.00000005 passes here and is cut to 1 in the creation call.
    if (std::fabs(r) < tolerance || r > kRatioCeiling)
        return Tarn::eGeneralModelingFailure;
    ENTITY* made = kodb::modelerCreateEllipse(modeler, values.center, values.normal, values.majorAxis, std::min(r, 1.0),
                                              0.0, kTurn, 1);
    if (!made)
        return Tarn::eGeneralModelingFailure;
    // The new curve exists by now but nobody holds it yet, so each refusal from here on has to
    // delete it.
    if (std::fabs(start - end) <= kParamTolerance) {
        (void)kodb::modelerDeleteEntity(made, modeler);
        return Tarn::eGeneralModelingFailure;
    }
    // Angles so large that a turn is lost in their precision are first taken within a turn (the remainder is
    // exact), else no whole turn could move the end past the start. An end far above the start needs none of it:
    // it is cut to a turn past the start below.
    if (start + kTurn == start || (end < start && end + kTurn == end)) {
        // At 1e17 neighbouring doubles are 16 apart, so adding 2π changes nothing; the remainders
        // lie between -2π and 2π, where whole turns count again.
        start = std::fmod(start, kTurn);
        end = std::fmod(end, kTurn);
        if (end <= start)
            end += kTurn;
    }
    // The end is raised by whole turns while below the start, reduced arithmetically so that huge values end.
    if (start > end)
        end += kTurn * std::ceil((start - end) / kTurn);
    // Rounding in the product above can leave the end a hair below the start. Normally nothing is
    // left to do: from start 10 and end 1, two turns have already made the end 13.566.
    while (start > end)
        end += kTurn;
    // A range longer than a turn covers the same curve again, so 0 to 10 is stored as 0 to 2π.
    if (end - start > kTurn)
        end = start + kTurn;
    if (modeler) {
        if (const Tarn::ErrorStatus status = kodb::modelerSetEllipseAngles(made, start, end); status != Tarn::eOk) {
            (void)kodb::modelerDeleteEntity(made, true);
            return status;
        }
        // Called only after the last step that can fail, and before the old entity is replaced.
        modified(true, false);
        setEntity(made);
        return Tarn::eOk;
    }
    // With its first argument false, modelerCreateEllipse hands back a geometry arc behind the
    // ENTITY pointer. This cast is valid only on that path.
    auto* arc = reinterpret_cast<KoGeEllipArc3d*>(made);
    arc->set(arc->center(), arc->majorAxis(), arc->minorAxis(), arc->majorRadius(), arc->minorRadius(), start, end);
    modified(true, false);
    holdGeometryArc(arc);
    return Tarn::eOk;
}

// Stores the range exactly as given; the callers have to order and normalise it first. Nothing
// happens when no curve is held, and a modeler failure is not reported.
void KoDbImpEllipse::setRange(double startParam, double endParam)
{
    if (modelerEnabled()) {
        if (ENTITY* held = entity())
            (void)kodb::modelerSetEllipseAngles(held, startParam, endParam);
        return;
    }
    if (KoGeEllipArc3d* held = geometryArc())
        held->set(held->center(), held->majorAxis(), held->minorAxis(), held->majorRadius(), held->minorRadius(),
                  startParam, endParam);
}

// Keeps the major radius and derives the minor one from it. The axes are then normalised, so a
// ratio above 1 would end as swapped axes with shifted parameters.
void KoDbImpEllipse::storeRadiusRatio(double ratio)
{
    if (modelerEnabled()) {
        if (ENTITY* held = entity()) {
            kodb::modelerSetEllipseRadiusRatio(held, ratio);
            kodb::modelerNormaliseEllipseAxes(held);
        }
        return;
    }
    if (KoGeEllipArc3d* held = geometryArc()) {
        held->set(held->center(), held->majorAxis(), held->minorAxis(), held->majorRadius(),
                  held->majorRadius() * ratio, held->startAng(), held->endAng());
        kodb::normaliseAxes(*held);
    }
}

double KoDbImpEllipse::startParam() const
{
    return arcOrDefault().startAng();
}

double KoDbImpEllipse::endParam() const
{
    return arcOrDefault().endAng();
}

// An ellipse that holds nothing counts as closed, because its default range is a full turn.
bool KoDbImpEllipse::closed() const
{
    return endParam() - startParam() >= kFullSpan;
}

// The point at parameter t lies at (cos t, r·sin t) in units of the major radius, and the angle is
// the direction to it. With r = 0.5, π/4 gives atan2(0.354, 0.707) = 0.464. A value that is not
// finite is returned unchanged.
double KoDbImpEllipse::angleAtParam(double param) const
{
    if (!std::isfinite(param))
        return param;
    const double r = arcOrDefault().radiusRatio();
    double a = tarn_atan2(r * std::sin(param), std::cos(param));
    // atan2 knows only one turn, so the parameter's turn is put back: π/4 + 2π gives 6.747, not
    // 0.464. The angle therefore grows along with the parameter.
    a = nearTurn(a, param);
    while (a > param + kPi)
        a -= kTurn;
    while (param - kPi > a)
        a += kTurn;
    return a;
}

// The inverse of angleAtParam: with r = 0.5, an angle of 0.464 gives π/4. The result is then moved
// into the turn that begins at the stored start, so it depends on the current range as well as the
// ratio, and converting back can give an angle that differs by whole turns.
double KoDbImpEllipse::paramAtAngle(double angle) const
{
    if (!std::isfinite(angle))
        return angle;
    const double r = arcOrDefault().radiusRatio();
    double t = tarn_atan2(std::sin(angle), r * std::cos(angle));
    t = nearTurn(t, angle);
    while (t > angle + kPi)
        t -= kTurn;
    while (angle - kPi > t)
        t += kTurn;
    (void)kodb::normaliseAgainst(t, startParam());
    return t;
}

Tarn::ErrorStatus KoDbImpEllipse::setStartParam(double param)
{
    assertWriteEnabled(1, 1);
    if (isNull())
        return Tarn::eDegenerateGeometry;
    const double start = startParam();
    const double end = endParam();
    if (!std::isfinite(param) || std::fabs(end - param) <= kParamTolerance)
        return Tarn::eDegenerateGeometry;
    modified(true, false);
    (void)kodb::normaliseAgainst(param, start);
    if (param > end)
        param -= kTurn;
    setRange(param, end);
    return Tarn::eOk;
}

// Moves the end and leaves the start where it is. With a range of 1 to 2, a new end of 0.5 is
// taken a turn further, to 6.783.
Tarn::ErrorStatus KoDbImpEllipse::setEndParam(double param)
{
    assertWriteEnabled(1, 1);
    if (isNull())
        return Tarn::eDegenerateGeometry;
    const double start = startParam();
    if (!std::isfinite(param) || std::fabs(param - start) <= kParamTolerance)
        return Tarn::eDegenerateGeometry;
    modified(true, false);
    (void)kodb::normaliseAgainst(param, start);
    if (start > param)
        param += kTurn;
    setRange(start, param);
    return Tarn::eOk;
}

// Gives five points for a closed ellipse and four for an open one, appended to the caller's list.
Tarn::ErrorStatus KoDbImpEllipse::definingPoints(KoGePoint3dArray& points) const
{
    const bool full = closed();
    KoGePoint3d defining[5];
    if (modelerEnabled() && entity()) {
        kodb::modelerGetEllipseDefnPts(entity(), full, defining, true);
    } else {
        const KoGeEllipArc3d held = arcOrDefault();
        // The final false tells the call that the pointer is really a geometry arc; flag and
        // pointer type have to agree.
        kodb::modelerGetEllipseDefnPts(reinterpret_cast<const ENTITY*>(&held), full, defining, false);
    }
    kodb::WholeAppend grips(points);
    for (int i = 0; i < (full ? 5 : 4); ++i)
        grips.add(defining[i]);
    return grips.status();
}

void KoDbImpEllipse::holdArc(const KoGeEllipArc3d& replacement)
{
    modified(true, false);
    (void)storeArc(replacement);
}

// Leaves the call to modified() to its caller. A held geometry arc is overwritten in place, so
// pointers to it stay good; in modeler mode a new entity is built completely before it replaces
// the held one, which survives a failure.
Tarn::ErrorStatus KoDbImpEllipse::storeArc(const KoGeEllipArc3d& replacement)
{
    if (!modelerEnabled()) {
        if (KoGeEllipArc3d* held = geometryArc())
            *held = replacement;
        else
            setCurve(new KoGeEllipArc3d(replacement));
        return Tarn::eOk;
    }
    ENTITY* made = kodb::modelerCreateEllipse(true, replacement.center(), replacement.normal(),
                                              replacement.majorAxis() * replacement.majorRadius(),
                                              replacement.radiusRatio(), 0.0, kTurn, 1);
    if (!made)
        return Tarn::eGeneralModelingFailure;
    if (const Tarn::ErrorStatus status =
            kodb::modelerSetEllipseAngles(made, replacement.startAng(), replacement.endAng());
        status != Tarn::eOk) {
        (void)kodb::modelerDeleteEntity(made, true);
        return status;
    }
    setEntity(made);
    return Tarn::eOk;
}

// Unlike holdArc, this also takes an ellipse out of modeler mode: afterwards it holds a geometry
// arc in either case.
void KoDbImpEllipse::setFromArc(const KoGeEllipArc3d& replacement)
{
    modified(true, false);
    holdGeometryArc(new KoGeEllipArc3d(replacement));
}

void KoDbImpEllipse::holdGeometryArc(KoGeEllipArc3d* made)
{
    if (modelerEnabled()) {
        // The entity is let go while the ellipse is still in modeler mode, and the mode is left
        // before the curve is set.
        setEntity(nullptr);
        leaveModelerMode();
    }
    setCurve(made);
}

KoDbEllipse::KoDbEllipse() : KoDbCurve(new KoDbImpEllipse(this)) {}

// A constructor cannot return a status, so a definition that set() refuses leaves the object as
// the default constructor made it.
KoDbEllipse::KoDbEllipse(const KoGePoint3d& center, const KoGeVector3d& unitNormal, const KoGeVector3d& majorAxis,
                         double radiusRatio, double startAngle, double endAngle)
    : KoDbEllipse()
{
    (void)set(center, unitNormal, majorAxis, radiusRatio, startAngle, endAngle);
}

KoDbEllipse::KoDbEllipse(KoDbImpEllipse* imp) : KoDbCurve(imp) {}

KoDbEllipse::~KoDbEllipse() = default;

KoDbImpEllipse* KoDbEllipse::ellipseImp() const
{
    // The cast holds because each constructor here passes on a KoDbImpEllipse.
    return static_cast<KoDbImpEllipse*>(imp());
}

KoGePoint3d KoDbEllipse::center() const
{
    return ellipseImp()->arcOrDefault().center();
}

// For an ellipse that holds nothing this gives a default-constructed vector, not the Z axis that
// arcOrDefault would suggest.
KoGeVector3d KoDbEllipse::normal() const
{
    const KoGeEllipArc3d* held = isNull() ? nullptr : ellipseImp()->arc();
    return held ? held->normal() : KoGeVector3d();
}

KoGeVector3d KoDbEllipse::majorAxis() const
{
    const KoGeEllipArc3d held = ellipseImp()->arcOrDefault();
    return held.majorAxis() * held.majorRadius();
}

// The length of the result is the minor radius. In modeler mode the entity is asked directly
// rather than through the view.
KoGeVector3d KoDbEllipse::minorAxis() const
{
    const KoDbImpEllipse* e = ellipseImp();
    if (e->modelerEnabled() && e->entity()) {
        KoGeVector3d axis;
        kodb::modelerGetEllipseMinorAxis(e->entity(), axis);
        return axis;
    }
    const KoGeEllipArc3d held = e->arcOrDefault();
    return held.minorAxis() * held.minorRadius();
}

double KoDbEllipse::radiusRatio() const
{
    const KoDbImpEllipse* e = ellipseImp();
    if (e->modelerEnabled() && e->entity())
        return kodb::modelerEllipseRadiusRatio(e->entity());
    return e->arcOrDefault().radiusRatio();
}

// Derived from the stored parameter, so changing the radius ratio can change this angle while the
// parameter stays.
double KoDbEllipse::startAngle() const
{
    return angleAtParam(ellipseImp()->startParam());
}

double KoDbEllipse::endAngle() const
{
    return angleAtParam(ellipseImp()->endParam());
}

bool KoDbEllipse::isNull() const
{
    return ellipseImp()->isNull();
}

// A ratio of -1e-7 or less, or above 1.0000001, is invalid input; one between -1e-7 and 1e-7 would
// flatten the ellipse to a line and is reported as degenerate.
Tarn::ErrorStatus KoDbEllipse::setRadiusRatio(double ratio)
{
    assertWriteEnabled();
    KoDbImpEllipse* e = ellipseImp();
    if (e->isNull())
        return Tarn::eDegenerateGeometry;
    if (!std::isfinite(ratio) || ratio <= -kParamTolerance)
        return Tarn::eInvalidInput;
    if (ratio < kParamTolerance)
        return Tarn::eDegenerateGeometry;
    if (ratio > kRatioCeiling)
        return Tarn::eInvalidInput;
    ratio = std::min(ratio, 1.0);
    e->modified(true, false);
    e->storeRadiusRatio(ratio);
    return Tarn::eOk;
}

// Reads all the values and sets them again with the new center, so the whole definition passes the
// checks of setParameters once more.
Tarn::ErrorStatus KoDbEllipse::setCenter(const KoGePoint3d& center)
{
    assertWriteEnabled();
    KoDbImpEllipse::Parameters values;
    if (const Tarn::ErrorStatus status = ellipseImp()->getParameters(values); status != Tarn::eOk)
        return status;
    values.center = center;
    return ellipseImp()->setParameters(values);
}

Tarn::ErrorStatus KoDbEllipse::setStartAngle(double angle)
{
    // Tested before the conversion, because paramAtAngle would otherwise answer for the default
    // circle.
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return setStartParam(paramAtAngle(angle));
}

Tarn::ErrorStatus KoDbEllipse::setEndAngle(double angle)
{
    if (isNull())
        return Tarn::eDegenerateGeometry;
    return setEndParam(paramAtAngle(angle));
}

Tarn::ErrorStatus KoDbEllipse::setStartParam(double param)
{
    return ellipseImp()->setStartParam(param);
}

Tarn::ErrorStatus KoDbEllipse::setEndParam(double param)
{
    return ellipseImp()->setEndParam(param);
}

double KoDbEllipse::paramAtAngle(double angle) const
{
    return ellipseImp()->paramAtAngle(angle);
}

double KoDbEllipse::angleAtParam(double param) const
{
    return ellipseImp()->angleAtParam(param);
}

// The outputs are written only on success.
Tarn::ErrorStatus KoDbEllipse::get(KoGePoint3d& center, KoGeVector3d& unitNormal, KoGeVector3d& majorAxis,
                                   double& radiusRatio, double& startAngle, double& endAngle) const
{
    KoDbImpEllipse::Parameters values;
    if (const Tarn::ErrorStatus status = ellipseImp()->getParameters(values); status != Tarn::eOk)
        return status;
    center = values.center;
    unitNormal = values.normal;
    majorAxis = values.majorAxis;
    radiusRatio = values.radiusRatio;
    startAngle = angleAtParam(values.startParam);
    endAngle = angleAtParam(values.endParam);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::set(const KoGePoint3d& center, const KoGeVector3d& unitNormal,
                                   const KoGeVector3d& majorAxis, double radiusRatio, double startAngle,
                                   double endAngle)
{
    // The results of the angle setters below are dropped, so a value that is not finite has to be
    // refused here or it would be ignored silently.
    if (!std::isfinite(startAngle) || !std::isfinite(endAngle))
        return Tarn::eGeneralModelingFailure;
    // The full ellipse comes first because turning an angle into a parameter needs the new ratio
    // in place. The start is set before the end for a similar reason: paramAtAngle normalises
    // against the stored start.
    if (const Tarn::ErrorStatus status = setParameters(center, unitNormal, majorAxis, radiusRatio, 0.0, kTurn);
        status != Tarn::eOk)
        return status;
    (void)setStartAngle(startAngle);
    const double start = this->startAngle();
    if (std::fabs(start - endAngle) <= 1e-10)
        endAngle += kTurn;
    (void)setEndAngle(endAngle);
    if (std::fabs(start - this->endAngle()) <= 1e-10)
        (void)setEndAngle(start + kTurn);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::getParameters(KoGePoint3d& center, KoGeVector3d& unitNormal, KoGeVector3d& majorAxis,
                                             double& radiusRatio, double& startParam, double& endParam) const
{
    KoDbImpEllipse::Parameters values;
    if (const Tarn::ErrorStatus status = ellipseImp()->getParameters(values); status != Tarn::eOk)
        return status;
    center = values.center;
    unitNormal = values.normal;
    majorAxis = values.majorAxis;
    radiusRatio = values.radiusRatio;
    startParam = values.startParam;
    endParam = values.endParam;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbEllipse::setParameters(const KoGePoint3d& center, const KoGeVector3d& unitNormal,
                                             const KoGeVector3d& majorAxis, double radiusRatio, double startParam,
                                             double endParam)
{
    if (isNull())
        assertWriteEnabled(0, 1);
    else
        assertWriteEnabled();
    // The braces fill the fields by position, so this order has to match their declaration in
    // Parameters.
    return ellipseImp()->setParameters({center, unitNormal, majorAxis, radiusRatio, startParam, endParam});
}

Tarn::ErrorStatus KoDbEllipse::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted; the call then writes nothing and still succeeds.
    if (classId)
        *classId = kodb::platform::Guid{0x48FEFCD7, 0x5D7C, 0x4E4A, {0x9F, 0x11, 0x60, 0xE6, 0x9A, 0x31, 0xD4, 0xB1}};
    return Tarn::eOk;
}

namespace kodb {

// Lets code change the ellipse as an arc in either mode. A geometry arc is edited directly and
// each change takes effect at once; in modeler mode a working copy is edited and goes back when
// this object is destroyed.
EllipseArcEdit::EllipseArcEdit(KoDbImpEllipse& ellipse) : mEllipse(ellipse)
{
    if (!ellipse.modelerEnabled()) {
        mArc = ellipse.geometryArc();
        return;
    }
    if (const KoGeEllipArc3d* held = std::as_const(ellipse).arc()) {
        // Copied because the view behind arc() is overwritten by its next call. The second copy is
        // kept to tell whether anything changed.
        mWork = *held;
        mBefore = *held;
        mArc = &mWork;
    }
}

EllipseArcEdit::~EllipseArcEdit()
{
    // Only a working copy is written back, and only if it differs, so merely looking at the arc
    // does not rebuild the entity. A failed store goes unreported, as a destructor has no status
    // to return.
    if (mArc == &mWork && !mWork.isEqualTo(mBefore, KoGeTol(1e-15, 1e-15)))
        (void)mEllipse.storeArc(mWork);
}

} // namespace kodb

Tarn::ErrorStatus KoDbEllipse::setColorIndex(std::uint16_t colorIndex, bool doSubents)
{
    return ellipseImp()->setCurveColorIndex(colorIndex, doSubents);
}

Tarn::ErrorStatus KoDbEllipse::setMaterial(KoDbObjectId materialId, bool doSubents)
{
    return ellipseImp()->setCurveMaterial(materialId, doSubents);
}

KoDbEntity* KoDbEllipse::subentPtr(const KoDbFullSubentPath& path) const
{
    return ellipseImp()->curveSubentPtr(path);
}
