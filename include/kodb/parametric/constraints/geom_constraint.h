#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/parametric/constraints/constraint_group_node.h>

class KoCompositeConstraint;
class KoConstrainedGeometry;
class KoEqualHelpParameterConstraint;
class KoHelpParameter;

/// A relation that the solver holds between geometries of one group.
class KODB_API KoGeomConstraint : public KoConstraintGroupNode
{
    KORX_DECLARE_MEMBERS(KoGeomConstraint);

public:
    /// The kinds a caller names to the group; the values are the callers'.
    enum GeomConstraintType : std::int32_t {
        kHorizontal = 0,
        kVertical = 1,
        kParallel = 2,
        kPerpendicular = 3,
        kNormal = 4,
        kColinear = 5,
        kCoincident = 6,
        kConcentric = 7,
        kTangent = 8,
        kEqualRadius = 9,
        kEqualLength = 10,
        kSymmetric = 11,
        kG2Smooth = 12,
        kFixed = 13,
    };

    /// Appends (without emptying first) the geometries the constraint joins; nothing on failure.
    virtual Tarn::ErrorStatus getConnectedGeometries(KoArray<KoConstrainedGeometry*>& geometries) const;
    /// Appends the constraint's help parameters; eNotApplicable outside a group.
    virtual Tarn::ErrorStatus getConnectedHelpParameters(KoArray<KoHelpParameter*>& parameters) const;
    /// The help parameter on one of the constraint's geometries, or null.
    virtual KoHelpParameter* getConnectedHelpParameterFor(const KoConstrainedGeometry* geometry) const;
    /// The composite that owns this constraint, or null.
    KoCompositeConstraint* getOwningCompositeConstraint() const;

protected:
    KoGeomConstraint() = default;
};

/// A constraint whose value comes from a value dependency; a dimension dependency may tie it to a dimension.
class KODB_API KoExplicitConstraint : public KoGeomConstraint
{
    KORX_DECLARE_MEMBERS(KoExplicitConstraint);

public:
    KoDbObjectId valueDependencyId() const;
    KoDbObjectId dimDependencyId() const;
    Tarn::ErrorStatus setDimDependencyId(const KoDbObjectId& dimDependencyId);

protected:
    KoExplicitConstraint() = default;
};

/// A constraint made of constraints it owns.
class KODB_API KoCompositeConstraint : public KoGeomConstraint
{
    KORX_DECLARE_MEMBERS(KoCompositeConstraint);

public:
    Tarn::ErrorStatus getOwnedConstraints(KoArray<KoGeomConstraint*>& constraints) const;

protected:
    KoCompositeConstraint() = default;
};

#define KODB_GEOM_CONSTRAINT_KIND(CLASS, BASE) \
    class KODB_API CLASS : public BASE         \
    {                                          \
        KORX_DECLARE_MEMBERS(CLASS);           \
                                               \
    public:                                    \
        CLASS();                               \
    };

/// Two lines keep one direction, or opposite ones.
class KODB_API KoParallelConstraint : public KoGeomConstraint
{
    KORX_DECLARE_MEMBERS(KoParallelConstraint);

public:
    explicit KoParallelConstraint(bool createImp = true);
};

KODB_GEOM_CONSTRAINT_KIND(KoHorizontalConstraint, KoParallelConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoVerticalConstraint, KoParallelConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoPerpendicularConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoNormalConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoColinearConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoPointCoincidenceConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoPointCurveConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoConcentricConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoCenterPointConstraint, KoConcentricConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoTangentConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoEqualRadiusConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoEqualLengthConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoEqualCurvatureConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoSymmetricConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoMidPointConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoFixedConstraint, KoGeomConstraint)
KODB_GEOM_CONSTRAINT_KIND(KoG2SmoothConstraint, KoCompositeConstraint)

/// Two help parameters that keep one value: both relations of a smooth joint act at one point of an ellipse.
class KODB_API KoEqualHelpParameterConstraint : public KoGeomConstraint
{
    KORX_DECLARE_MEMBERS(KoEqualHelpParameterConstraint);

public:
    KoEqualHelpParameterConstraint();
    /// eNotApplicable (both null) unless the constraint joins exactly two help parameters.
    Tarn::ErrorStatus getEqualHelpParameters(KoHelpParameter*& first, KoHelpParameter*& second) const;
};

#undef KODB_GEOM_CONSTRAINT_KIND

/// The distance between two points, a point and a line, or two lines.
class KODB_API KoDistanceConstraint : public KoExplicitConstraint
{
    KORX_DECLARE_MEMBERS(KoDistanceConstraint);

public:
    enum DirectionType : std::uint8_t {
        kUndirected = 0,
        kAlongVector = 1,
        kAcrossLine = 2,
        kAlongLine = 3,
    };

    KoDistanceConstraint();
    explicit KoDistanceConstraint(const KoGeVector3d& direction);
    KoDistanceConstraint(std::uint32_t constrainedLineId, DirectionType type);
    DirectionType directionType() const;
    KoGeVector3d direction() const;
    std::uint32_t constrainedLineId() const;
};

/// The angle between two lines.
class KODB_API KoAngleConstraint : public KoExplicitConstraint
{
    KORX_DECLARE_MEMBERS(KoAngleConstraint);

public:
    enum SectorType : std::uint8_t {
        kSameDirectionCounterClockwise = 0,
        kOppositeDirectionClockwise = 1,
        kSameDirectionClockwise = 2,
        kOppositeDirectionCounterClockwise = 3,
    };

    KoAngleConstraint();
    explicit KoAngleConstraint(SectorType sectorType);
    SectorType sectorType() const;
    /// The factor that turns angle values into radians, for the whole process (pi / 180 at start).
    static double angleMultiplier();
    static void setAngleMultiplier(double multiplier);
};

/// The radius or diameter of a circle or arc, or a radius of an ellipse.
class KODB_API KoRadiusDiameterConstraint : public KoExplicitConstraint
{
    KORX_DECLARE_MEMBERS(KoRadiusDiameterConstraint);

public:
    enum RadiusDiameterConstrType : std::uint8_t {
        kRadius = 0,
        kDiameter = 1,
        kEllipseMinorRadius = 2,
        kEllipseMajorRadius = 3,
    };

    KoRadiusDiameterConstraint();
    explicit KoRadiusDiameterConstraint(RadiusDiameterConstrType type);
    RadiusDiameterConstrType constrType() const;
};

/// Where on a spline or an ellipse a relation acts: a parameter of the curve.
class KODB_API KoHelpParameter : public KoConstraintGroupNode
{
    KORX_DECLARE_MEMBERS(KoHelpParameter);

public:
    KoHelpParameter();
    double getValue() const;
    Tarn::ErrorStatus getConnectedGeometry(KoConstrainedGeometry*& geometry) const;
    Tarn::ErrorStatus getConnectedConstraint(KoGeomConstraint*& constraint) const;
    Tarn::ErrorStatus getConnectedEqualparamConstraints(KoArray<KoEqualHelpParameterConstraint*>& constraints) const;
};
