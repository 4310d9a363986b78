// The annotation-scale composition reactor: per-scale copies of annotative entities before a write, and the
// annotative entities again after a read.

#include "operations/composition/anno_scale_composition.h"
#include "database/entities/exploded_pieces.h"

#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/records/sortents_table.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/layouts/layout.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/operations/xrefs/xref_graph.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/attributes/attribute.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/header/dimension_variable_codes.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "objects/scales/scale_imp.h"
#include "operations/composition/recompose_record.h"
#include "operations/xrefs/xref_internal.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using namespace kodb::anno;

namespace kodb::anno {

// The host's record lives for the whole process; its address is taken once.
bool keepsRepresentations()
{
    static const KoDbHostPreferences* const preferences = getPrefsVariable();
    return preferences->keepAnnotationRepresentations != 0;
}

// The Z axis of the entity's own coordinate system.
KoGeVector3d axisOf(const KoDbEntity* entity)
{
    KoGePlane plane;
    KoDb::Planarity planarity = KoDb::kNonPlanar;
    if (entity->getPlane(plane, planarity) == Tarn::eOk && planarity != KoDb::kNonPlanar)
        return plane.normal();
    return KoGeVector3d::kZAxis;
}

Tarn::ErrorStatus fetchContexts(const KoDbObjectContextPE* pe, const KoDbObject* object, Contexts& out)
{
    KoArray<void*> raw(0, 8);
    const Tarn::ErrorStatus status = pe->getContexts(object, kAnnotationScales, raw);
    for (int k = 0; k < raw.length(); ++k)
        out.items.emplace_back(static_cast<KoDbObjectContext*>(raw[k]));
    return status;
}

OlderForm olderFormOf(const KoRxClass* objectClass)
{
    if (!objectClass)
        return OlderForm::kNone;
    if (objectClass->isDerivedFrom(KoDbAttribute::desc()) ||
        objectClass->isDerivedFrom(KoDbAttributeDefinition::desc()))
        return OlderForm::kAttribute;
    // Tables keep what older releases lack through their own decomposeForSave, which the save calls.
    if (objectClass->isDerivedFrom(KoDbMText::desc()))
        return OlderForm::kMText;
    if (objectClass->isDerivedFrom(KoDbDimension::desc()))
        return OlderForm::kDimension;
    return OlderForm::kNone;
}

// What a class rewrites of an entity for releases that lack it, the entity's class being of that form; whether a
// read must take it back.
bool convertForOlderReleases(KoDbEntity* entity, OlderForm form)
{
    if (form == OlderForm::kNone || entity->isErased())
        return false;
    if (form == OlderForm::kAttribute)
        return convertMultilineAttribute(entity->database(), entity, false);
    if (form == OlderForm::kMText)
        return kodb::decomposeMTextForSave(*static_cast<KoDbMText*>(entity), KoDb::kZsfCurrent);
    auto* dimension = static_cast<KoDbDimension*>(entity);
    // Only a scale's DIMATFIT or DIMTMOVE above 1 does not fit such a file.
    if (!static_cast<const KoDbImpDimension*>(dimension->imp())->hasScaleFitOverride())
        return false;
    const bool upgraded = !dimension->isWriteEnabled() && dimension->upgradeOpen() == Tarn::eOk;
    const bool changed = kodb::keepFitOverridesForOlderRelease(*dimension);
    if (upgraded)
        (void)dimension->downgradeOpen();
    return changed;
}

bool convertForOlderReleases(KoDbEntity* entity)
{
    return convertForOlderReleases(entity, olderFormOf(entity->isA()));
}

void convertForOlderReleases(KoDbEntity* entity, OlderForm form, KoDbRecompositionSet& set)
{
    if (convertForOlderReleases(entity, form))
        (void)set.add(entity->objectId());
}

// The fit values of a dimension's scales that the older format kept aside as overrides come back, which is not a
// change of its graphics. Whether any came back.
bool takeFitOverridesBack(KoDbDimension& dimension)
{
    if (dimension.isErased())
        return false;
    auto* imp = static_cast<KoDbImpDimension*>(dimension.imp());
    std::vector<KoDbDimensionObjectContextData*> aside;
    for (KoDbDimensionObjectContextData* data : imp->everyScale())
        if (kodb::hasOverride(data, kodb::dimvar::kDimatfit) || kodb::hasOverride(data, kodb::dimvar::kDimtmove))
            aside.push_back(data);
    if (aside.empty() || (!dimension.isWriteEnabled() && dimension.upgradeOpen() != Tarn::eOk))
        return false;
    const bool graphicsWereModified = dimension.isModifiedGraphics();
    for (KoDbDimensionObjectContextData* data : aside)
        (void)kodb::takeFitOverridesBack(*data);
    if (!graphicsWereModified)
        imp->setFlag(KoDbImpObject::kGraphicsModified, false);
    return true;
}

// What convertForOlderReleases rewrote goes back, and a table takes back what it kept for the older form.
void takeBackOlderForm(KoDbEntity* entity)
{
    if (auto* table = KoDbTable::cast(entity); table && !table->isErased()) {
        (void)kodbRestoreTableRoundTrip(table);
        return;
    }
    takeBackAttributeConversion(entity->database(), entity);
    if (auto* mtext = KoDbMText::cast(entity); mtext && !mtext->isErased())
        kodb::restoreMTextAfterSave(*mtext);
}

KoDbObjectContextCollection* scaleCollection(KoDbDatabase* database)
{
    KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
    return manager ? manager->contextCollection(kAnnotationScales) : nullptr;
}

ScaleLock::ScaleLock(KoDbDatabase* database, const KoDbObjectContext* scale) : mCollection(scaleCollection(database))
{
    mLocked = mCollection && scale && mCollection->lockContext(scale) == Tarn::eOk;
}

ScaleLock::~ScaleLock()
{
    if (mLocked)
        (void)mCollection->unlockContext();
}

Tarn::ErrorStatus newAnonymousBlock(KoDbDatabase* database, KoDbObjectId& blockId)
{
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    auto* block = new KoDbBlockTableRecord;
    (void)block->setName(u"*U");
    (void)block->setBlockScaling(KoDbBlockTableRecord::kUniform);
    status = table->add(blockId, block);
    if (status != Tarn::eOk)
        delete block;
    else
        (void)block->close();
    (void)table->close();
    return status;
}

bool blockIsAnonymous(KoDbObjectId blockId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    return block.status() == Tarn::eOk && block->isAnonymous();
}

std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId)
{
    std::vector<KoDbObjectId> ids;
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (block.status() != Tarn::eOk || block->newIterator(iterator) != Tarn::eOk)
        return ids;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete iterator;
    return ids;
}

