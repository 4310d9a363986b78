/*
 * Builds one line and checks its end point's y.
 */
#include <kodb/entities/curves/line.h>

#include <gtest/gtest.h>

namespace {

TEST(Line, StoresItsEnds)
{
    KoDbLine line(KoGePoint3d(1, 2, 0), KoGePoint3d(4, 6, 0));
    EXPECT_EQ(line.endPoint().y, 6.0);
}

} // namespace
