// A hatch that trades its id or its references with another object, or takes another hatch's data, keeps its
// boundary objects' reactor lists naming the right hatch.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>

#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/loops/hatch_boundary.h"

namespace {

// Through the transaction each boundary object takes the reactor id off, or puts it on; the first refusal is
// answered.
Tarn::ErrorStatus reactTo(KoDbTransactionManager& transactions, const KoArray<KoDbObjectId>& ids, KoDbObjectId reactor,
                          bool add)
{
    for (int i = 0; i < ids.length(); ++i) {
        KoDbObject* object = nullptr;
        if (const Tarn::ErrorStatus status = transactions.getObject(object, ids[i], KoDb::kForWrite, true);
            status != Tarn::eOk)
            return status;
        if (add)
            object->addPersistentReactor(reactor);
        else
            (void)object->removePersistentReactor(reactor);
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbHatch::copyFrom(const KoRxObject* other)
{
    if (!KoDbHatch::cast(other))
        return Tarn::eInvalidInput;
    return KoDbEntity::copyFrom(other);
}

// The hatch's boundary objects follow the hatch to its new id, the other hatch's to the old one. The reactor lists
// change in one transaction, which a refused open takes back.
Tarn::ErrorStatus KoDbHatch::subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    // The swap holds the other object open; its ids are exchanged after this. Both hatches' boundary lists are taken
    // before anything is exchanged, so that a list that cannot be had changes nothing.
    const KoDbObject* resident = otherId.stub() ? otherId.stub()->forwarded()->residentObject() : nullptr;
    const KoDbHatch* other = KoDbHatch::cast(resident);
    KoArray<KoDbObjectId> mine, theirs;
    if (other) {
        if (const Tarn::ErrorStatus listed = getAssocObjIds(mine); listed != Tarn::eOk)
            return listed;
        if (const Tarn::ErrorStatus listed = other->getAssocObjIds(theirs); listed != Tarn::eOk)
            return listed;
    }
    if (const Tarn::ErrorStatus status = KoDbEntity::subSwapIdWith(otherId, swapXData, swapExtDict);
        status != Tarn::eOk)
        return status;
    KoDbDatabase* drawing = database();
    KoDbTransactionManager* transactions = drawing ? drawing->transactionManager() : nullptr;
    if (!transactions)
        return Tarn::eNoDatabase;
    (void)transactions->startTransaction();
    if (!other) {
        (void)transactions->abortTransaction();
        return resident ? Tarn::eIllegalReplacement : Tarn::eNullObjectPointer;
    }
    const KoDbObjectId self = objectId();
    Tarn::ErrorStatus status = reactTo(*transactions, mine, self, false);
    if (status == Tarn::eOk)
        status = reactTo(*transactions, theirs, otherId, false);
    if (status == Tarn::eOk)
        status = reactTo(*transactions, mine, otherId, true);
    if (status == Tarn::eOk)
        status = reactTo(*transactions, theirs, self, true);
    if (status != Tarn::eOk) {
        (void)transactions->abortTransaction();
        return status;
    }
    hatchImp()->sendLinkNotice(KoDbImpHatch::kIdsTraded, otherId);
    other->hatchImp()->sendLinkNotice(KoDbImpHatch::kIdsTraded, self);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    TarnDocumentManager* documents = internal ? internal->documentManager() : nullptr;
    if (documents && documents->document(drawing))
        (void)internal->noteObjectEvent(self, KoDbImpHatch::kIdsTraded, 0);
    return transactions->endTransaction();
}

// References translated through a map: the hatch leaves its old boundary objects and joins the new ones.
Tarn::ErrorStatus KoDbHatch::swapReferences(const KoDbIdMapping& idMap)
{
    assertWriteEnabled();
    KoDbImpHatch& h = *hatchImp();
    for (const KoHatchBoundaryLoop& loop : h.loops)
        h.resetLoopReactors(loop.ids, false);
    const Tarn::ErrorStatus status = KoDbEntity::swapReferences(idMap);
    if (h.associative)
        for (const KoHatchBoundaryLoop& loop : h.loops)
            h.resetLoopReactors(loop.ids, true);
    h.sendLinkNotice(KoDbImpHatch::kLinkChanged, KoDbObjectId::kNull);
    return status;
}
