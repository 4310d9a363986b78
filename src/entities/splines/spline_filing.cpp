// The filing of a spline in both formats: its fit data when it has them, else its control-point data.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/geometry/linear/plane.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "entities/curves/curve/simple_entity_values.h"
#include "entities/splines/messages.h"
#include "entities/splines/nurbs_data.h"
#include "entities/splines/spline_imp.h"

#include <cmath>
#include <vector>

namespace {

// Writes and reads a spline's own data after the entity's common data, in the binary record (zsf)
// and the group-coded exchange format (ztx). The KoDbSpline methods run the base entity's filing
// first, then hand over to KoDbImpSpline, which does the field work. A binary record opens with a
// scenario number that tells the reader which fields follow, so these values and the order of the
// fields must stay matched between writer and reader. Both readers collect into locals and change
// the geometry last, through setFitData or setNurbsData; a null scenario clears it.
constexpr std::int32_t kNullScenario = 0;
constexpr std::int32_t kControlScenario = 1;
constexpr std::int32_t kFitScenario = 2;
constexpr std::int32_t kFullPrecision = 16;
constexpr std::int32_t kHighestDegree = 100000;

// The group codes of the spline in the exchange format.
#include "entities/splines/spline_groups.h"

// Bits of the exchange format's flags group, not of the KoDbImpSpline flags word: closed is 1 here
// but 0x20 there, and 2 means periodic here but linear there. A value of one must never be stored
// as the other. A closed, rational, planar spline writes 1 + 4 + 8 = 13.
constexpr std::int16_t kFlagClosed = 1;
constexpr std::int16_t kFlagPeriodic = 2;
constexpr std::int16_t kFlagRational = 4;
constexpr std::int16_t kFlagPlanar = 8;
constexpr std::int16_t kFlagLinear = 16;

// A count read from a file: never negative, and the values it counts are read one by one, so that a count beyond
// what the record holds ends at the filer's error instead of a huge allocation.
bool acceptCount(std::int32_t count)
{
    // Zero passes; whether an empty list can make a spline is left to setFitData and setNurbsData.
    return count >= 0;
}

// Clamped simple knots keep the knot tolerance below a tenth of their smallest inner gap; other knots below a
// tenth of their range.
double adjustedKnotTolerance(const KoGeDoubleArray& knots, int degree, double tolerance)
{
    const int k = knots.length();
    // With fewer than two knots there is no gap or range to measure, and the reads of knots[0] and
    // knots[k - 1] below need at least one.
    if (k < 2)
        return tolerance;
    // Clamped and simple means that the first degree + 1 knots are equal, the last degree + 1 are
    // equal, and the knots between rise strictly. For degree 2, the knots 0, 0, 0, 1, 1.5, 3, 3, 3
    // qualify.
    bool clampedSimple = degree >= 1 && k >= degree + 2;
    for (int i = 0; clampedSimple && i < k - 1; ++i) {
        // Here i names the gap between knots i and i + 1. With degree 2 and 8 knots, gaps 0, 1, 5
        // and 6 lie in the end runs and must be zero, while gaps 2 to 4 must be positive.
        const bool endRun = i < degree || i >= k - 1 - degree;
        if (endRun ? knots[i] != knots[i + 1] : !(knots[i] < knots[i + 1]))
            clampedSimple = false;
    }
    if (clampedSimple) {
        // A negative value marks that no gap has been seen yet; it stays so when the list is too
        // short to have an inner gap, and the tolerance is then returned unchanged.
        double smallest = -1.0;
        // Takes the inner gaps only, since the zero gaps of the end runs would make the smallest
        // one zero. For 0, 0, 0, 1, 1.5, 3, 3, 3 at degree 2 the gaps are 1, 0.5 and 1.5, so a
        // tolerance of 0.1 comes down to 0.05.
        for (int i = degree; i < k - 1 - degree; ++i) {
            const double gap = knots[i + 1] - knots[i];
            if (smallest < 0.0 || gap < smallest)
                smallest = gap;
        }
        if (smallest > 0.0 && tolerance > smallest / 10.0)
            tolerance = smallest / 10.0;
        return tolerance;
    }
    // Reached by knots that are not clamped or that repeat inside, such as 0, 0, 0, 1, 1, 2, 2, 2
    // at degree 2, where the smallest inner gap would be zero and no measure at all.
    const double range = knots[k - 1] - knots[0];
    if (tolerance >= range)
        tolerance = range / 10.0;
    return tolerance;
}

} // namespace

