/*
 * Runs seeded random edits, nested transactions, undo and redo against one database and compares
 * snapshots of the objects with states stored earlier. A command mark and a stored state are made
 * together, before the edit, so the newest entry in history is what undoing one command must give.
 * Transaction starts are kept on a stack of their own, matched by ends and aborts. The seeds share
 * objects and history, and one last undo of everything must lead back to the initial four objects.
 */
#include <kodb/database/resbuf/resbuf.h>

#include "database/objects/xdata.h"
#include "undo_support.h"

#include <optional>
#include <random>

namespace {

using kodb::test::Counter;
using State = std::map<std::uint64_t, std::vector<std::uint8_t>>;

/// Random work on a handful of objects, checked after every step against the states it should have: the state
/// before each command for undo, the state before an undo for redo, and the state at each transaction start for
/// an abort.
class Model : public kodb::test::UndoFixture
{
protected:
    // An id stays in ids after its creation is undone, while the state stored before that creation
    // lacks it, so the comparisons rely on snapshot leaving such an object out.
    State now() { return snapshot(ids); }

    KoDbObjectId pickLive(std::mt19937& random)
    {
        std::vector<KoDbObjectId> live;
        for (KoDbObjectId id : ids)
            if (isLive(id))
                live.push_back(id);
        // Returns before drawing a number, as the size minus one would wrap around for an empty
        // list.
        if (live.empty())
            return KoDbObjectId::kNull;
        return live[std::uniform_int_distribution<std::size_t>(0, live.size() - 1)(random)];
    }

    /// Opens for write: through the transaction while one runs, else directly (the caller closes).
    Counter* writable(KoDbObjectId id)
    {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = manager().numActiveTransactions() > 0
                                             ? manager().getObject(object, id, KoDb::kForWrite)
                                             : kodbOpenKoDbObject(object, id, KoDb::kForWrite);
        EXPECT_EQ(opened, Tarn::eOk);
        return static_cast<Counter*>(object);
    }
    // Closes just what was opened directly; an object got through a transaction is left for the
    // transaction to close.
    void release(Counter* object)
    {
        if (manager().numActiveTransactions() == 0) {
            EXPECT_EQ(object->close(), Tarn::eOk);
        }
    }

    /// Gives the object one block of extended data with a number, or takes its data away.
    void toggleExtendedData(Counter* object, std::int16_t number)
    {
        // Must come before the first change: the data is reached through the imp, not through a
        // method of the object that could prepare undo itself.
        object->assertWriteEnabled();
        KoDbImpObject& imp = *object->imp();
        KoZoVData* data = imp.getKoZoVData();
        // Emptied data stays attached, so there are three cases: filled data is emptied, empty
        // data is filled again, and missing data is created first.
        if (data && !data->isEmpty()) {
            data->removeAll();
            return;
        }
        if (!data) {
            data = new KoZoVData(&database);
            // The item keeps the pointer as a 64-bit number, and the imp holds the data from here
            // on, so it is not deleted here.
            imp.setItem(KoDbImpObject::kItemExtendedData, reinterpret_cast<std::uint64_t>(data));
        }
        resbuf application{};
        application.restype = 1001;
        // The block opens with an entry that carries an id as a number; the first object's id
        // serves, so ids must not be empty.
        application.resval.rlname[0] = static_cast<std::int64_t>(ids.front().asValue());
        resbuf value{};
        value.restype = 1070;
        value.resval.rint = number;
        ASSERT_EQ(data->appendRawResbuf(application), Tarn::eOk);
        ASSERT_EQ(data->appendRawResbuf(value), Tarn::eOk);
    }

    void beginCommand()
    {
        if (manager().numActiveTransactions() > 0)
            return; // a transaction's work belongs to the command that started it
        controller().writeControl(KoDbImpUndoController::kCommand);
        // One state goes with each mark, taken before the command changes anything. New work also
        // makes the stored redo state worthless, so it is dropped.
        history.push_back(now());
        redoState.reset();
    }

    std::vector<KoDbObjectId> ids;
    std::vector<State> history;
    // One entry for each running transaction, the innermost last.
    std::vector<State> transactionStarts;
    std::optional<State> redoState;
};

} // namespace

