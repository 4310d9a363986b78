// How an MText draws through the text engine, at the current scale or at every scale while it is highlighted,
// with its background; what it explodes into; its plain text and listing.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport_draw_context.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/graphics/recording/recorder.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/editor/text_editor.h>
#include <kodb/text/entities/text.h>

#include "database/entities/exploded_pieces.h"
#include "foundation/basics/held_exception.h"
#include "foundation/strings/text_copy.h"
#include "runtime/host/fill_plot_style.h"
#include "runtime/host/library_thread.h"
#include "text/editor/mtext_stripper.h"
#include "text/entities/messages.h"
#include "text/entities/mtext/mtext_context_data_imp.h"
#include "text/entities/mtext/mtext_fields.h"
#include "text/entities/mtext/mtext_imp.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Key under which draw asks the context data manager for the text's per-scale data. It is used
// only on the path that shows every scale of a highlighted annotative text.
constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
// Contents longer than this draw only their frame while they are dragged.
constexpr std::size_t kDragFrameLimit = 1000;
// Contents longer than this take long enough to lay out that the host shows a notice meanwhile.
constexpr std::size_t kProgressLimit = 4000;

// The material "Basic" of the drawing's material dictionary, which a background fill is drawn with; null when the
// drawing has none.
KoDbObjectId basicMaterial(const KoDbDatabase* drawing)
{
    // Starts out null, so the early return below already reports "no material" for a null drawing
    // or for a dictionary that does not open.
    KoDbObjectId id;
    KoDbDictionary* materials = nullptr;
    if (!drawing || drawing->getMaterialDictionary(materials, KoDb::kForRead) != Tarn::eOk)
        return id;
    // A failed lookup clears the id, so nothing that getAt may have written is returned. The
    // dictionary is open for reading by now and has to be closed whether or not the entry was
    // found, which is why this branch does not return.
    if (materials->getAt(u"Basic", id) != Tarn::eOk)
        id.setNull();
    (void)materials->close();
    return id;
}

// The host's notice while a long text is laid out and drawn, for as long as it lives.
class LongTextNotice
{
public:
    // The meter stays null without a host or when the host makes none. The notice is then inert,
    // and whoever calls meter() has to accept null.
    explicit LongTextNotice(KoDbHostApplicationServices* host) : mMeter(host ? host->newProgressMeter() : nullptr)
    {
        if (mMeter)
            mMeter->start(kodb::messageText(kodb::msg::layingOutLongText));
    }
    ~LongTextNotice()
    {
        if (!mMeter)
            return;
        // Destructors are noexcept by default, so an exception from the host's stop() that left
        // this one would end the program; the call therefore goes through callHostFromDestructor.
        // The notice owns the meter and deletes it only after it has been stopped.
        kodb::callHostFromDestructor([&] { mMeter->stop(); });
        delete mMeter;
    }
    // Two copies would each stop and delete the same meter, so the notice cannot be copied.
    LongTextNotice(const LongTextNotice&) = delete;
    LongTextNotice& operator=(const LongTextNotice&) = delete;
    KoDbHostApplicationProgressMeter* meter() const { return mMeter; }

private:
    KoDbHostApplicationProgressMeter* mMeter;
};

