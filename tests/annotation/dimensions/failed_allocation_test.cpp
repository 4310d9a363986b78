// Dimensions and their point references when memory runs out: what they answer is the whole result or a failure.
// This program counts every allocation.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/break_data.h>
#include <kodb/annotation/dimensions/dim_assoc.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/point_ref.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/face.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/host/host_callbacks.h>
#include <kodb/runtime/host/internal_services.h>

#include "annotation/dimensions/layout_fixture.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;
using DimensionMemoryTest = DimensionLayoutTest;

// The associations that watch an entity, given to a list that cannot grow: eOutOfMemory with the list as it was, or
// eOk with every one; before, associations were left out with eOk.
TEST_F(DimensionMemoryTest, TheAssociationsOfAnEntityAreAllGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    for (int at = 0; at < 12; ++at) {
        KoDbObjectId assoc;
        auto* made = new KoDbDimAssoc;
        ASSERT_EQ(mDrawing.addKoDbObject(assoc, made), Tarn::eOk);
        ASSERT_EQ(made->close(), Tarn::eOk);
        KoDbObjectPointer<KoDbLine> watched(line, KoDb::kForWrite);
        watched->addPersistentReactor(assoc);
    }
    KoArray<KoDbObjectId> held;
    held.append(line);
    EXPECT_GT(sweepListFill(held, [&](KoArray<KoDbObjectId>& ids) { return kodbGetDimAssocIds(line, ids); }), 0);
}

// A move that finds no room to list the breaks of its dimension is refused before anything moves: the dimension and
// its stretch between two points move together or not at all, where the dimension moved without its stretch.
TEST_F(DimensionMemoryTest, AStretchMovesWithItsDimensionOrNothingMoves)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    ASSERT_EQ(made->setDimensionText(u" "), Tarn::eOk);
    const KoDbObjectId dimension = add(made);
    auto* stretch = new KoDbBreakPointRef();
    ASSERT_EQ(stretch->setPointType(KoDbBreakPointRef::kTwoPointBreak), Tarn::eOk);
    ASSERT_EQ(stretch->setLineIndex(1), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint(KoGePoint3d(10, 0.5, 0)), Tarn::eOk);
    ASSERT_EQ(stretch->setBreakPoint2(KoGePoint3d(10, 1.5, 0)), Tarn::eOk);
    {
        auto* data = new KoDbBreakData();
        ASSERT_EQ(data->setDimObjId(dimension), Tarn::eOk);
        ASSERT_EQ(data->addBreakPointRef(stretch), Tarn::eOk);
        KoDbObjectId id;
        ASSERT_EQ(data->postToDb(id), Tarn::eOk);
        ASSERT_EQ(data->close(), Tarn::eOk);
    }
    // How far the dimension and its stretch stand above where they began.
    const auto heights = [&] {
        KoDbObjectPointer<KoDbRotatedDimension> opened(dimension, KoDb::kForRead);
        EXPECT_EQ(opened.status(), Tarn::eOk);
        const double at = opened.status() == Tarn::eOk ? opened->xLine1Point().y : -1.0;
        return std::pair{at, stretch->breakPoint().y - 0.5};
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    std::pair<double, double> before;
    int refused = 0;
    sweepNothrowAllocations([&] { before = heights(); },
                            [&] {
                                KoDbDimension* opened = nullptr;
                                status = kodbOpenKoDbObject(opened, dimension, KoDb::kForWrite);
                                if (status != Tarn::eOk)
                                    return;
                                status = opened->transformBy(KoGeMatrix3d::translation(KoGeVector3d(0, 1, 0)));
                                (void)opened->close();
                            },
                            [&](bool) {
                                const auto after = heights();
                                const double by = status == Tarn::eOk ? 1.0 : 0.0;
                                refused += status == Tarn::eOutOfMemory;
                                EXPECT_EQ(after.first, before.first + by);
                                EXPECT_EQ(after.second, before.second + by);
                            });
    EXPECT_GT(refused, 0);
    const auto end = heights();
    EXPECT_EQ(end.first, end.second);

    // A rebuild that finds no room to list the breaks fails and keeps the block it had, where it drew the dimension
    // without its stretch with eOk.
    const auto rebuild = [&] {
        KoDbObjectPointer<KoDbDimension> opened(dimension, KoDb::kForWrite);
        const Tarn::ErrorStatus rebuilt =
            opened.status() == Tarn::eOk ? opened->recomputeDimBlock(true) : opened.status();
        return std::pair{rebuilt, opened.status() == Tarn::eOk ? opened->dimBlockId() : KoDbObjectId::kNull};
    };
    const auto [first, block] = rebuild();
    ASSERT_EQ(first, Tarn::eOk);
    const Lines broken = blockContentsOf(block);
    Tarn::ErrorStatus rebuilt = Tarn::eOk;
    int failed = 0;
    sweepNothrowAllocations([] {}, [&] { rebuilt = rebuild().first; },
                            [&](bool) {
                                failed += rebuilt != Tarn::eOk;
                                EXPECT_EQ(blockContentsOf(block), broken) << rebuilt;
                            });
    EXPECT_GT(failed, 0);
}

