#pragma once

#include <kodb/geometry/curves/nurb_curve3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/constraints/constrained_geometry.h>

/// An unbounded line, and the base of every line kind.
class KODB_API KoConstrainedLine : public KoConstrainedCurve
{
    KORX_DECLARE_MEMBERS(KoConstrainedLine);

public:
    explicit KoConstrainedLine(bool createImp = true);
    explicit KoConstrainedLine(KoDbObjectId geomDependencyId);
    KoGePoint3d pointOnLine() const;
    KoGeVector3d direction() const;
};

/// A line segment or a ray: the line the solver sees, with end points that its implicit points report.
class KODB_API KoConstrainedBoundedLine : public KoConstrainedLine
{
    KORX_DECLARE_MEMBERS(KoConstrainedBoundedLine);

public:
    KoConstrainedBoundedLine();
    KoConstrainedBoundedLine(KoDbObjectId geomDependencyId, bool isRay);
    bool isRay() const;
    KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;
    KoGePoint3d midPoint() const;
};

/// A line of the group's own, with no entity.
class KODB_API KoConstrainedConstructionLine : public KoConstrainedLine
{
    KORX_DECLARE_MEMBERS(KoConstrainedConstructionLine);

protected:
    KoConstrainedConstructionLine();
};

/// A fixed reference line: horizontal and vertical constraints are parallels to one.
class KODB_API KoConstrainedDatumLine : public KoConstrainedConstructionLine
{
    KORX_DECLARE_MEMBERS(KoConstrainedDatumLine);

public:
    KoConstrainedDatumLine();
    KoConstrainedDatumLine(const KoGePoint3d& point, const KoGeVector3d& direction);
};

/// The line through two points that a horizontal or vertical constraint on them needs.
class KODB_API KoConstrained2PointsConstructionLine : public KoConstrainedConstructionLine
{
    KORX_DECLARE_MEMBERS(KoConstrained2PointsConstructionLine);

public:
    KoConstrained2PointsConstructionLine();
};

/// A full circle.
class KODB_API KoConstrainedCircle : public KoConstrainedCurve
{
    KORX_DECLARE_MEMBERS(KoConstrainedCircle);

public:
    explicit KoConstrainedCircle(bool createImp = true);
    explicit KoConstrainedCircle(KoDbObjectId geomDependencyId);
    KoGePoint3d centerPoint() const;
    double radius() const;
};

/// A circular arc: its circle, running from the start point to the end point in the circle's sense.
class KODB_API KoConstrainedArc : public KoConstrainedCircle
{
    KORX_DECLARE_MEMBERS(KoConstrainedArc);

public:
    KoConstrainedArc();
    explicit KoConstrainedArc(KoDbObjectId geomDependencyId);
    KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;
    KoGePoint3d midPoint() const;
};

/// A full ellipse: a centre, an axis vector whose length is the radius along it, and the ratio of the radius
/// across it to that, which may exceed 1.
class KODB_API KoConstrainedEllipse : public KoConstrainedCurve
{
    KORX_DECLARE_MEMBERS(KoConstrainedEllipse);

public:
    explicit KoConstrainedEllipse(bool createImp = true);
    explicit KoConstrainedEllipse(KoDbObjectId geomDependencyId);
    KoGePoint3d centerPoint() const;
    /// The axis as a unit vector.
    KoGeVector3d direction() const;
    double majorRadius() const;
    double minorRadius() const;
};

/// An elliptical arc, from its start point to its end point in the ellipse's sense.
class KODB_API KoConstrainedBoundedEllipse : public KoConstrainedEllipse
{
    KORX_DECLARE_MEMBERS(KoConstrainedBoundedEllipse);

public:
    KoConstrainedBoundedEllipse();
    explicit KoConstrainedBoundedEllipse(KoDbObjectId geomDependencyId);
    KoGePoint3d startPoint() const;
    KoGePoint3d endPoint() const;
};

/// A control-point spline, shaped through its define points (one per control point; a closed spline's last
/// repeats its first and has none).
class KODB_API KoConstrainedSpline : public KoConstrainedCurve
{
    KORX_DECLARE_MEMBERS(KoConstrainedSpline);

public:
    KoConstrainedSpline();
    KoConstrainedSpline(KoDbObjectId geomDependencyId, const KoGeNurbCurve3d& spline);
    KoGeNurbCurve3d nurbSpline() const;
    int numOfDefinePoints() const;
    KoGePoint3d definePointAt(int index) const;
};

/// Geometry that moves other geometry of its group as one body (and scales it, when scalable).
class KODB_API KoConstrainedRigidSet : public KoConstrainedGeometry
{
    KORX_DECLARE_MEMBERS(KoConstrainedRigidSet);

public:
    KoConstrainedRigidSet();
    explicit KoConstrainedRigidSet(bool scalable);
    int numOfConstrainedGeoms() const;
    /// Null for an index out of range or when the group cannot be opened.
    KoConstrainedGeometry* getConstrainedGeomAt(int index) const;
};
