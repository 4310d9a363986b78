// Block elements: names, alert states, visibility membership and the defaults of the element protocol.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"
#include "parametric/dynblocks/elements/graph_access.h"

#include <algorithm>
#include <vector>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockElement, KoDbEvalConnectable)

KoDbBlockElement::KoDbBlockElement(KoDbImpObject* imp) : KoDbEvalConnectable(imp) {}

KoDbBlockElement::~KoDbBlockElement() = default;

KoString KoDbBlockElement::name() const
{
    assertReadEnabled();
    return impOf(this)->name;
}

Tarn::ErrorStatus KoDbBlockElement::setName(const KoString& name)
{
    assertWriteEnabled();
    KoDbImpBlockElement* imp = impOf(this);
    if (imp->name.compareNoCase(name) != 0 && nodeId() != 0) {
        OpenedGraph graph;
        if (graph.open(this, KoDb::kForRead) == Tarn::eOk) {
            // The test opens every node of the graph for read, this one among them.
            const bool resident = !objectId().isNull();
            if (resident)
                (void)downgradeOpen();
            const bool unique = isNameUnique(graph.get(), name, nullptr);
            if (resident)
                (void)upgradeOpen();
            if (!unique)
                return Tarn::eDuplicateKey;
        }
    }
    imp->name = name;
    return Tarn::eOk;
}

bool KoDbBlockElement::isNameUnique(const KoDbEvalGraph* graph, const KoString& name, KoString* suggestion)
{
    if (!graph || name.isEmpty())
        return true;
    const bool wantSuggestion = suggestion && !suggestion->isEmpty();
    KoArray<std::uint32_t> nodeIds;
    if (graph->getAllNodes(nodeIds) != Tarn::eOk)
        return true;
    bool unique = true;
    std::vector<KoString> names;
    for (int i = 0; i < nodeIds.length(); ++i) {
        OpenedNode node;
        if (node.open(graph, nodeIds[i], KoDb::kForRead) != Tarn::eOk)
            continue;
        if (const KoDbBlockElement* element = node.as<KoDbBlockElement>()) {
            const KoString elementName = element->name();
            if (wantSuggestion)
                names.push_back(elementName);
            if (elementName.compareNoCase(name) == 0)
                unique = false;
        }
        if (!unique && !wantSuggestion)
            return false;
    }
    if (unique || !wantSuggestion)
        return unique;
    const KoString stem = *suggestion;
    for (int i = 1; i <= 32766; ++i) {
        KoString candidate;
        candidate.format(u"%s%d", stem.kwszPtr(), i);
        const bool taken = std::any_of(names.begin(), names.end(),
                                       [&](const KoString& other) { return other.compareNoCase(candidate) == 0; });
        if (!taken) {
            *suggestion = candidate;
            break;
        }
    }
    return false;
}

Tarn::ErrorStatus KoDbBlockElement::sync(const KoDbBlockElementEntity* entity)
{
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    return setName(entity->name());
}

KoRxClass* KoDbBlockElement::getRxEntity() const
{
    return KoDbBlockElementEntity::desc();
}

KoDbObjectId KoDbBlockElement::getEntity() const
{
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(database());
    return manager ? manager->findEntity(objectId()) : KoDbObjectId::kNull;
}

void KoDbBlockElement::auditAlertState()
{
    assertWriteEnabled();
    impOf(this)->alertState = 0;
}

std::uint32_t KoDbBlockElement::alertState() const
{
    assertReadEnabled();
    return impOf(this)->alertState;
}

Tarn::ErrorStatus KoDbBlockElement::loadInstanceData(const resbuf*& chain)
{
    return loadInstanceData(chain, true);
}

KoDb::KoDbZsfVersion KoDbBlockElement::getInstanceVersion() const
{
    return static_cast<KoDb::KoDbZsfVersion>(impOf(this)->instanceVersion);
}

KoDb::MaintenanceReleaseVersion KoDbBlockElement::getInstanceMaintenanceVersion() const
{
    return static_cast<KoDb::MaintenanceReleaseVersion>(impOf(this)->instanceMaintenanceVersion);
}

