// The filing of an evaluation graph in both formats. Both writers compact the graph first, so that the stored
// indexes run from 0 without gaps; both readers check every index before they link a record, and leave the graph
// empty when one is wrong.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/message.h"
#include "parametric/evaluation/eval_graph_imp.h"
#include "parametric/evaluation/messages.h"

#include <algorithm>
#include <map>
#include <vector>

using namespace kodb::evaluation;

namespace {

// A missing link becomes kNoIndex. The index of a present one is current only because both writers
// compact before they call this.
std::uint32_t indexOf(const EvalEdge* edge)
{
    return edge ? edge->index : kNoIndex;
}

std::uint32_t indexOf(const EvalNode* node)
{
    return node ? node->index : kNoIndex;
}

// The groups of the "KoDbEvalGraph" subclass.
enum Group : std::int16_t {
    kGroupNodeStart = 91, // a node's index, or an edge's from and to node
    kGroupEdgeLink = 92,  // an edge's index, or a link to an edge
    kGroupFlags = 93,
    kGroupRefCount = 94,
    kGroupNodeId = 95,
    kGroupLastNodeId = 96,
    kGroupMaxNodeId = 97,
    kGroupExpression = 360,
};

/// Finishes a read: links the records, enters the nodes in the id map and compacts. False, with the graph left
/// empty, when a link or an id is wrong; `duplicate` tells a taken id from a bad link.
bool finishRead(KoDbImpEvalGraph& imp, const std::vector<std::uint32_t>& nodeLinks,
                const std::vector<std::uint32_t>& edgeLinks, std::vector<std::unique_ptr<EvalNode>> nodes,
                bool& duplicate)
{
    duplicate = false;
    // The nodes move into the graph first, since linkRecords resolves the indexes against the
    // graph's own records.
    imp.nodes = std::move(nodes);
    if (!linkRecords(imp, nodeLinks, edgeLinks)) {
        imp.clear();
        return false;
    }
    for (const std::unique_ptr<EvalNode>& node : imp.nodes) {
        // emplace does not overwrite, so the second of two nodes with id 5 yields false here and
        // the whole graph is dropped.
        if (!imp.nodeMap.emplace(node->id, node.get()).second) {
            duplicate = true;
            imp.clear();
            return false;
        }
    }
    imp.compact();
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpEvalGraph* imp = impOf(this);
    // Compacting changes the stored graph although the method is const. It must come before the
    // first index is written, because links are filed as positions.
    imp->compact();
    (void)filer->writeUInt32(imp->lastNodeId);
    (void)filer->writeUInt32(imp->maxNodeId);
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->nodes.size()));
    // Eight fields per node: index, flags, id, expression, then firstIn, lastIn, firstOut and
    // lastOut. zsfInFields reads them back by position alone, so a change of order or count has to
    // be made in both.
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        (void)filer->writeUInt32(node->index);
        (void)filer->writeUInt32(node->flags & ~kTransient);
        (void)filer->writeUInt32(node->id);
        // Outside a database the expressions live in memory only, and the field stays empty.
        if (database())
            (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(node->objectId));
        else
            (void)filer->writeUInt32(0);
        (void)filer->writeUInt32(indexOf(node->firstIn));
        (void)filer->writeUInt32(indexOf(node->lastIn));
        (void)filer->writeUInt32(indexOf(node->firstOut));
        (void)filer->writeUInt32(indexOf(node->lastOut));
    }
    (void)filer->writeUInt32(static_cast<std::uint32_t>(imp->edges.size()));
    // Ten fields per edge. The last seven, from, to, prevIn, nextIn, prevOut, nextOut and partner,
    // are in the layout that linkRecords expects of `edgeLinks`.
    for (const std::unique_ptr<EvalEdge>& edge : imp->edges) {
        (void)filer->writeUInt32(edge->index);
        (void)filer->writeUInt32(edge->flags & ~kTransient);
        (void)filer->writeUInt32(edge->refCount);
        (void)filer->writeUInt32(indexOf(edge->from));
        (void)filer->writeUInt32(indexOf(edge->to));
        (void)filer->writeUInt32(indexOf(edge->prevIn));
        (void)filer->writeUInt32(indexOf(edge->nextIn));
        (void)filer->writeUInt32(indexOf(edge->prevOut));
        (void)filer->writeUInt32(indexOf(edge->nextOut));
        (void)filer->writeUInt32(indexOf(edge->partner));
    }
    // The results of the single writes are dropped above; the filer's status answers for them all.
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbEvalGraph::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    KoDbImpEvalGraph* imp = impOf(this);
    // The old content goes before the first field is read, so a read that fails later leaves an
    // empty graph, not a mixture of old and new records.
    imp->clear();
    std::uint32_t last = 0;
    std::uint32_t max = 0;
    std::uint32_t nodeCount = 0;
    (void)filer->readUInt32(&last);
    (void)filer->readUInt32(&max);
    if (filer->readUInt32(&nodeCount) != Tarn::eOk)
        return filer->filerStatus();
    // Records are appended as they are read: a count from the file sizes nothing.
    std::vector<std::unique_ptr<EvalNode>> nodes;
    std::vector<std::uint32_t> nodeLinks;
    // The filer's status bounds the loop: a count of four thousand million in a short file ends at
    // the first read that fails.
    for (std::uint32_t i = 0; i < nodeCount && filer->filerStatus() == Tarn::eOk; ++i) {
        auto node = std::make_unique<EvalNode>();
        std::uint32_t storedIndex = 0;
        (void)filer->readUInt32(&storedIndex);
        (void)filer->readUInt32(&node->flags);
        (void)filer->readUInt32(&node->id);
        // The same test as in the writer decides how the fourth field is read. kHeldById follows
        // from that test and not from the stored flags.
        if (database()) {
            KoDbHardOwnershipId id;
            (void)filer->readHardOwnershipId(&id);
            node->objectId = id;
            node->flags |= kHeldById;
        } else {
            // The writer put a plain number here to keep the place; it is read only to reach the
            // links behind it.
            std::uint32_t unused = 0;
            (void)filer->readUInt32(&unused);
            node->flags &= ~kHeldById;
        }
        // Removes the bits of one activation or evaluation, the erased bit among them: stored
        // flags of 0x2F become 0x24, which leaves kInvertible and kHeldById.
        node->flags &= ~kTransient;
        // The position in the file becomes the index; the stored index is read and dropped.
        node->index = i;
        std::uint32_t links[4] = {};
        for (std::uint32_t& link : links)
            (void)filer->readUInt32(&link);
        // A record cut short is discarded before its links are added, which keeps `nodeLinks` at
        // exactly four entries per node.
        if (filer->filerStatus() != Tarn::eOk)
            break;
        nodeLinks.insert(nodeLinks.end(), std::begin(links), std::end(links));
        nodes.push_back(std::move(node));
    }
    std::uint32_t edgeCount = 0;
    // After a failure the count stays 0 and the edge loop does not run.
    if (filer->filerStatus() == Tarn::eOk)
        (void)filer->readUInt32(&edgeCount);
    std::vector<std::uint32_t> edgeLinks;
    for (std::uint32_t i = 0; i < edgeCount && filer->filerStatus() == Tarn::eOk; ++i) {
        auto edge = std::make_unique<EvalEdge>();
        std::uint32_t storedIndex = 0;
        (void)filer->readUInt32(&storedIndex);
        (void)filer->readUInt32(&edge->flags);
        (void)filer->readUInt32(&edge->refCount);
        edge->flags &= ~kTransient;
        edge->index = i;
        // From, to and the five list links, in the order in which zsfOutFields writes them.
        std::uint32_t links[7] = {};
        for (std::uint32_t& link : links)
            (void)filer->readUInt32(&link);
        if (filer->filerStatus() != Tarn::eOk)
            break;
        edgeLinks.insert(edgeLinks.end(), std::begin(links), std::end(links));
        // Edges go straight into the graph while nodes wait in a local list, so each failure path
        // below has to clear the graph.
        imp->edges.push_back(std::move(edge));
    }
    if (filer->filerStatus() != Tarn::eOk) {
        imp->clear();
        return filer->filerStatus();
    }
    // Both counters are set only once every record has been read.
    imp->lastNodeId = last;
    imp->maxNodeId = max;
    bool duplicate = false;
    if (!finishRead(*imp, nodeLinks, edgeLinks, std::move(nodes), duplicate)) {
        const Tarn::ErrorStatus status = duplicate ? Tarn::eGraphNodeAlreadyExists : Tarn::eInvalidInput;
        // The filer did not fail by itself, as the data was readable but wrong; setting its status
        // lets a caller who looks only at the filer see the refusal.
        filer->setFilerStatus(status);
        return status;
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbEvalGraph::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpEvalGraph* imp = impOf(this);
    imp->compact();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbEvalGraph");
    (void)filer->writeUInt32(kGroupLastNodeId, imp->lastNodeId);
    (void)filer->writeUInt32(kGroupMaxNodeId, imp->maxNodeId);
    // No counts are written in this format. A record ends when it has all its links, so each link
    // has to be written even when it is kNoIndex.
    for (const std::unique_ptr<EvalNode>& node : imp->nodes) {
        (void)filer->writeUInt32(kGroupNodeStart, node->index);
        (void)filer->writeUInt32(kGroupFlags, node->flags & ~kTransient);
        (void)filer->writeUInt32(kGroupNodeId, node->id);
        (void)filer->writeObjectId(kGroupExpression, node->objectId);
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(node->firstIn));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(node->lastIn));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(node->firstOut));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(node->lastOut));
    }
    // An edge opens with the group that also carries links. It is recognised because the node
    // before it is full: after a node's four link groups, the fifth is the index of the first
    // edge.
    for (const std::unique_ptr<EvalEdge>& edge : imp->edges) {
        (void)filer->writeUInt32(kGroupEdgeLink, edge->index);
        (void)filer->writeUInt32(kGroupFlags, edge->flags & ~kTransient);
        (void)filer->writeUInt32(kGroupRefCount, edge->refCount);
        (void)filer->writeUInt32(kGroupNodeStart, indexOf(edge->from));
        (void)filer->writeUInt32(kGroupNodeStart, indexOf(edge->to));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(edge->prevIn));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(edge->nextIn));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(edge->prevOut));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(edge->nextOut));
        (void)filer->writeUInt32(kGroupEdgeLink, indexOf(edge->partner));
    }
    return filer->filerStatus();
}

