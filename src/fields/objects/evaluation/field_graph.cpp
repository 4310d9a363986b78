#include "fields/objects/field_imp.h"
#include "fields/objects/owner_chain.h"

#include <kodb/database/objects/open.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Fields are evaluated in the order of what they depend on. The evaluation graph holds one node per field that is
// not a text field under a root; an edge runs from a field to each field that depends on it, so that the graph
// calls the fields in the order of evaluation. Fields found on or behind a cycle leave the graph and are marked as
// failed instead of evaluated.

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

KoDbFieldGraph::KoDbFieldGraph(kodb::fields::EvalRecord& record) : mRecord(record) {}
KoDbFieldGraph::~KoDbFieldGraph() = default;

bool KoDbFieldGraph::hasNode(std::uint32_t nodeId) const
{
    return mGraph && mGraph->hasNode(nodeId);
}

// The graph's activation; the nodes it finds on or behind a cycle leave it, and their fields join the cycle fields.
Tarn::ErrorStatus KoDbFieldGraph::activate(const std::vector<std::uint32_t>& from)
{
    std::vector<std::uint32_t> cyclic;
    const Tarn::ErrorStatus status = mGraph->activate(from, cyclic);
    if (status != Tarn::eGraphCyclesFound)
        return status;
    for (const std::uint32_t id : cyclic) {
        if (const FieldRef* field = mGraph->fieldOf(id))
            addCycleField(*field);
        (void)mGraph->removeNode(id);
        mStarts.erase(std::remove(mStarts.begin(), mStarts.end(), id), mStarts.end());
    }
    return Tarn::eGraphCyclesFound;
}

Tarn::ErrorStatus KoDbFieldGraph::addNode(const FieldRef& field, std::uint32_t from, std::uint32_t& nodeId)
{
    if (!mGraph)
        mGraph = newFieldNodeGraph();
    if (!mGraph)
        return Tarn::eInvalidInput;
    if (!mSeveralStarts && mRoot == 0) {
        const Tarn::ErrorStatus rooted = mGraph->addNode(nullptr, mRoot);
        if (rooted != Tarn::eOk) {
            mRoot = 0;
            return rooted;
        }
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    const std::uint32_t known = nodeOf(field);
    if (known == 0) {
        status = mGraph->addNode(&field, nodeId);
        if (status != Tarn::eOk)
            return status;
        mTable.emplace_back(field, nodeId);
        if (!mSeveralStarts)
            status = mGraph->addEdge(mRoot, nodeId);
        else if (std::find(mToEvaluate.begin(), mToEvaluate.end(), field) != mToEvaluate.end())
            mStarts.push_back(nodeId);
    } else {
        nodeId = known;
    }
    if (from != 0 && mGraph->hasNode(from) && mGraph->hasNode(nodeId)) {
        // The dependency comes before the field that depends on it.
        status = mGraph->addEdge(nodeId, from);
        if (status == Tarn::eOk) {
            mEdges.emplace_back(nodeId, from);
            status = activate({nodeId});
        }
    }
    return known != 0 ? Tarn::eGraphNodeAlreadyExists : status;
}

Tarn::ErrorStatus KoDbFieldGraph::addFieldWithDependencies(const FieldRef& ref, std::uint32_t nodeId,
                                                           std::vector<std::uint32_t>& path)
{
    if (!mGraph)
        mGraph = newFieldNodeGraph();
    if (!mGraph)
        return Tarn::eNullObjectPointer;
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
                if (const FieldRef* field = mGraph->fieldOf(id))
                    addCycleField(*field);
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

std::vector<std::uint32_t> KoDbFieldGraph::startsWithDependencies() const
{
    std::vector<std::uint32_t> reached;
    for (const std::uint32_t start : mStarts)
        if (mGraph->hasNode(start) && std::find(reached.begin(), reached.end(), start) == reached.end())
            reached.push_back(start);
    for (std::size_t at = 0; at < reached.size(); ++at)
        for (const auto& [dependency, dependent] : mEdges)
            if (dependent == reached[at] && mGraph->hasNode(dependency) &&
                std::find(reached.begin(), reached.end(), dependency) == reached.end())
                reached.push_back(dependency);
    return reached;
}

// With fields to evaluate, the graph evaluates those and what they depend on, in dependency order: activation
// alone runs only from a node to what depends on it, which would evaluate a field asked for before, and without,
// what it reads.
Tarn::ErrorStatus KoDbFieldGraph::evaluateGraph()
{
    if (!mGraph)
        return Tarn::eNullObjectPointer;
    if (mGraph->isEmpty())
        return Tarn::eOk;
    (void)activate({});
    const auto activateAll = [this]() {
        if (mSeveralStarts)
            return mStarts.empty() ? Tarn::eInvalidInput : activate(startsWithDependencies());
        return mRoot == 0 ? Tarn::eNullObjectId : activate({mRoot});
    };
    Tarn::ErrorStatus status = activateAll();
    if (status == Tarn::eGraphCyclesFound) {
        // The cycles are out of the graph now; what is left is evaluated.
        status = mSeveralStarts && mStarts.empty() ? Tarn::eOk : activateAll();
    }
    if (status != Tarn::eOk)
        return status;
    mRecord.first = mFirst.empty() ? nullptr : &mFirst;
    mRecord.firstStatus = Tarn::eOk;
    std::vector<FieldRef> only;
    if (mSeveralStarts) {
        for (const std::uint32_t id : startsWithDependencies())
            if (const FieldRef* field = mGraph->fieldOf(id))
                only.push_back(*field);
        mRecord.only = &only;
    }
    status = mGraph->evaluate(mRecord);
    if (mRecord.first)
        mFirstStatus = mRecord.firstStatus;
    mRecord.first = nullptr;
    mRecord.only = nullptr;
    return status;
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
    mGraph.reset();
    mRoot = 0;
    mCycles.clear();
    mToEvaluate.clear();
    mTable.clear();
    mStarts.clear();
    mEdges.clear();
    mSeveralStarts = false;
}

namespace kodb::fields {

Tarn::ErrorStatus evaluateFieldNode(const FieldRef& ref, EvalRecord& record)
{
    if (record.only && std::find(record.only->begin(), record.only->end(), ref) == record.only->end())
        return Tarn::eOk;
    HeldField held(ref, KoDb::kForWrite);
    KoDbField* field = held.field();
    if (!field || !field->isWriteEnabled())
        return Tarn::eOk;
    const Tarn::ErrorStatus evaluated = evaluateField(field, record, kSingleMode | kChildrenDone);
    if (record.first && *record.first == ref)
        record.firstStatus = evaluated;
    return Tarn::eOk;
}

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
