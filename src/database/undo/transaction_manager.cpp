// Transactions: the stack of levels, getting objects through the top one, and the end and abort that give the
// objects back or roll them back through their undo records.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/host_callbacks.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/graphics_flush.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_controller_imp.h"
#include "database/undo/undo_filer.h"
#include "foundation/basics/held_exception.h"

#include <algorithm>
#include <memory>

namespace {

using OldState = KoDbTransactionOldState;

/// The host function that redraws after a transaction, when the host gives it.
constexpr std::int32_t kRedrawCallback = 5;

void callHostWithInteger(std::int32_t number, std::int32_t value)
{
    if (const TarnHostFunction function = kodbHostCallback(number))
        reinterpret_cast<void (*)(std::int32_t)>(function)(value);
}

constexpr std::uint8_t bits(OldState state)
{
    return static_cast<std::uint8_t>(state);
}

KoDbImpObject& impOf(KoDbObject* object)
{
    return *object->imp();
}

void markResident(KoDbImpObject& imp, bool on)
{
    imp.setOpenStateBits(KoDbImpObject::kTransactionResident, on);
}

/// The upgrade of an object that is open for read or notify to write, with a second try when several readers
/// hold it. wasWritable tells whether it was writable before; severalReaders whether the second try ran.
Tarn::ErrorStatus upgradeForTransaction(KoDbImpObject& imp, bool fromNotify, bool& wasWritable, bool& severalReaders,
                                        bool setSingleReader)
{
    wasWritable = false;
    severalReaders = false;
    if (fromNotify)
        return imp.upgradeFromNotify(wasWritable);
    Tarn::ErrorStatus status = imp.upgradeOpen();
    if (status == Tarn::eHadMultipleReaders) {
        severalReaders = true;
        const int count = imp.readerCount();
        imp.setReaderCount(1);
        status = imp.upgradeOpen();
        imp.setReaderCount(count);
        if (status == Tarn::eOk)
            imp.setOpenStateBits(KoDbImpObject::kOpenForRead, true);
        return status;
    }
    if (status == Tarn::eOk && setSingleReader)
        imp.setReaderCount(1);
    return status;
}

} // namespace

// One transaction

KoDbImpTransaction::~KoDbImpTransaction()
{
    for (KoDbTransactionEntry* entry : mEntries)
        delete entry;
}

Tarn::ErrorStatus KoDbImpTransaction::markObjectPageable(KoDbObject*)
{
    return mManager.writeAllowed() ? Tarn::eOk : Tarn::eLockViolation;
}

Tarn::ErrorStatus KoDbImpTransaction::getAllObjects(KoArray<KoDbObject*>& objects)
{
    // The objects go in all together or, when there is no memory for them, not at all.
    const int before = objects.length();
    for (std::int32_t at = mOwnEntries - 1; at >= 0; --at) {
        if (objects.append(mEntries[static_cast<std::size_t>(at)]->object) < 0) {
            objects.setLogicalLength(before);
            return Tarn::eOutOfMemory;
        }
    }
    return Tarn::eOk;
}

void KoDbImpTransaction::addOwnEntry(KoDbObject* object, std::uint8_t oldState)
{
    mEntries.insert(mEntries.begin() + mOwnEntries, new KoDbTransactionEntry{object, oldState});
    ++mOwnEntries;
}

