// Polar stretch actions.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_parameter.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "parametric/dynblocks/actions/action_imp.h"
#include "parametric/dynblocks/actions/move_filing.h"
#include "parametric/dynblocks/elements/action_slots.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/elements/instance_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Turns a selection about the end of a line that stays put, then stretches it along the line's new
// direction, and keeps, edits and files what that needs. The shared state sits in the
// implementation object: the stretch frame with the maps derived from it, the selection, the
// rotate-only set with its graph nodes, and the multiplier and angle offset. A new frame or
// selection goes through rebuildStretchMaps, so that evaluation meets maps that fit both.
// Evaluation turns selected and rotate-only objects first and moves only selected ones afterwards.
// The binary writer and reader must keep the same field order, while the exchange reader takes its
// groups in any order and checks at the end which ones came.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarStretchAction, KoDbBlockAction,
                                           .drawingVersion = KoDb::kZsf2007, .maintenanceVersion = 55,
                                           .proxyFlags = 1153, .ztxName = u"BLOCKPOLARSTRETCHACTION",
                                           .appName = u"Plexibase Classes")

using namespace kodb::dynblocks;

namespace {

using Imp = KoDbImpBlockPolarStretchAction;

// The cast holds because the constructor hands the base class an Imp. The pointer is writable even
// for a const action, so callers that change something must secure write access themselves.
Imp* polarImp(const KoDbBlockPolarStretchAction* action)
{
    return static_cast<Imp*>(action->imp());
}

// Drawings newer than this hold the stretch node map and the rotate-only node list. For older ones
// the binary reader passes over both and the exchange reader does not require them.
constexpr std::uint32_t kNodeMapsAfter = 65;
// Drawings newer than this hold the selected ids as soft pointers, older ones as hard pointers. In
// exchange filing it also decides between group 331 and group 341 for the rotate-only ids.
constexpr std::uint32_t kSoftIdsAfter = 64;

// The polar stretch files its map indices as 16-bit values, and its multiplier and angle offset under each
// other's codes of the move action.
constexpr StretchMapCodes kPolarCodes{
    .entityCount = 74,
    .entityId = 332,
    .entityIdOld = 341,
    .entityIndexCount = 75,
    .entityIndex = 76,
    .nodeCount = 78,
    .nodeId = 98,
    .nodeIndexCount = 79,
    .nodeIndex = 76,
    .wideIndices = false,
};

// Each count group is followed directly by its items: 73 by vertices under 1011, 72 by ids under
// 331 or 341, 77 by node ids under 91. The multiplier and offset codes must be taken from here,
// not from ActionKindGroup, where 140 and 141 mean the reverse.
enum PolarGroup : std::int16_t {
    kGroupPolarMultiplier = 141,
    kGroupPolarAngleOffset = 140,
    kGroupFrameCount = 73,
    kGroupRotateOnlyCount = 72,
    kGroupRotateOnlyId = 331,
    kGroupRotateOnlyElementCount = 77,
    kGroupRotateOnlyElement = 91,
};

KoGePoint3d pointOf(const KoDbEvalVariant& value)
{
    return {value.x(), value.y(), value.z()};
}

// The direction in the XY plane in radians, from -pi to pi; (0, 2, 5) gives pi/2. A vector whose
// planar length is 1e-10 or less has no usable direction and counts as angle 0.
double planarAngle(const KoGeVector3d& v)
{
    return std::hypot(v.x, v.y) > 1e-10 ? std::atan2(v.y, v.x) : 0.0;
}

} // namespace

KoDbBlockPolarStretchAction::KoDbBlockPolarStretchAction() : KoDbBlockAction(new Imp(this)) {}

// Delegates to the default constructor first, since the name and location are stored in the Imp
// made there.
KoDbBlockPolarStretchAction::KoDbBlockPolarStretchAction(const KoString& name, const KoGePoint3d& displayLocation)
    : KoDbBlockPolarStretchAction()
{
    impOf(this)->name = name;
    impOf(this)->displayLocation = displayLocation;
}

