#include <kodb/database/core/database.h>
#include <kodb/database/entities/annotation_scale_reactor.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_var.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/annotative_content.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/objects/scales/xref_scales.h>
#include <kodb/runtime/host/host_preferences.h>

#include "database/core/database_imp.h"
#include "database/entities/layer_facts.h"
#include "database/header/annotation_scale_hooks.h"
#include "objects/scales/scale_imp.h"
#include "objects/scales/xref_scaling.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

KoDbAnnotationScaleCollection* scaleCollectionOf(KoDbDatabase* database)
{
    KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
    return manager ? KoDbAnnotationScaleCollection::cast(manager->contextCollection(KoString(kAnnotationScales)))
                   : nullptr;
}

/// The auto-scale modes of the host: for model space (TILEMODE on) and for layouts.
std::int16_t& modelMode()
{
    return getPrefsVariable()->annotationAutoScale;
}

std::int16_t& layoutMode()
{
    return getPrefsVariable()->annotationAutoScaleVisibility;
}

// Thread rule: each thread's own count of the auto-scale guards that it holds. A guard switches auto-scale off for
// its own thread's work, leaving the host's modes, and other threads' drawings, as they are.
thread_local int tAutoScaleDisabled = 0;

/// The annotative entities of the database, in handle order: every entity it holds (loaded when it is still in
/// the file) whose annotative extension says it is annotative.
/// Whether every scale's representation shows where the new scale is chosen: in model space ANNOALLVISIBLE.
bool allAnnotationsShow(KoDbDatabase& database)
{
    KoDbObjectContextManager* manager = database.objectContextManager();
    KoDbObjectContextCollection* views =
        manager ? manager->contextCollection(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION") : nullptr;
    std::unique_ptr<KoDbObjectContext> current(views ? views->currentContext(nullptr) : nullptr);
    const auto* view = KoDbAnnotationScaleView::cast(current.get());
    if (!view)
        return false;
    if (view->viewportId().isNull())
        return database.annoAllVisible();
    return kodbPSLayoutAnnoAllVisible(view->viewportId());
}

/// The layer rules of the auto-scale modes 1 to 3: locked layers protect their entities unless the mode is 2;
/// unless it is 3, so do layers that are off or frozen, also in some viewport.
bool layerAllowsAutoScale(const KoDbEntity& entity, std::int16_t mode, const KoArray<KoDbObjectId>& frozenInViewports)
{
    const KoDbObjectId layer = entity.layerId();
    if (layer.isNull() || !layer.isValid() || !kodb::isLayerRecord(layer))
        return false;
    if (mode != 2 && kodb::isLayerLocked(layer))
        return false;
    if (mode != 3 && (kodb::isLayerOffOrFrozen(layer) || frozenInViewports.contains(layer)))
        return false;
    return true;
}

/// Appends the layers that some viewport of the database freezes and that the list lacks. A layer missing from the
/// list would let the entities on it take the new scale, so a list that cannot be had whole is a failure.
Tarn::ErrorStatus addViewportFrozenLayers(KoDbDatabase& database, KoArray<KoDbObjectId>& layers)
{
    KoArray<KoDbObjectId> viewports;
    if (const Tarn::ErrorStatus gathered = kodb::viewportsOf(database, true, viewports); gathered != Tarn::eOk)
        return gathered;
    for (const KoDbObjectId viewportId : viewports) {
        KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForRead);
        if (viewport.status() != Tarn::eOk)
            continue;
        KoArray<KoDbObjectId> frozen;
        if (const Tarn::ErrorStatus listed = viewport->getFrozenLayerList(frozen); listed != Tarn::eOk)
            return listed;
        for (const KoDbObjectId layer : frozen)
            if (!layers.contains(layer) && layers.append(layer) < 0)
                return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

/// Gives the entity, open for write, the scale and notes it in `scaled` when it lacked it. A failure takes back what
/// the addition left behind, such as the data an attribute's placing could not finish.
Tarn::ErrorStatus addScale(KoDbEntity& entity, KoDbObjectContextPE& contexts, const KoDbAnnotationScale& scale,
                           KoArray<KoDbObjectId>& scaled)
{
    if (contexts.hasContext(&entity, scale))
        return Tarn::eOk;
    try {
        const Tarn::ErrorStatus added = contexts.addContext(&entity, scale);
        const bool has = contexts.hasContext(&entity, scale);
        if (added == Tarn::eOk && has)
            (void)scaled.append(entity.objectId()); // room was had before the first entity
        else if (added != Tarn::eOk && has)
            (void)contexts.removeContext(&entity, scale);
        return added;
    } catch (...) {
        if (contexts.hasContext(&entity, scale))
            (void)contexts.removeContext(&entity, scale);
        throw;
    }
}

/// Takes the scale back from the entities that the auto-scale gave it and gives the caller's frozen-layer list back
/// the length it came with.
void undoAutoScale(const KoArray<KoDbObjectId>& scaled, const KoDbAnnotationScale& scale,
                   KoArray<KoDbObjectId>& frozenLayers, int frozenBefore)
{
    for (const KoDbObjectId id : scaled) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForWrite);
        if (entity.status() != Tarn::eOk)
            continue;
        if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity))
            (void)contexts->removeContext(entity, scale);
    }
    frozenLayers.setLogicalLength(frozenBefore);
}

} // namespace

