// Stretch actions.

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

// Shifts a selection by a displacement, but moves only the inner points of whatever has points
// inside a frame. The frame and the selection set together determine two maps of point indices,
// one for entities and one for graph nodes, so setting either rebuilds the maps, and two event
// callbacks rebuild them again. An evaluation relies on the maps as they stand: it moves whole
// what has no entity entry, then has moveStretchPoints shift the listed points. Filing writes the
// slots, the frame, the maps and the settings, and the maps read from a file are used without
// being rebuilt here.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockStretchAction, KoDbBlockAction, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKSTRETCHACTION", .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

// An unchecked cast that rests on the constructors, which give the base a
// KoDbImpBlockStretchAction; a const action yields a writable imp as well.
KoDbImpBlockStretchAction* stretchImp(const KoDbBlockStretchAction* action)
{
    return static_cast<KoDbImpBlockStretchAction*>(action->imp());
}

// Node maps came with this maintenance release of version 25; soft ids after the one before.
constexpr std::uint32_t kNodeMapsAfter = 65;
// Both limits matter to the readers alone: the writers file soft ids and the node map without
// asking for a release.
constexpr std::uint32_t kSoftIdsAfter = 64;

// Entity and node indices share code 94. That works because the map readers ask for groups in a
// fixed sequence and never go by the code alone. One entity with points 0 and 2 is filed as 73 =
// 1, 331 = its id, 74 = 2, 94 = 0, 94 = 2.
constexpr StretchMapCodes kStretchCodes{
    .entityCount = 73,
    .entityId = 331,
    .entityIdOld = 341,
    .entityIndexCount = 74,
    .entityIndex = 94,
    .nodeCount = 75,
    .nodeId = 95,
    .nodeIndexCount = 76,
    .nodeIndex = 94,
    .wideIndices = true,
};

// Announces the vertices: a 4 in this group is followed by four groups of kGroupFrameVertex.
constexpr std::int16_t kGroupFrameCount = 72;

} // namespace

KoDbBlockStretchAction::KoDbBlockStretchAction() : KoDbBlockAction(new KoDbImpBlockStretchAction(this)) {}

KoDbBlockStretchAction::KoDbBlockStretchAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockStretchAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockStretchAction::~KoDbBlockStretchAction() = default;

// The array is built anew for each call, so changing it leaves the frame alone; setStretchFrame is
// the way to change that.
KoGePoint2dArray KoDbBlockStretchAction::stretchFrame() const
{
    assertReadEnabled();
    return stretchImp(this)->stretch.frameArray();
}

Tarn::ErrorStatus KoDbBlockStretchAction::setStretchFrame(const KoGePoint2dArray& frame)
{
    assertWriteEnabled();
    // replaceFrame answers false for a frame equal to the present one; the maps are then kept and
    // the result is eOk.
    return stretchImp(this)->stretch.replaceFrame(frame) ? rebuildStretchMaps() : Tarn::eOk;
}

// The maps are emptied before they are filled, so after a failure they hold only what was found up
// to then.
Tarn::ErrorStatus KoDbBlockStretchAction::rebuildStretchMaps()
{
    assertWriteEnabled();
    return stretchImp(this)->stretch.rebuild(impOf(this)->selectionSet);
}

Tarn::ErrorStatus KoDbBlockStretchAction::setSelectionSet(const KoDbObjectIdArray& selection)
{
    // The rebuild reads the stored selection, so the base has to take the new one first.
    const Tarn::ErrorStatus status = KoDbBlockAction::setSelectionSet(selection);
    return status != Tarn::eOk ? status : rebuildStretchMaps();
}

// Points may have moved since the maps were made, so they are worked out again. Without write
// access they stay as last built, and a failed rebuild goes unreported because the callback
// returns nothing.
void KoDbBlockStretchAction::OnEndEditStarted(KoDbObjectId, KoDbObjectId)
{
    KoDbBlockActionWriteGuard guard(this);
    if (guard.isWriteEnabled())
        (void)rebuildStretchMaps();
}