// Erases a block with everything in it.
void eraseBlock(KoDbObjectId blockId)
{
    for (const KoDbObjectId id : entitiesOf(blockId)) {
        KoDbObjectPointer<KoDbEntity> inside(id, KoDb::kForWrite);
        if (inside.status() == Tarn::eOk)
            (void)inside->erase();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    if (block.status() == Tarn::eOk)
        (void)block->erase();
}

bool isApplicationRegistered(KoDbDatabase* database, const char16_t* application)
{
    KoDbRegAppTable* table = nullptr;
    if (database->getSymbolTable(table, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool has = table->has(application);
    (void)table->close();
    return has;
}

bool isDecompositionApplicationRegistered(KoDbDatabase* database)
{
    return isApplicationRegistered(database, kDecomposition);
}

} // namespace kodb::anno

KORX_CONS_DEFINE_MEMBERS(KoDbAnnoScaleCompositionReactor, KoDbCompositionReactor)

KoDbAnnoScaleCompositionReactor::KoDbAnnoScaleCompositionReactor() : mImp(new KoDbImpAnnoScaleCompositionReactor)
{
    mImp->owner = this;
}

KoDbAnnoScaleCompositionReactor::~KoDbAnnoScaleCompositionReactor()
{
    delete mImp;
}

// Decomposition

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::beginDecompose(KoDbDatabase* database, KoDbRecompositionSet&,
                                                                  KoArray<KoDbObjectId>&)
{
    mImp->viewports.setLogicalLength(0);
    mImp->scaleViewports.clear();
    mImp->layersCreated = false;
    // A class's form holds for one pass: between saves modules load, connect classes to their parents and unload,
    // and another class may be made where a removed one was.
    mImp->olderForms = {};
    KoDbDictionary* opened = nullptr;
    if (database->getLayoutDictionary(opened, KoDb::kForRead) == Tarn::eOk) {
        std::vector<std::pair<std::int32_t, KoDbObjectId>> ordered;
        {
            KoDbObjectPointer<KoDbDictionary> layouts;
            (void)layouts.acquire(opened);
            std::unique_ptr<KoDbDictionaryIterator> entry(layouts->newIterator());
            for (; entry && !entry->done(); entry->next()) {
                KoDbObjectPointer<KoDbLayout> layout(entry->objectId(), KoDb::kForRead);
                if (layout.status() == Tarn::eOk)
                    ordered.emplace_back(layout->getTabOrder(), entry->objectId());
            }
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [order, id] : ordered) {
            KoDbObjectPointer<KoDbLayout> layout(id, KoDb::kForRead);
            if (layout.status() != Tarn::eOk)
                continue;
            const KoArray<KoDbObjectId> shown = layout->getViewportArray();
            for (int k = 1; k < shown.length(); ++k)
                mImp->viewports.append(shown[k]);
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    for (int index = 0; index < mImp->viewports.length(); ++index) {
        KoDbObjectPointer<KoDbViewport> viewport(mImp->viewports[index], KoDb::kForRead);
        status = viewport.status();
        if (status != Tarn::eOk)
            continue;
        const KoDbObjectId scale = viewport->annotationScale();
        if (scale.isNull())
            continue;
        auto& indexes = mImp->scaleViewports[static_cast<std::int64_t>(scale.asValue())];
        if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    }
    return status;
}

bool KoDbAnnoScaleCompositionReactor::decomposesClass(KoRxClass* objectClass) const
{
    return objectClass && objectClass->isDerivedFrom(KoDbEntity::desc()) &&
           objectClass->queryX(KoDbAnnotativeObjectPE::desc()) != nullptr;
}

namespace {

// The dimensions that measure an entity lose their association when it moves into a block of its own.
void dropDimensionAssociations(KoDbEntity& entity)
{
    std::vector<KoDbObjectId> watchers;
    if (const KoArray<void*>* entries = entity.reactors())
        for (int i = 0; i < entries->length(); ++i)
            if (kodbIsPersistentReactor((*entries)[i]))
                watchers.push_back(kodbPersistentReactorObjectId((*entries)[i]));
    for (const KoDbObjectId id : watchers) {
        KoDbObjectPointer<KoDbDimAssoc> assoc(id, KoDb::kForWrite);
        if (assoc.status() != Tarn::eOk)
            continue;
        (void)assoc->removeAssociativity(true);
        (void)entity.removePersistentReactor(id);
    }
}

// A hatch that is not annotative but keeps scale contexts (for annotative boundary objects) decomposes as well.
bool isNonAnnoHatchWithContexts(KoDbEntity* entity, const KoDbAnnotativeObjectPE* annotative,
                                const KoDbObjectContextPE* contexts)
{
    if (entity->isA() != KoDbHatch::desc() || !annotative || annotative->annotative(entity) || !contexts)
        return false;
    Contexts scales;
    return fetchContexts(contexts, entity, scales) == Tarn::eOk && !scales.items.empty();
}

// The reference and the hatch it stands for trade places in the draw order of their owner.
void swapDrawOrder(KoDbObjectId ownerId, KoDbObjectId first, KoDbObjectId second)
{
    KoDbObjectPointer<KoDbBlockTableRecord> owner(ownerId, KoDb::kForWrite);
    if (owner.status() != Tarn::eOk)
        return;
    KoDbSortentsTable* order = nullptr;
    if (owner->getSortentsTable(order, KoDb::kForWrite, true) != Tarn::eOk || !order)
        return;
    (void)order->swapOrder(first, second);
    (void)order->close();
}

// The decomposition of one annotative entity before a write: onto one scale's layer when one copy shows it
// everywhere, else into a block of per-scale copies, shown through a reference that takes the entity's place.
class ScaleDecomposition
{
public:
    ScaleDecomposition(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database, KoDbEntity* entity,
                       const KoDbAnnotativeObjectPE* annotative, const Contexts& scales, bool nonAnnoHatch,
                       KoArray<KoDbObjectId>& pendingRefresh)
        : mImp(imp), mDatabase(database), mEntity(entity), mAnnotative(annotative), mScales(scales),
          mOrientation(KoDbPaperOrientationPE::cast(entity->queryX(KoDbPaperOrientationPE::desc()))),
          mNonAnnoHatch(nonAnnoHatch), mPendingRefresh(pendingRefresh)
    {
        mPaperOriented = mOrientation && mOrientation->paperOrientation(entity);
    }

    Tarn::ErrorStatus run(KoDbRecompositionSet& set)
    {
        bool anyPerViewport = false;
        for (const auto& scale : mScales.items)
            anyPerViewport = anyPerViewport || perViewport(scale->uniqueIdentifier());
        if (mScales.items.size() == 1 && !anyPerViewport)
            return ontoScaleLayer(KoDbAnnotationScale::cast(mScales.items.front().get()), set);
        return intoScaleCopies(set);
    }

private:
    // A paper-oriented entity needs a copy of its own for every viewport of its scale that is twisted or looks
    // along another axis than its own.
    bool perViewport(std::int64_t scale) const
    {
        if (!mPaperOriented)
            return false;
        const auto found = mImp.scaleViewports.find(scale);
        if (found == mImp.scaleViewports.end())
            return false;
        for (const std::int32_t index : found->second) {
            KoDbObjectPointer<KoDbViewport> viewport(mImp.viewports[index], KoDb::kForRead);
            if (viewport.status() != Tarn::eOk)
                continue;
            if (viewport->twistAngle() != 0.0 || !viewport->viewDirection().isParallelTo(axisOf(mEntity)))
                return true;
        }
        return false;
    }

    // One scale shown alike everywhere: the entity itself, no longer annotative, moves to the scale's layer.
    Tarn::ErrorStatus ontoScaleLayer(const KoDbAnnotationScale* scale, KoDbRecompositionSet& set)
    {
        KoDbObjectId layerId;
        if (const Tarn::ErrorStatus status =
                mImp.getOrCreateDecompositionLayer(mEntity->layerId(), scale, mDatabase, layerId, kAllViewports);
            status != Tarn::eOk)
            return status;
        if (mEntity->upgradeOpen() != Tarn::eOk)
            return Tarn::eOk;
        if (!KoDbBlockReference::cast(mEntity)) {
            ScaleLock lock(mDatabase, scale);
            (void)mAnnotative->setAnnotative(mEntity, false);
        }
        if (auto* dimension = KoDbDimension::cast(mEntity))
            (void)dimension->recomputeDimBlock(true);
        (void)mEntity->setLayer(layerId, false, true);
        if (mNonAnnoHatch)
            (void)kodbSetAnnotative(mEntity, true, kNonAnnoHatchDecomposition, mDatabase);
        (void)mEntity->downgradeOpen();
        (void)convertForOlderReleases(mEntity);
        (void)set.add(mEntity->objectId());
        return Tarn::eOk;
    }

    // Several scales: one plain copy per scale in a new anonymous block, shown through a reference that takes the
    // entity's place and handle.
    Tarn::ErrorStatus intoScaleCopies(KoDbRecompositionSet& set)
    {
        if (const Tarn::ErrorStatus status = newAnonymousBlock(mDatabase, mBlockId); status != Tarn::eOk)
            return status;
        // An entity of a dynamic block's representation hands its element tag on to the reference that replaces it.
        std::int32_t tag = -1;
        KoDbObjectId tagged;
        mElementTag = kodbiGetBlockRepETag(mEntity, tag, tagged) == Tarn::eOk ? tag : -1;
        for (const auto& context : mScales.items) {
            bool complete = true;
            if (const Tarn::ErrorStatus status =
                    copiesForScale(KoDbAnnotationScale::cast(context.get()), set, complete);
                status != Tarn::eOk)
                return status;
            // A scale whose copy cannot be made would be missing from the file: the entity is then written whole.
            if (!complete) {
                eraseBlock(mBlockId);
                return Tarn::eOk;
            }
        }
        return replaceByReference(set);
    }

    // A copy of the entity in the block; false when none can be made.
    bool cloneOnce(KoDbObjectId& copy) const
    {
        KoArray<KoDbObjectId> cloned(0, 1);
        cloned.append(mEntity->objectId());
        KoDbIdMapping map;
        if (mDatabase->deepCloneObjects(cloned, mBlockId, map) != Tarn::eOk)
            return false;
        KoDbIdPair pair(mEntity->objectId(), KoDbObjectId::kNull, false, false, false);
        if (!map.compute(pair) || pair.value().isNull())
            return false;
        copy = pair.value();
        return true;
    }

    // The scale's copy on the scale's layer, plain or (a reference) keeping only this scale; for a paper-oriented
    // entity also a copy for each viewport that needs one, turned to the viewport, the first copy then showing in
    // model space alone.
    Tarn::ErrorStatus copiesForScale(const KoDbAnnotationScale* scale, KoDbRecompositionSet& set, bool& complete)
    {
        ScaleLock lock(mDatabase, scale);
        KoDbObjectId copy;
        if (!cloneOnce(copy)) {
            complete = false;
            return Tarn::eOk;
        }
        {
            KoDbObjectPointer<KoDbEntity> clone(copy, KoDb::kForWrite);
            if (clone.status() != Tarn::eOk)
                return Tarn::eOk;
            KoDbObjectId layerId;
            if (mImp.getOrCreateDecompositionLayer(clone->layerId(), scale, mDatabase, layerId, kAllViewports) ==
                Tarn::eOk)
                (void)clone->setLayer(layerId, false, true);
            if (!KoDbBlockReference::cast(clone.object())) {
                (void)mAnnotative->setAnnotative(clone, false);
            } else if (KoDbObjectContextPE* cloneContexts = KoDbObjectContextPE::getObjectContextPE(clone)) {
                for (const auto& other : mScales.items)
                    if (other->uniqueIdentifier() != scale->uniqueIdentifier())
                        (void)cloneContexts->removeContext(clone, *other);
            }
        }
        // The lines of multi-line attributes join the copy once it is closed.
        convertAttributesOf(mDatabase, copy, set);
        if (perViewport(scale->uniqueIdentifier()))
            if (const Tarn::ErrorStatus status = viewportCopies(scale, copy); status != Tarn::eOk)
                return status;
        // The copy is taken back with the entities of its block, before they are taken apart.
        KoDbObjectPointer<KoDbEntity> clone(copy, KoDb::kForWrite);
        if (clone.status() == Tarn::eOk)
            (void)convertForOlderReleases(clone.object());
        return Tarn::eOk;
    }

    Tarn::ErrorStatus viewportCopies(const KoDbAnnotationScale* scale, KoDbObjectId copy)
    {
        const KoDbObjectId layerOfEntity = mEntity->layerId();
        for (const std::int32_t index : mImp.scaleViewports[scale->uniqueIdentifier()]) {
            KoDbObjectId viewportLayer;
            if (const Tarn::ErrorStatus status =
                    mImp.getOrCreateDecompositionLayer(layerOfEntity, scale, mDatabase, viewportLayer, index);
                status != Tarn::eOk)
                return status;
            KoDbObjectId extra;
            if (!cloneOnce(extra))
                continue;
            KoDbObjectPointer<KoDbEntity> clone(extra, KoDb::kForWrite);
            if (clone.status() != Tarn::eOk)
                continue;
            (void)clone->setLayer(viewportLayer, false, true);
            KoDbObjectPointer<KoDbViewport> viewport(mImp.viewports[index], KoDb::kForRead);
            if (viewport.status() == Tarn::eOk)
                (void)mOrientation->applyPaperOrientationTransform(clone, viewport);
        }
        KoDbObjectId modelLayer;
        if (mImp.getOrCreateDecompositionLayer(layerOfEntity, scale, mDatabase, modelLayer, kModelSpaceOnly) ==
            Tarn::eOk) {
            KoDbObjectPointer<KoDbEntity> clone(copy, KoDb::kForWrite);
            if (clone.status() == Tarn::eOk)
                (void)clone->setLayer(modelLayer, false, true);
        }
        return Tarn::eOk;
    }

    // A reference to the block, marked as a decomposition, takes the entity's handle; the entity is erased.
    Tarn::ErrorStatus replaceByReference(KoDbRecompositionSet& set)
    {
        auto* shown = new KoDbBlockReference(KoGePoint3d(0, 0, 0), mBlockId);
        KoDbObjectId shownId;
        {
            KoDbObjectPointer<KoDbBlockTableRecord> owner(mEntity->ownerId(), KoDb::kForWrite);
            if (owner.status() != Tarn::eOk || owner->appendKoDbEntity(shownId, shown) != Tarn::eOk) {
                delete shown;
                return Tarn::eOutOfMemory;
            }
            (void)shown->setLayer(mEntity->layerId(), false, true);
            if (mElementTag >= 0)
                (void)kodbiSetBlockRepETag(shown, mElementTag);
            const char16_t* mark = KoDbMText::cast(mEntity)                 ? kMTextDecomposition
                                   : KoDbAttributeDefinition::cast(mEntity) ? kAttdefDecomposition
                                   : KoDbTable::cast(mEntity)               ? kTableDecomposition
                                   : mNonAnnoHatch                          ? kNonAnnoHatchDecomposition
                                                                            : kDecomposition;
            (void)kodbSetAnnotative(shown, true, mark, mDatabase);
            (void)shown->close();
        }
        if (mEntity->upgradeOpen() != Tarn::eOk) {
            KoDbObjectPointer<KoDbEntity> unused(shownId, KoDb::kForWrite);
            if (unused.status() == Tarn::eOk)
                (void)unused->erase();
            return Tarn::eOk;
        }
        const KoDbObjectId entityId = mEntity->objectId();
        if (KoDbHatch::cast(mEntity)) {
            // A hatch keeps its handle: the reference takes its place in the draw order, and its graphics are made
            // anew after the write.
            swapDrawOrder(mEntity->ownerId(), entityId, shownId);
            mPendingRefresh.append(entityId);
        } else if (const Tarn::ErrorStatus status = mEntity->swapIdWith(shownId); status != Tarn::eOk) {
            (void)mEntity->downgradeOpen();
            return status;
        }
        (void)mEntity->erase();
        (void)set.add(entityId);
        return Tarn::eOk;
    }

    KoDbImpAnnoScaleCompositionReactor& mImp;
    KoDbDatabase* const mDatabase;
    KoDbEntity* const mEntity;
    std::int32_t mElementTag = -1;
    const KoDbAnnotativeObjectPE* const mAnnotative;
    const Contexts& mScales;
    const KoDbPaperOrientationPE* const mOrientation;
    bool mPaperOriented = false;
    KoDbObjectId mBlockId;
    const bool mNonAnnoHatch;
    KoArray<KoDbObjectId>& mPendingRefresh;
};

// The scale that a dimension's data stands for, by its identifier (0 for the default data of a dimension that is
// not annotative).
std::int64_t scaleOf(const KoDbDimensionObjectContextData& data)
{
    const std::unique_ptr<KoDbObjectContext> scale(data.context());
    return scale ? scale->uniqueIdentifier() : 0;
}

// The rebuild marks of a dimension's scales; none for another entity.
std::map<std::int64_t, bool> scaleRebuilds(KoDbEntity* entity)
{
    std::map<std::int64_t, bool> marks;
    if (auto* dimension = KoDbDimension::cast(entity))
        for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
            marks[scaleOf(*data)] = data->recomputeDimBlock();
    return marks;
}

// Each scale that the dimension still has takes back its mark; a scale that came meanwhile keeps its own.
void restoreScaleRebuilds(KoDbEntity* entity, const std::map<std::int64_t, bool>& marks)
{
    auto* dimension = KoDbDimension::cast(entity);
    if (!dimension)
        return;
    for (KoDbDimensionObjectContextData* data : static_cast<KoDbImpDimension*>(dimension->imp())->everyScale())
        if (const auto found = marks.find(scaleOf(*data)); found != marks.end())
            (void)data->setRecomputeDimBlock(found->second);
}

// Without kept representations an older file shows one scale: the current one becomes the entity's default, and
// the entity takes the form of older releases.
void keepCurrentScaleOnly(KoDbDatabase* database, KoDbEntity* entity, KoDbObjectContextPE* contexts, OlderForm form,
                          KoDbRecompositionSet& set)
{
    KoDbObjectContextCollection* collection = scaleCollection(database);
    std::unique_ptr<KoDbObjectContext> current(collection ? collection->currentContext(entity) : nullptr);
    if (contexts && current && entity->upgradeOpen() == Tarn::eOk) {
        // Which scale is the default changes the graphics of none: each scale keeps what it shows, so the close
        // that follows does not lay the entity out anew (a dimension would make new blocks for scales that do not
        // own theirs, and the file would name other blocks than the drawing). Nor does it mark a scale of a
        // dimension for a rebuild, though the fit values of the new default become the dimension's own.
        const bool graphicsChanged = entity->isModifiedGraphics();
        const auto rebuilds = scaleRebuilds(entity);
        (void)contexts->setDefaultContext(entity, *current);
        if (!graphicsChanged)
            kodbClearGraphicsModified(entity);
        restoreScaleRebuilds(entity, rebuilds);
        (void)entity->downgradeOpen();
    }
    convertForOlderReleases(entity, form, set);
}

// A reference to a block that a read made of what an older release drew on a decomposition layer is taken apart
// again: its pieces go back into its owner on the layer of the block's scale and source layer, and the reference,
// the block and what it holds are erased. Answers through `recomposed` whether the block was such a block.
void explodeRecomposedReference(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database,
                                KoDbBlockReference* reference, bool& recomposed)
{
    const KoDbObjectId blockId = reference->blockTableRecord();
    KoDbObjectId ids[3];
    {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
        recomposed = block.status() == Tarn::eOk && readRecordIds(block, kBlockInfoKey, ids) == Tarn::eOk;
    }
    if (!recomposed)
        return;
    std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(ids[0]));
    KoDbObjectId layerId;
    if (imp.getOrCreateDecompositionLayer(ids[1], scale.get(), database, layerId, kAllViewports) != Tarn::eOk)
        return;
    KoArray<KoDbEntity*> pieces(0, 8);
    if (reference->explode(pieces) != Tarn::eOk || reference->upgradeOpen() != Tarn::eOk) {
        for (KoDbEntity* piece : pieces)
            delete piece;
        return;
    }
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(reference->ownerId(), KoDb::kForWrite);
        for (KoDbEntity* piece : pieces) {
            if (owner.status() != Tarn::eOk || owner->appendKoDbEntity(piece) != Tarn::eOk) {
                delete piece;
                continue;
            }
            (void)piece->setLayer(layerId, false, true);
            (void)piece->close();
        }
    }
    (void)reference->erase();
    eraseBlock(blockId);
}

} // namespace

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::decomposeObject(KoDbDatabase* database, KoDbObject* object,
                                                                   KoDbRecompositionSet& set,
                                                                   KoArray<KoDbObjectId>& pendingRefresh)
{
    // Table styles keep their cell styles through their own reactor, which runs before this one. What this asks
    // first of the object, decomposesClass asks of its class.
    auto* entity = KoDbEntity::cast(object);
    if (!entity || entity->ownerId().isNull())
        return Tarn::eOk;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(entity);
    const bool isAnnotative = annotative && annotative->annotative(entity);
    // The entity's contexts are looked for only where they matter: an annotative entity, or a hatch that is not.
    KoDbObjectContextPE* contexts = nullptr;
    if (annotative && (isAnnotative || entity->isA() == KoDbHatch::desc()))
        contexts = KoDbObjectContextPE::getObjectContextPE(entity);
    const bool nonAnnoHatch = !isAnnotative && isNonAnnoHatchWithContexts(entity, annotative, contexts);
    if (!annotative || (!isAnnotative && !nonAnnoHatch) || entity->isErased()) {
        convertForOlderReleases(entity, mImp->olderForms.of(entity->isA()), set);
        return Tarn::eOk;
    }
    // A definition that is not constant shows only through the attributes made from it.
    if (const auto* definition = KoDbAttributeDefinition::cast(entity); definition && !definition->isConstant()) {
        convertForOlderReleases(entity, mImp->olderForms.of(entity->isA()), set);
        return Tarn::eOk;
    }
    if (!keepsRepresentations()) {
        keepCurrentScaleOnly(database, entity, contexts, mImp->olderForms.of(entity->isA()), set);
        return Tarn::eOk;
    }
    if (!contexts || !contexts->supportsCollection(entity, kAnnotationScales))
        return Tarn::eOk;
    if (KoDbAnnoScaleCompositionHandler* handler = kodbAnnoScaleCompositionHandler())
        if (!handler->mayDecompose(entity))
            return Tarn::eOk;
    // Attributes of annotative blocks are only converted; those of other blocks decompose their reference.
    if (KoDbAttribute::cast(entity)) {
        if (isInAnnotativeBlock(entity)) {
            convertMultilineAttribute(database, entity, set, true);
            return Tarn::eOk;
        }
        KoDbObjectPointer<KoDbBlockReference> owner(entity->ownerId(), KoDb::kForRead);
        return owner.status() == Tarn::eOk ? decomposeAttributes(database, owner, set) : owner.status();
    }

    if (auto* reference = KoDbBlockReference::cast(entity); reference && reference->isA() == KoDbBlockReference::desc())
        if (bool recomposed = false; explodeRecomposedReference(*mImp, database, reference, recomposed), recomposed)
            return Tarn::eOk;

    Contexts scales;
    if (const Tarn::ErrorStatus status = fetchContexts(contexts, entity, scales); status != Tarn::eOk)
        return status;
    if (scales.items.empty())
        return Tarn::eOk;
    return ScaleDecomposition(*mImp, database, entity, annotative, scales, nonAnnoHatch, pendingRefresh).run(set);
}

namespace {

// Whether a referenced drawing keeps annotation representations worth layers in the host: its recomposition record
// lists something other than a table style, or one of its blocks is annotative.
bool keepsAnnotativeRepresentations(KoDbDatabase& drawing)
{
    for (const KoDbObjectId id : kodb::recompose::recordedIds(drawing)) {
        const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
        if (object.status() == Tarn::eOk && !KoDbTableStyle::cast(object.object()))
            return true;
    }
    KoDbBlockTable* blocks = nullptr;
    if (drawing.getSymbolTable(blocks, KoDb::kForRead) != Tarn::eOk)
        return false;
    bool annotative = false;
    KoDbBlockTableIterator* walk = nullptr;
    if (blocks->newIterator(walk) == Tarn::eOk && walk) {
        for (; !walk->done() && !annotative; walk->step()) {
            KoDbBlockTableRecord* block = nullptr;
            if (walk->getRecord(block, KoDb::kForRead) != Tarn::eOk)
                continue;
            const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(block);
            annotative = pe && pe->annotative(block);
            (void)block->close();
        }
        delete walk;
    }
    (void)blocks->close();
    return annotative;
}

// The decomposition layers, in the host, of the annotative entities that a resolved reference shows: one per
// entity layer and scale. An entity on layer "0" gets a layer named after the reference.
Tarn::ErrorStatus makeReferenceLayers(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database,
                                      const KoDbBlockTableRecord& block)
{
    KoDbBlockTableRecordIterator* walk = nullptr;
    if (block.newIterator(walk) != Tarn::eOk || !walk)
        return Tarn::eOk;
    const std::unique_ptr<KoDbBlockTableRecordIterator> owned(walk);
    const char16_t* blockName = nullptr;
    (void)block.getName(blockName);
    for (; !walk->done(); walk->step()) {
        KoDbEntity* entity = nullptr;
        if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbObjectPointer<KoDbEntity> held;
        (void)held.acquire(entity);
        entity = held.object();
        const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(entity);
        KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(entity);
        if (!annotative || !annotative->annotative(entity) || !pe || !pe->supportsCollection(entity, kAnnotationScales))
            continue;
        Contexts scales;
        if (const Tarn::ErrorStatus status = fetchContexts(pe, entity, scales); status != Tarn::eOk)
            return status;
        bool onLayerZero = false;
        {
            const KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
            const char16_t* name = nullptr;
            onLayerZero = layer.status() == Tarn::eOk && layer->getName(name) == Tarn::eOk && name &&
                          std::u16string_view(name) == u"0";
        }
        for (const std::unique_ptr<KoDbObjectContext>& context : scales.items) {
            const auto* scale = KoDbAnnotationScale::cast(context.get());
            if (!scale)
                continue;
            if (onLayerZero && blockName)
                imp.layerNamePrefix = blockName;
            KoDbObjectId layerId;
            const Tarn::ErrorStatus status =
                imp.getOrCreateDecompositionLayer(entity->layerId(), scale, database, layerId, kAllViewports);
            imp.layerNamePrefix.clear();
            if (status != Tarn::eOk)
                return status;
        }
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::endDecompose(KoDbDatabase* database, KoDbRecompositionSet&,
                                                                KoArray<KoDbObjectId>&)
{
    if (keepsRepresentations() && database)
        for (const KoDbObjectId id : kodb::xrefs::xrefBlockIds(*database)) {
            const KoDbObjectPointer<KoDbBlockTableRecord> block(id, KoDb::kForRead);
            if (block.status() != Tarn::eOk || block->xrefStatus() != KoDb::kXrefStatusResolved)
                continue;
            KoDbDatabase* drawing = block->xrefDatabase();
            if (!drawing || !keepsAnnotativeRepresentations(*drawing))
                continue;
            if (const Tarn::ErrorStatus status = makeReferenceLayers(*mImp, database, *block.object());
                status != Tarn::eOk)
                return status;
        }
    if (mImp->layersCreated)
        return mImp->savePerScaleLayerState(database);
    return Tarn::eOk;
}

// Recomposition

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::beginRecompose(KoDbDatabase* database, KoDbRecompositionSet&)
{
    Tarn::ErrorStatus status = kodbPurgeTemporaryLayerStates(database);
    if (status != Tarn::eOk && status != Tarn::eKeyNotFound)
        return status;
    std::vector<KoDbObjectId> handled;
    for (const KoDbObjectId id : decompositionLayers(database)) {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForRead);
        if (layer.status() != Tarn::eOk) {
            database->imp()->countError();
            continue;
        }
        KoDbObjectId scaleId;
        KoDbObjectId sourceId;
        std::int32_t viewport = 0;
        if (readScaleInfo(layer, scaleId, sourceId, viewport) != Tarn::eOk || !scaleId.isValid() ||
            !sourceId.isValid() || std::find(handled.begin(), handled.end(), sourceId) != handled.end())
            continue;
        KoDbObjectPointer<KoDbLayerTableRecord> source(sourceId, KoDb::kForRead);
        if (source.status() != Tarn::eOk) {
            database->imp()->countError();
            continue;
        }
        if (!source->isOff()) {
            handled.push_back(sourceId);
        } else if (!layer->isOff() && source->upgradeOpen() == Tarn::eOk) {
            source->setIsOff(false);
            handled.push_back(sourceId);
        }
    }
    return Tarn::eOk;
}

namespace {

const char16_t* const kReferenceMarks[] = {kDecomposition, kAttdefDecomposition, kMTextDecomposition,
                                           kTableDecomposition, kNonAnnoHatchDecomposition};

// Puts an entity drawn on a decomposition layer back on the layer the decomposition layer was made from. A layer
// whose source is unknown or no longer there is kept, and so is the entity on it, as when the entity cannot be
// changed.
Tarn::ErrorStatus moveToSourceLayer(KoDbObjectPointer<KoDbEntity>& entity, KoArray<KoDbObjectId>& keptLayers)
{
    const KoDbObjectId layerId = entity->layerId();
    KoDbObjectId scaleId;
    KoDbObjectId sourceId;
    std::int32_t viewport = 0;
    bool known = false;
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForRead);
        known = layer.status() == Tarn::eOk && readScaleInfo(layer, scaleId, sourceId, viewport) == Tarn::eOk;
    }
    // Without a live source layer to go to, or when the entity cannot be changed, the entity stays where it is,
    // and so does its layer.
    if (known && sourceId.isValid() && !sourceId.isErased() && entity->upgradeOpen() == Tarn::eOk &&
        entity->setLayer(sourceId, false, true) == Tarn::eOk)
        return Tarn::eOk;
    if (!keptLayers.contains(layerId))
        keptLayers.append(layerId);
    return Tarn::eOk;
}

// Reads the record that a re-blocking block keeps of its scale, its source layer and the space it came from.
Tarn::ErrorStatus readBlockInfo(KoDbObjectId blockId, KoDbObjectId& scaleId, KoDbObjectId& sourceLayerId,
                                KoDbObjectId& ownerId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return block.status();
    KoDbObjectId ids[3];
    const Tarn::ErrorStatus status = readRecordIds(block, kBlockInfoKey, ids);
    if (status == Tarn::eOk) {
        scaleId = ids[0];
        sourceLayerId = ids[1];
        ownerId = ids[2];
    }
    return status;
}

// A block reference as recomposition treats one: a table, though a reference to its block, is recomposed like an
// MText, made annotative again rather than given a scale.
bool isPlainReference(const KoDbEntity* entity)
{
    return KoDbBlockReference::cast(entity) && !KoDbTable::cast(entity);
}

// An entity made annotative again at the locked scale. A table's extension refuses to be made annotative (its state
// comes from its style), and reading the table's record left it plain: its own flag is written again and the scale
// added, without the hook that would grow it, since its copy already stands at the size it has as annotative.
void makeAnnotativeAgain(KoDbDatabase* database, KoDbEntity* entity, const KoDbAnnotativeObjectPE* annotative)
{
    if (!KoDbTable::cast(entity)) {
        (void)annotative->setAnnotative(entity, true);
        return;
    }
    if (annotative->annotative(entity) ||
        kodbSetAnnotative(entity, true, kodbAnnotativeApplication, database) != Tarn::eOk)
        return;
    if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity))
        (void)contexts->addCurrentContext(entity, kAnnotationScales, nullptr);
}

bool isDecompositionReference(const KoDbEntity* entity)
{
    if (entity->isA() != KoDbBlockReference::desc())
        return false;
    return std::any_of(std::begin(kReferenceMarks), std::end(kReferenceMarks),
                       [&](const char16_t* mark) { return kodbAnnotative(entity, mark); });
}

// A dimension's scales that stay keep what they show: normalizing the scales is no change of its graphics.
class DimensionGraphicsKept
{
public:
    explicit DimensionGraphicsKept(KoDbEntity* entity)
        : mEntity(KoDbDimension::cast(entity) && !entity->isModifiedGraphics() ? entity : nullptr)
    {}
    ~DimensionGraphicsKept()
    {
        if (mEntity && mEntity->isWriteEnabled())
            kodbClearGraphicsModified(mEntity);
    }
    DimensionGraphicsKept(const DimensionGraphicsKept&) = delete;
    DimensionGraphicsKept& operator=(const DimensionGraphicsKept&) = delete;

private:
    KoDbEntity* mEntity;
};

// An entity left without scales stops being annotative; a reference takes the current scale instead.
void normalize(KoDbDatabase* database, KoDbEntity* entity)
{
    const DimensionGraphicsKept kept(entity);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(entity);
    if (!contexts || !annotative || !annotative->annotative(entity))
        return;
    if (contexts->numContexts(entity, kAnnotationScales) > 0)
        (void)contexts->removeInvalidContexts(entity, kAnnotationScales);
    if (contexts->numContexts(entity, kAnnotationScales) > 0)
        return;
    if (!isPlainReference(entity)) {
        (void)annotative->setAnnotative(entity, false);
    } else if (!database->cannoscaleId().isNull()) {
        std::unique_ptr<KoDbAnnotationScale> current(kodb::newBoundAnnotationScale(database->cannoscaleId()));
        (void)contexts->addContext(entity, *current);
    }
}

// The annotative attributes of the references of a block to blocks that are not annotative.
void normalizeReferenceAttributes(KoDbDatabase* database, KoDbObjectId blockId)
{
    for (const KoDbObjectId id : entitiesOf(blockId)) {
        std::vector<KoDbObjectId> attributes;
        {
            KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
            if (reference.status() != Tarn::eOk)
                continue;
            KoDbObjectPointer<KoDbBlockTableRecord> block(reference->blockTableRecord(), KoDb::kForRead);
            const KoDbAnnotativeObjectPE* annotative =
                block.status() == Tarn::eOk ? KoDbAnnotativeObjectPE::of(block.object()) : nullptr;
            if (annotative && annotative->annotative(block.object()))
                continue;
            std::unique_ptr<KoDbObjectIterator> each(reference->attributeIterator());
            for (; each && !each->done(); each->step())
                attributes.push_back(each->objectId());
        }
        for (const KoDbObjectId attributeId : attributes) {
            KoDbObjectPointer<KoDbEntity> attribute(attributeId, KoDb::kForWrite);
            if (attribute.status() == Tarn::eOk)
                normalize(database, attribute);
        }
    }
}

} // namespace

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::recomposeObject(KoDbDatabase* database, KoDbObject* object,
                                                                   KoDbRecompositionSet& set)
{
    // Table styles take back their cell styles through the table styles' own reactor, which kept them.
    if (KoDbTableStyle::cast(object))
        return Tarn::eOk;
    if (auto* dimension = KoDbDimension::cast(object); dimension && takeFitOverridesBack(*dimension))
        return Tarn::eOk;
    auto* entity = KoDbEntity::cast(object);
    if (!entity || entity->isErased() || !entity->layerId().isValid())
        return Tarn::eOk;
    bool onDecompositionLayer = false;
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
        onDecompositionLayer = layer.status() == Tarn::eOk && isDecompositionLayer(layer);
    }
    if (isDecompositionReference(entity))
        return recomposeReference(database, KoDbBlockReference::cast(entity), set);
    if (auto* reference = KoDbBlockReference::cast(entity);
        reference && kodbAnnotative(reference, kAttributeDecomposition))
        return recomposeAttributes(database, reference, set);
    if (!onDecompositionLayer) {
        giveAttributeAScale(database, entity);
        if (entity->upgradeOpen() == Tarn::eOk) {
            if (!isPlainReference(entity))
                takeBackOlderForm(entity);
            normalize(database, entity);
        }
        return Tarn::eOk;
    }

    KoDbObjectId scaleId;
    KoDbObjectId sourceId;
    std::int32_t viewport = 0;
    {
        KoDbObjectPointer<KoDbLayerTableRecord> layer(entity->layerId(), KoDb::kForRead);
        if (readScaleInfo(layer, scaleId, sourceId, viewport) != Tarn::eOk || !scaleId.isValid() ||
            !sourceId.isValid()) {
            mImp->keptLayers.append(entity->layerId());
            return Tarn::eOk;
        }
    }
    if (entity->upgradeOpen() != Tarn::eOk)
        return Tarn::eOk;
    {
        KoDbObjectPointer<KoDbLayerTableRecord> source(sourceId, KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            mImp->keptLayers.append(entity->layerId());
        else
            (void)entity->setLayer(sourceId, false, true);
    }
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(entity);
    std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
    if (!annotative)
        return reblock(database, entity, *scale, sourceId);
    if (!isPlainReference(entity))
        takeBackOlderForm(entity);
    if (isPlainReference(entity)) {
        if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(entity))
            (void)contexts->addContext(entity, *scale);
    } else {
        ScaleLock lock(database, scale.get());
        makeAnnotativeAgain(database, entity, annotative);
    }
    normalize(database, entity);
    return Tarn::eOk;
}

