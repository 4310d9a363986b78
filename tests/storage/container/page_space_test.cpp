#include "storage/container/page_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace kodb::container;

namespace {

constexpr SpaceRules kRules2007{true, true, true};

void collectTree(const ZsfPageNode* node, const ZsfPageNode* parent, std::vector<const ZsfPageNode*>& out)
{
    if (!node)
        return;
    EXPECT_EQ(node->parent, parent);
    collectTree(node->left, node, out);
    for (const ZsfPageNode* chained = node; chained; chained = chained->sameSize) {
        EXPECT_EQ(chained->size, node->size);
        out.push_back(chained);
    }
    collectTree(node->right, node, out);
}

// The file-order list covers [0, end) with no two gaps side by side; the tree in order, with its chains, holds
// every gap by ascending size, and the smallest and largest ends are right.
void expectConsistent(const ZsfPageTable& table)
{
    std::uint64_t at = 0, pages = 0, gaps = 0;
    std::vector<const ZsfPageNode*> listed;
    for (const ZsfPageNode* node = table.first(); node; node = node->next) {
        ASSERT_EQ(node->offset, at);
        ASSERT_EQ(node->size % table.alignment, 0u);
        if (node->isGap()) {
            ++gaps, listed.push_back(node);
            ASSERT_FALSE(node->next && node->next->isGap()) << "two gaps side by side at " << node->offset;
        } else {
            ++pages;
        }
        if (!node->next) {
            ASSERT_EQ(node, table.last());
        }
        at += node->size;
    }
    EXPECT_EQ(at, table.end);
    EXPECT_EQ(pages, table.pageCount);
    EXPECT_EQ(gaps, table.gapCount);
    std::vector<const ZsfPageNode*> inTree;
    collectTree(table.root(), nullptr, inTree);
    ASSERT_EQ(inTree.size(), listed.size());
    EXPECT_TRUE(std::is_sorted(inTree.begin(), inTree.end(), [](auto* a, auto* b) { return a->size < b->size; }));
    std::sort(listed.begin(), listed.end());
    std::vector<const ZsfPageNode*> sortedTree = inTree;
    std::sort(sortedTree.begin(), sortedTree.end());
    EXPECT_EQ(sortedTree, listed);
    if (!inTree.empty()) {
        EXPECT_EQ(table.smallestGap()->size, inTree.front()->size);
        EXPECT_EQ(table.largestGap()->size, inTree.back()->size);
        EXPECT_FALSE(table.smallestGap()->left);
        EXPECT_FALSE(table.largestGap()->right);
    } else {
        EXPECT_FALSE(table.smallestGap());
        EXPECT_FALSE(table.largestGap());
    }
}

} // namespace

TEST(PageTable, ReleasesMergeGapsAndShrinkTheFileAtItsEnd)
{
    ZsfPageTable table(kRules2007);
    ZsfPageNode* a = table.appendPage(100); // rounded to 128
    ZsfPageNode* b = table.appendPage(64);
    ZsfPageNode* c = table.appendPage(64);
    ZsfPageNode* d = table.appendPage(32);
    ZsfPageNode* e = table.appendPage(32);
    EXPECT_EQ(a->size, 128u);
    EXPECT_EQ(table.end, 320u);
    table.releasePage(b);
    table.releasePage(d);
    expectConsistent(table);
    EXPECT_EQ(table.gapCount, 2u);
    // c lies between two gaps: one gap covers all three.
    table.releasePage(c);
    expectConsistent(table);
    ASSERT_EQ(table.gapCount, 1u);
    EXPECT_EQ(table.root()->offset, 128u);
    EXPECT_EQ(table.root()->size, 160u);
    // The last page goes, and the gap before it with it.
    table.releasePage(e);
    expectConsistent(table);
    EXPECT_EQ(table.end, 128u);
    EXPECT_EQ(table.gapCount, 0u);
    EXPECT_EQ(table.last(), a);
}

TEST(PageTable, PlacesPagesInTheSmallestGapThatHoldsThem)
{
    ZsfPageTable table(kRules2007);
    std::vector<ZsfPageNode*> pages;
    for (const std::uint64_t size : {256, 32, 96, 32, 160, 32, 96, 32})
        pages.push_back(table.appendPage(size));
    for (const int i : {0, 2, 4, 6}) // gaps of 256, 96, 160, 96
        table.releasePage(pages[std::size_t(i)]);
    expectConsistent(table);
    // Exactly a gap's size: taken whole, no split; the two gaps of 96 are both found.
    ZsfPageNode* first = table.allocatePage(96);
    ZsfPageNode* second = table.allocatePage(90);
    expectConsistent(table);
    EXPECT_EQ(first->size, 96u);
    EXPECT_EQ(second->size, 96u);
    EXPECT_NE(first->offset, second->offset);
    EXPECT_TRUE((first->offset == 288 && second->offset == 608) || (first->offset == 608 && second->offset == 288));
    // A remainder below the smallest gap goes with the page; a larger one is split off as a gap.
    ZsfPageNode* whole = table.allocatePage(100); // 128 of the gap of 160: 32 left
    EXPECT_EQ(whole->offset, 416u);
    EXPECT_EQ(whole->size, 160u);
    ZsfPageNode* split = table.allocatePage(64); // 64 of the gap of 256: 192 left
    expectConsistent(table);
    EXPECT_EQ(split->offset, 0u);
    EXPECT_EQ(split->size, 64u);
    ASSERT_EQ(table.gapCount, 1u);
    EXPECT_EQ(table.root()->offset, 64u);
    EXPECT_EQ(table.root()->size, 192u);
    // Nothing holds it: appended at the end.
    const std::uint64_t end = table.end;
    EXPECT_EQ(table.allocatePage(512)->offset, end);
    // Page and gap numbers come from one counter in this layout.
    EXPECT_GT(split->number, 0);
    EXPECT_LT(table.root()->number, 0);
    EXPECT_NE(-table.root()->number, split->number);
}

