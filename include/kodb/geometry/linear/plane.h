#pragma once

#include <kodb/geometry/linear/planar_entity.h>

/// An unbounded plane. Made from a point and a normal, its axes are the arbitrary-axis system of the normal
/// (KoGeVector3d::perpVector and normal × perpVector), so that it measures angles as the drawing does.
class KODB_API KoGePlane : public KoGePlanarEnt
{
public:
    static const KoGePlane kXYPlane;
    static const KoGePlane kYZPlane;
    static const KoGePlane kZXPlane;

    /// The XY plane.
    KoGePlane() = default;
    /// A zero normal gives the plane through the point parallel to the XY plane; use set to learn of it.
    KoGePlane(const KoGePoint3d& origin, const KoGeVector3d& normal);
    /// A degenerate input gives the plane through the origin parallel to the XY plane; use set to learn of it.
    KoGePlane(const KoGePoint3d& origin, const KoGeVector3d& axis1, const KoGeVector3d& axis2);
    KoGePlane(const KoGePoint3d& p1, const KoGePoint3d& origin, const KoGePoint3d& p2);
    /// The plane a x + b y + c z + d = 0.
    KoGePlane(double a, double b, double c, double d);

    /// Each fails with eDegenerateGeometry, changing nothing, for a zero normal, parallel axes or points on
    /// one line (within the global tolerance).
    Tarn::ErrorStatus set(const KoGePoint3d& origin, const KoGeVector3d& normal);
    Tarn::ErrorStatus set(const KoGePoint3d& origin, const KoGeVector3d& axis1, const KoGeVector3d& axis2);
    /// The plane through the three points: origin at the second, axes towards the first and the third.
    Tarn::ErrorStatus set(const KoGePoint3d& p1, const KoGePoint3d& origin, const KoGePoint3d& p2);
    Tarn::ErrorStatus set(double a, double b, double c, double d);

    /// The coefficients of a x + b y + c z + d = 0, with (a, b, c) the unit normal.
    void getCoefficients(double& a, double& b, double& c, double& d) const;
    /// Turns the normal round, exchanging the two axes.
    KoGePlane& reverseNormal();
};
