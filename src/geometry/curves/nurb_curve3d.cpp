/*
 * Keeps a spline curve as knots and control points in homogeneous form, and builds, edits, queries
 * and evaluates it through the kodb::spline and kodb::fit routines. A definition or a set of fit
 * points is first worked into a local NurbsData and moved into mData once accepted, so a rejected
 * input leaves the curve as it was. A compact periodic definition is stored unwrapped, with its
 * first points repeated at the end, and the compact flag makes the accessors translate back to the
 * shorter form. Edits that need clamped ends go through extract, which gives up periodicity. Fit
 * data ride beside the curve, and the edits decide whether they are carried over, hidden or
 * purged.
 */
#include <kodb/geometry/curves/nurb_curve3d.h>

#include "foundation/basics/whole_append.h"
#include "geometry/curves/curve_numerics.h"
#include "geometry/curves/nurbs_data.h"

#include <kodb/geometry/curves/line3d.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>

#include <algorithm>
#include <cmath>

using kodb::NurbsData;
using kodb::spline::Homogeneous;

namespace {

// Coordinates are stored multiplied by the weight: (2, 0, 0) with weight 3 becomes (6, 0, 0, 3).
// Code that changes a weight must therefore rescale the coordinates too, or the point moves.
Homogeneous homogeneous(const KoGePoint3d& p, double w)
{
    return {p.x * w, p.y * w, p.z * w, w};
}

// Undoes homogeneous by dividing by the weight, so the weight must not be zero; checkDefinition
// and setWeightAt turn zero weights away.
KoGePoint3d cartesian(const Homogeneous& h)
{
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

// Cuts the curve down to [a, b] exactly: both values are inserted to full multiplicity, and the control points
// and knots between them kept, with the ends clamped.
void extract(NurbsData& data, double a, double b)
{
    // Traced for degree 2, knots 0 0 0 1 2 2 2, cut to [0.5, 1.5]: insertion gives 0 0 0 0.5 0.5 1
    // 1.5 1.5 2 2 2, so k = 4 and kb = 6. The new knots are 0.5 0.5 0.5 1 1.5 1.5 1.5 and points 2
    // to 5 are kept: 4 points, 7 knots.
    const int p = data.degree;
    kodb::spline::insertKnot(p, data.knots, data.points, a, p);
    kodb::spline::insertKnot(p, data.knots, data.points, b, p);
    const int k = kodb::spline::insertionSpan(data.knots, a);
    // Looked up after both insertions, since each one shifts the indices; this is the first knot
    // equal to b, so the loop below stops short of it and b is added with its own multiplicity.
    const int kb = static_cast<int>(std::lower_bound(data.knots.begin(), data.knots.end(), b) - data.knots.begin());
    std::vector<double> knots(p + 1, a);
    for (int i = k + 1; i < kb; ++i)
        knots.push_back(data.knots[i]);
    knots.insert(knots.end(), p + 1, b);
    // With both ends at multiplicity p the curve passes through the control points k - p and kb -
    // 1, which is why this slice needs no further computation.
    std::vector<Homogeneous> points(data.points.begin() + (k - p), data.points.begin() + kb);
    data.knots = std::move(knots);
    data.points = std::move(points);
    // The ends are now clamped and no points are repeated, so wrapping parameters or indices would
    // give wrong answers from here on.
    data.periodic = false;
    data.compact = false;
}

// Tests a caller's definition and fills data in the stored, unwrapped form. On failure data may
// already be partly written, so callers must pass a scratch object and discard it.
bool checkDefinition(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& points,
                     const KoGeDoubleArray& weights, bool periodic, NurbsData& data)
{
    const int n = points.length(), k = knots.length();
    if (degree < 1 || n < 2)
        return false;
    // The compact form is recognised by having as many knots as points and a repeated closing
    // point. With degree 3, 5 points and 5 knots are compact, while the full form of 5 points
    // needs 5 + 3 + 1 = 9 knots.
    const bool compact = periodic && k == n && n > 2 && points.first().isEqualTo(points.last());
    if (!compact && k != n + degree + 1)
        return false;
    if (!knots.isNonDecreasing())
        return false;
    KoArray<double> values;
    KoArray<int> multiplicities;
    knots.getDistinctKnots(values, &multiplicities);
    // The first and last distinct knots are left out of this test; it bounds the interior ones.
    for (int i = 1; i + 1 < multiplicities.length(); ++i)
        if (multiplicities[i] > degree + 1)
            return false;
    const bool rational = !weights.isEmpty();
    if (rational && weights.length() != n)
        return false;
    // The negated comparison also rejects NaN, which compares false with everything. The test is
    // on the magnitude, so negative weights pass.
    for (double w : weights)
        if (!(std::abs(w) >= KoGeContext::gTol.equalPoint()) || !std::isfinite(w))
            return false;
    data = NurbsData();
    data.degree = degree;
    data.rational = rational;
    data.periodic = periodic;
    data.compact = compact;
    data.knotTolerance = knots.tolerance();
    if (!compact) {
        for (int i = 0; i < k; ++i)
            data.knots.push_back(knots[i]);
        for (int i = 0; i < n; ++i)
            data.points.push_back(homogeneous(points[i], rational ? weights[i] : 1.0));
        // The domain runs from lower() to upper() and must have length; knots that are
        // non-decreasing can still be all equal there.
        if (!(data.upper() > data.lower()))
            return false;
        return true;
    }
    // Compact periodic form: m = n - 1 unique points over the period [knots[0], knots[n - 1]], unwrapped to
    // m + degree points and knots extended by the period on both sides.
    const int m = n - 1;
    // The negated test below turns away a NaN period as well as a zero one. At least degree unique
    // points are required, so the wrapped tail repeats no point twice.
    const double period = knots[n - 1] - knots[0];
    if (!(period > 0.0) || m < degree)
        return false;
    std::vector<double> breaks;
    for (int i = 0; i < n; ++i)
        breaks.push_back(knots[i]);
    data.knots = kodb::spline::periodicKnots(breaks, degree);
    // The index wraps so that the first degree points are repeated after the unique ones: m = 4
    // and degree 3 give 0 1 2 3 0 1 2, which is 7 points to go with 11 knots.
    for (int j = 0; j < m + degree; ++j)
        data.points.push_back(homogeneous(points[j % m], rational ? weights[j % m] : 1.0));
    return true;
}

// Brings a parameter of a periodic curve into its domain; an open curve's parameter passes through
// unchanged, even outside the domain. With domain [2, 5], 9 becomes 3 and 1 becomes 4. The upper
// end stays as it is and is not wrapped to the lower one.
double wrapParam(const NurbsData& data, double t)
{
    if (!data.periodic)
        return t;
    const double lo = data.lower(), period = data.upper() - lo;
    if (t >= lo && t <= data.upper())
        return t;
    double wrapped = std::fmod(t - lo, period);
    // fmod keeps the sign of its first argument, so a parameter below the domain leaves a negative
    // remainder: for 1 in [2, 5] it is -1, and adding the period 3 gives 2.
    if (wrapped < 0.0)
        wrapped += period;
    return lo + wrapped;
}

} // namespace

// --- The spline family --------------------------------------------------------------------------------------------

bool KoGeSplineEnt3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kSplineEnt3d || KoGeCurve3d::isKindOf(kind);
}

