// Block actions: selections, display locations, connection slots, the evaluation guard and the base point of
// the actions that turn or scale.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/text_context_data.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/whole_lists.h"
#include "parametric/evaluation/eval_context_imp.h"
#include "text/entities/text_imp.h"

#include <algorithm>
#include <memory>
#include <utility>

using namespace kodb::dynblocks;

// Block actions live as nodes of an evaluation graph and tie three things together: named slots
// that read values from other nodes, a selection of entities, and the node ids of the selected
// graph elements. Connecting a slot adds an edge from the source node to the action, and selecting
// an element that chains adds an edge from the action to it, so slots, selections and edges have
// to change together. In an evaluation, values are pulled through the slots, and a matrix then
// goes to the entity copies of a reference's representation and to the selected elements. The
// derived class adds a base point, set directly or, when dependent, read from two slots. Filing
// runs the base class first, and the recorded release decides how older data is read.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockAction, KoDbBlockElement)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionWithBasePt, KoDbBlockAction)

// The write guard

KoDbBlockActionWriteGuard::KoDbBlockActionWriteGuard(KoDbObject* object) : mObject(object)
{
    // Nothing is upgraded for a null object, for one outside the database, or for one that is
    // already writable. Neither flag is set then, so the destructor has nothing to give back.
    if (!mObject || mObject->objectId().isNull() || mObject->isWriteEnabled())
        return;
    // An object open for notify goes through upgradeFromNotify, which stores in mWasWritable the
    // state that downgradeToNotify needs later; an object open for read takes upgradeOpen. A flag
    // becomes true only when its upgrade succeeded, so the destructor undoes that upgrade and no
    // other.
    if (mObject->isNotifyEnabled())
        mUpgradedFromNotify = mObject->upgradeFromNotify(mWasWritable) == Tarn::eOk;
    else if (mObject->isReadEnabled())
        mUpgradedFromRead = mObject->upgradeOpen() == Tarn::eOk;
}

KoDbBlockActionWriteGuard::~KoDbBlockActionWriteGuard()
{
    if (mUpgradedFromNotify)
        (void)mObject->downgradeToNotify(mWasWritable);
    else if (mUpgradedFromRead)
        (void)mObject->downgradeOpen();
}

// The upgrade can fail and a constructor returns no status, so whoever holds the guard has to ask
// here before writing.
bool KoDbBlockActionWriteGuard::isWriteEnabled() const
{
    return mObject && mObject->isWriteEnabled();
}

// Slots

