// The lists that parameters fill for a caller when memory runs out: each comes out whole, or the query answers
// eOutOfMemory with the list as it came and no grip left open.

#include "parametric/dynblocks/door_drawing.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"

#include <kodb/parametric/dynblocks/block_action.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/dynblocks/point_parameters.h>
#include <kodb/parametric/dynblocks/state_parameters.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace kodb::test;

// Before, a list of connections that could not grow came out short with eOk, a visibility state's lists too.
TEST(ParameterListsFailedAllocation, ConnectionsAndVisibilityStatesAreListedWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoArray<KoString> names;
    names.append(KoString(u"held"));
    int failures = 0;
    KoDbBlockLinearParameter linear;
    KoDbBlockLookupParameter lookup;
    KoDbBlockVisibilityParameter visibility;
    for (const KoDbBlockParameter* parameter : std::vector<const KoDbBlockParameter*>{&linear, &lookup, &visibility})
        failures += sweepListQuery(names, [&](KoArray<KoString>& list) { return parameter->getConnectionNames(list); });

    DoorDrawing door;
    KoDbBlockVisibilityParameter* swing = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(swing, firstNodeOf<KoDbBlockVisibilityParameter>(door), KoDb::kForRead), Tarn::eOk);
    KoDbObjectIdArray ids;
    ids.append(door.block);
    failures += sweepListQuery(ids, [&](KoDbObjectIdArray& entities) {
        KoString name;
        KoDbObjectIdArray elements;
        return swing->visibilityState(0, name, entities, elements);
    });
    // The visible entities replace what the list held; a failure leaves it emptied, as the first step does.
    failures += sweepListQuery(KoDbObjectIdArray(),
                               [&](KoDbObjectIdArray& visible) { return swing->listVisibleEntities(visible); });
    ASSERT_EQ(swing->close(), Tarn::eOk);
    EXPECT_GE(failures, 5);
}

// A parameter's grips fetched into a list that cannot grow, at any growth, leave no grip open: the fetch answers
// eOutOfMemory with the list empty, or eOk with every grip. Before, the grip that the list could not take stayed
// open with eOk.
TEST(ParameterListsFailedAllocation, GripsFetchedIntoAListThatCannotGrowLeaveNoneOpen)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    DoorDrawing door;
    struct Case
    {
        KoDbObjectId parameter;
        int grips;
    };
    const Case cases[] = {{firstNodeOf<KoDbBlockLinearParameter>(door), 2},
                          {firstNodeOf<KoDbBlockVisibilityParameter>(door), 1},
                          {firstNodeOf<KoDbBlockFlipParameter>(door), 1}};
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grips);
        KoDbBlockParameter* parameter = nullptr;
        KoArray<KoDbBlockGrip*> grips;
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations(
            [&] {
                grips = KoArray<KoDbBlockGrip*>();
                ASSERT_EQ(kodbOpenKoDbObject(parameter, c.parameter, KoDb::kForRead), Tarn::eOk);
            },
            [&] { status = parameter->getGrips(grips, KoDb::kForRead); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(grips.length(), c.grips);
                } else {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_TRUE(grips.isEmpty());
                }
                for (KoDbBlockGrip* grip : grips)
                    EXPECT_EQ(grip->close(), Tarn::eOk);
                EXPECT_EQ(parameter->close(), Tarn::eOk);
                EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
            });
    }
    EXPECT_GE(failures, 3);
}

// The stretch points of a one-point and a two-point parameter and of an action with a base point, into a list that
// cannot grow: eOk with all of them, or eOutOfMemory with the list as it came, where a point was left out with eOk.
TEST(ParameterListsFailedAllocation, StretchPointsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbBlockPointParameter point;
    KoDbBlockLinearParameter linear;
    KoDbBlockScaleAction scale;
    const KoDbBlockElement* nodes[] = {&point, &linear, &scale};
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const KoDbBlockElement* node : nodes)
        EXPECT_GT(
            kodb::test::sweepListFill(held, [&](KoGePoint3dArray& points) { return node->getStretchPoints(points); }),
            0);
}

} // namespace
