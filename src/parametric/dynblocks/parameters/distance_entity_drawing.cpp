// How the authoring entities of linear and polar parameters draw: their distance as a dimension in the block
// editor's own style, a marker at each end, and the marks of the allowed distances.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/runtime/host/host_services.h>

#include "parametric/dynblocks/parameters/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/value_set_marks.h"

namespace {

// Draws linear and polar parameter entities in two passes. The world pass keeps a dimension with
// the entity, refreshes it from the entity's points, offset and label at each draw, and adds the
// markers. The viewport pass draws the marks of the allowed distances from that same dimension, so
// it relies on what the world pass last set there. A world draw that returns false asks the
// graphics system for the viewport pass, which is why both subWorldDraw methods end by returning
// the opposite of valueSetsShown.
constexpr double kLabelSize = 12.0;
constexpr double kBaseMarkerSize = 6.0;
constexpr double kEndMarkerSize = 3.0;

// Without host preferences the marks count as switched off.
bool valueSetsShown()
{
    const KoDbHostPreferences* preferences = kodbHostPreferences();
    return preferences && preferences->showParameterValueSets != 0;
}

void line(KoGiWorldDraw* draw, const KoGePoint3d& from, const KoGePoint3d& to)
{
    const KoGePoint3d points[2] = {from, to};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

// The lines through the point parallel to x and y, of half size h.
void drawCrossMarker(KoGiWorldDraw* draw, const KoGePoint3d& p, double h)
{
    // Here h is half the length of a line: with p at (4, 2, 0) and h at 3 the lines run from (1,
    // 2, 0) to (7, 2, 0) and from (4, -1, 0) to (4, 5, 0).
    line(draw, {p.x - h, p.y, p.z}, {p.x + h, p.y, p.z});
    line(draw, {p.x, p.y - h, p.z}, {p.x, p.y + h, p.z});
}

// The world drawing that the linear and polar entities share.
bool drawDistance(KoDbBlock2PtParameterEntity* entity, KoGiWorldDraw* draw, DistanceDimension& drawn,
                  const KoString& name, double offset, bool symmetric)
{
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    // The style helper is made at the first draw and kept. The database defaults are applied in
    // the same step, so later draws don't reset the dimension to them.
    if (!drawn.style) {
        drawn.style = std::make_unique<KoAeParamDimStyleUtil>();
        (void)drawn.style->findOrCreateRecord();
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (host && host->workingDatabase() && drawn.dimension)
            drawn.dimension->setDatabaseDefaults(host->workingDatabase());
    }
    KoDbAlignedDimension* dimension = drawn.dimension.get();
    if (dimension && draw) {
        (void)dimension->setLayer(entity->layerId(), true, false);
        const KoGePoint3d base = entity->definitionBasePoint();
        const KoGePoint3d end = entity->definitionEndPoint();
        (void)dimension->setXLine1Point(base);
        (void)dimension->setXLine2Point(end);
        (void)dimension->setDimLinePoint(kodb::dynblocks::dimensionLinePoint(entity, offset));
        (void)drawn.style->configure(dimension);
        (void)dimension->setDimensionText(name.kwszPtr());
        // The style record is unerased just for the dimension's draw and erased again straight
        // after, so the two calls must stay around worldDraw as a pair.
        drawn.style->setErased(false);
        (void)dimension->worldDraw(draw);
        drawn.style->setErased(true);

        // A symmetric parameter has its base marker halfway: a base of (0, 0, 0) and an end of
        // (10, 0, 0) put it at (5, 0, 0). Otherwise it stands on the base point.
        const KoGePoint3d mark = symmetric ? base + (end - base) * 0.5 : base;
        draw->subEntityTraits().setFillType(kKoGiFillNever);
        kodb::dynblocks::drawXMarker(draw, mark, kodb::dynblocks::authoringSize(kBaseMarkerSize));
        drawCrossMarker(draw, end, kodb::dynblocks::authoringSize(kEndMarkerSize));
    }
    // The result is true even when there is no dimension or draw to work with, and both callers
    // discard it.
    return true;
}

void drawDistanceMarks(KoGiViewportDraw* draw, const DistanceDimension& drawn, const KoDbBlockParamValueSet& set,
                       double current, bool symmetric)
{
    if (!valueSetsShown() || !drawn.dimension)
        return;
    const double size = kodb::dynblocks::authoringSize(kLabelSize);
    (void)drawLinearValueSetMarks(draw, drawn.dimension.get(), &set, size, 0.75 * size, current, symmetric);
}

KoDbImpBlockLinearParameterEntity* linearImp(const KoDbBlockLinearParameterEntity* entity)
{
    return static_cast<KoDbImpBlockLinearParameterEntity*>(entity->imp());
}

KoDbImpBlockPolarParameterEntity* polarImp(const KoDbBlockPolarParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPolarParameterEntity*>(entity->imp());
}

} // namespace

DistanceDimension::DistanceDimension() : dimension(std::make_unique<KoDbAlignedDimension>()) {}

// Defined here, where both held classes are complete, as unique_ptr needs in order to delete them.
DistanceDimension::~DistanceDimension() = default;

bool KoDbBlockLinearParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    KoDbImpBlockLinearParameterEntity* imp = linearImp(this);
    const bool symmetric = baseLocation() == KoDbBlock2PtParameter::kBaseLocationMiddle;
    (void)drawDistance(this, draw, imp->drawn, imp->distanceName, imp->offset, symmetric);
    if (!KoDbBlockElementEntity::subWorldDraw(draw))
        return false;
    return !valueSetsShown();
}

void KoDbBlockLinearParameterEntity::subViewportDraw(KoGiViewportDraw* draw)
{
    KoDbImpBlockLinearParameterEntity* imp = linearImp(this);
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
    drawDistanceMarks(draw, imp->drawn, imp->distanceValueSet, definitionDistance(), false);
    KoDbBlockElementEntity::subViewportDraw(draw);
}