TEST(PageTable, RebuildsABalancedTreeFromAStoredMap)
{
    struct Entry
    {
        std::uint64_t size;
        bool gap;
    };
    const auto load = [](ZsfPageTable& table, std::initializer_list<Entry> entries) {
        std::int64_t number = 0;
        for (const Entry& e : entries)
            table.appendLoaded(e.size, e.gap ? -(++number) : ++number);
        table.rebuild();
        expectConsistent(table);
    };
    // Gaps of 32, 64, 64 and 96: three sizes, the middle one at the root, one gap chained behind it.
    ZsfPageTable four(kRules2007);
    load(four, {{32, true}, {32, false}, {64, true}, {32, false}, {64, true}, {32, false}, {96, true}, {32, false}});
    ASSERT_TRUE(four.root());
    EXPECT_EQ(four.root()->size, 64u);
    EXPECT_TRUE(four.root()->sameSize);
    EXPECT_EQ(four.root()->left->size, 32u);
    EXPECT_EQ(four.root()->right->size, 96u);
    EXPECT_EQ(four.gapCount, 4u);
    EXPECT_EQ(four.pageCount, 4u);

    // Two sizes: the upper one is the root. Taking the tree node of a size promotes the gap chained behind it.
    ZsfPageTable table(kRules2007);
    load(table, {{64, true}, {32, false}, {64, true}, {32, false}, {96, true}, {32, false}, {64, true}, {32, false}});
    ASSERT_TRUE(table.root());
    EXPECT_EQ(table.root()->size, 96u);
    ZsfPageNode* tree = table.root()->left;
    ASSERT_TRUE(tree && tree->sameSize);
    ZsfPageNode* heir = tree->sameSize;
    EXPECT_EQ(table.allocatePage(64), tree);
    expectConsistent(table);
    EXPECT_EQ(table.root()->left, heir);

    ZsfPageTable pagesOnly(kRules2007);
    load(pagesOnly, {{64, false}, {32, false}});
    EXPECT_FALSE(pagesOnly.root());
}

TEST(PageTable, StaysConsistentThroughManyPlacementsAndReleases)
{
    for (const SpaceRules rules : {kRules2007, SpaceRules{}}) {
        ZsfPageTable table(rules);
        std::mt19937 random(17);
        std::vector<ZsfPageNode*> pages;
        for (int step = 0; step < 3000; ++step) {
            if (pages.empty() || random() % 3 != 0) {
                pages.push_back(table.allocatePage(1 + random() % 2000));
            } else {
                const std::size_t i = random() % pages.size();
                table.releasePage(pages[i]);
                pages.erase(pages.begin() + std::ptrdiff_t(i));
            }
            if (step % 100 == 0)
                expectConsistent(table);
        }
        expectConsistent(table);
        while (!pages.empty()) {
            table.releasePage(pages.back());
            pages.pop_back();
        }
        expectConsistent(table);
        EXPECT_EQ(table.end, 0u);
    }
}

// Taking out a gap whose right child has a left child while its left child has no right one: the layouts differ in
// which gap moves up, and the stored links show it.
TEST(PageTable, TheHeirOfARemovedGapFollowsTheLayout)
{
    for (const bool newer : {false, true}) {
        ZsfPageTable table(newer ? kRules2007 : SpaceRules{});
        std::vector<ZsfPageNode*> freed;
        for (const std::uint64_t size : {320u, 160u, 640u, 480u}) {
            freed.push_back(table.allocatePage(size));
            (void)table.allocatePage(32);
        }
        for (ZsfPageNode* page : freed)
            table.releasePage(page);
        ASSERT_EQ(table.root()->size, 320u);
        EXPECT_EQ(table.allocatePage(320)->size, 320u);
        expectConsistent(table);
        ASSERT_TRUE(table.root());
        EXPECT_EQ(table.root()->size, newer ? 480u : 160u);
        EXPECT_EQ(table.root()->right->size, 640u);
    }
}
