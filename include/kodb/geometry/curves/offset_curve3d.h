#pragma once

#include <kodb/geometry/curves/curve3d.h>

/// The curve at a constant distance beside another one in a plane: point(t) = C(t) + d (N x T(t)), with N the
/// plane's unit normal and T the unit tangent, so that a positive distance lies to the left of the direction
/// about the normal. It holds its own copy of the base curve and shares its parameter.
class KODB_API KoGeOffsetCurve3d : public KoGeCurve3d
{
public:
    KoGeOffsetCurve3d(const KoGeCurve3d& baseCurve, const KoGeVector3d& planeNormal, double offsetDistance);
    KoGeOffsetCurve3d(const KoGeOffsetCurve3d& other);
    KoGeOffsetCurve3d& operator=(const KoGeOffsetCurve3d& other);
    ~KoGeOffsetCurve3d() override;

    const KoGeCurve3d* curve() const { return mBase; }
    KoGeVector3d normal() const { return mNormal; }
    double offsetDistance() const { return mDistance; }
    /// True while the offset runs the way its base runs (false after a reversal).
    bool paramDirection() const { return mForward; }

    KoGe::EntityId type() const override { return KoGe::kOffsetCurve3d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeOffsetCurve3d* copy() const override { return new KoGeOffsetCurve3d(*this); }
    bool isEqualTo(const KoGeEntity3d& other, const KoGeTol& tol = KoGeContext::gTol) const override;
    /// Moves the base with the matrix; eNotApplicable for a matrix that is not a uniform scale with rotation,
    /// mirror and move, which would not keep the distance constant.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& xform) override;
    void getInterval(KoGeInterval& range) const override;
    using KoGeCurve3d::getInterval;
    Tarn::ErrorStatus setInterval(const KoGeInterval& range) override;
    /// Runs the other way: the base is reversed and the distance negated, so that the points stay.
    void reverseParam() override;
    void evaluate(double param, int order, KoGePoint3d& point, KoGeVector3d* derivatives) const override;
    void appendBreakParams(std::vector<double>& params) const override;

private:
    void firstOrder(double param, KoGePoint3d& point, KoGeVector3d& derivative) const;

    KoGeCurve3d* mBase;
    KoGeVector3d mNormal;
    double mDistance;
    bool mForward = true;
};
