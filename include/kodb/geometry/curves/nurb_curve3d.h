#pragma once

#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/curves/knot_vector.h>

class KoGeCircArc3d;
class KoGeEllipArc3d;
class KoGeLineSeg3d;

namespace kodb {
struct NurbsData;
}

/// The family of piecewise polynomial curves: NURBS, cubic splines and polylines.
class KODB_API KoGeSplineEnt3d : public KoGeCurve3d
{
public:
    bool isKindOf(KoGe::EntityId kind) const override;

protected:
    KoGeSplineEnt3d() = default;
    KoGeSplineEnt3d(const KoGeSplineEnt3d&) = default;
    KoGeSplineEnt3d& operator=(const KoGeSplineEnt3d&) = default;
};

/// A non-uniform rational B-spline curve, polynomial when it has no weights, open or periodic, and optionally
/// with the fit data it was made from.
///
/// Clamped curves hold n control points and n + degree + 1 knots. A periodic curve may also be given in the
/// compact form of n knots spanning one period and n control points whose first and last are equal; it reports
/// its data back in the form it was given. A periodic curve evaluates with the parameter taken modulo its period.
///
/// Fit curves are cubic, through the fit points at their chord-length parameters (the cumulative distances from
/// the first point), with the given end tangents or, where none is given, a zero second derivative. A closed set
/// of fit points without tangents gives a periodic curve, twice continuously differentiable at the seam. With a
/// fit tolerance above zero the curve passes within that distance of the points instead.
class KODB_API KoGeNurbCurve3d : public KoGeSplineEnt3d
{
public:
    /// An empty curve; isValid() is false until it is set.
    KoGeNurbCurve3d();
    KoGeNurbCurve3d(const KoGeNurbCurve3d& other);
    KoGeNurbCurve3d& operator=(const KoGeNurbCurve3d& other);
    ~KoGeNurbCurve3d() override;

    /// A polynomial curve. The curve is invalid when the counts do not fit (see setDefinition).
    KoGeNurbCurve3d(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& controlPoints,
                    bool isPeriodic = false);
    /// A rational curve; an empty weight array gives a polynomial one.
    KoGeNurbCurve3d(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& controlPoints,
                    const KoGeDoubleArray& weights, bool isPeriodic = false);
    /// The fit curve through or near the points, keeping them as fit data. An undefined tangent is not used.
    KoGeNurbCurve3d(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent, const KoGeVector3d& endTangent,
                    bool startTangentDefined = true, bool endTangentDefined = true,
                    const KoGeTol& fitTolerance = KoGeContext::gTol);
    /// The fit curve without tangents; closed fit points give a periodic curve.
    explicit KoGeNurbCurve3d(const KoGePoint3dArray& fitPoints, const KoGeTol& fitTolerance = KoGeContext::gTol);
    /// The curve as a NURBS: exact for straight curves, circular and elliptical arcs (rational quadratic) and
    /// splines, and within `tol` of any other curve. Invalid for an unbounded curve.
    explicit KoGeNurbCurve3d(const KoGeCurve3d& curve, double tol = 1.0e-9);

    /// Sets the control-point data. Fails with eInvalidInput, changing nothing, when the degree is below 1, the
    /// knot count is neither n + degree + 1 nor (periodic) n with equal first and last control points, the knots
    /// decrease, an inner knot's multiplicity passes degree + 1, or a weight is 0 or the weights are too few.
    Tarn::ErrorStatus setDefinition(int degree, const KoGeKnotVector& knots, const KoGePoint3dArray& controlPoints,
                                    const KoGeDoubleArray& weights, bool isPeriodic);
    /// The control-point data in the form it was set with.
    void getDefinitionData(int& degree, bool& rational, bool& periodic, KoGeKnotVector& knots,
                           KoGePoint3dArray& controlPoints, KoGeDoubleArray& weights) const;

    bool isValid() const;
    int degree() const;
    int order() const { return degree() + 1; }
    bool isRational() const;
    int numControlPoints() const;
    KoGePoint3d controlPointAt(int index) const;
    Tarn::ErrorStatus setControlPointAt(int index, const KoGePoint3d& point);
    /// The weight of the control point; 1 for a polynomial curve.
    double weightAt(int index) const;
    /// Makes the curve rational when it was not. Fails with eInvalidInput for a zero weight or a bad index.
    Tarn::ErrorStatus setWeightAt(int index, double weight);
    int numKnots() const;
    double knotAt(int index) const;
    KoGeKnotVector knots() const;

