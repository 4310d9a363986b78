// Annotative attributes through releases without annotation scaling: the attributes of references to blocks that
// are not annotative become one copy of their reference per scale, and multi-line attributes are stored as one
// attribute a line; both are put back after a read.

#include "operations/composition/anno_scale_composition.h"

#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/ids/object_iterator.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/attributes/attribute.h>

#include "objects/scales/scale_imp.h"
#include "text/attributes/attribute_imp.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace kodb::anno {

namespace {

// Copies the ids out first, so that callers can close the reference, or erase and convert its
// attributes, without a live iterator over them. The iterator's order is kept: gatherPositions and
// restorePosition match attributes by their index in this list. With no iterator the list is
// empty.
std::vector<KoDbObjectId> attributesOf(const KoDbBlockReference& reference)
{
    std::vector<KoDbObjectId> ids;
    std::unique_ptr<KoDbObjectIterator> each(reference.attributeIterator());
    for (; each && !each->done(); each->step())
        ids.push_back(each->objectId());
    return ids;
}

// Asks the object's protocol extension; an entity without one counts as not annotative.
bool isAnnotative(KoDbEntity* entity)
{
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(entity);
    return annotative && annotative->annotative(entity);
}

// Looks the extension up through queryX on the entity itself; an entity whose class has none
// counts as not paper-oriented.
bool isPaperOriented(KoDbEntity* entity)
{
    const KoDbPaperOrientationPE* orientation =
        KoDbPaperOrientationPE::cast(entity->queryX(KoDbPaperOrientationPE::desc()));
    return orientation && orientation->paperOrientation(entity);
}

} // namespace

// Gives true only when the attribute was split into lines. An entity that is no attribute, is
// single-line, erased or cannot be opened for write gives false before anything in it changes. An
// entity open for read is left open for write.
bool convertMultilineAttribute(KoDbDatabase* database, KoDbEntity* entity, bool inAnnotativeBlock)
{
    KoDbImpAttribute* attribute = kodb::attributes::implementationOf(entity);
    if (!attribute || !attribute->isMultiline() || entity->isErased())
        return false;
    if (!entity->isWriteEnabled() && entity->upgradeOpen() != Tarn::eOk)
        return false;
    // The mark tells takeBackAttributeConversion that the annotative state belongs to the
    // conversion and has to go again. giveAttributeAScale also passes over attributes that carry
    // it.
    if (inAnnotativeBlock)
        (void)kodbSetAnnotative(entity, true, kMAttdefInAnnoBlockDecomposition, database);
    return kodb::attributes::decomposeForOlderFormat(*attribute) == Tarn::eOk;
}

// Lists the entity for recomposition only when the conversion took place, so attributes that were
// passed over do not enter the set.
void convertMultilineAttribute(KoDbDatabase* database, KoDbEntity* entity, KoDbRecompositionSet& set,
                               bool inAnnotativeBlock)
{
    if (convertMultilineAttribute(database, entity, inAnnotativeBlock))
        (void)set.add(entity->objectId());
}

// Converts the attributes of one reference as those of an annotative block, so each multi-line one
// gets the mark.
void convertAttributesOf(KoDbDatabase* database, KoDbObjectId referenceId, KoDbRecompositionSet& set)
{
    std::vector<KoDbObjectId> attributes;
    {
        // The inner scope closes the reference before its attributes are converted: a conversion
        // adds line attributes to the reference, which cannot be open for that.
        KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
        if (reference.status() != Tarn::eOk)
            return;
        attributes = attributesOf(*reference);
    }
    for (const KoDbObjectId& id : attributes) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForRead);
        if (attribute.status() == Tarn::eOk)
            convertMultilineAttribute(database, attribute, set, true);
    }
}

// Undoes convertMultilineAttribute. The result of the recomposition is ignored, so an attribute
// that was never split passes through, and its mark, if it has one, is still removed. An entity
// that is no attribute is left alone.
void takeBackAttributeConversion(KoDbDatabase* database, KoDbEntity* entity)
{
    KoDbImpAttribute* attribute = kodb::attributes::implementationOf(entity);
    if (!attribute)
        return;
    (void)kodb::attributes::recomposeMTextAttribute(*attribute);
    if (kodbAnnotative(entity, kMAttdefInAnnoBlockDecomposition) &&
        (entity->isWriteEnabled() || entity->upgradeOpen() == Tarn::eOk))
        (void)kodbSetAnnotative(entity, false, kMAttdefInAnnoBlockDecomposition, database);
}

