// The helix: its defining values, the rules by which turns, turn height and height follow each other, the
// generation of its curve, and the operations that change values and curve together.

#include <kodb/database/proxies/proxy.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/curves/helix.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include "entities/modeler_base/modeler_calls.h"
#include "entities/splines/curve_backend.h"
#include "entities/splines/helix_imp.h"

#include <cmath>
#include <memory>
#include <numbers>

// Keeps a helix as defining values (axis point, start, axis vector, turns, turn height, top
// radius, twist) and rebuilds its spline curve from them. The public setters assert write access
// and pass values to the implementation object, which adjusts the dependent value by the constrain
// setting. Setters that regenerate end in createHelix, through the modeler when it is enabled and
// otherwise by fitting a cubic through points of the exact geometric helix. While a creation scope
// is open, createHelix only notes the request, and closing the scope builds the curve once.
// Setting a height stores only turns or turn height, so height follows from those two.
KORX_CONS_DEFINE_MEMBERS(KoDbHelix, KoDbSpline, .drawingVersion = KoDb::kZsf2010Beta,
                         .proxyFlags = KoDbProxyFlags::kAllEntityEdits | KoDbProxyFlags::kDisablesProxyWarning,
                         .ztxName = u"HELIX", .appName = u"Plexibase Classes")

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;
// How far a regular 32-sided polygon departs from its circle, per unit of radius.
constexpr double kChordPerRadius = 1.0 - 0.99518472667219693;

// One answer of the rule table: with constrain in force and changed being set, whether other may
// be adjusted to follow. The table lists each of the 27 combinations once, so the search order
// doesn't matter.
struct FreeToChange
{
    std::int32_t constrain;
    std::int32_t changed;
    std::int32_t other;
    bool answer;
};

// Values: 0 turn height, 1 turns, 2 height.
constexpr FreeToChange kFreeToChange[] = {
    {2, 2, 2, true},  {2, 2, 1, false}, {2, 2, 0, true},  {2, 1, 2, false}, {2, 1, 1, true},  {2, 1, 0, true},
    {2, 0, 2, false}, {2, 0, 1, true},  {2, 0, 0, true},  {1, 2, 2, true},  {1, 2, 1, false}, {1, 2, 0, true},
    {1, 1, 2, false}, {1, 1, 1, true},  {1, 1, 0, true},  {1, 0, 2, true},  {1, 0, 1, false}, {1, 0, 0, true},
    {0, 2, 2, true},  {0, 2, 1, true},  {0, 2, 0, false}, {0, 1, 2, true},  {0, 1, 1, true},  {0, 1, 0, false},
    {0, 0, 2, false}, {0, 0, 1, true},  {0, 0, 0, true},
};

// Lets a geometry library curve travel through the same ENTITY pointer as a modeler curve. The
// cast converts nothing, so the result must not be handed to modeler calls as if it were a modeler
// entity.
ENTITY* entityOf(KoGeCurve3d* curve)
{
    return reinterpret_cast<ENTITY*>(curve);
}

