// How the authoring entities of one-point parameters draw: the point parameter as an ordinate dimension to its
// label, the base point as a circle with a cross, visibility and lookup parameters as a dot with their label.

#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/host_preferences.h>
#include <kodb/text/entities/mtext.h>

#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kLabelDistance = 12.0;
constexpr std::int16_t kMarkerColor = 7;

void dot(KoGiWorldDraw* draw, const KoGePoint3d& at)
{
    const KoGePoint3d points[2] = {at, at};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

void line(KoGiWorldDraw* draw, const KoGePoint3d& from, const KoGePoint3d& to)
{
    const KoGePoint3d points[2] = {from, to};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

KoDbImpBlockPointParameterEntity* pointImp(const KoDbBlockPointParameterEntity* entity)
{
    return static_cast<KoDbImpBlockPointParameterEntity*>(entity->imp());
}

// The label of a visibility or lookup entity, written beside its point in the hidden authoring text style, then a
// dot at the point.
template <class Imp>
void drawLabelledPoint(KoDbBlock1PtParameterEntity* entity, KoGiWorldDraw* draw, Imp* imp)
{
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    LabelText& label = imp->label;
    if (!label.style) {
        label.style = std::make_unique<KoAeTextStyleUtil>();
        (void)label.style->findOrCreateRecord();
        kodb::dynblocks::takeWorkingDefaults(label.text.get());
    }
    const KoGePoint3d point = entity->definitionPoint();
    if (label.text) {
        (void)label.style->configure(label.text.get());
        (void)label.text->setContents(imp->name.kwszPtr());
        (void)label.text->setLocation(point + KoGeVector3d(kodb::dynblocks::authoringSize(kLabelDistance), 0, 0));
        label.style->setErased(false);
        (void)label.text->worldDraw(draw);
        label.style->setErased(true);
    }
    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const std::int32_t savedWeight = traits.lineWeight();
    traits.setColor(kMarkerColor);
    traits.setLineWeight(0);
    dot(draw, point);
    traits.setLineWeight(savedWeight);
}

} // namespace

OrdinateLabel::OrdinateLabel() : dimension(std::make_unique<KoDbOrdinateDimension>()) {}

OrdinateLabel::~OrdinateLabel() = default;

LabelText::LabelText() : text(std::make_unique<KoDbMText>()) {}

LabelText::~LabelText() = default;

namespace kodb::dynblocks {

void chooseOrdinateAxis(KoDbImpBlockPointParameterEntity* imp)
{
    KoDbOrdinateDimension* dimension = imp->drawn.dimension.get();
    if (!dimension)
        return;
    const KoGePoint3d& point = imp->definitionPoint;
    const KoGePoint3d& label = imp->definitionLabelPoint;
    // A label above or below the point reads its x; one beside it its y.
    if (std::fabs(point.y - label.y) > std::fabs(point.x - label.x))
        (void)dimension->useXAxis();
    else
        (void)dimension->useYAxis();
}

} // namespace kodb::dynblocks

bool KoDbBlockPointParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    OrdinateLabel& drawn = pointImp(this)->drawn;
    if (!drawn.style) {
        drawn.style = std::make_unique<KoAePointParamDimStyleUtil>();
        (void)drawn.style->findOrCreateRecord();
        kodb::dynblocks::takeWorkingDefaults(drawn.dimension.get());
    }
    const KoGePoint3d point = definitionPoint();
    if (KoDbOrdinateDimension* dimension = drawn.dimension.get()) {
        (void)dimension->setOrigin(point);
        (void)dimension->setDefiningPoint(point);
        (void)dimension->setLeaderEndPoint(pointImp(this)->definitionLabelPoint);
        (void)drawn.style->configure(dimension);
        (void)dimension->setDimensionText(pointImp(this)->positionName.kwszPtr());
        (void)dimension->setLayer(layerId(), true, false);
        drawn.style->setErased(false);
        (void)dimension->worldDraw(draw);
        drawn.style->setErased(true);
    }
    dot(draw, point);
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

bool KoDbBlockBasepointParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    // The circle is as large as an authoring grip: eight units of the view, in the host's eighths of a grip.
    constexpr std::int16_t kNominalGripSize = 8;
    const KoDbHostPreferences* preferences = getPrefsVariable();
    const double gripEighths = preferences ? preferences->authoringGripSize : kNominalGripSize;
    const double r = kodb::dynblocks::currentViewSizeFactor() * gripEighths;
    const double d = 2.0 * r;

    KoGiSubEntityTraits& traits = draw->subEntityTraits();
    const std::int32_t savedWeight = traits.lineWeight();
    traits.setLineWeight(0);
    traits.setColor(kMarkerColor);
    traits.setFillType(kKoGiFillNever);
    const KoGePoint3d p = definitionPoint();
    (void)draw->geometry().circle(p, r, KoGeVector3d::kZAxis);
    line(draw, {p.x - d, p.y, p.z}, {p.x + d, p.y, p.z});
    line(draw, {p.x, p.y - d, p.z}, {p.x, p.y + d, p.z});
    traits.setLineWeight(savedWeight);
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

bool KoDbBlockVisibilityParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    drawLabelledPoint(this, draw, static_cast<KoDbImpBlockVisibilityParameterEntity*>(imp()));
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

bool KoDbBlockLookupParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    drawLabelledPoint(this, draw, static_cast<KoDbImpBlockLookupParameterEntity*>(imp()));
    return KoDbBlockElementEntity::subWorldDraw(draw);
}