// Handles both kinds of attribute a block can hold: definitions lie directly in it, while the
// attributes of inserted blocks are reached through their references. Entities that cannot be
// opened are skipped.
void takeBackBlockAttributeConversions(KoDbDatabase* database, KoDbObjectId blockId)
{
    for (const KoDbObjectId& id : entitiesOf(blockId)) {
        // Only ids leave the scope below. A definition's id is that of the entity itself, so the
        // entity must be closed before the second loop opens it again and upgrades it for writing.
        std::vector<KoDbObjectId> attributes;
        {
            KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
            if (entity.status() != Tarn::eOk)
                continue;
            if (KoDbAttributeDefinition::cast(entity.object()))
                attributes.push_back(id);
            else if (const auto* reference = KoDbBlockReference::cast(entity.object()))
                attributes = attributesOf(*reference);
        }
        for (const KoDbObjectId& attributeId : attributes) {
            KoDbObjectPointer<KoDbEntity> attribute(attributeId, KoDb::kForRead);
            if (attribute.status() == Tarn::eOk)
                takeBackAttributeConversion(database, attribute);
        }
    }
}

// Goes from the attribute to its owning reference and on to that reference's block. An owner that
// does not open as a block reference, or a block that does not open, gives false.
bool isInAnnotativeBlock(const KoDbEntity* attribute)
{
    KoDbObjectPointer<KoDbBlockReference> reference(attribute->ownerId(), KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return false;
    // For a dynamic block reference, the block record that its representation was made from decides.
    KoDbObjectPointer<KoDbBlockTableRecord> block(kodbiDynamicBlockOf(reference.object()), KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return false;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(block.object());
    return annotative && annotative->annotative(block.object());
}

// Acts only on an attribute that is annotative in its own right and has no scale yet. Definitions,
// attributes marked by the multi-line conversion and those with at least one scale are left as
// they are.
void giveAttributeAScale(KoDbDatabase* database, KoDbEntity* attribute)
{
    if (!KoDbAttribute::cast(attribute) || kodbAnnotative(attribute, kMAttdefInAnnoBlockDecomposition) ||
        !isAnnotative(attribute))
        return;
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    if (!contexts || contexts->numContexts(attribute, kAnnotationScales) > 0)
        return;
    // The scale that a recomposition block keeps, when the attribute's reference lies in one; else the current.
    KoDbObjectId scaleId = database->cannoscaleId();
    {
        KoDbObjectPointer<KoDbBlockReference> reference(attribute->ownerId(), KoDb::kForRead);
        // A reference that did not open leads to a null id here, so the space does not open
        // either, block stays null and the drawing's current scale is used.
        KoDbObjectPointer<KoDbBlockTableRecord> space(
            reference.status() == Tarn::eOk ? reference->ownerId() : KoDbObjectId::kNull, KoDb::kForRead);
        KoDbObjectId recorded[3];
        const KoDbAnnotativeObjectPE* block =
            space.status() == Tarn::eOk ? KoDbAnnotativeObjectPE::of(space.object()) : nullptr;
        // The recorded scale counts only in an anonymous, annotative block whose record can be
        // read and starts with a valid id. If one of these tests fails, the current scale stays
        // chosen.
        if (block && space->isAnonymous() && block->annotative(space.object()) &&
            readRecordIds(space, kBlockInfoKey, recorded) == Tarn::eOk && recorded[0].isValid())
            scaleId = recorded[0];
    }
    if (scaleId.isNull() || (!attribute->isWriteEnabled() && attribute->upgradeOpen() != Tarn::eOk))
        return;
    // The scale object is owned here and freed on return; addContext takes it by reference.
    std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
    if (scale)
        (void)contexts->addContext(attribute, *scale);
}

namespace {

using Scales = std::vector<std::unique_ptr<KoDbObjectContext>>;
/// The attributes of a copy of the reference, with the layers they had before the copy took them to its scale's.
using EarlierLayers = std::vector<std::pair<KoDbObjectId, KoDbObjectId>>;

/// The union of the scales of the reference's annotative attributes, in the order first met, and for each scale
/// whether a paper-oriented attribute needs a copy per viewport of it.
Tarn::ErrorStatus gatherAttributeScales(KoDbImpAnnoScaleCompositionReactor& imp, const KoDbBlockReference& reference,
                                        Scales& scales, std::map<std::int64_t, bool>& needsViewports)
{
    // One copy serves all viewports of a scale as long as each looks along the attribute's axis
    // without a twist. A single viewport with, say, a twist of 0.5, or with a slanted view
    // direction, makes this true. Attributes that are not paper-oriented, and scales without
    // viewports, give false.
    const auto perViewport = [&](KoDbEntity* attribute, std::int64_t scale) {
        const auto found = imp.scaleViewports.find(scale);
        if (!isPaperOriented(attribute) || found == imp.scaleViewports.end())
            return false;
        for (const std::int32_t index : found->second) {
            KoDbObjectPointer<KoDbViewport> viewport(imp.viewports[index], KoDb::kForRead);
            if (viewport.status() == Tarn::eOk &&
                (viewport->twistAngle() != 0.0 || !viewport->viewDirection().isParallelTo(axisOf(attribute))))
                return true;
        }
        return false;
    };
    for (const KoDbObjectId& id : attributesOf(reference)) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForRead);
        if (attribute.status() != Tarn::eOk || !isAnnotative(attribute))
            continue;
        KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
        if (!contexts || !contexts->supportsCollection(attribute, kAnnotationScales))
            continue;
        Contexts own;
        // A failure here ends the whole decomposition. Nothing has been changed by then, since the
        // anonymous block is made only after the scales are known.
        if (const Tarn::ErrorStatus status = fetchContexts(contexts, attribute, own); status != Tarn::eOk)
            return status;
        for (auto& context : own.items) {
            const std::int64_t unique = context->uniqueIdentifier();
            // The need adds up over the attributes: once one attribute needs viewport copies at
            // this scale, later ones cannot reset it and their viewports are not looked at.
            needsViewports[unique] = needsViewports[unique] || perViewport(attribute, unique);
            // Scales are compared by unique identifier, as each attribute brings context objects
            // of its own. Attributes with scales A, B and B, C give the list A, B, C; the second B
            // is not moved into it.
            if (std::none_of(scales.begin(), scales.end(),
                             [&](const auto& known) { return known->uniqueIdentifier() == unique; }))
                scales.push_back(std::move(context));
        }
    }
    return Tarn::eOk;
}

/// A deep clone of one reference into the block; false when the clone fails.
bool cloneInto(KoDbDatabase* database, KoDbObjectId source, KoDbObjectId blockId, KoDbObjectId& copy)
{
    KoArray<KoDbObjectId> cloned(0, 1);
    cloned.append(source);
    KoDbIdMapping map;
    if (database->deepCloneObjects(cloned, blockId, map) != Tarn::eOk)
        return false;
    // The pair is only a key: compute looks up the source and fills in the id of its clone. A
    // source missing from the map, or mapped to null, counts as a failed clone, and copy is then
    // left untouched.
    KoDbIdPair pair(source, KoDbObjectId::kNull, false, false, false);
    if (!map.compute(pair) || pair.value().isNull())
        return false;
    copy = pair.value();
    return true;
}

/// Makes the copy of one scale: its attributes of that scale go to the scale's layers, the others are hidden, and
/// all become plain. False when the copy cannot be opened.
bool prepareScaleCopy(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database, KoDbObjectId copy,
                      const KoDbObjectContext& context, bool viewports, EarlierLayers& earlierLayers)
{
    const auto* scale = KoDbAnnotationScale::cast(&context);
    // Receives every annotative attribute handled below, not just multi-line ones;
    // convertMultilineAttribute sorts out the others.
    std::vector<KoDbObjectId> multiline;
    {
        KoDbObjectPointer<KoDbBlockReference> clone(copy, KoDb::kForRead);
        if (clone.status() != Tarn::eOk)
            return false;
        for (const KoDbObjectId& id : attributesOf(*clone)) {
            KoDbObjectPointer<KoDbAttribute> attribute(id, KoDb::kForWrite);
            if (attribute.status() != Tarn::eOk || !isAnnotative(attribute))
                continue;
            KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
            // Must be asked while the attribute is still annotative, as it is made plain further
            // down.
            const bool has = contexts && contexts->hasContext(attribute, context);
            // The layer is noted before setLayer replaces it. addViewportCopies derives the layers
            // for single viewports from this one, not from the scale's layer.
            earlierLayers.emplace_back(id, attribute->layerId());
            if (has) {
                // When viewports get copies of their own, a paper-oriented attribute of this copy
                // is meant for model space only, or it would show there twice. An attribute that
                // is not paper-oriented takes the layer for all viewports even then.
                const std::int32_t which = viewports && isPaperOriented(attribute) ? kModelSpaceOnly : kAllViewports;
                KoDbObjectId layerId;
                if (imp.getOrCreateDecompositionLayer(attribute->layerId(), scale, database, layerId, which) ==
                    Tarn::eOk)
                    (void)attribute->setLayer(layerId, false, true);
            }
            // Read before the attribute may be hidden, and stored as a mark, so that the way back
            // can tell attributes hidden here from those that were invisible already. A visible
            // attribute without this scale gets the mark and is hidden; one that was invisible
            // gets no mark and stays invisible after recomposition.
            const bool visible = !attribute->isInvisible();
            (void)kodbSetAnnotative(attribute, visible, kInvisibleAttribDecomposition, database);
            if (visible && !has)
                (void)attribute->setInvisible(true);
            {
                ScaleLock lock(database, scale);
                (void)KoDbAnnotativeObjectPE::of(attribute)->setAnnotative(attribute, false);
            }
            multiline.push_back(id);
        }
    }
    // Multi-line attributes add their lines to the copy, which must be closed for that. The copy is taken back
    // with its reference, not on its own.
    ScaleLock lock(database, scale);
    // Passes false, so these attributes get no mark for annotative blocks, and ignores the result:
    // an attribute that is not converted does not make the copy fail.
    for (const KoDbObjectId& id : multiline) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForRead);
        if (attribute.status() == Tarn::eOk)
            (void)convertMultilineAttribute(database, attribute, false);
    }
    return true;
}

