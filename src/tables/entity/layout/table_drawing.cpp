// How a table draws: the block that generation wrote (with each entity's by-block and by-layer values taken from
// the table), or, while it is dragged or outside a drawing, the entities that generation keeps in memory; once per
// annotation scale in a viewport; and over it, while cells are selected or edited, the row and column indicators
// with the selection highlighted and the frames of the marked ranges.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/modules/module.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_gen_hand.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/tables/data/table_content.h>
#include <kodb/tables/entity/table.h>
#include <kodb/tables/styles/table_style.h>
#include <kodb/text/entities/mtext.h>

#include "tables/entity/table_edge_flags.h"
#include "tables/entity/table_imp.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The world draw wins if both are given. With neither, the result is null, and the callers then
// report that nothing was drawn.
KoGiGeometry* geometryOf(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    if (worldDraw)
        return &worldDraw->geometry();
    if (viewportDraw)
        return &viewportDraw->geometry();
    return nullptr;
}

// The switch of a vector-graphics module of the host that keeps outline text from being turned into vectors: only
// a module that the host has loaded already is asked, once per process.
using TextVectorSwitch = std::int32_t (*)(std::int32_t);

TextVectorSwitch textVectorSwitch()
{
    // Thread rule: looked up once, by the first draw of a table, on the thread that draws; read only afterwards.
    static const TextVectorSwitch found = []() -> TextVectorSwitch {
        // Any link of this chain may be absent, and the null that results is kept as well: a
        // module that the host loads after the first draw is not picked up.
        KoRxDynamicLinker* linker = korxDynamicLinker();
        KoRxGenHand* handle = linker ? linker->moduleHandlePtr(u"ZEDURI.DLL") : nullptr;
        kodb::platform::Module* module = handle ? handle->module() : nullptr;
        return module && module->isLoaded() ? reinterpret_cast<TextVectorSwitch>(module->entry("FlitTTNoVectors"))
                                            : nullptr;
    }();
    return found;
}

// The table's own colour, line weight and linetype with their by-layer values taken from its layer.
struct EffectiveLook
{
    // The layer values serve block entities that say by layer; the plain ones serve those that say
    // by block.
    KoCmColor layerColor;
    KoCmColor color;
    KoDb::LineWeight layerLineWeight = KoDb::kLnWt000;
    KoDb::LineWeight lineWeight = KoDb::kLnWt000;
    KoDbObjectId layerLinetype;
    KoDbObjectId linetype;
};

EffectiveLook effectiveLook(const KoDbTable& table, const KoDbDatabase* db)
{
    EffectiveLook look;
    // If the layer does not open, its values stay at the defaults above and the drawing goes on.
    if (KoDbObjectPointer<KoDbLayerTableRecord> layer(table.layerId(), KoDb::kForRead); layer.status() == Tarn::eOk) {
        look.layerColor = layer->color();
        look.layerLineWeight = layer->lineWeight();
        look.layerLinetype = layer->linetypeObjectId();
    }
    const KoDbGlobals* globals = getGlobalsOf(db);
    if (globals) {
        KoCmColor byBlock;
        (void)byBlock.setColor(globals->blockInsertionColor().color());
        look.color = byBlock;
    }
    // The insertion colour stands for a table whose own colour is by block. It can itself be by
    // layer, and is then resolved here, so that a by-block entity does not receive an unresolved
    // colour from it.
    if (look.color.isByLayer())
        look.color = look.layerColor;
    // A by-layer table takes the layer's colour and an explicit colour replaces what was set
    // above. A by-block table falls through both tests and keeps the insertion colour.
    const KoCmColor own = table.color();
    if (own.isByLayer())
        look.color = look.layerColor;
    else if (!own.isByBlock())
        look.color = own;
    const KoDb::LineWeight weight = table.lineWeight();
    // By block has no outer value to draw on here, so it becomes the zero weight.
    look.lineWeight = weight == KoDb::kLnWtByLayer   ? look.layerLineWeight
                      : weight == KoDb::kLnWtByBlock ? KoDb::kLnWt000
                                                     : weight;
    look.linetype = db && table.linetypeId() == db->byLayerLinetype() ? look.layerLinetype : table.linetypeId();
    return look;
}