KoDbBlockPolarStretchAction::~KoDbBlockPolarStretchAction() = default;

KoGePoint2dArray KoDbBlockPolarStretchAction::stretchFrame() const
{
    assertReadEnabled();
    return polarImp(this)->stretch.frameArray();
}

// The maps depend on the frame, so they are rebuilt when replaceFrame returns true; when it
// returns false they stay as they are and the call succeeds.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::setStretchFrame(const KoGePoint2dArray& frame)
{
    assertWriteEnabled();
    return polarImp(this)->stretch.replaceFrame(frame) ? rebuildStretchMaps() : Tarn::eOk;
}

// Works from the stored frame and the stored selection, so both must be in place before the call.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::rebuildStretchMaps()
{
    assertWriteEnabled();
    return polarImp(this)->stretch.rebuild(impOf(this)->selectionSet);
}

// The base class stores the selection first because the rebuild reads it from there. If that
// fails, the maps are left alone.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::setSelectionSet(const KoDbObjectIdArray& selection)
{
    const Tarn::ErrorStatus status = KoDbBlockAction::setSelectionSet(selection);
    return status != Tarn::eOk ? status : rebuildStretchMaps();
}

KoDbObjectIdArray KoDbBlockPolarStretchAction::rotateOnlySelectionSet() const
{
    assertReadEnabled();
    return polarImp(this)->rotateOnlySelectionSet;
}

// Replaces the set, the list of graph nodes belonging to it and the edges from this action to
// those nodes. Copies and the node list are made before anything changes; then the old edges go
// and new ones are made node by node. An edge that would close a cycle brings back the previous
// set and ends the call.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::setRotateOnlySelectionSet(const KoDbObjectIdArray& selection)
{
    assertWriteEnabled();
    Imp* imp = polarImp(this);
    // An array copied without the memory for it comes out empty: the copies are checked before the set changes.
    KoDbObjectIdArray chosen = selection;
    if (chosen.length() != selection.length())
        return Tarn::eOutOfMemory;
    if (nodeId() == 0) {
        // Outside a graph there are no element nodes to follow.
        imp->rotateOnlySelectionSet = std::move(chosen);
        imp->rotateOnlyElements.clear();
        auditAlertState();
        return Tarn::eOk;
    }
    OpenedGraph graph;
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // The nodes are listed before any edge goes, so that a list cut short leaves the sets and edges as they were.
    KoArray<std::uint32_t> nodeIds;
    status = graph->getAllNodes(nodeIds);
    if (status != Tarn::eOk)
        return status;
    // Kept, with the node list below, for the way back when a new edge closes a cycle.
    KoDbObjectIdArray previous = imp->rotateOnlySelectionSet;
    if (previous.length() != imp->rotateOnlySelectionSet.length())
        return Tarn::eOutOfMemory;
    const std::vector<std::uint32_t> previousElements = imp->rotateOnlyElements;
    for (auto at = previousElements.rbegin(); at != previousElements.rend(); ++at) {
        const Tarn::ErrorStatus removed = graph->removeEdge(nodeId(), *at);
        // An edge or node that is already gone is as good as removed, so only other failures end
        // the call.
        if (removed != Tarn::eOk && removed != Tarn::eGraphEdgeNotFound && removed != Tarn::eGraphNodeNotFound)
            return removed;
    }
    imp->rotateOnlyElements.clear();
    imp->rotateOnlySelectionSet = std::move(chosen);
    auditAlertState();
    // The node in the base slot drives this action, so the loop passes over it, as it does over
    // the action's own node. Selecting the driving parameter thus keeps its object in the set but
    // lists no node for it.
    const std::uint32_t driving = drivingParameterNodeId();
    // Every selected object is looked up among all nodes of the graph, from the last selected to
    // the first. If A is node 3 and B is node 5, the selection {A, B} gives the node list {5, 3}.
    // Plain entities match no node and stay in the object set alone.
    for (int i = selection.length() - 1; i >= 0; --i) {
        for (int n = 0; n < nodeIds.length(); ++n) {
            if (nodeIds[n] == nodeId() || nodeIds[n] == driving)
                continue;
            OpenedNode node;
            // A node that cannot be opened is passed over, and a null id in the selection matches
            // nothing.
            if (node.open(graph.get(), nodeIds[n], KoDb::kForRead) != Tarn::eOk ||
                node.get()->objectId() != selection[i] || selection[i].isNull())
                continue;
            const auto* parameter = KoDbBlockParameter::cast(node.get());
            const bool isAction = KoDbBlockAction::cast(node.get()) != nullptr;
            if (!parameter && !isAction)
                continue;
            // Actions, base point parameters and parameters that chain actions get an edge; other
            // parameters are listed without one. The parameter pointer may be used last because a
            // node that is no action has passed the test above as a parameter.
            const bool chains = isAction || KoDbBlockBasepointParameter::cast(node.get()) || parameter->chainActions();
            if (chains) {
                const Tarn::ErrorStatus added = graph->addEdge(nodeId(), nodeIds[n]);
                // The graph may report the cycle itself or accept the edge and leave it to
                // closesCycle, so both are asked.
                if (added == Tarn::eGraphCyclesFound || closesCycle(graph.get(), nodeIds[n])) {
                    // The edge just made, or counted up, goes with the others of the new set.
                    if (added == Tarn::eOk || added == Tarn::eGraphEdgeAlreadyExists)
                        (void)graph->removeEdge(nodeId(), nodeIds[n]);
                    // The previous set and its edges come back.
                    for (const std::uint32_t made : imp->rotateOnlyElements)
                        (void)graph->removeEdge(nodeId(), made);
                    for (const std::uint32_t kept : previousElements)
                        (void)graph->addEdge(nodeId(), kept);
                    imp->rotateOnlySelectionSet = std::move(previous);
                    imp->rotateOnlyElements = previousElements;
                    return Tarn::eGraphCyclesFound;
                }
                // Any other failure leaves this node out of the list but lets the rest go on. The
                // last such failure is returned, with the new set in place.
                if (added != Tarn::eOk && added != Tarn::eGraphEdgeAlreadyExists) {
                    status = added;
                    continue;
                }
            }
            imp->rotateOnlyElements.push_back(nodeIds[n]);
        }
    }
    return status;
}

