// The filter stack: levels come off in the order they went on, and what they hold goes with them.

#include <kodb/blocks/indexes/filter_stack.h>
#include <kodb/blocks/indexes/layer_index.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterStack, LevelsPairUpAndTakeTheirFilters)
{
    kodb::test::TestHost host;
    KoDbFilterStack stack;
    // Popping an empty stack is harmless: the depth stays at 0 and does not go negative.
    stack.pop();
    EXPECT_EQ(stack.depth(), 0);
    for (int level = 0; level < 60; ++level) {
        auto* filter = new KoDbLayerFilter;
        ASSERT_EQ(filter->add(level % 2 ? u"ODD" : u"EVEN"), Tarn::eOk);
        ASSERT_EQ(stack.push({filter}), Tarn::eOk);
    }
    EXPECT_EQ(stack.depth(), 60);
    // Levels run from 0 to 59, so the top one is 59 and holds ODD; after one pop it is 58, which
    // holds EVEN.
    const char16_t* name = nullptr;
    ASSERT_EQ(KoDbLayerFilter::cast(stack.top().front())->getAt(0, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"ODD");
    stack.pop();
    ASSERT_EQ(KoDbLayerFilter::cast(stack.top().front())->getAt(0, name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"EVEN");
    ASSERT_EQ(regenFilterStack()->push({new KoDbLayerFilter}), Tarn::eOk);
    // The regen stack is shared rather than local, so the purge also leaves it empty for later
    // users.
    purgeRegenFilterStack();
    EXPECT_EQ(regenFilterStack()->depth(), 0);
}

} // namespace
