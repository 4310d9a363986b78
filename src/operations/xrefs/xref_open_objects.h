#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbDatabase;
class KoDbImpTransactionManager;
struct KoDbTransactionEntry;

/// How one object of a database's tables and standard dictionaries was held by a transaction when an attach took
/// it out: the object's two state bytes and reader count, and the flags of the transaction's entry.
struct KoDbXrefOpenObjectState
{
    explicit KoDbXrefOpenObjectState(const KoDbTransactionEntry& entry);

    KoDbObjectId id;
    std::uint8_t openState = 0;
    std::uint8_t furtherMarks = 0;
    std::uint8_t readerCount = 0;
    std::uint8_t entryFlags = 0;
};

/// Takes the symbol tables of a database, their records, its plot-style-name, material, visual-style and scale-list
/// dictionaries with their entries, and the extension dictionaries of all of them out of the transactions that hold
/// them, so that an attach may merge into them; reopen puts each back into the transaction as it was.
///
/// An object that is notifying, open for notify or open for undo stops the collection with eInvalidOpenState, and
/// nothing is released; status() keeps it.
class KoDbXrefOpenObjectSaver
{
public:
    explicit KoDbXrefOpenObjectSaver(KoDbDatabase* database);
    ~KoDbXrefOpenObjectSaver();
    KoDbXrefOpenObjectSaver(const KoDbXrefOpenObjectSaver&) = delete;
    KoDbXrefOpenObjectSaver& operator=(const KoDbXrefOpenObjectSaver&) = delete;

    KoDbDatabase* database() const { return mDatabase; }
    Tarn::ErrorStatus status() const { return mStatus; }
    const KoArray<KoDbXrefOpenObjectState*>& states() const { return mStates; }
    /// Opens each saved object again as it was held, through the transaction manager that held it, and frees the
    /// saved states. Objects that cannot be had any more are passed over.
    void reopen();

private:
    void release(KoDbImpTransactionManager& manager);

    KoArray<KoDbXrefOpenObjectState*> mStates{0, 8};
    KoDbImpTransactionManager* mManager = nullptr;
    KoDbImpTransactionManager* mReleasingManager = nullptr;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
    KoDbDatabase* mDatabase = nullptr;
};
