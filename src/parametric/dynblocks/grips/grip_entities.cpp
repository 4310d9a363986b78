// Grip entities: the authoring entities that show the grips of a definition while it is edited.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/views/current_ucs.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/messages.h"
#include "parametric/dynblocks/grips/grip_entity_imp.h"
#include "parametric/dynblocks/grips/messages.h"

#include <array>

using kodb::dynblocks::carriesNoPlainFields;
using kodb::dynblocks::closeResident;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockGripEntity, KoDbBlockElementEntity)
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockXYGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"XYGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLinearGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"LINEARGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"POLARGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotationGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ROTATIONGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"FLIPGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockAlignmentGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"ALIGNMENTGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockVisibilityGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"VISIBILITYGRIPENTITY",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupGripEntity, KoDbBlockGripEntity,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1025, .ztxName = u"LOOKUPGRIPENTITY",
                                           .appName = u"Plexibase Classes")

namespace {

KoDbImpBlockGripEntity* gripEntityImp(const KoDbBlockGripEntity* entity)
{
    return static_cast<KoDbImpBlockGripEntity*>(entity->imp());
}

KoDbImpBlockOrientedGripEntity* orientedImp(const KoDbBlockGripEntity* entity)
{
    return static_cast<KoDbImpBlockOrientedGripEntity*>(entity->imp());
}

// What tells the kinds apart: the grip each pairs with, its name, its class id for the host's automation and the
// glyph it draws.
struct GripEntityKind
{
    KoRxClass* (*entityClass)();
    KoRxClass* (*gripClass)();
    kodb::MessageId typeName;
    kodb::platform::Guid classId;
    kodb::dynblocks::GripGlyph glyph;
    bool oriented;
};

using kodb::dynblocks::GripGlyph;

const std::array<GripEntityKind, 8> kGripEntityKinds{{
    {KoDbBlockXYGripEntity::desc,
     KoDbBlockXYGrip::desc,
     kodb::msg::xyGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD1}},
     GripGlyph::kSquare,
     false},
    {KoDbBlockLinearGripEntity::desc,
     KoDbBlockLinearGrip::desc,
     kodb::msg::linearGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD2}},
     GripGlyph::kArrow,
     true},
    {KoDbBlockPolarGripEntity::desc,
     KoDbBlockPolarGrip::desc,
     kodb::msg::polarGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD3}},
     GripGlyph::kSquare,
     false},
    {KoDbBlockRotationGripEntity::desc,
     KoDbBlockRotationGrip::desc,
     kodb::msg::rotationGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD4}},
     GripGlyph::kCircle,
     false},
    {KoDbBlockFlipGripEntity::desc,
     KoDbBlockFlipGrip::desc,
     kodb::msg::flipGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD5}},
     GripGlyph::kFlip,
     true},
    {KoDbBlockAlignmentGripEntity::desc,
     KoDbBlockAlignmentGrip::desc,
     kodb::msg::alignmentGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD6}},
     GripGlyph::kAlignment,
     true},
    {KoDbBlockLookupGripEntity::desc,
     KoDbBlockLookupGrip::desc,
     kodb::msg::lookupGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD7}},
     GripGlyph::kTriangle,
     false},
    {KoDbBlockVisibilityGripEntity::desc,
     KoDbBlockVisibilityGrip::desc,
     kodb::msg::visibilityGripEntityType,
     {0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD8}},
     GripGlyph::kTriangle,
     false},
}};

constexpr kodb::platform::Guid kGripEntityBaseClassId{
    0x5B0C1E27, 0x63A4, 0x4D3B, {0x9E, 0x41, 0x1C, 0x27, 0x8A, 0x6F, 0x03, 0xD0}};

const GripEntityKind* kindOf(const KoDbBlockGripEntity* entity)
{
    for (const GripEntityKind& kind : kGripEntityKinds) {
        if (entity->isKindOf(kind.entityClass()))
            return &kind;
    }
    return nullptr;
}

// The orientation of a grip of a kind that has one.
bool gripOrientation(const KoDbBlockElement* grip, KoGeVector3d& orientation)
{
    if (const auto* linear = KoDbBlockLinearGrip::cast(grip))
        orientation = linear->orientation();
    else if (const auto* flip = KoDbBlockFlipGrip::cast(grip))
        orientation = flip->orientation();
    else if (const auto* alignment = KoDbBlockAlignmentGrip::cast(grip))
        orientation = alignment->orientation();
    else
        return false;
    return true;
}

