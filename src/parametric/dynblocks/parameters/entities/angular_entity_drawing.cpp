// How the authoring entities of rotation, flip and alignment parameters draw: the rotation as an angular
// dimension over its circle, the flip and alignment lines symmetric about their base point.

#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>
#include <kodb/graphics/interface/draw.h>
#include <kodb/graphics/interface/geometry.h>
#include <kodb/graphics/interface/traits.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/host/process_settings.h>
#include <kodb/text/entities/mtext.h>

#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"

#include <memory>

namespace {

// Draws the rotation, flip and alignment authoring entities, then returns the result of the base
// element's own draw. A draw call without a draw object returns false before anything is touched.
// The helper styles and linetypes live in each entity's imp, are created on the first draw and are
// reused by later ones. Their records stay erased between uses and are un-erased just around the
// drawing that needs them, so each un-erase must be paired with an erase. Linetype changes are
// held in a scoped object, which puts the traits back before the next part is drawn.
constexpr double kBaseMarkerSize = 6.0;

// The traits that the authoring linetype changes, put back when it is done.
class LineTypeScope
{
public:
    // The old linetype and scale are read in the initializer list, before configure() changes
    // them. The utility pointer must not be null, since it is used without a check.
    LineTypeScope(KoGiWorldDraw* draw, KoAeLineTypeUtil* lineType)
        : mTraits(draw->subEntityTraits()), mLineType(mTraits.lineTypeId()), mScale(mTraits.lineTypeScale()),
          mUtility(lineType)
    {
        mUtility->setErased(false);
        (void)mUtility->configure(draw);
    }
    ~LineTypeScope()
    {
        // The record is erased again first, then the traits return to the values saved at
        // construction, also when the caller leaves by an early return.
        mUtility->setErased(true);
        mTraits.setLineType(mLineType);
        mTraits.setLineTypeScale(mScale);
    }
    // A copy would erase the record and restore the traits a second time, possibly in the middle
    // of other drawing.
    LineTypeScope(const LineTypeScope&) = delete;
    LineTypeScope& operator=(const LineTypeScope&) = delete;

private:
    // Must stay declared before the two saved values: members are initialized in declaration
    // order, and both are read through this reference.
    KoGiSubEntityTraits& mTraits;
    KoDbObjectId mLineType;
    double mScale;
    KoAeLineTypeUtil* mUtility;
};

KoAeLineTypeUtil* lineTypeOf(std::unique_ptr<KoAeLineTypeUtil>& held)
{
    // The helper is made and its record looked up once per entity; later draws get the same
    // object, which the entity keeps owning.
    if (!held) {
        held = std::make_unique<KoAeLineTypeUtil>();
        (void)held->findOrCreateRecord();
    }
    return held.get();
}

// The line through the base point from the end point's mirror image to the end point, unless it has no length.
void drawMirroredLine(KoGiWorldDraw* draw, const KoGePoint3d& mirror, const KoGePoint3d& end,
                      KoAeLineTypeUtil* lineType)
{
    const LineTypeScope dotted(draw, lineType);
    // With the end point on the base point the mirror image falls there too, and a line without
    // length is not drawn.
    if (mirror.isEqualTo(end))
        return;
    const KoGePoint3d points[2] = {mirror, end};
    (void)draw->geometry().polyline(2, points, nullptr, -1);
}

// Where the dimension arc passes: halfway round from the base-angle line to the end, in the set's direction, and
// the offset beyond the circle.
KoGePoint3d rotationArcPoint(const KoGePoint3d& base, const KoGePoint3d& baseAnglePoint, const KoGePoint3d& end,
                             double offset, bool clockwise)
{
    const KoGeVector3d toBaseAngle = baseAnglePoint - base;
    const KoGeVector3d toEnd = end - base;
    // Without two distinct directions there is no halfway angle, so the base-angle point itself is
    // returned, without the offset.
    if (end.isEqualTo(baseAnglePoint) || toBaseAngle.isZeroLength() || toEnd.isZeroLength())
        return baseAnglePoint;
    const KoGeVector3d normal = clockwise ? -KoGeVector3d::kZAxis : KoGeVector3d::kZAxis;
    KoGePoint3d arc = baseAnglePoint;
    // Base (0,0), base-angle point (10,0), end (0,10) and offset 2: counterclockwise the sweep is
    // 90 degrees, so the arc point lies at 45 degrees, 12 from the base. Clockwise the sweep is
    // 270 degrees, and the point lies at 225 degrees instead.
    arc.rotateBy(0.5 * toBaseAngle.angleTo(toEnd, normal), normal, base);
    const KoGeVector3d outward = arc - base;
    return arc + outward.normal() * offset;
}

KoDbImpBlockRotationParameterEntity* rotationImp(const KoDbBlockRotationParameterEntity* entity)
{
    return static_cast<KoDbImpBlockRotationParameterEntity*>(entity->imp());
}

} // namespace

