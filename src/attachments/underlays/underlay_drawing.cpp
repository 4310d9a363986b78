// The drawing of underlay references: the content through the definition's item under the reference's transform
// and clip boundary, the frame as the kind's header variable says, and three lines of text where the content is
// missing.

#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/fonts/text_style.h>
#include <kodb/graphics/interface/clip_boundary.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "attachments/underlays/messages.h"
#include "attachments/underlays/underlay_imp.h"
#include "foundation/basics/message.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kContentMarkerBefore = 0x80000001;
constexpr std::int64_t kContentMarkerAfter = 0x80000002;
// The line height of the missing-content text, in the content's units, when the style cannot measure one.
constexpr double kTextLineHeight = 0.22;

/// The layers of the reference's content as the item's draw takes them: a list ended by null.
std::vector<KoUnderlayLayer*> layerListOf(const KoDbUnderlayReference& reference)
{
    std::vector<KoUnderlayLayer*> layers;
    const std::uint32_t count = reference.underlayLayerCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<KoUnderlayLayer>();
        if (reference.getUnderlayLayer(static_cast<int>(i), *layer) == Tarn::eOk)
            layers.push_back(layer.release());
    }
    if (!layers.empty())
        layers.push_back(nullptr);
    return layers;
}

/// The first record of the text style table of the reference's drawing, or of the working drawing when it lies in
/// none; null when there is no such record.
KoDbObjectId firstTextStyleOf(const KoDbUnderlayReference& reference)
{
    KoDbDatabase* drawing = reference.database();
    if (!drawing) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        drawing = host ? host->workingDatabase() : nullptr;
    }
    if (!drawing)
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbTextStyleTable> table(drawing->textStyleTableId(), KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbSymbolTableIterator* iterator = nullptr;
    if (table->newIterator(iterator) != Tarn::eOk || !iterator)
        return KoDbObjectId::kNull;
    const std::unique_ptr<KoDbSymbolTableIterator> owned(iterator);
    KoDbObjectId first;
    if (iterator->done() || iterator->getRecordId(first) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return first;
}

/// The font of the missing-content lines: the style's font file, else the host's alternate font, else "txt".
std::u16string missingTextFont(const KoDbTextStyleTableRecord* style)
{
    const char16_t* name = nullptr;
    if (style && style->fileName(name) == Tarn::eOk && name && *name)
        return name;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* alternate = host ? host->alternateFont() : nullptr;
    return alternate && *alternate ? std::u16string(alternate) : std::u16string(u"txt");
}

/// Draws the three lines that name the missing item and file, in the first text style of the drawing at height 1,
/// each line as high as the style's box of a line break (an empty box counts as none).
void drawMissingContent(const KoDbUnderlayReference& reference, const KoDbImpUnderlayReference& imp,
                        const KoDbUnderlayDefinition& definition, KoGiGeometry& geometry)
{
    if (imp.missingTextStyleId.isNull())
        imp.missingTextStyleId = firstTextStyleOf(reference);
    std::u16string font;
    std::u16string bigFont;
    {
        KoDbObjectPointer<KoDbTextStyleTableRecord> style(imp.missingTextStyleId, KoDb::kForRead);
        const KoDbTextStyleTableRecord* record = style.status() == Tarn::eOk ? style.object() : nullptr;
        font = missingTextFont(record);
        const char16_t* big = nullptr;
        if (record && record->bigFontFileName(big) == Tarn::eOk && big)
            bigFont = big;
    }
    const KoGiTextStyle style(font.c_str(), bigFont.c_str(), 1.0, 1.0, 0.0, 0.0, false, false, false, false, false);
    double height = kTextLineHeight;
    KoGePoint2d min;
    KoGePoint2d max;
    if (style.extentsBox(u"\n", true, -1, false, min, max) == Tarn::eOk && max.y > min.y)
        height = max.y - min.y;
    const std::u16string lines[3] = {
        std::u16string(kodb::messageText(kodb::msg::underlayMissingItem)) + definition.getItemName(),
        std::u16string(kodb::messageText(kodb::msg::underlayMissingFile)) + definition.getSourceFileName(),
        kodb::messageText(kodb::msg::underlayNotLoaded)};
    for (int i = 0; i < 3; ++i)
        (void)geometry.text(KoGePoint3d(0, height * i, 0), KoGeVector3d::kZAxis, KoGeVector3d::kXAxis, lines[i].c_str(),
                            -1, false, style);
}

} // namespace

