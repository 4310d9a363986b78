/*
 * Brings edges and vertices of entities into a 2D constraint group, finds them again and deletes
 * them with what hangs on them. A sub-entity path becomes a dependency in the database, the
 * dependency becomes a geometry node, and a curve brings implicit points for its ends, centre or
 * define points. addGeometryNode and removeGeometryNode are the pair through which geometry enters
 * and leaves both the group's graph and the kit, and they undo half-done work in reverse order.
 * The public operations check their input and then hand over to these. Lookups go by dependency,
 * and an implicit point is reached through its curve.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/geometry/curves/ellip_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/assoc_value_dependency.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>

#include "parametric/constraints/solver/kit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <utility>

namespace {

template <typename Imp>
Imp* impAs(const KoConstraintGroupNode* node)
{
    // Unlike a bare static_cast followed by a call, a null node gives null here; the class of the
    // imp is still not checked.
    return node != nullptr ? static_cast<Imp*>(node->imp()) : nullptr;
}

void* app(KoImpConstraintGroupNode* node)
{
    return node;
}

KoDbAssocPersSubentIdPE* protocolOf(const KoDbEntity* entity)
{
    // queryX gives null for an entity class without this protocol extension. The public operations
    // answer eNotHandled then, while joinNeighbours just leaves the edges untied.
    return entity ? static_cast<KoDbAssocPersSubentIdPE*>(entity->queryX(KoDbAssocPersSubentIdPE::desc())) : nullptr;
}

bool isEdgeOrVertex(const KoDbFullSubentPath& path)
{
    const KoDb::SubentType type = path.subentId().type();
    // One object id means that the entity is addressed directly; a longer path, which goes through
    // containers, is turned down.
    return path.objectIds().length() == 1 && (type == KoDb::kSubentEdge || type == KoDb::kSubentVertex);
}

bool contains(const KoArray<KoDbSubentId>& ids, const KoDbSubentId& id)
{
    for (int i = 0; i < ids.length(); ++i)
        if (ids[i].type() == id.type() && ids[i].index() == id.index())
            return true;
    return false;
}

bool sameSubent(const KoDbSubentId& a, const KoDbSubentId& b)
{
    return a.type() == b.type() && a.index() == b.index();
}

} // namespace

// Bringing geometry in

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addGeometryNode(KoImpConstrainedGeometry* geometry,
                                                                 KoConstrainedGeometry* owned)
{
    // A spline calls this function again for its define points and goes into the kit after them;
    // other kinds go in directly. If the kit refuses the geometry, its node is taken out of the
    // group again, so after such an error the caller must not go on using the pointers it passed
    // in.
    if (geometry == nullptr || owned == nullptr)
        return Tarn::eInvalidInput;
    // A nodeId of 0 means that the node has not been numbered by a group yet.
    if (geometry->nodeId != 0 && nodes.count(geometry->nodeId) != 0)
        return Tarn::eAlreadyInGroup;
    if (Tarn::ErrorStatus s = addGroupNode(owned); s != Tarn::eOk)
        return s;
    DCM_dimension_system* kit = getDimensionSystem();
    if (auto* spline = dynamic_cast<KoImpConstrainedSpline*>(geometry)) {
        const int n = spline->definePointCount();
        std::vector<std::uint32_t> ids;
        // The points keep the spline's nodeId, which it has since addGroupNode, and their place
        // along it: a spline with three define points gets points with the indices 0, 1 and 2.
        for (int i = 0; i < n; ++i) {
            auto* point =
                new KoConstrainedImplicitPoint(spline->nodeId, KoConstrainedImplicitPoint::kDefineImplicit, i);
            auto* pointImp = impAs<KoImpConstrainedImplicitPoint>(point);
            if (Tarn::ErrorStatus s = addGeometryNode(pointImp, point); s != Tarn::eOk) {
                // ids holds the points that went in before the failing one. They leave from last
                // to first, and the spline follows.
                for (auto id = ids.rbegin(); id != ids.rend(); ++id)
                    if (auto* added = dynamic_cast<KoImpConstrainedGeometry*>(node(*id)))
                        (void)removeGeometryNode(added);
                (void)removeGeometryNode(spline);
                return s;
            }
            ids.push_back(pointImp->nodeId);
        }
        spline->setDefinePoints(ids);
        if (Tarn::ErrorStatus s = addSplineToKit(spline); s != Tarn::eOk) {
            // The kit refused the spline: its define points go with it, so that none names a curve that is gone.
            for (auto id = ids.rbegin(); id != ids.rend(); ++id)
                if (auto* added = dynamic_cast<KoImpConstrainedGeometry*>(node(*id)))
                    (void)removeGeometryNode(added);
            // The ids name nodes that are gone by now, so the list is emptied before
            // removeGeometryNode asks the spline for its implicit points.
            spline->definePoints.clear();
            (void)removeGeometryNode(spline);
            return s;
        }
    } else {
        geometry->kitGeometry = DCM_add_g(kit, app(geometry));
        if (geometry->kitGeometry == nullptr) {
            (void)removeGeometryNode(geometry);
            return Tarn::eNotApplicable;
        }
    }
    // Read-only geometry is fixed in the kit, so a solution has to move the other geometry to suit
    // it. A rigid set is ruled out first and is not fixed here.
    if (dynamic_cast<KoImpConstrainedRigidSet*>(geometry) == nullptr && geometry->isReadOnly())
        DCM_fix(kit, geometry->kitGeometry);
    return Tarn::eOk;
}

// Takes out a geometry with the constraints on it and, for a curve, its implicit points. The
// points are listed at the start, while the curve's links are intact. A point is not a curve and
// lists none, so the recursion stops after one level.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::removeGeometryNode(KoImpConstrainedGeometry* geometry)
{
    if (geometry == nullptr)
        return Tarn::eInvalidInput;
    DCM_dimension_system* kit = getDimensionSystem();
    std::vector<KoImpConstrainedImplicitPoint*> points;
    if (auto* curve = dynamic_cast<KoImpConstrainedCurve*>(geometry))
        curve->getConstrainedImplicitPoints(points);
    const std::vector<KoImpGeomConstraint*> constraints = geometry->connectedConstraints();
    for (auto c = constraints.rbegin(); c != constraints.rend(); ++c)
        if (node((*c)->nodeId) == *c)
            (void)eraseConstraint(*c);
    // A spline entered the kit after its define points and so leaves it before them, while other
    // curves stay in the kit until their points are gone. Setting kitGeometry to null keeps the
    // later block from erasing the spline a second time.
    if (dynamic_cast<KoImpConstrainedSpline*>(geometry) != nullptr && geometry->kitGeometry != nullptr) {
        DCM_erase_g(kit, geometry->kitGeometry);
        geometry->kitGeometry = nullptr;
    }
    for (auto p = points.rbegin(); p != points.rend(); ++p)
        if ((*p)->curveId == geometry->nodeId && node((*p)->nodeId) == *p)
            (void)removeGeometryNode(*p);
    if (geometry->kitGeometry != nullptr) {
        DCM_erase_g(kit, geometry->kitGeometry);
        geometry->kitGeometry = nullptr;
    }
    geometry->disconnectAllNodes();
    return removeGroupNode(geometry);
}

namespace {

/// The constrained geometry that stands for a curve of the geometry library.
KoConstrainedGeometry* geometryForCurve(const KoGeCurve3d& curve, KoDbObjectId dependencyId,
                                        const KoGeMatrix3d& worldToPlane)
{
    // The library uses one class for a full circle and an arc, and one for a full ellipse and its
    // arc, so isClosed decides between the two nodes. The casts give both branches of the
    // conditional a common pointer type. Other curve kinds give null, which the caller reports as
    // eNotApplicable.
    switch (curve.type()) {
    case KoGe::kCircArc3d:
        return curve.isClosed() ? static_cast<KoConstrainedGeometry*>(new KoConstrainedCircle(dependencyId))
                                : new KoConstrainedArc(dependencyId);
    case KoGe::kEllipArc3d:
        return curve.isClosed() ? static_cast<KoConstrainedGeometry*>(new KoConstrainedEllipse(dependencyId))
                                : new KoConstrainedBoundedEllipse(dependencyId);
    case KoGe::kLine3d: return new KoConstrainedLine(dependencyId);
    case KoGe::kLineSeg3d: return new KoConstrainedBoundedLine(dependencyId, false);
    case KoGe::kRay3d: return new KoConstrainedBoundedLine(dependencyId, true);
    case KoGe::kNurbCurve3d: {
        // A spline needs its shape when it is constructed, because addGeometryNode asks for its
        // define points before updateFromDependency has run. The work is done on a copy, so the
        // curve passed in keeps its world coordinates; the transform is skipped when it would
        // change nothing.
        KoGeNurbCurve3d copy = static_cast<const KoGeNurbCurve3d&>(curve);
        if (!worldToPlane.isEqualTo(KoGeMatrix3d::kIdentity))
            (void)copy.transformBy(worldToPlane);
        return new KoConstrainedSpline(dependencyId, copy);
    }
    default: return nullptr;
    }
}

} // namespace

// Looks for a coincidence between the two, either directly or by way of one geometry between them.
// If a is tied to j and j to b, the answer is true; if the chain runs from a over j and k to b, it
// is false, because longer chains are not followed.
bool KoDbImpAssoc2dConstraintGroup::areCoincident(KoImpConstrainedGeometry* a, KoImpConstrainedGeometry* b) const
{
    for (KoImpGeomConstraint* c : a->connectedConstraints()) {
        if (!c->is<KoPointCoincidenceConstraint>())
            continue;
        GeometryList joined;
        (void)c->getConnectedGeometries(joined);
        if (std::find(joined.begin(), joined.end(), b) != joined.end())
            return true;
        for (KoImpConstrainedGeometry* j : joined) {
            // a is itself in the list, and its constraints are already being walked by the outer
            // loop.
            if (j == a)
                continue;
            for (KoImpGeomConstraint* common : j->connectedConstraints()) {
                GeometryList other;
                (void)common->getConnectedGeometries(other);
                if (common->is<KoPointCoincidenceConstraint>() &&
                    std::find(other.begin(), other.end(), b) != other.end())
                    return true;
            }
        }
    }
    return false;
}

// Turns a stored dependency into geometry with its implicit points and their ties. The dependency
// must name exactly one edge or vertex. If the group has geometry for it already, made points to
// that geometry although the answer is eAlreadyInGroup.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addConstrainedGeometryFromDependency(KoDbObjectId dependencyId,
                                                                                      KoConstrainedGeometry*& made)
{
    made = nullptr;
    if (dependencyId.isNull())
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependencyId, KoDb::kForRead);
    if (dependency.status() != Tarn::eOk)
        return dependency.status();
    if (KoImpConstrainedGeometry* existing = geometryOfDependency(dependencyId)) {
        made = KoConstrainedGeometry::cast(existing->publicObject);
        return Tarn::eAlreadyInGroup;
    }
    // A shortage is told as one, not as a dependency that names nothing the group can take.
    KoArray<KoDbSubentId> subents;
    if (const Tarn::ErrorStatus named = dependency->getTransientSubentIds(subents); named != Tarn::eOk)
        return named == Tarn::eOutOfMemory ? named : Tarn::eNotApplicable;
    if (subents.length() != 1 || (subents[0].type() != KoDb::kSubentEdge && subents[0].type() != KoDb::kSubentVertex))
        return Tarn::eNotApplicable;
    const KoGeMatrix3d toPlane = worldToPlane();
    KoConstrainedGeometry* geometry = nullptr;
    if (subents[0].type() == KoDb::kSubentVertex) {
        // The position is read to confirm that there is just one. It is not passed to the new
        // point, which is brought up to date by updateFromDependency after it has joined the
        // group.
        KoArray<KoGePoint3d> points;
        if (const Tarn::ErrorStatus found = dependency->getVertexSubentityGeometry(points); found != Tarn::eOk)
            return found == Tarn::eOutOfMemory ? found : Tarn::eNotApplicable;
        if (points.length() != 1)
            return Tarn::eNotApplicable;
        geometry = new KoConstrainedPoint(dependencyId);
    } else {
        KoArray<KoGeCurve3d*> curves;
        if (const Tarn::ErrorStatus found = dependency->getEdgeSubentityGeometry(curves); found != Tarn::eOk)
            return found == Tarn::eOutOfMemory ? found : Tarn::eNotApplicable;
        // The curves arrive as raw pointers to be deleted here. They are taken over before the
        // count is tested, so that an unexpected number of them is freed as well.
        std::vector<std::unique_ptr<KoGeCurve3d>> owned;
        for (int i = 0; i < curves.length(); ++i)
            owned.emplace_back(curves[i]);
        if (owned.size() != 1)
            return Tarn::eNotApplicable;
        geometry = geometryForCurve(*owned.front(), dependencyId, toPlane);
        if (geometry == nullptr)
            return Tarn::eNotApplicable;
    }
    auto* imp = impAs<KoImpConstrainedGeometry>(geometry);
    if (Tarn::ErrorStatus s = addGeometryNode(imp, geometry); s != Tarn::eOk)
        return s;
    (void)imp->updateFromDependency(toPlane);
    Tarn::ErrorStatus status = Tarn::eOk;
    auto* curve = dynamic_cast<KoImpConstrainedCurve*>(imp);
    KoImpConstrainedImplicitPoint* startPoint = nullptr;
    KoImpConstrainedImplicitPoint* endPoint = nullptr;
    std::vector<KoConstrainedImplicitPoint*> points;
    // Splines are passed over, because their define points were made in addGeometryNode. A segment
    // gets a start and an end, which are tied to it as points on the curve; a circle gets its
    // centre, tied by a centre constraint.
    if (curve != nullptr && createImplicitPoints(KoConstrainedCurve::cast(geometry), points)) {
        for (KoConstrainedImplicitPoint* point : points) {
            auto* p = impAs<KoImpConstrainedImplicitPoint>(point);
            KoGeomConstraint* tie = nullptr;
            if (p->type == KoConstrainedImplicitPoint::kStartImplicit ||
                p->type == KoConstrainedImplicitPoint::kEndImplicit)
                tie = new KoPointCurveConstraint;
            else if (p->type == KoConstrainedImplicitPoint::kCenterImplicit)
                tie = new KoCenterPointConstraint;
            if (tie == nullptr) {
                // This point has not been given to the group, so it has to be deleted here.
                delete point;
                continue;
            }
            (void)addGeometryNode(p, point);
            status = attachConstraint(impAs<KoImpGeomConstraint>(tie), {p, imp}, tie);
            if (p->type == KoConstrainedImplicitPoint::kStartImplicit)
                startPoint = p;
            if (p->type == KoConstrainedImplicitPoint::kEndImplicit)
                endPoint = p;
        }
    }
    // Neighbours are sought for curves with two ends. A ray has a start alone and a full circle
    // has neither, so they are not joined to other edges.
    if (startPoint != nullptr && endPoint != nullptr)
        status = joinNeighbours(*dependency, subents[0], startPoint, endPoint, status);
    // The geometry is handed out even when a tie failed, because it is in the group by now; status
    // tells about the ties.
    made = geometry;
    return status;
}

// The edges of the same entity that share a vertex with a new edge are tied to it where they meet.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::joinNeighbours(const KoDbAssocGeomDependency& dependency,
                                                                const KoDbSubentId& edge,
                                                                KoImpConstrainedImplicitPoint* startPoint,
                                                                KoImpConstrainedImplicitPoint* endPoint,
                                                                Tarn::ErrorStatus status)
{
    // status carries the result so far. It is returned unchanged when the entity cannot be opened
    // or cannot name its sub-entities, since the new edge is valid without neighbours; running out
    // of memory is reported in its place.
    KoDbObjectPointer<KoDbEntity> entity(dependency.dependentOnObject(), KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return status;
    KoDbAssocPersSubentIdPE* protocol = protocolOf(entity.object());
    if (protocol == nullptr)
        return status;
    KoDbSubentId start;
    KoDbSubentId end;
    KoArray<KoDbSubentId> others;
    if (const Tarn::ErrorStatus ends = protocol->getEdgeVertexSubentities(entity.object(), edge, start, end, others);
        ends != Tarn::eOk)
        return ends == Tarn::eOutOfMemory ? ends : status;
    // Without the whole list a neighbour would stay apart from the new edge while the answer says it is tied.
    KoArray<KoDbObjectId> dependencies;
    if (const Tarn::ErrorStatus listed =
            KoDbAssocDependency::getDependenciesOnObject(entity.object(), true, true, dependencies);
        listed != Tarn::eOk)
        return listed;
    for (int i = 0; i < dependencies.length(); ++i) {
        const KoDbObjectId id = dependencies[i];
        // The entity may have dependencies that belong to others, so an id counts when it is among
        // the group's own. The new edge's dependency is skipped, or the edge would be matched with
        // itself.
        if (id.isNull() || id == dependency.objectId() ||
            std::find(ownDependencies.begin(), ownDependencies.end(), id) == ownDependencies.end())
            continue;
        KoDbObjectPointer<KoDbAssocGeomDependency> other(id, KoDb::kForRead);
        if (other.status() != Tarn::eOk)
            continue;
        // A neighbour that cannot be asked for want of memory is not one that is no edge: the answer says so.
        KoArray<KoDbSubentId> otherSubents;
        if (const Tarn::ErrorStatus named = other->getTransientSubentIds(otherSubents); named != Tarn::eOk) {
            if (named == Tarn::eOutOfMemory)
                return named;
            continue;
        }
        if (otherSubents.length() != 1 || otherSubents[0].type() != KoDb::kSubentEdge)
            continue;
        KoDbSubentId otherStart;
        KoDbSubentId otherEnd;
        KoArray<KoDbSubentId> otherOthers;
        if (const Tarn::ErrorStatus ends =
                protocol->getEdgeVertexSubentities(entity.object(), otherSubents[0], otherStart, otherEnd, otherOthers);
            ends != Tarn::eOk) {
            if (ends == Tarn::eOutOfMemory)
                return ends;
            continue;
        }
        // Pairs the neighbour's two vertices with the implicit points that stand for them. Say
        // edge 1 runs from vertex 1 to vertex 2 and the new edge 2 from vertex 2 to vertex 3:
        // vertex 2 is the neighbour's end and the new edge's start, so edge 1's end point is tied
        // to startPoint. Edges that share both vertices get two ties.
        const std::pair<KoDbSubentId, std::uint8_t> ends[2] = {{otherStart, KoConstrainedImplicitPoint::kStartImplicit},
                                                               {otherEnd, KoConstrainedImplicitPoint::kEndImplicit}};
        for (const auto& [vertex, type] : ends) {
            const bool atStart = sameSubent(vertex, start);
            if (!atStart && !sameSubent(vertex, end))
                continue;
            auto* otherCurve = dynamic_cast<KoImpConstrainedCurve*>(geometryOfDependency(id));
            KoImpConstrainedImplicitPoint* otherPoint =
                otherCurve != nullptr ? otherCurve->implicitPoint(type) : nullptr;
            // The neighbour's dependency may have no curve in the group, or the curve may lack a
            // point of this type; there is nothing to tie then.
            if (otherPoint == nullptr)
                continue;
            auto* tie = new KoPointCoincidenceConstraint;
            status =
                attachConstraint(impAs<KoImpGeomConstraint>(tie), {otherPoint, atStart ? startPoint : endPoint}, tie);
        }
    }
    return status;
}

// Makes the points without adding them: they belong to the caller until addGeometryNode takes
// them. The curve must have its nodeId by then, since the points keep it. The index -1 marks
// points that are not define points.
bool KoDbImpAssoc2dConstraintGroup::createImplicitPoints(KoConstrainedCurve* curve,
                                                         std::vector<KoConstrainedImplicitPoint*>& points)
{
    points.clear();
    if (curve == nullptr || KoConstrainedSpline::cast(curve) != nullptr)
        return false;
    const std::uint32_t id = curve->nodeId();
    if (curve->isBounded()) {
        points.push_back(new KoConstrainedImplicitPoint(id, KoConstrainedImplicitPoint::kStartImplicit, -1));
        const auto* line = KoConstrainedBoundedLine::cast(curve);
        // A ray is bounded at its start and runs on without end, so it gets one point where a
        // segment gets two.
        if (line == nullptr || !line->isRay())
            points.push_back(new KoConstrainedImplicitPoint(id, KoConstrainedImplicitPoint::kEndImplicit, -1));
    }
    if (KoConstrainedCircle::cast(curve) != nullptr || KoConstrainedEllipse::cast(curve) != nullptr)
        points.push_back(new KoConstrainedImplicitPoint(id, KoConstrainedImplicitPoint::kCenterImplicit, -1));
    return !points.empty();
}

KoImpConstrained2PointsConstructionLine*
KoDbImpAssoc2dConstraintGroup::addTwoPointsConstructionLine(KoImpConstrainedPoint* first, KoImpConstrainedPoint* second)
{
    // Null is returned for a failure and also when no construction line is needed, so a caller
    // cannot tell the two apart by the result.
    if (first == nullptr || second == nullptr)
        return nullptr;
    auto* fi = dynamic_cast<KoImpConstrainedImplicitPoint*>(first);
    auto* si = dynamic_cast<KoImpConstrainedImplicitPoint*>(second);
    if (fi != nullptr && si != nullptr && fi->curveId == si->curveId &&
        dynamic_cast<KoImpConstrainedBoundedLine*>(fi->curve()) != nullptr)
        return nullptr; // the line through them exists already
    auto* line = new KoConstrained2PointsConstructionLine;
    auto* imp = impAs<KoImpConstrained2PointsConstructionLine>(line);
    // The line is laid through both points before the kit sees it, so it meets its two ties from
    // the outset.
    imp->line = KoGeLine3d(first->point(), second->point());
    if (addGeometryNode(imp, line) != Tarn::eOk)
        return nullptr;
    for (KoImpConstrainedPoint* p : {first, second}) {
        auto* tie = new KoPointCurveConstraint;
        if (attachConstraint(impAs<KoImpGeomConstraint>(tie), {p, imp}, tie) != Tarn::eOk) {
            // A tie that reached the group is erased by itself. Removing the line then also erases
            // the tie made in an earlier round, because that one is connected to the line.
            if (node(tie->nodeId()) != nullptr)
                (void)eraseConstraint(impAs<KoImpGeomConstraint>(tie));
            (void)removeGeometryNode(imp);
            return nullptr;
        }
    }
    return imp;
}

KoImpConstrained2PointsConstructionLine*
KoDbImpAssoc2dConstraintGroup::findTwoPointsLine(KoImpConstrainedPoint* first, KoImpConstrainedPoint* second) const
{
    // Seeks among the geometry joined to the first point, which must not be null, and tests the
    // second point just for the lines found there.
    std::vector<KoImpConstrainedGeometry*> joined;
    (void)first->connectedGeometries(joined);
    for (KoImpConstrainedGeometry* g : joined) {
        auto* line = dynamic_cast<KoImpConstrained2PointsConstructionLine*>(g);
        if (line == nullptr)
            continue;
        // A point passes when exactly one constraint ties it to the line and that is a
        // point-on-curve constraint, the state that addTwoPointsConstructionLine leaves. A further
        // constraint between the same point and line raises ties to 2, and the line is not
        // offered.
        auto tiedBy = [line](KoImpConstrainedPoint* p) {
            int ties = 0;
            bool pointCurve = false;
            for (KoImpGeomConstraint* c : p->connectedConstraints()) {
                GeometryList list;
                (void)c->getConnectedGeometries(list);
                if (std::find(list.begin(), list.end(), line) != list.end()) {
                    ++ties;
                    pointCurve = c->is<KoPointCurveConstraint>();
                }
            }
            return ties == 1 && pointCurve;
        };
        if (tiedBy(first) && tiedBy(second))
            return line;
    }
    return nullptr;
}

// The public editing operations

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::addConstrainedGeometry(const KoDbFullSubentPath& path,
                                                                     KoConstrainedGeometry*& geometry)
{
    // Stays null unless the last step provides a node, so it is also null when the duplicate check
    // further down answers eAlreadyInGroup.
    geometry = nullptr;
    if (!isEdgeOrVertex(path))
        return Tarn::eInvalidInput;
    KoDbImpAssoc2dConstraintGroup* g = groupImp();
    const KoDbObjectId entityId = path.objectIds()[0];
    {
        // The entity is held for reading inside these braces, so it is released before the
        // dependency is attached to it.
        KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            return entity.status();
        KoDbAssocPersSubentIdPE* protocol = protocolOf(entity.object());
        if (protocol == nullptr)
            return Tarn::eNotHandled;
        KoArray<KoDbSubentId> edges;
        KoArray<KoDbSubentId> vertices;
        // Sub-entities that cannot be listed for want of memory are no reason to call the path one the entity lacks.
        for (const auto& [type, list] :
             {std::pair{KoDb::kSubentEdge, &edges}, std::pair{KoDb::kSubentVertex, &vertices}})
            if (const Tarn::ErrorStatus listed = protocol->getAllSubentities(entity.object(), type, *list);
                listed == Tarn::eOutOfMemory)
                return listed;
        const KoDbSubentId& subent = path.subentId();
        if (subent.type() == KoDb::kSubentVertex) {
            if (!contains(vertices, subent))
                return Tarn::eInvalidInput;
            KoGePoint3d position;
            if (Tarn::ErrorStatus s = protocol->getVertexSubentityGeometry(entity.object(), subent, position);
                s != Tarn::eOk)
                return s;
            if (!g->plane.isOn(position))
                return Tarn::eInvalidInput;
            // A vertex that starts or ends an edge, or is among the edge's other vertices, is
            // refused. Taken by itself, it would put the same spot into the group twice: as a free
            // point and as an implicit point of the edge. What passes is a vertex that no edge
            // uses.
            for (int i = 0; i < edges.length(); ++i) {
                KoDbSubentId start;
                KoDbSubentId end;
                KoArray<KoDbSubentId> others;
                if (protocol->getEdgeVertexSubentities(entity.object(), edges[i], start, end, others) == Tarn::eOk &&
                    (sameSubent(start, subent) || sameSubent(end, subent) || contains(others, subent)))
                    return Tarn::eInvalidInput; // reached as an implicit point of its edge
            }
        } else {
            if (!contains(edges, subent))
                return Tarn::eInvalidInput;
            KoGePlane entityPlane;
            // Starting from kNonPlanar means that a getPlane call which sets nothing leads to a
            // refusal.
            KoDb::Planarity planarity = KoDb::kNonPlanar;
            (void)entity->getPlane(entityPlane, planarity);
            if (planarity == KoDb::kNonPlanar)
                return Tarn::eNotApplicable;
            if (planarity == KoDb::kPlanar && !entityPlane.isCoplanarTo(g->plane))
                return Tarn::eNotApplicable;
            // A straight entity lies in many planes, so a plane it reports would prove nothing and
            // the line itself is tested. With the group in the plane z = 0, a line through (1, 2,
            // 0) along (1, 0, 0) passes. One along (0, 0, 1) fails the direction test, and one
            // through (1, 2, 5) fails isOn.
            if (planarity == KoDb::kLinear) {
                KoGeCurve3d* curve = nullptr;
                if (Tarn::ErrorStatus s = protocol->getEdgeSubentityGeometry(entity.object(), subent, curve);
                    s != Tarn::eOk)
                    return s;
                std::unique_ptr<KoGeCurve3d> owned(curve);
                if (!owned)
                    return Tarn::eNullEntityPointer;
                if (!owned->isKindOf(KoGe::kLinearEnt3d))
                    return Tarn::eNotApplicable;
                const auto& line = static_cast<const KoGeLinearEnt3d&>(*owned);
                if (!g->plane.isOn(line.pointOnLine()) || !g->plane.normal().isPerpendicularTo(line.direction()))
                    return Tarn::eNotApplicable;
            }
        }
    }
    auto* dependency = new KoDbAssocGeomDependency;
    // The entity is named here for the comparison below. The dependency is not in the database and
    // has a null objectId, so getConstrainedGeometry compares what it depends on. The name is
    // cleared again before attachToObject makes the real link.
    dependency->setDependentOnObject(entityId);
    (void)dependency->setSubentity(path.subentId());
    dependency->setIsWriteDependency(true);
    dependency->setPriority(-10000);
    KoConstrainedGeometry* existing = nullptr;
    if (getConstrainedGeometry(dependency, existing, nullptr, -1, false) == Tarn::eOk) {
        delete dependency;
        return Tarn::eAlreadyInGroup;
    }
    (void)dependency->setStatus(kAssocStatusUpToDate, true);
    dependency->setDependentOnObject(KoDbObjectId::kNull);
    KoDbObjectId dependencyId;
    // As long as this has not succeeded, a failure is followed by a plain delete. Afterwards the
    // database owns the dependency, and it has to be erased and closed instead.
    if (Tarn::ErrorStatus s = database()->addKoDbObject(dependencyId, dependency); s != Tarn::eOk) {
        delete dependency;
        return s;
    }
    if (Tarn::ErrorStatus s = dependency->attachToObject(entityId); s != Tarn::eOk) {
        (void)dependency->erase();
        (void)dependency->close();
        return s;
    }
    (void)g->addOwnDependency(dependencyId);
    (void)dependency->close();
    // The call opens the dependency by its id, so it must be closed by now.
    return g->addConstrainedGeometryFromDependency(dependencyId, geometry);
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::getConstrainedGeometry(
    const KoDbAssocGeomDependency* dependency, KoConstrainedGeometry*& geometry,
    KoConstrainedImplicitPoint::ImplicitPointType* type, int pointIndex, bool createMidPoint)
{
    geometry = nullptr;
    if (dependency == nullptr)
        return Tarn::eInvalidInput;
    KoDbImpAssoc2dConstraintGroup* g = groupImp();
    KoImpConstrainedGeometry* match = nullptr;
    for (KoImpConstrainedGeometry* candidate : g->nodesOf<KoImpConstrainedGeometry>()) {
        if (candidate->geomDependency.isNull())
            continue;
        // A dependency that has an objectId is matched by that id alone. A temporary one has none
        // and is matched by whether it depends on the same thing as the stored one, which means
        // opening the stored ones in turn. The first match ends the search.
        if (!dependency->objectId().isNull()) {
            if (candidate->geomDependency == dependency->objectId()) {
                match = candidate;
                break;
            }
            continue;
        }
        KoDbObjectPointer<KoDbAssocGeomDependency> stored(candidate->geomDependency, KoDb::kForRead);
        if (stored.status() == Tarn::eOk && stored->isDependentOnTheSameThingAs(dependency)) {
            match = candidate;
            break;
        }
    }
    if (match == nullptr)
        return Tarn::eNotInGroup;
    // Without a type the geometry itself is wanted. With one, the caller wants an implicit point,
    // which just a curve can have.
    if (type == nullptr) {
        geometry = KoConstrainedGeometry::cast(match->publicObject);
        return Tarn::eOk;
    }
    auto* curve = dynamic_cast<KoImpConstrainedCurve*>(match);
    if (curve == nullptr)
        return Tarn::eInvalidInput;
    if (KoImpConstrainedImplicitPoint* p = curve->implicitPoint(*type, pointIndex)) {
        geometry = KoConstrainedGeometry::cast(p->publicObject);
        return Tarn::eOk;
    }
    const auto* line = dynamic_cast<KoImpConstrainedBoundedLine*>(curve);
    const bool arc = dynamic_cast<KoImpConstrainedArc*>(curve) != nullptr;
    // Middle points are not made along with the curve, so one is created when it is first asked
    // for. Arcs and segments have a middle, a ray does not. A lookup with createMidPoint set can
    // therefore change the group.
    if (!createMidPoint || *type != KoConstrainedImplicitPoint::kMidImplicit ||
        (!arc && (line == nullptr || line->ray)))
        return Tarn::eNotInGroup;
    auto* mid = new KoConstrainedImplicitPoint(curve->nodeId, KoConstrainedImplicitPoint::kMidImplicit, -1);
    auto* midImp = impAs<KoImpConstrainedImplicitPoint>(mid);
    if (Tarn::ErrorStatus s = g->addGeometryNode(midImp, mid); s != Tarn::eOk)
        return s;
    // Two constraints place the point: this one keeps it on the curve, the next one halfway along
    // it.
    auto* onCurve = new KoPointCurveConstraint;
    (void)g->attachConstraint(impAs<KoImpGeomConstraint>(onCurve), {midImp, curve}, onCurve);
    auto* middle = new KoMidPointConstraint;
    (void)g->attachConstraint(impAs<KoImpGeomConstraint>(middle), {midImp, curve}, middle);
    geometry = mid;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::getConstrainedGeometry(const KoDbFullSubentPath& path,
                                                                     KoConstrainedGeometry*& geometry,
                                                                     bool createMidPoint)
{
    geometry = nullptr;
    if (!isEdgeOrVertex(path))
        return Tarn::eInvalidInput;
    // For an edge these starting values stand and the edge is looked up directly. For a vertex,
    // the loop below replaces edgePath with an edge that uses it and records in type and index
    // which implicit point of that edge it is.
    KoDbFullSubentPath edgePath = path;
    KoConstrainedImplicitPoint::ImplicitPointType type = KoConstrainedImplicitPoint::kStartImplicit;
    int index = -1;
    bool vertex = false;
    if (path.subentId().type() == KoDb::kSubentVertex) {
        KoDbObjectPointer<KoDbEntity> entity(path.objectIds()[0], KoDb::kForRead);
        if (entity.status() != Tarn::eOk)
            return entity.status();
        KoDbAssocPersSubentIdPE* protocol = protocolOf(entity.object());
        if (protocol == nullptr)
            return Tarn::eNotHandled;
        KoArray<KoDbSubentId> edges;
        if (const Tarn::ErrorStatus listed = protocol->getAllSubentities(entity.object(), KoDb::kSubentEdge, edges);
            listed == Tarn::eOutOfMemory)
            return listed;
        bool found = false;
        for (int i = 0; i < edges.length() && !found; ++i) {
            KoConstrainedGeometry* edgeGeometry = nullptr;
            const KoDbFullSubentPath candidate(path.objectIds()[0], edges[i]);
            // The recursion goes one level deep, because candidate is an edge and edges skip this
            // search. Edges without geometry in the group are passed over, so a vertex shared by
            // two edges is found on the first one that the group has.
            if (getConstrainedGeometry(candidate, edgeGeometry, false) != Tarn::eOk || edgeGeometry == nullptr)
                continue;
            auto* curve =
                dynamic_cast<KoImpConstrainedCurve*>(static_cast<KoImpConstrainedGeometry*>(edgeGeometry->imp()));
            if (curve == nullptr)
                continue;
            KoDbSubentId start;
            KoDbSubentId end;
            KoArray<KoDbSubentId> others;
            if (auto* spline = dynamic_cast<KoImpConstrainedSpline*>(curve)) {
                KoArray<KoDbSubentId> fits;
                if (protocol->getSplineEdgeVertexSubentities(entity.object(), edges[i], start, end, others, fits) !=
                    Tarn::eOk)
                    continue;
                (void)spline;
                // The place in others serves as the define point's index: a vertex equal to
                // others[2] asks for the define point 2.
                for (int k = 0; k < others.length(); ++k)
                    if (sameSubent(others[k], path.subentId())) {
                        type = KoConstrainedImplicitPoint::kDefineImplicit;
                        index = k;
                        found = true;
                    }
            } else if (protocol->getEdgeVertexSubentities(entity.object(), edges[i], start, end, others) == Tarn::eOk) {
                const bool arcLike = dynamic_cast<KoImpConstrainedArc*>(curve) != nullptr ||
                                     dynamic_cast<KoImpConstrainedBoundedEllipse*>(curve) != nullptr;
                if (sameSubent(start, path.subentId())) {
                    type = KoConstrainedImplicitPoint::kStartImplicit;
                    found = true;
                } else if (sameSubent(end, path.subentId())) {
                    type = KoConstrainedImplicitPoint::kEndImplicit;
                    found = true;
                } else if (others.length() > 0 && sameSubent(others[0], path.subentId())) {
                    // What others holds depends on the curve. For an arc, a circle or an ellipse
                    // its first entry is the centre, for other curves such as a segment it is the
                    // middle. An arc has its middle in the second entry, which the next branch
                    // tests.
                    type = arcLike || dynamic_cast<KoImpConstrainedCircle*>(curve) != nullptr ||
                                   dynamic_cast<KoImpConstrainedEllipse*>(curve) != nullptr
                               ? KoConstrainedImplicitPoint::kCenterImplicit
                               : KoConstrainedImplicitPoint::kMidImplicit;
                    found = true;
                } else if (others.length() > 1 && sameSubent(others[1], path.subentId()) &&
                           dynamic_cast<KoImpConstrainedArc*>(curve) != nullptr) {
                    type = KoConstrainedImplicitPoint::kMidImplicit;
                    found = true;
                }
            }
            // candidate lives inside the loop, so the matching edge is copied out before found
            // ends the search.
            if (found)
                edgePath = candidate;
        }
        if (!found) {
            // A vertex of no edge: its own geometry, if the group has it.
        } else {
            vertex = true;
        }
    }
    // The probe is not in the database and has no objectId, so the other overload compares it by
    // entity and sub-entity. The entity is set on it for the search and cleared after it.
    KoDbAssocGeomDependency probe;
    probe.setDependentOnObject(edgePath.objectIds()[0]);
    if (probe.setSubentity(edgePath.subentId()) != Tarn::eOk)
        return Tarn::eNotInGroup;
    const Tarn::ErrorStatus status =
        getConstrainedGeometry(&probe, geometry, vertex ? &type : nullptr, index, createMidPoint);
    probe.setDependentOnObject(KoDbObjectId::kNull);
    return status;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::deleteConstrainedGeometry(const KoDbObjectId& dependencyId)
{
    {
        // Opening the dependency checks that the id is usable. The braces close it again before it
        // is removed further down.
        KoDbObjectPointer<KoDbAssocGeomDependency> dependency(dependencyId, KoDb::kForRead);
        if (dependency.status() != Tarn::eOk)
            return dependency.status();
    }
    KoImpConstrainedGeometry* geometry = groupImp()->geometryOfDependency(dependencyId);
    if (geometry == nullptr)
        return Tarn::eNotInGroup;
    // The geometry goes first, with its constraints and implicit points. The dependency follows,
    // because the node refers to it until then; if the node cannot be removed, the dependency
    // stays too.
    if (Tarn::ErrorStatus s = groupImp()->removeGeometryNode(geometry); s != Tarn::eOk)
        return s;
    return groupImp()->removeDependency(dependencyId, true);
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::deleteConstraint(KoGeomConstraint* constraint)
{
    if (constraint == nullptr)
        return Tarn::eInvalidInput;
    auto* imp = impAs<KoImpGeomConstraint>(constraint);
    // A part of a composite cannot be deleted by itself; the caller has to name the composite, and
    // the parts go with it.
    if (imp->owningComposite != 0)
        return Tarn::eInvalidInput;
    if (auto* composite = dynamic_cast<KoImpCompositeConstraint*>(imp))
        return groupImp()->eraseCompositeConstraint(composite);
    if ((constraint->isKindOf(KoPointCurveConstraint::desc()) ||
         constraint->isKindOf(KoPointCoincidenceConstraint::desc()))) {
        GeometryList list;
        (void)imp->getConnectedGeometries(list);
        if (list.size() == 2)
            for (int i = 0; i < 2; ++i)
                if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(list[static_cast<std::size_t>(i)]);
                    p != nullptr && p->curveId == list[static_cast<std::size_t>(1 - i)]->nodeId)
                    return Tarn::eNotApplicable; // the tie of a curve's own point
    }
    return groupImp()->eraseConstraint(imp);
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::getAllConnectedGeomDependencies(const KoArray<KoDbObjectId>& sourceIds,
                                                                              KoArray<KoDbObjectId>& result)
{
    result.removeAll();
    // An implicit point reports the dependency of its curve, so a constraint at a line's end
    // counts as one on the line.
    auto dependencyOf = [](KoImpConstrainedGeometry* g) {
        if (auto* p = dynamic_cast<KoImpConstrainedImplicitPoint*>(g); p != nullptr && p->curve() != nullptr)
            return p->curve()->geomDependency;
        return g->geomDependency;
    };
    std::set<KoImpConstrainedGeometry*> reached;
    std::vector<KoImpConstrainedGeometry*> round;
    // A source id brings in its curve and also that curve's implicit points, so links made at an
    // end point are followed from the first round. An id given twice adds nothing, because insert
    // refuses what is already reached.
    for (KoImpConstrainedGeometry* g : groupImp()->nodesOf<KoImpConstrainedGeometry>()) {
        const KoDbObjectId id = dependencyOf(g);
        for (int i = 0; i < sourceIds.length(); ++i)
            if (!id.isNull() && sourceIds[i] == id && reached.insert(g).second)
                round.push_back(g);
    }
    // Spreads outward by one link a round. Geometry that was reached before is not queued again,
    // so a closed ring of constraints comes to an end. With lines A, B and C joined end to end and
    // A as the source, C is reached by way of B.
    while (!round.empty()) {
        std::vector<KoImpConstrainedGeometry*> next;
        for (KoImpConstrainedGeometry* g : round) {
            std::vector<KoImpConstrainedGeometry*> joined;
            (void)g->connectedGeometries(joined);
            for (KoImpConstrainedGeometry* j : joined)
                if (reached.insert(j).second)
                    next.push_back(j);
        }
        round = std::move(next);
    }
    std::vector<KoDbObjectId> ids;
    // Walking the nodes, and not the set, gives the order of the group's nodes instead of one that
    // depends on pointer values. The sources are part of the result. Geometry without a dependency
    // can serve as a bridge to others but is not listed, and a curve and its points together yield
    // one id.
    for (KoImpConstrainedGeometry* g : groupImp()->nodesOf<KoImpConstrainedGeometry>())
        if (reached.count(g) != 0) {
            const KoDbObjectId id = dependencyOf(g);
            if (!id.isNull() && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    for (const KoDbObjectId id : ids)
        result.append(id);
    return Tarn::eOk;
}
