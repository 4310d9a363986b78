#include "parametric/dynblocks/door_drawing.h"
#include "parametric/dynblocks/references/definition_walk.h"
#include "parametric/dynblocks/references/history_chain.h"
#include "parametric/dynblocks/references/reference_imp.h"
#include "parametric/dynblocks/references/representations/representation_cache.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/fresh_process.h"

#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>
#include <kodb/parametric/dynblocks/block_ref_context.h>
#include <kodb/parametric/dynblocks/block_representation.h>
#include <kodb/parametric/dynblocks/insertion_points.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace kodb::test;

// Making a reference's view and listing its properties registers the reference's cached context, which puts a
// reactor on the reference. Memory that runs out at any allocation of it leaves the reference closed and no freed
// reactor on it: the reference takes a later set, and the drawing goes away cleanly.
TEST(DynamicPropertyFailedAllocation, ViewAndPropertyListFailedAtEachAllocationLeaveTheReferenceUsable)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        {
            DoorDrawing door;
            const std::vector<KoDbObjectId> refs{
                door.reference, appendToBlock(door.database.currentSpaceId(),
                                              new KoDbBlockReference(KoGePoint3d(30.0, 0, 0), door.block))};
            for (const KoDbObjectId reference : refs)
                ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
            int listed = -1;
            {
                ScopedAllocationFault fault(nth);
                try {
                    KoDbDynBlockReference dynamic(refs[1]);
                    KoArray<KoDbDynBlockReferenceProperty> properties;
                    dynamic.getBlockProperties(properties);
                    listed = properties.length();
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            if (fired)
                ++faults;
            else
                EXPECT_GT(listed, 0);
            EXPECT_EQ(shownWidth(refs[1]), 12.0);
            ASSERT_EQ(setProperty(refs[1], u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
            EXPECT_EQ(shownWidth(refs[1]), 16.0);
            ASSERT_EQ(setProperty(refs[0], u"Distance", KoDbEvalVariant(18.0)), Tarn::eOk);
            EXPECT_EQ(shownWidth(refs[0]), 18.0);
        }
        if (!fired)
            break;
    }
    EXPECT_GE(faults, 5);
}

// A set that runs out of memory at any of its allocations, also where it takes a result an earlier set reached,
// leaves no freed reactor on the reference: the drawing goes away cleanly.
TEST(DynamicPropertyFailedAllocation, SetFailedAtEachAllocationLeavesNoFreedReactor)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        {
            DoorDrawing door;
            ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
            std::vector<KoDbObjectId> refs{door.reference};
            for (int i = 1; i < 5; ++i)
                refs.push_back(appendToBlock(door.database.currentSpaceId(),
                                             new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), door.block)));
            for (const KoDbObjectId reference : refs)
                ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
            ASSERT_EQ(setProperty(refs[0], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
            ASSERT_EQ(setProperty(refs[1], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
            ScopedAllocationFault fault(nth);
            try {
                (void)setProperty(refs[2], u"Distance", KoDbEvalVariant(14.0));
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 5);
}

// A set that runs out of memory at any of its allocations leaves no result behind that a later set could take
// for its own: the drawing may be half changed. The reference then takes a set to another value and shows it, and
// a set from the state the earlier sets reached still shows what it was set to.
TEST(DynamicPropertyFailedAllocation, SetFailedAtEachAllocationLeavesLaterSetsTheirValues)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        {
            DoorDrawing door;
            ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
            std::vector<KoDbObjectId> refs{door.reference};
            for (int i = 1; i < 5; ++i)
                refs.push_back(appendToBlock(door.database.currentSpaceId(),
                                             new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), door.block)));
            for (const KoDbObjectId reference : refs)
                ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
            ASSERT_EQ(setProperty(refs[0], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
            ASSERT_EQ(setProperty(refs[1], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
            {
                ScopedAllocationFault fault(nth);
                try {
                    (void)setProperty(refs[2], u"Distance", KoDbEvalVariant(14.0));
                } catch (const std::bad_alloc&) {
                }
                fired = fault.failed();
            }
            ASSERT_EQ(setProperty(refs[2], u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
            ASSERT_EQ(setProperty(refs[3], u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
            const double expected[] = {14.0, 14.0, 16.0, 14.0, 12.0};
            for (std::size_t i = 0; i < refs.size(); ++i)
                EXPECT_EQ(shownWidth(refs[i]), expected[i]) << "reference " << i;
        }
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 5);
}

// The door references of a form: all set to 12, then the earlier sets of the form.
struct SetForm
{
    int doors;
    std::vector<std::pair<int, double>> before;
};

std::vector<KoDbObjectId> placeDoors(DoorDrawing& door, const SetForm& form, std::vector<double>& widths)
{
    std::vector<KoDbObjectId> refs{door.reference};
    for (int i = 1; i < form.doors; ++i)
        refs.push_back(appendToBlock(door.database.currentSpaceId(),
                                     new KoDbBlockReference(KoGePoint3d(30.0 * i, 0, 0), door.block)));
    widths.assign(refs.size(), 12.0);
    for (const KoDbObjectId reference : refs)
        EXPECT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
    for (const auto& [index, width] : form.before) {
        EXPECT_EQ(setProperty(refs[index], u"Distance", KoDbEvalVariant(width)), Tarn::eOk);
        widths[index] = width;
    }
    return refs;
}

// After a set of the last reference to 14 that answered status or threw: it shows the width it showed or 14, as the
// set answered (either, when it threw), no other reference changed, and a next set to 16 shows that and is what its
// instance data hold.
void expectSetOfLastLeftWhole(const std::vector<KoDbObjectId>& refs, const std::vector<double>& widths,
                              Tarn::ErrorStatus status, bool threw)
{
    const KoDbObjectId set = refs.back();
    const double shown = shownWidth(set);
    if (threw)
        EXPECT_TRUE(shown == widths.back() || shown == 14.0) << shown;
    else
        EXPECT_EQ(shown, status == Tarn::eOk ? 14.0 : widths.back()) << "status " << int(status);
    for (std::size_t i = 0; i + 1 < refs.size(); ++i)
        EXPECT_EQ(shownWidth(refs[i]), widths[i]) << "reference " << i;
    EXPECT_EQ(setProperty(set, u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
    EXPECT_EQ(shownWidth(set), 16.0);
    EXPECT_EQ(propertyValue(set, u"Distance").real(), 16.0);
}

// A list that cannot grow while a set works (the nodes it activates, the references that share a block, the
// entities to copy or to stretch) fails the set: it answers a failure and the reference shows what it showed, or
// it answers eOk and shows its value. No other reference changes, and the next set works.
TEST(DynamicPropertyFailedAllocation, SetWhoseListsCannotGrowAnswersWhatItDid)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Two references that share their block, and three of which one has a block of its own.
    const SetForm forms[] = {{2, {}}, {3, {{0, 14.0}}}};
    for (const SetForm& form : forms) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << form.doors << " doors, array growth " << nth);
            bool fired = false;
            DoorDrawing door;
            std::vector<double> widths;
            const std::vector<KoDbObjectId> refs = placeDoors(door, form, widths);
            const KoDbObjectId set = refs.back();
            Tarn::ErrorStatus status = Tarn::eOk;
            {
                ScopedNothrowAllocationFault fault(nth);
                status = setProperty(set, u"Distance", KoDbEvalVariant(14.0));
                fired = fault.failed();
            }
            if (status == Tarn::eOk)
                widths.back() = 14.0;
            for (std::size_t i = 0; i < refs.size(); ++i)
                EXPECT_EQ(shownWidth(refs[i]), widths[i]) << "reference " << i << ", status " << int(status);
            ASSERT_EQ(setProperty(set, u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
            EXPECT_EQ(shownWidth(set), 16.0);
            EXPECT_EQ(propertyValue(set, u"Distance").real(), 16.0);
            if (!fired)
                break;
            ++faults;
        }
        EXPECT_GE(faults, 5);
    }
}

// A set that runs out of memory at any allocation, also while its representation ends (where the reference is
// recorded as changed and compacted with equal ones), lets the failure reach its caller and does not end the
// process. The reference shows the width it showed, or the one it was set to when the set had done its work, and
// its instance data say the same: the next set shows its own value. No other reference changes.
TEST(DynamicPropertyFailedAllocation, SetFailedAtEachAllocationEndsNoProcess)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Undo on, so that the end of the representation records the reference's change.
    const SetForm forms[] = {{2, {}}, {3, {{0, 14.0}}}};
    for (const SetForm& form : forms) {
        int faults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << form.doors << " doors, allocation " << nth);
            bool fired = false;
            DoorDrawing door;
            ASSERT_EQ(kodbiForceUndo(&door.database), Tarn::eOk);
            std::vector<double> widths;
            const std::vector<KoDbObjectId> refs = placeDoors(door, form, widths);
            const KoDbObjectId set = refs.back();
            Tarn::ErrorStatus status = Tarn::eOk;
            bool threw = false;
            {
                ScopedAllocationFault fault(nth);
                try {
                    status = setProperty(set, u"Distance", KoDbEvalVariant(14.0));
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                fired = fault.failed();
            }
            expectSetOfLastLeftWhole(refs, widths, status, threw);
            if (!fired)
                break;
            ++faults;
        }
        EXPECT_GE(faults, 5);
    }
}

// The objects that the reference's data cache owns and does not list, erased ones aside: an entry that a failed
// write took out and did not erase.
int unlistedCacheEntries(KoDbDatabase& database, KoDbObjectId referenceId)
{
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    KoDbDictionary* cache = nullptr;
    if (reference.status() != Tarn::eOk ||
        kodb::dynblocks::openKeptDataCache(reference.object(), KoDb::kForRead, cache) != Tarn::eOk)
        return 0;
    const KoDbObjectId cacheId = cache->objectId();
    int unlisted = 0;
    for (std::uint64_t handle = 1; handle < database.handseed().value(); ++handle) {
        KoDbObjectId id;
        if (database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk || id.isErased())
            continue;
        const KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
        if (object.status() == Tarn::eOk && object->ownerId() == cacheId && !cache->has(id))
            ++unlisted;
    }
    (void)cache->close();
    return unlisted;
}

// The history of edits that a reference keeps; none when it keeps none.
std::vector<kodb::dynblocks::HistoryEntry> historyOf(KoDbObjectId referenceId)
{
    KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
    EXPECT_EQ(reference.status(), Tarn::eOk);
    KoDbBlockRefContext context(reference.object(), kDoorGraphKey);
    resbuf* chain = nullptr;
    std::vector<kodb::dynblocks::HistoryEntry> entries;
    if (context.imp()->readCacheEntry(kodb::dynblocks::kHistorySuffix, chain) == Tarn::eOk)
        entries = kodb::dynblocks::historyEntries(chain);
    (void)koutRelRb(chain);
    return entries;
}

// Memory that stays short fails the set and, a few allocations later, what the set does about the first failure.
// Either way the reference shows a width that its instance data hold, so that a later set stretches from it, and no
// other reference changes. Two references take the full update; in the third form the set takes the result that a
// set of the first reference reached from the same state.
TEST(DynamicPropertyFailedAllocation, SetUnderLastingShortageLeavesTheReferenceAndItsDataTogether)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const SetForm forms[] = {{2, {}}, {3, {{0, 14.0}}}};
    for (const SetForm& form : forms) {
        int doubleFaults = 0;
        for (std::int64_t nth = 1;; ++nth) {
            bool fired = false;
            for (const std::int64_t again : {1, 3, 9, 27}) {
                SCOPED_TRACE(testing::Message()
                             << form.doors << " doors, allocation " << nth << " and " << again << " after it");
                DoorDrawing door;
                std::vector<double> widths;
                const std::vector<KoDbObjectId> refs = placeDoors(door, form, widths);
                const KoDbObjectId set = refs.back();
                Tarn::ErrorStatus status = Tarn::eOk;
                bool threw = false;
                bool both = false;
                {
                    ScopedAllocationFault fault(nth, again);
                    const std::int64_t armed = gFailingAllocation.load();
                    try {
                        status = setProperty(set, u"Distance", KoDbEvalVariant(14.0));
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                    fired = fired || gFailingAllocation.load() != armed;
                    both = fault.failed();
                }
                doubleFaults += both ? 1 : 0;
                EXPECT_EQ(unlistedCacheEntries(door.database, set), 0);
                expectSetOfLastLeftWhole(refs, widths, status, threw);
                if (HasFailure())
                    return;
            }
            if (!fired)
                break;
        }
        EXPECT_GE(doubleFaults, 20);
    }
}

// A flip of the door is an edit that its reference keeps in its history. Memory that stays short fails the flip and,
// a few allocations later or at every one after, what the flip does about the first failure: a reference that shows
// the door unflipped again keeps no entry of the flip and takes the flip tried again, and a flip that answers eOk
// keeps the entry a flip makes.
TEST(DynamicPropertyFailedAllocation, FlipUnderLastingShortageKeepsTheHistoryOfWhatTheReferenceShows)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const KoDbEvalVariant flipped(static_cast<std::int16_t>(1));
    std::vector<kodb::dynblocks::HistoryEntry> done;
    {
        DoorDrawing door;
        ASSERT_EQ(setProperty(door.reference, u"Flip state", flipped), Tarn::eOk);
        done = historyOf(door.reference);
        ASSERT_EQ(done.size(), 1u);
    }
    int takenBack = 0;
    constexpr std::int64_t kForGood = -1;
    for (std::int64_t nth = 1;; ++nth) {
        bool fired = false;
        for (const std::int64_t again : {kForGood, std::int64_t{1}, std::int64_t{3}, std::int64_t{9}}) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth << " and " << again << " after it");
            DoorDrawing door;
            Tarn::ErrorStatus status = Tarn::eOk;
            {
                std::optional<ScopedAllocationFault> fault;
                std::optional<ScopedLastingAllocationFault> forGood;
                if (again == kForGood)
                    forGood.emplace(nth);
                else
                    fault.emplace(nth, again);
                const std::int64_t armed = gFailingAllocation.load();
                try {
                    status = setProperty(door.reference, u"Flip state", flipped);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
                fired = fired || (forGood ? forGood->failed() : gFailingAllocation.load() != armed);
            }
            const bool shownFlipped = shownWidth(door.reference, true) < 0;
            const std::vector<kodb::dynblocks::HistoryEntry> kept = historyOf(door.reference);
            if (!shownFlipped) {
                ++takenBack;
                EXPECT_TRUE(kept.empty()) << kept.size() << " entries, status " << int(status);
            } else {
                EXPECT_EQ(status, Tarn::eOk) << "shown flipped";
                EXPECT_TRUE(kodb::dynblocks::sameHistory(kept, done)) << kept.size() << " entries";
            }
            // The flip tried again from the door as it was, with memory enough, is taken: nothing that the failed
            // one opened stays open.
            if (!shownFlipped) {
                EXPECT_EQ(setProperty(door.reference, u"Flip state", flipped), Tarn::eOk);
            }
            if (HasFailure())
                return;
        }
        if (!fired)
            break;
    }
    EXPECT_GE(takenBack, 10);
}

// An entry set in a reference's data cache, on a reference that has no cache yet, so that the set makes the
// reference's dictionaries, or in place of an entry of the same name: a set that runs out of memory at any
// allocation, of either kind, answers the shortage or lets it out with the entry it replaces standing, and leaves
// every dictionary closed, so that the set made again with memory enough stands.
TEST(DynamicPropertyFailedAllocation, ACacheEntryThatRunsOutOfMemoryLeavesTheCacheAsItWas)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // The entry under the name, null when there is none.
    const auto entryOf = [](KoDbObjectId referenceId) {
        KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForRead);
        KoDbDictionary* cache = nullptr;
        KoDbObjectId id;
        if (reference.status() == Tarn::eOk &&
            kodb::dynblocks::openKeptDataCache(reference.object(), KoDb::kForRead, cache) == Tarn::eOk) {
            (void)cache->getAt(u"TARN_ENHANCEDBLOCKPROBE", id);
            (void)cache->close();
        }
        return id;
    };
    const auto setEntry = [](KoDbObjectId referenceId, KoDbObjectId& id) {
        KoDbObjectPointer<KoDbBlockReference> reference(referenceId, KoDb::kForWrite);
        EXPECT_EQ(reference.status(), Tarn::eOk);
        KoDbBlockRefContext context(reference.object(), kDoorGraphKey);
        // The cache takes the entry open, or deletes it.
        auto* record = new KoDbXrecord;
        const Tarn::ErrorStatus status = context.imp()->setCacheEntry(u"PROBE", record, id);
        if (status == Tarn::eOk) {
            EXPECT_EQ(record->close(), Tarn::eOk);
        }
        return status;
    };
    for (const bool replacing : {false, true}) {
        for (const bool nothrow : {false, true}) {
            SCOPED_TRACE(replacing ? "in place of an entry" : "in a cache not yet made");
            SCOPED_TRACE(nothrow ? "allocations that answer null" : "any allocation");
            int faults = 0;
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(nth);
                DoorDrawing door;
                KoDbObjectId before;
                if (replacing) {
                    ASSERT_EQ(setEntry(door.reference, before), Tarn::eOk);
                }
                Tarn::ErrorStatus status = Tarn::eOk;
                KoDbObjectId id;
                bool fired = false;
                {
                    ScopedEitherAllocationFault fault(nothrow, nth);
                    try {
                        status = setEntry(door.reference, id);
                    } catch (const std::bad_alloc&) {
                        status = Tarn::eOutOfMemory;
                    }
                    fired = fault.failed();
                }
                if (status == Tarn::eOk) {
                    EXPECT_EQ(entryOf(door.reference), id);
                    EXPECT_TRUE(!replacing || before.isErased());
                } else {
                    ++faults;
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(entryOf(door.reference), before);
                    EXPECT_TRUE(!replacing || !before.isErased());
                }
                KoDbObjectId again;
                ASSERT_EQ(setEntry(door.reference, again), Tarn::eOk);
                EXPECT_EQ(entryOf(door.reference), again);
                if (!fired)
                    break;
            }
            EXPECT_GE(faults, nothrow ? 1 : 5);
        }
    }
}

// A representation made for a reference open for read upgrades it to point it at the copy: memory that runs out
// meanwhile leaves the reference open for read, as its caller opened it, so that the caller's close ends it.
TEST(DynamicPropertyFailedAllocation, RepresentationFailedAtEachAllocationLeavesTheReferenceOpenForRead)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    KoDbBlockRepresentation* representation =
        KoDbBlockRepresentation::cast(KoDbBlockReference::desc()->queryX(KoDbBlockRepresentation::desc()));
    ASSERT_NE(representation, nullptr);
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        DoorDrawing door;
        KoDbBlockReference* reference = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
        {
            ScopedAllocationFault fault(nth);
            try {
                (void)representation->createRepresentation(reference);
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        EXPECT_FALSE(reference->isWriteEnabled());
        ASSERT_EQ(reference->close(), Tarn::eOk);
        ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(16.0)), Tarn::eOk);
        EXPECT_EQ(shownWidth(door.reference), 16.0);
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 5);
}