// A dimension's break references given to a list that cannot grow, all of them or those of a line: eOutOfMemory with
// the list as it was, or eOk with every one; before, references were left out with eOk.
TEST(BreakDataMemory, TheReferencesAreAllGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbBreakData data;
    for (int at = 0; at < 12; ++at) {
        auto* ref = new KoDbBreakPointRef;
        ASSERT_EQ(ref->setLineIndex(at % 2), Tarn::eOk);
        ASSERT_EQ(data.addBreakPointRef(ref), Tarn::eOk);
    }
    KoDbBreakPointRef other;
    KoArray<KoDbBreakPointRef*> held;
    held.append(&other);
    EXPECT_GT(sweepListFill(held, [&](KoArray<KoDbBreakPointRef*>& refs) { return data.getBreakPointRef(refs); }), 0);
    EXPECT_GT(sweepListFill(held, [&](KoArray<KoDbBreakPointRef*>& refs) { return data.getBreakPointRef(1, refs); }),
              0);
}

// A dimension from (0, 0) to (10, 0) whose association takes its first point from the start of one entity and its
// second from the end of another; null when it cannot be posted.
class AssociationMemoryTest : public DimensionMemoryTest
{
protected:
    KoDbObjectId associated(KoDbObjectId start, KoDbObjectId end, KoDbObjectId& dimension)
    {
        dimension = add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
        auto* assoc = new KoDbDimAssoc;
        EXPECT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
        const KoDbFullSubentPath first(start, KoDb::kSubentNone, 0);
        const KoDbFullSubentPath second(end, KoDb::kSubentNone, 0);
        EXPECT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &first, nullptr, nullptr)),
                  Tarn::eOk);
        EXPECT_EQ(assoc->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &second, nullptr, nullptr)),
                  Tarn::eOk);
        KoDbObjectId assocId;
        EXPECT_EQ(kodbPostDimAssoc(dimension, assoc, assocId), Tarn::eOk);
        return assocId;
    }
};

