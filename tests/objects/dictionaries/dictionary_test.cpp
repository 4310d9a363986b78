/*
 * Exercises dictionaries of a drawing database: keys and their order, ownership, iterators, undo
 * records, filing, audit, and behaviour when memory runs out. The fixture keeps one dictionary
 * open for write, and a test that closes it opens it again by its id before further use. Objects
 * follow one path: made with new, entered by setAt, which gives them an id and an owner, then
 * closed so that they can be opened again by id. The memory tests repeat one operation while a
 * later allocation fails in each round, and compare the state after a refusal with the state
 * before it.
 */
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/entities/curves/line.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/nested_dictionary_iterator.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/platform/interop/guid.h>

#include "database/core/database_imp.h"
#include "database/filers/in_process/copy_filer.h"
#include "objects/dictionaries/dictionary_imp.h"
#include "support/allocations/counting_allocator.h"
#include "support/allocations/nothrow_sweep.h"
#include "support/test_host.h"
#include "support/thread_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Adds nothing to the base object, so whatever a test sees on an entry (owner, reactors, erased
// state) was put there by the dictionary or by the test itself.
class Plain : public KoDbObject
{};

// The dictionary is held by a plain pointer because the database takes the object over when it is
// added; the fixture must not delete it. Ids outlive an open and a close, so a test keeps the id
// and fetches the pointer anew when it opens the object again.
class Dictionaries : public testing::Test
{
protected:
    void SetUp() override
    {
        // The dictionary is left open for write on purpose: tests call setAt on it at once,
        // without an open of their own.
        dictionary = new KoDbDictionary;
        ASSERT_EQ(database.addKoDbObject(dictionaryId, dictionary), Tarn::eOk);
    }

    /// Makes an entry of a new object under the name, with the dictionary open for write.
    KoDbObjectId enter(const char16_t* name)
    {
        auto* object = new Plain;
        KoDbObjectId id;
        // The checks here are EXPECT and not ASSERT because the fatal form returns without a
        // value, which does not compile in a function that returns an id.
        EXPECT_EQ(dictionary->setAt(name, object, id), Tarn::eOk);
        EXPECT_EQ(object->close(), Tarn::eOk);
        return id;
    }

    // Walks a new iterator to its end, so the names come back in the dictionary's own order and
    // with the spelling it stores. Tests compare the result with a literal list to check count,
    // order and spelling at once. The caller of newIterator owns the iterator, hence the
    // unique_ptr.
    std::vector<std::u16string> keys() const
    {
        std::vector<std::u16string> result;
        std::unique_ptr<KoDbDictionaryIterator> iterator(dictionary->newIterator());
        for (; !iterator->done(); iterator->next())
            result.emplace_back(iterator->name());
        return result;
    }

    // Declared before the database, so it is built first and destroyed last: the database lives
    // wholly within the lifetime of the host.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    KoDbDictionary* dictionary = nullptr;
    KoDbObjectId dictionaryId;
};

} // namespace

TEST_F(Dictionaries, KeysIgnoreCaseKeepTheLastSpellingAndSortByTheLibrarysOrder)
{
    // Both names fold to the same key, so the second set replaces the first entry instead of
    // adding one. The count stays at 1, and the stored spelling becomes the later one, which the
    // last check of the test sees as "layer1".
    const KoDbObjectId first = enter(u"Layer1");
    const KoDbObjectId last = enter(u"layer1");
    EXPECT_EQ(dictionary->numEntries(), 1u);
    KoDbObjectId found;
    ASSERT_EQ(dictionary->getAt(u"LAYER1", found), Tarn::eOk);
    EXPECT_EQ(found, last);
    // The replaced object was owned by the dictionary, so it went with its entry.
    KoDbObject* old = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(old, first, KoDb::kForRead), Tarn::eWasErased);
    enter(u"a10");
    enter(u"a2");
    enter(u"B");
    // Names are compared unit by unit and not as numbers, so "a10" comes before "a2" because '1'
    // is less than '2'. Case is folded first, so "B" stands between the names with a and with l,
    // although a plain comparison of code units would put it first.
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"a10", u"a2", u"B", u"layer1"}));
}

TEST_F(Dictionaries, EntriesAreOwnedAndWatchedByTheDictionary)
{
    const KoDbObjectId id = enter(u"Thing");
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_EQ(object->ownerId(), dictionaryId);
    EXPECT_TRUE(object->hasPersistentReactor(dictionaryId));
    ASSERT_EQ(object->close(), Tarn::eOk);

    // Removal takes away the entry and the dictionary's reactor, but the object itself is not
    // erased and still names the dictionary as its owner. Code that takes an entry out and wants
    // the object gone has to erase it separately.
    ASSERT_EQ(dictionary->remove(u"THING"), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    EXPECT_FALSE(object->hasPersistentReactor(dictionaryId));
    EXPECT_EQ(object->ownerId(), dictionaryId);
    ASSERT_EQ(object->close(), Tarn::eOk);
}

// An object whose reactor list has no room for the dictionary is refused before anything changes: the entry it
// would replace stays, unerased, and the object is neither owned nor watched, nor added to the drawing; the set
// goes through once there is room.
TEST_F(Dictionaries, AnObjectWithoutRoomForTheDictionaryIsRefusedWithTheEntryAsItWas)
{
    // Without counted allocations no failure can be placed. The first set would answer eOk,
    // refused would stay 0, and the check for at least one refusal would fail, so the test is
    // skipped instead.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Two reactors fill the list of the resident object, so the dictionary's own reactor needs the
    // list to grow. That growth is the allocation this test wants to see fail.
    std::vector<KoDbObjectId> watchers;
    for (int i = 0; i < 2; ++i) {
        auto* watcher = new Plain;
        KoDbObjectId id;
        ASSERT_EQ(database.addKoDbObject(id, watcher), Tarn::eOk);
        ASSERT_EQ(watcher->close(), Tarn::eOk);
        watchers.push_back(id);
    }
    // The pair left out, a new object with throwing allocations, is covered by
    // ANewObjectThatTheSetCannotEnterStaysItsCallers further down.
    for (const auto& [resident, throwing] : {std::pair{true, false}, {false, false}, {true, true}}) {
        SCOPED_TRACE(resident ? "an object of the drawing whose list is full" : "a new object without a list");
        SCOPED_TRACE(throwing ? "any allocation" : "array growth");
        // Each case starts with a fresh entry under the same name. From the second case on, this
        // set itself replaces the object that the case before left there.
        const KoDbObjectId old = enter(u"Thing");
        auto* object = new Plain;
        if (resident) {
            ASSERT_EQ(database.addKoDbObject(object), Tarn::eOk);
            for (const KoDbObjectId watcher : watchers)
                object->addPersistentReactor(watcher);
        }
        int refused = 0;
        // The same object is offered again after a refusal, which works only if the refused set
        // left it untouched. The loop ends at the first set that answers eOk.
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth);
            KoDbObjectId id;
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                // The fault lives in a block of its own, so memory is back before the checks
                // below, which allocate too. make_unique gets its storage before the constructor
                // runs, so the fault does not count the allocation that holds it.
                std::unique_ptr<kodb::test::ScopedAllocationFault> thrown;
                std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nulled;
                if (throwing)
                    thrown = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                else
                    nulled = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                try {
                    status = dictionary->setAt(u"THING", object, id);
                } catch (const std::bad_alloc&) {
                    // A set may report a shortage by its status or by a throw. Both are brought to
                    // one status here, so the checks after it need not know which way it went.
                    status = Tarn::eOutOfMemory;
                }
                // Has to be read before the block closes, since the fault object is destroyed
                // there.
                fired = throwing ? thrown->failed() : nulled->failed();
            }
            if (status == Tarn::eOk)
                break;
            ++refused;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            KoDbObjectId found;
            ASSERT_EQ(dictionary->getAt(u"Thing", found), Tarn::eOk);
            EXPECT_EQ(found, old);
            EXPECT_FALSE(old.isErased());
            EXPECT_TRUE(object->ownerId().isNull());
            // A resident object keeps the id it had, while a new one must be left without any.
            // Together with the null owner and the absent reactor, this shows that the refused set
            // took back whatever it had begun.
            EXPECT_EQ(object->objectId().isNull(), !resident);
            EXPECT_FALSE(object->hasPersistentReactor(dictionaryId));
            // A refusal without a fired fault would come again with every larger number, and the
            // loop would not end. The fatal check stops the test instead.
            ASSERT_TRUE(fired);
        }
        EXPECT_GE(refused, 1);
        KoDbObjectId found;
        ASSERT_EQ(dictionary->getAt(u"Thing", found), Tarn::eOk);
        EXPECT_EQ(found, object->objectId());
        EXPECT_TRUE(old.isErased());
        EXPECT_EQ(object->ownerId(), dictionaryId);
        EXPECT_TRUE(object->hasPersistentReactor(dictionaryId));
        // The watchers put there before the set must survive the growth of the list. For a new
        // object the vector is empty and nothing is checked.
        for (const KoDbObjectId watcher : resident ? watchers : std::vector<KoDbObjectId>{})
            EXPECT_TRUE(object->hasPersistentReactor(watcher));
        ASSERT_EQ(object->close(), Tarn::eOk);
    }
}