namespace {

// The entities of a block take back the older forms they were converted to.
void takeBackOlderForms(KoDbObjectId blockId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    KoDbBlockTableRecordIterator* entities = nullptr;
    if (block.status() != Tarn::eOk || block->newIterator(entities) != Tarn::eOk)
        return;
    std::vector<KoDbObjectId> ids;
    for (; !entities->done(); entities->step()) {
        KoDbObjectId id;
        if (entities->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete entities;
    for (const KoDbObjectId id : ids) {
        KoDbObjectPointer<KoDbEntity> inner(id, KoDb::kForWrite);
        if (inner.status() == Tarn::eOk)
            takeBackOlderForm(inner.object());
    }
}

// The pieces of an exploded reference, each on a decomposition layer of one scale, give the first piece (already
// in the drawing) their scales: each piece goes back to its source layer, and the first becomes annotative.
// Layers of a viewport's pieces are kept for later.
void gatherPieceScales(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database,
                       const KoArray<KoDbEntity*>& pieces, bool wasHatch)
{
    KoDbEntity* master = pieces[0];
    KoDbObjectContextPE* masterContexts = KoDbObjectContextPE::getObjectContextPE(master);
    const bool masterTakesScales = masterContexts && masterContexts->supportsCollection(master, kAnnotationScales);
    for (int k = 0; k < pieces.length(); ++k) {
        KoDbEntity* piece = pieces[k];
        KoDbObjectId scaleId;
        KoDbObjectId sourceId;
        std::int32_t viewport = 0;
        KoDbObjectPointer<KoDbLayerTableRecord> layer(piece->layerId(), KoDb::kForRead);
        if (layer.status() != Tarn::eOk || !isDecompositionLayer(layer) ||
            readScaleInfo(layer, scaleId, sourceId, viewport) != Tarn::eOk || !scaleId.isValid() || !sourceId.isValid())
            continue;
        if (viewport >= 0) {
            imp.keptLayers.append(piece->layerId());
            continue;
        }
        (void)layer.close();
        (void)piece->setLayer(sourceId, false, true);
        std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
        ScaleLock lock(database, scale.get());
        if (k == 0) {
            const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(master);
            if (annotative && !isPlainReference(master) && !wasHatch)
                makeAnnotativeAgain(database, master, annotative);
        } else if (masterTakesScales && !masterContexts->hasContext(master, *scale)) {
            KoDbObjectContextPE* pieceContexts = KoDbObjectContextPE::getObjectContextPE(piece);
            KoDbObjectContextData* data = pieceContexts ? pieceContexts->getContextData(piece, *scale) : nullptr;
            (void)masterContexts->addContext(master, *scale, data);
        }
    }
}

} // namespace

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::recomposeReference(KoDbDatabase* database,
                                                                      KoDbBlockReference* reference,
                                                                      KoDbRecompositionSet& set)
{
    if (reference->upgradeOpen() != Tarn::eOk)
        return Tarn::eOk;
    const bool wasHatch = kodbAnnotative(reference, kNonAnnoHatchDecomposition);
    if (kodbAnnotative(reference, kAttdefDecomposition))
        takeBackBlockAttributeConversions(database, reference->blockTableRecord());
    if (kodbAnnotative(reference, kMTextDecomposition) || kodbAnnotative(reference, kTableDecomposition))
        takeBackOlderForms(reference->blockTableRecord());
    for (const char16_t* mark : kReferenceMarks)
        if (kodbAnnotative(reference, mark))
            (void)kodbSetAnnotative(reference, false, mark, database);
    KoArray<KoDbEntity*> pieces(0, 8);
    Tarn::ErrorStatus status = reference->explode(pieces);
    if (status != Tarn::eOk) {
        kodb::deletePieces(pieces);
        return status;
    }
    const auto dropPieces = [&](int from) {
        for (int k = from; k < pieces.length(); ++k)
            delete pieces[k];
    };
    if (pieces.isEmpty())
        return Tarn::eOk;
    KoDbObjectPointer<KoDbBlockTableRecord> owner(reference->ownerId(), KoDb::kForWrite);
    if (owner.status() != Tarn::eOk) {
        dropPieces(0);
        return owner.status();
    }
    KoDbEntity* master = pieces[0];
    // The boundary objects that the hatch follows again are listed before it joins the drawing.
    KoArray<KoDbObjectId> boundary;
    if (const KoDbHatch* hatch = wasHatch ? KoDbHatch::cast(master) : nullptr; hatch && hatch->associative())
        if ((status = hatch->getAssocObjIds(boundary)) != Tarn::eOk) {
            dropPieces(0);
            return status;
        }
    KoDbObjectId masterId;
    if ((status = owner->appendKoDbEntity(masterId, master)) != Tarn::eOk) {
        dropPieces(0);
        return status;
    }
    (void)owner.close();
    gatherPieceScales(*mImp, database, pieces, wasHatch);
    dropPieces(1);
    normalize(database, master);
    (void)master->close();

    const KoDbObjectId blockId = reference->blockTableRecord();
    if (!wasHatch) {
        KoDbObjectPointer<KoDbEntity> moved(masterId, KoDb::kForWrite);
        if (moved.status() == Tarn::eOk)
            (void)moved->swapIdWith(reference->objectId());
    }
    if (wasHatch) {
        // The hatch takes the reference's place in the draw order and follows its boundary objects again.
        swapDrawOrder(reference->ownerId(), masterId, reference->objectId());
        KoDbObjectPointer<KoDbHatch> hatch(masterId, KoDb::kForRead);
        if (hatch.status() == Tarn::eOk && hatch->associative())
            kodb::attachToBoundary(*hatch.object(), boundary, true);
    }
    (void)reference->erase();
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
    if (block.status() != Tarn::eOk)
        return Tarn::eOk;
    KoArray<KoDbObjectId> users(0, 4);
    (void)block->getBlockReferenceIds(users);
    users.remove(reference->objectId());
    (void)block.close();
    if (users.isEmpty()) {
        eraseBlock(blockId);
        return Tarn::eOk;
    }
    KoDbObjectPointer<KoDbBlockReference> other(users[0], KoDb::kForRead);
    return other.status() == Tarn::eOk ? recomposeObject(database, other, set) : Tarn::eOk;
}

// What an older release drew on a decomposition layer and cannot be annotative goes, scaled to paper size, into
// an annotative block of that scale, source layer and space; one reference to each such block shows it.
Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::reblock(KoDbDatabase* database, KoDbEntity* entity,
                                                           const KoDbAnnotationScale& scale, KoDbObjectId sourceId)
{
    const KoDbObjectId scaleId = KoDbObjectId::fromCheckedValue(static_cast<std::uint64_t>(scale.uniqueIdentifier()));
    const KoDbObjectId ownerId = entity->ownerId();
    KoDbObjectId blockId;
    for (const KoDbObjectId candidate : mImp->reblockingList) {
        KoDbObjectId recordedScale;
        KoDbObjectId recordedSource;
        KoDbObjectId recordedOwner;
        if (readBlockInfo(candidate, recordedScale, recordedSource, recordedOwner) == Tarn::eOk &&
            recordedScale == scaleId && recordedSource == sourceId && recordedOwner == ownerId) {
            blockId = candidate;
            break;
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    if (blockId.isNull()) {
        if ((status = newAnonymousBlock(database, blockId)) != Tarn::eOk)
            return status;
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        if (block.status() != Tarn::eOk)
            return block.status();
        const KoDbObjectId ids[3] = {scaleId, sourceId, ownerId};
        if ((status = writeRecordIds(block, kBlockInfoKey, ids)) != Tarn::eOk)
            return status;
        mImp->reblockingList.append(blockId);
        if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(block))
            (void)annotative->setAnnotative(block, true);
    }
    dropDimensionAssociations(*entity);
    double ratio = 1.0;
    (void)scale.getScale(ratio);
    (void)entity->transformBy(KoGeMatrix3d::scaling(ratio));
    // The entity is open here; it changes owner once its handling is over.
    mImp->pendingMoves.emplace_back(blockId, entity->objectId());
    return Tarn::eOk;
}

namespace {

// What a read found of an older release's decomposition: the entities on decomposition layers in blocks that are
// not anonymous, and the anonymous blocks. A damaged drawing may have no block table of its own, or one that
// cannot be walked: that is its status, not a reason to stop the process.
Tarn::ErrorStatus findDecomposedEntities(KoDbDatabase* database, const KoArray<KoDbObjectId>& layers,
                                         std::vector<KoDbObjectId>& onLayers, std::vector<KoDbObjectId>& anonymous)
{
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = database->getSymbolTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    KoDbBlockTableIterator* iterator = nullptr;
    if ((status = table->newIterator(iterator)) != Tarn::eOk || !iterator) {
        (void)table->close();
        return status != Tarn::eOk ? status : Tarn::eNullIterator;
    }
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId recordId;
        if ((status = iterator->getRecordId(recordId)) != Tarn::eOk)
            break;
        if (blockIsAnonymous(recordId)) {
            anonymous.push_back(recordId);
            continue;
        }
        for (const KoDbObjectId id : entitiesOf(recordId)) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() == Tarn::eOk && layers.contains(entity->layerId()))
                onLayers.push_back(id);
        }
        normalizeReferenceAttributes(database, recordId);
    }
    delete iterator;
    (void)table->close();
    return status;
}

// Copies left in anonymous blocks go back to their source layers.
void returnCopiesToSourceLayers(const std::vector<KoDbObjectId>& anonymous, const KoArray<KoDbObjectId>& layers,
                                KoArray<KoDbObjectId>& keptLayers)
{
    for (const KoDbObjectId blockId : anonymous) {
        for (const KoDbObjectId id : entitiesOf(blockId)) {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() == Tarn::eOk && layers.contains(entity->layerId()))
                (void)moveToSourceLayer(entity, keptLayers);
        }
    }
}