namespace kodb {

KoDbAnnotationScale* findUnitScaleContext(const KoDbAnnotationScaleCollection* scales)
{
    if (!scales)
        return nullptr;
    std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(scales->newIterator());
    if (!iterator)
        return nullptr;
    std::unique_ptr<KoDbAnnotationScale> candidate;
    for (; !iterator->done(); iterator->next()) {
        KoDbObjectContext* raw = nullptr;
        if (iterator->getContext(raw) != Tarn::eOk)
            continue;
        std::unique_ptr<KoDbAnnotationScale> context(KoDbAnnotationScale::cast(raw));
        if (!context) {
            delete raw;
            continue;
        }
        KoDbObjectPointer<KoDbScale> scale(context->imp()->scaleId(), KoDb::kForRead);
        if (scale.status() != Tarn::eOk)
            continue;
        if (scale->isUnitScale())
            return context.release();
        if (std::fabs(scale->scale() - 1.0) < 0.0001 && (!candidate || scale->scaleName() == u"1:1"))
            candidate = std::move(context);
    }
    return candidate.release();
}

} // namespace kodb

KoDbAnnotationScale* kodbGetUnitScaleContext(KoDbDatabase* database)
{
    return kodb::findUnitScaleContext(scaleCollectionOf(database));
}

// Naming the unit scale itself would open it twice, fail and clear its flag; it is a request to change nothing.
Tarn::ErrorStatus kodbSetUnitScaleContext(KoDbDatabase* database, KoDbAnnotationScale* scale)
{
    KoDbAnnotationScaleCollection* scales = scaleCollectionOf(database);
    if (!database || !scale || !scales)
        return Tarn::eInvalidInput;
    KoString name;
    if (scale->getName(name) != Tarn::eOk || !scales->hasContext(name))
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbAnnotationScale> previous(kodb::findUnitScaleContext(scales));
    const KoDbObjectId previousId = previous ? previous->imp()->scaleId() : KoDbObjectId::kNull;
    const KoDbObjectId givenId = scale->imp()->scaleId();
    KoDbObjectPointer<KoDbScale> given(givenId, KoDb::kForWrite);
    if (given.status() != Tarn::eOk)
        return given.status();
    if (given->setIsUnitScale(true) != Tarn::eOk)
        return Tarn::eInvalidInput;
    // The flag leaves only another scale: the previous one may be this one, found by its ratio alone, or none.
    if (previousId.isNull() || previousId == givenId)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbScale> former(previousId, KoDb::kForWrite);
    if (former.status() != Tarn::eOk) {
        (void)given->setIsUnitScale(false);
        return former.status();
    }
    return former->setIsUnitScale(false);
}

Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId, KoDbObjectId& newScaleId,
                                    KoArray<KoDbObjectId>& viewportFrozenLayers, KoArray<void*>* xrefDatabases)
{
    KoDbAnnotationScale previous;
    if (!previousScaleId.isNull())
        previous.imp()->setScaleId(previousScaleId);
    KoDbAnnotationScale next;
    if (!newScaleId.isNull())
        next.imp()->setScaleId(newScaleId);
    if (!database)
        return Tarn::eNullObjectPointer;
    const std::int16_t mode = tAutoScaleDisabled > 0 ? 0 : database->tilemode() ? modelMode() : layoutMode();
    if (mode <= 0)
        return Tarn::eOk;
    if (!newScaleId.isNull()) {
        double nextRatio = 1.0;
        double previousRatio = 1.0;
        (void)next.getScale(nextRatio);
        (void)previous.getScale(previousRatio);
        if (!previousScaleId.isNull() && std::fabs(nextRatio - previousRatio) < 0.0001)
            return Tarn::eOk;
    }
    KoArray<KoDbObjectId> entities;
    if (const Tarn::ErrorStatus gathered = kodbGetAnnotativeEntities(database, entities, false); gathered != Tarn::eOk)
        return gathered;
    // The entities given the new scale, taken back when a later step fails: room for all of them comes first.
    KoArray<KoDbObjectId> scaled;
    scaled.setPhysicalLength(entities.length());
    if (scaled.physicalLength() < entities.length())
        return Tarn::eOutOfMemory;
    // Modes from 3 on read no frozen layers: their list is emptied once nothing can fail any more.
    const int frozenBefore = viewportFrozenLayers.length();
    if (mode < 3) {
        try {
            if (const Tarn::ErrorStatus frozen = addViewportFrozenLayers(*database, viewportFrozenLayers);
                frozen != Tarn::eOk) {
                viewportFrozenLayers.setLogicalLength(frozenBefore);
                return frozen;
            }
        } catch (...) {
            viewportFrozenLayers.setLogicalLength(frozenBefore);
            throw;
        }
    }
    const bool allVisible = allAnnotationsShow(*database);
    std::map<KoDbDatabase*, KoArray<KoDbObjectId>> forXrefs;
    try {
        for (int at = 0; at < entities.length(); ++at) {
            const KoDbObjectId id = entities[at];
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() != Tarn::eOk)
                continue;
            if (mode < 4 && !layerAllowsAutoScale(*entity, mode, viewportFrozenLayers))
                continue;
            KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
            const bool eligible =
                contexts && (allVisible || previousScaleId.isNull() || contexts->hasContext(entity, previous));
            if (!eligible || entity->upgradeOpen() != Tarn::eOk)
                continue;
            KoDbDatabase* owner = entity->database();
            if (owner && !owner->xrefBlockId().isNull()) {
                if (forXrefs[owner].append(id) < 0) {
                    undoAutoScale(scaled, next, viewportFrozenLayers, frozenBefore);
                    return Tarn::eOutOfMemory;
                }
            } else if (const Tarn::ErrorStatus added = addScale(*entity, *contexts, next, scaled);
                       added == Tarn::eOutOfMemory) {
                undoAutoScale(scaled, next, viewportFrozenLayers, frozenBefore);
                return added;
            }
            (void)entity->downgradeOpen();
        }
        // Room for every database to be listed is had before any of them changes.
        if (xrefDatabases && !forXrefs.empty()) {
            const int needed = xrefDatabases->length() + static_cast<int>(forXrefs.size());
            if (xrefDatabases->physicalLength() < needed)
                xrefDatabases->setPhysicalLength(needed);
            if (xrefDatabases->physicalLength() < needed) {
                undoAutoScale(scaled, next, viewportFrozenLayers, frozenBefore);
                return Tarn::eOutOfMemory;
            }
        }
    } catch (...) {
        undoAutoScale(scaled, next, viewportFrozenLayers, frozenBefore);
        throw;
    }
    // The external references' objects take their own copies of the scale; a shortage there takes back every
    // scale given, here and in the references before.
    const int xrefsBefore = xrefDatabases ? xrefDatabases->length() : 0;
    std::vector<kodb::XrefScaling> xrefsDone;
    const auto undoXrefs = [&] {
        for (const kodb::XrefScaling& done : xrefsDone)
            kodb::takeBackXrefScaling(done);
        if (xrefDatabases)
            xrefDatabases->setLogicalLength(xrefsBefore);
        undoAutoScale(scaled, next, viewportFrozenLayers, frozenBefore);
    };
    try {
        xrefsDone.reserve(forXrefs.size());
        for (auto& [xref, ids] : forXrefs) {
            kodb::XrefScaling& done = xrefsDone.emplace_back();
            if (kodb::scaleXrefObjects(xref, ids, &next, done) == Tarn::eOutOfMemory) {
                undoXrefs();
                return Tarn::eOutOfMemory;
            }
            if (xrefDatabases)
                (void)xrefDatabases->append(xref); // room was had before the first reference
        }
    } catch (...) {
        undoXrefs();
        throw;
    }
    if (mode >= 3)
        viewportFrozenLayers.removeAll();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId, KoDbObjectId& newScaleId,
                                    KoArray<KoDbObjectId>& viewportFrozenLayers)
{
    return kodbAnnoAutoScale(database, previousScaleId, newScaleId, viewportFrozenLayers, nullptr);
}

Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId, KoDbObjectId& newScaleId)
{
    KoArray<KoDbObjectId> frozen;
    return kodbAnnoAutoScale(database, previousScaleId, newScaleId, frozen, nullptr);
}

