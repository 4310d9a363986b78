// A hatch and its boundary objects when memory runs out: the boundary objects are closed on every way out, and an
// edit that fails leaves the hatch and its boundary as they were.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/curves/circ_arc2d.h>
#include <kodb/geometry/curves/line2d.h>
#include <kodb/geometry/curves/nurb_curve2d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_collections.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/runtime/classes/rx_class.h>

#include "database/core/database_imp.h"
#include "entities/hatches/fill/hatch_fill.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/hatch_round_trip_list.h"
#include "entities/hatches/loops/hatch_boundary.h"
#include "entities/hatches/loops/hatch_loop_filing.h"
#include "entities/hatches/reactors/hatch_xref_reactor.h"
#include "objects/scales/scale_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/grip_sweep.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

class Listener : public KoDbObjectReactor
{};

// A boundary circle that holds the hatch's own reactor and one more, so that the watcher makes its list grow, is
// watched by a watcher whose allocations fail in turn: whatever the hatch answers or lets out, the circle is closed
// and opens for write; before, a list that could not take the watcher left it open for read.
TEST(HatchWatcherFailedAllocation, AWatcherThatRunsOutOfMemoryLeavesItsBoundaryClosed)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    Listener other;
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        const KoDbObjectId space = drawing.currentSpaceId();
        const KoDbObjectId circle =
            kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
        auto* made = new KoDbHatch;
        KoArray<KoDbObjectId> ids;
        ids.append(circle);
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
        const KoDbObjectId id = kodb::test::appendToBlock(space, made);
        {
            KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForRead);
            ASSERT_EQ(boundary.status(), Tarn::eOk);
            boundary->addReactor(&other);
        }
        bool fired = false;
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            try {
                (void)hatch->addOopsWatcher();
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        {
            KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForWrite);
            EXPECT_EQ(boundary.status(), Tarn::eOk);
            if (boundary.status() == Tarn::eOk)
                boundary->removeReactor(&other);
        }
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 1);
}

// A loop of boundary objects appended to an associative hatch in a drawing, whose allocations fail in turn of both
// kinds, over a boundary circle whose reactor list is full: the append either takes place whole, or answers its
// failure or lets it out with the hatch's loops, its boundary ids and the circle's reactors as they were, and the
// circle closed.
TEST(HatchFailedAllocation, ALoopOfBoundaryObjectsThatRunsOutOfMemoryLeavesTheHatchAsItWas)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    Listener first;
    Listener second;
    for (const bool nothrow : {true, false}) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow ? "answering null" : "throwing") << ", nth " << nth);
            KoDbDatabase drawing;
            const KoDbObjectId space = drawing.currentSpaceId();
            const KoDbObjectId outer =
                kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 4.0));
            const KoDbObjectId inner =
                kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0));
            auto* made = new KoDbHatch;
            KoArray<KoDbObjectId> ids;
            ids.append(outer);
            ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
            ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
            const KoDbObjectId id = kodb::test::appendToBlock(space, made);
            {
                // Two entries fill the room that a new list has.
                KoDbObjectPointer<KoDbObject> boundary(inner, KoDb::kForRead);
                ASSERT_EQ(boundary.status(), Tarn::eOk);
                boundary->addReactor(&first);
                boundary->addReactor(&second);
            }
            KoArray<KoDbObjectId> loopIds;
            loopIds.append(inner);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            bool fired = false;
            {
                KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
                ASSERT_EQ(hatch.status(), Tarn::eOk);
                std::unique_ptr<kodb::test::ScopedAllocationFault> fault;
                std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nothrowFault;
                if (nothrow)
                    nothrowFault = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                else
                    fault = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                try {
                    status = hatch->appendLoop(KoDbHatch::kDefault, loopIds);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
                fired = nothrow ? nothrowFault->failed() : fault->failed();
            }
            const bool appended = !thrown && status == Tarn::eOk;
            if (!fired) {
                EXPECT_TRUE(appended) << status;
            } else if (!appended) {
                ++faults;
                if (!thrown) {
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                }
            }
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            EXPECT_EQ(hatch->numLoops(), appended ? 2 : 1);
            KoArray<KoDbObjectId> kept;
            ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
            EXPECT_EQ(kept.length(), appended ? 2 : 1);
            EXPECT_TRUE(kept.contains(outer));
            EXPECT_EQ(kept.contains(inner), appended);
            {
                KoDbObjectPointer<KoDbObject> boundary(inner, KoDb::kForWrite);
                EXPECT_EQ(boundary.status(), Tarn::eOk) << "the boundary was left open";
                if (boundary.status() == Tarn::eOk) {
                    EXPECT_EQ(boundary->hasPersistentReactor(id), appended);
                    boundary->removeReactor(&first);
                    boundary->removeReactor(&second);
                }
            }
            if (!fired)
                break;
        }
        EXPECT_GE(faults, 1);
    }
}

// A loop given with its geometry, polyline or edges, and with boundary objects or without, to a hatch in a drawing
// whose allocations fail in turn of both kinds, one boundary circle's reactor list full: the loop either goes in
// whole, with every vertex, bulge and id and every object holding the hatch, or the failure is answered or let out
// with the hatch and its boundary as they were. Before, a copy of the vertices, bulges or ids that found no memory
// came out empty and the loop went in so, with eOk, and a boundary that refused the hatch left the loop behind.
TEST(HatchFailedAllocation, ALoopGivenWithItsGeometryIsWholeOrNotThere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Form
    {
        const char* name;
        bool withIds;
        bool polyline;
    };
    const Form forms[] = {
        {"polyline", false, true},
        {"polyline with boundary objects", true, true},
        {"edges with boundary objects", true, false},
    };
    Listener first;
    Listener second;
    for (const Form& form : forms) {
        for (const bool nothrow : {true, false}) {
            int faults = 0;
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message()
                             << form.name << (nothrow ? ", answering null" : ", throwing") << ", nth " << nth);
                KoDbDatabase drawing;
                const KoDbObjectId space = drawing.currentSpaceId();
                const KoDbObjectId outer =
                    kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 4.0));
                std::vector<KoDbObjectId> boundary;
                for (const double radius : {1.0, 1.5})
                    boundary.push_back(kodb::test::appendToBlock(
                        space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, radius)));
                auto* made = new KoDbHatch;
                KoArray<KoDbObjectId> ids;
                ids.append(outer);
                ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
                ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
                const KoDbObjectId id = kodb::test::appendToBlock(space, made);
                {
                    // Two entries fill the room that a new list has.
                    KoDbObjectPointer<KoDbObject> full(boundary.back(), KoDb::kForRead);
                    ASSERT_EQ(full.status(), Tarn::eOk);
                    full->addReactor(&first);
                    full->addReactor(&second);
                }
                KoArray<KoDbObjectId> loopIds;
                for (const KoDbObjectId object : boundary)
                    loopIds.append(object);
                const KoGePoint2d corners[] = {{-1, -1}, {1, -1}, {1, 1}};
                KoGePoint2dArray vertices;
                KoGeDoubleArray bulges;
                for (const KoGePoint2d& corner : corners) {
                    vertices.append(corner);
                    bulges.append(0.25);
                }
                Tarn::ErrorStatus status = Tarn::eOk;
                bool thrown = false;
                bool fired = false;
                {
                    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
                    ASSERT_EQ(hatch.status(), Tarn::eOk);
                    // The hatch takes the curves whatever it answers.
                    KoArray<KoGeCurve2d*> edges;
                    KoArray<std::int32_t> kinds;
                    for (int i = 0; i < 3 && !form.polyline; ++i) {
                        edges.append(new KoGeLineSeg2d(corners[i], corners[(i + 1) % 3]));
                        kinds.append(1);
                    }
                    std::unique_ptr<kodb::test::ScopedAllocationFault> fault;
                    std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nothrowFault;
                    if (nothrow)
                        nothrowFault = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                    else
                        fault = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                    try {
                        if (!form.withIds)
                            status = hatch->appendLoop(KoDbHatch::kDefault, vertices, bulges);
                        else if (form.polyline)
                            status =
                                kodbInsertLoopAt(hatch.object(), 1, KoDbHatch::kDefault, vertices, bulges, loopIds);
                        else
                            status = kodbInsertLoopAt(hatch.object(), 1, KoDbHatch::kDefault, edges, kinds, loopIds);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                    fired = nothrow ? nothrowFault->failed() : fault->failed();
                }
                const bool added = !thrown && status == Tarn::eOk;
                if (!fired) {
                    EXPECT_TRUE(added) << status;
                } else if (!added) {
                    ++faults;
                    if (!thrown) {
                        EXPECT_EQ(status, Tarn::eOutOfMemory);
                    }
                }
                KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
                ASSERT_EQ(hatch.status(), Tarn::eOk);
                ASSERT_EQ(hatch->numLoops(), added ? 2 : 1);
                if (added) {
                    std::int32_t type = 0;
                    if (form.polyline) {
                        KoGePoint2dArray gotVertices;
                        KoGeDoubleArray gotBulges;
                        ASSERT_EQ(hatch->getLoopAt(1, type, gotVertices, gotBulges), Tarn::eOk);
                        EXPECT_EQ(gotVertices.length(), 3);
                        EXPECT_EQ(gotBulges.length(), 3);
                    } else {
                        KoArray<const KoGeCurve2d*> gotEdges;
                        KoArray<std::int32_t> gotKinds;
                        ASSERT_EQ(hatch->getLoopAt(1, type, gotEdges, gotKinds), Tarn::eOk);
                        EXPECT_EQ(gotEdges.length(), 3);
                    }
                }
                KoArray<KoDbObjectId> kept;
                ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
                const bool joined = added && form.withIds;
                EXPECT_EQ(kept.length(), joined ? 3 : 1);
                for (const KoDbObjectId object : boundary) {
                    EXPECT_EQ(kept.contains(object), joined);
                    KoDbObjectPointer<KoDbObject> opened(object, KoDb::kForWrite);
                    ASSERT_EQ(opened.status(), Tarn::eOk) << "a boundary object was left open";
                    EXPECT_EQ(opened->hasPersistentReactor(id), joined);
                    opened->removeReactor(&first);
                    opened->removeReactor(&second);
                }
                if (!fired)
                    break;
            }
            EXPECT_GE(faults, 1);
        }
    }
}