// With undo recorded, a set whose records, link or erase of the replaced entry run out of memory leaves the index,
// the entry it would replace and the object (owner, reactors, place in the drawing) as they were; a new object that
// the set added to the drawing leaves it again, still the caller's. The object comes from another dictionary, whose
// leaving is recorded too.
TEST_F(Dictionaries, ARecordedSetThatRunsOutOfMemoryLeavesTheIndexAndTheObjectAsTheyWere)
{
    // The sweep below needs counted allocations to place its failures, so a build without them has
    // nothing to show here.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Undo has to be on before the sets: the records that they write are among the allocations
    // that are made to fail.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    auto* other = new KoDbDictionary;
    KoDbObjectId otherId;
    ASSERT_EQ(database.addKoDbObject(otherId, other), Tarn::eOk);
    ASSERT_EQ(other->close(), Tarn::eOk);
    (void)enter(u"Thing");
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    for (const auto& [replacing, resident, throwing] :
         {std::tuple{true, true, true}, {false, true, true}, {true, false, true}, {false, false, true}}) {
        SCOPED_TRACE(replacing ? "over an entry" : "under a new name");
        SCOPED_TRACE(resident ? "an object of another dictionary" : "a new object");
        SCOPED_TRACE(throwing ? "any allocation, thrown or answered with null" : "allocations that answer null");
        // Entries made in one case stay for the next, so each case needs its own name. "THING"
        // meets the existing "Thing" and replaces it; "Other thing" and "Third thing" are still
        // absent when their cases begin, which the eKeyNotFound check after a refusal relies on.
        const char16_t* const name = replacing ? u"THING" : resident ? u"Other thing" : u"Third thing";
        KoDbObjectId old;
        std::uint32_t entries = 0;
        {
            // Opened for read in a scope of its own, so that the dictionary is closed again before
            // the loop opens it for write. The id and the count read here are what each refusal is
            // measured against.
            const KoDbObjectPointer<KoDbDictionary> before(dictionaryId, KoDb::kForRead);
            ASSERT_EQ(before->getAt(u"Thing", old), Tarn::eOk);
            entries = before->numEntries();
        }
        ASSERT_EQ(kodbOpenKoDbObject(other, otherId, KoDb::kForWrite), Tarn::eOk);
        KoDbObjectId objectId;
        if (resident) {
            auto* made = new Plain;
            // The object first becomes an entry of the other dictionary, so that the tested set
            // has to take it out of there as well. The two resident cases use different keys, so
            // the second does not replace the object of the first.
            ASSERT_EQ(other->setAt(replacing ? u"a" : u"b", made, objectId), Tarn::eOk);
            ASSERT_EQ(made->close(), Tarn::eOk);
        }
        ASSERT_EQ(other->close(), Tarn::eOk);
        int refused = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth);
            // A new object given back is cancelled, and a new one is tried.
            std::unique_ptr<Plain> held(resident ? nullptr : new Plain);
            ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite), Tarn::eOk);
            // For a resident object, held is empty and the pointer comes from the open that
            // follows. Both kinds then go through the same code, and only held decides who frees
            // the object.
            KoDbObject* object = held.get();
            if (resident) {
                ASSERT_EQ(kodbOpenKoDbObject(object, objectId, KoDb::kForWrite), Tarn::eOk);
            }
            KoDbObjectId id;
            Tarn::ErrorStatus status = Tarn::eOk;
            {
                std::unique_ptr<kodb::test::ScopedAllocationFault> thrown;
                std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nulled;
                if (throwing)
                    thrown = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                else
                    nulled = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                try {
                    status = dictionary->setAt(name, object, id);
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
            }
            if (status == Tarn::eOk) {
                KoDbObjectId found;
                ASSERT_EQ(dictionary->getAt(name, found), Tarn::eOk);
                EXPECT_EQ(found, object->objectId());
                EXPECT_EQ(object->ownerId(), dictionaryId);
                EXPECT_TRUE(object->hasPersistentReactor(dictionaryId));
                // A set over an entry erases the replaced object. In the two cases under a new
                // name, old is the untouched entry "Thing" and must still be there.
                EXPECT_EQ(old.isErased(), replacing);
                (void)held.release();
                // The object belongs to the drawing from the successful set on, which is why held
                // gave it up just before; otherwise its destructor would free an object the
                // drawing still has. For a resident object that release does nothing.
                ASSERT_EQ(object->close(), Tarn::eOk);
                ASSERT_EQ(dictionary->close(), Tarn::eOk);
                break;
            }
            ++refused;
            EXPECT_EQ(status, Tarn::eOutOfMemory);
            KoDbObjectId found;
            // With replacing true, the key has to find the old entry again. With a new name, the
            // key must still be unknown, so a set that failed late may not leave its key in the
            // index.
            EXPECT_EQ(dictionary->getAt(name, found), replacing ? Tarn::eOk : Tarn::eKeyNotFound);
            if (replacing) {
                EXPECT_EQ(found, old);
            }
            EXPECT_FALSE(old.isErased());
            EXPECT_EQ(dictionary->numEntries(), entries);
            // The owner is the other dictionary for a resident object and null for a new one. The
            // reactor and the id checked below follow the same split, so the object is shown to be
            // back in exactly the place it came from.
            EXPECT_EQ(object->ownerId(), resident ? otherId : KoDbObjectId());
            EXPECT_FALSE(object->hasPersistentReactor(dictionaryId));
            EXPECT_EQ(object->hasPersistentReactor(otherId), resident);
            EXPECT_EQ(object->objectId().isNull(), !resident);
            if (resident) {
                ASSERT_EQ(object->close(), Tarn::eOk);
            }
            // Dictionary and resident object are closed after each round, so that the opens for
            // write at the top of the next one succeed.
            ASSERT_EQ(dictionary->close(), Tarn::eOk);
            // Two ways out of a sweep that goes wrong: a fatal failure seen so far, or more than
            // 400 refusals, which would mean that the set does not get through however late the
            // failure is placed.
            if (HasFatalFailure() || refused > 400)
                return;
        }
        EXPECT_GE(refused, 1);
    }
}

// A dictionary of entries it owns, itself an entry, erased on its own or as the entry that a set replaces, while undo
// records: an erase that runs out of memory part-way leaves the dictionary and every entry it held as they were,
// listed and not erased; one that answers eOk erased them all.
TEST_F(Dictionaries, AnEraseOfADictionaryThatRunsOutOfMemoryTakesItsEntriesWithItOrNone)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    // Recording is on for the whole test, so the erase also has to allocate its undo records, and
    // each of those can be the one that fails.
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    // The dictionary is erased by two routes: directly by erase, or by a set that puts another
    // object under its key. Both must give the same result, so one set of checks serves them.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced by a set" : "erased");
        int refused = 0;
        for (std::int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth);
            // The dictionary under "Held", its four entries and one nested dictionary of two more and of a
            // dictionary nested deeper, of one.
            ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite), Tarn::eOk);
            auto* held = new KoDbDictionary;
            held->setTreatElementsAsHard(true);
            KoDbObjectId heldId;
            ASSERT_EQ(dictionary->setAt(u"Held", held, heldId), Tarn::eOk);
            std::vector<KoDbObjectId> entries;
            // Keys are single letters from a on, so a count of 4 gives a, b, c and d. The ids are
            // appended in the order they are made; the first four are therefore the direct entries
            // of the held dictionary, which a later check finds by position.
            const auto fill = [&entries](KoDbDictionary& into, int count) {
                for (int i = 0; i < count; ++i) {
                    auto* object = new Plain;
                    KoDbObjectId id;
                    EXPECT_EQ(into.setAt(std::u16string(1, char16_t(u'a' + i)).c_str(), object, id), Tarn::eOk);
                    EXPECT_EQ(object->close(), Tarn::eOk);
                    entries.push_back(id);
                }
            };
            fill(*held, 4);
            auto* nested = new KoDbDictionary;
            KoDbObjectId nestedId;
            // Entered while held is still open for write. Each dictionary is placed in its parent
            // before it is filled, so it already has an id and a place in the drawing when its own
            // entries come.
            ASSERT_EQ(held->setAt(u"Nested", nested, nestedId), Tarn::eOk);
            fill(*nested, 2);
            auto* deeper = new KoDbDictionary;
            KoDbObjectId deeperId;
            ASSERT_EQ(nested->setAt(u"Deeper", deeper, deeperId), Tarn::eOk);
            fill(*deeper, 1);
            ASSERT_EQ(deeper->close(), Tarn::eOk);
            entries.push_back(deeperId);
            ASSERT_EQ(nested->close(), Tarn::eOk);
            // The list now has nine ids: four entries of held, two of nested, one of deeper, and
            // then the deeper and the nested dictionary themselves. An erase that stops half-way
            // at any depth shows in one of them.
            entries.push_back(nestedId);
            ASSERT_EQ(held->close(), Tarn::eOk);
            ASSERT_EQ(dictionary->close(), Tarn::eOk);

            Tarn::ErrorStatus status = Tarn::eOk;
            // The replacement stays with the test until the set succeeds. After a refusal the
            // unique_ptr frees it at the end of the round; on the direct route it is empty.
            std::unique_ptr<Plain> replacement(replaced ? new Plain : nullptr);
            ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite), Tarn::eOk);
            // Only the direct route opens the held dictionary here, because erase is called on it.
            // The set is given a closed one and has to open what it erases by itself.
            if (!replaced) {
                ASSERT_EQ(kodbOpenKoDbObject(held, heldId, KoDb::kForWrite), Tarn::eOk);
            }
            bool fired = false;
            {
                kodb::test::ScopedAllocationFault fault(nth);
                try {
                    KoDbObjectId id;
                    status = replaced ? dictionary->setAt(u"Held", replacement.get(), id) : held->erase();
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
                fired = fault.failed();
            }
            if (!replaced) {
                // An object opened for write has to be closed whether the erase went through or
                // not, or the next open of it would fail.
                ASSERT_EQ(held->close(), Tarn::eOk);
            }
            if (replaced && status == Tarn::eOk) {
                ASSERT_EQ(replacement.release()->close(), Tarn::eOk);
            }
            // One flag serves as the expectation for the held dictionary and for all nine ids:
            // after eOk each is erased, after a refusal none is. A mixed result fails either way.
            const bool gone = status == Tarn::eOk;
            if (!gone) {
                ++refused;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
            }
            EXPECT_EQ(heldId.isErased(), gone);
            for (std::size_t i = 0; i < entries.size(); ++i)
                EXPECT_EQ(entries[i].isErased(), gone) << "entry " << i;
            if (!gone) {
                const KoDbObjectPointer<KoDbDictionary> kept(heldId, KoDb::kForRead);
                ASSERT_EQ(kept.status(), Tarn::eOk);
                // Four plain entries and the nested dictionary make five. The count alone would
                // not show an entry swapped for another, so the ids are looked up as well.
                EXPECT_EQ(kept->numEntries(), 5u);
                for (std::size_t i = 0; i < 4; ++i)
                    EXPECT_TRUE(kept->has(entries[i])) << "entry " << i;
                EXPECT_TRUE(kept->has(nestedId));
                KoDbObjectId found;
                EXPECT_EQ(dictionary->getAt(u"Held", found), Tarn::eOk);
                EXPECT_EQ(found, heldId);
            }
            // The next round sets "Held" anew.
            ASSERT_EQ(dictionary->close(), Tarn::eOk);
            // The sweep does not stop at the first eOk: an erase may succeed although an
            // allocation failed on the way. It ends when the fault is no longer reached, which
            // means that nth has passed the last allocation of the erase.
            if (HasFailure() || !fired)
                break;
        }
        // Guards the sweep itself: with fewer than five refusals, the failures would not have
        // reached far into the erase, and the checks above would have shown little.
        EXPECT_GE(refused, 5);
    }
}