Tarn::ErrorStatus KoDbSpline::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)KoDbEntity::zsfOutFields(filer);
    // Such a filer gets the entity's part and nothing of the spline's. The reader makes the same
    // test, so that both sides agree on where the record ends.
    if (kodb::onlySeeksReferences(filer, false))
        return Tarn::eOk;
    // Data held in deferred form leave only the flags word to the record.
    if (splineImp()->holdsDeferredData()) {
        (void)filer->writeInt32(static_cast<std::int32_t>(splineImp()->splineType()));
        return filer->filerStatus();
    }
    return splineImp()->zsfOutFields(filer);
}

Tarn::ErrorStatus KoDbSpline::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (kodb::onlySeeksReferences(filer, true))
        return Tarn::eOk;
    // The record has no mark that tells a lone flags word from a scenario number. The reader goes
    // by the state of this object, which must therefore match the state of the one that wrote the
    // record.
    if (splineImp()->holdsDeferredData()) {
        std::int32_t flags = 0;
        if (filer->readInt32(&flags) != Tarn::eOk)
            return filer->filerStatus();
        // Set only after a successful read, so a failed one keeps the old flags word. The value is
        // in the layout of KoDbImpSpline's Flags, as splineType() gave it to the writer.
        splineImp()->setSplineType(static_cast<std::uint32_t>(flags));
        return Tarn::eOk;
    }
    return splineImp()->zsfInFields(filer);
}

// A null spline writes the scenario 0, which reads back as a null spline: the record always has its scenario.
Tarn::ErrorStatus KoDbImpSpline::zsfOutFields(KoDbZsfFiler* filer) const
{
    // Tested first, because the fit and control-point branches both ask the spline for a curve's
    // data.
    if (isNull()) {
        (void)filer->writeInt32(kNullScenario);
        return filer->filerStatus();
    }
    const KoDbSpline* spline = KoDbSpline::cast(publicObject());
    // Fit data wins over control points: the record then holds no knots or control points, and the
    // reader builds the curve again from the fit points.
    if (hasFitData()) {
        KoGePoint3dArray points;
        int degree = 0;
        double tolerance = 0.0;
        // Filled by getFitData but not written; the reader has only the two tangent vectors to go
        // by.
        bool tangents = false;
        KoGeVector3d start;
        KoGeVector3d end;
        if (const Tarn::ErrorStatus status = spline->getFitData(points, degree, tolerance, tangents, start, end);
            status != Tarn::eOk)
            return status;
        (void)filer->writeInt32(kFitScenario);
        (void)filer->writeInt32(degree);
        (void)filer->writeDouble(tolerance);
        (void)filer->writeVector3d(start);
        (void)filer->writeVector3d(end);
        (void)filer->writeInt32(points.length());
        // The count goes out just before the points, as the reader needs it to know how many to
        // take.
        for (int i = 0; i < points.length(); ++i)
            (void)filer->writePoint3d(points[i]);
        return filer->filerStatus();
    }
    kodb::SplineNurbs nurbs;
    // The names are bound by position and refer into nurbs, so they show what readSplineNurbs
    // fills in afterwards. Their order must follow the field order of SplineNurbs; swapping two
    // fields of one type there would compile and exchange their values here.
    auto& [degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance] = nurbs;
    // Read before the first write, so that a failure puts no scenario number into the record
    // without its data.
    if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(*spline, nurbs); status != Tarn::eOk)
        return status;
    // Follows the list itself and not the rational flag, since this is what decides whether
    // weights[i] may be read below. The reader learns it from the bool written after the counts.
    const bool withWeights = !weights.isEmpty();
    (void)filer->writeInt32(kControlScenario);
    (void)filer->writeInt32(degree);
    (void)filer->writeBool(rational);
    (void)filer->writeBool(closed);
    (void)filer->writeBool(periodic);
    (void)filer->writeDouble(knotTolerance);
    (void)filer->writeDouble(controlTolerance);
    (void)filer->writeInt32(knots.length());
    (void)filer->writeInt32(points.length());
    (void)filer->writeBool(withWeights);
    for (int i = 0; i < knots.length(); ++i)
        (void)filer->writeDouble(knots[i]);
    // Each weight directly follows its point, not in a block of its own; the reader takes them in
    // the same alternation.
    for (int i = 0; i < points.length(); ++i) {
        (void)filer->writePoint3d(points[i]);
        if (withWeights)
            (void)filer->writeDouble(weights[i]);
    }
    return filer->filerStatus();
}