// The entities bound for a re-blocking block move there, now that the recomposition of objects is over.
void movePendingEntities(KoDbImpAnnoScaleCompositionReactor& imp)
{
    for (const auto& [blockId, entityId] : imp.pendingMoves) {
        KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
        KoArray<KoDbObjectId> moved(0, 1);
        moved.append(entityId);
        if (block.status() == Tarn::eOk)
            (void)block->assumeOwnershipOf(moved);
    }
    imp.pendingMoves.clear();
}

// Each re-blocking block is shown through a reference on its source layer, in the owner its record names, with
// the block's scale as its one context. Answers the status of the last block or owner that did not open, or of
// the last append that failed; eOk when none did.
Tarn::ErrorStatus showReblockedBlocks(KoDbImpAnnoScaleCompositionReactor& imp)
{
    Tarn::ErrorStatus answer = Tarn::eOk;
    for (const KoDbObjectId blockId : imp.reblockingList) {
        KoDbObjectId scaleId;
        KoDbObjectId sourceId;
        KoDbObjectId ownerId;
        auto* shown = new KoDbBlockReference(KoGePoint3d(0, 0, 0), blockId);
        {
            KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
            answer = block.status();
        }
        if (answer != Tarn::eOk || readBlockInfo(blockId, scaleId, sourceId, ownerId) != Tarn::eOk) {
            delete shown;
            continue;
        }
        KoDbObjectPointer<KoDbBlockTableRecord> owner(ownerId, KoDb::kForWrite);
        (void)shown->setLayer(sourceId, false, true);
        if ((answer = owner.status()) != Tarn::eOk || (answer = owner->appendKoDbEntity(shown)) != Tarn::eOk) {
            delete shown;
            continue;
        }
        std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
        if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(shown))
            (void)contexts->addContext(shown, *scale);
        (void)shown->close();
    }
    imp.reblockingList.setLogicalLength(0);
    return answer;
}