bool finite(const KoGePoint3d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool finite(const KoGeVector3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The cubic through points of the exact helix: interpolating a circle at steps of θ errs by about 5/384 θ⁴ r,
// which is kept below 1e-5 of the radius, far within the chord tolerance that the curve must keep. eOutOfMemory when
// a point found no room: a curve through fewer points would be another helix.
Tarn::ErrorStatus fitHelix(const KoGeHelix& exact, double angle, KoGeNurbCurve3d*& fitted)
{
    fitted = nullptr;
    constexpr double kRelativeError = 1e-5;
    constexpr double kErrorFactor = 5.0 / 384.0;
    constexpr int kFewestPerTurn = 32;
    // Solves 5/384 θ⁴ = 1e-5 for θ, giving about 0.166 radians. A full turn divided by that is
    // about 37.7, so perTurn becomes 38, above the floor of 32.
    const double step = std::pow(kRelativeError / kErrorFactor, 0.25);
    const int perTurn = std::max(kFewestPerTurn, static_cast<int>(std::ceil(kTurn / step)));
    // One more point than intervals: a single turn gives 38 + 1 = 39 points. The floor of four
    // covers helices of almost no angle, such as zero turns raised to the tolerance.
    const int count = std::max(4, static_cast<int>(std::ceil(angle / kTurn * perTurn)) + 1);
    KoGeInterval range(1e-12);
    exact.getInterval(range);
    const double lo = range.lowerBound();
    const double hi = range.upperBound();
    KoGePoint3dArray points;
    for (int i = 0; i < count; ++i)
        if (points.append(exact.evalPoint(i + 1 == count ? hi : lo + (hi - lo) * i / (count - 1))) < 0)
            return Tarn::eOutOfMemory;
    KoGePoint3d p;
    KoGeVector3d first[1];
    KoGeVector3d last[1];
    // The exact tangents at both ends are imposed on the fit, so the curve leaves and arrives in
    // the helix's own directions instead of ones guessed from neighbouring points.
    exact.evaluate(lo, 1, p, first);
    exact.evaluate(hi, 1, p, last);
    auto curve = std::make_unique<KoGeNurbCurve3d>(points, first[0], last[0], true, true, KoGeContext::gTol);
    if (!curve->isValid())
        return Tarn::eGeneralModelingFailure;
    // The held curve is the helix's own; the points it was fitted through are no fit data of the entity.
    curve->purgeFitData();
    fitted = curve.release();
    return Tarn::eOk;
}

} // namespace

namespace kodb {

// Evaluated once, at the first call, and kept for the life of the process. A host installed later,
// or one whose modeler kind changes, doesn't alter the answer; with no host at that moment,
// regeneration stays on.
bool helixRegenerationOff()
{
    static const bool off = [] {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        return host && host->modelerKind() != 0;
    }();
    return off;
}

} // namespace kodb

KoDbImpHelix::KoDbImpHelix(KoDbHelix* owner) : KoDbImpSpline(owner)
{
    const double resolution = kodb::modelerResabs(modelerEnabled());
    // Without a modeler to ask, the geometry library's resolution stands in: the tolerance is never negative.
    tolerance = resolution > 0.0 ? resolution : kodb::modelerResabs(false);
}

KoDbImpHelix::~KoDbImpHelix() = default;

// Gives the generators a start with a usable direction even when the base radius is zero: the
// point then lies one tolerance from the axis point, at right angles to the axis. The stored start
// is left as it is.
KoGePoint3d KoDbImpHelix::startOffAxis() const
{
    if (!start.isEqualTo(axisPoint))
        return start;
    return axisPoint + axisVector.perpVector() * tolerance;
}

// With height constrained (2), setting the height answers false for turns and true for turn
// height, so the turns stay and the pitch follows. A combination that isn't listed, such as a
// constrain value outside 0 to 2, frees nothing.
bool KoDbImpHelix::isFreeToChange(std::int32_t changed, std::int32_t other) const
{
    for (const FreeToChange& row : kFreeToChange)
        if (row.constrain == constrain && row.changed == changed && row.other == other)
            return row.answer;
    return false;
}

// Division that can't meet a zero divisor: a y smaller than the tolerance in size is replaced by
// the tolerance. With a tolerance of 1e-6, quotient(10, 0) is 1e7, which callers computing turns
// then compare with kMostTurns.
double KoDbImpHelix::quotient(double x, double y) const
{
    if (std::fabs(y) < tolerance)
        y = tolerance;
    return x / y;
}

KoGePoint3d KoDbImpHelix::projectOntoBase(const KoGePoint3d& point) const
{
    // A zero axis defines no plane, so the point comes back unchanged.
    if (axisVector.isZeroLength())
        return point;
    const KoGePlane base(axisPoint, axisVector);
    return base.isOn(point) ? point : base.closestPointTo(point);
}

// A helix that has no curve yet only stores its values; the first curve comes from an explicit
// createHelix. With a scope open the call goes through even then, so that the request is recorded.
Tarn::ErrorStatus KoDbImpHelix::regenerate()
{
    if (isNull() && scopeState == 0)
        return Tarn::eOk;
    return createHelix();
}

// The curve follows the exact helix within the departure of a 32-sided polygon from its larger circle. Turns
// stored beyond the setters' limit are generated at the limit.
Tarn::ErrorStatus KoDbImpHelix::createHelix()
{
    // State 0 means no scope is open, and 2 means a curve was asked for inside one. The eOk
    // returned here says only that the request is noted; invalid values show up when the scope
    // ends.
    if (scopeState != 0) {
        scopeState = 2;
        return Tarn::eOk;
    }
    if (kodb::helixRegenerationOff())
        return Tarn::eOk;
    // NaN would slip through the comparisons below, since each of them is false for it. Infinite
    // turns are refused here too, rather than cut to kMostTurns.
    if (!finite(axisPoint) || !finite(start) || !finite(axisVector) || !std::isfinite(turns) ||
        !std::isfinite(turnHeight) || !std::isfinite(topRadius))
        return Tarn::eInvalidInput;
    const double usedTurns = std::min(turns, kMostTurns);
    // Zero turns or zero turn height become the tolerance, so the divisions by effectiveHeight
    // have a nonzero divisor. Three turns at a turn height of 2 give an effective height of 6.
    const double angle = std::max(usedTurns * kTurn, tolerance);
    const double rise = std::max(turnHeight, tolerance);
    const double effectiveHeight = angle / kTurn * rise;
    if (start.isEqualTo(axisPoint) && axisVector.length() < tolerance)
        return Tarn::eInvalidInput;
    const KoGePoint3d from = startOffAxis();
    const double base = baseRadius();
    const double d = topRadius - base;
    // Refuses a helix whose two radii both practically vanish, which would collapse onto its axis.
    // One zero radius alone is allowed and gives a cone with its tip on the axis.
    if (std::fabs(d) < tolerance && topRadius < tolerance)
        return Tarn::eInvalidInput;
    ENTITY* made = nullptr;
    if (modelerEnabled()) {
        ENTITY* exact = nullptr;
        // The taper is passed as an angle: base radius 10, top radius 4 and height 6 give atan(-6
        // / 6), or -45 degrees, negative because the helix narrows.
        if (const Tarn::ErrorStatus status = kodb::modelerCreateHelix(
                axisPoint, axisVector, from, std::atan(d / effectiveHeight), angle, rise, twist, exact);
            status != Tarn::eOk)
            return status;
        // The larger radius sets the tolerance: with radii 10 and 4 it is about 0.048.
        const double chord = kChordPerRadius * std::max(std::fabs(base), std::fabs(topRadius));
        made = kodb::modelerConvertCurve(exact, 1, 1, chord);
        // The conversion may hand back the entity it was given; deleting it then would destroy the
        // curve about to be held.
        if (made != exact)
            (void)kodb::modelerDeleteEntity(exact, true);
    } else {
        KoGeHelix exact;
        // Measured from the shifted start, so a start on the axis gives a radius of one tolerance
        // that agrees with the direction passed beside it.
        const double startRadius = from.distanceTo(axisPoint);
        if (exact.set(axisPoint, axisVector, from - axisPoint, startRadius, topRadius, effectiveHeight, angle / kTurn,
                      twist == 0) != Tarn::eOk)
            return Tarn::eInvalidInput;
        KoGeNurbCurve3d* fitted = nullptr;
        // Only lack of memory is passed on as its own status. Other failures leave fitted null and
        // end at the check for a missing curve below.
        if (const Tarn::ErrorStatus status = fitHelix(exact, angle, fitted); status == Tarn::eOutOfMemory)
            return status;
        made = entityOf(fitted);
    }
    // Without a curve the helix keeps the one it had.
    if (!made)
        return Tarn::eGeneralModelingFailure;
    return holdCurve(made);
}

Tarn::ErrorStatus KoDbImpHelix::endCreateHelixScope()
{
    const bool pending = scopeState == 2;
    // The state must be cleared before createHelix is called, or that call would only mark the
    // request again and build nothing.
    scopeState = 0;
    return pending ? createHelix() : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpHelix::toGeHelix(KoGeHelix& helix) const
{
    KoGeVector3d unit = axisVector;
    if (!unit.isZeroLength())
        unit.normalize();
    KoGeVector3d s = start - axisPoint;
    if (s.length() < tolerance) {
        // A start on the axis takes its direction from the end, turned back by the turns.
        const KoGePoint3d end = endPoint();
        const KoGePoint3d closest = KoGeLine3d(axisPoint, unit).closestPointTo(end);
        // When the end lies on the axis as well, neither end gives a direction, and an arbitrary
        // perpendicular serves.
        if (end.distanceTo(closest) < tolerance)
            s = unit.perpVector();
        else
            s = (end - closest).normal().rotateBy(-turns * kTurn, unit);
    }
    (void)helix.set(axisPoint, unit, s, baseRadius(), topRadius, height(), turns, twist == 0);
    return Tarn::eOk;
}

// Exactly one of turns and turn height follows, depending on constrain. With turn height
// constrained at 2, a height of 12 gives 6 turns. A negative height is stored as its size with the
// axis reversed.
Tarn::ErrorStatus KoDbImpHelix::setHeight(double value)
{
    if (!std::isfinite(value))
        return Tarn::eInvalidInput;
    const double a = std::fabs(value);
    if (isFreeToChange(2, 1)) {
        const double n = quotient(a, turnHeight);
        // Checked before anything is assigned, so a refused height leaves the values unchanged.
        if (n > kMostTurns)
            return Tarn::eInvalidInput;
        turns = n;
    }
    if (isFreeToChange(2, 0))
        turnHeight = quotient(a, turns);
    if (value < 0.0)
        axisVector = -axisVector;
    return regenerate();
}

Tarn::ErrorStatus KoDbImpHelix::setTurns(double value)
{
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (!(value >= 0.0) || value > kMostTurns)
        return Tarn::eInvalidInput;
    // Read before turns is overwritten, because the height is to be held when turn height is free.
    // Going from 5 turns of height 2 to 4 turns then gives a turn height of 10 / 4 = 2.5. For zero
    // turns the division is skipped and the turn height stays.
    const double oldHeight = height();
    turns = value;
    if (isFreeToChange(1, 0) && std::fabs(value) > tolerance)
        turnHeight = oldHeight / value;
    return regenerate();
}

Tarn::ErrorStatus KoDbImpHelix::setTurnHeight(double value)
{
    if (!(value >= 0.0) || !std::isfinite(value))
        return Tarn::eInvalidInput;
    const double oldHeight = height();
    // Turns follow unless they are the constrained value: a height of 10 with a new turn height of
    // 4 gives 2.5 turns. With turns constrained they stay, and the height changes instead.
    if (isFreeToChange(0, 1)) {
        const double n = quotient(oldHeight, value);
        if (n > kMostTurns)
            return Tarn::eInvalidInput;
        turns = n;
    }
    turnHeight = value;
    return regenerate();
}

Tarn::ErrorStatus KoDbImpHelix::setTopRadius(double value)
{
    if (!(value >= 0.0) || !std::isfinite(value))
        return Tarn::eInvalidInput;
    const double old = topRadius;
    topRadius = value;
    const Tarn::ErrorStatus status = regenerate();
    // A radius that yields no curve is taken back, so the stored value and the held curve still
    // agree.
    if (status != Tarn::eOk)
        topRadius = old;
    return status;
}

// Changes the radius by moving the start along its present direction from the axis point: with the
// axis point at the origin, a start of (3, 4, 0) and radius 10 give (6, 8, 0). A radius of zero
// loses that direction, and a later call falls back to a perpendicular of the axis.
Tarn::ErrorStatus KoDbImpHelix::setBaseRadius(double value)
{
    if (!(value >= 0.0) || !std::isfinite(value))
        return Tarn::eInvalidInput;
    KoGeVector3d direction = start.isEqualTo(axisPoint) ? axisVector.perpVector() : start - axisPoint;
    direction.normalize();
    const KoGePoint3d old = start;
    start = axisPoint + direction * value;
    const Tarn::ErrorStatus status = regenerate();
    if (status != Tarn::eOk)
        start = old;
    return status;
}

Tarn::ErrorStatus KoDbImpHelix::setStartPoint(const KoGePoint3d& point)
{
    start = projectOntoBase(point);
    return regenerate();
}

KoDbHelix::KoDbHelix() : KoDbSpline(new KoDbImpHelix(this)) {}

KoDbHelix::~KoDbHelix() = default;

// The unchecked cast relies on the constructor, which gives the base class a KoDbImpHelix.
KoDbImpHelix* KoDbHelix::helixImp() const
{
    return static_cast<KoDbImpHelix*>(imp());
}

Tarn::ErrorStatus KoDbHelix::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xDE74F5AD, 0xDA2F, 0x429F, {0xBA, 0xF9, 0x85, 0x0A, 0x28, 0x08, 0xD5, 0x85}};
    return Tarn::eOk;
}

