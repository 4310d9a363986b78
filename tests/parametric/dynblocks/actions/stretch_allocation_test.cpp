// A set of a reference's width when memory runs out: the set answers the failure, or lets the failure out, and leaves
// no object of the drawing open.

#include "parametric/dynblocks/door_drawing.h"
#include "support/allocations/counting_allocator.h"

#include <kodb/database/ids/handle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

using namespace kodb::test;

// A width set whose list of a definition line's copies cannot grow, at any growth of any list of the set, answers
// the failure and leaves every object closed, or answers eOk and shows the new width; before, the copy that the
// list could not take stayed open for write, unmoved, and the set answered eOk.
TEST(StretchFailedAllocation, ASetWhoseListOfCopiesCannotGrowLeavesNoCopyOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        DoorDrawing door;
        const KoDbObjectId other =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), door.block));
        for (const KoDbObjectId reference : {door.reference, other})
            ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            status = setProperty(door.reference, u"Distance", KoDbEvalVariant(19.0));
            fired = fault.failed();
        }
        EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
        if (status == Tarn::eOk)
            EXPECT_EQ(door.shownWidth(), 19.0);
        else
            ++faults;
        if (!fired)
            break;
    }
    EXPECT_GE(faults, 1);
}

// The same set, any of whose allocations fails, a throwing one too: whatever it answers or lets out, every object is
// closed. Before, a definition line stayed open for read when the copies' list could not be prepared, and the
// reference's new instance data open for write when the old data could not be erased.
TEST(StretchFailedAllocation, ASetThatRunsOutOfMemoryAnywhereLeavesNothingOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        DoorDrawing door;
        const KoDbObjectId other =
            appendToBlock(door.database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(30, 0, 0), door.block));
        for (const KoDbObjectId reference : {door.reference, other})
            ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        bool fired = false;
        {
            ScopedAllocationFault fault(nth);
            try {
                (void)setProperty(door.reference, u"Distance", KoDbEvalVariant(19.0));
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 100);
}

} // namespace
