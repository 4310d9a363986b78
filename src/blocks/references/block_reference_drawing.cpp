// How a block reference draws, where it lies, its snaps, grips and listing. Every one of them carries the
// block's entities through the same block transform; nested references carry theirs on top.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/index_update.h>
#include <kodb/blocks/indexes/layer_index.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_services.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/symbols/layers/layer_table.h>

#include "blocks/records/entity_lists/space.h"
#include "blocks/references/attribute_walk.h"
#include "blocks/references/block_reference_imp.h"
#include "blocks/references/messages.h"
#include "database/core/database_imp.h"
#include "database/entities/exploded_pieces.h"
#include "foundation/basics/whole_append.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace kodb {
bool blockReferenceAnnotative(const KoDbObject* object, bool& annotative);
} // namespace kodb

namespace kodb::references {
namespace {

void closeOrStop(KoDbObject* object)
{
    if (object->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
}

// The extents of one entity carried through a matrix. A copy under the matrix gives the tightest box; an
// entity that takes the matrix only piece by piece is measured by its pieces; what can do neither gives its
// own box carried through the matrix.
Tarn::ErrorStatus transformedExtents(const KoDbEntity* entity, const KoGeMatrix3d& matrix, KoDbExtents& extents)
{
    if (const auto* nested = KoDbBlockReference::cast(entity))
        return referenceExtents(*nested->referenceImp(), matrix, extents);
    KoDbEntity* copy = nullptr;
    const Tarn::ErrorStatus copied = entity->getTransformedCopy(matrix, copy);
    if (copied == Tarn::eOk && copy) {
        std::unique_ptr<KoDbEntity> held(copy);
        return copy->getGeomExtents(extents);
    }
    KoArray<KoDbEntity*> pieces;
    if ((copied == Tarn::eExplodeBeforeTransform || copied == Tarn::eCopyFailed) &&
        entity->explode(pieces) == Tarn::eOk && pieces.length() > 0) {
        Tarn::ErrorStatus status = Tarn::eNullExtents;
        for (KoDbEntity* piece : pieces) {
            KoDbExtents part;
            if (transformedExtents(piece, matrix, part) == Tarn::eOk) {
                extents.addExt(part);
                status = Tarn::eOk;
            }
            delete piece;
        }
        return status;
    }
    kodb::deletePieces(pieces);
    KoDbExtents own;
    const Tarn::ErrorStatus measured = entity->getGeomExtents(own);
    if (measured != Tarn::eOk)
        return measured;
    own.transformBy(matrix);
    extents.addExt(own);
    return Tarn::eOk;
}

// The filters of the reference but its clip, open for read (one outside a database is the caller's): the layer
// filter of an external reference's visible layers, then the reference's own filters but its layer filter, which
// narrow where the reference lies and what it snaps to as they narrow what it draws (the drawing takes them here
// too). The clip does not narrow its extents: a clipped reference keeps the extents of its whole block.
std::vector<KoDbFilter*> hostFiltersOf(const KoDbBlockReference& reference)
{
    std::vector<KoDbFilter*> filters;
    // A resolved external reference, while the host asks for layer filtering of external references, shows only
    // the layers of its drawing that show.
    if (getPrefsVariable()->xrefLayerFiltering != 0) {
        KoDbBlockTableRecord* block = nullptr;
        bool external = false;
        if (kodbOpenKoDbObject(block, reference.blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            external = block->isFromExternalReference() && block->isResolved();
            (void)block->close();
        }
        if (external)
            if (KoDbFilter* layers = acquireLayerFilter(-1, reference.blockTableRecord(), &reference))
                filters.push_back(layers);
    }
    const std::int32_t count = KoDbIndexFilterManager::numFilters(&reference);
    for (std::int32_t at = 0; at < count; ++at) {
        KoDbFilter* filter = nullptr;
        if (KoDbIndexFilterManager::getFilter(&reference, at, KoDb::kForRead, filter) != Tarn::eOk)
            continue;
        if (KoDbSpatialFilter::cast(filter) || KoDbLayerFilter::cast(filter))
            closeOrStop(filter);
        else
            filters.push_back(filter);
    }
    return filters;
}

// The extents, relative to the base point, of the entities that the host's filters let through, under the same
// rules as the block's whole contents: constant attribute definitions never count.
template <typename LayerHides>
Tarn::ErrorStatus filteredContentsExtents(const std::vector<KoDbObjectId>& ids, const KoGePoint3d& origin,
                                          bool skipFrozen, bool skipOff, bool skipInvisible,
                                          const LayerHides& layerHides, KoDbExtents& extents)
{
    bool added = false;
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        Tarn::ErrorStatus status = Tarn::eNullExtents;
        KoDbExtents box;
        if (!(skipInvisible && entity->visibility() == KoDb::kInvisible) && !isConstantDefinition(*entity) &&
            !layerHides(entity->layerId())) {
            const auto* nested = KoDbBlockReference::cast(entity);
            status = nested && (skipFrozen || skipOff || skipInvisible)
                         ? flaggedReferenceExtents(*nested, skipFrozen, skipOff, skipInvisible, box)
                         : entity->getGeomExtents(box);
        }
        closeOrStop(entity);
        if (status == Tarn::eNullExtents)
            continue;
        if (status != Tarn::eOk)
            return status;
        extents.addExt(KoDbExtents(box.minPoint() - origin.asVector(), box.maxPoint() - origin.asVector()));
        added = true;
    }
    return added ? Tarn::eOk : Tarn::eNullExtents;
}

} // namespace

Tarn::ErrorStatus hostFilteredEntityIds(const KoDbImpBlockReference& reference, const KoDbBlockTableRecord* block,
                                        std::optional<std::vector<KoDbObjectId>>& ids)
{
    ids.reset();
    const auto* own = KoDbBlockReference::cast(reference.publicObject());
    if (!own || !block)
        return Tarn::eOk;
    const std::vector<KoDbFilter*> filters = hostFiltersOf(*own);
    if (filters.empty())
        return Tarn::eOk;
    // The block of a resolved external reference is walked through the indexes of the drawing's model space,
    // whose entities it lends.
    KoDbBlockTableRecord* lender = nullptr;
    if (const KoDbDatabase* xref = block->xrefDatabase())
        (void)kodbOpenKoDbObject(lender, KoDbImpDatabase::of(xref)->modelSpaceId(), KoDb::kForRead);
    const std::unique_ptr<KoDbCompositeFilteredBlockIterator> walk(KoDbCompositeFilteredBlockIterator::newIterator());
    Tarn::ErrorStatus status = walk->init(filters, lender ? lender : block);
    if (status == Tarn::eOk) {
        std::vector<KoDbObjectId> found;
        for (KoDbObjectId id = walk->id(); !id.isNull() && status == Tarn::eOk; id = walk->id()) {
            if (!id.isErased())
                found.push_back(id);
            status = walk->next();
        }
        if (status == Tarn::eOk)
            ids = std::move(found);
    } else if (status == Tarn::eKeyNotFound) {
        // No index of the block serves the filters: the whole block counts, as it draws.
        status = Tarn::eOk;
    }
    for (KoDbFilter* filter : filters) {
        if (filter->objectId().isNull())
            delete filter;
        else
            closeOrStop(filter);
    }
    if (lender)
        (void)lender->close();
    return status;
}

Tarn::ErrorStatus referenceExtents(const KoDbImpBlockReference& reference, const KoGeMatrix3d& outer,
                                   KoDbExtents& extents)
{
    BlockAccess access(reference.blockId());
    if (access.status() != Tarn::eOk)
        return access.status();
    NestingGuard guard(reference.blockId());
    if (!guard.entered())
        return Tarn::eNullExtents;
    std::optional<std::vector<KoDbObjectId>> filtered;
    const Tarn::ErrorStatus narrowed = hostFilteredEntityIds(reference, access.block(), filtered);
    if (narrowed != Tarn::eOk)
        return narrowed;
    // A block that cannot be walked for want of memory has no extents to give: the shortage is the answer.
    std::vector<KoDbObjectId> walked;
    if (!filtered) {
        Tarn::ErrorStatus failure = Tarn::eOk;
        walked = blockEntityIds(access.block(), &failure);
        if (failure != Tarn::eOk)
            return failure;
    }
    const std::vector<KoGeMatrix3d> cells = reference.cellTransforms();
    bool added = false;
    for (const KoDbObjectId id : filtered ? *filtered : walked) {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        Tarn::ErrorStatus shortage = Tarn::eOk;
        if (entity->visibility() == KoDb::kVisible && !(filtered && isConstantDefinition(*entity)))
            for (const KoGeMatrix3d& cell : cells) {
                KoDbExtents part;
                const Tarn::ErrorStatus measured = transformedExtents(entity, outer * cell, part);
                if (measured == Tarn::eOk && part.isValid()) {
                    extents.addExt(part);
                    added = true;
                } else if (measured == Tarn::eOutOfMemory) {
                    shortage = measured;
                    break;
                }
            }
        closeOrStop(entity);
        // A part left out for want of memory would give extents too small.
        if (shortage != Tarn::eOk)
            return shortage;
    }
    // The attributes stand in the space of the reference already.
    (void)forEachAttribute(*reference.reference(), KoDb::kForRead, [&](KoDbEntity& attribute) {
        KoDbExtents part;
        if (isShownAttribute(attribute) && attribute.getGeomExtents(part) == Tarn::eOk && part.isValid()) {
            part.transformBy(outer);
            extents.addExt(part);
            added = true;
        }
        return Tarn::eOk;
    });
    return added ? Tarn::eOk : Tarn::eNullExtents;
}

Tarn::ErrorStatus flaggedReferenceExtents(const KoDbBlockReference& reference, bool skipFrozen, bool skipOff,
                                          bool skipInvisible, KoDbExtents& extents)
{
    BlockAccess access(reference.blockTableRecord());
    if (access.status() != Tarn::eOk)
        return access.status();
    NestingGuard guard(reference.blockTableRecord());
    if (!guard.entered())
        return Tarn::eNullExtents;
    bool added = false;
    KoDbExtents contents;
    std::optional<std::vector<KoDbObjectId>> filtered;
    Tarn::ErrorStatus measured = hostFilteredEntityIds(*reference.referenceImp(), access.block(), filtered);
    if (measured != Tarn::eOk)
        return measured;
    const auto layerHides = [&](KoDbObjectId layerId) {
        if (!skipFrozen && !skipOff)
            return false;
        KoDbLayerTableRecord* layer = nullptr;
        if (kodbOpenKoDbObject(layer, layerId, KoDb::kForRead) != Tarn::eOk)
            return false;
        const bool hides = (skipFrozen && layer->isFrozen()) || (skipOff && layer->isOff());
        (void)layer->close();
        return hides;
    };
    if (filtered)
        measured = filteredContentsExtents(*filtered, access.block()->origin(), skipFrozen, skipOff, skipInvisible,
                                           layerHides, contents);
    else
        measured = kodbiAddBlockExtents(contents, access.block(), skipFrozen, skipOff, skipInvisible, false);
    if (measured == Tarn::eOk) {
        // The contents are measured from the base point.
        contents.transformBy(reference.blockTransform() *
                             KoGeMatrix3d::translation(access.block()->origin().asVector()));
        extents.addExt(contents);
        added = true;
    } else if (measured != Tarn::eNullExtents)
        return measured;
    (void)forEachAttribute(reference, KoDb::kForRead, [&](KoDbEntity& attribute) {
        if ((skipInvisible && attribute.visibility() == KoDb::kInvisible) || !isShownAttribute(attribute) ||
            layerHides(attribute.layerId()))
            return Tarn::eOk;
        KoDbExtents part;
        if (attribute.getGeomExtents(part) == Tarn::eOk && part.isValid()) {
            extents.addExt(part);
            added = true;
        }
        return Tarn::eOk;
    });
    return added ? Tarn::eOk : Tarn::eNullExtents;
}

// The clip as the graphics take it: the boundary polygon in clip space (a rectangle's four corners), and the
// transforms between the block's coordinates, in which the reference draws, and clip space.
KoGiClipBoundary clipBoundaryOf(const KoDbAbstractClipBoundaryDefinition& definition, const KoDbDatabase* database)
{
    KoGiClipBoundary boundary;
    boundary.normal = definition.normal();
    boundary.point = definition.origin();
    const KoGePoint2dArray& points = definition.points();
    if (points.length() == 2) {
        const double x0 = std::min(points[0].x, points[1].x), x1 = std::max(points[0].x, points[1].x);
        const double y0 = std::min(points[0].y, points[1].y), y1 = std::max(points[0].y, points[1].y);
        for (const KoGePoint2d& corner :
             {KoGePoint2d(x0, y0), KoGePoint2d(x1, y0), KoGePoint2d(x1, y1), KoGePoint2d(x0, y1)})
            boundary.points.append(corner);
    } else
        boundary.points = points;
    KoGeMatrix3d fromBlock;
    if (definition.inverseBlockTransform().inverse(fromBlock) != Tarn::eOk)
        fromBlock = KoGeMatrix3d();
    boundary.xToClipSpace = definition.clipSpaceTransform() * fromBlock;
    if (boundary.xToClipSpace.inverse(boundary.clipSpaceToModel) != Tarn::eOk)
        boundary.clipSpaceToModel = KoGeMatrix3d();
    boundary.clippingFront = definition.frontClipOn() ? 1 : 0;
    boundary.clippingBack = definition.backClipOn() ? 1 : 0;
    boundary.frontClipZ = definition.frontClipDistance();
    boundary.backClipZ = definition.backClipDistance();
    boundary.drawBoundary = database && database->xclipFrame() ? 1 : 0;
    return boundary;
}

} // namespace kodb::references

std::vector<KoGeMatrix3d> KoDbImpBlockReference::cellTransforms() const
{
    return {blockTransform()};
}

std::vector<KoGeMatrix3d> KoDbImpMInsertBlock::cellTransforms() const
{
    const KoGeMatrix3d base = blockTransform();
    std::vector<KoGeMatrix3d> cells;
    cells.reserve(static_cast<std::size_t>(drawnColumns()) * drawnRows());
    for (std::uint32_t row = 0; row < drawnRows(); ++row)
        for (std::uint32_t column = 0; column < drawnColumns(); ++column)
            cells.push_back(KoGeMatrix3d::translation(cellOffset(column, row)) * base);
    return cells;
}

bool KoDbImpBlockReference::drawCells(KoGiCommonDraw* draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw) const
{
    kodb::references::BlockAccess access(mBlock);
    if (!access.block())
        return true;
    kodb::references::NestingGuard guard(mBlock);
    if (!guard.entered())
        return true;
    // The filters of the reference are in force while its block draws; the stack closes or deletes them. The clip
    // comes first (its own, or the clip of the reference that draws this one), then the filters of other kinds.
    std::vector<KoDbFilter*> filters;
    if (const auto* reference = KoDbBlockReference::cast(publicObject())) {
        // The clip of an external reference whose drawing is not loaded has nothing to clip.
        const bool unresolved = access.block()->isFromExternalReference() && !access.block()->isResolved();
        if (KoDbSpatialFilter* clip = acquireSpatialFilter(reference, regenFilterStack())) {
            const KoDbAbstractClipBoundaryDefinition* definition = clip->definition();
            if (definition && definition->isEnabled() && !unresolved)
                filters.push_back(clip);
            else if (clip->objectId().isNull())
                delete clip;
            else
                (void)clip->close();
        }
        for (KoDbFilter* filter : kodb::references::hostFiltersOf(*reference))
            filters.push_back(filter);
    }
    // The index filters narrow what is drawn; the graphics clip each cell exactly to the boundary.
    std::optional<KoGiClipBoundary> boundary;
    if (!filters.empty())
        if (const auto* clip = KoDbSpatialFilter::cast(filters.front()); clip && !clip->isInverted())
            boundary = kodb::references::clipBoundaryOf(*clip->definition(), reference()->database());
    const bool pushed = regenFilterStack()->push(filters) == Tarn::eOk;
    // The references being drawn, outermost first, for what their blocks draw.
    RegenBlockRefIdStack* drawing = regenBlockRefIdStack();
    if (drawing)
        drawing->append(objectId());
    if (!pushed)
        for (KoDbFilter* filter : filters) {
            if (filter->objectId().isNull())
                delete filter;
            else
                (void)filter->close();
        }
    bool clipActive = false;
    for (const KoGeMatrix3d& cell : cellTransforms()) {
        geometry.pushModelTransform(cell);
        const bool clipped = boundary && geometry.pushClipBoundary(&*boundary);
        clipActive = clipActive || clipped;
        if (worldDraw)
            (void)access.block()->worldDraw(worldDraw);
        else
            (void)geometry.draw(access.block());
        if (clipped)
            geometry.popClipBoundary();
        geometry.popModelTransform();
        if (draw->regenAbort())
            break;
    }
    if (pushed)
        regenFilterStack()->pop();
    if (drawing && !drawing->isEmpty())
        drawing->removeLast();
    // Under a clip the attributes are clipped too: the clip stands in the block's coordinates, and the inverse of
    // the block transform brings the attributes, which lie in the reference's own space, back where they are.
    KoGeMatrix3d back;
    if (clipActive && mHasAttributes && blockTransform().inverse(back) == Tarn::eOk) {
        geometry.pushModelTransform(blockTransform());
        const bool clipped = geometry.pushClipBoundary(&*boundary);
        geometry.pushModelTransform(back);
        drawAttributes(draw, geometry, worldDraw);
        geometry.popModelTransform();
        if (clipped)
            geometry.popClipBoundary();
        geometry.popModelTransform();
        return true;
    }
    drawAttributes(draw, geometry, worldDraw);
    return true;
}

// The attributes stand in world coordinates at the first cell; the other cells show them moved with the cell.
void KoDbImpBlockReference::drawAttributes(KoGiCommonDraw* draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw) const
{
    const std::vector<KoGeMatrix3d> cells = cellTransforms();
    KoGeMatrix3d toFirst;
    if (cells.empty() || cells.front().inverse(toFirst) != Tarn::eOk)
        return;
    std::int32_t ordinal = 0;
    // In a database the attributes show all their scales exactly while their highlighted reference does.
    const bool inDatabase = !objectId().isNull();
    const bool allScales = mRegenQueued && mDrawsAllScales;
    (void)kodb::references::forEachAttribute(*reference(), KoDb::kForRead, [&](KoDbEntity& attribute) {
        if (inDatabase)
            kodb::references::setAttributeRegenQueued(attribute, allScales);
        kodb::references::setAttributeSelectionMarker(attribute, ++ordinal);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const bool moved = i > 0;
            if (moved)
                geometry.pushModelTransform(cells[i] * toFirst);
            // An attribute that answers that it is not drawn (an annotative one) draws per viewport: the graphics
            // system, handed it as a drawable, asks each viewport for it.
            if (!worldDraw || !attribute.worldDraw(worldDraw))
                (void)geometry.draw(&attribute);
            if (moved)
                geometry.popModelTransform();
        }
        return draw->regenAbort() ? Tarn::eUserBreak : Tarn::eOk;
    });
}