KoGePoint3d KoDbHelix::axisPoint() const
{
    return helixImp()->axisPoint;
}

Tarn::ErrorStatus KoDbHelix::setAxisPoint(const KoGePoint3d& point, bool moveStartPoint)
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    // The offset needs the old axis point, so the start moves first. Moving both keeps the base
    // radius; moving the axis point alone changes the radius and the direction to the start.
    if (moveStartPoint)
        h->start += point - h->axisPoint;
    h->axisPoint = point;
    return h->regenerate();
}

KoGePoint3d KoDbHelix::startPoint() const
{
    return helixImp()->start;
}

Tarn::ErrorStatus KoDbHelix::setStartPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    return helixImp()->setStartPoint(point);
}

KoGeVector3d KoDbHelix::axisVector() const
{
    return helixImp()->axisVector;
}

Tarn::ErrorStatus KoDbHelix::setAxisVector(const KoGeVector3d& vector)
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    if (!finite(vector) || vector.length() < h->tolerance)
        return Tarn::eInvalidInput;
    // Stored at unit length. The start is then projected onto the plane through the axis point at
    // right angles to the new axis, which can change the base radius.
    h->axisVector = vector.normal();
    h->start = h->projectOntoBase(h->start);
    return Tarn::eOk;
}

double KoDbHelix::height() const
{
    return helixImp()->height();
}