// Everything is read before anything is built; a failed read leaves the spline as it was.
Tarn::ErrorStatus KoDbImpSpline::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t scenario = 0;
    if (filer->readInt32(&scenario) != Tarn::eOk)
        return filer->filerStatus();
    if (scenario == kNullScenario) {
        // An already null spline is not touched, but the flags word is cleared in either case, so
        // that no bits of a former curve remain.
        if (!isNull())
            setEntity(nullptr);
        setSplineType(0);
        return Tarn::eOk;
    }
    if (scenario == kFitScenario) {
        std::int32_t degree = 0;
        double tolerance = 0.0;
        KoGeVector3d start;
        KoGeVector3d end;
        std::int32_t count = 0;
        (void)filer->readInt32(&degree);
        (void)filer->readDouble(&tolerance);
        (void)filer->readVector3d(&start);
        (void)filer->readVector3d(&end);
        // Only the last read of the header is checked; this relies on the filer keeping an earlier
        // error and answering with it here. The count must be known good before it steers the
        // loop.
        if (filer->readInt32(&count) != Tarn::eOk)
            return filer->filerStatus();
        if (!acceptCount(count))
            return Tarn::eGeneralModelingFailure;
        KoGePoint3dArray points;
        for (std::int32_t i = 0; i < count; ++i) {
            KoGePoint3d p;
            if (filer->readPoint3d(&p) != Tarn::eOk)
                return filer->filerStatus();
            // A point dropped would make another spline.
            if (points.append(p) < 0)
                return Tarn::eOutOfMemory;
        }
        if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
            return status;
        return setFitData(points, degree, tolerance, start, end);
    }
    // Any number but 0, 1 and 2 ends here, before the fields of an unknown layout are taken for
    // something else.
    if (scenario != kControlScenario)
        return Tarn::eGeneralModelingFailure;
    std::int32_t degree = 0;
    bool rational = false;
    bool closed = false;
    bool periodic = false;
    // The knot tolerance comes before the control-point tolerance in the record, but setNurbsData
    // takes them the other way round. Both are doubles, so a mix-up would not be caught by the
    // compiler.
    double knotTolerance = 0.0;
    double controlTolerance = 0.0;
    std::int32_t knotCount = 0;
    std::int32_t pointCount = 0;
    bool withWeights = false;
    (void)filer->readInt32(&degree);
    (void)filer->readBool(&rational);
    (void)filer->readBool(&closed);
    (void)filer->readBool(&periodic);
    (void)filer->readDouble(&knotTolerance);
    (void)filer->readDouble(&controlTolerance);
    (void)filer->readInt32(&knotCount);
    (void)filer->readInt32(&pointCount);
    if (filer->readBool(&withWeights) != Tarn::eOk)
        return filer->filerStatus();
    // Both counts are tested before either list is read, since a negative one would just skip its
    // loop and pass for an empty list.
    if (!acceptCount(knotCount) || !acceptCount(pointCount))
        return Tarn::eGeneralModelingFailure;
    KoGeDoubleArray knots;
    for (std::int32_t i = 0; i < knotCount; ++i) {
        double knot = 0.0;
        if (filer->readDouble(&knot) != Tarn::eOk)
            return filer->filerStatus();
        if (knots.append(knot) < 0)
            return Tarn::eOutOfMemory;
    }
    KoGePoint3dArray points;
    KoGeDoubleArray weights;
    for (std::int32_t i = 0; i < pointCount; ++i) {
        KoGePoint3d p;
        if (filer->readPoint3d(&p) != Tarn::eOk)
            return filer->filerStatus();
        if (points.append(p) < 0)
            return Tarn::eOutOfMemory;
        // Without weights in the record the list stays empty and goes to setNurbsData that way;
        // the exchange reader fills in zeros instead.
        if (withWeights) {
            double w = 0.0;
            if (filer->readDouble(&w) != Tarn::eOk)
                return filer->filerStatus();
            if (weights.append(w) < 0)
                return Tarn::eOutOfMemory;
        }
    }
    if (const Tarn::ErrorStatus status = filer->filerStatus(); status != Tarn::eOk)
        return status;
    // Needs the complete knot list, so it comes after all reading. Only the binary reader adjusts
    // the tolerance; the exchange reader passes on the file's value.
    knotTolerance = adjustedKnotTolerance(knots, degree, knotTolerance);
    return setNurbsData(degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance);
}

