// The authoring entities of the parameter kinds.

#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/value_sets/value_set_marks.h"
#include "parametric/dynblocks/whole_lists.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/parametric/dynblocks/authoring_styles.h>

#include <initializer_list>
#include <memory>

namespace {

// How far, in authoring units, the dimensions of an XY entity stand from its rectangle at first.
constexpr double kDimensionClearance = 30.0;

} // namespace

// The second argument of each registration repeats the C++ base class and must stay in step with
// it. Point, base point, visibility and lookup entities stand under the one-point class, the other
// six under the two-point class. The version, proxy flags and application name are the same for
// all ten; only the class, its parent and the ztxName differ.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLinearParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"LINEARPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"POLARPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockXYParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"XYPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPointParameterEntity, KoDbBlock1PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"POINTPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockBasepointParameterEntity, KoDbBlock1PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"BASEPOINTPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotationParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ROTATIONPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"FLIPPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockAlignmentParameterEntity, KoDbBlock2PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ALIGNMENTPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockVisibilityParameterEntity, KoDbBlock1PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"VISIBILITYPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupParameterEntity, KoDbBlock1PtParameterEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"LOOKUPPARAMETERENTITY",
                                           .appName = u"Plexibase Classes")

void kodb::dynblocks::placeOnePointEntity(KoDbBlock1PtParameterEntity* entity, const KoString& name,
                                          const KoGePoint3d& point)
{
    // The cast is unchecked. It holds because each one-point constructor below hands its base
    // class a state object derived from KoDbImpBlock1PtParameterEntity; a new kind must do the
    // same.
    auto* imp = static_cast<KoDbImpBlock1PtParameterEntity*>(entity->imp());
    // Reached through the one-point type, this is the inherited element name. The visibility and
    // lookup states declare a member called name of their own that hides it, so a cast to one of
    // those types here would write the wrong string.
    imp->name = name;
    imp->definitionPoint = point;
}

void kodb::dynblocks::placeTwoPointEntity(KoDbBlock2PtParameterEntity* entity, const KoString& name,
                                          const KoGePoint3d& base, const KoGePoint3d& end)
{
    // As with one-point entities, the cast relies on the constructors of the two-point kinds
    // having passed a state derived from this type.
    auto* imp = static_cast<KoDbImpBlock2PtParameterEntity*>(entity->imp());
    imp->name = name;
    // Both points are written together and replace the extreme values that a new state starts
    // with. Equal points are accepted, so base (0,0,0) and end (0,0,0) give an entity of zero
    // length.
    imp->definitionBasePoint = base;
    imp->definitionEndPoint = end;
}

// Makes the state first, then gives the distance its default label from the message catalogue
// through the public setter, whose status is dropped. The element name and the points are not
// touched here.
KoDbBlockLinearParameterEntity::KoDbBlockLinearParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockLinearParameterEntity(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
}

// Delegates to the default constructor, so the state and the default label are in place before the
// name and points are written. The other constructors that take a name follow the same order;
// placing first would use a state that does not exist yet.
KoDbBlockLinearParameterEntity::KoDbBlockLinearParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                               const KoGePoint3d& endPoint)
    : KoDbBlockLinearParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
}

KoDbBlockLinearParameterEntity::~KoDbBlockLinearParameterEntity() = default;

// The distance starts with the same label message as that of a linear entity. The angle value set
// has already been marked angular by the constructor of the state, before the labels are set.
KoDbBlockPolarParameterEntity::KoDbBlockPolarParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockPolarParameterEntity(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

KoDbBlockPolarParameterEntity::KoDbBlockPolarParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                             const KoGePoint3d& endPoint)
    : KoDbBlockPolarParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
}

KoDbBlockPolarParameterEntity::~KoDbBlockPolarParameterEntity() = default;

