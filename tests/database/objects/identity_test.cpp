/*
 * Checks what becomes of an object's identity when its id passes to another object, when two
 * objects swap ids, and when a stub is forwarded to another stub. The stub stands for the id, and
 * its resident object shows who holds that id at the moment. Around each operation the tests
 * compare owner, reactors, extension dictionary and extended data, since some of these stay with
 * the id and others go with the object. Refused operations must leave both sides as they were. The
 * reactors live on the stack, so they have to be detached, or told goodbye, before their test
 * ends.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/objects/xdata.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

namespace {

class Plain : public KoDbObject
{};

class Mark : public KoDbEntity
{};

// Counts notifications, to show which object a reactor is attached to and how often it is called.
class Counter : public KoDbObjectReactor
{
public:
    void goodbye(const KoDbObject*) override { ++goodbyes; }
    void modified(const KoDbObject*) override { ++modifications; }
    int goodbyes = 0;
    int modifications = 0;
};

class Identity : public kodb::test::BareDatabaseTest
{};

} // namespace

TEST_F(Identity, AHandOverGivesTheIdAndTheReactorsToTheNewObject)
{
    const KoDbObjectId id = add(new Plain);
    const KoDbObjectId other = add(new Plain);
    Counter counter;
    KoDbObject* old = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(old, id, KoDb::kForWrite), Tarn::eOk);
    old->addReactor(&counter);

    // Taken from the stub without opening the object, which is enough to offer it as a successor
    // that must be refused.
    KoDbObject* resident = other.stub()->residentObject();
    EXPECT_EQ(old->handOverTo(resident), Tarn::eIllegalReplacement); // it has an id already

    auto* successor = new Plain;
    // This status is the successful outcome: the old object has lost its id, and the caller now
    // has to delete it.
    ASSERT_EQ(old->handOverTo(successor), Tarn::eObjectToBeDeleted);
    EXPECT_TRUE(old->objectId().isNull());
    EXPECT_EQ(successor->objectId(), id);
    EXPECT_EQ(id.stub()->residentObject(), successor);
    EXPECT_EQ(old->reactors(), nullptr);
    ASSERT_NE(successor->reactors(), nullptr);
    // Deleted and not closed, because the old object no longer belongs to the database. The
    // successor has taken over the open state and is closed in its place.
    delete old;
    ASSERT_EQ(successor->close(), Tarn::eOk);
    // The reactor was attached to the old object, so this one call shows that it moved along and
    // is served by the successor's close.
    EXPECT_EQ(counter.modifications, 1);

    KoDbObject* reopened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reopened, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(reopened, successor);
    // The counter ends with this test while the object lives on in the database, so the reactor
    // must not stay on its list.
    reopened->removeReactor(&counter);
    ASSERT_EQ(reopened->close(), Tarn::eOk);
}

// The extended data that the new object held are replaced by the old object's, and go with the replacement.
TEST_F(Identity, AHandOverReplacesTheExtendedDataOfTheNewObject)
{
    const KoDbObjectId id = add(new Plain);
    KoDbObject* old = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(old, id, KoDb::kForWrite), Tarn::eOk);
    auto* handed = new KoZoVData;
    // The item store holds plain 64-bit numbers, so the pointer goes in as one. From here on the
    // object owns the block.
    old->imp()->setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(handed));
    auto* successor = new Plain;
    successor->imp()->setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(new KoZoVData));
    // The second argument asks for the extended data to be handed over too. The block itself
    // moves, as the pointer comparison below shows, and is not copied.
    ASSERT_EQ(old->handOverTo(successor, true), Tarn::eObjectToBeDeleted);
    EXPECT_EQ(successor->imp()->getKoZoVData(), handed);
    // The old object must have let go of the block. Otherwise deleting it would free data that the
    // successor now owns.
    EXPECT_EQ(old->imp()->getKoZoVData(), nullptr);
    delete old;
    ASSERT_EQ(successor->close(), Tarn::eOk);
}

TEST_F(Identity, ForwardingAStubDisposesOfItsObject)
{
    const KoDbObjectId from = add(new Plain);
    const KoDbObjectId to = add(new Plain);
    Counter counter;
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::eOk);
    object->addReactor(&counter);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(from.stub()->setForwardingStub(to.stub(), false, false), Tarn::eOk);
    // The disposed object tells its reactors goodbye, so the counter needs no removal afterwards.
    EXPECT_EQ(counter.goodbyes, 1);
    EXPECT_TRUE(from.stub()->isForwarding());
    ASSERT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::eOk);
    // Opening the forwarded id leads to the object of the target stub.
    EXPECT_EQ(object, to.stub()->residentObject());
    ASSERT_EQ(object->close(), Tarn::eOk);

    // A null target ends the forwarding but does not bring the object back. The id names nothing
    // any more, and opening it reports a permanent erasure.
    ASSERT_EQ(from.stub()->setForwardingStub(nullptr, false, false), Tarn::eOk);
    EXPECT_FALSE(from.stub()->isForwarding());
    EXPECT_EQ(kodbOpenKoDbObject(object, from, KoDb::kForRead), Tarn::ePermanentlyErased);
}

TEST_F(Identity, SwappingIdsLeavesTheReactorsWithTheIdAndTheDictionaryWithItsObject)
{
    const KoDbObjectId a = add(new Plain);
    const KoDbObjectId b = add(new Plain);
    const KoDbObjectId dictionaryOfA = add(new Plain);
    Counter counter;
    KoDbObject* first = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, a, KoDb::kForWrite), Tarn::eOk);
    first->addReactor(&counter);
    // Set in the store directly, because dictionaryOfA is a Plain and setExtensionDictionary takes
    // nothing but a dictionary. The same object also serves as the owner, to have a value that can
    // be followed through the swap.
    first->imp()->setItem(KoDbImpObject::kItemExtensionDictionary, dictionaryOfA.asValue());
    ASSERT_EQ(first->setOwnerId(dictionaryOfA), Tarn::eOk);
    KoDbObject* second = b.stub()->residentObject();

    // An id of a second database, for the swap that must be refused because it would cross
    // databases.
    KoDbDatabase other(false, true);
    auto* foreign = new Plain;
    KoDbObjectId foreignId;
    ASSERT_EQ(other.addKoDbObject(foreignId, foreign), Tarn::eOk);
    ASSERT_EQ(foreign->close(), Tarn::eOk);
    EXPECT_EQ(first->swapIdWith(foreignId), Tarn::eWrongDatabase);

    ASSERT_EQ(first->swapIdWith(b), Tarn::eOk);
    EXPECT_EQ(first->objectId(), b);
    EXPECT_EQ(second->objectId(), a);
    EXPECT_EQ(b.stub()->residentObject(), first);
    // The second object had no owner, so the first now has none and the second has the first's.
    EXPECT_EQ(first->ownerId(), KoDbObjectId()); // the owners were exchanged
    EXPECT_EQ(second->ownerId(), dictionaryOfA);
    EXPECT_EQ(first->extensionDictionary(), dictionaryOfA);
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryOfA, KoDb::kForRead), Tarn::eOk);
    // The dictionary had no owner before. The swap itself wrote the first object's new id into it.
    EXPECT_EQ(dictionary->ownerId(), b); // the dictionary follows its object under the new id
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    EXPECT_EQ(first->reactors(), nullptr); // the reactors listen to the id a, which names the other object now
    ASSERT_NE(second->reactors(), nullptr);
    KoDbObject* reopened = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(reopened, a, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(reopened, second);
    // Detached from the second object, since that is where the swap left the reactor.
    second->removeReactor(&counter);
    ASSERT_EQ(second->close(), Tarn::eOk);
    first->imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
    ASSERT_EQ(first->close(), Tarn::eOk);
}

TEST_F(Identity, AnExtensionDictionaryIsTakenOnlyWhenNoLiveObjectOwnsIt)
{
    const KoDbObjectId first = add(new Plain);
    const KoDbObjectId second = add(new Plain);
    const KoDbObjectId gone = add(new Plain);
    const KoDbObjectId dictionary = add(new KoDbDictionary);
    // Tries to give an object a dictionary and closes the object again whatever the outcome, so
    // that several attempts can follow one another.
    auto take = [](KoDbObjectId objectId, KoDbObjectId dictionaryId) {
        KoDbObject* object = nullptr;
        EXPECT_EQ(kodbOpenKoDbObject(object, objectId, KoDb::kForWrite), Tarn::eOk);
        const Tarn::ErrorStatus status = object->imp()->setExtensionDictionary(dictionaryId);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return status;
    };

    // Owned by an erased object: free to take.
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, dictionary, KoDb::kForWrite), Tarn::eOk);
    // The owner is set while that object is still live. It is erased afterwards, which leaves the
    // dictionary with an owner that no longer counts.
    ASSERT_EQ(object->setOwnerId(gone), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, gone, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(object->erase(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(take(first, dictionary), Tarn::eOk);

    // The first object owns the dictionary now and is live, so nobody else may take it.
    EXPECT_EQ(take(second, dictionary), Tarn::eInvalidOwnerObject);
    EXPECT_EQ(take(first, dictionary), Tarn::eInvalidOwnerObject) << "not even by its owner";
    // The second object is a Plain, and its kind is refused whoever owns it.
    EXPECT_EQ(take(first, second), Tarn::eNotThatKindOfClass);
    ASSERT_EQ(kodbOpenKoDbObject(object, dictionary, KoDb::kForRead), Tarn::eOk);
    // Taking the dictionary also rewrote its owner, from the erased object to the first.
    EXPECT_EQ(object->ownerId(), first);
    ASSERT_EQ(object->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, first, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->extensionDictionary(), dictionary);
    object->imp()->clearExtensionDictionary();
    EXPECT_TRUE(object->extensionDictionary().isNull());
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, second, KoDb::kForRead), Tarn::eOk);
    // The refused attempt must not have left a reference on the second object.
    EXPECT_TRUE(object->extensionDictionary().isNull());
    ASSERT_EQ(object->close(), Tarn::eOk);
}

TEST_F(Identity, AnEntityAndAnObjectCannotSwapIds)
{
    const KoDbObjectId a = add(new Plain);
    const KoDbObjectId owner = add(new Plain);
    auto* mark = new Mark;
    KoDbObjectId b;
    ASSERT_EQ(database.imp()->addKoDbObject(b, mark), Tarn::eOk);
    // With an owner on one side and none on the other, even a half-done exchange of owners would
    // show below.
    ASSERT_EQ(mark->setOwnerId(owner), Tarn::eOk);
    ASSERT_EQ(mark->close(), Tarn::eOk);
    KoDbObject* first = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, a, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(first->swapIdWith(b), Tarn::eIllegalReplacement);
    EXPECT_EQ(first->objectId(), a);
    EXPECT_EQ(b.stub()->residentObject(), mark);
    EXPECT_TRUE(first->ownerId().isNull());
    EXPECT_EQ(mark->ownerId(), owner);
    ASSERT_EQ(first->close(), Tarn::eOk);
    KoDbObject* reopened = nullptr;
    // Opening for writing succeeds only if the refused swap did not leave the entity open.
    ASSERT_EQ(kodbOpenKoDbObject(reopened, b, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(reopened, mark);
    ASSERT_EQ(reopened->close(), Tarn::eOk);
}

// An object's id goes to no entity, and an entity's to no object that is not one; neither object changes.
TEST_F(Identity, AHandOverKeepsEntitiesAndObjectsApart)
{
    const KoDbObjectId plain = add(new Plain);
    auto* mark = new Mark;
    KoDbObjectId markId;
    ASSERT_EQ(database.imp()->addKoDbObject(markId, mark), Tarn::eOk);
    ASSERT_EQ(mark->close(), Tarn::eOk);
    struct Case
    {
        KoDbObjectId id;
        KoDbObject* successor;
        Tarn::ErrorStatus expected;
    };
    // The successors are created here and have no id. Since no case succeeds, they stay with the
    // test, which deletes them in the loop.
    const Case cases[] = {
        {plain, new Mark, Tarn::eIsAnEntity},
        {markId, new Plain, Tarn::eIllegalReplacement},
        {plain, nullptr, Tarn::eNullObjectPointer},
    };
    for (const Case& c : cases) {
        KoDbObject* old = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(old, c.id, KoDb::kForWrite), Tarn::eOk);
        EXPECT_EQ(old->handOverTo(c.successor), c.expected);
        // After a refusal the id still leads to the old object, which is open as before and can be
        // closed normally.
        EXPECT_EQ(old->objectId(), c.id);
        EXPECT_EQ(c.id.stub()->residentObject(), old);
        if (c.successor) {
            EXPECT_TRUE(c.successor->objectId().isNull());
            delete c.successor;
        }
        ASSERT_EQ(old->close(), Tarn::eOk);
    }
}

TEST_F(Identity, AnErasedObjectSwappingIdsKeepsItsDictionary)
{
    // The extension dictionary follows its object to the new id even when that object is erased.
    const KoDbObjectId a = add(new Plain);
    const KoDbObjectId b = add(new Plain);
    const KoDbObjectId dictionaryOfA = add(new Plain);
    KoDbObject* first = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(first, a, KoDb::kForWrite), Tarn::eOk);
    first->imp()->setItem(KoDbImpObject::kItemExtensionDictionary, dictionaryOfA.asValue());
    KoDbObject* dictionary = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryOfA, KoDb::kForWrite), Tarn::eOk);
    // Here the link runs both ways before the swap, the dictionary naming a as its owner. The swap
    // has to change that to b.
    ASSERT_EQ(dictionary->setOwnerId(a), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    ASSERT_EQ(first->erase(), Tarn::eOk);
    ASSERT_EQ(first->swapIdWith(b), Tarn::eOk);
    EXPECT_EQ(first->objectId(), b);
    // Opened with erased objects allowed, so the check does not depend on whether the dictionary
    // was erased together with its owner.
    ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryOfA, KoDb::kForRead, true), Tarn::eOk);
    EXPECT_EQ(dictionary->ownerId(), b);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    first->imp()->clearItem(KoDbImpObject::kItemExtensionDictionary);
    ASSERT_EQ(first->close(), Tarn::eOk);
}
