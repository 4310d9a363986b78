#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// The page area of a container file in memory: pages and gaps laid end to end in file order, the gaps also in a
// binary search tree by size (one tree node per size, further gaps of that size chained behind it) for best-fit
// placement. Both layouts keep their space this way; they differ in how they number nodes and when they split.

namespace kodb::container {

struct ZsfPageNode
{
    std::uint64_t offset = 0; ///< from the start of the page area
    std::uint64_t size = 0;   ///< a multiple of the alignment
    std::int64_t number = 0;  ///< positive for a page, negative for a gap
    ZsfPageNode* prev = nullptr;
    ZsfPageNode* next = nullptr;
    ZsfPageNode* parent = nullptr; ///< in the tree; on a chain, the member before it
    ZsfPageNode* left = nullptr;
    ZsfPageNode* right = nullptr;
    ZsfPageNode* sameSize = nullptr;

    bool isGap() const { return number < 0; }
};

/// How a layout numbers and splits.
struct SpaceRules
{
    /// One counter for pages and gaps (the 2007 layout) or one each (the 2004 layout).
    bool sharedCounter = false;
    /// The 2007 layout also requires a remainder of at least the alignment before it splits one off.
    bool splitNeedsAlignment = false;
    /// A gap with two children leaves its place to the leftmost gap of its right side (the 2007 layout); the 2004
    /// layout first lets a right child without a left one, then a left child without a right one, move up.
    bool successorAlwaysReplaces = false;
};

class ZsfPageTable
{
public:
    explicit ZsfPageTable(SpaceRules rules = {}) : mRules(rules) {}
    ~ZsfPageTable() { clear(); }
    ZsfPageTable(const ZsfPageTable&) = delete;
    ZsfPageTable& operator=(const ZsfPageTable&) = delete;

    /// Drops every node; the counters and settings stay.
    void clear();

    std::uint64_t alignment = 32;
    std::uint64_t minGap = 64;
    std::uint64_t end = 0; ///< just past the last node
    std::uint64_t pageCount = 0;
    std::uint64_t gapCount = 0;
    std::int64_t lastPageNumber = 0; ///< with a shared counter, the counter of both
    std::int64_t lastGapNumber = 0;
    /// The pages by number, filled while a stored page map is read.
    std::unordered_map<std::int64_t, ZsfPageNode*> byNumber;

    ZsfPageNode* first() const { return mFirst; }
    ZsfPageNode* last() const { return mLast; }
    ZsfPageNode* root() const { return mRoot; }
    ZsfPageNode* smallestGap() const { return mSmallest; }
    ZsfPageNode* largestGap() const { return mLargest; }

    std::uint64_t roundUp(std::uint64_t size) const { return (size + alignment - 1) / alignment * alignment; }

    /// A page of at least size bytes: the smallest gap that holds it (its remainder split off as a gap when large
    /// enough) or a new page at the end. Throws std::bad_alloc when out of memory, leaving the space consistent.
    ZsfPageNode* allocatePage(std::uint64_t size);
    /// A new page at the end.
    ZsfPageNode* appendPage(std::uint64_t size);
    /// Gives a page back: it merges with the gaps beside it, and the area shrinks when it was last.
    void releasePage(ZsfPageNode* page);
    /// Cuts a node to keep bytes when the remainder reaches the alignment; the remainder becomes a gap.
    void splitNode(ZsfPageNode* node, std::uint64_t keep);

    /// Appends a node read from a stored map, in file order; gaps are filed into the tree by rebuild.
    ZsfPageNode* appendLoaded(std::uint64_t size, std::int64_t number);
    /// Files the gaps of the loaded nodes into a balanced tree (from the middle size down), equal sizes chained.
    void rebuild();

    /// Numbers the nodes densely in file order: pages 1, 2, 3 and gaps -1, -2, -3.
    void renumber();

    /// The node that starts at an offset, or null.
    ZsfPageNode* nodeAt(std::uint64_t offset) const;

private:
    ZsfPageNode* newNode();
    void freeNode(ZsfPageNode* node);
    void insertGap(ZsfPageNode* node, bool fresh);
    void removeGap(ZsfPageNode* node);
    void replaceInTree(ZsfPageNode* node, ZsfPageNode* by);
    ZsfPageNode* bestFit(std::uint64_t size) const;
    void linkAfter(ZsfPageNode* node, ZsfPageNode* after);
    void unlink(ZsfPageNode* node);
    ZsfPageNode* buildBalanced(std::vector<ZsfPageNode*>& sizes, std::size_t lo, std::size_t hi, ZsfPageNode* parent);
    std::int64_t nextPageNumber();
    std::int64_t nextGapNumber();

    SpaceRules mRules;
    ZsfPageNode* mFirst = nullptr;
    ZsfPageNode* mLast = nullptr;
    ZsfPageNode* mRoot = nullptr;
    ZsfPageNode* mSmallest = nullptr;
    ZsfPageNode* mLargest = nullptr;
};

} // namespace kodb::container