// A boundary circle whose full reactor list refuses the hatch while an audit gives the hatch back its reactor, or
// while the hatch takes its boundary back from its watcher after the circle's unerase, each allocation failing in
// turn of both kinds: the circle is closed whatever comes of it, and holds the hatch's reactor when the step
// answered eOk without throwing.
TEST(HatchFailedAllocation, ABoundaryThatRefusesTheHatchIsClosedAgain)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Step
    {
        const char* name;
        // Brings the hatch to where the step gives the circle the hatch's reactor again.
        std::function<void(KoDbObjectId hatch, KoDbObjectId circle)> prepare;
        std::function<Tarn::ErrorStatus(KoDbHatch& hatch)> run;
    };
    const std::vector<Step> steps{
        {"audit",
         [](KoDbObjectId hatch, KoDbObjectId circle) {
             KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForWrite);
             ASSERT_EQ(boundary.status(), Tarn::eOk);
             ASSERT_EQ(boundary->removePersistentReactor(hatch), Tarn::eOk);
         },
         [](KoDbHatch& hatch) {
             KoDbAuditInfo fixing;
             fixing.setFixErrors(true);
             return hatch.audit(&fixing);
         }},
        {"watcher",
         [](KoDbObjectId hatch, KoDbObjectId circle) {
             {
                 KoDbObjectPointer<KoDbHatch> watched(hatch, KoDb::kForWrite);
                 ASSERT_EQ(watched->addOopsWatcher(), Tarn::eOk);
             }
             {
                 KoDbObjectPointer<KoDbObject> erased(circle, KoDb::kForWrite);
                 ASSERT_EQ(erased->erase(), Tarn::eOk);
             }
             KoDbObjectPointer<KoDbObject> back(circle, KoDb::kForWrite, true);
             ASSERT_EQ(back->erase(false), Tarn::eOk);
             // The hatch let the erased circle go; a circle that kept its reactor would not ask for room.
             if (back->hasPersistentReactor(hatch)) {
                 ASSERT_EQ(back->removePersistentReactor(hatch), Tarn::eOk);
             }
         },
         [](KoDbHatch& hatch) { return hatch.restoreAssocFromOopsWatcher(); }},
    };
    Listener first;
    Listener second;
    for (const Step& step : steps) {
        for (const bool nothrow : {true, false}) {
            int faults = 0;
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message()
                             << step.name << (nothrow ? ", answering null" : ", throwing") << ", nth " << nth);
                KoDbDatabase drawing;
                const KoDbObjectId space = drawing.currentSpaceId();
                const KoDbObjectId circle =
                    kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
                auto* made = new KoDbHatch;
                KoArray<KoDbObjectId> ids;
                ids.append(circle);
                ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
                ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
                const KoDbObjectId id = kodb::test::appendToBlock(space, made);
                step.prepare(id, circle);
                {
                    KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForRead);
                    ASSERT_EQ(boundary.status(), Tarn::eOk);
                    ASSERT_FALSE(boundary->hasPersistentReactor(id));
                    boundary->addReactor(&first);
                    boundary->addReactor(&second);
                }
                Tarn::ErrorStatus status = Tarn::eOk;
                bool thrown = false;
                bool fired = false;
                {
                    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
                    ASSERT_EQ(hatch.status(), Tarn::eOk);
                    std::unique_ptr<kodb::test::ScopedAllocationFault> fault;
                    std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nothrowFault;
                    if (nothrow)
                        nothrowFault = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                    else
                        fault = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                    try {
                        status = step.run(*hatch);
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                    fired = nothrow ? nothrowFault->failed() : fault->failed();
                }
                const bool done = !thrown && (status == Tarn::eOk || status == Tarn::eFixedAllErrors);
                if (!done)
                    ++faults;
                KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForWrite);
                EXPECT_EQ(boundary.status(), Tarn::eOk) << "the boundary was left open";
                if (boundary.status() == Tarn::eOk) {
                    if (done) {
                        EXPECT_TRUE(boundary->hasPersistentReactor(id));
                    }
                    boundary->removeReactor(&first);
                    boundary->removeReactor(&second);
                }
                if (!fired) {
                    EXPECT_TRUE(done) << status;
                    break;
                }
            }
            EXPECT_GE(faults, 1);
        }
    }
}

// A trace of the loops around a point, of a square of lines with a circle inside it that the hatch takes as an island,
// whose allocations fail in turn of both kinds, and from one on for good, the circle's reactor list full: the hatch
// takes both loops, every object of them and the point, or the failure is answered or let out with the hatch and the
// objects as they were. Before, the crossings of a ray came out shorter than their codes and the index check ended
// the process, a curve refused on its way into the trace was freed twice, a failure part-way left loops and reactors
// behind, and so did memory that stayed short, the loops' removal needing some.
TEST(HatchFailedAllocation, ATraceIsWholeOrNotThere)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    Listener first;
    Listener second;
    // Memory that stays short once it ran out fails the taking back too: that must need none.
    enum class Kind { answeringNull, throwing, lasting };
    for (const Kind kind : {Kind::answeringNull, Kind::throwing, Kind::lasting}) {
        const bool nothrow = kind == Kind::answeringNull;
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow                  ? "answering null"
                                                : kind == Kind::throwing ? "throwing"
                                                                         : "lasting")
                                            << ", nth " << nth);
            KoDbDatabase drawing;
            const KoDbObjectId space = drawing.currentSpaceId();
            KoArray<KoDbObjectId> ids;
            const KoGePoint3d ends[][2] = {{{-1, 0, 0}, {11, 0, 0}},
                                           {{-1, 10, 0}, {11, 10, 0}},
                                           {{0, -1, 0}, {0, 11, 0}},
                                           {{10, 11, 0}, {10, -1, 0}}};
            for (const auto& [from, to] : ends)
                ids.append(kodb::test::appendToBlock(space, new KoDbLine(from, to)));
            const KoDbObjectId circle =
                kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(5, 5, 0), KoGeVector3d::kZAxis, 2));
            ids.append(circle);
            {
                // Two entries fill the room that a new list has.
                KoDbObjectPointer<KoDbObject> full(circle, KoDb::kForRead);
                ASSERT_EQ(full.status(), Tarn::eOk);
                full->addReactor(&first);
                full->addReactor(&second);
            }
            auto* made = new KoDbHatch;
            ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
            const KoDbObjectId id = kodb::test::appendToBlock(space, made);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            bool fired = false;
            {
                KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
                ASSERT_EQ(hatch.status(), Tarn::eOk);
                std::unique_ptr<kodb::test::ScopedAllocationFault> fault;
                std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nothrowFault;
                std::unique_ptr<kodb::test::ScopedLastingAllocationFault> lastingFault;
                if (kind == Kind::answeringNull)
                    nothrowFault = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                else if (kind == Kind::throwing)
                    fault = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                else
                    lastingFault = std::make_unique<kodb::test::ScopedLastingAllocationFault>(nth);
                try {
                    status = hatch->traceBoundary(KoGePoint3d(1, 1, 0), ids, true);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
                fired = nothrowFault ? nothrowFault->failed() : fault ? fault->failed() : lastingFault->failed();
            }
            const bool traced = !thrown && status == Tarn::eOk;
            if (!fired) {
                EXPECT_TRUE(traced) << status;
            } else if (!traced) {
                ++faults;
                // A trace that the shortage cut off from some of its curves finds no loop around the point.
                if (!thrown) {
                    EXPECT_TRUE(status == Tarn::eOutOfMemory || status == Tarn::eInvalidInput) << status;
                }
            }
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            EXPECT_EQ(hatch->numLoops(), traced ? 2 : 0);
            // The point picked takes the place of the one a new hatch holds.
            EXPECT_EQ(hatch->numSeedPoints(), 1);
            KoGePoint2d picked;
            EXPECT_EQ(hatch->getSeedPoint(0, picked) && picked.isEqualTo(KoGePoint2d(1, 1)), traced);
            KoArray<KoDbObjectId> kept;
            ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
            EXPECT_EQ(kept.length(), traced ? ids.length() : 0);
            for (int i = 0; i < ids.length(); ++i) {
                KoDbObjectPointer<KoDbObject> object(ids[i], KoDb::kForWrite);
                ASSERT_EQ(object.status(), Tarn::eOk) << "a boundary object was left open";
                EXPECT_EQ(object->hasPersistentReactor(id), traced) << i;
                object->removeReactor(&first);
                object->removeReactor(&second);
            }
            if (!fired)
                break;
        }
        EXPECT_GE(faults, 1);
    }
}

// The pattern lines of a hatch evaluated while its allocations fail in turn, of both kinds: the evaluation gives all
// its lines, or answers its failure or lets it out; before, the crossings of a line came out shorter than their
// codes and the index check ended the process.
TEST(HatchFailedAllocation, PatternLinesAreWholeOrTheFailureIsTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto square = [] {
        auto hatch = std::make_unique<KoDbHatch>();
        KoGePoint2dArray vertices;
        for (const KoGePoint2d corner :
             {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 10), KoGePoint2d(0, 10), KoGePoint2d(0, 0)})
            vertices.append(corner);
        EXPECT_EQ(hatch->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()),
                  Tarn::eOk);
        EXPECT_EQ(hatch->setPatternSpace(1.0), Tarn::eOk);
        EXPECT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
        return hatch;
    };
    const int whole = square()->numHatchLines();
    ASSERT_GT(whole, 0);
    for (const bool nothrow : {true, false}) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow ? "answering null" : "throwing") << ", nth " << nth);
            const std::unique_ptr<KoDbHatch> hatch = square();
            Tarn::ErrorStatus status = Tarn::eOk;
            bool thrown = false;
            bool fired = false;
            {
                std::unique_ptr<kodb::test::ScopedAllocationFault> fault;
                std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nothrowFault;
                if (nothrow)
                    nothrowFault = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                else
                    fault = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                try {
                    status = hatch->evaluateHatch(true);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
                fired = nothrow ? nothrowFault->failed() : fault->failed();
            }
            if (!thrown && status == Tarn::eOk)
                EXPECT_EQ(hatch->numHatchLines(), whole);
            else
                ++faults;
            if (!fired)
                break;
        }
        EXPECT_GE(faults, 1);
    }
}

// An associative hatch in a drawing of three loops, the outer circle in the first and the last, whose loops or
// boundary ids are taken away while the allocations that answer null fail in turn: each edit either takes place
// whole, the objects that no loop uses any more letting the hatch go and the others holding it, or answers
// eOutOfMemory with the loops and every reactor as they were. Before, a list of the objects that could not grow let
// the outer circle go while the last loop still used it, or kept the reactors of loops that had gone.
TEST(HatchFailedAllocation, LoopsOrIdsTakenAwayWhileMemoryRunsOutKeepTheBoundaryInStep)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    struct Edit
    {
        const char* name;
        std::function<Tarn::ErrorStatus(KoDbHatch&)> run;
        int loopsAfter;
        bool outerKept;
        bool innerKept;
    };
    const Edit edits[] = {
        {"the first loop removed", [](KoDbHatch& h) { return h.removeLoopAt(0); }, 2, true, true},
        {"the middle loop removed", [](KoDbHatch& h) { return h.removeLoopAt(1); }, 2, true, false},
        {"no loops", [](KoDbHatch& h) { return h.setNumLoops(0); }, 0, false, false},
        {"the ids removed", [](KoDbHatch& h) { return h.removeAssocObjIds(); }, 3, false, false},
    };
    int faults = 0;
    for (const Edit& edit : edits) {
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << edit.name << ", nth " << nth);
            KoDbDatabase drawing;
            const KoDbObjectId space = drawing.currentSpaceId();
            const KoDbObjectId outer =
                kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 4.0));
            const KoDbObjectId inner =
                kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 1.0));
            auto* made = new KoDbHatch;
            for (const KoDbObjectId loop : {outer, inner, outer}) {
                KoArray<KoDbObjectId> ids;
                ids.append(loop);
                ASSERT_EQ(made->appendLoop(KoDbHatch::kDefault, ids), Tarn::eOk);
            }
            ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
            const KoDbObjectId id = kodb::test::appendToBlock(space, made);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
                ASSERT_EQ(hatch.status(), Tarn::eOk);
                kodb::test::ScopedNothrowAllocationFault fault(nth);
                status = edit.run(*hatch.object());
                fired = fault.failed();
            }
            const bool done = status == Tarn::eOk;
            if (!fired)
                EXPECT_TRUE(done) << status;
            else if (!done) {
                ++faults;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            EXPECT_EQ(hatch->numLoops(), done ? edit.loopsAfter : 3);
            KoArray<KoDbObjectId> kept;
            ASSERT_EQ(hatch->getAssocObjIds(kept), Tarn::eOk);
            EXPECT_EQ(kept.contains(outer), done ? edit.outerKept : true);
            EXPECT_EQ(kept.contains(inner), done ? edit.innerKept : true);
            for (const KoDbObjectId boundary : {outer, inner}) {
                KoDbObjectPointer<KoDbObject> object(boundary, KoDb::kForRead);
                ASSERT_EQ(object.status(), Tarn::eOk);
                EXPECT_EQ(object->hasPersistentReactor(id), kept.contains(boundary))
                    << (boundary == outer ? "outer" : "inner");
            }
            if (!fired)
                break;
        }
    }
    EXPECT_GE(faults, 3);
}