// The paired grip, open for read for the time of a scope.
class PairedGrip
{
public:
    explicit PairedGrip(const KoDbBlockGripEntity* entity)
    {
        const KoDbObjectId id = entity->getElement();
        if (!id.isNull() && kodbOpenKoDbObject(mGrip, id, KoDb::kForRead) != Tarn::eOk)
            mGrip = nullptr;
    }
    PairedGrip(const PairedGrip&) = delete;
    PairedGrip& operator=(const PairedGrip&) = delete;
    ~PairedGrip() { closeResident(mGrip); }
    KoDbBlockGrip* operator->() const { return mGrip; }
    explicit operator bool() const { return mGrip != nullptr; }

private:
    KoDbBlockGrip* mGrip = nullptr;
};

// The rotation of the current coordinate system of the entity's drawing, world to user.
KoGeMatrix3d worldToUcs(const KoDbBlockGripEntity* entity)
{
    KoGeMatrix3d ucs;
    if (!kodbUcsMatrix(ucs, entity->database()))
        return KoGeMatrix3d();
    return ucs.inverse();
}

} // namespace

KoDbBlockGripEntity::~KoDbBlockGripEntity() = default;

KoString KoDbBlockGripEntity::parameterName() const
{
    PairedGrip grip(this);
    if (!grip)
        return KoString();
    KoDbBlockParameter* parameter = nullptr;
    if (grip->getAssociatedParameter(&parameter, KoDb::kForRead) != Tarn::eOk)
        return KoString();
    const KoString name = parameter->name();
    closeResident(parameter);
    return name;
}

namespace {

// The display location less the base point of the grip's parameter, in the current coordinate system.
KoGeVector3d baseOffsetOf(const KoDbBlockGripEntity* entity)
{
    PairedGrip grip(entity);
    const KoGePoint3d base = grip ? grip->paramBasePoint() : KoGePoint3d();
    return (entity->displayLocation() - base).transformBy(worldToUcs(entity));
}

// Moves the display location so that one coordinate of its offset from the parameter's base point becomes the
// value, the other kept.
Tarn::ErrorStatus setBaseOffset(KoDbBlockGripEntity* entity, int axis, double value)
{
    entity->assertWriteEnabled();
    PairedGrip grip(entity);
    const KoGePoint3d base = grip ? grip->paramBasePoint() : KoGePoint3d();
    const KoGeMatrix3d toUcs = worldToUcs(entity);
    KoGeVector3d offset = (entity->displayLocation() - base).transformBy(toUcs);
    // The offset is one of the plane of the current coordinate system.
    offset.z = 0.0;
    (axis == 0 ? offset.x : offset.y) = value;
    gripEntityImp(entity)->displayLocation = base + offset.transformBy(toUcs.inverse());
    return Tarn::eOk;
}

} // namespace

