/*
 * Keeps the nodes of a 2D constraint group, the geometries and constraints tied together in one
 * work plane, and records changes to them for undo. The public class forwards to its
 * implementation object, which holds the node map, the id counter and the list of the group's own
 * dependencies. A change to one of these asks recordGroupUndo for a small record, and
 * applyPartialUndo reads it back in the same field order, so the two must be changed together.
 * When undo adds or removes a node, the solver system is dropped, as it was set up for other
 * nodes.
 */
#include "parametric/constraints/group_imp.h"

#include <kodb/runtime/classes/rx_registration.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/undo/undo_filer.h"
#include "objects/dictionaries/partial_undo.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/constraints/solver/kit.h"

#include <algorithm>

using namespace kodb::assoc;
using kodb::constraints::groupImpOf;

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbAssoc2dConstraintGroup, KoDbAssocAction,
                                           .drawingVersion = KoDb::kZsf2010, .maintenanceVersion = kClassMaintenance,
                                           .proxyFlags = kClassProxyFlags, .ztxName = u"KODBASSOC2DCONSTRAINTGROUP",
                                           .appName = u"KoDbAssoc2dConstraintGroup")

KoDbAssoc2dConstraintGroup::KoDbAssoc2dConstraintGroup()
    : KoDbAssocAction(new KoDbImpAssoc2dConstraintGroup(this, KoGePlane::kXYPlane))
{}

KoDbAssoc2dConstraintGroup::KoDbAssoc2dConstraintGroup(const KoGePlane& plane)
    : KoDbAssocAction(new KoDbImpAssoc2dConstraintGroup(this, plane))
{}

KoDbAssoc2dConstraintGroup::~KoDbAssoc2dConstraintGroup() = default;

KoDbImpAssoc2dConstraintGroup* KoDbAssoc2dConstraintGroup::groupImp() const
{
    return groupImpOf(this);
}

KoDbImpAssoc2dConstraintGroup::KoDbImpAssoc2dConstraintGroup(KoDbAssoc2dConstraintGroup* owner,
                                                             const KoGePlane& workPlane)
    : KoDbImpAssocAction(owner), plane(workPlane)
{
    (void)getDimensionSystem(); // a new group has its empty system at once
}

// The nodes go first, through their own destructors, then the solver system.
KoDbImpAssoc2dConstraintGroup::~KoDbImpAssoc2dConstraintGroup()
{
    // Members are destroyed only after this body, so without the explicit clear the node
    // destructors would run when the solver system is already gone.
    nodes.clear();
    dropDimensionSystem();
}

KoGePlane KoDbAssoc2dConstraintGroup::getWorkPlane() const
{
    assertReadEnabled();
    return groupImp()->plane;
}

