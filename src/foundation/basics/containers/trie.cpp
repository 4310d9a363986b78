/*
 * Maps byte strings to node numbers with a trie kept in flat arrays. The child of a node for a
 * label is found in cell base + label; the nodes share one range of cells, so mCellParent records
 * which node owns a cell. When a needed cell is taken, the node's children move to a new base, but
 * node numbers stay the same, so callers can keep them. The children of a node also form a ring by
 * label, from which they are enumerated. walk adds the nodes a key lacks, while findNode only
 * looks.
 */
#include <kodb/foundation/basics/trie.h>

#include <cstdio>

namespace {

// Thread rule: the process's, unlocked; a debugging host sets it before it uses the library from other threads.
int gDiagnostics = 0;

// From this many labels on, relocate reserves the whole label range for a node.
constexpr int kManyLabels = 5;

} // namespace

void KoHsTrieBase::setDiagnostics(int level)
{
    gDiagnostics = level;
}

KoHsTrieBase::KoHsTrieBase(bool keepParents, bool auxiliary) : mAuxiliarySetting(auxiliary ? 1 : 0)
{
    // kNone marks a node in use that has no children yet, as opposed to kUnused, which marks a
    // number still free to hand out.
    mBase.set(kRoot, kNone);
    if (keepParents)
        mParents = std::make_unique<KoHsLargeArray<std::int32_t>>(kNone);
    if (auxiliary)
        mAuxiliary = std::make_unique<KoHsLargeArray<std::int32_t>>(kNone);
}

KoHsTrieBase::KoHsTrieBase(const KoHsTrieBase& other)
{
    *this = other;
}

KoHsTrieBase& KoHsTrieBase::operator=(const KoHsTrieBase& other)
{
    if (this == &other)
        return *this;
    mBase = other.mBase;
    mCellNode = other.mCellNode;
    mCellParent = other.mCellParent;
    mLastChild = other.mLastChild;
    mNextSibling = other.mNextSibling;
    mValueFlags = other.mValueFlags;
    // The optional arrays are copied in depth, so the two tries share no storage, and are dropped
    // where the other trie has none.
    mParents = other.mParents ? std::make_unique<KoHsLargeArray<std::int32_t>>(*other.mParents) : nullptr;
    mHighWater = other.mHighWater;
    mNextNode = other.mNextNode;
    mSetting = other.mSetting;
    mAuxiliarySetting = other.mAuxiliarySetting;
    mAuxiliary = other.mAuxiliary ? std::make_unique<KoHsLargeArray<std::int32_t>>(*other.mAuxiliary) : nullptr;
    mStatistics = other.mStatistics;
    return *this;
}

KoHsTrieBase::~KoHsTrieBase() = default;

std::int32_t KoHsTrieBase::child(std::int32_t node, std::uint8_t label) const
{
    const std::int32_t base = mBase.get(node);
    // The cell may belong to another node whose range overlaps this one, so its recorded owner
    // decides.
    if (base < 0 || mCellParent.get(base + label) != node)
        return kNone;
    return mCellNode.get(base + label);
}

std::int32_t KoHsTrieBase::findNode(const std::uint8_t* key, int length) const
{
    std::int32_t node = kRoot;
    for (int i = 0; i < length && node != kNone; ++i)
        node = child(node, key[i]);
    return node;
}

bool KoHsTrieBase::hasChildren(std::int32_t node) const
{
    const std::int32_t base = mBase.get(node);
    return base >= 0 && mCellParent.get(base + mLastChild.get(node)) == node;
}

// The node must have children, or there is no ring to read; report asks hasChildren first.
int KoHsTrieBase::firstLabel(std::int32_t node) const
{
    // The largest sibling links to the smallest.
    return mNextSibling.get(mBase.get(node) + mLastChild.get(node));
}

int KoHsTrieBase::nextLabel(std::int32_t node, int label) const
{
    // The largest label ends the walk here, because its link leads back to the smallest. A label
    // passed in must be one of the node's own.
    if (label < 0 || label == mLastChild.get(node))
        return -1;
    return mNextSibling.get(mBase.get(node) + label);
}

std::int32_t KoHsTrieBase::parent(std::int32_t node) const
{
    return mParents ? mParents->get(node) : kNone;
}

bool KoHsTrieBase::walk(const std::uint8_t* key, int length, std::int32_t& node)
{
    // node ends as the key's node, and the result tells whether the whole path was there already.
    // An empty key gives the root and true.
    bool existed = true;
    node = kRoot;
    for (int i = 0; i < length; ++i) {
        const std::int32_t base = mBase.get(node);
        const std::int32_t cell = base + key[i];
        if (base >= 0 && mCellParent.get(cell) == node && mCellNode.get(cell) != kNone) {
            node = mCellNode.get(cell);
        } else {
            existed = false;
            node = addChild(node, key[i]);
        }
    }
    return existed;
}

void KoHsTrieBase::addChildren(std::int32_t node, const std::uint8_t* labels, int count, std::int32_t* nodes)
{
    for (int i = 0; i < count; ++i)
        nodes[i] = addChild(node, labels[i]);
}

// The labels of a node's children in ascending order, then the new label.
int KoHsTrieBase::collectLabels(std::int32_t node, std::int32_t base, std::uint8_t label,
                                std::uint8_t (&labels)[kMaxLabels]) const
{
    // The ring is entered at the smallest label, reached through the largest, and followed until
    // the largest is copied. The loop stops one short of kMaxLabels so that the new label still
    // fits.
    int count = 0;
    const std::uint8_t last = mLastChild.get(node);
    if (base >= 0 && mCellParent.get(base + last) == node) {
        std::uint8_t at = mNextSibling.get(base + last);
        while (count < kMaxLabels - 1) {
            labels[count++] = at;
            if (at == last)
                break;
            at = mNextSibling.get(base + at);
        }
    }
    labels[count++] = label;
    return count;
}