Tarn::ErrorStatus KoDbImpTransaction::takeOver(KoDbObject* resident, KoDbObject*& object, KoDbObjectId id,
                                               KoDb::OpenMode mode, bool openErased)
{
    if (mManager.isCommitting())
        return Tarn::eInProcessOfCommitting;
    KoDbImpObject& imp = impOf(resident);
    std::uint8_t oldState = 0;
    bool wasWritable = imp.hasOpenState(KoDbImpObject::kOpenForWrite);
    if (mode == KoDb::kForRead) {
        if (wasWritable)
            oldState = bits(OldState::kWasWriter);
        else if (imp.isNotifyEnabled())
            oldState = bits(OldState::kFromNotify);
        else
            oldState = imp.readerCount() > 1 ? bits(OldState::kSeveralReaders) : bits(OldState::kOneReader);
    } else if (mode == KoDb::kForWrite) {
        if (imp.isNotifying())
            return Tarn::eWasNotifying;
        if (!wasWritable) {
            const bool fromNotify = imp.isNotifyEnabled();
            bool several = false;
            const Tarn::ErrorStatus upgraded = upgradeForTransaction(imp, fromNotify, wasWritable, several, true);
            if (upgraded != Tarn::eOk)
                return upgraded;
            oldState = wasWritable  ? bits(OldState::kWasWriter)
                       : fromNotify ? bits(OldState::kFromNotify)
                       : several    ? bits(OldState::kSeveralReaders)
                                    : bits(OldState::kOneReader);
        } else {
            oldState = bits(OldState::kWasWriter);
        }
    } else {
        KoDbObject* notified = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(notified, id, KoDb::kForNotify, openErased);
        if (opened != Tarn::eOk)
            return opened;
        oldState = bits(OldState::kNotifyBesides);
    }
    markResident(imp, true);
    imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, true);
    if (wasWritable)
        imp.stub()->forwarded()->setFlag(KoDbStub::kTransactionReadHold, true);
    addOwnEntry(resident, oldState);
    object = resident;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransaction::reopenHeld(KoDbObject* resident, KoDbObject*& object, KoDbObjectId id,
                                                 KoDb::OpenMode mode, bool openErased)
{
    KoDbImpObject& imp = impOf(resident);
    if (mode == KoDb::kForNotify)
        return kodbOpenKoDbObject(object, id, KoDb::kForNotify, openErased);
    object = resident;
    if (imp.hasOpenState(KoDbImpObject::kOpenForWrite))
        return Tarn::eOk;
    if (mode == KoDb::kForRead) {
        if (imp.hasOpenState(KoDbImpObject::kOpenForRead))
            return Tarn::eOk;
        object = nullptr;
        return imp.isNotifyEnabled() ? Tarn::eWasOpenForNotify : Tarn::eInvalidOpenState;
    }
    if (imp.isNotifying()) {
        object = nullptr;
        return Tarn::eWasNotifying;
    }
    if (!imp.hasOpenState(KoDbImpObject::kOpenForRead) && !imp.isNotifyEnabled()) {
        object = nullptr;
        return Tarn::eInvalidOpenState;
    }
    const bool fromNotify = imp.isNotifyEnabled();
    const bool takenOver = imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction);
    markResident(imp, false);
    bool wasWritable = false;
    bool several = false;
    const Tarn::ErrorStatus upgraded = upgradeForTransaction(imp, fromNotify, wasWritable, several, takenOver);
    markResident(imp, true);
    if (upgraded != Tarn::eOk) {
        object = nullptr;
        return upgraded;
    }
    if (takenOver)
        (void)mManager.setOldOpenStateBit(resident, fromNotify ? bits(OldState::kFromNotify)
                                                    : several  ? bits(OldState::kSeveralReaders)
                                                               : bits(OldState::kOneReader));
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransaction::getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                                bool openErased)
{
    if (id.isNull())
        return Tarn::eNullObjectId;
    if (mode == KoDb::kForWrite && !mManager.writeAllowed())
        return Tarn::eLockViolation;
    KoDbImpDatabase* database = KoDbImpDatabase::of(id.database());
    if (database && database->documentLock() != mManager.mLock)
        return Tarn::eNotFromThisDocument;
    if (mManager.topTransaction() != this)
        return Tarn::eNotTopTransaction;
    object = nullptr;

    KoDbObject* resident = id.stub()->forwarded()->residentObject();
    if (resident && resident->imp()->openState() != 0)
        return resident->imp()->isTransactionResident() ? reopenHeld(resident, object, id, mode, openErased)
                                                        : takeOver(resident, object, id, mode, openErased);
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, id, mode, openErased);
    if (opened != Tarn::eOk)
        return opened;
    markResident(impOf(object), true);
    addOwnEntry(object, bits(OldState::kOpenedByTransaction));
    return Tarn::eOk;
}

