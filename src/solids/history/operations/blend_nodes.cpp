// The fillet and chamfer nodes: edges of the operand's body, found again by their persistent names, rounded or
// bevelled through the modeler's blends.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/linear/tolerance.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/solids/history/operation_nodes.h>
#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "entities/modeler_base/modeler_calls.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/operations/blend_routines.h"

#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>

using namespace kodb::history;

// Makes the rounded and bevelled edges of a solid anew each time its history is evaluated. A node
// keeps its operand's node id and persistent ids for its edges, and a chamfer also for a face, so
// that they can be found on a rebuilt body. An evaluation drops the old body, takes the operand's,
// resolves the ids on it and calls filletBlend or chamferBlend, which mark the edges and end in
// the shared blendLoop. NamesBlends names the new faces meanwhile, and the outcome goes to the
// evaluation's scope, not into the return value. The binary readers depend on the writers' field
// order, the text readers on group codes.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShFillet, KoDbShHistoryNode, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_FILLET_CLASS", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbShChamfer, KoDbShHistoryNode, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"KOSH_CHAMFER_CLASS", .appName = u"Plexibase Classes")

namespace {

// One set of codes serves both classes, so some numbers have two names: 95 is a fillet's count of
// radii and a chamfer's face, 41 a radius or the base distance, 42 a start setback or the other
// distance. A switch can use just one name of such a pair, as equal case labels do not compile.
// The numbers are part of the filed form, so changing one breaks the reading of drawings already
// written.
enum Group : std::int16_t {
    kGroupMajor = 90,
    kGroupMinor = 91,
    kGroupOperand = 92,
    kGroupEdgeCount = 93,
    kGroupEdge = 94,
    kGroupRadiusCount = 95,
    kGroupFace = 95,
    kGroupStartCount = 96,
    kGroupEndCount = 97,
    kGroupRadius = 41,
    kGroupStart = 42,
    kGroupEnd = 43,
    kGroupBaseDistance = 41,
    kGroupOtherDistance = 42,
};

// A const node still gives a mutable imp, so getters and setters share one accessor. The cast
// rests on the constructors, which hand the base an imp of the matching class.
KoDbImpShBlend* blendImp(const KoDbShBlend* node)
{
    return impAs<KoDbImpShBlend>(node);
}

KoDbImpShFillet* filletImp(const KoDbShFillet* node)
{
    return impAs<KoDbImpShFillet>(node);
}

KoDbImpShChamfer* chamferImp(const KoDbShChamfer* node)
{
    return impAs<KoDbImpShChamfer>(node);
}

// A fillet's list of values takes every one or, when there is no memory for them, stays as it was.
Tarn::ErrorStatus setValues(KoDbShFillet& node, KoArray<double>& kept, const KoArray<double>& values)
{
    node.assertWriteEnabled();
    // Room is made before the assignment, so that a failed allocation is noticed while the old
    // list is still whole. The length read back after setPhysicalLength tells whether the growth
    // took place.
    if (kept.physicalLength() < values.length() &&
        kept.setPhysicalLength(values.length()).physicalLength() < values.length())
        return Tarn::eOutOfMemory;
    kept = values;
    return Tarn::eOk;
}

// Appends the parts of a body that a persistent id names, each once.
void appendNamedParts(const KoDbPersSubentManager& manager, std::uint32_t id, const BODY* body, Darray& parts,
                      const std::function<void()>& perPart = {})
{
    // One id can name several parts, for instance when an edge has been split, and two ids can
    // name the same part.
    KoArray<ENTITY*> found;
    manager.getEntitiesFromPersSubentId(id, body, found);
    for (std::int32_t i = 0; i < found.length(); ++i) {
        // A part already in the list is skipped together with its perPart call, so lists that the
        // caller keeps beside the parts stay in step with them.
        if (parts.find(found[i]) >= 0)
            continue;
        (void)parts.add(found[i]);
        if (perPart)
            perPart();
    }
}

// Gives the ids back to the drawing's manager; false, giving back nothing, when there is no manager to open.
bool deletePersSubents(const KoDbObject& node, const KoArray<std::uint32_t>& ids, std::uint32_t face)
{
    ManagerAccess manager(openPersSubentManager(&node, KoDb::kForWrite));
    if (!manager.get())
        return false;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        manager->deletePersSubent(ids[i]);
    // Zero means that there is no face, which is what KoDbShBlend passes.
    if (face != 0)
        manager->deletePersSubent(face);
    (void)manager.close();
    return true;
}

// The blend loop shared by fillets and chamfers. The modeler makes every blend marked on a body in one pass, so each
// connected set of the edges is found first (a chamfer's must be one the modeler can blend), and only when all are
// sound are the edges blended together; the faces they make take the operand's colour and material first and the
// own ones after.
Tarn::ErrorStatus blendLoop(BODY* body, Darray& edges, const KoCmColor& operandColor, const KoCmColor& ownColor,
                            const KoDbObjectId& operandMaterial, const KoDbObjectId& ownMaterial, bool checkSets,
                            bool& blended, KoDbShBlendCallback* callback)
{
    // An empty list is no error at this level. It leaves blended false, which reportBlend later
    // turns into eFailedToBlend.
    if (edges.length() == 0)
        return Tarn::eOk;
    // The connected sets are worked out on a copy, because the full list is still needed for the
    // blend itself and for clearing the marks after a failure.
    Darray remaining = edges;
    while (remaining.length() > 0) {
        Darray connected;
        void* first = remaining[0];
        // Nothing has been blended yet at this point, so taking the marks off all the edges is
        // enough to give up.
        if (kodb::modelerGetConnectedEntsForBlend(static_cast<ENTITY*>(first), connected) != Tarn::eOk ||
            (checkSets && !kodb::modelerValidEdgesForBlend(connected))) {
            (void)kodb::modelerDeleteImplicitBlends(edges);
            return Tarn::eNoConnectedBlendSet;
        }
        // The first edge is left out explicitly, whether or not the modeler lists it in its own
        // set, so each pass shortens the list and the loop must end. With edges a, b and c, where
        // a connects to b, the first pass leaves c and the second leaves nothing.
        Darray left;
        for (std::int32_t i = 0; i < remaining.length(); ++i)
            if (remaining[i] != first && connected.find(remaining[i]) < 0)
                (void)left.add(remaining[i]);
        remaining = left;
    }
    (void)kodb::addColor(body, operandColor, ownColor);
    (void)kodb::addMaterial(body, operandMaterial, ownMaterial);
    // The modeler tells the callback of the blend while it makes it.
    Darray changed;
    const bool made = (callback ? kodb::modelerPerformBlendNotifying(edges, remaining, callback)
                                : kodb::modelerPerformBlend(edges, changed)) == Tarn::eOk;
    (void)kodb::addColor(body, ownColor, operandColor);
    (void)kodb::addMaterial(body, operandMaterial, ownMaterial);
    if (!made) {
        (void)kodb::modelerDeleteImplicitBlends(edges);
        return Tarn::eFailedToBlend;
    }
    // Set only after the modeler has succeeded, so a caller that reads it after an error finds the
    // false that filletBlend and chamferBlend start with.
    blended = true;
    return Tarn::eOk;
}

// The faces a node's blend made take their names from the node's step.
class NamesBlends : public KoDbShBlendCallback
{
public:
    // Holds the node by reference, so it must not outlive it. Both evaluations make it as a local
    // that lives through the blend call.
    explicit NamesBlends(const KoDbShHistoryNode& node) : mNode(node) {}

