// Taking a database's tables and standard dictionaries out of the transactions that hold them for the time of an
// attach, and putting them back afterwards as they were held.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "operations/xrefs/xref_open_objects.h"

#include <set>
#include <vector>

namespace {

using OldState = KoDbTransactionOldState;

// An object in one of these states is in the middle of something that a release would break.
constexpr std::uint8_t kNotReleasable =
    KoDbImpObject::kNotifyingReactors | KoDbImpObject::kOpenForNotify | KoDbImpObject::kOpenForUndo;

bool has(std::uint8_t flags, OldState state)
{
    return (flags & static_cast<std::uint8_t>(state)) != 0;
}

// The objects to release, and the status that stops their collection.
class Collector
{
public:
    // The status is the saver's own, held by reference, so a refusal met deep in the walk reaches
    // status() without being passed back through the calls.
    explicit Collector(Tarn::ErrorStatus& status) : mStatus(status) {}

    // Recursion follows extension dictionaries: the object goes in first, then its extension
    // dictionary, then that dictionary's entries, which may carry extension dictionaries of their
    // own.
    void collect(KoDbObjectId id)
    {
        KoDbObject* object = resident(id);
        if (!object)
            return;
        const KoDbImpObject& imp = *object->imp();
        // An object that no transaction holds has nothing to give up, and the walk stops here
        // before its extension dictionary is looked at.
        if (!imp.isTransactionResident())
            return;
        // One of these bits is enough to refuse. The ids gathered so far remain in the set, but
        // the constructor releases nothing once the status is set.
        if (imp.openState() & kNotReleasable) {
            mStatus = Tarn::eInvalidOpenState;
            return;
        }
        mIds.insert(id);
        const KoDbObjectId extension = object->extensionDictionary();
        if (!extension.isNull()) {
            collect(extension);
            collectEntries(extension);
        }
    }

    // The records of a symbol table, erased ones passed over.
    void collectRecords(KoDbObjectId tableId)
    {
        // The table itself is not added here, only its records; the constructor collects the
        // tables in a separate pass.
        auto* table = KoDbSymbolTable::cast(resident(tableId));
        KoDbSymbolTableIterator* walk = nullptr;
        if (!table || table->newIterator(walk) != Tarn::eOk || !walk)
            return;
        for (walk->start(); !walk->done() && mStatus == Tarn::eOk; walk->step()) {
            KoDbObjectId id;
            if (walk->getRecordId(id) == Tarn::eOk)
                collect(id);
        }
        delete walk;
    }

    // The entries of a dictionary, each with its own extension dictionary; an entry that is a dictionary is
    // walked as well.
    void collectEntries(KoDbObjectId dictionaryId)
    {
        auto* dictionary = KoDbDictionary::cast(resident(dictionaryId));
        KoDbDictionaryIterator* walk = dictionary ? dictionary->newIterator() : nullptr;
        if (!walk)
            return;
        // The ids are copied out and the iterator freed before any entry is visited, so the
        // recursion below runs with no iterator open on this dictionary.
        std::vector<KoDbObjectId> entries;
        for (; !walk->done(); walk->next())
            entries.push_back(walk->objectId());
        delete walk;
        for (const KoDbObjectId entry : entries) {
            collect(entry);
            if (KoDbDictionary::cast(resident(entry)))
                collectEntries(entry);
        }
    }

    std::set<KoDbObjectId>& ids() { return mIds; }

private:
    // The object of an id without opening it: it may be held open for write by a transaction.
    KoDbObject* resident(KoDbObjectId id)
    {
        // Once the status is set every lookup yields null, so the remaining collect calls fall
        // through without tests of their own.
        if (mStatus != Tarn::eOk || id.isNull())
            return nullptr;
        KoDbObject* object = nullptr;
        if (id.stub()->getObject(object) != Tarn::eOk)
            return nullptr;
        return object;
    }

    Tarn::ErrorStatus& mStatus;
    // A set, because an object can be reached by more than one route; the release loop also relies
    // on each id being there once.
    std::set<KoDbObjectId> mIds;
};

// Opens an object outside any transaction, erased ones included.
void openPlainly(KoDbObject* object, KoDb::OpenMode mode)
{
    (void)object->imp()->open(mode, true, false);
}

} // namespace

// Must run while the transaction still holds the object: the open state and reader count are read
// from the live object, not from the entry. The entry's object must not be null.
KoDbXrefOpenObjectState::KoDbXrefOpenObjectState(const KoDbTransactionEntry& entry)
{
    const KoDbImpObject& imp = *entry.object->imp();
    id = entry.object->objectId();
    openState = imp.openState();
    furtherMarks =
        imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction) ? KoDbImpObject::kTakenOverByTransaction : 0;
    readerCount = static_cast<std::uint8_t>(imp.readerCount());
    entryFlags = entry.oldState;
}