double KoDbBlockGripEntity::baseOffsetX() const
{
    assertReadEnabled();
    return baseOffsetOf(this).x;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setBaseOffsetX(double offset)
{
    return setBaseOffset(this, 0, offset);
}

double KoDbBlockGripEntity::baseOffsetY() const
{
    assertReadEnabled();
    return baseOffsetOf(this).y;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setBaseOffsetY(double offset)
{
    return setBaseOffset(this, 1, offset);
}

KoGePoint3d KoDbBlockGripEntity::displayLocation() const
{
    assertReadEnabled();
    return gripEntityImp(this)->displayLocation;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setDisplayLocation(const KoGePoint3d& location)
{
    assertWriteEnabled();
    gripEntityImp(this)->displayLocation = location;
    return Tarn::eOk;
}

bool KoDbBlockGripEntity::insertionCycling() const
{
    assertReadEnabled();
    return gripEntityImp(this)->insertionCycling;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setInsertionCycling(bool cycling)
{
    assertWriteEnabled();
    gripEntityImp(this)->insertionCycling = cycling;
    return Tarn::eOk;
}

std::int32_t KoDbBlockGripEntity::insertionCyclingWeight() const
{
    assertReadEnabled();
    return gripEntityImp(this)->insertionCyclingWeight;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setInsertionCyclingWeight(std::int32_t weight)
{
    assertWriteEnabled();
    gripEntityImp(this)->insertionCyclingWeight = weight;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockGripEntity::sync(const KoDbBlockElement* element)
{
    assertWriteEnabled();
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* grip = KoDbBlockGrip::cast(element);
    if (!grip || !grip->isKindOf(getRxElement()))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    KoDbImpBlockGripEntity* imp = gripEntityImp(this);
    imp->insertionCycling = grip->insertionCycling();
    imp->insertionCyclingWeight = grip->insertionCyclingWeight();
    imp->displayLocation = grip->displayLocation();
    const GripEntityKind* kind = kindOf(this);
    KoGeVector3d orientation;
    if (kind && kind->oriented && gripOrientation(grip, orientation))
        orientedImp(this)->orientation = orientation;
    return Tarn::eOk;
}

KoRxClass* KoDbBlockGripEntity::getRxElement() const
{
    const GripEntityKind* kind = kindOf(this);
    return kind ? kind->gripClass() : KoDbBlockGrip::desc();
}

KoString KoDbBlockGripEntity::type() const
{
    const GripEntityKind* kind = kindOf(this);
    return kind ? KoString(kodb::messageText(kind->typeName)) : KoString();
}

KoGePoint3d KoDbBlockGripEntity::anchorPoint() const
{
    return displayLocation();
}

Tarn::ErrorStatus KoDbBlockGripEntity::getClassID(kodb::platform::Guid* classId) const
{
    if (classId) {
        const GripEntityKind* kind = kindOf(this);
        *classId = kind ? kind->classId : kGripEntityBaseClassId;
    }
    return Tarn::eOk;
}

void KoDbBlockGripEntity::list() const
{
    KoDbBlockElementEntity::list();
    // The first line of every authoring listing names the kind; the grip's own name follows.
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListType), type().kwszPtr());
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListName), name().kwszPtr());
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListParameter), parameterName().kwszPtr());
    (void)koutPrintf(
        kodb::messageText(kodb::msg::gripListCycling),
        kodb::messageText(insertionCycling() ? kodb::msg::gripListCyclingOn : kodb::msg::gripListCyclingOff));
    PairedGrip grip(this);
    const KoGePoint3d base = grip ? grip->paramBasePoint() : KoGePoint3d();
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListBasePoint), base.x, base.y, base.z);
    (void)koutPrintf(kodb::messageText(kodb::msg::entityListOffsets), baseOffsetX(), baseOffsetY());
}

Tarn::ErrorStatus KoDbBlockGripEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                                      const KoGePoint3d&, const KoGeMatrix3d&,
                                                      KoGePoint3dArray& snapPoints, KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    if ((osnapMode == KoDb::kOsModeNode || osnapMode == KoDb::kOsModeIns) &&
        snapPoints.append(gripEntityImp(this)->displayLocation) < 0)
        return Tarn::eOutOfMemory;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockGripEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                     KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return points.append(gripEntityImp(this)->displayLocation) < 0 ? Tarn::eOutOfMemory : Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockGripEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                        const KoGeVector3d& offset)
{
    assertWriteEnabled();
    for (int i = 0; i < indices.length(); ++i) {
        if (indices[i] != 0)
            return Tarn::eInvalidInput;
        gripEntityImp(this)->displayLocation += offset;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockGripEntity::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    gripEntityImp(this)->displayLocation.transformBy(transform);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockGripEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockGripEntity* imp = gripEntityImp(this);
    (void)filer->writePoint3d(imp->displayLocation);
    (void)filer->writeBool(imp->insertionCycling);
    (void)filer->writeInt32(imp->insertionCyclingWeight);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockGripEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlockElementEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockGripEntity* imp = gripEntityImp(this);
    (void)filer->readPoint3d(&imp->displayLocation);
    (void)filer->readBool(&imp->insertionCycling);
    (void)filer->readInt32(&imp->insertionCyclingWeight);
    return filer->filerStatus();
}

KoDbBlockGripEntity::KoDbBlockGripEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}

namespace {

template <class Entity>
void startAs(Entity* entity, const KoString& name, const KoGePoint3d& location)
{
    gripEntityImp(entity)->name = name;
    gripEntityImp(entity)->displayLocation = location;
}

KoGeVector3d orientationOf(const KoDbBlockGripEntity* entity)
{
    entity->assertReadEnabled();
    return orientedImp(entity)->orientation;
}

Tarn::ErrorStatus setOrientationOf(KoDbBlockGripEntity* entity, const KoGeVector3d& orientation)
{
    entity->assertWriteEnabled();
    orientedImp(entity)->orientation = orientation;
    return Tarn::eOk;
}

Tarn::ErrorStatus writeOrientation(const KoDbBlockGripEntity* entity, KoDbZsfFiler* filer, Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    (void)filer->writeVector3d(orientedImp(entity)->orientation);
    return filer->filerStatus();
}

Tarn::ErrorStatus readOrientation(KoDbBlockGripEntity* entity, KoDbZsfFiler* filer, Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    (void)filer->readVector3d(&orientedImp(entity)->orientation);
    return filer->filerStatus();
}

} // namespace