// Sets and clears the globals' flag that keeps normals out of polylines recorded for old formats.
class OldPolylineNormals
{
public:
    // Saves the whole flag word and adds one bit. The destructor puts the saved word back, so a
    // bit that was set before this object existed stays set after it. Without a database or
    // globals the object does nothing.
    explicit OldPolylineNormals(const KoDbDatabase* db) : mGlobals(db ? getGlobalsOf(db) : nullptr)
    {
        if (mGlobals) {
            mBefore = mGlobals->recordingFlags();
            mGlobals->setRecordingFlags(mBefore | KoDbGlobals::kDropOldPolylineNormals);
        }
    }
    ~OldPolylineNormals()
    {
        if (mGlobals)
            mGlobals->setRecordingFlags(mBefore);
    }
    // A copy would restore the saved flags a second time, at a moment of its own.
    OldPolylineNormals(const OldPolylineNormals&) = delete;
    OldPolylineNormals& operator=(const OldPolylineNormals&) = delete;

private:
    KoDbGlobals* mGlobals;
    std::uint32_t mBefore = 0;
};

// The fixed colours of the overlay.
const KoCmEntityColor kHighlight(255, 213, 141);
const KoCmEntityColor kLabelBlack(0, 0, 0);
constexpr std::uint16_t kMarkFrameIndex = 7;
constexpr std::uint16_t kMarkCornerIndex = 3;

// A band of the width along p to q in the plane of the normal; each end pushed out (+1) or pulled in (-1) by half
// the width, or left (0).
std::array<KoGePoint3d, 4> bandCorners(const KoGePoint3d& p, const KoGePoint3d& q, double width, int startEnd,
                                       int endEnd, const KoGeVector3d& normal)
{
    // Equal points leave a zero vector, which has no direction to normalise.
    KoGeVector3d along = q - p;
    if (!along.isZeroLength())
        along.normalize();
    const KoGeVector3d across = normal.crossProduct(along).normal() * (width / 2.0);
    // For p = (0,0), q = (10,0), width 2, a normal along z and both ends +1, the band runs from x
    // = -1 to 11 and from y = -1 to 1. With both ends -1 it runs from x = 1 to 9.
    const KoGePoint3d a = p - along * (startEnd * width / 2.0);
    const KoGePoint3d b = q + along * (endEnd * width / 2.0);
    return {a + across, b + across, b - across, a - across};
}

void drawBand(KoGiGeometry& geometry, const KoGePoint3d& p, const KoGePoint3d& q, double width, int startEnd,
              int endEnd, const KoGeVector3d& normal)
{
    const std::array<KoGePoint3d, 4> corners = bandCorners(p, q, width, startEnd, endEnd, normal);
    (void)geometry.polygon(4, corners.data());
}

// A frame over a closed outline: its first, third, ... sides pushed out at both ends, the others pulled in, so
// that the corners close.
void drawFrame(KoGiGeometry& geometry, const KoGePoint3dArray& outline, double width, const KoGeVector3d& normal)
{
    // The alternation needs an even number of sides. On a rectangle, the first and third bands
    // cover the corner squares and the other two stop short of them, so no corner is left open or
    // filled twice. With an odd count, the last and first sides would both be pushed out.
    const int count = outline.length();
    for (int i = 0; i < count; ++i) {
        const int end = i % 2 == 0 ? 1 : -1;
        drawBand(geometry, outline[i], outline[(i + 1) % count], width, end, end, normal);
    }
}

} // namespace