// --- Construction -------------------------------------------------------------------------------------------------

namespace {

// A constructor whose setting runs out of memory frees the data it made before the shortage goes on: the destructor
// of a curve that was never made does not run.
template <class Set>
void setOrFree(kodb::NurbsData* data, Set set)
{
    try {
        set();
    } catch (...) {
        delete data;
        throw;
    }
}

} // namespace

// Each constructor allocates mData and the destructor frees it, so the methods use the pointer
// without testing it. Whether it holds a usable curve is a separate question, answered by isValid.
KoGeNurbCurve3d::KoGeNurbCurve3d() : mData(new NurbsData) {}

// Copies the data rather than the pointer: each curve owns its NurbsData and deletes it, so
// sharing would free it twice.
KoGeNurbCurve3d::KoGeNurbCurve3d(const KoGeNurbCurve3d& other)
    : KoGeSplineEnt3d(other), mData(new NurbsData(*other.mData))
{}

KoGeNurbCurve3d& KoGeNurbCurve3d::operator=(const KoGeNurbCurve3d& other)
{
    if (this != &other)
        *mData = *other.mData;
    return *this;
}

KoGeNurbCurve3d::~KoGeNurbCurve3d()
{
    delete mData;
}

// The status of setDefinition is dropped, because a constructor cannot return it. After a rejected
// definition the object still exists with its default data, so callers should ask isValid.
KoGeNurbCurve3d::KoGeNurbCurve3d(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& controlPoints,
                                 bool isPeriodic)
    : mData(new NurbsData)
{
    setOrFree(mData, [&] { (void)setDefinition(degree, knots, controlPoints, KoGeDoubleArray(), isPeriodic); });
}

KoGeNurbCurve3d::KoGeNurbCurve3d(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& controlPoints,
                                 const KoGeDoubleArray& weights, bool isPeriodic)
    : mData(new NurbsData)
{
    setOrFree(mData, [&] { (void)setDefinition(degree, knots, controlPoints, weights, isPeriodic); });
}

KoGeNurbCurve3d::KoGeNurbCurve3d(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent,
                                 const KoGeVector3d& endTangent, bool startTangentDefined, bool endTangentDefined,
                                 const KoGeTol& fitTolerance)
    : mData(new NurbsData)
{
    setOrFree(mData, [&] {
        (void)setFitData(fitPoints, startTangent, endTangent, startTangentDefined, endTangentDefined, fitTolerance);
    });
}

KoGeNurbCurve3d::KoGeNurbCurve3d(const KoGePoint3dArray& fitPoints, const KoGeTol& fitTolerance) : mData(new NurbsData)
{
    setOrFree(mData, [&] { (void)setFitData(fitPoints, KoGeVector3d(), KoGeVector3d(), false, false, fitTolerance); });
}

// Replaces the whole definition, fit data included, since data starts out fresh. Nothing in the
// curve changes unless checkDefinition accepts the input.
Tarn::ErrorStatus KoGeNurbCurve3d::setDefinition(int degree, const KoGeKnotVector& knots,
                                                 const KoGePoint3dArray& controlPoints, const KoGeDoubleArray& weights,
                                                 bool isPeriodic)
{
    NurbsData data;
    if (!checkDefinition(degree, knots, controlPoints, weights, isPeriodic, data))
        return Tarn::eInvalidInput;
    *mData = std::move(data);
    return Tarn::eOk;
}