// The manager

KoDbImpTransactionManager::KoDbImpTransactionManager(KoDbImpUndoController& controller) : mController(controller)
{
    mStack.reserve(4);
}

KoDbImpTransactionManager::~KoDbImpTransactionManager()
{
    // Transactions still on the stack are not ended; their objects stay as they are.
    for (KoDbImpTransaction* transaction : mStack)
        delete transaction;
}

bool KoDbImpTransactionManager::writeAllowed() const
{
    return kodb::documentLockAllowsWrite(mLock);
}

KoTransaction* KoDbImpTransactionManager::topTransaction()
{
    return mStack.empty() ? nullptr : mStack.back();
}

KoTransaction* KoDbImpTransactionManager::startTransaction()
{
    if (refusesStart())
        return nullptr;
    if (mCancelWallLevels.size() > mStack.size())
        mCancelWallLevels.resize(mStack.size());
    // Every reactor hears of the start. An exception before it stops the start, which has changed nothing yet; one
    // thrown once the others heard that it started takes the new transaction back down before it goes on: the host,
    // which never got the transaction, is not left with it open.
    sendTransactionAboutToStart(mStartCounter);
    // The memory that the start needs is taken before anything changes: a failed allocation leaves no start
    // record in the undo file without its transaction on the stack.
    std::unique_ptr<KoDbImpTransaction> made(new KoDbImpTransaction(*this));
    mStack.reserve(mStack.size() + 1);
    // The first start record may have to make the undo file. Without the memory for it, recording is given back
    // as it was: a forced recording left behind would be taken back by the end of some later transaction, whose
    // drawing records undo of its own, and take that drawing's history with it.
    const std::int16_t stateBefore = mController.controlState();
    if (mStack.empty())
        (void)mController.setForcedOn();
    try {
        if (mStack.empty())
            mController.writeControl(KoDbImpUndoController::kOutermostTransactionStart);
        mController.writeControl(KoDbImpUndoController::kTransactionStart);
    } catch (...) {
        if (mStack.empty() && mController.controlState() != stateBefore)
            (void)mController.clearForcedOn();
        throw;
    }
    KoDbImpTransaction* const transaction = made.release();
    mStack.push_back(transaction);
    ++mStartCounter;
    kodb::HeldException held;
    held.run([&] { sendTransactionStarted(mStartCounter); });
    if (held.holds()) {
        kodb::HeldException later;
        later.run([&] { (void)abortTransaction(); });
        held.rethrow();
    }
    return transaction;
}

Tarn::ErrorStatus KoDbImpTransactionManager::endTransaction()
{
    if (mStack.empty())
        return Tarn::eNoActiveTransactions;
    if (mTakingDown)
        return Tarn::eInProcessOfCommitting;
    // Reactors that hear of the end already see it under way: another end, abort or start would change the
    // stack under the transaction this end takes down.
    mTakingDown = true;
    // A reactor's exception, or one that an object's close lets through, goes on to the host once the end is done.
    kodb::HeldException held;
    held.run([&] { sendTransactionAboutToEnd(mStartCounter); });
    mEnding = true;
    KoDbImpTransaction* top = mStack.back();
    if (mStack.size() >= 2) {
        KoDbImpTransaction* parent = mStack[mStack.size() - 2];
        parent->setEndedInsideCount(parent->endedInsideCount() + top->endedInsideCount() + 1);
        parent->entries().insert(parent->entries().end(), top->entries().begin(), top->entries().end());
        top->entries().clear();
        top->setOwnEntryCount(0);
    } else {
        mCommitting = true;
        held.run([&] { sendEndCalledOnOutermostTransaction(mStartCounter); });
        // Entries may be added while objects close (a close hook getting others); walk by index.
        for (std::size_t at = 0; at < top->entries().size(); ++at) {
            KoDbTransactionEntry* entry = top->entries()[at];
            held.run([&] { commitEntry(*entry); });
            delete entry;
            top->entries()[at] = nullptr;
        }
        top->entries().clear();
        top->setOwnEntryCount(0);
        (void)mController.clearForcedOn();
    }
    removeTopCancelWalls();
    mCommitting = false;
    held.run([&] { sendTransactionEnded(mStartCounter); });
    mStack.pop_back();
    mTakingDown = false;
    delete top;
    if (mStack.empty())
        mStartCounter = 0;
    mEnding = false;
    if (mPendingRedraw) {
        mPendingRedraw = 0;
        if (kodbHostCallback(KoDbHostCallback::kTransactionManager))
            held.run([&] { callHostWithInteger(kRedrawCallback, 0); });
    }
    held.passOn();
    return Tarn::eOk;
}

