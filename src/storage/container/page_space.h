#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The page area of a container file in memory: pages and gaps laid end to end in file order, the gaps also in a
// binary search tree by size (one tree node per size, further gaps of that size chained behind it) for best-fit
// placement. Both layouts keep their space this way; they differ in how they number nodes and when they split.

namespace kodb::container {

struct SpaceNode
{
    std::uint64_t offset = 0; ///< from the start of the page area
    std::uint64_t size = 0;   ///< a multiple of the alignment
    std::int64_t number = 0;  ///< positive for a page, negative for a gap
    SpaceNode* prev = nullptr;
    SpaceNode* next = nullptr;
    SpaceNode* parent = nullptr; ///< in the tree; on a chain, the member before it
    SpaceNode* left = nullptr;
    SpaceNode* right = nullptr;
    SpaceNode* sameSize = nullptr;

    bool isGap() const { return number < 0; }
};

/// How a layout numbers and splits.
struct SpaceRules
{
    /// One counter for pages and gaps (the 2007 layout) or one each (the 2004 layout).
    bool sharedCounter = false;
    /// The 2007 layout also requires a remainder of at least the alignment before it splits one off.
    bool splitNeedsAlignment = false;
};

class PageSpace
{
public:
    explicit PageSpace(SpaceRules rules = {}) : mRules(rules) {}
    ~PageSpace() { clear(); }
    PageSpace(const PageSpace&) = delete;
    PageSpace& operator=(const PageSpace&) = delete;

    /// Drops every node; the counters and settings stay.
    void clear();

    std::uint64_t alignment = 32;
    std::uint64_t minGap = 64;
    std::uint64_t end = 0; ///< just past the last node
    std::uint64_t pageCount = 0;
    std::uint64_t gapCount = 0;
    std::int64_t lastPageNumber = 0; ///< with a shared counter, the counter of both
    std::int64_t lastGapNumber = 0;

    SpaceNode* first() const { return mFirst; }
    SpaceNode* last() const { return mLast; }
    SpaceNode* root() const { return mRoot; }
    SpaceNode* smallestGap() const { return mSmallest; }
    SpaceNode* largestGap() const { return mLargest; }

    std::uint64_t roundUp(std::uint64_t size) const { return (size + alignment - 1) / alignment * alignment; }

    /// A page of at least size bytes: the smallest gap that holds it (its remainder split off as a gap when large
    /// enough) or a new page at the end. Throws std::bad_alloc when out of memory, leaving the space consistent.
    SpaceNode* allocate(std::uint64_t size);
    /// A new page at the end.
    SpaceNode* append(std::uint64_t size);
    /// Gives a page back: it merges with the gaps beside it, and the area shrinks when it was last.
    void release(SpaceNode* page);
    /// Cuts a node to keep bytes when the remainder reaches the alignment; the remainder becomes a gap.
    void split(SpaceNode* node, std::uint64_t keep);

    /// Appends a node read from a stored map, in file order; gaps are filed into the tree by finishLoading.
    SpaceNode* appendLoaded(std::uint64_t size, std::int64_t number);
    /// Files the loaded gaps into a balanced tree.
    void finishLoading();

    /// Numbers the nodes densely in file order: pages 1, 2, 3 and gaps -1, -2, -3.
    void renumber();

    /// The node that starts at an offset, or null.
    SpaceNode* nodeAt(std::uint64_t offset) const;

private:
    SpaceNode* newNode();
    void freeNode(SpaceNode* node);
    void insertGap(SpaceNode* node, bool fresh);
    void removeGap(SpaceNode* node);
    void replaceInTree(SpaceNode* node, SpaceNode* by);
    SpaceNode* bestFit(std::uint64_t size) const;
    void linkAfter(SpaceNode* node, SpaceNode* after);
    void unlink(SpaceNode* node);
    SpaceNode* buildBalanced(std::vector<SpaceNode*>& sizes, std::size_t lo, std::size_t hi, SpaceNode* parent);
    std::int64_t nextPageNumber();
    std::int64_t nextGapNumber();

    SpaceRules mRules;
    SpaceNode* mFirst = nullptr;
    SpaceNode* mLast = nullptr;
    SpaceNode* mRoot = nullptr;
    SpaceNode* mSmallest = nullptr;
    SpaceNode* mLargest = nullptr;
};

} // namespace kodb::container
