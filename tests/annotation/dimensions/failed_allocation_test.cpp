// Dimensions and their point references when memory runs out: what they answer is the whole result or a failure.
// This program counts every allocation.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/database/objects/open.h>

#include "annotation/dimensions/layout_fixture.h"
#include "support/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace kodb::test;
using DimensionMemoryTest = DimensionLayoutTest;

// The handles of an external reference's path, given when there is no memory for their copy: eOutOfMemory with the
// handles as they were, or eOk with all of them; before, they came out empty with eOk.
TEST(PointRefMemory, XrefHandlesAreTakenWholeOrRefused)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<KoDbHandle> handles;
    for (std::uint64_t at = 1; at <= 12; ++at)
        handles.append(KoDbHandle(at));
    KoArray<KoDbHandle> before;
    before.append(KoDbHandle(99));
    for (const bool inner : {false, true}) {
        SCOPED_TRACE(inner ? "inner handles" : "handles");
        KoDbOsnapPointRef ref;
        Tarn::ErrorStatus status = Tarn::eOk;
        const int reached = sweepNothrowAllocations(
            [&] { ASSERT_EQ(inner ? ref.setXrefIntHandles(before) : ref.setXrefHandles(before), Tarn::eOk); },
            [&] { status = inner ? ref.setXrefIntHandles(handles) : ref.setXrefHandles(handles); },
            [&](bool fired) {
                KoArray<KoDbHandle> kept;
                inner ? ref.getXrefIntHandles(kept) : ref.getXrefHandles(kept);
                EXPECT_TRUE(kept == (status == Tarn::eOk ? handles : before));
                EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            });
        EXPECT_GT(reached, 0);
    }
}

// A dimension exploded when its list of pieces cannot grow: eOutOfMemory, or eOk with every piece; before, a copy
// that found no room was dropped and leaked, and the explode answered eOk.
TEST_F(DimensionMemoryTest, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    const KoDbObjectId id = add(made);
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_GT(sweepExplode(*dimension), 0);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

} // namespace