KoArray<std::uint32_t> KoDbBlockPolarStretchAction::rotateOnlyElementSelectionSet() const
{
    assertReadEnabled();
    KoArray<std::uint32_t> nodes;
    for (const std::uint32_t node : polarImp(this)->rotateOnlyElements)
        nodes.append(node);
    return nodes;
}

KoDbObjectIdArray KoDbBlockPolarStretchAction::rotateOnlyElementSelectionIds() const
{
    assertReadEnabled();
    return objectIdsOfNodes(this, polarImp(this)->rotateOnlyElements);
}

// Rebuilds the maps after an edit, provided the guard gets write access. The result is dropped
// because a notification has no way to return it.
void KoDbBlockPolarStretchAction::OnEndEditStarted(KoDbObjectId, KoDbObjectId)
{
    KoDbBlockActionWriteGuard guard(this);
    if (guard.isWriteEnabled())
        (void)rebuildStretchMaps();
}

// Rebuilds the maps ahead of a save, under the same guard, so that the filed maps match the
// current frame and selection.
void KoDbBlockPolarStretchAction::OnBeginSaveStarted(KoDbObjectId, KoDbObjectId)
{
    KoDbBlockActionWriteGuard guard(this);
    if (guard.isWriteEnabled())
        (void)rebuildStretchMaps();
}

// Goes through setStretchFrame so that the maps follow the transformed frame. The angle offset is
// not touched here; transformBy changes that.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::transformDefinitionBy(const KoGeMatrix3d& transform)
{
    return setStretchFrame(polarImp(this)->stretch.transformedFrame(transform));
}

// While evaluate turns the selection, every node is transformed as a whole. At other times a node
// in the stretch node map is not, because its points are moved singly at the end of evaluate.
bool KoDbBlockPolarStretchAction::transformsElementWhole(std::uint32_t nodeId) const
{
    const Imp* imp = polarImp(this);
    return imp->turning || !imp->stretch.nodes.contains(nodeId);
}

