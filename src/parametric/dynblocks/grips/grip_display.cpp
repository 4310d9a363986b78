// The grips of a dynamic block reference as the host shows them: the grip data of each kind, the glyph each draws
// in a viewport, its tool tip and what a click on a hot grip does.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/scale.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "parametric/dynblocks/grips/grip_imp.h"
#include "parametric/dynblocks/parameters/parameter_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using kodb::dynblocks::closeResident;

namespace {

// Both the scoped helper GripParameter and flipHotGrip open the reference's context under this
// key. The two uses must stay the same, or drawing and clicking would look at different graphs.
constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";
// Grip data flags: the list grips take a right-click menu; the alignment grip gives up the host's snapping.
constexpr std::uint32_t kListGripFlag = 0x40;
constexpr std::uint32_t kSnapGripFlag = 0x20;
// The host's status bits that refuse a drag of a hot grip: its first and second context flags.
constexpr std::int32_t kContextFlagFirst = 1;
// flipHotGrip treats the two bits differently: the second refuses every click, the first only
// clicks on a reference that is not annotative. plainHotGrip refuses on either.
constexpr std::int32_t kContextFlagSecond = 2;
// Draw type 0 keeps the colour already set in the traits and is the one type that gets an outline.
// Any other value takes the host's hover colour.
constexpr std::int32_t kWarmGrip = 0;
constexpr std::int32_t kHotGrip = 2;
constexpr std::uint16_t kOutlineColor = 251;
// Beyond this angle between the block's normal and the line of sight a glyph is drawn facing the viewer.
constexpr double kEdgeOnAngle = 1.3962634;
// In grip sizes, so with a grip size of 5 pixels the dot's radius is 5.5. The angular value marks
// get the same factor, which keeps them matched to the dot.
constexpr double kDotScale = 1.1;

// The cast is unchecked, so the grip must carry a KoDbSBAppData as its app data. Null comes back
// for a null grip or one without data, and callers test for it.
KoDbSBAppData* recordOf(KoDbGripData* grip)
{
    return grip ? static_cast<KoDbSBAppData*>(grip->appData()) : nullptr;
}

// An id that names no database falls back to the host's working database. The result can still be
// null when there is no host, so callers check it before use.
KoDbDatabase* drawingOf(KoDbObjectId entityId)
{
    if (KoDbDatabase* database = entityId.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The scale's object context, as the drawing's annotation scales name it; null when it has none.
std::unique_ptr<KoDbObjectContext> scaleContext(KoDbDatabase* database, KoDbObjectId scaleId)
{
    KoDbObjectPointer<KoDbScale> scale(scaleId, KoDb::kForRead);
    KoDbObjectContextManager* manager = database ? database->objectContextManager() : nullptr;
    KoDbObjectContextCollection* collection =
        manager ? manager->contextCollection(KoString(u"KODB_ANNOTATIONSCALES")) : nullptr;
    // The status is tested before the scale's name is read below, since the pointer may hold no
    // open object.
    if (scale.status() != Tarn::eOk || !collection)
        return nullptr;
    // The unique_ptr takes ownership of the context, so callers must not delete it themselves.
    return std::unique_ptr<KoDbObjectContext>(collection->getContext(scale->scaleName()));
}

// An entity without the context interface and a scale without a context both answer false, the
// same as an entity that has no representation at that scale. The entity itself must not be null.
bool hasContextFor(const KoDbEntity* entity, KoDbDatabase* database, KoDbObjectId scaleId)
{
    const auto* contexts = KoDbObjectContextInterface::cast(entity->queryX(KoDbObjectContextInterface::desc()));
    const std::unique_ptr<KoDbObjectContext> context = scaleContext(database, scaleId);
    return contexts && context && contexts->hasContext(entity, *context);
}

// A grip of an annotative reference belongs to one annotation scale: in a layout it shows only in viewports of
// that scale, unless the object shows every scale and has no representation of the viewport's own.
bool shownAtThisScale(const KoDbSBAppData& record, KoGiViewportDraw* draw, KoDbObjectId entityId)
{
    KoDbDatabase* database = drawingOf(entityId);
    // In model space (tilemode on), and for a record without a scale, nothing is filtered.
    if (!database || database->tilemode() || !record.hasScale)
        return true;
    KoDbObjectPointer<KoDbEntity> entity(entityId, KoDb::kForRead);
    // Worked out before the viewport is opened, because it alone decides the answer when the
    // viewport cannot be opened.
    const bool forced = entity.status() == Tarn::eOk && kodbForceAnnoAllVisible(entity.object());
    KoDbObjectPointer<KoDbViewport> viewport(draw->viewportObjectId(), KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return forced;
    const KoDbObjectId viewScale = viewport->annotationScale();
    if (viewScale == record.annotationScaleId)
        return true;
    // The scales differ from here on, so one of the two switches that show all scales must be on.
    if (!database->annoAllVisible() && !forced)
        return false;
    // For example, a grip of scale 1:50 in a 1:100 viewport is drawn only if the entity has no
    // 1:100 context and the record allows other scales. With a 1:100 context the grip stays
    // hidden.
    return entity.status() == Tarn::eOk && !hasContextFor(entity.object(), database, viewScale) &&
           record.drawInOtherScales;
}

// How a glyph lies: its centre and two axes, each one grip size long, in eye or block coordinates, and the way
// back to the world.
struct GlyphFrame
{
    KoGePoint3d centre;
    KoGeVector3d d;
    KoGeVector3d p;
    // Tells which coordinates centre, d and p are in: eye coordinates when true, block coordinates
    // when false. toWorld must be the matching transform.
    bool screen = false;
    KoGeMatrix3d toWorld;

    KoGePoint3d world(KoGePoint3d point, const KoGiViewport& viewport) const
    {
        // glyphFrame took the centre through doInversePerspective, so figure points go through
        // doPerspective before the eye-to-world transform. The two calls must stay paired, or the
        // glyph would leave its grip point.
        if (screen && viewport.isPerspective())
            (void)viewport.doPerspective(point);
        return toWorld * point;
    }
};

// Turns a world length into the units of the transform's target. A vector is used, so translation
// plays no part. With a block scaled by 2, the inverse transform makes 10 into 5, and the block
// transform later draws that as 10 again.
double lengthThrough(const KoGeMatrix3d& transform, double length)
{
    return (transform * KoGeVector3d(length, 0.0, 0.0)).length();
}

// A zero vector cannot be normalised, so the x axis stands in for it.
KoGeVector3d orFallback(const KoGeVector3d& vector)
{
    return vector.isZeroLength() ? KoGeVector3d::kXAxis : vector;
}

// Step 4 of the drawing: in screen axes for a perspective view or a block seen nearly edge-on, else in the block's
// plane. Linear and alignment glyphs point along the record's direction; the others along the axes.
GlyphFrame glyphFrame(const KoDbSBAppData& record, KoDbGripData* grip, const KoGiViewport& viewport, double sx,
                      double sy, bool directed, bool forceScreen)
{
    GlyphFrame frame;
    KoGePoint3d eye;
    KoGePoint3d target;
    viewport.getCameraLocation(eye);
    viewport.getCameraTarget(target);
    // Points from the target to the eye, so an angle of 0 to the block's normal means looking
    // straight down on the block.
    const KoGeVector3d sight = eye - target;
    // The limit is 80 degrees in radians. A view 85 degrees off the normal counts as edge-on, and
    // so does one from behind the block, where the angle passes 90. A zero sight vector has no
    // angle and leaves the glyph in the block's plane.
    const bool edgeOn = !sight.isZeroLength() && record.normal.angleTo(sight) > kEdgeOnAngle;
    frame.screen = forceScreen || viewport.isPerspective() || edgeOn;
    if (frame.screen) {
        KoGeMatrix3d worldToEye;
        viewport.getWorldToEyeTransform(worldToEye);
        viewport.getEyeToWorldTransform(frame.toWorld);
        // The order matters: the grip point goes to eye coordinates first, and only then is the
        // perspective taken out of it.
        frame.centre = worldToEye * grip->gripPoint();
        if (viewport.isPerspective())
            (void)viewport.doInversePerspective(frame.centre);
        KoGeVector3d d = KoGeVector3d::kXAxis;
        if (directed) {
            d = worldToEye * (record.blockTransform * record.direction);
            // Flattens the direction onto the screen. A direction pointing straight at the viewer
            // becomes zero here, and the next line replaces it by the x axis.
            d.z = 0.0;
            d = orFallback(d);
        }
        // Unit length first, so that sx and sy alone set the size of the glyph and not the length
        // of the parameter's line.
        d = d.normal();
        // For a directed glyph this is d turned a quarter counterclockwise. The others get the
        // plain screen y axis.
        const KoGeVector3d p = (directed ? KoGeVector3d::kZAxis.crossProduct(d) : KoGeVector3d::kYAxis).normal();
        frame.d = d * lengthThrough(worldToEye, sx);
        frame.p = p * lengthThrough(worldToEye, sy);
        return frame;
    }
    // The inverse brings the world sizes into block units. When the block transform cannot be
    // inverted, identity keeps the sizes as they are.
    KoGeMatrix3d toBlock;
    if (record.blockTransform.inverse(toBlock) != Tarn::eOk)
        toBlock = KoGeMatrix3d::kIdentity;
    // This branch takes the record's direction for each glyph, the flip arrow included. The
    // directed argument matters only in the screen branch above.
    const KoGeVector3d d = orFallback(record.direction).normal();
    frame.d = d * lengthThrough(toBlock, sx);
    frame.p = KoGeVector3d::kZAxis.crossProduct(d).normal() * lengthThrough(toBlock, sy);
    // The block point is used here, not the grip's world point, because toWorld is the block
    // transform and would otherwise be applied to a point already in the world.
    frame.centre = record.blockPoint;
    frame.toWorld = record.blockTransform;
    return frame;
}

using kodb::dynblocks::ReferenceGlyph;

// The filled figure of a glyph, in the frame's coordinates; the outline closes it.
std::vector<KoGePoint3d> glyphFigure(ReferenceGlyph glyph, const GlyphFrame& f)
{
    // Since d and p are each one grip size long, the factors below are in grip sizes.
    const KoGePoint3d c = f.centre;
    const KoGeVector3d d = f.d;
    const KoGeVector3d p = f.p;
    switch (glyph) {
    case ReferenceGlyph::kSquare: return {c - d - p, c + d - p, c + d + p, c - d + p};
    // These are not corners but three points on a circle around the centre. drawFigure and
    // drawOutline pass them to circle() as they are.
    case ReferenceGlyph::kDot: return {c + d * kDotScale, c + p * kDotScale, c - d * kDotScale};
    // The tail lies one grip size behind the centre and the tip two ahead, so the arrow is three
    // long and two wide.
    case ReferenceGlyph::kArrow: return {c - d - p, c + d * 2.0, c - d + p};
    case ReferenceGlyph::kFlip:
        // A block arrow of seven points: a shaft one grip size wide from behind up to the centre,
        // then a head three wide whose tip lies 1.5 ahead.
        return {c - d - p * 0.5, c - p * 0.5, c - p * 1.5, c + d * 1.5, c + p * 1.5, c + p * 0.5, c - d + p * 0.5};
    // A pentagon: a body two wide from 1 behind to 0.5 ahead of the centre, then a point reaching
    // 1.6 ahead.
    case ReferenceGlyph::kAlignment: return {c - d - p, c + d * 0.5 - p, c + d * 1.6, c + d * 0.5 + p, c - d + p};
    // The list marker consists of two figures and comes from listFigures. The empty result must
    // not reach drawOutline, which reads the first point.
    case ReferenceGlyph::kList: break;
    }
    return {};
}

// The list marker: a downward triangle and a bar above it, in screen axes, 4 pixels below the grip point.
std::vector<std::vector<KoGePoint3d>> listFigures(const GlyphFrame& f, double pixelX, double pixelY)
{
    // The frame must be in screen axes, so that x runs right and y up. drawReferenceGrip ensures
    // this by forcing the screen branch for list glyphs.
    const KoGeVector3d x = f.d;
    const KoGeVector3d y = f.p;
    // The pixel vectors keep the gap and the bar's thickness constant, while the triangle grows
    // with the grip size.
    const KoGeVector3d u = KoGeVector3d(pixelX, 0.0, 0.0);
    const KoGeVector3d v = KoGeVector3d(0.0, pixelY, 0.0);
    const KoGePoint3d c = f.centre - v * 4.0;
    const KoGePoint3d a = c - x * 1.25 + y * 1.25;
    const KoGePoint3d b = c + x * 1.25 + y * 1.25;
    // With a grip size of 5 pixels the triangle is 12.5 wide and 12.5 high. The bar starts 2
    // pixels above it and is 2 thick, 14.5 wide at its lower edge and 16.5 at its upper.
    return {{a, c - y * 1.25, b}, {a - u + v * 2.0, b + u + v * 2.0, b + u * 2.0 + v * 4.0, a - u * 2.0 + v * 4.0}};
}

// Changes the points in place, so it must run exactly once per figure. The fill and the outline
// then share the same world points.
void toWorld(std::vector<KoGePoint3d>& points, const GlyphFrame& frame, const KoGiViewport& viewport)
{
    for (KoGePoint3d& point : points)
        point = frame.world(point, viewport);
}

void drawFigure(KoGiViewportDraw* draw, ReferenceGlyph glyph, const std::vector<KoGePoint3d>& figure)
{
    // The glyph has to be tested as well as the count, because the linear arrow also has three
    // points and must be drawn as a polygon.
    if (glyph == ReferenceGlyph::kDot && figure.size() == 3)
        (void)draw->geometry().circle(figure[0], figure[1], figure[2]);
    else
        (void)draw->geometry().polygon(static_cast<std::uint32_t>(figure.size()), figure.data());
}

// The figure is taken by value because the first point is appended to it, and the caller's figure
// must stay open.
void drawOutline(KoGiViewportDraw* draw, ReferenceGlyph glyph, std::vector<KoGePoint3d> figure)
{
    if (glyph == ReferenceGlyph::kDot && figure.size() == 3) {
        // Without this the circle would be filled with the outline colour and cover the dot just
        // drawn.
        draw->subEntityTraits().setFillType(kKoGiFillNever);
        (void)draw->geometry().circle(figure[0], figure[1], figure[2]);
        return;
    }
    // A polyline does not close itself, so the first point is repeated at the end. The figure must
    // not be empty.
    figure.push_back(figure.front());
    (void)draw->geometry().polyline(static_cast<std::uint32_t>(figure.size()), figure.data(), nullptr, -1);
}

// The grip's node and its parameter, through the reference's context, for the time of a scope.
class GripParameter
{
public:
    // Every failure leaves the pointers null instead of reporting an error, so callers need only
    // test parameter(). The reference must stay open for as long as this object lives.
    GripParameter(KoDbBlockReference* reference, std::uint32_t gripNode) : mContext(reference, kGraphKey)
    {
        if (!mContext.isEnhancedBlock())
            return;
        KoDbObject* node = nullptr;
        if (mContext.getNodeObject(gripNode, KoDb::kForRead, node) != Tarn::eOk)
            return;
        mGrip = KoDbBlockGrip::cast(node);
        if (!mGrip) {
            // mGrip is null when the cast fails, so the destructor would not know of this node and
            // it is closed here.
            closeResident(node);
            return;
        }
        // Reset on failure, so that the destructor has no pointer to an object that was not
        // opened.
        if (mGrip->getAssociatedParameter(&mParameter, KoDb::kForRead) != Tarn::eOk)
            mParameter = nullptr;
    }
    // A copy would hold the same two pointers and close the objects a second time.
    GripParameter(const GripParameter&) = delete;
    GripParameter& operator=(const GripParameter&) = delete;
    // Closes in the reverse order of opening. The body runs before mContext is destroyed, so both
    // objects are closed while their context still exists.
    ~GripParameter()
    {
        closeResident(mParameter);
        closeResident(mGrip);
    }
    KoDbBlockRefContext& context() { return mContext; }
    KoDbBlockGrip* grip() const { return mGrip; }
    KoDbBlockParameter* parameter() const { return mParameter; }

private:
    KoDbBlockRefContext mContext;
    KoDbBlockGrip* mGrip = nullptr;
    KoDbBlockParameter* mParameter = nullptr;
};

kodb::dynblocks::GripMarkData markData(const KoDbSBAppData& record)
{
    kodb::dynblocks::GripMarkData data;
    data.blockTransform = record.blockTransform;
    data.annotative = record.hasScale;
    data.annotationScale = record.annotationScale;
    data.gripNodeId = record.gripNode;
    data.component = record.component;
    return data;
}

// The allowed values that a hot grip shows beside it, when the host asks for them.
void drawHotValueSets(ReferenceGlyph glyph, const KoDbSBAppData& record, KoGiViewportDraw* draw, double sx, double sy)
{
    const KoDbHostPreferences* preferences = getPrefsVariable();
    if (!preferences || preferences->showParameterValueSets == 0)
        return;
    KoDbObjectPointer<KoDbBlockReference> reference(record.reference, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return;
    const kodb::dynblocks::GripMarkData data = markData(record);
    // Declared after the reference pointer and so destroyed before it: the grip and parameter are
    // closed while the reference is still open.
    GripParameter opened(reference.object(), record.gripNode);
    KoDbBlockParameter* parameter = opened.parameter();
    if (!parameter)
        return;
    // The square serves both XY and polar grips, so the parameter's type chooses the marks. A
    // parameter of neither type gets none.
    if (glyph == ReferenceGlyph::kSquare) {
        if (KoDbBlockXYParameter::cast(parameter))
            drawXYGripValueSetMarks(reference.object(), draw, data, sx, sy);
        else if (KoDbBlockPolarParameter::cast(parameter))
            drawPolarGripValueSetMarks(reference.object(), draw, data, sx, sy);
    } else if (const auto* rotation = KoDbBlockRotationParameter::cast(parameter);
               rotation && glyph == ReferenceGlyph::kDot) {
        const KoGePoint3d base = rotation->basePoint();
        const KoGePoint3d end = rotation->endPoint();
        // With both points in one place there is no radius to lay the marks on.
        if (base.isEqualTo(end))
            return;
        const KoGeVector3d toAngle = rotation->baseAnglePoint() - base;
        // For a base at (0, 0) and a base angle point at (0, 5) this gives pi/2. When the two
        // points coincide there is no direction, and 0 is used.
        const double baseAngle = toAngle.isZeroLength() ? 0.0 : std::atan2(toAngle.y, toAngle.x);
        drawGripAngularValueSetMarks(reference.object(), draw, rotation->valueSet(), base, end, kDotScale * sx,
                                     rotation->definitionAngle(), baseAngle, data, rotation->normal().z > 0.0);
    } else if (const auto* linear = KoDbBlockLinearParameter::cast(parameter);
               linear && glyph == ReferenceGlyph::kArrow && !record.directionDefaulted) {
        const bool middle = linear->baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle;
        const KoGePoint3d base = linear->basePoint();
        const KoGePoint3d end = linear->endPoint();
        const KoGePoint3d start = middle ? base + (end - base) * 0.5 : record.component != 0 ? base : end;
        // The set and the current distance are locals that go through scaleValueSetToReference
        // together, before drawing, so that marks and current value agree in scale.
        KoDbBlockParamValueSet set = linear->valueSet();
        double current = linear->definitionDistance();
        scaleValueSetToReference(set, current, reference.object());
        drawGripLinearValueSetMarks(reference.object(), draw, set, start, record.direction,
                                    KoGeVector3d::kZAxis.crossProduct(record.direction), sx, sy, current, data, middle);
    }
}

// Step 5: the glyphs that need their reference draw nothing without it.
bool referenceOpens(ReferenceGlyph glyph, const KoDbSBAppData& record, bool screen)
{
    // The list glyph, and the flip glyph in screen axes, fall in neither group and are drawn
    // without opening the reference.
    const bool opensForRead =
        glyph == ReferenceGlyph::kSquare || glyph == ReferenceGlyph::kDot || glyph == ReferenceGlyph::kArrow;
    const bool opensAsEntity = glyph == ReferenceGlyph::kAlignment || (glyph == ReferenceGlyph::kFlip && !screen);
    if (!opensForRead && !opensAsEntity)
        return true;
    KoDbEntity* entity = nullptr;
    if (kodbOpenKoDbObject(entity, record.reference, KoDb::kForRead) != Tarn::eOk)
        return false;
    // The type is read before close(), after which the pointer must not be used.
    const bool isReference = KoDbBlockReference::cast(entity) != nullptr;
    // A failed close is fatal only for the alignment glyph and the flip glyph in the block's
    // plane. For the others the result is ignored.
    if (entity->close() != Tarn::eOk && opensAsEntity)
        KODB_FATAL(u"a dynamic block reference could not be closed after drawing its grip");
    return isReference;
}

} // namespace

namespace kodb::dynblocks {

// Checks the scale, sets the colour, builds the frame, then fills the figures. Warm grips are
// outlined after that and hot ones get their value marks. Each early return before the fill leaves
// the viewport without this glyph.
void drawReferenceGrip(ReferenceGlyph glyph, KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                       std::int32_t drawType, std::int32_t gripSize)
{
    KoDbSBAppData* record = recordOf(grip);
    if (!record || !draw || !shownAtThisScale(*record, draw, entityId))
        return;
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    // Applies to every draw type but warm, so a hot grip takes the hover colour too.
    if (drawType != kWarmGrip && kodbHostApplicationServices()) {
        if (const KoDbHostPreferences* preferences = getPrefsVariable())
            traits.setColor(static_cast<std::uint16_t>(preferences->hoverGripColor));
    }
    const KoGiViewport& viewport = draw->viewport();
    KoGePoint2d pixels;
    viewport.getNumPixelsInUnitSquare(grip->gripPoint(), pixels);
    // The pixel counts are divisors below. Written as a negated comparison, the test turns away
    // NaN as well as zero and negative values.
    if (!(pixels.x > 0.0) || !(pixels.y > 0.0))
        return;
    // The grip size in world units: 5 pixels at 20 pixels per unit give 0.25.
    const double sx = gripSize / pixels.x;
    const double sy = gripSize / pixels.y;
    const bool directed = glyph == ReferenceGlyph::kArrow || glyph == ReferenceGlyph::kAlignment;
    const GlyphFrame frame = glyphFrame(*record, grip, viewport, sx, sy, directed, glyph == ReferenceGlyph::kList);
    // Must follow glyphFrame, because whether a flip glyph needs its reference depends on the
    // frame being in screen axes.
    if (!referenceOpens(glyph, *record, frame.screen))
        return;

    std::vector<std::vector<KoGePoint3d>> figures;
    // Dividing by the grip size leaves the size of one pixel in world units, 0.05 at 20 pixels per
    // unit.
    if (glyph == ReferenceGlyph::kList)
        figures = listFigures(frame, sx / gripSize, sy / gripSize);
    else
        figures.push_back(glyphFigure(glyph, frame));
    for (std::vector<KoGePoint3d>& figure : figures)
        toWorld(figure, frame, viewport);
    traits.setFillType(kKoGiFillAlways);
    for (const std::vector<KoGePoint3d>& figure : figures)
        drawFigure(draw, glyph, figure);
    KoDbDatabase* database = drawingOf(entityId);
    // The outline is drawn only after all the figures are filled, so no fill covers it, and only
    // when the drawing's fill mode is on.
    if (drawType == kWarmGrip && database && database->fillmode()) {
        traits.setColor(kOutlineColor);
        for (const std::vector<KoGePoint3d>& figure : figures)
            drawOutline(draw, glyph, figure);
    }
    if (drawType == kHotGrip)
        drawHotValueSets(glyph, *record, draw, sx, sy);
}

} // namespace kodb::dynblocks

namespace {

using kodb::dynblocks::drawReferenceGrip;

// The host's draw callback has no argument for the glyph, so the glyph is a template argument and
// each kind gets a plain function of its own to register.
template <ReferenceGlyph glyph>
void drawGlyph(KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId, std::int32_t drawType,
               const KoGePoint3d&, std::int32_t gripSize)
{
    drawReferenceGrip(glyph, grip, draw, entityId, drawType, gripSize);
}

// Thread rule: the host asks for tool tips on its user-interface thread, one at a time; the text stays until the
// next tip is asked for.
std::u16string* gToolTip = nullptr;

const char16_t* toolTip(KoDbGripData* grip)
{
    const KoDbSBAppData* record = recordOf(grip);
    if (!record)
        return nullptr;
    KoDbObjectPointer<KoDbBlockReference> reference(record->reference, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return nullptr;
    // Opens the grip and its parameter for this call only; both are closed again on return.
    GripParameter opened(reference.object(), record->gripNode);
    if (!opened.parameter())
        return nullptr;
    // Made on first use and then reused. The returned pointer has to outlive this call, so it
    // cannot point into a local string.
    if (!gToolTip)
        gToolTip = new std::u16string();
    // This string ends with the function, so its text is copied to gToolTip. An empty text gives
    // an empty tip, while null is kept for a grip whose record, reference or parameter is not
    // available.
    const KoString text = opened.parameter()->toolTipString();
    *gToolTip = text.isEmpty() ? std::u16string() : std::u16string(text.kwszPtr());
    return gToolTip->c_str();
}

} // namespace

namespace kodb::dynblocks {

// Either of the two low bits refuses the grip: flags 1, 2 and 3 give eInvalidInput, while 4 gives
// eOk.
Tarn::ErrorStatus plainHotGrip(KoDbGripData*, const KoDbObjectId&, std::int32_t contextFlags)
{
    return (contextFlags & (kContextFlagFirst | kContextFlagSecond)) != 0 ? Tarn::eInvalidInput : Tarn::eOk;
}

// A click on a flip grip flips the reference at once; eAmbiguousInput tells the host that no drag follows.
Tarn::ErrorStatus flipHotGrip(KoDbGripData* grip, const KoDbObjectId& entityId, std::int32_t contextFlags)
{
    const KoDbSBAppData* record = recordOf(grip);
    // Without a record the entity's own id is opened, so the context flags are still judged before
    // the missing record ends the call.
    KoDbObjectPointer<KoDbBlockReference> reference(record ? record->reference : entityId, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    const bool annotative = kodbAnnotative(reference.object());
    // An annotative reference passes with the first flag set; the second flag refuses it all the
    // same.
    if ((contextFlags & kContextFlagSecond) != 0 || ((contextFlags & kContextFlagFirst) != 0 && !annotative))
        return Tarn::eInvalidInput;
    if (!record)
        return Tarn::eNotImplementedYet;
    // In a layout, a grip of another annotation scale than the current viewport's would flip nothing; the current
    // viewport of a layout is the host's, which the drawing does not name, so the click goes on at every scale.
    KoDbBlockRefContext context(reference.object(), kGraphKey);
    if (!context.isEnhancedBlock())
        return Tarn::eNotImplementedYet;
    // The node is read and closed within its own block, so it is no longer held open for read when
    // the graph is activated and evaluated below.
    std::int16_t next = 0;
    {
        KoDbObject* node = nullptr;
        if (context.getNodeObject(record->gripNode, KoDb::kForRead, node) != Tarn::eOk)
            return Tarn::eNotImplementedYet;
        const auto* flip = KoDbBlockFlipGrip::cast(node);
        if (!flip) {
            closeResident(node);
            return Tarn::eNotImplementedYet;
        }
        // Toggles the state: 1 becomes 0, and any other value becomes 1.
        next = flip->flipState() != 1 ? 1 : 0;
        closeResident(node);
    }
    // The order counts: the grip's node is made active first, then receives the new state as
    // GRIPFLIP, and only then is evaluated.
    if (context.makeNodeActive(record->gripNode) != Tarn::eOk)
        return Tarn::eNotImplementedYet;
    (void)context.setPropertyValue(KoString(u"GRIPFLIP"), KoDbEvalVariant(next));
    (void)context.evaluateActiveNode();
    return Tarn::eAmbiguousInput;
}

// While an alignment grip is dragged, each input point asks the geometry under the cursor where the reference
// aligns; the record keeps how far from the grip and along which direction.
std::int32_t alignmentGripInputPoint(KoDbGripData* grip, bool& toolTipChanged, bool pointComputed,
                                     const KoDbGripInputPoint& input)
{
    toolTipChanged = false;
    KoDbSBAppData* record = recordOf(grip);
    if (!record)
        return 0;
    if (pointComputed) {
        KoGePoint3d point;
        KoGeVector3d direction;
        if (kodbAlignmentInputPoint(
                record->reference, pointComputed, input.flags, input.lastPoint, input.rawPoint, input.grippedPoint,
                input.snappedPoint, input.cartesianPoint, input.osnapMask, input.customOsnapModes, input.osnapOverrides,
                input.customOsnapOverrides, input.pickedEntities, input.nestedPickedEntities, input.markers,
                input.keyPointCurves, input.computedPoint, record->normal, point, direction) == Tarn::eOk) {
            record->aligned = true;
            // Stored relative to the grip point, so a reader has to add the grip point to get the
            // aligned position back.
            record->alignmentOffset = point - grip->gripPoint();
            record->alignmentDirection = direction;
            return 0;
        }
    }
    // The offset and direction of an earlier point stay in the record, so this flag must be tested
    // before they are used.
    record->aligned = false;
    // Returns 1 only when a point was computed but no alignment was found. An alignment, or no
    // computed point, gives 0.
    return pointComputed ? 1 : 0;
}

} // namespace kodb::dynblocks

// The grip data of each kind.

namespace {

using kodb::dynblocks::flipHotGrip;
using kodb::dynblocks::plainHotGrip;

// The direction of a flip or alignment glyph: the parameter's line turned a quarter, reversed by a mirrored grip.
KoGeVector3d turned(const KoGeVector3d& line, bool clockwise, bool reversed)
{
    // For the line (10, 0), clockwise gives (0, -10) and otherwise (0, 10), and reversed swaps the
    // two. The copy is needed because rotateBy changes the vector it is called on.
    KoGeVector3d d = KoGeVector3d(line).rotateBy((clockwise ? -0.5 : 0.5) * std::numbers::pi, KoGeVector3d::kZAxis);
    return reversed ? -d : d;
}

// A zero direction becomes the x axis, so the glyph can still be drawn, and is marked as
// defaulted. drawHotValueSets then draws no linear marks, as the axis says nothing about the
// parameter.
void setDirection(KoDbSBAppData* record, const KoGeVector3d& direction)
{
    record->directionDefaulted = direction.isZeroLength();
    record->direction = record->directionDefaulted ? KoGeVector3d::kXAxis : direction;
}

void offerDimensions(KoDbGripData* grip, const KoDbSBAppData* record)
{
    if (!record->showDimensions)
        return;
    grip->setHoverDimensionFunc(kodb::dynblocks::hoverGripDimensions);
    grip->setHotGripDimensionFunc(kodb::dynblocks::hotGripDimensions);
}

} // namespace

// The record must already be attached, with its block transform and component filled in, because
// they are read here. The record in turn receives the direction and base point that the draw
// callbacks use later.
Tarn::ErrorStatus KoDbBlockGrip::setGripDataCallbacks(KoDbGripData* gripData) const
{
    KoDbSBAppData* record = recordOf(gripData);
    if (!record)
        return Tarn::eInvalidInput;
    gripData->setToolTipFunc(toolTip);
    const bool lookup = KoDbBlockLookupGrip::cast(this) != nullptr;
    // The list grips are finished here, before the associated parameter is opened, so these
    // returns have nothing to close.
    if (lookup || KoDbBlockVisibilityGrip::cast(this)) {
        const bool shown = lookup ? KoDbBlockLookupGrip::cast(this)->showGrip() : true;
        if (!shown) {
            // Takes back the tool tip set above, so a hidden lookup grip is left with neither tip
            // nor glyph from this method.
            gripData->setToolTipFunc(nullptr);
            record->shown = false;
            return Tarn::eOk;
        }
        gripData->setViewportDraw(drawGlyph<ReferenceGlyph::kList>);
        gripData->setRightClickFunc(lookup ? kodb::dynblocks::buildLookupMenu : kodb::dynblocks::buildVisibilityMenu);
        gripData->setHotGripFunc(plainHotGrip);
        // The flag is added to those already set, not put in their place.
        gripData->setFlags(gripData->flags() | kListGripFlag);
        gripData->setFlagBit2();
        return Tarn::eOk;
    }
    KoDbBlockParameter* parameter = nullptr;
    const Tarn::ErrorStatus opened = getAssociatedParameter(&parameter, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const auto* two = KoDbBlock2PtParameter::cast(parameter);
    // A parameter of the wrong type is noted here rather than returned at once. The grip still
    // gets its glyph, and the parameter still reaches the one close at the end.
    Tarn::ErrorStatus status = Tarn::eOk;
    if (KoDbBlockXYGrip::cast(this)) {
        if (!KoDbBlockXYParameter::cast(parameter) && !KoDbBlockPointParameter::cast(parameter))
            status = Tarn::eWrongObjectType;
        gripData->setViewportDraw(drawGlyph<ReferenceGlyph::kSquare>);
        offerDimensions(gripData, record);
    } else if (KoDbBlockPolarGrip::cast(this) || KoDbBlockRotationGrip::cast(this)) {
        const bool rotation = KoDbBlockRotationGrip::cast(this) != nullptr;
        if (!two ||
            (rotation ? !KoDbBlockRotationParameter::cast(parameter) : !KoDbBlockPolarParameter::cast(parameter))) {
            status = Tarn::eWrongObjectType;
        } else {
            // The parameter gives its base point in block coordinates; the host works with the
            // world point. It is kept in the record because its address is handed over below.
            record->basePoint = record->blockTransform * two->basePoint();
            record->hasBasePoint = true;
            gripData->setAlternateBasePoint(&record->basePoint);
        }
        gripData->setViewportDraw(rotation ? drawGlyph<ReferenceGlyph::kDot> : drawGlyph<ReferenceGlyph::kSquare>);
        // Only the rotation grip gets the plain hot grip function; the polar grip, which shares
        // this branch, is left without one.
        if (rotation)
            gripData->setHotGripFunc(plainHotGrip);
        offerDimensions(gripData, record);
    } else if (KoDbBlockLinearGrip::cast(this)) {
        if (!KoDbBlockLinearParameter::cast(parameter)) {
            status = Tarn::eWrongObjectType;
        } else {
            const KoGeVector3d line = two->endPoint() - two->basePoint();
            // With base (0, 0) and end (10, 0), component 0 points along (10, 0) and component 1
            // along (-10, 0). Any other component gives a zero vector, which setDirection turns
            // into the defaulted x axis.
            setDirection(record, record->component == 0 ? line : record->component == 1 ? -line : KoGeVector3d());
        }
        gripData->setViewportDraw(drawGlyph<ReferenceGlyph::kArrow>);
        offerDimensions(gripData, record);
    } else if (const auto* flip = KoDbBlockFlipGrip::cast(this)) {
        if (!KoDbBlockFlipParameter::cast(parameter)) {
            status = Tarn::eWrongObjectType;
        } else {
            const auto* imp = static_cast<const KoDbImpBlockFlipGrip*>(flip->imp());
            // For a line along (10, 0), state 0 points to (0, 10) and any other state to (0, -10).
            // An instanceFlip of 1 reverses either one.
            setDirection(record,
                         turned(two->endPoint() - two->basePoint(), flip->flipState() != 0, imp->instanceFlip == 1));
        }
        gripData->setViewportDraw(drawGlyph<ReferenceGlyph::kFlip>);
        gripData->setHotGripFunc(flipHotGrip);
    } else if (const auto* alignment = KoDbBlockAlignmentGrip::cast(this)) {
        const auto* aligned = KoDbBlockAlignmentParameter::cast(parameter);
        if (!aligned) {
            status = Tarn::eWrongObjectType;
        } else {
            const auto* imp = static_cast<const KoDbImpBlockAlignmentGrip*>(alignment->imp());
            const KoGeVector3d line = aligned->endPoint() - aligned->basePoint();
            // A perpendicular alignment turns the line a quarter counterclockwise; otherwise the
            // glyph follows the line itself.
            const KoGeVector3d along = aligned->alignPerpendicular() ? turned(line, false, false) : line;
            setDirection(record, imp->instanceAlignment == 1 ? -along : along);
        }
        gripData->setViewportDraw(drawGlyph<ReferenceGlyph::kAlignment>);
        gripData->setHotGripFunc(plainHotGrip);
        gripData->setInputPointFunc(kodb::dynblocks::alignmentGripInputPoint);
        // Clears only this bit and leaves the others. The input point function set above supplies
        // the alignment during the drag instead.
        gripData->setFlags(gripData->flags() & ~kSnapGripFlag);
        record->alignmentGrip = true;
    }
    // The one close for all the branches above, so none of them may return early.
    closeResident(parameter);
    return status;
}

// What the lookup and visibility grips offer in their lists.

Tarn::ErrorStatus KoDbBlockLookupGrip::getValueList(KoArray<KoDbEvalVariant>& values) const
{
    KoDbBlockParameter* parameter = nullptr;
    const Tarn::ErrorStatus opened = getAssociatedParameter(&parameter, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    const auto* lookup = KoDbBlockLookupParameter::cast(parameter);
    // A wrong type becomes a status instead of a return, so that the parameter is closed on this
    // path too.
    const Tarn::ErrorStatus status =
        lookup ? static_cast<const KoDbImpBlockLookupParameter*>(lookup->imp())->getValueList(values)
               : Tarn::eWrongObjectType;
    closeResident(parameter);
    return status;
}

// A parameter that cannot be opened or is not a lookup parameter hides the grip, just as one that
// does not show its properties.
bool KoDbBlockLookupGrip::showGrip() const
{
    KoDbBlockParameter* parameter = nullptr;
    if (getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return false;
    // Read into a local because the parameter must not be used after it is closed.
    const bool shown = KoDbBlockLookupParameter::cast(parameter) && parameter->showProperties();
    closeResident(parameter);
    return shown;
}

Tarn::ErrorStatus KoDbBlockVisibilityGrip::getValueList(KoArray<KoDbEvalVariant>&) const
{
    return Tarn::eOk;
}

// Depends on no parameter, unlike the lookup grip. setGripDataCallbacks treats visibility grips as
// shown without calling this.
bool KoDbBlockVisibilityGrip::showGrip() const
{
    return true;
}

// Filters only annotative entities in a layout viewport. Anything else, a missing entity or draw
// context included, is accepted. The app data must be an AnnotationGripAppData, as the cast is
// unchecked.
bool KoDbEntSelectGrip::SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const
{
    const KoDbAnnotativeObjectPE* annotation = entity ? KoDbAnnotativeObjectPE::of(entity) : nullptr;
    const KoDbDatabase* database = entity ? entity->database() : nullptr;
    if (!annotation || !annotation->annotative(entity) || !database || database->tilemode() || !draw)
        return true;
    if (draw->viewportObjectId().isNull())
        return true;
    const auto* record = static_cast<const AnnotationGripAppData*>(appData);
    // From here on the scale has to be proved to match, so a missing record, scale or viewport
    // rejects the grip.
    if (!record || !record->scale)
        return false;
    KoDbObjectPointer<KoDbViewport> viewport(draw->viewportObjectId(), KoDb::kForRead);
    if (viewport.status() != Tarn::eOk)
        return false;
    const KoDbObjectId shown = viewport->annotationScale();
    // The viewport's scale id is compared as a number with the identifier of the grip's scale. The
    // null test comes first, so a viewport without a scale cannot match an identifier of 0.
    return !shown.isNull() && static_cast<std::int64_t>(shown.asValue()) == record->scale->uniqueIdentifier();
}