std::uint32_t KoDbBlockReference::setAttributes(KoGiDrawableTraits* traits)
{
    std::uint32_t flags = KoDbEntity::setAttributes(traits) | kKoGiDrawableIsCompoundObject;
    if (traits)
        traits->setThickness(0.0);
    if (hasAttributes())
        flags |= kKoGiDrawableHasAttributes;
    return flags;
}

// A reference that keeps placements per annotation scale draws in each viewport, at the viewport's scale.
bool KoDbBlockReference::subWorldDraw(KoGiWorldDraw* draw)
{
    if (referenceImp()->drawsPerScale())
        return false;
    return referenceImp()->drawCells(draw, draw->geometry(), draw);
}

void KoDbBlockReference::subViewportDraw(KoGiViewportDraw* draw)
{
    drawBlkRefAnnotative(this, draw, false);
}

bool KoDbImpBlockReference::drawsPerScale() const
{
    const KoDbBlockReference* r = reference();
    if (!mContextManager && r->extensionDictionary().isNull())
        return false;
    bool annotative = false;
    if (!kodb::blockReferenceAnnotative(r, annotative) || !annotative)
        return false;
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(r);
    return pe && pe->numContexts(r, u"KODB_ANNOTATIONSCALES") > 0;
}

// The placement of the current scale is drawn; while the reference is highlighted and every scale shows in the
// viewport in use, the others are drawn first, in the ghost colour, and the current one last.
void drawBlkRefAnnotative(KoDbBlockReference* reference, KoGiViewportDraw* draw, bool forceDraw)
{
    if (!reference || !draw || !draw->rawGeometry())
        return;
    KoDbImpBlockReference* r = reference->referenceImp();
    KoDbBlkRefObjectContextData* current = getBlkAnnoCurrentScaleContextData(reference);
    if (!current) {
        (void)r->drawCells(draw, draw->geometry(), nullptr);
        return;
    }
    KoDbDatabase* database = draw->context() ? draw->context()->database() : nullptr;
    if (!database)
        database = reference->database();
    const bool annotative = r->drawsPerScale();
    const AnnoDrawHelper helper(reference, draw, current, forceDraw, annotative, true);
    const bool allScalesBefore = r->mDrawsAllScales;
    r->mDrawsAllScales = helper.allVisible;
    if (!helper.draw && !helper.allVisible) {
        // The reference does not show at the viewport's scale; its attributes decide for themselves.
        r->drawAttributes(draw, draw->geometry(), nullptr);
    } else if (!annotative || forceDraw || !helper.currentViewport || !r->mRegenQueued) {
        (void)r->drawCells(draw, draw->geometry(), nullptr);
    } else {
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(reference);
        const KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(reference, u"KODB_ANNOTATIONSCALES", false, false) : nullptr;
        KoDbBlkRefObjectContextData* last = nullptr;
        for (int i = 0; scales && i < scales->numContexts(false); ++i) {
            auto* data = KoDbBlkRefObjectContextData::cast(scales->getContextData(i, false));
            if (!data)
                continue;
            const std::unique_ptr<KoDbObjectContext> context(data->context());
            const auto* scale = KoDbAnnotationScale::cast(context.get());
            if (scale && scale->matchScaleId(helper.scaleId)) {
                last = data;
                continue;
            }
            const bool ghost = database && kodbSetDrawInGhostColor(database, true);
            r->drawWith(data, draw);
            if (database)
                (void)kodbSetDrawInGhostColor(database, ghost);
        }
        r->drawWith(last ? last : current, draw);
    }
    r->mDrawsAllScales = allScalesBefore;
}

