#include <kodb/blocks/records/block_services.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/grip_data.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>

#include "database/core/database_imp.h"
#include "parametric/dynblocks/grips/app_entity_grips_imp.h"
#include "parametric/dynblocks/grips/grip_display.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// Two lines along x in model space, at y = 0 and y = 4, and an L-shaped polyline of two segments (markers 1 and
// 2) from (20, 0) over (30, 0) to (30, 10). Each test starts with a call that finds nothing, which leaves no
// reference, entity, direction or marker remembered.
class AlignmentInput : public testing::Test
{
protected:
    void SetUp() override
    {
        const KoDbObjectId space = database.currentSpaceId();
        low = kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(-10, 0, 0), KoGePoint3d(10, 0, 0)));
        high = kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(-10, 4, 0), KoGePoint3d(10, 4, 0)));
        auto* corner = new KoDbPolyline;
        EXPECT_EQ(corner->addVertexAt(0, KoGePoint2d(20, 0)), Tarn::eOk);
        EXPECT_EQ(corner->addVertexAt(1, KoGePoint2d(30, 0)), Tarn::eOk);
        EXPECT_EQ(corner->addVertexAt(2, KoGePoint2d(30, 10)), Tarn::eOk);
        polyline = kodb::test::appendToBlock(space, corner);
        Call plain; // a marker of 0 is remembered
        plain.candidates = ids({low});
        EXPECT_EQ(run(plain), Tarn::eOk);
        Call forget;
        forget.pointComputed = false;
        (void)run(forget);
    }

    struct Call
    {
        KoDbObjectId reference;
        bool pointComputed = true;
        std::int32_t flags = 0;
        KoGePoint3d input;
        KoDb::OsnapMask overrides = 0;
        KoArray<KoDbObjectId> candidates;
        KoArray<std::int64_t> markers;
        KoGePoint3d computed;
    };

    KoGePoint3d point{99, 99, 99};
    KoGeVector3d direction{9, 9, 9};

    Tarn::ErrorStatus run(const Call& call)
    {
        const KoArray<KoDbCustomOsnapMode*> modes;
        const KoArray<KoArray<KoDbObjectId>> paths;
        const KoArray<KoGeCurve3d*> curves;
        return kodbAlignmentInputPoint(call.reference, call.pointComputed, call.flags, KoGePoint3d(), call.input,
                                       KoGePoint3d(), KoGePoint3d(), KoGePoint3d(), 0, modes, call.overrides, modes,
                                       call.candidates, paths, call.markers, curves, call.computed,
                                       KoGeVector3d::kZAxis, point, direction);
    }

    static KoArray<KoDbObjectId> ids(std::initializer_list<KoDbObjectId> list)
    {
        KoArray<KoDbObjectId> result;
        for (const KoDbObjectId& id : list)
            result.append(id);
        return result;
    }

    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
    KoDbObjectId low, high, polyline;
};

TEST_F(AlignmentInput, WithoutAPointNothingIsWritten)
{
    Call call;
    call.pointComputed = false;
    point.set(99, 99, 99);
    EXPECT_EQ(run(call), Tarn::eAmbiguousInput);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(99, 99, 99)));

    // With an entity remembered and nothing to go by, the input itself is wrong.
    Call align;
    align.candidates = ids({low});
    align.input = align.computed = KoGePoint3d(0, 1, 0);
    ASSERT_EQ(run(align), Tarn::eOk);
    EXPECT_EQ(run(call), Tarn::eInvalidInput);
    EXPECT_EQ(run(call), Tarn::eAmbiguousInput); // the failed call forgot the entity
    call.candidates = ids({low});
    EXPECT_EQ(run(call), Tarn::eAmbiguousInput);
}

// The nearest candidate in the plane answers; the result stands at the computed point, turned to the side of
// the input point, and the direction can be had once more with flag 0x80000.
TEST_F(AlignmentInput, TheNearestCandidateGivesTheDirectionTurnedTowardsTheInput)
{
    Call call;
    call.candidates = ids({KoDbObjectId::kNull, high, low});
    call.input = KoGePoint3d(0, 1, 0);
    call.computed = KoGePoint3d(0, -1, 0);
    ASSERT_EQ(run(call), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, -1, 0)));
    // The line gives +y; the computed point lies behind it as seen from the input, so the sense turns.
    EXPECT_TRUE(direction.isCodirectionalTo(-KoGeVector3d::kYAxis));

    Call again;
    again.flags = 0x80000;
    again.computed = KoGePoint3d(7, 7, 0);
    direction = KoGeVector3d();
    ASSERT_EQ(run(again), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(7, 7, 0)));
    EXPECT_TRUE(direction.isCodirectionalTo(-KoGeVector3d::kYAxis));
    EXPECT_EQ(run(again), Tarn::eAmbiguousInput);

    // A first alignment on the same line from its other side keeps the line's own sense.
    call.input = KoGePoint3d(0, -1, 0);
    call.computed = KoGePoint3d(0, 1, 0);
    ASSERT_EQ(run(call), Tarn::eOk);
    EXPECT_TRUE(direction.isCodirectionalTo(KoGeVector3d::kYAxis));
}

