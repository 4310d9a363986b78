/*
 * Translates between the render modes 0 to 6 and visual styles, and decides from a shade plot
 * setting and its styles whether a plot goes out as raster or with hidden lines. Mapping a mode to
 * a style may write: modes 1 and 2 can add an anonymous style to the database's dictionary, while
 * the others only look up a predefined one. The reverse mapping uses the style's type, or its face
 * and edge settings when the type is not in the table. plotHidden first asks plotAsRaster, since a
 * raster plot is never reported as hidden.
 */
#include <kodb/objects/visual_styles/render_modes.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/visual_styles/visual_style.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

namespace {

// The predefined style of each render mode that has one.
const char16_t* predefinedStyleOf(std::int32_t mode)
{
    // Modes 1 and 2 have no entry because mapRenderModeToVisualStyle builds their styles itself.
    // Its range check keeps other numbers away, so the null is not passed to getAt.
    switch (mode) {
    case 0: return u"2dWireframe";
    case 3: return u"Flat";
    case 4: return u"Gouraud";
    case 5: return u"FlatWithEdges";
    case 6: return u"GouraudWithEdges";
    default: return nullptr;
    }
}

// A colour index of the display variables: 0 by block, 256 by layer, 257 none.
KoCmColor colorOfIndex(std::int16_t index)
{
    KoCmColor color;
    if (index == 0)
        (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    else if (index == 256)
        (void)color.setColorMethod(KoCmEntityColor::kByLayer);
    else if (index == 257)
        (void)color.setColorMethod(KoCmEntityColor::kNone);
    else
        (void)color.setColorIndex(static_cast<std::uint16_t>(index));
    return color;
}

// Takes over the style: it is closed on success and deleted on failure, so the caller must not
// touch it afterwards.
Tarn::ErrorStatus addAnonymous(KoDbDictionary& styles, KoDbVisualStyle* style, KoDbObjectId& id)
{
    const Tarn::ErrorStatus added = styles.setAt(u"*", style, id);
    if (added != Tarn::eOk) {
        delete style;
        id = KoDbObjectId::kNull;
        return added;
    }
    (void)style->close();
    return Tarn::eOk;
}

// The caller owns the result until addAnonymous takes it. The custom type makes plotHidden judge
// such a style by its settings.
KoDbVisualStyle* newAnonymousStyle()
{
    auto* style = new KoDbVisualStyle;
    (void)style->setDescription(u"*");
    (void)style->setType(KoGiVisualStyle::kCustom);
    return style;
}

// A copy of "3dWireframe" whose silhouettes follow the database, unless the style already does.
Tarn::ErrorStatus wireframeStyle(KoDbDatabase& db, KoDbObjectId& id)
{
    KoDbDictionary* styles = nullptr;
    // Opened for write from the start because a new style may have to be added; each path below
    // closes it.
    Tarn::ErrorStatus status = db.getVisualStyleDictionary(styles, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    KoDbObjectId wireframeId;
    status = styles->getAt(u"3dWireframe", wireframeId);
    KoDbObjectPointer<KoDbVisualStyle> wireframe;
    if (status == Tarn::eOk)
        status = wireframe.open(wireframeId, KoDb::kForRead);
    if (status != Tarn::eOk) {
        (void)styles->close();
        return status;
    }
    const bool silhouettes = db.dispSilh();
    // With dispSilh off and no silhouette flag on the style, "3dWireframe" itself is the answer.
    // With dispSilh on and the flag missing, a copy with the flag set is added.
    if (wireframe->edgeStyle().isEdgeStyleFlagSet(KoGiEdgeStyle::kSilhouette) == silhouettes) {
        id = wireframeId;
        (void)styles->close();
        return Tarn::eOk;
    }
    KoDbVisualStyle* style = newAnonymousStyle();
    // The changes are made on detached settings, so the stored "3dWireframe" stays as it is.
    KoGiVisualStyle settings;
    (void)wireframe->copyTo(&settings);
    settings.edgeStyle().setEdgeStyleFlag(KoGiEdgeStyle::kSilhouette, silhouettes);
    settings.edgeStyle().setSilhouetteWidth(1);
    (void)style->copyFrom(&settings);
    status = addAnonymous(*styles, style, id);
    (void)styles->close();
    return status;
}

// A hidden-line style from the display variables of the database.
Tarn::ErrorStatus hiddenStyle(KoDbDatabase& db, KoDbObjectId& id)
{
    KoGiVisualStyle settings;
    // Lighting 1, face colour mode 2 and edge model 2 are the constant lighting, background colour
    // and facet edges that the last test of plotHidden looks for.
    settings.faceStyle().setLightingModel(1);
    settings.faceStyle().setFaceColorMode(2);
    KoGiEdgeStyle& edge = settings.edgeStyle();
    edge.setEdgeModel(2);
    (void)edge.edgeColor().setColorMethod(KoCmEntityColor::kNone);
    edge.setCreaseAngle(0.0);
    edge.setEdgeStyleFlag(KoGiEdgeStyle::kSilhouette, db.dispSilh());
    edge.setSilhouetteWidth(1);
    // Line type 0 clears the flag, though the value itself is still stored.
    edge.setEdgeStyleFlag(KoGiEdgeStyle::kObscured, db.obscuredLineType() != 0);
    edge.setObscuredLinetype(db.obscuredLineType());
    edge.setEdgeStyleFlag(KoGiEdgeStyle::kIntersection, db.intersectDisplay() != 0);
    edge.setObscuredColor(colorOfIndex(db.obscuredColor()));
    edge.setIntersectionColor(colorOfIndex(db.intersectColor()));
    edge.setHaloGap(db.haloGap(), db.haloGap() > 0);
    KoDbVisualStyle* style = newAnonymousStyle();
    (void)style->copyFrom(&settings);
    KoDbDictionary* styles = nullptr;
    const Tarn::ErrorStatus opened = db.getVisualStyleDictionary(styles, KoDb::kForWrite);
    // The style was made before the dictionary was opened, so it has to be deleted here.
    if (opened != Tarn::eOk) {
        delete style;
        return opened;
    }
    const Tarn::ErrorStatus added = addAnonymous(*styles, style, id);
    (void)styles->close();
    return added;
}

// What a style that is no predefined kind shows, from its face and edge settings.
std::int32_t closestMode(const KoDbVisualStyle& style, const KoDbDatabase& db)
{
    const KoGiFaceStyle& face = style.faceStyle();
    const KoGiEdgeStyle& edge = style.edgeStyle();
    const bool obscured = edge.isEdgeStyleFlagSet(KoGiEdgeStyle::kObscured);
    if (face.lightingModel() != 0) {
        // Lighting model 1, for example, gives mode 1 with obscured edges and mode 2 without.
        if (face.lightingModel() != 2 && face.lightingModel() != 3)
            return obscured ? 1 : 2;
        // Lighting models 2 and 3 are split by quality: 1 gives mode 3, or 5 with edges; 2 gives
        // mode 4, or 6 with edges. Any other quality falls to 0.
        if (face.lightingQuality() == 1)
            return edge.edgeModel() > 0 ? 5 : 3;
        if (face.lightingQuality() == 2)
            return edge.edgeModel() > 0 ? 6 : 4;
        return 0;
    }
    if (edge.edgeModel() == 1)
        return 1;
    if (!obscured)
        return 2;
    KoCmColor obscuredColor;
    (void)obscuredColor.setColorIndex(static_cast<std::uint16_t>(db.obscuredColor()));
    // For unlit faces with obscured edges, an edge colour equal to the database's obscured colour
    // means mode 0, any other mode 2.
    return edge.edgeColor() != obscuredColor ? 2 : 0;
}

} // namespace

namespace ShareDB {

Tarn::ErrorStatus mapRenderModeToVisualStyle(std::int32_t mode, KoDbDatabase* db, KoDbObjectId& visualStyleId)
{
    if (!db || mode < 0 || mode > 6)
        return Tarn::eInvalidInput;
    // Nulled only after the arguments pass, so a refused call leaves the caller's id untouched.
    visualStyleId = KoDbObjectId::kNull;
    if (mode == 1)
        return wireframeStyle(*db, visualStyleId);
    if (mode == 2)
        return hiddenStyle(*db, visualStyleId);
    KoDbDictionary* styles = nullptr;
    const Tarn::ErrorStatus opened = db->getVisualStyleDictionary(styles, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus found = styles->getAt(predefinedStyleOf(mode), visualStyleId);
    (void)styles->close();
    if (found != Tarn::eOk)
        return found;
    // An entry that is found but holds a null id counts as missing.
    return visualStyleId.isNull() ? Tarn::eKeyNotFound : Tarn::eOk;
}

Tarn::ErrorStatus mapVisualStyleToRenderMode(KoDbObjectId visualStyleId, KoDbDatabase* db, std::int32_t& mode)
{
    if (!db)
        return Tarn::eInvalidInput;
    KoDbObjectPointer<KoDbVisualStyle> style(visualStyleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return Tarn::eInvalidInput;
    // Indexed by the number of the style's type, so it must follow the order of that enumeration:
    // type 1 gives mode 5, type 4 gives mode 0.
    static constexpr std::int32_t kModeOfType[] = {3, 5, 4, 6, 0, 1, 2};
    const std::int32_t type = style->type();
    // The range test keeps the index inside the table's seven entries.
    mode = type >= 0 && type <= 6 ? kModeOfType[type] : closestMode(*style, *db);
    return Tarn::eOk;
}

} // namespace ShareDB

namespace {

constexpr std::int16_t kShadeAsDisplayed = 0;
constexpr std::int16_t kShadeRendered = 3;
constexpr std::int16_t kShadeVisualStyle = 4;
constexpr std::int16_t kShadeRenderPreset = 5;
constexpr KoGiEdgeStyle::EdgeModel kNoEdges = 0;
constexpr KoGiEdgeStyle::EdgeModel kIsolines = 1;
constexpr KoGiEdgeStyle::EdgeModel kFacetEdges = 2;
constexpr KoGiFaceStyle::LightingModel kInvisibleFaces = 0;
constexpr KoGiFaceStyle::LightingModel kConstantLighting = 1;
constexpr KoGiFaceStyle::FaceColorMode kBackgroundColor = 2;

// Whether a vector plot cannot show the style: lit faces, or edges drawn wide, jittered or overhanging.
bool styleNeedsRaster(KoDbObjectId styleId)
{
    // No style, or one that cannot be opened, does not ask for raster.
    if (styleId.isNull())
        return false;
    KoDbObjectPointer<KoDbVisualStyle> style(styleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk || style->type() == KoGiVisualStyle::k2DWireframe)
        return false;
    const KoGiFaceStyle& face = style->faceStyle();
    // Faces count as plain when they are not drawn at all, or are drawn evenly in the background
    // colour.
    const bool plainFaces = face.lightingModel() == kInvisibleFaces ||
                            (face.lightingModel() == kConstantLighting && face.faceColorMode() == kBackgroundColor);
    if (!plainFaces)
        return true;
    const KoGiEdgeStyle& edges = style->edgeStyle();
    if (edges.edgeModel() == kNoEdges)
        return false;
    if (edges.edgeWidth() >= 2)
        return true;
    const std::uint32_t modifiers = edges.edgeModifiers();
    // The silhouette width counts only with facet edges: a width of 3 needs raster there but not
    // with isolines. Overhang needs both its flag and an amount of at least 1.
    return (edges.edgeModel() == kFacetEdges && edges.silhouetteWidth() > 1) ||
           (modifiers & KoGiEdgeStyle::kJitter) != 0 ||
           ((modifiers & KoGiEdgeStyle::kOverhang) != 0 && edges.overhangAmount() >= 1);
}

} // namespace

bool ShareDB::plotAsRaster(std::int16_t shadePlot, bool rendered, KoDbObjectId styleId, KoDbObjectId otherStyleId)
{
    // Setting 4 looks at styleId and 0 at otherStyleId. A number not listed, such as 1, answers
    // false without opening a style.
    switch (shadePlot) {
    case kShadeRendered:
    case kShadeRenderPreset: return true;
    case kShadeVisualStyle: return styleNeedsRaster(styleId);
    case kShadeAsDisplayed: return rendered || styleNeedsRaster(otherStyleId);
    default: return false;
    }
}

bool ShareDB::plotHidden(std::int16_t shadePlot, KoDbObjectId styleId, KoDbObjectId otherStyleId,
                         const KoDbDatabase* db, const KoViewport* viewport)
{
    if (!db)
        return false;
    // Only the presence of a viewport matters; nothing is read from it. Without one from the
    // caller or the host, the answer is false.
    if (!viewport) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        const TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
        viewport = services ? services->koGetCurVP() : nullptr;
    }
    // Viewport records keep no rendered state of their own.
    if (!viewport || plotAsRaster(shadePlot, false, styleId, otherStyleId))
        return false;
    // Every setting but 0 uses styleId here, so setting 1 is judged by a style that plotAsRaster
    // did not look at.
    KoDbObjectPointer<KoDbVisualStyle> style(shadePlot != 0 ? styleId : otherStyleId, KoDb::kForRead);
    if (style.status() != Tarn::eOk)
        return false;
    if (style->type() == KoGiVisualStyle::kHidden)
        return true;
    // Of the types that are not custom, only kHidden, handled above, plots hidden.
    if (style->type() != KoGiVisualStyle::kCustom)
        return false;
    const KoGiEdgeStyle& edges = style->edgeStyle();
    if (edges.edgeModel() == kIsolines)
        return false;
    // Obscured edges fail to count as hidden only when they look like the rest: with edge colour
    // index 7, obscured colour 7 and line type 1 the answer is false, with line type 2 it is true.
    if (edges.edgeStyles() & KoGiEdgeStyle::kObscured)
        return edges.edgeColor().colorIndex() != static_cast<std::uint16_t>(db->obscuredColor()) ||
               db->obscuredLineType() != 1;
    const KoGiFaceStyle& face = style->faceStyle();
    return face.lightingModel() == kConstantLighting && face.faceColorMode() == kBackgroundColor &&
           edges.edgeModel() == kFacetEdges;
}