// Seed points given when there is no memory for them: eOutOfMemory with the seed points as they were, or eOk with
// all of them; before, the hatch lost its seed points and answered eOk.
TEST(HatchFailedAllocation, SeedPointsAreTakenWholeOrRefused)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoGePoint2dArray points;
    for (int at = 0; at < 12; ++at)
        points.append(KoGePoint2d(at, -at));
    KoGePoint2dArray before;
    before.append(KoGePoint2d(5, 5));
    std::unique_ptr<KoDbHatch> hatch;
    Tarn::ErrorStatus status = Tarn::eOk;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            hatch = std::make_unique<KoDbHatch>();
            ASSERT_EQ(hatch->setHatchSeedPoints(before), Tarn::eOk);
        },
        [&] { status = hatch->setHatchSeedPoints(points); },
        [&](bool fired) {
            const KoGePoint2dArray& expected = status == Tarn::eOk ? points : before;
            ASSERT_EQ(hatch->numSeedPoints(), expected.length());
            for (int at = 0; at < expected.length(); ++at)
                EXPECT_TRUE(hatch->hatchImp()->seedPoints[at].isEqualTo(expected[at]));
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
        });
    EXPECT_GT(reached, 0);
}

} // namespace

namespace {

// An associative hatch of the user-defined pattern inside a circle of radius 2, both added to the space.
KoDbObjectId appendPatternHatchInCircle(KoDbObjectId space, KoDbObjectId& circle)
{
    circle = kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
    auto* made = new KoDbHatch;
    EXPECT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    EXPECT_EQ(made->setAssociative(true), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(circle);
    EXPECT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
    EXPECT_EQ(made->evaluateHatch(), Tarn::eOk);
    return kodb::test::appendToBlock(space, made);
}

// What the oldest exchange format read back holds of the hatch: the entities of the block that stands for it, and
// the extended data kept under "TARN" on its reference, handles left out. Empty when the hatch is not there as the
// reference to its block.
std::string olderFormHatch(const std::u16string& file, KoDbHandle handle)
{
    KoDbDatabase back(false, true);
    KoDbObjectId id;
    if (back.ztxIn(file.c_str()) != Tarn::eOk || back.getKoDbObjectId(id, false, handle) != Tarn::eOk)
        return {};
    KoDbObjectPointer<KoDbBlockReference> reference(id, KoDb::kForRead);
    if (reference.status() != Tarn::eOk)
        return {};
    std::string held;
    for (const KoDbObjectId part : kodb::test::entityIds(reference->blockTableRecord())) {
        const KoDbObjectPointer<KoDbEntity> entity(part, KoDb::kForRead);
        held += (entity.status() == Tarn::eOk ? kodb::test::narrow(entity->isA()->name()) : "?") + "\n";
    }
    resbuf* data = reference->xData(u"TARN");
    for (const resbuf* item = data; item; item = item->rbnext) {
        held += std::to_string(item->restype) + " ";
        if (item->restype == 1070)
            held += std::to_string(item->resval.rint);
        else if (item->restype == 1071)
            held += std::to_string(item->resval.rlong);
        else if (item->restype >= 1040 && item->restype <= 1042)
            held += std::to_string(item->resval.rreal);
        else if (item->restype >= 1000 && item->restype <= 1003 && item->resval.rstring)
            held += kodb::test::narrow(item->resval.rstring);
        held += "\n";
    }
    (void)koutRelRb(data);
    return held;
}

} // namespace

// An associative pattern hatch written to the oldest exchange format, whose allocations of the forms that answer null
// fail in turn: the write answers its failure or lets it out, or the file holds the block reference that stands for
// the hatch, with the lines of its pattern and the data to make it again, as a write with memory to spare does;
// either way the drawing holds the hatch again, closed, with its loop. Before, a boundary that could not be listed
// left the hatch as it was and the write answered eOk, a pattern copied short wrote a block without lines or a round
// trip without a line family, and a read of the hatch back at the end of the write that found no memory left it open
// and the block reference that stood for it astray.
TEST(HatchFailedAllocation, AnOlderFormatWriteThatCannotListTheBoundaryFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string name = folder.file("older.ztx");
    std::string whole;
    int faults = 0;
    for (std::int64_t nth = 0;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        KoDbObjectId circle;
        const KoDbObjectId hatchId = appendPatternHatchInCircle(drawing.currentSpaceId(), circle);
        const KoDbHandle handle = hatchId.handle();
        Tarn::ErrorStatus status = Tarn::eOk;
        bool thrown = false;
        bool fired = false;
        {
            // The first round has memory to spare: what it writes is what every round that answers eOk must.
            kodb::test::ScopedNothrowAllocationFault fault(nth == 0 ? INT64_MAX : nth);
            try {
                status =
                    kodbZtxOutAsVersion(&drawing, name.c_str(), 16, KoDb::kZsfR12, KoDb::MaintenanceReleaseVersion{});
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            fired = fault.failed();
        }
        if (nth == 0) {
            ASSERT_EQ(status, Tarn::eOk);
            whole = olderFormHatch(name, handle);
            ASSERT_NE(whole.find("KoDbLine"), std::string::npos) << whole;
        } else if (thrown || status != Tarn::eOk) {
            EXPECT_TRUE(thrown || status == Tarn::eOutOfMemory) << status;
            EXPECT_TRUE(fired);
            ++faults;
        } else {
            EXPECT_EQ(olderFormHatch(name, handle), whole) << "the hatch was not written whole as its block";
        }
        KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk) << "the hatch is not back in the drawing, closed";
        EXPECT_EQ(hatch->numLoops(), 1);
        if (nth > 0 && !fired)
            break;
    }
    EXPECT_GE(faults, 1);
}

// A user-defined pattern made double and set again while memory runs out: the hatch keeps its one family or takes
// the two, its pattern never emptied by a copy that found no room.
TEST(HatchFailedAllocation, APatternSetWhileMemoryRunsOutIsNeverLeftEmpty)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    int faults = 0;
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "answering null" : "throwing");
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            KoDbHatch hatch;
            ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
            ASSERT_EQ(hatch.numPatternDefinitions(), 1);
            bool fired = false;
            {
                kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                try {
                    (void)hatch.setPatternDouble(true);
                    (void)hatch.setPattern(KoDbHatch::kUserDefined, u"_U");
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            const int families = hatch.numPatternDefinitions();
            EXPECT_TRUE(families == 1 || families == 2) << families;
            faults += fired ? 1 : 0;
            if (!fired || HasFailure())
                break;
        }
    }
    EXPECT_GE(faults, 1);
}

// An associative pattern hatch made ready for the oldest exchange format in a transaction, while each allocation in
// turn fails, of any form: the making answers the block reference that stands for the hatch or nothing, or lets the
// failure out, and the transaction's abort leaves the hatch as it was, closed, with its boundary closed too. Before, a
// block that reached the block table before a failure was deleted while still in the drawing, which ended the
// process, and a boundary object that ran out of memory as it let the hatch go stayed open for write.
TEST(HatchFailedAllocation, AnOlderFormOfTheHatchThatRunsOutOfMemoryLeavesNothingOfItBehind)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        KoDbObjectId circle;
        const KoDbObjectId id = appendPatternHatchInCircle(drawing.currentSpaceId(), circle);
        KoDbTransactionManager* transactions = drawing.transactionManager();
        ASSERT_NE(transactions->startTransaction(), nullptr);
        bool fired = false;
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            KoDbObject* standIn = nullptr;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                KoDbObjectId replaceId;
                bool exchangeXData = false;
                try {
                    standIn = hatch->decomposeForSave(KoDb::kZsfR12, replaceId, exchangeXData);
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            if (!fired) {
                EXPECT_NE(standIn, nullptr);
            } else if (!standIn) {
                ++faults;
            }
            // The stand-in never reached the drawing.
            EXPECT_TRUE(!standIn || standIn->objectId().isNull());
            delete standIn;
        }
        (void)transactions->abortTransaction();
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        EXPECT_EQ(hatch->numLoops(), 1);
        EXPECT_TRUE(hatch->associative());
        KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForWrite);
        EXPECT_EQ(boundary.status(), Tarn::eOk);
        if (!fired)
            break;
    }
    EXPECT_GE(faults, 1);
}

// A solid hatch written to the oldest exchange format, which holds it as a block of the entities its fill draws,
// while allocations of the forms that answer null fail in turn: the write answers, the hatch is back in the drawing,
// closed, and a write with memory to spare gives the fill. Before, a face of the fill short of its indices was read
// past its end and ended the process.
TEST(HatchFailedAllocation, ASolidFillDrawnWhileMemoryRunsOutEndsNoProcess)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string name = folder.file("solid.ztx");
    int faults = 0;
    for (std::int64_t nth = 0;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase drawing;
        const KoDbObjectId space = drawing.currentSpaceId();
        const KoDbObjectId circle =
            kodb::test::appendToBlock(space, new KoDbCircle(KoGePoint3d(0, 0, 0), KoGeVector3d::kZAxis, 2.0));
        auto* made = new KoDbHatch;
        ASSERT_EQ(made->setPattern(KoDbHatch::kPreDefined, u"SOLID"), Tarn::eOk);
        KoArray<KoDbObjectId> ids;
        ids.append(circle);
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        const KoDbObjectId hatchId = kodb::test::appendToBlock(space, made);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth == 0 ? INT64_MAX : nth);
            try {
                status =
                    kodbZtxOutAsVersion(&drawing, name.c_str(), 16, KoDb::kZsfR12, KoDb::MaintenanceReleaseVersion{});
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
            fired = fault.failed();
        }
        if (nth == 0) {
            ASSERT_EQ(status, Tarn::eOk);
            EXPECT_NE(olderFormHatch(name, hatchId.handle()).find("KoDbSolid"), std::string::npos);
        }
        faults += status == Tarn::eOk ? 0 : 1;
        KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk) << "the hatch is not back in the drawing, closed";
        EXPECT_TRUE(hatch->isSolidFill());
        if (nth > 0 && !fired)
            break;
    }
    EXPECT_GE(faults, 1);
}