KoDbBlockXYParameterEntity::KoDbBlockXYParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockXYParameterEntity(this))
{
    (void)setHorzName(kodb::messageText(kodb::msg::horizontalLabel));
    (void)setVertName(kodb::messageText(kodb::msg::verticalLabel));
    // Both dimensions stand clear of the rectangle at first.
    KoDbImpBlockXYParameterEntity* xy = static_cast<KoDbImpBlockXYParameterEntity*>(imp());
    // The size is worked out once and stored, so both offsets start equal and keep that value
    // until something sets them. Linear and polar entities start with an offset of 0.0 instead,
    // which puts their dimension line on the line between the points.
    xy->xOffset = xy->yOffset = kodb::dynblocks::authoringSize(kDimensionClearance);
}

KoDbBlockXYParameterEntity::KoDbBlockXYParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                       const KoGePoint3d& endPoint)
    : KoDbBlockXYParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
}

KoDbBlockXYParameterEntity::~KoDbBlockXYParameterEntity() = default;

KoDbBlockPointParameterEntity::KoDbBlockPointParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockPointParameterEntity(this))
{
    (void)setPositionName(kodb::messageText(kodb::msg::positionLabel));
    // Needs the ordinate dimension, which is made together with the state, so it can be called as
    // soon as the base constructor has returned.
    kodb::dynblocks::chooseOrdinateAxis(static_cast<KoDbImpBlockPointParameterEntity*>(imp()));
}

KoDbBlockPointParameterEntity::KoDbBlockPointParameterEntity(const KoString& name, const KoGePoint3d& point,
                                                             const KoGePoint3d& labelPoint)
    : KoDbBlockPointParameterEntity()
{
    kodb::dynblocks::placeOnePointEntity(this, name, point);
    // Only the point kind has this label point, so placeOnePointEntity() cannot set it and it is
    // written here on the derived state.
    static_cast<KoDbImpBlockPointParameterEntity*>(imp())->definitionLabelPoint = labelPoint;
}

KoDbBlockPointParameterEntity::~KoDbBlockPointParameterEntity() = default;

// Sets no label, as a base point publishes no value of its own. There is no constructor with a
// name or point beside it, so whoever makes one places it afterwards.
KoDbBlockBasepointParameterEntity::KoDbBlockBasepointParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockBasepointParameterEntity(this))
{}

KoDbBlockBasepointParameterEntity::~KoDbBlockBasepointParameterEntity() = default;

// Only the label is set here; the constructor of the state has already marked the value set as
// angular.
KoDbBlockRotationParameterEntity::KoDbBlockRotationParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockRotationParameterEntity(this))
{
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

KoDbBlockRotationParameterEntity::KoDbBlockRotationParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                                   const KoGePoint3d& endPoint,
                                                                   const KoGePoint3d& baseAnglePoint)
    : KoDbBlockRotationParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
    // The third point belongs to rotation entities alone, so it is stored separately once the base
    // and end points are placed.
    static_cast<KoDbImpBlockRotationParameterEntity*>(imp())->definitionBaseAnglePoint = baseAnglePoint;
}

KoDbBlockRotationParameterEntity::~KoDbBlockRotationParameterEntity() = default;

// Three texts start from the catalogue: the label of the flip itself and the names of its two
// states, not flipped and flipped.
KoDbBlockFlipParameterEntity::KoDbBlockFlipParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockFlipParameterEntity(this))
{
    (void)setFlipLabel(kodb::messageText(kodb::msg::flipLabel));
    (void)setBaseStateLabel(kodb::messageText(kodb::msg::notFlippedLabel));
    (void)setFlippedStateLabel(kodb::messageText(kodb::msg::flippedLabel));
}

// Takes no label point. The one in the state keeps its initial value until it is set, and
// getLabelPoints() answers it either way.
KoDbBlockFlipParameterEntity::KoDbBlockFlipParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                           const KoGePoint3d& endPoint)
    : KoDbBlockFlipParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
}

KoDbBlockFlipParameterEntity::~KoDbBlockFlipParameterEntity() = default;

// An alignment entity has no label to set. Its state starts with alignPerpendicular true, so a new
// entity aligns perpendicular until told otherwise.
KoDbBlockAlignmentParameterEntity::KoDbBlockAlignmentParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockAlignmentParameterEntity(this))
{}