// Gives the definition in the form setDefinition takes, so a compact curve comes back compact. For
// an invalid curve the degree and flags are still set but the lists are left empty; weights stay
// empty unless the curve is rational.
void KoGeNurbCurve3d::getDefinitionData(int& degree, bool& rational, bool& periodic, KoGeKnotVector& knots,
                                        KoGePoint3dArray& controlPoints, KoGeDoubleArray& weights) const
{
    degree = mData->degree;
    rational = mData->rational;
    periodic = mData->periodic;
    knots = KoGeKnotVector(mData->knotTolerance);
    controlPoints.removeAll();
    weights.removeAll();
    if (!mData->valid())
        return;
    if (mData->compact) {
        // Reverses the unwrapping: 7 stored points of degree 3 give m = 4, so 5 knots are read
        // starting at index 3, and 5 points, the last being point 0 again.
        const int m = mData->count() - mData->degree;
        for (int i = 0; i <= m; ++i)
            knots.append(mData->knots[i + mData->degree]);
        for (int j = 0; j <= m; ++j) {
            const Homogeneous& h = mData->points[j % m];
            controlPoints.append(cartesian(h));
            if (rational)
                weights.append(h[3]);
        }
        return;
    }
    for (double knot : mData->knots)
        knots.append(knot);
    for (const Homogeneous& h : mData->points) {
        controlPoints.append(cartesian(h));
        if (rational)
            weights.append(h[3]);
    }
}

bool KoGeNurbCurve3d::isValid() const
{
    return mData->valid();
}

int KoGeNurbCurve3d::degree() const
{
    return mData->degree;
}

bool KoGeNurbCurve3d::isRational() const
{
    return mData->rational;
}

// In compact form the closing point is counted a second time: 7 stored points of degree 3 are
// reported as 5, matching the count the definition had.
int KoGeNurbCurve3d::numControlPoints() const
{
    return mData->compact ? mData->count() - mData->degree + 1 : mData->count();
}

// An index out of range gives the origin rather than an error. In compact form index m wraps to 0,
// the closing point being the first one again.
KoGePoint3d KoGeNurbCurve3d::controlPointAt(int index) const
{
    if (index < 0 || index >= numControlPoints())
        return KoGePoint3d::kOrigin;
    const int m = mData->count() - mData->degree;
    return cartesian(mData->points[mData->compact ? index % m : index]);
}

Tarn::ErrorStatus KoGeNurbCurve3d::setControlPointAt(int index, const KoGePoint3d& point)
{
    if (index < 0 || index >= numControlPoints())
        return Tarn::eInvalidIndex;
    // A periodic curve's repeated points move together.
    const int m = mData->periodic ? mData->count() - mData->degree : mData->count();
    const int unique = mData->compact ? index % m : index;
    // In compact form a point may be stored twice, and both copies must change or the curve would
    // open at the seam. With m = 4 and degree 3, index 4 means point 0, so stored points 0 and 4
    // are rewritten.
    for (int j = 0; j < mData->count(); ++j) {
        if (j == unique || (mData->compact && j % m == unique)) {
            // The old weight is applied to the new position, so moving a point does not alter how
            // strongly it pulls.
            const double w = mData->points[j][3];
            mData->points[j] = homogeneous(point, w);
        }
    }
    return Tarn::eOk;
}

// Gives 1.0, the neutral weight, for an index out of range; a non-rational curve is stored with
// weights of 1 as well.
double KoGeNurbCurve3d::weightAt(int index) const
{
    if (index < 0 || index >= numControlPoints())
        return 1.0;
    const int m = mData->count() - mData->degree;
    return mData->points[mData->compact ? index % m : index][3];
}

Tarn::ErrorStatus KoGeNurbCurve3d::setWeightAt(int index, double weight)
{
    if (index < 0 || index >= numControlPoints())
        return Tarn::eInvalidIndex;
    if (weight == 0.0 || !std::isfinite(weight))
        return Tarn::eInvalidInput;
    const int m = mData->count() - mData->degree;
    const int unique = mData->compact ? index % m : index;
    for (int j = 0; j < mData->count(); ++j) {
        if (j == unique || (mData->compact && j % m == unique)) {
            // The position is read out with the old weight before the new one is applied, so the
            // control point stays in place and just its pull changes.
            const KoGePoint3d p = cartesian(mData->points[j]);
            mData->points[j] = homogeneous(p, weight);
        }
    }
    // Set even when the new weight is 1, so getDefinitionData lists weights from now on.
    mData->rational = true;
    return Tarn::eOk;
}

int KoGeNurbCurve3d::numKnots() const
{
    return mData->compact ? mData->count() - mData->degree + 1 : static_cast<int>(mData->knots.size());
}

// The compact form hides the degree knots added in front of the period, hence the offset; index 0
// is then the start of the domain.
double KoGeNurbCurve3d::knotAt(int index) const
{
    if (index < 0 || index >= numKnots())
        return 0.0;
    return mData->knots[mData->compact ? index + mData->degree : index];
}

KoGeKnotVector KoGeNurbCurve3d::knots() const
{
    KoGeKnotVector result(mData->knotTolerance);
    for (int i = 0; i < numKnots(); ++i)
        result.append(knotAt(i));
    return result;
}

// --- Fit data -----------------------------------------------------------------------------------------------------

bool KoGeNurbCurve3d::hasFitData() const
{
    return mData->hasFit;
}

int KoGeNurbCurve3d::numFitPoints() const
{
    return mData->hasFit ? static_cast<int>(mData->fitPoints.size()) : 0;
}