// A hatch read from an exchange file while the allocations of the forms that answer null fail in turn: the read
// answers its failure or lets it out, or the hatch comes back as a read with memory to spare brings it, with every
// vertex and bulge of its loop and every line of its pattern. Before, a vertex, a bulge or a pattern line that found
// no room was dropped and the read answered eOk.
TEST(HatchFailedAllocation, AnExchangeReadOfTheHatchIsWholeOrFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string name = folder.file("hatch.ztx");
    KoDbHandle handle;
    {
        KoDbDatabase drawing;
        auto* made = new KoDbHatch;
        ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
        ASSERT_EQ(made->setPatternDouble(true), Tarn::eOk);
        KoGePoint2dArray corners;
        KoGeDoubleArray bulges;
        for (int at = 0; at < 9; ++at) {
            corners.append(KoGePoint2d(5.0 * std::cos(at * 0.7), 5.0 * std::sin(at * 0.7)));
            bulges.append(at % 3 == 0 ? 0.25 : 0.0);
        }
        ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, corners, bulges), Tarn::eOk);
        handle = kodb::test::appendToBlock(drawing.currentSpaceId(), made).handle();
        ASSERT_EQ(drawing.ztxOut(name.c_str()), Tarn::eOk);
    }
    // The loop's vertices and bulges and the pattern's lines, as the hatch read back holds them; empty when it is not
    // there.
    const auto held = [&](KoDbDatabase& back) {
        std::vector<double> seen;
        KoDbObjectId id;
        if (back.getKoDbObjectId(id, false, handle) != Tarn::eOk)
            return seen;
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        std::int32_t type = 0;
        KoGePoint2dArray vertices;
        KoGeDoubleArray bulges;
        if (hatch.status() != Tarn::eOk || hatch->numLoops() != 1 ||
            hatch->getLoopAt(0, type, vertices, bulges) != Tarn::eOk)
            return seen;
        for (const KoGePoint2d& vertex : vertices)
            seen.insert(seen.end(), {vertex.x, vertex.y});
        seen.insert(seen.end(), bulges.begin(), bulges.end());
        seen.push_back(hatch->numPatternDefinitions());
        return seen;
    };
    std::vector<double> whole;
    {
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        whole = held(back);
        ASSERT_FALSE(whole.empty());
    }
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        KoDbDatabase back(false, true);
        Tarn::ErrorStatus status = Tarn::eOk;
        bool thrown = false;
        bool fired = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            try {
                status = back.ztxIn(name.c_str());
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            fired = fault.failed();
        }
        if (thrown || status != Tarn::eOk) {
            EXPECT_TRUE(fired);
            ++faults;
        } else {
            EXPECT_EQ(held(back), whole);
        }
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GE(faults, 1);
}

// A polyline read closed keeps its vertices and bulges as they were read whatever allocation fails as it is settled;
// before, a copy of its first vertex or bulge that found no room left a bulge too many or took off one of its own. An
// open one whose last vertex repeats its first is closed without it.
TEST(HatchFailedAllocation, APolylineReadClosedKeepsItsVerticesAndBulges)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const auto made = [](bool closed, int count) {
        KoHatchPolyline polyline;
        polyline.closed = closed;
        for (int at = 0; at < count; ++at) {
            polyline.vertices.append(KoGePoint2d(at, at * at));
            polyline.bulges.append(0.1 * (at + 1));
        }
        // Both arrays full to the last slot, so that one more value needs an allocation.
        polyline.vertices.setPhysicalLength(count);
        polyline.bulges.setPhysicalLength(count);
        return polyline;
    };
    for (const int count : {1, 3, 8}) {
        SCOPED_TRACE(count);
        for (std::int64_t nth = 0; nth <= 2; ++nth) {
            SCOPED_TRACE(nth);
            KoHatchPolyline polyline = made(true, count);
            {
                kodb::test::ScopedNothrowAllocationFault fault(nth);
                kodb::settleReadPolyline(polyline);
            }
            const KoHatchPolyline read = made(true, count);
            EXPECT_TRUE(polyline.closed);
            ASSERT_EQ(polyline.vertices.length(), count);
            ASSERT_EQ(polyline.bulges.length(), count);
            for (int at = 0; at < count; ++at) {
                EXPECT_TRUE(polyline.vertices[at].isEqualTo(read.vertices[at]));
                EXPECT_EQ(polyline.bulges[at], read.bulges[at]);
            }
        }
    }
    KoHatchPolyline repeated = made(false, 3);
    repeated.vertices.append(repeated.vertices[0]);
    repeated.bulges.append(0.5);
    kodb::settleReadPolyline(repeated);
    EXPECT_TRUE(repeated.closed);
    EXPECT_EQ(repeated.vertices.length(), 3);
    EXPECT_EQ(repeated.bulges.length(), 3);
}

// A drawing file read back while the allocations that answer null fail in turn: a hatch whose read answered eOk
// holds every line of its pattern, in its own and in its scale's data, or the read fails. Objects are read as they
// are opened, so that the hatch is opened under the fault.
TEST(HatchFailedAllocation, ADrawingReadOfTheHatchKeepsItsPattern)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    const std::u16string name = folder.file("hatch.zsf");
    KoDbHandle handle;
    {
        KoDbDatabase drawing;
        KoDbObjectId circle;
        const KoDbObjectId id = appendPatternHatchInCircle(drawing.currentSpaceId(), circle);
        {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            ASSERT_EQ(hatch->setPatternDouble(true), Tarn::eOk);
        }
        handle = id.handle();
        ASSERT_EQ(drawing.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    // What the read answers, and the hatch's pattern lines as it holds them, -1 when it cannot be opened.
    const auto readBack = [&](Tarn::ErrorStatus& status) {
        KoDbDatabase back(false, true);
        status = back.readZsfFile(name.c_str());
        KoDbObjectId id;
        if (status != Tarn::eOk || back.getKoDbObjectId(id, false, handle) != Tarn::eOk)
            return -1;
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
        return hatch.status() == Tarn::eOk ? hatch->numPatternDefinitions() : -1;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    const int whole = readBack(status);
    ASSERT_EQ(status, Tarn::eOk);
    ASSERT_GT(whole, 0);
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        int lines = -1;
        bool thrown = false;
        bool fired = false;
        {
            kodb::test::ScopedNothrowAllocationFault fault(nth);
            try {
                lines = readBack(status);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            fired = fault.failed();
        }
        if (thrown || status != Tarn::eOk || lines < 0)
            ++faults;
        else
            EXPECT_EQ(lines, whole);
        if (!fired || HasFailure())
            break;
    }
    EXPECT_GE(faults, 1);
}

// The boundary circle of an associative hatch is moved while the allocations that answer null fail in turn: a loop
// the hatch has after it keeps the circle among its objects, and the circle keeps the hatch as its reactor, whether
// the update took place or the shortage came out. Before, a loop whose ids could not be copied lost them, and an
// update that ran short while it put the new loops in left the hatch with fewer loops or none.
TEST(HatchFailedAllocation, AMovedBoundaryKeepsItsLoopIds)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::unique_ptr<KoDbDatabase> drawing;
    KoDbObjectId circle;
    KoDbObjectId id;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            drawing = std::make_unique<KoDbDatabase>();
            id = appendPatternHatchInCircle(drawing->currentSpaceId(), circle);
        },
        [&] {
            KoDbObjectPointer<KoDbCircle> boundary(circle, KoDb::kForWrite);
            ASSERT_EQ(boundary.status(), Tarn::eOk);
            (void)boundary->setCenter(KoGePoint3d(1, 0, 0));
            try {
                (void)boundary.close();
            } catch (const std::bad_alloc&) {
            }
        },
        [&](bool) {
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            // The update is whole or not at all: the hatch has its one loop, the new one or the old.
            ASSERT_EQ(hatch->numLoops(), 1);
            KoArray<KoDbObjectId> ids;
            ASSERT_EQ(hatch->getAssocObjIds(ids), Tarn::eOk);
            EXPECT_TRUE(ids.contains(circle));
            KoDbObjectPointer<KoDbObject> boundary(circle, KoDb::kForRead);
            ASSERT_EQ(boundary.status(), Tarn::eOk);
            EXPECT_TRUE(boundary->hasPersistentReactor(id));
        });
    EXPECT_GT(reached, 0);
}

// The lines of a pattern hatch asked for while the allocations that answer null fail in turn: whatever that ask got,
// the lines asked for again with memory to spare are all there. Before, an evaluation that ran out of memory was kept
// as the answer, and the hatch had no lines until something evaluated it again.
TEST(HatchFailedAllocation, LinesThatRanShortAreMadeAgainWhenAskedAgain)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    std::unique_ptr<KoDbDatabase> drawing;
    KoDbObjectId id;
    int expected = 0;
    {
        KoDbDatabase spare;
        KoDbObjectId circle;
        const KoDbObjectPointer<KoDbHatch> hatch(appendPatternHatchInCircle(spare.currentSpaceId(), circle),
                                                 KoDb::kForRead);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        expected = hatch->numHatchLines();
        ASSERT_GT(expected, 0);
    }
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            drawing = std::make_unique<KoDbDatabase>();
            KoDbObjectId circle;
            id = appendPatternHatchInCircle(drawing->currentSpaceId(), circle);
            KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            ASSERT_EQ(hatch->evaluateHatch(false), Tarn::eOk);
        },
        [&] {
            const KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            try {
                KoGePoint2dArray starts;
                KoGePoint2dArray ends;
                const Tarn::ErrorStatus status = hatch->getHatchLinesData(starts, ends);
                EXPECT_TRUE(status == Tarn::eOutOfMemory || (status == Tarn::eOk && starts.length() == expected))
                    << status << " " << starts.length();
            } catch (const std::bad_alloc&) {
            }
        },
        [&](bool) {
            const KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            KoGePoint2dArray starts;
            KoGePoint2dArray ends;
            EXPECT_EQ(hatch->getHatchLinesData(starts, ends), Tarn::eOk);
            EXPECT_EQ(starts.length(), expected);
        });
    EXPECT_GT(reached, 0);
}