// The same erase while memory stays short: a second allocation fails as the entries are given back. Each dictionary
// that is not left erased keeps every entry and is closed, whatever open or change ran out of memory; before, an
// object whose reactor could not be given back stayed open for write, and a nested owner that could not be opened
// lost the entries still to be given back after it.
TEST_F(Dictionaries, AnEraseGivesBackEveryEntryWhenMemoryStaysShort)
{
    // Two failures are placed by count in each round, which a build without counted allocations
    // cannot do.
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    // "Held" of two entries and a nested dictionary of two more and one nested deeper, of one.
    struct Made
    {
        KoDbObjectId held, nested, deeper;
    };
    // Returns nothing and fills a parameter, so that fatal assertions can be used inside. Such an
    // assertion leaves only this lambda, so the caller has to ask HasFatalFailure before it goes
    // on with ids that may be null.
    const auto make = [this](Made& made) {
        ASSERT_EQ(kodbOpenKoDbObject(dictionary, dictionaryId, KoDb::kForWrite), Tarn::eOk);
        KoDbDictionary* into[3] = {new KoDbDictionary, new KoDbDictionary, new KoDbDictionary};
        into[0]->setTreatElementsAsHard(true);
        // The outermost dictionary is entered first and the others follow inward, so each is
        // already in the drawing when the next one is set into it.
        ASSERT_EQ(dictionary->setAt(u"Held", into[0], made.held), Tarn::eOk);
        ASSERT_EQ(into[0]->setAt(u"Nested", into[1], made.nested), Tarn::eOk);
        ASSERT_EQ(into[1]->setAt(u"Deeper", into[2], made.deeper), Tarn::eOk);
        // Each of the three gets the entries a and b. With the dictionary nested in it, held has 3
        // entries and nested has 3, while deeper has 2; these are the counts expected after a
        // refused erase.
        for (KoDbDictionary* at : into) {
            for (const char16_t* key : {u"a", u"b"}) {
                auto* object = new Plain;
                KoDbObjectId id;
                EXPECT_EQ(at->setAt(key, object, id), Tarn::eOk);
                EXPECT_EQ(object->close(), Tarn::eOk);
            }
        }
        // Closed from the innermost outward, with the fixture's dictionary last, so that the erase
        // starts with none of them open.
        for (KoDbDictionary* at : {into[2], into[1], into[0], dictionary})
            ASSERT_EQ(at->close(), Tarn::eOk);
    };
    // Answers -1 when the dictionary cannot be opened for read. One that is still open for write
    // therefore fails the comparison with its count, so a single check covers both lost entries
    // and an object left open.
    const auto entriesOf = [](KoDbObjectId id) {
        const KoDbObjectPointer<KoDbDictionary> open(id, KoDb::kForRead);
        return open.status() == Tarn::eOk ? static_cast<int>(open->numEntries()) : -1;
    };
    int refused = 0;
    // The outer number places the first failure and the inner one places a second, 1 to 24
    // allocations after it. The first starts the giving back, and the second strikes while it is
    // under way.
    for (std::int64_t nth = 1; nth < 400; ++nth) {
        bool reached = false;
        for (std::int64_t again = 1; again <= 24; ++again) {
            SCOPED_TRACE(testing::Message() << "allocation " << nth << " and " << again << " after it");
            // The whole tree is built anew for each pair of failures, because the erase before may
            // have removed it or, after a second failure, left part of it erased.
            Made made;
            make(made);
            if (HasFatalFailure())
                return;
            KoDbDictionary* held = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(held, made.held, KoDb::kForWrite), Tarn::eOk);
            Tarn::ErrorStatus status = Tarn::eOk;
            bool fired = false;
            {
                // The second argument is the distance from the first failure to the next one, as
                // the trace message above words it.
                kodb::test::ScopedAllocationFault fault(nth, again);
                try {
                    status = held->erase();
                } catch (const std::bad_alloc&) {
                    status = Tarn::eOutOfMemory;
                }
                fired = fault.failed();
            }
            (void)held->close();
            // Remembers whether any of the 24 erases at this nth was refused. If none was, the
            // first failure lies beyond the part of the erase where it matters, and the outer loop
            // ends; otherwise it would run on to 400.
            reached = reached || status != Tarn::eOk;
            if (fired && status != Tarn::eOk) {
                ++refused;
                // A dictionary that memory left erased is past giving back; every other keeps all it held.
                for (const auto& [id, count] : {std::pair{made.held, 3}, {made.nested, 3}, {made.deeper, 2}})
                    if (!id.isErased()) {
                        // Only dictionaries that are not erased are counted, since an erased one
                        // could not be opened and would give -1.
                        EXPECT_EQ(entriesOf(id), count);
                    }
            }
            if (HasFailure())
                return;
        }
        if (!reached)
            break;
    }
    EXPECT_GE(refused, 1);
}

// The erase of a dictionary takes each entry's note in turn: the work grows with the entries, not with their square.
// Each erase is timed by this thread's processor time, the few and the many in turns, the best of each counting.
TEST_F(Dictionaries, AnEraseOfADictionaryGrowsWithItsEntries)
{
    constexpr int kFew = 2000;
    // Four times as many entries: work that grows with the entries takes about 4 times as long,
    // work that grows with their square about 16 times. The limit of 8 at the end lies between the
    // two and leaves room for noise.
    constexpr int kMany = 4 * kFew;
    std::u16string name = u"Held";
    const auto timedErase = [this, &name](int count) {
        auto* held = new KoDbDictionary;
        held->setTreatElementsAsHard(true);
        KoDbObjectId heldId;
        // The name grows by one plus sign with every call ("Held+", "Held++" and so on), so each
        // call adds an entry of its own instead of replacing the one from the call before, whose
        // cost would then mix with this one.
        name += u'+';
        EXPECT_EQ(dictionary->setAt(name.c_str(), held, heldId), Tarn::eOk);
        for (int i = 0; i < count; ++i) {
            auto* object = new Plain;
            KoDbObjectId id;
            const std::string digits = std::to_string(i);
            // A plain widening of char to char16_t is enough here, because the text holds decimal
            // digits only.
            const std::u16string key(digits.begin(), digits.end());
            EXPECT_EQ(held->setAt(key.c_str(), object, id), Tarn::eOk);
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        // The clock runs around the erase alone. Filling the dictionary takes time too, but that
        // is not what the test compares.
        const double start = kodb::test::threadSeconds();
        EXPECT_EQ(held->erase(), Tarn::eOk);
        const double seconds = kodb::test::threadSeconds() - start;
        EXPECT_EQ(held->close(), Tarn::eOk);
        return seconds;
    };
    // Starts far above any real measurement, so that the first round replaces it.
    double fewSeconds = 1e9;
    double manySeconds = 1e9;
    // The smallest of three runs is kept for each size, since a disturbance can only make a run
    // longer. Few and many alternate, so that a slow spell of the machine does not fall on one
    // size alone.
    for (int round = 0; round < 3 && !HasFailure(); ++round) {
        fewSeconds = std::min(fewSeconds, timedErase(kFew));
        manySeconds = std::min(manySeconds, timedErase(kMany));
    }
    EXPECT_LT(manySeconds, 8.0 * fewSeconds)
        << fewSeconds << " s for " << kFew << ", " << manySeconds << " s for " << kMany;
}

TEST_F(Dictionaries, NamesAreCheckedAndAnonymousNamesAreNumbered)
{
    // One name and the status that a set under it must answer.
    struct Case
    {
        const char16_t* name;
        Tarn::ErrorStatus expected;
    };
    // The refused names have a blank at an end, a control unit (0x1F, 0x7F, 0x80, 0x9F) or one of
    // the reserved signs in them. 0xA0, just past the control units, is accepted. A star is
    // refused inside a name but allowed at its start, where it asks for an anonymous name:
    // whatever follows, even the otherwise refused bar, is ignored.
    const Case cases[] = {
        {u"", Tarn::eInvalidKey},       {u" lead", Tarn::eInvalidKey},  {u"trail ", Tarn::eInvalidKey},
        {u"a|b", Tarn::eInvalidKey},    {u"a*b", Tarn::eInvalidKey},    {u"a<b", Tarn::eInvalidKey},
        {u"tab\tb", Tarn::eInvalidKey}, {u"ok name", Tarn::eOk},        {u"*|anything", Tarn::eOk},
        {u"a\"b", Tarn::eInvalidKey},   {u"a,b", Tarn::eInvalidKey},    {u"a/b", Tarn::eInvalidKey},
        {u"a:b", Tarn::eInvalidKey},    {u"a;b", Tarn::eInvalidKey},    {u"a=b", Tarn::eInvalidKey},
        {u"a>b", Tarn::eInvalidKey},    {u"a?b", Tarn::eInvalidKey},    {u"a`b", Tarn::eInvalidKey},
        {u"a\x1F", Tarn::eInvalidKey},  {u"a\x7F", Tarn::eInvalidKey},  {u"a\x80", Tarn::eInvalidKey},
        {u"a\x9F", Tarn::eInvalidKey},  {u"a\xA0", Tarn::eOk},          {u"~{}!#$%&'()+-.@[]^_", Tarn::eOk},
        {u"T\u00FCr", Tarn::eOk},       {u"\u2C00", Tarn::eInvalidKey}, {u"a\u226Ab", Tarn::eOk},
    };
    for (const Case& c : cases) {
        auto* object = new Plain;
        KoDbObjectId id;
        const Tarn::ErrorStatus status = dictionary->setAt(c.name, object, id);
        EXPECT_EQ(status, c.expected);
        // After eOk the drawing owns the object and it is only closed. After a refusal it still
        // belongs to the test, which has to delete it.
        if (status == Tarn::eOk)
            (void)object->close();
        else
            delete object;
    }
    // An object on the stack will do here, because a null name is refused and the database does
    // not take the object over.
    Plain loose;
    KoDbObjectId id;
    EXPECT_EQ(dictionary->setAt(nullptr, &loose, id), Tarn::eInvalidKey);
    enter(u"*XYZ");
    // The two names with a leading star became *A1 (from "*|anything") and *A2 (from "*XYZ"). The
    // order follows the folded units: T counts as t, 0x74, and so comes before the tilde, 0x7E,
    // but after "ok name".
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"*A1", u"*A2", u"a\xA0", u"a\u226Ab", u"ok name", u"T\u00FCr",
                                                   u"~{}!#$%&'()+-.@[]^_"}));
    // A rename draws on the same numbering as a set, so the starred name turns into *A3, the next
    // after *A2. The two calls further down are refused: one has no entry to rename, the other
    // asks for a name that setAt would refuse too.
    EXPECT_TRUE(dictionary->setName(u"ok name", u"*whatever"));
    EXPECT_TRUE(dictionary->has(u"*A3"));
    EXPECT_FALSE(dictionary->setName(u"missing", u"other"));
    EXPECT_FALSE(dictionary->setName(u"*A2", u"bad|name"));
}

TEST_F(Dictionaries, EscapesAreDecodedBeforeLookup)
{
    const KoDbObjectId id = enter(u"ABC");
    KoDbObjectId found;
    // The escape \U+0041 stands for the letter A, so the text decodes to "ABC" before it is looked
    // up. Without decoding, the backslash and the digits would be taken as part of the key and
    // nothing would be found.
    ASSERT_EQ(dictionary->getAt(u"\\U+0041BC", found), Tarn::eOk);
    EXPECT_EQ(found, id);
    // A null name is answered as an invalid key, while a well-formed name that has no entry is
    // answered as not found. Callers can tell the two apart.
    EXPECT_EQ(dictionary->getAt(nullptr, found), Tarn::eInvalidKey);
    EXPECT_EQ(dictionary->getAt(u"nope", found), Tarn::eKeyNotFound);
}