// The engine draws into a world draw; a viewport draw lends it its geometry and traits through this.
class ViewportGeometryAsWorld : public KoGiWorldGeometry
{
public:
    // Keeps only a reference, so the viewport geometry has to outlive this object. The calls below
    // pass their arguments on unchanged and return the viewport's answer, except setExtents.
    explicit ViewportGeometryAsWorld(KoGiViewportGeometry& to) : mTo(to) {}
    void getModelToWorldTransform(KoGeMatrix3d& t) const override { mTo.getModelToWorldTransform(t); }
    void getWorldToModelTransform(KoGeMatrix3d& t) const override { mTo.getWorldToModelTransform(t); }
    bool pushModelTransform(const KoGeVector3d& normal) override { return mTo.pushModelTransform(normal); }
    bool pushModelTransform(const KoGeMatrix3d& t) override { return mTo.pushModelTransform(t); }
    bool popModelTransform() override { return mTo.popModelTransform(); }
    bool circle(const KoGePoint3d& c, double r, const KoGeVector3d& n) const override { return mTo.circle(c, r, n); }
    bool circle(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c) const override
    {
        return mTo.circle(a, b, c);
    }
    bool circularArc(const KoGePoint3d& c, double r, const KoGeVector3d& n, const KoGeVector3d& s, double sweep,
                     KoGiArcType type) const override
    {
        return mTo.circularArc(c, r, n, s, sweep, type);
    }
    bool circularArc(const KoGePoint3d& a, const KoGePoint3d& b, const KoGePoint3d& c, KoGiArcType type) const override
    {
        return mTo.circularArc(a, b, c, type);
    }
    bool polyline(std::uint32_t count, const KoGePoint3d* points, const KoGeVector3d* normal,
                  std::int64_t marker) const override
    {
        return mTo.polyline(count, points, normal, marker);
    }
    bool polygon(std::uint32_t count, const KoGePoint3d* points) const override { return mTo.polygon(count, points); }
    bool mesh(std::uint32_t rows, std::uint32_t columns, const KoGePoint3d* vertices, const KoGiEdgeData* edges,
              const KoGiFaceData* faces, const KoGiVertexData* vertexData) const override
    {
        return mTo.mesh(rows, columns, vertices, edges, faces, vertexData);
    }
    bool shell(std::uint32_t count, const KoGePoint3d* vertices, std::uint32_t size, const std::int32_t* faces,
               const KoGiEdgeData* edgeData, const KoGiFaceData* faceData,
               const KoGiVertexData* vertexData) const override
    {
        return mTo.shell(count, vertices, size, faces, edgeData, faceData, vertexData);
    }
    bool text(const KoGePoint3d& p, const KoGeVector3d& n, const KoGeVector3d& d, double h, double w, double o,
              const char16_t* message) const override
    {
        return mTo.text(p, n, d, h, w, o, message);
    }
    bool text(const KoGePoint3d& p, const KoGeVector3d& n, const KoGeVector3d& d, const char16_t* message,
              std::int32_t length, bool raw, const KoGiTextStyle& style) const override
    {
        return mTo.text(p, n, d, message, length, raw, style);
    }
    bool xline(const KoGePoint3d& a, const KoGePoint3d& b) const override { return mTo.xline(a, b); }
    bool ray(const KoGePoint3d& a, const KoGePoint3d& b) const override { return mTo.ray(a, b); }
    bool pline(const KoDbPolyline& p, std::uint32_t from, std::uint32_t count) const override
    {
        return mTo.pline(p, from, count);
    }
    bool draw(KoGiDrawable* drawable) const override { return mTo.draw(drawable); }
    bool pushClipBoundary(KoGiClipBoundary* boundary) override { return mTo.pushClipBoundary(boundary); }
    void popClipBoundary() override { mTo.popClipBoundary(); }
    // Extents that the engine reports stop here; nothing is passed on to the viewport geometry.
    void setExtents(const KoGePoint3d*) const override {}

private:
    KoGiViewportGeometry& mTo;
};

// Lets KoDbImpMText::draw use one path for both kinds of draw: the engine sees a world draw while
// every answer comes from the viewport draw. It holds references only, so it must not outlive the
// viewport draw that it was made from.
class ViewportAsWorld : public KoGiWorldDraw
{
public:
    explicit ViewportAsWorld(KoGiViewportDraw& to) : mTo(to), mGeometry(to.geometry()) {}
    KoGiSubEntityTraits& subEntityTraits() const override { return mTo.subEntityTraits(); }
    KoRxObject* rawGeometry() const override { return mTo.rawGeometry(); }
    KoGiContext* context() override { return mTo.context(); }
    bool regenAbort() const override { return mTo.regenAbort(); }
    KoGiRegenType regenType() const override { return mTo.regenType(); }
    bool isDragging() const override { return mTo.isDragging(); }
    std::uint32_t numberOfIsolines() const override { return mTo.numberOfIsolines(); }
    double deviation(KoGiDeviationType type, const KoGePoint3d& p) const override { return mTo.deviation(type, p); }
    // The base class declares this method const but wants a reference that can be changed, hence
    // the cast. It is allowed because mGeometry is not itself declared const and draw creates the
    // adapter as a non-const object.
    KoGiWorldGeometry& geometry() const override { return const_cast<ViewportGeometryAsWorld&>(mGeometry); }

private:
    KoGiViewportDraw& mTo;
    ViewportGeometryAsWorld mGeometry;
};

// Closes a frame around a text from the four corners that KoDbImpMText::corners returns. With any
// other number of corners nothing is drawn.
void drawFrame(KoGiWorldDraw& draw, const std::vector<KoGePoint3d>& corners)
{
    if (corners.size() != 4)
        return;
    // The last two corners are swapped because they come row by row, not around the outline.
    // Corners (0,0), (4,0), (0,2), (4,2) are drawn as (0,0), (4,0), (4,2), (0,2) and back to
    // (0,0); in the order given, the lines would cross.
    const KoGePoint3d frame[5] = {corners[0], corners[1], corners[3], corners[2], corners[0]};
    (void)draw.geometry().polyline(5, frame);
}