void KoDbBlockStretchAction::OnBeginSaveStarted(KoDbObjectId, KoDbObjectId)
{
    KoDbBlockActionWriteGuard guard(this);
    // Same condition as in the callback above: no write access, no rebuild.
    if (guard.isWriteEnabled())
        (void)rebuildStretchMaps();
}

Tarn::ErrorStatus KoDbBlockStretchAction::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    // Going through setStretchFrame brings the write check, and the rebuild when the transform
    // really changes the frame.
    return setStretchFrame(stretchImp(this)->stretch.transformedFrame(transform));
}

bool KoDbBlockStretchAction::transformsElementWhole(std::uint32_t nodeId) const
{
    // A node has an entry only when some of its points lie inside the frame; such a node is moved
    // by those points and not as a whole.
    return !stretchImp(this)->stretch.nodes.contains(nodeId);
}

void KoDbBlockStretchAction::adjacentNodeRemoved(std::uint32_t nodeId)
{
    {
        // The inner block ends the guard before the base handles the removal. Erasing an id that
        // has no entry changes nothing.
        KoDbBlockActionWriteGuard guard(this);
        if (guard.isWriteEnabled())
            stretchImp(this)->stretch.nodes.erase(nodeId);
    }
    KoDbBlockAction::adjacentNodeRemoved(nodeId);
}

KoDbBlockActionXYType KoDbBlockStretchAction::distanceType() const
{
    assertReadEnabled();
    return stretchImp(this)->settings.distanceType;
}

Tarn::ErrorStatus KoDbBlockStretchAction::setDistanceType(KoDbBlockActionXYType type)
{
    assertWriteEnabled();
    // The settings shape the displacement and not the maps, so none of the three setters rebuilds.
    stretchImp(this)->settings.distanceType = type;
    return Tarn::eOk;
}

double KoDbBlockStretchAction::distanceMultiplier() const
{
    assertReadEnabled();
    return stretchImp(this)->settings.distanceMultiplier;
}