// The geometry of an association, given to a list that cannot grow: eOutOfMemory with the list as it was, or eOk
// with every id. A re-binding to geometry the association holds already is refused, or answers the shortage;
// before, a short list let it answer eOk as if the line were new.
TEST_F(AssociationMemoryTest, TheGeometryOfAnAssociationIsAllGivenOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    KoDbObjectId dimension;
    KoDbObjectPointer<KoDbDimAssoc> opened(associated(other, line, dimension), KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    KoArray<KoDbObjectId> held;
    held.append(dimension);
    EXPECT_GT(sweepListFill(held, [&](KoArray<KoDbObjectId>& ids) { return opened->getDimAssocGeomIds(ids); }), 0);

    KoArray<KoDbObjectId> given;
    given.append(line);
    ASSERT_EQ(opened->updateAssociativity(given), Tarn::eInvalidInput);
    Tarn::ErrorStatus status = Tarn::eOk;
    int shortages = 0;
    sweepNothrowAllocations([] {}, [&] { status = opened->updateAssociativity(given); },
                            [&](bool) {
                                if (status == Tarn::eOutOfMemory)
                                    ++shortages;
                                else
                                    EXPECT_EQ(status, Tarn::eInvalidInput);
                            });
    EXPECT_GT(shortages, 0);
}

// An association whose geometry is all there keeps its references when it drops those whose geometry is gone while
// memory runs out; before, a reference whose paths found no room read as gone and was dropped.
TEST_F(AssociationMemoryTest, AReferenceToLiveGeometryIsNeverDropped)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    KoDbObjectId dimension;
    KoDbObjectPointer<KoDbDimAssoc> opened(associated(line, line, dimension), KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    sweepNothrowAllocations([] {}, [&] { (void)opened->removeAssociativity(false); },
                            [&](bool) {
                                EXPECT_NE(opened->pointRef(0), nullptr);
                                EXPECT_NE(opened->pointRef(1), nullptr);
                            });
}

// A reference at the crossing of two lines, set on a posted association and taken off again with each allocation
// that answers null failing in turn: eOk with the association on both lines' reactors (or off both), or eOutOfMemory
// with the association and both lines as they were and a refused reference left to the caller; before, a path list
// cut short left a line without the reactor, or still with it, with eOk, and a reference was refused as having no
// geometry.
TEST_F(AssociationMemoryTest, AReferenceGoesOnAndOffTheReactorsOfAllItsGeometryOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId served = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId lines[] = {add(new KoDbLine(KoGePoint3d(0, -5, 0), KoGePoint3d(10, 5, 0))),
                                  add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, -5, 0)))};
    KoDbObjectId dimension;
    KoDbObjectPointer<KoDbDimAssoc> opened(associated(served, served, dimension), KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    const KoDbObjectId assocId = opened->objectId();
    const KoDbFullSubentPath first(lines[0], KoDb::kSubentNone, 0);
    const KoDbFullSubentPath second(lines[1], KoDb::kSubentNone, 0);
    auto crossing = [&] { return new KoDbOsnapPointRef(KoDbPointRef::kSnapIntersection, &first, &second, nullptr); };
    // How many of the two lines have the association among their reactors.
    auto watching = [&] {
        int count = 0;
        for (const KoDbObjectId line : lines) {
            KoDbObjectPointer<KoDbLine> opened(line, KoDb::kForRead);
            count += opened->hasPersistentReactor(assocId);
        }
        return count;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    std::unique_ptr<KoDbPointRef> pending; // made outside the failing run
    sweepNothrowAllocations(
        [&] {
            ASSERT_EQ(opened->removePointRef(2), Tarn::eOk);
            pending.reset(crossing());
        },
        [&] {
            status = opened->setPointRef(2, pending.get());
            if (status == Tarn::eOk)
                (void)pending.release();
        },
        [&](bool fired) {
            const bool on = status == Tarn::eOk;
            EXPECT_EQ(opened->pointRef(2) != nullptr, on);
            EXPECT_EQ(opened->assocFlag(2), on);
            EXPECT_EQ(watching(), on ? 2 : 0);
            if (on)
                return;
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
        });
    EXPECT_GT(failures, 0);
    failures = 0;
    sweepNothrowAllocations(
        [&] {
            if (!opened->pointRef(2)) {
                ASSERT_EQ(opened->setPointRef(2, crossing()), Tarn::eOk);
            }
        },
        [&] { status = opened->removePointRef(2); },
        [&](bool fired) {
            const bool off = status == Tarn::eOk;
            EXPECT_EQ(opened->pointRef(2) == nullptr, off);
            EXPECT_EQ(watching(), off ? 0 : 2);
            if (off)
                return;
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
        });
    EXPECT_GT(failures, 0);
}

// What the oops watcher of the test hears: the operations, and the indexes it is asked to record.
struct OopsHeard
{
    std::vector<std::int32_t> operations;
    std::vector<std::int32_t> recorded;
    KoDbPointRef* handBack[4] = {};
};
OopsHeard gOops;

struct OopsHost final : TarnInternalServices
{
    static std::int32_t oops(KoDbObjectId, std::int32_t operation, KoDbPointRef*, std::int32_t index,
                             KoDbPointRef** recorded)
    {
        gOops.operations.push_back(operation);
        if (operation == 8)
            gOops.recorded.push_back(index);
        if (operation == 9)
            for (int i = 0; i < 4; ++i)
                recorded[i] = gOops.handBack[i];
        return 0;
    }
    TarnHostFunction hostFunction(std::int32_t number) override
    {
        return number == 142 ? reinterpret_cast<TarnHostFunction>(&oops) : nullptr;
    }
};

// An association whose second reference lies on an erased line, with each allocation that answers null failing in
// turn: starting the oops watcher records that reference alone, or answers eOutOfMemory before the host hears
// anything; restoring a copy of it once the line is back gives it back and lets the watcher go, or answers
// eOutOfMemory with the watcher kept. Before, a path list cut short read as live geometry and the reference went
// unrecorded with eOk, or was not restored while the watcher went.
TEST_F(AssociationMemoryTest, TheOopsWatcherRecordsAndRestoresEveryErasedReferenceOrFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    OopsHost services;
    kodbFillHostCallbackTable(&services);
    gOops = {};
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    const KoDbObjectId other = add(new KoDbLine(KoGePoint3d(0, 5, 0), KoGePoint3d(10, 5, 0)));
    KoDbObjectId dimension;
    const KoDbObjectId assocId = associated(line, other, dimension);
    const KoDbFullSubentPath path(other, KoDb::kSubentNone, 0);
    const KoDbOsnapPointRef kept(KoDbPointRef::kSnapEnd, &path, nullptr, nullptr);
    const auto eraseOther = [&](bool erase) {
        KoDbEntity* entity = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(entity, other, KoDb::kForWrite, true), Tarn::eOk);
        ASSERT_EQ(entity->erase(erase), Tarn::eOk);
        ASSERT_EQ(entity->close(), Tarn::eOk);
    };
    eraseOther(true);
    KoDbObjectPointer<KoDbDimAssoc> opened(assocId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { gOops = {}; }, [&] { status = opened->startOopsWatcher(false); },
                            [&](bool fired) {
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(gOops.recorded, std::vector<std::int32_t>{1});
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(fired);
                                EXPECT_EQ(status, Tarn::eOutOfMemory);
                                EXPECT_TRUE(gOops.operations.empty());
                            });
    EXPECT_GT(failures, 0);

    eraseOther(false);
    failures = 0;
    sweepNothrowAllocations(
        [&] {
            ASSERT_EQ(opened->removePointRef(1), Tarn::eOk);
            ASSERT_EQ(opened->startOopsWatcher(false), Tarn::eOk);
            gOops = {};
            gOops.handBack[1] = const_cast<KoDbOsnapPointRef*>(&kept);
        },
        [&] { status = opened->restoreAssocFromOopsWatcher(); },
        [&](bool fired) {
            const bool whole = status == Tarn::eOk;
            EXPECT_EQ(gOops.operations.back(), whole ? 3 : 9) << "the watcher goes only when all came back";
            if (whole) {
                EXPECT_NE(opened->pointRef(1), nullptr);
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
        });
    EXPECT_GT(failures, 0);
    kodbFillHostCallbackTable(nullptr);
}

// A line that an aligned dimension measures end to end is broken in two: re-bound with each allocation that answers
// null failing in turn, the association takes each end from the piece that carries it, or answers eOutOfMemory with
// both references on the old line; before, a copy of a reference that came out short skipped the end with eOk, and
// a path copied short while it was measured lost its ids for good.
TEST_F(AssociationMemoryTest, ABrokenLineIsTakenUpWholeOrNotAtAll)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId line = add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0)));
    KoDbObjectId dimension;
    const KoDbObjectId assocId = associated(line, line, dimension);
    const KoDbObjectId pieces[] = {add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(5, 0, 0))),
                                   add(new KoDbLine(KoGePoint3d(5, 0, 0), KoGePoint3d(10, 0, 0)))};
    {
        KoDbObjectPointer<KoDbLine> old(line, KoDb::kForWrite);
        ASSERT_EQ(old->erase(), Tarn::eOk);
    }
    KoArray<KoDbObjectId> given;
    for (const KoDbObjectId piece : pieces)
        given.append(piece);
    KoDbObjectPointer<KoDbDimAssoc> opened(assocId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    // The entity at the end of a reference's path.
    const auto boundTo = [&](int index) {
        KoDbFullSubentPath path;
        KoDbOsnapPointRef::cast(opened->pointRef(index))->getIdPath(path);
        const KoArray<KoDbObjectId>& ids = path.objectIds();
        return ids.length() == 1 ? ids[0] : KoDbObjectId::kNull;
    };
    const KoDbFullSubentPath old(line, KoDb::kSubentNone, 0);
    Tarn::ErrorStatus status = Tarn::eOk;
    std::int64_t liveBefore = 0;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            ASSERT_EQ(opened->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &old, nullptr, nullptr)),
                      Tarn::eOk);
            ASSERT_EQ(opened->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapEnd, &old, nullptr, nullptr)),
                      Tarn::eOk);
            liveBefore = threadLiveBlocks();
        },
        [&] { status = opened->updateAssociativity(given); },
        [&](bool fired) {
            if (status == Tarn::eOk) {
                EXPECT_EQ(boundTo(0), pieces[0]);
                EXPECT_EQ(boundTo(1), pieces[1]);
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_EQ(boundTo(0), line);
            EXPECT_EQ(boundTo(1), line);
            EXPECT_EQ(threadLiveBlocks(), liveBefore) << "a refused copy of a reference was left behind";
        });
    EXPECT_GT(failures, 0);
}

