#pragma once

#include <kodb/geometry/curves/curve3d.h>

/// The straight curves: a point and a direction, point(t) = pointOnLine + t * direction, with the direction kept
/// as given (not normalised), so that a straight curve made from two points runs from 0 at the first to 1 at the
/// second.
class KODB_API KoGeLinearEnt3d : public KoGeCurve3d
{
public:
    bool isKindOf(KoGe::EntityId kind) const override;

    KoGePoint3d pointOnLine() const { return mPoint; }
    /// The direction, of the length that one unit of parameter covers.
    KoGeVector3d direction() const { return mDirection; }
    /// The infinite line that carries the curve.
    void getLine(KoGeLine3d& line) const;

    bool isParallelTo(const KoGeLinearEnt3d& other, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isPerpendicularTo(const KoGeLinearEnt3d& other, const KoGeTol& tol = KoGeContext::gTol) const;
    /// True when both lie on one infinite line.
    bool isColinearTo(const KoGeLinearEnt3d& other, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The single point that both curves share, within their intervals; false when they are parallel, skew,
    /// or meet outside either interval.
    bool intersectWith(const KoGeLinearEnt3d& other, KoGePoint3d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The line through the point perpendicular to this one (in the plane of both); false when the point lies
    /// on this line.
    bool getPerpLine(const KoGePoint3d& point, KoGeLine3d& line, const KoGeTol& tol = KoGeContext::gTol) const;

    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    KoGeCurve3d* transformedCopy(const KoGeMatrix3d& xform) const override;
    KoGePoint3d closestPointTo(const KoGePoint3d& point, double& param,
                               const KoGeTol& tol = KoGeContext::gTol) const override;
    using KoGeCurve3d::closestPointTo;
    double length(double fromParam, double toParam, double tol = 1.0e-10) const override;
    using KoGeCurve3d::length;
    double paramAtLength(double datumParam, double length, bool posParamDir = true,
                         double tol = 1.0e-10) const override;
    Tarn::ErrorStatus getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const override;
    void getSamplePoints(double fromParam, double toParam, double approxEps, KoGePoint3dArray& points,
                         KoGeDoubleArray& params) const override;
    using KoGeCurve3d::getSamplePoints;
    bool isLinear(KoGeLine3d& line, const KoGeTol& tol = KoGeContext::gTol) const override;
    bool isPlanar(KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const override;
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    void reverseParam() override;

protected:
    KoGeLinearEnt3d() = default;
    KoGeLinearEnt3d(const KoGePoint3d& point, const KoGeVector3d& direction) : mPoint(point), mDirection(direction) {}
    /// The parameter of the foot of the perpendicular from the point, on the infinite line.
    double footParam(const KoGePoint3d& point) const;
    /// The interval's bounds, as stored by the kinds that bound it; the reversal maps it to its negation.
    double mLower = 0.0;
    double mUpper = 0.0;

    KoGePoint3d mPoint;
    KoGeVector3d mDirection{1.0, 0.0, 0.0};
};

/// The infinite line.
class KODB_API KoGeLine3d : public KoGeLinearEnt3d
{
public:
    KoGeLine3d() = default;
    KoGeLine3d(const KoGePoint3d& point, const KoGeVector3d& direction) : KoGeLinearEnt3d(point, direction) {}
    /// The line through both points, at 0 on the first and 1 on the second.
    KoGeLine3d(const KoGePoint3d& point1, const KoGePoint3d& point2) : KoGeLinearEnt3d(point1, point2 - point1) {}

    KoGeLine3d& set(const KoGePoint3d& point, const KoGeVector3d& direction);
    KoGeLine3d& set(const KoGePoint3d& point1, const KoGePoint3d& point2);

    KoGe::EntityId type() const override { return KoGe::kLine3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeLine3d* copy() const override { return new KoGeLine3d(*this); }
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// A line has no bounds: eNotApplicable for any bounded interval.
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
};

/// The line segment. Made from two points it runs from 0 to 1; trimming keeps the parameterisation.
class KODB_API KoGeLineSeg3d : public KoGeLinearEnt3d
{
public:
    KoGeLineSeg3d();
    KoGeLineSeg3d(const KoGePoint3d& start, const KoGePoint3d& end);
    /// The segment from the point along the vector, over [0, 1].
    KoGeLineSeg3d(const KoGePoint3d& point, const KoGeVector3d& vector);

    KoGeLineSeg3d& set(const KoGePoint3d& start, const KoGePoint3d& end);
    KoGeLineSeg3d& set(const KoGePoint3d& point, const KoGeVector3d& vector);
    /// The shortest segment that touches both curves tangentially, searched from the parameters given (which
    /// return the points of tangency). success is false, and the segment unchanged, when the search finds no
    /// common tangent.
    KoGeLineSeg3d& set(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2, double& param1, double& param2,
                       bool& success);

    KoGe::EntityId type() const override { return KoGe::kLineSeg3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeLineSeg3d* copy() const override { return new KoGeLineSeg3d(*this); }
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;

    KoGePoint3d startPoint() const { return evalPoint(mLower); }
    KoGePoint3d endPoint() const { return evalPoint(mUpper); }
    KoGePoint3d midPoint() const { return evalPoint(0.5 * (mLower + mUpper)); }
    /// The plane through the midpoint normal to the segment; false for a segment of zero length.
    bool getBisector(KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const;
};

/// The ray: from its point along its direction, over [0, infinity).
class KODB_API KoGeRay3d : public KoGeLinearEnt3d
{
public:
    KoGeRay3d() = default;
    KoGeRay3d(const KoGePoint3d& point, const KoGeVector3d& direction) : KoGeLinearEnt3d(point, direction) {}
    KoGeRay3d(const KoGePoint3d& point1, const KoGePoint3d& point2) : KoGeLinearEnt3d(point1, point2 - point1) {}

    KoGeRay3d& set(const KoGePoint3d& point, const KoGeVector3d& direction);

    KoGe::EntityId type() const override { return KoGe::kRay3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeRay3d* copy() const override { return new KoGeRay3d(*this); }
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// A ray keeps its one bound: eNotApplicable for any other interval than [lower, infinity).
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// A ray cannot run towards its start; it is left as it is.
    void reverseParam() override;
};
