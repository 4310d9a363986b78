#pragma once

#include <kodb/geometry/curves/curve2d.h>

/// A circular arc in the plane: centre, radius, start and end angle measured from the reference vector in the
/// direction of travel, counter-clockwise unless it is clockwise. The parameter is that angle.
class KODB_API KoGeCircArc2d : public KoGeCurve2d
{
public:
    /// The unit circle about the origin.
    KoGeCircArc2d();
    KoGeCircArc2d(const KoGePoint2d& center, double radius, double startAngle = 0.0,
                  double endAngle = 6.283185307179586, const KoGeVector2d& refVec = KoGeVector2d(1.0, 0.0),
                  bool isClockWise = false);
    /// The arc through three points; isValid() is false when they are collinear.
    KoGeCircArc2d(const KoGePoint2d& start, const KoGePoint2d& middle, const KoGePoint2d& end);

    KoGeCircArc2d& set(const KoGePoint2d& center, double radius, double startAngle, double endAngle,
                       const KoGeVector2d& refVec = KoGeVector2d(1.0, 0.0), bool isClockWise = false);
    Tarn::ErrorStatus set(const KoGePoint2d& start, const KoGePoint2d& middle, const KoGePoint2d& end);
    /// The arc from start to end with the bulge, counter-clockwise for a positive one.
    Tarn::ErrorStatus setFromBulge(const KoGePoint2d& start, const KoGePoint2d& end, double bulge);

    bool isValid() const;
    KoGePoint2d center() const;
    double radius() const;
    double startAng() const;
    double endAng() const;
    KoGeVector2d refVec() const;
    bool isClockWise() const;
    KoGePoint2d startPoint() const;
    KoGePoint2d endPoint() const;

    KoGe::EntityId type() const override { return KoGe::kCircArc2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeCircArc2d* copy() const override { return new KoGeCircArc2d(*this); }
};

/// An elliptical arc in the plane, parameterised by its eccentric angle from the major axis, counter-clockwise
/// from the major to the minor axis.
class KODB_API KoGeEllipArc2d : public KoGeCurve2d
{
public:
    KoGeEllipArc2d();
    KoGeEllipArc2d(const KoGePoint2d& center, const KoGeVector2d& majorAxis, const KoGeVector2d& minorAxis,
                   double majorRadius, double minorRadius, double startAngle = 0.0,
                   double endAngle = 6.283185307179586);
    explicit KoGeEllipArc2d(const KoGeCircArc2d& arc);

    KoGePoint2d center() const;
    KoGeVector2d majorAxis() const;
    KoGeVector2d minorAxis() const;
    double majorRadius() const;
    double minorRadius() const;
    double startAng() const;
    double endAng() const;

    KoGe::EntityId type() const override { return KoGe::kEllipArc2d; }
    bool isKindOf(KoGe::EntityId kind) const override;
    KoGeEllipArc2d* copy() const override { return new KoGeEllipArc2d(*this); }
};
