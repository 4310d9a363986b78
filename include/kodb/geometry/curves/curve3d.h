#pragma once

#include <kodb/geometry/curves/entity3d.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/interval.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <vector>

class KoGeLine3d;
class KoGeNurbCurve3d;
class KoGePlane;
class KoGePointOnCurve3d;
class KoGeCurve3d;

/// Curves handed out to a caller, who owns them.
using KoGeCurve3dArray = KoArray<KoGeCurve3d*>;

/// A curve in space: a map from a parameter interval to points, with two continuous derivatives inside each of
/// its pieces. Every query has a general numerical answer here, accurate to the tolerance given; the simple
/// kinds override it with a closed form. A query whose input has no answer (a zero-length direction, a curve
/// that is a single point) fails with a status or a false result and never gives NaN.
class KODB_API KoGeCurve3d : public KoGeEntity3d
{
public:
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeCurve3d* copy() const override = 0;

    // --- Parameterisation -------------------------------------------------------------------------------------

    /// The parameter interval. An unbounded curve (a line, one side of a ray) has an unbounded side.
    virtual void getInterval(KoGeInterval& range) const = 0;
    /// The interval and the points at its bounded ends (left as they were at an unbounded end).
    void getInterval(KoGeInterval& range, KoGePoint3d& start, KoGePoint3d& end) const;
    /// Trims or extends the curve to the interval, keeping its parameterisation. Fails with eInvalidInput for an
    /// empty interval, or one beyond what the curve can reach (an arc of more than a full turn).
    virtual Tarn::ErrorStatus setInterval(const KoGeInterval& range) = 0;
    /// Reverses the direction of the parameter; the interval maps onto itself or onto its negation, as the kind
    /// documents.
    virtual void reverseParam() = 0;
    /// True when the curve is closed: its ends meet within the tolerance.
    virtual bool isClosed(const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the curve repeats with a period; the period is returned.
    virtual bool isPeriodic(double& period) const;
    bool hasStartPoint(KoGePoint3d& point) const;
    bool hasEndPoint(KoGePoint3d& point) const;

    // --- Evaluation -------------------------------------------------------------------------------------------

    /// The point and up to `order` derivatives (order 0, 1 or 2; derivatives[0] the first, derivatives[1] the
    /// second) at the parameter. A parameter outside the interval evaluates the natural extension of the kind.
    virtual void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const = 0;
    KoGePoint3d evalPoint(double param) const;
    /// The point and `numDeriv` (at most 2) derivatives, appended to derivArray after emptying it.
    KoGePoint3d evalPoint(double param, int numDeriv, KoGeVector3dArray& derivArray) const;
    /// The parameters where the curve may lose smoothness: knots, the joints of a composite. They divide the
    /// interval into pieces that the numerical methods treat one by one. Bounds of the interval are not listed. A
    /// list that cannot take them all is emptied and std::bad_alloc thrown. A kind of curve may give its breaks here
    /// or through appendBreakParams; the numerical methods find them either way.
    virtual void getBreakParams(KoGeDoubleArray& params) const;
    /// The same parameters in order, appended to a list whose growth throws when memory runs out, as the numerical
    /// methods' own lists do. Each kind of curve of the library that breaks gives its own; the default takes those
    /// that a kind of curve gives through getBreakParams.
    virtual void appendBreakParams(std::vector<double>& params) const;

    // --- Points and distances ---------------------------------------------------------------------------------

    /// The parameter of the point of the curve closest to the point (which need not lie on the curve).
    virtual double paramOf(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isOn(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// True when the point lies on the curve; its parameter is returned.
    bool isOn(const KoGePoint3d& point, double& param, const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the parameter lies within the interval (an equal-point tolerance past its ends).
    bool isOn(double param, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The point of the curve closest to the point, over the whole interval.
    KoGePoint3d closestPointTo(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    /// As closestPointTo, and its parameter.
    virtual KoGePoint3d closestPointTo(const KoGePoint3d& point, double& param,
                                       const KoGeTol& tol = KoGeContext::gTol) const;
    /// The nearest point reached by a local search that starts at the seed parameter: a foot of the perpendicular
    /// from the point, or an end of the interval. Faster than the global search, and the one to use when the
    /// caller knows where to look.
    KoGePoint3d closestPointFromSeed(const KoGePoint3d& point, double seed, double& param,
                                     const KoGeTol& tol = KoGeContext::gTol) const;
    /// The point of the curve nearest to the point as seen along the direction: the distance measured in the
    /// plane normal to the direction. Fails with eInvalidInput for a zero-length direction.
    Tarn::ErrorStatus projClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction, KoGePoint3d& result,
                                         double& param, const KoGeTol& tol = KoGeContext::gTol) const;
    KoGePoint3d projClosestPointTo(const KoGePoint3d& point, const KoGeVector3d& direction,
                                   const KoGeTol& tol = KoGeContext::gTol) const;
    double distanceTo(const KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The closest pair of points of the two curves: the result on this curve, `other` on the other one.
    KoGePoint3d closestPointTo(const KoGeCurve3d& curve, KoGePoint3d& other,
                               const KoGeTol& tol = KoGeContext::gTol) const;
    /// The point with its parameter and derivatives.
    void getClosestPointTo(const KoGePoint3d& point, KoGePointOnCurve3d& result,
                           const KoGeTol& tol = KoGeContext::gTol) const;

    // --- Measures ---------------------------------------------------------------------------------------------

    /// The arc length between two parameters, negative when `toParam` lies before `fromParam`. The tolerance
    /// bounds the relative error. An unbounded end gives 0.
    virtual double length(double fromParam, double toParam, double tol = 1.0e-10) const;
    /// The length of the whole bounded curve; 0 for an unbounded one.
    double length(double tol = 1.0e-10) const;
    /// The parameter at the arc length from the datum parameter, forwards or backwards; it stops at an end of
    /// the interval.
    virtual double paramAtLength(double datumParam, double length, bool posParamDir = true, double tol = 1.0e-10) const;
    /// The area enclosed by the curve between the two parameters and the chord that joins their points, in the
    /// plane of the curve; positive for a counter-clockwise run about the plane's normal. Fails with
    /// eNonPlanarEntity for a curve that is not planar, eInvalidInput for an unbounded range.
    Tarn::ErrorStatus area(double startParam, double endParam, double& value,
                           const KoGeTol& tol = KoGeContext::gTol) const;
    /// The tight box of the bounded curve, aligned with the axes. Fails with eInvalidInput for an unbounded one.
    virtual Tarn::ErrorStatus getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const;

    // --- Sampling ---------------------------------------------------------------------------------------------

    /// Points from fromParam to toParam, both included, such that no chord deviates from the curve by more than
    /// approxEps. The parameters are returned with them.
    virtual void getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint3dArray& points,
                                 KoGeDoubleArray& params) const;
    /// numSample points evenly spaced in parameter over the interval, both ends included (at least 2).
    void getSamplePoints(int numSample, KoGePoint3dArray& points) const;
    void getSamplePoints(int numSample, KoGePoint3dArray& points, KoGeDoubleArray& params) const;

    // --- Shape tests ------------------------------------------------------------------------------------------

    /// True when the curve lies on a line within the tolerance; the line is returned.
    virtual bool isLinear(KoGeLine3d& line, const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when the curve lies in a plane within the tolerance; the plane is returned. A linear curve is planar
    /// too, in a plane through it that the curve chooses.
    virtual bool isPlanar(KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;

    // --- New curves -------------------------------------------------------------------------------------------

    /// The two pieces of the curve on either side of the parameter, owned by the caller; a piece that would be
    /// empty is null. Fails with eInvalidInput for a parameter outside the interval.
    Tarn::ErrorStatus getSplitCurves(double param, KoGeCurve3d*& piece1, KoGeCurve3d*& piece2) const;
    /// The curve mapped through the matrix, as the kind that the image is: a circle under a non-uniform scale
    /// becomes an ellipse with its own principal axes. Null when the image is a single point.
    virtual KoGeCurve3d* transformedCopy(const KoGeMatrix3d& xform) const;
    /// The curve projected onto the plane along the direction, as a new curve of the simplest kind that holds
    /// it (a circle seen edge-on becomes a segment). Null when the direction lies in the plane or the image is a
    /// single point.
    KoGeCurve3d* project(const KoGePlane& plane, const KoGeVector3d& direction,
                         const KoGeTol& tol = KoGeContext::gTol) const;
    /// The curve projected onto the plane along its normal.
    KoGeCurve3d* orthoProject(const KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The offset curves of a planar curve at the distance, to the left of its direction about the normal for a
    /// positive distance (as KoGeOffsetCurve3d), trimmed where they cross and with the loops that come nearer
    /// to this curve than the distance removed; the gaps at outer corners are closed as the extension type
    /// says. Each new curve, owned by the caller and appended to the list, is a KoGeCompositeCurve3d whose
    /// pieces give the index of their source piece of this curve (its own pieces when it is a composite, else
    /// 0) through getSourceIndex; pieces that close corners give the source of the piece before the corner.
    /// Fails with eInvalidInput for a zero distance or normal, eNonPlanarEntity for a curve that is not in a
    /// plane with that normal, eGeneralModelingFailure when nothing survives the trimming, and eOutOfMemory, the
    /// list as it was, when the list has no room for the curves.
    Tarn::ErrorStatus getTrimmedOffset(double distance, const KoGeVector3d& planeNormal, KoGeCurve3dArray& offsetCurves,
                                       KoGe::OffsetCrvExtType extensionType = KoGe::kFillet,
                                       const KoGeTol& tol = KoGeContext::gTol) const;

protected:
    KoGeCurve3d() = default;
    KoGeCurve3d(const KoGeCurve3d&) = default;
    KoGeCurve3d& operator=(const KoGeCurve3d&) = default;
};
