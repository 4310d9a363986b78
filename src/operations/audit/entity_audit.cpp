// The audit of the data that every entity has: colour, linetype scale, layer and linetype.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_record.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include <string>

#include "blocks/records/entity_lists/space.h"
#include "database/entities/entity_imp.h"
#include "operations/audit/bad_layer.h"
#include "operations/audit/messages.h"
#include "runtime/host/fatal.h"

namespace {

// Falls back to the host's working database for an entity that belongs to no database. The result
// is null when there is no host either, so callers have to test it.
KoDbDatabase* databaseOf(const KoDbEntity* entity)
{
    if (KoDbDatabase* own = entity->database())
        return own;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Only the status matters here: the object is closed again at once, so the test leaves nothing
// open that could block a later open for write.
Tarn::ErrorStatus opensAs(KoDbObjectId id, const KoRxClass* required)
{
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, KoDb::kForRead, required, true);
    if (status == Tarn::eOk)
        (void)object->close();
    return status;
}

// A reference that the recover index redirects: the entity takes the replacement when fixing.
bool redirected(KoDbAuditInfo* info, KoDbEntity* entity, KoDbObjectId old, KoRxClass* required,
                const char16_t* nullText, const char16_t* badText, KoDbObjectId& replacement)
{
    // A fetch that fails is not reported here. The caller's own check of the same reference comes
    // after this one and handles a target that cannot be opened.
    if (info->fetchObject(old, replacement, required, true, true) != Tarn::eOk || replacement == old)
        return false;
    // Both modes report and return true, but the "Redirected" text appears only when fixing.
    // Storing the replacement in the entity is left to the caller.
    info->printError(entity, u"", old.isNull() ? nullText : badText, info->fixErrors() ? u"Redirected" : u"");
    return true;
}

} // namespace

