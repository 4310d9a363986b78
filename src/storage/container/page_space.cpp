/*
 * Covers the page area from offset 0 to end with a list of pages and gaps, and hands out and takes
 * back pieces of it. Gaps are also filed in a search tree ordered by size, so a gap's size may
 * change only between removeGap and insertGap. Allocation takes a gap out of the tree, splits off
 * a large enough remainder and makes the node a page by giving it a positive number; release works
 * the other way and merges neighbours. Loading takes two steps: appendLoaded fills the list, then
 * rebuild makes the tree.
 */
#include "storage/container/page_space.h"

#include <algorithm>
#include <new>

namespace kodb::container {

namespace {

ZsfPageNode* leftmost(ZsfPageNode* node)
{
    while (node && node->left)
        node = node->left;
    return node;
}

ZsfPageNode* rightmost(ZsfPageNode* node)
{
    while (node && node->right)
        node = node->right;
    return node;
}

// Leaves prev and next alone, so a node can leave the tree and still keep its place in file order.
void clearTreeLinks(ZsfPageNode* node)
{
    node->parent = node->left = node->right = node->sameSize = nullptr;
}

} // namespace

void ZsfPageTable::clear()
{
    // Gaps are in this list as well as in the tree, so one walk along next frees pages and gaps
    // alike.
    for (ZsfPageNode* node = mFirst; node;) {
        ZsfPageNode* next = node->next;
        delete node;
        node = next;
    }
    mFirst = mLast = mRoot = mSmallest = mLargest = nullptr;
    end = pageCount = gapCount = 0;
    // The map holds plain pointers to the nodes just deleted.
    byNumber.clear();
}

ZsfPageNode* ZsfPageTable::newNode()
{
    return new ZsfPageNode;
}

void ZsfPageTable::freeNode(ZsfPageNode* node)
{
    delete node;
}

std::int64_t ZsfPageTable::nextPageNumber()
{
    return ++lastPageNumber;
}

// The sign marks the result as a gap. With a shared counter at 7, a gap gets -8 and the page
// numbered after it gets 9.
std::int64_t ZsfPageTable::nextGapNumber()
{
    return mRules.sharedCounter ? -(++lastPageNumber) : -(++lastGapNumber);
}

// A null after puts the node at the front. The caller sets offset and size, and adjusts end where
// the area grows.
void ZsfPageTable::linkAfter(ZsfPageNode* node, ZsfPageNode* after)
{
    node->prev = after;
    node->next = after ? after->next : mFirst;
    if (node->next)
        node->next->prev = node;
    else
        mLast = node;
    if (after)
        after->next = node;
    else
        mFirst = node;
}

// Leaves the node's own prev, next and size readable, which releasePage relies on when it adjusts
// end after unlinking.
void ZsfPageTable::unlink(ZsfPageNode* node)
{
    (node->prev ? node->prev->next : mFirst) = node->next;
    (node->next ? node->next->prev : mLast) = node->prev;
}

ZsfPageNode* ZsfPageTable::bestFit(std::uint64_t size) const
{
    if (!mRoot)
        return nullptr;
    // When even the smallest gap is large enough, no search is needed.
    if (mSmallest->size >= size)
        return mSmallest;
    if (mLargest->size < size)
        return nullptr;
    if (mLargest->parent && mLargest->parent->size < size)
        return mLargest;
    ZsfPageNode* candidate = nullptr;
    // Remembers the last node that was large enough before going left to look for a smaller one.
    // With gaps of 64, 128 and 256 under a root of 128, a request for 96 notes 128, finds 64 too
    // small and returns 128.
    for (ZsfPageNode* node = mRoot; node;) {
        if (node->size == size)
            return node;
        if (node->size > size) {
            candidate = node;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return candidate;
}

ZsfPageNode* ZsfPageTable::allocatePage(std::uint64_t size)
{
    // A request for 0 bytes still takes one unit: with an alignment of 32, sizes 0 and 1 become
    // 32, and 33 becomes 64.
    const std::uint64_t s = roundUp(std::max<std::uint64_t>(size, 1));
    ZsfPageNode* gap = bestFit(s);
    if (!gap)
        return appendPage(s);
    const std::uint64_t rest = gap->size - s;
    // Without a split the page keeps the whole gap and is larger than asked. With minGap 64, a
    // request for 96 splits a gap of 160 but takes a gap of 128 whole.
    const bool splits = rest >= minGap && (!mRules.splitNeedsAlignment || rest >= alignment);
    // The gap must leave the tree first, because splitNode shortens it and the tree is ordered by
    // size.
    removeGap(gap);
    if (splits) {
        try {
            // The remainder is filed before the page is numbered, so under a shared counter it
            // takes the earlier number.
            splitNode(gap, s);
        } catch (const std::bad_alloc&) {
            // splitNode allocates before it changes anything, so size and number are still the old
            // ones; passing false keeps that number.
            insertGap(gap, false); // as it was
            throw;
        }
    }
    // The positive number is what turns the node from a gap into a page.
    gap->number = nextPageNumber();
    clearTreeLinks(gap);
    ++pageCount;
    return gap;
}

ZsfPageNode* ZsfPageTable::appendPage(std::uint64_t size)
{
    // Allocating comes first, so a failure leaves the list, end and the counters untouched.
    ZsfPageNode* node = newNode();
    node->offset = end;
    node->size = roundUp(std::max<std::uint64_t>(size, 1));
    node->number = nextPageNumber();
    linkAfter(node, mLast);
    end += node->size;
    ++pageCount;
    return node;
}

// Does not round keep, so the caller passes a multiple of the alignment. A node that is itself a
// filed gap has to be out of the tree before the call. The end of the area stays the same, as the
// two parts add up to the old size.
void ZsfPageTable::splitNode(ZsfPageNode* node, std::uint64_t keep)
{
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (node->size < keep || node->size - keep < alignment)
        return;
    ZsfPageNode* rest = newNode();
    rest->offset = node->offset + keep;
    rest->size = node->size - keep;
    node->size = keep;
    linkAfter(rest, node);
    insertGap(rest, true);
}

// The caller's pointer must not be used afterwards: the node is deleted when it was last or when a
// gap lies before it, and otherwise becomes a gap itself.
void ZsfPageTable::releasePage(ZsfPageNode* page)
{
    --pageCount;
    if (page == mLast) {
        ZsfPageNode* before = page->prev;
        end -= page->size;
        unlink(page);
        freeNode(page);
        // A gap left at the end would be unused file space, so it is dropped as well and end moves
        // back to its start.
        if (before && before->isGap()) {
            removeGap(before);
            end -= before->size;
            unlink(before);
            freeNode(before);
        }
        return;
    }
    // The earliest node survives a merge, so its offset stays right. A gap of 64 at 0, a page of
    // 96 at 64 and a gap of 32 at 160 become one gap of 192 at 0.
    ZsfPageNode* merged = page;
    if (page->prev && page->prev->isGap()) {
        merged = page->prev;
        removeGap(merged);
        merged->size += page->size;
        unlink(page);
        freeNode(page);
    }
    if (merged->next && merged->next->isGap()) {
        ZsfPageNode* after = merged->next;
        removeGap(after);
        merged->size += after->size;
        unlink(after);
        freeNode(after);
    }
    // The merged gap is filed under its new size and draws a new number, even when it grew out of
    // an older gap.
    insertGap(merged, true);
}

// The node must be in the file-order list and out of the tree. Nothing is rebalanced here, so gaps
// filed in rising size order form a long right branch until rebuild is called.
void ZsfPageTable::insertGap(ZsfPageNode* node, bool fresh)
{
    clearTreeLinks(node);
    if (fresh)
        node->number = nextGapNumber();
    ++gapCount;
    if (!mRoot) {
        mRoot = mSmallest = mLargest = node;
        return;
    }
    // The largest node has no right child, so a still larger one can hang there without a search;
    // the smallest mirrors this on the left.
    if (node->size > mLargest->size) {
        mLargest->right = node;
        node->parent = mLargest;
        mLargest = node;
        return;
    }
    if (node->size < mSmallest->size) {
        mSmallest->left = node;
        node->parent = mSmallest;
        mSmallest = node;
        return;
    }
    for (ZsfPageNode* at = mRoot;;) {
        if (node->size == at->size) {
            node->sameSize = at->sameSize;
            if (node->sameSize)
                node->sameSize->parent = node;
            node->parent = at;
            at->sameSize = node;
            // A chain member is marked by having no tree position: its parent's sameSize is itself.
            return;
        }
        // A reference to the child pointer, so that the empty place found can be filled directly.
        ZsfPageNode*& child = node->size < at->size ? at->left : at->right;
        if (!child) {
            child = node;
            node->parent = at;
            return;
        }
        at = child;
    }
}

// Relinks the parent's side and by's parent, but not by's children; the callers attach those.
// Chain members must not be passed, since they are neither left nor right of their parent.
void ZsfPageTable::replaceInTree(ZsfPageNode* node, ZsfPageNode* by)
{
    ZsfPageNode* parent = node->parent;
    if (!parent)
        mRoot = by;
    else if (parent->left == node)
        parent->left = by;
    else
        parent->right = by;
    if (by)
        by->parent = parent;
}

// Clears the node's tree links but keeps its list position, size and number, so the caller can
// reuse, resize or delete it.
void ZsfPageTable::removeGap(ZsfPageNode* node)
{
    --gapCount;
    ZsfPageNode* parent = node->parent;
    const bool onChain = parent && parent->sameSize == node;
    if (onChain) {
        parent->sameSize = node->sameSize;
        if (node->sameSize)
            node->sameSize->parent = parent;
        clearTreeLinks(node);
        return;
    }
    if (ZsfPageNode* heir = node->sameSize) {
        // The first chain member takes the node's place in the tree.
        heir->left = node->left;
        heir->right = node->right;
        if (heir->left)
            heir->left->parent = heir;
        if (heir->right)
            heir->right->parent = heir;
        replaceInTree(node, heir);
        if (mSmallest == node)
            mSmallest = heir;
        if (mLargest == node)
            mLargest = heir;
        clearTreeLinks(node);
        return;
    }
    if (!node->left || !node->right) {
        ZsfPageNode* child = node->left ? node->left : node->right;
        replaceInTree(node, child);
        // The next larger size is the leftmost node below the child that moved up, or the parent
        // when there was no child. The largest gap mirrors this. A node with two children is
        // neither extreme, so the branches below leave both alone.
        if (mSmallest == node)
            mSmallest = child ? leftmost(child) : parent;
        if (mLargest == node)
            mLargest = child ? rightmost(child) : parent;
    } else if (!mRules.successorAlwaysReplaces && node->right->left && !node->left->right) {
        // With 96 above 64 and 160, and 128 left of 160, 64 moves up here and takes 160 as its
        // right child; the other rule would move 128 up.
        ZsfPageNode* heir = node->left;
        replaceInTree(node, heir);
        heir->right = node->right;
        heir->right->parent = heir;
    } else {
        ZsfPageNode* successor = leftmost(node->right);
        if (successor->parent != node) {
            // The successor has no left child, so its right child can fill its old place before it
            // moves up.
            replaceInTree(successor, successor->right);
            successor->right = node->right;
            successor->right->parent = successor;
        }
        replaceInTree(node, successor);
        successor->left = node->left;
        successor->left->parent = successor;
    }
    if (!mRoot)
        mSmallest = mLargest = nullptr;
    clearTreeLinks(node);
}

// Takes size as given, without rounding, and leaves the number counters alone. Gaps are counted
// here but cannot be allocated until rebuild files them.
ZsfPageNode* ZsfPageTable::appendLoaded(std::uint64_t size, std::int64_t number)
{
    ZsfPageNode* node = newNode();
    node->offset = end;
    node->size = size;
    node->number = number;
    linkAfter(node, mLast);
    end += size;
    if (number < 0)
        ++gapCount;
    else
        ++pageCount;
    return node;
}

// Builds from the half-open range lo to hi. Four sizes 32, 64, 96 and 128 give 96 as the root, 64
// with 32 below it on the left, and 128 on the right.
ZsfPageNode* ZsfPageTable::buildBalanced(std::vector<ZsfPageNode*>& sizes, std::size_t lo, std::size_t hi,
                                         ZsfPageNode* parent)
{
    if (lo >= hi)
        return nullptr;
    const std::size_t middle = (lo + hi) / 2;
    ZsfPageNode* node = sizes[middle];
    node->parent = parent;
    node->left = buildBalanced(sizes, lo, middle, node);
    node->right = buildBalanced(sizes, middle + 1, hi, node);
    return node;
}

// Discards the old tree links and files the gaps anew; gapCount already includes them and is not
// touched.
void ZsfPageTable::rebuild()
{
    std::vector<ZsfPageNode*> gaps;
    for (ZsfPageNode* node = mFirst; node; node = node->next)
        if (node->isGap()) {
            clearTreeLinks(node);
            gaps.push_back(node);
        }
    // Stable, so among equal sizes the first gap in file order becomes the tree node.
    std::stable_sort(gaps.begin(), gaps.end(), [](auto* a, auto* b) { return a->size < b->size; });
    std::vector<ZsfPageNode*> distinct;
    for (ZsfPageNode* gap : gaps) {
        if (!distinct.empty() && distinct.back()->size == gap->size) {
            // Chain behind the tree node of this size, at the front.
            ZsfPageNode* head = distinct.back();
            gap->sameSize = head->sameSize;
            if (gap->sameSize)
                gap->sameSize->parent = gap;
            gap->parent = head;
            head->sameSize = gap;
        } else {
            distinct.push_back(gap);
        }
    }
    mRoot = buildBalanced(distinct, 0, distinct.size(), nullptr);
    mSmallest = distinct.empty() ? nullptr : distinct.front();
    mLargest = distinct.empty() ? nullptr : distinct.back();
}

// Page, gap, page, page, gap become 1, -1, 2, 3, -2. Signs do not change and the tree is ordered
// by size, so it stays valid.
void ZsfPageTable::renumber()
{
    std::int64_t pages = 0, gaps = 0;
    for (ZsfPageNode* node = mFirst; node; node = node->next)
        node->number = node->isGap() ? -(++gaps) : ++pages;
    // The counters move up if needed but not down, so later numbers lie beyond those just given
    // out.
    if (mRules.sharedCounter)
        lastPageNumber = std::max(lastPageNumber, std::max(pages, gaps));
    else {
        lastPageNumber = std::max(lastPageNumber, pages);
        lastGapNumber = std::max(lastGapNumber, gaps);
    }
}

// Walks the list from the front, so the cost grows with the number of nodes; an offset inside a
// node does not match.
ZsfPageNode* ZsfPageTable::nodeAt(std::uint64_t offset) const
{
    for (ZsfPageNode* node = mFirst; node; node = node->next)
        if (node->offset == offset)
            return node;
    return nullptr;
}

} // namespace kodb::container