// The colour behind the drawing, as the host tells it; black from a host that does not.
KoCmEntityColor drawingBackground()
{
    const auto told =
        reinterpret_cast<KoDbHostCallback::BackgroundColor>(kodbHostCallback(KoDbHostCallback::kBackgroundColor));
    // Red sits in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128 and
    // blue 255. The top byte is ignored, and 0 stands in when the host registered no function.
    const std::uint32_t packed = told ? told() : 0;
    KoCmEntityColor color;
    (void)color.setRGB(static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                       static_cast<std::uint8_t>((packed >> 16) & 0xFF));
    return color;
}

// The host may leave texts' background fills out: it answers through its two functions of the fill, and only a host
// that offers both is asked.
bool hostLeavesFillsOut()
{
    const auto suppress = reinterpret_cast<KoDbHostCallback::BackgroundFillAnswer>(
        kodbHostCallback(KoDbHostCallback::kSuppressBackgroundFill));
    const auto keep = reinterpret_cast<KoDbHostCallback::BackgroundFillAnswer>(
        kodbHostCallback(KoDbHostCallback::kKeepBackgroundFill));
    // Fills are left out only when the first function answers true and the second false. The order
    // matters: a missing function is never called, and the second is not asked once the first has
    // answered false.
    return suppress && keep && suppress() && !keep();
}

// The background mask of one data: boxes behind the text in the fill's colour, or in the colour behind the drawing.
// The traits are given back as they were.
void drawBackgroundMask(const KoDbImpMText& m, const KoDbMTextObjectContextData* data, KoGiWorldDraw& worldDraw,
                        const KoDbDatabase* drawing, bool indexColors)
{
    // The mask comes from a second layout, made from the same request with the mask switched on.
    // Only its boxes are used; the text itself is drawn afterwards from the layout that drawOne
    // holds.
    kodb::text::MTextLayoutRequest request = m.layoutRequest(data);
    request.mask.enabled = true;
    request.mask.useBackgroundColor = (m.textFlags & KoDbImpMText::kUseBackgroundColor) != 0;
    // Without a background record, the mask's scale and colour stay as layoutRequest set them, and
    // the fill below falls back to the colour behind the drawing.
    if (m.background) {
        request.mask.scale = m.background->scaleFactor;
        request.mask.color = m.background->fillColor;
    }
    const std::unique_ptr<kodb::text::TextLayout> masked = kodb::text::TextLayout::create(request);
    KoGiSubEntityTraits& traits = worldDraw.subEntityTraits();
    // The fill type, both forms of the colour and the material are read before anything is
    // changed, since the text that follows is drawn with the same traits. A trait newly set in
    // this function also needs to be saved here and put back at the end.
    const KoGiFillType fillBefore = traits.fillType();
    const KoCmEntityColor colorBefore = traits.trueColor();
    const std::uint16_t colorIndexBefore = traits.color();
    const KoCmEntityColor fill =
        request.mask.useBackgroundColor || !m.background ? drawingBackground() : m.background->fillColor.entityColor();
    const KoDbObjectId materialBefore = traits.materialId();
    // Held in an optional so that it can be ended by reset() at a chosen point: it covers setting
    // the fill's traits and drawing the boxes, and is over before the earlier traits are put back.
    std::optional<kodb::IgnoringPlotStyleForFill> ignoring(std::in_place);
    // Graphics kept for a format before the 2000 one hold colours as indexes.
    if (indexColors)
        traits.setColor(static_cast<std::uint16_t>(fill.colorIndex()));
    else
        traits.setTrueColor(fill);
    traits.setFillType(kKoGiFillAlways);
    if (const KoDbObjectId basic = basicMaterial(drawing); !basic.isNull())
        traits.setMaterial(basic);
    // If the layout could not be made, no boxes are drawn, but control still runs on to restore
    // the traits.
    if (masked)
        for (const kodb::text::TextBox& box : masked->maskBoxes())
            (void)worldDraw.geometry().polygon(4, box.corners);
    ignoring.reset();
    traits.setFillType(fillBefore);
    // The colour goes back in the form in which it was set, index for index and true colour for
    // true colour, so this test has to match the one that set the fill.
    if (indexColors)
        traits.setColor(colorIndexBefore);
    else
        traits.setTrueColor(colorBefore);
    traits.setMaterial(materialBefore);
}

} // namespace