// While the remembered entity is among the candidates only it is asked, the result is its own point, and the
// sense found first is kept.
TEST_F(AlignmentInput, TheRememberedEntityAloneIsAskedAndKeepsItsSense)
{
    Call call;
    call.candidates = ids({low, high});
    call.input = KoGePoint3d(0, 1, 0);
    call.computed = KoGePoint3d(0, -1, 0);
    ASSERT_EQ(run(call), Tarn::eOk);
    EXPECT_TRUE(direction.isCodirectionalTo(-KoGeVector3d::kYAxis));

    // From this side a fresh judgement would keep the line's sense.
    Call near;
    near.candidates = ids({high, low});
    near.input = near.computed = KoGePoint3d(2, -3.5, 0);
    ASSERT_EQ(run(near), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(2, 0, 0)));
    EXPECT_TRUE(direction.isCodirectionalTo(-KoGeVector3d::kYAxis));

    // Without it among the candidates, all are asked and the result is the computed point; a new entity has its
    // side judged afresh.
    near.candidates = ids({high});
    ASSERT_EQ(run(near), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(2, -3.5, 0)));
    EXPECT_TRUE(direction.isCodirectionalTo(KoGeVector3d::kYAxis));
}

TEST_F(AlignmentInput, SelfReferenceAndEntitiesOpenForWrite)
{
    // The reference itself as the best: refused at the input point, nothing found at the computed point.
    Call call;
    call.reference = low;
    call.candidates = ids({low, high});
    call.input = call.computed = KoGePoint3d(0, 1, 0);
    EXPECT_EQ(run(call), Tarn::eSelfReference);
    call.overrides = 1; // only the search at the computed point
    EXPECT_EQ(run(call), Tarn::eAmbiguousInput);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(0, 1, 0)));

    // A candidate open for write ends the search, even after one that answered.
    Call open;
    open.candidates = ids({low, high});
    open.input = open.computed = KoGePoint3d(0, 1, 0);
    KoDbObject* held = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(held, high, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(run(open), Tarn::eSelfReference);
    ASSERT_EQ(held->close(), Tarn::eOk);
    EXPECT_EQ(run(open), Tarn::eOk);
}

// A candidate with a graphics marker is refined on the polyline's segments, the remembered marker's first; the
// remembered marker outlives a call that fails. The polyline alone answers with its nearest segment.
TEST_F(AlignmentInput, PolylineSegmentsRefineByMarker)
{
    Call call;
    call.candidates = ids({polyline});
    call.markers.append(2);
    call.input = KoGePoint3d(29, 5, 0);
    call.computed = KoGePoint3d(30, 5, 0);
    ASSERT_EQ(run(call), Tarn::eOk);
    EXPECT_TRUE(point.isEqualTo(KoGePoint3d(30, 5, 0)));
    // The normal crossed with the segment's tangent (0, 10, 0), turned to the input's side.
    EXPECT_TRUE(direction.isEqualTo(KoGeVector3d(10, 0, 0)));

    Call forget;
    forget.pointComputed = false;
    EXPECT_EQ(run(forget), Tarn::eInvalidInput);

    // The host now names segment 1, but the point lies nearer the remembered segment 2, which wins.
    Call nearSecond = call;
    nearSecond.markers[0] = 1;
    nearSecond.input = KoGePoint3d(29.5, 3, 0);
    nearSecond.computed = KoGePoint3d(30, 3, 0);
    ASSERT_EQ(run(nearSecond), Tarn::eOk);
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kXAxis));

    // On segment 1 its marker is remembered; then segment 1 alone is asked, though segment 2 lies nearer.
    Call onFirst = call;
    onFirst.markers[0] = 1;
    onFirst.input = KoGePoint3d(25, 1, 0);
    onFirst.computed = KoGePoint3d(25, 0, 0);
    ASSERT_EQ(run(onFirst), Tarn::eOk);
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kYAxis));
    ASSERT_EQ(run(nearSecond), Tarn::eOk);
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kYAxis));

    // Markers that do not match the candidates are not used.
    nearSecond.markers.append(2);
    ASSERT_EQ(run(nearSecond), Tarn::eOk);
    EXPECT_TRUE(direction.isParallelTo(KoGeVector3d::kXAxis));
}

// The paper-space filter of the search follows an entity's owners up to its block.
TEST_F(AlignmentInput, EntitiesLieInPaperSpaceByTheirBlock)
{
    const KoDbObjectId paper = KoDbImpDatabase::of(&database)->paperSpaceId();
    const KoDbObjectId onSheet =
        kodb::test::appendToBlock(paper, new KoDbLine(KoGePoint3d(-10, 8, 0), KoGePoint3d(10, 8, 0)));
    EXPECT_TRUE(isInPaperSpaceBlock(onSheet));
    EXPECT_TRUE(isInPaperSpaceBlock(paper));
    EXPECT_FALSE(isInPaperSpaceBlock(low));
    EXPECT_FALSE(isInPaperSpaceBlock(KoDbObjectId::kNull));
}

TEST_F(AlignmentInput, TheAlignmentGripKeepsWhatItFound)
{
    KoDbSBAppData record;
    KoDbGripData grip(KoGePoint3d(1, 1, 0), &record);
    KoDbGripInputPoint input;
    input.pickedEntities = ids({low});
    input.rawPoint = input.computedPoint = KoGePoint3d(3, 1, 0);
    bool changed = true;
    EXPECT_EQ(kodb::dynblocks::alignmentGripInputPoint(&grip, changed, true, input), 0);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(record.aligned);
    EXPECT_TRUE(record.alignmentOffset.isEqualTo(KoGeVector3d(2, 0, 0)));
    EXPECT_TRUE(record.alignmentDirection.isParallelTo(KoGeVector3d::kYAxis));

    input.pickedEntities = ids({});
    EXPECT_EQ(kodb::dynblocks::alignmentGripInputPoint(&grip, changed, true, input), 1);
    EXPECT_FALSE(record.aligned);
    record.aligned = true;
    EXPECT_EQ(kodb::dynblocks::alignmentGripInputPoint(&grip, changed, false, input), 0);
    EXPECT_FALSE(record.aligned);
    KoDbGripData bare;
    EXPECT_EQ(kodb::dynblocks::alignmentGripInputPoint(&bare, changed, true, input), 0);
}

} // namespace
