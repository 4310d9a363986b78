// The evaluation of a history: which nodes each entry point activates, the scope of one node's evaluation, the
// substitute body, and the whole-graph queries that evaluation uses.

#include <kodb/database/entities/extents.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/materials/material_values.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/history/display_nodes.h>
#include <kodb/solids/history/history.h>
#include <kodb/solids/history/primitive_nodes.h>

#include "entities/modeler_base/modeler_calls.h"
#include "objects/materials/material_imp.h"
#include "solids/history/history_evaluation.h"
#include "solids/history/history_graph.h"
#include "solids/history/history_imp.h"
#include "solids/history/history_reevaluation.h"
#include "solids/modeler/pers_subent_manager_imp.h"

#include <algorithm>
#include <unordered_set>

using namespace kodb::history;

KoDbShEvaluateCallback::~KoDbShEvaluateCallback() = default;

// The default answer lets the evaluation run on, so a listener overrides just the events it needs.
// EvalCallback below relies on this: it does not define beginNode, and watching a node therefore
// never skips or cancels one.
std::int32_t KoDbShEvaluateCallback::beginNode(KoDbShHistoryNode*)
{
    return kGoOn;
}

void KoDbShEvaluateCallback::nodeSucceeded(KoDbShHistoryNode*) {}

void KoDbShEvaluateCallback::nodeCancelled(KoDbShHistoryNode*) {}

void KoDbShEvaluateCallback::nodeFailed(KoDbShHistoryNode*) {}

void KoDbShEvaluateCallback::reportStatus(KoDbShHistoryNode*, Tarn::ErrorStatus) {}

void KoDbShEvaluateCallback::modelerNotify(KoDbShHistoryNode*, std::int32_t, std::intptr_t, std::intptr_t, std::uint8_t,
                                           std::intptr_t, std::int32_t)
{}