bool KoDbBlockElement::hasInstanceData() const
{
    return false;
}

void KoDbBlockElement::setMemberOfCurrentVisibilitySet(bool isMember)
{
    impOf(this)->memberOfCurrentVisibilitySet = isMember;
}

bool KoDbBlockElement::isMemberOfCurrentVisibilitySet() const
{
    return impOf(this)->memberOfCurrentVisibilitySet;
}

bool KoDbBlockElement::onBeginEdit(KoDbBlockTableRecord* block)
{
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(database());
    return manager && manager->createPair(this, block) == Tarn::eOk;
}

bool KoDbBlockElement::onEndEdit(KoDbBlockTableRecord*)
{
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(database());
    if (!manager)
        return false;
    const KoDbObjectId entityId = manager->findEntity(objectId());
    if (manager->removePair(objectId(), entityId) != Tarn::eOk)
        return false;
    KoDbObject* entity = nullptr;
    if (!entityId.isNull() && kodbOpenKoDbObject(entity, entityId, KoDb::kForWrite) == Tarn::eOk) {
        (void)entity->erase();
        (void)entity->close();
    }
    return true;
}

Tarn::ErrorStatus KoDbBlockElement::getStretchPoints(KoGePoint3dArray& points) const
{
    (void)points;
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockElement::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                        const KoGeVector3d& offset)
{
    (void)indices;
    (void)offset;
    return Tarn::eNotApplicable;
}

Tarn::ErrorStatus KoDbBlockElement::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eOk;
}

void KoDbBlockElement::OnBeginEditEnded(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnBeginEditCancelled(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnEndEditStarted(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnEndEditCancelled(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnBeginSaveStarted(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnBeginSaveEnded(KoDbObjectId, KoDbObjectId) {}
void KoDbBlockElement::OnBeginSaveCancelled(KoDbObjectId, KoDbObjectId) {}

bool KoDbBlockElement::historyRequired() const
{
    return false;
}

KoDbBlockElement::HistoryCompression KoDbBlockElement::historyCompression() const
{
    return kHistoryDefault;
}

// The element answers for no connection of its own: a kind that has connections answers for them.

Tarn::ErrorStatus KoDbBlockElement::getConnectionNames(KoArray<KoString>&) const
{
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockElement::hasConnectionNamed(const KoString&) const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockElement::getConnectionType(const KoString&, KoDbEvalVariant::Type& type) const
{
    type = KoDbEvalVariant::kNone;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::getConnectionValue(const KoString&, KoDbEvalVariant&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::connectTo(const KoString&, std::uint32_t, const KoString&)
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::disconnectFrom(const KoString&, std::uint32_t, const KoString&)
{
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockElement::connectionAllowed(const KoString&, std::uint32_t, const KoString&) const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockElement::getConnectedObjects(const KoString&, KoArray<std::uint32_t>&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::getConnectedNames(const KoString&, std::uint32_t, KoArray<KoString>&) const
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockElement::evaluate(const KoDbEvalContext*)
{
    return Tarn::eOk;
}

KoDb::KoDbZsfVersion KoDbBlockElement::elementVersion() const
{
    return static_cast<KoDb::KoDbZsfVersion>(impOf(this)->version);
}

KoDb::MaintenanceReleaseVersion KoDbBlockElement::elementMaintenanceVersion() const
{
    return static_cast<KoDb::MaintenanceReleaseVersion>(impOf(this)->maintenanceVersion);
}

bool KoDbBlockElement::isNewerThan(std::uint32_t maintenanceVersion) const
{
    const KoDbImpBlockElement* imp = impOf(this);
    if (imp->version == KoDbImpBlockElement::kUnknownVersion ||
        imp->maintenanceVersion == KoDbImpBlockElement::kUnknownMaintenance)
        return false;
    return (imp->version == KoDb::kZsf2007 && imp->maintenanceVersion > maintenanceVersion) ||
           imp->version > KoDb::kZsf2007;
}