// The decomposition layers that no entity kept are erased, and leave the layer states; a current layer among
// them gives way to its source layer. Answers the status of the last listing of the layer states (none stored
// counts as eOk), or of a layer that could not be erased; `ran` tells whether any of them gave one.
Tarn::ErrorStatus eraseDecompositionLayers(KoDbDatabase* database, const KoArray<KoDbObjectId>& layers,
                                           const KoArray<KoDbObjectId>& keptLayers, bool& ran)
{
    Tarn::ErrorStatus answer = Tarn::eOk;
    KoDbLayerStateManager* manager = kodbLayerStateManager(database);
    for (const KoDbObjectId id : layers) {
        if (keptLayers.contains(id))
            continue;
        KoDbObjectPointer<KoDbLayerTableRecord> layer(id, KoDb::kForWrite);
        if (layer.status() != Tarn::eOk)
            continue;
        KoDbObjectId scaleId;
        KoDbObjectId sourceId;
        std::int32_t viewport = 0;
        (void)readScaleInfo(layer, scaleId, sourceId, viewport);
        if (database->clayer() == id && sourceId.isValid() && !sourceId.isErased())
            (void)database->setClayer(sourceId);
        // A layer that the saved states might still name is not erased without them.
        if (!manager)
            continue;
        const char16_t* name = nullptr;
        (void)layer->getName(name);
        KoArray<KoString> states;
        ran = true;
        answer = manager->getLayerStateNames(states);
        if (answer == Tarn::eKeyNotFound)
            answer = Tarn::eOk;
        if (answer == Tarn::eOk && name) {
            KoArray<KoString> names(0, 1);
            names.append(KoString(name));
            for (int k = 0; k < states.length(); ++k)
                (void)manager->removeLayerStateLayers(states[k].kwszPtr(), names);
        }
        if (const Tarn::ErrorStatus erased = layer->erase(); erased != Tarn::eOk)
            answer = erased;
    }
    return answer;
}

} // namespace

