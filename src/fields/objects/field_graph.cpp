#include "fields/objects/field_imp.h"
#include "fields/objects/owner_chain.h"

#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// Fields are evaluated in the order of what they depend on. The graph holds one node per field that is not a text
// field; an edge runs from a field to each field that depends on it, so that walking the edges gives the order of
// evaluation. Fields found in a cycle leave the graph and are marked as failed instead of evaluated.
//
// TODO(parametric/evaluation): the nodes and their order become those of the evaluation graph there: each field
// node a KoDbFieldGraphNode (run-time class "KoDbFieldGraphNode", parent "KoDbEvalExpr", defined there through a
// function declared here) whose evaluate(context) finds the evaluation record under the context pair
// "KOFD_EVALFIELDS"; activation, cycle finding and the calling order are then KoDbEvalGraph's. The builder that
// holds such a graph answers hasNode(nodeId): false without a graph, else whether the graph's getNode opens the node
// for read (closed again at once). Until then the graph below orders and calls its nodes itself, in the same order.

namespace kodb::fields {

namespace {

/// A field held for the length of one step: taken from memory when the reference holds it, else opened by id.
class HeldField
{
public:
    HeldField(const FieldRef& ref, KoDb::OpenMode mode)
    {
        if (ref.field) {
            mField = ref.field;
            return;
        }
        mStatus = kodbOpenKoDbObject(mField, ref.id, mode);
        if (mStatus != Tarn::eOk)
            mField = nullptr;
        mOpened = mField != nullptr;
    }
    ~HeldField()
    {
        if (mOpened)
            (void)mField->close();
    }
    HeldField(const HeldField&) = delete;
    HeldField& operator=(const HeldField&) = delete;

    KoDbField* field() const { return mField; }
    Tarn::ErrorStatus status() const { return mStatus; }

private:
    KoDbField* mField = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    bool mOpened = false;
};

FieldRef refOf(KoDbField* field)
{
    return FieldRef{field->objectId(), field};
}

/// What a field depends on: its children first, then what its evaluator names.
std::vector<FieldRef> dependentsOf(KoDbField* field, KoDbDatabase* database)
{
    std::vector<FieldRef> out;
    for (const KoDbFieldChild& child : impOf(field)->children)
        out.push_back(FieldRef{child.id, child.id.isNull() ? child.field : nullptr});
    if (!field->evaluatorId())
        return out;
    KoArray<KoDbObjectId> references;
    if (kodbGetFieldEngine()->fieldDependents(field, database, &references) == Tarn::eOk) {
        for (int i = 0; i < references.length(); ++i) {
            const KoDbObjectId id = references[i];
            if (id.isNull())
                continue;
            // Only fields take part; other objects that a field reads are evaluated by nobody. The class is taken
            // from the id, as the field may be open already.
            KoRxClass* type = id.objectClass();
            if (type && type->isDerivedFrom(KoDbField::desc()))
                out.push_back(FieldRef{id, nullptr});
        }
    }
    return out;
}

/// Sets the failure of a field found in a cycle: no value, status 64 and the cycle error.
void markFailed(KoDbField* field, Tarn::ErrorStatus error, EvalRecord& record, bool count)
{
    (void)field->setValue(nullptr);
    (void)field->setEvaluationStatus(KoDbField::kGraphError, static_cast<std::int32_t>(error));
    if (count) {
        ++record.found;
        ++record.evaluated;
        addOwnerOf(field, record);
    }
}

} // namespace

} // namespace kodb::fields

using namespace kodb::fields;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbFieldGraph, KoRxObject)

void KoDbFieldGraph::removeNode(std::uint32_t id)
{
    Node* n = node(id);
    if (!n)
        return;
    n->removed = true;
    n->active = false;
    n->next.clear();
    for (Node& other : mNodes)
        other.next.erase(std::remove(other.next.begin(), other.next.end(), id), other.next.end());
    mStarts.erase(std::remove(mStarts.begin(), mStarts.end(), id), mStarts.end());
}