KoDbDisableAnnoAutoScale::KoDbDisableAnnoAutoScale()
{
    ++tAutoScaleDisabled;
}

KoDbDisableAnnoAutoScale::~KoDbDisableAnnoAutoScale()
{
    --tAutoScaleDisabled;
}

KoDbAnnoScaleContextLock::KoDbAnnoScaleContextLock(KoDbDatabase* database, const KoDbObjectContextData* data)
{
    if (!database || !data)
        return;
    std::unique_ptr<KoDbObjectContext> context(data->context());
    if (!context)
        return;
    KoDbObjectContextManager* manager = database->objectContextManager();
    mCollection = manager ? manager->contextCollection(KoString(kAnnotationScales)) : nullptr;
    mLocked = mCollection && mCollection->lockContext(context.get()) == Tarn::eOk;
}

KoDbAnnoScaleContextLock::~KoDbAnnoScaleContextLock()
{
    if (mLocked && mCollection->locked())
        (void)mCollection->unlockContext();
    mLocked = false;
}

double getCurrentAnnoScaleFactor(KoDbDatabase* database, const KoDbObject* object)
{
    KoDbAnnotationScaleCollection* scales = scaleCollectionOf(database);
    if (!scales)
        return 1.0;
    std::unique_ptr<KoDbObjectContext> current(scales->currentContext(object));
    const KoDbAnnotationScale* scale = KoDbAnnotationScale::cast(current.get());
    double ratio = 1.0;
    if (scale)
        (void)scale->getScale(ratio);
    return ratio;
}

