#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/plane.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/tables/entity/table.h>

#include "objects/scales/scale_imp.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/recording_draw.h"
#include "tables/entity/table_fixture.h"
#include "tables/entity/table_imp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace kodb::test {
namespace {

class TableTransform : public TableTest
{};

TEST_F(TableTransform, ScalingDoublesSizesMarginsAndTextAndMirroringKeepsTheTableReadable)
{
    const KoDbObjectId id = addTable(3, 2, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
    const double margin = table->margin(2, 0, KoDb::kCellMarginLeft);
    const double dataHeight = table->textHeight(KoDb::kDataRow);
    ASSERT_EQ(table->transformBy(KoGeMatrix3d::scaling(2.0, KoGePoint3d(0, 0, 0))), Tarn::eOk);
    EXPECT_DOUBLE_EQ(table->columnWidth(1), 4.0);
    EXPECT_DOUBLE_EQ(table->rowHeight(0), 4.0);
    EXPECT_DOUBLE_EQ(table->margin(2, 0, KoDb::kCellMarginLeft), 2 * margin);
    EXPECT_DOUBLE_EQ(table->textHeight(KoDb::kDataRow), 2 * dataHeight);

    // Mirrored about the y axis, the table starts at its mirrored far corner and still runs along +x.
    const double width = table->width();
    ASSERT_EQ(table->transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0)))),
              Tarn::eOk);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(-width, 0, 0)));
    EXPECT_TRUE(table->direction().isEqualTo(KoGeVector3d(1, 0, 0)));
    EXPECT_EQ(table->flowDirection(), KoDb::kTtoB);

    KoGeMatrix3d uneven;
    uneven.entry[0][0] = 2.0;
    EXPECT_EQ(table->transformBy(uneven), Tarn::eCannotScaleNonUniformly);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(table->getTransformedCopy(uneven, copy), Tarn::eOk);
    auto* stretched = KoDbTable::cast(copy);
    ASSERT_NE(stretched, nullptr);
    EXPECT_DOUBLE_EQ(stretched->columnWidth(1), 8.0);
    EXPECT_DOUBLE_EQ(stretched->rowHeight(0), 4.0);
    delete copy;
}

TEST_F(TableTransform, CellExtentsExplodeAndExtents)
{
    const KoDbObjectId id = addTable(3, 2, 2.0);
    {
        KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
        ASSERT_EQ(table->setTextString(2, 0, u"A"), Tarn::eOk);
    }
    const std::size_t generated = blockEntities(id).size();
    ASSERT_GT(generated, 0u);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    KoGePoint3dArray corners;
    EXPECT_EQ(table->getCellExtents(5, 0, true, corners), Tarn::eInvalidInput);
    EXPECT_EQ(corners.length(), 0);
    ASSERT_EQ(table->getCellExtents(1, 1, true, corners), Tarn::eOk);
    ASSERT_EQ(corners.length(), 4);
    EXPECT_TRUE(corners[0].isEqualTo(KoGePoint3d(2, -2, 0)));
    EXPECT_TRUE(corners[3].isEqualTo(KoGePoint3d(4, -4, 0)));
    KoDbExtents extents;
    ASSERT_EQ(table->getGeomExtents(extents), Tarn::eOk);
    EXPECT_TRUE(extents.minPoint().isEqualTo(KoGePoint3d(0, -6, 0)));
    EXPECT_TRUE(extents.maxPoint().isEqualTo(KoGePoint3d(4, 0, 0)));
    KoArray<KoDbEntity*> pieces;
    ASSERT_EQ(table->explode(pieces), Tarn::eOk);
    EXPECT_EQ(static_cast<std::size_t>(pieces.length()), generated);
    for (int i = 0; i < pieces.length(); ++i)
        delete pieces.at(i);
}

// Made annotative, a table shrinks by the drawing's current scale about its insertion point, so that it shows as
// before; made plain without a representation of its own, it keeps its size.
TEST_F(TableTransform, RescalingFollowsTheCurrentAnnotationScale)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:2"));
    const auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = addTable(2, 2, 4.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setPosition(KoGePoint3d(10, 10, 0)), Tarn::eOk);
    KoDbImpTable& t = *KoDbImpTable::of(table.object());
    ASSERT_EQ(t.rescaleAnnotative(true), Tarn::eOk);
    EXPECT_NEAR(table->columnWidth(1), 2.0, 1e-9);
    EXPECT_NEAR(table->rowHeight(0), 2.0, 1e-9);
    EXPECT_TRUE(table->position().isEqualTo(KoGePoint3d(10, 10, 0)));
    ASSERT_EQ(t.rescaleAnnotative(false), Tarn::eOk);
    EXPECT_NEAR(table->columnWidth(1), 2.0, 1e-9);
}