// Reports a single flag for both tangents: tangentsExist is true when either end has one, and an
// undefined one comes back as kIdentity. Use getFitTangents to learn which end is defined.
bool KoGeNurbCurve3d::getFitData(KoGePoint3dArray& fitPoints, KoGeTol& fitTolerance, bool& tangentsExist,
                                 KoGeVector3d& startTangent, KoGeVector3d& endTangent) const
{
    if (!mData->hasFit)
        return false;
    // A list that cannot take every fit point is given back empty: one with a point missing would shift the rest.
    fitPoints.removeAll();
    kodb::WholeAppend copied(fitPoints);
    if (!copied.addAll(mData->fitPoints))
        return false;
    fitTolerance = KoGeTol(mData->fitTolerance, mData->fitTolerance * 0.001);
    tangentsExist = mData->startDefined || mData->endDefined;
    startTangent = mData->startDefined ? mData->startTangent : KoGeVector3d::kIdentity;
    endTangent = mData->endDefined ? mData->endTangent : KoGeVector3d::kIdentity;
    return true;
}

bool KoGeNurbCurve3d::getFitTangents(KoGeVector3d& startTangent, KoGeVector3d& endTangent, bool& startDefined,
                                     bool& endDefined) const
{
    if (!mData->hasFit)
        return false;
    startTangent = mData->startTangent;
    endTangent = mData->endTangent;
    startDefined = mData->startDefined;
    endDefined = mData->endDefined;
    return true;
}

bool KoGeNurbCurve3d::getFitParams(KoGeDoubleArray& params) const
{
    if (!mData->hasFit)
        return false;
    // A list that cannot take every parameter is given back empty, as the fit points are.
    params.removeAll();
    kodb::WholeAppend copied(params);
    return copied.addAll(mData->fitParams);
}

// Makes the curve from points and then records them as its fit data. The previous curve and fit
// data survive a failure, since everything is built in locals and moved in at the end.
Tarn::ErrorStatus KoGeNurbCurve3d::setFitData(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent,
                                              const KoGeVector3d& endTangent, bool startTangentDefined,
                                              bool endTangentDefined, const KoGeTol& fitTolerance)
{
    std::vector<KoGePoint3d> points(fitPoints.begin(), fitPoints.end());
    // Tangents count only when they have a direction; they are kept as unit vectors.
    const double startLength = startTangent.length(), endLength = endTangent.length();
    // A tangent that is flagged as defined but has zero or non-finite length is treated as absent;
    // dividing by its length would spread NaN into the fit.
    const bool useStart = startTangentDefined && startLength > 0.0 && std::isfinite(startLength);
    const bool useEnd = endTangentDefined && endLength > 0.0 && std::isfinite(endLength);
    const KoGeVector3d start = useStart ? startTangent / startLength : KoGeVector3d();
    const KoGeVector3d end = useEnd ? endTangent / endLength : KoGeVector3d();
    const bool closed = points.size() > 2 && points.front().isEqualTo(points.back()) &&
                        ((!useStart && !useEnd) || (useStart && useEnd && start.isEqualTo(end)));
    NurbsData data;
    std::vector<double> params;
    const double tolerance = fitTolerance.equalPoint();
    bool made = false;
    // The order of the cases matters. A closed loop without tangents is interpolated as a closed
    // curve whatever the tolerance. Otherwise a tolerance looser than the global one, with three
    // points or more, allows an approximation; what remains, such as two points or a tight
    // tolerance, is interpolated as an open curve.
    if (closed && !useStart && !useEnd)
        made = kodb::fit::interpolate(points, nullptr, nullptr, true, data, params);
    else if (tolerance > KoGeContext::gTol.equalPoint() && points.size() > 2)
        made = kodb::fit::approximate(points, useStart ? &start : nullptr, useEnd ? &end : nullptr, tolerance, data,
                                      params);
    else
        made =
            kodb::fit::interpolate(points, useStart ? &start : nullptr, useEnd ? &end : nullptr, false, data, params);
    if (!made)
        return Tarn::eInvalidInput;
    data.hasFit = true;
    data.fitPoints = std::move(points);
    data.fitParams = std::move(params);
    data.startTangent = start;
    data.endTangent = end;
    data.startDefined = useStart;
    data.endDefined = useEnd;
    // A tolerance no looser than the global one is recorded as 0.
    data.fitTolerance = tolerance > KoGeContext::gTol.equalPoint() ? tolerance : 0.0;
    *mData = std::move(data);
    return Tarn::eOk;
}

// Attaches fit data and leaves knots and control points alone, so the caller must see to it that
// the data describe this curve. Unlike in setFitData, the tangents are stored as given, without
// being made unit vectors.
void KoGeNurbCurve3d::setFitDataOnly(const KoGePoint3dArray& fitPoints, const KoGeDoubleArray& fitParams,
                                     const KoGeVector3d& startTangent, const KoGeVector3d& endTangent,
                                     bool startTangentDefined, bool endTangentDefined, double fitTolerance)
{
    // Both lists are copied before either is taken, so that a copy that finds no room leaves the fit data as they
    // were rather than new points with the old parameters.
    std::vector<KoGePoint3d> points(fitPoints.begin(), fitPoints.end());
    std::vector<double> params(fitParams.begin(), fitParams.end());
    mData->hasFit = true;
    mData->fitPoints.swap(points);
    mData->fitParams.swap(params);
    mData->startTangent = startTangent;
    mData->endTangent = endTangent;
    mData->startDefined = startTangentDefined;
    mData->endDefined = endTangentDefined;
    mData->fitTolerance = fitTolerance;
}

// Leaves the curve itself untouched. The tangent vectors keep their old values, but with their
// flags down they no longer count as defined.
void KoGeNurbCurve3d::purgeFitData()
{
    mData->hasFit = false;
    mData->fitPoints.clear();
    mData->fitParams.clear();
    mData->startDefined = mData->endDefined = false;
    mData->fitTolerance = 0.0;
}