namespace kodb::history {
namespace {

// Thread rule: one evaluation at a time in the process, on the thread that holds the history open.
SolidHistoryEvalScope* gCurrentScope = nullptr;
// The set holds the addresses of node implementations between nodeMade and nodeGone, for
// copyBodyOfFiledSource to look up. As a local static it is built at the first call, so a node
// made while other statics are still being set up finds it ready.
std::unordered_set<const void*>& liveNodes()
{
    static std::unordered_set<const void*> nodes;
    return nodes;
}

} // namespace

// Answers null both without a context and when the key is not in it, so callers need one test for
// "not given". The pair goes in with a null value and getAt fills it.
void* contextValue(const KoDbEvalContext* context, const char16_t* key)
{
    if (!context)
        return nullptr;
    KoDbEvalContextPair pair(key, nullptr);
    return context->getAt(pair) == Tarn::eOk ? pair.value() : nullptr;
}

// A quiet scope, or one without a context, is still made current and still hooks the modeler's
// notifications; it only skips asking beginNode and reading the cancel flag. The callback is
// fetched before that test, so a quiet scope with a context still reports its outcome when it
// ends.
SolidHistoryEvalScope::SolidHistoryEvalScope(KoDbShHistoryNode* node, const KoDbEvalContext* context, bool quiet)
    : mNode(node), mContext(context),
      mCallback(static_cast<KoDbShEvaluateCallback*>(contextValue(context, kCallbackKey)))
{
    gCurrentScope = this;
    kodb::modelerSetNotifyFunction(&solidHistoryEvalCallback);
    if (!context || quiet)
        return;
    if (KoDbShEvaluateCallback* told = callback()) {
        // Any answer other than kCancelNode and kSkipNode lets the node go on. The two flags are
        // kept apart because a cancelled node is reported through nodeCancelled, while a skip has
        // no report of its own.
        const std::int32_t answer = told->beginNode(node);
        if (answer == KoDbShEvaluateCallback::kCancelNode)
            mCancel = true;
        else if (answer == KoDbShEvaluateCallback::kSkipNode)
            mSkip = true;
    }
    // The context holds the address of a bool that lives in the function running the pass, such as
    // evaluateNodes. Once it is true, every scope begun later in that pass with this check cancels
    // its node too.
    if (const auto* flag = static_cast<const bool*>(contextValue(context, kCancelKey)); flag && *flag)
        mCancel = true;
}

// Reports exactly one outcome to the callback. Cancellation comes before success, so a node that
// finished after a user break still counts as cancelled. A scope left without success being
// marked, by an early return for instance, is reported as failed.
SolidHistoryEvalScope::~SolidHistoryEvalScope()
{
    if (KoDbShEvaluateCallback* told = callback()) {
        if (mCancel)
            told->nodeCancelled(mNode);
        else if (mSuccess)
            told->nodeSucceeded(mNode);
        else
            told->nodeFailed(mNode);
    }
    // The current scope becomes null and not the one before it, so scopes must not be nested: the
    // end of an inner scope would cut the outer one off from the modeler's events.
    gCurrentScope = nullptr;
    kodb::modelerSetNotifyFunction(nullptr);
}

// The kind of event by which the modeler tells that the user broke in.
constexpr std::uint32_t kUserBreakEvent = 12;

void SolidHistoryEvalScope::notify(std::uint32_t kind, std::int64_t first, std::int64_t second, std::uint8_t flag,
                                   std::int64_t third, std::uint32_t fourth)
{
    if (kind == 0)
        return;
    // The break is recorded before the callback is told and whether or not there is one, so the
    // scope ends as cancelled even when nobody listens.
    if (kind == kUserBreakEvent)
        mCancel = true;
    if (KoDbShEvaluateCallback* told = callback())
        told->modelerNotify(mNode, static_cast<std::int32_t>(kind), static_cast<std::intptr_t>(first),
                            static_cast<std::intptr_t>(second), flag, static_cast<std::intptr_t>(third),
                            static_cast<std::int32_t>(fourth));
}

// The modeler is given a plain function, which carries no object, so the scope is found through
// the current one. An event that arrives while no scope is open is dropped.
void solidHistoryEvalCallback(std::uint32_t kind, std::int64_t first, std::int64_t second, std::uint8_t flag,
                              std::int64_t third, std::uint32_t fourth)
{
    if (SolidHistoryEvalScope* scope = SolidHistoryEvalScope::current())
        scope->notify(kind, first, second, flag, third, fourth);
}

KoDbShEvaluateCallback* SolidHistoryEvalScope::callback() const
{
    return mCallback;
}

// Success is not passed on, so the callback hears only of statuses that need attention. eUserBreak
// also turns the outcome into a cancellation; any other status is reported here without deciding
// between success and failure, which the destructor reads from its own flag.
void SolidHistoryEvalScope::setStatus(Tarn::ErrorStatus status)
{
    if (status == Tarn::eOk)
        return;
    if (KoDbShEvaluateCallback* told = callback())
        told->reportStatus(mNode, status);
    if (status == Tarn::eUserBreak)
        mCancel = true;
}

SolidHistoryEvalScope* SolidHistoryEvalScope::current()
{
    return gCurrentScope;
}

// Null means either that there was no body or that the copy failed; the caller cannot tell which.
// The copy belongs to the caller, who disposes of it with deleteModelerBody. The const_cast is
// there because the modeler's copy call takes a pointer to non-const.
BODY* copyOfModelerBody(const BODY* body)
{
    ENTITY* copy = nullptr;
    if (!body || kodb::modelerCopyEntity(reinterpret_cast<ENTITY*>(const_cast<BODY*>(body)), copy, true) != Tarn::eOk)
        return nullptr;
    return reinterpret_cast<BODY*>(copy);
}

// Accepts null, so the result of a copy that failed can be passed in without a test.
void deleteModelerBody(BODY* body)
{
    if (body)
        (void)kodb::modelerDeleteEntity(reinterpret_cast<ENTITY*>(body));
}

void noteFiledId(const KoDbShHistoryNode&, std::uint32_t id, bool fileRead)
{
    // Only an id that came from a file is reported as in use. The reactor is attached in either
    // case.
    if (fileRead)
        reportPersSubentIdInUse(id);
    attachReevaluationReactor();
}

void nodeMade(const void* implementation)
{
    liveNodes().insert(implementation);
}

// Must run before the memory of the implementation is released. An address left in the set would
// pass the lookup in copyBodyOfFiledSource, which would then read a node that is gone.
void nodeGone(const void* implementation)
{
    liveNodes().erase(implementation);
}

BODY* copyBodyOfFiledSource(void* stub, void* implementation)
{
    // The address comes from a record and may belong to a node that no longer exists, so it is
    // only compared with the set until it is found there. The cast and the reads below depend on
    // this order.
    if (!implementation || !liveNodes().contains(implementation))
        return nullptr;
    const auto* source = static_cast<const KoDbImpShHistoryNode*>(implementation);
    // The node named by the id must be the one at the address, else the record is not what this process wrote.
    if (stub && source->publicObject()->objectId().stub() != stub)
        return nullptr;
    // The source keeps its own body; the caller gets a separate copy to own, or null when the copy
    // fails.
    return copyOfModelerBody(source->body);
}

} // namespace kodb::history

