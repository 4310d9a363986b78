// The evaluation graph of the fields of one evaluation: each node holds a field, which the graph evaluates in the
// order of what the fields depend on.

#include "parametric/evaluation/field_graph_node.h"
#include "fields/objects/field_imp.h"
#include "fields/objects/field_node_graph.h"

#include <kodb/foundation/basics/array.h>
#include <kodb/parametric/evaluation/eval_context.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include <memory>
#include <new>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbFieldGraphNode, KoDbEvalExpr)

namespace {

constexpr const char16_t* kEvalFieldsKey = u"KOFD_EVALFIELDS";

} // namespace

KoDbFieldGraphNode::KoDbFieldGraphNode(const kodb::fields::FieldRef* field)
{
    if (field) {
        mField = std::make_unique<kodb::fields::FieldRef>(*field);
    }
}

KoDbFieldGraphNode::~KoDbFieldGraphNode() = default;

Tarn::ErrorStatus KoDbFieldGraphNode::evaluate(const KoDbEvalContext* context)
{
    if (!mField)
        return Tarn::eOk;
    if (!context)
        return Tarn::eInvalidContext;
    KoDbEvalContextPair pair(kEvalFieldsKey, nullptr);
    const Tarn::ErrorStatus found = context->getAt(pair);
    if (found != Tarn::eOk)
        return found;
    auto* record = static_cast<kodb::fields::EvalRecord*>(pair.value());
    if (!record)
        return Tarn::eNullObjectPointer;
    return kodb::fields::evaluateFieldNode(*mField, *record);
}

namespace {

class EvalFieldNodeGraph final : public kodb::fields::FieldNodeGraph
{
public:
    Tarn::ErrorStatus addNode(const kodb::fields::FieldRef* field, std::uint32_t& nodeId) override
    {
        auto* node = new (std::nothrow) KoDbFieldGraphNode(field);
        if (!node)
            return Tarn::eOutOfMemory;
        const Tarn::ErrorStatus added = mGraph.addNode(node, nodeId);
        if (added != Tarn::eOk)
            delete node;
        return added;
    }

    Tarn::ErrorStatus addEdge(std::uint32_t fromId, std::uint32_t toId) override
    {
        const Tarn::ErrorStatus added = mGraph.addEdge(fromId, toId);
        return added == Tarn::eGraphEdgeAlreadyExists ? Tarn::eOk : added;
    }

    Tarn::ErrorStatus removeNode(std::uint32_t nodeId) override
    {
        KoDbFieldGraphNode* node = nodeOf(nodeId);
        if (!node)
            return Tarn::eGraphNodeNotFound;
        const Tarn::ErrorStatus removed = mGraph.removeNode(nodeId);
        // A node out of the graph is no one's: it goes.
        if (removed == Tarn::eOk)
            delete node;
        return removed;
    }

    Tarn::ErrorStatus activate(const std::vector<std::uint32_t>& nodeIds, std::vector<std::uint32_t>& cyclic) override
    {
        KoArray<std::uint32_t> ids;
        for (const std::uint32_t id : nodeIds)
            ids.append(id);
        KoArray<std::uint32_t> onCycles;
        const Tarn::ErrorStatus status = mGraph.activate(ids, nullptr, &onCycles);
        for (const std::uint32_t id : onCycles)
            cyclic.push_back(id);
        return status;
    }

    const kodb::fields::FieldRef* fieldOf(std::uint32_t nodeId) const override
    {
        const KoDbFieldGraphNode* node = nodeOf(nodeId);
        return node ? node->field() : nullptr;
    }

    bool hasNode(std::uint32_t nodeId) const override
    {
        KoDbObject* object = nullptr;
        if (mGraph.getNode(nodeId, KoDb::kForRead, object) != Tarn::eOk || !object)
            return false;
        if (!object->objectId().isNull())
            (void)object->close();
        return true;
    }

    bool isEmpty() const override
    {
        // A list that could not grow had a node to add.
        KoArray<std::uint32_t> ids;
        return mGraph.getAllNodes(ids) == Tarn::eOk && ids.isEmpty();
    }

    Tarn::ErrorStatus evaluate(kodb::fields::EvalRecord& record) override
    {
        KoDbEvalContext context;
        context.insertAt(KoDbEvalContextPair(kEvalFieldsKey, &record));
        return mGraph.evaluate(&context);
    }

private:
    KoDbFieldGraphNode* nodeOf(std::uint32_t nodeId) const
    {
        KoDbObject* object = nullptr;
        if (mGraph.getNode(nodeId, KoDb::kForRead, object) != Tarn::eOk)
            return nullptr;
        return KoDbFieldGraphNode::cast(object);
    }

    KoDbEvalGraph mGraph;
};

} // namespace

std::unique_ptr<kodb::fields::FieldNodeGraph> kodb::fields::newFieldNodeGraph()
{
    return std::unique_ptr<FieldNodeGraph>(new (std::nothrow) EvalFieldNodeGraph);
}