// A table is annotative by data of its own, which only its style gives it: asked to turn annotative it refuses;
// turned plain, it shrinks by the scale it showed at and loses its scales.
TEST_F(TableTransform, ATableTurnsPlainThroughItsExtensionButNotAnnotative)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:2"));
    const auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = addTable(1, 1, 4.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(table.object());
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->setAnnotative(table.object(), true), Tarn::eNotImplementedYet);
    EXPECT_FALSE(pe->annotative(table.object()));
    ASSERT_EQ(kodbSetAnnotative(table.object(), true), Tarn::eOk);
    EXPECT_TRUE(pe->annotative(table.object()));
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(table.object());
    ASSERT_NE(contexts, nullptr);
    ASSERT_EQ(contexts->addCurrentContext(table.object(), u"KODB_ANNOTATIONSCALES", nullptr), Tarn::eOk);
    // Annotative, it leaves its drawing to each viewport at the viewport's scale.
    RecordingDraw world;
    EXPECT_FALSE(table->worldDraw(&world));
    KoGePoint3dArray corners;
    ASSERT_EQ(table->getCellExtents(0, 0, true, corners), Tarn::eOk);
    EXPECT_TRUE(corners[3].isEqualTo(KoGePoint3d(8, -8, 0)));
    ASSERT_EQ(pe->setAnnotative(table.object(), false), Tarn::eOk);
    EXPECT_FALSE(pe->annotative(table.object()));
    // Shown at twice its size at the half scale, the plain table keeps the size it showed.
    EXPECT_NEAR(table->columnWidth(0), 8.0, 1e-9);
    EXPECT_EQ(contexts->numContexts(table.object(), u"KODB_ANNOTATIONSCALES"), 0);
}

// Mirrored, every annotation scale's insertion point goes to its own mirrored far corner, so that each scale keeps
// reading left to right.
TEST_F(TableTransform, AMirrorMovesEveryScalesInsertionPoint)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:2"));
    const auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    const KoDbObjectId id = addTable(1, 2, 3.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table->setPosition(KoGePoint3d(10, 0, 0)), Tarn::eOk);
    ASSERT_EQ(kodbSetAnnotative(table.object(), true), Tarn::eOk);
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(table.object());
    ASSERT_EQ(contexts->addCurrentContext(table.object(), u"KODB_ANNOTATIONSCALES", nullptr), Tarn::eOk);
    ASSERT_EQ(table->transformBy(KoGeMatrix3d::mirroring(KoGePlane(KoGePoint3d(0, 0, 0), KoGeVector3d(1, 0, 0)))),
              Tarn::eOk);
    const KoDbContextDataSubManager* manager =
        contexts->getContextDataSubManager(table.object(), u"KODB_ANNOTATIONSCALES", false, false);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->numContexts(false), 1);
    const auto* data = KoDbBlkRefObjectContextData::cast(manager->getContextData(0, false));
    ASSERT_NE(data, nullptr);
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(table->normal());
    EXPECT_TRUE((toWorld * data->positionInEcs()).isEqualTo(KoGePoint3d(-16, 0, 0)));
    EXPECT_TRUE((toWorld * KoDbImpTable::of(table.object())->defaultPlacement().positionInEcs)
                    .isEqualTo(KoGePoint3d(-16, 0, 0)));
    EXPECT_TRUE(table->direction().isEqualTo(KoGeVector3d(1, 0, 0)));
}

// A transformed copy of an annotative table keeps the table's annotation scales.
TEST_F(TableTransform, ATransformedCopyKeepsTheAnnotationScales)
{
    KoDbObjectContextCollection* scales = mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    std::unique_ptr<KoDbObjectContext> context(scales->getContext(u"1:2"));
    const auto* half = KoDbAnnotationScale::cast(context.get());
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(mDrawing.setCannoscaleId(half->imp()->scaleId()), Tarn::eOk);
    KoDbObjectPointer<KoDbTable> table(addTable(1, 2, 3.0), KoDb::kForWrite);
    ASSERT_EQ(kodbSetAnnotative(table.object(), true), Tarn::eOk);
    const KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(table.object());
    ASSERT_EQ(contexts->addCurrentContext(table.object(), u"KODB_ANNOTATIONSCALES", nullptr), Tarn::eOk);
    KoDbEntity* copy = nullptr;
    ASSERT_EQ(table->getTransformedCopy(KoGeMatrix3d::translation(KoGeVector3d(5, 0, 0)), copy), Tarn::eOk);
    const std::unique_ptr<KoDbEntity> owned(copy);
    EXPECT_TRUE(contexts->hasContext(copy, *half));
    const KoDbTable plain;
    EXPECT_FALSE(contexts->hasContext(&plain, *half));
}

