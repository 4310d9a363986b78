/*
 * Requires the library version to be exactly three dotted numbers, with nothing before or after.
 */
#include <kodb/engine/version.h>

#include <gmock/gmock.h>

TEST(Version, HasThreeNumbers)
{
    EXPECT_THAT(kodb::libraryVersion(), testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
}