// A table of three dashed lines given to a pattern hatch while the allocations that answer null fail in turn: eOk with
// every line and dash of the table, or eOutOfMemory with the hatch's own pattern as it was. Before, the lines and
// dashes that found no room were dropped and the set answered eOk.
TEST(HatchFailedAllocation, APatternTableIsTakenWholeOrRefused)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    pd_pat table;
    for (int at = 0; at < 3; ++at) {
        pd_pat::Line line;
        line.angle = 0.5 * at;
        line.offsetY = 1.0 + at;
        line.numDashes = 2;
        line.dashes[0] = 1.0;
        line.dashes[1] = -0.5 * (at + 1);
        ASSERT_TRUE(table.append(line));
    }
    const auto dashesOf = [](const KoDbHatch& hatch) {
        std::vector<std::vector<double>> held;
        for (int at = 0; at < hatch.numPatternDefinitions(); ++at) {
            double angle = 0, x = 0, y = 0, dx = 0, dy = 0;
            KoGeDoubleArray dashes;
            EXPECT_EQ(hatch.getPatternDefinitionAt(at, angle, x, y, dx, dy, dashes), Tarn::eOk);
            held.emplace_back(std::vector<double>{angle, dy});
            for (int d = 0; d < dashes.length(); ++d)
                held.back().push_back(dashes[d]);
        }
        return held;
    };
    std::unique_ptr<KoDbHatch> hatch;
    std::vector<std::vector<double>> before;
    std::vector<std::vector<double>> after;
    {
        KoDbHatch spare;
        ASSERT_EQ(spare.setHatchPattern(&table), Tarn::eOk);
        after = dashesOf(spare);
        ASSERT_EQ(after.size(), 3U);
    }
    Tarn::ErrorStatus status = Tarn::eOk;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            hatch = std::make_unique<KoDbHatch>();
            ASSERT_EQ(hatch->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
            before = dashesOf(*hatch);
        },
        [&] {
            try {
                status = hatch->setHatchPattern(&table);
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
        },
        [&](bool fired) {
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            EXPECT_EQ(dashesOf(*hatch), status == Tarn::eOk ? after : before);
        });
    EXPECT_GT(reached, 0);
}

// A pattern named to a solid hatch while memory runs out, of both kinds, a user-defined one and one read from its
// file: eOk with the named pattern whole, or eOutOfMemory with the hatch still solid under its former name, type and
// style. Before, the hatch took the new name and type over the lines it had, lines that found no room were dropped
// with eOk, a file that could not be opened or read for want of memory was a pattern not found (eInvalidInput), and a
// long name that found no room was let out after the type had changed.
TEST(HatchFailedAllocation, APatternNamedToAHatchIsTakenWholeOrRefused)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    const kodb::test::TempFolder folder;
    (void)folder.write("DASHDOTTED_TWICE.pat", "*DASHDOTTED_TWICE\n0, 0,0, 0,1, 1,-0.5,0,-0.5\n90, 0,0, 0,1, 2,-1\n");
    host.addSearchFolder(folder.path(""));
    const struct
    {
        KoDbHatch::HatchPatternType type;
        const char16_t* name;
        int families;
    } rows[] = {{KoDbHatch::kUserDefined, u"_U", 1}, {KoDbHatch::kCustomDefined, u"DASHDOTTED_TWICE", 2}};
    for (const auto& row : rows) {
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << kodb::test::narrow(row.name) << (nothrow ? ", answering null" : ", throwing"));
            int faults = 0;
            std::optional<KoDbHatch> hatch;
            Tarn::ErrorStatus status = Tarn::eOk;
            kodb::test::sweepAllocations(
                nothrow,
                [&] {
                    hatch.emplace();
                    ASSERT_EQ(hatch->setPattern(KoDbHatch::kPreDefined, u"SOLID,_O"), Tarn::eOk);
                    ASSERT_TRUE(hatch->isSolidFill());
                    ASSERT_EQ(hatch->hatchStyle(), KoDbHatch::kOuter);
                },
                [&] { status = hatch->setPattern(row.type, row.name); },
                [&](bool fired) {
                    EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
                    const bool taken = status == Tarn::eOk;
                    faults += taken ? 0 : 1;
                    EXPECT_EQ(hatch->isSolidFill(), !taken);
                    EXPECT_EQ(hatch->patternType(), taken ? row.type : KoDbHatch::kPreDefined);
                    EXPECT_EQ(std::u16string(hatch->patternName()), taken ? std::u16string(row.name) : u"SOLID,_O");
                    EXPECT_EQ(hatch->hatchStyle(), KoDbHatch::kOuter);
                    if (taken) {
                        EXPECT_EQ(hatch->numPatternDefinitions(), row.families);
                    }
                });
            EXPECT_GT(faults, 0);
        }
    }
}

// A multiline taken apart for a hatch's boundary into a list that cannot grow: eOk with every piece, or
// eOutOfMemory with no piece left behind; before, a piece without room was dropped and left behind with eOk.
TEST(HatchFailedAllocation, AMultilineTakenApartForABoundaryIsWholeOrFails)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing(true, true);
    host.setWorkingDatabase(&drawing);
    KoDbMline mline;
    ASSERT_EQ(mline.setStyle(drawing.cmlstyleID()), Tarn::eOk);
    ASSERT_EQ(mline.setNormal(KoGeVector3d::kZAxis), Tarn::eOk);
    for (int at = 0; at < 12; ++at)
        ASSERT_EQ(mline.appendSeg(KoGePoint3d(10.0 * std::cos(at * 0.5), 10.0 * std::sin(at * 0.5), 0)), Tarn::eOk);
    ASSERT_EQ(mline.setClosedMline(true), Tarn::eOk);
    const kodb::test::PieceSweep found = kodb::test::sweepPieces(
        [&mline](KoArray<KoDbEntity*>& pieces) { return kodb::explodeToEntities(mline, pieces); }, true);
    EXPECT_GT(found.whole, 8);
    EXPECT_GT(found.failures, 0);
    host.setWorkingDatabase(nullptr);
}

namespace {

// The line families of a pattern and the dashes of each, as counts.
std::vector<int> patternShape(const KoHatchPattern& pattern)
{
    std::vector<int> shape;
    for (const KoHatchPatLine& line : pattern)
        shape.push_back(line.dashes.length());
    return shape;
}

} // namespace

// A scale's data copied from another while each allocation in turn answers null: eOk with the source's pattern
// whole, or eOutOfMemory with the data's own pattern as it was; before, a copy that found no room gave the data
// fewer line families or dashes with eOk.
TEST(HatchFailedAllocation, ScaleDataCopiedWhileMemoryRunsOutIsWholeOrAsItWas)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoHatchPattern three;
    for (int at = 0; at < 3; ++at) {
        KoGeDoubleArray dashes;
        for (int d = 0; d <= at; ++d)
            ASSERT_GE(dashes.append(1.0 + d), 0);
        ASSERT_GE(three.append(KoHatchPatLine(0.5 * at, 0.0, 0.0, 0.0, 1.0 + at, dashes)), 0);
    }
    KoHatchPattern one;
    ASSERT_GE(one.append(KoHatchPatLine()), 0);
    KoDbHatchScaleContextData source;
    ASSERT_EQ(source.setHatchPattern(three), Tarn::eOk);
    std::unique_ptr<KoDbHatchScaleContextData> copy;
    Tarn::ErrorStatus status = Tarn::eOk;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            copy = std::make_unique<KoDbHatchScaleContextData>();
            ASSERT_EQ(copy->setHatchPattern(one), Tarn::eOk);
        },
        [&] { status = copy->copyFrom(&source); },
        [&](bool fired) {
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            EXPECT_EQ(patternShape(copy->hatchPattern()), patternShape(status == Tarn::eOk ? three : one));
        });
    EXPECT_GT(reached, 0);
}

// A scale added to a hatch whose default data has a pattern of two line families, while each allocation in turn
// answers null: the new scale's data has both families, scaled for the new scale when the hatch is annotative, or
// the addition fails and the hatch has no such scale; before, a default that could not be cloned gave the scale a
// data of no pattern lines with eOk.
TEST(HatchFailedAllocation, AScaleAddedWhileMemoryRunsOutHasTheDefaultsPattern)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    KoDbObjectContextCollection* scales = drawing.objectContextManager()->contextCollection(u"KODB_ANNOTATIONSCALES");
    ASSERT_NE(scales, nullptr);
    const std::unique_ptr<KoDbObjectContext> whole(scales->getContext(u"1:1"));
    const std::unique_ptr<KoDbObjectContext> quarter(scales->getContext(u"1:4"));
    ASSERT_TRUE(whole && quarter);
    ASSERT_EQ(drawing.setCannoscale(KoDbAnnotationScale::cast(whole.get())), Tarn::eOk);
    for (const bool annotative : {false, true}) {
        SCOPED_TRACE(annotative ? "annotative" : "not annotative");
        std::unique_ptr<KoDbObjectPointer<KoDbHatch>> hatch;
        const KoDbObjectContextPE* pe = nullptr;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool thrown = false;
        int failures = 0;
        const int reached = kodb::test::sweepNothrowAllocations(
            [&] {
                hatch.reset();
                auto* made = new KoDbHatch;
                ASSERT_EQ(made->setPatternDouble(true), Tarn::eOk);
                ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
                ASSERT_EQ(made->numPatternDefinitions(), 2);
                const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
                hatch = std::make_unique<KoDbObjectPointer<KoDbHatch>>(id, KoDb::kForWrite);
                ASSERT_EQ(hatch->status(), Tarn::eOk);
                pe = KoDbObjectContextPE::getObjectContextPE(hatch->object());
                ASSERT_NE(pe, nullptr);
                if (annotative) {
                    ASSERT_EQ(pe->addContext(hatch->object(), *whole), Tarn::eOk);
                    ASSERT_EQ(KoDbAnnotativeObjectPE::of(hatch->object())->setAnnotative(hatch->object(), true),
                              Tarn::eOk);
                }
                thrown = false;
            },
            [&] {
                try {
                    status = pe->addContext(hatch->object(), *quarter);
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            },
            [&](bool fired) {
                if (thrown || status != Tarn::eOk) {
                    ++failures;
                    EXPECT_TRUE(fired);
                    EXPECT_TRUE(thrown || status == Tarn::eOutOfMemory) << status;
                    EXPECT_FALSE(pe->hasContext(hatch->object(), *quarter));
                    return;
                }
                auto* data = KoDbHatchScaleContextData::cast(pe->getContextData(hatch->object(), *quarter));
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(data->hatchPattern().length(), 2) << "a scale without the default's pattern";
                if (annotative) {
                    EXPECT_DOUBLE_EQ(data->patternScale(), 4.0);
                }
            });
        EXPECT_GT(reached, 0);
        EXPECT_GT(failures, 0);
        hatch.reset();
    }
    host.setWorkingDatabase(nullptr);
}

namespace {

// What a hatch read from a round-trip list holds, as counts: per loop its vertices, bulges, edges and boundary ids,
// then the seed points and the pattern's line families.
std::vector<int> readShape(const KoDbHatch& hatch)
{
    const KoDbImpHatch& h = *hatch.hatchImp();
    std::vector<int> shape;
    for (const KoHatchBoundaryLoop& loop : h.loops) {
        const KoHatchPolyline* polyline = loop.polyline();
        const KoHatchEdgeList* edges = loop.edges();
        shape.insert(shape.end(),
                     {polyline ? polyline->vertices.length() : -1, polyline ? polyline->bulges.length() : -1,
                      edges ? edges->numEdges() : -1, loop.ids.length()});
    }
    shape.push_back(h.seedPoints.length());
    shape.push_back(hatch.numPatternDefinitions());
    return shape;
}

} // namespace