void KoDbImpTransactionManager::commitEntry(KoDbTransactionEntry& entry)
{
    KoDbObject* object = entry.object;
    KoDbImpObject& imp = impOf(object);
    markResident(imp, false);
    if (entry.oldState == bits(OldState::kNewlyCreated)) {
        // The creation goes to undo in its final form: the object closes as a new one.
        imp.setFlag(KoDbImpObject::kNewObject, true);
        (void)object->close();
        return;
    }
    if (imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction)) {
        imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, false);
        imp.stub()->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
        if (!imp.hasOpenState(KoDbImpObject::kOpenForWrite))
            return;
        if (entry.oldState & bits(OldState::kFromNotify)) {
            (void)imp.downgradeToNotify(false);
        } else if (entry.oldState & bits(OldState::kOneReader)) {
            imp.setReaderCount(0);
            imp.setOpenStateBits(KoDbImpObject::kOpenForRead, false);
            (void)imp.downgradeOpen();
        } else if (entry.oldState & bits(OldState::kSeveralReaders)) {
            const int count = imp.readerCount();
            imp.setReaderCount(0);
            imp.setOpenStateBits(KoDbImpObject::kOpenForRead, false);
            (void)imp.downgradeOpen();
            imp.setReaderCount(count);
        }
        return;
    }
    (void)object->close();
}

