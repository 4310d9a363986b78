/*
 * Checks which entities the grip reactor serves, how it fails, and what two free functions read
 * from a grip's record. GripDrawing builds the block, its graph and the reference that the reactor
 * tests open, and those tests check the list as well as the status. The view and info tests need
 * no drawing: they hang a KoDbSBAppData on a KoDbGripData and change the record between calls.
 */
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"
#include "support/viewport_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

constexpr const char16_t* kKey = u"TARN_ENHANCEDBLOCK";

// A block whose graph holds a grip that no parameter feeds, and a reference of it.
struct GripDrawing
{
    // Members are destroyed in reverse order, so the host is there before the database and
    // outlasts it.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId block;
    KoDbObjectId reference;

    GripDrawing()
    {
        block = kodb::test::addBlock(database, u"Door");
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, block, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(KoDbEvalGraph::createGraph(record, kKey), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kKey, graph, KoDb::kForWrite), Tarn::eOk);
        std::uint32_t nodeId = 0;
        auto* grip = new KoDbBlockXYGrip(u"Loose", KoGePoint3d(1, 1, 0));
        EXPECT_EQ(graph->addNode(grip, nodeId), Tarn::eOk);
        // Once addNode has taken the grip it is closed, not deleted; grip, graph and record then
        // close from the inside out.
        EXPECT_EQ(grip->close(), Tarn::eOk);
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        reference = kodb::test::appendToBlock(database.currentSpaceId(), new KoDbBlockReference(KoGePoint3d(), block));
    }
};

TEST(ReferenceGrips, OnlyDynamicBlockReferencesHaveThem)
{
    GripDrawing drawing;
    KoDbImpAppEntityGrips reactor;
    KoArray<KoDbGripData*> grips;
    KoDbLine line(KoGePoint3d(), KoGePoint3d(1, 0, 0));
    EXPECT_EQ(reactor.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0, &line), Tarn::eInvalidInput);
    KoArray<void*> none;
    EXPECT_EQ(reactor.moveGripPointsAt(none, KoGeVector3d(), 0, &line), Tarn::eInvalidInput);
    // Being a block reference is not enough: addBlock gave this block no graph, so the reference
    // is refused like the line.
    KoDbBlockReference plain(KoGePoint3d(), kodb::test::addBlock(drawing.database, u"Plain"));
    EXPECT_EQ(reactor.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0, &plain), Tarn::eInvalidInput);
    EXPECT_TRUE(grips.isEmpty());
}

TEST(ReferenceGrips, AGripThatCannotReportEndsTheCallWithoutStoppingTheProgram)
{
    GripDrawing drawing;
    KoDbImpAppEntityGrips reactor;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, drawing.reference, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbGripData*> grips;
    // Any failure will do here, no particular status is asked for. The list must stay empty and no
    // record may remain counted for the reference.
    EXPECT_NE(reactor.getGripPoints(grips, 1.0, 5, KoGeVector3d::kZAxis, 0, reference), Tarn::eOk);
    EXPECT_TRUE(grips.isEmpty());
    EXPECT_EQ(reactor.issuedFor(drawing.reference), 0u);
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

namespace {

TEST(GripView, AGripIsEdgeOnWhenItsNormalLiesMoreThanEightyDegreesFromTheViewDirection)
{
    kodb::test::ViewportSink view;
    KoDbSBAppData data;
    EXPECT_TRUE(data.normal.isEqualTo(KoGeVector3d::kZAxis));
    KoDbGripData grip(KoGePoint3d(), &data);
    EXPECT_FALSE(isGripViewedEdgeOn(&grip, &view));
    const double degree = 3.141592653589793 / 180.0;
    // Gives a unit vector in the XZ plane at the angle from the Z axis: 0 gives (0, 0, 1), 80
    // degrees about (0.985, 0, 0.174).
    const auto tilted = [](double angle) { return KoGeVector3d(std::sin(angle), 0.0, std::cos(angle)); };
    // The grip points at data, so a new normal counts from the next call. The two angles lie 0.001
    // degree either side of the limit; 80 itself is not tried.
    data.normal = tilted(79.999 * degree);
    EXPECT_FALSE(isGripViewedEdgeOn(&grip, &view));
    data.normal = tilted(80.001 * degree);
    EXPECT_TRUE(isGripViewedEdgeOn(&grip, &view));
    EXPECT_FALSE(isGripViewedEdgeOn(nullptr, &view));
    EXPECT_FALSE(isGripViewedEdgeOn(&grip, nullptr));
}

TEST(GripInfo, OnlyAGripOfADynamicBlockReferenceGivesItsTwoSwitches)
{
    // Both start true, so the check after the three refused calls shows that none of them wrote to
    // the switches.
    bool first = true;
    bool second = true;
    EXPECT_EQ(kodbDynamicBlockGripInfo(nullptr, first, second), Tarn::eNotThatKindOfClass);
    // The grips of plain entities carry an index, not a record.
    KoDbGripData indexed(KoGePoint3d(), reinterpret_cast<void*>(std::uintptr_t{3}));
    EXPECT_EQ(kodbDynamicBlockGripInfo(&indexed, first, second), Tarn::eNotThatKindOfClass);
    KoDbGripData empty(KoGePoint3d(), nullptr);
    EXPECT_EQ(kodbDynamicBlockGripInfo(&empty, first, second), Tarn::eNotThatKindOfClass);
    EXPECT_TRUE(first && second);

    auto record = std::make_unique<KoDbSBAppData>(7, KoDbObjectId());
    record->hostSetting = true;
    KoDbGripData grip(KoGePoint3d(), record.get());
    // hostSetting comes out in the first switch and moveWholeReference in the second. The next
    // call has the two values swapped, so mixed-up switches would show.
    EXPECT_EQ(kodbDynamicBlockGripInfo(&grip, first, second), Tarn::eOk);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    record->hostSetting = false;
    record->moveWholeReference = true;
    EXPECT_EQ(kodbDynamicBlockGripInfo(&grip, first, second), Tarn::eOk);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    // A record that is gone is no longer one.
    const void* gone = record.get();
    // The grip below carries the address of a destroyed record, so the refusal has to come without
    // reading through it.
    record.reset();
    KoDbGripData stale(KoGePoint3d(), const_cast<void*>(gone));
    EXPECT_EQ(kodbDynamicBlockGripInfo(&stale, first, second), Tarn::eNotThatKindOfClass);
}

} // namespace