// Activation takes out every node that lies on a cycle, then marks what the evaluation reaches: from the root,
// every node; from start nodes, those nodes and all that they depend on.
Tarn::ErrorStatus KoDbFieldGraph::activate(std::span<const std::uint32_t> from)
{
    for (Node& n : mNodes)
        n.active = false;
    if (from.empty())
        return Tarn::eOk;

    // Strongly connected parts of the graph (Tarjan); a part of more than one node, or a node with an edge to
    // itself, is a cycle.
    const std::size_t count = mNodes.size();
    std::vector<int> index(count + 1, -1);
    std::vector<int> low(count + 1, 0);
    std::vector<bool> onStack(count + 1, false);
    std::vector<std::uint32_t> stack;
    std::vector<std::uint32_t> cyclic;
    int counter = 0;
    std::function<void(std::uint32_t)> connect = [&](std::uint32_t v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack[v] = true;
        for (const std::uint32_t w : mNodes[v - 1].next) {
            if (index[w] < 0) {
                connect(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack[w]) {
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v])
            return;
        std::vector<std::uint32_t> part;
        std::uint32_t w = 0;
        do {
            w = stack.back();
            stack.pop_back();
            onStack[w] = false;
            part.push_back(w);
        } while (w != v);
        const auto& next = mNodes[v - 1].next;
        if (part.size() > 1 || std::find(next.begin(), next.end(), v) != next.end())
            cyclic.insert(cyclic.end(), part.begin(), part.end());
    };
    for (std::uint32_t v = 1; v <= count; ++v)
        if (!mNodes[v - 1].removed && index[v] < 0)
            connect(v);
    if (!cyclic.empty()) {
        std::sort(cyclic.begin(), cyclic.end());
        for (const std::uint32_t v : cyclic) {
            addCycleField(mNodes[v - 1].field);
            removeNode(v);
        }
        return Tarn::eGraphCyclesFound;
    }

    std::vector<std::uint32_t> work;
    for (const std::uint32_t v : from) {
        Node* n = node(v);
        if (!n || n->removed)
            continue;
        if (n->root) {
            for (Node& each : mNodes)
                each.active = !each.removed;
            return Tarn::eOk;
        }
        work.push_back(v);
    }
    // Start nodes and, walking the edges backwards, what they depend on.
    while (!work.empty()) {
        const std::uint32_t v = work.back();
        work.pop_back();
        if (mNodes[v - 1].active)
            continue;
        mNodes[v - 1].active = true;
        for (std::uint32_t u = 1; u <= count; ++u) {
            const auto& next = mNodes[u - 1].next;
            if (!mNodes[u - 1].active && std::find(next.begin(), next.end(), v) != next.end())
                work.push_back(u);
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFieldGraph::addNode(const FieldRef& field, std::uint32_t from, std::uint32_t& nodeId)
{
    if (!mSeveralStarts && mRoot == 0)
        mRoot = newNode(FieldRef{}, true);
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::uint32_t known = nodeOf(field);
    if (known == 0) {
        nodeId = newNode(field, false);
        mTable.emplace_back(field, nodeId);
        if (!mSeveralStarts)
            addEdge(mRoot, nodeId);
        else if (std::find(mToEvaluate.begin(), mToEvaluate.end(), field) != mToEvaluate.end())
            mStarts.push_back(nodeId);
    } else {
        nodeId = known;
    }
    if (from != 0 && node(from) && !node(nodeId)->removed) {
        // The dependency comes before the field that depends on it.
        addEdge(nodeId, from);
        const std::uint32_t start[] = {nodeId};
        status = activate(start);
    }
    return known != 0 ? Tarn::eGraphNodeAlreadyExists : status;
}

Tarn::ErrorStatus KoDbFieldGraph::addFieldWithDependencies(const FieldRef& ref, std::uint32_t nodeId,
                                                           std::vector<std::uint32_t>& path)
{
    std::vector<FieldRef> dependents;
    bool textField = false;
    {
        HeldField held(ref, KoDb::kForRead);
        KoDbField* field = held.field();
        if (!field)
            return held.status();
        dependents = dependentsOf(field, mRecord.database);
        textField = field->isTextField();
        if (textField) {
            const bool upgraded = !field->isWriteEnabled() && field->upgradeOpen() == Tarn::eOk;
            if (field->isWriteEnabled())
                (void)evaluateField(field, mRecord, kSingleMode | kChildrenDone);
            if (upgraded)
                (void)field->downgradeOpen();
        }
    }
    if (nodeId == 0 && !textField) {
        const Tarn::ErrorStatus status = addNode(ref, 0, nodeId);
        if (status != Tarn::eOk && status != Tarn::eGraphNodeAlreadyExists)
            return status;
        path.push_back(nodeId);
    }
    for (const FieldRef& dependent : dependents) {
        if (inCycles(dependent)) {
            for (const std::uint32_t id : path)
                if (Node* n = node(id); n && !n->root)
                    addCycleField(n->field);
            path.clear();
            return Tarn::eGraphCyclesFound;
        }
        std::uint32_t id = 0;
        const Tarn::ErrorStatus status = addNode(dependent, nodeId, id);
        if (status == Tarn::eGraphNodeAlreadyExists)
            continue;
        if (status != Tarn::eOk && status != Tarn::eGraphCyclesFound)
            return status;
        path.push_back(id);
        const Tarn::ErrorStatus added = addFieldWithDependencies(dependent, id, path);
        if (added != Tarn::eOk)
            return added;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFieldGraph::evaluateGraph()
{
    if (mNodes.empty())
        return Tarn::eOk;
    (void)activate({});
    Tarn::ErrorStatus status = Tarn::eOk;
    if (mSeveralStarts) {
        if (mStarts.empty())
            return Tarn::eInvalidInput;
        const std::vector<std::uint32_t> starts = mStarts;
        status = activate(starts);
    } else {
        if (mRoot == 0)
            return Tarn::eNullObjectId;
        const std::uint32_t start[] = {mRoot};
        status = activate(start);
    }
    if (status == Tarn::eGraphCyclesFound) {
        // The cycles are out of the graph now; what is left is evaluated.
        if (mSeveralStarts) {
            const std::vector<std::uint32_t> starts = mStarts;
            status = starts.empty() ? Tarn::eOk : activate(starts);
        } else {
            const std::uint32_t start[] = {mRoot};
            status = activate(start);
        }
    }
    if (status != Tarn::eOk)
        return status;

    // Active nodes in the order of the edges: a node is evaluated once everything before it is.
    const std::size_t count = mNodes.size();
    std::vector<int> waiting(count + 1, 0);
    for (std::uint32_t v = 1; v <= count; ++v)
        if (mNodes[v - 1].active)
            for (const std::uint32_t w : mNodes[v - 1].next)
                if (mNodes[w - 1].active)
                    ++waiting[w];
    std::vector<std::uint32_t> ready;
    for (std::uint32_t v = count; v >= 1; --v)
        if (mNodes[v - 1].active && waiting[v] == 0)
            ready.push_back(v);
    while (!ready.empty()) {
        const std::uint32_t v = ready.back();
        ready.pop_back();
        const Node n = mNodes[v - 1];
        if (!n.root) {
            HeldField held(n.field, KoDb::kForWrite);
            if (KoDbField* field = held.field(); field && field->isWriteEnabled()) {
                const Tarn::ErrorStatus evaluated = evaluateField(field, mRecord, kSingleMode | kChildrenDone);
                if (n.field == mFirst)
                    mFirstStatus = evaluated;
            }
        }
        for (auto it = n.next.rbegin(); it != n.next.rend(); ++it)
            if (mNodes[*it - 1].active && --waiting[*it] == 0)
                ready.push_back(*it);
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFieldGraph::markCycleFields()
{
    for (const FieldRef& ref : mCycles) {
        HeldField held(ref, KoDb::kForWrite);
        KoDbField* field = held.field();
        if (!field || !field->isWriteEnabled() || field->isTextField())
            continue;
        markFailed(field, Tarn::eGraphCyclesFound, mRecord, true);
    }
    mCycles.clear();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbFieldGraph::evaluateFields(const std::vector<FieldRef>& fields,
                                                 const std::vector<FieldRef>* toEvaluate)
{
    if (toEvaluate) {
        mToEvaluate = *toEvaluate;
        for (const FieldRef& ref : *toEvaluate) {
            HeldField held(ref, KoDb::kForRead);
            if (held.field() && held.field()->isTextField())
                for (const KoDbFieldChild& child : impOf(held.field())->children)
                    mToEvaluate.push_back(FieldRef{child.id, child.id.isNull() ? child.field : nullptr});
        }
        mSeveralStarts = !mToEvaluate.empty();
    }
    for (const FieldRef& ref : fields) {
        std::vector<std::uint32_t> path;
        (void)addFieldWithDependencies(ref, 0, path);
    }
    const Tarn::ErrorStatus status = evaluateGraph();
    (void)markCycleFields();
    reset();
    return status;
}

void KoDbFieldGraph::reset()
{
    mNodes.clear();
    mRoot = 0;
    mCycles.clear();
    mToEvaluate.clear();
    mTable.clear();
    mStarts.clear();
    mSeveralStarts = false;
}

namespace kodb::fields {

Tarn::ErrorStatus evaluateWithDependents(KoDbField* field, EvalRecord& record)
{
    KoDbFieldGraph graph(record);
    std::vector<std::uint32_t> path;
    const FieldRef ref = refOf(field);
    graph.setFirst(ref);
    Tarn::ErrorStatus status = graph.addFieldWithDependencies(ref, 0, path);
    if (status == Tarn::eOk && !graph.cycleFields().empty())
        status = Tarn::eGraphCyclesFound;
    if (status == Tarn::eGraphCyclesFound) {
        // Every field of the graph fails: none of them can be ordered before the others.
        (void)graph.evaluateGraph();
        (void)graph.markCycleFields();
        graph.reset();
        return Tarn::eGraphCyclesFound;
    }
    if (status != Tarn::eOk) {
        markFailed(field, status, record, false);
        graph.reset();
        return status;
    }
    status = graph.evaluateGraph();
    if (status == Tarn::eOk)
        status = graph.firstStatus();
    graph.reset();
    return status;
}

Tarn::ErrorStatus evaluateFieldsInGraph(const std::vector<FieldRef>& fields, EvalRecord& record,
                                        const std::vector<FieldRef>* toEvaluate)
{
    KoDbFieldGraph graph(record);
    return graph.evaluateFields(fields, toEvaluate);
}

void addOwnerOf(const KoDbField* field, EvalRecord& record)
{
    // The owner is the first object above the field that is neither a dictionary nor a field.
    KoDbObjectId at = field->ownerId();
    for (int depth = 0; !at.isNull() && depth < kMaxOwnerDepth; ++depth) {
        KoDbObject* object = nullptr;
        if (kodbOpenKoDbObject(object, at, KoDb::kForRead) != Tarn::eOk)
            return;
        const bool skip = object->isKindOf(KoDbDictionary::desc()) || object->isKindOf(KoDbField::desc());
        const KoDbObjectId owner = object->ownerId();
        (void)object->close();
        if (!skip) {
            if (std::find(record.owners.begin(), record.owners.end(), at) == record.owners.end())
                record.owners.push_back(at);
            return;
        }
        at = owner;
    }
}

} // namespace kodb::fields