Tarn::ErrorStatus KoDbSpline::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbSpline");
    return splineImp()->ztxOutFields(filer);
}

Tarn::ErrorStatus KoDbImpSpline::ztxOutFields(KoDbZtxFiler* filer) const
{
    // The exchange format has no counterpart to the null scenario: its reader demands a degree, so
    // a null spline is refused here. The subclass marker has already been written by then.
    if (isNull())
        return Tarn::eGeneralModelingFailure;
    const KoDbSpline* spline = KoDbSpline::cast(publicObject());
    kodb::SplineNurbs nurbs;
    auto& [degree, rational, closed, periodic, points, knots, weights, controlTolerance, knotTolerance] = nurbs;
    // This and the fit data below are fetched before the first group is written, so a failure in
    // either leaves no partial list of groups.
    if (const Tarn::ErrorStatus status = kodb::readSplineNurbs(*spline, nurbs); status != Tarn::eOk)
        return status;
    KoGePoint3dArray fit;
    int fitDegree = 0;
    double fitTolerance = 0.0;
    bool tangents = false;
    KoGeVector3d start;
    KoGeVector3d end;
    const Tarn::ErrorStatus fitStatus = spline->getFitData(fit, fitDegree, fitTolerance, tangents, start, end);
    // eNotApplicable is the plain answer of a spline without fit data and does not stop the
    // filing; other failures do.
    if (fitStatus != Tarn::eOk && fitStatus != Tarn::eNotApplicable)
        return fitStatus;
    // An empty list is what the code below goes by: it gives a fit count of 0 and skips the fit
    // tolerance, tangents and points.
    if (fitStatus == Tarn::eNotApplicable)
        fit.setLogicalLength(0);
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    (void)getPlane(plane, planarity);
    const bool planar = isPlanar();
    if (planar)
        (void)filer->writeVector3d(kodb::ztx::kNormal, plane.normal());
    std::int16_t flags = 0;
    if (closed)
        flags |= kFlagClosed;
    if (periodic)
        flags |= kFlagPeriodic;
    if (rational)
        flags |= kFlagRational;
    if (planar)
        flags |= kFlagPlanar;
    if (planarity == KoDb::kLinear)
        flags |= kFlagLinear;
    (void)filer->writeInt16(kGroupFlags, flags);
    (void)filer->writeInt16(kGroupDegree, static_cast<std::int16_t>(degree));
    (void)filer->writeInt16(kGroupKnotCount, static_cast<std::int16_t>(knots.length()));
    (void)filer->writeInt16(kGroupControlCount, static_cast<std::int16_t>(points.length()));
    (void)filer->writeInt16(kGroupFitCount, static_cast<std::int16_t>(fit.length()));
    (void)filer->writeDouble(kGroupKnotTolerance, knotTolerance, kFullPrecision);
    (void)filer->writeDouble(kGroupControlTolerance, controlTolerance, kFullPrecision);
    if (!fit.isEmpty()) {
        (void)filer->writeDouble(kGroupFitTolerance, fitTolerance);
        // A zero vector stands for no tangent and is left out; the reader's start and end begin as
        // default vectors and are set only by their groups.
        if (!start.isZeroLength())
            (void)filer->writeVector3d(kGroupStartTangent, start, kFullPrecision);
        if (!end.isZeroLength())
            (void)filer->writeVector3d(kGroupEndTangent, end, kFullPrecision);
    }
    // Unlike the binary record, this one carries control-point data even when there is fit data,
    // with the fit points following at the end.
    for (int i = 0; i < knots.length(); ++i)
        (void)filer->writeDouble(kGroupKnot, knots[i], kFullPrecision);
    for (int i = 0; i < points.length(); ++i) {
        (void)filer->writePoint3d(kGroupControlPoint, points[i], kFullPrecision);
        if (!weights.isEmpty())
            (void)filer->writeDouble(kGroupWeight, weights[i], kFullPrecision);
    }
    for (int i = 0; i < fit.length(); ++i)
        (void)filer->writePoint3d(kGroupFitPoint, fit[i], kFullPrecision);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbSpline::ztxInFields(KoDbZtxFiler* filer)
{
    // Taken before the base class reads its fields, as that read may change the colour; the
    // comparison at the end needs the old index.
    const std::int16_t savedColor = colorIndex();
    if (KoDbEntity::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbSpline"))
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = splineImp()->ztxInFields(filer); status != Tarn::eOk)
        return status;
    // Runs only for an object that already has an id and whose colour index the read has changed;
    // a new object skips it.
    if (!objectId().isNull() && colorIndex() != savedColor)
        (void)setColor(color(), true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpSpline::ztxInFields(KoDbZtxFiler* filer)
{
    // 0 means that no degree group was seen. The range check below refuses a degree under 1, so a
    // value from the file cannot be mistaken for it.
    std::int32_t degree = 0;
    std::int16_t flags = 0;
    double knotTolerance = 0.0;
    double controlTolerance = 0.0;
    double fitTolerance = 0.0;
    KoGeVector3d start;
    KoGeVector3d end;
    KoGeDoubleArray knots;
    KoGeDoubleArray weights;
    KoGePoint3dArray points;
    KoGePoint3dArray fit;
    bool any = false;
    resbuf item{};
    Tarn::ErrorStatus status = Tarn::eOk;
    bool more = true;
    // A value that a list cannot take would leave another spline than the file's.
    bool taken = true;
    while (more && (status = filer->readResBuf(&item)) == Tarn::eOk) {
        // Points into item, which the next read overwrites, so each case copies the coordinates it
        // needs at once.
        const double* p = item.resval.rpoint;
        // The groups may come in any order: a repeated single value replaces the former one, while
        // knots, points and weights add to their lists. Weights are matched to control points by
        // position in the lists, not by standing next to them.
        switch (item.restype) {
        case kGroupFlags: flags = item.resval.rint; break;
        case kGroupDegree:
            degree = item.resval.rint;
            if (degree < 1 || degree > kHighestDegree) {
                filer->setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxSplineDegree));
                return Tarn::eInvalidInput;
            }
            break;
        // The counts are passed over because the lists grow with the values themselves, and the
        // normal because it is not an input of either setter. They still need their cases, or the
        // default would end the reading at them.
        case kGroupKnotCount:
        case kGroupControlCount:
        case kGroupFitCount:
        case kodb::ztx::kNormal: break;
        case kGroupKnotTolerance: knotTolerance = item.resval.rreal; break;
        case kGroupControlTolerance: controlTolerance = item.resval.rreal; break;
        case kGroupFitTolerance: fitTolerance = item.resval.rreal; break;
        case kGroupKnot: taken = knots.append(item.resval.rreal) >= 0; break;
        case kGroupControlPoint: taken = points.append(KoGePoint3d(p[0], p[1], p[2])) >= 0; break;
        case kGroupWeight: taken = weights.append(item.resval.rreal) >= 0; break;
        case kGroupFitPoint: taken = fit.append(KoGePoint3d(p[0], p[1], p[2])) >= 0; break;
        case kGroupStartTangent: start.set(p[0], p[1], p[2]); break;
        case kGroupEndTangent: end.set(p[0], p[1], p[2]); break;
        // A foreign group belongs to whoever reads next, so it is put back. Clearing more ends the
        // loop without another read, as the condition tests it first, and continue skips marking
        // the foreign group as spline data.
        default:
            (void)filer->pushBackItem();
            more = false;
            continue;
        }
        if (!taken)
            return Tarn::eOutOfMemory;
        any = true;
    }
    // A shortage is no fault of the data.
    if (more && status != Tarn::eEndOfFile)
        return status == Tarn::eOutOfMemory ? status : Tarn::eGeneralModelingFailure;
    // An object that already has an id may come without spline groups and then keeps its geometry.
    // A new one goes on and fails for want of a degree.
    if (!any && !KoDbEntity::cast(publicObject())->objectId().isNull())
        return Tarn::eOk;
    if (degree == 0) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxSplineNoDegree));
        return Tarn::eMissingZtxField;
    }
    // Fit points decide, as in the binary writer: when there is at least one, the control points,
    // knots and weights just read are dropped and the curve is fitted anew.
    if (!fit.isEmpty()) {
        if (const Tarn::ErrorStatus set = setFitData(fit, degree, fitTolerance, start, end); set != Tarn::eOk) {
            filer->setError(set, kodb::messageText(kodb::msg::ztxSplineBadFit));
            return set;
        }
        return Tarn::eOk;
    }
    if (points.isEmpty()) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxSplineNoControlPoints));
        return Tarn::eMissingZtxField;
    }
    if (knots.isEmpty()) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::ztxSplineNoKnots));
        return Tarn::eMissingZtxField;
    }
    // Weights are used only by a rational spline; without any, each point gets one of 0.
    if (weights.isEmpty())
        for (int i = 0; i < points.length(); ++i)
            if (weights.append(0.0) < 0)
                return Tarn::eOutOfMemory;
    // Catches a partial list, such as 3 weights for 4 points, where it could not be told which
    // point lacks its weight.
    if (weights.length() != points.length()) {
        filer->setError(Tarn::eInvalidInput, kodb::messageText(kodb::msg::ztxSplineWeights));
        return Tarn::eInvalidInput;
    }
    // Only the rational, closed and periodic bits are used; the planar and linear bits of the file
    // are not passed on.
    if (const Tarn::ErrorStatus set =
            setNurbsData(degree, (flags & kFlagRational) != 0, (flags & kFlagClosed) != 0, (flags & kFlagPeriodic) != 0,
                         points, knots, weights, controlTolerance, knotTolerance);
        set != Tarn::eOk) {
        filer->setError(set, kodb::messageText(kodb::msg::ztxSplineBadData));
        return set;
    }
    return Tarn::eOk;
}