// The transient reactors that an object carries.
int transientReactors(const KoDbObject& object)
{
    int count = 0;
    if (const KoArray<void*>* reactors = object.reactors())
        for (int i = 0; i < reactors->length(); ++i)
            count += (reinterpret_cast<std::uintptr_t>((*reactors)[i]) & 1) == 0 ? 1 : 0;
    return count;
}

// Pairing an element with its authoring entity, when a block is edited, hangs a reactor of the pair on each: memory
// that runs out at any allocation of it leaves a reactor only where a pair the manager keeps watches, and no
// authoring entity open.
TEST(DynamicPropertyFailedAllocation, PairingFailedAtEachAllocationLeavesNoReactorOfAPairItForgot)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        DoorDrawing door;
        KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&door.database);
        ASSERT_NE(manager, nullptr);
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        ASSERT_EQ(KoDbEvalGraph::getGraph(block, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        KoArray<std::uint32_t> nodes;
        ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
        KoDbObject* node = nullptr;
        ASSERT_EQ(graph->getNode(nodes[0], KoDb::kForWrite, node), Tarn::eOk);
        auto* element = KoDbBlockElement::cast(node);
        ASSERT_NE(element, nullptr);
        const int before = transientReactors(*element);
        {
            ScopedAllocationFault fault(nth);
            try {
                (void)element->onBeginEdit(block);
            } catch (const std::bad_alloc&) {
            }
            fired = fault.failed();
        }
        const int pairs = manager->getCount();
        // A reactor list that finds no room drops the reactor unseen, so a pair may watch less; none watches more.
        EXPECT_LE(transientReactors(*element) - before, pairs);
        ASSERT_EQ(element->close(), Tarn::eOk);
        ASSERT_EQ(graph->close(), Tarn::eOk);
        int onEntities = 0;
        KoDbBlockTableRecordIterator* raw = nullptr;
        ASSERT_EQ(block->newIterator(raw), Tarn::eOk);
        for (const std::unique_ptr<KoDbBlockTableRecordIterator> walk(raw); !walk->done(); walk->step()) {
            KoDbEntity* entity = nullptr;
            ASSERT_EQ(walk->getEntity(entity, KoDb::kForRead), Tarn::eOk);
            if (KoDbBlockElementEntity::cast(entity))
                onEntities += transientReactors(*entity);
            ASSERT_EQ(entity->close(), Tarn::eOk);
        }
        EXPECT_LE(onEntities, pairs);
        ASSERT_EQ(block->close(), Tarn::eOk);
        if (!fired) {
            EXPECT_EQ(pairs, 1);
            break;
        }
        ++faults;
    }
    EXPECT_GE(faults, 5);
}