// The entry points.

Tarn::ErrorStatus KoDbImpShHistory::allNodeIds(KoArray<std::uint32_t>& ids) const
{
    GraphAccess graph(*this, KoDb::kForRead);
    if (graph.status() != Tarn::eOk)
        return graph.status();
    return graph->getAllNodes(ids);
}

// Does nothing when there is a graph already, so an edit can call it first without knowing the
// state of the history. Outside a database the graph is held by pointer, inside one by object id.
Tarn::ErrorStatus KoDbImpShHistory::ensureGraph()
{
    if (!graph.isEmpty())
        return Tarn::eOk;
    // A sink id means something only within its graph. A fresh graph has no nodes, and 0 is the
    // value that getLeafNodeIds and reevaluate take as "no sink".
    sinkId = 0;
    auto* made = new KoDbEvalGraph;
    KoDbDatabase* database = publicObject()->database();
    if (!database) {
        graph.setPointer(made);
        return Tarn::eOk;
    }
    KoDbObjectId id;
    // Until the post succeeds the graph belongs to this function, which deletes it on failure.
    // Afterwards it belongs to the database and must be closed, not deleted.
    if (const Tarn::ErrorStatus status = made->postInDatabase(id, database); status != Tarn::eOk) {
        delete made;
        return status;
    }
    const Tarn::ErrorStatus owned = made->setOwnerId(publicObject()->objectId());
    (void)made->close();
    // The id is stored even when setting the owner failed, as the graph is in the database by
    // then; the caller still receives that failure.
    graph.setId(id);
    return owned;
}

// Appends to the list and leaves what the caller had in it. A history without a sink or graph
// gives eOk and adds nothing, so success does not mean that there are leaves.
Tarn::ErrorStatus KoDbImpShHistory::getLeafNodeIds(KoArray<std::uint32_t>& leaves) const
{
    if (sinkId == 0 || graph.isEmpty())
        return Tarn::eOk;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // The leaves are handed out whole or not at all.
    KoArray<std::uint32_t> all;
    if (const Tarn::ErrorStatus listed = opened->getAllNodes(all); listed != Tarn::eOk)
        return listed;
    const std::int32_t before = leaves.length();
    for (std::int32_t i = 0; i < all.length(); ++i) {
        // A lone node is taken as a leaf without asking isLeaf, so a history of one node always
        // has a place to start an evaluation from.
        bool leaf = all.length() < 2;
        Tarn::ErrorStatus status = leaf ? Tarn::eOk : isLeaf(*opened, all[i], leaf);
        if (status == Tarn::eOk && leaf && leaves.append(all[i]) < 0)
            status = Tarn::eOutOfMemory;
        if (status != Tarn::eOk) {
            // Cuts the list back to the caller's own entries. With 2 entries on entry and 3 leaves
            // added before the failure, the length goes from 5 back to 2.
            leaves.setLogicalLength(before);
            return status;
        }
    }
    return Tarn::eOk;
}

