// How a single-line text draws: at the current scale, or at every scale while an annotative text is highlighted,
// through a graphics text style made from its text style; where it lies; its traits.

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/extents.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/fonts/text_style.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/record_index.h>

#include "fonts/font_resolution.h"
#include "fonts/text_boxes.h"
#include "text/entities/text_field_link.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <memory>

namespace {

// Names the collection that draw asks the context data manager for when it walks the text's
// scales.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";

// The database of the draw context wins over the text's own, which with the working database is
// the fallback. The result can still be null, and draw then leaves without drawing.
KoDbDatabase* drawingOf(KoGiCommonDraw* draw, const KoDbImpText& text)
{
    if (KoGiContext* context = draw->context())
        if (KoDbDatabase* database = context->database())
            return database;
    return text.databaseOrWorking();
}

// The style's own settings, then what the document and the text set at one scale.
void completeStyle(KoGiTextStyle& style, const KoDbImpText& text, const KoDbTextObjectContextData* data,
                   const KoDbDatabase* drawing)
{
    // A height of zero or less counts as unset. The working database's textsize replaces it, not a
    // size from the drawing passed in, and 0.2 serves when there is no working database.
    double size = text.heightAt(data);
    if (size <= 0.0) {
        const KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
        size = working ? working->textsize() : 0.2;
    }
    style.setTextSize(size);
    style.setXScale(text.widthFactor);
    style.setObliquingAngle(text.oblique);
    // The style takes the document's spacing only when it is a tracking it can draw.
    if (const KoDbGlobals* globals = getGlobalsOf(drawing))
        style.setTrackingPercent(globals->textTracking());
    // The flags are joined by "or", so a backward style on a text mirrored in x stays backward;
    // the two do not cancel out. This also lets draw call the function repeatedly on the same
    // style without the mirroring flipping back and forth.
    style.setBackward(style.isBackward() || (text.generationFlags & KoDbImpText::kMirroredInX) != 0);
    style.setUpsideDown(style.isUpsideDown() || (text.generationFlags & KoDbImpText::kMirroredInY) != 0);
}

} // namespace

bool KoDbText::subWorldDraw(KoGiWorldDraw* draw)
{
    // An annotative text is drawn per viewport, at the viewport's scale.
    if (textImp()->isAnnotative())
        return false;
    (void)textImp()->draw(draw, nullptr);
    return true;
}

void KoDbText::subViewportDraw(KoGiViewportDraw* draw)
{
    // Named so that it lives until draw has returned; an unnamed temporary would be destroyed
    // before the text is drawn.
    const KoSetViewportDrawContext scaleOfViewport(this, draw);
    (void)textImp()->draw(nullptr, draw);
}