// The door's elements that a change of chaining or of a selection touches, found by their class, with a polar stretch
// of its own so that a rotate-only selection has a node to follow.
struct DoorElements
{
    explicit DoorElements(DoorDrawing& door)
    {
        KoDbBlockTableRecord* record = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(record, door.block, KoDb::kForRead), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
        auto* made = new KoDbBlockPolarStretchAction(u"Turn", KoGePoint3d(5, 25, 0));
        EXPECT_EQ(graph->addNode(made, polarNode), Tarn::eOk);
        polar = made->objectId();
        EXPECT_EQ(made->close(), Tarn::eOk);
        KoArray<std::uint32_t> ids;
        EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
        for (int i = 0; i < ids.length(); ++i) {
            KoDbObject* node = nullptr;
            EXPECT_EQ(graph->getNode(ids[i], KoDb::kForRead, node), Tarn::eOk);
            if (KoDbBlockLinearParameter::cast(node))
                std::tie(width, widthNode) = std::pair(node->objectId(), ids[i]);
            else if (KoDbBlockFlipAction::cast(node))
                std::tie(mirror, mirrorNode) = std::pair(node->objectId(), ids[i]);
            else if (KoDbBlockStretchAction::cast(node))
                std::tie(stretch, stretchNode) = std::pair(node->objectId(), ids[i]);
            EXPECT_EQ(node->close(), Tarn::eOk);
        }
        EXPECT_EQ(graph->close(), Tarn::eOk);
        EXPECT_EQ(record->close(), Tarn::eOk);
        graphOwner = door.block;
    }