// How many of the objects hold the association among their persistent reactors.
int holdingReactor(std::initializer_list<KoDbObjectId> objects, KoDbObjectId assocId)
{
    int count = 0;
    for (const KoDbObjectId id : objects) {
        KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
        count += entity.status() == Tarn::eOk && entity->hasPersistentReactor(assocId);
    }
    return count;
}

// An association's references swapped through a map that moves nothing, with each allocation that answers null
// failing in turn: eOk with the dimension and both lines holding the association, or eOutOfMemory with all three
// holding it (the reactors could not all come off) or none (they could not all go back on, and those that did came
// off again, as a clone whose translation fails is on no geometry); before, a line whose reactor could not go back on
// was left without it with eOk.
TEST_F(AssociationMemoryTest, ASwapOfReferencesLeavesTheReactorsWhereTheyWere)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId lines[] = {add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0))),
                                  add(new KoDbLine(KoGePoint3d(10, 0, 0), KoGePoint3d(10, 5, 0)))};
    KoDbObjectId dimension;
    const KoDbObjectId assocId = associated(lines[0], lines[1], dimension);
    KoDbObjectPointer<KoDbDimAssoc> opened(assocId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    KoDbIdMapping map;
    ASSERT_EQ(map.setDestDb(&mDrawing), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations(
        [&] {
            if (holdingReactor({dimension, lines[0], lines[1]}, assocId) == 0) {
                ASSERT_EQ(opened->addToDimensionReactor(true), Tarn::eOk);
                ASSERT_EQ(opened->addToPointRefReactor(), Tarn::eOk);
            }
        },
        [&] { status = opened->swapReferences(map); },
        [&](bool fired) {
            const int holding = holdingReactor({dimension, lines[0], lines[1]}, assocId);
            if (status == Tarn::eOk) {
                EXPECT_EQ(holding, 3);
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_TRUE(holding == 3 || holding == 0) << holding;
        });
    EXPECT_GT(failures, 0);
}

// A forced removal of an association's associativity on two lines, with each allocation that answers null failing
// in turn: the association is erased with no line holding it, or eOutOfMemory is answered with the association, its
// references and every reactor as they were; before, a reference that could not come off its line was kept while
// the association was erased, and the line held a reactor of an erased association.
TEST_F(AssociationMemoryTest, AForcedRemovalErasesTheAssociationOnlyWhenItsGeometryLetsGo)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId lines[] = {add(new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0))),
                                  add(new KoDbLine(KoGePoint3d(10, 0, 0), KoGePoint3d(10, 5, 0)))};
    KoDbObjectId dimension;
    KoDbObjectId assocId;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { assocId = associated(lines[0], lines[1], dimension); },
                            [&] {
                                KoDbObjectPointer<KoDbDimAssoc> opened(assocId, KoDb::kForWrite);
                                status = opened->removeAssociativity(true);
                            },
                            [&](bool fired) {
                                KoDbObjectPointer<KoDbDimAssoc> read(assocId, KoDb::kForRead, true);
                                ASSERT_EQ(read.status(), Tarn::eOk);
                                if (status == Tarn::eOk) {
                                    EXPECT_TRUE(read->isErased());
                                    EXPECT_EQ(holdingReactor({lines[0], lines[1]}, assocId), 0);
                                    return;
                                }
                                ++failures;
                                EXPECT_TRUE(fired);
                                EXPECT_EQ(status, Tarn::eOutOfMemory);
                                EXPECT_FALSE(read->isErased());
                                EXPECT_NE(read->pointRef(0), nullptr);
                                EXPECT_NE(read->pointRef(1), nullptr);
                                EXPECT_EQ(holdingReactor({dimension, lines[0], lines[1]}, assocId), 3);
                            });
    EXPECT_GT(failures, 0);
}