// Moves a node's children to the first base above the high-water mark under which every label's cell is free.
std::int32_t KoHsTrieBase::relocate(std::int32_t node, std::int32_t base, std::uint8_t label, int& labelCount,
                                    int& probes)
{
    std::uint8_t labels[kMaxLabels];
    labelCount = collectLabels(node, base, label, labels);
    // The first probe puts the first label just above the mark: with mark 300 and labels 65 and 70
    // the base starts at 236 and cells 301 and 306 are tried. A new label of 60 would fall on 296,
    // below the mark, which is why its cell is tested too.
    std::int32_t moved = mHighWater - labels[0] + 1;
    for (;; ++moved) {
        bool free = true;
        for (int i = 0; i < labelCount && free; ++i) {
            ++probes;
            free = mCellNode.get(moved + labels[i]) == kNone;
        }
        if (free)
            break;
    }
    // The new label comes last in the list and is left out, as it has no cell to move; addChild
    // fills its cell. Sibling links are labels, not cell numbers, so they are copied unchanged.
    // The old cells are cleared for other nodes to claim.
    for (int i = 0; i + 1 < labelCount; ++i) {
        const std::int32_t from = base + labels[i];
        const std::int32_t to = moved + labels[i];
        mCellNode.set(to, mCellNode.get(from));
        mNextSibling.set(to, mNextSibling.get(from));
        mCellParent.set(to, node);
        mCellNode.set(from, kNone);
        mCellParent.set(from, kNone);
        mNextSibling.set(from, 0);
    }
    mBase.set(node, moved);
    // A node with many labels gets all 256 cells from its base reserved, so that it can take
    // further labels without moving: with base 1000 the mark rises to 1256.
    const std::int32_t reach = labelCount < kManyLabels ? moved + label + 1 : moved + 256;
    if (mHighWater < reach)
        mHighWater = reach;
    return moved;
}

// Keeps the children of a node in a ring in ascending order, whose largest member links to the smallest.
void KoHsTrieBase::linkSibling(std::int32_t node, std::int32_t base, std::uint8_t label)
{
    // Finds the neighbours of the new label, then links it between them. With children 10 and 30
    // and new label 20, the walk ends with previous 10 and next 30, and the ring becomes 10, 20,
    // 30 and back to 10.
    const std::uint8_t last = mLastChild.get(node);
    std::uint8_t next = mCellParent.get(base + last) == node ? mNextSibling.get(base + last) : 0;
    std::uint8_t previous = last;
    if (label < last && next != last) {
        std::uint8_t at = next;
        while (at < label) {
            const std::uint8_t following = mNextSibling.get(base + at);
            if (following == at)
                break;
            previous = at;
            at = following;
        }
        next = at;
    }
    // A last label of 0 can mean no children or a single child labelled 0; the owner of cell base
    // + 0 tells the two apart. A first child links to itself.
    if (previous == 0 && mCellParent.get(base) != node) {
        mLastChild.set(node, label);
        mNextSibling.set(base + label, label);
    } else if (last < label) {
        mNextSibling.set(base + last, label);
        mNextSibling.set(base + label, next);
        mLastChild.set(node, label);
    } else {
        mNextSibling.set(base + label, next);
        mNextSibling.set(base + previous, label);
    }
}

std::int32_t KoHsTrieBase::addChild(std::int32_t node, std::uint8_t label)
{
    std::int32_t base = mBase.get(node);
    if (base >= 0 && mCellParent.get(base + label) == node) {
        ++mStatistics.childrenFound;
        return mCellNode.get(base + label);
    }
    int probes = 0;
    int labels = 0;
    // A free cell under the present base is claimed where it is. Only a taken cell, or a node
    // without a base, needs a relocation.
    if (base >= 0 && mCellParent.get(base + label) == kNone) {
        mCellParent.set(base + label, node);
        if (mHighWater < base + label + 1)
            mHighWater = base + label + 1;
        ++mStatistics.cellsClaimed;
    } else {
        base = relocate(node, base, label, labels, probes);
    }

    // The search resumes at the number handed out last, which is passed over because its base is
    // no longer kUnused.
    while (mBase.get(mNextNode) != kUnused)
        ++mNextNode;
    const std::int32_t created = mNextNode;
    mCellNode.set(base + label, created);
    mCellParent.set(base + label, node);
    mBase.set(created, kNone);
    if (mParents)
        mParents->set(created, node);
    // The ring is stored by cell, so this needs the base as it is after a relocation.
    linkSibling(node, base, label);

    if (gDiagnostics == 1)
        report(node, probes, labels);
    return created;
}

void KoHsTrieBase::report(std::int32_t node, int probes, int labels)
{
    Statistics& statistics = mStatistics;
    statistics.totalProbes += probes;
    if (probes > statistics.largestProbes)
        statistics.largestProbes = probes;
    if (labels > statistics.longestLabelList)
        statistics.longestLabelList = labels;
    // The carriage return makes each report overwrite the line before. Probes and labels are 0
    // when the child needed no relocation.
    std::printf("\rrelt %d reltm %d reltc %d    rel %d relm %d     ln = %d    im %d ex %d      ", probes,
                statistics.largestProbes, statistics.totalProbes, labels, statistics.longestLabelList, mHighWater,
                statistics.cellsClaimed, statistics.childrenFound);
    if (hasChildren(node)) {
        for (int label = firstLabel(node); label >= 0; label = nextLabel(node, label))
            std::printf(" %d", label);
    }
}