// Takes the removed node out of both places that hold node ids, or it would be filed and looked up
// again later. The inner block ends the guard before the base class is called, which happens even
// without write access.
void KoDbBlockPolarStretchAction::adjacentNodeRemoved(std::uint32_t nodeId)
{
    {
        KoDbBlockActionWriteGuard guard(this);
        if (guard.isWriteEnabled()) {
            Imp* imp = polarImp(this);
            std::erase(imp->rotateOnlyElements, nodeId);
            imp->stretch.nodes.erase(nodeId);
        }
    }
    KoDbBlockAction::adjacentNodeRemoved(nodeId);
}

// The base class works out the state first; this step can only clear a bit. One rotate-only object
// that is valid and not erased is enough: a state of 0x6 becomes 0x2. With an empty set the base
// result stands.
void KoDbBlockPolarStretchAction::auditAlertState()
{
    KoDbBlockAction::auditAlertState();
    constexpr std::uint32_t kNothingSelected = 0x4;
    Imp* imp = polarImp(this);
    const KoDbObjectIdArray& rotateOnly = imp->rotateOnlySelectionSet;
    for (int i = 0; i < rotateOnly.length(); ++i)
        if (rotateOnly[i].isValid() && !rotateOnly[i].isErased()) {
            imp->alertState &= ~kNothingSelected;
            break;
        }
}

double KoDbBlockPolarStretchAction::distanceMultiplier() const
{
    assertReadEnabled();
    return polarImp(this)->settings.distanceMultiplier;
}

// The factor applies to the change in length, not to the turn, and any value is taken: 0 leaves a
// pure turn, a negative one reverses the stretch. The maps do not depend on it and need no
// rebuild.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::setDistanceMultiplier(double multiplier)
{
    assertWriteEnabled();
    polarImp(this)->settings.distanceMultiplier = multiplier;
    return Tarn::eOk;
}

double KoDbBlockPolarStretchAction::angleOffset() const
{
    assertReadEnabled();
    return polarImp(this)->settings.angleOffset;
}

// In radians, counterclockwise about the Z axis; evaluate adds it to the direction of the stretch
// after the turn.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::setAngleOffset(double angle)
{
    assertWriteEnabled();
    polarImp(this)->settings.angleOffset = angle;
    return Tarn::eOk;
}

std::uint32_t KoDbBlockPolarStretchAction::drivingParameterNodeId() const
{
    return polarImp(this)->slots[Imp::kSlotBase].nodeId;
}

KoRxClass* KoDbBlockPolarStretchAction::getRxEntity() const
{
    return KoDbBlockPolarStretchActionEntity::desc();
}

// An entity of another kind is refused before anything changes. Each later step runs only if the
// one before succeeded, and what earlier steps have set stays when a later one fails.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::sync(const KoDbBlockElementEntity* entity)
{
    const auto* polarEntity = KoDbBlockPolarStretchActionEntity::cast(entity);
    if (entity && !polarEntity)
        return Tarn::eInvalidInput;
    Tarn::ErrorStatus status = KoDbBlockAction::sync(entity);
    if (status == Tarn::eOk)
        status = setStretchFrame(polarEntity->stretchFrame());
    if (status == Tarn::eOk)
        status = setDistanceMultiplier(polarEntity->distanceMultiplier());
    if (status == Tarn::eOk)
        status = setAngleOffset(polarEntity->angleOffset());
    return status;
}

namespace {

// The selection and the rotate-only set, each id once.
KoDbObjectIdArray turningList(const KoDbObjectIdArray& selection, const KoDbObjectIdArray& rotateOnly)
{
    // With {A, B} selected and {B, C} rotate-only the result is {A, B, C}. Without the search B
    // would stand in the list twice and could be turned twice.
    KoDbObjectIdArray list = selection;
    for (int i = 0; i < rotateOnly.length(); ++i) {
        bool held = false;
        for (int j = 0; j < list.length() && !held; ++j)
            held = list[j] == rotateOnly[i];
        if (!held)
            list.append(rotateOnly[i]);
    }
    return list;
}

} // namespace