// Serves both drawing passes: the caller gives one interface and null for the other, and worldDraw
// wins if both are set. The error status is kept for two nulls; a missing database, an unusable
// style or a scale that should not show gives eOk with nothing drawn.
Tarn::ErrorStatus KoDbImpText::draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    KoGiCommonDraw* common = worldDraw ? static_cast<KoGiCommonDraw*>(worldDraw) : viewportDraw;
    if (!common)
        return Tarn::eInvalidInput;
    KoDbDatabase* drawing = drawingOf(common, *this);
    if (!drawing)
        return Tarn::eOk;
    KoDbObjectId styleId = textStyle;
    // A text without a style is drawn with the record at index 0, the same index that measure and
    // placedCorners fall back to.
    if (styleId.isNull())
        (void)indexToObjectId(styleId, 0, kMemberTextStyle, drawing);
    KoGiTextStyle style;
    if (fromKoDbTextStyle(style, styleId) != Tarn::eOk)
        return Tarn::eOk;
    KoDbTextObjectContextData* current = currentData();
    // Stays false in the world pass, so the drawing of several scales further down needs a
    // viewport.
    const bool annotative = viewportDraw && isAnnotative();
    const AnnoDrawHelper helper(text(), common, current, worldDraw != nullptr, annotative, true);
    if (!helper.shouldDraw())
        return Tarn::eOk;
    const bool paper = viewportDraw && isPaperOriented();
    if (regenQueued)
        common->subEntityTraits().setSelectionMarker(-1);
    // The host's internal services learn which field is drawn while the text is; the field stays open till then.
    KoDbField* field = nullptr;
    const std::u16string& shown = kodb::displayedText(*this, &field);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // Ties the notice and the open field to the scope, so each return below ends both. The early
    // returns above come before the field is fetched and have nothing to close.
    struct FieldNotice
    {
        TarnInternalServices* internal;
        KoGiContext* context;
        KoDbField* field;
        FieldNotice(TarnInternalServices* services, KoGiContext* drawContext, KoDbField* drawn)
            : internal(services), context(drawContext), field(drawn)
        {
            if (internal)
                internal->fieldBeingDrawn(context, field);
        }
        ~FieldNotice()
        {
            // The services are told null before the field is closed, so they are not left with a
            // pointer to a closed field.
            if (internal)
                internal->fieldBeingDrawn(context, nullptr);
            if (field)
                kodb::textFieldLink()->close(field);
        }
    } notice(internal, common->context(), field);

    // Draws the text once, as placed by the given data. The style is shared between calls, so
    // completeStyle must run first each time to replace the size of the previous scale. Null data
    // means position (0, 0) and rotation 0.
    const auto drawAt = [&](const KoDbTextObjectContextData* data) {
        completeStyle(style, *this, data, drawing);
        const KoGeMatrix3d toWorld = planeToWorld();
        const KoGePoint2d at = data ? data->positionInEcs() : KoGePoint2d();
        const double r = data ? data->rotation() : 0.0;
        KoGePoint3d position = toWorld * KoGePoint3d(at.x, at.y, elevation);
        // The rotation is an angle in the text's plane, turned into a vector before the transform:
        // rotation 0 gives (1, 0, 0) and a quarter turn gives (0, 1, 0), which planeToWorld then
        // carries into the world.
        KoGeVector3d direction = toWorld * KoGeVector3d(std::cos(r), std::sin(r), 0.0);
        KoGeVector3d n = storedNormal();
        if (n.isZeroLength())
            n = KoGeVector3d::kZAxis;
        // A paper-oriented text takes its direction and normal from the helper for this viewport,
        // while its position stays as computed above.
        if (paper) {
            direction = helper.xAxis;
            n = helper.normal;
        }
        if (worldDraw)
            (void)worldDraw->geometry().text(position, n, direction, shown.c_str(), -1, false, style);
        else
            (void)viewportDraw->geometry().text(position, n, direction, shown.c_str(), -1, false, style);
    };

    if (annotative && regenQueued && helper.allVisible && helper.currentViewport) {
        // Every scale shows while the text is highlighted: the viewport's own in the text's colour, the others
        // faded.
        const KoCmEntityColor full = kocmResolveEffectiveColorToRGB(text()->entityColor(), text()->layerId());
        const KoCmEntityColor faded = kocmAttenuateRGB(full);
        KoGiSubEntityTraits& traits = common->subEntityTraits();
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text());
        const KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(text(), kAnnotationScales, false, false) : nullptr;
        for (int i = 0; scales && i < scales->numContexts(false); ++i) {
            const auto* data = KoDbTextObjectContextData::cast(scales->getContextData(i, false));
            if (!data)
                continue;
            // The context returned by data is owned here and freed at the end of each pass. The
            // scale below is merely a cast of it and must not outlive it.
            const std::unique_ptr<KoDbObjectContext> context(data->context());
            const auto* scale = KoDbAnnotationScale::cast(context.get());
            // The colour has to be set before drawAt. Data whose context is not an annotation
            // scale is drawn faded.
            traits.setTrueColor(scale && scale->matchScaleId(helper.scaleId) ? full : faded);
            drawAt(data);
        }
        // The last scale drawn may have left the faded colour set, so the text's own is put back
        // for whatever is drawn next with these traits.
        traits.setTrueColor(full);
        return Tarn::eOk;
    }
    drawAt(current);
    return Tarn::eOk;
}

