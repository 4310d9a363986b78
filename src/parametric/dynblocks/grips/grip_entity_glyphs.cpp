// The glyphs that grip entities draw: a small filled shape at the display location whose outline tells the kind.

#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/process_settings.h>

#include "parametric/dynblocks/grips/grip_entity_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

namespace {

// Draws a grip entity in two passes over one shape: a filled pass in the authoring grip color,
// then an unfilled pass in the outline color. Casts on the entity choose the glyph kind and its
// direction, and the current viewport with the host's grip size turns nominal pixels into drawing
// units. The outline is then built as points about the display location. The circle carries no
// points and is drawn from its center and radius instead. The host preferences pointer is shared
// by all draws, and the line weight is put back before the base class draws.
constexpr std::uint16_t kOutlineColor = 7;
// The host grip size that means scale 1, and the size assumed when no preferences are available.
constexpr double kNominalGripSize = 8.0;

// Thread rule: read once by the drawing thread, which every grip entity draws on.
const KoDbHostPreferences* gGripPreferences = nullptr;

// Keeps the pointer, not the size, so a changed authoringGripSize counts at the next draw. A null
// pointer is not remembered as an answer: the next call asks again.
double hostGripSize()
{
    if (!gGripPreferences)
        gGripPreferences = getPrefsVariable();
    return gGripPreferences ? static_cast<double>(gGripPreferences->authoringGripSize) : kNominalGripSize;
}

} // namespace

namespace kodb::dynblocks {

// With a view 100 units high on 1000 pixels, one pixel is 0.1 units; 8 pixels at a host grip size
// of 16 then give 8 * 0.1 * 16 / 8 = 1.6 units.
double gripGlyphSize(double pixels)
{
    const KoViewport* view = kodbGetCurrentViewport();
    // Without a viewport, or with a zero height on either side, one unit counts as one pixel,
    // which avoids a division by zero and a glyph of no size.
    const double unitsPerPixel =
        view && view->pixelHeight > 0 && view->viewHeight > 0.0 ? view->viewHeight / view->pixelHeight : 1.0;
    return pixels * unitsPerPixel * hostGripSize() / kNominalGripSize;
}

// Each outline is closed by repeating its first point at the end. Square and triangle lie flat at
// the location's z and ignore the orientation; the other outlines follow it.
std::vector<KoGePoint3d> gripGlyphOutline(GripGlyph glyph, const KoGePoint3d& l, const KoGeVector3d& orientation,
                                          double s8)
{
    switch (glyph) {
    case GripGlyph::kSquare:
        return {{l.x - s8, l.y + s8, l.z},
                {l.x + s8, l.y + s8, l.z},
                {l.x + s8, l.y - s8, l.z},
                {l.x - s8, l.y - s8, l.z},
                {l.x - s8, l.y + s8, l.z}};
    case GripGlyph::kTriangle: {
        // For s8 = 8, w is 10 and h about 5.77: the top edge is 20 long and the lower corner lies
        // 11.55 below the location. That is an equilateral triangle centered on the location, as
        // 0.288675 is the square root of 3 divided by 6.
        const double s16 = 2.0 * s8;
        const double w = 1.25 * 0.5 * s16;
        const double h = 1.25 * 0.288675 * s16;
        return {{l.x - w, l.y + h, l.z}, {l.x + w, l.y + h, l.z}, {l.x, l.y - 2.0 * h, l.z}, {l.x - w, l.y + h, l.z}};
    }
    case GripGlyph::kArrow: {
        // A zero orientation stays zero: the arrow collapses onto the location.
        const KoGeVector3d d = orientation.isZeroLength() ? orientation : orientation.normal();
        // The direction turned a quarter in the XY plane. For d along x and s8 = 8 the tip is 16
        // ahead and the back corners are 8 behind, 8 to either side. A direction along z makes p
        // zero, and the arrow shrinks to a line.
        const KoGeVector3d p = KoGeVector3d::kZAxis.crossProduct(d);
        const KoGePoint3d tip = l + d * (2.0 * s8);
        const KoGePoint3d back = l - d * s8;
        return {tip, back - p * s8, back + p * s8, tip};
    }
    case GripGlyph::kAlignment:
    case GripGlyph::kFlip: {
        // Unlike the arrow, these shapes take the x axis for a zero orientation, so they keep
        // their size.
        const KoGeVector3d o = orientation.isZeroLength() ? KoGeVector3d::kXAxis : orientation;
        const KoGeVector3d n = o.perpVector().normal();
        const KoGeVector3d m = -n;
        // m and q are unit vectors at right angles: m measures the distance from the location, q
        // the offset to either side.
        const KoGeVector3d q = m.perpVector().normal();
        if (glyph == GripGlyph::kAlignment) {
            // For s8 = 8, f lies 20 out along m, and the far corners lie at 32, 8 to either side.
            // The outline passes through f, so it forms two right triangles that touch there.
            const KoGePoint3d f = l + m * (2.5 * s8);
            const KoGePoint3d first = f - q * s8;
            return {first, f - q * s8 + m * (1.5 * s8), f, f + q * s8 + m * (1.5 * s8), f + q * s8, first};
        }
        // For s8 = 8 the point of the shape is the location itself, and its wide end lies 36 out,
        // 12 to either side. The inner corners lie 24 out, 4 to either side.
        const KoGePoint3d f = l + m * (3.0 * s8);
        const KoGePoint3d first = f - q * (0.5 * s8);
        return {first,
                f - q * (0.5 * s8) + m * (1.5 * s8),
                f - q * (1.5 * s8) + m * (1.5 * s8),
                l,
                f + q * (1.5 * s8) + m * (1.5 * s8),
                f + q * (0.5 * s8) + m * (1.5 * s8),
                f + q * (0.5 * s8),
                first};
    }
    // Leaves the outline empty; drawShape needs only the location and s8 for a circle.
    case GripGlyph::kCircle: break;
    }
    return {};
}

} // namespace kodb::dynblocks

