// Offsets of curves while memory runs out: what an offset makes is handed out whole or freed again.

#include <kodb/geometry/curves/composite_curve3d.h>
#include <kodb/geometry/curves/line3d.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using namespace kodb::test;

// A square offset outward with each corner kind while each allocation in turn throws: eOk with one closed curve of
// eight pieces, or the throw, and nothing left behind either way. Before, a chamfer made for a corner was lost when
// its list of straight segments could not grow.
TEST(TrimmedOffsetFailedAllocation, AnOffsetThatThrowsLeavesNothingBehind)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGeCurve3dArray sides;
    const KoGePoint3d corners[] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    for (int i = 0; i < 4; ++i)
        sides.append(new KoGeLineSeg3d(corners[i], corners[(i + 1) % 4]));
    const KoGeCompositeCurve3d square(sides);
    for (const KoGe::OffsetCrvExtType kind : {KoGe::kChamfer, KoGe::kFillet, KoGe::kExtend}) {
        SCOPED_TRACE(kind);
        std::int64_t liveBefore = 0;
        KoGeCurve3dArray offsets;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        int throws = 0;
        sweepAllocations(
            false,
            [&] {
                offsets = KoGeCurve3dArray();
                liveBefore = threadLiveBlocks();
            },
            [&] {
                threw = false;
                try {
                    status = square.getTrimmedOffset(-1.0, KoGeVector3d::kZAxis, offsets, kind);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                if (threw) {
                    ++throws;
                    EXPECT_TRUE(offsets.isEmpty());
                } else if (status == Tarn::eOk) {
                    ASSERT_EQ(offsets.length(), 1);
                    EXPECT_TRUE(offsets[0]->isClosed());
                }
                for (KoGeCurve3d* curve : offsets)
                    delete curve;
                offsets = KoGeCurve3dArray();
                EXPECT_EQ(threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(throws, 0);
    }
}

} // namespace
