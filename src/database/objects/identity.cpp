// Handing an object's id over to a new object, and forwarding a stub to another: the operations that change what
// an id means rather than what an object holds.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>

#include "database/objects/object_imp.h"

Tarn::ErrorStatus KoDbObject::handOverTo(KoDbObject* newObject, bool keepXData, bool keepExtDict)
{
    KoDbImpObject& old = *mImp;
    if (old.isTransactionResident())
        return Tarn::eInvalidContext;
    // TODO(database/undo): when the classes differ, finish this open's undo record first; the recorder then files
    // the hand-over itself (code 128), and the holding space is told that a hand-over is recorded.
    old.assertWriteEnabled(1, 1, KoDbImpObject::kUndoHandOver);
    if (!old.stub() || !newObject || !newObject->objectId().isNull())
        return Tarn::eIllegalReplacement;

    const Tarn::ErrorStatus hook = subHandOverTo(newObject);
    if (hook != Tarn::eOk)
        return hook;

    // TODO(graphics/interface): tell the host's graphics model that the old drawable left its owner.
    KoDbImpObject& successor = *newObject->mImp;
    KoDbStub* stub = old.stub();
    const bool xdataModified = old.hasFlag(KoDbImpObject::kXDataModified);
    (void)successor.setOwnerId(old.ownerId());
    old.detachFromStub();
    successor.attachToStub(stub, false);
    old.handItemsTo(successor, keepXData, keepExtDict);
    if (keepXData && !xdataModified)
        successor.setFlag(KoDbImpObject::kXDataModified, false);
    if (!old.hasFlag(KoDbImpObject::kNewObject))
        successor.setFlag(KoDbImpObject::kNewObject, false);
    // TODO(blocks/records): mark the holding space graphical when the new entity needs it.
    // TODO(graphics/interface): tell the host's graphics model of the new drawable under its owner.
    successor.setFlag(KoDbImpObject::kModified, true);
    return Tarn::eObjectToBeDeleted;
}

Tarn::ErrorStatus KoDbStub::setForwardingStub(KoDbStub* target, bool keepObject, bool recordUndo)
{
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
            // TODO(database/undo): take a transaction-resident object out of the transaction that holds it first.
            bool wasWritable = false;
            const Tarn::ErrorStatus upgraded = imp.upgradeFromNotify(wasWritable);
            if (upgraded != Tarn::eOk)
                return upgraded;
            imp.assertWriteEnabled(1, recordUndo ? 1 : 0);
            // TODO(database/undo): with recordUndo, write the object into its undo filer before it goes.
            imp.sayGoodbye();
            imp.detachFromStub();
            if (!keepObject) {
                imp.setOpenStateBits(0xFF, false);
                delete object;
            }
        }
    }
    // TODO(blocks/records): release the entity-list or index record of an indirect stub that starts forwarding.
    setFlag(kForwarding, true);
    mTarget = reinterpret_cast<std::uint64_t>(target);
    return Tarn::eOk;
}