// --- Editing ------------------------------------------------------------------------------------------------------

Tarn::ErrorStatus KoGeNurbCurve3d::addKnot(double param)
{
    return insertKnot(param, 1);
}

// Adds knots without changing the shape. The parameter must lie in the domain, as it is not
// wrapped even on a periodic curve, and the negated range test also turns away NaN.
Tarn::ErrorStatus KoGeNurbCurve3d::insertKnot(double param, int times)
{
    if (!mData->valid() || !(param >= mData->lower() && param <= mData->upper()) || times < 1)
        return Tarn::eInvalidInput;
    // The zero tolerance counts exactly equal knots, so one that is merely close is a different
    // knot. At multiplicity degree the curve already passes through a control point there, and the
    // request is refused.
    const int present = kodb::spline::multiplicity(mData->knots, param, 0.0);
    if (present >= mData->degree)
        return Tarn::eNotApplicable;
    // Once this is cleared the accessors report the unwrapped lists, so the point and knot counts
    // a caller sees can jump by more than the knots added.
    if (mData->compact)
        mData->compact = false; // the compact form holds simple knots only
    kodb::spline::insertKnot(mData->degree, mData->knots, mData->points, param, times);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoGeNurbCurve3d::elevateDegree(int plusDegree)
{
    if (!mData->valid() || plusDegree < 0)
        return Tarn::eInvalidInput;
    if (plusDegree == 0)
        return Tarn::eOk;
    // Worked on a copy, so that a failed elevation leaves the curve intact. A periodic curve is
    // opened first and stays open in the result.
    NurbsData data = *mData;
    if (data.periodic)
        extract(data, data.lower(), data.upper());
    if (!kodb::spline::elevateDegree(data.degree, data.knots, data.points, plusDegree))
        return Tarn::eGeneralModelingFailure;
    // The fit data are hidden rather than erased: the accessors test hasFit before they look at
    // the lists.
    data.hasFit = false;
    *mData = std::move(data);
    return Tarn::eOk;
}

// Appends the other curve, whose start must meet this one's end; neither is reversed to make them
// meet. The other curve's parameters are shifted to follow on, and the result carries no fit data.
Tarn::ErrorStatus KoGeNurbCurve3d::joinWith(const KoGeNurbCurve3d& other, const KoGeTol& tol)
{
    if (!mData->valid() || !other.mData->valid())
        return Tarn::eInvalidInput;
    KoGePoint3d end, start;
    KoGeInterval mine, theirs;
    getInterval(mine, start, end);
    KoGePoint3d otherStart, otherEnd;
    other.getInterval(theirs, otherStart, otherEnd);
    if (!end.isEqualTo(otherStart, tol))
        return Tarn::eInvalidInput;
    // Both are copies, so the other curve is not altered, and a curve may be joined to itself
    // because its data are read before they are overwritten.
    NurbsData a = *mData, b = *other.mData;
    if (a.periodic)
        extract(a, a.lower(), a.upper());
    if (b.periodic)
        extract(b, b.lower(), b.upper());
    // Clamp both, give them one degree, and scale the second's weights so that the joint's weights agree.
    extract(a, a.lower(), a.upper());
    extract(b, b.lower(), b.upper());
    const int degree = std::max(a.degree, b.degree);
    if (!kodb::spline::elevateDegree(a.degree, a.knots, a.points, degree - a.degree) ||
        !kodb::spline::elevateDegree(b.degree, b.knots, b.points, degree - b.degree))
        return Tarn::eGeneralModelingFailure;
    // Multiplying the homogeneous coordinates by one factor leaves the curve unchanged. If the
    // first ends with weight 2 and the second starts with 0.5, the factor is 4 and both joint
    // weights become 2, so one joint point can serve both.
    const double scale = a.points.back()[3] / b.points.front()[3];
    for (Homogeneous& h : b.points)
        for (double& c : h)
            c *= scale;
    // Example for two cubics with knots 0 0 0 0 1 1 1 1 and 0 0 0 0 2 2 2 2: the shift is 1 and
    // the result is 0 0 0 0 1 1 1 3 3 3 3. The points number 3 + 4 = 7, which fits the 11 knots.
    const double shift = a.upper() - b.lower();
    NurbsData joined = a;
    joined.knots.resize(joined.knots.size() - 1); // the joint keeps multiplicity = degree
    // Starts past the second curve's degree + 1 clamped start knots, whose place is taken by the
    // joint knots kept from the first curve.
    for (std::size_t i = degree + 1; i < b.knots.size(); ++i)
        joined.knots.push_back(b.knots[i] + shift);
    joined.points.pop_back(); // the joint point, taken from the second curve
    joined.points.insert(joined.points.end(), b.points.begin(), b.points.end());
    joined.rational = a.rational || b.rational;
    joined.hasFit = false;
    joined.fitPoints.clear();
    joined.fitParams.clear();
    *mData = std::move(joined);
    return Tarn::eOk;
}

// Turns a closed open curve into a periodic one of the same shape, or refuses with eNotApplicable
// and leaves the curve as it was. The cheap tests come first: the ends must meet and the end
// tangents must point the same way.
Tarn::ErrorStatus KoGeNurbCurve3d::makePeriodic(const KoGeTol& tol)
{
    if (!mData->valid())
        return Tarn::eInvalidInput;
    if (mData->periodic)
        return Tarn::eOk;
    if (!isClosed(tol))
        return Tarn::eNotApplicable;
    KoGePoint3d at;
    KoGeVector3d first[2], last[2];
    evaluate(mData->lower(), 1, at, first);
    evaluate(mData->upper(), 1, at, last);
    const double a = first[0].length(), b = last[0].length();
    // Tangents are compared by direction alone, and a zero one has none. Differing speeds get past
    // this test and are left for the comparison of points further down.
    if (a == 0.0 || b == 0.0 || !(first[0] / a).isEqualTo(last[0] / b, KoGeTol(tol.equalVector(), 1e-6)))
        return Tarn::eNotApplicable;
    // The periodic curve of the same spans, found by collocation over one period at the Greville abscissae of
    // the unwrapped knots; it reproduces the open curve exactly when the seam is smooth enough, and only then is
    // it taken.
    const int p = mData->degree;
    std::vector<double> spans; // distinct breaks over the period
    // Knots degree to count() span the domain. Repeated ones collapse to one break, so a kink held
    // by a multiple knot cannot be reproduced and leads to a refusal in the comparison below.
    for (int i = p; i <= mData->count(); ++i)
        if (spans.empty() || mData->knots[i] > spans.back())
            spans.push_back(mData->knots[i]);
    const int m = static_cast<int>(spans.size()) - 1;
    if (m < p)
        return Tarn::eNotApplicable;
    const double period = spans.back() - spans.front();
    NurbsData data;
    data.degree = p;
    data.rational = mData->rational;
    data.periodic = true;
    data.knotTolerance = mData->knotTolerance;
    data.knots = kodb::spline::periodicKnots(spans, p);
    std::vector<double> params(m);
    std::vector<Homogeneous> values(m);
    for (int i = 0; i < m; ++i) {
        double sum = 0.0;
        // The Greville abscissa is the mean of p consecutive knots. For breaks 0 1 2 3 4 and p = 3
        // the first uses -2, -1, 0 and gives -1, which the loop below moves by the period 4 to 3.
        for (int j = 1; j <= p; ++j)
            sum += data.knots[i + j];
        double greville = sum / p;
        while (greville < spans.front())
            greville += period;
        while (greville >= spans.back())
            greville -= period;
        params[i] = greville;
        // Samples are taken in homogeneous form, where the equations for the control points stay
        // linear for a rational curve too. The parameter was brought into the domain because the
        // open curve has no wrapping.
        kodb::spline::evaluateHomogeneous(mData->degree, mData->knots, mData->points, params[i], 0, &values[i]);
    }
    std::vector<Homogeneous> unique;
    if (!kodb::spline::collocate(p, data.knots, params, values, unique, m))
        return Tarn::eNotApplicable;
    for (int j = 0; j < m + p; ++j)
        data.points.push_back(unique[j % m]);
    // Accept only a faithful result.
    const double size = kodb::curves::modelSize(*this, mData->lower(), mData->upper());
    KoGeNurbCurve3d candidate;
    *candidate.mData = data;
    // Collocation matches the curve at m parameters, so the candidate is compared with it at
    // others as well. The allowance grows with the model size, since rounding on large coordinates
    // could exceed a fixed tolerance.
    for (double u : kodb::curves::grid(*this, mData->lower(), mData->upper(), 8))
        if (candidate.evalPoint(u).distanceTo(evalPoint(u)) > std::max(tol.equalPoint(), 1e-12 * size))
            return Tarn::eNotApplicable;
    // The shape and parameters are the same within the tolerance, so the fit data still describe
    // the curve and are carried over.
    data.hasFit = mData->hasFit;
    data.fitPoints = mData->fitPoints;
    data.fitParams = mData->fitParams;
    data.startTangent = mData->startTangent;
    data.endTangent = mData->endTangent;
    data.startDefined = mData->startDefined;
    data.endDefined = mData->endDefined;
    data.fitTolerance = mData->fitTolerance;
    *mData = std::move(data);
    return Tarn::eOk;
}

// Clamps the curve at the ends of its domain without moving it. The fit data stay, in contrast to
// setInterval, because no part of the curve is cut away.
Tarn::ErrorStatus KoGeNurbCurve3d::makeOpen()
{
    if (!mData->valid())
        return Tarn::eInvalidInput;
    if (!mData->periodic)
        return Tarn::eOk;
    extract(*mData, mData->lower(), mData->upper());
    return Tarn::eOk;
}

// Lists interior parameters where the first derivative jumps. The ends of the domain are not
// examined, so a kink at the seam of a closed curve is not reported.
void KoGeNurbCurve3d::getParamsOfC1Discontinuity(KoGeDoubleArray& params, const KoGeTol& tol) const
{
    params.removeAll();
    if (!mData->valid())
        return;
    std::vector<double> breaks;
    appendBreakParams(breaks);
    for (double u : breaks) {
        if (kodb::spline::multiplicity(mData->knots, u, 0.0) < mData->degree)
            continue; // the basis is C1 there
        // The derivative is sampled a billionth of the domain before the break and again at the
        // break, to compare its two sides.
        const double h = (mData->upper() - mData->lower()) * 1e-9;
        KoGePoint3d p;
        KoGeVector3d before[1], after[1];
        evaluate(u - h, 1, p, before);
        evaluate(u, 1, p, after);
        // Makes the test relative: speeds 10 and 12 in one direction differ by 2, far above 12e-6,
        // and count as a jump. The tiny floor keeps the scale positive when both derivatives
        // vanish, in which case nothing is reported.
        const double scale = std::max({before[0].length(), after[0].length(), 1e-300});
        if ((before[0] - after[0]).length() > std::max(tol.equalVector(), 1e-6) * scale)
            kodb::curves::appendBreak(params, u);
    }
}

// Narrows the C1 list to the places where the direction changes, since a curve with a continuous
// derivative needs no check. A mere change of speed, such as 10 to 12 along one line, is dropped
// here.
void KoGeNurbCurve3d::getParamsOfG1Discontinuity(KoGeDoubleArray& params, const KoGeTol& tol) const
{
    params.removeAll();
    KoGeDoubleArray candidates;
    getParamsOfC1Discontinuity(candidates, tol);
    for (double u : candidates) {
        const double h = (mData->upper() - mData->lower()) * 1e-9;
        KoGePoint3d p;
        KoGeVector3d before[1], after[1];
        evaluate(u - h, 1, p, before);
        evaluate(u, 1, p, after);
        const double a = before[0].length(), b = after[0].length();
        // A zero derivative has no direction to compare, so such a parameter is reported as a
        // break.
        if (a == 0.0 || b == 0.0 || ((before[0] / a) - (after[0] / b)).length() > std::max(tol.equalVector(), 1e-6))
            kodb::curves::appendBreak(params, u);
    }
}

// --- The curve ----------------------------------------------------------------------------------------------------

bool KoGeNurbCurve3d::isKindOf(KoGe::EntityId kind) const
{
    return kind == KoGe::kNurbCurve3d || KoGeSplineEnt3d::isKindOf(kind);
}

// Compares definitions, not shapes: the same curve with an extra knot, a raised degree or weights
// scaled by a common factor counts as different. Fit data are not compared.
bool KoGeNurbCurve3d::isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol) const
{
    // The type test must come first, as it is what makes the static_cast below valid.
    if (other.type() != type())
        return false;
    const NurbsData& a = *mData;
    const NurbsData& b = *static_cast<const KoGeNurbCurve3d&>(other).mData;
    if (a.degree != b.degree || a.periodic != b.periodic || a.knots.size() != b.knots.size() ||
        a.points.size() != b.points.size())
        return false;
    for (std::size_t i = 0; i < a.knots.size(); ++i)
        if (std::abs(a.knots[i] - b.knots[i]) > std::max(a.knotTolerance, tol.equalPoint()))
            return false;
    for (std::size_t i = 0; i < a.points.size(); ++i)
        if (!cartesian(a.points[i]).isEqualTo(cartesian(b.points[i]), tol) ||
            std::abs(a.points[i][3] - b.points[i][3]) > tol.equalVector())
            return false;
    return true;
}

