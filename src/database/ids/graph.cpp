/*
 * Keeps a directed graph whose nodes the graph owns, finds what is left of it once every dead end
 * is peeled away, and adds a look-up by object id. An edge is stored twice, in the source's
 * outgoing list and the target's incoming list, and edge changes raise the owner's dirty flag. The
 * cycle search works on separate copies of those lists, so peeling leaves the real edges alone,
 * and it answers from its last result while the flag is down. A last function finds the highest
 * set bit in a sparse table of bits.
 */
#include <kodb/database/ids/graph.h>

#include <unordered_map>

namespace {

// Marks that markAs() and markTree() refuse. The first-level mark follows the root's edges, so a
// caller setting it would break that match.
constexpr std::uint8_t kGraphOnlyMarks = KoDbGraphNode::kMarkFirstLevel | 0x40 | 0x80;
// Bits 0 to 3 and bit 5. A request to clear holding any other bit is refused whole.
constexpr std::uint8_t kClearableMarks = 0x2F;

// Takes out one entry only, so that of two parallel edges the other survives.
bool removeFirst(KoArray<KoDbGraphNode*>& nodes, KoDbGraphNode* node)
{
    int index = 0;
    if (!nodes.find(node, index))
        return false;
    nodes.removeAt(index);
    return true;
}

} // namespace

// Neighbours must not keep a pointer to a node that is gone, so its edges are taken out of their
// lists too.
KoDbGraphNode::~KoDbGraphNode()
{
    (void)disconnectAll();
}

void KoDbGraphNode::setEdgeGrowthRate(int outGrowth, int inGrowth)
{
    mOut.setGrowLength(outGrowth);
    mIn.setGrowLength(inGrowth);
}

void KoDbGraphNode::dirty()
{
    if (mOwner)
        mOwner->mDirty = true;
}

