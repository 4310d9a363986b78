// Block elements: names, alert states, visibility membership and the defaults of the element protocol.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/element_imp.h"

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
    (void)name;
    return Tarn::eNotImplementedYet;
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

Tarn::ErrorStatus KoDbBlockElement::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    (void)chain;
    (void)isNewest;
    return Tarn::eNotImplementedYet;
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

Tarn::ErrorStatus KoDbBlockElement::saveInstanceData(resbuf*& chain) const
{
    (void)chain;
    return Tarn::eNotImplementedYet;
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
    (void)block;
    return false;
}

bool KoDbBlockElement::onEndEdit(KoDbBlockTableRecord* block)
{
    (void)block;
    return false;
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