    KoDbObjectId graphOwner;
    KoDbObjectId width, mirror, stretch, polar;
    std::uint32_t widthNode = 0, mirrorNode = 0, stretchNode = 0, polarNode = 0;
};

// What those changes may leave behind: the width's chaining, the mirror's and the polar stretch's sets, and every
// edge of the graph.
struct ChainState
{
    bool chains = false;
    std::vector<KoDbObjectId> selection;
    std::vector<std::uint32_t> elements;
    std::vector<KoDbObjectId> rotateOnly;
    std::vector<std::uint32_t> rotateOnlyElements;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    bool operator==(const ChainState&) const = default;
    bool hasEdge(std::uint32_t from, std::uint32_t to) const
    {
        return std::find(edges.begin(), edges.end(), std::pair(from, to)) != edges.end();
    }
};

template <class T>
std::vector<T> asVector(const KoArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

ChainState stateOf(const DoorElements& door)
{
    ChainState state;
    KoDbBlockLinearParameter* width = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(width, door.width, KoDb::kForRead), Tarn::eOk);
    state.chains = width->chainActions();
    EXPECT_EQ(width->close(), Tarn::eOk);
    KoDbBlockFlipAction* mirror = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(mirror, door.mirror, KoDb::kForRead), Tarn::eOk);
    state.selection = asVector(mirror->selectionSet());
    state.elements = asVector(mirror->elementSelectionSet());
    EXPECT_EQ(mirror->close(), Tarn::eOk);
    KoDbBlockPolarStretchAction* polar = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(polar, door.polar, KoDb::kForRead), Tarn::eOk);
    state.rotateOnly = asVector(polar->rotateOnlySelectionSet());
    state.rotateOnlyElements = asVector(polar->rotateOnlyElementSelectionSet());
    EXPECT_EQ(polar->close(), Tarn::eOk);
    KoDbBlockTableRecord* record = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(record, door.graphOwner, KoDb::kForRead), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    EXPECT_EQ(KoDbEvalGraph::getGraph(record, kDoorGraphKey, graph, KoDb::kForRead), Tarn::eOk);
    KoArray<std::uint32_t> ids;
    EXPECT_EQ(graph->getAllNodes(ids), Tarn::eOk);
    for (int i = 0; i < ids.length(); ++i) {
        KoArray<KoDbEvalEdgeInfo*> edges;
        EXPECT_EQ(graph->getOutgoingEdges(ids[i], edges), Tarn::eOk);
        for (int j = 0; j < edges.length(); ++j) {
            state.edges.emplace_back(edges[j]->from(), edges[j]->to());
            delete edges[j];
        }
    }
    EXPECT_EQ(graph->close(), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return state;
}