// An association whose reference names a line of another drawing, posted while each allocation that answers null
// fails in turn: the post is refused every time, for the drawing or for the shortage; before, paths that could not
// be listed passed the check and the association was posted on a foreign line with eOk.
TEST_F(AssociationMemoryTest, AReferenceToAnotherDrawingIsNeverPosted)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase foreign;
    KoDbObjectPointer<KoDbBlockTableRecord> space(foreign.currentSpaceId(), KoDb::kForWrite);
    ASSERT_EQ(space.status(), Tarn::eOk);
    KoDbObjectId line;
    ASSERT_EQ(space->appendKoDbEntity(line, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0))), Tarn::eOk);
    ASSERT_EQ(space.close(), Tarn::eOk);
    const KoDbObjectId dimension =
        add(new KoDbAlignedDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(10, 3, 0)));
    const KoDbFullSubentPath path(line, KoDb::kSubentNone, 0);
    std::unique_ptr<KoDbDimAssoc> assoc;
    Tarn::ErrorStatus status = Tarn::eOk;
    int shortages = 0;
    sweepNothrowAllocations(
        [&] {
            assoc = std::make_unique<KoDbDimAssoc>();
            ASSERT_EQ(assoc->setDimObjId(dimension), Tarn::eOk);
            ASSERT_EQ(assoc->setPointRef(0, new KoDbOsnapPointRef(KoDbPointRef::kSnapStart, &path, nullptr, nullptr)),
                      Tarn::eOk);
        },
        [&] {
            KoDbObjectId assocId;
            status = assoc->post(dimension, assocId, true);
        },
        [&](bool) {
            if (status == Tarn::eOk) {
                ADD_FAILURE() << "posted on another drawing's line";
                (void)assoc.release()->close();
                return;
            }
            shortages += status == Tarn::eOutOfMemory;
            EXPECT_TRUE(status == Tarn::eWrongDatabase || status == Tarn::eOutOfMemory) << status;
        });
    EXPECT_GT(shortages, 0);
}