    Tarn::ErrorStatus blended(BODY* first, BODY* second) override
    {
        // The manager is opened afresh here, since the access that resolved the edges was closed
        // before the blend began.
        ManagerAccess manager(openPersSubentManager(&mNode, KoDb::kForWrite));
        if (!manager.get())
            return Tarn::eNullObjectPointer;
        // In an evaluation the step id is never zero here, because a node without a step stops
        // after takeOperandBody and makes no blend.
        manager->reevaluateBlend(mNode.stepId(), first, second);
        return manager.close();
    }

private:
    const KoDbShHistoryNode& mNode;
};

// Reports a node's blend to the evaluation: the first failure, or that nothing was blended.
void reportBlend(SolidHistoryEvalScope& scope, Tarn::ErrorStatus status, bool blended)
{
    // A status of eOk with blended still false means that the modeler was never asked to blend. It
    // is reported as a failure, so that an untouched body is not announced as a finished one.
    if (status != Tarn::eOk)
        scope.setStatus(status);
    else if (blended)
        scope.setSuccess();
    else
        scope.setStatus(Tarn::eFailedToBlend);
}

} // namespace

// What both blends share.

KoDbShBlend::KoDbShBlend(KoDbImpObject* imp) : KoDbShHistoryNode(imp) {}

KoDbShBlend::~KoDbShBlend() = default;

std::uint32_t KoDbShBlend::operandId() const
{
    return blendImp(this)->operandId;
}

const KoArray<std::uint32_t>& KoDbShBlend::edgeIds() const
{
    return blendImp(this)->edges;
}