/// Paper-oriented attributes get a copy of the scale's copy for each viewport of the scale, turned as that
/// viewport shows them.
void addViewportCopies(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database, KoDbObjectId blockId,
                       KoDbObjectId copy, const KoDbObjectContext& context, const EarlierLayers& earlierLayers)
{
    const auto* scale = KoDbAnnotationScale::cast(&context);
    for (const std::int32_t index : imp.scaleViewports[context.uniqueIdentifier()]) {
        KoDbObjectId extra;
        // Clones the prepared copy, not the original reference, so the attributes arrive plain,
        // with those of other scales already hidden. A failing clone skips only this viewport.
        if (!cloneInto(database, copy, blockId, extra))
            continue;
        KoDbObjectPointer<KoDbBlockReference> clone(extra, KoDb::kForRead);
        if (clone.status() != Tarn::eOk)
            continue;
        const std::vector<KoDbObjectId> extraAttributes = attributesOf(*clone);
        for (std::size_t i = 0; i < extraAttributes.size() && i < earlierLayers.size(); ++i) {
            KoDbObjectPointer<KoDbAttribute> attribute(extraAttributes[i], KoDb::kForWrite);
            if (attribute.status() != Tarn::eOk || !isPaperOriented(attribute))
                continue;
            KoDbObjectId layerId;
            // The viewport's index makes the layer specific to that viewport. When read back, a
            // viewport number that is not negative keeps gatherPositions from counting the scale
            // again for this copy.
            if (imp.getOrCreateDecompositionLayer(earlierLayers[i].second, scale, database, layerId, index) !=
                Tarn::eOk)
                continue;
            (void)attribute->setLayer(layerId, false, true);
            KoDbObjectPointer<KoDbViewport> viewport(imp.viewports[index], KoDb::kForRead);
            const KoDbPaperOrientationPE* orientation =
                KoDbPaperOrientationPE::cast(attribute->queryX(KoDbPaperOrientationPE::desc()));
            if (viewport.status() == Tarn::eOk && orientation)
                (void)orientation->applyPaperOrientationTransform(attribute, viewport);
        }
    }
}