// The dimension exists from construction on, while its style and linetype helper wait for the
// first draw.
AngularLabel::AngularLabel() : dimension(std::make_unique<KoDb3PointAngularDimension>()) {}

AngularLabel::~AngularLabel() = default;

AuthoringLine::AuthoringLine() = default;

AuthoringLine::~AuthoringLine() = default;

bool KoDbBlockRotationParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    KoDbImpBlockRotationParameterEntity* imp = rotationImp(this);
    AngularLabel& drawn = imp->drawn;
    // A missing style marks the first draw, so the working defaults are taken once and not again
    // on each redraw.
    if (!drawn.style) {
        drawn.style = std::make_unique<KoAeRotationParamDimStyleUtil>();
        (void)drawn.style->findOrCreateRecord();
        kodb::dynblocks::takeWorkingDefaults(drawn.dimension.get());
    }
    KoAeLineTypeUtil* lineType = lineTypeOf(drawn.lineType);

    const KoGePoint3d base = definitionBasePoint();
    const KoGePoint3d end = definitionEndPoint();
    const KoGePoint3d baseAnglePoint = imp->definitionBaseAnglePoint;
    if (KoDb3PointAngularDimension* dimension = drawn.dimension.get()) {
        // The arc point is set last: moving a leg carries the arc with it.
        (void)dimension->setCenterPoint(base);
        (void)dimension->setXLine1Point(baseAnglePoint);
        (void)dimension->setXLine2Point(end);
        (void)dimension->setArcPoint(rotationArcPoint(base, baseAnglePoint, end, imp->offset, imp->valueSet.angDir()));
        (void)drawn.style->configure(dimension);
        (void)dimension->setDimensionText(imp->angleName.kwszPtr());
        (void)dimension->setLayer(layerId(), true, false);
        // The style record has to be un-erased while the dimension draws with it, and is erased
        // again right after.
        drawn.style->setErased(false);
        (void)dimension->worldDraw(draw);
        drawn.style->setErased(true);
    }
    {
        // The block limits the parameter colour and the authoring linetype to the circle, which
        // runs through the base-angle point.
        const KoAeSetColorHelper colored(draw, kodbGetAuthoringEntityColor(kAeParameterColor));
        const LineTypeScope dotted(draw, lineType);
        (void)draw->geometry().circle(base, radiusOffset(), KoGeVector3d::kZAxis);
    }
    kodb::dynblocks::drawXMarker(draw, base, kodb::dynblocks::authoringSize(kBaseMarkerSize));
    // The value set marks are measured from the base-angle point and depend on a setting, unlike
    // the dimension, circle and marker.
    if (kodb::dynblocks::valueSetsShown())
        (void)drawAngularValueSetMarks(draw, &imp->valueSet, base, baseAnglePoint, definitionDefaultAngle());
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

bool KoDbBlockFlipParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    auto* imp = static_cast<KoDbImpBlockFlipParameterEntity*>(this->imp());
    KoAeLineTypeUtil* lineType = lineTypeOf(imp->line.lineType);
    LabelText& label = imp->label;
    if (!label.style) {
        label.style = std::make_unique<KoAeTextStyleUtil>();
        (void)label.style->findOrCreateRecord();
        kodb::dynblocks::takeWorkingDefaults(label.text.get());
    }
    {
        const KoAeSetColorHelper colored(draw, kodbGetAuthoringEntityColor(kAeParameterColor));
        // The mirror point is derived from base and end, so the line needs no stored third point.
        drawMirroredLine(draw, mirrorPoint(), definitionEndPoint(), lineType);
    }
    // Contents and location are copied from the imp on each draw, so a changed label or label
    // point shows without rebuilding the text object.
    if (label.text) {
        (void)label.style->configure(label.text.get());
        (void)label.text->setContents(imp->flipLabel.kwszPtr());
        (void)label.text->setLocation(imp->definitionLabelPoint);
        label.style->setErased(false);
        (void)label.text->worldDraw(draw);
        label.style->setErased(true);
    }
    return KoDbBlockElementEntity::subWorldDraw(draw);
}

bool KoDbBlockAlignmentParameterEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    assertReadEnabled();
    if (!draw)
        return false;
    SaveAndRestoreXtCheck keepCheck;
    kodbTriggerTarnOctTreeReclassification();
    auto* imp = static_cast<KoDbImpBlockAlignmentParameterEntity*>(this->imp());
    KoAeLineTypeUtil* lineType = lineTypeOf(imp->line.lineType);
    {
        const KoAeSetColorHelper colored(draw, kodbGetAuthoringEntityColor(kAeParameterColor));
        kodb::dynblocks::drawXMarker(draw, definitionBasePoint(), kodb::dynblocks::authoringSize(kBaseMarkerSize));
        // The points are passed in the opposite order to the flip entity, so this line starts at
        // the end point and runs to the mirror point.
        drawMirroredLine(draw, definitionEndPoint(), mirrorPoint(), lineType);
    }
    return KoDbBlockElementEntity::subWorldDraw(draw);
}
