// Rotate and scale actions.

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
#include "parametric/dynblocks/elements/graph_access.h"

#include <cmath>

// Turns or scales a selection about a base point, for two kinds of action that differ in the slots
// they read and the matrix they build. An evaluation first brings the base point up to date
// through the base class, then fetches the values of the kind's own slots, then hands a matrix
// about the centre to transformSelectionSet. Both kinds keep their own slots behind the base
// point's in one list, so the shared helpers walk that list from kSlotBaseY + 1 to its end. Filing
// goes through the base class first and then the kind's slots, and each reader has to follow the
// order of its writer.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotateAction, KoDbBlockActionWithBasePt,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKROTATEACTION",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockScaleAction, KoDbBlockActionWithBasePt,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKSCALEACTION",
                                           .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

// Gives a writable imp even from a const action. The cast is unchecked and rests on the
// constructor, which hands a KoDbImpBlockRotateAction to the base.
KoDbImpBlockRotateAction* rotateImp(const KoDbBlockRotateAction* action)
{
    return static_cast<KoDbImpBlockRotateAction*>(action->imp());
}

// Unchecked like rotateImp: the constructor of the scale action supplies the matching imp.
KoDbImpBlockScaleAction* scaleImp(const KoDbBlockScaleAction* action)
{
    return static_cast<KoDbImpBlockScaleAction*>(action->imp());
}

// The kind's own slots, those after the base point's, then "BaseX" and "BaseY".
void listKindFirst(const KoDbImpBlockAction* imp, KoArray<KoString>& names)
{
    // The end comes from the list itself, so one loop serves both kinds however many slots they
    // have.
    for (std::size_t i = KoDbImpBlockActionWithBasePt::kSlotBaseY + 1; i < imp->slots.size(); ++i)
        names.append(KoString(imp->slots[i].localName));
    names.append(KoString(imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseX].localName));
    names.append(KoString(imp->slots[KoDbImpBlockActionWithBasePt::kSlotBaseY].localName));
}

// The base point follows its parameters first; a base point that cannot be had leaves the action idle.
Tarn::ErrorStatus updateBasePoint(KoDbBlockActionWithBasePt* action, const KoDbEvalContext* context, bool& proceed)
{
    // The qualified name matters: evaluate called plainly would dispatch back to the rotate or
    // scale action, which calls this function, without end.
    const Tarn::ErrorStatus status = action->KoDbBlockActionWithBasePt::evaluate(context);
    proceed = status == Tarn::eOk;
    // eInvalidInput turns into eOk while proceed stays false, so a caller has to test proceed and
    // not the status. Any other failure comes back as it is, also with proceed false.
    return status == Tarn::eInvalidInput ? Tarn::eOk : status;
}

KoGePoint3d centreOf(const KoDbBlockActionWithBasePt* action)
{
    // The offset is added at each call, so the centre follows the base point that updateBasePoint
    // has just renewed.
    return action->basePoint() + action->basePointOffset();
}

// The kind's slots in exchange filing: node ids from 94 on, then the names from 303 on.
void writeKindSlots(KoDbZtxFiler* filer, const KoDbImpBlockAction* imp, bool interleaved)
{
    // Everything up to kSlotBaseY belongs to the base point and is left out here; group codes are
    // counted from the first slot after it.
    const std::size_t first = KoDbImpBlockActionWithBasePt::kSlotBaseY + 1;
    const std::size_t count = imp->slots.size() - first;
    for (std::size_t i = 0; i < count; ++i) {
        (void)filer->writeUInt32(static_cast<std::int16_t>(kGroupThirdNode + i), imp->slots[first + i].nodeId);
        // With three slots the interleaved layout gives the codes 94, 303, 95, 304, 96, 305, and
        // the other one 94, 95, 96, 303, 304, 305. The rotate action uses the first, the scale
        // action the second.
        if (interleaved)
            (void)filer->writeString(static_cast<std::int16_t>(kGroupThirdConnection + i),
                                     imp->slots[first + i].connection);
    }
    if (!interleaved)
        for (std::size_t i = 0; i < count; ++i)
            (void)filer->writeString(static_cast<std::int16_t>(kGroupThirdConnection + i),
                                     imp->slots[first + i].connection);
}

