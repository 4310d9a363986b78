// Emptying a block: each entity opened for write even on a locked layer, erased and closed, in one go where the
// entity is closed in memory and nothing but its own steps would run, the ordinary way where it is not. Refilling
// it: each new entity closed in one go where no one hears of its close.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/host/host_services.h>

#include "database/core/database_imp.h"
#include "database/objects/entity_erase.h"
#include "database/objects/object_imp.h"
#include "database/objects/object_open_end.h"
#include "database/undo/object_undo.h"
#include "foundation/basics/held_exception.h"

namespace {

// The reader count as setReaderCount sets it, made in line: an erase in one go sets it four times.
void setStubReaders(KoDbStub* stub, int count)
{
    if (stub)
        stub->forwarded()->setReaderCount(count);
}

} // namespace

bool KoDbImpObject::forceOpenClosedForWrite(bool openErased, Tarn::ErrorStatus& status, bool plainEntity)
{
    if (mOpenState != 0 || !mStub || readerCount() != 0)
        return false;
    // The open for read, with the checks of checkOpenAllowed for a stub that is there; the database they find
    // serves the upgrade's check of its lock too.
    KoDbImpDatabase* database = KoDbImpDatabase::of(this->database());
    status = !database ? Tarn::eNoDatabase : !openErased && mStub->isErased() ? Tarn::eWasErased : Tarn::eOk;
    if (status != Tarn::eOk)
        return true;
    const std::uint8_t marksBefore = mTransactionMarks;
    mOpenState = kOpenForRead;
    setStubReaders(mStub, 1);
    if (!plainEntity)
        status = mPublic->subOpen(KoDb::kForRead);
    mFlags &= ~kLockedLayerOpen;
    if (status != Tarn::eOk) {
        mOpenState = 0;
        mTransactionMarks = marksBefore;
        setStubReaders(mStub, 0);
        return true;
    }
    // Its upgrade, with the locked layer let through. Of the upgrade's checks only the database's lock is left:
    // the read open found the stub, the database and the erase mark as the upgrade asks for them.
    mFlags |= kLockedLayerOpen;
    mOpenState = 0;
    setStubReaders(mStub, 0);
    const std::uint8_t upgradeMarks = mTransactionMarks;
    status = database->writeAllowed() ? Tarn::eOk : Tarn::eLockViolation;
    if (status == Tarn::eOk) {
        mOpenState = kOpenForWrite;
        if (!plainEntity)
            status = mPublic->subOpen(KoDb::kForWrite);
    }
    mFlags &= ~kLockedLayerOpen;
    if (status != Tarn::eOk) {
        // The upgrade failed: the read open is closed again.
        mTransactionMarks = upgradeMarks;
        mOpenState = kOpenForRead;
        setStubReaders(mStub, 1);
        (void)mPublic->close();
    }
    return true;
}

inline bool KoDbImpObject::erasesInOneGo(const KoDbImpDatabase* database) const
{
    // Open for write and nothing more, so not in a transaction nor played back; neither new nor cancelled, with
    // its ids settled; no reactor of its own to tell and no undo record to finish.
    constexpr std::uint16_t kLongWay = kNewObject | kCancelling | kIdsInFlux;
    return mOpenState == kOpenForWrite && (mFlags & kLongWay) == 0 && isEntity() && !reactorList() && !undoFiler() &&
           database && !database->inDeepClone();
}

KoDbImpObject::DrawingFacts KoDbImpObject::drawingFacts(KoDbImpDatabase* database)
{
    DrawingFacts facts;
    if (!database)
        return facts;
    facts.recordsUndo = kodb::undo::recordsUndo(database);
    // What closeHook and an entity's processClose find for a write close of an entity that is not new.
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbGlobals* globals = database->handleTable().globals();
    const bool listened = globals && globals->reportsWriteCloses() && host && host->hostDocumentListener();
    const bool redrawn = host && host->hostGraphicsServices() && host->workingDatabase() == database->publicDatabase();
    facts.quietClose = !listened && !redrawn;
    facts.lasting = facts.quietClose && !database->hearsModifyOrErase();
    return facts;
}