namespace kodb::dynblocks {

// The name must exist on the node and its type must equal the asked type exactly; no conversion
// between types is considered. A null graph, an empty name, a node that does not open and a node
// that is not connectable all answer false.
bool offersConnection(const KoDbEvalGraph* graph, std::uint32_t nodeId, const KoString& name,
                      KoDbEvalVariant::Type type)
{
    if (!graph || name.isEmpty())
        return false;
    OpenedNode node;
    if (node.open(graph, nodeId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const KoDbEvalConnectable* connectable = node.as<KoDbEvalConnectable>();
    if (!connectable || !connectable->hasConnectionNamed(name))
        return false;
    KoDbEvalVariant::Type offered = KoDbEvalVariant::kNone;
    return connectable->getConnectionType(name, offered) == Tarn::eOk && offered == type;
}

// Tries an activation that starts from this one node and judges by the status alone; the two lists
// it fills are dropped. The activation with an empty list that follows replaces the trial one, so
// the graph is not left activated from the test.
bool closesCycle(KoDbEvalGraph* graph, std::uint32_t nodeId)
{
    KoArray<std::uint32_t> start;
    start.append(nodeId);
    KoArray<std::uint32_t> activated;
    KoArray<std::uint32_t> cyclic;
    const bool found = graph->activate(start, &activated, &cyclic) == Tarn::eGraphCyclesFound;
    (void)graph->activate(KoArray<std::uint32_t>());
    return found;
}

// Pulls the value of each listed slot from its source node, in the order of the list, so values
// needs room for as many entries as there are slots. It stops at the first failure: with two slots
// of which the second fails, values[0] and the first slot's own value are already new.
Tarn::ErrorStatus readSlotValues(const KoDbBlockAction* action, std::initializer_list<std::size_t> slots,
                                 KoDbEvalVariant* values)
{
    const KoDbImpBlockAction* imp = impOf(action);
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(action, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    std::size_t at = 0;
    for (const std::size_t index : slots) {
        const ConnectionSlot& slot = imp->slots[index];
        OpenedNode node;
        const Tarn::ErrorStatus status = node.open(graph.get(), slot.nodeId, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        const KoDbEvalConnectable* connectable = node.as<KoDbEvalConnectable>();
        if (!connectable)
            return Tarn::eWrongObjectType;
        const Tarn::ErrorStatus read = connectable->getConnectionValue(slot.connection, values[at]);
        if (read != Tarn::eOk)
            return read;
        // The slot keeps its own copy, which getConnectionValue hands to the nodes that read from
        // this action. The action is const here, so the value has to be changeable in a const
        // slot.
        slot.value = values[at++];
    }
    return Tarn::eOk;
}

// Shared start of an evaluation. The caller must look at proceed as well as at the status: eOk
// with proceed false means that there is nothing to do, and proceed is true only when all listed
// slots were read.
Tarn::ErrorStatus beginEvaluation(KoDbBlockAction* action, const KoDbEvalContext* context,
                                  std::initializer_list<std::size_t> slots, KoDbEvalVariant* values, bool& proceed)
{
    proceed = false;
    action->assertWriteEnabled();
    // In reload mode no value is pulled and no slot changes. This test stands before the one for
    // the node id, so an action outside a graph also gets eOk in that mode.
    if (context && kodbHasEvalMode(*context, kEvalModeReload))
        return Tarn::eOk;
    if (action->nodeId() == 0)
        return Tarn::eNullNodeId;
    const KoDbImpBlockAction* imp = impOf(action);
    // One unset slot ends the evaluation quietly. All slots are checked before the first is read,
    // so a half connected action keeps the values that its slots already hold.
    for (const std::size_t index : slots)
        if (!imp->slots[index].isSet())
            return Tarn::eOk;
    const Tarn::ErrorStatus status = readSlotValues(action, slots, values);
    proceed = status == Tarn::eOk;
    return status;
}

// The node id goes first and the connection name second, and readSlot must take them in that
// order. The slot's local name, type and value are not filed here.
Tarn::ErrorStatus writeSlot(KoDbZsfFiler* filer, const ConnectionSlot& slot)
{
    (void)filer->writeUInt32(slot.nodeId);
    return filer->writeString(slot.connection);
}

Tarn::ErrorStatus readSlot(KoDbZsfFiler* filer, ConnectionSlot& slot)
{
    (void)filer->readUInt32(&slot.nodeId);
    return filer->readString(slot.connection);
}

} // namespace kodb::dynblocks

namespace {

// Local names compare exactly, with case.
ConnectionSlot* slotNamed(KoDbImpBlockAction* imp, const KoString& localName)
{
    // The pointer aims into the action's own slots, so it is good only while they stay where they
    // are. An unknown name gives null, which callers turn into eInvalidInput or false.
    for (ConnectionSlot& slot : imp->slots)
        if (localName.compare(slot.localName) == 0)
            return &slot;
    return nullptr;
}

} // namespace

// The action

KoDbBlockAction::KoDbBlockAction(KoDbImpObject* imp) : KoDbBlockElement(imp) {}

KoDbBlockAction::~KoDbBlockAction() = default;

KoGePoint3d KoDbBlockAction::displayLocation() const
{
    assertReadEnabled();
    return impOf(this)->displayLocation;
}

Tarn::ErrorStatus KoDbBlockAction::setDisplayLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    impOf(this)->displayLocation = location;
    return Tarn::eOk;
}

// The caller gets a copy. Changes have to go through setSelectionSet, which keeps the element set
// and the graph's edges in step with the ids.
KoDbObjectIdArray KoDbBlockAction::selectionSet() const
{
    assertReadEnabled();
    return impOf(this)->selectionSet;
}

KoArray<std::uint32_t> KoDbBlockAction::elementSelectionSet() const
{
    assertReadEnabled();
    KoArray<std::uint32_t> nodes;
    for (const std::uint32_t node : impOf(this)->elementSelectionSet)
        nodes.append(node);
    return nodes;
}

// Each node is opened just to ask for its object id, and the list is walked from the back. Nodes
// that do not open are left out, so positions do not match the list: for nodes 5, 8 and 9 with 8
// gone, the result is the id of 9, then that of 5. A graph that does not open gives an empty
// array.
KoDbObjectIdArray kodb::dynblocks::objectIdsOfNodes(const KoDbBlockAction* action,
                                                    const std::vector<std::uint32_t>& nodes)
{
    KoDbObjectIdArray ids;
    OpenedGraph graph;
    if (graph.open(action, KoDb::kForRead) != Tarn::eOk)
        return ids;
    for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) {
        OpenedNode node;
        if (node.open(graph.get(), *at, KoDb::kForRead) == Tarn::eOk)
            ids.append(node.get()->objectId());
    }
    return ids;
}

KoDbObjectIdArray KoDbBlockAction::elementSelectionIds() const
{
    return objectIdsOfNodes(this, impOf(this)->elementSelectionSet);
}

// On success the parameter is handed over open in the asked mode, and the caller has to close it.
// On failure the result is null, provided that the pointer to it was not null itself. The graph is
// needed only for the lookup and is opened for read whatever the mode.
Tarn::ErrorStatus KoDbBlockAction::getAssociatedParameter(KoDbBlockParameter** parameter, KoDb::OpenMode mode) const
{
    if (!parameter)
        return Tarn::eInvalidInput;
    *parameter = nullptr;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const std::uint32_t driving = drivingParameterNodeId();
    if (driving == 0)
        return Tarn::eGraphNodeNotFound;
    KoDbObject* node = nullptr;
    const Tarn::ErrorStatus status = graph->getNode(driving, mode, node);
    if (status != Tarn::eOk)
        return status;
    *parameter = KoDbBlockParameter::cast(node);
    // The node was opened by getNode but is not a parameter, and the caller receives no pointer to
    // it. It has to be closed here, or it would stay open.
    if (!*parameter) {
        closeResident(node);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

// Zero stands for no driving parameter, and a derived action overrides this to name one. With
// zero, getAssociatedParameter answers eGraphNodeNotFound and auditAlertState raises its 0x2 bit.
std::uint32_t KoDbBlockAction::drivingParameterNodeId() const
{
    return 0;
}

// A plain action has no geometry that follows its selection; the display location stays where it
// is. An override matters when this action is itself selected by another one, whose
// transformSelectionSet calls this.
Tarn::ErrorStatus KoDbBlockAction::transformBy(const KoGeMatrix3d&)
{
    return Tarn::eOk;
}

// transformSelectionSet asks this for each selected element. A derived action that answers false
// for a node keeps that node from getting the matrix there, and has to treat the element in its
// own way.
bool KoDbBlockAction::transformsElementWhole(std::uint32_t) const
{
    return true;
}

Tarn::ErrorStatus KoDbBlockAction::getStretchPoints(KoGePoint3dArray&) const
{
    return Tarn::eOk;
}

bool KoDbBlockAction::isActivatable()
{
    return false;
}

// The graph's notifications lead here, and the action need not be open for write when they come,
// so the guard tries to upgrade it. If that fails, the audit is left out and the alert state stays
// as it was.
void KoDbBlockAction::refreshAlertState()
{
    KoDbBlockActionWriteGuard guard(this);
    if (guard.isWriteEnabled())
        auditAlertState();
}

void KoDbBlockAction::addedToGraph(KoDbEvalGraph* graph)
{
    refreshAlertState();
    KoDbBlockElement::addedToGraph(graph);
}

void KoDbBlockAction::adjacentEdgeAdded(std::uint32_t, std::uint32_t, bool)
{
    refreshAlertState();
}

void KoDbBlockAction::adjacentNodeRemoved(std::uint32_t removed)
{
    {
        // The guard has a block of its own, so its upgrade is given back before refreshAlertState
        // makes a second guard. The audit has to come last, since it judges the action after the
        // removed node has left the slots and the set.
        KoDbBlockActionWriteGuard guard(this);
        if (!guard.isWriteEnabled())
            return;
        KoDbImpBlockAction* imp = impOf(this);
        // The loop does not stop at the first match, because several slots can read from one node:
        // when the base point's X and Y slots both refer to node 7, removing node 7 clears both.
        // Edges are not touched here.
        for (ConnectionSlot& slot : imp->slots)
            if (slot.nodeId == removed)
                slot.clear();
        std::erase(imp->elementSelectionSet, removed);
    }
    refreshAlertState();
}

// The bits are added to what the base class's audit leaves, so the base call comes first. An
// action with neither a driving parameter nor a live selected object gains 0x2 and 0x4, together
// 0x6.
void KoDbBlockAction::auditAlertState()
{
    KoDbBlockElement::auditAlertState();
    constexpr std::uint32_t kNoDrivingParameter = 0x2;
    constexpr std::uint32_t kNothingSelected = 0x4;
    KoDbImpBlockAction* imp = impOf(this);
    if (drivingParameterNodeId() == 0)
        imp->alertState |= kNoDrivingParameter;
    const KoDbObjectIdArray& selection = imp->selectionSet;
    // One live object is enough: a selection of three with two erased raises no alert. An empty
    // selection never sets the flag and counts as nothing selected.
    bool anyLive = false;
    for (int i = 0; i < selection.length() && !anyLive; ++i)
        anyLive = selection[i].isValid() && !selection[i].isErased();
    if (!anyLive)
        imp->alertState |= kNothingSelected;
}

// Takes the display location over from the entity that stands for the action. The entity must
// already be open for read and must be an action entity; both are checked before the base class's
// sync, so an unsuitable entity changes nothing.
Tarn::ErrorStatus KoDbBlockAction::sync(const KoDbBlockElementEntity* entity)
{
    assertWriteEnabled();
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* actionEntity = KoDbBlockActionEntity::cast(entity);
    if (!actionEntity)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockElement::sync(entity);
    if (status != Tarn::eOk)
        return status;
    return setDisplayLocation(actionEntity->displayLocation());
}

Tarn::ErrorStatus KoDbBlockAction::transformDefinitionBy(const KoGeMatrix3d&)
{
    return Tarn::eOk;
}

// Connections

Tarn::ErrorStatus KoDbBlockAction::getConnectionNames(KoArray<KoString>& names) const
{
    // The collector ends the loop at the first name that it cannot add, and its status tells the
    // caller whether the names are complete.
    kodb::dynblocks::WholeAppend add(names);
    for (const ConnectionSlot& slot : impOf(this)->slots)
        if (!add.add(KoString(slot.localName)))
            break;
    return add.status();
}

bool KoDbBlockAction::hasConnectionNamed(const KoString& name) const
{
    return slotNamed(impOf(this), name) != nullptr;
}

Tarn::ErrorStatus KoDbBlockAction::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    const ConnectionSlot* slot = slotNamed(impOf(this), name);
    // An unknown name sets the type to kNone as well as failing, so the caller is not left with
    // the type of an earlier query.
    type = slot ? slot->type : KoDbEvalVariant::kNone;
    return slot ? Tarn::eOk : Tarn::eInvalidInput;
}

// Hands out the value held in the slot, such as the one that readSlotValues stored there. The
// source node is not asked, so the value is as old as the last pull.
Tarn::ErrorStatus KoDbBlockAction::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    const ConnectionSlot* slot = slotNamed(impOf(this), name);
    if (!slot)
        return Tarn::eInvalidInput;
    value = slot->value;
    return Tarn::eOk;
}

// An unset slot is no error: the answer is eOk and the array stays as it was. The node id is
// appended to what the array already holds, and a negative index from append means that memory ran
// out.
Tarn::ErrorStatus KoDbBlockAction::getConnectedObjects(const KoString& name, KoArray<std::uint32_t>& nodeIds) const
{
    const ConnectionSlot* slot = slotNamed(impOf(this), name);
    if (!slot)
        return Tarn::eInvalidInput;
    if (slot->isSet() && nodeIds.append(slot->nodeId) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockAction::getConnectedNames(const KoString& name, std::uint32_t otherNodeId,
                                                     KoArray<KoString>& names) const
{
    const ConnectionSlot* slot = slotNamed(impOf(this), name);
    if (!slot)
        return Tarn::eInvalidInput;
    // A slot has one source at most, so at most one name is added. A slot that reads from node 7,
    // asked about node 9, gives eOk and no name.
    if (slot->isSet() && slot->nodeId == otherNodeId && names.append(slot->connection) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

// Records the source in the slot and adds the edge from the other node to this one, the direction
// in which the value flows. The source must offer a connection of exactly the slot's type, and the
// action must already be a node of a graph.
Tarn::ErrorStatus KoDbBlockAction::connectTo(const KoString& name, std::uint32_t otherNodeId, const KoString& otherName)
{
    assertWriteEnabled();
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    KoDbImpBlockAction* imp = impOf(this);
    ConnectionSlot* slot = slotNamed(imp, name);
    {
        // This graph handle has a block of its own, so it is given up before the same graph is
        // opened for write below. An unknown local name is asked for with type kNone here.
        OpenedGraph graph;
        if (otherName.isEmpty() || graph.open(this, KoDb::kForRead) != Tarn::eOk ||
            !offersConnection(graph.get(), otherNodeId, otherName, slot ? slot->type : KoDbEvalVariant::kNone))
            return Tarn::eInvalidInput;
    }
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    if (!slot)
        return Tarn::eInvalidInput;
    // An occupied slot is not overwritten, because its old edge would stay in the graph without a
    // slot that accounts for it. The caller has to use disconnectFrom first.
    if (slot->isSet())
        return Tarn::eIllegalReplacement;
    slot->nodeId = otherNodeId;
    slot->connection = otherName;
    // An edge that is already there counts as success, since two slots may read from the same
    // node: with base X and base Y both fed by node 7, the second connection finds the edge from 7
    // in place.
    const Tarn::ErrorStatus added = graph->addEdge(otherNodeId, nodeId());
    return added == Tarn::eGraphEdgeAlreadyExists ? Tarn::eOk : added;
}

Tarn::ErrorStatus KoDbBlockAction::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
                                                  const KoString& otherName)
{
    assertWriteEnabled();
    if (nodeId() == 0 || otherNodeId == 0)
        return Tarn::eNullNodeId;
    if (otherName.isEmpty())
        return Tarn::eInvalidInput;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    ConnectionSlot* slot = slotNamed(impOf(this), name);
    // The local name, the node and the connection name must all match what the slot holds. A call
    // that names another source is refused before anything has changed.
    if (!slot || slot->nodeId != otherNodeId || slot->connection.compare(otherName) != 0)
        return Tarn::eInvalidInput;
    // The slot is cleared while the action is still writable. An action in the database then gives
    // up its write access while the edge is removed and takes it again afterwards, so the caller
    // gets it back as it handed it over; one outside the database has no such state to change.
    slot->clear();
    const bool resident = !objectId().isNull();
    if (resident)
        (void)downgradeOpen();
    const Tarn::ErrorStatus removed = graph->removeEdge(otherNodeId, nodeId());
    if (resident)
        (void)upgradeOpen();
    return removed;
}

// Makes the checks of connectTo without changing anything, so the graph is opened for read only.
// An occupied slot gives false here, where connectTo would answer eIllegalReplacement. Whether
// addEdge would accept the edge is not tested.
bool KoDbBlockAction::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                        const KoString& otherName) const
{
    if (nodeId() == 0 || otherNodeId == 0 || otherName.isEmpty())
        return false;
    const ConnectionSlot* slot = slotNamed(impOf(this), name);
    if (!slot || slot->isSet())
        return false;
    OpenedGraph graph;
    return graph.open(this, KoDb::kForRead) == Tarn::eOk &&
           offersConnection(graph.get(), otherNodeId, otherName, slot->type);
}

// Selections

namespace {

// Whether an element of the selection gets an edge from the action: another action, a base point, or a
// parameter that chains its actions.
bool chainsToAction(const KoDbObject* node)
{
    if (KoDbBlockAction::cast(node) || KoDbBlockBasepointParameter::cast(node))
        return true;
    const KoDbBlockParameter* parameter = KoDbBlockParameter::cast(node);
    return parameter && parameter->chainActions();
}

} // namespace

// Replaces the selected ids, then works out from the graph which of them are parameters or actions
// and keeps the node ids of those in the element set. An action with node id 0 has no graph to
// ask, so its ids are stored and the element set is left empty.
Tarn::ErrorStatus KoDbBlockAction::setSelectionSet(const KoDbObjectIdArray& selection)
{
    assertWriteEnabled();
    KoDbImpBlockAction* imp = impOf(this);
    // An array copied without the memory for it comes out empty: both copies are made, and checked, before the
    // sets change, and the sets are then moved, which cannot fail.
    KoDbObjectIdArray chosen = selection;
    KoDbObjectIdArray previousSelection = imp->selectionSet;
    if (chosen.length() != selection.length() || previousSelection.length() != imp->selectionSet.length())
        return Tarn::eOutOfMemory;
    const std::vector<std::uint32_t> previousElements = imp->elementSelectionSet;
    imp->selectionSet = std::move(chosen);
    imp->elementSelectionSet.clear();
    if (nodeId() == 0)
        return Tarn::eOk;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForWrite) != Tarn::eOk)
        return Tarn::eOk;
    // The edges from this action to the elements it selected before go; those of the new selection come.
    // Without the edges from this action, or every node, the edges to change cannot be told, so the sets stay as
    // they were.
    std::vector<KoDbEvalEdgeInfo> outgoing;
    KoArray<std::uint32_t> nodeIds;
    Tarn::ErrorStatus listed = edgesOf(graph.get(), nodeId(), false, outgoing);
    if (listed == Tarn::eOk)
        listed = graph->getAllNodes(nodeIds);
    if (listed != Tarn::eOk) {
        imp->selectionSet = std::move(previousSelection);
        imp->elementSelectionSet = previousElements;
        return listed;
    }
    // The targets of the edges that leave this action now. They tell which previously selected
    // elements were chained, both for removing those edges and for bringing them back after a
    // cycle.
    std::vector<std::uint32_t> chained;
    for (const KoDbEvalEdgeInfo& edge : outgoing)
        chained.push_back(edge.to());
    // The new elements are gathered in full, each with its chaining flag, before the first edge
    // changes. The set can then be rebuilt, or undone, without opening the nodes again.
    std::vector<std::pair<std::uint32_t, bool>> elements;
    for (int i = 0; i < nodeIds.length(); ++i) {
        // The action never becomes an element of its own selection, even when its id is among the
        // chosen ones; an edge from a node to itself would be a cycle.
        if (nodeIds[i] == nodeId())
            continue;
        OpenedNode node;
        if (node.open(graph.get(), nodeIds[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbObjectId id = node.get()->objectId();
        bool selected = false;
        // A node without an object id matches nothing, so a null id in the selection cannot pick
        // it up by chance.
        for (int j = 0; j < selection.length() && !selected; ++j)
            selected = !id.isNull() && selection[j] == id;
        // Other kinds of node stay in the selection by their object id but get no entry in the
        // element set, so they are neither chained nor transformed through the graph.
        if (!selected || !(KoDbBlockParameter::cast(node.get()) || KoDbBlockAction::cast(node.get())))
            continue;
        elements.emplace_back(nodeIds[i], chainsToAction(node.get()));
    }
    // Only elements that had an edge lose one: with previous elements 4 and 6 and an edge to 6
    // alone, just that edge goes. Edges from the action to nodes outside its previous selection
    // stay.
    for (const std::uint32_t target : previousElements)
        if (std::find(chained.begin(), chained.end(), target) != chained.end())
            (void)graph->removeEdge(nodeId(), target);
    for (const auto& [element, chains] : elements) {
        // The element is recorded whether it chains or not. Only chaining decides about the edge,
        // and an element without one is still transformed by transformSelectionSet.
        imp->elementSelectionSet.push_back(element);
        if (!chains)
            continue;
        const Tarn::ErrorStatus added = graph->addEdge(nodeId(), element);
        // addEdge can report the cycle itself, but an edge that it accepts is tested as well. The
        // test starts at the element because a cycle through the new edge must pass through it: if
        // element 5 already leads to action 3, the edge from 3 to 5 closes the ring.
        if (added == Tarn::eGraphCyclesFound || closesCycle(graph.get(), element)) {
            // The previous sets and their edges come back; the edge just made, or counted up, goes first.
            if (added == Tarn::eOk || added == Tarn::eGraphEdgeAlreadyExists)
                (void)graph->removeEdge(nodeId(), element);
            // Only the edges made before the failure are taken back, so the walk stops at the
            // failing element. With elements 4, 6 and 9, all chaining, and a cycle at 6, the edge
            // to 6 is gone already, the one to 4 goes here, and 9 never got one.
            for (const auto& [undo, undoChains] : elements) {
                if (undo == element)
                    break;
                if (undoChains)
                    (void)graph->removeEdge(nodeId(), undo);
            }
            for (const std::uint32_t target : previousElements)
                if (std::find(chained.begin(), chained.end(), target) != chained.end())
                    (void)graph->addEdge(nodeId(), target);
            imp->selectionSet = std::move(previousSelection);
            imp->elementSelectionSet = previousElements;
            return Tarn::eGraphCyclesFound;
        }
    }
    return Tarn::eOk;
}

// Transforming the copies of the selection in a reference's representation

namespace kodb::dynblocks {

// The entry comes back as an untyped pointer, so the caller has to know what its key stands for
// and cast accordingly. A missing context and a missing entry have different statuses, eNullPtr
// and eInvalidKey; with a null context the value is not written at all.
Tarn::ErrorStatus contextValue(const KoDbEvalContext* context, const char16_t* key, void*& value)
{
    if (!context)
        return Tarn::eNullPtr;
    value = nullptr;
    if (!key)
        return Tarn::eInvalidKey;
    return kodb::evaluation::findContextEntry(*context, key, value) ? Tarn::eOk : Tarn::eInvalidKey;
}

// An attribute made from a definition that is not constant stays where its user put it unless its position is
// locked in the block.
bool keepsItsPlace(const KoDbEntity* entity)
{
    if (const auto* attribute = KoDbAttribute::cast(entity))
        return !attribute->isConstant() && !attribute->lockPositionInBlock();
    if (const auto* definition = KoDbAttributeDefinition::cast(entity))
        return !definition->isConstant() && !definition->lockPositionInBlock();
    return false;
}

} // namespace kodb::dynblocks

namespace {

// Transforms the attribute's data at each scale of the reference's scales, then its extended data.
void transformAtEveryScale(const KoDbBlockReference* reference, KoDbAttribute* attribute, const KoGeMatrix3d& world)
{
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
    const KoDbObjectContextPE* own = KoDbObjectContextPE::getObjectContextPE(attribute);
    // The scales come from the reference, while the data transformed for each of them belongs to
    // the attribute. If the reference offers no scales, or the attribute has no context extension,
    // the loop does not run and only the extended data is transformed.
    const KoDbContextDataSubManager* scales =
        pe ? pe->getContextDataSubManager(reference, u"KODB_ANNOTATIONSCALES", false, false) : nullptr;
    auto* text = static_cast<KoDbImpText*>(attribute->imp());
    // Tells transformData whether this is the first scale with data. A scale for which the
    // attribute holds none is skipped before the flag changes, so it does not use up the first
    // turn.
    bool first = true;
    for (int i = 0; scales && own && i < scales->numContexts(false); ++i) {
        const KoDbObjectContextData* data = scales->getContextData(i, false);
        // The context that the data hands out is owned here and freed at the end of each round,
        // also when the round is skipped.
        const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
        auto* scaleData = context ? KoDbTextObjectContextData::cast(own->getContextData(attribute, *context)) : nullptr;
        if (!scaleData)
            continue;
        (void)text->transformData(world, scaleData, first);
        first = false;
    }
    (void)attribute->xDataTransformBy(world);
}

} // namespace

// Applies the matrix in two passes: first to the representation's copies of the selected entities,
// then to the selected parameters and actions through the graph. The context must supply the
// reference and the representation as soon as one id is not a block element; with block elements
// alone it is not consulted and may be null.
Tarn::ErrorStatus KoDbBlockAction::transformSelectionSet(const KoGeMatrix3d& transform, const KoDbObjectIdArray& ids,
                                                         const KoDbEvalContext* context)
{
    std::vector<KoDbObjectId> entities;
    for (int i = 0; i < ids.length(); ++i) {
        // Block elements of the selection are transformed through the graph, below.
        KoDbBlockElement* element = nullptr;
        // Opening the id as a block element serves as the type test, and the element is closed at
        // once. Ids that are null or do not open this way are kept as entities and sorted out in
        // the next loop.
        if (!ids[i].isNull() && kodbOpenKoDbObject(element, ids[i], KoDb::kForRead) == Tarn::eOk) {
            (void)element->close();
            continue;
        }
        entities.push_back(ids[i]);
    }
    for (const KoDbObjectId& id : entities) {
        void* referenceValue = nullptr;
        Tarn::ErrorStatus status = contextValue(context, u"TARN_ENHANCEDBLOCK_REFERENCE", referenceValue);
        if (status != Tarn::eOk)
            return status;
        auto* reference = KoDbBlockReference::cast(static_cast<KoRxObject*>(referenceValue));
        if (!reference)
            return Tarn::eNullPtr;
        void* representationValue = nullptr;
        status = contextValue(context, u"TARN_ENHANCEDBLOCK", representationValue);
        if (status != Tarn::eOk)
            return status;
        auto* representation = KoDbBlockRepresentationContext::cast(static_cast<KoRxObject*>(representationValue));
        if (id.isNull() || !representation)
            continue;
        KoArray<KoDbEntity*> copies;
        // A copy that cannot be opened is passed over; one that finds no memory fails the evaluation, which would
        // otherwise answer eOk with part of the selection left where it was.
        const Tarn::ErrorStatus opened = representation->getEntitiesForObject(id, KoDb::kForWrite, false, copies);
        if (opened == Tarn::eOutOfMemory)
            return opened;
        if (opened != Tarn::eOk)
            continue;
        const KoGeMatrix3d block = reference->blockTransform();
        // Carries the matrix from block space to world space: the reference's placement is undone,
        // the matrix applied, and the placement put back. For a reference turned by 90 degrees, a
        // move by (2, 0) in the block becomes a move by (0, 2) in the world.
        const KoGeMatrix3d world = block * transform * block.inverse();
        const KoDbAnnotativeObjectPE* annotation = KoDbAnnotativeObjectPE::of(reference);
        const bool annotative = annotation && annotation->annotative(reference);
        for (int i = 0; i < copies.length(); ++i) {
            KoDbEntity* copy = copies[i];
            if (!keepsItsPlace(copy)) {
                // An attribute of the reference stands in world coordinates, the block's entities in their own; an
                // attribute of an annotative reference moves at every scale that the reference shows.
                auto* attribute = KoDbAttribute::cast(copy);
                if (!attribute)
                    (void)copy->transformBy(transform);
                else if (!annotative)
                    (void)copy->transformBy(world);
                else
                    transformAtEveryScale(reference, attribute, world);
            }
            // The copies were handed over open for write, including those that keep their place,
            // so the closing stands outside the test.
            closeResident(copy);
        }
    }
    KoDbImpBlockAction* imp = impOf(this);
    if (imp->elementSelectionSet.empty())
        return Tarn::eOk;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // The loop walks a copy, because it may erase from the member set on the way.
    const std::vector<std::uint32_t> nodes = imp->elementSelectionSet;
    for (const std::uint32_t nodeId : nodes) {
        OpenedNode node;
        const Tarn::ErrorStatus status = node.open(graph.get(), nodeId, KoDb::kForWrite);
        // The graph no longer knows this node, so its id leaves the set and the evaluation goes
        // on. Any other failure to open a node ends the call with that status, and what was
        // transformed before stays so.
        if (status == Tarn::eKeyNotFound) {
            std::erase(imp->elementSelectionSet, nodeId);
            continue;
        }
        if (status != Tarn::eOk)
            return status;
        if (!transformsElementWhole(nodeId))
            continue;
        // The two kinds tested are those that setSelectionSet admits to the element set. The node
        // was opened for write because transformBy may change it, as it does for an action with a
        // base point.
        if (auto* parameter = node.as<KoDbBlockParameter>())
            (void)parameter->transformBy(transform);
        else if (auto* action = node.as<KoDbBlockAction>())
            (void)action->transformBy(transform);
    }
    return Tarn::eOk;
}

// Filing

namespace kodb::dynblocks {

bool instanceVersionAfter(const KoDbBlockElement* element, std::uint32_t after)
{
    // The pair that the element's own fields recorded, read just before: the instance data keeps a pair apart.
    const KoDbImpBlockElement* imp = impOf(element);
    const std::uint32_t version = imp->version;
    const std::uint32_t maintenance = imp->maintenanceVersion;
    // An element without a recorded pair counts as not later, so selectionsAreSoft then answers
    // false and its selection is read as hard pointers.
    if (version == KoDbImpBlockElement::kUnknownVersion || maintenance == KoDbImpBlockElement::kUnknownMaintenance)
        return false;
    // The maintenance number counts only within kZsf2007. With after at 64, that version answers
    // false at maintenance 64 and true at 65; a later version answers true whatever its
    // maintenance, and an earlier one false.
    return (version == KoDb::kZsf2007 && maintenance > after) || version > KoDb::kZsf2007;
}

} // namespace kodb::dynblocks

namespace {

// The selected ids have two codes, of which a reader accepts one according to the recorded
// release: 330 where they are soft pointers, 340 where they are hard ones. Writing uses 330.
enum ActionGroup : std::int16_t {
    kGroupElementCount = 70,
    kGroupElementNode = 91,
    kGroupSelectionCount = 71,
    kGroupSelection = 330,
    kGroupSelectionOld = 340,
    kGroupDisplayLocation = 1010,
};

// One bit for each group that must be present, gathered while reading and checked at the end by
// checkRequired. The bit of a run is set once its count has been handled, so a count of 0, which
// no item follows, still satisfies the check.
constexpr std::uint32_t kMetElementCount = 1;
constexpr std::uint32_t kMetElementNodes = 2;
constexpr std::uint32_t kMetSelectionCount = 4;
constexpr std::uint32_t kMetSelection = 8;
constexpr std::uint32_t kMetDisplayLocation = 16;

// Selections were hard pointers until this maintenance release of version 25.
constexpr std::uint32_t kSoftSelectionsAfter = 64;

bool selectionsAreSoft(const KoDbBlockElement* element)
{
    return instanceVersionAfter(element, kSoftSelectionsAfter);
}

// Exactly count groups of the code must follow; eBadZtxSequence otherwise, the stray group given back.
template <class Take>
Tarn::ErrorStatus readRun(KoDbZtxFiler* filer, std::int16_t code, std::int32_t count, Take take)
{
    resbuf item{};
    // A count of zero or less reads nothing and gives eOk. Items taken before a mismatch have
    // already been passed on, so on failure the target may hold part of the run.
    for (std::int32_t i = 0; i < count; ++i) {
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != code) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        take(item);
    }
    return Tarn::eOk;
}

} // namespace

// The order is display location, selected ids with their count, then element nodes with their
// count. zsfInFields depends on exactly this order, so the two must change together. The ids go
// out as soft pointers.
Tarn::ErrorStatus KoDbBlockAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockAction* imp = impOf(this);
    (void)filer->writePoint3d(imp->displayLocation);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->selectionSet.length()));
    for (int i = 0; i < imp->selectionSet.length(); ++i)
        (void)filer->writeSoftPointerId(imp->selectionSet[i]);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->elementSelectionSet.size()));
    for (const std::uint32_t node : imp->elementSelectionSet)
        (void)filer->writeUInt32(node);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockElement::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpBlockAction* imp = impOf(this);
    (void)filer->readPoint3d(&imp->displayLocation);
    // This must follow the base class's read, which is what fills in the release that the answer
    // depends on.
    const bool soft = selectionsAreSoft(this);
    std::uint32_t count = 0;
    // Emptied first, so reading into an action that already has a selection replaces it instead of
    // adding to it.
    imp->selectionSet.setLogicalLength(0);
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The count comes from the file, so the filer's status is tested in each round too. A count
    // larger than the data ends at the first read that fails, not after the full number of rounds.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbObjectId id;
        if (soft) {
            KoDbSoftPointerId read;
            (void)filer->readSoftPointerId(&read);
            id = read;
        } else {
            KoDbHardPointerId read;
            (void)filer->readHardPointerId(&read);
            id = read;
        }
        // Null ids are dropped, so the set can be shorter than the count: three filed ids with one
        // null among them give two entries.
        if (!id.isNull())
            imp->selectionSet.append(id);
    }
    imp->elementSelectionSet.clear();
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        std::uint32_t node = 0;
        if (filer->readUInt32(&node) == Tarn::eOk)
            imp->elementSelectionSet.push_back(node);
    }
    return filer->filerStatus();
}

