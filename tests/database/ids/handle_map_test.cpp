/*
 * Checks that a handle map finds values by handle, refuses duplicate and null handles, and deletes
 * the values it holds when it is destroyed.
 */
#include <kodb/database/ids/handle_map.h>

#include <gtest/gtest.h>

namespace {

struct Counted
{
    explicit Counted(int& deletions) : mDeletions(deletions) {}
    ~Counted() { ++mDeletions; }
    int& mDeletions;
};

} // namespace

TEST(HandleMap, KeepsValuesByHandleAndDeletesThoseItOwns)
{
    int deletions = 0;
    {
        KoDbHandleMap<Counted> map;
        auto* first = new Counted(deletions);
        ASSERT_EQ(map.add(KoDbHandle(0x20), first), Tarn::eOk);
        ASSERT_EQ(map.add(KoDbHandle(0x100000000), new Counted(deletions)), Tarn::eOk);
        // This one lives on the stack, so a refused add must leave it with the caller; deleting it
        // from the map would be an error.
        Counted spare(deletions);
        EXPECT_EQ(map.add(KoDbHandle(0x20), &spare), Tarn::eHandleExists);
        EXPECT_EQ(map.add(KoDbHandle(), &spare), Tarn::eNullHandle);
        EXPECT_EQ(map.find(KoDbHandle(0x20)), first);
        EXPECT_EQ(map.find(KoDbHandle(0x21)), nullptr);
        EXPECT_EQ(map.count(), 2u);
    }
    EXPECT_EQ(deletions, 3); // the two kept values, and the spare
}
