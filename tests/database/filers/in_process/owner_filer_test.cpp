/*
 * Tests how references written by objects are sorted into owned and merely pointed-to ids, and
 * what deletion does with the owned ones. The first tests feed filers by hand with made-up ids;
 * those on the database fixture add real objects, erase and close them, and then delete the owner
 * or write its references. Hard ownership decides what a deletion takes along, while hard pointers
 * are just counted or passed on. The byte-level cases also fix how a reference is stored relative
 * to the handle of the object that refers to it.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/owner_filer.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Ids that are never opened: the gatherers only pass them on.
KoDbObjectId fakeId(std::uintptr_t value)
{
    // Multiplying by 16 gives distinct, aligned, non-null addresses for small non-zero values: 5
    // becomes 0x50 and 7 becomes 0x70. Such an id must not be opened, since no stub lies at that
    // address.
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
    // The gatherer forwards what it is given: 8 bits for each of the two references, the null one
    // included, and 34 for the integer 300, two more than its plain 32-bit width.
    EXPECT_EQ(target.data().bitEnd(), 8u + 8u + 34u);

    KoDbIdRefQueue handed;
    handed.add(fakeId(7), KoDbReferenceKind::kSoftOwnership);
    EXPECT_EQ(gatherer.addReferences(handed), Tarn::eOk);
    EXPECT_TRUE(gatherer.hasOwnershipReferences());
    // Handing over empties the source queue, so the caller must not expect to find its references
    // there afterwards.
    EXPECT_TRUE(handed.references().empty());

    KoDbObjectId id;
    ASSERT_TRUE(gatherer.getNextOwnedObject(id));
    EXPECT_EQ(id, fakeId(7)); // handed references come first
    ASSERT_TRUE(gatherer.getNextOwnedObject(id));
    // The null ownership written earlier is still queued and is returned with a true result. A
    // caller that walks the ids must therefore test each for null as well as test the return
    // value.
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
    EXPECT_FALSE(filer.moreHardObjects());
    EXPECT_FALSE(filer.getNextOwnedObject(id));
}

namespace {

class Plain : public KoDbObject
{};

// Writes one owned and one pointed-to id, so that a deletion has something to follow and something
// to leave alone. The base fields go first, and a failure there ends the write before either id is
// filed.
class Owner : public KoDbObject
{
public:
    KoDbObjectId child;
    KoDbObjectId pointed;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override
    {
        if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
            return status;
        (void)filer->writeHardOwnershipId(child);
        (void)filer->writeHardPointerId(pointed);
        // The results of the two writes above are dropped, so the filer's status is what reports a
        // failure in either of them.
        return filer->filerStatus();
    }
};

class OwnedObjects : public kodb::test::BareDatabaseTest
{};

// An object that refuses to be erased while told so.
class Stubborn : public KoDbObject
{
public:
    Tarn::ErrorStatus subErase(bool erasing) override
    {
        // A refusal returns before the base class is reached, and it covers un-erasing too,
        // because the erasing argument is not looked at.
        return refuse ? Tarn::eCannotBeErasedByCaller : KoDbObject::subErase(erasing);
    }
    bool refuse = true;
};

class ErasedCounter : public KoDbObjectReactor
{
public:
    // Un-erasing also arrives here, with erasing false, and adds nothing to the count.
    void erased(const KoDbObject*, bool erasing) override { erasures += erasing ? 1 : 0; }
    int erasures = 0;
};

} // namespace

TEST_F(OwnedObjects, DeletingAnOwnerDeletesWhatItOwnsUnlessThatIsOpen)
{
    auto* owner = new Owner;
    const KoDbObjectId child = add(new Plain);
    // The child must have its id before the owner is added, and the owner must hold that id before
    // it is filed, since deletion learns of the child from what zsfOutFields writes.
    owner->child = child;
    const KoDbObjectId ownerId = add(owner);

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, ownerId, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);

    KoDbObject* open = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(open, child, KoDb::kForRead), Tarn::eOk);
    // One owned object open even for reading stops the whole deletion: the owner stays resident,
    // and the same call succeeds once the child is closed.
    EXPECT_EQ(kodbDeleteObject(ownerId), Tarn::eSubentitiesStillOpen);
    EXPECT_TRUE(ownerId.isResident());
    ASSERT_EQ(open->close(), Tarn::eOk);

    ASSERT_EQ(kodbDeleteObject(ownerId), Tarn::eOk);
    EXPECT_TRUE(ownerId.stub()->isPermanentlyErased());
    EXPECT_TRUE(child.stub()->isPermanentlyErased());
}

TEST_F(OwnedObjects, HardPointersAreCountedPerCandidate)
{
    const KoDbObjectId target = add(new Plain);
    const KoDbObjectId other = add(new Plain);
    const KoDbObjectId candidates[] = {target, other};
    std::uint32_t counts[] = {0, 0};
    // The two arrays run in parallel, counts[i] belonging to candidates[i], and both belong to the
    // caller. They must hold as many entries as the last argument says and outlive the filer's use
    // of them; the counts start at zero here.
    KoDbRefCountFiler filer(candidates, counts, 2);
    EXPECT_EQ(filer.filerType(), KoDb::kPurgeFiler);
    (void)filer.writeHardPointerId(KoDbHardPointerId(target.stub()));
    (void)filer.writeHardPointerId(KoDbHardPointerId(target.stub()));
    (void)filer.writeSoftPointerId(KoDbSoftPointerId(other.stub()));
    KoDbIdRefQueue pointers;
    pointers.add(other, KoDbReferenceKind::kHardPointer);
    (void)filer.addReferences(pointers); // no ownership in it: counted, not queued
    EXPECT_EQ(counts[0], 2u);
    // The soft pointer to this candidate adds nothing; its single count comes from the queued hard
    // pointer.
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(filer.filerStatus(), Tarn::eOk);
}

TEST_F(OwnedObjects, RelativeReferencesAndTheirResolution)
{
    struct Case
    {
        std::uint64_t target;
        std::vector<std::uint8_t> bytes;
    };
    // The high half of the first byte is the code and the low half the number of bytes that
    // follow. Against the referring handle 0x100, 0x101 is one above (code 6) and 0xFF one below
    // (code 8), with no bytes after them. 0x180 is stored as plus 0x80 (code A), 0xF0 as minus
    // 0x10 (code C), and 0x40 as the handle itself (code 4).
    const Case cases[] = {
        {0x101, {0x60}}, {0xFF, {0x80}}, {0x180, {0xA1, 0x80}}, {0xF0, {0xC1, 0x10}}, {0x40, {0x41, 0x40}},
    };
    const KoDbHandle referring(0x100);
    std::vector<KoDbObjectId> targets;
    for (const Case& c : cases) {
        KoDbObjectId id;
        auto* object = new Plain;
        // The objects need fixed handles, because the expected bytes follow from the distance
        // between target and referring handle.
        ASSERT_EQ(database.imp()->addKoDbObjectAtKoDbHandle(&id, object, KoDbHandle(c.target), true), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
        targets.push_back(id);

        KoDbMemoryZsfFiler filer(&database);
        ASSERT_EQ(filer.writeRelativeReference(id, referring), Tarn::eOk);
        std::vector<std::uint8_t> written(c.bytes.size());
        KoDbRawMemoryFiler raw(written.data(), static_cast<std::uint32_t>(written.size()));
        ASSERT_EQ(filer.copyTo(&raw), Tarn::eOk);
        EXPECT_EQ(written, c.bytes) << std::hex << c.target;
        // The buffer was sized from the expected bytes, so the length written is checked on its
        // own.
        EXPECT_EQ(filer.data().bitEnd(), c.bytes.size() * 8);

        ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
        KoDbObjectId read;
        ASSERT_EQ(filer.readRelativeReference(read, referring), Tarn::eOk);
        EXPECT_EQ(read, id);
    }

    // The handle stream, written after the data, keeps the relative forms among the other references.
    {
        KoDbMemoryZsfFiler filer(&database);
        filer.setRecordsReferences(true);
        filer.setHandleStreamMode(true);
        std::vector<std::uint8_t> expected;
        for (std::size_t at = 0; at < targets.size(); ++at) {
            ASSERT_EQ(filer.writeRelativeReference(targets[at], referring), Tarn::eOk);
            expected.insert(expected.end(), cases[at].bytes.begin(), cases[at].bytes.end());
        }
        ASSERT_EQ(filer.writeSoftPointerId(KoDbSoftPointerId(targets[0].stub())), Tarn::eOk);
        // The ordinary soft pointer keeps the full handle: code 4 with two bytes, 0x01 0x01, for
        // 0x101, where the relative form of the same target took the single byte 0x60.
        expected.insert(expected.end(), {0x42, 0x01, 0x01});
        ASSERT_EQ(filer.writeRecordedReferences(), Tarn::eOk);
        std::vector<std::uint8_t> written(expected.size());
        KoDbRawMemoryFiler raw(written.data(), static_cast<std::uint32_t>(written.size()));
        ASSERT_EQ(filer.copyTo(&raw), Tarn::eOk);
        EXPECT_EQ(written, expected);
        // Nothing but references was written, so the handle stream starts at position 0 and
        // reading begins there.
        filer.setHandleStreamMode(true, 0);
        for (const KoDbObjectId& target : targets) {
            KoDbObjectId read;
            ASSERT_EQ(filer.readRelativeReference(read, referring), Tarn::eOk);
            EXPECT_EQ(read, target);
        }
    }

    // An erased target is written as a null reference of the same code while erased objects are skipped.
    const KoDbObjectId gone = add(new Plain);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, gone, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    KoDbMemoryZsfFiler filer(&database);
    (void)filer.writeHardPointerId(KoDbHardPointerId(gone.stub()));
    filer.setSkipErased(false);
    (void)filer.writeHardPointerId(KoDbHardPointerId(gone.stub()));
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    KoDbHardPointerId first, second;
    ASSERT_EQ(filer.readHardPointerId(&first), Tarn::eOk);
    ASSERT_EQ(filer.readHardPointerId(&second), Tarn::eOk);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second, gone);

    // Reading can gather the hard references it meets.
    KoDbIdRefQueue gathered;
    filer.setGatherHardReferences(&gathered);
    ASSERT_EQ(filer.seek(0, 0), Tarn::eOk);
    ASSERT_EQ(filer.readHardPointerId(&first), Tarn::eOk);
    ASSERT_EQ(filer.readHardPointerId(&second), Tarn::eOk);
    // Two references are read but one is gathered: the first came back null and is left out.
    ASSERT_EQ(gathered.references().size(), 1u);
    EXPECT_EQ(gathered.references()[0].id, gone);
    EXPECT_EQ(gathered.references()[0].kind, KoDbReferenceKind::kHardPointer);
}

TEST_F(OwnedObjects, AnXrecordHandsOverTheReferencesOfItsItems)
{
    const KoDbObjectId owned = add(new Plain);
    const KoDbObjectId pointed = add(new Plain);
    // Group code 360 marks a hard ownership reference and 340 a hard pointer, so the gatherer
    // should yield the first item's id alone.
    resbuf* chain = koutNewRb(360);
    ASSERT_EQ(kodbGetKdsName(chain->resval.rlname, owned), Tarn::eOk);
    chain->rbnext = koutNewRb(340);
    ASSERT_EQ(kodbGetKdsName(chain->rbnext->resval.rlname, pointed), Tarn::eOk);
    auto* xrecord = new KoDbXrecord;
    KoDbObjectId xrecordId;
    ASSERT_EQ(database.addKoDbObject(xrecordId, xrecord), Tarn::eOk);
    ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
    (void)koutRelRb(chain);

    KoDbDummyZsfFiler discard;
    KoDbOwneeGathererFiler gatherer(discard);
    // The chain has already been released, so the xrecord files its own copy of the items. It is
    // still open from being added, and is closed after this.
    ASSERT_EQ(xrecord->zsfOut(&gatherer), Tarn::eOk);
    ASSERT_EQ(xrecord->close(), Tarn::eOk);
    KoDbObjectId id;
    ASSERT_TRUE(gatherer.getNextOwnedObject(id));
    EXPECT_EQ(id, owned);
    EXPECT_FALSE(gatherer.getNextOwnedObject(id));
}

// What an erased owner takes with it is erased first, so that its reactors hear of it; an owned object that
// refuses stays.
TEST_F(OwnedObjects, DeletingAnOwnerErasesWhatItOwnsFirstAndKeepsWhatRefuses)
{
    auto* first = new Owner;
    const KoDbObjectId child = add(new Plain);
    first->child = child;
    const KoDbObjectId firstId = add(first);
    auto* second = new Owner;
    auto* stubborn = new Stubborn;
    const KoDbObjectId kept = add(stubborn);
    second->child = kept;
    const KoDbObjectId secondId = add(second);

    ErasedCounter counter;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, child, KoDb::kForWrite), Tarn::eOk);
    // The counter is a local that the child refers to, so the child has to be gone before this
    // test ends; the first deletion sees to that.
    object->addReactor(&counter);
    ASSERT_EQ(object->close(), Tarn::eOk);
    for (const KoDbObjectId owner : {firstId, secondId}) {
        ASSERT_EQ(kodbOpenKoDbObject(object, owner, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(object->erase(), Tarn::eOk);
        ASSERT_EQ(object->close(), Tarn::eOk);
    }

    ASSERT_EQ(kodbDeleteObject(firstId), Tarn::eOk);
    EXPECT_EQ(counter.erasures, 1);
    EXPECT_TRUE(child.stub()->isPermanentlyErased());
    // Unlike an open child, one that refuses erasure does not stop the deletion: the owner goes,
    // and the child stays resident as the same object.
    ASSERT_EQ(kodbDeleteObject(secondId), Tarn::eOk);
    EXPECT_TRUE(secondId.stub()->isPermanentlyErased());
    EXPECT_FALSE(kept.stub()->isPermanentlyErased());
    EXPECT_FALSE(kept.isErased());
    EXPECT_EQ(kept.stub()->residentObject(), stubborn);
    // Lifts the refusal, so that a later erase of the surviving object reaches the base class.
    stubborn->refuse = false;
}