template <class Element>
Tarn::ErrorStatus changeOpened(KoDbObjectId id, const std::function<Tarn::ErrorStatus(Element&)>& change)
{
    Element* element = nullptr;
    if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(element, id, KoDb::kForWrite); status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = change(*element);
    EXPECT_EQ(element->close(), Tarn::eOk);
    return status;
}

struct ChainChange
{
    const char* name;
    std::function<Tarn::ErrorStatus(const DoorElements&, const KoDbObjectIdArray& selection)> run;
    // Whether a change that answered eOk did its whole work.
    std::function<bool(const DoorElements&, const ChainState& before, const ChainState& after)> done;
    // Whether a failure may leave the change made in part: a chaining whose walk ended at an action's failure
    // keeps the flag, and the actions rebuilt before it.
    bool partOnFailure = false;
};

// A change of an element's chaining or of an action's selection walks every node of the graph. When that list
// cannot grow the change answers the failure and leaves the flag, the sets and the edges as they were, or answers
// eOk with all of its work done; never eOk with the sets of a list cut short.
TEST(DynamicBlockFailedAllocation, ChainingAndSelectionsWhoseNodeListCannotGrowChangeNothing)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    const std::vector<ChainChange> changes{
        {"chaining",
         [](const DoorElements& door, const KoDbObjectIdArray&) {
             return changeOpened<KoDbBlockLinearParameter>(
                 door.width, [](KoDbBlockLinearParameter& width) { return width.setChainActions(true); });
         },
         [](const DoorElements& door, const ChainState& before, const ChainState& after) {
             return !before.chains && after.chains && after.hasEdge(door.mirrorNode, door.widthNode);
         },
         true},
        {"selection",
         [](const DoorElements& door, const KoDbObjectIdArray& selection) {
             return changeOpened<KoDbBlockFlipAction>(
                 door.mirror, [&](KoDbBlockFlipAction& mirror) { return mirror.setSelectionSet(selection); });
         },
         [](const DoorElements& door, const ChainState&, const ChainState& after) {
             return after.selection == std::vector<KoDbObjectId>{door.stretch} &&
                    after.elements == std::vector<std::uint32_t>{door.stretchNode};
         }},
        {"rotate-only selection",
         [](const DoorElements& door, const KoDbObjectIdArray& selection) {
             return changeOpened<KoDbBlockPolarStretchAction>(door.polar, [&](KoDbBlockPolarStretchAction& polar) {
                 return polar.setRotateOnlySelectionSet(selection);
             });
         },
         [](const DoorElements& door, const ChainState&, const ChainState& after) {
             return after.rotateOnly == std::vector<KoDbObjectId>{door.stretch} &&
                    after.rotateOnlyElements == std::vector<std::uint32_t>{door.stretchNode} &&
                    after.hasEdge(door.polarNode, door.stretchNode);
         }},
    };
    for (const ChainChange& change : changes) {
        SCOPED_TRACE(change.name);
        int untouched = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            DoorDrawing door;
            const DoorElements elements(door);
            const ChainState before = stateOf(elements);
            ASSERT_TRUE(before.hasEdge(elements.mirrorNode, elements.stretchNode));
            KoDbObjectIdArray selection;
            ASSERT_EQ(selection.append(elements.stretch), 0);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                ScopedNothrowAllocationFault fault(nth);
                status = change.run(elements, selection);
                fired = fault.failed();
            }
            const ChainState after = stateOf(elements);
            if (status == Tarn::eOk) {
                EXPECT_TRUE(change.done(elements, before, after));
            } else {
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                if (after == before)
                    ++untouched;
                else
                    EXPECT_TRUE(change.partOnFailure);
            }
            if (!fired)
                break;
        }
        EXPECT_GE(untouched, 1);
    }
}

