// Handing an object's id over to a new object, and forwarding a stub to another: the operations that change what
// an id means rather than what an object holds.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include <kodb/graphics/interface/graphics_model.h>

#include "database/core/database_imp.h"
#include "database/ids/stub_livening.h"
#include "database/objects/object_imp.h"
#include "database/objects/space_services.h"
#include "database/undo/object_undo.h"
#include "database/undo/transaction_manager_imp.h"
#include "database/undo/undo_filer.h"

#include <new>

namespace {

KoGiDrawable* drawableOf(KoDbObject* object)
{
    return object ? object->drawable() : nullptr;
}

} // namespace

Tarn::ErrorStatus KoDbObject::handOverTo(KoDbObject* newObject, bool keepXData, bool keepExtDict)
{
    KoDbImpObject& old = *mImp;
    if (old.isTransactionResident())
        return Tarn::eInvalidContext;
    if (!old.stub() || (newObject && !newObject->objectId().isNull())) {
        old.assertWriteEnabled(1, 1, KoDbImpObject::kUndoHandOver);
        return Tarn::eIllegalReplacement;
    }
    if (!newObject)
        return Tarn::eNullObjectPointer;
    // An entity lives in a block's list and an object in a dictionary: neither takes the other's place.
    if (newObject->mImp->isEntity() != old.isEntity())
        return old.isEntity() ? Tarn::eIllegalReplacement : Tarn::eIsAnEntity;
    // Items of the old class cannot be played back on an object of another class: they go to the undo file
    // first, and the hand-over item, played back before them, brings the old class back.
    if (newObject->isA() != isA() && kodb::undo::flushUndoFiler(old) != Tarn::eOk)
        KODB_FATAL(u"the undo record of a hand-over could not be written");
    old.assertWriteEnabled(1, 1, KoDbImpObject::kUndoHandOver);
    kodb::noteSpaceHandOver(*old.stub());

    const Tarn::ErrorStatus hook = subHandOverTo(newObject);
    if (hook != Tarn::eOk)
        return hook;

    KoDbImpDatabase* database = old.databaseImp();
    KoGsModel* model = database ? database->graphicsModel() : nullptr;
    if (KoGiDrawable* drawable = drawableOf(this); model && drawable)
        model->onErased(drawable, old.ownerId());
    KoDbImpObject& successor = *newObject->mImp;
    KoDbStub* stub = old.stub();
    const bool xdataModified = old.hasFlag(KoDbImpObject::kXDataModified);
    (void)successor.setOwnerId(old.ownerId());
    old.detachFromStub();
    successor.attachToStub(stub, false);
    old.handItemsTo(successor, keepXData, keepExtDict);
    kodb::undo::handUndoFilerTo(old, successor);
    if (keepXData && !xdataModified)
        successor.setFlag(KoDbImpObject::kXDataModified, false);
    if (!old.hasFlag(KoDbImpObject::kNewObject))
        successor.setFlag(KoDbImpObject::kNewObject, false);
    if (KoGiDrawable* drawable = drawableOf(newObject); model && drawable && !stub->isErased())
        model->onAdded(drawable, successor.ownerId());
    successor.setFlag(KoDbImpObject::kModified, true);
    return Tarn::eObjectToBeDeleted;
}

Tarn::ErrorStatus KoDbStub::setForwardingStub(KoDbStub* target, bool keepObject, bool recordUndo)
{
    kodb::stubs::noteLivening();
    if (!target) {
        setFlag(kForwarding, false);
        mTarget = 0;
        return Tarn::eOk;
    }
    KoDbStub* own = forwarded();
    const bool onlyInFile = own && own->hasFlag(kInFile) && !own->hasFlag(kResident) && !own->hasFlag(kReadFromFile);
    if (!onlyInFile) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus opened = openKoDbObject(object, KoDb::kForNotify, true, true, true);
        if (opened != Tarn::eOk && opened != Tarn::ePermanentlyErased)
            return opened;
        if (object) {
            KoDbImpObject& imp = *object->imp();
            if (imp.isTransactionResident()) {
                KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(imp.databaseImp());
                const Tarn::ErrorStatus taken =
                    manager ? manager->takeOutOfTransaction(object) : Tarn::eNoActiveTransactions;
                if (taken != Tarn::eOk)
                    return taken;
                const Tarn::ErrorStatus again = openKoDbObject(object, KoDb::kForNotify, true, true, true);
                if (again != Tarn::eOk && again != Tarn::eWasOpenForNotify)
                    return again;
            }
            bool wasWritable = false;
            const Tarn::ErrorStatus upgraded = imp.upgradeFromNotify(wasWritable);
            if (upgraded != Tarn::eOk)
                return upgraded;
            imp.assertWriteEnabled(1, recordUndo ? 1 : 0);
            // The record goes out under the stub before the stub forwards; a forwarding stub's records are passed
            // over by the playback.
            if (recordUndo && !imp.hasFlag(KoDbImpObject::kUndoRecordingDisabled))
                if (const Tarn::ErrorStatus written = kodb::undo::flushUndoFiler(imp); written != Tarn::eOk)
                    return written;
            kodb::undo::abandonUndoFiler(imp);
            imp.sayGoodbye();
            imp.detachFromStub();
            if (!keepObject) {
                imp.setOpenStateBits(0xFF, false);
                delete object;
            }
        }
    }
    kodb::releaseSpaceEntry(*this);
    setFlag(kForwarding, true);
    mTarget = reinterpret_cast<std::uint64_t>(target);
    return Tarn::eOk;
}