Tarn::ErrorStatus KoDbBlockStretchAction::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    stretchImp(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockStretchAction::angleOffset() const
{
    assertReadEnabled();
    return stretchImp(this)->settings.angleOffset;
}

Tarn::ErrorStatus KoDbBlockStretchAction::setAngleOffset(double angle)
{
    assertWriteEnabled();
    stretchImp(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

std::uint32_t KoDbBlockStretchAction::drivingParameterNodeId() const
{
    // The slot numbers are those of the move action; the stretch imp has to keep its two delta
    // slots in the same places.
    return stretchImp(this)->slots[KoDbImpBlockMoveAction::kSlotDeltaX].nodeId;
}

KoRxClass* KoDbBlockStretchAction::getRxEntity() const
{
    return KoDbBlockStretchActionEntity::desc();
}

Tarn::ErrorStatus KoDbBlockStretchAction::sync(const KoDbBlockElementEntity* entity)
{
    const auto* stretchEntity = KoDbBlockStretchActionEntity::cast(entity);
    if (entity && !stretchEntity)
        return Tarn::eInvalidInput;
    // Each step runs only while all before it went well. Steps already taken are not undone when a
    // later one fails.
    Tarn::ErrorStatus status = KoDbBlockAction::sync(entity);
    if (status == Tarn::eOk)
        status = setStretchFrame(stretchEntity->stretchFrame());
    if (status == Tarn::eOk)
        status = setDistanceMultiplier(stretchEntity->distanceMultiplier());
    if (status == Tarn::eOk)
        status = setAngleOffset(stretchEntity->angleOffset());
    if (status == Tarn::eOk)
        status = setDistanceType(stretchEntity->distanceType());
    return status;
}

Tarn::ErrorStatus KoDbBlockStretchAction::evaluate(const KoDbEvalContext* context)
{
    KoGeVector3d displacement;
    bool proceed = false;
    const Tarn::ErrorStatus status = evaluateDisplacement(this, context, displacement, proceed);
    // eOk without proceed means that no displacement is to be applied; nothing is moved.
    if (status != Tarn::eOk || !proceed)
        return status;
    const StretchData& data = stretchImp(this)->stretch;
    // What has no point inside the frame moves whole; a failure there is the evaluation's. The list of it is whole
    // or the evaluation finds no memory: one cut short would leave part of the selection where it was.
    KoDbObjectIdArray moved;
    // Take a selection of A, B and C where only B has an entry, with points 1 and 2. A and C go on
    // this list and are translated, and B has its points 1 and 2 shifted below. The list looks at
    // the entity map alone, so elements with inner points are on it too; transformsElementWhole
    // tells those apart.
    Tarn::ErrorStatus whole = data.wholeMoveList(impOf(this)->selectionSet, moved);
    if (whole == Tarn::eOk)
        whole = transformSelectionSet(KoGeMatrix3d::translation(displacement), moved, context);
    if (whole != Tarn::eOk)
        return whole;
    // The false lets attribute definitions move even if they keep their place otherwise.
    return moveStretchPoints(this, data, displacement, context, false);
}

Tarn::ErrorStatus KoDbBlockStretchAction::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbDisplacementSettings& settings = stretchImp(this)->settings;
    // Only the direction of the displacement is adapted here. The frame is left alone;
    // transformDefinitionBy is what changes it.
    settings.angleOffset = transformedAngleOffset(settings.angleOffset, transform);
    return Tarn::eOk;
}

bool KoDbBlockStretchAction::hasInstanceData() const
{
    return true;
}

Tarn::ErrorStatus KoDbBlockStretchAction::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::saveInstanceData(chain);
    // The angle offset goes behind the base's data, and loadInstanceData has to take the two in
    // the same order.
    return status == Tarn::eOk ? saveAngleOffset(chain, stretchImp(this)->settings.angleOffset) : status;
}

Tarn::ErrorStatus KoDbBlockStretchAction::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlockAction::loadInstanceData(chain, isNewest);
    // The chain is passed by reference to both calls, so the base can move it on before the offset
    // is read. If the base fails, the offset keeps its value.
    return status == Tarn::eOk ? loadAngleOffset(chain, stretchImp(this)->settings.angleOffset) : status;
}