    // --- Fit data ---------------------------------------------------------------------------------------------

    bool hasFitData() const;
    int numFitPoints() const;
    /// The fit points, tolerance and tangents; false when the curve has none, or, with no fit point given, when the
    /// list cannot take them all.
    bool getFitData(KoGePoint3dArray& fitPoints, KoGeTol& fitTolerance, bool& tangentsExist, KoGeVector3d& startTangent,
                    KoGeVector3d& endTangent) const;
    /// Which of the tangents were given.
    bool getFitTangents(KoGeVector3d& startTangent, KoGeVector3d& endTangent, bool& startDefined,
                        bool& endDefined) const;
    /// The parameters at which the fit points lie.
    bool getFitParams(KoGeDoubleArray& params) const;
    /// Refits the curve to new fit data. Fails with eInvalidInput for fewer than two distinct points, leaving
    /// the curve as it was.
    Tarn::ErrorStatus setFitData(const KoGePoint3dArray& fitPoints, const KoGeVector3d& startTangent,
                                 const KoGeVector3d& endTangent, bool startTangentDefined, bool endTangentDefined,
                                 const KoGeTol& fitTolerance = KoGeContext::gTol);
    /// Stores fit data beside the control points, as read from a file, without refitting. A std::bad_alloc leaves
    /// the fit data as they were.
    void setFitDataOnly(const KoGePoint3dArray& fitPoints, const KoGeDoubleArray& fitParams,
                        const KoGeVector3d& startTangent, const KoGeVector3d& endTangent, bool startTangentDefined,
                        bool endTangentDefined, double fitTolerance);
    void purgeFitData();

    // --- Editing that keeps the shape -------------------------------------------------------------------------

    /// Inserts the knot once; eInvalidInput outside the interval, eNotApplicable when the knot already has full
    /// multiplicity.
    Tarn::ErrorStatus addKnot(double param);
    Tarn::ErrorStatus insertKnot(double param, int times = 1);
    /// Raises the degree; a periodic curve becomes open first.
    Tarn::ErrorStatus elevateDegree(int plusDegree);
    /// Appends the curve whose start meets this one's end, degree raised as needed; the fit data are dropped.
    /// Fails with eInvalidInput when the ends do not meet within the tolerance.
    Tarn::ErrorStatus joinWith(const KoGeNurbCurve3d& other, const KoGeTol& tol = KoGeContext::gTol);
    /// A closed curve whose seam is smooth becomes periodic. Fails with eNotApplicable when it is not closed
    /// or its tangents at the seam differ.
    Tarn::ErrorStatus makePeriodic(const KoGeTol& tol = KoGeContext::gTol);
    /// A periodic curve becomes the same open, clamped curve over one period.
    Tarn::ErrorStatus makeOpen();
    /// The parameters where the curve loses continuity of the first derivative (C1), or of the tangent
    /// direction only (G1), within the tolerance. A list that cannot take them all is emptied and std::bad_alloc
    /// thrown.
    void getParamsOfC1Discontinuity(KoGeDoubleArray& params, const KoGeTol& tol = KoGeContext::gTol) const;
    void getParamsOfG1Discontinuity(KoGeDoubleArray& params, const KoGeTol& tol = KoGeContext::gTol) const;

    // --- The curve --------------------------------------------------------------------------------------------

    KoGe::EntityId type() const override { return KoGe::kNurbCurve3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeNurbCurve3d* copy() const override { return new KoGeNurbCurve3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Maps the control points; any affine matrix applies, a flattening one too.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// Trims the curve exactly by knot insertion. Fails with eInvalidInput outside the knot range or for an
    /// empty interval; a periodic curve becomes open.
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// The knot intervals reverse with the first knot kept; the fit data are reversed too.
    void reverseParam() override;
    bool isPeriodic(double& period) const override;
    bool isClosed(const KoGeTol& tol = KoGeContext::gTol) const override;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    void appendBreakParams(std::vector<double>& params) const override;
    bool isLinear(KoGeLine3d& line, const KoGeTol& tol = KoGeContext::gTol) const override;
    bool isPlanar(KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const override;

protected:
    /// Fills the data with a cubic within tol of the curve over [lo, hi], piece by piece between its break
    /// parameters; false, leaving the data unusable, when a piece cannot be fitted.
    static bool approximateCubic(const KoGeCurve3d& curve, double lo, double hi, double tol, kodb::NurbsData& result);
    kodb::NurbsData& data() { return *mData; }

private:
    kodb::NurbsData* mData;
};
