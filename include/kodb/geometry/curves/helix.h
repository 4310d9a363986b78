#pragma once

#include <kodb/geometry/curves/curve3d.h>

/// A helix about an axis: from its start, turning about the axis (counter-clockwise about it, or clockwise when
/// twisted) while rising along it at a constant rate, the radius changing linearly from the base radius to the
/// top radius. The parameter is the angle turned, over [0, 2 pi turns].
class KODB_API KoGeHelix : public KoGeCurve3d
{
public:
    KoGeHelix() = default;
    /// The start vector points from the axis point towards the start; only its direction across the axis
    /// counts. Fails with eInvalidInput for a zero axis, a start vector along the axis, no turns or a negative
    /// radius, changing nothing.
    Tarn::ErrorStatus set(const KoGePoint3d& axisPoint, const KoGeVector3d& axis, const KoGeVector3d& startVector,
                          double baseRadius, double topRadius, double height, double turns, bool clockwise);

    KoGePoint3d axisPoint() const { return mAxisPoint; }
    KoGeVector3d axis() const { return mAxis; }
    KoGeVector3d startDirection() const { return mStart; }
    double baseRadius() const { return mBaseRadius; }
    double topRadius() const { return mTopRadius; }
    double height() const { return mHeight; }
    double turns() const { return mTurns; }
    bool isClockwise() const { return mClockwise; }

    KoGe::EntityId type() const override { return KoGe::kHelix; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeHelix* copy() const override { return new KoGeHelix(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// A move, rotation, mirror or uniform scale; any other matrix gives eNotApplicable (transformedCopy then
    /// makes a NURBS approximation).
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// Runs from the top down: the axis and the radii swap ends, the turning flips.
    void reverseParam() override;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    void appendBreakParams(std::vector<double>& params) const override;

private:
    KoGePoint3d mAxisPoint;
    KoGeVector3d mAxis{0.0, 0.0, 1.0};
    KoGeVector3d mStart{1.0, 0.0, 0.0};
    double mBaseRadius = 1.0;
    double mTopRadius = 1.0;
    double mHeight = 1.0;
    double mTurns = 1.0;
    bool mClockwise = false;
    double mLower = 0.0;
    double mUpper = 6.283185307179586;
};
