// The block that carries a dimension's graphics, one per scale: when the layout runs, how its entities move into
// an anonymous "*D" block of the dimension's own, where that block sits, and how the dimension draws it.

#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/blocks/records/block_content.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "annotation/dimensions/layout/dim_layout.h"
#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/block_table/dimension_blocks.h"
#include "blocks/records/entity_lists/space.h"
#include "blocks/records/entity_lists/space_iterator.h"
#include "database/entities/entity_imp.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/entity_erase.h"
#include "database/undo/graphics_flush.h"
#include "entities/curves/lines/line_imp.h"
#include "entities/curves/round/arc_imp.h"
#include "entities/curves/round/circle_imp.h"
#include "entities/planar/point_imp.h"
#include "entities/planar/trace_imp.h"
#include "objects/scales/plain_entity_annotative.h"
#include "symbols/dim_styles/object_style.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Only an anonymous dimension block may be emptied: never a block that a user or a layout made.
bool isDimensionBlock(const KoDbBlockTableRecord& block)
{
    if (!block.isAnonymous() || block.isLayout())
        return false;
    // The stored name: the one shown adds only a number after it.
    const std::u16string_view text(block.recordImp()->name());
    return text.size() >= 2 && text[0] == u'*' && (text[1] == u'D' || text[1] == u'd');
}

// The walk through a block's list once an erase changed lists under it goes on registered: after the entry it stood
// on, which the list may have moved, as a registered iterator follows its entry. When that entry left the list it
// starts over, and so passes only what is still to erase. Answers the next entry to erase.
KoDbStub* walkOnFrom(KoDbSpaceIterator& walk, KoDbSpace& space, KoDbStub* stub, std::uint32_t mask)
{
    (void)walk.setSpace(&space, false, false, mask);
    void** slot = kodb::space::slotOf(stub);
    if (!slot || KoDbSpaceChunk::of(slot, stub->hasFlag(KoDbStub::kSmallListPage))->space != space.holder())
        return walk.getStub();
    walk.setPosition(stub);
    return walk.stepForward(mask);
}

Tarn::ErrorStatus eraseEntitiesOf(KoDbBlockTableRecord& block, bool partsAskedFor = false)
{
    KoDbBlockSpace& space = block.blockImp()->entities();
    if (!space.isInDatabase())
        return Tarn::eNoDatabase;
    // The parts of earlier rebuilds stay in the list, erased, for an unerase or an undo to bring back: the walk
    // passes them, and the blocks of the list that hold nothing else it passes whole. It stands in the block's own
    // list, as the block's iterator does, and goes unregistered while no erase changes a list's blocks.
    constexpr std::uint32_t kMask = kodb::space::kSkipErasedMask;
    KoDbSpaceQuickWalk quick;
    KoDbStub* stub = quick.start(space, kMask);
    // The parts have rested in memory since the last rebuild: unless that was done already, they are asked for
    // together before the walk opens them one by one.
    if (!partsAskedFor)
        (void)kodb::space::prefetchEntries(space);
    // The classes of the parts a layout makes whose steps of open, erase and close are the entity's own. An MText's
    // close keeps its scales' data only for one that is not erased.
    static constexpr kodb::PlainEntityClass plainParts[] = {
        kodb::plainEntityClass<KoDbLine, KoDbImpLine>(),   kodb::plainEntityClass<KoDbPoint, KoDbImpPoint>(),
        kodb::plainEntityClass<KoDbSolid, KoDbImpSolid>(), kodb::plainWhenErasedEntityClass<KoDbMText, KoDbImpMText>(),
        kodb::plainEntityClass<KoDbArc, KoDbImpArc>(),     kodb::plainEntityClass<KoDbCircle, KoDbImpCircle>()};
    kodb::EntityEraser eraser(plainParts);
    // Each step answers the entry it stops on, and nothing past the last. The dimension's graphics go also on a
    // locked layer: the dimension itself may lie on one. A part that nobody but the drawing listens to is erased and
    // closed in one go.
    std::optional<KoDbSpaceIterator> walk;
    while (stub) {
        if (const Tarn::ErrorStatus erased = eraser.erase(KoDbObjectId(stub)); erased != Tarn::eOk)
            return erased;
        if (walk)
            stub = walk->stepForward(kMask);
        else if (quick.holds())
            stub = quick.step();
        else
            stub = walkOnFrom(walk.emplace(), space, stub, kMask);
    }
    // The blocks that the erased parts fill are passed whole by the next rebuild.
    kodb::space::markErasedChunks(space);
    return Tarn::eOk;
}

// The classes of plain geometry that a block takes whose append would add nothing to a part (an MText has its style
// and height besides): the types of their entities, compared by address as the eraser compares them (a type that
// another module spelled again only takes the ordinary append), the most frequent parts of a block first.
constexpr const std::type_info* kPlainGeometry[] = {&typeid(KoDbLine),   &typeid(KoDbPoint),
                                                    &typeid(KoDbSolid),  &typeid(KoDbArc),
                                                    &typeid(KoDbCircle), &typeid(KoDbBlockReference)};