Tarn::ErrorStatus KoDbHelix::setHeight(double value)
{
    assertWriteEnabled();
    return helixImp()->setHeight(value);
}

double KoDbHelix::baseRadius() const
{
    return helixImp()->baseRadius();
}

Tarn::ErrorStatus KoDbHelix::setBaseRadius(double radius)
{
    assertWriteEnabled();
    return helixImp()->setBaseRadius(radius);
}

double KoDbHelix::topRadius() const
{
    return helixImp()->topRadius;
}

Tarn::ErrorStatus KoDbHelix::setTopRadius(double radius)
{
    assertWriteEnabled();
    return helixImp()->setTopRadius(radius);
}

double KoDbHelix::turns() const
{
    return helixImp()->turns;
}

Tarn::ErrorStatus KoDbHelix::setTurns(double value)
{
    assertWriteEnabled();
    return helixImp()->setTurns(value);
}

double KoDbHelix::turnHeight() const
{
    return helixImp()->turnHeight;
}

Tarn::ErrorStatus KoDbHelix::setTurnHeight(double value)
{
    assertWriteEnabled();
    return helixImp()->setTurnHeight(value);
}

std::int32_t KoDbHelix::twist() const
{
    return helixImp()->twist;
}

Tarn::ErrorStatus KoDbHelix::setTwist(std::int32_t value)
{
    assertWriteEnabled();
    // Any nonzero value is stored as 1, so the twist is one of two states that a mirroring
    // transform can swap.
    helixImp()->twist = value != 0 ? 1 : 0;
    return helixImp()->regenerate();
}

