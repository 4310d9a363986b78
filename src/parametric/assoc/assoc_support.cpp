/*
 * Holds the steps that the associative classes share when they evaluate, open and file. The state
 * of nested evaluations sits in the database's implementation object: the scope class changes it,
 * and the two query functions read it. The typed ZTX readers go through expectZtxItem, which reads
 * one item and checks its group code before a value is taken; on failure they leave their output
 * argument alone.
 */
#include "parametric/assoc/assoc_support.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/core/database_imp.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "parametric/assoc/ztx_items.h"

namespace kodb::assoc {

std::int32_t evaluationDepth(const KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp ? imp->assocEvaluationDepth() : 0;
}

KoDbAssocEvaluationCallback* currentCallback(const KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp ? imp->assocEvaluationCallback() : nullptr;
}

// From depth 0 without a callback, an outer scope gives depth 1 and an inner one depth 2; leaving
// the inner one brings back depth 1 and the outer callback. Scopes must therefore end in the
// reverse order of their start.
EvaluationScope::EvaluationScope(KoDbDatabase* database, KoDbAssocEvaluationCallback* callback) : mDatabase(database)
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (!imp)
        return;
    // Has to be read before the next call replaces it, or the destructor would put back this
    // scope's own callback.
    mPrevious = imp->assocEvaluationCallback();
    imp->setAssocEvaluationScope(imp->assocEvaluationDepth() + 1, callback);
}

EvaluationScope::~EvaluationScope()
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mDatabase);
    if (imp)
        imp->setAssocEvaluationScope(imp->assocEvaluationDepth() - 1, mPrevious);
}

WriteAccess::WriteAccess(KoDbObject* object) : mObject(object)
{
    // The object is used at once, so it must not be null. Only a successful upgrade sets
    // mFromNotify, which keeps the destructor from downgrading an object that was never upgraded.
    if (object->isNotifyEnabled()) {
        mStatus = object->upgradeFromNotify(mWasWritable);
        mFromNotify = mStatus == Tarn::eOk;
    } else if (!object->isWriteEnabled()) {
        // An object open only for read comes here too. One already open for write skips both
        // branches and keeps the initial eOk.
        mStatus = mOpened.open(object->objectId(), KoDb::kForWrite);
    }
}

WriteAccess::~WriteAccess()
{
    if (mFromNotify)
        (void)mObject->downgradeToNotify(mWasWritable);
}

Tarn::ErrorStatus readRecordVersion(KoDbZsfFiler* filer)
{
    std::uint16_t version = 0;
    if (filer->readUInt16(&version) != Tarn::eOk)
        return filer->filerStatus();
    return version == kRecordVersion ? Tarn::eOk : Tarn::eMakeMeProxy;
}

Tarn::ErrorStatus readZtxRecordVersion(KoDbZtxFiler* filer)
{
    std::int32_t version = 0;
    // The version is compared at its full 32 bits, so a stored 65536 is not cut down to 0 and
    // accepted.
    if (const Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, version); status != Tarn::eOk)
        return status;
    return version == kRecordVersion ? Tarn::eOk : Tarn::eMakeMeProxy;
}

KoDbObjectId idOf(const resbuf& item)
{
    return KoDbObjectId(reinterpret_cast<KoDbStub*>(static_cast<std::uintptr_t>(item.resval.rlname[0])));
}

Tarn::ErrorStatus refuseItem(KoDbZtxFiler* filer, const resbuf& item)
{
    return kodb::refuseZtxGroup(filer, item.restype);
}

Tarn::ErrorStatus expectZtxItem(KoDbZtxFiler* filer, std::int16_t code, resbuf& item)
{
    // If the read fails while the filer still reports eOk, eInvalidZtxCode stands in, so a caller
    // that tests for eOk does not go on with an unread item.
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : Tarn::eInvalidZtxCode;
    if (item.restype != code)
        return refuseItem(filer, item);
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxInt32(KoDbZtxFiler* filer, std::int16_t code, std::int32_t& value)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, code, item); status != Tarn::eOk)
        return status;
    value = item.resval.rlong;
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxBool(KoDbZtxFiler* filer, std::int16_t code, bool& value)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, code, item); status != Tarn::eOk)
        return status;
    value = item.resval.rint != 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxId(KoDbZtxFiler* filer, std::int16_t code, KoDbObjectId& id)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, code, item); status != Tarn::eOk)
        return status;
    id = idOf(item);
    return Tarn::eOk;
}

Tarn::ErrorStatus readZtxString(KoDbZtxFiler* filer, std::int16_t code, KoString& text)
{
    resbuf item{};
    if (const Tarn::ErrorStatus status = expectZtxItem(filer, code, item); status != Tarn::eOk)
        return status;
    // An item without a string gives an empty text, since a null pointer may stand in rstring.
    text = item.resval.rstring ? KoString(item.resval.rstring) : KoString();
    return Tarn::eOk;
}

Tarn::ErrorStatus replaceOwnedBody(KoDbObjectId& slot, KoDbObjectId body, KoDbObjectId owner)
{
    // The new body opens and takes the owner before the old one is let go: a body that does not open is refused,
    // and the owner keeps the body it had.
    KoDbSmartObjectPointer<KoDbObject> opened;
    if (!body.isNull()) {
        if (opened.open(body, KoDb::kForWrite) != Tarn::eOk)
            return opened.status();
        if (const Tarn::ErrorStatus status = opened->setOwnerId(owner); status != Tarn::eOk)
            return status;
    }
    // Without the second test, setting the body that the slot already holds would clear the owner
    // it has just been given. An old body that does not open is passed over, and the slot still
    // changes.
    if (!slot.isNull() && slot != body) {
        KoDbSmartObjectPointer<KoDbObject> old(slot, KoDb::kForWrite, true);
        if (old.status() == Tarn::eOk)
            (void)old->setOwnerId(KoDbObjectId::kNull);
    }
    slot = body;
    return Tarn::eOk;
}

} // namespace kodb::assoc
