#pragma once

#include <kodb/geometry/curves/curve3d.h>

/// A circular arc in space: centre, unit normal, unit reference vector in the plane, radius, start and end angle.
/// It runs counter-clockwise about its normal from the start angle to the end angle, measured from the reference
/// vector; the parameter is the angle. A full circle runs over [0, 2 pi] unless set otherwise. The sweep is
/// never more than one turn.
class KODB_API KoGeCircArc3d : public KoGeCurve3d
{
public:
    /// The unit circle about the origin in the XY plane.
    KoGeCircArc3d();
    /// The full circle.
    KoGeCircArc3d(const KoGePoint3d& center, const KoGeVector3d& normal, double radius);
    /// The arc; the reference vector is projected into the plane of the arc and made a unit vector.
    KoGeCircArc3d(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& refVec, double radius,
                  double startAngle, double endAngle);
    /// The arc from the start through the middle point to the end. When the three points lie on a line the arc
    /// is left the unit circle and isValid() is false.
    KoGeCircArc3d(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end);

    KoGeCircArc3d& set(const KoGePoint3d& center, const KoGeVector3d& normal, double radius);
    KoGeCircArc3d& set(const KoGePoint3d& center, const KoGeVector3d& normal, const KoGeVector3d& refVec, double radius,
                       double startAngle, double endAngle);
    /// The arc through three points. Fails with eDegenerateGeometry, changing nothing, when they are collinear
    /// or two of them coincide.
    Tarn::ErrorStatus set(const KoGePoint3d& start, const KoGePoint3d& middle, const KoGePoint3d& end);
    /// The arc from the start to the end point with the bulge (the tangent of a quarter of the included angle,
    /// positive for a counter-clockwise run about the normal). Fails with eDegenerateGeometry for coincident
    /// points, or a zero bulge (a straight piece), eInvalidInput for a zero normal.
    Tarn::ErrorStatus setFromBulge(const KoGePoint3d& start, const KoGePoint3d& end, double bulge,
                                   const KoGeVector3d& normal = KoGeVector3d::kZAxis);
    /// The arc of the radius tangent to both curves, in the plane they share, found from the parameters given
    /// (which return the points of tangency): the fillet between them. success is false, and the arc
    /// unchanged, when no such arc is found near the parameters.
    KoGeCircArc3d& set(const KoGeCurve3d& curve1, const KoGeCurve3d& curve2, double radius, double& param1,
                       double& param2, bool& success);

    /// False only for an arc left unset by a constructor whose input had no circle.
    bool isValid() const { return mValid; }
    KoGePoint3d center() const { return mCenter; }
    KoGeVector3d normal() const { return mNormal; }
    KoGeVector3d refVec() const { return mRefVec; }
    double radius() const { return mRadius; }
    double startAng() const { return mStart; }
    double endAng() const { return mEnd; }
    KoGePoint3d startPoint() const { return evalPoint(mStart); }
    KoGePoint3d endPoint() const { return evalPoint(mEnd); }
    void getPlane(KoGePlane& plane) const;
    KoGeCircArc3d& setCenter(const KoGePoint3d& center);
    KoGeCircArc3d& setRadius(double radius);
    KoGeCircArc3d& setAngles(double startAngle, double endAngle);
    /// True when the arc sweeps a whole turn.
    bool isFullCircle(const KoGeTol& tol = KoGeContext::gTol) const;
    /// The points that the circle (the whole one, not only the arc) shares with the line, 0 to 2.
    int intersectWithCircle(const KoGePoint3d& linePoint, const KoGeVector3d& lineDirection, double params[2],
                            const KoGeTol& tol = KoGeContext::gTol) const;

    KoGe::EntityId type() const override { return KoGe::kCircArc3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeCircArc3d* copy() const override { return new KoGeCircArc3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Applies a matrix that keeps circles circles (uniform scale with rotation, mirror and move); any other
    /// gives eNotApplicable (transformedCopy then makes an ellipse).
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    KoGeCurve3d* transformedCopy(const KoGeMatrix3d& xform) const override;

    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// Fails with eInvalidInput for an unbounded interval or one wider than a full turn.
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// The reversed arc turns about the negated normal; its interval is [2 pi - end, 2 pi - start].
    void reverseParam() override;
    bool isPeriodic(double& period) const override;

    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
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

private:
    KoGeVector3d yAxis() const { return mNormal.crossProduct(mRefVec); }
    /// The angle of a point of the plane, taken into [start, start + 2 pi).
    double angleOf(const KoGePoint3d& point) const;

    KoGePoint3d mCenter;
    KoGeVector3d mNormal{0.0, 0.0, 1.0};
    KoGeVector3d mRefVec{1.0, 0.0, 0.0};
    double mRadius = 1.0;
    double mStart = 0.0;
    double mEnd = 6.283185307179586;
    bool mValid = true;
};
