// A hatch's watcher of its boundary when memory runs out: the boundary objects are closed on every way out.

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

} // namespace