// What the older release drew on decomposition layers is recomposed, each entity in a transaction of its own. A
// face record of a polyface mesh belongs to its mesh and only goes back to its source layer.
Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::recomposeOnLayers(KoDbDatabase* database,
                                                                     const std::vector<KoDbObjectId>& onLayers,
                                                                     KoDbRecompositionSet& set)
{
    KoDbTransactionManager* transactions = database->transactionManager();
    for (const KoDbObjectId id : onLayers) {
        Tarn::ErrorStatus status = Tarn::eOk;
        // While the drawing's transaction is taken down none can start; the entity would change in the one that is
        // going.
        if (transactions && !transactions->startTransaction())
            return Tarn::eInProcessOfCommitting;
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        if (entity.status() == Tarn::eOk) {
            if (KoDbFaceRecord::cast(entity.object()))
                status = moveToSourceLayer(entity, mImp->keptLayers);
            else
                status = recomposeObject(database, entity, set);
        }
        if (status != Tarn::eOk) {
            if (transactions)
                (void)transactions->abortTransaction();
            return status;
        }
        (void)entity.close();
        if (transactions)
            (void)transactions->endTransaction();
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::endRecompose(KoDbDatabase* database, KoDbRecompositionSet& set)
{
    if (!database || !database->imp())
        return Tarn::eInvalidInput;
    // Only a drawing that names the decomposition application can hold decomposition layers; only one that names
    // the annotative application has anything to recompose.
    const bool decomposed = isDecompositionApplicationRegistered(database);
    const KoArray<KoDbObjectId> layers = decomposed ? decompositionLayers(database) : KoArray<KoDbObjectId>();
    if (!isApplicationRegistered(database, kodbAnnotativeApplication)) {
        mImp->keptLayers.setLogicalLength(0);
        return Tarn::eOk;
    }
    // The walk over every block's entities is for a drawing that was decomposed; any other keeps the entities it
    // has not loaded yet in the file.
    if (decomposed) {
        std::vector<KoDbObjectId> onLayers;
        std::vector<KoDbObjectId> anonymous;
        if (const Tarn::ErrorStatus status = findDecomposedEntities(database, layers, onLayers, anonymous);
            status != Tarn::eOk)
            return status;
        if (const Tarn::ErrorStatus status = recomposeOnLayers(database, onLayers, set); status != Tarn::eOk)
            return status;
        returnCopiesToSourceLayers(anonymous, layers, mImp->keptLayers);
    }
    movePendingEntities(*mImp);
    // The answer is the status of the last step that gave one: the layers' step after the references' step.
    const Tarn::ErrorStatus shown = showReblockedBlocks(*mImp);
    bool erasedRan = false;
    const Tarn::ErrorStatus erased = eraseDecompositionLayers(database, layers, mImp->keptLayers, erasedRan);
    mImp->keptLayers.setLogicalLength(0);
    return erasedRan ? erased : shown;
}

namespace kodb {

KoDbCompositionReactor* annoScaleCompositionReactor()
{
    // Never destroyed: the library's teardown, which runs after the destructors of statics, still names it.
    // Thread rule: made once, as C++ makes function statics, and registered as the library starts.
    static auto* const reactor = new KoDbAnnoScaleCompositionReactor;
    return reactor;
}

} // namespace kodb
