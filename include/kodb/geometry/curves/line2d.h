#pragma once

#include <kodb/geometry/curves/curve2d.h>

class KoGeLine2d;

/// The straight curves in the plane, point(t) = pointOnLine + t * direction; made from two points they run
/// from 0 to 1.
class KODB_API KoGeLinearEnt2d : public KoGeCurve2d
{
public:
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGePoint2d pointOnLine() const;
    KoGeVector2d direction() const;
    bool isParallelTo(const KoGeLinearEnt2d& other, const KoGeTol& tol = KoGeContext::gTol) const;
    bool isColinearTo(const KoGeLinearEnt2d& other, const KoGeTol& tol = KoGeContext::gTol) const;
    /// The single point both share within their intervals; false when parallel or when they meet outside.
    bool intersectWith(const KoGeLinearEnt2d& other, KoGePoint2d& point, const KoGeTol& tol = KoGeContext::gTol) const;
    using KoGeCurve2d::intersectWith;

protected:
    explicit KoGeLinearEnt2d(KoGeCurve3d* curve) : KoGeCurve2d(curve) {}
};

class KODB_API KoGeLine2d : public KoGeLinearEnt2d
{
public:
    KoGeLine2d();
    KoGeLine2d(const KoGePoint2d& point, const KoGeVector2d& direction);
    KoGeLine2d(const KoGePoint2d& point1, const KoGePoint2d& point2);
    KoGeLine2d& set(const KoGePoint2d& point, const KoGeVector2d& direction);

    KoGe::EntityId type() const override { return KoGe::kLine2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeLine2d* copy() const override { return new KoGeLine2d(*this); }
};

class KODB_API KoGeLineSeg2d : public KoGeLinearEnt2d
{
public:
    KoGeLineSeg2d();
    KoGeLineSeg2d(const KoGePoint2d& start, const KoGePoint2d& end);
    KoGeLineSeg2d(const KoGePoint2d& point, const KoGeVector2d& vector);
    KoGeLineSeg2d& set(const KoGePoint2d& start, const KoGePoint2d& end);

    KoGe::EntityId type() const override { return KoGe::kLineSeg2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeLineSeg2d* copy() const override { return new KoGeLineSeg2d(*this); }

    KoGePoint2d startPoint() const;
    KoGePoint2d endPoint() const;
    KoGePoint2d midPoint() const;
    /// The perpendicular bisector, through the midpoint, its direction the segment's turned a quarter left.
    void getBisector(KoGeLine2d& line) const;
};

class KODB_API KoGeRay2d : public KoGeLinearEnt2d
{
public:
    KoGeRay2d();
    KoGeRay2d(const KoGePoint2d& point, const KoGeVector2d& direction);

    KoGe::EntityId type() const override { return KoGe::kRay2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeRay2d* copy() const override { return new KoGeRay2d(*this); }
};