// Keys compare with every letter folded to lower case, one unit for one unit: accents and length count, and the
// key of a name is what its escapes encode. Each lookup form answers alike.
TEST_F(Dictionaries, TheSpellingsThatFindAnEntryFoldCaseUnitByUnit)
{
    struct Case
    {
        const char16_t* stored;
        const char16_t* asked;
        bool finds;
    };
    // Folding is one unit to one unit: the sharp s does not match SS, which is longer, and the
    // dotless i is not taken for I. An accented or Greek capital does match its small letter. An
    // escape in the asked name is decoded first, so \U+00E9 finds the entry stored with a capital
    // accented E.
    const Case cases[] = {
        {u"TARN_DATA", u"tarn_data", true},   {u"TARN_DATA", u"Tarn_Data", true},
        {u"TARN_DATA", u"TARN_DAT", false},   {u"TARN_DATA", u"TARN_DATA_", false},
        {u"TARN_DATA", u"TARN-DATA", false},  {u"TARN[1]", u"tarn[1]", true},
        {u"TARN[1]", u"TARN{1}", false},      {u"\u00C9TAGE", u"\u00E9tage", true},
        {u"\u00C9TAGE", u"ETAGE", false},     {u"\u00C9TAGE", u"\\U+00E9tage", true},
        {u"Stra\u00DFe", u"STRASSE", false},  {u"F\u0131le", u"FILE", false},
        {u"\u0394ELTA", u"\u03B4elta", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << KoString(c.stored).kszPtr() << ", asked "
                                        << KoString(c.asked).kszPtr());
        // Each case enters its name and removes it at the end, so the dictionary has one entry
        // during the lookups and a hit cannot come from the case before.
        const KoDbObjectId id = enter(c.stored);
        KoDbObjectId found;
        EXPECT_EQ(dictionary->getAt(c.asked, found), c.finds ? Tarn::eOk : Tarn::eKeyNotFound);
        EXPECT_EQ(found, c.finds ? id : KoDbObjectId::kNull);
        EXPECT_EQ(dictionary->has(c.asked), c.finds);
        KoDbObject* object = nullptr;
        // This overload opens the object as well as finding it, so a hit has to be closed again
        // before the entry is removed.
        const Tarn::ErrorStatus opened = dictionary->getAt(c.asked, object, KoDb::kForRead);
        EXPECT_EQ(opened, c.finds ? Tarn::eOk : Tarn::eKeyNotFound);
        if (opened == Tarn::eOk) {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        ASSERT_EQ(dictionary->remove(c.stored), Tarn::eOk);
    }
}

// The key order passes over equal runs a word at a time: it must still give koStricmp's answer wherever the
// texts first differ, at every position of the word and past it, and stop at a terminator inside a key.
// A name is found in its own spelling and in any other case, and a name that only shares a head, a length or all
// but a unit with a key is not, whether the dictionary is small enough to be walked or large enough to be searched.
TEST_F(Dictionaries, NamesAreFoundInAnyCaseAndOnlyTheirOwnInSmallAndLargeDictionaries)
{
    const std::u16string head = u"TARN_ENHANCEDBLOCK_";
    for (const int size : {1, 7, 8, 9, 30}) {
        SCOPED_TRACE(size);
        std::vector<std::pair<std::u16string, KoDbObjectId>> entered;
        for (int i = 0; i < size; ++i) {
            // The letter after the head runs from a to z and then starts again with another
            // ending: entry 0 is "aData" and entry 26 is "aDatum". So the 30 keys of the largest
            // size are all different.
            const std::u16string key = head + static_cast<char16_t>(u'a' + i % 26) + (i < 26 ? u"Data" : u"Datum");
            entered.emplace_back(key, enter(key.c_str()));
        }
        for (const auto& [key, id] : entered) {
            // Small ASCII letters are moved to capitals by hand and capitals stay as they are, so
            // the result does not depend on the folding code that is being tested.
            std::u16string upper = key;
            for (char16_t& unit : upper)
                if (unit >= u'a' && unit <= u'z')
                    unit = static_cast<char16_t>(unit - u'a' + u'A');
            KoDbObjectId found;
            EXPECT_EQ(dictionary->getAt(key.c_str(), found), Tarn::eOk);
            EXPECT_EQ(found, id);
            // Cleared between the lookups, or the second would pass with the id that the first one
            // left behind.
            found.setNull();
            EXPECT_EQ(dictionary->getAt(upper.c_str(), found), Tarn::eOk);
            EXPECT_EQ(found, id);
            // Differs from the key in its last unit alone: "aData" becomes "aDatb" and "aDatum"
            // becomes "aDatub", which are not among the keys. The list below adds a name one unit
            // shorter, one a unit longer, and the bare head.
            std::u16string other = key;
            other.back() = u'b';
            for (const std::u16string& absent : {key.substr(0, key.size() - 1), key + u"s", other, head})
                EXPECT_EQ(dictionary->getAt(absent.c_str(), found), Tarn::eKeyNotFound)
                    << std::string(absent.begin(), absent.end());
        }
        // Emptied one by one, so that the next size starts from nothing and its number of entries
        // is really the one that the trace names.
        for (const auto& entry : entered) {
            KoDbObjectId gone;
            ASSERT_EQ(dictionary->remove(entry.first.c_str(), gone), Tarn::eOk);
        }
    }
}

TEST(DictionaryKeyOrder, OrdersAsKoStricmpWhereverTheTextsDiffer)
{
    using Order = KoDbImpDictionary::KeyOrder;
    // The signs [, _ and ` lie between the capital and the small letters, so their order against a
    // letter depends on whether case is folded down or up. Accented and Greek letters need more
    // than ASCII folding, and the two surrogates are units with no case. The terminator stands
    // last so that the picks below can leave it out.
    const char16_t units[] = {u'a',      u'A',      u'b',      u'Z',      u'[',      u'_',      u'`',
                              u'{',      u'0',      u' ',      u'\x1F',   u'\u00E9', u'\u00C9', u'\u0131',
                              u'\u03B4', u'\u0394', u'\xD83D', u'\xDE00', 0};
    // Only the sign of a comparison carries meaning. The two functions may give different
    // magnitudes for the same order.
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run checks the same 20000 pairs
    // and a failing round can be found again by its number. The low bits of such a generator
    // repeat quickly, so they are shifted away before the remainder is taken.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int checked = 0;
    for (int round = 0; round < 20000; ++round) {
        // A shared head of 0 to 13 units, then a tail on each side; a terminator may fall inside either.
        std::u16string head;
        // The table has 19 units. One round in five picks from all of them, and the other rounds
        // from the first 18, without the terminator. The tails below also leave it out, so a
        // terminator can occur only in the shared head.
        for (std::uint32_t n = next(14); n > 0; --n)
            head.push_back(units[next(sizeof units / sizeof units[0] - (round % 5 == 0 ? 0 : 1))]);
        std::u16string left = head;
        std::u16string right = head;
        for (std::uint32_t n = next(4); n > 0; --n)
            left.push_back(units[next(sizeof units / sizeof units[0] - 1)]);
        for (std::uint32_t n = next(4); n > 0; --n)
            right.push_back(units[next(sizeof units / sizeof units[0] - 1)]);
        // koStricmp reads up to the terminator while the key order is given lengths. When a
        // terminator falls inside the shared head, both texts end there and compare equal, however
        // much their tails differ, and the key order must say so too.
        const int expected = sign(koStricmp(left.c_str(), right.c_str()));
        ASSERT_EQ(sign(Order::compare(left.c_str(), left.size(), right.c_str(), right.size())), expected)
            << "round " << round;
        // The order is also used with a string on one side and a pointer with a length on the
        // other. All three forms must agree, or a lookup by name would search the index by another
        // order than the one it was built in.
        const Order order;
        EXPECT_EQ(order(left, right), expected < 0);
        EXPECT_EQ(order(left, Order::Name{right.c_str(), right.size()}), expected < 0);
        EXPECT_EQ(order(Order::Name{left.c_str(), left.size()}, right), expected < 0);
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
    // Each position of a word, in case alone and in a real difference.
    const std::u16string base = u"KoDbBlockRepresentation";
    // The random rounds may miss a position, so each of the 23 units of the text is changed in
    // turn, which puts the first difference at positions 0 to 22.
    for (std::size_t at = 0; at < base.size(); ++at) {
        std::u16string folded = base;
        // Flipping the bit 0x20 swaps the case of an ASCII letter, K (0x4B) to k (0x6B) for
        // example. The text consists of letters only, so this pair must compare equal at every
        // position.
        folded[at] = static_cast<char16_t>(folded[at] ^ 0x20);
        std::u16string later = base;
        // The unit 0xE9 sorts behind every ASCII letter, so the base text must come first. The
        // third variant ends at this position, so the base text, being longer, must come after it.
        later[at] = u'\u00E9';
        std::u16string ended = base;
        ended[at] = 0;
        for (const std::u16string* other : {&folded, &later, &ended}) {
            EXPECT_EQ(sign(Order::compare(base.c_str(), base.size(), other->c_str(), other->size())),
                      sign(koStricmp(base.c_str(), other->c_str())))
                << "position " << at;
            // Compared the other way round as well, since an order that is wrong on one side only
            // would still upset a sorted index.
            EXPECT_EQ(sign(Order::compare(other->c_str(), other->size(), base.c_str(), base.size())),
                      sign(koStricmp(other->c_str(), base.c_str())))
                << "position " << at;
        }
    }
}

TEST_F(Dictionaries, RemovalsAnswerByTheirFormAndMoveLiveIterators)
{
    enter(u"a");
    const KoDbObjectId b = enter(u"b");
    enter(u"c");
    const KoDbObjectId d = enter(u"d");
    // The two forms answer differently for the same absent name: eKeyNotFound from the plain one,
    // eInvalidKey from the one that hands back the removed id. Callers that switch from one to the
    // other have to change the status they test for.
    EXPECT_EQ(dictionary->remove(u"zz"), Tarn::eKeyNotFound);
    KoDbObjectId removed;
    EXPECT_EQ(dictionary->remove(u"zz", removed), Tarn::eInvalidKey);

    // Three live iterators are placed before anything changes: on b, on d and, without being
    // moved, on the first entry, a. Each then sees its own entry go in a different way: by id, by
    // name, and by a rename.
    std::unique_ptr<KoDbDictionaryIterator> byId(dictionary->newIterator());
    ASSERT_TRUE(byId->setPosition(b));
    std::unique_ptr<KoDbDictionaryIterator> byName(dictionary->newIterator());
    ASSERT_TRUE(byName->setPosition(d));
    std::unique_ptr<KoDbDictionaryIterator> renamed(dictionary->newIterator());
    EXPECT_STREQ(reinterpret_cast<const char*>(renamed->name()), reinterpret_cast<const char*>(u"a"));

    ASSERT_EQ(dictionary->remove(b), Tarn::eOk);
    EXPECT_TRUE(byId->next()); // already moved: stays on the successor
    EXPECT_EQ(std::u16string(byId->name()), u"c");

    ASSERT_EQ(dictionary->remove(u"d", removed), Tarn::eOk);
    EXPECT_EQ(removed, d);
    // The entry d was the last one, so its iterator has no successor to move to and is at its end.
    EXPECT_TRUE(byName->done());

    // For an iterator, a rename is a removal from the old place: it moves on to c and does not
    // follow the entry to its new key. As after a real removal, the next call stays on c, so that
    // entry is not skipped.
    ASSERT_TRUE(dictionary->setName(u"a", u"e"));
    ASSERT_FALSE(renamed->done());
    EXPECT_TRUE(renamed->next());
    EXPECT_EQ(std::u16string(renamed->name()), u"c");
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"c", u"e"}));
}

TEST_F(Dictionaries, ErasingAnEntryRemovesItAndItsIteratorsMoveOn)
{
    const KoDbObjectId a = enter(u"a");
    enter(u"b");
    // The fixture's dictionary is closed here and opened again for read to make the iterator. The
    // iterator is then used across a close, an erase of its entry and another open.
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead), Tarn::eOk);
    std::unique_ptr<KoDbDictionaryIterator> iterator(KoDbDictionary::cast(object)->newIterator());
    ASSERT_EQ(object->close(), Tarn::eOk);

    KoDbObject* entry = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(entry, a, KoDb::kForWrite), Tarn::eOk);
    // The entry is erased directly, without a call to the dictionary. The dictionary must find out
    // by itself, and the check for a at the end shows that it has dropped the entry.
    ASSERT_EQ(entry->erase(), Tarn::eOk);
    ASSERT_EQ(entry->close(), Tarn::eOk);

    ASSERT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForWrite), Tarn::eOk);
    // The member is set from the new open, since the pointer from SetUp belongs to an open that
    // has ended.
    dictionary = KoDbDictionary::cast(object);
    EXPECT_FALSE(dictionary->has(a));
    // The iterator stood on a and was moved to b by the erase, so this first call answers true and
    // stays on b. The second call passes the end and answers false.
    EXPECT_TRUE(iterator->next());
    EXPECT_EQ(std::u16string(iterator->name()), u"b");
    EXPECT_FALSE(iterator->next());
    EXPECT_TRUE(iterator->done());
}