/// A reference to the block of copies takes the reference's place and handle; the reference and its attributes go.
Tarn::ErrorStatus replaceByBlockOfCopies(KoDbDatabase* database, KoDbBlockReference* reference, KoDbObjectId blockId,
                                         KoDbRecompositionSet& set)
{
    // Placed at the origin because the copies in the block keep the position of the reference they
    // were cloned from. With no further offset they appear where it stood.
    auto* shown = new KoDbBlockReference(KoGePoint3d(0, 0, 0), blockId);
    KoDbObjectId shownId;
    {
        KoDbObjectPointer<KoDbBlockTableRecord> owner(reference->ownerId(), KoDb::kForWrite);
        // Until the append succeeds the new reference belongs to this function and must be deleted
        // by hand; afterwards the database owns it and it may only be closed or erased.
        if (owner.status() != Tarn::eOk || owner->appendKoDbEntity(shownId, shown) != Tarn::eOk) {
            delete shown;
            return Tarn::eOutOfMemory;
        }
        (void)shown->setLayer(reference->layerId(), false, true);
        (void)kodbSetAnnotative(shown, true, kAttributeDecomposition, database);
        (void)shown->close();
    }
    // If the original cannot be opened for write, the new reference is erased again. The original
    // then stays in place and is not entered in the set, and the caller gets eOk.
    if (reference->upgradeOpen() != Tarn::eOk) {
        KoDbObjectPointer<KoDbEntity> unused(shownId, KoDb::kForWrite);
        if (unused.status() == Tarn::eOk)
            (void)unused->erase();
        return Tarn::eOk;
    }
    // Taken before the swap, because ids change objects there. With the reference at 10 and the
    // new one at 20, id 10 afterwards names the new one. The object erased below is the old one,
    // now at 20, and the set receives 10.
    const KoDbObjectId referenceId = reference->objectId();
    if (const Tarn::ErrorStatus status = reference->swapIdWith(shownId); status != Tarn::eOk) {
        (void)reference->downgradeOpen();
        return status;
    }
    for (const KoDbObjectId& id : attributesOf(*reference)) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForWrite);
        if (attribute.status() == Tarn::eOk)
            (void)attribute->erase();
    }
    (void)reference->erase();
    (void)set.add(referenceId);
    return Tarn::eOk;
}

} // namespace

} // namespace kodb::anno