// Links the operand to this node in the graph first and stores the operand's id only when that has
// worked, so a refused link leaves the old id in place. The graph is closed before the result is
// looked at, so both outcomes release it.
Tarn::ErrorStatus KoDbShBlend::connectOperand(std::uint32_t operandId)
{
    assertWriteEnabled();
    KoDbEvalGraph* graph = nullptr;
    if (const Tarn::ErrorStatus status = getGraph(graph, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus added = graph->addEdge(operandId, nodeId(), false);
    closeIfResident(graph);
    if (added != Tarn::eOk)
        return added;
    blendImp(this)->operandId = operandId;
    return Tarn::eOk;
}

// Replaces the edges. The ids held so far are given back to the manager before new ones are made,
// otherwise the drawing would go on keeping names that no node uses. The new names are made
// against the given body, so the edges have to be edges of it. Without a manager nothing changes.
Tarn::ErrorStatus KoDbShBlend::setEdges(const BODY* body, Darray& edges)
{
    assertWriteEnabled();
    ManagerAccess manager(openPersSubentManager(this, KoDb::kForWrite));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    KoArray<std::uint32_t>& ids = blendImp(this)->edges;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        manager->deletePersSubent(ids[i]);
    ids.setLogicalLength(0);
    for (std::int32_t i = 0; i < edges.length(); ++i)
        (void)ids.append(manager->createNewPersSubent(body, static_cast<const ENTITY*>(edges[i])));
    (void)manager.close();
    return Tarn::eOk;
}

// The operand is held as a node id, so it has to follow when the graph renumbers its nodes;
// otherwise the next evaluation would ask for the wrong node.
void KoDbShBlend::remappedNodeIds(const KoDbEvalIdMap& idMap)
{
    assertWriteEnabled();
    blendImp(this)->operandId = idMap.find(blendImp(this)->operandId);
}

// The edge ids go into the second list, not among the steps.
// KoDbShHistory::clonePersSubentNamingData hands that list to the cloner before it lets any node
// rename its data.
void KoDbShBlend::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const
{
    KoDbShHistoryNode::collectPersSubentNamingData(stepIds, otherIds);
    const KoArray<std::uint32_t>& ids = blendImp(this)->edges;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        (void)otherIds.append(ids[i]);
}

// Exchanges each edge id for the one the cloner gives, so that the copied node refers to the
// copied names. Without a cloner, or without edges, the ids stay as they are.
void KoDbShBlend::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbShHistoryNode::clonePersSubentNamingData(cloner);
    KoArray<std::uint32_t>& ids = blendImp(this)->edges;
    if (!cloner || ids.isEmpty())
        return;
    assertWriteEnabled();
    for (std::int32_t i = 0; i < ids.length(); ++i)
        ids[i] = cloner->clonePersSubent(ids[i], KoDbObjectId::kNull);
}

// The ids are given back first and forgotten afterwards. Forgotten first, they could no longer be
// returned; kept after the return, a second release would delete them again.
void KoDbShBlend::releaseStepId()
{
    KoDbShHistoryNode::releaseStepId();
    KoArray<std::uint32_t>& ids = blendImp(this)->edges;
    // Without a manager to give them back to, the node keeps its edges.
    if (ids.isEmpty() || !deletePersSubents(*this, ids, 0))
        return;
    ids.setLogicalLength(0);
}

// Makes the operand's body this node's body and reports the operand's colour and material for use
// in the blend. The body pointer is overwritten, so a caller must have deleted its old body first.
// proceed turns true only for a node that has a step; without one the operand's body is carried on
// unblended, and the evaluations count that as a success.
Tarn::ErrorStatus KoDbShBlend::takeOperandBody(KoCmColor& operandColor, KoDbObjectId& operandMaterial, bool& proceed)
{
    proceed = false;
    KoDbEvalGraph* graph = nullptr;
    if (const Tarn::ErrorStatus status = getGraph(graph, KoDb::kForRead); status != Tarn::eOk)
        return status;
    BODY* body = nullptr;
    Tarn::ErrorStatus status = Tarn::eOk;
    {
        // The inner block ends the access to the operand node before the graph it came from is
        // closed.
        NodeAccess<KoDbShHistoryNode> operand(*graph, operandId(), KoDb::kForRead);
        status = operand.status();
        if (status == Tarn::eOk) {
            body = operand->bodyForTaking();
            operandColor = operand->color();
            operandMaterial = operand->nodeMaterialId();
        }
    }
    closeIfResident(graph);
    // Looked at only after the graph is closed, so that an operand that would not open does not
    // leave the graph open.
    if (status != Tarn::eOk)
        return status;
    // An operand can open without trouble and still have no body to give, for instance when it has
    // not been evaluated.
    if (!body)
        return Tarn::eNoEvaluatedBody;
    impOf(this)->body = body;
    proceed = stepId() != 0;
    if (proceed)
        (void)kodb::addColor(body, operandColor, color());
    return Tarn::eOk;
}

// The fillet.

KoDbShFillet::KoDbShFillet() : KoDbShBlend(new KoDbImpShFillet(this)) {}

KoDbShFillet::~KoDbShFillet() = default;

// The length is not compared with the number of edges here, because edges and values are set by
// separate calls. resolveEdges and the two readers refuse lists that are too short.
Tarn::ErrorStatus KoDbShFillet::setRadiuses(const KoArray<double>& radii)
{
    return setValues(*this, filletImp(this)->radii, radii);
}

// Gives a copy. The caller's array is grown before any value is copied, so that a lack of memory
// comes back as eOutOfMemory and not as a shortened list.
Tarn::ErrorStatus KoDbShFillet::getRadiuses(KoArray<double>& radii) const
{
    const KoArray<double>& kept = filletImp(this)->radii;
    if (radii.physicalLength() < kept.length() &&
        radii.setPhysicalLength(kept.length()).physicalLength() < kept.length())
        return Tarn::eOutOfMemory;
    radii = kept;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShFillet::setStartSetbacks(const KoArray<double>& setbacks)
{
    return setValues(*this, filletImp(this)->startSetbacks, setbacks);
}

Tarn::ErrorStatus KoDbShFillet::setEndSetbacks(const KoArray<double>& setbacks)
{
    return setValues(*this, filletImp(this)->endSetbacks, setbacks);
}

// Unlike getRadiuses, this hands out the node's own list: it changes with the next setter, scaling
// or read, and must not be used once the node is gone.
const KoArray<double>& KoDbShFillet::startSetbacks() const
{
    return filletImp(this)->startSetbacks;
}

const KoArray<double>& KoDbShFillet::endSetbacks() const
{
    return filletImp(this)->endSetbacks;
}

// Finds the edges on the given body and lines up a radius and two setbacks with each edge found,
// not with each id. With ids 7 and 9, radii 1 and 2, and id 7 naming two edges, the result is
// three edges with radii 1, 1 and 2. An edge reached through two ids keeps the values of the
// first. The results are appended, so all four lists should come in empty.
Tarn::ErrorStatus KoDbShFillet::resolveEdges(const BODY* body, Darray& edges, KoArray<double>& radii,
                                             KoArray<double>& startSetbacks, KoArray<double>& endSetbacks) const
{
    const KoDbImpShFillet& imp = *filletImp(this);
    // Each edge needs its own values: lists that fall short of the edges, from a file or a caller, are refused.
    const std::int32_t count = imp.edges.length();
    // This comes before the loop because the loop indexes all three lists with the edge's
    // position. Longer lists pass, and their surplus values go unused.
    if (imp.radii.length() < count || imp.startSetbacks.length() < count || imp.endSetbacks.length() < count)
        return Tarn::eInvalidInput;
    ManagerAccess manager(openPersSubentManager(this, KoDb::kForWrite));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    // Capturing i by reference works because the function is called during this very call, before
    // i moves on.
    for (std::int32_t i = 0; i < count; ++i)
        appendNamedParts(*manager.get(), imp.edges[i], body, edges, [&] {
            (void)radii.append(imp.radii[i]);
            (void)startSetbacks.append(imp.startSetbacks[i]);
            (void)endSetbacks.append(imp.endSetbacks[i]);
        });
    (void)manager.close();
    return Tarn::eOk;
}

// The return value is eOk on every path; success or failure is told to the scope, so that is where
// a caller learns of it.
Tarn::ErrorStatus KoDbShFillet::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    // Has to come before takeOperandBody, which overwrites the body pointer. As it also comes
    // before the cancel check, a cancelled evaluation leaves the node without its former body.
    deleteBody();
    if (scope.cancelled())
        return Tarn::eOk;
    KoCmColor operandColor;
    KoDbObjectId operandMaterial;
    bool proceed = false;
    if (const Tarn::ErrorStatus status = takeOperandBody(operandColor, operandMaterial, proceed);
        status != Tarn::eOk || !proceed) {
        // A status of eOk without proceed is the node that has no step: its result is the
        // operand's body as taken.
        if (status == Tarn::eOk)
            scope.setSuccess();
        else
            scope.setStatus(status);
        return Tarn::eOk;
    }
    // This is the body just taken from the operand. The ids must be looked up on it, since it is
    // the one the blend will change.
    const BODY* body = bodyForSharing();
    Darray edges;
    KoArray<double> radii;
    KoArray<double> starts;
    KoArray<double> ends;
    if (const Tarn::ErrorStatus status = resolveEdges(body, edges, radii, starts, ends); status != Tarn::eOk) {
        scope.setStatus(status);
        return Tarn::eOk;
    }
    // The ids may name nothing any more after a change further up the history. That gets its own
    // status here, as filletBlend would answer an empty list with a plain eInvalidInput.
    if (edges.length() == 0) {
        scope.setStatus(Tarn::eNoBlendEntities);
        return Tarn::eOk;
    }
    NamesBlends names(*this);
    bool blended = false;
    const Tarn::ErrorStatus status = filletBlend(edges, radii, starts, ends, operandColor, color(), operandMaterial,
                                                 nodeMaterialId(), blended, &names);
    reportBlend(scope, status, blended);
    return Tarn::eOk;
}

// Radii and setbacks are lengths and must scale with the solid: a factor of 2 turns a radius of 3
// into 6, so that the next evaluation fits the scaled operand. A factor within tolerance of 1, as
// a pure move or turn has, leaves the values untouched, so repeated moves add no rounding error.
Tarn::ErrorStatus KoDbShFillet::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::transformBy(transform); status != Tarn::eOk)
        return status;
    const double factor = transform.scale();
    if (std::abs(1.0 - factor) <= KoGeContext::gTol.equalVector())
        return Tarn::eOk;
    KoDbImpShFillet& imp = *filletImp(this);
    for (KoArray<double>* list : {&imp.radii, &imp.startSetbacks, &imp.endSetbacks})
        for (std::int32_t i = 0; i < list->length(); ++i)
            (*list)[i] *= factor;
    return Tarn::eOk;
}