// Transforms the control points and keeps knots and weights, so parameters mean the same as
// before. The fit points and tangents follow, to stay in step with the curve.
Tarn::ErrorStatus KoGeNurbCurve3d::transformBy(const KoGeMatrix3d& xform)
{
    for (Homogeneous& h : mData->points)
        h = homogeneous(xform * cartesian(h), h[3]);
    for (KoGePoint3d& p : mData->fitPoints)
        p = xform * p;
    mData->startTangent = xform * mData->startTangent;
    mData->endTangent = xform * mData->endTangent;
    return Tarn::eOk;
}

void KoGeNurbCurve3d::getInterval(KoGeInterval& range) const
{
    if (!mData->valid()) {
        range.set(0.0, 0.0);
        return;
    }
    range.set(mData->lower(), mData->upper());
}

// Can shorten the curve but not extend it. Asking for the full domain of an open curve changes
// nothing and keeps the fit data; on a periodic curve the same request cuts it open.
Tarn::ErrorStatus KoGeNurbCurve3d::setInterval(const KoGeInterval& range)
{
    if (!mData->valid() || !range.isBounded() || !(range.upperBound() > range.lowerBound()) ||
        range.lowerBound() < mData->lower() || range.upperBound() > mData->upper())
        return Tarn::eInvalidInput;
    if (range.lowerBound() == mData->lower() && range.upperBound() == mData->upper() && !mData->periodic)
        return Tarn::eOk;
    extract(*mData, range.lowerBound(), range.upperBound());
    // The fit points belong to the uncut curve and would no longer match the shortened one.
    purgeFitData();
    return Tarn::eOk;
}

