// Insertion points of dynamic blocks: the grips that the host cycles the insertion base point through.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/insertion_points.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/whole_lists.h"

#include <cstddef>
#include <vector>

using namespace kodb::dynblocks;

KORX_NO_CONS_DEFINE_MEMBERS(KoDbBlockInsertionPoints, KoRxProtocolReactor)
KORX_CONS_DEFINE_MEMBERS(KoDbImpBlockInsertionPoints, KoDbBlockInsertionPoints)

KoDbBlockInsertionPoints::KoDbBlockInsertionPoints() = default;

KoDbBlockInsertionPoints::~KoDbBlockInsertionPoints() = default;

namespace {

// A grip offered for insertion cycling, and the direction that turns the block to an alignment grip's
// parameter.
struct CyclingPoint
{
    KoGePoint3d point;
    KoGeVector3d direction;
    std::int32_t weight;
};

// The direction of an alignment grip: that of its parameter, the grip's value feeding it, turned a quarter.
KoGeVector3d alignmentDirection(const KoDbEvalGraph* graph, std::uint32_t gripNodeId)
{
    // Edges that cannot be listed give no direction, as a grip feeding no alignment parameter.
    std::vector<KoDbEvalEdgeInfo> outgoing;
    (void)edgesOf(graph, gripNodeId, false, outgoing);
    for (const KoDbEvalEdgeInfo& edge : outgoing) {
        OpenedNode node;
        if (node.open(graph, edge.to(), KoDb::kForRead) != Tarn::eOk)
            continue;
        if (const auto* alignment = node.as<KoDbBlockAlignmentParameter>()) {
            KoGeVector3d direction = alignment->endPoint() - alignment->basePoint();
            direction.rotateBy(1.5707963267948966, KoGeVector3d::kZAxis);
            return direction;
        }
    }
    return KoGeVector3d();
}

void collectNode(const KoDbEvalGraph* graph, const KoDbObject* node, std::uint32_t nodeId,
                 std::vector<CyclingPoint>& points)
{
    const KoDbBlockGrip* grip = KoDbBlockGrip::cast(node);
    if (!grip || !grip->insertionCycling())
        return;
    CyclingPoint entry{grip->displayLocation(), KoGeVector3d(), grip->insertionCyclingWeight()};
    if (KoDbBlockAlignmentGrip::cast(grip))
        entry.direction = alignmentDirection(graph, nodeId);
    points.push_back(entry);
}

void collect(const KoDbEvalGraph* graph, std::uint32_t nodeId, std::vector<CyclingPoint>& points)
{
    OpenedNode node;
    if (node.open(graph, nodeId, KoDb::kForRead) == Tarn::eOk)
        collectNode(graph, node.get(), nodeId, points);
}

} // namespace

KoDbImpBlockInsertionPoints::KoDbImpBlockInsertionPoints() = default;

KoDbImpBlockInsertionPoints::~KoDbImpBlockInsertionPoints() = default;

Tarn::ErrorStatus KoDbImpBlockInsertionPoints::getInsertionPoints(const KoDbBlockTableRecord* block,
                                                                  const KoDbBlockReference* reference,
                                                                  KoArray<KoGePoint3d>& points,
                                                                  KoArray<KoGeVector3d>& directions)
{
    std::vector<CyclingPoint> found;
    if (reference) {
        KoDbNonDbBlockRefContextCacheManager cache;
        KoDbBlockRefContext* context = nullptr;
        const Tarn::ErrorStatus taken =
            cache.getCachedNonDbContext(const_cast<KoDbBlockReference*>(reference), context);
        if (taken != Tarn::eOk)
            return taken;
        KoArray<std::uint32_t> grips;
        const Tarn::ErrorStatus listed = context->getGripList(grips);
        if (listed != Tarn::eOk)
            return listed;
        // Through the context the grips and their parameters show the reference's own values.
        for (int i = 0; i < grips.length(); ++i) {
            KoDbObject* node = nullptr;
            if (context->getNodeObject(grips[i], KoDb::kForRead, node) != Tarn::eOk)
                continue;
            collectNode(context->imp()->graph(), node, grips[i], found);
            closeResident(node);
        }
    } else {
        if (!block)
            return Tarn::eNullObjectPointer;
        KoDbEvalGraph* graph = nullptr;
        const Tarn::ErrorStatus opened = KoDbEvalGraph::getGraph(block, u"TARN_ENHANCEDBLOCK", graph, KoDb::kForRead);
        if (opened != Tarn::eOk)
            return opened;
        KoArray<std::uint32_t> nodes;
        const Tarn::ErrorStatus listed = graph->getAllNodes(nodes);
        if (listed != Tarn::eOk) {
            (void)graph->close();
            return listed;
        }
        for (int i = 0; i < nodes.length(); ++i)
            collect(graph, nodes[i], found);
        (void)graph->close();
    }
    // Highest weight first; equal weights keep the order in which they were found.
    for (std::size_t end = found.size(); end > 1; --end)
        for (std::size_t i = 0; i + 1 < end; ++i)
            if (found[i + 1].weight > found[i].weight)
                std::swap(found[i], found[i + 1]);
    // The points and their directions go in together, or neither list changes.
    kodb::dynblocks::WholeAppend addPoint(points);
    kodb::dynblocks::WholeAppend addDirection(directions);
    for (const CyclingPoint& entry : found) {
        if (!addPoint.add(entry.point) || !addDirection.add(entry.direction)) {
            addPoint.undo();
            addDirection.undo();
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}