class Listener : public KoDbObjectReactor
{};

// A walk of a definition whose objects each hold two reactors already, so that the watch's reactor makes their
// lists grow, is made again by a set whose list growths fail in turn: whatever the set answers or lets out, every
// object is closed; before, an object whose list could not take the watch stayed open for read.
TEST(DynamicPropertyFailedAllocation, AWatchOfTheDefinitionCutShortLeavesItsObjectsClosed)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    Listener first;
    Listener second;
    int faults = 0;
    int thrown = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        bool fired = false;
        {
            DoorDrawing door;
            ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
            kodb::dynblocks::forgetDefinitionWalk();
            kodb::dynblocks::resetRepresentationCache();
            std::vector<KoDbObjectId> held;
            for (std::uint64_t handle = 1; handle < door.database.handseed().value(); ++handle) {
                KoDbObjectId id;
                KoDbObject* object = nullptr;
                if (door.database.getKoDbObjectId(id, false, KoDbHandle(handle)) != Tarn::eOk || id.isNull() ||
                    kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
                    continue;
                object->addReactor(&first);
                object->addReactor(&second);
                (void)object->close();
                held.push_back(id);
            }
            {
                ScopedNothrowAllocationFault fault(nth);
                try {
                    (void)setProperty(door.reference, u"Distance", KoDbEvalVariant(16.0));
                } catch (const std::bad_alloc&) {
                    ++thrown;
                }
                fired = fault.failed();
            }
            EXPECT_EQ(objectsLeftOpen(door.database), std::vector<std::uint64_t>{});
            kodb::dynblocks::forgetDefinitionWalk();
            for (const KoDbObjectId id : held) {
                KoDbObject* object = nullptr;
                if (kodbOpenKoDbObject(object, id, KoDb::kForRead, true) != Tarn::eOk)
                    continue;
                object->removeReactor(&first);
                object->removeReactor(&second);
                (void)object->close();
            }
        }
        if (!fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 5);
    EXPECT_GE(thrown, 1) << "no reactor list was refused";
}

} // namespace

// The first flip of a door, in a drawing where no flip was made before, failed at each allocation in turn: it
// answers eOk with the door flipped, its "Flip state" 1 and an entry in its history, or it answers a failure with
// the door, the property and the history as they were. Either way the flip made again with memory enough flips the
// door (or keeps it flipped) and the property follows. It runs in a process of its own: the first flip of a process
// is the one that walks the definition and makes the representation afresh.
void sweepAFirstFlip()
{
    const KoDbEvalVariant flipped(static_cast<std::int16_t>(1));
    int faults = 0;
    for (std::int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth);
        DoorDrawing door;
        Tarn::ErrorStatus status = Tarn::eOk;
        bool fired = false;
        {
            KoDbDynBlockReference dynamic(door.reference);
            KoArray<KoDbDynBlockReferenceProperty> properties;
            dynamic.getBlockProperties(properties);
            auto* flip = std::find_if(properties.begin(), properties.end(),
                                      [](const auto& property) { return property.propertyName() == u"Flip state"; });
            ASSERT_NE(flip, properties.end());
            ScopedAllocationFault fault(nth);
            try {
                status = flip->setValue(flipped);
            } catch (const std::bad_alloc&) {
                status = Tarn::eOutOfMemory;
            }
            fired = fault.failed();
        }
        const bool shownFlipped = shownWidth(door.reference, true) < 0;
        EXPECT_EQ(shownFlipped, status == Tarn::eOk) << "status " << int(status);
        EXPECT_EQ(propertyValue(door.reference, u"Flip state").int16(), shownFlipped ? 1 : 0);
        EXPECT_EQ(historyOf(door.reference).size(), shownFlipped ? 1u : 0u);
        EXPECT_EQ(setProperty(door.reference, u"Flip state", flipped), Tarn::eOk);
        EXPECT_LT(shownWidth(door.reference, true), 0);
        EXPECT_EQ(propertyValue(door.reference, u"Flip state").int16(), 1);
        if (testing::Test::HasFailure() || !fired)
            break;
        ++faults;
    }
    EXPECT_GE(faults, 100);
}