// Both nodes must already belong to the same graph. Repeated edges are not refused: adding one
// twice stores two entries on each side, and each needs its own removal.
Tarn::ErrorStatus KoDbGraphNode::addRefTo(KoDbGraphNode* to)
{
    if (!to)
        return Tarn::eNullObjectPointer;
    if (!mOwner)
        return Tarn::eOwnerNotSet;
    if (to->mOwner != mOwner)
        return Tarn::eInvalidOwnerObject;
    to->mIn.append(this);
    mOut.append(to);
    if (mOwner->rootNode() == this)
        to->mMarks |= kMarkFirstLevel;
    dirty();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraphNode::removeRefTo(KoDbGraphNode* to)
{
    if (!to)
        return Tarn::eNullObjectPointer;
    if (!mOwner)
        return Tarn::eOwnerNotSet;
    if (!removeFirst(mOut, to))
        return Tarn::eKeyNotFound;
    if (!removeFirst(to->mIn, this))
        return Tarn::eInvalidIndex;
    // With parallel edges from the root, the target stays first-level until the last of them is
    // removed.
    if (mOwner->rootNode() == this && !mOut.contains(to))
        to->mMarks &= static_cast<std::uint8_t>(~kMarkFirstLevel);
    dirty();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraphNode::disconnectAll()
{
    if (!mOwner)
        return Tarn::eOk;
    // Each removal shortens this list from the other node's side, so the loop takes the last entry
    // anew every time. An edge from the node to itself goes here as well, before the outgoing
    // loop.
    while (!mIn.isEmpty()) {
        const Tarn::ErrorStatus status = mIn.last()->removeRefTo(this);
        if (status != Tarn::eOk)
            return status;
    }
    while (!mOut.isEmpty()) {
        const Tarn::ErrorStatus status = removeRefTo(mOut.last());
        if (status != Tarn::eOk)
            return status;
    }
    (void)dropAllCycleEdges();
    mMarks &= static_cast<std::uint8_t>(~kMarkFirstLevel);
    dirty();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraphNode::markAs(std::uint8_t bits)
{
    if (bits & kGraphOnlyMarks)
        return Tarn::eInvalidInput;
    mMarks |= bits;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraphNode::clear(std::uint8_t bits)
{
    if (bits & ~kClearableMarks)
        return Tarn::eInvalidInput;
    mMarks &= static_cast<std::uint8_t>(~bits);
    return Tarn::eOk;
}

// Marks this node and what it reaches, appending each newly marked node to the list if one is
// given.
Tarn::ErrorStatus KoDbGraphNode::markTree(std::uint8_t bits, KoArray<KoDbGraphNode*>* list)
{
    if (bits & kGraphOnlyMarks)
        return Tarn::eInvalidInput;
    // Depth first with an explicit stack, so that deep graphs do not exhaust the call stack.
    KoArray<KoDbGraphNode*> pending(0, 8);
    pending.append(this);
    while (!pending.isEmpty()) {
        KoDbGraphNode* node = pending.last();
        pending.removeLast();
        // Stops the walk on cycles and keeps a node pushed twice from being listed twice. A node
        // marked before the call also hides whatever is reachable only through it, so stale marks
        // shorten the result.
        if (node->isMarkedAs(bits))
            continue;
        node->mMarks |= bits;
        if (list)
            list->append(node);
        // Pushed in reverse so that the first outgoing edge is followed first: with edges to B
        // then C, B is popped before C.
        for (int index = node->mOut.length() - 1; index >= 0; --index)
            pending.append(node->mOut[index]);
    }
    return Tarn::eOk;
}

// Removes an edge from the cycle search's copies only; mOut and mIn keep it.
Tarn::ErrorStatus KoDbGraphNode::dropCycleEdgeTo(KoDbGraphNode* to)
{
    if (!to)
        return Tarn::eNullObjectPointer;
    if (!mCycleOut || !removeFirst(*mCycleOut, to))
        return Tarn::eKeyNotFound;
    // An emptied list is released because findCycles() reads a null list as "no outgoing edge
    // left".
    if (mCycleOut->isEmpty())
        mCycleOut.reset();
    if (!to->mCycleIn || !removeFirst(*to->mCycleIn, this))
        return Tarn::eInvalidIndex;
    if (to->mCycleIn->isEmpty())
        to->mCycleIn.reset();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraphNode::dropAllCycleEdges()
{
    // The pointer is tested on every round, since dropping the last edge releases the list itself.
    while (mCycleIn && !mCycleIn->isEmpty()) {
        const Tarn::ErrorStatus status = mCycleIn->last()->dropCycleEdgeTo(this);
        if (status != Tarn::eOk)
            return status;
    }
    while (mCycleOut && !mCycleOut->isEmpty()) {
        const Tarn::ErrorStatus status = dropCycleEdgeTo(mCycleOut->last());
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

KoDbGraph::KoDbGraph(KoDbGraphNode* root)
{
    if (!root)
        return;
    mNodes.append(root);
    if (!root->mOwner)
        root->mOwner = this;
}

KoDbGraph::~KoDbGraph()
{
    reset();
}

// On success the graph takes ownership and will delete the node, so it must come from new. A
// refused node stays with the caller.
Tarn::ErrorStatus KoDbGraph::addNode(KoDbGraphNode* node)
{
    if (!node)
        return Tarn::eNullObjectPointer;
    if (node->mOwner)
        return Tarn::eInvalidOwnerObject;
    node->mOwner = this;
    mNodes.append(node);
    mDirty = true;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbGraph::addEdge(KoDbGraphNode* from, KoDbGraphNode* to)
{
    if (!from)
        return Tarn::eNullObjectPointer;
    if (from->mOwner && from->mOwner != this)
        return Tarn::eInvalidOwnerObject;
    mDirty = true;
    return from->addRefTo(to);
}

Tarn::ErrorStatus KoDbGraph::delNode(KoDbGraphNode* node)
{
    if (!node)
        return Tarn::eNullObjectPointer;
    if (node->mOwner != this)
        return Tarn::eInvalidOwnerObject;
    if (!removeFirst(mNodes, node))
        return Tarn::eKeyNotFound;
    // The node leaves both lists before it is deleted, so neither is left holding a dangling
    // pointer. Its destructor then disconnects the remaining edges.
    if (mCycleList)
        removeFirst(*mCycleList, node);
    delete node;
    mDirty = true;
    return Tarn::eOk;
}

void KoDbGraph::reset()
{
    // Emptied first, so that no node's destructor reaches a node deleted before it.
    for (KoDbGraphNode* node : mNodes) {
        node->mOut.removeAll();
        node->mIn.removeAll();
        node->mCycleOut.reset();
        node->mCycleIn.reset();
    }
    for (KoDbGraphNode* node : mNodes)
        delete node;
    mNodes.removeAll();
    mCycleList.reset();
    // Cleared last, because the node destructors above can raise the flag again through their
    // owner.
    mDirty = false;
}

void KoDbGraph::clearAll(std::uint8_t bits)
{
    for (KoDbGraphNode* node : mNodes)
        (void)node->clear(bits);
}

// Extends the list with everything reachable from its nodes. The given nodes are marked first, so
// that the walks do not append them a second time.
void KoDbGraph::getOutgoing(KoArray<KoDbGraphNode*>& list)
{
    for (KoDbGraphNode* node : list)
        (void)node->markAs(KoDbGraphNode::kMarkSelected | KoDbGraphNode::kMarkInList);
    // The length is read on each round because markTree() appends to this same list; the nodes it
    // adds are visited in turn.
    for (int index = 0; index < list.length(); ++index) {
        KoDbGraphNode* node = list[index];
        for (int edge = 0; edge < node->numOut(); ++edge)
            (void)node->out(edge)->markTree(KoDbGraphNode::kMarkInList, &list);
    }
}

// True when nodes remain after peeling. These include nodes that merely lead into a cycle: with A
// to B, B to C, C to B and C to D, D is peeled, while A, B and C stay listed. Without a start the
// copies are rebuilt from the real edges; with one, peeling resumes on the existing copies.
bool KoDbGraph::findCycles(KoDbGraphNode* start)
{
    if (!mDirty)
        return mCycleList != nullptr;
    mDirty = false;
    if (mNodes.length() < 2)
        return false;

    KoDbGraphStack stack(0, 8);
    if (start) {
        // A start that still has an outgoing edge in the copies cannot be peeled, so the earlier
        // result stands.
        if (start->mCycleOut)
            return mCycleList != nullptr;
        (void)stack.push(start);
    } else {
        if (mCycleList)
            mCycleList->removeAll();
        else
            mCycleList = std::make_unique<KoArray<KoDbGraphNode*>>(mNodes.length(), 8);
        for (KoDbGraphNode* node : mNodes) {
            node->mCycleIn = node->mIn.isEmpty() ? nullptr : std::make_unique<KoArray<KoDbGraphNode*>>(node->mIn);
            node->mCycleOut = node->mOut.isEmpty() ? nullptr : std::make_unique<KoArray<KoDbGraphNode*>>(node->mOut);
            node->mMarks &= static_cast<std::uint8_t>(~KoDbGraphNode::kMarkVisited);
            mCycleList->append(node);
            if (!node->mCycleOut)
                (void)stack.push(node);
        }
    }

    // Peel, against the edges, every node whose outgoing edges all lead to peeled nodes.
    while (KoDbGraphNode* node = stack.pop()) {
        while (node->mCycleIn && !node->mCycleIn->isEmpty()) {
            KoDbGraphNode* from = node->mCycleIn->last();
            (void)from->dropCycleEdgeTo(node);
            // Pushed only when its last outgoing edge goes, hence once per node.
            if (!from->mCycleOut)
                (void)stack.push(from);
        }
        if (mCycleList)
            removeFirst(*mCycleList, node);
    }
    // A list is kept only while it holds nodes, so a non-null pointer can serve as the answer.
    if (mCycleList && mCycleList->isEmpty())
        mCycleList.reset();
    return mCycleList != nullptr;
}

// Needs the copies of an earlier findCycles(). The real edge goes first, which also raises the
// dirty flag; without that, the search at the end would return its old answer. If the edge is not
// in the copies, the real one is already gone when the error comes back.
Tarn::ErrorStatus KoDbGraph::breakCycleEdge(KoDbGraphNode* from, KoDbGraphNode* to)
{
    if (!from)
        return Tarn::eNullObjectPointer;
    if (from->mOwner && from->mOwner != this)
        return Tarn::eInvalidOwnerObject;
    Tarn::ErrorStatus status = from->removeRefTo(to);
    if (status != Tarn::eOk)
        return status;
    status = from->dropCycleEdgeTo(to);
    if (status != Tarn::eOk)
        return status;
    findCycles(from);
    return Tarn::eOk;
}

// Forgets the search's result without touching the real edges.
Tarn::ErrorStatus KoDbGraph::clearAllCycles()
{
    if (mCycleList) {
        for (int index = mCycleList->length() - 1; index >= 0; --index) {
            const Tarn::ErrorStatus status = (*mCycleList)[index]->dropAllCycleEdges();
            if (status != Tarn::eOk)
                return status;
        }
    }
    mCycleList.reset();
    return Tarn::eOk;
}

// Null is refused so that a null from pop() can only mean an empty stack, which ends the peeling
// loop.
Tarn::ErrorStatus KoDbGraphStack::push(KoDbGraphNode* node)
{
    if (!node)
        return Tarn::eNullObjectPointer;
    mNodes.append(node);
    return Tarn::eOk;
}

KoDbGraphNode* KoDbGraphStack::pop()
{
    if (mNodes.isEmpty())
        return nullptr;
    KoDbGraphNode* node = mNodes.last();
    mNodes.removeLast();
    return node;
}

struct KoDbObjectIdGraph::Index
{
    std::unordered_map<std::uint64_t, KoDbObjectIdGraphNode*> nodes;
};

KoDbObjectIdGraph::KoDbObjectIdGraph() : mIndex(std::make_unique<Index>()) {}

KoDbObjectIdGraph::~KoDbObjectIdGraph()
{
    reset();
}

// A null node passes the duplicate test and is reported by the base class. The index is filled
// only after the base accepts the node, so a refused one is never found by id.
Tarn::ErrorStatus KoDbObjectIdGraph::addNode(KoDbObjectIdGraphNode* node)
{
    if (node && mIndex->nodes.contains(node->id().asValue()))
        return Tarn::eDuplicateKey;
    const Tarn::ErrorStatus status = KoDbGraph::addNode(node);
    if (status == Tarn::eOk)
        mIndex->nodes.emplace(node->id().asValue(), node);
    return status;
}

KoDbObjectIdGraphNode* KoDbObjectIdGraph::findNode(KoDbObjectId id) const
{
    const auto found = mIndex->nodes.find(id.asValue());
    return found == mIndex->nodes.end() ? nullptr : found->second;
}

Tarn::ErrorStatus KoDbObjectIdGraph::delNode(KoDbGraphNode* node)
{
    // Erased before the base call, which deletes the node and with it the id that serves as key.
    if (auto* idNode = dynamic_cast<KoDbObjectIdGraphNode*>(node))
        mIndex->nodes.erase(idNode->id().asValue());
    return KoDbGraph::delNode(node);
}

// The table has three levels of 256 pointers over leaves of 32 bytes, and a null entry stands for
// a range without set bits. Scanning from the top at every level makes the first non-zero byte
// hold the answer. On false, number is unchanged.
bool kodbHighestSetBit(void* const* table, std::uint32_t& number)
{
    if (!table)
        return false;
    for (int i1 = 255; i1 >= 0; --i1) {
        auto* const* level2 = static_cast<void* const*>(table[i1]);
        for (int i2 = 255; level2 && i2 >= 0; --i2) {
            auto* const* level3 = static_cast<void* const*>(level2[i2]);
            for (int i3 = 255; level3 && i3 >= 0; --i3) {
                const auto* leaf = static_cast<const std::uint8_t*>(level3[i3]);
                for (int byte = 31; leaf && byte >= 0; --byte) {
                    if (leaf[byte] == 0)
                        continue;
                    int bit = 7;
                    while (!((leaf[byte] >> bit) & 1))
                        --bit;
                    // For i1 = 0, i2 = 0, i3 = 1, byte 2 and bit 3 this gives (1 * 32 + 2) * 8 + 3
                    // = 275.
                    number = ((((static_cast<std::uint32_t>(i1) * 256 + static_cast<std::uint32_t>(i2)) * 256 +
                                static_cast<std::uint32_t>(i3)) *
                                   32 +
                               static_cast<std::uint32_t>(byte)) *
                              8) +
                             static_cast<std::uint32_t>(bit);
                    return true;
                }
            }
        }
    }
    return false;
}