Tarn::ErrorStatus KoDbBlockStretchAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockStretchAction* imp = stretchImp(this);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX]);
    (void)writeSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY]);
    // No codes mark the parts in this format, so slots, frame, maps and settings have to come in
    // exactly the order zsfInFields reads them.
    writeStretchFrame(filer, imp->stretch);
    writeStretchMaps(filer, imp->stretch);
    writeSettings(filer, imp->settings, true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockStretchAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpBlockStretchAction* imp = stretchImp(this);
    (void)readSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX]);
    (void)readSlot(filer, imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY]);
    readStretchFrame(filer, imp->stretch);
    // Older drawings have entity ids of another kind or no node map. Both must be known before
    // reading, as a wrong choice would shift everything filed behind, the settings first.
    readStretchMaps(filer, imp->stretch, isNewerThan(kSoftIdsAfter), isNewerThan(kNodeMapsAfter));
    readSettings(filer, imp->settings, true);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockStretchAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpBlockStretchAction* imp = stretchImp(this);
    const ConnectionSlot& x = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX];
    const ConnectionSlot& y = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY];
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockStretchAction");
    (void)filer->writeUInt32(kGroupFirstNode, x.nodeId);
    (void)filer->writeString(kGroupFirstConnection, x.connection);
    (void)filer->writeUInt32(kGroupSecondNode, y.nodeId);
    (void)filer->writeString(kGroupSecondConnection, y.connection);
    (void)filer->writeUInt16(kGroupFrameCount, static_cast<std::uint16_t>(imp->stretch.frame.size()));
    // One group for each vertex, right behind the count; readZtxFrame accepts nothing else between
    // them.
    for (const KoGePoint2d& vertex : imp->stretch.frame)
        (void)filer->writePoint2d(kGroupFrameVertex, vertex);
    writeZtxStretchMaps(filer, imp->stretch, kStretchCodes);
    (void)filer->writeDouble(kGroupMultiplier, imp->settings.distanceMultiplier);
    (void)filer->writeDouble(kGroupAngleOffset, imp->settings.angleOffset);
    (void)filer->writeUInt8(kGroupDistanceType, static_cast<std::uint8_t>(imp->settings.distanceType));
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockStretchAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    // Without the marker nothing of the action is changed and the filer's status is the answer.
    if (!filer->atSubclassData(u"KoDbBlockStretchAction"))
        return filer->filerStatus();
    KoDbImpBlockStretchAction* imp = stretchImp(this);
    ConnectionSlot& x = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaX];
    ConnectionSlot& y = imp->slots[KoDbImpBlockMoveAction::kSlotDeltaY];
    // Decides whether the entity map is expected with ids under code 331 or under the older 341.
    const bool softIds = isNewerThan(kSoftIdsAfter);
    // One bit for each kind of group met; the same bits are listed in the final check.
    std::uint32_t met = 0;
    resbuf item{};
    bool done = false;
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        // Holds the result of the readers that take a whole run of groups; plain values leave it
        // at eOk.
        Tarn::ErrorStatus run = Tarn::eOk;
        switch (item.restype) {
        case kGroupFirstNode:
            x.nodeId = static_cast<std::uint32_t>(item.resval.rlong);
            met |= 1;
            break;
        case kGroupSecondNode:
            y.nodeId = static_cast<std::uint32_t>(item.resval.rlong);
            met |= 2;
            break;
        case kGroupFirstConnection:
            x.connection = groupText(item);
            met |= 4;
            break;
        case kGroupSecondConnection:
            y.connection = groupText(item);
            met |= 8;
            break;
        case kStretchCodes.entityCount:
            // The count group only opens the map. The reader called here takes all groups that
            // belong to it, so this loop does not see the ids and indices.
            run = readZtxEntityMap(filer, item.resval.rint, imp->stretch, kStretchCodes, softIds);
            met |= 16;
            break;
        case kGroupMultiplier:
            imp->settings.distanceMultiplier = item.resval.rreal;
            met |= 32;
            break;
        case kGroupAngleOffset:
            imp->settings.angleOffset = item.resval.rreal;
            met |= 64;
            break;
        // The old code sets the same bit as the new one, so either of them satisfies the check for
        // the distance type.
        case kGroupDistanceType:
        case kGroupDistanceTypeOld:
            imp->settings.distanceType = static_cast<KoDbBlockActionXYType>(item.resval.rint);
            met |= 128;
            break;
        case kGroupFrameCount:
            run = readZtxFrame(filer, item.resval.rint, imp->stretch);
            met |= 256;
            break;
        case kStretchCodes.nodeCount:
            run = readZtxNodeMap(filer, item.resval.rint, imp->stretch, kStretchCodes);
            met |= 512;
            break;
        default:
            (void)filer->pushBackItem();
            // A break inside the switch leaves only the switch, so the flag carries the end out to
            // the loop. The group that was not known has been handed back for the next reader.
            done = true;
            break;
        }
        if (run != Tarn::eOk)
            return run;
        if (done)
            break;
    }
    // A filer in a failed state is reported before any group is called missing.
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    // With all groups met the bits add up to 1023. A drawing from before the node maps reaches 511
    // and still passes, as the last entry is then not required.
    return checkRequired(filer, met,
                         {
                             {kGroupFirstNode, 1, true},
                             {kGroupSecondNode, 2, true},
                             {kGroupFirstConnection, 4, true},
                             {kGroupSecondConnection, 8, true},
                             {kStretchCodes.entityCount, 16, true},
                             {kGroupMultiplier, 32, true},
                             {kGroupAngleOffset, 64, true},
                             {kGroupDistanceType, 128, true},
                             {kGroupFrameCount, 256, true},
                             {kStretchCodes.nodeCount, 512, isNewerThan(kNodeMapsAfter)},
                         });
}