bool KoDbImpObject::eraseAndClose(Tarn::ErrorStatus& status, const DrawingFacts* facts)
{
    KoDbImpDatabase* database = KoDbImpDatabase::of(this->database());
    if (!mStub || !erasesInOneGo(database) || (mFlags & (kModified | kEraseToggled)) != 0 || mStub->isErased())
        return false;
    // The erase's write enabling, the first change of this open: the drawing's reactors hear of it.
    KoDbStub* stub = mStub->forwarded();
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setFlag(KoDbStub::kModified, true);
    stub->setFlag(KoDbStub::kTouched, true);
    // Facts that outlast an entity say that no drawing reactor hears it open for modify or erased: neither is sent.
    const bool unheard = facts && facts->lasting;
    bool heard = false;
    if (!unheard) {
        kodb::HeldException held;
        held.run(
            [&] { heard = database->notifyReactorsHeard(KoDbImpDatabase::DatabaseEvent::kOpenedForModify, mPublic); });
        held.passOn();
    }
    mFlags |= kModified;
    mTransactionMarks |= kChangedSinceOpen;
    // What a reactor did while it heard may call for the long way; so may an erase that it made itself. Where none
    // listened, nothing ran.
    if (heard && (!erasesInOneGo(database) || mStub->isErased())) {
        status = mPublic->erase(true);
        (void)mPublic->close();
        return true;
    }
    // A reactor that heard may have changed what the facts tell.
    if (heard)
        facts = nullptr;
    status = facts ? Tarn::eOk : mPublic->subErase(true);
    if (status != Tarn::eOk && !(status == Tarn::eNotAllowedForThisProxy && isUndoing())) {
        (void)mPublic->close();
        return true;
    }
    status = Tarn::eOk;
    mFlags |= kGraphicsModified;
    // With the drawing recording no undo, the record of the erase would find nothing to do and an entity's record
    // marks only its graphics, as done above; a recording that the class's hook started takes it.
    if (facts ? facts->recordsUndo : kodb::undo::recordsUndo(database))
        recordModification(1, kUndoUnerased);
    mFlags ^= kEraseToggled;
    mStub->setErased(true);
    // A recording, or a reactor that the hook added, calls for the ordinary close.
    if (!erasesInOneGo(database)) {
        (void)mPublic->close();
        return true;
    }

    // The close. The class's hook runs first, as in close(); an erased object is closed whatever it answers.
    kodb::HeldException held;
    mFlags &= ~kFirstClosePending;
    Tarn::ErrorStatus hookStatus = Tarn::eOk;
    // An entity's own close hook, with nobody to hear of the close, clears the mark of its changed graphics: the
    // graphics model is not told of an erased entity, and the entity has no reactor.
    if (facts && facts->quietClose)
        mFlags &= ~kGraphicsModified;
    else
        held.run([&] { hookStatus = mPublic->subClose(); });
    if (hookStatus != Tarn::eOk && !mStub->isErased()) {
        held.passOn();
        return true;
    }
    if (!erasesInOneGo(database)) {
        (void)endOpen(held, hookStatus);
        held.passOn();
        return true;
    }
    // The end of the write open, as closeWrite() makes it for this case: no creation or undo record to finish, no
    // reactor of its own to hear, and the change propagated with the object readable.
    mOpenState = kOpenForRead;
    setStubReaders(mStub, readerCount() + 1);
    if (!unheard)
        held.run([&] { database->sendObjectErased(mPublic, true); });
    if (mFlags & kModified)
        held.run([&] { mPublic->xmitPropagateModify(); });
    const int count = readerCount();
    setStubReaders(mStub, count > 0 ? count - 1 : 0);
    mOpenState = kOpenForWrite;
    mFlags &= kKeptByClose;
    deleteChangeInformation();
    mTransactionMarks &= ~(kChangedSinceOpen | kTransactionReadCounted);
    endOpenClaim();
    held.run([&] { closeTail(true); });
    held.passOn();
    return true;
}

bool KoDbImpObject::eraseClosedInOneGo(const DrawingFacts& facts)
{
    constexpr std::uint16_t kLongWay = kNewObject | kCancelling | kIdsInFlux | kModified | kEraseToggled;
    if (mOpenState != 0 || !mStub || readerCount() != 0 || (mFlags & kLongWay) != 0 || !isEntity() || reactorList() ||
        undoFiler() || !facts.lasting || facts.recordsUndo)
        return false;
    KoDbImpDatabase* database = KoDbImpDatabase::of(this->database());
    if (!database || database->inDeepClone() || !database->writeAllowed() || mStub->isErased())
        return false;
    // What the forced open, eraseAndClose() and its close leave, in their order. The erase's write enabling, which
    // no drawing reactor hears: the stub holds what the file does not. The erase, with the graphics changed, no undo
    // to record, and the class's hooks the entity's own; the close hook, with nobody to hear of the close, takes the
    // mark of the changed graphics back.
    KoDbStub* stub = mStub->forwarded();
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setFlag(KoDbStub::kModified, true);
    stub->setFlag(KoDbStub::kTouched, true);
    mFlags = static_cast<std::uint16_t>((mFlags & ~(kLockedLayerOpen | kFirstClosePending | kGraphicsModified)) |
                                        kModified | kEraseToggled);
    mStub->setErased(true);
    // The end of the write open: the change propagated with the entity readable, and nobody told.
    kodb::HeldException held;
    mOpenState = kOpenForRead;
    setStubReaders(mStub, 1);
    held.run([&] { mPublic->xmitPropagateModify(); });
    setStubReaders(mStub, 0);
    mOpenState = 0;
    mFlags &= kKeptByClose;
    deleteChangeInformation();
    mTransactionMarks &= ~(kChangedSinceOpen | kTransactionReadCounted);
    // The end of the close: the class's hook after a write close is the entity's own, which does nothing, and no
    // reactor hears that the entity closed, so only its data are left to settle, which the end of a close that was
    // not a write does alone.
    closeTail(false);
    held.passOn();
    return true;
}

