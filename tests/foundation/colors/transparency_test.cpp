#include <kodb/foundation/colors/transparency.h>

#include <gtest/gtest.h>

TEST(KoCmTransparency, MethodsAndAlpha)
{
    KoCmTransparency transparency(100);
    EXPECT_EQ(transparency.serializeOut(), 0x02000064u);
    transparency.setMethod(KoCmTransparency::kByAlpha);
    EXPECT_EQ(transparency.alpha(), 100);
    transparency.setMethod(KoCmTransparency::kByLayer);
    EXPECT_EQ(transparency.alpha(), 0);
    EXPECT_TRUE(transparency.isClear());

    KoCmTransparency raw;
    raw.serializeIn(0x01FFFF00 | 0xFF); // by block with stray bytes
    EXPECT_TRUE(raw.isByBlock());
    EXPECT_TRUE(raw.isSolid());
}

TEST(KoCmTransparency, Comparison)
{
    KoCmTransparency a, b;
    a.serializeIn(0x00000005);
    b.serializeIn(0x00000009);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(KoCmTransparency(10) != KoCmTransparency(11));
    EXPECT_TRUE(KoCmTransparency(10) == KoCmTransparency(10));
    KoCmTransparency byBlock;
    byBlock.setMethod(KoCmTransparency::kByBlock);
    EXPECT_TRUE(byBlock != a);
    EXPECT_TRUE(a != KoCmTransparency(0));
}