KoDbHelix::ConstrainType KoDbHelix::constrain() const
{
    return static_cast<ConstrainType>(helixImp()->constrain);
}

// The value is checked before anything is asked of the object.
Tarn::ErrorStatus KoDbHelix::setConstrain(ConstrainType value)
{
    if (value != kConstrainTurnHeight && value != kConstrainTurns && value != kConstrainHeight)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    helixImp()->constrain = value;
    return Tarn::eOk;
}

// Angle in radians, positive when the helix widens: base radius 2, top radius 5 and height 3 give
// atan(1), or π/4. A flat helix uses the tolerance as its height, which avoids dividing by zero.
double KoDbHelix::turnSlope() const
{
    const KoDbImpHelix* h = helixImp();
    double rise = h->height();
    if (h->tolerance >= std::fabs(rise))
        rise = h->tolerance;
    return std::atan((h->topRadius - h->baseRadius()) / rise);
}

double KoDbHelix::totalLength() const
{
    return helixImp()->isNull() ? 0.0 : helixImp()->curveLength();
}

// Unlike the regenerating setters, this also builds a curve for a helix that has none yet.
Tarn::ErrorStatus KoDbHelix::createHelix()
{
    assertWriteEnabled();
    return helixImp()->createHelix();
}

Tarn::ErrorStatus KoDbHelix::getStartPoint(KoGePoint3d& point) const
{
    if (!helixImp()->reachCurve())
        return Tarn::eDegenerateGeometry;
    // Reports the stored start, which for a zero base radius is the axis point itself and not the
    // slightly shifted point the curve was generated from.
    point = helixImp()->start;
    return Tarn::eOk;
}

