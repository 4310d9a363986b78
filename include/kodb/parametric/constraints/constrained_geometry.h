#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/constraints/constraint_group_node.h>

class KoConstrainedImplicitPoint;
class KoConstrainedRigidSet;
class KoGeomConstraint;

/// A copy, in the work plane of its group, of an entity's vertex or edge, or geometry of the group's own
/// (construction lines, rigid sets). It reads its entity through a geometry dependency, is handed to the solver,
/// and writes the solved shape back. Lists that these operations fill are emptied first and stay empty on failure.
class KODB_API KoConstrainedGeometry : public KoConstraintGroupNode
{
    KORX_DECLARE_MEMBERS(KoConstrainedGeometry);

public:
    /// Whether the solver must keep the geometry where it is (a datum line).
    virtual bool isReadOnly() const;
    /// The dependency through which the geometry follows its entity; null for geometry of the group's own.
    KoDbObjectId geomDependencyId() const;
    /// The rigid set the geometry belongs to, or null.
    KoConstrainedRigidSet* getOwningRigidSet() const;
    /// The top-level constraints on the geometry: a part of a composite is reported as its composite, once.
    Tarn::ErrorStatus getConnectedConstraints(KoArray<KoGeomConstraint*>& constraints) const;
    /// The other geometries that share a constraint with this one, once per shared constraint.
    Tarn::ErrorStatus getConnectedGeometries(KoArray<KoConstrainedGeometry*>& geometries) const;
    /// The top-level constraints between this geometry and another; eInvalidInput for null or this one.
    Tarn::ErrorStatus getCommonConstraints(KoConstrainedGeometry* other, KoArray<KoGeomConstraint*>& constraints) const;

protected:
    KoConstrainedGeometry() = default;
};

/// A point of the plane.
class KODB_API KoConstrainedPoint : public KoConstrainedGeometry
{
    KORX_DECLARE_MEMBERS(KoConstrainedPoint);

public:
    /// With `createImp`, a point at the origin without dependency; derived classes pass false.
    explicit KoConstrainedPoint(bool createImp = true);
    explicit KoConstrainedPoint(KoDbObjectId geomDependencyId);
    /// The position in plane coordinates.
    virtual KoGePoint3d point() const;
};

/// A point that a curve implies: its start, end, middle or centre, or a spline's define point. Its position is
/// always asked of its curve.
class KODB_API KoConstrainedImplicitPoint : public KoConstrainedPoint
{
    KORX_DECLARE_MEMBERS(KoConstrainedImplicitPoint);

public:
    enum ImplicitPointType : std::uint8_t {
        kStartImplicit = 0,
        kEndImplicit = 1,
        kMidImplicit = 2,
        kCenterImplicit = 3,
        kDefineImplicit = 4,
    };

    /// A start point of no curve.
    KoConstrainedImplicitPoint();
    /// `index` is the control point of a define point, -1 for the other types.
    KoConstrainedImplicitPoint(std::uint32_t constrainedCurveId, ImplicitPointType type, int index = -1);

    ImplicitPointType pointType() const;
    int pointIndex() const;
    std::uint32_t constrainedCurveId() const;
};

/// A curve: lines, circles, ellipses and splines.
class KODB_API KoConstrainedCurve : public KoConstrainedGeometry
{
    KORX_DECLARE_MEMBERS(KoConstrainedCurve);

public:
    /// Whether the curve has end points.
    virtual bool isBounded() const;
    /// The implicit points that belong to the curve.
    virtual void getConstrainedImplicitPoints(KoArray<KoConstrainedImplicitPoint*>& points) const;

protected:
    KoConstrainedCurve() = default;
};