namespace {

// The count goes ahead of the values because the binary form has nothing else to show where a list
// ends. readCounted expects the same layout.
Tarn::ErrorStatus writeCounted(KoDbZsfFiler* filer, const KoArray<double>& values)
{
    (void)filer->writeUInt32(static_cast<std::uint32_t>(values.length()));
    for (std::int32_t i = 0; i < values.length(); ++i)
        (void)filer->writeDouble(values[i]);
    // The results of the single writes are dropped, and the filer's own status answers for all of
    // them.
    return filer->filerStatus();
}

// A counted list of the binary form, emptied first. A damaged count ends at the first value the record lacks.
template <typename Value>
Tarn::ErrorStatus readCounted(KoDbZsfFiler* filer, KoArray<Value>& values, const KoDbObject& node, bool persistent)
{
    values.setLogicalLength(0);
    std::uint32_t count = 0;
    if (filer->readUInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    // The count reserves no memory; values are appended as they are read. With a count of
    // 4000000000 and three values left in the record, the fourth read fails and ends the loop.
    for (std::uint32_t i = 0; i < count; ++i) {
        Value value{};
        Tarn::ErrorStatus read = Tarn::eOk;
        // Decided at compile time, because each of the two read calls accepts a pointer to only
        // one of the value types.
        if constexpr (std::is_same_v<Value, double>)
            read = filer->readDouble(&value);
        else
            read = filer->readUInt32(&value);
        if (read != Tarn::eOk)
            return filer->filerStatus();
        // A zero names nothing and is not noted, but it still goes into the list, so that the
        // edges keep their positions beside the radii and setbacks.
        if (persistent && value != 0)
            noteFiledId(*KoDbShHistoryNode::cast(&node), value, filer->isFileFiler());
        (void)values.append(value);
    }
    return filer->filerStatus();
}

} // namespace

// The order of the writes is the format: the base's fields, two version numbers, operand, edges,
// radii, start setbacks, end setbacks. zsfInFields reads in this order without any marks to guide
// it, so a change here needs the same change there.
Tarn::ErrorStatus KoDbShFillet::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    // Filers of these two kinds gather references to objects, and the fields below are plain
    // numbers and persistent ids. The reader leaves at the same point, which keeps both sides in
    // step.
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    const KoDbImpShFillet& imp = *filletImp(this);
    (void)filer->writeUInt32(kFilingMajor);
    (void)filer->writeUInt32(kFilingMinor);
    (void)filer->writeUInt32(imp.operandId);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp.edges.length()));
    for (std::int32_t i = 0; i < imp.edges.length(); ++i)
        (void)filer->writeUInt32(imp.edges[i]);
    (void)writeCounted(filer, imp.radii);
    (void)writeCounted(filer, imp.startSetbacks);
    return writeCounted(filer, imp.endSetbacks);
}