// Each count is written directly before its run, because the reader takes the run as soon as it
// meets the count. The element nodes come before the selected ids here, the reverse of
// zsfOutFields.
Tarn::ErrorStatus KoDbBlockAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockAction* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockAction");
    (void)filer->writeInt16(kGroupElementCount, static_cast<std::int16_t>(imp->elementSelectionSet.size()));
    for (const std::uint32_t node : imp->elementSelectionSet)
        (void)filer->writeUInt32(kGroupElementNode, node);
    (void)filer->writeInt16(kGroupSelectionCount, static_cast<std::int16_t>(imp->selectionSet.length()));
    for (int i = 0; i < imp->selectionSet.length(); ++i)
        (void)filer->writeObjectId(kGroupSelection, imp->selectionSet[i]);
    (void)filer->writePoint3d(kGroupDisplayLocation, imp->displayLocation);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockElement::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // If the data does not continue with this class's marker, the fields keep their values and
    // only the filer's status is returned.
    if (!filer->atSubclassData(u"KoDbBlockAction"))
        return filer->filerStatus();
    KoDbImpBlockAction* imp = impOf(this);
    const std::int16_t selectionCode = selectionsAreSoft(this) ? kGroupSelection : kGroupSelectionOld;
    std::uint32_t met = 0;
    resbuf item{};
    // The three kinds of group may come in any order, since each count takes its own run along.
    // The first unknown group is put back and ends the loop, so that a derived class can go on
    // from there.
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        Tarn::ErrorStatus run = Tarn::eOk;
        if (item.restype == kGroupElementCount) {
            // Cleared at the count group, so if that group occurs twice the later run replaces the
            // earlier one.
            imp->elementSelectionSet.clear();
            met |= kMetElementCount;
            run = readRun(filer, kGroupElementNode, item.resval.rint, [&](const resbuf& node) {
                imp->elementSelectionSet.push_back(static_cast<std::uint32_t>(node.resval.rlong));
            });
            met |= kMetElementNodes;
        } else if (item.restype == kGroupSelectionCount) {
            imp->selectionSet.setLogicalLength(0);
            met |= kMetSelectionCount;
            run = readRun(filer, selectionCode, item.resval.rint, [&](const resbuf& id) {
                // The filer hands out the ids it made from the handles of the file.
                const KoDbObjectId read(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(id.resval.rlname[0])));
                if (!read.isNull())
                    imp->selectionSet.append(read);
            });
            met |= kMetSelection;
        } else if (item.restype == kGroupDisplayLocation) {
            imp->displayLocation.set(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
            met |= kMetDisplayLocation;
        } else {
            (void)filer->pushBackItem();
            break;
        }
        if (run != Tarn::eOk)
            return run;
    }
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    return checkRequired(filer, met,
                         {
                             {kGroupElementCount, kMetElementCount, true},
                             {kGroupElementNode, kMetElementNodes, true},
                             {kGroupSelectionCount, kMetSelectionCount, true},
                             {selectionCode, kMetSelection, true},
                             {kGroupDisplayLocation, kMetDisplayLocation, true},
                         });
}

