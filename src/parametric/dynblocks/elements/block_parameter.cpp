// Block parameters: grips, properties, chained actions, the label check and the history requirement.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/element_imp.h"
#include "parametric/dynblocks/elements/graph_access.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockParameter, KoDbBlockElement)

KoDbBlockParameter::KoDbBlockParameter(KoDbImpObject* imp) : KoDbBlockElement(imp) {}

KoDbBlockParameter::~KoDbBlockParameter() = default;

// Grips

Tarn::ErrorStatus KoDbBlockParameter::addGrip(ParameterComponent, std::uint32_t&)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockParameter::removeGrip(ParameterComponent component)
{
    assertWriteEnabled();
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    return removeGripFromGraph(graph.get(), component);
}

Tarn::ErrorStatus KoDbBlockParameter::removeGripFromGraph(KoDbEvalGraph*, ParameterComponent)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockParameter::gripErased(ParameterComponent)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParameter::getNumberOfGrips(std::int32_t& count) const
{
    assertReadEnabled();
    if (nodeId() == 0)
        return Tarn::eNullNodeId;
    OpenedGraph graph;
    const Tarn::ErrorStatus opened = graph.open(this, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    std::vector<KoDbEvalEdgeInfo> incoming;
    if (const Tarn::ErrorStatus listed = edgesOf(graph.get(), nodeId(), true, incoming); listed != Tarn::eOk)
        return listed;
    std::set<std::uint32_t> grips;
    for (const KoDbEvalEdgeInfo& edge : incoming) {
        if (edge.from() == nodeId()) {
            if (KoDbBlockGrip::cast(this))
                grips.insert(edge.from());
            continue;
        }
        OpenedNode node;
        const Tarn::ErrorStatus status = node.open(graph.get(), edge.from(), KoDb::kForRead);
        if (status != Tarn::eOk)
            return status;
        if (node.as<KoDbBlockGrip>())
            grips.insert(edge.from());
    }
    count = static_cast<std::int32_t>(grips.size());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParameter::setNumberOfGrips(std::int32_t)
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockParameter::getGrips(KoArray<KoDbBlockGrip*>& grips, KoDb::OpenMode) const
{
    grips.setLogicalLength(0);
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockParameter::getComponentForGrip(std::uint32_t, ParameterComponent&) const
{
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockParameter::resetGrips()
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParameter::transformBy(const KoGeMatrix3d&)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockParameter::handOverGrip(KoDbBlockGrip* grip) const
{
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(database());
    if (!manager)
        return Tarn::eOk;
    // Authoring entities exist only while a definition is edited: outside the editor there is nothing to hand over.
    const KoDbObjectId blockId = manager->blockTableRecordId();
    if (blockId.isNull())
        return Tarn::eOk;
    // The editor usually holds the block open for write while grips are added: it is borrowed then, and put back
    // as it was found.
    KoDbSmartObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return block.status();
    const bool resident = grip && !grip->objectId().isNull();
    if (resident)
        (void)grip->downgradeOpen();
    if (grip)
        (void)grip->onBeginEdit(block.object());
    if (resident)
        (void)grip->upgradeOpen();
    return Tarn::eOk;
}

// Flags

bool KoDbBlockParameter::showProperties() const
{
    assertReadEnabled();
    return impOf(this)->showProperties;
}

Tarn::ErrorStatus KoDbBlockParameter::setShowProperties(bool show)
{
    assertWriteEnabled();
    impOf(this)->showProperties = show;
    return Tarn::eOk;
}

bool KoDbBlockParameter::chainActions() const
{
    assertReadEnabled();
    return impOf(this)->chainActions;
}

namespace {

// Setting a selection again rebuilds the edges of an action, which follow the chaining of its parameters.
// A set copied without the memory for it comes out empty, which would be set as the action's new selection.
Tarn::ErrorStatus reselect(KoDbBlockAction* action)
{
    const KoDbObjectIdArray selection = action->selectionSet();
    if (selection.length() != impOf(action)->selectionSet.length())
        return Tarn::eOutOfMemory;
    Tarn::ErrorStatus status = action->setSelectionSet(selection);
    if (status != Tarn::eOk)
        return status;
    if (auto* polar = KoDbBlockPolarStretchAction::cast(action)) {
        const KoDbObjectIdArray rotateOnly = polar->rotateOnlySelectionSet();
        if (rotateOnly.length() !=
            static_cast<KoDbImpBlockPolarStretchAction*>(polar->imp())->rotateOnlySelectionSet.length())
            return Tarn::eOutOfMemory;
        status = polar->setRotateOnlySelectionSet(rotateOnly);
    }
    return status;
}

} // namespace

Tarn::ErrorStatus KoDbBlockParameter::setChainActions(bool chain)
{
    assertWriteEnabled();
    KoDbImpBlockParameter* imp = impOf(this);
    if (imp->chainActions == chain)
        return Tarn::eOk;
    imp->chainActions = chain;
    const bool resident = !objectId().isNull();
    // The actions open this parameter while they rebuild their edges.
    if (resident)
        (void)downgradeOpen();
    KoArray<std::uint32_t> nodeIds;
    Tarn::ErrorStatus listed = Tarn::eOk;
    {
        OpenedGraph graph;
        if (graph.open(this, KoDb::kForNotify) == Tarn::eOk)
            listed = graph->getAllNodes(nodeIds);
    }
    // Without every node the actions cannot follow the new flag, so the flag is not kept.
    if (listed != Tarn::eOk) {
        if (resident)
            (void)upgradeOpen();
        imp->chainActions = !chain;
        return listed;
    }
    Tarn::ErrorStatus result = Tarn::eOk;
    for (int i = 0; i < nodeIds.length() && result == Tarn::eOk; ++i) {
        if (nodeIds[i] == nodeId())
            continue;
        OpenedNode node;
        {
            OpenedGraph graph;
            if (graph.open(this, KoDb::kForNotify) != Tarn::eOk ||
                node.open(graph.get(), nodeIds[i], KoDb::kForWrite) != Tarn::eOk)
                continue;
        }
        if (auto* action = node.as<KoDbBlockAction>())
            result = reselect(action);
    }
    if (resident)
        (void)upgradeOpen();
    if (result == Tarn::eGraphCyclesFound)
        (void)setChainActions(!chain);
    return result;
}

// Properties

void KoDbBlockParameter::getPropertyDescription(KoArray<KoDbBlkParamPropertyDescriptor>&) const {}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyValue(const KoString&, const KoGeMatrix3d&, KoDbEvalVariant&) const
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyValue(const KoString&, KoDbEvalVariant&) const
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbBlockParameter::setPropertyValue(const KoString&, const KoGeMatrix3d&, const KoDbEvalVariant&)
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbBlockParameter::setPropertyValue(const KoString&, const KoDbEvalVariant&)
{
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus KoDbBlockParameter::getPropertyConnectionName(const KoString& name, KoString& connectionName) const
{
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    getPropertyDescription(descriptors);
    for (int i = 0; i < descriptors.length(); ++i)
        if (descriptors[i].name.compareNoCase(name) == 0) {
            connectionName = descriptors[i].connectionName;
            return Tarn::eOk;
        }
    return Tarn::eKeyNotFound;
}

void KoDbBlockParameter::collectPropertyLabels(KoArray<KoString>&) const {}

KoString KoDbBlockParameter::toolTipText() const
{
    return KoString();
}

KoString KoDbBlockParameter::toolTipString() const
{
    return toolTipText();
}

bool KoDbBlockParameter::isPropertyLabelUnique(const KoDbEvalGraph* graph, const KoString& label, KoString* suggestion)
{
    if (!graph || label.isEmpty())
        return true;
    KoArray<std::uint32_t> nodeIds;
    if (graph->getAllNodes(nodeIds) != Tarn::eOk)
        return true;
    const bool wantSuggestion = suggestion && !suggestion->isEmpty();
    bool unique = true;
    KoArray<KoString> labels;
    for (int i = 0; i < nodeIds.length(); ++i) {
        OpenedNode node;
        if (node.open(graph, nodeIds[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbBlockParameter* parameter = node.as<KoDbBlockParameter>();
        if (!parameter || !parameter->imp())
            continue;
        KoArray<KoString> own;
        parameter->collectPropertyLabels(own);
        for (int j = 0; j < own.length(); ++j) {
            if (own[j].compareNoCase(label) == 0)
                unique = false;
            labels.append(own[j]);
        }
        if (!unique && !wantSuggestion)
            return false;
    }
    if (unique || !wantSuggestion)
        return unique;
    const KoString stem = *suggestion;
    for (int n = 1; n < 32767; ++n) {
        KoString candidate;
        candidate.format(u"%s%d", stem.kwszPtr(), n);
        bool taken = false;
        for (int j = 0; j < labels.length() && !taken; ++j)
            taken = labels[j].compareNoCase(candidate) == 0;
        if (!taken) {
            *suggestion = candidate;
            break;
        }
    }
    return false;
}

Tarn::ErrorStatus KoDbBlockParameter::checkNewLabel(const KoString& present, const KoString& label)
{
    if (present.compareNoCase(label) == 0 || nodeId() == 0)
        return Tarn::eOk;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    const bool downgraded = !objectId().isNull() && isWriteEnabled();
    if (downgraded)
        (void)downgradeOpen();
    const bool unique = isPropertyLabelUnique(graph.get(), label, nullptr);
    if (downgraded)
        (void)upgradeOpen();
    return unique ? Tarn::eOk : Tarn::eDuplicateKey;
}

// Chaining of values

Tarn::ErrorStatus KoDbBlockParameter::pullChainedValues()
{
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    std::vector<KoDbEvalEdgeInfo> incoming;
    if (const Tarn::ErrorStatus listed = edgesOf(graph.get(), nodeId(), true, incoming); listed != Tarn::eOk)
        return listed;
    std::vector<KoDbEvalEdgeInfo> feeding;
    for (const KoDbEvalEdgeInfo& edge : incoming)
        if (!edge.isSuppressed())
            feeding.push_back(edge);
    if (feeding.size() != 1)
        return Tarn::eOk;
    OpenedNode node;
    if (node.open(graph.get(), feeding.front().from(), KoDb::kForRead) != Tarn::eOk)
        return Tarn::eOk;
    // A lookup action offers its looked-up values under the same names as a chained parameter: the fed
    // connection, a blank and the fed node's id. Grips and the other actions are not sources.
    const KoDbEvalConnectable* source = node.as<KoDbBlockParameter>();
    if (!source)
        source = node.as<KoDbBlockLookupAction>();
    if (!source)
        return Tarn::eOk;
    KoString suffix;
    suffix.format(u" %d", static_cast<int>(nodeId()));
    KoArray<KoDbBlkParamPropertyDescriptor> descriptors;
    getPropertyDescription(descriptors);
    for (int i = 0; i < descriptors.length(); ++i) {
        KoString connection = descriptors[i].connectionName;
        connection.append(suffix);
        KoDbEvalVariant value;
        if (source->hasConnectionNamed(connection) && source->getConnectionValue(connection, value) == Tarn::eOk)
            (void)setPropertyValue(descriptors[i].name, value);
    }
    return Tarn::eOk;
}

// The element protocol

void KoDbBlockParameter::removedFromGraph(KoDbEvalGraph* graph)
{
    KoDbBlockElement::removedFromGraph(graph);
}

bool KoDbBlockParameter::drivesAnAction() const
{
    if (nodeId() == 0)
        return false;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk)
        return false;
    // Edges that cannot be listed are taken as a graph that cannot be opened.
    std::vector<KoDbEvalEdgeInfo> outgoing;
    if (edgesOf(graph.get(), nodeId(), false, outgoing) != Tarn::eOk)
        return false;
    for (const KoDbEvalEdgeInfo& edge : outgoing) {
        OpenedNode node;
        if (node.open(graph.get(), edge.to(), KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbBlockAction* action = node.as<KoDbBlockAction>();
        if (!action || action->isErased())
            continue;
        if (KoDbBlockLookupAction::cast(action) || action->drivingParameterNodeId() == nodeId())
            return true;
    }
    return false;
}

void KoDbBlockParameter::auditAlertState()
{
    KoDbBlockElement::auditAlertState();
    constexpr std::uint32_t kDrivesNoAction = 0x1;
    KoDbImpBlockParameter* imp = impOf(this);
    if (drivesAnAction())
        imp->alertState &= ~kDrivesNoAction;
    else
        imp->alertState |= kDrivesNoAction;
}

Tarn::ErrorStatus KoDbBlockParameter::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* parameterEntity = KoDbBlockParameterEntity::cast(entity);
    if (!parameterEntity)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockElement::sync(entity);
    if (status != Tarn::eOk)
        return status;
    return setShowProperties(parameterEntity->showProperties());
}

KoRxClass* KoDbBlockParameter::getRxEntity() const
{
    return KoDbBlockParameterEntity::desc();
}

// History: whether the edits that the parameter drives need the reference's history to be replayed.

namespace {

// The objects that actions move, rotate, scale, flip or copy by the values of a parameter. An object that two
// such actions select, or one and a plain move, ends where only the order of the edits tells. The plain moves'
// selections matter only beside a special one: their actions are kept, once for each edge that reaches them, and
// asked for their selections only then.
struct Selections
{
    std::vector<std::uint32_t> plainActions;
    std::vector<KoDbObjectId> special;
};

void appendIds(std::vector<KoDbObjectId>& list, const KoDbObjectIdArray& ids)
{
    for (int i = 0; i < ids.length(); ++i)
        list.push_back(ids[i]);
}

// Sorts, drops null ids and duplicates; whether a duplicate was dropped.
bool hadDuplicates(std::vector<KoDbObjectId>& ids)
{
    std::erase_if(ids, [](const KoDbObjectId& id) { return id.isNull(); });
    std::sort(ids.begin(), ids.end());
    const auto end = std::unique(ids.begin(), ids.end());
    const bool found = end != ids.end();
    ids.erase(end, ids.end());
    return found;
}

KoDbObjectIdArray actionSelection(const KoDbBlockAction* action)
{
    KoDbObjectIdArray ids = action->selectionSet();
    if (const auto* polar = KoDbBlockPolarStretchAction::cast(action)) {
        const KoDbObjectIdArray rotateOnly = polar->rotateOnlySelectionSet();
        for (int i = 0; i < rotateOnly.length(); ++i)
            ids.append(rotateOnly[i]);
    }
    return ids;
}

} // namespace

bool KoDbBlockParameter::historyRequired() const
{
    if (nodeId() == 0)
        return false;
    OpenedGraph graph;
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk)
        return true;
    // Edges that cannot be listed are taken as a graph that cannot be opened.
    std::vector<KoDbEvalEdgeInfo> outgoing;
    if (edgesOf(graph.get(), nodeId(), false, outgoing) != Tarn::eOk)
        return true;
    if (outgoing.empty())
        return false;
    bool severalGrips = false;
    bool polarMark = false;
    std::int32_t grips = 0;
    if (getNumberOfGrips(grips) == Tarn::eOk && grips > 1) {
        if (const auto* linear = KoDbBlockLinearParameter::cast(this))
            severalGrips = linear->baseLocation() != KoDbBlock2PtParameter::kBaseLocationMiddle;
        else if (KoDbBlockXYParameter::cast(this))
            severalGrips = true;
        else if (KoDbBlockPolarParameter::cast(this))
            polarMark = true;
    }
    Selections selections;
    std::vector<std::uint32_t> visited;
    for (const KoDbEvalEdgeInfo& edge : outgoing) {
        if (edge.to() == 0)
            continue;
        OpenedNode node;
        if (node.open(graph.get(), edge.to(), KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbBlockAction* action = node.as<KoDbBlockAction>();
        if (!action || action->isErased())
            continue;
        visited.push_back(edge.to());
        if (action->elementSelectionSet().length() != 0)
            return true;
        const auto* polar = KoDbBlockPolarStretchAction::cast(action);
        if (polar && polar->rotateOnlyElementSelectionSet().length() != 0)
            return true;
        const bool special = KoDbBlockRotateAction::cast(action) || polar || KoDbBlockFlipAction::cast(action) ||
                             KoDbBlockScaleAction::cast(action) || KoDbBlockArrayAction::cast(action);
        if (!special) {
            if (!KoDbBlockLookupAction::cast(action))
                selections.plainActions.push_back(edge.to());
            continue;
        }
        const KoDbObjectIdArray ids = actionSelection(action);
        if (ids.length() != 0) {
            const auto* scale = KoDbBlockScaleAction::cast(action);
            if ((polar && polarMark) || (KoDbBlockArrayAction::cast(action) && severalGrips) ||
                (scale && scale->dependent() && (severalGrips || polarMark)))
                return true;
        }
        appendIds(selections.special, ids);
    }
    if (selections.special.empty())
        return false;
    if (hadDuplicates(selections.special))
        return true;
    if (!selections.plainActions.empty()) {
        std::vector<KoDbObjectId> both = selections.special;
        for (const std::uint32_t plainId : selections.plainActions) {
            OpenedNode node;
            const KoDbBlockAction* action = nullptr;
            if (node.open(graph.get(), plainId, KoDb::kForRead) == Tarn::eOk && (action = node.as<KoDbBlockAction>()))
                appendIds(both, action->selectionSet());
        }
        if (hadDuplicates(both))
            return true;
    }
    // Nodes that cannot all be listed are taken as a graph that cannot be opened: the history is kept.
    KoArray<std::uint32_t> nodeIds;
    if (graph->getAllNodes(nodeIds) != Tarn::eOk)
        return true;
    for (int i = 0; i < nodeIds.length(); ++i) {
        const std::uint32_t id = nodeIds[i];
        if (id == nodeId() || std::find(visited.begin(), visited.end(), id) != visited.end())
            continue;
        OpenedNode node;
        if (node.open(graph.get(), id, KoDb::kForRead) != Tarn::eOk)
            continue;
        const KoDbBlockAction* action = node.as<KoDbBlockAction>();
        if (!action)
            continue;
        const KoDbObjectIdArray ids = actionSelection(action);
        for (int j = 0; j < ids.length(); ++j)
            if (!ids[j].isNull() && std::binary_search(selections.special.begin(), selections.special.end(), ids[j]))
                return true;
    }
    return false;
}

// Filing

namespace {

enum ParameterGroup : std::int16_t {
    kGroupShowProperties = 280,
    kGroupChainActions = 281,
    // Older writers used the integer groups of the same meaning.
    kGroupShowPropertiesOld = 290,
    kGroupChainActionsOld = 291,
};

constexpr std::uint32_t kMetShowProperties = 1;
constexpr std::uint32_t kMetChainActions = 2;
// The chain-actions flag came with this maintenance release of version 25.
constexpr std::uint32_t kChainActionsAfter = 63;

} // namespace

Tarn::ErrorStatus KoDbBlockParameter::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockParameter* imp = impOf(this);
    (void)filer->writeBool(imp->showProperties);
    (void)filer->writeBool(imp->chainActions);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockParameter::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockElement::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockParameter* imp = impOf(this);
    (void)filer->readBool(&imp->showProperties);
    imp->chainActions = false;
    if (isNewerThan(kChainActionsAfter))
        (void)filer->readBool(&imp->chainActions);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockParameter::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElement::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockParameter* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockParameter");
    (void)filer->writeBool(kGroupShowProperties, imp->showProperties);
    (void)filer->writeBool(kGroupChainActions, imp->chainActions);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockParameter::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockElement::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockParameter"))
        return filer->filerStatus();
    KoDbImpBlockParameter* imp = impOf(this);
    const auto show = [&](const resbuf& item) { imp->showProperties = item.resval.rint != 0; };
    const auto chain = [&](const resbuf& item) { imp->chainActions = item.resval.rint != 0; };
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(filer,
                                                 {
                                                     {kGroupShowProperties, kMetShowProperties, show},
                                                     {kGroupShowPropertiesOld, kMetShowProperties, show},
                                                     {kGroupChainActions, kMetChainActions, chain},
                                                     {kGroupChainActionsOld, kMetChainActions, chain},
                                                 },
                                                 met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met,
                         {
                             {kGroupShowProperties, kMetShowProperties, true},
                             {kGroupChainActions, kMetChainActions, isNewerThan(kChainActionsAfter)},
                         });
}