// A table exploded when its lists of parts and pieces cannot grow: eOutOfMemory, or eOk with every piece; before, a
// piece that found no room was dropped and leaked, and the explode answered eOk.
TEST_F(TableTest, AnExplodeWithoutRoomForAPieceFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId id = addTable(3, 3, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    EXPECT_GT(kodb::test::sweepExplode(*table), 0);
}

// A range split at a table's breaks into a list that cannot grow, at any growth, lets the shortage out with the list
// as it was, or gives a count of the pieces it appended; before, it answered a count of pieces the list did not hold.
TEST_F(TableTest, ARangeSplitIntoAListThatCannotGrowAppendsWholeOrNothing)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbObjectPointer<KoDbTable> table(addTable(6, 3), KoDb::kForWrite);
    ASSERT_EQ(table->enableBreak(true), Tarn::eOk);
    ASSERT_EQ(table->setBreakHeight(0, 2.0), Tarn::eOk);
    ASSERT_EQ(table->recomputeTableBlock(true), Tarn::eOk);
    ASSERT_EQ(table->numFragments(), 3);
    KoArray<KoCellRange> pieces;
    std::int32_t count = -1;
    bool thrown = false;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            // Room for the one range it holds, so that each piece makes it grow.
            pieces = KoArray<KoCellRange>(1, 1);
            pieces.append(KoCellRange{9, 9, 9, 9});
            count = -1;
            thrown = false;
        },
        [&] {
            try {
                count = splitAtBreaks(table.object(), KoCellRange{1, 0, 4, 2}, pieces);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        },
        [&](bool fired) {
            ASSERT_GE(pieces.length(), 1);
            EXPECT_EQ(pieces[0], (KoCellRange{9, 9, 9, 9}));
            if (thrown) {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(pieces.length(), 1);
                return;
            }
            EXPECT_EQ(count, 3);
            EXPECT_EQ(pieces.length(), 1 + count);
        });
    EXPECT_GE(failures, 2);
}

// A wide border band handed to a list of pieces that cannot grow is deleted and answered false; with room it is
// appended as a 2D solid and answered true.
TEST_F(TableTest, AWideLineBandWithoutRoomIsDeleted)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbObjectPointer<KoDbTable> table(addTable(2, 2), KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    const KoDbImpTable& imp = *table->tableImp();
    KoArray<KoDbEntity*> pieces;
    bool added = true;
    int refused = 0;
    std::int64_t liveBefore = 0;
    sweepNothrowAllocations(
        [&] {
            pieces = KoArray<KoDbEntity*>();
            liveBefore = threadLiveBlocks();
        },
        [&] { added = imp.addWideLineSolid(pieces, KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), 1.0, 3); },
        [&](bool) {
            if (added) {
                ASSERT_EQ(pieces.length(), 1);
                EXPECT_NE(KoDbSolid::cast(pieces[0]), nullptr);
                delete pieces[0];
                return;
            }
            ++refused;
            EXPECT_TRUE(pieces.isEmpty());
            EXPECT_EQ(threadLiveBlocks(), liveBefore);
        });
    EXPECT_GE(refused, 1);
}

// A table's grips while memory runs out, the whole table's and a selection's: every request gives the grips a request
// with memory gives, or eOutOfMemory with none handed out.
TEST_F(TableTest, EveryGripIsHandedOutOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId id = addTable(3, 4, 2.0);
    KoDbObjectPointer<KoDbTable> table(id, KoDb::kForWrite);
    ASSERT_EQ(table.status(), Tarn::eOk);
    EXPECT_GT(sweepGripData(*table), 0);
    ASSERT_EQ(table->setSubSelection(1, 2, 0, 1), Tarn::eOk);
    EXPECT_GT(sweepGripData(*table), 0);
}

// A cell's corners into a list that cannot grow: all four, or eOutOfMemory with the list as it came; before, a corner
// that found no room was left out with eOk and the others took its place.
TEST_F(TableTest, ACellsCornersAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbObjectPointer<KoDbTable> table(addTable(3, 4, 2.0), KoDb::kForRead);
    ASSERT_EQ(table.status(), Tarn::eOk);
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const bool outer : {true, false}) {
        SCOPED_TRACE(outer ? "outer" : "inner");
        EXPECT_GT(
            sweepListFill(held, [&](KoGePoint3dArray& points) { return table->getCellExtents(1, 2, outer, points); }),
            0);
    }
}

} // namespace
} // namespace kodb::test
