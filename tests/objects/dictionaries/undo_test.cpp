/*
 * Runs changes to one dictionary, and to one xrecord, as separate undo commands on a bare
 * database, and checks that undo and redo bring back the exact state on either side of a command.
 * The fixture makes an empty dictionary and three xrecords it does not list; runAll() takes the
 * dictionary's state through entries() around each operation, then walks back from the last
 * command to the first. Tests that need their own sequence of commands mark and undo them by hand
 * through controller(). A command is marked before its changes are made, and what it opened for
 * write is closed before the next read or undo.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/database/undo/undo_controller.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/undo/undo_controller_imp.h"
#include "support/bare_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::u16string, std::uint64_t>>;

/// Each operation is one command; undoing them one by one walks the states back, redoing walks them forth.
class UndoRedo : public kodb::test::BareDatabaseTest
{
protected:
    void SetUp() override
    {
        // controller() dereferences the database's undo controller, so undo is turned on first,
        // ahead of any command.
        ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);
        auto* dictionary = new KoDbDictionary;
        ASSERT_EQ(database.addKoDbObject(dictionaryId, dictionary), Tarn::eOk);
        ASSERT_EQ(dictionary->close(), Tarn::eOk);
        for (int i = 0; i < 3; ++i)
            records.push_back(add(new KoDbXrecord));
    }

    // The cast holds only while the database's controller is a KoDbImpUndoController;
    // writeControl() and kCommand are reached through that class.
    KoDbImpUndoController& controller() { return *static_cast<KoDbImpUndoController*>(database.undoController()); }

    // The state as a comparable list: key and object id of each entry in iteration order, then the
    // hard flag as a last made-up entry. An empty dictionary still gives one item, ("(hard)", 0).
    // Since the ids are compared too, a key that points at another object counts as a different
    // state.
    Entries entries()
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForRead);
        Entries result;
        std::unique_ptr<KoDbDictionaryIterator> it(dictionary->newIterator());
        for (; !it->done(); it->next())
            result.emplace_back(it->name(), it->objectId().asValue());
        result.emplace_back(u"(hard)", dictionary->isTreatElementsAsHard() ? 1 : 0);
        return result;
    }

    /// Runs each operation as a command on the dictionary, then undoes and redoes them all, comparing states.
    void runAll(const std::vector<std::function<void(KoDbDictionary&)>>& operations)
    {
        // states[0] is the dictionary before any operation and states[i] the one after operation
        // i, so three operations give four states.
        std::vector<Entries> states{entries()};
        for (const auto& operation : operations) {
            // The mark comes before the dictionary is opened, so undoCommand(1) takes back all
            // that this operation does and nothing of the one before.
            controller().writeControl(KoDbImpUndoController::kCommand);
            KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
            ASSERT_EQ(dictionary.status(), Tarn::eOk);
            operation(*dictionary.object());
            // The write open has to end here, because entries() opens the same dictionary for
            // read.
            ASSERT_EQ(dictionary.close(), Tarn::eOk);
            states.push_back(entries());
        }
        // An iterator held through the whole playback.
        KoDbObjectPointer<KoDbDictionary> reader(dictionaryId, KoDb::kForRead);
        // The iterator outlives the open it was made from: the reader is closed again because undo
        // and redo have to change the dictionary while the iterator is still held.
        std::unique_ptr<KoDbDictionaryIterator> live(reader->newIterator());
        ASSERT_EQ(reader.close(), Tarn::eOk);
        // Redo takes back the undo just made: each command is undone, redone and undone again.
        for (std::size_t i = operations.size(); i > 0; --i) {
            // With three operations the first pass goes from states[3] to states[2], forth to
            // states[3] and back to states[2]. The second undo leaves the dictionary where the
            // next pass, for operation 2, has to start.
            ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
            EXPECT_EQ(entries(), states[i - 1]) << "undo of operation " << i;
            ASSERT_EQ(controller().redo(), Tarn::eOk);
            EXPECT_EQ(entries(), states[i]) << "redo of operation " << i;
            ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
            EXPECT_EQ(entries(), states[i - 1]) << "second undo of operation " << i;
            // Nothing is compared here: the iterator only has to survive being read and stepped
            // after the entries it was made over have changed. It runs to its end in the first
            // pass.
            for (; !live->done(); live->next())
                (void)live->objectId();
        }
    }

    KoDbObjectId dictionaryId;
    // Tests pick these by index, so the three made in SetUp() bound the indices they may use.
    std::vector<KoDbObjectId> records;
};

TEST_F(UndoRedo, EveryDictionaryOperationIsUndoneAndRedoneExactly)
{
    // Makes an operation that lists an xrecord already in the database. The inner lambda copies
    // the key pointer and the index, so it can run after put() has returned.
    auto put = [this](const char16_t* key, int record) {
        return [this, key, record](KoDbDictionary& dictionary) {
            KoDbObjectPointer<KoDbXrecord> xrecord(records[static_cast<std::size_t>(record)], KoDb::kForWrite);
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(key, xrecord, id), Tarn::eOk);
        };
    };
    // The operations build on each other, so their order matters: "gamma" can be removed only
    // after the rename, and records[1] only after "beta" was set. At the end the anonymous entry
    // and "fresh" are left and the hard flag is on.
    runAll({
        put(u"alpha", 0),
        put(u"beta", 1),
        put(u"*", 2),
        [](KoDbDictionary& dictionary) { ASSERT_TRUE(dictionary.setName(u"alpha", u"gamma")); },
        [this](KoDbDictionary& dictionary) { ASSERT_EQ(dictionary.remove(records[1]), Tarn::eOk); },
        [](KoDbDictionary& dictionary) { ASSERT_EQ(dictionary.remove(u"gamma"), Tarn::eOk); },
        [](KoDbDictionary& dictionary) { dictionary.setTreatElementsAsHard(true); },
        [](KoDbDictionary& dictionary) {
            // Unlike the records of put(), this object is not in the database yet: setAt() gives
            // it its id and leaves it open, so the operation closes it.
            auto* fresh = new KoDbXrecord;
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(u"fresh", fresh, id), Tarn::eOk);
            ASSERT_EQ(fresh->close(), Tarn::eOk);
        },
    });
}

TEST_F(UndoRedo, RefusedOperationsLeaveNothingToPlayBack)
{
    // A refused operation asks for its undo item before it refuses and then writes nothing into it; commands,
    // undo, redo and an aborted transaction must all pass over such items.
    auto refuse = [this](KoDbDictionary& dictionary) {
        KoDbObjectPointer<KoDbXrecord> xrecord(records[0], KoDb::kForWrite);
        // A real, open xrecord is passed, which leaves the empty key as the only ground for
        // refusal.
        KoDbObjectId id;
        ASSERT_EQ(dictionary.setAt(u"", xrecord, id), Tarn::eInvalidKey);
        ASSERT_EQ(dictionary.remove(u"absent"), Tarn::eKeyNotFound);
    };
    // The refusals come after a real change in the first command and before one in the second, so
    // an empty item lies on either side of one that has to be played back.
    runAll({
        [this, &refuse](KoDbDictionary& dictionary) {
            KoDbObjectPointer<KoDbXrecord> xrecord(records[1], KoDb::kForWrite);
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(u"kept", xrecord, id), Tarn::eOk);
            ASSERT_EQ(xrecord.close(), Tarn::eOk);
            refuse(dictionary);
        },
        [&refuse](KoDbDictionary& dictionary) {
            refuse(dictionary);
            ASSERT_TRUE(dictionary.setName(u"kept", u"renamed"));
        },
    });

    // This transaction holds refusals only. The inner block closes the dictionary before entries()
    // reads it, and the abort must then leave the same entries.
    ASSERT_NE(database.transactionManager()->startTransaction(), nullptr);
    {
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
        refuse(*dictionary);
    }
    const Entries before = entries();
    ASSERT_EQ(database.transactionManager()->abortTransaction(), Tarn::eOk);
    EXPECT_EQ(entries(), before);
}

TEST_F(UndoRedo, ReplacingAnEntryIsUndoneToTheFormerObject)
{
    // Both states have the single key "key"; only the object id tells them apart, so the undo has
    // to restore the id of records[0] and not just the name.
    runAll({
        [this](KoDbDictionary& dictionary) {
            KoDbObjectPointer<KoDbXrecord> xrecord(records[0], KoDb::kForWrite);
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(u"key", xrecord, id), Tarn::eOk);
        },
        [](KoDbDictionary& dictionary) {
            auto* replacement = new KoDbXrecord;
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(u"key", replacement, id), Tarn::eOk);
            ASSERT_EQ(replacement->close(), Tarn::eOk);
        },
    });
}

TEST_F(UndoRedo, AnonymousKeysAfterUndoAndRedoAreThoseMadeWithoutThem)
{
    // The key that the next anonymous entry takes, after the commands run as they are, or with the last one
    // undone and redone, or undone for good.
    auto nextKey = [this](KoDbDictionary& dictionary) {
        // records[2] is in use by neither of the two commands below, so the id looked up by
        // nameAt() has just the one new key.
        KoDbObjectPointer<KoDbXrecord> xrecord(records[2], KoDb::kForWrite);
        KoDbObjectId id;
        // EXPECT is used because the lambda returns a value, and gtest's ASSERT macros work only
        // where the function returns void.
        EXPECT_EQ(dictionary.setAt(u"*", xrecord, id), Tarn::eOk);
        KoString name;
        EXPECT_EQ(dictionary.nameAt(id, name), Tarn::eOk);
        return std::u16string(name.kwszPtr());
    };
    auto command = [this](const std::function<void(KoDbDictionary&)>& operation) {
        controller().writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbDictionary> dictionary(dictionaryId, KoDb::kForWrite);
        ASSERT_EQ(dictionary.status(), Tarn::eOk);
        operation(*dictionary.object());
    };
    for (const int record : {0, 1})
        command([this, record](KoDbDictionary& dictionary) {
            KoDbObjectPointer<KoDbXrecord> xrecord(records[static_cast<std::size_t>(record)], KoDb::kForWrite);
            KoDbObjectId id;
            ASSERT_EQ(dictionary.setAt(u"*", xrecord, id), Tarn::eOk);
        });
    // The last key made goes, and its removal is undone and redone: the count of keys made stays as the removal
    // left it.
    command([](KoDbDictionary& dictionary) { ASSERT_EQ(dictionary.remove(u"*A2"), Tarn::eOk); });
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    std::u16string key;
    command([&](KoDbDictionary& dictionary) { key = nextKey(dictionary); });
    // "*A1" and "*A2" were made and "*A2" was removed. A count taken from the entries left would
    // give "*A2" again; the kept count gives "*A3".
    EXPECT_EQ(key, u"*A3") << "after a redone removal";
    // Undone, the addition of the last key takes the count back with it.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    // The undo above took out "*A3". This one puts the removed "*A2" back and the next takes out
    // its addition, which leaves only "*A1", so the key after that is "*A2" once more.
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    command([&](KoDbDictionary& dictionary) { key = nextKey(dictionary); });
    EXPECT_EQ(key, u"*A2") << "after an undone addition";
}

TEST_F(UndoRedo, XrecordDataComeBackWithUndoAndGoAgainWithRedo)
{
    // An xrecord without data gives a null chain with eOk, which the loop turns into an empty
    // vector.
    auto data = [this]() {
        KoDbObjectPointer<KoDbXrecord> xrecord(records[0], KoDb::kForRead);
        resbuf* chain = nullptr;
        EXPECT_EQ(xrecord->rbChain(&chain), Tarn::eOk);
        std::vector<int> values;
        for (const resbuf* node = chain; node; node = node->rbnext)
            values.push_back(node->resval.rint);
        koutRelRb(chain);
        return values;
    };
    auto set = [this](std::int16_t first, std::int16_t second) {
        controller().writeControl(KoDbImpUndoController::kCommand);
        KoDbObjectPointer<KoDbXrecord> xrecord(records[0], KoDb::kForWrite);
        // The list is made of pairs of type and value and ends with a zero type. The caller
        // releases it after the call, while the record goes on holding the data.
        resbuf* chain = koutBuildList(70, first, 70, second, 0);
        ASSERT_EQ(xrecord->setFromRbChain(*chain), Tarn::eOk);
        koutRelRb(chain);
    };
    set(1, 2);
    set(3, 4);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    EXPECT_EQ(data(), (std::vector<int>{1, 2}));
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(data(), (std::vector<int>{3, 4}));
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
    // Both commands are undone, so the record is as SetUp() made it; one redo then brings back
    // only the first command's 1 and 2.
    EXPECT_TRUE(data().empty());
    ASSERT_EQ(controller().redo(), Tarn::eOk);
    EXPECT_EQ(data(), (std::vector<int>{1, 2}));
}

} // namespace