// Sorts the nodes into leaves and the nodes that take at least one leaf directly. With boxes 1 and
// 2, boolean 3 of both and fillet 4 on 3, leaves gets 1 and 2 and firstLevel gets 3; node 4 is in
// neither list, as its only operand is 3.
Tarn::ErrorStatus KoDbImpShHistory::splitLeafNodes(KoArray<std::uint32_t>& leaves,
                                                   KoArray<std::uint32_t>& firstLevel) const
{
    if (sinkId == 0 || graph.isEmpty())
        return Tarn::eOk;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // Both lists are handed out whole or as they came: a split that runs out of memory gives neither.
    KoArray<std::uint32_t> all;
    if (const Tarn::ErrorStatus listed = opened->getAllNodes(all); listed != Tarn::eOk)
        return listed;
    const std::int32_t leavesBefore = leaves.length();
    const std::int32_t firstLevelBefore = firstLevel.length();
    const auto setBack = [&](Tarn::ErrorStatus status) {
        leaves.setLogicalLength(leavesBefore);
        firstLevel.setLogicalLength(firstLevelBefore);
        return status;
    };
    // A single node goes to leaves and firstLevel gets nothing. Callers that start from the first
    // level must therefore fall back to the leaves, as evaluateFirstLevel does.
    if (all.length() == 1)
        return leaves.append(all[0]) < 0 ? setBack(Tarn::eOutOfMemory) : Tarn::eOk;
    KoArray<std::uint32_t> rest;
    for (std::int32_t i = 0; i < all.length(); ++i) {
        bool leaf = false;
        if (const Tarn::ErrorStatus status = isLeaf(*opened, all[i], leaf); status != Tarn::eOk)
            return setBack(status);
        if ((leaf ? leaves.append(all[i]) : rest.append(all[i])) < 0)
            return setBack(Tarn::eOutOfMemory);
    }
    // This needs a loop of its own: an operand can be tested against the leaves only once all of
    // them are known, whatever the order in which the graph listed the nodes. One leaf among the
    // operands is enough, so a boolean of a leaf and a fillet also counts.
    for (std::int32_t i = 0; i < rest.length(); ++i) {
        std::vector<std::uint32_t> from;
        if (const Tarn::ErrorStatus status = incomingNodes(*opened, rest[i], from); status != Tarn::eOk)
            return setBack(status);
        if (std::any_of(from.begin(), from.end(), [&](std::uint32_t id) { return leaves.contains(id); }) &&
            firstLevel.append(rest[i]) < 0)
            return setBack(Tarn::eOutOfMemory);
    }
    return Tarn::eOk;
}

// Activates the given nodes and evaluates the graph. The return value tells of a refused start or
// a user break; the result of the evaluation itself goes only to the callback. A caller that must
// know whether a node was made has to watch for it, as evaluateNewNode does.
Tarn::ErrorStatus KoDbImpShHistory::evaluateNodes(const KoArray<std::uint32_t>& nodeIds, bool checkProxies,
                                                  KoDbShEvaluateCallback* callback)
{
    // With no graph or without the full modeler nothing is evaluated and the answer is still eOk,
    // so bodies may be as they were before.
    if (graph.isEmpty() || !fullModeler())
        return Tarn::eOk;
    if (checkProxies && !history()->isEvaluable())
        return Tarn::eAmbiguousInput;
    if (nodeIds.isEmpty())
        return Tarn::eInvalidInput;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    (void)opened->activate(nodeIds);
    // The context stores the address of this bool, so it has to outlive the evaluate call.
    bool cancel = false;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kCancelKey, &cancel));
    if (callback)
        context.insertAt(KoDbEvalContextPair(kCallbackKey, callback));
    const Tarn::ErrorStatus evaluated = opened->evaluate(&context);
    // A null node marks this as the status of the whole pass; callbacks must not assume that they
    // get a node here.
    if (callback)
        callback->reportStatus(nullptr, evaluated);
    return cancel ? Tarn::eUserBreak : Tarn::eOk;
}

bool KoDbImpShHistory::hasEmptyPrimitive() const
{
    if (graph.isEmpty())
        return false;
    KoDbShNodeIterator leaves(history(), KoDb::kForRead, true);
    for (leaves.start(); !leaves.done(); leaves.step()) {
        KoDbShHistoryNode* node = nullptr;
        if (leaves.openCurrentNode(KoDb::kForRead, node) != Tarn::eOk)
            continue;
        // The answer is taken before the node is closed, and the close comes before the return, so
        // that no path leaves the node open. A leaf that cannot be opened is skipped and does not
        // count as empty.
        const bool empty = KoDbShPrimitive::cast(node) && node->isEmptyBody();
        closeIfResident(node);
        if (empty)
            return true;
    }
    return false;
}

// The method is const because the history object stays as it is, but the primitives are opened for
// write and changed. A primitive whose synch fails stays as it is, and the others are still tried.
void KoDbImpShHistory::synchEmptyPrimitives() const
{
    if (graph.isEmpty())
        return;
    KoDbShNodeIterator leaves(history(), KoDb::kForRead, true);
    for (leaves.start(); !leaves.done(); leaves.step()) {
        KoDbShHistoryNode* node = nullptr;
        if (leaves.openCurrentNode(KoDb::kForWrite, node) != Tarn::eOk)
            continue;
        if (auto* primitive = KoDbShPrimitive::cast(node); primitive && primitive->isEmptyBody())
            (void)primitive->synch();
        closeIfResident(node);
    }
}