// Whether a part is of a class of plain geometry that a block takes, and the append's defaults would find nothing to
// fill in it but its linetype scale and line weight: its colour, layer, linetype, material and plot style are set,
// and its class adds nothing. A part made to join the drawing may hold the mode of a standard linetype, which it was
// given only as the drawing has that record.
bool holdsEveryDefault(const KoDbEntity& entity, const KoDbImpEntity& part)
{
    if (part.colorIndex() == KoDbImpEntity::kColorIndexNotSet || part.layerId().isNull() ||
        (part.linetypeMode() == KoDbImpEntity::kModeExplicit && part.linetypeSlotId().isNull()) ||
        part.materialUnset() ||
        (part.plotStyleMode() == KoDbImpEntity::kModeExplicit && part.plotStyleSlotId().isNull()))
        return false;
    const std::type_info* type = &typeid(entity);
    for (const std::type_info* plain : kPlainGeometry)
        if (type == plain)
            return true;
    if (type != &typeid(KoDbMText))
        return false;
    const auto& text = *static_cast<const KoDbMText&>(entity).mtextImp();
    return !text.textStyle.isNull() && text.textHeight > 0.0;
}

// What entities of a dimension block that take their colour or line weight from elsewhere are drawn with in
// recorded graphics, which stand alone: ByBlock is the owner's (the dimension's, or a nested reference's), ByLayer
// the dimension's layer's.
struct ProxyProperties
{
    KoCmColor byBlockColor;
    KoDb::LineWeight byBlockWeight;
    KoCmColor layerColor;
    KoDb::LineWeight layerWeight;
    // Recordings for a format before the 2000 one know colour indices only.
    bool indexColors = false;
};

void setProxyTraits(KoGiSubEntityTraits& traits, const KoDbEntity& entity, const ProxyProperties& properties)
{
    KoCmColor color = entity.color();
    if (color.isByBlock())
        color = properties.byBlockColor;
    else if (color.isByLayer())
        color = properties.layerColor;
    if (color.isByColor() && !properties.indexColors)
        traits.setTrueColor(color.entityColor());
    else
        traits.setColor(color.colorIndex());
    KoDb::LineWeight weight = entity.lineWeight();
    if (weight == KoDb::kLnWtByBlock)
        weight = properties.byBlockWeight;
    else if (weight == KoDb::kLnWtByLayer)
        weight = properties.layerWeight;
    traits.setLineWeight(weight);
    traits.setLineType(entity.linetypeId());
}

// The entities of a block one by one; references in the dimension block are opened up one level.
void drawBlockForProxy(KoGiWorldDraw* draw, const KoDbBlockTableRecord& block, const ProxyProperties& properties,
                       bool expandReferences)
{
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (block.newIterator(raw) != Tarn::eOk)
        return;
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; !iterator->done() && !draw->regenAbort(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if (iterator->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            continue;
        KoDbBlockReference* reference = expandReferences ? KoDbBlockReference::cast(entity) : nullptr;
        KoDbBlockTableRecord* nested = nullptr;
        if (reference && kodbOpenKoDbObject(nested, reference->blockTableRecord(), KoDb::kForRead) == Tarn::eOk) {
            ProxyProperties inner = properties;
            inner.byBlockColor = entity->color().isByBlock()   ? properties.byBlockColor
                                 : entity->color().isByLayer() ? properties.layerColor
                                                               : entity->color();
            const KoDb::LineWeight weight = entity->lineWeight();
            inner.byBlockWeight = weight == KoDb::kLnWtByBlock   ? properties.byBlockWeight
                                  : weight == KoDb::kLnWtByLayer ? properties.layerWeight
                                                                 : weight;
            (void)draw->geometry().pushModelTransform(reference->blockTransform());
            drawBlockForProxy(draw, *nested, inner, false);
            (void)draw->geometry().popModelTransform();
            (void)nested->close();
        } else {
            setProxyTraits(draw->subEntityTraits(), *entity, properties);
            (void)entity->worldDraw(draw);
        }
        (void)entity->close();
    }
}

} // namespace

// The graphics of one scale

void KoDbDimensionObjectContextData::addEntity(KoDbEntity* entity)
{
    if (entity)
        dimensionImp()->geometry.emplace_back(entity);
}

std::size_t KoDbDimensionObjectContextData::geometryCount() const
{
    return dimensionImp()->geometry.size();
}

