// Flip parameters: a mirror line and whether a reference is mirrored about it.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/grips/grip_imp.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"

#include <memory>

using namespace kodb::dynblocks;

// Keeps the flip state twice: updatedFlipState takes the pending value from the grip, a property
// edit or loaded instance data, and flipState is the current value that the property reports.
// evaluate pulls the pending value from the connected node, and graphEvalEnd then makes it
// current. addGrip accepts only the base component; it wires grip and parameter to each other and
// records the grip in gripIds and in the pair connectedNode and connectedName. Changes to the
// definition points turn that grip along the mirror line. Both filing formats carry the labels and
// the connection, while the state travels as instance data.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipParameter, KoDbBlock2PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKFLIPPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

// The cast is unchecked. It relies on the constructor, which hands a KoDbImpBlockFlipParameter to
// the base class.
KoDbImpBlockFlipParameter* flipOf(const KoDbBlockFlipParameter* parameter)
{
    return static_cast<KoDbImpBlockFlipParameter*>(parameter->imp());
}

// This one name serves as the parameter's input, as the grip connection that feeds it and as the
// connection name of the property, so these uses must change together.
constexpr const char16_t* kFed = u"UpdatedFlip";

// Callers cast 16-bit values to FlipState before they store them, so the enum type alone proves
// nothing about the number. This test keeps other values out of both state fields when they come
// in through the setters.
bool isState(std::int32_t state)
{
    return state == KoDbBlockFlipParameter::kNotFlipped || state == KoDbBlockFlipParameter::kFlipped;
}

} // namespace

KoDbBlockFlipParameter::KoDbBlockFlipParameter() : KoDbBlock2PtParameter(new KoDbImpBlockFlipParameter(this))
{
    (void)setFlipLabel(kodb::messageText(kodb::msg::flipLabel));
    // The state labels are assigned directly, whereas the flip label above goes through its setter
    // and thus through checkNewLabel.
    flipOf(this)->baseStateLabel = kodb::messageText(kodb::msg::notFlippedLabel);
    flipOf(this)->flippedStateLabel = kodb::messageText(kodb::msg::flippedLabel);
}

KoDbBlockFlipParameter::KoDbBlockFlipParameter(const KoString& name, const KoGePoint3d& basePoint,
                                               const KoGePoint3d& endPoint)
    : KoDbBlockFlipParameter()
{
    // The delegated constructor has already created the imp and set the default labels, so the
    // name and the two points have a place to go.
    placeTwoPoints(this, name, basePoint, endPoint);
}

KoDbBlockFlipParameter::~KoDbBlockFlipParameter() = default;

KoString KoDbBlockFlipParameter::flipLabel() const
{
    assertReadEnabled();
    return flipOf(this)->flipLabel;
}

// The flip label is also the property name that getPropertyValue and setPropertyValue match, so a
// new one must pass checkNewLabel. A refused label leaves the old one in place.
Tarn::ErrorStatus KoDbBlockFlipParameter::setFlipLabel(const KoString& label)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(flipOf(this)->flipLabel, label);
    if (checked == Tarn::eOk)
        flipOf(this)->flipLabel = label;
    return checked;
}