Tarn::ErrorStatus KoDbShFillet::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    KoDbImpShFillet& imp = *filletImp(this);
    std::uint32_t version = 0;
    // The two version numbers are read only to get past them, so they share one variable and
    // neither steers what follows.
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readUInt32(&imp.operandId) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readCounted(filer, imp.edges, *this, true); status != Tarn::eOk)
        return status;
    // The order of this list is the order of the lists in the record, as zsfOutFields writes them.
    for (KoArray<double>* values : {&imp.radii, &imp.startSetbacks, &imp.endSetbacks})
        if (const Tarn::ErrorStatus status = readCounted(filer, *values, *this, false); status != Tarn::eOk)
            return status;
    // Values short of the edges are refused here as they would be by an evaluation.
    const std::int32_t count = imp.edges.length();
    if (imp.radii.length() < count || imp.startSetbacks.length() < count || imp.endSetbacks.length() < count) {
        // Set on the filer as well as returned, so that a caller who looks only at the filer's
        // status also learns of the refusal.
        filer->setFilerStatus(Tarn::eInvalidInput);
        return Tarn::eInvalidInput;
    }
    return filer->filerStatus();
}

// The subclass marker separates this class's groups from the base's. It must match the name that
// ztxInFields asks for, or the reader takes none of the groups after it.
Tarn::ErrorStatus KoDbShFillet::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShFillet& imp = *filletImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShFillet");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    (void)filer->writeUInt32(kGroupOperand, imp.operandId);
    (void)filer->writeUInt32(kGroupEdgeCount, static_cast<std::uint32_t>(imp.edges.length()));
    for (std::int32_t i = 0; i < imp.edges.length(); ++i)
        (void)filer->writeUInt32(kGroupEdge, imp.edges[i]);
    const std::pair<std::int16_t, const KoArray<double>*> lists[] = {
        {kGroupRadius, &imp.radii}, {kGroupStart, &imp.startSetbacks}, {kGroupEnd, &imp.endSetbacks}};
    // Counting up from 95 gives 96 and 97 for the two setback lists, the values of
    // kGroupStartCount and kGroupEndCount. The order of the table and the consecutive codes
    // therefore belong together.
    std::int16_t countGroup = kGroupRadiusCount;
    for (const auto& [group, values] : lists) {
        (void)filer->writeUInt32(countGroup++, static_cast<std::uint32_t>(values->length()));
        for (std::int32_t i = 0; i < values->length(); ++i)
            (void)filer->writeDouble(group, (*values)[i]);
    }
    return filer->filerStatus();
}

// Takes this class's groups in whatever order they come. The lists grow from the value groups
// themselves; of the count groups only their presence is noted, not the number they carry.
Tarn::ErrorStatus KoDbShFillet::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // The base goes first because its groups stand before this class's marker. When the marker
    // does not follow, the fillet's own fields stay as they were.
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShFillet"))
        return filer->filerStatus();
    KoDbImpShFillet& imp = *filletImp(this);
    // Reading into a node that has data replaces it, as the binary reader does.
    imp.edges.setLogicalLength(0);
    imp.radii.setLogicalLength(0);
    imp.startSetbacks.setLogicalLength(0);
    imp.endSetbacks.setLogicalLength(0);
    // Runs parallel to met: entry i is the group whose arrival sets met[i]. A group added or moved
    // here must be changed in the switch too, and the size 7 in the array and in the loop below.
    constexpr std::int16_t kRequired[] = {kGroupMajor,       kGroupMinor,      kGroupOperand, kGroupEdgeCount,
                                          kGroupRadiusCount, kGroupStartCount, kGroupEndCount};
    bool met[7] = {};
    bool reading = true;
    while (reading) {
        resbuf item{};
        // This break stands outside the switch, so it leaves the loop when no further group can be
        // read. The check of the required groups still follows.
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kGroupMajor: met[0] = true; break;
        case kGroupMinor: met[1] = true; break;
        case kGroupOperand:
            imp.operandId = static_cast<std::uint32_t>(item.resval.rlong);
            met[2] = true;
            break;
        case kGroupEdgeCount: met[3] = true; break;
        case kGroupRadiusCount: met[4] = true; break;
        case kGroupStartCount: met[5] = true; break;
        case kGroupEndCount: met[6] = true; break;
        case kGroupEdge: {
            // The resbuf holds a signed number; the cast turns an id that came in as a negative
            // one back into its unsigned value.
            const auto id = static_cast<std::uint32_t>(item.resval.rlong);
            if (id != 0)
                noteFiledId(*this, id, true);
            (void)imp.edges.append(id);
            break;
        }
        case kGroupRadius: (void)imp.radii.append(item.resval.rreal); break;
        case kGroupStart: (void)imp.startSetbacks.append(item.resval.rreal); break;
        case kGroupEnd: (void)imp.endSetbacks.append(item.resval.rreal); break;
        // A group that is not known here belongs to whatever reads next, so it is put back and not
        // swallowed.
        default:
            (void)filer->pushBackItem();
            reading = false;
            break;
        }
    }
    for (int i = 0; i < 7; ++i)
        if (!met[i])
            return kodb::refuseMissingZtxGroup(filer, kRequired[i]);
    const std::int32_t count = imp.edges.length();
    // The refusal names the first list that falls short: with 3 edges, 3 radii and 2 start
    // setbacks it is group 42. Without this check such a record would be read and then fail at
    // each evaluation.
    if (imp.radii.length() < count || imp.startSetbacks.length() < count || imp.endSetbacks.length() < count)
        return kodb::refuseMissingZtxGroup(filer, imp.radii.length() < count           ? kGroupRadius
                                                  : imp.startSetbacks.length() < count ? kGroupStart
                                                                                       : kGroupEnd);
    return Tarn::eOk;
}