void KoDbImpBlockReference::drawWith(KoDbBlkRefObjectContextData* data, KoGiViewportDraw* draw)
{
    KoDbBlkRefObjectContextData* before = mDrawingData;
    mDrawingData = data;
    (void)drawCells(draw, draw->geometry(), nullptr);
    mDrawingData = before;
}

bool KoDbMInsertBlock::subWorldDraw(KoGiWorldDraw* draw)
{
    return referenceImp()->drawCells(draw, draw->geometry(), draw);
}

Tarn::ErrorStatus KoDbBlockReference::getGeomExtents(KoDbExtents& extents) const
{
    extents = KoDbExtents();
    return kodb::references::referenceExtents(*referenceImp(), KoGeMatrix3d(), extents);
}

Tarn::ErrorStatus KoDbBlockReference::getCompoundObjectTransform(KoGeMatrix3d& transform) const
{
    transform = blockTransform();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReference::geomExtentsBestFit(KoDbExtents& extents,
                                                         const KoGeMatrix3d& parentTransform) const
{
    extents = KoDbExtents();
    return kodb::references::referenceExtents(*referenceImp(), parentTransform, extents);
}

Tarn::ErrorStatus KoDbMInsertBlock::getGeomExtents(KoDbExtents& extents) const
{
    return KoDbBlockReference::getGeomExtents(extents);
}

Tarn::ErrorStatus KoDbBlockReference::getPlane(KoGePlane& plane, KoDb::Planarity& planarity) const
{
    planarity = KoDb::kPlanar;
    plane = KoGePlane(position(), normal());
    return Tarn::eOk;
}

void KoDbBlockReference::getEcs(KoGeMatrix3d& ecs) const
{
    kodbE2WMatrix(normal(), ecs);
}

// Snaps

namespace {

void dropRepeatedPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& ids, int firstNew)
{
    for (int i = points.length() - 1; i > firstNew; --i)
        for (int j = firstNew; j < i; ++j)
            if (points[i].isEqualTo(points[j])) {
                points.removeAt(i);
                if (i < ids.length())
                    ids.removeAt(i);
                break;
            }
}

} // namespace