// The round-trip list of an associative hatch, with a bulged polyline loop and a loop of a spline beside its circle
// and seed points, read
// back while each allocation in turn answers null: eOk with every vertex, bulge, edge, boundary id and seed point,
// or a failure; before, a vertex, bulge, boundary id or seed point that found no room was left out with eOk.
TEST(HatchFailedAllocation, ARoundTripListIsReadWholeOrTheShortageIsTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    KoDbObjectId circle;
    const KoDbObjectId id = appendPatternHatchInCircle(drawing.currentSpaceId(), circle);
    resbuf* chain = nullptr;
    KoDbHandle handle;
    {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        KoGePoint2dArray vertices;
        KoGeDoubleArray bulges;
        for (int at = 0; at < 6; ++at) {
            ASSERT_GE(vertices.append(KoGePoint2d(10.0 + at, at % 2)), 0);
            ASSERT_GE(bulges.append(at % 2 ? 0.25 : 0.0), 0);
        }
        ASSERT_EQ(hatch->appendLoop(KoDbHatch::kPolyline, vertices, bulges), Tarn::eOk);
        // And a loop of a spline closed by a line.
        KoGePoint2dArray fit;
        for (const KoGePoint2d& point :
             {KoGePoint2d(20, 0), KoGePoint2d(22, 1), KoGePoint2d(23, 3), KoGePoint2d(24, 0)})
            ASSERT_GE(fit.append(point), 0);
        KoArray<KoGeCurve2d*> edges;
        KoArray<std::int32_t> kinds;
        ASSERT_GE(edges.append(new KoGeNurbCurve2d(fit)), 0);
        ASSERT_GE(edges.append(new KoGeLineSeg2d(KoGePoint2d(24, 0), KoGePoint2d(20, 0))), 0);
        ASSERT_GE(kinds.append(KoDbHatch::kSpline), 0);
        ASSERT_GE(kinds.append(KoDbHatch::kLine), 0);
        ASSERT_EQ(hatch->appendLoop(KoDbHatch::kDefault, edges, kinds), Tarn::eOk);
        KoGePoint2dArray seeds;
        // More than a new hatch has room for.
        for (int at = 0; at < 10; ++at)
            ASSERT_GE(seeds.append(KoGePoint2d(at * 0.1, 0.0)), 0);
        ASSERT_EQ(hatch->setHatchSeedPoints(seeds), Tarn::eOk);
        ASSERT_EQ(kodb::hatchRoundTripList(*hatch, chain), Tarn::eOk);
        handle = hatch->objectId().handle();
    }
    const std::unique_ptr<resbuf, void (*)(resbuf*)> held(chain, [](resbuf* list) { (void)koutRelRb(list); });
    std::vector<int> whole;
    {
        KoDbHatch back;
        ASSERT_EQ(back.hatchImp()->decomposeKDSList(chain, &drawing, handle), Tarn::eOk);
        whole = readShape(back);
        ASSERT_EQ(whole, (std::vector<int>{-1, -1, 1, 1, 6, 6, -1, 0, -1, -1, 2, 0, 10, 1}));
    }
    std::unique_ptr<KoDbHatch> back;
    Tarn::ErrorStatus status = Tarn::eOk;
    bool thrown = false;
    int failures = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            back = std::make_unique<KoDbHatch>();
            thrown = false;
        },
        [&] {
            try {
                status = back->hatchImp()->decomposeKDSList(chain, &drawing, handle);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
        },
        [&](bool fired) {
            if (thrown || status != Tarn::eOk) {
                ++failures;
                EXPECT_TRUE(fired);
                // A spline edge whose curve comes out short is refused as one that is not valid.
                EXPECT_TRUE(thrown || status == Tarn::eOutOfMemory || status == Tarn::eInvalidInput) << status;
                return;
            }
            EXPECT_EQ(readShape(*back), whole) << "answered eOk with the list read short";
        });
    EXPECT_GT(reached, 0);
    EXPECT_GT(failures, 0);
}

namespace {

// The loop types of a hatch, then those of each of its scale and view data, in the order forEachData gives them.
std::vector<std::vector<std::int32_t>> loopTypesEverywhere(const KoDbHatch& hatch)
{
    std::vector<std::vector<std::int32_t>> types(1);
    for (int i = 0; i < hatch.numLoops(); ++i)
        types[0].push_back(hatch.loopTypeAt(i));
    hatch.hatchImp()->forEachData([&types](KoDbHatchScaleContextData& data) {
        std::vector<std::int32_t>& own = types.emplace_back();
        for (int i = 0; i < data.numLoops(); ++i)
            own.push_back(data.loopTypeAt(i) & ~KoDbHatch::kDoesNotSupportScale);
    });
    return types;
}

// An annotative hatch at three scales of three square loops, each of another type, in the drawing's space.
KoDbObjectId appendAnnotativeHatchOfThreeLoops(KoDbDatabase& drawing)
{
    KoDbObjectContextCollection* scales =
        drawing.objectContextManager()->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
    EXPECT_NE(scales, nullptr);
    auto* made = new KoDbHatch;
    const std::int32_t types[] = {KoDbHatch::kExternal, KoDbHatch::kOutermost, KoDbHatch::kTextbox};
    for (int at = 0; at < 3; ++at) {
        const double d = 10.0 - 3.0 * at;
        KoGePoint2dArray vertices;
        for (const KoGePoint2d& p :
             {KoGePoint2d(-d, -d), KoGePoint2d(d, -d), KoGePoint2d(d, d), KoGePoint2d(-d, d), KoGePoint2d(-d, -d)})
            vertices.append(p);
        EXPECT_EQ(made->appendLoop(types[at] | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
    }
    EXPECT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(drawing.currentSpaceId(), made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
    KoDbObject* object = hatch.object();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(object);
    EXPECT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
    for (const char16_t* name : {u"1:2", u"1:4"}) {
        const std::unique_ptr<KoDbObjectContext> scale(scales->getContext(KoString(name)));
        EXPECT_EQ(pe->addContext(object, *scale), Tarn::eOk);
    }
    return id;
}

} // namespace

// A loop of an annotative hatch removed while its allocations fail in turn, of both kinds: the hatch and every scale
// and view data lose the same loop, or the hatch answers eOutOfMemory with all of them as they were. Before, a
// shortage while the data were walked left the hatch without the loop and some data with it; the walk now needs no
// memory.
TEST(HatchFailedAllocation, ALoopRemovedGoesFromTheHatchAndEveryDataOrFromNone)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    std::vector<std::vector<std::int32_t>> whole;
    std::vector<std::vector<std::int32_t>> removed;
    {
        KoDbObjectPointer<KoDbHatch> hatch(appendAnnotativeHatchOfThreeLoops(drawing), KoDb::kForWrite);
        whole = loopTypesEverywhere(*hatch);
        ASSERT_GE(whole.size(), 4u);
        ASSERT_EQ(hatch->removeLoopAt(1), Tarn::eOk);
        removed = loopTypesEverywhere(*hatch);
        ASSERT_EQ(removed[0].size(), 2u);
        ASSERT_EQ(hatch->erase(), Tarn::eOk);
    }
    for (const auto& types : removed)
        ASSERT_EQ(types, removed[0]);
    for (const bool nothrow : {true, false}) {
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << (nothrow ? "answering null" : "throwing") << ", nth " << nth);
            KoDbObjectPointer<KoDbHatch> hatch(appendAnnotativeHatchOfThreeLoops(drawing), KoDb::kForWrite);
            ASSERT_EQ(hatch.status(), Tarn::eOk);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                kodb::test::ScopedEitherAllocationFault fault(nothrow, nth);
                try {
                    status = hatch->removeLoopAt(1);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
                fired = fault.failed();
            }
            EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
            EXPECT_EQ(loopTypesEverywhere(*hatch), status == Tarn::eOk ? removed : whole);
            ASSERT_EQ(hatch->erase(), Tarn::eOk);
            if (!fired)
                break;
        }
    }
    host.setWorkingDatabase(nullptr);
}

// A loop made of open objects, a polyline of three sides that a line closes and a line that hangs off a corner, while
// the allocations fail in turn, of both kinds: eOk with the square, or eOutOfMemory with the hatch as it was.
// Before, a polyline that came apart short for want of memory gave the graph of the objects
// too few curves, so that the square was not found and the loop was refused as no loop (eInvalidInput).
TEST(HatchFailedAllocation, ALoopOfOpenObjectsIsFoundWholeOrTheShortageTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbDatabase drawing;
    const KoDbObjectId space = drawing.currentSpaceId();
    auto* sides = new KoDbPolyline;
    for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 10), KoGePoint2d(0, 10)})
        ASSERT_EQ(sides->addVertexAt(sides->numVerts(), p), Tarn::eOk);
    KoArray<KoDbObjectId> ids;
    ids.append(kodb::test::appendToBlock(space, sides));
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(0, 10, 0), KoGePoint3d(0, 0, 0))));
    ids.append(kodb::test::appendToBlock(space, new KoDbLine(KoGePoint3d(10, 10, 0), KoGePoint3d(15, 15, 0))));
    int whole = 0;
    {
        KoDbHatch hatch;
        ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal, ids), Tarn::eOk);
        ASSERT_EQ(hatch.numLoops(), 1);
        KoHatchBoundaryLoop loop;
        std::int32_t type = 0;
        ASSERT_NE(hatch.hatchImp()->getRawLoopDataAt(0, type), nullptr);
        whole = hatch.hatchImp()->getRawLoopDataAt(0, type)->edges()->numEdges();
        ASSERT_EQ(whole, 4);
    }
    // The public form, and the one that takes the loops of several objects at once.
    const std::function<Tarn::ErrorStatus(KoDbHatch&)> forms[] = {
        [&ids](KoDbHatch& hatch) { return hatch.appendLoop(KoDbHatch::kExternal, ids); },
        [&ids](KoDbHatch& hatch) {
            try {
                return hatch.hatchImp()->appendLoop2(KoDbHatch::kExternal, ids, KoArray<KoDbObjectId>(), -1,
                                                     KoGePoint2d(), false, false);
            } catch (const std::bad_alloc&) {
                return Tarn::eOutOfMemory;
            }
        }};
    for (const auto& form : forms)
        for (const bool nothrow : {true, false}) {
            SCOPED_TRACE(testing::Message() << (&form == forms ? "appendLoop, " : "appendLoop2, ")
                                            << (nothrow ? "answering null" : "throwing"));
            int faults = 0;
            std::unique_ptr<KoDbHatch> hatch;
            Tarn::ErrorStatus status = Tarn::eOk;
            kodb::test::sweepAllocations(
                nothrow, [&] { hatch = std::make_unique<KoDbHatch>(); }, [&] { status = form(*hatch); },
                [&](bool fired) {
                    EXPECT_TRUE(status == Tarn::eOk || (fired && status == Tarn::eOutOfMemory)) << status;
                    faults += status == Tarn::eOk ? 0 : 1;
                    ASSERT_EQ(hatch->numLoops(), status == Tarn::eOk ? 1 : 0);
                    if (status == Tarn::eOk) {
                        std::int32_t type = 0;
                        EXPECT_EQ(hatch->hatchImp()->getRawLoopDataAt(0, type)->edges()->numEdges(), whole);
                    }
                });
            EXPECT_GT(faults, 0);
        }
}

