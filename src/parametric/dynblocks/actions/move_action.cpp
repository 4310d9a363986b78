// Move actions, and the displacement settings that stretch actions share with them.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/instance_data.h"

KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockMoveAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKMOVEACTION",
                                           .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

KoDbImpBlockMoveAction* moveImp(const KoDbBlockMoveAction* action)
{
    return static_cast<KoDbImpBlockMoveAction*>(action->imp());
}

} // namespace

namespace kodb::dynblocks {

Tarn::ErrorStatus evaluateDisplacement(KoDbBlockAction* action, const KoDbEvalContext* context,
                                       KoGeVector3d& displacement, bool& proceed)
{
    auto* imp = static_cast<KoDbImpBlockMoveAction*>(action->imp());
    KoDbEvalVariant values[2];
    const Tarn::ErrorStatus status = beginEvaluation(
        action, context, {KoDbImpBlockMoveAction::kSlotDeltaX, KoDbImpBlockMoveAction::kSlotDeltaY}, values, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    imp->deltaX = values[0].real();
    imp->deltaY = values[1].real();
    const KoDbDisplacementSettings& settings = imp->settings;
    displacement = planarDisplacement(imp->deltaX, imp->deltaY, settings.distanceType, settings.distanceMultiplier,
                                      settings.angleOffset);
    return Tarn::eOk;
}

Tarn::ErrorStatus saveAngleOffset(resbuf*& chain, double angle)
{
    return appendReal(chain, kInstanceAngleOffset, angle);
}

Tarn::ErrorStatus loadAngleOffset(const resbuf*& chain, double& angle)
{
    double read = 0.0;
    const Tarn::ErrorStatus status = takeReal(chain, kInstanceAngleOffset, read);
    if (status == Tarn::eOk)
        angle = read;
    return status;
}

void writeSettings(KoDbZsfFiler* filer, const KoDbDisplacementSettings& settings, bool withType)
{
    (void)filer->writeDouble(settings.distanceMultiplier);
    (void)filer->writeDouble(settings.angleOffset);
    if (withType)
        (void)filer->writeUInt8(static_cast<std::uint8_t>(settings.distanceType));
}

void readSettings(KoDbZsfFiler* filer, KoDbDisplacementSettings& settings, bool withType)
{
    (void)filer->readDouble(&settings.distanceMultiplier);
    (void)filer->readDouble(&settings.angleOffset);
    if (withType) {
        std::uint8_t type = 0;
        (void)filer->readUInt8(&type);
        settings.distanceType = static_cast<KoDbBlockActionXYType>(type);
    }
}

KoString groupText(const resbuf& item)
{
    return KoString(item.resval.rstring ? item.resval.rstring : u"");
}

} // namespace kodb::dynblocks

KoDbBlockMoveAction::KoDbBlockMoveAction() : KoDbBlockAction(new KoDbImpBlockMoveAction(this)) {}

KoDbBlockMoveAction::KoDbBlockMoveAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockMoveAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockMoveAction::~KoDbBlockMoveAction() = default;

KoDbBlockActionXYType KoDbBlockMoveAction::distanceType() const
{
    assertReadEnabled();
    return moveImp(this)->settings.distanceType;
}

Tarn::ErrorStatus KoDbBlockMoveAction::setDistanceType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    moveImp(this)->settings.distanceType = type;
    return Tarn::eOk;
}

double KoDbBlockMoveAction::distanceMultiplier() const
{
    assertReadEnabled();
    return moveImp(this)->settings.distanceMultiplier;
}