// Actions with a base point

KoDbBlockActionWithBasePt::KoDbBlockActionWithBasePt(KoDbImpObject* imp) : KoDbBlockAction(imp) {}

KoDbBlockActionWithBasePt::~KoDbBlockActionWithBasePt() = default;

KoGePoint3d KoDbBlockActionWithBasePt::basePoint() const
{
    assertReadEnabled();
    return impOf(this)->basePoint;
}

// A dependent base point belongs to evaluate, which takes it from the slots, so setting it is
// refused. transformBy and moveStretchPointsAt write the field directly and are not bound by this
// rule.
Tarn::ErrorStatus KoDbBlockActionWithBasePt::setBasePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    if (imp->dependent)
        return Tarn::eInvalidInput;
    imp->basePoint = point;
    return Tarn::eOk;
}

bool KoDbBlockActionWithBasePt::dependent() const
{
    assertReadEnabled();
    return impOf(this)->dependent;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::setDependent(bool dependent)
{
    assertWriteEnabled();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    const KoGePoint3d kept = imp->basePoint;
    // The flag must change before setBasePoint is called, since that call refuses while the flag
    // is set. The point keeps its coordinates in both directions.
    imp->dependent = dependent;
    return dependent ? Tarn::eOk : setBasePoint(kept);
}

KoGeVector3d KoDbBlockActionWithBasePt::basePointOffset() const
{
    assertReadEnabled();
    return impOf(this)->basePointOffset;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::setBasePointOffset(const KoGeVector3d& offset)
{
    assertWriteEnabled();
    impOf(this)->basePointOffset = offset;
    return Tarn::eOk;
}

// The base point is the action's one stretch point and so has index 0, the only index that
// moveStretchPointsAt accepts.
Tarn::ErrorStatus KoDbBlockActionWithBasePt::getStretchPoints(KoGePoint3dArray& points) const
{
    kodb::WholeAppend handed(points);
    handed.add(basePoint());
    return handed.status();
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                                 const KoGeVector3d& offset)
{
    assertWriteEnabled();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    for (int i = 0; i < indices.length(); ++i) {
        if (indices[i] != 0)
            return Tarn::eInvalidInput;
        imp->basePoint += offset;
    }
    return Tarn::eOk;
}

// Moves the point even when it is dependent. The next evaluation that reads both slots then sets X
// and Y again, while Z keeps the result of this transform.
Tarn::ErrorStatus KoDbBlockActionWithBasePt::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    impOf(this)->basePoint.transformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    // The result goes through setBasePoint, so unlike transformBy this fails with eInvalidInput
    // for a dependent point and leaves it in place.
    KoGePoint3d point = basePoint();
    point.transformBy(transform);
    return setBasePoint(point);
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::sync(const KoDbBlockElementEntity* entity)
{
    Tarn::ErrorStatus status = KoDbBlockAction::sync(entity);
    const auto* withBase = KoDbBlockActionEntityWithBasePt::cast(entity);
    if (status != Tarn::eOk || !withBase)
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    // The flag is set first because it decides about the point. From a dependent entity only the
    // flag and the offset are taken, and the point stays as it was; an independent entity hands
    // over its point too.
    status = setDependent(withBase->dependent());
    if (status == Tarn::eOk)
        status = setBasePointOffset(withBase->basePointOffset());
    if (status == Tarn::eOk && !dependent())
        status = setBasePoint(withBase->basePoint());
    return status;
}

// Only a dependent base point is evaluated; an independent one gives eOk unchanged. X and Y come
// from their two slots, and both must be set before either is read. Z has no slot and is not
// changed here.
Tarn::ErrorStatus KoDbBlockActionWithBasePt::evaluate(const KoDbEvalContext*)
{
    assertWriteEnabled();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    if (!imp->dependent)
        return Tarn::eOk;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    constexpr std::size_t kX = KoDbImpBlockActionWithBasePt::kSlotBaseX;
    constexpr std::size_t kY = KoDbImpBlockActionWithBasePt::kSlotBaseY;
    if (!imp->slots[kX].isSet() || !imp->slots[kY].isSet())
        return Tarn::eOk;
    KoDbEvalVariant values[2];
    const Tarn::ErrorStatus status = readSlotValues(this, {kX, kY}, values);
    // The values are looked at before the status is returned, so an X that was read is taken even
    // if reading Y fails: with X at 5, the point moves to 5 in X and the caller still gets the
    // error. A value that is not a real leaves its coordinate alone.
    if (values[0].type() == KoDbEvalVariant::kReal)
        imp->basePoint.x = values[0].real();
    if (values[1].type() == KoDbEvalVariant::kReal)
        imp->basePoint.y = values[1].real();
    return status;
}

bool KoDbBlockActionWithBasePt::hasInstanceData() const
{
    return true;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::saveInstanceData(chain);
    // The point follows the base class's data as group 10, and loadInstanceData takes the two in
    // the same order. If the base class fails, nothing is appended.
    return status == Tarn::eOk ? appendPoint(chain, 10, impOf(this)->basePoint) : status;
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlockAction::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    // Read into a local first, so a chain without a usable point leaves the base point as it was.
    KoGePoint3d point;
    const Tarn::ErrorStatus taken = takePoint(chain, 10, point);
    if (taken == Tarn::eOk)
        impOf(this)->basePoint = point;
    return taken;
}

namespace {

// The dependent flag has two codes: 280 is the one written, and 290 is accepted as well when
// reading.
enum BasePointGroup : std::int16_t {
    kGroupBaseXNode = 92,
    kGroupBaseYNode = 93,
    kGroupBaseXConnection = 301,
    kGroupBaseYConnection = 302,
    kGroupBasePoint = 1011,
    kGroupDependent = 280,
    kGroupDependentOld = 290,
    kGroupBaseOffset = 1012,
};

// Version 25 files of maintenance releases 55 to 61 hold neither the dependent flag nor the offset.
template <class Filer>
bool holdsDependence(Filer* filer)
{
    std::int32_t version = 0;
    std::int32_t maintenance = 0;
    filerRelease(filer, version, maintenance);
    // Within version 25, maintenance 54 and 62 answer true, while 55 and 61 answer false. Both the
    // binary and the text reader rely on this, so they agree on which files hold the two fields.
    return isBefore55(version, maintenance) || isFrom(version, maintenance, 62);
}

} // namespace

Tarn::ErrorStatus KoDbBlockActionWithBasePt::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    // The fields below contain no object ids: the slots refer to their sources by node number and
    // name. For a filer that carries no plain fields, the base class's part is therefore all there
    // is to write.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockActionWithBasePt* imp = impOf(this);
    (void)filer->writePoint3d(imp->basePoint);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseX]);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseY]);
    (void)filer->writeBool(imp->dependent);
    (void)filer->writeVector3d(imp->basePointOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::zsfInFields(KoDbZsfFiler* filer)
{
    // A filer that translates ids has nothing to deliver for this class, whose own fields hold no
    // object ids, so the read ends after the base class.
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    (void)filer->readPoint3d(&imp->basePoint);
    (void)readSlot(filer, imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseX]);
    (void)readSlot(filer, imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseY]);
    // Values for files that hold neither field: the point counts as dependent and the offset is
    // zero. They are set before the release is tested, so an action that is read again does not
    // keep its old ones.
    imp->dependent = true;
    imp->basePointOffset = KoGeVector3d();
    if (holdsDependence(filer)) {
        (void)filer->readBool(&imp->dependent);
        (void)filer->readVector3d(&imp->basePointOffset);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockActionWithBasePt* imp = impOf(this);
    const ConnectionSlot& x = imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseX];
    const ConnectionSlot& y = imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseY];
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockActionWithBasePt");
    (void)filer->writeUInt32(kGroupBaseXNode, x.nodeId);
    (void)filer->writeUInt32(kGroupBaseYNode, y.nodeId);
    (void)filer->writeString(kGroupBaseXConnection, x.connection);
    (void)filer->writeString(kGroupBaseYConnection, y.connection);
    (void)filer->writePoint3d(kGroupBasePoint, imp->basePoint);
    (void)filer->writeBool(kGroupDependent, imp->dependent);
    (void)filer->writeVector3d(kGroupBaseOffset, imp->basePointOffset);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockActionWithBasePt::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockActionWithBasePt"))
        return filer->filerStatus();
    KoDbImpBlockActionWithBasePt* imp = impOf(this);
    ConnectionSlot& x = imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseX];
    ConnectionSlot& y = imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseY];
    // A group without a string gives an empty name, so no null pointer reaches KoString.
    const auto text = [](const resbuf& item) { return KoString(item.resval.rstring ? item.resval.rstring : u""); };
    const auto point = [](const resbuf& item) {
        return KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
    };
    const auto dependent = [&](const resbuf& item) { imp->dependent = item.resval.rint != 0; };
    std::uint32_t met = 0;
    // Each group sets its own bit in met, and the two codes of the dependent flag share bit 32, so
    // either of them meets the requirement. A file with all fields gives 127; one without flag and
    // offset gives 31.
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupBasePoint, 1, [&](const resbuf& item) { imp->basePoint = point(item); }},
            {kGroupBaseXNode, 2, [&](const resbuf& item) { x.nodeId = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupBaseYNode, 4, [&](const resbuf& item) { y.nodeId = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupBaseXConnection, 8, [&](const resbuf& item) { x.connection = text(item); }},
            {kGroupBaseYConnection, 16, [&](const resbuf& item) { y.connection = text(item); }},
            {kGroupDependent, 32, dependent},
            {kGroupDependentOld, 32, dependent},
            {kGroupBaseOffset, 64, [&](const resbuf& item) { imp->basePointOffset = point(item).asVector(); }},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    // The flag and the offset are demanded only from releases that hold them. A result of 31
    // passes for version 25 at maintenance 58, but at 62 the bits 32 and 64 must be there too.
    const bool holds = holdsDependence(filer);
    return checkRequired(filer, met,
                         {
                             {kGroupBasePoint, 1, true},
                             {kGroupBaseXNode, 2, true},
                             {kGroupBaseYNode, 4, true},
                             {kGroupBaseXConnection, 8, true},
                             {kGroupBaseYConnection, 16, true},
                             {kGroupDependent, 32, holds},
                             {kGroupBaseOffset, 64, holds},
                         });
}