TEST_F(Dictionaries, PartialUndoStepsPutTheFormerStateBack)
{
    const KoDbObjectId first = enter(u"key");
    // Undo records are written by hand into copy filers and played back with applyPartialUndo. The
    // filer for the replacement is filled first but used last, because undo runs backwards through
    // the changes.
    KoDbZsfCopyFiler steps;
    // A replacement of the entry, then its undo: the former object returns under its key.
    const KoDbObjectId second = enter(u"KEY");
    // The record of a replacement: its code, the former key, the key that took its place and the
    // id of the former object.
    ASSERT_EQ(steps.writeInt16(5), Tarn::eOk);
    ASSERT_EQ(steps.writeString(u"key"), Tarn::eOk);
    ASSERT_EQ(steps.writeString(u"KEY"), Tarn::eOk);
    ASSERT_EQ(steps.writeHardOwnershipId(KoDbHardOwnershipId(first)), Tarn::eOk);
    // A rename, then its undo.
    ASSERT_TRUE(dictionary->setName(u"key", u"other"));
    // The filer stands at its end after the writing, so it has to go back to its start before the
    // records can be read.
    steps.rewind();
    KoDbZsfCopyFiler rename;
    ASSERT_EQ(rename.writeInt16(3), Tarn::eOk);
    ASSERT_EQ(rename.writeString(u"key"), Tarn::eOk);
    ASSERT_EQ(rename.writeString(u"other"), Tarn::eOk);
    rename.rewind();
    // The rename is undone before the replacement. The record of the replacement speaks of "KEY",
    // which the index has again only when "other" is back under its old name.
    ASSERT_EQ(dictionary->applyPartialUndo(&rename, KoDbDictionary::desc()), Tarn::eOk);
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"key"}));

    ASSERT_EQ(dictionary->applyPartialUndo(&steps, KoDbDictionary::desc()), Tarn::eOk);
    KoDbObjectId found;
    ASSERT_EQ(dictionary->getAt(u"key", found), Tarn::eOk);
    EXPECT_EQ(found, first);
    EXPECT_EQ(keys(), (std::vector<std::u16string>{u"key"}));
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, second, KoDb::kForRead), Tarn::eOk);
    // The object that had replaced the first one is no longer an entry, so the undo must also take
    // the dictionary's reactor off it. Otherwise it would go on notifying a dictionary that does
    // not list it.
    EXPECT_FALSE(object->hasPersistentReactor(dictionaryId));
    ASSERT_EQ(object->close(), Tarn::eOk);

    // Removal and its undo.
    KoDbZsfCopyFiler removal;
    // Two records in one filer. The first, with key and id, puts the removed entry back. The
    // second, with the key alone, takes it out again. Each call of applyPartialUndo reads one
    // record and leaves the filer at the next, so the two calls below give opposite results.
    ASSERT_EQ(removal.writeInt16(1), Tarn::eOk);
    ASSERT_EQ(removal.writeString(u"key"), Tarn::eOk);
    ASSERT_EQ(removal.writeHardOwnershipId(KoDbHardOwnershipId(first)), Tarn::eOk);
    ASSERT_EQ(removal.writeInt16(2), Tarn::eOk);
    ASSERT_EQ(removal.writeString(u"key"), Tarn::eOk);
    removal.rewind();
    ASSERT_EQ(dictionary->remove(u"key"), Tarn::eOk);
    ASSERT_EQ(dictionary->applyPartialUndo(&removal, KoDbDictionary::desc()), Tarn::eOk);
    EXPECT_TRUE(dictionary->has(first));
    ASSERT_EQ(dictionary->applyPartialUndo(&removal, KoDbDictionary::desc()), Tarn::eOk);
    EXPECT_FALSE(dictionary->has(first));
}

TEST_F(Dictionaries, ACopyFilerCarriesEntriesFlagsAndCounter)
{
    const KoDbObjectId a = enter(u"Alpha");
    // The single star asks for an anonymous name and becomes *A1, which the copy is asked for
    // further down.
    enter(u"*");
    dictionary->setTreatElementsAsHard(true);
    dictionary->setMergeStyle(KoDb::kDupReplace);
    KoDbZsfCopyFiler filer;
    ASSERT_EQ(dictionary->zsfOutFields(&filer), Tarn::eOk);
    filer.rewind();
    // The copy stands on the stack and is in no database, so everything the checks find in it came
    // through the filer.
    KoDbDictionary copy;
    ASSERT_EQ(copy.zsfInFields(&filer), Tarn::eOk);
    EXPECT_EQ(copy.numEntries(), 2u);
    EXPECT_TRUE(copy.isTreatElementsAsHard());
    EXPECT_EQ(copy.mergeStyle(), KoDb::kDupReplace);
    KoDbObjectId found;
    ASSERT_EQ(copy.getAt(u"alpha", found), Tarn::eOk);
    EXPECT_EQ(found, a);
    EXPECT_TRUE(copy.has(u"*A1"));
    KoDbZsfCopyFiler truncated;
    // All but the last byte of a good stream. The read must report the shortage and not accept a
    // dictionary whose last field is incomplete.
    ASSERT_EQ(truncated.writeBytes(filer.data(), filer.size() - 1), Tarn::eOk);
    truncated.rewind();
    KoDbDictionary broken;
    EXPECT_NE(broken.zsfInFields(&truncated), Tarn::eOk);
}

TEST_F(Dictionaries, ExtensionDictionariesAreMadeOnceAndReleasedWhenEmpty)
{
    auto* owner = new Plain;
    KoDbObjectId ownerId;
    ASSERT_EQ(database.addKoDbObject(ownerId, owner), Tarn::eOk);
    ASSERT_EQ(owner->createExtensionDictionary(), Tarn::eOk);
    // Asking twice is answered with a status and does not replace the first dictionary, whose id
    // is read just after and used for the rest of the test.
    EXPECT_EQ(owner->createExtensionDictionary(), Tarn::eAlreadyInDb);
    const KoDbObjectId extension = owner->extensionDictionary();
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, extension, KoDb::kForWrite), Tarn::eOk);
    EXPECT_EQ(object->ownerId(), ownerId);
    EXPECT_TRUE(KoDbDictionary::cast(object)->isTreatElementsAsHard());
    auto* entry = new Plain;
    KoDbObjectId entryId;
    ASSERT_EQ(KoDbDictionary::cast(object)->setAt(u"data", entry, entryId), Tarn::eOk);
    ASSERT_EQ(entry->close(), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // A dictionary that still has an entry is not released, so its data cannot be lost this way.
    // The entry is removed below, and the same call then succeeds and leaves the owner with a null
    // id.
    EXPECT_EQ(owner->releaseExtensionDictionary(), Tarn::eContainerNotEmpty);

    ASSERT_EQ(kodbOpenKoDbObject(object, extension, KoDb::kForWrite), Tarn::eOk);
    ASSERT_EQ(KoDbDictionary::cast(object)->remove(entryId), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    ASSERT_EQ(owner->releaseExtensionDictionary(), Tarn::eOk);
    EXPECT_TRUE(owner->extensionDictionary().isNull());
    // With no extension dictionary left there is nothing to release, which is told apart from the
    // refusal of one that is not empty.
    EXPECT_EQ(owner->releaseExtensionDictionary(), Tarn::eNullObjectId);
    ASSERT_EQ(owner->close(), Tarn::eOk);
}

// Binary data are kept as an xrecord of 127-byte chunks in the extension dictionary and come back whole.
TEST_F(Dictionaries, BinaryDataAreKeptInChunksUnderTheirKey)
{
    auto* owner = new Plain;
    KoDbObjectId ownerId;
    ASSERT_EQ(database.addKoDbObject(ownerId, owner), Tarn::eOk);
    // Starts at -1, so that the 0 expected below must have been written by getBinaryData.
    std::int32_t size = -1;
    char* data = nullptr;
    // The owner has no extension dictionary yet, hence the null id. Once the dictionary exists,
    // the same question about data that are not there is answered with eOk, a size of 0 and a null
    // pointer.
    EXPECT_EQ(owner->getBinaryData(u"IMAGE", size, data), Tarn::eNullObjectId);
    // Removing data that were never there still makes the dictionary.
    ASSERT_EQ(owner->setBinaryData(u"IMAGE", 0, nullptr), Tarn::eOk);
    ASSERT_FALSE(owner->extensionDictionary().isNull());
    EXPECT_EQ(owner->getBinaryData(u"IMAGE", size, data), Tarn::eOk);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, nullptr);

    // The values run in steps of 7 and wrap at 256, so the second chunk starts with 121 (127 * 7 =
    // 889) and the third with 242 (254 * 7 = 1778). Chunks that were swapped, dropped or shifted
    // would show in the comparison.
    std::vector<char> bytes(300);
    for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<char>(at * 7);
    const char one = 1;
    EXPECT_EQ(owner->setBinaryData(nullptr, 1, &one), Tarn::eInvalidInput);
    EXPECT_EQ(owner->setBinaryData(u"", 1, &one), Tarn::eInvalidInput);
    // The size and the pointer have to agree: a negative size, a size of 0 with data and a size
    // above 0 without data are all refused. Only 0 together with null asks for a removal.
    EXPECT_EQ(owner->setBinaryData(u"IMAGE", -1, &one), Tarn::eInvalidInput);
    EXPECT_EQ(owner->setBinaryData(u"IMAGE", 0, &one), Tarn::eInvalidInput);
    EXPECT_EQ(owner->setBinaryData(u"IMAGE", 1, nullptr), Tarn::eInvalidInput);
    ASSERT_EQ(owner->setBinaryData(u"IMAGE", 300, bytes.data()), Tarn::eOk);
    ASSERT_EQ(owner->getBinaryData(u"IMAGE", size, data), Tarn::eOk);
    ASSERT_EQ(size, 300);
    EXPECT_EQ(std::vector<char>(data, data + size), bytes);
    // getBinaryData allocates the block and hands it to its caller, who frees it with delete[].
    delete[] data;

    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, owner->extensionDictionary(), KoDb::kForRead), Tarn::eOk);
    KoDbObjectId entryId;
    ASSERT_EQ(KoDbDictionary::cast(object)->getAt(u"IMAGE", entryId), Tarn::eOk);
    ASSERT_EQ(object->close(), Tarn::eOk);
    // Opened for write because the same open is used below to put other content into the xrecord.
    ASSERT_EQ(kodbOpenKoDbObject(object, entryId, KoDb::kForWrite), Tarn::eOk);
    resbuf* chain = nullptr;
    ASSERT_EQ(KoDbXrecord::cast(object)->rbChain(&chain), Tarn::eOk);
    std::vector<std::int32_t> chunks;
    for (const resbuf* at = chain; at; at = at->rbnext) {
        EXPECT_EQ(at->restype, 310);
        chunks.push_back(at->resval.rbinary.clen);
    }
    // 300 bytes make two full chunks of 127 and a rest of 300 - 254 = 46.
    EXPECT_EQ(chunks, (std::vector<std::int32_t>{127, 127, 46}));
    (void)koutRelRb(chain);

    // An item of another kind among the chunks makes the data unreadable.
    resbuf* foreign = koutBuildList(70, 5, RTNONE);
    ASSERT_EQ(KoDbXrecord::cast(object)->setFromRbChain(*foreign), Tarn::eOk);
    (void)koutRelRb(foreign);
    ASSERT_EQ(object->close(), Tarn::eOk);
    EXPECT_EQ(owner->getBinaryData(u"IMAGE", size, data), Tarn::eBadZtxSequence);
    // After a failure the pointer is null, so the caller has nothing to free.
    EXPECT_EQ(data, nullptr);

    // A size of 0 removes the data: the entry is erased.
    ASSERT_EQ(owner->setBinaryData(u"IMAGE", 0, nullptr), Tarn::eOk);
    EXPECT_TRUE(entryId.isErased());
    ASSERT_EQ(owner->getBinaryData(u"IMAGE", size, data), Tarn::eOk);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(owner->close(), Tarn::eOk);
}