namespace kodb {

void currentAnnotationScaleChanging(KoDbDatabase* database, KoDbObjectId previous, KoDbObjectId next)
{
    KoDbObjectId from = previous;
    KoDbObjectId to = next;
    (void)kodbAnnoAutoScale(database, from, to);
    KoDbAnnotationScale scale;
    scale.imp()->setScaleId(next);
    notifyAnnotationScaleChanged(database, nullptr, &scale, previous.isNull());
}

} // namespace kodb

void KoDbHeader::restoreCannoscale()
{
    KoDbDatabase* database = mDatabase;
    if (!database)
        return;
    KoDbDisableAnnoAutoScale autoScaleOff;
    KoDbImpDatabase* imp = database->imp();
    KoDbHeader& header = *this;
    if (header.filedObject(KoDbHeader::FiledObject::kScaleListDictionary).isNull() &&
        !imp->namedObjectsDictionaryId().isNull()) {
        KoDbObjectPointer<KoDbDictionary> named(imp->namedObjectsDictionaryId(), KoDb::kForRead);
        KoDbObjectId listId;
        if (named.status() == Tarn::eOk && named->getAt(u"TARN_SCALELIST", listId) == Tarn::eOk)
            (void)header.setScaleListDictionary(listId);
        if (const Tarn::ErrorStatus closed = named.close(); closed != Tarn::eOk)
            KODB_FATAL(closed);
    }
    char16_t* name = nullptr;
    const bool found = getDictionaryVariable(database, u"CANNOSCALE", name);
    // The name is freed however the look-up ends, a failed allocation among the ways.
    const std::unique_ptr<char16_t[]> owned(name);
    if (found && name && *name) {
        if (KoDbAnnotationScaleCollection* scales = scaleCollectionOf(database)) {
            std::unique_ptr<KoDbObjectContext> named(scales->getContext(KoString(name)));
            if (KoDbAnnotationScale* scale = KoDbAnnotationScale::cast(named.get()))
                (void)database->setCannoscale(scale);
        }
    }
    if (database->cannoscaleId().isNull()) {
        if (std::unique_ptr<KoDbAnnotationScale> unit(kodbGetUnitScaleContext(database)); unit)
            (void)database->setCannoscale(unit.get());
    }
}

