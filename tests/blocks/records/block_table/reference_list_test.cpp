// The reference list of a block record against a plain vector that does each change the simple way: after every
// step of a long run of appends (some of ids listed already), removals of the first plain entry of an id, removals
// by a test and by slot, both walks give the vector's entries in its order.

#include "blocks/records/block_table/block_table_record_imp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using List = KoDbImpBlockTableRecord::ReferenceList;
using Entry = KoDbImpBlockTableRecord::ReferenceEntry;

// Ids that are never followed: the list only compares them.
KoDbObjectId fakeId(int n)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(0x1000 + 16 * n)));
}

bool sameEntry(const Entry& a, const Entry& b)
{
    return a.id == b.id && a.kind == b.kind;
}

void expectSame(const List& list, const std::vector<Entry>& model)
{
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), model.begin(), model.end(), sameEntry));
    EXPECT_TRUE(std::equal(list.rbegin(), list.rend(), model.rbegin(), model.rend(), sameEntry));
}

// The ghost transfer walks the slots from the end and takes out the entry it stands on: when that is the last entry
// and gaps lie before it, the next slot it comes to is still one of the list's, and the walk sees every entry.
TEST(ReferenceList, ABackwardWalkBySlotStaysInsideTheList)
{
    List list;
    for (int n = 0; n < 6; ++n)
        list.push_back({fakeId(n), n % 2 == 0 ? KoDbImpBlockTableRecord::kGhostReference
                                              : KoDbImpBlockTableRecord::kPlainReference});
    // Ghost 0, plain 1, ghost 2, plain 3, ghost 4, plain 5: the plain entries leave gaps between the ghosts.
    for (const int n : {1, 3, 5})
        ASSERT_TRUE(list.removePlain(fakeId(n)));
    std::vector<KoDbObjectId> seen;
    for (std::size_t at = list.slotCount(); at-- > 0;) {
        ASSERT_LT(at, list.slotCount());
        if (list.slot(at).kind != KoDbImpBlockTableRecord::kGhostReference)
            continue;
        seen.push_back(list.slot(at).id);
        list.removeSlot(at);
    }
    EXPECT_EQ(seen, (std::vector<KoDbObjectId>{fakeId(4), fakeId(2), fakeId(0)}));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}

TEST(ReferenceList, EveryChangeKeepsTheOrderOfASimpleList)
{
    // Short lists are searched by walking them, long ones through the index: the run passes both ways.
    for (const int ids : {8, 300}) {
        SCOPED_TRACE(ids);
        List list;
        std::vector<Entry> model;
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::uint32_t below) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % below;
        };
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t what = next(100);
            const KoDbObjectId id = fakeId(static_cast<int>(next(static_cast<std::uint32_t>(ids))));
            if (what < 45) {
                // Mostly plain entries, an id now and then listed twice, some of the other kinds.
                const auto kind = what < 38   ? KoDbImpBlockTableRecord::kPlainReference
                                  : what < 42 ? KoDbImpBlockTableRecord::kGhostReference
                                              : KoDbImpBlockTableRecord::kPhantomEntry;
                list.push_back({id, kind});
                model.push_back({id, kind});
            } else if (what < 90) {
                const auto found = std::find_if(model.begin(), model.end(), [id](const Entry& e) {
                    return e.kind == KoDbImpBlockTableRecord::kPlainReference && e.id == id;
                });
                EXPECT_EQ(list.holdsPlain(id), found != model.end());
                EXPECT_EQ(list.removePlain(id), found != model.end());
                if (found != model.end())
                    model.erase(found);
            } else if (what < 93) {
                const auto test = [](const Entry& e) { return e.kind == KoDbImpBlockTableRecord::kGhostReference; };
                EXPECT_EQ(list.removeIf(test),
                          static_cast<std::size_t>(std::count_if(model.begin(), model.end(), test)));
                std::erase_if(model, test);
            } else if (what < 96 && list.slotCount() != 0) {
                // A walk by slot from the end that takes out the phantoms, as the ghost transfer does: each slot it
                // comes to next is still one of the list's.
                for (std::size_t at = list.slotCount(); at-- > 0;) {
                    ASSERT_LT(at, list.slotCount()) << "at step " << step;
                    if (list.slot(at).kind == KoDbImpBlockTableRecord::kPhantomEntry)
                        list.removeSlot(at);
                }
                std::erase_if(model, [](const Entry& e) { return e.kind == KoDbImpBlockTableRecord::kPhantomEntry; });
            } else if (what < 97) {
                list.clear();
                model.clear();
            } else {
                // Entries leave from the front, as references moved off a shared block in the order they were made.
                for (int i = 0; i < 20 && !model.empty(); ++i) {
                    const Entry first = model.front();
                    if (first.kind != KoDbImpBlockTableRecord::kPlainReference)
                        break;
                    const auto found = std::find_if(model.begin(), model.end(), [&](const Entry& e) {
                        return e.kind == KoDbImpBlockTableRecord::kPlainReference && e.id == first.id;
                    });
                    EXPECT_TRUE(list.removePlain(first.id));
                    model.erase(found);
                }
            }
            expectSame(list, model);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "at step " << step;
                return;
            }
        }
    }
}

} // namespace