TEST_F(Dictionaries, OrphansAreFoundEvenThroughAnOwnerCycle)
{
    auto* first = new KoDbDictionary;
    auto* second = new KoDbDictionary;
    KoDbObjectId firstId;
    KoDbObjectId secondId;
    ASSERT_EQ(database.addKoDbObject(firstId, first), Tarn::eOk);
    ASSERT_EQ(database.addKoDbObject(secondId, second), Tarn::eOk);
    KoDbObjectId scratch;
    // The two sets make each dictionary the owner of the other. A walk up the owners from either
    // one goes round in a ring and does not come to the named objects, so it has to notice the
    // ring in order to end.
    ASSERT_EQ(first->setAt(u"second", second, scratch), Tarn::eOk);
    ASSERT_EQ(second->setAt(u"first", first, scratch), Tarn::eOk);
    ASSERT_EQ(first->close(), Tarn::eOk);
    ASSERT_EQ(second->close(), Tarn::eOk);
    EXPECT_TRUE(kodb::isOrphaned(firstId, &database));
    // A null id has no owner to follow and counts as orphaned too.
    EXPECT_TRUE(kodb::isOrphaned(KoDbObjectId(), &database));
}

TEST_F(Dictionaries, AHundredThousandKeysFillAndSearchQuickly)
{
    // Names are entered in numeric order but kept in text order, where "entry10" comes before
    // "entry2". So new keys land in the middle of the index and not just at its end.
    constexpr int kCount = 100000;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "entry" + std::to_string(i);
        enter(std::u16string(name.begin(), name.end()).c_str());
    }
    EXPECT_EQ(dictionary->numEntries(), static_cast<std::uint32_t>(kCount));
    // Every seventh name is looked up, 14286 in all, in capitals where the entries were made in
    // small letters, so each lookup goes through the case folding.
    for (int i = 0; i < kCount; i += 7) {
        const std::string name = "ENTRY" + std::to_string(i);
        EXPECT_TRUE(dictionary->has(std::u16string(name.begin(), name.end()).c_str()));
    }
}

TEST_F(Dictionaries, ClassIdsFollowTheRoleInTheDatabase)
{
    // The role is what decides the class id: the same kind of object answers with one id as the
    // named-objects dictionary, with a second as its entry TARN_GROUP, and with a third when it
    // has no special place.
    database.imp()->setNamedObjectsDictionaryId(dictionaryId);
    auto* groups = new KoDbDictionary;
    KoDbObjectId groupsId;
    ASSERT_EQ(dictionary->setAt(u"TARN_GROUP", groups, groupsId), Tarn::eOk);
    kodb::platform::Guid id;
    ASSERT_EQ(dictionary->getClassID(&id), Tarn::eOk);
    EXPECT_EQ(id.data1, 0x89F0FC31u);
    ASSERT_EQ(groups->getClassID(&id), Tarn::eOk); // the named-objects dictionary is open for write meanwhile
    EXPECT_EQ(id.data1, 0x162EF0A1u);
    ASSERT_EQ(groups->close(), Tarn::eOk);
    // In no database at all, so it has no role and answers with the general id.
    KoDbDictionary loose;
    ASSERT_EQ(loose.getClassID(&id), Tarn::eOk);
    EXPECT_EQ(id.data1, 0xE70DE962u);
}

TEST(NestedDictionaries, TheWalkPassesOverEmptyInnerDictionariesAndEnds)
{
    kodb::test::TestHost host;
    KoDbDatabase database(false, true);
    auto* outer = new KoDbDictionary;
    KoDbObjectId outerId;
    ASSERT_EQ(database.addKoDbObject(outerId, outer), Tarn::eOk);
    // "A" holds two entries, "B" none, "C" one.
    std::vector<KoDbObjectId> expected;
    // The empty dictionary stands between two filled ones, so the walk must step over it in the
    // middle and go on to "C" rather than take it for the end.
    for (const auto& [name, count] : {std::pair{u"A", 2}, {u"B", 0}, {u"C", 1}}) {
        auto* inner = new KoDbDictionary;
        KoDbObjectId innerId;
        ASSERT_EQ(outer->setAt(name, inner, innerId), Tarn::eOk);
        for (int i = 0; i < count; ++i) {
            auto* entry = new KoDbXrecord;
            KoDbObjectId entryId;
            // The star gives each entry an anonymous name with a rising number, so the order of
            // the walk within a dictionary is the order of entering, and expected can be filled as
            // the entries are made.
            ASSERT_EQ(inner->setAt(u"*", entry, entryId), Tarn::eOk);
            expected.push_back(entryId);
            ASSERT_EQ(entry->close(), Tarn::eOk);
        }
        ASSERT_EQ(inner->close(), Tarn::eOk);
    }
    std::vector<KoDbObjectId> seen;
    {
        // The walk has a scope of its own, so that it is destroyed, with whatever it holds open,
        // before the outer dictionary is closed.
        KoDbNestedDictionaryIterator walk(*outer);
        ASSERT_EQ(walk.startStatus(), Tarn::eOk);
        while (!walk.done()) {
            seen.push_back(walk.object()->objectId());
            ASSERT_EQ(walk.step(), Tarn::eOk);
        }
        EXPECT_EQ(walk.object(), nullptr);
        EXPECT_EQ(walk.step(), Tarn::eOk); // stepping a finished walk opens nothing
    }
    // The two entries of "A" and then the one of "C": the inner dictionaries themselves are not
    // reported, just what they hold.
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(outer->close(), Tarn::eOk);
}

TEST(OldFormatNames, KeysAreShortenedForTheOldFormatAndComeBack)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    auto* dictionary = new KoDbDictionary;
    KoDbObjectId dictionaryId;
    ASSERT_EQ(database.addKoDbObject(dictionaryId, dictionary), Tarn::eOk);
    const std::u16string longName = u"A key far longer than the old formats ever allowed";
    const std::vector<std::u16string> keys{u"plain", u"two words", longName};
    for (const std::u16string& key : keys) {
        auto* entry = new KoDbXrecord;
        KoDbObjectId id;
        ASSERT_EQ(dictionary->setAt(key.c_str(), entry, id), Tarn::eOk);
        ASSERT_EQ(entry->close(), Tarn::eOk);
    }
    // Captures by reference, so it follows the variable when the dictionary is opened again
    // further down and reads through the new pointer.
    auto names = [&] {
        std::vector<std::u16string> result;
        std::unique_ptr<KoDbDictionaryIterator> it(dictionary->newIterator());
        for (; !it->done(); it->next())
            result.emplace_back(it->name());
        return result;
    };
    ASSERT_EQ(kodb::shortenNames(*dictionary, true), Tarn::eOk);
    const std::vector<std::u16string> shortened = names();
    // Blanks become underscores and the long key is cut after 26 units. "plain" needs no change,
    // and the order stays the same because the new keys still begin with the same letters.
    EXPECT_EQ(shortened, (std::vector<std::u16string>{u"A_key_far_longer_than_the_", u"plain", u"two_words"}));
    // The shortened keys alone would not be enough to get the long one back. The full names were
    // kept with the dictionary by the shortening and are used up here, which is why the second
    // call below changes nothing.
    ASSERT_EQ(kodb::restoreExtendedNames(*dictionary, true), Tarn::eOk);
    EXPECT_EQ(names(), (std::vector<std::u16string>{longName, u"plain", u"two words"}));
    ASSERT_EQ(kodb::restoreExtendedNames(*dictionary, true), Tarn::eOk); // the section is gone
    EXPECT_EQ(names().size(), 3u);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);

    // A save shortens inside a transaction that it aborts: the keys in memory stay as they were.
    ASSERT_NE(database.transactionManager()->startTransaction(), nullptr);
    KoDbObject* object = nullptr;
    // Opened and changed after the transaction has started, so that the abort takes back both the
    // new keys and the stored full names.
    ASSERT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForWrite), Tarn::eOk);
    dictionary = KoDbDictionary::cast(object);
    ASSERT_EQ(kodb::shortenNames(*dictionary, true), Tarn::eOk);
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    ASSERT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
    ASSERT_EQ(kodbOpenKoDbObject(object, dictionaryId, KoDb::kForRead), Tarn::eOk);
    dictionary = KoDbDictionary::cast(object);
    // The full keys are there without a call to restoreExtendedNames: the abort alone has brought
    // them back.
    EXPECT_EQ(names(), (std::vector<std::u16string>{longName, u"plain", u"two words"}));
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
}

