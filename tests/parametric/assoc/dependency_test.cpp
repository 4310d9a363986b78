/*
 * Checks the dependencies attached to a line: their order in the object's chain, their statuses,
 * how they and persistent ids are filed, and what each call answers when memory runs out. The
 * fixture's attach() makes a dependency and closes it, and chain() opens the line and reads the
 * ids back in walk order, so a test compares a whole ordered list at once. Objects are reopened in
 * short scopes, so that one access ends before the next call opens the same object. The memory
 * tests run a call again and again with allocations made to fail, and also require that some run
 * did fail.
 */
#include <kodb/database/entities/entity.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/parametric/assoc/assoc_dependency.h>
#include <kodb/parametric/assoc/assoc_geom_dependency.h>
#include <kodb/parametric/assoc/pers_subent_id.h>
#include <kodb/parametric/assoc/pers_subent_id_pe.h>

#include "database/filers/binary/memory_filer.h"
#include "parametric/assoc/assoc_fixture.h"
#include "parametric/assoc/assoc_support.h"
#include "parametric/assoc/dependencies/dependency_imp.h"
#include "parametric/assoc/evaluation_callbacks.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <new>
#include <vector>

namespace {

// Dependencies of one line, made outside any action.
class LineDependencies : public ::testing::Test
{
protected:
    // Priority and write flag are set before attaching, so that the chain can place the new
    // dependency by its priority. The checks are EXPECT rather than ASSERT because a googletest
    // ASSERT returns without a value, which a function returning an id cannot do.
    KoDbObjectId attach(std::int32_t priority, bool write = false)
    {
        auto* dependency = new KoDbAssocDependency;
        KoDbObjectId id;
        EXPECT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
        dependency->setPriority(priority);
        dependency->setIsWriteDependency(write);
        EXPECT_EQ(dependency->attachToObject(line), Tarn::eOk);
        (void)dependency->close();
        return id;
    }

    // The ids are copied into a std::vector so that content and order are compared in one
    // EXPECT_EQ. The flags choose the kinds listed: chain(false, true) gives the writing
    // dependencies only.
    std::vector<KoDbObjectId> chain(bool read = true, bool write = true) const
    {
        KoDbObjectPointer<KoDbObject> object(line, KoDb::kForRead);
        KoArray<KoDbObjectId> ids;
        EXPECT_EQ(KoDbAssocDependency::getDependenciesOnObject(object.object(), read, write, ids), Tarn::eOk);
        return {ids.begin(), ids.end()};
    }