KoDbEntity* KoDbDimensionObjectContextData::geometryAt(std::size_t index) const
{
    const auto& geometry = dimensionImp()->geometry;
    return index < geometry.size() ? geometry[index].get() : nullptr;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::getEntityList(KoArray<KoDbEntity*>& entities, bool& opened) const
{
    opened = false;
    // A list that cannot grow is answered eOutOfMemory, what it holds still the caller's to close, rather than eOk
    // with the entities it had no room for left out (and left open).
    if (const std::size_t count = geometryCount(); count > 0) {
        for (std::size_t i = 0; i < count; ++i)
            if (entities.append(geometryAt(i)) < 0)
                return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    if (blockIndex().isNull())
        return Tarn::eInvalidInput;
    KoDbBlockTableRecord* block = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(block, blockIndex(), KoDb::kForRead); status != Tarn::eOk)
        return status;
    KoDbBlockTableRecordIterator* raw = nullptr;
    Tarn::ErrorStatus status = block->newIterator(raw);
    std::unique_ptr<KoDbBlockTableRecordIterator> iterator(raw);
    for (; status == Tarn::eOk && iterator && !iterator->done(); iterator->step()) {
        KoDbEntity* entity = nullptr;
        if ((status = iterator->getEntity(entity, KoDb::kForRead)) == Tarn::eOk && entities.append(entity) < 0) {
            (void)entity->close();
            status = Tarn::eOutOfMemory;
        }
    }
    (void)block->close();
    opened = true;
    return status;
}

void KoDbDimensionObjectContextData::releaseLayoutGeometry()
{
    auto& geometry = dimensionImp()->geometry;
    if (geometry.empty())
        return;
    geometry.clear();
    (void)setModified(true);
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::createOrClearBlock(KoDbDatabase* database)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    const bool partsAskedFor = std::exchange(d.partsAskedFor, false);
    database = databaseOrWorking(database);
    if (!database)
        return Tarn::eInvalidInput;
    const KoDbObjectId current = d.values.blockIndex;
    // A block of another drawing is never this scale's to empty.
    if (d.ownDimBlock && current.isValid() && current.database() == database) {
        KoDbBlockTableRecord* block = nullptr;
        if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, current, KoDb::kForWrite); opened != Tarn::eOk)
            return opened;
        // The block has rested in memory since the last rebuild: what the checks and the erase read of it is asked
        // for together.
        kodb::prefetchBlockState(*block);
        const bool ours = isDimensionBlock(*block);
        const Tarn::ErrorStatus status = ours ? eraseEntitiesOf(*block, partsAskedFor) : Tarn::eOk;
        (void)block->close();
        if (ours) {
            (void)setModified(true);
            return status;
        }
    }
    // A block that is not ours stays as it is; this scale gets a new one.
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = database->getSymbolTable(table, KoDb::kForWrite); opened != Tarn::eOk)
        return opened;
    std::unique_ptr<KoDbBlockTableRecord> record(new (std::nothrow) KoDbBlockTableRecord);
    if (!record) {
        (void)table->close();
        return Tarn::eOutOfMemory;
    }
    Tarn::ErrorStatus status = record->setName(u"*D");
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table->add(id, record.get());
    if (status == Tarn::eOk) {
        // A pass that gathers what the drawing refers to keeps the blocks it saw referenced.
        (void)kodbSetReferenced(id);
        (void)record.release()->close();
    }
    (void)table->close();
    if (status != Tarn::eOk)
        return status;
    d.values.blockIndex = id;
    d.ownDimBlock = true;
    (void)setModified(true);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbDimensionObjectContextData::stuffNewEntitiesInDatabase(bool identity, const KoGeMatrix3d& matrix,
                                                                             const KoDbEntity* plotStyleSource)
{
    KoDbImpDimensionObjectContextData& d = *dimensionImp();
    // Without entities waiting or a block to take them there is nothing to move.
    if (d.geometry.empty() || d.values.blockIndex.isNull())
        return Tarn::eOk;
    KoDbBlockTableRecord* block = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, d.values.blockIndex, KoDb::kForWrite);
        opened != Tarn::eOk)
        return opened;
    // The classes of the parts a layout makes whose close is the entity's own: a new part that no one hears of is
    // closed in one go.
    static constexpr kodb::PlainEntityClass plainParts[] = {
        kodb::plainEntityClass<KoDbLine, KoDbImpLine>(), kodb::plainEntityClass<KoDbPoint, KoDbImpPoint>(),
        kodb::plainEntityClass<KoDbSolid, KoDbImpSolid>(), kodb::plainEntityClass<KoDbArc, KoDbImpArc>(),
        kodb::plainEntityClass<KoDbCircle, KoDbImpCircle>()};
    kodb::EntityCloser closer(plainParts);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::size_t moved = 0;
    for (; moved < d.geometry.size(); ++moved) {
        KoDbEntity* entity = d.geometry[moved].get();
        if (!identity)
            (void)entity->transformBy(matrix);
        // The append gives what looks unset the drawing's current values, and a linetype scale of 1.0 and a
        // ByLayer line weight look unset. A part holds them because the layout chose them (the dimension's scale,
        // the weight of a dimension variable), so the part keeps them. A part that holds every other value the
        // append would fill in keeps all it holds as it is appended.
        auto& part = *static_cast<KoDbImpEntity*>(entity->imp());
        if (holdsEveryDefault(*entity, part)) {
            status = kodb::appendGeometryPart(*block, entity);
            if (status != Tarn::eOk)
                break;
        } else {
            const double linetypeScale = part.linetypeScale();
            const std::uint8_t lineWeight = part.lineWeightIndex();
            status = block->appendKoDbEntity(entity);
            if (status != Tarn::eOk)
                break;
            if (part.linetypeScale() != linetypeScale)
                part.storeLinetypeScale(linetypeScale);
            if (part.lineWeightIndex() != lineWeight)
                part.storeLineWeightIndex(lineWeight);
        }
        KoDbEntity* appended = d.geometry[moved].release();
        if (plotStyleSource) {
            KoDbObjectId style;
            const KoDb::PlotStyleNameType type = plotStyleSource->getPlotStyleNameId(style);
            (void)appended->setPlotStyleName(type, style);
        }
        (void)closer.close(*appended);
    }
    d.geometry.erase(d.geometry.begin(), d.geometry.begin() + static_cast<std::ptrdiff_t>(moved));
    (void)block->close();
    (void)setModified(true);
    return status;
}

// The dimension

// Every kind makes its own layout: a dimension of no kind reaching here is a fault of the program.
std::unique_ptr<KoDbDimLayout> KoDbImpDimension::createLayout()
{
    KODB_FATAL(u"a dimension of no kind has no layout");
}