namespace {

/// The marks of a stub's flag word that belong to the object on it rather than to the stub.
constexpr std::uint32_t kObjectMarks = KoDbStub::kReaderCountMask | KoDbStub::kErased |
                                       KoDbStub::kHasTransientReactors | KoDbStub::kHasExtendedData |
                                       KoDbStub::kTransactionReadHold;

void markChanged(KoDbStub* stub)
{
    stub->setFlag(KoDbStub::kModified, true);
    stub->setFlag(KoDbStub::kTouched, true);
    stub->setFlag(KoDbStub::kFileCopyCurrent, false);
}

// Gives each object what the other held of an item.
void exchangeItem(KoDbImpObject& a, KoDbImpObject& b, KoDbImpObject::DataItem item)
{
    const std::uint64_t* first = a.itemSlot(item);
    const std::uint64_t* second = b.itemSlot(item);
    const std::uint64_t aValue = first ? *first : 0;
    const std::uint64_t bValue = second ? *second : 0;
    aValue ? b.setItem(item, aValue) : b.clearItem(item);
    bValue ? a.setItem(item, bValue) : a.clearItem(item);
}

// Each object moves to the other's stub, taking the marks that are its own.
void exchangeStubs(KoDbImpObject& a, KoDbImpObject& b, KoDbStub* stubA, KoDbStub* stubB)
{
    kodb::stubs::noteLivening();
    const std::uint32_t marksA = stubA->flags() & kObjectMarks;
    const std::uint32_t marksB = stubB->flags() & kObjectMarks;
    a.detachFromStub();
    b.detachFromStub();
    a.attachToStub(stubB, false);
    b.attachToStub(stubA, false);
    for (KoDbStub::Flag mark : {KoDbStub::kErased, KoDbStub::kHasTransientReactors, KoDbStub::kHasExtendedData,
                                KoDbStub::kTransactionReadHold}) {
        stubB->setFlag(mark, (marksA & mark) != 0);
        stubA->setFlag(mark, (marksB & mark) != 0);
    }
    stubB->setReaderCount(static_cast<int>(marksA & KoDbStub::kReaderCountMask));
    stubA->setReaderCount(static_cast<int>(marksB & KoDbStub::kReaderCountMask));
    markChanged(stubA);
    markChanged(stubB);
}

// The swap back is a record of its own, written now: records made after it name the new places, and the playback
// reaches them before it swaps back.
void recordSwapBack(KoDbImpObject& a, KoDbObjectId mine, bool swapXData, bool swapExtDict)
{
    KoDbZsfUndoFiler* filer = kodb::undo::recordItem(a, false, KoDbImpObject::kUndoModify);
    if (!filer)
        return;
    (void)filer->writeAddress(KoDbObject::desc());
    (void)filer->writeInt16(KoDbImpObject::kStepSwapIds);
    (void)filer->writeHardPointerId(mine);
    (void)filer->writeInt16(swapXData ? 1 : 0);
    (void)filer->writeInt16(swapExtDict ? 1 : 0);
    if (kodb::undo::flushUndoFiler(a) != Tarn::eOk)
        KODB_FATAL(u"the undo record of an id swap could not be written");
}

} // namespace

