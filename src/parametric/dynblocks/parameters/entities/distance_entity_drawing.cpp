// How the authoring entities of linear, polar and XY parameters draw: their distances as dimensions in the block
// editor's own style, a marker at each end, and the marks of the allowed distances.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/host_preferences.h>

#include "database/entities/exploded_pieces.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <memory>

namespace {

// Draws the authoring entities of distance parameters in two passes, and hit-tests the XY one. The
// world pass places dimensions cached in the entity's implementation object, draws them under a
// style that is unerased just for that moment, and adds the end markers. The viewport pass puts
// the value set marks on those same dimensions. The style is made on the first world pass, and its
// presence tells later draws and the hit test that the cached dimensions have been prepared.
constexpr double kLabelSize = 12.0;
constexpr double kBaseMarkerSize = 6.0;
constexpr double kEndMarkerSize = 3.0;

void line(KoGiWorldDraw* draw, const KoGePoint3d& from, const KoGePoint3d& to)
{
    const KoGePoint3d points[2] = {from, to};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

// The lines through the point parallel to x and y, of half size h.
void drawCrossMarker(KoGiWorldDraw* draw, const KoGePoint3d& p, double h)
{
    // h is half the length of each stroke: with p at x = 10 and h = 3 the first line runs from 7
    // to 13.
    line(draw, {p.x - h, p.y, p.z}, {p.x + h, p.y, p.z});
    line(draw, {p.x, p.y - h, p.z}, {p.x, p.y + h, p.z});
}

// On first drawing the style is made, and the dimensions take the defaults of the working drawing.
void prepareDimensions(DistanceDimension& drawn, KoDbAlignedDimension* other = nullptr)
{
    // The style pointer doubles as the first-draw flag, so later draws keep the defaults taken
    // here even if those of the working drawing have changed since.
    if (drawn.style)
        return;
    drawn.style = std::make_unique<KoAeParamDimStyleUtil>();
    (void)drawn.style->findOrCreateRecord();
    kodb::dynblocks::takeWorkingDefaults(drawn.dimension.get());
    // The second dimension is the vertical one of an XY entity, which draws with the style kept by
    // the horizontal one. Linear and polar entities leave it null.
    kodb::dynblocks::takeWorkingDefaults(other);
}

// Run on each draw, because the layer, points and label of the entity may have changed since the
// cached dimension was last placed. The label is set as the dimension text, so the drawing names
// the distance.
void placeDimension(KoDbAlignedDimension& dimension, const KoDbEntity* entity, const KoGePoint3d& from,
                    const KoGePoint3d& to, const KoGePoint3d& line, const KoString& name)
{
    (void)dimension.setLayer(entity->layerId(), true, false);
    (void)dimension.setXLine1Point(from);
    (void)dimension.setXLine2Point(to);
    (void)dimension.setDimLinePoint(line);
    (void)dimension.setDimensionText(name.kwszPtr());
}

// The world drawing that the linear and polar entities share.
bool drawDistance(KoDbBlock2PtParameterEntity* entity, KoGiWorldDraw* draw, DistanceDimension& drawn,
                  const KoString& name, double offset, bool symmetric)
{
    // The guard lives until the function returns, so it spans the making of the style as well as
    // the drawing.
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    prepareDimensions(drawn);
    KoDbAlignedDimension* dimension = drawn.dimension.get();
    // Without a draw object the style is still prepared and nothing is drawn.
    if (dimension && draw) {
        const KoGePoint3d base = entity->definitionBasePoint();
        const KoGePoint3d end = entity->definitionEndPoint();
        placeDimension(*dimension, entity, base, end, kodb::dynblocks::dimensionLinePoint(entity, offset), name);
        (void)drawn.style->configure(dimension);
        // The style record is live only around worldDraw. An early return put between the two
        // setErased calls would leave it unerased in the drawing.
        drawn.style->setErased(false);
        (void)dimension->worldDraw(draw);
        drawn.style->setErased(true);

        // With a middle base location the X marker moves halfway: a base at (0,0) and an end at
        // (10,0) put it at (5,0).
        const KoGePoint3d mark = symmetric ? base + (end - base) * 0.5 : base;
        // Set after the dimension has been drawn, so that it governs the two markers that follow.
        draw->subEntityTraits().setFillType(kKoGiFillNever);
        kodb::dynblocks::drawXMarker(draw, mark, kodb::dynblocks::authoringSize(kBaseMarkerSize));
        drawCrossMarker(draw, end, kodb::dynblocks::authoringSize(kEndMarkerSize));
    }
    return true;
}

// Depends on the world pass for its placement: the cached dimension still has the points it was
// given there, and the marks are laid out along it.
void drawDistanceMarks(KoGiViewportDraw* draw, const DistanceDimension& drawn, const KoDbBlockParamValueSet& set,
                       double current, bool symmetric)
{
    if (!kodb::dynblocks::valueSetsShown() || !drawn.dimension)
        return;
    // The second size is three quarters of the first, so a label size of 12 goes with 9.
    const double size = kodb::dynblocks::authoringSize(kLabelSize);
    (void)drawLinearValueSetMarks(draw, drawn.dimension.get(), &set, size, 0.75 * size, current, symmetric);
}

KoDbImpBlockLinearParameterEntity* linearImp(const KoDbBlockLinearParameterEntity* entity)
{
    // The cast is unchecked and drops const, which is what lets drawing fill the cached dimension
    // and style of an entity open only for read.
    return static_cast<KoDbImpBlockLinearParameterEntity*>(entity->imp());
}

KoDbImpBlockPolarParameterEntity* polarImp(const KoDbBlockPolarParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPolarParameterEntity*>(entity->imp());
}

} // namespace

namespace kodb::dynblocks {

// Gates both passes: the marks are drawn only when this is true, and the world pass then returns
// false. Without a preferences object the sets count as hidden.
bool valueSetsShown()
{
    const KoDbHostPreferences* preferences = getPrefsVariable();
    return preferences && preferences->showParameterValueSets != 0;
}

} // namespace kodb::dynblocks

using kodb::dynblocks::valueSetsShown;

// The dimension exists from the start, while the style stays null until the first world draw.
DistanceDimension::DistanceDimension() : dimension(std::make_unique<KoDbAlignedDimension>()) {}

// Defined here, where the types behind the owning pointers are complete, as their deletion needs.
DistanceDimension::~DistanceDimension() = default;

bool KoDbBlockLinearParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    KoDbImpBlockLinearParameterEntity* imp = linearImp(this);
    const bool symmetric = baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle;
    (void)drawDistance(this, draw, imp->drawn, imp->distanceName, imp->offset, symmetric);
    if (!KoDbBlockElementEntity::subWorldDraw(draw))
        return false;
    // False asks for the viewport pass, where the value set marks are drawn. With the sets hidden
    // the world drawing is complete and the result is true.
    return !valueSetsShown();
}

void KoDbBlockLinearParameterEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpBlockLinearParameterEntity* imp = linearImp(this);
    // The stored set may lag behind the geometry, so the current distance is measured afresh and
    // passed beside it.
    drawDistanceMarks(draw, imp->drawn, imp->valueSet, definitionDistance(),
                      baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle);
    KoDbBlockElementEntity::subViewportDraw(draw);
}

bool KoDbBlockPolarParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    KoDbImpBlockPolarParameterEntity* imp = polarImp(this);
    (void)drawDistance(this, draw, imp->drawn, imp->distanceName, imp->offset,
                       baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle);
    if (!KoDbBlockElementEntity::subWorldDraw(draw))
        return false;
    return !valueSetsShown();
}

void KoDbBlockPolarParameterEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpBlockPolarParameterEntity* imp = polarImp(this);
    // Only the distance set gets marks; the angle set is not drawn here.
    drawDistanceMarks(draw, imp->drawn, imp->distanceValueSet, definitionDistance(), false);
    KoDbBlockElementEntity::subViewportDraw(draw);
}

bool KoDbBlockXYParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    auto* imp = static_cast<KoDbImpBlockXYParameterEntity*>(this->imp());
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    // One style serves both dimensions, and its absence on the first draw also makes the vertical
    // dimension take the defaults.
    prepareDimensions(imp->horizontal, imp->vertical.dimension.get());
    if (draw && imp->horizontal.dimension && imp->vertical.dimension) {
        const KoGePoint3d base = definitionBasePoint();
        const KoGePoint3d end = definitionEndPoint();
        const kodb::dynblocks::XYDimensionPoints points =
            kodb::dynblocks::xyDimensionPoints(this, imp->xOffset, imp->yOffset);
        KoAeParamDimStyleUtil& style = *imp->horizontal.style;
        // The two dimensions meet at the corner p, which has the x of the end and the y of the
        // base: the horizontal one runs from base to p, the vertical one from p to the end.
        placeDimension(*imp->horizontal.dimension, this, base, points.p, points.horizontalLine, imp->horzName);
        placeDimension(*imp->vertical.dimension, this, points.p, end, points.verticalLine, imp->vertName);
        (void)style.configure(imp->horizontal.dimension.get());
        (void)style.configure(imp->vertical.dimension.get());
        // Both dimensions must be drawn before the shared style is erased again.
        style.setErased(false);
        (void)imp->horizontal.dimension->worldDraw(draw);
        (void)imp->vertical.dimension->worldDraw(draw);
        style.setErased(true);

        draw->subEntityTraits().setFillType(kKoGiFillNever);
        kodb::dynblocks::drawXMarker(draw, base, kodb::dynblocks::authoringSize(kBaseMarkerSize));
        drawCrossMarker(draw, end, kodb::dynblocks::authoringSize(kEndMarkerSize));
    }
    if (!KoDbBlockElementEntity::subWorldDraw(draw))
        return false;
    return !valueSetsShown();
}

void KoDbBlockXYParameterEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    auto* imp = static_cast<KoDbImpBlockXYParameterEntity*>(this->imp());
    // Each axis has its own dimension, set and distance, and neither is laid out symmetrically.
    drawDistanceMarks(draw, imp->horizontal, imp->xValueSet, definitionHorzDistance(), false);
    drawDistanceMarks(draw, imp->vertical, imp->yValueSet, definitionVertDistance(), false);
    KoDbBlockElementEntity::subViewportDraw(draw);
}

namespace {

// A dimension is hit where the point lies within the tolerance of one of the lines and arcs it is drawn with.
bool hitsDimension(const KoDbAlignedDimension& dimension, const KoGePoint3d& point, double tolerance)
{
    KoArray<KoDbEntity*> pieces;
    if (dimension.explode(pieces) != Tarn::eOk) {
        // A failed explode may already have appended pieces, and they belong to this function.
        kodb::deletePieces(pieces);
        return false;
    }
    bool hit = false;
    for (int i = 0; i < pieces.length(); ++i) {
        // Each piece is owned from here on, so the loop runs to the end even after a hit: stopping
        // early would leak the remaining pieces.
        const std::unique_ptr<KoDbEntity> piece(pieces[i]);
        const auto* curve = KoDbCurve::cast(piece.get());
        KoGePoint3d nearest;
        // Pieces that are not curves, such as text, are passed over. The false keeps the nearest
        // point on the curve itself instead of its extension.
        if (!hit && curve && curve->getClosestPointTo(point, nearest, false) == Tarn::eOk)
            hit = nearest.distanceTo(point) <= tolerance;
    }
    return hit;
}

} // namespace

// Gives 1 for the horizontal dimension, 2 for the vertical one and 0 for a miss. The horizontal
// one is tried first, so it wins near the corner where both are within reach.
int kodbHitTest(const KoDbBlockXYParameterEntity* entity, const KoGePoint3d& point)
{
    if (!entity)
        return 0;
    const auto* imp = static_cast<const KoDbImpBlockXYParameterEntity*>(entity->imp());
    // Both dimensions and their style are made when the entity is first drawn.
    if (!imp->horizontal.style)
        return 0;
    // The tolerance scales with the view: a factor of 0.05 gives 0.5 drawing units.
    const double tolerance = 10.0 * kodb::dynblocks::currentViewSizeFactor();
    if (imp->horizontal.dimension && hitsDimension(*imp->horizontal.dimension, point, tolerance))
        return 1;
    if (imp->vertical.dimension && hitsDimension(*imp->vertical.dimension, point, tolerance))
        return 2;
    return 0;
}