namespace {

using kodb::dynblocks::GripGlyph;

// Kinds that no test matches, such as XY and polar grips, get the square. A new kind with a
// direction needs a test here and one in orientationOf.
GripGlyph glyphOf(const KoDbBlockGripEntity* entity)
{
    if (KoDbBlockRotationGripEntity::cast(entity))
        return GripGlyph::kCircle;
    if (KoDbBlockVisibilityGripEntity::cast(entity) || KoDbBlockLookupGripEntity::cast(entity))
        return GripGlyph::kTriangle;
    if (KoDbBlockLinearGripEntity::cast(entity))
        return GripGlyph::kArrow;
    if (KoDbBlockAlignmentGripEntity::cast(entity))
        return GripGlyph::kAlignment;
    if (KoDbBlockFlipGripEntity::cast(entity))
        return GripGlyph::kFlip;
    return GripGlyph::kSquare;
}

// The x axis returned for the remaining kinds is only a filler: their square, circle and triangle
// do not read it.
KoGeVector3d orientationOf(const KoDbBlockGripEntity* entity)
{
    if (const auto* linear = KoDbBlockLinearGripEntity::cast(entity))
        return linear->orientation();
    if (const auto* flip = KoDbBlockFlipGripEntity::cast(entity))
        return flip->orientation();
    if (const auto* alignment = KoDbBlockAlignmentGripEntity::cast(entity))
        return alignment->orientation();
    return KoGeVector3d::kXAxis;
}

void drawShape(KoGiWorldDraw* draw, GripGlyph glyph, const std::vector<KoGePoint3d>& outline,
               const KoGePoint3d& location, double s8)
{
    if (glyph == GripGlyph::kCircle)
        (void)draw->geometry().circle(location, s8, KoGeVector3d::kZAxis);
    else
        (void)draw->geometry().polygon(static_cast<std::uint32_t>(outline.size()), outline.data());
}

} // namespace

bool KoDbBlockGripEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const GripGlyph glyph = glyphOf(this);
    // The visibility grip is drawn with the line weight already in force; the other kinds are
    // drawn with weight 0.
    const bool keepsLineWeight = !KoDbBlockVisibilityGripEntity::cast(this);
    traits.setColor(kodbGetAuthoringEntityColor(kAeGripColor).colorIndex());
    traits.setFillType(kKoGiFillAlways);
    // Read before the weight is set to 0, or the restore below would put back 0.
    const std::int32_t savedWeight = traits.lineWeight();
    if (keepsLineWeight)
        traits.setLineWeight(0);

    const KoGePoint3d location = displayLocation();
    // s8 is a half width: at the nominal grip size the square is 16 pixels wide.
    const double s8 = kodb::dynblocks::gripGlyphSize(8.0);
    const std::vector<KoGePoint3d> outline =
        kodb::dynblocks::gripGlyphOutline(glyph, location, orientationOf(this), s8);
    drawShape(draw, glyph, outline, location, s8);
    // The outline comes second so that the fill does not cover it. Color and fill type keep these
    // values when the base class draws.
    traits.setColor(kOutlineColor);
    traits.setFillType(kKoGiFillNever);
    drawShape(draw, glyph, outline, location, s8);
    if (keepsLineWeight)
        traits.setLineWeight(savedWeight);
    return KoDbBlockElementEntity::subWorldDraw(draw);
}