Tarn::ErrorStatus KoDbBlockMoveAction::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    moveImp(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockMoveAction::angleOffset() const
{
    assertReadEnabled();
    return moveImp(this)->settings.angleOffset;
}

Tarn::ErrorStatus KoDbBlockMoveAction::setAngleOffset(double angle)
{
    assertWriteEnabled();
    moveImp(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

std::uint32_t KoDbBlockMoveAction::drivingParameterNodeId() const
{
    return moveImp(this)->slots[KoDbImpBlockMoveAction::kSlotDeltaX].nodeId;
}

KoRxClass* KoDbBlockMoveAction::getRxEntity() const
{
    return KoDbBlockMoveActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockMoveAction::sync(const KoDbBlockElementEntity* entity)
{
    const auto* moveEntity = KoDbBlockMoveActionEntity::cast(entity);
    if (entity && !moveEntity)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlockAction::sync(entity);
    if (status == Tarn::eOk)
        status = setDistanceMultiplier(moveEntity->distanceMultiplier());
    if (status == Tarn::eOk)
        status = setAngleOffset(moveEntity->angleOffset());
    if (status == Tarn::eOk)
        status = setDistanceType(moveEntity->distanceType());
    return status;
}

Tarn::ErrorStatus KoDbBlockMoveAction::evaluate(const KoDbEvalContext* context)
{
    KoGeVector3d displacement;
    bool proceed = false;
    const Tarn::ErrorStatus status = evaluateDisplacement(this, context, displacement, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    // The selection is read in place: a copy that finds no memory comes out empty, and the move would move nothing.
    return transformSelectionSet(KoGeMatrix3d::translation(displacement), impOf(this)->selectionSet, context);
}

Tarn::ErrorStatus KoDbBlockMoveAction::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbDisplacementSettings& settings = moveImp(this)->settings;
    settings.angleOffset = transformedAngleOffset(settings.angleOffset, transform);
    return Tarn::eOk;
}

bool KoDbBlockMoveAction::hasInstanceData() const
{
    return true;
}

Tarn::ErrorStatus KoDbBlockMoveAction::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::saveInstanceData(chain);
    return status == Tarn::eOk ? saveAngleOffset(chain, moveImp(this)->settings.angleOffset) : status;
}

Tarn::ErrorStatus KoDbBlockMoveAction::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlockAction::loadInstanceData(chain, isNewest);
    return status == Tarn::eOk ? loadAngleOffset(chain, moveImp(this)->settings.angleOffset) : status;
}

Tarn::ErrorStatus KoDbBlockMoveAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    const KoDbImpBlockMoveAction* imp = moveImp(this);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX]);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY]);
    writeSettings(filer, imp->settings, true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockMoveAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    KoDbImpBlockMoveAction* imp = moveImp(this);
    (void)readSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX]);
    (void)readSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY]);
    readSettings(filer, imp->settings, true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockMoveAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockMoveAction* imp = moveImp(this);
    const ConnectionSlot& x = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX];
    const ConnectionSlot& y = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY];
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockMoveAction");
    (void)filer->writeUInt32(kGroupFirstNode, x.nodeId);
    (void)filer->writeString(kGroupFirstConnection, x.connection);
    (void)filer->writeUInt32(kGroupSecondNode, y.nodeId);
    (void)filer->writeString(kGroupSecondConnection, y.connection);
    (void)filer->writeDouble(kGroupMultiplier, imp->settings.distanceMultiplier);
    (void)filer->writeDouble(kGroupAngleOffset, imp->settings.angleOffset);
    (void)filer->writeUInt8(kGroupDistanceType, static_cast<std::uint8_t>(imp->settings.distanceType));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockMoveAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockMoveAction"))
        return filer->filerStatus();
    KoDbImpBlockMoveAction* imp = moveImp(this);
    ConnectionSlot& x = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX];
    ConnectionSlot& y = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY];
    const auto type = [&](const resbuf& item) {
        imp->settings.distanceType = static_cast<KoDbBlockActionXYType>(item.resval.rint);
    };
    std::uint32_t met = 0;
    const Tarn::ErrorStatus read = readZtxGroups(
        filer,
        {
            {kGroupFirstNode, 1, [&](const resbuf& item) { x.nodeId = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupSecondNode, 2,
             [&](const resbuf& item) { y.nodeId = static_cast<std::uint32_t>(item.resval.rlong); }},
            {kGroupFirstConnection, 4, [&](const resbuf& item) { x.connection = groupText(item); }},
            {kGroupSecondConnection, 8, [&](const resbuf& item) { y.connection = groupText(item); }},
            {kGroupMultiplier, 16, [&](const resbuf& item) { imp->settings.distanceMultiplier = item.resval.rreal; }},
            {kGroupAngleOffset, 32, [&](const resbuf& item) { imp->settings.angleOffset = item.resval.rreal; }},
            {kGroupDistanceType, 64, type},
            {kGroupDistanceTypeOld, 64, type},
        },
        met);
    if (read != Tarn::eOk)
        return read;
    return checkRequired(filer, met,
                         {
                             {kGroupFirstNode, 1, true},
                             {kGroupSecondNode, 2, true},
                             {kGroupFirstConnection, 4, true},
                             {kGroupSecondConnection, 8, true},
                             {kGroupMultiplier, 16, true},
                             {kGroupAngleOffset, 32, true},
                             {kGroupDistanceType, 64, true},
                         });
}