TEST(DictionaryFiling, AnOldFormatKeepsTheMergeStyleInExtendedDataAndGivesItBack)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-dictionary-merge";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "old.zsf").u16string();
    KoDbObjectId id;
    std::uint64_t handle = 0;
    KoDbDatabase database(true, true);
    {
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"INNER", inner, id), Tarn::eOk);
        // The style is changed while inner is still open from its set. Both dictionaries are
        // closed before the save.
        inner->setMergeStyle(static_cast<KoDb::DuplicateRecordCloning>(3));
        ASSERT_EQ(inner->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        // The format has no field for the style: the save keeps it in the extended data, twice over.
        for (int save = 0; save < 2; ++save)
            ASSERT_EQ(database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(21)), Tarn::eOk);
        // An id belongs to one database, so it cannot name the object in the one that reads the
        // file. The handle is written with the object and finds it there again.
        handle = id.handle().value();
    }
    // What the save wrote was made in a transaction it took back: the dictionary in memory is as it was.
    {
        KoDbObject* object = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
        resbuf* left = object->xData(u"TARN");
        EXPECT_EQ(left, nullptr);
        koutRelRb(left);
        EXPECT_EQ(object->close(), Tarn::eOk);
    }
    KoDbDatabase read(false, true);
    ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
    KoDbObjectId back;
    ASSERT_EQ(read.getKoDbObjectId(back, false, KoDbHandle(handle)), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, back, KoDb::kForRead), Tarn::eOk);
    // The style is back in its own field, and the check below shows that the extended data that
    // carried it through the file are gone. Nobody who reads the dictionary sees how it was
    // stored.
    EXPECT_EQ(KoDbDictionary::cast(object)->mergeStyle(), static_cast<KoDb::DuplicateRecordCloning>(3));
    resbuf* left = object->xData(u"TARN");
    EXPECT_EQ(left, nullptr);
    koutRelRb(left);
    EXPECT_EQ(object->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

TEST(DictionaryFiling, AnExtensionDictionaryReadFromAFileTreatsItsElementsAsHard)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-dictionary-hard";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "extension.zsf").u16string();
    // Both handles are declared outside the block, because the database that writes the file is
    // destroyed at its end.
    std::uint64_t ownerHandle = 0;
    std::uint64_t extensionHandle = 0;
    {
        KoDbDatabase database(true, true);
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* owner = new KoDbDictionary;
        KoDbObjectId ownerId;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
        ASSERT_EQ(owner->createExtensionDictionary(), Tarn::eOk);
        const KoDbObjectId extensionId = owner->extensionDictionary();
        ASSERT_EQ(owner->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
        // A writer that left the flag off: the file says so, the reader does not believe it.
        KoDbObject* extension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(extension, extensionId, KoDb::kForWrite), Tarn::eOk);
        // Creating an extension dictionary turns the flag on, so it has to be switched off by hand
        // to get a file that says otherwise.
        KoDbDictionary::cast(extension)->setTreatElementsAsHard(false);
        ASSERT_EQ(extension->close(), Tarn::eOk);
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
        ownerHandle = ownerId.handle().value();
        extensionHandle = extensionId.handle().value();
    }
    // Owner and dictionary are loaded in either order.
    for (const bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst ? "owner first" : "dictionary first");
        // A new database for each order, since objects loaded in the first round would no longer
        // be read from the file in the second.
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll), Tarn::eOk);
        KoDbObjectId ownerId;
        KoDbObjectId extensionId;
        ASSERT_EQ(read.getKoDbObjectId(ownerId, false, KoDbHandle(ownerHandle)), Tarn::eOk);
        ASSERT_EQ(read.getKoDbObjectId(extensionId, false, KoDbHandle(extensionHandle)), Tarn::eOk);
        // Opening an object is what loads it. One round opens the owner and then its dictionary;
        // the other opens the dictionary alone and leaves the owner to the check that follows.
        for (const KoDbObjectId id : ownerFirst ? std::vector{ownerId, extensionId} : std::vector{extensionId}) {
            KoDbObject* object = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
        KoDbObject* owner = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(owner, ownerId, KoDb::kForRead), Tarn::eOk);
        EXPECT_EQ(owner->extensionDictionary(), extensionId);
        EXPECT_EQ(owner->close(), Tarn::eOk);
        KoDbObject* extension = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(extension, extensionId, KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(KoDbDictionary::cast(extension)->isTreatElementsAsHard());
        // Setting the flag right on reading is not a change by the user, so the dictionary must
        // not count as modified.
        EXPECT_FALSE(extension->isModified());
        EXPECT_EQ(extension->close(), Tarn::eOk);
    }
    std::filesystem::remove_all(folder);
}

namespace {

// Exchange files before 2000 take short keys only; the dictionary in memory keeps its long ones.
TEST(DictionaryExchange, AnOldExchangeFileTakesShortKeysAndTheDictionaryKeepsItsOwn)
{
    kodb::test::TestHost host;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-dictionary-ztx";
    std::filesystem::create_directories(folder);
    // 37 units with blanks in it, so the old format has to change it in both ways: blanks to
    // underscores and a cut after 26 units.
    constexpr const char16_t* kLong = u"Notes for the north elevation revised";
    KoDbDatabase database(true, true);
    {
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForWrite), Tarn::eOk);
        auto* inner = new KoDbDictionary;
        KoDbObjectId id;
        ASSERT_EQ(KoDbDictionary::cast(named)->setAt(kLong, inner, id), Tarn::eOk);
        ASSERT_EQ(inner->close(), Tarn::eOk);
        ASSERT_EQ(named->close(), Tarn::eOk);
    }
    // Each version with the key that its file is expected to hold. The current format takes the
    // long key unchanged, which shows that the shortening depends on the version.
    const struct
    {
        KoDb::KoDbZsfVersion version;
        const char16_t* key;
    } cases[] = {
        {KoDb::kZsfR14, u"Notes_for_the_north_elevat"},
        {KoDb::kZsfCurrent, kLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        const std::u16string name = (folder / "keys.ztx").u16string();
        ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, c.version, KoDb::kMReleaseCurrent), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk);
        KoDbObject* named = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(named, back.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
        EXPECT_TRUE(KoDbDictionary::cast(named)->has(c.key));
        EXPECT_EQ(named->close(), Tarn::eOk);
        ASSERT_EQ(kodbOpenKoDbObject(named, database.namedObjectsDictionaryId(), KoDb::kForRead), Tarn::eOk);
        // Looked up in the database that wrote the file, after each write: the short key may exist
        // in the file but must not replace the one in memory.
        EXPECT_TRUE(KoDbDictionary::cast(named)->has(kLong));
        EXPECT_EQ(named->close(), Tarn::eOk);
    }
    std::filesystem::remove_all(folder);
}

} // namespace

#include <kodb/database/objects/object_pointer.h>
#include <kodb/operations/audit/audit_info.h>

namespace {

// The audit finds each kind of broken entry and, when fixing, mends it.
TEST(DictionaryAudit, BrokenEntriesAreFoundAndMended)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId dictionaryId;
    auto* dictionary = new KoDbDictionary;
    {
        // The pointer object closes the named-objects dictionary at the end of its block. The
        // audited one stays open for the entries that follow.
        KoDbObjectPointer<KoDbDictionary> named(database.namedObjectsDictionaryId(), KoDb::kForWrite);
        ASSERT_EQ(named->setAt(u"AUDITED", dictionary, dictionaryId), Tarn::eOk);
    }
    // This test does not use the fixture, so it has a helper of its own, which enters xrecords
    // because the dictionary is later limited to that class.
    auto enter = [&](const char16_t* key) {
        auto* entry = new KoDbXrecord;
        KoDbObjectId id;
        EXPECT_EQ(dictionary->setAt(key, entry, id), Tarn::eOk);
        EXPECT_EQ(entry->close(), Tarn::eOk);
        return id;
    };
    const KoDbObjectId good = enter(u"GOOD");
    const KoDbObjectId gone = enter(u"GONE");
    const KoDbObjectId stray = enter(u"STRAY");
    // Owned by the dictionary, which is reachable: accepted even without the reactor.
    const KoDbObjectId unwatched = enter(u"UNWATCHED");
    ASSERT_EQ(dictionary->close(), Tarn::eOk);
    {
        // Erased behind the dictionary's back: its entry stays.
        KoDbObjectPointer<KoDbObject> object(gone, KoDb::kForWrite);
        object->imp()->setFlag(KoDbImpObject::kNewObject, false);
        // Sets the erased state on the stub itself. A call of erase would tell the dictionary,
        // which would then drop the entry that the audit is meant to find.
        gone.stub()->setErased(true);
    }
    {
        // Lost from its owner and from its reactors: two findings.
        KoDbObjectPointer<KoDbObject> object(stray, KoDb::kForWrite);
        ASSERT_EQ(object->setOwnerId(KoDbObjectId::kNull), Tarn::eOk);
        ASSERT_EQ(object->removePersistentReactor(dictionaryId), Tarn::eOk);
    }
    {
        KoDbObjectPointer<KoDbObject> object(unwatched, KoDb::kForWrite);
        ASSERT_EQ(object->removePersistentReactor(dictionaryId), Tarn::eOk);
    }
    // The same object under a second key.
    KoDbImpDictionary* imp = static_cast<KoDbImpDictionary*>(dictionary->imp());
    // Written straight into the index, past setAt, to get a state in which two keys lead to the
    // same object.
    imp->index()[u"TWIN"] = good;
    // A dictionary that takes only xrecords.
    const KoDbObjectId wrong = [&] {
        KoDbObjectPointer<KoDbDictionary> open(dictionaryId, KoDb::kForWrite);
        auto* entry = new KoDbDictionary;
        KoDbObjectId id;
        // The entry of the wrong class goes in before the class is required, so the audit meets a
        // dictionary whose rule is stricter than its content.
        EXPECT_EQ(open->setAt(u"WRONG", entry, id), Tarn::eOk);
        EXPECT_EQ(entry->close(), Tarn::eOk);
        kodb::setRequiredEntryClass(*open.object(), KoDbXrecord::desc());
        return id;
    }();

    // Reporting comes first and must leave the defects as they are; the fixing round then finds
    // the same ones and gives the same counts.
    for (const bool fix : {false, true}) {
        SCOPED_TRACE(fix ? "fixing" : "reporting");
        KoDbObjectPointer<KoDbDictionary> audited(dictionaryId, fix ? KoDb::kForWrite : KoDb::kForRead);
        KoDbAuditInfo info;
        info.setFixErrors(fix);
        info.setAuditPass(KoDbAuditInfo::PASS1);
        EXPECT_EQ(audited->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        EXPECT_EQ(info.numErrors(), 1);
        info.setAuditPass(KoDbAuditInfo::PASS2);
        EXPECT_EQ(audited->audit(&info), fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
        // The count runs on over both passes: one finding in the first and four in the second.
        // They are one each for GONE, TWIN and WRONG and two for STRAY, whose owner and reactor
        // are both lost. UNWATCHED adds none.
        EXPECT_EQ(info.numErrors(), 5);
        EXPECT_EQ(info.numFixes(), fix ? 5 : 0);
    }
    KoDbObjectPointer<KoDbDictionary> mended(dictionaryId, KoDb::kForRead);
    // Of the six entries, the erased one, the wrong one and one of the two keys for the same
    // object are gone. That object, the stray and the unwatched one remain.
    EXPECT_EQ(mended->numEntries(), 3u);
    EXPECT_TRUE(mended->has(good));
    EXPECT_FALSE(mended->has(gone));
    EXPECT_FALSE(mended->has(wrong));
    KoDbObjectPointer<KoDbObject> owned(stray, KoDb::kForRead);
    EXPECT_EQ(owned->ownerId(), dictionaryId);
    EXPECT_TRUE(owned->hasPersistentReactor(dictionaryId));
    KoDbObjectPointer<KoDbObject> watched(unwatched, KoDb::kForRead);
    // An entry that was accepted is left exactly as it was, so the reactor is not put back by the
    // fixing.
    EXPECT_FALSE(watched->hasPersistentReactor(dictionaryId));
    KoDbAuditInfo again;
    again.setAuditPass(KoDbAuditInfo::PASS2);
    // A second audit has nothing to report, so the fixes brought in no new defect. The passes run
    // in the opposite order here.
    EXPECT_EQ(mended->audit(&again), Tarn::eOk);
    again.setAuditPass(KoDbAuditInfo::PASS1);
    EXPECT_EQ(mended->audit(&again), Tarn::eOk);
    EXPECT_EQ(again.numErrors(), 0);
}

} // namespace

namespace {

// A new object whose set runs out of memory, of either kind, after the drawing gave it an id and before the index
// took it, is out of the drawing again with the index as it was, so that its caller, which still holds it, frees it:
// before, a throw left it in the drawing in no entry, and the caller's delete left its id naming freed memory.
TEST_F(Dictionaries, ANewObjectThatTheSetCannotEnterStaysItsCallers)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    for (const bool throwing : {false, true}) {
        // A given name and an anonymous one are both tried, as the second also needs a number
        // drawn for it.
        for (const char16_t* name : {u"NEWONE", u"*"}) {
            SCOPED_TRACE(testing::Message() << (throwing ? "any allocation" : "array growth") << ", key "
                                            << (name[0] == u'*' ? "anonymous" : "named"));
            int refused = 0;
            for (std::int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message() << "allocation " << nth);
                // Taken anew in each round, because the index has to be compared with its state
                // just before this set.
                const std::vector<std::u16string> before = keys();
                // A new object for each attempt, held by a unique_ptr, so that after a refusal it
                // is freed here as a caller would free it.
                auto object = std::make_unique<Plain>();
                KoDbObjectId id;
                Tarn::ErrorStatus status = Tarn::eOk;
                bool fired = false;
                {
                    std::unique_ptr<kodb::test::ScopedAllocationFault> thrown;
                    std::unique_ptr<kodb::test::ScopedNothrowAllocationFault> nulled;
                    if (throwing)
                        thrown = std::make_unique<kodb::test::ScopedAllocationFault>(nth);
                    else
                        nulled = std::make_unique<kodb::test::ScopedNothrowAllocationFault>(nth);
                    try {
                        status = dictionary->setAt(name, object.get(), id);
                    } catch (const std::bad_alloc&) {
                        status = Tarn::eOutOfMemory;
                    }
                    fired = throwing ? thrown->failed() : nulled->failed();
                }
                if (status == Tarn::eOk) {
                    EXPECT_EQ(keys().size(), before.size() + 1);
                    ASSERT_EQ(object.release()->close(), Tarn::eOk);
                    // The entry is taken out again, so that the next round starts with the same
                    // index and a given name is again a new one.
                    ASSERT_EQ(dictionary->remove(id), Tarn::eOk);
                    // A set may succeed although an allocation failed in it, so the sweep goes on
                    // after such a round and ends only when the fault was not reached.
                    if (!fired)
                        break;
                    continue;
                }
                ++refused;
                EXPECT_EQ(status, Tarn::eOutOfMemory);
                EXPECT_TRUE(object->objectId().isNull()) << "the drawing kept an object its caller holds";
                EXPECT_EQ(keys(), before);
                // Reached with an id only when the check above has failed. The object is then
                // closed and left to the drawing, because deleting it would leave the drawing with
                // an id for freed memory.
                if (!object->objectId().isNull())
                    (void)object.release()->close();
                ASSERT_TRUE(fired);
            }
            EXPECT_GE(refused, 1);
        }
    }
}

} // namespace