namespace {

// A node as filed, with links still as indexes in the order firstIn, lastIn, firstOut, lastOut.
// The id 0 and the null expression stand for groups that did not arrive, and check refuses both.
struct ReadNode
{
    std::uint32_t flags = 0;
    std::uint32_t id = 0;
    KoDbObjectId expression;
    std::vector<std::uint32_t> links;
};

// An edge as filed: `nodes` holds from and to, `links` holds prevIn, nextIn, prevOut, nextOut and
// partner. A reference count that did not arrive stays 0 and is refused by check.
struct ReadEdge
{
    std::uint32_t flags = 0;
    std::uint32_t refCount = 0;
    std::vector<std::uint32_t> nodes;
    std::vector<std::uint32_t> links;
};

// The records of an exchange graph as they arrive; each is placed at the index that its first item states, so
// that what is held never exceeds what the file holds.
class ExchangeGraphReader
{
public:
    explicit ExchangeGraphReader(KoDbZtxFiler* filer) : mFiler(filer) {}

    Tarn::ErrorStatus read(KoDbImpEvalGraph& imp);

private:
    // Completeness is judged by the links alone, since they come last in a node; a missing id or
    // expression is found later by check.
    bool nodeComplete() const { return mNode && mNode->links.size() == 4; }
    bool edgeComplete() const { return mEdge && mEdge->nodes.size() == 2 && mEdge->links.size() == 5; }
    // At most one of the two pointers is set, as starting one kind of record resets the other. A
    // new record may begin only at the very start or after a full one.
    bool canStart() const { return (!mNode && !mEdge) || nodeComplete() || edgeComplete(); }
    // Puts the error on the filer and hands back the same status, so that a caller can return the
    // result directly.
    Tarn::ErrorStatus fail(Tarn::ErrorStatus status, kodb::MessageId message, std::uint32_t index = 0)
    {
        mFiler->setError(status, kodb::messageText(message), static_cast<unsigned>(index));
        return status;
    }
    Tarn::ErrorStatus take(const resbuf& item);
    Tarn::ErrorStatus check(KoDbImpEvalGraph& imp);