// The defining values move with the matrix; a uniform scale scales the radii and the turn height, and the turns
// stay whatever the constrain value.
Tarn::ErrorStatus KoDbHelix::transformBy(const KoGeMatrix3d& transform)
{
    KoDbImpHelix* h = helixImp();
    assertWriteEnabled();
    h->modified(true, false);
    const KoGePoint3d oldAxisPoint = h->axisPoint;
    const KoGePoint3d oldStart = h->start;
    const KoGeVector3d oldAxis = h->axisVector;
    const std::int32_t oldTwist = h->twist;
    const double oldTurnHeight = h->turnHeight;
    const double oldTop = h->topRadius;
    h->axisPoint.transformBy(transform);
    h->start.transformBy(transform);
    KoGeVector3d axis = KoGeVector3d(h->axisVector).transformBy(transform);
    // A mirror image winds the other way, so the twist flips with it.
    if (transform.isMirroring())
        h->twist = h->twist == 0 ? 1 : 0;
    // The transform flattened the axis to nothing, leaving no direction to wind around. Only the
    // values changed so far need restoring.
    if (axis.isZeroLength()) {
        h->axisPoint = oldAxisPoint;
        h->start = oldStart;
        h->twist = oldTwist;
        return Tarn::eCannotScaleNonUniformly;
    }
    h->axisVector = axis.normal();
    if (kodb::helixRegenerationOff() || h->isNull())
        return h->isNull() ? Tarn::eOk : h->KoDbImpModelerGeometry::transformBy(transform);
    KoGeScale3d scale;
    scale.extractScale(transform);
    // A scale of 2 takes turn height 3 to 6 and top radius 4 to 8; 5 turns stay 5, so the height
    // goes from 15 to 30. The base radius needs no factor because it follows from the two
    // transformed points.
    const double s = std::fabs(scale.sx);
    h->turnHeight *= s;
    h->topRadius *= s;
    const Tarn::ErrorStatus status = h->createHelix();
    if (status != Tarn::eOk) {
        h->axisPoint = oldAxisPoint;
        h->start = oldStart;
        h->axisVector = oldAxis;
        h->twist = oldTwist;
        h->turnHeight = oldTurnHeight;
        h->topRadius = oldTop;
    }
    return status;
}

// The copy argument is assigned only on success; a clone that can't be transformed is deleted
// here.
Tarn::ErrorStatus KoDbHelix::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    KoDbHelix* made = KoDbHelix::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    if (const Tarn::ErrorStatus status = made->transformBy(transform); status != Tarn::eOk) {
        delete made;
        return status;
    }
    copy = made;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbHelix::reverseCurve()
{
    assertWriteEnabled();
    KoDbImpHelix* h = helixImp();
    h->modified(true, false);
    // Top centre, end point and base radius are read before anything changes, since they depend on
    // the values replaced below.
    const KoGePoint3d top = h->topCenter();
    KoGePoint3d end;
    if (const Tarn::ErrorStatus status = h->getEndPoint(end); status != Tarn::eOk)
        return status;
    const double base = h->baseRadius();
    // The held curve is reversed before the values are touched, so a failure leaves them
    // describing the curve as it was.
    if (const Tarn::ErrorStatus status = h->KoDbImpSpline::reverseCurve(); status != Tarn::eOk)
        return status;
    // The ends swap roles: base radius 5, top radius 2 and height 10 along +z become base 2, top
    // 5, an axis point at the old top and an axis along -z. The twist stays, because running a
    // helix backwards doesn't change its handedness.
    h->topRadius = base;
    h->axisPoint = top;
    h->start = end;
    h->axisVector = -h->axisVector;
    return Tarn::eOk;
}