// The header's setter runs the auto-scaling and tells the reactors (through kodb::currentAnnotationScaleChanging).
Tarn::ErrorStatus KoDbDatabase::setCannoscale(KoDbAnnotationScale* scale)
{
    if (!scale)
        return Tarn::eInvalidInput;
    return setCannoscaleId(scale->imp()->scaleId());
}

Tarn::ErrorStatus kodbGetReferencedScales(KoDbDatabase* database, KoArray<KoDbObjectId>& ids)
{
    if (!KoDbImpDatabase::of(database))
        return Tarn::eNoDatabase;
    KoDbAnnotationScaleCollection* scales = scaleCollectionOf(database);
    return scales ? scales->referencedScaleIds(ids) : Tarn::eNotApplicable;
}

namespace kodb {

Tarn::ErrorStatus annotationScaleIdOf(const KoDbObject* object, KoDbObjectId& scaleId)
{
    scaleId.setNull();
    KoDbDatabase* database = object ? object->database() : nullptr;
    if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(object)) {
        const KoDbObjectContextData* data = contexts->getCurrentContextData(object, kAnnotationScales, false);
        if (const auto* scaleData = KoDbAnnotScaleObjectContextData::cast(data); scaleData)
            scaleId = scaleData->scaleId();
    }
    if (scaleId.isNull()) {
        if (std::unique_ptr<KoDbAnnotationScale> unit(kodbGetUnitScaleContext(database)); unit)
            scaleId = unit->imp()->scaleId();
    }
    if (scaleId.isNull()) {
        if (KoDbAnnotationScaleCollection* scales = scaleCollectionOf(database)) {
            std::unique_ptr<KoDbObjectContextCollectionIterator> iterator(scales->newIterator());
            KoDbObjectContext* first = nullptr;
            if (!iterator->done() && iterator->getContext(first) == Tarn::eOk) {
                scaleId = KoDbAnnotationScale::cast(first)->imp()->scaleId();
                delete first;
            }
        }
    }
    return scaleId.isNull() ? Tarn::eNullObjectId : Tarn::eOk;
}

} // namespace kodb