Tarn::ErrorStatus KoDbImpTransactionManager::abortTransaction()
{
    if (mStack.empty())
        return Tarn::eNoActiveTransactions;
    if (mTakingDown)
        return Tarn::eInProcessOfCommitting;
    mTakingDown = true;
    // A reactor's exception, or one that an object's cancel or close lets through, goes on to the host once the
    // abort is done.
    kodb::HeldException held;
    held.run([&] { sendTransactionAboutToAbort(mStartCounter); });
    mEnding = true;
    mAborting = true;
    const std::size_t levels = mStack.size();
    KoDbImpTransaction* top = mStack.back();

    // The objects still open roll back in memory what they changed since this level began.
    for (auto transaction = mStack.rbegin(); transaction != mStack.rend(); ++transaction) {
        auto& entries = (*transaction)->entries();
        for (std::size_t at = entries.size(); at-- > 0;) {
            KoDbTransactionEntry& entry = *entries[at];
            KoDbImpObject& imp = impOf(entry.object);
            KoDbZsfUndoFiler* filer = imp.undoFiler();
            if (!imp.hasOpenState(KoDbImpObject::kOpenForWrite) || !filer || filer->cancelWalls().isEmpty() ||
                static_cast<std::size_t>(filer->cancelWalls().length()) != levels ||
                filer->tell() <= filer->cancelWalls().last())
                continue;
            if (KoDbImpDatabase* database = imp.databaseImp())
                database->removeIdSwapsOf(filer);
            if (*transaction == top && entry.oldState == bits(OldState::kNewlyCreated))
                continue;
            const bool takenOver = imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction);
            imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, false);
            if (filer->oneShotBound() >= filer->cancelWalls().last())
                filer->setOneShotBound(-1);
            Tarn::ErrorStatus cancelled = Tarn::eOk;
            held.run([&] { cancelled = imp.cancel(); });
            imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, takenOver);
            if (cancelled != Tarn::eOk) {
                mEnding = false;
                mAborting = false;
                mTakingDown = false;
                held.passOn();
                return cancelled;
            }
        }
    }

    for (KoDbTransactionEntry* entry : top->entries()) {
        held.run([&] { releaseEntry(*entry); });
        delete entry;
    }
    top->entries().clear();
    top->setOwnEntryCount(0);

    held.run([&] { (void)mController.undoSubCommandInternal(3, top->endedInsideCount()); });
    // A record that the playback could not apply is reported; the abort is done all the same.
    const Tarn::ErrorStatus played = mController.playbackStatus();

    removeTopCancelWalls();
    mStack.pop_back();
    mTakingDown = false;
    delete top;
    if (mStack.empty())
        (void)mController.clearForcedOn();
    --mStartCounter;
    held.run([&] { sendTransactionAborted(mStartCounter); });
    mEnding = false;
    mAborting = false;
    if (mPendingRedraw) {
        const TarnHostFunction transactionCallback = kodbHostCallback(KoDbHostCallback::kTransactionManager);
        held.run([&] {
            if (transactionCallback && (mPendingRedraw & 2))
                reinterpret_cast<void (*)(std::int32_t, std::int32_t, std::int32_t)>(transactionCallback)(1, 0, 0);
            else
                callHostWithInteger(kRedrawCallback, 0);
        });
        mPendingRedraw = 0;
    }
    held.passOn();
    return played;
}

void KoDbImpTransactionManager::releaseEntry(KoDbTransactionEntry& entry)
{
    KoDbImpObject& imp = impOf(entry.object);
    markResident(imp, false);
    const bool writable = imp.hasOpenState(KoDbImpObject::kOpenForWrite);
    const bool restoresEarlier =
        entry.oldState & (bits(OldState::kFromNotify) | bits(OldState::kOneReader) | bits(OldState::kSeveralReaders));
    if (entry.oldState == bits(OldState::kOpenedByTransaction) || entry.oldState == bits(OldState::kNewlyCreated)) {
        // What the transaction made goes with it; its owner gives it up in the playback that follows.
        if (entry.oldState == bits(OldState::kNewlyCreated))
            kodb::undo::unappendAbortedCreation(imp);
        kodb::undo::closeWithoutRecord(imp);
        return;
    }
    if (imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction)) {
        imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, false);
        imp.stub()->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
        if (writable && restoresEarlier)
            kodb::undo::dropWrite(imp);
        return;
    }
    if (writable && restoresEarlier)
        kodb::undo::dropWrite(imp);
    (void)entry.object->close();
}

