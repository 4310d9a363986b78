/*
 * Keeps a constraint group's nodes by id, together with its plane and the kit's dimension system
 * built from them. The nodes are the lasting data; the system is derived from them, made on the
 * first call of getDimensionSystem and thrown away with the nodes' handles by dropDimensionSystem.
 * An evaluation compares geometry with its entities, lets the kit solve and writes modified
 * geometry back. The kit reaches the nodes through callbacks, and the apply switch at the end
 * decides whether those that transform geometry or set radii may do so.
 */
#pragma once

// The state of a 2D constraint group and the operations that its nodes, its solving and its editing share.

#include <kodb/parametric/constraints/assoc_2d_constraint_group.h>

#include "parametric/assoc/actions/action_imp.h"
#include "parametric/constraints/constraint_imp.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

struct DCM_dimension_system;
class KoDbAuditInfo;
class KoDbAssocEvaluationCallback;

class KoDbImpAssoc2dConstraintGroup : public KoDbImpAssocAction
{
public:
    /// The kinds of the group's partial-undo records; the values reach undo files.
    enum UndoKind : std::uint8_t {
        // Each kind has its number written out, so that adding or reordering kinds cannot silently
        // shift the number of another one.
        kNodeAdded = 0,
        kNodeRemoved = 1,
        kNodeChanged = 2,
        kNextNodeId = 3,
        kOwnDependencyAdded = 4,
        kOwnDependencyRemoved = 5,
    };

    KoDbImpAssoc2dConstraintGroup(KoDbAssoc2dConstraintGroup* owner, const KoGePlane& plane);
    ~KoDbImpAssoc2dConstraintGroup() override;

    // The cast needs no check because the constructor takes the owner as a
    // KoDbAssoc2dConstraintGroup.
    KoDbAssoc2dConstraintGroup* group() const { return static_cast<KoDbAssoc2dConstraintGroup*>(publicObject()); }

    // The action's slots.
    Tarn::ErrorStatus subErase(bool erasing) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;
    Tarn::ErrorStatus getDependencies(bool readWanted, bool writeWanted, KoArray<KoDbObjectId>& ids) const override;
    Tarn::ErrorStatus addDependency(KoDbObjectId dependencyId, bool setThisActionAsOwningAction) override;
    Tarn::ErrorStatus removeDependency(KoDbObjectId dependencyId, bool alsoErase) override;
    bool isRelevantDependencyChange(const KoDbAssocDependency* dependency) const override;
    void evaluateStep(KoDbAssocEvaluationCallback* callback) override;
    Tarn::ErrorStatus audit(KoDbAuditInfo* info);

    /// Adds an own dependency of the group: eInvalidInput when it has an owning action already.
    Tarn::ErrorStatus addOwnDependency(KoDbObjectId dependencyId);

    // Nodes.
    std::uint32_t newNodeId();
    Tarn::ErrorStatus recordGroupUndo(const KoImpConstraintGroupNode* node, UndoKind kind);
    Tarn::ErrorStatus recordGroupUndo(const KoImpConstraintGroupNode* node, UndoKind kind, KoDbObjectId dependencyId);
    KoImpConstraintGroupNode* node(std::uint32_t id) const;
    Tarn::ErrorStatus addGroupNode(KoConstraintGroupNode* node);
    Tarn::ErrorStatus removeGroupNode(KoImpConstraintGroupNode* node);
    /// Takes a node the group made or read (its id set) into the map.
    void adopt(std::unique_ptr<KoConstraintGroupNode> node);
    // Gives a separate list of raw pointers in ascending node id order, so adding or removing
    // nodes does not disturb a loop over it. The group keeps ownership: a pointer is good only
    // while its node exists. The cast also accepts derived classes, so asking for
    // KoImpConstrainedGeometry brings points, curves and rigid sets together.
    template <typename Imp>
    std::vector<Imp*> nodesOf() const
    {
        std::vector<Imp*> result;
        for (const auto& [id, n] : nodes)
            if (auto* imp = dynamic_cast<Imp*>(n->imp()))
                result.push_back(imp);
        return result;
    }

    // The dimension system.
    DCM_dimension_system* getDimensionSystem();
    // Also clears the handles that geometry, constraints and help parameters hold into the system.
    // Handles fetched before this call must not be used after it.
    void dropDimensionSystem();
    // Discards a system that exists and fills a new one from the nodes, so the solution statuses
    // of the old one are lost.
    void regenDimensionSystem();
    Tarn::ErrorStatus addDimensionToKit(int count, KoImpGeomConstraint* constraint, DCM_g_node* const* handles);
    Tarn::ErrorStatus addSplineToKit(KoImpConstrainedSpline* spline);

    // Geometry.
    Tarn::ErrorStatus addGeometryNode(KoImpConstrainedGeometry* geometry, KoConstrainedGeometry* owned);
    Tarn::ErrorStatus addConstrainedGeometryFromDependency(KoDbObjectId dependencyId, KoConstrainedGeometry*& made);
    Tarn::ErrorStatus removeGeometryNode(KoImpConstrainedGeometry* geometry);
    KoImpConstrained2PointsConstructionLine* addTwoPointsConstructionLine(KoImpConstrainedPoint* first,
                                                                          KoImpConstrainedPoint* second);
    KoImpConstrained2PointsConstructionLine* findTwoPointsLine(KoImpConstrainedPoint* first,
                                                               KoImpConstrainedPoint* second) const;
    bool areCoincident(KoImpConstrainedGeometry* a, KoImpConstrainedGeometry* b) const;
    bool createImplicitPoints(KoConstrainedCurve* curve, std::vector<KoConstrainedImplicitPoint*>& points);
    Tarn::ErrorStatus joinNeighbours(const KoDbAssocGeomDependency& dependency, const KoDbSubentId& edge,
                                     KoImpConstrainedImplicitPoint* startPoint, KoImpConstrainedImplicitPoint* endPoint,
                                     Tarn::ErrorStatus status);
    double helpValueAt(KoImpConstrainedImplicitPoint* point, bool ellipses);
    Tarn::ErrorStatus addDimensional(KoGeomConstraint* made, const GeometryList& geometries,
                                     KoDbObjectId valueDependencyId, KoDbObjectId dimDependencyId,
                                     bool checkDuplicates);
    KoImpConstrainedGeometry* geometryOfDependency(KoDbObjectId dependencyId) const;