// An annotative text can look different in each viewport, so nothing is drawn here and false is
// returned; subViewportDraw then draws it with the viewport at hand. Any other text is drawn once,
// for all viewports.
bool KoDbMText::subWorldDraw(KoGiWorldDraw* draw)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this);
    if (pe && pe->annotative(this))
        return false;
    mtextImp()->draw(draw, nullptr);
    return true;
}

void KoDbMText::subViewportDraw(KoGiViewportDraw* draw)
{
    // Has to be a named object: it must exist before draw looks up the current data and stay alive
    // until draw returns. An unnamed temporary would be gone at the end of its own statement.
    const KoSetViewportDrawContext scaleOfViewport(this, draw);
    mtextImp()->draw(nullptr, draw);
}

// One representation: the background first, then the text; other scales draw without their background.
void KoDbImpMText::draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw)
{
    // Owns the adapter that worldDraw points to when only a viewport draw was passed, so it must
    // live to the end of the function.
    std::unique_ptr<ViewportAsWorld> adapted;
    if (!worldDraw && viewportDraw) {
        adapted = std::make_unique<ViewportAsWorld>(*viewportDraw);
        worldDraw = adapted.get();
    }
    if (!worldDraw)
        return;
    KoDbMTextObjectContextData* current = currentData();
    if (!current)
        return;
    // The caller's own draw, never the adapter. It answers the questions about dragging and takes
    // the selection markers.
    KoGiCommonDraw* common = viewportDraw ? static_cast<KoGiCommonDraw*>(viewportDraw) : worldDraw;
    // The limit is exclusive: contents of 1000 characters are still drawn as text while dragged,
    // and 1001 give only the frame.
    if (contents.size() > kDragFrameLimit && common->isDragging()) {
        drawFrame(*worldDraw, corners(current));
        return;
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // A text that is not in a drawing yet borrows the working drawing. The result can still be
    // null without a host, which basicMaterial accepts.
    const KoDbDatabase* drawing =
        mtext()->database() ? mtext()->database() : (host ? host->workingDatabase() : nullptr);
    // Declared at function level so that the notice covers layout and drawing of every scale and
    // stops on whichever return is taken. It is filled only on the library's main thread, for
    // contents above 4000 characters that are not being dragged.
    std::optional<LongTextNotice> notice;
    if (!common->isDragging() && host && host->drawsTextFrames(drawing)) {
        drawFrame(*worldDraw, corners(current));
        if (current->zeroWidth(heightAt(current)))
            return;
    } else if (!common->isDragging() && contents.size() > kProgressLimit && kodb::onLibraryMainThread()) {
        notice.emplace(host);
    }
    // Graphics recorded for a proxy of a format before the 2000 one take the fill's colour as an index.
    bool indexColors = false;
    // Only a world draw that records for a proxy can switch to indexes; if its context is of
    // another type, the cast gives null and true colours stay in use.
    if (!viewportDraw && worldDraw->regenType() == kKoGiSaveWorldDrawForProxy)
        if (const auto* proxy = dynamic_cast<const ProxyContextImp*>(worldDraw->context()))
            indexColors = proxy->formatVersion() < KoDb::kZsf2000;
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(mtext());
    // False for every world draw, whatever the text is, so the drawing of all scales further down
    // can happen only in a viewport.
    const bool annotative = viewportDraw && annotativePe && annotativePe->annotative(mtext());
    const AnnoDrawHelper helper(mtext(), common, current, !viewportDraw, annotative, true);
    if (!helper.shouldDraw())
        return;
    const KoDbPaperOrientationPE* paper = KoDbPaperOrientationPE::of(mtext());
    if (viewportDraw && paper && paper->paperOrientation(mtext())) {
        // These point into helper, which dies with this call, so they are cleared at the end of
        // the function. The early returns all lie above this point; a return added below has to
        // clear them first. While they are set, drawOne does not use the cached layout.
        drawNormal = &helper.normal;
        drawXAxis = &helper.xAxis;
    }
    if (annoHighlighted)
        common->subEntityTraits().setSelectionMarker(-1);

    // A long text's notice follows its layout and its drawing line by line.
    KoDbHostApplicationProgressMeter* meter = notice ? notice->meter() : nullptr;
    // Draws one representation in a fixed order: mask, text, column frames. The mask has to come
    // first or it would cover the text.
    const auto drawOne = [&](const KoDbMTextObjectContextData* data, bool otherScale) {
        std::unique_ptr<kodb::text::TextLayout> own;
        const kodb::text::TextLayout* laid = nullptr;
        // Paper-oriented axes are the draw's own: the entity's cached layout is of its stored axes.
        if (data == current && !drawNormal) {
            laid = layout(meter);
        } else {
            // A layout made for this call is owned by own and lives until drawOne returns, while
            // laid only borrows, either from own or from the entity's cache.
            own = layoutAt(data, meter);
            laid = own.get();
        }
        // Empty contents draw nothing at all, neither a mask nor column frames.
        if (!laid || contents.empty())
            return;
        if ((textFlags & kBackgroundFill) && !otherScale && !hostLeavesFillsOut())
            drawBackgroundMask(*this, data, *worldDraw, drawing, indexColors);
        // The representations of other scales are drawn faded.
        kodb::text::TextDrawing how;
        how.progressMeter = meter;
        how.faded = otherScale;
        how.layer = mtext()->layerId();
        laid->draw(*worldDraw, how);
        // A text of columns shows where each column lies, over the text.
        if (data->columnType() != KoDbMText::kNoColumns) {
            common->subEntityTraits().setSelectionMarker(-1);
            for (const kodb::text::TextBox& box : laid->columnBoxes()) {
                // The corners of a TextBox already run around the box, so they are joined in their
                // own order, unlike the corners that drawFrame receives.
                const KoGePoint3d frame[5] = {box.corners[0], box.corners[1], box.corners[2], box.corners[3],
                                              box.corners[0]};
                (void)worldDraw->geometry().polyline(5, frame);
            }
        }
    };

    // All four conditions are needed: an annotative text in a viewport, highlighted, with the
    // helper reporting both allVisible and currentViewport. Otherwise just the current
    // representation is drawn, at full strength.
    const bool allScales = annotative && annoHighlighted && helper.allVisible && helper.currentViewport;
    if (!allScales) {
        drawOne(current, false);
    } else {
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(mtext());
        const KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(mtext(), kAnnotationScales, false, false) : nullptr;
        // Without a manager for the scales the loop does not run and nothing is drawn. Data of
        // another type are passed over.
        for (int i = 0; scales && i < scales->numContexts(false); ++i) {
            const auto* data = KoDbMTextObjectContextData::cast(scales->getContextData(i, false));
            if (!data)
                continue;
            // context() hands over an object that has to be deleted here, and scale points into
            // it, so the owner is kept until the comparison is done. With scales 1:50 and 1:100
            // and the helper at 1:50, the first is drawn in full with its mask and the second
            // faded without one. Data whose context is no annotation scale are drawn faded too.
            const std::unique_ptr<KoDbObjectContext> context(data->context());
            const auto* scale = KoDbAnnotationScale::cast(context.get());
            drawOne(data, !scale || !scale->matchScaleId(helper.scaleId));
        }
    }
    drawNormal = nullptr;
    drawXAxis = nullptr;
}

// Explode

namespace {

// A stack's parts are drawn without lines of their own, so an exploded part that is underlined or overlined
// switches its lines on in its own text.
std::u16string explodedText(const kodb::text::TextFragment& fragment)
{
    // Both codes go in front of the text, the overline last, so a fragment "A" with both lines
    // becomes overline code, underline code, "A". Fragments outside a stack return unchanged,
    // because their lines arrive as segments of the layout.
    std::u16string text = fragment.text;
    if (fragment.stackPart == 0)
        return text;
    if (fragment.underlined)
        text.insert(0, kodb::text::TextEditor::dtext_underline_string());
    if (fragment.overlined)
        text.insert(0, kodb::text::TextEditor::dtext_overline_string());
    return text;
}

} // namespace

// Appends new entities that the caller has to delete or add to a drawing. When it fails partway,
// the pieces made so far remain in the array, so the caller has to clear them up even after an
// error.
Tarn::ErrorStatus KoDbMText::explode(KoArray<KoDbEntity*>& pieces) const
{
    const KoDbImpMText& m = *mtextImp();
    const KoDbMTextObjectContextData* data = m.currentData();
    const kodb::text::TextLayout* laid = m.layout();
    if (!laid)
        return Tarn::eOutOfMemory;
    // A text of several columns becomes one MText per column, each without columns; of a text whose field gives
    // it its contents, each with its share of the field.
    if (!m.exploding && data && data->columnType() != kNoColumns && laid->columnCount() >= 2) {
        // The text's own layout serves when there is no layout of field code. Count, strings and
        // column objects must all come from the same layout, because texts is indexed by that
        // layout's column number.
        const std::unique_ptr<kodb::text::TextLayout> code = kodb::fieldCodeLayout(*this);
        const kodb::text::TextLayout& columns = code ? *code : *laid;
        const std::vector<std::u16string> texts = kodb::columnTexts(columns, false);
        for (std::int32_t i = 0; i < columns.columnCount(); ++i)
            if (KoDbMText* column = kodb::makeColumnMText(*this, columns, i, texts[static_cast<std::size_t>(i)]))
                if (!kodb::appendPiece(pieces, column))
                    return Tarn::eOutOfMemory;
        return Tarn::eOk;
    }
    for (const kodb::text::TextFragment& fragment : laid->fragments()) {
        // The general properties are copied first because they include the MText's colour, which
        // the fragment's colour then replaces. The normal is set before position and rotation, as
        // the rotation is an angle in the plane of that normal. A height or width factor that is
        // not positive is replaced by 0.2 or 1.0.
        auto* piece = new KoDbText();
        (void)piece->setPropertiesFrom(this);
        // A run coloured by a code keeps that colour; the others are drawn in the MText's own.
        (void)piece->setColor(fragment.color);
        (void)piece->setNormal(fragment.normal);
        (void)piece->setTextStyle(fragment.textStyle.isNull() ? m.textStyle : fragment.textStyle);
        (void)piece->setPosition(fragment.position);
        (void)piece->setTextString(explodedText(fragment).c_str());
        (void)piece->setHeight(fragment.height > 0.0 ? fragment.height : 0.2);
        (void)piece->setWidthFactor(fragment.widthFactor > 0.0 ? fragment.widthFactor : 1.0);
        (void)piece->setOblique(fragment.obliqueAngle);
        // Brings the direction into the plane of the fragment, where its x and y give the angle.
        // With the normal (0,0,1) the matrix changes nothing, so the direction (0,1,0) gives
        // atan2(1, 0), a quarter turn.
        const KoGeVector3d inPlane = KoGeMatrix3d::worldToPlane(fragment.normal) * fragment.direction;
        (void)piece->setRotation(std::atan2(inPlane.y, inPlane.x));
        if (!kodb::appendPiece(pieces, piece))
            return Tarn::eOutOfMemory;
    }
    // The straight lines of the layout follow after all the texts, each as a line entity with the
    // segment's own colour in place of the MText's.
    for (const kodb::text::TextSegment& segment : laid->segments()) {
        auto* line = new KoDbLine(segment.from, segment.to);
        (void)line->setPropertiesFrom(this);
        (void)line->setColor(segment.color);
        if (!kodb::appendPiece(pieces, line))
            return Tarn::eOutOfMemory;
    }
    return Tarn::eOk;
}

// Hands the layout's fragments to the callback without creating entities. A callback that returns
// false ends the walk early, and the result is still eOk. The fragments belong to the layout, not
// to the callback.
Tarn::ErrorStatus KoDbMText::explodeFragments(FragmentCallback callback, void* userData) const
{
    if (!callback)
        return Tarn::eInvalidInput;
    const kodb::text::TextLayout* laid = mtextImp()->layout();
    if (!laid)
        return Tarn::eOutOfMemory;
    for (const kodb::text::TextFragment& fragment : laid->fragments())
        if (!callback(fragment, userData))
            break;
    return Tarn::eOk;
}

// Plain text

char16_t* KoDbMText::text() const
{
    // The contents that a field gives the text are what it lays out and shows.
    return kodb::newTextCopy(kodb::text::plainText(kodb::contentsFromField(*this)));
}

char16_t* kodbStripMTextFormatting(const char16_t* text, KoDbObjectId, std::int32_t)
{
    // Null and empty input both give null rather than an empty string, so callers have to check
    // the result. The two unnamed parameters have no influence on it.
    if (!text || !*text)
        return nullptr;
    return kodb::newTextCopy(kodb::text::MTextStripper(text).plainText());
}

// Joins the text pieces of an exploded MText with line breaks, each KoDbText counting as one line.
// keepWhole lifts both length limits but not maxLines. When it returns false, out is null;
// otherwise out is a new copy that the caller frees.
bool explodeMTextToSimpleString(const KoDbMText* mtext, bool keepWhole, std::int32_t maxLines, char16_t*& out)
{
    out = nullptr;
    if (!mtext)
        return false;
    KoArray<KoDbEntity*> pieces;
    // Makes explode skip its split into columns. A text of several columns would otherwise yield
    // MTexts, which the cast to KoDbText below passes over, and the result would lack their
    // contents. The flag is cleared straight after the call, before the status is looked at.
    mtext->mtextImp()->exploding = true;
    const Tarn::ErrorStatus exploded = mtext->explode(pieces);
    mtext->mtextImp()->exploding = false;
    if (exploded != Tarn::eOk) {
        kodb::deletePieces(pieces);
        return false;
    }
    std::u16string result;
    std::int32_t lines = 0;
    bool stopped = false;
    for (int i = 0; i < pieces.length(); ++i) {
        // Takes ownership of each piece as the loop reaches it. Once the result is full the loop
        // goes on instead of breaking off, so that the remaining pieces are deleted too.
        std::unique_ptr<KoDbEntity> piece(pieces[i]);
        const auto* text = KoDbText::cast(piece.get());
        if (stopped || !text)
            continue;
        // Tested only when a further text turns up, so a text of exactly maxLines lines gets no
        // dots. With maxLines 2, the pieces "A", "B", "C" give "A", "B" and "..." on three lines.
        // A negative maxLines never equals the count and so sets no limit.
        if (lines == maxLines) {
            result += u"\n...";
            stopped = true;
            continue;
        }
        std::u16string line = text->textStringConst();
        // A line of 130 UTF-16 units is cut to 120 plus three dots, 123 in all; a line of exactly
        // 120 is kept.
        if (!keepWhole && line.size() > 120)
            line = line.substr(0, 120) + u"...";
        // The break depends on the number of lines, not on whether result is empty, so an empty
        // first line still keeps its place.
        const std::u16string joined = lines > 0 ? u"\n" + line : line;
        // A line that does not fit is dropped whole: with 1000 units collected, a joined line of
        // 30 would make 1030, so only the dots are added. The dots come on top of the 1024, which
        // allows 1027 units at most.
        if (!keepWhole && result.size() + joined.size() > 1024) {
            result += u"...";
            stopped = true;
            continue;
        }
        result += joined;
        ++lines;
    }
    out = kodb::newTextCopy(result);
    return true;
}

namespace kodb {

void listMTextLines(const KoDbMText& mtext)
{
    namespace msg = kodb::msg;
    const KoDbImpMText& m = *mtext.mtextImp();
    // Stays null when the text has no style or the record does not open; the style is then listed
    // with an empty name, and there is nothing to close.
    KoDbTextStyleTableRecord* style = nullptr;
    const char16_t* styleName = nullptr;
    if (!m.textStyle.isNull() && kodbOpenKoDbObject(style, m.textStyle, KoDb::kForRead) == Tarn::eOk)
        (void)style->getName(styleName);
    (void)aprintf(u"  %16s \"%s\"\n", messageText(msg::listMTextStyle), styleName ? styleName : u"");
    // Closed only after the line above has been printed, since styleName is a pointer obtained
    // from the open record and not a copy made here.
    if (style)
        (void)style->close();
    const KoDbAnnotativeObjectPE* annotativePe = KoDbAnnotativeObjectPE::of(const_cast<KoDbMText*>(&mtext));
    const bool annotative = annotativePe && annotativePe->annotative(const_cast<KoDbMText*>(&mtext));
    const KoDbMTextObjectContextData* data = m.currentData();
    double scale = 1.0;
    // Written as a negation so that NaN falls back to 1.0 as well, together with zero, negative
    // and unreadable scales. The heights below are divided by this value.
    if (!data || data->getScale(scale) != Tarn::eOk || !(scale > 0.0))
        scale = 1.0;
    if (annotative) {
        (void)aprintf(u"  %16s\n", messageText(msg::listMTextAnnotative));
        const std::unique_ptr<KoDbObjectContext> context(data ? data->context() : nullptr);
        KoString name;
        if (context && context->getName(name) == Tarn::eOk)
            (void)aprintf(u"  %16s %s\n", messageText(msg::listMTextAnnotativeScale), name.kwszPtr());
    } else {
        (void)aprintf(u"  %16s\n", messageText(msg::listMTextNotAnnotative));
    }
    const KoGePoint3d at = mtext.location();
    double location[3] = {at.x, at.y, at.z};
    // Converts the array in place. The location is a point and goes through cvwtu, while the
    // normal is a direction and goes through cvwtuv; the two are not interchangeable, because a
    // shift of origin must not alter a direction.
    cvwtu(location, location);
    (void)aprintf(u"  %16s X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", messageText(msg::listMTextLocation), location[0],
                  location[1], location[2]);
    (void)aprintf(u"  %16s %9.16q0\n", messageText(msg::listMTextWidth), mtext.width());
    const KoGeVector3d n = mtext.normal();
    double normal[3] = {n.x, n.y, n.z};
    cvwtuv(normal, normal);
    (void)aprintf(u"  %16s X=%9.16q0  Y=%9.16q0  Z=%9.16q0\n", messageText(msg::listMTextNormal), normal[0], normal[1],
                  normal[2]);
    (void)aprintf(u"  %16s %6.20q2\n", messageText(msg::listMTextRotation), mtext.rotation());
    // textHeight is the height on paper, and dividing by the scale gives the height in the model:
    // 2.5 at a scale of 0.01 is listed as 250. A text that is not annotative gets the divided
    // height alone.
    if (annotative) {
        (void)aprintf(u"  %16s %9.16q0\n", messageText(msg::listMTextPaperHeight), m.textHeight);
        (void)aprintf(u"  %16s %9.16q0\n", messageText(msg::listMTextModelHeight), m.textHeight / scale);
    } else {
        (void)aprintf(u"  %16s %9.16q0\n", messageText(msg::listMTextHeight), m.textHeight / scale);
    }
    // A style other than 1 or 2 is listed with an empty word. The last number on the line is the
    // distance between lines, five thirds of the text height times the factor: height 3 and factor
    // 1 give 5.
    const char16_t* spacing = m.lineSpacingStyle == 1   ? messageText(msg::listSpacingAtLeast)
                              : m.lineSpacingStyle == 2 ? messageText(msg::listSpacingExactly)
                                                        : u"";
    (void)aprintf(u"  %16s %s %9.16q0 %9.16q0\n", messageText(msg::listMTextLineSpacing), spacing, m.lineSpacingFactor,
                  m.textHeight * 5.0 / 3.0 * m.lineSpacingFactor);
    // The order is that of the attachment values, which start at 1. An entry added here also needs
    // the upper bound of 24 below to be raised.
    static constexpr MessageId kAttachments[] = {
        msg::listAttachTopLeft,      msg::listAttachTopCenter,   msg::listAttachTopRight,   msg::listAttachMiddleLeft,
        msg::listAttachMiddleCenter, msg::listAttachMiddleRight, msg::listAttachBottomLeft, msg::listAttachBottomCenter,
        msg::listAttachBottomRight,  msg::listAttach10,          msg::listAttach11,         msg::listAttach12,
        msg::listAttach13,           msg::listAttach14,          msg::listAttach15,         msg::listAttach16,
        msg::listAttach17,           msg::listAttach18,          msg::listAttach19,         msg::listAttach20,
        msg::listAttach21,           msg::listAttach22,          msg::listAttach23,         msg::listAttach24};
    const std::int32_t attachment = mtext.attachment();
    // Attachment 5 reads index 4, middle centre. Values outside 1 to 24 are listed as the first
    // entry, top left, so the index never leaves the table.
    const std::size_t a = attachment >= 1 && attachment <= 24 ? static_cast<std::size_t>(attachment - 1) : 0;
    (void)aprintf(u"  %16s %s\n", messageText(msg::listMTextAttachment), messageText(kAttachments[a]));
    static constexpr MessageId kFlows[] = {msg::listFlowLeftToRight, msg::listFlowRightToLeft, msg::listFlowTopToBottom,
                                           msg::listFlowBottomToTop, msg::listFlowByStyle};
    const std::int32_t flow = m.flowDirection;
    // Same scheme as for the attachment: 1 to 5 map to index 0 to 4, and any other value is listed
    // as left to right.
    const std::size_t f = flow >= 1 && flow <= 5 ? static_cast<std::size_t>(flow - 1) : 0;
    (void)aprintf(u"  %16s %s\n", messageText(msg::listMTextFlow), messageText(kFlows[f]));
}

} // namespace kodb

// An MText of its own lists its contents as plain text after the lines that it shares with the MText of a
// multi-line attribute.
void KoDbMText::list() const
{
    KoDbEntity::list();
    kodb::listMTextLines(*this);
    // text() returns a new array that belongs to the caller, so it is released with delete[] once
    // it has been printed.
    char16_t* plain = text();
    (void)aprintf(u"  %16s %s\n", kodb::messageText(kodb::msg::listMTextContents), plain);
    delete[] plain;
}

std::uint32_t KoDbMText::setAttributes(KoGiDrawableTraits* traits)
{
    const std::uint32_t flags = KoDbEntity::setAttributes(traits);
    // Text has no edges to style: the override covers both edge kinds with no modifier set.
    constexpr std::uint32_t kAllEdgeKinds = 3;
    if (traits)
        (void)traits->setEdgeStyleOverride(kAllEdgeKinds);
    // The base class's flags are returned unchanged; the edge override is made on the traits alone
    // and is skipped when there are none.
    return flags;
}
