// Flip actions.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"

// Mirrors the selection set of a flip action when its flip state changes, and files the connection
// slots through which the action gets its values. An evaluation fetches four values through the
// slots, keeps them in the implementation object, and mirrors only when the state and the updated
// state differ. The slot helpers walk the implementation's slots by index, so that index ties a
// slot to its place or group code in the filed data. Each filing override runs the base class
// first and goes on to the slots only when that succeeded.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKFLIPACTION",
                                           .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace kodb::dynblocks {

// No count goes ahead of the slots, so the reader must hold the same number in the same order. The
// results of the single writes are dropped; zsfOutFields returns the filer's status instead.
void writeAllSlots(KoDbZsfFiler* filer, const KoDbImpBlockAction* imp)
{
    for (const ConnectionSlot& slot : imp->slots)
        (void)writeSlot(filer, slot);
}

void readAllSlots(KoDbZsfFiler* filer, KoDbImpBlockAction* imp)
{
    for (ConnectionSlot& slot : imp->slots)
        (void)readSlot(filer, slot);
}

// All node ids go out before the first connection name. The third slot, for example, takes
// kGroupFirstNode + 2 and kGroupFirstConnection + 2.
void writeZtxAllSlots(KoDbZtxFiler* filer, const KoDbImpBlockAction* imp)
{
    for (std::size_t i = 0; i < imp->slots.size(); ++i)
        (void)filer->writeUInt32(static_cast<std::int16_t>(kGroupFirstNode + i), imp->slots[i].nodeId);
    for (std::size_t i = 0; i < imp->slots.size(); ++i)
        (void)filer->writeString(static_cast<std::int16_t>(kGroupFirstConnection + i), imp->slots[i].connection);
}

Tarn::ErrorStatus readZtxAllSlots(KoDbZtxFiler* filer, KoDbImpBlockAction* imp, std::uint32_t& met,
                                  std::initializer_list<ZtxGroup> more)
{
    // Slot i marks its node id in met with 1 << i and its connection with 16 << i, so the third
    // slot uses 4 and 64. This has room for four slots: a fifth node id would take 16, the first
    // connection's bit. Bits of the groups in more must start at 256.
    std::vector<ZtxGroup> groups;
    for (std::size_t i = 0; i < imp->slots.size(); ++i) {
        ConnectionSlot& slot = imp->slots[i];
        // The setters keep references into the slots, so the slots must stay in place until the
        // groups are read.
        groups.push_back({static_cast<std::int16_t>(kGroupFirstNode + i), 1u << i, [&slot](const resbuf& item) {
                              slot.nodeId = static_cast<std::uint32_t>(item.resval.rlong);
                          }});
        groups.push_back({static_cast<std::int16_t>(kGroupFirstConnection + i), 16u << i,
                          [&slot](const resbuf& item) { slot.connection = groupText(item); }});
    }
    groups.insert(groups.end(), more.begin(), more.end());
    std::uint32_t read = 0;
    Tarn::ErrorStatus status = readZtxGroups(filer, std::span<const ZtxGroup>(groups), read);
    // Handed out before the status is tested, so the caller gets the bits on a failure too.
    met = read;
    if (status != Tarn::eOk)
        return status;
    // The node ids are checked in a loop of their own, ahead of the connections, so a missing node
    // id decides the result first.
    for (std::size_t i = 0; i < imp->slots.size(); ++i) {
        status = checkRequired(filer, met,
                               {
                                   {static_cast<std::int16_t>(kGroupFirstNode + i), 1u << i, true},
                               });
        if (status != Tarn::eOk)
            return status;
    }
    for (std::size_t i = 0; i < imp->slots.size(); ++i) {
        status = checkRequired(filer, met,
                               {
                                   {static_cast<std::int16_t>(kGroupFirstConnection + i), 16u << i, true},
                               });
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

} // namespace kodb::dynblocks

namespace {

KoDbImpBlockFlipAction* flipImp(const KoDbBlockFlipAction* action)
{
    // The unchecked cast rests on the constructor, which gives the base class a
    // KoDbImpBlockFlipAction.
    return static_cast<KoDbImpBlockFlipAction*>(action->imp());
}

} // namespace

KoDbBlockFlipAction::KoDbBlockFlipAction() : KoDbBlockAction(new KoDbImpBlockFlipAction(this)) {}

KoDbBlockFlipAction::KoDbBlockFlipAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockFlipAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockFlipAction::~KoDbBlockFlipAction() = default;

std::uint32_t KoDbBlockFlipAction::drivingParameterNodeId() const
{
    return flipImp(this)->slots[KoDbImpBlockFlipAction::kSlotFlip].nodeId;
}

KoRxClass* KoDbBlockFlipAction::getRxEntity() const
{
    return KoDbBlockFlipActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockFlipAction::sync(const KoDbBlockElementEntity* entity)
{
    // Refused here, before the base class takes anything from an entity of another kind.
    if (!KoDbBlockFlipActionEntity::cast(entity))
        return Tarn::eInvalidInput;
    return KoDbBlockAction::sync(entity);
}

namespace {

std::int32_t stateOf(const KoDbEvalVariant& value)
{
    // Whatever is not kInt32 is read as a 16-bit integer, so the slot must deliver one of these
    // two types.
    return value.type() == KoDbEvalVariant::kInt32 ? value.int32() : value.int16();
}

KoGePoint3d pointOf(const KoDbEvalVariant& value)
{
    return {value.x(), value.y(), value.z()};
}

} // namespace

Tarn::ErrorStatus KoDbBlockFlipAction::evaluate(const KoDbEvalContext* context)
{
    KoDbImpBlockFlipAction* imp = flipImp(this);
    KoDbEvalVariant values[4];
    bool proceed = false;
    // The order of this list fixes what values[0] to values[3] mean below.
    const Tarn::ErrorStatus status =
        beginEvaluation(this, context,
                        {KoDbImpBlockFlipAction::kSlotFlip, KoDbImpBlockFlipAction::kSlotUpdatedFlip,
                         KoDbImpBlockFlipAction::kSlotBase, KoDbImpBlockFlipAction::kSlotEnd},
                        values, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    // Stored before the comparison, so the implementation has the latest values even when nothing
    // is mirrored.
    imp->flip = stateOf(values[0]);
    imp->updatedFlip = stateOf(values[1]);
    imp->base = pointOf(values[2]);
    imp->end = pointOf(values[3]);
    if (imp->flip == imp->updatedFlip)
        return Tarn::eOk;
    const KoGeVector3d along = imp->end - imp->base;
    // The mirror plane holds the line from base to end and the Z direction. With base (0,0,0) and
    // end (2,0,0) the product is (0,-2,0), so the plane is y = 0 and a point (1,3,0) goes to
    // (1,-3,0).
    const KoGeVector3d normal = along.crossProduct(KoGeVector3d::kZAxis);
    // The product vanishes when base and end coincide or the line runs along Z. No plane follows
    // from that, so the selection stays put and the evaluation still succeeds.
    if (normal.isZeroLength())
        return Tarn::eOk;
    const KoGeMatrix3d mirror = KoGeMatrix3d::mirroring(KoGePlane(imp->base, normal.normal()));
    // The selection is read in place: a copy that finds no memory comes out empty, and the flip would move nothing.
    return transformSelectionSet(mirror, impOf(this)->selectionSet, context);
}

Tarn::ErrorStatus KoDbBlockFlipAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    writeAllSlots(filer, flipImp(this));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipAction::zsfInFields(KoDbZsfFiler* filer)
{
    // An id translation pass stops after the base class, and the slots keep what they hold.
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    readAllSlots(filer, flipImp(this));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockFlipAction");
    writeZtxAllSlots(filer, flipImp(this));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Without this subclass marker the slots are left as they are and the filer's own status is
    // the answer.
    if (!filer->atSubclassData(u"KoDbBlockFlipAction"))
        return filer->filerStatus();
    // This action adds no groups to those of the slots, so the list is empty and the bits are not
    // looked at afterwards.
    std::uint32_t met = 0;
    return readZtxAllSlots(filer, flipImp(this), met, {});
}
