#pragma once

#include <kodb/geometry/curves/nurb_curve3d.h>

namespace kodb {
struct PolylinePoints;
}

/// The curve through its points by straight pieces; the parameter is i at point i.
class KODB_API KoGePolyline3d : public KoGeSplineEnt3d
{
public:
    KoGePolyline3d();
    explicit KoGePolyline3d(const KoGePoint3dArray& points);
    KoGePolyline3d(const KoGePolyline3d& other);
    KoGePolyline3d& operator=(const KoGePolyline3d& other);
    ~KoGePolyline3d() override;

    int numFitPoints() const;
    KoGePoint3d fitPointAt(int index) const;
    Tarn::ErrorStatus setFitPointAt(int index, const KoGePoint3d& point);

    KoGe::EntityId type() const override { return KoGe::kPolyline3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGePolyline3d* copy() const override { return new KoGePolyline3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    /// Trims to the interval, which must lie within [0, points - 1]; the trimmed ends become new points and
    /// the parameter starts at 0 again.
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    void reverseParam() override;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    void appendBreakParams(std::vector<double>& params) const override;
    KoGePoint3d closestPointTo(const KoGePoint3d& point, double& param,
                               const KoGeTol& tol = KoGeContext::gTol) const override;
    using KoGeCurve3d::closestPointTo;
    double length(double fromParam, double toParam, double tol = 1.0e-10) const override;
    using KoGeCurve3d::length;

protected:
    kodb::PolylinePoints* mPoints;
};

/// A polyline that keeps, beside each point, a vector: the first derivative of the curve it samples there.
class KODB_API KoGeAugPolyline3d : public KoGePolyline3d
{
public:
    KoGeAugPolyline3d() = default;
    /// Points with their vectors; missing vectors are zero, surplus ones dropped.
    KoGeAugPolyline3d(const KoGePoint3dArray& points, const KoGeVector3dArray& vectors);
    /// The samples of the curve between the parameters within the chord deviation, with its first derivatives.
    KoGeAugPolyline3d(const KoGeCurve3d& curve, double fromParam, double toParam, double approxEps);

    KoGeVector3d getD1Vector(int index) const;
    Tarn::ErrorStatus setD1Vector(int index, const KoGeVector3d& vector);

    KoGe::EntityId type() const override { return KoGe::kAugPolyline3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeAugPolyline3d* copy() const override { return new KoGeAugPolyline3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Moves the points, and turns the vectors with the matrix.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    /// The vectors are dropped with the points cut away; the new end points get none (zero).
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// The points and the vectors reverse, and the vectors turn round.
    void reverseParam() override;
};