// The chamfer.

KoDbShChamfer::KoDbShChamfer() : KoDbShBlend(new KoDbImpShChamfer(this)) {}

KoDbShChamfer::~KoDbShChamfer() = default;

// Gives the old face's id back before making the new one, so that the manager does not keep a name
// nobody uses; zero means that no face was set yet. Only the id is kept, so the FACE pointer is
// not needed after the call.
Tarn::ErrorStatus KoDbShChamfer::setFace(const BODY* body, const FACE* face)
{
    assertWriteEnabled();
    ManagerAccess manager(openPersSubentManager(this, KoDb::kForWrite));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    KoDbImpShChamfer& imp = *chamferImp(this);
    if (imp.face != 0)
        manager->deletePersSubent(imp.face);
    imp.face = manager->createNewPersSubent(body, reinterpret_cast<const ENTITY*>(face));
    (void)manager.close();
    return Tarn::eOk;
}

std::uint32_t KoDbShChamfer::faceId() const
{
    return chamferImp(this)->face;
}

Tarn::ErrorStatus KoDbShChamfer::getBaseDistance(double& distance) const
{
    distance = chamferImp(this)->baseDistance;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShChamfer::setBaseDistance(double distance)
{
    assertWriteEnabled();
    chamferImp(this)->baseDistance = distance;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShChamfer::getOtherDistance(double& distance) const
{
    distance = chamferImp(this)->otherDistance;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbShChamfer::setOtherDistance(double distance)
{
    assertWriteEnabled();
    chamferImp(this)->otherDistance = distance;
    return Tarn::eOk;
}

// Serves the edge list as well as the single face, which evaluate wraps in a list of one. An id
// that names nothing is no error here; the caller has to check whether anything was found.
Tarn::ErrorStatus KoDbShChamfer::resolvePersSubents(const KoArray<std::uint32_t>& ids, const BODY* body,
                                                    Darray& entities) const
{
    ManagerAccess manager(openPersSubentManager(this, KoDb::kForRead));
    if (!manager.get())
        return Tarn::eNullObjectPointer;
    for (std::int32_t i = 0; i < ids.length(); ++i)
        appendNamedParts(*manager.get(), ids[i], body, entities);
    return manager.close();
}

void KoDbShChamfer::collectPersSubentNamingData(KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds) const
{
    KoDbShBlend::collectPersSubentNamingData(stepIds, otherIds);
    (void)otherIds.append(chamferImp(this)->face);
}

// The face goes through the same exchange as the edges. A zero is left alone, as there is no name
// to copy.
void KoDbShChamfer::clonePersSubentNamingData(KoDbPersSubentManager::KoCloner* cloner)
{
    KoDbShBlend::clonePersSubentNamingData(cloner);
    KoDbImpShChamfer& imp = *chamferImp(this);
    if (!cloner || imp.face == 0)
        return;
    assertWriteEnabled();
    imp.face = cloner->clonePersSubent(imp.face, KoDbObjectId::kNull);
}

// Calls the KoDbShHistoryNode version directly, past KoDbShBlend's, so that edges and face are
// given back under a single opening of the manager. They are then cleared together or, when there
// is no manager, kept together.
void KoDbShChamfer::releaseStepId()
{
    KoDbShHistoryNode::releaseStepId();
    KoDbImpShChamfer& imp = *chamferImp(this);
    if ((imp.edges.isEmpty() && imp.face == 0) || !deletePersSubents(*this, imp.edges, imp.face))
        return;
    imp.edges.setLogicalLength(0);
    imp.face = 0;
}

// Runs like the fillet's evaluation up to the taken body, and then needs at least one edge and at
// least one face on it. Here too each path returns eOk and the scope carries the outcome.
Tarn::ErrorStatus KoDbShChamfer::evaluate(const KoDbEvalContext* context)
{
    assertWriteEnabled(0, 1);
    SolidHistoryEvalScope scope(this, context);
    // The old body goes first, because takeOperandBody puts the operand's in its place without
    // looking at what was there.
    deleteBody();
    if (scope.cancelled())
        return Tarn::eOk;
    KoCmColor operandColor;
    KoDbObjectId operandMaterial;
    bool proceed = false;
    if (const Tarn::ErrorStatus status = takeOperandBody(operandColor, operandMaterial, proceed);
        status != Tarn::eOk || !proceed) {
        if (status == Tarn::eOk)
            scope.setSuccess();
        else
            scope.setStatus(status);
        return Tarn::eOk;
    }
    BODY* body = bodyForSharing();
    const KoDbImpShChamfer& imp = *chamferImp(this);
    Darray edges;
    Darray faces;
    KoArray<std::uint32_t> face;
    (void)face.append(imp.face);
    // The cast gives both pairs the same type, which the braced list needs: the address of
    // imp.edges is already a pointer to const, that of the local list is not. The edges come
    // first, so when neither edges nor face can be found the loop ends at the edges.
    for (const auto& [ids, found] :
         {std::pair{&imp.edges, &edges}, std::pair{static_cast<const KoArray<std::uint32_t>*>(&face), &faces}}) {
        if (const Tarn::ErrorStatus status = resolvePersSubents(*ids, body, *found); status != Tarn::eOk) {
            scope.setStatus(status);
            return Tarn::eOk;
        }
        // Either list being empty stops the evaluation, since the modeler's chamfer call takes the
        // edges together with the faces.
        if (found->length() == 0) {
            scope.setStatus(Tarn::eNoBlendEntities);
            return Tarn::eOk;
        }
    }
    NamesBlends names(*this);
    bool blended = false;
    const Tarn::ErrorStatus status = chamferBlend(edges, faces, imp.baseDistance, imp.otherDistance, operandColor,
                                                  color(), operandMaterial, nodeMaterialId(), blended, &names);
    reportBlend(scope, status, blended);
    return Tarn::eOk;
}

// Both distances follow the solid's scale: 2 and 5 under a factor of 0.5 become 1 and 2.5. Going
// through the setters brings their write check along. A factor within tolerance of 1 changes
// nothing.
Tarn::ErrorStatus KoDbShChamfer::transformBy(const KoGeMatrix3d& transform)
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::transformBy(transform); status != Tarn::eOk)
        return status;
    const double factor = transform.scale();
    if (std::abs(1.0 - factor) <= KoGeContext::gTol.equalVector())
        return Tarn::eOk;
    KoDbImpShChamfer& imp = *chamferImp(this);
    (void)setBaseDistance(imp.baseDistance * factor);
    return setOtherDistance(imp.otherDistance * factor);
}

// The layout differs from the fillet's: both distances stand before the edges, and the face comes
// last, after the counted list. zsfInFields depends on exactly this order.
Tarn::ErrorStatus KoDbShChamfer::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    const KoDbImpShChamfer& imp = *chamferImp(this);
    (void)filer->writeUInt32(kFilingMajor);
    (void)filer->writeUInt32(kFilingMinor);
    (void)filer->writeUInt32(imp.operandId);
    (void)filer->writeDouble(imp.baseDistance);
    (void)filer->writeDouble(imp.otherDistance);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp.edges.length()));
    for (std::int32_t i = 0; i < imp.edges.length(); ++i)
        (void)filer->writeUInt32(imp.edges[i]);
    (void)filer->writeUInt32(imp.face);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShChamfer::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::zsfInFields(filer); status != Tarn::eOk)
        return status;
    if (filer->filerType() == KoDb::kIdFiler || filer->filerType() == KoDb::kPurgeFiler)
        return filer->filerStatus();
    KoDbImpShChamfer& imp = *chamferImp(this);
    std::uint32_t version = 0;
    // The chain stops at the first read that fails. Fields read before that keep their new values;
    // nothing is rolled back.
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk ||
        filer->readUInt32(&imp.operandId) != Tarn::eOk || filer->readDouble(&imp.baseDistance) != Tarn::eOk ||
        filer->readDouble(&imp.otherDistance) != Tarn::eOk)
        return filer->filerStatus();
    if (const Tarn::ErrorStatus status = readCounted(filer, imp.edges, *this, true); status != Tarn::eOk)
        return status;
    if (filer->readUInt32(&imp.face) != Tarn::eOk)
        return filer->filerStatus();
    // The face has no count and so does not pass through readCounted, which is why its id is noted
    // here separately, again only when it is not zero.
    if (imp.face != 0)
        noteFiledId(*this, imp.face, filer->isFileFiler());
    return filer->filerStatus();
}