namespace {

// The parts of a rebuild whose lines are kept for the next one: a dimension's block holds about a dozen.
constexpr std::size_t kNotedParts = 16;

// A point that is not a number, or infinite, would fill the block with lines of no place: such a dimension is
// refused before anything is laid out. The points asked are the grips of the current scale, which every kind places
// from all it stores; the list is the thread's own, kept from one rebuild to the next, so that asking makes no
// allocation. Thread rule: each thread keeps its own, emptied before each use.
thread_local std::vector<KoGePoint3d> tGripPoints;

// The points of the current scale's data, which the caller may know already.
bool hasFinitePoints(const KoDbImpDimension& d, KoDbDimensionObjectContextData* current)
{
    KoDbDimensionObjectContextData* data = current ? current : d.currentData();
    if (d.gripsSurelyFinite(data))
        return true;
    std::vector<KoGePoint3d>& points = tGripPoints;
    points.clear();
    d.gripPoints(data, points);
    for (const KoGePoint3d& point : points)
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return false;
    return true;
}

// The parts of a run for the block that still wait, as their move into it failed, stay outside the drawing for now:
// they name its standard records, as the parts of any other run do.
void keepWaitingPartsOutside(KoDbDimensionObjectContextData& data, const KoDbDatabase* drawing)
{
    for (std::size_t at = 0; at < data.geometryCount(); ++at)
        KoDbDimLayout::keepStandardRecords(*data.geometryAt(at), drawing);
}

// Runs the kind's layout into one scale's waiting entities; with writing they then move into its block. A caller
// that has just asked whether the dimension is annotative, or has just looked up its current scale's data, passes
// the answer on.
Tarn::ErrorStatus layOut(KoDbDimension& dimension, KoDbImpDimension& d, bool write,
                         KoDbDimensionObjectContextData* data, std::optional<bool> annotative,
                         KoDbDimensionObjectContextData* current)
{
    if (!data)
        data = current = d.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    KoDbDatabase* database = dimension.database();
    if (write && database && (data->blockIndex().isNull() || !data->isOwnDimBlock())) {
        // Learn first whether a block can be made at all, so that a failure leaves everything as it was.
        KoDbBlockTable* table = nullptr;
        const Tarn::ErrorStatus opened = database->getSymbolTable(table, KoDb::kForWrite);
        if (opened != Tarn::eOk) {
            static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->recomputeDimBlock = true;
            return opened;
        }
        (void)table->close();
        // Whoever heard that close may have changed the dimension: the layout asks for itself.
        annotative.reset();
        current = nullptr;
    }
    if (!hasFinitePoints(d, current))
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbDimLayout> layout = d.createLayout();
    if (!layout)
        return Tarn::eNotImplementedYet;
    data->releaseLayoutGeometry();
    if (annotative)
        layout->knowAnnotative(*annotative);
    const Tarn::ErrorStatus laidOut = layout->generate(write, data);
    layout.reset();
    if (laidOut != Tarn::eOk) {
        // The old block stays; a later request tries again.
        data->releaseLayoutGeometry();
        return laidOut;
    }
    if (write) {
        dimension.assertWriteEnabled();
        // The parts of the block were asked for as the rebuild started when the lines kept hold them all.
        static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->partsAskedFor =
            d.rebuildLines.completeFor(data->blockIndex().stub());
        if (const Tarn::ErrorStatus made = data->createOrClearBlock(database); made != Tarn::eOk) {
            keepWaitingPartsOutside(*data, databaseOrWorking(database));
            return made;
        }
        d.blockInsertPoint = KoGePoint2d(0.0, 0.0);
        d.blockScale = KoGeScale3d(1.0, 1.0, 1.0);
        d.blockRotation = 0.0;
        const bool identity = d.normal.isEqualTo(KoGeVector3d::kZAxis) && d.elevation == 0.0;
        KoGeMatrix3d storage;
        if (!identity) {
            const KoGePoint3d origin = d.toWorld(KoGePoint2d(0.0, 0.0));
            storage = KoGeMatrix3d::worldToPlane(d.normal) * KoGeMatrix3d::translation(-origin.asVector());
        }
        // The parts take the dimension's plot style only in a drawing of named plot styles.
        const bool namedStyles = database && !database->plotStyleMode();
        // The next rebuild erases the parts that move into the block now: where they lie is kept for it.
        const auto& geometry = static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->geometry;
        KoDbEntity* parts[kNotedParts];
        const std::size_t count = std::min(geometry.size(), kNotedParts);
        const bool everyPart = count == geometry.size();
        for (std::size_t at = 0; at < count; ++at)
            parts[at] = geometry[at].get();
        if (const Tarn::ErrorStatus stuffed =
                data->stuffNewEntitiesInDatabase(identity, storage, namedStyles ? &dimension : nullptr);
            stuffed != Tarn::eOk) {
            keepWaitingPartsOutside(*data, databaseOrWorking(database));
            return stuffed;
        }
        d.noteRebuildLines(*data, std::span<KoDbEntity* const>(parts, count), everyPart);
    }
    static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->recomputeDimBlock = false;
    // Without associative dimensioning in the host's drawing, the host continues from the last one laid out.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (KoDbDatabase* working = host ? host->workingDatabase() : nullptr; working && !working->dimaso())
        d.recordLastDimension();
    return Tarn::eOk;
}

// What a layout writes back (the text position, the measurement, the block and its placement) follows from the
// dimension's graphics and is no change of them: the graphics-changed mark stays as it was, so that a close after
// a rebuild does not lay the dimension out once more.
Tarn::ErrorStatus runLayout(KoDbDimension& dimension, KoDbImpDimension& d, bool write,
                            KoDbDimensionObjectContextData* data, std::optional<bool> annotative = std::nullopt,
                            KoDbDimensionObjectContextData* current = nullptr)
{
    const bool graphicsChanged = dimension.isModifiedGraphics();
    const Tarn::ErrorStatus status = layOut(dimension, d, write, data, annotative, current);
    if (!graphicsChanged && dimension.isModifiedGraphics())
        kodbClearGraphicsModified(&dimension);
    return status;
}

// Dimensions inside ordinary block definitions keep the blocks they have.
// A block made to represent another carries the link "KoDbBlockRepBTag": 1070 1, then the handle of the other.
bool representsAnother(const KoDbBlockTableRecord& block)
{
    resbuf* chain = block.xData(u"KoDbBlockRepBTag");
    const resbuf* flag = chain ? chain->rbnext : nullptr;
    const bool linked = flag && flag->restype == kodb::ztx::kXDataInteger16 && flag->resval.rint == 1 && flag->rbnext &&
                        flag->rbnext->restype == kodb::ztx::kXDataHandle;
    (void)koutRelRb(chain);
    return linked;
}

} // namespace

