#include <kodb/database/entities/traits_state.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

TEST(TraitsState, ColourIndicesConvertOnlyWithinTheirRanges)
{
    kodb::test::TestHost host;
    KoDbSubEntityTraits traits;
    EXPECT_EQ(traits.color(), 7);

    traits.setColor(3);
    EXPECT_EQ(traits.color(), 3);
    traits.setColor(258); // out of range: unchanged
    EXPECT_EQ(traits.color(), 3);
    traits.setColor(static_cast<std::uint16_t>(-256));
    EXPECT_EQ(traits.color(), 3);
    traits.setColor(static_cast<std::uint16_t>(-32700));
    EXPECT_EQ(static_cast<std::int16_t>(traits.color()), -32700);
    traits.setColor(256);
    EXPECT_TRUE(traits.trueColor().isByLayer());
    traits.setColor(0);
    EXPECT_TRUE(traits.trueColor().isByBlock());
    traits.setColor(257);
    EXPECT_TRUE(traits.trueColor().isNone());
}

TEST(TraitsState, TheTopStateIsCurrentAndTheOwnOneStays)
{
    kodb::test::TestHost host;
    KoDbSubEntityTraits traits;
    traits.setThickness(2.0);
    KoDbTraitsState pushed;
    traits.push(&pushed);
    EXPECT_EQ(traits.thickness(), 0.0);
    traits.setLineTypeScale(3.0);
    traits.setLineWeight(50); // not kept by these traits
    EXPECT_EQ(pushed.linetypeScale, 3.0);
    EXPECT_EQ(traits.lineWeight(), 0);
    traits.pop();
    traits.pop(); // the own state is never popped
    EXPECT_EQ(traits.thickness(), 2.0);
}