bool KoDbImpObject::closeNewInOneGo(const DrawingFacts& facts)
{
    // A change since the join, an erase or a cancel, a reactor, an undo record or a transaction would be heard or
    // recorded by the close: those take the long way. So does a drawing that records the creation.
    constexpr std::uint16_t kLongWay = kModified | kEraseToggled | kCancelling | kIdsInFlux;
    if (mOpenState != kOpenForWrite || !mStub || (mFlags & kLongWay) != 0 || (mFlags & kNewObject) == 0 ||
        !isEntity() || reactorList() || undoFiler() || facts.recordsUndo || !facts.quietClose)
        return false;
    const KoDbImpDatabase* database = databaseImp();
    if (!database || database->inDeepClone() || database->graphicsModel() || mStub->isErased())
        return false;
    // The class's hooks, which are the entity's own: no listener hears the write close, no graphics model or host
    // redraw is told of the new entity, and its changed graphics, which no reactor hears, are no longer marked.
    mFlags &= ~(kFirstClosePending | kGraphicsModified);
    // The end of the write open as closeWrite() makes it for a new object of a drawing that records no undo: its
    // stub holds what the file does not, there is no record to finish and nobody to tell, and it is new no more.
    KoDbStub* stub = mStub->forwarded();
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
    stub->setFlag(KoDbStub::kModified, true);
    stub->setFlag(KoDbStub::kTouched, true);
    mFlags &= kKeptByClose & ~kNewObject;
    deleteChangeInformation();
    mTransactionMarks &= ~(kChangedSinceOpen | kTransactionReadCounted);
    mOpenState = 0;
    setStubReaders(mStub, 0);
    // The end of the close: the class's hook after a write close is the entity's own, which does nothing, and no
    // reactor hears that the entity closed, so only its data are left to settle, which the end of a close that was
    // not a write does alone.
    closeTail(false);
    return true;
}

Tarn::ErrorStatus kodb::EntityCloser::close(KoDbEntity& entity)
{
    KoDbImpObject* imp = entity.imp();
    if (isOfPlainClass(entity, mPlain))
        if (KoDbImpDatabase* database = imp->databaseImp()) {
            if (database != mFactsOf) {
                mFacts = KoDbImpObject::drawingFacts(database);
                mFactsOf = database;
            }
            if (imp->closeNewInOneGo(mFacts))
                return Tarn::eOk;
        }
    // The long way may run what changes the facts: they are taken again for the next entity.
    mFactsOf = nullptr;
    return entity.close();
}

const KoDbImpObject::DrawingFacts* kodb::EntityEraser::factsFor(KoDbImpDatabase* database)
{
    if (!database)
        return nullptr;
    if (database != mFactsOf) {
        mFacts = KoDbImpObject::drawingFacts(database);
        mFactsOf = database;
    }
    return &mFacts;
}

Tarn::ErrorStatus kodb::EntityEraser::erase(KoDbObjectId id)
{
    // A closed entity in memory opens as the forced open opens it, here without the steps around it.
    KoDbStub* stub = id.stub();
    if (KoDbStub* end = stub ? stub->forwarded() : nullptr; end && !stub->hasFlag(KoDbStub::kLeftOnDisk))
        if (KoDbObject* resident = end->residentObject(); resident && resident->imp()->isEntity()) {
            KoDbImpObject* imp = resident->imp();
            const bool plain = isPlain(*resident);
            // Where the facts outlast it, a plain entity is erased from closed in one go, and they hold for the next.
            if (plain)
                if (const KoDbImpObject::DrawingFacts* facts = factsFor(imp->databaseImp());
                    facts && imp->eraseClosedInOneGo(*facts))
                    return Tarn::eOk;
            Tarn::ErrorStatus status = Tarn::eOk;
            if (imp->forceOpenClosedForWrite(false, status, plain)) {
                // The facts outlast this entity when nothing but its own steps ran: no one heard of it.
                bool unheard = plain;
                if (status == Tarn::eOk) {
                    const KoDbImpObject::DrawingFacts* facts = plain ? factsFor(imp->databaseImp()) : nullptr;
                    if (!imp->eraseAndClose(status, facts)) {
                        unheard = false;
                        status = resident->erase(true);
                        (void)resident->close();
                    }
                }
                if (!unheard || !mFacts.lasting)
                    mFactsOf = nullptr;
                return status;
            }
        }
    mFactsOf = nullptr;
    KoDbObject* object = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenObjectOnLockedLayerForWrite(object, id, KoDbEntity::desc());
        opened != Tarn::eOk)
        return opened;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (!object->imp()->eraseAndClose(status)) {
        status = object->erase(true);
        (void)object->close();
    }
    return status;
}
