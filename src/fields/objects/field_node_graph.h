#pragma once

// The evaluation graph that orders the fields of one evaluation. Fields lie below the evaluation graph, which
// provides the graph and its field nodes through newFieldNodeGraph.

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kodb::fields {

struct EvalRecord;
struct FieldRef;

/// An evaluation graph whose nodes each hold a field (the root none). Its evaluation calls the nodes' fields in
/// single mode, dependencies first, under the context pair "KOFD_EVALFIELDS" that carries the record.
class FieldNodeGraph
{
public:
    virtual ~FieldNodeGraph() = default;
    /// Adds a node for the field, or an empty root node for null; the graph's status on failure.
    virtual Tarn::ErrorStatus addNode(const FieldRef* field, std::uint32_t& nodeId) = 0;
    virtual Tarn::ErrorStatus addEdge(std::uint32_t fromId, std::uint32_t toId) = 0;
    /// Takes the node and its edges out of the graph and deletes it.
    virtual Tarn::ErrorStatus removeNode(std::uint32_t nodeId) = 0;
    /// Activates the nodes and what follows them; an empty list deactivates every node. The active nodes left on
    /// or behind a cycle go to `cyclic`, with eGraphCyclesFound.
    virtual Tarn::ErrorStatus activate(const std::vector<std::uint32_t>& nodeIds,
                                       std::vector<std::uint32_t>& cyclic) = 0;
    /// The field of a node; null for the root or an unknown node.
    virtual const FieldRef* fieldOf(std::uint32_t nodeId) const = 0;
    /// Whether the graph's getNode opens the node for read (it is closed again at once).
    virtual bool hasNode(std::uint32_t nodeId) const = 0;
    virtual bool isEmpty() const = 0;
    /// Evaluates the active nodes in order with the record in the context.
    virtual Tarn::ErrorStatus evaluate(EvalRecord& record) = 0;
};

/// A new, empty graph; null when it cannot be made.
std::unique_ptr<FieldNodeGraph> newFieldNodeGraph();

/// What a field node does when the graph calls it: the field, from memory or opened for write (one that does not
/// open is passed over), evaluated in single mode with its children done; eOk.
Tarn::ErrorStatus evaluateFieldNode(const FieldRef& field, EvalRecord& record);

} // namespace kodb::fields