using namespace kodb::anno;

// One copy of the reference per scale of its annotative attributes, in a new anonymous block: in each copy the
// attributes of that scale lie on the scale's layers and the others are hidden, all plain. A reference to the block
// takes the reference's place and handle.
Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::decomposeAttributes(KoDbDatabase* database,
                                                                       KoDbBlockReference* reference,
                                                                       KoDbRecompositionSet& set)
{
    // The mark is the one replaceByBlockOfCopies sets on its new reference, so a reference that
    // stands for a block of copies is not decomposed a second time.
    if (!reference || reference->isErased() || kodbAnnotative(reference, kAttributeDecomposition))
        return Tarn::eOk;
    Scales scales;
    std::map<std::int64_t, bool> needsViewports;
    if (const Tarn::ErrorStatus status = gatherAttributeScales(*mImp, *reference, scales, needsViewports);
        status != Tarn::eOk)
        return status;
    // Without annotative attributes that have scales the reference stays untouched, and no empty
    // anonymous block is left behind.
    if (scales.empty())
        return Tarn::eOk;
    KoDbObjectId blockId;
    if (const Tarn::ErrorStatus status = newAnonymousBlock(database, blockId); status != Tarn::eOk)
        return status;
    // Each scale adds one copy, plus one for each of its viewports if it needs them. With scale A
    // needing none and scale B needing copies for two viewports, the block ends up with 1 + 3 = 4
    // references.
    for (const auto& context : scales) {
        const bool viewports = needsViewports[context->uniqueIdentifier()];
        KoDbObjectId copy;
        EarlierLayers earlierLayers;
        // A failing clone skips that scale's copy.
        if (!cloneInto(database, reference->objectId(), blockId, copy) ||
            !prepareScaleCopy(*mImp, database, copy, *context, viewports, earlierLayers))
            continue;
        if (viewports)
            addViewportCopies(*mImp, database, blockId, copy, *context, earlierLayers);
    }
    return replaceByBlockOfCopies(database, reference, blockId, set);
}