// The faces of a filled hatch, a bulged polyline loop and a square of lines round a circle that is its hole, made
// while each allocation of the forms that answer null fails in turn: eOk with every point and index, or
// eOutOfMemory. Before, a point that found no room was left out of its face, and the fill drew it a vertex short
// with eOk.
TEST(HatchFailedAllocation, FillFacesAreWholeOrTheShortageTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoHatchPolyline bulged;
    bulged.closed = true;
    for (const KoGePoint2d& v : {KoGePoint2d(0, 0), KoGePoint2d(4, 0), KoGePoint2d(4, 2), KoGePoint2d(0, 2)})
        bulged.vertices.append(v);
    for (const double b : {0.0, 0.5, 0.0, 0.0})
        bulged.bulges.append(b);
    KoHatchEdgeList ring;
    const KoGePoint2d corners[] = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
    for (int i = 0; i < 4; ++i)
        ring.append(KoDbHatch::kLine, new KoGeLineSeg2d(corners[i], corners[(i + 1) % 4]));
    ring.append(KoDbHatch::kCirArc, new KoGeCircArc2d(KoGePoint2d(15, 5), 2.0));
    const std::vector<kodb::LoopView> loops{{KoDbHatch::kExternal | KoDbHatch::kPolyline, &bulged, nullptr},
                                            {KoDbHatch::kExternal, nullptr, &ring}};
    KoGePoint2dArray wholePoints, points;
    KoArray<std::int32_t> wholeFaces, faces, rectangles;
    ASSERT_EQ(kodb::makeHatchFaces(loops, 0.05, 0, false, wholePoints, wholeFaces, rectangles), Tarn::eOk);
    ASSERT_GT(wholePoints.length(), 12);
    const auto same = [](const KoGePoint2dArray& a, const KoGePoint2dArray& b) {
        if (a.length() != b.length())
            return false;
        for (int i = 0; i < a.length(); ++i)
            if (!a[i].isEqualTo(b[i]))
                return false;
        return true;
    };
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {}, [&] { status = kodb::makeHatchFaces(loops, 0.05, 0, false, points, faces, rectangles); },
        [&](bool fired) {
            if (status != Tarn::eOk) {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                return;
            }
            EXPECT_TRUE(same(points, wholePoints)) << points.length() << " points of " << wholePoints.length();
            EXPECT_EQ(std::vector<std::int32_t>(faces.begin(), faces.end()),
                      std::vector<std::int32_t>(wholeFaces.begin(), wholeFaces.end()));
        });
    EXPECT_GT(reached, 0);
    EXPECT_GT(failures, 0);
}

// A hatch's loops traced again from their objects while lists cannot grow: the trace gives the loop of all four lines
// with its objects and seed, or answers eOutOfMemory with no loops. Before, an id without room left the loop with
// fewer objects, and the trace lost it or found another with eOk.
TEST(HatchFailedAllocation, LoopsTracedAgainAreWholeOrTheShortageTold)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId space = drawing.currentSpaceId();
    KoArray<KoDbObjectId> square;
    const KoGePoint3d ends[][2] = {
        {{-1, 0, 0}, {11, 0, 0}}, {{-1, 10, 0}, {11, 10, 0}}, {{0, -1, 0}, {0, 11, 0}}, {{10, -1, 0}, {10, 11, 0}}};
    for (const auto& [a, b] : ends)
        square.append(kodb::test::appendToBlock(space, new KoDbLine(a, b)));
    auto* made = new KoDbHatch;
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p : {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 10), KoGePoint2d(0, 10)})
        vertices.append(p);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kDerived | KoDbHatch::kPolyline, vertices,
                               KoGeDoubleArray()),
              Tarn::eOk);
    ASSERT_EQ(made->setAssociative(true), Tarn::eOk);
    ASSERT_EQ(made->hatchImp()->setAssocObjIdsAt(0, square), Tarn::eOk);
    KoGePoint2dArray seeds;
    seeds.append(KoGePoint2d(1, 1));
    ASSERT_EQ(made->setHatchSeedPoints(seeds), Tarn::eOk);
    const KoDbObjectId id = kodb::test::appendToBlock(space, made);
    KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForRead);
    ASSERT_EQ(hatch.status(), Tarn::eOk);
    const KoDbImpHatch& h = *hatch->hatchImp();

    std::vector<KoHatchBoundaryLoop> loops;
    KoGePoint2dArray kept;
    KoArray<KoDbObjectId> traced, deadEnds;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            loops.clear();
            kept = KoGePoint2dArray();
            traced = KoArray<KoDbObjectId>();
            deadEnds = KoArray<KoDbObjectId>();
        },
        [&] {
            try {
                status = h.traceHatchBoundary(loops, KoArray<KoDbObjectId>(), kept, traced, deadEnds);
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
        },
        [&](bool fired) {
            if (status != Tarn::eOk) {
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_TRUE(loops.empty());
                return;
            }
            ASSERT_EQ(loops.size(), 1u);
            KoGePoint2d min, max;
            ASSERT_TRUE(KoDbImpHatch::loopBox(loops[0], min, max));
            EXPECT_TRUE(min.isEqualTo(KoGePoint2d(0, 0)) && max.isEqualTo(KoGePoint2d(10, 10)));
            EXPECT_EQ(traced.length(), square.length());
            EXPECT_EQ(kept.length(), 1);
        });
    EXPECT_GT(reached, 0);
    EXPECT_GT(failures, 0);
    host.setWorkingDatabase(nullptr);
}

namespace {

// An annotative hatch whose drawing has a layout viewport at each of its scales keeps one view data for the model
// view and one for each viewport. With each allocation that answers null failing in turn, syncing the views answers
// eOk or eOutOfMemory and leaves every view data in place; before, a viewport list cut short took the views of the
// viewports left out for gone and removed their data with eOk.
TEST(HatchAnnotationFailedAllocation, SyncingTheViewsUnderShortageRemovesNoViewOfAViewport)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId hatchId = appendAnnotativeHatchOfThreeLoops(drawing);
    KoDbObjectContextCollection* scales =
        drawing.objectContextManager()->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
    {
        KoDbObjectPointer<KoDbBlockTableRecord> paper(drawing.imp()->paperSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(paper.status(), Tarn::eOk);
        for (const char16_t* name : {u"1:1", u"1:2", u"1:4"}) {
            auto* viewport = new KoDbViewport;
            KoDbObjectId viewportId;
            ASSERT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
            const std::unique_ptr<KoDbObjectContext> scale(scales->getContext(KoString(name)));
            ASSERT_NE(scale, nullptr);
            ASSERT_EQ(viewport->setAnnotationScale(KoDbAnnotationScale::cast(scale.get())->imp()->scaleId()),
                      Tarn::eOk);
            ASSERT_EQ(viewport->close(), Tarn::eOk);
        }
    }
    KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForWrite);
    KoDbImpHatch& h = *hatch->hatchImp();
    const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(hatch.object());
    const KoString views(u"KODB_ANNOTATIONSCALE_VIEW_COLLECTION");
    ASSERT_EQ(h.syncViewContexts(), Tarn::eOk);
    const int whole = pe->numContexts(hatch.object(), views);
    ASSERT_EQ(whole, 4);
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    kodb::test::sweepNothrowAllocations([&] { ASSERT_EQ(h.syncViewContexts(), Tarn::eOk); },
                                        [&] { status = h.syncViewContexts(); },
                                        [&](bool fired) {
                                            EXPECT_EQ(pe->numContexts(hatch.object(), views), whole);
                                            if (status == Tarn::eOk)
                                                return;
                                            ++failures;
                                            EXPECT_TRUE(fired);
                                            EXPECT_EQ(status, Tarn::eOutOfMemory);
                                        });
    EXPECT_GT(failures, 0);
    // Views the hatch lacks are all made, or the sync is a failure, answered or let out, that leaves the hatch
    // without views as it came; before, a view whose data could not be copied for want of memory read as one the
    // hatch cannot take, and the sync answered eOk without it, and a view that could not be added was passed over
    // with eOk, or left the views made before it on a failure.
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing" : "throwing");
        failures = 0;
        kodb::test::sweepAllocations(
            nothrow,
            [&] {
                ASSERT_EQ(pe->removeAllContexts(hatch.object(), views), Tarn::eOk);
                ASSERT_EQ(pe->numContexts(hatch.object(), views), 0);
            },
            [&] {
                try {
                    status = h.syncViewContexts();
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(pe->numContexts(hatch.object(), views), whole);
                    return;
                }
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(pe->numContexts(hatch.object(), views), 0);
            });
        EXPECT_GT(failures, 0);
    }
    ASSERT_EQ(hatch.close(), Tarn::eOk);
    host.setWorkingDatabase(nullptr);
}

// A paper-oriented annotative hatch of a drawing attached to a host, with a view data for a viewport of its drawing
// whose twist has changed: the end of the attach, with each allocation that answers null failing in turn, brings the
// view data to the viewport's twist, also when the host's views cannot all be listed; before, a list cut short left
// the hatch's views as they were.
TEST(HatchAnnotationFailedAllocation, TheEndOfAnAttachBringsTheHatchesToTheirViewsUnderShortage)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase attached;
    KoDbDatabase hostDrawing;
    host.setWorkingDatabase(&attached);
    const auto addViewport = [](KoDbDatabase& drawing, const char16_t* scaleName) {
        KoDbObjectContextCollection* scales =
            drawing.objectContextManager()->contextCollection(KoString(u"KODB_ANNOTATIONSCALES"));
        const std::unique_ptr<KoDbObjectContext> scale(scales->getContext(KoString(scaleName)));
        EXPECT_NE(scale, nullptr);
        auto* viewport = new KoDbViewport;
        KoDbObjectId viewportId;
        KoDbObjectPointer<KoDbBlockTableRecord> paper(drawing.imp()->paperSpaceId(), KoDb::kForWrite);
        EXPECT_EQ(paper->appendKoDbEntity(viewportId, viewport), Tarn::eOk);
        EXPECT_EQ(viewport->setAnnotationScale(KoDbAnnotationScale::cast(scale.get())->imp()->scaleId()), Tarn::eOk);
        EXPECT_EQ(viewport->close(), Tarn::eOk);
        return viewportId;
    };
    const KoDbObjectId viewportId = addViewport(attached, u"1:2");
    (void)addViewport(hostDrawing, u"1:4");
    auto* made = new KoDbHatch;
    KoGePoint2dArray vertices;
    for (const KoGePoint2d& p : {KoGePoint2d(-5, -5), KoGePoint2d(5, -5), KoGePoint2d(5, 5), KoGePoint2d(-5, -5)})
        vertices.append(p);
    ASSERT_EQ(made->appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline | KoDbHatch::kOrientToPaper, vertices,
                               KoGeDoubleArray()),
              Tarn::eOk);
    ASSERT_EQ(made->setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    const KoDbObjectId hatchId = kodb::test::appendToBlock(attached.currentSpaceId(), made);
    {
        KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForWrite);
        KoDbObject* object = hatch.object();
        ASSERT_EQ(KoDbAnnotativeObjectPE::of(object)->setAnnotative(object, true), Tarn::eOk);
        ASSERT_EQ(hatch->hatchImp()->syncViewContexts(), Tarn::eOk);
    }
    const std::vector<KoDbObjectId>& following = attached.imp()->hatchViewReactor().hatchIds();
    ASSERT_NE(std::find(following.begin(), following.end(), hatchId), following.end());
    // The twist that the hatch's data of the viewport hold.
    const auto heldTwist = [&] {
        KoDbObjectPointer<KoDbHatch> hatch(hatchId, KoDb::kForRead);
        double twist = -1.0;
        hatch->hatchImp()->forEachData([&](KoDbHatchScaleContextData& data) {
            if (const auto* view = KoDbHatchViewContextData::cast(&data); view && view->viewportId() == viewportId)
                twist = view->twistAngle();
        });
        return twist;
    };
    KoDbResolveHatchXrefReactor reactor;
    double twist = 0.0;
    int runs = 0;
    const int reached = kodb::test::sweepNothrowAllocations(
        [&] {
            twist = ++runs % 2 == 0 ? 0.25 : 0.5;
            KoDbObjectPointer<KoDbViewport> viewport(viewportId, KoDb::kForWrite);
            ASSERT_EQ(viewport->setTwistAngle(twist), Tarn::eOk);
            ASSERT_NE(heldTwist(), twist);
            reactor.beginAttach(&hostDrawing, u"attached.zsf", &attached);
        },
        [&] { reactor.endAttach(&hostDrawing); }, [&](bool) { EXPECT_DOUBLE_EQ(heldTwist(), twist); });
    EXPECT_GT(reached, 0);
    host.setWorkingDatabase(nullptr);
}

