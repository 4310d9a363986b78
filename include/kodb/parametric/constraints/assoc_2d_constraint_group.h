#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/parametric/assoc/assoc_action.h>
#include <kodb/parametric/constraints/constrained_geometry.h>
#include <kodb/parametric/constraints/geom_constraint.h>
#include <kodb/runtime/classes/rx_class.h>

#include <kodb/geometry/linear/matrix3d.h>

class KoConstrainedLine;
class KoDbAssocGeomDependency;
class KoDbImpAssoc2dConstraintGroup;

/// An associative action that keeps 2D geometric and dimensional constraints in one work plane. It copies
/// vertices and edges of entities into the plane as constrained geometry, which follows the entities through
/// geometry dependencies; evaluating it solves the constraints and writes the solved geometry back. It owns its
/// nodes and its solver system, which it rebuilds from the nodes whenever it needs it.
///
/// The out pointer of every add operation is set to null first and to the new object only on success. A
/// constraint that the solver refuses, or that would over-define or contradict the group, is refused with
/// eNotApplicable and leaves the group as it was.
class KODB_API KoDbAssoc2dConstraintGroup : public KoDbAssocAction
{
    KORX_DECLARE_MEMBERS(KoDbAssoc2dConstraintGroup);

public:
    enum SolutionStatus : std::int32_t {
        kSolutionWellDefined = 0,
        kSolutionUnderDefined = 1,
        kSolutionOverDefined = 2,
        kSolutionNotConsistent = 3,
        kSolutionNotEvaluated = 4,
        kSolutionNotAvailable = 5,
    };

    /// A group on the XY plane.
    KoDbAssoc2dConstraintGroup();
    explicit KoDbAssoc2dConstraintGroup(const KoGePlane& plane);
    ~KoDbAssoc2dConstraintGroup() override;

    /// Registers the class as rxInit() does, with the callback that names its application in proxy data.
    static void rxInit(KoRxAppNameCallback callback);

    KoGePlane getWorkPlane() const;
    KoConstraintGroupNode* getGroupNodePtr(std::uint32_t nodeId) const;
    /// Every geometry but the internal construction lines, in node order.
    Tarn::ErrorStatus getConstrainedGeometries(KoArray<KoConstrainedGeometry*>& geometries) const;
    /// Every top-level constraint, in node order.
    Tarn::ErrorStatus getConstraints(KoArray<KoGeomConstraint*>& constraints) const;

    /// Takes an edge of an entity, or a vertex that belongs to no edge, into the group. eInvalidInput for a path
    /// that names no single edge or vertex of the entity or a vertex off the plane; eNotApplicable for an entity
    /// that does not lie in the plane; eNotHandled for an entity without sub-entity protocol; eAlreadyInGroup. A
    /// failure to tie the new geometry to its implicit points or to the edges it meets (eOutOfMemory among them) is
    /// answered with the geometry kept in the group and given back.
    Tarn::ErrorStatus addConstrainedGeometry(const KoDbFullSubentPath& subentPath, KoConstrainedGeometry*& geometry);
    /// The geometry of an edge or vertex; a missing mid point of an arc or segment is made when asked.
    Tarn::ErrorStatus getConstrainedGeometry(const KoDbFullSubentPath& subentPath, KoConstrainedGeometry*& geometry,
                                             bool createMidPoint = false);
    Tarn::ErrorStatus getConstrainedGeometry(const KoDbAssocGeomDependency* dependency,
                                             KoConstrainedGeometry*& geometry,
                                             KoConstrainedImplicitPoint::ImplicitPointType* pointType = nullptr,
                                             int pointIndex = -1, bool createMidPoint = false);
    /// Takes the geometry of a dependency out, with its constraints, and erases the dependency.
    Tarn::ErrorStatus deleteConstrainedGeometry(const KoDbObjectId& geomDependencyId);

    Tarn::ErrorStatus addGeometricalConstraint(KoGeomConstraint::GeomConstraintType type,
                                               const KoArray<KoConstrainedGeometry*>& geometries,
                                               KoGeomConstraint** constraint = nullptr);
    Tarn::ErrorStatus addGeometricalConstraint(KoGeomConstraint::GeomConstraintType type,
                                               const KoArray<KoDbFullSubentPath>& paths,
                                               KoGeomConstraint** constraint = nullptr);
    /// The value dependency must belong to no action yet; the group takes it, and the dimension dependency when
    /// given, as its own.
    Tarn::ErrorStatus addDistanceConstraint(KoConstrainedGeometry* first, KoConstrainedGeometry* second,
                                            KoDistanceConstraint::DirectionType directionType,
                                            KoDbObjectId valueDependencyId, KoDbObjectId dimDependencyId,
                                            const KoGeVector3d* direction = nullptr,
                                            const KoConstrainedLine* line = nullptr,
                                            KoDistanceConstraint** constraint = nullptr);
    Tarn::ErrorStatus addAngleConstraint(KoConstrainedLine* first, KoConstrainedLine* second,
                                         KoAngleConstraint::SectorType sectorType, KoDbObjectId valueDependencyId,
                                         KoDbObjectId dimDependencyId, KoAngleConstraint** constraint = nullptr);
    Tarn::ErrorStatus addRadiusDiameterConstraint(KoConstrainedGeometry* geometry,
                                                  KoRadiusDiameterConstraint::RadiusDiameterConstrType type,
                                                  KoDbObjectId valueDependencyId, KoDbObjectId dimDependencyId,
                                                  KoRadiusDiameterConstraint** constraint = nullptr);
    /// eInvalidInput for a part of a composite; eNotApplicable for the tie of an implicit point to its curve.
    Tarn::ErrorStatus deleteConstraint(KoGeomConstraint* constraint);
    /// The geometry dependencies of everything connected, through constraints, to the geometry of the sources.
    Tarn::ErrorStatus getAllConnectedGeomDependencies(const KoArray<KoDbObjectId>& sourceIds,
                                                      KoArray<KoDbObjectId>& result);

    /// Rebuilds the solver system from the nodes at once.
    void regenDimensionSystem();
    /// The worst status of the geometry (and, when asked, of the constraints).
    SolutionStatus solutionStatus(bool alsoCheckConstraints = true) const;
    SolutionStatus geometryStatus(const KoConstrainedGeometry* geometry) const;
    SolutionStatus constraintStatus(const KoGeomConstraint* constraint) const;

    /// Skipped unless the host allows action evaluation; in the second pass the consistency check runs.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;

    KoDbImpAssoc2dConstraintGroup* groupImp() const;
};

/// One record of the list that a host hands the group's evaluation under "DraggedConsGeoms" in the evaluation
/// context (a KoArray of these): how the listed edges and vertices are dragged.
struct KODB_API KoDbAssoc2dDraggedGeometry
{
    enum Kind : std::int32_t {
        kMove = 0,          // by the transform
        kMoveFromStart = 1, // by the transform, applied to where the geometry stood when the drag began
        kRadius = 2,        // a circle's radius becomes the value
        kMajorRadius = 3,   // an ellipse's major radius
        kMinorRadius = 4,   // an ellipse's minor radius
    };

    std::int32_t kind = kMove;
    KoGeMatrix3d transform;
    double value = 0.0;
    KoArray<KoDbFullSubentPath> geometry;
};

/// Process-wide drag switches.
KODB_API void setDragConstrainedCirclesAsRigid(bool yesNo);
KODB_API bool isDragConstrainedCirclesAsRigid();
KODB_API void setDragConstrainedCurvesIncludingEndpoints(bool yesNo);
KODB_API bool isDragConstrainedCurvesIncludingEndpoints();
