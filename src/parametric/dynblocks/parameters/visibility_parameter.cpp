// Visibility parameters: named states, each showing a set of a block's entities and keeping a set of its elements.

#include <kodb/database/entities/entity.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/attributes/attribute.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/point_bases.h"
#include "parametric/dynblocks/whole_lists.h"

#include <algorithm>
#include <memory>
#include <set>

using namespace kodb::dynblocks;

// Keeps a block's named states, each with the entities it shows and the elements it keeps, and the
// index of the current one. Choosing a state, whether by index, by property value or from instance
// data, only changes that index. evaluate then carries the choice out: it marks the elements of
// the graph as in or out of the state and afterwards shows or hides the entities. To connections
// and properties the current state appears as text, its name. The filing methods write and read
// the same fields in one fixed order, so each pair must be changed together.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockVisibilityParameter, KoDbBlock1PtParameter,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKVISIBILITYPARAMETER",
                                           .appName = u"Plexibase Classes")

namespace {

using Imp = KoDbImpBlockVisibilityParameter;

// The constructor hands a KoDbImpBlockVisibilityParameter to the base class, which is what makes
// the static cast hold. The result is writable even when the parameter is const, so only the
// access asserts in the public methods keep reading and writing apart.
Imp* visibilityOf(const KoDbBlockVisibilityParameter* parameter)
{
    return static_cast<Imp*>(parameter->imp());
}

// Fixed name of the connection that carries the current state's name. The property that leads to
// it is named by the label instead, which can be changed.
constexpr const char16_t* kStateConnection = u"VisibilityState";
// One bit of alertState, so that auditAlertState can set and clear it without disturbing the
// others.
constexpr std::uint32_t kAlertTooFewStates = 0x10;
// The evaluation mode in which evaluate stops once the elements are marked and leaves the entities
// alone.
constexpr std::uintptr_t kLoading = 1;

// Drops null ids and keeps the order and any duplicates: {A, null, B, A} becomes {A, B, A}. The
// setters below store their lists through this, and the filing readers skip null ids as well.
std::vector<KoDbObjectId> withoutNull(const KoDbObjectIdArray& ids)
{
    std::vector<KoDbObjectId> result;
    for (int i = 0; i < ids.length(); ++i)
        if (!ids[i].isNull())
            result.push_back(ids[i]);
    return result;
}

// False, the ids as they came, when they cannot take the whole list.
bool appendAll(KoDbObjectIdArray& ids, const std::vector<KoDbObjectId>& list)
{
    // The list goes after whatever ids already holds. A caller that wants nothing but the list
    // must empty ids first, as listVisibleEntities does.
    kodb::dynblocks::WholeAppend add(ids);
    for (const KoDbObjectId& id : list)
        if (!add.add(id))
            return false;
    return true;
}

// Null when the index points at no state, which happens with an empty list and with an index past
// its end. With 3 states, 0 to 2 give a state and 3 gives null. The pointer leads into the vector
// of states, so it must not be used after a state has been added or the list cleared.
const Imp::State* currentState(const Imp* imp)
{
    if (imp->currentState < 0 || imp->currentState >= static_cast<std::int32_t>(imp->states.size()))
        return nullptr;
    return &imp->states[static_cast<std::size_t>(imp->currentState)];
}

// The last state of the name, without regard to case.
void selectState(Imp* imp, const char16_t* name)
{
    // There is no break, so with the states "A", "b" and "B" the name "b" selects index 2. A name
    // that no state bears leaves the index as it was, and a null name is compared as an empty one.
    for (std::size_t i = 0; i < imp->states.size(); ++i)
        if (imp->states[i].name.compareNoCase(name ? name : u"") == 0)
            imp->currentState = static_cast<std::int32_t>(i);
}

} // namespace

// The base class receives the implementation object first, so visibilityOf already works when the
// body sets the default label.
KoDbBlockVisibilityParameter::KoDbBlockVisibilityParameter()
    : KoDbBlock1PtParameter(new KoDbImpBlockVisibilityParameter(this))
{
    (void)setVisibilityName(kodb::messageText(kodb::msg::visibilityLabel));
}

// Delegating makes sure that the implementation object and the default label exist before the name
// and the point are put in.
KoDbBlockVisibilityParameter::KoDbBlockVisibilityParameter(const KoString& name, const KoGePoint3d& point)
    : KoDbBlockVisibilityParameter()
{
    placeOnePoint(this, name, point);
}