// A radial dimension bound to a circle's centre alone takes its radius from the circle, whose radius has doubled:
// with each allocation that answers null failing in turn, the update puts the chord point on the new circle, or
// answers eOutOfMemory with the association and the circle's reactor kept, the dimension as it came unless only the
// reactor's renewal after the move ran short; before, a reference that could not be measured was dropped and the
// association erased with eOk, and one whose paths could not be listed read as no circle, the chord keeping the old
// radius with eOk.
TEST_F(AssociationMemoryTest, ARadiusTakenFromItsCircleIsTakenOrTheUpdateFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId circle = add(new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 5.0));
    const KoDbObjectId dimension = add(new KoDbRadialDimension(KoGePoint3d(0, 0, 0), KoGePoint3d(3, 4, 0), 0.0));
    auto* made = new KoDbDimAssoc;
    ASSERT_EQ(made->setDimObjId(dimension), Tarn::eOk);
    const KoDbFullSubentPath path(circle, KoDb::kSubentNone, 0);
    ASSERT_EQ(made->setPointRef(1, new KoDbOsnapPointRef(KoDbPointRef::kSnapCenter, &path, nullptr, nullptr)),
              Tarn::eOk);
    KoDbObjectId assocId;
    ASSERT_EQ(kodbPostDimAssoc(dimension, made, assocId), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbCircle> grown(circle, KoDb::kForWrite);
        ASSERT_EQ(grown->setRadius(10.0), Tarn::eOk);
    }
    const auto chord = [&] {
        KoDbObjectPointer<KoDbRadialDimension> read(dimension, KoDb::kForRead);
        return read->chordPoint();
    };
    KoDbObjectPointer<KoDbDimAssoc> opened(assocId, KoDb::kForWrite);
    ASSERT_EQ(opened.status(), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    int renewals = 0;
    sweepNothrowAllocations(
        [&] {
            KoDbObjectPointer<KoDbRadialDimension> back(dimension, KoDb::kForWrite);
            ASSERT_EQ(back->setChordPoint(KoGePoint3d(3, 4, 0)), Tarn::eOk);
        },
        [&] { status = opened->updateDimension(true, false); },
        [&](bool fired) {
            EXPECT_NE(opened->pointRef(1), nullptr) << "the reference to the circle was dropped";
            EXPECT_FALSE(opened->isErased());
            EXPECT_EQ(holdingReactor({circle}, assocId), 1);
            const KoGePoint3d at = chord();
            if (status == Tarn::eOk) {
                EXPECT_TRUE(at.isEqualTo(KoGePoint3d(6, 8, 0))) << at.x << " " << at.y;
                return;
            }
            ++failures;
            EXPECT_TRUE(fired);
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_TRUE(at.isEqualTo(KoGePoint3d(3, 4, 0)) || at.isEqualTo(KoGePoint3d(6, 8, 0)))
                << at.x << " " << at.y;
            renewals += at.isEqualTo(KoGePoint3d(6, 8, 0));
        });
    EXPECT_LT(renewals, failures) << "no failure left the dimension as it came";
    EXPECT_GT(failures, 0);
}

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