KoDbBlockAlignmentParameterEntity::KoDbBlockAlignmentParameterEntity(const KoString& name, const KoGePoint3d& basePoint,
                                                                     const KoGePoint3d& endPoint)
    : KoDbBlockAlignmentParameterEntity()
{
    kodb::dynblocks::placeTwoPointEntity(this, name, basePoint, endPoint);
}

KoDbBlockAlignmentParameterEntity::~KoDbBlockAlignmentParameterEntity() = default;

// The label set here is separate from the element name, which the constructor below passes to
// placeOnePointEntity().
KoDbBlockVisibilityParameterEntity::KoDbBlockVisibilityParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockVisibilityParameterEntity(this))
{
    (void)setVisibilityName(kodb::messageText(kodb::msg::visibilityLabel));
}

KoDbBlockVisibilityParameterEntity::KoDbBlockVisibilityParameterEntity(const KoString& name, const KoGePoint3d& point)
    : KoDbBlockVisibilityParameterEntity()
{
    kodb::dynblocks::placeOnePointEntity(this, name, point);
}

KoDbBlockVisibilityParameterEntity::~KoDbBlockVisibilityParameterEntity() = default;

KoDbBlockLookupParameterEntity::KoDbBlockLookupParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockLookupParameterEntity(this))
{
    (void)setLookupName(kodb::messageText(kodb::msg::lookupLabel));
}

KoDbBlockLookupParameterEntity::KoDbBlockLookupParameterEntity(const KoString& name, const KoGePoint3d& point)
    : KoDbBlockLookupParameterEntity()
{
    kodb::dynblocks::placeOnePointEntity(this, name, point);
}

KoDbBlockLookupParameterEntity::~KoDbBlockLookupParameterEntity() = default;

namespace {

// The text style of a dimension style utility's labels, once the first drawing has made it.
template <class StyleUtil>
Tarn::ErrorStatus textStyleOf(const std::unique_ptr<StyleUtil>& style, KoDbObjectIdArray& ids)
{
    // Two things can be missing: the dimension style utility, which is null until the first
    // drawing, and the text style utility inside it. In both cases ids keeps what it held.
    if (!style || !style->textStyleUtil())
        return Tarn::eNotApplicable;
    return kodb::dynblocks::replaceWithOne(ids, style->textStyleUtil()->recordId());
}

// The counterpart for entities that write their label as plain text. Their utility is itself the
// text style, so there is one pointer to test and no inner utility to ask for.
Tarn::ErrorStatus labelStyleOf(const LabelText& label, KoDbObjectIdArray& ids)
{
    if (!label.style)
        return Tarn::eNotApplicable;
    return kodb::dynblocks::replaceWithOne(ids, label.style->recordId());
}

// Works all or nothing in two passes: every dimension is tested before the list is changed. With a
// horizontal dimension present and a vertical one null, the answer is eNotApplicable and the
// caller's points stay as they were.
template <class Dimension>
Tarn::ErrorStatus textPositionsOf(std::initializer_list<const Dimension*> dimensions, KoGePoint3dArray& points)
{
    for (const Dimension* dimension : dimensions)
        if (!dimension)
            return Tarn::eNotApplicable;
    // The positions replace what the list held only once there is room for them all.
    if (!kodb::dynblocks::roomFor(points, static_cast<int>(dimensions.size())))
        return Tarn::eOutOfMemory;
    // Drops the old positions so that the appends start at index 0: a list of five points passed
    // for an XY entity comes back with two.
    points.setLogicalLength(0);
    for (const Dimension* dimension : dimensions)
        points.append(dimension->textPosition());
    return Tarn::eOk;
}

// For label positions known without a dimension. The status of the replacement is passed on to the
// caller.
Tarn::ErrorStatus onePoint(const KoGePoint3d& point, KoGePoint3dArray& points)
{
    return kodb::dynblocks::replaceWithOne(points, point);
}

// Common entry of the queries below: asserts that the entity is open for read, then gives its
// state as the named type. Entity is deduced from the argument while Imp must be written out, and
// the cast is unchecked, so Imp has to be the type that the entity's constructor made.
template <class Imp, class Entity>
const Imp* queried(const Entity* entity)
{
    entity->assertReadEnabled();
    return static_cast<const Imp*>(entity->imp());
}

} // namespace