namespace kodb::anno {
namespace {

/// What an attribute position had in the copies of a reference: its scales, its own layer and whether it was
/// visible.
struct AttributePosition
{
    // Gets an entry for each copy whose attribute lies on a scale's layer; stays empty for an
    // attribute that was not annotative, which restorePosition then leaves plain.
    std::vector<KoDbObjectId> scales;
    // Null until a copy supplies a layer; a source layer read from a decomposition layer takes
    // precedence over the layer an attribute merely lies on.
    KoDbObjectId layer;
    bool wasVisible = false;
};

/// The positions of the attributes over the copies, each attribute's conversion taken back on the way. Layers of
/// a viewport's copy are kept for later.
std::vector<AttributePosition> gatherPositions(KoDbImpAnnoScaleCompositionReactor& imp, KoDbDatabase* database,
                                               const std::vector<KoDbObjectId>& copies)
{
    // Index i stands for the same attribute in every copy, as the copies all stem from one
    // reference. The list grows to the longest attribute list met.
    std::vector<AttributePosition> positions;
    for (const KoDbObjectId& copyId : copies) {
        KoDbObjectPointer<KoDbBlockReference> copy(copyId, KoDb::kForRead);
        const std::vector<KoDbObjectId> attributes = attributesOf(*copy);
        if (positions.size() < attributes.size())
            positions.resize(attributes.size());
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            KoDbObjectPointer<KoDbEntity> attribute(attributes[i], KoDb::kForRead);
            if (attribute.status() != Tarn::eOk)
                continue;
            takeBackAttributeConversion(database, attribute);
            AttributePosition& position = positions[i];
            // The mark holds true for an attribute that was visible before it was hidden in copies without its scale.
            position.wasVisible = position.wasVisible || kodbAnnotative(attribute, kInvisibleAttribDecomposition);
            KoDbObjectPointer<KoDbLayerTableRecord> layer(attribute->layerId(), KoDb::kForRead);
            KoDbObjectId scaleId, sourceId;
            std::int32_t viewport = 0;
            // Say an attribute from layer L has scale A only. In A's copy it lies on a
            // decomposition layer, which yields scale A and source L. In B's copy it is hidden on
            // L itself, which only fills in the layer if none is known yet. The result is scale A
            // on layer L, whichever copy comes first.
            if (layer.status() == Tarn::eOk && isDecompositionLayer(layer) &&
                readScaleInfo(layer, scaleId, sourceId, viewport) == Tarn::eOk && scaleId.isValid() &&
                sourceId.isValid()) {
                if (viewport < 0) {
                    position.scales.push_back(scaleId);
                    position.layer = sourceId;
                } else if (!imp.keptLayers.contains(attribute->layerId())) {
                    imp.keptLayers.append(attribute->layerId());
                }
            } else if (position.layer.isNull()) {
                position.layer = attribute->layerId();
            }
        }
    }
    return positions;
}

/// An attribute of the restored reference takes again its position's layer, visibility and scales.
void restorePosition(KoDbDatabase* database, KoDbAttribute* attribute, const AttributePosition& position)
{
    if (!position.layer.isNull())
        (void)attribute->setLayer(position.layer, false, true);
    // The attribute is cloned from a copy and so still carries the mark; it has served its purpose
    // once wasVisible has been gathered.
    if (kodbAnnotative(attribute, kInvisibleAttribDecomposition))
        (void)kodbSetAnnotative(attribute, false, kInvisibleAttribDecomposition, database);
    // The first copy may have hidden this attribute for lack of that copy's scale. One that was
    // invisible before the decomposition has wasVisible false and is not shown.
    if (position.wasVisible)
        (void)attribute->setInvisible(false);
    if (position.scales.empty())
        return;
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(attribute);
    KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(attribute);
    if (!annotative || !contexts)
        return;
    for (const KoDbObjectId& scaleId : position.scales) {
        std::unique_ptr<KoDbAnnotationScale> scale(kodb::newBoundAnnotationScale(scaleId));
        if (!scale)
            continue;
        // For scales A and B, the first pass finds the attribute plain and makes it annotative
        // under a lock on A. The second finds it annotative and adds B, unless it is there
        // already.
        if (!annotative->annotative(attribute)) {
            ScaleLock lock(database, scale.get());
            (void)annotative->setAnnotative(attribute, true);
        } else if (!contexts->hasContext(attribute, *scale)) {
            (void)contexts->addContext(attribute, *scale);
        }
    }
}

} // namespace
} // namespace kodb::anno