// Works in two passes: a turn of all chosen objects about the fixed end, then a shift of the
// selected ones by the change in length. For a base at (0, 0) and an end going from (10, 0) to (0,
// 15), with multiplier 1 and offset 0, everything turns by pi/2 about the base and the stretch is
// then (0, 5).
Tarn::ErrorStatus KoDbBlockPolarStretchAction::evaluate(const KoDbEvalContext* context)
{
    Imp* imp = polarImp(this);
    // Filled in the order of the slots listed in the call below; the indices used further down
    // rely on that order.
    KoDbEvalVariant values[6];
    bool proceed = false;
    Tarn::ErrorStatus status = beginEvaluation(this, context,
                                               {Imp::kSlotDeltaX, Imp::kSlotDeltaY, Imp::kSlotBase, Imp::kSlotEnd,
                                                Imp::kSlotUpdatedBase, Imp::kSlotUpdatedEnd},
                                               values, proceed);
    if (status != Tarn::eOk || !proceed)
        return status;
    const double dx = values[0].real();
    const double dy = values[1].real();
    const KoGePoint3d base = pointOf(values[2]);
    const KoGePoint3d end = pointOf(values[3]);
    const KoGePoint3d updatedBase = pointOf(values[4]);
    const KoGePoint3d updatedEnd = pointOf(values[5]);
    // The deltas serve only for this test. The turn and the stretch come from the four points.
    if ((dx == 0.0 && dy == 0.0) || (end == updatedEnd && base == updatedBase))
        return Tarn::eOk;
    // The base is the pivot if it has not moved; otherwise the old end is, and both vectors then
    // run from the end to the base.
    const bool baseStays = base == updatedBase;
    const KoGePoint3d fixed = baseStays ? base : end;
    KoGeVector3d now = baseStays ? updatedEnd - updatedBase : updatedBase - updatedEnd;
    KoGeVector3d before = baseStays ? end - base : base - end;
    // Heights are dropped so that lengths and angles are those in the XY plane.
    now.z = 0.0;
    before.z = 0.0;
    // The difference may pass half a turn without harm: from 170 to -170 degrees it is -340, the
    // same rotation as 20.
    const double turn = planarAngle(now) - planarAngle(before);
    // A line that has shrunk to nothing has no direction, so the zero vector is kept and no
    // stretch results. Otherwise lengths of 10 before and 15 now with multiplier 2 give a stretch
    // of 10, and a shorter line gives a negative factor that pulls back along the line.
    KoGeVector3d stretch = now.isZeroLength() ? now : now.normal();
    stretch *= (now.length() - before.length()) * imp->settings.distanceMultiplier;

    const KoGeMatrix3d rotation = KoGeMatrix3d::rotation(turn, KoGeVector3d::kZAxis, fixed);
    // Makes transformsElementWhole answer true for every node during the turn. It is cleared again
    // below before the status is looked at, so a failed turn does not leave it set.
    imp->turning = true;
    status = transformSelectionSet(rotation, turningList(imp->selectionSet, imp->rotateOnlySelectionSet), context);
    if (status == Tarn::eOk && !imp->rotateOnlyElements.empty()) {
        OpenedGraph graph;
        status = graph.open(this, KoDb::kForRead);
        // A copy, because the loop may erase entries from the member list while it walks.
        const std::vector<std::uint32_t> nodes = imp->rotateOnlyElements;
        for (std::size_t i = 0; status == Tarn::eOk && i < nodes.size(); ++i) {
            OpenedNode node;
            const Tarn::ErrorStatus opened = node.open(graph.get(), nodes[i], KoDb::kForWrite);
            // A node that no longer exists is dropped from the list and does not fail the
            // evaluation; any other failure to open ends the loop.
            if (opened == Tarn::eKeyNotFound) {
                std::erase(imp->rotateOnlyElements, nodes[i]);
                continue;
            }
            status = opened;
            if (auto* parameter = node.as<KoDbBlockParameter>())
                (void)parameter->transformBy(rotation);
            else if (auto* action = node.as<KoDbBlockAction>())
                (void)action->transformBy(rotation);
        }
    }
    imp->turning = false;
    if (status != Tarn::eOk)
        return status;

    // The stretch already points along the turned line; the offset swings it from there. A stretch
    // of (5, 0) with an offset of pi/2 becomes (0, 5).
    stretch.rotateBy(imp->settings.angleOffset, KoGeVector3d::kZAxis);
    KoDbObjectIdArray moved;
    // Only the selection is passed, so objects that are just rotate-only have turned but do not
    // move. What the stretch affects in part is left for moveStretchPoints below.
    status = imp->stretch.wholeMoveList(imp->selectionSet, moved);
    if (status == Tarn::eOk)
        status = transformSelectionSet(KoGeMatrix3d::translation(stretch), moved, context);
    if (status != Tarn::eOk)
        return status;
    return moveStretchPoints(this, imp->stretch, stretch, context, true);
}

