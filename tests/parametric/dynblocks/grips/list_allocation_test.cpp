// The lists that grips fill for a caller when memory runs out: each comes out whole, or the query answers
// eOutOfMemory with the list as it came and nothing it made left behind.

#include <kodb/database/entities/grip_data.h>
#include <kodb/parametric/dynblocks/block_grip.h>

#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <gtest/gtest.h>

#include <new>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

// Before, a grip's connections came out short with eOk when the list could not grow.
TEST(GripListsFailedAllocation, AGripsConnectionsAreListedWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<KoString> names;
    names.append(KoString(u"held"));
    KoDbBlockXYGrip xy;
    KoDbBlockFlipGrip flip;
    int failures = 0;
    for (const KoDbBlockGrip* grip : std::vector<const KoDbBlockGrip*>{&xy, &flip})
        failures += sweepListQuery(names, [&](KoArray<KoString>& list) { return grip->getConnectionNames(list); });
    EXPECT_GE(failures, 2);
}

// The grips of a dynamic block reference offered into a list that cannot grow, at any growth, answer eOutOfMemory
// with the list as it came and no grip record left behind, or eOk with every grip. Before, the record that the list
// could not take leaked and the call answered eOk with a grip missing.
TEST(GripListsFailedAllocation, AReferencesGripsAreOfferedWholeOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    DoorDrawing door;
    KoDbImpAppEntityGrips reactor;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    const auto offer = [&](KoArray<KoDbGripData*>& grips) {
        return reactor.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0, reference);
    };
    KoArray<KoDbGripData*> grips;
    ASSERT_EQ(offer(grips), Tarn::eOk);
    const int whole = grips.length();
    ASSERT_GE(whole, 2);
    for (KoDbGripData* grip : grips)
        delete grip;
    KoDbGripData held(KoGePoint3d(), nullptr);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t liveBefore = 0;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            // Room for the one grip it holds, so that every grip offered makes it grow.
            grips = KoArray<KoDbGripData*>(1, 1);
            grips.append(&held);
            liveBefore = threadLiveBlocks();
        },
        [&] { status = offer(grips); },
        [&](bool fired) {
            ASSERT_GE(grips.length(), 1);
            EXPECT_EQ(grips[0], &held);
            if (status == Tarn::eOk) {
                EXPECT_EQ(grips.length(), whole + 1);
                for (int i = 1; i < grips.length(); ++i)
                    delete grips[i];
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(grips.length(), 1);
            // A graph that cannot be copied is a failure too, not a block of no grips.
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(threadLiveBlocks(), liveBefore);
        });
    EXPECT_GE(failures, 1);

    // A throw on the way takes back the grip data it handed over, none left pointing at a freed record.
    bool thrown = false;
    int throws = 0;
    sweepAllocations(
        false,
        [&] {
            grips = KoArray<KoDbGripData*>(1, 1);
            grips.append(&held);
            liveBefore = threadLiveBlocks();
            thrown = false;
        },
        [&] {
            try {
                status = offer(grips);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        },
        [&](bool) {
            ASSERT_GE(grips.length(), 1);
            EXPECT_EQ(grips[0], &held);
            if (!thrown && status == Tarn::eOk) {
                EXPECT_EQ(grips.length(), whole + 1);
                for (int i = 1; i < grips.length(); ++i)
                    delete grips[i];
                return;
            }
            throws += thrown ? 1 : 0;
            EXPECT_EQ(grips.length(), 1);
        });
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_GE(throws, 1);
}

// The grip data of a dynamic block reference, its own and its block's graph's, when memory runs out: every grip is
// handed out, or the request answers eOutOfMemory with none. Before, the graph's grips that found no memory were
// left out and the reference answered eOk with its own.
TEST(GripListsFailedAllocation, AReferencesGripDataAreAllOfferedOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    DoorDrawing door;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    const auto offer = [&] {
        const Tarn::ErrorStatus status = reference->getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0);
        const int count = grips.length();
        for (KoDbGripData* grip : grips)
            delete grip;
        grips = KoArray<KoDbGripData*>(0, 1);
        reference->gripStatus(1);
        return std::pair{status, count};
    };
    const auto [offered, whole] = offer();
    ASSERT_EQ(offered, Tarn::eOk);
    ASSERT_GE(whole, 3) << "the insertion grip and the graph's";
    std::pair<Tarn::ErrorStatus, int> answer;
    int failures = 0;
    sweepNothrowAllocations([] {}, [&] { answer = offer(); },
                            [&](bool fired) {
                                if (answer.first == Tarn::eOk) {
                                    EXPECT_EQ(answer.second, whole);
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(fired);
                                EXPECT_EQ(answer.first, Tarn::eOutOfMemory);
                                EXPECT_EQ(answer.second, 0);
                            });
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_GE(failures, 1);
}

} // namespace
