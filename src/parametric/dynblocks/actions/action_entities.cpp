// Action entities.

#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/actions/action_entity_imp.h"

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionEntity, KoDbBlockElementEntity)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockActionEntityWithBasePt, KoDbBlockActionEntity)
KORX_CONS_DEFINE_MEMBERS(KoDbBlockMoveActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"MOVEACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockStretchActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"STRETCHACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockPolarStretchActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"POLARSTRETCHACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockRotateActionEntity, KoDbBlockActionEntityWithBasePt, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"ROTATEACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockScaleActionEntity, KoDbBlockActionEntityWithBasePt, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"SCALEACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockFlipActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"FLIPACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockArrayActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"ARRAYACTIONENTITY",
                         .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbBlockLookupActionEntity, KoDbBlockActionEntity, .drawingVersion = KoDb::kZsf2007,
                         .maintenanceVersion = 55, .proxyFlags = 1025, .ztxName = u"LOOKUPACTIONENTITY",
                         .appName = u"Plexibase Classes")

KoDbBlockActionEntity::~KoDbBlockActionEntity() = default;

KoGePoint3d KoDbBlockActionEntity::displayLocation() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionEntity::setDisplayLocation(const KoGePoint3d& location)
{
    (void)location;
    return Tarn::eNotImplementedYet;
}

KoDbObjectIdArray KoDbBlockActionEntity::selectionSet() const
{
    return KoDbObjectIdArray();
}

Tarn::ErrorStatus KoDbBlockActionEntity::setSelectionSet(const KoDbObjectIdArray& selection)
{
    (void)selection;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntity::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

KoRxClass* KoDbBlockActionEntity::getRxElement() const
{
    return nullptr;
}

KoGePoint3d KoDbBlockActionEntity::anchorPoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionEntity::transformBy(const KoGeMatrix3d& transform)
{
    (void)transform;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntity::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockActionEntity::KoDbBlockActionEntity(KoDbImpEntity* imp) : KoDbBlockElementEntity(imp) {}

bool KoDbBlockActionEntity::subWorldDraw(KoGiWorldDraw* draw)
{
    (void)draw;
    return false;
}

KoDbBlockActionEntityWithBasePt::~KoDbBlockActionEntityWithBasePt() = default;

KoGePoint3d KoDbBlockActionEntityWithBasePt::basePoint() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setBasePoint(const KoGePoint3d& point)
{
    (void)point;
    return Tarn::eNotImplementedYet;
}

bool KoDbBlockActionEntityWithBasePt::dependent() const
{
    return false;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setDependent(bool dependent)
{
    (void)dependent;
    return Tarn::eNotImplementedYet;
}

KoGeVector3d KoDbBlockActionEntityWithBasePt::basePointOffset() const
{
    return {};
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::setBasePointOffset(const KoGeVector3d& offset)
{
    (void)offset;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::sync(const KoDbBlockElement* element)
{
    (void)element;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::zsfInFields(KoDbZsfFiler* filer)
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDbBlockActionEntityWithBasePt::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer;
    return Tarn::eNotImplementedYet;
}

KoDbBlockActionEntityWithBasePt::KoDbBlockActionEntityWithBasePt(KoDbImpEntity* imp) : KoDbBlockActionEntity(imp) {}

KoDbBlockMoveActionEntity::KoDbBlockMoveActionEntity() : KoDbBlockActionEntity(new KoDbImpBlockMoveActionEntity(this))
{}

KoDbBlockMoveActionEntity::~KoDbBlockMoveActionEntity() = default;

KoDbBlockStretchActionEntity::KoDbBlockStretchActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockStretchActionEntity(this))
{}

KoDbBlockStretchActionEntity::~KoDbBlockStretchActionEntity() = default;

KoDbBlockPolarStretchActionEntity::KoDbBlockPolarStretchActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockPolarStretchActionEntity(this))
{}

KoDbBlockPolarStretchActionEntity::~KoDbBlockPolarStretchActionEntity() = default;

KoDbBlockRotateActionEntity::KoDbBlockRotateActionEntity()
    : KoDbBlockActionEntityWithBasePt(new KoDbImpBlockRotateActionEntity(this))
{}

KoDbBlockRotateActionEntity::~KoDbBlockRotateActionEntity() = default;

KoDbBlockScaleActionEntity::KoDbBlockScaleActionEntity()
    : KoDbBlockActionEntityWithBasePt(new KoDbImpBlockScaleActionEntity(this))
{}

KoDbBlockScaleActionEntity::~KoDbBlockScaleActionEntity() = default;

KoDbBlockFlipActionEntity::KoDbBlockFlipActionEntity() : KoDbBlockActionEntity(new KoDbImpBlockFlipActionEntity(this))
{}

KoDbBlockFlipActionEntity::~KoDbBlockFlipActionEntity() = default;

KoDbBlockArrayActionEntity::KoDbBlockArrayActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockArrayActionEntity(this))
{}

KoDbBlockArrayActionEntity::~KoDbBlockArrayActionEntity() = default;

KoDbBlockLookupActionEntity::KoDbBlockLookupActionEntity()
    : KoDbBlockActionEntity(new KoDbImpBlockLookupActionEntity(this))
{}

KoDbBlockLookupActionEntity::~KoDbBlockLookupActionEntity() = default;
