/*
 * Files lines, rays, segments, circular and elliptical arcs and NURBS curves as a kind number
 * followed by reals, and builds them again. Writing flattens the curve into one vector and sends
 * it out; reading fills such a vector until fieldCount is satisfied, then hands it to curveOf.
 * Most kinds have a fixed length, but a NURBS curve states its own in its first five reals, so its
 * length is known only partway through reading. fieldsOf, fieldCount and curveOf together define
 * the layout and have to change together.
 */
#include "parametric/assoc/dependencies/curve_filing.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/arrays.h>

#include "parametric/assoc/ztx_items.h"

#include <array>
#include <vector>

namespace kodb::assoc {

namespace {

// The kinds of curve that a stored curve may name.
constexpr std::array<std::int32_t, 10> kStoredKinds{11, 17, 19, 23, 27, 40, 41, 42, 44, 47};

// Tells an unknown number from a known kind that has no field layout here, which decides between
// eInvalidInput and eNotImplementedYet.
bool isStoredKind(std::int32_t kind)
{
    for (const std::int32_t k : kStoredKinds)
        if (k == kind)
            return true;
    return false;
}

// A NURBS curve's head: degree, rational, periodic, knot count, control point count; its body the knots, the
// points and, when rational, one weight per point.
constexpr std::size_t kNurbHead = 5;
// Equals 1048576. It bounds the knot count and the point count taken from a file, and so how far a
// reader lets its vector grow.
constexpr double kMaxNurbCount = 1 << 20;

// The fields of a curve as reals, the same in both formats: a line segment's two points; a circular arc's centre,
// normal, reference vector, radius and angles; an elliptical arc's centre, axes, radii and angles; an unbounded
// line's or a ray's point and direction; a NURBS curve's head and body.
bool fieldsOf(const KoGeCurve3d& curve, std::vector<double>& fields)
{
    auto push = [&fields](const auto& v) {
        fields.push_back(v.x);
        fields.push_back(v.y);
        fields.push_back(v.z);
    };
    // The cases below append, so reals left from an earlier call would shift every index.
    fields.clear();
    switch (curve.type()) {
    case KoGe::kLineSeg3d: {
        const auto& line = static_cast<const KoGeLineSeg3d&>(curve);
        push(line.startPoint());
        push(line.endPoint());
        return true;
    }
    case KoGe::kCircArc3d: {
        const auto& arc = static_cast<const KoGeCircArc3d&>(curve);
        push(arc.center());
        push(arc.normal());
        push(arc.refVec());
        fields.insert(fields.end(), {arc.radius(), arc.startAng(), arc.endAng()});
        return true;
    }
    case KoGe::kEllipArc3d: {
        const auto& arc = static_cast<const KoGeEllipArc3d&>(curve);
        push(arc.center());
        push(arc.majorAxis());
        push(arc.minorAxis());
        fields.insert(fields.end(), {arc.majorRadius(), arc.minorRadius(), arc.startAng(), arc.endAng()});
        return true;
    }
    case KoGe::kLine3d:
    case KoGe::kRay3d: {
        // Both kinds are read through their common base class, so one case serves them; the kind
        // number written ahead tells them apart on reading.
        const auto& line = static_cast<const KoGeLinearEnt3d&>(curve);
        push(line.pointOnLine());
        push(line.direction());
        return true;
    }
    case KoGe::kNurbCurve3d: {
        const auto& nurb = static_cast<const KoGeNurbCurve3d&>(curve);
        const bool rational = nurb.isRational();
        double period = 0.0;
        // These positions are the ones read back elsewhere: head[1] decides on weights, head[3]
        // and head[4] give the counts. The period that isPeriodic fills in is not stored, only the
        // flag.
        const double head[kNurbHead] = {static_cast<double>(nurb.degree()), rational ? 1.0 : 0.0,
                                        nurb.isPeriodic(period) ? 1.0 : 0.0, static_cast<double>(nurb.numKnots()),
                                        static_cast<double>(nurb.numControlPoints())};
        fields.insert(fields.end(), std::begin(head), std::end(head));
        for (int i = 0; i < nurb.numKnots(); ++i)
            fields.push_back(nurb.knotAt(i));
        for (int i = 0; i < nurb.numControlPoints(); ++i)
            push(nurb.controlPointAt(i));
        // Weights follow all the points instead of standing beside them, and are left out when the
        // curve is not rational.
        if (rational)
            for (int i = 0; i < nurb.numControlPoints(); ++i)
                fields.push_back(nurb.weightAt(i));
        return true;
    }
    default: return false;
    }
}

// The number of fields of a kind, or 0 when this build cannot read it; a NURBS curve's comes from its head.
std::size_t fieldCount(std::int32_t kind, const std::vector<double>& head)
{
    switch (kind) {
    case KoGe::kLineSeg3d:
    case KoGe::kLine3d:
    case KoGe::kRay3d: return 6;
    case KoGe::kCircArc3d: return 12;
    case KoGe::kEllipArc3d: return 13;
    case KoGe::kNurbCurve3d: {
        // Until the five head reals are there, the answer is 5, which makes a reader go on just
        // far enough to learn the true length.
        if (head.size() < kNurbHead)
            return kNurbHead;
        const double knots = head[3];
        const double points = head[4];
        // Written as a negated range test so that a NaN count fails too. It must come before the
        // casts below, since converting a double that is out of range to an integer is undefined.
        if (!(knots >= 0 && knots <= kMaxNurbCount && points >= 0 && points <= kMaxNurbCount))
            return 0;
        // Each point takes three reals, or four with its weight. With 8 knots and 4 points, a
        // rational curve has 5 + 8 + 16 = 29 reals and another one 5 + 8 + 12 = 25.
        return kNurbHead + static_cast<std::size_t>(knots) + static_cast<std::size_t>(points) * (head[1] != 0 ? 4 : 3);
    }
    default: return 0;
    }
}

// Expects a kind that fieldCount accepts and a vector filled to that count; no index is checked
// here.
std::unique_ptr<KoGeCurve3d> curveOf(std::int32_t kind, const std::vector<double>& f)
{
    auto point = [&f](std::size_t at) { return KoGePoint3d(f[at], f[at + 1], f[at + 2]); };
    auto vector = [&f](std::size_t at) { return KoGeVector3d(f[at], f[at + 1], f[at + 2]); };
    switch (kind) {
    case KoGe::kLineSeg3d: return std::make_unique<KoGeLineSeg3d>(point(0), point(3));
    case KoGe::kLine3d: return std::make_unique<KoGeLine3d>(point(0), vector(3));
    case KoGe::kRay3d: return std::make_unique<KoGeRay3d>(point(0), vector(3));
    case KoGe::kCircArc3d: return std::make_unique<KoGeCircArc3d>(point(0), vector(3), vector(6), f[9], f[10], f[11]);
    case KoGe::kEllipArc3d:
        return std::make_unique<KoGeEllipArc3d>(point(0), vector(3), vector(6), f[9], f[10], f[11], f[12]);
    // Reached for NURBS curves, the one accepted kind without a case of its own.
    default: {
        // A fraction is cut off just as in fieldCount, so both arrive at the same offsets.
        const auto knots = static_cast<std::size_t>(f[3]);
        const auto points = static_cast<std::size_t>(f[4]);
        KoGeKnotVector knotVector;
        for (std::size_t i = 0; i < knots; ++i)
            knotVector.append(f[kNurbHead + i]);
        KoGePoint3dArray controlPoints;
        // With 8 knots the points begin at index 13, so the second one is read from 16, 17 and 18.
        for (std::size_t i = 0; i < points; ++i)
            controlPoints.append(point(kNurbHead + knots + 3 * i));
        KoGeDoubleArray weights;
        // With 8 knots and 4 points the weights lie at 25 to 28. For a curve that is not rational
        // the array stays empty.
        if (f[1] != 0)
            for (std::size_t i = 0; i < points; ++i)
                weights.append(f[kNurbHead + knots + 3 * points + i]);
        return std::make_unique<KoGeNurbCurve3d>(static_cast<int>(f[0]), knotVector, controlPoints, weights, f[2] != 0);
    }
    }
}

// A stored kind whose fields this build cannot write or read: the polylines, cubic splines and composites.
bool isUnsupported(std::int32_t kind)
{
    // A NURBS curve never counts as unsupported, so one with counts out of range is reported as
    // eInvalidInput.
    return isStoredKind(kind) && kind != KoGe::kNurbCurve3d && fieldCount(kind, {}) == 0;
}

} // namespace

Tarn::ErrorStatus writeCurve(KoDbZsfFiler* filer, const KoGeCurve3d& curve)
{
    const std::int32_t kind = curve.type();
    (void)filer->writeInt32(kind);
    std::vector<double> fields;
    if (!isStoredKind(kind) || !fieldsOf(curve, fields)) {
        // The first failure stays on the filer; a refusal is recorded only when the status is
        // still eOk.
        if (filer->filerStatus() == Tarn::eOk)
            filer->setFilerStatus(isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    for (const double value : fields)
        (void)filer->writeDouble(value);
    return filer->filerStatus();
}

Tarn::ErrorStatus readCurve(KoDbZsfFiler* filer, std::unique_ptr<KoGeCurve3d>& curve)
{
    curve.reset();
    std::int32_t kind = 0;
    if (filer->readInt32(&kind) != Tarn::eOk)
        return filer->filerStatus();
    // For a rational cubic with 8 knots and 4 points the wanted count starts at 5 and, once the
    // fifth real is in, becomes 29. A segment's stays at 6 throughout.
    std::vector<double> fields;
    // The count grows with a NURBS curve's head; each field is read before the next is asked for.
    for (std::size_t count = fieldCount(kind, fields); fields.size() < count; count = fieldCount(kind, fields)) {
        double value = 0.0;
        if (filer->readDouble(&value) != Tarn::eOk)
            return filer->filerStatus();
        fields.push_back(value);
    }
    // Two refusals meet here: a kind without a layout, for which nothing was read, and a NURBS
    // head with bad counts, where the count falls to 0 after five reals and ends the loop.
    if (fields.empty() || fieldCount(kind, fields) == 0) {
        if (filer->filerStatus() == Tarn::eOk)
            filer->setFilerStatus(isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    curve = curveOf(kind, fields);
    return Tarn::eOk;
}

Tarn::ErrorStatus writeCurve(KoDbZtxFiler* filer, const KoGeCurve3d& curve)
{
    // A filer that has already failed gets no more output, not even the kind.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    const std::int32_t kind = curve.type();
    (void)filer->writeInt32(kGroupInt32, kind);
    std::vector<double> fields;
    // The refusal is returned without being set on the filer, so the caller has to look at the
    // result and not at filerStatus alone.
    if (!isStoredKind(kind) || !fieldsOf(curve, fields))
        return isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput;
    for (const double value : fields)
        (void)filer->writeDouble(kGroupReal, value);
    return filer->filerStatus();
}

Tarn::ErrorStatus readCurve(KoDbZtxFiler* filer, std::unique_ptr<KoGeCurve3d>& curve)
{
    // Done before the status test, so the curve is null even when the filer had failed beforehand.
    curve.reset();
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    std::int32_t kind = 0;
    if (const Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, kind); status != Tarn::eOk)
        return status;
    std::vector<double> fields;
    for (std::size_t count = fieldCount(kind, fields); fields.size() < count; count = fieldCount(kind, fields)) {
        resbuf item{};
        // An item with another group code ends the reading at once; the reals gathered so far are
        // dropped and no curve is built.
        if (const Tarn::ErrorStatus status = expectZtxItem(filer, kGroupReal, item); status != Tarn::eOk)
            return status;
        fields.push_back(item.resval.rreal);
    }
    // Needed after the loop because it also stops when the count turns 0; without this test
    // curveOf would index by the refused counts.
    if (fields.empty() || fieldCount(kind, fields) == 0)
        return isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput;
    curve = curveOf(kind, fields);
    return Tarn::eOk;
}

} // namespace kodb::assoc