// The drawing of the block: each entity with the table's values where it says by block and its layer's where it
// says by layer, under the table's block transform.
bool KoDbImpTable::drawBlockGraphics(KoGiCommonDraw& draw, KoGiGeometry& geometry, KoGiWorldDraw* worldDraw)
{
    KoDbTable& t = *table();
    KoDbDatabase* db = t.database();
    // A named object, because its destructor must run after the whole walk; an unnamed temporary
    // would restore the flags at the end of this statement.
    const OldPolylineNormals normals(db);
    // Proxy graphics recorded for a format before 2000 take colours as indexes and entities as moved copies.
    const auto* proxy = dynamic_cast<const ProxyContextImp*>(draw.context());
    // Needs a world draw that is saving proxy graphics and a proxy context whose format is old
    // enough. For another kind of context the cast gives null and the ordinary path is taken.
    const bool oldFormat = worldDraw && worldDraw->regenType() == kKoGiSaveWorldDrawForProxy && proxy &&
                           proxy->formatVersion() < KoDb::kZsf2000;
    const EffectiveLook look = effectiveLook(t, db);
    const KoGeMatrix3d transform = blockTransform();
    // The geometry's answers tell of an abort, not of the push.
    if (!oldFormat)
        (void)geometry.pushModelTransform(transform);
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    // A block or iterator that cannot be had means that nothing is drawn, yet the method still
    // answers true.
    if (KoDbObjectPointer<KoDbBlockTableRecord> block(blockId(), KoDb::kForRead); block.status() == Tarn::eOk) {
        KoDbBlockTableRecordIterator* walk = nullptr;
        if (block->newIterator(walk) == Tarn::eOk && walk) {
            // The caller owns the iterator from newIterator(); the holder frees it however the
            // walk ends.
            const std::unique_ptr<KoDbBlockTableRecordIterator> owned(walk);
            for (walk->start(true, true); !walk->done(); walk->step(true, true)) {
                KoDbEntity* entity = nullptr;
                if (walk->getEntity(entity, KoDb::kForRead) != Tarn::eOk || !entity)
                    continue;
                const KoCmColor own = entity->color();
                // By layer means the table's layer here, not the layer that the entity itself is
                // on.
                const KoCmColor color = own.isByBlock() ? look.color : own.isByLayer() ? look.layerColor : own;
                if (oldFormat) {
                    traits.setColor(color.colorIndex());
                    std::unique_ptr<KoDbEntity> copy;
                    // No transform was pushed on this path, so the entity is moved by way of a
                    // copy, which is freed at the end of this turn. If no copy can be made, the
                    // entity itself is drawn.
                    if (KoDbEntity* moved = nullptr; entity->getTransformedCopy(transform, moved) == Tarn::eOk && moved)
                        copy.reset(moved);
                    KoDbEntity* shown = copy ? copy.get() : entity;
                    // An entity that answers false has not finished drawing in its world draw, so
                    // the geometry is asked to draw it.
                    if (!shown->worldDraw(worldDraw))
                        (void)geometry.draw(shown);
                } else {
                    traits.setTrueColor(color.entityColor());
                    const KoDb::LineWeight weight = entity->lineWeight();
                    traits.setLineWeight(weight == KoDb::kLnWtByBlock   ? look.lineWeight
                                         : weight == KoDb::kLnWtByLayer ? look.layerLineWeight
                                                                        : weight);
                    const KoDbObjectId linetype = entity->linetypeId();
                    // The by-block and by-layer linetypes are objects of the database, so without
                    // one the entity's linetype is passed on unchanged.
                    traits.setLineType(db && linetype == db->byBlockLinetype()   ? look.linetype
                                       : db && linetype == db->byLayerLinetype() ? look.layerLinetype
                                                                                 : linetype);
                    // The entity draws with the values set here rather than its own.
                    if (!worldDraw || !entity->worldDraw(worldDraw))
                        (void)geometry.draw(entity);
                }
                (void)entity->close();
            }
        }
    }
    // Must test the same condition as the push, or the transform stack would be left uneven for
    // whatever draws next.
    if (!oldFormat)
        (void)geometry.popModelTransform();
    return true;
}

// The block with outline text kept as text by the host's vector-graphics module, when it has one loaded.
bool KoDbImpTable::drawBlockWithTextSwitch(KoGiCommonDraw& draw, KoGiWorldDraw* worldDraw)
{
    // With no world draw, the common draw passed in must really be a viewport draw, since the cast
    // does not check it.
    KoGiGeometry* geometry =
        worldDraw ? geometryOf(worldDraw, nullptr) : geometryOf(nullptr, static_cast<KoGiViewportDraw*>(&draw));
    if (!geometry)
        return false;
    const TextVectorSwitch flip = textVectorSwitch();
    // The switch returns a value that is handed back to it after the block is drawn, so the
    // setting applies to this drawing alone.
    const std::int32_t before = flip ? flip(1) : 0;
    (void)drawBlockGraphics(draw, *geometry, worldDraw);
    if (flip)
        (void)flip(before);
    return true;
}

