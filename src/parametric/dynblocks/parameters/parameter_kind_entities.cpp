// The authoring entities of the parameter kinds.

#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/parameters/messages.h"
#include "parametric/dynblocks/parameters/parameter_entity_imp.h"
#include "parametric/dynblocks/parameters/value_set_marks.h"

namespace {

// How far, in authoring units, the dimensions of an XY entity stand from its rectangle at first.
constexpr double kDimensionClearance = 30.0;

} // namespace

// Registers ten authoring entity classes with the runtime and gives each new entity its starting
// state. Each constructor creates the implementation object of its own kind and hands it to the
// one-point or two-point base, the same base that the class names in its registration. The label
// setters run afterwards in the constructor body, when the implementation object is already in
// place. They take their texts from the message table, and their statuses are dropped, so
// construction goes on whatever they return. The XY and point kinds also prepare how their
// dimensions stand.
KORX_CONS_DEFINE_MEMBERS(KoDbBlockLinearParameterEntity, KoDbBlock2PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"LINEARPARAMETERENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockPolarParameterEntity, KoDbBlock2PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"POLARPARAMETERENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockXYParameterEntity, KoDbBlock2PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"XYPARAMETERENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockPointParameterEntity, KoDbBlock1PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"POINTPARAMETERENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockBasepointParameterEntity, KoDbBlock1PtParameterEntity,
                         .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55, .proxyFlags = 1025,
                         .ztxName = u"BASEPOINTPARAMETERENTITY", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRotationParameterEntity, KoDbBlock2PtParameterEntity,
                         .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55, .proxyFlags = 1025,
                         .ztxName = u"ROTATIONPARAMETERENTITY", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockFlipParameterEntity, KoDbBlock2PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"FLIPPARAMETERENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockAlignmentParameterEntity, KoDbBlock2PtParameterEntity,
                         .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55, .proxyFlags = 1025,
                         .ztxName = u"ALIGNMENTPARAMETERENTITY", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockVisibilityParameterEntity, KoDbBlock1PtParameterEntity,
                         .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55, .proxyFlags = 1025,
                         .ztxName = u"VISIBILITYPARAMETERENTITY", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockLookupParameterEntity, KoDbBlock1PtParameterEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"LOOKUPPARAMETERENTITY",
                         .appName = u"Plexibase Classes")

KoDbBlockLinearParameterEntity::KoDbBlockLinearParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockLinearParameterEntity(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
}

// The destructors are defined in this source file, each next to its constructor, and add no
// cleanup of their own to what the base class does.
KoDbBlockLinearParameterEntity::~KoDbBlockLinearParameterEntity() = default;

// A polar entity measures two quantities and so gets two names. The distance takes the same
// message text as a linear entity, and the angle takes the same one as a rotation entity.
KoDbBlockPolarParameterEntity::KoDbBlockPolarParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockPolarParameterEntity(this))
{
    (void)setDistanceName(kodb::messageText(kodb::msg::linearDistanceLabel));
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

KoDbBlockPolarParameterEntity::~KoDbBlockPolarParameterEntity() = default;

// The names are set through the public setters, while the offsets are written straight into the
// implementation object. The cast there holds because this constructor has just created an object
// of exactly that kind.
KoDbBlockXYParameterEntity::KoDbBlockXYParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockXYParameterEntity(this))
{
    (void)setHorzName(kodb::messageText(kodb::msg::horizontalLabel));
    (void)setVertName(kodb::messageText(kodb::msg::verticalLabel));
    // Both dimensions stand clear of the rectangle at first.
    KoDbImpBlockXYParameterEntity* xy = static_cast<KoDbImpBlockXYParameterEntity*>(imp());
    // The clearance is converted once and the result goes to both offsets, so the horizontal and
    // the vertical dimension start equally far out.
    xy->xOffset = xy->yOffset = kodb::dynblocks::authoringSize(kDimensionClearance);
}

KoDbBlockXYParameterEntity::~KoDbBlockXYParameterEntity() = default;

// Besides its name, a point entity needs an axis chosen for its ordinate dimension before it is
// first used.
KoDbBlockPointParameterEntity::KoDbBlockPointParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockPointParameterEntity(this))
{
    (void)setPositionName(kodb::messageText(kodb::msg::positionLabel));
    // Runs in the body because it works on the implementation object, which the base must already
    // hold. The cast relies on the kind created in the initializer list.
    kodb::dynblocks::chooseOrdinateAxis(static_cast<KoDbImpBlockPointParameterEntity*>(imp()));
}

KoDbBlockPointParameterEntity::~KoDbBlockPointParameterEntity() = default;

// Sets no label, unlike the point entity, which shares its one-point base.
KoDbBlockBasepointParameterEntity::KoDbBlockBasepointParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockBasepointParameterEntity(this))
{}

KoDbBlockBasepointParameterEntity::~KoDbBlockBasepointParameterEntity() = default;

// Built on two points like the polar entity, but only the angle is named here; no distance name is
// set.
KoDbBlockRotationParameterEntity::KoDbBlockRotationParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockRotationParameterEntity(this))
{
    (void)setAngleName(kodb::messageText(kodb::msg::angleLabel));
}

KoDbBlockRotationParameterEntity::~KoDbBlockRotationParameterEntity() = default;

// Three texts are needed: one for the flip itself and one for each of its two states, not flipped
// and flipped.
KoDbBlockFlipParameterEntity::KoDbBlockFlipParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockFlipParameterEntity(this))
{
    (void)setFlipLabel(kodb::messageText(kodb::msg::flipLabel));
    (void)setBaseStateLabel(kodb::messageText(kodb::msg::notFlippedLabel));
    (void)setFlippedStateLabel(kodb::messageText(kodb::msg::flippedLabel));
}

KoDbBlockFlipParameterEntity::~KoDbBlockFlipParameterEntity() = default;

// Like the base point entity, it starts without any label.
KoDbBlockAlignmentParameterEntity::KoDbBlockAlignmentParameterEntity()
    : KoDbBlock2PtParameterEntity(new KoDbImpBlockAlignmentParameterEntity(this))
{}

KoDbBlockAlignmentParameterEntity::~KoDbBlockAlignmentParameterEntity() = default;

KoDbBlockVisibilityParameterEntity::KoDbBlockVisibilityParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockVisibilityParameterEntity(this))
{
    (void)setVisibilityName(kodb::messageText(kodb::msg::visibilityLabel));
}

KoDbBlockVisibilityParameterEntity::~KoDbBlockVisibilityParameterEntity() = default;

// Only the name is set here; no lookup action is connected by the constructor.
KoDbBlockLookupParameterEntity::KoDbBlockLookupParameterEntity()
    : KoDbBlock1PtParameterEntity(new KoDbImpBlockLookupParameterEntity(this))
{
    (void)setLookupName(kodb::messageText(kodb::msg::lookupLabel));
}

KoDbBlockLookupParameterEntity::~KoDbBlockLookupParameterEntity() = default;
