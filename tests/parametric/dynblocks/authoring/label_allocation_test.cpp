// Where an authoring entity's labels stand and their style, asked into lists that cannot grow: each answer is whole,
// or eOutOfMemory with the list as it came.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/object_id_array.h>
#include <kodb/parametric/dynblocks/action_entities.h>
#include <kodb/parametric/dynblocks/grip_entities.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/recording_draw.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

using namespace kodb::test;

// Before, a list that could not take the answer came out emptied with eOk.
TEST(LabelQueriesFailedAllocation, LabelsAndStylesReplaceTheListWholeOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    KoDbDatabase database{true, true};
    host.setWorkingDatabase(&database);
    std::vector<std::unique_ptr<KoDbBlockElementEntity>> entities;
    entities.push_back(std::make_unique<KoDbBlockMoveActionEntity>(u"Move", KoGePoint3d(3, 4, 0)));
    entities.push_back(
        std::make_unique<KoDbBlockFlipParameterEntity>(u"Flip", KoGePoint3d(0, 0, 0), KoGePoint3d(0, 10, 0)));
    entities.push_back(std::make_unique<KoDbBlockVisibilityParameterEntity>());
    entities.push_back(
        std::make_unique<KoDbBlockLinearParameterEntity>(u"Width", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    entities.push_back(std::make_unique<KoDbBlockRotationParameterEntity>(
        u"Angle", KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 10, 0)));
    // The answers replace what the lists held: a list that holds one already has room for one, so the lists start
    // empty, without room.
    const KoGePoint3dArray points;
    const KoDbObjectIdArray ids;
    int failures = 0;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& entity = entities[i];
        RecordingDraw recording;
        (void)entity->worldDraw(&recording);
        failures += sweepListQuery(points, [&](KoGePoint3dArray& list) { return entity->getLabelPoints(list); });
        failures += sweepListQuery(ids, [&](KoDbObjectIdArray& list) { return entity->getStyleRecordIds(list); });
    }
    host.setWorkingDatabase(nullptr);
    EXPECT_GE(failures, 9);
}

// The grips, stretch points and snaps of the authoring entities of parameters, grips and actions, into a list that
// cannot grow: eOk with all of them, or eOutOfMemory with the list as it came; before, a point that found no room was
// left out with eOk.
TEST(AuthoringGripsFailedAllocation, EveryGripAndSnapIsGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    TestHost host;
    const KoDbBlockLinearParameterEntity linear;
    const KoDbBlockPolarParameterEntity polar;
    const KoDbBlockXYParameterEntity xy;
    const KoDbBlockPointParameterEntity point;
    const KoDbBlockBasepointParameterEntity base;
    const KoDbBlockRotationParameterEntity rotation;
    const KoDbBlockFlipParameterEntity flip;
    const KoDbBlockAlignmentParameterEntity alignment;
    const KoDbBlockXYGripEntity grip;
    const KoDbBlockMoveActionEntity move;
    const struct
    {
        const char* name;
        const KoDbEntity& entity;
    } entities[] = {{"linear", linear}, {"polar", polar},       {"xy", xy},     {"point", point},
                    {"base", base},     {"rotation", rotation}, {"flip", flip}, {"alignment", alignment},
                    {"grip", grip},     {"move", move}};
    for (const auto& each : entities) {
        SCOPED_TRACE(each.name);
        EXPECT_GT(sweepGripPoints(each.entity), 0);
        EXPECT_GT(sweepSnaps(each.entity, {KoDb::kOsModeNode, KoDb::kOsModeIns}), 0);
    }
}

} // namespace