// The pick and last points are carried into the block's coordinates, so that the nearest, perpendicular and
// tangent snaps of the block's entities measure against the picked place; their answers are carried back.
Tarn::ErrorStatus KoDbImpBlockReference::collectSnaps(std::int32_t mode, std::int64_t marker, const KoGePoint3d& pick,
                                                      const KoGePoint3d& last, const KoGeMatrix3d& view,
                                                      KoGePoint3dArray& points, KoArray<std::int32_t>& ids) const
{
    const int firstNew = points.length();
    const int firstId = ids.length();
    // A failure gives the caller's lists back as they came.
    const auto failed = [&](Tarn::ErrorStatus status) {
        points.setLogicalLength(firstNew);
        ids.setLogicalLength(firstId);
        return status;
    };
    if (mode == KoDb::kOsModeIns && points.append(worldPosition()) < 0)
        return Tarn::eOutOfMemory;
    if (mBlock.isNull())
        return Tarn::eOk;
    kodb::references::BlockAccess access(mBlock);
    if (access.status() != Tarn::eOk)
        return failed(access.status());
    kodb::references::NestingGuard guard(mBlock);
    if (!guard.entered())
        return Tarn::eOk;
    // Only what the reference shows gives snaps: what the host's own filters let through and its clip keeps, on
    // layers that are on and thawed, and no constant attribute definition.
    std::optional<std::vector<KoDbObjectId>> filtered;
    if (const Tarn::ErrorStatus narrowed = kodb::references::hostFilteredEntityIds(*this, access.block(), filtered);
        narrowed != Tarn::eOk)
        return failed(narrowed);
    Tarn::ErrorStatus walked = Tarn::eOk;
    const std::vector<KoDbObjectId> entities =
        filtered ? std::move(*filtered) : kodb::references::blockEntityIds(access.block(), &walked);
    if (walked != Tarn::eOk)
        return failed(walked);
    KoDbFilter* found = nullptr;
    const KoDbSpatialFilter* clip = nullptr;
    if (const auto* own = KoDbBlockReference::cast(publicObject());
        own && KoDbIndexFilterManager::getFilter(own, KoDbSpatialFilter::desc(), KoDb::kForRead, found) == Tarn::eOk)
        clip = KoDbSpatialFilter::cast(found);
    const bool clipped = clip && clip->definition() && clip->definition()->isEnabled() && !clip->isInverted();
    std::map<KoDbObjectId, bool> layerShown;
    const auto shows = [&](const KoDbEntity& entity) {
        if (entity.visibility() != KoDb::kVisible || kodb::references::isConstantDefinition(entity))
            return false;
        auto [at, added] = layerShown.emplace(entity.layerId(), true);
        if (added) {
            KoDbLayerTableRecord* layer = nullptr;
            if (kodbOpenKoDbObject(layer, entity.layerId(), KoDb::kForRead) == Tarn::eOk) {
                at->second = !layer->isOff() && !layer->isFrozen();
                (void)layer->close();
            }
        }
        if (!at->second)
            return false;
        KoDbExtents box;
        return !clipped || entity.getGeomExtents(box) != Tarn::eOk || clip->clipVolumeIntersectsExtents(box);
    };
    for (const KoGeMatrix3d& cell : cellTransforms()) {
        KoGeMatrix3d inverse;
        if (cell.inverse(inverse) != Tarn::eOk)
            continue;
        const KoGePoint3d localPick = inverse * pick;
        const KoGePoint3d localLast = inverse * last;
        for (const KoDbObjectId id : entities) {
            KoDbEntity* entity = nullptr;
            if (kodbOpenKoDbEntity(entity, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            Tarn::ErrorStatus snapped = Tarn::eOk;
            if (shows(*entity)) {
                const int from = points.length();
                snapped = entity->getOsnapPoints(mode, marker, localPick, localLast, view, points, ids);
                for (int i = from; i < points.length(); ++i)
                    points[i].transformBy(cell);
            }
            if (entity->close() != Tarn::eOk)
                KODB_FATAL(u"Failed KoDbObject::close()");
            // A nested block that could not be walked for want of memory is a failure of these snaps too.
            if (snapped == Tarn::eOutOfMemory) {
                if (found && found->close() != Tarn::eOk)
                    KODB_FATAL(u"Failed KoDbObject::close()");
                return failed(snapped);
            }
        }
    }
    if (found && found->close() != Tarn::eOk)
        KODB_FATAL(u"Failed KoDbObject::close()");
    // The attributes stand where they are drawn already, and once; one whose snaps find no room fails the request.
    const Tarn::ErrorStatus attributes =
        kodb::references::forEachAttribute(*reference(), KoDb::kForRead, [&](KoDbEntity& attribute) {
            if (attribute.visibility() != KoDb::kVisible)
                return Tarn::eOk;
            const Tarn::ErrorStatus snapped = attribute.getOsnapPoints(mode, marker, pick, last, view, points, ids);
            return snapped == Tarn::eOutOfMemory ? snapped : Tarn::eOk;
        });
    if (attributes != Tarn::eOk)
        return failed(attributes);
    dropRepeatedPoints(points, ids, firstNew);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockReference::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                                     const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                     const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                     KoArray<std::int32_t>& geometryIds) const
{
    return referenceImp()->collectSnaps(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                        geometryIds);
}

Tarn::ErrorStatus KoDbMInsertBlock::getOsnapPoints(std::int32_t osnapMode, std::int64_t gsSelectionMark,
                                                   const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                                   const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                                   KoArray<std::int32_t>& geometryIds) const
{
    return referenceImp()->collectSnaps(osnapMode, gsSelectionMark, pickPoint, lastPoint, viewTransform, snapPoints,
                                        geometryIds);
}

// Grips and stretch points: the position.

Tarn::ErrorStatus KoDbBlockReference::getStretchPoints(KoGePoint3dArray& points) const
{
    kodb::WholeAppend handed(points);
    handed.add(position());
    return handed.status();
}

Tarn::ErrorStatus KoDbBlockReference::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                          const KoGeVector3d& offset)
{
    if (indices.length() == 0)
        return Tarn::eOk;
    const Tarn::ErrorStatus status = setPosition(position() + offset);
    if (status != Tarn::eOk)
        return status;
    return kodb::references::forEachAttribute(*this, KoDb::kForWrite, [&](KoDbEntity& attribute) {
        KoGePoint3dArray points;
        if (attribute.getStretchPoints(points) != Tarn::eOk || points.isEmpty())
            return Tarn::eOk;
        KoArray<std::int32_t> all;
        for (int i = 0; i < points.length(); ++i)
            all.append(i);
        return attribute.moveStretchPointsAt(all, offset);
    });
}

namespace {

// The grips of a block's entities, attribute definitions left out, carried through the matrix; a nested reference
// gives those of its own block through the product of the transforms. Each takes the geometry id -1. A block that
// cannot be walked, an entity that cannot be opened or give its grips, or a grip that finds no room, for want of
// memory, ends the walk with eOutOfMemory; an entity that has no grips, or cannot be opened for another reason, gives
// none.
Tarn::ErrorStatus addBlockEntityGrips(KoDbObjectId blockId, const KoGeMatrix3d& outer, KoGePoint3dArray& points,
                                      KoArray<std::int32_t>& snapModes, KoArray<std::int32_t>& geometryIds)
{
    kodb::references::BlockAccess access(blockId);
    if (!access.block())
        return Tarn::eOk;
    kodb::references::NestingGuard guard(blockId);
    if (!guard.entered())
        return Tarn::eOk;
    Tarn::ErrorStatus walked = Tarn::eOk;
    const std::vector<KoDbObjectId> ids = kodb::references::blockEntityIds(access.block(), &walked);
    if (walked != Tarn::eOk)
        return walked;
    for (const KoDbObjectId id : ids) {
        KoDbEntity* entity = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbEntity(entity, id, KoDb::kForRead); opened != Tarn::eOk) {
            if (opened == Tarn::eOutOfMemory)
                return opened;
            continue;
        }
        Tarn::ErrorStatus status = Tarn::eOk;
        if (const auto* nested = KoDbBlockReference::cast(entity))
            status = addBlockEntityGrips(nested->blockTableRecord(), outer * nested->blockTransform(), points,
                                         snapModes, geometryIds);
        else if (!kodb::space::isAttributeDefinitionEntity(entity)) {
            KoGePoint3dArray own;
            KoArray<std::int32_t> modes;
            KoArray<std::int32_t> ids;
            status = entity->getGripPoints(own, modes, ids);
            if (status == Tarn::eOk) {
                kodb::WholeAppend placed(points);
                kodb::WholeAppend snapped(snapModes);
                kodb::WholeAppend marked(geometryIds);
                for (int at = 0; at < own.length(); ++at)
                    if (!placed.add(outer * own[at]) || !snapped.add(at < modes.length() ? modes[at] : 0) ||
                        !marked.add(-1))
                        break;
                status = kodb::finishAll(placed, snapped, marked);
            } else if (status != Tarn::eOutOfMemory) {
                status = Tarn::eOk; // an entity without grips gives none
            }
        }
        if (entity->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace

std::int32_t kodb::references::blockGrips(const KoDbBlockReference& reference, KoGePoint3dArray& points,
                                          KoArray<std::int32_t>& modes, KoArray<std::int32_t>& ids,
                                          Tarn::ErrorStatus* failure)
{
    if (failure)
        *failure = Tarn::eOk;
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (!preferences || preferences->blockGripsInReferences == 0)
        return 0;
    const int before = points.length();
    const int modesBefore = modes.length();
    const int idsBefore = ids.length();
    const Tarn::ErrorStatus walked =
        addBlockEntityGrips(reference.blockTableRecord(), reference.blockTransform(), points, modes, ids);
    if (failure)
        *failure = walked;
    if (walked != Tarn::eOk) {
        points.setLogicalLength(before);
        modes.setLogicalLength(modesBefore);
        ids.setLogicalLength(idsBefore);
    }
    return points.length() - before;
}

// The insertion point comes first (geometry id -1), the grips of the block's entities next while the host asks
// for them (-1 too), then the grips of each attribute that shows, with the ids the attribute gives them.
Tarn::ErrorStatus KoDbBlockReference::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>& snapModes,
                                                    KoArray<std::int32_t>& geometryIds) const
{
    const int firstPoint = points.length();
    const int firstMode = snapModes.length();
    const int firstId = geometryIds.length();
    // A failure gives the caller's lists back as they came.
    const auto failed = [&](Tarn::ErrorStatus status) {
        points.setLogicalLength(firstPoint);
        snapModes.setLogicalLength(firstMode);
        geometryIds.setLogicalLength(firstId);
        return status;
    };
    kodb::WholeAppend placed(points);
    kodb::WholeAppend snapped(snapModes);
    kodb::WholeAppend marked(geometryIds);
    if (!placed.add(position()) || !snapped.add(KoDb::kOsModeIns) || !marked.add(-1))
        return kodb::finishAll(placed, snapped, marked);
    Tarn::ErrorStatus walked = Tarn::eOk;
    (void)kodb::references::blockGrips(*this, points, snapModes, geometryIds, &walked);
    if (walked != Tarn::eOk)
        return failed(walked);
    const Tarn::ErrorStatus status =
        kodb::references::forEachAttribute(*this, KoDb::kForRead, [&](KoDbEntity& attribute) {
            if (!kodb::references::isShownAttribute(attribute))
                return Tarn::eOk;
            return attribute.getGripPoints(points, snapModes, geometryIds);
        });
    return status == Tarn::eOk ? status : failed(status);
}

// The insertion point and the grips of the block's entities move the reference with its attributes; any other
// grip belongs to the attribute whose grips it falls among, in the order that getGripPoints gave them, and moves
// only that attribute's grip.
Tarn::ErrorStatus KoDbBlockReference::moveGripPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset)
{
    if (indices.length() == 0)
        return Tarn::eOk;
    KoGePoint3dArray ownPoints;
    KoArray<std::int32_t> ownModes;
    KoArray<std::int32_t> ownIds;
    // Without the count of the block's grips an attribute's grip cannot be told from the reference's own.
    Tarn::ErrorStatus walked = Tarn::eOk;
    std::int32_t first = 1 + kodb::references::blockGrips(*this, ownPoints, ownModes, ownIds, &walked);
    if (walked != Tarn::eOk)
        return walked;
    if (std::any_of(indices.begin(), indices.end(), [&](std::int32_t index) { return index >= 0 && index < first; }))
        return moveStretchPointsAt(indices, offset);
    assertWriteEnabled();
    return kodb::references::forEachAttribute(*this, KoDb::kForWrite, [&](KoDbEntity& attribute) {
        if (!kodb::references::isShownAttribute(attribute))
            return Tarn::eOk;
        KoGePoint3dArray points;
        KoArray<std::int32_t> modes;
        KoArray<std::int32_t> ids;
        if (attribute.getGripPoints(points, modes, ids) != Tarn::eOk)
            return Tarn::eOk;
        KoArray<std::int32_t> own;
        for (const std::int32_t index : indices)
            if (index >= first && index < first + points.length())
                own.append(index - first);
        first += points.length();
        return own.length() > 0 ? attribute.moveGripPointsAt(own, offset) : Tarn::eOk;
    });
}

// Listing

Tarn::ErrorStatus kogiGetRegenBlockRefStack(KoArray<KoDbObjectId>& ids)
{
    const RegenBlockRefIdStack* drawing = regenBlockRefIdStack();
    if (!drawing)
        return Tarn::eOutOfMemory;
    ids = *drawing;
    return Tarn::eOk;
}
