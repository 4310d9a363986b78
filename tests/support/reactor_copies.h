#pragma once

// The persistent reactors of an object as ids, plain objects to stand as reactors, and the copy of one object's
// reactors onto another while memory runs out: what the tests of a copy that must take all of them or none share.
// It brings the counting allocator, which a test program may include in one source file only.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>

#include "support/allocations/counting_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace kodb::test {

/// The ids of the object's persistent reactors, in the order of its list.
inline std::vector<KoDbObjectId> persistentReactorIds(const KoDbObject& object)
{
    std::vector<KoDbObjectId> ids;
    if (const KoArray<void*>* reactors = object.reactors())
        for (void* entry : *reactors)
            if (kodbIsPersistentReactor(entry))
                ids.push_back(kodbPersistentReactorObjectId(entry));
    return ids;
}

/// An object of no class of its own, to stand as a persistent reactor.
class Watcher : public KoDbObject
{};

/// Adds count watchers to the drawing, closed, and answers their ids.
inline std::vector<KoDbObjectId> addWatchers(KoDbDatabase& drawing, int count)
{
    std::vector<KoDbObjectId> ids;
    for (int i = 0; i < count; ++i) {
        auto* watcher = new Watcher;
        KoDbObjectId id;
        EXPECT_EQ(drawing.addKoDbObject(id, watcher), Tarn::eOk);
        EXPECT_EQ(watcher->close(), Tarn::eOk);
        ids.push_back(id);
    }
    return ids;
}

/// Copies source onto target with `copyFrom`, the nth array growth failing for each n in turn until a copy goes
/// through. After every copy target holds either its own reactors or every one of its source's, never a part of
/// each, and the copy that goes through gives it its source's. Answers how many copies threw with target's own
/// list kept.
inline int copiesRefusedKeepingOwnReactors(KoDbObjectId target, KoDbObjectId source,
                                           const std::vector<KoDbObjectId>& own,
                                           const std::vector<KoDbObjectId>& theirs)
{
    KoDbObjectPointer<KoDbObject> from(source, KoDb::kForRead);
    EXPECT_EQ(from.status(), Tarn::eOk);
    if (from.status() != Tarn::eOk)
        return 0;
    int refused = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "array growth " << nth);
        KoDbObjectPointer<KoDbObject> to(target, KoDb::kForWrite);
        EXPECT_EQ(to.status(), Tarn::eOk);
        if (to.status() != Tarn::eOk)
            return refused;
        bool fired = false;
        bool threw = false;
        {
            ScopedNothrowAllocationFault fault(nth);
            try {
                (void)to->copyFrom(from.object());
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            fired = fault.failed();
        }
        const std::vector<KoDbObjectId> now = persistentReactorIds(*to.object());
        EXPECT_TRUE(now == own || now == theirs) << now.size() << " reactors";
        refused += threw && now == own ? 1 : 0;
        if (!fired) {
            EXPECT_EQ(now, theirs);
            return refused;
        }
    }
}

} // namespace kodb::test