// The box comes from the fonts folder's measuring in the text's own fonts.
Tarn::ErrorStatus KoDbImpText::measure(const std::u16string& string, bool otherDatabaseAllowed,
                                       const KoDbTextObjectContextData* data, KoGePoint2d& low, KoGePoint2d& high) const
{
    // Cleared first, so that a caller who gets an error finds a zero box and not old values.
    low = high = KoGePoint2d();
    if (!data)
        data = currentData();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    KoDbDatabase* drawing = database() ? database() : working;
    if (!drawing)
        return Tarn::eInvalidExtents;
    // With drawing A working, a text that lives in drawing B is refused unless the caller allows
    // it. A text in no database is measured against the working one and passes this test.
    if (database() && working && database() != working && !otherDatabaseAllowed)
        return Tarn::eInvalidExtents;
    // The style cached last is the working drawing's: another drawing's style of that index is loaded anew.
    if (drawing != working)
        kodb::initCachedTextFontIndices();
    // A negative index means no usable style record and becomes 0.
    const std::int32_t index = styleIndex() < 0 ? 0 : styleIndex();
    // Must follow the cache reset above, or the style cached for another drawing under the same
    // index could be used.
    if (kodb::getts(index, drawing) < 0)
        return Tarn::eInvalidExtents;
    // A string that ends in a space is measured with its trailing spaces.
    const bool trailingSpace = !string.empty() && string.back() == u' ';
    KoGePoint2d lowerLeft;
    KoGePoint2d upperRight;
    // The measure must keep the fonts of this text's own drawing, which need not be the working one.
    const kodb::MeasuringTextScope measuring;
    // Neither position nor rotation is passed, so the box describes the string by itself;
    // placedCorners gives the placed one.
    const std::int32_t measured =
        kodb::txtbox(string.c_str(), heightAt(data), trailingSpace ? 1 : 0, -1, false, generationFlags, index,
                     widthFactor, oblique, lowerLeft, upperRight, 0, nullptr);
    // A box whose left edge lies beyond its right one counts as a failure too. The results are
    // assigned after this test, so they stay zero on failure.
    if (measured < 0 || lowerLeft.x > upperRight.x)
        return Tarn::eInvalidExtents;
    low = lowerLeft;
    high = upperRight;
    return Tarn::eOk;
}

// Finds the four corners of the displayed text in place, with position, elevation, normal and
// rotation applied. It prepares the drawing and style as measure does, but has no test for a text
// outside the working drawing.
Tarn::ErrorStatus KoDbImpText::placedCorners(const KoDbTextObjectContextData* data, KoGePoint3d (&corners)[4]) const
{
    if (!data)
        data = currentData();
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    KoDbDatabase* drawing = database() ? database() : working;
    if (!drawing)
        return Tarn::eInvalidExtents;
    // As in measure, the reset has to come before getts when the drawing is not the working one.
    if (drawing != working)
        kodb::initCachedTextFontIndices();
    const std::int32_t index = styleIndex() < 0 ? 0 : styleIndex();
    if (kodb::getts(index, drawing) < 0)
        return Tarn::eInvalidExtents;
    const KoGePoint2d at = data ? data->positionInEcs() : KoGePoint2d();
    KoGeVector3d normal = storedNormal();
    if (normal.isZeroLength())
        normal = KoGeVector3d::kZAxis;
    const std::int32_t measured = kodb::placedTextCorners(
        KoGePoint3d(at.x, at.y, elevation), normal, heightAt(data), kodb::displayedText(*this).c_str(),
        data ? data->rotation() : 0.0, widthFactor, oblique, generationFlags, index, drawing, corners);
    return measured < 0 ? Tarn::eInvalidExtents : Tarn::eOk;
}

// An empty displayed text gives eNullExtents, while any failure to place the corners is reported
// as eInvalidExtents. In both cases the caller is left with freshly constructed extents.
Tarn::ErrorStatus KoDbText::getGeomExtents(KoDbExtents& extents) const
{
    extents = KoDbExtents();
    const KoDbImpText* t = textImp();
    if (kodb::displayedText(*t).empty())
        return Tarn::eNullExtents;
    KoGePoint3d corners[4];
    const Tarn::ErrorStatus status = t->placedCorners(nullptr, corners);
    if (status != Tarn::eOk)
        return Tarn::eInvalidExtents;
    KoGeVector3d up = t->storedNormal();
    if (up.isZeroLength())
        up = KoGeVector3d::kZAxis;
    // Made unit length first, so that the offset equals the thickness: normal (0, 0, 4) with
    // thickness 2 gives (0, 0, 2). A negative thickness extends the box the other way.
    up = up.normal() * t->thickness();
    // A flat text adds four points; one with thickness adds eight, the corners of both its faces.
    for (const KoGePoint3d& corner : corners) {
        extents.addPoint(corner);
        if (t->thickness() != 0.0)
            extents.addPoint(corner + up);
    }
    return Tarn::eOk;
}
