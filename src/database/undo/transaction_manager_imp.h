#pragma once

#include <kodb/database/undo/transaction_manager.h>
#include <kodb/foundation/basics/array.h>

#include <cstdint>
#include <vector>

class KoDbImpLock;
class KoDbImpObject;
class KoDbImpTransactionManager;
class KoDbImpUndoController;

namespace kodb {
/// Whether the calling context may write under a document lock; true without one. Defined with the locks.
bool documentLockAllowsWrite(KoDbImpLock* lock);
} // namespace kodb

/// The open state an object had when a transaction first got it, kept in the transaction's entry so that the
/// object can be given back as it was.
enum class KoDbTransactionOldState : std::uint8_t {
    kOpenedByTransaction = 0, // the object was not open before
    kNewlyCreated = 1,        // handed over by addNewlyCreatedDBRObject
    kOneReader = 2,           // open for read by one reader, upgraded to write
    kSeveralReaders = 4,      // open for read by several readers, upgraded to write
    kWasWriter = 8,           // open for write already
    kFromNotify = 16,         // open for notify, upgraded to write
    kNotifyBesides = 32,      // open already; the transaction opened it for notify besides
};

/// One object that a transaction holds.
struct KoDbTransactionEntry
{
    KoDbObject* object;
    std::uint8_t oldState; // KoDbTransactionOldState bits
};

class KoDbImpTransaction : public KoTransaction
{
public:
    explicit KoDbImpTransaction(KoDbImpTransactionManager& manager) : mManager(manager) {}
    ~KoDbImpTransaction() override;

    Tarn::ErrorStatus getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                bool openErasedObject) override;
    Tarn::ErrorStatus markObjectPageable(KoDbObject* object) override;
    Tarn::ErrorStatus getAllObjects(KoArray<KoDbObject*>& objects) override;

    std::vector<KoDbTransactionEntry*>& entries() { return mEntries; }
    /// The entries at the front that this transaction added itself; the rest came from ended inner ones.
    std::int32_t ownEntryCount() const { return mOwnEntries; }
    void setOwnEntryCount(std::int32_t count) { mOwnEntries = count; }
    /// How many transactions started and ended well inside this one, through every depth.
    std::int32_t endedInsideCount() const { return mEndedInside; }
    void setEndedInsideCount(std::int32_t count) { mEndedInside = count; }
    KoDbImpTransactionManager& manager() const { return mManager; }

private:
    /// The steps of getObject: an object open outside the transaction, taken over by it; an object the transaction
    /// holds already, opened again in the mode.
    Tarn::ErrorStatus takeOver(KoDbObject* resident, KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                               bool openErasedObject);
    Tarn::ErrorStatus reopenHeld(KoDbObject* resident, KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                 bool openErasedObject);
    /// Adds an entry of the transaction's own, with the open state the object had before.
    void addOwnEntry(KoDbObject* object, std::uint8_t oldState);

    std::vector<KoDbTransactionEntry*> mEntries;
    std::int32_t mOwnEntries = 0;
    std::int32_t mEndedInside = 0;
    KoDbImpTransactionManager& mManager;
};

/// The transaction manager of one undo controller. Undo recording is forced on from the first start until the
/// stack empties, and each start writes an undo mark, so that an abort can play back exactly the changes of its
/// level; the cancel walls (saved positions in the objects' undo filers, one per level) let it cancel what each
/// object changed since the level began.
class KoDbImpTransactionManager : public KoDbTransactionManager
{
public:
    explicit KoDbImpTransactionManager(KoDbImpUndoController& controller);
    ~KoDbImpTransactionManager() override;