Tarn::ErrorStatus KoDbUnderlayReference::drawContent(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw) const
{
    if (!worldDraw && !viewportDraw)
        return Tarn::eInvalidInput;
    const KoDbImpUnderlayReference* imp = KoDbImpUnderlayReference::of(this);
    if (imp->definitionId.isNull())
        return Tarn::eOk;
    KoGiCommonDraw& common = worldDraw ? static_cast<KoGiCommonDraw&>(*worldDraw) : *viewportDraw;
    KoGiGeometry& geometry = worldDraw ? static_cast<KoGiGeometry&>(worldDraw->geometry())
                                       : static_cast<KoGiGeometry&>(viewportDraw->geometry());
    (void)geometry.pushModelTransform(transform());
    KoDbObjectPointer<KoDbUnderlayDefinition> definition(imp->definitionId, KoDb::kForRead);
    if (definition.status() != Tarn::eOk) {
        (void)geometry.popModelTransform();
        return Tarn::eOk;
    }
    (void)definition->isLoaded();
    const KoDbUnderlayItem* item = definition->getUnderlayItem();
    Tarn::ErrorStatus content = static_cast<Tarn::ErrorStatus>(definition->loadStatus());
    KoGiSubEntityTraits& traits = common.subEntityTraits();
    if (item && isOn() && common.regenType() != kKoGiHideOrShadeCommand) {
        KoGiClipBoundary clip;
        const bool clipped = isClipped() && imp->clipBoundary.length() > 0;
        if (clipped) {
            clip.normal = imp->normal;
            clip.point = position();
            clip.points = imp->clipBoundary;
            (void)geometry.pushClipBoundary(&clip);
        }
        KoDbUnderlayDrawContext context;
        context.contrast = imp->contrast;
        context.fade = imp->fade;
        context.monochrome = isMonochrome();
        context.adjustedForBackground = isAdjustedForBackground();
        std::vector<KoUnderlayLayer*> layers;
        if (!common.isDragging())
            layers = layerListOf(*this);
        context.layers = layers.empty() ? nullptr : layers.data();
        traits.setSelectionMarker(kContentMarkerBefore);
        content = item->draw(worldDraw, viewportDraw, context);
        traits.setSelectionMarker(kContentMarkerAfter);
        // The item deletes what it takes; whatever it left is the list's.
        for (KoUnderlayLayer* layer : layers)
            delete layer;
        if (clipped)
            geometry.popClipBoundary();
    } else if (item) {
        content = Tarn::eOk;
    }
    const KoGiContext* graphics = common.context();
    const bool plotting = graphics && graphics->isPlotGeneration();
    if (common.isDragging() || (isFrameVisible() && !plotting) || (isFramePlottable() && plotting)) {
        std::vector<KoGePoint3d> outline;
        if (const Tarn::ErrorStatus status = imp->outline(outline); status != Tarn::eOk) {
            content = status;
        } else if (!outline.empty()) {
            outline.push_back(outline.front());
            traits.setSelectionMarker(KoDbImpUnderlayReference::kFrameMarker);
            for (std::size_t i = 0; i + 1 < outline.size(); ++i)
                (void)geometry.polyline(2, &outline[i]);
        }
    }
    if (content != Tarn::eOk && content != static_cast<Tarn::ErrorStatus>(KoDbImpUnderlayDefinition::kHeldBack))
        drawMissingContent(*this, *imp, *definition, geometry);
    (void)geometry.popModelTransform();
    return Tarn::eOk;
}

// Drawing leaves the definition as it is: a file that is missing now may be back for the next draw.
bool KoDbUnderlayReference::subWorldDraw(KoGiWorldDraw* draw)
{
    if (!draw)
        return false;
    KoDbExtents extents;
    if (getGeomExtents(extents) == Tarn::eOk) {
        const KoGePoint3d corners[2] = {extents.minPoint(), extents.maxPoint()};
        draw->geometry().setExtents(corners);
    }
    if (KoDbDgnReference::cast(this)) {
        (void)drawContent(draw, nullptr);
        return true;
    }
    return false;
}

void KoDbUnderlayReference::subViewportDraw(KoGiViewportDraw* draw)
{
    if (draw && !KoDbDgnReference::cast(this))
        (void)drawContent(nullptr, draw);
}