// A hatch's grip and stretch point into a list that cannot grow: eOk with its centre, or eOutOfMemory with the list
// as it came; before, the centre that found no room was left out with eOk.
TEST(HatchFailedAllocation, TheGripIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbHatch hatch;
    KoGePoint2dArray vertices;
    KoGeDoubleArray bulges;
    for (const KoGePoint2d& corner : {KoGePoint2d(-1, -1), KoGePoint2d(1, -1), KoGePoint2d(1, 1)}) {
        vertices.append(corner);
        bulges.append(0.0);
    }
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, bulges), Tarn::eOk);
    // The loops are measured without a copy, so a shortage is answered, never thrown.
    EXPECT_GT(kodb::test::sweepGripPoints(hatch), 0);
}

// The snaps of a pattern line and the insertion snap into a list that cannot grow: eOk with every point, or
// eOutOfMemory with the list as it came.
TEST(HatchFailedAllocation, EverySnapIsGivenOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbHatch hatch;
    KoGePoint2dArray vertices;
    for (const KoGePoint2d corner :
         {KoGePoint2d(0, 0), KoGePoint2d(10, 0), KoGePoint2d(10, 10), KoGePoint2d(0, 10), KoGePoint2d(0, 0)})
        vertices.append(corner);
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, KoGeDoubleArray()), Tarn::eOk);
    ASSERT_EQ(hatch.setPatternSpace(1.0), Tarn::eOk);
    ASSERT_EQ(hatch.setPattern(KoDbHatch::kUserDefined, u"_U"), Tarn::eOk);
    kodb::test::SnapAt at;
    at.marker = 3;
    at.pick = KoGePoint3d(4, 2.5, 0);
    at.last = KoGePoint3d(-3, 8, 0);
    EXPECT_GT(
        kodb::test::sweepSnaps(
            hatch, {KoDb::kOsModeEnd, KoDb::kOsModeMid, KoDb::kOsModePerp, KoDb::kOsModeNear, KoDb::kOsModeIns}, at),
        0);
    // Lines that are still to be worked out when the snap asks for one: a shortage there is the snap's failure,
    // not a marker that names no line. A pattern that cannot be copied whole lets the shortage out as a throw.
    KoGePoint3dArray whole;
    KoArray<std::int32_t> ids;
    ASSERT_EQ(hatch.getOsnapPoints(KoDb::kOsModeEnd, 3, at.pick, at.last, at.view, whole, ids), Tarn::eOk);
    ASSERT_EQ(whole.length(), 2);
    KoGePoint3dArray points;
    Tarn::ErrorStatus status = Tarn::eOk;
    int failures = 0;
    kodb::test::sweepNothrowAllocations(
        [&] {
            KoDbHatchViewContextData* view = hatch.hatchImp()->currentViewData();
            ASSERT_NE(view, nullptr);
            ASSERT_EQ(view->setEvaluateHatch(true, false), Tarn::eOk);
            points = KoGePoint3dArray();
        },
        [&] {
            try {
                status = hatch.getOsnapPoints(KoDb::kOsModeEnd, 3, at.pick, at.last, at.view, points, ids);
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
        },
        [&](bool) {
            if (status == Tarn::eOk) {
                EXPECT_TRUE(points == whole) << points.length() << " points";
                return;
            }
            ++failures;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            EXPECT_TRUE(points.isEmpty());
        });
    EXPECT_GT(failures, 1);
}

// A loop given in either form into lists that cannot grow: eOk with every vertex and bulge or every edge and kind, or
// eOutOfMemory with both lists as they came; before, an entry that found no room was left out with eOk and the rest
// shifted.
TEST(HatchFailedAllocation, ALoopIsGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbHatch hatch;
    KoGePoint2dArray corners;
    KoGeDoubleArray bulges;
    for (const KoGePoint2d& corner :
         {KoGePoint2d(-1, -1), KoGePoint2d(1, -1), KoGePoint2d(2, 0), KoGePoint2d(1, 1), KoGePoint2d(-1, 1)}) {
        corners.append(corner);
        bulges.append(0.25);
    }
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, corners, bulges), Tarn::eOk);
    KoArray<KoGeCurve2d*> edges;
    KoArray<std::int32_t> kinds;
    for (int i = 0; i < 5; ++i) {
        edges.append(new KoGeLineSeg2d(corners[i], corners[(i + 1) % 5]));
        kinds.append(KoDbHatch::kLine);
    }
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kDefault, edges, kinds), Tarn::eOk);

    // Each run fills two lists that hold an entry already; a list of n entries given whole holds 1 + n.
    const auto sweep = [](auto& first, auto& second, auto fill, int firstWhole, int secondWhole) {
        int failures = 0;
        Tarn::ErrorStatus status = Tarn::eOk;
        kodb::test::sweepNothrowAllocations(
            [&] {
                first = std::remove_reference_t<decltype(first)>();
                second = std::remove_reference_t<decltype(second)>();
                first.setGrowLength(1);
                second.setGrowLength(1);
                first.append(std::remove_cvref_t<decltype(first.first())>{});
                second.append(std::remove_cvref_t<decltype(second.first())>{});
            },
            [&] { status = fill(first, second); },
            [&](bool fired) {
                if (status == Tarn::eOk) {
                    EXPECT_EQ(first.length(), 1 + firstWhole);
                    EXPECT_EQ(second.length(), 1 + secondWhole);
                    return;
                }
                ++failures;
                EXPECT_TRUE(fired);
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(first.length(), 1);
                EXPECT_EQ(second.length(), 1);
            });
        return failures;
    };
    std::int32_t type = 0;
    KoGePoint2dArray vertices;
    KoGeDoubleArray given;
    EXPECT_GT(sweep(
                  vertices, given,
                  [&](KoGePoint2dArray& v, KoGeDoubleArray& b) { return hatch.getLoopAt(0, type, v, b); }, 5, 5),
              0);
    KoArray<const KoGeCurve2d*> curves;
    KoArray<std::int32_t> edgeKinds;
    EXPECT_GT(
        sweep(
            curves, edgeKinds,
            [&](KoArray<const KoGeCurve2d*>& c, KoArray<std::int32_t>& k) { return hatch.getLoopAt(1, type, c, k); }, 5,
            5),
        0);
}

// An annotative hatch in a layout hands out its centre once per scale, with a record each: into a list that cannot
// grow it answers eOutOfMemory with none handed out, where a grip was left out with eOk and its record leaked.
TEST(HatchFailedAllocation, AnnotativeGripsAreGivenWholeOrAFailure)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    const KoDbObjectId id = appendAnnotativeHatchOfThreeLoops(drawing);
    ASSERT_EQ(drawing.setTilemode(false), Tarn::eOk);
    {
        KoDbObjectPointer<KoDbHatch> hatch(id, KoDb::kForWrite);
        ASSERT_EQ(hatch.status(), Tarn::eOk);
        EXPECT_GT(kodb::test::sweepGripData(*hatch), 0);
        hatch->gripStatus(1);
    }
    host.setWorkingDatabase(nullptr);
}

// The hatch's grip and stretch points while memory throws: each query answers eOk with its grip, or eOutOfMemory with
// the caller's list as it came and nothing left behind; no shortage is thrown out of them.
TEST(HatchFailedAllocation, TheGripQueriesAnswerAShortageThatThrows)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbHatch hatch;
    KoGePoint2dArray vertices;
    KoGeDoubleArray bulges;
    for (const auto& [corner, bulge] :
         {std::pair{KoGePoint2d(-1, -1), 0.0}, std::pair{KoGePoint2d(1, -1), 0.5}, std::pair{KoGePoint2d(1, 1), 0.0}}) {
        vertices.append(corner);
        bulges.append(bulge);
    }
    ASSERT_EQ(hatch.appendLoop(KoDbHatch::kExternal | KoDbHatch::kPolyline, vertices, bulges), Tarn::eOk);
    const std::function<Tarn::ErrorStatus(KoGePoint3dArray&)> queries[] = {
        [&](KoGePoint3dArray& points) {
            KoArray<std::int32_t> modes;
            KoArray<std::int32_t> ids;
            return hatch.getGripPoints(points, modes, ids);
        },
        [&](KoGePoint3dArray& points) { return hatch.getStretchPoints(points); },
    };
    KoGePoint3dArray held;
    held.append(KoGePoint3d(-7, -7, -7));
    for (const auto& query : queries) {
        KoGePoint3dArray whole = held;
        ASSERT_EQ(query(whole), Tarn::eOk);
        KoGePoint3dArray points;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool threw = false;
        std::int64_t liveBefore = 0;
        int failures = 0;
        kodb::test::sweepAllocations(
            false,
            [&] {
                points = held;
                liveBefore = kodb::test::threadLiveBlocks();
            },
            [&] {
                threw = false;
                try {
                    status = query(points);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            },
            [&](bool) {
                EXPECT_FALSE(threw);
                if (status == Tarn::eOk) {
                    EXPECT_TRUE(points == whole);
                    return;
                }
                ++failures;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_TRUE(points == held);
                EXPECT_EQ(kodb::test::threadLiveBlocks(), liveBefore) << "left behind";
            });
        EXPECT_GT(failures, 0);
    }
}

} // namespace