// The first copy of the reference comes back with the reference's handle; each attribute takes again the scales of
// its copies, its layer and its visibility.
Tarn::ErrorStatus KoDbAnnoScaleCompositionReactor::recomposeAttributes(KoDbDatabase* database,
                                                                       KoDbBlockReference* reference,
                                                                       KoDbRecompositionSet&)
{
    if (reference->upgradeOpen() != Tarn::eOk)
        return Tarn::eOk;
    // Kept for the end: the block is erased after the reference to it has been swapped and erased.
    const KoDbObjectId blockId = reference->blockTableRecord();
    std::vector<KoDbObjectId> copies;
    for (const KoDbObjectId& id : entitiesOf(blockId)) {
        KoDbObjectPointer<KoDbBlockReference> copy(id, KoDb::kForRead);
        if (copy.status() == Tarn::eOk)
            copies.push_back(id);
    }
    if (copies.empty())
        return Tarn::eOk;
    // Runs before the first copy is cloned, because it also takes back the multi-line conversions
    // inside the copies, so the clone starts from attributes already put back.
    const std::vector<AttributePosition> positions = gatherPositions(*mImp, database, copies);
    // The first copy goes back into the reference's space, as the reference places it.
    KoArray<KoDbObjectId> first(0, 1);
    first.append(copies.front());
    KoDbIdMapping map;
    Tarn::ErrorStatus status = database->deepCloneObjects(first, reference->ownerId(), map);
    KoDbIdPair pair(copies.front(), KoDbObjectId::kNull, false, false, false);
    // A failed clone returns its own status; a clone that succeeded without mapping the first copy
    // gives eInvalidInput. The reference and its block are still in place in both cases.
    if (status != Tarn::eOk || !map.compute(pair) || pair.value().isNull())
        return status != Tarn::eOk ? status : Tarn::eInvalidInput;
    const KoDbObjectId restoredId = pair.value();
    {
        KoDbObjectPointer<KoDbBlockReference> restored(restoredId, KoDb::kForWrite);
        if ((status = restored.status()) != Tarn::eOk)
            return status;
        // The decomposition placed the reference at the origin, so an unmoved one has the identity
        // and nothing happens. If it was moved by (10, 0, 0) in the meantime, the restored
        // reference moves by the same amount.
        if (const KoGeMatrix3d placed = reference->blockTransform(); placed != KoGeMatrix3d::kIdentity)
            (void)restored->transformBy(placed);
        (void)restored->setLayer(reference->layerId(), false, true);
        const std::vector<KoDbObjectId> attributes = attributesOf(*restored);
        // The restored reference is a clone of the first copy, so its attribute i belongs to
        // positions[i].
        for (std::size_t i = 0; i < attributes.size() && i < positions.size(); ++i) {
            KoDbObjectPointer<KoDbAttribute> attribute(attributes[i], KoDb::kForWrite);
            if (attribute.status() != Tarn::eOk)
                continue;
            restorePosition(database, attribute, positions[i]);
        }
    }
    if ((status = reference->swapIdWith(restoredId)) != Tarn::eOk)
        return status;
    for (const KoDbObjectId& id : attributesOf(*reference)) {
        KoDbObjectPointer<KoDbEntity> attribute(id, KoDb::kForWrite);
        if (attribute.status() == Tarn::eOk)
            (void)attribute->erase();
    }
    (void)reference->erase();
    // Comes last, when the first copy has been cloned out of the block and the reference to it is
    // erased; the remaining copies go with the block.
    eraseBlock(blockId);
    return Tarn::eOk;
}