bool KoDbDimensionObjectContextData::isBlockSpace(KoDbObjectId block, KoDbDatabase* database) const
{
    if (blockIndex().isNull() || block.isNull() || !database)
        return false;
    KoDbBlockTableRecord* owner = nullptr;
    if (kodbOpenKoDbObject(owner, block, KoDb::kForRead) != Tarn::eOk)
        return true;
    // Model space, paper space and the blocks of the other layouts are layout blocks; a dynamic block definition
    // is no block space either.
    const bool blockSpace = !owner->isLayout() && !representsAnother(*owner) && !kodbiIsDynamicBlockDefinition(owner);
    (void)owner->close();
    return blockSpace;
}

Tarn::ErrorStatus KoDbDimension::recomputeDimBlock(bool force)
{
    KoDbImpDimension& d = *dimensionImp();
    // What the rebuild reads has rested in memory since the last one: it is asked for together before the first of
    // it is read, the lines of the state first, then where the last rebuild found the rest, so that what lies at
    // the end of a chain of pointers need not wait for the chain.
    (void)d.prefetchState();
    if (d.flags & KoDbImpDimension::kSkipNextRebuild) {
        d.flags &= static_cast<std::uint8_t>(~KoDbImpDimension::kSkipNextRebuild);
        return Tarn::eOk;
    }
    if (!isWriteEnabled())
        return Tarn::eOk;
    (void)d.rebuildLines.ask();
    d.takeCurrentStyleWhenUnreadable(databaseOrWorking(database()));
    KoDbDimensionObjectContextData* current = d.currentData();
    if (!current)
        return Tarn::eOk;
    (void)kodb::prefetchScaleState(*current);
    const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(this);
    const bool isAnnotative = annotative && kodb::plainEntityAnnotative(*annotative, this);
    const std::unique_ptr<KoDbObjectContext> context(isAnnotative ? current->context() : nullptr);
    const bool everyScale = isAnnotative && context && context->uniqueIdentifier() != 0;
    // Every scale is laid out with the current annotation scale free; a lock on it comes back afterwards.
    KoDbObjectContextCollection* collection = nullptr;
    if (everyScale) {
        KoDbDatabase* database = databaseOrWorking(this->database());
        KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
        if (!manager)
            return Tarn::eOk;
        collection = manager->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
        if (collection && collection->locked()) {
            if (collection->unlockContext() != Tarn::eOk)
                return Tarn::eOk;
        } else {
            collection = nullptr;
        }
    }
    // Only the current scale unless every scale is laid out. Each scale is found again by its identifier when its
    // turn comes, for a layout may end scales of the dimension: none that is gone is laid out.
    std::vector<std::int64_t> order;
    if (everyScale) {
        for (KoDbDimensionObjectContextData* data : d.everyScale()) {
            const std::unique_ptr<KoDbObjectContext> scale(data->context());
            order.push_back(scale ? scale->uniqueIdentifier() : 0);
        }
    }
    const auto scaleOf = [&d](std::int64_t identifier) {
        KoDbDimensionObjectContextData* found = nullptr;
        (void)d.anyScale([&found, identifier](KoDbDimensionObjectContextData& data) {
            const std::unique_ptr<KoDbObjectContext> scale(data.context());
            if ((scale ? scale->uniqueIdentifier() : 0) != identifier)
                return false;
            found = &data;
            return true;
        });
        return found;
    };
    const std::size_t turns = everyScale ? order.size() : 1;
    Tarn::ErrorStatus result = Tarn::eOk;
    // A change of the graphics during this open counts as the dimension closes.
    const bool graphicsChanged = isModifiedGraphics() && !isErased() && !isUndoing() && isReallyClosing();
    for (std::size_t turn = 0; turn < turns; ++turn) {
        KoDbDimensionObjectContextData* data = everyScale ? scaleOf(order[turn]) : current;
        if (!data)
            continue;
        if (!force && !data->recomputeDimBlock() && !graphicsChanged)
            continue;
        if (!force && data->isBlockSpace(ownerId(), database())) {
            // The block stays as it is, and the request is answered.
            static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->recomputeDimBlock = false;
            continue;
        }
        // A scale that fails stays marked, so that stale graphics never count as current. The first layout
        // takes the annotative state asked above; a later one asks again, for a layout may change it. The current
        // scale's data, looked up above, stand while that scale alone is laid out.
        const Tarn::ErrorStatus status =
            runLayout(*this, d, true, data, turn == 0 ? std::optional<bool>(isAnnotative) : std::nullopt,
                      everyScale ? nullptr : current);
        if (status != Tarn::eOk) {
            static_cast<KoDbImpDimensionObjectContextData*>(data->imp())->recomputeDimBlock = true;
            if (result == Tarn::eOk)
                result = status;
        }
    }
    if (collection)
        (void)collection->lockContext(context.get());
    return result;
}