// One representation: s is its annotation scale, applied only in a viewport.
bool KoDbImpTable::drawWithContext(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw, double s)
{
    KoGiGeometry* geometry = geometryOf(worldDraw, viewportDraw);
    if (!geometry)
        return false;
    KoGiCommonDraw& draw = worldDraw ? static_cast<KoGiCommonDraw&>(*worldDraw) : *viewportDraw;
    // In a world draw the scale is ignored, and a scale of 0 counts as none, which also keeps 1.0
    // / s defined.
    const bool scaled = viewportDraw && s != 0.0;
    const bool dragging = draw.isDragging();
    // The pool serves a drag, where the table moves ahead of its block, and a table without a
    // block. If the pool is empty, a dragged table still falls back to its block below.
    if ((dragging || blockId().isNull()) && !pool.empty()) {
        // Pool entities lie where the table stood when they were generated, so they are shifted by
        // the table's movement since. Generated at (0,0) and now at (5,2), they move by (5,2).
        KoGeMatrix3d shown = KoGeMatrix3d::translation(tablePosition() - lastGenerationPosition);
        if (scaled && s != 1.0)
            shown = shown * KoGeMatrix3d::scaling(1.0 / s, lastGenerationPosition);
        const bool pushed = !shown.isEqualTo(KoGeMatrix3d::kIdentity);
        if (pushed)
            (void)geometry->pushModelTransform(shown);
        const KoCmColor own = table()->color();
        // Solids come first, so that the text and lines are drawn over the fills.
        for (std::uint32_t kind : {KoTableEntityPool::kSolid, KoTableEntityPool::kMText, KoTableEntityPool::kReference,
                                   KoTableEntityPool::kLine}) {
            // During a drag just the lines are drawn, which spares the text, fills and references
            // on each move.
            if (dragging && kind != KoTableEntityPool::kLine)
                continue;
            std::vector<KoTableEntityPool::Entry>& entries = pool.entries(kind);
            for (std::int32_t i = 0; i < pool.used(kind) && static_cast<std::size_t>(i) < entries.size(); ++i) {
                KoDbEntity* entity = entries[static_cast<std::size_t>(i)].held.get();
                if (!entity)
                    continue;
                if (entity->color().isByBlock())
                    (void)entity->setColor(own);
                (void)geometry->draw(entity);
            }
        }
        if (pushed)
            (void)geometry->popModelTransform();
        return true;
    }
    // Reached with neither pool entities nor a block, so there is nothing to draw.
    if (blockId().isNull())
        return false;
    const bool drawn = drawBlockWithTextSwitch(draw, worldDraw);
    const bool pushed = scaled && s != 1.0;
    if (pushed)
        (void)geometry->pushModelTransform(KoGeMatrix3d::scaling(1.0 / s, tablePosition()));
    // The overlay needs at least one of these states. If it is not wanted or cannot be completed,
    // the record of what was drawn is cleared below, so that the table does not claim indicators
    // that are not there.
    const bool wanted = hasState(KoDbTable::kInPlaceEdit | KoDbTable::kHighlighted | KoDbTable::kSubSelectionStored);
    if (wanted && drawOverlay(draw, *geometry)) {
        setState(KoDbTable::kIndicatorsDrawn, true);
        drawnSubSelection = hasState(KoDbTable::kInPlaceEdit) && editCell.isValid()
                                ? KoCellRange{editCell.row, editCell.column, editCell.row, editCell.column}
                                : subSelection;
    } else {
        setState(KoDbTable::kIndicatorsDrawn, false);
        drawnSubSelection = KoCellRange{};
    }
    if (pushed)
        (void)geometry->popModelTransform();
    return drawn;
}