// A pass over the graph for the display bookkeeping: the value under the key is the table the nodes report to.
Tarn::ErrorStatus KoDbImpShHistory::evaluateWithContextKey(void* value, const char16_t* key,
                                                           KoDbShEvaluateCallback* callback)
{
    if (graph.isEmpty() || !value)
        return Tarn::eOk;
    const bool emptyPrimitive = hasEmptyPrimitive();
    if (!fullModeler())
        return Tarn::eOk;
    if (!history()->isEvaluable())
        return Tarn::eAmbiguousInput;
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> firstLevel;
    {
        // Opens the graph once only to hand on the reason when it cannot be opened, since below
        // just eOutOfMemory is taken from the split. The block closes it again before
        // splitLeafNodes opens it for itself.
        GraphAccess opened(*this, KoDb::kForRead);
        if (opened.status() != Tarn::eOk)
            return opened.status();
    }
    // A split that ran out of memory would leave the pass nothing to activate, and the table unfilled.
    if (const Tarn::ErrorStatus split = splitLeafNodes(leaves, firstLevel); split == Tarn::eOutOfMemory)
        return split;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    // With an empty primitive the pass starts at the leaves, so that the primitive takes part in
    // it; otherwise it starts one step later, at the nodes that consume them.
    const Tarn::ErrorStatus activated = opened->activate(emptyPrimitive ? leaves : firstLevel);
    bool cancel = false;
    KoDbEvalContext context;
    context.insertAt(KoDbEvalContextPair(kCancelKey, &cancel));
    context.insertAt(KoDbEvalContextPair(key, value));
    if (callback)
        context.insertAt(KoDbEvalContextPair(kCallbackKey, callback));
    const Tarn::ErrorStatus evaluated = opened->evaluate(&context);
    // A failed activation is reported ahead of the evaluation's result, because what was evaluated
    // after it does not stand for the pass that was asked for.
    if (callback)
        callback->reportStatus(nullptr, activated != Tarn::eOk ? activated : evaluated);
    return cancel ? Tarn::eUserBreak : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpShHistory::evaluateFirstLevel()
{
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> firstLevel;
    (void)splitLeafNodes(leaves, firstLevel);
    // The split's status can be left aside here: a failed split hands out two empty lists, and
    // evaluateNodes answers an empty list with eInvalidInput.
    return evaluateNodes(firstLevel.isEmpty() ? leaves : firstLevel, false, nullptr);
}

Tarn::ErrorStatus KoDbImpShHistory::evaluateFirstLevel(KoDbShEvaluateCallback* callback)
{
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> firstLevel;
    // A split that ran out of memory would evaluate too little.
    if (const Tarn::ErrorStatus split = splitLeafNodes(leaves, firstLevel); split != Tarn::eOk)
        return split;
    return evaluateNodes(firstLevel.isEmpty() ? leaves : firstLevel, false, callback);
}

namespace {

// Watches one node of an evaluation: whether it failed or was cancelled. A new colour or material node that finds
// none of its parts in its operand's body (an operand that failed hands on another body) ends with success but
// stamps nothing: the change it records was not made. Nor is it when any node ran short of memory, which leaves
// the body that the watched node takes without what that node makes.
class EvalCallback : public KoDbShEvaluateCallback
{
public:
    // The kind of the watched node is settled once here, since eNoBlendEntities means failure only
    // for nodes that stamp a colour or material.
    explicit EvalCallback(const KoDbShHistoryNode* watched)
        : mWatched(watched), mStamps(KoDbShSubentColor::cast(watched) || KoDbShSubentMaterial::cast(watched))
    {}
    void nodeCancelled(KoDbShHistoryNode* node) override { forget(node); }
    void nodeFailed(KoDbShHistoryNode* node) override { forget(node); }
    void reportStatus(KoDbShHistoryNode* node, Tarn::ErrorStatus status) override
    {
        // The node is not compared, so an eOutOfMemory that evaluateNodes reports for the whole
        // pass with a null node clears the success as well.
        if (status == Tarn::eOutOfMemory)
            mSuccess = false;
        else if (mStamps && status == Tarn::eNoBlendEntities)
            forget(node);
    }
    bool succeeded() const { return mSuccess; }

private:
    void forget(const KoDbShHistoryNode* node)
    {
        // Nodes are compared by address, so the caller must pass the very object that the
        // evaluation opens. The failure of another node does not count against the new one.
        if (node == mWatched)
            mSuccess = false;
    }
    const KoDbShHistoryNode* mWatched;
    bool mStamps;
    bool mSuccess = true;
};

} // namespace

// Evaluates after an edit and tells whether the watched node was really made. From the sink, only
// the sink is activated; otherwise the start is found by splitting the graph, which needs at least
// two nodes in the two lists, the new one having something to work on.
Tarn::ErrorStatus KoDbImpShHistory::evaluateNewNode(KoDbShHistoryNode* watched, bool fromSink)
{
    KoArray<std::uint32_t> leaves;
    KoArray<std::uint32_t> main;
    if (fromSink) {
        (void)main.append(sinkId);
    } else {
        if (const Tarn::ErrorStatus status = splitLeafNodes(leaves, main); status != Tarn::eOk)
            return status;
        if (leaves.length() + main.length() < 2)
            return Tarn::eInvalidInput;
    }
    if (!watched)
        return evaluateNodes(main, false, nullptr);
    EvalCallback callback(watched);
    // A single first-level node is evaluated from its leaves: boxes 1 and 2 under boolean 3 give a
    // main list of just 3, and 1 and 2 are activated instead. The fromSink case also has one entry
    // in main, but its leaves list was never filled, so it must be kept out.
    const bool fromLeaves = main.length() == 1 && !fromSink;
    const Tarn::ErrorStatus status = evaluateNodes(fromLeaves ? leaves : main, false, &callback);
    // Only eOk is replaced by eCreateFailed; a user break or a refused start reaches the caller
    // unchanged.
    return status == Tarn::eOk && !callback.succeeded() ? Tarn::eCreateFailed : status;
}

// Writes the body only once the node is open; on an earlier failure the caller's value stays as it
// was. A node without a body gives eOk and null, which is why reevaluate tests the pointer and not
// only the status.
Tarn::ErrorStatus KoDbImpShHistory::takeNodeBody(std::uint32_t nodeId, BODY*& body) const
{
    if (graph.isEmpty())
        return Tarn::eInvalidInput;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return opened.status();
    NodeAccess<KoDbShHistoryNode> node(*opened, nodeId, KoDb::kForRead);
    if (node.status() != Tarn::eOk)
        return node.status();
    body = node->bodyForTaking();
    return Tarn::eOk;
}

BODY* KoDbImpShHistory::makeFallbackBody() const
{
    KoArray<std::uint32_t> leaves;
    if (getLeafNodeIds(leaves) != Tarn::eOk)
        return nullptr;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return nullptr;
    BODY* result = nullptr;
    KoDbExtents overall;
    bool first = true;
    for (std::int32_t i = 0; i < leaves.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*opened, leaves[i], KoDb::kForRead);
        if (node.status() != Tarn::eOk)
            continue;
        KoDbExtents extents;
        const bool measured = node->getSubentPathGeomExtents(extents) == Tarn::eOk;
        BODY* copy = node->copyOfBody();
        // The first leaf that opens settles which way is taken. If it has no body to copy, result
        // stays null, later copies are deleted, and the remaining leaves only add their extents
        // for the box.
        if (first) {
            if (measured)
                overall = extents;
            result = copy;
            first = false;
            continue;
        }
        if (measured)
            overall.addExt(extents);
        if (result && copy) {
            // The copy is deleted here only when the union failed; after a successful one it is
            // not touched again. A leaf that cannot be united is left out and the result so far is
            // kept.
            if (kodb::modelerBoolOperBodies(KoDb::kBoolUnite, copy, result) != Tarn::eOk)
                deleteModelerBody(copy);
        } else {
            deleteModelerBody(copy);
        }
    }
    if (result)
        return result;
    const KoGeVector3d size = overall.maxPoint() - overall.minPoint();
    // Written as a negated comparison so that NaN is rejected along with flat and negative sizes;
    // a plain "less or equal" would let NaN through.
    if (!(size.x > 1e-6) || !(size.y > 1e-6) || !(size.z > 1e-6))
        return nullptr;
    BODY* box = nullptr;
    if (kodb::modelerMakeBox(size.x, size.y, size.z, box) != Tarn::eOk || !box)
        return nullptr;
    // The box is taken as made around the origin and moved to the middle of the extents. From
    // (0,0,0) to (4,2,6) the size is 4 by 2 by 6 and the move is (2,1,3).
    const KoGePoint3d centre = overall.minPoint() + (overall.maxPoint() - overall.minPoint()) / 2.0;
    (void)kodb::modelerTransformBody(box, KoGeMatrix3d::translation(centre.asVector()));
    return box;
}