// Reads the kind's slots in any order; the check bits are, per slot, the node id and then the name.
Tarn::ErrorStatus readKindSlots(KoDbZtxFiler* filer, KoDbImpBlockAction* imp)
{
    const std::size_t first = KoDbImpBlockActionWithBasePt::kSlotBaseY + 1;
    const std::size_t count = imp->slots.size() - first;
    // Two bits a slot: the 32 bits have room for 16 slots.
    std::uint32_t met = 0;
    resbuf item{};
    // Three things end the loop: the end of the object, a failed read, and a group that belongs to
    // no slot.
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // The distance from the first code of each run is the slot's number. With three slots, 95
        // gives node 1 and sets bit 1 << 2 = 4, and 305 gives name 2 and sets bit 2 << 4 = 32. A
        // negative distance or one of count and above is no slot's.
        const int node = item.restype - kGroupThirdNode;
        const int name = item.restype - kGroupThirdConnection;
        if (node >= 0 && static_cast<std::size_t>(node) < count) {
            imp->slots[first + node].nodeId = static_cast<std::uint32_t>(item.resval.rlong);
            met |= 1u << (2 * node);
        } else if (name >= 0 && static_cast<std::size_t>(name) < count) {
            imp->slots[first + name].connection = groupText(item);
            met |= 2u << (2 * name);
        } else {
            (void)filer->pushBackItem();
            // The foreign group has been handed back, so whatever reads next from the filer finds
            // it.
            break;
        }
    }
    // The loop also ends on a failed read, so the filer is asked before the missing groups are: a
    // broken read is reported as such and not as an absent group.
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    for (std::size_t i = 0; i < count; ++i) {
        // Each slot needs both its node id and its name; the first slot that lacks one decides the
        // result. The casts are needed because adding the size_t index widens the code, and braces
        // do not allow narrowing it back silently.
        const Tarn::ErrorStatus status =
            checkRequired(filer, met,
                          {
                              {static_cast<std::int16_t>(kGroupThirdNode + i), 1u << (2 * i), true},
                              {static_cast<std::int16_t>(kGroupThirdConnection + i), 2u << (2 * i), true},
                          });
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

// This format has no codes: a slot is known by its position alone, so the reader has to walk the
// same slots in the same order.
void writeKindSlots(KoDbZsfFiler* filer, const KoDbImpBlockAction* imp)
{
    for (std::size_t i = KoDbImpBlockActionWithBasePt::kSlotBaseY + 1; i < imp->slots.size(); ++i)
        (void)writeSlot(filer, imp->slots[i]);
}

// Single results are dropped here; the callers return the filer's status, which is where a failed
// read shows.
void readKindSlots(KoDbZsfFiler* filer, KoDbImpBlockAction* imp)
{
    for (std::size_t i = KoDbImpBlockActionWithBasePt::kSlotBaseY + 1; i < imp->slots.size(); ++i)
        (void)readSlot(filer, imp->slots[i]);
}

// Whether the normal of the node turns the other way round from the view: then the angle changes sign.
bool turnsAgainstView(const KoDbBlockAction* action, std::uint32_t nodeId)
{
    // The graph is declared before the node, so the node is released first when the function
    // returns.
    OpenedGraph graph;
    // A graph, node or normal that cannot be had answers false, which leaves the angle with its
    // sign.
    if (graph.open(action, KoDb::kForRead) != Tarn::eOk)
        return false;
    OpenedNode node;
    if (node.open(graph.get(), nodeId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const auto* connectable = node.as<KoDbEvalConnectable>();
    KoDbEvalVariant normal;
    if (!connectable || connectable->getConnectionValue(KoString(u"Normal"), normal) != Tarn::eOk)
        return false;
    // True just for a normal with z above 0. A z of 1 gives -1 < 0, so an angle of 0.5 becomes
    // -0.5; a z of -1 or 0 leaves it at 0.5.
    return -normal.z() < 0.0;
}

} // namespace

// Rotate actions

KoDbBlockRotateAction::KoDbBlockRotateAction() : KoDbBlockActionWithBasePt(new KoDbImpBlockRotateAction(this)) {}

// Delegating first makes sure the imp exists before its fields are filled in.
KoDbBlockRotateAction::KoDbBlockRotateAction(const KoString& name, const KoGePoint3d& displayLocation,
                                             const KoGePoint3d& basePoint)
    : KoDbBlockRotateAction()
{
    KoDbImpBlockRotateAction* imp = rotateImp(this);
    imp->name = name;
    imp->displayLocation = displayLocation;
    imp->basePoint = basePoint;
}

KoDbBlockRotateAction::~KoDbBlockRotateAction() = default;

// Names are appended: what the array already holds stays in front of them.
Tarn::ErrorStatus KoDbBlockRotateAction::getConnectionNames(KoArray<KoString>& names) const
{
    listKindFirst(rotateImp(this), names);
    return Tarn::eOk;
}

// The same node is the one whose normal evaluate checks for the sign of the angle.
std::uint32_t KoDbBlockRotateAction::drivingParameterNodeId() const
{
    return rotateImp(this)->slots[KoDbImpBlockRotateAction::kSlotDeltaRotation].nodeId;
}

KoRxClass* KoDbBlockRotateAction::getRxEntity() const
{
    return KoDbBlockRotateActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockRotateAction::sync(const KoDbBlockElementEntity* entity)
{
    // The class of the entity is checked before the base syncs, so an entity of another kind
    // changes nothing.
    if (!KoDbBlockRotateActionEntity::cast(entity))
        return Tarn::eInvalidInput;
    return KoDbBlockActionWithBasePt::sync(entity);
}

Tarn::ErrorStatus KoDbBlockRotateAction::evaluate(const KoDbEvalContext* context)
{
    bool proceed = false;
    Tarn::ErrorStatus status = updateBasePoint(this, context, proceed);
    // The status may well be eOk here: an idle action is no failure.
    if (!proceed)
        return status;
    KoDbImpBlockRotateAction* imp = rotateImp(this);
    KoDbEvalVariant value;
    // proceed is used a second time; eOk with proceed false again means that there is nothing to
    // turn.
    status = beginEvaluation(this, context, {KoDbImpBlockRotateAction::kSlotDeltaRotation}, &value, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    // The value is kept as it came. Only the local angle changes sign, so the stored rotation does
    // not depend on the normal.
    imp->deltaRotation = value.real();
    double angle = imp->deltaRotation;
    if (turnsAgainstView(this, imp->slots[KoDbImpBlockRotateAction::kSlotDeltaRotation].nodeId))
        angle = -angle;
    // The selection is read in place: a copy that finds no memory comes out empty, and nothing would turn.
    return transformSelectionSet(KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis, centreOf(this)),
                                 impOf(this)->selectionSet, context);
}

Tarn::ErrorStatus KoDbBlockRotateAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockActionWithBasePt::zsfOutFields(filer);
    // A filer that carries no plain fields stops after the base's part, and the kind's slots are
    // not written to it.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    writeKindSlots(filer, rotateImp(this));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotateAction::zsfInFields(KoDbZsfFiler* filer)
{
    // A filer that only translates ids gets no further than the base's part; the slots are left as
    // they are.
    if (KoDbBlockActionWithBasePt::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    readKindSlots(filer, rotateImp(this));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotateAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockActionWithBasePt::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The record of a rotate action has always carried this marker.
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockRotationAction");
    // Interleaved: each node id is followed at once by its connection name.
    writeKindSlots(filer, rotateImp(this), true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockRotateAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockActionWithBasePt::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // The marker differs from the class name and has to match the one ztxOutFields writes. If it
    // is not next, the slots stay untouched and the result is the filer's status, which may be
    // eOk.
    if (!filer->atSubclassData(u"KoDbBlockRotationAction"))
        return filer->filerStatus();
    return readKindSlots(filer, rotateImp(this));
}

// Scale actions

KoDbBlockScaleAction::KoDbBlockScaleAction() : KoDbBlockActionWithBasePt(new KoDbImpBlockScaleAction(this)) {}

// The scale type is not among the arguments; it stays as the imp was made with until setScaleType
// or a read changes it.
KoDbBlockScaleAction::KoDbBlockScaleAction(const KoString& name, const KoGePoint3d& displayLocation,
                                           const KoGePoint3d& basePoint)
    : KoDbBlockScaleAction()
{
    KoDbImpBlockScaleAction* imp = scaleImp(this);
    imp->name = name;
    imp->displayLocation = displayLocation;
    imp->basePoint = basePoint;
}

KoDbBlockScaleAction::~KoDbBlockScaleAction() = default;

KoDbBlockActionXYType KoDbBlockScaleAction::scaleType() const
{
    assertReadEnabled();
    return scaleImp(this)->scaleType;
}

// No value is refused here; one outside the three known types makes evaluate do nothing.
Tarn::ErrorStatus KoDbBlockScaleAction::setScaleType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    scaleImp(this)->scaleType = type;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockScaleAction::getConnectionNames(KoArray<KoString>& names) const
{
    listKindFirst(scaleImp(this), names);
    return Tarn::eOk;
}

// The slot of the overall scale names the parameter, also when the type is kActionX or kActionY.
std::uint32_t KoDbBlockScaleAction::drivingParameterNodeId() const
{
    return scaleImp(this)->slots[KoDbImpBlockScaleAction::kSlotScale].nodeId;
}

KoRxClass* KoDbBlockScaleAction::getRxEntity() const
{
    return KoDbBlockScaleActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockScaleAction::sync(const KoDbBlockElementEntity* entity)
{
    const auto* scaleEntity = KoDbBlockScaleActionEntity::cast(entity);
    if (!scaleEntity)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlockActionWithBasePt::sync(entity);
    // The type is taken over only after the base has synced, through the setter and its check for
    // write access.
    return status != Tarn::eOk ? status : setScaleType(scaleEntity->scaleType());
}

Tarn::ErrorStatus KoDbBlockScaleAction::evaluate(const KoDbEvalContext* context)
{
    bool proceed = false;
    Tarn::ErrorStatus status = updateBasePoint(this, context, proceed);
    if (!proceed)
        return status;
    KoDbImpBlockScaleAction* imp = scaleImp(this);
    // The values arrive in the order of the slots named in the call: scale, x scale, y scale.
    KoDbEvalVariant values[3];
    status = beginEvaluation(this, context,
                             {KoDbImpBlockScaleAction::kSlotScale, KoDbImpBlockScaleAction::kSlotXScale,
                              KoDbImpBlockScaleAction::kSlotYScale},
                             values, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    // All three are stored whatever the type, though just one of them becomes the factor.
    imp->scale = values[0].real();
    imp->xScale = values[1].real();
    imp->yScale = values[2].real();
    double factor = 0.0;
    // The type chooses which value is used, not a direction: the matrix below takes a single
    // factor. With kActionX and an x scale of 2 the selection is scaled by 2 about the centre.
    switch (imp->scaleType) {
    case kActionXY: factor = imp->scale; break;
    case kActionX: factor = imp->xScale; break;
    case kActionY: factor = imp->yScale; break;
    default: return Tarn::eOk;
    }
    // Written as a negated range so that a NaN, for which both comparisons are false, is turned
    // away too. 0, 1e-6 and 1e6 leave the selection alone with eOk; -2 passes, as the size alone
    // is tested.
    if (!(std::fabs(factor) > 1e-6 && std::fabs(factor) < 1e6))
        return Tarn::eOk;
    // The selection is read in place, as the rotation's is.
    return transformSelectionSet(KoGeMatrix3d::scaling(factor, centreOf(this)), impOf(this)->selectionSet, context);
}

Tarn::ErrorStatus KoDbBlockScaleAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockActionWithBasePt::zsfOutFields(filer);
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return filer->filerStatus();
    // The slots come first and the type's byte last; zsfInFields reads in this order.
    writeKindSlots(filer, scaleImp(this));
    (void)filer->writeUInt8(static_cast<std::uint8_t>(scaleImp(this)->scaleType));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockScaleAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockActionWithBasePt::zsfInFields(filer) != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return filer->filerStatus();
    readKindSlots(filer, scaleImp(this));
    std::uint8_t type = 0;
    // A failed read keeps the type the action had. The byte itself is taken over without a range
    // check.
    if (filer->readUInt8(&type) == Tarn::eOk)
        scaleImp(this)->scaleType = static_cast<KoDbBlockActionXYType>(type);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockScaleAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockActionWithBasePt::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    // The exchange record has no place for the scale type.
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockScaleAction");
    // All node ids, then all names. readKindSlots takes either layout, since it goes by code and
    // not by place.
    writeKindSlots(filer, scaleImp(this), false);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockScaleAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockActionWithBasePt::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockScaleAction"))
        return filer->filerStatus();
    // The scale type is not touched by this read and stays as it was.
    return readKindSlots(filer, scaleImp(this));
}
