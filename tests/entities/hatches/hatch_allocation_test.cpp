// A hatch and its boundary objects when memory runs out: the boundary objects are closed on every way out, and an
// edit that fails leaves the hatch and its boundary as they were.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/hatches/hatch.h>

#include "support/counting_allocator.h"
#include "support/drawing_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>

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

} // namespace
