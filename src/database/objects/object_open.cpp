// The open protocol of one object: its open state, the reader count in its stub, the checks in their order, the
// hooks, and the close with every notification. An open and a close of a resident object touch only the object
// and its stub.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/foundation/basics/fatal.h>

#include <kodb/graphics/interface/graphics_model.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/ids/stub_page.h"
#include "database/objects/object_imp.h"
#include "database/objects/object_open_end.h"
#include "database/objects/reactor_list.h"
#include "database/objects/xdata.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_filer.h"
#include "foundation/basics/held_exception.h"

#include <new>

namespace {

constexpr int kMaxReaders = 255;

} // namespace

KoDbImpDatabase* KoDbImpObject::databaseImp() const
{
    return mStub ? KoDbImpDatabase::of(kodb::databaseOfStub(mStub)) : nullptr;
}

void KoDbImpObject::setReaderCount(int count)
{
    if (mStub)
        mStub->forwarded()->setReaderCount(count);
}

bool KoDbImpObject::isReallyClosing() const
{
    if (mOpenState == 0 || isTransactionResident())
        return false;
    if (isNotifyEnabled() || isNotifying())
        return false;
    if (mOpenState <= kReadAndTransactionBits)
        return readerCount() <= 1;
    return true;
}

Tarn::ErrorStatus KoDbImpObject::checkOpenAllowed(KoDb::OpenMode mode, bool openErased) const
{
    if (!mStub)
        return Tarn::eNullObjectId;
    KoDbImpDatabase* database = databaseImp();
    if (!database)
        return Tarn::eNoDatabase;
    if (mode == KoDb::kForWrite && !database->writeAllowed())
        return Tarn::eLockViolation;
    if (!openErased && mStub->isErased())
        return Tarn::eWasErased;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::addReader()
{
    const int count = readerCount();
    if (count >= kMaxReaders)
        return Tarn::eAtMaxReaders;
    setReaderCount(count + 1);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::changeOpenState(KoDb::OpenMode mode)
{
    if (mode == KoDb::kForRead) {
        if (mOpenState < 15) {
            mOpenState |= kOpenForRead;
            return addReader();
        }
        if (hasOpenState(kOpenForNotify))
            return Tarn::eWasOpenForNotify;
        if (isNotifying()) {
            mOpenState |= kOpenForRead;
            return addReader();
        }
        if (isTransactionResident()) {
            if (mStub->forwarded()->hasFlag(KoDbStub::kTransactionReadHold)) {
                const Tarn::ErrorStatus added = addReader();
                mOpenState |= kOpenForRead;
                mTransactionMarks |= kTransactionReadCounted;
                return added;
            }
            if (isWriteEnabled()) {
                mOpenState |= kOpenForRead;
                return addReader();
            }
            return Tarn::eOk; // the read rides on the transaction's open
        }
        if (isUndoing())
            return Tarn::eWasOpenForUndo;
        if (hasOpenState(kOpenForWrite))
            return Tarn::eWasOpenForWrite;
        KODB_FATAL(Tarn::eInvalidOpenState);
    }

    if (mode != KoDb::kForWrite && mode != KoDb::kForNotify)
        return Tarn::eOk;
    if (hasOpenState(kOpenForNotify))
        return Tarn::eWasOpenForNotify;
    if (isNotifying())
        return Tarn::eWasNotifying;
    if (mode == KoDb::kForNotify) {
        mOpenState |= kOpenForNotify;
        return Tarn::eOk;
    }
    if (isTransactionResident()) {
        // An abort that plays the object back while it is open for write in the transaction records nothing:
        // the write is not marked as done in the transaction, and the object keeps its transaction and undo bits.
        const KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(databaseImp());
        const bool playedBackByAbort = isUndoing() && manager && manager->isAborting();
        if (!(playedBackByAbort && hasOpenState(kOpenForWrite)))
            mOpenState |= kOpenForWrite | kWrittenInTransaction;
        return Tarn::eOk;
    }
    if (mOpenState != 0) {
        if (hasOpenState(kOpenForRead))
            return Tarn::eWasOpenForRead;
        if (isUndoing())
            return Tarn::eWasOpenForUndo;
        if (hasOpenState(kOpenForWrite))
            return Tarn::eWasOpenForWrite;
        KODB_FATAL(Tarn::eInvalidOpenState);
    }
    mOpenState = kOpenForWrite;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::open(KoDb::OpenMode mode, bool openErased, bool lockedLayerOverride)
{
    // A read of an object that holds no more than reads: the checks of checkOpenAllowed and the claim that
    // changeOpenState counts, in their order, with the stub found once.
    KoDbStub* stub = mStub && mode == KoDb::kForRead && mOpenState < 15 ? mStub->forwarded() : nullptr;
    if (stub) {
        if (!databaseImp())
            return Tarn::eNoDatabase;
        if (!openErased && stub->hasFlag(KoDbStub::kErased))
            return Tarn::eWasErased;
        const int readers = stub->readerCount();
        if (readers >= kMaxReaders)
            return Tarn::eAtMaxReaders;
        const std::uint8_t stateBefore = mOpenState;
        const std::uint8_t marksBefore = mTransactionMarks;
        mOpenState |= kOpenForRead;
        stub->setReaderCount(readers + 1);
        if (lockedLayerOverride)
            mFlags |= kLockedLayerOpen;
        const Tarn::ErrorStatus status = mPublic->subOpen(mode);
        mFlags &= ~kLockedLayerOpen;
        if (status != Tarn::eOk) {
            mOpenState = stateBefore;
            mTransactionMarks = marksBefore;
            setReaderCount(readers);
        }
        return status;
    }
    const Tarn::ErrorStatus allowed = checkOpenAllowed(mode, openErased);
    if (allowed != Tarn::eOk)
        return allowed;

    const std::uint8_t stateBefore = mOpenState;
    const std::uint8_t marksBefore = mTransactionMarks;
    const int readersBefore = readerCount();
    Tarn::ErrorStatus status = changeOpenState(mode);
    if (status == Tarn::eOk) {
        if (lockedLayerOverride)
            mFlags |= kLockedLayerOpen;
        status = mPublic->subOpen(mode);
        mFlags &= ~kLockedLayerOpen;
    }
    if (status != Tarn::eOk) {
        mOpenState = stateBefore;
        mTransactionMarks = marksBefore;
        setReaderCount(readersBefore);
    }
    return status;
}

bool KoDbImpObject::readableInPlace() const
{
    // Anything open refuses or nests the notify open. The close would clear the first-close mark, tell the
    // graphics of a new object, settle the extended data and its mark in the stub, and cut a working block.
    constexpr std::uint16_t kCloseWouldChange = kFirstClosePending | kNewObject | kIdsInFlux;
    if (mOpenState != 0 || !mStub || (mFlags & kCloseWouldChange) != 0 || (mDataBits & kWorkingBlockBit) != 0 ||
        hasItem(kItemExtendedData))
        return false;
    const KoDbStub* stub = mStub->forwarded();
    return !stub->hasFlag(KoDbStub::kHasExtendedData) && !stub->hasFlag(KoDbStub::kErased) && database() != nullptr;
}

KoDbObject* kodb::restingObject(KoDbObjectId id, const KoRxClass* kind)
{
    const KoDbStub* stub = id.stub();
    if (!stub || stub->isForwarding())
        return nullptr;
    KoDbObject* object = stub->residentObject();
    if (!object || object->isA() != kind)
        return nullptr;
    return object->imp()->readableInPlace() ? object : nullptr;
}

Tarn::ErrorStatus KoDbImpObject::openHook(KoDb::OpenMode)
{
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::closeHook()
{
    // The host's listener hears of the close; an exception it throws goes on once the graphics model was told.
    kodb::HeldException held;
    KoDbImpDatabase* database = nullptr;
    // Only a write close is reported: a read close does not look for the drawing's globals, and one of an object
    // that is not new has no change to tell the graphics either.
    if (!isWriteEnabled()) {
        if (!hasFlag(kNewObject))
            return Tarn::eOk;
        database = databaseImp();
    } else {
        database = databaseImp();
        if (KoDbGlobals* globals = database ? database->handleTable().globals() : nullptr;
            globals && globals->reportsWriteCloses())
            if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
                if (KoDbHostDocumentListener* listener = host->hostDocumentListener())
                    held.run([&] { listener->objectClosedForWrite(mPublic); });
    }
    if (!mStub) {
        held.passOn();
        return Tarn::eOk;
    }
    const bool isNew = hasFlag(kNewObject);
    const bool changed = isNew || hasFlag(kModified);
    // A drawing without a graphics model has no one to tell.
    const bool tell = changed && database && database->graphicsModel() && !hasFlag(kEraseToggled) &&
                      (isNew || isWriteEnabled()) && !mStub->isErased() && (!isTransactionResident() || isUndoing());
    if (tell)
        held.run([&] { tellGraphicsModel(isNew); });
    held.passOn();
    return Tarn::eOk;
}

void KoDbImpObject::tellGraphicsModel(bool added) const
{
    KoDbImpDatabase* database = databaseImp();
    KoGsModel* model = database ? database->graphicsModel() : nullptr;
    if (!model)
        return;
    KoGiDrawable* drawable = mPublic->drawable();
    if (!drawable)
        return;
    // While a clone ends, an owner may still be the source's: the graphics hear of the clone's.
    KoDbObjectId owner = ownerId();
    if (const KoDbIdMapping* map = database->runningTranslation(); map && !owner.isNull()) {
        KoDbIdPair pair(owner, KoDbObjectId(), false, false, false);
        if (map->compute(pair) && !pair.value().isNull())
            owner = pair.value();
    }
    if (added)
        model->onAdded(drawable, owner);
    else
        model->onModified(drawable, owner);
}

void KoDbImpObject::afterCloseHook() {}

KoDbSpace* KoDbImpObject::space() const
{
    return nullptr;
}

Tarn::ErrorStatus KoDbImpObject::close()
{
    // A reactor's exception goes on to the host once the close is done: the object is closed all the same.
    kodb::HeldException held;
    const Tarn::ErrorStatus status = [&]() -> Tarn::ErrorStatus {
        if (mOpenState == 0)
            return Tarn::eOk;
        if (!mStub)
            return Tarn::eNoDatabase;

        Tarn::ErrorStatus hookStatus = Tarn::eOk;
        if (!hasFlag(kIdsInFlux)) {
            mFlags &= ~kFirstClosePending;
            held.run([&] { hookStatus = mPublic->subClose(); });
            if (hookStatus != Tarn::eOk && !mStub->isErased())
                return hookStatus;
        }
        return endOpen(held, hookStatus);
    }();
    held.passOn();
    return status;
}

void KoDbImpObject::endWriteInTransaction()
{
    if (hasOpenState(kWrittenInTransaction)) {
        // The bound that this write open set for a cancel no longer applies once the open ends.
        if (KoDbZsfUndoFiler* filer = undoFiler())
            filer->setOneShotBound(-1);
        mOpenState &= ~kWrittenInTransaction;
    } else if (isUndoing()) {
        mOpenState &= ~kOpenForUndo;
    } else if (mTransactionMarks & kTransactionReadMark) {
        const int count = readerCount();
        if (count > 1)
            setReaderCount(count - 1);
        else {
            mTransactionMarks &= ~(kTransactionReadMark | kTransactionReadCounted);
            mStub->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
            mOpenState &= ~kOpenForRead;
        }
    } else if (hasOpenState(kOpenForRead)) {
        const int count = readerCount();
        if (count > 0)
            setReaderCount(count - 1);
        if (count <= 1)
            mOpenState &= ~kOpenForRead;
    }
}

namespace {

// The stub of a new object holds something the file does not.
void markNewStubChanged(KoDbStub* objectStub)
{
    KoDbStub* stub = objectStub->forwarded();
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setFlag(KoDbStub::kModified, true);
    stub->setFlag(KoDbStub::kTouched, true);
}

// Finishes the object's undo record of this open. A record that finds no memory for the undo file is dropped, and
// the change stays without it, so that the close still ends the open; the failure goes on once the close is done.
void finishRecord(KoDbImpObject& object, kodb::HeldException& held)
{
    Tarn::ErrorStatus flushed = Tarn::eOk;
    try {
        flushed = kodb::undo::finishOpenRecord(object);
    } catch (const std::bad_alloc&) {
        kodb::undo::abandonUndoFiler(object);
        held.run([] { throw; });
        return;
    }
    if (flushed != Tarn::eOk)
        KODB_FATAL(flushed);
}

} // namespace

bool KoDbImpObject::recordCreationNow()
{
    return hasFlag(kNewObject) && mStub && recordCreation(kodb::undo::recordsUndo(databaseImp()));
}

bool KoDbImpObject::recordCreation(bool databaseRecordsUndo)
{
    if (!databaseRecordsUndo || hasFlag(kUndoRecordingDisabled) || hasFlag(kCancelling))
        return false;
    markNewStubChanged(mStub);
    // The creation is recorded as an erase followed by an unappend, so that undo takes the object out again. Its
    // filer was made ready when the object joined the database, while a lack of memory could still refuse the join.
    mFlags &= ~kNewObject;
    if (!undoFiler())
        kodb::undo::offerSpareToCreation();
    // The first write enabling tells the reactors of the change. The object is in the database whatever one of
    // them throws, so its creation is recorded before that goes on.
    kodb::HeldException held;
    held.run([&] { assertWriteEnabled(0, 0); });
    mTransactionMarks |= kChangedSinceOpen;
    try {
        recordModification(0, kUndoErased);
    } catch (const std::bad_alloc&) {
        // No room for a filer of its own: the record goes to the undo file at once.
        if (undoFiler())
            throw;
        kodb::undo::recordCreationAside(*this);
        if (isEntity())
            setFlag(kGraphicsModified, true);
        held.rethrow();
        return true;
    }
    recordModification(0, kUndoUnappend);
    held.rethrow();
    return true;
}

Tarn::ErrorStatus KoDbImpObject::closeWrite()
{
    KoDbImpDatabase* database = databaseImp();
    // A reactor's exception goes on once the close's own steps are done.
    kodb::HeldException held;

    // An open for write or for undo that nothing else holds, of an object that is not cancelling, has no reactors
    // of its own to tell and whose ids are settled, and that records no creation, takes the steps below that apply to
    // it, in their order, without asking again for what it cannot be: only the drawing's reactors and the propagation
    // of the change can hear of it. An undo's close differs from a write's only by what its own reactors hear.
    if ((mOpenState == kOpenForWrite || mOpenState == kOpenForUndo) && !(mFlags & (kCancelling | kIdsInFlux)) &&
        !kodb::tellsAnyone(reactorList()) && !(hasFlag(kNewObject) && kodb::undo::recordsUndo(database))) {
        const std::uint8_t stateBefore = mOpenState;
        if (hasFlag(kNewObject))
            markNewStubChanged(mStub);
        finishRecord(*this, held);
        const std::uint16_t flagsForNotification = mFlags;
        mOpenState = kOpenForRead;
        setReaderCount(readerCount() + 1);
        bool othersRan = false;
        if (!(database && database->inDeepClone())) {
            if (database && (flagsForNotification & (kEraseToggled | kModified))) {
                othersRan = true;
                if (flagsForNotification & kEraseToggled)
                    held.run([&] { database->sendObjectErased(mPublic, mStub->isErased()); });
                else if (!(flagsForNotification & kNewObject))
                    held.run([&] { database->sendObjectModified(mPublic); });
            }
            if (flagsForNotification & kModified) {
                othersRan = true;
                held.run([&] { mPublic->xmitPropagateModify(); });
            }
        }
        const int count = readerCount();
        setReaderCount(count > 0 ? count - 1 : 0);
        mOpenState = stateBefore;
        mFlags &= kKeptByClose;
        deleteChangeInformation();
        mTransactionMarks &= ~(kChangedSinceOpen | kTransactionReadCounted);
        // A new object keeps its mark only where what ran above switched the database's recording on.
        if (hasFlag(kNewObject) &&
            (!(othersRan && kodb::undo::recordsUndo(database)) || hasFlag(kUndoRecordingDisabled)))
            mFlags &= ~kNewObject;
        mOpenState = 0;
        setReaderCount(0);
        held.passOn();
        return Tarn::eOk;
    }

    if (isUndoing() && !isTransactionResident() && reactorList())
        held.run([&] { notifyReactors(Event::kModifyUndone); });

    // The close asks whether the database records undo once, for the creation and for the rest; only a new object
    // needs the answer, since no step of the close makes an object new. A record that still finds no memory (the
    // undo file was thrown away since the join, and no memory is left to make it anew) leaves the creation
    // unrecorded; the close goes on, and the failure after it.
    const bool databaseRecordsBefore = hasFlag(kNewObject) && kodb::undo::recordsUndo(database);
    held.run([&] {
        if (hasFlag(kNewObject) && !recordCreation(databaseRecordsBefore))
            markNewStubChanged(mStub);
    });

    if (isTransactionResident()) {
        endWriteInTransaction();
        held.passOn();
        return Tarn::eOk;
    }

    finishRecord(*this, held);
    kodb::undo::takeBackLentSpare();

    // The reactors hear the modified notifications with the object readable, not writable, and may open it.
    const std::uint16_t flagsForNotification = mFlags;
    const std::uint8_t stateBefore = mOpenState;
    const bool hadRead = hasOpenState(kOpenForRead);
    mOpenState &= ~(kOpenForWrite | kOpenForUndo);
    if (!hadRead) {
        mOpenState |= kOpenForRead;
        setReaderCount(readerCount() + 1);
    }
    // Whatever the reactors or the propagation run may start a transaction or switch recording: then the
    // database is asked again below.
    bool othersRan = false;
    // Nor is anyone told of a change to a clone whose ids are not translated yet.
    if (!(database && database->inDeepClone()) && !hasFlag(kIdsInFlux)) {
        if (!hasFlag(kCancelling) && reactorList()) {
            othersRan = true;
            if (flagsForNotification & kXDataModified)
                held.run([&] { notifyReactors(Event::kModifiedXData); });
            if (flagsForNotification & kEraseToggled)
                held.run([&] { notifyReactors(mStub->isErased() ? Event::kErased : Event::kUnerased); });
            if (flagsForNotification & kModified)
                held.run([&] { notifyReactors(Event::kModified); });
        }
        // The drawing's reactors hear an erase or unerase as such, any other change as a modification.
        if (database && !hasFlag(kCancelling) && (flagsForNotification & (kEraseToggled | kModified))) {
            othersRan = true;
            if (flagsForNotification & kEraseToggled)
                held.run([&] { database->sendObjectErased(mPublic, mStub->isErased()); });
            else if (!(flagsForNotification & kNewObject))
                held.run([&] { database->sendObjectModified(mPublic); });
        }
        if (flagsForNotification & kModified) {
            othersRan = true;
            held.run([&] { mPublic->xmitPropagateModify(); });
        }
    }
    if (!hadRead) {
        const int count = readerCount();
        setReaderCount(count > 0 ? count - 1 : 0);
    }
    mOpenState = stateBefore;

    mFlags &= kKeptByClose;
    deleteChangeInformation();
    mTransactionMarks &= ~kChangedSinceOpen;
    // Only a new object whose creation was not recorded above still holds its mark: for any other the database
    // is not asked again.
    if (hasFlag(kNewObject) && !hasFlag(kIdsInFlux)) {
        const bool databaseRecords = othersRan ? kodb::undo::recordsUndo(database) : databaseRecordsBefore;
        if (!databaseRecords || hasFlag(kUndoRecordingDisabled))
            mFlags &= ~kNewObject;
    }

    mTransactionMarks &= ~kTransactionReadCounted;
    mOpenState &= ~kWrittenInTransaction;
    endOpenClaim();
    held.passOn();
    return Tarn::eOk;
}

void KoDbImpObject::endOpenClaim()
{
    if (mOpenState <= kReadAndTransactionBits && mOpenState != 0) {
        const int count = readerCount();
        if (count > 0)
            setReaderCount(count - 1);
        if (count <= 1)
            mOpenState = 0;
    } else if (isNotifyEnabled()) {
        mOpenState &= ~kOpenForNotify;
    } else {
        mOpenState = 0;
        setReaderCount(0);
    }
}

void KoDbImpObject::closeTail(bool wasWrite)
{
    if (isTransactionResident())
        return;
    const KoZoVData* xdata = getKoZoVData();
    if (xdata && !xdata->isEmpty()) {
        if (mStub)
            mStub->forwarded()->setFlag(KoDbStub::kHasExtendedData, true);
    } else {
        // An empty set goes once the object is closed.
        if (xdata && mOpenState == 0) {
            delete xdata;
            clearItem(kItemExtendedData);
        }
        if (mStub)
            mStub->forwarded()->setFlag(KoDbStub::kHasExtendedData, false);
    }
    trimObjectData();
    if (mOpenState == 0 && wasWrite) {
        mOpenState = kOpenForRead;
        setReaderCount(readerCount() + 1);
        afterCloseHook();
        setReaderCount(readerCount() > 0 ? readerCount() - 1 : 0);
        mOpenState = 0;
        if (reactorList()) {
            const KoDbImpDatabase* database = databaseImp();
            if (!(database && database->inDeepClone()))
                notifyObjectClosed();
        }
    }
}

void KoDbImpObject::deleteChangeInformation()
{
    const std::uint64_t* slot = itemSlot(kItemChangeInformation);
    if (!slot)
        return;
    auto* changes = reinterpret_cast<KoArray<KoDbChangeInformation*>*>(*slot);
    for (KoDbChangeInformation* change : *changes)
        delete change;
    delete changes;
    clearItem(kItemChangeInformation);
}

Tarn::ErrorStatus KoDbImpObject::openReadOnly()
{
    if (mOpenState < 15) {
        const Tarn::ErrorStatus added = addReader();
        if (added == Tarn::eOk)
            mOpenState |= kOpenForRead;
        return added;
    }
    const std::uint8_t stateBefore = mOpenState;
    const int readersBefore = readerCount();
    const Tarn::ErrorStatus status = changeOpenState(KoDb::kForRead);
    if (status != Tarn::eOk) {
        mOpenState = stateBefore;
        setReaderCount(readersBefore);
    }
    return status;
}

Tarn::ErrorStatus KoDbImpObject::closeReadOnly()
{
    if (mOpenState <= kReadAndTransactionBits) {
        if (hasFlag(kFirstClosePending))
            return close();
        const int count = readerCount();
        if (count > 1) {
            setReaderCount(count - 1);
        } else if (!isTransactionResident()) {
            setReaderCount(0);
            mOpenState = 0;
        } else {
            mTransactionMarks &= ~kTransactionReadMark;
            mStub->forwarded()->setFlag(KoDbStub::kTransactionReadHold, false);
        }
        return Tarn::eOk;
    }
    if (isNotifying() || (mTransactionMarks & kTransactionReadMark) || hasOpenState(kOpenForRead)) {
        if (isNotifyEnabled() && !isNotifying())
            return Tarn::eOk;
        const int count = readerCount();
        if (count > 0)
            setReaderCount(count - 1);
        if (count <= 1) {
            mOpenState &= ~kOpenForRead;
            mTransactionMarks &= ~kTransactionReadMark;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::upgradeOpen(bool lockedLayerOverride)
{
    if (isNotifying())
        return Tarn::eWasNotifying;
    if (isTransactionResident() && isWriteEnabled()) {
        // As with an open for write: while an abort plays the object back, the upgrade marks no write.
        const KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(databaseImp());
        if (!(isUndoing() && manager && manager->isAborting()))
            mOpenState |= kWrittenInTransaction;
        if (hasOpenState(kOpenForRead)) {
            const int count = readerCount();
            if (count > 0)
                setReaderCount(count - 1);
            if (count <= 1) {
                mOpenState &= ~kOpenForRead;
                mTransactionMarks &= ~kTransactionReadCounted;
            }
        }
        return Tarn::eOk;
    }
    if (isUndoing())
        return Tarn::eWasOpenForUndo;
    if (hasOpenState(kOpenForWrite))
        return Tarn::eWasOpenForWrite;
    if (!hasOpenState(kOpenForRead))
        return Tarn::eInvalidOpenState;
    if (!isTransactionResident()) {
        if (readerCount() > 1)
            return Tarn::eHadMultipleReaders;
        mOpenState &= ~kOpenForRead;
        setReaderCount(0);
    }
    const Tarn::ErrorStatus status = open(KoDb::kForWrite, true, lockedLayerOverride);
    if (status != Tarn::eOk) {
        mOpenState |= kOpenForRead;
        setReaderCount(1);
    }
    return status;
}

Tarn::ErrorStatus KoDbImpObject::downgradeOpen()
{
    if (!(mOpenState & (kOpenForWrite | kOpenForUndo)))
        return Tarn::eWasNotOpenForWrite;
    const Tarn::ErrorStatus closed = close();
    if (closed != Tarn::eOk)
        return closed;
    return open(KoDb::kForRead, true, false);
}

Tarn::ErrorStatus KoDbImpObject::upgradeFromNotify(bool& wasWritable)
{
    if (isNotifying())
        return Tarn::eWasNotifying;
    if (!isNotifyEnabled() || isUndoing())
        return Tarn::eNotApplicable;
    if (isWriteEnabled()) {
        wasWritable = true;
        return Tarn::eOk;
    }
    wasWritable = false;
    const std::uint8_t savedState = mOpenState;
    const int savedCount = readerCount();
    mOpenState = kOpenForRead;
    setReaderCount(1);
    const Tarn::ErrorStatus status = upgradeOpen();
    mOpenState = savedState;
    setReaderCount(savedCount);
    if (status != Tarn::eOk)
        return status;
    mOpenState |= kOpenForWrite;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpObject::downgradeToNotify(bool wasWritable)
{
    assertWriteEnabled(0, 0);
    if (wasWritable)
        return Tarn::eOk;
    const std::uint8_t savedState = mOpenState;
    const int savedCount = readerCount();
    mOpenState = kOpenForWrite;
    setReaderCount(0);
    const Tarn::ErrorStatus status = downgradeOpen();
    mOpenState = static_cast<std::uint8_t>(savedState & ~kOpenForWrite);
    setReaderCount(savedCount);
    if (status != Tarn::eOk)
        mOpenState |= kOpenForWrite;
    return status;
}

Tarn::ErrorStatus KoDbImpObject::cancel()
{
    if (!mStub)
        return Tarn::eNoDatabase;
    const Tarn::ErrorStatus hook = mPublic->subCancel();
    if (hook != Tarn::eOk)
        return hook;
    if (isNotifyEnabled()) {
        mOpenState &= ~kOpenForNotify;
        return Tarn::eOk;
    }
    if (isNotifying())
        return Tarn::eCloseWasNotifying;
    if (isUndoing())
        KODB_FATAL(Tarn::eInvalidOpenState);
    if (!hasOpenState(kOpenForWrite)) {
        if (hasOpenState(kOpenForRead) && !isTransactionResident()) {
            const int count = readerCount();
            setReaderCount(count > 0 ? count - 1 : 0);
            if (count <= 1)
                mOpenState = 0;
        }
        mFlags &= 0xFE87;
        return Tarn::eOk;
    }
    // A reactor's exception goes on once the cancel is done.
    kodb::HeldException held;
    held.run([&] { notifyReactors(Event::kCancelled); });
    const Tarn::ErrorStatus restored = kodb::undo::restoreFromUndoFiler(*this);
    if (restored != Tarn::eOk) {
        held.passOn();
        return restored;
    }
    if (isTransactionResident()) {
        mTransactionMarks &= ~kTransactionReadMark;
    } else {
        endOpenClaim();
    }
    if (hasFlag(kNewObject))
        detachFromStub();
    mFlags &= 0xFE87;
    held.passOn();
    return Tarn::eOk;
}