// The face goes out last under 95, the number that a fillet's record uses for its count of radii.
// The subclass marker in front decides which meaning holds.
Tarn::ErrorStatus KoDbShChamfer::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoDbShHistoryNode::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpShChamfer& imp = *chamferImp(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbShChamfer");
    (void)filer->writeUInt32(kGroupMajor, kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, kFilingMinor);
    (void)filer->writeUInt32(kGroupOperand, imp.operandId);
    (void)filer->writeDouble(kGroupBaseDistance, imp.baseDistance);
    (void)filer->writeDouble(kGroupOtherDistance, imp.otherDistance);
    (void)filer->writeUInt32(kGroupEdgeCount, static_cast<std::uint32_t>(imp.edges.length()));
    for (std::int32_t i = 0; i < imp.edges.length(); ++i)
        (void)filer->writeUInt32(kGroupEdge, imp.edges[i]);
    (void)filer->writeUInt32(kGroupFace, imp.face);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbShChamfer::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (KoDbShHistoryNode::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbShChamfer"))
        return filer->filerStatus();
    KoDbImpShChamfer& imp = *chamferImp(this);
    // Only the edges need emptying, because they are appended to. The operand, the distances and
    // the face are single values, and their groups are required, so a complete record overwrites
    // them all.
    imp.edges.setLogicalLength(0);
    // In the same order as met, as in the fillet's reader. The edge group itself is not in the
    // table, so a record with a count but no edges can be read; its evaluation then ends with
    // eNoBlendEntities.
    constexpr std::int16_t kRequired[] = {kGroupMajor,         kGroupMinor,     kGroupOperand, kGroupBaseDistance,
                                          kGroupOtherDistance, kGroupEdgeCount, kGroupFace};
    bool met[7] = {};
    bool reading = true;
    while (reading) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kGroupMajor: met[0] = true; break;
        case kGroupMinor: met[1] = true; break;
        case kGroupOperand:
            imp.operandId = static_cast<std::uint32_t>(item.resval.rlong);
            met[2] = true;
            break;
        case kGroupBaseDistance:
            imp.baseDistance = item.resval.rreal;
            met[3] = true;
            break;
        case kGroupOtherDistance:
            imp.otherDistance = item.resval.rreal;
            met[4] = true;
            break;
        case kGroupEdgeCount: met[5] = true; break;
        case kGroupEdge: {
            const auto id = static_cast<std::uint32_t>(item.resval.rlong);
            if (id != 0)
                noteFiledId(*this, id, true);
            (void)imp.edges.append(id);
            break;
        }
        case kGroupFace:
            imp.face = static_cast<std::uint32_t>(item.resval.rlong);
            if (imp.face != 0)
                noteFiledId(*this, imp.face, true);
            met[6] = true;
            break;
        // Left for the next reader, since a foreign group marks the end of this class's data.
        default:
            (void)filer->pushBackItem();
            reading = false;
            break;
        }
    }
    for (int i = 0; i < 7; ++i)
        if (!met[i])
            return kodb::refuseMissingZtxGroup(filer, kRequired[i]);
    return Tarn::eOk;
}