// Reverses the direction by turning round the control points and the gaps between knots, while the
// first knot keeps its value: 0 0 0 1 3 3 3 becomes 0 0 0 2 3 3 3.
void KoGeNurbCurve3d::reverseParam()
{
    if (!mData->valid())
        return;
    const double first = mData->knots.front();
    std::vector<double>& k = mData->knots;
    std::vector<double> reversed{first};
    for (std::size_t i = 1; i < k.size(); ++i)
        reversed.push_back(reversed.back() + k[k.size() - i] - k[k.size() - i - 1]);
    k = std::move(reversed);
    std::reverse(mData->points.begin(), mData->points.end());
    mData->compact = false; // the reversed unwrapped points no longer start at the first compact one
    if (mData->hasFit) {
        std::reverse(mData->fitPoints.begin(), mData->fitPoints.end());
        // Mirrors the parameters about the middle of their range: 0 1 3 become 3 2 0, and the
        // reversal below puts them in rising order as 0 2 3.
        const double total = mData->fitParams.empty() ? 0.0 : mData->fitParams.back() + mData->fitParams.front();
        for (double& t : mData->fitParams)
            t = total - t;
        std::reverse(mData->fitParams.begin(), mData->fitParams.end());
        // The old end is the new start, so tangents and their flags change places, and the vectors
        // are negated because the curve now runs the other way.
        std::swap(mData->startTangent, mData->endTangent);
        std::swap(mData->startDefined, mData->endDefined);
        mData->startTangent = -mData->startTangent;
        mData->endTangent = -mData->endTangent;
    }
}