// Only the angle offset follows the transform; the frame and maps stay. Evaluate calls this method
// on actions among its rotate-only nodes, so that their offsets turn with them.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbDisplacementSettings& settings = polarImp(this)->settings;
    settings.angleOffset = transformedAngleOffset(settings.angleOffset, transform);
    return Tarn::eOk;
}

bool KoDbBlockPolarStretchAction::hasInstanceData() const
{
    return true;
}

// The base class's items come first and the offset after them; loadInstanceData must take them in
// the same order, since both move along one chain.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::saveInstanceData(resbuf*& chain) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::saveInstanceData(chain);
    return status == Tarn::eOk ? saveAngleOffset(chain, polarImp(this)->settings.angleOffset) : status;
}

// The base class advances the chain past its own items, which leaves the offset as the next one.
// If it fails, the offset is not read.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    const Tarn::ErrorStatus status = KoDbBlockAction::loadInstanceData(chain, isNewest);
    return status == Tarn::eOk ? loadAngleOffset(chain, polarImp(this)->settings.angleOffset) : status;
}

// Binary fields carry no codes, so zsfInFields must read exactly this order: slots, frame,
// rotate-only ids, stretch maps, settings, rotate-only nodes. Results of single writes are dropped
// because the filer's status is returned at the end.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const Imp* imp = polarImp(this);
    writeAllSlots(filer, imp);
    writeStretchFrame(filer, imp->stretch);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->rotateOnlySelectionSet.length()));
    for (int i = 0; i < imp->rotateOnlySelectionSet.length(); ++i)
        (void)filer->writeSoftPointerId(imp->rotateOnlySelectionSet[i]);
    writeStretchMaps(filer, imp->stretch);
    writeSettings(filer, imp->settings, false);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->rotateOnlyElements.size()));
    for (const std::uint32_t node : imp->rotateOnlyElements)
        (void)filer->writeUInt32(node);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPolarStretchAction::zsfInFields(KoDbZsfFiler* filer)
{
    if (KoDbBlockAction::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    Imp* imp = polarImp(this);
    const bool soft = isNewerThan(kSoftIdsAfter);
    const bool newer = isNewerThan(kNodeMapsAfter);
    readAllSlots(filer, imp);
    readStretchFrame(filer, imp->stretch);
    // The object may already hold a set, and reading appends to it.
    imp->rotateOnlySelectionSet.setLogicalLength(0);
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The filer's status is part of the condition so that a count larger than the data ends at the
    // first failed read.
    for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
        KoDbObjectId id;
        if (soft) {
            KoDbSoftPointerId read;
            (void)filer->readSoftPointerId(&read);
            id = read;
        } else {
            KoDbHardPointerId read;
            (void)filer->readHardPointerId(&read);
            id = read;
        }
        // Null ids are dropped, so the set can be shorter than the count in the drawing.
        if (!id.isNull())
            imp->rotateOnlySelectionSet.append(id);
    }
    readStretchMaps(filer, imp->stretch, soft, newer);
    readSettings(filer, imp->settings, false);
    // Cleared even for older drawings, which have no such list, so that no nodes of an earlier
    // state remain.
    imp->rotateOnlyElements.clear();
    if (newer && filer->readUInt32(&count) == Tarn::eOk) {
        for (std::uint32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
            std::uint32_t node = 0;
            if (filer->readUInt32(&node) == Tarn::eOk)
                imp->rotateOnlyElements.push_back(node);
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockPolarStretchAction::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlockAction::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const Imp* imp = polarImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbBlockPolarStretchAction");
    // Writes each slot as a pair: 92 and 301 for the first, up to 97 and 306 for the sixth. The
    // reader tells them apart by code, so the pairing is free.
    for (std::size_t i = 0; i < imp->slots.size(); ++i) {
        (void)filer->writeUInt32(static_cast<std::int16_t>(kGroupFirstNode + i), imp->slots[i].nodeId);
        (void)filer->writeString(static_cast<std::int16_t>(kGroupFirstConnection + i), imp->slots[i].connection);
    }
    (void)filer->writeInt16(kGroupFrameCount, static_cast<std::int16_t>(imp->stretch.frame.size()));
    for (const KoGePoint2d& vertex : imp->stretch.frame)
        (void)filer->writePoint2d(kGroupFrameVertex, vertex);
    (void)filer->writeInt16(kGroupRotateOnlyCount, static_cast<std::int16_t>(imp->rotateOnlySelectionSet.length()));
    for (int i = 0; i < imp->rotateOnlySelectionSet.length(); ++i)
        (void)filer->writeObjectId(kGroupRotateOnlyId, imp->rotateOnlySelectionSet[i]);
    writeZtxStretchMaps(filer, imp->stretch, kPolarCodes);
    (void)filer->writeDouble(kGroupPolarMultiplier, imp->settings.distanceMultiplier);
    (void)filer->writeDouble(kGroupPolarAngleOffset, imp->settings.angleOffset);
    (void)filer->writeInt16(kGroupRotateOnlyElementCount, static_cast<std::int16_t>(imp->rotateOnlyElements.size()));
    for (const std::uint32_t node : imp->rotateOnlyElements)
        (void)filer->writeUInt32(kGroupRotateOnlyElement, node);
    return filer->filerStatus();
}

namespace {

// Exactly count groups of the code follow; eBadZtxSequence, the stray group given back, otherwise.
template <class Take>
Tarn::ErrorStatus readItems(KoDbZtxFiler* filer, std::int16_t code, std::int32_t count, Take take)
{
    resbuf item{};
    // Items before a stray group have already been handed to take and stay there when the call
    // fails. A count of zero or less reads nothing and succeeds.
    for (std::int32_t i = 0; i < count; ++i) {
        if (filer->readResBuf(&item) != Tarn::eOk || item.restype != code) {
            (void)filer->pushBackItem();
            return Tarn::eBadZtxSequence;
        }
        take(item);
    }
    return Tarn::eOk;
}

} // namespace

// Takes groups until one belongs to no case and marks each kind in met. Slot i uses bit 2i for its
// node id and bit 2i + 1 for its name, which fills bits 0 to 11; the other groups start at bit 12.
// Group 94 is the node of slot 2 and sets bit 4, group 303 its name and sets bit 5.
Tarn::ErrorStatus KoDbBlockPolarStretchAction::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus base = KoDbBlockAction::ztxInFields(filer); base != Tarn::eOk)
        return base;
    if (!filer->atSubclassData(u"KoDbBlockPolarStretchAction"))
        return filer->filerStatus();
    Imp* imp = polarImp(this);
    const bool soft = isNewerThan(kSoftIdsAfter);
    const bool newer = isNewerThan(kNodeMapsAfter);
    std::uint32_t met = 0;
    resbuf item{};
    bool done = false;
    while (!done && !filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const int node = item.restype - kGroupFirstNode;
        const int name = item.restype - kGroupFirstConnection;
        Tarn::ErrorStatus run = Tarn::eOk;
        // Covers 92 to 97. Group 98, a node id of the stretch map, lies just outside and is
        // consumed by readZtxNodeMap after its count.
        if (node >= 0 && node < 6) {
            imp->slots[node].nodeId = static_cast<std::uint32_t>(item.resval.rlong);
            met |= 1u << (2 * node);
        } else if (name >= 0 && name < 6) {
            imp->slots[name].connection = groupText(item);
            met |= 2u << (2 * name);
        } else {
            switch (item.restype) {
            case kGroupPolarAngleOffset:
                imp->settings.angleOffset = item.resval.rreal;
                met |= 1u << 12;
                break;
            case kGroupPolarMultiplier:
                imp->settings.distanceMultiplier = item.resval.rreal;
                met |= 1u << 13;
                break;
            case kGroupFrameCount:
                run = readZtxFrame(filer, item.resval.rint, imp->stretch);
                met |= 1u << 14;
                break;
            case kGroupRotateOnlyCount:
                imp->rotateOnlySelectionSet.setLogicalLength(0);
                met |= 1u << 15;
                // The items must directly follow their count and are read here in one run, under
                // 331 or, for older drawings, 341.
                run = readItems(filer, soft ? static_cast<std::int16_t>(kGroupRotateOnlyId) : kPolarCodes.entityIdOld,
                                item.resval.rint, [&](const resbuf& id) {
                                    if (!groupId(id).isNull())
                                        imp->rotateOnlySelectionSet.append(groupId(id));
                                });
                met |= 1u << 16;
                break;
            case kPolarCodes.entityCount:
                run = readZtxEntityMap(filer, item.resval.rint, imp->stretch, kPolarCodes, soft);
                met |= 1u << 17;
                break;
            case kGroupRotateOnlyElementCount:
                imp->rotateOnlyElements.clear();
                met |= 1u << 18;
                run = readItems(filer, kGroupRotateOnlyElement, item.resval.rint, [&](const resbuf& id) {
                    imp->rotateOnlyElements.push_back(static_cast<std::uint32_t>(id.resval.rlong));
                });
                met |= 1u << 19;
                break;
            // The node map shares index code 76 with the entity map, so its indices can be told
            // apart only by being read right after this count.
            case kPolarCodes.nodeCount:
                run = readZtxNodeMap(filer, item.resval.rint, imp->stretch, kPolarCodes);
                met |= 1u << 20;
                break;
            // The first group unknown here is given back for the next reader and ends the loop; it
            // is no error in itself.
            default:
                (void)filer->pushBackItem();
                done = true;
                break;
            }
        }
        if (run != Tarn::eOk)
            return run;
    }
    // The loop also ends when a read fails, and that is told apart from a regular end here, before
    // any group is reported as absent.
    if (filer->filerStatus() != Tarn::eOk)
        return Tarn::eInvalidResBuf;
    // Every slot needs both its node id and its name, even if the slot is not connected; the bits
    // are those set in the loop above.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const Tarn::ErrorStatus status =
            checkRequired(filer, met,
                          {
                              {static_cast<std::int16_t>(kGroupFirstNode + i), 1u << (2 * i), true},
                              {static_cast<std::int16_t>(kGroupFirstConnection + i), 2u << (2 * i), true},
                          });
        if (status != Tarn::eOk)
            return status;
    }
    // Counts are required even when they are zero. The rotate-only nodes and the node map are
    // demanded only of drawings new enough to hold them.
    return checkRequired(filer, met,
                         {
                             {kGroupPolarAngleOffset, 1u << 12, true},
                             {kGroupPolarMultiplier, 1u << 13, true},
                             {kGroupFrameCount, 1u << 14, true},
                             {kGroupRotateOnlyCount, 1u << 15, true},
                             {kPolarCodes.entityCount, 1u << 17, true},
                             {kGroupRotateOnlyElementCount, 1u << 18, newer},
                             {kPolarCodes.nodeCount, 1u << 20, newer},
                         });
}