TEST(DynamicPropertyFailedAllocation, AFirstFlipFailedAtEachAllocationIsWholeOrNone)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    inFreshProcess(sweepAFirstFlip);
}

namespace {

// The parameters, grips, allowed values, insertion points and element pairs of a dynamic block, listed into lists
// that cannot grow, at any growth, come out whole or as eOutOfMemory with the lists as they came. Before, each came
// out short with eOk, and a point could go in without its direction, or an element without its entity.
TEST(DynamicBlockListsFailedAllocation, AReferencesListsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    DoorDrawing door;
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForRead), Tarn::eOk);
    KoDbBlockRefContext context(reference, kDoorGraphKey);
    ASSERT_TRUE(context.isEnhancedBlock(false));
    int failures = 0;

    KoArray<KoDbBlockParamNodeRef> parameters;
    parameters.append(KoDbBlockParamNodeRef{KoString(u"held"), 99});
    const auto sameRefs = [](const KoArray<KoDbBlockParamNodeRef>& a, const KoArray<KoDbBlockParamNodeRef>& b) {
        if (a.length() != b.length())
            return false;
        for (int i = 0; i < a.length(); ++i)
            if (a[i].nodeId != b[i].nodeId || !(a[i].name == b[i].name))
                return false;
        return true;
    };
    failures += sweepListQuery(
        parameters, [&](KoArray<KoDbBlockParamNodeRef>& list) { return context.getParameterList(list); }, sameRefs);
    KoArray<std::uint32_t> ids;
    ids.append(99u);
    failures += sweepListQuery(ids, [&](KoArray<std::uint32_t>& list) { return context.getGripList(list); });
    KoArray<KoDbBlockParamNodeRef> all;
    ASSERT_EQ(context.getParameterList(all), Tarn::eOk);
    ASSERT_FALSE(all.isEmpty());
    ASSERT_EQ(context.makeNodeActive(all[0]), Tarn::eOk);
    failures += sweepListQuery(
        parameters, [&](KoArray<KoDbBlockParamNodeRef>& list) { return context.getChildParameters(list); }, sameRefs);

    // The visibility's property offers its states as allowed values.
    KoArray<KoDbDynBlockReferenceProperty> properties;
    KoDbDynBlockReference(door.reference).getBlockProperties(properties);
    const KoDbDynBlockReferenceProperty* states = nullptr;
    for (const KoDbDynBlockReferenceProperty& property : properties) {
        KoArray<KoDbEvalVariant> values;
        if (property.getAllowedValues(values) == Tarn::eOk && values.length() == 2)
            states = &property;
    }
    ASSERT_NE(states, nullptr);
    KoArray<KoDbEvalVariant> values;
    values.append(KoDbEvalVariant(u"held"));
    failures += sweepListQuery(
        values, [&](KoArray<KoDbEvalVariant>& list) { return states->getAllowedValues(list); },
        [](const KoArray<KoDbEvalVariant>& a, const KoArray<KoDbEvalVariant>& b) {
            if (a.length() != b.length())
                return false;
            for (int i = 0; i < a.length(); ++i)
                if (a[i].type() != b[i].type() ||
                    (a[i].type() == KoDbEvalVariant::kText && std::u16string(a[i].text()) != b[i].text()))
                    return false;
            return true;
        });

    // The insertion points and their directions fill two lists that must stay of one length.
    KoDbImpBlockInsertionPoints insertion;
    KoDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForRead), Tarn::eOk);
    for (const KoDbBlockReference* asked :
         {static_cast<const KoDbBlockReference*>(nullptr), static_cast<const KoDbBlockReference*>(reference)}) {
        KoArray<KoGePoint3d> points;
        KoArray<KoGeVector3d> directions;
        ASSERT_EQ(insertion.getInsertionPoints(block, asked, points, directions), Tarn::eOk);
        const int whole = points.length();
        ASSERT_GE(whole, 2);
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations(
            [&] {
                // Room for the one point each holds, so that every point makes them grow.
                points = KoArray<KoGePoint3d>(1, 1);
                points.append(KoGePoint3d(1, 2, 3));
                directions = KoArray<KoGeVector3d>(1, 1);
                directions.append(KoGeVector3d::kZAxis);
            },
            [&] { status = insertion.getInsertionPoints(block, asked, points, directions); },
            [&](bool) {
                EXPECT_EQ(directions.length(), points.length());
                if (status == Tarn::eOk) {
                    EXPECT_EQ(points.length(), whole + 1);
                } else {
                    ++failures;
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(points.length(), 1);
                }
            });
    }
    ASSERT_EQ(block->close(), Tarn::eOk);

    // A block being edited pairs each element with its authoring entity; the pairs are listed two lists at once.
    KoDbBlockElementEntityMgr* manager = kodbGetBlockElementEntityMgr(&door.database);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForWrite), Tarn::eOk);
    KoDbEvalGraph* graph = nullptr;
    ASSERT_EQ(KoDbEvalGraph::getGraph(block, kDoorGraphKey, graph, KoDb::kForWrite), Tarn::eOk);
    KoArray<std::uint32_t> nodes;
    ASSERT_EQ(graph->getAllNodes(nodes), Tarn::eOk);
    for (const std::uint32_t nodeId : nodes) {
        KoDbObject* node = nullptr;
        ASSERT_EQ(graph->getNode(nodeId, KoDb::kForWrite, node), Tarn::eOk);
        if (auto* element = KoDbBlockElement::cast(node))
            (void)element->onBeginEdit(block);
        ASSERT_EQ(node->close(), Tarn::eOk);
    }
    ASSERT_EQ(graph->close(), Tarn::eOk);
    ASSERT_EQ(block->close(), Tarn::eOk);
    ASSERT_GE(manager->getCount(), 2);
    KoArray<KoDbObjectId> elements;
    KoArray<KoDbObjectId> entities;
    Tarn::ErrorStatus status = Tarn::eOk;
    sweepNothrowAllocations(
        [&] {
            elements = KoArray<KoDbObjectId>(1, 1);
            elements.append(door.block);
            entities = KoArray<KoDbObjectId>(1, 1);
            entities.append(door.block);
        },
        [&] { status = manager->getAll(elements, entities); },
        [&](bool) {
            EXPECT_EQ(elements.length(), entities.length());
            if (status == Tarn::eOk) {
                EXPECT_EQ(elements.length(), manager->getCount() + 1);
            } else {
                ++failures;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_EQ(elements.length(), 1);
            }
        });
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_GE(failures, 9);
}