namespace kodb::history {

// Marks each edge with its own round, then the vertices, and has blendLoop make all the blends
// together. Values belong to edges by position, as resolveEdges lines them up. Any failure on the
// way takes the marks off again and leaves blended false.
Tarn::ErrorStatus filletBlend(Darray& edges, const KoArray<double>& radii, const KoArray<double>& startSetbacks,
                              const KoArray<double>& endSetbacks, const KoCmColor& operandColor,
                              const KoCmColor& ownColor, const KoDbObjectId& operandMaterial,
                              const KoDbObjectId& ownMaterial, bool& blended, KoDbShBlendCallback* callback)
{
    blended = false;
    // The first edge's owner stands for all, so the edges must lie on one body. An empty list
    // gives a null body and is refused, which is also what makes reading radii[0] further down
    // valid.
    BODY* body = edges.length() > 0 ? kodb::modelerGetOwnerBody(static_cast<ENTITY*>(edges[0])) : nullptr;
    if (!body || radii.length() < edges.length() || startSetbacks.length() < edges.length() ||
        endSetbacks.length() < edges.length())
        return Tarn::eInvalidInput;
    // The modeler call applies one set of values to a whole list, so each edge goes in alone to
    // get its own.
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        Darray one;
        (void)one.add(edges[i]);
        // One refused edge clears the marks of all, including those set in earlier passes; marks
        // left behind would be blended along with the next blend on this body.
        if (kodb::modelerSetEntityRounds(one, radii[i], startSetbacks[i], endSetbacks[i]) != Tarn::eOk) {
            (void)kodb::modelerDeleteImplicitBlends(edges);
            return Tarn::eFailedToSetEdgeRounds;
        }
    }
    // The call takes a single radius for all the vertices, and the first edge's is used: with
    // radii 1 and 2 it is 1.
    if (kodb::modelerSetVertexBlendRounds(edges, radii[0], 0.0) != Tarn::eOk) {
        (void)kodb::modelerDeleteImplicitBlends(edges);
        return Tarn::eFailedToSetVertexRounds;
    }
    return blendLoop(body, edges, operandColor, ownColor, operandMaterial, ownMaterial, false, blended, callback);
}

// The body is found through the first face, not through an edge, so here an empty edge list is not
// refused: nothing is marked, and eOk comes back with blended false. All edges get the same two
// distances and the same faces.
Tarn::ErrorStatus chamferBlend(Darray& edges, Darray& faces, double baseDistance, double otherDistance,
                               const KoCmColor& operandColor, const KoCmColor& ownColor,
                               const KoDbObjectId& operandMaterial, const KoDbObjectId& ownMaterial, bool& blended,
                               KoDbShBlendCallback* callback)
{
    blended = false;
    BODY* body = faces.length() > 0 ? kodb::modelerGetOwnerBody(static_cast<ENTITY*>(faces[0])) : nullptr;
    if (!body)
        return Tarn::eInvalidInput;
    for (std::int32_t i = 0; i < edges.length(); ++i) {
        Darray one;
        (void)one.add(edges[i]);
        // As with rounds, one failure removes the marks from all the edges, so that no half-marked
        // body is left to a later blend.
        if (kodb::modelerSetEdgeChamfers(one, faces, baseDistance, otherDistance) != Tarn::eOk) {
            (void)kodb::modelerDeleteImplicitBlends(edges);
            return Tarn::eFailedToSetEdgeChamfers;
        }
    }
    return blendLoop(body, edges, operandColor, ownColor, operandMaterial, ownMaterial, true, blended, callback);
}

} // namespace kodb::history
