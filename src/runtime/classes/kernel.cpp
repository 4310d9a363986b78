#include "runtime/classes/imp_dictionary.h"
#include "runtime/classes/imp_set.h"

#include <kodb/runtime/classes/rx_event.h>
#include <kodb/runtime/classes/rx_kernel.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/classes/rx_system.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoRxKernel, KoRxService)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxEvent, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoRxEventReactor, KoRxObject)

namespace kodb {

/// The one implementation of the kernel.
class KoRxImpKernel : public KoRxKernel
{
public:
    KoRxDictionary* newKoRxDictionary(const KoRxClass* valueClass) override
    {
        return new KoRxGenTypedDictionary(valueClass);
    }
    KoRxDictionary* newKoRxDictionary(std::uint32_t length, bool ownsObjects, bool sorted, bool ignoreCase) override
    {
        return new KoRxImpDictionary(length, ownsObjects, sorted, ignoreCase);
    }
    KoRxDictionary* newKoRxDictionary(bool sorted, bool ignoreCase) override
    {
        return new KoRxImpDictionary(0, false, sorted, ignoreCase);
    }
    KoRxSet* newKoRxSet(bool ownsObjects, const KoRxClass* elementClass) override
    {
        return new KoRxGenTypedSet(ownsObjects, elementClass);
    }
    KoRxSet* newKoRxSet(bool ownsObjects) override { return new KoRxGenTypedSet(ownsObjects, KoRxObject::desc()); }
    KoRxSet* newKoRxSet() override { return new KoRxImpSet; }
};

KoRxKernel* newKoRxKernel()
{
    return new KoRxImpKernel;
}

} // namespace kodb

KoRxKernel* korxKernel()
{
    KoRxDictionary* registry = korxSysRegistry();
    KoRxDictionary* services = registry ? KoRxDictionary::cast(registry->getAt(u"ServiceDictionary")) : nullptr;
    return services ? KoRxKernel::cast(services->getAt(u"KernelServices")) : nullptr;
}

void KoRxEventReactor::zsfFileOpened(KoDbDatabase*, const char16_t*) {}
void KoRxEventReactor::initialZsfFileOpenComplete(KoDbDatabase*) {}
void KoRxEventReactor::databaseConstructed(KoDbDatabase*) {}
void KoRxEventReactor::databaseToBeDestroyed(KoDbDatabase*) {}
void KoRxEventReactor::beginSave(KoDbDatabase*, const char16_t*) {}
void KoRxEventReactor::saveComplete(KoDbDatabase*, const char16_t*) {}
void KoRxEventReactor::abortSave(KoDbDatabase*) {}
void KoRxEventReactor::beginZtxIn(KoDbDatabase*) {}
void KoRxEventReactor::abortZtxIn(KoDbDatabase*) {}
void KoRxEventReactor::ztxInComplete(KoDbDatabase*) {}
void KoRxEventReactor::beginZtxOut(KoDbDatabase*) {}
void KoRxEventReactor::abortZtxOut(KoDbDatabase*) {}
void KoRxEventReactor::ztxOutComplete(KoDbDatabase*) {}
void KoRxEventReactor::beginInsert(KoDbDatabase*, const KoGeMatrix3d&, KoDbDatabase*) {}
void KoRxEventReactor::beginInsert(KoDbDatabase*, const char16_t*, KoDbDatabase*) {}
void KoRxEventReactor::otherInsert(KoDbDatabase*, KoDbIdMapping&, KoDbDatabase*) {}
void KoRxEventReactor::abortInsert(KoDbDatabase*) {}
void KoRxEventReactor::endInsert(KoDbDatabase*) {}
void KoRxEventReactor::wblockNotice(KoDbDatabase*) {}
void KoRxEventReactor::beginWblock(KoDbDatabase*, KoDbDatabase*) {}
void KoRxEventReactor::beginWblock(KoDbDatabase*, KoDbDatabase*, const KoDbObjectId&) {}
void KoRxEventReactor::beginWblock(KoDbDatabase*, KoDbDatabase*, const KoGePoint3d&) {}
void KoRxEventReactor::otherWblock(KoDbDatabase*, KoDbIdMapping&, KoDbDatabase*) {}
void KoRxEventReactor::abortWblock(KoDbDatabase*) {}
void KoRxEventReactor::endWblock(KoDbDatabase*) {}
void KoRxEventReactor::beginWblockObjects(KoDbDatabase*, KoDbIdMapping&) {}
void KoRxEventReactor::beginDeepClone(KoDbDatabase*, KoDbIdMapping&) {}
void KoRxEventReactor::beginDeepCloneXlation(KoDbIdMapping&, Tarn::ErrorStatus*) {}
void KoRxEventReactor::abortDeepClone(KoDbIdMapping&) {}
void KoRxEventReactor::endDeepClone(KoDbIdMapping&) {}
void KoRxEventReactor::partialOpenNotice(KoDbDatabase*) {}
void KoRxEventReactor::beginAttach(KoDbDatabase*, const char16_t*, KoDbDatabase*) {}
void KoRxEventReactor::otherAttach(KoDbDatabase*, KoDbDatabase*) {}
void KoRxEventReactor::abortAttach(KoDbDatabase*) {}
void KoRxEventReactor::endAttach(KoDbDatabase*) {}
void KoRxEventReactor::redirected(const KoDbObjectId&, const KoDbObjectId&) {}
void KoRxEventReactor::comandeered(KoDbDatabase*, const KoDbObjectId&, KoDbDatabase*) {}
void KoRxEventReactor::beginRestore(KoDbDatabase*, const char16_t*, KoDbDatabase*) {}
void KoRxEventReactor::abortRestore(KoDbDatabase*) {}
void KoRxEventReactor::endRestore(KoDbDatabase*) {}
void KoRxEventReactor::xrefSubCommandStart(KoDbDatabase*, std::int32_t, const KoDbObjectIdArray&,
                                           const char16_t* const*, const char16_t* const*, bool&)
{}
void KoRxEventReactor::xrefSubCommandAborted(KoDbDatabase*, std::int32_t, const KoDbObjectIdArray&,
                                             const char16_t* const*, const char16_t* const*)
{}
void KoRxEventReactor::preXrefLockFile(KoDbDatabase*, const KoDbObjectId&) {}