Tarn::ErrorStatus KoDbImpTransactionManager::addNewlyCreatedDBRObject(KoDbObject* object, bool add)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    if (!object)
        return Tarn::eNullObjectPointer;
    KoDbImpObject& imp = impOf(object);
    KoDbImpDatabase* database = imp.databaseImp();
    if (!database)
        return Tarn::eNotInDatabase;
    if (database->documentLock() != mLock)
        return Tarn::eNotFromThisDocument;
    if (add) {
        if (!imp.hasFlag(KoDbImpObject::kNewObject))
            return Tarn::eNotNewlyCreated;
        // The top transaction is checked, not taken blindly.
        if (mStack.empty())
            return Tarn::eNoActiveTransactions;
        KoDbImpTransaction* top = mStack.back();
        // The entry is in the transaction before the object is marked its own, so that a lack of memory for it
        // leaves an object that the transaction's end does not leave open.
        auto entry =
            std::make_unique<KoDbTransactionEntry>(KoDbTransactionEntry{object, bits(OldState::kNewlyCreated)});
        top->entries().insert(top->entries().begin() + top->ownEntryCount(), entry.get());
        entry.release();
        top->setOwnEntryCount(top->ownEntryCount() + 1);
        markResident(imp, true);
        imp.setFlag(KoDbImpObject::kNewObject, false);
        // The object's state from here on is the transaction's: recorded once, then told as a change, with no
        // cancel wall asked for while it is.
        mSuppressCancelWalls = true;
        struct WallsAskedAgain
        {
            bool& suppressed;
            ~WallsAskedAgain() { suppressed = false; }
        } wallsAskedAgain{mSuppressCancelWalls};
        imp.assertWriteEnabled(1, 0);
        imp.assertWriteEnabled(0, 1);
        // The flush answers only a failed status of the filer, and each item above was checked as it was written;
        // the first of them made the undo file where it was still to be made.
        (void)kodb::undo::flushUndoFiler(imp);
        // The block begin and block end of a new block record, and the sequence end of a new polyline or mesh,
        // belong to the same creation.
        for (const KoDbObjectId marker :
             {imp.isEntity() ? KoDbObjectId::kNull : imp.secondMarkerId(), imp.sequenceEndId()})
            if (KoDbObject* held = marker.isNull() ? nullptr : marker.stub()->residentObject())
                held->imp()->setFlag(KoDbImpObject::kNewObject, false);
        return Tarn::eOk;
    }
    return removeObject(object);
}