// The layer that takes entities whose layer is lost; made when the drawing lacks it.
KoDbObjectId kodb::audit::badLayerOf(KoDbDatabase* database)
{
    // The table is opened for read first and upgraded to write only when the name is missing, so a
    // drawing that already has the layer is not written to. Each return after this open closes the
    // table.
    KoDbLayerTable* table = nullptr;
    if (!database || database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (table->getAt(kodb::audit::kBadLayerName, id) == Tarn::eOk) {
        (void)table->close();
        return id;
    }
    if (table->upgradeOpen() != Tarn::eOk) {
        (void)table->close();
        return KoDbObjectId::kNull;
    }
    auto* layer = new KoDbLayerTableRecord;
    (void)layer->setLinetypeObjectId(database->continuousLinetype());
    // Until add succeeds the new record belongs to this function, so a failure deletes it. After a
    // successful add it is closed instead, because the table holds it, and id names it.
    if (layer->setName(kodb::audit::kBadLayerName) != Tarn::eOk || table->add(id, layer) != Tarn::eOk) {
        delete layer;
        (void)table->close();
        return KoDbObjectId::kNull;
    }
    (void)layer->close();
    (void)table->close();
    return id;
}

// Returns true when the layer was found bad, whether or not it could be replaced. The entity
// itself is not changed: the replacement comes back in layerId, which keeps its old value when not
// fixing or when the bad layer could not be made. The caller compares the two ids to see whether
// there is something to set.
bool kodbiAuditBadLayer(KoDbAuditInfo* info, KoDbObjectId& layerId, KoDbEntity* entity)
{
    if (!info || !entity)
        return false;
    const Tarn::ErrorStatus status = opensAs(layerId, KoDbLayerTableRecord::desc());
    // A layer that opens well can still belong to another drawing. That case has status eOk, so
    // the report below puts eWrongDatabase in its place.
    if (status == Tarn::eOk && layerId.database() == entity->database())
        return false;
    const std::u16string value = kodb::formatMessage(kodb::msg::auditBadLayerValue);
    info->printError(entity, value.c_str(), tarnErrorStatusText(status == Tarn::eOk ? Tarn::eWrongDatabase : status),
                     kodb::audit::kBadLayerName);
    if (info->fixErrors()) {
        const KoDbObjectId badLayer = kodb::audit::badLayerOf(databaseOf(entity));
        if (!badLayer.isNull())
            layerId = badLayer;
    }
    return true;
}

// Returns the number of errors it met, starting with those of the ownership check, and leaves it
// to the caller to enter its own findings in the audit's totals. Each reference is first offered
// for redirection and then tested as it stands, so a successful redirection keeps the second test
// from replacing the reference with the fallback.
std::int32_t kodbiAuditEntityProperties(KoDbEntity* entity, KoDbAuditInfo* info)
{
    if (!entity || !info)
        return 0;
    auto* imp = static_cast<KoDbImpEntity*>(entity->imp());
    // Fixing needs both the audit's consent and an entity open for write. Otherwise errors are
    // still counted and the entity stays as it is.
    const bool fix = info->fixErrors() && entity->isWriteEnabled();
    std::int32_t errors = kodb::space::auditEntityOwnership(*entity, *info);

    // No class is required of the colour object: it is enough that it opens. The fix drops the
    // reference in favour of index 256, which is BYLAYER.
    if (imp->hasColorObject() && opensAs(imp->colorObjectId(), nullptr) != Tarn::eOk) {
        ++errors;
        if (fix)
            (void)entity->setColorIndex(256, false);
    }

    KoDbObjectId layer = entity->layerId();
    KoDbObjectId replacement;
    if (redirected(info, entity, layer, KoDbLayerTableRecord::desc(), u"Null Layer", u"Bad Layer", replacement)) {
        ++errors;
        // The local id follows only a setLayer that succeeded, so the check below tests the layer
        // the entity really has.
        if (fix && entity->setLayer(replacement, false, true) == Tarn::eOk)
            layer = replacement;
    }
    KoDbObjectId checked = layer;
    if (kodbiAuditBadLayer(info, checked, entity)) {
        ++errors;
        // An unchanged id means that no replacement was made, and setting it again would only
        // store the bad layer once more.
        if (fix && checked != layer)
            (void)entity->setLayer(checked, false, true);
    }

    const KoDbObjectId linetype = entity->linetypeId();
    if (redirected(info, entity, linetype, KoDbLinetypeTableRecord::desc(), u"Null Linetype", u"Bad Linetype",
                   replacement)) {
        ++errors;
        if (fix)
            (void)entity->setLinetype(replacement, false);
    }
    // The linetype is read from the entity again, not taken from the local above, so that a
    // replacement just set is the one tested.
    const Tarn::ErrorStatus linetypeStatus = opensAs(entity->linetypeId(), KoDbLinetypeTableRecord::desc());
    if (linetypeStatus != Tarn::eOk) {
        ++errors;
        const std::u16string byLayer = kodb::formatMessage(kodb::msg::auditLinetypeByLayer);
        info->printError(entity, u"Invalid linetype", tarnErrorStatusText(linetypeStatus), byLayer.c_str());
        if (fix) {
            KoDbDatabase* database = databaseOf(entity);
            if (database)
                (void)entity->setLinetype(database->byLayerLinetype(), false);
        }
    }
    return errors;
}

// Checks values stored in the entity itself, without opening other objects. Fixes go straight into
// the implementation object, and the count is returned to the caller.
std::int32_t kodbiCountEntityValueErrors(KoDbEntity* entity, KoDbAuditInfo* info)
{
    if (!entity || !info)
        return 0;
    auto* imp = static_cast<KoDbImpEntity*>(entity->imp());
    const bool fix = info->fixErrors() && entity->isWriteEnabled();
    std::int32_t errors = 0;
    // The stored index is only judged when no colour object is present.
    if (!imp->hasColorObject() && imp->colorIndex() > KoDbImpEntity::kColorIndexNotSet) {
        ++errors;
        info->printError(entity, u"Color", u"Out of range", u"BYLAYER");
        if (fix)
            imp->storeColorIndex(256);
    }
    // A local copy is checked, so a value that checkRealValue replaces does not reach the entity
    // unless fixing is on. Zero and negative scales are real numbers and need the second test.
    double scale = imp->linetypeScale();
    if (!KoUtil::checkRealValue(scale, 1.0, nullptr, nullptr) || scale <= 0.0) {
        ++errors;
        info->printError(entity, u"Linetype scale", u"Invalid", u"1");
        if (fix)
            imp->storeLinetypeScale(1.0);
    }
    return errors;
}