void KoDbImpShHistory::markPrimitivesModified() const
{
    KoArray<std::uint32_t> leaves;
    (void)getLeafNodeIds(leaves);
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return;
    for (std::int32_t i = 0; i < leaves.length(); ++i) {
        NodeAccess<KoDbShPrimitive> node(*opened, leaves[i], KoDb::kForWrite);
        // A leaf need not be a primitive, as it can be a stored body, so the typed access is
        // checked for both its status and a null node before the call.
        if (node.status() == Tarn::eOk && node.get())
            node->modified();
    }
}

// Every node counts, not only the leaves: a stored body with fillets above it has a history worth keeping. Of
// the nodes of this history only a stored body may stand in such a history.
bool KoDbImpShHistory::isSingleBrepHistory() const
{
    KoArray<std::uint32_t> ids;
    if (allNodeIds(ids) != Tarn::eOk || ids.isEmpty())
        return false;
    GraphAccess opened(*this, KoDb::kForRead);
    if (opened.status() != Tarn::eOk)
        return false;
    std::int32_t breps = 0;
    for (std::int32_t i = 0; i < ids.length(); ++i) {
        NodeAccess<KoDbShHistoryNode> node(*opened, ids[i], KoDb::kForRead);
        if (node.status() != Tarn::eOk)
            return false;
        if (KoDbShBrep::cast(node.get()))
            ++breps;
        else if (!KoDbShSubentColor::cast(node.get()) && !KoDbShSubentMaterial::cast(node.get()))
            return false;
    }
    return breps == 1;
}

