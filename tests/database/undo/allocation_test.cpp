// Recording a change must not allocate per change: the undo filers are pooled and the undo file grows by doubling.
// This program counts every allocation.

#include "support/counting_allocator.h"
#include "undo_support.h"

namespace {

class Allocation : public kodb::test::UndoFixture
{};

} // namespace

TEST_F(Allocation, ChangesRecordedForUndoAllocateNothingPerChange)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "this build keeps its own allocator";
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    const KoDbObjectId id = add(1);
    for (int round = 0; round < 10; ++round)
        set(id, round);

    constexpr int kRounds = 4000;
    const std::int64_t before = kodb::test::allocationCount();
    for (int round = 0; round < kRounds; ++round)
        set(id, round);
    const std::int64_t allocations = kodb::test::allocationCount() - before;
    // Only the undo file's own growth is left: a few doublings for thousands of records.
    EXPECT_LT(allocations, 16) << allocations << " allocations";
}