KoDbXrefOpenObjectSaver::KoDbXrefOpenObjectSaver(KoDbDatabase* database) : mDatabase(database)
{
    // A null database gives no manager, which leaves the status at eOk and no states, so reopen
    // has nothing to do.
    const KoDbImpDatabase* imp = database ? KoDbImpDatabase::of(database) : nullptr;
    mManager = imp ? kodb::undo::activeTransactionManager(imp) : nullptr;
    mReleasingManager = mManager;
    if (!mManager || mManager->numActiveTransactionsNow() == 0)
        return;
    Collector collector(mStatus);
    const KoDbObjectId tables[] = {database->blockTableId(),    database->layerTableId(),
                                   database->linetypeTableId(), database->textStyleTableId(),
                                   database->dimStyleTableId(), database->regAppTableId()};
    const KoDbObjectId dictionaries[] = {database->plotStyleNameDictionaryId(), database->materialDictionaryId(),
                                         database->visualStyleDictionaryId(), database->scaleListDictionaryId()};
    for (const KoDbObjectId table : tables)
        collector.collectRecords(table);
    for (const KoDbObjectId dictionary : dictionaries)
        collector.collectEntries(dictionary);
    for (const KoDbObjectId table : tables)
        collector.collect(table);
    for (const KoDbObjectId dictionary : dictionaries)
        collector.collect(dictionary);
    if (collector.ids().empty() || mStatus != Tarn::eOk)
        return;
    std::set<KoDbObjectId>& ids = collector.ids();
    // Collection is complete before the first release, so a refusal can't leave some objects taken
    // out and others still held.
    const std::vector<KoDbImpTransaction*> transactions = mReleasingManager->transactions();
    for (auto transaction = transactions.rbegin(); transaction != transactions.rend(); ++transaction) {
        // The newest entry of an object is the one given up; older ones stay with their transactions.
        const std::vector<KoDbTransactionEntry*> entries = (*transaction)->entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            KoDbObject* object = (*entry)->object;
            // Erasing the id both tests and marks it. If an object has entries in two
            // transactions, the later one is met first and erases the id; at the earlier one erase
            // returns 0 and the entry is left alone.
            if (!object || ids.erase(object->objectId()) == 0)
                continue;
            // The state is recorded before the object is taken out, since that changes what the
            // state reads.
            mStates.append(new KoDbXrefOpenObjectState(**entry));
            (void)mReleasingManager->takeOutOfTransaction(object);
        }
    }
}

// Frees states that reopen did not consume; it does not put the objects back, so the caller has to
// call reopen for that.
KoDbXrefOpenObjectSaver::~KoDbXrefOpenObjectSaver()
{
    for (int index = 0; index < mStates.length(); ++index)
        delete mStates[index];
}

void KoDbXrefOpenObjectSaver::reopen()
{
    for (int index = 0; index < mStates.length(); ++index) {
        const KoDbXrefOpenObjectState& state = *mStates[index];
        KoDbObject* object = nullptr;
        // An object that can't be had skips the reopening, but its state is still freed below.
        if (!state.id.isNull() && state.id.stub()->getObject(object) == Tarn::eOk && object) {
            KoDbImpObject& imp = *object->imp();
            const bool takenOver = (state.furtherMarks & KoDbImpObject::kTakenOverByTransaction) != 0;
            const bool wasWriter = (state.openState & KoDbImpObject::kOpenForWrite) != 0;
            // First the opens it had before the transaction got it, which the transaction takes over again.
            if (takenOver) {
                // The order of the tests matters: the one-reader flag of the entry wins over the
                // reader count, and the count wins over the writer bit.
                if (has(state.entryFlags, OldState::kOneReader)) {
                    openPlainly(object, KoDb::kForRead);
                } else if (state.readerCount >= 2) {
                    // Two opens stand for any larger count. With readerCount 3, two readers are
                    // opened here and setReaderCount(3) below restores the exact number.
                    openPlainly(object, KoDb::kForRead);
                    openPlainly(object, KoDb::kForRead);
                } else if (wasWriter) {
                    openPlainly(object, KoDb::kForWrite);
                } else {
                    openPlainly(object, KoDb::kForRead);
                }
            }
            KoDbObject* got = nullptr;
            bool gotForRead = false;
            // This read comes before a possible get for write; if it succeeds, the plain read
            // branch below is skipped so that the object is not got for read twice.
            if (mReleasingManager && has(state.entryFlags, OldState::kNotifyBesides))
                gotForRead = mReleasingManager->getObject(got, state.id, KoDb::kForRead, true) == Tarn::eOk;
            if (mReleasingManager) {
                if (wasWriter || has(state.entryFlags, OldState::kWasWriter))
                    (void)mReleasingManager->getObject(got, state.id, KoDb::kForWrite, true);
                else if (!gotForRead)
                    (void)mReleasingManager->getObject(got, state.id, KoDb::kForRead, true);
                // An object written earlier in the transaction but only open for read when taken
                // out is got for read above and then for write here.
                if (state.openState & KoDbImpObject::kWrittenInTransaction)
                    (void)mReleasingManager->getObject(got, state.id, KoDb::kForWrite, true);
            }
            // Without a takeover no plain open has been made yet, so one reader is added beside
            // the transaction's before the count is set.
            if (state.readerCount > 1) {
                if (!takenOver)
                    openPlainly(object, KoDb::kForRead);
                imp.setReaderCount(state.readerCount);
            } else if ((state.openState & KoDbImpObject::kOpenForRead) &&
                       !imp.hasOpenState(KoDbImpObject::kOpenForRead)) {
                // Reached with at most one recorded reader, when the gets above did not leave the
                // object open for read as it had been.
                openPlainly(object, KoDb::kForRead);
            }
        }
        delete mStates[index];
        mStates[index] = nullptr;
    }
    // With the length at zero, a second reopen and the destructor both find nothing to do.
    mStates.setLogicalLength(0);
}
