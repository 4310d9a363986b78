/*
 * Checks that the gathering filers forward what is written to a target filer while queueing the
 * owned ids for a later walk. References arrive either through the write calls or as a queue
 * handed over whole, and pointers are dropped from the walk.
 */
#include "database/filers/owner_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Ids that are never opened: the gatherers only pass them on.
KoDbObjectId fakeId(std::uintptr_t value)
{
    // Small non-zero values give distinct non-null ids, such as 0x30 for 3.
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(value * 16));
}

} // namespace

TEST(OwnerFiler, GathersOwnedIdsInOrderAndForwardsEverything)
{
    KoDbMemoryZsfFiler target;
    target.setAllowNoDatabase(true);
    KoDbOwneeGathererFiler gatherer(target);
    EXPECT_EQ(gatherer.filerType(), KoDb::kIdFiler);
    (void)gatherer.writeHardPointerId(KoDbHardPointerId(fakeId(5).stub()));
    (void)gatherer.writeHardOwnershipId(KoDbHardOwnershipId());
    (void)gatherer.writeInt32(300);
    EXPECT_FALSE(gatherer.hasOwnershipReferences()); // a null id raises nothing
    // Both references take 8 bits, and 300 takes 34.
    EXPECT_EQ(target.data().bitEnd(), 8u + 8u + 34u);

    KoDbIdRefQueue handed;
    handed.add(fakeId(7), KoDbReferenceKind::kSoftOwnership);
    EXPECT_EQ(gatherer.addReferences(handed), Tarn::eOk);
    EXPECT_TRUE(gatherer.hasOwnershipReferences());
    EXPECT_TRUE(handed.references().empty());

    KoDbObjectId id;
    ASSERT_TRUE(gatherer.getNextOwnedObject(id));
    EXPECT_EQ(id, fakeId(7)); // handed references come first
    ASSERT_TRUE(gatherer.getNextOwnedObject(id));
    // The null ownership was queued too, so a true result does not promise a usable id.
    EXPECT_TRUE(id.isNull());
    EXPECT_FALSE(gatherer.getNextOwnedObject(id));
    EXPECT_FALSE(gatherer.moreHardObjects()); // the pointer was dropped on the way
}

TEST(OwnerFiler, OnlyPointersGiveNoOwnedObjects)
{
    KoDbDummyZsfFiler discard;
    KoDbOwnerFiler filer(discard);
    KoDbIdRefQueue pointers;
    pointers.add(fakeId(3), KoDbReferenceKind::kHardPointer);
    (void)filer.addReferences(pointers); // holds no ownership: discarded
    KoDbObjectId id;
    // With no ownership in the handed queue, there is nothing to walk.
    EXPECT_FALSE(filer.moreHardObjects());
    EXPECT_FALSE(filer.getNextOwnedObject(id));
}
