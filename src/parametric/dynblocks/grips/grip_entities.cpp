// Grip entities.

#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/grips/grip_entity_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockGripEntity, KoDbBlockElementEntity)
KORX_CONS_DEFINE_MEMBERS(KoDbBlockXYGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"XYGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockLinearGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"LINEARGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockPolarGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"POLARGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRotationGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"ROTATIONGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockFlipGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"FLIPGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockAlignmentGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"ALIGNMENTGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockVisibilityGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"VISIBILITYGRIPENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockLookupGripEntity, KoDbBlockGripEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"LOOKUPGRIPENTITY",
                         .appName = u"Plexibase Classes")

KoDbBlockGripEntity::~KoDbBlockGripEntity() = default;

KoString KoDbBlockGripEntity::parameterName() const
{
    return {};
}

double KoDbBlockGripEntity::baseOffsetX() const
{
    return 0.0;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setBaseOffsetX(double offset)
{
    (void)offset;
    return Tarn::eNotImplementedYet;
}

double KoDbBlockGripEntity::baseOffsetY() const
{
    return 0.0;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setBaseOffsetY(double offset)
{
    (void)offset;
    return Tarn::eNotImplementedYet;
}

KoGePoint3d KoDbBlockGripEntity::displayLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockGripEntity::setDisplayLocation(const KoGePoint3d& location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockGripEntity::insertionCycling() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setInsertionCycling(bool cycling)
{
    (void)cycling;
    return Tarn::eNotImplementedYet;
}

std::int32_t KoDbBlockGripEntity::insertionCyclingWeight() const
{
    return 0;
}

Tarn::ErrorStatus KoDbBlockGripEntity::setInsertionCyclingWeight(std::int32_t weight)
{
    (void)weight;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

KoRxClass* KoDbBlockGripEntity::getRxElement() const
{
    return nullptr;
}

KoGePoint3d KoDbBlockGripEntity::anchorPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockGripEntity::getClassID(kodb::platform::Guid* classId) const
{
    (void)classId;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripEntity::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockGripEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockGripEntity::KoDbBlockGripEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}

bool KoDbBlockGripEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    (void)draw;
    return false;
}

KoDbBlockXYGripEntity::KoDbBlockXYGripEntity() : KoDbBlockGripEntity(new KoDbImpBlockXYGripEntity(this)) {}

KoDbBlockXYGripEntity::KoDbBlockXYGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockXYGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockXYGripEntity::~KoDbBlockXYGripEntity() = default;

KoDbBlockLinearGripEntity::KoDbBlockLinearGripEntity() : KoDbBlockGripEntity(new KoDbImpBlockLinearGripEntity(this)) {}

KoDbBlockLinearGripEntity::KoDbBlockLinearGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockLinearGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockLinearGripEntity::~KoDbBlockLinearGripEntity() = default;

KoDbBlockPolarGripEntity::KoDbBlockPolarGripEntity() : KoDbBlockGripEntity(new KoDbImpBlockPolarGripEntity(this)) {}

KoDbBlockPolarGripEntity::KoDbBlockPolarGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockPolarGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockPolarGripEntity::~KoDbBlockPolarGripEntity() = default;

KoDbBlockRotationGripEntity::KoDbBlockRotationGripEntity()
    : KoDbBlockGripEntity(new KoDbImpBlockRotationGripEntity(this))
{}

KoDbBlockRotationGripEntity::KoDbBlockRotationGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockRotationGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockRotationGripEntity::~KoDbBlockRotationGripEntity() = default;

KoDbBlockFlipGripEntity::KoDbBlockFlipGripEntity() : KoDbBlockGripEntity(new KoDbImpBlockFlipGripEntity(this)) {}

KoDbBlockFlipGripEntity::KoDbBlockFlipGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockFlipGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockFlipGripEntity::~KoDbBlockFlipGripEntity() = default;

KoDbBlockAlignmentGripEntity::KoDbBlockAlignmentGripEntity()
    : KoDbBlockGripEntity(new KoDbImpBlockAlignmentGripEntity(this))
{}

KoDbBlockAlignmentGripEntity::KoDbBlockAlignmentGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockAlignmentGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockAlignmentGripEntity::~KoDbBlockAlignmentGripEntity() = default;

KoDbBlockVisibilityGripEntity::KoDbBlockVisibilityGripEntity()
    : KoDbBlockGripEntity(new KoDbImpBlockVisibilityGripEntity(this))
{}

KoDbBlockVisibilityGripEntity::KoDbBlockVisibilityGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockVisibilityGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockVisibilityGripEntity::~KoDbBlockVisibilityGripEntity() = default;

KoDbBlockLookupGripEntity::KoDbBlockLookupGripEntity() : KoDbBlockGripEntity(new KoDbImpBlockLookupGripEntity(this)) {}

KoDbBlockLookupGripEntity::KoDbBlockLookupGripEntity(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockLookupGripEntity()
{
    (void)name;
    (void)location;
}

KoDbBlockLookupGripEntity::~KoDbBlockLookupGripEntity() = default;
