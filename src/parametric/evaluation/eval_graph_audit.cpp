// The audit of an evaluation graph: its ids, indexes, id map and edge lists.

#include <kodb/database/audit/audit_info.h>

#include "parametric/evaluation/eval_graph_imp.h"

#include <set>

using namespace kodb::evaluation;

namespace {

// One finding: counted always, repaired only when the audit fixes errors.
class Findings
{
public:
    // With a null info mFix is false, so the checks still run but nothing is counted or repaired.
    explicit Findings(KoDbAuditInfo* info) : mInfo(info), mFix(info && info->fixErrors()) {}

    bool fix() const { return mFix; }
    /// Counts a finding and answers whether to repair it.
    bool found()
    {
        // Every call counts, so callers place found() after the test for the defect and rely on
        // short-circuit evaluation; placed before it, sound records would be counted too. A repair
        // is counted here, before the caller makes it.
        if (mInfo)
            mInfo->errorsFound(1);
        if (mFix && mInfo)
            mInfo->errorsFixed(1);
        return mFix;
    }

private:
    KoDbAuditInfo* mInfo;
    bool mFix;
};

// Checks one edge list of a node and adds the edges it walks to reached. Ends and links are bound
// as references to the pointers themselves, so one body serves both directions and a repair writes
// straight into the record.
void auditList(KoDbImpEvalGraph& imp, EvalNode* node, bool incoming, std::set<const EvalEdge*>& reached,
               Findings& findings)
{
    EvalEdge*& head = incoming ? node->firstIn : node->firstOut;
    EvalEdge*& tail = incoming ? node->lastIn : node->lastOut;
    // A list has both ends or neither. With one end missing the repair empties it, and edges that
    // no walk reaches are then left to the last pass of audit().
    if ((head == nullptr) != (tail == nullptr) && findings.found())
        head = tail = nullptr;
    if (head) {
        EvalEdge*& headPrevious = incoming ? head->prevIn : head->prevOut;
        if (headPrevious && findings.found())
            headPrevious = nullptr;
        EvalEdge*& tailNext = incoming ? tail->nextIn : tail->nextOut;
        if (tailNext && findings.found())
            tailNext = nullptr;
    }
    std::size_t steps = 0;
    for (EvalEdge* edge = head; edge && steps <= imp.edges.size(); ++steps) {
        if (!reached.insert(edge).second)
            break; // a loop: the rest of the list was seen already
        EvalNode*& end = incoming ? edge->to : edge->from;
        if (end != node && findings.found())
            end = node;
        EvalEdge* next = incoming ? edge->nextIn : edge->nextOut;
        // For neighbours A then B, the back link of B must name A. releaseEdge() unhooks an edge
        // through its back link, so a wrong one would splice the wrong neighbour.
        if (next) {
            EvalEdge*& back = incoming ? next->prevIn : next->prevOut;
            if (back != edge && findings.found())
                back = edge;
        }
        if ((edge->flags & kInvertible) != 0) {
            EvalEdge* inverse = edge->partner;
            // Invertible edges come in pairs: both carry the flag and each names the other. The
            // repair changes the partner, not this edge: if A names B but B names nothing, B is
            // made to name A.
            const bool sound = inverse && (inverse->flags & kInvertible) != 0 && inverse->partner == edge;
            if (!sound && findings.found() && inverse) {
                inverse->flags |= kInvertible;
                inverse->partner = edge;
            }
        }
        edge = next;
    }
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    if (base != Tarn::eOk && base != Tarn::eFixedAllErrors)
        return base;
    Findings findings(auditInfo);
    // Write access is asserted before the first repair, and not when the audit merely reports.
    if (findings.fix())
        assertWriteEnabled();
    KoDbImpEvalGraph* imp = impOf(this);
    // A last id above the highest means ids in use above the highest: raise it, so that new ids cannot collide.
    if (imp->lastNodeId > imp->maxNodeId && findings.found())
        imp->maxNodeId = imp->lastNodeId;
    // A record's index must equal its position in the array; compact() tests the same rule, and
    // linkRecords() resolves links by position.
    for (std::size_t i = 0; i < imp->nodes.size(); ++i)
        if (imp->nodes[i]->index != i && findings.found())
            imp->nodes[i]->index = static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < imp->edges.size(); ++i)
        if (imp->edges[i]->index != i && findings.found())
            imp->edges[i]->index = static_cast<std::uint32_t>(i);
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        if (node->erased())
            continue;
        const auto found = imp->nodeMap.find(node->id);
        // Assigning through the subscript covers both cases: an id without an entry and an id
        // mapped to another record.
        if ((found == imp->nodeMap.end() || found->second != node.get()) && findings.found())
            imp->nodeMap[node->id] = node.get();
    }
    imp->resetFlags();
    std::set<const EvalEdge*> reached;
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        if (node->erased())
            continue;
        auditList(*imp, node.get(), true, reached, findings);
        auditList(*imp, node.get(), false, reached, findings);
    }
    for (const std::unique_ptr<EvalEdge>& edge : imp->edges) {
        if (edge->erased() || reached.contains(edge.get()))
            continue;
        if (findings.found()) {
            // The record stays in the array as erased, with no links left, until compact() drops
            // it.
            edge->flags = kErased;
            edge->from = edge->to = nullptr;
            edge->prevIn = edge->nextIn = edge->prevOut = edge->nextOut = edge->partner = nullptr;
        }
    }
    imp->resetFlags();
    return base;
}