// Every representation that shows: in a viewport, one per annotation scale of an annotative table, the scales
// other than the viewport's in the ghost colour; elsewhere the current one.
bool KoDbImpTable::drawRepresentations(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw, KoDbDatabase* db)
{
    // Picks the scales to show and hands each to drawWithContext(), which chooses between the pool
    // and the block and adds the overlay. One of the two draws must be non-null, because draw is
    // bound through one of them.
    KoDbTable& t = *table();
    KoGiCommonDraw& draw = worldDraw ? static_cast<KoGiCommonDraw&>(*worldDraw) : *viewportDraw;
    const bool annotative = isAnnotativeTable();
    // May be null. Each use below tests it, and a table without it takes the path of a single
    // drawing.
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&t);
    KoDbObjectContextData* current = pe ? pe->getCurrentContextData(&t, kAnnotationScales, true) : nullptr;
    const AnnoDrawHelper helper(&t, &draw, current, worldDraw != nullptr, viewportDraw && annotative, true);
    // Having nothing to show counts as success, not as a failed draw.
    if (!helper.shouldDraw())
        return true;
    if (!draw.isDragging() && draw.regenType() == kKoGiSaveWorldDrawForProxy && viewportDraw)
        return true;
    // The list of scales is fetched only for an annotative table in a viewport. In the other cases
    // it stays null and the table is drawn once.
    const KoDbContextDataSubManager* scales =
        viewportDraw && annotative && pe ? pe->getContextDataSubManager(&t, kAnnotationScales, false, false) : nullptr;
    if (!scales || scales->numContexts(false) == 0) {
        // The default context data is preferred and the current one stands in when it is absent. A
        // table that is not annotative, or a scale of 0, draws at 1.0.
        KoDbObjectContextData* data = pe ? pe->getDefaultContextData(&t, kAnnotationScales, false) : nullptr;
        const double s = scaleOf(KoDbAnnotScaleObjectContextData::cast(data ? data : current));
        return drawWithContext(worldDraw, viewportDraw, annotative && s != 0.0 ? s : 1.0);
    }
    bool result = true;
    for (int i = 0; i < scales->numContexts(false); ++i) {
        KoDbObjectContextData* data = scales->getContextData(i, false);
        if (!data)
            continue;
        // The context returned by data is owned here and must outlive scale, which points into it.
        const std::unique_ptr<KoDbObjectContext> context(data->context());
        const auto* scale = KoDbAnnotationScale::cast(context.get());
        const bool shown = scale && scale->matchScaleId(helper.scaleId);
        // For the matching scale the short circuit leaves the ghost setting untouched. For another
        // scale the call turns it on, and its answer is handed back after the drawing.
        const bool ghost = !shown && kodbSetDrawInGhostColor(db, true);
        const double s = scaleOf(KoDbAnnotScaleObjectContextData::cast(data));
        // The call stands left of the && so that it runs even after an earlier scale has failed;
        // the other way round, one failure would hide the remaining scales.
        result = drawWithContext(worldDraw, viewportDraw, s != 0.0 ? s : 1.0) && result;
        if (!shown)
            (void)kodbSetDrawInGhostColor(db, ghost);
    }
    return result;
}

// The overlay.