Tarn::ErrorStatus KoDbImpDimension::rebuildScaleBlock(KoDbDimensionObjectContextData& data)
{
    KoDbDimension& d = *dimension();
    // A rebuild that the next request is to skip is left to that request.
    if (!d.isWriteEnabled() || (flags & kSkipNextRebuild) || !data.recomputeDimBlock())
        return Tarn::eOk;
    if (data.isBlockSpace(d.ownerId(), d.database())) {
        static_cast<KoDbImpDimensionObjectContextData*>(data.imp())->recomputeDimBlock = false;
        return Tarn::eOk;
    }
    const Tarn::ErrorStatus status = runLayout(d, *this, true, &data);
    if (status != Tarn::eOk)
        static_cast<KoDbImpDimensionObjectContextData*>(data.imp())->recomputeDimBlock = true;
    return status;
}

Tarn::ErrorStatus KoDbDimension::generateLayout()
{
    KoDbImpDimension& d = *dimensionImp();
    if (isWriteEnabled())
        d.takeCurrentStyleWhenUnreadable(databaseOrWorking(database()));
    KoDbDimensionObjectContextData* data = d.currentData();
    if (!data)
        return Tarn::eInvalidInput;
    std::unique_ptr<KoDbDimLayout> layout = d.createLayout();
    if (!layout)
        return Tarn::eNotImplementedYet;
    data->releaseLayoutGeometry();
    return layout->generate(false, data);
}

KoGeMatrix3d KoDbDimension::blockTransform() const
{
    const KoDbImpDimension& d = *dimensionImp();
    const KoGeVector3d x = d.normal.perpVector().normal();
    const KoGeVector3d y = d.normal.crossProduct(x).normal();
    KoGeMatrix3d base;
    base.setCoordSystem(KoGePoint3d::kOrigin, x, y, d.normal);
    KoGeMatrix3d scaling;
    scaling.entry[0][0] = d.blockScale.sx;
    scaling.entry[1][1] = d.blockScale.sy;
    scaling.entry[2][2] = d.blockScale.sz;
    KoGeMatrix3d result = KoGeMatrix3d::rotation(d.blockRotation, d.normal) * (base * scaling);
    const KoGePoint3d at = d.toWorld(d.blockInsertPoint);
    result.entry[0][3] = at.x;
    result.entry[1][3] = at.y;
    result.entry[2][3] = at.z;
    return result;
}

Tarn::ErrorStatus KoDbImpDimension::carriedBlockPlacement(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal,
                                                          KoGePoint2d& insertion, KoGeScale3d& scale,
                                                          double& rotation) const
{
    // The carried placement is read back in the frame of the new normal, so that the block stays in the
    // dimension's plane. A mirror then shows as a negative y scale: the plane keeps the side it faces, and a text
    // rebuilt in it still reads from the front.
    const KoGeMatrix3d carried = transform * dimension()->blockTransform();
    const KoGeVector3d x = newNormal.perpVector().normal();
    const KoGeVector3d y = newNormal.crossProduct(x).normal();
    const KoGeVector3d column0 = carried * KoGeVector3d::kXAxis;
    const KoGeVector3d column1 = carried * KoGeVector3d::kYAxis;
    const KoGeVector3d column2 = carried * KoGeVector3d::kZAxis;
    const double angle = std::atan2(column0.dotProduct(y), column0.dotProduct(x));
    const KoGeVector3d turnedY = y * std::cos(angle) - x * std::sin(angle);
    scale = KoGeScale3d(column0.length(), column1.dotProduct(turnedY), column2.dotProduct(newNormal));
    if (scale.sx == 0.0 || scale.sy == 0.0 || scale.sz == 0.0)
        return Tarn::eInvalidInput;
    rotation = angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
    KoGePoint3d at;
    for (int row = 0; row < 3; ++row)
        at[static_cast<unsigned int>(row)] = carried.entry[row][3];
    const KoGePoint3d inPlane = KoGeMatrix3d::worldToPlane(newNormal) * at;
    insertion = KoGePoint2d(inPlane.x, inPlane.y);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpDimension::xformBlockData(const KoGeMatrix3d& transform)
{
    dimension()->assertWriteEnabled();
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    const KoGeVector3d mapped = transform * normal;
    return carriedBlockPlacement(transform, mapped.isZeroLength() ? normal : mapped.normal(), blockInsertPoint,
                                 blockScale, blockRotation);
}

namespace {

ProxyProperties proxyProperties(const KoDbDimension& dimension)
{
    ProxyProperties properties{dimension.color(), dimension.lineWeight(), dimension.color(), dimension.lineWeight()};
    KoDbLayerTableRecord* layer = nullptr;
    if (kodbOpenKoDbObject(layer, dimension.layerId(), KoDb::kForRead) == Tarn::eOk) {
        properties.layerColor = layer->color();
        properties.layerWeight = layer->lineWeight();
        (void)layer->close();
    }
    if (properties.byBlockWeight == KoDb::kLnWtByLayer)
        properties.byBlockWeight = properties.layerWeight;
    if (properties.byBlockColor.isByLayer())
        properties.byBlockColor = properties.layerColor;
    return properties;
}

} // namespace

// The graphics of one scale: its own entities when it holds them (our layouts make them in world coordinates),
// else its block placed by the block transform. An erased block of an arc-length or jogged radial dimension is
// brought back and drawn; of any other kind it is not drawn. Always 1.
std::int32_t kodbDrawDimensionBlock(KoDbImpDimension& dimension, KoGiCommonDraw& draw, KoGiGeometry& geometry, bool,
                                    KoDbDimensionObjectContextData* data)
{
    if (!data)
        return 1;
    KoDbDimension& entity = *dimension.dimension();
    draw.subEntityTraits().setTrueColor(entity.color().entityColor());
    draw.subEntityTraits().setLineWeight(entity.lineWeight());
    if (data->geometryCount() > 0) {
        for (std::size_t i = 0; i < data->geometryCount() && !draw.regenAbort(); ++i)
            (void)geometry.draw(data->geometryAt(i));
        return 1;
    }
    (void)geometry.pushModelTransform(entity.blockTransform());
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus opened = kodbOpenKoDbObject(block, data->blockIndex(), KoDb::kForRead);
    if (opened == Tarn::eWasErased && (KoDbArcDimension::cast(&entity) || KoDbRadialDimensionLarge::cast(&entity))) {
        if (kodbOpenKoDbObject(block, data->blockIndex(), KoDb::kForWrite, true) != Tarn::eOk || !block) {
            (void)geometry.popModelTransform();
            return 1;
        }
        if (block->isErased())
            (void)block->erase(false);
        (void)block->close();
        block = nullptr;
        opened = kodbOpenKoDbObject(block, data->blockIndex(), KoDb::kForRead);
    }
    if (opened == Tarn::eOk && block) {
        (void)geometry.draw(block);
        (void)block->close();
    }
    (void)geometry.popModelTransform();
    return 1;
}

bool KoDbImpDimension::isAnnotationObject() const
{
    KoDbDimension* object = dimension();
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(object);
    return pe && pe->annotative(object);
}

namespace {

// Recorded graphics stand alone: the block's entities one by one, with what they take from elsewhere resolved.
void drawForProxy(KoDbDimension& dimension, KoGiWorldDraw* draw, const KoDbDimensionObjectContextData& data)
{
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, data.blockIndex(), KoDb::kForRead) != Tarn::eOk)
        return;
    ProxyProperties properties = proxyProperties(dimension);
    if (const auto* recording = dynamic_cast<const ProxyContextImp*>(draw->context()))
        properties.indexColors = recording->formatVersion() < KoDb::kZsf2000;
    (void)draw->geometry().pushModelTransform(dimension.blockTransform());
    drawBlockForProxy(draw, *block, properties, true);
    (void)draw->geometry().popModelTransform();
    (void)block->close();
}