// The entities of a dimension's block, listed when the caller's list cannot grow: eOk with every one, or
// eOutOfMemory; either way each listed is open for read for the caller to close and none is left open besides.
// Before, an entity without room stayed open and the list came out short with eOk.
TEST_F(DimensionMemoryTest, TheListOfABlocksEntitiesIsWholeOrFails)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId id =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
    KoDbDimension* dimension = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dimension, id, KoDb::kForRead), Tarn::eOk);
    KoArray<KoDbEntity*> entities;
    bool opened = false;
    ASSERT_EQ(getAnnotationScaleEntities(dimension, entities, opened), Tarn::eOk);
    const int whole = entities.length();
    ASSERT_GT(whole, 8) << "more parts than a list's first growth holds";
    for (KoDbEntity* entity : entities)
        ASSERT_EQ(entity->close(), Tarn::eOk);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    sweepNothrowAllocations([&] { entities = KoArray<KoDbEntity*>(); },
                            [&] { status = getAnnotationScaleEntities(dimension, entities, opened); },
                            [&](bool fired) {
                                EXPECT_TRUE(opened);
                                if (status == Tarn::eOk) {
                                    EXPECT_EQ(entities.length(), whole);
                                } else {
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                }
                                for (KoDbEntity* entity : entities)
                                    EXPECT_EQ(entity->close(), Tarn::eOk);
                                KoDbBlockTableRecord* block = nullptr;
                                ASSERT_EQ(kodbOpenKoDbObject(block, dimension->dimBlockId(), KoDb::kForWrite),
                                          Tarn::eOk);
                                KoDbBlockTableRecordIterator* raw = nullptr;
                                ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
                                std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw);
                                for (; !walk->done(); walk->step()) {
                                    KoDbEntity* part = nullptr;
                                    EXPECT_EQ(walk->getEntity(part, KoDb::kForWrite), Tarn::eOk) << "left open";
                                    if (part) {
                                        EXPECT_EQ(part->close(), Tarn::eOk);
                                    }
                                }
                                walk.reset();
                                ASSERT_EQ(block->close(), Tarn::eOk);
                            });
    EXPECT_GT(failures, 0);
    ASSERT_EQ(dimension->close(), Tarn::eOk);
}

// A dimension's grips and stretch points into a list that cannot grow: eOk with all of them, or eOutOfMemory with the
// list as it came; before, a point that found no room was left out with eOk.
TEST_F(DimensionMemoryTest, GripsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* made = new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0));
    const KoDbObjectId dimension = add(made);
    KoDbObjectPointer<KoDbDimension> shown(dimension, KoDb::kForRead);
    ASSERT_EQ(shown.status(), Tarn::eOk);
    EXPECT_GT(sweepGripPoints(*shown), 0);
}