#include "support/report_host.h"

namespace {

// An entry of a reachable dictionary is asked for its owner only when that owner is itself cut off from the drawing:
// an entry owned by something reachable is accepted as it is, reactor or none, and any other is reported by what its
// owner is and, when fixing, owned and watched by the dictionary. A dictionary that is cut off accepts every entry.
TEST(DictionaryAudit, AnEntryWhoseOwnerIsCutOffIsReportedAndTakenBack)
{
    // Who owns the entry when the audit runs: something reachable, nothing, an erased object, or a
    // dictionary that exists but is listed nowhere.
    enum class Owner { kNamedObjects, kNone, kErased, kUnlisted };
    struct Case
    {
        const char* name;
        Owner owner;
        bool dictionaryCutOff;
        const char16_t* validation; // null: accepted
    };
    const Case cases[] = {
        {"owned by the named objects", Owner::kNamedObjects, false, nullptr},
        {"owned by nothing", Owner::kNone, false, u"Is Null"},
        {"owned by an erased xrecord", Owner::kErased, false, u"!= Dictionary Id"},
        {"owned by a dictionary that no dictionary holds", Owner::kUnlisted, false, u"!= Dictionary Id"},
        {"owned by nothing, in a dictionary cut off", Owner::kNone, true, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool fix : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (fix ? ", fixing" : ", reporting"));
            // A new host and a new database for each round, so that the reports start empty and no
            // repair from the round before is still in place.
            kodb::test::ReportHost host;
            KoDbDatabase database(true, true);
            const KoDbObjectId namedId = database.namedObjectsDictionaryId();
            KoDbObjectId dictionaryId, entryId, ownerId;
            {
                KoDbObjectPointer<KoDbDictionary> named(namedId, KoDb::kForWrite);
                auto* dictionary = new KoDbDictionary;
                ASSERT_EQ(named->setAt(u"AUDITED", dictionary, dictionaryId), Tarn::eOk);
                auto* entry = new KoDbXrecord;
                ASSERT_EQ(dictionary->setAt(u"ENTRY", entry, entryId), Tarn::eOk);
                ASSERT_EQ(entry->close(), Tarn::eOk);
                ASSERT_EQ(dictionary->close(), Tarn::eOk);
                // For kNone no branch here sets ownerId. It stays null and is given to the entry
                // as its owner below.
                if (c.owner == Owner::kNamedObjects)
                    ownerId = namedId;
                if (c.owner == Owner::kErased || c.owner == Owner::kUnlisted) {
                    // The cast gives both branches of the choice a common type; pointers to two
                    // sibling classes have none by themselves.
                    KoDbObject* owner =
                        c.owner == Owner::kErased ? static_cast<KoDbObject*>(new KoDbXrecord) : new KoDbDictionary;
                    ASSERT_EQ(named->setAt(u"OWNER", owner, ownerId), Tarn::eOk);
                    ASSERT_EQ(owner->close(), Tarn::eOk);
                    // Removing the entry neither erases the object nor changes its owner, so what
                    // is left is a live dictionary that no dictionary lists.
                    if (c.owner == Owner::kUnlisted) {
                        ASSERT_EQ(named->remove(u"OWNER"), Tarn::eOk);
                    }
                }
                if (c.dictionaryCutOff) {
                    ASSERT_EQ(named->remove(u"AUDITED"), Tarn::eOk);
                }
            }
            {
                KoDbObjectPointer<KoDbXrecord> entry(entryId, KoDb::kForWrite);
                // The entry is in the dictionary's index all the time. Its owner and reactor alone
                // are changed, so the audit sees an entry that does not point back.
                ASSERT_EQ(entry->setOwnerId(ownerId), Tarn::eOk);
                ASSERT_EQ(entry->removePersistentReactor(dictionaryId), Tarn::eOk);
            }
            // Erased after the entry took it as its owner, which an erased object cannot become.
            if (c.owner == Owner::kErased) {
                KoDbObjectPointer<KoDbXrecord> owner(ownerId, KoDb::kForWrite);
                ASSERT_EQ(owner->erase(), Tarn::eOk);
            }

            KoDbObjectPointer<KoDbDictionary> audited(dictionaryId, fix ? KoDb::kForWrite : KoDb::kForRead);
            ASSERT_EQ(audited.status(), Tarn::eOk);
            KoDbAuditInfo info;
            info.setFixErrors(fix);
            info.setAuditPass(KoDbAuditInfo::PASS2);
            const Tarn::ErrorStatus status = audited->audit(&info);
            // Closed before the entry is opened, so that the checks read the state that the audit
            // has left behind.
            ASSERT_EQ(audited.close(), Tarn::eOk);
            KoDbObjectPointer<KoDbXrecord> entry(entryId, KoDb::kForRead);
            ASSERT_EQ(entry.status(), Tarn::eOk);
            if (!c.validation) {
                EXPECT_EQ(status, Tarn::eOk);
                EXPECT_EQ(info.numErrors(), 0);
                EXPECT_TRUE(host.reports.empty());
                // An accepted entry keeps the owner it had, also in the fixing round.
                EXPECT_EQ(entry->ownerId(), ownerId);
                continue;
            }
            EXPECT_EQ(status, fix ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed);
            // Two findings for one entry, the wrong owner and the missing reactor, each with a fix
            // of its own.
            EXPECT_EQ(info.numErrors(), 2);
            EXPECT_EQ(info.numFixes(), fix ? 2 : 0);
            // Each finding is one line of the report, after a line of its own that names the entry when the two do not
            // fit on one.
            const auto lineOf = [&](std::u16string_view text) {
                // Takes the first line that contains the text. Without such a line the result is
                // empty, and the checks on it below fail and print it.
                for (const std::u16string& line : host.reports)
                    if (line.find(text) != std::u16string::npos)
                        return line;
                return std::u16string();
            };
            EXPECT_TRUE(host.reported(u"KoDbXrecord("));
            const std::u16string owned = lineOf(u"Owner Id");
            EXPECT_NE(owned.find(c.validation), std::u16string::npos)
                << "owner line: " << testing::PrintToString(owned);
            // The report names a remedy only when the audit is fixing. The same comparison is made
            // for the reactor line.
            EXPECT_EQ(owned.find(u"Fix it") != std::u16string::npos, fix);
            const std::u16string watched = lineOf(u"Dictionary Reactor");
            EXPECT_NE(watched.find(u"Missing"), std::u16string::npos);
            EXPECT_EQ(watched.find(u"Attach it") != std::u16string::npos, fix);
            EXPECT_EQ(entry->ownerId(), fix ? dictionaryId : ownerId);
            EXPECT_EQ(entry->hasPersistentReactor(dictionaryId), fix);
        }
    }
}

} // namespace

// A line given a colour of a new name while memory runs out, each allocation failing in turn, to null or by a throw:
// the colour dictionary comes back closed, and the line holds the named colour or what it had.
TEST(NamedColors, AColourEnteredUnderShortageLeavesTheDictionaryClosed)
{
    if (!kodb::test::kCountsAllocations)
        GTEST_SKIP() << "allocations are not counted in this build";
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbLine* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    KoDbObjectId lineId;
    {
        // Table and model space are opened in a block of their own, so both are closed before the
        // sweep begins.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        KoDbObjectPointer<KoDbBlockTableRecord> space(table->modelSpaceId(), KoDb::kForWrite);
        ASSERT_EQ(space->appendKoDbEntity(lineId, line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
    }
    int round = 0;
    // Shared by the steps of the sweep: the first fills it with memory available, the second uses
    // it while allocations fail.
    KoCmColor named;
    for (const bool nothrow : {true, false}) {
        SCOPED_TRACE(nothrow ? "failing to null" : "throwing");
        kodb::test::sweepAllocations(
            nothrow,
            [&] {
                // A name not entered yet, so that each run enters one.
                const std::string digits = std::to_string(++round);
                const std::u16string name = u"Shade " + std::u16string(digits.begin(), digits.end());
                ASSERT_EQ(named.setRGB(10, 20, 30), Tarn::eOk);
                ASSERT_EQ(named.setNames(name.c_str(), u"Book"), Tarn::eOk);
            },
            [&] {
                KoDbObjectPointer<KoDbLine> open(lineId, KoDb::kForWrite);
                // A throw is one of the permitted outcomes of a shortage, and the status is
                // dropped for the same reason. What counts is the state that the last step
                // examines.
                try {
                    (void)open->setColor(named);
                } catch (const std::bad_alloc&) {
                }
            },
            [&](bool) {
                // Only a dictionary no one holds opens for write.
                KoDbDictionary* colors = nullptr;
                ASSERT_EQ(database.getColorDictionary(colors, KoDb::kForWrite), Tarn::eOk);
                EXPECT_EQ(colors->close(), Tarn::eOk);
            });
    }
}