bool KoGeNurbCurve3d::isPeriodic(double& period) const
{
    period = mData->periodic && mData->valid() ? mData->upper() - mData->lower() : 0.0;
    return mData->periodic && mData->valid();
}

// A periodic curve is closed by construction and needs no evaluation; otherwise the two end points
// are compared.
bool KoGeNurbCurve3d::isClosed(const KoGeTol& tol) const
{
    if (!mData->valid())
        return false;
    return mData->periodic || evalPoint(mData->lower()).isEqualTo(evalPoint(mData->upper()), tol);
}

// Writes the point and up to two derivatives; the caller's array must hold at least the requested
// order, and it is not touched for order 0. On an invalid curve the point is the origin and the
// derivatives are kIdentity.
void KoGeNurbCurve3d::evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const
{
    if (!mData->valid()) {
        point = KoGePoint3d::kOrigin;
        for (int k = 0; k < order; ++k)
            derivatives[k] = KoGeVector3d::kIdentity;
        return;
    }
    order = std::clamp(order, 0, 2);
    Homogeneous h[3];
    // The curve and its derivatives are computed in homogeneous space and then projected, because
    // the derivatives of a rational curve are not simply the divided homogeneous ones.
    kodb::spline::evaluateHomogeneous(mData->degree, mData->knots, mData->points, wrapParam(*mData, param), order, h);
    std::array<double, 3> out[3];
    kodb::spline::projectDerivatives(h, order, out);
    point.set(out[0][0], out[0][1], out[0][2]);
    // Entry 0 of out is the point itself, so derivative k goes to slot k - 1.
    for (int k = 1; k <= order; ++k)
        derivatives[k - 1].set(out[k][0], out[k][1], out[k][2]);
}

// Adds the distinct knots strictly inside the domain after whatever the list already holds. Degree
// 2 with knots 0 0 0 1 1 2 3 3 3 adds 1 and 2.
void KoGeNurbCurve3d::appendBreakParams(std::vector<double>& params) const
{
    if (!mData->valid())
        return;
    // Marks where this curve's values begin, so that an equal value left at the end by an earlier
    // caller does not suppress the first break.
    const std::size_t first = params.size();
    for (int i = mData->degree + 1; i < mData->count(); ++i)
        if (mData->knots[i] > mData->lower() && mData->knots[i] < mData->upper() &&
            (params.size() == first || params.back() != mData->knots[i]))
            params.push_back(mData->knots[i]);
}

bool KoGeNurbCurve3d::isLinear(KoGeLine3d& line, const KoGeTol& tol) const
{
    // The curve lies in the hull of its control points: collinear points make a straight curve.
    if (!mData->valid())
        return false;
    const KoGePoint3d origin = cartesian(mData->points.front());
    // The direction is taken to the control point farthest from the first, where rounding matters
    // least. The last point would not do, as it coincides with the first on a closed curve.
    KoGePoint3d far = origin;
    for (const Homogeneous& h : mData->points)
        if (cartesian(h).distanceTo(origin) > far.distanceTo(origin))
            far = cartesian(h);
    const double length = far.distanceTo(origin);
    // If the control points all lie within the tolerance of the first, there is no direction and
    // the curve is not called linear.
    if (length <= tol.equalPoint())
        return false;
    const KoGeVector3d direction = (far - origin) / length;
    for (const Homogeneous& h : mData->points)
        if (kodb::curves::flatten(cartesian(h) - origin, &direction).length() > tol.equalPoint())
            return false;
    line.set(origin, direction);
    return true;
}

// Tests the control points against one candidate plane, because a curve whose control points lie
// in a plane lies in it too.
bool KoGeNurbCurve3d::isPlanar(KoGePlane& plane, const KoGeTol& tol) const
{
    if (!mData->valid())
        return false;
    KoGeLine3d line;
    // A straight curve lies in many planes and its cross products below would be near zero, so it
    // is settled first with one plane that contains the line.
    if (isLinear(line, tol)) {
        (void)plane.set(line.pointOnLine(), line.direction().perpVector());
        return true;
    }
    // The plane of the control points: through the first, normal to the largest cross product of two spokes.
    const KoGePoint3d origin = cartesian(mData->points.front());
    KoGeVector3d best;
    for (std::size_t i = 1; i < mData->points.size(); ++i)
        for (std::size_t j = i + 1; j < mData->points.size(); ++j) {
            const KoGeVector3d n =
                (cartesian(mData->points[i]) - origin).crossProduct(cartesian(mData->points[j]) - origin);
            // The longest cross product is kept because nearly parallel or very short spokes give
            // a normal dominated by rounding. Looking at each pair makes the cost grow with the
            // square of the number of points.
            if (n.lengthSqrd() > best.lengthSqrd())
                best = n;
        }
    // No two spokes span a plane, as when the control points coincide; isLinear has already
    // refused that case, and there is no normal to divide out.
    if (best.lengthSqrd() == 0.0)
        return false;
    const KoGeVector3d normal = best / best.length();
    // With a unit normal the dot product is the distance from the plane, so it can be held against
    // a length tolerance.
    for (const Homogeneous& h : mData->points)
        if (std::abs((cartesian(h) - origin).dotProduct(normal)) > tol.equalPoint())
            return false;
    (void)plane.set(origin, normal);
    return true;
}