Tarn::ErrorStatus KoDbImpTransactionManager::removeObject(KoDbObject* object)
{
    for (auto transaction = mStack.rbegin(); transaction != mStack.rend(); ++transaction) {
        auto& entries = (*transaction)->entries();
        for (std::size_t at = entries.size(); at-- > 0;) {
            if (entries[at]->object != object)
                continue;
            delete entries[at];
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
            if (static_cast<std::int32_t>(at) < (*transaction)->ownEntryCount())
                (*transaction)->setOwnEntryCount((*transaction)->ownEntryCount() - 1);
        }
    }
    markResident(impOf(object), false);
    for (auto& level : mCancelWallLevels)
        std::erase(level, object->imp());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransactionManager::takeOutOfTransaction(KoDbObject* object)
{
    if (!object)
        return Tarn::eInvalidInput;
    KoDbImpObject& imp = impOf(object);
    if (!imp.isTransactionResident())
        return Tarn::eInvalidInput;
    if (mStack.empty())
        return Tarn::eNoActiveTransactions;
    KoDbImpTransaction* holder = nullptr;
    std::size_t at = 0;
    for (auto transaction = mStack.rbegin(); transaction != mStack.rend() && !holder; ++transaction) {
        auto& entries = (*transaction)->entries();
        for (std::size_t index = entries.size(); index-- > 0;)
            if (entries[index]->object == object) {
                holder = *transaction;
                at = index;
                break;
            }
    }
    if (!holder)
        return Tarn::eInvalidInput;

    KoDbTransactionEntry* entry = holder->entries()[at];
    markResident(imp, false);
    if (entry->oldState == bits(OldState::kNewlyCreated)) {
        // Given back as a creation that is reverted: closed and opened again with nothing recorded.
        imp.setFlag(KoDbImpObject::kNewObject, true);
        const bool wasSuspended = imp.hasFlag(KoDbImpObject::kUndoRecordingDisabled);
        imp.setFlag(KoDbImpObject::kUndoRecordingDisabled, true);
        (void)object->close();
        if (imp.open(KoDb::kForWrite, true, true) == Tarn::eOk)
            (void)object->close();
        imp.setFlag(KoDbImpObject::kUndoRecordingDisabled, wasSuspended);
    } else if (imp.hasFurtherMark(KoDbImpObject::kTakenOverByTransaction)) {
        imp.setFurtherMark(KoDbImpObject::kTakenOverByTransaction, false);
        imp.stub()->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
        const bool writable = imp.hasOpenState(KoDbImpObject::kOpenForWrite);
        if (writable && (entry->oldState & bits(OldState::kFromNotify))) {
            (void)imp.downgradeToNotify(false);
        } else if (writable && (entry->oldState & bits(OldState::kSeveralReaders))) {
            const int count = imp.readerCount();
            imp.setReaderCount(0);
            imp.setOpenStateBits(KoDbImpObject::kOpenForRead, false);
            (void)imp.downgradeOpen();
            imp.setReaderCount(count);
        } else if (writable && (entry->oldState & bits(OldState::kOneReader))) {
            imp.setReaderCount(0);
            imp.setOpenStateBits(KoDbImpObject::kOpenForRead, false);
            (void)imp.downgradeOpen();
        }
    } else {
        (void)object->close();
    }
    delete entry;
    holder->entries().erase(holder->entries().begin() + static_cast<std::ptrdiff_t>(at));
    if (static_cast<std::int32_t>(at) < holder->ownEntryCount())
        holder->setOwnEntryCount(holder->ownEntryCount() - 1);
    for (auto& level : mCancelWallLevels)
        std::erase(level, &imp);
    // A reader count never passes 255, so the closes end.
    for (int claims = 0; claims < 256 && imp.hasOpenState(KoDbImpObject::kOpenForRead) &&
                         !imp.hasOpenState(KoDbImpObject::kOpenForWrite) && !imp.isNotifyEnabled();
         ++claims)
        if (object->close() != Tarn::eOk)
            break;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransactionManager::getAllObjects(KoArray<KoDbObject*>& objects)
{
    if (mStack.empty())
        return Tarn::eNoActiveTransactions;
    const int before = objects.length();
    for (auto transaction = mStack.rbegin(); transaction != mStack.rend(); ++transaction) {
        auto& entries = (*transaction)->entries();
        for (std::size_t at = entries.size(); at-- > 0;) {
            if (objects.append(entries[at]->object) < 0) {
                objects.setLogicalLength(before);
                return Tarn::eOutOfMemory;
            }
        }
    }
    return Tarn::eOk;
}

void KoDbImpTransactionManager::addReactor(KoTransactionReactor* reactor)
{
    if (reactor && std::find(mReactors.begin(), mReactors.end(), reactor) == mReactors.end())
        mReactors.push_back(reactor);
}

void KoDbImpTransactionManager::removeReactor(KoTransactionReactor* reactor)
{
    std::erase(mReactors, reactor);
}

Tarn::ErrorStatus KoDbImpTransactionManager::getObject(KoDbObject*& object, KoDbObjectId id, KoDb::OpenMode mode,
                                                       bool openErasedObject)
{
    if (mStack.empty())
        return Tarn::eNoActiveTransactions;
    return mStack.back()->getObject(object, id, mode, openErasedObject);
}

Tarn::ErrorStatus KoDbImpTransactionManager::markObjectPageable(KoDbObject*)
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    return mStack.empty() ? Tarn::eNoActiveTransactions : Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransactionManager::queueForGraphicsFlush()
{
    if (!writeAllowed())
        return Tarn::eLockViolation;
    Tarn::ErrorStatus result = Tarn::eOk;
    for (auto transaction = mStack.rbegin(); transaction != mStack.rend(); ++transaction) {
        auto& entries = (*transaction)->entries();
        for (std::size_t at = entries.size(); at-- > 0;) {
            KoDbImpObject& imp = impOf(entries[at]->object);
            if (!imp.isEntity() || !imp.hasOpenState(KoDbImpObject::kOpenForWrite) || !imp.isModified())
                continue;
            const Tarn::ErrorStatus queued = static_cast<KoDbImpEntity&>(imp).queueForGraphicsUpdate();
            if (queued != Tarn::eOk) {
                result = queued;
                continue;
            }
            (void)kodbRebuildQueuedGraphics(entries[at]->object);
        }
    }
    return result;
}

bool KoDbImpTransactionManager::establishCancelWall(KoDbImpObject* object)
{
    if (mSuppressCancelWalls)
        return true;
    if (mEnding)
        return false;
    KoDbZsfUndoFiler* filer = object->undoFiler();
    if (!filer)
        return false;
    const auto position = static_cast<std::int32_t>(filer->tell());
    bool set = false;
    if (filer->oneShotBound() == -1 && object->hasOpenState(KoDbImpObject::kWrittenInTransaction)) {
        filer->setOneShotBound(position);
        set = true;
    }
    while (static_cast<std::size_t>(filer->cancelWalls().length()) < mStack.size()) {
        const auto level = static_cast<std::size_t>(filer->cancelWalls().length());
        if (mCancelWallLevels.size() < mStack.size())
            mCancelWallLevels.resize(mStack.size());
        mCancelWallLevels[level].push_back(object);
        filer->cancelWalls().append(position);
        set = true;
    }
    return set;
}

void KoDbImpTransactionManager::removeTopCancelWalls()
{
    const std::size_t levels = mStack.size();
    if (levels == 0 || mCancelWallLevels.size() < levels)
        return;
    for (KoDbImpObject* object : mCancelWallLevels[levels - 1]) {
        KoDbZsfUndoFiler* filer = object->undoFiler();
        if (filer && static_cast<std::size_t>(filer->cancelWalls().length()) == levels)
            filer->cancelWalls().removeLast();
    }
    mCancelWallLevels.pop_back();
}

Tarn::ErrorStatus KoDbImpTransactionManager::setOldOpenStateBit(KoDbObject* object, std::uint8_t stateBits)
{
    for (KoDbImpTransaction* transaction : mStack)
        for (KoDbTransactionEntry* entry : transaction->entries())
            if (entry->object == object)
                entry->oldState |= stateBits;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTransactionManager::decrHowManyEndedSuccessfullyAfterThis()
{
    if (mStack.empty())
        return Tarn::eOk;
    KoDbImpTransaction* top = mStack.back();
    if (top->endedInsideCount() < 1)
        return Tarn::eInvalidIndex;
    top->setEndedInsideCount(top->endedInsideCount() - 1);
    return Tarn::eOk;
}

// Every reactor hears the notice with a copy of the count of its own; a reactor's exception waits until all have
// heard it.
void KoDbImpTransactionManager::tellReactors(CountNotice notice, std::int32_t count)
{
    kodb::HeldException held;
    for (std::size_t at = 0; at < mReactors.size(); ++at) {
        std::int32_t copy = count;
        held.run([&] { (mReactors[at]->*notice)(copy, this); });
    }
    held.passOn();
}

void KoDbImpTransactionManager::sendTransactionAboutToStart(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionAboutToStart, count);
}

void KoDbImpTransactionManager::sendTransactionStarted(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionStarted, count);
}

void KoDbImpTransactionManager::sendTransactionAboutToEnd(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionAboutToEnd, count);
}

void KoDbImpTransactionManager::sendTransactionEnded(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionEnded, count);
}

void KoDbImpTransactionManager::sendTransactionAboutToAbort(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionAboutToAbort, count);
}

void KoDbImpTransactionManager::sendTransactionAborted(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::transactionAborted, count);
}

void KoDbImpTransactionManager::sendEndCalledOnOutermostTransaction(std::int32_t count)
{
    tellReactors(&KoTransactionReactor::endCalledOnOutermostTransaction, count);
}

void KoDbImpTransactionManager::sendObjectIdSwapped(const KoDbObject* residentObject, const KoDbObject* otherObject)
{
    kodb::HeldException held;
    for (std::size_t at = 0; at < mReactors.size(); ++at)
        held.run([&] { mReactors[at]->objectIdSwapped(residentObject, otherObject, this); });
    held.passOn();
}