// A world draw without the host's internal services: the current scale's block, or while dragging, or when the
// block is not current, the entities just laid out.
void drawCurrentScale(KoDbDimension& dimension, KoDbImpDimension& d, KoGiWorldDraw* draw,
                      KoDbDimensionObjectContextData* data, bool laidOut)
{
    if (!laidOut && !draw->isDragging() && data->blockIndex().isValid()) {
        if (draw->regenType() == kKoGiSaveWorldDrawForProxy)
            drawForProxy(dimension, draw, *data);
        else
            (void)kodbDrawDimensionBlock(d, *draw, draw->geometry(), true, data);
        return;
    }
    for (std::size_t i = 0; i < data->geometryCount() && !draw->regenAbort(); ++i)
        (void)draw->geometry().draw(data->geometryAt(i));
}

bool matchesScale(const KoDbDimensionObjectContextData& data, std::int64_t scaleId)
{
    const std::unique_ptr<KoDbObjectContext> context(data.context());
    const auto* scale = KoDbAnnotationScale::cast(context.get());
    return scale && scale->matchScaleId(scaleId);
}

// The one draw of a dimension, for the world draw (worldDraw set) and the viewport draw alike. Answers whether the
// dimension was drawn.
bool drawDimension(KoDbDimension& dimension, KoGiCommonDraw& draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw)
{
    KoDbImpDimension& d = *static_cast<KoDbImpDimension*>(dimension.imp());
    const bool isWorldDraw = worldDraw != nullptr;
    (void)draw.subEntityTraits().setEdgeStyleOverride(0);
    KoDbDimensionObjectContextData* data = d.currentData();
    if (!data)
        return false;
    // A scale whose block is stale or missing is laid out on the spot; that draw shows the fresh entities.
    const bool stale = dimension.isWriteEnabled() && data->recomputeDimBlock();
    const bool bare = data->blockIndex().isNull() && data->geometryCount() == 0;
    const bool loose = !dimension.database() && data->geometryCount() == 0;
    bool laidOut = false;
    if (stale || bare || loose) {
        if (runLayout(dimension, d, false, data) != Tarn::eOk || data->geometryCount() == 0)
            return false;
        laidOut = true;
    }
    const bool annotative = !isWorldDraw && d.isAnnotationObject();
    const AnnoDrawHelper helper(&dimension, &draw, data, isWorldDraw, annotative, false);
    if (!helper.shouldDraw())
        return true;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (isWorldDraw && !(host && host->tarnInternalServices())) {
        drawCurrentScale(dimension, d, worldDraw, data, laidOut);
        return true;
    }
    draw.subEntityTraits().setSelectionMarker(0);
    if ((draw.isDragging() || laidOut) && data->geometryCount() > 0) {
        for (std::size_t i = 0; i < data->geometryCount() && !draw.regenAbort(); ++i)
            (void)geometry.draw(data->geometryAt(i));
        return true;
    }
    if (draw.regenType() == kKoGiSaveWorldDrawForProxy) {
        if (isWorldDraw)
            drawForProxy(dimension, worldDraw, *data);
        return true;
    }
    KoDbDatabase* database = draw.context() ? draw.context()->database() : nullptr;
    database = databaseOrWorking(database ? database : dimension.database());
    if (!database)
        return true;
    if (annotative && d.queuedForHighlight && helper.currentViewport) {
        // The scale that the viewport shows in its own colour, the others in the ghost colour.
        for (KoDbDimensionObjectContextData* scale : d.everyScale()) {
            (void)kodbSetDrawInGhostColor(database, !matchesScale(*scale, helper.scaleId));
            (void)kodbDrawDimensionBlock(d, draw, geometry, isWorldDraw, scale);
        }
        (void)kodbSetDrawInGhostColor(database, false);
        return true;
    }
    return kodbDrawDimensionBlock(d, draw, geometry, isWorldDraw, data) != 0;
}

} // namespace