KoDbBlockVisibilityParameter::~KoDbBlockVisibilityParameter() = default;

KoString KoDbBlockVisibilityParameter::visibilityName() const
{
    assertReadEnabled();
    return visibilityOf(this)->label;
}

// The label changes only when checkNewLabel accepts the new one beside the present one; otherwise
// its status goes back to the caller. Since the label is also the name of the property, a change
// here renames what getPropertyValue and setPropertyValue respond to.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::setVisibilityName(const KoString& name)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus checked = checkNewLabel(visibilityOf(this)->label, name);
    if (checked == Tarn::eOk)
        visibilityOf(this)->label = name;
    return checked;
}

KoString KoDbBlockVisibilityParameter::visibilityDescription() const
{
    assertReadEnabled();
    return visibilityOf(this)->description;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::setVisibilityDescription(const KoString& description)
{
    assertWriteEnabled();
    visibilityOf(this)->description = description;
    return Tarn::eOk;
}

KoDbObjectIdArray KoDbBlockVisibilityParameter::blockEntityList() const
{
    assertReadEnabled();
    // appendAll gives the array back as it came, here empty, when it cannot take the whole list.
    // An empty answer can therefore also stand for a shortage of memory.
    KoDbObjectIdArray ids;
    (void)appendAll(ids, visibilityOf(this)->blockEntities); // an answer by value cannot tell of a shortage
    return ids;
}

// Replaces the whole list. evaluate walks this list and not those of the states, so an id that
// only a state names is not shown or hidden on its own account.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::setBlockEntityList(const KoDbObjectIdArray& entities)
{
    assertWriteEnabled();
    visibilityOf(this)->blockEntities = withoutNull(entities);
    return Tarn::eOk;
}

std::int32_t KoDbBlockVisibilityParameter::numberOfVisibilityStates() const
{
    assertReadEnabled();
    return static_cast<std::int32_t>(visibilityOf(this)->states.size());
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::visibilityState(std::int32_t index, KoString& name,
                                                                KoDbObjectIdArray& visibleEntities,
                                                                KoDbObjectIdArray& visibleElements) const
{
    // Appends to the two arrays instead of replacing what they hold, and gives either everything
    // or nothing: the name is written last, once both lists have gone in.
    assertReadEnabled();
    const Imp* imp = visibilityOf(this);
    if (index < 0 || index >= static_cast<std::int32_t>(imp->states.size()))
        return Tarn::eInvalidInput;
    const Imp::State& state = imp->states[static_cast<std::size_t>(index)];
    // The length to return to if the second list fails. With 2 ids on entry and 3 from the state
    // the array grows to 5, and it is cut back to 2 when the elements do not fit.
    const int entitiesBefore = visibleEntities.length();
    if (!appendAll(visibleEntities, state.visibleEntities))
        return Tarn::eOutOfMemory;
    if (!appendAll(visibleElements, state.visibleElements)) {
        visibleEntities.setLogicalLength(entitiesBefore);
        return Tarn::eOutOfMemory;
    }
    name = state.name;
    return Tarn::eOk;
}

// An index inside the list replaces that state, while one at or past the end appends, however
// large it is. With 2 states, index 7 creates the state with index 2, so a caller must not assume
// that a new state got the index it asked for.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::setVisibilityState(std::int32_t index, const KoString& name,
                                                                   const KoDbObjectIdArray& visibleEntities,
                                                                   const KoDbObjectIdArray& visibleElements)
{
    assertWriteEnabled();
    if (index < 0)
        return Tarn::eInvalidInput;
    Imp* imp = visibilityOf(this);
    // Built whole, with the null ids gone, before the list is touched, so an existing state is
    // exchanged in a single move.
    Imp::State state{name, withoutNull(visibleEntities), withoutNull(visibleElements)};
    if (index < static_cast<std::int32_t>(imp->states.size()))
        imp->states[static_cast<std::size_t>(index)] = std::move(state);
    else
        imp->states.push_back(std::move(state));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::clearListOfVisibilityStates()
{
    // A change like any other: it needs write access and is recorded for undo.
    assertWriteEnabled();
    // The current index stays as it is. Until states are added again currentState finds none and
    // evaluate gives eInvalidInput. The filing readers depend on this, because they read the index
    // before they clear and refill the states.
    visibilityOf(this)->states.clear();
    return Tarn::eOk;
}

std::int32_t KoDbBlockVisibilityParameter::currentVisibilityState() const
{
    assertReadEnabled();
    return visibilityOf(this)->currentState;
}

// Only records the index; elements and entities follow at the next evaluate. A negative index is
// refused, but one past the end is stored, so the index may be set before the states it refers to
// are added.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::setCurrentVisibilityState(std::int32_t index)
{
    assertWriteEnabled();
    if (index < 0)
        return Tarn::eInvalidInput;
    visibilityOf(this)->currentState = index;
    return Tarn::eOk;
}

// Unlike visibilityState this empties the array first, so after a failure it is empty and holds
// nothing of the caller's earlier contents.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::listVisibleEntities(KoDbObjectIdArray& visible) const
{
    assertReadEnabled();
    visible.setLogicalLength(0);
    const Imp::State* state = currentState(visibilityOf(this));
    if (!state)
        return Tarn::eInvalidInput;
    return appendAll(visible, state->visibleEntities) ? Tarn::eOk : Tarn::eOutOfMemory;
}

bool KoDbBlockVisibilityParameter::isInitialized() const
{
    assertReadEnabled();
    return visibilityOf(this)->initialized;
}

// The flag is stored and filed but has no part in how this class chooses or applies a state.
void KoDbBlockVisibilityParameter::setInitiaized(bool initialized)
{
    assertWriteEnabled();
    visibilityOf(this)->initialized = initialized;
}

// Connections and properties

Tarn::ErrorStatus KoDbBlockVisibilityParameter::getConnectionNames(KoArray<KoString>& names) const
{
    // Taken before the base class adds its names, so that a failed append takes those back too.
    // With 1 name on entry and 4 from the base class, the length returns to 1 and not to 5.
    const int before = names.length();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::getConnectionNames(names);
    if (status == Tarn::eOk && names.append(kStateConnection) < 0) {
        names.setLogicalLength(before);
        return Tarn::eOutOfMemory;
    }
    return status;
}

// sameName decides here and in the two methods that follow, so all three accept the same spellings
// of the state connection. The other names are left to the base class.
bool KoDbBlockVisibilityParameter::hasConnectionNamed(const KoString& name) const
{
    return KoDbBlock1PtParameter::hasConnectionNamed(name) || sameName(name, kStateConnection);
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::getConnectionType(const KoString& name,
                                                                  KoDbEvalVariant::Type& type) const
{
    if (!sameName(name, kStateConnection))
        return KoDbBlock1PtParameter::getConnectionType(name, type);
    type = KoDbEvalVariant::kText;
    return Tarn::eOk;
}

// Gives the name of the current state, not its index. While the index points at no state there is
// no value to give, and the answer is eInvalidInput.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::getConnectionValue(const KoString& name, KoDbEvalVariant& value) const
{
    if (!sameName(name, kStateConnection))
        return KoDbBlock1PtParameter::getConnectionValue(name, value);
    const Imp::State* state = currentState(visibilityOf(this));
    if (!state)
        return Tarn::eInvalidInput;
    value = state->name.kwszPtr();
    return Tarn::eOk;
}

// Describes a single property: the label is its name, the state connection carries its value, and
// the names of the states are the values allowed. The base class is not called, so nothing of its
// own is added to the list.
void KoDbBlockVisibilityParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>& descriptors) const
{
    const Imp* imp = visibilityOf(this);
    KoDbBlkParamPropertyDescriptor state;
    state.name = imp->label;
    state.connectionName = kStateConnection;
    state.type = KoDbEvalVariant::kText;
    state.readOnly = false;
    state.visible = imp->showProperties;
    state.description = imp->description;
    state.hasAllowedValues = true;
    // The names go in by the order of the states, so a list box built from them shows the states
    // in the order in which they are indexed.
    for (const Imp::State& each : imp->states) {
        KoDbEvalVariant value;
        value = each.name.kwszPtr();
        state.allowedValues.append(value);
    }
    descriptors.append(state);
}

// The label is compared without regard to case. Any other name is refused here and not passed on
// to the base class.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::getPropertyValue(const KoString& name, KoDbEvalVariant& value) const
{
    if (name.compareNoCase(visibilityOf(this)->label) != 0)
        return Tarn::eInvalidInput;
    return getConnectionValue(kStateConnection, value);
}

// A state's name has no length to scale, so the transform is ignored here and in the matching
// setter.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::getPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                                 KoDbEvalVariant& value) const
{
    return getPropertyValue(name, value);
}

// Takes text only, and only under the label. A text that no state bears leaves the current state
// in place and still gives eOk. The new state takes effect at the next evaluate.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::setPropertyValue(const KoString& name, const KoDbEvalVariant& value)
{
    assertWriteEnabled();
    if (value.type() != KoDbEvalVariant::kText || name.compareNoCase(visibilityOf(this)->label) != 0)
        return Tarn::eInvalidInput;
    selectState(visibilityOf(this), value.text());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::setPropertyValue(const KoString& name, const KoGeMatrix3d&,
                                                                 const KoDbEvalVariant& value)
{
    return setPropertyValue(name, value);
}

void KoDbBlockVisibilityParameter::collectPropertyLabels(KoArray<KoString>& labels) const
{
    labels.append(visibilityOf(this)->label);
}

KoString KoDbBlockVisibilityParameter::toolTipText() const
{
    return visibilityOf(this)->description;
}

// Evaluation

namespace {

// The node ids of the state's elements and of the grips of its parameters.
Tarn::ErrorStatus membersOf(const Imp::State& state, std::set<std::uint32_t>& members)
{
    for (const KoDbObjectId& id : state.visibleElements) {
        KoDbBlockElement* element = nullptr;
        // applyMembership calls this function before it opens the graph, so a failure here returns
        // while no element has been marked yet.
        Tarn::ErrorStatus status = kodbOpenKoDbObject(element, id, KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        // The states hold object ids, whereas the walk over the graph goes by node ids. This is
        // where the one is turned into the other; the set absorbs elements listed twice.
        members.insert(element->nodeId());
        if (const auto* parameter = KoDbBlockParameter::cast(element)) {
            KoArray<KoDbBlockGrip*> grips;
            status = parameter->getGrips(grips, KoDb::kForRead);
            // The grips are closed before the status is looked at, so that those handed over
            // together with a failure are closed as well.
            for (int i = 0; i < grips.length(); ++i) {
                members.insert(grips[i]->nodeId());
                closeResident(grips[i]);
            }
            // eGraphNodeNotFound is no failure here: the parameter remains a member with whatever
            // grips were found. markMembership treats that status the same way.
            if (status != Tarn::eOk && status != Tarn::eGraphNodeNotFound) {
                closeResident(element);
                return status;
            }
        }
        closeResident(element);
    }
    return Tarn::eOk;
}

// Marks an element and, if it is a parameter, its grips with the same value. Grips thus follow
// their parameter, which is why applyMembership passes over them in its own walk.
Tarn::ErrorStatus markMembership(KoDbBlockElement* element, bool member)
{
    element->setMemberOfCurrentVisibilitySet(member);
    const auto* parameter = KoDbBlockParameter::cast(element);
    if (!parameter)
        return Tarn::eOk;
    KoArray<KoDbBlockGrip*> grips;
    const Tarn::ErrorStatus status = parameter->getGrips(grips, KoDb::kForRead);
    for (int i = 0; i < grips.length(); ++i) {
        grips[i]->setMemberOfCurrentVisibilitySet(member);
        closeResident(grips[i]);
    }
    return status == Tarn::eGraphNodeNotFound ? Tarn::eOk : status;
}

// Collects the members and then goes through the whole graph. In a graph of nodes 1 to 5, where 1
// is this parameter and the state keeps only 3, nodes 2, 4 and 5 are marked as out and 3 as in,
// provided they are elements and not grips.
Tarn::ErrorStatus applyMembership(const KoDbBlockVisibilityParameter* parameter, const Imp::State& state)
{
    std::set<std::uint32_t> members;
    Tarn::ErrorStatus status = membersOf(state, members);
    if (status != Tarn::eOk)
        return status;
    if (parameter->nodeId() == 0)
        return Tarn::eNullNodeId;
    OpenedGraph graph;
    status = graph.open(parameter, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoArray<std::uint32_t> nodeIds;
    status = graph->getAllNodes(nodeIds);
    if (status != Tarn::eOk)
        return status;
    // Members are marked too: a state chosen after another brings the elements it keeps back into the set.
    for (int i = 0; i < nodeIds.length(); ++i) {
        // Without this test, a state that does not list this parameter would mark as out the very
        // parameter that switches the states.
        if (nodeIds[i] == parameter->nodeId())
            continue;
        OpenedNode node;
        // A node that does not open for writing is passed over and the walk goes on, whereas a
        // failure while marking ends it.
        if (node.open(graph.get(), nodeIds[i], KoDb::kForWrite) != Tarn::eOk)
            continue;
        auto* element = node.as<KoDbBlockElement>();
        if (!element || KoDbBlockGrip::cast(element))
            continue;
        status = markMembership(element, members.count(nodeIds[i]) != 0);
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// True only for attributes whose position is not locked in the block; evaluate leaves their
// visibility as it finds it. Locked attributes and entities of other kinds follow the state.
bool keepsItsVisibility(const KoDbEntity* entity)
{
    const auto* attribute = KoDbAttribute::cast(entity);
    return attribute && !attribute->lockPositionInBlock();
}

} // namespace

// The base class goes first, then the elements are marked, and the entities come last. Each stage
// must succeed before the next begins, and having no current state counts as a failure.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::evaluate(const KoDbEvalContext* context)
{
    Tarn::ErrorStatus status = KoDbBlock1PtParameter::evaluate(context);
    if (status != Tarn::eOk)
        return status;
    const Imp::State* state = currentState(visibilityOf(this));
    if (!state)
        return Tarn::eInvalidInput;
    status = applyMembership(this, *state);
    if (status != Tarn::eOk)
        return status;
    // Tested after the marking, so loading still brings the elements' membership up to date. A
    // null context gets this far too: the elements are marked, and only then is eNullPtr returned,
    // because the entities cannot be reached without a context.
    if (context && kodbHasEvalMode(*context, kLoading))
        return Tarn::eOk;
    if (!context)
        return Tarn::eNullPtr;
    // The representation is looked up in the context by this key. A failed lookup is reported, but
    // a value of another class ends the evaluation with eOk and no entity changed.
    KoDbEvalContextPair pair(u"TARN_ENHANCEDBLOCK", nullptr);
    status = context->getAt(pair);
    if (status != Tarn::eOk)
        return status;
    auto* representation = KoDbBlockRepresentationContext::cast(static_cast<KoRxObject*>(pair.value()));
    if (!representation)
        return Tarn::eOk;
    // Every entity is shown or hidden before the first failure to open one is reported.
    Tarn::ErrorStatus firstFailure = Tarn::eOk;
    for (const KoDbObjectId& id : visibilityOf(this)->blockEntities) {
        KoArray<KoDbEntity*> entities;
        // One id can yield several entities. A failure to get them ends the evaluation at once,
        // unlike a failure to open one for writing further down, which is only remembered.
        status = representation->getEntitiesForObject(id, KoDb::kForRead, false, entities);
        if (status != Tarn::eOk)
            return status;
        // Looks for the id from the block's list, not for the ids of the entities obtained for it,
        // because the states are recorded in terms of the former.
        const bool inState =
            std::find(state->visibleEntities.begin(), state->visibleEntities.end(), id) != state->visibleEntities.end();
        const KoDb::Visibility visibility = inState ? KoDb::kVisible : KoDb::kInvisible;
        for (int i = 0; i < entities.length(); ++i) {
            KoDbEntity* entity = entities[i];
            // This and the id must be read while the entity is still open; after the close below
            // the pointer is not used again.
            const bool skipped = keepsItsVisibility(entity);
            const KoDbObjectId entityId = entity->objectId();
            // Without an id the entity cannot be opened a second time, so it is changed through
            // the pointer at hand.
            if (entityId.isNull()) {
                if (!skipped)
                    (void)entity->setVisibility(visibility, true);
                continue;
            }
            (void)entity->close();
            // Comes after the close, so that an entity left as it is gets closed like the others.
            if (skipped)
                continue;
            KoDbObject* opened = nullptr;
            // The entities were asked for in read mode, so each is opened anew for writing. This
            // call is used so that entities on locked layers follow the state too.
            const Tarn::ErrorStatus forced = kodbForceOpenObjectOnLockedLayer(opened, entityId, KoDb::kForWrite);
            if (forced != Tarn::eOk) {
                // Later failures do not replace the first. If the second and the fifth entity
                // fail, the others are still changed and the status of the second is returned.
                if (firstFailure == Tarn::eOk)
                    firstFailure = forced;
                continue;
            }
            if (auto* writable = KoDbEntity::cast(opened))
                (void)writable->setVisibility(visibility, true);
            (void)opened->close();
        }
    }
    return firstFailure;
}

// With no state or just one there is nothing to switch between, and the bit is raised. From 2
// states on it is cleared, so a later audit takes back an earlier alert. The base class has
// updated its own part of the alert state before this.
void KoDbBlockVisibilityParameter::auditAlertState()
{
    KoDbBlock1PtParameter::auditAlertState();
    Imp* imp = visibilityOf(this);
    if (imp->states.size() < 2)
        imp->alertState |= kAlertTooFewStates;
    else
        imp->alertState &= ~kAlertTooFewStates;
}

// The grip

Tarn::ErrorStatus KoDbBlockVisibilityParameter::getAssociatedVisibilityGrip(KoDbBlockVisibilityGrip** grip,
                                                                            KoDb::OpenMode mode) const
{
    if (!grip)
        return Tarn::eInvalidInput;
    // Opened through the general grip pointer and narrowed afterwards. On eOk the grip is left
    // open in the given mode for the caller to close; if the lookup itself fails, the caller's
    // pointer is not written.
    KoDbBlockGrip* opened = nullptr;
    const Tarn::ErrorStatus status = getAssociatedGrip(&opened, mode);
    if (status != Tarn::eOk)
        return status;
    *grip = KoDbBlockVisibilityGrip::cast(opened);
    if (!*grip) {
        closeResident(opened);
        return Tarn::eWrongObjectType;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::addGrip(ParameterComponent component, std::uint32_t& gripNodeId)
{
    assertWriteEnabled();
    // A one-point parameter has a single place for a grip, its base; other components are refused
    // before a grip is created.
    if (component != kBase)
        return Tarn::eInvalidInput;
    // The grip starts at the definition point, under the general name for point grips.
    auto* grip = new KoDbBlockVisibilityGrip(kodb::messageText(kodb::msg::pointGripName), definitionPoint());
    return addStateGrip(
        this, grip, [this](KoDbBlockGrip* made) { return handOverGrip(made); }, gripNodeId);
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::removeGripFromGraph(KoDbEvalGraph* graph, ParameterComponent component)
{
    return removeStateGrip(this, graph, component);
}

// The element protocol

KoRxClass* KoDbBlockVisibilityParameter::getRxEntity() const
{
    // sync casts to this same entity class, so the two must be changed together.
    return KoDbBlockVisibilityParameterEntity::desc();
}

// Takes over the label and the description from the entity that stands for this parameter. The
// entity's presence, read access and class are checked before anything changes, so an unsuitable
// one leaves the parameter untouched.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::sync(const KoDbBlockElementEntity* entity)
{
    assertWriteEnabled();
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* visibility = KoDbBlockVisibilityParameterEntity::cast(entity);
    if (!visibility)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::sync(entity);
    if (status != Tarn::eOk)
        return status;
    // Assigned directly and not through setVisibilityName, so checkNewLabel is not asked about the
    // label the entity carries.
    visibilityOf(this)->label = visibility->visibilityName();
    return setVisibilityDescription(visibility->visibilityDescription());
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::saveInstanceData(chain);
    if (status != Tarn::eOk || !chain)
        return status;
    // The state is saved by name and not by index, so that loadInstanceData finds it again even if
    // the states have since been put in another order.
    const Imp::State* state = currentState(visibilityOf(this));
    if (!state)
        return Tarn::eOk;
    return appendText(chain, KoDbEvalVariant::kText, state->name.kwszPtr());
}

// The base class takes its items off the chain first, leaving the state's name as the next one. On
// success the chain moves one item further for whoever reads on; at the end of the chain, or at an
// item that is not text, it stays where it is and the result is eInvalidInput.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::loadInstanceData(chain, isNewest);
    if (status != Tarn::eOk)
        return status;
    if (!chain || chain->restype != KoDbEvalVariant::kText)
        return Tarn::eInvalidInput;
    // If no state bears the saved name any more, the current state simply remains.
    selectState(visibilityOf(this), chain->resval.rstring);
    chain = chain->rbnext;
    return Tarn::eOk;
}

// Filing

namespace {

void writeIds(KoDbZsfFiler* filer, const std::vector<KoDbObjectId>& ids)
{
    (void)filer->writeInt32(static_cast<std::int32_t>(ids.size()));
    // Soft pointers, as the parameter only refers to these objects and does not own them. Two ids
    // are filed as the count 2 followed by both ids, the form readIds expects.
    for (const KoDbObjectId& id : ids)
        (void)filer->writeSoftPointerId(id);
}

// The loop also ends when the filer reports an error, so a count larger than the data does not
// keep it running. Null ids are read, since they take up a place, but not kept: a count of 3 with
// one null id gives a list of 2. A count of zero or less gives an empty list.
void readIds(KoDbZsfFiler* filer, std::vector<KoDbObjectId>& ids)
{
    ids.clear();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbSoftPointerId id;
        (void)filer->readSoftPointerId(&id);
        if (!id.isNull())
            ids.push_back(id);
    }
}

} // namespace

// The values are told apart by position alone, so zsfInFields must read them in exactly this
// order.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const Imp* imp = visibilityOf(this);
    (void)filer->writeBool(imp->initialized);
    (void)filer->writeString(imp->label);
    (void)filer->writeString(imp->description);
    // Drawing files keep the index through the Boolean operation, which files a whole 32-bit integer.
    if (filer->filerType() == KoDb::kFileFiler)
        (void)filer->writeBoolean(imp->currentState);
    else
        (void)filer->writeInt32(imp->currentState);
    writeIds(filer, imp->blockEntities);
    (void)filer->writeInt32(static_cast<std::int32_t>(imp->states.size()));
    for (const Imp::State& state : imp->states) {
        (void)filer->writeString(state.name);
        writeIds(filer, state.visibleEntities);
        writeIds(filer, state.visibleElements);
    }
    // The results of the single writes are dropped; the filer's status is asked once for all of
    // them.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbBlock1PtParameter::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    Imp* imp = visibilityOf(this);
    (void)filer->readBool(&imp->initialized);
    (void)filer->readString(imp->label);
    (void)filer->readString(imp->description);
    // Must make the same choice as zsfOutFields for the same kind of filer, or the index and
    // everything after it would be misread.
    if (filer->filerType() == KoDb::kFileFiler)
        (void)filer->readBoolean(&imp->currentState);
    else
        (void)filer->readInt32(&imp->currentState);
    readIds(filer, imp->blockEntities);
    (void)clearListOfVisibilityStates();
    std::int32_t count = 0;
    (void)filer->readInt32(&count);
    for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        Imp::State state;
        (void)filer->readString(state.name);
        readIds(filer, state.visibleEntities);
        readIds(filer, state.visibleElements);
        // A state cut short by a read error is dropped, so only states that were read whole join
        // the list.
        if (filer->filerStatus() == Tarn::eOk)
            imp->states.push_back(std::move(state));
    }
    return filer->filerStatus();
}

namespace {

// Writes a count and then one group for each id. The codes come in pairs, one for each list: 93
// and 331 for the block's entities, 94 and 332 for a state's entities, 95 and 333 for its
// elements.
void writeIds(KoDbZtxFiler* filer, std::int16_t countCode, std::int16_t idCode, const std::vector<KoDbObjectId>& ids)
{
    (void)filer->writeInt32(countCode, static_cast<std::int32_t>(ids.size()));
    for (const KoDbObjectId& id : ids)
        (void)filer->writeObjectId(idCode, id);
}

// The next group, which must have the code; anything else is given back and ends the record.
Tarn::ErrorStatus expect(KoDbZtxFiler* filer, std::int16_t code, resbuf& item, std::int16_t alternative = 0)
{
    const Tarn::ErrorStatus status = filer->readResBuf(&item);
    if (status != Tarn::eOk)
        return status;
    // An alternative of 0 means that only the one code will do. A status from the read itself has
    // been returned before this, so the end of the data is not mistaken for a wrong group.
    if (item.restype != code && (alternative == 0 || item.restype != alternative)) {
        (void)filer->pushBackItem();
        return Tarn::eBadZtxSequence;
    }
    return Tarn::eOk;
}

// The list is cleared only once the count has arrived, so a record without the count leaves it as
// it was. With fewer id groups than the count says, the next group has the wrong code and the
// reading fails.
Tarn::ErrorStatus readIds(KoDbZtxFiler* filer, std::int16_t countCode, std::int16_t idCode,
                          std::vector<KoDbObjectId>& ids)
{
    resbuf item{};
    Tarn::ErrorStatus status = expect(filer, countCode, item);
    if (status != Tarn::eOk)
        return status;
    ids.clear();
    const std::int32_t count = item.resval.rlong;
    for (std::int32_t i = 0; i < count; ++i) {
        status = expect(filer, idCode, item);
        if (status != Tarn::eOk)
            return status;
        KoDbObjectId id;
        // An id that cannot be resolved is left out, but its group still counts. Of 3 groups with
        // one unresolved, 2 ids are kept and the reading goes on in step.
        if (kodbGetObjectId(id, item.resval.rlname) == Tarn::eOk && !id.isNull())
            ids.push_back(id);
    }
    return Tarn::eOk;
}

} // namespace

// Groups are written as 281, 301, 302, 91, the block's entities, 92, and then 303 with two lists
// for each state. ztxInFields demands exactly this sequence.
Tarn::ErrorStatus KoDbBlockVisibilityParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    Tarn::ErrorStatus status = KoDbBlock1PtParameter::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    const Imp* imp = visibilityOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockVisibilityParameter");
    (void)filer->writeBool(281, imp->initialized);
    (void)filer->writeString(301, imp->label);
    (void)filer->writeString(302, imp->description);
    (void)filer->writeInt32(91, imp->currentState);
    writeIds(filer, 93, 331, imp->blockEntities);
    (void)filer->writeInt32(92, static_cast<std::int32_t>(imp->states.size()));
    for (const Imp::State& state : imp->states) {
        // Once the filer has failed no further states are written, and the failure is returned
        // below.
        if (filer->filerStatus() != Tarn::eOk)
            break;
        (void)filer->writeString(303, state.name);
        writeIds(filer, 94, 332, state.visibleEntities);
        writeIds(filer, 95, 333, state.visibleElements);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockVisibilityParameter::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbBlock1PtParameter::ztxInFields(filer) != Tarn::eOk ||
        !filer->atSubclassData(u"KoDbBlockVisibilityParameter"))
        return filer->filerStatus();
    Imp* imp = visibilityOf(this);
    resbuf item{};
    // Reads whatever item holds at the moment, so it must be called before the next expect
    // overwrites it. A group without a string counts as empty text.
    const auto text = [&item]() { return KoString(item.resval.rstring ? item.resval.rstring : u""); };
    // The flag is accepted under 281, the code ztxOutFields writes, and under 291 as well.
    Tarn::ErrorStatus status = expect(filer, 281, item, 291);
    if (status != Tarn::eOk)
        return status;
    imp->initialized = item.resval.rint != 0;
    if ((status = expect(filer, 301, item)) != Tarn::eOk)
        return status;
    imp->label = text();
    if ((status = expect(filer, 302, item)) != Tarn::eOk)
        return status;
    imp->description = text();
    if ((status = expect(filer, 91, item)) != Tarn::eOk)
        return status;
    imp->currentState = item.resval.rlong;
    if ((status = readIds(filer, 93, 331, imp->blockEntities)) != Tarn::eOk)
        return status;
    (void)clearListOfVisibilityStates();
    if ((status = expect(filer, 92, item)) != Tarn::eOk)
        return status;
    // The states were cleared before this count was read, so those that follow replace the earlier
    // ones and are not added to them.
    const std::int32_t count = item.resval.rlong;
    for (std::int32_t i = 0; i < count; ++i) {
        Imp::State state;
        if ((status = expect(filer, 303, item)) != Tarn::eOk)
            return status;
        state.name = text();
        if ((status = readIds(filer, 94, 332, state.visibleEntities)) != Tarn::eOk)
            return status;
        if ((status = readIds(filer, 95, 333, state.visibleElements)) != Tarn::eOk)
            return status;
        // Reached only when the name and both lists have come in. If the third state is faulty,
        // the first two stay in the list and the error is returned.
        imp->states.push_back(std::move(state));
    }
    return Tarn::eOk;
}
