#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbObject;
class KoDbTransactionManager;

/// One level of a transaction stack. The manager owns it from startTransaction until its end or abort; never
/// delete it.
class KODB_API KoTransaction : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoTransaction);

    /// Gets an object through this transaction, which must be the top one. An object that a caller holds open
    /// already is taken over for the transaction's life and given back in its earlier state afterwards; others are
    /// opened and closed by the transaction. eNullObjectId, eLockViolation, eNotFromThisDocument,
    /// eNotTopTransaction, eInProcessOfCommitting, eWasNotifying, or the open's refusal.
    virtual Tarn::ErrorStatus getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                        bool openErasedObject = false) = 0;
    /// Only checks the document lock.
    virtual Tarn::ErrorStatus markObjectPageable(KoDbObject* object) = 0;
    /// Appends the objects this transaction got itself, newest first; eOutOfMemory, the list as it was, when it
    /// cannot grow.
    virtual Tarn::ErrorStatus getAllObjects(KoArray<KoDbObject*>& objects) = 0;

protected:
    KoTransaction() = default;
};

/// Hears of transactions. count is a copy of the manager's start counter. Every default does nothing.
class KODB_API KoTransactionReactor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoTransactionReactor);

    virtual void transactionAboutToStart(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void transactionStarted(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void transactionAboutToEnd(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void transactionEnded(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void transactionAboutToAbort(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void transactionAborted(std::int32_t& count, KoDbTransactionManager* manager);
    /// The outermost end is about to close its objects; starting a transaction now answers null.
    virtual void endCalledOnOutermostTransaction(std::int32_t& count, KoDbTransactionManager* manager);
    virtual void objectIdSwapped(const KoDbObject* residentObject, const KoDbObject* otherObject,
                                 KoDbTransactionManager* manager);

protected:
    KoTransactionReactor() = default;
};

/// Groups the objects a caller works on. Transactions nest: objects got in an inner transaction stay open after
/// its end and pass to the enclosing one; only the end of the outermost transaction closes them. An abort rolls
/// every object changed inside the aborted level back to where it stood when that level began, through the undo
/// records, also where the user's undo is off: additions, erasures, id swaps, hand-overs and header changes alike.
/// Saving runs inside a transaction that it aborts.
///
/// Each undo controller owns one manager (KoDbDatabase::transactionManager). No lock of its own; with a document
/// lock, the operations that change objects check it (eLockViolation).
class KODB_API KoDbTransactionManager : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbTransactionManager);

    /// The new top transaction; null while the outermost end closes its objects, and while an end or an abort
    /// takes its transaction down, from its about-to notice on (reactors hear then, and may call back here).
    virtual KoTransaction* startTransaction() = 0;
    /// eNoActiveTransactions; eInProcessOfCommitting when called while an end or an abort takes its transaction
    /// down, as abortTransaction is too.
    virtual Tarn::ErrorStatus endTransaction() = 0;
    /// eNoActiveTransactions, eInProcessOfCommitting, or the first error of cancelling an object (the transaction then
    /// stays). Otherwise every change of the level is taken back, what it made leaves the drawing, and the answer is
    /// eOk or the failure of the first undo record that could not be applied. A redo that an undo left stays.
    virtual Tarn::ErrorStatus abortTransaction() = 0;
    virtual std::int32_t numActiveTransactions() = 0;
    virtual KoTransaction* topTransaction() = 0;
    /// Hands a newly created database object to the top transaction (add true), or takes it out of every one.
    /// eNoActiveTransactions, eLockViolation, eNotInDatabase, eNotFromThisDocument, eNotNewlyCreated.
    virtual Tarn::ErrorStatus addNewlyCreatedDBRObject(KoDbObject* object, bool add = true) = 0;
    /// The objects of every transaction, top to bottom; eOutOfMemory, the list as it was, when it cannot grow.
    virtual Tarn::ErrorStatus getAllObjects(KoArray<KoDbObject*>& objects) = 0;
    virtual void addReactor(KoTransactionReactor* reactor) = 0;
    virtual void removeReactor(KoTransactionReactor* reactor) = 0;
    /// The top transaction's getObject; eNoActiveTransactions.
    virtual Tarn::ErrorStatus getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                        bool openErasedObject = false) = 0;
    virtual Tarn::ErrorStatus markObjectPageable(KoDbObject* object) = 0;
    /// Queues the changed entities of every transaction for a graphics update.
    virtual Tarn::ErrorStatus queueForGraphicsFlush() = 0;

protected:
    KoDbTransactionManager() = default;
};