bool KoDbDimension::subWorldDraw(KoGiWorldDraw* draw)
{
    // An annotative dimension draws in the viewports, each at its scale; recorded graphics take the current one.
    if (draw->regenType() != kKoGiSaveWorldDrawForProxy && dimensionImp()->isAnnotationObject())
        return false;
    return drawDimension(*this, *draw, draw->geometry(), draw);
}

void KoDbDimension::subViewportDraw(KoGiViewportDraw* draw)
{
    const KoSetViewportDrawContext scaleOfViewport(this, draw);
    (void)drawDimension(*this, *draw, draw->geometry(), nullptr);
}

// A dimension that changed rebuilds its blocks as it closes. A rebuild that fails leaves its scales marked for the
// next request; the close itself goes on, so that the dimension is not left open.
void KoDbImpDimension::updateOnClose()
{
    KoDbDimension& dimension = *this->dimension();
    KoDbImpDimension& d = *this;

    // Undo and redo take back the mark that shows every scale, unless the document keeps it.
    if (d.isUndoingErased() || d.isUndoingLive())
        if (const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
            !globals || !globals->keepsRegenerationMarks())
            d.queuedForHighlight = false;
    if (dimension.isErased())
        return;
    // Any close of a dimension in a drawing, a read too, joins it to its style's reactors.
    d.registerWithStyle();
    if (!dimension.isWriteEnabled() || dimension.isUndoing())
        return;
    if ((d.flags & KoDbImpDimension::kReactingToStyle) || dimension.isNotifyEnabled())
        return;
    const bool flagged =
        d.anyScale([](const KoDbDimensionObjectContextData& data) { return data.recomputeDimBlock(); });
    if (dimension.isNewObject() && (flagged || dimension.isModifiedGraphics()))
        if (const KoDbGlobals* globals = getGlobalsOf(dimension.database());
            !globals || globals->GetLastDimensionState() == 0)
            d.recordLastDimension();
    if (flagged || (dimension.isModifiedGraphics() && dimension.isReallyClosing())) {
        d.takeCurrentStyle(d.database());
        (void)dimension.recomputeDimBlock(false);
    }
}

Tarn::ErrorStatus kodbMeasureDimension(KoDbImpDimension& dimension, double& value)
{
    if (std::unique_ptr<KoDbDimLayout> layout = dimension.createLayout())
        if (layout->measurement(value) == Tarn::eOk)
            return Tarn::eOk;
    return dimension.computeMeasurement(value);
}

Tarn::ErrorStatus KoDbDimension::formatMeasurement(std::u16string& text, double value, const char16_t* userText)
{
    std::unique_ptr<KoDbDimLayout> layout = dimensionImp()->createLayout();
    if (!layout)
        return Tarn::eNotImplementedYet;
    return layout->formatMeasurement(&text, value, userText);
}

Tarn::ErrorStatus kodbRebuildQueuedGraphics(KoDbObject* object)
{
    auto* dimension = KoDbDimension::cast(object);
    return dimension ? dimension->recomputeDimBlock(false) : Tarn::eOk;
}

// The blocks go before the dimension that owns them; a block it only names stays.
Tarn::ErrorStatus kodbEraseDimensionBlocks(KoDbEntity* entity)
{
    auto* dimension = KoDbDimension::cast(entity);
    if (!dimension)
        return Tarn::eOk;
    auto& d = *static_cast<KoDbImpDimension*>(dimension->imp());
    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbDimensionObjectContextData* data : d.everyScale()) {
        if (!data->isOwnDimBlock() || data->blockIndex().isNull())
            continue;
        KoDbBlockTableRecord* block = nullptr;
        if (kodbOpenKoDbObject(block, data->blockIndex(), KoDb::kForWrite) != Tarn::eOk)
            continue;
        Tarn::ErrorStatus status = Tarn::eOk;
        if (isDimensionBlock(*block)) {
            status = eraseEntitiesOf(*block);
            if (status == Tarn::eOk)
                status = block->erase(true);
        }
        (void)block->close();
        if (result == Tarn::eOk)
            result = status;
    }
    return result;
}

bool kodbIsDimensionClass(const KoRxClass* type)
{
    return type && type->isDerivedFrom(KoDbDimension::desc());
}

KoDbObjectId kodbDimensionStyleOf(const KoDbObject* object)
{
    if (const auto* dimension = KoDbDimension::cast(object))
        return static_cast<const KoDbImpDimension*>(dimension->imp())->dimensionStyle;
    if (const auto* leader = KoDbLeader::cast(object))
        return leader->dimensionStyle();
    if (const auto* frame = KoDbFcf::cast(object))
        return frame->dimensionStyle();
    return KoDbObjectId::kNull;
}