    KoTransaction* startTransaction() override;
    Tarn::ErrorStatus endTransaction() override;
    Tarn::ErrorStatus abortTransaction() override;
    std::int32_t numActiveTransactions() override { return static_cast<std::int32_t>(mStack.size()); }
    KoTransaction* topTransaction() override;
    Tarn::ErrorStatus addNewlyCreatedDBRObject(KoDbObject* object, bool add) override;
    Tarn::ErrorStatus getAllObjects(KoArray<KoDbObject*>& objects) override;
    void addReactor(KoTransactionReactor* reactor) override;
    void removeReactor(KoTransactionReactor* reactor) override;
    Tarn::ErrorStatus getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                bool openErasedObject) override;
    Tarn::ErrorStatus markObjectPageable(KoDbObject* object) override;
    Tarn::ErrorStatus queueForGraphicsFlush() override;

    std::int32_t numActiveTransactionsNow() const { return static_cast<std::int32_t>(mStack.size()); }
    /// The active transactions, the outermost first.
    const std::vector<KoDbImpTransaction*>& transactions() const { return mStack; }
    bool isCommitting() const { return mCommitting; }
    /// Whether startTransaction answers null now: the outermost end closes its objects, or an end or an abort takes
    /// its transaction down.
    bool refusesStart() const { return mCommitting || mTakingDown; }
    bool isAborting() const { return mAborting; }

    /// Asked by the undo recorder before it records a change of a transaction-resident object: whether a cancel
    /// wall stands (or was set now) for the object's filer at every active level.
    bool establishCancelWall(KoDbImpObject* object);
    /// Takes an object out of every transaction and cancel-wall list.
    Tarn::ErrorStatus removeObject(KoDbObject* object);
    /// Gives back an object that a transaction holds, before its stub forwards elsewhere: the newest entry that
    /// holds it (newest transaction first, last entry first) is given up as the outermost end would, and every
    /// read claim left on it is closed. eInvalidInput when no transaction holds it, eNoActiveTransactions when
    /// none is active.
    Tarn::ErrorStatus takeOutOfTransaction(KoDbObject* object);
    /// ORs bits into the old state of every entry that holds the object.
    Tarn::ErrorStatus setOldOpenStateBit(KoDbObject* object, std::uint8_t bits);
    /// eInvalidIndex when the top transaction counts no ended transaction inside it.
    Tarn::ErrorStatus decrHowManyEndedSuccessfullyAfterThis();

    /// The document lock whose holder may write, or null: no lock checks.
    void setDocumentLock(KoDbImpLock* lock) { mLock = lock; }

    void sendTransactionAboutToStart(std::int32_t count);
    void sendTransactionStarted(std::int32_t count);
    void sendTransactionAboutToEnd(std::int32_t count);
    void sendTransactionEnded(std::int32_t count);
    void sendTransactionAboutToAbort(std::int32_t count);
    void sendTransactionAborted(std::int32_t count);
    void sendEndCalledOnOutermostTransaction(std::int32_t count);
    void sendObjectIdSwapped(const KoDbObject* residentObject, const KoDbObject* otherObject);

private:
    friend class KoDbImpTransaction;
    using CountNotice = void (KoTransactionReactor::*)(std::int32_t&, KoDbTransactionManager*);
    void tellReactors(CountNotice notice, std::int32_t count);
    bool writeAllowed() const;
    void removeTopCancelWalls();
    /// The outermost end gives one object back: closed, or returned to the state it had before.
    void commitEntry(KoDbTransactionEntry& entry);
    /// The abort gives one object of the top transaction back without recording anything.
    void releaseEntry(KoDbTransactionEntry& entry);

    KoDbImpUndoController& mController;
    std::vector<KoTransactionReactor*> mReactors;
    std::vector<KoDbImpTransaction*> mStack;
    std::int32_t mStartCounter = 0;
    bool mCommitting = false;
    bool mEnding = false;
    bool mAborting = false;
    /// From the notice that an end or an abort is about to begin to the removal of its transaction from the
    /// stack. Reactors hear meanwhile (the notice itself, and what closes), and an end, abort or start that one of
    /// them asks for then would work on the transaction being taken down: each is refused.
    bool mTakingDown = false;
    std::uint32_t mPendingRedraw = 0;
    KoDbImpLock* mLock = nullptr;
    /// Per nesting level, the objects that got a cancel wall at that level.
    std::vector<std::vector<KoDbImpObject*>> mCancelWallLevels;
    bool mSuppressCancelWalls = false;
};