TEST_F(Model, RandomWorkAgreesWithTheModelAndUndoingAllGivesTheFirstObjectsBack)
{
    for (int at = 0; at < 4; ++at)
        ids.push_back(add(at));
    // Stored before undo is turned on, so the four additions are not among the changes that the
    // final undo takes back.
    const State first = now();
    ASSERT_EQ(kodbiForceUndo(&database), Tarn::eOk);

    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        for (int step = 0; step < 60; ++step) {
            const int choice = std::uniform_int_distribution<int>(0, 10)(random);
            const bool inTransaction = manager().numActiveTransactions() > 0;
            if (choice <= 2) {
                // The object is picked before beginCommand, so a step that finds nothing live
                // leaves neither a mark nor a history entry.
                const KoDbObjectId id = pickLive(random);
                if (id.isNull())
                    continue;
                beginCommand();
                Counter* object = writable(id);
                object->set(static_cast<std::int32_t>(random() % 1000));
                // Half the time a second change follows, and one undo must then go back past both.
                if (random() % 2)
                    object->set(static_cast<std::int32_t>(random() % 1000));
                release(object);
            } else if (choice == 3) {
                beginCommand();
                ids.push_back(add(static_cast<std::int32_t>(random() % 1000)));
            } else if (choice == 4) {
                const KoDbObjectId id = pickLive(random);
                if (id.isNull())
                    continue;
                beginCommand();
                Counter* object = writable(id);
                ASSERT_EQ(object->erase(), Tarn::eOk);
                release(object);
            } else if (choice == 5) {
                const KoDbObjectId id = pickLive(random);
                const KoDbObjectId other = pickLive(random);
                // If the first pick found a live object, so did the second, so one null check
                // covers both.
                if (id.isNull() || other == id)
                    continue;
                beginCommand();
                Counter* object = writable(id);
                if (object->imp()->hasPersistentReactor(other)) {
                    ASSERT_EQ(object->removePersistentReactor(other), Tarn::eOk);
                } else {
                    object->addPersistentReactor(other);
                }
                release(object);
            } else if (choice == 10) {
                const KoDbObjectId id = pickLive(random);
                if (id.isNull())
                    continue;
                beginCommand();
                Counter* object = writable(id);
                toggleExtendedData(object, static_cast<std::int16_t>(random() % 100));
                release(object);
            } else if (choice == 6 && manager().numActiveTransactions() < 3) {
                // Only an outermost start writes a mark; for a nested one beginCommand returns
                // early, so all the nested work is undone as one command.
                beginCommand();
                transactionStarts.push_back(now());
                ASSERT_NE(manager().startTransaction(), nullptr);
            } else if (choice == 7 && inTransaction) {
                ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
                // The start state is dropped but the history entry remains, so a later undo still
                // takes back the whole transaction.
                transactionStarts.pop_back();
            } else if (choice == 8 && inTransaction) {
                ASSERT_EQ(manager().abortTransaction(), Tarn::eOk);
                // An aborted outermost transaction keeps its history entry too: undoing its
                // command later must give this same state again.
                ASSERT_EQ(now(), transactionStarts.back()) << "seed " << seed << " step " << step;
                transactionStarts.pop_back();
            } else if (choice == 9 && !inTransaction) {
                // For example, with history A and current state B, undo gives A and stores B for
                // redo; redo then gives B and puts A back into history. Just one redo is checked
                // after an undo, since the stored state is then cleared.
                if (random() % 3 == 0 && redoState) {
                    const State before = now();
                    ASSERT_EQ(controller().redo(), Tarn::eOk);
                    ASSERT_EQ(now(), *redoState) << "seed " << seed << " step " << step;
                    history.push_back(before);
                    redoState.reset();
                } else if (!history.empty()) {
                    const State before = now();
                    ASSERT_EQ(controller().undoCommand(1), Tarn::eOk);
                    ASSERT_EQ(now(), history.back()) << "seed " << seed << " step " << step;
                    history.pop_back();
                    redoState = before;
                }
            }
        }
        // Transactions still open are ended, so that the next seed, and the final undo, start
        // outside a transaction.
        while (manager().numActiveTransactions() > 0) {
            ASSERT_EQ(manager().endTransaction(), Tarn::eOk);
            transactionStarts.pop_back();
        }
    }

    // Takes back at once whatever commands the 20 runs of 60 steps have left in history.
    ASSERT_EQ(controller().undoCommand(-1), Tarn::eOk);
    EXPECT_EQ(now(), first);
}