#define KODB_GRIP_ENTITY_MEMBERS(KIND)                                                                          \
    KoDbBlock##KIND##GripEntity::KoDbBlock##KIND##GripEntity()                                                  \
        : KoDbBlockGripEntity(new KoDbImpBlock##KIND##GripEntity(this))                                         \
    {}                                                                                                          \
    KoDbBlock##KIND##GripEntity::KoDbBlock##KIND##GripEntity(const KoString& name, const KoGePoint3d& location) \
        : KoDbBlock##KIND##GripEntity()                                                                         \
    {                                                                                                           \
        startAs(this, name, location);                                                                          \
    }                                                                                                           \
    KoDbBlock##KIND##GripEntity::~KoDbBlock##KIND##GripEntity() = default;

#define KODB_ORIENTED_GRIP_ENTITY_MEMBERS(KIND)                                                    \
    KODB_GRIP_ENTITY_MEMBERS(KIND)                                                                 \
    KoGeVector3d KoDbBlock##KIND##GripEntity::orientation() const                                  \
    {                                                                                              \
        return orientationOf(this);                                                                \
    }                                                                                              \
    Tarn::ErrorStatus KoDbBlock##KIND##GripEntity::setOrientation(const KoGeVector3d& orientation) \
    {                                                                                              \
        return setOrientationOf(this, orientation);                                                \
    }                                                                                              \
    Tarn::ErrorStatus KoDbBlock##KIND##GripEntity::zsfOutFields(KoDbZsfFiler* filer) const         \
    {                                                                                              \
        return writeOrientation(this, filer, KoDbBlockGripEntity::zsfOutFields(filer));            \
    }                                                                                              \
    Tarn::ErrorStatus KoDbBlock##KIND##GripEntity::zsfInFields(KoDbZsfFiler* filer)                \
    {                                                                                              \
        return readOrientation(this, filer, KoDbBlockGripEntity::zsfInFields(filer));              \
    }

KODB_GRIP_ENTITY_MEMBERS(XY)
KODB_ORIENTED_GRIP_ENTITY_MEMBERS(Linear)
KODB_GRIP_ENTITY_MEMBERS(Polar)
KODB_GRIP_ENTITY_MEMBERS(Rotation)
KODB_ORIENTED_GRIP_ENTITY_MEMBERS(Flip)
KODB_ORIENTED_GRIP_ENTITY_MEMBERS(Alignment)
KODB_GRIP_ENTITY_MEMBERS(Visibility)
KODB_GRIP_ENTITY_MEMBERS(Lookup)

// The grip's side of the pair.

KoRxClass* KoDbBlockGrip::getRxEntity() const
{
    for (const GripEntityKind& kind : kGripEntityKinds) {
        if (isKindOf(kind.gripClass()))
            return kind.entityClass();
    }
    return nullptr;
}

Tarn::ErrorStatus KoDbBlockGrip::sync(const KoDbBlockElementEntity* entity)
{
    assertWriteEnabled();
    if (!entity)
        return Tarn::eInvalidInput;
    if (!entity->isReadEnabled())
        return Tarn::eNotOpenForRead;
    KoRxClass* entityClass = getRxEntity();
    const auto* gripEntity = KoDbBlockGripEntity::cast(entity);
    if (!gripEntity || !entityClass || !gripEntity->isKindOf(entityClass))
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockElement::sync(entity);
    if (status != Tarn::eOk)
        return status;
    Tarn::ErrorStatus first = setInsertionCycling(gripEntity->insertionCycling());
    const auto keepFirst = [&first](Tarn::ErrorStatus next) {
        if (first == Tarn::eOk)
            first = next;
    };
    keepFirst(setInsertionCyclingWeight(gripEntity->insertionCyclingWeight()));
    keepFirst(setDisplayLocation(gripEntity->displayLocation()));
    if (auto* linear = KoDbBlockLinearGrip::cast(this))
        keepFirst(linear->setOrientation(KoDbBlockLinearGripEntity::cast(entity)->orientation()));
    else if (auto* flip = KoDbBlockFlipGrip::cast(this))
        keepFirst(flip->setOrientation(KoDbBlockFlipGripEntity::cast(entity)->orientation()));
    else if (auto* alignment = KoDbBlockAlignmentGrip::cast(this))
        keepFirst(alignment->setOrientation(KoDbBlockAlignmentGripEntity::cast(entity)->orientation()));
    return first;
}