Tarn::ErrorStatus KoDbObject::subSwapIdWith(KoDbObjectId otherId, bool, bool)
{
    // The default exchanges the owners, so that each object keeps its place in the ownership tree.
    KoDbObject* other = otherId.isNull() ? nullptr : otherId.stub()->forwarded()->residentObject();
    if (!other)
        return Tarn::eOk;
    // An entity lives in a block's list and an object in a dictionary: neither can take the other's place.
    if (mImp->isEntity() != other->mImp->isEntity())
        return Tarn::eIllegalReplacement;
    const KoDbObjectId mine = ownerId();
    (void)mImp->setOwnerId(other->ownerId());
    (void)other->mImp->setOwnerId(mine);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbObject::swapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    mImp->assertWriteEnabled(0, 0);
    KoDbDatabase* database = this->database();
    if (!database || otherId.isNull() || !otherId.database())
        return Tarn::eNoDatabase;
    if (otherId.database() != database)
        return Tarn::eWrongDatabase;

    KoDbObject* other = nullptr;
    KoDbImpTransactionManager* manager = kodb::undo::activeTransactionManager(KoDbImpDatabase::of(database));
    const bool throughTransaction = manager && manager->numActiveTransactionsNow() > 0;
    const Tarn::ErrorStatus opened = throughTransaction ? manager->getObject(other, otherId, KoDb::kForWrite, true)
                                                        : kodbOpenKoDbObject(other, otherId, KoDb::kForWrite, true);
    if (opened != Tarn::eOk)
        return opened;
    KoDbImpDatabase* databaseImp = KoDbImpDatabase::of(database);
    KoGsModel* model = databaseImp ? databaseImp->graphicsModel() : nullptr;
    if (model) {
        for (KoDbObject* object : {static_cast<KoDbObject*>(this), other})
            if (KoGiDrawable* drawable = drawableOf(object))
                model->onErased(drawable, object->ownerId());
    }

    // Without swapping them, each extension dictionary stays with its object and is told its new owner id. A copy
    // in the middle of a clone still names its source's dictionary, of another drawing, which stays as it is.
    KoDbObject* myDictionary = nullptr;
    KoDbObject* otherDictionary = nullptr;
    if (!swapExtDict) {
        if (extensionDictionary().database() == database)
            (void)kodbOpenKoDbObject(myDictionary, extensionDictionary(), KoDb::kForWrite, true);
        if (other->extensionDictionary().database() == database)
            (void)kodbOpenKoDbObject(otherDictionary, other->extensionDictionary(), KoDb::kForWrite, true);
    }
    auto finish = [&](Tarn::ErrorStatus status) {
        if (!throughTransaction && other->close() != Tarn::eOk)
            KODB_FATAL(u"Failed KoDbObject::close()");
        for (KoDbObject* dictionary : {myDictionary, otherDictionary})
            if (dictionary && dictionary->close() != Tarn::eOk)
                KODB_FATAL(u"Failed KoDbObject::close()");
        return status;
    };

    const KoDbObjectId mine = objectId();
    // A class's part of the exchange that runs out of memory changes nothing, as one that fails: the objects it
    // opened are closed again before the shortage goes on.
    Tarn::ErrorStatus hook = Tarn::eOk;
    try {
        hook = subSwapIdWith(otherId, swapXData, swapExtDict);
    } catch (const std::bad_alloc&) {
        (void)finish(Tarn::eOutOfMemory);
        throw;
    }
    if (hook != Tarn::eOk)
        return finish(hook);

    KoDbImpObject& a = *mImp;
    KoDbImpObject& b = *other->mImp;
    // What both objects recorded so far belongs to the ids they have now. A new object's creation belongs to its
    // first id too: recorded at its close, under the id it takes here, an undo would take the other object's
    // place out of the database and leave the swap unrecorded.
    (void)a.recordCreationNow();
    (void)b.recordCreationNow();
    if (kodb::undo::flushUndoFiler(a) != Tarn::eOk || kodb::undo::flushUndoFiler(b) != Tarn::eOk)
        KODB_FATAL(u"the undo record before an id swap could not be written");
    if (swapXData)
        exchangeItem(a, b, KoDbImpObject::kItemExtendedData);
    if (swapExtDict)
        exchangeItem(a, b, KoDbImpObject::kItemExtensionDictionary);
    exchangeItem(a, b, KoDbImpObject::kItemTransientReactors);
    exchangeStubs(a, b, mine.stub()->forwarded(), otherId.stub()->forwarded());
    recordSwapBack(a, mine, swapXData, swapExtDict);
    if (manager)
        manager->sendObjectIdSwapped(this, other);
    if (a.isEntity())
        a.setFlag(KoDbImpObject::kGraphicsModified, true);
    if (b.isEntity())
        b.setFlag(KoDbImpObject::kGraphicsModified, true);

    if (model) {
        for (KoDbObject* object : {static_cast<KoDbObject*>(this), other})
            if (KoGiDrawable* drawable = drawableOf(object); drawable && !object->isErased())
                model->onAdded(drawable, object->ownerId());
    }
    // Each dictionary follows its object to the id it has now, erased or not: the move is within the drawing, so
    // it is filed directly rather than through the checks of the public setter, which refuse an erased owner.
    if (myDictionary)
        (void)myDictionary->mImp->setOwnerId(otherId);
    if (otherDictionary)
        (void)otherDictionary->mImp->setOwnerId(mine);
    return finish(Tarn::eOk);
}