// The answer for one-point kinds that do not give their own, as the point entity does. The label
// lies to the right of the definition point along x: if authoringSize(12.0) gives 12, a point at
// (5,3,0) answers (17,3,0). It needs no earlier drawing.
Tarn::ErrorStatus KoDbBlock1PtParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    return onePoint(definitionPoint() + KoGeVector3d(kodb::dynblocks::authoringSize(12.0), 0.0, 0.0), points);
}

// Reads the position from the dimension and does not compute it from the definition points. While
// no dimension has been made, the answer is eNotApplicable and the list is unchanged.
Tarn::ErrorStatus KoDbBlockLinearParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    return textPositionsOf({queried<KoDbImpBlockLinearParameterEntity>(this)->drawn.dimension.get()}, points);
}

Tarn::ErrorStatus KoDbBlockLinearParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return textStyleOf(queried<KoDbImpBlockLinearParameterEntity>(this)->drawn.style, ids);
}

// Answers one point although the entity has two labelled values, because only the distance is
// drawn as a dimension.
Tarn::ErrorStatus KoDbBlockPolarParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    return textPositionsOf({queried<KoDbImpBlockPolarParameterEntity>(this)->drawn.dimension.get()}, points);
}

Tarn::ErrorStatus KoDbBlockPolarParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return textStyleOf(queried<KoDbImpBlockPolarParameterEntity>(this)->drawn.style, ids);
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    const auto* imp = queried<KoDbImpBlockXYParameterEntity>(this);
    // The order is fixed, horizontal first and vertical second, so a caller can tell the two
    // labels apart by index. Both dimensions must exist, or neither position is given.
    return textPositionsOf({imp->horizontal.dimension.get(), imp->vertical.dimension.get()}, points);
}

Tarn::ErrorStatus KoDbBlockXYParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    // Both dimensions are drawn in the style of the horizontal one.
    return textStyleOf(queried<KoDbImpBlockXYParameterEntity>(this)->horizontal.style, ids);
}

// The label point is part of the definition, so it is answered from the state even before the
// ordinate dimension has been drawn.
Tarn::ErrorStatus KoDbBlockPointParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    return onePoint(queried<KoDbImpBlockPointParameterEntity>(this)->definitionLabelPoint, points);
}

// Unlike the label point, the style appears only with the first drawing; until then the answer is
// eNotApplicable.
Tarn::ErrorStatus KoDbBlockPointParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return textStyleOf(queried<KoDbImpBlockPointParameterEntity>(this)->drawn.style, ids);
}

// The angular dimension is made with the entity, so this does not have to wait for a first drawing
// as the style query below does. The position is whatever the dimension holds at the time.
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    return textPositionsOf({queried<KoDbImpBlockRotationParameterEntity>(this)->drawn.dimension.get()}, points);
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return textStyleOf(queried<KoDbImpBlockRotationParameterEntity>(this)->drawn.style, ids);
}

// Answers the stored label point rather than a position read from the text object, so it does not
// depend on the label having been drawn.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::getLabelPoints(KoGePoint3dArray& points) const
{
    return onePoint(queried<KoDbImpBlockFlipParameterEntity>(this)->definitionLabelPoint, points);
}

// Gives the text style of the label only. The authoring linetype that the flip line is drawn with
// is not reported.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return labelStyleOf(queried<KoDbImpBlockFlipParameterEntity>(this)->label, ids);
}

Tarn::ErrorStatus KoDbBlockVisibilityParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return labelStyleOf(queried<KoDbImpBlockVisibilityParameterEntity>(this)->label, ids);
}

// Like flip and visibility entities, answers eNotApplicable until the first drawing has made the
// hidden text style, then replaces the list with that one record.
Tarn::ErrorStatus KoDbBlockLookupParameterEntity::getStyleRecordIds(KoDbObjectIdArray& ids) const
{
    return labelStyleOf(queried<KoDbImpBlockLookupParameterEntity>(this)->label, ids);
}