// A representation's copies listed into a list that cannot grow, and a path turned through it whose list cannot
// grow, at any growth: the listing answers eOutOfMemory with the list as it came and no copy left open, the path
// stays as it came, or each answers eOk whole. Before, a copy that the list could not take stayed open with eOk,
// and a path came back emptied with eOk.
TEST(DynamicBlockListsFailedAllocation, ARepresentationsCopiesAndPathsAreWholeOrAFailure)
{
    if (!kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    DoorDrawing door;
    ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(14.0)), Tarn::eOk);
    KoDbObjectId line;
    {
        KoDbBlockTableRecord* block = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(block, door.block, KoDb::kForRead), Tarn::eOk);
        KoDbBlockTableRecordIterator* walk = nullptr;
        ASSERT_EQ(block->newIterator(walk), Tarn::eOk);
        ASSERT_EQ(walk->getEntityId(line), Tarn::eOk);
        delete walk;
        ASSERT_EQ(block->close(), Tarn::eOk);
    }
    KoDbBlockReference* reference = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reference, door.reference, KoDb::kForWrite), Tarn::eOk);
    const std::vector<std::uint64_t> onlyTheReference{door.reference.handle().value()};
    int failures = 0;
    for (const KoDb::OpenMode mode : {KoDb::kForRead, KoDb::kForWrite}) {
        KoDbBlockRepresentationContext context(reference);
        KoArray<KoDbEntity*> copies;
        ASSERT_EQ(context.getAllEntities(mode, false, copies), Tarn::eOk);
        const int whole = copies.length();
        ASSERT_GE(whole, 5);
        for (KoDbEntity* copy : copies)
            ASSERT_EQ(copy->close(), Tarn::eOk);
        Tarn::ErrorStatus status = Tarn::eOk;
        sweepNothrowAllocations(
            [&] {
                copies = KoArray<KoDbEntity*>(1, 1);
                copies.append(nullptr);
            },
            [&] { status = context.getAllEntities(mode, false, copies); },
            [&](bool) {
                ASSERT_GE(copies.length(), 1);
                EXPECT_EQ(copies[0], nullptr);
                if (status == Tarn::eOk) {
                    EXPECT_EQ(copies.length(), whole + 1);
                } else {
                    ++failures;
                    EXPECT_EQ(status, Tarn::eOutOfMemory);
                    EXPECT_EQ(copies.length(), 1);
                }
                for (int i = 1; i < copies.length(); ++i)
                    EXPECT_EQ(copies[i]->close(), Tarn::eOk);
                EXPECT_EQ(objectsLeftOpen(door.database), onlyTheReference);
            });
    }
    {
        // The mapped ids replace what the list held: it starts without room.
        KoDbBlockRepresentationContext context(reference);
        failures += sweepListQuery(KoArray<KoDbObjectId>(),
                                   [&](KoArray<KoDbObjectId>& list) { return context.getMappedEntityIds(line, list); });
    }
    for (const bool toRepresentation : {true, false}) {
        KoDbBlockRepresentationContext context(reference);
        KoDbObjectIdArray path;
        path.append(line);
        if (!toRepresentation) {
            ASSERT_EQ(context.originalPathToRepresentationPath(path), Tarn::eOk);
        }
        const auto turn = [&](KoDbObjectIdArray& list) {
            return toRepresentation ? context.originalPathToRepresentationPath(list)
                                    : context.representationPathToOriginalPath(list);
        };
        failures += sweepListQuery(path, turn);
    }
    ASSERT_EQ(reference->close(), Tarn::eOk);
    EXPECT_GE(failures, 5);
}

} // namespace