bool KoDbImpTable::drawOverlay(KoGiCommonDraw& draw, KoGiGeometry& geometry)
{
    KoDbTable& t = *table();
    KoDbDatabase* db = t.database();
    if (!db)
        return false;
    // Must come before the first label is taken, so that this overlay starts with the pool's texts
    // free for use again.
    overlayPool.resetPool();
    KoGiSubEntityTraits& traits = draw.subEntityTraits();
    const KoGeVector3d x = columnAxis();
    const KoGeVector3d r = rowAxis();
    const KoGeVector3d n = normal();

    // The highlight: the sub-selection, else the cell edited in place, in the fragment that holds it.
    KoCellRange highlight = subSelection;
    std::int32_t highlightFragment = subSelectionFragment;
    if (!KoCellRanges::isValid(highlight) && hasState(KoDbTable::kInPlaceEdit) && editCell.isValid()) {
        highlight = KoCellRange{editCell.row, editCell.column, editCell.row, editCell.column};
        highlightFragment = -1;
    }
    double hx0 = 0.0, hx1 = 0.0, hy0 = 0.0, hy1 = 0.0;
    KoGePoint3dArray highlightOutline;
    const bool highlighted = KoCellRanges::isValid(highlight) && rangeOutline(highlight, highlightFragment, hx0, hx1,
                                                                              hy0, hy1, &highlightOutline) == Tarn::eOk;
    // A fragment of -1 leaves the choice open. It is settled from the top row here, because the
    // bars below compare it with their own fragment index.
    if (highlighted && highlightFragment < 0)
        highlightFragment = fragmentOfRow(highlight.topRow);

    const KoDbHostPreferences* prefs = getPrefsVariable();
    // The preference governs the bars and labels alone; the marked ranges and the selection frame
    // further down are drawn without them.
    if (prefs && prefs->tableIndicators) {
        KoCmColor barColor;
        if (!kodbTableIndicatorColor(barColor))
            (void)barColor.setRGB(173, 173, 173);
        // The database's text style and a by-layer outline are set first and remain in use if the
        // table style does not open.
        KoDbObjectId labelStyle = db->textstyle();
        KoCmEntityColor outlineColor(KoCmEntityColor::kByLayer);
        if (KoDbObjectPointer<KoDbTableStyle> style(mContent->tableStyleId(), KoDb::kForRead);
            style.status() == Tarn::eOk) {
            labelStyle = style->textStyle(static_cast<std::int32_t>(KoDb::kHeaderRow));
            outlineColor = style->gridColor(KoDb::kHorzTop, static_cast<std::int32_t>(KoDb::kHeaderRow)).entityColor();
        }
        KoCmColor black;
        (void)black.setRGB(0, 0, 0);
        double iw = 0.0, ih = 0.0;
        (void)indicatorSizes(iw, ih);
        const double width = tableWidth();
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(fragments.size()); ++f) {
            const KoGePoint3d o = fragmentOrigin(f);
            // The height includes repeated labels, so the row bar reaches past them as well.
            const double h = fragmentHeight(f);
            const bool here = highlighted && f == highlightFragment;
            // Each bar: its start and end along the table edge, the way out from the table, its reach.
            struct Bar
            {
                KoGePoint3d start;
                KoGeVector3d along;
                double length;
                KoGeVector3d out;
                double reach;
                double highlightFrom;
                double highlightTo;
                bool closed;
            };
            // The row bar starts ih above the fragment, to cover the corner beside the column bar,
            // so its highlight is shifted by ih. With ih = 0.5, a selection from 1 to 2 down the
            // fragment lies at 1.5 to 2.5 along the bar. The column bar starts at the fragment's
            // origin and needs no shift.
            const Bar bars[2] = {{o - r * ih, r, h + ih, -x, iw, hy0 + ih, hy1 + ih, true},
                                 {o, x, width, -r, ih, hx0, hx1, false}};
            for (const Bar& bar : bars) {
                // Fills the stretch of the bar between two distances along it, out to its full
                // reach.
                auto quad = [&](double from, double to) {
                    const KoGePoint3d a = bar.start + bar.along * from;
                    const KoGePoint3d b = bar.start + bar.along * to;
                    const KoGePoint3d corners[4] = {a, b, b + bar.out * bar.reach, a + bar.out * bar.reach};
                    (void)geometry.polygon(4, corners);
                };
                traits.setFillType(kKoGiFillAlways);
                traits.setTrueColor(barColor.entityColor());
                if (!here) {
                    quad(0.0, bar.length);
                } else {
                    // The bar is laid in separate stretches rather than painted over. For a length
                    // of 10 and a highlight from 2 to 5, the bar colour fills 0-2 and 5-10 and the
                    // highlight fills 2-5.
                    quad(0.0, bar.highlightFrom);
                    quad(bar.highlightTo, bar.length);
                    traits.setTrueColor(kHighlight);
                    quad(bar.highlightFrom, bar.highlightTo);
                }
                traits.setFillType(kKoGiFillNever);
                traits.setTrueColor(outlineColor);
                const KoGePoint3d a = bar.start;
                const KoGePoint3d b = bar.start + bar.along * bar.length;
                const KoGePoint3d c = b + bar.out * bar.reach;
                const KoGePoint3d d = a + bar.out * bar.reach;
                // The column bar's outline stops at d and leaves out the side back to a. That side
                // lies on the inner edge of the row bar, which comes first in the array and has
                // drawn it already.
                const KoGePoint3d sides[5] = {a, b, c, d, a};
                (void)geometry.polyline(bar.closed ? 5 : 4, sides);
            }
            // The boxes: a separator and a label for each row drawn and each column.
            auto label = [&](const KoGePoint3d& centre, const KoString& text) {
                auto* mtext = static_cast<KoDbMText*>(overlayPool.take(KoTableEntityPool::kMText));
                // If the pool supplies no text, the overlay ends with false and drawWithContext()
                // records that no indicators are shown.
                if (!mtext)
                    return false;
                mtext->setDatabaseDefaults(db);
                (void)mtext->setColor(black);
                if (labelStyle.isValid())
                    (void)mtext->setTextStyle(labelStyle);
                // A height of 0 means that none is known; the text then keeps the one it has.
                if (indicatorContentHeight > 0.0)
                    (void)mtext->setTextHeight(indicatorContentHeight);
                (void)mtext->setAttachment(KoDbMText::kMiddleCenter);
                (void)mtext->setLocation(centre);
                (void)mtext->setNormal(n);
                (void)mtext->setDirection(x);
                (void)mtext->setContents(text.kwszPtr());
                (void)geometry.draw(mtext);
                return true;
            };
            traits.setTrueColor(kLabelBlack);
            double at = 0.0;
            // These rows include the repeated labels, so a label row shows its own number beside
            // each fragment that repeats it. A fragment with body rows 3-4 and top label row 0 is
            // numbered 1, 4, 5.
            for (std::int32_t row : fragmentRows(f)) {
                const double size = mContent->rowHeight(row);
                const KoGePoint3d start = o + r * at;
                const KoGePoint3d separator[2] = {start, start - x * iw};
                (void)geometry.polyline(2, separator);
                // Room enough for a sign, the ten digits of a 32-bit number and the ending zero.
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", row + 1);
                if (!label(start + r * (size / 2.0) - x * (iw / 2.0), KoString(digits)))
                    return false;
                at += size;
            }
            // The running distance starts again from the fragment's origin, now along the columns.
            at = 0.0;
            for (std::int32_t column = 0; column < columns(); ++column) {
                const double size = mContent->columnWidth(column);
                const KoGePoint3d start = o + x * at;
                const KoGePoint3d separator[2] = {start, start - r * ih};
                (void)geometry.polyline(2, separator);
                if (!label(start + x * (size / 2.0) - r * (ih / 2.0),
                           KoString(kodb::tables::columnLabel(column).c_str())))
                    return false;
                at += size;
            }
        }
    }

    // The marked ranges of the content, split by fragment: a frame with a band along each edge at each corner.
    const double d = defaultTextHeight() / 4.0;
    traits.setFillType(kKoGiFillAlways);
    for (const KoCellRange& marked : mContent->rangesToMark()) {
        for (std::int32_t f = 0; f < static_cast<std::int32_t>(fragments.size()); ++f) {
            const KoTableFragment& fragment = fragments[static_cast<std::size_t>(f)];
            // The range is cut to the body rows of the fragment. Marked rows 2-7 over fragments of
            // rows 1-4 and 5-9 give 2-4 and 5-7, each with a closed frame of its own. A range that
            // lies wholly in repeated label rows meets no body and gets no frame.
            KoCellRange part = marked;
            part.topRow = std::max(part.topRow, fragment.firstRow);
            part.bottomRow = std::min(part.bottomRow, fragment.lastRow);
            if (part.topRow > part.bottomRow || !KoCellRanges::isValid(part))
                continue;
            double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
            KoGePoint3dArray outline;
            if (rangeOutline(part, f, x0, x1, y0, y1, &outline) != Tarn::eOk || outline.length() < 4)
                continue;
            traits.setColor(kMarkFrameIndex);
            drawFrame(geometry, outline, d, n);
            traits.setColor(kMarkCornerIndex);
            const int count = outline.length();
            for (int i = 0; i < count; ++i) {
                const KoGePoint3d corner = outline[i];
                const KoGeVector3d toNext = (outline[(i + 1) % count] - corner).normal();
                const KoGeVector3d toPrevious = (outline[(i + count - 1) % count] - corner).normal();
                // Two bands of width 2d form the corner. With d = 1, the one towards the next
                // point covers 1 to 4 along its edge, and the one towards the previous point
                // covers -1 to 4. The second thus fills the corner square and the first begins
                // where that square ends.
                drawBand(geometry, corner, corner + toNext * (4.0 * d), 2.0 * d, -1, 0, n);
                drawBand(geometry, corner, corner + toPrevious * (4.0 * d), 2.0 * d, 1, 0, n);
            }
        }
    }
    // While a cell is edited in place the frame is left out, though the bars still show the
    // highlight.
    if (!hasState(KoDbTable::kInPlaceEdit) && highlighted && highlightOutline.length() >= 4) {
        traits.setTrueColor(kHighlight);
        drawFrame(geometry, highlightOutline, d, n);
    }
    return true;
}

// Saving proxy graphics is excepted, as it has no viewport to wait for: an annotative table is
// then drawn here once, as a single representation.
bool KoDbTable::subWorldDraw(KoGiWorldDraw* draw)
{
    // An annotative table draws in each viewport at the viewport's scale.
    if (draw && tableImp()->isAnnotativeTable() && draw->regenType() != kKoGiSaveWorldDrawForProxy)
        return false;
    return tableImp()->drawTable(draw, nullptr);
}

void KoDbTable::subViewportDraw(KoGiViewportDraw* draw)
{
    (void)tableImp()->drawTable(nullptr, draw);
}