KoString KoDbBlockFlipParameter::flipLabelDescription() const
{
    assertReadEnabled();
    return flipOf(this)->flipLabelDescription;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setFlipLabelDescription(const KoString& description)
{
    assertWriteEnabled();
    flipOf(this)->flipLabelDescription = description;
    return Tarn::eOk;
}

KoString KoDbBlockFlipParameter::baseStateLabel() const
{
    assertReadEnabled();
    return flipOf(this)->baseStateLabel;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setBaseStateLabel(const KoString& label)
{
    assertWriteEnabled();
    flipOf(this)->baseStateLabel = label;
    return Tarn::eOk;
}

KoString KoDbBlockFlipParameter::flippedStateLabel() const
{
    assertReadEnabled();
    return flipOf(this)->flippedStateLabel;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setFlippedStateLabel(const KoString& label)
{
    assertWriteEnabled();
    flipOf(this)->flippedStateLabel = label;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockFlipParameter::definitionLabelPoint() const
{
    assertReadEnabled();
    return flipOf(this)->definitionLabelPoint;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setDefinitionLabelPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    flipOf(this)->definitionLabelPoint = point;
    return Tarn::eOk;
}

KoDbBlockFlipParameter::FlipState KoDbBlockFlipParameter::flipState() const
{
    assertReadEnabled();
    return static_cast<FlipState>(flipOf(this)->flipState);
}

// Changes the current state alone. The next graphEvalEnd overwrites it with updatedFlipState, so a
// change that has to outlast an evaluation must go through setUpdatedFlipState.
Tarn::ErrorStatus KoDbBlockFlipParameter::setFlipState(FlipState state)
{
    assertWriteEnabled();
    if (!isState(state))
        return Tarn::eInvalidInput;
    flipOf(this)->flipState = static_cast<std::uint32_t>(state);
    return Tarn::eOk;
}

KoDbBlockFlipParameter::FlipState KoDbBlockFlipParameter::updatedFlipState() const
{
    assertReadEnabled();
    return static_cast<FlipState>(flipOf(this)->updatedFlipState);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setUpdatedFlipState(FlipState state)
{
    assertWriteEnabled();
    if (!isState(state))
        return Tarn::eInvalidInput;
    flipOf(this)->updatedFlipState = static_cast<std::uint32_t>(state);
    return Tarn::eOk;
}

// Connections

Tarn::ErrorStatus KoDbBlockFlipParameter::getConnectionNames(KoArray<KoString>& names) const
{
    // Names are appended, so whatever the caller's array already holds stays in front of them, and
    // the base class names come last.
    names.append(u"Flip");
    names.append(kFed);
    return KoDbBlock2PtParameter::getConnectionNames(names);
}

bool KoDbBlockFlipParameter::hasConnectionNamed(const KoString& name) const
{
    return sameName(name, u"Flip") || sameName(name, kFed) || KoDbBlock2PtParameter::hasConnectionNamed(name);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::getConnectionType(const KoString& name, KoDbEvalVariant::Type& type) const
{
    if (sameName(name, u"Flip") || sameName(name, kFed)) {
        type = KoDbEvalVariant::kInt16;
        return Tarn::eOk;
    }
    return KoDbBlock2PtParameter::getConnectionType(name, type);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    if (sameName(name, u"Flip") || sameName(name, kFed)) {
        // The two names can give different answers. If the grip feeds 1 into a parameter whose
        // state is 0, "Flip" still yields 0 and "UpdatedFlip" yields 1 until graphEvalEnd copies
        // the pending state over.
        const std::uint32_t state = sameName(name, u"Flip") ? imp->flipState : imp->updatedFlipState;
        value = KoDbEvalVariant(static_cast<std::int16_t>(state));
        return Tarn::eOk;
    }
    return KoDbBlock2PtParameter::getConnectionValue(name, value);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::connectTo(const KoString& name, std::uint32_t otherNodeId,
                                                    const KoString& otherName)
{
    assertWriteEnabled();
    Tarn::ErrorStatus status = checkFeedingNode(this, otherNodeId, otherName, KoDbEvalVariant::kInt16);
    // The grip's class is asked before the graph is opened for write: that check opens it for read.
    if (status == Tarn::eOk)
        status = checkGripClass(this, otherNodeId, KoDbBlockFlipGrip::desc());
    if (status != Tarn::eOk)
        return status;
    OpenedGraph graph;
    status = graph.open(this, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // UpdatedFlip is the only input this class accepts. The comparison comes before anything is
    // stored, so another name leaves the connection record untouched.
    if (name != kFed)
        return Tarn::eInvalidInput;
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    // There is room for one feeding node. Either half of the pair being set counts as connected,
    // and a second feed is refused until the pair has been cleared.
    if (imp->connectedNode != 0 || !imp->connectedName.isEmpty())
        return Tarn::eIllegalReplacement;
    imp->connectedNode = otherNodeId;
    imp->connectedName = otherName;
    status = graph->addEdge(otherNodeId, nodeId());
    // The edge runs from the feeding node to this one, the direction in which evaluate looks for
    // it. An edge that already joins the two nodes serves as well, so that status counts as
    // success.
    return status == Tarn::eGraphEdgeAlreadyExists ? Tarn::eOk : status;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::disconnectFrom(const KoString& name, std::uint32_t otherNodeId,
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
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    // The own input, the node id and the name on the other side must all match the recorded
    // connection. On a mismatch nothing is cleared and the edge stays in the graph.
    if (name != kFed || otherNodeId != imp->connectedNode || otherName != imp->connectedName)
        return Tarn::eInvalidInput;
    imp->connectedNode = 0;
    imp->connectedName.setEmpty();
    return graph->removeEdge(otherNodeId, nodeId());
}

bool KoDbBlockFlipParameter::connectionAllowed(const KoString& name, std::uint32_t otherNodeId,
                                               const KoString& otherName) const
{
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    return checkFeedingNode(this, otherNodeId, otherName, KoDbEvalVariant::kInt16) == Tarn::eOk && name == kFed &&
           imp->connectedNode == 0;
}

// Evaluation

Tarn::ErrorStatus KoDbBlockFlipParameter::evaluate(const KoDbEvalContext* context)
{
    // Pulling a value from the grip at this point would overwrite the pending state that
    // loadInstanceData restores.
    if (loadingInstanceData(context))
        return Tarn::eOk;
    const Tarn::ErrorStatus pulled = pullChainedValues();
    if (pulled != Tarn::eOk)
        return pulled;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    // Without a feeding node there is nothing to pull, and the pending state stays as a property
    // edit or a load left it. A node id without a connection name is an incomplete record and ends
    // in eInvalidInput.
    if (imp->connectedNode == 0)
        return Tarn::eOk;
    if (imp->connectedName.isEmpty())
        return Tarn::eInvalidInput;
    std::vector<KoDbEvalEdgeInfo> incoming;
    if (const Tarn::ErrorStatus listed = edgesOf(graph.get(), nodeId(), true, incoming); listed != Tarn::eOk)
        return listed;
    // A suppressed edge from the feeding node switches the feed off: the evaluation succeeds and
    // the pending state keeps its value. Edges from other nodes do not matter here.
    for (const KoDbEvalEdgeInfo& edge : incoming)
        if (edge.from() == imp->connectedNode && edge.isSuppressed())
            return Tarn::eOk;
    OpenedNode node;
    const Tarn::ErrorStatus status = node.open(graph.get(), imp->connectedNode, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    const auto* source = node.as<KoDbEvalConnectable>();
    if (!source)
        return Tarn::eWrongObjectType;
    KoDbEvalVariant value;
    const Tarn::ErrorStatus read = source->getConnectionValue(imp->connectedName, value);
    // The value passes through the setter and its state check, so a number that is neither of the
    // two states leaves the pending state alone. The result reports only whether the source could
    // be read.
    if (read == Tarn::eOk)
        (void)setUpdatedFlipState(static_cast<FlipState>(value.int16()));
    return read;
}

void KoDbBlockFlipParameter::graphEvalEnd(bool wasActive)
{
    KoDbBlock2PtParameter::graphEvalEnd(wasActive);
    // The pending state becomes current here, whatever wasActive says. With current 0 and pending
    // 1 both are 1 afterwards; with equal values nothing changes.
    flipOf(this)->flipState = flipOf(this)->updatedFlipState;
}

void KoDbBlockFlipParameter::adjacentNodeRemoved(std::uint32_t nodeId)
{
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    // A removed feeding node has to be forgotten, or evaluate would later try to open an id the
    // graph no longer holds. The test for 0 is needed because connectedNode is 0 while nothing is
    // connected, so a null id would match it. The base class is told of the removal in either
    // case.
    if (nodeId != 0 && nodeId == imp->connectedNode && openedForWrite(this)) {
        for (std::uint32_t& id : imp->gripIds)
            if (id == nodeId)
                id = 0;
        imp->connectedNode = 0;
        imp->connectedName.setEmpty();
    }
    KoDbBlock2PtParameter::adjacentNodeRemoved(nodeId);
}

// The grip

Tarn::ErrorStatus KoDbBlockFlipParameter::getAssociatedFlipGrip(KoDbBlockFlipGrip** grip, KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    // On success the grip comes back open in the requested mode and the caller has to close it, as
    // orientGrip does with closeResident.
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(kBase, &opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockFlipGrip::cast(opened);
    // A grip of another class is closed here, because the caller receives a null pointer and would
    // have no way to close it.
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

namespace {

// Gives the grip the vector from the definition base point to the end point, without normalizing
// it: points (0,0,0) and (4,3,0) give (4,3,0). A parameter without a flip grip is left alone, so
// callers need not test for one.
void orientGrip(const KoDbBlockFlipParameter* parameter)
{
    KoDbBlockFlipGrip* grip = nullptr;
    if (parameter->getAssociatedFlipGrip(&grip, KoDb::kForWrite) != Tarn::eOk)
        return;
    (void)grip->setOrientation(parameter->definitionEndPoint() - parameter->definitionBasePoint());
    closeResident(grip);
}

} // namespace

// Builds the base grip in a fixed order: add the node, wire the grip's inputs to this parameter,
// hand the grip over, close it, then wire this parameter to the grip. gripIds and gripNodeId are
// set only after all of these steps have succeeded.
Tarn::ErrorStatus KoDbBlockFlipParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    if (component != kBase)
        return Tarn::eInvalidInput;
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    if (imp->gripIds[kBase] != 0)
        return Tarn::eGraphNodeAlreadyExists;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    auto* grip = new KoDbBlockFlipGrip(kodb::messageText(kodb::msg::pointGripName), imp->definitionBasePoint);
    // owned deletes the grip if the graph cannot be opened or refuses the node. Once addNode has
    // succeeded the graph holds the grip, so ownership is released; a second owner would delete it
    // twice. The raw pointer remains in use below.
    std::unique_ptr<KoDbBlockFlipGrip> owned(grip);
    std::uint32_t id = 0;
    {
        // The inner block ends the graph's opening before the connections are made, since
        // connectTo opens the same graph again for write.
        OpenedGraph graph;
        Tarn::ErrorStatus status = graph.open(this, KoDb::kForWrite);
        if (status == Tarn::eOk)
            status = graph->addNode(grip, id);
        if (status != Tarn::eOk)
            return status;
        (void)owned.release();
    }
    // The open mode is switched only for a parameter that is in a database and open for write. A
    // parameter outside a database has no such mode to lower.
    const bool resident = !objectId().isNull() && isWriteEnabled();
    Tarn::ErrorStatus status = Tarn::eOk;
    // The first name of each pair is the grip's input and the second the parameter's connection
    // that feeds it. The grip thus follows the updated base point in X and Y and the pending flip
    // state.
    for (const auto& [input, own] :
         {std::pair{u"X", u"UpdatedBaseX"}, std::pair{u"Y", u"UpdatedBaseY"}, std::pair{u"Flip", kFed}}) {
        // The parameter is open for read only while the grip connects to it. Write access is
        // raised again before the status is tested, also when the loop is about to break, because
        // connectTo further down asserts it.
        if (resident)
            (void)downgradeOpen();
        status = grip->connectTo(input, nodeId(), own);
        if (resident)
            (void)upgradeOpen();
        if (status != Tarn::eOk)
            break;
    }
    if (status == Tarn::eOk)
        status = handOverGrip(grip);
    closeResident(grip);
    // This closes the circle: the grip reads the pending state from the parameter, and the
    // parameter takes its next pending state from the grip. connectTo also records the grip in
    // connectedNode, which removeGripFromGraph later compares with gripIds.
    if (status == Tarn::eOk)
        status = connectTo(kFed, id, kFed);
    if (status != Tarn::eOk)
        return status;
    imp->gripIds[kBase] = id;
    gripNodeId = id;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    if (component != kBase)
        return Tarn::eInvalidInput;
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    if (imp->gripIds[kBase] == 0)
        return Tarn::eGraphNodeNotFound;
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    // The grip may go only if it is also the node that feeds UpdatedFlip. When gripIds and the
    // recorded connection disagree, neither is touched and the grip counts as not found.
    if (imp->connectedNode != imp->gripIds[kBase] || !sameName(imp->connectedName, kFed))
        return Tarn::eGraphNodeNotFound;
    imp->connectedNode = 0;
    imp->connectedName.setEmpty();
    return removeGripNode(graph, imp->gripIds[kBase]);
}

// Zero is left to the base class, and one means a grip at the base alone: a missing one is added
// and grips on the three other components are removed. Any other count is refused. result keeps
// the first failure, yet the remaining removals are still tried, and the grip is turned only after
// complete success.
Tarn::ErrorStatus KoDbBlockFlipParameter::setNumberOfGrips(std::int32_t count)
{
    assertWriteEnabled();
    if (count == 0)
        return KoDbBlock2PtParameter::setNumberOfGrips(0);
    if (count != 1)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus result = Tarn::eOk;
    if (flipOf(this)->gripIds[kBase] == 0) {
        std::uint32_t id = 0;
        result = addGrip(kBase, id);
    }
    for (const ParameterComponent other : {kEnd, kBaseXEndY, kEndXBaseY})
        if (flipOf(this)->gripIds[static_cast<std::size_t>(other)] != 0) {
            const Tarn::ErrorStatus removed = removeGrip(other);
            if (result == Tarn::eOk)
                result = removed;
        }
    if (result == Tarn::eOk)
        orientGrip(this);
    return result;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setDefinitionBasePoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionBasePoint(point);
    // The mirror line has a new direction once the base point has moved, so the grip is turned
    // after the base class has accepted the point. A refused point leaves the grip as it was.
    if (status == Tarn::eOk)
        orientGrip(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setDefinitionEndPoint(const KoGePoint3d& point)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::setDefinitionEndPoint(point);
    if (status == Tarn::eOk)
        orientGrip(this);
    return status;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::transformBy(transform);
    // A mirroring transform toggles the grip's own flip mark: 0 becomes 1 and anything else
    // becomes 0, so two mirrorings in a row bring a mark of 0 back to 0. Rotations and moves do
    // not mirror and leave it alone.
    if (transform.isMirroring()) {
        KoDbBlockFlipGrip* grip = nullptr;
        if (getAssociatedFlipGrip(&grip, KoDb::kForWrite) == Tarn::eOk) {
            auto* gripImp = static_cast<KoDbImpBlockFlipGrip*>(grip->imp());
            gripImp->instanceFlip = gripImp->instanceFlip == 0 ? 1 : 0;
            closeResident(grip);
        }
    }
    return status;
}

// Properties

void KoDbBlockFlipParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    KoDbBlkParamPropertyDescriptor state;
    state.name = imp->flipLabel;
    state.connectionName = kFed;
    state.type = KoDbEvalVariant::kInt16;
    // The property can be edited only while the parameter drives an action. Its two allowed values
    // are 16-bit integers, the one type that setPropertyValue accepts.
    state.readOnly = !drivesAnAction();
    state.visible = imp->showProperties;
    state.description = imp->flipLabelDescription;
    state.hasAllowedValues = true;
    state.allowedValues.append(KoDbEvalVariant(static_cast<std::int16_t>(kNotFlipped)));
    state.allowedValues.append(KoDbEvalVariant(static_cast<std::int16_t>(kFlipped)));
    state.unitsType = KoDbBlkParamPropertyDescriptor::kNoUnits;
    descriptors.append(state);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    if (name.compareNoCase(flipOf(this)->flipLabel) != 0)
        return Tarn::eInvalidInput;
    // This is the current state, not the pending one. After setPropertyValue the old value is
    // still returned until graphEvalEnd has run.
    value = KoDbEvalVariant(static_cast<std::int16_t>(flipOf(this)->flipState));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                           KoDbEvalVariant& value) const
{
    // A flip state has no length that a transform could scale, so the matrix is ignored here and
    // in the matching setter.
    return getPropertyValue(name, value);
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    // The name is compared without regard to case, but the type must match exactly; a real or a
    // 32-bit integer is refused and not converted. The value goes to the pending state, which also
    // refuses a number outside the two states.
    if (name.compareNoCase(flipOf(this)->flipLabel) != 0 || value.type() != KoDbEvalVariant::kInt16)
        return Tarn::eInvalidInput;
    return setUpdatedFlipState(static_cast<FlipState>(value.int16()));
}

Tarn::ErrorStatus KoDbBlockFlipParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                           const KoDbEvalVariant& value)
{
    return setPropertyValue(name, value);
}

void KoDbBlockFlipParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(flipOf(this)->flipLabel);
}

KoString KoDbBlockFlipParameter::toolTipText() const
{
    return flipOf(this)->flipLabelDescription;
}

// The element protocol

KoRxClass* KoDbBlockFlipParameter::getRxEntity() const
{
    return KoDbBlockFlipParameterEntity::desc();
}

Tarn::ErrorStatus KoDbBlockFlipParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* flip = KoDbBlockFlipParameterEntity::cast(entity);
    if (!flip)
        return Tarn::eInvalidInput;
    // The base class synchronizes first, and each setter runs only while all before it succeeded.
    // A failure, such as a refused flip label, stops the copying, but fields already set keep
    // their new values. Neither flip state is taken from the entity.
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::sync(entity);
    if (status == Tarn::eOk)
        status = setDefinitionLabelPoint(flip->definitionLabelPoint());
    if (status == Tarn::eOk)
        status = setFlipLabel(flip->flipLabel());
    if (status == Tarn::eOk)
        status = setFlipLabelDescription(flip->flipLabelDescription());
    if (status == Tarn::eOk)
        status = setBaseStateLabel(flip->baseStateLabel());
    if (status == Tarn::eOk)
        status = setFlippedStateLabel(flip->flippedStateLabel());
    return status;
}

Tarn::ErrorStatus KoDbBlockFlipParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::saveInstanceData(chain);
    // Without a chain there is nothing to append to, so the status of the base class is the
    // result.
    if (status != Tarn::eOk || !chain)
        return status;
    // The current state is stored, as one item after those of the base class. loadInstanceData has
    // to take the items in the same order and with the same type.
    return appendInt16(chain, KoDbEvalVariant::kInt16, static_cast<std::int16_t>(flipOf(this)->flipState));
}

Tarn::ErrorStatus KoDbBlockFlipParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    Tarn::ErrorStatus status = KoDbBlock2PtParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    std::int16_t state = 0;
    status = takeInt16(chain, KoDbEvalVariant::kInt16, state);
    if (status != Tarn::eOk)
        return status;
    // A stored state is 0 or 1; anything else is read as flipped.
    flipOf(this)->updatedFlipState = state == 0 ? 0 : 1;
    // A load sets the pending state in either case, but the current state follows only for the
    // newest data. Loading 1 as older data into a parameter at 0 gives pending 1 and current 0.
    if (isNewest)
        flipOf(this)->flipState = flipOf(this)->updatedFlipState;
    return Tarn::eOk;
}

// Filing

Tarn::ErrorStatus KoDbBlockFlipParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    // These fields carry no tags, so zsfInFields must read them in exactly this order: four texts,
    // the label point, the connected node, then the connected name. The flip states are not
    // written here.
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    (void)filer->writeString(imp->flipLabel);
    (void)filer->writeString(imp->flipLabelDescription);
    (void)filer->writeString(imp->baseStateLabel);
    (void)filer->writeString(imp->flippedStateLabel);
    (void)filer->writePoint3d(imp->definitionLabelPoint);
    (void)filer->writeUInt32(imp->connectedNode);
    (void)filer->writeString(imp->connectedName);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipParameter::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    KoString text;
    // The order of the pointers is the order of the fields in the file. Each text goes through a
    // temporary, so a failed read keeps the old content of its field.
    for (KoString* field : {&imp->flipLabel, &imp->flipLabelDescription, &imp->baseStateLabel, &imp->flippedStateLabel})
        if (filer->readString(text) == Tarn::eOk)
            *field = text;
    (void)filer->readPoint3d(&imp->definitionLabelPoint);
    (void)filer->readUInt32(&imp->connectedNode);
    if (filer->readString(text) == Tarn::eOk)
        imp->connectedName = text;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // In this format every value carries a group code, and ztxInFields matches on the code. The
    // connected name precedes the node id here, the reverse of the binary order.
    const KoDbImpBlockFlipParameter* imp = flipOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockFlipParameter");
    (void)filer->writeString(305, imp->flipLabel);
    (void)filer->writeString(306, imp->flipLabelDescription);
    (void)filer->writeString(307, imp->baseStateLabel);
    (void)filer->writeString(308, imp->flippedStateLabel);
    (void)filer->writePoint3d(1012, imp->definitionLabelPoint);
    (void)filer->writeString(309, imp->connectedName);
    (void)filer->writeInt32(96, static_cast<std::int32_t>(imp->connectedNode));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlock2PtParameter::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // When the filer does not stand at this class's section, no field is touched and the filer's
    // own status is the result.
    if (!filer->atSubclassData(u"KoDbBlockFlipParameter"))
        return filer->filerStatus();
    KoDbImpBlockFlipParameter* imp = flipOf(this);
    // Each group has its own bit, from 1 to 64, and all seven make 127. A section without group
    // 309 leaves 95, in which bit 32 is missing. The table handed to checkRequired repeats codes
    // and bits, so the two tables must change together.
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readKindSection(filer,
                                                   {{.code = 305, .bit = 1, .text = &imp->flipLabel},
                                                    {.code = 306, .bit = 2, .text = &imp->flipLabelDescription},
                                                    {.code = 307, .bit = 4, .text = &imp->baseStateLabel},
                                                    {.code = 308, .bit = 8, .text = &imp->flippedStateLabel},
                                                    {.code = 1012, .bit = 16, .point = &imp->definitionLabelPoint},
                                                    {.code = 309, .bit = 32, .text = &imp->connectedName},
                                                    {.code = 96, .bit = 64, .nodeId = &imp->connectedNode}},
                                                   met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met,
                         {{305, 1, true},
                          {306, 2, true},
                          {307, 4, true},
                          {308, 8, true},
                          {1012, 16, true},
                          {309, 32, true},
                          {96, 64, true}});
}