KoConstraintGroupNode* KoDbAssoc2dConstraintGroup::getGroupNodePtr(std::uint32_t nodeId) const
{
    KoImpConstraintGroupNode* node = groupImp()->node(nodeId);
    return node != nullptr ? node->publicObject : nullptr;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::getConstrainedGeometries(KoArray<KoConstrainedGeometry*>& list) const
{
    // Earlier contents of the list are lost. The appended pointers still belong to the node map
    // and end with their node, so callers must not delete them.
    list.removeAll();
    // Construction lines pass the first cast as geometries, so a second cast is needed to leave
    // them out.
    for (const auto& [id, node] : groupImp()->nodes)
        if (auto* g = KoConstrainedGeometry::cast(node.get()); g != nullptr && !KoConstrainedConstructionLine::cast(g))
            list.append(g);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::getConstraints(KoArray<KoGeomConstraint*>& list) const
{
    list.removeAll();
    // A constraint inside a composite carries a non-zero owningComposite and is skipped. With
    // nodes 6 and 7 marked as parts of 5, neither 6 nor 7 is listed.
    for (const auto& [id, node] : groupImp()->nodes)
        if (auto* c = KoGeomConstraint::cast(node.get()))
            if (static_cast<KoImpGeomConstraint*>(c->imp())->owningComposite == 0)
                list.append(c);
    return Tarn::eOk;
}

void KoDbAssoc2dConstraintGroup::regenDimensionSystem()
{
    groupImp()->regenDimensionSystem();
}

KoDbAssoc2dConstraintGroup::SolutionStatus KoDbAssoc2dConstraintGroup::solutionStatus(bool alsoCheckConstraints) const
{
    return groupImp()->solutionStatus(alsoCheckConstraints);
}

KoDbAssoc2dConstraintGroup::SolutionStatus
KoDbAssoc2dConstraintGroup::geometryStatus(const KoConstrainedGeometry* geometry) const
{
    // A null geometry is answered here, before its imp is read.
    return geometry != nullptr ? groupImp()->geometryStatus(static_cast<KoImpConstrainedGeometry*>(geometry->imp()))
                               : kSolutionNotAvailable;
}

KoDbAssoc2dConstraintGroup::SolutionStatus
KoDbAssoc2dConstraintGroup::constraintStatus(const KoGeomConstraint* constraint) const
{
    return constraint != nullptr ? groupImp()->constraintStatus(static_cast<KoImpGeomConstraint*>(constraint->imp()))
                                 : kSolutionNotAvailable;
}

Tarn::ErrorStatus KoDbAssoc2dConstraintGroup::audit(KoDbAuditInfo* auditInfo)
{
    return groupImp()->audit(auditInfo);
}

// Nodes

KoImpConstraintGroupNode* KoDbImpAssoc2dConstraintGroup::node(std::uint32_t id) const
{
    // An id that is not in the map gives null. Undo relies on this to pass over a changed node
    // that is gone, and addGeometricalConstraint uses the lookup to test membership.
    auto it = nodes.find(id);
    return it != nodes.end() ? it->second->imp() : nullptr;
}

// The record is written before the counter moves, so it holds the old value: with nextNodeId at 7,
// the record and the caller both get 7 and the counter becomes 8. Undo then puts 7 back.
std::uint32_t KoDbImpAssoc2dConstraintGroup::newNodeId()
{
    (void)recordGroupUndo(nullptr, kNextNodeId);
    return nextNodeId++;
}

// Takes ownership and files the node under the id it already carries, so nodeId must be set first.
// A node stored earlier under that id would be destroyed by the assignment. The owning group id is
// filled in only when null, so a value set beforehand is kept.
void KoDbImpAssoc2dConstraintGroup::adopt(std::unique_ptr<KoConstraintGroupNode> made)
{
    KoImpConstraintGroupNode* imp = made->imp();
    imp->group = this;
    if (imp->owningGroupId.isNull())
        imp->owningGroupId = objectId();
    nodes[imp->nodeId] = std::move(made);
}

// On eInvalidInput the caller still owns the node; after that the map does. The id must come
// before adopt, which uses it as the key, and the kNodeAdded record needs that id too.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addGroupNode(KoConstraintGroupNode* made)
{
    if (made == nullptr || made->imp() == nullptr)
        return Tarn::eInvalidInput;
    made->imp()->nodeId = newNodeId();
    adopt(std::unique_ptr<KoConstraintGroupNode>(made));
    (void)recordGroupUndo(made->imp(), kNodeAdded);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::removeGroupNode(KoImpConstraintGroupNode* imp)
{
    if (imp == nullptr)
        return Tarn::eInvalidInput;
    auto it = nodes.find(imp->nodeId);
    // The id alone is no proof, because a node of another group can carry the same number; the
    // stored object must be this very one.
    if (it == nodes.end() || it->second->imp() != imp)
        return Tarn::eKeyNotFound;
    // A connected node is refused, so callers must cut its connections first, or its neighbours
    // would refer to a node that is gone. The record that follows has to precede the erase,
    // because it writes the node's fields.
    if (!imp->connected.empty())
        return Tarn::eNotApplicable;
    (void)recordGroupUndo(imp, kNodeRemoved);
    nodes.erase(it);
    return Tarn::eOk;
}

// Own dependencies

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::getDependencies(bool, bool, KoArray<KoDbObjectId>& ids) const
{
    ids.removeAll();
    for (const KoDbObjectId id : ownDependencies)
        if (!id.isNull())
            ids.append(id);
    return Tarn::eOk;
}

// Makes the group claim a dependency that has no owning action yet. One that cannot be opened is
// not listed here but still goes to the base class, whose status is returned. The inner block ends
// the read access before that call.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addOwnDependency(KoDbObjectId dependencyId)
{
    {
        KoDbSmartObjectPointer<KoDbAssocDependency> dependency(dependencyId, KoDb::kForRead);
        if (dependency.status() == Tarn::eOk) {
            if (!dependency->owningAction().isNull())
                return Tarn::eInvalidInput;
            // Adding the same id again leaves a single entry and writes no second record.
            if (std::find(ownDependencies.begin(), ownDependencies.end(), dependencyId) == ownDependencies.end()) {
                (void)recordGroupUndo(nullptr, kOwnDependencyAdded, dependencyId);
                ownDependencies.push_back(dependencyId);
            }
        }
    }
    return KoDbImpAssocAction::addDependency(dependencyId, true);
}

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::addDependency(KoDbObjectId dependencyId,
                                                               bool setThisActionAsOwningAction)
{
    // The public interface of an action adds dependencies of others; the group's own come through
    // addOwnDependency.
    (void)setThisActionAsOwningAction;
    return KoDbImpAssocAction::addDependency(dependencyId, setThisActionAsOwningAction);
}

// Ids outside ownDependencies are left to the base class. For an own one the base class is told
// not to erase, because the owning action must be cleared first and the erase, if asked for, comes
// last.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::removeDependency(KoDbObjectId dependencyId, bool alsoErase)
{
    auto it = std::find(ownDependencies.begin(), ownDependencies.end(), dependencyId);
    if (it == ownDependencies.end())
        return KoDbImpAssocAction::removeDependency(dependencyId, alsoErase);
    (void)recordGroupUndo(nullptr, kOwnDependencyRemoved, dependencyId);
    ownDependencies.erase(it);
    (void)KoDbImpAssocAction::removeDependency(dependencyId, false);
    KoDbObjectPointer<KoDbAssocDependency> dependency(dependencyId, KoDb::kForWrite);
    // By now the id is off the list, so a failed open is reported but does not bring it back.
    if (dependency.status() != Tarn::eOk)
        return dependency.status();
    (void)dependency->setOwningAction(KoDbObjectId::kNull);
    if (alsoErase)
        (void)dependency->erase();
    return Tarn::eOk;
}

// Nothing indexes nodes by dependency, so this walks the map and returns the first geometry that
// matches, or null.
KoImpConstrainedGeometry* KoDbImpAssoc2dConstraintGroup::geometryOfDependency(KoDbObjectId dependencyId) const
{
    for (const auto& [id, n] : nodes)
        if (auto* g = dynamic_cast<KoImpConstrainedGeometry*>(n->imp());
            g != nullptr && g->geomDependency == dependencyId)
            return g;
    return nullptr;
}

// Undo records: the group's class, the kind, then what the kind needs.

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::recordGroupUndo(const KoImpConstraintGroupNode* node, UndoKind kind)
{
    return recordGroupUndo(node, kind, KoDbObjectId::kNull);
}

// Callers in this code ignore the status, so a record that cannot be written does not stop the
// change itself. Records for removed or changed nodes hold the old state and must be asked for
// before the change.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::recordGroupUndo(const KoImpConstraintGroupNode* node, UndoKind kind,
                                                                 KoDbObjectId dependencyId)
{
    // Suppressed recording counts as success, and since this test comes first, write access is not
    // needed for it.
    if (undoSuppressed)
        return Tarn::eOk;
    // The counter and dependency kinds carry no node. The other kinds read from node below, so
    // null has to be stopped here.
    const bool ownDependency = kind == kOwnDependencyAdded || kind == kOwnDependencyRemoved;
    if (node == nullptr && kind != kNextNodeId && !ownDependency)
        return Tarn::eInvalidInput;
    if (!isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    assertWriteEnabled(0, 1); // partial records, not a copy of the whole group
    if (!kodb::isUndoRecordingActive(*this))
        return Tarn::eNotApplicable;
    // The class goes in first because it is what selects the reader: applyPartialUndo receives it
    // as recordClass and starts reading at the kind. It is written as a raw address, which has
    // meaning only within this process.
    KoDbZsfFiler* filer = undoFiler();
    (void)filer->writeAddress(KoDbAssoc2dConstraintGroup::desc());
    (void)filer->writeUInt8(kind);
    switch (kind) {
    case kNodeAdded: (void)filer->writeUInt32(node->nodeId); break;
    // A removed node must be rebuilt from nothing, so its class precedes its fields. An added node
    // needs just its id, as undoing it is a removal.
    case kNodeRemoved:
        (void)filer->writeAddress(node->publicObject->isA());
        (void)node->zsfOutFields(filer);
        break;
    case kNodeChanged:
        (void)filer->writeUInt32(node->nodeId);
        (void)node->zsfOutFields(filer);
        break;
    case kNextNodeId: (void)filer->writeUInt32(nextNodeId); break;
    case kOwnDependencyAdded:
    case kOwnDependencyRemoved: (void)filer->writeSoftPointerId(KoDbSoftPointerId(dependencyId)); break;
    }
    return filer->filerStatus();
}

namespace {

/// A node made by its class, as the class dictionary knows it; null for anything that is not a node class.
std::unique_ptr<KoConstraintGroupNode> makeNode(KoRxClass* nodeClass)
{
    // The class is tested before create, so an object of an unrelated class is not made at all.
    if (nodeClass == nullptr || !nodeClass->isDerivedFrom(KoConstraintGroupNode::desc()))
        return nullptr;
    KoRxObject* made = nodeClass->create();
    if (made == nullptr)
        return nullptr;
    if (KoConstraintGroupNode* node = KoConstraintGroupNode::cast(made))
        return std::unique_ptr<KoConstraintGroupNode>(node);
    // Nobody else holds the object when the cast fails, so it is deleted here.
    delete made;
    return nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass)
{
    if (filer == nullptr || recordClass != KoDbAssoc2dConstraintGroup::desc())
        return KoDbImpAssocAction::applyPartialUndo(filer, recordClass);
    std::uint8_t kind = 0;
    if (filer->readUInt8(&kind) != Tarn::eOk)
        return filer->filerStatus();
    assertWriteEnabled(0, 1);
    // Each kind is undone by the opposite change, which records what redo plays.
    switch (kind) {
    case kNodeAdded: {
        std::uint32_t id = 0;
        if (filer->readUInt32(&id) != Tarn::eOk)
            return filer->filerStatus();
        // The opposite record is written while the node still exists, because it takes the class
        // and fields from it. If the id is unknown, there is nothing to remove or record.
        auto it = nodes.find(id);
        if (it != nodes.end()) {
            (void)recordGroupUndo(it->second->imp(), kNodeRemoved);
            nodes.erase(it);
        }
        dropDimensionSystem();
        break;
    }
    case kNodeRemoved: {
        void* address = nullptr;
        if (filer->readAddress(&address) != Tarn::eOk)
            return filer->filerStatus();
        std::unique_ptr<KoConstraintGroupNode> made = makeNode(static_cast<KoRxClass*>(address));
        if (!made)
            break;
        made->imp()->group = this;
        if (made->imp()->zsfInFields(filer) != Tarn::eOk)
            return filer->filerStatus();
        // adopt has to wait until the fields are read, because it files the node under the nodeId
        // it has by then. If reading fails, made destroys the half-read node and the map stays
        // unchanged. The raw pointer is kept because made is empty after the move.
        KoImpConstraintGroupNode* imp = made->imp();
        adopt(std::move(made));
        (void)recordGroupUndo(imp, kNodeAdded);
        dropDimensionSystem();
        break;
    }
    case kNodeChanged: {
        std::uint32_t id = 0;
        if (filer->readUInt32(&id) != Tarn::eOk)
            return filer->filerStatus();
        // The current state is recorded before the fields are overwritten; otherwise redo would
        // have nothing to return to.
        if (KoImpConstraintGroupNode* imp = node(id)) {
            (void)recordGroupUndo(imp, kNodeChanged);
            if (imp->zsfInFields(filer) != Tarn::eOk)
                return filer->filerStatus();
            // Whatever the fields held, nodeId must equal the map key, or removeGroupNode would
            // search under the wrong id.
            imp->nodeId = id;
        }
        break;
    }
    case kNextNodeId: {
        (void)recordGroupUndo(nullptr, kNextNodeId);
        // The record for redo already holds the current counter, say 8, when this read puts back
        // the older one, say 7.
        if (filer->readUInt32(&nextNodeId) != Tarn::eOk)
            return filer->filerStatus();
        break;
    }
    case kOwnDependencyAdded:
    case kOwnDependencyRemoved: {
        KoDbSoftPointerId id;
        if (filer->readSoftPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        auto it = std::find(ownDependencies.begin(), ownDependencies.end(), KoDbObjectId(id));
        if (kind == kOwnDependencyAdded && it != ownDependencies.end()) {
            (void)recordGroupUndo(nullptr, kOwnDependencyRemoved, id);
            ownDependencies.erase(it);
        } else if (kind == kOwnDependencyRemoved && !KoDbObjectId(id).isNull()) {
            (void)recordGroupUndo(nullptr, kOwnDependencyAdded, id);
            // The id returns at the end of the list: {A, B} with A removed is undone to {B, A}, so
            // positions in it carry no meaning.
            ownDependencies.push_back(id);
        }
        break;
    }
    default: break;
    }
    return Tarn::eOk;
}

// Erasing drops the solver system; unerasing and undo leave everything as it is.
Tarn::ErrorStatus KoDbImpAssoc2dConstraintGroup::subErase(bool erasing)
{
    // Both cases return before the base class's subErase is reached.
    if (!erasing || isUndoing())
        return Tarn::eOk;
    dropDimensionSystem();
    return KoDbImpAssocAction::subErase(erasing);
}

// The drag switches of the process.

namespace {

// Thread rule: the host sets the drag switches between drags, on the thread that evaluates.
bool gCirclesRigid = false;
bool gCurvesWithEndpoints = true;

} // namespace

// The value holds for the whole process until it is set again; it is neither stored in a group nor
// recorded for undo.
void setDragConstrainedCirclesAsRigid(bool yesNo)
{
    gCirclesRigid = yesNo;
}
bool isDragConstrainedCirclesAsRigid()
{
    return gCirclesRigid;
}
void setDragConstrainedCurvesIncludingEndpoints(bool yesNo)
{
    gCurvesWithEndpoints = yesNo;
}
bool isDragConstrainedCurvesIncludingEndpoints()
{
    return gCurvesWithEndpoints;
}