// Evaluates from the leaves and hands out the sink's body. With eNoEvaluatedBody the body is the
// substitute, which can itself be null, so callers must test the pointer under that status too.
Tarn::ErrorStatus KoDbShHistory::reevaluate(BODY*& body, bool checkProxies, KoDbShEvaluateCallback* callback)
{
    KoDbImpShHistory* imp = impOf(this);
    // Answers eOk without writing to body, so a caller has to set it to null beforehand to notice
    // that nothing was evaluated.
    if (!fullModeler() || imp->graph.isEmpty() || imp->sinkId == 0)
        return Tarn::eOk;
    KoArray<std::uint32_t> leaves;
    if (const Tarn::ErrorStatus status = imp->getLeafNodeIds(leaves); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = imp->evaluateNodes(leaves, checkProxies, callback); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus taken = imp->takeNodeBody(imp->sinkId, body);
    // The test reads the caller's own value when takeNodeBody failed before writing, which is
    // another reason for body to come in as null.
    if (!body) {
        body = imp->makeFallbackBody();
        return Tarn::eNoEvaluatedBody;
    }
    return taken;
}

// Answers 0 also when the nodes cannot be listed, so isEmpty, which rests on it, is true for a
// graph that could not be opened as well as for one without nodes.
std::int32_t KoDbShHistory::numNodes() const
{
    KoArray<std::uint32_t> ids;
    if (impOf(this)->graph.isEmpty() || impOf(this)->allNodeIds(ids) != Tarn::eOk)
        return 0;
    return ids.length();
}

bool KoDbShHistory::isEmpty() const
{
    return numNodes() == 0;
}

// Only stored bodies can carry mappings of their own: the material nodes stamp materials, no mappings.
bool KoDbShHistory::hasMaterialMapper() const
{
    KoDbShNodeIterator nodes(this, KoDb::kForRead);
    for (nodes.start(); !nodes.done(); nodes.step()) {
        KoDbShHistoryNode* node = nullptr;
        if (nodes.openCurrentNode(KoDb::kForRead, node) != Tarn::eOk)
            continue;
        KoGiMapper mapper;
        // The two kinds are asked differently: a stored body through the material data on its
        // modeler body, if it has one, and a material node through data kept on the node itself,
        // where any status but eDeletedEntry counts as a mapper.
        const bool mapped =
            (KoDbShBrep::cast(node) && node->bodyForSharing() &&
             kodb::modelerHasMaterialData(reinterpret_cast<ENTITY*>(node->bodyForSharing())) != 0) ||
            (KoDbShSubentMaterial::cast(node) && kodb::materials::getMapperXData(*node, mapper) != Tarn::eDeletedEntry);
        closeIfResident(node);
        if (mapped)
            return true;
    }
    return false;
}