// A dimension's snaps into a list that cannot grow, on the whole dimension and on one piece of its graphics: eOk with
// every point, or eOutOfMemory with the list as it came; before, a node snap's point that found no room was left out
// with eOk.
TEST_F(DimensionMemoryTest, SnapsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId dimension =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
    KoDbObjectPointer<KoDbDimension> shown(dimension, KoDb::kForRead);
    ASSERT_EQ(shown.status(), Tarn::eOk);
    const SnapAt onTheLine{0, KoGePoint3d(3, 2.1, 0), KoGePoint3d(3, 5, 0), KoGeMatrix3d()};
    EXPECT_GT(sweepSnaps(*shown, {KoDb::kOsModeNode, KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModeNear}, onTheLine),
              0);
    // The dimension line, a piece of the block, by its path.
    KoDbObjectId line;
    for (const KoDbObjectId id : entityIds(shown->dimBlockId())) {
        KoDbObjectPointer<KoDbLine> piece(id, KoDb::kForRead);
        if (piece.status() == Tarn::eOk && piece->startPoint().y == 2.0)
            line = id;
    }
    ASSERT_FALSE(line.isNull());
    KoArray<KoDbObjectId> ids;
    ids.append(dimension);
    ids.append(line);
    const KoDbFullSubentPath path(ids, KoDbSubentId(KoDb::kSubentEdge, 1));
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const std::int32_t mode : {KoDb::kOsModeNode, KoDb::kOsModeEnd}) {
        SCOPED_TRACE(testing::Message() << "snap mode " << mode << " on the dimension line");
        EXPECT_GT(sweepListFill(held,
                                [&](KoGePoint3dArray& points) {
                                    KoArray<std::int32_t> none;
                                    return shown->getOsnapPoints(mode, path, onTheLine.pick, onTheLine.last,
                                                                 onTheLine.view, points, none);
                                }),
                  0);
    }
}

// A point reference to a snap of the geometry, evaluated when memory runs out: eOk with the point, or eOutOfMemory,
// never a failure to find the geometry's point.
TEST_F(DimensionMemoryTest, AReferencedSnapIsFoundOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId face = add(new KoDbFace(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 0, 0), KoGePoint3d(4, 4, 0),
                                               KoGePoint3d(0, 4, 0), true, false, false, false));
    const KoDbObjectId dimension =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
    const KoDbFullSubentPath onFace(face, KoDb::kSubentNone, 0);
    const KoDbFullSubentPath onDimension(dimension, KoDb::kSubentNone, 0);
    const struct
    {
        const char* name;
        KoDbPointRef::OsnapType type;
        const KoDbFullSubentPath& path;
        KoGePoint3d expected;
    } cases[] = {{"middle of a face's edge", KoDbPointRef::kSnapMid, onFace, KoGePoint3d(2, 0, 0)},
                 {"node of a dimension", KoDbPointRef::kSnapNode, onDimension, KoGePoint3d(0, 0, 0)}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        KoDbOsnapPointRef reference(each.type, &each.path, nullptr, nullptr);
        KoGePoint3d point;
        ASSERT_EQ(reference.evalPoint(point), Tarn::eOk);
        ASSERT_TRUE(point.isEqualTo(each.expected));
        Tarn::ErrorStatus status = Tarn::eOk;
        int failures = 0;
        sweepNothrowAllocations([&] { point = KoGePoint3d(-7, -7, -7); }, [&] { status = reference.evalPoint(point); },
                                [&](bool fired) {
                                    if (status == Tarn::eOk) {
                                        EXPECT_TRUE(point.isEqualTo(each.expected));
                                        return;
                                    }
                                    ++failures;
                                    EXPECT_TRUE(fired);
                                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                                });
        EXPECT_GT(failures, 0);
    }
}

// An annotative dimension in a layout hands out a grip per point of each scale, with a record each: into a list that
// cannot grow it answers eOutOfMemory with none handed out, where a grip was left out with eOk and its record leaked.
TEST_F(DimensionMemoryTest, AnnotativeGripsAreGivenWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbObjectId dimension =
        add(new KoDbRotatedDimension(0.0, KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0), KoGePoint3d(5, 2, 0)));
    KoDbObjectPointer<KoDbDimension> d(dimension, KoDb::kForWrite);
    ASSERT_EQ(d.status(), Tarn::eOk);
    std::unique_ptr<KoDbObjectContext> half(
        mDrawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES")->getContext(u"1:2"));
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(KoDbAnnotativeObjectPE::of(d.object())->setAnnotative(d.object(), true), Tarn::eOk);
    ASSERT_EQ(KoDbObjectContextPE::getObjectContextPE(d.object())->addContext(d.object(), *half), Tarn::eOk);
    ASSERT_EQ(mDrawing.setTilemode(false), Tarn::eOk);
    EXPECT_GT(sweepGripData(*d), 0);
    d->gripStatus(1);
}

} // namespace