    // Members are built in this order and destroyed in reverse: the host is there before the
    // drawing and outlives it, and the line's initializer needs a finished drawing. Reordering
    // them would break that.
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    KoDbObjectId line = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
};

TEST_F(LineDependencies, TheChainAscendsByPriorityAndEqualsKeepTheirOrder)
{
    const KoDbObjectId five = attach(5);
    const KoDbObjectId zero = attach(0);
    const KoDbObjectId laterFive = attach(5);
    // Attached in the order 5, 0, 5: the 0 goes ahead of the 5 already there, and the second 5
    // goes behind its equal.
    EXPECT_EQ(chain(), (std::vector<KoDbObjectId>{zero, five, laterFive}));
    {
        // The one in the middle is detached, so both neighbours have to be linked to each other.
        // The scope ends the write access before chain() walks the links again.
        KoDbObjectPointer<KoDbAssocDependency> middle(five, KoDb::kForWrite);
        ASSERT_EQ(middle->detachFromObject(), Tarn::eOk);
        EXPECT_FALSE(middle->isAttachedToObject());
    }
    EXPECT_EQ(chain(), (std::vector<KoDbObjectId>{zero, laterFive}));
    // The list alone could be right with a stale link skipped on the way, so the head's own
    // forward link is read too.
    KoDbObjectPointer<KoDbAssocDependency> head(zero, KoDb::kForRead);
    EXPECT_EQ(head->nextDependencyOnObject(), laterFive);
}

TEST_F(LineDependencies, ErasedOnesAreSkippedAndReadsAndWritesAreTold)
{
    const KoDbObjectId reader = attach(0);
    const KoDbObjectId writer = attach(1, true);
    const KoDbObjectId last = attach(2);
    {
        KoDbObjectPointer<KoDbAssocDependency> dependency(reader, KoDb::kForWrite);
        // Only the status is set here; neither erase() nor detachFromObject() is called, yet the
        // listing has to pass over this dependency and still reach the two after it.
        ASSERT_EQ(dependency->setStatus(kAssocStatusErased, false), Tarn::eOk);
    }
    EXPECT_EQ(chain(), (std::vector<KoDbObjectId>{writer, last}));
    // The last one is a reader like the first, so asking for writers alone leaves one id out of
    // three.
    EXPECT_EQ(chain(false, true), (std::vector<KoDbObjectId>{writer}));
}

// A chain read from a damaged file may close on itself, or link to something that is no dependency: the walk stops
// instead of going round for ever, and answers the failure with no dependency listed (before, a link that did not
// open left the dependencies before it in the list).
TEST_F(LineDependencies, ADamagedChainIsRefusedWithNothingListed)
{
    const KoDbObjectId first = attach(0);
    const KoDbObjectId second = attach(1);
    // The link is planted in the second, last dependency. Pointing it at the first makes the walk
    // go first, second, first again; pointing it at the line leads to an object of another class.
    // The two cases must answer different errors.
    const struct
    {
        KoDbObjectId next;
        Tarn::ErrorStatus expected;
    } cases[] = {{first, Tarn::eInvalidInput}, {line, Tarn::eNotThatKindOfClass}};
    for (const auto& damaged : cases) {
        {
            KoDbObjectPointer<KoDbAssocDependency> tail(second, KoDb::kForWrite);
            // The link is written straight into the implementation object, past attachToObject, to
            // stand for what a damaged file would load. Each case overwrites the same field, so
            // the second does not build on the first.
            kodb::assoc::impOf(tail.object())->next = damaged.next;
        }
        KoDbObjectPointer<KoDbObject> object(line, KoDb::kForRead);
        KoArray<KoDbObjectId> ids;
        // The list starts with an id in it, so finding it empty afterwards shows that the failed
        // call cleared it and did not merely add nothing.
        ids.append(line);
        EXPECT_EQ(KoDbAssocDependency::getDependenciesOnObject(object.object(), true, true, ids), damaged.expected);
        EXPECT_TRUE(ids.isEmpty()) << ids.length() << " listed";
    }
}

TEST_F(LineDependencies, AStatusAskingForEvaluationIsOnlyRaised)
{
    struct Step
    {
        KoDbAssocStatus from;
        KoDbAssocStatus to;
        KoDbAssocStatus expected;
    };
    // The steps give the order NeedsCheck, ChangedUpstream, Changed, from weak to strong: a weaker
    // request leaves a stronger one in place. UpToDate does replace Changed, and Failed gives way
    // even to NeedsCheck, since neither of those two asks for evaluation.
    const Step steps[] = {
        {kAssocStatusNeedsCheck, kAssocStatusChanged, kAssocStatusChanged},
        {kAssocStatusChanged, kAssocStatusChangedUpstream, kAssocStatusChanged},
        {kAssocStatusChanged, kAssocStatusUpToDate, kAssocStatusUpToDate},
        {kAssocStatusChangedUpstream, kAssocStatusNeedsCheck, kAssocStatusChangedUpstream},
        {kAssocStatusFailed, kAssocStatusNeedsCheck, kAssocStatusNeedsCheck},
    };
    const KoDbObjectId id = attach(0);
    for (const Step& step : steps) {
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
        // Each step starts from UpToDate, because a status asking for evaluation would not give
        // way to a weaker one. Without this, the NeedsCheck of the first step could be lost to a
        // stronger status already there.
        ASSERT_EQ(dependency->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
        ASSERT_EQ(dependency->setStatus(step.from, false), Tarn::eOk);
        ASSERT_EQ(dependency->setStatus(step.to, false), Tarn::eOk);
        EXPECT_EQ(dependency->status(), step.expected) << step.from << " then " << step.to;
    }
}

TEST_F(LineDependencies, AModificationMarksTheDependencyUnlessAnEvaluationRuns)
{
    const KoDbObjectId id = attach(0);
    // The dependency is opened afresh at each call, so the answer is the status at that moment and
    // no read access stays open while the line is changed.
    auto statusOf = [&] {
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        return dependency->status();
    };
    {
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
        // Starting from UpToDate means that a Changed seen later can only come from moving the
        // line.
        ASSERT_EQ(dependency->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
    }
    {
        // Declared before the line's pointer and so destroyed after it: the line is closed while
        // the evaluation still counts as running, and a notice sent at closing falls inside the
        // scope as well.
        kodb::assoc::EvaluationScope running(&drawing, nullptr);
        KoDbObjectPointer<KoDbLine> moved(line, KoDb::kForWrite);
        ASSERT_EQ(moved->setEndPoint({2, 0, 0}), Tarn::eOk);
    }
    EXPECT_EQ(statusOf(), kAssocStatusUpToDate);
    {
        KoDbObjectPointer<KoDbLine> moved(line, KoDb::kForWrite);
        // The same kind of change as above, now with no evaluation running. The end point differs
        // from the last one, so it is a real modification.
        ASSERT_EQ(moved->setEndPoint({3, 0, 0}), Tarn::eOk);
    }
    EXPECT_EQ(statusOf(), kAssocStatusChanged);
}

TEST_F(LineDependencies, AnotherVersionReadsAsAProxy)
{
    const KoDbObjectId id = attach(0);
    KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
    KoDbMemoryZsfFiler filer(&drawing);
    // The qualified call skips the dependency's own override and files the base part only. The
    // next value, where the dependency's own data begins, is then the test's to choose.
    ASSERT_EQ(dependency->KoDbObject::zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.writeUInt16(1), Tarn::eOk);
    // Writing leaves the filer at its end; reading has to start from the first byte.
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    EXPECT_EQ(dependency->zsfInFields(&filer), Tarn::eMakeMeProxy);
}

// A stored persistent id names its class: only the persistent id classes are made from a file.
TEST(PersSubentIdFiling, OnlyPersistentIdClassesAreMadeFromAFile)
{
    kodb::test::AssocHost host;
    KoDbDatabase drawing;
    // One class outside the persistent ids, the base class of the persistent ids itself, and a
    // name that belongs to no class. Each is refused with the same status and the pointer stays
    // null, so the caller has nothing to delete.
    for (const char16_t* name : {u"KoDbLine", u"KoDbAssocPersSubentId", u"NoSuchClass"}) {
        KoDbMemoryZsfFiler filer(&drawing);
        ASSERT_EQ(filer.writeString(name), Tarn::eOk);
        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbAssocPersSubentId* made = nullptr;
        EXPECT_EQ(KoDbAssocPersSubentId::createObjectAndZsfInFields(&filer, made), Tarn::eMakeMeProxy);
        EXPECT_EQ(made, nullptr);
    }
    KoDbMemoryZsfFiler filer(&drawing);
    const KoDbAssocSimplePersSubentId written(KoDbSubentId(KoDb::kSubentVertex, -3));
    // A persistent id writes its class name ahead of its data, which is what lets
    // createObjectAndZsfInFields choose the class to make.
    ASSERT_EQ(written.zsfOutFields(&filer), Tarn::eOk);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbAssocPersSubentId* made = nullptr;
    ASSERT_EQ(KoDbAssocPersSubentId::createObjectAndZsfInFields(&filer, made), Tarn::eOk);
    ASSERT_NE(made, nullptr);
    KoDbLine line;
    EXPECT_TRUE(made->isEqualTo(&line, &written));
    // The comparison looks at the kind of id as well: a single edge id does not equal the vertex
    // id just read.
    EXPECT_FALSE(KoDbAssocSingleEdgePersSubentId().isEqualTo(&line, made));
    // The object made from the file belongs to the caller.
    delete made;
}

// Asked of an entity that cannot be opened, the count and the type are 0, not the open's status.
TEST_F(LineDependencies, AGeometryDependencyOnAnErasedEntityCountsNothing)
{
    auto* dependency = new KoDbAssocGeomDependency;
    KoDbObjectId id;
    ASSERT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
    ASSERT_EQ(dependency->attachToObject(line), Tarn::eOk);
    // The sub-entity is set while the line is still there, so the counts of 1 below give a base to
    // compare the erased case with.
    ASSERT_EQ(dependency->setSubentity(KoDbSubentId(KoDb::kSubentVertex, -1)), Tarn::eOk);
    EXPECT_EQ(dependency->transientSubentCount(), 1);
    EXPECT_EQ(dependency->subentType(), static_cast<std::uint32_t>(KoDb::kSubentVertex));
    (void)dependency->close();
    {
        KoDbObjectPointer<KoDbLine> erased(line, KoDb::kForWrite);
        ASSERT_EQ(erased->erase(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAssocGeomDependency> reopened(id, KoDb::kForRead);
    // Nothing here touched the dependency after it was closed: its status followed from erasing
    // the line it is attached to.
    EXPECT_EQ(reopened->status(), kAssocStatusErased);
    EXPECT_EQ(reopened->transientSubentCount(), 0);
    EXPECT_EQ(reopened->subentType(), 0u);
}

// An attach cut short by memory, whether the object's reactor list cannot grow or an allocation throws, leaves the
// dependency unattached and the chain as it was; the same dependency attaches once memory is there.
// The dependencies on an object given to a list that cannot grow: eOutOfMemory with the list empty, or eOk with every
// dependency; before, dependencies were left out with eOk.
TEST_F(LineDependencies, TheChainIsListedWholeOrAFailure)
{
    // The sweep's result has to be above 0 further down, which a build that does not count
    // allocations cannot promise, so the test is skipped there and not failed.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Twelve dependencies, the even priorities writing and the odd ones reading, so a list that
    // holds only some of them is easy to tell from the whole.
    for (std::int32_t priority = 0; priority < 12; ++priority)
        (void)attach(priority, priority % 2 == 0);
    KoDbObjectPointer<KoDbObject> object(line, KoDb::kForRead);
    // The sweep returns how many fills failed. Zero would mean that memory never ran out and the
    // failing path was not reached, so it counts as a test failure.
    EXPECT_GT(kodb::test::sweepListFill(KoArray<KoDbObjectId>(),
                                        [&](KoArray<KoDbObjectId>& ids) {
                                            return KoDbAssocDependency::getDependenciesOnObject(object.object(), true,
                                                                                                true, ids);
                                        }),
              0);
}

// A persistent id whose list cannot take its one transient id answers eOutOfMemory with none, where it answered eOk
// with none, which reads as an id that names nothing.
TEST(PersistentIds, TheirTransientIdIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbAssocSimplePersSubentId vertex(KoDbSubentId(KoDb::kSubentVertex, -3));
    const KoDbAssocSingleEdgePersSubentId edge;
    // The casts are needed: a braced list in a range-for must have one element type, and pointers
    // to two different classes do not give one.
    for (const KoDbAssocPersSubentId* id :
         {static_cast<const KoDbAssocPersSubentId*>(&vertex), static_cast<const KoDbAssocPersSubentId*>(&edge)}) {
        KoArray<KoDbSubentId> whole;
        // A null entity is enough for both kinds of id, and with memory at hand each answers with
        // one transient id. This shows that an empty answer in the sweep is not the normal result.
        ASSERT_EQ(id->getTransientSubentIds(nullptr, whole), Tarn::eOk);
        ASSERT_EQ(whole.length(), 1);
        EXPECT_GT(kodb::test::sweepListQuery(
                      KoArray<KoDbSubentId>(),
                      [&](KoArray<KoDbSubentId>& ids) { return id->getTransientSubentIds(nullptr, ids); }),
                  0);
    }
}

// The sub-entities of each kind of curve and of a point, listed into a list that cannot grow: eOk with them all in
// place of what it held, or eOutOfMemory with the list as it came; before, an id that found no room was left out
// with eOk, so that a path the entity has read as one it lacks.
TEST(PersistentIds, AnEntitysSubentitiesAreListedWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::AssocHost host;
    KoGePoint3dArray fits;
    // The y value alternates, giving (0,0), (1,1), (2,0), (3,1), (4,0), so the spline is not a
    // straight line.
    for (int i = 0; i < 5; ++i)
        fits.append(KoGePoint3d(i, i % 2, 0));
    KoDbPolyline polyline;
    // The bulge of 0.5 at vertex 1 makes the segment from vertex 1 to vertex 2 an arc, while the
    // others stay straight, so both kinds of segment are listed.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(polyline.addVertexAt(i, KoGePoint2d(i, i % 2), i == 1 ? 0.5 : 0.0), Tarn::eOk);
    const std::unique_ptr<const KoDbEntity> entities[] = {
        std::make_unique<KoDbLine>(KoGePoint3d(0, 0, 0), KoGePoint3d(4, 2, 0)),
        std::make_unique<KoDbArc>(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0, 0.0, 2.0),
        std::make_unique<KoDbCircle>(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0),
        std::make_unique<KoDbEllipse>(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, KoGeVector3d(4, 0, 0), 0.5, 0.0, 2.0),
        std::make_unique<KoDbRay>(),
        std::make_unique<KoDbSpline>(fits),
        std::make_unique<KoDbPoint>(KoGePoint3d(1, 2, 0)),
    };
    KoArray<KoDbSubentId> held;
    // A face id is none of the types asked for below, so it is plain whether the list was replaced
    // as a whole or left as it came.
    held.append(KoDbSubentId(KoDb::kSubentFace, 7));
    int failures = 0;
    const auto sweep = [&](const KoDbEntity& entity) {
        // The sub-entity protocol is looked up on the entity's class at run time, so an entity
        // whose class has none registered gives null here.
        auto* protocol = static_cast<KoDbAssocPersSubentIdPE*>(entity.queryX(KoDbAssocPersSubentIdPE::desc()));
        // Inside a lambda this ASSERT leaves the lambda only: the test goes on to the next entity
        // and the failure still counts.
        ASSERT_NE(protocol, nullptr);
        for (const KoDb::SubentType type : {KoDb::kSubentEdge, KoDb::kSubentVertex}) {
            SCOPED_TRACE(type);
            failures += kodb::test::sweepListQuery(
                held, [&](KoArray<KoDbSubentId>& ids) { return protocol->getAllSubentities(&entity, type, ids); });
        }
    };
    // Counted by index so that a failure's trace names the entity's place in the array.
    for (std::size_t at = 0; at < std::size(entities); ++at) {
        SCOPED_TRACE(at);
        sweep(*entities[at]);
    }
    sweep(polyline);
    // The total is a sum over 16 sweeps, eight entities by two types, and not a check of each one.
    // Entities or types taken out of the test may pull it below this floor.
    EXPECT_GE(failures, 13);
}

// The geometry of a line's edge and of its end, asked with each allocation in turn failing: eOk with the one item,
// or eOutOfMemory with none and no curve left behind; before, a list that could not take the item answered eOk with
// none and the curve was lost.
TEST_F(LineDependencies, TheGeometryOfTheSubentitiesIsGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // One sub-entity for each of the two geometry calls; the type decides below which call is
    // made.
    const KoDbSubentId subents[] = {KoDbSubentId(KoDb::kSubentEdge, 1), KoDbSubentId(KoDb::kSubentVertex, -1)};
    for (const KoDbSubentId& subent : subents) {
        auto* made = new KoDbAssocGeomDependency;
        KoDbObjectId id;
        ASSERT_EQ(drawing.addKoDbObject(id, made), Tarn::eOk);
        ASSERT_EQ(made->attachToObject(line), Tarn::eOk);
        ASSERT_EQ(made->setSubentity(subent), Tarn::eOk);
        (void)made->close();
        KoDbObjectPointer<KoDbAssocGeomDependency> dependency(id, KoDb::kForRead);
        const bool edge = subent.type() == KoDb::kSubentEdge;
        // These live outside the lambdas because one lambda fills them and the other checks them
        // after each run.
        Tarn::ErrorStatus status = Tarn::eOk;
        int length = 0;
        std::int64_t liveBefore = 0;
        int failures = 0;
        kodb::test::sweepNothrowAllocations([] {},
                                            [&] {
                                                // Taken before the list exists, and the list is gone
                                                // again when the lambda returns. A difference in the
                                                // check that follows is therefore a block left
                                                // behind, such as a curve that never reached the
                                                // list.
                                                liveBefore = kodb::test::threadLiveBlocks();
                                                if (edge) {
                                                    KoArray<KoGeCurve3d*> curves;
                                                    status = dependency->getEdgeSubentityGeometry(curves);
                                                    length = curves.length();
                                                    // The list holds plain pointers and does not delete
                                                    // the curves, so they are deleted here. Otherwise
                                                    // each success would count as blocks left behind.
                                                    for (KoGeCurve3d* curve : curves)
                                                        delete curve;
                                                } else {
                                                    KoArray<KoGePoint3d> points;
                                                    status = dependency->getVertexSubentityGeometry(points);
                                                    length = points.length();
                                                }
                                            },
                                            [&](bool fired) {
                                                EXPECT_EQ(kodb::test::threadLiveBlocks(), liveBefore) << "left behind";
                                                // A success is taken with or without a failed
                                                // allocation, as long as the one item is there. A
                                                // refusal is accepted only when an allocation did
                                                // fail.
                                                if (status == Tarn::eOk) {
                                                    EXPECT_EQ(length, 1);
                                                    return;
                                                }
                                                ++failures;
                                                EXPECT_TRUE(fired);
                                                EXPECT_EQ(status, Tarn::eOutOfMemory);
                                                EXPECT_EQ(length, 0);
                                            });
        EXPECT_GT(failures, 0) << edge;
    }
}

// An action's dependencies, the objects they depend on and the actions that depend on an object, each listed into a
// list that cannot grow: eOutOfMemory with the list empty, or eOk with every one; before, entries were left out with
// eOk.
TEST_F(LineDependencies, AnActionsListsAreWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    auto* action = new KoDbAssocAction;
    KoDbObjectId actionId;
    ASSERT_EQ(drawing.addKoDbObject(actionId, action), Tarn::eOk);
    (void)action->close();
    // Each pass closes the action again, so that the sweeps can open it for reading once all
    // twelve dependencies are in.
    for (std::int32_t priority = 0; priority < 12; ++priority) {
        const KoDbObjectId id = attach(priority, priority % 2 == 0);
        KoDbObjectPointer<KoDbAssocAction> opened(actionId, KoDb::kForWrite);
        ASSERT_EQ(opened->addDependency(id, true), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbAssocAction> opened(actionId, KoDb::kForRead);
    // Both objects are opened ahead of the sweeps, so opening them is not among the allocations
    // made to fail.
    KoDbObjectPointer<KoDbObject> watched(line, KoDb::kForRead);
    const KoArray<KoDbObjectId> none;
    // With the second flag true all twelve dependencies are asked for; with false only the six
    // with odd priorities, which read.
    for (const bool both : {true, false}) {
        SCOPED_TRACE(both ? "read and write" : "read");
        EXPECT_GT(kodb::test::sweepListFill(
                      none, [&](KoArray<KoDbObjectId>& ids) { return opened->getDependencies(true, both, ids); }),
                  0);
    }
    EXPECT_GT(kodb::test::sweepListFill(
                  none, [&](KoArray<KoDbObjectId>& ids) { return opened->getDependentObjects(true, true, ids); }),
              0);
    // The same relation asked from the other end, starting at the line and not at the action.
    EXPECT_GT(kodb::test::sweepListFill(none,
                                        [&](KoArray<KoDbObjectId>& ids) {
                                            return KoDbAssocAction::getActionsDependentOnObject(watched.object(), true,
                                                                                                true, ids);
                                        }),
              0);
}

TEST_F(LineDependencies, AnAttachThatRunsOutOfMemoryLeavesTheChainAsItWas)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Gives the previous and the next id as a pair, so both ends of a link are compared together.
    // A null id marks an end of the chain.
    const auto links = [](KoDbObjectId id) {
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        return std::vector<KoDbObjectId>{dependency->prevDependencyOnObject(), dependency->nextDependencyOnObject()};
    };
    // Memory can run out in two ways: an array that cannot grow reports it by status, while a
    // plain allocation throws. Each way gets a run of its own.
    for (const bool throwing : {false, true}) {
        // A line of its own, whose reactor list the two dependencies fill.
        line = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
        // Priorities 0 and 2 are in place and the new one has 1, so it belongs between them, and
        // an attach that stops halfway could leave either neighbour changed.
        const KoDbObjectId zero = attach(0);
        const KoDbObjectId two = attach(2);
        auto* dependency = new KoDbAssocDependency;
        KoDbObjectId id;
        ASSERT_EQ(drawing.addKoDbObject(id, dependency), Tarn::eOk);
        dependency->setPriority(1);
        int refused = 0;
        // The first allocation fails, then the second, and so on, until an attach gets through.
        // Every allocation the attach makes is thus failed once, without knowing their number
        // beforehand.
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (throwing ? "throwing" : "array growth") << ", allocation " << nth);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                // The fault covers the attach alone. The checks after this scope allocate vectors
                // of their own and must not be hit by it.
                kodb::test::ScopedEitherAllocationFault fault(!throwing, nth);
                try {
                    status = dependency->attachToObject(line);
                } catch (const std::bad_alloc&) {
                    // A throw and a status are brought to the same value, so one set of checks
                    // serves both ways of failing.
                    status = Tarn::eOutOfMemory;
                }
                // Read while the fault object still exists; it ends with this scope.
                fired = fault.failed();
            }
            if (status == Tarn::eOk)
                break;
            ++refused;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_FALSE(dependency->isAttachedToObject());
            EXPECT_TRUE(dependency->prevDependencyOnObject().isNull());
            EXPECT_TRUE(dependency->nextDependencyOnObject().isNull());
            EXPECT_EQ(chain(), (std::vector<KoDbObjectId>{zero, two}));
            // Zero is still the head and still followed by two, so no link to the refused
            // dependency stays behind.
            EXPECT_EQ(links(zero), (std::vector<KoDbObjectId>{KoDbObjectId(), two}));
            EXPECT_EQ(links(two), (std::vector<KoDbObjectId>{zero, KoDbObjectId()}));
            // The loop has no upper bound. A refusal without a failed allocation would come back
            // for each number, so this ASSERT ends the test instead of letting it run for ever.
            ASSERT_TRUE(fired);
        }
        EXPECT_GE(refused, 1);
        // The very object refused above now stands between the two, so the failed attempts left
        // nothing in it that blocks a later attach.
        EXPECT_EQ(chain(), (std::vector<KoDbObjectId>{zero, id, two}));
        ASSERT_EQ(dependency->detachFromObject(), Tarn::eOk);
        (void)dependency->close();
    }
}

} // namespace

namespace {

// The collector raises statuses and lists each action once.
TEST_F(LineDependencies, TheCollectorRaisesAStatusAndListsItsActionOnce)
{
    auto* action = new KoDbAssocAction;
    KoDbObjectId actionId;
    ASSERT_EQ(drawing.addKoDbObject(actionId, action), Tarn::eOk);
    // The action starts up to date, so the Changed seen at the end can only have come through its
    // dependency.
    ASSERT_EQ(action->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
    (void)action->close();
    const KoDbObjectId id = attach(0);
    {
        KoDbObjectPointer<KoDbAssocAction> opened(actionId, KoDb::kForWrite);
        ASSERT_EQ(opened->addDependency(id, true), Tarn::eOk);
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForWrite);
        // Set after the dependency is added to the action, so that whatever the adding does to its
        // status is overwritten.
        ASSERT_EQ(dependency->setStatus(kAssocStatusUpToDate, false), Tarn::eOk);
    }
    AllActionsToEvaluate collector;
    // The status goes from UpToDate to ChangedUpstream here, then up to Changed with the next
    // call; the NeedsCheck after that is weaker and changes nothing.
    collector.needsToEvaluate(id, kAssocStatusChangedUpstream, true);
    {
        KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
        EXPECT_EQ(dependency->status(), kAssocStatusChangedUpstream);
    }
    collector.needsToEvaluate(id, kAssocStatusChanged, true);
    collector.needsToEvaluate(id, kAssocStatusNeedsCheck, true);
    KoDbObjectPointer<KoDbAssocDependency> dependency(id, KoDb::kForRead);
    EXPECT_EQ(dependency->status(), kAssocStatusChanged);
    // Three calls for the same dependency, one entry. The collector was given the dependency's id
    // but lists the action that owns it.
    ASSERT_EQ(collector.actions().length(), 1);
    EXPECT_EQ(collector.actions()[0], actionId);
    KoDbObjectPointer<KoDbAssocAction> opened(actionId, KoDb::kForRead);
    // The action was raised along with its dependency and ends at the strongest status asked for.
    EXPECT_EQ(opened->status(), kAssocStatusChanged);
}

} // namespace
