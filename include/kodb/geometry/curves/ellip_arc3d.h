#pragma once

#include <kodb/geometry/curves/curve3d.h>

class KoGeCircArc3d;

/// An elliptical arc in space: centre, unit major and minor axes (perpendicular), major and minor radius, start
/// and end parameter. The parameter is the eccentric angle t: point(t) = centre + a cos t major + b sin t minor,
/// running counter-clockwise about major x minor. The sweep is never more than one turn.
class KODB_API KoGeEllipArc3d : public KoGeCurve3d
{
public:
    /// The unit circle about the origin in the XY plane.
    KoGeEllipArc3d();
    /// The same arc as the circular one, with its reference vector as the major axis.
    explicit KoGeEllipArc3d(const KoGeCircArc3d& arc);
    KoGeEllipArc3d(const KoGePoint3d& center, const KoGeVector3d& majorAxis, const KoGeVector3d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle = 0.0,
                   double endAngle = 6.283185307179586);

    /// The axes are made unit vectors, the minor one perpendicular to the major one in their plane.
    KoGeEllipArc3d& set(const KoGePoint3d& center, const KoGeVector3d& majorAxis, const KoGeVector3d& minorAxis,
                        double majorRadius, double minorRadius, double startAngle = 0.0,
                        double endAngle = 6.283185307179586);
    /// The ellipse point(t) = centre + cos t u + sin t v of two conjugate semi-diameters, over [from, to], set
    /// with its principal axes and the matching shifted parameters. Fails with eDegenerateGeometry, changing
    /// nothing, when u and v are parallel (the ellipse is flat).
    Tarn::ErrorStatus setFromConjugate(const KoGePoint3d& center, const KoGeVector3d& u, const KoGeVector3d& v,
                                       double from, double to);

    KoGePoint3d center() const { return mCenter; }
    KoGeVector3d majorAxis() const { return mMajor; }
    KoGeVector3d minorAxis() const { return mMinor; }
    double majorRadius() const { return mMajorRadius; }
    double minorRadius() const { return mMinorRadius; }
    KoGeVector3d normal() const { return mMajor.crossProduct(mMinor); }
    double startAng() const { return mStart; }
    double endAng() const { return mEnd; }
    KoGePoint3d startPoint() const { return evalPoint(mStart); }
    KoGePoint3d endPoint() const { return evalPoint(mEnd); }
    /// The ratio of the minor to the major radius.
    double radiusRatio() const { return mMajorRadius == 0.0 ? 0.0 : mMinorRadius / mMajorRadius; }
    bool isCircular(const KoGeTol& tol = KoGeContext::gTol) const;
    void getPlane(KoGePlane& plane) const;

    KoGe::EntityId type() const override { return KoGe::kEllipArc3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeEllipArc3d* copy() const override { return new KoGeEllipArc3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Any matrix that keeps the ellipse an ellipse: the image gets its principal axes and the parameters shift
    /// with them. A matrix that flattens it gives eNotApplicable (transformedCopy then makes a segment).
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    KoGeCurve3d* transformedCopy(const KoGeMatrix3d& xform) const override;

    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// The reversed arc runs about the negated normal (the minor axis negated); its interval is
    /// [2 pi - end, 2 pi - start].
    void reverseParam() override;
    bool isPeriodic(double& period) const override;

    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    Tarn::ErrorStatus getGeomExtents(KoGePoint3d& minPoint, KoGePoint3d& maxPoint) const override;
    bool isLinear(KoGeLine3d& line, const KoGeTol& tol = KoGeContext::gTol) const override;
    bool isPlanar(KoGePlane& plane, const KoGeTol& tol = KoGeContext::gTol) const override;

private:
    KoGePoint3d mCenter;
    KoGeVector3d mMajor{1.0, 0.0, 0.0};
    KoGeVector3d mMinor{0.0, 1.0, 0.0};
    double mMajorRadius = 1.0;
    double mMinorRadius = 1.0;
    double mStart = 0.0;
    double mEnd = 6.283185307179586;
};