    // Constraints.
    Tarn::ErrorStatus attachConstraint(KoImpGeomConstraint* constraint, const GeometryList& geometries,
                                       KoGeomConstraint* owned);
    Tarn::ErrorStatus addConstraintNode(KoGeomConstraint* constraint, const GeometryList& geometries,
                                        bool checkDuplicates, const std::vector<double>* helpValues);
    Tarn::ErrorStatus addHelpParameterNode(KoImpHelpParameter* parameter, KoHelpParameter* owned,
                                           KoImpGeomConstraint* constraint, KoImpConstrainedGeometry* curve);
    Tarn::ErrorStatus addEqualHelpParameterNode(KoImpHelpParameter* first, KoImpHelpParameter* second);
    Tarn::ErrorStatus eraseConstraint(KoImpGeomConstraint* constraint);
    Tarn::ErrorStatus eraseCompositeConstraint(KoImpCompositeConstraint* composite);
    Tarn::ErrorStatus eraseHelpParameter(KoImpHelpParameter* parameter);

    // Solving.
    KoDbAssoc2dConstraintGroup::SolutionStatus solutionStatus(bool alsoCheckConstraints);
    KoDbAssoc2dConstraintGroup::SolutionStatus geometryStatus(const KoImpConstrainedGeometry* geometry);
    KoDbAssoc2dConstraintGroup::SolutionStatus constraintStatus(const KoImpGeomConstraint* constraint);
    KoDbAssoc2dConstraintGroup::SolutionStatus trialSolutionStatus();
    Tarn::ErrorStatus checkGroup(KoDbAuditInfo* info);
    /// 0 changed, 1 unchanged, 2 unusable.
    int checkGeometryAgainstEntity(KoImpConstrainedGeometry* geometry,
                                   std::vector<KoImpConstrainedImplicitPoint*>* changedFixedPoints);
    // Call this before the geometry takes over its entity's shape: it finds the ends that moved by
    // comparing the two.
    void queueChanged(KoImpConstrainedGeometry* geometry, std::vector<std::uint32_t>& lockList);
    /// Writes the modified geometry back to its entities; the flags are cleared unless a drag goes on.
    void writeBack(bool clearFlags, std::set<const KoImpConstrainedGeometry*>& changed);
    bool dragGeometries(const KoArray<KoDbAssoc2dDraggedGeometry>& records, bool first, bool last,
                        KoDbAssocEvaluationCallback* callback, std::set<const KoImpConstrainedGeometry*>& changed);
    KoGeMatrix3d worldToPlane() const;
    KoGeMatrix3d planeToWorld() const;

    std::vector<KoDbObjectId> ownDependencies;
    // Owns the nodes. The order by id matters beyond lookup: the kit is filled in this order, and
    // the lists that nodesOf returns follow it.
    std::map<std::uint32_t, std::unique_ptr<KoConstraintGroupNode>> nodes;
    // Null until it is first needed. The group owns it and frees it in dropDimensionSystem.
    DCM_dimension_system* system = nullptr;
    // Starts at 1 because 0 means no node where nodes refer to each other, as in owningRigidSet
    // and owningComposite.
    std::uint32_t nextNodeId = 1;
    // Held in world coordinates. The nodes and the kit work in x and y of this plane, so shapes
    // pass through worldToPlane on the way in and planeToWorld on the way out.
    KoGePlane plane;
    KoDbObjectId ownedObject;
    // Turned on by the first sample of a drag and off by the last one. An ordinary evaluation
    // outside a drag turns it off too, so a drag that ended without its last sample does not leave
    // it on.
    bool undoSuppressed = false;
    // Remembers that the drag began with a list of geometry. Later samples then stay with
    // dragGeometries even when their own list is empty.
    bool draggingGeometries = false;
};

namespace kodb::constraints {

// The group must not be null, and its implementation must be of this class, since neither is
// checked here.
inline KoDbImpAssoc2dConstraintGroup* groupImpOf(const KoDbAssoc2dConstraintGroup* group)
{
    return static_cast<KoDbImpAssoc2dConstraintGroup*>(group->imp());
}

/// The kit apply switch: while it is off (trial solves, the geometry lock) the kit's callbacks change nothing.
bool kitMayApply();
void setKitMayApply(bool yesNo);
void setConstrainedEllipseMajorRadius(double radius, KoImpConstrainedEllipse& ellipse);
void setConstrainedEllipseMinorRadius(double radius, KoImpConstrainedEllipse& ellipse);
/// A copy of the define point ids that a spline keeps beside its curve.
std::vector<std::uint32_t> constraintSplineIndices(const KoImpConstrainedSpline& spline);
/// The alignment of a tangent or equal curvature relation that a smooth joint owns, as the kit's answers give it.
int tangentAlignmentOf(KoImpGeomConstraint* c);

} // namespace kodb::constraints