    KoDbZtxFiler* mFiler;
    // Inserting into a std::map does not move its elements, so mNode and mEdge stay valid while
    // further records are added.
    std::map<std::uint32_t, ReadNode> mNodes;
    std::map<std::uint32_t, ReadEdge> mEdges;
    // The record that takes the next groups; it points into mNodes and stays set after the record
    // is full, until another one starts.
    ReadNode* mNode = nullptr;
    ReadEdge* mEdge = nullptr;
    std::uint32_t mLast = 0;
    std::uint32_t mMax = 0;
};

// Assigns one group to the current record. For one node with no edges and then an edge: 91 opens
// the node, 93, 95 and 360 fill it, four times 92 completes it, the next 92 opens the edge, and
// the following two 91 give its from and to nodes.
Tarn::ErrorStatus ExchangeGraphReader::take(const resbuf& item)
{
    const auto value = static_cast<std::uint32_t>(item.resval.rlong);
    switch (item.restype) {
    case kGroupLastNodeId: mLast = value; return Tarn::eOk;
    case kGroupMaxNodeId: mMax = value; return Tarn::eOk;
    case kGroupNodeStart:
        if (canStart()) {
            mNode = &mNodes[value];
            *mNode = ReadNode{};
            mEdge = nullptr;
            return Tarn::eOk;
        }
        // Reached only while a record is unfinished. An edge short of its end nodes takes the
        // value; a node that still lacks links, or an edge that already has both ends, makes the
        // group a stray one.
        if (mEdge && mEdge->nodes.size() < 2) {
            mEdge->nodes.push_back(value);
            return Tarn::eOk;
        }
        return fail(Tarn::eInvalidInput, kodb::msg::evalGraphStrayNodeGroup);
    case kGroupEdgeLink:
        if (canStart()) {
            mEdge = &mEdges[value];
            *mEdge = ReadEdge{};
            mNode = nullptr;
            return Tarn::eOk;
        }
        // No limit is needed here: a node with four links satisfies canStart, so the value would
        // have opened an edge above.
        if (mNode) {
            mNode->links.push_back(value);
            return Tarn::eOk;
        }
        // mEdge cannot be null at this point, since without any current record canStart would have
        // been true. A sixth link arrives here only when the edge still lacks an end node.
        if (mEdge->links.size() < 5) {
            mEdge->links.push_back(value);
            return Tarn::eOk;
        }
        return fail(Tarn::eInvalidInput, kodb::msg::evalGraphTooManyLinks);
    case kGroupFlags:
        // Flags that come before the first record belong to nothing and are dropped.
        if (mNode)
            mNode->flags = value;
        else if (mEdge)
            mEdge->flags = value;
        return Tarn::eOk;
    case kGroupRefCount:
        if (mEdge)
            mEdge->refCount = value;
        return Tarn::eOk;
    case kGroupNodeId:
        if (mNode)
            mNode->id = value;
        return Tarn::eOk;
    case kGroupExpression:
        if (mNode)
            mNode->expression =
                KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
        return Tarn::eOk;
    default:
        // The graph's own records leave nothing for another reader: a stray group is damage.
        (void)kodb::refuseZtxGroup(mFiler, item.restype);
        return Tarn::eInvalidResBuf;
    }
}

// Turns the collected records into graph records. It runs after the last group because a link may
// point at an edge that comes later, and because the highest id may arrive at any place.
Tarn::ErrorStatus ExchangeGraphReader::check(KoDbImpEvalGraph& imp)
{
    const auto nodeCount = static_cast<std::uint32_t>(mNodes.size());
    const auto edgeCount = static_cast<std::uint32_t>(mEdges.size());
    // With three edges, the links 0, 1, 2 and kNoIndex pass, and 3 is refused.
    const auto linkOk = [edgeCount](std::uint32_t link) { return link == kNoIndex || link < edgeCount; };
    std::vector<std::unique_ptr<EvalNode>> nodes;
    std::vector<std::uint32_t> nodeLinks;
    std::uint32_t expected = 0;
    for (const auto& [index, read] : mNodes) {
        // The map runs in index order: a gap means a record that is not there.
        const bool ok = index == expected && !read.expression.isNull() && read.id >= 1 && read.id <= mMax &&
                        read.links.size() == 4 && std::all_of(read.links.begin(), read.links.end(), linkOk);
        if (!ok)
            return fail(Tarn::eInvalidInput, kodb::msg::evalGraphBadNode, expected);
        auto node = std::make_unique<EvalNode>();
        node->index = index;
        node->id = read.id;
        node->objectId = read.expression;
        // The bit is set whatever the file says, because a node without an expression id was
        // refused above.
        node->flags = (read.flags & ~kTransient) | kHeldById;
        nodeLinks.insert(nodeLinks.end(), read.links.begin(), read.links.end());
        nodes.push_back(std::move(node));
        ++expected;
    }
    std::vector<std::uint32_t> edgeLinks;
    expected = 0;
    for (const auto& [index, read] : mEdges) {
        // The flag and the partner link have to agree: an invertible edge needs a partner, and an
        // edge that is not invertible must have none.
        const bool invertible = (read.flags & kInvertible) != 0;
        const bool ok = index == expected && read.nodes.size() == 2 && read.nodes[0] < nodeCount &&
                        read.nodes[1] < nodeCount && read.links.size() == 5 &&
                        std::all_of(read.links.begin(), read.links.end(), linkOk) && read.refCount != 0 &&
                        invertible == (read.links[4] != kNoIndex);
        if (!ok)
            return fail(Tarn::eInvalidInput, kodb::msg::evalGraphBadEdge, expected);
        auto edge = std::make_unique<EvalEdge>();
        edge->index = index;
        edge->flags = read.flags & ~kTransient;
        edge->refCount = read.refCount;
        edgeLinks.insert(edgeLinks.end(), read.nodes.begin(), read.nodes.end());
        edgeLinks.insert(edgeLinks.end(), read.links.begin(), read.links.end());
        // Edges reach the graph before all of them are checked; on a failure ztxInFields clears
        // them again.
        imp.edges.push_back(std::move(edge));
        ++expected;
    }
    imp.lastNodeId = mLast;
    imp.maxNodeId = mMax;
    bool duplicate = false;
    // finishRead only reports which kind of failure it met, and the message for the filer is
    // chosen here. A bad link is no longer tied to one record, so index 0 is given.
    if (!finishRead(imp, nodeLinks, edgeLinks, std::move(nodes), duplicate))
        return duplicate ? fail(Tarn::eGraphNodeAlreadyExists, kodb::msg::evalGraphDuplicateNodeId)
                         : fail(Tarn::eInvalidInput, kodb::msg::evalGraphBadEdge, 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus ExchangeGraphReader::read(KoDbImpEvalGraph& imp)
{
    resbuf item{};
    while (true) {
        const Tarn::ErrorStatus status = mFiler->readResBuf(&item);
        if (status == Tarn::eEndOfFile)
            break;
        // The filer's own status is preferred as the more exact one; the status of the call is the
        // fallback when the filer has recorded none.
        if (status != Tarn::eOk)
            return mFiler->filerStatus() != Tarn::eOk ? mFiler->filerStatus() : status;
        const Tarn::ErrorStatus taken = take(item);
        if (taken != Tarn::eOk)
            return taken;
        // Tested after the group has been taken, otherwise the last group of the object would be
        // lost. A record left unfinished at this point is caught by check.
        if (mFiler->atEndOfObject())
            break;
    }
    return check(imp);
}

} // namespace

Tarn::ErrorStatus KoDbEvalGraph::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // Without the subclass marker the graph keeps its old content, since it is cleared only below.
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbEvalGraph"))
        return filer->filerStatus();
    KoDbImpEvalGraph* imp = impOf(this);
    imp->clear();
    ExchangeGraphReader reader(filer);
    const Tarn::ErrorStatus status = reader.read(*imp);
    // check may already have moved edges and counters into the graph when it fails.
    if (status != Tarn::eOk)
        imp->clear();
    return status;
}
